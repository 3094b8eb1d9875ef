// Travel and information spells over small synthetic maps: Town Portal from
// either side, Beacon set and return, the stepping spells with their
// refusals and unreachable destinations, detect monsters and Identify
// Monster over a few actors, and the spell rows of casting menus and guilds.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/spell_rules.h"
#include "model/world.h"
#include "rules/regional_actor.h"
#include "support/formats/map_values.h"
#include "support/model/characters.h"
#include "support/model/world_loaders.h"
#include "support/rules/monster_file.h"
#include "support/rules/rule_checks.h"

namespace kestrin {
namespace {

using fixtures::MapValue;
using Rules = VornLearnedSpellRules;
using test::thrownAs;

constexpr VornMapIdentity kTravelHollinStart{VornSide::Hollin, 4};
constexpr VornMapIdentity kTravelHollinTown3{VornSide::Hollin, 30};
constexpr VornMapIdentity kTravelHollinClosed{VornSide::Hollin, 76};
constexpr VornMapIdentity kTravelUmbraneOutdoor{VornSide::Umbrane, 9};
constexpr VornMapIdentity kTravelUmbraneEast{VornSide::Umbrane, 10};
// Shares number 10 with the Umbrane map above. A map is known by side and number together, and the
// stepping test uses this pair to see which side a crossing picks.
constexpr VornMapIdentity kTravelHollinEast{VornSide::Hollin, 10};
constexpr VornMapIdentity kTravelUmbraneTown3{VornSide::Umbrane, 22};
// An Umbrane map whose portal leads to the Hollin towns.
constexpr VornMapIdentity kTravelUmbraneToHollin{VornSide::Umbrane, 113};
// Above 255 on purpose, so that storing the number in one byte loses something.
constexpr VornMapIdentity kTravelUmbraneHigh{VornSide::Umbrane, 300};

// The maps of these tests; `startFlags` forbids spells on the two start maps.
struct TravelMaps {
    // Declared before `world` so that it is destroyed after it; the world is made from these
    // loaders.
    fixtures::CountingLoaders loaders;
    std::unique_ptr<VornWorld> world;

    explicit TravelMaps(std::uint16_t startFlags = 0) {
        MapValue hollin = MapValue::indoor(kTravelHollinStart);
        hollin.dat.flags = startFlags;
        hollin.dat.arrivalX = 11;
        hollin.dat.arrivalY = 12;
        // Walls of 8 on all four sides make cell (5, 6) impossible to land on. The stepping cases
        // reach it from the south and from the west.
        hollin.indoorWalls(5, 6, {8, 8, 8, 8});  // blocked
        loaders.maps[kTravelHollinStart] = hollin.build();
        MapValue town = MapValue::indoor(kTravelHollinTown3);
        town.dat.arrivalX = 7;
        town.dat.arrivalY = 9;
        loaders.maps[kTravelHollinTown3] = town.build();
        loaders.maps[kTravelHollinClosed] = MapValue::indoor(kTravelHollinClosed).build();
        MapValue outdoor = MapValue::outdoor(kTravelUmbraneOutdoor);
        outdoor.dat.flags = startFlags;
        // The neighbour is given by number alone. Its side is settled only when a spell crosses
        // the edge.
        outdoor.neighbour(VornDirection::East, kTravelUmbraneEast.number);
        outdoor.outdoorLayers(7, 5, {8, 0, 0, 0});  // no landing: only bit 3 of the surface
        loaders.maps[kTravelUmbraneOutdoor] = outdoor.build();
        // Both maps numbered 10 get ground that can be landed on at (1, 5), the cell that three
        // steps east from (14, 5) reach.
        for (const VornMapIdentity& east : {kTravelUmbraneEast, kTravelHollinEast}) {
            MapValue value = MapValue::outdoor(east);
            value.outdoorLayers(1, 5, {1, 0, 0, 0});
            loaders.maps[east] = value.build();
        }
        loaders.maps[kTravelUmbraneTown3] = MapValue::indoor(kTravelUmbraneTown3).build();
        loaders.maps[kTravelUmbraneToHollin] = MapValue::indoor(kTravelUmbraneToHollin).build();
        loaders.maps[kTravelUmbraneHigh] = MapValue::indoor(kTravelUmbraneHigh).build();
        world = loaders.world();
        // Crossings therefore land on the Umbrane side unless a test changes this.
        world->pendingSide = VornSide::Umbrane;
    }

    // The caster matters for Beacon alone in these tests, so it may be left out elsewhere.
    // `hollinCompleted` is what closes certain Hollin maps to a returning Beacon.
    VornSpellTravel cast(const VornCamera& camera, VornLearnedSpell spell, std::uint32_t choice,
                         const VornCharacter* caster = nullptr, bool hollinCompleted = false) {
        return Rules::travel(*world, camera, spell, choice, caster, hollinCompleted);
    }
};

VornCamera travelCamera(VornMapIdentity map, std::int32_t x, std::int32_t y, VornDirection facing) {
    return VornCamera(map, x, y, facing);
}

TEST(VornSpellTravel, townPortalLeadsToTheTownOfThePortalSide) {
    TravelMaps maps;
    // Spell 71 is Town Portal, and the choice is the number of the town, from 1 to 5.
    const VornSpellTravel hollin = maps.cast(travelCamera(kTravelHollinStart, 3, 4, VornDirection::West), 71, 3);
    EXPECT_FALSE(hollin.refused || hollin.unsupported);
    EXPECT_TRUE(hollin.changesMap);
    // The cell comes from the town map's arrival fields, while the facing is the one the party had
    // when casting.
    EXPECT_EQ(hollin.destination, travelCamera(kTravelHollinTown3, 7, 9, VornDirection::West));  // its arrival cell
    EXPECT_EQ(hollin.pendingSide, 0);

    const VornSpellTravel umbrane =
        maps.cast(travelCamera(kTravelUmbraneOutdoor, 3, 4, VornDirection::West), 71, 3);
    EXPECT_TRUE(umbrane.changesMap);
    // On this side the party does not keep its facing: it cast facing West and ends up facing East
    // at (2, 15).
    EXPECT_EQ(umbrane.destination, travelCamera(kTravelUmbraneTown3, 2, 15, VornDirection::East));
    EXPECT_EQ(umbrane.pendingSide, 1);

    // Some Umbrane maps portal to the Hollin towns: the other half must load.
    const VornSpellTravel across =
        maps.cast(travelCamera(kTravelUmbraneToHollin, 3, 4, VornDirection::North), 71, 3);
    EXPECT_EQ(across.destination, travelCamera(kTravelHollinTown3, 7, 9, VornDirection::North));
    // The pending side follows the town reached, not the map left: 0 for Hollin although the cast
    // began on Umbrane.
    EXPECT_EQ(across.pendingSide, 0);

    // Town 6 is past the last one, which is unsupported rather than refused.
    const VornSpellTravel far = maps.cast(travelCamera(kTravelHollinStart, 3, 4, VornDirection::West), 71, 6);
    EXPECT_TRUE(far.unsupported);
    EXPECT_FALSE(far.destination);
    // Choice 0 picks no town and yields an untouched result with no flag set.
    EXPECT_EQ(maps.cast(travelCamera(kTravelHollinStart, 3, 4, VornDirection::West), 71, 0), VornSpellTravel{});

    TravelMaps forbidding(0x0100);
    // The map flag is tested before the town number, so 0 and 6, which otherwise give a blank and
    // an unsupported result, are refused here too.
    for (const std::uint32_t town : {0u, 3u, 6u}) {
        const VornSpellTravel refused =
            forbidding.cast(travelCamera(kTravelHollinStart, 3, 4, VornDirection::West), 71, town);
        EXPECT_TRUE(refused.refused);
        EXPECT_FALSE(refused.unsupported || refused.destination);
    }
}

TEST(VornSpellTravel, townPortalMapsNameTheTowns) {
    // The Hollin towns checked here are maps 28 for town 1 and 32 for town 5; Umbrane has its own
    // numbers.
    EXPECT_EQ(Rules::townPortalMap(VornSide::Hollin, 1), (VornMapIdentity{VornSide::Hollin, 28}));
    EXPECT_EQ(Rules::townPortalMap(VornSide::Hollin, 5), (VornMapIdentity{VornSide::Hollin, 32}));
    EXPECT_EQ(Rules::townPortalMap(VornSide::Umbrane, 1), (VornMapIdentity{VornSide::Umbrane, 29}));
    EXPECT_EQ(Rules::townPortalMap(VornSide::Umbrane, 5), (VornMapIdentity{VornSide::Umbrane, 37}));
    // Called directly, the lookup throws for numbers outside 1 to 5, where the spell itself
    // returns a result for them.
    for (const std::uint32_t town : {0u, 6u}) {
        EXPECT_EQ(thrownAs<std::invalid_argument>([&] { Rules::townPortalMap(VornSide::Hollin, town); }),
                  "Invalid Town Portal town");
    }
}

TEST(VornSpellTravel, beaconSetsAndReturns) {
    TravelMaps maps;
    VornCharacter caster = test::plainCharacter();
    const VornCamera umbrane = travelCamera(kTravelUmbraneOutdoor, 3, 4, VornDirection::South);
    const VornCamera hollin = travelCamera(kTravelHollinStart, 3, 4, VornDirection::South);
    using Beacon = VornSpellTravel::Beacon;

    // No beacon set yet: each side has its own default, shown by any choice.
    VornSpellTravel shown = maps.cast(umbrane, 44, 3, &caster);
    // A beacon lists map, x, y and side. Choice 3 only shows it, so no destination appears.
    EXPECT_EQ(shown.beacon, (Beacon{29, 25, 21, 1}));
    EXPECT_FALSE(shown.destination || shown.refused || shown.unsupported);
    EXPECT_EQ(maps.cast(hollin, 44, 0, &caster).beacon, (Beacon{28, 18, 4, 0}));

    // Setting it on map 300 keeps the map's low byte.
    EXPECT_EQ(maps.cast(travelCamera(kTravelUmbraneHigh, 6, 7, VornDirection::North), 44, 1, &caster).beacon,
              (Beacon{44, 6, 7, 1}));

    // A beacon saved on the Umbrane side and then used from the Hollin side, so the return has to
    // change both map and side.
    caster.beaconMap = kTravelUmbraneTown3.number;
    caster.beaconX = 3;
    caster.beaconY = 4;
    caster.beaconSide = 1;
    const VornSpellTravel back = maps.cast(hollin, 44, 2, &caster);
    EXPECT_EQ(back.beacon, (Beacon{22, 3, 4, 1}));
    EXPECT_TRUE(back.changesMap);
    // No facing is stored with a beacon; South is the way the party faced when casting.
    EXPECT_EQ(back.destination, travelCamera(kTravelUmbraneTown3, 3, 4, VornDirection::South));
    EXPECT_EQ(back.pendingSide, 1);

    // A beacon on the closed Hollin maps, from the Hollin side.
    caster.beaconMap = kTravelHollinClosed.number;
    caster.beaconSide = 0;
    // The refusal needs all of its parts: a beacon on map 76, completion, and a cast from the
    // Hollin side. The two checks that follow drop completion and then the side, and neither is
    // refused.
    EXPECT_TRUE(maps.cast(hollin, 44, 2, &caster, true).refused);
    const VornSpellTravel before = maps.cast(hollin, 44, 2, &caster, false);
    EXPECT_FALSE(before.refused);
    EXPECT_EQ(before.destination, travelCamera(kTravelHollinClosed, 3, 4, VornDirection::South));
    EXPECT_FALSE(maps.cast(umbrane, 44, 2, &caster, true).refused);

    // The caster holds the beacon, so leaving it out is an error of the caller and throws instead
    // of returning a refusal.
    EXPECT_EQ(thrownAs<std::invalid_argument>([&] { maps.cast(hollin, 44, 1); }), "Beacon requires a caster");
    TravelMaps forbidding(0x0800);
    // Choice 1 only sets the beacon, yet the map flag refuses that as well.
    EXPECT_TRUE(forbidding.cast(hollin, 44, 1, &caster).refused);
}

TEST(VornSpellTravel, steppingSpellsRefuseOrCannotReach) {
    TravelMaps maps;
    const auto indoor = [](std::int32_t x, std::int32_t y, VornDirection facing) {
        return travelCamera(kTravelHollinStart, x, y, facing);
    };
    const auto outdoor = [](std::int32_t x, std::int32_t y, VornDirection facing) {
        return travelCamera(kTravelUmbraneOutdoor, x, y, facing);
    };
    struct Case {
        const char* name;
        VornCamera camera;
        VornLearnedSpell spell;
        std::uint32_t choice;
        bool refused;
        bool unsupported;
        std::optional<VornCamera> destination;
    };
    // North adds to y and East adds to x. Spell 21 moves one cell whatever the choice, so choice 7
    // still ends at (5, 5); spell 69 moves by the choice. Leaving an indoor map is refused, but
    // leaving an outdoor map where no neighbour is set is unsupported. From (2, 5), five steps
    // east hit the bare cell (7, 5). From (14, 5), three steps make 17, which is column 1 of the
    // next 16-cell map.
    const std::vector<Case> cases = {
        {"one step ahead", indoor(5, 4, VornDirection::North), 21, 7, false, false, indoor(5, 5, VornDirection::North)},
        {"one step into a blocked cell", indoor(5, 5, VornDirection::North), 21, 1, true, false, std::nullopt},
        {"one step off the map", indoor(5, 15, VornDirection::North), 21, 1, true, false, std::nullopt},
        {"chosen steps", indoor(5, 5, VornDirection::East), 69, 3, false, false, indoor(8, 5, VornDirection::East)},
        {"no steps does nothing", indoor(5, 5, VornDirection::East), 69, 0, false, false, std::nullopt},
        {"chosen steps into a blocked cell", indoor(2, 6, VornDirection::East), 69, 3, true, false, std::nullopt},
        {"chosen steps off an indoor map", indoor(2, 5, VornDirection::West), 69, 4, true, false, std::nullopt},
        {"chosen steps off an outdoor map", outdoor(2, 5, VornDirection::West), 69, 4, false, true, std::nullopt},
        {"chosen steps onto bare ground", outdoor(2, 5, VornDirection::East), 69, 5, true, false, std::nullopt},
        {"chosen steps onto the next map", outdoor(14, 5, VornDirection::East), 69, 3, false, false,
         travelCamera(kTravelUmbraneEast, 1, 5, VornDirection::East)},
        {"arrival cell", indoor(2, 2, VornDirection::West), 70, 0, false, false, indoor(11, 12, VornDirection::West)},
        {"another id off the map", indoor(2, 5, VornDirection::West), 0, 9, false, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VornSpellTravel travel = maps.cast(c.camera, c.spell, c.choice);
        EXPECT_EQ(travel.refused, c.refused);
        EXPECT_EQ(travel.unsupported, c.unsupported);
        EXPECT_EQ(travel.destination, c.destination);
        // A step within the same map gives a destination but must not ask for a map change.
        EXPECT_EQ(travel.changesMap, c.destination && c.destination->map != c.camera.map);
        // Even the crossing to the next map leaves the pending side empty, unlike Town Portal and
        // a returning Beacon.
        EXPECT_FALSE(travel.pendingSide || travel.beacon || travel.resetsPartyEffects);
    }

    // A destination on another map is put on the world's current side.
    maps.world->pendingSide = VornSide::Hollin;
    // The same cast as in the table, but with the world's side changed it lands on Hollin map 10,
    // although the party starts on an Umbrane map.
    EXPECT_EQ(maps.cast(outdoor(14, 5, VornDirection::East), 69, 3).destination,
              travelCamera(kTravelHollinEast, 1, 5, VornDirection::East));

    // Ten steps are too many and throw; the table above passes 9 without an exception.
    EXPECT_EQ(thrownAs<std::invalid_argument>([&] { maps.cast(indoor(5, 5, VornDirection::East), 69, 10); }),
              "Invalid travel spell input");
    // West is 3, so 4 is the first value that is no direction.
    EXPECT_EQ(thrownAs<std::invalid_argument>([&] { maps.cast(indoor(5, 5, static_cast<VornDirection>(4)), 21, 1); }),
              "Invalid travel spell input");
}

TEST(VornSpellTravel, mapFlagsForbidTheirSpells) {
    struct Case {
        VornLearnedSpell spell;
        std::uint16_t flag;
    };
    // Each spell pairs with the one map flag that forbids it. Spell 69 and id 0 share a flag.
    for (const Case& c : std::vector<Case>{{66, 0x0200}, {21, 0x0040}, {70, 0x0400}, {69, 0x1000}, {0, 0x1000}}) {
        SCOPED_TRACE(static_cast<int>(c.spell));
        TravelMaps forbidding(c.flag);
        VornSpellTravel refused;
        refused.refused = true;
        // The whole result is compared, so a refusal may not carry a destination or any other
        // leftover.
        EXPECT_EQ(forbidding.cast(travelCamera(kTravelHollinStart, 5, 4, VornDirection::North), c.spell, 1), refused);
        // Every other flag leaves the spell alone.
        TravelMaps others(static_cast<std::uint16_t>(~c.flag & 0x1FC0));
        // The mask 0x1FC0 covers bits 6 to 12, and the spell's own bit is taken out: for 0x0200
        // that leaves 0x1DC0. The cell ahead, (5, 5), is free, so a refusal could come only from
        // the flags.
        EXPECT_FALSE(others.cast(travelCamera(kTravelHollinStart, 5, 4, VornDirection::North), c.spell, 1).refused);
    }
    TravelMaps maps;
    VornSpellTravel reset;
    reset.resetsPartyEffects = true;
    // Spell 66 moves nobody; its sole result is the request to reset the party's effects.
    EXPECT_EQ(maps.cast(travelCamera(kTravelHollinStart, 5, 4, VornDirection::North), 66, 0), reset);
}

VornActor informationActor(std::uint64_t index, std::int32_t x, std::int32_t y) {
    VornActor actor;
    actor.identity = VornMonsterIdentity{kTravelHollinStart, index};
    actor.x = x;
    actor.y = y;
    // Hit points vary with the index so that a description can be traced to its actor: index 1 has
    // 41.
    actor.hp = 40 + static_cast<std::uint32_t>(index);
    fixtures::MonRecord record;
    record.name = "Grub" + std::to_string(index);
    record.armorClass = 7;
    record.attacks = 2;
    record.specialAttack = 5;
    const std::vector<std::uint8_t> bytes = record.bytes();
    // The record is built from an array of fixed size, so the copy needs `bytes()` to yield no
    // more than `kSize` bytes. Anything shorter stays zero at the end.
    std::array<std::uint8_t, VornMonsterRecord::kSize> values{};
    std::copy(bytes.begin(), bytes.end(), values.begin());
    actor.record = VornMonsterRecord(values);
    return actor;
}

TEST(VornSpellInformation, detectMonstersCountsAroundTheParty) {
    const VornCamera camera = travelCamera(kTravelHollinStart, 5, 5, VornDirection::West);
    std::vector<VornActor> actors;
    // Four actors share a cell because the count of a cell stops at 3.
    for (std::uint64_t i = 0; i < 4; ++i) actors.push_back(informationActor(i, 5, 7));  // two steps north
    actors.push_back(informationActor(4, 2, 2));
    actors.push_back(informationActor(5, 9, 5));                                  // four steps east: outside
    actors.push_back(informationActor(6, VornActor::kOffMap, VornActor::kOffMap));
    const std::optional<VornSpellInformation> shown = Rules::information(15, camera, actors, {});
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->detect);
    EXPECT_FALSE(shown->failed);
    EXPECT_EQ(shown->side, 0);
    // The party faces West, yet the grid below still has north at the top: facing is reported
    // beside the counts and does not turn them.
    EXPECT_EQ(shown->facing, 3);
    std::array<std::uint32_t, 49> expected{};
    // The grid is 7 by 7 with the party at row 3, column 3, and row 0 furthest north. Cell (5, 7)
    // is two north, so row 1, column 3. Cell (2, 2) is three west and three south, so row 6,
    // column 0. The actor at (9, 5) would need column 7, and the one off the map is skipped.
    expected[1 * 7 + 3] = 3;
    expected[6 * 7 + 0] = 1;
    EXPECT_EQ(shown->counts, expected);
    // An id that is neither of the two information spells gives nullopt, which differs from a
    // spell that was cast and failed.
    EXPECT_EQ(Rules::information(34 + 1, camera, actors, {}), std::nullopt);
}

TEST(VornSpellInformation, identifyMonsterDescribesItsAttackSlots) {
    const VornCamera camera = travelCamera(kTravelUmbraneOutdoor, 5, 5, VornDirection::North);
    std::vector<VornActor> actors{informationActor(0, 5, 6), informationActor(1, 6, 5)};
    // Both actors stand next to the party, but with no attack slot filled there is nobody to
    // describe. The spell fails and still returns a value.
    const std::optional<VornSpellInformation> none = Rules::information(34, camera, actors, {});
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->failed);
    EXPECT_FALSE(none->detect);
    EXPECT_EQ(none->side, 1);

    // Only the middle slot is filled, to check that results keep their slot instead of moving up
    // to the front.
    const std::array<std::optional<VornMonsterIdentity>, 3> slots{
        std::nullopt, actors[1].identity, std::nullopt};
    const std::optional<VornSpellInformation> shown = Rules::information(34, camera, actors, slots);
    ASSERT_TRUE(shown);
    EXPECT_FALSE(shown->failed);
    EXPECT_EQ(shown->monsters[0], std::nullopt);
    // Name, hit points, armor class, attacks and special attack, in that order; 41 is 40 plus the
    // index.
    EXPECT_EQ(shown->monsters[1], (VornIdentifiedMonster{"Grub1", 41, 7, 2, 5}));
    EXPECT_EQ(shown->monsters[2], std::nullopt);

    // A filled slot must match an actor in the list. Index 9 does not, and that throws instead of
    // counting as an empty slot.
    const std::array<std::optional<VornMonsterIdentity>, 3> missing{
        VornMonsterIdentity{kTravelHollinStart, 9}, std::nullopt, std::nullopt};
    EXPECT_EQ(thrownAs<std::invalid_argument>([&] { Rules::information(34, camera, actors, missing); }),
              "Missing Identify Monster attack slot");
    // A defeated actor is still in the list with its hit points, but the slot that names it now
    // counts as missing.
    actors[1].life = VornActor::kDefeated;
    EXPECT_EQ(thrownAs<std::invalid_argument>([&] { Rules::information(34, camera, actors, slots); }),
              "Missing Identify Monster attack slot");
}

// Level and spell points stay those of the plain character, since these row tests depend only on
// the class and the book.
VornCharacter rowsCaster(VornCharacterClass characterClass, std::vector<std::size_t> learned) {
    VornCharacter character = test::plainCharacter();
    character.characterClass = static_cast<std::uint8_t>(characterClass);
    character.hasSpells = 1;
    character.learnedSpells.emplace();
    for (const std::size_t slot : learned) (*character.learnedSpells)[slot] = 1;
    return character;
}

TEST(VornLearnedSpellRules, rowsListLearnedSlotsOrAGuildsWares) {
    using C = VornCharacterClass;
    using Slots = std::vector<std::uint64_t>;
    const VornMapIdentity hollinGuild{VornSide::Hollin, 28};
    // A Knight has no spell category, so the learned slots 0 and 1 are not listed.
    EXPECT_EQ(Rules::rows(rowsCaster(C::Knight, {0, 1}), false, true, hollinGuild), Slots{});
    VornCharacter bookless = test::plainCharacter();
    bookless.characterClass = static_cast<std::uint8_t>(C::Cleric);
    // Without a book there are no rows even in a guild, although a Cleric has a category.
    EXPECT_EQ(Rules::rows(bookless, true, true, hollinGuild), Slots{});
    // Learned slots come out in ascending order, whatever the order they were learned in.
    EXPECT_EQ(Rules::rows(rowsCaster(C::Cleric, {30, 2, 17}), false, false, hollinGuild), (Slots{2, 17, 30}));

    const VornCharacter sorcerer = rowsCaster(C::Sorcerer, {8});
    // In a guild the third argument decides on spells already known: slot 8 is learned, so it is
    // listed with true and left out with false.
    EXPECT_EQ(Rules::rows(sorcerer, true, true, hollinGuild), (Slots{0, 8, 18, 20, 22, 25, 31, 32, 37, 38}));
    EXPECT_EQ(Rules::rows(sorcerer, true, false, hollinGuild), (Slots{0, 18, 20, 22, 25, 31, 32, 37, 38}));

    Slots everySlot;
    for (std::uint64_t slot = 0; slot < 39; ++slot) everySlot.push_back(slot);
    const VornCharacter druid = rowsCaster(C::Druid, {});
    // These two guild maps sell the whole category.
    EXPECT_EQ(Rules::rows(druid, true, false, {VornSide::Hollin, 49}), everySlot);
    EXPECT_EQ(Rules::rows(druid, true, false, {VornSide::Umbrane, 37}), everySlot);
    // The Druidic order is the ids 0 to 38; of 29 to 38 the category holds four.
    EXPECT_EQ(Rules::rows(druid, true, false, {VornSide::Umbrane, 35}), (Slots{14, 15, 16, 17}));
    // The rows follow the guild's own list and not the slot numbers, so the order is part of what
    // is checked. The same holds for the Archer below.
    EXPECT_EQ(Rules::rows(rowsCaster(C::Cleric, {}), true, false, {VornSide::Umbrane, 29}),
              (Slots{21, 1, 14, 30, 15, 9, 25, 35, 27, 31, 34, 37, 2, 4, 3, 18, 17, 26, 24, 16}));
    EXPECT_EQ(Rules::rows(rowsCaster(C::Archer, {}), true, false, {VornSide::Umbrane, 31}),
              (Slots{12, 28, 24, 4, 36, 5, 11, 35, 10, 34, 30, 2, 13, 19, 27, 9, 7, 16, 26, 3}));
    // Neither map has a guild list, so nothing is for sale, even with known spells included.
    EXPECT_EQ(Rules::rows(druid, true, true, {VornSide::Umbrane, 30}), Slots{});
    EXPECT_EQ(Rules::rows(druid, true, true, {VornSide::Hollin, 33}), Slots{});
}

}  // namespace
}  // namespace kestrin
