// Roster, active party and party state: construction with owner identities,
// the combat-roster refusals, copying, moving, swapping and publication.
#include "model/party_state.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

#include "model/process_counter.h"

namespace kestrin {

// The counter is a function-local static, built on the first call, so an owner constructed during
// another file's static initialisation still finds it ready.
std::atomic<std::uint64_t>& vornOwnerIdentityCounter() {
    static std::atomic<std::uint64_t> counter{1};
    return counter;
}

// The first owner takes 1. Both constructors call this while initialising `ownerIdentity`, so when
// the numbers run out the exception ends the construction and no owner exists without an identity.
std::uint64_t vornNextOwnerIdentity() {
    return vornTakeNumber(vornOwnerIdentityCounter(), "party owner identity exhausted");
}

namespace party_detail {

void throwInactiveLane() {
    throw std::out_of_range("Inactive party lane");
}

void throwTooManyLanes() {
    throw std::invalid_argument("Too many party lanes");
}

}  // namespace party_detail

// --- roster -----------------------------------------------------------------

VornRoster::VornRoster() : ownerIdentity(vornNextOwnerIdentity()) {}

// Delegating to the default constructor takes the identity before the source is checked, so a
// refused copy still uses up a number, which is not handed out again.
VornRoster::VornRoster(const VornRoster& source) : VornRoster() {
    requireOrdinary(source);
    for (std::size_t i = 0; i < kSize; ++i) {
        characters[i] = source.characters[i];
    }
}

// Moves slot by slot, so the source's slots hold whatever a moved-from character holds. The party
// state's move differs: it swaps with a default object.
VornRoster::VornRoster(VornRoster&& source) : VornRoster() {
    requireOrdinary(source);
    for (std::size_t i = 0; i < kSize; ++i) {
        characters[i] = std::move(source.characters[i]);
    }
}

VornRoster& VornRoster::operator=(const VornRoster& source) {
    requireOrdinary(*this);
    requireOrdinary(source);
    // All copying happens in the temporary, so an exception here leaves this roster untouched. The
    // swap then hands the old characters to the temporary, which destroys them.
    VornRoster temporary(source);
    swapOrdinary(temporary);
    return *this;
}

VornRoster& VornRoster::operator=(VornRoster&& source) {
    requireOrdinary(*this);
    requireOrdinary(source);
    VornRoster temporary(std::move(source));
    swapOrdinary(temporary);
    return *this;
}

void VornRoster::requireOrdinary(const VornRoster& roster) {
    if (roster.combatMarked) {
        // The mark is tested first, so a roster that is marked and also holds supplements reports
        // the mark.
        throw std::logic_error("marked combat roster cannot be copied, moved or replaced");
    }
    const bool supplemented = std::any_of(roster.combatInputs.begin(), roster.combatInputs.end(),
                                          [](const auto& inputs) { return inputs.has_value(); });
    if (supplemented) {
        throw std::logic_error("detached combat supplements cannot be copied, moved or replaced");
    }
}

VornCharacter& VornRoster::at(std::size_t identity) {
    // The parameter is unsigned, so a negative number passed in arrives as a huge one and is
    // refused too.
    if (identity >= kSize) {
        throw std::out_of_range("Vorn roster identity out of range");
    }
    return characters[identity];
}

const VornCharacter& VornRoster::at(std::size_t identity) const {
    // Casting const away is harmless here: the other overload only checks and returns a reference,
    // which becomes const again on return.
    return const_cast<VornRoster&>(*this).at(identity);
}

void VornRoster::swap(VornRoster& other) {
    requireOrdinary(*this);
    requireOrdinary(other);
    swapOrdinary(other);
}

void VornRoster::swapOrdinary(VornRoster& other) {
    for (std::size_t i = 0; i < kSize; ++i) {
        std::swap(characters[i], other.characters[i]);
    }
    // Restore guards compare these counters, so an exchange counts as a change even when both
    // rosters held equal characters.
    ++revision;
    ++other.revision;
}

// --- active party -----------------------------------------------------------

VornParty VornParty::fromRosterIds(const std::vector<std::uint8_t>& ids) {
    if (ids.size() > VornPartyLanes<std::uint8_t>::kLanes) {
        throw std::invalid_argument("active party has more than six members");
    }
    // Identities 0 to 29 pass. An empty list passes both checks and gives a party without members.
    if (std::any_of(ids.begin(), ids.end(), [](std::uint8_t id) { return id >= VornRoster::kSize; })) {
        throw std::invalid_argument("active party has an invalid roster identity");
    }
    VornParty party;
    party.members = ids;
    return party;
}

// Two lookups, each with its own check: with members 4 and 9, index 1 gives character 9 of the
// roster and index 2 throws.
VornCharacter& VornParty::member(VornRoster& roster, std::size_t index) const {
    if (index >= members.size()) {
        throw std::out_of_range("Party index outside the active Vorn party");
    }
    return roster.at(members[index]);
}

const VornCharacter& VornParty::member(const VornRoster& roster, std::size_t index) const {
    return member(const_cast<VornRoster&>(roster), index);
}

VornPartyLanes<std::uint8_t> VornParty::activeOrder() const {
    // `members` is public and can be filled without fromRosterIds, so the size is checked again
    // before the loop writes into the six fixed lanes.
    if (members.size() > VornPartyLanes<std::uint8_t>::kLanes) {
        party_detail::throwTooManyLanes();
    }
    VornPartyLanes<std::uint8_t> order;
    for (std::size_t i = 0; i < members.size(); ++i) {
        order.lanes[i] = members[i];
    }
    // Set directly because setCount exists only for lanes of characters or combat inputs.
    order.count = members.size();
    return order;
}

VornParty VornParty::dismissed(std::size_t index) const {
    // Raising the index to at least 1 joins both conditions in one test. With one member, index 0
    // becomes 1 and is refused; with two members, index 0 or 1 passes and 2 is refused. An empty
    // party always fails.
    if (std::max<std::size_t>(index, 1) >= members.size()) {
        throw std::invalid_argument("Invalid Dismiss selection");
    }
    VornParty result;
    result.dismissedList = dismissedList;
    result.dismissedList.push_back(members[index]);
    result.members = members;
    // Later members move up one place: 4, 9, 2 without index 1 becomes 4, 2. This party is
    // unchanged, so the caller has to store the result.
    result.members.erase(index);
    return result;
}

VornParty VornParty::reordered(const std::vector<std::uint8_t>& ids) const {
    // The new order is not compared with the present members, so a caller can add or drop someone
    // without the dismissed list showing it.
    VornParty result = fromRosterIds(ids);
    result.dismissedList = dismissedList;
    return result;
}

// --- party state ------------------------------------------------------------

VornPartyState::VornPartyState() : ownerIdentity(vornNextOwnerIdentity()) {}

VornPartyState::VornPartyState(const VornPartyState& source) : VornPartyState() {
    VornRoster::requireOrdinary(source.roster);
    copyOrdinary(source);
}

VornPartyState::VornPartyState(VornPartyState&& source) : VornPartyState() {
    VornRoster::requireOrdinary(source.roster);
    // The swap raises the source's revisions as well, so a guard watching the source notices that
    // its state was taken.
    swapOrdinary(source);
}

VornPartyState& VornPartyState::operator=(const VornPartyState& source) {
    VornRoster::requireOrdinary(roster);
    VornRoster::requireOrdinary(source.roster);
    // Building the copy first means a failure leaves this state as it was; the swap comes only
    // once the copy is complete.
    VornPartyState temporary(source);
    swapOrdinary(temporary);
    return *this;
}

VornPartyState& VornPartyState::operator=(VornPartyState&& source) {
    VornRoster::requireOrdinary(roster);
    VornRoster::requireOrdinary(source.roster);
    VornPartyState temporary(std::move(source));
    swapOrdinary(temporary);
    return *this;
}

// Assigns field by field and may stop halfway on an exception, so it suits only an object still
// under construction. A new ordinary field belongs here and in swapOrdinary, or copies and swaps
// will lose it.
void VornPartyState::copyOrdinary(const VornPartyState& source) {
    for (std::size_t i = 0; i < VornRoster::kSize; ++i) {
        // Copies the characters directly, since assigning the whole roster would build a temporary
        // roster, use up another identity and raise the revision.
        roster.characters[i] = source.roster.characters[i];
    }
    gameplayContext = source.gameplayContext;
    purse = source.purse;
    playTimeSeconds = source.playTimeSeconds;
    hollinCompleted = source.hollinCompleted;
    umbraneCompleted = source.umbraneCompleted;
    worldCompleted = source.worldCompleted;
    serviceEconomy = source.serviceEconomy;
    party = source.party;
    questItems = source.questItems;
    questFlags = source.questFlags;
    worldFlags = source.worldFlags;
    headerMemberCount = source.headerMemberCount;
    headerMemberCountMirror = source.headerMemberCountMirror;
    loadNotices = source.loadNotices;
    innSignedIn = source.innSignedIn;
    food = source.food;
    soundOptions = source.soundOptions;
    rewardFlag = source.rewardFlag;
}

void VornPartyState::swap(VornPartyState& other) {
    VornRoster::requireOrdinary(roster);
    VornRoster::requireOrdinary(other.roster);
    swapOrdinary(other);
}

void VornPartyState::swapOrdinary(VornPartyState& other) {
    // This call raises the two roster revisions; the increments at the end raise those of the
    // party states.
    roster.swapOrdinary(other.roster);
    gameplayContext.swap(other.gameplayContext);
    purse.swap(other.purse);
    playTimeSeconds.swap(other.playTimeSeconds);
    hollinCompleted.swap(other.hollinCompleted);
    umbraneCompleted.swap(other.umbraneCompleted);
    worldCompleted.swap(other.worldCompleted);
    serviceEconomy.swap(other.serviceEconomy);
    party.dismissedList.swap(other.party.dismissedList);
    party.members.swap(other.party.members);
    questItems.counts.swap(other.questItems.counts);
    questFlags.flags.swap(other.questFlags.flags);
    worldFlags.swap(other.worldFlags);
    headerMemberCount.swap(other.headerMemberCount);
    headerMemberCountMirror.swap(other.headerMemberCountMirror);
    loadNotices.swap(other.loadNotices);
    innSignedIn.swap(other.innSignedIn);
    food.swap(other.food);
    soundOptions.swap(other.soundOptions);
    rewardFlag.swap(other.rewardFlag);
    ++revision;
    ++other.revision;
}

void VornPartyState::publishCompleted(VornPartyState& prepared) {
    // The unchecked swap is needed because a prepared state may carry supplements, which the
    // checked swap would refuse.
    swapOrdinary(prepared);
    for (std::size_t i = 0; i < VornRoster::kSize; ++i) {
        roster.combatInputs[i].swap(prepared.roster.combatInputs[i]);
    }
    // From here on requireOrdinary refuses this roster, so the state can no longer be copied,
    // moved or swapped by the checked operations.
    roster.combatMarked = true;
}

}  // namespace kestrin
