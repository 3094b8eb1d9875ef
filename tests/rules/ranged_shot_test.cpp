// Gathering a shooter's finished strikes into its shot record: strike records
// inline and in a fresh shared overflow list, damage with its overflow
// refusal, lane masks, the twenty flag, item changes merged per slot, and
// the outcome the shot closes with.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

#include "rules/ranged_shot.h"
#include "support/host/thrown_message.h"

namespace kestrin {
namespace {

// The one shooter used by the records built here. The closing test expects this identity in both
// the acting monster and the target of the result, so it must differ from a default identity to
// prove anything.
const VornMonsterIdentity kShotShooter{VornMapIdentity(VornSide::Hollin, 23), 4};

// A finished strike of a monster attack: `hits` injury records of `each`
// damage on the character of roster identity `member` in lane `lane`.
VornCombatResult shotStrike(std::uint32_t hits, std::int32_t each, std::uint8_t member = 20,
                            std::uint8_t lane = 0) {
    VornCombatResult strike;
    strike.operation = 7;
    // The impact follows the same ladder that closing a shot is expected to follow: no records
    // gives 3, records without damage give 4, damage gives 5. For example shotStrike(2, 0) carries
    // 4 and shotStrike(1, 7) carries 5.
    strike.impact = hits == 0 ? 3 : each == 0 ? 4 : 5;
    // One bit per lane: lane 0 gives 0b001 and lane 2 gives 0b100. The bit is set even when hits
    // is 0, so a test that wants a strike without a target has to clear it.
    strike.outcomeMark = static_cast<std::uint8_t>(1u << lane);
    strike.hitMember = member;
    // Records are filled only up to the inline room, while injuryCount below takes hits as given.
    // A test that needs a longer strike must raise the count and attach the overflow list itself.
    for (std::uint32_t i = 0; i < hits && i < VornCombatResult::kInlineInjuries; ++i) {
        strike.injuries[i].identity = member;
        strike.injuries[i].damage = each;
        strike.injuries[i].hpAfter = static_cast<std::int32_t>(i);
    }
    strike.injuryCount = hits;
    strike.damage = each * static_cast<std::int32_t>(hits);
    return strike;
}

VornRegionalRangedShot shotRecord() {
    VornRegionalRangedShot shot;
    shot.shooter = kShotShooter;
    return shot;
}

VornItemChange shotItemChange(std::uint8_t member, std::uint8_t slot, std::uint8_t pack, std::uint8_t before,
                              std::uint8_t after) {
    VornItemChange change;
    change.identity = member;
    change.slot = slot;
    change.pack = pack;
    change.before.id = before;
    change.after.id = after;
    return change;
}

TEST(RangedShot, twoStrikesAddUpAndCloseWithDamage) {
    VornRegionalRangedShot shot = shotRecord();
    vornAccumulateRangedStrike(shot, shotStrike(1, 7, 20, 0));
    VornCombatResult second = shotStrike(1, 5, 22, 2);
    second.presentationMark = 0;
    vornAccumulateRangedStrike(shot, second);
    vornCloseRangedShot(shot, 0b101);

    const VornCombatResult& result = shot.result;
    EXPECT_EQ(result.damage, 12);
    EXPECT_EQ(result.injuryCount, 2u);
    EXPECT_EQ(result.injuries[0].damage, 7);
    EXPECT_EQ(result.injuries[1].damage, 5);
    // The marks are combined, not replaced: 0b001 from lane 0 and 0b100 from lane 2 give 0b101.
    // The hit member below is replaced instead, so 22 from the second strike wins over 20.
    EXPECT_EQ(result.outcomeMark, 0b101);
    EXPECT_EQ(result.hitMember, 22);
    EXPECT_EQ(result.operation, 7u);
    EXPECT_EQ(result.impact, 5u);
    EXPECT_EQ(result.actingMonster, kShotShooter);
    EXPECT_EQ(result.targetIdentity, kShotShooter);
}

TEST(RangedShot, closingOutcomeFollowsParticipationRecordsAndDamage) {
    struct Case {
        std::uint32_t hits;
        std::int32_t each;
        std::uint32_t participants;
        std::uint32_t outcome;
    };
    // The rows fix the precedence of the closing outcomes. Zero participants decides first, so the
    // last row yields 1 although its strike did 3 damage; then a missing record, then zero damage,
    // and 5 is what remains.
    const std::vector<Case> cases{
        {0, 0, 1, 3},  // no strike record at all
        {2, 0, 1, 4},  // strikes that did no damage
        {1, 3, 1, 5},
        {1, 3, 0, 1},  // nobody participates, whatever the strikes did
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hits << " hits of " << c.each);
        VornRegionalRangedShot shot = shotRecord();
        vornAccumulateRangedStrike(shot, shotStrike(c.hits, c.each));
        vornCloseRangedShot(shot, c.participants);
        EXPECT_EQ(shot.result.impact, c.outcome);
    }
}

TEST(RangedShot, strikeRecordsPastTwelveGoToAFreshSharedList) {
    VornRegionalRangedShot shot = shotRecord();
    vornAccumulateRangedStrike(shot, shotStrike(12, 1));
    // Taken before the thirteenth record, this copy shows that the spill into a list leaves
    // earlier copies with twelve records and no list at all.
    const VornRegionalRangedShot atTwelve = shot;
    vornAccumulateRangedStrike(shot, shotStrike(1, 2));
    ASSERT_EQ(shot.result.injuryCount, 13u);
    ASSERT_TRUE(shot.result.moreInjuries);
    EXPECT_EQ(shot.result.moreInjuries->size(), 1u);
    // Index 12 is the first one past the inline records and reads entry 0 of the list.
    EXPECT_EQ(shot.result.injury(12).damage, 2);
    EXPECT_EQ(atTwelve.result.injuryCount, 12u);
    EXPECT_FALSE(atTwelve.result.moreInjuries);

    // A copy made now keeps its list when the record grows again.
    const VornRegionalRangedShot atThirteen = shot;
    VornCombatResult long_ = shotStrike(12, 3);
    // Twelve records inline and two in the list make 14. Added to the 13 already held that is 27,
    // of which 27 - 12 = 15 lie in the overflow list. The strike's last record, with damage 9,
    // therefore ends up at index 26.
    long_.injuryCount = 14;
    long_.moreInjuries = std::make_shared<std::vector<VornInjuryRecord>>(2);
    (*long_.moreInjuries)[1].damage = 9;
    vornAccumulateRangedStrike(shot, long_);
    EXPECT_EQ(shot.result.injuryCount, 27u);
    EXPECT_EQ(shot.result.moreInjuries->size(), 15u);
    EXPECT_EQ(shot.result.injury(26).damage, 9);
    EXPECT_EQ(atThirteen.result.moreInjuries->size(), 1u);
    // Copying a record copies the shared pointer, so growing the list in place would also change
    // atThirteen. Different pointers prove that the growth went to a new list.
    EXPECT_NE(atThirteen.result.moreInjuries, shot.result.moreInjuries);

    // A strike that claims records its list does not hold.
    VornCombatResult broken = shotStrike(12, 1);
    // The count says 13 but no list is attached, so the thirteenth record cannot be read. The
    // unchanged 27 below shows that the count was not raised before the refusal.
    broken.injuryCount = 13;
    EXPECT_THROW(vornAccumulateRangedStrike(shot, broken), std::out_of_range);
    EXPECT_EQ(shot.result.injuryCount, 27u);
}

TEST(RangedShot, damageBeyondTheLargestTotalIsRefused) {
    VornRegionalRangedShot shot = shotRecord();
    vornAccumulateRangedStrike(shot, shotStrike(1, 2147483000));
    // 2147483000 + 700 is 2147483700, above the limit of 2147483647. Comparing the whole record
    // with this copy after two refusals also catches an injury record or mark added before the
    // damage check.
    const VornRegionalRangedShot before = shot;
    EXPECT_EQ(test::thrownBy([&] { vornAccumulateRangedStrike(shot, shotStrike(1, 700)); }),
              "Ranged source damage overflow");
    EXPECT_THROW(vornAccumulateRangedStrike(shot, shotStrike(1, 700)), std::overflow_error);
    EXPECT_EQ(shot, before);
    // 2147483000 + 647 is exactly 2147483647, so the limit itself is still accepted.
    vornAccumulateRangedStrike(shot, shotStrike(1, 647));
    EXPECT_EQ(shot.result.damage, std::numeric_limits<std::int32_t>::max());
}

TEST(RangedShot, lastTargetAndTwentyFlag) {
    VornRegionalRangedShot shot = shotRecord();
    VornCombatResult twenty = shotStrike(1, 4, 21);
    twenty.presentationMark = 1;
    twenty.memberHit = 1;
    vornAccumulateRangedStrike(shot, twenty);
    // A later strike without a twenty and without a target.
    VornCombatResult miss = shotStrike(0, 0, 0);
    miss.outcomeMark = 0;
    vornAccumulateRangedStrike(shot, miss);
    // The flag stays set once a strike has raised it, and the lane mark keeps bit 0 from the first
    // strike. Hit member, memberHit and impact come from the latest strike, which is why the
    // impact is 3 here although damage was done: the shot has not been closed.
    EXPECT_EQ(shot.result.presentationMark, 1);
    EXPECT_EQ(shot.result.hitMember, 0);
    EXPECT_EQ(shot.result.memberHit, 0);
    EXPECT_EQ(shot.result.impact, 3u);
    EXPECT_EQ(shot.result.outcomeMark, 1);
}

TEST(RangedShot, itemChangesMergePerCharacterSlotAndPack) {
    VornRegionalRangedShot shot = shotRecord();
    VornCombatResult first = shotStrike(1, 4);
    first.itemChanges[0] = shotItemChange(20, 3, 1, 10, 11);
    first.itemChanges[1] = shotItemChange(21, 3, 1, 30, 31);
    first.itemChangeCount = 2;
    VornCombatResult second = shotStrike(1, 4);
    // Same character, slot and pack as the first strike's entry, so 10 to 11 and 11 to 12 collapse
    // into 10 to 12: the earliest before and the latest after survive. The next entry differs only
    // in the pack and gets its own place, giving three entries from four changes.
    second.itemChanges[0] = shotItemChange(20, 3, 1, 11, 12);
    second.itemChanges[1] = shotItemChange(20, 3, 2, 40, 41);
    second.itemChangeCount = 2;
    vornAccumulateRangedStrike(shot, first);
    vornAccumulateRangedStrike(shot, second);

    ASSERT_EQ(shot.result.itemChangeCount, 3u);
    EXPECT_EQ(shot.result.itemChanges[0], shotItemChange(20, 3, 1, 10, 12));
    EXPECT_EQ(shot.result.itemChanges[1], shotItemChange(21, 3, 1, 30, 31));
    EXPECT_EQ(shot.result.itemChanges[2], shotItemChange(20, 3, 2, 40, 41));

    // Room for 216 entries, no more.
    VornRegionalRangedShot full = shotRecord();
    full.result.itemChangeCount = VornCombatResult::kItemChanges;
    for (std::size_t i = 0; i < VornCombatResult::kItemChanges; ++i) {
        // Builds a distinct key for each entry: six characters, four packs and nine slots make
        // 216. Entry 215, for instance, is character 5, slot 8, pack 3. Character 29 is therefore
        // certain not to be listed.
        full.result.itemChanges[i] = shotItemChange(static_cast<std::uint8_t>(i / 36), i % 9, (i / 9) % 4, 0, 1);
    }
    VornCombatResult extra = shotStrike(1, 1);
    extra.itemChanges[0] = shotItemChange(29, 0, 0, 0, 1);
    extra.itemChangeCount = 1;
    EXPECT_THROW(vornAccumulateRangedStrike(full, extra), std::out_of_range);
    extra.itemChanges[0] = shotItemChange(0, 0, 0, 5, 6);  // already listed: merged
    // A full list refuses only a new key. This change matches entry 0, needs no further room, and
    // just replaces its after value.
    vornAccumulateRangedStrike(full, extra);
    EXPECT_EQ(full.result.itemChanges[0].after.id, 6);
}

}  // namespace
}  // namespace kestrin
