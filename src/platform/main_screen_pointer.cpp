// Hot areas of the two main screens. All ranges below are inclusive frame
// pixels; buttons are 24 × 20 and numbered in slots 0 to 15: the nine command
// buttons row by row, the small button, then the two rows of movement arrows.
#include "platform/main_screen_pointer.h"

#include <array>

namespace kestrin {
namespace {

// Turns a click on either main screen into an input action, and finds the button to draw pressed
// for a click, an action or a key. Everything rests on one slot numbering: slotCorner() places a
// slot, panelAction() gives the command slots their meaning, and the two key tables are indexed by
// it. The reverse lookup from action to button keeps no table of its own but clicks each button
// through vornMainScreenClick() and compares the results, so a change to the click mapping carries
// over to it. The code holds no mutable state.
constexpr int kColumns[3] = {235, 260, 286};
constexpr int kPanelRows[3] = {75, 96, 117};
constexpr int kButtonWidth = 24;
constexpr int kButtonHeight = 20;
constexpr int kArrowRows[2] = {148, 169};
constexpr int kPortraits[6] = {10, 45, 81, 117, 153, 189};
constexpr int kSlotCount = 16;

// Both ends belong to the range, which is why the callers pass start + size - 1: the first column
// covers x 235 to 258.
bool inside(int v, int low, int high) { return v >= low && v <= high; }

bool inButton(int x, int y, int left, int top) {
    return inside(x, left, left + kButtonWidth - 1) && inside(y, top, top + kButtonHeight - 1);
}

struct Corner { int x, y; };

// Slots 0 to 8 fill a 3 × 3 grid and slots 10 to 15 a 2 × 3 grid on the same columns. Slot 5 gives
// column 2, row 1, so (286, 96); slot 14 is arrow 4, so column 1, row 1 of the arrows, at (260,
// 169).
Corner slotCorner(int slot) {
    if (slot < 9) return {kColumns[slot % 3], kPanelRows[slot / 3]};
    if (slot == 9) return {109, 137};
    const int arrow = slot - 10;
    return {kColumns[arrow % 3], kArrowRows[arrow / 3]};
}

const char* sheetOf(MainScreen screen) { return screen == MainScreen::Combat ? "combat.icn" : "main.icn"; }

// The second field is twice the slot number, so slot 14 gives 28.
InputButton buttonOf(int slot, MainScreen screen) {
    const Corner c = slotCorner(slot);
    return InputButton{sheetOf(screen), static_cast<std::uint32_t>(2 * slot), c.x, c.y};
}

// Expects a slot from 0 to 8; the default branch stands for slot 8. Only casting, information and
// quick reference keep their slot on both screens.
InputAction panelAction(int slot, MainScreen screen) {
    if (screen == MainScreen::Combat) {
        switch (slot) {
        case 0: return QuickFightAction{};
        case 1: return CastSpellAction{};
        case 2: return AttackAction{};
        case 3: return UseItemAction{};
        case 4: return RevisitCompletedAction{};  // the Run button
        case 5: return BlockAction{};
        case 6: return QuickFightOptionsAction{};
        case 7: return InfoAction{};
        default: return QuickReferenceAction{};
        }
    }
    switch (slot) {
    case 0: return ShootAction{};
    case 1: return CastSpellAction{};
    case 2: return RestAction{};
    case 3: return BashAction{};
    case 4: return DismissAction{};
    case 5: return QuestsAction{};
    case 6: return MapAction{};
    case 7: return InfoAction{};
    default: return QuickReferenceAction{};
    }
}

// Keys of the slots for keyboard press feedback; 0: none.
constexpr std::array<unsigned, kSlotCount> kExplorationKeys = {
    's', 'c', 'r', 'b', 'd', 'v', 'm', 'i', 'q', 9, 274, 272, 275, 0, 273, 0};
// Both tables must stay in slot order. The zeros at slots 13 and 15 leave the two strafe arrows
// without a key here.
constexpr std::array<unsigned, kSlotCount> kCombatKeys = {
    'f', 'c', 'a', 'u', 'r', 'b', 'o', 'i', 'q', 9, 274, 272, 275, 0, 273, 0};

// Compares the payload only for the two kinds listed; other actions count as equal once they hold
// the same alternative. The arrows need the finer test, because all six give a NavigationAction
// and differ only in kind.
bool sameAction(const InputAction& a, const InputAction& b) {
    if (a.index() != b.index()) return false;
    if (const auto* nav = std::get_if<NavigationAction>(&a)) return nav->kind == std::get<NavigationAction>(b).kind;
    if (const auto* unsupported = std::get_if<UnsupportedMainScreenAction>(&a)) {
        return *unsupported == std::get<UnsupportedMainScreenAction>(b);
    }
    return true;
}

}  // namespace

// The areas are tested in order and the first hit wins. That matters in combat, where the layout
// can move the target rows: a row that reaches into the command panel loses to the button there.
std::optional<InputAction> vornMainScreenClick(int x, int y, MainScreen screen, const VornKeyboard* keyboard) {
    if (screen == MainScreen::None || x < 0 || x > 319 || y < 0 || y > 199) return std::nullopt;
    const bool combat = screen == MainScreen::Combat;
    if (!combat && inside(x, 236, 307) && inside(y, 11, 68)) return ToggleAutomapAction{};
    for (int slot = 0; slot < 9; ++slot) {
        const Corner c = slotCorner(slot);
        if (inButton(x, y, c.x, c.y)) return panelAction(slot, screen);
    }
    if (inside(x, 109, 121) && inside(y, 137, 146)) {
        // While exploring, the small button is split: y 137 to 140 interacts and 141 to 146 opens
        // the control panel. In combat its whole height opens the panel.
        if (!combat && y <= 140) return InteractionAction{false, true};
        return ControlPanelAction{};
    }
    static constexpr std::uint32_t kArrowKinds[2][3] = {
        {NavigationAction::TurnLeft, NavigationAction::Forward, NavigationAction::TurnRight},
        {NavigationAction::StrafeLeft, NavigationAction::Back, NavigationAction::StrafeRight}};
    for (int row = 0; row < 2; ++row) {
        if (!inside(y, kArrowRows[row], kArrowRows[row] + kButtonHeight - 1)) continue;
        for (int column = 0; column < 3; ++column) {
            if (inside(x, kColumns[column], kColumns[column] + kButtonWidth - 1)) {
                return NavigationAction{kArrowKinds[row][column]};
            }
        }
    }
    if (combat && inside(x, 239, 311)) {
        const std::int64_t top = keyboard ? keyboard->combatTargetTop : 27;
        const std::int64_t step = keyboard ? keyboard->combatTargetStep : 10;
        const std::int64_t height = keyboard ? keyboard->combatTargetHeight : 10;
        for (int row = 0; row < 3; ++row) {
            const std::int64_t start = top + row * step;
            // With the default numbers the rows start at 27, 37 and 47, so y 40 selects row 1. The
            // end is exclusive, and a height of 0 makes a row unreachable.
            if (y >= start && y < start + height) return SelectInventorySlotAction{static_cast<std::uint64_t>(row)};
        }
    }
    if (inside(y, 150, 181)) {
        for (int i = 0; i < 6; ++i) {
            if (inside(x, kPortraits[i], kPortraits[i] + 31)) return SelectMemberAction{static_cast<std::uint64_t>(i)};
        }
    }
    if (inside(x, 8, 224) && inside(y, 8, 135)) {
        if (combat) return AttackAction{};
        return InteractionAction{false, false};
    }
    return std::nullopt;
}

std::optional<InputButton> vornMainScreenButtonAt(int x, int y, MainScreen screen) {
    if (screen == MainScreen::None) return std::nullopt;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        // Slot 9 needs its own test because it is only 13 × 10; the common 24 × 20 size would
        // reach down into the portraits.
        const bool hit = slot == 9 ? inside(x, 109, 121) && inside(y, 137, 146)
                                   : inButton(x, y, slotCorner(slot).x, slotCorner(slot).y);
        if (hit) return buttonOf(slot, screen);
    }
    return std::nullopt;
}

std::optional<InputButton> vornMainScreenButton(const InputAction& action, MainScreen screen) {
    if (screen == MainScreen::None) return std::nullopt;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        // The small button is probed on its lower half, the control panel.
        const Corner probe = slot == 9 ? Corner{109, 141} : slotCorner(slot);
        // No layout is needed: the command panel is tested before the target rows, and the small
        // button and arrows lie clear of the default rows.
        const auto clicked = vornMainScreenClick(probe.x, probe.y, screen, nullptr);
        if (clicked && sameAction(*clicked, action)) return buttonOf(slot, screen);
    }
    return std::nullopt;
}

std::optional<InputButton> vornMainScreenKeyButton(const std::optional<InputAction>& action, unsigned key,
                                                   MainScreen screen) {
    if (screen == MainScreen::None) return std::nullopt;
    if (action) {
        // The action goes first, so a key that leads to a button's action by another route still
        // presses that button. The key table serves only when there is no action or no button
        // gives it.
        if (auto button = vornMainScreenButton(*action, screen)) return button;
    }
    const auto& keys = screen == MainScreen::Combat ? kCombatKeys : kExplorationKeys;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        if (keys[slot] != 0 && keys[slot] == key) return buttonOf(slot, screen);
    }
    return std::nullopt;
}

}  // namespace kestrin
