// The monsters of the indoor first-person view: which of the twelve view
// cells each live monster stands in, whether the walls leave that cell
// visible, and which of the cell's view slots it takes.
#include <stdexcept>

#include "model/mutation_watch.h"
#include "view/indoor_scene.h"
#include "view/indoor_scene_tables.h"

namespace kestrin {
namespace {

// One view cell: the front-wall position that names it (its cell is that
// position's), its view slots (-1 none) and the range class of a monster in it.
struct IndoorViewCell {
    std::uint64_t position;
    std::array<std::int32_t, 3> slots;
    std::uint32_t range;
};

// Walked in this order; the rows at positions 29 and 31 share slots 23 and 25.
constexpr std::array<IndoorViewCell, 12> kViewCells{{
    {2, {0, 1, 2}, 0},
    {7, {3, 4, 5}, 1},
    {5, {12, -1, -1}, 4},
    {9, {13, -1, -1}, 4},
    {14, {6, 7, 8}, 1},
    {12, {14, 20, -1}, 4},
    {16, {15, 21, -1}, 4},
    {27, {9, 10, 11}, 1},
    {25, {16, 22, 24}, 4},
    {23, {18, -1, -1}, 4},
    {29, {17, 23, 25}, 4},
    {31, {19, 23, 25}, 4},
}};

// The cells straight ahead count as in view even behind a wall (a monster
// there is sensed), but a hidden one takes no slot.
bool sensedBehindWalls(std::uint64_t position) {
    return position == 2 || position == 7 || position == 14;
}

// Whether the actor stands in the view cell, in the camera map's coordinates.
bool indoorViewCellHolds(const IndoorViewCell& cell, const VornCamera& camera, const VornActor& actor) {
    const auto facing = static_cast<std::size_t>(camera.facing);
    return actor.x == camera.x + vorn_indoor_scene_tables::kScreenPositioningX[facing][cell.position] &&
           actor.y == camera.y + vorn_indoor_scene_tables::kScreenPositioningY[facing][cell.position];
}

void storeSlot(VornActorView& view, std::size_t slot, const VornMonsterIdentity& identity) {
    VornMutationWatch::write(&view.slots[slot]);
    view.slots[slot] = identity;
}

}  // namespace

bool vornIndoorActorHidden(std::uint64_t position, const VornMazeBits& mazeBits) {
    // W(p): the solid bit of wall position p, the bit a wall of kind 5 sets there.
    const auto w = [&](std::size_t p) {
        return mazeBits[static_cast<std::size_t>(vorn_indoor_scene_tables::kMazeBitIndex[p][5])];
    };
    switch (position) {
    case 2:
        return false;
    case 7:
        return w(2);
    case 14:
        return w(2) || w(7);
    case 27:
        return w(2) || w(7) || w(14);
    case 5:
        return (w(2) || w(6)) && (w(0) || w(1));
    case 9:
        return (w(2) || w(8)) && (w(3) || w(4));
    case 12:
        // Unlike the object test, W5 with W13 alone leaves this cell visible.
        return w(2) || (w(7) && (w(5) || w(6))) || (w(6) && w(13));
    case 16:
        return w(2) || ((w(7) || w(15)) && (w(8) || w(9)));
    case 23:
        return w(2) || w(12) || w(24) || ((w(7) || w(13)) && (w(5) || w(6)));
    case 31:
        return w(2) || w(16) || w(30) || ((w(7) || w(15)) && (w(8) || w(9)));
    case 25:
        return w(2) || w(7) || ((w(14) || w(26)) && (w(12) || w(13)));
    case 29:
        // Unlike the object test, a wall straight ahead hides this cell.
        return w(2) || w(7) || ((w(14) || w(28)) && (w(15) || w(16)));
    default:
        throw std::logic_error("Unknown indoor actor query");
    }
}

VornActorView vornClassifyIndoorActors(const VornMazeBits& mazeBits, const VornCamera& camera,
                                       const std::vector<VornActor>& actors) {
    if (actors.size() > VornActorView::kActors) {
        throw std::invalid_argument("Indoor actor classification exceeds reference capacity");
    }
    if (static_cast<std::size_t>(camera.facing) > 3) {
        throw std::runtime_error("invalid camera direction");
    }
    std::array<bool, kViewCells.size()> hidden{};
    for (std::size_t row = 0; row < kViewCells.size(); ++row) {
        hidden[row] = vornIndoorActorHidden(kViewCells[row].position, mazeBits);
    }

    VornActorView view;
    for (std::size_t i = 0; i < actors.size(); ++i) {
        const VornActor& actor = actors[i];
        if (actor.life != VornActor::kLive || static_cast<std::int32_t>(actor.hp.get()) <= 0 || !actor.record) {
            continue;
        }
        for (std::size_t row = 0; row < kViewCells.size(); ++row) {
            const IndoorViewCell& cell = kViewCells[row];
            if (!indoorViewCellHolds(cell, camera, actor)) {
                continue;
            }
            if (hidden[row] && !sensedBehindWalls(cell.position)) {
                continue;
            }
            view.inView[i] = true;
            view.range[i] = cell.range;
            if (hidden[row]) {
                continue;
            }
            for (std::size_t k = 0; k < cell.slots.size(); ++k) {
                const std::int32_t slot = cell.slots[k];
                if (slot < 0) {
                    continue;
                }
                if (cell.position == 7 && k == 2) {
                    // The last place one ahead is refused while the party's
                    // own cell is full, and otherwise taken even when held.
                    if (!view.slots[2]) {
                        storeSlot(view, static_cast<std::size_t>(slot), actor.identity);
                    }
                    break;
                }
                if (!view.slots[static_cast<std::size_t>(slot)]) {
                    storeSlot(view, static_cast<std::size_t>(slot), actor.identity);
                    break;
                }
            }
        }
    }
    return view;
}


VornActorView VornIndoorScene::classifySceneActors(VornWorld& world, const VornCamera& camera,
                                                   const std::vector<VornActor>& actors, bool sceneQuery) const {
    if (actors.size() > VornActorView::kActors) {
        throw std::invalid_argument("Indoor actor classification exceeds reference capacity");
    }
    return vornClassifyIndoorActors(buildMazeBits(sampleWalls(world, camera, sceneQuery)), camera, actors);
}

VornActorView VornIndoorScene::classifyActors(VornWorld& world, const VornCamera& camera,
                                              const std::vector<VornActor>& actors) const {
    return classifySceneActors(world, camera, actors, false);
}

}  // namespace kestrin
