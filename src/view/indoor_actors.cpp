// The monsters of the indoor first-person view: which of the twelve view
// cells each live monster stands in, whether the walls leave that cell
// visible, which of the cell's view slots it takes, and where and how each
// occupied slot is drawn.
#include <algorithm>
#include <stdexcept>

#include "formats/map_resources.h"
#include "model/mutation_watch.h"
#include "model/world.h"
#include "view/indoor_scene.h"
#include "view/indoor_scene_steps.h"
#include "view/indoor_scene_tables.h"
#include "view/scene_draws.h"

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

// The monster groups of the view cells, walked in this order: the view
// position, how many slots, the view slots, and per slot the draw order and
// screen x; the group's screen y and scale; the pair x.
struct IndoorMonsterGroup {
    std::int32_t position;
    std::int32_t count;
    std::array<std::int32_t, 3> slots;
    std::array<std::int32_t, 3> orders;
    std::array<std::int32_t, 3> x;
    std::int32_t y;
    std::int32_t scale;
    std::array<std::int32_t, 2> pairX;
};

constexpr std::array<IndoorMonsterGroup, 12> kMonsterGroups{{
    {2, 3, {0, 1, 2}, {156, 150, 153}, {-5, -67, 58}, 2, 0, {31, -36}},
    {7, 3, {3, 4, 5}, {132, 130, 131}, {-7, -38, 25}, 34, 8, {8, -23}},
    {5, 1, {12, 0, 0}, {128, 0, 0}, {-112, 0, 0}, 34, 8, {-112, 0}},
    {9, 1, {13, 0, 0}, {129, 0, 0}, {98, 0, 0}, 34, 8, {98, 0}},
    {14, 3, {6, 7, 8}, {106, 104, 105}, {-8, -24, 9}, 53, 12, {0, -16}},
    {12, 2, {14, 20, 0}, {100, 101, 0}, {-65, -85, 0}, 53, 12, {-65, -85}},
    {16, 2, {15, 21, 0}, {102, 103, 0}, {49, 65, 0}, 53, 12, {49, 65}},
    {27, 3, {9, 10, 11}, {70, 68, 69}, {-9, -17, -1}, 59, 14, {-5, -13}},
    {25, 3, {16, 22, 24}, {62, 60, 61}, {-34, -41, -26}, 59, 14, {-27, -37}},
    {23, 1, {18, 0, 0}, {66, 0, 0}, {-58, 0, 0}, 59, 14, {-58, 0}},
    {29, 3, {17, 23, 25}, {65, 63, 64}, {16, -16, 23}, 59, 14, {20, -12}},
    {31, 3, {19, 23, 25}, {67, 63, 64}, {40, -16, 23}, 59, 14, {40, -12}},
}};

static_assert([] {
    for (std::size_t i = 0; i < kMonsterGroups.size(); ++i) {
        if (kMonsterGroups[i].position != static_cast<std::int32_t>(kViewCells[i].position)) {
            return false;
        }
    }
    return true;
}(), "the monster groups follow the view cells");

// Whether slot k of a group is drawn at its pair x: some groups move their
// front places together when the places behind them stay empty.
bool pairPlace(const IndoorMonsterGroup& group, std::size_t k, const VornActorView& view) {
    const auto occupied = [&](std::size_t i) { return view.slots[static_cast<std::size_t>(group.slots[i])].has_value(); };
    switch (group.position) {
    case 2:
    case 7:
    case 14:
    case 27:
    case 29:
        return k < 2 && occupied(1) && !occupied(2);
    case 25:
        return k == 0 && !occupied(1) && !occupied(2);
    case 31:
        return k == 1 && occupied(1) && !occupied(2);
    default:
        return false;
    }
}

const VornScenePresentation& activePresentation(const VornWorld& world) {
    const VornScenePresentation& own = world.presentation;
    return own.retainedActive && own.retained ? *own.retained : own;
}

}  // namespace

bool vornIndoorActorHidden(std::uint64_t position, const VornMazeBits& mazeBits) {
    const auto w = [&](std::size_t p) { return vornIndoorSolid(mazeBits, p); };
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

std::vector<VornIndoorDrawCommand> VornIndoorScene::buildActors(
    VornWorld& world, const VornCamera& camera, const std::vector<VornActor>& actors,
    const std::optional<VornMonsterAppearance>& appearance) const {
    const VornMonsterAppearance shown = appearance.value_or(VornMonsterAppearance{});
    std::vector<VornActor> copy = actors;
    if (shown.actor) {
        // The attacker as it stood when it attacked keeps its place.
        const std::uint64_t n = shown.actor->identity.index;
        VornActor& replaced = copy.at(n);
        replaced = *shown.actor;
        replaced.identity.index = n;
    }
    const VornActorView view = classifySceneActors(world, camera, copy, true);
    const bool validPose = (shown.kind == VornMonsterAppearance::kNormal && shown.frame <= 7) ||
                           (shown.kind == VornMonsterAppearance::kAttack && shown.frame <= 3);
    if (!validPose) {
        throw std::invalid_argument("Invalid indoor actor appearance");
    }
    const VornScenePresentation& presentation = activePresentation(world);
    const auto monsterArchive = static_cast<std::int32_t>(vornMapResources(camera.map).monsterArchive);

    std::vector<VornIndoorDrawCommand> commands;
    for (std::size_t g = 0; g < kMonsterGroups.size(); ++g) {
        const IndoorMonsterGroup& group = kMonsterGroups[g];
        for (std::size_t k = 0; k < static_cast<std::size_t>(group.count); ++k) {
            const auto s = static_cast<std::size_t>(group.slots[k]);
            if (!view.slots[s]) {
                continue;
            }
            const VornMonsterIdentity& identity = *view.slots[s];
            const VornActor& a = actors.at(identity.index);
            if (!indoorViewCellHolds(kViewCells[g], camera, a)) {
                continue;
            }
            if (a.identity != identity || !a.record || !a.record->supportsRendering() || a.life != VornActor::kLive) {
                throw std::runtime_error("Unsupported selected indoor actor");
            }
            const bool attacker = shown.kind == VornMonsterAppearance::kAttack && shown.attacker == a.identity;

            VornIndoorDrawCommand command;
            command.order = group.orders[k];
            command.screenX = pairPlace(group, k, view) ? group.pairX[k] : group.x[k];
            command.screenY = group.y;
            command.cellMap = a.identity.map;
            command.cellX = a.x;
            command.cellY = a.y;
            command.wall = 0;
            command.position = group.position;

            VornIndoorActorDraw draw;
            draw.monster = a.identity;
            draw.image = a.record->imageNumber();
            draw.appearanceKind = attacker ? VornMonsterAppearance::kAttack : VornMonsterAppearance::kNormal;
            draw.frame = shown.frame;
            draw.archive = a.monsterId == 91 ? 1 : monsterArchive;
            draw.ownCell = group.position == 2;
            draw.scale = group.scale;
            draw.slot = static_cast<std::int32_t>(s);
            if (const auto entry = presentation.monsters.find(a.identity); entry != presentation.monsters.end()) {
                const VornScenePresentation::Entry& e = entry->second;
                if (!attacker) {
                    draw.frame = static_cast<std::uint8_t>(e.animation % 8);
                    draw.appearanceKind = e.animation > 7 ? VornMonsterAppearance::kAttack : VornMonsterAppearance::kNormal;
                }
                draw.effectFlags = vornMonsterEffectFlags(e);
                if (draw.effectFlags != 0) {
                    draw.ownCell = false;
                }
                draw.effectParameter = vornMonsterEffectParameter(a.identity, presentation.drawCount);
            }
            if (a.record->flying() != 0) {
                command.screenX += VornScenePresentation::floatX[presentation.floatPhase % 8];
                command.screenY += VornScenePresentation::floatY[presentation.floatPhase % 8];
            }
            command.draw = draw;
            commands.push_back(std::move(command));
        }
    }
    vornSortByOrder(commands);
    return commands;
}

}  // namespace kestrin
