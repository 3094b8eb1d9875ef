// The monster record as the world uses it and the regional actor value.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <stdexcept>

#include "support/model/watch_probe.h"
#include "rules/monster_catalog.h"
#include "rules/regional_actor.h"

namespace kestrin {
namespace {

// Leaves every byte zero except the image at offset 47 and the effect at offset 49, so a test sees
// only what those two cause; base hit points, for instance, read as 0.
VornMonsterRecord monsterTypesRecord(std::uint8_t image, std::uint8_t effect) {
    std::array<std::uint8_t, VornMonsterRecord::kSize> bytes{};
    bytes[47] = image;
    bytes[49] = effect;
    return VornMonsterRecord(bytes);
}

TEST(MonsterRecord, readsBaseHpLittleEndianAtOffset20) {
    std::array<std::uint8_t, VornMonsterRecord::kSize> bytes{};
    // The low byte comes first: 0x34 plus 0x12 times 256 gives 0x1234. Reading the bytes the other
    // way round would give 0x3412.
    bytes[20] = 0x34;
    bytes[21] = 0x12;
    EXPECT_EQ(VornMonsterRecord(bytes).baseHp(), 0x1234);
    EXPECT_EQ(monsterTypesRecord(8, 0).baseHp(), 0);
}

TEST(MonsterRecord, rendersOnlyWithAnImageAndAKnownEffect) {
    struct Case {
        std::uint8_t image;
        std::uint8_t effect;
        bool renders;
    };
    // The cases sit on the limits: effect 15 is the last one accepted and 16 is refused, while
    // image 255 is refused although 254 and 0 both pass.
    const Case cases[] = {{8, 0, true}, {0, 15, true}, {255, 0, false}, {8, 16, false}, {254, 15, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "image " << int(c.image) << " effect " << int(c.effect));
        const VornMonsterRecord record = monsterTypesRecord(c.image, c.effect);
        EXPECT_EQ(record.effectNumber(), c.effect);
        EXPECT_EQ(record.supportsRendering(), c.renders);
        if (c.renders) {
            EXPECT_NO_THROW(record.validatePresentation());
        } else {
            // Caught by hand rather than with EXPECT_THROW so that the message can be compared
            // too; ADD_FAILURE reports the case where nothing was thrown.
            try {
                record.validatePresentation();
                ADD_FAILURE() << "accepted";
            } catch (const std::invalid_argument& e) {
                EXPECT_STREQ(e.what(), "Invalid monster image/effect metadata");
            }
        }
    }
}

TEST(MonsterRecord, comparesEveryByteIncludingTheTrailingOnes) {
    const VornMonsterRecord base = monsterTypesRecord(8, 0);
    // All three offsets hold zero in the base record, so storing 1 is a real change at each of
    // them.
    for (std::size_t offset : {std::size_t{0}, std::size_t{41}, std::size_t{59}}) {
        VornMonsterRecord changed = base;
        changed.bytes[offset] = 1;
        EXPECT_FALSE(changed == base) << offset;
    }
    EXPECT_TRUE(monsterTypesRecord(8, 0) == base);
}

TEST(MonsterRecord, storesAreAnnounced) {
    VornMonsterRecord record = monsterTypesRecord(8, 0);
    // The probe is attached after the record has its first value, so the assignment that follows
    // is the store under test.
    test::WatchProbe probe(record);
    record = monsterTypesRecord(9, 0);
    EXPECT_TRUE(probe.dirty());
}

TEST(MonsterIdentity, ordersBySideThenMapThenIndex) {
    // Index 50 on map 9 still sorts before index 0 on map 10, so the map number outranks the
    // index. Likewise d sorts last by its side although its map number is the lowest.
    const VornMonsterIdentity a{{VornSide::Hollin, 9}, 50};
    const VornMonsterIdentity b{{VornSide::Hollin, 10}, 0};
    const VornMonsterIdentity c{{VornSide::Hollin, 10}, 1};
    const VornMonsterIdentity d{{VornSide::Umbrane, 1}, 0};
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    EXPECT_LT(c, d);
    // The extra parentheses keep the commas inside the braces from being read as macro argument
    // separators.
    EXPECT_EQ(b, (VornMonsterIdentity{{VornSide::Hollin, 10}, 0}));
}

TEST(RegionalActor, copiesTheRecordOnlyWhenPresentAndComparesEveryMember) {
    VornActor actor;
    actor.identity = {{VornSide::Hollin, 3}, 2};
    actor.x = 5;
    VornActor copy = actor;
    EXPECT_FALSE(copy.record.has_value());
    EXPECT_EQ(copy, actor);

    actor.record = monsterTypesRecord(8, 1);
    copy = actor;
    ASSERT_TRUE(copy.record.has_value());
    EXPECT_EQ(copy.record->effectNumber(), 1);
    EXPECT_EQ(copy, actor);

    // Changes the copy's own record and leaves the actor's alone; if the two shared one record,
    // they would still compare equal.
    copy.record->bytes[59] = 7;
    EXPECT_NE(copy, actor);
    // Restores equality first, so the next inequality can come only from the condition.
    copy = actor;
    copy.condition = static_cast<VornActorStatus>(3);
    EXPECT_NE(copy, actor);
}

TEST(RegionalActor, everyFieldStoreIsAnnounced) {
    using Store = test::NamedStore<VornActor>;
    // Each entry makes a single store under a name of its own. A field added to VornActor needs an
    // entry here, or its stores go untested.
    test::expectEveryStoreAnnounced<VornActor>(
        [] { return std::make_unique<VornActor>(); },
        {
            Store{"map", [](VornActor& a) { a.identity.map = {VornSide::Umbrane, 4}; }},
            Store{"homeX", [](VornActor& a) { a.homeX = 1; }},
            Store{"homeY", [](VornActor& a) { a.homeY = 1; }},
            Store{"slot", [](VornActor& a) { a.slot = 1; }},
            Store{"placementByte", [](VornActor& a) { a.placementByte = 1; }},
            Store{"monsterId", [](VornActor& a) { a.monsterId = 1; }},
            Store{"x", [](VornActor& a) { a.x = 1; }},
            Store{"y", [](VornActor& a) { a.y = 1; }},
            Store{"record", [](VornActor& a) { a.record = VornMonsterRecord(); }},
            Store{"hp", [](VornActor& a) { a.hp = 1; }},
            Store{"alerted", [](VornActor& a) { a.alerted = 1; }},
            Store{"life", [](VornActor& a) { a.life = VornActor::kDefeated; }},
            Store{"condition", [](VornActor& a) { a.condition = static_cast<VornActorStatus>(2); }},
        });
}

}  // namespace
}  // namespace kestrin
