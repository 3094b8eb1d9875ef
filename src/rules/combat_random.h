// The one deterministic random source of the game rules. Every chance outcome
// of a fight, an event, a rest, a terrain arrival, item generation and
// character creation is drawn from one of these; nothing in the rules reads a
// clock or an operating-system generator, so the same seed and the same
// requests always give the same results (fights replay from a fixed seed).
//
// A source is a small copyable value: a 32-bit xorshift state and a count of
// attempts. Between steps it lives on only as the journey's continuation. A
// source may instead replay a tape of expected requests, checking each one
// and handing out the recorded value; tests force rolls this way.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "model/journey_random_state.h"

namespace kestrin {

class VornCombatRandom {
public:
    // One tape entry: the request it expects and the value it hands out.
    struct Draw {
        std::uint32_t lo = 0;
        std::uint32_t hi = 0;
        std::uint32_t value = 0;
        // true: `value` is a raw generator output, reduced like a generated
        // one (and possibly rejected); false: the final result, within lo..hi.
        bool raw = false;

        bool operator==(const Draw&) const = default;
    };

    // std::invalid_argument "combat seed must be nonzero" for 0.
    explicit VornCombatRandom(std::uint32_t seed);
    // Resumes a journey's continuation: std::invalid_argument "Invalid combat
    // continuation" unless it is valid with a nonzero state.
    explicit VornCombatRandom(const VornJourneyRandomState& continuation);
    // Replay mode: state 1, cursor 0; copies share the read-only tape.
    explicit VornCombatRandom(std::vector<Draw> tape);

    // One attempt over lo..hi: empty when it was rejected. Every attempt
    // advances the cursor. std::invalid_argument "invalid random interval"
    // for hi < lo or the full 32-bit interval; std::overflow_error "combat
    // random cursor exhausted" at the cursor's last value. In replay mode:
    // "combat random tape exhausted", "combat random request differs from
    // tape", "combat random value outside request".
    std::optional<std::uint32_t> draw(std::uint32_t lo, std::uint32_t hi);
    // Attempts until one yields a value.
    std::uint32_t range(std::uint32_t lo, std::uint32_t hi);

    // The durable form to publish; std::invalid_argument "Diagnostic tape is
    // not a durable continuation" in replay mode.
    VornJourneyRandomState continuation() const;

    std::uint32_t state() const noexcept { return state_; }
    std::uint64_t cursor() const noexcept { return cursor_; }
    bool replaying() const noexcept { return tape_ != nullptr; }

    // Same state, cursor and tape.
    bool operator==(const VornCombatRandom& other) const noexcept {
        return state_ == other.state_ && cursor_ == other.cursor_ && tape_ == other.tape_;
    }

private:
    std::uint32_t state_;
    std::uint64_t cursor_ = 0;
    std::shared_ptr<const std::vector<Draw>> tape_;
};

}  // namespace kestrin
