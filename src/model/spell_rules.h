// The game's static spell data and the checks that decide whether a character
// may learn, buy or cast a spell: which class casts which category, the 39
// slots of each category, the costs in spell points and gems, guild prices,
// target kinds and ranges. Also the 77 spell names read from the second
// side's archive. All functions are static and pure; none of them throws
// except where a message is stated.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/character.h"
#include "model/spell_effect.h"

namespace kestrin {

class VornPartyState;

// A spell id; the spells are 0..75, larger values are not spells.
using VornLearnedSpell = std::uint8_t;
// How far a spell reaches: 0, 1 or 2.
using VornSpellRange = std::uint32_t;

enum class VornSpellCategory : std::uint8_t {
    Clerical = 0,  // Paladin and Cleric
    Arcane = 1,    // Archer and Sorcerer
    Druidic = 2,   // Druid and Ranger
};

enum class VornSpellCheckStatus : std::uint8_t {
    Castable = 0,
    NoSpell = 1,
    NotEnoughSpellPoints = 2,
    NotEnoughGems = 3,
    NotInFight = 4,
    NotCastable = 5,
};

struct VornSpellCost {
    std::uint32_t spellPoints = 0;
    std::uint32_t gems = 0;
    bool operator==(const VornSpellCost&) const = default;
};

// The 77 spell names of spells.vrn, one per spell id, as read (no character
// conversion), with the whole resource kept for comparison.
struct VornLearnedSpellNames {
    std::vector<std::uint8_t> rawBytes;
    std::vector<std::string> names;

    static constexpr std::size_t kCount = 77;
    static constexpr std::size_t kLongestName = 63;

    // std::invalid_argument "Incompatible UMBR.CC/spells.vrn resource" for an
    // empty or oversized resource, "Malformed UMBR.CC/spells.vrn name" for an
    // unterminated, empty or overlong name, "Trailing UMBR.CC/spells.vrn
    // data" for bytes after the 77th name.
    static VornLearnedSpellNames parse(std::vector<std::uint8_t> bytes);

    bool operator==(const VornLearnedSpellNames&) const = default;
};

class VornLearnedSpellRules {
public:
    static constexpr std::size_t kSlots = 39;
    static constexpr std::uint8_t kNoSlot = 255;
    static constexpr VornLearnedSpell kLastSpell = 75;

    static std::optional<VornSpellCategory> categoryForClass(VornCharacterClass characterClass);
    static std::optional<VornLearnedSpell> spellForSlot(VornSpellCategory category, std::uint64_t slot);
    static std::optional<std::uint64_t> slotForSpell(VornSpellCategory category, VornLearnedSpell spell);

    static std::optional<VornLearnedSpell> supported(std::uint8_t id);
    // None in a fight for the eight spells a fight refuses.
    static std::optional<VornLearnedSpell> supportedIn(std::uint8_t id, bool fightMode);
    static bool refusedInFight(std::uint8_t id);

    // The spell-point cost's magnitude (per level for a per-level spell).
    static std::uint32_t cost(VornLearnedSpell spell);
    // Spell points and gems of a cast at a level; 0 and 0 for ids above 75.
    static VornSpellCost cost(std::uint8_t id, std::uint32_t level);
    // Guild price in gold, doubled for Paladins, Archers and Rangers.
    static std::uint32_t purchasePrice(std::uint8_t id, VornCharacterClass characterClass);
    static VornSpellRange range(std::uint8_t id);
    // 0 none, 1 a party member, 2 an element, 3 monsters, 4 travel, 6 an item
    // of a party member; 5 above 75.
    static std::uint32_t target(std::uint8_t id);

    static VornSpellCheckStatus check(const VornCharacter& character, std::uint64_t slot, std::uint32_t gems,
                                      bool fightMode);
    static VornSpellCheckStatus quickSpellCheck(const VornCharacter& character, std::uint32_t gems);
    static bool known(const VornCharacter& character, std::uint64_t slot);
    static bool eligible(const VornPartyState& party, std::uint64_t position, std::uint64_t slot, bool fightMode);
    // The roster identity at an active position: std::invalid_argument
    // "Invalid spell target index" past the members, "Invalid spell target
    // owner" for an identity of 30 or more.
    static std::uint8_t ownerFor(const VornPartyState& party, std::uint64_t position);

    // Heals the member at a position by an amount, up to its maximum (a
    // member above it keeps its points); no effect for a Dead, Stone or
    // Eradicated member. std::invalid_argument "First Aid HP exceeds storage
    // domain" outside the 16-bit range, and whatever validation refuses.
    static VornSpellPreparation prepareFirstAid(const VornPartyState& party, std::uint64_t position,
                                                std::uint32_t year, std::uint32_t amount);
};

}  // namespace kestrin
