// The travel spells' destinations, the information spells' screens and the
// spell rows of the casting menus and guild shops. Nothing here stores: the
// travel rule only asks the world for maps, cells and prepared transitions.
#include <algorithm>
#include <stdexcept>

#include "formats/map_resources.h"
#include "model/spell_rules.h"
#include "model/world.h"
#include "rules/regional_actor.h"

namespace kestrin {

namespace {

// Works out where a travel spell leads, what an information spell shows and which spell slots a
// menu lists. A cast enters through travel, which tests the map's forbidding flag and then passes
// one result to townPortal, beacon or step. These record a refusal, an unsupported target or a
// destination that prepareEventTransition accepted, and the caller has to act on it. The other two
// entry points are independent of that path: information reads the actors, and rows turns the ids
// from guildSpells into slots of the character's category.
constexpr VornLearnedSpell kOneStepForward = 21;
constexpr VornLearnedSpell kBeacon = 44;
constexpr VornLearnedSpell kResetEffects = 66;
constexpr VornLearnedSpell kChosenSteps = 69;
constexpr VornLearnedSpell kTimeDistortion = 70;
constexpr VornLearnedSpell kTownPortal = 71;
constexpr VornLearnedSpell kDetectMonsters = 15;
constexpr VornLearnedSpell kIdentifyMonster = 34;

// Compared with the whole wall word, so a cell that differs in a single bit, such as 0x8880, is
// not blocked.
constexpr std::uint16_t kBlockedWalls = 0x8888;
constexpr std::uint32_t kTowns = 5;
constexpr std::uint32_t kFarthestStep = 9;
constexpr std::int32_t kIndoorExtent = 32;

// The flag bit of a map's first flag word that forbids a travel spell.
std::uint16_t forbiddingFlag(VornLearnedSpell spell) {
    switch (spell) {
    case kResetEffects:
        return 0x0200;
    case kOneStepForward:
        return 0x0040;
    case kTimeDistortion:
        return 0x0400;
    case kTownPortal:
        return 0x0100;
    case kBeacon:
        return 0x0800;
    // Shared by the chosen steps, 69, and every id without a case above.
    default:
        return 0x1000;
    }
}

// The Umbrane towns' portal arrivals, by town 1..5.
struct PortalArrival {
    std::uint16_t map;
    std::int32_t x;
    std::int32_t y;
    VornDirection facing;
};
// Indexed by town minus 1: town 3 leads to map 22 at 2, 15 facing East. A cast to Umbrane takes
// its maps from here and not from townPortalMap, whose Umbrane numbers are different.
constexpr std::array<PortalArrival, kTowns> kUmbranePortals{{
    {4, 14, 11, VornDirection::South},
    {19, 5, 12, VornDirection::West},
    {22, 2, 15, VornDirection::East},
    {6, 8, 11, VornDirection::North},
    {98, 2, 6, VornDirection::North},
}};

// The Beacon a caster holds before setting one, by the party's side.
constexpr VornSpellTravel::Beacon kUmbraneDefaultBeacon{29, 25, 21, 1};
constexpr VornSpellTravel::Beacon kHollinDefaultBeacon{28, 18, 4, 0};
// Beacons on these Hollin maps cannot be reached once that half is done.
constexpr std::uint8_t kFirstClosedHollinMap = 75;
// Both ends are included: 75, 76, 77 and 78 are closed.
constexpr std::uint8_t kLastClosedHollinMap = 78;

bool onOtherMap(const VornCamera& destination, const VornCamera& camera) {
    return destination.map != camera.map;
}

// Prepares the destination's transition: on success the destination becomes
// the prepared one and its side the pending side.
void runTransition(VornWorld& world, VornSpellTravel& result, const VornCamera& destination, bool arrivalCell) {
    // When the preparation fails, only the unsupported flag is set, and the result's destination
    // and pending side stay as they were.
    const VornTransitionTarget target = world.prepareEventTransition(destination, arrivalCell);
    if (target.status != VornTransitionTarget::kSupported) {
        result.unsupported = true;
        return;
    }
    result.destination = VornCamera(target.destination.map, target.destination.x, target.destination.y,
                                    target.destination.facing);
    result.pendingSide = static_cast<std::uint8_t>(target.destination.map.side);
}

void townPortal(VornWorld& world, const VornCamera& camera, std::uint32_t town, VornSpellTravel& result) {
    // Town 0 leaves the result untouched, while a town above 5 is marked unsupported. Both must be
    // settled here, because town - 1 indexes the portal table below and townPortalMap throws
    // outside 1 to 5.
    if (town == 0) {
        return;
    }
    if (town > kTowns) {
        result.unsupported = true;
        return;
    }
    // Set before the transition is prepared, so it holds for an unsupported transition too, and
    // for a portal to the map the party already stands on.
    result.changesMap = true;
    // The resources of the current map name the side that the portal leads to; the camera's own
    // side is not consulted.
    const bool toUmbrane = vornMapResources(camera.map).townPortalSide == VornSide::Umbrane;
    VornCamera destination;
    if (toUmbrane) {
        const PortalArrival& arrival = kUmbranePortals[town - 1];
        destination = VornCamera({VornSide::Umbrane, arrival.map}, arrival.x, arrival.y, arrival.facing);
    } else {
        // The Hollin towns are entered at their own arrival cell.
        destination = VornCamera(VornLearnedSpellRules::townPortalMap(VornSide::Hollin, town), camera.x, camera.y,
                                 camera.facing);
    }
    runTransition(world, result, destination, !toUmbrane);
}

void beacon(VornWorld& world, const VornCamera& camera, std::uint32_t choice, const VornCharacter* caster,
            bool hollinCompleted, VornSpellTravel& result) {
    // Needed for every choice, since the stored beacon is read before the choice is looked at.
    if (caster == nullptr) {
        throw std::invalid_argument("Beacon requires a caster");
    }
    VornSpellTravel::Beacon stored{caster->beaconMap.get(), caster->beaconX.get(), caster->beaconY.get(),
                                   caster->beaconSide.get()};
    // Map 0 means that the caster has no beacon yet, so the default of the party's side takes its
    // place.
    if (stored.map == 0) {
        stored = camera.map.side == VornSide::Umbrane ? kUmbraneDefaultBeacon : kHollinDefaultBeacon;
    }
    // Reported for any choice. A choice other than 1 or 2 therefore only shows the current beacon
    // and moves nobody.
    result.beacon = stored;
    // The caster is const here, so setting a beacon only returns the new values, and storing them
    // is left to the caller. Map 300, for example, is returned as 44.
    if (choice == 1) {
        // The caster keeps bytes: a map above 255 is remembered by its low byte.
        result.beacon = VornSpellTravel::Beacon{static_cast<std::uint8_t>(camera.map.number),
                                                static_cast<std::uint8_t>(camera.x),
                                                static_cast<std::uint8_t>(camera.y),
                                                static_cast<std::uint8_t>(camera.map.side)};
        return;
    }
    if (choice != 2) {
        return;
    }
    // The party keeps its present facing, since only map, x, y and side are read from the caster.
    const VornCamera destination({static_cast<VornSide>(stored.side), stored.map}, stored.x, stored.y,
                                 camera.facing);
    // This comes before changesMap is set and the transition prepared, so a refused return reports
    // neither a map change nor a destination.
    if (camera.map.side == VornSide::Hollin && hollinCompleted && stored.map >= kFirstClosedHollinMap &&
        stored.map <= kLastClosedHollinMap) {
        result.refused = true;
        return;
    }
    result.changesMap = onOtherMap(destination, camera);
    runTransition(world, result, destination, false);
}

// The stepping spells, Time Distortion and any other id: a cell ahead or the
// map's arrival cell, on this map or (outdoors) a neighbouring one.
void step(VornWorld& world, const VornCamera& camera, VornLearnedSpell spell, std::uint32_t choice,
          const VornMapGeometry& geometry, VornSpellTravel& result) {
    VornCamera destination(camera);
    // Time Distortion uses neither the facing nor the choice, so it also skips their range check.
    if (spell == kTimeDistortion) {
        destination.x = geometry.arrivalX;
        destination.y = geometry.arrivalY;
    } else {
        const auto facing = static_cast<std::uint8_t>(camera.facing);
        // The facing must be in range before it indexes the two tables below. The choice is tested
        // for kOneStepForward as well, although that spell moves one cell whatever the choice is.
        if (facing > 3 || choice > kFarthestStep) {
            throw std::invalid_argument("Invalid travel spell input");
        }
        // Indexed by facing: 0 raises y, 1 raises x, 2 lowers y and 3 lowers x. From 10, 5 with
        // facing 1 and a choice of 4, the chosen steps aim at 14, 5.
        static constexpr std::array<std::int32_t, 4> kDx{0, 1, 0, -1};
        static constexpr std::array<std::int32_t, 4> kDy{1, 0, -1, 0};
        const auto steps = static_cast<std::int32_t>(spell == kOneStepForward ? 1 : choice);
        destination.x += steps * kDx[facing];
        destination.y += steps * kDy[facing];
    }
    const bool outdoor = geometry.outdoor();
    // The target may lie outside the current map. An empty sample means that no cell was found
    // there, and what follows from that depends on the spell and on the kind of map.
    const std::optional<VornCellSample> sample = world.sampleCell(camera.map, destination.x, destination.y);
    const bool blocked = sample && sample->cell->rawWalls == kBlockedWalls;
    // One step forward, and chosen steps indoors, are refused by a missing or blocked cell. Chosen
    // steps outdoors ignore the walls and are refused when the surface is 0 or 8, the two byte
    // values that the mask 0xF7 turns into 0; a missing cell there ends as unsupported instead.
    // Time Distortion and other ids are not refused here.
    const bool refused = (spell == kOneStepForward && (!sample || blocked)) ||
                         (spell == kChosenSteps && !outdoor && (!sample || blocked)) ||
                         (spell == kChosenSteps && outdoor && sample && (sample->cell->surface & 0xF7) == 0);
    if (refused) {
        result.refused = true;
        return;
    }
    // Outdoors the cell found may belong to a neighbouring map, so the destination takes over its
    // map and its coordinates on that map. Without this, the coordinates would still count from
    // the old map.
    if (sample && outdoor) {
        destination.map = sample->identity;
        destination.x = sample->x;
        destination.y = sample->y;
    } else if (sample) {
        // Indoors the coordinates are kept as computed, so they must lie in 0 to 31 even when a
        // cell was found.
        result.unsupported = destination.x < 0 || destination.x >= kIndoorExtent || destination.y < 0 ||
                             destination.y >= kIndoorExtent;
    } else {
        result.unsupported = true;
    }
    // A neighbouring map gets the world's pending side in place of the sampled one. This has to
    // precede the preparation and the last comparison, which both use the final map.
    if (onOtherMap(destination, camera)) {
        destination.map.side = world.pendingSide.get();
    }
    if (!result.unsupported) {
        // Only the status is used here. Unlike runTransition, the destination computed above is
        // returned unchanged, and the result's pending side is not set.
        result.unsupported = world.prepareEventTransition(destination, false).status != VornTransitionTarget::kSupported;
        if (!result.unsupported) {
            result.destination = destination;
        }
    }
    result.changesMap = onOtherMap(destination, camera);
}

// The actor still stands in its map (not defeated, removed or off the map).
bool presentInMap(const VornActor& actor) {
    // The record test matters to information, which reads the record right after this check.
    return actor.life.get() == VornActor::kLive && actor.x.get() != VornActor::kOffMap &&
           actor.y.get() != VornActor::kOffMap && actor.record.has_value();
}

// The spell ids a guild sells, in its order; ids above 75 and the fillers
// are left out of these lists.
constexpr std::array<std::uint8_t, 18> kGuild28{1, 10, 20, 26, 27, 38, 40, 42, 45, 50, 55, 59, 60, 61, 62, 68, 72, 75};
// The Hollin lists mix the categories, and rows drops what the character's category lacks: spell 3
// is offered here to a Cleric or a Druid but not to a Sorcerer.
constexpr std::array<std::uint8_t, 16> kGuild29{3, 4, 5, 14, 15, 25, 30, 31, 34, 41, 49, 51, 53, 67, 73, 75};
constexpr std::array<std::uint8_t, 16> kGuild30{4, 8, 9, 12, 13, 22, 23, 24, 28, 34, 41, 44, 52, 70, 73, 74};
constexpr std::array<std::uint8_t, 16> kGuild31{6, 7, 9, 11, 12, 13, 17, 21, 22, 24, 29, 36, 56, 58, 64, 71};
constexpr std::array<std::uint8_t, 17> kGuild32{6, 7, 9, 11, 12, 13, 18, 21, 29, 32, 36, 37, 46, 51, 56, 58, 69};

// The Umbrane guilds sell a stretch of their category's order.
constexpr std::array<std::array<std::uint8_t, VornLearnedSpellRules::kSlots>, 3> kSaleOrders{{
    {42, 1, 26, 59, 27, 10, 50, 68, 55, 62, 67, 73, 2, 5, 3, 31, 30, 52, 49, 28,
     74, 0, 9, 7, 14, 8, 33, 6, 23, 71, 64, 56, 48, 46, 12, 32, 58, 65, 16},
    {42, 1, 45, 61, 72, 40, 20, 60, 38, 41, 75, 34, 4, 43, 25, 53, 44, 15, 70, 17,
     24, 69, 22, 66, 57, 11, 29, 39, 51, 21, 19, 36, 47, 13, 54, 37, 18, 35, 63},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
     20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38},
}};

// Positions in a row of kSaleOrders, with the end left out. No end may pass 39, the length of a
// row, because guildSpells does not check it.
struct SaleRange {
    std::uint16_t map;
    std::size_t begin;        // Clerical and Druidic
    std::size_t end;
    std::size_t arcaneBegin;  // Arcane
    std::size_t arcaneEnd;
};
// Neighbouring stretches may overlap. For Clerical, map 29 sells positions 0 to 19 and map 31
// positions 16 to 34, so spells 30, 52, 49 and 28 are sold in both.
constexpr std::array<SaleRange, 4> kUmbraneGuilds{{
    {29, 0, 20, 0, 17},
    {31, 16, 35, 14, 34},
    {33, 27, 37, 26, 37},
    {35, 29, 39, 29, 39},
}};

// Returns spell ids, not slots, in the order of sale. A map that is no guild gives an empty list.
std::vector<std::uint8_t> guildSpells(VornMapIdentity where, VornSpellCategory category) {
    const auto list = [](const auto& ids) { return std::vector<std::uint8_t>(ids.begin(), ids.end()); };
    const std::uint16_t number = where.number;
    if ((where.side == VornSide::Hollin && number == 49) || (where.side == VornSide::Umbrane && number == 37)) {
        // These two guilds offer all 76 ids in rising order. The rows of kAllowed rise too, so a
        // character's slots come out as 0 to 38.
        std::vector<std::uint8_t> every(VornLearnedSpellRules::kLastSpell + 1);
        for (std::size_t id = 0; id < every.size(); ++id) every[id] = static_cast<std::uint8_t>(id);
        return every;
    }
    if (where.side == VornSide::Hollin) {
        switch (number) {
        case 28:
            return list(kGuild28);
        case 29:
            return list(kGuild29);
        case 30:
            return list(kGuild30);
        case 31:
            return list(kGuild31);
        case 32:
            return list(kGuild32);
        default:
            return {};
        }
    }
    if (where.side != VornSide::Umbrane) {
        return {};
    }
    const auto guild = std::find_if(kUmbraneGuilds.begin(), kUmbraneGuilds.end(),
                                    [number](const SaleRange& range) { return range.map == number; });
    if (guild == kUmbraneGuilds.end()) {
        return {};
    }
    // Arcane has its own pair of bounds, while Clerical and Druidic share the other pair.
    const bool arcane = category == VornSpellCategory::Arcane;
    const auto& order = kSaleOrders[static_cast<std::size_t>(category)];
    return std::vector<std::uint8_t>(order.begin() + static_cast<std::ptrdiff_t>(arcane ? guild->arcaneBegin : guild->begin),
                                     order.begin() + static_cast<std::ptrdiff_t>(arcane ? guild->arcaneEnd : guild->end));
}

}  // namespace

VornSpellTravel VornLearnedSpellRules::travel(VornWorld& world, const VornCamera& camera, VornLearnedSpell spell,
                                              std::uint32_t choice, const VornCharacter* caster,
                                              bool hollinCompleted) {
    // A copy: later lookups may load maps into the cache.
    const VornMapGeometry geometry = world.map(camera.map).geometry;
    VornSpellTravel result;
    // Tested before the spell's own input. On a forbidding map, even a Beacon without a caster or
    // a step with an invalid choice returns a refusal instead of throwing.
    if ((geometry.flags & forbiddingFlag(spell)) != 0) {
        result.refused = true;
        return result;
    }
    switch (spell) {
    case kResetEffects:
        result.resetsPartyEffects = true;
        break;
    case kTownPortal:
        townPortal(world, camera, choice, result);
        break;
    case kBeacon:
        beacon(world, camera, choice, caster, hollinCompleted, result);
        break;
    default:
        // Zero steps give an empty result. Without this test step would examine the party's own
        // cell and could refuse the cast because of it.
        if (spell == kChosenSteps && choice == 0) {
            break;
        }
        step(world, camera, spell, choice, geometry, result);
        break;
    }
    return result;
}

VornMapIdentity VornLearnedSpellRules::townPortalMap(VornSide side, std::uint32_t town) {
    if (town < 1 || town > kTowns) {
        throw std::invalid_argument("Invalid Town Portal town");
    }
    // Town 3 is map 30 in Hollin and map 33 in Umbrane. Over the five towns this gives 28 to 32
    // and the odd numbers from 29 to 37.
    const auto number = static_cast<std::uint16_t>(side == VornSide::Hollin ? town + 27 : 2 * town + 27);
    return {side, number};
}

std::optional<VornSpellInformation> VornLearnedSpellRules::information(
    VornLearnedSpell spell, const VornCamera& camera, const std::vector<VornActor>& actors,
    const std::array<std::optional<VornMonsterIdentity>, 3>& attackSlots) {
    if (spell != kDetectMonsters && spell != kIdentifyMonster) {
        return std::nullopt;
    }
    VornSpellInformation information;
    information.side = static_cast<std::uint8_t>(camera.map.side);
    information.facing = static_cast<std::uint8_t>(camera.facing);
    if (spell == kDetectMonsters) {
        information.detect = true;
        constexpr auto kGrid = static_cast<std::int64_t>(VornSpellInformation::kGrid);
        for (const VornActor& actor : actors) {
            // The camera's own cell falls on column 3, row 3, and rows count downwards as y grows.
            // With the camera at 10, 10, an actor at 12, 11 lands on column 5, row 2. The 64-bit
            // arithmetic keeps extreme coordinates from overflowing before the bounds test.
            const std::int64_t column = std::int64_t{actor.x.get()} - camera.x + 3;
            const std::int64_t row = std::int64_t{camera.y} + 3 - actor.y.get();
            if (column < 0 || column >= kGrid || row < 0 || row >= kGrid) {
                continue;
            }
            std::uint32_t& count = information.counts[static_cast<std::size_t>(row * kGrid + column)];
            // The count stops at kMostCounted, however many actors share the cell.
            count = std::min(count + 1, VornSpellInformation::kMostCounted);
        }
        return information;
    }
    // Stays true only when all three attack slots are empty; the first monster identified clears
    // it.
    information.failed = true;
    for (std::size_t slot = 0; slot < attackSlots.size(); ++slot) {
        if (!attackSlots[slot]) {
            continue;
        }
        const auto actor = std::find_if(actors.begin(), actors.end(), [&](const VornActor& candidate) {
            return candidate.identity == *attackSlots[slot];
        });
        // A filled slot has to name an actor still on the map. One stale slot therefore fails the
        // whole call, even if earlier slots were already read.
        if (actor == actors.end() || !presentInMap(*actor)) {
            throw std::invalid_argument("Missing Identify Monster attack slot");
        }
        const VornMonsterRecord& record = *actor->record;
        // Stored under the same slot number, so an empty attack slot leaves its entry unset and
        // does not shift the others.
        information.monsters[slot] = VornIdentifiedMonster{
            record.name(),
            static_cast<std::int32_t>(actor->hp.get()),
            std::uint32_t{record.bytes[VornMonsterRecord::kArmorClassOffset].get()},
            std::uint32_t{record.bytes[VornMonsterRecord::kAttacksOffset].get()},
            std::uint32_t{record.bytes[VornMonsterRecord::kSpecialAttackOffset].get()},
        };
        information.failed = false;
    }
    return information;
}

std::vector<std::uint64_t> VornLearnedSpellRules::rows(const VornCharacter& character, bool guild,
                                                       bool includeKnown, VornMapIdentity where) {
    const auto category = categoryForClass(static_cast<VornCharacterClass>(character.characterClass.get()));
    // A character without a list of learned spells gets no rows, even in a guild.
    if (!category || !character.learnedSpells.has_value()) {
        return {};
    }
    std::vector<std::uint64_t> slots;
    if (!guild) {
        // Outside a guild the slots come in rising order, and neither the map nor includeKnown has
        // any effect.
        for (std::uint64_t slot = 0; slot < kSlots; ++slot) {
            if (known(character, slot)) slots.push_back(slot);
        }
        return slots;
    }
    for (const std::uint8_t id : guildSpells(where, *category)) {
        // Guild lists hold ids while the learned list is kept by slot, so each id is converted
        // before it can be compared or returned. Ids outside the character's category have no slot
        // and drop out.
        const std::optional<std::uint64_t> slot = slotForSpell(*category, id);
        if (slot && (includeKnown || !known(character, *slot))) {
            slots.push_back(*slot);
        }
    }
    return slots;
}

}  // namespace kestrin
