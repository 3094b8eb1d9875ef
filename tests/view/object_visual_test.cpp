// Object visuals: the visual metadata table, object sprite names, resolving a
// placed object read through a real asset source, and the animation step of
// the object frame overrides of the camera's map.
#include "view/object_visual.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "formats/map_loader.h"
#include "model/world.h"
#include "support/host/thrown_message.h"
#include "support/model/world_loaders.h"
#include "support/view/view_installation.h"

namespace kestrin {
namespace {

using fixtures::VisualMetadataEntry;

// Writes an installation with two visual tables and three maps, reads it back through an asset
// source, and resolves placed objects to a sprite, frame, mirroring and status. The fixture's open
// loads the resolver's tables and the object files, and has to run before a test looks up a file.
// A resolve picks the table by map, the entry by picture and the column by direction, then applies
// the optional step. The last test hands the same maps and files to a world and steps its stored
// frames with the loaded resolver.
constexpr VornMapIdentity kVisualHollinMap{VornSide::Hollin, 5};
constexpr VornMapIdentity kVisualUmbraneMap{VornSide::Umbrane, 30};
constexpr VornMapIdentity kVisualBorrowingMap{VornSide::Umbrane, 115};  // uses the first side's objects

// Hollin map 5: objects of pictures 7 (animated 2..5), 9 (a static frame per
// direction), 130 (beyond the table) and 99 (static 3); slot 3 is empty.
// Umbrane maps 30 and 115: one object of picture 7. In "umbr.dat" picture 7 is
// static at frame 1, mirrored.
fixtures::ViewInstallation visualInstallation() {
    // Both tables describe picture 7 differently, so a result shows which table was read.
    fixtures::ViewInstallation data;
    data.hollinTable->entries[7] = VisualMetadataEntry::uniform(2, 5);
    // The groups are first frames, mirror flags and last frames, each with one value per
    // direction. The last frames of 0 lie below the first ones, and the object stays static even
    // when a step is given.
    data.hollinTable->entries[9] = {{10, 11, 12, 13}, {0, 1, 0, 1}, {0, 0, 0, 0}};
    data.hollinTable->entries[99] = VisualMetadataEntry::uniform(3, 3);
    data.umbrTable->entries[7] = VisualMetadataEntry::uniform(1, 1, true);

    // Objects are resolved by their order here, 0 to 3, while the third argument is the
    // picture-table slot. Object 1 thus sits in slot 4, and the final 2 is its direction.
    data.game.maps.push_back(fixtures::viewInstalledMap(fixtures::MapValue::indoor(kVisualHollinMap)
                                                            .object(1, 1, 0, 7)
                                                            .object(2, 2, 4, 9, 2)
                                                            .object(3, 3, 2, 130)
                                                            .object(4, 4, 1, 99)));
    // The two maps hold the same object, so a difference between them can come only from the
    // choice of table.
    for (const VornMapIdentity& identity : {kVisualUmbraneMap, kVisualBorrowingMap}) {
        data.game.maps.push_back(fixtures::viewInstalledMap(fixtures::MapValue::indoor(identity).object(6, 6, 0, 7)));
    }
    return data;
}

// The cases fill this by position, so the order of the fields matters. The picture is -1 and the
// sprite empty when the object is refused before its picture is known.
struct VisualExpectation {
    std::int32_t picture;
    std::string sprite;
    std::uint64_t frame;
    std::uint64_t first;
    std::uint64_t last;
    bool mirrored;
    // In these tests 0 is a static frame, 5 an animated frame with its step applied, 1 an animated
    // object without a step, 2 a missing table and 3 a refusal.
    std::uint32_t status;
    std::string message;
};

// Leaves out the visual's map and index, which a test has to check itself.
void expectVisual(const VornObjectVisual& visual, const VisualExpectation& expected) {
    EXPECT_EQ(visual.picture, expected.picture);
    EXPECT_EQ(visual.sprite, expected.sprite);
    EXPECT_EQ(visual.frame, expected.frame);
    EXPECT_EQ(visual.firstFrame, expected.first);
    EXPECT_EQ(visual.lastFrame, expected.last);
    EXPECT_EQ(visual.mirrored, expected.mirrored);
    EXPECT_EQ(visual.status, expected.status);
    EXPECT_EQ(visual.message, expected.message);
}

const std::string kVisualStepMessage = "object visual requires unsupported temporal frame advancement";
const std::string kVisualInvalidMessage = "object visual: invalid map, missing MOB, or original record index";

class ObjectVisualTest : public testing::Test {
protected:
    // May be called again within a test: the tables, files and maps of the earlier installation
    // are then replaced.
    void open(const fixtures::ViewInstallation& data) {
        VornAssetSource& source = sources.open(data);
        resolver.load(source);
        for (const VornMapIdentity& identity : {kVisualHollinMap, kVisualUmbraneMap, kVisualBorrowingMap}) {
            files[identity] = VornMapLoader().loadObjects(source, identity);
            maps[identity] = VornMapLoader().loadGeometryMap(source, identity);
        }
    }

    fixtures::ViewSource sources;
    VornObjectVisualResolver resolver;
    std::map<VornMapIdentity, VornObjectFile> files;
    std::map<VornMapIdentity, VornMap> maps;
};

// The size is 121 entries of 12 bytes, for pictures 0 to 120. Entry 1 therefore fills bytes 12 to
// 23.
TEST(VisualMetadata, parseTakesExactly1452Bytes) {
    fixtures::VisualMetadataFile file;
    file.entries[1] = {{1, 2, 3, 4}, {0, 1, 0, 0}, {5, 6, 7, 8}};
    const fixtures::Bytes bytes = file.bytes();
    // Has to hold before the slice below is taken from the bytes.
    ASSERT_EQ(bytes.size(), 1452u);
    EXPECT_EQ(fixtures::Bytes(bytes.begin() + 12, bytes.begin() + 24),
              (fixtures::Bytes{1, 2, 3, 4, 0, 1, 0, 0, 5, 6, 7, 8}));

    const VornHollinVisualMetadata table = VornHollinVisualMetadata::parse(bytes);
    EXPECT_EQ(table.bytes(), bytes);
    const VornHollinVisualMetadata::Entry entry = table.at(1);
    EXPECT_EQ(entry.firstFrame, (std::array<std::uint8_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(entry.mirrored, (std::array<std::uint8_t, 4>{0, 1, 0, 0}));
    EXPECT_EQ(entry.lastFrame, (std::array<std::uint8_t, 4>{5, 6, 7, 8}));
    // Picture 120 is the last entry and was left at zero; 121 is the first index refused.
    EXPECT_EQ(table.at(120), VornHollinVisualMetadata::Entry{});
    EXPECT_EQ(test::thrownBy([&] { table.at(121); }), "hollin.dat: resource index out of range");

    const std::pair<std::size_t, std::string> refusals[] = {
        {0, "hollin.dat: empty metadata"},
        {1451, "hollin.dat: truncated metadata table (expected 1452 bytes)"},
        {1453, "hollin.dat: unexpected trailing metadata bytes"},
    };
    for (const auto& [size, message] : refusals) {
        // The content is the same for each size, so the length alone decides the message.
        const fixtures::Bytes cut(size, 1);
        EXPECT_EQ(test::thrownBy([&] { VornHollinVisualMetadata::parse(cut); }), message) << size;
    }
}

TEST(VisualMetadata, objectSpriteNamesPadToThreeDigits) {
    // The extension changes between 99 and 100, from "obj" to "0bj" with a leading zero digit. A
    // name built with one extension for all pictures would fail from 100 on.
    const std::pair<int, const char*> names[] = {
        {0, "000.obj"}, {7, "007.obj"}, {42, "042.obj"}, {99, "099.obj"},
        {100, "100.0bj"}, {120, "120.0bj"}, {254, "254.0bj"},
    };
    for (const auto& [picture, name] : names) {
        EXPECT_EQ(vornObjectSpriteName(picture), name);
    }
    // 254 is the highest number accepted above, so 255 is the nearest refused one; a negative and
    // a four-digit number fail alike.
    for (const int picture : {255, -1, 1000}) {
        EXPECT_EQ(test::thrownBy([&] { vornObjectSpriteName(picture); }), "object sprite: invalid resource identifier")
            << picture;
    }
}

TEST_F(ObjectVisualTest, resolvesPlacedObjectsByPictureDirectionAndStep) {
    open(visualInstallation());
    struct Case {
        std::uint64_t index;
        VornDirection facing;
        std::optional<std::uint64_t> step;
        // When set, names a picture-table slot whose picture replaces the one in the object's
        // record.
        std::optional<std::uint8_t> spriteTable;
        VisualExpectation expected;
    };
    using D = VornDirection;
    // The column is the facing minus the object's direction, modulo 4. Object 1 has direction 2,
    // so North gives (0 - 2) mod 4 = 2 and frame 12, unmirrored. Picture 130 keeps its number and
    // sprite name although its table lookup fails. Slot 16 is refused as an index, slot 3 because
    // it holds no usable picture, and object 4 is one past the last.
    const Case cases[] = {
        {0, D::North, 10, {}, {7, "007.obj", 4, 2, 5, false, 5, ""}},  // 2 + 10 mod 4
        {0, D::North, 0, {}, {7, "007.obj", 2, 2, 5, false, 5, ""}},
        {0, D::West, {}, {}, {7, "007.obj", 2, 2, 5, false, 1, kVisualStepMessage}},
        {1, D::East, {}, {}, {9, "009.obj", 13, 13, 0, true, 0, ""}},  // (1 - 2) mod 4 = 3
        {1, D::North, 3, {}, {9, "009.obj", 12, 12, 0, false, 0, ""}},
        {3, D::South, 7, {}, {99, "099.obj", 3, 3, 3, false, 0, ""}},  // static: the step is ignored
        {2, D::North, {}, {}, {130, "130.0bj", 0, 0, 0, false, 3, "hollin.dat: resource index out of range"}},
        {0, D::North, {}, 4, {9, "009.obj", 10, 10, 0, false, 0, ""}},  // picture-table entry 4
        {0, D::North, 1, 0, {7, "007.obj", 3, 2, 5, false, 5, ""}},     // the record's own entry
        {0, D::North, {}, 16, {-1, "", 0, 0, 0, false, 3, "object visual: invalid picture-table index"}},
        {0, D::North, {}, 3, {-1, "", 0, 0, 0, false, 3, "object sprite: invalid resource identifier"}},
        {4, D::North, {}, {}, {-1, "", 0, 0, 0, false, 3, kVisualInvalidMessage}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "object " << c.index << " facing " << int(c.facing));
        const VornObjectVisual visual = resolver.resolve(files.at(kVisualHollinMap), c.index, c.facing, c.step,
                                                         c.spriteTable);
        // Map and index are filled in for refused objects too, so a caller can tell which object
        // failed.
        EXPECT_EQ(visual.map, kVisualHollinMap);
        EXPECT_EQ(visual.index, c.index);
        expectVisual(visual, c.expected);
    }
}

TEST_F(ObjectVisualTest, refusesFilesAndDirectionsOutsideTheirRange) {
    open(visualInstallation());
    const VornObjectFile& file = files.at(kVisualHollinMap);
    // Each call changes a fresh copy, so one bad value cannot hide another. Object 0 with step 0
    // resolves in the unchanged file, which leaves the change as the sole reason for a refusal.
    const auto resolveChanged = [&](auto change, VornDirection facing = VornDirection::North) {
        VornObjectFile changed = file;
        change(changed);
        return resolver.resolve(changed, 0, facing, 0);
    };
    const VisualExpectation invalid{-1, "", 0, 0, 0, false, 3, kVisualInvalidMessage};
    // Map number 0, a side outside the two known ones and an absent file all end in the same
    // message, before a picture is read.
    expectVisual(resolveChanged([](VornObjectFile& f) { f.identity.number = 0; }), invalid);
    expectVisual(resolveChanged([](VornObjectFile& f) { f.identity.side = static_cast<VornSide>(2); }), invalid);
    expectVisual(resolveChanged([](VornObjectFile& f) { f.present = false; }), invalid);

    const VisualExpectation direction{-1, "", 0, 0, 0, false, 3, "object visual: invalid object/camera direction"};
    // A direction of 4 is refused, not wrapped to 0, on the object's side as well as the camera's.
    expectVisual(resolveChanged([](VornObjectFile& f) { f.entities.objects[0].direction = 4; }), direction);
    expectVisual(resolveChanged([](VornObjectFile&) {}, static_cast<VornDirection>(4)), direction);

    // A sprite-table index equal to the record's own keeps its picture, even out of range.
    VornObjectFile outOfRange = file;
    // Looked up, slot 20 would be refused as 16 was. As it equals the requested index, the picture
    // already in the record is used, and step 2 gives frame 2 + 2 = 4.
    outOfRange.entities.objects[0].slot = 20;
    expectVisual(resolver.resolve(outOfRange, 0, VornDirection::North, 2, 20), {7, "007.obj", 4, 2, 5, false, 5, ""});
}

TEST_F(ObjectVisualTest, eachMapUsesItsObjectSidesTable) {
    open(visualInstallation());
    // The second table makes picture 7 static, so no step is needed and the status is 0.
    expectVisual(resolver.resolve(files.at(kVisualUmbraneMap), 0, VornDirection::North),
                 {7, "007.obj", 1, 1, 1, true, 0, ""});
    // Map 115 lies on the second side but reads the first side's table. There picture 7 is
    // animated, and without a step it stays at its first frame, 2, with status 1.
    expectVisual(resolver.resolve(files.at(kVisualBorrowingMap), 0, VornDirection::North),
                 {7, "007.obj", 2, 2, 5, false, 1, kVisualStepMessage});

    fixtures::ViewInstallation withoutUmbrane = visualInstallation();
    // A missing table is no error while loading. It shows only when an object that needs it is
    // resolved.
    withoutUmbrane.umbrTable.reset();
    open(withoutUmbrane);
    EXPECT_FALSE(resolver.tables[1].has_value());
    // The picture and sprite name are still given, with frame 0 and status 2.
    expectVisual(resolver.resolve(files.at(kVisualUmbraneMap), 0, VornDirection::North),
                 {7, "007.obj", 0, 0, 0, false, 2, "Original object animation metadata is unavailable"});
    // The borrowing map never needed the missing table: step 3 gives 2 + 3 mod 4 = 5, as on the
    // first side's own map.
    expectVisual(resolver.resolve(files.at(kVisualBorrowingMap), 0, VornDirection::North, 3),
                 {7, "007.obj", 5, 2, 5, false, 5, ""});
    expectVisual(resolver.resolve(files.at(kVisualHollinMap), 0, VornDirection::North, 3),
                 {7, "007.obj", 5, 2, 5, false, 5, ""});
}

TEST_F(ObjectVisualTest, loadPropagatesAMalformedTable) {
    fixtures::ViewInstallation data = visualInstallation();
    // The well-formed table is dropped, so the raw member one byte short is the one that load
    // meets. Unlike an absent table, a malformed one must throw.
    data.hollinTable.reset();
    data.umbrMembers.emplace_back("hollin.dat", fixtures::Bytes(1451, 0));
    // Opens the source directly, because the fixture's open would call load outside the check for
    // the thrown message.
    VornAssetSource& source = sources.open(data);
    EXPECT_EQ(test::thrownBy([&] { resolver.load(source); }),
              "hollin.dat: truncated metadata table (expected 1452 bytes)");
}

TEST_F(ObjectVisualTest, advanceObjectFramesStepsTheCameraMapsObjects) {
    open(visualInstallation());
    fixtures::CountingLoaders loaders;
    // The world gets copies of what was read from the installation, so its objects carry the same
    // indexes and pictures as the resolver tests.
    loaders.maps = maps;
    loaders.objects = files;
    const std::unique_ptr<VornWorld> world = loaders.world();
    const VornCamera camera(kVisualHollinMap, 1, 1, VornDirection::North);
    VornScenePresentation& presentation = world->presentation;
    const auto object = [](std::uint64_t index) { return VornObjectIdentity{kVisualHollinMap, index}; };
    // The number is the frame an object shows in place of its own. Object 0 goes from 3 to 4, and
    // the entry of the other map must survive untouched, since the camera is not there.
    presentation.objectFrames = {{object(0), 3},  // picture 7: 2..5
                                 {object(2), 1},  // unresolved: erased
                                 {object(9), 1},  // no such object: erased
                                 {{kVisualUmbraneMap, 0}, 1}};
    presentation.animatedObject = object(1);  // picture 9, static: inserted, then back at its own frame
    // Raised before each call, so that each call here stands for one due step.
    presentation.objectStepDue = true;
    vornAdvanceObjectFrames(*world, camera, resolver);
    EXPECT_EQ(presentation.objectFrames,
              (std::map<VornObjectIdentity, std::uint32_t>{{object(0), 4}, {{kVisualUmbraneMap, 0}, 1}}));

    // Two more steps: the first takes object 0 from 4 to its last frame, 5.
    presentation.objectStepDue = true;
    vornAdvanceObjectFrames(*world, camera, resolver);
    presentation.objectStepDue = true;
    vornAdvanceObjectFrames(*world, camera, resolver);  // 6 is past 5: back to its own frame
    // Going back to its own frame removes the entry; the first frame, 2, is not stored as an
    // override.
    EXPECT_FALSE(presentation.objectFrames.contains(object(0)));
}

}  // namespace
}  // namespace kestrin
