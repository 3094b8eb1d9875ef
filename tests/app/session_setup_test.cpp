// The start of a play session over a written session installation: the
// refusals of a request, detection and the archives it needs, the lines the
// start-up prints, the bundle it hands to the session run, the monster
// fixture, and the play loop's answers to each way a session ends. The
// session run itself is replaced by a scripted one that records what it is
// given and ends as the test says.
#include "app/session_setup.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/gameplay_services.h"
#include "audio/audio.h"
#include "data/installation_detector.h"
#include "flow/program_state.h"
#include "formats/asset_source.h"
#include "formats/wall_clock.h"
#include "saves/save_file.h"
#include "saves/save_snapshot.h"
#include "support/app/session_installation.h"
#include "support/audio/test_output.h"
#include "support/data/sprite_writer.h"
#include "support/flow/play_session.h"
#include "support/host/scoped_env.h"
#include "support/host/stream_capture.h"
#include "support/host/thrown_message.h"
#include "support/platform/queued_quit.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;

using test::SessionInstallation;
using Kind = VornSessionOutcome::Kind;

// What the scripted session run saw on one pass.
struct SetupPass {
    // The camera, save path, restore flag, entry and seed come from the arguments of the play
    // call; the fields after them are read from the services handed over with it.
    VornCamera camera;
    std::optional<fs::path> savePath;
    bool restore = false;
    VornEncounterEntry entry = 0;
    std::optional<std::uint32_t> seed;
    // Kept as the shared pointer itself, so a test compares identity: an equal result means the
    // same snapshot object was handed on, not one with like contents.
    std::shared_ptr<VornSaveSnapshot> snapshot;
    std::optional<std::uint32_t> entrySlot;
    std::optional<VornDifficulty> difficulty;
    // Records whether a writer was set, as two std::function values cannot be compared; a test
    // that cares which writer it got has to call it.
    bool slotWriter = false;
    bool freshOutcome = false;  // the pass's record started as a quit with nothing in it
};

// A request, the program state it runs in and a scripted session run.
struct SetupRig {
    // The application points into the rig itself, so a rig has to stay where it was built: a
    // copy's application would still refer to the first rig's program state.
    SetupRig() { application.state = &program; }

    // Writes the installation into the rig's game folder (replacing an
    // earlier one); save targets go beside it.
    GameInstallation write(const SessionInstallation& data = SessionInstallation{}) {
        // The result is kept because the stubbed detector hands it out and tests compare
        // fingerprints and resolved save paths against it.
        installation = data.write(folder());
        return installation;
    }
    fs::path folder() const { return temp.path() / "install"; }

    // Runs the request; each pass ends with the next scripted outcome (a quit
    // once they run out) and status.
    int run(const VornGameplayRequest& request, bool realDetection = true) {
        // The captures last for this call, which is why both texts are copied into the rig before
        // it returns; a second run replaces the first one's texts.
        test::StreamCapture out(std::cout);
        test::StreamCapture err(std::cerr);
        VornGameplayReach reach;
        // The stub ignores the folder and returns the rig's installation as it stands at that
        // moment, so a test can alter the structure after writing and offer the start-up something
        // real detection would not return.
        if (!realDetection) reach.detect = [this](const fs::path&) { return std::optional(installation); };
        // With scripted set to false the play member keeps its default, and the request reaches
        // the application's own session run.
        if (scripted) reach.play = [this](const VornGameplayServices& services, VornCamera camera,
                            const std::optional<fs::path>& savePath, bool restore, VornEncounterEntry entry,
                            std::optional<std::uint32_t> seed) {
            SetupPass pass;
            pass.camera = camera;
            pass.savePath = savePath;
            pass.restore = restore;
            pass.entry = entry;
            pass.seed = seed;
            pass.snapshot = services.snapshot;
            pass.entrySlot = services.entrySlot;
            pass.difficulty = services.difficulty;
            pass.slotWriter = static_cast<bool>(services.slotWriter);
            // Has to be read before the scripted outcome is written into the same record below;
            // afterwards it would describe the test's outcome instead of the state in which the
            // start-up handed the record over.
            pass.freshOutcome = services.outcome != nullptr && services.outcome->kind == Kind::Quit &&
                                services.outcome->entry.snapshot == nullptr && services.outcome->endingScore == 0;
            passes.push_back(pass);
            // Runs after the pass is recorded and before its outcome is written. An inspector can
            // therefore tell the passes apart by passes.size(), which is 1 during the first, and
            // if it throws, the pass still counts while the outcome record stays untouched.
            if (inspect) inspect(services);
            const std::size_t index = passes.size() - 1;
            // Past the end of the script the record is left alone, so the fresh quit it started
            // with ends the loop. With one scripted Continue, pass 0 writes it and pass 1 finds
            // index 1 outside a list of size 1, which makes it a quit with status 0.
            if (index < outcomes.size()) *services.outcome = outcomes[index];
            return index < statuses.size() ? statuses[index] : 0;
        };
        const int status = vornGameplaySession(application, request, reach);
        stdoutText = out.text();
        stderrText = err.text();
        return status;
    }

    // Names the rig's folder and leaves the rest at its defaults, so each test sets just the
    // values it is about. The folder does not exist until write has been called.
    VornGameplayRequest request() const {
        VornGameplayRequest r;
        r.folder = folder();
        return r;
    }

    test::TempFolder temp;
    // Declared before the program state, which holds the engine: members are destroyed in reverse
    // order, so the engine goes while the test output is still there. The temporary folder,
    // declared first, goes last.
    test::TestAudioOutput audio;  // engines the start-up builds get test devices
    GameInstallation installation;
    // The clock is fixed at 0, so results do not depend on when the test runs.
    VornProgramState program{VornWallClock::fixed(0)};
    Application application;
    // Outcomes and statuses are both indexed by pass but need not be equally long; a missing
    // status counts as 0.
    std::vector<VornSessionOutcome> outcomes;
    std::vector<int> statuses;
    // The services are lent for the duration of the pass, so an inspector copies out whatever the
    // test checks after the run.
    std::function<void(const VornGameplayServices&)> inspect;
    bool scripted = true;  // false: the application's own session run
    std::vector<SetupPass> passes;
    std::string stdoutText;
    std::string stderrText;
};

// Builds an outcome with recognisable values. Each call makes its own snapshot, so a pointer
// comparison shows which outcome an entry came from.
VornSessionOutcome setupOutcome(Kind kind, std::uint32_t slot, const fs::path& savePath, std::uint32_t score) {
    VornSessionOutcome outcome;
    outcome.kind = kind;
    // Differs from the statuses the scripted runs return. Tests that expect 0 with this record
    // show that the call's result comes from the run's return value and not from this field.
    outcome.status = 9;
    outcome.entry.kind = VornSessionEntry::Kind::LoadSlot;
    outcome.entry.slot = slot;
    outcome.entry.savePath = savePath;
    outcome.entry.name = "Picked";
    outcome.entry.snapshot = std::make_shared<VornSaveSnapshot>();
    outcome.endingScore = score;
    return outcome;
}

// Calls the application's own entry point rather than going through the rig, so detection is the
// real one and the test needs its own captures.
TEST(GameplaySetup, aFolderWithoutAnInstallationReturns2WithOnlyItsLine) {
    test::TempFolder temp;
    VornProgramState program{VornWallClock::fixed(0)};
    Application application;
    application.state = &program;
    const fs::path missing = temp.path() / "missing";
    test::StreamCapture out(std::cout);
    test::StreamCapture err(std::cerr);
    const int status = application.gameplay(missing, VornCamera{}, std::nullopt, false, 0, std::nullopt, std::nullopt,
                                            nullptr, nullptr, {}, nullptr, nullptr, nullptr);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(err.text(), "No Vorn installation found: " + missing.string() + "\n");
    EXPECT_EQ(out.text(), "");
    // The folder is looked for before an engine is built, so a failed detection leaves the program
    // state without audio.
    EXPECT_EQ(program.audio, nullptr);
}

// Every refusal of a request's values, decided before anything is looked
// for: the folder does not even exist.
TEST(GameplaySetup, refusedRequestsReturn3WithTheirTextAndOpenNothing) {
    const VornMonsterFixture fixture;
    const VornCamera fixtureCamera{VornMapIdentity{VornSide::Hollin, 23}, 9, 11, VornDirection::West};
    const VornSessionEntry entry;
    // Several cases break more than one rule, and the text they expect fixes the order of the
    // checks: new game, monster fixture, event fixture, then restoring into an entry. Reordering
    // the checks would change which text a caller sees.
    const char* newGame = "Invalid new-game configuration";
    const char* monster = "The monster fixture only starts the prepared Journey without a save target";
    const char* event = "The Event fixture requires an isolated prepared Journey";
    const char* resume = "Encounter entry cannot load or configure a save";
    struct Case {
        const char* what;
        std::function<void(VornGameplayRequest&)> change;
        const char* message;
    };
    // Entry 3 with a difficulty is a valid new game, so each case built on it is refused for what
    // it changes afterwards.
    const auto newGameRequest = [](VornGameplayRequest& r) {
        r.entry = 3;
        r.difficulty = VornDifficulty::Warrior;
    };
    const auto prepared = [](VornGameplayRequest& r) { r.entry = 3; };
    const std::vector<Case> cases = {
        {"difficulty 2",
         [&](VornGameplayRequest& r) {
             newGameRequest(r);
             // The cast puts the raw number 2 into the field. The rest of the request is a valid
             // new game, so the number alone causes the refusal.
             r.difficulty = static_cast<VornDifficulty>(2);
         },
         newGame},
        {"new game with a seed",
         [&](VornGameplayRequest& r) {
             newGameRequest(r);
             r.combatSeed = 5;
         },
         newGame},
        {"new game restoring",
         [&](VornGameplayRequest& r) {
             newGameRequest(r);
             // Entry 3 with restoring would also break the rule on resuming; the new-game text
             // shows that its check comes first.
             r.restore = true;
         },
         newGame},
        {"new game without a prepared journey",
         [&](VornGameplayRequest& r) {
             newGameRequest(r);
             // A difficulty is still set, which is what makes this a new-game request, but entry 0
             // gives it no journey to start.
             r.entry = 0;
         },
         newGame},
        {"new game with a monster fixture",
         [&](VornGameplayRequest& r) {
             newGameRequest(r);
             r.monsterFixture = &fixture;
             // Both fixtures are set, yet the monster text is expected: the difficulty already
             // makes the monster fixture unacceptable, and that check runs before the one for the
             // event camera.
             r.fixtureCamera = &fixtureCamera;
         },
         monster},
        {"new game with an event fixture",
         [&](VornGameplayRequest& r) {
             newGameRequest(r);
             r.fixtureCamera = &fixtureCamera;
         },
         event},
        {"monster fixture restoring",
         [&](VornGameplayRequest& r) {
             prepared(r);
             r.monsterFixture = &fixture;
             // Restoring with entry 3 would be refused without the fixture too, with the resume
             // text; the fixture's own check answers first.
             r.restore = true;
         },
         monster},
        {"monster fixture with a session entry",
         [&](VornGameplayRequest& r) {
             prepared(r);
             r.monsterFixture = &fixture;
             r.sessionEntry = &entry;
         },
         monster},
        {"monster fixture without a prepared journey",
         [&](VornGameplayRequest& r) { r.monsterFixture = &fixture; }, monster},
        {"monster and event fixture",
         [&](VornGameplayRequest& r) {
             prepared(r);
             r.monsterFixture = &fixture;
             // Here the monster fixture by itself is acceptable: entry 3, no save, no restoring
             // and no difficulty. The request passes that check and is refused by the next,
             // because the event fixture does not share a session.
             r.fixtureCamera = &fixtureCamera;
         },
         event},
        {"event fixture with a session entry",
         [&](VornGameplayRequest& r) {
             prepared(r);
             r.fixtureCamera = &fixtureCamera;
             r.sessionEntry = &entry;
         },
         event},
        {"event fixture restoring",
         [&](VornGameplayRequest& r) {
             prepared(r);
             r.fixtureCamera = &fixtureCamera;
             r.restore = true;
         },
         event},
        {"prepared journey restoring",
         [&](VornGameplayRequest& r) {
             prepared(r);
             r.restore = true;
         },
         resume},
        {"other entry restoring",
         [&](VornGameplayRequest& r) {
             // A second non-zero entry shows that the rule is not tied to the prepared journey.
             // Restoring with entry 0 is the ordinary load, which a later test accepts.
             r.entry = 7;
             r.restore = true;
         },
         resume},
    };
    for (const Case& c : cases) {
        SetupRig rig;
        VornGameplayRequest request = rig.request();
        // If detection came first, this folder would give status 2 and the line about a missing
        // installation; status 3 proves that the values were judged earlier.
        request.folder = rig.temp.path() / "missing";
        c.change(request);
        EXPECT_EQ(rig.run(request), 3) << c.what;
        EXPECT_EQ(rig.stderrText, std::string("Gameplay startup failed: ") + c.message + "\n") << c.what;
        EXPECT_EQ(rig.stdoutText, "") << c.what;
        EXPECT_TRUE(rig.passes.empty()) << c.what;
    }
}

TEST(GameplaySetup, aRefusedMonsterFixtureWithASavePathNamesTheAbsolutePath) {
    SetupRig rig;
    const VornMonsterFixture fixture;
    VornGameplayRequest request = rig.request();
    request.entry = 3;
    request.monsterFixture = &fixture;
    // The path is relative on purpose. The error line puts the save path in brackets when the
    // request has one, and the text expected below is the same path made absolute against the
    // current directory.
    request.savePath = fs::path("saves") / "fixture.kvsave";
    EXPECT_EQ(rig.run(request), 3);
    EXPECT_EQ(rig.stderrText, "Gameplay startup failed [" + (fs::current_path() / "saves" / "fixture.kvsave").string() +
                                  "]: The monster fixture only starts the prepared Journey without a save target\n");
}

TEST(GameplaySetup, aPlainLoadWithoutFixturesIsAccepted) {
    SetupRig rig;
    rig.write();
    VornGameplayRequest request = rig.request();
    request.restore = true;
    request.savePath = rig.temp.path() / "elsewhere" / "load.kvsave";
    // The save's folder is created but the save itself is not. The start-up accepts the request
    // all the same, and the scripted run does not open the file.
    fs::create_directories(request.savePath->parent_path());
    EXPECT_EQ(rig.run(request), 0) << rig.stderrText;
    ASSERT_EQ(rig.passes.size(), 1U);
    EXPECT_TRUE(rig.passes[0].restore);
    EXPECT_EQ(rig.passes[0].entry, 0U);
}

// Installations the detector would not hand out: only the first half's
// archive, or the first half's archive missing.
TEST(GameplaySetup, archivesAnEntryNeedsAreRequired) {
    SessionInstallation hollinOnly;
    hollinOnly.writeUmbr = false;
    struct Case {
        const char* what;
        VornEncounterEntry entry;
        bool dropVorn;
        const char* error;  // null: the session runs
    };
    // The first two rows show that any journey entry tried here needs the second half's archive,
    // the third that entry 0 does without it. The last row removes the first half as well, and
    // then even entry 0 is refused.
    const Case cases[] = {
        {"prepared journey without the second half", 3, false, "Encounter entry requires World of Vorn"},
        {"other entry without the second half", 1, false, "Encounter entry requires World of Vorn"},
        {"no journey without the second half", 0, false, nullptr},
        {"no first half", 0, true, "Hollin gameplay requires an installation containing vorn.cc"},
    };
    for (const Case& c : cases) {
        SetupRig rig;
        rig.write(hollinOnly);
        if (c.dropVorn) {
            // Changes the structure in the rig while the archive stays on disk. Real detection
            // would find the file again, which is why this test runs with the stub.
            rig.installation.vorn.reset();
            rig.installation.vornPath.clear();
        }
        VornGameplayRequest request = rig.request();
        request.entry = c.entry;
        // The false selects the stubbed detector, so the start-up judges the installation exactly
        // as the rig holds it.
        const int status = rig.run(request, false);
        if (c.error != nullptr) {
            EXPECT_EQ(status, 3) << c.what;
            EXPECT_EQ(rig.stderrText, std::string("Gameplay startup failed: ") + c.error + "\n") << c.what;
            EXPECT_EQ(rig.stdoutText, "") << c.what;
            EXPECT_TRUE(rig.passes.empty()) << c.what;
        } else {
            EXPECT_EQ(status, 0) << c.what << ": " << rig.stderrText;
            EXPECT_EQ(rig.passes.size(), 1U) << c.what;
        }
    }
}

TEST(GameplaySetup, missingDataStopsTheStartUpBeforeTheSession) {
    const VornMonsterFixture fixture;
    struct Case {
        const char* leftOut;
        bool monsterFixture;
        const char* error;
    };
    // The two rows fail at different needs: the font is required without any fixture, while the
    // monster table is missed when a monster fixture has to look up its species.
    const Case cases[] = {
        {"fnt", false, "Missing Vorn font resource 'fnt'"},
        {"vorn.mon", true, "Missing UMBR.CC/vorn.mon"},
    };
    for (const Case& c : cases) {
        SetupRig rig;
        SessionInstallation data;
        // Names a member the written archives lack; the installation is otherwise complete and is
        // still detected, so the run fails with 3 and not with 2.
        data.leftOut.insert(c.leftOut);
        rig.write(data);
        VornGameplayRequest request = rig.request();
        request.entry = 3;
        if (c.monsterFixture) request.monsterFixture = &fixture;
        EXPECT_EQ(rig.run(request), 3) << c.leftOut;
        EXPECT_EQ(rig.stderrText, std::string("Gameplay startup failed: ") + c.error + "\n") << c.leftOut;
        EXPECT_TRUE(rig.passes.empty()) << c.leftOut;
    }
}

TEST(GameplaySetup, aCatalogWithoutMaterialNamesIsNotedAndTheSessionRuns) {
    SetupRig rig;
    SessionInstallation data;
    data.leftOut.insert("mae.vrn");
    rig.write(data);
    EXPECT_EQ(rig.run(rig.request()), 0);
    // Compared in full, so the missing names cost one note on the error stream and nothing else is
    // reported. Unlike the font, this member is optional and the status stays 0.
    EXPECT_EQ(rig.stderrText, "Item catalog: Material names unavailable: UMBR.CC/mae.vrn is missing\n");
    EXPECT_EQ(rig.passes.size(), 1U);
}

// What the session run refuses of a request the start-up let through, seen
// from the caller: the run's own line and status 3, after the start-up's.
TEST(GameplaySetup, theSessionRunsRefusalsReachTheCallerUnchanged) {
    const auto snapshot = std::make_shared<VornSaveSnapshot>();
    struct Case {
        const char* what;
        // Takes the entry beside the request because the request stores a pointer to it; the entry
        // therefore lives in the loop body until the run has returned.
        std::function<void(VornGameplayRequest&, VornSessionEntry&)> change;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"a title snapshot without restoring",
         [&](VornGameplayRequest& r, VornSessionEntry& e) {
             e.snapshot = snapshot;
             r.sessionEntry = &e;
         },
         "Invalid title session configuration"},
        {"a slot writer without a new game",
         [&](VornGameplayRequest& r, VornSessionEntry& e) {
             r.sessionEntry = &e;
             // The writer is set but the request has no difficulty, so it is not a new game, and
             // the session run refuses the combination.
             r.slotWriter = [](const VornSaveSnapshot&, const std::function<void()>&) { return true; };
         },
         "Invalid title session configuration"},
        {"a zero seed",
         [&](VornGameplayRequest& r, VornSessionEntry&) {
             r.entry = 3;
             // A seed of 0 is a value that was given, unlike an empty optional, which means no
             // override; the session run refuses it rather than treating it as absent.
             r.combatSeed = 0;
         },
         "Invalid Journey seed override"},
        {"restoring without a save",
         [&](VornGameplayRequest& r, VornSessionEntry&) { r.restore = true; }, "Resume requires a save path"},
    };
    for (const Case& c : cases) {
        SetupRig rig;
        rig.scripted = false;
        rig.write();
        VornSessionEntry entry;
        VornGameplayRequest request = rig.request();
        c.change(request, entry);
        EXPECT_EQ(rig.run(request), 3) << c.what;
        EXPECT_EQ(rig.stderrText, std::string("Gameplay startup failed: ") + c.message + "\n") << c.what;
        // The fingerprint line proves that the start-up got past its own checks and had begun its
        // work. Requests refused for their values leave standard output empty.
        EXPECT_TRUE(rig.stdoutText.starts_with("Archive fingerprints: ")) << c.what;
    }
}

// A new game from the title: the title's asset source over the installation
// the title admitted, engine and outcome record, its entry's snapshot, name
// and slot, its slot writer.
TEST(GameplaySetup, aNewGameHandsTheTitlesEntryAndTheInstallationToTheSession) {
    SetupRig rig;
    rig.write();
    // The title's source reads another copy whose party stands elsewhere:
    // the session plays that copy, the one the title admitted, and detects
    // nothing in the folder it was named.
    SessionInstallation titleData;
    // A marker to be read back through the services: 7 can be seen in the pass only if the data
    // came from the title's copy.
    titleData.region.party.x = 7;
    const GameInstallation written = vornAdmitInstallation(titleData.write(rig.temp.path() / "title"));
    VornAssetSource titleAssets(written, 320, 200);
    rig.program.audio = VornAudio::installed(written, titleAssets, 0, false, {});
    // A second owner of the engine, held so that the pointer can be compared after the run; if the
    // start-up had built its own engine, the two would differ.
    const std::shared_ptr<VornAudio> titleEngine = rig.program.audio;

    VornSessionEntry entry;
    entry.kind = VornSessionEntry::Kind::NewGame;
    entry.slot = 4;
    entry.name = "Fresh";
    entry.snapshot = std::make_shared<VornSaveSnapshot>();
    VornSessionOutcome outcome;
    // A marker in the caller's record: the session quits, so 77 must still be there at the end.
    outcome.endingScore = 77;
    int writes = 0;
    const fs::path slotFile = rig.temp.path() / "slots" / "slot-4.kvsave";
    fs::create_directories(slotFile.parent_path());

    VornGameplayRequest request = rig.request();
    request.startCamera = VornCamera{VornMapIdentity{VornSide::Hollin, 1}, 2, 3, VornDirection::South};
    request.savePath = slotFile;
    request.entry = 3;
    request.difficulty = VornDifficulty::Warrior;
    request.sessionEntry = &entry;
    request.assets = &titleAssets;
    request.slotWriter = [&writes](const VornSaveSnapshot&, const std::function<void()>&) {
        ++writes;
        return true;
    };
    request.outcome = &outcome;

    const VornSaveResourceSignature fingerprint = VornSaveFile::fingerprint(written);
    // Guards the test itself. If both copies had the same fingerprint, the signature check inside
    // the pass could not tell which of them was used.
    ASSERT_NE(fingerprint, VornSaveFile::fingerprint(rig.installation));
    // The named folder is gone: it is not where the session's data comes from.
    fs::rename(rig.folder(), rig.temp.path() / "elsewhere");
    rig.inspect = [&](const VornGameplayServices& services) {
        EXPECT_EQ(services.programState, &rig.program);
        EXPECT_EQ(services.resources.editionSignature, fingerprint);
        EXPECT_NE(services.font, nullptr);
        EXPECT_NE(services.itemCatalog, nullptr);
        EXPECT_EQ(services.saveName, std::optional<std::string>("Fresh"));
        EXPECT_EQ(services.committedSlot, std::nullopt);
        // The save path belongs to a title slot here, so it is not offered as a developer save
        // path as well; a session without a title entry gets it in that field.
        EXPECT_EQ(services.developerSavePath, std::nullopt);
        EXPECT_EQ(services.savingDisabledReason, nullptr);
        EXPECT_FALSE(services.monsterFixtureCamera.has_value());
        EXPECT_FALSE(services.fixtureCamera.has_value());
        EXPECT_TRUE(services.flowHook && services.windowRunner && services.controlPanelFactory &&
                    services.slotPublisher);
        // Left for the session run's defaults.
        EXPECT_FALSE(services.ownersHook || services.milliseconds || services.nanoseconds ||
                     services.saveStageObserver || services.seedProvider);
        // The new game's data is read through the title's source.
        EXPECT_EQ(services.startCamera().x, 7);
        // Calls through the handed-over writer; the counter then proves that it is the title's
        // writer and not a substitute.
        services.slotWriter(VornSaveSnapshot{}, [] {});
    };

    EXPECT_EQ(rig.run(request), 0) << rig.stderrText;
    EXPECT_EQ(rig.stderrText, "");
    EXPECT_EQ(rig.program.audio, titleEngine);
    EXPECT_EQ(writes, 1);

    const std::string dataSource = "Data source: " + written.source + "\n";
    ASSERT_TRUE(rig.stdoutText.starts_with("Archive fingerprints: ")) << rig.stdoutText;
    // The text between the first words and this ending contains fingerprints and a measured time,
    // so the output is matched at both ends rather than in full.
    EXPECT_TRUE(rig.stdoutText.ends_with(" ms\n" + dataSource)) << rig.stdoutText;

    ASSERT_EQ(rig.passes.size(), 1U);
    const SetupPass& pass = rig.passes[0];
    EXPECT_EQ(pass.camera.map, (VornMapIdentity{VornSide::Hollin, 1}));
    EXPECT_EQ(pass.camera.x, 2);
    EXPECT_EQ(pass.camera.y, 3);
    EXPECT_EQ(pass.camera.facing, VornDirection::South);
    // The session gets the path as resolved against the title's installation, not the request's
    // raw value, so the expectation goes through the same function.
    EXPECT_EQ(pass.savePath, std::optional(VornSaveFile::resolve(slotFile, written)));
    EXPECT_FALSE(pass.restore);
    EXPECT_EQ(pass.entry, 3U);
    EXPECT_EQ(pass.seed, std::nullopt);
    EXPECT_EQ(pass.snapshot, entry.snapshot);
    EXPECT_EQ(pass.entrySlot, std::optional<std::uint32_t>(4));
    EXPECT_EQ(pass.difficulty, std::optional(VornDifficulty::Warrior));
    EXPECT_TRUE(pass.slotWriter);
    EXPECT_TRUE(pass.freshOutcome);
    // The session quit: the title's record stays as the title left it.
    EXPECT_EQ(outcome.kind, Kind::Quit);
    EXPECT_EQ(outcome.endingScore, 77U);
}

TEST(GameplaySetup, aDeveloperSessionBuildsItsEngineAndSavesWhereItWasTold) {
    SetupRig rig;
    rig.write();
    ASSERT_EQ(rig.program.audio, nullptr);
    const fs::path target = rig.temp.path() / "dev" / "journey.kvsave";
    fs::create_directories(target.parent_path());
    VornGameplayRequest request = rig.request();
    request.entry = 3;
    // A seed is allowed because no difficulty is set; together with a difficulty the same entry
    // would be refused as an invalid new game.
    request.combatSeed = 99;
    request.savePath = target;
    std::optional<fs::path> developerPath;
    rig.inspect = [&](const VornGameplayServices& services) { developerPath = services.developerSavePath; };
    EXPECT_EQ(rig.run(request), 0) << rig.stderrText;
    EXPECT_NE(rig.program.audio, nullptr);
    ASSERT_EQ(rig.passes.size(), 1U);
    EXPECT_EQ(rig.passes[0].seed, std::optional<std::uint32_t>(99));
    // Without a title entry the resolved target is handed over twice, as the pass's save path and
    // as the developer save path, and the two must agree.
    EXPECT_EQ(developerPath, rig.passes[0].savePath);
    EXPECT_EQ(developerPath, std::optional(VornSaveFile::resolve(target, rig.installation)));
    EXPECT_FALSE(rig.passes[0].slotWriter);
}

TEST(GameplaySetup, aSavePathInsideTheInstallationIsRefusedWithTheGivenPath) {
    SetupRig rig;
    rig.write();
    VornGameplayRequest request = rig.request();
    // Points below the installation folder, which save targets must stay out of. The refusal comes
    // during start-up, so no pass is recorded.
    request.savePath = rig.folder() / "GAME" / "inside.kvsave";
    EXPECT_EQ(rig.run(request), 3);
    // Checks the status text up to the bracketed path, which is the path as the request gave it;
    // the reason after it is left open.
    EXPECT_TRUE(rig.stderrText.starts_with("Gameplay startup failed [" + request.savePath->string() + "]: "))
        << rig.stderrText;
    EXPECT_TRUE(rig.passes.empty());
}

TEST(GameplaySetup, aMonsterFixturePatchesTheRegionAndDisablesSaving) {
    SetupRig rig;
    SessionInstallation data;
    // A single record, at cell (9,14), for the fixture to replace; the printed line below names
    // this cell and record 0.
    data.region.regionMob.monsters = {{9, 14, 0, 0}};
    rig.write(data);
    VornMonsterFixture fixture;
    fixture.species = 2;
    VornGameplayRequest request = rig.request();
    request.entry = 3;
    request.monsterFixture = &fixture;
    std::optional<VornObjectFile> regionObjects;
    std::optional<VornObjectFile> otherObjects;
    const char* reason = nullptr;
    std::optional<VornCamera> fixtureStart;
    rig.inspect = [&](const VornGameplayServices& services) {
        regionObjects = services.objectFile(VornMapIdentity{VornSide::Hollin, 23});
        // The same map number on the other half, fetched to show that the patch goes by side as
        // well as number: these objects must not equal the patched ones.
        otherObjects = services.objectFile(VornMapIdentity{VornSide::Umbrane, 23});
        reason = services.savingDisabledReason;
        fixtureStart = services.monsterFixtureCamera;
    };
    EXPECT_EQ(rig.run(request), 0) << rig.stderrText;
    // North is the direction of growing y: the party starts at y 11 and the monster stands at y 14
    // in the same column, hence 14 - 11 = 3 cells ahead.
    EXPECT_TRUE(rig.stdoutText.ends_with(
        "Monster fixture: vorn.mon 2 'Archer' replaces map 23 record 0 at (9,14). Party starts at (9,11) facing "
        "North, monster 3 cells ahead. Saving is disabled.\n"))
        << rig.stdoutText;
    EXPECT_STREQ(reason, "disabled in the monster fixture");
    ASSERT_TRUE(fixtureStart.has_value());
    EXPECT_EQ(fixtureStart->map, (VornMapIdentity{VornSide::Hollin, 23}));
    EXPECT_EQ(fixtureStart->x, 9);
    EXPECT_EQ(fixtureStart->y, 11);
    EXPECT_EQ(fixtureStart->facing, VornDirection::North);
    ASSERT_TRUE(regionObjects && regionObjects->present);
    ASSERT_EQ(regionObjects->entities.monsters.size(), 1U);
    // Compared with the region's own data, which holds the record as written, so a difference
    // means the fixture really replaced it. The count of one above rules out an added record.
    EXPECT_NE(regionObjects->entities, data.region.objects(VornMapIdentity{VornSide::Hollin, 23}).entities);
    ASSERT_TRUE(otherObjects.has_value());
    EXPECT_NE(otherObjects->entities, regionObjects->entities);
}

TEST(GameplaySetup, anEventFixtureHandsOnItsCameraAndDisablesSaving) {
    SetupRig rig;
    rig.write();
    const VornCamera camera{VornMapIdentity{VornSide::Hollin, 28}, 4, 5, VornDirection::East};
    VornGameplayRequest request = rig.request();
    request.entry = 3;
    request.fixtureCamera = &camera;
    const char* reason = nullptr;
    std::optional<VornCamera> handed;
    rig.inspect = [&](const VornGameplayServices& services) {
        reason = services.savingDisabledReason;
        handed = services.fixtureCamera;
    };
    EXPECT_EQ(rig.run(request), 0) << rig.stderrText;
    // Compares the characters and not the pointers; the monster fixture disables saving too, but
    // with a reason of its own.
    EXPECT_STREQ(reason, "disabled in the Event developer session");
    ASSERT_TRUE(handed.has_value());
    EXPECT_EQ(handed->map, camera.map);
    EXPECT_EQ(handed->x, 4);
    EXPECT_EQ(handed->y, 5);
    EXPECT_EQ(handed->facing, VornDirection::East);
}

// Without an outcome record a load chosen in the session runs the next pass
// in the same call: the handed-over entry's save, restored, without the seed,
// the slot writer or the difficulty.
TEST(GameplaySetup, aContinuedSessionRunsAnotherPassRestoringTheHandedOverEntry) {
    SetupRig rig;
    rig.write();
    // No file is written here. The start-up passes the path and snapshot on to the second pass
    // without opening the save.
    const fs::path picked = rig.temp.path() / "slot-7.kvsave";
    rig.outcomes = {setupOutcome(Kind::Continue, 7, picked, 0), setupOutcome(Kind::Quit, 0, {}, 0)};
    VornGameplayRequest request = rig.request();
    request.entry = 3;
    request.combatSeed = 12;
    EXPECT_EQ(rig.run(request), 0) << rig.stderrText;
    ASSERT_EQ(rig.passes.size(), 2U);
    EXPECT_EQ(rig.passes[0].seed, std::optional<std::uint32_t>(12));
    EXPECT_FALSE(rig.passes[0].restore);
    const SetupPass& second = rig.passes[1];
    EXPECT_TRUE(second.restore);
    EXPECT_EQ(second.seed, std::nullopt);
    // The second pass restores while the entry is still 3, a combination refused in a caller's
    // request. The check applies to the request as it arrives, not to the passes the loop makes
    // from it.
    EXPECT_EQ(second.entry, 3U);
    EXPECT_EQ(second.savePath, std::optional(picked));
    EXPECT_EQ(second.snapshot, rig.outcomes[0].entry.snapshot);
    EXPECT_EQ(second.entrySlot, std::optional<std::uint32_t>(7));
    EXPECT_EQ(second.difficulty, std::nullopt);
    EXPECT_FALSE(second.slotWriter);
    EXPECT_TRUE(second.freshOutcome);
}

// A pass's flow points the camera slot at its own camera and is gone when the
// pass ends; the next pass's map art is read at the start camera again until
// its own flow exists.
TEST(GameplaySetup, theNextPassReadsMapArtAtTheStartCameraNotTheEndedFlows) {
    SetupRig rig;
    SessionInstallation data;
    test::SpriteFile face;  // an NPC face only the Hollin archive holds
    face.frames.assign(4, test::SpriteFrame{});
    for (test::SpriteFrame& frame : face.frames) frame.first.picture = test::SpritePicture::solid(4, 3, 90);
    data.extraVorn = {test::CcMember("face9.fac", face.build())};
    rig.write(data);
    // One outcome is enough for two passes: the second finds the script used up and ends as a
    // quit.
    rig.outcomes = {setupOutcome(Kind::Continue, 2, rig.temp.path() / "slot-2.kvsave", 0)};
    std::vector<std::string> drawn;
    rig.inspect = [&](const VornGameplayServices& services) {
        IndexedFrame frame(320, 200);
        if (rig.passes.size() == 1) {
            // The flow and its camera live until the end of this branch, so they are gone before
            // the second pass starts. A camera slot still pointing at them would then refer to a
            // destroyed object.
            auto play = std::make_unique<test::FlowPlay>(test::FlowPlaySetup{});
            services.flowHook(*play->flow, play->camera);
            // The camera is moved after the hook has run. The drawing below must follow the move,
            // so the slot has to refer to this camera and not hold a copy taken at the hook.
            play->camera.map = SessionInstallation::kUmbraneMap23;
            drawn.push_back(test::thrownBy([&] { services.npcDrawing(frame, 9, 1); }));
        } else {
            drawn.push_back(test::thrownBy([&] { services.npcDrawing(frame, 9, 1); }));
            // Pixels are stored row by row, 320 to a row, so this index is row 23, column 24. It
            // holds 90, the face's solid colour, once the face has been drawn.
            drawn.push_back(std::to_string(frame.pixels[23 * 320 + 24]));
        }
    };
    VornGameplayRequest request = rig.request();
    // A map on the Hollin side, whose archive holds the face; this is why the second pass, which
    // has no flow yet, can draw it.
    request.startCamera = VornCamera{VornMapIdentity{VornSide::Hollin, 28}, 1, 1, VornDirection::North};
    EXPECT_EQ(rig.run(request), 0) << rig.stderrText;
    ASSERT_EQ(rig.passes.size(), 2U);
    // The first pass's flow on the second half looked in that half's archive.
    EXPECT_EQ(drawn, (std::vector<std::string>{"Missing scene resource in installed CC archives: face9.fac",
                                                "<no exception>", "90"}));
}

TEST(GameplaySetup, anOutcomeRecordReceivesEveryEndButQuitAndFailure) {
    const Kind kinds[] = {Kind::Title,         Kind::Quit,          Kind::Failed,     Kind::Continue,
                          Kind::HollinEnding,  Kind::UmbraneEnding, Kind::WorldEnding};
    for (const Kind kind : kinds) {
        SetupRig rig;
        rig.write();
        rig.outcomes = {setupOutcome(kind, 3, rig.temp.path() / "slot-3.kvsave", 1234)};
        VornSessionOutcome caller;
        // The caller's values 41 and 42 differ from the scripted 9 and 1234, so a kept record can
        // be told from an overwritten one even when both kinds are Failed.
        caller.kind = Kind::Failed;
        caller.status = 41;
        caller.endingScore = 42;
        VornGameplayRequest request = rig.request();
        request.outcome = &caller;
        EXPECT_EQ(rig.run(request), 0) << rig.stderrText;
        // With a record to fill, even a Continue ends the call after one pass: the caller receives
        // the entry and decides what to run next. Without one, the loop would go on itself.
        EXPECT_EQ(rig.passes.size(), 1U);
        const bool kept = kind == Kind::Quit || kind == Kind::Failed;
        const VornSessionOutcome& expected = kept ? VornSessionOutcome{Kind::Failed, 41, {}, 42, {}} : rig.outcomes[0];
        EXPECT_EQ(caller.kind, expected.kind) << static_cast<int>(kind);
        EXPECT_EQ(caller.status, expected.status) << static_cast<int>(kind);
        EXPECT_EQ(caller.endingScore, expected.endingScore) << static_cast<int>(kind);
        EXPECT_EQ(caller.entry.slot, expected.entry.slot) << static_cast<int>(kind);
        EXPECT_EQ(caller.entry.savePath, expected.entry.savePath) << static_cast<int>(kind);
        EXPECT_EQ(caller.entry.snapshot, expected.entry.snapshot) << static_cast<int>(kind);
    }
}

// Without an outcome record the title or an ending follows in the same call:
// the title loop from its start-up intro, or from the ending (the
// installation has no intro or ending pictures, so each is reported), and
// the title then closed at once.
TEST(GameplaySetup, withoutAnOutcomeRecordTheTitleOrAnEndingFollows) {
    const std::pair<Kind, const char*> cases[] = {
        {Kind::Title, "Umbrane intro unavailable: "},
        {Kind::HollinEnding, "Hollin ending unavailable: "},
        {Kind::WorldEnding, "World ending unavailable: "},
    };
    for (const auto& [kind, line] : cases) {
        test::PlayerEnvironment player;
        test::ScopedEnv video;
        // The dummy driver is set only when the environment names none, so a driver chosen from
        // outside stays in force.
        if (std::getenv("SDL_VIDEODRIVER") == nullptr) video.set("SDL_VIDEODRIVER", "dummy");
        SetupRig rig;
        rig.write();
        rig.outcomes = {setupOutcome(kind, 0, {}, 500)};
        // Queued before the run starts, so the title finds the quit waiting and closes; without it
        // the title loop would wait for input.
        const test::QueuedQuit quit;
        EXPECT_EQ(rig.run(rig.request()), 0) << rig.stderrText;
        EXPECT_NE(rig.stderrText.find(line), std::string::npos) << rig.stderrText;
        EXPECT_EQ(rig.stderrText.find("Title startup failed"), std::string::npos) << rig.stderrText;
        // The title closes without starting another session, so the scripted run is entered once.
        EXPECT_EQ(rig.passes.size(), 1U);
    }
}

TEST(GameplaySetup, aFailedSessionRunIsReturnedOrReported) {
    struct Case {
        int status;
        bool throws;
        int expected;
    };
    // Non-zero statuses come back unchanged, as 4 and 5 do. An exception has no status of its own
    // and becomes 3, the same as a refused start-up.
    for (const Case c : {Case{4, false, 4}, Case{5, false, 5}, Case{0, true, 3}}) {
        SetupRig rig;
        rig.write();
        rig.statuses = {c.status};
        // A Continue that must not count: the run failed, so the caller's record keeps its default
        // kind and its score of 5, and no second pass follows.
        rig.outcomes = {setupOutcome(Kind::Continue, 1, rig.temp.path() / "slot-1.kvsave", 0)};
        // Thrown from inside the pass, after it was recorded and before the scripted outcome is
        // written.
        if (c.throws) rig.inspect = [](const VornGameplayServices&) { throw std::runtime_error("run broke"); };
        VornSessionOutcome caller;
        caller.endingScore = 5;
        VornGameplayRequest request = rig.request();
        request.outcome = &caller;
        EXPECT_EQ(rig.run(request), c.expected);
        EXPECT_EQ(rig.passes.size(), 1U);
        EXPECT_EQ(caller.kind, Kind::Quit);
        EXPECT_EQ(caller.endingScore, 5U);
        if (c.throws) {
            EXPECT_EQ(rig.stderrText, "Gameplay startup failed: run broke\n");
        }
    }
}

// The whole road from a folder to a closed window: the developer journey
// session with its real runner, headless; the player closes the window at
// once.
TEST(GameplaySetup, aJourneySessionRunsInTheRealWindowUntilTheQuit) {
    const test::PlayerEnvironment player;  // nothing of the session reaches the real home
    test::ScopedEnv drivers;
    if (std::getenv("SDL_VIDEODRIVER") == nullptr) drivers.set("SDL_VIDEODRIVER", "dummy");
    // There is no test audio output here as there is in the rig, so the engine opens a device
    // through SDL and needs the dummy driver as well.
    if (std::getenv("SDL_AUDIODRIVER") == nullptr) drivers.set("SDL_AUDIODRIVER", "dummy");
    test::TempFolder temp;
    const fs::path folder = temp.path() / "install";
    SessionInstallation{}.write(folder);
    VornProgramState program{VornWallClock::fixed(0)};
    Application application;
    application.state = &program;
    test::StreamCapture out(std::cout);
    test::StreamCapture err(std::cerr);
    // Starts at a value that no expectation accepts, so a status of 0 has to come from the call.
    int status = -1;
    {
        // The block limits the queued quit to the session itself; it is gone before the
        // expectations run.
        const test::QueuedQuit quit;
        status = application.gameplay(folder, VornCamera{}, std::nullopt, false, 3, std::nullopt, std::nullopt,
                                      nullptr, nullptr, {}, nullptr, nullptr, nullptr);
    }
    EXPECT_EQ(status, 0) << err.text();
    EXPECT_EQ(err.text(), "");
    EXPECT_NE(out.text().find("Map 23 (Hollin): camera X=9 Y=11 direction=3\n"), std::string::npos) << out.text();
    EXPECT_TRUE(out.text().starts_with("Archive fingerprints: ")) << out.text();
    EXPECT_NE(program.audio, nullptr);
}

TEST(GameplaySetup, theProtectedFolderHoldsTheRunningProgram) {
    const fs::path folder = vornProtectedFolder();
    EXPECT_TRUE(folder.is_absolute());
    EXPECT_TRUE(fs::is_directory(folder));
    // program_invocation_name is a glibc global holding the name the program was started with,
    // which may include a path, so just its file name is looked up in the folder.
    EXPECT_TRUE(fs::exists(folder / fs::path(program_invocation_name).filename()));
}

}  // namespace
}  // namespace kestrin
