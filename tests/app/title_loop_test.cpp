// The title-to-session loop run in process on a session installation,
// headless: set-up failures, the dispatch on what the title chooses and on
// what scripted sessions answer through the loop's gameplay reach, the
// endings an outcome asks for, and the one audio engine of the run. Every
// showing of the title runs the real title host; the keys of a choice are
// given to the title flow as its frame loop would give them, on presented
// frames, so the choice never races the loop's ageing of early input.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/gameplay_services.h"
#include "app/session_setup.h"
#include "app/title_loop.h"
#include "flow/program_state.h"
#include "formats/wall_clock.h"
#include "front/screen_hosts.h"
#include "front/title_flow.h"
#include "input/input_action.h"
#include "host/player_paths.h"
#include "platform/sdl_window.h"
#include "saves/save_failure.h"
#include "saves/save_file.h"
#include "saves/save_format.h"
#include "support/app/session_installation.h"
#include "support/app/title_showing.h"
#include "support/host/scoped_env.h"
#include "support/host/stream_capture.h"
#include "support/platform/queued_quit.h"
#include "support/saves/save_snapshots.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;

using EntryKind = VornSessionEntry::Kind;
using OutcomeKind = VornSessionOutcome::Kind;
using LoopScreen = VornTitleFlow::Screen;

// The title's keys: any key leaves the title picture, 'l' opens the load
// chooser, slot n is 'c' + n, Enter chooses.
constexpr std::uint32_t kLoopKeyAny = 'x';
constexpr std::uint32_t kLoopKeyLoad = 'l';
constexpr std::uint32_t kLoopKeyEnter = 13;
constexpr std::uint32_t loopSlotKey(std::uint32_t slot) { return 'c' + slot; }

constexpr const char* kLoopLoadFailure = "Load validation failed; see the technical diagnostic.";
constexpr const char* kLoopInvalidEntry = "Title startup failed: Invalid application session entry\n";

std::optional<VornSessionEntry> loopShow(VornTitleFlow& flow, VornAssetSource& source, VornAudio& audio,
                                         const std::vector<std::uint32_t>& keys) {
    return test::showTitleWithKeys(flow, source, audio, keys);
}

// A showing at which the player chose `entry`: the flow is shown as the
// player sees it, then takes the choice, and the real host returns it.
std::optional<VornSessionEntry> loopChoose(VornTitleFlow& flow, VornAssetSource& source, VornAudio& audio,
                                           const VornSessionEntry& entry) {
    std::uint64_t now = SdlWindow::presentationNanoseconds();
    test::presentTitle(flow, now);
    flow.pendingEntry = entry;
    return showTitle(flow, source, audio);
}

// What the title showed at one showing, seen just before it ran.
struct LoopShowing {
    LoopScreen screen = LoopScreen::Title;
    std::string notice;
};

// What a scripted session saw of its request while it ran.
struct LoopRequest {
    std::optional<fs::path> savePath;
    bool restore = false;
    VornEncounterEntry entry = 0;
    std::optional<std::uint32_t> combatSeed;
    std::optional<VornDifficulty> difficulty;
    EntryKind kind = EntryKind::Title;
    std::uint32_t slot = 0;
    bool assets = false;
    bool slotWriter = false;
    bool fixtures = false;
};

struct LoopRun {
    int status = -1;
    std::string err;
    std::vector<LoopRequest> requests;
    std::vector<LoopShowing> showings;
};

// One scripted session: what it does with the request, and its status.
using LoopSession = std::function<int(const VornGameplayRequest&)>;
// Answers for one showing of the title in place of the player.
using LoopTitle = std::function<std::optional<VornSessionEntry>(VornTitleFlow&, VornAssetSource&, VornAudio&)>;
// The keys of each showing of the title, in order; a showing past the last
// gets none (the window is closed).
using LoopKeys = std::vector<std::vector<std::uint32_t>>;

// A private home, headless drivers, one session installation on disk and a
// program state on a fixed wall clock, as the player launch builds it.
class TitleLoop : public ::testing::Test {
protected:
    TitleLoop() {
        if (std::getenv("SDL_VIDEODRIVER") == nullptr) drivers_.set("SDL_VIDEODRIVER", "dummy");
        if (std::getenv("SDL_AUDIODRIVER") == nullptr) drivers_.set("SDL_AUDIODRIVER", "dummy");
        installation_ = data.write(game());
        application.state = &program;
    }

    fs::path game() const { return player_.root() / "game"; }
    fs::path saves() const { return player_.userFolder() / "Saves"; }
    VornSaveResourceSignature fingerprint() const { return VornSaveFile::fingerprint(installation_); }

    // Writes a named save of this installation into managed slot `slot`.
    void writeReadySlot(std::uint32_t slot, const std::string& name) {
        const fs::path protectedFolder = vornProtectedFolder();
        const fs::path directory = VornSaveFile::createSlotDirectory(installation_, protectedFolder, std::nullopt);
        VornSaveSnapshot snapshot = test::saveSnapshot();
        snapshot.name = name;
        snapshot.signature = VornSaveFile::fingerprint(installation_);
        VornSaveFile::writeSlot(directory, slot, snapshot, installation_, protectedFolder, {}, {});
    }

    // Runs the loop without its start-up intro. Each session answers with
    // the next of `sessions` (one more fails the test); each showing of the
    // title is recorded, then `title` answers for it when given, else the
    // real host with the showing's keys.
    LoopRun run(std::vector<LoopSession> sessions, LoopKeys keys = {},
                std::optional<std::uint32_t> endingScore = std::nullopt,
                OutcomeKind endingKind = OutcomeKind::HollinEnding,
                LoopTitle title = {}) {
        LoopRun result;
        VornTitleReach reach;
        reach.publicationFault = fault;
        std::size_t next = 0;
        reach.gameplay = [&result, &sessions, &next](const VornGameplayRequest& request) {
            LoopRequest seen;
            seen.savePath = request.savePath;
            seen.restore = request.restore;
            seen.entry = request.entry;
            seen.combatSeed = request.combatSeed;
            seen.difficulty = request.difficulty;
            if (request.sessionEntry != nullptr) {
                seen.kind = request.sessionEntry->kind;
                seen.slot = request.sessionEntry->slot;
            }
            seen.assets = request.assets != nullptr;
            seen.slotWriter = static_cast<bool>(request.slotWriter);
            seen.fixtures = request.monsterFixture != nullptr || request.fixtureCamera != nullptr;
            result.requests.push_back(seen);
            if (request.outcome == nullptr) {
                ADD_FAILURE() << "a session without an outcome record";
                return 1;
            }
            if (next >= sessions.size()) {
                ADD_FAILURE() << "an unexpected session";
                return 1;
            }
            return sessions[next++](request);
        };
        reach.title = [&result, &title, &keys](VornTitleFlow& flow, VornAssetSource& source, VornAudio& audio) {
            const std::size_t showing = result.showings.size();
            result.showings.push_back({flow.screen, flow.noticeText});
            if (title) return title(flow, source, audio);
            return loopShow(flow, source, audio, showing < keys.size() ? keys[showing] : std::vector<std::uint32_t>{});
        };
        {
            const test::StreamCapture err(std::cerr);
            result.status = vornTitleSession(application, game(), endingScore, false, endingKind, reach);
            result.err = err.text();
        }
        return result;
    }

    test::SessionInstallation data;
    VornProgramState program{VornWallClock::fixed(0)};
    Application application;
    VornSaveFile::StepHook fault;  // handed to every publication's slot writer

private:
    test::PlayerEnvironment player_;
    test::ScopedEnv drivers_;
    GameInstallation installation_;
};

// A session that ends with `status` and an outcome of `kind`.
LoopSession loopEnds(int status, OutcomeKind kind = OutcomeKind::Quit, std::uint32_t score = 0) {
    return [status, kind, score](const VornGameplayRequest& request) {
        request.outcome->kind = kind;
        request.outcome->endingScore = score;
        return status;
    };
}

// A session that hands the loop `entry` to go on with.
LoopSession loopHandsOver(VornSessionEntry entry) {
    return [entry](const VornGameplayRequest& request) {
        request.outcome->kind = OutcomeKind::Continue;
        request.outcome->entry = entry;
        return 0;
    };
}

VornSessionEntry loopEntry(EntryKind kind, std::uint32_t slot = 0) {
    VornSessionEntry entry;
    entry.kind = kind;
    entry.slot = slot;
    return entry;
}

// The keys that load slot `slot` from the title picture.
std::vector<std::uint32_t> loopLoadKeys(std::uint32_t slot) {
    return {kLoopKeyAny, kLoopKeyLoad, loopSlotKey(slot), kLoopKeyEnter};
}

bool loopHas(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// --- set-up -------------------------------------------------------------------

TEST_F(TitleLoop, aMissingFolderIsNoInstallationAndOpensNothing) {
    const fs::path missing = game() / "missing";
    bool titleShown = false;
    VornTitleReach reach;
    reach.title = [&titleShown](VornTitleFlow&, VornAssetSource&, VornAudio&) {
        titleShown = true;
        return std::optional<VornSessionEntry>();
    };
    int status = -1;
    std::string err;
    {
        const test::StreamCapture capture(std::cerr);
        status = vornTitleSession(application, missing, std::nullopt, true, OutcomeKind::HollinEnding, reach);
        err = capture.text();
    }
    EXPECT_EQ(status, 2);
    EXPECT_EQ(err, "No Vorn installation found: " + missing.string() + "\n");
    EXPECT_FALSE(titleShown);
    EXPECT_EQ(program.audio, nullptr);

    // The player launch itself answers the same.
    const test::StreamCapture capture(std::cerr);
    EXPECT_EQ(application.run(missing), 2);
    EXPECT_EQ(capture.text(), "No Vorn installation found: " + missing.string() + "\n");
}

TEST_F(TitleLoop, aWallClockAnsweringAHundredHundredthsEndsTheRun) {
    // The program state samples its clock when built; the bad sample comes later.
    program.clock = VornWallClock::fromSamples([] {
        VornWallClock::Sample sample;
        sample.dosSeconds = 7;
        sample.hundredths = 100;
        return sample;
    });
    struct Case {
        const char* name;
        std::function<int()> launch;
    };
    const std::vector<Case> cases = {
        {"after the start-up intro", [this] { return application.run(game()); }},
        {"after an ending", [this] { return application.runTitle(game(), 5, false, OutcomeKind::WorldEnding); }},
    };
    for (const Case& c : cases) {
        const test::StreamCapture capture(std::cerr);
        EXPECT_EQ(c.launch(), 3) << c.name;
        EXPECT_TRUE(loopHas(capture.text(), "Title startup failed: Invalid wall-clock hundredth\n"))
            << c.name << '\n'
            << capture.text();
    }
}

TEST_F(TitleLoop, aFailedSetUpIsOneLineAndStatusThree) {
    // The title's font lives in the second side's archive.
    data.leftOut.insert("fnt");
    data.write(game());
    const LoopRun result = run({});
    EXPECT_EQ(result.status, 3);
    EXPECT_TRUE(result.err.starts_with("Title startup failed: ")) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_TRUE(result.showings.empty());
}

TEST_F(TitleLoop, aDamagedArchiveStopsTheSetUpBeforeAnythingIsWritten) {
    // INTRO.CC is read only for cutscenes, yet its last member now runs one
    // byte past the end of the file: the run must stop before the title.
    const fs::path intro = game() / "GAME" / "INTRO.CC";
    std::string bytes = test::readFileBytes(intro);
    bytes.pop_back();
    test::writeFileBytes(intro, bytes);
    const LoopRun result = run({});
    EXPECT_EQ(result.status, 3);
    // The player's sentence first, then the reader's own line for a report.
    EXPECT_TRUE(result.err.starts_with("A game file is damaged: GAME/INTRO.CC\n"
                                       "Title startup failed: CC member payload is truncated: " +
                                       intro.string() + "|"))
        << result.err;
    EXPECT_TRUE(result.showings.empty());
    EXPECT_FALSE(fs::exists(saves()));
}

// --- the dispatch ----------------------------------------------------------------

TEST_F(TitleLoop, aLoadChosenOnTheTitleIsOneResumedSessionOnTheSlotsFile) {
    writeReadySlot(3, "Ann");
    const LoopRun result = run({loopEnds(0, OutcomeKind::Quit)}, {loopLoadKeys(3)});
    EXPECT_EQ(result.status, 0) << result.err;
    ASSERT_EQ(result.requests.size(), 1u);
    const LoopRequest& load = result.requests[0];
    EXPECT_EQ(load.kind, EntryKind::LoadSlot);
    EXPECT_EQ(load.slot, 3u);
    ASSERT_TRUE(load.savePath);
    EXPECT_EQ(load.savePath->filename(), "slot-3.kvsave");
    EXPECT_TRUE(load.restore);
    EXPECT_EQ(load.entry, 0u);
    EXPECT_FALSE(load.combatSeed);
    EXPECT_FALSE(load.difficulty);
    EXPECT_FALSE(load.slotWriter);
    EXPECT_TRUE(load.assets);
    EXPECT_FALSE(load.fixtures);
    EXPECT_EQ(result.showings.size(), 1u);
    EXPECT_TRUE(program.titleMark);  // set by the showing; only play clears it
}

TEST_F(TitleLoop, aNewGameIsAFreshSessionWithItsDifficultyAndAPublication) {
    VornSessionEntry newGame = loopEntry(EntryKind::NewGame, 4);
    newGame.savePath = "/saves/slot-4.kvsave";
    newGame.difficulty = 1;
    const LoopRun result = run({loopEnds(0, OutcomeKind::Quit)}, {}, std::nullopt, OutcomeKind::HollinEnding,
                               [&newGame](VornTitleFlow&, VornAssetSource&, VornAudio&) { return std::optional<VornSessionEntry>(newGame); });
    EXPECT_EQ(result.status, 0) << result.err;
    ASSERT_EQ(result.requests.size(), 1u);
    const LoopRequest& fresh = result.requests[0];
    EXPECT_EQ(fresh.kind, EntryKind::NewGame);
    EXPECT_EQ(fresh.slot, 4u);
    EXPECT_EQ(fresh.savePath, fs::path("/saves/slot-4.kvsave"));
    EXPECT_FALSE(fresh.restore);
    EXPECT_EQ(fresh.entry, 3u);
    EXPECT_EQ(fresh.difficulty, VornDifficulty{1});
    EXPECT_TRUE(fresh.slotWriter);
}

TEST_F(TitleLoop, aFailedLoadChosenOnTheTitleIsShownThereAndTheLoopGoesOn) {
    writeReadySlot(3, "Ann");
    const LoopRun result = run({loopEnds(3)}, {loopLoadKeys(3)});
    EXPECT_EQ(result.status, 0) << result.err;
    ASSERT_EQ(result.requests.size(), 1u);
    ASSERT_EQ(result.showings.size(), 2u);
    EXPECT_EQ(result.showings[1].screen, LoopScreen::Notice);
    EXPECT_EQ(result.showings[1].notice, kLoopLoadFailure);
}

// A save made with another copy of the game (another data id's folder) is
// never said to be gone: Load says so, lists it, and choosing it tries it
// against this copy's data in a real session, which refuses it as a load
// that fails validation. The title stays, and nothing is written anywhere.
TEST_F(TitleLoop, aSaveOfAnotherCopyIsToldThenTriedAndRefusedAsALoadThatFailsValidation) {
    VornSaveSnapshot old = test::saveSnapshot();
    old.signature = fingerprint();
    old.signature.vornCrc ^= 1;
    old.name = "Old";
    const fs::path otherFolder = saves() / VornSaveFile::dataId(old.signature);
    const fs::path other = otherFolder / "slot-1.kvsave";
    const std::vector<std::uint8_t> bytes = VornSaveFormat::encode(old);
    test::writeFileBytes(other, std::string(bytes.begin(), bytes.end()));
    const LoopSession real = [this](const VornGameplayRequest& request) {
        return vornGameplaySession(application, request, {});
    };
    const LoopRun result =
        run({real}, {{kLoopKeyAny, kLoopKeyLoad, kLoopKeyAny, loopSlotKey(1), kLoopKeyEnter}});
    EXPECT_EQ(result.status, 0) << result.err;
    ASSERT_EQ(result.requests.size(), 1u);
    EXPECT_EQ(result.requests[0].kind, EntryKind::LoadSlot);
    EXPECT_EQ(result.requests[0].savePath, other);
    ASSERT_EQ(result.showings.size(), 2u);
    EXPECT_EQ(result.showings[1].screen, LoopScreen::Notice);
    EXPECT_EQ(result.showings[1].notice, kLoopLoadFailure);
    EXPECT_TRUE(loopHas(result.err, "archive/data-edition incompatibility")) << result.err;
    EXPECT_EQ(test::readFileBytes(other), std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(VornSaveFile::findResume(otherFolder), std::nullopt);
    const fs::path own = saves() / VornSaveFile::dataId(fingerprint());
    EXPECT_TRUE(!fs::exists(own) || fs::is_empty(own));
}

TEST_F(TitleLoop, theSameFailureOfALoadHandedOverBySessionEndsTheRun) {
    writeReadySlot(3, "Ann");
    VornSessionEntry handed = loopEntry(EntryKind::LoadSlot, 3);
    handed.savePath = "/saves/slot-3.kvsave";
    const LoopRun result = run({loopHandsOver(handed), loopEnds(3)}, {loopLoadKeys(3)});
    EXPECT_EQ(result.status, 3) << result.err;
    ASSERT_EQ(result.requests.size(), 2u);
    EXPECT_EQ(result.requests[1].kind, EntryKind::LoadSlot);
    EXPECT_EQ(result.requests[1].savePath, fs::path("/saves/slot-3.kvsave"));
    EXPECT_EQ(result.showings.size(), 1u);
}

// Sessions started from a title answer; what the loop does next.
TEST_F(TitleLoop, sessionStatusesAndOutcomes) {
    struct Case {
        const char* name;
        LoopSession session;
        int status;
        std::size_t showings;  // including the first
        LoopScreen second;     // the screen of the second showing, when there is one
    };
    const std::vector<Case> cases = {
        {"back to the title", loopEnds(0, OutcomeKind::Title), 0, 2, LoopScreen::Title},
        {"quit", loopEnds(0, OutcomeKind::Quit), 0, 1, LoopScreen::Title},
        {"failed", loopEnds(0, OutcomeKind::Failed), 0, 1, LoopScreen::Title},
        {"a new game that was not published", loopEnds(5), 0, 2, LoopScreen::NewGameSlots},
        {"a failed new game", loopEnds(3), 3, 1, LoopScreen::Title},
        {"a failure of the session itself", loopEnds(4), 4, 1, LoopScreen::Title},
        {"a title handed over", loopHandsOver(VornSessionEntry{}), 0, 2, LoopScreen::Title},
        {"a quit handed over", loopHandsOver(loopEntry(EntryKind::Quit)), 0, 1, LoopScreen::Title},
    };
    for (const Case& c : cases) {
        bool chosen = false;
        // The first showing starts a new game; later ones run the real host, closed.
        const LoopRun result = run({c.session}, {}, std::nullopt, OutcomeKind::HollinEnding,
                                   [&chosen](VornTitleFlow& flow, VornAssetSource& source,
                                             VornAudio& audio) -> std::optional<VornSessionEntry> {
                                       if (chosen) return loopShow(flow, source, audio, {});
                                       chosen = true;
                                       return loopChoose(flow, source, audio, loopEntry(EntryKind::NewGame, 2));
                                   });
        EXPECT_EQ(result.status, c.status) << c.name << '\n' << result.err;
        EXPECT_EQ(result.requests.size(), 1u) << c.name;
        ASSERT_EQ(result.showings.size(), c.showings) << c.name;
        if (c.showings > 1) {
            EXPECT_EQ(result.showings[1].screen, c.second) << c.name;
        }
    }
}

TEST_F(TitleLoop, entriesTheTitleNeverLeavesAreInvalid) {
    for (const std::uint32_t kind : {0u, 4u, 5u, 6u, 7u, 13u, 40u}) {
        const LoopRun result = run({}, {}, std::nullopt, OutcomeKind::HollinEnding, [kind](VornTitleFlow&, VornAssetSource&, VornAudio&) {
            VornSessionEntry entry;
            entry.kind = static_cast<EntryKind>(kind);
            return std::optional<VornSessionEntry>(entry);
        });
        EXPECT_EQ(result.status, 3) << kind;
        EXPECT_EQ(result.err, kLoopInvalidEntry) << kind;
        EXPECT_EQ(result.showings.size(), 1u) << kind;
    }
    // A session may hand over only what the title could show or start.
    const LoopRun handed = run({loopHandsOver(loopEntry(EntryKind::RetryPublication))}, {}, std::nullopt,
                               OutcomeKind::HollinEnding,
                               [](VornTitleFlow&, VornAssetSource&, VornAudio&) { return std::optional<VornSessionEntry>(loopEntry(EntryKind::NewGame)); });
    EXPECT_EQ(handed.status, 3);
    EXPECT_EQ(handed.err, kLoopInvalidEntry);
}

TEST_F(TitleLoop, quitChosenOnTheTitleEndsTheRun) {
    const LoopRun result = run({}, {}, std::nullopt, OutcomeKind::HollinEnding,
                               [](VornTitleFlow&, VornAssetSource&, VornAudio&) { return std::optional<VornSessionEntry>(loopEntry(EntryKind::Quit)); });
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
}

// A new game whose first save cannot be written: the session's publication
// shows the failure on the title; what the player does there decides what
// the loop does after the session gives up with status 5.
TEST_F(TitleLoop, aNewGameThatWasNotPublished) {
    fault = [](VornSaveFile::Operation step) { return step == VornSaveFile::Operation::Write; };
    const LoopSession publishes = [](const VornGameplayRequest& request) {
        VornSaveSnapshot snapshot = test::saveSnapshot();
        snapshot.name = "Ab";
        return request.slotWriter(snapshot, {}) ? 0 : 5;
    };
    struct Case {
        const char* name;
        std::vector<std::uint32_t> failureKeys;  // none: the window is closed
        std::size_t showings;
    };
    const Case cases[] = {
        {"the window closed on the failure screen", {}, 2},
        {"given up", {27}, 3},
    };
    for (const Case& c : cases) {
        std::size_t showing = 0;
        const LoopRun result = run({publishes}, {}, std::nullopt, OutcomeKind::HollinEnding,
                                   [&showing, &c](VornTitleFlow& flow, VornAssetSource& source,
                                                  VornAudio& audio) -> std::optional<VornSessionEntry> {
                                       switch (showing++) {
                                           case 0: {
                                               // Seen as a player sees it before choosing.
                                               std::uint64_t now = SdlWindow::presentationNanoseconds();
                                               test::presentTitle(flow, now);
                                               return loopEntry(EntryKind::NewGame, 2);
                                           }
                                           case 1:
                                               return loopShow(flow, source, audio, c.failureKeys);
                                           default:
                                               return loopShow(flow, source, audio, {});
                                       }
                                   });
        EXPECT_EQ(result.status, 0) << c.name << '\n' << result.err;
        ASSERT_EQ(result.showings.size(), c.showings) << c.name;
        EXPECT_EQ(result.showings[1].screen, LoopScreen::PublicationFailure) << c.name;
        EXPECT_EQ(result.showings[1].notice, "Save failed: see the log.\nAny key: retry. Escape: give up.") << c.name;
        if (c.showings == 3) {
            EXPECT_EQ(result.showings[2].screen, LoopScreen::NewGameSlots) << c.name;
        }
    }
}

// --- a saves folder that goes bad -------------------------------------------------------

// One showing driven as the frame loop drives it, with `before(n)` run just
// ahead of action n (a test's change to the disk as the player acts).
std::optional<VornSessionEntry> loopActs(VornTitleFlow& flow, VornAssetSource& source, VornAudio& audio,
                                         const std::vector<InputAction>& actions,
                                         const std::function<void(std::size_t)>& before = {}) {
    std::uint64_t now = SdlWindow::presentationNanoseconds();
    test::presentTitle(flow, now);
    for (std::size_t n = 0; n < actions.size(); ++n) {
        if (before) before(n);
        const std::optional<IndexedFrame> answer = flow.handle(actions[n], flow.inputFrame);
        if (answer && flow.token() != flow.inputFrame) test::presentTitle(flow, now);
    }
    if (flow.pendingEntry) return showTitle(flow, source, audio);
    const test::QueuedQuit quit;
    return showTitle(flow, source, audio);
}

// From the title picture, a new game named "Ab" in slot 0, the easier one:
// the last action answers the difficulty question.
std::vector<InputAction> loopNewGameActions() {
    return {DialogKeyAction{kLoopKeyAny}, DialogKeyAction{'n'},           DialogKeyAction{loopSlotKey(0)},
            DialogKeyAction{kLoopKeyEnter}, TextInputAction{"A"},         TextInputAction{"b"},
            DialogKeyAction{kLoopKeyEnter}, DialogKeyAction{'a'}};
}

// A session started by the real set-up of a play session, whose play only
// publishes the new game's first save: 0 when it was written, 5 when not.
LoopSession loopPublishingSession(const Application& application, const VornSaveResourceSignature& signature) {
    return [&application, signature](const VornGameplayRequest& request) {
        VornGameplayReach reach;
        reach.play = [signature](const VornGameplayServices& services, VornCamera, const std::optional<fs::path>&,
                                 bool, VornEncounterEntry, std::optional<std::uint32_t>) {
            VornSaveSnapshot snapshot = test::saveSnapshot();
            snapshot.name = "Ab";
            snapshot.signature = signature;
            return services.slotWriter(snapshot, {}) ? 0 : 5;
        };
        return vornGameplaySession(application, request, reach);
    };
}

// Whether every slot of the flow's last listing is unavailable, and its
// rows say so.
bool loopAllUnavailable(const VornTitleFlow& flow) {
    const bool failed = std::all_of(flow.slotStates.begin(), flow.slotStates.end(), [](const VornSaveFile::Slot& slot) {
        return slot.status == VornSaveFile::Slot::Failed;
    });
    std::size_t rows = 0;
    const std::string chooser = flow.chooserText();
    for (std::size_t at = chooser.find("Unavailable"); at != std::string::npos; at = chooser.find("Unavailable", at + 1)) {
        ++rows;
    }
    return failed && rows == flow.slotStates.size();
}

// The saves folder cannot be read when the game starts (a file or a link
// that leads nowhere stands where it should be): the saves may well be
// there, so the title never says there are none. Load lists every slot as
// unavailable and a slot chosen there says why it cannot be read; the new
// game's chooser says why a save there would not be written. Once the
// folder is mended, the new game's chooser lists it afresh and the new
// game's first save goes into it. No slot is looked for anywhere else
// meanwhile, the folder the program was started from included.
TEST_F(TitleLoop, aSavesFolderThatCannotBeReadAtTheStartIsToldAndItsSlotsAreUnavailable) {
    const struct {
        const char* name;
        std::function<void(const fs::path&)> damage;
    } cases[] = {
        {"a file for the folder", [](const fs::path& saves) { test::writeFileBytes(saves, "not a folder"); }},
        {"a link that loops", [](const fs::path& saves) { fs::create_directory_symlink(saves, saves); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directories(saves().parent_path());
        c.damage(saves());
        const fs::path started = saves().parent_path() / "started";
        fs::create_directories(started / "slot-1.kvsave");
        const fs::path previous = fs::current_path();
        fs::current_path(started);
        LoopScreen afterLoad = LoopScreen::Title;
        bool loadUnavailable = false;
        bool newUnavailable = false;
        std::string loadTold;
        std::string newTold;
        bool newListedAfterMending = false;
        const std::vector<InputAction> actions = {
            DialogKeyAction{kLoopKeyAny},    DialogKeyAction{kLoopKeyLoad}, DialogKeyAction{loopSlotKey(1)},
            DialogKeyAction{kLoopKeyAny},    DialogKeyAction{27},           DialogKeyAction{'n'},
            DialogKeyAction{loopSlotKey(0)}, DialogKeyAction{kLoopKeyAny},  DialogKeyAction{27},
            DialogKeyAction{'n'},            DialogKeyAction{loopSlotKey(0)}, DialogKeyAction{kLoopKeyEnter},
            TextInputAction{"A"},            DialogKeyAction{kLoopKeyEnter}, DialogKeyAction{'a'}};
        std::size_t showing = 0;
        const LoopRun result = run(
            {loopPublishingSession(application, fingerprint())}, {}, std::nullopt, OutcomeKind::HollinEnding,
            [&](VornTitleFlow& flow, VornAssetSource& source, VornAudio& audio) -> std::optional<VornSessionEntry> {
                if (showing++ != 0) return loopShow(flow, source, audio, {});
                return loopActs(flow, source, audio, actions, [&](std::size_t n) {
                    if (n == 2) {
                        afterLoad = flow.screen;
                        loadUnavailable = loopAllUnavailable(flow);
                    }
                    if (n == 3) loadTold = flow.noticeText;
                    if (n == 6) newUnavailable = loopAllUnavailable(flow);
                    if (n == 7) newTold = flow.noticeText;
                    if (n == 9) {
                        // The player mends the folder.
                        fs::remove(saves());
                    }
                    if (n == 10) newListedAfterMending = flow.screen == LoopScreen::NewGameSlots &&
                                                          flow.slotStates[0].status == VornSaveFile::Slot::Empty;
                });
            });
        fs::current_path(previous);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(afterLoad, LoopScreen::LoadSlots);  // not "no saved games yet"
        EXPECT_TRUE(loadUnavailable);
        EXPECT_EQ(loadTold, "Saves folder damaged: this save cannot be read.");
        EXPECT_TRUE(newUnavailable);
        EXPECT_EQ(newTold, "Saves folder damaged: not saved.");
        EXPECT_TRUE(newListedAfterMending);
        EXPECT_TRUE(loopHas(result.err, "Saves folder unavailable: ")) << result.err;
        ASSERT_EQ(result.requests.size(), 1u);
        EXPECT_TRUE(result.requests[0].slotWriter);
        bool written = false;
        for (const fs::directory_entry& folder : fs::directory_iterator(saves())) {
            written = written || fs::is_regular_file(folder.path() / "slot-0.kvsave");
        }
        EXPECT_TRUE(written);
        fs::remove_all(saves());
        fs::remove_all(started);
    }
}

// The slot folder turns into a file while the title shows, just before the
// difficulty is answered: the answer still starts the new game, whose
// first save says why it failed; giving up returns to the slots.
TEST_F(TitleLoop, aSlotFolderThatGoesBadAsTheDifficultyIsAnsweredIsASaveFailure) {
    writeReadySlot(3, "Ann");
    fs::path slots;
    for (const fs::directory_entry& folder : fs::directory_iterator(saves())) slots = folder.path();
    std::size_t showing = 0;
    const std::vector<InputAction> actions = loopNewGameActions();
    const LoopRun result = run(
        {loopPublishingSession(application, fingerprint())}, {}, std::nullopt, OutcomeKind::HollinEnding,
        [&](VornTitleFlow& flow, VornAssetSource& source, VornAudio& audio) -> std::optional<VornSessionEntry> {
            switch (showing++) {
                case 0:
                    return loopActs(flow, source, audio, actions, [&](std::size_t n) {
                        if (n + 1 != actions.size()) return;
                        fs::remove_all(slots);
                        test::writeFileBytes(slots, "not a folder");
                    });
                case 1:
                    // The player mends the folder, then gives up.
                    fs::remove(slots);
                    fs::create_directories(slots);
                    return loopShow(flow, source, audio, {27});
                default:
                    return loopShow(flow, source, audio, {});
            }
        });
    EXPECT_EQ(result.status, 0) << result.err;
    ASSERT_EQ(result.showings.size(), 3u) << result.err;
    EXPECT_EQ(result.showings[1].screen, LoopScreen::PublicationFailure);
    EXPECT_EQ(result.showings[1].notice, "Saves folder damaged: not saved.\nAny key: retry. Escape: give up.");
    EXPECT_EQ(result.showings[2].screen, LoopScreen::NewGameSlots);
    EXPECT_TRUE(loopHas(result.err, "Save failed: Save parent directory must already exist: " + slots.string()))
        << result.err;
}

// The writer lock held by another copy of the program, as it holds it
// while it saves (or while it hangs).
class LoopHeldLock {
public:
    LoopHeldLock() {
        const fs::path file = vornUserFolder(false) / "Kestrin-VornSaveWriter.lock";
        fs::create_directories(file.parent_path());
        fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        EXPECT_EQ(::flock(fd_, LOCK_EX | LOCK_NB), 0);
    }
    ~LoopHeldLock() { release(); }
    LoopHeldLock(const LoopHeldLock&) = delete;
    LoopHeldLock& operator=(const LoopHeldLock&) = delete;
    void release() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

// A new game's first save while another copy holds the writer lock: the
// wait shows on the title's screen, in its window, and never out of sight;
// the save goes in once the lock is free. Stopped with Escape while the lock
// stays held, the wait ends in the lock's refusal with retry or give up, and
// the retry once the lock is free writes the save.
TEST_F(TitleLoop, aNewGamesFirstSaveWaitsOnScreenForTheWriterLockAnotherCopyHolds) {
    for (const bool stopped : {false, true}) {
        SCOPED_TRACE(stopped ? "stopped" : "freed");
        LoopHeldLock lock;
        // How often the writer asked whether to wait on: once per attempt
        // that found the lock held, so no attempt waited out of sight.
        int asked = 0;
        fault = [&asked](VornSaveFile::Operation step) {
            if (step == VornSaveFile::Operation::AwaitLock) ++asked;
            return false;
        };
        std::size_t showing = 0;
        const LoopRun result = run(
            {loopPublishingSession(application, fingerprint())}, {}, std::nullopt, OutcomeKind::HollinEnding,
            [&](VornTitleFlow& flow, VornAssetSource& source, VornAudio& audio) -> std::optional<VornSessionEntry> {
                switch (showing++) {
                    case 0:
                        return loopActs(flow, source, audio, loopNewGameActions());
                    case 1:
                        if (stopped) return loopShow(flow, source, audio, {27});
                        // The other copy's save ends while the wait shows;
                        // the title's own host sees the lock go.
                        lock.release();
                        return showTitle(flow, source, audio);
                    case 2:
                        lock.release();
                        return loopShow(flow, source, audio, {'r'});
                    default:
                        return loopShow(flow, source, audio, {});
                }
            });
        EXPECT_EQ(result.status, 0) << result.err;
        ASSERT_GE(result.showings.size(), 2u) << result.err;
        EXPECT_EQ(result.showings[1].screen, LoopScreen::SaveWaiting);
        EXPECT_EQ(result.showings[1].notice, kVornSaveWaitText);
        if (stopped) {
            ASSERT_GE(result.showings.size(), 3u);
            EXPECT_EQ(result.showings[2].screen, LoopScreen::PublicationFailure);
            EXPECT_EQ(result.showings[2].notice, "Another save running: not saved.\nAny key: retry. Escape: give up.");
        }
        // Answered once the save is written: the title shows no more.
        EXPECT_EQ(result.showings.size(), stopped ? 3u : 2u);
        EXPECT_EQ(asked, stopped ? 2 : 1);
        EXPECT_TRUE(loopHas(result.err, "Save waits for another copy: Acquire save writer mutex failed")) << result.err;
        bool written = false;
        for (const fs::directory_entry& folder : fs::directory_iterator(saves())) {
            written = written || fs::is_regular_file(folder.path() / "slot-0.kvsave");
        }
        EXPECT_TRUE(written);
        fs::remove_all(saves());
    }
}

// A slot whose file cannot be read is listed as unavailable; choosing it
// tells why in the player's words and the title goes on.
TEST_F(TitleLoop, aSlotThatCannotBeReadIsToldOnTheChooserAndTheTitleGoesOn) {
    writeReadySlot(3, "Ann");
    fs::path slots;
    for (const fs::directory_entry& folder : fs::directory_iterator(saves())) slots = folder.path();
    // A folder where slot 5's file should be, named as the slot is.
    fs::create_directories(slots / "slot-5.kvsave");
    std::string told;
    LoopScreen toldOn = LoopScreen::Title;
    const LoopRun result = run(
        {}, {}, std::nullopt, OutcomeKind::HollinEnding,
        [&](VornTitleFlow& flow, VornAssetSource& source, VornAudio& audio) {
            const std::vector<InputAction> actions = {DialogKeyAction{kLoopKeyAny}, DialogKeyAction{kLoopKeyLoad},
                                                      DialogKeyAction{loopSlotKey(5)}, DialogKeyAction{kLoopKeyAny}};
            return loopActs(flow, source, audio, actions, [&](std::size_t n) {
                if (n != 3) return;
                told = flow.noticeText;
                toldOn = flow.screen;
            });
        });
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(toldOn, LoopScreen::Notice);
    EXPECT_EQ(told, "Saves folder damaged: this save cannot be read.");
    EXPECT_TRUE(loopHas(result.err, "Save slot 5 cannot be read: Save target must be an ordinary local file"))
        << result.err;
}

// --- endings -------------------------------------------------------------------------

// The installation holds no ending pictures: each ending fails, names its
// side on the title it goes back to, and the loop goes on there.
TEST_F(TitleLoop, anEndingOutcomePlaysThatEndingThenTheTitle) {
    struct Case {
        OutcomeKind kind;
        const char* side;
    };
    const Case cases[] = {
        {OutcomeKind::HollinEnding, "Hollin"},
        {OutcomeKind::UmbraneEnding, "Umbrane"},
        {OutcomeKind::WorldEnding, "World"},
    };
    for (const Case& c : cases) {
        bool chosen = false;
        const LoopRun result = run({loopEnds(0, c.kind, 77)}, {}, std::nullopt, OutcomeKind::HollinEnding,
                                   [&chosen](VornTitleFlow& flow, VornAssetSource& source,
                                             VornAudio& audio) -> std::optional<VornSessionEntry> {
                                       if (chosen) return loopShow(flow, source, audio, {});
                                       chosen = true;
                                       return loopChoose(flow, source, audio, loopEntry(EntryKind::NewGame, 2));
                                   });
        EXPECT_EQ(result.status, 0) << c.side << '\n' << result.err;
        EXPECT_TRUE(loopHas(result.err, std::string(c.side) + " ending unavailable: ")) << result.err;
        ASSERT_EQ(result.showings.size(), 2u) << c.side;
        EXPECT_EQ(result.showings[1].screen, LoopScreen::Notice) << c.side;
        EXPECT_TRUE(result.showings[1].notice.starts_with(std::string(c.side) + " ending unavailable\n"))
            << result.showings[1].notice;
    }
}

TEST_F(TitleLoop, aRunEnteredWithAnEndingScorePlaysTheEndingItsKindAsksFor) {
    struct Case {
        OutcomeKind kind;
        const char* side;
    };
    // Anything but the second side's and the world ending plays the first side's.
    const Case cases[] = {
        {OutcomeKind::HollinEnding, "Hollin"}, {OutcomeKind::Failed, "Hollin"},  {static_cast<OutcomeKind>(9), "Hollin"},
        {OutcomeKind::UmbraneEnding, "Umbrane"}, {OutcomeKind::WorldEnding, "World"},
    };
    for (const Case& c : cases) {
        const LoopRun result = run({}, {}, 12, c.kind);
        EXPECT_EQ(result.status, 0) << c.side << '\n' << result.err;
        ASSERT_EQ(result.showings.size(), 1u) << c.side;
        EXPECT_TRUE(result.showings[0].notice.starts_with(std::string(c.side) + " ending unavailable\n"))
            << static_cast<unsigned>(c.kind) << ": " << result.showings[0].notice;
    }
}

// --- the audio engine ----------------------------------------------------------------

TEST_F(TitleLoop, aSecondRunKeepsTheAudioEngine) {
    EXPECT_EQ(run({}).status, 0);
    ASSERT_NE(program.audio, nullptr);
    const VornAudio* first = program.audio.get();
    EXPECT_EQ(run({}).status, 0);
    EXPECT_EQ(program.audio.get(), first);

    // Through the application's own entry, with the title closed at once.
    const test::QueuedQuit quit;
    const test::StreamCapture capture(std::cerr);
    EXPECT_EQ(application.runTitle(game(), std::nullopt, false, OutcomeKind::HollinEnding), 0) << capture.text();
    EXPECT_EQ(program.audio.get(), first);
}

}  // namespace
}  // namespace kestrin
