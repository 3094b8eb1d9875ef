// The fight's publication points and its end: the members' characters after
// a step, a scripted monster death, and the retirement of a finished fight
// into the journey, which hands back the approach state and the journey phase
// with which exploration resumes.
#include <limits>
#include <stdexcept>

#include "model/game_flags.h"
#include "rules/combat_impl.h"
#include "rules/scripted_rules.h"

namespace kestrin {

namespace {

// Keeps the combat's own copies, preimage and flagsCopy, equal to what it writes into the live
// party and flags, and finally gives the journey back. Both retirements pass combatRetire, which
// only checks, then test or clear what is particular to them and finish in combatHandBack. That
// last step sets the session, publishes, fills the caller's encounter state and releases the
// world's hooks and the borrow. A refused retirement throws before its first store, so the fight
// stays as it was.
constexpr std::uint64_t kLast = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint32_t kExplorationPhase = 6;
constexpr std::uint32_t kContactPhase = 4;

// HP, SP, temporary age, conditions and the four packs; nothing else.
void combatPublishFields(VornCharacter& target, const VornCharacter& source) {
    target.currentHp = source.currentHp.get();
    target.currentSp = source.currentSp.get();
    target.ageTemporary = source.ageTemporary.get();
    target.conditions = source.conditions;
    target.weapons = source.weapons;
    target.armor = source.armor;
    target.accessories = source.accessories;
    target.miscellaneous = source.miscellaneous;
}

}  // namespace

// The target is found by the identity inside each character, not by its lane number, so lanes may
// hold the roster in another order. Both copies get the same fields; writing just one would leave
// the preimage and the live party different.
void VornCombat::Impl::publishCharacters(const VornPartyLanes<VornCharacter>& updated) {
    for (std::size_t lane = 0; lane < updated.count; ++lane) {
        const VornCharacter& source = updated.lanes[lane];
        const std::size_t identity = source.identity;
        combatPublishFields(preimage.characters[identity], source);
        combatPublishFields(party->roster.characters[identity], source);
    }
}

// Writes the values the death will produce into the guard and leaves the party untouched. Awards
// are indexed by lane in the death but by roster identity in the guard, hence the lookup through
// lanes.
void VornCombat::Impl::prepareScriptedDeath(VornRestoreGuard& target, const VornScriptedDeath& death) const {
    target.flagsPreimage = death.gameFlags.flags.plain();
    target.partyPreimage.questItems = death.questItems;
    target.partyPreimage.questFlags = death.questFlags;
    for (std::size_t lane = 0; lane < lanes.count; ++lane) {
        target.partyPreimage.characters[lanes.lanes[lane]].awards = death.awards[lane];
    }
}

void VornCombat::Impl::publishScriptedDeath(const VornScriptedDeath& death) {
    // The live party and flags are written first, because the copies below are read back from
    // them.
    death.publish(*party, *flags);
    flagsCopy = flags->flags.plain();
    preimage.questItems = party->questItems;
    preimage.questFlags = party->questFlags;
    for (std::size_t lane = 0; lane < lanes.count; ++lane) {
        preimage.characters[lanes.lanes[lane]].awards = death.awards[lane];
    }
}

namespace {

// The checks both retirements share, then the hand-back.
void combatRetire(VornCombat& combat, VornCombat::Impl& s, const VornCombat::Ticket& ticket, bool admitted,
                  const char* refusal) {
    if (!combat.current(ticket) || s.busy || !admitted || s.pending != VornCombat::Impl::None || s.consequences ||
        !s.boundary->quiet()) {
        throw std::invalid_argument(refusal);
    }
    // Counters are tested ahead of the hand-back, which publishes once more; a combat revision of
    // 2^64 - 3 or above is refused.
    if (s.combatRevision >= kLast - 2 || (s.world->session.approachRevision == kLast && !s.firstResourceAbsent())) {
        throw std::invalid_argument("combat revision exhausted");
    }
}

void combatHandBack(VornCombat::Impl& s, VornEncounterState& state, std::uint32_t journeyPhase, bool engaged,
                    std::uint32_t engagement, VornEncounterStop cause) {
    auto& session = s.world->session;
    session.journeyPhase = journeyPhase;
    session.approachEngaged = engaged ? 1 : 0;
    session.approachWork = 0;
    // The session keeps the address of the caller's object, so that object has to outlive the
    // session's use of it.
    session.approachState = &state;
    session.approachMark = 0;
    s.published();
    state.world = s.world;
    state.party = s.party;
    state.camera = s.camera;
    // Read after published, so the state carries the approach revision that holds once the
    // hand-back is public.
    state.revision = session.approachRevision.get();
    state.pendingSteps = 0;
    state.engagement = engagement;
    state.cause = cause;
    s.world->changeHook = nullptr;
    s.world->ownerCheck = nullptr;
    s.borrow.reset();
}

}  // namespace

void VornCombat::retireJourney(const Ticket& ticket, VornEncounterState& state) {
    Impl& s = *impl_;
    const bool admitted = s.phase == Impl::Defeated || (s.phase == Impl::Ended && s.endPublished);
    combatRetire(*this, s, ticket, admitted, "Journey retirement requires successful quiescent End");
    const bool defeated = s.phase == Impl::Defeated;
    // A defeat skips this test: the party may fall with monsters still in contact and round
    // movement still owed.
    if (!defeated && (s.contacts[0] || s.roundMovementOwed || !(s.lethalPublished || s.relocationPublished))) {
        throw std::invalid_argument("Journey retirement requires published lethal accounting or spell relocation");
    }
    // Clearing the flag keeps an ended fight from being admitted for retirement a second time.
    s.endPublished = false;
    // A defeat ends the approach with the party stopped (engagement 2, cause 9).
    combatHandBack(s, state, kExplorationPhase, defeated, defeated ? 2 : 0,
                   defeated ? VornEncounterStop::NobodyActs : VornEncounterStop::None);
}

void VornCombat::retireDisengagedJourney(const Ticket& ticket, VornEncounterState& state) {
    Impl& s = *impl_;
    const bool admitted = s.phase == Impl::Disengaged && s.disengagementFinished && !s.roundMovementOwed &&
                          !s.roundMinuteOwed;
    combatRetire(*this, s, ticket, admitted, "Disengagement retirement requires successful finish");
    const auto& slots = s.classification.slots;
    // A monster in any of the three slots sends the journey back to the contact phase with
    // engagement 1; with all three empty exploration resumes with engagement 0.
    const bool contact = slots[0] || slots[1] || slots[2];
    s.disengagementFinished = false;
    combatHandBack(s, state, contact ? kContactPhase : kExplorationPhase, contact, contact ? 1 : 0,
                   VornEncounterStop::None);
}

}  // namespace kestrin
