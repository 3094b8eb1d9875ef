// Event party copies: the fresh party an event works on, and what of it an
// accepted event writes back into the live party.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "model/event_party.h"
#include "model/game_flags.h"
#include "model/party_state.h"
#include "model/restore_guard.h"
#include "model/state_comparison.h"
#include "model/world.h"
#include "support/host/thrown_message.h"
#include "support/model/characters.h"
#include "support/model/world_loaders.h"

namespace kestrin {
namespace {

// A live party with two members, a purse, quest data and combat inputs in slot 2.
void eventPartyFill(VornPartyState& party) {
    // Each slot gets its own number as identity, so otherwise identical characters can be told
    // apart when rosters are compared.
    for (std::size_t slot = 0; slot < VornRoster::kSize; ++slot) {
        party.roster.characters[slot] = test::plainCharacter();
        party.roster.characters[slot].identity = static_cast<std::uint8_t>(slot);
    }
    party.roster.characters[3].name = "Brannoc";
    test::putItem(party.roster.characters[3].weapons, 0, 1, 17, 0);
    party.roster.combatInputs[2] = test::plainInputs();
    // Members are roster slot numbers, not characters. Slot 3 is the one with the name and weapon,
    // slot 2 the one with combat inputs.
    party.party.members = std::vector<std::uint8_t>{3, 2};
    party.purse = VornPurse{500, 7};
    party.food = 40;
    party.questItems.counts[4] = 2;
    party.questFlags.set(1, 5);
    party.loadNotices = std::vector<std::string>{"note"};
}

// Supplies a detached world and a filled live party to each test. The world comes from the
// loaders, and since members are destroyed in reverse order, declaring the loaders first keeps
// them alive until the world is gone.
struct EventPartyOwners {
    EventPartyOwners() {
        world = loaders.world();
        // Copying an event party is refused unless the world is detached, even when the
        // destination is fresh.
        world->detached = true;
        eventPartyFill(live);
    }

    fixtures::CountingLoaders loaders;
    std::unique_ptr<VornWorld> world;
    VornPartyState live;
};

// Each destination breaks a single condition: it has a member, its roster is marked for combat, it
// is lent out, or it is the source itself. All four get the same message.
TEST(VornEventParty, storageThatIsNotFreshIsRefusedBeforeAnyStore) {
    EventPartyOwners owners;
    VornPartyState member;
    member.party.members = std::vector<std::uint8_t>{1};
    VornPartyState marked;
    marked.roster.combatMarked = true;
    VornPartyState lent;
    VornGameFlags flags;
    VornCamera camera;
    // The borrow lends `lent` to the world and must live through the loop, since that party is
    // otherwise as fresh as a default one.
    const VornWorld::GameplayBorrow borrow(*owners.world, lent, camera, flags);

    const std::vector<std::pair<const char*, VornPartyState*>> destinations = {
        {"active member", &member}, {"combat roster", &marked}, {"lent", &lent}, {"same object", &owners.live}};
    for (const auto& [name, destination] : destinations) {
        SCOPED_TRACE(name);
        // `destination` is a structured binding, which C++17 does not let a lambda capture by name
        // or by default. The init-capture binds a separate reference to it instead.
        EXPECT_EQ(test::thrownBy([&, &destination = destination] { owners.world->copyEventParty(owners.live, *destination); }),
                  "Event party preparation requires fresh detached storage");
        // Food shows whether anything was stored: the live party has 40 and the other destinations
        // start at 0, so a partial copy would leave 40 behind in them.
        EXPECT_EQ(destination->food, destination == &owners.live ? 40 : 0);
    }

    owners.world->detached = false;
    VornPartyState fresh;
    EXPECT_EQ(test::thrownBy([&] { owners.world->copyEventParty(owners.live, fresh); }),
              "Event party preparation requires fresh detached storage");
    EXPECT_FALSE(fresh.purse.has_value());
}

TEST(VornEventParty, aCopyEqualsItsSourceButKeepsItsOwnIdentity) {
    EventPartyOwners owners;
    VornPartyState copy;
    owners.world->copyEventParty(owners.live, copy);
    for (std::size_t slot = 0; slot < VornRoster::kSize; ++slot) {
        // Content must match slot by slot, while the owner identities of both party and roster,
        // checked below, must stay the copy's own.
        EXPECT_TRUE(vorn_state::sameCharacter(copy.roster.characters[slot], owners.live.roster.characters[slot]));
        EXPECT_EQ(copy.roster.combatInputs[slot], owners.live.roster.combatInputs[slot]);
    }
    EXPECT_EQ(copy.party.members, owners.live.party.members);
    EXPECT_EQ(copy.purse, owners.live.purse);
    EXPECT_EQ(copy.questFlags, owners.live.questFlags);
    EXPECT_EQ(copy.loadNotices, owners.live.loadNotices);
    EXPECT_NE(copy.ownerIdentity, owners.live.ownerIdentity);
    EXPECT_NE(copy.roster.ownerIdentity, owners.live.roster.ownerIdentity);

    // Combat inputs already in the destination are refused with a message of their own, so this
    // check is separate from the one for fresh storage.
    VornPartyState supplied;
    supplied.roster.combatInputs[4] = test::plainInputs();
    EXPECT_EQ(test::thrownBy([&] { owners.world->copyEventParty(owners.live, supplied); }),
              "Event party supplements already exist");
}

// The prepared copy is changed both in parts that are written back and in parts that are not.
// Weapons, awards, experience, food and quest item counts reach the live party; the name, quest
// flags and member list keep their live values.
TEST(VornEventParty, publicationWritesOnlyTheEventOwnedParts) {
    EventPartyOwners owners;
    // The purse is removed before the copy is made. The prepared party gains one later, and
    // publishing must not create a purse where the live party has none.
    owners.live.purse = std::nullopt;
    VornPartyState prepared;
    owners.world->copyEventParty(owners.live, prepared);
    prepared.roster.characters[3].weapons[0] = VornItem{};
    prepared.roster.characters[3].name = "Renamed";
    prepared.roster.characters[3].awards[9] = 1;
    prepared.roster.combatInputs[2]->experience = 900;
    // Slot 7 has no combat inputs in the live party, so these must be left out, whereas slot 2 has
    // them on both sides and takes the new experience.
    prepared.roster.combatInputs[7] = test::plainInputs();
    prepared.purse = VornPurse{1, 1};
    prepared.food = 12;
    prepared.questItems.counts[4] = 0;
    prepared.questFlags.clear(1, 5);
    prepared.party.members = std::vector<std::uint8_t>{2};

    VornGameFlags flags;
    VornCamera camera;
    // The guard has to be taken before publishing. That it is no longer current afterwards shows
    // that publishing counts as a change to the state it watches.
    const VornRestoreGuard guard(*owners.world, owners.live, camera, flags);
    owners.world->publishEventParty(owners.live, prepared);
    EXPECT_FALSE(guard.current());

    const VornCharacter& published = owners.live.roster.characters[3];
    EXPECT_EQ(published.weapons[0], VornItem{});
    EXPECT_EQ(published.awards[9], 1);
    EXPECT_EQ(published.name, "Brannoc");
    EXPECT_EQ(owners.live.roster.combatInputs[2]->experience, 900u);
    EXPECT_FALSE(owners.live.roster.combatInputs[7].has_value());
    EXPECT_FALSE(owners.live.purse.has_value());
    EXPECT_EQ(owners.live.food, 12);
    EXPECT_EQ(owners.live.questItems.counts[4], 0u);
    EXPECT_TRUE(owners.live.questFlags.isSet(1, 5));
    EXPECT_EQ(owners.live.party.members, (std::vector<std::uint8_t>{3, 2}));
}

// The destination comes first in the call. Level and spell book are taken from the source, and a
// missing book is replaced by the source's present one, while birth year and selected spell stay
// as the destination had them.
TEST(VornEventParty, theOwnedCharacterCopyLeavesRosterFieldsAlone) {
    VornCharacter source = test::plainCharacter();
    source.levelPermanent = 9;
    source.learnedSpells = VornMutableArray<std::uint8_t, 39>{};
    source.birthYear = 700;
    source.selectedSpell = 3;
    VornCharacter destination = test::plainCharacter();
    destination.learnedSpells = std::nullopt;
    vornEventCopyOwnedCharacter(destination, source);
    EXPECT_EQ(destination.levelPermanent, 9);
    EXPECT_TRUE(destination.learnedSpells.has_value());
    // This and the next check work only while the plain character's own values differ from 700 and
    // 3. If that fixture changes, choose other source values here.
    EXPECT_NE(destination.birthYear, 700);
    EXPECT_NE(destination.selectedSpell, 3);
}

}  // namespace
}  // namespace kestrin
