// Event values: set, take and give with their limits, shortages, portrait
// cues and refusals.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "events/event_values.h"
#include "support/model/characters.h"

namespace kestrin {
namespace {

// Runs set, take and give against a small two-member party and checks both the reported result and
// the stored state. A ChangeOwners holds everything an operation can write, and owners() bundles
// those fields for the call, so a test arranges the fields, runs the operation, then reads the
// same fields back. Two tables cover changes that succeed and calls that must leave the purse, the
// context and the first character as they were. Two further tests cover a bad party context and
// the removal of a weapon. Each table row builds its own ChangeOwners, so no row sees what another
// stored.
struct ChangeOwners {
    ChangeOwners() {
        for (std::uint8_t slot = 0; slot < 2; ++slot) {
            party.roster.characters[slot] = test::plainCharacter();
            party.roster.combatInputs[slot] = test::plainInputs();
        }
        // Positions 0 and 1 are therefore filled, and position 2 is the first one without a
        // member, which the "no member" refusal relies on.
        party.party.members = std::vector<std::uint8_t>{0, 1};
        // With 99 gold, giving 1 must read back as 100 and taking 100 falls one short; both tables
        // depend on this amount.
        party.purse = VornPurse{99, 3};
        party.food = 10;
        // The context is optional, and the minutes and effect rows dereference it without a check,
        // so it has to be filled here.
        party.gameplayContext = VornGameplayContext{};
    }

    // The bundle refers to this object's own fields: the tests see stored values through party and
    // scriptByte afterwards. It must not be used once the ChangeOwners is gone.
    VornEventValueOwners owners() { return {party, flags, camera, scriptByte}; }
    VornCharacter& first() { return party.roster.characters[0]; }

    VornPartyState party;
    VornGameFlags flags;
    VornCamera camera;
    std::uint8_t scriptByte = 0;
};

using ChangeOperation = VornEventValueResult (*)(const VornEventValueOwners&, std::uint32_t, std::uint32_t,
                                                 std::uint64_t);

// Pins how each value narrows when stored, since neighbouring ids differ: some clamp, some wrap at
// their width, some collapse to a flag. It also pins that the cue follows the kind of change and
// not whether the result overflowed.
TEST(VornEventValueChanges, changesStoreWithTheirWidthsAndCues) {
    struct Case {
        const char* name;
        ChangeOperation operation;
        std::uint32_t id;
        std::uint32_t operand;
        std::function<void(ChangeOwners&)> setup;
        // Folds the checked state into one number. Some rows pack two fields, so that the intended
        // change and its side effect, or the bits that must survive, are compared together:
        // condition 13 set with hit points at 0 reads as 0x10000.
        std::function<std::uint32_t(ChangeOwners&)> read;
        std::uint32_t expected;
        bool cue;
    };
    const auto might = [](ChangeOwners& o) { return std::uint32_t(o.party.roster.combatInputs[0]->mightPermanent); };
    const auto mightAt100 = [](ChangeOwners& o) { o.party.roster.combatInputs[0]->mightPermanent = 100; };
    const auto minutes = [](ChangeOwners& o) { return std::uint32_t(o.party.gameplayContext->minutes); };
    // Worked values: giving 200 to Might 100 makes 300 and clamps to 255, while taking 200 makes
    // -100 and wraps to 156. Level 10 plus 250 is 260, stored as 4. Minutes 65566 less 65536 is
    // 30, and sex 258 is 0x102, whose low byte is 2. Giving award 137 sets slot 73 and leaves the
    // 0x20 in slot 9 alone; taking award 9 clears the low bit of 0x21 and keeps 0x20.
    const std::vector<Case> cases = {
        {"give Might saturates", vornEventGive, 45, 200, mightAt100, might, 255, true},
        {"take Might wraps", vornEventTake, 45, 200, mightAt100, might, 156, false},
        {"give level wraps with a cue", vornEventGive, 11, 250,
         [](ChangeOwners& o) { o.first().levelTemporary = 10; },
         [](ChangeOwners& o) { return std::uint32_t(o.first().levelTemporary); }, 4, true},
        {"give age has no cue", vornEventGive, 12, 1, [](ChangeOwners& o) { o.first().ageTemporary = 20; },
         [](ChangeOwners& o) { return std::uint32_t(o.first().ageTemporary); }, 21, false},
        {"set minutes keeps the low 16 bits", vornEventSetValue, 25, 65566, [](ChangeOwners&) {}, minutes, 30, false},
        {"set sex from its low byte", vornEventSetValue, 3, 258, [](ChangeOwners&) {},
         [](ChangeOwners& o) { return std::uint32_t(o.first().sex); }, 2, false},
        {"set effect byte 2 is a flag", vornEventSetValue, 79, 7, [](ChangeOwners&) {},
         [](ChangeOwners& o) { return std::uint32_t(o.party.gameplayContext->effects[2]); }, 1, false},
        {"take spell points stops at 0", vornEventTake, 9, 50,
         [](ChangeOwners& o) {
             // For a caster, 30 less 50 stops at 0 instead of wrapping. The next row clears
             // hasSpells, and the same take leaves the 30 untouched yet still reports done.
             o.first().hasSpells = 1;
             o.first().currentSp = 30;
         },
         [](ChangeOwners& o) { return std::uint32_t(o.first().currentSp); }, 0, false},
        {"take spell points of a non-caster", vornEventTake, 9, 50,
         [](ChangeOwners& o) {
             o.first().hasSpells = 0;
             o.first().currentSp = 30;
         },
         [](ChangeOwners& o) { return std::uint32_t(o.first().currentSp); }, 30, false},
        {"take a quest item at count 0", vornEventTake, 21, 108, [](ChangeOwners&) {},
         [](ChangeOwners& o) { return o.party.questItems.counts[26].get(); }, 255, false},
        {"give award 137 marks slot 73", vornEventGive, 15, 137, [](ChangeOwners& o) { o.first().awards[9] = 0x20; },
         [](ChangeOwners& o) { return std::uint32_t(o.first().awards[73]) << 8 | o.first().awards[9]; }, 0x0120,
         true},
        {"take award 9 keeps the arena wins", vornEventTake, 15, 9, [](ChangeOwners& o) { o.first().awards[9] = 0x21; },
         [](ChangeOwners& o) { return std::uint32_t(o.first().awards[9]); }, 0x20, false},
        {"give condition 13 kills", vornEventGive, 18, 13, [](ChangeOwners& o) { o.first().currentHp = 20; },
         [](ChangeOwners& o) { return std::uint32_t(o.first().conditions[13]) << 16 | o.first().currentHp; },
         0x10000, false},
        {"give gold with a cue", vornEventGive, 34, 1, [](ChangeOwners&) {},
         [](ChangeOwners& o) { return std::uint32_t(o.party.purse->gold); }, 100, true},
        {"set script byte", vornEventSetValue, 83, 0x1FF, [](ChangeOwners&) {},
         [](ChangeOwners& o) { return std::uint32_t(o.scriptByte); }, 0xFF, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChangeOwners owners;
        c.setup(owners);
        // Position 0 is the first member, roster slot 0, which is the character the setup and read
        // functions address.
        const VornEventValueResult result = c.operation(owners.owners(), c.id, c.operand, 0);
        EXPECT_EQ(result.status, VornEventValueResult::kDone) << result.message;
        EXPECT_EQ(c.read(owners), c.expected);
        EXPECT_EQ(result.portraitCue, c.cue);
    }
}

// Besides status and message, each row compares whole objects with copies taken beforehand, so a
// partial write made before the refusal would show up.
TEST(VornEventValueChanges, refusalsAndShortagesChangeNothing) {
    struct Case {
        const char* name;
        ChangeOperation operation;
        std::uint32_t id;
        std::uint32_t operand;
        std::uint64_t position;
        std::uint32_t status;
        const char* message;
        // Numeric code expected in the result: 3 for the missing member, 1 for the skill index,
        // and 0 in the remaining rows, including the two that are not refusals but report a
        // shortage or nothing to take.
        VornEventRefusal refusal;
    };
    // Range checks see the narrowed value. Minutes 1440 is the first one past the last minute of a
    // day, 1439, and is refused, whereas 65566 in the table above passes because it narrows to 30.
    // In the same way sex 3 is refused but 258, stored as 2, is accepted.
    const std::vector<Case> cases = {
        {"gold shortage", vornEventTake, 34, 100, 0, VornEventValueResult::kNotEnough, "", 0},
        {"minutes outside the day", vornEventSetValue, 25, 1440, 0, VornEventValueResult::kRefused,
         "Event minutes are outside the day", 0},
        {"sex 3", vornEventSetValue, 3, 3, 0, VornEventValueResult::kRefused,
         "Event sex value is outside the original sexes", 0},
        {"no member", vornEventGive, 8, 1, 2, VornEventValueResult::kRefused,
         "Event value requires an active party member", 3},
        {"skill index", vornEventGive, 13, 18, 0, VornEventValueResult::kRefused,
         "Event skill index is outside the skills", 1},
        {"take hit points", vornEventTake, 8, 1, 0, VornEventValueResult::kRefused,
         "Event take mode needs another owner", 0},
        {"no weapon 3", vornEventTake, 21, 3, 0, VornEventValueResult::kNothingToTake, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChangeOwners owners;
        // These are copies, not references; otherwise the comparisons after the call would set the
        // changed object against itself.
        const auto purse = owners.party.purse;
        const auto context = owners.party.gameplayContext;
        const VornCharacter character = owners.first();
        const VornEventValueResult result = c.operation(owners.owners(), c.id, c.operand, c.position);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.message, c.message);
        EXPECT_EQ(result.refusal, c.refusal);
        // Stays 0 even in the gold row, where the status alone tells that the purse was one short.
        EXPECT_EQ(result.shortage, 0);
        EXPECT_EQ(owners.party.purse, purse);
        EXPECT_EQ(owners.party.gameplayContext, context);
        EXPECT_EQ(owners.first(), character);
    }
}

// The bad byte is in effects[1], while the value being set is a light resistance. The set is still
// refused, so it checks the context beyond the field it writes.
TEST(VornEventValueChanges, aContextOutsideItsFlagRangeRefusesEverySet) {
    ChangeOwners owners;
    owners.party.gameplayContext->effects[1] = 2;
    const VornEventValueResult result = vornEventSetValue(owners.owners(), 70, 5, 0);
    EXPECT_EQ(result.message, "Event party effect value is outside its flag range");
    EXPECT_EQ(owners.party.gameplayContext->lightResistances[0], 0);
    // The same id and operand go through as a give with the bad byte still in place, so this check
    // belongs to set and is not shared with give.
    EXPECT_EQ(vornEventGive(owners.owners(), 70, 5, 0).status, VornEventValueResult::kDone);
}

// Two weapons share id 3 and differ in material, which shows that the first match is the one
// removed. Slots holding ids 5, 3, 3, 7 become 5, 3, 7 and empty: the material 2 weapon moves from
// slot 2 to slot 1, id 7 moves from slot 3 to slot 2, and the last slot reads id 0.
TEST(VornEventValueChanges, takingAWeaponClosesUpThePack) {
    ChangeOwners owners;
    test::putItem(owners.first().weapons, 0, 1, 5);
    test::putItem(owners.first().weapons, 1, 1, 3);
    test::putItem(owners.first().weapons, 2, 2, 3);
    test::putItem(owners.first().weapons, 3, 1, 7);
    EXPECT_EQ(vornEventTake(owners.owners(), 21, 3, 0).status, VornEventValueResult::kDone);
    EXPECT_EQ(owners.first().weapons[1].material, 2);
    EXPECT_EQ(owners.first().weapons[2].id, 7);
    EXPECT_EQ(owners.first().weapons[3].id, 0);
}

}  // namespace
}  // namespace kestrin
