// Indexed frame: validity rules the frame loop relies on, and the sealed
// snapshot's identity across copies and moves.
#include "graphics/indexed_frame.h"

#include <gtest/gtest.h>

namespace kestrin {
namespace {

TEST(IndexedFrame, defaultFrameIsEmptyAndInvalid) {
    const IndexedFrame frame;
    EXPECT_EQ(frame.width, 0);
    EXPECT_EQ(frame.height, 0);
    EXPECT_TRUE(frame.pixels.empty());
    EXPECT_FALSE(frame.sealed);
    for (std::uint8_t b : frame.palette) EXPECT_EQ(b, 0);
    EXPECT_FALSE(frame.valid());
}

TEST(IndexedFrame, validNeedsPositiveSizeAndExactPixelCount) {
    struct Case { std::int32_t w, h; std::size_t pixels; bool valid; };
    // The count must equal width times height, so 320 x 200 accepts 64000 pixels and rejects one
    // more or one fewer. The rows with 0 x 200 and -1 x -1 have matching products (0 and 1), so
    // only the check for positive sides rejects them.
    const Case cases[] = {
        {320, 200, 64000, true},
        {1, 1, 1, true},
        {320, 200, 63999, false},
        {320, 200, 64001, false},
        {0, 200, 0, false},
        {320, 0, 0, false},
        {-1, -1, 1, false},
        {-320, 200, 0, false},
    };
    for (const Case& c : cases) {
        IndexedFrame frame;
        frame.width = c.w;
        frame.height = c.h;
        frame.pixels.resize(c.pixels);
        EXPECT_EQ(frame.valid(), c.valid) << c.w << "x" << c.h << " with " << c.pixels;
    }
}

TEST(IndexedFrame, sizedConstructorAllocatesZeroPixels) {
    const IndexedFrame frame(4, 3);
    EXPECT_EQ(frame.pixels.size(), 12u);
    EXPECT_TRUE(frame.valid());
}

TEST(IndexedFrame, sealMakesAnUnsealedSnapshotShownInsteadOfOwnPixels) {
    IndexedFrame frame(2, 2);
    frame.pixels = {1, 2, 3, 4};
    frame.palette[3] = 99;
    // The returned pointer is the one the frame keeps, and the snapshot's own sealed is empty, so
    // snapshots do not chain.
    const auto snapshot = frame.seal();
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(frame.sealed, snapshot);
    EXPECT_FALSE(snapshot->sealed);
    EXPECT_EQ(snapshot->pixels, frame.pixels);
    EXPECT_EQ(snapshot->palette[3], 99);

    frame.pixels[0] = 200;  // drawing after sealing does not change what is shown
    // Comparing addresses proves that shown() hands out the snapshot itself, not an equal copy.
    EXPECT_EQ(&frame.shown(), snapshot.get());
    EXPECT_EQ(frame.shown().pixels[0], 1);

    // Without a seal, shown() falls back to the frame itself.
    IndexedFrame plain(1, 1);
    EXPECT_EQ(&plain.shown(), &plain);
}

TEST(IndexedFrame, copiesShareTheSnapshotAndMovesTransferIt) {
    IndexedFrame frame(2, 1);
    // The returned pointer is dropped here, otherwise it would add a third owner to the count
    // below.
    frame.seal();
    IndexedFrame copy = frame;
    EXPECT_EQ(copy.sealed, frame.sealed);
    EXPECT_EQ(copy.pixels, frame.pixels);
    EXPECT_EQ(frame.sealed.use_count(), 2);  // held by the frame and its copy

    // Taken only after the count check, since this adds another owner.
    const auto identity = frame.sealed;
    IndexedFrame moved = std::move(copy);
    EXPECT_EQ(moved.sealed, identity);
    EXPECT_FALSE(copy.sealed);
    EXPECT_TRUE(copy.pixels.empty());
    EXPECT_EQ(moved.pixels.size(), 2u);
}

}  // namespace
}  // namespace kestrin
