// The arrival description of a cell's surface, the fall table, and the
// candidate that applies an arrival's time and damage.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "rules/terrain_arrival.h"
#include "support/host/thrown_message.h"
#include "support/model/characters.h"
#include "support/rules/rule_checks.h"

namespace kestrin {
namespace {

// The defaults of 7, 9 and west are what the fall table below expects back wherever a row keeps
// part of the camera.
VornCamera terrainCamera(VornSide side, std::uint16_t map, std::int32_t x = 7, std::int32_t y = 9,
                         VornDirection facing = VornDirection::West) {
    return VornCamera({side, map}, x, y, facing);
}

struct TerrainArrivalCase {
    const char* name;
    std::uint32_t surface;
    // Decides the desert's cost: surface 6 takes 170 minutes with the flag and none without it.
    bool mapFlag;
    bool skillHeld;
    // Saves the party from the cloud, but not from the sky or the lava.
    bool floating;
    VornSide side;
    // Has an effect just on the Umbrane side, where it takes away damage and falling; the same
    // flag on Hollin's sky still gives 100 damage and a fall.
    bool exemption;
    std::uint32_t minutes;
    std::int32_t damage;
    VornDamageType damageType;
    bool falls;
    bool inSpace;
};

TEST(VornTerrainArrival, surfacesDecideTimeDamageFallAndSpace) {
    using enum VornDamageType;
    const VornSide h = VornSide::Hollin;
    const VornSide u = VornSide::Umbrane;
    // The exempt rows show what the exemption leaves alone: lava keeps its Fire type with 0
    // damage, the desert still costs its 170 minutes and space still counts as space.
    const TerrainArrivalCase cases[] = {
        {"grass", 2, true, false, false, h, false, 0, 0, Physical, false, false},
        {"space", 15, true, false, false, h, false, 0, 0, Physical, false, true},
        {"lava", 5, false, false, true, h, false, 0, 100, Fire, false, false},
        {"sky", 10, false, false, false, h, false, 0, 100, Physical, true, false},
        {"sky while floating", 10, false, false, true, h, false, 0, 100, Physical, true, false},
        {"cloud", 13, false, false, false, h, false, 0, 100, Physical, true, false},
        {"cloud while floating", 13, false, false, true, h, false, 0, 0, Physical, false, false},
        {"desert outdoors", 6, true, false, false, h, false, 170, 0, Physical, false, false},
        {"desert with skill 10", 6, true, true, false, h, false, 0, 0, Physical, false, false},
        {"desert without the map flag", 6, false, false, false, h, false, 0, 0, Physical, false, false},
        {"exempt lava keeps its type", 5, false, false, false, u, true, 0, 0, Fire, false, false},
        {"exempt sky does not fall", 10, false, false, false, u, true, 0, 0, Physical, false, false},
        {"exempt desert still costs time", 6, true, false, false, u, true, 170, 0, Physical, false, false},
        {"exempt space stays in space", 15, false, false, false, u, true, 0, 0, Physical, false, true},
        {"exemption on the first side", 10, false, false, false, h, true, 0, 100, Physical, true, false},
        {"unexempt second side", 5, false, false, false, u, false, 0, 100, Fire, false, false},
    };
    for (const TerrainArrivalCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Hollin 40 and Umbrane 40 are not among the rows of the fall test below, which doesn't
        // matter here because the expected landing is asked from the same function.
        const VornCamera camera = terrainCamera(c.side, 40);
        const VornTerrainArrival arrival =
            vornTerrainArrival(c.surface, c.mapFlag, c.skillHeld, c.floating, camera, c.exemption);
        EXPECT_EQ(arrival.surface, c.surface);
        EXPECT_EQ(arrival.minutes, c.minutes);
        EXPECT_EQ(arrival.damage, c.damage);
        EXPECT_EQ(arrival.damageType, c.damageType);
        EXPECT_EQ(arrival.falls, c.falls);
        EXPECT_EQ(arrival.inSpace, c.inSpace);
        // A fall is an ordinary arrival too: its transition is available, with status 0 and no
        // reason given.
        EXPECT_EQ(arrival.transition.status, 0u);
        EXPECT_TRUE(arrival.transition.reason.empty());
        // This ties a fall to vornTerrainFallDestination without checking the places themselves.
        // Without a fall the destination is the camera as it was passed in, position and facing
        // included.
        EXPECT_EQ(arrival.transition.destination, c.falls ? vornTerrainFallDestination(camera) : camera);
    }
}

TEST(VornTerrainArrival, aFallLandsOnTheTablesPlace) {
    const VornTerrainArrival arrival =
        vornTerrainArrival(10, true, false, false, terrainCamera(VornSide::Hollin, 65), false);
    // Sky on Hollin 65 moves the whole camera: map 14, position 8, 3 and a turn from west to
    // south. The same row appears in the table test below.
    EXPECT_EQ(arrival.transition.destination, terrainCamera(VornSide::Hollin, 14, 8, 3, VornDirection::South));
}

TEST(VornTerrainArrival, aSurfaceAbove15IsRefused) {
    const VornCamera camera = terrainCamera(VornSide::Hollin, 1);
    // 15, space, is accepted above, so 16 is the first value refused.
    EXPECT_EQ(test::thrownBy([&] { vornTerrainArrival(16, false, false, false, camera, false); }),
              "Invalid arrival surface type");
}

struct TerrainFallCase {
    VornSide side;
    std::uint16_t from;
    VornSide landingSide;
    std::uint16_t landingMap;
    std::int32_t x;  // -1: the camera's 7 kept
    // As with x, -1 stands for keeping the camera's value, here 9.
    std::int32_t y;
    int facing;      // -1: the camera's west kept
};

TEST(VornTerrainFallDestination, everyRowOfBothTables) {
    const VornSide h = VornSide::Hollin;
    const VornSide u = VornSide::Umbrane;
    // Hollin 30, 50 and 128 share one landing on map 23, and Umbrane 30, 48 and 113 share one on
    // map 29. Side value 2 is treated like Hollin, as its row for map 25 shows. Umbrane 128 and
    // 129 are the rows that change side, landing on Hollin 8, while Umbrane 89, 100 and 112 change
    // the map and keep position and facing.
    const TerrainFallCase cases[] = {
        {h, 25, h, 24, 11, 9, -1},  {h, 51, h, 24, 11, 9, -1},  {h, 54, h, 24, 11, 9, -1},
        {h, 26, h, 12, 6, 15, -1},  {h, 58, h, 12, 6, 15, -1},  {h, 27, h, 15, 4, 12, 2},
        {h, 62, h, 15, 4, 12, 2},   {h, 76, h, 15, 4, 12, 2},   {h, 78, h, 15, 4, 12, 2},
        {h, 65, h, 14, 8, 3, 2},    {h, 66, h, 14, 8, 3, 2},    {h, 69, h, 1, 8, 7, 0},
        {h, 70, h, 1, 8, 7, 0},     {h, 74, h, 12, 11, 13, 2},  {h, 82, h, 5, 12, 7, 0},
        {h, 84, h, 5, 12, 7, 0},    {h, 85, h, 6, 12, 3, 0},    {h, 30, h, 23, 12, 10, 0},
        {h, 50, h, 23, 12, 10, 0},  {h, 128, h, 23, 12, 10, 0}, {VornSide{2}, 25, h, 24, 11, 9, -1},
        {u, 25, u, 89, 2, 14, -1},  {u, 26, u, 109, 13, 14, -1}, {u, 27, u, 112, 13, 3, -1},
        {u, 28, u, 92, 2, 3, -1},   {u, 37, u, 14, 10, 2, -1},  {u, 38, u, 14, 10, 2, -1},
        {u, 41, u, 4, 5, 14, -1},   {u, 43, u, 4, 5, 14, -1},   {u, 45, u, 21, 9, 11, -1},
        {u, 47, u, 21, 9, 11, -1},  {u, 49, u, 1, 10, 4, -1},   {u, 51, u, 1, 10, 4, -1},
        {u, 53, u, 26, 12, 10, -1}, {u, 56, u, 26, 12, 10, -1}, {u, 57, u, 3, 4, 9, -1},
        {u, 60, u, 3, 4, 9, -1},    {u, 61, u, 16, 2, 7, -1},   {u, 64, u, 16, 2, 7, -1},
        {u, 65, u, 23, 10, 9, -1},  {u, 68, u, 23, 10, 9, -1},  {u, 69, u, 13, 2, 10, -1},
        {u, 72, u, 13, 2, 10, -1},  {u, 89, u, 1, -1, -1, -1},  {u, 100, u, 12, -1, -1, -1},
        {u, 112, u, 24, -1, -1, -1}, {u, 128, h, 8, 11, 15, 0}, {u, 129, h, 8, 11, 15, 0},
        {u, 30, u, 29, 25, 21, 0},  {u, 48, u, 29, 25, 21, 0},  {u, 113, u, 29, 25, 21, 0},
    };
    for (const TerrainFallCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "side " << int(c.side) << " map " << c.from);
        // Each fall starts from 7, 9 facing west, so a kept value can be told from one the table
        // sets.
        const VornCamera landing = vornTerrainFallDestination(terrainCamera(c.side, c.from));
        EXPECT_EQ(landing.map, (VornMapIdentity{c.landingSide, c.landingMap}));
        EXPECT_EQ(landing.x, c.x < 0 ? 7 : c.x);
        EXPECT_EQ(landing.y, c.y < 0 ? 9 : c.y);
        EXPECT_EQ(landing.facing, c.facing < 0 ? VornDirection::West : static_cast<VornDirection>(c.facing));
    }
}

}  // namespace
}  // namespace kestrin

namespace kestrin {
namespace {

// The two lane sets run in parallel: lane i of inputs belongs to lane i of members, so both need
// the same count.
struct ArrivalParty {
    VornPartyLanes<VornCharacter> members;
    VornPartyLanes<VornCombatInputs> inputs;
    VornGameplayContext context;
};

// Plain knights with 150 hit points, Luck 15 and some resistances, on day 3
// at 10:00.
ArrivalParty arrivalParty(std::size_t count) {
    ArrivalParty party;
    for (std::size_t i = 0; i < count; ++i) {
        party.members.lanes[i] = test::plainCharacter();
        // Identities start at 4 so that they differ from the lane numbers, and code that took one
        // for the other would show up.
        party.members.lanes[i].identity = static_cast<std::uint8_t>(i + 4);
        party.members.lanes[i].currentHp = 150;
        party.inputs.lanes[i] = test::plainInputs();
        party.inputs.lanes[i].luck->luckPermanent = 15;
        // Fire resistance rises by 10 per lane, from 0 to 30 in a party of four, so the members
        // don't meet lava on equal terms.
        party.inputs.lanes[i].resistances->firePermanent = static_cast<std::uint8_t>(10 * i);
    }
    party.members.setCount(count);
    party.inputs.setCount(count);
    party.context.year = static_cast<std::uint16_t>(test::kSheetYear);
    party.context.day = 3;
    party.context.minutes = 600;
    return party;
}

// The candidate is built from the party's members, inputs and context. An economy is handed in by
// the tests whose arrival takes time; the pure lava and no-cost arrivals go without.
VornTerrainArrivalCandidate arrivalCandidate(const VornTerrainArrival& arrival, const ArrivalParty& party,
                                             const VornServiceEconomy* economy = nullptr) {
    return VornTerrainArrivalCandidate(arrival, party.members, party.inputs, party.context, economy);
}

// Neither skill nor floating helps here, and the map flag is on by default. Surface 2 therefore
// costs nothing, 5 burns for 100, 6 takes 170 minutes and 10 makes the party fall.
VornTerrainArrival arrivalOn(std::uint32_t surface, bool mapFlag = true) {
    return vornTerrainArrival(surface, mapFlag, false, false, terrainCamera(VornSide::Hollin, 4), false);
}

TEST(VornTerrainArrivalCandidate, refusesAnUnavailableDestination) {
    VornTerrainArrival arrival = arrivalOn(10);
    arrival.transition.status = 1;
    arrival.transition.reason = "not yet";
    // The check happens while the candidate is being built, before any service call. The message
    // is a fixed one and does not repeat the transition's own reason.
    EXPECT_EQ(test::thrownBy([&] { arrivalCandidate(arrival, arrivalParty(2)); }),
              "Terrain arrival destination is unavailable");
}

TEST(VornTerrainArrivalCandidate, anArrivalWithoutTimeOrDamageCompletesWithoutDrawing) {
    const ArrivalParty party = arrivalParty(2);
    VornTerrainArrivalCandidate candidate = arrivalCandidate(arrivalOn(2), party);
    // The source holds no draws and the budget is 0, so finishing on the first call shows that
    // nothing random was needed.
    VornCombatRandom none(std::vector<VornCombatRandom::Draw>{});
    VornConsequenceDraw draw = test::budgetDraw(none, 0);
    EXPECT_TRUE(candidate.service(draw));
    // The time part counts as done even though no minutes had to pass.
    EXPECT_TRUE(candidate.timeDone);
    EXPECT_EQ(candidate.members.lanes, party.members.lanes);
    EXPECT_EQ(candidate.context, party.context);
}

TEST(VornTerrainArrivalCandidate, theDesertsTimeMovesOnlyTheCalendar) {
    ArrivalParty party = arrivalParty(2);
    // Two running conditions are set so that a tick during the desert's 170 minutes would change
    // the member and fail the comparison below.
    party.members.lanes[1].conditions[static_cast<std::size_t>(VornCondition::Poisoned)] = 4;
    party.members.lanes[1].conditions[static_cast<std::size_t>(VornCondition::Confused)] = 2;
    const VornServiceEconomy economy;
    VornTerrainArrivalCandidate candidate = arrivalCandidate(arrivalOn(6), party, &economy);
    VornCombatRandom none(std::vector<VornCombatRandom::Draw>{});
    VornConsequenceDraw draw = test::budgetDraw(none, 1);
    ASSERT_TRUE(candidate.service(draw));
    // 600 + 170 = 770, which is 12:50 on the same day, so no day change comes into play.
    EXPECT_EQ(candidate.context.minutes, 770);
    EXPECT_EQ(candidate.members.lanes, party.members.lanes);  // no condition ticks
    // The candidate holds an economy once one was handed in, and no time step is left open when
    // the work is finished.
    EXPECT_TRUE(candidate.economy.has_value());
    EXPECT_FALSE(candidate.timeStep.has_value());
    EXPECT_EQ(none.cursor(), 0u);
}

TEST(VornTerrainArrivalCandidate, aNewDayInTheDesertReportsTheUnrestedParty) {
    ArrivalParty party = arrivalParty(1);
    party.context.minutes = 1400;
    VornTerrainArrival arrival = arrivalOn(6);
    // The desert's own 170 minutes would reach just the next day. 1400 + 1790 = 3190, and taking
    // off two days of 1440 leaves 310, hence 05:10 on day 5.
    arrival.minutes = 1790;  // day 5 at 05:10
    VornServiceEconomy economy;
    VornTerrainArrivalCandidate candidate = arrivalCandidate(arrival, party, &economy);
    VornCombatRandom random(5u);
    bool finished = false;
    // service returns false while work remains, so each pass gets a fresh budget. The guard ends
    // the loop after 1000 passes, so a candidate that can't finish fails the assertion below and
    // does not hang the test.
    for (int guard = 0; guard < 1000 && !finished; ++guard) {
        VornConsequenceDraw draw = test::budgetDraw(random, 64);
        finished = candidate.service(draw);
    }
    ASSERT_TRUE(finished);
    EXPECT_TRUE(candidate.partyNeedsRest);
    EXPECT_TRUE(candidate.temporariesReset);
    // The party went without rest over the day change, which leaves its member with Weak at 1.
    EXPECT_EQ(candidate.members.lanes[0].conditions[static_cast<std::size_t>(VornCondition::Weak)], 1);
    EXPECT_EQ(candidate.context.day, 5);
}

TEST(VornTerrainArrivalCandidate, lavaBurnsEachMemberInLaneOrderLessTheProtection) {
    ArrivalParty party = arrivalParty(3);
    party.context.lightResistances[2] = 100;  // fire protection takes all of it
    VornTerrainArrivalCandidate shielded = arrivalCandidate(arrivalOn(5), party);
    VornCombatRandom random(11u);
    VornConsequenceDraw draw = test::budgetDraw(random, 64);
    ASSERT_TRUE(shielded.service(draw));
    for (std::size_t lane = 0; lane < 3; ++lane) {
        EXPECT_EQ(shielded.members.lanes[lane].currentHp, 150) << lane;
    }
    // The cursor counts the lanes dealt with, including those whose damage came to nothing, so it
    // ends at the party's size.
    EXPECT_EQ(shielded.damageCursor, 3u);

    // The second candidate is built after this change and so meets the lava without the party's
    // protection. It also carries on with the same random source.
    party.context.lightResistances[2] = 0;
    VornTerrainArrivalCandidate burnt = arrivalCandidate(arrivalOn(5), party);
    for (;;) {
        VornConsequenceDraw one = test::budgetDraw(random, 64);
        if (burnt.service(one)) {
            break;
        }
    }
    for (std::size_t lane = 0; lane < 3; ++lane) {
        const std::uint16_t hp = burnt.members.lanes[lane].currentHp;
        EXPECT_LT(hp, 150) << lane;
        // A full hit takes 100 of the 150, leaving 50, and the check above requires that each
        // member loses at least something.
        EXPECT_GE(hp, 50) << lane;  // saves only halve the hundred
    }
    EXPECT_EQ(burnt.inputs.lanes, party.inputs.lanes);  // the damage step's inputs are not taken over
}

TEST(VornTerrainArrivalCandidate, servicingOneDrawAtATimeEndsAsServicingAtOnce) {
    ArrivalParty party = arrivalParty(4);
    party.context.minutes = 1430;
    // 1430 + 170 = 1600, which is 160 minutes into the next day, or 02:40 on day 11.
    party.context.day = 10;  // the time crosses into day 11: a restock
    // This member has just 30 hit points against a damage of 100, unlike the others with 150.
    party.members.lanes[2].currentHp = 30;
    VornTerrainArrival arrival = arrivalOn(5);
    arrival.minutes = 170;  // desert time and lava damage together
    const VornServiceEconomy economy;
    VornTerrainArrivalCandidate whole = arrivalCandidate(arrival, party, &economy);
    VornTerrainArrivalCandidate pieces = arrivalCandidate(arrival, party, &economy);
    // Both sources start from the same seed, so the two runs see the same sequence as long as they
    // draw equally often.
    VornCombatRandom wholeSource(0xABCDu);
    VornCombatRandom pieceSource(0xABCDu);
    while (true) {
        VornConsequenceDraw draw = test::budgetDraw(wholeSource, 64);
        if (whole.service(draw)) {
            break;
        }
    }
    while (true) {
        // With a budget of one draw the candidate has to stop and pick up again from its own
        // stored progress. A draw lost or repeated at a pause would show in the comparison of the
        // two sources below.
        VornConsequenceDraw draw = test::budgetDraw(pieceSource, 1);
        if (pieces.service(draw)) {
            break;
        }
    }
    EXPECT_EQ(pieceSource, wholeSource);
    EXPECT_EQ(pieces.members.lanes, whole.members.lanes);
    EXPECT_EQ(pieces.inputs.lanes, whole.inputs.lanes);
    EXPECT_EQ(pieces.context, whole.context);
    EXPECT_EQ(pieces.economy, whole.economy);
    // The economy handed in was a default one, so a ware with a nonzero id must have come from the
    // restock at the day change.
    EXPECT_NE(whole.economy->wares[0][0][0][0].id, 0);  // restocked
    EXPECT_EQ(whole.context.day, 11);

    // From here whole is not read again. The pieces candidate, just shown to hold the same
    // members, serves as the reference for what the move carried over.
    VornTerrainArrivalCandidate moved(std::move(whole));
    EXPECT_EQ(moved.members.lanes, pieces.members.lanes);
    EXPECT_EQ(moved.damageCursor, 4u);
}

}  // namespace
}  // namespace kestrin
