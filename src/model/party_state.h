// The party side of a game: the roster of thirty characters with their combat
// supplements, the active party of up to six, the quest banks, the world
// flags, money, food, calendar context, merchant economy, the completion marks
// of the endings and a few switches. The loaders build one, the saves capture
// and restore it, and every gameplay flow reads it and publishes into it.
//
// Every roster and party state takes its own owner identity when constructed
// (copies included) and counts a revision on every swap of its contents. A
// roster that holds combat supplements, or is marked as the journey's combat
// roster, refuses to be copied, moved or replaced by the checked operations;
// such a refusal comes before anything is changed.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "model/borrow_owner.h"
#include "model/character.h"
#include "model/quest_banks.h"
#include "model/sound_options.h"
#include "model/watched_values.h"
#include "model/world_flags.h"
#include "rules/gameplay_context.h"
#include "rules/purse.h"
#include "rules/service_economy.h"

namespace kestrin {

// The process-wide counter behind owner identities; it starts at 1, so 0 is
// never an identity.
std::atomic<std::uint64_t>& vornOwnerIdentityCounter();

// Hands out the counter's value and advances it; at the largest u64 it throws
// std::overflow_error "party owner identity exhausted" and hands out nothing.
std::uint64_t vornNextOwnerIdentity();

class VornRoster {
public:
    static constexpr std::size_t kSize = 30;

    VornRoster();
    // A fresh roster (new identity) holding the source's characters; the
    // source must be ordinary.
    VornRoster(const VornRoster& source);
    VornRoster(VornRoster&& source);
    // Both rosters must be ordinary; this roster keeps its identity, lend
    // token and (absent) supplements and takes the characters.
    VornRoster& operator=(const VornRoster& source);
    VornRoster& operator=(VornRoster&& source);

    // std::logic_error "marked combat roster cannot be copied, moved or
    // replaced" for a marked roster, else "detached combat supplements cannot
    // be copied, moved or replaced" when any supplement is present.
    static void requireOrdinary(const VornRoster& roster);

    // std::out_of_range "Vorn roster identity out of range" from 30 on.
    VornCharacter& at(std::size_t identity);
    const VornCharacter& at(std::size_t identity) const;

    // Checked exchange of the characters.
    void swap(VornRoster& other);
    // Exchanges the characters slot by slot and raises both revisions;
    // checks nothing.
    void swapOrdinary(VornRoster& other);

    mutable VornGameplayBorrowOwner borrowOwner;
    const std::uint64_t ownerIdentity;
    VornMutable<std::uint64_t> revision;
    VornMutable<bool> combatMarked;
    std::array<VornMutableOptional<VornCombatInputs>, kSize> combatInputs;
    std::array<VornCharacter, kSize> characters;  // index = identity
};

namespace party_detail {
[[noreturn]] void throwInactiveLane();
[[noreturn]] void throwTooManyLanes();
}  // namespace party_detail

// The fixed six-lane form of the active party that the rules work on.
template <typename T>
struct VornPartyLanes {
    static constexpr std::uint64_t kLanes = 6;

    // std::out_of_range "Inactive party lane" unless the lane is below count.
    T& at(std::size_t lane) {
        checkLane(lane);
        return lanes[lane];
    }
    const T& at(std::size_t lane) const {
        checkLane(lane);
        return lanes[lane];
    }
    // std::invalid_argument "Too many party lanes" above six.
    void setCount(std::uint64_t active)
        requires(std::is_same_v<T, VornCharacter> || std::is_same_v<T, VornCombatInputs>)
    {
        if (active > kLanes) {
            party_detail::throwTooManyLanes();
        }
        count = active;
    }

    std::array<T, kLanes> lanes{};
    std::uint64_t count = 0;

private:
    void checkLane(std::size_t lane) const {
        if (lane >= count) {
            party_detail::throwInactiveLane();
        }
    }
};

// The active party as roster identities: the members in marching order and
// those dismissed, in the order of dismissal.
class VornParty {
public:
    // std::invalid_argument "active party has more than six members" for
    // seven or more, "active party has an invalid roster identity" for an
    // identity of 30 or more. Repeats are left to the journey and save
    // validators.
    static VornParty fromRosterIds(const std::vector<std::uint8_t>& ids);

    // The character at an active position: std::out_of_range "Party index
    // outside the active Vorn party" past the members, the roster's error for
    // a stored identity of 30 or more.
    const VornCharacter& member(const VornRoster& roster, std::size_t index) const;
    VornCharacter& member(VornRoster& roster, std::size_t index) const;

    // The members in lanes 0 onward, unused lanes 0; std::invalid_argument
    // "Too many party lanes" beyond six members.
    VornPartyLanes<std::uint8_t> activeOrder() const;

    // A new party without the member at `index`, its identity appended to the
    // dismissed list; std::invalid_argument "Invalid Dismiss selection" unless
    // the index names a member and one member stays.
    VornParty dismissed(std::size_t index) const;

    // A new party in the given order (checked as fromRosterIds) keeping this
    // party's dismissed list.
    VornParty reordered(const std::vector<std::uint8_t>& ids) const;

    // The dismissed identities (the list the dismissal above appends to).
    VornMutableVector<std::uint8_t> dismissedList;
    VornMutableVector<std::uint8_t> members;

    bool operator==(const VornParty&) const = default;
};

class VornPartyState {
public:
    // Default values: no optional member, thirty default characters, no
    // supplements, an empty party, zero banks, sound options 1, 1, 0, 1.
    // Takes the roster's identity first, then its own.
    VornPartyState();
    // Fresh identities; the source's roster must be ordinary; copies the
    // ordinary state.
    VornPartyState(const VornPartyState& source);
    // Fresh identities; takes the source's ordinary state, leaving the source
    // with the default one.
    VornPartyState(VornPartyState&& source);
    // Both rosters must be ordinary; this object keeps its identities, lend
    // tokens, supplements and mark.
    VornPartyState& operator=(const VornPartyState& source);
    VornPartyState& operator=(VornPartyState&& source);

    // Checked exchange of the ordinary state.
    void swap(VornPartyState& other);
    // Exchanges everything but the lend tokens, identities, revisions, the
    // roster's mark and its supplements; raises both roster revisions and
    // both party-state revisions. Checks nothing.
    void swapOrdinary(VornPartyState& other);
    // Installs a prepared, completed state: its ordinary state and its combat
    // supplements come here (this object's go to `prepared`) and this roster
    // becomes the marked combat roster. Never fails.
    void publishCompleted(VornPartyState& prepared);

    VornMutableOptional<VornGameplayContext> gameplayContext;
    VornMutableOptional<VornPurse> purse;
    VornMutable<std::int32_t> playTimeSeconds;
    VornMutable<std::uint8_t> hollinCompleted;
    VornMutable<std::uint8_t> umbraneCompleted;
    VornMutable<std::uint8_t> worldCompleted;
    VornMutableOptional<VornServiceEconomy> serviceEconomy;
    VornRoster roster;
    VornParty party;
    VornQuestItems questItems;
    VornQuestFlags questFlags;
    VornMutableOptional<VornWorldFlags> worldFlags;
    VornMutable<std::uint8_t> headerMemberCount;        // byte 0 of the party file
    VornMutable<std::uint8_t> headerMemberCountMirror;  // byte 1 of the party file
    VornMutableVector<std::string> loadNotices;
    VornMutable<bool> innSignedIn;
    VornMutable<std::uint16_t> food;
    VornMutable<VornSoundOptions> soundOptions;
    mutable VornGameplayBorrowOwner borrowOwner;
    const std::uint64_t ownerIdentity;
    VornMutable<std::uint64_t> revision;

private:
    // Copies the ordinary state of an ordinary source into this fresh object.
    void copyOrdinary(const VornPartyState& source);
};

}  // namespace kestrin
