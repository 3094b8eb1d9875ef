// Stores the results of a barrier attempt into the live journey under the
// flow's guarded-publication rule. The trap injury is published as soon as
// the trap has hurt the unlocking member: only what a trap may change (hit
// points, conditions, the armour pack) and the random continuation.
#include <stdexcept>

#include "flow/journey/encounter_flow.h"
#include "model/restore_guard.h"
#include "model/world.h"
#include "rules/typed_damage.h"

namespace kestrin {

namespace {

// What a trap may change in a member.
void copyTrapInjury(VornCharacter& into, const VornCharacter& hurt) {
    into.currentHp = hurt.currentHp.get();
    into.conditions = hurt.conditions;
    into.armor = hurt.armor;
}

}  // namespace

void VornEncounterFlow::publishBarrierInjury(const Ticket& t, const VornTypedDamageCandidate& trap,
                                             const VornJourneyRandomState& random) {
    if (!current(t) || !journeyMode || journeyPhase() != kEventPhase || busy) {
        throw std::logic_error("Barrier injury authority is absent or stale");
    }
    checkGuard();
    for (std::size_t lane = 0; lane < trap.memberCount; ++lane) {
        party.roster.at(trap.members[lane].identity);  // the roster's range check before any change
    }
    auto next = std::make_shared<VornRestoreGuard>(world, party, camera, gameFlags, false);
    next->retainResources(*guard);
    for (std::size_t lane = 0; lane < trap.memberCount; ++lane) {
        const VornCharacter& hurt = trap.members[lane];
        copyTrapInjury(next->partyPreimage.characters.at(hurt.identity), hurt);
    }
    next->session.gameplayRandom = random;
    next->reserveResourceRanges();

    checkGuard();
    world.session.gameplayRandom = random;
    for (std::size_t lane = 0; lane < trap.memberCount; ++lane) {
        const VornCharacter& hurt = trap.members[lane];
        copyTrapInjury(party.roster.at(hurt.identity), hurt);
    }
    guard = std::move(next);
    guard->renew();
}

}  // namespace kestrin
