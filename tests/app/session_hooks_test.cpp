// The play session's hooks over a written installation: the callbacks the
// flow hook installs into a real event flow (captions, sample lengths,
// movement lines, dialog sprites and the map they follow), the window
// runner's checks and cursor, the control panel built as a title flow, and
// the managed slots the panel lists and the publisher writes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/session_hooks.h"
#include "flow/event_flow.h"
#include "flow/journey/encounter_flow.h"
#include "model/party_state.h"
#include "formats/asset_source.h"
#include "formats/font_format.h"
#include "front/title_flow.h"
#include "saves/save_file.h"
#include "support/audio/engine_data.h"
#include "support/audio/test_output.h"
#include "support/data/cc_archive_file.h"
#include "support/data/scene_installation.h"
#include "support/data/sprite_writer.h"
#include "support/flow/journey_setup.h"
#include "support/flow/play_session.h"
#include "support/formats/dos_module_writer.h"
#include "support/formats/font_image.h"
#include "support/host/scoped_env.h"
#include "support/host/stream_capture.h"
#include "support/saves/save_snapshots.h"

namespace kestrin {
namespace {

using test::Bytes;
using test::CcMember;

// Fills the module's whole field, so no padding follows it.
constexpr char kHooksPanelSprite[] = "panel1.icn";

// A sprite whose frame k is a 4 × 3 block of colours[k].
Bytes hooksSprite(const std::vector<int>& colours) {
    // Clearing the list first leaves exactly one frame per entry of `colours`, whatever frames a
    // new SpriteFile starts with. Tests that depend on the frame count, such as the panel's two
    // frames, rely on this.
    test::SpriteFile file;
    file.frames.clear();
    for (const int colour : colours) {
        test::SpriteFrame frame;
        // The block has a single colour, so one pixel read back from a drawn frame tells which
        // member it came from.
        frame.first.picture = test::SpritePicture::solid(4, 3, colour);
        file.frames.push_back(frame);
    }
    return file.build();
}

// `size` bytes of silence with the transfer word at byte 27.
Bytes hooksVoc(std::size_t size, std::uint16_t word) {
    // The word goes in low byte first: 0x10A puts 0x0A at byte 27 and 0x01 at byte 28. A buffer of
    // 28 bytes or fewer has no room for both bytes and stays plain silence, which lets a case ask
    // for 0 bytes without writing past the end.
    Bytes voc(size, 0x80);
    if (size > 28) {
        voc[27] = static_cast<std::uint8_t>(word & 0xFF);
        voc[28] = static_cast<std::uint8_t>(word >> 8);
    }
    return voc;
}

// Copies by iterator, so zero bytes inside the text survive and no terminator is added. The
// caption cases need both: texts separated by zeros, and a last text left unterminated.
Bytes hooksText(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A written installation with the members a test chooses in each archive,
// the DOS module naming the panel sprite, the asset source over it, and the
// hook state the session's start-up would own. The player's data folder is
// private, so the managed slots go into the test's own folder.
struct HooksSite {
    // The order matters: the archives and the module are written to disk first, then the asset
    // source and the fingerprint are made from the written installation, and last the hook state
    // is pointed at them. The state holds addresses of this object's own members, so a site must
    // stay where it was built and must not be copied or moved.
    explicit HooksSite(std::vector<CcMember> vorn, std::vector<CcMember> umbr = {}) {
        test::SceneInstallation scene;
        scene.vorn = std::move(vorn);
        scene.umbr = std::move(umbr);
        fixtures::EnglishDosModuleWriter module;
        module.setText("PANEL_SPRITES", kHooksPanelSprite);
        module.code.windows[23] = {40, 30, 240, 120};  // the panel's window
        scene.ui = module.build();
        installation = scene.write(folder.path() / "game");
        assets = std::make_unique<VornAssetSource>(installation, 320, 200);
        fingerprint = VornSaveFile::fingerprint(installation);
        std::filesystem::create_directories(folder.path() / "protected");
        state.assets = assets.get();
        state.font = &font;
        state.programState = &program;
        state.installation = &installation;
        state.fingerprint = &fingerprint;
        state.protectedFolder = folder.path() / "protected";
        // Tests that install no flow hook steer the session by changing `site.camera`. Once a
        // HooksFlow is built, this slot points at the flow's camera instead, and changing
        // `site.camera` no longer has an effect.
        state.camera = &camera;
    }

    // Works out where the slots belong from the player's folder and the fingerprint, and creates
    // nothing. A test can therefore use it to check that the directory does not exist yet.
    std::filesystem::path managedDirectory() const {
        return environment.userFolder() / "Saves" / VornSaveFile::dataId(fingerprint);
    }

    test::PlayerEnvironment environment;
    test::TempFolder folder;
    GameInstallation installation;
    std::unique_ptr<VornAssetSource> assets;
    VornFontFormat font{fixtures::FntImage().english(), VornLanguage::english};
    VornProgramState program{VornWallClock::fixed(0)};
    VornSaveResourceSignature fingerprint;
    VornCamera camera{VornMapIdentity(VornSide::Hollin, 3), 2, 2, VornDirection::North};
    VornSessionHookState state;
};

// A real event flow with the session's hooks installed over a site.
struct HooksFlow {
    // The play is built first because the hook needs a live flow and camera, and the entry flag is
    // set before the hook runs so that the hook finds it. The hook also leaves the site's state
    // pointing at this play's camera, so the site is declared before the flow in each test.
    explicit HooksFlow(HooksSite& site, bool withoutSessionEntry = false) : play(test::FlowPlaySetup{}) {
        site.state.withoutSessionEntry = withoutSessionEntry;
        vornSessionFlowHook(site.state)(*play.flow, play.camera);
    }
    VornEventFlow& flow() { return *play.flow; }

    test::FlowPlay play;
};

// --- Sample lengths ---------------------------------------------------------

struct HooksVocCase {
    std::size_t size;
    std::uint16_t word;
    std::uint64_t nanoseconds;  // 0: refused with `error`
    std::string error;
};

// The length is (word - 10) modulo 65,536, plus one, in sample bytes of 68,000 ns each, and the
// sound data starts at byte 32. Word 12 gives 3 bytes, so 35 bytes of file are enough and last
// 204,000 ns. Word 9 wraps to 65,535 and so wants 65,536 bytes; a file holding 65,535 is one short
// and is refused. Below 32 bytes the header itself is refused, whatever the word says.
TEST(SessionHookVoc, countsTransferBytesFromTheHeaderWord) {
    const std::string shortHeader = "VOC too short for prosnd fixed layout (PCM at +0x20)";
    const std::string shortData = "VOC too short for prosnd transfer count plus one";
    const std::vector<HooksVocCase> cases{
        {33, 10, 68'000, ""},
        {35, 12, 3 * 68'000, ""},
        {32 + 65'536, 9, 65'536ull * 68'000, ""},  // a word below 10 wraps round
        {40, 0x10A, 0, shortData},                  // the high byte counts: 257 bytes wanted
        {32, 10, 0, shortData},
        {32 + 65'535, 9, 0, shortData},
        {31, 10, 0, shortHeader},
        {0, 0, 0, shortHeader},
    };
    for (const HooksVocCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " bytes, word " << c.word);
        const Bytes voc = hooksVoc(c.size, c.word);
        // Zero can mark a refusal because an accepted sample has at least one byte and so lasts at
        // least 68,000 ns.
        if (c.nanoseconds != 0) {
            EXPECT_EQ(vornVocDuration(voc), c.nanoseconds);
        } else {
            // Both refusals throw the same type, so the message has to be compared to tell a short
            // header from short data.
            try {
                vornVocDuration(voc);
                ADD_FAILURE() << "accepted";
            } catch (const std::invalid_argument& e) {
                EXPECT_EQ(std::string(e.what()), c.error);
            }
        }
    }
}

// With no engine in the program the callback measures the archive's own copy, and it keeps the
// refusal for short data: 32 bytes hold the header and none of the one byte that word 10 asks for.
TEST(SessionHookVoc, flowTimesTheArchiveSampleWithoutAnAudioEngine) {
    HooksSite site({{"prosnd", hooksVoc(33, 10)}, {"short", hooksVoc(32, 10)}});
    HooksFlow hooked(site);
    ASSERT_FALSE(site.program.audio);
    EXPECT_EQ(hooked.flow().sampleDuration("prosnd", VornSceneArchive::VornDirect), 68'000u);
    try {
        hooked.flow().sampleDuration("short", VornSceneArchive::VornDirect);
        ADD_FAILURE() << "a 32-byte sample was timed";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "VOC too short for prosnd transfer count plus one");
    }
}

// The two copies differ in length on purpose: 68,000 ns would mean the archive was read, and
// 204,000 ns means the engine was asked.
TEST(SessionHookVoc, flowAsksTheAudioEngineWhenTheProgramHasOne) {
    test::TestAudioOutput output;
    HooksSite site({{"prosnd", hooksVoc(33, 10)}});
    // The engine reads its own resources: three sample bytes, where the
    // archive's copy holds one.
    test::AudioEngineBuilder builder;
    builder.resources.files["prosnd"] = hooksVoc(35, 12);
    // The engine has to be in the program before the hook is installed here, as it would be after
    // the session's start-up.
    site.program.audio = std::shared_ptr<VornAudio>(builder.make());
    HooksFlow hooked(site);
    EXPECT_EQ(hooked.flow().sampleDuration("prosnd", VornSceneArchive::VornDirect), 3u * 68'000u);
    // Drops the program's share of the engine while the builder is still alive. Locals are
    // destroyed in reverse order, so without this line the share would last until `site` goes,
    // after the builder has gone.
    site.program.audio.reset();
}

// --- Entrance captions -------------------------------------------------------

struct HooksCaptionCase {
    std::string special;
    std::uint32_t record;
    std::string text;  // empty: refused with `error`
    std::string error;
};

// The reader skips `record` zero-terminated texts and then takes the next one. If a terminator is
// missing during the skip, the caption is "missing"; if the skip succeeds but the text there is
// empty or unterminated, it is "invalid". With four texts in 8 bytes, record 4 skips all four and
// lands on the end, which is invalid, while record 5 finds no fifth terminator, which is missing.
TEST(SessionHookCaption, readsTheRecordOrRefusesMissingAndInvalidTexts) {
    const std::string missing = "Missing original entrance caption";
    const std::string invalid = "Invalid original entrance caption";
    // The length is given because a string built from the bare literal would stop at the first
    // zero byte and hold just "a".
    const std::string four("a\0b\0c\0d\0", 8);
    const std::vector<HooksCaptionCase> cases{
        {four, 0, "a", ""},
        {four, 3, "d", ""},
        {std::string("one\0two words\0", 14), 1, "two words", ""},
        {four, 4, "", invalid},                            // as many texts as the index
        {four, 5, "", missing},                            // more than one beyond the last
        {std::string("a\0b\0c\0dd", 8), 3, "", invalid},   // the last text unterminated
        {std::string("a\0\0c\0", 5), 1, "", invalid},      // an empty text
        {"abc", 1, "", missing},                           // a skipped text runs off the end
        {"", 0, "", invalid},
    };
    for (const HooksCaptionCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "record " << c.record << " of " << c.special.size() << " bytes");
        const Bytes special = hooksText(c.special);
        if (!c.text.empty()) {
            EXPECT_EQ(vornEntranceCaptionText(special, c.record), c.text);
        } else {
            try {
                vornEntranceCaptionText(special, c.record);
                ADD_FAILURE() << "accepted";
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(std::string(e.what()), c.error);
            }
        }
    }
}

// The two archives hold texts with different first letters, so a result shows both the archive and
// the record used. The second has nine texts, enough for record 7, while the first has four, so
// that record 5 falls past its end.
TEST(SessionHookCaption, flowReadsTheCaptionOfTheCurrentMapsSide) {
    HooksSite site({{"special.bin", hooksText(std::string("v0\0v1\0v2\0v3\0", 12))}},
                  {{"special.bin", hooksText(std::string("u0\0u1\0u2\0u3\0u4\0u5\0u6\0u7\0u8\0", 27))}});
    HooksFlow hooked(site);
    // Hollin: scene 10 is record 1, scene 8 without the key record 3.
    EXPECT_EQ(hooked.flow().entranceCaption(10, false), "v1");
    // Without the key, scene 8 is record 3 on both sides, so here the letter alone tells the
    // archives apart: "v3" now and "u3" after the move.
    EXPECT_EQ(hooked.flow().entranceCaption(8, false), "v3");
    // Scene 9 without the key is record 5: more than one past the four texts.
    try {
        hooked.flow().entranceCaption(9, false);
        ADD_FAILURE() << "record 5 of four texts was read";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Missing original entrance caption");
    }
    // The party moves to the other side: the same callback reads its archive
    // and its record table (scene 13 with the key is record 7 there).
    hooked.play.camera.map = VornMapIdentity(VornSide::Umbrane, 1);
    EXPECT_EQ(hooked.flow().entranceCaption(13, true), "u7");
    EXPECT_EQ(hooked.flow().entranceCaption(8, false), "u3");
}

// --- Movement lines ----------------------------------------------------------

struct HooksMovementCase {
    VornMovementResult result;
    VornCamera camera;
    std::string line;  // empty: nothing is written
};

// A line is made for the four refusals. A turn, a completed step and a result outside the known
// values give no line at all, which is different from an empty one.
TEST(SessionHookMovement, describesEveryRefusedStepAndNothingElse) {
    const VornCamera hollin{VornMapIdentity(VornSide::Hollin, 23), 9, 11, VornDirection::West};
    const VornCamera umbrane{VornMapIdentity(VornSide::Umbrane, 50), 0, 31, VornDirection::North};
    // Side 2 and direction 4 are outside the named values. They must come out as "invalid side"
    // and "?" instead of failing, and the coordinate -1 must keep its sign.
    const VornCamera odd{VornMapIdentity(static_cast<VornSide>(2), 7), -1, 4, static_cast<VornDirection>(4)};
    const std::vector<HooksMovementCase> cases{
        {VornMovementResult::Turned, hollin, ""},
        {VornMovementResult::Moved, hollin, ""},
        {VornMovementResult::MapBoundary, hollin, "Movement blocked: map boundary. Camera: map 23 (Hollin) X=9 Y=11 West"},
        {VornMovementResult::ImpassableWall, umbrane,
         "Movement blocked: impassable wall. Camera: map 50 (Umbrane) X=0 Y=31 North"},
        {VornMovementResult::ImpassableTerrain, hollin,
         "Movement blocked: impassable terrain. Camera: map 23 (Hollin) X=9 Y=11 West"},
        {VornMovementResult::ImpassableSurface, odd,
         "Movement blocked: impassable surface. Camera: map 7 (invalid side) X=-1 Y=4 ?"},
        {static_cast<VornMovementResult>(6), hollin, ""},
    };
    for (const HooksMovementCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "result " << static_cast<int>(c.result));
        const std::optional<std::string> line = vornMovementReport(c.result, c.camera);
        if (c.line.empty()) {
            EXPECT_FALSE(line.has_value());
        } else {
            EXPECT_EQ(line.value_or("<none>"), c.line);
        }
    }
}

TEST(SessionHookMovement, flowReportsOnStandardOutputWithTheCameraAtReportTime) {
    HooksSite site({});
    HooksFlow hooked(site);
    // Set after the hook is installed, so a camera copied at installation would print another map
    // and position.
    hooked.play.camera = VornCamera{VornMapIdentity(VornSide::Hollin, 4), 5, 6, VornDirection::South};
    test::StreamCapture out(std::cout);
    hooked.flow().movementObserver(VornMovementResult::Moved);
    hooked.flow().movementObserver(VornMovementResult::ImpassableWall);
    // Comparing the whole output also proves that the completed step before the refusal wrote
    // nothing.
    EXPECT_EQ(out.text(), "Movement blocked: impassable wall. Camera: map 4 (Hollin) X=5 Y=6 South\n");
}

// --- The flow hook -----------------------------------------------------------

TEST(SessionFlowHook, pointsTheCameraSlotAtTheFlowAndHandsOverTheTexts) {
    // The state starts out pointing at an unrelated camera, so the test can see the hook replace
    // the pointer. Addresses are compared, since an equal copy would not follow the party.
    HooksSite site({});
    VornCamera start{VornMapIdentity(VornSide::Umbrane, 9), 1, 1, VornDirection::East};
    site.state.camera = &start;
    HooksFlow hooked(site);
    EXPECT_EQ(site.state.camera, &hooked.play.camera);
    EXPECT_EQ(hooked.flow().dosTexts, &site.assets->uiText());
    // No journey in this flow: the prepared-journey flag keeps its value.
    EXPECT_FALSE(site.state.preparedJourney);
}

// A session without an entry turns the journey's text warnings on, and one with an entry leaves
// them off. Each round builds a site of its own, so nothing carries over from the round before.
TEST(SessionFlowHook, journeyTextWarningsFollowTheSessionEntry) {
    for (const bool withoutEntry : {false, true}) {
        HooksSite site({});
        HooksFlow hooked(site, withoutEntry);
        EXPECT_EQ(hooked.flow().journeyTextWarnings, withoutEntry);
    }
}

// The hook adds the prefix and the line end; the flow passes the bare message.
TEST(SessionFlowHook, textWarningsGoToTheErrorStream) {
    HooksSite site({});
    HooksFlow hooked(site);
    test::StreamCapture err(std::cerr);
    hooked.flow().textWarning("the scroll is torn");
    EXPECT_EQ(err.text(), "Text warning: the scroll is torn\n");
}

// The outcomes are treated differently: a manual try that finds nothing is told on standard
// output, an automatic check that finds nothing passes without an exception, and an automatic
// event that fails is thrown as a runtime_error, so that it stops the session's caller.
TEST(SessionFlowHook, eventResultsReachTheConsoleReporters) {
    HooksSite site({});
    HooksFlow hooked(site);
    {
        test::StreamCapture out(std::cout);
        hooked.flow().manualEventObserver(VornManualEventNoEvent{});
        EXPECT_EQ(out.text(), "Interaction: no event at this position and direction.\n");
    }
    EXPECT_NO_THROW(hooked.flow().automaticEventObserver(VornAutomaticEventNoTrigger{}));
    VornEventExecutionError error;
    // The kind is given by number, and the expected text shows that 18 is reported as
    // MapLoadFailed. Inserting a kind before it in the enumeration would change the name and fail
    // this test.
    error.kind = static_cast<VornEventExecutionErrorKind>(18);
    error.message = "went wrong";
    // The last three numbers are x, y and line, in that order, as the end of the expected message
    // shows.
    error.address = VornEventExecutionAddress{VornMapIdentity(VornSide::Hollin, 5), 4, 5, 6};
    try {
        hooked.flow().automaticEventObserver(error);
        ADD_FAILURE() << "a failed automatic event passed";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Automatic event: MapLoadFailed: went wrong [logical map=5 (Hollin) x=4 y=5 line=6]");
    }
}

// The first archive holds an "award.bin" too, as a decoy. The party stands on the first side here,
// so a lookup that followed the map would return "vorn awards".
TEST(SessionFlowHook, journalResourcesComeFromTheSecondArchiveByTheFlowsFlag) {
    HooksSite site({{"award.bin", hooksText("vorn awards")}},
                  {{"award.bin", hooksText("awards")}, {"qnotes.bin", hooksText("notes")}});
    HooksFlow hooked(site);
    // The flow asks with the quest-notes flag: false for the awards.
    EXPECT_EQ(hooked.flow().journalResource(false), hooksText("awards"));
    EXPECT_EQ(hooked.flow().journalResource(true), hooksText("notes"));
}

struct HooksDialogSpriteCase {
    const char* name;
    std::uint8_t colour;
};

// Names are matched in three steps: the exact journal names go to the second archive, names ending
// in ".til" go to the map's tile archive, and the rest go to its scene archive. "QUEST.ICN" is 11
// and not 21 because the journal names are compared with their case, while the archive lookup
// still finds the member.
TEST(SessionFlowHook, dialogSpritesComeFromTheJournalSceneOrTileArchive) {
    // Umbrane map 113 draws its scenes from the first archive and its tiles
    // from the second, so each rule shows in the colour it draws.
    HooksSite site({{"quest.icn", hooksSprite({11})}, {"b.icn", hooksSprite({12})}, {"wall.til", hooksSprite({13})},
                   {"ab", hooksSprite({14})}},
                  {{"quest.icn", hooksSprite({21})}, {"award.icn", hooksSprite({22})}, {"b.icn", hooksSprite({23})},
                   {"wall.til", hooksSprite({24})}, {"w.til", hooksSprite({25})}, {"ab", hooksSprite({26})}});
    HooksFlow hooked(site);
    hooked.play.camera.map = VornMapIdentity(VornSide::Umbrane, 113);
    const std::vector<HooksDialogSpriteCase> cases{
        {"quest.icn", 21},  // the journal's sprites: always the second archive
        {"award.icn", 22},
        {"QUEST.ICN", 11},  // another spelling takes the ordinary path
        {"b.icn", 12},      // the map's scene archive
        {"ab", 14},
        {"wall.til", 24},   // the map's tile archive
        {"w.til", 25},      // five characters ending in ".til"
    };
    for (const HooksDialogSpriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new frame for each case, so a sprite that draws nothing leaves 0 and cannot pass on
        // the colour of the case before.
        IndexedFrame frame(320, 200);
        hooked.flow().drawDialogSprite(frame, c.name, 0, 10, 20);
        // Row 20, column 10 is the top left pixel of the block, at index 20 * 320 + 10 = 6410.
        EXPECT_EQ(frame.pixels[20 * 320 + 10], c.colour);
    }
}

// The backdrop is compared pixel for pixel with the member's bytes, then asked for again after the
// party changes sides, where it must come from the other archive.
TEST(SessionFlowHook, creationBackdropIsThePictureOfTheMapsSceneArchive) {
    Bytes palette(768);
    for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<std::uint8_t>(i % 64);
    Bytes picture(320 * 200);
    // The pattern repeats every 251 bytes, which does not divide a row of 320: each row starts 69
    // values further on than the one above, and no two of the 200 rows are alike. A picture that
    // is shifted or has its rows mixed up therefore cannot match.
    for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<std::uint8_t>(i % 251);
    Bytes other(320 * 200, 9);
    HooksSite site({{"kv4.pal", palette}, {"create.raw", picture}}, {{"kv4.pal", palette}, {"create.raw", other}});
    HooksFlow hooked(site);
    const IndexedFrame hollin = hooked.flow().createScreen();
    EXPECT_EQ(hollin.width, 320);
    EXPECT_EQ(hollin.pixels, picture);
    hooked.play.camera.map = VornMapIdentity(VornSide::Umbrane, 1);
    EXPECT_EQ(hooked.flow().createScreen().pixels, other);
}

// The box is drawn into the caller's frame, so its size and palette must come through unchanged;
// the odd value 77 in the palette would be lost if the frame were replaced.
TEST(SessionFlowHook, messageBoxDrawsTheBoxAndTheCentredText) {
    HooksSite site({{"box.vga", hooksSprite({30})}});
    HooksFlow hooked(site);
    IndexedFrame frame(320, 200);
    frame.palette[3] = 77;
    hooked.flow().drawFallCaption(frame, "OUCH");
    ASSERT_EQ(frame.width, 320);
    ASSERT_EQ(frame.height, 200);
    EXPECT_EQ(frame.palette[3], 77);
    // The top left corner of the box, at x 36, y 189, one row above the text.
    EXPECT_EQ(frame.pixels[189 * 320 + 36], 30);
    // The text is drawn from y 190 on, centred on the screen's middle column.
    int leftmost = 320;
    int rightmost = -1;
    for (int y = 190; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            const std::uint8_t pixel = frame.pixels[static_cast<std::size_t>(y * 320 + x)];
            // 0 is the untouched frame and 30 is the box, so what remains is the text. Its colour
            // does not matter to the test.
            if (pixel != 0 && pixel != 30) {
                leftmost = std::min(leftmost, x);
                rightmost = std::max(rightmost, x);
            }
        }
    }
    // This check has to come before the next one. With no text pixels the limits keep their
    // starting values 320 and -1, whose middle is 159.5, and the centring check would pass on an
    // empty box.
    ASSERT_GE(rightmost, 0) << "no text pixels";
    EXPECT_NEAR((leftmost + rightmost) / 2.0, 160.0, 4.0);
}

// The flag is only ever raised by the hook: a flow with a journey sets it, and a flow without one
// leaves it as it was.
TEST(SessionFlowHook, preparedJourneyFlagTakesTheFlowsJourneyAndStaysRaised) {
    HooksSite site({});
    fixtures::FlowJourney journey;
    journey.build();
    {
        test::FlowPlay play(test::FlowPlaySetup{});
        // The flow borrows the built journey for the hook's call only.
        play.flow->encounter = std::move(journey.flow);
        struct HooksGiveBack {
            std::unique_ptr<VornEncounterFlow>& from;
            std::unique_ptr<VornEncounterFlow>& to;
            // Runs at the end of the block, also when the hook throws. The guard is declared after
            // `play` and so is destroyed before it: the journey is back with its owner before the
            // flow that borrowed it goes.
            ~HooksGiveBack() { to = std::move(from); }
        } giveBack{play.flow->encounter, journey.flow};
        vornSessionFlowHook(site.state)(*play.flow, play.camera);
    }
    EXPECT_TRUE(site.state.preparedJourney);
    // A later flow without a journey does not lower it.
    HooksFlow later(site);
    EXPECT_TRUE(site.state.preparedJourney);
}

// Each callback is called again after the camera has moved, with no second installation, and must
// give the other archive's content. The choice goes by the map and not by the side alone, as the
// last map shows.
TEST(SessionFlowHook, mapDependentCallbacksFollowThePartyWithoutReinstalling) {
    HooksSite site({{"spldesc.bin", hooksText("hollin spells")}, {"scene1.raw", Bytes(320 * 200, 4)}},
                  {{"spldesc.bin", hooksText("umbrane spells")}, {"scene1.raw", Bytes(320 * 200, 5)}});
    HooksFlow hooked(site);
    EXPECT_EQ(hooked.flow().spellDescriptions(), hooksText("hollin spells"));
    EXPECT_EQ(hooked.flow().restDreamImage().pixels.front(), 4);
    hooked.play.camera.map = VornMapIdentity(VornSide::Umbrane, 1);
    EXPECT_EQ(hooked.flow().spellDescriptions(), hooksText("umbrane spells"));
    EXPECT_EQ(hooked.flow().restDreamImage().pixels.front(), 5);
    // Umbrane map 125 borrows the first side's scenes.
    hooked.play.camera.map = VornMapIdentity(VornSide::Umbrane, 125);
    EXPECT_EQ(hooked.flow().spellDescriptions(), hooksText("hollin spells"));
}

// The border, restore and background art the party backdrop draws.
std::vector<CcMember> hooksBackdropMembers() {
    // Each member has its own colour, 50 to 54 for the sprites and 2 for the background, so a
    // pixel names the member it came from. All frames of one member share a colour, so the tests
    // recognise a frame by its place and not by its colour.
    Bytes palette(768);
    for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<std::uint8_t>(i % 64);
    return {{"kv4.pal", palette},
            {"back.raw", Bytes(320 * 200, 2)},
            {"global.icn", hooksSprite({50})},
            {"border.icn", hooksSprite(std::vector<int>(48, 51))},
            {"fecp.brd", hooksSprite(std::vector<int>(8, 52))},
            {"bless.icn", hooksSprite(std::vector<int>(17, 53))},
            {"restorex.icn", hooksSprite({54})}};
}

// The sampled points lie where one sprite each is expected, and the last pixel of the screen lies
// outside them all, so it must still show the background.
TEST(SessionFlowHook, partyBackdropDrawsBorderAndRestoreOverTheBackground) {
    HooksSite site(hooksBackdropMembers());
    HooksFlow hooked(site);
    const IndexedFrame backdrop = hooked.flow().innScreen(VornPartyState{});
    ASSERT_EQ(backdrop.width, 320);
    ASSERT_EQ(backdrop.height, 200);
    EXPECT_EQ(backdrop.pixels[8 * 320 + 8], 50);     // global.icn at 8, 8
    EXPECT_EQ(backdrop.pixels[82 * 320 + 0], 51);    // border.icn frame 16 at 0, 82
    EXPECT_EQ(backdrop.pixels[149 * 320 + 8], 54);   // restorex.icn at 8, 149
    EXPECT_EQ(backdrop.pixels[199 * 320 + 319], 2);  // back.raw where nothing is drawn
    // A palette has three bytes a colour, so index 16 is the middle byte of colour 5. The backdrop
    // must use the palette of the loaded assets.
    EXPECT_EQ(backdrop.palette[3 * 5 + 1], site.assets->snapshot().palette[3 * 5 + 1]);
}

// Seven is the smallest party that must be refused. The exception has to come out of the callback
// itself, before a screen is returned.
TEST(SessionFlowHook, partyBackdropRefusesMoreThanSixLanes) {
    HooksSite site(hooksBackdropMembers());
    HooksFlow hooked(site);
    VornPartyState party;
    for (std::uint8_t id = 0; id < 7; ++id) party.party.members.push_back(id);
    try {
        hooked.flow().innScreen(party);
        ADD_FAILURE() << "seven lanes drawn";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Too many party lanes");
    }
}

// --- Window runner -----------------------------------------------------------

TEST(SessionWindowRunner, printsControlsOutsideAPreparedJourneyAndNeedsAStatus) {
    // The runner is given an empty status function, and calling an empty std::function throws
    // bad_function_call. The controls are still in the captured output, so they are printed before
    // the status is asked for; a change of that order would fail here.
    for (const bool prepared : {false, true}) {
        SCOPED_TRACE(prepared ? "prepared journey" : "no journey");
        HooksSite site({});
        site.state.preparedJourney = prepared;
        const auto runner = vornSessionWindowRunner(site.state);
        test::StreamCapture out(std::cout);
        EXPECT_THROW(runner(IndexedFrame(320, 200), SdlWindow::FrameUpdateHandler{}, {}, {}, {}),
                     std::bad_function_call);
        EXPECT_EQ(out.text().starts_with("Controls: Up/Down move, Left/Right turn,"), !prepared);
        if (!prepared) {
            EXPECT_TRUE(out.text().ends_with("Escape closes/cancels or exits. Map exploration cannot save.\n"));
        }
    }
}

TEST(SessionWindowRunner, cursorTakesTheFirstFramesPaletteWhileTheScreenIsAlive) {
    HooksSite site({{"mouse.icn", hooksSprite({5})}}, {{"mouse.icn", hooksSprite({6})}});
    bool alive = true;
    SdlWindow::FrameUpdateHandler handler;
    handler.stillCurrent = [&alive] { return alive; };
    handler.finished = [] { return true; };
    IndexedFrame first(320, 200);
    // A falling ramp, unlike the rising palettes used elsewhere in these tests, so an equal
    // palette on the cursor can only have been taken from this frame.
    for (std::size_t i = 0; i < first.palette.size(); ++i) first.palette[i] = static_cast<std::uint8_t>(255 - i % 256);

    // The handler that comes back has a cursor added, and its other callbacks must still work, as
    // `finished` shows. No flow hook has run on this site, so the cursor follows `site.camera`.
    const SdlWindow::FrameUpdateHandler changed = vornSessionCursorHandler(handler, first, site.state);
    ASSERT_TRUE(changed.finished);
    EXPECT_TRUE(changed.finished());
    const IndexedFrame cursor = changed.cursorImage();
    ASSERT_TRUE(cursor.valid());
    EXPECT_EQ(cursor.palette, first.palette);
    EXPECT_EQ(cursor.pixels.front(), 5);
    // The cursor follows the party's map.
    site.camera.map = VornMapIdentity(VornSide::Umbrane, 1);
    EXPECT_EQ(changed.cursorImage().pixels.front(), 6);
    alive = false;
    // A screen that has ended gives an invalid frame and no exception; the window loop turns that
    // into its own refusal.
    EXPECT_FALSE(changed.cursorImage().valid());
}

TEST(SessionWindowRunner, runsTheWindowWithTheSessionCursorAndTheStatusAsTitle) {
    test::ScopedEnv video;
    // A driver chosen from outside is kept. Otherwise SDL's dummy driver lets the window loop run
    // on a machine without a display.
    if (std::getenv("SDL_VIDEODRIVER") == nullptr) video.set("SDL_VIDEODRIVER", "dummy");
    HooksSite site({{"mouse.icn", hooksSprite({5})}});
    site.state.preparedJourney = true;
    const auto runner = vornSessionWindowRunner(site.state);
    std::uint64_t cycles = 0;
    bool alive = true;
    SdlWindow::FrameUpdateHandler handler;
    handler.beginCycle = [&cycles](std::uint64_t cycle) { cycles = cycle; };
    // The loop ends by itself once cycle 2 has begun, so the first run needs no key or close
    // event.
    handler.finished = [&cycles] { return cycles >= 2; };
    handler.stillCurrent = [&alive] { return alive; };
    std::vector<std::string> titles;
    // Recording each call shows that the loop really asks for its title; the text itself has no
    // further meaning.
    const std::function<std::string()> status = [&titles] {
        titles.push_back("Vorn");
        return titles.back();
    };
    EXPECT_TRUE(runner(IndexedFrame(320, 200), handler, {}, {}, status));
    EXPECT_FALSE(titles.empty());

    // A screen that is no longer alive gets no cursor: the loop fails to start.
    alive = false;
    test::StreamCapture err(std::cerr);
    EXPECT_FALSE(runner(IndexedFrame(320, 200), handler, {}, {}, status));
    EXPECT_EQ(err.text(), "SDL presentation failed: Invalid original cursor\n");
}

// --- Control panel and managed slots -----------------------------------------

TEST(SessionPanelFactory, buildsThePanelOverTheFrameWithTheCallersValues) {
    HooksSite site({{kHooksPanelSprite, hooksSprite({40, 41})}});
    IndexedFrame base(320, 200);
    base.pixels.assign(base.pixels.size(), 3);
    base.palette[5] = 99;
    const auto factory = vornSessionPanelFactory(site.state);
    const std::unique_ptr<VornTitleFlow> panel = factory(base, true, false, true, 4u, "Castle");
    ASSERT_TRUE(panel);
    const VornTitleFlow::Services& s = panel->services;
    EXPECT_TRUE(s.panelMode);
    EXPECT_EQ(panel->screen, VornTitleFlow::Screen::Panel);
    EXPECT_TRUE(s.inCombat);
    EXPECT_FALSE(s.saveRestricted);
    EXPECT_TRUE(s.savingAllowed);
    EXPECT_EQ(s.currentSlot, std::optional<std::uint32_t>(4));
    EXPECT_EQ(s.currentName, "Castle");
    // The reason used when the state has no services to supply one; the next test covers the other
    // case.
    EXPECT_EQ(s.unavailableReason, "not supported yet");
    EXPECT_EQ(s.background.pixels, base.pixels);
    EXPECT_EQ(s.background.palette, base.palette);
    // The site has no audio engine, and these are the sound options the panel gets then.
    EXPECT_EQ(s.soundOptions, (VornSoundOptions{1, 1, 0, 1}));
    EXPECT_TRUE(s.hollinPresent);
    EXPECT_FALSE(s.hollinWon || s.umbraneWon || s.worldWon);
    EXPECT_EQ(s.texts, &site.assets->uiText());
    EXPECT_EQ(s.font, &site.font);

    // The other order of flags reaches the panel unchanged too.
    const std::unique_ptr<VornTitleFlow> other = factory(base, false, true, false, std::nullopt, "");
    EXPECT_FALSE(other->services.inCombat);
    EXPECT_TRUE(other->services.saveRestricted);
    EXPECT_FALSE(other->services.savingAllowed);
    EXPECT_FALSE(other->services.currentSlot.has_value());
}

// The services are attached before the factory is called, and their reason must replace the
// general one. The state only borrows them, so they have to outlive the panel's making.
TEST(SessionPanelFactory, showsTheBundlesSavingDisabledReason) {
    HooksSite site({{kHooksPanelSprite, hooksSprite({40, 41})}});
    VornGameplayServices services;
    services.savingDisabledReason = "disabled in the monster fixture";
    site.state.services = &services;
    const auto panel = vornSessionPanelFactory(site.state)(IndexedFrame(320, 200), false, false, false, {}, "");
    EXPECT_EQ(panel->services.unavailableReason, "disabled in the monster fixture");
}

// The panel needs exactly two frames. One too few and one too many are both tried, so a check for
// "at least two" would not pass.
TEST(SessionPanelFactory, refusesAPanelSpriteOfAnyOtherFrameCount) {
    for (const std::vector<int>& colours : {std::vector<int>{40}, std::vector<int>{40, 41, 42}}) {
        SCOPED_TRACE(colours.size());
        HooksSite site({{kHooksPanelSprite, hooksSprite(colours)}});
        try {
            vornSessionPanelFactory(site.state)(IndexedFrame(320, 200), false, false, true, {}, "");
            ADD_FAILURE() << "panel built";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Unexpected DOS control-panel sprite frames");
        }
    }
}

TEST(SessionPanelFactory, panelSpriteFollowsTheMapsSceneArchive) {
    // Only the second archive holds the sprite: a Hollin map cannot build the panel.
    HooksSite site({}, {{kHooksPanelSprite, hooksSprite({40, 41})}});
    const auto factory = vornSessionPanelFactory(site.state);
    // Any exception will do here: what matters is that the sprite is not looked for in the other
    // archive. The same factory then succeeds once the camera has moved, so the map is read when a
    // panel is built and not when the factory is made.
    EXPECT_ANY_THROW(factory(IndexedFrame(320, 200), false, false, true, {}, ""));
    site.camera.map = VornMapIdentity(VornSide::Umbrane, 1);
    EXPECT_TRUE(factory(IndexedFrame(320, 200), false, false, true, {}, ""));
}

// Listing is what creates the directory, and its path is then kept in the state. A new directory
// must list as ten empty slots, not as an error.
TEST(SessionSlots, firstListingCreatesTheManagedDirectoryAndFindsTenEmptySlots) {
    HooksSite site({{kHooksPanelSprite, hooksSprite({40, 41})}});
    ASSERT_FALSE(std::filesystem::exists(site.managedDirectory()));
    const auto panel = vornSessionPanelFactory(site.state)(IndexedFrame(320, 200), false, false, true, {}, "");
    const VornSlotArray slots = panel->services.slotProvider();
    for (const VornSaveFile::Slot& slot : slots) {
        EXPECT_EQ(slot.status, VornSaveFile::Slot::Empty) << slot.message;
    }
    EXPECT_TRUE(std::filesystem::is_directory(site.managedDirectory()));
    ASSERT_TRUE(site.state.slotDirectory.has_value());
    // Compares the directories themselves and not the spelling of their paths, which may differ,
    // for instance through a symbolic link.
    EXPECT_TRUE(std::filesystem::equivalent(*site.state.slotDirectory, site.managedDirectory()));
    EXPECT_EQ(panel->services.slotPathProvider(7).filename(), "slot-7.kvsave");
    EXPECT_TRUE(std::filesystem::equivalent(panel->services.slotPathProvider(7).parent_path(), site.managedDirectory()));
}

// The kept path must be set only after the directory exists. If a failed try left it set, later
// saves would go on using a directory that was never made.
TEST(SessionSlots, directoryCacheTriesAgainAfterAFailedCreation) {
    HooksSite site({});
    // A data folder below a plain file cannot hold the managed directory:
    // nothing is kept, and the next use tries again.
    const std::filesystem::path blocker = site.folder.path() / "blocker";
    test::writeFileBytes(blocker, "a file");
    site.environment.env().set("XDG_DATA_HOME", (blocker / "data").string());
    EXPECT_ANY_THROW(vornSessionSlotDirectory(site.state));
    EXPECT_FALSE(site.state.slotDirectory.has_value());
    site.environment.env().set("XDG_DATA_HOME", site.environment.data().string());
    const std::filesystem::path created = vornSessionSlotDirectory(site.state);
    EXPECT_TRUE(std::filesystem::equivalent(created, site.managedDirectory()));
    // Later uses keep the first directory.
    EXPECT_EQ(&vornSessionSlotDirectory(site.state), &*site.state.slotDirectory);
    EXPECT_EQ(vornSessionSlotDirectory(site.state), created);
}

// The check records whether the slot's file exists at the moment it is called. The first call must
// come before the file is there and the last after it, so live state is checked on both sides of
// the write; how many calls lie between is left open.
TEST(SessionSlotPublisher, writesTheSlotBetweenChecksAndTheListingReadsIt) {
    HooksSite site({});
    VornSaveSnapshot snapshot = test::saveSnapshot();
    // The snapshot must carry this installation's own fingerprint, since it is saved among the
    // slots that belong to that data.
    snapshot.signature = site.fingerprint;
    snapshot.name = "Ab";
    std::vector<std::string> calls;
    const std::function<void()> check = [&] {
        calls.push_back(std::filesystem::exists(site.managedDirectory() / "slot-2.kvsave") ? "after" : "before");
    };
    {
        test::StreamCapture err(std::cerr);
        // Slots are numbered from 0 in the code and from 1 for the player, so slot 2 is logged as
        // slot 3 while its file is "slot-2.kvsave".
        vornSessionSlotPublisher(site.state)(2, snapshot, {}, check);
        // The log says it in the player's words, the slot as the choosers number it.
        EXPECT_EQ(err.text(), "Game saved in slot 3: Ab\n");
    }
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls.front(), "before");
    EXPECT_EQ(calls.back(), "after");

    const VornSlotArray slots = vornSessionSlots(site.state)();
    EXPECT_EQ(slots[2].status, VornSaveFile::Slot::Ready) << slots[2].message;
    ASSERT_TRUE(slots[2].snapshot.has_value());
    EXPECT_EQ(slots[2].snapshot->name, snapshot.name);
    // The neighbouring slot shows that the write went to the asked index and touched no other
    // place.
    EXPECT_EQ(slots[1].status, VornSaveFile::Slot::Empty);
}

// The resume point's path is the slot folder's, checked as a slot's is.
TEST(SessionSlotPublisher, theResumePointLiesInTheSlotFolderNamedAfterItsSlot) {
    HooksSite site({});
    const std::filesystem::path path = vornSessionResumePath(site.state)(4);
    // `canonical` fails on a path that does not exist, so asking for the resume path, one line up,
    // must already have created the directory. Slots run from 0 to 9, which makes 10 the first
    // number out of range.
    EXPECT_EQ(path, std::filesystem::canonical(site.managedDirectory()) / "resume-4.kvsave");
    EXPECT_THROW(vornSessionResumePath(site.state)(10), std::out_of_range);
}

// An empty check must be found before anything is touched: neither the directory nor the kept path
// may exist afterwards. Otherwise a save could begin without a way to confirm the live state.
TEST(SessionSlotPublisher, refusesAnEmptyCheckBeforeWriting) {
    HooksSite site({});
    VornSaveSnapshot snapshot = test::saveSnapshot();
    snapshot.signature = site.fingerprint;
    EXPECT_THROW(vornSessionSlotPublisher(site.state)(2, snapshot, {}, {}), std::bad_function_call);
    EXPECT_FALSE(std::filesystem::exists(site.managedDirectory()));
    EXPECT_FALSE(site.state.slotDirectory.has_value());
}

TEST(SessionSlotPublisher, aRefusingCheckLeavesNoSlotFile) {
    HooksSite site({});
    VornSaveSnapshot snapshot = test::saveSnapshot();
    snapshot.signature = site.fingerprint;
    int calls = 0;
    const std::function<void()> check = [&] {
        // Two calls pass and the third throws, so the refusal comes when publishing is already
        // under way and not at its first check.
        if (++calls == 3) throw std::runtime_error("live state changed");
    };
    try {
        vornSessionSlotPublisher(site.state)(5, snapshot, {}, check);
        ADD_FAILURE() << "the write went through";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "live state changed");
    }
    // The check's own exception reaches the caller unchanged, and no partly made slot stays
    // behind: the file is absent and the listing shows slot 5 as empty, not as damaged.
    EXPECT_FALSE(std::filesystem::exists(site.managedDirectory() / "slot-5.kvsave"));
    EXPECT_EQ(vornSessionSlots(site.state)()[5].status, VornSaveFile::Slot::Empty);
}

}  // namespace
}  // namespace kestrin
