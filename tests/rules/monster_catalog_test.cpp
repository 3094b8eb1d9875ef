// The monster catalogue: the file's record framing, the fields read by name,
// the predicates, the attack and combat validations and the fingerprint.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "rules/monster_catalog.h"
#include "support/host/thrown_message.h"
#include "support/model/watch_probe.h"
#include "support/rules/monster_file.h"

namespace kestrin {
namespace {

using fixtures::MonRecord;

// Checks how VornMonsterFormat cuts bytes into 60-byte records and how the parsed records answer
// accessors, predicates and validations. Tests either fill raw bytes at fixed offsets or edit a
// MonRecord, turn it into bytes and parse it back, so the fixture's layout and the parser's must
// agree. Most refusals surface only when a parsed record is queried or validated; the parser
// itself refuses only on size here.
VornMonsterRecord catalogRecord(const MonRecord& record) {
    return VornMonsterFormat::parse(record.bytes()).at(0);
}

// Runs the action twice, once for the exception type and once for its text, so an action must fail
// the same way when repeated.
template <typename Action>
void expectCatalogRefusal(Action action, const std::string& message) {
    EXPECT_THROW(action(), std::invalid_argument);
    EXPECT_EQ(test::thrownBy(action), message);
}

TEST(MonsterCatalog, parsesOnlyWholeRecordsUpToTheFileLimit) {
    const std::vector<std::uint8_t> zero(60, 0);
    const std::vector<VornMonsterRecord> one = VornMonsterFormat::parse(zero);
    ASSERT_EQ(one.size(), 1u);
    // This constant pins the fingerprint function itself; the later test over all bytes only
    // compares fingerprints with each other.
    EXPECT_EQ(one[0].fingerprint(), 0x04128908u);

    EXPECT_EQ(VornMonsterFormat::parse(std::vector<std::uint8_t>(65520, 0)).size(), 1092u);
    // 65520 bytes are 1092 records of 60. The next whole size, 65580, is 1093 records and is
    // refused for its length alone, just as 0 is refused although it divides evenly by 60. The
    // other sizes leave a partial record.
    for (const std::size_t size : {0, 59, 61, 65535, 65580}) {
        SCOPED_TRACE(size);
        const std::vector<std::uint8_t> bytes(size, 0);
        expectCatalogRefusal([&] { VornMonsterFormat::parse(bytes); },
                             "malformed UMBR.CC/vorn.mon: expected complete 60-byte records");
    }
}

TEST(MonsterCatalog, keepsRecordsInFileOrderByteForByte) {
    MonRecord first;
    first.name = "Rat";
    MonRecord second = MonRecord::combatProfileB();
    second.name = "Ogre";
    // Ten different values in the tail make a lost or swapped byte show up in the comparison
    // below, which no named accessor here would reveal.
    second.trailing = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const std::vector<VornMonsterRecord> records = VornMonsterFormat::parse(fixtures::monFile({first, second}));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].name(), "Rat");
    EXPECT_EQ(records[1].name(), "Ogre");
    const std::vector<std::uint8_t> expected = second.bytes();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(records[1].bytes[i], expected[i]) << "byte " << i;
    }
}

TEST(MonsterCatalog, readsNamedFieldsLittleEndianAtTheirOffsets) {
    std::vector<std::uint8_t> bytes(60, 0);
    // The bytes within each wide field differ, so a wrong byte order changes the result. Strikes
    // read as 2 + 1 * 256 = 258, but would be 513 the other way round; base hit points are 44 +
    // 256 = 300.
    bytes[16] = 0x78, bytes[17] = 0x56, bytes[18] = 0x34, bytes[19] = 0x12;  // experience
    bytes[20] = 0x2C, bytes[21] = 0x01;                                      // base hit points 300
    bytes[26] = 0x02, bytes[27] = 0x01;                                      // strikes 258
    bytes[42] = 0xE8, bytes[43] = 0x03;                                      // gold 1000
    bytes[45] = 7;                                                           // drop level
    const VornMonsterRecord record = VornMonsterFormat::parse(bytes).at(0);
    EXPECT_EQ(record.experience(), 0x12345678u);
    EXPECT_EQ(record.baseHp(), 300);
    EXPECT_EQ(record.strikes(), 258);
    EXPECT_EQ(record.gold(), 1000);
    EXPECT_EQ(record.dropLevel(), 7);

    // A drop level of 8 still parses; the refusal comes from the accessor, so a catalogue may hold
    // such records as long as nobody asks for the level.
    bytes[45] = 8;
    const VornMonsterRecord deep = VornMonsterFormat::parse(bytes).at(0);
    expectCatalogRefusal([&] { (void)deep.dropLevel(); }, "Monster drop field above 7 not supported yet");
}

TEST(MonsterCatalog, nameStopsAtTheFirstNulOrAfterFifteenBytes) {
    MonRecord record;
    // The explicit length of 8 keeps the embedded NUL and the letters after it. Without it the
    // string would end at "Bat" and the test would prove nothing.
    record.name = std::string("Bat\0Wing", 8);
    EXPECT_EQ(catalogRecord(record).name(), "Bat");
    record.name = "ABCDEFGHIJKLMNOP";  // byte 15 is a letter too
    EXPECT_EQ(catalogRecord(record).name(), "ABCDEFGHIJKLMNO");
    record.name.clear();
    EXPECT_EQ(catalogRecord(record).name(), "");
}

TEST(MonsterCatalog, predicatesFollowTheirFields) {
    struct Case {
        std::string name;
        std::function<void(MonRecord&)> change;
        bool rendering, admittedRendering, movement, approach, movementSupported;
    };
    // Ranged, flying or zero hit points rule out supportsMovement, but only zero hit points rule
    // out vornMonsterMovementSupported. Effect 15 and animation still render, yet fail the
    // stricter admitted check, while effect 16 and image 255 fail both. Approach is the narrowest:
    // each single change in the table loses it.
    const std::vector<Case> cases{
        {"plain walker", [](MonRecord&) {}, true, true, true, true, true},
        {"ranged", [](MonRecord& r) { r.ranged = 1; }, true, true, false, false, true},
        {"flying", [](MonRecord& r) { r.flying = 1; }, true, true, false, false, true},
        {"no hit points", [](MonRecord& r) { r.baseHp = 0; }, true, true, false, false, false},
        {"no image", [](MonRecord& r) { r.image = 255; }, false, false, true, false, true},
        {"effect 15", [](MonRecord& r) { r.effect = 15; }, true, false, true, false, true},
        {"effect 16", [](MonRecord& r) { r.effect = 16; }, false, false, true, false, true},
        {"animated", [](MonRecord& r) { r.animation = 1; }, true, false, true, false, true},
        {"special attack", [](MonRecord& r) { r.specialAttack = 1; }, true, true, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting again from profile B each time means that any difference from the first row
        // comes from the one field changed.
        MonRecord source = MonRecord::combatProfileB();
        c.change(source);
        const VornMonsterRecord record = catalogRecord(source);
        EXPECT_EQ(record.supportsRendering(), c.rendering);
        EXPECT_EQ(record.supportsAdmittedMechanicsRendering(), c.admittedRendering);
        EXPECT_EQ(record.supportsMovement(), c.movement);
        EXPECT_EQ(record.supportsApproach(), c.approach);
        // The terrain kind plays no part.
        EXPECT_EQ(vornMonsterMovementSupported(record, 0), c.movementSupported);
        EXPECT_EQ(vornMonsterMovementSupported(record, 59), c.movementSupported);
    }
}

TEST(MonsterCatalog, attackCapabilitiesAreCheckedBeforeTheDropLevel) {
    const std::string attack = "Monster attack capability not supported yet";
    const std::string drop = "Monster drop field above 7 not supported yet";
    struct Case {
        std::string name;
        std::function<void(MonRecord&)> change;
        std::string message;  // empty: accepted
    };
    // Two rows with drop level 8 show the order: zero strikes reports the attack message, while
    // zero attacks gets past the attack checks and reports the drop message. Zero attacks does not
    // excuse everything, since ranged 2 is still refused. A zero hit chance is accepted only with
    // a nonzero damage type, and special attacks are accepted at 22 but refused at 23.
    const std::vector<Case> cases{
        {"profile", [](MonRecord&) {}, ""},
        {"no attacks with drop 8",
         [](MonRecord& r) {
             r.attacks = 0;
             r.dropLevel = 8;
         },
         drop},
        {"no strikes with drop 8",
         [](MonRecord& r) {
             r.strikes = 0;
             r.dropLevel = 8;
         },
         attack},
        {"no attacks, nothing else", [](MonRecord& r) { r = MonRecord{}; }, ""},
        {"no damage", [](MonRecord& r) { r.damage = 0; }, attack},
        {"no damage type nor hit chance", [](MonRecord& r) { r.hitChance = 0; }, attack},
        {"a damage type instead of a hit chance",
         [](MonRecord& r) {
             r.hitChance = 0;
             r.damageType = 2;
         },
         ""},
        {"damage type 7", [](MonRecord& r) { r.damageType = 7; }, attack},
        {"special attack 22", [](MonRecord& r) { r.specialAttack = 22; }, ""},
        {"special attack 23", [](MonRecord& r) { r.specialAttack = 23; }, attack},
        {"ranged 2", [](MonRecord& r) { r.ranged = 2; }, attack},
        {"ranged 2 without attacks",
         [](MonRecord& r) {
             r.attacks = 0;
             r.ranged = 2;
         },
         attack},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MonRecord source = MonRecord::combatProfileB();
        c.change(source);
        const VornMonsterRecord record = catalogRecord(source);
        if (c.message.empty()) {
            EXPECT_NO_THROW(record.validateAttackCapabilities());
        } else {
            expectCatalogRefusal([&] { record.validateAttackCapabilities(); }, c.message);
        }
    }
}

TEST(MonsterCatalog, combatAcceptsOnlyTheTwoProfiles) {
    EXPECT_NO_THROW(catalogRecord(MonRecord::combatProfileA()).validateCombat());
    EXPECT_NO_THROW(catalogRecord(MonRecord::combatProfileB()).validateCombat());

    const std::string profile = "monster resource is outside the Diagnostic27 combat profile";
    struct Case {
        std::string name;
        std::function<void(MonRecord&)> change;
    };
    // Each change is tried on both profiles. The += 1 edits are sure to alter the field whatever
    // value the profile starts with. A physical resistance of 101 must give the profile message,
    // not the percentage one that the other resistances give.
    const std::vector<Case> changes{
        {"experience", [](MonRecord& r) { r.experience += 1; }},
        {"armor class", [](MonRecord& r) { r.armorClass += 1; }},
        {"speed", [](MonRecord& r) { r.speed += 1; }},
        {"attacks", [](MonRecord& r) { r.attacks += 1; }},
        {"target preference", [](MonRecord& r) { r.targetPreference = 2; }},
        {"strikes", [](MonRecord& r) { r.strikes += 1; }},
        {"damage", [](MonRecord& r) { r.damage += 1; }},
        {"damage type", [](MonRecord& r) { r.damageType = 1; }},
        {"hit chance", [](MonRecord& r) { r.hitChance += 1; }},
        {"monster kind", [](MonRecord& r) { r.monsterKind = 5; }},
        {"physical resistance", [](MonRecord& r) { r.resistances[6] = 49; }},
        {"physical resistance above 100", [](MonRecord& r) { r.resistances[6] = 101; }},
        {"gold", [](MonRecord& r) { r.gold = 1; }},
        {"gems", [](MonRecord& r) { r.gems = 1; }},
        {"drop level", [](MonRecord& r) { r.dropLevel = 1; }},
        {"image", [](MonRecord& r) { r.image = 7; }},
        {"no hit points", [](MonRecord& r) { r.baseHp = 0; }},
    };
    for (const auto& [label, make] :
         std::vector<std::pair<std::string, MonRecord (*)()>>{{"A", &MonRecord::combatProfileA},
                                                              {"B", &MonRecord::combatProfileB}}) {
        for (const Case& c : changes) {
            SCOPED_TRACE(label + ": " + c.name);
            // The record is made afresh for each change, so edits do not pile up and every refusal
            // belongs to a single field.
            MonRecord source = make();
            c.change(source);
            expectCatalogRefusal([&] { catalogRecord(source).validateCombat(); }, profile);
        }
    }

    // Profile B also needs a species fit for the approach; a profile-A record
    // that flies is judged as B and fails.
    MonRecord special = MonRecord::combatProfileB();
    // Special attack 7 lies within the range validateAttackCapabilities accepts, but any special
    // attack tried here costs the record supportsApproach, and that is what fails it for combat.
    special.specialAttack = 7;
    expectCatalogRefusal([&] { catalogRecord(special).validateCombat(); }, profile);
    MonRecord flyingA = MonRecord::combatProfileA();
    flyingA.flying = 1;
    expectCatalogRefusal([&] { catalogRecord(flyingA).validateCombat(); }, profile);

    // The other six resistances may be anything up to 100.
    MonRecord resistant = MonRecord::combatProfileA();
    // Index 6 is the physical resistance, which stays at 50 because the profile fixes it. The
    // others include both ends of the range, 0 and 100.
    resistant.resistances = {100, 0, 37, 100, 5, 0, 50};
    EXPECT_NO_THROW(catalogRecord(resistant).validateCombat());
    // Raising index 2 from 37 to 101 leaves the profile fields alone, so the percentage message is
    // the one expected.
    resistant.resistances[2] = 101;
    expectCatalogRefusal([&] { catalogRecord(resistant).validateCombat(); },
                         "monster resistance percentage out of bounds");
}

TEST(MonsterCatalog, fingerprintCoversEveryByte) {
    const std::vector<std::uint8_t> zero(60, 0);
    std::set<std::uint32_t> seen{VornMonsterFormat::parse(zero).at(0).fingerprint()};
    for (std::size_t i = 0; i < zero.size(); ++i) {
        std::vector<std::uint8_t> changed = zero;
        changed[i] = 1;
        // insert reports false for a value already in the set, so each fingerprint is compared
        // with the zero record's and with those of all earlier positions. A fingerprint that
        // merely summed the bytes would fail at byte 1, having given the same result for byte 0.
        EXPECT_TRUE(seen.insert(VornMonsterFormat::parse(changed).at(0).fingerprint()).second) << "byte " << i;
    }
}

TEST(MonsterCatalog, parsedBytesAreWatchedStores) {
    test::WatchProbe probe;
    // Coverage is set up before the parse, so the stores made while parsing are what the probe can
    // report. The parsed records themselves are not needed and are discarded.
    probe.coverAllMemory();
    (void)VornMonsterFormat::parse(std::vector<std::uint8_t>(60, 0));
    EXPECT_TRUE(probe.dirty());
}

}  // namespace
}  // namespace kestrin
