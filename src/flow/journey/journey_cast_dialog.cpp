// The combat cast dialog as the flow answers it: the authorisation of the
// drawn dialog frame, the decoding of every player input into a dialogue
// input of the fight, the Quick Fight cast with its refusals, and the change
// of a member's Quick Fight setting. Members of VornEncounterFlow.
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <variant>

#include "flow/journey/encounter_flow.h"
#include "flow/journey/flag_scope.h"
#include "input/input_keys.h"
#include "model/party_state.h"
#include "ui/dialog_layouts.h"

namespace kestrin {

namespace {

// Cast view steps the decoding tells apart.
constexpr std::uint32_t kListStep = 0;
constexpr std::uint32_t kTargetStep = 1;
constexpr std::uint32_t kChosenStep = 2;
constexpr std::uint32_t kMemberStep = 3;
constexpr std::uint32_t kFlightStep = 5;
constexpr std::uint32_t kOutcomeStep = 8;
constexpr std::uint32_t kElementStep = 9;
constexpr std::uint32_t kItemStep = 10;

// Dialog keys of the item choice: pack × 9 + slot above this base.
constexpr std::uint32_t kItemKeyBase = 2000;
constexpr std::uint32_t kItemKeys = 36;
// Dialog keys of the members, F1 onward.
constexpr std::uint32_t kMemberKeys = 6;

// The refused Quick Fight cast sounds like any refused spell.
constexpr std::uint32_t kRefusedEffect = 21;

using CastAnswer = VornEncounterFlow::CastDialogInput;

// The party position of the n-th member taking part in the fight.
std::optional<std::uint32_t> participatingPosition(std::uint8_t participants, std::uint64_t n) {
    for (std::uint32_t position = 0; position < 6; ++position) {
        if (((participants >> position) & 1U) != 0 && n-- == 0) {
            return position;
        }
    }
    return std::nullopt;
}

std::optional<CastAnswer> castKey(std::uint32_t key, std::uint32_t step, std::uint8_t participants) {
    using Input = VornCombatCastInput;
    switch (key) {
    case InputKey::Escape: return CastAnswer{Input::Decline};
    case 'n': return CastAnswer{Input::NewSpell};
    case InputKey::Up: return CastAnswer{Input::ScrollUp};
    case InputKey::Down: return CastAnswer{Input::ScrollDown};
    case InputKey::PageUp: return CastAnswer{Input::PageUp};
    case InputKey::PageDown: return CastAnswer{Input::PageDown};
    default: break;
    }
    if (step == kItemStep && key >= kItemKeyBase && key < kItemKeyBase + kItemKeys) {
        return CastAnswer{Input::ChooseItem, key - kItemKeyBase};
    }
    if (step == kElementStep) {
        if (const auto element = vornElementSelection(key)) {
            return CastAnswer{Input::ChooseElement, static_cast<std::uint32_t>(*element)};
        }
    }
    if (step == kChosenStep && key == 'c') {
        return CastAnswer{Input::Cast};
    }
    if (step == kListStep) {
        if (key == 's' || key == InputKey::Enter) {
            return CastAnswer{Input::AcceptRow};
        }
        if (key >= '0' && key <= '9') {
            return CastAnswer{Input::SelectRow, key == '0' ? 9U : key - '1'};
        }
    }
    if (step == kMemberStep && key >= InputKey::F1 && key < InputKey::F1 + kMemberKeys) {
        if (const auto position = participatingPosition(participants, key - InputKey::F1)) {
            return CastAnswer{Input::ChooseMember, *position};
        }
    }
    return std::nullopt;
}

// The table of player inputs against a shown cast view.
std::optional<CastAnswer> castTable(const InputAction& action, std::uint32_t step, std::uint8_t participants) {
    using Input = VornCombatCastInput;
    if (const auto* key = std::get_if<DialogKeyAction>(&action)) {
        return castKey(key->key, step, participants);
    }
    if (const auto* member = std::get_if<SelectMemberAction>(&action)) {
        if (step == kMemberStep) {
            if (const auto position = participatingPosition(participants, member->index)) {
                return CastAnswer{Input::ChooseMember, *position};
            }
        }
        return std::nullopt;
    }
    // Input 6 names a target or slot; the dialogue has no step that takes
    // it, so the fight refuses it.
    if (const auto* slot = std::get_if<SelectInventorySlotAction>(&action); slot && step == kTargetStep) {
        return CastAnswer{static_cast<Input>(6), static_cast<std::uint32_t>(slot->index)};
    }
    if (const auto* target = std::get_if<SelectCombatTargetAction>(&action); target && step == kTargetStep) {
        return CastAnswer{static_cast<Input>(6), target->value};
    }
    if ((std::holds_alternative<AcknowledgeAction>(action) || std::holds_alternative<InteractionAction>(action)) &&
        step == kOutcomeStep) {
        return CastAnswer{Input::Cast};
    }
    if (std::holds_alternative<CancelInteractionAction>(action)) {
        return CastAnswer{Input::Decline};
    }
    if (const auto* navigation = std::get_if<NavigationAction>(&action)) {
        if (navigation->kind == NavigationAction::Forward) {
            return CastAnswer{Input::ScrollUp};
        }
        if (navigation->kind == NavigationAction::Back) {
            return CastAnswer{Input::ScrollDown};
        }
    }
    return std::nullopt;
}

std::string_view quickRefusal(VornSpellCheckStatus check) {
    switch (check) {
    case VornSpellCheckStatus::NotEnoughSpellPoints: return "Quick Fight Cast: not enough Spell Points";
    case VornSpellCheckStatus::NotEnoughGems: return "Quick Fight Cast: not enough gems";
    case VornSpellCheckStatus::NotInFight: return "Quick Fight Cast: cannot cast while engaged";
    default: return "";
    }
}

}  // namespace

bool VornEncounterFlow::castViewFinished(const VornCombatCastView& view) {
    return view.message.empty() && !view.information.has_value();
}

std::optional<VornEncounterFlow::CastDialogInput> VornEncounterFlow::castDialogInput(const InputAction& action,
                                                                                    const VornCombatCastView& view,
                                                                                    std::uint8_t participants) {
    // An outcome the player has not finished reading takes every input as
    // its acknowledgement.
    if (view.stage == kOutcomeStep && !castViewFinished(view)) {
        return CastAnswer{VornCombatCastInput::Cast};
    }
    if (auto answer = castTable(action, view.stage, participants)) {
        return answer;
    }
    // An unlisted input confirms a shown message.
    if (!view.message.empty()) {
        return CastAnswer{VornCombatCastInput::Cast};
    }
    return std::nullopt;
}

void VornEncounterFlow::authorizeCombatCastFrame(const Ticket& ticket, std::uint64_t work,
                                                 std::shared_ptr<const IndexedFrame> frame) {
    if (!combat || !current(ticket) || !frame || work == 0) {
        throw std::logic_error("Combat cast frame unavailable");
    }
    castTicket = ticket;
    castFrame = std::move(frame);
    castWork = work;
}

bool VornEncounterFlow::respondCombatCast(const InputAction& action, std::uint64_t work,
                                          const std::shared_ptr<const IndexedFrame>& frame,
                                          const LearnedSpellNameProvider& spellNames) {
    if (busy || !combat || !castTicket || frame != castFrame || work != castWork || !current(*castTicket)) {
        return false;
    }
    const std::optional<VornCombatCastView> view = combat->cast();
    const bool quickFight = !view && std::holds_alternative<QuickFightAction>(action);
    std::optional<CastAnswer> answer;
    if (view) {
        answer = castDialogInput(action, *view, combat->participants());
        if (!answer) {
            return false;
        }
    } else if (!quickFight && !std::holds_alternative<CastSpellAction>(action)) {
        return false;
    } else if (quickFight && combat->participant() < 0) {
        // Nobody acts whose Quick Fight spell could be checked.
        return false;
    }

    FlagScope running(busy);
    const VornCombat::Ticket combatTicket = *castTicket->combatTicket;
    castTicket.reset();
    castFrame.reset();
    castWork = 0;

    VornCombat::CastResponse response{combatTicket, false};
    // The revision the answering call started from.
    std::uint64_t answeredRevision = combatTicket.combatRevision;
    VornCombatResult result;
    if (quickFight) {
        const auto lane = static_cast<std::size_t>(combat->participant());
        const VornCharacter& member = party.party.member(party.roster, lane);
        const std::uint32_t gems = party.purse ? party.purse->gems.get() : 0;
        const VornSpellCheckStatus check = VornLearnedSpellRules::quickSpellCheck(member, gems);
        if (check == VornSpellCheckStatus::NotCastable) {
            combatMessage = "Quick Fight Cast: spell not supported yet";
            return true;
        }
        if (check != VornSpellCheckStatus::Castable) {
            // The member's turn is spent on the cast that cannot be made.
            if (!acceptCombatResult(combat->command(combatTicket, VornCombatCommand::Pass))) {
                return false;
            }
            fmEffect(kRefusedEffect);
            combatMessage = quickRefusal(check);
            scheduleCombat(presentationTime);
            return true;
        }
        result = combat->beginCast(response, spellNames, true);
        if (result.status != static_cast<std::uint32_t>(VornCombatStatus::Refused) && combat->cast()) {
            // A Quick Fight cast confirms its remembered spell at once.
            VornCombat::CastResponse confirm{combat->ticket(), false};
            answeredRevision = confirm.ticket.combatRevision;
            result = combat->respondCast(confirm, VornCombatCastInput::Cast, 0, spellNames);
        }
    } else if (view) {
        result = combat->respondCast(response, answer->input, answer->index, spellNames);
    } else {
        result = combat->beginCast(response, spellNames);
    }

    if (result.status == static_cast<std::uint32_t>(VornCombatStatus::Refused)) {
        // The fight publishes a refusal (its revision moves) only when the
        // spell's preparation failed; the player may then try again.
        combatMessage = result.combatRevision != answeredRevision
                            ? "Unable to prepare the spell. Press C to retry."
                            : "This spell is not supported yet here.";
        return true;
    }
    combatMessage.clear();
    if (!acceptCombatResult(result)) {
        return false;
    }
    std::optional<VornCombatCastView> shown = combat->cast();
    if (shown && shown->stage == kOutcomeStep && castViewFinished(*shown)) {
        observeCombat();
        if (!acceptCombatResult(combat->finishCast(combat->ticket()))) {
            return false;
        }
        shown = combat->cast();
    }
    if (!view || !shown) {
        castProjectile.reset();
    }
    if (shown && (shown->stage == kFlightStep || shown->stage == kOutcomeStep)) {
        observeCombat();
    }
    scheduleCombat(presentationTime);
    return true;
}

bool VornEncounterFlow::configureQuickFight(const Ticket& ticket, std::uint64_t setting) {
    if (!current(ticket) || busy || !combat) {
        return false;
    }
    return acceptCombatResult(combat->configureQuickFight(*ticket.combatTicket, setting));
}

}  // namespace kestrin
