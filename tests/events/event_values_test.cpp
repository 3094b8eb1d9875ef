// Event values: probing a value id for one member, comparing it with the
// script's operand, and the residue carried from member to member.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "events/event_values.h"
#include "support/model/characters.h"

namespace kestrin {
namespace {

// A party of six (roster 0..5) with combat inputs, a purse and a context.
struct ValueOwners {
    // Position and roster slot are the same number here, so a row can name a member by either.
    // Position 6 is the first one without a member.
    ValueOwners() {
        for (std::uint8_t slot = 0; slot < 6; ++slot) {
            party.roster.characters[slot] = test::plainCharacter();
            party.roster.combatInputs[slot] = test::plainInputs();
        }
        party.party.members = std::vector<std::uint8_t>{0, 1, 2, 3, 4, 5};
        party.purse = VornPurse{1234, 5};
        party.gameplayContext = VornGameplayContext{};
    }

    // Refers to the fields below rather than copying them; the byte test at the end writes through
    // this bundle and finds the new value in party.
    VornEventValueOwners owners() { return {party, flags, camera, scriptByte}; }

    VornPartyState party;
    VornGameFlags flags;
    VornCamera camera;
    std::uint8_t scriptByte = 0;
};

// Shows the two ways a probe can come back without a match. Some ids give 0xFFFFFFFF, a real value
// that is then compared; others defer to the residue left by an earlier probe. Both still count as
// a successful probe.
TEST(VornEventValues, probesReadTheAddressedValue) {
    struct Case {
        const char* name;
        std::uint32_t id;
        std::uint32_t operand;
        std::uint64_t position;
        std::function<void(VornPartyState&)> setup;
        std::optional<std::uint32_t> value;  // none: from the residue
    };
    // Gold belongs to the party, so position 6 is accepted. Might 300 is 0x12C and reads as 0x2C,
    // or 44. Hit points 0xFFFB are -5 and widen to 0xFFFFFFFB. Award 9 finds 0x30 in its slot,
    // where the low bits are clear, so it counts as absent. A quest item count of 256 has a low
    // byte of 0 and reads as not held. Armor id 1 answers to 1 + 35 = 36.
    const std::vector<Case> cases = {
        {"gold past the last member", 34, 0, 6, [](VornPartyState&) {}, 1234},
        {"Might permanent reads its low byte", 45, 0, 0,
         [](VornPartyState& p) { p.roster.combatInputs[0]->mightPermanent = 300; }, 44},
        {"negative hit points sign-extend", 8, 0, 1,
         [](VornPartyState& p) { p.roster.characters[1].currentHp = std::uint16_t{0xFFFB}; }, 0xFFFFFFFBu},
        {"one holder of skill 9 is not enough", 99, 9, 0,
         [](VornPartyState& p) { p.roster.characters[2].skills[9] = 1; }, 0xFFFFFFFFu},
        {"two holders of skill 9", 99, 9, 0,
         [](VornPartyState& p) {
             // Neither holder is the member asked about at position 0, so the count runs over the
             // party. A single holder, as in the row before, yields 0xFFFFFFFF.
             p.roster.characters[2].skills[9] = 1;
             p.roster.characters[4].skills[9] = 1;
         },
         9},
        {"condition 16 always reads 16", 18, 16, 0, [](VornPartyState&) {}, 16},
        {"an absent condition is the residue", 18, 3, 0, [](VornPartyState&) {}, std::nullopt},
        {"award 73 is slot 126", 15, 73, 0, [](VornPartyState& p) { p.roster.characters[0].awards[126] = 1; }, 73},
        {"award 137 is slot 73", 15, 137, 0, [](VornPartyState& p) { p.roster.characters[0].awards[73] = 2; }, 137},
        {"award 9 reads only the low bits of slot 9", 15, 9, 0,
         [](VornPartyState& p) { p.roster.characters[0].awards[9] = 0x30; }, std::nullopt},
        {"quest item 108 tests only the low byte", 21, 108, 0,
         [](VornPartyState& p) { p.questItems.counts[26] = 256; }, 0xFFFFFFFFu},
        {"id 105 is that low byte", 105, 0, 0, [](VornPartyState& p) { p.questItems.counts[26] = 256; }, 0},
        {"a weapon by id", 21, 12, 0, [](VornPartyState& p) { test::putItem(p.roster.characters[0].weapons, 4, 1, 12); },
         12},
        {"an armor id is offset by 35", 21, 36, 0,
         [](VornPartyState& p) { test::putItem(p.roster.characters[0].armor, 0, 1, 1); }, 36},
        {"an unused id is the residue", 1, 0, 0, [](VornPartyState&) {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ValueOwners owners;
        c.setup(owners.party);
        std::string message;
        // Starts at a value that the check below does not expect, which proves that the probe
        // writes the code itself, even when it succeeds.
        VornEventRefusal refusal = 9;
        const auto probe = vornEventProbe(owners.owners(), c.id, c.operand, c.position, message, &refusal);
        ASSERT_TRUE(probe.has_value()) << message;
        EXPECT_EQ(refusal, kVornRefusalUnavailable);
        EXPECT_EQ(probe->fromResidue, !c.value.has_value());
        // A probe that defers to the residue carries 0 as its value, so the pair of checks pins
        // both fields in every row.
        EXPECT_EQ(probe->value, c.value.value_or(0));
    }
}

// Separates three causes: no member at the position, an operand out of range, and a value that
// cannot be had. A script operand can lead to the last one too, as quest item 200 does.
TEST(VornEventValues, refusalsCarryTheirMessageAndCode) {
    struct Case {
        std::uint32_t id;
        std::uint32_t operand;
        std::uint64_t position;
        std::function<void(VornPartyState&)> setup;
        const char* message;
        VornEventRefusal refusal;
    };
    // Boundary rows use the first number past the end: position 6 in a party of six, and flag 32
    // where 0..31 are allowed. The purse, context and luck rows empty an optional that the
    // constructor had filled, and each reports its own absence instead of reading a default.
    const std::vector<Case> cases = {
        {3, 0, 6, [](VornPartyState&) {}, "Event condition requires an active party member", kVornRefusalNoMember},
        {13, 18, 0, [](VornPartyState&) {}, "Event skill index is outside the skills", kVornRefusalOperand},
        {107, 32, 0, [](VornPartyState&) {}, "Character flag index outside 0..31", kVornRefusalOperand},
        {103, 5, 0, [](VornPartyState&) {}, "Event world flag is outside the world and quest banks",
         kVornRefusalOperand},
        {25, 0, 0, [](VornPartyState& p) { p.gameplayContext = std::nullopt; }, "Event gameplay context is absent",
         kVornRefusalUnavailable},
        {34, 0, 0, [](VornPartyState& p) { p.purse = std::nullopt; }, "Event party purse is absent",
         kVornRefusalUnavailable},
        {43, 0, 0, [](VornPartyState& p) { p.roster.combatInputs[0]->luck = std::nullopt; },
         "Event Luck input is absent", kVornRefusalUnavailable},
        {44, 0, 0, [](VornPartyState&) {}, "Action 44 is a presentation", kVornRefusalUnavailable},
        {21, 200, 0, [](VornPartyState&) {}, "Event quest item is outside the shared quest items",
         kVornRefusalUnavailable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        ValueOwners owners;
        c.setup(owners.party);
        std::string message;
        VornEventRefusal refusal = 9;
        EXPECT_FALSE(vornEventProbe(owners.owners(), c.id, c.operand, c.position, message, &refusal).has_value());
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(refusal, c.refusal);
    }
}

// The answer has three states. When part of the residue is unknown, a comparison is answered only
// if every possible whole value would give the same result; otherwise it is empty, which is not
// the same as false.
TEST(VornEventValues, comparisonsOfKnownValuesAndOfTheResidue) {
    const VornEventProbe residueProbe{0, true};
    // The low part is known to be 7 and the bits above it are not, so the whole value may be 7 or
    // far larger, but never less than 7.
    const VornEventResidue lowSeven{VornEventResidue::kLowKnown, 7};
    const auto atLeast = static_cast<std::uint32_t>(VornEventComparison::AtLeast);
    const auto equal = static_cast<std::uint32_t>(VornEventComparison::Equal);
    const auto atMost = static_cast<std::uint32_t>(VornEventComparison::AtMost);
    struct Case {
        VornEventProbe probe;
        VornEventResidue residue;
        std::uint32_t operand;
        std::uint32_t comparison;
        std::optional<bool> answer;
    };
    // With a low part of 7, equal to 8 is false because the low parts already differ, but equal to
    // 7 stays open since the upper bits could differ. At least 5 holds for any upper bits, while
    // at least 9 depends on them. At most 0xFFFFFFFF holds for any 32-bit value. The probe
    // 0xFFFFFFFB passes at least 10, so the comparison is unsigned. Comparison 5 answers false for
    // 3 against 3, which all three named comparisons would accept.
    const std::vector<Case> cases = {
        {residueProbe, lowSeven, 7, equal, std::nullopt},
        {residueProbe, lowSeven, 8, equal, false},
        {residueProbe, lowSeven, 5, atLeast, true},
        {residueProbe, lowSeven, 9, atLeast, std::nullopt},
        {residueProbe, lowSeven, 0xFFFFFFFF, atMost, true},
        {residueProbe, lowSeven, 100, atMost, std::nullopt},
        {residueProbe, {VornEventResidue::kUnknown, 7}, 7, equal, std::nullopt},
        {residueProbe, {VornEventResidue::kKnown, 7}, 7, equal, true},
        {{0xFFFFFFFB, false}, lowSeven, 10, atLeast, true},
        {{3, false}, lowSeven, 3, atMost, true},
        {{3, false}, lowSeven, 3, 5, false},
    };
    for (std::size_t index = 0; index < cases.size(); ++index) {
        SCOPED_TRACE(index);
        const Case& c = cases[index];
        // Compares optionals, so an undecided answer cannot pass for false.
        EXPECT_EQ(vornEventCompare(c.probe, c.residue, c.operand, c.comparison), c.answer);
    }

    // The residue is handed from one probe to the next. A probe that took its answer from the
    // residue leaves it unknown, while a probe with a value of its own, 42, replaces it with a
    // fully known one.
    const VornEventResidue unknown{VornEventResidue::kUnknown, 0};
    EXPECT_EQ(vornEventAfterProbe(residueProbe, unknown).state, VornEventResidue::kUnknown);
    const VornEventResidue after = vornEventAfterProbe({42, false}, unknown);
    EXPECT_EQ(after.state, VornEventResidue::kKnown);
    EXPECT_EQ(after.value, 42u);
}

// Reading gives the low byte, 0x78 of 0x12345678. Writing replaces the whole field and not just
// that byte: the result is 0x90, not 0x12345690. The new byte has its top bit set, so a
// sign-extending store would fail here as well.
TEST(VornEventValues, aByteFieldStoresItsByteZeroExtended) {
    ValueOwners owners;
    owners.party.roster.combatInputs[0]->mightPermanent = 0x12345678;
    std::string message;
    const auto byte = VornEventValueAccess::characterByte(owners.owners(), 45, 0, message);
    ASSERT_TRUE(byte.has_value());
    EXPECT_EQ(byte->get(), 0x78);
    byte->set(0x90);
    EXPECT_EQ(owners.party.roster.combatInputs[0]->mightPermanent, 0x90);
    // Direct access to a character throws for a position without a member, unlike the probe, which
    // returns empty and fills in a message.
    EXPECT_THROW(VornEventValueAccess::character(owners.owners(), 6), std::invalid_argument);
}

}  // namespace
}  // namespace kestrin
