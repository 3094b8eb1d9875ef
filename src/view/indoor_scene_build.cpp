// The indoor scene build: the frame context of one indoor view, its walls
// (one table row per wall position, each with the nearer walls that hide
// it) and the sequence of steps whose commands, stably sorted by order,
// paint the view from the far walls to the party's own cell.
#include <algorithm>
#include <stdexcept>

#include "model/world.h"
#include "view/indoor_scene.h"
#include "view/indoor_scene_steps.h"
#include "view/scene_draws.h"

namespace kestrin {

namespace {

// Picks the rule by which indoorWallPicture turns a wall's kind into a sprite and a frame. Order,
// place and mirroring come from the row whatever the value.
enum class IndoorWallSprite : std::uint8_t {
    Side,      // the side sprite, frame from the row (its kind-2 frame for kind 2)
    Far,       // front sprite 4, frontFrame4
    Middle,    // front sprite 3, frontFrame3
    Near,      // front sprite 3, frontFrame2
    Adjacent,  // the front walls beside the party's cell
    Ahead,     // the wall straight ahead of the party
};

// One wall of the view. The position is used twice: as the index of the sample that gives the
// wall's kind, and as the position recorded with the finished draw. The orders share one scale
// with the monsters: those one cell ahead use 130 to 132, so they paint over the front walls at
// 119 to 121 and under the side walls at 133 and 134.
struct IndoorWallRow {
    std::int32_t order;
    std::size_t position;
    IndoorWallSprite sprite;
    std::uint32_t frame;       // side rows
    // In each side row this is the plain frame plus 24, as 22 and 46 at position 36. Front rows
    // leave both frames at 0, because their frame is worked out from the wall's kind.
    std::uint32_t kind2Frame;  // side rows, a wall of kind 2
    std::int32_t x;
    std::int32_t y;
    // Set on the side rows right of the centre, which also carry the odd frames (23 at position 43
    // against 22 at position 36). Front rows leave it false.
    bool mirrored;
    // Tests other, nearer walls and not the row's own, so a position without a wall can pass here
    // and still draw nothing once its kind is looked up. The table's lambdas capture nothing,
    // which is what lets them convert to this plain function pointer.
    bool (*visible)(const VornIndoorSceneFrame&);
};

// "none of W(a), W(b), ... is set"
template <typename... P>
bool wallClear(const VornIndoorSceneFrame& f, P... positions) {
    // The fold stops at the first solid position. Alternatives in the table are joined with ||,
    // each group being one line of sight that must be wholly open.
    return (!f.solid(positions) && ...);
}

// For the walls bordering the party's own cell, which nothing can stand in front of. It has the
// signature of the row's pointer, so the wall loop needs no null test.
bool wallAlways(const VornIndoorSceneFrame&) { return true; }

using S = IndoorWallSprite;
using F = const VornIndoorSceneFrame&;

// In drawing order, far to near.
const IndoorWallRow kIndoorWallRows[] = {
    {29, 36, S::Side, 22, 46, 32, 60, false, [](F f) { return wallClear(f, 2, 5, 6, 12, 22, 24); }},
    {30, 37, S::Side, 20, 44, 56, 60, false, [](F f) { return wallClear(f, 2, 7, 12, 13, 24); }},
    {31, 38, S::Side, 18, 42, 80, 60, false, [](F f) { return wallClear(f, 2, 7, 14, 25, 26); }},
    {32, 39, S::Side, 16, 40, 104, 60, false, [](F f) { return wallClear(f, 2, 7, 14, 27); }},
    {33, 43, S::Side, 23, 47, 152, 60, true, [](F f) { return wallClear(f, 2, 8, 9, 16, 30, 32); }},
    {34, 42, S::Side, 21, 45, 144, 60, true, [](F f) { return wallClear(f, 2, 7, 15, 16, 30); }},
    {35, 41, S::Side, 19, 43, 131, 60, true, [](F f) { return wallClear(f, 2, 7, 14, 28, 29); }},
    {36, 40, S::Side, 17, 41, 120, 60, true, [](F f) { return wallClear(f, 2, 7, 14, 27); }},
    {37, 19, S::Far, 0, 0, 8, 60, false, [](F f) { return wallClear(f, 0, 1, 5, 10, 11, 20, 22); }},
    {38, 21, S::Far, 0, 0, 32, 60, false, [](F f) { return wallClear(f, 2, 5, 6, 12, 22, 24); }},
    {39, 23, S::Far, 0, 0, 56, 60, false,
     [](F f) { return wallClear(f, 12, 24) && (wallClear(f, 7, 13) || wallClear(f, 5, 6)); }},
    {40, 25, S::Far, 0, 0, 80, 60, false, [](F f) { return wallClear(f, 14, 26) || wallClear(f, 12, 13); }},
    {41, 27, S::Far, 0, 0, 104, 60, false, [](F f) { return wallClear(f, 2, 7, 14); }},
    {42, 29, S::Far, 0, 0, 128, 60, false, [](F f) { return wallClear(f, 14, 28) || wallClear(f, 15, 16); }},
    {43, 31, S::Far, 0, 0, 152, 60, false,
     [](F f) { return wallClear(f, 16, 30) && (wallClear(f, 7, 15) || wallClear(f, 8, 9)); }},
    {44, 33, S::Far, 0, 0, 176, 60, false, [](F f) { return wallClear(f, 2, 8, 9, 16, 30, 32); }},
    {45, 35, S::Far, 0, 0, 200, 60, false, [](F f) { return wallClear(f, 3, 4, 9, 17, 18, 32, 34); }},
    {71, 20, S::Side, 14, 38, 8, 58, false, [](F f) { return wallClear(f, 0, 1, 5, 10, 11, 22); }},
    {72, 22, S::Side, 12, 36, 8, 55, false,
     [](F f) { return wallClear(f, 5) && (wallClear(f, 0, 1, 13) || wallClear(f, 2, 6, 12, 24)); }},
    {73, 24, S::Side, 10, 34, 32, 52, false, [](F f) { return wallClear(f, 5, 6) || wallClear(f, 7, 13); }},
    {74, 26, S::Side, 8, 32, 88, 52, false, [](F f) { return wallClear(f, 2, 7, 14); }},
    {75, 28, S::Side, 9, 33, 128, 52, true, [](F f) { return wallClear(f, 2, 7, 14); }},
    {76, 30, S::Side, 11, 35, 152, 52, true,
     [](F f) { return wallClear(f, 16) && (wallClear(f, 8, 9) || wallClear(f, 7, 15)); }},
    {77, 32, S::Side, 13, 37, 176, 55, true,
     [](F f) {
         // W9 must be clear in every case, then one of three open paths is enough. With W15 and
         // W16 solid and the rest clear, the first path fails at 16 and the second at 15, but the
         // third tests neither, so the wall is drawn. Adding W3 closes the third as well and hides
         // it.
         return wallClear(f, 9) && (wallClear(f, 2, 8, 16, 30) || wallClear(f, 3, 4, 15, 18) ||
                                    wallClear(f, 2, 3, 4, 8, 18, 30));
     }},
    {78, 34, S::Side, 15, 39, 200, 58, true, [](F f) { return wallClear(f, 3, 4, 9, 17, 18, 32); }},
    {87, 10, S::Middle, 0, 0, -24, 52, false, [](F f) { return wallClear(f, 0, 1, 5, 11); }},
    {88, 12, S::Middle, 0, 0, 32, 52, false, [](F f) { return wallClear(f, 5, 6) || wallClear(f, 7, 13); }},
    {89, 14, S::Middle, 0, 0, 88, 52, false, [](F f) { return wallClear(f, 2, 7); }},
    {90, 16, S::Middle, 0, 0, 144, 52, false, [](F f) { return wallClear(f, 8, 9) || wallClear(f, 7, 15); }},
    {91, 18, S::Middle, 0, 0, 200, 52, false, [](F f) { return wallClear(f, 3, 4, 9, 17); }},
    {107, 11, S::Side, 6, 30, 8, 48, false, [](F f) { return wallClear(f, 0, 1, 5); }},
    {108, 13, S::Side, 4, 28, 64, 40, false, [](F f) { return wallClear(f, 2, 7); }},
    {109, 15, S::Side, 5, 29, 144, 40, true, [](F f) { return wallClear(f, 2, 7); }},
    {110, 17, S::Side, 7, 31, 200, 48, true, [](F f) { return wallClear(f, 3, 4, 9); }},
    {119, 5, S::Near, 0, 0, -40, 40, false, [](F f) { return wallClear(f, 0, 1) || wallClear(f, 2, 6); }},
    {120, 7, S::Near, 0, 0, 64, 40, false, [](F f) { return wallClear(f, 2); }},
    {121, 9, S::Near, 0, 0, 168, 40, false, [](F f) { return wallClear(f, 3, 4) || wallClear(f, 2, 8); }},
    {133, 6, S::Side, 2, 26, 32, 24, false, [](F f) { return wallClear(f, 2); }},
    {134, 8, S::Side, 3, 27, 168, 24, true, [](F f) { return wallClear(f, 2); }},
    {143, 0, S::Adjacent, 0, 0, -136, 24, false, [](F f) { return wallClear(f, 1); }},
    {144, 1, S::Side, 0, 24, 8, 12, false, wallAlways},
    {145, 2, S::Ahead, 0, 0, 32, 24, false, wallAlways},
    {146, 3, S::Side, 1, 25, 200, 12, true, wallAlways},
    {147, 4, S::Adjacent, 0, 0, 200, 24, false, [](F f) { return wallClear(f, 3); }},
};

// The animated wall kind: its frames cycle with the presentation's phase.
constexpr std::uint8_t kAnimatedWall = 12;

// What to draw for one wall. The functions below return an empty optional instead when the wall
// has no picture, and the row is then skipped.
struct IndoorWallPicture {
    std::size_t sprite;  // front sprite 1..4 as 0..3; 4 the side sprite
    std::uint32_t frame;
    bool animated = false;
};

// One past the front sprite indices, so it must be tested for before the value is used to index
// the front names.
constexpr std::size_t kSideSprite = 4;

// The wall straight ahead of the party, by kind.
std::optional<IndoorWallPicture> indoorWallAhead(const VornIndoorSceneFrame& f, std::uint8_t kind) {
    // Read from the active presentation, which may be the retained one, so a retained scene keeps
    // its own phase.
    const std::uint32_t phase = f.presentation->wallPhase;
    switch (kind) {
    case 1: return IndoorWallPicture{1, 1};
    case 2: return IndoorWallPicture{1, 9};
    case 3: return IndoorWallPicture{1, 3};
    case 4:
    case 13:
        // In combat a town's door shows its open frame.
        if (!f.presentation->combatSceneFlag) {
            // Frame 0 while the combat flag is clear, whatever the map's wall kind.
            return IndoorWallPicture{1, 0};
        }
        // With the flag set, map wall kind 0 gives frame 10; the others give frame 1, the same
        // picture as wall kind 1.
        return IndoorWallPicture{1, f.wallKind == 0 ? 10u : 1u};
    case 5:
    case 8: return IndoorWallPicture{0, 0};
    case 6: return IndoorWallPicture{1, 7};
    case 7: return IndoorWallPicture{1, 8};
    case 9: return IndoorWallPicture{1, 2};
    case 10: return IndoorWallPicture{1, 6};
    case 11: return IndoorWallPicture{0, 6};
    // The added 1 steps past frame 0, which kinds 5 and 8 use: phase 0 gives frame 1 and phase 4
    // gives frame 5, the last before kind 11's frame 6.
    case 12: return IndoorWallPicture{0, phase + 1, true};
    case 14: return IndoorWallPicture{1, 4};
    case 15: return IndoorWallPicture{1, 5};
    default: return std::nullopt;
    }
}

// The front walls of the cells beside the party.
std::optional<IndoorWallPicture> indoorWallAdjacent(std::uint8_t kind) {
    // Fewer kinds have a picture here than straight ahead: 6, 7, 10, 11, 14 and 15 draw nothing.
    // Kind 12 shares the still frame 0 and does not animate beside the party.
    switch (kind) {
    case 2: return IndoorWallPicture{1, 9};
    case 1:
    case 3:
    case 4:
    case 5:
    case 8:
    case 9:
    case 12:
    case 13: return IndoorWallPicture{0, 0};
    default: return std::nullopt;
    }
}

// Combines the row's rule with the sampled kind. An empty result means there is no wall to draw,
// not a failure.
std::optional<IndoorWallPicture> indoorWallPicture(const VornIndoorSceneFrame& f, const IndoorWallRow& row) {
    const VornIndoorWallSample& sample = f.samples->at(row.position);
    // A missing cell counts as kind 0, for which the frontFrame functions give no frame, so the
    // Far, Middle and Near rows need no test of their own for presence.
    const std::uint8_t kind = sample.present ? sample.nibble : 0;
    const auto front = [&](std::size_t sprite, std::optional<std::uint32_t> frame) -> std::optional<IndoorWallPicture> {
        if (!frame) {
            return std::nullopt;
        }
        // The phase is added to the distance's own base frame, so the cycle needs consecutive
        // frames from that base on.
        if (kind == kAnimatedWall) {
            return IndoorWallPicture{sprite, *frame + f.presentation->wallPhase, true};
        }
        return IndoorWallPicture{sprite, *frame};
    };
    switch (row.sprite) {
    case S::Side:
        if (!sample.present || sample.nibble == 0) {
            return std::nullopt;
        }
        // Only kind 2 has its own side picture; the other kinds look alike from the side, and kind
        // 12 stands still there.
        return IndoorWallPicture{kSideSprite, sample.nibble == 2 ? row.kind2Frame : row.frame};
    // Position 35, the last far wall on the right, is the one row that passes true.
    case S::Far: return front(3, frontFrame4(kind, row.position == 35));
    case S::Middle: return front(2, frontFrame3(kind));
    // Uses the same sprite as Middle; only the frame function tells the two distances apart.
    case S::Near: return front(2, frontFrame2(kind));
    case S::Adjacent: return sample.present ? indoorWallAdjacent(kind) : std::nullopt;
    case S::Ahead: return sample.present ? indoorWallAhead(f, kind) : std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

// Visibility is tested first, so the kind of a hidden wall is never looked up. Commands are
// appended in table order, which is already ascending.
void vornIndoorWalls(const VornIndoorSceneFrame& frame, VornIndoorCommands& out) {
    for (const IndoorWallRow& row : kIndoorWallRows) {
        if (!row.visible(frame)) {
            continue;
        }
        const std::optional<IndoorWallPicture> picture = indoorWallPicture(frame, row);
        if (!picture) {
            continue;
        }
        const std::string& sprite =
            picture->sprite == kSideSprite ? frame.names.side : frame.names.front.at(picture->sprite);
        vornAddIndoorGeometry(frame, out, row.order, sprite, picture->frame, row.x, row.y, row.mirrored, row.position);
        // The flag is set afterwards on the command just appended, so vornAddIndoorGeometry must
        // have added exactly that geometry draw last; another kind of draw there would make
        // std::get throw.
        std::get<VornIndoorGeometryDraw>(out.back().draw).animated = picture->animated;
    }
}

std::vector<VornIndoorDrawCommand> VornIndoorScene::build(
    VornWorld& world, const VornCamera& camera, const VornObjectVisualResolver* resolver,
    std::vector<VornObjectVisual>* unsupportedVisuals, std::optional<std::uint64_t> animationStep,
    const std::optional<VornMonsterAppearance>& appearance, bool night,
    const std::function<std::uint64_t(const std::string&)>& frameCounter) const {
    // Emptied before anything can throw and even without a resolver, so the caller does not find
    // entries of an earlier frame.
    if (unsupportedVisuals) {
        unsupportedVisuals->clear();
    }
    // buildActors reads this list back by each monster's identity index, so entries must stay at
    // the index their identity names.
    const std::vector<VornActor> actors = world.sceneActors(camera.map, {});
    const VornMap& map = world.map(camera.map);
    if (map.geometry.outdoor()) {
        throw std::runtime_error("VornIndoorScene requires an indoor map");
    }
    // Holds pointers to the samples, bits and presentation below, so it must not outlive this
    // call.
    VornIndoorSceneFrame frame;
    frame.camera = camera;
    frame.wallKind = map.geometry.wallKind;
    frame.names = vornIndoorSceneNames(frame.wallKind);
    frame.night = night;
    const std::optional<VornCellSample> own = world.sceneCell(camera.map, camera.x, camera.y);
    if (!own) {
        throw std::runtime_error("Invalid indoor camera cell");
    }
    frame.resources = vornMapResources(camera.map);
    // A cell open to the sky shows the wall kind's own sky.
    constexpr std::uint8_t kOwnSky = 8;
    const std::string sky = (own->cell->flags & kOwnSky) ? frame.names.sky : frame.openSky();

    // The same scene query that buildActors uses when it samples the walls again for the monsters.
    const VornIndoorWallSamples samples = sampleWalls(world, camera, true);
    const VornMazeBits bits = buildMazeBits(samples);
    // Goes to the world's own presentation even when a retained one is being drawn, and stays
    // written if a later step throws.
    world.presentation.thinWallInView = sampledThinWall(world, camera, samples);
    frame.samples = &samples;
    frame.bits = &bits;
    // Retained state counts only when the flag is set and the state exists, the same choice
    // buildActors makes for monster poses and effects.
    const VornScenePresentation& active = world.presentation.retainedActive && world.presentation.retained
                                              ? *world.presentation.retained
                                              : world.presentation;
    frame.presentation = &active;

    VornIndoorCommands out;
    // Only a starting capacity: the wall table alone can add 44 commands, and the vector grows
    // when more come.
    out.reserve(48);
    vornIndoorSkyAndFloor(frame, sky, out);
    vornIndoorFloorTiles(world, map, frame, out);
    vornIndoorWalls(frame, out);
    if (resolver) {
        vornIndoorObjects(world, frame, *resolver, unsupportedVisuals, animationStep, out);
    }
    if (frameCounter) {
        vornIndoorWallItems(world, frame, frameCounter, out);
    }
    const VornIndoorCommands monsters = buildActors(world, camera, actors, appearance);
    // Monsters arrive sorted among themselves, but their orders fall between those of the walls,
    // so the final sort has to interleave them.
    out.insert(out.end(), monsters.begin(), monsters.end());
    if (appearance) {
        vornIndoorProjectiles(frame, *appearance, out);
    }
    vornIndoorHitSplats(frame, out);
    // Must come after the last step. Being stable, it keeps commands of equal order in the
    // sequence the steps added them.
    vornSortByOrder(out);
    return out;
}

}  // namespace kestrin
