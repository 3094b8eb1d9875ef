// Fixture writer of compressed cutscene pictures: an encoder of the
// dictionary coder with adaptive Huffman codes that the cutscene decoder
// reads, written on its own (its tree, position code and bit packing share
// nothing with the decoder) so that a test can tell a fault in either. Tests
// emit tokens one by one to shape a stream (a match past the picture, a
// stream one bit short); `compressVornFrame` codes a whole picture greedily.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace kestrin::test {

class CompressedFrameWriter {
public:
    // The header: the two fill bytes of the dictionary and the length word.
    explicit CompressedFrameWriter(std::uint8_t fillLow = 0, std::uint8_t fillHigh = 0,
                                   std::uint16_t lengthWord = 250);
    ~CompressedFrameWriter();
    CompressedFrameWriter(const CompressedFrameWriter&) = delete;
    CompressedFrameWriter& operator=(const CompressedFrameWriter&) = delete;

    void literal(std::uint8_t byte);
    // `length` 3..60 bytes copied from `position` + 1 bytes back in the
    // dictionary (`position` 0..4095).
    void match(unsigned length, unsigned position);

    // Code bits written so far (the header not counted).
    std::size_t bitCount() const;
    // Header and code bits, the last byte padded with zero bits.
    std::vector<std::uint8_t> bytes() const;

private:
    struct Model;
    std::unique_ptr<Model> model_;
};

// A whole picture coded with literals and the longest matches a short search
// finds among the bytes already written.
std::vector<std::uint8_t> compressVornFrame(const std::vector<std::uint8_t>& pixels,
                                            std::uint8_t fillLow = 0, std::uint8_t fillHigh = 0);

}  // namespace kestrin::test
