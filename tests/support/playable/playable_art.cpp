// The playable installation's art: canvases, the palette, and every picture
// and sprite drawn from a few shapes.
#include "support/playable/playable_art.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>

#include "support/audio/engine_data.h"
#include "support/data/small_formats.h"
#include "support/formats/font_image.h"
#include "support/front/title_data.h"

namespace kestrin::test {
namespace {

using Rgb = std::array<int, 3>;

// Draws the playable installation's art in code and hands it out as named archive members. Shapes
// and text go onto canvases of palette indices, where a value below zero is a clear pixel; colours
// are picked as a ramp plus a level, and the palette is mixed from the same ramps. A finished
// canvas leaves either as raw bytes or as frames built into a sprite. The last function gathers
// everything and keeps it for the life of the process, so the drawing has to give the same result
// for the same input.
const fixtures::FntImage& artFont() {
    static const fixtures::FntImage font = fixtures::FntImage::legible();
    return font;
}

// Each ramp from its darkest to its lightest colour (6-bit components).
struct ArtRampColours {
    int first;
    Rgb dark;
    Rgb light;
};

// Components run from 0 to 63. Each row fills sixteen consecutive palette entries from its first
// index, so the ramps must start at least sixteen apart.
constexpr ArtRampColours kArtRamps[] = {
    {ArtRamp::kGrey, {0, 0, 0}, {63, 63, 63}},      {ArtRamp::kInk, {3, 2, 1}, {16, 12, 8}},
    {ArtRamp::kStone, {6, 7, 9}, {46, 48, 52}},     {ArtRamp::kBrick, {10, 3, 2}, {58, 34, 24}},
    {ArtRamp::kGreen, {2, 8, 2}, {36, 60, 28}},     {ArtRamp::kSky, {6, 12, 30}, {44, 54, 63}},
    {ArtRamp::kSkin, {20, 10, 6}, {63, 50, 40}},    {ArtRamp::kGold, {18, 10, 0}, {63, 58, 20}},
    {ArtRamp::kViolet, {10, 2, 14}, {50, 36, 60}},  {ArtRamp::kForest, {1, 6, 3}, {20, 40, 16}},
    {ArtRamp::kWater, {2, 10, 16}, {30, 56, 60}},   {ArtRamp::kFire, {24, 4, 0}, {63, 56, 16}},
    {ArtRamp::kWood, {10, 5, 2}, {44, 30, 16}},     {ArtRamp::kSteel, {8, 10, 12}, {54, 58, 62}},
};

// The parchment of the dialog windows: light at 144, dark brown at 175.
constexpr Rgb kArtParchmentLight{60, 54, 40};
constexpr Rgb kArtParchmentDark{16, 9, 3};

// Dividing by steps - 1 makes the last step land exactly on `b`; `steps` must therefore be at
// least 2. The product comes before the division to keep precision: 6 to 46 at step 2 of 16 gives
// 6 + 80 / 15 = 11.
Rgb artMix(const Rgb& a, const Rgb& b, int step, int steps) {
    Rgb out{};
    for (std::size_t c = 0; c < 3; ++c) out[c] = a[c] + (b[c] - a[c]) * step / (steps - 1);
    return out;
}

const std::array<Rgb, 256>& artColours() {
    static const std::array<Rgb, 256> colours = [] {
        // Entries that no ramp covers stay black.
        std::array<Rgb, 256> all{};
        for (const ArtRampColours& ramp : kArtRamps) {
            for (int level = 0; level < 16; ++level) {
                all[std::size_t(ramp.first + level)] = artMix(ramp.dark, ramp.light, level, 16);
            }
        }
        // Unlike the ramps, the parchment darkens as the index rises, so a larger offset from
        // kParchment means a darker shade.
        for (int i = 0; i < 32; ++i) {
            all[std::size_t(ArtRamp::kParchment + i)] = artMix(kArtParchmentLight, kArtParchmentDark, i, 32);
        }
        return all;
    }();
    return colours;
}

// ---------------------------------------------------------------- the title

constexpr int kArtScreenWidth = 320;
constexpr int kArtScreenHeight = 200;

// The key that goes on from the title picture. The title's screens draw
// their windows over the picture, which stays the same under all of them:
// the prompt stands, in two short rows, where the menu, the other menu, the
// slot chooser and the question before a slot is replaced all cover it
// (x 99 to 207, y 59 to 125). The scroll at the foot of the name entry,
// the difficulty and the notices leaves it in view: no place lies under
// both that scroll and the other menu.
void artTitlePrompt(ArtCanvas& c) {
    int y = 92;
    for (const char* row : {"Press any key", "to continue"}) {
        c.shadowText((kArtScreenWidth - ArtCanvas::textWidth(row)) / 2, y, row, ArtRamp::shade(ArtRamp::kGrey, 15),
                     ArtRamp::shade(ArtRamp::kInk, 0));
        // Glyphs are 8 rows high, and a descender and the shadow add one each, so a step of 11
        // keeps the two rows from touching.
        y += 11;
    }
}

// Rolling hills against an evening sky, a keep on the hill, the game's name
// large in gold, and the key that goes on.
ArtCanvas artTitlePicture() {
    ArtCanvas c(kArtScreenWidth, kArtScreenHeight, 0);
    // The sky brightens one level every ten rows, from 2 at the top to 13 at row 119.
    for (int y = 0; y < 120; ++y) c.rect(0, y, kArtScreenWidth, 1, ArtRamp::shade(ArtRamp::kSky, 2 + y * 12 / 120));
    // Stars in the dark upper sky.
    for (int i = 0; i < 60; ++i) {
        // Noise runs from 0 to 255, so scaling by n / 256 gives 0 to n - 1 at most and the stars
        // stay on the picture and above row 50. The second argument separates the draws for x, y
        // and brightness.
        const int x = artNoise(i, 1, 7) * kArtScreenWidth / 256;
        const int y = artNoise(i, 2, 7) * 50 / 256;
        c.pixel(x, y, ArtRamp::shade(ArtRamp::kGrey, 12 + artNoise(i, 3, 7) % 4));
    }
    // A pale moon.
    c.ellipse(262, 34, 12, 12, ArtRamp::shade(ArtRamp::kGold, 15));
    // Sky painted over part of the disc leaves a crescent. Level 4 is the sky's own shade in rows
    // 20 to 29.
    c.ellipse(267, 30, 10, 10, ArtRamp::shade(ArtRamp::kSky, 4));
    // Far mountains, then the near hills.
    for (int x = 0; x < kArtScreenWidth; ++x) {
        // The ridge never falls below row 104, while the sky reaches row 119, so no unpainted gap
        // can show between them.
        const int far = 96 - int(18 * std::abs(std::sin(x * 0.021)) + 8 * std::sin(x * 0.07));
        c.rect(x, far, 1, 200 - far, ArtRamp::shade(ArtRamp::kStone, 4));
        const int near = 128 - int(14 * std::sin(x * 0.013 + 1.0) + 5 * std::sin(x * 0.05));
        for (int y = near; y < kArtScreenHeight; ++y) {
            // The hill lightens one level every 12 rows below its crest, and about one pixel in
            // six is a level lighter still. At x 44 the crest is row 110, so a speckled pixel in
            // row 199 comes to 2 + 7 + 1 = 10 and is capped at 9.
            const int level = 2 + (y - near) / 12 + (artNoise(x, y, 3) < 40 ? 1 : 0);
            c.pixel(x, y, ArtRamp::shade(ArtRamp::kForest, std::min(level, 9)));
        }
    }
    // A keep with two towers on the left hill.
    const int stone = ArtRamp::shade(ArtRamp::kStone, 2);
    c.rect(40, 88, 44, 32, stone);
    c.rect(34, 74, 14, 46, stone);
    c.rect(76, 74, 14, 46, stone);
    // Battlements three rows high stand directly on the walls: from row 71 on the towers, whose
    // tops are at 74, and from row 85 on the middle, whose top is at 88.
    for (int x = 34; x < 90; x += 4) c.rect(x, x < 48 || x >= 76 ? 71 : 85, 2, 3, stone);
    for (const int x : {39, 81, 60}) c.rect(x, x == 60 ? 96 : 82, 3, 5, ArtRamp::shade(ArtRamp::kGold, 13));
    // The name, with a dark outline, and the key that goes on.
    const std::string name = "WORLD OF VORN";
    const int scale = 3;
    const int x = (kArtScreenWidth - ArtCanvas::textWidth(name, scale)) / 2;
    // The outline is the whole name stamped at offsets of two pixels in every direction. It must
    // be drawn before the gold copy, which covers the middle of it.
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) c.text(x + dx * 2, 22 + dy * 2, name, ArtRamp::shade(ArtRamp::kInk, 0), scale);
    }
    c.text(x, 22, name, ArtRamp::shade(ArtRamp::kGold, 14), scale);
    const std::string subtitle = "Hollin and Umbrane";
    c.shadowText((kArtScreenWidth - ArtCanvas::textWidth(subtitle)) / 2, 50, subtitle,
                 ArtRamp::shade(ArtRamp::kGold, 11), ArtRamp::shade(ArtRamp::kInk, 0));
    artTitlePrompt(c);
    return c;
}

// The credits' backdrop: dark parchment with a border.
ArtCanvas artCreditsPicture() {
    // Offset 26 of the parchment works out at 24, 17, 9 in six-bit components; the speckles two
    // entries further on are a little darker.
    ArtCanvas c(kArtScreenWidth, kArtScreenHeight, ArtRamp::kParchment + 26);
    for (int y = 0; y < kArtScreenHeight; ++y) {
        for (int x = 0; x < kArtScreenWidth; ++x) {
            if (artNoise(x, y, 11) < 24) c.pixel(x, y, ArtRamp::kParchment + 28);
        }
    }
    c.frame(4, 4, kArtScreenWidth - 8, kArtScreenHeight - 8, ArtRamp::shade(ArtRamp::kGold, 9));
    c.frame(6, 6, kArtScreenWidth - 12, kArtScreenHeight - 12, ArtRamp::shade(ArtRamp::kGold, 6));
    return c;
}

// A flickering torch in the title's top-left corner (the animation's
// corner stays within 9 by 9 pixels).
Bytes artTorch(unsigned frames, int seed) {
    std::vector<SpriteFrame> out;
    for (unsigned k = 0; k < frames; ++k) {
        ArtCanvas c(8, 9);
        c.rect(3, 6, 2, 3, ArtRamp::shade(ArtRamp::kWood, 6));
        // The flame leans -1, 0, 1 in turn, and the seed shifts where the cycle starts: seed 0
        // begins at -1, seed 1 at 0. Its centre stays between x 3 and 5, so the flame fits the
        // canvas at every lean.
        const int lean = int((k + unsigned(seed)) % 3) - 1;
        c.ellipse(4 + lean, 3, 2, 3, ArtRamp::shade(ArtRamp::kFire, 8 + int(k % 3) * 2));
        c.ellipse(4 + lean, 4, 1, 1, ArtRamp::shade(ArtRamp::kGold, 15));
        out.push_back(artFrame(c));
    }
    return artSprite(out);
}


// The chooser's marks: small gems, lit when pressed.
Bytes artMarks(std::size_t frames) {
    std::vector<SpriteFrame> out;
    for (std::size_t k = 0; k < frames; ++k) {
        ArtCanvas c(7, 7);
        c.ellipse(3, 3, 3, 3, ArtRamp::shade(ArtRamp::kGold, 6));
        // Even frames are unlit and odd ones lit, the same raised-then-pressed order as the
        // labelled buttons.
        c.ellipse(3, 3, 2, 2, ArtRamp::shade(k % 2 == 0 ? ArtRamp::kBrick : ArtRamp::kFire, 10));
        c.pixel(2, 2, ArtRamp::shade(ArtRamp::kGrey, 15));
        out.push_back(artFrame(c));
    }
    return artSprite(out);
}

// The mouse pointer: a white arrow with a dark edge.
Bytes artPointer() {
    ArtCanvas c(7, 10);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x <= y && x < 6; ++x) {
            c.pixel(x, y, x == 0 || x == y ? ArtRamp::shade(ArtRamp::kGrey, 1) : ArtRamp::shade(ArtRamp::kGrey, 15));
        }
    }
    c.line(0, 7, 3, 7, ArtRamp::shade(ArtRamp::kGrey, 1));
    c.line(3, 7, 5, 9, ArtRamp::shade(ArtRamp::kGrey, 1));
    return artSprite({artFrame(c)});
}

void artTitleMembers(std::vector<CcMember>& members) {
    const TitleData title;
    members.emplace_back(title.name("TITLE_PALETTE"), artPalette());
    members.emplace_back(title.name("TITLE_BACKGROUND"), artTitlePicture().raw());
    members.emplace_back(title.name("CREDITS_BACKGROUND"), artCreditsPicture().raw());
    // The title data sets how many frames each torch has, and the torch's index serves as its seed
    // so that neighbours don't lean in step.
    for (std::size_t k = 0; k < title.animationFrames.size(); ++k) {
        members.emplace_back(title.name("TITLE_ANIMATIONS", k), artTorch(title.animationFrames[k], int(k)));
    }
    // The labels of the TITLE buttons in table order (New, Load, Credits,
    // Other), of the two intro buttons of the other menu (Umbrane, Hollin)
    // and of its ending rows (Umbrane, Hollin, World).
    members.emplace_back(title.name("TITLE_BUTTONS"),
                         artButtons(100, 18, {"New Game", "Load Game", "Credits", "Other"}, 8));
    // Each label makes two frames, so the five labels here fill exactly ten.
    members.emplace_back(title.name("OTHER_BUTTONS"),
                         artButtons(100, 18,
                                    {"Umbrane Intro", "Hollin Intro", "Umbrane Ending", "Hollin Ending", "World Ending"},
                                    10));
    // One blank key for every control-panel button, labelled by the panel's
    // text (the buttons are 96 by 14).
    members.emplace_back(title.name("PANEL_SPRITES"), artButtons(96, 14, {""}, 2));
    members.emplace_back(title.name("DIFFICULTY_BUTTONS"), artButtons(90, 20, {"Adventurer", "Warrior"}, 4));
    members.emplace_back(title.name("CHOOSER_SPRITES"), artMarks(6));
    members.emplace_back("mouse.icn", artPointer());
}

}  // namespace

// ------------------------------------------------------------------ canvas

ArtCanvas::ArtCanvas(int w, int h, int fill)
    : width(w), height(h), pixels(std::size_t(w) * std::size_t(h), fill) {}

// Every shape and letter is drawn through this check, so they may hang over the edges and are
// simply cut off there.
void ArtCanvas::pixel(int x, int y, int colour) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)] = colour;
}

// Outside the canvas reads as -1, the same as a clear pixel, which lets cropping and pasting run
// past the edges.
int ArtCanvas::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return -1;
    return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)];
}

void ArtCanvas::rect(int x, int y, int w, int h, int colour) {
    for (int row = y; row < y + h; ++row) {
        for (int column = x; column < x + w; ++column) pixel(column, row, colour);
    }
}

void ArtCanvas::frame(int x, int y, int w, int h, int colour) {
    rect(x, y, w, 1, colour);
    rect(x, y + h - 1, w, 1, colour);
    rect(x, y, 1, h, colour);
    rect(x + w - 1, y, 1, h, colour);
}

void ArtCanvas::line(int x0, int y0, int x1, int y1, int colour) {
    // One step per pixel of the longer axis leaves no holes in the line. Equal end points give
    // zero steps, which the loop draws as a single pixel without dividing by zero.
    const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    for (int i = 0; i <= steps; ++i) {
        const int x = steps == 0 ? x0 : x0 + (x1 - x0) * i / steps;
        const int y = steps == 0 ? y0 : y0 + (y1 - y0) * i / steps;
        pixel(x, y, colour);
    }
}

void ArtCanvas::ellipse(int cx, int cy, int rx, int ry, int colour) {
    for (int y = -ry; y <= ry; ++y) {
        for (int x = -rx; x <= rx; ++x) {
            // The ellipse equation multiplied out to stay in integers. With radii 2 and 3, the
            // point (2, 0) gives 36 <= 36 and is painted, (2, 1) gives 40 and is not. Equal radii
            // above 181 would overflow a 32-bit int at the corners of the box.
            if (rx == 0 || ry == 0 || x * x * ry * ry + y * y * rx * rx <= rx * rx * ry * ry) {
                pixel(cx + x, cy + y, colour);
            }
        }
    }
}

// Has to advance exactly as text() does, fixed space of 4 included, or centred labels would drift.
// The mask keeps the code within 0 to 127 for the font tables.
int ArtCanvas::textWidth(const std::string& words, int scale) {
    int width = 0;
    for (const char ch : words) {
        const auto code = std::uint8_t(ch & 0x7F);
        width += (code == ' ' ? 4 : artFont().advances[0][code]) * scale;
    }
    return width;
}

int ArtCanvas::text(int x, int y, const std::string& words, int colour, int scale) {
    const int start = x;
    for (const char ch : words) {
        const auto code = std::uint8_t(ch & 0x7F);
        // These letters are set one font row lower so that their tails hang below the line; at a
        // larger scale the drop grows with it.
        const int drop = code == 'g' || code == 'p' || code == 'q' || code == 'y' ? scale : 0;
        const fixtures::GlyphPicture& glyph = artFont().glyphs[0][code];
        for (int row = 0; row < 8; ++row) {
            for (int column = 0; column < 8; ++column) {
                if (glyph[std::size_t(row * 8 + column)] != 0) {
                    rect(x + column * scale, y + drop + row * scale, scale, scale, colour);
                }
            }
        }
        x += (code == ' ' ? 4 : artFont().advances[0][code]) * scale;
    }
    // The distance advanced, equal to textWidth() for the same words and scale, even where letters
    // were cut off at the edge.
    return x - start;
}

// The shadow goes down first so that the words cover it. Its offset is one pixel whatever the
// scale.
void ArtCanvas::shadowText(int x, int y, const std::string& words, int colour, int shadow, int scale) {
    text(x + 1, y + 1, words, shadow, scale);
    text(x, y, words, colour, scale);
}

void ArtCanvas::paste(const ArtCanvas& other, int x, int y) {
    for (int row = 0; row < other.height; ++row) {
        for (int column = 0; column < other.width; ++column) {
            const int value = other.at(column, row);
            // Clear pixels are skipped, so whatever lies beneath them shows through.
            if (value >= 0) pixel(x + column, y + row, value);
        }
    }
}

Bytes ArtCanvas::raw() const {
    Bytes out;
    out.reserve(pixels.size());
    // Bytes have no value for clear, so clear pixels become entry 0. Rows follow one another
    // without a header: a 320 by 200 picture gives 64000 bytes.
    for (const int value : pixels) out.push_back(std::uint8_t(std::max(value, 0)));
    return out;
}

// A hash of its arguments from 0 to 255, with no state, so the art comes out the same on every
// run. The arithmetic is unsigned because it relies on wrapping around.
int artNoise(int x, int y, int seed) {
    std::uint32_t h = std::uint32_t(x) * 374761393U + std::uint32_t(y) * 668265263U + std::uint32_t(seed) * 2246822519U;
    h = (h ^ (h >> 13)) * 1274126177U;
    return int((h ^ (h >> 16)) & 0xFF);
}

ArtCanvas artButton(int width, int height, bool pressed) {
    ArtCanvas c(width, height, ArtRamp::shade(ArtRamp::kWood, pressed ? 5 : 7));
    // Pressing swaps the edges: a raised button is light at the top and left, a pressed one dark
    // there and light at the bottom and right, so it looks sunken.
    const int light = ArtRamp::shade(ArtRamp::kWood, pressed ? 3 : 11);
    const int dark = ArtRamp::shade(ArtRamp::kWood, pressed ? 11 : 2);
    c.rect(0, 0, width, 1, light);
    c.rect(0, 0, 1, height, light);
    c.rect(0, height - 1, width, 1, dark);
    c.rect(width - 1, 0, 1, height, dark);
    return c;
}

std::pair<SpriteFrame, SpriteFrame> artLabelledButton(int width, int height, const std::string& label) {
    std::pair<SpriteFrame, SpriteFrame> frames;
    for (int pressed = 0; pressed < 2; ++pressed) {
        ArtCanvas c = artButton(width, height, pressed != 0);
        // The pressed label moves one pixel right and down with the button. On a button 18 high
        // the text starts at row 5 raised and row 6 pressed.
        const int x = (width - ArtCanvas::textWidth(label)) / 2 + pressed;
        const int y = (height - 8) / 2 + pressed;
        c.shadowText(x, y, label, ArtRamp::shade(ArtRamp::kGold, 15), ArtRamp::shade(ArtRamp::kInk, 0));
        (pressed ? frames.second : frames.first) = artFrame(c);
    }
    return frames;
}

// Frames alternate raised and pressed, label by label. When `frames` asks for more, the first
// label's pair repeats, so one label and six frames show that pair three times; when it asks for
// fewer, the rest are cut. Padding needs at least one label to copy from.
Bytes artButtons(int width, int height, const std::vector<std::string>& labels, std::size_t frames) {
    std::vector<SpriteFrame> out;
    for (const std::string& label : labels) {
        const auto [raised, pressed] = artLabelledButton(width, height, label);
        out.push_back(raised);
        out.push_back(pressed);
    }
    while (out.size() < frames) out.push_back(out[out.size() % 2]);
    out.resize(frames);
    return artSprite(out);
}

ArtBox artInkedBox(const ArtCanvas& canvas) {
    // The bounds start inside out, so the first painted pixel sets all four. If `bottom` is still
    // -1 at the end, nothing was painted and the default box is returned.
    int left = canvas.width;
    int right = -1;
    int top = canvas.height;
    int bottom = -1;
    for (int y = 0; y < canvas.height; ++y) {
        for (int x = 0; x < canvas.width; ++x) {
            if (canvas.at(x, y) < 0) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (bottom < 0) return {};
    return {left, top, right - left + 1, bottom - top + 1};
}

ArtCanvas artCrop(const ArtCanvas& canvas, const ArtBox& box) {
    ArtCanvas out(box.width, box.height);
    for (int y = 0; y < box.height; ++y) {
        // A box reaching past the canvas gives clear pixels there, since at() answers -1.
        for (int x = 0; x < box.width; ++x) out.pixel(x, y, canvas.at(box.left + x, box.top + y));
    }
    return out;
}

Bytes artHum(std::size_t samples, int amplitude, double step, std::size_t fade) {
    std::vector<std::uint8_t> pcm(samples);
    for (std::size_t i = 0; i < pcm.size(); ++i) {
        // The last `fade` samples fall off in a straight line; zero means no fade. Of 1000 samples
        // with a fade of 100, sample 900 is still at full level, 950 at half and 999 at a
        // hundredth.
        const double level = fade == 0 ? 1.0 : std::min(1.0, double(pcm.size() - i) / double(fade));
        // Silence is 128 in unsigned eight-bit sound, so the amplitude must not exceed 127 or the
        // samples wrap round. `step` is the angle in radians from one sample to the next.
        pcm[i] = std::uint8_t(128 + int(amplitude * level * std::sin(double(i) * step)));
    }
    return vocFor(7, pcm);
}

SpriteFrame artFrame(const ArtCanvas& canvas, int xOffset, int yOffset) {
    SpriteFrame frame;
    frame.first.picture = canvas.picture();
    // Offsets are stored as unsigned 16-bit values, so a negative one wraps: -1 becomes 65535.
    frame.first.xOffset = std::uint16_t(xOffset);
    frame.first.yOffset = std::uint16_t(yOffset);
    return frame;
}

Bytes artSprite(const std::vector<SpriteFrame>& frames, std::size_t padTo) {
    SpriteFile file;
    file.frames = frames;
    // Without padding the file is built as it stands. No frames at all must also leave here,
    // because the padding below takes a remainder by their number.
    if (padTo <= frames.size() || frames.empty()) return file.build();
    // Frames past the drawn ones show them again from their own cells; each
    // costs its table entry and an empty cell.
    SpriteFrame empty;
    empty.first.picture = SpritePicture::solid(1, 1, -1);
    file.frames.resize(padTo, empty);
    // Taken after the resize, so that the offsets are those of the file with its padding frames in
    // place.
    const auto offsets = file.cellOffsets();
    for (std::size_t k = 0; k < padTo; ++k) {
        if (k < frames.size()) {
            file.offsetOverrides.emplace_back();
        } else {
            // The padding cycles through the drawn frames: with 3 drawn and a total of 8, frame 3
            // shows 0, frame 4 shows 1 and frame 7 shows 1 again.
            file.offsetOverrides.emplace_back(offsets[k % frames.size()].first, std::nullopt);
        }
    }
    return file.build();
}

// The clamp keeps a level that is too low or too high within its own ramp instead of running into
// a neighbour's colours.
int ArtRamp::shade(int ramp, int level) { return ramp + std::clamp(level, 0, 15); }

Bytes artPalette() {
    return sixBitPalette([](int index, int channel) {
        return std::uint8_t(artColours()[std::size_t(index)][std::size_t(channel)]);
    });
}

std::uint32_t artTitleRgb(int x, int y) {
    // Drawn on the first call and kept, as tests may ask for many pixels. A point outside the
    // picture reads as entry 0.
    static const ArtCanvas title = artTitlePicture();
    const Rgb& rgb = artColours()[std::size_t(std::max(title.at(x, y), 0))];
    // Six-bit components times 4, packed as 0xRRGGBB. The name's gold, level 14, is 60, 54, 18 and
    // gives 0xF0D848.
    return std::uint32_t(rgb[0] * 4) << 16 | std::uint32_t(rgb[1] * 4) << 8 | std::uint32_t(rgb[2] * 4);
}

std::vector<std::pair<int, int>> artTitlePromptPixels() {
    // The prompt alone on a clear canvas, drawn by the same function as in the title picture, so
    // the positions agree with it. The shadow's pixels count too.
    ArtCanvas prompt(kArtScreenWidth, kArtScreenHeight);
    artTitlePrompt(prompt);
    std::vector<std::pair<int, int>> pixels;
    for (int y = 0; y < prompt.height; ++y) {
        for (int x = 0; x < prompt.width; ++x) {
            if (prompt.at(x, y) >= 0) pixels.emplace_back(x, y);
        }
    }
    return pixels;
}

std::vector<std::uint32_t> artBackdropRgb() {
    std::vector<std::uint32_t> colours;
    for (const int level : {3, 6, 7, 8}) {
        // Level 3, for example, is 14, 15, 17 in six bits and becomes 0x383C44.
        const Rgb& rgb = artColours()[std::size_t(ArtRamp::shade(ArtRamp::kStone, level))];
        colours.push_back(std::uint32_t(rgb[0] * 4) << 16 | std::uint32_t(rgb[1] * 4) << 8 | std::uint32_t(rgb[2] * 4));
    }
    return colours;
}

const std::vector<CcMember>& playableArtMembers(const std::vector<unsigned>& monsterImages) {
    // Drawn once per process and set of monsters: every test that writes the
    // installation asks for the same art.
    static std::mutex guard;
    // Keyed by the list as given, so the same images in another order are drawn again. Entries are
    // never removed and a map doesn't move its elements, so the returned references stay valid
    // while other sets are added.
    static std::map<std::vector<unsigned>, std::vector<CcMember>> drawn;
    // Held while drawing as well, so a second thread asking for the same set waits for it rather
    // than drawing it twice.
    const std::lock_guard<std::mutex> lock(guard);
    const auto found = drawn.find(monsterImages);
    if (found != drawn.end()) return found->second;
    std::vector<CcMember> members;
    members.emplace_back("fnt", artFont().english());
    members.emplace_back("kv4.pal", artPalette());
    artTitleMembers(members);
    addSceneArt(members, monsterImages);
    addScreenArt(members);
    addDialogArt(members);
    addMapArt(members);
    return drawn.emplace(monsterImages, std::move(members)).first->second;
}

}  // namespace kestrin::test
