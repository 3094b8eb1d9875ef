// One roster character and its fighting attributes, the values the whole
// party model is built from. Both are plain values: copying copies every
// field, moving moves the name and copies the rest, and every field is a
// watched value, so each store (inside the assignments too) is announced to
// the mutation watch first. The roster holds thirty of each.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/item.h"
#include "model/watched_values.h"

namespace kestrin {

enum class VornCharacterClass : std::uint8_t {
    Knight = 0,
    Paladin = 1,
    Archer = 2,
    Cleric = 3,
    Sorcerer = 4,
    Robber = 5,
    Ninja = 6,
    Barbarian = 7,
    Druid = 8,
    Ranger = 9,
};

// Ordered by severity: a higher value is worse. `Good` is no condition at all
// and is never stored.
enum class VornCondition : std::uint8_t {
    Cursed = 0,
    HeartBroken = 1,
    Weak = 2,
    Poisoned = 3,
    Diseased = 4,
    Insane = 5,
    InLove = 6,
    Drunk = 7,
    Asleep = 8,
    Depressed = 9,
    Confused = 10,
    Paralyzed = 11,
    Unconscious = 12,
    Dead = 13,
    Stone = 14,
    Eradicated = 15,
    Good = 16,
};

// English names for the console and notices; "Unknown" past the tables.
std::string_view vornClassName(VornCharacterClass characterClass);
std::string_view vornConditionName(VornCondition condition);

struct VornCharacter {
    VornMutable<std::uint8_t> beaconMap;  // 0 = no beacon set
    VornMutable<std::uint8_t> beaconX;
    VornMutable<std::uint8_t> beaconY;
    VornMutable<std::uint8_t> beaconSide;
    VornMutable<std::uint8_t> identity;  // the roster slot holding the record
    VornMutable<std::string> name;       // at most 16 bytes, no NUL
    VornMutable<std::uint8_t> sex;
    VornMutable<std::uint8_t> race;            // 0..4
    VornMutable<std::uint8_t> characterClass;  // VornCharacterClass
    VornMutable<std::int32_t> intellectPermanent;
    VornMutable<std::int32_t> intellectTemporary;
    VornMutable<std::int32_t> personalityPermanent;
    VornMutable<std::int32_t> personalityTemporary;
    VornMutable<std::int32_t> endurancePermanent;
    VornMutable<std::int32_t> enduranceTemporary;
    VornMutable<std::int32_t> levelPermanent;
    VornMutable<std::int32_t> levelTemporary;
    VornMutable<std::int32_t> ageTemporary;
    VornMutableArray<std::uint8_t, 18> skills;  // nonzero = known
    VornMutable<std::uint8_t> selectedSpell{255};  // Quick Fight slot 0..38; 255 = none
    VornMutable<std::uint8_t> quickFightOption;    // 0..3
    VornMutable<std::uint8_t> hasSpells;
    // The spell book: slot nonzero = learned; absent = no book at all.
    VornMutableOptional<VornMutableArray<std::uint8_t, 39>> learnedSpells;
    VornItemPack weapons;
    VornItemPack armor;
    VornItemPack accessories;
    VornItemPack miscellaneous;
    VornMutable<std::uint16_t> currentHp;
    VornMutable<std::uint16_t> currentSp;
    // By VornCondition 0..15; nonzero = present (its strength or counter).
    VornMutableArray<std::uint8_t, 16> conditions;
    VornMutable<std::uint16_t> birthYear;
    VornMutableArray<std::uint8_t, 128> awards;
    VornMutable<std::uint8_t> birthDay;
    VornMutable<std::uint8_t> lodgingSide;  // above 1: the character cannot be recruited
    VornMutable<std::uint8_t> chrByte339;   // carried to and from the roster record
    VornMutable<std::uint16_t> lodgingMap;
    VornMutable<std::uint8_t> chrByte352;
    VornMutable<std::uint8_t> chrByte353;
    VornMutableArray<std::uint8_t, 32> characterFlags;  // event flags; kept by the party file

    // levelPermanent + levelTemporary, 0 when negative.
    std::int32_t currentLevel() const;
    // The highest condition present, `Good` when none is.
    VornCondition worstCondition() const;
    // False when the worst condition is Asleep or Paralyzed and worse; only
    // the worst condition counts.
    bool canAct() const;
    // "char01.fac" to "char24.fac" for identities 0 to 23, none beyond.
    std::optional<std::string> portraitResourceName() const;

    bool operator==(const VornCharacter&) const = default;
};

// The fighting attributes of one character, kept beside it in the roster.
struct VornCombatInputs {
    struct Luck {
        VornMutable<std::int32_t> luckPermanent;
        VornMutable<std::int32_t> luckTemporary;
        bool operator==(const Luck&) const = default;
    };
    struct Resistances {
        VornMutable<std::uint8_t> coldPermanent;
        VornMutable<std::uint8_t> coldTemporary;
        VornMutable<std::uint8_t> electricityPermanent;
        VornMutable<std::uint8_t> electricityTemporary;
        VornMutable<std::uint8_t> firePermanent;
        VornMutable<std::uint8_t> fireTemporary;
        VornMutable<std::uint8_t> energyPermanent;
        VornMutable<std::uint8_t> energyTemporary;
        VornMutable<std::uint8_t> magicPermanent;
        VornMutable<std::uint8_t> magicTemporary;
        bool operator==(const Resistances&) const = default;
    };
    struct PoisonResistance {
        VornMutable<std::int32_t> poisonPermanent;
        VornMutable<std::int32_t> poisonTemporary;
        bool operator==(const PoisonResistance&) const = default;
    };

    VornMutable<std::int32_t> mightPermanent;
    VornMutable<std::int32_t> mightTemporary;
    VornMutable<std::int32_t> speedPermanent;
    VornMutable<std::int32_t> speedTemporary;
    VornMutable<std::int32_t> accuracyPermanent;
    VornMutable<std::int32_t> accuracyTemporary;
    VornMutable<std::int32_t> armorClassTemporary;
    VornMutable<std::uint32_t> experience;  // earned beyond the character's own level
    // Each group is present or absent as a whole.
    VornMutableOptional<Luck> luck;
    VornMutableOptional<Resistances> resistances;
    VornMutableOptional<PoisonResistance> poisonResistance;

    bool operator==(const VornCombatInputs&) const = default;
};

// The blank character that replaces a deleted one and that creation starts
// from: everything 0 (the Quick Fight slot too), an empty present spell book.
VornCharacter vornDeletedCharacter(std::uint8_t identity);

// The blank combat inputs that go with it: every number 0, all groups present.
VornCombatInputs vornDeletedCombatInputs();

}  // namespace kestrin
