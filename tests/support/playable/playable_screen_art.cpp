// The playable installation's game screen around the view: the stone
// backdrop ("back.raw") with its view window, portrait bench and button
// recess, the command and movement buttons with pictograms, the party's
// faces in their conditions, the hit-point gems, the border's indicators,
// the control panel's button and the faces of the people the party meets.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>

#include "support/playable/playable_art.h"

namespace kestrin::test {
namespace {

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;

int screenShade(int ramp, int level) { return ArtRamp::shade(ramp, level); }

// A bevelled recess: dark along the top and left, light along the bottom
// and right.
void screenRecess(ArtCanvas& c, int x, int y, int w, int h, int fill) {
    c.rect(x, y, w, h, fill);
    c.rect(x - 1, y - 1, w + 2, 1, screenShade(ArtRamp::kStone, 1));
    c.rect(x - 1, y - 1, 1, h + 2, screenShade(ArtRamp::kStone, 1));
    c.rect(x - 1, y + h, w + 2, 1, screenShade(ArtRamp::kStone, 12));
    c.rect(x + w, y - 1, 1, h + 2, screenShade(ArtRamp::kStone, 12));
}

// Stone blocks all over, the view window black, a wooden bench under the
// view for the portraits, and recesses for the map and the buttons.
ArtCanvas screenBackdropCanvas() {
    ArtCanvas c(kScreenWidth, kScreenHeight, 0);
    for (int y = 0; y < kScreenHeight; ++y) {
        const int row = y / 10;
        for (int x = 0; x < kScreenWidth; ++x) {
            const int column = (x + (row % 2) * 12) / 24;
            int level = 6 + artNoise(column, row, 41) % 3;
            if (y % 10 == 0 || (x + (row % 2) * 12) % 24 == 0) level = 3;
            c.pixel(x, y, screenShade(ArtRamp::kStone, level));
        }
    }
    screenRecess(c, 8, 8, 216, 132, 0);
    // The portrait bench.
    screenRecess(c, 8, 146, 216, 50, screenShade(ArtRamp::kWood, 4));
    for (int y = 146; y < 196; y += 7) c.rect(8, y, 216, 1, screenShade(ArtRamp::kWood, 3));
    // The map and the buttons.
    screenRecess(c, 232, 9, 80, 61, screenShade(ArtRamp::kStone, 2));
    screenRecess(c, 233, 73, 79, 67, screenShade(ArtRamp::kStone, 3));
    screenRecess(c, 233, 146, 79, 45, screenShade(ArtRamp::kStone, 3));
    return c;
}

Bytes screenBackdrop() { return screenBackdropCanvas().raw(); }

// ---------------------------------------------------------------- buttons

// The pictograms of the buttons, drawn into a 24 by 20 face.
enum class Glyph {
    Bow, Star, Moon, Hammer, Cross, Scroll, Map, Info, Question,
    TurnLeft, Forward, TurnRight, StepLeft, Back, StepRight,
    Swords, Sword, Potion, Run, Shield, Gear, Panel
};

void screenArrow(ArtCanvas& c, int x0, int y0, int x1, int y1, int colour) {
    c.line(x0, y0, x1, y1, colour);
    c.line(x0 + (x0 == x1 ? 1 : 0), y0 + (y0 == y1 ? 1 : 0), x1 + (x0 == x1 ? 1 : 0), y1 + (y0 == y1 ? 1 : 0), colour);
    const int dx = x1 > x0 ? -1 : x1 < x0 ? 1 : 0;
    const int dy = y1 > y0 ? -1 : y1 < y0 ? 1 : 0;
    for (int i = 0; i < 4; ++i) {
        c.line(x1 + dx * i - dy * i, y1 + dy * i - dx * i, x1 + dx * i + dy * i, y1 + dy * i + dx * i, colour);
    }
}

void screenGlyph(ArtCanvas& c, Glyph glyph, int ox, int oy) {
    const int ink = screenShade(ArtRamp::kGold, 14);
    const int dark = screenShade(ArtRamp::kInk, 0);
    const int cx = ox + 12;
    const int cy = oy + 10;
    switch (glyph) {
    case Glyph::Bow:
        for (int y = -7; y <= 7; ++y) c.pixel(cx - 4 + (y * y) / 10, cy + y, screenShade(ArtRamp::kWood, 12));
        c.line(cx - 4, cy - 7, cx - 4, cy + 7, screenShade(ArtRamp::kGrey, 13));
        screenArrow(c, cx - 7, cy, cx + 7, cy, ink);
        break;
    case Glyph::Star:
        c.line(cx, cy - 7, cx, cy + 7, ink);
        c.line(cx - 7, cy, cx + 7, cy, ink);
        c.line(cx - 5, cy - 5, cx + 5, cy + 5, screenShade(ArtRamp::kViolet, 14));
        c.line(cx - 5, cy + 5, cx + 5, cy - 5, screenShade(ArtRamp::kViolet, 14));
        c.ellipse(cx, cy, 2, 2, screenShade(ArtRamp::kGrey, 15));
        break;
    case Glyph::Moon:
        c.ellipse(cx, cy, 7, 7, ink);
        c.ellipse(cx + 3, cy - 2, 6, 6, screenShade(ArtRamp::kWood, 7));
        break;
    case Glyph::Hammer:
        c.line(cx - 5, cy + 7, cx + 3, cy - 3, screenShade(ArtRamp::kWood, 12));
        c.line(cx - 4, cy + 7, cx + 4, cy - 3, screenShade(ArtRamp::kWood, 12));
        c.rect(cx, cy - 8, 9, 6, screenShade(ArtRamp::kGrey, 12));
        break;
    case Glyph::Cross:
        for (int d = -1; d <= 1; ++d) {
            c.line(cx - 6 + d, cy - 6, cx + 6 + d, cy + 6, screenShade(ArtRamp::kBrick, 13));
            c.line(cx - 6 + d, cy + 6, cx + 6 + d, cy - 6, screenShade(ArtRamp::kBrick, 13));
        }
        break;
    case Glyph::Scroll:
        c.rect(cx - 7, cy - 6, 14, 12, ArtRamp::kParchment + 4);
        c.rect(cx - 8, cy - 7, 16, 2, ArtRamp::kParchment + 14);
        c.rect(cx - 8, cy + 5, 16, 2, ArtRamp::kParchment + 14);
        for (int y = cy - 3; y < cy + 4; y += 2) c.rect(cx - 5, y, 10, 1, dark);
        break;
    case Glyph::Map:
        c.rect(cx - 8, cy - 6, 16, 12, screenShade(ArtRamp::kGreen, 10));
        c.rect(cx - 3, cy - 6, 5, 12, screenShade(ArtRamp::kWater, 11));
        c.frame(cx - 8, cy - 6, 16, 12, dark);
        c.pixel(cx + 4, cy - 2, screenShade(ArtRamp::kBrick, 13));
        c.pixel(cx + 5, cy - 1, screenShade(ArtRamp::kBrick, 13));
        break;
    case Glyph::Info:
        c.ellipse(cx, cy, 7, 7, screenShade(ArtRamp::kSky, 9));
        c.rect(cx - 1, cy - 5, 2, 2, screenShade(ArtRamp::kGrey, 15));
        c.rect(cx - 1, cy - 2, 2, 7, screenShade(ArtRamp::kGrey, 15));
        break;
    case Glyph::Question:
        c.text(cx - 8, cy - 8, "?", ink, 2);
        break;
    case Glyph::TurnLeft:
        c.line(cx + 5, cy + 6, cx + 5, cy - 3, ink);
        c.line(cx + 6, cy + 6, cx + 6, cy - 3, ink);
        screenArrow(c, cx + 5, cy - 3, cx - 6, cy - 3, ink);
        break;
    case Glyph::TurnRight:
        c.line(cx - 6, cy + 6, cx - 6, cy - 3, ink);
        c.line(cx - 5, cy + 6, cx - 5, cy - 3, ink);
        screenArrow(c, cx - 6, cy - 3, cx + 6, cy - 3, ink);
        break;
    case Glyph::Forward:
        screenArrow(c, cx, cy + 7, cx, cy - 7, ink);
        break;
    case Glyph::Back:
        screenArrow(c, cx, cy - 7, cx, cy + 7, ink);
        break;
    case Glyph::StepLeft:
        screenArrow(c, cx + 7, cy, cx - 7, cy, ink);
        break;
    case Glyph::StepRight:
        screenArrow(c, cx - 7, cy, cx + 7, cy, ink);
        break;
    case Glyph::Swords:
        c.line(cx - 7, cy + 7, cx + 7, cy - 7, screenShade(ArtRamp::kGrey, 14));
        c.line(cx - 7, cy - 7, cx + 7, cy + 7, screenShade(ArtRamp::kGrey, 14));
        c.line(cx - 6, cy + 2, cx - 2, cy + 6, ink);
        c.line(cx + 6, cy + 2, cx + 2, cy + 6, ink);
        break;
    case Glyph::Sword:
        c.line(cx - 6, cy + 6, cx + 7, cy - 7, screenShade(ArtRamp::kGrey, 14));
        c.line(cx - 5, cy + 6, cx + 7, cy - 6, screenShade(ArtRamp::kGrey, 11));
        c.line(cx - 7, cy + 1, cx - 1, cy + 7, ink);
        break;
    case Glyph::Potion:
        c.ellipse(cx, cy + 3, 6, 5, screenShade(ArtRamp::kBrick, 11));
        c.rect(cx - 2, cy - 7, 4, 6, screenShade(ArtRamp::kSteel, 12));
        c.rect(cx - 2, cy - 8, 4, 2, screenShade(ArtRamp::kWood, 8));
        break;
    case Glyph::Run:
        c.ellipse(cx + 2, cy - 6, 2, 2, ink);
        c.line(cx + 1, cy - 4, cx - 1, cy + 2, ink);
        c.line(cx - 1, cy + 2, cx - 5, cy + 7, ink);
        c.line(cx - 1, cy + 2, cx + 4, cy + 7, ink);
        c.line(cx - 5, cy - 2, cx + 5, cy - 1, ink);
        break;
    case Glyph::Shield:
        for (int y = -7; y <= 7; ++y) {
            const int half = y < 2 ? 7 : 7 - (y - 1) * 7 / 6;
            c.rect(cx - half, cy + y, 2 * half, 1, screenShade(ArtRamp::kSky, 7));
        }
        c.rect(cx - 1, cy - 7, 2, 14, ink);
        c.rect(cx - 7, cy - 2, 14, 2, ink);
        break;
    case Glyph::Gear:
        c.ellipse(cx, cy, 7, 7, screenShade(ArtRamp::kGrey, 11));
        c.ellipse(cx, cy, 3, 3, screenShade(ArtRamp::kWood, 7));
        for (int i = 0; i < 8; ++i) {
            const double a = i * 3.14159 / 4;
            c.rect(cx + int(8 * std::cos(a)) - 1, cy + int(8 * std::sin(a)) - 1, 3, 3, screenShade(ArtRamp::kGrey, 11));
        }
        break;
    case Glyph::Panel:
        // The small button's label is drawn on the button itself
        // (screenPanelButton).
        break;
    }
}

// The control panel's small button under the view, as large as the place the
// screens give it (13 by 10). The view covers its top three rows, so its
// label, "TAB" in capitals five pixels high, stands in the rows between them
// and the bottom edge, and pressed it moves down only: a step right would
// put the last letter on the edge.
ArtCanvas screenPanelButton(bool pressed, int width, int height) {
    static constexpr std::array<std::array<const char*, 5>, 3> kLetters{{
        {"###", ".#.", ".#.", ".#.", ".#."},
        {".#.", "#.#", "###", "#.#", "#.#"},
        {"##.", "#.#", "##.", "#.#", "##."},
    }};
    constexpr int kCovered = 3;
    ArtCanvas c = artButton(width, height, pressed);
    const int ink = screenShade(ArtRamp::kGold, 14);
    const int shift = pressed ? 1 : 0;
    int x = (width - 11) / 2;
    for (const auto& letter : kLetters) {
        for (int row = 0; row < 5; ++row) {
            for (int column = 0; column < 3; ++column) {
                if (letter[std::size_t(row)][column] == '#') c.pixel(x + column, kCovered + shift + row, ink);
            }
        }
        x += 4;
    }
    return c;
}

// Frame 2 s is button s raised, 2 s + 1 pressed.
ArtCanvas screenButton(Glyph glyph, bool pressed, int width = 24, int height = 20) {
    if (glyph == Glyph::Panel) return screenPanelButton(pressed, width, height);
    ArtCanvas c = artButton(width, height, pressed);
    ArtCanvas face(24, 20);
    screenGlyph(face, glyph, 0, 0);
    c.paste(face, (width - 24) / 2 + (pressed ? 1 : 0), (height - 20) / 2 + (pressed ? 1 : 0));
    return c;
}

Bytes screenButtons(const std::vector<Glyph>& slots, bool target) {
    std::vector<SpriteFrame> frames;
    for (std::size_t s = 0; s < slots.size(); ++s) {
        // Slot 9, the control panel's button, is the small one under the view.
        const bool small = s == 9;
        for (const bool pressed : {false, true}) {
            frames.push_back(artFrame(small ? screenButton(slots[s], pressed, 13, 10) : screenButton(slots[s], pressed)));
        }
    }
    if (target) {
        // The fight panel's chosen enemy: a pointer in the ten pixels the
        // row leaves before the name, as tall as a row.
        ArtCanvas marker(8, 9);
        for (int y = 0; y < 9; ++y) {
            const int reach = 7 - 2 * std::abs(y - 4);
            if (reach >= 0) marker.line(0, y, reach, y, screenShade(ArtRamp::kFire, 12));
        }
        frames.push_back(artFrame(marker));
    }
    return artSprite(frames);
}

// ------------------------------------------------------------------ faces

// A face of `size` pixels for person `n`: skin, hair, eyes and mouth vary
// with n. Conditions: 0 well, 1 sick (green), 2 weak (pale, frowning),
// 3 asleep (eyes shut), 4 dazed (crossed eyes), 5 talking (mouth open).
ArtCanvas screenFace(int n, int condition, int size) {
    static constexpr int kHair[] = {ArtRamp::kWood, ArtRamp::kGold, ArtRamp::kInk, ArtRamp::kBrick, ArtRamp::kGrey};
    static constexpr int kTunic[] = {ArtRamp::kSky, ArtRamp::kBrick, ArtRamp::kGreen, ArtRamp::kViolet,
                                     ArtRamp::kGold, ArtRamp::kSteel};
    const int hair = kHair[n % 5];
    const int hairLevel = hair == ArtRamp::kGrey ? 12 : hair == ArtRamp::kInk ? 6 : 7;
    int skin = screenShade(ArtRamp::kSkin, 9 + n % 4);
    if (condition == 1) skin = screenShade(ArtRamp::kGreen, 9);
    if (condition == 2) skin = screenShade(ArtRamp::kSkin, 14);
    ArtCanvas c(size, size, screenShade(ArtRamp::kStone, 3 + n % 3));
    const auto s = [size](double v) { return int(std::lround(v * size / 30.0)); };
    // Shoulders, neck, head, hair.
    c.ellipse(s(15), s(31), s(13), s(7), screenShade(kTunic[n % 6], 8));
    c.rect(s(12), s(20), s(6), s(5), skin);
    c.ellipse(s(15), s(14), s(8), s(10), skin);
    c.ellipse(s(15), s(6), s(9), s(4), screenShade(hair, hairLevel));
    if (n % 3 == 0) {
        c.rect(s(6), s(6), s(3), s(12), screenShade(hair, hairLevel));
        c.rect(s(21), s(6), s(3), s(12), screenShade(hair, hairLevel));
    }
    if (n % 4 == 1) c.ellipse(s(15), s(21), s(6), s(4), screenShade(hair, hairLevel - 1));
    // Eyes.
    const int white = screenShade(ArtRamp::kGrey, 15);
    const int iris = screenShade(n % 2 ? ArtRamp::kSky : ArtRamp::kWood, 5);
    for (const int ex : {s(11), s(18)}) {
        if (condition == 3) {
            c.rect(ex, s(13), s(3), 1, screenShade(ArtRamp::kInk, 2));
        } else {
            c.rect(ex, s(12), s(3), s(2), white);
            c.rect(condition == 4 ? (ex == s(11) ? ex + s(2) : ex) : ex + s(1), s(12), std::max(s(1), 1), s(2), iris);
        }
    }
    // Nose and mouth.
    c.rect(s(15), s(14), 1, s(3), screenShade(ArtRamp::kSkin, 6));
    const int lips = screenShade(ArtRamp::kBrick, 7);
    if (condition == 5) {
        c.ellipse(s(15), s(19), s(2), s(1) + 1, screenShade(ArtRamp::kInk, 1));
    } else if (condition == 2) {
        c.rect(s(13), s(20), s(5), 1, lips);
        c.pixel(s(12), s(21), lips);
        c.pixel(s(18), s(21), lips);
    } else {
        c.rect(s(13), s(19), s(5), 1, lips);
    }
    if (condition == 3) c.text(s(22), s(1), "z", screenShade(ArtRamp::kGrey, 15));
    c.frame(0, 0, size, size, screenShade(ArtRamp::kGold, 8));
    return c;
}

// The dead, the stone and the eradicated.
Bytes screenLostFaces() {
    std::vector<SpriteFrame> frames;
    ArtCanvas skull(30, 30, screenShade(ArtRamp::kStone, 2));
    skull.ellipse(15, 13, 9, 9, screenShade(ArtRamp::kGrey, 14));
    skull.rect(10, 19, 10, 6, screenShade(ArtRamp::kGrey, 14));
    skull.ellipse(11, 13, 2, 3, screenShade(ArtRamp::kInk, 0));
    skull.ellipse(19, 13, 2, 3, screenShade(ArtRamp::kInk, 0));
    for (int x = 11; x < 20; x += 2) skull.rect(x, 22, 1, 3, screenShade(ArtRamp::kInk, 0));
    frames.push_back(artFrame(skull));
    ArtCanvas stone = screenFace(0, 3, 30);
    for (int& p : stone.pixels) p = screenShade(ArtRamp::kStone, 4 + (p % 16) / 2);
    frames.push_back(artFrame(stone));
    ArtCanvas ash(30, 30, screenShade(ArtRamp::kStone, 2));
    for (int y = 20; y < 29; ++y) ash.rect(15 - (y - 18), y, 2 * (y - 18), 1, screenShade(ArtRamp::kGrey, 6 + y % 3));
    frames.push_back(artFrame(ash));
    return artSprite(frames);
}

Bytes screenPartyFace(int n) {
    std::vector<SpriteFrame> frames;
    for (int condition = 0; condition < 5; ++condition) frames.push_back(artFrame(screenFace(n, condition, 30)));
    return artSprite(frames);
}

// A person met on the way: four frames, still, blinking and talking.
Bytes screenPersonFace(int n) {
    std::vector<SpriteFrame> frames;
    for (const int condition : {0, 5, 3, 5}) frames.push_back(artFrame(screenFace(n, condition, 38)));
    return artSprite(frames);
}

// The town's gate warden: a bearded face in a steel helmet with a nose
// guard, over a mail shirt; the same four frames.
Bytes screenWardenFace() {
    constexpr int kSize = 38;
    const auto s = [](double v) { return int(std::lround(v * kSize / 30.0)); };
    std::vector<SpriteFrame> frames;
    for (const int condition : {0, 5, 3, 5}) {
        ArtCanvas c = screenFace(5, condition, kSize);
        c.ellipse(s(15), s(6), s(10), s(5), screenShade(ArtRamp::kSteel, 10));
        c.rect(s(5), s(8), s(20), s(2), screenShade(ArtRamp::kSteel, 7));
        c.rect(s(14), s(9), s(2), s(6), screenShade(ArtRamp::kSteel, 12));
        c.frame(0, 0, kSize, kSize, screenShade(ArtRamp::kGold, 8));
        frames.push_back(artFrame(c));
    }
    return artSprite(frames);
}

// The carved frame around a person's face (drawn 7 pixels left of the
// face and 6 above it), left of where the page's text begins.
Bytes screenFaceFrame() {
    ArtCanvas c(52, 51);
    for (int i = 0; i < 6; ++i) c.frame(i, i, 52 - 2 * i, 51 - 2 * i, screenShade(ArtRamp::kGold, i < 3 ? 6 + 2 * i : 14 - 2 * i));
    return artSprite({artFrame(c)});
}

// ------------------------------------------------------------ small pieces

// A round gem of `ramp`, brighter with `glow`.
ArtCanvas screenGem(int size, int ramp, int glow) {
    ArtCanvas c(size, size);
    const int r = size / 2;
    c.ellipse(r, r, r - 1, r - 1, screenShade(ArtRamp::kGold, 5));
    c.ellipse(r, r, r - 2, r - 2, screenShade(ramp, 6 + glow));
    c.pixel(r - 1, r - 1, screenShade(ArtRamp::kGrey, 15));
    return c;
}

// A picture mirrored left to right.
ArtCanvas screenMirrored(const ArtCanvas& c) {
    ArtCanvas out(c.width, c.height);
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) out.pixel(c.width - 1 - x, y, c.at(x, y));
    }
    return out;
}

// A carved stone head on the view's edge (16 pixels wide, centred on it),
// its eyes lit by `eyes` (a ramp) at `glow`.
ArtCanvas screenHead(int eyes, int glow) {
    ArtCanvas c(16, 18);
    c.ellipse(8, 9, 7, 8, screenShade(ArtRamp::kStone, 4));
    c.ellipse(7, 8, 6, 7, screenShade(ArtRamp::kStone, 7));
    c.line(2, 2, 4, 5, screenShade(ArtRamp::kStone, 10));  // a horn on each side
    c.line(13, 2, 11, 5, screenShade(ArtRamp::kStone, 10));
    c.rect(3, 6, 10, 1, screenShade(ArtRamp::kStone, 3));  // the brow
    for (const int x : {4, 10}) c.rect(x, 7, 2, 2, screenShade(eyes, glow));
    c.rect(7, 10, 2, 2, screenShade(ArtRamp::kStone, 4));  // the nose
    c.rect(5, 13, 6, 1, screenShade(ArtRamp::kInk, 1));    // the mouth
    for (const int x : {6, 9}) c.pixel(x, 14, screenShade(ArtRamp::kGrey, 13));
    return c;
}

// The levitation emblem: a feather in a stone ring, floating when lit.
ArtCanvas screenFeather(bool lit, int rise) {
    ArtCanvas c(16, 18);
    const int y = 9 - rise;
    c.ellipse(8, y, 7, 7, screenShade(ArtRamp::kGold, 5));
    c.ellipse(8, y, 6, 6, screenShade(lit ? ArtRamp::kSky : ArtRamp::kStone, lit ? 9 : 4));
    const int quill = screenShade(ArtRamp::kGrey, lit ? 15 : 10);
    c.line(5, y + 4, 11, y - 4, quill);
    for (int i = 0; i < 5; ++i) c.line(6 + i, y + 3 - 2 * i, 8 + i, y + 3 - 2 * i, quill);
    return c;
}

// The thin-wall eye: an almond eye of blue glass.
ArtCanvas screenEye(int glow) {
    ArtCanvas c(14, 10);
    c.ellipse(7, 5, 6, 4, screenShade(ArtRamp::kGold, 6));
    c.ellipse(7, 5, 5, 3, screenShade(ArtRamp::kGrey, 6 + glow / 2));
    c.ellipse(7, 5, 2, 2, screenShade(ArtRamp::kSky, 5 + glow));
    c.pixel(6, 4, screenShade(ArtRamp::kGrey, 15));
    return c;
}

// The danger skull at the top of the view, its eyes burning when lit.
ArtCanvas screenSkull(int glow) {
    ArtCanvas c(18, 13);
    // At rest a dark carving; lit, pale bone with burning eyes.
    const int bone = glow > 0 ? screenShade(ArtRamp::kGrey, 13) : screenShade(ArtRamp::kStone, 5);
    c.ellipse(9, 5, 7, 5, bone);
    c.rect(5, 8, 8, 4, bone);
    for (const int x : {6, 12}) c.ellipse(x, 6, 1, 1, glow > 0 ? screenShade(ArtRamp::kFire, 6 + glow) : screenShade(ArtRamp::kInk, 0));
    c.pixel(9, 8, screenShade(ArtRamp::kInk, 1));
    for (int x = 6; x < 13; x += 2) c.rect(x, 10, 1, 2, screenShade(ArtRamp::kInk, 1));
    return c;
}

// The spell book button beside the view.
ArtCanvas screenBook() {
    ArtCanvas c(17, 16);
    c.rect(1, 1, 15, 14, screenShade(ArtRamp::kViolet, 5));
    c.rect(3, 2, 12, 12, ArtRamp::kParchment + 2);
    c.rect(1, 1, 2, 14, screenShade(ArtRamp::kViolet, 3));
    for (int y = 4; y < 13; y += 2) c.rect(5, y, 8, 1, screenShade(ArtRamp::kInk, 2));
    c.ellipse(9, 8, 2, 2, screenShade(ArtRamp::kGold, 13));
    c.frame(0, 0, 17, 16, screenShade(ArtRamp::kGold, 8));
    return c;
}

// "border.icn": 0-7 the left head and 8-15 the right one (0 and 8 at rest,
// 0-3 and 12-15 with red eyes, 4-11 with green ones, each brighter as it
// steps), 16-27 the levitation feather, 28-39 the thin-wall eye, 40-51 the
// danger skull (frame 0 of each animation dim, then pulsing), 52 the spell
// book.
Bytes screenBorderIcons() {
    std::vector<SpriteFrame> frames;
    for (const bool right : {false, true}) {
        for (int k = 0; k < 8; ++k) {
            // The left head: 0 rest, 1-3 red, 4-7 green; the right head: 8
            // rest, 9-11 green, 12-15 red.
            const int step = k % 4;
            const bool red = right ? k >= 4 : k < 4;
            const int eyes = k == 0 ? ArtRamp::kStone : red ? ArtRamp::kFire : ArtRamp::kGreen;
            const ArtCanvas head = screenHead(eyes, k == 0 ? 2 : 8 + 2 * step);
            frames.push_back(artFrame(right ? screenMirrored(head) : head));
        }
    }
    // The feather bobs 1, 2, 3, 2 pixels up while the party floats.
    constexpr int kRise[] = {1, 2, 3, 2};
    for (int k = 0; k < 12; ++k) frames.push_back(artFrame(screenFeather(k != 0, k == 0 ? 0 : kRise[k % 4])));
    for (int k = 0; k < 12; ++k) frames.push_back(artFrame(screenEye(k == 0 ? 0 : 4 + 2 * (k % 4))));
    for (int k = 0; k < 12; ++k) frames.push_back(artFrame(screenSkull(k == 0 ? 0 : 4 + 2 * (k % 4))));
    frames.push_back(artFrame(screenBook()));
    return artSprite(frames);
}

// "fecp.brd": the four corner marks, even frames off, odd frames lit.
Bytes screenCornerMarks() {
    std::vector<SpriteFrame> frames;
    const int ramps[] = {ArtRamp::kFire, ArtRamp::kGold, ArtRamp::kSky, ArtRamp::kGreen};
    for (int round = 0; round < 2; ++round) {
        for (const int ramp : ramps) {
            frames.push_back(artFrame(screenGem(6, ArtRamp::kStone, 2)));
            frames.push_back(artFrame(screenGem(6, ramp, 8)));
        }
    }
    return artSprite(frames);
}

// "bless.icn": four spell marks in four steps, then the plain mark.
Bytes screenBlessIcons() {
    std::vector<SpriteFrame> frames;
    const int ramps[] = {ArtRamp::kGold, ArtRamp::kSky, ArtRamp::kViolet, ArtRamp::kFire};
    for (const int ramp : ramps) {
        for (int k = 0; k < 4; ++k) frames.push_back(artFrame(screenGem(8, ramp, 3 + 2 * k)));
    }
    frames.push_back(artFrame(screenGem(8, ArtRamp::kStone, 3)));
    return artSprite(frames);
}

// "hpbars.icn": a gem bar from full (green) to nearly gone (red).
Bytes screenHitPointBars() {
    std::vector<SpriteFrame> frames;
    const int ramps[] = {ArtRamp::kGreen, ArtRamp::kGreen, ArtRamp::kGold, ArtRamp::kFire, ArtRamp::kBrick};
    for (int k = 0; k < 5; ++k) {
        ArtCanvas c(25, 6, screenShade(ArtRamp::kInk, 0));
        c.rect(1, 1, 23 - 4 * k, 4, screenShade(ramps[k], 10));
        c.rect(1, 1, 23 - 4 * k, 1, screenShade(ramps[k], 14));
        frames.push_back(artFrame(c));
    }
    return artSprite(frames);
}

// The party marker of the automap and the minimap: an arrow pointing the
// party's facing (0 north, up the map; 1 east; 2 south; 3 west). The
// minimap and the outdoor automap place it at the party cell's top-left
// corner, the indoor automap at the cell's middle; five pixels square, it
// stays on the party's cell at either place.
constexpr int kMarkerSize = 5;
constexpr std::array<const char*, kMarkerSize> kMarkerNorth{"..X..", ".XXX.", "X.X.X", "..X..", "..X.."};

ArtCanvas screenMarker(int facing) {
    ArtCanvas c(kMarkerSize, kMarkerSize);
    constexpr int last = kMarkerSize - 1;
    for (int y = 0; y < kMarkerSize; ++y) {
        for (int x = 0; x < kMarkerSize; ++x) {
            // The north arrow turned clockwise `facing` quarter turns.
            const std::array<std::array<int, 2>, 4> source{{{y, x}, {last - x, y}, {last - y, last - x}, {x, last - y}}};
            const auto [row, column] = source[std::size_t(facing)];
            if (kMarkerNorth[std::size_t(row)][column] == 'X') c.pixel(x, y, screenShade(ArtRamp::kFire, 13));
        }
    }
    return c;
}

// The map recess's cover while the automap is off: closed wooden shutters
// with a plaque that says which key opens them.
ArtCanvas screenMapShutters() {
    ArtCanvas c(80, 61, screenShade(ArtRamp::kWood, 6));
    for (int x = 0; x < 80; x += 8) c.rect(x, 0, 1, 61, screenShade(ArtRamp::kWood, 3));
    for (int y = 0; y < 61; ++y) {
        for (int x = 0; x < 80; ++x) {
            if (artNoise(x / 2, y, 71) < 30) c.pixel(x, y, screenShade(ArtRamp::kWood, 5));
        }
    }
    c.rect(39, 0, 2, 61, screenShade(ArtRamp::kWood, 2));
    for (const int y : {7, 50}) {
        c.rect(0, y, 80, 3, screenShade(ArtRamp::kSteel, 5));
        for (int x = 4; x < 80; x += 12) c.pixel(x, y + 1, screenShade(ArtRamp::kSteel, 12));
    }
    c.rect(18, 19, 44, 24, screenShade(ArtRamp::kGold, 6));
    c.rect(19, 20, 42, 22, ArtRamp::kParchment + 3);
    const int ink = ArtRamp::kInk + 1;
    c.text(40 - ArtCanvas::textWidth("Map") / 2, 21, "Map", ink);
    c.text(40 - ArtCanvas::textWidth("key =") / 2, 31, "key =", ink);
    return c;
}

// The minimap's surround, drawn over it at (223, 3): the backdrop's own
// stone around the 7 by 7 cells (237 to 306, 12 to 67), so no piece of a
// map cell shows outside them, with a gold rim. The view's last column
// (x 223) is left as it is.
ArtCanvas screenMinimapSurround() {
    const ArtCanvas backdrop = screenBackdropCanvas();
    constexpr int kX = 223;
    constexpr int kY = 3;
    ArtCanvas c(317 - kX, 74 - kY);
    for (int y = 9; y < 74; ++y) {
        for (int x = 224; x < 317; ++x) {
            const bool inside = x >= 237 && x < 307 && y >= 12 && y < 68;
            if (!inside) c.pixel(x - kX, y - kY, backdrop.at(x, y));
        }
    }
    c.frame(236 - kX, 11 - kY, 72, 58, screenShade(ArtRamp::kGold, 9));
    return c;
}

// "global.icn": 0 the view's top-left corner piece, 1-4 the party marker by
// facing, 5 the map recess's cover while the automap is off, 6 the
// minimap's surround, 7 the panel over the buttons behind a yes or no, 8
// the highlight around a portrait, 15 the outdoor minimap's ground before
// any cell is seen; 9 to 14 are drawn nowhere and left empty.
Bytes screenGlobalIcons() {
    std::vector<SpriteFrame> frames;
    ArtCanvas corner(10, 10);
    corner.rect(0, 0, 10, 2, screenShade(ArtRamp::kGold, 9));
    corner.rect(0, 0, 2, 10, screenShade(ArtRamp::kGold, 9));
    corner.rect(0, 0, 10, 1, screenShade(ArtRamp::kGold, 13));
    corner.rect(0, 0, 1, 10, screenShade(ArtRamp::kGold, 13));
    corner.ellipse(3, 3, 1, 1, screenShade(ArtRamp::kGold, 15));
    frames.push_back(artFrame(corner));
    for (int facing = 0; facing < 4; ++facing) frames.push_back(artFrame(screenMarker(facing)));
    frames.push_back(artFrame(screenMapShutters()));
    frames.push_back(artFrame(screenMinimapSurround()));
    ArtCanvas panel(80, 66, screenShade(ArtRamp::kStone, 5));
    for (int y = 0; y < 66; ++y) {
        for (int x = 0; x < 80; ++x) {
            if (artNoise(x / 3, y / 2, 73) < 40) panel.pixel(x, y, screenShade(ArtRamp::kStone, 4));
        }
    }
    panel.frame(0, 0, 80, 66, screenShade(ArtRamp::kStone, 2));
    panel.frame(1, 1, 78, 64, screenShade(ArtRamp::kStone, 8));
    frames.push_back(artFrame(panel));
    ArtCanvas highlight(32, 32);
    highlight.frame(0, 0, 32, 32, screenShade(ArtRamp::kGold, 15));
    for (const int x : {0, 30}) {
        for (const int y : {0, 30}) highlight.rect(x, y, 2, 2, screenShade(ArtRamp::kFire, 13));
    }
    frames.push_back(artFrame(highlight));
    for (int k = 9; k < 15; ++k) frames.push_back(artFrame(ArtCanvas(1, 1)));
    ArtCanvas unseen(70, 56, screenShade(ArtRamp::kInk, 1));
    for (int y = 0; y < 56; y += 8) unseen.rect(0, y, 70, 1, screenShade(ArtRamp::kInk, 3));
    for (int x = 0; x < 70; x += 10) unseen.rect(x, 0, 1, 56, screenShade(ArtRamp::kInk, 3));
    frames.push_back(artFrame(unseen));
    return artSprite(frames);
}

// "confirm.icn": the answers to a question, "Yes" (0 raised, 1 pressed)
// and "No" (2 and 3), two buttons side by side 25 pixels apart.
Bytes screenConfirmButtons() {
    std::vector<SpriteFrame> frames;
    for (const char* answer : {"Yes", "No"}) {
        for (const bool pressed : {false, true}) {
            ArtCanvas c = artButton(24, 14, pressed);
            const int shift = pressed ? 1 : 0;
            c.shadowText((24 - ArtCanvas::textWidth(answer)) / 2 + shift, 3 + shift, answer,
                         screenShade(ArtRamp::kGold, 15), screenShade(ArtRamp::kInk, 0));
            frames.push_back(artFrame(c));
        }
    }
    return artSprite(frames);
}

// "restorex.icn": the empty portrait strip, drawn at (8, 149) before the
// faces and gems so that a place left free (a member who ran from a fight)
// shows the bench and not the face it held. It is the backdrop's own bench
// over the whole strip: the six places with their highlight (x 9 to 220,
// y 149 to 180) and the gems under them (down to y 187), as wide as the
// bench.
Bytes screenEmptyPortraitStrip() {
    constexpr int kX = 8;
    constexpr int kY = 149;
    constexpr int kWidth = 216;
    constexpr int kHeight = 39;
    const ArtCanvas backdrop = screenBackdropCanvas();
    ArtCanvas c(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) c.pixel(x, y, backdrop.at(kX + x, kY + y));
    }
    return artSprite({artFrame(c)});
}

// "charpow.icn": a star burst of growing size.
Bytes screenHitSplats() {
    std::vector<SpriteFrame> frames;
    for (int k = 0; k < 12; ++k) {
        const int size = 16 + 2 * (k % 4);
        ArtCanvas c(size, size);
        const int r = size / 2;
        for (int i = 0; i < 8; ++i) {
            const double a = i * 3.14159 / 4 + k * 0.2;
            c.line(r, r, r + int((r - 1) * std::cos(a)), r + int((r - 1) * std::sin(a)), screenShade(ArtRamp::kFire, 12));
        }
        c.ellipse(r, r, r / 2, r / 2, screenShade(ArtRamp::kBrick, 11));
        frames.push_back(artFrame(c));
    }
    return artSprite(frames);
}

// "spellfx.icn": sparkles over a portrait.
Bytes screenSparkles() {
    std::vector<SpriteFrame> frames;
    for (int k = 0; k < 4; ++k) {
        ArtCanvas c(30, 30);
        for (int i = 0; i < 6; ++i) {
            const int x = 3 + artNoise(i, k, 61) % 24;
            const int y = 3 + artNoise(i, k, 62) % 24;
            c.line(x - 2, y, x + 2, y, screenShade(ArtRamp::kGold, 15));
            c.line(x, y - 2, x, y + 2, screenShade(ArtRamp::kGold, 15));
        }
        frames.push_back(artFrame(c));
    }
    return artSprite(frames);
}

// "pow<n>.icn": a glowing bolt in three sizes.
Bytes screenBolt(int n) {
    static constexpr int kRamps[] = {ArtRamp::kFire, ArtRamp::kSky, ArtRamp::kGreen, ArtRamp::kViolet};
    std::vector<SpriteFrame> frames;
    for (const int size : {16, 12, 8}) {
        ArtCanvas c(size, size);
        c.ellipse(size / 2, size / 2, size / 2 - 1, size / 2 - 1, screenShade(kRamps[n % 4], 9));
        c.ellipse(size / 2, size / 2, size / 4, size / 4, screenShade(kRamps[n % 4], 15));
        frames.push_back(artFrame(c));
    }
    return artSprite(frames);
}

std::string screenTwoDigits(int n) { return std::string(n < 10 ? "0" : "") + std::to_string(n); }

}  // namespace

void addScreenArt(std::vector<CcMember>& members) {
    members.emplace_back("back.raw", screenBackdrop());
    const std::vector<Glyph> explore{Glyph::Bow,      Glyph::Star,     Glyph::Moon,      Glyph::Hammer,
                                     Glyph::Cross,    Glyph::Scroll,   Glyph::Map,       Glyph::Info,
                                     Glyph::Question, Glyph::Panel,    Glyph::TurnLeft,  Glyph::Forward,
                                     Glyph::TurnRight, Glyph::StepLeft, Glyph::Back,     Glyph::StepRight};
    const std::vector<Glyph> combat{Glyph::Swords,   Glyph::Star,     Glyph::Sword,     Glyph::Potion,
                                    Glyph::Run,      Glyph::Shield,   Glyph::Gear,      Glyph::Info,
                                    Glyph::Question, Glyph::Panel,    Glyph::TurnLeft,  Glyph::Forward,
                                    Glyph::TurnRight, Glyph::StepLeft, Glyph::Back,     Glyph::StepRight};
    members.emplace_back("main.icn", screenButtons(explore, false));
    members.emplace_back("combat.icn", screenButtons(combat, true));
    for (int n = 1; n <= 30; ++n) members.emplace_back("char" + screenTwoDigits(n) + ".fac", screenPartyFace(n));
    members.emplace_back("dse.fac", screenLostFaces());
    members.emplace_back("face4.fac", screenPersonFace(7));
    members.emplace_back("face105.fac", screenWardenFace());
    members.emplace_back("frame.fac", screenFaceFrame());
    members.emplace_back("border.icn", screenBorderIcons());
    members.emplace_back("fecp.brd", screenCornerMarks());
    members.emplace_back("bless.icn", screenBlessIcons());
    members.emplace_back("hpbars.icn", screenHitPointBars());
    members.emplace_back("global.icn", screenGlobalIcons());
    members.emplace_back("confirm.icn", screenConfirmButtons());
    members.emplace_back("restorex.icn", screenEmptyPortraitStrip());
    members.emplace_back("charpow.icn", screenHitSplats());
    members.emplace_back("spellfx.icn", screenSparkles());
    for (int n = 0; n < 16; ++n) members.emplace_back("pow" + std::to_string(n) + ".icn", screenBolt(n));
}

}  // namespace kestrin::test
