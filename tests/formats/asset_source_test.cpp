// The asset source over real installations written to disk and opened through
// the resource bridge: the UI text cache and its bounds, the language, map
// display names, tavern strings, the monster, projectile and object-visual
// drawing rules, and the forwards.
#include <gtest/gtest.h>

#include <memory>

#include "data/russian_translation.h"
#include "formats/asset_source.h"
#include "support/data/scene_installation.h"
#include "support/data/russian_folder.h"
#include "support/data/sprite_writer.h"
#include "support/formats/dos_module_writer.h"
#include "support/formats/text_resources.h"
#include "support/host/scoped_env.h"
#include "support/host/thrown_message.h"

namespace kestrin {
namespace {

using test::Bytes;
using test::CcMember;
using test::thrownBy;

// The text thrownBy returns when nothing was thrown. It lets a table of refusals also hold rows
// that must succeed, in the same message column.
constexpr const char* kNoException = "<no exception>";

// A sprite whose frame k is a solid 2 × 2 block of colour 10 + k.
Bytes framedSprite(int frames) {
    test::SpriteFile file;
    // Drops the frames a default SpriteFile may carry, so that frame k sits at index k. A pixel of
    // colour 17 then proves that frame 7 was drawn.
    file.frames.clear();
    for (int k = 0; k < frames; ++k) {
        test::SpriteFrame frame;
        frame.first.picture = test::SpritePicture::solid(2, 2, 10 + k);
        file.frames.push_back(frame);
    }
    return file.build();
}

// Tests describe an installation in scene, then call open(), which writes it to the temporary
// folder and builds the source over it. Changes to scene have no effect until the next install()
// or open(). Tests that need a translation call install() and translate() and build their own
// source, because open() would write the installation again and replace the record.
class AssetSourceTest : public ::testing::Test {
protected:
    // No UI module by default, so that tests of other resources do not depend on one;
    // withUiModule() turns it on.
    AssetSourceTest() { scene.writeUi = false; }

    // A valid English DOS UI module, whose folder also serves loose program
    // resources.
    void withUiModule() {
        // Built once and shared by the tests that ask for it, as its bytes do not change.
        static const Bytes module = fixtures::EnglishDosModuleWriter().build();
        scene.writeUi = true;
        scene.ui = module;
    }

    const GameInstallation& install() {
        // The old source goes before its files are rewritten, which ends references that an
        // earlier open() returned. The whole record is then replaced, so translate() has to come
        // after this call.
        source_.reset();
        record_ = scene.write(temp_.path());
        return record_;
    }
    // Over a freshly written installation; 0 by 0 opens one without a
    // scene surface.
    VornAssetSource& open(int width = 320, int height = 200) {
        install();
        source_.reset();
        // Only 0 by 0 selects the constructor without a surface. A single zero, such as 0 by 200,
        // reaches the sized constructor and its check of the dimensions.
        source_ = width == 0 && height == 0 ? std::make_unique<VornAssetSource>(record_)
                                            : std::make_unique<VornAssetSource>(record_, width, height);
        return *source_;
    }
    // Attaches a Russian translation whose DOS UI module holds these bytes.
    void translate(const Bytes& russianModule) {
        test::RussianFolder folder;
        folder.vornDat = test::textOf(russianModule);
        const auto files = folder.write(temp_.path() / "ru");
        // Sets the translation on the current record only. A source that is already open is not
        // rebuilt, and a second call replaces the first translation.
        record_.translation = VornRussianTranslation::open(temp_.path() / "ru", files);
    }
    // Returns the message of the failed construction, or kNoException if it succeeds. The source
    // is a local that is gone on return, and source_ is left empty. The default here is no
    // surface, unlike open().
    std::string openFails(int width = 0, int height = 0) {
        install();
        return thrownBy([&] {
            if (width == 0 && height == 0)
                VornAssetSource source(record_);
            else
                VornAssetSource source(record_, width, height);
        });
    }

    static int pixel(const VornAssetSource& source, int x, int y) {
        const IndexedFrame frame = source.snapshot();
        // Pixels are stored row by row: in a frame 320 wide, (50, 50) is index 50 * 320 + 50 =
        // 16050. The snapshot is taken anew for each call, so it shows the drawing done so far.
        // The coordinates are not checked against the frame.
        return frame.pixels[static_cast<std::size_t>(y * frame.width + x)];
    }

    test::SceneInstallation scene;
    test::TempFolder temp_;
    GameInstallation record_;
    // Declared last and so destroyed first, while the record and the temporary folder still exist.
    std::unique_ptr<VornAssetSource> source_;
};

// --- UI text ------------------------------------------------------------

TEST_F(AssetSourceTest, withoutAUiModuleEverythingButTheUiTextWorks) {
    scene.vorn = {CcMember("tavern.bin", fixtures::TavernFile{}.bytes())};
    VornAssetSource& source = open(0, 0);
    EXPECT_TRUE(source.hasArchiveResource("tavern.bin"));
    EXPECT_EQ(source.tavernString(3, VornSceneArchive::Vorn), "Tavern tip 3");
    // Asked twice, because the first failure must not leave behind a state in which the second
    // call succeeds or fails differently.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(thrownBy([&] { source.uiText(); }),
                  "Missing installed uncompressed DOS UI module; supply --ui-data");
    }
    EXPECT_EQ(source.language(), VornLanguage::english);
}

TEST_F(AssetSourceTest, buildsTheUiTextOnceAtConstruction) {
    withUiModule();
    VornAssetSource& source = open(0, 0);
    // Equal addresses show that the same object is returned, not an equal one read again.
    const VornDosText* first = &source.uiText();
    // The file may go: the text was read when the source was made.
    std::filesystem::remove(test::SceneInstallation::worldFolder(temp_.path()) / "VORN.DAT");
    EXPECT_EQ(&source.uiText(), first);
}

TEST_F(AssetSourceTest, aBadOrOversizedUiModuleFailsTheConstruction) {
    scene.writeUi = true;  // the placeholder bytes
    // rfind with position 0 matches at the start only, so this pins the prefix and leaves the
    // reason after the colon open.
    EXPECT_EQ(openFails().rfind("Unsupported or malformed English DOS UI module: ", 0), 0u) << openFails();
    // 0x100001 is 1,048,577 bytes, one more than 1 MiB. The size is refused before the contents
    // are judged, as the different message shows.
    scene.ui = Bytes(0x100001, 0);
    EXPECT_EQ(openFails(320, 200), "DOS UI module exceeds bounded reader capacity");
}

TEST_F(AssetSourceTest, aRussianTranslationAddsItsModuleAndTheLanguage) {
    withUiModule();
    install();
    translate(fixtures::RussianDosModuleWriter().build());
    // The translation keeps its module from when it was opened: its folder
    // is not read again.
    std::filesystem::remove_all(temp_.path() / "ru");
    // Built directly from the record, since open() would install again and lose the translation.
    VornAssetSource source(record_);
    EXPECT_EQ(source.language(), VornLanguage::russian);
    EXPECT_NO_THROW(source.uiText());
}

// With both modules too large, the message names the English one; once that is valid, the same
// Russian bytes are reported. Each install() drops the translation, so translate() is repeated.
TEST_F(AssetSourceTest, theEnglishModuleIsCheckedBeforeTheRussianOne) {
    scene.writeUi = true;
    scene.ui = Bytes(0x100001, 0);
    install();
    translate(Bytes(0x100001, 0));
    EXPECT_EQ(thrownBy([&] { VornAssetSource source(record_); }), "DOS UI module exceeds bounded reader capacity");

    withUiModule();
    install();
    translate(Bytes(0x100001, 0));
    EXPECT_EQ(thrownBy([&] { VornAssetSource source(record_); }),
              "Russian DOS UI module exceeds bounded reader capacity");
    // Exactly 1 MiB passes the bound and reaches the module checks.
    translate(Bytes(0x100000, 0));
    // The zero bytes are no valid module, so a message about the format and not the size shows
    // that the bound includes 1 MiB itself.
    EXPECT_EQ(thrownBy([&] { VornAssetSource source(record_); }).rfind("Unsupported or malformed Russian", 0), 0u);
}

// --- map names ------------------------------------------------------------

TEST_F(AssetSourceTest, mapNamesComeFromTheSecondArchiveUnderTheirResourceNames) {
    struct Case {
        VornSide side;
        std::uint16_t number;
        const char* resource;
    };
    // Numbers below 100 are padded to four digits, as in vorn0099. From 100 on an x follows the
    // prefix and the number stands unpadded, as in vornx100 and vornx1234. The side selects the
    // prefix.
    const Case cases[] = {{VornSide::Hollin, 5, "vorn0005.txt"},    {VornSide::Hollin, 99, "vorn0099.txt"},
                          {VornSide::Hollin, 100, "vornx100.txt"},  {VornSide::Umbrane, 120, "umbrx120.txt"},
                          {VornSide::Hollin, 1234, "vornx1234.txt"}, {VornSide::Umbrane, 9999, "umbrx9999.txt"}};
    for (const Case& c : cases) {
        // Holds the fixture's naming to the literal names too, so that the helper and the table
        // cannot drift apart.
        EXPECT_EQ(fixtures::mapNameResource(static_cast<int>(c.side), c.number), c.resource);
        // Each text contains its own resource name, so reading the wrong member shows up in the
        // comparison.
        scene.umbr.push_back(CcMember(c.resource, fixtures::MapNameText{std::string("Name of ") + c.resource}.bytes()));
    }
    // This name exists in the first archive only; finding it would mean that the lookup had fallen
    // back there.
    scene.vorn = {CcMember("vorn0002.txt", fixtures::MapNameText{}.bytes())};
    VornAssetSource& source = open(0, 0);
    for (const Case& c : cases) {
        EXPECT_EQ(source.mapName({c.side, c.number}), std::string("Name of ") + c.resource);
    }
    // vorn.cc is never searched.
    EXPECT_EQ(thrownBy([&] { source.mapName({VornSide::Hollin, 2}); }),
              "Missing resource in selected archive: vorn0002.txt");
}

TEST_F(AssetSourceTest, refusesInvalidIdentitiesBeforeReading) {
    // Without the second archive a read would fail with another message, so the expected one
    // proves that the identity is checked first. Valid numbers run from 1 to 9999, and the cast
    // makes a side that is neither half.
    scene.writeUmbr = false;
    VornAssetSource& source = open(0, 0);
    for (const VornMapIdentity& identity : {VornMapIdentity{VornSide::Hollin, 0}, VornMapIdentity{VornSide::Hollin, 10000},
                                           VornMapIdentity{static_cast<VornSide>(2), 5}}) {
        EXPECT_EQ(thrownBy([&] { source.mapName(identity); }), "Invalid map name identity") << identity.number;
    }
}

TEST_F(AssetSourceTest, mapNamesEndAtTheFirstNulWithinThirtyTwoBytes) {
    struct Case {
        const char* resource;
        fixtures::MapNameText text;
        const char* expected;  // nullptr: refused as unterminated
    };
    // Exactly 32 bytes need no NUL, while 31 without one are refused. Of 40 bytes only the first
    // 32 are returned, even though a NUL follows later. An empty name is valid only if its NUL is
    // there.
    const std::string thirtyTwo(32, 'a');
    const Case cases[] = {
        {"vorn0001.txt", {thirtyTwo, false, 0}, "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
        {"vorn0002.txt", {std::string(31, 'b'), false, 0}, nullptr},
        {"vorn0003.txt", {std::string(40, 'c'), true, 100}, "cccccccccccccccccccccccccccccccc"},
        {"vorn0004.txt", {"", false, 0}, nullptr},
        {"vorn0005.txt", {"", true, 0}, ""},
        {"vorn0006.txt", {"Caf\xE9 ", true, 10}, "Caf\xE9 "},  // stored bytes, untrimmed
    };
    for (const Case& c : cases) scene.umbr.push_back(CcMember(c.resource, c.text.bytes()));
    VornAssetSource& source = open(0, 0);
    // Counts along with the table, so the rows must stay in the order vorn0001 to vorn0006.
    std::uint16_t number = 1;
    for (const Case& c : cases) {
        std::string name;
        // One call yields both the name and the message. If it throws, name stays empty and only
        // the message is compared.
        const std::string got = thrownBy([&] { name = source.mapName({VornSide::Hollin, number++}); });
        if (c.expected != nullptr) {
            EXPECT_EQ(got, kNoException) << c.resource;
            EXPECT_EQ(name, c.expected) << c.resource;
        } else {
            EXPECT_EQ(got, "Unterminated map name resource") << c.resource;
        }
    }
}

// --- tavern strings -------------------------------------------------------

TEST_F(AssetSourceTest, tavernStringsByIndexFromTheGivenArchive) {
    fixtures::TavernFile umbrane;
    umbrane.strings[77] = "Last word";
    // 4,096 bytes is the longest string accepted; tavernRefusals has the case one byte longer.
    umbrane.strings[5] = std::string(4096, 'w');
    scene.vorn = {CcMember("tavern.bin", fixtures::TavernFile{}.bytes())};
    scene.umbr = {CcMember("tavern.bin", umbrane.bytes())};
    VornAssetSource& source = open(0, 0);
    EXPECT_EQ(source.tavernString(0, VornSceneArchive::Vorn), "Tavern tip 0");
    EXPECT_EQ(source.tavernString(77, VornSceneArchive::Vorn), "Tavern tip 77");
    EXPECT_EQ(source.tavernString(77, VornSceneArchive::UmbrOnly), "Last word");
    EXPECT_EQ(source.tavernString(5, VornSceneArchive::UmbrOnly).size(), 4096u);
    // The food offer is found by the same index in the same file: 6 gives string 6.
    EXPECT_EQ(source.tavernFoodOffer(6, VornSceneArchive::UmbrOnly), "Tavern tip 6");
}

TEST_F(AssetSourceTest, tavernIndexAboveSeventySevenFailsBeforeReading) {
    VornAssetSource& source = open(0, 0);  // no tavern.bin anywhere
    // With no file to read, 78 still gets the index message, while 77 passes the check and fails
    // on the missing resource. That fixes the order of the two steps.
    EXPECT_EQ(thrownBy([&] { source.tavernString(78, VornSceneArchive::Vorn); }), "Tavern string index");
    EXPECT_THROW(source.tavernString(78, VornSceneArchive::Vorn), std::out_of_range);
    EXPECT_EQ(thrownBy([&] { source.tavernString(77, VornSceneArchive::Vorn); }),
              "Missing resource in selected archive: tavern.bin");
}

TEST_F(AssetSourceTest, tavernRefusals) {
    struct Case {
        const char* what;
        Bytes file;
        std::uint64_t index;
        const char* message;
    };
    fixtures::TavernFile three;
    three.strings = {"one", "two", "three"};
    // Copied from three before the change, so both files hold the same strings and differ only in
    // the last NUL.
    fixtures::TavernFile unterminated = three;
    unterminated.terminateLast = false;
    fixtures::TavernFile longString;
    // The limit applies to the string asked for: index 1 is refused, but index 0 of the same file
    // can still be read.
    longString.strings[1] = std::string(4097, 'x');
    fixtures::TavernFile badControl;
    badControl.strings[0] = "\x03x";  // an alignment code needs c, l or r
    Bytes largest = three.bytes();
    // The filler comes after the last NUL, so strings 0 to 2 stay readable. The file is then
    // exactly 65,536 bytes, the largest accepted, and one more byte makes it too large whatever
    // the index.
    largest.resize(0x10000, 'p');
    Bytes oversized = largest;
    oversized.push_back('p');
    const Case cases[] = {
        {"beyond the last NUL", three.bytes(), 3, "Missing or unterminated Tavern string"},
        {"last string unterminated", unterminated.bytes(), 2, "Missing or unterminated Tavern string"},
        {"before the unterminated one", unterminated.bytes(), 1, kNoException},
        {"4097 bytes", longString.bytes(), 1, "Tavern string exceeds bounded reader capacity"},
        {"the string before it", longString.bytes(), 0, kNoException},
        {"65,536 bytes", largest, 2, kNoException},
        {"65,537 bytes", oversized, 0, "Tavern strings exceed bounded reader capacity"},
        {"malformed control", badControl.bytes(), 0, "Unsupported or malformed English DOS UI module: alignment"},
    };
    // A loose file, since archive members stop at 65,535 bytes.
    withUiModule();
    for (const Case& c : cases) {
        scene.loose = {{"TAVERN.BIN", c.file}};
        // Opens anew for each row, because the loose file on disk is rewritten by the install
        // step.
        VornAssetSource& source = open(0, 0);
        EXPECT_EQ(thrownBy([&] { source.tavernString(c.index, VornSceneArchive::ProgramVorn); }), c.message)
            << c.what;
    }
}

// English text bytes are read with the high bit cleared, Russian ones whole.
TEST_F(AssetSourceTest, tavernControlsAreCheckedForTheLanguage) {
    fixtures::TavernFile file;
    // 0x83 with the high bit cleared is 0x03, an alignment code, and the x after it is no valid
    // alignment. Read whole, as for Russian, the byte is ordinary text and comes back unchanged.
    file.strings[0] = "\x83x";
    // Loose, so that the translation's own tavern.bin does not replace it.
    withUiModule();
    scene.loose = {{"TAVERN.BIN", file.bytes()}};
    VornAssetSource& english = open(0, 0);
    EXPECT_EQ(thrownBy([&] { english.tavernString(0, VornSceneArchive::ProgramVorn); }),
              "Unsupported or malformed English DOS UI module: alignment");
    // Ends the English source, so its reference must not be used below. The record stays, and the
    // translation is added to the same files.
    source_.reset();
    translate(fixtures::RussianDosModuleWriter().build());
    VornAssetSource russian(record_);
    EXPECT_EQ(russian.tavernString(0, VornSceneArchive::ProgramVorn), "\x83x");
}

// --- monsters, projectiles, object visuals ------------------------------

TEST(AssetSourceNames, monsterSpriteNames) {
    // The number is padded to three digits, and the extension alone separates normal sprites from
    // attack sprites.
    EXPECT_EQ(VornAssetSource::normalMonsterResource(0), "000.mon");
    EXPECT_EQ(VornAssetSource::normalMonsterResource(7), "007.mon");
    EXPECT_EQ(VornAssetSource::normalMonsterResource(42), "042.mon");
    EXPECT_EQ(VornAssetSource::normalMonsterResource(200), "200.mon");
    EXPECT_EQ(VornAssetSource::attackMonsterResource(42), "042.att");
    EXPECT_EQ(VornAssetSource::attackMonsterResource(255), "255.att");
}

// The monster drawing calls accept sceneClipped with neither flipped nor enlarged, so this is
// their valid base and the refused cases each change one thing.
VornSpriteDrawOptions clipped() {
    VornSpriteDrawOptions options;
    options.sceneClipped = true;
    return options;
}

TEST_F(AssetSourceTest, drawsMonsterFramesUnderTheMonsterOptionRules) {
    scene.vorn = {CcMember("042.mon", framedSprite(8)), CcMember("042.att", framedSprite(4)),
                  CcMember("043.mon", framedSprite(4))};
    VornAssetSource& source = open();
    source.drawNormalMonster(42, 7, 50, 50, clipped());
    // Frame 7 has colour 10 + 7 = 17. The later draws use other columns, so a pixel from an
    // earlier one cannot satisfy their checks.
    EXPECT_EQ(pixel(source, 50, 50), 17);
    source.drawMonster(42, {VornMonsterAppearance::kNormal, 7}, 60, 50, clipped());
    EXPECT_EQ(pixel(source, 60, 50), 17);
    source.drawMonster(42, {VornMonsterAppearance::kAttack, 3}, 70, 50, clipped());
    EXPECT_EQ(pixel(source, 70, 50), 13);

    VornSpriteDrawOptions flipped = clipped();
    flipped.flipped = true;
    VornSpriteDrawOptions enlarged = clipped();
    enlarged.enlarged = true;
    const VornSpriteDrawOptions unclipped;
    for (const VornSpriteDrawOptions& bad : {flipped, enlarged, unclipped}) {
        EXPECT_EQ(thrownBy([&] { source.drawNormalMonster(42, 0, 50, 50, bad); }), "Unsupported normal monster drawing");
        EXPECT_EQ(thrownBy([&] { source.drawMonster(42, {}, 50, 50, bad); }), "Unsupported monster drawing");
    }
    EXPECT_EQ(thrownBy([&] { source.drawNormalMonster(42, 8, 50, 50, clipped()); }),
              "Unsupported normal monster drawing");
    // A normal sprite has frames 0 to 7 and an attack sprite 0 to 3, so 8 and 4 are the first ones
    // outside; kind 2 is neither.
    for (const VornMonsterAppearance& bad : {VornMonsterAppearance{0, 8}, VornMonsterAppearance{1, 4},
                                            VornMonsterAppearance{2, 0}}) {
        EXPECT_EQ(thrownBy([&] { source.drawMonster(42, bad, 50, 50, clipped()); }), "Unsupported monster drawing")
            << bad.kind << " " << int{bad.frame};
    }
    // The bridge's preflight wants eight frames of a normal sprite.
    EXPECT_NE(thrownBy([&] { source.drawNormalMonster(43, 0, 50, 50, clipped()); }), kNoException);
    // Validation refuses the four-frame normal sprite without drawing it, while four frames are
    // enough for the attack sprite below.
    EXPECT_NE(thrownBy([&] { source.validateNormalMonster(43, VornSceneArchive::Vorn); }), kNoException);
    EXPECT_EQ(thrownBy([&] { source.validateAttackMonster(42, VornSceneArchive::Vorn); }), kNoException);
}

TEST_F(AssetSourceTest, projectileFramesFollowTheRowTableOfTheVariant) {
    scene.vorn = {CcMember("pow11.icn", framedSprite(3)), CcMember("pow12.icn", framedSprite(3)),
                  CcMember("pow7.icn", framedSprite(3))};
    VornAssetSource& source = open();
    struct Case {
        bool variant;
        std::uint32_t row;
        int colour;
    };
    // Without the variant, rows 0 to 3 use frames 0, 1, 2, 0; with it, frames 0, 2, 1, 0. All
    // sprites here share their colours, so the pixels tell the frame and not which file was read.
    const Case cases[] = {{false, 0, 10}, {false, 1, 11}, {false, 2, 12}, {false, 3, 10},
                          {true, 0, 10},  {true, 1, 12},  {true, 2, 11},  {true, 3, 10}};
    int x = 20;
    for (const Case& c : cases) {
        source.drawProjectile(c.variant, c.row, x, 30, clipped());
        EXPECT_EQ(pixel(source, x, 30), c.colour) << c.variant << " row " << c.row;
        // A step of 4 keeps the sprites, each 2 pixels wide, from overlapping.
        x += 4;
    }
    source.drawProjectile(7, false, 1, 100, 30, {});
    EXPECT_EQ(pixel(source, 100, 30), 11);
    // Resource 16 is invalid in both calls. Row 4 is reported first, and only with the valid row 3
    // does the resource message appear.
    EXPECT_EQ(thrownBy([&] { source.drawProjectile(16, false, 4, 0, 0, {}); }), "Invalid projectile row");
    EXPECT_EQ(thrownBy([&] { source.drawProjectile(16, false, 3, 0, 0, {}); }), "Invalid projectile resource");
    EXPECT_EQ(thrownBy([&] { source.validateProjectile(true); }), kNoException);
}

TEST_F(AssetSourceTest, projectileValidationNamesTheVariantsSprite) {
    // Only the sprite of the plain variant exists, so the failure for the other must name
    // pow12.icn.
    scene.vorn = {CcMember("pow11.icn", framedSprite(3))};
    VornAssetSource& source = open(0, 0);
    EXPECT_EQ(thrownBy([&] { source.validateProjectile(false); }), kNoException);
    EXPECT_NE(thrownBy([&] { source.validateProjectile(true); }).find("pow12.icn"), std::string::npos);
}

TEST_F(AssetSourceTest, drawsResolvedObjectVisualsMirroredAsTheySay) {
    // One row of colours 1 and 2: the left pixel reads 2 when mirrored and 1 when not.
    scene.vorn = {CcMember("007.obj", test::spriteOf(test::SpritePicture(2, 1, {1, 2})))};
    VornAssetSource& source = open();
    VornObjectVisual visual;
    visual.map = {VornSide::Umbrane, 3};
    visual.sprite = "007.obj";
    visual.status = VornObjectVisual::kAnimated;
    visual.mirrored = true;
    source.drawObjectVisual(visual, 40, 40, {});
    EXPECT_EQ(pixel(source, 40, 40), 2);
    VornSpriteDrawOptions flipped;
    // The option asks for a flip while the visual does not, and the left pixel must still be 1.
    flipped.flipped = true;  // the visual's own flag rules
    visual.mirrored = false;
    visual.status = VornObjectVisual::kStatic;
    source.drawObjectVisual(visual, 50, 40, flipped);
    EXPECT_EQ(pixel(source, 50, 40), 1);

    visual.message = "why not";
    // Statuses 1 to 4 are refused with the visual's own message appended; the animated and static
    // ones above are drawn.
    for (const std::uint32_t status : {1u, 2u, 3u, 4u}) {
        visual.status = status;
        EXPECT_EQ(thrownBy([&] { source.drawObjectVisual(visual, 0, 0, {}); }),
                  "cannot draw unsupported object visual: why not");
    }
    // Back to a drawable status, so that the map identity is the one reason left for a refusal.
    visual.status = VornObjectVisual::kStatic;
    for (const VornMapIdentity& map : {VornMapIdentity{VornSide::Hollin, 0}, VornMapIdentity{static_cast<VornSide>(2), 1}}) {
        visual.map = map;
        EXPECT_EQ(thrownBy([&] { source.drawObjectVisual(visual, 0, 0, {}); }),
                  "cannot draw unsupported object visual: why not");
    }
}

// --- forwards ---------------------------------------------------------------

TEST_F(AssetSourceTest, forwardsReadsAndDrawsToTheBridge) {
    scene.vorn = test::newGamePieces(test::newGameImage({CcMember("maze.chr", "roster")}));
    scene.vorn.push_back(CcMember("dot.icn", framedSprite(2)));
    scene.vorn.push_back(CcMember("plain.txt", "vorn bytes"));
    VornAssetSource& source = open();
    EXPECT_EQ(test::textOf(source.readArchiveResource("plain.txt", VornSceneArchive::VornDirect)), "vorn bytes");
    EXPECT_TRUE(source.hasSceneResource("dot.icn", VornSceneArchive::Vorn));
    EXPECT_FALSE(source.hasSceneResource("dot.icn", VornSceneArchive::UmbrOnly));
    EXPECT_EQ(source.spriteFrameCount("dot.icn", VornSceneArchive::Vorn), 2u);
    source.drawSprite("dot.icn", 1, 5, 5);
    EXPECT_EQ(pixel(source, 5, 5), 11);
    // One sprite was counted and drawn, and it takes a single place in the cache.
    EXPECT_EQ(source.cachedSpriteCount(), 1u);
    source.discardSpriteCache();
    EXPECT_EQ(source.cachedSpriteCount(), 0u);
    EXPECT_TRUE(source.hasInitialResource("maze.chr", VornSide::Hollin));
    EXPECT_EQ(test::textOf(source.readInitialResource("maze.chr", VornSide::Hollin)), "roster");
    EXPECT_FALSE(source.hasInitialResource("maze.pty", VornSide::Hollin));
    EXPECT_EQ(thrownBy([&] { source.readInitialResource("maze.pty", VornSide::Hollin); }),
              "Missing New Game resource: maze.pty");
    // Kept last, because it rewrites the installation and destroys the source that the reference
    // above points to.
    EXPECT_EQ(openFails(0, 200), "Invalid framebuffer dimensions");
}

TEST_F(AssetSourceTest, canBeMoved) {
    scene.vorn = {CcMember("plain.txt", "moved")};
    // The new object takes over from the one in source_, which stays behind as a moved-from object
    // until the fixture ends. Reading through the new one shows that its access to the archives
    // came along.
    VornAssetSource moved(std::move(open(0, 0)));
    EXPECT_EQ(test::textOf(moved.readArchiveResource("plain.txt", VornSceneArchive::Vorn)), "moved");
}

}  // namespace
}  // namespace kestrin
