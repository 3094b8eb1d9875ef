// The input actions a screen receives from the platform layer: a variant of 37
// alternatives whose index order is part of the contract (the frame loop, the
// controller and the screens test indices), the main-screen selector and the
// on-screen button record used to draw a button pressed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <variant>

namespace kestrin {

// Which main screen is shown; selects keyboard, pointer and controller rules.
enum class MainScreen : std::int32_t {
    None = 0,         // launcher, title, cutscenes, full-screen dialogs
    Exploration = 1,  // the exploration main screen
    Combat = 2,       // the main screen during combat
};

// One on-screen button, drawn pressed while its key or click fires.
struct InputButton {
    const char* sprite = nullptr;  // sprite sheet name, e.g. "main.icn"
    std::uint32_t frame = 0;       // frame of the released image
    std::int32_t x = 0;            // top-left corner in 320 × 200 frame pixels
    std::int32_t y = 0;

    friend bool operator==(const InputButton& a, const InputButton& b) {
        const bool sameSprite = a.sprite == b.sprite ||
            (a.sprite && b.sprite && std::strcmp(a.sprite, b.sprite) == 0);
        return sameSprite && a.frame == b.frame && a.x == b.x && a.y == b.y;
    }
};

struct NavigationAction {
    static constexpr std::uint32_t TurnLeft = 0;
    static constexpr std::uint32_t TurnRight = 1;
    static constexpr std::uint32_t Forward = 2;
    static constexpr std::uint32_t Back = 3;
    static constexpr std::uint32_t StrafeLeft = 4;
    static constexpr std::uint32_t StrafeRight = 5;
    std::uint32_t kind = TurnLeft;
    bool operator==(const NavigationAction&) const = default;
};
struct InteractionAction {
    bool byKey = false;     // the Space bar
    bool byButton = false;  // the upper half of the small main-screen button
    bool operator==(const InteractionAction&) const = default;
};
struct AcknowledgeAction { bool operator==(const AcknowledgeAction&) const = default; };
struct YesAction { bool operator==(const YesAction&) const = default; };
struct NoAction { bool operator==(const NoAction&) const = default; };
struct SelectMemberAction {
    std::uint64_t index = 0;  // 0 to 5
    bool operator==(const SelectMemberAction&) const = default;
};
struct CancelInteractionAction { bool operator==(const CancelInteractionAction&) const = default; };
struct SaveGameAction { bool operator==(const SaveGameAction&) const = default; };
struct InspectInventoryAction { bool operator==(const InspectInventoryAction&) const = default; };
struct SelectInventorySlotAction {
    std::uint64_t index = 0;
    bool operator==(const SelectInventorySlotAction&) const = default;
};
struct TransferInventoryAction { bool operator==(const TransferInventoryAction&) const = default; };
struct EquipmentInventoryAction { bool operator==(const EquipmentInventoryAction&) const = default; };
struct UseItemAction { bool operator==(const UseItemAction&) const = default; };
struct WaitAction { bool operator==(const WaitAction&) const = default; };
struct AttackAction { bool operator==(const AttackAction&) const = default; };
struct ShootAction { bool operator==(const ShootAction&) const = default; };
struct CastSpellAction { bool operator==(const CastSpellAction&) const = default; };
struct BlockAction { bool operator==(const BlockAction&) const = default; };
struct RunAction { bool operator==(const RunAction&) const = default; };
struct SelectCombatTargetAction {
    std::uint32_t value = 0;
    bool operator==(const SelectCombatTargetAction&) const = default;
};
struct BeginEncounterAction { bool operator==(const BeginEncounterAction&) const = default; };
// The mappers' combat Run command; the gameplay flow reads it as RunAction
// while a combat is running.
struct RevisitCompletedAction { bool operator==(const RevisitCompletedAction&) const = default; };
struct UnsupportedMainScreenAction {
    const char* label = nullptr;  // the button's name
    // Labels compare as text: two buttons with equal names are the same.
    friend bool operator==(const UnsupportedMainScreenAction& a,
                           const UnsupportedMainScreenAction& b) {
        if (a.label == b.label) return true;
        return a.label && b.label && std::strcmp(a.label, b.label) == 0;
    }
};
struct DialogKeyAction {
    std::uint32_t key = 0;  // input-key code
    bool operator==(const DialogKeyAction&) const = default;
};
struct BashAction { bool operator==(const BashAction&) const = default; };
struct RestAction { bool operator==(const RestAction&) const = default; };
struct TextInputAction {
    std::string text;  // one typed character per action
    bool operator==(const TextInputAction&) const = default;
};
struct ControlPanelAction { bool operator==(const ControlPanelAction&) const = default; };
struct QuickReferenceAction { bool operator==(const QuickReferenceAction&) const = default; };
struct InfoAction { bool operator==(const InfoAction&) const = default; };
struct QuickFightAction { bool operator==(const QuickFightAction&) const = default; };
struct QuickFightOptionsAction { bool operator==(const QuickFightOptionsAction&) const = default; };
struct MapAction { bool operator==(const MapAction&) const = default; };
struct ToggleAutomapAction { bool operator==(const ToggleAutomapAction&) const = default; };
struct QuestsAction { bool operator==(const QuestsAction&) const = default; };
struct ExplorationKeyAction {
    std::uint32_t key = 0;  // input-key code
    bool operator==(const ExplorationKeyAction&) const = default;
};
struct DismissAction { bool operator==(const DismissAction&) const = default; };

using InputAction = std::variant<
    NavigationAction,            // 0
    InteractionAction,           // 1
    AcknowledgeAction,           // 2
    YesAction,                   // 3
    NoAction,                    // 4
    SelectMemberAction,          // 5
    CancelInteractionAction,     // 6
    SaveGameAction,              // 7
    InspectInventoryAction,      // 8
    SelectInventorySlotAction,   // 9
    TransferInventoryAction,     // 10
    EquipmentInventoryAction,    // 11
    UseItemAction,               // 12
    WaitAction,                  // 13
    AttackAction,                // 14
    ShootAction,                 // 15
    CastSpellAction,             // 16
    BlockAction,                 // 17
    RunAction,                   // 18
    SelectCombatTargetAction,    // 19
    BeginEncounterAction,        // 20
    RevisitCompletedAction,      // 21
    UnsupportedMainScreenAction, // 22
    DialogKeyAction,             // 23
    BashAction,                  // 24
    RestAction,                  // 25
    TextInputAction,             // 26
    ControlPanelAction,          // 27
    QuickReferenceAction,        // 28
    InfoAction,                  // 29
    QuickFightAction,            // 30
    QuickFightOptionsAction,     // 31
    MapAction,                   // 32
    ToggleAutomapAction,         // 33
    QuestsAction,                // 34
    ExplorationKeyAction,        // 35
    DismissAction>;              // 36

inline constexpr std::size_t kInputActionCount = std::variant_size_v<InputAction>;
static_assert(kInputActionCount == 37, "the action index order is a contract");

namespace detail {
template <typename Action, typename Variant> struct ActionIndex;
template <typename Action, typename... Actions>
struct ActionIndex<Action, std::variant<Actions...>> {
    static constexpr std::size_t value = [] {
        std::size_t index = 0;
        bool found = false;
        ((found = found || std::is_same_v<Action, Actions>, index += found ? 0 : 1), ...);
        return index;
    }();
};
}  // namespace detail

// Index of an alternative, for the code that routes by index.
template <typename Action>
inline constexpr std::size_t inputActionIndex = detail::ActionIndex<Action, InputAction>::value;

}  // namespace kestrin
