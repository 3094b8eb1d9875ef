// The playable installation's second-side intro, which the program plays
// at every launch before the title: its caption resource ("special.bin" in
// INTRO.CC, where the intro reads it) with our own short captions, and the
// pictures, palettes, sprites, voices and songs the intro's script names, at
// the names the installation's executable gives them, in the archive each is
// read from. Night scenes in the playable palette: a gold emblem for the
// two logos, a pyramid under the stars, a stone hall, a chamber with an
// orb, skies, a cave and the world; glowing orbs, birds, drops and flames.
#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "front/cutscene_data.h"
#include "support/audio/engine_data.h"
#include "support/audio/fm_songs.h"
#include "support/front/cutscene_exe.h"
#include "support/playable/playable_art.h"
#include "support/ui/spell_descriptions.h"

namespace kestrin::test {
namespace {

constexpr int kIntroWidth = 320;
constexpr int kIntroHeight = 200;
// What the intro's first caption and its logos tell the player.
const std::string kIntroSkipHint = "Press Escape to skip the intro.";
// Every intro sprite offers this many frames, the most any step draws.
constexpr std::size_t kIntroSpriteFrames = 72;

// What each of the intro's resource names is.
enum class IntroKind { Palette, Picture, Sprite, Voice, Song, None };

// The intro's pictures by resource and the scene each shows.
enum class IntroScene { Logo, Pyramid, Hall, Chamber, Sky, Dusk, Cave, Title, World };

IntroScene introScene(std::uint32_t resource) {
    switch (resource) {
    case 10:
    case 11:
    case 12: return IntroScene::Logo;
    case 13:
    case 14: return IntroScene::Pyramid;
    case 20:
    case 21:
    case 22: return IntroScene::Hall;
    case 29: return IntroScene::Chamber;
    case 60: return IntroScene::Sky;
    case 62: return IntroScene::Dusk;
    case 68: return IntroScene::Cave;
    case 72: return IntroScene::Title;
    default: return IntroScene::World;
    }
}

IntroKind introKind(std::uint32_t resource) {
    static const std::set<std::uint32_t> palettes{0, 59, 78};
    static const std::set<std::uint32_t> pictures{10, 11, 12, 13, 14, 20, 21, 22, 29, 60, 62, 68, 72, 79};
    static const std::set<std::uint32_t> voices{7,  8,  9,  18, 19, 24, 25, 26, 27, 28, 39, 40, 41, 42, 43, 44, 45,
                                                46, 47, 49, 51, 52, 53, 54, 55, 56, 57, 58, 65, 66, 67, 69, 70, 71, 80, 81};
    if (palettes.count(resource)) return IntroKind::Palette;
    if (pictures.count(resource)) return IntroKind::Picture;
    if (voices.count(resource)) return IntroKind::Voice;
    if (resource == 83 || resource == 84) return IntroKind::Song;
    // The three name patterns, and a name the script never reads.
    if (resource == 63 || resource == 64 || resource == 82 || resource == 48) return IntroKind::None;
    return IntroKind::Sprite;
}

// Resources the script reads from the second side's archive.
bool introInUmbr(std::uint32_t resource) {
    return resource == 49 || resource == 66 || resource == 67 || resource == 69 || resource == 85;
}

int introShade(int ramp, int level) { return ArtRamp::shade(ramp, level); }

// A night sky in `ramp` from dark at the top, with stars.
void introSky(ArtCanvas& c, int ramp, int horizon, int seed) {
    for (int y = 0; y < horizon; ++y) c.rect(0, y, kIntroWidth, 1, introShade(ramp, 1 + y * 8 / std::max(horizon, 1)));
    for (int i = 0; i < 70; ++i) {
        const int x = artNoise(i, 1, seed) * kIntroWidth / 256;
        const int y = artNoise(i, 2, seed) * horizon / 320;
        c.pixel(x, y, introShade(ArtRamp::kGrey, 11 + artNoise(i, 3, seed) % 5));
    }
}

void introGround(ArtCanvas& c, int ramp, int horizon, int seed) {
    for (int x = 0; x < kIntroWidth; ++x) {
        const int top = horizon - int(6 * std::sin(x * 0.02 + seed) + 4 * std::sin(x * 0.07));
        for (int y = top; y < kIntroHeight; ++y) {
            c.pixel(x, y, introShade(ramp, 2 + (y - top) / 14 + (artNoise(x, y, seed) < 30 ? 1 : 0)));
        }
    }
}

ArtCanvas introPicture(IntroScene scene, std::uint32_t resource) {
    ArtCanvas c(kIntroWidth, kIntroHeight, 0);
    const int seed = int(resource);
    switch (scene) {
    case IntroScene::Logo: {
        c.rect(0, 0, kIntroWidth, kIntroHeight, introShade(ArtRamp::kInk, 0));
        const int cx = 160;
        const int cy = 92;
        c.ellipse(cx, cy, 44, 44, introShade(ArtRamp::kGold, 7));
        c.ellipse(cx, cy, 38, 38, introShade(ArtRamp::kInk, 1));
        c.ellipse(cx, cy, 16 + int(resource % 3) * 4, 16 + int(resource % 3) * 4, introShade(ArtRamp::kViolet, 9));
        c.ellipse(cx - 4, cy - 5, 4, 4, introShade(ArtRamp::kViolet, 14));
        const std::string words = resource == 12 ? "A tale of the south" : "A tale of Vorn";
        c.shadowText(cx - ArtCanvas::textWidth(words) / 2, 150, words, introShade(ArtRamp::kGold, 13),
                     introShade(ArtRamp::kInk, 0));
        // Only Escape ends the intro early; the logos that open it say so.
        c.text(cx - ArtCanvas::textWidth(kIntroSkipHint) / 2, 178, kIntroSkipHint, introShade(ArtRamp::kGrey, 11));
        break;
    }
    case IntroScene::Pyramid: {
        introSky(c, ArtRamp::kViolet, 130, seed);
        introGround(c, ArtRamp::kGold, 140, seed);
        // The pyramid: the lower half of its picture on the second page.
        const int apex = resource == 13 ? 40 : -60;
        for (int y = std::max(apex, 0); y < 170; ++y) {
            const int half = (y - apex) * 3 / 4;
            for (int x = 160 - half; x < 160 + half; ++x) {
                c.pixel(x, y, introShade(ArtRamp::kGold, x < 160 ? 6 : 4) - ((y - apex) % 12 == 0 ? 2 : 0));
            }
        }
        break;
    }
    case IntroScene::Hall: {
        c.rect(0, 0, kIntroWidth, kIntroHeight, introShade(ArtRamp::kStone, 3));
        for (int y = 0; y < kIntroHeight; y += 12) c.rect(0, y, kIntroWidth, 1, introShade(ArtRamp::kStone, 1));
        for (int x = int(resource) * 7 % 40; x < kIntroWidth; x += 60) {
            c.rect(x, 20, 16, 150, introShade(ArtRamp::kStone, 6));
            c.rect(x + 2, 20, 2, 150, introShade(ArtRamp::kStone, 9));
            c.ellipse(x + 8, 60, 3, 5, introShade(ArtRamp::kFire, 12));
        }
        c.rect(0, 170, kIntroWidth, 30, introShade(ArtRamp::kWood, 3));
        break;
    }
    case IntroScene::Chamber: {
        c.rect(0, 0, kIntroWidth, kIntroHeight, introShade(ArtRamp::kInk, 1));
        c.ellipse(160, 200, 150, 60, introShade(ArtRamp::kStone, 3));
        c.rect(140, 110, 40, 60, introShade(ArtRamp::kStone, 6));
        c.ellipse(160, 96, 18, 18, introShade(ArtRamp::kViolet, 8));
        c.ellipse(154, 90, 6, 6, introShade(ArtRamp::kViolet, 14));
        break;
    }
    case IntroScene::Sky:
    case IntroScene::Dusk: {
        const int ramp = scene == IntroScene::Sky ? ArtRamp::kSky : ArtRamp::kFire;
        for (int y = 0; y < kIntroHeight; ++y) c.rect(0, y, kIntroWidth, 1, introShade(ramp, 3 + y * 10 / kIntroHeight));
        for (int i = 0; i < 6; ++i) {
            const int x = artNoise(i, 7, seed) * kIntroWidth / 256;
            const int y = 20 + artNoise(i, 8, seed) * 100 / 256;
            c.ellipse(x, y, 30, 8, introShade(ArtRamp::kGrey, scene == IntroScene::Sky ? 14 : 9));
        }
        introGround(c, ArtRamp::kForest, 178, seed);
        break;
    }
    case IntroScene::Cave: {
        c.rect(0, 0, kIntroWidth, kIntroHeight, introShade(ArtRamp::kStone, 2));
        for (int x = 0; x < kIntroWidth; x += 23) {
            const int length = 20 + artNoise(x, 0, seed) % 40;
            for (int y = 0; y < length; ++y) c.rect(x + y / 6, y, std::max(1, 8 - y / 5), 1, introShade(ArtRamp::kStone, 5));
        }
        c.rect(0, 160, kIntroWidth, 40, introShade(ArtRamp::kWater, 5));
        for (int x = 0; x < kIntroWidth; x += 9) c.rect(x, 165 + x % 4 * 8, 5, 1, introShade(ArtRamp::kWater, 11));
        break;
    }
    case IntroScene::Title: {
        introSky(c, ArtRamp::kViolet, kIntroHeight, seed);
        const std::string name = "UMBRANE";
        const int x = (kIntroWidth - ArtCanvas::textWidth(name, 3)) / 2;
        c.text(x + 2, 62, name, introShade(ArtRamp::kInk, 0), 3);
        c.text(x, 60, name, introShade(ArtRamp::kGold, 14), 3);
        break;
    }
    case IntroScene::World: {
        introSky(c, ArtRamp::kSky, kIntroHeight, seed);
        c.ellipse(160, 100, 70, 70, introShade(ArtRamp::kWater, 6));
        for (int i = 0; i < 9; ++i) {
            const int x = 110 + artNoise(i, 4, seed) * 100 / 256;
            const int y = 50 + artNoise(i, 5, seed) * 100 / 256;
            c.ellipse(x, y, 10 + i % 3 * 4, 7 + i % 2 * 4, introShade(ArtRamp::kGreen, 6 + i % 3));
        }
        break;
    }
    }
    return c;
}

// A sprite of the intro: every frame a picture of the sprite's kind that
// changes a little from frame to frame (a pulse, a wing beat, a flicker).
enum class IntroFigure { Orb, Bird, Drop, Flame };

ArtCanvas introFigure(IntroFigure figure, std::uint32_t frame, int ramp) {
    switch (figure) {
    case IntroFigure::Bird: {
        ArtCanvas c(24, 12);
        const int lift = frame % 4 < 2 ? 0 : 4;
        c.line(0, 2 + lift, 12, 8, introShade(ArtRamp::kInk, 2));
        c.line(12, 8, 23, 2 + lift, introShade(ArtRamp::kInk, 2));
        c.line(1, 3 + lift, 12, 9, introShade(ArtRamp::kInk, 4));
        c.line(12, 9, 22, 3 + lift, introShade(ArtRamp::kInk, 4));
        return c;
    }
    case IntroFigure::Drop: {
        ArtCanvas c(12, 20);
        const int fall = int(frame % 12);
        c.line(6, 0, 6, 6 + fall / 2, introShade(ArtRamp::kWater, 7));
        c.ellipse(6, 6 + fall / 2, 3, 4, introShade(ArtRamp::kWater, 11));
        c.pixel(5, 4 + fall / 2, introShade(ArtRamp::kGrey, 15));
        return c;
    }
    case IntroFigure::Flame: {
        ArtCanvas c(24, 32);
        const int lean = int(frame % 3) - 1;
        c.ellipse(12 + lean, 18, 8, 13, introShade(ArtRamp::kFire, 8 + int(frame % 3) * 2));
        c.ellipse(12, 22, 4, 8, introShade(ArtRamp::kGold, 15));
        return c;
    }
    case IntroFigure::Orb:
        break;
    }
    ArtCanvas c(32, 32);
    const int glow = int(frame % 8);
    c.ellipse(16, 16, 12 + glow % 4, 12 + glow % 4, introShade(ramp, 4 + glow / 2));
    c.ellipse(16, 16, 9, 9, introShade(ramp, 9 + glow / 2));
    c.ellipse(12, 12, 3, 3, introShade(ArtRamp::kGrey, 15));
    return c;
}

// The rows of a picture from its first to its last inked one. The intro
// draws some sprites partly above the screen's top, and the program refuses
// a sprite there whose top rows are blank (their skip runs would reach past
// the rows it cuts), so no frame starts or ends with a blank row.
ArtCanvas introInked(const ArtCanvas& c) {
    const ArtBox ink = artInkedBox(c);
    if (ink.width == 0) return ArtCanvas(c.width, 1);
    return artCrop(c, {0, ink.top, c.width, ink.height});
}

Bytes introSprite(IntroFigure figure, int ramp) {
    std::vector<SpriteFrame> frames;
    for (std::uint32_t k = 0; k < 12; ++k) frames.push_back(artFrame(introInked(introFigure(figure, k, ramp))));
    return artSprite(frames, kIntroSpriteFrames);
}

// A voice: a short hum. The scenes that speak wait for their voices to end,
// so each is kept short: the intro plays at every launch.
Bytes introVoice(std::uint32_t resource) { return artHum(1000, 12, 0.05 + 0.01 * (resource % 5)); }

// The captions, record by record, as the intro's scenes show them.
const std::vector<std::string>& introCaptions() {
    static const std::vector<std::string> captions{
        kIntroSkipHint,
        "...stands a pyramid older than the kingdom of Hollin itself.",
        "No one has walked its halls for a thousand years.",
        "Until tonight.",
        "The torches are lit.",
        "The council gathers.",
        "The orb has woken.",
        "It shows a land in shadow.",
        "It shows a road that no one has taken.",
        "Who among you will take it?",
        "Not I. The road is long and the night is cold.",
        "Then who?",
        "Look into the orb.",
        "It has chosen already.",
        "A band of six, far to the north.",
        "They do not know it yet.",
        "The sands will call them.",
        "Tolvaren, keeper of the orb, speaks.",
        "Go, and bring them to Umbrane.",
        "And so the journey begins.",
    };
    return captions;
}

}  // namespace

void addIntroArt(const Bytes& cfg, std::vector<CcMember>& intro, std::vector<CcMember>& umbr) {
    const VornCutsceneData data = VornCutsceneData::parse(CutsceneExe().build(), cfg);
    const auto& names = data.umbrane.names;
    const Bytes palette = artPalette();
    static const int kOrbRamps[] = {ArtRamp::kViolet, ArtRamp::kGold, ArtRamp::kSky, ArtRamp::kFire, ArtRamp::kGreen};
    const Bytes song = busyStereoSong().bytes();
    for (std::uint32_t r = 0; r < VornCutsceneData::Umbrane::resourceCount; ++r) {
        Bytes bytes;
        switch (introKind(r)) {
        case IntroKind::Palette: bytes = palette; break;
        case IntroKind::Picture: bytes = introPicture(introScene(r), r).raw(); break;
        case IntroKind::Sprite: bytes = introSprite(IntroFigure::Orb, kOrbRamps[r % 5]); break;
        case IntroKind::Voice: bytes = introVoice(r); break;
        case IntroKind::Song: bytes = song; break;
        case IntroKind::None: continue;
        }
        (introInUmbr(r) ? umbr : intro).emplace_back(names[r], bytes);
        // The voices the second side's archive holds also start from there.
        if (introInUmbr(r) && introKind(r) == IntroKind::Voice) intro.emplace_back(names[r], bytes);
    }
    for (std::uint32_t n = 1; n <= 11; ++n) intro.emplace_back(data.umbrane.bird(n), introSprite(IntroFigure::Bird, 0));
    for (std::uint32_t n = 1; n <= 4; ++n) intro.emplace_back(data.umbrane.drop(n), introSprite(IntroFigure::Drop, 0));
    for (std::uint32_t n = 1; n <= 7; ++n) intro.emplace_back(data.umbrane.fire(n), introSprite(IntroFigure::Flame, 0));
    intro.emplace_back(data.umbraneCaptions, zeroTerminatedTexts(introCaptions(), true));
}

}  // namespace kestrin::test
