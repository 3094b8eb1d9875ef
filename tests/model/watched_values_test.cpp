// Watched values: same layout as the plain values, announcements on every
// store and none on construction, equality against plain values, and the
// party model's records seen dirty through every kind of store.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/character.h"
#include "model/game_flags.h"
#include "model/party_state.h"
#include "model/quest_banks.h"
#include "model/watched_values.h"
#include "rules/gameplay_context.h"
#include "rules/purse.h"
#include "rules/service_economy.h"
#include "support/host/thrown_message.h"
#include "support/model/watch_probe.h"

namespace kestrin {
namespace {

using test::expectEveryStoreAnnounced;
using test::NamedStore;
using test::WatchProbe;

// The wrappers must add no bytes of their own, so that records keep the layout of their plain
// fields and a watch over a wrapper covers just its value. The array of 85 four-byte elements, for
// example, takes 85 * 4 = 340 bytes.
static_assert(sizeof(VornMutable<std::uint8_t>) == 1);
static_assert(sizeof(VornMutable<std::uint16_t>) == 2);
static_assert(sizeof(VornMutable<std::int32_t>) == 4);
static_assert(sizeof(VornMutable<std::string>) == sizeof(std::string));
static_assert(sizeof(VornMutableArray<bool, 512>) == 512);
static_assert(sizeof(VornMutableArray<unsigned int, 85>) == 340);
static_assert(sizeof(VornMutableVector<unsigned char>) == sizeof(std::vector<unsigned char>));
static_assert(sizeof(VornMutableOptional<VornPurse>) == sizeof(std::optional<VornPurse>));
static_assert(sizeof(VornItem) == 4);

TEST(VornMutable, announcesEveryStoreButNoConstruction) {
    // The value under test starts at 3, so one of the stores writes 3 over 3. It must be announced
    // all the same: what counts is the store, not a change of value.
    const std::vector<NamedStore<VornMutable<std::uint16_t>>> stores = {
        {"assign value", [](auto& v) { v = 7; }},
        {"assign same value", [](auto& v) { v = 3; }},
        {"copy assign", [](auto& v) { v = VornMutable<std::uint16_t>(9); }},
        {"add", [](auto& v) { v += 2; }},
        {"subtract", [](auto& v) { v -= 1; }},
        {"or", [](auto& v) { v |= 8; }},
        {"increment", [](auto& v) { ++v; }},
        {"post decrement", [](auto& v) { v--; }},
        {"swap", [](auto& v) {
             // The partner is a separate local value, so the announcement has to cover the storage
             // of v itself.
             VornMutable<std::uint16_t> other(5);
             v.swap(other);
         }},
    };
    expectEveryStoreAnnounced<VornMutable<std::uint16_t>>(
        [] { return std::make_unique<VornMutable<std::uint16_t>>(3); }, stores);
}

TEST(VornMutable, storesTheValueAndComparesAsThePlainValue) {
    VornMutable<std::uint8_t> value(250);
    // 250 + 10 = 260, and 260 - 256 = 4.
    value += 10;  // wraps like the byte it is
    EXPECT_EQ(value, 4);
    VornMutable<std::uint32_t> big(4000000000u);
    EXPECT_FALSE(big == -1);  // compared by value, not by converted bits
    VornMutable<std::string> name(std::string("Ardin"));
    EXPECT_EQ(name, "Ardin");
    EXPECT_EQ(name.get().size(), 5u);
    VornMutable<std::string> moved(std::move(name));
    EXPECT_EQ(moved, "Ardin");
}

TEST(VornMutable, aStoreIntoOneValueLeavesItsNeighbourUnseen) {
    std::array<VornMutable<std::uint32_t>, 2> pair{};
    // Only the second of two adjacent values is watched. A store into the first that announced
    // even one byte too many would make this probe dirty.
    WatchProbe probe(pair[1]);
    pair[0] = 5;
    EXPECT_FALSE(probe.dirty());
    pair[1] = 5;
    EXPECT_TRUE(probe.dirty());
}

TEST(VornMutableArray, announcesElementStoresAndComparesAllBytes) {
    auto flags = std::make_unique<VornMutableArray<bool, 512>>();
    // Element 300 is watched while element 299 is written, so an element store must announce that
    // element alone and not the whole array.
    WatchProbe probe(flags->at(300));
    (*flags)[299] = true;
    EXPECT_FALSE(probe.dirty());

    std::array<bool, 512> plain{};
    plain[299] = true;
    EXPECT_TRUE(*flags == plain);
    // The last element is the only difference, which shows that the comparison reaches the end of
    // the array.
    plain[511] = true;
    EXPECT_FALSE(*flags == plain);

    *flags = plain;  // whole assignment: element by element
    // Element 300 was false and is assigned false again, yet the probe is dirty, because the
    // assignment stores every element whether it differs or not.
    EXPECT_TRUE(probe.dirty());
    EXPECT_TRUE(*flags == plain);
    EXPECT_EQ(flags->plain(), plain);
}

TEST(VornMutableArray, refusesAnOutOfRangeElementNamingIndexAndSize) {
    VornMutableArray<unsigned int, 85> counts;
    // The valid indices run from 0 to 84, so 85 is the first one refused.
    const std::string message = test::thrownBy([&] { counts.at(85) = 1; });
    EXPECT_NE(message.find("85"), std::string::npos) << message;
    EXPECT_THROW(counts.at(85), std::out_of_range);
}

TEST(VornMutableVector, comparesLengthAndElementsInOrder) {
    const VornMutableVector<unsigned char> ids{1, 2};
    // The first two elements agree, so only the length can tell these apart.
    EXPECT_FALSE(ids == (std::vector<unsigned char>{1, 2, 3}));
    EXPECT_TRUE(ids == (std::vector<unsigned char>{1, 2}));
    EXPECT_FALSE(ids == (std::vector<unsigned char>{2, 1}));
}

TEST(VornMutableVector, announcesElementStoresTheElementAndReshapingTheVector) {
    // Over existing elements only the element storage is written.
    VornMutableVector<unsigned char> ids{1, 2, 3};
    WatchProbe elements;
    // The elements live in a buffer outside the vector object, so the two regions need separate
    // probes.
    elements.cover(ids.data(), ids.size());
    WatchProbe object(ids);
    // Three elements replace three, so the existing buffer is reused and the vector object itself
    // is not written.
    ids = std::vector<unsigned char>{4, 5, 6};
    EXPECT_TRUE(elements.dirty());
    EXPECT_FALSE(object.dirty());
    EXPECT_EQ(ids, (std::vector<unsigned char>{4, 5, 6}));

    // Growing and shrinking change the vector object's own pointers.
    const std::vector<NamedStore<VornMutableVector<unsigned char>>> reshapes = {
        {"grow by assignment", [](auto& v) { v = std::vector<unsigned char>{1, 2, 3, 4}; }},
        {"shrink by assignment", [](auto& v) { v = std::vector<unsigned char>{1}; }},
        {"push", [](auto& v) { v.push_back(9); }},
        {"pop", [](auto& v) { v.pop_back(); }},
        {"erase", [](auto& v) { v.erase(0); }},
        {"clear", [](auto& v) { v.clear(); }},
        {"move in", [](auto& v) { v = VornMutableVector<unsigned char>{7}; }},
        {"swap", [](auto& v) {
             // Both vectors exchange their buffers here, so v has to announce its own object
             // although its old elements are not overwritten.
             VornMutableVector<unsigned char> other{8};
             v.swap(other);
         }},
    };
    // Each store starts from three elements, so popping, erasing and shrinking have something to
    // remove.
    expectEveryStoreAnnounced<VornMutableVector<unsigned char>>(
        [] { return std::make_unique<VornMutableVector<unsigned char>>(VornMutableVector<unsigned char>{1, 2, 3}); },
        reshapes);
}

TEST(VornMutableVector, moveAssignmentAnnouncesTheSourceAndTakesItsBuffer) {
    VornMutableVector<unsigned char> target{1};
    VornMutableVector<unsigned char> source{4, 5};
    // Remembered before the move, because an equal address afterwards proves that the buffer was
    // handed over and not copied.
    const auto* buffer = source.data();
    WatchProbe probe(source);
    target = std::move(source);
    // Moving writes to the source as well, which gives up its buffer, so a watch over the source
    // must notice.
    EXPECT_TRUE(probe.dirty());
    EXPECT_EQ(target.data(), buffer);
    EXPECT_EQ(target, (std::vector<unsigned char>{4, 5}));
    EXPECT_TRUE(source.empty());
}

TEST(VornMutableVector, eraseShiftsTheLaterElementsForward) {
    VornMutableVector<unsigned char> ids{10, 11, 12, 13};
    // The argument is an index and not an iterator: erasing 1 removes the 11, and 12 and 13 each
    // move one place forward.
    ids.erase(1);
    EXPECT_EQ(ids, (std::vector<unsigned char>{10, 12, 13}));
}

TEST(VornMutableOptional, announcesEngagingChangingAndDisengaging) {
    // These stores start from an absent value, so each of them turns absence into presence. That
    // includes emplace, which supplies no purse of its own.
    const std::vector<NamedStore<VornMutableOptional<VornPurse>>> stores = {
        {"engage by assignment", [](auto& o) { o = VornPurse{5, 6}; }},
        {"engage empty", [](auto& o) { o.emplace(); }},
        {"swap with present", [](auto& o) {
             VornMutableOptional<VornPurse> other(VornPurse{1, 1});
             o.swap(other);
         }},
    };
    expectEveryStoreAnnounced<VornMutableOptional<VornPurse>>(
        [] { return std::make_unique<VornMutableOptional<VornPurse>>(); }, stores);

    // These start from a present purse. The member store needs one to write into, and both the
    // reset and the absent assignment are meant to remove something.
    const std::vector<NamedStore<VornMutableOptional<VornPurse>>> present = {
        {"change member", [](auto& o) { o->gold = 9; }},
        {"reset", [](auto& o) { o.reset(); }},
        {"assign absent", [](auto& o) { o = VornMutableOptional<VornPurse>(); }},
        {"assign present", [](auto& o) { o = VornPurse{7, 8}; }},
    };
    expectEveryStoreAnnounced<VornMutableOptional<VornPurse>>(
        [] { return std::make_unique<VornMutableOptional<VornPurse>>(VornPurse{1, 2}); }, present);
}

TEST(VornMutableOptional, comparesAsAnOptional) {
    VornMutableOptional<VornPurse> absent;
    VornMutableOptional<VornPurse> one(VornPurse{1, 2});
    VornMutableOptional<VornPurse> same(VornPurse{1, 2});
    VornMutableOptional<VornPurse> other(VornPurse{1, 3});
    // Two absent values are equal, while an absent one never equals a present one, whatever that
    // holds.
    EXPECT_TRUE(absent == VornMutableOptional<VornPurse>());
    EXPECT_FALSE(absent == one);
    EXPECT_TRUE(one == same);
    EXPECT_FALSE(one == other);
    // Asking an absent value for its content throws, as std::optional does.
    EXPECT_THROW(absent.value(), std::bad_optional_access);

    // The swap exchanges presence along with content. From here on the variable named absent holds
    // {1, 2} and the one named one is empty.
    one.swap(absent);
    EXPECT_FALSE(one.has_value());
    // Stops the test if nothing arrived, because the next check dereferences the value.
    ASSERT_TRUE(absent.has_value());
    EXPECT_EQ(absent->gems, 2u);
}

// Every kind of store into the party model's records makes a watch over the
// record dirty; building the record does not.
TEST(WatchedRecords, aCharacterIsSeenThroughEveryKindOfStore) {
    // The stores go through different kinds of member: plain fields, a string, arrays, an
    // optional, item packs and the whole record. A member left unwrapped would show up as a store
    // that no watch sees. Compaction runs on the weapons of a newly made character, so it is
    // expected to announce even though no item was put there first.
    const std::vector<NamedStore<VornCharacter>> stores = {
        {"byte field", [](auto& c) { c.beaconMap = 3; }},
        {"name", [](auto& c) { c.name = std::string("Kyra"); }},
        {"32-bit field", [](auto& c) { c.levelTemporary += 1; }},
        {"skill", [](auto& c) { c.skills[17] = 1; }},
        {"spell book appears", [](auto& c) { c.learnedSpells.emplace(); }},
        {"condition", [](auto& c) { c.conditions[15] = 1; }},
        {"award", [](auto& c) { c.awards[127] = 2; }},
        {"character flag", [](auto& c) { c.characterFlags[31] = 1; }},
        {"item byte", [](auto& c) { c.miscellaneous[8].frame = 1; }},
        {"whole item", [](auto& c) { c.armor[4] = VornItem{1, 2, 3, 4}; }},
        {"compaction", [](auto& c) { vornCompactItems(c.weapons); }},
        {"trailing bytes", [](auto& c) { c.chrByte353 = 1; }},
        {"copy assignment", [](auto& c) { c = vornDeletedCharacter(4); }},
        {"move assignment", [](auto& c) { c = VornCharacter{}; }},
    };
    expectEveryStoreAnnounced<VornCharacter>([] { return std::make_unique<VornCharacter>(); }, stores);
}

TEST(WatchedRecords, itemsAndCombatInputsAreSeenThroughEveryKindOfStore) {
    // One store for each of the four fields and one for the whole item. The last assigns a default
    // item to a default item, so it must announce without any visible change.
    const std::vector<NamedStore<VornItem>> itemStores = {
        {"material", [](auto& i) { i.material = 1; }},
        {"id", [](auto& i) { i.id = 1; }},
        {"state", [](auto& i) { i.state |= 64; }},
        {"frame", [](auto& i) { i.frame = 1; }},
        {"whole", [](auto& i) { i = VornItem{}; }},
    };
    expectEveryStoreAnnounced<VornItem>([] { return std::make_unique<VornItem>(); }, itemStores);

    // The optional groups are covered in three ways: one appears, one has a byte changed inside
    // it, and one goes away.
    const std::vector<NamedStore<VornCombatInputs>> inputStores = {
        {"might", [](auto& c) { c.mightPermanent = 1; }},
        {"experience", [](auto& c) { c.experience += 5; }},
        {"luck appears", [](auto& c) { c.luck = VornCombatInputs::Luck{}; }},
        {"resistance byte", [](auto& c) { c.resistances->magicTemporary = 1; }},
        {"poison group goes", [](auto& c) { c.poisonResistance.reset(); }},
        {"whole record", [](auto& c) { c = VornCombatInputs{}; }},
    };
    expectEveryStoreAnnounced<VornCombatInputs>(
        [] {
            // Two groups are engaged beforehand, because the stores change a byte in the
            // resistances and reset the poison group. Luck stays absent so that its store really
            // makes it appear.
            auto inputs = std::make_unique<VornCombatInputs>();
            inputs->resistances = VornCombatInputs::Resistances{};
            inputs->poisonResistance = VornCombatInputs::PoisonResistance{};
            return inputs;
        },
        inputStores);
}

TEST(WatchedRecords, flagBanksAreSeenThroughEveryKindOfStore) {
    // The first store names a flag by side and offset, the second by flat index. Clearing flag 0
    // of a new bank leaves it clear, yet it must still be announced.
    const std::vector<NamedStore<VornGameFlags>> gameFlagStores = {
        {"set by side", [](auto& f) { f.set(1, 255); }},
        {"clear flat", [](auto& f) { f.clear(0); }},
        {"assignment", [](auto& f) { f = VornGameFlags(); }},
    };
    expectEveryStoreAnnounced<VornGameFlags>([] { return std::make_unique<VornGameFlags>(); }, gameFlagStores);

    // As with the game flags, clearing a flag that is not set still counts as a store.
    const std::vector<NamedStore<VornQuestFlags>> questFlagStores = {
        {"set", [](auto& f) { f.set(1, 29); }},
        {"clear", [](auto& f) { f.clear(0); }},
    };
    expectEveryStoreAnnounced<VornQuestFlags>([] { return std::make_unique<VornQuestFlags>(); }, questFlagStores);

    // The take runs on a new bank from which no item was granted before, and it must be announced
    // even so.
    const std::vector<NamedStore<VornQuestItems>> questItemStores = {
        {"event grant", [](auto& q) { q.eventGrant(84); }},
        {"event take", [](auto& q) { q.eventTake(0); }},
        {"increment", [](auto& q) { q.increment(3); }},
    };
    expectEveryStoreAnnounced<VornQuestItems>([] { return std::make_unique<VornQuestItems>(); }, questItemStores);
}

TEST(WatchedRecords, constructingFlagBanksFromValuesAnnouncesEachFlag) {
    std::array<bool, 512> values{};
    // Flat index 511 is side 1, offset 255, since 256 + 255 = 511. The check through isSet below
    // relies on this.
    values[511] = true;
    // The bank does not exist before construction, so watch where it will be.
    alignas(VornGameFlags) unsigned char storage[sizeof(VornGameFlags)];
    // The probe is empty at first and then covers the raw bytes, which puts the watch in place
    // before the constructor runs.
    WatchProbe probe;
    probe.cover(storage, sizeof storage);
    // Builds the bank inside the watched bytes. Unlike a single wrapped value, whose construction
    // is silent, this constructor stores the given flags one after another, and those stores are
    // announced.
    auto* flags = ::new (storage) VornGameFlags(values);
    EXPECT_TRUE(probe.dirty());
    EXPECT_TRUE(flags->isSet(1, 255));
    // An object built in place has to be destroyed by hand. The array that holds it only gives
    // back its bytes.
    flags->~VornGameFlags();
}

TEST(WatchedRecords, aPartyVectorIsSeenThroughEveryKindOfStore) {
    // Changing an element, changing a length and replacing the whole party touch different memory:
    // the first writes the element buffer, while an append or erase also changes the vector object
    // inside the party.
    const std::vector<NamedStore<VornParty>> stores = {
        {"member element", [](auto& p) { p.members[0] = 9; }},
        {"append", [](auto& p) { p.dismissedList.push_back(4); }},
        {"erase", [](auto& p) { p.members.erase(0); }},
        {"assignment", [](auto& p) { p = VornParty::fromRosterIds({5}); }},
    };
    expectEveryStoreAnnounced<VornParty>(
        [] { return std::make_unique<VornParty>(VornParty::fromRosterIds({1, 2, 3})); }, stores,
        [](WatchProbe& probe, const VornParty& party) {
            // The member identities lie in a buffer outside the party object. Without this extra
            // range, the store into members[0] would go unseen.
            probe.cover(party.members.data(), party.members.size());
        });
}

TEST(WatchedRecords, gameplayContextAssignmentAnnouncesFieldByField) {
    VornGameplayContext source;
    source.lightResistances[5] = 40;
    auto target = std::make_unique<VornGameplayContext>();
    // The probe covers only the element in which the source was given a value, so the assignment
    // must announce that field itself and not just some part of the context.
    WatchProbe probe(target->lightResistances[5]);
    *target = source;
    EXPECT_TRUE(probe.dirty());
    EXPECT_EQ(*target, source);
}

}  // namespace
}  // namespace kestrin

// Arrays, items and the town economy compare as whole blocks of bytes: a
// difference in any one byte, the last included, must still show.
namespace kestrin {
namespace {

TEST(WatchedBlockEquality, findsADifferenceInAnySingleByte) {
    const std::array<std::uint32_t, 85> counts{};
    // The first, a middle and the last element, so a comparison that stops early or skips the
    // start is caught.
    for (const std::size_t element : {std::size_t{0}, std::size_t{42}, std::size_t{84}}) {
        VornMutableArray<std::uint32_t, 85> changed;
        EXPECT_TRUE(changed == counts);
        // The three lower bytes stay 0. On a little-endian machine the changed byte of element 84
        // is byte 84 * 4 + 3 = 339, the last of the 340.
        changed[element] = 0x01000000u;  // only the element's top byte
        EXPECT_FALSE(changed == counts) << element;
        EXPECT_FALSE((changed == VornMutableArray<std::uint32_t, 85>{})) << element;
    }
    VornMutableArray<bool, 512> flags;
    // Again only the last element differs, this time in an array of single-byte flags.
    flags[511] = true;
    EXPECT_FALSE((flags == VornMutableArray<bool, 512>{}));

    VornItem item;
    item.frame = 1;
    EXPECT_FALSE(item == VornItem{});
    VornServiceEconomy economy{};
    // Two default economies must be equal, otherwise the differences found below would prove
    // nothing.
    EXPECT_TRUE(economy == VornServiceEconomy{});
    economy.wares[1][3][3][8].frame = 1;  // the very last item byte
    EXPECT_FALSE(economy == VornServiceEconomy{});
    // A second economy is used because the first already differs in its wares, which would hide a
    // bank that is left out of the comparison.
    VornServiceEconomy banked{};
    banked.bank.gems = 1;
    EXPECT_FALSE(banked == VornServiceEconomy{});
}

}  // namespace
}  // namespace kestrin
