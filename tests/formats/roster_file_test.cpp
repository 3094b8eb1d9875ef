// The roster file maze.chr: every character field at its offset, names,
// award nibbles, packs, the size refusal, the combat and spell-book readers
// with their index checks, and random input.
#include <gtest/gtest.h>

#include <random>

#include "formats/character_format.h"
#include "support/formats/party_files.h"
#include "support/host/thrown_message.h"
#include "support/model/watch_probe.h"

namespace kestrin {
namespace {

using fixtures::Bytes;
using fixtures::ChrFile;
using fixtures::ChrRecord;

// Checks how the roster file's thirty records of 354 bytes become model data. Tests fill the
// records of a ChrFile and turn them into bytes, or patch single bytes where the raw layout
// matters, and then parse. parseRoster reads the whole file into characters but leaves out spell
// books and combat values; parseCombatInputs and parseLearnedSpells take those from the same bytes
// for one record index. The readers insist on exactly 10620 bytes, and this helper returns the
// text of the roster's refusal, or "<no exception>" when it accepts.
std::string rosterRefusal(const Bytes& bytes) {
    return test::thrownBy([&] { VornCharacterFormat::parseRoster(bytes); });
}

TEST(RosterFile, refusesEveryOtherSizeNamingIt) {
    Bytes bytes = ChrFile{}.bytes();
    ASSERT_EQ(bytes.size(), 10620u);
    // Besides an empty file and the party file's 812 bytes, the sizes directly below and above the
    // right one are tried, so a check for a minimum alone would fail. The message must give the
    // actual size.
    for (std::size_t size : {0u, 812u, 10619u, 10621u}) {
        bytes.resize(size);
        EXPECT_EQ(rosterRefusal(bytes), "maze.chr has " + std::to_string(size) + " bytes; expected: 10620");
    }
}

// A record whose every field holds a distinct value, read back through the
// model: pins the table of offsets.
TEST(RosterFile, readsEveryCharacterFieldOfItsRecord) {
    ChrFile file;
    // A record in the middle has neighbours on either side, which the end of the test uses to
    // catch reads that slip into another record.
    ChrRecord& r = file.records[7];
    r.name = "Sir Tester";
    r.sex = 1;
    r.race = 3;
    r.lodgingSide = 1;
    r.characterClass = 4;
    r.intellectPermanent = 22;
    r.intellectTemporary = 23;
    r.personalityPermanent = 24;
    r.personalityTemporary = 25;
    r.endurancePermanent = 26;
    r.enduranceTemporary = 27;
    r.levelPermanent = 35;
    r.levelTemporary = 36;
    r.birthDay = 37;
    r.ageTemporary = 38;
    // The first and last skill are set, so a wrong start or length of the block shows up. The
    // conditions below are handled the same way with entries 0 and 15.
    r.skills[0] = 1;
    r.skills[17] = 9;
    r.beaconMap = 60;
    r.beaconX = 61;
    r.beaconY = 62;
    r.selectedSpell = 12;
    r.quickFightOption = 3;
    // The four packs are weapons, armor, accessories and miscellaneous in that order, and an
    // item's four values are material, id, state and frame. So packs[1][8] = {5, 6, 7, 8} must
    // come back as armor[8] with id 6.
    r.packs[0][0] = {1, 2, 3, 4};
    r.packs[1][8] = {5, 6, 7, 8};
    r.packs[2][4] = {9, 10, 11, 12};
    r.packs[3][1] = {13, 14, 15, 16};
    r.beaconSide = 1;
    r.conditions[0] = 2;
    r.conditions[15] = 1;
    r.byte339 = 0x39;
    // The high and low bytes differ in these wider fields, so a swapped byte order cannot pass.
    r.lodgingMap = 0x1234;
    r.currentHp = 0x0342;
    r.currentSp = 0x0344;
    r.birthYear = 0x0346;
    r.byte352 = 0x52;
    r.byte353 = 0x53;
    r.spells[0] = 1;  // not read into the roster

    const VornRoster roster = VornCharacterFormat::parseRoster(file.bytes());
    const VornCharacter& c = roster.characters[7];
    // The identity is the record's index in the file, not a stored value.
    EXPECT_EQ(c.identity, 7);
    EXPECT_EQ(c.name.get(), "Sir Tester");
    EXPECT_EQ(c.sex, 1);
    EXPECT_EQ(c.race, 3);
    EXPECT_EQ(c.lodgingSide, 1);
    EXPECT_EQ(c.characterClass, 4);
    EXPECT_EQ(c.intellectPermanent, 22);
    EXPECT_EQ(c.intellectTemporary, 23);
    EXPECT_EQ(c.personalityPermanent, 24);
    EXPECT_EQ(c.personalityTemporary, 25);
    EXPECT_EQ(c.endurancePermanent, 26);
    EXPECT_EQ(c.enduranceTemporary, 27);
    EXPECT_EQ(c.levelPermanent, 35);
    EXPECT_EQ(c.levelTemporary, 36);
    EXPECT_EQ(c.birthDay, 37);
    EXPECT_EQ(c.ageTemporary, 38);
    EXPECT_EQ(c.skills[0], 1);
    EXPECT_EQ(c.skills[17], 9);
    EXPECT_EQ(c.beaconMap, 60);
    EXPECT_EQ(c.beaconX, 61);
    EXPECT_EQ(c.beaconY, 62);
    EXPECT_EQ(c.selectedSpell, 12);
    EXPECT_EQ(c.quickFightOption, 3);
    EXPECT_EQ(c.weapons[0].material, 1);
    EXPECT_EQ(c.weapons[0].frame, 4);
    EXPECT_EQ(c.armor[8].id, 6);
    EXPECT_EQ(c.accessories[4].state, 11);
    EXPECT_EQ(c.miscellaneous[1].material, 13);
    EXPECT_EQ(c.beaconSide, 1);
    EXPECT_EQ(c.conditions[0], 2);
    EXPECT_EQ(c.conditions[15], 1);
    EXPECT_EQ(c.chrByte339, 0x39);
    EXPECT_EQ(c.lodgingMap, 0x1234);
    EXPECT_EQ(c.currentHp, 0x0342);
    EXPECT_EQ(c.currentSp, 0x0344);
    EXPECT_EQ(c.birthYear, 0x0346);
    EXPECT_EQ(c.chrByte352, 0x52);
    EXPECT_EQ(c.chrByte353, 0x53);
    // Neighbouring records keep their own values.
    EXPECT_EQ(roster.characters[6].name.get(), "Hero 6");
    EXPECT_EQ(roster.characters[8].levelPermanent, 1);
}

TEST(RosterFile, leavesBooksFlagsAndCombatInputsAbsent) {
    ChrFile file;
    // The book is filled on purpose: learnedSpells must stay absent even when the file holds
    // spells, so callers can tell a book that was not read from an empty one.
    file.records[0].spells.fill(1);
    const VornRoster roster = VornCharacterFormat::parseRoster(file.bytes());
    for (std::size_t i = 0; i < 30; ++i) {
        EXPECT_EQ(roster.characters[i].identity, i);
        EXPECT_FALSE(roster.characters[i].learnedSpells.has_value());
        EXPECT_EQ(roster.characters[i].characterFlags, (std::array<std::uint8_t, 32>{}));
        EXPECT_FALSE(roster.combatInputs[i].has_value());
    }
    // No combat inputs have been attached, so the roster must not be marked as having them.
    EXPECT_FALSE(roster.combatMarked);
}

TEST(RosterFile, namesStopAtTheirFirstNulOrFillSixteenBytes) {
    ChrFile file;
    // Sixteen characters fill the name field and leave no room for a NUL, so the reader has to
    // stop at the field's end.
    file.records[0].name = "ABCDEFGHIJKLMNOP";
    file.records[1].name = "";
    file.records[1].race = 2;
    Bytes bytes = file.bytes();
    // Record 2 starts at 708 and its name is at the start of the record, so this overwrites the
    // fourth letter of "Hero 2". The letters left after the NUL must not appear in the name.
    bytes[354 * 2 + 3] = 0;  // "Her" then a NUL, then "o 2"
    const VornRoster roster = VornCharacterFormat::parseRoster(bytes);
    EXPECT_EQ(roster.characters[0].name.get(), "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(roster.characters[1].name.get(), "");
    EXPECT_EQ(roster.characters[1].race, 2);  // an empty name still fills its record
    EXPECT_EQ(roster.characters[2].name.get(), "Her");
}

// Literal bytes: 0xA5 at offset 57 and at offset 66 of record 0.
TEST(RosterFile, unpacksAwardNibblesAndTheWholeByteOfAwardNine) {
    Bytes bytes = ChrFile{}.bytes();
    // The low nibble is award 0 and the high nibble is award 64, so 0xA5 gives 5 and 10.
    bytes[57] = 0xA5;
    // Award 9 takes its whole byte, 0xA5 = 165. Its partner, award 9 + 64 = 73, therefore has no
    // nibble of its own and stays 0 where the usual split would give 10.
    bytes[66] = 0xA5;
    // The last byte of the block: the low nibble 0xC goes to award 63 and the high nibble 3 to
    // award 127.
    bytes[57 + 63] = 0x3C;
    const VornCharacter c = VornCharacterFormat::parseRoster(bytes).characters[0];
    EXPECT_EQ(c.awards[0], 5);
    EXPECT_EQ(c.awards[64], 10);
    EXPECT_EQ(c.awards[9], 165);
    EXPECT_EQ(c.awards[73], 0);
    EXPECT_EQ(c.awards[63], 0xC);
    EXPECT_EQ(c.awards[127], 3);
}

TEST(RosterFile, castsSpellsIsOneForAnyNonzeroByte) {
    ChrFile file;
    // The byte is reduced to 0 or 1 on reading, so code that uses the model does not see the
    // original 7.
    file.records[2].hasSpells = 7;
    file.records[3].hasSpells = 1;
    const VornRoster roster = VornCharacterFormat::parseRoster(file.bytes());
    EXPECT_EQ(roster.characters[2].hasSpells, 1);
    EXPECT_EQ(roster.characters[3].hasSpells, 1);
    EXPECT_EQ(roster.characters[4].hasSpells, 0);
}

TEST(RosterFile, eachParseHasItsOwnOwnerIdentity) {
    const Bytes bytes = ChrFile{}.bytes();
    // Identical bytes parsed twice must still be distinguishable, so the identity cannot be
    // derived from the content. Both rosters are kept alive while they are compared.
    const VornRoster a = VornCharacterFormat::parseRoster(bytes);
    const VornRoster b = VornCharacterFormat::parseRoster(bytes);
    EXPECT_NE(a.ownerIdentity, b.ownerIdentity);
    EXPECT_EQ(a.revision, 0u);
}

// A watch over all memory turns dirty exactly when the parse announces a store.
TEST(RosterFile, announcesItsStores) {
    const Bytes bytes = ChrFile{}.bytes();
    test::WatchProbe everything;
    everything.coverAllMemory();
    // Without this check, a probe that was dirty from the start would let the test pass with no
    // store announced.
    ASSERT_FALSE(everything.dirty());
    VornCharacterFormat::parseRoster(bytes);
    EXPECT_TRUE(everything.dirty());
}

TEST(RosterCombatInputs, readsTheAlwaysReadFieldsAndTheAskedGroups) {
    ChrFile file;
    // The last record ends exactly at the file's end, 29 * 354 + 354 = 10620, so an offset running
    // past a record would also run past the data.
    ChrRecord& r = file.records[29];
    r.mightPermanent = 20;
    r.mightTemporary = 21;
    r.speedPermanent = 28;
    r.speedTemporary = 29;
    r.accuracyPermanent = 30;
    r.accuracyTemporary = 31;
    r.luckPermanent = 32;
    r.luckTemporary = 33;
    r.armorClassTemporary = 34;
    r.experience = 0x01020304;
    // Permanent and temporary values alternate, in the order fire, cold, electricity, poison,
    // energy, magic. Poison sits in the middle of the file's block but is returned in a group of
    // its own, which is why energy starts at 19 and poison holds 17 and 18.
    r.resistances = {11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22};
    const Bytes bytes = file.bytes();

    // The three flags ask for the optional groups: luck, the resistances and the poison
    // resistance.
    const VornCombatInputs all = VornCharacterFormat::parseCombatInputs(bytes, 29, true, true, true);
    EXPECT_EQ(all.mightPermanent, 20);
    EXPECT_EQ(all.mightTemporary, 21);
    EXPECT_EQ(all.speedPermanent, 28);
    EXPECT_EQ(all.speedTemporary, 29);
    EXPECT_EQ(all.accuracyPermanent, 30);
    EXPECT_EQ(all.accuracyTemporary, 31);
    EXPECT_EQ(all.armorClassTemporary, 34);
    EXPECT_EQ(all.experience, 0x01020304u);
    ASSERT_TRUE(all.luck.has_value());
    EXPECT_EQ(all.luck->luckPermanent, 32);
    EXPECT_EQ(all.luck->luckTemporary, 33);
    ASSERT_TRUE(all.resistances.has_value());
    EXPECT_EQ(all.resistances->firePermanent, 11);
    EXPECT_EQ(all.resistances->fireTemporary, 12);
    EXPECT_EQ(all.resistances->coldPermanent, 13);
    EXPECT_EQ(all.resistances->coldTemporary, 14);
    EXPECT_EQ(all.resistances->electricityPermanent, 15);
    EXPECT_EQ(all.resistances->electricityTemporary, 16);
    EXPECT_EQ(all.resistances->energyPermanent, 19);
    EXPECT_EQ(all.resistances->energyTemporary, 20);
    EXPECT_EQ(all.resistances->magicPermanent, 21);
    EXPECT_EQ(all.resistances->magicTemporary, 22);
    ASSERT_TRUE(all.poisonResistance.has_value());
    EXPECT_EQ(all.poisonResistance->poisonPermanent, 17);
    EXPECT_EQ(all.poisonResistance->poisonTemporary, 18);

    // With the flags off those groups are absent, not zero, while fields such as experience are
    // still read.
    const VornCombatInputs bare = VornCharacterFormat::parseCombatInputs(bytes, 29, false, false, false);
    EXPECT_EQ(bare.experience, 0x01020304u);
    EXPECT_FALSE(bare.luck.has_value());
    EXPECT_FALSE(bare.resistances.has_value());
    EXPECT_FALSE(bare.poisonResistance.has_value());
}

TEST(RosterCombatInputs, spellBookIsTheRecordsThirtyNineBytes) {
    ChrFile file;
    file.records[3].spells[0] = 1;
    // Entry 38 is the last of the 39. Its value comes back as 5, so spell bytes are kept as stored
    // and not reduced to 0 or 1 like hasSpells.
    file.records[3].spells[38] = 5;
    const auto spells = VornCharacterFormat::parseLearnedSpells(file.bytes(), 3);
    EXPECT_EQ(spells[0], 1);
    EXPECT_EQ(spells[1], 0);
    EXPECT_EQ(spells[38], 5);
}

TEST(RosterCombatInputs, refuseAWrongSizeOrAnIndexPastTheRecords) {
    const std::string combat = "combat CHR requires exactly thirty complete 354-byte records and a valid owner";
    const std::string learned = "learned CHR requires thirty complete records and a valid owner";
    Bytes bytes = ChrFile{}.bytes();
    // The file still has its right size here, so index 30 alone causes the refusal. After pop_back
    // the index is valid and the size alone is wrong. Either fault gives the same message.
    EXPECT_EQ(test::thrownBy([&] { VornCharacterFormat::parseCombatInputs(bytes, 30, true, true, true); }), combat);
    EXPECT_EQ(test::thrownBy([&] { VornCharacterFormat::parseLearnedSpells(bytes, 30); }), learned);
    bytes.pop_back();
    EXPECT_EQ(test::thrownBy([&] { VornCharacterFormat::parseCombatInputs(bytes, 0, true, true, true); }), combat);
    EXPECT_EQ(test::thrownBy([&] { VornCharacterFormat::parseLearnedSpells(bytes, 0); }), learned);
}

// Any bytes of the right size are a roster; no other size is.
TEST(RosterFile, survivesRandomInput) {
    std::mt19937 random(11);  // fixed seed: the same bytes every run
    for (int round = 0; round < 20; ++round) {
        // Even rounds use the right size and odd rounds a random one below 12000, so accepting and
        // refusing are both exercised.
        Bytes bytes(round % 2 == 0 ? 10620 : random() % 12000);
        for (std::uint8_t& b : bytes) {
            b = static_cast<std::uint8_t>(random());
        }
        // Tests the actual size and not the round number, since an odd round may also happen to
        // draw 10620.
        if (bytes.size() == 10620) {
            const VornRoster roster = VornCharacterFormat::parseRoster(bytes);
            // Random bytes may hold no NUL in the name field, so the reader must stop after
            // sixteen bytes by itself.
            EXPECT_LE(roster.characters[0].name.get().size(), 16u);
        } else {
            EXPECT_NE(rosterRefusal(bytes), "<no exception>");
        }
    }
}

}  // namespace
}  // namespace kestrin
