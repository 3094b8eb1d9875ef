// What a rule candidate is serviced with: the random source, a budget of
// attempts for this servicing and the presentation callbacks the owner binds.
// A candidate that finds the budget spent keeps its place and reports that it
// has not finished; serviced again with a fresh budget it goes on, so pieces
// of any size end in the same state as one servicing of the whole.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "rules/combat_random.h"

namespace kestrin {

using VornEffectCallback = std::function<void(std::uint32_t)>;

struct VornConsequenceDraw {
    VornCombatRandom* random = nullptr;  // not owned
    std::uint32_t budget = 0;
    std::function<void()> onDraw;
    VornEffectCallback fmEffect;            // plays an FM sound effect
    VornEffectCallback weaponEffect;        // the weapon a physical attack uses
    std::function<void()> missEffect;       // a physical attack did no damage
    std::function<std::uint32_t()> weaponQuery;  // the weapon the presentation shows

    // Empty without touching the source when the budget is 0; otherwise
    // spends one unit, makes one attempt (its exceptions pass through), calls
    // `onDraw` and returns the attempt, itself empty when rejected.
    std::optional<std::uint32_t> draw(std::uint32_t lo, std::uint32_t hi);
};

// Services a candidate with a fresh budget of `budget` draws a pass until it
// reports that it has finished; its FM effects go to `fmEffect`.
template <typename Candidate>
void vornServiceToEnd(Candidate& candidate, VornCombatRandom& random, std::uint32_t budget,
                      const VornEffectCallback& fmEffect = {}) {
    for (;;) {
        VornConsequenceDraw draw;
        draw.random = &random;
        draw.budget = budget;
        draw.fmEffect = fmEffect;
        if (candidate.service(draw)) return;
    }
}

// Calls the callback with the effect when it is set; whatever it throws is
// swallowed, since a sound must never change a rule's outcome.
void vornEmitFmEffect(const VornEffectCallback& callback, std::uint32_t effect) noexcept;

}  // namespace kestrin
