// The monsters of the indoor first-person view: which of the twelve view
// cells each live monster stands in, whether the walls leave that cell
// visible, and which of the cell's view slots it takes.
#include <stdexcept>

#include "model/mutation_watch.h"
#include "view/indoor_scene.h"

namespace kestrin {
namespace {

// The maze bit that holds the solid bit W(p) of each wall position p.
constexpr std::array<std::uint16_t, 44> kSolidBit{
    25, 28, 27, 29, 26, 20, 23, 22, 24, 21, 11, 16, 12, 17, 15, 19, 14, 18, 13, 34, 32, 0,
    30, 1,  8,  2,  7,  6,  9,  5,  10, 4,  31, 3,  33, 35, 39, 38, 37, 36, 40, 41, 42, 43,
};

// One view cell: the front-wall position that names it, its offset from the
// party, its view slots (-1 none) and the range class of a monster in it.
struct IndoorViewCell {
    std::uint64_t position;
    std::int32_t lateral;
    std::int32_t forward;
    std::array<std::int32_t, 3> slots;
    std::uint32_t range;
};

// Walked in this order; the rows at positions 29 and 31 share slots 23 and 25.
constexpr std::array<IndoorViewCell, 12> kViewCells{{
    {2, 0, 0, {0, 1, 2}, 0},
    {7, 0, 1, {3, 4, 5}, 1},
    {5, -1, 1, {12, -1, -1}, 4},
    {9, 1, 1, {13, -1, -1}, 4},
    {14, 0, 2, {6, 7, 8}, 1},
    {12, -1, 2, {14, 20, -1}, 4},
    {16, 1, 2, {15, 21, -1}, 4},
    {27, 0, 3, {9, 10, 11}, 1},
    {25, -1, 3, {16, 22, 24}, 4},
    {23, -2, 3, {18, -1, -1}, 4},
    {29, 1, 3, {17, 23, 25}, 4},
    {31, 2, 3, {19, 23, 25}, 4},
}};

// Forward and rightward steps by facing.
constexpr std::array<std::array<std::int32_t, 2>, 4> kForward{{{0, 1}, {1, 0}, {0, -1}, {-1, 0}}};
constexpr std::array<std::array<std::int32_t, 2>, 4> kRight{{{1, 0}, {0, -1}, {-1, 0}, {0, 1}}};

// The cells straight ahead count as in view even behind a wall (a monster
// there is sensed), but a hidden one takes no slot.
bool sensedBehindWalls(std::uint64_t position) {
    return position == 2 || position == 7 || position == 14;
}

void storeSlot(VornActorView& view, std::size_t slot, const VornMonsterIdentity& identity) {
    VornMutationWatch::write(&view.slots[slot]);
    view.slots[slot] = identity;
}

}  // namespace

bool vornIndoorActorHidden(std::uint64_t position, const std::array<bool, 308>& mazeBits) {
    const auto w = [&](std::size_t p) { return mazeBits[kSolidBit[p]]; };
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

VornActorView vornClassifyIndoorActors(const std::array<bool, 308>& mazeBits, const VornCamera& camera,
                                       const std::vector<VornActor>& actors) {
    if (actors.size() > VornActorView::kActors) {
        throw std::invalid_argument("Indoor actor classification exceeds reference capacity");
    }
    const auto facing = static_cast<std::size_t>(camera.facing);
    if (facing > 3) {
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
            const std::int32_t x = camera.x + cell.lateral * kRight[facing][0] + cell.forward * kForward[facing][0];
            const std::int32_t y = camera.y + cell.lateral * kRight[facing][1] + cell.forward * kForward[facing][1];
            if (actor.x != x || actor.y != y) {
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

}  // namespace kestrin
