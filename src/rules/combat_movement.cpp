// A fight's movement: the beats that pace the approaching monsters while a
// member chooses, the movement step they end in, the check that the monsters
// still fit their map, the rule that ends a fight by disengagement, the run
// destination, and the disengagement that moves the party away.
#include "rules/combat_movement.h"

#include <algorithm>
#include <stdexcept>

#include "model/transition_target.h"
#include "rules/combat_impl.h"
#include "rules/journey_validation.h"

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
// apart; the last one makes the monsters move. Beats before the last change
// no ticket.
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
    try {
        CombatBusy busy(s);
        s.capacity();
        s.resourcesFor(ticket);
        auto next = s.successorGuard();
        std::optional<Impl::Consequences> movement;
        {
            VornRestoreGuard::Providers scope(*next, *s.world, [&] {
                if (!current(ticket) || !s.exact()) {
                    throw std::invalid_argument("Stale combat movement resource");
                }
            });
            movement.emplace(s.prepareMovement(ticket, *s.camera, VornCombatOperation::Movement));
        }
        next->check();
        s.consequences = std::move(movement);
        ++s.combatRevision;
        s.phase = Impl::AutomaticStep;
        s.pending = Impl::Movement;
        next->adoptJourneyCoordination();
        s.guard = std::move(next);
    } catch (const std::exception&) {
        return fail(ticket, combatFailureKind(s));
    }
    return serviceConsequences(s.liveTicket());
}

VornCombat::Impl::Consequences VornCombat::Impl::prepareMovement(const Ticket& ticket, const VornCamera& at,
                                                                 VornCombatOperation operation) {
    Consequences next(random);
    next.pendingResult = observation(VornCombatStatus::Started);
    next.pendingResult.operation = static_cast<std::uint32_t>(operation);
    next.pendingResult.revision = revision();
    next.pendingResult.participant = participant;
    next.opportunity.emplace(opportunityAt(at));
    probeFor(ticket);
    return next;
}

void VornCombat::Impl::terrainAdmission() {
    // The monsters as they stand, with a target whose damage is being shown
    // taken as it was before the hit.
    std::vector<VornActor> standing = actors;
    const auto restore = [&standing](const std::optional<VornActor>& snapshot) {
        if (!snapshot) {
            return;
        }
        for (VornActor& actor : standing) {
            if (actor.identity == snapshot->identity) {
                actor = *snapshot;
                return;
            }
        }
    };
    restore(owner->castImpactSnapshot());
    restore(owner->attackImpactSnapshot());
    if (indoor()) {
        vornValidateIndoorActors(*world, camera->map, standing);
    } else {
        VornActorApproach::validateEnvironment(*world, standing, events, &records);
    }
}

bool VornCombat::Impl::disengagementDue() {
    if (!contacts[0] || continuingParticipants()) {
        return false;
    }
    if (participants == laneMask()) {
        phase = Failed;
        pending = None;
        return true;
    }
    if (exitCause == 0) {
        exitCause = 2;
    }
    participant = -1;
    phase = Disengaging;
    pending = roundMovementOwed ? NextRound : Disengagement;
    return true;
}

namespace {

constexpr std::size_t kRunDifficulty = 7;

}  // namespace

// The chance of running away is the last of the map header's difficulty
// entries (read zero-extended, 0..255); no other rule reads it. A Run
// escapes when its 1..100 roll falls below it, so 0 never escapes and any
// value above 100 always does. A value outside a byte can only come from a
// damaged state; the Run candidate refuses it.
std::uint32_t VornCombat::Impl::runThreshold(const VornMap& map) const {
    return static_cast<std::uint32_t>(map.geometry.difficulties[kRunDifficulty]);
}

namespace {

constexpr std::uint32_t kRanAway = 1;
constexpr std::uint32_t kEscapeSpell = 3;

}  // namespace

VornCombatResult VornCombat::finishDisengagement(const Ticket& ticket) {
    Impl& s = *impl_;
    try {
        CombatBusy busy(s);
        s.capacity();
        s.resourcesFor(ticket);
        const bool everyLane = s.participants == s.laneMask();
        const bool contact = s.contacts[0].has_value();
        bool obliged = s.phase == Impl::Disengaging && s.pending == Impl::Disengagement && !s.consequences &&
                       !s.roundMovementOwed && !s.roundMinuteOwed;
        if (s.exitCause != kEscapeSpell) {
            obliged = obliged && contact && !s.continuingParticipants() && !everyLane;
        }
        if (!obliged || s.defeated() || s.exitCause == 0) {
            throw std::invalid_argument("Incomplete disengagement obligations");
        }
        // The escape spell with the whole party in the fight, or with nobody
        // in contact, leaves the party where it stands.
        const bool moves = s.exitCause != kEscapeSpell || (!everyLane && contact);
        const VornCamera before = *s.camera;
        VornCamera after = before;
        if (moves) {
            const std::optional<VornCamera> destination = vornRunDestination(*s.world, *s.camera);
            s.probeFor(ticket);
            if (!destination) {
                throw std::invalid_argument("Run destination is unavailable");
            }
            after = *destination;
        }

        VornCombatResult result = s.observation(VornCombatStatus::Complete);
        result.operation = static_cast<std::uint32_t>(VornCombatOperation::Disengaged);
        result.revision = s.revision();
        result.cameraBefore = before;
        result.cameraAfter = after;
        VornPartyLanes<VornCharacter> members = s.characters();
        if (moves) {
            // Bounded by the lane array too, so the compiler sees no write past it.
            const std::size_t lanes = std::min<std::size_t>(members.count, members.lanes.size());
            result.runMark = vornLeaveBehind(std::span(members.lanes).first(lanes), s.participants);
        }
        VornTreasureStaging staging = s.staging().staging;
        if (s.exitCause == kRanAway) {
            // Running away abandons the won gold and gems, not the items.
            result.forfeitedGold = staging.gold;
            result.forfeitedGems = staging.gems;
            staging.gold = 0;
            staging.gems = 0;
            staging.ready = false;
        }
        {
            VornPartyState trial = s.trialParty();
            trial.roster.combatMarked = s.preimage.rosterMarked;
            for (std::size_t lane = 0; lane < members.count; ++lane) {
                trial.roster.characters[s.lanes.lanes[lane]].conditions = members.lanes[lane].conditions;
            }
            vornValidateJourneyParty(trial);
        }
        std::vector<VornActor> moved = s.actors;
        const VornActorView view = s.classifySighted(moved, after);

        s.probeFor(ticket);
        s.publishCharacters(members);
        if (!(staging == s.staging().staging)) {
            s.publishStaging(staging);
        }
        for (VornCamera* position : {s.camera, &s.cameraCopy, &s.guard->cameraPreimage}) {
            VornMutationWatch::write(&position->x);
            position->x = after.x;
            VornMutationWatch::write(&position->y);
            position->y = after.y;
        }
        s.activeActors() = moved;
        s.actors = std::move(moved);
        s.classification = view;
        s.disengagementFinished = true;
        s.phase = Impl::Disengaged;
        s.pending = Impl::None;
        s.published();
        return s.adopt(result, VornCombatStatus::Complete);
    } catch (const std::exception&) {
        s.clearResourceCheck();
        return fail(ticket, combatFailureKind(s));
    }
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
