// The save snapshot as a value: its default, its copies and moves with what
// they announce to the mutation watch, and the refusal of unsupported
// journey layouts.
#include <gtest/gtest.h>

#include <utility>

#include "saves/save_format.h"
#include "saves/save_snapshot.h"
#include "support/model/watch_probe.h"
#include "support/saves/save_snapshots.h"

namespace kestrin {
namespace {

TEST(SaveSnapshot, defaultHoldsBlankCharactersAndNothingOptional) {
    const VornSaveSnapshot snapshot;
    for (std::size_t slot = 0; slot < snapshot.roster.size(); ++slot) {
        // The default identity already equals the slot number, because validateCharacter refuses a
        // character whose identity differs from its roster slot.
        EXPECT_EQ(snapshot.roster[slot].identity, slot);
        // 255 is outside the spell numbers but passes the Quick Fight rule, where 39 and 254 fail,
        // so a blank character does not break that rule.
        EXPECT_EQ(snapshot.roster[slot].selectedSpell, 255);
        EXPECT_FALSE(snapshot.roster[slot].learnedSpells.has_value());
    }
    EXPECT_EQ(snapshot.soundOptions, (VornSoundOptions{1, 1, 0, 1}));
    EXPECT_FALSE(snapshot.signature.umbrPresent);
    EXPECT_FALSE(snapshot.journey || snapshot.name || snapshot.umbraneSong || snapshot.headOverrides);
    EXPECT_TRUE(snapshot.party.members.empty() && snapshot.mapStates.empty());
    const VornSaveSnapshot copy = snapshot;
    EXPECT_EQ(copy, snapshot);

    const VornSaveJourney journey;
    EXPECT_EQ(journey.domain, 0u);
    EXPECT_FALSE(journey.context || journey.random || journey.purse || journey.worldFlags || journey.economy);
    EXPECT_FALSE(journey.supplements[29].inputs.luck.has_value());
}

TEST(SaveSnapshot, copiesAreDeepAndAnnounceNothing) {
    const VornSaveSnapshot original = test::largeSaveSnapshot();
    // The probe starts after the original is built, so the fixture's own stores do not count. It
    // covers all memory because the address of the copy's nested storage is not known beforehand.
    test::WatchProbe probe;
    probe.coverAllMemory();
    VornSaveSnapshot copy = original;
    EXPECT_FALSE(probe.dirty());
    EXPECT_EQ(copy, original);
    // The three changes reach a table inside a map state, a roster string and a purse inside the
    // journey. Storage shared between the copies would show in the original.
    copy.mapStates[3].monsters->entries[0].x = 9;
    copy.roster[2].name = "Changed";
    copy.journey->purse->gold = 1;
    EXPECT_NE(copy.mapStates[3], original.mapStates[3]);
    EXPECT_EQ(original.roster[2].name.get(), "Member 2");
    EXPECT_EQ(original.journey->purse->gold, 250u);
}

TEST(SaveSnapshot, movingAJourneyAnnouncesTheMovedFromSupplements) {
    VornSaveJourney source = *test::saveSnapshot().journey;
    // The comparison value must be copied before the move, which empties optional inputs of the
    // source.
    const VornSaveJourney expected = source;
    test::WatchProbe probe(source.supplements[5].inputs.luck);
    VornSaveJourney target(std::move(source));
    EXPECT_TRUE(probe.dirty());
    EXPECT_EQ(target, expected);
    // A plain std::optional stays engaged after it is moved from, so these three lines ask for
    // more: the source must end up empty, and that clearing is what the probe sees.
    EXPECT_FALSE(source.supplements[5].inputs.luck.has_value());
    EXPECT_FALSE(source.supplements[5].inputs.resistances.has_value());
    EXPECT_FALSE(source.supplements[5].inputs.poisonResistance.has_value());

    VornSaveJourney assigned;
    // Move assignment is tried on another slot and field than move construction, with the first
    // target now acting as the source.
    test::WatchProbe assignedProbe(target.supplements[29].inputs.poisonResistance);
    assigned = std::move(target);
    EXPECT_TRUE(assignedProbe.dirty());
    EXPECT_EQ(assigned, expected);
}

TEST(SaveSnapshot, decodingStoresThroughTheWatch) {
    const std::vector<std::uint8_t> bytes = VornSaveFormat::encode(test::saveSnapshot());
    test::WatchProbe probe;
    probe.coverAllMemory();
    const VornSaveSnapshot decoded = VornSaveFormat::decode(bytes);
    EXPECT_TRUE(probe.dirty());
}

TEST(SaveSnapshot, unsupportedJourneyPairs) {
    // The flag does not follow from comparing numbers: 9.10, 8.11 and 1.2 lie below 9.11 but count
    // as newer or unsupported. Only known former pairs are older. The pair 9.14 is left out, with
    // 9.13 and 9.15 on either side of it.
    const std::vector<std::tuple<std::uint16_t, std::uint16_t, bool>> pairs = {
        {9, 11, true},   {9, 12, true},  {9, 13, true},  {8, 8, true},   {8, 9, true},
        {8, 10, true},   {1, 1, true},   {5, 5, true},   {9, 15, false}, {9, 10, false},
        {8, 11, false},  {10, 10, false}, {1, 2, false}, {0, 0, false},  {9, 9, false},
        {65535, 65535, false},
    };
    for (const auto& [major, minor, older] : pairs) {
        const VornUnsupportedSave refusal = VornUnsupportedSave::unsupportedPair(major, minor);
        EXPECT_EQ(refusal.older, older) << major << "." << minor;
        EXPECT_STREQ(refusal.what(), older ? VornUnsupportedSave::kOlderText : VornUnsupportedSave::kNewerText);
    }
    EXPECT_STREQ(VornUnsupportedSave::kOlderText,
                 "This save was created by an older Kestrin build and is no longer supported.");
    EXPECT_STREQ(VornUnsupportedSave::kNewerText, "This save was created by a newer or unsupported Kestrin build.");
}

TEST(SaveSnapshot, byteFlagsAreWrittenAsBooleansThatReadBack) {
    VornSaveSnapshot snapshot = test::saveSnapshot();
    snapshot.soundOptions.music = 2;
    snapshot.roster[4].characterFlags[3] = 7;
    snapshot.roster[4].hasSpells = 9;
    // The decoded snapshot differs from the input here, since 2, 7 and 9 all come back as 1, so
    // single fields are compared instead of whole snapshots.
    const VornSaveSnapshot decoded = VornSaveFormat::decode(VornSaveFormat::encode(snapshot));
    EXPECT_EQ(decoded.soundOptions.music, 1);
    EXPECT_EQ(decoded.roster[4].characterFlags[3], 1);
    EXPECT_EQ(decoded.roster[4].hasSpells, 1);
}

}  // namespace
}  // namespace kestrin
