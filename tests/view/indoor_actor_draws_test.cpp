// The monster draws of the indoor view: the group places, orders and pair
// places by hand from the group table, the attack pose, the presentation's
// animation, effects and flying bob, the archive, and the refusals.
#include "view/indoor_scene.h"

#include <gtest/gtest.h>

#include <functional>
#include <algorithm>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <variant>
#include <vector>

#include "formats/map_resources.h"
#include "model/world.h"
#include "support/formats/map_values.h"
#include "support/host/thrown_message.h"
#include "support/model/world_loaders.h"
#include "support/rules/monster_file.h"

namespace kestrin {
namespace {

// The map number 5 is also an XOR term in the expected effect parameters further down, so changing
// it here changes those numbers too.
constexpr VornMapIdentity kActorDrawsMap{VornSide::Hollin, 5};
constexpr std::int32_t kActorDrawsX = 6;
constexpr std::int32_t kActorDrawsY = 4;
constexpr VornMapIdentity kActorDrawsOutdoor{VornSide::Hollin, 6};
constexpr std::uint8_t kActorDrawsImage = 9;

// The record is written as file bytes and read back by the parser, so the tests draw what the
// format really yields. Callers vary just the flying flag and the image number.
VornMonsterRecord actorDrawsRecord(std::uint8_t flying = 0, std::uint8_t image = kActorDrawsImage) {
    fixtures::MonRecord record = fixtures::MonRecord::combatProfileB();
    record.flying = flying;
    record.image = image;
    return VornMonsterFormat::parse(fixtures::monFile({record}))[0];
}

// A live monster at (lateral, forward) from the camera facing north.
VornActor actorDrawsActor(std::uint64_t index, std::int32_t lateral, std::int32_t forward) {
    VornActor actor;
    // The index has to equal the actor's place in the list: draws report it, and a snapshot is
    // matched to its list entry through it.
    actor.identity = {kActorDrawsMap, index};
    actor.x = kActorDrawsX + lateral;
    actor.y = kActorDrawsY + forward;
    actor.record = actorDrawsRecord();
    actor.hp = 20;
    // Type 4 takes the map's own archive, which expectActorDraws relies on. Type 91 does not fit
    // that helper's archive check and has its own test.
    actor.monsterId = 4;
    return actor;
}

std::vector<VornActor> actorDrawsAt(std::initializer_list<std::array<std::int32_t, 2>> cells) {
    std::vector<VornActor> actors;
    for (const auto& cell : cells) {
        // The size before the push becomes the index, so indices follow list order from 0. With
        // the camera at (6, 4), the pair {-1, 3} becomes map cell (5, 7).
        actors.push_back(actorDrawsActor(actors.size(), cell[0], cell[1]));
    }
    return actors;
}

// What a test states of one monster draw.
struct ActorDrawsExpected {
    // The expectation rows fill these fields by position, so their order must not change. {150,
    // -67, 2, 2, 1, 1, 0, 0, 0, true} reads as order 150 at screen (-67, 2), position 2, monster 1
    // in slot 1, scale 0, frame 0, appearance kind 0, in the party's own cell.
    std::int32_t order;
    std::int32_t x;
    std::int32_t y;
    std::int32_t position;
    std::uint64_t monster;
    std::int32_t slot;
    std::int32_t scale;
    std::uint8_t frame = 0;
    std::uint32_t appearanceKind = 0;
    bool ownCell = false;
};

// The loaders are filled before they make the world. They are also declared before it, so the
// world is destroyed while they still exist.
struct ActorDrawsScene {
    fixtures::CountingLoaders loaders;
    std::unique_ptr<VornWorld> world;
    VornCamera camera{kActorDrawsMap, kActorDrawsX, kActorDrawsY, VornDirection::North};

    ActorDrawsScene() {
        // These two placed monsters, one ahead and two ahead one to the left, matter to the staged
        // scene test. The other tests hand their own list of actors to build.
        const fixtures::MapValue value = fixtures::MapValue::indoor(kActorDrawsMap)
                                             .monster(kActorDrawsX, kActorDrawsY + 1, 0, 0)
                                             .monster(kActorDrawsX - 1, kActorDrawsY + 2, 0, 0);
        loaders.maps[value.identity] = value.build();
        loaders.objects[value.identity] = fixtures::objectFileValue(value.identity, value.mob);
        // The outdoor map is there for the refusal test, which needs a map that loads but is not
        // indoor.
        const fixtures::MapValue open = fixtures::MapValue::outdoor(kActorDrawsOutdoor);
        loaders.maps[open.identity] = open.build();
        world = loaders.world();
    }

    std::vector<VornIndoorDrawCommand> build(const std::vector<VornActor>& actors,
                                             std::optional<VornMonsterAppearance> appearance = std::nullopt) {
        // When no appearance is given, pose and frame come from the world's presentation, which
        // the effect tests fill before they call this.
        return VornIndoorScene{}.buildActors(*world, camera, actors, appearance);
    }
};

std::int32_t actorDrawsArchive() {
    return static_cast<std::int32_t>(vornMapResources(kActorDrawsMap).monsterArchive);
}

void expectActorDraws(const std::vector<VornIndoorDrawCommand>& commands,
                      const std::vector<ActorDrawsExpected>& expected) {
    // A fatal assertion returns from this helper at once, so the loop cannot index past a shorter
    // command list. The calling test itself still goes on.
    ASSERT_EQ(commands.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const VornIndoorDrawCommand& command = commands[i];
        const ActorDrawsExpected& e = expected[i];
        EXPECT_EQ(command.order, e.order);
        EXPECT_EQ(command.screenX, e.x);
        EXPECT_EQ(command.screenY, e.y);
        EXPECT_EQ(command.cellMap, kActorDrawsMap);
        EXPECT_EQ(command.wall, 0);
        EXPECT_EQ(command.position, e.position);
        const auto* draw = std::get_if<VornIndoorActorDraw>(&command.draw);
        // A command holding another kind of draw gives null here, and stopping avoids reading
        // through it.
        ASSERT_NE(draw, nullptr);
        EXPECT_EQ(draw->monster, (VornMonsterIdentity{kActorDrawsMap, e.monster}));
        EXPECT_EQ(draw->image, kActorDrawsImage);
        EXPECT_EQ(draw->frame, e.frame);
        EXPECT_EQ(draw->appearanceKind, e.appearanceKind);
        EXPECT_EQ(draw->slot, e.slot);
        EXPECT_EQ(draw->scale, e.scale);
        // Both effect fields must be zero, so tests with an effect compare their draws field by
        // field instead of using this helper.
        EXPECT_EQ(draw->effectFlags, 0u);
        EXPECT_EQ(draw->effectParameter, 0u);
        EXPECT_EQ(draw->archive, actorDrawsArchive());
        EXPECT_EQ(draw->ownCell, e.ownCell);
    }
}

TEST(IndoorActorDraws, placesTheMonstersOfTheOwnCellAndItsPair) {
    ActorDrawsScene scene;
    // The own cell has three slots, so the fourth monster gets no draw. Monsters 0, 1 and 2 take
    // slots 0, 1 and 2, but the commands run by order: slot 1 at 150, slot 2 at 153 and slot 0
    // last at 156.
    const auto four = scene.build(actorDrawsAt({{0, 0}, {0, 0}, {0, 0}, {0, 0}}));
    expectActorDraws(four, {
                               {150, -67, 2, 2, 1, 1, 0, 0, 0, true},
                               {153, 58, 2, 2, 2, 2, 0, 0, 0, true},
                               {156, -5, 2, 2, 0, 0, 0, 0, 0, true},
                           });
    for (const auto& command : four) {
        EXPECT_EQ(command.cellX, kActorDrawsX);
        EXPECT_EQ(command.cellY, kActorDrawsY);
    }

    // A pair in the own cell stands further right than the same slots do in a group of three:
    // monster 1 moves from -67 to -36 and monster 0 from -5 to 31.
    expectActorDraws(scene.build(actorDrawsAt({{0, 0}, {0, 0}})), {
                                                                      {150, -36, 2, 2, 1, 1, 0, 0, 0, true},
                                                                      {156, 31, 2, 2, 0, 0, 0, 0, 0, true},
                                                                  });
}

TEST(IndoorActorDraws, pairPlacesFollowEachGroupsOwnRule) {
    struct Case {
        const char* name;
        std::initializer_list<std::array<std::int32_t, 2>> cells;
        std::vector<ActorDrawsExpected> expected;
    };
    // Distance sets height and scale: one ahead is y 34 and scale 8, two ahead 53 and 12, three
    // ahead 59 and 14. The column depends on the group. Three ahead and one left, a lone monster
    // stands at -27, but with a second one beside it the same slot 16 stands at -34. Slot 23
    // serves both right-hand cells three ahead, with order 63 and x -12 in each, so only the
    // position, 29 or 31, tells them apart.
    const Case cases[] = {
        {"lone three ahead one left moves", {{-1, 3}}, {{62, -27, 59, 25, 0, 16, 14, 0, 0, false}}},
        {"two three ahead one left stay", {{-1, 3}, {-1, 3}},
         {{60, -41, 59, 25, 1, 22, 14, 0, 0, false}, {62, -34, 59, 25, 0, 16, 14, 0, 0, false}}},
        {"three one ahead stay", {{0, 1}, {0, 1}, {0, 1}},
         {{130, -38, 34, 7, 1, 4, 8, 0, 0, false}, {131, 25, 34, 7, 2, 5, 8, 0, 0, false}, {132, -7, 34, 7, 0, 3, 8, 0, 0, false}}},
        {"two two ahead pair", {{0, 2}, {0, 2}}, {{104, -16, 53, 14, 1, 7, 12, 0, 0, false}, {106, 0, 53, 14, 0, 6, 12, 0, 0, false}}},
        {"two two ahead one left never pair", {{-1, 2}, {-1, 2}},
         {{100, -65, 53, 12, 0, 14, 12, 0, 0, false}, {101, -85, 53, 12, 1, 20, 12, 0, 0, false}}},
        {"one ahead each side", {{-1, 1}, {1, 1}}, {{128, -112, 34, 5, 0, 12, 8, 0, 0, false}, {129, 98, 34, 9, 1, 13, 8, 0, 0, false}}},
        {"three ahead two left", {{-2, 3}}, {{66, -58, 59, 23, 0, 18, 14, 0, 0, false}}},
        {"three ahead two right, then slot 23", {{2, 3}, {2, 3}},
         {{63, -12, 59, 31, 1, 23, 14, 0, 0, false}, {67, 40, 59, 31, 0, 19, 14, 0, 0, false}}},
        {"three ahead one right pair", {{1, 3}, {1, 3}}, {{63, -12, 59, 29, 1, 23, 14, 0, 0, false}, {65, 20, 59, 29, 0, 17, 14, 0, 0, false}}},
        {"three ahead straight pair", {{0, 3}, {0, 3}}, {{68, -13, 59, 27, 1, 10, 14, 0, 0, false}, {70, -5, 59, 27, 0, 9, 14, 0, 0, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ActorDrawsScene scene;
        expectActorDraws(scene.build(actorDrawsAt(c.cells)), c.expected);
    }
}

TEST(IndoorActorDraws, theAttackerTakesTheAttackPoseAndTheOthersTheFrame) {
    ActorDrawsScene scene;
    // The appearance's frame 2 goes to both monsters, while kind 1 goes only to the attacker,
    // monster 1 in slot 4. The columns show the shift of a pair one ahead: -38 and -7 in a group
    // of three become -23 and 8, each 15 further right.
    const auto actors = actorDrawsAt({{0, 1}, {0, 1}});
    VornMonsterAppearance attack;
    attack.kind = VornMonsterAppearance::kAttack;
    attack.frame = 2;
    attack.attacker = actors[1].identity;
    expectActorDraws(scene.build(actors, attack), {
                                                      {130, -23, 34, 7, 1, 4, 8, 2, 1, false},
                                                      {132, 8, 34, 7, 0, 3, 8, 2, 0, false},
                                                  });

    // Without an attacker nobody attacks, also not the own cell's first.
    attack.attacker.reset();
    const auto own = scene.build(actorDrawsAt({{0, 0}}), attack);
    expectActorDraws(own, {{156, -5, 2, 2, 0, 0, 0, 2, 0, true}});
}

TEST(IndoorActorDraws, refusesAnAppearanceOutsideItsFrames) {
    struct Case {
        std::uint32_t kind;
        std::uint8_t frame;
        bool accepted;
    };
    // Kind 0 takes frames up to 7 and kind 1 up to 3, so each limit is tried on both sides. Kind 2
    // is refused even with frame 0. The actor list is empty, which shows that the check does not
    // wait for a monster to draw.
    for (const Case& c : {Case{0, 7, true}, Case{0, 8, false}, Case{1, 3, true}, Case{1, 4, false}, Case{2, 0, false}}) {
        ActorDrawsScene scene;
        VornMonsterAppearance appearance;
        appearance.kind = c.kind;
        appearance.frame = c.frame;
        EXPECT_EQ(test::thrownBy([&] { scene.build({}, appearance); }),
                  c.accepted ? "<no exception>" : "Invalid indoor actor appearance")
            << c.kind << " " << int(c.frame);
    }
}

TEST(IndoorActorDraws, thePresentationGivesAnimationEffectsAndTheFlyingBob) {
    ActorDrawsScene scene;
    std::vector<VornActor> actors = actorDrawsAt({{0, 0}, {0, 1}});
    actors[1].record = actorDrawsRecord(1);
    VornScenePresentation& presentation = scene.world->presentation;
    presentation.floatPhase = 9;                     // as phase 1: (-1, 0)
    presentation.drawCount = 0x100000003ull;         // cut to 3
    VornScenePresentation::Entry entry;
    entry.animation = 10;  // attack pose, frame 2
    entry.effectTint = 6;
    entry.effectPhase = 5;
    // Entries are keyed by monster identity, so only the monster in the own cell gets the
    // animation and the effect. The flying one has no entry.
    presentation.monsters[actors[0].identity] = entry;

    const auto commands = scene.build(actors);
    ASSERT_EQ(commands.size(), 2u);
    const auto& flying = commands[0];
    // The flying monster stands one ahead in slot 3 and comes first, since 132 is below 156. Its
    // resting place is (-7, 34), and phase 1 moves it to (-8, 34).
    EXPECT_EQ(flying.order, 132);
    EXPECT_EQ(flying.screenX, -7 - 1);
    EXPECT_EQ(flying.screenY, 34);
    const auto& tinted = std::get<VornIndoorActorDraw>(commands[1].draw);
    EXPECT_EQ(commands[1].order, 156);
    EXPECT_EQ(tinted.appearanceKind, 1u);
    EXPECT_EQ(tinted.frame, 2);
    EXPECT_EQ(tinted.effectFlags, 1025u);
    EXPECT_FALSE(tinted.ownCell);  // an effect lifts the bottom clip
    // index 0, map number 5, draw count 3: 0 ^ 5 ^ (3 * 0x9E3779B9 mod 2^32)
    EXPECT_EQ(tinted.effectParameter, 5u ^ 0xDAA66D2Bu);

    // The retained copy is read instead while it is active.
    auto retained = std::make_shared<VornScenePresentation>();
    // Setting the copy is not enough, because it is read only while retainedActive is true. This
    // copy has no monster entries and a default float phase, so the tint disappears and the flying
    // monster moves to (-9, 32).
    presentation.retained = retained;
    presentation.retainedActive = true;
    const auto fromRetained = scene.build(actors);
    EXPECT_EQ(std::get<VornIndoorActorDraw>(fromRetained[1].draw).effectFlags, 0u);
    EXPECT_EQ(fromRetained[0].screenX, -7 - 2);  // phase 0: (-2, -2)
    EXPECT_EQ(fromRetained[0].screenY, 34 - 2);
}

TEST(IndoorActorDraws, effectParameterMixesIndexMapAndDrawCount) {
    ActorDrawsScene scene;
    std::vector<VornActor> actors = actorDrawsAt({{0, 0}, {0, 0}, {0, 0}});
    scene.world->presentation.drawCount = 1;
    VornScenePresentation::Entry entry;
    entry.effectTint = 11;
    // Monster 2 is chosen so that the index term is not zero, as it is for monster 0. With a draw
    // count of 1 the last factor enters unmultiplied, and the three terms combine to 0x95E0ED6A.
    scene.world->presentation.monsters[actors[2].identity] = entry;
    const auto commands = scene.build(actors);
    const auto& draw = std::get<VornIndoorActorDraw>(commands[1].draw);  // order 153, slot 2
    EXPECT_EQ(draw.slot, 2);
    EXPECT_EQ(draw.effectFlags, 256u);
    // 2 * 0x85EBCA6B = 0x10BD794D6 -> 0x0BD794D6; ^ 5 ^ 0x9E3779B9
    EXPECT_EQ(draw.effectParameter, 0x0BD794D6u ^ 5u ^ 0x9E3779B9u);
}

TEST(IndoorActorDraws, refusesAnEffectBeyondTheTable) {
    // The first pair goes too far with the tint and the second with the phase. Both end in the
    // same exception type and message, although the message speaks only of the phase.
    for (const auto& [tint, phase] : {std::pair{16u, 0u}, std::pair{1u, 8u}}) {
        ActorDrawsScene scene;
        const auto actors = actorDrawsAt({{0, 0}});
        VornScenePresentation::Entry entry;
        entry.effectTint = tint;
        entry.effectPhase = phase;
        scene.world->presentation.monsters[actors[0].identity] = entry;
        EXPECT_THROW(scene.build(actors), std::invalid_argument);
        EXPECT_EQ(test::thrownBy([&] { scene.build(actors); }), "Invalid monster effect phase");
    }
}

TEST(IndoorActorDraws, aSnapshotKeepsItsSlotButOnlyTheCurrentActorIsDrawn) {
    ActorDrawsScene scene;
    std::vector<VornActor> actors = actorDrawsAt({{0, 0}, {0, 0}});
    VornMonsterAppearance appearance;
    // The snapshot stands in for list entry 0 when slots are given out, so monster 0 still holds
    // slot 0 and monster 1 stays in slot 1, at order 150 and x -36. Without it monster 1 would be
    // alone and take slot 0, at order 156 and x -5. Drawing then reads the current entry, which is
    // defeated and off the map, so monster 0 yields no command.
    appearance.actor = actors[0];  // as it stood when it attacked
    actors[0].life = VornActor::kDefeated;
    actors[0].x = VornActor::kOffMap;
    expectActorDraws(scene.build(actors, appearance), {{150, -36, 2, 2, 1, 1, 0, 0, 0, true}});

    // The snapshot's index must name an entry of the list. With two actors only 0 and 1 do, so 2
    // is out of range.
    appearance.actor->identity.index = 2;
    EXPECT_THROW(scene.build(actors, appearance), std::out_of_range);
}

TEST(IndoorActorDraws, refusesASelectedMonsterItCannotDraw) {
    // Each change gets the actor list and the appearance, and leaves a monster that still wins a
    // slot but cannot be drawn. That is an error, not a draw silently left out.
    const std::vector<std::function<void(std::vector<VornActor>&, VornMonsterAppearance&)>> changes = {
        // The slot's identity, from the snapshot, names another map.
        [](std::vector<VornActor>& actors, VornMonsterAppearance& appearance) {
            appearance.actor = actors[0];
            // The map number stays 5 and only the side changes, so the identity check has to
            // compare the side as well.
            appearance.actor->identity.map = {VornSide::Umbrane, 5};
        },
        [](std::vector<VornActor>& actors, VornMonsterAppearance&) {
            // The monster is still live with hit points and a record, so classification selects
            // it. The missing image matters only once it is to be drawn.
            actors[0].record = actorDrawsRecord(0, VornMonsterRecord::kNoImage);
        },
    };
    for (const auto& change : changes) {
        ActorDrawsScene scene;
        std::vector<VornActor> actors = actorDrawsAt({{0, 0}});
        VornMonsterAppearance appearance;
        change(actors, appearance);
        EXPECT_THROW(scene.build(actors, appearance), std::runtime_error);
        EXPECT_EQ(test::thrownBy([&] { scene.build(actors, appearance); }), "Unsupported selected indoor actor");
    }
}

TEST(IndoorActorDraws, monsterTypeNinetyOneDrawsFromArchiveOne) {
    ActorDrawsScene scene;
    std::vector<VornActor> actors = actorDrawsAt({{0, 0}});
    // Position, record and map are those of the plain case, so the type alone leads to archive 1.
    actors[0].monsterId = 91;
    const auto commands = scene.build(actors);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(std::get<VornIndoorActorDraw>(commands[0].draw).archive, 1);
}

TEST(IndoorActorDraws, theSceneDrawsItsStagedMonstersAmongTheWalls) {
    ActorDrawsScene scene;
    scene.world->detached = true;
    scene.world->stageMapMonsters(scene.loaders.objects.at(kActorDrawsMap), {actorDrawsRecord()});
    const auto commands = VornIndoorScene{}.build(*scene.world, scene.camera, nullptr, nullptr, std::nullopt,
                                                  std::nullopt, false, {});
    std::vector<VornIndoorDrawCommand> monsters;
    for (const auto& command : commands) {
        if (std::holds_alternative<VornIndoorActorDraw>(command.draw)) {
            monsters.push_back(command);
        }
    }
    ASSERT_EQ(monsters.size(), 2u);
    // The full scene must give the same monster commands as the actor pass run alone on the
    // session's monsters, so walls may come between them but not alter them.
    EXPECT_EQ(monsters, scene.build(scene.world->session.mutableMonsters(kActorDrawsMap)));
    // The monster two ahead and one left takes order 100 and the one straight ahead 132, so the
    // farther one comes first.
    EXPECT_EQ(monsters[0].order, 100);
    EXPECT_EQ(monsters[1].order, 132);
    EXPECT_TRUE(std::ranges::is_sorted(commands, {}, &VornIndoorDrawCommand::order));
}

TEST(IndoorActorDraws, capacityComesBeforeTheWallsAndTheWallsBeforeTheAppearance) {
    ActorDrawsScene scene;
    scene.camera = VornCamera(kActorDrawsOutdoor, 3, 3, VornDirection::North);
    VornMonsterAppearance wrong;
    wrong.kind = 2;
    // Two things are wrong at once, an outdoor map and kind 2, and the message shows which check
    // runs first. The map is reported, so the appearance has not been looked at yet.
    EXPECT_EQ(test::thrownBy([&] { scene.build({}, wrong); }), "VornIndoorScene requires an indoor map");
    // The camera is still on the outdoor map, so the capacity message proves that the list is
    // counted before the map is checked. The limit is 107 actors, and this list has one more.
    const std::vector<VornActor> crowd(108, actorDrawsActor(0, 0, 0));
    EXPECT_EQ(test::thrownBy([&] { VornIndoorScene{}.classifyActors(*scene.world, scene.camera, crowd); }),
              "Indoor actor classification exceeds reference capacity");
}

}  // namespace
}  // namespace kestrin
