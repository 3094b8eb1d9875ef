// The tavern's per-town table: what food each tavern sells. Towns are map
// identities; a Hollin map without its own row has no tavern, every Umbrane
// map without its own row shares the last offer.
#pragma once

#include <cstdint>

#include "model/world_identity.h"

namespace kestrin {

struct VornTavernFoodOffer {
    std::uint32_t food = 0;   // food units per active party member
    std::uint32_t price = 0;  // gold
    std::uint32_t text = 0;   // tavern string number of the offer's text
    bool present = false;     // this map has an offer

    bool operator==(const VornTavernFoodOffer&) const = default;
};

// The map's offer; all zero where there is none. Never throws.
VornTavernFoodOffer vornTavernFoodOffer(const VornMapIdentity& map);

}  // namespace kestrin
