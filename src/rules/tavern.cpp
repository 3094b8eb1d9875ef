// The tavern table.
#include "rules/tavern.h"

#include <optional>

namespace kestrin {
namespace {

struct TavernRow {
    VornSide side;
    std::optional<std::uint16_t> map;  // none: every other map of the side
    VornTavernFoodOffer offer;
};

constexpr TavernRow kTaverns[] = {
    {VornSide::Hollin, 28, {15, 10, 75, true}},
    {VornSide::Hollin, 30, {60, 50, 76, true}},
    {VornSide::Hollin, 49, {120, 100, 77, true}},
    {VornSide::Hollin, std::nullopt, {}},
    {VornSide::Umbrane, 29, {15, 10, 60, true}},
    {VornSide::Umbrane, 31, {60, 100, 61, true}},
    {VornSide::Umbrane, std::nullopt, {120, 250, 62, true}},
};

}  // namespace

VornTavernFoodOffer vornTavernFoodOffer(const VornMapIdentity& map) {
    for (const TavernRow& row : kTaverns) {
        if (row.side == map.side && (!row.map || *row.map == map.number)) {
            return row.offer;
        }
    }
    return {};
}

}  // namespace kestrin
