// The checks every step of a paid cast runs: the reservation that pins the
// caster, the payment and the monster target, and the guard a cast step
// prepares its stores in; also the hand-back of the turn once a cast is
// settled.
#include <algorithm>
#include <stdexcept>

#include "rules/combat_impl.h"

namespace kestrin {

// Condition 1 and values above 5 rule a monster out, as do a missing record, zero hit points or a
// life other than kLive. The reservation check applies this to its own copy of the target before
// it looks at the lists.
bool VornCombat::Impl::castTargetLive(const VornActor& actor) {
    const auto status = static_cast<std::uint32_t>(actor.condition.get());
    return actor.record.has_value() && actor.hp >= 1 && actor.life == VornActor::kLive &&
           (status == 0 || (status >= 2 && status <= 5));
}

// The acted flags come first and the blocking flags start at kPositions, so one array comparison
// shows whether a turn was used or a block raised since the reservation.
std::array<bool, 15> VornCombat::Impl::turnMarks() const {
    std::array<bool, 15> marks{};
    std::copy(acted.begin(), acted.end(), marks.begin());
    std::copy(blocking.begin(), blocking.end(), marks.begin() + kPositions);
    return marks;
}

// Once a cast has a guard, the next one inherits from it; before that the combat's own guard is
// the source. Resources already retained thus carry over from step to step.
std::unique_ptr<VornRestoreGuard> VornCombat::Impl::prepareCastGuard() const {
    auto next = std::make_unique<VornRestoreGuard>(*world, *party, *camera, *flags);
    next->retainResources(casting && casting->guard ? *casting->guard : *guard);
    return next;
}

void VornCombat::Impl::checkCastReservation(const Ticket& ticket, const Casting::Reservation& reservation,
                                            bool paid) {
    checkCast(ticket);
    const Casting& c = *casting;
    const std::size_t lane = reservation.lane;
    const VornPartyLanes<std::uint8_t> order = party->party.activeOrder();
    // The lane is bounded by both counts before it indexes either order, so the sequence of these
    // tests matters.
    const bool participantHolds =
        lane < lanes.count && static_cast<std::int32_t>(lane) == participant && lane < order.count &&
        order.lanes[lane] == reservation.roster && lanes.lanes[lane] == reservation.roster &&
        participants == reservation.participants && turnMarks() == reservation.turnMarks && !acted[lane] &&
        (participants >> lane & 1u) != 0;
    if (!participantHolds) {
        throw std::invalid_argument("Cast participant reservation changed");
    }
    const VornCharacter& caster = character(lane);
    bool payerHolds = caster.canAct() && speeds[lane] > 0;
    // A cast from an item needs no learned spell, so for it the ability to act, the speed and the
    // amounts are what is proved.
    if (payerHolds && !c.item) {
        const std::optional<VornSpellCategory> category =
            VornLearnedSpellRules::categoryForClass(static_cast<VornCharacterClass>(caster.characterClass.get()));
        const std::optional<VornLearnedSpell> spell =
            category ? VornLearnedSpellRules::spellForSlot(*category, reservation.slot) : std::nullopt;
        payerHolds = caster.learnedSpells.has_value() && VornLearnedSpellRules::known(caster, reservation.slot) &&
                     spell == reservation.spell;
    }
    // Spell points are a signed 16-bit value in the roster.
    const std::int64_t points = static_cast<std::int16_t>(caster.currentSp.get());
    // The value -1 keeps an absent purse apart from a purse with no gems.
    const std::int64_t gems = party->purse.has_value() ? std::int64_t{party->purse->gems.get()} : -1;
    // With 12 points reserved and a cost of 5, the roster must read 12 before the payment and 7
    // after it.
    const std::int64_t spExpected = paid ? std::int64_t{reservation.spBefore} - reservation.spCost : reservation.spBefore;
    const std::int64_t gemsExpected =
        paid ? std::int64_t{reservation.gemsBefore} - reservation.gemCost : std::int64_t{reservation.gemsBefore};
    if (!payerHolds || points != spExpected || gems != gemsExpected) {
        throw std::invalid_argument("Cast payer/spell reservation changed");
    }
    if (!c.targetActor) {
        return;
    }
    // The expected actor starts as the copy taken at the reservation and receives the parts of the
    // hit already published, so the cast's own changes do not count as foreign ones.
    VornActor expected = *c.targetActor;
    bool targetHolds = castTargetLive(expected);
    if (c.stage == 7 && c.candidate) {
        const std::int64_t left = std::int64_t{expected.hp.get()} - c.candidate->damageDealt;
        expected.hp = static_cast<std::uint32_t>(std::max<std::int64_t>(left, 0));
    }
    if (c.statusPublished && c.candidate) {
        expected.condition = static_cast<VornActorStatus>(c.candidate->statusAfter);
    }
    const std::optional<Contact> slot =
        c.targetIndex < c.targets.size() ? c.targets[c.targetIndex] : std::optional<Contact>{};
    const auto same = [&](const std::vector<VornActor>& list) {
        return slot && slot->identity == expected.identity && slot->index < list.size() &&
               list[slot->index] == expected;
    };
    // The contact's index must lead to the same actor in the combat's copy and in the active list;
    // a difference in either one rejects the step.
    targetHolds = targetHolds && same(actors) && same(activeActors());
    if (!targetHolds) {
        throw std::invalid_argument("Cast monster/statistics/HP reservation changed");
    }
}

void VornCombat::Impl::storeCastReturn() {
    Casting& c = *casting;
    const auto lane = static_cast<std::int32_t>(c.reservation.lane);
    // The turn is marked as used before reconcile, sortOrder and selectNext run, so they work with
    // the caster already spent.
    acted.at(c.reservation.lane) = true;
    reconcile();
    sortOrder();
    if (c.item) {
        // After a cast from an item the monsters out of contact move first.
        phase = AutomaticStep;
        pending = Movement;
        participant = -1;
    } else {
        selectNext();
    }
    // The turn that follows is parked in the return fields, and the phase goes back to CastPhase
    // with the caster as participant, so the outcome can be acknowledged before the fight moves
    // on.
    c.returnPhase = phase;
    c.returnPending = pending;
    c.returnParticipant = participant;
    phase = CastPhase;
    pending = None;
    participant = lane;
}

}  // namespace kestrin
