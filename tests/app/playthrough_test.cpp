// The start of a new game played by a script, in process, through the real
// play session under the dummy video driver: key presses go into the
// running frame loop, the session's clock is a virtual one that moves a
// fixed step each loop cycle (so timers fall the same way on every run), and
// the live party, camera and journey are read just before each key. A new
// game reads the sign on its start cell, takes the treasure's gold and saves
// with F9 to its save file; loading that save resumes the same party, place
// and gold; a new game walks the start town and the journey region's steps
// and turns move the camera as the map says, and the save keeps the place;
// the question is answered both ways; the ambush next to the start cell
// starts a fight the party wins; a seeded fight, in the region and in the
// ambush, ends the same way on every run. Nothing is written to the game
// folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/application.h"
#include "app/gameplay_services.h"
#include "app/session_setup.h"
#include "flow/event_flow.h"
#include "flow/program_state.h"
#include "flow/event_flow.h"
#include "formats/wall_clock.h"
#include "model/party_state.h"
#include "model/world.h"
#include "rules/combat.h"
#include "saves/save_file.h"
#include "support/app/scripted_session.h"
#include "support/host/folder_contents.h"
#include "support/host/scoped_env.h"
#include "support/platform/scripted_keys.h"
#include "support/playable/playable_installation.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;

using test::PlayableInstallation;
using test::kScriptedUp;
using test::kScriptedLeft;
using test::kScriptedRight;
using test::kScriptedF9;
using test::kScriptedSpace;
using test::kScriptedEnter;
using test::kScriptedYes;
using test::kScriptedNo;

// The virtual time one loop cycle takes.
constexpr std::uint64_t kPlayCycleMilliseconds = 60;

// What the party looked like at one moment.
struct PlaySnapshot {
    VornCamera camera;
    std::uint32_t gold = 0;
    std::uint32_t gems = 0;
    std::vector<std::int32_t> hitPoints;
    std::vector<std::uint32_t> experience;
    // The live monsters of the camera's map.
    struct Monster {
        std::uint32_t placement = 0;
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::uint32_t hp = 0;
        bool operator==(const Monster&) const = default;
    };
    std::vector<Monster> monsters;
    std::uint32_t journeyPhase = 0;
    bool fighting = false;
    // The fight's own phase while one is attached (1: a member is to act).
    std::optional<std::uint32_t> combatPhase;

    bool operator==(const PlaySnapshot&) const = default;
};

std::ostream& operator<<(std::ostream& out, const PlaySnapshot& s) {
    out << "map " << s.camera.map.number << " (" << s.camera.x << ", " << s.camera.y << ") facing "
        << static_cast<int>(s.camera.facing) << " gold " << s.gold << " gems " << s.gems << " hp";
    for (std::int32_t hp : s.hitPoints) out << ' ' << hp;
    out << " xp";
    for (std::uint32_t xp : s.experience) out << ' ' << xp;
    out << " monsters";
    for (const PlaySnapshot::Monster& m : s.monsters) {
        out << ' ' << m.placement << "@(" << m.x << ", " << m.y << "):" << m.hp;
    }
    out << " phase " << s.journeyPhase << (s.fighting ? " fighting" : "");
    if (s.combatPhase) out << " combat phase " << *s.combatPhase;
    return out;
}

struct PlayRun : test::SessionOutput {
    // snapshots[0] before the first key, snapshots[k] after key k - 1.
    std::vector<PlaySnapshot> snapshots;
};

class Playthrough : public ::testing::Test {
protected:
    Playthrough() {
        installation = data.write(game());
        fs::create_directories(saves());
    }

    fs::path game() const { return player_.root() / "game"; }
    fs::path saves() const { return player_.root() / "saves"; }

    // Runs the session `request` asks for with `keys` pressed one every few
    // loop cycles, then a quit; the session's clock moves by a fixed step
    // each cycle.
    PlayRun play(const std::vector<std::int32_t>& keys, VornGameplayRequest request) {
        const std::map<std::string, std::string> before = test::folderContents(game());
        test::ScriptedProgram scripted;
        PlayRun result;
        test::SessionWatch watch;
        request.folder = game();
        test::playScriptedSession(scripted.application, request, keys, kPlayCycleMilliseconds, watch,
                                  [&](std::uint64_t cycle) {
                                      // The moment before the next key goes in.
                                      if (test::lastCycleBeforeScriptedKey(cycle) && watch.party != nullptr &&
                                          watch.camera != nullptr) {
                                          result.snapshots.push_back(
                                              snapshotOf(*watch.party, *watch.camera, watch.flow, watch.world));
                                      }
                                  },
                                  result);
        EXPECT_EQ(test::folderContents(game()), before) << "the game folder changed";
        return result;
    }

    static PlaySnapshot snapshotOf(const VornPartyState& party, const VornCamera& camera, const VornEventFlow* flow,
                                   const VornWorld* world) {
        PlaySnapshot s;
        s.camera = camera;
        if (world != nullptr && world->session.hasRegionalActors(camera.map)) {
            const std::vector<VornActor>& actors = world->session.regionalActors(camera.map);
            for (std::size_t i = 0; i < actors.size(); ++i) {
                if (actors[i].life == VornActor::kLive) {
                    s.monsters.push_back({static_cast<std::uint32_t>(i), actors[i].x.get(), actors[i].y.get(),
                                          actors[i].hp.get()});
                }
            }
        }
        if (flow != nullptr && flow->encounter != nullptr) {
            s.journeyPhase = flow->encounter->journeyPhase();
            s.fighting = flow->encounter->combat != nullptr;
            if (s.fighting) s.combatPhase = flow->encounter->combat->phase();
        }
        if (party.purse.has_value()) {
            s.gold = (*party.purse).gold.get();
            s.gems = (*party.purse).gems.get();
        }
        for (std::size_t i = 0; i < party.party.members.size(); ++i) {
            const std::uint8_t member = party.party.members[i];
            if (member >= VornRoster::kSize) continue;
            s.hitPoints.push_back(party.roster.at(member).currentHp.get());
            const auto& inputs = party.roster.combatInputs[member];
            s.experience.push_back(inputs.has_value() ? static_cast<std::uint32_t>(inputs.value().experience) : 0u);
        }
        return s;
    }

    PlayableInstallation data;
    GameInstallation installation;

private:
    test::PlayerEnvironment player_;
    test::DummyDrivers drivers_;
};

TEST_F(Playthrough, aNewGameReadsASignTakesATreasureAndResumesFromItsSave) {
    const fs::path save = saves() / "first.kvsave";
    const PlayRun run =
        play({kScriptedSpace, kScriptedEnter, kScriptedLeft, kScriptedSpace, kScriptedEnter, kScriptedEnter,
              kScriptedRight, kScriptedF9},
             test::newGameRequest(save));
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.snapshots.size(), 9u) << run.out;
    const VornCamera start = PlayableInstallation::startCamera();
    EXPECT_EQ(run.snapshots[0].camera, start);
    EXPECT_EQ(run.snapshots[0].gold, PlayableInstallation::kStartGold);
    // The sign in front of the party shows its text and is acknowledged.
    EXPECT_TRUE(run.out.find("Interaction: semantic presentation pending (text 20).\n"
                             "Interaction: event completed (1 instructions).\n") != std::string::npos)
        << run.out;
    // A turn to the left faces south, where the treasure lies.
    EXPECT_EQ(run.snapshots[3].camera.facing, VornDirection::South);
    EXPECT_EQ(run.snapshots[3].gold, PlayableInstallation::kStartGold);
    EXPECT_EQ(run.snapshots[8].gold, PlayableInstallation::kStartGold + PlayableInstallation::kTreasureGold);
    EXPECT_EQ(run.snapshots[7].camera, start);
    EXPECT_TRUE(run.out.find("Saved [" + save.string() + "]") != std::string::npos) << run.out;
    ASSERT_TRUE(fs::exists(save));

    // Loading the save resumes the same party, place and gold.
    VornGameplayRequest load;
    load.savePath = save;
    load.restore = true;
    const PlayRun resumed = play({}, load);
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    ASSERT_FALSE(resumed.snapshots.empty());
    EXPECT_EQ(resumed.snapshots[0], run.snapshots[8]) << resumed.snapshots[0] << '\n' << run.snapshots[8];
    EXPECT_TRUE(resumed.out.find("Resumed " + save.string() + "\n") != std::string::npos) << resumed.out;
}

// The journey region's open grass: steps and turns move the camera as the
// map says, and F9 saves the place the load then resumes.
TEST_F(Playthrough, stepsAndTurnsMoveTheCameraAsTheMapSaysAndTheSaveKeepsThem) {
    const fs::path save = saves() / "region.kvsave";
    VornGameplayRequest request;
    request.startCamera = VornCamera(PlayableInstallation::kRegionMap, 9, 11, VornDirection::West);
    request.entry = 3;
    request.savePath = save;
    // The step's own work settles before F9.
    const PlayRun run = play({kScriptedUp, kScriptedLeft, kScriptedRight, kScriptedRight, kScriptedUp,
                              test::kScriptedPause, test::kScriptedPause, kScriptedF9},
                             request);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.snapshots.size(), 9u) << run.out;
    const auto at = [](std::int32_t x, std::int32_t y, VornDirection facing) {
        return VornCamera(PlayableInstallation::kRegionMap, x, y, facing);
    };
    const VornCamera expected[] = {at(9, 11, VornDirection::West),  at(8, 11, VornDirection::West),
                                   at(8, 11, VornDirection::South), at(8, 11, VornDirection::West),
                                   at(8, 11, VornDirection::North), at(8, 12, VornDirection::North)};
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(run.snapshots[i].camera, expected[i]) << i << ": " << run.snapshots[i];
    }
    ASSERT_TRUE(fs::exists(save)) << run.err << run.out.substr(run.out.size() > 600 ? run.out.size() - 600 : 0);

    VornGameplayRequest load;
    load.savePath = save;
    load.restore = true;
    const PlayRun resumed = play({}, load);
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    ASSERT_FALSE(resumed.snapshots.empty());
    EXPECT_EQ(resumed.snapshots[0].camera, run.snapshots[8].camera);
    EXPECT_EQ(resumed.snapshots[0].gold, run.snapshots[8].gold);
    EXPECT_EQ(resumed.snapshots[0].hitPoints, run.snapshots[8].hitPoints);
}

// A new game walks the start town: the start cell lies in the town's
// eastern quarter, so the second step west crosses into the town's own
// cells; the town's wall stops the next step, and a turn and a step north
// and back follow, cell by cell.
TEST_F(Playthrough, aNewGameWalksTheStartTownAsTheMapSays) {
    const PlayRun run =
        play({kScriptedUp, kScriptedUp, kScriptedUp, kScriptedUp, kScriptedRight, kScriptedUp, kScriptedRight,
              kScriptedRight, kScriptedUp},
             test::newGameRequest(saves() / "town.kvsave"));
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.snapshots.size(), 10u) << run.out;
    const auto at = [](std::int32_t x, std::int32_t y, VornDirection facing) {
        return VornCamera(PlayableInstallation::kFirstMap, x, y, facing);
    };
    constexpr std::int32_t wallX = PlayableInstallation::kTownWallX;
    constexpr std::int32_t wallY = PlayableInstallation::kTownWallY;
    const VornCamera expected[] = {
        at(18, 4, VornDirection::West),         at(17, 4, VornDirection::West),
        at(16, 4, VornDirection::West),         at(wallX, wallY, VornDirection::West),
        at(wallX, wallY, VornDirection::West),  at(wallX, wallY, VornDirection::North),
        at(wallX, wallY + 1, VornDirection::North), at(wallX, wallY + 1, VornDirection::East),
        at(wallX, wallY + 1, VornDirection::South), at(wallX, wallY, VornDirection::South)};
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(run.snapshots[i].camera, expected[i]) << i << ": " << run.snapshots[i];
    }
    EXPECT_EQ(run.snapshots.back().gold, PlayableInstallation::kStartGold);
    EXPECT_EQ(run.err.find("failed"), std::string::npos) << run.err;
}

// The way out of the town and back: Space before its gate, the wall three
// steps west of the start, asks whether to go out; "yes" puts the party at
// the journey region's entry, where the region's monsters are; the road
// south and west from there ends at the entrance, which leads back to the
// start cell.
TEST_F(Playthrough, aNewGameLeavesTheTownThroughItsGateAndComesBack) {
    std::vector<std::int32_t> keys{kScriptedUp, kScriptedUp, kScriptedUp, kScriptedSpace, kScriptedYes, kScriptedLeft};
    const std::int32_t south = PlayableInstallation::kGateArrivalY - PlayableInstallation::kEntranceY;
    const std::int32_t west = PlayableInstallation::kGateArrivalX - PlayableInstallation::kEntranceX;
    keys.insert(keys.end(), static_cast<std::size_t>(south), kScriptedUp);
    keys.push_back(kScriptedRight);
    keys.insert(keys.end(), static_cast<std::size_t>(west), kScriptedUp);
    // The entrance's event runs on the step's arrival; then a turn.
    keys.push_back(test::kScriptedPause);
    keys.push_back(kScriptedLeft);
    const PlayRun run = play(keys, test::newGameRequest(saves() / "gate.kvsave"));
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.snapshots.size(), keys.size() + 1) << run.out << run.err;
    EXPECT_EQ(run.snapshots[3].camera, VornCamera(PlayableInstallation::kFirstMap, PlayableInstallation::kTownWallX,
                                                  PlayableInstallation::kTownWallY, VornDirection::West))
        << run.snapshots[3];
    const VornCamera arrival(PlayableInstallation::kRegionMap, PlayableInstallation::kGateArrivalX,
                             PlayableInstallation::kGateArrivalY, VornDirection::West);
    // The gate asks; the party stays in the town until "yes".
    EXPECT_NE(run.out.find("Interaction: semantic presentation pending (text 19).\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.snapshots[4].camera, run.snapshots[3].camera) << run.snapshots[4];
    EXPECT_EQ(run.snapshots[5].camera, arrival) << run.snapshots[5];
    EXPECT_FALSE(run.snapshots[5].monsters.empty()) << run.snapshots[5];
    EXPECT_EQ(run.snapshots[6].camera.facing, VornDirection::South) << run.snapshots[6];
    const std::size_t turned = 6 + static_cast<std::size_t>(south) + 1;
    EXPECT_EQ(run.snapshots[turned].camera,
              VornCamera(PlayableInstallation::kRegionMap, PlayableInstallation::kGateArrivalX,
                         PlayableInstallation::kEntranceY, VornDirection::West))
        << run.snapshots[turned];
    // The last step enters the entrance, which leads to the start cell;
    // the party goes on from there.
    const VornCamera home = PlayableInstallation::startCamera();
    EXPECT_EQ(run.snapshots[keys.size() - 1].camera, home) << run.snapshots[keys.size() - 1];
    EXPECT_EQ(run.snapshots.back().camera,
              VornCamera(home.map, home.x, home.y, VornDirection::South))
        << run.snapshots.back();
    EXPECT_EQ(run.err.find("failed"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("Journey event"), std::string::npos) << run.err;
}

// The question on the start cell's east face: "yes" gives its gold.
TEST_F(Playthrough, aQuestionAnsweredYesGivesItsGold) {
    const PlayRun run = play(
        {kScriptedRight, kScriptedRight, kScriptedSpace, kScriptedYes, kScriptedEnter, kScriptedEnter, kScriptedLeft},
        test::newGameRequest(saves() / "question.kvsave"));
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.snapshots.size(), 8u);
    EXPECT_EQ(run.snapshots[2].camera.facing, VornDirection::East);
    EXPECT_TRUE(run.out.find("Interaction: semantic presentation pending (text 21).\n") != std::string::npos)
        << run.out;
    EXPECT_EQ(run.snapshots[7].gold, PlayableInstallation::kStartGold + PlayableInstallation::kTreasureGold);
    // The page is gone: the last key turns the party.
    EXPECT_EQ(run.snapshots[7].camera.facing, VornDirection::North);
}

// The same question answered "no": its text is shown and acknowledged,
// and the gold stays where it was.
TEST_F(Playthrough, aQuestionAnsweredNoGivesNothing) {
    const PlayRun run = play(
        {kScriptedRight, kScriptedRight, kScriptedSpace, kScriptedNo, kScriptedEnter, kScriptedEnter, kScriptedLeft},
        test::newGameRequest(saves() / "declined.kvsave"));
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.snapshots.size(), 8u);
    EXPECT_EQ(run.snapshots[7].gold, PlayableInstallation::kStartGold);
    EXPECT_EQ(run.snapshots[7].camera.facing, VornDirection::North);
}

// A question whose face is missing from the installation cannot be shown:
// it is given up with its notice once showing it again fails too, and the
// keys move the party again.
TEST_F(Playthrough, aQuestionWhoseFaceIsMissingIsGivenUpAndTheKeysWorkAgain) {
    data.session.leftOut.insert("face4.fac");
    data.write(game());
    const PlayRun run = play({kScriptedRight, kScriptedRight, kScriptedSpace, test::kScriptedPause, kScriptedLeft},
                             test::newGameRequest(saves() / "faceless.kvsave"));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("Event presentation abandoned: "), std::string::npos) << run.err;
    ASSERT_FALSE(run.snapshots.empty());
    EXPECT_EQ(run.snapshots.back().gold, PlayableInstallation::kStartGold);
    EXPECT_EQ(run.snapshots.back().camera.facing, VornDirection::North);
}

// The question answered, then a save: the keys after it still turn the
// party. Space with the question on it starts the event as a held wait and
// "yes" takes the wait's place; once the event is over nothing of it may
// keep the party from going on after a save. F9 writes the developer's
// save file.
TEST_F(Playthrough, keysTurnThePartyAfterAnAnsweredQuestionAndAnF9Save) {
    const fs::path save = saves() / "answered.kvsave";
    const PlayRun run = play({kScriptedRight, kScriptedRight, kScriptedSpace, kScriptedYes, kScriptedEnter,
                              kScriptedEnter, kScriptedF9, kScriptedLeft, kScriptedLeft},
                             test::newGameRequest(save));
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.snapshots.size(), 10u);
    EXPECT_TRUE(run.out.find("Saved [" + save.string() + "]") != std::string::npos) << run.out << run.err;
    EXPECT_TRUE(fs::exists(save));
    EXPECT_EQ(run.snapshots[7].camera.facing, VornDirection::East) << run.snapshots[7];
    EXPECT_EQ(run.snapshots[8].camera.facing, VornDirection::North) << run.snapshots[8];
    EXPECT_EQ(run.snapshots[9].camera.facing, VornDirection::West) << run.snapshots[9];
}

// The same in a game of the title's slots: the control panel's save (Tab,
// its save button 'e') writes the game's slot, Enter takes the saved notice
// away and Escape closes the panel; then F9, which such a game answers with
// a notice only. After each the keys turn the party.
TEST_F(Playthrough, keysTurnThePartyAfterAnAnsweredQuestionAndAPanelSave) {
    constexpr std::int32_t escape = 27;
    constexpr std::uint32_t slot = 2;
    const fs::path slotFile =
        VornSaveFile::createSlotDirectory(installation, vornProtectedFolder(), std::nullopt) / "slot-2.kvsave";
    VornSessionEntry entry;
    entry.kind = VornSessionEntry::Kind::NewGame;
    entry.slot = slot;
    entry.name = "Ab";
    entry.savePath = slotFile;
    VornGameplayRequest request = test::newGameRequest(slotFile);
    request.sessionEntry = &entry;
    // The title's own first save of a new game is not what is tested here.
    request.slotWriter = [](const VornSaveSnapshot&, const std::function<void()>&) { return true; };
    const PlayRun run = play({kScriptedRight, kScriptedRight, kScriptedSpace, kScriptedYes, kScriptedEnter,
                              kScriptedEnter, test::kScriptedTab, 'e', kScriptedEnter, escape, kScriptedLeft,
                              kScriptedF9, kScriptedLeft},
                             request);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.snapshots.size(), 14u);
    ASSERT_TRUE(fs::exists(slotFile)) << run.out << run.err;
    EXPECT_EQ(VornSaveFile::read(slotFile).name, std::optional<std::string>("Ab"));
    EXPECT_NE(run.err.find("No developer save target configured."), std::string::npos) << run.err;
    EXPECT_EQ(run.snapshots[10].camera.facing, VornDirection::East) << run.snapshots[10];
    EXPECT_EQ(run.snapshots[11].camera.facing, VornDirection::North) << run.snapshots[11];
    EXPECT_EQ(run.snapshots[13].camera.facing, VornDirection::West) << run.snapshots[13];
}

// Quick fight presses, one a member's turn, each followed by a pause.
void playQuickFights(std::vector<std::int32_t>& keys, int turns) {
    for (int turn = 0; turn < turns; ++turn) {
        keys.push_back(test::kScriptedQuickFight);
        keys.push_back(test::kScriptedPause);
    }
}

// The journey region's entry: a turn north and two steps bring the walker
// to the party, and a quick fight press for each member's turn follows.
std::vector<std::int32_t> playFightKeys(int turns) {
    std::vector<std::int32_t> keys = {kScriptedRight, kScriptedUp, test::kScriptedPause, kScriptedUp};
    keys.insert(keys.end(), 10, test::kScriptedPause);
    // The quick fight acts for the member whose turn it is: one press a turn.
    playQuickFights(keys, turns);
    keys.insert(keys.end(), 10, test::kScriptedPause);
    return keys;
}

VornGameplayRequest playFightRequest() {
    VornGameplayRequest request;
    request.startCamera = VornCamera(PlayableInstallation::kRegionMap, 9, 11, VornDirection::West);
    request.entry = 3;
    request.combatSeed = 5;
    return request;
}

// The session's output without its wall-clock timing line, which differs
// from run to run.
std::string playWithoutTimings(const std::string& out) {
    std::istringstream in(out);
    std::string kept;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("Archive fingerprints:", 0) != 0) kept += line + '\n';
    }
    return kept;
}

// From the start cell facing north: a step onto the ambush, a pause for its
// event, a wait for the monsters' round, then quick fights.
void playAmbushKeys(std::vector<std::int32_t>& keys, int turns) {
    keys.push_back(kScriptedUp);
    keys.insert(keys.end(), 4, test::kScriptedPause);
    keys.push_back(test::kScriptedWait);
    keys.insert(keys.end(), 4, test::kScriptedPause);
    playQuickFights(keys, turns);
    keys.insert(keys.end(), 10, test::kScriptedPause);
}

// The ambush's monster while it is live on the camera's map.
std::optional<PlaySnapshot::Monster> playAmbusher(const PlaySnapshot& s) {
    for (const PlaySnapshot::Monster& m : s.monsters) {
        if (m.placement == PlayableInstallation::kAmbushPlacement) return m;
    }
    return std::nullopt;
}

// A new game turns north and steps onto the ambush cell next to the start:
// its event puts the town's monster on the cell ahead, and the monsters'
// next round (the party waits a turn) brings it to the party and starts the
// fight, which the armed party wins. Only the end is checked, not the turns:
// the scripted session's fixed seed gives every run the same turns, but
// which turns they are is the dice's affair, not this test's.
TEST_F(Playthrough, anEventNextToTheStartCellStartsAFightThePartyWins) {
    std::vector<std::int32_t> keys = {kScriptedRight};
    playAmbushKeys(keys, 40);
    const PlayRun run = play(keys, test::newGameRequest(saves() / "ambush.kvsave"));
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.snapshots.size(), keys.size() + 1);
    const auto ambusher = playAmbusher;

    // Before the step the placement stands where the town put it; after the
    // step and the event it stands on the cell ahead, and nobody fights yet.
    ASSERT_TRUE(ambusher(run.snapshots[0]).has_value());
    EXPECT_NE(ambusher(run.snapshots[0])->y, PlayableInstallation::kAmbushMonsterY);
    const PlaySnapshot& arrived = run.snapshots[6];
    EXPECT_EQ(arrived.camera, VornCamera(PlayableInstallation::kFirstMap, PlayableInstallation::kAmbushX,
                                         PlayableInstallation::kAmbushY, VornDirection::North))
        << arrived;
    ASSERT_TRUE(ambusher(arrived).has_value()) << arrived;
    EXPECT_EQ(ambusher(arrived)->x, PlayableInstallation::kAmbushMonsterX);
    EXPECT_EQ(ambusher(arrived)->y, PlayableInstallation::kAmbushMonsterY);
    EXPECT_FALSE(arrived.fighting);
    // The ambush's event: its test of the cutpurse, the spawn and its end.
    EXPECT_NE(run.out.find("Interaction: event completed (3 instructions).\n"), std::string::npos) << run.out;

    const auto fighting = std::find_if(run.snapshots.begin(), run.snapshots.end(),
                                       [](const PlaySnapshot& s) { return s.fighting; });
    ASSERT_NE(fighting, run.snapshots.end());
    EXPECT_TRUE(ambusher(*fighting).has_value()) << *fighting;
    const PlaySnapshot& after = run.snapshots.back();
    EXPECT_FALSE(after.fighting) << after;
    EXPECT_FALSE(ambusher(after).has_value()) << after;
    EXPECT_TRUE(std::all_of(after.hitPoints.begin(), after.hitPoints.end(), [](std::int32_t hp) { return hp > 0; }))
        << after;
    // The plain monster's 250 experience shared by six, doubled below level 15.
    constexpr std::uint32_t share = 250 / 6 * 2;
    ASSERT_EQ(after.experience.size(), arrived.experience.size());
    for (std::size_t member = 0; member < after.experience.size(); ++member) {
        EXPECT_EQ(after.experience[member], arrived.experience[member] + share) << member << ": " << after;
    }
    EXPECT_EQ(after.gold, PlayableInstallation::kStartGold);
    EXPECT_EQ(run.err.find("failed"), std::string::npos) << run.err;
}

// The ambush through the event fixture on the start cell, facing north, with
// a fixed combat seed: the same keys give the same fight, to the same end,
// on every run.
TEST_F(Playthrough, theAmbushWithAFixedSeedEndsTheSameWayEveryRun) {
    const VornCamera north(PlayableInstallation::kFirstMap, PlayableInstallation::kStartX,
                           PlayableInstallation::kStartY, VornDirection::North);
    VornGameplayRequest request;
    request.startCamera = north;
    request.fixtureCamera = &north;
    request.entry = 3;
    request.combatSeed = 9;
    std::vector<std::int32_t> keys;
    playAmbushKeys(keys, 25);
    const PlayRun first = play(keys, request);
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_FALSE(first.snapshots.empty());
    EXPECT_TRUE(std::any_of(first.snapshots.begin(), first.snapshots.end(),
                            [](const PlaySnapshot& s) { return s.fighting; }));
    EXPECT_FALSE(first.snapshots.back().fighting) << first.snapshots.back();
    EXPECT_FALSE(playAmbusher(first.snapshots.back()).has_value()) << first.snapshots.back();
    const PlayRun second = play(keys, request);
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(first.snapshots, second.snapshots);
    EXPECT_EQ(playWithoutTimings(first.out), playWithoutTimings(second.out));
}

// The members get their turns and the armed party brings the walker down:
// the fight ends with the walker gone from the map's live monsters, every
// member standing, the walker's experience shared out and the purse as it
// was (the walker carries nothing). The same seed and keys give the same
// turns, the same end and the same party twice.
TEST_F(Playthrough, aFightWithAFixedSeedEndsTheSameWayEveryRun) {
    const std::vector<std::int32_t> keys = playFightKeys(30);
    const PlayRun first = play(keys, playFightRequest());
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_FALSE(first.snapshots.empty());
    const auto fighting = std::find_if(first.snapshots.begin(), first.snapshots.end(),
                                       [](const PlaySnapshot& s) { return s.fighting; });
    ASSERT_NE(fighting, first.snapshots.end());
    EXPECT_TRUE(std::any_of(first.snapshots.begin(), first.snapshots.end(),
                            [](const PlaySnapshot& s) { return s.combatPhase == test::kMemberTurnPhase; }));
    const PlaySnapshot& before = *fighting;
    const PlaySnapshot& after = first.snapshots.back();
    const auto walkerLives = [](const PlaySnapshot& s) {
        return std::any_of(s.monsters.begin(), s.monsters.end(),
                           [](const PlaySnapshot::Monster& m) { return m.placement == 0u; });
    };
    EXPECT_TRUE(walkerLives(before)) << before;
    EXPECT_FALSE(after.fighting) << after;
    EXPECT_FALSE(walkerLives(after)) << after;
    EXPECT_TRUE(std::all_of(after.hitPoints.begin(), after.hitPoints.end(), [](std::int32_t hp) { return hp > 0; }))
        << after;
    // The walker's 300 experience shared by the six members who fought,
    // doubled for members below level 15.
    constexpr std::uint32_t share = 300 / 6 * 2;
    ASSERT_EQ(after.experience.size(), before.experience.size());
    for (std::size_t member = 0; member < after.experience.size(); ++member) {
        EXPECT_EQ(after.experience[member], before.experience[member] + share) << member << ": " << after;
    }
    EXPECT_EQ(after.gold, before.gold);
    EXPECT_EQ(after.gems, before.gems);
    EXPECT_EQ(first.err.find("failed"), std::string::npos) << first.err;

    const PlayRun second = play(keys, playFightRequest());
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(first.snapshots, second.snapshots);
    EXPECT_EQ(playWithoutTimings(first.out), playWithoutTimings(second.out));
}

}  // namespace
}  // namespace kestrin
