// The game folder's faults as values: every way the installed files can fail
// a read as the run admits them (the folder or a file gone or shut, a file
// cut, grown or rewritten since detection, its bytes damaged) comes out of
// the readers with its kind and the file it is about, while the message stays
// the reader's own, and each kind is told in one short sentence. Once
// admitted, nothing the folder does is met again.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "bridge_test_support.h"
#include "data/checked_archives.h"
#include "data/game_folder_fault.h"
#include "data/read_only_data.h"
#include "data/sprite_preflight.h"
#include "support/data/cc_archive_file.h"
#include "support/data/folder_faults.h"
#include "support/data/installation_files.h"
#include "support/data/raw_image.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;
using Kind = VornGameFolderFault::Kind;

// What a failure carried: its kind, its file and its message.
struct GffCaught {
    std::optional<Kind> kind;
    fs::path file;
    std::string message;
};

GffCaught gffCatch(const std::function<void()>& action) {
    GffCaught caught;
    try {
        action();
        caught.message = "(no exception)";
    } catch (const std::exception& e) {
        caught.message = e.what();
        if (const VornGameFolderFault* fault = vornGameFolderFault(e)) {
            caught.kind = fault->kind();
            caught.file = fault->file();
        }
    }
    return caught;
}

TEST(GameFolderFault, aSourceTellsWhyItsFileCannotBeReadAndNamesIt) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> change;
        Kind kind;
        const char* message;
    };
    const Case cases[] = {
        {"moved away", [](const fs::path& f) { fs::rename(f, f.parent_path() / "elsewhere"); }, Kind::Unreadable,
         "Cannot open read-only source: "},
        {"shut", test::shutFromReading, Kind::Unreadable, "Cannot open read-only source: "},
        {"cut short", [](const fs::path& f) { fs::resize_file(f, 100); }, Kind::Changed,
         "Read-only source size changed: "},
        {"rewritten longer", [](const fs::path& f) { fs::resize_file(f, 5000); }, Kind::Changed,
         "Read-only source size changed: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempFolder temp;
        const fs::path file = temp.path() / "GAME" / "VORN.CC";
        test::writeBytes(file, std::string(4096, 'v'));
        const ReadOnlyDataFile source = ReadOnlyDataFile::plain(file);
        EXPECT_NO_THROW(source.open());
        c.change(file);
        const GffCaught caught = gffCatch([&] { source.open(); });
        EXPECT_EQ(caught.kind, c.kind);
        EXPECT_EQ(caught.file, source.path);
        EXPECT_EQ(caught.message, c.message + source.identity());
    }
}

TEST(GameFolderFault, aFileCutWhileItIsReadHasChangedAndADamagedSectorIsDamaged) {
    test::TempFolder temp;
    const fs::path file = temp.path() / "VORN.CC";
    test::writeBytes(file, std::string(4096, 'v'));
    const ReadOnlyDataFile source = ReadOnlyDataFile::plain(file);
    const auto stream = source.open();
    fs::resize_file(file, 10);
    std::string buffer(4096, '\0');
    const GffCaught cut = gffCatch([&] { stream->read(buffer.data(), buffer.size()); });
    EXPECT_EQ(cut.kind, Kind::Changed);
    EXPECT_EQ(cut.message, "Short read-only source read: " + source.identity());

    std::string image = test::rawMode1Track(std::string(2 * test::kUserData, 'u'));
    image[test::kRawSector + 15] = '\x02';
    test::writeBytes(temp.path() / "disc.bin", image);
    ReadOnlyDataFile raw;
    raw.path = temp.path() / "disc.bin";
    raw.mode = ReadOnlyDataFile::RawMode1;
    raw.size = 4096;
    raw.fileSize = image.size();
    const auto disc = raw.open();
    const GffCaught damaged = gffCatch([&] { disc->read(buffer.data(), buffer.size()); });
    EXPECT_EQ(damaged.kind, Kind::Damaged);
    EXPECT_EQ(damaged.file, raw.path);
    EXPECT_EQ(damaged.message, "Invalid MODE1/2352 sync or mode: " + raw.identity());
}

TEST(GameFolderFault, anArchiveChangedSinceDetectionHasChangedAndABrokenOneIsDamaged) {
    test::TempFolder temp;
    const fs::path path = temp.path() / "VORN.CC";
    const test::Bytes image = test::ccArchive({test::CcMember("abc", "hello")});
    test::writeBytes(path, test::textOf(image));
    const ReadOnlyDataFile file = ReadOnlyDataFile::plain(path);
    test::writeBytes(path, test::textOf(image) + "more");
    const GffCaught changed = gffCatch([&] { CheckedInstalledArchive(file, VornArchiveRole::Vorn, nullptr); });
    EXPECT_EQ(changed.kind, Kind::Changed);
    EXPECT_EQ(changed.file, file.path);
    EXPECT_EQ(changed.message, "Read-only source size changed: " + file.identity());

    test::Bytes broken = image;
    broken[0] = 0;
    broken[1] = 0;
    test::writeBytes(path, test::textOf(broken));
    const ReadOnlyDataFile again = ReadOnlyDataFile::plain(path);
    const GffCaught damaged = gffCatch([&] { CheckedInstalledArchive(again, VornArchiveRole::Vorn, nullptr); });
    EXPECT_EQ(damaged.kind, Kind::Damaged);
    EXPECT_EQ(damaged.file, again.path);
    EXPECT_EQ(damaged.message, "Invalid CC index extent: " + again.identity());
}

using GameFolderBridgeFault = bridge_test::BridgeTest;

TEST_F(GameFolderBridgeFault, aSpriteTheDecoderWouldRefuseIsDamagedInItsArchiveAndStaysAPreflightError) {
    test::SpriteFile wide;
    wide.frames.front().first.width = 321;
    scene.vorn = {test::CcMember("obj.icn", wide.build())};
    VeltraVornBridge& bridge = open();
    bool preflight = false;
    const GffCaught caught = gffCatch([&] {
        try {
            bridge.spriteFrameCount("obj.icn", VornSceneArchive::Vorn);
        } catch (const VornSpritePreflightError&) {
            preflight = true;
            throw;
        }
    });
    EXPECT_TRUE(preflight);
    EXPECT_EQ(caught.kind, Kind::Damaged);
    EXPECT_EQ(caught.file, fs::weakly_canonical(archive("VORN.CC")));
    EXPECT_EQ(caught.message, "M16 sprite preflight: cell dimensions/offsets exceed normal drawer bounds");
    // Drawn, the object is left out of the picture and kept for the player,
    // naming itself and keeping the cause.
    EXPECT_NO_THROW(bridge.drawObjectSprite("obj.icn", 0, 0, 0, {}));
    const std::vector<VornGameFolderError> left = bridge.takeLeftOutPictures();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].kind(), Kind::Damaged);
    EXPECT_EQ(left[0].file(), fs::weakly_canonical(archive("VORN.CC")));
    EXPECT_STREQ(left[0].what(), "obj.icn: M16 sprite preflight: cell dimensions/offsets exceed normal drawer bounds");
}

// Every check the bridge makes on a member's own bytes tells that its file is
// damaged, as the sprite preflight does, so a screen says so and play goes on.
TEST_F(GameFolderBridgeFault, everyCheckOnAMembersOwnBytesTellsItsFileIsDamaged) {
    // One skip record accounting for 6 rows in a cell 3 rows high.
    test::SpriteFile skip;
    skip.frames[0].first.picture = test::SpritePicture::solid(1, 3, 1);
    skip.frames[0].first.rows = test::Bytes{0x00, 0x05};
    scene.vorn = {test::CcMember("mouse.icn", test::spriteOf(test::SpritePicture::solid(2, 2, 1), 319, 0)),
                  test::CcMember("small.raw", test::Bytes(100, 1)), test::CcMember("short.pal", test::Bytes(767, 1)),
                  test::CcMember("skip.icn", skip.build())};
    scene.intro = {test::CcMember("scene1.raw", test::Bytes(63999))};
    scene.loose = {{"loose.icn", skip.build()}};
    VeltraVornBridge& bridge = open();
    const fs::path vorn = fs::weakly_canonical(archive("VORN.CC"));
    IndexedFrame frame = bridge_test::frameOf(0xEE);
    const auto topClipped = [&bridge, &frame](const char* name) {
        return [&bridge, &frame, name] {
            bridge.drawDialogSprite(frame, name, 0, 0, -2, VornSceneArchive::ProgramVorn, 0, 0x800);
        };
    };
    struct Case {
        const char* what;
        std::function<void()> action;
        fs::path file;
        const char* message;
    };
    const Case cases[] = {
        {"cursor", [&] { bridge.cursorImage(); }, vorn, "Oversized cursor sprite: mouse.icn"},
        {"rest dream", [&] { bridge.restDreamImage(VornSceneArchive::Vorn); },
         fs::weakly_canonical(archive("INTRO.CC")), "Invalid original Rest dream image size"},
        {"RAW picture", [&] { bridge.loadRawFramebuffer("small.raw", VornSceneArchive::Vorn); }, vorn,
         "Invalid RAW framebuffer size: small.raw"},
        {"palette", [&] { bridge.loadPalette("short.pal", VornSceneArchive::Vorn); }, vorn,
         "Invalid palette size: short.pal"},
        {"top clip in an archive", topClipped("skip.icn"), vorn, "Program sprite top clip exceeds component"},
        {"top clip of a loose sprite", topClipped("loose.icn"), world() / "loose.icn",
         "Program sprite top clip exceeds component"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const GffCaught caught = gffCatch(c.action);
        EXPECT_EQ(caught.kind, Kind::Damaged);
        EXPECT_EQ(caught.file, c.file);
        EXPECT_EQ(caught.message, c.message);
    }
    EXPECT_EQ(frame.pixels, bridge_test::frameOf(0xEE).pixels);
}

// The program folder is read when it is admitted: one that cannot be listed
// then cannot be read, naming the folder; one that goes away afterwards
// takes nothing from the bridge that admitted it.
TEST_F(GameFolderBridgeFault, aProgramFolderCannotBeReadOnlyWhenItIsAdmitted) {
    scene.loose = {{"face.icn", test::spriteOf(test::SpritePicture::solid(1, 1, 1))}};
    VeltraVornBridge& bridge = open();
    VornSpriteDrawOptions program;
    program.archive = VornSceneArchive::ProgramVorn;
    fs::rename(world(), world().parent_path() / "moved");
    EXPECT_EQ(gffCatch([&] { bridge.drawSprite("face.icn", 0, 0, 0, program); }).message, "(no exception)");
    EXPECT_EQ(bridge_test::pixelAt(bridge.snapshot(), 0, 0), 1);

    const GffCaught caught = gffCatch([&] { VornAdmittedFolder::admit(world()); });
    EXPECT_EQ(caught.kind, Kind::Unreadable);
    EXPECT_EQ(caught.file, world());
}

TEST(GameFolderFault, eachKindIsToldInOneSentenceNamingTheFileFromTheGameFolder) {
    const fs::path game = "/home/player/Games/Vorn";
    struct Case {
        Kind kind;
        fs::path file;
        fs::path folder;
        const char* sentence;
    };
    const Case cases[] = {
        {Kind::Unreadable, game / "GAME" / "VORN.CC", game, "The game folder cannot be read: /home/player/Games/Vorn"},
        {Kind::Unreadable, game / "GAME" / "VORN.CC", "", "The game folder cannot be read: /home/player/Games/Vorn/GAME"},
        {Kind::Changed, game / "GAME" / "VORN.CC", game, "A game file has changed since the game started: GAME/VORN.CC"},
        {Kind::Damaged, game / "GAME" / "UMBR.CC", game, "A game file is damaged: GAME/UMBR.CC"},
        // A disc image kept beside the folder is named whole.
        {Kind::Damaged, "/media/disc/vorn.bin", game, "A game file is damaged: /media/disc/vorn.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sentence);
        EXPECT_EQ(vornGameFolderSentence(VornGameFolderFault(c.kind, c.file), c.folder), c.sentence);
    }
    // A failure of anything else carries no cause.
    EXPECT_EQ(vornGameFolderFault(std::runtime_error("Truncated WORLD/VORN.CFG")), nullptr);
}

}  // namespace
}  // namespace kestrin
