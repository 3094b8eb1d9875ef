// Member-by-member equality of cameras, characters, maps, object files and
// map tables.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "model/state_comparison.h"
#include "support/formats/map_values.h"

namespace kestrin {
namespace {

using fixtures::MapValue;

// Returns the table's own state by reference, so a write through the result lands in the table.
// The side is always Hollin, and the tests vary only the map number.
VornMapState& stateComparisonState(VornMapTable& table, std::uint16_t map) {
    return table.state({VornSide::Hollin, map});
}

TEST(StateComparison, camerasIgnoreTheirLendToken) {
    VornCamera lent({VornSide::Umbrane, 4}, 3, 5, VornDirection::West);
    // Both cameras get the same constructor arguments, so this token call is the one difference
    // between them.
    lent.borrowState.token();
    const VornCamera plain({VornSide::Umbrane, 4}, 3, 5, VornDirection::West);
    EXPECT_TRUE(vorn_state::sameCamera(lent, plain));
    // Only the direction changes here, which shows that the equality above does not hold for just
    // any pair.
    EXPECT_FALSE(vorn_state::sameCamera(lent, VornCamera({VornSide::Umbrane, 4}, 3, 5, VornDirection::East)));
}

TEST(StateComparison, charactersDifferInOneItemsEquippedFrame) {
    VornCharacter first;
    VornCharacter second;
    EXPECT_TRUE(vorn_state::sameCharacter(first, second));
    // One field in one armor slot differs. It is checked first at the level of the category and
    // then for the whole character, so a failure tells which of the two comparisons overlooked it.
    second.armor[4].frame = 2;
    EXPECT_FALSE(vorn_state::sameItemCategory(first.armor, second.armor));
    EXPECT_FALSE(vorn_state::sameCharacter(first, second));
}

TEST(StateComparison, combatInputsCompareTheirOptionalParts) {
    VornCombatInputs first;
    VornCombatInputs second;
    EXPECT_TRUE(vorn_state::sameInputs(first, second));
    // The luck group is engaged with default content, so the two records differ in its presence
    // and not in a value that was set.
    second.luck.emplace();
    EXPECT_FALSE(vorn_state::sameInputs(first, second));
}

TEST(StateComparison, mapsDifferInAnyPartOfTheirValue) {
    const VornMapIdentity id{VornSide::Hollin, 2};
    // The base needs at least one event and one object, because the cases below write to events[0]
    // and objects[0]. Its second parameter byte is 10, which the first case turns into 11.
    const MapValue base = MapValue::indoor(id).event(1, 2, 0, 0, 0x14, {1, 10}).object(3, 3, 0, 7);
    const struct {
        const char* name;
        std::function<void(MapValue&)> change;
    } cases[] = {
        {"event parameter byte", [](MapValue& m) { m.events[0].parameters[1] = 11; }},
        {"event opcode", [](MapValue& m) { m.events[0].opcode = 0x15; }},
        {"one wall", [](MapValue& m) { m.indoorWalls(4, 4, {0, 1, 0, 0}); }},
        {"head indicators", [](MapValue& m) { m.head(0, 0, 0, 0); }},
        {"object position", [](MapValue& m) { m.mob.objects[0].x = 4; }},
        {"side", [](MapValue& m) { m.identity.side = VornSide::Umbrane; }},
        {"tavern tip byte", [](MapValue& m) { m.dat.tavernTip = 1; }},
    };
    const VornMap reference = base.build();
    // The same value is built twice, so equality has to come from the content of two separate
    // maps.
    EXPECT_TRUE(vorn_state::sameMap(reference, base.build()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts again from the base. If changes added up, a later case could pass only
        // because of an earlier one.
        MapValue changed = base;
        c.change(changed);
        EXPECT_FALSE(vorn_state::sameMap(reference, changed.build()));
    }
}

TEST(StateComparison, objectFilesCompareIdentityNamePresenceAndEntities) {
    const VornObjectFile base = fixtures::objectFileValue({VornSide::Hollin, 3});
    const struct {
        const char* name;
        std::function<void(VornObjectFile&)> change;
    } cases[] = {
        {"identity", [](VornObjectFile& o) { o.identity.number = 4; }},
        {"name", [](VornObjectFile& o) { o.resourceName += "x"; }},
        {"presence", [](VornObjectFile& o) { o.present = false; }},
        {"sprite table", [](VornObjectFile& o) { o.entities.monsterSprites[3] = 1; }},
        {"wall item", [](VornObjectFile& o) { o.entities.wallItems.push_back({}); }},
    };
    // Two separately made files must compare equal, or the inequalities below would prove nothing.
    EXPECT_TRUE(vorn_state::sameObjectFile(base, fixtures::objectFileValue({VornSide::Hollin, 3})));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VornObjectFile changed = base;
        c.change(changed);
        EXPECT_FALSE(vorn_state::sameObjectFile(base, changed));
    }
}

TEST(StateComparison, anEmptyExtraMapStateChangesNothingButContentDoes) {
    VornMapTable plain;
    // Map 1 gives both tables a state with content, so the equal results below are not merely
    // those of two empty tables.
    stateComparisonState(plain, 1).tavernTip = std::uint8_t{2};
    VornMapTable withEmpty = plain;
    stateComparisonState(withEmpty, 8).mobMonsterCount = 5;  // not looked at without actors
    // Map 8 was touched in one table only. Both argument orders are checked, because a comparison
    // that walks just the first table's entries would miss an extra entry in the second.
    EXPECT_TRUE(vorn_state::sameMapStates(plain, withEmpty));
    EXPECT_TRUE(vorn_state::sameMapStates(withEmpty, plain));

    // Each change is about the least that counts as content. An engaged but empty actor list and a
    // tavern tip of 0 both count, so presence matters and not the value.
    const std::function<void(VornMapState&)> contents[] = {
        [](VornMapState& s) { s.disabledObjects.insert({{VornSide::Hollin, 8}, 0}); },
        [](VornMapState& s) { s.actors.emplace(); },
        [](VornMapState& s) { s.hasExplored = true; },
        [](VornMapState& s) { s.tavernTip = std::uint8_t{0}; },
        [](VornMapState& s) { s.eventOverrides.push_back({}); },
    };
    for (std::size_t i = 0; i < std::size(contents); ++i) {
        SCOPED_TRACE(i);
        VornMapTable withContent = plain;
        contents[i](stateComparisonState(withContent, 8));
        EXPECT_FALSE(vorn_state::sameMapStates(plain, withContent));
        EXPECT_FALSE(vorn_state::sameMapStates(withContent, plain));
    }
}

TEST(StateComparison, actorCountsMatterOnlyWithStagedActors) {
    VornMapTable first;
    VornMapTable second;
    stateComparisonState(first, 1).mobMonsterCount = 1;
    stateComparisonState(second, 1).mobMonsterCount = 2;
    // The counts are 1 and 2, but neither state has actors yet, so the difference is ignored.
    EXPECT_TRUE(vorn_state::sameMapStates(first, second));

    // Engaging the lists brings the counts into the comparison: 1 against 2 now differs although
    // both lists are empty.
    stateComparisonState(first, 1).actors.emplace();
    stateComparisonState(second, 1).actors.emplace();
    EXPECT_FALSE(vorn_state::sameMapStates(first, second));
    stateComparisonState(second, 1).mobMonsterCount = 1;
    EXPECT_TRUE(vorn_state::sameMapStates(first, second));
    // By now both counts are 1, so the x of the single actor on each side is the only difference
    // left.
    VornActor moved;
    moved.x = 3;
    stateComparisonState(first, 1).actors->push_back(VornActor{});
    stateComparisonState(second, 1).actors->push_back(moved);
    EXPECT_FALSE(vorn_state::sameMapStates(first, second));
}

TEST(StateComparison, explorationBitsCountOnlyWhileInForce) {
    VornMapTable first;
    VornMapTable second;
    stateComparisonState(first, 1).explored[3] = 1;
    EXPECT_TRUE(vorn_state::sameMapStates(first, second));
    // No exploration bit changes here. The bit set earlier in the first table alone decides the
    // result once both flags are on.
    stateComparisonState(first, 1).hasExplored = true;
    stateComparisonState(second, 1).hasExplored = true;
    EXPECT_FALSE(vorn_state::sameMapStates(first, second));
}

}  // namespace
}  // namespace kestrin
