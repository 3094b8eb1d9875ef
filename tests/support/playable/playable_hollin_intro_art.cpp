// The playable installation's first-side intro, which the title's Other
// menu offers as "Hollin Intro": the pictures, palettes, sprites, voices and
// song its script names, at the names the installation's executable gives
// them, in the first side's archive (where that intro reads everything),
// and its typed caption. Our own night tale: a gold emblem, the tale's
// title, a descent from the stars to a lake, an owl's flight to a lone
// tower, a wizard who appears at its window and tells the tale at his desk,
// a scroll unrolled before him and rolled up again.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "front/cutscene_data.h"
#include "support/app/session_installation.h"
#include "support/audio/engine_data.h"
#include "support/audio/fm_songs.h"
#include "support/front/cutscene_exe.h"
#include "support/playable/playable_art.h"
#include "support/ui/spell_descriptions.h"

namespace kestrin::test {
namespace {

constexpr int kHollinWidth = 320;
constexpr int kHollinHeight = 200;
// Every sprite offers this many frames, more than any step draws.
constexpr std::size_t kHollinSpriteFrames = 72;
const std::string kHollinSkipHint = "Press Escape to skip the intro.";

// A picture cut to its inked rows and columns, and where the cut began. A
// sprite row may begin at most 255 pixels in, so the intro's wide pictures
// keep their place through the frame's offsets instead of blank pixels.
struct HollinInked {
    ArtCanvas canvas;
    int left = 0;
    int top = 0;
};

HollinInked hollinInked(const ArtCanvas& c) {
    const ArtBox ink = artInkedBox(c);
    if (ink.width == 0) return {ArtCanvas(1, 1, ArtRamp::shade(ArtRamp::kInk, 0)), 0, 0};
    return {artCrop(c, ink), ink.left, ink.top};
}

// One frame of a picture drawn at the sprite's place. The intro draws some
// sprites partly above the screen's top (`fromTop`), and the program refuses
// one whose top rows there are blank: those start at their first inked row.
SpriteFrame hollinFrame(const ArtCanvas& c, bool fromTop = false) {
    const HollinInked inked = hollinInked(c);
    return artFrame(inked.canvas, inked.left, fromTop ? 0 : inked.top);
}

// A sprite of the given frames, padded to the frames the script may ask.
Bytes hollinSprite(const std::vector<ArtCanvas>& frames, bool fromTop) {
    std::vector<SpriteFrame> out;
    for (const ArtCanvas& c : frames) out.push_back(hollinFrame(c, fromTop));
    return artSprite(out, kHollinSpriteFrames);
}

void hollinStars(ArtCanvas& c, int top, int bottom, int seed, int count) {
    for (int i = 0; i < count; ++i) {
        const int x = artNoise(i, 1, seed) * c.width / 256;
        const int y = top + artNoise(i, 2, seed) * (bottom - top) / 256;
        c.pixel(x, y, ArtRamp::shade(ArtRamp::kGrey, 10 + artNoise(i, 3, seed) % 6));
    }
}

// A night sky from `top` to `bottom` in `ramp`, darker above.
void hollinSky(ArtCanvas& c, int ramp, int top, int bottom, int fromLevel, int toLevel) {
    for (int y = top; y < bottom; ++y) {
        c.rect(0, y, c.width, 1, ArtRamp::shade(ramp, fromLevel + (toLevel - fromLevel) * (y - top) / std::max(bottom - top, 1)));
    }
}

// The emblem: a gold ring drawn through `sweep` of a turn, a star in it.
void hollinEmblem(ArtCanvas& c, double sweep, int glint) {
    const int cx = 160;
    const int cy = 84;
    for (double a = 0; a < sweep * 2 * std::numbers::pi; a += 0.01) {
        for (int r = 36; r <= 42; ++r) {
            c.pixel(cx + int(std::lround(r * std::sin(a))), cy - int(std::lround(r * std::cos(a))),
                    ArtRamp::shade(ArtRamp::kGold, r == 36 || r == 42 ? 6 : 11));
        }
    }
    if (sweep >= 1) {
        for (int k = 0; k < 5; ++k) {
            const double a = k * 4 * std::numbers::pi / 5;
            const double b = (k + 1) * 4 * std::numbers::pi / 5;
            c.line(cx + int(24 * std::sin(a)), cy - int(24 * std::cos(a)), cx + int(24 * std::sin(b)),
                   cy - int(24 * std::cos(b)), ArtRamp::shade(ArtRamp::kGold, 14));
        }
        if (glint >= 0) {
            const int gx = cx - 42 + glint * 6;
            c.line(gx, cy - 4, gx + 8, cy + 4, ArtRamp::shade(ArtRamp::kGrey, 15));
        }
    }
}

// The tower on its hill, at full size: 160 × 160 halves side by side.
ArtCanvas hollinTower() {
    ArtCanvas c(kHollinWidth, 160);
    c.ellipse(160, 170, 150, 40, ArtRamp::shade(ArtRamp::kForest, 3));
    c.rect(136, 30, 48, 118, ArtRamp::shade(ArtRamp::kStone, 6));
    c.rect(136, 30, 12, 118, ArtRamp::shade(ArtRamp::kStone, 8));
    for (int y = 36; y < 148; y += 10) c.line(136, y, 183, y, ArtRamp::shade(ArtRamp::kStone, 3));
    for (int x = 132; x < 190; x += 10) c.rect(x, 20, 6, 10, ArtRamp::shade(ArtRamp::kStone, 6));
    c.rect(132, 26, 56, 6, ArtRamp::shade(ArtRamp::kStone, 5));
    c.rect(152, 56, 14, 20, ArtRamp::shade(ArtRamp::kGold, 12));  // the lit window
    c.rect(150, 120, 18, 28, ArtRamp::shade(ArtRamp::kWood, 3));
    return c;
}

// The wizard's study behind the desk (the tableau), 320 × 200.
ArtCanvas hollinStudy() {
    ArtCanvas c(kHollinWidth, kHollinHeight);
    c.rect(0, 0, kHollinWidth, kHollinHeight, ArtRamp::shade(ArtRamp::kStone, 3));
    for (int y = 0; y < 150; y += 14) c.line(0, y, kHollinWidth - 1, y, ArtRamp::shade(ArtRamp::kStone, 1));
    // A round window with the night and the moon.
    c.ellipse(250, 50, 34, 34, ArtRamp::shade(ArtRamp::kStone, 6));
    c.ellipse(250, 50, 30, 30, ArtRamp::shade(ArtRamp::kSky, 2));
    c.ellipse(258, 42, 8, 8, ArtRamp::shade(ArtRamp::kGrey, 14));
    // Shelves of books on the left.
    for (int shelf = 0; shelf < 3; ++shelf) {
        const int y = 30 + shelf * 34;
        c.rect(10, y + 26, 80, 4, ArtRamp::shade(ArtRamp::kWood, 5));
        for (int x = 12; x < 88; x += 7) {
            const int ramp = (x / 7 + shelf) % 3 == 0 ? ArtRamp::kBrick : (x / 7) % 2 ? ArtRamp::kForest : ArtRamp::kViolet;
            c.rect(x, y + 6 + (x % 5), 6, 20 - (x % 5), ArtRamp::shade(ramp, 7));
        }
    }
    // The desk across the bottom, a candle on it.
    c.rect(0, 150, kHollinWidth, 50, ArtRamp::shade(ArtRamp::kWood, 4));
    c.rect(0, 150, kHollinWidth, 4, ArtRamp::shade(ArtRamp::kWood, 8));
    c.rect(40, 130, 8, 20, ArtRamp::shade(ArtRamp::kGrey, 14));
    c.ellipse(44, 124, 3, 6, ArtRamp::shade(ArtRamp::kFire, 13));
    // The wizard's robe below his head (the head is a sprite of its own).
    c.ellipse(160, 150, 52, 70, ArtRamp::shade(ArtRamp::kViolet, 5));
    c.ellipse(160, 150, 40, 60, ArtRamp::shade(ArtRamp::kViolet, 7));
    return c;
}

// The wizard's head with his hat, mouth open by `mouth` (0 to 4).
ArtCanvas hollinHead(int mouth) {
    ArtCanvas c(kHollinWidth, 100);
    for (int y = 0; y < 46; ++y) c.rect(160 - y * 22 / 46, y, 1 + y * 44 / 46, 1, ArtRamp::shade(ArtRamp::kViolet, 6));
    c.rect(130, 44, 60, 6, ArtRamp::shade(ArtRamp::kViolet, 4));
    c.ellipse(160, 64, 17, 18, ArtRamp::shade(ArtRamp::kSkin, 10));
    c.ellipse(160, 84, 16, 14, ArtRamp::shade(ArtRamp::kGrey, 13));  // the beard
    c.rect(151, 60, 4, 3, ArtRamp::shade(ArtRamp::kInk, 0));
    c.rect(165, 60, 4, 3, ArtRamp::shade(ArtRamp::kInk, 0));
    c.rect(155, 74, 10, 1 + mouth, ArtRamp::shade(ArtRamp::kInk, 1));
    return c;
}

// A picture read whole, 320 × 200.
ArtCanvas hollinPicture(std::size_t name) {
    ArtCanvas c(kHollinWidth, kHollinHeight, ArtRamp::shade(ArtRamp::kInk, 0));
    if (name == 3) {
        // The emblem's ground, with how to skip the intro.
        c.text((kHollinWidth - ArtCanvas::textWidth(kHollinSkipHint)) / 2, 178, kHollinSkipHint,
               ArtRamp::shade(ArtRamp::kGrey, 11));
    } else if (name == 8) {
        hollinSky(c, ArtRamp::kSky, 0, kHollinHeight, 0, 4);
        hollinStars(c, 0, kHollinHeight, 8, 90);
        const std::string title = "HOLLIN";
        const int x = (kHollinWidth - ArtCanvas::textWidth(title, 3)) / 2;
        c.text(x + 2, 72, title, ArtRamp::shade(ArtRamp::kInk, 0), 3);
        c.text(x, 70, title, ArtRamp::shade(ArtRamp::kGold, 14), 3);
        const std::string line = "A tale of the north";
        c.shadowText((kHollinWidth - ArtCanvas::textWidth(line)) / 2, 110, line, ArtRamp::shade(ArtRamp::kGold, 10),
                     ArtRamp::shade(ArtRamp::kInk, 0));
    }
    return c;
}

// The halves of a 320-wide picture as two 160-wide frames.
std::vector<ArtCanvas> hollinHalves(const ArtCanvas& whole) {
    std::vector<ArtCanvas> halves;
    for (int half = 0; half < 2; ++half) {
        ArtCanvas c(kHollinWidth / 2, whole.height);
        for (int y = 0; y < whole.height; ++y) {
            for (int x = 0; x < c.width; ++x) c.pixel(x, y, whole.at(x + half * c.width, y));
        }
        halves.push_back(c);
    }
    return halves;
}

// The sprites by name index.
std::vector<ArtCanvas> hollinFrames(std::size_t name) {
    std::vector<ArtCanvas> frames;
    switch (name) {
    case 4:  // the emblem drawn, a turn in 65 pictures
        for (int k = 0; k < 65; ++k) {
            ArtCanvas c(kHollinWidth, 130);
            hollinEmblem(c, (k + 1) / 65.0, -1);
            frames.push_back(c);
        }
        break;
    case 5:  // the whole emblem, a glint crossing it
        for (int k = 0; k < 15; ++k) {
            ArtCanvas c(kHollinWidth, 130);
            hollinEmblem(c, 1, k);
            frames.push_back(c);
        }
        break;
    case 10: {  // the starry sky: two halves
        ArtCanvas sky(kHollinWidth, kHollinHeight);
        hollinSky(sky, ArtRamp::kSky, 0, kHollinHeight, 0, 3);
        hollinStars(sky, 0, kHollinHeight, 10, 160);
        frames = hollinHalves(sky);
        break;
    }
    case 11: {  // the sky down to the horizon
        ArtCanvas c(kHollinWidth, kHollinHeight);
        hollinSky(c, ArtRamp::kSky, 0, kHollinHeight, 2, 7);
        hollinStars(c, 0, 120, 11, 60);
        frames.push_back(c);
        break;
    }
    case 12: {  // the lake under the night, its shore and the hills
        ArtCanvas c(kHollinWidth, kHollinHeight);
        hollinSky(c, ArtRamp::kSky, 0, 90, 5, 8);
        for (int x = 0; x < kHollinWidth; ++x) {
            const int top = 80 - int(10 * std::sin(x * 0.02) + 6 * std::sin(x * 0.05 + 1));
            c.rect(x, top, 1, 100 - top, ArtRamp::shade(ArtRamp::kForest, 3));
        }
        hollinSky(c, ArtRamp::kWater, 100, kHollinHeight, 3, 7);
        for (int y = 104; y < kHollinHeight; y += 7) {
            for (int x = (y * 13) % 40; x < kHollinWidth; x += 40) c.rect(x, y, 12, 1, ArtRamp::shade(ArtRamp::kWater, 10));
        }
        frames.push_back(c);
        break;
    }
    case 13: {  // the moon
        ArtCanvas c(kHollinWidth, 60);
        c.ellipse(270, 30, 18, 18, ArtRamp::shade(ArtRamp::kGrey, 14));
        c.ellipse(264, 26, 4, 4, ArtRamp::shade(ArtRamp::kGrey, 11));
        frames.push_back(c);
        break;
    }
    case 14:  // the tower, two halves; shown growing, then whole
        frames = hollinHalves(hollinTower());
        break;
    case 15:  // the wizard's light in the tower's window, brightening
        for (int k = 0; k < 39; ++k) {
            ArtCanvas c(kHollinWidth, 160);
            const int r = 4 + k / 3;
            c.ellipse(159, 66, r, r, ArtRamp::shade(ArtRamp::kGold, 8 + k / 6));
            c.ellipse(159, 66, 3 + k / 13, 5 + k / 10, ArtRamp::shade(ArtRamp::kViolet, 6 + k / 5));
            frames.push_back(c);
        }
        break;
    case 16:  // an owl in flight, wings up and down
        for (int k = 0; k < 43; ++k) {
            ArtCanvas c(kHollinWidth, 60);
            const int x = 20 + k * 6;
            const int lift = k % 4 < 2 ? -8 : 6;
            c.ellipse(x, 30, 8, 5, ArtRamp::shade(ArtRamp::kWood, 6));
            c.line(x - 2, 28, x - 20, 28 + lift, ArtRamp::shade(ArtRamp::kWood, 8));
            c.line(x + 2, 28, x + 20, 28 + lift, ArtRamp::shade(ArtRamp::kWood, 8));
            c.pixel(x - 2, 27, ArtRamp::shade(ArtRamp::kGold, 15));
            c.pixel(x + 2, 27, ArtRamp::shade(ArtRamp::kGold, 15));
            frames.push_back(c);
        }
        break;
    case 17:  // rings on the lake as the view comes down to it
        for (int k = 0; k < 44; ++k) {
            ArtCanvas c(kHollinWidth, 40);
            const int r = 4 + (k % 11) * 3;
            c.ellipse(160, 20, r, r / 4 + 1, ArtRamp::shade(ArtRamp::kWater, 12));
            c.ellipse(160, 20, std::max(r - 2, 1), std::max(r / 4 - 1, 1), -1);
            frames.push_back(c);
        }
        break;
    case 18:  // a shooting star crossing the sky
        for (int k = 0; k < 14; ++k) {
            ArtCanvas c(kHollinWidth, 120);
            const int x = 30 + k * 18;
            const int y = 10 + k * 6;
            c.line(x - 14, y - 5, x, y, ArtRamp::shade(ArtRamp::kGrey, 12));
            c.pixel(x, y, ArtRamp::shade(ArtRamp::kGrey, 15));
            frames.push_back(c);
        }
        break;
    case 21:  // the study, two halves
        frames = hollinHalves(hollinStudy());
        break;
    case 22:  // the study's moving parts
        for (int k = 0; k < 46; ++k) {
            // Each part is drawn at its own place: the flame at (0, 0), the
            // hands at (0, 99), the window's stars at (202, 12), the book
            // at (178, 134).
            ArtCanvas c(kHollinWidth, kHollinHeight);
            if (k < 5) {  // the candle's flame
                c.ellipse(44, 122 + k % 2, 3, 6 + k % 3, ArtRamp::shade(ArtRamp::kFire, 11 + k % 4));
            } else if (k < 24) {  // the wizard's hands over the desk
                const int lift = (k - 5) % 9;
                c.ellipse(120, 52 - lift, 8, 5, ArtRamp::shade(ArtRamp::kSkin, 9));
                c.ellipse(200, 52 - (8 - lift), 8, 5, ArtRamp::shade(ArtRamp::kSkin, 9));
            } else if (k < 43) {  // stars through the round window
                for (int i = 0; i < 6; ++i) {
                    c.pixel(28 + artNoise(i, k, 5) * 40 / 256, 22 + artNoise(i, k, 6) * 30 / 256,
                            ArtRamp::shade(ArtRamp::kGrey, 12 + i % 4));
                }
            } else {  // a book's glow on the desk
                c.rect(10, 18, 36, 8, ArtRamp::shade(ArtRamp::kGold, 8 + (k - 43) * 3));
            }
            frames.push_back(c);
        }
        break;
    case 23:  // the wizard's head, speaking
        for (int mouth = 0; mouth < 5; ++mouth) frames.push_back(hollinHead(mouth));
        break;
    case 25: {  // the caption's bar
        ArtCanvas c(248, 11, ArtRamp::shade(ArtRamp::kInk, 1));
        c.frame(0, 0, 248, 11, ArtRamp::shade(ArtRamp::kGold, 8));
        frames.push_back(c);
        break;
    }
    default:
        break;
    }
    return frames;
}

// The parchment scroll over the tableau: picture `c` (0 to 19) opens it from
// the middle, `open` pixels to each side.
// The last picture leaves a sliver of each roll: a picture needs ink.
int hollinScrollOpen(unsigned c) { return int(c) * 154 / 19; }

ArtCanvas hollinScroll(unsigned c) {
    ArtCanvas canvas(kHollinWidth, kHollinHeight);
    const int open = hollinScrollOpen(c);
    for (int y = 0; y < kHollinHeight; ++y) {
        for (int x = 0; x < kHollinWidth; ++x) {
            if (std::abs(x - 160) < open) continue;
            const int edge = std::abs(std::abs(x - 160) - open);
            // Grain along the rows: a sprite file holds only so many bytes,
            // and a row of one shade packs small.
            int colour = ArtRamp::kParchment + 6 + artNoise(0, y / 3, 71) % 4;
            if (edge < 6) colour = ArtRamp::kParchment + 18 - edge * 2;  // the rolled edge
            canvas.pixel(x, y, colour);
        }
    }
    return canvas;
}

// A hand holding the scroll's edge at `x`.
ArtCanvas hollinHand(bool left) {
    ArtCanvas c(24, 30);
    c.ellipse(12, 15, 10, 13, ArtRamp::shade(ArtRamp::kSkin, 9));
    for (int k = 0; k < 4; ++k) c.rect(left ? 14 : 2, 6 + k * 6, 8, 3, ArtRamp::shade(ArtRamp::kSkin, 11));
    return c;
}

// The scroll's sprites under both the names the script prepares and the
// names the scroll draws: hands 0 to 13 at the opening edges, 14 and 15 the
// left and right hands alone, marbled parchment 1 to 4 of five pictures.
void hollinScrollMembers(const VornCutsceneData& data, std::vector<CcMember>& vorn) {
    for (unsigned n = 0; n <= 15; ++n) {
        std::vector<SpriteFrame> frame;
        if (n < 14) {
            ArtCanvas both(kHollinWidth, 120);
            const int open = hollinScrollOpen(n);
            both.paste(hollinHand(true), std::max(160 - open - 12, 0), 84);
            both.paste(hollinHand(false), std::min(160 + open - 12, kHollinWidth - 24), 84);
            frame.push_back(hollinFrame(both));
        } else {
            ArtCanvas alone(kHollinWidth / 2, 120);
            alone.paste(hollinHand(n == 14), 0, 84);
            frame.push_back(hollinFrame(alone));
        }
        const Bytes bytes = artSprite(frame);
        const std::string number = (n < 10 ? "0" : "") + std::to_string(n);
        vorn.emplace_back("hand" + number + ".vga", bytes);
        vorn.emplace_back(data.hand(n), bytes);
    }
    for (unsigned n = 1; n <= 4; ++n) {
        std::vector<SpriteFrame> frames;
        for (unsigned k = 0; k < 5; ++k) frames.push_back(hollinFrame(hollinScroll((n - 1) * 5 + k)));
        const Bytes bytes = artSprite(frames);
        vorn.emplace_back("marb0" + std::to_string(n) + ".vga", bytes);
        vorn.emplace_back(data.marble(n), bytes);
    }
}

// A voice: a low hum of half a second, which the narration waits for.
Bytes hollinVoice(std::size_t seed) { return artHum(4000, 14, 0.04 + 0.008 * double(seed % 6), 800); }

}  // namespace

void addHollinIntroArt(const Bytes& cfg, std::vector<CcMember>& vorn) {
    const VornCutsceneData data = VornCutsceneData::parse(CutsceneExe().build(), cfg);
    const auto& names = data.hollinNames;
    const Bytes palette = artPalette();
    for (std::size_t k = 0; k < names.size(); ++k) {
        Bytes bytes;
        if (k == 1 || k == 9 || k == 19) {
            bytes = palette;
        } else if (k == 3 || k == 8 || k == 20) {
            bytes = hollinPicture(k).raw();
        } else if (k == 2) {
            bytes = busyStereoSong().bytes();
        } else if (k == 6 || k == 7) {
            bytes = hollinVoice(k);
        } else {
            const std::vector<ArtCanvas> frames = hollinFrames(k);
            if (frames.empty()) continue;  // a name the script never reads
            // The owl, the lake's rings and the wizard's head may be drawn
            // above the screen's top.
            bytes = hollinSprite(frames, k == 16 || k == 17 || k == 23);
        }
        vorn.emplace_back(names[k], bytes);
    }
    for (std::size_t k = 0; k < data.speechNames.size(); ++k) vorn.emplace_back(data.speechNames[k], hollinVoice(k));
    hollinScrollMembers(data, vorn);
    // The typed caption is the caption resource's first record; the others
    // stay as the installation has them.
    std::vector<std::string> captions{"Hear the tale of Hollin, told in the tower by the lake."};
    for (std::size_t i = 1; i < SessionInstallation::kCaptions; ++i) captions.push_back("Caption " + std::to_string(i));
    vorn.emplace_back(data.hollinCaptions, zeroTerminatedTexts(captions, true));
}

}  // namespace kestrin::test
