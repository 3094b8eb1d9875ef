// Tests of the compressed cutscene picture decoder against the independent
// encoder of tests/support: a stream pinned to hand-worked bits, round trips
// through the tree's rebuild, the exact end of the picture and every way a
// stream can be malformed.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "front/compressed_frame.h"
#include "support/front/compressed_frame_writer.h"

namespace kestrin {
namespace {

using test::CompressedFrameWriter;
using Bytes = std::vector<unsigned char>;

// Fills the rest of a picture of `written` bytes with matches repeating the
// last byte, the final one `extra` bytes longer than what is left.
void compressedFrameRepeatTo(CompressedFrameWriter& writer, std::size_t written, std::size_t extra = 0) {
    std::size_t left = 64000 - written;
    while (left > 60 + 3) {
        writer.match(60, 0);
        left -= 60;
    }
    if (left > 60) {
        writer.match(unsigned(left - 3), 0);
        left = 3;
    }
    writer.match(unsigned(left + extra), 0);
}

std::string compressedFrameFailure(const Bytes& input) {
    try {
        decodeVornCompressedFrame(input);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "decoded";
}

TEST(CompressedFrame, firstCodesMatchHandWorkedBits) {
    // Initial tree: symbol 0 sits 9 levels deep (path 110001100) and the
    // 3-byte match symbol 256 eight (10001100); the position 5 codes as the
    // 3-bit prefix 000 and the low bits 000101. Counting symbol 0 swaps its
    // leaf with symbol 313's, so its second code is 11000101.
    CompressedFrameWriter writer(0x11, 0x22);
    writer.literal(0);
    writer.match(3, 5);
    writer.literal(0);
    ASSERT_EQ(writer.bitCount(), 34u);
    EXPECT_EQ(writer.bytes(), (Bytes{0x11, 0x22, 0xFA, 0x00, 0xC6, 0x46, 0x01, 0x71, 0x40}));

    // The same opening decodes: the match reaches back into the dictionary's
    // fill, which alternates the two header bytes starting with the low one
    // at even ring indices (4036 - 6 = 4030).
    compressedFrameRepeatTo(writer, 5);
    const Bytes picture = decodeVornCompressedFrame(writer.bytes());
    ASSERT_EQ(picture.size(), 64000u);
    EXPECT_EQ(Bytes(picture.begin(), picture.begin() + 6), (Bytes{0x00, 0x22, 0x11, 0x22, 0x00, 0x00}));
    EXPECT_EQ(picture.back(), 0x00);
}

TEST(CompressedFrame, untouchedDictionaryCopiesTheFillBytes) {
    CompressedFrameWriter writer(1, 1);
    writer.match(60, 100);
    compressedFrameRepeatTo(writer, 60);
    EXPECT_EQ(decodeVornCompressedFrame(writer.bytes()), Bytes(64000, 1));
}

TEST(CompressedFrame, roundTripsPicturesThroughTheTreeRebuild) {
    // Seeded so that a failure names one reproducible picture.
    std::mt19937 random(17);
    Bytes noise(64000);
    for (auto& b : noise) b = static_cast<unsigned char>(random());  // ~64,000 literals: two rebuilds
    Bytes scene(64000);
    for (std::size_t i = 0; i < scene.size(); ++i) {
        const std::size_t x = i % 320, y = i / 320;
        scene[i] = static_cast<unsigned char>((x / 7 + y / 5) % 40 + (random() % 9 == 0 ? 100 : 0));
    }
    for (const Bytes& picture : {noise, scene, Bytes(64000, 0xAB)}) {
        EXPECT_EQ(decodeVornCompressedFrame(test::compressVornFrame(picture, 3, 4)), picture);
    }
}

TEST(CompressedFrame, lastMatchMustEndExactlyAtThePictureEnd) {
    CompressedFrameWriter exact;
    exact.literal(9);
    compressedFrameRepeatTo(exact, 1);
    EXPECT_EQ(decodeVornCompressedFrame(exact.bytes()), Bytes(64000, 9));

    CompressedFrameWriter over;
    over.literal(9);
    compressedFrameRepeatTo(over, 1, 1);
    EXPECT_EQ(compressedFrameFailure(over.bytes()), "Malformed Vorn compressed frame");
}

TEST(CompressedFrame, trailingBytesAreIgnored) {
    CompressedFrameWriter writer;
    writer.literal(5);
    compressedFrameRepeatTo(writer, 1);
    Bytes stream = writer.bytes();
    stream.insert(stream.end(), {0xFF, 0x00, 0x13});
    EXPECT_EQ(decodeVornCompressedFrame(stream), Bytes(64000, 5));
}

TEST(CompressedFrame, aStreamOneBitShortFails) {
    // Vary the opening literals until the code ends on the first bit of its
    // last byte: dropping that byte leaves the decoder exactly one bit short.
    for (unsigned opening = 1; opening < 64; ++opening) {
        CompressedFrameWriter writer;
        for (unsigned n = 0; n < opening; ++n) writer.literal(std::uint8_t(n * 37));
        compressedFrameRepeatTo(writer, opening);
        if (writer.bitCount() % 8 != 1) continue;
        Bytes stream = writer.bytes();
        ASSERT_EQ(decodeVornCompressedFrame(stream).size(), 64000u);
        stream.pop_back();
        EXPECT_EQ(compressedFrameFailure(stream), "Malformed Vorn compressed frame");
        return;
    }
    FAIL() << "no opening gave a code ending on a byte's first bit";
}

TEST(CompressedFrame, malformedInputsFailWithOneMessage) {
    CompressedFrameWriter writer;
    writer.literal(7);
    compressedFrameRepeatTo(writer, 1);
    const Bytes valid = writer.bytes();
    Bytes wrongWord = valid;
    wrongWord[2] = 251;
    Bytes highWord = valid;
    highWord[3] = 1;
    const std::vector<std::pair<std::string, Bytes>> cases = {
        {"empty", {}},
        {"three bytes", {0, 0, 0xFA}},
        {"header only", {0, 0, 0xFA, 0}},
        {"length word 251", wrongWord},
        {"length word 250 + 256", highWord},
        {"half the code", Bytes(valid.begin(), valid.begin() + std::ptrdiff_t(valid.size() / 2))},
        {"last byte missing", Bytes(valid.begin(), valid.end() - 1)},
    };
    for (const auto& [name, input] : cases) {
        EXPECT_EQ(compressedFrameFailure(input), "Malformed Vorn compressed frame") << name;
    }
}

TEST(CompressedFrame, randomAndDamagedStreamsDecodeOrFailCleanly) {
    // Seeded: every input either decodes to a whole picture or fails with the
    // decoder's message, never anything else.
    std::mt19937 random(4711);
    const Bytes valid = test::compressVornFrame(Bytes(64000, 0x42));
    std::vector<Bytes> inputs;
    for (int n = 0; n < 60; ++n) {
        Bytes input(random() % 9000);
        for (auto& b : input) b = static_cast<unsigned char>(random());
        if (input.size() >= 4 && n % 2 == 0) {
            input[2] = 0xFA;
            input[3] = 0;
        }
        inputs.push_back(input);
        Bytes damaged = valid;
        for (int k = 0; k < 4; ++k) damaged[4 + random() % (damaged.size() - 4)] ^= std::uint8_t(1u << (random() % 8));
        inputs.push_back(damaged);
        inputs.push_back(Bytes(valid.begin(), valid.begin() + std::ptrdiff_t(random() % valid.size())));
    }
    for (const Bytes& input : inputs) {
        try {
            EXPECT_EQ(decodeVornCompressedFrame(input).size(), 64000u);
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Malformed Vorn compressed frame");
        }
    }
}

}  // namespace
}  // namespace kestrin
