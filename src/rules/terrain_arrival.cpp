// The arrival description, the fall table and the arrival candidate.
#include "rules/terrain_arrival.h"

#include <array>
#include <stdexcept>

namespace kestrin {

namespace {

// Surface types, numbered as the scene's surface resources.
constexpr std::uint32_t kArrivalLava = 5;
constexpr std::uint32_t kArrivalDesert = 6;
constexpr std::uint32_t kArrivalSky = 10;
constexpr std::uint32_t kArrivalCloud = 13;
constexpr std::uint32_t kArrivalSpace = 15;

// A coordinate or facing of -1 keeps the camera's own.
constexpr std::int8_t kFallKept = -1;

// One landing rule: a fall from any map numbered first to last, both ends included, goes to the
// side, map, cell and facing given. Only x, y and facing are signed, so only they can hold
// kFallKept; side and map are always replaced.
struct FallRow {
    std::uint16_t first;
    std::uint16_t last;
    std::uint8_t side;
    std::uint16_t map;
    std::int8_t x;
    std::int8_t y;
    std::int8_t facing;
};

// The ranges do not overlap, so the order of the rows does not affect the result. For example, map
// 56 lies in 55 to 58 and lands on map 12 at cell (6, 15) with the camera's facing. A new row must
// keep clear of the existing ranges, because the first match wins.
constexpr std::array<FallRow, 12> kFallFirstSide{{
    {25, 25, 0, 24, 11, 9, kFallKept},
    {51, 54, 0, 24, 11, 9, kFallKept},
    {26, 26, 0, 12, 6, 15, kFallKept},
    {55, 58, 0, 12, 6, 15, kFallKept},
    {27, 27, 0, 15, 4, 12, 2},
    {59, 62, 0, 15, 4, 12, 2},
    {76, 78, 0, 15, 4, 12, 2},
    {65, 66, 0, 14, 8, 3, 2},
    {69, 70, 0, 1, 8, 7, 0},
    {74, 74, 0, 12, 11, 13, 2},
    {82, 84, 0, 5, 12, 7, 0},
    {85, 85, 0, 6, 12, 3, 0},
}};
// Used for every map the table does not list. fallRow returns it without testing its range.
constexpr FallRow kFallFirstSideOther{0, 0xFFFF, 0, 23, 12, 10, 0};

// Maps 25 to 28 land inside the stack of maps 89 to 112, so a second fall from there follows the
// stack rule: 28 leads to 92, and 92 to 4. The last row is the one that crosses to the other side.
constexpr std::array<FallRow, 14> kFallSecondSide{{
    {25, 25, 1, 89, 2, 14, kFallKept},
    {26, 26, 1, 109, 13, 14, kFallKept},
    {27, 27, 1, 112, 13, 3, kFallKept},
    {28, 28, 1, 92, 2, 3, kFallKept},
    {37, 38, 1, 14, 10, 2, kFallKept},
    {41, 43, 1, 4, 5, 14, kFallKept},
    {45, 47, 1, 21, 9, 11, kFallKept},
    {49, 51, 1, 1, 10, 4, kFallKept},
    {53, 56, 1, 26, 12, 10, kFallKept},
    {57, 60, 1, 3, 4, 9, kFallKept},
    {61, 64, 1, 16, 2, 7, kFallKept},
    {65, 68, 1, 23, 10, 9, kFallKept},
    {69, 72, 1, 13, 2, 10, kFallKept},
    {128, 129, 0, 8, 11, 15, 0},
}};
constexpr FallRow kFallSecondSideOther{0, 0xFFFF, 1, 29, 25, 21, 0};

// The second side's maps 89 to 112 lie above maps 1 to 24: a fall keeps the
// cell and lands 88 maps lower.
constexpr std::uint16_t kFallStackFirst = 89;
constexpr std::uint16_t kFallStackLast = 112;
constexpr std::uint16_t kFallStackDrop = 88;

// Hands back a reference into the table or to the fallback row, so both must outlive the use of
// the result; the constants above do.
template <std::size_t N>
const FallRow& fallRow(const std::array<FallRow, N>& table, const FallRow& other, std::uint16_t map) {
    for (const FallRow& row : table) {
        if (map >= row.first && map <= row.last) {
            return row;
        }
    }
    return other;
}

}  // namespace

VornTerrainArrival vornTerrainArrival(std::uint32_t surface, bool mapFlag, bool skillHeld, bool floating,
                                      const VornCamera& camera, bool secondSideExemption) {
    // Surfaces up to 15 that no branch below names pass this test and leave an arrival without
    // time, damage or fall.
    if (surface > kArrivalSpace) {
        throw std::invalid_argument("Invalid arrival surface type");
    }
    VornTerrainArrival arrival;
    // Set before the branches so that only a fall has to replace it.
    arrival.transition.destination = camera;
    arrival.surface = surface;
    if (surface == kArrivalSpace) {
        arrival.inSpace = true;
    } else if (surface == kArrivalLava) {
        arrival.damage = VornTerrainArrival::kSurfaceDamage;
        arrival.damageType = VornDamageType::Fire;
    } else if (surface == kArrivalSky || (surface == kArrivalCloud && !floating)) {
        // Floating saves the party from cloud but not from sky. A floating party on surface 13
        // matches no branch and nothing happens, while on surface 10 it still falls and takes 100
        // damage, of the default physical type.
        arrival.damage = VornTerrainArrival::kSurfaceDamage;
        arrival.falls = true;
        arrival.transition.destination = vornTerrainFallDestination(camera);
    } else if (surface == kArrivalDesert && mapFlag && !skillHeld) {
        arrival.minutes = VornTerrainArrival::kDesertMinutes;
    }
    // Comes last because it undoes what the branches set, including the landing place already
    // looked up. The desert's minutes and the space mark are left alone, so an exempt party can
    // still lose 170 minutes.
    if (camera.map.side == VornSide::Umbrane && secondSideExemption) {
        arrival.damage = 0;
        arrival.falls = false;
        arrival.transition.destination = camera;
    }
    return arrival;
}

VornCamera vornTerrainFallDestination(const VornCamera& camera) {
    const std::uint16_t from = camera.map.number;
    // Must come before the table lookup: no row of the second side covers these maps, so they
    // would all take the fallback to map 29. Map 100 lands on map 12 instead, at the same cell and
    // facing.
    if (camera.map.side == VornSide::Umbrane && from >= kFallStackFirst && from <= kFallStackLast) {
        return VornCamera({VornSide::Umbrane, static_cast<std::uint16_t>(from - kFallStackDrop)}, camera.x, camera.y,
                          camera.facing);
    }
    const FallRow& row = camera.map.side == VornSide::Umbrane
                             ? fallRow(kFallSecondSide, kFallSecondSideOther, from)
                             : fallRow(kFallFirstSide, kFallFirstSideOther, from);
    // The x entry alone decides for both coordinates, so a row keeps the whole cell or sets the
    // whole cell. Facing is decided separately.
    const bool cellKept = row.x == kFallKept;
    return VornCamera({static_cast<VornSide>(row.side), row.map}, cellKept ? camera.x : row.x,
                      cellKept ? camera.y : row.y,
                      row.facing == kFallKept ? camera.facing : static_cast<VornDirection>(row.facing));
}

VornTerrainArrivalCandidate::VornTerrainArrivalCandidate(const VornTerrainArrival& arrival_,
                                                         const VornPartyLanes<VornCharacter>& members_,
                                                         const VornPartyLanes<VornCombatInputs>& inputs_,
                                                         const VornGameplayContext& context_,
                                                         const VornServiceEconomy* economy_)
    : arrival(arrival_), members(members_), inputs(inputs_), context(context_) {
    if (arrival.transition.status != 0) {
        throw std::invalid_argument("Terrain arrival destination is unavailable");
    }
    if (economy_ != nullptr) {
        economy = *economy_;
    }
}

// Works in two stages, time then damage, with timeDone and damageCursor recording how far it got.
// A false return leaves the running step in its optional, and the next call picks it up there.
// Once it has returned true, calling it again changes nothing.
bool VornTerrainArrivalCandidate::service(VornConsequenceDraw& draw) {
    if (!timeDone) {
        if (arrival.minutes != 0) {
            // A step that is already running must not be built anew, or the work done before the
            // budget ran out would be lost.
            if (!timeStep) {
                timeStep.emplace(context, arrival.minutes, members, inputs, economy, VornTimeMode::Ordinary,
                                 VornTimeCall::CalendarOnly);
            }
            if (!timeStep->service(draw)) {
                return false;
            }
            // The step works on its own state, and its results are taken over only when it is
            // complete. Until then the members, inputs, context and economy here still hold the
            // values from before the arrival.
            for (std::size_t lane = 0; lane < members.lanes.size(); ++lane) {
                members.lanes[lane] = timeStep->members[lane];
                inputs.lanes[lane] = timeStep->inputs[lane];
            }
            members.count = timeStep->memberCount;
            inputs.count = timeStep->inputCount;
            context = timeStep->context;
            economy = timeStep->economy;
            partyNeedsRest = timeStep->partyNeedsRest;
            temporariesReset = timeStep->temporariesReset;
            timeStep.reset();
        }
        timeDone = true;
    }
    if (arrival.damage == 0) {
        return true;
    }
    while (damageCursor < members.count) {
        if (!damageStep) {
            // Read from the context after the time stage has replaced it, so protections and year
            // are those at the end of the elapsed minutes.
            VornDamageProtection protection;
            protection.fire = context.lightResistances[2];
            protection.electrical = context.lightResistances[3];
            protection.cold = context.lightResistances[4];
            protection.poison = context.lightResistances[5];
            protection.powerShield = context.effects[6];
            protection.bless = context.effects[5];
            // The mask selects a single lane: a cursor of 2 gives 1u << 2 = 4. The step starts
            // from the members as the earlier lanes' damage left them.
            damageStep.emplace(members, inputs, arrival.damage, arrival.damageType, context.year, 1u << damageCursor,
                               protection);
        }
        if (!damageStep->service(draw)) {
            return false;
        }
        // Only the characters and their count are taken over; the inputs stay as the time stage
        // left them.
        for (std::size_t lane = 0; lane < members.lanes.size(); ++lane) {
            members.lanes[lane] = damageStep->members[lane];
        }
        members.count = damageStep->memberCount;
        // The finished step has to go before the cursor moves on, otherwise the next pass would
        // service it again instead of building one for the next member.
        damageStep.reset();
        ++damageCursor;
    }
    return true;
}

}  // namespace kestrin
