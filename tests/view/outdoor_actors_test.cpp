// The monster draws of the outdoor view: the group places, orders and pair
// places by hand from the group table, the attack pose, the presentation's
// animation, effects and flying bob, the sprite archive, the refusals, and
// the monsters merged into a whole outdoor frame with the hit splats that
// rise above the attacker. The camera faces north, so a monster at
// (across, ahead) stands at the camera's cell plus (across, ahead).
#include "view/outdoor_scene.h"

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

#include "formats/map_resources.h"
#include "model/world.h"
#include "support/formats/map_values.h"
#include "support/host/thrown_message.h"
#include "support/model/world_loaders.h"
#include "support/rules/monster_file.h"
#include "support/view/outdoor_commands.h"

namespace kestrin {
namespace {

// Places small lists of actors around a fixed camera, passes them to actorCommands and compares
// the returned draws with numbers written by hand. outdoorActorsAt numbers the actors by their
// place in its list, so an expectation can tell which monster took which slot. actorCommands
// answers in actor order, not in draw order; the sorting shows only in VornOutdoorScene::build,
// which the last test runs with hit splats added. Poses come from two inputs, the appearance for
// an attack under way and the presentation for a single monster's own state, and the tests supply
// them separately and together.
constexpr VornMapIdentity kActorsMap{VornSide::Umbrane, 7};
constexpr std::int32_t kActorsX = 6;
constexpr std::int32_t kActorsY = 4;
constexpr std::uint8_t kActorsImage = 9;
const VornCamera kActorsCamera{kActorsMap, kActorsX, kActorsY, VornDirection::North};

// The record goes through the file format: a file of one record is built and parsed and that
// record taken, so flying and image arrive the way a loaded monster's would.
VornMonsterRecord outdoorActorRecord(std::uint8_t flying = 0, std::uint8_t image = kActorsImage) {
    fixtures::MonRecord record = fixtures::MonRecord::combatProfileB();
    record.flying = flying;
    record.image = image;
    return VornMonsterFormat::parse(fixtures::monFile({record}))[0];
}

std::vector<VornActor> outdoorActorsAt(std::initializer_list<std::array<std::int32_t, 2>> cells) {
    std::vector<VornActor> actors;
    for (const auto& cell : cells) {
        VornActor actor;
        // The size is read before the push, so the actors get 0, 1, 2 and so on in list order. The
        // expectations name monsters by these numbers.
        actor.identity = {kActorsMap, actors.size()};
        actor.x = kActorsX + cell[0];
        actor.y = kActorsY + cell[1];
        actor.record = outdoorActorRecord();
        actor.hp = 20;
        // Id 4 takes the map's own sprite archive; id 91 is the exception that has its own test
        // below.
        actor.monsterId = 4;
        actors.push_back(actor);
    }
    return actors;
}

// One expected draw, written as a brace list in this field order. Frame and kind may be left out
// and then mean frame 0 of kind 0, the pose of a monster with neither an attack nor a presentation
// entry. For example {92, -23, 36, 1, 4, 6, 0} is monster 1 in slot 4 at frame 6.
struct OutdoorActorExpected {
    std::int32_t order;
    std::int32_t x;
    std::int32_t y;
    std::uint64_t monster;
    std::uint32_t slot;
    std::uint8_t frame = 0;
    std::uint32_t kind = 0;
};

// Checks the place and pose of each draw; the fixed fields of the group
// (position, scale, own cell) and the archive are checked where they vary.
void expectOutdoorActors(const std::vector<VornOutdoorDrawCommand>& commands,
                         const std::vector<OutdoorActorExpected>& expected) {
    // A failed ASSERT leaves only this helper, not the calling test. Here it keeps the loop from
    // indexing past the end of commands; callers that go on reading use at(), which throws
    // instead.
    ASSERT_EQ(commands.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const VornOutdoorDrawCommand& c = commands[i];
        const OutdoorActorExpected& e = expected[i];
        EXPECT_EQ(c.order, e.order);
        EXPECT_EQ(c.screenX, e.x);
        EXPECT_EQ(c.screenY, e.y);
        // get_if gives null when the command holds another kind of draw, so the assertion below
        // must come before the pointer is used.
        const auto* draw = std::get_if<VornOutdoorActorDraw>(&c.draw);
        ASSERT_NE(draw, nullptr);
        EXPECT_EQ(draw->monster, (VornMonsterIdentity{kActorsMap, e.monster}));
        EXPECT_EQ(draw->image, kActorsImage);
        EXPECT_EQ(draw->slot, e.slot);
        EXPECT_EQ(draw->frame, e.frame);
        EXPECT_EQ(draw->appearanceKind, e.kind);
    }
}

TEST(OutdoorActors, threeMonstersInTheOwnCellAndTwoOfThemAsAPair) {
    // The slots fill in list order, but slot 0 has the highest order, 118. Once sorted, slot 1
    // (112) is painted first, then slot 2 (115), and slot 0 ends up in front.
    const auto three = VornOutdoorScene::actorCommands(outdoorActorsAt({{0, 0}, {0, 0}, {0, 0}}), kActorsCamera,
                                                       {}, nullptr);
    expectOutdoorActors(three, {{118, -5, 2, 0, 0}, {112, -67, 2, 1, 1}, {115, 58, 2, 2, 2}});
    // Comparing one whole command covers what the helper leaves out: the cell, position 2, scale
    // 0, the own-cell flag, the empty effects and the archive.
    VornOutdoorDrawCommand first;
    first.order = 118;
    first.screenX = -5;
    first.screenY = 2;
    first.cellMap = kActorsMap;
    first.cellX = kActorsX;
    first.cellY = kActorsY;
    first.position = 2;
    first.draw = VornOutdoorActorDraw{{kActorsMap, 0}, kActorsImage, 0, 0, 0, 0, true, 0, 0,
                                      static_cast<std::uint32_t>(vornMapResources(kActorsMap).monsterArchive)};
    EXPECT_EQ(three.at(0), first);

    // With exactly two monsters both shift right, slot 0 from -5 to 31 and slot 1 from -67 to -36.
    // Their orders and slots stay the same.
    const auto two = VornOutdoorScene::actorCommands(outdoorActorsAt({{0, 0}, {0, 0}}), kActorsCamera, {}, nullptr);
    expectOutdoorActors(two, {{118, 31, 2, 0, 0}, {112, -36, 2, 1, 1}});
}

// Each case is placed once alone and once doubled. Where x and pairX are equal the group does not
// shift for a pair, as at (-1, 2); where they differ, as at (0, 1), -7 and -38 become 8 and -23.
// The scale and y follow the distance: 8 and 34 one ahead, 12 and 53 two ahead, 14 and 59 three
// ahead.
TEST(OutdoorActors, eachGroupHasItsPlaceAndOnlySomeMoveAsAPair) {
    struct Case {
        std::int32_t across;
        std::int32_t ahead;
        std::int32_t position;
        std::int32_t scale;
        std::int32_t y;
        std::array<std::int32_t, 2> orders;  // of the first two slots (one for a single slot)
        std::array<std::uint32_t, 2> slots;
        std::array<std::int32_t, 2> x;
        std::array<std::int32_t, 2> pairX;
    };
    const Case cases[] = {
        {0, 1, 7, 8, 34, {94, 92}, {3, 4}, {-7, -38}, {8, -23}},
        {-1, 1, 5, 8, 34, {90, 0}, {12, 0}, {-112, 0}, {-112, 0}},
        {1, 1, 9, 8, 34, {91, 0}, {13, 0}, {98, 0}, {98, 0}},
        {0, 2, 14, 12, 53, {75, 73}, {6, 7}, {-8, -24}, {0, -16}},
        {-1, 2, 12, 12, 53, {69, 70}, {14, 20}, {-65, -85}, {-65, -85}},
        {1, 2, 16, 12, 53, {71, 72}, {15, 21}, {49, 65}, {49, 65}},
        {0, 3, 27, 14, 59, {52, 50}, {9, 10}, {-9, -17}, {-5, -13}},
        {-1, 3, 25, 14, 59, {44, 42}, {16, 22}, {-34, -41}, {-27, -37}},
        {-2, 3, 23, 14, 59, {48, 0}, {18, 0}, {-58, 0}, {-58, 0}},
        {1, 3, 29, 14, 59, {47, 45}, {17, 23}, {16, -16}, {20, -12}},
        {2, 3, 31, 14, 59, {49, 0}, {19, 0}, {40, 0}, {40, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        // No second slot in the table has order 0, so a zero there marks a group that holds one
        // monster.
        const bool single = c.orders[1] == 0;
        const auto one = VornOutdoorScene::actorCommands(outdoorActorsAt({{c.across, c.ahead}}), kActorsCamera, {},
                                                         nullptr);
        expectOutdoorActors(one, {{c.orders[0], c.x[0], c.y, 0, c.slots[0]}});
        EXPECT_EQ(one.at(0).position, c.position);
        EXPECT_EQ(std::get<VornOutdoorActorDraw>(one.at(0).draw).scale, c.scale);
        EXPECT_FALSE(std::get<VornOutdoorActorDraw>(one.at(0).draw).ownCell);

        const auto two = VornOutdoorScene::actorCommands(
            outdoorActorsAt({{c.across, c.ahead}, {c.across, c.ahead}}), kActorsCamera, {}, nullptr);
        if (single) {
            // The second monster in a one-slot cell gets no draw, and the first stays where it
            // stood alone.
            expectOutdoorActors(two, {{c.orders[0], c.x[0], c.y, 0, c.slots[0]}});
        } else {
            expectOutdoorActors(two, {{c.orders[0], c.pairX[0], c.y, 0, c.slots[0]},
                                      {c.orders[1], c.pairX[1], c.y, 1, c.slots[1]}});
        }
    }
}

// Slots are counted over the monsters that are drawn, not over the list. With monster 1 removed,
// monsters 0 and 2 form a pair at 31 and -36, and monster 2 takes slot 1 but keeps its identity.
TEST(OutdoorActors, removedAndRecordlessActorsAreNotDrawnAndMakeNoPair) {
    std::vector<VornActor> actors = outdoorActorsAt({{0, 0}, {0, 0}, {0, 0}, {0, 1}});
    actors[1].life = VornActor::kRemoved;
    // This actor still has a record, so it is the life value alone that keeps it out. Otherwise it
    // would show one ahead at order 94.
    actors[3].life = VornActor::kNoRecord;
    const auto commands = VornOutdoorScene::actorCommands(actors, kActorsCamera, {}, nullptr);
    expectOutdoorActors(commands, {{118, 31, 2, 0, 0}, {112, -36, 2, 2, 1}});
}

TEST(OutdoorActors, anAttackWithoutAttackerShowsTheOwnCellsFirstMonsterAttacking) {
    VornScenePresentation presentation;
    // Presentation animations from 8 on are attack frames, so 9 becomes frame 9 - 8 = 1 of kind 1.
    // This entry changes monster 2's pose but not its order, which stays 115.
    presentation.monsters[{kActorsMap, 2}].animation = 9;  // attack pose, frame 1
    VornMonsterAppearance appearance;
    appearance.kind = VornMonsterAppearance::kAttack;
    appearance.frame = 3;
    // The appearance names no attacker, so monster 0 takes its pose and frame 3. Its order rises
    // from 118 to 121, above the rest of its group.
    const auto commands = VornOutdoorScene::actorCommands(outdoorActorsAt({{0, 0}, {0, 0}, {0, 0}}), kActorsCamera,
                                                          appearance, &presentation);
    expectOutdoorActors(commands, {{121, -5, 2, 0, 0, 3, 1}, {112, -67, 2, 1, 1, 0, 0}, {115, 58, 2, 2, 2, 1, 1}});

    // Frame 3 was accepted just above, so 4 is the first attack frame past the range.
    appearance.frame = 4;
    EXPECT_EQ(test::thrownBy([&] {
                  VornOutdoorScene::actorCommands(outdoorActorsAt({{0, 0}}), kActorsCamera, appearance, nullptr);
              }),
              "Unsupported actor appearance");
    // The frame is valid again, and the refusal now comes from the placement: the only monster
    // stands one ahead, so there is none in the own cell to take the unnamed attack.
    appearance.frame = 0;
    EXPECT_EQ(test::thrownBy([&] {
                  VornOutdoorScene::actorCommands(outdoorActorsAt({{0, 1}}), kActorsCamera, appearance, nullptr);
              }),
              "Attack appearance requires same-cell placement");
}

// A named attacker may stand outside the party's cell. It takes the attack pose at its usual
// order, 94, while monster 0 in the own cell keeps frame 0 of kind 0 and is not raised to 121.
TEST(OutdoorActors, aNamedAttackerOneAheadKeepsItsGroupOrder) {
    VornMonsterAppearance appearance;
    appearance.kind = VornMonsterAppearance::kAttack;
    appearance.frame = 2;
    appearance.attacker = VornMonsterIdentity{kActorsMap, 1};
    const auto commands = VornOutdoorScene::actorCommands(outdoorActorsAt({{0, 0}, {0, 1}}), kActorsCamera,
                                                          appearance, nullptr);
    expectOutdoorActors(commands, {{118, -5, 2, 0, 0, 0, 0}, {94, -7, 34, 1, 3, 2, 1}});
}

TEST(OutdoorActors, appearancesOutsideTheirKindsAreRefused) {
    const std::pair<std::uint32_t, std::uint8_t> bad[] = {{0, 8}, {1, 4}, {2, 0}};
    for (const auto& [kind, frame] : bad) {
        VornMonsterAppearance appearance;
        appearance.kind = kind;
        appearance.frame = frame;
        EXPECT_EQ(test::thrownBy([&] {
                      // The actor list is empty, so the appearance is checked even when there is
                      // no monster to apply it to.
                      VornOutdoorScene::actorCommands({}, kActorsCamera, appearance, nullptr);
                  }),
                  "Unsupported actor appearance")
            << kind << " " << int(frame);
    }
}

// Monster 1 differs from monster 0 in two ways, a flying record and a presentation entry. Monster
// 0 shows that an actor without an entry gets frame 0 and no effect.
TEST(OutdoorActors, thePresentationGivesEffectsAndTheFlyingBob) {
    std::vector<VornActor> actors = outdoorActorsAt({{0, 1}, {0, 1}});
    actors[1].record = outdoorActorRecord(1);
    VornScenePresentation presentation;
    // The draw count is a factor of the effect parameter checked below: 3 x 0x9E3779B9 wraps to
    // 0xDAA66D2B, xor 0x85EBCA6B gives 0x5F4DA740, and xor 7 gives 0x5F4DA747.
    presentation.drawCount = 3;
    // Phase 2 moves the flying monster two lines down, from 34 to 36, and leaves its x at -23.
    // Phase 0, tried further down, moves x to -25.
    presentation.floatPhase = 2;
    VornScenePresentation::Entry& entry = presentation.monsters[{kActorsMap, 1}];
    entry.effectTint = 6;
    entry.effectPhase = 5;
    entry.animation = 6;

    const auto commands = VornOutdoorScene::actorCommands(actors, kActorsCamera, {}, &presentation);
    expectOutdoorActors(commands, {{94, 8, 34, 0, 3}, {92, -23, 36, 1, 4, 6, 0}});
    const auto& flying = std::get<VornOutdoorActorDraw>(commands.at(1).draw);
    EXPECT_EQ(flying.effectFlags, 1025u);
    // (map 7) xor (3 x 0x9E3779B9) xor (index 1 x 0x85EBCA6B), in 32 bits.
    EXPECT_EQ(flying.effectParameter, 0x5F4DA747u);
    EXPECT_EQ(std::get<VornOutdoorActorDraw>(commands.at(0).draw).effectFlags, 0u);

    presentation.floatPhase = 8;  // taken modulo 8: phase 0
    EXPECT_EQ(VornOutdoorScene::actorCommands(actors, kActorsCamera, {}, &presentation).at(1).screenX, -25);
    // Without a presentation there is no phase to read, so even the flying monster stands at its
    // plain pair place.
    const auto plain = VornOutdoorScene::actorCommands(actors, kActorsCamera, {}, nullptr);
    expectOutdoorActors(plain, {{94, 8, 34, 0, 3}, {92, -23, 34, 1, 4}});
    EXPECT_EQ(std::get<VornOutdoorActorDraw>(plain.at(1).draw).effectFlags, 0u);
    EXPECT_EQ(std::get<VornOutdoorActorDraw>(plain.at(1).draw).effectParameter, 0u);

    // The tint and the phase share one message, so they are broken one at a time: tint 16 with the
    // valid phase 5, then tint 1 with phase 8.
    entry.effectTint = 16;
    EXPECT_EQ(test::thrownBy([&] { VornOutdoorScene::actorCommands(actors, kActorsCamera, {}, &presentation); }),
              "Invalid monster effect phase");
    entry.effectTint = 1;
    entry.effectPhase = 8;
    EXPECT_EQ(test::thrownBy([&] { VornOutdoorScene::actorCommands(actors, kActorsCamera, {}, &presentation); }),
              "Invalid monster effect phase");
}

TEST(OutdoorActors, theSpriteArchiveIsTheMapsExceptForMonsterNinetyOne) {
    std::vector<VornActor> actors = outdoorActorsAt({{0, 0}, {0, 0}});
    actors[1].monsterId = 91;
    const auto commands = VornOutdoorScene::actorCommands(actors, kActorsCamera, {}, nullptr);
    const auto mapArchive = static_cast<std::uint32_t>(vornMapResources(kActorsMap).monsterArchive);
    // If the map's own archive were 1 as well, the last check would pass without showing the
    // exception, so the test stops here in that case.
    ASSERT_NE(mapArchive, 1u);
    EXPECT_EQ(std::get<VornOutdoorActorDraw>(commands.at(0).draw).archive, mapArchive);
    EXPECT_EQ(std::get<VornOutdoorActorDraw>(commands.at(1).draw).archive, 1u);
}

// Unlike an actor whose life marks it as removed or recordless, which is skipped, one that is
// selected for drawing and has image 255 or no record makes the call throw.
TEST(OutdoorActors, aSelectedActorThatCannotBeDrawnIsRefused) {
    std::vector<VornActor> actors = outdoorActorsAt({{0, 0}});
    actors[0].record = outdoorActorRecord(0, 255);
    EXPECT_EQ(test::thrownBy([&] { VornOutdoorScene::actorCommands(actors, kActorsCamera, {}, nullptr); }),
              "Unsupported selected encounter actor");
    actors[0].record.reset();
    EXPECT_EQ(test::thrownBy([&] { VornOutdoorScene::actorCommands(actors, kActorsCamera, {}, nullptr); }),
              "Unsupported selected encounter actor");
}

TEST(OutdoorActorsInTheScene, theAttackersLaneRisesAboveItAndTheListIsSorted) {
    fixtures::CountingLoaders loaders;
    fixtures::MapValue value = fixtures::MapValue::outdoor(kActorsMap);
    loaders.maps[kActorsMap] = value.build();
    loaders.objects[kActorsMap] = fixtures::objectFileValue(kActorsMap, value.mob);
    const std::unique_ptr<VornWorld> world = loaders.world();
    world->session.stageMonsters(kActorsMap, outdoorActorsAt({{0, 0}, {0, 0}, {0, 2}}), 3, true);
    // The fields in use are the frame, the frames left, the amount and the side flag, then a
    // second frame and amount that are zero here and draw nothing. The array index is the lane,
    // which matches the monster's slot.
    world->presentation.hitSplats[1] = {2, 1, 30, 1, 0, 0};
    world->presentation.hitSplats[0] = {0, 1, 30, 0, 0, 0};
    VornMonsterAppearance appearance;
    appearance.kind = VornMonsterAppearance::kAttack;
    appearance.attacker = VornMonsterIdentity{kActorsMap, 1};

    const auto commands =
        VornOutdoorScene().build(*world, kActorsCamera, nullptr, nullptr, std::nullopt, appearance, false);
    // A splat's order follows its monster's. Lane 0 at frame 0 gives 118 + 1 = 119. Slot 1 would
    // have order 112, but as the attacker it has 121, so its lane at frame 2 gives 121 + 2 = 123.
    std::vector<std::int32_t> orders;
    for (const auto& c : commands) {
        orders.push_back(c.order);
    }
    // Sky and water, the monster two ahead, the own cell's first monster, its
    // splat, the attacker in slot 1 and its lane's splat above it.
    EXPECT_EQ(orders, (std::vector<std::int32_t>{0, 1, 2, 75, 118, 119, 121, 123}));
    EXPECT_EQ(commands.at(7).screenX, 73);
    EXPECT_EQ(std::get<VornHitSplatDraw>(commands.at(7).draw), (VornHitSplatDraw{2, 30}));
}

}  // namespace
}  // namespace kestrin
