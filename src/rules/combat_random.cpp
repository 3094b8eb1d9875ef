// The xorshift generator with exact rejection, and the replay tape checks.
#include "rules/combat_random.h"

#include <limits>
#include <stdexcept>

namespace kestrin {

namespace {

// Maps 32-bit values onto a requested interval, one attempt for a draw, while range repeats until
// an attempt is accepted. Generated values and raw tape entries share reduce, so a tape can replay
// a rejection as well. The cursor counts attempts rather than results and is also the index into
// the tape. State and cursor together are what continuation hands on and what the resuming
// constructor takes up again.
constexpr std::uint64_t kSpan = std::uint64_t{1} << 32;

// Rejection below 2^32 mod n keeps every accepted value exactly uniform.
std::optional<std::uint32_t> reduce(std::uint32_t x, std::uint32_t lo, std::uint64_t width) {
    // For width 10 the threshold is 6: refusing 0 to 5 leaves 4294967290 values, exactly 429496729
    // for each result. A power of two gives threshold 0 and rejects nothing.
    const std::uint64_t threshold = kSpan % width;
    if (x < threshold) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(lo + x % width);
}

}  // namespace

VornCombatRandom::VornCombatRandom(std::uint32_t seed) : state_(seed) {
    // Xorshift maps 0 to 0, so a zero state would repeat forever, and range would not end for a
    // width that rejects 0.
    if (seed == 0) {
        throw std::invalid_argument("combat seed must be nonzero");
    }
}

VornCombatRandom::VornCombatRandom(const VornJourneyRandomState& continuation)
    : state_(continuation.state), cursor_(continuation.draws) {
    if (!continuation.valid || continuation.state == 0) {
        throw std::invalid_argument("Invalid combat continuation");
    }
}

VornCombatRandom::VornCombatRandom(std::vector<Draw> tape)
    : state_(1), tape_(std::make_shared<const std::vector<Draw>>(std::move(tape))) {}

std::optional<std::uint32_t> VornCombatRandom::draw(std::uint32_t lo, std::uint32_t hi) {
    if (hi < lo || std::uint64_t{hi} - lo + 1 >= kSpan) {
        throw std::invalid_argument("invalid random interval");
    }
    if (cursor_ == std::numeric_limits<std::uint64_t>::max()) {
        throw std::overflow_error("combat random cursor exhausted");
    }
    const std::uint64_t width = std::uint64_t{hi} - lo + 1;
    if (tape_) {
        if (cursor_ >= tape_->size()) {
            throw std::invalid_argument("combat random tape exhausted");
        }
        const Draw& entry = (*tape_)[cursor_];
        // The attempt counts before the entry is checked, so a mismatching entry is used up even
        // though the call throws.
        ++cursor_;
        if (entry.lo != lo || entry.hi != hi) {
            throw std::invalid_argument("combat random request differs from tape");
        }
        if (entry.raw) {
            return reduce(entry.value, lo, width);
        }
        if (entry.value < lo || entry.value > hi) {
            throw std::invalid_argument("combat random value outside request");
        }
        return entry.value;
    }
    ++cursor_;
    std::uint32_t x = state_;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    state_ = x;
    return reduce(x, lo, width);
}

VornJourneyRandomState VornCombatRandom::continuation() const {
    if (tape_) {
        throw std::invalid_argument("Diagnostic tape is not a durable continuation");
    }
    VornJourneyRandomState continuation;
    continuation.valid = true;
    continuation.state = state_;
    continuation.draws = cursor_;
    return continuation;
}

std::uint32_t VornCombatRandom::range(std::uint32_t lo, std::uint32_t hi) {
    for (;;) {
        if (const auto value = draw(lo, hi)) {
            return *value;
        }
    }
}

}  // namespace kestrin
