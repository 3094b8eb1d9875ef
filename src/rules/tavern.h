// The tavern's per-town table and rules: what food each tavern sells, how a
// drink goes down, and which numbered tips and rumours of the half's tavern
// texts it tells. Towns are map identities; a Hollin map without its own row
// has no tavern, every Umbrane map without its own row shares the last row.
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

struct VornFoodPurchase {
    // 0 bought, 1 food packs already full, 2 not enough gold, 3 no purchase
    // asked, 4 no offer at this map.
    std::uint32_t status = 3;
    std::uint16_t food = 0;  // the party's food afterwards
    std::uint32_t gold = 0;  // carried gold afterwards

    bool operator==(const VornFoodPurchase&) const = default;
};

// A purchase sets the food to the offer times the members (it does not add).
// std::invalid_argument "Food offer exceeds party food storage" when that
// would not fit in 16 bits.
VornFoodPurchase vornBuyFood(std::uint64_t members, std::uint16_t food, std::uint32_t gold, bool buy,
                             const VornMapIdentity& map);

// A roll of 1..25 raises the drunk counter (never past 255); other rolls
// leave it. std::invalid_argument for a roll outside 1..100.
std::uint8_t vornTavernDrinkCondition(std::uint8_t drunk, std::uint32_t roll);

// Tavern string numbers. A Hollin map without a tavern throws
// std::invalid_argument.
std::uint32_t vornTavernTipText(const VornMapIdentity& map, std::uint8_t index);
std::uint32_t vornTavernRumorText(const VornMapIdentity& map, std::uint32_t n);

// Tip indexes run 0..14 in Hollin and 0..9 in Umbrane, then wrap.
std::uint8_t vornTavernNextTip(const VornMapIdentity& map, std::uint8_t index);

}  // namespace kestrin
