// One play session run whole over a written session installation: the start
// request and its refusals, the journey start's console lines and window
// title, F9 with and without a developer target and its refusals, a save
// that resumes to the same journey, the new-game publication (declined and
// accepted), the ways a session ends and what its callbacks answer once it
// is gone. The window runner is a scripted loop that calls the handler in
// the frame loop's order on fixed clocks.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/gameplay_providers.h"
#include "app/frame_handler.h"
#include "app/gameplay_services.h"
#include "log_once_memory.h"
#include "app/session_hooks.h"
#include "flow/event_flow.h"
#include "flow/journey/encounter_flow.h"
#include "formats/dos_text.h"
#include "front/title_flow.h"
#include "host/player_paths.h"
#include "host/system.h"
#include "input/input_keys.h"
#include "formats/asset_source.h"
#include "formats/font_format.h"
#include "model/character.h"
#include "model/item_catalog.h"
#include "model/party_state.h"
#include "model/world.h"
#include "saves/save_failure.h"
#include "saves/save_file.h"
#include "saves/save_format.h"
#include "saves/save_io.h"
#include "support/app/session_installation.h"
#include "support/host/scoped_env.h"
#include "support/host/stream_capture.h"
#include "view/map_composer.h"

namespace kestrin {
namespace {

using test::SessionInstallation;

// Both program.dosSeconds and the scripted wall clock start here, so a run counts no elapsed time
// until a test moves one of them. The value leaves room for the clock set back by an hour: 40,000
// - 3,600 is 36,400, still above zero in the unsigned type.
constexpr std::uint32_t kRunStartSeconds = 40'000;
constexpr std::uint32_t kRunSeed = 4242;

// What the scripted window runner hands the script: the loop's calls in the
// frame loop's order over the frame it last showed.
struct RunLoop {
    // These four refer to the window runner's own parameters, so a RunLoop must not outlive the
    // script call. Tests that call the session's callbacks after it has ended use the copies the
    // rig keeps in kept, keptStatus and keptIdle.
    const SdlWindow::FrameUpdateHandler& handler;
    const std::function<bool()>& escape;
    const std::function<std::optional<IndexedFrame>()>& idle;
    const std::function<std::string()>& status;
    // The frame last presented, null until the first show. It goes back with each delivered action
    // because the handler matches the frame by identity: an equal copy of it is refused, as
    // staleInputIsRefusedWithoutAnyChange shows.
    SdlWindow::Frame shown;
    std::uint64_t cycle = 0;

    // Presents `frame` and completes the previous frame's input.
    void show(const IndexedFrame& frame) {
        // The pointer is stored before the calls so that presented and completeInput get the same
        // frame. Presenting comes first because input is completed against a frame the handler
        // already knows to be on screen; a resumed session in particular takes no input before its
        // first frame was presented.
        shown = frame.sealed;
        handler.presented(shown);
        handler.completeInput(shown);
    }
    // An action on the shown frame with the handler's current generation.
    std::optional<IndexedFrame> act(const InputAction& action) {
        // The stamp is read at the moment of delivery, so an action sent through act carries the
        // current generation. Tests of stale input therefore go past act and call deliver with a
        // stamp or frame of their own.
        std::optional<IndexedFrame> next = handler.deliver(action, handler.frameStamp(), shown);
        // A refused action gives no frame, and then nothing is presented and shown stays as it
        // was, so the next action is still matched against the frame that is really on screen.
        if (next.has_value()) show(*next);
        return next;
    }
    // One loop iteration without input: cycle, idle frame, deadline,
    // finished query. True when the session is finished.
    bool tick() {
        // The counter is raised before use, so a script's first tick is cycle 1. On a session that
        // a failure has closed, beginCycle throws, and the exception leaves tick before the idle
        // update runs.
        handler.beginCycle(++cycle);
        if (std::optional<IndexedFrame> next = idle(); next.has_value()) show(*next);
        (void)handler.nextDeadline();
        return handler.finished();
    }
};

using RunScript = std::function<bool(RunLoop&)>;

// A session installation with a filled services bundle, the session's hooks,
// fixed clocks and seed, and a scripted window runner.
struct RunRig {
    // The initializers depend on the order in which the members are declared: data is copied,
    // sources opens it, and font and catalog are read through the assets that opening gave. Moving
    // one of these members up in the struct would read another before it exists.
    explicit RunRig(const SessionInstallation& installation = SessionInstallation{})
        : data(installation),
          assets(sources.open(data)),
          font(assets.readArchiveResource("fnt", VornSceneArchive::Vorn), assets.language()),
          catalog(loadVornItemCatalog(assets).catalog) {
        fingerprint = VornSaveFile::fingerprint(sources.installation());
        // The providers and hooks receive addresses of the rig's members, and the lambdas below
        // capture this. A RunRig must therefore stay where it was built; the tests keep it as a
        // local and never copy or move it.
        VornGameplayProviderSources from;
        from.programState = &program;
        from.assets = &assets;
        from.signature = fingerprint;
        from.font = &font;
        from.itemCatalog = &catalog;
        from.composer = &composer;
        // This is the address of the pointer and not of a camera. hooks.camera is assigned further
        // down, after the services are filled, and going through the slot lets that later
        // assignment be seen.
        from.cameraSlot = &hooks.camera;
        from.fixtureMob = &fixtureMob;
        // The bundle is filled before the flow hook, clocks, seed, outcome and runner are assigned
        // below, so the scripted ones replace whatever the filling put there. Filling it later
        // could overwrite them.
        vornFillGameplayServices(services, from);
        program.dosSeconds = kRunStartSeconds;

        std::filesystem::create_directories(sources.folder() / "protected");
        hooks.assets = &assets;
        hooks.font = &font;
        hooks.programState = &program;
        hooks.installation = &sources.installation();
        hooks.fingerprint = &fingerprint;
        hooks.protectedFolder = sources.folder() / "protected";
        hooks.services = &services;
        hooks.camera = &startCamera;
        hooks.withoutSessionEntry = true;
        // The tests reach the session's flow through its hook.
        services.flowHook = [this, hook = vornSessionFlowHook(hooks)](VornEventFlow& f, const VornCamera& camera) {
            // The flow is stored first, the session's own hook then prepares it, and a test's
            // change runs last, so that change acts on the flow in the state in which the session
            // is about to use it.
            flow = &f;
            hook(f, camera);
            if (afterFlowHook) afterFlowHook(f);
        };
        // Time stands still unless a test adds to milliseconds, so timers such as the death scene
        // or the wait for the writer lock advance just as far as a script says. The nanosecond
        // clock is derived from the same field to keep the two in step: 1,000 ms reads as
        // 1,000,000,000 ns.
        services.milliseconds = [this] { return milliseconds; };
        services.nanoseconds = [this] { return milliseconds * 1'000'000; };
        services.seedProvider = [] { return kRunSeed; };
        services.outcome = &outcome;
        services.windowRunner = [this](const IndexedFrame& first, const SdlWindow::FrameUpdateHandler& handler,
                                       const std::function<bool()>& escape,
                                       const std::function<std::optional<IndexedFrame>()>& idle,
                                       const std::function<std::string()>& status) {
            // Counted on entry, so runs stays 0 when a start is refused or declined before the
            // window would open. Tests use that to tell an early refusal from a session that ran
            // and then failed.
            ++runs;
            // Copies, not references: the callbacks are called again after playGameplay has
            // returned, when the runner's parameters are gone.
            kept = handler;
            keptStatus = status;
            keptIdle = idle;
            // The title is taken before the first frame is shown and again after the script, so
            // titles.front() is the opening title. A script that throws skips the second entry.
            titles.push_back(status());
            RunLoop loop{handler, escape, idle, status, nullptr, 0};
            loop.show(first);
            // Without a script the loop ends at once with true, which playGameplay turns into
            // status 0. A script that returns false stands for a failed window loop and gives
            // status 4.
            const bool result = script ? script(loop) : true;
            titles.push_back(status());
            return result;
        };
    }

    // A journey at the region's entry with the fixed seed.
    std::int32_t playJourney(std::optional<std::filesystem::path> savePath = std::nullopt) {
        // The arguments after the path are the restore flag, the journey entry and the seed
        // override. Entry 3 decides where play begins: the start camera is on map 1 at 1,1, yet
        // the session opens on map 23 at X=9 Y=11. With no override the seed comes from
        // seedProvider.
        return application.playGameplay(services, startCamera, savePath, false, 3, std::nullopt);
    }
    // Saves a journey at the region's entry with F9 into `path` and reads
    // the file back; the script and the titles are left empty.
    std::shared_ptr<VornSaveSnapshot> savedJourney(const std::filesystem::path& path) {
        // The script returns whether F9 was answered, so a save that did not happen makes the
        // runner report a failed loop, and the status check below fails instead of a later read of
        // a missing file being the first sign.
        script = [](RunLoop& loop) { return loop.act(SaveGameAction{}).has_value(); };
        std::ostringstream sink;
        // The helper's console lines go into a throwaway buffer, so a test that afterwards looks
        // for "Resumed" or "F9 saves" does not find lines of this preparing run. The old buffer is
        // put back before sink goes out of scope.
        std::streambuf* previous = std::cout.rdbuf(sink.rdbuf());
        const std::int32_t status = playJourney(path);
        std::cout.rdbuf(previous);
        // The rig is used for a second session after this, so the script, titles and run count are
        // cleared: titles.front() must be the opening title of the session under test and not of
        // this one.
        script = {};
        titles.clear();
        runs = 0;
        EXPECT_EQ(status, 0);
        return std::make_shared<VornSaveSnapshot>(VornSaveFile::read(path));
    }
    // Makes the bundle a title session's that loads `snapshot` from slot 2.
    void loadFromTitle(std::shared_ptr<VornSaveSnapshot> snapshot) {
        // The snapshot is shared with the test, not written anywhere. The session resumes from it
        // although resume also passes a path, which then serves as the name in messages and need
        // not exist as a file.
        services.snapshot = std::move(snapshot);
        services.entrySlot = 2;
    }
    // Restoring goes with entry 0 and no seed: entry 3 with restore is refused with "Encounter
    // entry cannot resume", and a seed needs a journey entry. The start camera is passed along,
    // but the resumed game stands where its save says.
    std::int32_t resume(const std::filesystem::path& savePath) {
        return application.playGameplay(services, startCamera, savePath, true, 0, std::nullopt);
    }

    // Declared first so that it is in force before the sources, hooks and services are built, and
    // is destroyed after them.
    test::PlayerEnvironment environment;
    SessionInstallation data;
    test::SessionSource sources;
    // A reference to what sources.open returned in the constructor, so sources has to stay
    // declared above it and above the members read through it.
    VornAssetSource& assets;
    VornFontFormat font;
    VornItemCatalog catalog;
    HollinMapComposer composer;
    // The clock of program reads this field at each sample, so a test can move the time after the
    // rig is built, for example to 5 for a wrapped clock or an hour back. It is declared before
    // program so that a sample never reads an uninitialized value.
    std::uint32_t now = kRunStartSeconds;
    std::uint32_t hundredths = 0;
    VornProgramState program{VornWallClock::fromSamples([this] {
        VornWallClock::Sample sample;
        sample.dosSeconds = now;
        sample.hundredths = hundredths;
        return sample;
    })};
    VornSaveResourceSignature fingerprint;
    VornCamera startCamera{VornMapIdentity(VornSide::Hollin, 1), 1, 1, VornDirection::North};
    std::optional<std::vector<std::uint8_t>> fixtureMob;
    VornSessionHookState hooks;
    VornGameplayServices services;
    // The session writes into this through services.outcome. It lives in the rig because tests
    // read it after playGameplay has returned, and the rig does not reset it between two sessions.
    VornSessionOutcome outcome;
    Application application;
    std::uint64_t milliseconds = 1'000;
    RunScript script;
    int runs = 0;
    std::vector<std::string> titles;
    SdlWindow::FrameUpdateHandler kept;
    std::function<std::string()> keptStatus;
    std::function<std::optional<IndexedFrame>()> keptIdle;
    VornEventFlow* flow = nullptr;  // the running session's, while it runs
    std::function<void(VornEventFlow&)> afterFlowHook;  // a test's change as the session starts

    // Gives the session the in-game control panel and the slot publisher of
    // its hooks; the panel last built is kept in `panel`.
    void enablePanel() {
        // The factory made from the hooks does the building; this wrapper just notes the address
        // on the way out. Ownership passes to the session with the returned pointer, so panel
        // merely observes and is to be read while that panel is open. Opening the panel again
        // replaces the address.
        services.controlPanelFactory = [this, factory = vornSessionPanelFactory(hooks)](
                                           const IndexedFrame& frame, bool combat, bool restricted, bool allowed,
                                           std::optional<std::uint32_t> slot, const std::string& name) {
            std::unique_ptr<VornTitleFlow> built = factory(frame, combat, restricted, allowed, slot, name);
            panel = built.get();
            return built;
        };
        // Assigned here, so a test that wants a failing or counting publisher has to set its own
        // after enablePanel; set earlier, it would be overwritten.
        services.slotPublisher = vornSessionSlotPublisher(hooks);
    }
    // Null until the factory has built a panel. Scripts test for that after a failed expectation,
    // since EXPECT does not stop the script and the next line would go through a null pointer.
    VornTitleFlow* panel = nullptr;
};

// A session installation whose module gives the control panel its window.
SessionInstallation runPanelInstallation() {
    SessionInstallation data;
    // Set on the installation before it goes to RunRig, because the rig copies it and opens its
    // assets from that copy inside the constructor. A test that also changes a module text does so
    // at the same point.
    data.module.code.windows[23] = {40, 30, 240, 120};
    return data;
}

// Opens the panel over the shown frame and hands it `entry` as the panel's
// own input would; the next action on the panel acts on it.
std::optional<IndexedFrame> runPanelEntry(RunRig& rig, RunLoop& loop, const VornSessionEntry& entry) {
    EXPECT_TRUE(loop.act(ControlPanelAction{}).has_value());
    if (rig.panel == nullptr) return std::nullopt;
    // The entry is planted directly, which skips the menus and the typing of a name. The
    // acknowledge that follows is just the next action on the panel; while handling it the session
    // finds the pending entry and carries it out.
    rig.panel->pendingEntry = entry;
    return loop.act(AcknowledgeAction{});
}

// Runs idle iterations until the resumed input is completed or the session
// finishes; a bounded number of iterations.
void runSettle(RunLoop& loop) {
    // Only a finished session leaves early. A running one goes through all eight ticks, and
    // whether its input was completed is not checked here; the caller learns that from its next
    // action. The bound keeps a session that never settles from hanging the test.
    for (int i = 0; i < 8; ++i) {
        if (loop.tick()) return;
    }
}

std::string runPathText(const std::filesystem::path& path) {
    // In C++20 u8string gives char8_t text, which does not convert to std::string, so the bytes
    // are copied one by one. The result is the UTF-8 form in which paths are expected in titles,
    // console lines and errors.
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

bool runSameTreasure(const VornTreasureStagingState& a, const VornTreasureStagingState& b) {
    // The revision is compared along with the contents, so a treasure that was changed and then
    // given its old amounts under a new revision still counts as different.
    return a.revision == b.revision && a.staging.gold.get() == b.staging.gold.get() &&
           a.staging.gems.get() == b.staging.gems.get() && a.staging.ready.get() == b.staging.ready.get() &&
           a.staging.recipient.get() == b.staging.recipient.get() && a.staging.weapons == b.staging.weapons;
}

TEST(SessionRun, aJourneyStartPrintsItsMapAndTitlesTheWindow) {
    RunRig rig;
    test::StreamCapture out(std::cout);
    test::StreamCapture err(std::cerr);
    EXPECT_EQ(rig.playJourney(), 0) << err.text();
    EXPECT_EQ(rig.runs, 1);
    // Direction 3 is West: the resume point test reads a save from the same place back as a camera
    // at 9, 11 facing West.
    EXPECT_NE(out.text().find("Map 23 (Hollin): camera X=9 Y=11 direction=3\n"), std::string::npos) << out.text();
    EXPECT_NE(out.text().find("Setup "), std::string::npos);
    // An ASSERT because front() of an empty vector is undefined; the test has to stop here if the
    // window never opened.
    ASSERT_FALSE(rig.titles.empty());
    EXPECT_TRUE(rig.titles.front().starts_with("Kestrin - Map 23 - ")) << rig.titles.front();
    // No save path was given, so the title must not offer F9 as a way to save.
    EXPECT_EQ(rig.titles.front().find("F9"), std::string::npos);
}


struct RunRefusalCase {
    const char* name;
    std::function<void(RunRig&)> setup;
    bool restore;
    // 0 asks for plain map exploration and 3 for a journey. Several refusals come from combining 0
    // with something that needs a journey, such as a seed or a new game.
    std::uint32_t entry;
    // Empty and 0 are different requests: no override is accepted, while an override of 0 is
    // refused as an invalid seed.
    std::optional<std::uint32_t> seed;
    // Decides two things, the path handed to playGameplay and the bracketed path expected in the
    // error text.
    bool withSavePath;
    const char* message;
};

TEST(SessionRun, refusedStartRequestsFailWithTheirTextAndKeepThePendingTreasure) {
    // Some requests break two rules and so fix the order of the checks. "New game restoring" has
    // the same arguments as "journey entry resuming" plus a difficulty, and the start
    // configuration text wins over "Encounter entry cannot resume". Reordering the checks in the
    // start request changes which text appears here.
    const std::vector<RunRefusalCase> cases{
        {"snapshot without restore", [](RunRig& r) { r.services.snapshot = std::make_shared<VornSaveSnapshot>(); },
         false, 0, std::nullopt, false, "Invalid title session configuration"},
        {"slot writer without difficulty",
         [](RunRig& r) { r.services.slotWriter = [](const VornSaveSnapshot&, const std::function<void()>&) { return true; }; },
         false, 3, std::nullopt, false, "Invalid title session configuration"},
        {"new game without a journey", [](RunRig& r) { r.services.difficulty = VornDifficulty::Adventurer; }, false, 0,
         std::nullopt, false, "Invalid original start configuration"},
        {"new game with a seed", [](RunRig& r) { r.services.difficulty = VornDifficulty::Warrior; }, false, 3, 9U,
         false, "Invalid original start configuration"},
        {"new game of difficulty 2", [](RunRig& r) { r.services.difficulty = static_cast<VornDifficulty>(2); }, false,
         3, std::nullopt, false, "Invalid original start configuration"},
        {"new game restoring", [](RunRig& r) { r.services.difficulty = VornDifficulty::Adventurer; }, true, 3,
         std::nullopt, true, "Invalid original start configuration"},
        {"new game with a fixture camera",
         [](RunRig& r) {
             // Difficulty, entry and seed are those of a valid new game, so the camera alone
             // causes the refusal. The saveable session further down has the same camera without a
             // difficulty and gets the same text.
             r.services.difficulty = VornDifficulty::Adventurer;
             r.services.fixtureCamera = VornCamera(VornMapIdentity(VornSide::Hollin, 23), 2, 2, VornDirection::East);
         },
         false, 3, std::nullopt, false, "Event developer sessions require isolated unsaveable owners"},
        {"journey entry resuming", [](RunRig&) {}, true, 3, std::nullopt, true, "Encounter entry cannot resume"},
        {"fixture camera of a saveable session",
         [](RunRig& r) {
             r.services.fixtureCamera = VornCamera(VornMapIdentity(VornSide::Hollin, 23), 2, 2, VornDirection::East);
         },
         false, 3, std::nullopt, false, "Event developer sessions require isolated unsaveable owners"},
        {"seed 0", [](RunRig&) {}, false, 3, 0U, false, "Invalid Journey seed override"},
        {"seed without a journey", [](RunRig&) {}, false, 0, 5U, false, "Invalid Journey seed override"},
        {"resume without a save path even with a snapshot",
         [](RunRig& r) { r.services.snapshot = std::make_shared<VornSaveSnapshot>(); }, true, 0, std::nullopt, false,
         "Resume requires a save path"},
    };
    for (const RunRefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        RunRig rig;
        c.setup(rig);
        // The treasure gets values unlike a fresh one (gold 77, revision 9), so a refusal that
        // left it reset, or raised its revision, would show in the comparison at the end.
        rig.program.pendingTreasure.staging.gold = 77;
        rig.program.pendingTreasure.revision = 9;
        VornTreasureStagingState before;
        before.staging.gold = 77;
        before.revision = 9;
        // No file of this name is written. The cases that pass the path must be refused for the
        // request itself; a start that read the save first would fail with another text.
        const std::filesystem::path path = rig.sources.folder() / "absent.kvsave";
        test::StreamCapture err(std::cerr);
        test::StreamCapture out(std::cout);
        const std::int32_t status = rig.application.playGameplay(
            rig.services, rig.startCamera, c.withSavePath ? std::optional(path) : std::nullopt, c.restore, c.entry,
            c.seed);
        EXPECT_EQ(status, 3);
        const std::string where = c.withSavePath ? " [" + runPathText(path) + "]" : "";
        EXPECT_EQ(err.text(), "Gameplay startup failed" + where + ": " + c.message + "\n");
        // Status 3 alone would not show when the start failed; a run count of 0 proves that no
        // window was opened for a refused request.
        EXPECT_EQ(rig.runs, 0);
        EXPECT_TRUE(runSameTreasure(rig.program.pendingTreasure, before));
    }
}

// F9 without a file to save into says so in the title, on the view as a
// notice (in a game of the title's slots in the player's words: it saves
// from the control panel) and in the log once a run, however often it is
// pressed and in however many of the run's sessions; the next key puts the
// notice away.
TEST(SessionRun, f9WithoutATargetSaysSoOnTheViewAndOnceInTheLogAndGoesOn) {
    const std::string refusal = "No developer save target configured. Use --save-file <path>.";
    // The record of lines logged once outlives a session, so what other tests logged is forgotten
    // here. It is deliberately not cleared inside the loop, because the second session must find
    // the refusal already logged.
    test::forgetLinesLoggedOnce();
    // The order matters: the developer session runs first and is expected to log the refusal, and
    // the slot game then expects an empty error stream. Swapping the two would swap those
    // expectations.
    for (const bool slotGame : {false, true}) {
        SCOPED_TRACE(slotGame ? "a game of the title's slots" : "a developer session");
        RunRig rig;
        if (slotGame) rig.services.committedSlot = 2;
        std::optional<IndexedFrame> before;
        std::vector<std::optional<IndexedFrame>> answers;
        std::vector<std::string> notices;
        std::string title;
        rig.script = [&](RunLoop& loop) {
            // A turn gives a frame of the view without a notice, to which the answers to F9 are
            // compared. It is done first because after the first press the view already carries
            // the notice.
            before = loop.act(NavigationAction{NavigationAction::TurnLeft});
            for (int press = 0; press < 3; ++press) {
                answers.push_back(loop.act(SaveGameAction{}));
                notices.push_back(rig.flow->terminalNotice);
            }
            title = loop.status();
            // An ordinary key clears the notice. With the three presses this makes four entries in
            // notices, the last of them empty.
            loop.act(NavigationAction{NavigationAction::TurnRight});
            notices.push_back(rig.flow->terminalNotice);
            return true;
        };
        test::StreamCapture out(std::cout);
        test::StreamCapture err(std::cerr);
        ASSERT_EQ(rig.playJourney(), 0) << err.text();
        // The second session's refusal was logged by the first.
        EXPECT_EQ(err.text(), slotGame ? "" : refusal + "\n");
        EXPECT_EQ(title, "Kestrin - " + refusal);
        // Whole: the log says nothing of a notice shown in part.
        const std::string shown = slotGame ? kVornF9SlotGameNotice : kVornF9NoTargetNotice;
        EXPECT_EQ(notices, (std::vector<std::string>{shown, shown, shown, ""}));
        ASSERT_TRUE(before.has_value());
        ASSERT_EQ(answers.size(), 3u);
        for (const std::optional<IndexedFrame>& answer : answers) {
            // A refused F9 still answers with a frame, since the notice has to be drawn. That the
            // pixels differ from the view before shows that it really is on the picture and not
            // just in terminalNotice.
            ASSERT_TRUE(answer.has_value());
            EXPECT_NE(answer->pixels, before->pixels);
        }
    }
}

// Everything of a saved game that the player would notice after loading it.
void runExpectSameGame(const VornSaveSnapshot& a, const VornSaveSnapshot& b) {
    EXPECT_EQ(a.camera, b.camera);
    EXPECT_EQ(a.party, b.party);
    EXPECT_EQ(a.roster, b.roster);
    EXPECT_EQ(a.food, b.food);
    // An ASSERT in this helper leaves the helper alone and not the calling test, which is enough
    // to keep the lines below from reading an empty journey.
    ASSERT_TRUE(a.journey.has_value());
    ASSERT_TRUE(b.journey.has_value());
    // Equal random state means the resumed game would go on to draw the same numbers. Play time
    // and name are not compared, so a difference there does not fail this check.
    EXPECT_EQ(a.journey->random, b.journey->random);
    EXPECT_EQ(a.journey->purse, b.journey->purse);
}

TEST(SessionRun, f9WithATargetSavesAndTheFileResumesTheSameJourney) {
    RunRig rig;
    const std::filesystem::path path = rig.sources.folder() / "journey.kvsave";
    std::optional<IndexedFrame> answer;
    std::string title;
    rig.script = [&](RunLoop& loop) {
        answer = loop.act(SaveGameAction{});
        title = loop.status();
        return true;
    };
    {
        // The block ends the first session's captures before the second's begin, so the lines
        // looked for after the resume cannot come from the first run.
        test::StreamCapture out(std::cout);
        test::StreamCapture err(std::cerr);
        ASSERT_EQ(rig.playJourney(path), 0) << err.text();
        EXPECT_NE(out.text().find("F9 saves and replaces " + runPathText(path) + "\n"), std::string::npos);
        EXPECT_NE(out.text().find("Saved [" + runPathText(path) + "]\n"), std::string::npos) << out.text();
        EXPECT_EQ(err.text(), "");
    }
    EXPECT_TRUE(rig.titles.front().ends_with(" - F9 saves and replaces " + runPathText(path))) << rig.titles.front();
    EXPECT_EQ(title, "Kestrin - Saved [" + runPathText(path) + "]");
    EXPECT_TRUE(answer.has_value());
    // Read before the second session starts, because that session saves over the same path.
    // Reading later would compare the new file with itself.
    const VornSaveSnapshot first = VornSaveFile::read(path);

    // The resumed session refuses input until its first frame was presented
    // and the idle update completed the resumed exploration input; then F9
    // saves the same game again.
    std::optional<IndexedFrame> early;
    std::optional<InputContext> earlyContext;
    rig.script = [&](RunLoop& loop) {
        // Sent before a tick has run, so the resumed input is still open and F9 has to be refused.
        // After runSettle the same key is answered, which shows that the refusal was one of
        // timing.
        early = loop.act(SaveGameAction{});
        earlyContext = loop.handler.inputContext(loop.shown);
        runSettle(loop);
        answer = loop.act(SaveGameAction{});
        return true;
    };
    test::StreamCapture out(std::cout);
    test::StreamCapture err(std::cerr);
    ASSERT_EQ(rig.resume(path), 0) << err.text();
    EXPECT_NE(out.text().find("Resumed " + runPathText(path) + "\n"), std::string::npos) << out.text();
    EXPECT_NE(out.text().find("Map 23 (Hollin): camera X=9 Y=11 direction=3\n"), std::string::npos);
    EXPECT_FALSE(early.has_value());
    ASSERT_TRUE(earlyContext.has_value());
    EXPECT_FALSE(earlyContext->acceptsInput);
    EXPECT_FALSE(earlyContext->navigateWhileBusy);
    EXPECT_TRUE(answer.has_value());
    // The path now holds what the resumed session saved, so this compares the game before the
    // resume with the game after it.
    runExpectSameGame(first, VornSaveFile::read(path));
}

TEST(SessionRun, aDeclinedNewGamePublicationReturns5AndRestoresThePendingTreasure) {
    RunRig rig;
    rig.services.difficulty = VornDifficulty::Warrior;
    rig.services.saveName = "Alpha";
    rig.services.entrySlot = 4;
    int offered = 0;
    // Called with the first snapshot before the window opens. Its answer decides the start: false
    // ends playGameplay with status 5 and no window, true lets the session run.
    rig.services.slotWriter = [&](const VornSaveSnapshot& snapshot, const std::function<void()>& check) {
        ++offered;
        check();
        EXPECT_EQ(snapshot.name, std::optional<std::string>("Alpha"));
        return false;
    };
    // Gold 120, gems 3 and revision 41 stand for treasure pending from before. Starting a new game
    // must not cost the player that treasure when the publication is declined, so each of the
    // three has to come back.
    rig.program.pendingTreasure.staging.gold = 120;
    rig.program.pendingTreasure.staging.gems = 3;
    rig.program.pendingTreasure.revision = 41;
    VornTreasureStagingState before;
    before.staging.gold = 120;
    before.staging.gems = 3;
    before.revision = 41;
    test::StreamCapture out(std::cout);
    test::StreamCapture err(std::cerr);
    EXPECT_EQ(rig.application.playGameplay(rig.services, rig.startCamera, std::nullopt, false, 3, std::nullopt), 5);
    EXPECT_EQ(err.text(), "");
    EXPECT_EQ(offered, 1);
    EXPECT_EQ(rig.runs, 0);
    EXPECT_TRUE(runSameTreasure(rig.program.pendingTreasure, before));
    EXPECT_EQ(rig.program.dosSeconds, kRunStartSeconds);
}

TEST(SessionRun, anAcceptedPublicationCountsPlayTimeAcrossAWrappedClockAndCommitsTheSlot) {
    RunRig rig;
    rig.services.difficulty = VornDifficulty::Warrior;
    rig.services.saveName = "Alpha";
    rig.services.entrySlot = 4;
    std::optional<VornSaveSnapshot> written;
    rig.services.slotWriter = [&](const VornSaveSnapshot& snapshot, const std::function<void()>& check) {
        check();
        // The snapshot arrives by reference for the length of the call, so it is copied to be
        // examined after the session.
        written = snapshot;
        return true;
    };
    // This is 6 seconds before the 32-bit clock runs over at 4,294,967,296, and now is 5 seconds
    // after it; 6 + 5 gives the 11 seconds expected as play time.
    rig.program.dosSeconds = 4'294'967'290U;
    rig.now = 5;
    test::StreamCapture out(std::cout);
    test::StreamCapture err(std::cerr);
    const std::int32_t status =
        rig.application.playGameplay(rig.services, rig.startCamera, std::nullopt, false, 3, std::nullopt);
    // Stored 0, last 4,294,967,290, now 5: the clock wrapped forward by 11.
    ASSERT_TRUE(written.has_value());
    ASSERT_TRUE(written->journey.has_value());
    EXPECT_EQ(written->journey->playTime, 11U);
    EXPECT_EQ(written->name, std::optional<std::string>("Alpha"));
    ASSERT_EQ(status, 0) << err.text();
    // Once the publication is accepted, the program's last reading has moved up to the clock, so
    // the 11 seconds already counted are not counted again from the old value.
    EXPECT_EQ(rig.program.dosSeconds, 5U);
    // A title session's window shows the program name only.
    EXPECT_EQ(rig.titles.front(), "Kestrin");
}

TEST(SessionRun, aClockSetBackCountsNoPlayTimeInTheFirstSnapshot) {
    RunRig rig;
    rig.services.difficulty = VornDifficulty::Warrior;
    rig.services.saveName = "Alpha";
    rig.services.entrySlot = 4;
    std::optional<VornSaveSnapshot> written;
    // Declining is enough here: the snapshot is already in hand, so no window has to run and
    // status 5 is the expected end.
    rig.services.slotWriter = [&](const VornSaveSnapshot& snapshot, const std::function<void()>&) {
        written = snapshot;
        return false;
    };
    // The clock reads 36,400 against a last reading of 40,000. A plain unsigned difference would
    // be 4,294,963,696 seconds, so a step back has to be told apart from the small forward step of
    // a wrapped clock and counted as 0.
    rig.now = kRunStartSeconds - 3'600;  // the end of summer time
    test::StreamCapture out(std::cout);
    test::StreamCapture err(std::cerr);
    EXPECT_EQ(rig.application.playGameplay(rig.services, rig.startCamera, std::nullopt, false, 3, std::nullopt), 5)
        << err.text();
    ASSERT_TRUE(written.has_value() && written->journey.has_value());
    EXPECT_EQ(written->journey->playTime, 0U);
}

TEST(SessionRun, aTitleLoadResumesTheSharedSnapshotWithoutReadingTheFile) {
    RunRig rig;
    const std::filesystem::path path = rig.sources.folder() / "slot-2.kvsave";
    std::shared_ptr<VornSaveSnapshot> snapshot = rig.savedJourney(path);
    // The name is given to the object in memory and was not in the file, so "Resumed Gate" on the
    // console can come from the shared snapshot alone. Removing the file next makes an attempt to
    // read it fail.
    snapshot->name = "Gate";
    std::filesystem::remove(path);
    rig.loadFromTitle(snapshot);
    test::StreamCapture out(std::cout);
    test::StreamCapture err(std::cerr);
    ASSERT_EQ(rig.resume(path), 0) << err.text();
    EXPECT_NE(out.text().find("Resumed Gate\n"), std::string::npos) << out.text();
    EXPECT_EQ(out.text().find("F9 saves and replaces"), std::string::npos);
    EXPECT_EQ(rig.titles.front(), "Kestrin");
}

TEST(SessionRun, theLoopsResultAndFailuresGiveTheStatus) {
    struct Case {
        const char* name;
        bool titleSession;
        // Stands for the window loop: it either returns the loop's result or throws. The same
        // exception gives 3 in a developer session and 4 in one loaded from the title.
        std::function<bool()> outcome;
        std::int32_t status;
    };
    const std::vector<Case> cases{
        {"loop failed", false, [] { return false; }, 4},
        {"developer loop throws", false, []() -> bool { throw std::runtime_error("window lost"); }, 3},
        {"title loop throws", true, []() -> bool { throw std::runtime_error("window lost"); }, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunRig rig;
        const std::filesystem::path path = rig.sources.folder() / "journey.kvsave";
        std::string where;
        if (c.titleSession) {
            // A title session resumes with a path, so its error text carries that path in
            // brackets. The developer cases run without a path and leave where empty.
            rig.loadFromTitle(rig.savedJourney(path));
            where = " [" + runPathText(path) + "]";
        }
        rig.script = [&](RunLoop&) { return c.outcome(); };
        test::StreamCapture out(std::cout);
        test::StreamCapture err(std::cerr);
        const std::int32_t status =
            c.titleSession ? rig.resume(path)
                           : rig.application.playGameplay(rig.services, rig.startCamera, std::nullopt, false, 3,
                                                          std::nullopt);
        EXPECT_EQ(status, c.status);
        // Status 4 has two sources. A loop that returned false has written nothing to the error
        // stream, while a title session whose loop threw reports the exception's text, so the
        // status alone does not say which text to expect.
        if (c.status == 4 && !c.titleSession) {
            EXPECT_EQ(err.text(), "");
        } else {
            EXPECT_EQ(err.text(), "Gameplay startup failed" + where + ": window lost\n");
        }
    }
}

TEST(SessionRun, callbacksKeptAfterTheSessionDoNothing) {
    for (const bool plain : {false, true}) {
        SCOPED_TRACE(plain ? "plain title" : "developer title");
        RunRig rig;
        const std::filesystem::path path = rig.sources.folder() / "journey.kvsave";
        if (plain) rig.loadFromTitle(rig.savedJourney(path));
        test::StreamCapture out(std::cout);
        test::StreamCapture err(std::cerr);
        // After this call the session is gone, while the rig still holds copies of its callbacks.
        // They must notice that and answer without touching the session's state.
        ASSERT_EQ(plain ? rig.resume(path) : rig.playJourney(), 0) << err.text();
        EXPECT_EQ(rig.keptStatus(), plain ? "Kestrin" : "Kestrin - Session closed");
        EXPECT_FALSE(rig.kept.action(SaveGameAction{}).has_value());
        EXPECT_FALSE(rig.kept.actionFor(SaveGameAction{}, 1, nullptr).has_value());
        EXPECT_TRUE(rig.kept.finished());
        EXPECT_FALSE(rig.kept.stillCurrent());
        EXPECT_FALSE(rig.kept.nextDeadline().has_value());
        // This differs from a session that a failure closed while its loop was still running:
        // there beginCycle throws "Gameplay session is closed", here it does nothing.
        EXPECT_NO_THROW(rig.kept.beginCycle(99));
        EXPECT_FALSE(rig.keptIdle().has_value());
    }
}

TEST(SessionRun, anEndingScoreEndsTheSessionWithTheEndingsKindAndScore) {
    struct Case {
        std::uint32_t request;
        VornSessionOutcome::Kind kind;
    };
    // The requests 0, 4 and 2 each have an ending of their own, and 9 stands for a number without
    // one, which falls back to the Hollin ending.
    for (const Case& c : {Case{0, VornSessionOutcome::Kind::HollinEnding}, Case{4, VornSessionOutcome::Kind::UmbraneEnding},
                          Case{2, VornSessionOutcome::Kind::WorldEnding}, Case{9, VornSessionOutcome::Kind::HollinEnding}}) {
        SCOPED_TRACE(c.request);
        RunRig rig;
        bool finished = false;
        std::optional<IndexedFrame> after;
        rig.script = [&](RunLoop& loop) {
            rig.flow->endingKind = c.request;
            // The score is what ends the session; the kind merely selects which ending is
            // reported. The resume point test sets a score without a kind and finishes all the
            // same.
            rig.flow->endingScore = 31'337;
            finished = loop.handler.finished();
            // Sent after the ending was noticed, so F9 must be refused even though the loop has
            // not returned yet.
            after = loop.act(SaveGameAction{});
            return true;
        };
        test::StreamCapture out(std::cout);
        test::StreamCapture err(std::cerr);
        ASSERT_EQ(rig.playJourney(), 0) << err.text();
        EXPECT_TRUE(finished);
        EXPECT_FALSE(after.has_value());
        EXPECT_EQ(rig.outcome.kind, c.kind);
        EXPECT_EQ(rig.outcome.endingScore, 31'337U);
    }
}


struct RunF9Case {
    const char* name;
    std::function<void(RunRig&)> setup;
    std::uint32_t entry;
    std::function<void(RunLoop&)> before;  // actions before F9
    bool withFrame;                        // F9 on the shown frame, else with no frame
    std::string title;
    bool answers;
    bool onErrorStream;
};

TEST(SessionRunF9, everyRefusalSetsItsExactTitle) {
    // The title is built from the reason: "disabled in the monster fixture" becomes "Saving is
    // disabled in the monster fixture.", so a reason has to be worded to follow "Saving is" and
    // carries no period. Entry 0 makes the other two cases map exploration, which has no journey
    // to save.
    const std::vector<RunF9Case> cases{
        {"saving disabled", [](RunRig& r) { r.services.savingDisabledReason = "disabled in the monster fixture"; }, 3,
         [](RunLoop&) {}, true, "Kestrin - Saving is disabled in the monster fixture.", true, true},
        {"map exploration with a frame", [](RunRig&) {}, 0, [](RunLoop&) {}, true,
         "Kestrin - Map exploration cannot save.", true, true},
        {"map exploration without a frame", [](RunRig&) {}, 0, [](RunLoop&) {}, false,
         "Kestrin - Map exploration cannot save.", true, true},
    };
    for (const RunF9Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each a run of its own, whose log has the refusal once.
        test::forgetLinesLoggedOnce();
        RunRig rig;
        c.setup(rig);
        std::optional<IndexedFrame> answer;
        std::string title;
        rig.script = [&](RunLoop& loop) {
            c.before(loop);
            // The call without a frame bypasses act. Map exploration answers it like one with a
            // frame, whereas in a journey the same call is refused without a change of title.
            answer = c.withFrame ? loop.act(SaveGameAction{}) : loop.handler.action(SaveGameAction{});
            title = loop.status();
            return true;
        };
        test::StreamCapture out(std::cout);
        test::StreamCapture err(std::cerr);
        ASSERT_EQ(rig.application.playGameplay(rig.services, rig.startCamera, std::nullopt, false, c.entry,
                                               std::nullopt),
                  0)
            << err.text();
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(answer.has_value(), c.answers);
        // The error line is the title without its first ten characters, "Kestrin - ", so title and
        // log are held to the same wording.
        const std::string line = c.title.substr(std::string("Kestrin - ").size()) + "\n";
        EXPECT_EQ(err.text(), c.onErrorStream ? line : "");
    }
}

TEST(SessionRunF9, aSignedInPartyStartsAtTheInnWhereF9IsRefused) {
    RunRig rig;
    // The present provider is copied into the lambda before the assignment replaces it. Calling
    // the member from inside the lambda instead would call the lambda itself without end.
    rig.services.resources.partyStateProvider = [provider = rig.services.resources.partyStateProvider] {
        VornPartyState party = provider();
        party.innSignedIn = true;
        return party;
    };
    rig.program.innMusic = true;
    std::optional<IndexedFrame> answer;
    std::string title;
    bool innOpen = false;
    rig.script = [&](RunLoop& loop) {
        // Read at the very start of the script, before an action or tick, so the Inn must already
        // be open when the first frame is shown.
        innOpen = rig.flow->innUi != nullptr;
        answer = loop.act(SaveGameAction{});
        title = loop.status();
        return true;
    };
    test::StreamCapture out(std::cout);
    test::StreamCapture err(std::cerr);
    ASSERT_EQ(rig.playJourney(), 0) << err.text();
    EXPECT_TRUE(innOpen);
    EXPECT_TRUE(rig.program.innMusic);  // kept for the Inn's song
    // At the Inn F9 gives no new frame and the refusal shows in the title, unlike the refusals in
    // the open world, which answer with a frame that carries a notice.
    EXPECT_FALSE(answer.has_value());
    EXPECT_EQ(title, "Kestrin - Cannot save during service or pending presentation.");
}

TEST(SessionRunF9, aPartyNotSignedInClearsTheInnSong) {
    RunRig rig;
    // Stands for a song still marked as playing from earlier. Since this party is not signed in at
    // the Inn, starting the journey has to clear the mark.
    rig.program.innMusic = true;
    test::StreamCapture out(std::cout);
    test::StreamCapture err(std::cerr);
    ASSERT_EQ(rig.playJourney(), 0) << err.text();
    EXPECT_FALSE(rig.program.innMusic);
}

TEST(SessionRunF9, staleInputIsRefusedWithoutAnyChange) {
    RunRig rig;
    const std::filesystem::path path = rig.sources.folder() / "journey.kvsave";
    std::optional<IndexedFrame> otherFrame;
    std::optional<IndexedFrame> oldGeneration;
    std::optional<IndexedFrame> noFrame;
    std::string title;
    rig.script = [&](RunLoop& loop) {
        // The copy has equal pixels but is another object. Its refusal shows that frames are
        // compared by identity and not by content.
        const auto other = std::make_shared<const IndexedFrame>(*loop.shown);
        otherFrame = loop.handler.deliver(SaveGameAction{}, loop.handler.frameStamp(), other);
        // The frame is the right one and the generation is off by one, so this fails on the stamp
        // alone.
        oldGeneration = loop.handler.deliver(SaveGameAction{}, *loop.handler.frameStamp() + 1, loop.shown);
        // In a journey F9 needs the frame it was pressed on.
        noFrame = loop.handler.action(SaveGameAction{});
        title = loop.status();
        return true;
    };
    test::StreamCapture out(std::cout);
    test::StreamCapture err(std::cerr);
    ASSERT_EQ(rig.playJourney(path), 0) << err.text();
    EXPECT_FALSE(otherFrame.has_value());
    EXPECT_FALSE(oldGeneration.has_value());
    EXPECT_FALSE(noFrame.has_value());
    // The session has a valid save target, so a file here would mean that one of the three stale
    // presses had been carried out.
    EXPECT_FALSE(std::filesystem::exists(path));
    // The title still being the opening one shows that stale input is dropped silently, without
    // even a refusal text.
    EXPECT_EQ(title, rig.titles.front());
    EXPECT_EQ(err.text(), "");
}


TEST(SessionRunPanel, aSlotSaveTitlesGameSavedAndListsTheSlotUnderItsName) {
    RunRig rig(runPanelInstallation());
    rig.enablePanel();
    std::optional<IndexedFrame> answer;
    std::string title;
    std::optional<std::uint32_t> shownSlot;
    rig.script = [&](RunLoop& loop) {
        VornSessionEntry entry;
        entry.kind = VornSessionEntry::Kind::PanelSave;
        entry.slot = 3;
        entry.name = "Gate";
        answer = runPanelEntry(rig, loop, entry);
        title = loop.status();
        // Read from the panel after the save: it stays open and now treats slot 3 as the current
        // one, so the player sees where the game went.
        shownSlot = rig.panel->services.currentSlot;
        return true;
    };
    test::StreamCapture out(std::cout);
    test::StreamCapture err(std::cerr);
    ASSERT_EQ(rig.playJourney(), 0) << err.text();
    EXPECT_EQ(title, "Kestrin - Game saved.");
    EXPECT_TRUE(answer.has_value());
    EXPECT_EQ(shownSlot, std::optional<std::uint32_t>(3));
    // The slots are listed afresh once the session has ended, so this checks what reached the disk
    // and not what the panel believed.
    const VornSlotArray slots = vornSessionSlots(rig.hooks)();
    ASSERT_EQ(slots[3].status, VornSaveFile::Slot::Ready) << slots[3].message;
    ASSERT_TRUE(slots[3].snapshot.has_value());
    EXPECT_EQ(slots[3].snapshot->name, std::optional<std::string>("Gate"));
}

TEST(SessionRunPanel, aFullDiskShowsTheGamesOwnTextOnThePanel) {
    SessionInstallation data = runPanelInstallation();
    data.module.setText("SAVE_AS_SPACE", "Disk full.");
    RunRig rig(data);
    rig.enablePanel();
    // Replaces the publisher that enablePanel installed with one that fails as a full disk does.
    // The error number travels in the exception, and from it the game's own text for a lack of
    // space is chosen.
    rig.services.slotPublisher = [](std::uint32_t, const VornSaveSnapshot&, const VornSaveFile::StepHook&,
                                    const std::function<void()>&) { throw saveio::error("Write save file", ENOSPC); };
    std::string notice;
    std::string expected;
    std::string title;
    rig.script = [&](RunLoop& loop) {
        VornSessionEntry entry;
        entry.kind = VornSessionEntry::Kind::PanelSave;
        entry.slot = 5;
        entry.name = "Full";
        EXPECT_TRUE(runPanelEntry(rig, loop, entry).has_value());
        notice = rig.panel->noticeText;
        // Taken from the running flow and not written out here, because the module's padding
        // belongs to the text the panel receives.
        expected = std::string(rig.flow->dosText().scalar("SAVE_AS_SPACE"));
        title = loop.status();
        return true;
    };
    test::StreamCapture out(std::cout);
    test::StreamCapture err(std::cerr);
    ASSERT_EQ(rig.playJourney(), 0) << err.text();
    EXPECT_TRUE(expected.starts_with("Disk full.")) << expected;  // the module pads its field
    EXPECT_EQ(notice, expected);
    EXPECT_TRUE(title.starts_with("Kestrin - Map 23 - ")) << title;
    // The real publisher was never reached, so slot 5 must have stayed without a snapshot.
    EXPECT_FALSE(vornSessionSlots(rig.hooks)()[5].snapshot.has_value());
}

// Save or Save as refused with a text naming a deep folder and no cause the
// player's sentences name: the panel says the one sentence of an unknown
// cause, the whole text goes to the error stream, and the game goes on once
// the panel is closed.
TEST(SessionRunPanel, aSaveRefusedWithALongFolderTextIsShownAndTheGameGoesOn) {
    RunRig rig(runPanelInstallation());
    rig.enablePanel();
    const std::string failure = "Save writer refused /home/" + std::string(183, 'p') +
                                "/.local/share/Kestrin/Saves/fedcba9876543210fedcba9876543210fedcba9876543210fed"
                                "/slot-1.kvsave: the snapshot is larger than a save may be";
    // A plain runtime_error carries no error number, so no known cause can be derived from it and
    // the panel falls back to its general sentence. The long text must then appear in the log in
    // full.
    rig.services.slotPublisher = [&failure](std::uint32_t, const VornSaveSnapshot&, const VornSaveFile::StepHook&,
                                            const std::function<void()>&) { throw std::runtime_error(failure); };
    std::string notice;
    VornTitleFlow::Screen shown = VornTitleFlow::Screen::Title;
    VornTitleFlow::Screen back = VornTitleFlow::Screen::Title;
    bool going = false;
    bool played = false;
    rig.script = [&](RunLoop& loop) {
        for (const std::uint32_t slot : {1u, 6u}) {  // Save as, then Save into the current slot
            VornSessionEntry entry;
            entry.kind = VornSessionEntry::Kind::PanelSave;
            entry.slot = slot;
            entry.name = "Deep";
            EXPECT_TRUE(runPanelEntry(rig, loop, entry).has_value());
            if (rig.panel == nullptr) return true;
            notice = rig.panel->noticeText;
            shown = rig.panel->screen;
            // The notice and the panel are put away separately: acknowledging returns to the panel
            // screen, and Escape then closes the panel. The second round of the loop needs the
            // panel closed, as runPanelEntry opens a new one.
            EXPECT_TRUE(loop.act(AcknowledgeAction{}).has_value());
            back = rig.panel->screen;
            EXPECT_TRUE(loop.act(DialogKeyAction{InputKey::Escape}).has_value());  // the panel closes
            going = loop.handler.stillCurrent() && rig.flow != nullptr && !rig.flow->closed;
        }
        runSettle(loop);
        // A turn is refused while input is pending, so an answered turn after settling proves that
        // the game itself takes keys again and not just that the session object is alive.
        played = loop.act(NavigationAction{NavigationAction::TurnLeft}).has_value();
        return true;
    };
    test::StreamCapture out(std::cout);
    test::StreamCapture err(std::cerr);
    ASSERT_EQ(rig.playJourney(), 0) << err.text();
    EXPECT_EQ(notice, kVornUnknownSaveCause);
    EXPECT_EQ(shown, VornTitleFlow::Screen::Notice);
    EXPECT_EQ(back, VornTitleFlow::Screen::Panel);
    EXPECT_TRUE(going);
    EXPECT_TRUE(played);
    EXPECT_NE(err.text().find("Save failed: " + failure), std::string::npos) << err.text();
    EXPECT_FALSE(vornSessionSlots(rig.hooks)()[1].snapshot.has_value());
}

// The writer lock, held as another copy of the program holds it while it
// saves.
class RunHeldLock {
public:
    RunHeldLock() {
        // This must be the very file the save writer locks; with another path the saves would go
        // through without waiting and the tests would prove nothing.
        const std::filesystem::path file = vornUserFolder(false) / "Kestrin-VornSaveWriter.lock";
        std::filesystem::create_directories(file.parent_path());
        // flock belongs to the open file description and not to the process. Opening the file
        // separately here therefore conflicts with the writer's own descriptor in this same
        // process, just as a lock held by another process would.
        fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        // LOCK_NB makes a lock that is already taken fail the expectation at once instead of
        // blocking the test run.
        EXPECT_EQ(::flock(fd_, LOCK_EX | LOCK_NB), 0);
    }
    // Closing the one descriptor of this description releases the lock. The file itself stays,
    // which does no harm, since the lock and not the file's existence is what counts.
    ~RunHeldLock() { ::close(fd_); }
    // A copy would hold the same descriptor, and the first of the two to be destroyed would close
    // it and drop the lock while the other still seemed to hold it.
    RunHeldLock(const RunHeldLock&) = delete;
    RunHeldLock& operator=(const RunHeldLock&) = delete;

private:
    int fd_ = -1;
};

// Save while another copy holds the writer lock: the panel shows the wait at
// once and the window and the game stay; its timers see the lock go and the
// save goes in. Stopped with Escape while the lock stays held, the panel
// says why and the game goes on.
TEST(SessionRunPanel, aSaveWaitsOnThePanelForTheWriterLockAnotherCopyHolds) {
    for (const bool stopped : {false, true}) {
        SCOPED_TRACE(stopped ? "stopped" : "freed");
        RunRig rig(runPanelInstallation());
        rig.enablePanel();
        // How often the writer asked whether to wait on: once per attempt
        // that found the lock held, so no attempt waited out of sight.
        int asked = 0;
        // The real publisher is copied in before it is replaced and does the saving. The wrapper
        // just counts, passing slot, snapshot and check through unchanged.
        rig.services.slotPublisher = [&asked, publisher = rig.services.slotPublisher](
                                         std::uint32_t slot, const VornSaveSnapshot& snapshot,
                                         const VornSaveFile::StepHook& hook, const std::function<void()>& check) {
            publisher(slot, snapshot,
                      [&asked, hook](VornSaveFile::Operation step) {
                          if (step == VornSaveFile::Operation::AwaitLock) ++asked;
                          // The session's answer is handed back as it is, since true tells the
                          // writer to stop waiting. The test for an empty hook comes first because
                          // calling an empty std::function throws; without a hook the answer is
                          // false.
                          return hook && hook(step);
                      },
                      check);
        };
        // Held in an optional so that the script can release the lock in the middle of the
        // session.
        std::optional<RunHeldLock> lock;
        lock.emplace();
        VornTitleFlow::Screen waiting = VornTitleFlow::Screen::Title;
        VornTitleFlow::Screen after = VornTitleFlow::Screen::Title;
        std::string waitText;
        std::string told;
        bool alive = false;
        bool later = false;
        rig.script = [&](RunLoop& loop) {
            VornSessionEntry entry;
            entry.kind = VornSessionEntry::Kind::PanelSave;
            entry.slot = 4;
            entry.name = "Wait";
            EXPECT_TRUE(runPanelEntry(rig, loop, entry).has_value());
            if (rig.panel == nullptr) return true;
            waiting = rig.panel->screen;
            waitText = rig.panel->noticeText;
            // Ticks of the loop while the lock is held change nothing.
            for (int i = 0; i < 5; ++i) {
                // Five ticks of 50 ms let 250 ms pass on the session's clock while the lock is
                // held, after which the waiting screen must still be there.
                rig.milliseconds += 50;
                loop.tick();
            }
            alive = loop.handler.stillCurrent() && rig.panel->screen == VornTitleFlow::Screen::SaveWaiting;
            if (stopped) {
                EXPECT_TRUE(loop.act(DialogKeyAction{InputKey::Escape}).has_value());
            } else {
                lock.reset();
            }
            // At most 20 ticks of 50 ms, one second on the session's clock, are given for the wait
            // to end. The bound lets a wait that never ends fail on the screen comparison instead
            // of hanging.
            for (int i = 0; i < 20 && rig.panel->screen == VornTitleFlow::Screen::SaveWaiting; ++i) {
                rig.milliseconds += 50;
                loop.tick();
            }
            after = rig.panel->screen;
            told = rig.panel->noticeText;
            later = loop.act(AcknowledgeAction{}).has_value();
            return true;
        };
        test::StreamCapture out(std::cout);
        test::StreamCapture err(std::cerr);
        ASSERT_EQ(rig.playJourney(), 0) << err.text();
        EXPECT_EQ(waiting, VornTitleFlow::Screen::SaveWaiting);
        EXPECT_EQ(waitText, kVornSaveWaitText);
        EXPECT_TRUE(alive);
        // Freed, the first attempt is the only one that meets the lock, so the ticks before the
        // release asked nothing more. Stopped, a second attempt finds it still held before the
        // save is given up, which makes two.
        EXPECT_EQ(asked, stopped ? 2 : 1);
        EXPECT_TRUE(later);
        lock.reset();
        const VornSlotArray slots = vornSessionSlots(rig.hooks)();
        if (stopped) {
            EXPECT_EQ(after, VornTitleFlow::Screen::Notice);
            EXPECT_EQ(told, "Another save running: not saved.");
            EXPECT_EQ(slots[4].status, VornSaveFile::Slot::Empty);
        } else {
            EXPECT_EQ(after, VornTitleFlow::Screen::PanelResult);
            ASSERT_TRUE(slots[4].snapshot.has_value()) << slots[4].message;
            EXPECT_EQ(slots[4].snapshot->name, std::optional<std::string>("Wait"));
        }
        EXPECT_NE(err.text().find("Save waits for another copy: "), std::string::npos) << err.text();
    }
}

// The Inn's and the ending's saves have no screen to show a wait on: with
// the writer lock held by another copy, their writer is told to stop
// waiting after a moment (the session's hook ends the wait, not the writer's
// own patience), and the lock's refusal is what the screen then tells.
TEST(SessionRunPanel, aForcedSaveWaitsForTheWriterLockOnlyAMoment) {
    RunRig rig(runPanelInstallation());
    rig.enablePanel();
    // The transaction called below has no panel entry to take a slot and name from, so the session
    // gets both here.
    rig.services.committedSlot = 4;
    rig.services.saveName = "Inn";
    bool endedByHook = false;
    rig.services.slotPublisher = [&endedByHook, publisher = rig.services.slotPublisher](
                                     std::uint32_t slot, const VornSaveSnapshot& snapshot,
                                     const VornSaveFile::StepHook& hook, const std::function<void()>& check) {
        publisher(slot, snapshot,
                  [&endedByHook, hook](VornSaveFile::Operation step) {
                      // The real hook is asked first and its answer passed on. Only a true given
                      // at the lock step counts, so endedByHook stays false if the writer gives up
                      // for a reason of its own.
                      const bool answer = hook && hook(step);
                      if (step == VornSaveFile::Operation::AwaitLock && answer) endedByHook = true;
                      return answer;
                  },
                  check);
    };
    std::optional<VornSaveCause> cause;
    rig.script = [&](RunLoop&) {
        // An empty transaction would throw when called. Returning early leaves cause unset, and
        // the assertion after the run reports it.
        if (rig.flow == nullptr || !rig.flow->endingSaveTransaction) return true;
        // Lives until the script returns, so the lock is held for the whole of the transaction and
        // no attempt within it can succeed.
        const RunHeldLock lock;
        std::optional<VornSaveSnapshot> cache;
        try {
            // Called directly, with no ending set, so the session itself goes on and the test sees
            // the exception that the ending's or the Inn's screen would otherwise turn into words.
            rig.flow->endingSaveTransaction(cache);
        } catch (const std::exception& e) {
            cause = vornSaveCause(e);
        }
        return true;
    };
    test::StreamCapture out(std::cout);
    test::StreamCapture err(std::cerr);
    ASSERT_EQ(rig.playJourney(), 0) << err.text();
    ASSERT_TRUE(cause.has_value());
    EXPECT_EQ(cause->fault, VornSaveFault::WriterBusy) << err.text();
    EXPECT_TRUE(endedByHook);
    EXPECT_EQ(vornSessionSlots(rig.hooks)()[4].status, VornSaveFile::Slot::Empty);
}

// Another copy of the game saves into this game's slot between two of its
// saves: the next Save does not go over it without a word, and says why;
// told once, the Save after it goes over it.
TEST(SessionRunPanel, aSlotAnotherCopySavedIntoIsNotSavedOverSilently) {
    RunRig rig(runPanelInstallation());
    rig.enablePanel();
    std::vector<std::string> told;
    std::vector<std::optional<std::string>> names;
    rig.script = [&](RunLoop& loop) {
        // One whole round: open the panel, save into slot 4, note what it says, close it, and read
        // from disk whose save the slot now holds. It leaves the panel closed and input settled,
        // which the next round needs in order to open it again.
        const auto save = [&] {
            VornSessionEntry entry;
            entry.kind = VornSessionEntry::Kind::PanelSave;
            entry.slot = 4;
            entry.name = "Ours";
            EXPECT_TRUE(runPanelEntry(rig, loop, entry).has_value());
            if (rig.panel == nullptr) return;
            told.push_back(rig.panel->noticeText);
            EXPECT_TRUE(loop.act(AcknowledgeAction{}).has_value());
            EXPECT_TRUE(loop.act(DialogKeyAction{InputKey::Escape}).has_value());  // the panel closes
            runSettle(loop);
            names.push_back(VornSaveFile::read(vornSessionSlotPaths(rig.hooks)(4)).name);
        };
        save();
        // The other copy's save, written from outside this one.
        VornSaveSnapshot theirs = VornSaveFile::read(vornSessionSlotPaths(rig.hooks)(4));
        // The other copy's save is ours with another name, so it is a valid save of the same game.
        // What the session must notice is that the slot's contents changed, not that the file is
        // damaged.
        theirs.name = "Theirs";
        const std::vector<std::uint8_t> bytes = VornSaveFormat::encode(theirs);
        // Written straight to the slot's path, past the publisher, so the session has no record of
        // the change.
        test::writeFileBytes(vornSessionSlotPaths(rig.hooks)(4), std::string(bytes.begin(), bytes.end()));
        save();
        save();
        return true;
    };
    test::StreamCapture out(std::cout);
    test::StreamCapture err(std::cerr);
    ASSERT_EQ(rig.playJourney(), 0) << err.text();
    ASSERT_EQ(told.size(), 3u) << err.text();
    EXPECT_EQ(told[1], "Saved by another copy: not saved.");
    EXPECT_NE(told[2], told[1]);
    // The rounds in turn: the first save goes in, the second is refused and leaves the other
    // copy's file alone, and the third goes over it now that the player has been told.
    EXPECT_EQ(names, (std::vector<std::optional<std::string>>{"Ours", "Theirs", "Ours"}));
    EXPECT_NE(err.text().find("Save failed: Save slot changed since it was listed: "), std::string::npos) << err.text();
}

// The panel's chooser over a slot whose read failed with a long text: the
// row reads "Unavailable", choosing it shows the text's beginning (not the
// words of a layout failure), and the panel stays.
TEST(SessionRunPanel, aChosenSlotWhoseReadFailedTellsWhy) {
    RunRig rig(runPanelInstallation());
    rig.enablePanel();
    const std::string failure = "Save parent directory must already exist: /home/" + std::string(183, 'p') +
                                "/.local/share/Kestrin/Saves (system error 20: Not a directory)";
    VornTitleFlow::Screen listed = VornTitleFlow::Screen::Title;
    VornTitleFlow::Screen chosen = VornTitleFlow::Screen::Title;
    std::string notice;
    rig.script = [&](RunLoop& loop) {
        EXPECT_TRUE(loop.act(ControlPanelAction{}).has_value());
        if (rig.panel == nullptr) return true;
        // Replaced on the open panel before Load is chosen, so the list drawn by that key already
        // has the failed slot. The other slots keep their default values.
        rig.panel->services.slotProvider = [&failure] {
            VornSlotArray slots{};
            slots[3].status = VornSaveFile::Slot::Failed;
            slots[3].message = failure;
            return slots;
        };
        EXPECT_TRUE(loop.act(DialogKeyAction{'d'}).has_value());  // Load
        listed = rig.panel->screen;
        EXPECT_TRUE(loop.act(DialogKeyAction{'f'}).has_value());  // slot 3
        chosen = rig.panel->screen;
        notice = rig.panel->noticeText;
        EXPECT_TRUE(loop.act(AcknowledgeAction{}).has_value());
        return true;
    };
    test::StreamCapture out(std::cout);
    test::StreamCapture err(std::cerr);
    ASSERT_EQ(rig.playJourney(), 0) << err.text();
    EXPECT_EQ(listed, VornTitleFlow::Screen::LoadSlots);
    EXPECT_EQ(chosen, VornTitleFlow::Screen::Notice);
    // noticeText keeps the whole message; shortening it for the screen happens when it is drawn,
    // which is not compared here.
    EXPECT_EQ(notice, failure);
    EXPECT_EQ(err.text().find("layout overflow"), std::string::npos) << err.text();
}

// Save as into a slot whose folder has become a file (the real slot writer
// refuses it), and refused for want of permission (through the session's
// slot publisher, as a test run as root cannot be refused): the panel says
// why in the player's words, the log has the message, and the game goes on.
TEST(SessionRunPanel, aRefusedSaveAsSaysWhyAndTheGameGoesOn) {
    struct Case {
        const char* name;
        bool folderIsAFile;
        std::string shown;
    };
    const Case cases[] = {
        {"a file for the slot folder", true, "Saves folder damaged: not saved."},
        {"permission denied", false, "No permission: not saved."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunRig rig(runPanelInstallation());
        rig.enablePanel();
        // Built outside the publisher so that the text expected in the log is that of the very
        // error thrown. The throw copies it, so the lambda can hold it by reference.
        const VornSaveError refusal = saveio::error("Create temporary save /saves/slot-5.kvsave", EACCES);
        if (c.folderIsAFile) {
            // The folder is removed first because a file cannot be written where a folder stands.
            // The real writer then finds a file as the parent of the slot's path and refuses the
            // save by itself.
            const std::filesystem::path slots = vornSessionSlotDirectory(rig.hooks);
            std::filesystem::remove_all(slots);
            test::writeFileBytes(slots, "not a folder");
        } else {
            rig.services.slotPublisher = [&refusal](std::uint32_t, const VornSaveSnapshot&,
                                                    const VornSaveFile::StepHook&,
                                                    const std::function<void()>&) { throw refusal; };
        }
        std::string notice;
        std::string title;
        bool later = false;
        rig.script = [&](RunLoop& loop) {
            VornSessionEntry entry;
            entry.kind = VornSessionEntry::Kind::PanelSave;
            entry.slot = 5;
            entry.name = "Gate";
            EXPECT_TRUE(runPanelEntry(rig, loop, entry).has_value());
            notice = rig.panel->noticeText;
            title = loop.status();
            // The notice goes with a key; the panel and the game go on.
            later = loop.act(AcknowledgeAction{}).has_value();
            return true;
        };
        test::StreamCapture out(std::cout);
        test::StreamCapture err(std::cerr);
        ASSERT_EQ(rig.playJourney(), 0) << err.text();
        EXPECT_EQ(notice, c.shown);
        EXPECT_TRUE(later);
        EXPECT_TRUE(title.starts_with("Kestrin - Map 23 - ")) << title;
        // For the damaged folder just the beginning is compared, since the path and system error
        // that follow depend on the machine. The thrown error's text is known and is compared
        // whole.
        const std::string logged = c.folderIsAFile ? "Save failed: Save parent directory must already exist: "
                                                   : "Save failed: " + std::string(refusal.what());
        EXPECT_NE(err.text().find(logged), std::string::npos) << err.text();
    }
}

TEST(SessionRunPanel, aLoadEndsTheSessionWithTheEntryAndAQuitLeavesTheOutcome) {
    for (const auto kind : {VornSessionEntry::Kind::LoadSlot, VornSessionEntry::Kind::Quit}) {
        const bool load = kind == VornSessionEntry::Kind::LoadSlot;
        SCOPED_TRACE(load ? "load" : "quit");
        RunRig rig(runPanelInstallation());
        // Saved before enablePanel and before the script is set, since savedJourney runs a session
        // of its own and clears the script afterwards.
        std::shared_ptr<VornSaveSnapshot> saved = rig.savedJourney(rig.sources.folder() / "journey.kvsave");
        rig.enablePanel();
        std::optional<IndexedFrame> answer;
        std::optional<IndexedFrame> later;
        std::optional<IndexedFrame> idle;
        bool finished = false;
        rig.script = [&](RunLoop& loop) {
            VornSessionEntry entry;
            entry.kind = kind;
            entry.slot = 7;
            // Set for the quit as well, where it has no effect: that case must end without handing
            // on an entry.
            entry.snapshot = saved;
            answer = runPanelEntry(rig, loop, entry);
            // The session is already over at this point, although the loop has not returned.
            // Further input and idle updates must give nothing, or the window would go on playing
            // a game that has been replaced.
            later = loop.handler.deliver(AcknowledgeAction{}, loop.handler.frameStamp(), loop.shown);
            idle = loop.idle();
            finished = loop.handler.finished();
            return true;
        };
        test::StreamCapture out(std::cout);
        test::StreamCapture err(std::cerr);
        ASSERT_EQ(rig.playJourney(), 0) << err.text();
        EXPECT_TRUE(answer.has_value());  // the panel's current frame
        EXPECT_FALSE(later.has_value());
        EXPECT_FALSE(idle.has_value());
        EXPECT_TRUE(finished);
        if (load) {
            EXPECT_EQ(rig.outcome.kind, VornSessionOutcome::Kind::Continue);
            EXPECT_EQ(rig.outcome.entry.slot, 7U);
            // Compares pointers: the caller gets the same snapshot object that was chosen, not a
            // second reading of the slot.
            EXPECT_EQ(rig.outcome.entry.snapshot, saved);
        } else {
            EXPECT_EQ(rig.outcome.kind, VornSessionOutcome::Kind::Quit);
        }
    }
}

TEST(SessionRunPanel, aLoadWithoutASnapshotIsShownAsALoadFailure) {
    RunRig rig(runPanelInstallation());
    rig.enablePanel();
    // Starts as true so that the expected false must have come from the handler and not from a
    // script that stopped early.
    bool finished = true;
    std::string notice;
    rig.script = [&](RunLoop& loop) {
        VornSessionEntry entry;
        entry.kind = VornSessionEntry::Kind::LoadSlot;
        // The snapshot is left null on purpose. A load must be refused before the present session
        // is given up, or there would be no game to return to.
        entry.slot = 2;
        EXPECT_TRUE(runPanelEntry(rig, loop, entry).has_value());
        finished = loop.handler.finished();
        notice = rig.panel->noticeText;
        return true;
    };
    test::StreamCapture out(std::cout);
    test::StreamCapture err(std::cerr);
    ASSERT_EQ(rig.playJourney(), 0) << err.text();
    EXPECT_FALSE(finished);
    EXPECT_EQ(rig.outcome.kind, VornSessionOutcome::Kind::Quit);  // the caller's default
    EXPECT_NE(notice.find("Missing immutable Load candidate"), std::string::npos) << notice;
}

TEST(SessionRunPanel, theRescueOutsideAJourneyIsReportedOnThePanelWhichStaysOpen) {
    RunRig rig(runPanelInstallation());
    rig.enablePanel();
    std::optional<IndexedFrame> answer;
    std::string notice;
    bool escapeToPanel = false;
    rig.script = [&](RunLoop& loop) {
        VornSessionEntry entry;
        entry.kind = VornSessionEntry::Kind::VaDovezi;
        answer = runPanelEntry(rig, loop, entry);
        notice = rig.panel->noticeText;
        // Asked while the notice is up; the answer true shows that the panel is still there to
        // take the Escape.
        escapeToPanel = loop.escape();
        return true;
    };
    test::StreamCapture out(std::cout);
    test::StreamCapture err(std::cerr);
    ASSERT_EQ(rig.application.playGameplay(rig.services, rig.startCamera, std::nullopt, false, 0, std::nullopt), 0)
        << err.text();
    ASSERT_TRUE(answer.has_value());
    EXPECT_NE(notice.find("not supported yet"), std::string::npos) << notice;
    EXPECT_TRUE(escapeToPanel);
}

TEST(SessionRunPanel, aSoundSwitchReachesTheParty) {
    RunRig rig(runPanelInstallation());
    rig.enablePanel();
    VornSoundOptions after;
    bool panelOpen = false;
    rig.script = [&](RunLoop& loop) {
        EXPECT_TRUE(loop.act(ControlPanelAction{}).has_value());
        VornSoundOptions options = rig.flow->party.soundOptions.get();
        options.music = 0;
        // The changed options and the mark in changedOption are set as the panel itself would
        // leave them. The acknowledge is the action on which the session picks them up and writes
        // them to the party.
        rig.panel->services.soundOptions = options;
        rig.panel->changedOption = 1;
        EXPECT_TRUE(loop.act(AcknowledgeAction{}).has_value());
        after = rig.flow->party.soundOptions.get();
        // A switch is not an entry that leaves the panel, so the panel must be neither gone nor
        // retired afterwards.
        panelOpen = rig.panel != nullptr && !rig.panel->retired;
        return true;
    };
    test::StreamCapture out(std::cout);
    test::StreamCapture err(std::cerr);
    ASSERT_EQ(rig.playJourney(), 0) << err.text();
    EXPECT_EQ(after.music, 0);
    EXPECT_TRUE(panelOpen);
}


TEST(SessionRun, aFailureLeavingAnActionFailsTheJourneyAndClosesTheSession) {
    RunRig rig(runPanelInstallation());
    rig.enablePanel();
    // Throws where the panel would be built, in the middle of an action. It replaces the factory
    // of enablePanel and so must come after it.
    rig.services.controlPanelFactory = [](const IndexedFrame&, bool, bool, bool, std::optional<std::uint32_t>,
                                          const std::string&) -> std::unique_ptr<VornTitleFlow> {
        throw std::runtime_error("no panel art");
    };
    std::string thrown;
    std::string cycle;
    bool still = true;
    bool flowClosed = false;
    rig.script = [&](RunLoop& loop) {
        // The exception passes through the handler to the caller, as it would reach the real loop.
        // It is caught here so that the script can look at the state the session is left in.
        try {
            loop.act(ControlPanelAction{});
        } catch (const std::runtime_error& e) {
            thrown = e.what();
        }
        // Closed before the exception reached the loop, so no later callback can go on with a
        // half-finished action.
        flowClosed = rig.flow->closed;
        still = loop.handler.stillCurrent();
        try {
            loop.handler.beginCycle(50);
        } catch (const std::runtime_error& e) {
            cycle = e.what();
        }
        return false;  // the loop ends on the failure
    };
    test::StreamCapture out(std::cout);
    test::StreamCapture err(std::cerr);
    EXPECT_EQ(rig.playJourney(), 4);
    EXPECT_EQ(thrown, "no panel art");
    EXPECT_TRUE(flowClosed);
    EXPECT_FALSE(still);
    EXPECT_EQ(cycle, "Gameplay session is closed");
    // The session leaves reporting to the loop that received the exception; returning false gives
    // status 4 without a line of its own.
    EXPECT_EQ(err.text(), "");
}

TEST(SessionRun, aCompletedPartyDeathEndsTheSessionBackAtTheTitle) {
    RunRig rig;
    // The party is lost as the journey starts; the session opens on its death.
    rig.afterFlowHook = [](VornEventFlow& flow) {
        // members holds the numbers of characters in the roster, so the condition is set on the
        // roster entry and not in the party list. The whole party has to be dead for the death to
        // run.
        for (const std::uint8_t member : flow.party.party.members) {
            flow.party.roster.at(member).conditions[static_cast<std::size_t>(VornCondition::Dead)] = 1;
        }
        flow.encounter->retainJourney();  // the party changed outside the journey
    };
    // Set to something other than Title beforehand, so the Title found at the end must have been
    // written by the session.
    rig.outcome.kind = VornSessionOutcome::Kind::Quit;
    bool finished = false;
    bool deathRan = false;
    rig.script = [&](RunLoop& loop) {
        deathRan = rig.flow->deathFrames.has_value();
        // 4,000 ticks of 3 ms allow twelve seconds on the session's clock for the death to play
        // out. The small step resembles a real loop, and the bound ends the test if the session
        // never finishes.
        for (int i = 0; i < 4000 && !finished; ++i) {
            rig.milliseconds += 3;
            finished = loop.tick();
        }
        return true;
    };
    test::StreamCapture out(std::cout);
    test::StreamCapture err(std::cerr);
    ASSERT_EQ(rig.playJourney(), 0) << err.text();
    EXPECT_TRUE(deathRan);
    EXPECT_TRUE(finished);
    EXPECT_EQ(rig.outcome.kind, VornSessionOutcome::Kind::Title);
    EXPECT_EQ(rig.outcome.endingScore, 0U);
}

// The resume point of a game of the title's slots: the session's own is
// written at its first moment saving allows (replacing one an earlier game
// left) and stays when play is only left; the design's own ends of the game
// (an ending, the party's death) leave none, since a point from before them
// would be a way back the design does not offer.
TEST(SessionRun, theResumePointStaysWhenPlayIsLeftAndGoesAtTheDesignsOwnEnds) {
    for (const std::string end : {"left", "ending", "death"}) {
        SCOPED_TRACE(end);
        RunRig rig;
        rig.services.committedSlot = 2;
        rig.services.resumePath = vornSessionResumePath(rig.hooks);
        // Resume points are written off the main thread, so the limit for the end of the session
        // is generous to keep a slow machine from deciding the result.
        rig.services.resumeEndWait = std::chrono::seconds(60);
        const std::filesystem::path own = rig.services.resumePath(2);
        const std::filesystem::path earlier = rig.services.resumePath(5);
        // Not a valid save on purpose: the earlier game's point has to go whether or not it can be
        // read.
        test::writeFileBytes(earlier, "an earlier game's");
        if (end == "death") {
            rig.afterFlowHook = [](VornEventFlow& flow) {
                for (const std::uint8_t member : flow.party.party.members) {
                    flow.party.roster.at(member).conditions[static_cast<std::size_t>(VornCondition::Dead)] = 1;
                }
                flow.encounter->retainJourney();
            };
        }
        rig.script = [&](RunLoop& loop) {
            bool finished = false;
            for (int i = 0; i < 4000 && !finished; ++i) {
                rig.milliseconds += 3;
                finished = loop.tick();
                // Written off the main thread: play goes on until it is there.
                if (end != "death" && std::filesystem::exists(own) && !std::filesystem::exists(earlier)) break;
            }
            if (end == "ending") {
                rig.flow->endingScore = 7;
                finished = loop.handler.finished();
            }
            // When play is just left, the script ends while the session could go on, so it must
            // not count as finished. The other two ends must.
            EXPECT_EQ(finished, end != "left");
            return true;
        };
        test::StreamCapture out(std::cout);
        test::StreamCapture err(std::cerr);
        ASSERT_EQ(rig.playJourney(), 0) << err.text();
        // The whole folder is searched and not just the path of slot 2, so the earlier game's
        // point would be found too if it had been left behind.
        const std::optional<std::filesystem::path> left =
            VornSaveFile::findResume(own.parent_path());
        if (end == "left") {
            ASSERT_EQ(left, own);
            EXPECT_EQ(VornSaveFile::read(own).camera, VornCamera(VornMapIdentity(VornSide::Hollin, 23), 9, 11,
                                                                 VornDirection::West));
        } else {
            EXPECT_EQ(left, std::nullopt);
        }
    }
}

TEST(SessionRunComposition, monsterAppearanceIsFencedByAGuardOverTheLiveOwners) {
    RunRig rig;
    VornWorld world(rig.services.map, rig.services.objectFile);
    VornPartyState party;
    VornCamera camera(VornMapIdentity(VornSide::Hollin, 23), 9, 11, VornDirection::West);
    VornGameFlags flags;
    std::vector<std::uint64_t> generations;
    bool changeParty = false;
    // The probe takes the place of the real composition. It records the generation it was given,
    // can change the party on request, and returns an empty 4 by 4 frame, since just the guard
    // around it is under test.
    rig.services.appearanceComposition = [&](VornWorld& w, const VornPartyState&, const VornCamera& c,
                                             std::uint64_t generation, VornMonsterAppearance) {
        EXPECT_EQ(&w, &world);
        EXPECT_NE(&c, &camera);  // a copy of the camera
        generations.push_back(generation);
        // Changes the outer party, the live owner that the guard watches, by one unit of food. The
        // parameter is const and left unnamed, so the change could not be made through it.
        if (changeParty) party.food = static_cast<std::uint16_t>(party.food.get() + 1);
        VornEventFlow::Composition composition;
        composition.frame = IndexedFrame(4, 4);
        return composition;
    };
    const VornEventFlow::EncounterCompositionProvider compose =
        vornGameplayMonsterComposition(rig.services, world, party, camera, flags);
    // The first call changes nothing and must pass, which shows that the refusal below comes from
    // the change and not from the setup.
    EXPECT_EQ(compose(7, VornMonsterAppearance{}).frame.width, 4);
    changeParty = true;
    try {
        (void)compose(8, VornMonsterAppearance{});
        ADD_FAILURE() << "a composition that changed the party was accepted";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "preparation owner preimage changed");
    }
    // Generation 8 is recorded although its result was refused: the composition had already run,
    // so the guard compares the owners after it as well and throws then.
    EXPECT_EQ(generations, (std::vector<std::uint64_t>{7, 8}));
}

}  // namespace
}  // namespace kestrin
