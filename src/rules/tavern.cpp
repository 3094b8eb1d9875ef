// The tavern table and its rules.
#include "rules/tavern.h"

#include <optional>
#include <stdexcept>

namespace kestrin {
namespace {

struct TavernRow {
    VornSide side;
    std::optional<std::uint16_t> map;  // none: every other map of the side
    VornTavernFoodOffer offer;
    std::uint32_t firstTip = 0;
    std::uint32_t firstRumor = 0;
};

// The first matching row wins, so a side's row without a map number must come after its numbered
// rows.
constexpr TavernRow kTaverns[] = {
    {VornSide::Hollin, 28, {15, 10, 75, true}, 30, 0},
    {VornSide::Hollin, 30, {60, 50, 76, true}, 45, 10},
    {VornSide::Hollin, 49, {120, 100, 77, true}, 60, 20},
    {VornSide::Hollin, std::nullopt, {}, 0, 0},
    {VornSide::Umbrane, 29, {15, 10, 60, true}, 30, 0},
    {VornSide::Umbrane, 31, {60, 100, 61, true}, 40, 10},
    {VornSide::Umbrane, std::nullopt, {120, 250, 62, true}, 50, 20},
};

// Umbrane map 31 finds its own row, Umbrane map 40 falls to the last one, and Hollin map 12 finds
// the Hollin row without an offer.
const TavernRow* tavernRow(const VornMapIdentity& map) {
    for (const TavernRow& row : kTaverns) {
        if (row.side == map.side && (!row.map || *row.map == map.number)) {
            return &row;
        }
    }
    return nullptr;
}

// The row of a map that tells tips and rumours; rows without an offer do not.
const TavernRow& tellingRow(const VornMapIdentity& map, const char* message) {
    const TavernRow* row = tavernRow(map);
    if (row == nullptr || !row->offer.present) {
        throw std::invalid_argument(message);
    }
    return *row;
}

}  // namespace

VornTavernFoodOffer vornTavernFoodOffer(const VornMapIdentity& map) {
    const TavernRow* row = tavernRow(map);
    return row == nullptr ? VornTavernFoodOffer{} : row->offer;
}

VornFoodPurchase vornBuyFood(std::uint64_t members, std::uint16_t food, std::uint32_t gold, bool buy,
                             const VornMapIdentity& map) {
    // Starts as "not asked" with food and gold unchanged, so every refusal below only has to set
    // the status.
    VornFoodPurchase purchase{3, food, gold};
    const VornTavernFoodOffer offer = vornTavernFoodOffer(map);
    if (!offer.present) {
        purchase.status = 4;
        return purchase;
    }
    if (!buy) {
        return purchase;
    }
    // Dividing avoids overflow in the product: an offer of 120 allows up to 546 members. Rows with
    // an offer must therefore have nonzero food.
    if (65535u / offer.food < members) {
        throw std::invalid_argument("Food offer exceeds party food storage");
    }
    const auto filled = static_cast<std::uint16_t>(offer.food * members);
    // Six members at 15 each fill to 90. Holding 80, the party still pays the full price for the
    // missing 10. Full packs are reported before lack of gold.
    if (food >= filled) {
        purchase.status = 1;
    } else if (gold < offer.price) {
        purchase.status = 2;
    } else {
        purchase.status = 0;
        purchase.food = filled;
        purchase.gold = gold - offer.price;
    }
    return purchase;
}

std::uint8_t vornTavernDrinkCondition(std::uint8_t drunk, std::uint32_t roll) {
    if (roll < 1 || roll > 100) {
        throw std::invalid_argument("Tavern Drink roll outside 1..100");
    }
    if (roll <= 25 && drunk < 255) {
        return static_cast<std::uint8_t>(drunk + 1);
    }
    return drunk;
}

std::uint32_t vornTavernTipText(const VornMapIdentity& map, std::uint8_t index) {
    return tellingRow(map, "Tavern tips are not known for this map").firstTip + index;
}

std::uint8_t vornTavernNextTip(const VornMapIdentity& map, std::uint8_t index) {
    const std::uint8_t next = static_cast<std::uint8_t>(index + 1);
    // Hollin's index 14 becomes 15 % 15 = 0, and Umbrane's 9 becomes 0. No row is looked up, so
    // this works on maps without a tavern.
    return static_cast<std::uint8_t>(next % (map.side == VornSide::Umbrane ? 10 : 15));
}

std::uint32_t vornTavernRumorText(const VornMapIdentity& map, std::uint32_t n) {
    // Any n is folded into ten texts: 27 on Hollin map 30 gives 10 + 7 = 17.
    return tellingRow(map, "Tavern rumors are not known for this map").firstRumor + n % 10;
}

}  // namespace kestrin
