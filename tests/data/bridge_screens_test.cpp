// Service screens, portraits and full-screen pictures through the resource
// bridge: the areas each screen copies back, the frame counts it demands,
// bad draw contexts, the cursor, the rest-dream picture, RAW pictures,
// palettes and the blanked view.
#include "bridge_test_support.h"
#include "support/data/small_formats.h"

namespace kestrin::bridge_test {
namespace {

using test::SpritePicture;

using BridgeScreensTest = BridgeTest;

// A picture sprite of `frames` frames whose frame 0 is a solid block that
// overhangs the view window when drawn at (8, 8).
Bytes bigPicture(int frames, int colour) {
    // Drawn at (8, 8), the block would reach x 227 and y 147, while the view window ends at x 223
    // and y 139. It therefore overhangs by 4 columns and 8 rows.
    return solidSprite(frames, 220, 140, colour);
}

TEST_F(BridgeScreensTest, theViewWindowScreensCopyBackOnlyTheViewWindow) {
    // Each screen has its own colour, so a screen drawing another's sprite would be caught. Eight
    // is the frame count the tavern demands: a seven-frame sprite is left out in a later test.
    scene.vorn = {CcMember("tvrn1.twn", bigPicture(8, 1)), CcMember("bnkr1.twn", bigPicture(8, 2)),
                  CcMember("gild1.twn", bigPicture(8, 3)), CcMember("blck1.twn", bigPicture(8, 4))};
    VeltraVornBridge& bridge = open(0, 0);
    using Draw = void (VeltraVornBridge::*)(IndexedFrame&, VornSceneArchive);
    // Pointers to members let one loop run the same checks on four screens. The number beside each
    // is the colour of its sprite.
    const std::vector<std::pair<Draw, int>> screens = {{&VeltraVornBridge::drawTavern, 1},
                                                       {&VeltraVornBridge::drawBank, 2},
                                                       {&VeltraVornBridge::drawGuild, 3},
                                                       {&VeltraVornBridge::drawSmith, 4}};
    for (const auto& [draw, colour] : screens) {
        IndexedFrame frame = frameOf(0xEE);
        (bridge.*draw)(frame, VornSceneArchive::Vorn);
        // The first two points are opposite corners of the window. The next two lie just outside
        // it, one column to the right and one row below, where the block would have spilled
        // without the clipping.
        EXPECT_EQ(pixelAt(frame, 8, 8), colour);
        EXPECT_EQ(pixelAt(frame, 223, 139), colour);
        EXPECT_EQ(pixelAt(frame, 224, 50), 0xEE);
        EXPECT_EQ(pixelAt(frame, 50, 140), 0xEE);
        // The window is 216 by 132, or 28512 pixels. Matching the count exactly rules out stray
        // writes that the four sampled points would miss.
        EXPECT_EQ(changedPixels(frameOf(0xEE), frame).size(), 216u * 132u);
        // Drawing a screen writes pixels only and leaves the frame's palette all zero.
        EXPECT_EQ(frame.palette, (std::array<std::uint8_t, 768>{}));
    }
}

// The button sprite is 200 by 30 and starts at (86, 140), so uncut it would reach x 285 and y 169.
// It is cut at x 224 like the view, but its rows run on to 159, below the view window's last row
// of 139.
TEST_F(BridgeScreensTest, theTempleShowsItsButtonAboveRow160) {
    scene.vorn = {CcMember("tmpl1.twn", solidSprite(8, 10, 10, 1)), CcMember("esc.icn", solidSprite(2, 200, 30, 2))};
    VeltraVornBridge& bridge = open(0, 0);
    IndexedFrame frame = frameOf(0xEE);
    bridge.drawTemple(frame, VornSceneArchive::Vorn);
    EXPECT_EQ(pixelAt(frame, 8, 8), 1);
    EXPECT_EQ(pixelAt(frame, 86, 140), 2);
    EXPECT_EQ(pixelAt(frame, 223, 159), 2);
    EXPECT_EQ(pixelAt(frame, 224, 150), 0xEE);
    EXPECT_EQ(pixelAt(frame, 86, 160), 0xEE);
}

TEST_F(BridgeScreensTest, trainingWritesTheWholeFrameButOnlyAfterEverySpriteLoads) {
    // Three small blocks of different colours land at separate places, so each sprite can be
    // checked by one pixel.
    scene.vorn = {CcMember("trng1.twn", solidSprite(8, 4, 4, 1)), CcMember("train.icn", solidSprite(4, 4, 4, 2)),
                  CcMember("esc.icn", solidSprite(2, 4, 4, 3))};
    VeltraVornBridge& bridge = open(0, 0);
    IndexedFrame frame = frameOf(0xEE);
    bridge.drawTraining(frame, VornSceneArchive::Vorn);
    EXPECT_EQ(pixelAt(frame, 8, 8), 1);
    EXPECT_EQ(pixelAt(frame, 8, 140), 2);
    EXPECT_EQ(pixelAt(frame, 86, 140), 3);
    // Three blocks of 4 by 4 make 48 changed pixels. Everything else in the frame keeps its
    // earlier value.
    EXPECT_EQ(changedPixels(frameOf(0xEE), frame).size(), 3u * 16u);

    // This drops esc.icn, the last member in the list. The other two sprites still load, so an
    // untouched frame shows that nothing is drawn until all three are in hand.
    scene.vorn.pop_back();
    VeltraVornBridge& without = open(0, 0);
    IndexedFrame untouched = frameOf(0xEE);
    EXPECT_EQ(messageOf([&] { without.drawTraining(untouched, VornSceneArchive::Vorn); }),
              "Missing scene resource in installed CC archives: esc.icn");
    EXPECT_EQ(untouched.pixels, frameOf(0xEE).pixels);
}

TEST_F(BridgeScreensTest, screensRefuseBadContextsAndWrongFrameCounts) {
    // Seven frames is one short of what the tavern wants. The other screens' sprites are absent
    // altogether, so their context messages below also show that the frame is checked before any
    // sprite is looked up.
    scene.vorn = {CcMember("tvrn1.twn", solidSprite(7, 2, 2, 1))};
    VeltraVornBridge& bridge = open(0, 0);
    using Draw = void (VeltraVornBridge::*)(IndexedFrame&, VornSceneArchive);
    // The wording is matched exactly for each screen. The smith's message says Ironworks, unlike
    // the method's name.
    const std::vector<std::pair<Draw, std::string>> screens = {
        {&VeltraVornBridge::drawTavern, "Invalid Tavern draw context"},
        {&VeltraVornBridge::drawBank, "Invalid Bank draw context"},
        {&VeltraVornBridge::drawGuild, "Invalid Guild draw context"},
        {&VeltraVornBridge::drawSmith, "Invalid Ironworks draw context"},
        {&VeltraVornBridge::drawTemple, "Invalid Temple draw context"},
        {&VeltraVornBridge::drawTraining, "Invalid Training draw context"}};
    for (const auto& [draw, message] : screens) {
        // Two kinds of bad frame are tried: one with a row too few, and one whose dimensions are
        // right but whose pixel buffer is one byte short. Checking width and height alone would
        // let the second through.
        IndexedFrame low(320, 199);
        IndexedFrame shortFrame = frameOf(0);
        shortFrame.pixels.pop_back();
        // The init-capture is needed because draw is a structured binding, which a lambda cannot
        // capture by name before C++20.
        EXPECT_EQ(messageOf([&, draw = draw] { (bridge.*draw)(low, VornSceneArchive::Vorn); }), message);
        EXPECT_EQ(messageOf([&, draw = draw] { (bridge.*draw)(shortFrame, VornSceneArchive::Vorn); }), message);
    }
    // A picture of the wrong frame count is damaged: left out, the frame as
    // it was, and kept for the player.
    IndexedFrame frame = frameOf(0);
    // A damaged picture is handled unlike a bad context: the call returns normally, and the
    // failure is collected for takeLeftOutPictures.
    EXPECT_EQ(messageOf([&] { bridge.drawTavern(frame, VornSceneArchive::Vorn); }), "(no exception)");
    EXPECT_EQ(frame.pixels, frameOf(0).pixels);
    const std::vector<VornGameFolderError> left = bridge.takeLeftOutPictures();
    // An ASSERT, because the next line reads left[0] and must not run on an empty list.
    ASSERT_EQ(left.size(), 1u);
    EXPECT_STREQ(left[0].what(), "tvrn1.twn: Unexpected monster sprite frame count");
}

TEST_F(BridgeScreensTest, drawsAPortraitInItsFrame) {
    test::SpriteFile faces;
    // The default frames are dropped first, so that the file holds exactly the four pushed below
    // and frame k has colour 10 + k.
    faces.frames.clear();
    for (int k = 0; k < 4; ++k) {
        test::SpriteFrame f;
        f.first.picture = SpritePicture::solid(2, 2, 10 + k);
        faces.frames.push_back(f);
    }
    // The portrait number becomes part of the member name, 255 giving face255.fac. The surrounding
    // frame comes from frame.fac.
    scene.vorn = {CcMember("frame.fac", solidSprite(1, 20, 20, 1)), CcMember("face255.fac", faces.build())};
    VeltraVornBridge& bridge = open(0, 0);
    IndexedFrame frame = frameOf(0xEE);
    bridge.drawNpc(frame, 255, 3, VornSceneArchive::Vorn);
    EXPECT_EQ(pixelAt(frame, 16, 16), 1);
    // Portrait index 3 picks colour 13. The face is 2 pixels wide, so at x 25 the surrounding
    // frame's colour 1 shows again, which proves the face is drawn over the frame and not in place
    // of it.
    EXPECT_EQ(pixelAt(frame, 23, 22), 13);
    EXPECT_EQ(pixelAt(frame, 25, 22), 1);
    // The face file has frames 0 to 3, so index 4 is the first one refused.
    EXPECT_EQ(messageOf([&] { bridge.drawNpc(frame, 255, 4, VornSceneArchive::Vorn); }),
              "invalid NPC draw context");
    EXPECT_EQ(messageOf([&] { bridge.drawNpc(frame, 0, 0, VornSceneArchive::Vorn); }),
              "Missing scene resource in installed CC archives: face0.fac");
}

TEST_F(BridgeScreensTest, theCursorIsItsOwnGrownFrameWithTheBridgePalette) {
    // The picture is 2 by 2 with offsets 1 and 2, and its -1 marks a transparent pixel.
    scene.vorn = {CcMember("mouse.icn", test::spriteOf(SpritePicture(2, 2, {5, -1, 6, 7}), 1, 2)),
                  CcMember("pal", test::sixBitPalette([](int, int) { return std::uint8_t{1}; }))};
    VeltraVornBridge& bridge = open(0, 0);
    // Before any palette is loaded the cursor carries an all-zero one. The bridge was opened at 0
    // by 0, so making the cursor needs no framebuffer.
    const IndexedFrame dark = bridge.cursorImage();
    EXPECT_EQ(dark.palette, (std::array<std::uint8_t, 768>{}));
    bridge.loadPalette("pal", VornSceneArchive::Vorn);
    const IndexedFrame cursor = bridge.cursorImage(VornSceneArchive::Vorn);
    // The offsets are added to the picture's size: 1 + 2 columns and 2 + 2 rows. Two blank rows
    // come first, then 0 5 0 and 0 6 7, with the transparent pixel left as 0.
    EXPECT_EQ(cursor.width, 3);
    EXPECT_EQ(cursor.height, 4);
    EXPECT_EQ(cursor.pixels, (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 6, 7}));
    EXPECT_EQ(cursor.palette[0], 4);
    EXPECT_FALSE(cursor.sealed);
}

TEST_F(BridgeScreensTest, refusesACursorBeyondTheScreen) {
    // The far edge is offset plus size. 318 + 2 and 198 + 2 just fit a 320 by 200 screen, while
    // 319 + 2 = 321 and 199 + 2 = 201 are each one too many.
    for (const auto& [xOffset, yOffset, refused] :
         std::vector<std::tuple<int, int, bool>>{{318, 198, false}, {319, 0, true}, {0, 199, true}}) {
        scene.vorn = {CcMember("mouse.icn", test::spriteOf(SpritePicture::solid(2, 2, 1),
                                                           static_cast<std::uint16_t>(xOffset),
                                                           static_cast<std::uint16_t>(yOffset)))};
        VeltraVornBridge& bridge = open();
        EXPECT_EQ(messageOf([&] { bridge.cursorImage(); }),
                  refused ? "Oversized cursor sprite: mouse.icn" : "(no exception)")
            << xOffset << "," << yOffset;
    }
}

TEST_F(BridgeScreensTest, readsTheRestDreamPicture) {
    Bytes picture(64000);
    // Multiplying by 7 modulo 256 gives a pattern in which neighbouring bytes and rows differ, so
    // shifted or misplaced rows would not compare equal.
    for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<std::uint8_t>(i * 7);
    scene.intro = {CcMember("scene1.raw", picture)};
    VeltraVornBridge& bridge = open();
    // The direct selector looks the picture up like the plain one.
    const IndexedFrame dream = bridge.restDreamImage(VornSceneArchive::VornDirect);
    EXPECT_EQ(dream.width, 320);
    EXPECT_EQ(dream.height, 200);
    EXPECT_EQ(dream.pixels, picture);
    // The dream picture is handed back as a separate image. The bridge's own framebuffer stays
    // blank.
    EXPECT_EQ(bridge.snapshot().pixels, frameOf(0).pixels);
    EXPECT_EQ(messageOf([&] { bridge.restDreamImage(VornSceneArchive::UmbrOnly); }),
              "Original Rest dream image is absent");

    // One byte short of 320 * 200 = 64000. A picture that is found but has the wrong size gets a
    // different message from one that is absent.
    scene.intro = {CcMember("scene1.raw", Bytes(63999))};
    VeltraVornBridge& small = open();
    EXPECT_EQ(messageOf([&] { small.restDreamImage(VornSceneArchive::Vorn); }),
              "Invalid original Rest dream image size");
}

TEST_F(BridgeScreensTest, loadsRawPicturesIntoTheFramebuffer) {
    Bytes picture(64000, 9);
    // The last byte differs from the rest, so a copy that stopped one byte early would be noticed.
    picture[64000 - 1] = 8;
    scene.vorn = {CcMember("bg.raw", picture), CcMember("small.raw", Bytes(100, 1))};
    scene.intro = {CcMember("intro.raw", picture)};
    VeltraVornBridge& bridge = open();
    bridge.loadRawFramebuffer("bg.raw", VornSceneArchive::VornDirect);
    EXPECT_EQ(bridge.snapshot().pixels, picture);
    EXPECT_EQ(messageOf([&] { bridge.loadRawFramebuffer("small.raw", VornSceneArchive::Vorn); }),
              "Invalid RAW framebuffer size: small.raw");
    EXPECT_EQ(messageOf([&] { bridge.loadRawFramebuffer("none.raw", VornSceneArchive::Vorn); }),
              "Missing RAW in selected archive: none.raw");
    // The direct selector skips the lookup and its intro.cc fallback.
    EXPECT_EQ(messageOf([&] { bridge.loadRawFramebuffer("intro.raw", VornSceneArchive::VornDirect); }),
              "Missing resource in vorn.cc: intro.raw");
    // The plain selector finds in intro.cc the picture that the direct one has just refused.
    EXPECT_EQ(messageOf([&] { bridge.loadRawFramebuffer("intro.raw", VornSceneArchive::Vorn); }),
              "(no exception)");
    // Without a framebuffer only an empty picture fits.
    EXPECT_EQ(messageOf([&] { open(0, 0).loadRawFramebuffer("bg.raw", VornSceneArchive::Vorn); }),
              "Invalid RAW framebuffer size: bg.raw");
}

TEST_F(BridgeScreensTest, palettesGrowFromSixToEightBits) {
    scene.vorn = {CcMember("full.pal", test::sixBitPalette([](int, int) { return std::uint8_t{63}; })),
                  CcMember("wide.pal", test::sixBitPalette([](int index, int) {
                               return static_cast<std::uint8_t>(index == 1 ? 64 : 1);
                           })),
                  CcMember("short.pal", Bytes(767, 1))};
    VeltraVornBridge& bridge = open();
    // Six-bit values are multiplied by 4, so the brightest, 63, becomes 252 and not 255.
    bridge.loadPalette("full.pal", VornSceneArchive::Vorn);
    std::array<std::uint8_t, 768> bright;
    bright.fill(252);
    EXPECT_EQ(bridge.snapshot().palette, bright);
    bridge.loadPalette("wide.pal", VornSceneArchive::VornDirect);
    // Colour 1 occupies bytes 3 to 5. Its value 64 is outside the six-bit range and is not
    // refused: 64 * 4 = 256 wraps to 0 in a byte. Byte 6 belongs to colour 2, where 1 becomes 4.
    EXPECT_EQ(bridge.snapshot().palette[3], 0);
    EXPECT_EQ(bridge.snapshot().palette[6], 4);
    // A palette is 256 colours of 3 bytes, 768 in all, and this one is a single byte short.
    EXPECT_EQ(messageOf([&] { bridge.loadPalette("short.pal", VornSceneArchive::Vorn); }),
              "Invalid palette size: short.pal");
    EXPECT_EQ(messageOf([&] { bridge.loadPalette("none.pal", VornSceneArchive::Intro); }),
              "Missing palette in selected archive: none.pal");
}

TEST_F(BridgeScreensTest, blackensOnlyTheViewWindow) {
    scene.vorn = {CcMember("bg.raw", Bytes(64000, 9)), CcMember("edge.raw", Bytes(224 * 140, 9))};
    VeltraVornBridge& bridge = open();
    bridge.loadRawFramebuffer("bg.raw", VornSceneArchive::Vorn);
    bridge.blackenScene();
    const IndexedFrame frame = bridge.snapshot();
    // The first two points are opposite corners of the blanked window. The other three lie one
    // pixel beyond its left, right and bottom edges and must keep the picture's 9.
    EXPECT_EQ(pixelAt(frame, 8, 8), 0);
    EXPECT_EQ(pixelAt(frame, 223, 139), 0);
    EXPECT_EQ(pixelAt(frame, 7, 8), 9);
    EXPECT_EQ(pixelAt(frame, 224, 139), 9);
    EXPECT_EQ(pixelAt(frame, 8, 140), 9);
    EXPECT_EQ(changedPixels(frameOf(9), frame).size(), 216u * 132u);

    // The window starts at (8, 8) and measures 216 by 132, so 224 by 140 is the smallest surface
    // that holds it. One column less is refused, and so is a bridge with no framebuffer.
    EXPECT_EQ(messageOf([&] { open(224, 140).blackenScene(); }), "(no exception)");
    EXPECT_EQ(messageOf([&] { open(223, 140).blackenScene(); }), "Scene surface is too small");
    EXPECT_EQ(messageOf([&] { open(0, 0).blackenScene(); }), "Scene surface is too small");
}

}  // namespace
}  // namespace kestrin::bridge_test
