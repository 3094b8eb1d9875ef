// The random item generator: a treasure level from 1 to 7 becomes one item by
// a fixed sequence of draws against fixed tables. Monster drops, event
// rewards, merchant stock and the enchanting spell all use it. It owns no
// random source: `service` draws from a budgeted consequence draw and, when
// the budget runs out, keeps its place, so the same inputs and random source
// always give the same item however the servicing is split.
#pragma once

#include <cstdint>
#include <optional>

#include "model/item.h"
#include "rules/consequence_draw.h"

namespace kestrin {

class VornItemCandidate {
public:
    enum class Enchant : std::uint8_t {
        Weapon = 0,  // the category roll becomes 35
        Armor = 1,   // the category roll becomes 60
    };

    static constexpr std::uint32_t kFinished = 11;

    // std::invalid_argument "Unsupported generated item level" unless the
    // level is 1..7.
    explicit VornItemCandidate(std::uint32_t level);
    // A forced kind chooses category and id: up to 34 a weapon, 35..48 armor,
    // 49..59 an accessory, from 60 a miscellaneous item.
    VornItemCandidate(std::uint32_t level, std::optional<std::int32_t> forcedKind);
    VornItemCandidate(std::uint32_t level, Enchant enchant);

    // True once the item is complete; false when the budget (lowered to at
    // most 64 first) ran out before.
    bool service(VornConsequenceDraw& draw);

    bool finished() const noexcept { return phase == kFinished; }

    bool operator==(const VornItemCandidate&) const = default;

    std::uint32_t phase = 0;
    std::uint32_t attributeClass = 0;  // 1 material, 2 element, 3 attribute
    std::uint32_t level = 0;
    std::uint32_t categoryRoll = 0;
    std::uint32_t kindRoll = 0;
    VornInventoryCategory category = VornInventoryCategory::Weapons;
    std::uint32_t low = 0;
    std::uint32_t high = 0;
    std::uint32_t base = 0;
    std::optional<std::int32_t> forcedKind;
    std::uint32_t enchantRoll = 0;
    bool enchanted = false;
    VornItem item;  // frame stays 0

private:
    // Runs the current phase; a draw that yields nothing leaves it in place.
    void step(VornConsequenceDraw& draw);
    void choose();
    void chooseWeapon();
    void chooseAttributeRange(std::uint32_t roll);
    void drawId(VornInventoryCategory chosen, std::uint32_t from, std::uint32_t to);
    void fixId(VornInventoryCategory chosen, std::uint32_t id);
};

}  // namespace kestrin
