// The map-rule view and the lake dragon test.
#include "rules/scripted_rules.h"

#include "model/game_flags.h"

namespace kestrin {

std::uint32_t vornMapRuleView(const VornGameFlags& flags, bool bit11) {
    std::uint32_t view = bit11 ? kVornRuleHideObject85 : 0;
    for (std::uint32_t row = 0; row < vorn_scripted_rules_detail::objects.size(); ++row) {
        if (flags.isSet(static_cast<std::int32_t>(vorn_scripted_rules_detail::objects[row].gameFlag))) {
            view |= 1u << row;
        }
    }
    if (flags.isSet(43)) {
        view |= kVornRuleSwapObject;
    }
    if (flags.isSet(25)) {
        view |= kVornRuleClearSurfaces;
    }
    return view;
}

namespace {

bool scriptedOffGrid(std::int32_t coordinate) {
    return (static_cast<std::uint32_t>(coordinate) & 0xFF) > 31;
}

}  // namespace

bool vornLakeDragonsGone(const std::vector<VornActor>& actors) {
    if (actors.size() < 3) {
        return false;
    }
    for (std::size_t i = 0; i < 3; ++i) {
        if (!scriptedOffGrid(actors[i].x) && !scriptedOffGrid(actors[i].y)) {
            return false;
        }
    }
    return true;
}

}  // namespace kestrin
