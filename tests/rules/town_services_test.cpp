// The town service directory by kind and map, and the tavern food offers it
// consults for the tavern.
#include <gtest/gtest.h>

#include <vector>

#include "rules/tavern.h"
#include "rules/town_services.h"

namespace kestrin {
namespace {

constexpr VornMapIdentity hollinMap(std::uint16_t number) { return {VornSide::Hollin, number}; }
constexpr VornMapIdentity umbraneMap(std::uint16_t number) { return {VornSide::Umbrane, number}; }

TEST(TownServiceDirectory, knowsEachKindWhereItsRuleSays) {
    struct Case {
        VornMapIdentity map;
        int kind;
        bool known;
    };
    const std::vector<Case> cases{
        // The five services without a table are known anywhere.
        {hollinMap(1), 0, true}, {hollinMap(1), 1, true}, {umbraneMap(200), 2, true},
        {umbraneMap(7), 4, true}, {hollinMap(99), 5, true},
        // The tavern where a food offer exists.
        {hollinMap(28), 3, true}, {hollinMap(30), 3, true}, {hollinMap(49), 3, true},
        {hollinMap(32), 3, false}, {umbraneMap(35), 3, true}, {umbraneMap(29), 3, true},
        // Kind 6 on one map only; kind 7 nowhere.
        {hollinMap(85), 6, true}, {umbraneMap(85), 6, false}, {hollinMap(30), 6, false},
        {hollinMap(85), 7, false},
        // Entrance scenes where their site lies, whatever the column test.
        {hollinMap(12), 8, true}, {hollinMap(30), 8, false}, {umbraneMap(12), 9, true},
        {hollinMap(18), 10, true}, {hollinMap(23), 10, true}, {hollinMap(5), 11, true},
        {umbraneMap(5), 11, false}, {umbraneMap(98), 13, true}, {hollinMap(4), 13, false},
        // Kind 12 anywhere; 14 and above never.
        {hollinMap(1), 12, true}, {umbraneMap(1), 14, false}, {hollinMap(85), 200, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "side " << int(c.map.side) << " map " << c.map.number << " kind "
                                        << c.kind);
        EXPECT_EQ(vornTownServiceKnown(c.map, static_cast<std::uint8_t>(c.kind)), c.known);
    }
}

TEST(TavernFoodOffer, followsTheTownTable) {
    struct Case {
        VornMapIdentity map;
        VornTavernFoodOffer offer;
    };
    const std::vector<Case> cases{
        {hollinMap(28), {15, 10, 75, true}},  {hollinMap(30), {60, 50, 76, true}},
        {hollinMap(49), {120, 100, 77, true}}, {hollinMap(32), {}},
        {hollinMap(29), {}},                   {umbraneMap(29), {15, 10, 60, true}},
        {umbraneMap(31), {60, 100, 61, true}}, {umbraneMap(35), {120, 250, 62, true}},
        {umbraneMap(28), {120, 250, 62, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "side " << int(c.map.side) << " map " << c.map.number);
        EXPECT_EQ(vornTavernFoodOffer(c.map), c.offer);
    }
}

}  // namespace
}  // namespace kestrin
