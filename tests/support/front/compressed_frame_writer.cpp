// The encoder side of the compressed cutscene pictures. The adaptive tree is
// kept as an ordered row of slots (weight, leaf or inner, symbol or first
// child) with a parent per slot; swapping two slots moves their whole
// contents and then relinks what hangs below them.
#include "support/front/compressed_frame_writer.h"

#include <algorithm>
#include <stdexcept>

namespace kestrin::test {

// Compresses a 64000-byte picture into a four-byte header and a bit stream of literals and
// back-references. compressVornFrame searches for earlier matching bytes and feeds the writer,
// which can also be driven by hand through literal() and match(). Both code their symbol with an
// adaptive prefix tree that changes after each one, so the order of calls decides the bits. Match
// positions use a fixed code table instead. Bits gather in the model, and bytes() packs them
// without altering it.
constexpr unsigned kCodeLeaves = 314;
// A binary tree with 314 leaves has 313 inner nodes, 627 slots in all, and the root is kept in the
// last one.
constexpr unsigned kCodeSlots = 2 * kCodeLeaves - 1;
constexpr unsigned kCodeRoot = kCodeSlots - 1;
constexpr std::size_t kCodedFrameBytes = 64000;

struct CompressedFrameSlot {
    std::uint32_t weight = 0;
    bool leaf = false;
    unsigned payload = 0;  // the symbol of a leaf, the first child of an inner slot
};

// Prefix codes of the upper six position bits: groups of equal length, the
// codes of each following group continuing the canonical count.
struct CompressedFramePositionCode {
    unsigned bits;
    unsigned length;
};

static std::vector<CompressedFramePositionCode> compressedFramePositionCodes() {
    // Each pair is a number of codes and their length in bits; the counts add up to 64, one for
    // each value of six bits.
    const unsigned groups[][2] = {{1, 3}, {3, 4}, {8, 5}, {12, 6}, {24, 7}, {16, 8}};
    std::vector<CompressedFramePositionCode> codes;
    unsigned code = 0;
    unsigned length = 3;
    for (const auto& group : groups) {
        // Widening the running count keeps the codes prefix-free: after 000 the count is 1, so the
        // four-bit codes start at 0010, and after three of those the five-bit ones start at 01010.
        code <<= group[1] - length;
        length = group[1];
        for (unsigned n = 0; n < group[0]; ++n) codes.push_back({code++, length});
    }
    return codes;
}

struct CompressedFrameWriter::Model {
    using Slot = CompressedFrameSlot;
    using PositionCode = CompressedFramePositionCode;

    // Slots stand in order of rising weight, and the two children of an inner slot are neighbours,
    // so one payload index is enough to find both.
    std::vector<Slot> slots = std::vector<Slot>(kCodeSlots);
    std::vector<unsigned> up = std::vector<unsigned>(kCodeSlots, 0);
    std::vector<unsigned> leafAt = std::vector<unsigned>(kCodeLeaves, 0);
    std::vector<bool> bits;
    std::vector<PositionCode> positions = compressedFramePositionCodes();
    std::uint8_t header[4] = {};

    Model() {
        for (unsigned s = 0; s < kCodeLeaves; ++s) slots[s] = {1, true, s};
        unsigned child = 0;
        // Neighbours are paired from the start of the row: slot 314 joins 0 and 1, and the root at
        // 626 joins 624 and 625 with a weight of 314.
        for (unsigned s = kCodeLeaves; s < kCodeSlots; ++s, child += 2) {
            slots[s] = {slots[child].weight + slots[child + 1].weight, false, child};
        }
        relink();
    }

    // Rebuilds both reverse tables from the slots. The root is no slot's child, so its parent
    // entry means nothing and the climbing loops stop before using it.
    void relink() {
        for (unsigned s = 0; s < kCodeSlots; ++s) {
            const Slot& slot = slots[s];
            if (slot.leaf) {
                leafAt[slot.payload] = s;
            } else {
                up[slot.payload] = s;
                up[slot.payload + 1] = s;
            }
        }
    }

    void halve() {
        std::vector<Slot> row;
        for (const Slot& slot : slots) {
            // Rounding up keeps a leaf's weight at 1 or more (1 stays 1, 5 becomes 3) and leaves
            // the order of the leaves unchanged.
            if (slot.leaf) row.push_back({(slot.weight + 1) / 2, true, slot.payload});
        }
        for (unsigned child = 0; row.size() < kCodeSlots; child += 2) {
            const Slot inner{row[child].weight + row[child + 1].weight, false, child};
            // The sum is larger than either child's weight, so the new slot lands behind both.
            // Pairs already joined therefore do not move, and their child indexes stay right.
            auto place = std::upper_bound(row.begin(), row.end(), inner.weight,
                                          [](std::uint32_t w, const Slot& s) { return w < s.weight; });
            row.insert(place, inner);
        }
        slots = row;
        relink();
    }

    // Parents belong to positions and so stay put; only the links from below, of a moved leaf or
    // of a moved slot's children, need updating.
    void exchange(unsigned a, unsigned b) {
        std::swap(slots[a], slots[b]);
        for (unsigned s : {a, b}) {
            if (slots[s].leaf) {
                leafAt[slots[s].payload] = s;
            } else {
                up[slots[s].payload] = s;
                up[slots[s].payload + 1] = s;
            }
        }
    }

    void count(unsigned symbol) {
        // Halving moves leaves around, so it has to happen before the symbol's slot is looked up.
        if (slots[kCodeRoot].weight == 0x8000) halve();
        unsigned s = leafAt[symbol];
        for (;;) {
            const std::uint32_t raised = slots[s].weight + 1;
            // The slot moves to the end of its run of equal weights before it grows, which keeps
            // the row sorted: raising the first of 1, 1, 1, 2 swaps it with the third and gives 1,
            // 1, 2, 2.
            unsigned target = s;
            while (target + 1 < kCodeSlots && slots[target + 1].weight < raised) ++target;
            if (target != s) exchange(s, target);
            slots[target].weight = raised;
            if (target == kCodeRoot) break;
            // The climb continues from the new position, whose parent may differ from that of the
            // old one.
            s = up[target];
        }
    }

    void emit(unsigned value, unsigned length) {
        for (unsigned n = length; n-- > 0;) bits.push_back(((value >> n) & 1u) != 0);
    }

    void symbol(unsigned sym) {
        std::vector<bool> path;
        // The climb yields the bits from leaf to root, so they are appended in reverse; a 1 stands
        // for the second child.
        for (unsigned s = leafAt[sym]; s != kCodeRoot; s = up[s]) path.push_back(s != slots[up[s]].payload);
        bits.insert(bits.end(), path.rbegin(), path.rend());
        // The tree is updated only after the path is taken, so a symbol is coded with the tree
        // left by the symbols before it.
        count(sym);
    }
};

CompressedFrameWriter::CompressedFrameWriter(std::uint8_t fillLow, std::uint8_t fillHigh, std::uint16_t lengthWord)
    : model_(std::make_unique<Model>()) {
    model_->header[0] = fillLow;
    model_->header[1] = fillHigh;
    model_->header[2] = std::uint8_t(lengthWord & 0xFF);
    model_->header[3] = std::uint8_t(lengthWord >> 8);
}

CompressedFrameWriter::~CompressedFrameWriter() = default;

void CompressedFrameWriter::literal(std::uint8_t byte) { model_->symbol(byte); }

void CompressedFrameWriter::match(unsigned length, unsigned position) {
    if (length < 3 || length > 60 || position > 4095) throw std::invalid_argument("compressed frame match");
    // Lengths 3 to 60 map to symbols 256 to 313, directly after the byte values and up to the last
    // leaf.
    model_->symbol(length + 253);
    // Position 130 splits into upper part 2, coded as 0011, and lower part 2, sent as six plain
    // bits.
    const CompressedFramePositionCode& code = model_->positions[position >> 6];
    model_->emit(code.bits, code.length);
    model_->emit(position & 63u, 6);
}

std::size_t CompressedFrameWriter::bitCount() const { return model_->bits.size(); }

std::vector<std::uint8_t> CompressedFrameWriter::bytes() const {
    std::vector<std::uint8_t> out(model_->header, model_->header + 4);
    for (std::size_t i = 0; i < model_->bits.size(); i += 8) {
        std::uint8_t byte = 0;
        for (std::size_t b = 0; b < 8; ++b) {
            // The first bit goes to the top of the byte and missing bits at the end count as 0, so
            // a final 101 becomes 0xA0.
            const bool set = i + b < model_->bits.size() && model_->bits[i + b];
            byte = std::uint8_t(byte << 1 | (set ? 1 : 0));
        }
        out.push_back(byte);
    }
    return out;
}

std::vector<std::uint8_t> compressVornFrame(const std::vector<std::uint8_t>& pixels, std::uint8_t fillLow,
                                            std::uint8_t fillHigh) {
    if (pixels.size() != kCodedFrameBytes) throw std::invalid_argument("compressVornFrame needs 64000 pixels");
    CompressedFrameWriter writer(fillLow, fillHigh);
    constexpr std::size_t kWindow = 4096;  // distances 1..4096 reach written bytes only
    constexpr unsigned kChain = 64;
    // The newest position for a key is in head, and previous links each position to the one before
    // it with the same key; -1 ends a chain.
    std::vector<long> head(1 << 16, -1);
    std::vector<long> previous(kCodedFrameBytes, -1);
    auto key = [&](std::size_t at) {
        return (unsigned(pixels[at]) << 8 ^ unsigned(pixels[at + 1]) << 4 ^ pixels[at + 2]) & 0xFFFFu;
    };
    auto remember = [&](std::size_t at) {
        // The last two positions have no three bytes to form a key from.
        if (at + 2 >= kCodedFrameBytes) return;
        previous[at] = head[key(at)];
        head[key(at)] = long(at);
    };
    std::size_t at = 0;
    while (at < kCodedFrameBytes) {
        std::size_t bestLength = 0;
        std::size_t bestDistance = 0;
        if (at + 2 < kCodedFrameBytes) {
            unsigned tries = 0;
            for (long from = head[key(at)]; from >= 0 && tries < kChain; from = previous[std::size_t(from)], ++tries) {
                const std::size_t distance = at - std::size_t(from);
                // A chain runs from newest to oldest, so distances only grow and the rest can be
                // skipped.
                if (distance > kWindow) break;
                std::size_t length = 0;
                // Different bytes can share a key, so the pixels themselves are compared. The
                // source may run on into the bytes being matched: in a flat area, distance 1 can
                // give a full length of 60.
                while (length < 60 && at + length < kCodedFrameBytes && pixels[std::size_t(from) + length] == pixels[at + length]) {
                    ++length;
                }
                if (length > bestLength) {
                    bestLength = length;
                    bestDistance = distance;
                }
            }
        }
        if (bestLength >= 3) {
            // Distances 1 to 4096 are stored as positions 0 to 4095.
            writer.match(unsigned(bestLength), unsigned(bestDistance - 1));
        } else {
            writer.literal(pixels[at]);
            bestLength = 1;
        }
        // Positions inside a match are recorded too, so later matches can start at any of them.
        for (std::size_t k = 0; k < bestLength; ++k) remember(at + k);
        at += bestLength;
    }
    return writer.bytes();
}

}  // namespace kestrin::test
