// The driver image writers and the song assembler pinned to literal bytes, so
// that a writer and the driver cannot share one wrong layout unnoticed.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "support/audio/driver_images.h"
#include "support/audio/song_assembler.h"

namespace kestrin {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies the given number of bytes from an offset. It does no bounds check, so the tests assert
// the image size before they call it.
Bytes slice(const Bytes& bytes, std::size_t at, std::size_t size) {
    return {bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + size)};
}

// Addresses are stored low byte first, in a table of two-byte entries from 2780: effect 5 is at
// 2780 + 2 * 5 = 2790 and holds 0x0C46 = 3142. Its two bytes are the last of the 3,144, while an
// effect that is not set points to the shared end program at 1000.
TEST(DriverFixtures, verovaImageAtItsOffsets) {
    test::VerovaImage image;
    image.channel7Mode = 2;
    image.effects[5] = {0x11, 0xF0};
    const Bytes b = image.bytes();
    ASSERT_EQ(b.size(), 3144u);
    EXPECT_EQ(slice(b, 15, 2), (Bytes{0x02, 0x00}));
    EXPECT_EQ(b[233], 0x40);
    EXPECT_EQ(b[251], 10);
    EXPECT_EQ(b[268], 28);
    EXPECT_EQ(slice(b, 420, 18), (Bytes{0, 1, 2, 8, 9, 10, 16, 17, 18, 3, 4, 5, 11, 12, 13, 19, 20, 21}));
    EXPECT_EQ(slice(b, 438, 4), (Bytes{0x57, 0x01, 0x6B, 0x01}));
    EXPECT_EQ(slice(b, 2780, 2), (Bytes{0xE8, 0x03}));  // effect 0: the end program at 1000
    EXPECT_EQ(b[1000], 0xF0);
    EXPECT_EQ(slice(b, 2790, 2), (Bytes{0x46, 0x0C}));  // effect 5 at 3142
    EXPECT_EQ(slice(b, 3142, 2), (Bytes{0x11, 0xF0}));
}

// The two layouts do not differ by one fixed shift, so their offsets cannot be derived from each
// other: from the default layout to First, the effect table moves up by 38 bytes (2383 to 2421),
// but the byte 0x40 moves down by 2 (237 to 235). The command tables have one two-byte address per
// high nibble, so nibble 3 is at 458 + 2 * 3 = 464 and the effects' table follows 32 bytes after
// the music's.
TEST(DriverFixtures, monoImagesAtTheirLayoutsOffsets) {
    test::MonoImage second;
    const Bytes b = second.bytes();
    ASSERT_EQ(b.size(), 2745u);
    EXPECT_EQ(b[237], 0x40);
    EXPECT_EQ(b[246], 10);
    EXPECT_EQ(b[391], 0x7F);
    EXPECT_EQ(slice(b, 458, 4), (Bytes{0x7E, 0x07, 0xE7, 0x07}));   // music: call, delay
    EXPECT_EQ(slice(b, 464, 2), (Bytes{0x6C, 0x05}));               // music nibble 3: no-op
    EXPECT_EQ(slice(b, 490, 4), (Bytes{0xC4, 0x07, 0xA1, 0x07}));   // effects: call, delay
    EXPECT_EQ(slice(b, 2383, 2), (Bytes{0xE8, 0x03}));

    test::MonoImage first;
    first.layout = test::MonoLayout::First;
    first.slideCounter = 0x0190;
    const Bytes a = first.bytes();
    ASSERT_EQ(a.size(), 2783u);
    EXPECT_EQ(a[235], 0x40);
    EXPECT_EQ(a[244], 10);
    EXPECT_EQ(slice(a, 350, 2), (Bytes{0x90, 0x01}));
    EXPECT_EQ(slice(a, 458, 4), (Bytes{0x89, 0x07, 0xF2, 0x07}));
    EXPECT_EQ(slice(a, 2421, 2), (Bytes{0xE8, 0x03}));
}

// The effects' command table again lies 32 bytes after the music's, at 416, but its first entry is
// a no-op here, where the mono image has a call.
TEST(DriverFixtures, rolmusImageAtItsOffsets) {
    const Bytes b = test::RolmusImage{}.bytes();
    ASSERT_EQ(b.size(), 4693u);
    EXPECT_EQ(b[252], 0xFF);
    EXPECT_EQ(b[333], 100);
    EXPECT_EQ(b[349], 100);
    EXPECT_EQ(b[350], 90);
    EXPECT_EQ(slice(b, 360, 3), (Bytes{24, 25, 26}));
    EXPECT_EQ(slice(b, 384, 4), (Bytes{0xD3, 0x08, 0x01, 0x09}));  // music: call, delay
    EXPECT_EQ(slice(b, 416, 4), (Bytes{0x9A, 0x06, 0x50, 0x09}));  // effects: no-op, delay
    EXPECT_EQ(slice(b, 2694, 5), (Bytes{0x10, 0x00, 0x00, 0x20, 0xF7}));
    EXPECT_EQ(slice(b, 4319, 5), (Bytes{0x10, 0x00, 0x0C, 0x2C, 0xF7}));
    EXPECT_EQ(slice(b, 4331, 2), (Bytes{0xE8, 0x03}));
}

// The instrument takes the first 27 bytes. A delay of 2 fits into the command byte, 0x12, while 20
// needs a byte of its own after 0x10. Byte order differs by command: the slide's -2 is written
// high byte first, FF FE, and the call's 0x1234 low byte first, 34 12.
TEST(DriverFixtures, songAssemblerWritesTheBytecode) {
    const Bytes song = test::SongAssembler()
                           .instrument(0, test::Instrument{})
                           .patch(4, 0)
                           .noteOn(4, 0x45, 0x99)
                           .delay(2)
                           .delay(20)
                           .noteOff(4)
                           .slideOn(8, 3, -2)
                           .sysEx({1, 2})
                           .call(0x1234)
                           .end()
                           .ret()
                           .bytes();
    const Bytes expected = {
        0x20, 0x21, 0x11, 0xF2, 0x54, 0x01, 0x31, 0x47, 0xE3, 0x65, 0x02, 0x0A, 0x22, 0x12, 0xD4, 0x43,
        0x00, 0x32, 0x88, 0xC5, 0x76, 0x03, 0x06, 0xAA, 0xBB, 0x11, 0xCC, 0xC4, 0x00, 0x94, 0x45, 0x99,
        0x12, 0x10, 0x14, 0x84, 0x00, 0xE8, 0x03, 0xFF, 0xFE, 0xB0, 0x01, 0x02, 0xF7, 0x00, 0x34, 0x12,
        0xF0, 0xFF,
    };
    EXPECT_EQ(song, expected);
}

}  // namespace
}  // namespace kestrin
