// The resume point, played through the real session on the playable
// installation on a virtual clock: a new game of slot 3 ("Ab") ends in play
// in each way a run ends (the window's close, SIGTERM, SIGHUP, the panel's
// Quit, a failure that ends play, SIGKILL) at each state of play (the view,
// a fight, the smith's shop, Old Maren's question waiting for its answer).
// Each row then starts the title loop again: its menu offers "Resume Ab,
// <place>, <when>", Resume loads the game where play was (at a fight, a
// shop or a question, at the last moment saving allowed; after a failure or
// a kill, at the point last written, five minutes of play in), and the ten
// slots are byte for byte as they were. The panel opens over every state,
// so its Quit is tried at each. SIGKILL ends a child run of this same test
// program, which plays the row and waits there to be killed.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/application.h"
#include "app/gameplay_services.h"
#include "app/session_setup.h"
#include "app/title_loop.h"
#include "flow/event_flow.h"
#include "flow/journey/encounter_flow.h"
#include "flow/program_state.h"
#include "formats/wall_clock.h"
#include "front/save_slot_listing.h"
#include "front/title_flow.h"
#include "host/system.h"
#include "saves/save_file.h"
#include "saves/save_format.h"
#include "support/app/key_session.h"
#include "support/app/process.h"
#include "support/app/scripted_session.h"
#include "support/app/title_showing.h"
#include "support/host/scoped_env.h"
#include "support/host/scoped_signal.h"
#include "support/platform/scripted_keys.h"
#include "support/playable/playable_extras.h"
#include "support/playable/playable_installation.h"
#include "support/saves/save_snapshots.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::PlayableInstallation;

enum class RpEnd { Close, Terminate, Hangup, PanelQuit, Failure, Kill };
enum class RpState { View, Fight, Shop, Waiting };

constexpr std::uint32_t kRpSlot = 2;  // "Slot 03" on the choosers
constexpr const char* kRpName = "Ab";
// The panel's Quit and its confirmation (the playable module's keys).
constexpr std::int32_t kRpPanelQuit = 'h';
// Pauses after the row's end, long enough that only the row's end ends it.
constexpr std::size_t kRpMargin = 40;
// A child run waits this many pauses to be killed (far longer than any limit).
constexpr std::size_t kRpChildMargin = 200000;
// The first-side game's wall clock at the start, in DOS seconds.
constexpr std::uint32_t kRpStartSeconds = 40'000;
// Generous: a sanitized build on a busy machine.
constexpr auto kRpLimit = 120s;

const VornCamera kRpAtTheSmith(PlayableInstallation::kFirstMap, PlayableInstallation::kSmithX,
                               PlayableInstallation::kSmithY, VornDirection::East);

const char* rpEndName(RpEnd end) {
    switch (end) {
        case RpEnd::Close: return "close";
        case RpEnd::Terminate: return "SIGTERM";
        case RpEnd::Hangup: return "SIGHUP";
        case RpEnd::PanelQuit: return "panel Quit";
        case RpEnd::Failure: return "failure";
        case RpEnd::Kill: return "SIGKILL";
    }
    return "?";
}

const char* rpStateName(RpState state) {
    switch (state) {
        case RpState::View: return "view";
        case RpState::Fight: return "fight";
        case RpState::Shop: return "shop";
        case RpState::Waiting: return "question";
    }
    return "?";
}

std::optional<RpState> rpStateNamed(const std::string& name) {
    for (const RpState state : {RpState::View, RpState::Fight, RpState::Shop, RpState::Waiting}) {
        if (name == rpStateName(state)) return state;
    }
    return std::nullopt;
}

void rpAdd(std::vector<std::int32_t>& keys, std::initializer_list<std::int32_t> more) {
    for (const std::int32_t key : more) test::addSettledKey(keys, key);
}

void rpPause(std::vector<std::int32_t>& keys, std::size_t count) {
    keys.insert(keys.end(), count, test::kScriptedPause);
}

// From the start (18, 4) facing west: a turn about and a step east, before
// the smith's door. The periodic point of the failure and kill rows is
// taken here.
std::vector<std::int32_t> rpPrefix() {
    std::vector<std::int32_t> keys;
    rpAdd(keys, {test::kScriptedRight, test::kScriptedRight, test::kScriptedUp});
    return keys;
}

// The row's state, reached from the prefix's end.
void rpStateKeys(RpState state, std::vector<std::int32_t>& keys) {
    switch (state) {
        case RpState::View:
            rpAdd(keys, {test::kScriptedLeft});  // facing north
            break;
        case RpState::Shop:
            rpAdd(keys, {test::kScriptedSpace});  // the smith's door
            rpPause(keys, 20);                    // his scroll, then his menu
            break;
        case RpState::Waiting:
            // Back onto the start cell, facing east: Old Maren asks.
            rpAdd(keys, {test::kScriptedLeft, test::kScriptedLeft, test::kScriptedUp, test::kScriptedRight,
                         test::kScriptedRight, test::kScriptedSpace});
            rpPause(keys, 6);
            break;
        case RpState::Fight:
            // Back to the start, a turn north, the ambush, and the wait that
            // brings the cutpurse in.
            rpAdd(keys, {test::kScriptedLeft, test::kScriptedLeft, test::kScriptedUp, test::kScriptedRight,
                         test::kScriptedUp, test::kScriptedWait});
            rpPause(keys, 20);  // the fight's approach, to the first member's turn
            break;
    }
}

// What the row expects the resume point to hold, where play was left.
VornCamera rpLeftAt(RpState state) {
    switch (state) {
        case RpState::View:
            return VornCamera(PlayableInstallation::kFirstMap, PlayableInstallation::kSmithX,
                              PlayableInstallation::kSmithY, VornDirection::North);
        case RpState::Shop:
            return kRpAtTheSmith;  // before the door was opened
        case RpState::Waiting:
            return VornCamera(PlayableInstallation::kFirstMap, PlayableInstallation::kStartX,
                              PlayableInstallation::kStartY, VornDirection::East);  // before she asked
        case RpState::Fight:
            // On the start cell facing north, before the step onto the
            // ambush: its event raises the cutpurse, and from then on the
            // journey is not quiet again before the fight.
            return VornCamera(PlayableInstallation::kFirstMap, PlayableInstallation::kStartX,
                              PlayableInstallation::kStartY, VornDirection::North);
    }
    return {};
}

// The ten slot files: their bytes, "-" for none.
std::vector<std::string> rpSlots(const fs::path& directory) {
    std::vector<std::string> slots;
    for (std::uint32_t n = 0; n < 10; ++n) {
        const fs::path file = VornSaveFile::slotPath(directory, n);
        slots.push_back(fs::exists(file) ? test::readFileBytes(file) : std::string("-"));
    }
    return slots;
}

// What the resume point file holds now: its snapshot, when it reads.
std::optional<VornSaveSnapshot> rpPoint(const fs::path& directory) {
    const std::optional<fs::path> file = VornSaveFile::findResume(directory);
    if (!file) return std::nullopt;
    try {
        return VornSaveFile::read(*file);
    } catch (const std::exception&) {
        return std::nullopt;  // being replaced right now
    }
}

bool rpWaitFor(const std::function<bool()>& reached) {
    const auto end = std::chrono::steady_clock::now() + kRpLimit;
    while (!reached()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// The program state on a wall clock the row moves.
struct RpProgram {
    RpProgram() { application.state = &program; }
    RpProgram(const RpProgram&) = delete;
    RpProgram& operator=(const RpProgram&) = delete;

    std::uint32_t seconds = kRpStartSeconds;
    VornProgramState program{VornWallClock([this] { return seconds; })};
    Application application;
};

// One row's first run, as it went.
struct RpPlayed : test::SessionOutput {
    std::uint64_t lastCycle = 0;
    std::uint64_t endCycle = 0;          // the cycle the row's end came at
    std::vector<std::string> slotsAtStart;  // once the first save was made
    std::optional<std::string> periodic;    // the point written five minutes in, as it was then
    bool fightAtEnd = false;
    bool shopAtEnd = false;
    bool askingAtEnd = false;
    bool panelAtEnd = false;
};

// The playable installation in `game`, its managed slots and a program
// state, in the player's folders the environment names; the rows are played
// and resumed here.
class RpRig {
public:
    // `prepare`: the player's other games are written into slots 1 and 10
    // (a child run plays on the parent's).
    RpRig(fs::path game, bool prepare) : game_(std::move(game)) {
        installation_ = data_.write(game_);
        slots_ = VornSaveFile::createSlotDirectory(installation_, vornProtectedFolder(), std::nullopt);
        if (!prepare) return;
        // The player's other games, which nothing of this one may touch.
        for (const std::uint32_t n : {0u, 9u}) {
            VornSaveSnapshot other = test::saveSnapshot();
            other.signature = VornSaveFile::fingerprint(installation_);
            other.name = "Other " + std::to_string(n);
            VornSaveFile::writeSlot(slots_, n, other, installation_, vornProtectedFolder(), {}, {});
        }
    }

    const fs::path& game() const { return game_; }
    const fs::path& slots() const { return slots_; }
    const GameInstallation& installation() const { return installation_; }

    // The keys of a row, and the number of entries before its end comes.
    static std::vector<std::int32_t> rowKeys(RpEnd end, RpState state, std::size_t& beforeEnd) {
        std::vector<std::int32_t> keys = rpPrefix();
        if (end == RpEnd::Failure || end == RpEnd::Kill) rpPause(keys, 4);  // the periodic point is written
        rpStateKeys(state, keys);
        if (end == RpEnd::PanelQuit) {
            rpAdd(keys, {test::kScriptedTab, kRpPanelQuit});
            keys.push_back(test::kScriptedYes);
        }
        beforeEnd = keys.size();
        if (end != RpEnd::Close) rpPause(keys, end == RpEnd::Kill ? kRpChildMargin : kRpMargin);
        return keys;
    }

    // The new game, played to the row's end.
    RpPlayed playRow(RpEnd end, RpState state, const fs::path& childMarks = {}) {
        RpPlayed played;
        std::size_t beforeEnd = 0;
        const std::vector<std::int32_t> keys = rowKeys(end, state, beforeEnd);
        // The cycle in which the entry after the last one before the end
        // would be pressed: the row's end comes then.
        played.endCycle = test::kScriptedCyclesPerKey * (beforeEnd + 1);
        const std::uint64_t periodicCycle = test::kScriptedCyclesPerKey * (rpPrefix().size() + 1);

        VornSessionEntry entry;
        entry.kind = VornSessionEntry::Kind::NewGame;
        entry.slot = kRpSlot;
        entry.name = kRpName;
        entry.savePath = VornSaveFile::slotPath(slots_, kRpSlot);
        VornGameplayRequest request = test::newGameRequest(entry.savePath);
        request.folder = game();
        request.sessionEntry = &entry;
        request.slotWriter = [this](const VornSaveSnapshot& snapshot, const std::function<void()>& check) {
            VornSaveFile::writeSlot(slots_, kRpSlot, snapshot, installation_, vornProtectedFolder(), {}, check);
            return true;
        };

        test::SessionWatch watch;
        bool periodicTaken = false;
        const auto eachCycle = [&](std::uint64_t cycle) {
            played.lastCycle = cycle;
            if (played.slotsAtStart.empty()) played.slotsAtStart = rpSlots(slots_);
            if ((end == RpEnd::Failure || end == RpEnd::Kill) && cycle == periodicCycle) {
                program_.seconds += 5 * 60;  // five minutes of play pass
            }
            if ((end == RpEnd::Failure || end == RpEnd::Kill) && cycle == periodicCycle + 2 && !periodicTaken) {
                // The point is written off the main thread: the row goes on
                // once it is on the disk.
                periodicTaken = true;
                const bool written = rpWaitFor([&] {
                    const std::optional<VornSaveSnapshot> point = rpPoint(slots_);
                    return point && point->camera == kRpAtTheSmith && point->journey &&
                           point->journey->playTime >= 5 * 60;
                });
                if (!written) throw std::runtime_error("no periodic resume point");
                played.periodic = test::readFileBytes(*VornSaveFile::findResume(slots_));
                if (!childMarks.empty()) test::writeFileBytes(childMarks / "periodic.kvsave", *played.periodic);
            }
            if (watch.flow != nullptr) {
                const VornEventFlow& flow = *watch.flow;
                played.fightAtEnd = flow.encounter != nullptr && flow.encounter->combat != nullptr;
                played.shopAtEnd = flow.smithUi != nullptr;
                played.askingAtEnd = !flow.canSave() && !played.fightAtEnd && !played.shopAtEnd;
            }
            if (cycle != played.endCycle) return;
            switch (end) {
                case RpEnd::Terminate:
                    if (test::signalDisposition(SIGTERM).sa_handler == SIG_DFL) {
                        throw std::runtime_error("SIGTERM would end the test program");
                    }
                    ::raise(SIGTERM);
                    break;
                case RpEnd::Hangup:
                    ::raise(SIGHUP);
                    break;
                case RpEnd::Failure:
                    throw std::runtime_error("a failure that ends play");
                case RpEnd::Kill:
                    test::writeFileBytes(childMarks / "at-the-end", "");
                    break;
                default:
                    break;
            }
        };
        const auto adjust = [](VornGameplayServices& services) { services.resumeEndWait = kRpLimit; };
        test::playScriptedSession(program_.application, request, keys, test::kKeySessionCycleMilliseconds, watch,
                                  eachCycle, played, adjust);
        return played;
    }

    // The next start: the title loop with the menu's Resume, and the game it
    // loads, seen at its first cycle.
    struct Resumed {
        int status = -1;
        std::string offered;  // the menu's resume row, none: empty
        std::string offeredWhen;  // when the point it offered was written
        std::optional<VornSessionEntry> entry;
        std::optional<VornCamera> camera;
        std::optional<std::uint32_t> playTime;
        bool fighting = false;
        std::string err;
        std::string out;
    };
    Resumed resume() {
        Resumed resumed;
        VornTitleReach reach;
        std::size_t showing = 0;
        reach.title = [&](VornTitleFlow& flow, VornAssetSource& source, VornAudio& audio) {
            if (showing++ > 0) return test::showTitleWithKeys(flow, source, audio, {});
            if (flow.resume) {
                resumed.offered = flow.resume->text;
                resumed.offeredWhen = vornWrittenWhen(flow.resume->file);
            }
            return test::showTitleWithKeys(flow, source, audio, {'x', VornTitleFlow::kResumeKey});
        };
        reach.gameplay = [&](const VornGameplayRequest& request) {
            if (request.sessionEntry != nullptr) resumed.entry = *request.sessionEntry;
            test::SessionWatch watch;
            test::SessionOutput out;
            test::playScriptedSession(
                program_.application, request, {}, test::kKeySessionCycleMilliseconds, watch,
                [&](std::uint64_t) {
                    if (resumed.camera || watch.camera == nullptr || watch.party == nullptr) return;
                    resumed.camera = *watch.camera;
                    resumed.playTime = static_cast<std::uint32_t>(watch.party->playTimeSeconds.get());
                    resumed.fighting = watch.flow != nullptr && watch.flow->encounter != nullptr &&
                                       watch.flow->encounter->combat != nullptr;
                },
                out, [](VornGameplayServices& services) { services.resumeEndWait = kRpLimit; });
            resumed.err += out.err;
            resumed.out += out.out;
            return out.status;
        };
        resumed.status = vornTitleSession(program_.application, game(), std::nullopt, false,
                                          VornSessionOutcome::Kind::HollinEnding, reach);
        return resumed;
    }

    void expectResumedAt(const Resumed& resumed, const VornCamera& camera, const std::vector<std::string>& slots) {
        EXPECT_EQ(resumed.status, 0) << resumed.err;
        const std::optional<fs::path> file = VornSaveFile::findResume(slots_);
        ASSERT_TRUE(file.has_value());
        EXPECT_EQ(file->filename(), "resume-2.kvsave");
        EXPECT_FALSE(resumed.offeredWhen.empty());
        EXPECT_EQ(resumed.offered,
                  std::string("Resume ") + kRpName + ", " + test::kPlayableTownName + ", " + resumed.offeredWhen);
        ASSERT_TRUE(resumed.entry.has_value());
        EXPECT_EQ(resumed.entry->kind, VornSessionEntry::Kind::LoadSlot);
        EXPECT_EQ(resumed.entry->slot, kRpSlot);
        EXPECT_EQ(resumed.entry->savePath, *file);
        ASSERT_TRUE(resumed.camera.has_value()) << resumed.err;
        EXPECT_EQ(*resumed.camera, camera);
        EXPECT_FALSE(resumed.fighting);
        EXPECT_NE(resumed.out.find("Game resumed from slot 3: Ab\n"), std::string::npos) << resumed.out;
        EXPECT_EQ(rpSlots(slots_), slots);
    }

private:
    fs::path game_;
    RpProgram program_;
    PlayableInstallation data_;
    GameInstallation installation_;
    fs::path slots_;
};

class ResumePointSession : public ::testing::Test {
protected:
    fs::path game() const { return player_.root() / "game"; }
    const fs::path& slots() const { return rig.slots(); }

    test::PlayerEnvironment player_;
    test::DummyDrivers drivers_;
    RpRig rig{game(), true};
};

// Every end that leaves play (the close, SIGTERM, SIGHUP, the panel's Quit)
// at every state: the point is where play was left, or the last moment
// saving allowed before it.
TEST_F(ResumePointSession, eachEndThatLeavesPlayWritesWherePlayWasOrTheLastMomentSavingAllowed) {
    const test::ScopedSignalDisposition hangup(SIGHUP);
    const test::ScopedSignalDisposition quit(SIGQUIT);
    ::signal(SIGHUP, SIG_DFL);
    ::signal(SIGQUIT, SIG_DFL);
    hostTakeHangupAsTerminate();
    for (const RpEnd end : {RpEnd::Close, RpEnd::Terminate, RpEnd::Hangup, RpEnd::PanelQuit}) {
        for (const RpState state : {RpState::View, RpState::Fight, RpState::Shop, RpState::Waiting}) {
            SCOPED_TRACE(std::string(rpEndName(end)) + " at the " + rpStateName(state));
            VornSaveFile::removeResume(slots());
            const RpPlayed played = rig.playRow(end, state);
            hostCloseSignal(true);
            ASSERT_EQ(played.status, 0) << played.err;
            // Play was in the row's state, and the row's end ended it.
            EXPECT_EQ(played.fightAtEnd, state == RpState::Fight);
            EXPECT_EQ(played.shopAtEnd, state == RpState::Shop);
            EXPECT_EQ(played.askingAtEnd, state == RpState::Waiting);
            EXPECT_LE(played.lastCycle, played.endCycle + 2 * test::kScriptedCyclesPerKey);
            EXPECT_EQ(played.err.find("Quit the game from the control panel.\n") != std::string::npos,
                      end == RpEnd::PanelQuit)
                << played.err;
            ASSERT_EQ(played.slotsAtStart.size(), 10u);
            rig.expectResumedAt(rig.resume(), rpLeftAt(state), played.slotsAtStart);
        }
    }
}

// A failure that ends play (exit 4) writes nothing: the point stays the one
// written five minutes of play in, before the smith's door, byte for byte.
TEST_F(ResumePointSession, aFailureThatEndsPlayKeepsThePointLastWritten) {
    for (const RpState state : {RpState::View, RpState::Fight, RpState::Shop, RpState::Waiting}) {
        SCOPED_TRACE(rpStateName(state));
        VornSaveFile::removeResume(slots());
        const RpPlayed played = rig.playRow(RpEnd::Failure, state);
        EXPECT_EQ(played.status, 4) << played.err;
        ASSERT_TRUE(played.periodic.has_value()) << played.err;
        EXPECT_EQ(test::readFileBytes(*VornSaveFile::findResume(slots())), *played.periodic);
        rig.expectResumedAt(rig.resume(), kRpAtTheSmith, played.slotsAtStart);
    }
}

// The child of the kill rows: plays the row named by KESTRIN_RESUME_ROW in
// the parent's folders (its environment, and the game in
// KESTRIN_RESUME_GAME) and waits there to be killed, telling the parent (in
// KESTRIN_RESUME_MARKS) what it wrote five minutes in and that it has
// reached the row's state.
TEST(ResumePointChild, DISABLED_playsARowUntilKilled) {
    const char* row = std::getenv("KESTRIN_RESUME_ROW");
    const char* marks = std::getenv("KESTRIN_RESUME_MARKS");
    const char* game = std::getenv("KESTRIN_RESUME_GAME");
    ASSERT_TRUE(row != nullptr && marks != nullptr && game != nullptr);
    const std::optional<RpState> state = rpStateNamed(row);
    ASSERT_TRUE(state.has_value()) << row;
    RpRig rig(game, false);
    (void)rig.playRow(RpEnd::Kill, *state, marks);
    ADD_FAILURE() << "the run ended before it was killed";
}

// SIGKILL after the periodic point: nothing more reached the disk, and the
// next start resumes the point written five minutes in.
TEST_F(ResumePointSession, aKillAfterThePeriodicPointResumesIt) {
    const fs::path self = fs::read_symlink("/proc/self/exe");
    for (const RpState state : {RpState::View, RpState::Fight, RpState::Shop, RpState::Waiting}) {
        SCOPED_TRACE(rpStateName(state));
        VornSaveFile::removeResume(slots());
        const fs::path marks = game().parent_path() / (std::string("marks-") + rpStateName(state));
        fs::create_directories(marks);
        std::vector<std::string> slotsBefore = rpSlots(slots());
        {
            test::ScopedEnv env;
            env.set("KESTRIN_RESUME_ROW", rpStateName(state));
            env.set("KESTRIN_RESUME_MARKS", marks.string());
            env.set("KESTRIN_RESUME_GAME", game().string());
            test::BackgroundProcess child(self,
                                          {"--gtest_also_run_disabled_tests",
                                           "--gtest_filter=ResumePointChild.DISABLED_playsARowUntilKilled"},
                                          self.filename().string(), marks / "child.out");
            const bool reached = rpWaitFor([&] { return fs::exists(marks / "at-the-end") || !child.running(); });
            ASSERT_TRUE(reached && child.running()) << test::readFileBytes(marks / "child.out");
            ::kill(child.pid(), SIGKILL);
            EXPECT_EQ(child.waitFor(kRpLimit), std::optional<int>(128 + SIGKILL));
        }
        ASSERT_TRUE(fs::exists(marks / "periodic.kvsave"));
        // The new game's first save is in its slot; the player's others are untouched.
        std::vector<std::string> slotsAfter = rpSlots(slots());
        EXPECT_NE(slotsAfter[kRpSlot], "-");
        slotsBefore[kRpSlot] = slotsAfter[kRpSlot];
        EXPECT_EQ(slotsAfter, slotsBefore);
        EXPECT_EQ(test::readFileBytes(*VornSaveFile::findResume(slots())),
                  test::readFileBytes(marks / "periodic.kvsave"));
        rig.expectResumedAt(rig.resume(), kRpAtTheSmith, slotsAfter);
    }
}

}  // namespace
}  // namespace kestrin
