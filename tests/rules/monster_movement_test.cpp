// The monster movement step: who moves, the two candidate steps by facing,
// terrain and crowding, the two passes, the observer and the refusals.
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "formats/map_format.h"
#include "rules/actor_approach.h"
#include "support/formats/map_files.h"
#include "support/host/thrown_message.h"
#include "support/rules/monster_file.h"

namespace kestrin {
namespace {

using fixtures::MonRecord;
using MoveCell = std::pair<int, int>;

const VornMapIdentity kMovementMap{VornSide::Hollin, 23};

// Alerted actors of type 0 (or 1 where `types` says) at the given cells.
std::vector<VornActor> movementActors(const std::vector<MoveCell>& cells, const std::vector<int>& types = {}) {
    fixtures::MobFile mob;
    mob.monsterSprites[0] = 0;
    mob.monsterSprites[1] = 1;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const std::uint8_t slot = i < types.size() ? static_cast<std::uint8_t>(types[i]) : 0;
        mob.monsters.push_back(
            {static_cast<std::int8_t>(cells[i].first), static_cast<std::int8_t>(cells[i].second), slot, 0});
    }
    VornObjectFile file;
    file.identity = kMovementMap;
    file.present = true;
    file.entities = VornMapFormat::parseMob(mob.bytes());
    MonRecord shooter = MonRecord::combatProfileB();
    shooter.ranged = 1;
    std::vector<VornActor> actors = VornActorApproach::actorsFromResources(
        file, VornMonsterFormat::parse(fixtures::monFile({MonRecord::combatProfileB(), shooter})));
    for (VornActor& actor : actors) {
        actor.alerted = 1;
    }
    return actors;
}

VornCamera movementCamera(std::int32_t x, std::int32_t y, int facing) {
    return VornCamera{kMovementMap, x, y, static_cast<VornDirection>(facing)};
}

// A terrain predicate over a set of closed cells that records every question.
struct MovementTerrain {
    std::set<MoveCell> closed{};
    bool allClosed = false;
    std::vector<MoveCell> asked{};

    VornMonsterTerrainPredicate predicate() {
        return [this](const VornActor&, int x, int y) {
            asked.emplace_back(x, y);
            return allClosed || closed.count({x, y}) ? VornMonsterTerrain::Closed : VornMonsterTerrain::Open;
        };
    }
};

MoveCell movementCell(const VornActor& actor) {
    return {actor.x, actor.y};
}

template <typename Action>
void expectMovementRefusal(Action action, const std::string& message) {
    EXPECT_THROW(action(), std::invalid_argument);
    EXPECT_EQ(test::thrownBy(action), message);
}

TEST(MonsterMovement, stepsAcrossTheLineOfSightFirst) {
    struct Case {
        std::string name;
        int facing;
        MoveCell offset;  // monster relative to the party at (10, 10)
        MoveCell first;   // offsets of the cells tried
        MoveCell second;
    };
    const std::vector<Case> cases{
        {"north-east, facing north", 0, {2, 2}, {1, 2}, {2, 1}},
        {"north-east, facing south", 2, {2, 2}, {1, 2}, {2, 1}},
        {"north-east, facing east", 1, {2, 2}, {2, 1}, {1, 2}},
        {"north-east, facing west", 3, {2, 2}, {2, 1}, {1, 2}},
        {"south-west, facing north", 0, {-1, -2}, {0, -2}, {-1, -1}},
        {"south-west, facing east", 1, {-1, -2}, {-1, -1}, {0, -2}},
        {"same row, facing north", 0, {-3, 0}, {-2, 0}, {-2, 0}},
        {"same row, facing east", 1, {-3, 0}, {-2, 0}, {-2, 0}},
        {"same column, facing east", 1, {0, 3}, {0, 2}, {0, 2}},
        {"same column, facing north", 0, {0, -3}, {0, -2}, {0, -2}},
    };
    const auto at = [](MoveCell offset) { return MoveCell{10 + offset.first, 10 + offset.second}; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<VornActor> actors = movementActors({at(c.offset)});
        const VornCamera camera = movementCamera(10, 10, c.facing);

        MovementTerrain open;
        EXPECT_EQ(movementCell(VornActorApproach::move(actors, camera, open.predicate(), true)[0]), at(c.first));
        EXPECT_EQ(open.asked, std::vector<MoveCell>{at(c.first)});

        MovementTerrain firstClosed{{at(c.first)}};
        const MoveCell expected = c.first == c.second ? at(c.offset) : at(c.second);
        EXPECT_EQ(movementCell(VornActorApproach::move(actors, camera, firstClosed.predicate(), true)[0]), expected);

        // Held back by terrain, the monster tries again in the second pass.
        MovementTerrain closed{{}, true};
        EXPECT_EQ(movementCell(VornActorApproach::move(actors, camera, closed.predicate(), true)[0]), at(c.offset));
        EXPECT_EQ(closed.asked, (std::vector<MoveCell>{at(c.first), at(c.second), at(c.first), at(c.second)}));
    }
}

TEST(MonsterMovement, staysPutWhenStepsAreOffOrSuppressed) {
    const std::vector<VornActor> actors = movementActors({{10, 11}, {11, 10}});
    const VornCamera camera = movementCamera(10, 10, 0);
    struct Case {
        std::string name;
        bool enabled;
        VornActorOpportunityContext context;
    };
    const std::vector<Case> cases{
        {"disabled", false, {}},
        {"monsters may not move", true, {false, false, false}},
        {"suppressed", true, {true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MovementTerrain terrain;
        EXPECT_EQ(VornActorApproach::moveWithContext(actors, camera, terrain.predicate(), c.enabled, {}, c.context),
                  actors);
        EXPECT_TRUE(terrain.asked.empty());
        // No predicate is needed when nothing moves.
        EXPECT_EQ(VornActorApproach::moveWithContext(actors, camera, {}, c.enabled, {}, c.context), actors);
    }
    expectMovementRefusal([&] { VornActorApproach::move(actors, camera, {}, true); },
                          "missing monster terrain predicate");
}

TEST(MonsterMovement, neverPutsAFourthMonsterIntoACell) {
    // Three monsters one cell ahead and a fourth behind them: the fourth waits
    // until the three have stepped into the party's cell, then follows in the
    // second pass.
    const std::vector<VornActor> actors = movementActors({{10, 11}, {10, 11}, {10, 11}, {10, 12}});
    const VornCamera camera = movementCamera(10, 10, 0);
    MovementTerrain terrain;
    const std::vector<VornActor> moved = VornActorApproach::move(actors, camera, terrain.predicate(), true);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(movementCell(moved[i]), (MoveCell{10, 10}));
    }
    EXPECT_EQ(movementCell(moved[3]), (MoveCell{10, 11}));

    // When the three are held, the fourth stays behind.
    std::vector<VornActor> held = actors;
    for (std::size_t i = 0; i < 3; ++i) {
        held[i].condition = static_cast<VornActorStatus>(2 + i);
    }
    const std::vector<VornActor> blocked = VornActorApproach::move(held, camera, terrain.predicate(), true);
    EXPECT_EQ(blocked, held);

    // Each actor moves once: a monster two cells north ends one cell north.
    MovementTerrain open;
    EXPECT_EQ(movementCell(VornActorApproach::move(movementActors({{10, 12}}), camera, open.predicate(), true)[0]),
              (MoveCell{10, 11}));
}

TEST(MonsterMovement, passesOverInactiveHeldAndGoneActors) {
    const VornCamera camera = movementCamera(10, 10, 0);
    MovementTerrain terrain;

    std::vector<VornActor> actors = movementActors({{10, 12}, {12, 10}, {8, 10}, {10, 14}});
    actors[0].alerted = 0;                                    // inactive
    actors[1].condition = static_cast<VornActorStatus>(3);   // held
    actors[3].alerted = 0;                                    // outside the square
    std::vector<VornActor> moved = VornActorApproach::move(actors, camera, terrain.predicate(), true);
    EXPECT_EQ(movementCell(moved[0]), (MoveCell{10, 12}));
    EXPECT_EQ(movementCell(moved[1]), (MoveCell{12, 10}));
    EXPECT_EQ(movementCell(moved[2]), (MoveCell{9, 10}));
    EXPECT_EQ(movementCell(moved[3]), (MoveCell{10, 14}));

    // With allActors, the inactive one moves too, and a removed one standing
    // in the square is passed over instead of failing.
    actors[2].life = VornActor::kRemoved;
    const VornActorOpportunityContext everyone{true, true, false};
    moved = VornActorApproach::moveWithContext(actors, camera, terrain.predicate(), true, {}, everyone);
    EXPECT_EQ(movementCell(moved[0]), (MoveCell{10, 11}));
    EXPECT_EQ(movementCell(moved[2]), (MoveCell{8, 10}));
    EXPECT_EQ(movementCell(moved[3]), (MoveCell{10, 14}));

    // Without it, an active removed actor in the square cannot move.
    expectMovementRefusal([&] { VornActorApproach::move(actors, camera, terrain.predicate(), true); },
                          "unsupported relevant actor movement");

    std::vector<VornActor> odd = movementActors({{10, 11}});
    odd[0].condition = static_cast<VornActorStatus>(1);
    expectMovementRefusal([&] { VornActorApproach::move(odd, camera, terrain.predicate(), true); },
                          "unsupported relevant actor status");
    odd[0].condition = static_cast<VornActorStatus>(6);
    expectMovementRefusal([&] { VornActorApproach::move(odd, camera, terrain.predicate(), true); },
                          "unsupported relevant actor status");
}

TEST(MonsterMovement, observerComesFirstAndLetsShootersMove) {
    const VornCamera camera = movementCamera(10, 10, 0);
    // A shooter two cells north, a walker east of the party that terrain
    // holds back.
    const std::vector<VornActor> actors = movementActors({{10, 12}, {11, 10}}, {1, 0});
    MovementTerrain terrain{{{10, 10}}};
    expectMovementRefusal([&] { VornActorApproach::move(actors, camera, terrain.predicate(), true); },
                          "unsupported relevant actor movement");

    std::vector<std::uint64_t> offered;
    const VornActorOpportunityObserver observer = [&](const std::vector<VornActor>& building, std::uint64_t index) {
        EXPECT_LT(index, building.size());
        offered.push_back(index);
    };
    const std::vector<VornActor> moved = VornActorApproach::move(actors, camera, terrain.predicate(), true, observer);
    EXPECT_EQ(movementCell(moved[0]), (MoveCell{10, 11}));
    EXPECT_EQ(movementCell(moved[1]), (MoveCell{11, 10}));
    // Both are offered in the first pass; the walker that stayed is offered
    // again in the second.
    EXPECT_EQ(offered, (std::vector<std::uint64_t>{0, 1, 1}));

    // The observer is told before the movement check fails.
    std::vector<VornActor> recordless = movementActors({{10, 11}});
    recordless[0].record = std::nullopt;
    offered.clear();
    expectMovementRefusal([&] { VornActorApproach::move(recordless, camera, terrain.predicate(), true, observer); },
                          "unsupported relevant actor movement");
    EXPECT_FALSE(offered.empty());
}

TEST(MonsterMovement, refusesUnanswerableTerrainAndBrokenInvariants) {
    const std::vector<VornActor> actors = movementActors({{10, 12}});
    const VornMonsterTerrainPredicate unsupported = [](const VornActor&, int, int) {
        return VornMonsterTerrain::Unsupported;
    };
    expectMovementRefusal([&] { VornActorApproach::move(actors, movementCamera(10, 10, 0), unsupported, true); },
                          "unsupported monster terrain");
    MovementTerrain terrain;
    expectMovementRefusal([&] { VornActorApproach::move(actors, movementCamera(32, 10, 0), terrain.predicate(), true); },
                          "invalid actor camera");
    std::vector<VornActor> reordered = actors;
    reordered[0].identity.index = 1;
    expectMovementRefusal(
        [&] { VornActorApproach::move(reordered, movementCamera(10, 10, 0), terrain.predicate(), false); },
        "actor identity/order differs from original record order");
}

}  // namespace
}  // namespace kestrin
