// The budgeted draw and the guarded effect request.
#include "rules/consequence_draw.h"

namespace kestrin {

std::optional<std::uint32_t> VornConsequenceDraw::draw(std::uint32_t lo, std::uint32_t hi) {
    if (budget == 0) {
        return std::nullopt;
    }
    --budget;
    const std::optional<std::uint32_t> value = random->draw(lo, hi);
    if (onDraw) {
        onDraw();
    }
    return value;
}

void vornEmitFmEffect(const VornEffectCallback& callback, std::uint32_t effect) noexcept {
    if (!callback) {
        return;
    }
    try {
        callback(effect);
    } catch (...) {
        // A failing presentation never alters the rules.
    }
}

}  // namespace kestrin
