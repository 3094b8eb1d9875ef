// The intros and endings the title loop plays: a loop state set up by hand
// as the loop sets it up (the session installation on disk with its title
// data and synthetic executable, the asset source, font, audio engine and a
// title flow), the real cutscene host headless with events pushed into its
// frame loop, and the loop's start seam to see which cutscene began.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/session_setup.h"
#include "app/title_loop.h"
#include "audio/audio.h"
#include "data/installation_detector.h"
#include "formats/asset_source.h"
#include "formats/font_format.h"
#include "front/cutscene_flow.h"
#include "host/settings.h"
#include "platform/sdl_window.h"
#include "saves/save_file.h"
#include "support/app/session_installation.h"
#include "support/audio/engine_data.h"
#include "support/data/cc_archive_file.h"
#include "support/front/compressed_frame_writer.h"
#include "support/front/cutscene_block_art.h"
#include "support/front/cutscene_exe.h"
#include "support/host/scoped_env.h"
#include "support/host/stream_capture.h"
#include "support/host/text_lines.h"
#include "support/platform/queued_quit.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;

using CutEntryKind = VornSessionEntry::Kind;
using CutScreen = VornTitleFlow::Screen;

// The caption resource both sides name (the session installation holds it in
// the first side's archive only).
constexpr const char* kCutsceneCaptionResource = "special.bin";
// A player's own choice, unlike the options every cutscene plays with.
constexpr VornSoundOptions kCutscenePlayerOptions{0, 1, 1, 0};
// Differs from the player's options in the first, third and fourth value, so a check against one
// set cannot pass while the other is in force.
constexpr VornSoundOptions kCutsceneDefaults{1, 1, 0, 1};

// The records stand back to back, each ended by a zero byte, with no count or table in front: 26 +
// 15 + 14 = 55 bytes.
std::vector<std::uint8_t> cutsceneCaptionBytes() {
    std::vector<std::uint8_t> bytes;
    // Turning each literal into a string drops its terminator, so the zero byte has to be added by
    // hand after the copy.
    for (const std::string record : {"First caption of the test", "Second caption", "Third caption"}) {
        bytes.insert(bytes.end(), record.begin(), record.end());
        bytes.push_back(0);
    }
    return bytes;
}

// Compares whole names and says nothing of where or how often the segment stands in the script.
bool cutsceneHasSegment(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The loop's state over a session installation in a private home, headless.
struct CutsceneLoopRig {
    // Declared first so that it is destroyed last, after the loop, whose files lie under its root.
    test::PlayerEnvironment player;
    test::ScopedEnv drivers;
    test::SessionInstallation data;
    std::uint32_t samples = 0;  // the wall clock counts its samples in its DOS seconds
    // Time moves only when somebody asks for it: the first sample reads 1001 seconds, the second
    // 1002. The lambda changes `samples`, which is therefore declared above so that it already
    // holds zero when the program state is made.
    VornProgramState program{VornWallClock::fromSamples([this] {
        VornWallClock::Sample sample;
        sample.dosSeconds = 1000 + ++samples;
        sample.hundredths = 5;
        return sample;
    })};
    Application application;
    VornTitleReach reach;
    // Null until open() runs. It is declared after `program`, `application` and `reach`, so it is
    // destroyed before the objects it was built on.
    std::unique_ptr<VornTitleLoop> loop;
    // Each started cutscene's segment names, and what the rig saw of the
    // seen flag (program state, settings file) as it started.
    std::vector<std::vector<std::string>> started;
    // First the program state's flag, then the file's. The second is also false when there is no
    // settings file.
    std::vector<std::pair<bool, bool>> seenAtStart;
    std::vector<VornSoundOptions> optionsAtStart;  // the engine's, as each cutscene started
    // A test's own step at the start of a cutscene. It may throw to refuse the cutscene or queue a
    // quit; an empty function does nothing.
    std::function<void(const VornCutscene&)> onStart;

    // The dummy drivers are chosen before open() makes the audio engine and before any window
    // opens, so no real display or sound device is needed.
    CutsceneLoopRig() {
        drivers.set("SDL_VIDEODRIVER", "dummy");
        drivers.set("SDL_AUDIODRIVER", "dummy");
        application.state = &program;
        // The lambda holds `this`, so a rig has to stay where it was made. It runs once for each
        // cutscene that begins, in order, and entry k of the three lists describes the same start.
        reach.cutsceneStart = [this](const VornCutscene& script) {
            std::vector<std::string> names;
            for (const VornCutscene::Segment& segment : script.segments) names.push_back(segment.name);
            started.push_back(std::move(names));
            // The file is read anew at each start, so this shows what is on disk at that moment
            // and not what the program state believes.
            const bool written =
                application.settingsFile && vornReadSettings(*application.settingsFile).umbrane_intro_seen;
            seenAtStart.emplace_back(program.umbraneIntroSeen, written);
            // Needs the engine, which open() makes; a cutscene started before that would find no
            // audio here.
            optionsAtStart.push_back(program.audio->soundOptions());
            // Called last, so a test can count on `started` including this cutscene, and the
            // records stay even if the call throws.
            if (onStart) onStart(script);
        };
    }

    // One level below the private root, so that the settings file, which lies in the root itself,
    // stays outside the game's folder.
    fs::path folder() const { return player.root() / "game"; }
    fs::path worldFile(const std::string& name) const { return folder() / "WORLD" / name; }

    // A settings file whose seen flag is `seen`, and the program state's too.
    void settings(bool seen) {
        // Tests that never call this leave the path empty, which makes theirs a run without a
        // settings file.
        application.settingsFile = player.root() / "settings.ini";
        VornSettings values;
        values.umbrane_intro_seen = seen;
        // A failed assertion leaves only this helper, not the test that called it; the program's
        // flag then stays as it was.
        ASSERT_TRUE(writeSettings(*application.settingsFile, values));
        program.umbraneIntroSeen = seen;
    }

    // Set up as the loop does before its first title, the title flow and the
    // engine holding the player's options.
    VornTitleLoop& open(VornSoundOptions options = kCutscenePlayerOptions) {
        // The installation reaches the disk here. Changes to `data` (configuration bytes, extra or
        // left out resources) must therefore come before open(); afterwards only changes to the
        // files themselves count.
        data.write(folder());
        loop = std::make_unique<VornTitleLoop>(application, reach, folder());
        const VornInstallationDetector detector{application.uiData, application.soundConfiguration,
                                                application.translation};
        std::optional<GameInstallation> found = detector.detect(folder());
        // Thrown rather than asserted, because a fatal gtest assertion needs a function that
        // returns nothing and this one returns the loop.
        if (!found) throw std::logic_error("the session installation was not detected");
        // The save folder, the fingerprint, the asset source and the engine below are all made
        // from the loop's installation, so it has to be in place first.
        loop->installation = std::move(*found);
        loop->fallbackRoot = vornProtectedFolder();
        loop->slotDirectory = VornSaveFile::createSlotDirectory(loop->installation, loop->fallbackRoot, std::nullopt);
        loop->fingerprint = VornSaveFile::fingerprint(loop->installation);
        loop->assets = std::make_unique<VornAssetSource>(loop->installation, 320, 200);
        // The engine takes the asset source as well, so it comes after it. It is kept in the
        // program state and not in the loop, and that is where the tests ask for its options.
        program.audio = VornAudio::installed(loop->installation, *loop->assets, SdlWindow::presentationNanoseconds(),
                                             true, {});
        loop->font = std::make_unique<VornFontFormat>(
            loop->assets->readArchiveResource("fnt", VornSceneArchive::UmbrOnly), loop->assets->language());
        // The title flow and the engine each hold sound options. Both are given the same ones
        // here, so that a later difference comes from the code under test.
        loop->makeTitleFlow(options);
        program.audio->observeOptions(options);
        return *loop;
    }

    // The default score has ten digits and still fits in 32 bits, whose largest value is
    // 4294967295.
    static VornSessionEntry entry(CutEntryKind kind, std::uint32_t score = 1234567890) {
        VornSessionEntry e;
        e.kind = kind;
        e.endingScore = score;
        return e;
    }

    // What every run that goes back to the title leaves: a new title flow
    // with `options`, the engine on them, the wall clock sampled once more.
    void expectBackAtTitle(const VornTitleFlow* before, VornSoundOptions options, std::uint32_t samplesBefore) const {
        // Fatal, because the lines below reach through the pointer.
        ASSERT_NE(loop->title, nullptr);
        // Only the addresses are compared. The old flow may be gone by now, so `before` must not
        // be dereferenced.
        EXPECT_NE(loop->title.get(), before);
        EXPECT_EQ(loop->title->services.soundOptions, options);
        EXPECT_EQ(program.audio->soundOptions(), options);
        // Exactly one: a way back that asked the clock twice, or not at all, would fail here.
        EXPECT_EQ(samples, samplesBefore + 1);
        // Shows that the new sample was also stored. If the count went from 3 to 4, the program
        // state must now read 1004 seconds.
        EXPECT_EQ(program.dosSeconds, 1000 + samples);
    }
};

// --- the title exit -------------------------------------------------------

TEST(TitleExitCutscene, fadesTheTitleOutOverThirtyThreeStepsThenWaitsForTheVoice) {
    // The script is inspected as plain data, without a player, so a wrong value is reported by its
    // field and not as a strange picture later.
    const VornCutscene script = vornTitleExitCutscene();
    ASSERT_EQ(script.segments.size(), 2U);
    EXPECT_EQ(script.trailingAt, 0U);
    EXPECT_TRUE(script.trailing.empty());
    EXPECT_FALSE(script.controlQuit);
    // The pointer has to be there before the next line reads through it; a fresh script has not
    // passed a seen point.
    ASSERT_NE(script.observations, nullptr);
    EXPECT_FALSE(script.observations->seen);

    const VornCutscene::Segment& fade = script.segments[0];
    EXPECT_EQ(fade.name, "title fade out");
    // From 128 down to 0 in steps of 4 makes 32 changes, and with the starting level included 33
    // steps.
    EXPECT_EQ(fade.steps, 33U);
    EXPECT_EQ(fade.input, VornCutscene::Segment::Input::none);
    EXPECT_FALSE(fade.waitCue);
    EXPECT_EQ(fade.delay, 0U);
    EXPECT_EQ(fade.fadeStep, 0U);
    // Each step is generated from a new context in which only the step number is set, so the level
    // may depend on nothing else.
    for (std::uint32_t step = 0; step <= 32; ++step) {
        VornCutscene::Context context;
        context.step = step;
        const VornCutscene::Instructions list = fade.generate(context);
        ASSERT_EQ(list.size(), 1U) << step;
        // get_if answers null for another kind of instruction, so a wrong kind fails with the step
        // number in place of an exception.
        const auto* level = std::get_if<VornCutscene::Level>(&list[0]);
        ASSERT_NE(level, nullptr) << step;
        // Step 0 gives 128, step 16 gives 64 and step 32 gives 0. The unsigned difference cannot
        // wrap, since the loop stops at 32.
        EXPECT_EQ(level->level, 128 - 4 * step) << step;
    }

    const VornCutscene::Segment& idle = script.segments[1];
    EXPECT_EQ(idle.name, "title digital idle");
    // No step count of its own: this segment lasts as long as its cue, which the player test below
    // ties to the voice.
    EXPECT_EQ(idle.steps, 0U);
    EXPECT_TRUE(idle.waitCue);
    EXPECT_EQ(idle.input, VornCutscene::Segment::Input::none);
    ASSERT_TRUE(idle.generate);
    // The generator exists but adds nothing, so the black level the fade ended on stays in force.
    EXPECT_TRUE(idle.generate(VornCutscene::Context{}).empty());
}

// Played by the cutscene player on a hand-set clock: the shown palette
// entry whose 6-bit value is 32 reads as the level itself.
TEST(TitleExitCutscene, thePlayerShowsLevels128DownTo0AndEndsOnceTheVoiceIsOver) {
    // Nanoseconds, starting at five seconds. The clock and voice lambdas hold references to these
    // two locals, so both are declared before the flow and outlive it.
    std::uint64_t now = 5'000'000'000;
    bool voice = true;
    VornCutsceneFlow::Services services;
    services.clock = [&now] { return now; };
    // The title exit works on the picture already shown. If it asked for a resource, the exception
    // would name it and fail the test.
    services.read = [](const std::string& name) -> std::vector<std::uint8_t> {
        throw std::runtime_error("unexpected read " + name);
    };
    services.drawSprite = [](IndexedFrame&, const VornCutscene::Sprite&) {};
    services.audio = [](const VornCutscene::Audio&, std::uint64_t) {};
    services.speechBusy = [&voice](std::uint64_t) { return voice; };
    IndexedFrame title(320, 200);
    // Level 128 is full brightness, so an entry of 128 shown at level 124 reads 124, and at level
    // 0 reads 0. It has to be set before the frame is handed over below.
    title.palette[0] = 128;
    services.initialFrame = title;
    VornCutsceneFlow flow(vornTitleExitCutscene(), std::move(services));

    std::vector<std::uint32_t> levels;
    // Plays the host's part: each frame is reported back to the flow as presented and as the one
    // input now belongs to, and its level is noted.
    const auto show = [&](const IndexedFrame& frame) {
        flow.presented(frame.sealed);
        flow.setInputFrame(frame.sealed);
        levels.push_back(frame.palette[0]);
    };
    // The first frame is there before any update, and it supplies the level 128 at the head of the
    // list.
    show(flow.publishedFrame());
    // The limit turns a flow that never ends into a failed assertion below instead of a test that
    // hangs.
    for (int cycle = 0; cycle < 2000 && !flow.done(); ++cycle) {
        if (levels.size() == 40) voice = false;  // the voice ends well after the fade
        // While frames keep coming the clock stands still, so whatever is due at this moment is
        // taken before time moves on.
        if (std::optional<IndexedFrame> frame = flow.update()) {
            show(*frame);
            continue;
        }
        // With nothing to show, time jumps straight to the next deadline. If there is none, or it
        // is not ahead of the clock, 10 ms are added, so the clock advances in either case and the
        // loop cannot stall on one instant.
        const std::optional<std::uint64_t> due = flow.nextPresentationDeadline();
        now = due && *due > now ? *due : now + 10'000'000;
    }
    ASSERT_TRUE(flow.done());
    // Checked before the first 33 entries are copied out, since a shorter list would put the end
    // iterator past its end.
    ASSERT_GE(levels.size(), 33U);
    std::vector<std::uint32_t> fade;
    for (std::uint32_t step = 0; step <= 32; ++step) fade.push_back(128 - 4 * step);
    // One frame per step, the first one published as the player is made.
    EXPECT_EQ(std::vector<std::uint32_t>(levels.begin(), levels.begin() + 33), fade);
    // After the fade no frame may brighten again, neither while the voice is still going nor as
    // the flow ends.
    for (std::size_t k = 33; k < levels.size(); ++k) EXPECT_EQ(levels[k], 0U) << k;
    EXPECT_GE(levels.size(), 40U);  // held black while the voice went on
}

// --- the intro checks and the seen hook -------------------------------------

TEST(TitleIntroChecks, eachCheckLoadsTheDataOrEmptiesItWithItsText) {
    // Detection finds only whole CD sources: the record loses an archive.
    struct Case {
        std::string name;
        // An empty function means that the detected record is left as it is.
        std::function<void(GameInstallation&)> change;
        // The executable is taken from the disk after detection, so the installation is still
        // found and only the later load fails.
        bool removeExe;
        std::string umbraneAnswer;
        std::string umbraneLog;
        // Kept apart from the second side's answer, because a missing UMBR.CC or INTRO.CC stops
        // only that side's intro while the first side's still loads.
        bool hollinLoads;
    };
    // Both sides report this cause, but by different ways: the first side returns it as its
    // answer, the second logs it and returns a shorter notice.
    const std::string exeFailure =
        "missing or different WORLD/VORN.EXE (calibrated English CD build required)";
    const std::vector<Case> cases = {
        {"complete", {}, false, "", "", true},
        {"no UMBR.CC",
         [](GameInstallation& g) {
             g.umbr.reset();
             g.umbrPath.clear();
         },
         false,
         "Umbrane intro unavailable\nMissing UMBR.CC", "Umbrane intro unavailable: missing UMBR.CC\n", true},
        {"no INTRO.CC", [](GameInstallation& g) { g.intro.reset(); }, false,
         "Umbrane intro unavailable\nMissing INTRO.CC", "Umbrane intro unavailable: missing INTRO.CC\n", true},
        {"no VORN.EXE", {}, true, "Umbrane intro unavailable\nCheck VORN.EXE / VORN.CFG",
         "Umbrane intro unavailable: " + exeFailure + "\n", false},
    };
    for (const Case& c : cases) {
        CutsceneLoopRig rig;
        // Only the rig's folders and application are used. The checks need no engine, font or
        // title flow, so open() is not called and the loop is built here.
        rig.data.write(rig.folder());
        VornTitleLoop loop(rig.application, rig.reach, rig.folder());
        loop.installation = *VornInstallationDetector{}.detect(rig.folder());
        if (c.change) c.change(loop.installation);
        if (c.removeExe) fs::remove(rig.folder() / "WORLD" / "VORN.EXE");

        test::StreamCapture err(std::cerr);
        // Starting empty shows that the first side's check itself loads the data.
        loop.cutsceneData.reset();
        EXPECT_EQ(vornHollinIntroCheck(loop), c.hollinLoads ? "" : "Hollin intro unavailable: " + exeFailure)
            << c.name;
        EXPECT_EQ(loop.cutsceneData.has_value(), c.hollinLoads) << c.name;
        // Runs on whatever the first check left. Without UMBR.CC the data was loaded a moment ago,
        // and this check has to empty it again as it returns its text.
        EXPECT_EQ(vornUmbraneIntroCheck(loop), c.umbraneAnswer) << c.name;
        EXPECT_EQ(loop.cutsceneData.has_value(), c.umbraneAnswer.empty()) << c.name;
        // The capture covers both checks, so an exact match also proves that the first side's
        // check logged nothing.
        EXPECT_EQ(err.text(), c.umbraneLog) << c.name;
    }
}

TEST(TitleUmbraneIntro, theSeenPointMarksTheIntroSeenAndWritesTheSettingsFileWhenThereIsOne) {
    for (const bool withFile : {true, false}) {
        for (const auto path : {VornCutscene::UmbranePath::notSeen, VornCutscene::UmbranePath::seen}) {
            CutsceneLoopRig rig;
            // The intro's builder reads the captions from INTRO.CC, where the plain session
            // installation has none.
            rig.data.extraIntro = {{kCutsceneCaptionResource, cutsceneCaptionBytes()}};
            if (withFile) rig.settings(false);
            VornTitleLoop& loop = rig.open();
            // The check loads the cutscene data the builder works from, so it has to come first.
            ASSERT_EQ(vornUmbraneIntroCheck(loop), "");
            VornCutscene script = vornUmbraneIntro(loop, path);
            // The pointers lead into the script's own segments, so the script must not gain or
            // lose any while they are in use.
            std::vector<VornCutscene::Segment*> seen;
            for (VornCutscene::Segment& segment : script.segments) {
                if (segment.name == "seen point") seen.push_back(&segment);
            }
            ASSERT_EQ(seen.size(), 1U);
            // The whole intro passes the pyramid first; the short one does not.
            EXPECT_EQ(script.segments.size() > 30, path == VornCutscene::UmbranePath::notSeen);
            // Building the intro marks nothing; only entering the segment does.
            EXPECT_FALSE(rig.program.umbraneIntroSeen);
            ASSERT_TRUE(seen[0]->onEnter);
            // The hook is called by hand, as the player would on entering the segment, so no
            // pictures are needed.
            seen[0]->onEnter(VornCutscene::Context{});
            EXPECT_TRUE(rig.program.umbraneIntroSeen);
            EXPECT_TRUE(script.observations->seen);  // the builder's own hook still runs
            if (withFile) {
                EXPECT_TRUE(vornReadSettings(*rig.application.settingsFile).umbrane_intro_seen);
            } else {
                // Without a settings path the hook must not create a file where the rig would
                // otherwise have put one.
                EXPECT_FALSE(fs::exists(rig.player.root() / "settings.ini"));
            }
        }
    }
}

TEST(TitleUmbraneIntro, aFailedSettingsWriteStillMarksTheIntroSeen) {
    CutsceneLoopRig rig;
    rig.data.extraIntro = {{kCutsceneCaptionResource, cutsceneCaptionBytes()}};
    VornTitleLoop& loop = rig.open();
    // A folder where the file should be: the write fails, the run goes on.
    rig.application.settingsFile = rig.player.root() / "settings-folder";
    // A folder makes the write fail for any user, where withdrawn permissions would not stop a
    // privileged one.
    fs::create_directories(*rig.application.settingsFile);
    ASSERT_EQ(vornUmbraneIntroCheck(loop), "");
    VornCutscene script = vornUmbraneIntro(loop, VornCutscene::UmbranePath::seen);
    for (VornCutscene::Segment& segment : script.segments) {
        if (segment.name == "seen point") segment.onEnter(VornCutscene::Context{});
    }
    // The flag began as false, since settings() was not called, so it is true only if the hook set
    // it despite the failed write.
    EXPECT_TRUE(rig.program.umbraneIntroSeen);
    EXPECT_TRUE(fs::is_directory(*rig.application.settingsFile));
}

// --- endings ------------------------------------------------------------------

TEST(TitleEndings, aFailedEndingIsShownOnTheNewTitleWithItsSideAndCause) {
    struct Case {
        CutEntryKind kind;
        std::string name;
        std::function<void(test::SessionInstallation&)> change;
        bool removeExe;
        std::string notice;
        std::string logStart;
    };
    // The captions can be missing in two ways: left out of the first side's archive, or never
    // added to INTRO.CC, which is how the installation comes. The second lambda adds them there.
    const auto leaveCaptions = [](test::SessionInstallation& d) { d.leftOut.insert(kCutsceneCaptionResource); };
    const auto introCaptions = [](test::SessionInstallation& d) {
        d.extraIntro = {{kCutsceneCaptionResource, cutsceneCaptionBytes()}};
    };
    // The first text belongs to failures while the ending is built, such as an unreadable
    // executable or missing captions. The second belongs to failures after that, when the pictures
    // cannot be loaded.
    const std::string check = " ending unavailable\nCheck VORN.EXE / VORN.CFG";
    const std::string resource = " ending unavailable\nResource error (see log)";
    // The causes nest: when the executable is missing, each ending puts its own name before the
    // loader's message, and that message speaks of the Hollin intro even for the world ending.
    const std::vector<Case> cases = {
        {CutEntryKind::HollinEnding, "first side, no caption resource", leaveCaptions, false, "Hollin" + check,
         "Hollin ending unavailable: "},
        {CutEntryKind::HollinEnding, "first side, no executable", {}, true, "Hollin" + check,
         "Hollin ending unavailable: Hollin intro unavailable: missing or different WORLD/VORN.EXE"},
        {CutEntryKind::HollinEnding, "first side, no pictures", {}, false, "Hollin" + resource, "Hollin ending unavailable: "},
        {CutEntryKind::UmbraneEnding, "second side, captions only in the first side's archive", {}, false,
         "Umbrane" + check, "Umbrane ending unavailable: "},
        {CutEntryKind::UmbraneEnding, "second side, no pictures", introCaptions, false, "Umbrane" + resource,
         "Umbrane ending unavailable: "},
        {CutEntryKind::WorldEnding, "world, no executable", {}, true, "World" + check,
         "World ending unavailable: Hollin intro unavailable: missing or different WORLD/VORN.EXE"},
        // The world ending reads no captions: without its pictures it fails later.
        {CutEntryKind::WorldEnding, "world, no caption resource", leaveCaptions, false, "World" + resource,
         "World ending unavailable: "},
    };
    for (const Case& c : cases) {
        CutsceneLoopRig rig;
        // Has to precede open(), which writes the installation to disk.
        if (c.change) c.change(rig.data);
        VornTitleLoop& loop = rig.open();
        // Has to follow open(), whose detection needs the whole installation. The ending reads the
        // executable only when it is played, so it meets the loss then.
        if (c.removeExe) fs::remove(rig.worldFile("VORN.EXE"));
        const VornTitleFlow* before = loop.title.get();
        // Taken after open(), so samples used by the setup do not count.
        const std::uint32_t samples = rig.samples;
        // Starts as the wrong answer, so the check below passes only if the call really returned
        // false.
        bool stopped = true;
        {
            test::StreamCapture err(std::cerr);
            stopped = vornPlayEnding(loop, CutsceneLoopRig::entry(c.kind));
            // The engine may log a missing song of its own first.
            const std::vector<std::string> lines = test::linesWith(err.text(), "ending unavailable");
            ASSERT_EQ(lines.size(), 1U) << c.name << '\n' << err.text();
            EXPECT_TRUE(lines[0].starts_with(c.logStart)) << c.name << '\n' << err.text();
        }
        // False means the run goes on at the title, even after a failure; true is kept for a
        // closed window.
        EXPECT_FALSE(stopped) << c.name;
        rig.expectBackAtTitle(before, kCutscenePlayerOptions, samples);
        EXPECT_EQ(loop.title->screen, CutScreen::Notice) << c.name;
        EXPECT_EQ(loop.title->noticeText, c.notice) << c.name;
        EXPECT_EQ(loop.title->noticeReturn, CutScreen::Title) << c.name;
    }
}

TEST(TitleEndings, aDigitalDeviceWithoutTheSampleProgramGoesBackToTheTitleWithoutPlaying) {
    for (const CutEntryKind kind : {CutEntryKind::HollinEnding, CutEntryKind::UmbraneEnding, CutEntryKind::WorldEnding}) {
        CutsceneLoopRig rig;
        rig.data.cfg[0] = 3;  // a digital device the sample program cannot run on
        rig.data.cfg[1] = 0;
        // With the captions in place, the second side's ending has no missing captions to fail on,
        // which would bring a notice and hide the silent way back.
        rig.data.extraIntro = {{kCutsceneCaptionResource, cutsceneCaptionBytes()}};
        VornTitleLoop& loop = rig.open();
        const VornTitleFlow* before = loop.title.get();
        const std::uint32_t samples = rig.samples;
        // A window opened by a play would take this quit and stop the run.
        const test::QueuedQuit quit;
        EXPECT_FALSE(vornPlayEnding(loop, CutsceneLoopRig::entry(kind)));
        EXPECT_TRUE(rig.started.empty());
        rig.expectBackAtTitle(before, kCutscenePlayerOptions, samples);
        // An unsuitable device is not treated as an error: the new title comes up without a
        // notice.
        EXPECT_NE(loop.title->screen, CutScreen::Notice);
        EXPECT_EQ(loop.title->noticeText, "");
    }
}

TEST(TitleEndings, closingTheWindowDuringAnEndingStopsTheRunWithThePlayersOptionsBack) {
    CutsceneLoopRig rig;
    // What the first side's ending opens with: its palette, picture, the
    // castle sprite and every castle frame it prepares (one flat picture).
    const VornCutsceneData parsed = VornCutsceneData::parse(test::CutsceneExe().build(), rig.data.cfg);
    // Taken from the same synthetic executable the loop will read, so the art is stored under the
    // very names the ending asks for: 0 is the sprite, 1 the picture and 2 the palette.
    const auto& names = parsed.ending.names;
    using Art = test::CutsceneBlockArt;
    rig.data.extraVorn = {{names[2], Art::palette(names[2])},
                          {names[1], Art::raw(names[1])},
                          {names[0], Art::sprite(names[0])}};
    // 320 x 200 = 64000 pixels of one colour. The frame is compressed once and stored under each
    // castle name.
    const std::vector<std::uint8_t> castle = test::compressVornFrame(std::vector<std::uint8_t>(64000, 7));
    for (const std::string& frame : parsed.ending.castleFrames) rig.data.extraVorn.push_back({frame, castle});
    VornTitleLoop& loop = rig.open();
    const VornTitleFlow* before = loop.title.get();
    const std::uint32_t samples = rig.samples;
    test::StreamCapture err(std::cerr);
    bool stopped = false;
    {
        // Queued before the play, so the window takes it as soon as it polls its events; the block
        // removes it before the checks.
        const test::QueuedQuit quit;
        stopped = vornPlayEnding(loop, CutsceneLoopRig::entry(CutEntryKind::HollinEnding));
    }
    EXPECT_TRUE(stopped) << err.text();
    ASSERT_EQ(rig.started.size(), 1U);
    EXPECT_EQ(rig.started[0].front(), "ending castle");
    // The engine was already on the cutscene options when the ending began, although open() had
    // left it on the player's.
    EXPECT_EQ(rig.optionsAtStart, std::vector<VornSoundOptions>{kCutsceneDefaults});
    EXPECT_EQ(err.text().find("ending unavailable"), std::string::npos) << err.text();
    // A stopped run builds no new title, as the next two checks show, so the ending itself has to
    // put the player's options back.
    EXPECT_EQ(rig.program.audio->soundOptions(), kCutscenePlayerOptions);
    EXPECT_EQ(loop.title.get(), before);
    EXPECT_EQ(rig.samples, samples);
}

TEST(TitleEndings, onlyEndingEntriesPlayAnEnding) {
    CutsceneLoopRig rig;
    VornTitleLoop& loop = rig.open();
    const VornTitleFlow* before = loop.title.get();
    for (const CutEntryKind kind : {CutEntryKind::Title, CutEntryKind::HollinIntro, CutEntryKind::UmbraneIntro, CutEntryKind::Quit}) {
        // Caught by hand instead of with EXPECT_THROW so that the message can be compared too; a
        // call that returns is reported as a failure with its kind.
        try {
            vornPlayEnding(loop, CutsceneLoopRig::entry(kind));
            ADD_FAILURE() << "kind " << static_cast<unsigned>(kind) << " played";
        } catch (const std::logic_error& e) {
            EXPECT_STREQ(e.what(), "Invalid application session entry");
        }
    }
    for (const CutEntryKind kind : {CutEntryKind::Title, CutEntryKind::HollinEnding, CutEntryKind::WorldEnding}) {
        EXPECT_THROW(vornPlayTitleIntro(loop, CutsceneLoopRig::entry(kind)), std::logic_error);
    }
    // A refused entry must be turned away before anything changes: same title flow, same engine
    // options, no cutscene begun.
    EXPECT_EQ(loop.title.get(), before);
    EXPECT_EQ(rig.program.audio->soundOptions(), kCutscenePlayerOptions);
    EXPECT_TRUE(rig.started.empty());
}

// --- the start-up intro ---------------------------------------------------------

TEST(TitleStartupIntro, aFailedStartupIntroIsLoggedAndTheTitleComesWithTheDefaultOptions) {
    struct Case {
        std::string name;
        std::function<void(test::SessionInstallation&)> change;
        bool removeExe;
        std::string logStart;
        // Tells the two moments of failure apart. The start seam runs before the player loads its
        // pictures, so a built intro is recorded even though it then fails.
        bool built;  // the intro was built and failed as its player was made
    };
    // No case sets a notice text: at start-up a failure goes to the log only.
    const std::vector<Case> cases = {
        {"no executable", {}, true,
         "Umbrane intro unavailable: Hollin intro unavailable: missing or different WORLD/VORN.EXE", false},
        {"no caption resource in INTRO.CC", {}, false, "Umbrane intro unavailable: ", false},
        {"no pictures",
         [](test::SessionInstallation& d) { d.extraIntro = {{kCutsceneCaptionResource, cutsceneCaptionBytes()}}; }, false,
         "Umbrane intro unavailable: ", true},
    };
    for (const Case& c : cases) {
        CutsceneLoopRig rig;
        if (c.change) c.change(rig.data);
        VornTitleLoop& loop = rig.open();
        if (c.removeExe) fs::remove(rig.worldFile("VORN.EXE"));
        const VornTitleFlow* before = loop.title.get();
        const std::uint32_t samples = rig.samples;
        test::StreamCapture err(std::cerr);
        // A failed intro does not stop the program; the answer is the same as after one that
        // played to its end.
        EXPECT_FALSE(vornPlayStartupIntro(loop)) << c.name;
        const std::vector<std::string> lines = test::linesWith(err.text(), "intro unavailable");
        ASSERT_EQ(lines.size(), 1U) << c.name << '\n' << err.text();
        EXPECT_TRUE(lines[0].starts_with(c.logStart)) << c.name << '\n' << err.text();
        EXPECT_EQ(rig.started.size(), c.built ? 1U : 0U) << c.name;
        // Unlike the endings, start-up does not return to the options the title had before: open()
        // set the player's, and the new title must hold the defaults.
        rig.expectBackAtTitle(before, kCutsceneDefaults, samples);
        EXPECT_NE(loop.title->screen, CutScreen::Notice) << c.name;
    }
}

TEST(TitleStartupIntro, playsTheWholeIntroUntilSeenAndTheShortOneAfter) {
    for (const bool seen : {false, true}) {
        CutsceneLoopRig rig;
        rig.data.extraIntro = {{kCutsceneCaptionResource, cutsceneCaptionBytes()}};
        rig.settings(seen);
        VornTitleLoop& loop = rig.open();
        test::StreamCapture err(std::cerr);
        // The pictures are missing, so the play fails soon after it starts. The seam has noted the
        // segments by then, which is enough to tell which intro was chosen.
        EXPECT_FALSE(vornPlayStartupIntro(loop));
        ASSERT_EQ(rig.started.size(), 1U) << err.text();
        EXPECT_TRUE(cutsceneHasSegment(rig.started[0], "seen point"));
        EXPECT_EQ(cutsceneHasSegment(rig.started[0], "pyramid approach"), !seen);
        // The seen point was never reached, so the flag keeps the value it started with.
        EXPECT_EQ(rig.program.umbraneIntroSeen, seen);
    }
}

TEST(TitleStartupIntro, aDigitalDeviceWithoutTheSampleProgramSkipsTheIntroSilently) {
    CutsceneLoopRig rig;
    rig.data.cfg[0] = 3;
    rig.data.cfg[1] = 0;
    rig.data.extraIntro = {{kCutsceneCaptionResource, cutsceneCaptionBytes()}};
    VornTitleLoop& loop = rig.open();
    const VornTitleFlow* before = loop.title.get();
    const std::uint32_t samples = rig.samples;
    const test::QueuedQuit quit;
    test::StreamCapture err(std::cerr);
    EXPECT_FALSE(vornPlayStartupIntro(loop));
    EXPECT_TRUE(rig.started.empty());
    EXPECT_EQ(err.text().find("Umbrane intro unavailable"), std::string::npos) << err.text();
    // The data was loaded and accepted before the device was looked at, so only the playing was
    // skipped.
    EXPECT_TRUE(loop.cutsceneData.has_value());
    rig.expectBackAtTitle(before, kCutsceneDefaults, samples);
}

TEST(TitleStartupIntro, closingTheWindowDuringTheIntroStopsTheRun) {
    CutsceneLoopRig rig;
    // What the intro's first segment loads, prepares and keeps, so that its
    // player can be made and its window opened.
    const VornCutsceneData parsed = VornCutsceneData::parse(test::CutsceneExe().build(), rig.data.cfg);
    // at() throws for a number beyond the name list, so a wrong number fails here and not as a
    // missing resource later.
    const auto name = [&parsed](std::uint32_t r) { return parsed.umbrane.names.at(r); };
    using Art = test::CutsceneBlockArt;
    // This one picture belongs in UMBR.CC; the rest of what the first segment needs goes into
    // INTRO.CC below.
    rig.data.extraUmbr = {{name(85), Art::raw(name(85))}};
    rig.data.extraIntro = {{kCutsceneCaptionResource, cutsceneCaptionBytes()},
                           {name(86), Art::raw(name(86))},
                           {name(0), Art::palette(name(0))},
                           {name(10), Art::raw(name(10))},
                           {name(11), Art::raw(name(11))}};
    // Numbers 3 to 6 are sprites and 7 to 9 sounds, each sound a VOC file with only two samples.
    for (std::uint32_t r = 3; r <= 6; ++r) rig.data.extraIntro.push_back({name(r), Art::sprite(name(r))});
    for (std::uint32_t r = 7; r <= 9; ++r) rig.data.extraIntro.push_back({name(r), test::vocFor(7, {0x80, 0x90})});
    // An unseen intro makes start-up choose the whole one, whose first segment this art was
    // prepared for.
    rig.settings(false);
    VornTitleLoop& loop = rig.open();
    const VornTitleFlow* before = loop.title.get();
    const std::uint32_t samples = rig.samples;
    test::StreamCapture err(std::cerr);
    bool stopped = false;
    {
        const test::QueuedQuit quit;
        stopped = vornPlayStartupIntro(loop);
    }
    EXPECT_TRUE(stopped) << err.text();
    ASSERT_EQ(rig.started.size(), 1U);
    EXPECT_TRUE(cutsceneHasSegment(rig.started[0], "pyramid approach"));
    EXPECT_EQ(rig.optionsAtStart, std::vector<VornSoundOptions>{kCutsceneDefaults});
    EXPECT_EQ(err.text().find("intro unavailable"), std::string::npos) << err.text();
    // Stopped before its seen point; nothing of the way back ran.
    EXPECT_FALSE(rig.program.umbraneIntroSeen);
    // Closing the window early must not count as having seen the intro, so the next start would
    // play the whole one again.
    EXPECT_FALSE(vornReadSettings(*rig.application.settingsFile).umbrane_intro_seen);
    EXPECT_EQ(loop.title.get(), before);
    EXPECT_EQ(rig.samples, samples);
}

// --- intros chosen on the title -------------------------------------------------

TEST(TitleChosenIntro, closingTheWindowDuringTheTitleExitStopsTheRun) {
    for (const CutEntryKind kind : {CutEntryKind::HollinIntro, CutEntryKind::UmbraneIntro}) {
        CutsceneLoopRig rig;
        // Starting from a seen intro is what makes the replay's forgetting visible.
        rig.settings(true);
        VornTitleLoop& loop = rig.open();
        ASSERT_EQ(vornUmbraneIntroCheck(loop), "");
        const VornTitleFlow* before = loop.title.get();
        const std::uint32_t samples = rig.samples;
        bool stopped = false;
        {
            const test::QueuedQuit quit;
            stopped = vornPlayTitleIntro(loop, CutsceneLoopRig::entry(kind));
        }
        EXPECT_TRUE(stopped);
        ASSERT_EQ(rig.started.size(), 1U);
        // The quit arrives during the title exit, so the chosen intro itself must never begin.
        EXPECT_EQ(rig.started[0], (std::vector<std::string>{"title fade out", "title digital idle"}));
        // Nothing of the return to the title happened.
        EXPECT_EQ(loop.title.get(), before);
        EXPECT_EQ(rig.samples, samples);
        // The title exit plays with the player's options, so there is nothing to restore after it.
        EXPECT_EQ(rig.program.audio->soundOptions(), kCutscenePlayerOptions);
        // A replay forgets the intro before the title exit begins; the first
        // side's intro leaves the flag alone.
        const bool replay = kind == CutEntryKind::UmbraneIntro;
        // For the second side both values are already false here, which shows that the file was
        // rewritten before the first cutscene began and not only the program state.
        EXPECT_EQ(rig.seenAtStart[0], std::make_pair(!replay, !replay));
        EXPECT_EQ(rig.program.umbraneIntroSeen, !replay);
        // The forgetting outlasts the stopped run: the file still says unseen, so the next
        // start-up takes the whole intro.
        EXPECT_EQ(vornReadSettings(*rig.application.settingsFile).umbrane_intro_seen, !replay);
    }
}

TEST(TitleChosenIntro, aReplayPlaysTheWholeIntroAfterTheTitleExit) {
    CutsceneLoopRig rig;
    rig.data.extraIntro = {{kCutsceneCaptionResource, cutsceneCaptionBytes()}};
    rig.settings(true);
    VornTitleLoop& loop = rig.open();
    ASSERT_EQ(vornUmbraneIntroCheck(loop), "");
    // The intro is seen as it starts and refused there, so no window plays it.
    rig.onStart = [&rig](const VornCutscene&) {
        // The first start is the title exit, which has to play through; the second is the intro.
        // An exception from the seam is handled like a resource that failed to load.
        if (rig.started.size() == 2) throw std::runtime_error("refused by the test");
    };
    const VornTitleFlow* before = loop.title.get();
    const std::uint32_t samples = rig.samples;
    test::StreamCapture err(std::cerr);
    EXPECT_FALSE(vornPlayTitleIntro(loop, CutsceneLoopRig::entry(CutEntryKind::UmbraneIntro)));
    ASSERT_EQ(rig.started.size(), 2U);
    EXPECT_EQ(rig.started[0].front(), "title fade out");
    EXPECT_TRUE(cutsceneHasSegment(rig.started[1], "pyramid approach"));  // path 0: the whole intro
    EXPECT_TRUE(cutsceneHasSegment(rig.started[1], "seen point"));
    EXPECT_EQ(rig.seenAtStart[0], std::make_pair(false, false));
    // The title exit plays with the player's options, the intro with the defaults.
    EXPECT_EQ(rig.optionsAtStart, (std::vector<VornSoundOptions>{kCutscenePlayerOptions, kCutsceneDefaults}));
    // The log carries the cause and the notice below only points to it. The exact match also shows
    // that the title exit logged nothing.
    EXPECT_EQ(err.text(), "Umbrane intro unavailable: refused by the test\n");
    // Back on the player's options, although the engine was on the defaults when the intro failed.
    rig.expectBackAtTitle(before, kCutscenePlayerOptions, samples);
    EXPECT_EQ(loop.title->screen, CutScreen::Notice);
    EXPECT_EQ(loop.title->noticeText, "Umbrane intro unavailable\nResource error (see log)");
    EXPECT_EQ(loop.title->noticeReturn, CutScreen::Title);
}

TEST(TitleChosenIntro, theFirstSideShowsItsOwnFailureAndLogsNothing) {
    CutsceneLoopRig rig;
    VornTitleLoop& loop = rig.open();
    ASSERT_EQ(vornHollinIntroCheck(loop), "");
    rig.onStart = [&rig](const VornCutscene&) {
        if (rig.started.size() == 2) throw std::runtime_error("refused by the test");
    };
    const VornTitleFlow* before = loop.title.get();
    const std::uint32_t samples = rig.samples;
    test::StreamCapture err(std::cerr);
    EXPECT_FALSE(vornPlayTitleIntro(loop, CutsceneLoopRig::entry(CutEntryKind::HollinIntro)));
    ASSERT_EQ(rig.started.size(), 2U);
    // The second side logs the same refusal; this side puts the cause in its notice instead.
    EXPECT_EQ(err.text(), "");
    rig.expectBackAtTitle(before, kCutscenePlayerOptions, samples);
    EXPECT_EQ(loop.title->screen, CutScreen::Notice);
    EXPECT_EQ(loop.title->noticeText, "refused by the test");
    // The two sides also differ in where the notice leads: here to the Other screen, for the
    // second side to the title.
    EXPECT_EQ(loop.title->noticeReturn, CutScreen::Other);
}

TEST(TitleChosenIntro, closingTheWindowDuringTheIntroStopsTheRunWithThePlayersOptionsBack) {
    CutsceneLoopRig rig;
    // The intro's first picture and palette, so that its player can be made.
    const test::CutsceneExe exe;
    // The names come straight from the synthetic executable: entry 1 is the palette and entry 3
    // the picture.
    rig.data.extraVorn = {{exe.hollinNames[1], test::CutsceneBlockArt::palette(exe.hollinNames[1])},
                          {exe.hollinNames[3], test::CutsceneBlockArt::raw(exe.hollinNames[3])}};
    VornTitleLoop& loop = rig.open();
    ASSERT_EQ(vornHollinIntroCheck(loop), "");
    // The player closes the window as the intro's opens.
    std::unique_ptr<test::QueuedQuit> quit;
    // Queued at the second start and no earlier, since a quit already waiting would be taken by
    // the title exit and the intro would never begin.
    rig.onStart = [&rig, &quit](const VornCutscene&) {
        if (rig.started.size() == 2) quit = std::make_unique<test::QueuedQuit>();
    };
    const VornTitleFlow* before = loop.title.get();
    const std::uint32_t samples = rig.samples;
    test::StreamCapture err(std::cerr);
    EXPECT_TRUE(vornPlayTitleIntro(loop, CutsceneLoopRig::entry(CutEntryKind::HollinIntro)));
    quit.reset();
    ASSERT_EQ(rig.started.size(), 2U) << err.text();
    EXPECT_EQ(rig.started[1].front(), "logo background");
    // The intro had begun, so the engine has to be put back on the player's options even though no
    // new title is made.
    EXPECT_EQ(rig.program.audio->soundOptions(), kCutscenePlayerOptions);
    EXPECT_EQ(loop.title.get(), before);
    EXPECT_EQ(rig.samples, samples);
    EXPECT_EQ(err.text().find("intro unavailable"), std::string::npos) << err.text();
}

TEST(TitleChosenIntro, withoutLoadedDataEachIntroShowsItsText) {
    struct Case {
        CutEntryKind kind;
        std::string notice;
        CutScreen back;
        std::string log;
    };
    const std::vector<Case> cases = {
        {CutEntryKind::HollinIntro, "Hollin intro unavailable: missing or different WORLD/VORN.EXE", CutScreen::Other, ""},
        {CutEntryKind::UmbraneIntro, "Umbrane intro unavailable\nCheck VORN.EXE / VORN.CFG", CutScreen::Title,
         "Umbrane intro unavailable: Umbrane intro unavailable: missing or different WORLD/VORN.EXE\n"},
    };
    for (const Case& c : cases) {
        CutsceneLoopRig rig;
        VornTitleLoop& loop = rig.open();
        // The executable is still on disk, yet the intro fails: a chosen intro uses what the
        // title's check left loaded and does not load it again, whereas the endings and the
        // start-up intro load it themselves.
        loop.cutsceneData.reset();
        const VornTitleFlow* before = loop.title.get();
        const std::uint32_t samples = rig.samples;
        test::StreamCapture err(std::cerr);
        EXPECT_FALSE(vornPlayTitleIntro(loop, CutsceneLoopRig::entry(c.kind)));
        // The title fades out before the missing data is noticed, so one cutscene has begun.
        EXPECT_EQ(rig.started.size(), 1U);  // the title exit only
        // The second side's prefix appears twice, because the cause already begins with the same
        // words; the first side logs nothing.
        EXPECT_EQ(err.text(), c.log);
        rig.expectBackAtTitle(before, kCutscenePlayerOptions, samples);
        EXPECT_EQ(loop.title->screen, CutScreen::Notice);
        EXPECT_EQ(loop.title->noticeText, c.notice);
        EXPECT_EQ(loop.title->noticeReturn, c.back);
    }
}

TEST(TitleChosenIntro, aDigitalDeviceWithoutTheSampleProgramGoesBackAfterTheTitleExitWithoutANotice) {
    for (const CutEntryKind kind : {CutEntryKind::HollinIntro, CutEntryKind::UmbraneIntro}) {
        CutsceneLoopRig rig;
        rig.data.cfg[0] = 3;
        rig.data.cfg[1] = 0;
        rig.data.extraIntro = {{kCutsceneCaptionResource, cutsceneCaptionBytes()}};
        VornTitleLoop& loop = rig.open();
        // The check passes with this device as well: it looks at the data and not at whether the
        // sound can be played.
        ASSERT_EQ(vornUmbraneIntroCheck(loop), "");
        const VornTitleFlow* before = loop.title.get();
        const std::uint32_t samples = rig.samples;
        test::StreamCapture err(std::cerr);
        EXPECT_FALSE(vornPlayTitleIntro(loop, CutsceneLoopRig::entry(kind)));
        // The device stops only the intro. The title exit before it still plays, unlike the
        // endings, where nothing begins.
        ASSERT_EQ(rig.started.size(), 1U);
        EXPECT_EQ(rig.started[0].front(), "title fade out");
        rig.expectBackAtTitle(before, kCutscenePlayerOptions, samples);
        EXPECT_NE(loop.title->screen, CutScreen::Notice);
        EXPECT_EQ(loop.title->noticeText, "");
        EXPECT_EQ(err.text().find("intro unavailable"), std::string::npos) << err.text();
    }
}

TEST(TitleChosenIntro, aTitleWithTooFewAnimationFramesFailsTheTitleExit) {
    CutsceneLoopRig rig;
    VornTitleLoop& loop = rig.open();
    loop.title->services.animationFrames.resize(7);
    // This exception leaves the call and does not become a notice, and it comes before the start
    // seam, so no cutscene is recorded.
    EXPECT_THROW(vornPlayTitleIntro(loop, CutsceneLoopRig::entry(CutEntryKind::HollinIntro)), std::out_of_range);
    EXPECT_TRUE(rig.started.empty());
}

}  // namespace
}  // namespace kestrin
