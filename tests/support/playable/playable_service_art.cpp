// The playable installation's town service pictures: the smithy the town's
// smith opens, drawn over the whole view window (x 8 to 223, y 8 to 139).
// The first side's smith loops thirteen pictures, eight to a resource
// ("blck1.twn" frames 0-7, "blck2.twn" frames 0-4), and while he speaks
// "blck2.twn" frames 5-7 stand in for them. Here a smith at his anvil
// raises his hammer and strikes, sparks fly, and the forge behind him
// glows; speaking, he rests the hammer and turns to the party.
#include <cmath>
#include <string>
#include <vector>

#include "support/playable/playable_art.h"

namespace kestrin::test {
namespace {

constexpr int kServiceWidth = 216;
constexpr int kServiceHeight = 132;
// The loop's pictures and the speaking ones.
constexpr int kServiceLoopFrames = 13;
constexpr int kServiceSpeakingFrames = 3;
constexpr int kServiceFramesPerResource = 8;
constexpr int kServiceFloorY = 100;

// The room: a stone wall, a plank floor, the forge on the left with its
// fire at `glow` (0 to 3), a rack of blades and the anvil.
void serviceSmithy(ArtCanvas& c, int glow) {
    for (int y = 0; y < kServiceFloorY; ++y) {
        for (int x = 0; x < kServiceWidth; ++x) {
            const int row = y / 12;
            const int across = (x + (row % 2) * 9) / 18;
            int level = 5 + artNoise(across, row, 61) % 3;
            if (y % 12 == 0 || (x + (row % 2) * 9) % 18 == 0) level = 2;
            c.pixel(x, y, ArtRamp::shade(ArtRamp::kStone, level));
        }
    }
    for (int y = kServiceFloorY; y < kServiceHeight; ++y) {
        for (int x = 0; x < kServiceWidth; ++x) {
            const int level = (x / 24 + y) % 7 == 0 ? 3 : 6 + (y - kServiceFloorY) / 8;
            c.pixel(x, y, ArtRamp::shade(ArtRamp::kWood, level));
        }
    }
    // The forge: a brick hearth with a hood, the fire's light on the wall.
    for (int y = 20; y < kServiceFloorY; ++y) {
        for (int x = 8; x < 72; ++x) {
            const double d = std::hypot(x - 40, (y - 72) * 1.4);
            if (d < 34 + glow * 3) {
                c.pixel(x, y, ArtRamp::shade(ArtRamp::kFire, 2 + glow - int(d) / 12));
            }
        }
    }
    c.rect(12, 64, 56, 36, ArtRamp::shade(ArtRamp::kBrick, 6));
    for (int y = 64; y < 100; y += 6) c.line(12, y, 67, y, ArtRamp::shade(ArtRamp::kBrick, 3));
    c.rect(20, 68, 40, 16, ArtRamp::shade(ArtRamp::kInk, 1));
    for (int x = 22; x < 58; ++x) {
        const int height = 4 + (artNoise(x / 3, glow, 62) % (6 + 2 * glow));
        c.line(x, 83, x, 83 - height, ArtRamp::shade(ArtRamp::kFire, 9 + (x + glow) % 5));
    }
    c.rect(16, 30, 48, 6, ArtRamp::shade(ArtRamp::kStone, 3));
    c.line(18, 36, 12, 64, ArtRamp::shade(ArtRamp::kStone, 3));
    c.line(62, 36, 68, 64, ArtRamp::shade(ArtRamp::kStone, 3));
    c.rect(34, 0, 12, 30, ArtRamp::shade(ArtRamp::kStone, 3));
    // A rack of blades on the right-hand wall.
    c.rect(160, 24, 48, 3, ArtRamp::shade(ArtRamp::kWood, 5));
    for (int k = 0; k < 4; ++k) {
        const int x = 166 + k * 11;
        c.rect(x, 27, 2, 30 + (k % 2) * 6, ArtRamp::shade(ArtRamp::kSteel, 12));
        c.rect(x - 2, 27, 6, 2, ArtRamp::shade(ArtRamp::kGold, 8));
    }
    // The anvil, with a glowing blade on it.
    c.rect(92, 78, 44, 8, ArtRamp::shade(ArtRamp::kSteel, 6));
    c.rect(84, 78, 10, 4, ArtRamp::shade(ArtRamp::kSteel, 6));
    c.rect(104, 86, 20, 8, ArtRamp::shade(ArtRamp::kSteel, 4));
    c.rect(96, 94, 36, 6, ArtRamp::shade(ArtRamp::kSteel, 5));
    c.rect(98, 75, 30, 3, ArtRamp::shade(ArtRamp::kFire, 10 + glow));
}

// The smith behind the anvil: leather apron, bare arms, a bearded head. The
// hammer arm's angle runs from 0 (struck, on the blade) to 1 (raised high);
// `mouth` opens his mouth (0 shut), `facing` turns his eyes to the party.
void serviceSmith(ArtCanvas& c, double hammer, int mouth, bool facing) {
    const int cx = 150;
    const int skin = ArtRamp::kSkin;
    c.rect(cx - 14, 62, 28, 38, ArtRamp::shade(ArtRamp::kWood, 4));   // apron
    c.rect(cx - 16, 44, 32, 20, ArtRamp::shade(skin, 8));             // chest
    c.rect(cx - 12, 100, 9, 20, ArtRamp::shade(ArtRamp::kInk, 4));    // legs
    c.rect(cx + 3, 100, 9, 20, ArtRamp::shade(ArtRamp::kInk, 4));
    c.rect(cx - 14, 118, 13, 4, ArtRamp::shade(ArtRamp::kWood, 2));   // boots
    c.rect(cx + 2, 118, 13, 4, ArtRamp::shade(ArtRamp::kWood, 2));
    // The free arm holds the tongs on the anvil.
    c.line(cx + 14, 48, cx + 22, 70, ArtRamp::shade(skin, 7));
    c.line(cx + 15, 48, cx + 23, 70, ArtRamp::shade(skin, 7));
    c.line(cx + 22, 70, cx - 20, 76, ArtRamp::shade(ArtRamp::kSteel, 3));
    // The hammer arm: shoulder, elbow, the hammer's head at the end.
    const double angle = -0.3 + hammer * 2.2;  // radians above the horizontal, pointing left
    const int sx = cx - 14;
    const int sy = 48;
    const int hx = sx - int(std::lround(30 * std::cos(angle)));
    const int hy = sy - int(std::lround(30 * std::sin(angle)));
    for (int t = -1; t <= 1; ++t) c.line(sx, sy + t, hx, hy + t, ArtRamp::shade(skin, 7));
    const int tipX = hx - int(std::lround(10 * std::cos(angle + 1.2)));
    const int tipY = hy - int(std::lround(10 * std::sin(angle + 1.2)));
    c.line(hx, hy, tipX, tipY, ArtRamp::shade(ArtRamp::kWood, 5));
    c.rect(tipX - 5, tipY - 3, 10, 6, ArtRamp::shade(ArtRamp::kSteel, 9));
    // The head: face, beard, eyes and mouth.
    c.ellipse(cx, 32, 11, 12, ArtRamp::shade(skin, 10));
    c.ellipse(cx, 40, 10, 7, ArtRamp::shade(ArtRamp::kBrick, 4));
    c.rect(cx - 11, 20, 22, 4, ArtRamp::shade(ArtRamp::kBrick, 3));
    const int look = facing ? 0 : -2;
    c.rect(cx - 6 + look, 29, 3, 2, ArtRamp::shade(ArtRamp::kInk, 0));
    c.rect(cx + 3 + look, 29, 3, 2, ArtRamp::shade(ArtRamp::kInk, 0));
    c.rect(cx - 4, 37, 8, 1 + mouth, ArtRamp::shade(ArtRamp::kInk, 1));
}

// Sparks off the blade where the hammer falls.
void serviceSparks(ArtCanvas& c, int burst) {
    for (int k = 0; k < 10; ++k) {
        const double a = k * 0.63 + burst;
        const int length = 6 + burst * 4 + k % 3;
        const int x = 112 + int(std::lround(length * std::cos(a)));
        const int y = 74 - int(std::lround(length * std::abs(std::sin(a))));
        c.pixel(x, y, ArtRamp::shade(ArtRamp::kFire, 15));
        c.pixel(x + 1, y, ArtRamp::shade(ArtRamp::kGold, 14));
    }
}

// Loop picture `frame` (0 to 12): the hammer rises over the first eight,
// falls on the ninth and tenth with sparks, and is lifted again.
ArtCanvas serviceSmithLoop(int frame) {
    ArtCanvas c(kServiceWidth, kServiceHeight);
    serviceSmithy(c, frame % 4);
    static constexpr double kHammer[kServiceLoopFrames] = {0.0, 0.15, 0.3, 0.45, 0.6, 0.75, 0.9, 1.0,
                                                           0.5, 0.0,  0.0, 0.0,  0.0};
    serviceSmith(c, kHammer[frame], 0, false);
    if (frame >= 9 && frame <= 11) serviceSparks(c, frame - 9);
    return c;
}

// Speaking picture `k` (0 to 2): the hammer rests, the smith faces the
// party and his mouth moves.
ArtCanvas serviceSmithSpeaking(int k) {
    ArtCanvas c(kServiceWidth, kServiceHeight);
    serviceSmithy(c, k);
    serviceSmith(c, 0.0, 1 + 2 * k, true);
    return c;
}

}  // namespace

void addServiceArt(std::vector<CcMember>& members) {
    std::vector<SpriteFrame> frames;
    for (int frame = 0; frame < kServiceLoopFrames; ++frame) frames.push_back(artFrame(serviceSmithLoop(frame)));
    for (int k = 0; k < kServiceSpeakingFrames; ++k) frames.push_back(artFrame(serviceSmithSpeaking(k)));
    // Eight frames to a resource: the bridge draws the first resource's
    // opening picture only with exactly eight.
    for (std::size_t first = 0, n = 1; first < frames.size(); first += kServiceFramesPerResource, ++n) {
        const std::vector<SpriteFrame> part(frames.begin() + std::ptrdiff_t(first),
                                            frames.begin() + std::ptrdiff_t(first + kServiceFramesPerResource));
        members.emplace_back("blck" + std::to_string(n) + ".twn", artSprite(part));
    }
}

}  // namespace kestrin::test
