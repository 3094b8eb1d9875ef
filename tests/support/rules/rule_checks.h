// Helpers for the rule tests: forcing rolls with a replay tape, a consequence
// draw over a source with a budget, and the message of an exception of one
// expected type.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include "rules/combat_random.h"
#include "rules/consequence_draw.h"

namespace kestrin::test {

// Final values for requests, in order: {lo, hi, value}.
inline VornCombatRandom rollTape(const std::vector<VornCombatRandom::Draw>& draws) {
    return VornCombatRandom(draws);
}

// A plain draw over a source with a budget and no callbacks.
inline VornConsequenceDraw budgetDraw(VornCombatRandom& random, std::uint32_t budget) {
    VornConsequenceDraw draw;
    draw.random = &random;
    draw.budget = budget;
    return draw;
}

// A draw over a source, recording every FM effect requested.
struct DrawBench {
    VornCombatRandom random;
    std::vector<std::uint32_t> effects;

    explicit DrawBench(VornCombatRandom source) : random(std::move(source)) {}

    VornConsequenceDraw draw(std::uint32_t budget = 64) {
        VornConsequenceDraw d;
        d.random = &random;
        d.budget = budget;
        d.fmEffect = [this](std::uint32_t effect) { effects.push_back(effect); };
        return d;
    }
};

// The message of the exception the action throws when it is an E (exactly
// that type or derived); a marker naming the problem otherwise.
template <typename E>
std::string thrownAs(const std::function<void()>& action) {
    try {
        action();
    } catch (const E& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("<other exception: ") + e.what() + ">";
    }
    return "<no exception>";
}

}  // namespace kestrin::test
