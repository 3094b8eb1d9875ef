// Building, checking, classifying, counting and sensing regional actors.
#include "rules/actor_approach.h"

#include <cstdlib>
#include <stdexcept>

namespace kestrin {
namespace {

// One of the twelve cells the first-person view covers, in query order:
// `ahead` cells along the facing, `across` cells to the right (negative: to
// the left), the slots the cell's monsters take (first free wins) and the
// cell's range class.
struct ViewQuery {
    int ahead;
    int across;
    std::array<std::int8_t, 3> slots;  // -1 pads
    std::uint32_t range;
};

constexpr ViewQuery kViewQueries[] = {
    {0, 0, {0, 1, 2}, 0},     {1, 0, {3, 4, 5}, 1},      {1, -1, {12, -1, -1}, 2}, {1, 1, {13, -1, -1}, 3},
    {2, 0, {6, 7, 8}, 4},     {2, -1, {14, 20, -1}, 4},  {2, 1, {15, 21, -1}, 4},  {3, 0, {9, 10, 11}, 4},
    {3, -1, {16, 22, 24}, 4}, {3, -2, {18, -1, -1}, 4},  {3, 1, {17, 23, 25}, 4},  {3, 2, {19, -1, -1}, 4},
};

// Width and height of the map grid; valid coordinates run from 0 to 31 on both axes.
constexpr std::int32_t kGridSize = 32;
constexpr std::int64_t kDangerReach = 3;

// `occupancy` relies on this test before it turns coordinates into an array index, and `bounded`
// uses it to refuse a camera outside the grid.
bool onGrid(std::int32_t x, std::int32_t y) {
    return x >= 0 && x < kGridSize && y >= 0 && y < kGridSize;
}

// The map cell `ahead` cells along the facing and `across` to its right.
std::pair<std::int64_t, std::int64_t> viewCell(const VornCamera& camera, int ahead, int across) {
    // North is +y and east is +x, so each facing rotates the (across, ahead) pair. From (10, 10)
    // facing East, ahead 2 and across 1 give dx 2 and dy -1, the cell (12, 9).
    std::int64_t dx = 0;
    std::int64_t dy = 0;
    switch (camera.facing) {
        case VornDirection::North:
            dx = across, dy = ahead;
            break;
        case VornDirection::East:
            dx = ahead, dy = -across;
            break;
        case VornDirection::South:
            dx = -across, dy = -ahead;
            break;
        case VornDirection::West:
            dx = -ahead, dy = across;
            break;
    }
    // A camera at the edge may give cells such as -1 or 32; they are returned unclamped.
    return {std::int64_t{camera.x} + dx, std::int64_t{camera.y} + dy};
}

// The per-actor arrays of `VornActorView` hold 107 entries, so `classify` would write past them
// with a longer vector.
void checkCapacity(const std::vector<VornActor>& actors) {
    if (actors.size() > VornActorApproach::kMaxActors) {
        throw std::invalid_argument("monster simulation capacity exceeded");
    }
}

}  // namespace

std::vector<VornActor> VornActorApproach::actorsFromResources(const VornObjectFile& objectFile,
                                                              const std::vector<VornMonsterRecord>& records) {
    const std::vector<VornMapEntity>& placements = objectFile.entities.monsters;
    const bool mapFile = static_cast<std::uint8_t>(objectFile.identity.side) <= 1 && objectFile.identity.number != 0;
    // An absent object file is accepted as long as it lists no placements; the result is then an
    // empty vector.
    if (!mapFile || (!objectFile.present && !placements.empty())) {
        throw std::invalid_argument("missing original monster MOB");
    }
    if (placements.size() > kMaxActors) {
        throw std::invalid_argument("monster simulation capacity exceeded");
    }
    if (records.empty() || records.size() > kMaxRecords) {
        throw std::invalid_argument("invalid monster statistics count");
    }
    std::vector<VornActor> actors;
    actors.reserve(placements.size());
    for (std::size_t i = 0; i < placements.size(); ++i) {
        const VornMapEntity& placement = placements[i];
        const VornMonsterRecord* record = nullptr;
        // A negative sprite id names no species: the actor is still built, with a null record, so
        // later actors keep their index.
        if (placement.spriteId >= 0) {
            // The sprite id is a direct index into the catalogue: with 50 records, 49 is the last
            // id accepted and 50 throws.
            if (static_cast<std::size_t>(placement.spriteId) >= records.size()) {
                throw std::invalid_argument("missing monster type statistics");
            }
            record = &records[static_cast<std::size_t>(placement.spriteId)];
        }
        actors.push_back(actorFromPlacement(objectFile.identity, i, placement, record));
    }
    return actors;
}

VornActor VornActorApproach::actorFromPlacement(VornMapIdentity map, std::size_t index, const VornMapEntity& placement,
                                                const VornMonsterRecord* record) {
    VornActor actor;
    // The identity is the map plus the placement index, and `bounded` later expects the actor at
    // that same index of the vector.
    actor.identity = VornMonsterIdentity{map, index};
    actor.homeX = placement.x;
    actor.homeY = placement.y;
    actor.slot = placement.slot;
    actor.placementByte = placement.direction;
    actor.monsterId = placement.spriteId;
    actor.x = placement.x;
    actor.y = placement.y;
    actor.life = VornActor::kNoRecord;
    if (record != nullptr) {
        actor.record = *record;
        actor.hp = record->baseHp();
        actor.life = VornActor::kLive;
    }
    // One off-map coordinate is enough. This test comes last so that it overrides the live state
    // set above, while the record and hit points stay filled in.
    if (placement.x == VornActor::kOffMap || placement.y == VornActor::kOffMap) {
        actor.life = VornActor::kRemoved;
    }
    return actor;
}

void VornActorApproach::bounded(const std::vector<VornActor>& actors, const VornCamera& camera) {
    checkCapacity(actors);
    if (static_cast<std::uint8_t>(camera.facing) > 3 || !onGrid(camera.x, camera.y)) {
        throw std::invalid_argument("invalid actor camera");
    }
    for (std::size_t i = 0; i < actors.size(); ++i) {
        // Views refer to actors by vector index, so a sorted, filtered or foreign-map vector is
        // refused here.
        if (actors[i].identity != VornMonsterIdentity{camera.map, i}) {
            throw std::invalid_argument("actor identity/order differs from original record order");
        }
    }
}

VornActorView VornActorApproach::classify(const std::vector<VornActor>& actors, const VornCamera& camera) {
    // This also guarantees that `i` fits the view's per-actor arrays below.
    bounded(actors, camera);
    VornActorView view;
    for (std::size_t i = 0; i < actors.size(); ++i) {
        for (const ViewQuery& query : kViewQueries) {
            const auto [cellX, cellY] = viewCell(camera, query.ahead, query.across);
            if (cellX != actors[i].x.get() || cellY != actors[i].y.get()) {
                continue;
            }
            view.inView[i] = true;
            view.range[i] = query.range;
            // Lower actor indices claim slots first. With four monsters in the party's own cell,
            // the first three take slots 0, 1 and 2; the fourth gets no slot but keeps its
            // `inView` mark and range.
            for (const std::int8_t slot : query.slots) {
                if (slot >= 0 && !view.slots[static_cast<std::size_t>(slot)]) {
                    view.slots[static_cast<std::size_t>(slot)] = actors[i].identity;
                    break;
                }
            }
            break;  // the twelve cells are distinct
        }
    }
    return view;
}

void VornActorApproach::activate(std::vector<VornActor>& actors, const VornActorView& view) {
    // The view has a fixed length, so the loop stops at the shorter of the two.
    for (std::size_t i = 0; i < actors.size() && i < view.inView.size(); ++i) {
        if (view.inView[i] && !actors[i].alerted) {
            actors[i].alerted = 1;
        }
    }
}

VornActorOccupancy VornActorApproach::occupancy(const std::vector<VornActor>& actors) {
    checkCapacity(actors);
    VornActorOccupancy grid{};
    for (const VornActor& actor : actors) {
        // The grid test must pass before the index is formed. A monster at (5, 2) is counted in
        // entry 2 * 32 + 5 = 69.
        if (actor.record && actor.life == VornActor::kLive && onGrid(actor.x, actor.y)) {
            ++grid[static_cast<std::size_t>(actor.y * kGridSize + actor.x)];
        }
    }
    return grid;
}

bool VornActorApproach::dangerSense(const std::vector<VornActor>& actors, const VornCamera& camera) {
    for (const VornActor& actor : actors) {
        // Each axis is tested separately, so the area is a 7 by 7 square: offsets (3, 3) count,
        // (4, 0) does not. The subtraction is done in 64 bits so that extreme coordinates cannot
        // overflow. Unlike `occupancy`, this asks for no record.
        if (actor.life == VornActor::kLive && std::llabs(std::int64_t{actor.x} - camera.x) <= kDangerReach &&
            std::llabs(std::int64_t{actor.y} - camera.y) <= kDangerReach) {
            return true;
        }
    }
    return false;
}

}  // namespace kestrin
