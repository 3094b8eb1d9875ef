// Small questions about an input action that the dispatch and the journey
// routing both ask.
#pragma once

#include <optional>
#include <variant>

#include "input/input_action.h"

namespace kestrin {

template <typename Action>
bool vornActionIs(const InputAction& action) {
    return std::holds_alternative<Action>(action);
}

// The actions that only a fight takes.
inline bool vornCombatOnlyAction(const InputAction& action) {
    return vornActionIs<AttackAction>(action) || vornActionIs<BlockAction>(action) ||
           vornActionIs<RunAction>(action) || vornActionIs<BeginEncounterAction>(action) ||
           vornActionIs<RevisitCompletedAction>(action);
}

// The input an interaction holds for the repeat after its event: the
// control-panel key wins over the Space bar.
inline std::optional<InputAction> vornHeldInteraction(const InteractionAction& interaction) {
    if (interaction.byButton) return InputAction{ControlPanelAction{}};
    if (interaction.byKey) return InputAction{WaitAction{}};
    return std::nullopt;
}

}  // namespace kestrin
