// Decoding of compressed cutscene pictures. The tree keeps the classic layout
// of the adaptive coder: counts, children and parents in flat arrays, sibling
// nodes always side by side, counts sorted ascending so that an update only
// swaps a node with the last one of its count. Everything lives on the stack
// of one call; the output is the only allocation.
#include "front/compressed_frame.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace kestrin {
namespace {

constexpr std::size_t kPictureBytes = 64000;
constexpr std::size_t kRing = 4096;               // N
constexpr std::size_t kLongest = 60;              // F
constexpr std::size_t kThreshold = 2;             // a match is at least 3 bytes
// Symbols 0 to 255 are literal bytes and 256 to 313 are match lengths 3 to 60, which makes 314
// leaves.
constexpr std::size_t kSymbols = 256 - kThreshold + kLongest;  // 314
constexpr std::size_t kNodes = kSymbols * 2 - 1;  // T = 627
constexpr std::size_t kRoot = kNodes - 1;         // R = 626
constexpr std::uint32_t kMaxCount = 0x8000;
constexpr std::uint16_t kLengthWord = 250;

[[noreturn]] void malformed() { throw std::runtime_error("Malformed Vorn compressed frame"); }

class BitReader {
public:
    // The caller must have checked that the input holds at least 4 bytes, since the unsigned
    // subtraction in refill() would wrap otherwise. The input is held by reference and must
    // outlive the reader.
    explicit BitReader(const std::vector<unsigned char>& input) : input_(input), position_(4) {}

    unsigned bit() {
        if (pending_ == 0) refill();
        --pending_;
        return (buffer_ >> pending_) & 1u;
    }

    unsigned bits(unsigned count) {
        unsigned value = 0;
        for (unsigned i = 0; i < count; ++i) value = (value << 1) | bit();
        return value;
    }

private:
    // Two bytes at a time while two remain, else the last one.
    void refill() {
        const std::size_t left = input_.size() - position_;
        if (left == 0) malformed();
        if (left >= 2) {
            // The earlier byte goes in the high half, so bit(), which takes bits from the top
            // down, sees the bytes in input order.
            buffer_ = (std::uint32_t{input_[position_]} << 8) | input_[position_ + 1];
            position_ += 2;
            pending_ = 16;
        } else {
            buffer_ = input_[position_];
            position_ += 1;
            pending_ = 8;
        }
    }

    const std::vector<unsigned char>& input_;
    std::size_t position_;
    std::uint32_t buffer_ = 0;
    unsigned pending_ = 0;
};

// A child_ value below kNodes is the first of two sibling nodes; a value from kNodes up is a leaf,
// holding symbol + kNodes. parent_ is indexed by both kinds of value, hence its greater size.
class AdaptiveTree {
public:
    AdaptiveTree() {
        for (std::size_t i = 0; i < kSymbols; ++i) {
            count_[i] = 1;
            child_[i] = std::uint16_t(i + kNodes);
            parent_[i + kNodes] = std::uint16_t(i);
        }
        for (std::size_t i = 0, j = kSymbols; j <= kRoot; i += 2, ++j) {
            count_[j] = count_[i] + count_[i + 1];
            child_[j] = std::uint16_t(i);
            parent_[i] = parent_[i + 1] = std::uint16_t(j);
        }
        count_[kNodes] = 0xFFFFFFFFu;  // sentinel above every count
        // No inner node ever sits at index 0, because children lie below their parent, so 0 can
        // end the climb in update().
        parent_[kRoot] = 0;
    }

    std::size_t decode(BitReader& reader) {
        // child_ names the first sibling and the bit just read picks it or its neighbour, until
        // the value denotes a leaf.
        std::size_t node = child_[kRoot];
        while (node < kNodes) node = child_[node + reader.bit()];
        const std::size_t symbol = node - kNodes;
        if (symbol >= kSymbols) malformed();
        update(symbol);
        return symbol;
    }

private:
    // Halves every leaf count (rounding up) and rebuilds the inner nodes in
    // count order.
    void rebuild() {
        std::size_t j = 0;
        for (std::size_t i = 0; i < kNodes; ++i) {
            if (child_[i] >= kNodes) {
                // Rounding up keeps every count at 1 or more and the leaves in order. Writing in
                // place works because j never passes i.
                count_[j] = (count_[i] + 1) / 2;
                child_[j] = child_[i];
                ++j;
            }
        }
        for (std::size_t i = 0, k = kSymbols; k < kNodes; i += 2, ++k) {
            const std::uint32_t sum = count_[i] + count_[i + 1];
            // The new node goes after equal counts and never below its own children, as the sum is
            // at least as large as either. The nodes shifted up have no parent yet, so no child_
            // value goes stale.
            std::size_t at = k;
            while (sum < count_[at - 1]) --at;
            for (std::size_t m = k; m > at; --m) {
                count_[m] = count_[m - 1];
                child_[m] = child_[m - 1];
            }
            count_[at] = sum;
            child_[at] = std::uint16_t(i);
        }
        for (std::size_t i = 0; i < kNodes; ++i) {
            const std::size_t c = child_[i];
            parent_[c] = std::uint16_t(i);
            if (c < kNodes) parent_[c + 1] = std::uint16_t(i);
        }
    }

    void update(std::size_t symbol) {
        if (count_[kRoot] == kMaxCount) rebuild();
        // The leaf is looked up only after a possible rebuild(), which moves leaves to other
        // nodes.
        std::size_t node = parent_[symbol + kNodes];
        do {
            const std::uint32_t k = ++count_[node];
            if (k > count_[node + 1]) {
                // With counts 3, 3, 3, 5 and the first raised to 4, last stops at the third node
                // and the counts become 3, 3, 4, 5. The subtrees change places with them.
                std::size_t last = node + 1;
                while (k > count_[last + 1]) ++last;
                count_[node] = count_[last];
                count_[last] = k;
                const std::size_t mine = child_[node];
                parent_[mine] = std::uint16_t(last);
                // An inner node has two children to redirect, a leaf just its own entry.
                if (mine < kNodes) parent_[mine + 1] = std::uint16_t(last);
                const std::size_t theirs = child_[last];
                child_[last] = std::uint16_t(mine);
                parent_[theirs] = std::uint16_t(node);
                if (theirs < kNodes) parent_[theirs + 1] = std::uint16_t(node);
                child_[node] = std::uint16_t(theirs);
                // The raised count now sits at last, so the climb goes on from the parent of that
                // position.
                node = last;
            }
            node = parent_[node];
        } while (node != 0);
    }

    std::array<std::uint32_t, kNodes + 1> count_{};
    std::array<std::uint16_t, kNodes> child_{};
    std::array<std::uint16_t, kNodes + kSymbols> parent_{};
};

// Upper six bits of a match position from the first eight bits read, and how
// many bits (prefix included) stand before the low six.
struct PositionPrefix {
    unsigned upper;
    unsigned length;
};

// The ranges have prefixes of 3 to 8 bits. For example, 100 falls below 144, giving upper 100 / 8
// - 6 = 6 and length 5.
PositionPrefix positionPrefix(unsigned first) {
    if (first < 32) return {0, 3};
    if (first < 80) return {first / 16 - 1, 4};
    if (first < 144) return {first / 8 - 6, 5};
    if (first < 192) return {first / 4 - 24, 6};
    if (first < 240) return {first / 2 - 72, 7};
    return {first - 192, 8};
}

}  // namespace

std::vector<unsigned char> decodeVornCompressedFrame(const std::vector<unsigned char>& input) {
    if (input.size() < 4) malformed();
    if ((unsigned(input[2]) | unsigned(input[3]) << 8) != kLengthWord) malformed();

    std::array<unsigned char, kRing> ring;
    // Matches may reach back before the first output byte, so the whole ring needs defined
    // contents.
    for (std::size_t i = 0; i < kRing; ++i) ring[i] = input[i % 2];
    std::size_t write = kRing - kLongest;

    AdaptiveTree tree;
    BitReader reader(input);
    std::vector<unsigned char> output;
    output.reserve(kPictureBytes);
    while (output.size() < kPictureBytes) {
        const std::size_t symbol = tree.decode(reader);
        if (symbol < 256) {
            output.push_back(static_cast<unsigned char>(symbol));
            ring[write] = static_cast<unsigned char>(symbol);
            write = (write + 1) % kRing;
            continue;
        }
        const std::size_t length = symbol - 255 + kThreshold;
        unsigned first = reader.bits(8);
        const PositionPrefix prefix = positionPrefix(first);
        // The first eight bits already hold 8 - length of the low six, so length - 2 more complete
        // them. With first 100 and next bits 101, the low six are 100101, or 37, and the position
        // is 6 * 64 + 37 = 421.
        first = (first << (prefix.length - 2)) | reader.bits(prefix.length - 2);
        const std::size_t position = prefix.upper * 64 + (first & 63u);
        if (output.size() + length > kPictureBytes) malformed();
        // Position 0 means the byte written last. Adding kRing first keeps the unsigned difference
        // from wrapping, even for position 4095 with write at 0.
        std::size_t from = (write + kRing - position - 1) % kRing;
        // Source and target may overlap, so bytes go one at a time: position 0 with length 5
        // repeats the last byte five times.
        for (std::size_t k = 0; k < length; ++k) {
            const unsigned char byte = ring[from];
            output.push_back(byte);
            ring[write] = byte;
            write = (write + 1) % kRing;
            from = (from + 1) % kRing;
        }
    }
    return output;
}

}  // namespace kestrin
