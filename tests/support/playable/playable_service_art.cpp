// The playable installation's town service pictures: the smithy the town's
// smith opens, drawn over the whole view window (x 8 to 223, y 8 to 139).
// The first side's smith loops thirteen pictures, eight to a resource
// ("blck1.twn" frames 0-7, "blck2.twn" frames 0-4), and while he speaks
// "blck2.twn" frames 5-7 stand in for them. Here a smith at his anvil
// raises his hammer and strikes, sparks fly, and the forge behind him
// glows; speaking, he rests the hammer and turns to the party. The training
// hall in the fields loops sixteen pictures ("trng1.twn" and "trng2.twn"
// frames 0-7) and lays a speaking face ("trng2.twn" frames 8-12) over
// whichever one shows: a weapon master cuts at a straw dummy that rocks
// when struck.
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

// The training hall: timber walls with shields, a sanded floor, a rack of
// wooden swords and a straw dummy on its post, rocked `rock` pixels.
constexpr int kTrainingLoopFrames = 16;
constexpr int kTrainingSpeakingFrames = 5;
constexpr int kTrainingMasterX = 70;
constexpr int kTrainingHeadY = 30;

void trainingHall(ArtCanvas& c, int rock) {
    for (int y = 0; y < kServiceFloorY; ++y) {
        for (int x = 0; x < kServiceWidth; ++x) {
            const int level = x % 22 == 0 ? 3 : 6 + artNoise(x / 22, y / 40, 71) % 3;
            c.pixel(x, y, ArtRamp::shade(ArtRamp::kWood, level));
        }
    }
    for (int y = kServiceFloorY; y < kServiceHeight; ++y) {
        for (int x = 0; x < kServiceWidth; ++x) {
            c.pixel(x, y, ArtRamp::shade(ArtRamp::kGold, 6 + artNoise(x / 24, y / 8, 72) % 3));
        }
    }
    // Two shields on the wall.
    c.ellipse(30, 30, 10, 12, ArtRamp::shade(ArtRamp::kBrick, 7));
    c.rect(29, 20, 3, 22, ArtRamp::shade(ArtRamp::kGold, 12));
    c.ellipse(190, 30, 10, 12, ArtRamp::shade(ArtRamp::kSky, 6));
    c.rect(181, 29, 19, 3, ArtRamp::shade(ArtRamp::kSteel, 12));
    // The rack of wooden swords.
    c.rect(8, 60, 36, 3, ArtRamp::shade(ArtRamp::kWood, 3));
    for (int k = 0; k < 4; ++k) c.rect(12 + k * 8, 48, 2, 40, ArtRamp::shade(ArtRamp::kWood, 10));
    // The dummy: a post, a straw body and head, a crossbar for its arms.
    const int dx = 160 + rock;
    c.rect(158, 60, 4, 40, ArtRamp::shade(ArtRamp::kWood, 4));
    c.ellipse(dx, 62, 12, 20, ArtRamp::shade(ArtRamp::kGold, 10));
    c.ellipse(dx, 34, 8, 9, ArtRamp::shade(ArtRamp::kGold, 11));
    c.rect(dx - 22, 50, 44, 3, ArtRamp::shade(ArtRamp::kWood, 5));
    for (int k = -8; k <= 8; k += 4) c.line(dx + k, 46, dx + k / 2, 78, ArtRamp::shade(ArtRamp::kGold, 7));
}

// The master, facing the dummy, his sword `swing` of the way through its
// cut (0 raised behind him, 1 on the dummy).
void trainingMaster(ArtCanvas& c, double swing) {
    const int cx = kTrainingMasterX;
    c.rect(cx - 12, 44, 24, 34, ArtRamp::shade(ArtRamp::kSky, 5));    // tunic
    c.rect(cx - 12, 70, 24, 4, ArtRamp::shade(ArtRamp::kWood, 3));    // belt
    c.rect(cx - 10, 78, 8, 38, ArtRamp::shade(ArtRamp::kWood, 5));    // legs
    c.rect(cx + 3, 78, 8, 38, ArtRamp::shade(ArtRamp::kWood, 5));
    c.rect(cx - 12, 114, 12, 5, ArtRamp::shade(ArtRamp::kInk, 3));    // boots
    c.rect(cx + 2, 114, 12, 5, ArtRamp::shade(ArtRamp::kInk, 3));
    // The sword arm from the right shoulder, the blade beyond the hand.
    const double angle = 2.2 - swing * 2.4;  // radians above the horizontal, pointing right
    const int sx = cx + 12;
    const int sy = 48;
    const int hx = sx + int(std::lround(22 * std::cos(angle)));
    const int hy = sy - int(std::lround(22 * std::sin(angle)));
    for (int t = -1; t <= 1; ++t) c.line(sx, sy + t, hx, hy + t, ArtRamp::shade(ArtRamp::kSkin, 8));
    const int tipX = hx + int(std::lround(44 * std::cos(angle)));
    const int tipY = hy - int(std::lround(44 * std::sin(angle)));
    c.line(hx, hy, tipX, tipY, ArtRamp::shade(ArtRamp::kSteel, 14));
    c.line(hx + 1, hy, tipX + 1, tipY, ArtRamp::shade(ArtRamp::kSteel, 10));
    c.rect(hx - 3, hy - 1, 7, 3, ArtRamp::shade(ArtRamp::kGold, 9));
    // The other arm on his hip.
    c.line(cx - 12, 48, cx - 18, 64, ArtRamp::shade(ArtRamp::kSkin, 7));
    c.line(cx - 18, 64, cx - 12, 70, ArtRamp::shade(ArtRamp::kSkin, 7));
}

// The master's head, grey-haired and moustached; `mouth` opens it.
void trainingHead(ArtCanvas& c, int mouth) {
    const int cx = kTrainingMasterX;
    c.ellipse(cx, kTrainingHeadY, 10, 12, ArtRamp::shade(ArtRamp::kSkin, 10));
    c.rect(cx - 10, kTrainingHeadY - 12, 20, 5, ArtRamp::shade(ArtRamp::kGrey, 11));
    c.rect(cx - 4, kTrainingHeadY - 2, 3, 2, ArtRamp::shade(ArtRamp::kInk, 0));
    c.rect(cx + 3, kTrainingHeadY - 2, 3, 2, ArtRamp::shade(ArtRamp::kInk, 0));
    c.rect(cx - 5, kTrainingHeadY + 4, 11, 2, ArtRamp::shade(ArtRamp::kGrey, 9));
    c.rect(cx - 3, kTrainingHeadY + 6, 7, 1 + mouth, ArtRamp::shade(ArtRamp::kInk, 1));
}

// Loop picture `frame` (0 to 15): the sword rises over eight pictures, cuts
// on the ninth and tenth, and the struck dummy rocks back and settles.
ArtCanvas trainingLoop(int frame) {
    static constexpr double kSwing[kTrainingLoopFrames] = {0.4, 0.3, 0.2, 0.1, 0.0, 0.0, 0.0, 0.0,
                                                           0.5, 1.0, 1.0, 0.8, 0.7, 0.6, 0.5, 0.45};
    static constexpr int kRock[kTrainingLoopFrames] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 3, -2, 1, 0, 0, 0};
    ArtCanvas c(kServiceWidth, kServiceHeight);
    trainingHall(c, kRock[frame]);
    trainingMaster(c, kSwing[frame]);
    trainingHead(c, 0);
    return c;
}

// Speaking overlay `k` (0 to 4): only his head, its mouth moving; the rest
// of the picture is left transparent so that it lies over any loop picture.
ArtCanvas trainingSpeaking(int k) {
    ArtCanvas c(kServiceWidth, kServiceHeight);
    trainingHead(c, 1 + (k * 2) % 5);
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
    // The training hall: its first eight loop pictures, then the other eight
    // with the speaking faces after them as frames 8-12 of the second.
    std::vector<SpriteFrame> opening;
    std::vector<SpriteFrame> second;
    for (int frame = 0; frame < kTrainingLoopFrames; ++frame) {
        (frame < kServiceFramesPerResource ? opening : second).push_back(artFrame(trainingLoop(frame)));
    }
    for (int k = 0; k < kTrainingSpeakingFrames; ++k) {
        // Only the head is stored, at its place in the picture.
        const ArtCanvas face = trainingSpeaking(k);
        const ArtBox box = artInkedBox(face);
        second.push_back(artFrame(artCrop(face, box), box.left, box.top));
    }
    members.emplace_back("trng1.twn", artSprite(opening));
    members.emplace_back("trng2.twn", artSprite(second));
}

}  // namespace kestrin::test
