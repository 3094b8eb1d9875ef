// Event party copies: the fresh party an event works on and the publication
// of its event-owned parts. Every store goes through the watched types, so
// each guard over the destination sees it.
#include "model/event_party.h"

#include <stdexcept>

#include "model/party_state.h"
#include "model/world.h"

namespace kestrin {

namespace {

// A null state means nothing is on loan; testing it first keeps the count from being read through
// a null pointer.
bool eventPartyLent(const VornGameplayBorrowOwner& owner) {
    return owner.state != nullptr && owner.state->activeBorrows != 0;
}

// Both optionals present: the value; otherwise leave the destination alone.
template <typename T>
void eventPartyAssignWhenBoth(VornMutableOptional<T>& live, const VornMutableOptional<T>& prepared) {
    // Presence on the live side never changes here: a prepared value with no live counterpart is
    // dropped, and a live value with no prepared one stays as it was.
    if (live.has_value() && prepared.has_value()) {
        live = *prepared;
    }
}

}  // namespace

// This list defines what an event owns, and it is used in two directions. publishEventParty copies
// prepared fields onto the live character, while prepareZizezurPublication copies its own preimage
// over the candidate's character to see whether anything outside the list differs. Adding a field
// therefore both publishes it and stops changes to it from being refused there.
void vornEventCopyOwnedCharacter(VornCharacter& destination, const VornCharacter& source) {
    destination.sex = source.sex;
    destination.race = source.race;
    destination.characterClass = source.characterClass;
    destination.intellectPermanent = source.intellectPermanent;
    destination.intellectTemporary = source.intellectTemporary;
    destination.personalityPermanent = source.personalityPermanent;
    destination.personalityTemporary = source.personalityTemporary;
    destination.endurancePermanent = source.endurancePermanent;
    destination.enduranceTemporary = source.enduranceTemporary;
    destination.levelPermanent = source.levelPermanent;
    destination.levelTemporary = source.levelTemporary;
    destination.ageTemporary = source.ageTemporary;
    destination.skills = source.skills;
    destination.learnedSpells = source.learnedSpells;
    destination.weapons = source.weapons;
    destination.armor = source.armor;
    destination.accessories = source.accessories;
    destination.miscellaneous = source.miscellaneous;
    destination.currentHp = source.currentHp;
    destination.currentSp = source.currentSp;
    destination.conditions = source.conditions;
    destination.awards = source.awards;
    destination.characterFlags = source.characterFlags;
}

void VornWorld::copyEventParty(const VornPartyState& source, VornPartyState& destination) const {
    // The destination must be a different, empty party in a detached world, with neither the party
    // nor its roster on loan, because everything below overwrites it without looking at what it
    // held.
    if (!detached || &source == &destination || eventPartyLent(destination.borrowOwner) ||
        eventPartyLent(destination.roster.borrowOwner) || destination.roster.combatMarked ||
        !destination.party.members.empty()) {
        throw std::logic_error("Event party preparation requires fresh detached storage");
    }
    for (std::size_t slot = 0; slot < VornRoster::kSize; ++slot) {
        // Checked slot by slot during the copy, so inputs found in slot 3 throw after slots 0 to 2
        // have been filled. A destination that failed here holds a partial party and should be
        // discarded.
        if (destination.roster.combatInputs[slot].has_value()) {
            throw std::logic_error("Event party supplements already exist");
        }
        destination.roster.characters[slot] = source.roster.characters[slot];
        // An absent source leaves the destination empty, as the check above has just established,
        // so both rosters end with inputs in the same slots.
        if (source.roster.combatInputs[slot].has_value()) {
            destination.roster.combatInputs[slot] = *source.roster.combatInputs[slot];
        }
    }
    destination.roster.combatMarked = source.roster.combatMarked;
    destination.party.members = source.party.members;
    destination.party.dismissedList = source.party.dismissedList;
    destination.gameplayContext = source.gameplayContext;
    destination.purse = source.purse;
    destination.serviceEconomy = source.serviceEconomy;
    destination.questItems.counts = source.questItems.counts;
    destination.questFlags.flags = source.questFlags.flags;
    destination.worldFlags = source.worldFlags;
    destination.food = source.food;
    destination.playTimeSeconds = source.playTimeSeconds;
    destination.soundOptions = source.soundOptions;
    destination.rewardFlag = source.rewardFlag;
    destination.hollinCompleted = source.hollinCompleted;
    destination.umbraneCompleted = source.umbraneCompleted;
    destination.worldCompleted = source.worldCompleted;
    destination.innSignedIn = source.innSignedIn;
    destination.headerMemberCount = source.headerMemberCount;
    destination.headerMemberCountMirror = source.headerMemberCountMirror;
    destination.loadNotices = source.loadNotices;
}

// Being noexcept, this has no way to refuse: an exception escaping an assignment would end the
// program, so conflicts have to be found beforehand. Party membership, the roster's combat mark,
// sound options, the inn sign-in and the header counts are not written.
void VornWorld::publishEventParty(VornPartyState& live, const VornPartyState& prepared) const noexcept {
    for (std::size_t slot = 0; slot < VornRoster::kSize; ++slot) {
        vornEventCopyOwnedCharacter(live.roster.characters[slot], prepared.roster.characters[slot]);
        eventPartyAssignWhenBoth(live.roster.combatInputs[slot], prepared.roster.combatInputs[slot]);
    }
    // Assigned unconditionally, unlike the economy and purse below, which follow the both-present
    // rule and so are neither created nor removed by a publication.
    live.gameplayContext = prepared.gameplayContext;
    live.worldFlags = prepared.worldFlags;
    live.food = prepared.food;
    live.playTimeSeconds = prepared.playTimeSeconds;
    live.questItems.counts = prepared.questItems.counts;
    eventPartyAssignWhenBoth(live.serviceEconomy, prepared.serviceEconomy);
    eventPartyAssignWhenBoth(live.purse, prepared.purse);
}

}  // namespace kestrin
