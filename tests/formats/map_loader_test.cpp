// The map loader: resource names, geometry and head indicators of both sides
// from a synthetic new game read through the asset source, object files
// through a caller's reader and through the asset source, area A1, and every
// refusal as it comes out.
#include <gtest/gtest.h>

#include <memory>

#include "formats/asset_source.h"
#include "formats/map_loader.h"
#include "support/formats/new_game_data.h"
#include "support/formats/new_game_source.h"
#include "support/host/scoped_env.h"
#include "support/host/thrown_message.h"

namespace kestrin {
namespace {

using fixtures::Bytes;
using fixtures::mapCell;
using fixtures::NewGameData;
using fixtures::NewGameMap;
using test::thrownBy;

// Runs the map loader against a synthetic game and compares what it returns or throws. A fixture
// test edits the in-memory data, then calls open() to get an asset source, and passes that source
// with a side and map number to the loader. The loader builds resource names from the number,
// reads the files of that side and returns the parsed result. Because the edits have to be in
// place before open(), tests that change data again also open again. Object files can also come
// from a plain callback, which needs no installation.
constexpr VornMapIdentity kMap1{VornSide::Hollin, 1};

TEST(MapLoaderNames, keepEveryDigitOfTheNumber) {
    struct Case {
        std::uint16_t number;
        const char* dat;
        const char* hed;
    };
    // The naming rule changes between 99 and 100. Up to 99 the number is padded to four digits, so
    // 99 gives maze0099. From 100 on an x follows the prefix and the number is written unpadded,
    // so 100 gives mazex100 and 1234 gives mazex1234, one character longer.
    const Case cases[] = {{1, "maze0001.dat", "aaze0001.hed"},
                          {99, "maze0099.dat", "aaze0099.hed"},
                          {100, "mazex100.dat", "aazex100.hed"},
                          {1234, "mazex1234.dat", "aazex1234.hed"},
                          {9999, "mazex9999.dat", "aazex9999.hed"}};
    for (const Case& c : cases) {
        EXPECT_EQ(VornMapLoader::resourceName("maze", c.number, ".dat"), c.dat);
        EXPECT_EQ(VornMapLoader::resourceName("aaze", c.number, ".hed"), c.hed);
        // The fixture names its files with its own function. If that drifted from the loader's
        // naming, the other tests would store files under names the loader does not ask for.
        EXPECT_EQ(NewGameData::mapFile("maze", c.number, ".dat"), c.dat);
    }
    EXPECT_EQ(VornMapLoader::resourceName("maze", 7, ".mob"), "maze0007.mob");
}

// The shared state is data, which starts as a default game for each test, and installed_, through
// which the source is opened. The loader is const, so the tests rely on it keeping no state
// between loads.
class MapLoaderTest : public ::testing::Test {
protected:
    // The reference comes from installed_, so it is for use within the test. Call this after
    // editing data, and again after a further edit.
    VornAssetSource& open() { return installed_.open(data); }

    NewGameData data;
    const VornMapLoader loader{};

private:
    fixtures::NewGameSource installed_;
};

TEST_F(MapLoaderTest, loadsGeometryAndHeadsOfBothSides) {
    VornAssetSource& source = open();
    const VornMap shore = loader.loadGeometryMap(source, kMap1);
    EXPECT_EQ(shore.side, VornSide::Hollin);
    EXPECT_EQ(shore.geometry.mapId, 1);
    EXPECT_TRUE(shore.geometry.outdoor());
    EXPECT_EQ(shore.geometry.arrivalX, 7);
    EXPECT_EQ(shore.geometry.cells[mapCell(1, 1)].rawWalls, 0x1234);
    ASSERT_TRUE(shore.heads.has_value());
    // Heads are a flat byte array with two bytes per cell: cell c occupies entries 2c and 2c + 1.
    // The two values differ, so swapped bytes would show.
    EXPECT_EQ((*shore.heads)[2 * mapCell(5, 6)], 1);
    EXPECT_EQ((*shore.heads)[2 * mapCell(5, 6) + 1], 2);
    // A geometry load leaves objects and events empty even though map 1 has both files; loadAreaA1
    // is the call that fills them.
    EXPECT_TRUE(shore.entities.objects.empty());
    EXPECT_TRUE(shore.events.empty());

    // Map 100 reads mazex100.dat and aazex100.hed.
    const VornMap cellar = loader.loadGeometryMap(source, {VornSide::Hollin, 100});
    EXPECT_EQ(cellar.geometry.mapId, 100);
    EXPECT_FALSE(cellar.geometry.outdoor());
    EXPECT_TRUE(cellar.heads.has_value());

    // The second side's files come from its own container and from umbr.cc.
    const VornMap coast = loader.loadGeometryMap(source, {VornSide::Umbrane, 53});
    EXPECT_EQ(coast.side, VornSide::Umbrane);
    EXPECT_EQ(coast.geometry.mapId, 53);
    ASSERT_TRUE(coast.heads.has_value());
    EXPECT_EQ((*coast.heads)[2 * mapCell(5, 6)], 1);
}

TEST_F(MapLoaderTest, headResourcesNeedFiveHundredTwelveBytesAndMayBeAbsent) {
    // Map 100 has no head file throughout the loop, so every pass also shows that absence gives an
    // empty optional and not an error.
    data.map(0, 100).hed.reset();
    // Cell 255 is the last one and lands at bytes 510 and 511, the final pair that a 512-byte file
    // can hold. Reading it back proves that the smallest accepted size is read to its end.
    data.map(0, 1).hed->cells[255] = {8, 9};
    struct Case {
        std::size_t size;
        const char* refusal;
    };
    // Longer files are accepted, 512 is the exact minimum, and 511 is one byte short.
    for (const Case c : {Case{600, nullptr}, Case{512, nullptr}, Case{511, "aaze0001.hed: expected at least 512 HED bytes"}}) {
        data.map(0, 1).hedSize = c.size;
        VornAssetSource& source = open();
        EXPECT_FALSE(loader.loadGeometryMap(source, {VornSide::Hollin, 100}).heads.has_value());
        if (c.refusal != nullptr) {
            // A head file that is present but short fails the whole geometry load; it is not
            // treated like an absent one.
            EXPECT_EQ(thrownBy([&] { loader.loadGeometryMap(source, kMap1); }), c.refusal);
            continue;
        }
        const VornMap map = loader.loadGeometryMap(source, kMap1);
        ASSERT_TRUE(map.heads.has_value()) << c.size;
        EXPECT_EQ((*map.heads)[510], 8);
        EXPECT_EQ((*map.heads)[511], 9);
    }
}

// A first-side head file sits in vorn.cc only: the second side's maps look in
// umbr.cc alone.
TEST_F(MapLoaderTest, headsAreLookedUpInTheArchiveOfTheFilesSide) {
    data.map(1, 53).hed.reset();
    test::SceneInstallation scene = data.installation();
    // The name is exactly what map 53 of the second side asks for, but it sits in the first side's
    // archive. A lookup that fell back to that archive would find it and fail the test.
    scene.vorn.emplace_back("aaze0053.hed", fixtures::HedFile{}.bytes());
    test::TempFolder folder;
    // The source is built by hand because the extra entry is added to the scene after data has
    // produced it. The folder is declared first, so it is destroyed after the source that reads
    // from it.
    VornAssetSource source(scene.write(folder.path()));
    EXPECT_FALSE(loader.loadGeometryMap(source, {VornSide::Umbrane, 53}).heads.has_value());
}

TEST_F(MapLoaderTest, refusals) {
    // The file stored for map 100 now claims to be map 2, which sets up the internal ID refusal
    // below.
    data.map(0, 100).dat.mapId = 2;
    // One byte less than the 892 the geometry reader expects.
    data.replaced[{0, "maze0001.dat"}] = Bytes(891, 0);
    NewGameMap indoor;  // map 2, indoor, without heads
    indoor.number = 2;
    indoor.dat.mapId = 2;
    data.maps.push_back(indoor);
    VornAssetSource& source = open();
    struct Case {
        VornMapIdentity identity;
        const char* message;
    };
    // Number 0 and a side value of 2 are refused as unsupported, while 10000 gets its own range
    // message. The size error for map 1 speaks of maze.dat, the parser's wording, and not of
    // maze0001.dat.
    const Case cases[] = {
        {{VornSide::Hollin, 0}, "Map resources: not supported yet"},
        {{static_cast<VornSide>(2), 5}, "Map resources: not supported yet"},
        {{VornSide::Hollin, 10000}, "Map ID outside the four-digit map format"},
        {{VornSide::Hollin, 100}, "mazex100.dat has an unexpected internal ID"},
        {{VornSide::Hollin, 1}, "maze.dat at offset 0: expected size: 892 bytes"},
        {{VornSide::Hollin, 5}, "Missing New Game resource: maze0005.dat"},
        // Four-digit maps are asked for under their full names.
        {{VornSide::Hollin, 1234}, "Missing New Game resource: mazex1234.dat"},
        {{VornSide::Umbrane, 60}, "Missing New Game resource: maze0060.dat"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(thrownBy([&] { loader.loadGeometryMap(source, c.identity); }), c.message) << c.identity.number;
    }
    // The same indoor map loads as plain geometry, so the outdoor refusal on the next line comes
    // from loadOutdoorMap itself. The text "<no exception>" is what thrownBy returns when nothing
    // is thrown.
    EXPECT_EQ(thrownBy([&] { loader.loadGeometryMap(source, {VornSide::Hollin, 2}); }), "<no exception>");
    EXPECT_EQ(thrownBy([&] { loader.loadOutdoorMap(source, {VornSide::Hollin, 2}); }), "Requested map is not outdoors");
}

TEST_F(MapLoaderTest, aFourDigitMapLoadsUnderItsFullName) {
    NewGameMap far;
    far.number = 1234;
    far.dat.mapId = 1234;
    // A new map has no heads unless they are set, and the last check needs them.
    far.hed = fixtures::HedFile{};
    data.maps.push_back(far);
    VornAssetSource& source = open();
    const VornMap map = loader.loadGeometryMap(source, {VornSide::Hollin, 1234});
    EXPECT_EQ(map.geometry.mapId, 1234);
    EXPECT_TRUE(map.heads.has_value());
}

TEST_F(MapLoaderTest, outdoorMapsAndAreaA1) {
    VornAssetSource& source = open();
    EXPECT_TRUE(loader.loadOutdoorMap(source, kMap1).geometry.outdoor());
    // Takes no identity: the area is map 1 of the first side, loaded with its objects and events
    // as well as its geometry and heads.
    const VornMap a1 = loader.loadAreaA1(source);
    EXPECT_EQ(a1.geometry.mapId, 1);
    ASSERT_EQ(a1.entities.objects.size(), 1u);
    EXPECT_EQ(a1.entities.objects[0].spriteId, 7);
    EXPECT_EQ(a1.entities.monsters.size(), 2u);
    EXPECT_EQ(a1.entities.wallItems.size(), 1u);
    ASSERT_EQ(a1.events.size(), 1u);
    EXPECT_EQ(a1.events[0], (VornEventInstruction{5, 6, 1, 0, 1, {2, 3}}));
    EXPECT_TRUE(a1.heads.has_value());
}

TEST_F(MapLoaderTest, areaA1PassesItsReadersFailuresThroughUnwrapped) {
    data.map(0, 1).evt.reset();
    // A missing event file fails the area load, in contrast to a missing object file in
    // loadObjects, which is reported as absent.
    EXPECT_EQ(thrownBy([&] { loader.loadAreaA1(open()); }), "Missing New Game resource: maze0001.evt");
    // Resetting data undoes the previous edit, so that the next failure has a single cause.
    data = NewGameData{};
    data.replaced[{0, "maze0001.mob"}] = Bytes(10, 0);
    // The parser's message arrives without the resource name in front; loadObjects adds that
    // prefix to the same error.
    EXPECT_EQ(thrownBy([&] { loader.loadAreaA1(open()); }), "maze.mob at offset 10: truncated file");
    data = NewGameData{};
    // With these flags cleared map 1 no longer counts as outdoors, and loadAreaA1 gives the same
    // refusal as loadOutdoorMap.
    data.map(0, 1).dat.flags2 = 0;
    EXPECT_EQ(thrownBy([&] { loader.loadAreaA1(open()); }), "Requested map is not outdoors");
}

TEST(MapLoaderObjects, throughAReader) {
    const VornMapLoader loader;
    std::vector<std::string> asked;
    const auto none = [&](const std::string& name) -> std::optional<std::vector<std::uint8_t>> {
        asked.push_back(name);
        return std::nullopt;
    };
    const VornObjectFile absent = loader.loadObjects(none, kMap1);
    // One request under one name: the loader does not try a second spelling after the reader
    // returns nothing.
    EXPECT_EQ(asked, std::vector<std::string>{"maze0001.mob"});
    EXPECT_EQ(absent.identity, kMap1);
    EXPECT_EQ(absent.resourceName, "maze0001.mob");
    EXPECT_FALSE(absent.present);
    EXPECT_EQ(absent.entities, VornMapEntities{});

    const auto tenBytes = [](const std::string&) -> std::optional<std::vector<std::uint8_t>> { return Bytes(10, 0); };
    EXPECT_EQ(thrownBy([&] { loader.loadObjects(tenBytes, kMap1); }),
              "maze0001.mob: maze.mob at offset 10: truncated file");

    fixtures::MobFile mob;
    // The monster entry below ends in 3, which selects this slot of the sprite table, so the
    // loaded monster's spriteId is 9 and not 3.
    mob.monsterSprites[3] = 9;
    mob.monsters = {{1, 2, 0, 3}};
    const auto valid = [&](const std::string&) -> std::optional<std::vector<std::uint8_t>> { return mob.bytes(); };
    const VornObjectFile file = loader.loadObjects(valid, {VornSide::Umbrane, 120});
    EXPECT_EQ(file.resourceName, "mazex120.mob");
    EXPECT_TRUE(file.present);
    ASSERT_EQ(file.entities.monsters.size(), 1u);
    EXPECT_EQ(file.entities.monsters[0].spriteId, 9);

    EXPECT_EQ(thrownBy([&] { loader.loadObjects(valid, {VornSide::Hollin, 0}); }), "Map resources: not supported yet");
    EXPECT_EQ(thrownBy([&] { loader.loadObjects(valid, {static_cast<VornSide>(2), 5}); }),
              "Map resources: not supported yet");
    // The valid reader rules out a bad file as the cause. Through this path a number past 9999
    // shares its message with an empty reader, unlike in loadGeometryMap.
    EXPECT_EQ(thrownBy([&] { loader.loadObjects(valid, {VornSide::Hollin, 10000}); }),
              "invalid Vorn object loader context");
    EXPECT_EQ(thrownBy([&] { loader.loadObjects(VornMapLoader::ResourceReader{}, kMap1); }),
              "invalid Vorn object loader context");
}

TEST(MapLoaderObjects, aMoveLeavesTheSourceEmpty) {
    VornObjectFile file;
    file.resourceName = "maze0001.mob";
    file.present = true;
    file.entities.objects.resize(3);
    const VornObjectFile moved(std::move(file));
    EXPECT_EQ(moved.entities.objects.size(), 3u);
    // The standard leaves the content of a moved-from string unspecified, so an empty name is
    // something this type has to provide itself.
    EXPECT_TRUE(file.resourceName.empty());  // NOLINT(bugprone-use-after-move): the moved-from state is the point
    EXPECT_TRUE(file.entities.objects.empty());
}

TEST_F(MapLoaderTest, objectsThroughTheAssetSourceFromTheFilesSide) {
    // Removes map 100's object file, so the cellar load below takes the absent path while still
    // reporting the name it looked for.
    data.map(0, 100).mob.reset();
    VornAssetSource& source = open();
    const VornObjectFile shore = loader.loadObjects(source, kMap1);
    EXPECT_TRUE(shore.present);
    EXPECT_EQ(shore.entities.objects.size(), 1u);
    EXPECT_EQ(shore.entities.monsters.size(), 2u);
    const VornObjectFile cellar = loader.loadObjects(source, {VornSide::Hollin, 100});
    EXPECT_FALSE(cellar.present);
    EXPECT_EQ(cellar.resourceName, "mazex100.mob");
    const VornObjectFile coast = loader.loadObjects(source, {VornSide::Umbrane, 53});
    EXPECT_TRUE(coast.present);
    EXPECT_EQ(coast.entities.monsters[1].x, 10);
    // The second side's number 1 has no file in the second side's container.
    EXPECT_FALSE(loader.loadObjects(source, {VornSide::Umbrane, 1}).present);
}

}  // namespace
}  // namespace kestrin
