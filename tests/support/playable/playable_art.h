// The art of the playable installation, drawn in code so that a person who
// tries the program without a game of their own sees something legible and
// recognisable: a font with real letters, palettes of colour ramps, a title
// picture that names the game and says which key goes on, labelled menu
// buttons, walls with a brick pattern that darken with distance, floor and
// sky, a monster with an attack pose, faces for the party and icons for the
// game screen's buttons. Every member replaces the plain fixture block of
// the same name in both archives; nothing here is read back by a test as
// exact pixels, so the pictures may change freely.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/data/cc_archive_file.h"
#include "support/data/sprite_writer.h"

namespace kestrin::test {

// A picture being drawn: 8-bit colours, −1 transparent, clipped drawing.
struct ArtCanvas {
    ArtCanvas(int width, int height, int fill = -1);

    void pixel(int x, int y, int colour);
    int at(int x, int y) const;
    void rect(int x, int y, int width, int height, int colour);
    void frame(int x, int y, int width, int height, int colour);
    void line(int x0, int y0, int x1, int y1, int colour);
    void ellipse(int cx, int cy, int rx, int ry, int colour);
    // Text in the installation's own font (size 0), each pixel `scale`
    // pixels wide and high; the width drawn.
    int text(int x, int y, const std::string& words, int colour, int scale = 1);
    static int textWidth(const std::string& words, int scale = 1);
    // Text with a one-pixel shadow below and to the right.
    void shadowText(int x, int y, const std::string& words, int colour, int shadow, int scale = 1);
    // Paints `other` at (x, y), its transparent pixels left out.
    void paste(const ArtCanvas& other, int x, int y);

    SpritePicture picture() const { return SpritePicture(width, height, pixels); }
    Bytes raw() const;  // every pixel, transparency as colour 0

    int width;
    int height;
    std::vector<int> pixels;
};

// Colour ramps of the playable palettes: ramp r holds 16 shades, dark to
// light, at 16 r to 16 r + 15. The dialog outline's colours (144 to 175)
// are one parchment ramp of 32 from light to dark, and the default text
// colour (25) is a dark ink that reads on it.
struct ArtRamp {
    static constexpr int kGrey = 0;
    static constexpr int kInk = 16;
    static constexpr int kStone = 32;
    static constexpr int kBrick = 48;
    static constexpr int kGreen = 64;
    static constexpr int kSky = 80;
    static constexpr int kSkin = 96;
    static constexpr int kGold = 112;
    static constexpr int kViolet = 128;
    static constexpr int kParchment = 144;  // 32 shades, light to dark
    static constexpr int kForest = 176;
    static constexpr int kWater = 192;
    static constexpr int kFire = 208;
    static constexpr int kWood = 224;
    static constexpr int kSteel = 240;

    // Shade 0 (dark) to 15 (light) of a ramp.
    static int shade(int ramp, int level);
};

// The palette of the game screen ("kv4.pal") and of the title, 6-bit.
Bytes artPalette();

// Deterministic texture noise, 0 to 255.
int artNoise(int x, int y, int seed);
// A wooden button, its bevel lit from the top left when raised and from
// the bottom right when pressed.
ArtCanvas artButton(int width, int height, bool pressed);
// A button labelled in its middle: raised, then pressed.
std::pair<SpriteFrame, SpriteFrame> artLabelledButton(int width, int height, const std::string& label);
// Labelled buttons, each raised then pressed, the pairs repeated up to
// `frames` frames.
Bytes artButtons(int width, int height, const std::vector<std::string>& labels, std::size_t frames);
// A box on a canvas.
struct ArtBox {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};
// The smallest box that holds every inked (not transparent) pixel of a
// canvas; width 0 when none is inked.
ArtBox artInkedBox(const ArtCanvas& canvas);
// The part of a canvas inside a box that lies on it.
ArtCanvas artCrop(const ArtCanvas& canvas, const ArtBox& box);
// A voice of our own: a hum of `samples` eight-bit samples whose phase
// moves `step` radians a sample, `amplitude` either side of silence, faded
// out over its last `fade` samples.
Bytes artHum(std::size_t samples, int amplitude, double step, std::size_t fade = 0);
// One sprite frame of one cell with the canvas as its picture.
SpriteFrame artFrame(const ArtCanvas& canvas, int xOffset = 0, int yOffset = 0);
// With `padTo`, frames past the given ones repeat them (sharing their cells),
// for sprites the plain fixture gives more frames than the screens draw.
Bytes artSprite(const std::vector<SpriteFrame>& frames, std::size_t padTo = 0);

// The first-person view: skies, grounds, the town's walls, floor tiles,
// terrain and the monsters (playable_scene_art.cpp).
void addSceneArt(std::vector<CcMember>& members, const std::vector<unsigned>& monsterImages);

// Every member of the playable art, by name, for both archives.
// The game screen around the view: backdrop, buttons, faces, gems and
// indicators (playable_screen_art.cpp).
void addScreenArt(std::vector<CcMember>& members);
// The dialogs' buttons, labelled with their keys, and the character
// sheet's field emblems (playable_dialog_art.cpp).
void addDialogArt(std::vector<CcMember>& members);
// The town service pictures the installation's maps lead to, some of which
// the plain installation lacks: the smithy and the training hall
// (playable_service_art.cpp).
void addServiceArt(std::vector<CcMember>& members);
// The automap's and minimap's cell tiles, indoors and outdoors
// (playable_map_art.cpp).
void addMapArt(std::vector<CcMember>& members);
// The second-side intro the program plays at launch: its captions, pictures,
// sprites, voices and songs, under the names the synthetic executable gives
// them with `cfg` (VORN.CFG), into INTRO.CC's and UMBR.CC's members
// (playable_intro_art.cpp).
void addIntroArt(const Bytes& cfg, std::vector<CcMember>& intro, std::vector<CcMember>& umbr);
// The first-side intro the title's Other menu offers: its pictures,
// sprites, voices, song and typed caption under the names the synthetic
// executable gives them with `cfg`, and the scroll it unrolls, into
// VORN.CC's members (playable_hollin_intro_art.cpp).
void addHollinIntroArt(const Bytes& cfg, std::vector<CcMember>& vorn);
// The title picture's 8-bit RGB colour at (x, y) at full fade.
std::uint32_t artTitleRgb(int x, int y);
// The pixels (x, y) of the title picture that its "Press any key" prompt
// inks, shadow included.
std::vector<std::pair<int, int>> artTitlePromptPixels();
// The 8-bit RGB colours of the backdrop's stone, which no title picture
// uses: a screen showing many of them shows the game.
std::vector<std::uint32_t> artBackdropRgb();

// `monsterImages` are the image numbers whose sprites are drawn as monsters.
// Drawn once per process for each set of images.
const std::vector<CcMember>& playableArtMembers(const std::vector<unsigned>& monsterImages);

}  // namespace kestrin::test
