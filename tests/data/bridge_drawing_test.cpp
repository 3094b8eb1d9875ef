// Sprite drawing through the resource bridge: option checks and their
// messages, the options' flags, the admitted effects and their routing,
// object sprites, dialog sprites with placeholder cells and top clipping,
// the frame-count checks of monster sprites, and a frame past a sprite's count
// told as the caller's mistake.
#include <functional>
#include <utility>
#include <vector>

#include "bridge_test_support.h"
#include "data/game_folder_fault.h"

namespace kestrin::bridge_test {
namespace {

using test::SpriteCell;
using test::SpriteFile;
using test::SpriteFrame;
using test::SpritePicture;

using BridgeDrawingTest = BridgeTest;

Bytes pixelSprite(int value) {
    return test::spriteOf(SpritePicture::solid(1, 1, value));
}

// A frame whose cell is refused by the preflight: 321 pixels wide.
SpriteFrame tooWideFrame() {
    SpriteFrame frame;
    frame.first.width = 321;
    return frame;
}

TEST_F(BridgeDrawingTest, refusesBadRequestsBeforeDrawing) {
    scene.vorn = {CcMember("two.icn", solidSprite(2, 2, 2, 9))};
    VeltraVornBridge& bridge = open();
    const IndexedFrame before = bridge.snapshot();
    const auto drawWith = [&](std::uint64_t frame, int x, int y, const VornSpriteDrawOptions& options) {
        return messageOf([&] { bridge.drawSprite("two.icn", frame, x, y, options); });
    };
    VornSpriteDrawOptions options;
    EXPECT_EQ(drawWith(2, 0, 0, options), "Missing sprite frame in two.icn");
    options.scale = 16;
    EXPECT_EQ(drawWith(0, 0, 0, options), "Invalid sprite scale index");
    options.scale = 0;
    // Coordinates that would wrap to on-screen 16-bit positions.
    EXPECT_EQ(drawWith(0, 65536 + 10, 0, options), "Invalid sprite position");
    EXPECT_EQ(drawWith(0, 0, -32769, options), "Invalid sprite position");
    EXPECT_EQ(drawWith(1, 32767, -32768, options), "(no exception)");
    EXPECT_EQ(bridge.snapshot().pixels, before.pixels);
}

TEST_F(BridgeDrawingTest, admitsEffectsWithinTheirDrawersTables) {
    scene.vorn = {CcMember("m.icn", pixelSprite(0x35))};
    VeltraVornBridge& bridge = open();
    const std::vector<std::pair<std::uint32_t, bool>> effects = {
        {0x000, true},  {0x001, false}, {0x117, true},  {0x118, false}, {0x203, true}, {0x204, false},
        {0x303, true},  {0x403, true},  {0x404, false}, {0x503, true},  {0x60F, true}, {0x610, false},
        {0x700, false}, {0x7FF, false}};
    for (const auto& [effect, admitted] : effects) {
        VornSpriteDrawOptions options;
        options.effect = effect;
        const std::string message = messageOf([&] { bridge.drawSprite("m.icn", 0, 50, 50, options); });
        EXPECT_EQ(message, admitted ? "(no exception)" : "Invalid monster effect flags") << std::hex << effect;
    }
}

TEST_F(BridgeDrawingTest, monsterEffectsNeedTheNativeSceneSurface) {
    scene.vorn = {CcMember("m.icn", pixelSprite(0x35))};
    for (const std::uint32_t effect : {0x200u, 0x300u, 0x500u}) {
        VornSpriteDrawOptions options;
        options.effect = effect;
        const auto refusal = [&](VeltraVornBridge& bridge) {
            try {
                bridge.drawSprite("m.icn", 0, 0, 0, options);
            } catch (const std::invalid_argument& e) {
                return std::string(e.what());
            }
            return std::string("(not refused)");
        };
        EXPECT_EQ(refusal(open(0, 0)), "Monster effect requires the native scene surface");
        EXPECT_EQ(refusal(open(320, 201)), "Monster effect requires the native scene surface");
        options.enlarged = true;
        EXPECT_EQ(refusal(open()), "Monster effect requires the native scene surface");
    }
}

TEST_F(BridgeDrawingTest, routesTheDitherThroughTheSeededEffect) {
    scene.vorn = {CcMember("m.icn", test::spriteOf(SpritePicture::solid(40, 40, 0x21)))};
    VeltraVornBridge& bridge = open();
    VornSpriteDrawOptions options;
    options.effect = 0x500;
    options.effectSeed = 7;
    bridge.drawSprite("m.icn", 0, 10, 10, options);
    const IndexedFrame first = bridge.snapshot();
    const std::size_t written = changedPixels(frameOf(0), first).size();
    // Index 0 writes a covered pixel for most random values, never all.
    EXPECT_GT(written, 1000u);
    EXPECT_LT(written, 1600u);

    VeltraVornBridge& again = open();
    again.drawSprite("m.icn", 0, 10, 10, options);
    EXPECT_EQ(again.snapshot().pixels, first.pixels);
}

TEST_F(BridgeDrawingTest, optionsBecomeTheDecodersFlagsAndScale) {
    scene.vorn = {CcMember("pair.icn", test::spriteOf(SpritePicture(2, 1, {1, 2}))),
                  CcMember("tall.icn", test::spriteOf(SpritePicture::solid(1, 150, 3))),
                  CcMember("block.icn", test::spriteOf(SpritePicture::solid(10, 10, 4))),
                  CcMember("dot.icn", pixelSprite(0x1F))};
    VeltraVornBridge& bridge = open();
    VornSpriteDrawOptions flipped;
    flipped.flipped = true;
    bridge.drawSprite("pair.icn", 0, 100, 0, flipped);
    VornSpriteDrawOptions bottom;
    bottom.bottomClipped = true;
    bridge.drawSprite("tall.icn", 0, 100, 10, bottom);
    VornSpriteDrawOptions window;
    window.sceneClipped = true;
    bridge.drawSceneSprite("block.icn", 0, 0, 0, window);
    VornSpriteDrawOptions big;
    big.enlarged = true;
    big.effect = 0x400;  // threshold: low nibble 15 passes
    big.scale = 15;      // not used when enlarged
    bridge.drawSprite("dot.icn", 0, 200, 100, big);

    const IndexedFrame frame = bridge.snapshot();
    EXPECT_EQ(pixelAt(frame, 100, 0), 2);
    EXPECT_EQ(pixelAt(frame, 101, 0), 1);
    EXPECT_EQ(pixelAt(frame, 100, 139), 3);
    EXPECT_EQ(pixelAt(frame, 100, 140), 0);
    EXPECT_EQ(pixelAt(frame, 7, 8), 0);
    EXPECT_EQ(pixelAt(frame, 8, 7), 0);
    EXPECT_EQ(pixelAt(frame, 8, 8), 4);
    EXPECT_EQ(pixelAt(frame, 9, 9), 4);
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{200, 100}, {201, 100}, {200, 101}, {201, 101}})
        EXPECT_EQ(pixelAt(frame, x, y), 0x1F) << x << "," << y;
    EXPECT_EQ(pixelAt(frame, 202, 100), 0);
}

TEST_F(BridgeDrawingTest, objectSpritesStayNearTheNativeFramebuffer) {
    scene.vorn = {CcMember("obj.icn", pixelSprite(5))};
    const std::string refused = "M16 sprite: unsupported framebuffer, anchor, or scale/enlargement";
    VeltraVornBridge& bridge = open();
    const auto drawAt = [&](int x, int y, VornSpriteDrawOptions options = {}) {
        return messageOf([&] { bridge.drawObjectSprite("obj.icn", 0, x, y, options); });
    };
    EXPECT_EQ(drawAt(320, 0), "(no exception)");
    EXPECT_EQ(drawAt(321, 0), refused);
    EXPECT_EQ(drawAt(-320, -200), "(no exception)");
    EXPECT_EQ(drawAt(-321, 0), refused);
    EXPECT_EQ(drawAt(0, -201), refused);
    EXPECT_EQ(drawAt(0, 201), refused);
    VornSpriteDrawOptions enlarged;
    enlarged.enlarged = true;
    EXPECT_EQ(drawAt(0, 0, enlarged), refused);
    VornSpriteDrawOptions scaled;
    scaled.scale = 16;
    EXPECT_EQ(drawAt(0, 0, scaled), refused);
    EXPECT_EQ(messageOf([&] { open(321, 200).drawObjectSprite("obj.icn", 0, 0, 0, {}); }), refused);
}

TEST_F(BridgeDrawingTest, objectSpriteFailuresNameTheSprite) {
    SpriteFile broken;
    broken.frames = {SpriteFrame{}, tooWideFrame()};
    scene.vorn = {CcMember("obj.icn", broken.build())};
    VeltraVornBridge& bridge = open();
    // A damaged frame is left out and kept for the player; a frame past the
    // count is the caller's mistake.
    EXPECT_EQ(messageOf([&] { bridge.drawObjectSprite("obj.icn", 1, 0, 0, {}); }), "(no exception)");
    const std::vector<VornGameFolderError> left = bridge.takeLeftOutPictures();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_STREQ(left[0].what(), "obj.icn: M16 sprite preflight: cell dimensions/offsets exceed normal drawer bounds");
    EXPECT_EQ(messageOf([&] { bridge.drawObjectSprite("obj.icn", 2, 0, 0, {}); }), "Missing sprite frame in obj.icn");
    EXPECT_EQ(messageOf([&] { bridge.drawObjectSprite("ghost.icn", 0, 0, 0, {}); }),
              "ghost.icn: Missing scene resource in installed CC archives: ghost.icn");
    // Frame 0 passes, and the draw itself keeps its own messages.
    VornSpriteDrawOptions bad;
    bad.effect = 0x700;
    EXPECT_EQ(messageOf([&] { bridge.drawObjectSprite("obj.icn", 0, 0, 0, bad); }),
              "Invalid monster effect flags");
    EXPECT_EQ(messageOf([&] { bridge.drawObjectSprite("obj.icn", 0, 4, 4, {}); }), "(no exception)");
    EXPECT_EQ(pixelAt(bridge.snapshot(), 4, 4), 7);
    // A passed frame is not checked again, a refused one is refused again.
    EXPECT_EQ(messageOf([&] { bridge.drawObjectSprite("obj.icn", 0, 4, 4, {}); }), "(no exception)");
    EXPECT_EQ(messageOf([&] { bridge.drawObjectSprite("obj.icn", 1, 0, 0, {}); }), "(no exception)");
    EXPECT_TRUE(bridge.takeLeftOutPictures().empty());  // told once
}

// A frame the sprite does not have is the caller's mistake, whichever draw
// asks for it: a programmer's error, never a fault of the game's data. A
// frame the sprite has but whose bytes break the rules is the data's, left
// out of the draw and kept for the player.
TEST_F(BridgeDrawingTest, aFramePastTheSpritesCountIsTheCallersMistakeNotDamage) {
    SpriteFile broken;
    broken.frames = {SpriteFrame{}, tooWideFrame()};
    scene.vorn = {CcMember("one.icn", solidSprite(1, 2, 2, 1)), CcMember("broken.icn", broken.build())};
    VeltraVornBridge& bridge = open();
    IndexedFrame target = frameOf(0);
    const std::vector<std::pair<const char*, std::function<void()>>> requests = {
        {"an object sprite", [&] { bridge.drawObjectSprite("one.icn", 7, 0, 0, {}); }},
        {"a dialog sprite",
         [&] { bridge.drawDialogSprite(target, "one.icn", 7, 0, 0, VornSceneArchive::Vorn, 0, 0); }},
        {"a sprite", [&] { bridge.drawSprite("one.icn", 7, 0, 0); }},
    };
    for (const auto& [what, request] : requests) {
        try {
            request();
            ADD_FAILURE() << what << ": no exception";
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()), "Missing sprite frame in one.icn") << what;
            EXPECT_EQ(vornGameFolderFault(e), nullptr) << what;
        }
    }
    // The damaged frame is left out and kept for the player, as the data's.
    bridge.drawDialogSprite(target, "broken.icn", 1, 0, 0, VornSceneArchive::Vorn, 0, 0);
    const std::vector<VornGameFolderError> left = bridge.takeLeftOutPictures();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].kind(), VornGameFolderFault::Kind::Damaged);
    EXPECT_EQ(left[0].file(), archive("VORN.CC"));
}

TEST_F(BridgeDrawingTest, monsterSpritesNeedTheirExactFrameCount) {
    SpriteFile projectile;
    projectile.frames = {SpriteFrame{}, SpriteFrame{}, tooWideFrame()};
    scene.vorn = {CcMember("four.mon", solidSprite(4, 2, 2, 1)), CcMember("eight.mon", solidSprite(8, 2, 2, 1)),
                  CcMember("arrow.icn", projectile.build())};
    VeltraVornBridge& bridge = open(0, 0);
    EXPECT_EQ(messageOf([&] { bridge.validateAttackMonster("four.mon", VornSceneArchive::Vorn); }),
              "(no exception)");
    EXPECT_EQ(messageOf([&] { bridge.validateNormalMonster("four.mon", VornSceneArchive::Vorn); }),
              "Unexpected monster sprite frame count");
    EXPECT_EQ(messageOf([&] { bridge.validateAttackMonster("eight.mon", VornSceneArchive::Vorn); }),
              "Unexpected monster sprite frame count");
    EXPECT_EQ(messageOf([&] { bridge.validateNormalMonster("eight.mon", VornSceneArchive::Vorn); }),
              "(no exception)");
    EXPECT_EQ(messageOf([&] { bridge.validateProjectile("arrow.icn", VornSceneArchive::Vorn); }),
              "M16 sprite preflight: cell dimensions/offsets exceed normal drawer bounds");
    EXPECT_EQ(bridge.cachedSpriteCount(), 2u);
}

TEST_F(BridgeDrawingTest, countsFramesAfterPreflightingEachOne) {
    SpriteFile broken;
    broken.frames = {SpriteFrame{}, SpriteFrame{}, tooWideFrame()};
    scene.vorn = {CcMember("five.icn", solidSprite(5, 1, 1, 1)), CcMember("broken.icn", broken.build())};
    VeltraVornBridge& bridge = open(0, 0);
    EXPECT_EQ(bridge.spriteFrameCount("five.icn", VornSceneArchive::Vorn), 5u);
    EXPECT_EQ(bridge.cachedSpriteCount(), 1u);
    EXPECT_EQ(messageOf([&] { bridge.spriteFrameCount("broken.icn", VornSceneArchive::Vorn); }),
              "M16 sprite preflight: cell dimensions/offsets exceed normal drawer bounds");
}

TEST_F(BridgeDrawingTest, refusesBadDialogRequestsWithTheirKinds) {
    scene.vorn = {CcMember("d.icn", pixelSprite(5))};
    VeltraVornBridge& bridge = open(0, 0);
    IndexedFrame frame = frameOf(0x33);
    IndexedFrame shortFrame = frameOf(0x33);
    shortFrame.pixels.pop_back();
    IndexedFrame lowFrame(320, 199);
    const auto kindAndMessage = [&](IndexedFrame& target, const char* name, int x, int y, int scale,
                                    std::uint32_t flags) -> std::string {
        try {
            bridge.drawDialogSprite(target, name, 0, x, y, VornSceneArchive::Vorn, scale, flags);
        } catch (const std::invalid_argument& e) {
            return std::string("invalid: ") + e.what();
        } catch (const std::logic_error& e) {
            return std::string("logic: ") + e.what();
        }
        return "(no exception)";
    };
    EXPECT_EQ(kindAndMessage(shortFrame, "d.icn", 0, 0, 0, 0), "invalid: Invalid dialog sprite frame");
    EXPECT_EQ(kindAndMessage(lowFrame, "d.icn", 0, 0, 0, 0), "invalid: Invalid dialog sprite frame");
    EXPECT_EQ(kindAndMessage(frame, "d.icn", 0, 0, -1, 0), "invalid: Invalid scene sprite scale");
    EXPECT_EQ(kindAndMessage(frame, "d.icn", 0, 0, 16, 0), "invalid: Invalid scene sprite scale");
    EXPECT_EQ(kindAndMessage(frame, "d.icn", 0, 0, 0, 0x801), "invalid: Invalid presentation sprite flags");
    EXPECT_EQ(kindAndMessage(frame, "d.icn", 0, 40000, 0, 0), "invalid: Invalid dialog sprite position");
    EXPECT_EQ(kindAndMessage(frame, nullptr, 0, 0, 0, 0).rfind("logic: ", 0), 0u);
    EXPECT_EQ(frame.pixels, frameOf(0x33).pixels);
    EXPECT_EQ(kindAndMessage(frame, "d.icn", 3, 4, 0, 0x800), "(no exception)");
    EXPECT_EQ(changedPixels(frameOf(0x33), frame), (std::vector<std::size_t>{4 * 320 + 3}));
    EXPECT_EQ(frame.palette, (std::array<std::uint8_t, 768>{}));
}

// One cell, 1 wide and 30 high, whose row r holds the value r + 1.
Bytes tallColumn() {
    std::vector<int> values;
    for (int r = 0; r < 30; ++r) values.push_back(r + 1);
    return test::spriteOf(SpritePicture(1, 30, values));
}

TEST_F(BridgeDrawingTest, aProgramSpriteAboveTheTopIsClippedRowByRow) {
    scene.vorn = {CcMember("col.icn", tallColumn())};
    VeltraVornBridge& bridge = open(0, 0);
    IndexedFrame frame = frameOf(0xEE);
    bridge.drawDialogSprite(frame, "col.icn", 0, 5, -10, VornSceneArchive::ProgramVorn, 0, 0x800);
    // n = 10 rows clipped; the first 9 records are counted, so frame row r
    // shows the cell's row 9 + r.
    for (int r = 0; r < 20; ++r) EXPECT_EQ(pixelAt(frame, 5, r), 10 + r) << r;
    EXPECT_EQ(pixelAt(frame, 5, 20), 0xEE);
    EXPECT_EQ(pixelAt(frame, 4, 0), 0xEE);
    EXPECT_EQ(changedPixels(frameOf(0xEE), frame).size(), 20u);

    // Wholly above the frame: nothing drawn, no error.
    IndexedFrame untouched = frameOf(0xEE);
    bridge.drawDialogSprite(untouched, "col.icn", 0, 5, -30, VornSceneArchive::ProgramVorn, 0, 0x800);
    EXPECT_EQ(untouched.pixels, frameOf(0xEE).pixels);
}

TEST_F(BridgeDrawingTest, aTopClipThatCountsTooManyRowsLeavesTheFrameUnchanged) {
    SpriteFile file;
    // One skip record accounting for 6 rows in a cell 3 rows high.
    file.frames[0].first.picture = SpritePicture::solid(1, 3, 1);
    file.frames[0].first.rows = Bytes{0x00, 0x05};
    scene.vorn = {CcMember("skip.icn", file.build())};
    VeltraVornBridge& bridge = open(0, 0);
    IndexedFrame frame = frameOf(0xEE);
    EXPECT_EQ(messageOf([&] {
                  bridge.drawDialogSprite(frame, "skip.icn", 0, 0, -2, VornSceneArchive::ProgramVorn, 0, 0x800);
              }),
              "Program sprite top clip exceeds component");
    EXPECT_EQ(frame.pixels, frameOf(0xEE).pixels);
}

// A frame of two cells: a placeholder (y offset 0x4000) holding 77, then a
// real pixel holding 44 at y offset 16383, so that drawn at y = −16381 the
// real pixel lands on row 2 and the placeholder, if drawn, on row 3.
Bytes withPlaceholder() {
    SpriteFile file;
    file.frames[0].first.picture = SpritePicture::solid(1, 1, 77);
    file.frames[0].first.yOffset = 0x4000;
    SpriteCell real;
    real.picture = SpritePicture::solid(1, 1, 44);
    real.yOffset = 16383;
    file.frames[0].second = real;
    return file.build();
}

TEST_F(BridgeDrawingTest, programSpritesSkipTheirPlaceholderCells) {
    scene.vorn = {CcMember("ph.icn", withPlaceholder())};
    VeltraVornBridge& bridge = open(0, 0);
    IndexedFrame program = frameOf(0xEE);
    bridge.drawDialogSprite(program, "ph.icn", 0, 2, -16381, VornSceneArchive::ProgramVorn, 0, 0);
    EXPECT_EQ(pixelAt(program, 2, 2), 44);
    EXPECT_EQ(pixelAt(program, 2, 3), 0xEE);
    EXPECT_EQ(changedPixels(frameOf(0xEE), program).size(), 1u);

    // Other archives draw both cells; the preflight there is strict, but the
    // placeholder's header lies outside the directory, so it passes.
    IndexedFrame plain = frameOf(0xEE);
    bridge.drawDialogSprite(plain, "ph.icn", 0, 2, -16381, VornSceneArchive::Vorn, 0, 0);
    EXPECT_EQ(pixelAt(plain, 2, 2), 44);
    EXPECT_EQ(pixelAt(plain, 2, 3), 77);
}

TEST_F(BridgeDrawingTest, theTopClipSkipsPlaceholderCellsToo) {
    // A placeholder too high for any surface, whose bytes would count 768
    // rows if they were read as rows, then a column of 55 at y offset 16383
    // that reaches the frame when drawn at y = −17000.
    SpriteFile file;
    file.frames[0].first.rows = Bytes{0, 255, 0, 255, 0, 255};
    file.frames[0].first.yOffset = 0x4000;
    file.frames[0].first.height = 0xFFFF;
    SpriteCell column;
    column.picture = SpritePicture::solid(1, 3000, 55);
    column.yOffset = 16383;
    file.frames[0].second = column;
    scene.vorn = {CcMember("ph.icn", file.build())};
    VeltraVornBridge& bridge = open(0, 0);
    IndexedFrame frame = frameOf(0xEE);
    bridge.drawDialogSprite(frame, "ph.icn", 0, 7, -17000, VornSceneArchive::ProgramVorn, 0, 0x800);
    const std::vector<std::size_t> changed = changedPixels(frameOf(0xEE), frame);
    ASSERT_EQ(changed.size(), 200u);
    for (int r = 0; r < 200; ++r) EXPECT_EQ(pixelAt(frame, 7, r), 55) << r;
}

}  // namespace
}  // namespace kestrin::bridge_test
