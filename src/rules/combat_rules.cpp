// The shared rule functions of the combat rules.
#include "rules/combat_rules.h"

#include <algorithm>
#include <stdexcept>

#include "model/character_rules.h"

namespace kestrin {

namespace {

// Item state bits, set with OR: an item can be both broken and cursed, and the low six bits of its
// state stay as they were.
constexpr std::uint8_t kBroken = 0x80;
constexpr std::uint8_t kCursed = 0x40;
// The one weapon that curses and breaking never touch, and that ignores
// physical resistance.
constexpr std::uint8_t kUntouchableWeapon = 34;

// Indexed directly by weapon ID, so the order of the entries is the data and an inserted row would
// shift each ID after it. The 35 entries cover IDs 0 to 34; ID 14, for example, gives {1, 10}.
constexpr std::array<VornWeaponDice, 35> kOrdinaryWeaponDice = {{
    {0, 0}, {3, 3}, {2, 3}, {3, 4}, {2, 5}, {2, 4}, {4, 2}, {1, 3}, {2, 3}, {4, 3}, {2, 3}, {3, 3},
    {2, 2}, {2, 4}, {1, 10}, {1, 6}, {1, 8}, {1, 9}, {4, 4}, {4, 3}, {3, 6}, {2, 8}, {4, 5}, {2, 6},
    {2, 4}, {2, 5}, {5, 3}, {3, 5}, {3, 6}, {3, 7}, {3, 2}, {5, 2}, {4, 2}, {2, 2}, {6, 4},
}};

// HP is stored as an unsigned 16-bit value but holds a signed one. Stored 0xFFF6 reads as -10, so
// comparisons with zero must go through this function.
std::int16_t signedHp(const VornCharacter& character) {
    return static_cast<std::int16_t>(character.currentHp.get());
}

// Narrows to 16 bits without a check, so the caller must have proved that hp fits in an int16_t.
void setSignedHp(VornCharacter& character, std::int32_t hp) {
    character.currentHp = static_cast<std::uint16_t>(static_cast<std::int16_t>(hp));
}

// Stops at 255, so that repeated hits cannot wrap a byte-sized counter back to 0 and thereby clear
// the condition.
void raiseCondition(VornCharacter& character, VornCondition condition) {
    auto& counter = character.conditions[static_cast<std::size_t>(condition)];
    if (counter != 255) {
        ++counter;
    }
}

// Only positive HP is lowered. A character already at -4 stays at -4 instead of being lifted to 0.
void dropHpToZero(VornCharacter& character) {
    if (signedHp(character) > 0) {
        character.currentHp = 0;
    }
}

// A frame of 0 marks the item as not equipped. The OR keeps a curse already on the item.
void breakAndUnequip(VornItem& item) {
    item.state |= kBroken;
    item.frame = 0;
}

// An empty launch means the spell has no launch effect, which differs from effect number 0; a
// projectile number is present for each listed spell.
struct SpellVisual {
    std::optional<std::uint32_t> launch;
    std::uint32_t projectile;
};

// The plain rows of the launch and projectile table; spells 18, 28 and 36
// depend on their element or selector and are handled apart.
std::optional<SpellVisual> fixedSpellVisual(std::uint32_t spell) {
    // Being listed here is also what makes a spell supported: for an unlisted one spellVisual
    // throws, while vornSpellLaunchFmEffect returns empty. Spell 45 is listed but has no launch
    // effect, so an empty launch alone does not mean an unknown spell.
    switch (spell) {
        case 0: case 38: case 72: return SpellVisual{17, 10};
        case 2: case 17: case 33: case 61: return SpellVisual{18, 7};
        case 5: case 22: return SpellVisual{15, 8};
        case 11: case 24: case 27: case 50: case 54: return SpellVisual{18, 14};
        case 14: case 63: return SpellVisual{13, 15};
        case 60: return SpellVisual{16, 15};
        case 20: case 48: case 65: return SpellVisual{16, 13};
        case 32: case 73: return SpellVisual{18, 13};
        case 23: return SpellVisual{13, 2};
        case 25: return SpellVisual{13, 0};
        case 29: return SpellVisual{16, 6};
        case 35: case 46: return SpellVisual{18, 6};
        case 37: return SpellVisual{13, 1};
        case 43: return SpellVisual{14, 3};
        case 45: return SpellVisual{std::nullopt, 11};
        case 51: return SpellVisual{49, 11};
        case 47: return SpellVisual{14, 4};
        case 62: return SpellVisual{14, 5};
        default: return std::nullopt;
    }
}

SpellVisual spellVisual(std::uint32_t spell, std::uint32_t element, std::uint32_t selector) {
    switch (spell) {
        case 18: {
            static constexpr std::array<std::uint32_t, 4> kStormProjectiles = {0, 5, 9, 10};
            // The test must come before the table lookup, because element - 2 is unsigned and
            // would wrap to a huge index for 0 or 1.
            if (element < 2 || element > 5) {
                throw std::invalid_argument("Invalid Elemental Storm type");
            }
            // The launch number comes from the public function, which answers spell 18 before it
            // would call back here, so the two do not recurse. Element 2 gives launch 13 and
            // projectile 0; element 5 gives launch 17 and projectile 10.
            return {vornSpellLaunchFmEffect(18, element, selector), kStormProjectiles[element - 2]};
        }
        case 28:
            return selector == 33 ? SpellVisual{15, 9} : SpellVisual{std::nullopt, 8};
        case 36:
            return selector == 64 ? SpellVisual{13, 2} : SpellVisual{22, 1};
        default:
            if (const auto visual = fixedSpellVisual(spell)) {
                return *visual;
            }
            throw std::invalid_argument("Unsupported spell projectile");
    }
}

}  // namespace

void ruleRequire(bool condition, const char* message) {
    if (!condition) {
        throw std::invalid_argument(message);
    }
}

// Callers compute in 64 bits and narrow here, so 2147483648 throws instead of turning negative.
std::int32_t physicalChecked(std::int64_t value) {
    if (value < INT32_MIN || value > INT32_MAX) {
        throw std::overflow_error("Physical arithmetic overflow");
    }
    return static_cast<std::int32_t>(value);
}

// Accepts ID 0, whose dice are {0, 0}, and throws for 35 and above.
VornWeaponDice vornOrdinaryWeaponDice(std::uint32_t weaponId) {
    if (weaponId >= kOrdinaryWeaponDice.size()) {
        throw std::invalid_argument("Unsupported ordinary physical weapon ID");
    }
    return kOrdinaryWeaponDice[weaponId];
}

// Subtracts the damage, then derives the condition from how far HP fell. With a maximum of 30,
// ending at 1 or more changes nothing else, 0 to -9 means unconscious, -10 to -29 also breaks the
// worn armor, and -30 or lower means dead with the armor broken.
void vornApplyPhysicalInjury(VornCharacter& character, std::int32_t damage, std::uint32_t year,
                             const VornEffectCallback& effect) {
    // The 64-bit subtraction cannot overflow, and the range test runs before anything is stored,
    // so a throw here leaves the character unchanged.
    const std::int64_t hp = std::int64_t{signedHp(character)} - damage;
    if (damage < 0 || hp < INT16_MIN) {
        throw std::overflow_error("Physical damage exceeds HP storage");
    }
    setSignedHp(character, static_cast<std::int32_t>(hp));
    if (hp > 0) {
        return;
    }
    const VornCharacterRulesContext context{static_cast<std::int32_t>(year), 0};
    const std::int64_t maximum = VornCharacterRules::maxHp(character, context);
    // Death is tested first: with a maximum of 8, HP of -8 is already dead although it lies above
    // the -9 armor limit.
    if (hp + maximum <= 0) {
        character.conditions[static_cast<std::size_t>(VornCondition::Dead)] = 1;
    } else {
        // Set to 1 rather than raised, so further injuries do not build up the counter as special
        // attacks do.
        character.conditions[static_cast<std::size_t>(VornCondition::Unconscious)] = 1;
        vornEmitFmEffect(effect, 38);
        if (hp >= -9) {
            return;
        }
    }
    for (VornItem& item : character.armor) {
        // Only worn armor breaks, and it keeps its frame, so it stays equipped, unlike items
        // passed to breakAndUnequip.
        if (item.id != 0 && item.frame != 0) {
            item.state |= kBroken;
        }
    }
}

// Dispatches on the attack kind; an unlisted kind changes nothing and emits no effect. Because of
// noexcept, an exception that leaves this function ends the program.
void vornApplySpecialAttack(VornCharacter& character, std::uint32_t kind, const VornEffectCallback& effect) noexcept {
    const auto raiseWith = [&](VornCondition condition, std::uint32_t number) {
        raiseCondition(character, condition);
        vornEmitFmEffect(effect, number);
    };
    switch (kind) {
        case 5: return raiseWith(VornCondition::Poisoned, 26);
        case 7: return raiseWith(VornCondition::Diseased, 26);
        case 8: return raiseWith(VornCondition::Insane, 28);
        case 9: return raiseWith(VornCondition::Asleep, 36);
        case 10:
            for (VornItem& item : character.weapons) {
                // The exemption applies to the weapon pack alone, since ID 34 in the other packs
                // is a different item.
                if (item.id != kUntouchableWeapon) {
                    item.state |= kCursed;
                }
            }
            for (VornItemPack* pack : {&character.armor, &character.accessories, &character.miscellaneous}) {
                for (VornItem& item : *pack) {
                    item.state |= kCursed;
                }
            }
            return vornEmitFmEffect(effect, 37);
        case 12:
            character.currentSp = 0;
            return vornEmitFmEffect(effect, 37);
        case 13: return raiseWith(VornCondition::Cursed, 37);
        case 14: return raiseWith(VornCondition::Paralyzed, 37);
        case 15: return raiseWith(VornCondition::Unconscious, 37);
        case 16: return raiseWith(VornCondition::Confused, 28);
        case 17:
            for (VornItem& item : character.weapons) {
                // Only equipped weapons break here; carried ones with frame 0 are left as they
                // are.
                if (item.id != 0 && item.id != kUntouchableWeapon && item.frame != 0) {
                    breakAndUnequip(item);
                }
            }
            return vornEmitFmEffect(effect, 37);
        case 18: return raiseWith(VornCondition::Weak, 36);
        case 19:
            raiseCondition(character, VornCondition::Eradicated);
            // One index walks all four packs, which works because they share the type
            // VornItemPack. Unlike kind 17, this does not look at the frame, so unequipped items
            // break too. Miscellaneous items get the broken bit but keep their frame.
            for (std::size_t slot = 0; slot < character.weapons.size(); ++slot) {
                if (character.weapons[slot].id != kUntouchableWeapon) {
                    breakAndUnequip(character.weapons[slot]);
                }
                breakAndUnequip(character.armor[slot]);
                breakAndUnequip(character.accessories[slot]);
                character.miscellaneous[slot].state |= kBroken;
            }
            vornEmitFmEffect(effect, 37);
            return dropHpToZero(character);
        case 20:
            // Kept as the original does it: only the low byte of the
            // temporary age counts, and it wraps.
            character.ageTemporary = static_cast<std::int32_t>((static_cast<std::uint32_t>(character.ageTemporary) + 1) & 0xFF);
            return vornEmitFmEffect(effect, 37);
        case 21:
            raiseCondition(character, VornCondition::Dead);
            vornEmitFmEffect(effect, 38);
            return dropHpToZero(character);
        case 22:
            raiseCondition(character, VornCondition::Stone);
            vornEmitFmEffect(effect, 37);
            return dropHpToZero(character);
        default:
            return;
    }
}

// Compares two snapshots of one character and keeps one record per identity, pack and slot. If a
// first call sees A become B and a later one B become C, the single record reads A to C.
void vornRecordItemChanges(VornCombatResult& result, const VornCharacter& before, const VornCharacter& after) {
    // The position in this array is the pack number written to the record, so both arrays must
    // keep the same order.
    const std::array<const VornItemPack*, 4> packsBefore = {&before.weapons, &before.armor, &before.accessories,
                                                            &before.miscellaneous};
    const std::array<const VornItemPack*, 4> packsAfter = {&after.weapons, &after.armor, &after.accessories,
                                                           &after.miscellaneous};
    const std::uint8_t identity = after.identity;
    for (std::uint8_t pack = 0; pack < 4; ++pack) {
        for (std::uint8_t slot = 0; slot < 9; ++slot) {
            const VornItem& old = (*packsBefore[pack])[slot];
            const VornItem& now = (*packsAfter[pack])[slot];
            if (old == now) {
                continue;
            }
            // Only the first itemChangeCount entries are in use; the search must not match
            // leftovers behind them.
            const auto end = result.itemChanges.begin() + result.itemChangeCount;
            const auto held = std::find_if(result.itemChanges.begin(), end, [&](const VornItemChange& change) {
                return change.identity == identity && change.slot == slot && change.pack == pack;
            });
            if (held != end) {
                // The before value stays as first recorded, so an item that returns to its old
                // state still keeps its record.
                held->after = now;
                continue;
            }
            // When the list is full, at() throws std::out_of_range before the count grows; records
            // already written remain.
            VornItemChange& record = result.itemChanges.at(result.itemChangeCount);
            record.identity = identity;
            record.slot = slot;
            record.pack = pack;
            record.before = old;
            record.after = now;
            ++result.itemChangeCount;
        }
    }
}

std::optional<std::uint32_t> vornSpellLaunchFmEffect(std::uint32_t spell, std::uint32_t element,
                                                     std::uint32_t selector) {
    // Neither an unlisted spell nor a storm element without a projectile
    // refuses a launch effect: the launch has none, or 17.
    if (spell == 18) {
        // Elements 2 to 4 map to launches 13 to 15, and anything else gives 17.
        return element >= 2 && element <= 4 ? element + 11 : 17;
    }
    // Filters out unlisted spells before spellVisual can throw for them. Spells 28 and 36 are
    // named because the fixed table does not hold them.
    if (spell != 28 && spell != 36 && !fixedSpellVisual(spell)) {
        return std::nullopt;
    }
    return spellVisual(spell, element, selector).launch;
}

// Stricter than the launch lookup: an unlisted spell, or spell 18 with an element outside 2 to 5,
// throws.
std::uint32_t vornSpellProjectile(std::uint32_t spell, std::uint32_t element, std::uint32_t selector) {
    return spellVisual(spell, element, selector).projectile;
}

// Each test relies on the ones above it, so the limits must stay in ascending order: 9 to 15 gives
// 1, and 37 or more throws.
std::uint32_t vornElementalCategory(std::uint32_t material) {
    if (material <= 8) return 0;
    if (material <= 15) return 1;
    if (material <= 20) return 2;
    if (material <= 25) return 3;
    if (material <= 33) return 4;
    if (material <= 36) return 5;
    throw std::invalid_argument("Elemental category of a non-elemental material");
}

std::int32_t vornPhysicalAttackDamage(std::int32_t damage, std::uint32_t resistance, std::uint32_t weaponId,
                                      bool ranged, bool fixedDamage) {
    // Checked before the exemptions, so a bad resistance throws even where it would not be used.
    // It also keeps the unsigned 100 - resistance from wrapping.
    if (resistance > 100) {
        throw std::invalid_argument("Physical resistance outside 0..100");
    }
    // Fixed damage escapes resistance only when the attack is ranged.
    if (weaponId == kUntouchableWeapon || (ranged && fixedDamage)) {
        return damage;
    }
    // The product is formed in 64 bits, and the division drops the fraction: 7 damage at
    // resistance 25 is 525 / 100, so 5.
    return static_cast<std::int32_t>(std::int64_t{damage} * (100 - resistance) / 100);
}

// The temporary values are split between the character and the combat inputs, so both must be
// passed together. The optional groups are cleared only if present and are not created. The
// temporary age is not reset here.
void vornResetCharacterTemps(VornCharacter& character, VornCombatInputs& inputs) {
    character.levelTemporary = 0;
    character.intellectTemporary = 0;
    character.personalityTemporary = 0;
    character.enduranceTemporary = 0;
    inputs.mightTemporary = 0;
    inputs.speedTemporary = 0;
    inputs.accuracyTemporary = 0;
    inputs.armorClassTemporary = 0;
    if (inputs.luck) {
        inputs.luck->luckTemporary = 0;
    }
    if (inputs.resistances) {
        inputs.resistances->fireTemporary = 0;
        inputs.resistances->coldTemporary = 0;
        inputs.resistances->electricityTemporary = 0;
        inputs.resistances->energyTemporary = 0;
        inputs.resistances->magicTemporary = 0;
    }
    if (inputs.poisonResistance) {
        inputs.poisonResistance->poisonTemporary = 0;
    }
}

void vornResetPartyTemps(VornGameplayContext& context) {
    for (std::size_t index = 0; index < context.effects.size(); ++index) {
        // Entry 1 survives the reset, here and in the light resistances below.
        if (index != 1) {
            context.effects[index] = 0;
        }
    }
    for (std::size_t counter = 0; counter < context.lightResistances.size(); ++counter) {
        if (counter != 1) {
            context.lightResistances[counter] = 0;
        }
    }
}

}  // namespace kestrin
