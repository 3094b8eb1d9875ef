// Main-screen pointer mapping: every hot area of both main screens, their
// edges, the combat target rows of a moved layout, and the buttons shown
// pressed for clicks, actions and keys.
#include "platform/main_screen_pointer.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrin {
namespace {

using A = std::optional<InputAction>;
using B = std::optional<InputButton>;
constexpr MainScreen kExploration = MainScreen::Exploration;
constexpr MainScreen kCombat = MainScreen::Combat;

// Builds the text a failed row prints. Only the alternative's position and the payload of three
// action types go into it, so two InteractionAction values with different flags read the same here
// even though the comparison tells them apart.
std::string describePointerAction(const A& action) {
    if (!action) return "nothing";
    // The number is the alternative's position in the variant, so it shifts when InputAction's
    // alternatives are reordered. It serves only the message and is not compared.
    std::string text = "index " + std::to_string(action->index());
    // get_if takes a pointer to the variant and yields null for another alternative, so at most
    // one of these three suffixes is added.
    if (auto* nav = std::get_if<NavigationAction>(&*action)) text += " kind " + std::to_string(nav->kind);
    if (auto* m = std::get_if<SelectMemberAction>(&*action)) text += " member " + std::to_string(m->index);
    if (auto* s = std::get_if<SelectInventorySlotAction>(&*action)) text += " slot " + std::to_string(s->index);
    return text;
}

// Clicks each position on both screens and once more with no main screen. The null keyboard
// selects the built-in combat target rows: at x 250, y 26 misses, 30 and 36 give slot 0, 37 gives
// slot 1, and 60 misses again.
TEST(MainScreenPointer, clicksOnBothScreens) {
    // One position with the action expected on each screen; an empty optional means the click must
    // do nothing there.
    struct Case { int x, y; A exploration, combat; };
    const A none;
    // Many rows sit on either side of an edge, because the last pixel of an area still counts. The
    // first command button takes 235,75 and 258,94, while x 259 and y 95 fall in the gaps beside
    // and below it. The arrow kinds do not follow the order on screen: the upper row runs 0, 2, 1
    // and the lower row 4, 3, 5.
    const Case cases[] = {
        // outside the picture
        {320, 100, none, none}, {100, 200, none, none}, {-1, 50, none, none}, {50, -1, none, none},
        // automap (exploration only); in combat the target rows sit there
        {236, 11, ToggleAutomapAction{}, none}, {307, 68, ToggleAutomapAction{}, none},
        {250, 30, ToggleAutomapAction{}, SelectInventorySlotAction{0}},
        {250, 36, ToggleAutomapAction{}, SelectInventorySlotAction{0}},
        {250, 37, ToggleAutomapAction{}, SelectInventorySlotAction{1}},
        {311, 56, none, SelectInventorySlotAction{2}}, {239, 47, ToggleAutomapAction{}, SelectInventorySlotAction{2}},
        {250, 60, ToggleAutomapAction{}, none}, {250, 26, ToggleAutomapAction{}, none},
        {312, 30, none, none}, {238, 30, ToggleAutomapAction{}, none}, {235, 30, none, none},
        // command panel, slot by slot
        {235, 75, ShootAction{}, QuickFightAction{}}, {258, 94, ShootAction{}, QuickFightAction{}},
        {260, 75, CastSpellAction{}, CastSpellAction{}}, {286, 75, RestAction{}, AttackAction{}},
        {235, 96, BashAction{}, UseItemAction{}}, {260, 96, DismissAction{}, RevisitCompletedAction{}},
        {286, 96, QuestsAction{}, BlockAction{}}, {235, 117, MapAction{}, QuickFightOptionsAction{}},
        {260, 117, InfoAction{}, InfoAction{}}, {309, 136, QuickReferenceAction{}, QuickReferenceAction{}},
        {259, 75, none, none}, {235, 95, none, none}, {310, 117, none, none},
        // small button: upper half interacts on exploration
        {110, 140, InteractionAction{false, true}, ControlPanelAction{}},
        {109, 137, InteractionAction{false, true}, ControlPanelAction{}},
        {110, 141, ControlPanelAction{}, ControlPanelAction{}},
        {121, 146, ControlPanelAction{}, ControlPanelAction{}},
        {122, 140, none, none}, {110, 147, none, none},
        // movement arrows
        {235, 148, NavigationAction{0}, NavigationAction{0}}, {260, 148, NavigationAction{2}, NavigationAction{2}},
        {309, 167, NavigationAction{1}, NavigationAction{1}}, {235, 169, NavigationAction{4}, NavigationAction{4}},
        {283, 188, NavigationAction{3}, NavigationAction{3}}, {286, 169, NavigationAction{5}, NavigationAction{5}},
        {260, 168, none, none}, {259, 150, none, none}, {260, 189, none, none},
        // portraits
        {10, 150, SelectMemberAction{0}, SelectMemberAction{0}}, {41, 181, SelectMemberAction{0}, SelectMemberAction{0}},
        {42, 150, none, none}, {45, 160, SelectMemberAction{1}, SelectMemberAction{1}},
        {81, 160, SelectMemberAction{2}, SelectMemberAction{2}}, {117, 160, SelectMemberAction{3}, SelectMemberAction{3}},
        {153, 160, SelectMemberAction{4}, SelectMemberAction{4}}, {220, 181, SelectMemberAction{5}, SelectMemberAction{5}},
        {221, 160, none, none}, {20, 182, none, none}, {20, 149, none, none},
        // first-person view
        {8, 8, InteractionAction{false, false}, AttackAction{}}, {224, 135, InteractionAction{false, false}, AttackAction{}},
        {7, 50, none, none}, {225, 50, none, none}, {100, 136, none, none},
    };
    for (const Case& c : cases) {
        const A gotE = vornMainScreenClick(c.x, c.y, kExploration, nullptr);
        const A gotC = vornMainScreenClick(c.x, c.y, kCombat, nullptr);
        EXPECT_EQ(gotE, c.exploration) << c.x << "," << c.y << " exploration: " << describePointerAction(gotE);
        EXPECT_EQ(gotC, c.combat) << c.x << "," << c.y << " combat: " << describePointerAction(gotC);
        // Positions that hit something on both screens must still give nothing when neither is
        // shown.
        EXPECT_EQ(vornMainScreenClick(c.x, c.y, MainScreen::None, nullptr), std::nullopt);
    }
}

// Target rows given by a keyboard layout must replace the built-in ones. Slot n then covers y from
// 40 + 12n to 47 + 12n: 40 to 47, 52 to 59 and 64 to 71.
TEST(MainScreenPointer, russianLayoutMovesTheCombatTargetRows) {
    VornKeyboard keyboard;
    keyboard.combatTargetTop = 40;
    keyboard.combatTargetStep = 12;
    // A height smaller than the step leaves four dead pixels between rows, so the test can tell
    // the two values apart; y 48 lies in the first such gap.
    keyboard.combatTargetHeight = 8;
    struct Case { int y; A expected; };
    // y 30 selects slot 0 in the built-in layout, so expecting nothing here shows that the old
    // rows are gone and not merely added to.
    const Case cases[] = {{39, A()}, {40, SelectInventorySlotAction{0}}, {47, SelectInventorySlotAction{0}},
                          {48, A()}, {52, SelectInventorySlotAction{1}}, {64, SelectInventorySlotAction{2}},
                          {71, SelectInventorySlotAction{2}}, {72, A()}, {30, A()}};
    for (const Case& c : cases) {
        // x 250 lies inside the target columns, which leaves y alone to decide the result.
        EXPECT_EQ(vornMainScreenClick(250, c.y, kCombat, &keyboard), c.expected) << c.y;
    }
}

// The expected position is the button's top left corner, not the point asked about. Numbers rise
// by two from slot to slot, left to right and then down: 300,130 is in the ninth command slot, so
// it gives 16 at 286,117.
TEST(MainScreenPointer, buttonUnderAPosition) {
    struct Case { int x, y; MainScreen screen; B expected; };
    // Both screens share numbers and places and differ in the file name. Automap, portraits and
    // view react to clicks but have no button to show pressed, so they give nothing.
    const Case cases[] = {
        {235, 75, kExploration, InputButton{"main.icn", 0, 235, 75}},
        {300, 130, kCombat, InputButton{"combat.icn", 16, 286, 117}},
        {115, 146, kExploration, InputButton{"main.icn", 18, 109, 137}},
        {115, 137, kCombat, InputButton{"combat.icn", 18, 109, 137}},
        {240, 150, kExploration, InputButton{"main.icn", 20, 235, 148}},
        {265, 160, kExploration, InputButton{"main.icn", 22, 260, 148}},
        {290, 150, kCombat, InputButton{"combat.icn", 24, 286, 148}},
        {240, 188, kExploration, InputButton{"main.icn", 26, 235, 169}},
        {265, 169, kExploration, InputButton{"main.icn", 28, 260, 169}},
        {309, 188, kCombat, InputButton{"combat.icn", 30, 286, 169}},
        {260, 168, kExploration, B()},
        {250, 30, kExploration, B()},   // automap
        {20, 160, kExploration, B()},   // portrait
        {100, 100, kCombat, B()},  // view
        {235, 75, MainScreen::None, B()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vornMainScreenButtonAt(c.x, c.y, c.screen), c.expected) << c.x << "," << c.y;
    }
}

// Goes the other way, from an action to its button, and the answer depends on the screen. Dismiss
// on exploration and RevisitCompleted in combat share number 8 at 260,96, while Shoot has no
// button in combat because another action holds its slot there.
TEST(MainScreenPointer, buttonForAnAction) {
    struct Case { InputAction action; MainScreen screen; B expected; };
    // The navigation rows guard against taking the kind for the slot order: kind 3 is the lower
    // middle arrow, number 28, and kind 5 the lower right one, number 30.
    const Case cases[] = {
        {RevisitCompletedAction{}, kCombat, InputButton{"combat.icn", 8, 260, 96}},
        {DismissAction{}, kExploration, InputButton{"main.icn", 8, 260, 96}},
        {QuickReferenceAction{}, kExploration, InputButton{"main.icn", 16, 286, 117}},
        {ControlPanelAction{}, kExploration, InputButton{"main.icn", 18, 109, 137}},
        {ControlPanelAction{}, kCombat, InputButton{"combat.icn", 18, 109, 137}},
        {NavigationAction{2}, kExploration, InputButton{"main.icn", 22, 260, 148}},
        {NavigationAction{5}, kCombat, InputButton{"combat.icn", 30, 286, 169}},
        {NavigationAction{3}, kExploration, InputButton{"main.icn", 28, 260, 169}},
        {InteractionAction{false, true}, kExploration, B()},  // the small button is probed on its lower half
        {ShootAction{}, kCombat, B()},
        {ToggleAutomapAction{}, kExploration, B()},
        {SelectMemberAction{0}, kExploration, B()},
        {ShootAction{}, MainScreen::None, B()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vornMainScreenButton(c.action, c.screen), c.expected) << "index " << c.action.index();
    }
}

// The lookup has two steps: the button of the action the key produced, then the slot that lists
// the key itself. The same key can therefore press different buttons, as 'b' does for Bash and
// Block.
TEST(MainScreenPointer, buttonForAKeyPress) {
    // The action is optional because a key may produce none; the key is wider than a character, as
    // codes such as 274 occur.
    struct Case { A action; unsigned key; MainScreen screen; B expected; };
    // The ExplorationKeyAction row has an action without a button, so the key 'a' must still find
    // the Attack slot. Key 0 must match nothing, not even a slot that has no key.
    const Case cases[] = {
        // the action's button wins
        {A(BashAction{}), 'b', kExploration, InputButton{"main.icn", 6, 235, 96}},
        {A(BlockAction{}), 'b', kCombat, InputButton{"combat.icn", 10, 286, 96}},
        // otherwise the slot whose key matches
        {A(), 's', kExploration, InputButton{"main.icn", 0, 235, 75}},
        {A(), 'f', kCombat, InputButton{"combat.icn", 0, 235, 75}},
        {A(ExplorationKeyAction{'u'}), 'a', kCombat, InputButton{"combat.icn", 4, 286, 75}},
        {A(), 9, kExploration, InputButton{"main.icn", 18, 109, 137}},
        {A(), 274, kCombat, InputButton{"combat.icn", 20, 235, 148}},
        {A(), 273, kExploration, InputButton{"main.icn", 28, 260, 169}},
        // the strafe slots have no key
        {A(), 176, kExploration, B()},
        {A(), 0, kExploration, B()},
        {A(), 'x', kExploration, B()},
        {A(), 's', MainScreen::None, B()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vornMainScreenKeyButton(c.action, c.key, c.screen), c.expected) << "key " << c.key;
    }
}

// Covers the three outcomes of a remap: a listed key, a key the screen does not list, and a screen
// with no entry.
TEST(MainScreenPointer, russianClickRemap) {
    VornKeyboard keyboard;
    // The key 'e' is listed twice on purpose: the first entry must win, so swapping the two would
    // change the result to 0xA4.
    keyboard.screens["ITEMS"].buttonKeys = {{'e', 0xA3}, {'e', 0xA4}};
    EXPECT_EQ(keyboard.click("ITEMS", 'e'), 0xA3u);
    EXPECT_EQ(keyboard.click("ITEMS", 'w'), unsigned{'w'});
    // No entry was created for this screen, so the lookup must cope with its absence and hand the
    // key back unchanged.
    EXPECT_EQ(keyboard.click("INN", 'e'), unsigned{'e'});
}

}  // namespace
}  // namespace kestrin
