// The run destination of a fight (see combat_movement.h).
#include "rules/combat_movement.h"

#include "model/transition_target.h"
#include "rules/combat_impl.h"

namespace kestrin {

std::optional<VornCamera> vornRunDestination(VornWorld& world, const VornCamera& camera) {
    const VornTransitionTarget target = world.prepareEventTransition(camera, true);
    if (target.status != VornTransitionTarget::kSupported || target.destination.map != camera.map) {
        return std::nullopt;
    }
    if (!world.sampleCell(target.destination.map, target.destination.x, target.destination.y).has_value()) {
        return std::nullopt;
    }
    return VornCamera(target.destination.map, target.destination.x, target.destination.y, camera.facing);
}

// Asked by the command Run and by the flow offering Run; never throws.
bool VornCombat::runAvailable() {
    try {
        return vornRunDestination(*impl_->world, *impl_->camera).has_value();
    } catch (...) {
        return false;
    }
}

// Beats pace the approaching monsters while a member chooses: at least 100 ms
// apart; the last one makes the monsters move.
VornCombatResult VornCombat::drawBeat(const Ticket& ticket, std::uint64_t now) {
    Impl& s = *impl_;
    if (!current(ticket)) {
        return s.observation(VornCombatStatus::Stale);
    }
    if (s.busy || s.phase != Impl::MemberTurn || s.casting != nullptr || s.consequences.has_value() ||
        !s.boundary->quiet() || s.movementCountdown == 0) {
        return s.observation(VornCombatStatus::Refused);
    }
    if (s.beatDrawn && (now < s.lastBeatTime || now - s.lastBeatTime < 100)) {
        return s.observation(VornCombatStatus::Refused);
    }
    s.beatDrawn = true;
    --s.movementCountdown;
    s.lastBeatTime = now;
    if (s.movementCountdown > 0) {
        return s.observation(VornCombatStatus::Refused);
    }
    // The monsters' movement step is not built yet: the last beat fails the
    // fight as a failed preparation would.
    return fail(ticket, s.exact() ? VornCombatFailure::PreparationFailed : VornCombatFailure::StateChanged);
}

std::uint8_t vornLeaveBehind(std::span<VornCharacter> characters, std::uint8_t participants) {
    std::uint8_t left = 0;
    for (std::size_t lane = 0; lane < characters.size() && lane < 8; ++lane) {
        if ((participants & (1u << lane)) == 0) {
            continue;
        }
        VornCharacter& character = characters[lane];
        switch (character.worstCondition()) {
        case VornCondition::Asleep:
        case VornCondition::Paralyzed:
        case VornCondition::Unconscious:
        case VornCondition::Stone:
        case VornCondition::Eradicated:
            character.conditions[static_cast<std::size_t>(VornCondition::Dead)] = 1;
            left = static_cast<std::uint8_t>(left | (1u << lane));
            break;
        default:
            break;
        }
    }
    return left;
}

}  // namespace kestrin
