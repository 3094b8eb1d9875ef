// The fight's turn order: the three contact slots filled from the monsters on
// the party's cell, the speed of every lane, the acting order of the nine
// positions, the choice of the next actor and phase, and the two tests of
// whether the party can still fight.
#include <algorithm>
#include <stdexcept>

#include "model/character_rules.h"
#include "rules/combat_impl.h"

namespace kestrin {

namespace {

constexpr std::size_t kSpeedByte = 23;

// Accepts the raw values 0 and 2 through 5. The unsigned cast also refuses a negative value, since
// it turns into a very large one.
bool combatContactStatus(VornActorStatus status) {
    const auto value = static_cast<std::uint32_t>(status);
    return value == 0 || (value >= 2 && value <= 5);
}

}  // namespace

// Relies on the declared order of the conditions: whatever sorts up to and including Confused
// still fights. Good is tested on its own, so it counts wherever it stands in the enumeration.
// Reordering the conditions would change who can fight.
bool VornCombat::Impl::inFight(std::size_t lane) const {
    const VornCondition worst = character(lane).worstCondition();
    return worst <= VornCondition::Confused || worst == VornCondition::Good;
}

// Looks at each lane whether or not its participants bit is set. A party with no lanes counts as
// defeated.
bool VornCombat::Impl::defeated() const {
    for (std::size_t lane = 0; lane < lanes.count; ++lane) {
        if (inFight(lane)) {
            return false;
        }
    }
    return true;
}

// Narrower than defeated(): with participants 0b0010, lane 1 down and lane 0 fit, this is false
// while defeated() is false too, and selectNext() then disengages.
bool VornCombat::Impl::continuingParticipants() const {
    for (std::size_t lane = 0; lane < lanes.count; ++lane) {
        if ((participants >> lane & 1u) != 0 && inFight(lane)) {
            return true;
        }
    }
    return false;
}

// Refills the contact slots from the current monster list and carries the acted flags and the
// current participant over by identity, not by slot. If A, B and C hold positions 6, 7 and 8 and A
// dies, B moves to position 6 with its own flag, and a participant of 7 becomes 6.
void VornCombat::Impl::reconcile() {
    const auto oldContacts = contacts;
    // Both the old slots and their flags are copied first, because the loop below overwrites acted
    // while it still looks up old values.
    const std::array<bool, 3> oldActed{acted[6], acted[7], acted[8]};
    std::optional<VornMonsterIdentity> acting;
    if (participant >= kFirstContact && participant < static_cast<std::int32_t>(kPositions)) {
        const auto& slot = oldContacts[static_cast<std::size_t>(participant - kFirstContact)];
        if (slot) {
            acting = slot->identity;
        }
    }
    // Slots are filled without gaps in list order, so an empty contacts[0] means there is no
    // contact at all. selectNext() depends on that.
    contacts = {};
    std::size_t filled = 0;
    const std::vector<VornActor>& monsters = world->session.mutableMonsters(camera->map);
    for (std::size_t index = 0; index < monsters.size() && filled < contacts.size(); ++index) {
        const VornActor& actor = monsters[index];
        if (actor.x == camera->x && actor.y == camera->y && actor.hp > 0 && actor.life == VornActor::kLive &&
            combatContactStatus(actor.condition)) {
            contacts[filled++] = Contact{actor.identity, index};
        }
    }
    for (std::size_t slot = 0; slot < contacts.size(); ++slot) {
        // A monster that was in no slot before starts as not having acted, so it can still get a
        // turn in this round.
        bool flag = false;
        for (std::size_t old = 0; old < oldContacts.size(); ++old) {
            if (contacts[slot] && oldContacts[old] && oldContacts[old]->identity == contacts[slot]->identity) {
                flag = oldActed[old];
            }
        }
        acted[kFirstContact + slot] = flag;
        if (acting && contacts[slot] && contacts[slot]->identity == *acting) {
            participant = kFirstContact + static_cast<std::int32_t>(slot);
        }
    }
    const bool targetKept = selectedTarget && std::any_of(contacts.begin(), contacts.end(), [&](const auto& slot) {
                                return slot && *slot == *selectedTarget;
                            });
    if (!targetKept) {
        // Falls back to the first contact, which leaves the target empty when there is none.
        selectedTarget = contacts[0];
    }
}

void VornCombat::Impl::computeSpeeds() { speeds = speedsFor(party->roster.characters); }

// An empty slot and an actor without a record both give 0. The index stored by reconcile() must
// still fit the actor list, otherwise at() throws.
std::int32_t VornCombat::Impl::contactSpeed(std::size_t slot) const {
    if (!contacts[slot]) {
        return 0;
    }
    const std::vector<VornActor>& monsters = world->session.regionalActors(camera->map);
    const VornActor& actor = monsters.at(contacts[slot]->index);
    return actor.record ? actor.record->bytes[kSpeedByte].get() : 0;
}

// Rebuilds the whole order from the speeds of lanes and contacts. With two lanes of speed 12 and
// 15 and one contact of speed 15, the order is 1, 6, 0 and then the zero keys 2, 3, 4, 5, 7, 8. A
// negative speed sorts behind the zeros.
void VornCombat::Impl::sortOrder() {
    std::array<std::int32_t, kPositions> keys{};
    for (std::size_t p = 0; p < kLanes; ++p) {
        keys[p] = p < lanes.count ? speeds[p] : 0;
    }
    for (std::size_t slot = 0; slot < contacts.size(); ++slot) {
        keys[kFirstContact + slot] = contactSpeed(slot);
    }
    for (std::size_t p = 0; p < kPositions; ++p) {
        order[p] = static_cast<std::int32_t>(p);
    }
    // Higher key first, the lower position among equals: a strict order.
    std::sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
        return keys[a] != keys[b] ? keys[a] > keys[b] : a < b;
    });
}

void VornCombat::Impl::selectNext() {
    const auto choose = [this](std::int32_t who, std::uint32_t nextPhase, std::uint32_t nextPending) {
        participant = who;
        phase = nextPhase;
        pending = nextPending;
    };
    if (defeated()) {
        return choose(-1, Defeated, None);
    }
    if (!contacts[0]) {
        // With no contact left but round movement still owed, control falls through to the scan,
        // so the remaining members are taken one by one as automatic steps.
        if (!roundMovementOwed) {
            return choose(-1, EndDue, End);
        }
    } else if (!continuingParticipants()) {
        // A cause recorded earlier is kept; 2 is only filled in when there is none.
        if (exitCause == 0) {
            exitCause = 2;
        }
        return choose(-1, Disengaging, roundMovementOwed ? NextRound : Disengagement);
    }
    // The scan starts from the front on each call, so the acted flags alone keep a position from
    // being chosen twice.
    for (const std::int32_t p : order) {
        const auto position = static_cast<std::size_t>(p);
        if (acted[position]) {
            continue;
        }
        if (p < kFirstContact) {
            if (position >= lanes.count || (participants >> position & 1u) == 0) {
                continue;
            }
            // Marking the member as acted uses up the turn: recovering later does not bring it
            // back while the mark stands.
            if (!character(position).canAct() || speeds[position] == 0) {
                acted[position] = true;
                continue;
            }
            // A negative speed is passed over without a mark, so the member can still be chosen if
            // the speed changes before the round closes.
            if (speeds[position] < 0) {
                continue;
            }
            return roundMovementOwed ? choose(p, AutomaticStep, NextRound) : choose(p, MemberTurn, None);
        }
        if (contacts[position - kFirstContact]) {
            return choose(p, MonsterTurn, Attack);
        }
    }
    choose(-1, AutomaticStep, NextRound);
}

}  // namespace kestrin
