// The input contract between screens and the platform layer: the fixed index
// order of the actions, default contexts, key-table names and dialog buttons.
#include "input/dialog_input.h"
#include "input/input_action.h"
#include "input/input_context.h"
#include "input/input_keys.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <type_traits>

namespace kestrin {
namespace {

// The static_asserts stop the build when an alternative moves. Positions not listed are held only
// by their neighbours: 2 and 5 leave room for exactly two alternatives between them. Inserting one
// anywhere but at the end shifts every later index.
TEST(InputAction, alternativesKeepTheirIndices) {
    static_assert(inputActionIndex<NavigationAction> == 0);
    static_assert(inputActionIndex<InteractionAction> == 1);
    static_assert(inputActionIndex<AcknowledgeAction> == 2);
    static_assert(inputActionIndex<SelectMemberAction> == 5);
    static_assert(inputActionIndex<CancelInteractionAction> == 6);
    static_assert(inputActionIndex<SaveGameAction> == 7);
    static_assert(inputActionIndex<SelectInventorySlotAction> == 9);
    static_assert(inputActionIndex<RunAction> == 18);
    static_assert(inputActionIndex<SelectCombatTargetAction> == 19);
    static_assert(inputActionIndex<RevisitCompletedAction> == 21);
    static_assert(inputActionIndex<UnsupportedMainScreenAction> == 22);
    static_assert(inputActionIndex<DialogKeyAction> == 23);
    static_assert(inputActionIndex<TextInputAction> == 26);
    static_assert(inputActionIndex<ControlPanelAction> == 27);
    static_assert(inputActionIndex<ToggleAutomapAction> == 33);
    static_assert(inputActionIndex<ExplorationKeyAction> == 35);
    static_assert(inputActionIndex<DismissAction> == 36);
    // Ties the compile-time helper to the index that a constructed action reports at run time.
    EXPECT_EQ(InputAction(RevisitCompletedAction{}).index(), 21u);
    EXPECT_EQ(InputAction(DismissAction{}).index(), 36u);
}

// The two index fields must be exactly std::uint64_t, while the other payloads are held only to a
// size, so their type may change if the width stays. All of it is checked during compilation, and
// the run merely records a success.
TEST(InputAction, payloadWidths) {
    static_assert(std::is_same_v<decltype(SelectMemberAction::index), std::uint64_t>);
    static_assert(std::is_same_v<decltype(SelectInventorySlotAction::index), std::uint64_t>);
    static_assert(sizeof(NavigationAction::kind) == 4);
    static_assert(sizeof(DialogKeyAction::key) == 4);
    static_assert(sizeof(ExplorationKeyAction::key) == 4);
    static_assert(sizeof(SelectCombatTargetAction::value) == 4);
    static_assert(sizeof(InteractionAction::byKey) == 1 && sizeof(InteractionAction::byButton) == 1);
    SUCCEED();
}

// Two separate strings give equal text at different addresses, so the first check passes only if
// the label's characters are compared and not its pointer.
TEST(InputAction, unsupportedLabelsCompareAsText) {
    std::string a = "Shoot";
    std::string b = "Shoot";
    EXPECT_EQ(InputAction(UnsupportedMainScreenAction{a.c_str()}),
              InputAction(UnsupportedMainScreenAction{b.c_str()}));
    EXPECT_NE(InputAction(UnsupportedMainScreenAction{"Shoot"}),
              InputAction(UnsupportedMainScreenAction{"Cast"}));
    // A null label must be handled before any character comparison, since reading text through a
    // null pointer is undefined.
    EXPECT_NE(InputAction(UnsupportedMainScreenAction{nullptr}),
              InputAction(UnsupportedMainScreenAction{"Cast"}));
}

// A const object without an initialiser compiles only if its members have defaults, so removing
// one from a plain field breaks the build here.
TEST(InputContext, defaultContextAcceptsNothingWithSixMembers) {
    const InputContext context;
    EXPECT_EQ(context.memberCount, 6);
    EXPECT_EQ(context.screen, MainScreen::None);
    EXPECT_FALSE(context.dialog);
    EXPECT_EQ(context.generation, 0u);
    EXPECT_EQ(context.keyFlushCounter, 0u);
    EXPECT_EQ(context.mouseFlushCounter, 0u);
    // Joined with ||, so a single flag that defaults to true fails the check.
    EXPECT_FALSE(context.generationChecked || context.acceptsInput || context.hideCursor ||
                 context.restWhileBusy || context.navigateWhileBusy ||
                 context.navigationHoldsIdle || context.textKeys || context.actionHoldsIdle);
}

// A dialog takes precedence over the screen: Combat with a dialog named INN gives "INN", not
// "COMBAT". The screen decides only when there is no dialog, and an unnamed dialog gives null
// instead of falling back to "MAIN".
TEST(InputContext, keyTableNames) {
    auto named = std::make_shared<DialogInput>();
    named->name = "INN";
    auto unnamed = std::make_shared<DialogInput>();
    struct Case { MainScreen screen; std::shared_ptr<const DialogInput> dialog; const char* name; };
    const Case cases[] = {
        {MainScreen::None, nullptr, "YESNO"},
        {MainScreen::Exploration, nullptr, "MAIN"},
        {MainScreen::Combat, nullptr, "COMBAT"},
        {MainScreen::Combat, named, "INN"},
        {MainScreen::None, named, "INN"},
        {MainScreen::Exploration, unnamed, nullptr},  // a dialog without a name: no lookup
    };
    for (const Case& c : cases) {
        InputContext context;
        context.screen = c.screen;
        context.dialog = c.dialog;
        const char* name = vornKeyTableName(context);
        if (c.name == nullptr) {
            EXPECT_EQ(name, nullptr);
        } else {
            // Stops the test here on an unexpected null; the text is then compared by content, not
            // by address.
            ASSERT_NE(name, nullptr);
            EXPECT_STREQ(name, c.name);
        }
    }
}

// Each call adds one region and one key, while Escape is pushed straight into the keys, which
// leaves two hits but three keys. The sprite takes its position from the region's top-left corner,
// 129, 112, and a null sprite name leaves the region without one.
TEST(DialogInput, buttonAppendsRegionKeyAndOptionalSprite) {
    DialogInput input;
    button(input, 129, 112, 153, 132, 'y', "confirm.icn", 0);
    button(input, 8, 8, 224, 140, InputKey::Space, nullptr, 0);
    input.keys.push_back(InputKey::Escape);
    ASSERT_EQ(input.hits.size(), 2u);
    EXPECT_EQ(input.keys, (std::vector<std::uint32_t>{'y', 32, 27}));
    // Must come before the dereference below, because reading an empty optional is undefined.
    ASSERT_TRUE(input.hits[0].sprite);
    EXPECT_EQ(*input.hits[0].sprite, (InputButton{"confirm.icn", 0, 129, 112}));
    EXPECT_FALSE(input.hits[1].sprite);
    // Escape is accepted although no region carries it, so acceptance follows the key list and not
    // the hits.
    EXPECT_TRUE(input.accepts(27));
    EXPECT_FALSE(input.accepts('n'));
}

// The region covers 10 <= x < 30 and 20 <= y < 40, so 29, 39 is its last pixel. Each failing point
// breaks just one of the four bounds, and two regions that share an edge never both claim a click.
TEST(DialogInput, regionEdgesAreExclusive) {
    DialogHit hit{10, 20, 30, 40, 'a', std::nullopt};
    struct Case { int x, y; bool hits; };
    const Case cases[] = {{10, 20, true}, {29, 39, true}, {30, 20, false}, {10, 40, false},
                          {9, 25, false}, {15, 19, false}};
    for (const Case& c : cases) EXPECT_EQ(hit.contains(c.x, c.y), c.hits) << c.x << "," << c.y;
}

// Layouts are filled in field by field, as the button test does, so whatever a builder leaves
// alone must start out off, empty or null.
TEST(DialogInput, valueInitialisedLayoutHasNoFlags) {
    const DialogInput input;
    EXPECT_TRUE(input.hits.empty());
    EXPECT_TRUE(input.keys.empty());
    EXPECT_FALSE(input.anyKey || input.anyClick || input.rawKeys || input.acceptsText ||
                 input.extendedText || input.noControllerText || input.contextFlag ||
                 input.keepQueueOnEscape);
    EXPECT_EQ(input.name, nullptr);
    EXPECT_FALSE(input.outsideKey);
}

}  // namespace
}  // namespace kestrin
