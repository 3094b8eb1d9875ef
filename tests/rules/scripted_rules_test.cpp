// Scripted deaths and their publication, Ice Troll regeneration, the map-rule
// view packed from the game flags and the lake dragon test.
#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "events/event_values.h"
#include "model/game_flags.h"
#include "rules/scripted_rules.h"
#include "support/rules/rule_checks.h"

namespace kestrin {
namespace {

// The whole word is compared, not a single bit, so a flag that also touched a neighbouring bit
// would fail.
TEST(VornMapRuleView, eachFlagSetsItsOwnBitAndNothingElse) {
    struct Case {
        int flag;  // -1: none, only the caller's bit
        bool bit11;
        std::uint32_t view;
    };
    // Flag numbers do not follow bit order: 63 gives bit 0, 39 bit 1, 64 to 69 bits 2 to 7, then
    // 49, 43 and 25 bits 8, 9 and 10. The caller's bit is added on top, so flag 43 with it gives
    // 0x200 + 0x800 = 0xA00. Flag 50 has no bit.
    const std::vector<Case> cases{
        {-1, false, 0},     {-1, true, 0x800},  {63, false, 0x001}, {39, false, 0x002}, {64, false, 0x004},
        {65, false, 0x008}, {66, false, 0x010}, {67, false, 0x020}, {68, false, 0x040}, {69, false, 0x080},
        {49, false, 0x100}, {43, false, 0x200}, {25, false, 0x400}, {43, true, 0xA00},  {50, false, 0},
    };
    for (const Case& c : cases) {
        // Fresh flags for each row, so bits from earlier rows cannot add up.
        VornGameFlags flags;
        if (c.flag >= 0) {
            flags.set(c.flag);
        }
        EXPECT_EQ(vornMapRuleView(flags, c.bit11), c.view) << "flag " << c.flag;
    }
}

TEST(VornMapRuleView, readsTheFirstHalfOnly) {
    VornGameFlags flags;
    // Flags 43 and 63 both have a bit in the view when set in the first half, so a result of 0
    // shows that the second half is not read.
    flags.set(1, 43);
    flags.set(1, 63);
    EXPECT_EQ(vornMapRuleView(flags, false), 0u);
    for (int flag = 0; flag < 256; ++flag) {
        flags.set(flag);
    }
    // Eleven flags and the caller's bit fill the twelve bits 0 to 11. The other flags of the first
    // half, now set as well, must add nothing above them.
    EXPECT_EQ(vornMapRuleView(flags, true), 0xFFFu);
}

VornActor scriptedDragon(std::int32_t x, std::int32_t y) {
    VornActor actor;
    actor.x = x;
    actor.y = y;
    return actor;
}

// The answer is true only if the list holds at least three actors and each of the first three has
// a coordinate off the grid. Shorter lists give false, even when everyone in them is gone.
TEST(VornLakeDragonsGone, needsEachOfTheFirstThreeOffTheGrid) {
    const VornActor gone = scriptedDragon(VornActor::kOffMap, VornActor::kOffMap);
    const VornActor home = scriptedDragon(5, 31);
    struct Case {
        std::vector<VornActor> actors;
        bool gone;
    };
    // 31 is the last position on the grid and 32 the first off it, and one such coordinate is
    // enough. Only the low byte counts: 256 + 31 = 287 leaves 31, which is on the grid, while -1
    // leaves 255, which is off it.
    const std::vector<Case> cases{
        {{}, false},
        {{gone, gone}, false},
        {{gone, gone, gone}, true},
        {{gone, gone, home}, false},
        {{gone, gone, gone, home}, true},  // only the first three count
        {{scriptedDragon(32, 0), scriptedDragon(0, 32), gone}, true},
        {{scriptedDragon(256 + 31, 0), gone, gone}, false},  // the low byte is 31
        {{scriptedDragon(-1, 0), gone, gone}, true},         // low byte 255
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(vornLakeDragonsGone(cases[i].actors), cases[i].gone) << "case " << i;
    }
}

}  // namespace
}  // namespace kestrin

namespace kestrin {
namespace {

// Members 2, 4 and 7; quest flag 23 and game flag 5 of the first half set.
std::unique_ptr<VornPartyState> scriptedParty() {
    auto party = std::make_unique<VornPartyState>();
    for (const std::uint8_t identity : {2, 4, 7}) {
        // Roster slot and identity are kept equal, so the tests can index the roster with the same
        // ids they hand to fromRosterIds.
        party->roster.characters[identity].identity = identity;
        party->roster.characters[identity].name = std::string("Member");
    }
    party->party = VornParty::fromRosterIds({2, 4, 7});
    // Quest flag 23 is set in both halves, so a story death that clears it in the first can be
    // seen to leave the second alone.
    party->questFlags.set(0, 23);
    party->questFlags.set(1, 23);
    party->questItems.counts[8] = 3;
    return party;
}

VornActor scriptedVictim(std::uint64_t index, std::int32_t species = 1) {
    VornActor actor;
    actor.identity.index = index;
    actor.monsterId = species;
    return actor;
}

// The tests vary only the side and the map; position and direction are fixed.
VornCamera scriptedCamera(VornSide side, std::uint16_t map) {
    return VornCamera(VornMapIdentity(side, map), 3, 3, VornDirection::North);
}

bool scriptedAward42(const VornCharacter& character) {
    return VornEventValueAccess::awardPresent(character, VornEventValueAccess::awardSlot(42));
}

// The flags that differ from the party's own after a death.
std::vector<std::uint32_t> scriptedChangedFlags(const VornGameFlags& before, const VornScriptedDeath& death) {
    std::vector<std::uint32_t> changed;
    // Walks all 512 flags, so a stray change in either half shows up. The result is in ascending
    // order, ready to compare with a literal list, but it does not tell a set flag from a cleared
    // one.
    for (std::uint32_t i = 0; i < 512; ++i) {
        if (before.flags[i] != death.gameFlags.flags[i]) {
            changed.push_back(i);
        }
    }
    return changed;
}

// A death goes through two steps: vornPrepareScriptedDeath works out the successor values, and
// publish writes them to the party and the flags. Each row checks the prepared values first and
// the live state afterwards.
TEST(VornScriptedDeath, storyDeathsOfTheFirstHalf) {
    struct Case {
        const char* name;
        VornSide side;
        std::uint16_t map;
        std::uint64_t index;
        std::int32_t species;
        std::vector<std::uint32_t> flagsChanged;
        bool questFlag23Cleared;
        bool award42;
        std::uint32_t questItem8;
    };
    // Story effects hang on side, map and actor index, and the near misses change one of these.
    // Species 89 adds one quest item 8 on maps 41 and 86 but not on 85. Both kinds add up: actor
    // 28 of map 41 as species 89 sets flag 11 and raises the item from 3 to 4.
    const std::vector<Case> cases{
        {"actor 28 of map 41", VornSide::Hollin, 41, 28, 1, {11}, false, false, 3},
        {"actor 8 of map 78", VornSide::Hollin, 78, 8, 1, {60}, true, true, 3},
        {"actor 27 of map 29", VornSide::Hollin, 29, 27, 1, {104}, false, false, 3},
        {"actor 27 of map 41", VornSide::Hollin, 41, 27, 1, {}, false, false, 3},
        {"actor 28 of map 41, species 89", VornSide::Hollin, 41, 28, 89, {11}, false, false, 4},
        {"species 89 on map 86", VornSide::Hollin, 86, 1, 89, {}, false, false, 4},
        {"species 89 on map 85", VornSide::Hollin, 85, 1, 89, {}, false, false, 3},
        {"species 89 on the second half", VornSide::Umbrane, 86, 1, 89, {}, false, false, 3},
        {"actor 8 of map 78 on the second half", VornSide::Umbrane, 78, 8, 1, {}, false, false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Publishing changes the party, so each row needs its own.
        auto party = scriptedParty();
        VornGameFlags flags;
        flags.set(5);
        const VornScriptedDeath death =
            vornPrepareScriptedDeath(*party, flags, scriptedCamera(c.side, c.map), scriptedVictim(c.index, c.species));
        // Comparing against the caller's flags also shows that preparing left them alone; had it
        // written to them, the differences would be gone.
        EXPECT_EQ(scriptedChangedFlags(flags, death), c.flagsChanged);
        EXPECT_EQ(death.questFlags.isSet(0, 23), !c.questFlag23Cleared);
        EXPECT_TRUE(death.questFlags.isSet(1, 23));
        EXPECT_EQ(death.questItems.counts[8], c.questItem8);

        death.publish(*party, flags);
        // After publishing, the live flags match the prepared ones, so no difference is left.
        EXPECT_EQ(scriptedChangedFlags(flags, death), std::vector<std::uint32_t>{});
        EXPECT_EQ(party->questFlags, death.questFlags);
        EXPECT_EQ(party->questItems.counts[8], c.questItem8);
        for (const std::uint8_t identity : {2, 4, 7}) {
            EXPECT_EQ(scriptedAward42(party->roster.characters[identity]), c.award42) << int{identity};
        }
        // Character 3 is on the roster but not in the party, so it gets no award. In death.awards,
        // however, 3 is a party position: the fourth place, which stays zero with three members.
        EXPECT_FALSE(scriptedAward42(party->roster.characters[3]));
        EXPECT_EQ(death.awards[3], (VornMutableArray<std::uint8_t, 128>{}));
    }
}

TEST(VornScriptedDeath, aSecondHalfDeathPublishesNoChange) {
    auto party = scriptedParty();
    // A nonzero award shows that the prepared awards start from the members' own. Roster id 4 is
    // second in {2, 4, 7}, hence awards[1] below.
    party->roster.characters[4].awards[10] = 7;
    VornGameFlags flags;
    flags.set(1, 200);
    // The same map, index and species would set flag 11 and add a quest item in the first half.
    // Here publishing must leave roster and quest flags equal to the copies taken before it.
    const VornScriptedDeath death =
        vornPrepareScriptedDeath(*party, flags, scriptedCamera(VornSide::Umbrane, 41), scriptedVictim(28, 89));
    EXPECT_EQ(death.awards[1][10], 7);
    const std::array<VornCharacter, VornRoster::kSize> before = party->roster.characters;
    const VornQuestFlags questBefore = party->questFlags;
    death.publish(*party, flags);
    EXPECT_EQ(party->roster.characters, before);
    EXPECT_EQ(party->questFlags, questBefore);
    EXPECT_TRUE(flags.isSet(1, 200));
}

TEST(VornScriptedDeath, needsOwnerIdentitiesForItsScratchParty) {
    auto party = scriptedParty();
    const VornGameFlags flags;
    std::atomic<std::uint64_t>& counter = vornOwnerIdentityCounter();
    const std::uint64_t saved = counter.load();
    // At its maximum the counter has no further identity to give. The party was built before this,
    // so the refusal comes from the scratch party made while preparing the death.
    counter.store(std::numeric_limits<std::uint64_t>::max());
    const std::string message = test::thrownAs<std::overflow_error>([&] {
        vornPrepareScriptedDeath(*party, flags, scriptedCamera(VornSide::Hollin, 41), scriptedVictim(28));
    });
    // Put back before the message is checked, because later parties draw their identities from the
    // same counter.
    counter.store(saved);
    EXPECT_EQ(message, "party owner identity exhausted");
}

VornActor scriptedTroll(std::int32_t species, std::uint32_t life, bool withRecord) {
    VornActor actor;
    actor.monsterId = species;
    actor.life = life;
    actor.hp = 3;
    if (withRecord) {
        std::array<std::uint8_t, VornMonsterRecord::kSize> bytes{};
        // The low byte comes first: 0x2C + 0x01 * 256 = 44 + 256 = 300. The troll starts at 3 hit
        // points, so regeneration is easy to see.
        bytes[VornMonsterRecord::kBaseHpOffset] = 0x2C;  // 300
        bytes[VornMonsterRecord::kBaseHpOffset + 1] = 0x01;
        actor.record = VornMonsterRecord(bytes);
    }
    return actor;
}

// The first actor meets every condition: species 53, life 0, which counts as alive here, and a
// record to take the base hit points from. Each of the others fails exactly one and must keep its
// 3 hit points.
TEST(VornIceTrolls, regenerateOnlyLiveTrollsOfTheFirstHalf) {
    const std::vector<VornActor> actors{scriptedTroll(53, 0, true), scriptedTroll(53, 3, true),
                                        scriptedTroll(52, 0, true), scriptedTroll(53, 0, false)};
    std::vector<VornActor> second = actors;
    vornRegenerateIceTrolls(second, VornMapIdentity(VornSide::Umbrane, 12));
    // On the second half even the actor that qualifies is left as it was.
    EXPECT_EQ(second, actors);
    std::vector<VornActor> first = actors;
    vornRegenerateIceTrolls(first, VornMapIdentity(VornSide::Hollin, 12));
    EXPECT_EQ(first[0].hp, 300u);
    EXPECT_EQ(first[1].hp, 3u);
    EXPECT_EQ(first[2].hp, 3u);
    EXPECT_EQ(first[3].hp, 3u);
}

}  // namespace
}  // namespace kestrin
