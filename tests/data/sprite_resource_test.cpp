// Tests of sprite resources: loading the frame index and refusing files too
// short for it, drawing frames of one and two cells, frames outside the
// index, frame sizes, copies, replacement pictures, the bottom clip, and the
// draw onto a plain managed surface through a borrowed view.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/sprites.h"
#include "support/common/warning_capture.h"
#include "sprite_test_support.h"
#include "support/data/sprite_writer.h"

namespace {

using namespace KV::Shared::Vorn;
using kestrin::test::Bytes;
using kestrin::test::SpriteCell;
using kestrin::test::SpriteFile;
using kestrin::test::SpritePicture;
using kestrin::test::WarningCapture;
using kestrin::sprite_test::kBg;
using kestrin::sprite_test::over;
using kestrin::sprite_test::pixelsOf;
using kestrin::sprite_test::surfaceOf;
using kestrin::sprite_test::T;

// The stream ends with this call, and tests often pass a temporary byte list, so a sprite that
// draws later must be working from its own copy of the image.
bool loadInto(SpriteResource& sprite, const Bytes& bytes) {
    Common::MemoryReadStream stream(bytes.data(), static_cast<uint32>(bytes.size()));
    return sprite.load(stream);
}

// Two frames: a single cell, then two overlapping cells.
SpriteFile resourceTwoFrames() {
    SpriteFile file;
    file.frames[0].first.picture = SpritePicture(2, 1, {1, 2});
    SpriteCell second;
    second.picture = SpritePicture(1, 2, {7, 8});
    second.xOffset = 1;
    SpriteCell under;
    under.picture = SpritePicture(2, 2, {3, 3, 3, 3});
    // Order matters: the first cell of the pair is drawn first. The second, one column wide at x
    // 1, then covers the right column of the 2 x 2 cell, giving 3 7 above 3 8.
    file.frames.push_back({under, second});
    return file;
}

TEST(SpriteResource, loadsTheFrameIndex) {
    const SpriteFile file = resourceTwoFrames();
    const Bytes bytes = file.build();
    SpriteResource sprite;
    ASSERT_TRUE(loadInto(sprite, bytes));
    EXPECT_EQ(sprite.size(), 2u);
    EXPECT_EQ(sprite.fileSize(), bytes.size());
    // Literal: the first cell follows the two-frame directory at 2 + 8.
    EXPECT_EQ(file.cellOffsets()[0].first, 10);
    // Offset 0 marks a frame without a second cell.
    EXPECT_EQ(file.cellOffsets()[0].second, 0);
    EXPECT_EQ(sprite.getFrameSize(0), Common::Point(2, 1));
    // The two cells of frame 1 together reach 2 columns, since the second ends at 1 + 1. Indexes
    // outside the directory give an empty size instead of an error.
    EXPECT_EQ(sprite.getFrameSize(1), Common::Point(2, 2));
    EXPECT_EQ(sprite.getFrameSize(2), Common::Point(0, 0));
    EXPECT_EQ(sprite.getFrameSize(-1), Common::Point(0, 0));

    sprite.clear();
    EXPECT_TRUE(sprite.empty());
    EXPECT_EQ(sprite.fileSize(), 0u);
}

TEST(SpriteResource, refusesFilesTooShortForTheirDirectory) {
    struct Case {
        Bytes bytes;
        std::string warning;
    };
    // A directory takes 2 bytes for the count and 4 for each frame. One frame therefore needs 6
    // bytes and two need 10, so the last case is a single byte short.
    const std::vector<Case> cases = {
        {{}, "Sprite file pics.spr is too short for its frame count"},
        {{1}, "Sprite file pics.spr is too short for its frame count"},
        {{1, 0}, "Sprite file pics.spr: the directory of 1 frames runs past the end of its 2 bytes"},
        {{2, 0, 9, 0, 0, 0, 9, 0, 0},
         "Sprite file pics.spr: the directory of 2 frames runs past the end of its 9 bytes"},
    };
    for (const Case& c : cases) {
        // Capture and sprite are new for each case, so the comparison below proves exactly one
        // warning. The name is set before loading because the warning text quotes it.
        WarningCapture warnings;
        SpriteResource sprite;
        sprite.setFilename(Common::Path("pics.spr"));
        EXPECT_FALSE(loadInto(sprite, c.bytes));
        EXPECT_TRUE(sprite.empty());
        EXPECT_EQ(warnings.warnings(), std::vector<std::string>{c.warning});
    }
    // An empty directory is a valid file without frames.
    SpriteResource none;
    EXPECT_TRUE(loadInto(none, {0, 0}));
    EXPECT_TRUE(none.empty());
}

TEST(SpriteResource, drawsOneOrTwoCellsAndNothingOutsideTheIndex) {
    SpriteResource sprite;
    ASSERT_TRUE(loadInto(sprite, resourceTwoFrames().build()));
    XSurface s = surfaceOf(3, 3);
    sprite.draw(s, 0, Common::Point(1, 1));
    EXPECT_EQ(pixelsOf(s), over({T, T, T, T, 1, 2, T, T, T}));

    XSurface two = surfaceOf(3, 2);
    sprite.draw(two, 1, Common::Point(0, 0));
    EXPECT_EQ(pixelsOf(two), over({3, 7, T, 3, 8, T}));  // the second cell over the first

    XSurface untouched = surfaceOf(3, 2);
    // A frame outside the index is no error: drawing 2 or -1 changes nothing and logs nothing.
    WarningCapture warnings;
    sprite.draw(untouched, 2, Common::Point(0, 0));
    sprite.draw(untouched, -1, Common::Point(0, 0));
    EXPECT_EQ(pixelsOf(untouched), std::vector<int>(6, kBg));
    EXPECT_TRUE(warnings.warnings().empty());
}

TEST(SpriteResource, cellOffsetPastTheImageDrawsNothing) {
    SpriteFile file;
    file.offsetOverrides = {{std::nullopt, std::uint16_t{0xFFF0}}};
    SpriteResource sprite;
    // Loading accepts the bad offset; the refusal comes at the draw, and for that cell alone.
    ASSERT_TRUE(loadInto(sprite, file.build()));
    WarningCapture warnings;
    XSurface s = surfaceOf(2, 2);
    sprite.draw(s, 0, Common::Point(0, 0));
    // The first cell is drawn; the second is refused.
    EXPECT_EQ(pixelsOf(s), std::vector<int>(4, 7));
    ASSERT_EQ(warnings.warnings().size(), 1u);
    EXPECT_EQ(warnings.warnings()[0],
              "Sprite cell at offset 65520: its header lies past the end of the 24-byte file image");
}

TEST(SpriteResource, bottomClipStopsAtTheClassWideEdge) {
    SpriteResource sprite;
    ASSERT_TRUE(loadInto(sprite, kestrin::test::spriteOf(SpritePicture::solid(2, 4, 5))));
    // The edge is a static member shared by all sprites, so the old value is kept and put back
    // before the expectation; otherwise later bottom-clipped draws would also stop at row 2.
    const int saved = SpriteResource::_clippedBottom;
    SpriteResource::_clippedBottom = 2;
    XSurface s = surfaceOf(2, 4);
    sprite.draw(s, 0, Common::Point(0, 0), FLAG_BOTTOM_CLIPPED);
    SpriteResource::_clippedBottom = saved;
    EXPECT_EQ(pixelsOf(s), over({5, 5, 5, 5, T, T, T, T}));
}

TEST(SpriteResource, copiesImageAndIndexButNotTheName) {
    SpriteResource sprite;
    sprite.setFilename(Common::Path("orig.spr"));
    ASSERT_TRUE(loadInto(sprite, resourceTwoFrames().build()));
    SpriteResource copy(sprite);
    // Clearing the original first shows that the copy has its own image and index: it must still
    // draw both cells afterwards.
    sprite.clear();
    EXPECT_EQ(copy.size(), 2u);
    EXPECT_TRUE(copy.getFilename().empty());
    XSurface s = surfaceOf(3, 2);
    copy.draw(s, 1, Common::Point(0, 0));
    EXPECT_EQ(pixelsOf(s), over({3, 7, T, 3, 8, T}));
}

// Reaches the replacement picture of a frame, as the replacement probe does.
class ReplacedSprite : public SpriteResource {
public:
    // Writes straight into the loaded index, so the sprite must be loaded first and the frame must
    // lie within 0 to size() - 1; a negative number would turn into a huge unsigned one.
    void replace(int frame, const Graphics::ManagedSurface& picture) {
        _index[static_cast<uint32>(frame)]._override.copyFrom(picture);
    }
};

TEST(SpriteResource, replacementPictureIsDrawnAsItIs) {
    ReplacedSprite sprite;
    ASSERT_TRUE(loadInto(sprite, kestrin::test::spriteOf(SpritePicture::solid(2, 2, 7))));
    // Size and colour differ from the 2 x 2 cell of 7s, so the result tells which of the two was
    // drawn.
    Graphics::ManagedSurface picture(3, 1);
    picture.clear(4);
    sprite.replace(0, picture);

    XSurface s = surfaceOf(4, 2);
    sprite.draw(s, 0, Common::Point(1, 1), FLAG_HORIZ_FLIPPED, 8);  // flip and scale do not apply
    EXPECT_EQ(pixelsOf(s), over({T, T, T, T, T, 4, 4, 4}));

    XSurface grown = surfaceOf(1, 1);
    // With the resize flag the target takes the size of the replacement, 3 x 1, and not that of
    // the cell.
    sprite.draw(grown, 0, Common::Point(0, 0), FLAG_RESIZE);
    EXPECT_EQ(grown.w, 3);
    EXPECT_EQ(grown.h, 1);
    EXPECT_EQ(pixelsOf(grown), std::vector<int>(3, 4));
}

TEST(SpriteResource, drawsOntoAManagedSurfaceThroughAView) {
    SpriteResource sprite;
    ASSERT_TRUE(loadInto(sprite, kestrin::test::spriteOf(SpritePicture(2, 2, {1, T, 3, 4}))));
    Graphics::ManagedSurface dest(4, 3);
    dest.clear(kBg);
    // Remembered to show that drawing through a view leaves the surface with its own buffer: same
    // address, still owned.
    const void* pixels = dest.getPixels();
    sprite.draw(&dest, 0, Common::Point(2, 1));
    EXPECT_EQ(pixelsOf(dest), over({T, T, T, T, T, T, 1, T, T, T, 3, 4}));
    EXPECT_EQ(dest.getPixels(), pixels);
    EXPECT_TRUE(dest.isOwningPixels());

    // A sub-surface: rows are a wider owner's pitch apart, and drawing stops
    // at the sub-surface's own edge.
    Graphics::ManagedSurface owner(6, 4);
    owner.clear(kBg);
    // The inner surface covers columns 1 and 2 and rows 1 and 2 of the owner. Drawing at (1, 0)
    // puts the sprite's left column at owner column 2; its 4 would land at column 3, which belongs
    // to the owner but not to the inner surface, and so stays background.
    Graphics::ManagedSurface inner(owner, Common::Rect(1, 1, 3, 3));
    sprite.draw(&inner, 0, Common::Point(1, 0));
    EXPECT_EQ(pixelsOf(owner), over({T, T, T, T, T, T,  //
                                     T, T, 1, T, T, T,  //
                                     T, T, 3, T, T, T,  //
                                     T, T, T, T, T, T}));
}

TEST(SpriteResource, managedSurfaceDrawRefusesWhatItCannotDrawOn) {
    SpriteResource sprite;
    ASSERT_TRUE(loadInto(sprite, kestrin::test::spriteOf(SpritePicture(1, 1, {1}))));
    WarningCapture warnings;
    // The cast gives the null pointer a type, so the overload for managed surfaces is chosen.
    sprite.draw(static_cast<Graphics::ManagedSurface*>(nullptr), 0, Common::Point(0, 0));
    // Four bytes per pixel, filled with a known value so that a refused draw can be seen to leave
    // it alone.
    Graphics::ManagedSurface wide(2, 2, Graphics::PixelFormat(4, 8, 8, 8, 8, 24, 16, 8, 0));
    wide.clear(0x11223344);
    sprite.draw(&wide, 0, Common::Point(0, 0));
    EXPECT_EQ(wide.getPixel(0, 0), 0x11223344u);
    EXPECT_EQ(warnings.warnings(), std::vector<std::string>({
                                       "Sprite draw refused: no destination surface",
                                       "Sprite draw refused: the target is not an 8-bit surface",
                                   }));
}

}  // namespace
