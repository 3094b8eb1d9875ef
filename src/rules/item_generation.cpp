// The item generator's phases and tables.
#include "rules/item_generation.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "rules/merchant_wares.h"

namespace kestrin {

namespace {

// Builds a random item through numbered phases, and tests whether a given item fits the same
// tables. A candidate first rolls category and kind, turns them into an id or a range of ids, then
// rolls the enchantment: a class, a table row and a value within the level's span. Miscellaneous
// items branch off to a special power instead. Each phase leaves its result in fields that later
// phases read, so the order matters and an interrupted candidate resumes where it stopped.
struct Span {
    std::uint8_t low;
    std::uint8_t high;
};

// Ranges by treasure level 2..7 (index level - 2).
using LevelSpans = std::array<Span, 6>;

// Added to the span values, these give material bytes 37..45 for the first row and 46..58 for the
// second.
constexpr std::array<std::uint32_t, 2> kMaterialBase = {36, 45};
constexpr std::array<LevelSpans, 2> kMaterial = {{
    {{{1, 4}, {3, 7}, {4, 8}, {5, 9}, {8, 9}, {9, 9}}},
    {{{1, 4}, {2, 6}, {4, 7}, {6, 10}, {9, 13}, {13, 13}}},
}};

// The offsets pack the rows end to end: 1..8, 9..15, 16..20, 21..25, 26..33 and 34..36, just below
// the first material byte 37. Widening a row would make it overlap the next.
constexpr std::array<std::uint32_t, 6> kElementOffsets = {0, 8, 15, 20, 25, 33};
constexpr std::array<LevelSpans, 6> kElements = {{
    {{{1, 3}, {2, 5}, {3, 6}, {4, 7}, {5, 8}, {8, 8}}},
    {{{1, 3}, {2, 5}, {3, 6}, {4, 7}, {6, 7}, {7, 7}}},
    {{{1, 2}, {1, 3}, {2, 4}, {3, 5}, {4, 5}, {5, 5}}},
    {{{1, 2}, {1, 3}, {2, 4}, {3, 4}, {4, 5}, {5, 5}}},
    {{{1, 3}, {2, 5}, {3, 6}, {4, 7}, {5, 8}, {8, 8}}},
    {{{1, 1}, {1, 1}, {1, 2}, {2, 2}, {2, 3}, {3, 3}}},
}};
// The element row of a roll: the upper bound of each row's rolls.
constexpr std::array<std::uint32_t, 6> kElementRolls = {25, 45, 60, 75, 95, 100};

// Attribute bytes follow the materials: the first row gives 59..68 and the last 121..130, so the
// highest sum still fits in a byte.
constexpr std::uint32_t kAttributeBase = 58;
constexpr std::array<std::uint32_t, 10> kAttributeOffsets = {0, 10, 18, 26, 34, 40, 46, 51, 57, 62};
constexpr std::array<std::uint32_t, 10> kAttributeThresholds = {15, 25, 35, 50, 65, 80, 85, 90, 95, 100};
constexpr std::array<LevelSpans, 10> kAttributes = {{
    {{{1, 4}, {2, 5}, {3, 6}, {4, 7}, {6, 10}, {10, 10}}},
    {{{1, 3}, {2, 5}, {3, 6}, {4, 7}, {5, 8}, {8, 8}}},
    {{{1, 3}, {2, 5}, {3, 6}, {4, 7}, {5, 8}, {8, 8}}},
    {{{1, 3}, {2, 5}, {3, 6}, {4, 7}, {5, 8}, {8, 8}}},
    {{{1, 2}, {1, 3}, {2, 4}, {3, 5}, {4, 6}, {6, 6}}},
    {{{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 6}}},
    {{{1, 2}, {1, 3}, {2, 4}, {3, 4}, {4, 5}, {5, 5}}},
    {{{1, 2}, {1, 3}, {2, 4}, {3, 5}, {4, 6}, {6, 6}}},
    {{{1, 2}, {1, 3}, {2, 4}, {3, 4}, {4, 5}, {5, 5}}},
    {{{1, 2}, {1, 4}, {3, 6}, {5, 8}, {7, 10}, {10, 10}}},
}};

// The special power of a miscellaneous item by level 1..7.
constexpr std::array<Span, 7> kSpecials = {{{1, 15}, {16, 30}, {31, 40}, {41, 50}, {51, 60}, {61, 73}, {61, 73}}};

// Runs in the constructors' initializer lists, so no candidate exists with a level that would
// index outside the tables.
std::uint32_t checkedLevel(std::uint32_t level) {
    if (level < 1 || level > 7) {
        throw std::invalid_argument("Unsupported generated item level");
    }
    return level;
}

}  // namespace

VornItemCandidate::VornItemCandidate(std::uint32_t level_) : level(checkedLevel(level_)) {}

VornItemCandidate::VornItemCandidate(std::uint32_t level_, std::optional<std::int32_t> forcedKind_)
    : level(checkedLevel(level_)), forcedKind(forcedKind_) {}

// The stored roll later replaces the category roll. At every level 60 falls in the armor band and
// 35 in the weapon band.
VornItemCandidate::VornItemCandidate(std::uint32_t level_, Enchant enchant)
    : level(checkedLevel(level_)), enchantRoll(enchant == Enchant::Armor ? 60 : 35), enchanted(true) {}

bool VornItemCandidate::service(VornConsequenceDraw& draw) {
    // Lowers the caller's own budget, not a copy, so one call works with at most 64.
    draw.budget = std::min<std::uint32_t>(draw.budget, 64);
    for (;;) {
        if (phase == kFinished) {
            return true;
        }
        // Finished is tested before this, so a complete candidate reports true even with no
        // budget. Phase 2 draws nothing but still waits here for a nonzero budget.
        if (draw.budget == 0) {
            return false;
        }
        step(draw);
    }
}

void VornItemCandidate::drawId(VornInventoryCategory chosen, std::uint32_t from, std::uint32_t to) {
    category = chosen;
    low = from;
    high = to;
    phase = 3;
}

// Skips phase 3, since a fixed id needs no draw.
void VornItemCandidate::fixId(VornInventoryCategory chosen, std::uint32_t id) {
    category = chosen;
    item.id = static_cast<std::uint8_t>(id);
    phase = 4;
}

void VornItemCandidate::chooseWeapon() {
    if (kindRoll <= 30) {
        drawId(VornInventoryCategory::Weapons, 1, 6);
    } else if (kindRoll <= 60) {
        drawId(VornInventoryCategory::Weapons, 7, 17);
    } else if (kindRoll <= 85) {
        drawId(VornInventoryCategory::Weapons, 18, 29);
    } else {
        drawId(VornInventoryCategory::Weapons, 30, 33);
    }
}

void VornItemCandidate::choose() {
    using C = VornInventoryCategory;
    // Both opening rolls are still made; only the category is overridden, and the kind roll goes
    // on to pick the item within it.
    if (enchanted) {
        categoryRoll = enchantRoll;
    }
    // The forced kind numbers all categories in one run, and each branch subtracts its own start:
    // 40 is armor 5, 52 is accessory 3 and 62 is miscellaneous 2.
    if (forcedKind) {
        const std::int32_t v = *forcedKind;
        if (v <= 34) {
            fixId(C::Weapons, static_cast<std::uint32_t>(v));
        } else if (v <= 48) {
            fixId(C::Armor, static_cast<std::uint32_t>(v - 35));
        } else if (v <= 59) {
            fixId(C::Accessories, static_cast<std::uint32_t>(v - 49));
        } else {
            fixId(C::Miscellaneous, static_cast<std::uint32_t>(v - 60));
        }
        return;
    }
    // Level 1 has its own split of 40 weapons, 45 armor and 15 miscellaneous in 100, with no
    // accessories.
    if (level == 1) {
        if (categoryRoll <= 40) {
            chooseWeapon();
        } else if (categoryRoll <= 85) {
            drawId(C::Armor, 1, 7);
        } else {
            drawId(C::Miscellaneous, 1, 9);
        }
        return;
    }
    // From level 2 a category roll above 60 leaves the choice to the kind roll alone. Its
    // miscellaneous branch needs more than 80, which levels 6 and 7 cannot roll.
    if (categoryRoll <= 35) {
        chooseWeapon();
    } else if (categoryRoll <= 60) {
        kindRoll > 70 ? fixId(C::Armor, 8) : drawId(C::Armor, 1, 7);
    } else if (kindRoll <= 10) {
        fixId(C::Armor, 9);
    } else if (kindRoll <= 20) {
        fixId(C::Armor, 13);
    } else if (kindRoll <= 35) {
        fixId(C::Accessories, 1);
    } else if (kindRoll <= 45) {
        fixId(C::Armor, 10);
    } else if (kindRoll <= 55) {
        drawId(C::Armor, 11, 12);
    } else if (kindRoll <= 65) {
        fixId(C::Accessories, 2);
    } else if (kindRoll <= 75) {
        drawId(C::Accessories, 3, 7);
    } else if (kindRoll <= 80) {
        drawId(C::Accessories, 8, 10);
    } else {
        drawId(C::Miscellaneous, 1, 9);
    }
}

void VornItemCandidate::chooseAttributeRange(std::uint32_t roll) {
    // Needs level 2 or higher. Level 1 never comes here because phase 4 finishes it or sends it to
    // phase 9.
    const std::size_t column = level - 2;
    Span span{};
    if (attributeClass == 1) {
        // Level 7 ignores the roll and takes the top of the second row, always material 58.
        if (level == 7) {
            base = kMaterialBase[1];
            span = {13, 13};
        } else {
            const std::size_t row = roll <= 70 ? 0 : 1;
            base = kMaterialBase[row];
            span = kMaterial[row][column];
        }
    } else if (attributeClass == 2) {
        // Finds the first row whose upper bound covers the roll: 50 passes 25 and 45 and stops at
        // 60, row 2. The last bound is 100, so a row is always found.
        const auto row = static_cast<std::size_t>(
            std::find_if(kElementRolls.begin(), kElementRolls.end(), [&](std::uint32_t top) { return roll <= top; }) -
            kElementRolls.begin());
        base = kElementOffsets[row];
        span = kElements[row][column];
    } else {
        // A roll of 40 passes 15, 25 and 35 and stops at 50, giving row 3 and base 84; at level 2
        // the material is then 85 to 87. The closing threshold of 100 ends the search.
        std::size_t row = 0;
        if (roll > kAttributeThresholds[0]) {
            row = 1;
            while (kAttributeThresholds[row] < roll) {
                ++row;
            }
        }
        base = kAttributeBase + kAttributeOffsets[row];
        span = kAttributes[row][column];
    }
    low = span.low;
    high = span.high;
}

void VornItemCandidate::step(VornConsequenceDraw& draw) {
    using C = VornInventoryCategory;
    if (phase == 2) {
        choose();
        return;
    }
    std::optional<std::uint32_t> value;
    switch (phase) {
        case 0: value = draw.draw(1, 100); break;
        case 1: value = draw.draw(1, level <= 5 ? 100 : 80); break;
        case 3: case 6: value = draw.draw(low, high); break;
        case 4: case 5: value = draw.draw(1, 100); break;
        case 7: value = draw.draw(1, 20); break;
        case 8: value = draw.draw(1, 6); break;
        case 9: value = draw.draw(kSpecials[level - 1].low, kSpecials[level - 1].high); break;
        case 10: value = draw.draw(1, 8); break;
        default: break;
    }
    // A draw without a value leaves the phase unchanged, so the next step asks for the same draw
    // again.
    if (!value) {
        return;
    }
    const std::uint32_t v = *value;
    switch (phase) {
        case 0:
            categoryRoll = v;
            phase = 1;
            break;
        case 1:
            kindRoll = v;
            phase = 2;
            break;
        case 3:
            item.id = static_cast<std::uint8_t>(v);
            phase = 4;
            break;
        case 4:
            // The roll has been made before this test, so miscellaneous and level-1 items use it
            // up as well. Skipping it for them would change the sequence of draws.
            if (category == C::Miscellaneous) {
                // The id picked earlier moves to the material byte because phase 9 overwrites the
                // id with the special power. At level 2 a picked 4 and a power of 20 end as
                // material 4, id 20.
                item.material = item.id;
                phase = 9;
            } else if (level == 1) {
                phase = kFinished;  // a level-1 weapon or armor is plain
            } else if (category == C::Accessories) {
                // Accessories get class 1, 2 or 3 on 20, 40 and 40 rolls in 100; weapons and armor
                // below on 70, 28 and 2.
                attributeClass = v <= 20 ? 1 : v > 60 ? 3 : 2;
                phase = 5;
            } else {
                attributeClass = v <= 70 ? 1 : v > 98 ? 3 : 2;
                phase = 5;
            }
            break;
        case 5:
            chooseAttributeRange(v);
            phase = 6;
            break;
        case 6:
            item.material = static_cast<std::uint8_t>(base + v);
            phase = category == C::Weapons ? 7 : kFinished;
            break;
        case 7:
            // One value in twenty gives a weapon a nonzero state, drawn as 1 to 6 in the next
            // phase.
            phase = v == 10 ? 8 : kFinished;
            break;
        case 8:
            item.state = static_cast<std::uint8_t>(v);
            phase = kFinished;
            break;
        case 9:
            item.id = static_cast<std::uint8_t>(v);
            phase = 10;
            break;
        case 10:
            // Shifts the roll of 1..8 to a state of 3..10.
            item.state = static_cast<std::uint8_t>(v + 2);
            phase = kFinished;
            break;
        default:
            break;
    }
}

}  // namespace kestrin

namespace kestrin {

namespace {

bool inSpan(std::uint32_t value, std::uint32_t base, Span span) {
    return value >= base + span.low && value <= base + span.high;
}

// The material byte lies in one of the level's material, element or
// attribute ranges.
bool possibleEnchantment(std::uint32_t level, std::uint32_t material) {
    // The level must be at least 2, or the unsigned subtraction wraps and indexes outside the
    // tables. The caller settles level 1 before it gets here.
    const std::size_t column = level - 2;
    for (std::size_t row = 0; row < kMaterial.size(); ++row) {
        if (inSpan(material, kMaterialBase[row], kMaterial[row][column])) {
            return true;
        }
    }
    for (std::size_t row = 0; row < kElements.size(); ++row) {
        if (inSpan(material, kElementOffsets[row], kElements[row][column])) {
            return true;
        }
    }
    for (std::size_t row = 0; row < kAttributes.size(); ++row) {
        if (inSpan(material, kAttributeBase + kAttributeOffsets[row], kAttributes[row][column])) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Beside the tables it reads; declared with the merchant wares.
bool vornPossibleMerchantItem(std::uint32_t level, std::uint32_t category, const VornItem& item) {
    // Also keeps the category within the four cases below and the level within the tables. Level 7
    // is refused although the generator accepts it.
    if (level < 1 || level > 6 || category > 3 || item.frame != 0 || item.id == 0) {
        return false;
    }
    const std::uint32_t material = item.material;
    const std::uint32_t state = item.state;
    const std::uint32_t id = item.id;
    switch (static_cast<VornInventoryCategory>(category)) {
    case VornInventoryCategory::Miscellaneous:
        // Level 6 is excluded because its kind roll stops at 80, short of the miscellaneous
        // branch. The id is checked against the special powers, the material against the original
        // ids 1..9.
        return level != 6 && material >= 1 && material <= 9 && state >= 1 && state <= 10 &&
               inSpan(id, 0, kSpecials[level - 1]);
    case VornInventoryCategory::Weapons:
        // Level 6 stops at 29 for the same reason: ids 30 to 33 need a kind roll above 85.
        if (id > (level == 6 ? 29u : 33u) || state > 6) {
            return false;
        }
        if (level == 1) {
            return state == 0 && material == 0;
        }
        break;
    case VornInventoryCategory::Armor:
        if (level == 1) {
            return id <= 7 && state == 0 && material == 0;
        }
        if (id > 13 || state != 0) {
            return false;
        }
        break;
    case VornInventoryCategory::Accessories:
        if (level == 1 || id > 10 || state != 0) {
            return false;
        }
        break;
    }
    // Reached only by weapons, armor and accessories of level 2 to 6. An unenchanted one is
    // refused, since material 0 lies in none of the ranges.
    return possibleEnchantment(level, material);
}

}  // namespace kestrin
