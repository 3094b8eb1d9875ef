// The monsters' round after a party action: the shooters recorded during the
// movement step, the participation checks, held monsters recovering, the
// strikes resolved with the presenter's handshake or straight through, and
// servicing in pieces under the draw budget.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "model/world.h"
#include "rules/regional_opportunity.h"
#include "support/formats/map_values.h"
#include "support/host/thrown_message.h"
#include "support/model/characters.h"
#include "support/model/world_loaders.h"
#include "support/rules/monster_file.h"
#include "support/rules/rule_checks.h"

namespace kestrin {
namespace {

using fixtures::MapValue;
using fixtures::MonRecord;
using OpportunityDraw = VornCombatRandom::Draw;

// Plays one round of monster actions around a party at (5, 5) facing north, mostly outdoors and
// sometimes in an indoor map reached through a world. Constructing a candidate already takes the
// movement step, so recorded shots, danger and moved actors can be read at once. Calling service
// then spends random draws on recoveries and strikes and returns true when the round is complete.
// A scripted tape or a seed fixes the rolls, and a budget limits how many one call may take. With
// presentsProjectiles set, service also stops until the caller raises the projectile and strike
// flags.
constexpr VornMapIdentity kOpportunityOutdoor{VornSide::Hollin, 23};
constexpr VornMapIdentity kOpportunityIndoor{VornSide::Hollin, 7};
const VornCamera kOpportunityCamera(kOpportunityOutdoor, 5, 5, VornDirection::North);

// A plain outdoor map (surface type 2 everywhere) with terrain slots at the
// given cells.
VornMap opportunityMap(const std::vector<std::array<int, 3>>& terrain = {}) {
    // The first layer value written in the loops, 1, refers to the surface slot set here to type
    // 2, so the two have to agree.
    MapValue value = MapValue::outdoor(kOpportunityOutdoor).surfaceKind(1, 2);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            value.outdoorLayers(x, y, {1, 0, 0, 0});
        }
    }
    // Runs after the plain fill because an entry rewrites all four layers of its cell: {3, 5, 12}
    // keeps surface 1 at (3, 5) and puts 12 in the second layer.
    for (const auto& [x, y, slot] : terrain) {
        value.outdoorLayers(x, y, {1, static_cast<std::uint8_t>(slot), 0, 0});
    }
    return value.build();
}

// The plain profile with a ranged attack: one attack of two six-sided dice.
MonRecord opportunityShooterRecord() {
    MonRecord record = MonRecord::combatProfileB();
    record.ranged = 1;
    return record;
}

// Home and current cell start out equal. The record has to be parsed before hp is taken from it.
// With ranged false the actor has the same profile without the ranged attack. It starts alerted,
// so it acts under the ordinary activity rule; tests that need a calm actor clear the flag
// afterwards.
VornActor opportunityActor(VornMapIdentity map, std::uint64_t index, int x, int y, bool ranged = true) {
    VornActor actor;
    actor.identity = VornMonsterIdentity{map, index};
    actor.homeX = x;
    actor.homeY = y;
    actor.x = x;
    actor.y = y;
    actor.monsterId = 10;
    actor.record =
        VornMonsterFormat::parse((ranged ? opportunityShooterRecord() : MonRecord::combatProfileB()).bytes()).at(0);
    actor.hp = actor.record->baseHp();
    actor.alerted = 1;
    return actor;
}

// Lane i of both collections belongs to the same member, so they are filled together and must be
// given the same count.
struct OpportunityParty {
    VornPartyLanes<VornCharacter> characters;
    VornPartyLanes<VornCombatInputs> inputs;
};

// Knights with 100 hit points, roster identities 20 onward.
OpportunityParty opportunityParty(std::size_t count) {
    OpportunityParty party;
    for (std::size_t i = 0; i < count; ++i) {
        party.characters.lanes[i] = test::plainCharacter();
        // Identities start at 20 so that a roster identity cannot be mistaken for a lane number:
        // lane 0 is reported as 20.
        party.characters.lanes[i].identity = static_cast<std::uint8_t>(20 + i);
        party.characters.lanes[i].currentHp = 100;
        party.inputs.lanes[i] = test::plainInputs();
    }
    party.characters.setCount(count);
    party.inputs.setCount(count);
    return party;
}

// The participants argument is a bit mask over the lanes: 1 is lane 0 alone, 63 is lanes 0 to 5
// and 0 is nobody. An empty context is an ordinary step in which alerted monsters move. Refusals
// by the constructor pass out of this helper, which the tests of invalid masks rely on.
std::unique_ptr<VornRegionalOpportunityCandidate> outdoorRound(
    const VornMap& map, const std::vector<VornActor>& actors, std::uint32_t participants = 1,
    const OpportunityParty& party = opportunityParty(1), VornActorOpportunityContext context = {}) {
    return std::make_unique<VornRegionalOpportunityCandidate>(map, actors, kOpportunityCamera, party.characters,
                                                              party.inputs, test::kSheetYear, participants,
                                                              std::array<bool, 6>{}, context, VornGameplayContext{});
}

// One shot that hits lane 0: hit roll 19, hit check 4, damage dice 3 and 4.
std::vector<OpportunityDraw> opportunityHitTape() {
    // An entry holds the lowest value, the highest value and the result of one draw. The two
    // damage dice add up to 7, which takes a knight from 100 hit points to 93.
    return {{1, 20, 19}, {1, 4, 4}, {1, 6, 3}, {1, 6, 4}};
}

// Four of the five actors each miss one condition for a shot, so a count of one shows that line,
// attack type, distance and terrain are all taken into account.
TEST(RegionalOpportunity, recordsAShooterInLineThenLetsItCloseIn) {
    const VornMap map = opportunityMap();
    // A shooter three cells north; a shooter diagonal to the party; a melee
    // monster in line; a shooter in the party's own cell; and a shooter west
    // of the party behind a mountain.
    const VornMap blocked = opportunityMap({{3, 5, 12}});
    const std::vector<VornActor> actors{
        opportunityActor(kOpportunityOutdoor, 0, 5, 8), opportunityActor(kOpportunityOutdoor, 1, 7, 7),
        opportunityActor(kOpportunityOutdoor, 2, 5, 2, false), opportunityActor(kOpportunityOutdoor, 3, 5, 5),
        opportunityActor(kOpportunityOutdoor, 4, 2, 5)};
    const auto round = outdoorRound(blocked, actors);

    ASSERT_EQ(round->shotCount, 1u);
    const VornRegionalRangedShot& shot = round->shots[0];
    EXPECT_EQ(shot.shooter, (VornMonsterIdentity{kOpportunityOutdoor, 0}));
    EXPECT_EQ(shot.x, 5);
    // The shot keeps the cell it was fired from, y 8, and the distance from there, 8 - 5 = 3,
    // although the shooter itself has already moved on to y 7.
    EXPECT_EQ(shot.y, 8);
    EXPECT_EQ(shot.distance, 3u);
    // Direction 0 is north as seen from the party, which is the side where y is larger.
    EXPECT_EQ(shot.direction, 0);
    EXPECT_EQ(round->actors[0].y, 7);  // it still stepped toward the party
    EXPECT_EQ(round->danger, std::optional<bool>(true));
    EXPECT_EQ(actors[0].y, 8);  // the caller's actors are untouched
    // The view is filled in when servicing completes, so before the first service it still has its
    // default value.
    EXPECT_EQ(round->view, VornActorView{});
}

// Directions are seen from the party and run clockwise from north: the shooter at (7, 5) gives 1
// for east and the one at (5, 3) gives 2 for south.
TEST(RegionalOpportunity, shooterDirectionsAndTheActivityRule) {
    const VornMap map = opportunityMap();
    std::vector<VornActor> actors{opportunityActor(kOpportunityOutdoor, 0, 7, 5),
                                  opportunityActor(kOpportunityOutdoor, 1, 5, 3),
                                  opportunityActor(kOpportunityOutdoor, 2, 4, 5)};
    // This actor is in line and nearer than the other two, so only the cleared alert keeps it from
    // shooting in the first round.
    actors[2].alerted = 0;
    const auto round = outdoorRound(map, actors);
    ASSERT_EQ(round->shotCount, 2u);
    EXPECT_EQ(round->shots[0].direction, 1);  // east, on the northern row visited first
    EXPECT_EQ(round->shots[0].distance, 2u);
    EXPECT_EQ(round->shots[1].direction, 2);
    // With every actor moving, the calm one shoots too.
    VornActorOpportunityContext all;
    all.allActors = true;
    EXPECT_EQ(outdoorRound(map, actors, 1, opportunityParty(1), all)->shotCount, 3u);
    // Shots are offered by the movement step: on a step without movement
    // nobody shoots and no danger is sensed.
    VornActorOpportunityContext still;
    still.suppressed = true;
    const auto quiet = outdoorRound(map, actors, 1, opportunityParty(1), still);
    EXPECT_EQ(quiet->shotCount, 0u);
    // The optional must be empty here, which is different from holding false: danger was not
    // looked for at all.
    EXPECT_FALSE(quiet->danger);
    EXPECT_FALSE(quiet->recovery);
}

// A mask may use only the bits of lanes that are filled. Six lanes allow 1 + 2 + 4 + 8 + 16 + 32 =
// 63, while 64 would name a seventh. With an empty party even bit 0 is too high.
TEST(RegionalOpportunity, participationMaskMustFitTheLanes) {
    const VornMap map = opportunityMap();
    // Without actors there is nothing to move or record, which leaves the mask as the cause of a
    // refusal.
    const std::vector<VornActor> none;
    EXPECT_EQ(test::thrownAs<std::invalid_argument>([&] { outdoorRound(map, none, 64, opportunityParty(6)); }),
              "Invalid regional participation mask");
    EXPECT_NO_THROW(outdoorRound(map, none, 63, opportunityParty(6)));
    EXPECT_EQ(test::thrownAs<std::invalid_argument>([&] { outdoorRound(map, none, 1, opportunityParty(0)); }),
              "Invalid regional participation mask");
}

// Twelve cells with three shooters each give 36 shots, the most a round holds, and the extra actor
// is the 37th. Outdoors it makes the constructor throw; indoors the round is still built, with 36
// shots.
TEST(RegionalOpportunity, outdoorRoundRefusesA37thShooterIndoorLeavesItOut) {
    // Three shooters on each of the twelve cells in line, one more on the
    // first of them.
    const std::vector<std::array<int, 2>> cells{{5, 8}, {5, 7}, {5, 6}, {2, 5}, {3, 5}, {4, 5},
                                                {6, 5}, {7, 5}, {8, 5}, {5, 4}, {5, 3}, {5, 2}};
    const auto crowd = [&](VornMapIdentity map) {
        std::vector<VornActor> actors;
        for (int copy = 0; copy < 3; ++copy) {
            for (const auto& [x, y] : cells) {
                // The size is read before the actor is added, so the index equals its position in
                // the list and the 37 identities, 0 to 36, are distinct.
                actors.push_back(opportunityActor(map, actors.size(), x, y));
            }
        }
        actors.push_back(opportunityActor(map, actors.size(), 5, 8));
        return actors;
    };
    EXPECT_THROW(outdoorRound(opportunityMap(), crowd(kOpportunityOutdoor)), std::out_of_range);

    fixtures::CountingLoaders loaders;
    MapValue indoor = MapValue::indoor(kOpportunityIndoor);
    indoor.dat.difficulties[0] = 8;
    // An indoor round is given a world instead of a map, so the map is stored under the same
    // identity that the camera names.
    loaders.maps[kOpportunityIndoor] = indoor.build();
    const auto world = loaders.world();
    const OpportunityParty party = opportunityParty(1);
    const VornRegionalOpportunityCandidate round(*world, crowd(kOpportunityIndoor),
                                                 {kOpportunityIndoor, 5, 5, VornDirection::North}, party.characters,
                                                 party.inputs, test::kSheetYear, 1, {}, {}, {});
    EXPECT_EQ(round.shotCount, 36u);
}

// Both refusals share one message, so each case keeps the other condition valid: the outdoor map
// comes with a mask that fits, and the wide mask with an indoor map. Mask 4 is bit 2, a third
// lane, while two lanes allow at most 1 + 2 = 3.
TEST(RegionalOpportunity, indoorRoundRefusesOutdoorMapsAndWideMasks) {
    fixtures::CountingLoaders loaders;
    loaders.maps[kOpportunityOutdoor] = opportunityMap();
    loaders.maps[kOpportunityIndoor] = MapValue::indoor(kOpportunityIndoor).build();
    const auto world = loaders.world();
    const OpportunityParty party = opportunityParty(2);
    const auto indoorRound = [&](VornMapIdentity map, std::uint32_t mask) {
        (void)VornRegionalOpportunityCandidate(*world, {}, {map, 5, 5, VornDirection::North}, party.characters,
                                         party.inputs, test::kSheetYear, mask, {}, {}, {});
    };
    EXPECT_EQ(test::thrownAs<std::invalid_argument>([&] { indoorRound(kOpportunityOutdoor, 1); }),
              "Invalid indoor opportunity");
    EXPECT_EQ(test::thrownAs<std::invalid_argument>([&] { indoorRound(kOpportunityIndoor, 4); }),
              "Invalid indoor opportunity");
    EXPECT_NO_THROW(indoorRound(kOpportunityIndoor, 3));
}

// The wall on cell (5, 8) stops the shot as well as the step of actor 0, although it is in line at
// distance 3. Actor 1 has an open line from (7, 5), so it shoots and then closes in by one cell.
TEST(RegionalOpportunity, indoorShooterNeedsAWallFreeLine) {
    fixtures::CountingLoaders loaders;
    MapValue indoor = MapValue::indoor(kOpportunityIndoor).indoorWalls(5, 8, {0, 0, 8, 0});
    indoor.dat.difficulties[0] = 8;
    loaders.maps[kOpportunityIndoor] = indoor.build();
    const auto world = loaders.world();
    const OpportunityParty party = opportunityParty(1);
    const std::vector<VornActor> actors{opportunityActor(kOpportunityIndoor, 0, 5, 8),
                                        opportunityActor(kOpportunityIndoor, 1, 7, 5)};
    VornRegionalOpportunityCandidate round(*world, actors, {kOpportunityIndoor, 5, 5, VornDirection::North},
                                           party.characters, party.inputs, test::kSheetYear, 1, {}, {}, {});
    ASSERT_EQ(round.shotCount, 1u);
    EXPECT_EQ(round.shots[0].shooter.index, 1u);
    EXPECT_EQ(round.actors[0].y, 8);  // the wall keeps the northern one where it is
    EXPECT_EQ(round.actors[1].x, 6);
}

// A held monster recovers when the roll is no higher than its type number: type 10 is freed by a
// 10 and stays held on an 11. The status sets the range of the roll, up to 60 for 3, 50 for 2 and
// 100 for 4. Type 0 stays held even on the lowest roll, 1.
TEST(RegionalOpportunity, heldMonstersRecoverByDraw) {
    // The tape lists exactly the draws that one full service should take, and after is the status
    // it should leave, where 0 means free.
    struct Case {
        std::uint32_t status;
        std::int32_t type;
        std::vector<OpportunityDraw> tape;
        std::uint32_t after;
    };
    const std::vector<Case> cases{
        {3, 10, {{1, 60, 10}}, 0},
        {3, 10, {{1, 60, 11}}, 3},
        {2, 0, {{1, 50, 1}}, 2},
        {4, 50, {{1, 100, 50}}, 0},
        {5, 10, {}, 5},  // never recovers here
    };
    const VornMap map = opportunityMap();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "status " << c.status << " type " << c.type);
        // The actor has no ranged attack, so no strike adds draws to those of the recovery.
        std::vector<VornActor> actors{opportunityActor(kOpportunityOutdoor, 0, 12, 12, false)};
        actors[0].condition = static_cast<VornActorStatus>(c.status);
        actors[0].monsterId = c.type;
        const auto round = outdoorRound(map, actors);
        VornCombatRandom random = test::rollTape(c.tape);
        VornConsequenceDraw draw = test::budgetDraw(random, 64);
        EXPECT_TRUE(round->service(draw));
        EXPECT_EQ(static_cast<std::uint32_t>(round->actors[0].condition.get()), c.after);
        // Comparing the cursor catches a missing draw as well as a wrong result: status 5 must
        // take none.
        EXPECT_EQ(random.cursor(), c.tape.size());
    }
}

TEST(RegionalOpportunity, recoveryRefusalsAndResumption) {
    const VornMap map = opportunityMap();
    // The round is built outside the checked call, so the refusal has to come from service and not
    // from the constructor. Each use spoils one value only: the type with a valid status, then the
    // status with a valid type.
    const auto failing = [&](std::uint32_t status, std::int32_t type) {
        std::vector<VornActor> actors{opportunityActor(kOpportunityOutdoor, 0, 12, 12, false)};
        actors[0].condition = static_cast<VornActorStatus>(status);
        actors[0].monsterId = type;
        const auto round = outdoorRound(map, actors);
        VornCombatRandom random(1u);
        VornConsequenceDraw draw = test::budgetDraw(random, 64);
        return test::thrownAs<std::invalid_argument>([&] { round->service(draw); });
    };
    EXPECT_EQ(failing(3, -1), "Invalid recovery resource ID");
    EXPECT_EQ(failing(1, 10), "Unsupported recovery status");

    // One draw of budget, two held monsters: the second waits for the next call.
    std::vector<VornActor> actors{opportunityActor(kOpportunityOutdoor, 0, 12, 12, false),
                                  opportunityActor(kOpportunityOutdoor, 1, 13, 13, false)};
    actors[0].condition = static_cast<VornActorStatus>(3);
    actors[1].condition = static_cast<VornActorStatus>(3);
    const auto round = outdoorRound(map, actors);
    VornCombatRandom random = test::rollTape({{1, 60, 1}, {1, 60, 2}});
    // The budget pays for actor 0 alone. nextRecovery then stands at 1, so the second call goes on
    // with actor 1 instead of rolling for actor 0 again. The rolls 1 and 2 are both within type
    // 10, so both would free their monster.
    VornConsequenceDraw first = test::budgetDraw(random, 1);
    EXPECT_FALSE(round->service(first));
    EXPECT_EQ(round->nextRecovery, 1u);
    EXPECT_EQ(static_cast<std::uint32_t>(round->actors[1].condition.get()), 3u);
    VornConsequenceDraw second = test::budgetDraw(random, 1);
    EXPECT_TRUE(round->service(second));
    EXPECT_EQ(static_cast<std::uint32_t>(round->actors[1].condition.get()), 0u);

    // Without movement this step, nobody recovers.
    VornActorOpportunityContext still;
    // The held monsters are passed over without a draw, and service still reports completion
    // because nothing is left to wait for.
    still.monstersMove = false;
    const auto quiet = outdoorRound(map, actors, 1, opportunityParty(1), still);
    VornCombatRandom none = test::rollTape({});
    VornConsequenceDraw draw = test::budgetDraw(none, 64);
    EXPECT_TRUE(quiet->service(draw));
    EXPECT_EQ(static_cast<std::uint32_t>(quiet->actors[0].condition.get()), 3u);
}

// presentsProjectiles is left alone, so a single call with enough budget rolls the hit, applies
// the damage, moves nextShot past the shot and fills in the view.
TEST(RegionalOpportunity, shotsResolveStraightThroughWithoutPresentation) {
    const auto round = outdoorRound(opportunityMap(), {opportunityActor(kOpportunityOutdoor, 0, 5, 8)});
    VornCombatRandom random = test::rollTape(opportunityHitTape());
    VornConsequenceDraw draw = test::budgetDraw(random, 64);
    ASSERT_TRUE(round->service(draw));

    const VornCombatResult& result = round->shots[0].result;
    EXPECT_EQ(result.damage, 7);
    EXPECT_EQ(result.impact, 5u);
    EXPECT_EQ(result.injuryCount, 1u);
    EXPECT_EQ(result.outcomeMark, 1);
    EXPECT_EQ(result.actingMonster, (VornMonsterIdentity{kOpportunityOutdoor, 0}));
    EXPECT_EQ(round->characters.lanes[0].currentHp, 93);
    EXPECT_EQ(round->nextShot, 1u);
    EXPECT_FALSE(round->attack);
    EXPECT_FALSE(round->untargetedStrike);
    // Complete: the shooter, now two ahead, is in view and active.
    EXPECT_EQ(round->view.slots[6], (VornMonsterIdentity{kOpportunityOutdoor, 0}));
    EXPECT_EQ(random.cursor(), 4u);
}

TEST(RegionalOpportunity, shotAtNobodyIsMarkedUntargeted) {
    // No lane participates: the shooter's attack finds nobody, draws nothing
    // and closes with outcome 1.
    const auto round = outdoorRound(opportunityMap(), {opportunityActor(kOpportunityOutdoor, 0, 5, 8)}, 0);
    VornCombatRandom random = test::rollTape({});
    VornConsequenceDraw draw = test::budgetDraw(random, 64);
    ASSERT_TRUE(round->service(draw));
    EXPECT_TRUE(round->untargetedStrike);
    EXPECT_EQ(round->shots[0].result.impact, 1u);
    EXPECT_EQ(round->shots[0].result.injuryCount, 0u);
    EXPECT_EQ(round->characters.lanes[0].currentHp, 100);
    const auto observation = round->presentation();
    // After completion the observation is still of kind 1 and lists the shot, now with its closing
    // result.
    EXPECT_EQ(observation->kind, 1u);
    EXPECT_EQ(observation->shots[0].result.impact, 1u);
}

// Acts as the presenter, checking after each call what service waits for: projectiles to be shown,
// then the announced strike to be acknowledged, then one more call after the hit to finish.
TEST(RegionalOpportunity, presentedRoundWaitsForProjectilesThenEachStrike) {
    const auto round = outdoorRound(opportunityMap(), {opportunityActor(kOpportunityOutdoor, 0, 5, 8)});
    round->presentsProjectiles = true;
    VornCombatRandom random = test::rollTape(opportunityHitTape());
    // Each call gets a fresh budget of 64 draws, so a false result in this test means waiting or a
    // change to show, not a lack of draws.
    const auto service = [&] {
        VornConsequenceDraw draw = test::budgetDraw(random, 64);
        return round->service(draw);
    };

    EXPECT_FALSE(service());
    EXPECT_TRUE(round->awaitingProjectiles);
    EXPECT_EQ(random.cursor(), 0u);
    const auto shots = round->presentation();
    EXPECT_EQ(shots->kind, 1u);
    ASSERT_EQ(shots->shotCount, 1u);
    EXPECT_EQ(shots->shots[0].distance, 3u);
    // The observation carries all six lanes, although this party fills only one.
    EXPECT_EQ(shots->characters.count, 6u);
    EXPECT_FALSE(service());  // still not shown
    EXPECT_EQ(random.cursor(), 0u);

    round->projectilesPresented = true;
    EXPECT_FALSE(service());  // the strike is announced
    EXPECT_EQ(round->strikingMonster, (VornMonsterIdentity{kOpportunityOutdoor, 0}));
    // The struck member is named by roster identity, 20, and not by lane number 0.
    EXPECT_EQ(round->struckMember, std::optional<std::uint8_t>(20));
    EXPECT_FALSE(round->lanesChanged);
    const auto strike = round->presentation();
    // Kind 2 announces one strike: it names the monster and the member and leaves the list of
    // shots empty.
    EXPECT_EQ(strike->kind, 2u);
    EXPECT_EQ(strike->strikingMonster, round->strikingMonster);
    EXPECT_EQ(strike->struckMember, round->struckMember);
    EXPECT_EQ(strike->shotCount, 0u);
    EXPECT_FALSE(service());  // not yet acknowledged
    EXPECT_EQ(round->characters.lanes[0].currentHp, 100);

    // The caller raises both flags and service lowers them again when it lands the hit, so an old
    // acknowledgement cannot serve for another strike. That call returns false, which gives the
    // caller a chance to show the changed lanes before the round closes.
    round->strikeShown = true;
    round->strikePresented = true;
    EXPECT_FALSE(service());  // the hit lands and the lanes change
    EXPECT_TRUE(round->lanesChanged);
    EXPECT_FALSE(round->strikeShown);
    EXPECT_FALSE(round->strikePresented);
    EXPECT_EQ(round->characters.lanes[0].currentHp, 93);

    EXPECT_TRUE(service());
    EXPECT_FALSE(round->strikingMonster);
    EXPECT_EQ(round->shots[0].result.damage, 7);
    EXPECT_EQ(random.cursor(), 4u);
    // Observations made earlier do not change.
    EXPECT_EQ(shots->shots[0].result.damage, 0);
}

// A round with nothing to show must not wait for the presenter. The monster has no ranged attack,
// and allActors lets it move although it is calm; ending in view is what makes it active.
TEST(RegionalOpportunity, presentedRoundWithoutShotsCompletesAtOnce) {
    std::vector<VornActor> actors{opportunityActor(kOpportunityOutdoor, 0, 6, 7, false)};
    actors[0].alerted = 0;
    VornActorOpportunityContext all;
    all.allActors = true;
    const auto round = outdoorRound(opportunityMap(), actors, 1, opportunityParty(1), all);
    round->presentsProjectiles = true;
    VornCombatRandom random = test::rollTape({});
    VornConsequenceDraw draw = test::budgetDraw(random, 64);
    EXPECT_TRUE(round->service(draw));
    EXPECT_FALSE(round->awaitingProjectiles);
    // It closed in to (5, 7) and, now in view, is active.
    EXPECT_EQ(round->actors[0].x, 5);
    EXPECT_TRUE(round->view.inView[0]);
    EXPECT_EQ(round->actors[0].alerted, 1);
}

// Stopping after every draw must not change the order of draws or their effect. From the same
// seed, budgets of 64 and of 1 have to end with equal random state, lanes, shots and actors.
TEST(RegionalOpportunity, servicingInPiecesEndsAsOneServicing) {
    // Two shooters, six lanes, a seeded source.
    const std::vector<VornActor> actors{opportunityActor(kOpportunityOutdoor, 0, 5, 8),
                                        opportunityActor(kOpportunityOutdoor, 1, 8, 5)};
    const OpportunityParty party = opportunityParty(6);
    const auto whole = outdoorRound(opportunityMap(), actors, 63, party);
    VornCombatRandom wholeRandom(12345u);
    VornConsequenceDraw draw = test::budgetDraw(wholeRandom, 64);
    ASSERT_TRUE(whole->service(draw));
    ASSERT_EQ(whole->nextShot, 2u);

    const auto pieces = outdoorRound(opportunityMap(), actors, 63, party);
    VornCombatRandom pieceRandom(12345u);
    int calls = 0;
    for (bool done = false; !done; ++calls) {
        // Bounds the loop, so a round that never completes fails the test instead of hanging it.
        ASSERT_LT(calls, 200);
        VornConsequenceDraw one = test::budgetDraw(pieceRandom, 1);
        done = pieces->service(one);
    }
    // More than two calls shows that the small budget really did split the work.
    EXPECT_GT(calls, 2);
    EXPECT_EQ(pieceRandom, wholeRandom);
    EXPECT_EQ(pieces->characters.lanes, whole->characters.lanes);
    EXPECT_EQ(pieces->shots, whole->shots);
    EXPECT_EQ(pieces->actors, whole->actors);
}

// Before resolving a shot, service compares the recorded shooter with the actor now in its place.
// A refusal leaves the shot pending, so the same round can be serviced again for the next case.
TEST(RegionalOpportunity, replacedShooterIsRefused) {
    const auto round = outdoorRound(opportunityMap(), {opportunityActor(kOpportunityOutdoor, 0, 5, 8)});
    VornCombatRandom random(7u);
    VornConsequenceDraw draw = test::budgetDraw(random, 64);
    round->actors[0].identity.index = 1;
    EXPECT_EQ(test::thrownAs<std::invalid_argument>([&] { round->service(draw); }), "Ranged source identity changed");
    // The identity is put back first, so that the missing record alone causes the second refusal,
    // which has the same message.
    round->actors[0].identity.index = 0;
    round->actors[0].record = std::nullopt;
    EXPECT_EQ(test::thrownAs<std::invalid_argument>([&] { round->service(draw); }), "Ranged source identity changed");
    // With the list empty there is no actor to compare, and the lookup itself throws a different
    // exception.
    round->actors.clear();
    EXPECT_THROW(round->service(draw), std::out_of_range);
}

}  // namespace
}  // namespace kestrin
