// The playable installation's first-person view, drawn from one perspective:
// the view window (x 8 to 223, y 8 to 139) looks down a corridor of cells
// whose edges lie on depth planes -1 (behind the party) to 4, each plane's
// half-width in pixels given below, centred on x 116 with the horizon at
// y 66; a wall is half as high as it is wide. Every wall, floor tile and
// terrain frame is the part of that picture its draw shows, rasterised at
// the place the view puts it, so the pieces meet. Walls are brick, darker
// the farther they stand; the see-through kind is a lattice.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "formats/asset_source.h"
#include "support/playable/playable_art.h"

namespace kestrin::test {
namespace {

// The plain fixture's wall and surface sprites have 40 frames each.
constexpr std::size_t kScenePlainFrames = 40;

constexpr int kSceneLeft = 8;
constexpr int kSceneRight = 224;  // exclusive
constexpr int kSceneTop = 8;
constexpr int kSceneBottom = 140;  // exclusive
constexpr double kSceneCentre = 116;
constexpr double kSceneHorizon = 66;

// Half the width of a cell at depth plane k, for k = -1 to 4.
constexpr std::array<double, 6> kScenePlaneWidth{124, 84, 52, 28, 12, 5};

double scenePlane(double depth) {
    // Between the planes the width runs linearly, enough for these sizes.
    const double clamped = std::clamp(depth, -1.0, 4.0);
    const int below = std::min(int(std::floor(clamped)), 3);
    const double t = clamped - below;
    return kScenePlaneWidth[std::size_t(below + 1)] * (1 - t) + kScenePlaneWidth[std::size_t(below + 2)] * t;
}

// The depth whose floor line is screen row y: the inverse of sceneBottomY,
// carried on below plane -1 with the slope of its nearest piece.
double sceneFloorDepth(double y) {
    for (int k = -1; k < 4; ++k) {
        const double nearY = kSceneHorizon + kScenePlaneWidth[std::size_t(k + 1)] / 2;
        const double farY = kSceneHorizon + kScenePlaneWidth[std::size_t(k + 2)] / 2;
        if (y >= farY && (y <= nearY || k == -1)) return k + (nearY - y) / (nearY - farY);
    }
    return 4;
}

double sceneX(double lateralEdge, double depth) { return kSceneCentre + lateralEdge * 2 * scenePlane(depth); }
double sceneTopY(double depth) { return kSceneHorizon - scenePlane(depth) / 2; }
double sceneBottomY(double depth) { return kSceneHorizon + scenePlane(depth) / 2; }

// A wall's look: brick in one ramp, or the see-through lattice, with a door
// or a glowing mark on some kinds.
enum class SceneWallLook { Brick, Lattice, Door, Rune, Torch };

// The colour of a wall at (u, v) of its face (u across in cell widths, v
// down from 0 at the top to 1 at the floor) seen at depth `depth`;
// -1 leaves the pixel out.
int sceneWallColour(SceneWallLook look, double u, double v, double depth, int phase) {
    const int fade = int(std::lround(std::max(depth, 0.0) * 2.2));
    if (look == SceneWallLook::Lattice) {
        const double fu = u * 6 - std::floor(u * 6);
        const double fv = v * 6 - std::floor(v * 6);
        if (fu > 0.22 && fv > 0.22) return -1;
        return ArtRamp::shade(ArtRamp::kSteel, 9 - fade);
    }
    const double rows = 7;
    const int row = int(std::floor(v * rows));
    const double fv = v * rows - row;
    const double across = u * 4 + (row % 2 == 0 ? 0.0 : 0.5);
    const double fu = across - std::floor(across);
    const int brick = int(std::floor(across)) * 31 + row * 7;
    int colour = ArtRamp::shade(ArtRamp::kBrick, 10 - fade - (artNoise(brick, row, 5) % 3));
    if (fv < 0.12 || fu < 0.05) colour = ArtRamp::shade(ArtRamp::kStone, 6 - fade);
    const double cu = u - std::floor(u) - 0.5;  // -0.5 to 0.5 across the face
    switch (look) {
    case SceneWallLook::Door:
        if (std::abs(cu) < 0.22 && v > 0.3) {
            const bool plank = int(std::floor((cu + 0.22) * 30)) % 3 == 0;
            return ArtRamp::shade(ArtRamp::kWood, (plank ? 4 : 7) - fade);
        }
        if (std::abs(cu) < 0.26 && v > 0.26) return ArtRamp::shade(ArtRamp::kStone, 9 - fade);
        break;
    case SceneWallLook::Rune: {
        const double r = std::hypot(cu, (v - 0.45) * 0.9);
        if (r < 0.16 && r > 0.11) return ArtRamp::shade(ArtRamp::kViolet, 10 + phase - fade);
        if (r < 0.05) return ArtRamp::shade(ArtRamp::kViolet, 13 + phase / 2 - fade);
        break;
    }
    case SceneWallLook::Torch:
        if (std::abs(cu) < 0.03 && v > 0.4 && v < 0.6) return ArtRamp::shade(ArtRamp::kWood, 6 - fade);
        if (std::hypot(cu, (v - 0.34) * 0.6) < 0.05) return ArtRamp::shade(ArtRamp::kFire, 13 - fade);
        break;
    default:
        break;
    }
    return colour;
}

// A front wall frame: the face of a cell's far edge at plane `depth`.
ArtCanvas sceneFront(double depth, SceneWallLook look, int phase = 0) {
    const double half = scenePlane(depth);
    const int width = int(std::lround(2 * half));
    const int height = int(std::lround(half));
    ArtCanvas c(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            c.pixel(x, y, sceneWallColour(look, (x + 0.5) / width, (y + 0.5) / height, depth, phase));
        }
    }
    return c;
}

// A side wall frame: the wall at lateral edge `edge` from plane `near` to
// `near` + 1, rasterised on the screen with its top-left corner at (px, py)
// and as wide as its picture reaches; mirrored frames are stored flipped.
ArtCanvas sceneSide(double edge, double near, int px, int py, bool mirrored, SceneWallLook look) {
    const double xNear = sceneX(edge, near);
    const double xFar = sceneX(edge, near + 1);
    const int right = std::min(int(std::ceil(std::max(xNear, xFar))), kSceneRight);
    const int width = std::max(right - px, 1);
    const int height = std::max(int(std::ceil(sceneBottomY(near))) - py, 1);
    ArtCanvas c(width, height);
    for (int x = 0; x < width; ++x) {
        const double sx = px + x + 0.5;
        const double t = (sx - xNear) / (xFar - xNear);
        if (t < 0 || t > 1) continue;
        const double depth = near + t;
        const double top = sceneTopY(depth);
        const double bottom = sceneBottomY(depth);
        for (int y = 0; y < height; ++y) {
            const double sy = py + y + 0.5;
            if (sy < top || sy >= bottom) continue;
            const int colour = sceneWallColour(look, t, (sy - top) / (bottom - top), depth, 0);
            c.pixel(mirrored ? width - 1 - x : x, y, colour);
        }
    }
    return c;
}

// The side sprite's frames: a row per side wall position, with the
// position's lateral and forward offsets, its side (−1 left, +1 right), its
// frame and its place.
struct SceneSideRow {
    int lateral;
    int forward;
    int side;
    int frame;
    int x;
    int y;
};

constexpr SceneSideRow kSceneSides[] = {
    {0, 0, -1, 0, 8, 12},     {0, 0, 1, 1, 200, 12},    {0, 1, -1, 2, 32, 24},    {0, 1, 1, 3, 168, 24},
    {0, 2, -1, 4, 64, 40},    {0, 2, 1, 5, 144, 40},    {-1, 2, -1, 6, 8, 48},    {1, 2, 1, 7, 200, 48},
    {0, 3, -1, 8, 88, 52},    {0, 3, 1, 9, 128, 52},    {-1, 3, -1, 10, 32, 52},  {1, 3, 1, 11, 152, 52},
    {-2, 3, -1, 12, 8, 55},   {2, 3, 1, 13, 176, 55},   {-3, 3, -1, 14, 8, 58},   {3, 3, 1, 15, 200, 58},
    {0, 4, -1, 16, 104, 60},  {0, 4, 1, 17, 120, 60},   {-1, 4, -1, 18, 80, 60},  {1, 4, 1, 19, 131, 60},
    {-2, 4, -1, 20, 56, 60},  {2, 4, 1, 21, 144, 60},   {-3, 4, -1, 22, 32, 60},  {3, 4, 1, 23, 152, 60},
};

// Frames 0-23 brick, 24-47 the see-through kind.
Bytes sceneSideSprite() {
    std::vector<SpriteFrame> frames(48);
    for (int kind = 0; kind < 2; ++kind) {
        for (const SceneSideRow& row : kSceneSides) {
            const double edge = row.lateral + 0.5 * row.side;
            const SceneWallLook look = kind == 0 ? SceneWallLook::Brick : SceneWallLook::Lattice;
            frames[std::size_t(row.frame + 24 * kind)] =
                artFrame(sceneSide(edge, row.forward - 1, row.x, row.y, row.side > 0, look));
        }
    }
    return artSprite(frames);
}

// The look of front frame `frame` (0 to 16 of one distance): 0 plain, 1-5
// the animated mark, 7 and 8 doors, 16 the see-through kind, the rest
// torches.
SceneWallLook sceneFrontLook(int frame) {
    if (frame == 0) return SceneWallLook::Brick;
    if (frame >= 1 && frame <= 5) return SceneWallLook::Rune;
    if (frame == 7 || frame == 8) return SceneWallLook::Door;
    if (frame == 16) return SceneWallLook::Lattice;
    return SceneWallLook::Torch;
}

// Front sprites 3 (frames 0-16 one ahead, 17-33 two ahead) and 4 (three
// ahead).
Bytes sceneFrontSprite(const std::vector<double>& depths) {
    std::vector<SpriteFrame> frames;
    for (const double depth : depths) {
        for (int frame = 0; frame < 17; ++frame) {
            frames.push_back(artFrame(sceneFront(depth, sceneFrontLook(frame), std::max(frame - 1, 0))));
        }
    }
    return artSprite(frames, kScenePlainFrames);
}

// Front sprite 1, the walls at the party's own cell: 0 plain, 1-5 the
// animated mark, 6 a torch, 7 the far strip along the horizon.
Bytes sceneNearSprite() {
    std::vector<SpriteFrame> frames;
    frames.push_back(artFrame(sceneFront(0, SceneWallLook::Brick)));
    for (int phase = 0; phase < 5; ++phase) frames.push_back(artFrame(sceneFront(0, SceneWallLook::Rune, phase)));
    frames.push_back(artFrame(sceneFront(0, SceneWallLook::Torch)));
    ArtCanvas strip(kSceneRight - kSceneLeft, 4);
    for (int x = 0; x < strip.width; ++x) {
        for (int y = 0; y < strip.height; ++y) {
            strip.pixel(x, y, ArtRamp::shade(ArtRamp::kBrick, 1 + (artNoise(x / 5, y, 9) % 2)));
        }
    }
    frames.push_back(artFrame(strip));
    return artSprite(frames, kScenePlainFrames);
}

// Front sprite 2, the special walls at the party's own cell: doors, the
// see-through kind (frame 9) and torches.
Bytes sceneNearSpecialSprite() {
    std::vector<SpriteFrame> frames;
    for (int frame = 0; frame < 17; ++frame) {
        SceneWallLook look = SceneWallLook::Torch;
        if (frame == 0 || frame == 1 || frame == 10) look = SceneWallLook::Door;
        if (frame == 9) look = SceneWallLook::Lattice;
        frames.push_back(artFrame(sceneFront(0, look)));
    }
    return artSprite(frames, kScenePlainFrames);
}

// ------------------------------------------------------------ sky and ground

// The sky's two pieces: frame 0 the top (y 8 to 24), frame 1 down to the
// horizon (y 25 to 66), frames 2 and 3 as 0 and 1.
Bytes sceneSky(bool night) {
    std::vector<SpriteFrame> frames;
    const int width = kSceneRight - kSceneLeft;
    for (int piece = 0; piece < 4; ++piece) {
        const int top = piece % 2 == 0 ? 8 : 25;
        const int bottom = piece % 2 == 0 ? 25 : 67;
        ArtCanvas c(width, bottom - top);
        for (int y = 0; y < c.height; ++y) {
            const int sy = top + y;
            for (int x = 0; x < width; ++x) {
                int colour = night ? ArtRamp::shade(ArtRamp::kSky, 1 + (sy - 8) * 4 / 60)
                                   : ArtRamp::shade(ArtRamp::kSky, 7 + (sy - 8) * 8 / 60);
                const double cloud = std::sin(x * 0.05 + sy * 0.02) + std::sin(x * 0.013 - sy * 0.11);
                if (!night && cloud > 1.3 && sy < 50) colour = ArtRamp::shade(ArtRamp::kGrey, cloud > 1.6 ? 15 : 13);
                if (night && artNoise(x, sy, 4) < 3) colour = ArtRamp::shade(ArtRamp::kGrey, 13);
                c.pixel(x, y, colour);
            }
        }
        frames.push_back(artFrame(c));
    }
    return artSprite(frames);
}

// A ground of one ramp from the horizon (y 67) to the view's bottom,
// lighter near the party.
ArtCanvas sceneGroundCanvas(int ramp, int seed, bool waves) {
    ArtCanvas c(kSceneRight - kSceneLeft, kSceneBottom - 67);
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            int level = 3 + y * 8 / c.height;
            if (waves) {
                // Symmetric about the middle: the water is drawn mirrored
                // every few animation steps.
                const int across = std::min(x, c.width - 1 - x);
                level += std::sin(across * 0.3 / (1 + (c.height - y) * 0.05) + y * 0.9) > 0.7 ? 2 : 0;
            } else if (artNoise(x / 6, y, seed) < 50) {
                level -= 1;
            }
            c.pixel(x, y, ArtRamp::shade(ramp, level));
        }
    }
    return c;
}

Bytes sceneGround(int ramp, int seed, bool waves, int frameCount) {
    const SpriteFrame frame = artFrame(sceneGroundCanvas(ramp, seed, waves));
    return artSprite(std::vector<SpriteFrame>(std::size_t(frameCount), frame));
}

// The 25 floor tiles: the cell (lateral, forward) of tile j, its frame and
// its place (the view's ground tables).
struct SceneTile {
    int lateral;
    int forward;
    int frame;
    int x;
    int y;
};

constexpr SceneTile kSceneTiles[] = {
    {-3, 4, 18, 8, 67},  {-2, 4, 19, 38, 67},  {-1, 4, 20, 84, 67}, {3, 4, 24, 134, 67}, {2, 4, 23, 117, 67},
    {1, 4, 22, 117, 67}, {0, 4, 21, 103, 67},  {-3, 3, 11, 8, 73},  {-2, 3, 12, 8, 73},   {-1, 3, 13, 30, 73},
    {3, 3, 17, 181, 73}, {2, 3, 16, 154, 73},  {1, 3, 15, 129, 73}, {0, 3, 14, 87, 73},   {-2, 2, 6, 8, 81},
    {-1, 2, 7, 8, 81},   {2, 2, 10, 202, 81},  {1, 2, 9, 145, 81},  {0, 2, 8, 63, 81},    {-1, 1, 3, 8, 93},
    {1, 1, 5, 169, 93},  {0, 1, 4, 31, 93},    {-1, 0, 0, 8, 109},  {1, 0, 2, 201, 109},  {0, 0, 1, 8, 109},
};

// A floor tile: the cell's floor between planes forward − 1 and forward,
// from its place to the view's right and bottom edges; the mirrored
// frames (the ground's alternate set) show the mirrored cell.
ArtCanvas sceneTile(const SceneTile& tile, int ramp, int seed) {
    // A frame is also drawn mirrored at the place of the tile across the
    // middle (the alternate set); this width makes both uses line up.
    int partnerX = tile.x;
    for (const SceneTile& other : kSceneTiles) {
        if (other.forward == tile.forward && other.lateral == -tile.lateral) partnerX = other.x;
    }
    const int width = std::max(2 * int(kSceneCentre) - tile.x - partnerX, 1);
    ArtCanvas c(width, kSceneBottom - tile.y);
    const double yFar = sceneBottomY(tile.forward);
    for (int y = 0; y < c.height; ++y) {
        const double sy = tile.y + y + 0.5;
        if (sy < yFar) continue;
        const double depth = sceneFloorDepth(sy);
        // The party's own cell goes on past plane -1 to the view's bottom.
        if (depth < tile.forward - 1 && tile.forward > 0) continue;
        const double left = sceneX(tile.lateral - 0.5, depth);
        const double right = sceneX(tile.lateral + 0.5, depth);
        const int fade = int(std::lround(std::max(depth, 0.0) * 2));
        const int first = std::max(0, int(std::floor(left)) - tile.x);
        const int last = std::min(c.width, int(std::ceil(right)) - tile.x + 1);
        for (int x = first; x < last; ++x) {
            const double sx = tile.x + x + 0.5;
            if (sx < left || sx >= right) continue;
            const bool edge = sx - left < 1.0 || depth - (tile.forward - 1) < 0.04;
            int level = 10 - fade - (artNoise((x + tile.x) / 5, y + tile.y, seed) < 60 ? 1 : 0);
            if (edge) level -= 3;
            c.pixel(x, y, ArtRamp::shade(ramp, level));
        }
    }
    return c;
}

Bytes sceneSurface(int ramp, int seed) {
    std::vector<SpriteFrame> frames(25);
    for (const SceneTile& tile : kSceneTiles) frames[std::size_t(tile.frame)] = artFrame(sceneTile(tile, ramp, seed));
    return artSprite(frames, kScenePlainFrames);
}

// ---------------------------------------------------------------- terrain

// A terrain sprite's three sizes (frame 0 beside the party, 1 farther, 2
// farthest): a tree or a mountain standing on its cell.
Bytes sceneTerrain(bool tree, int ramp) {
    std::vector<SpriteFrame> frames;
    for (const int size : {96, 64, 48}) {
        ArtCanvas c(size, size);
        if (tree) {
            c.rect(size / 2 - size / 16, size / 2, size / 8, size / 2, ArtRamp::shade(ArtRamp::kWood, 5));
            c.ellipse(size / 2, size * 2 / 5, size * 3 / 8, size / 3, ArtRamp::shade(ramp, 7));
            c.ellipse(size / 2 - size / 10, size / 3, size / 6, size / 7, ArtRamp::shade(ramp, 10));
        } else {
            for (int y = 0; y < size; ++y) {
                const int half = y / 2;
                c.rect(size / 2 - half, y, 2 * half, 1, ArtRamp::shade(ramp, 4 + y * 6 / size));
                if (y < size / 4) c.rect(size / 2 - half, y, 2 * half, 1, ArtRamp::shade(ArtRamp::kGrey, 14));
            }
        }
        frames.push_back(artFrame(c));
    }
    return artSprite(frames);
}

// ----------------------------------------------------------------- monsters

// The monster: a hunched green brute with yellow eyes and claws, drawn in
// the middle of a 242-pixel canvas (the view centres it there at every
// distance) with its feet at row 133 (the cell offset counts from the
// top). Attack frames raise the claws and open the mouth, the last one
// lunging in red.
ArtCanvas sceneMonster(int frame, bool attack) {
    constexpr int kWidth = 242;
    constexpr int kHeight = 104;
    ArtCanvas c(kWidth, kHeight);
    const int cx = kWidth / 2;
    const int skin = attack && frame == 3 ? ArtRamp::kBrick : ArtRamp::kGreen;
    // Legs, body, arms, head.
    c.rect(cx - 18, 80, 12, 24, ArtRamp::shade(skin, 4));
    c.rect(cx + 6, 80, 12, 24, ArtRamp::shade(skin, 4));
    c.rect(cx - 22, 100, 18, 4, ArtRamp::shade(ArtRamp::kWood, 3));
    c.rect(cx + 4, 100, 18, 4, ArtRamp::shade(ArtRamp::kWood, 3));
    c.ellipse(cx, 62, 28, 26, ArtRamp::shade(skin, 7));
    c.ellipse(cx, 68, 18, 14, ArtRamp::shade(skin, 10));
    const int raise = attack ? 28 : 0;
    for (const int side : {-1, 1}) {
        const int shoulder = cx + side * 24;
        const int hand = cx + side * (attack ? 40 : 36);
        c.line(shoulder, 50, hand, 80 - raise, ArtRamp::shade(skin, 6));
        c.line(shoulder + side, 50, hand + side, 80 - raise, ArtRamp::shade(skin, 6));
        c.line(shoulder + 2 * side, 51, hand + 2 * side, 81 - raise, ArtRamp::shade(skin, 5));
        for (int claw = -1; claw <= 1; ++claw) {
            c.line(hand + side, 80 - raise, hand + side * 3 + claw * 3, 86 - raise - (attack ? 10 : 0),
                   ArtRamp::shade(ArtRamp::kGrey, 14));
        }
    }
    c.ellipse(cx, 28, 16, 15, ArtRamp::shade(skin, 8));
    c.line(cx - 14, 16, cx - 20, 4, ArtRamp::shade(ArtRamp::kGrey, 13));
    c.line(cx + 14, 16, cx + 20, 4, ArtRamp::shade(ArtRamp::kGrey, 13));
    c.ellipse(cx - 6, 24, 3, 2, ArtRamp::shade(ArtRamp::kGold, 15));
    c.ellipse(cx + 6, 24, 3, 2, ArtRamp::shade(ArtRamp::kGold, 15));
    c.pixel(cx - 6, 24, ArtRamp::shade(ArtRamp::kInk, 0));
    c.pixel(cx + 6, 24, ArtRamp::shade(ArtRamp::kInk, 0));
    const int mouth = attack ? 5 + frame : 1;
    c.rect(cx - 7, 34, 14, mouth, ArtRamp::shade(ArtRamp::kBrick, 2));
    for (int tooth = -6; tooth <= 4; tooth += 3) c.rect(cx + tooth, 34, 2, 2, ArtRamp::shade(ArtRamp::kGrey, 15));
    return c;
}

// The idle frames are one picture: the view redraws a monster in sight
// with every animation step, and a still monster lets a still screen be
// seen as settled.
Bytes sceneMonsterSprite(bool attack) {
    std::vector<SpriteFrame> frames;
    for (int frame = 0; frame < (attack ? 4 : 1); ++frame) {
        const ArtCanvas c = sceneMonster(frame, attack);
        frames.push_back(artFrame(c, 0, 133 - c.height));
    }
    return artSprite(frames, attack ? 4 : 8);
}

}  // namespace

void addSceneArt(std::vector<CcMember>& members, const std::vector<unsigned>& monsterImages) {
    // The town's walls (wall kind 0, prefix "town") and its sky and floor.
    members.emplace_back("stown.swl", sceneSideSprite());
    members.emplace_back("ftown1.fwl", sceneNearSprite());
    members.emplace_back("ftown2.fwl", sceneNearSpecialSprite());
    members.emplace_back("ftown3.fwl", sceneFrontSprite({1, 2}));
    members.emplace_back("ftown4.fwl", sceneFrontSprite({3}));
    members.emplace_back("sky.sky", sceneSky(false));
    members.emplace_back("town.sky", sceneSky(false));
    members.emplace_back("night.sky", sceneSky(true));
    members.emplace_back("town.gnd", sceneGround(ArtRamp::kStone, 21, false, 4));
    members.emplace_back("water.out", sceneGround(ArtRamp::kWater, 22, true, 1));
    // The surfaces, each in a ramp of its own.
    const std::pair<const char*, int> surfaces[] = {
        {"water.srf", ArtRamp::kWater},  {"dirt.srf", ArtRamp::kWood},     {"grass.srf", ArtRamp::kGreen},
        {"snow.srf", ArtRamp::kSteel},   {"swamp.srf", ArtRamp::kForest},  {"lava.srf", ArtRamp::kFire},
        {"desert.srf", ArtRamp::kGold},  {"road.srf", ArtRamp::kStone},    {"dwater.srf", ArtRamp::kSky},
        {"tflr.srf", ArtRamp::kStone},   {"sky.srf", ArtRamp::kSky},       {"croad.srf", ArtRamp::kWood},
        {"sewer.srf", ArtRamp::kForest}, {"cloud.srf", ArtRamp::kGrey},    {"scortch.srf", ArtRamp::kBrick},
        {"space.srf", ArtRamp::kViolet},
    };
    int seed = 30;
    for (const auto& [name, ramp] : surfaces) members.emplace_back(name, sceneSurface(ramp, seed++));
    const std::pair<const char*, int> terrain[] = {
        {"mount", ArtRamp::kStone},     {"ltree", ArtRamp::kGreen},  {"dtree", ArtRamp::kForest},
        {"grass", ArtRamp::kGreen},     {"snotree", ArtRamp::kSteel}, {"dsnotree", ArtRamp::kSteel},
        {"snomnt", ArtRamp::kSteel},    {"dedltree", ArtRamp::kWood}, {"lavamnt", ArtRamp::kFire},
        {"palm", ArtRamp::kGreen},      {"dmount", ArtRamp::kStone},
    };
    for (const auto& [name, ramp] : terrain) {
        const std::string stem = name;
        const bool tree = stem.find("mnt") == std::string::npos && stem.find("mount") == std::string::npos;
        members.emplace_back(stem + ".wal", sceneTerrain(tree, ramp));
    }
    const Bytes normal = sceneMonsterSprite(false);
    const Bytes attack = sceneMonsterSprite(true);
    for (const unsigned image : monsterImages) {
        members.emplace_back(VornAssetSource::normalMonsterResource(std::uint8_t(image)), normal);
        members.emplace_back(VornAssetSource::attackMonsterResource(std::uint8_t(image)), attack);
    }
}

}  // namespace kestrin::test
