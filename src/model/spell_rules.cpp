// The spell tables, the cast and purchase checks and the spell-name parser.
#include "model/spell_rules.h"

#include <algorithm>
#include <array>
#include <limits>
#include <stdexcept>

#include "model/party_state.h"

namespace kestrin {

namespace {

// Holds the fixed tables behind casting and buying spells and answers questions about them. A
// character's class selects a category, the category and a slot select a spell id, and the id then
// indexes the cost, gem, target and range tables. Learned spells are kept by slot and not by id,
// so the checks go through slotSpell first and read the tables once the id is known to be 75 or
// less. Nothing is stored between calls. The name parser stands apart and turns a byte resource
// into 77 strings.
constexpr std::size_t kSpells = 76;

// The spell id of every slot of each category.
constexpr std::array<std::array<VornLearnedSpell, 39>, 3> kAllowed = {{
    {0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 12, 14, 16, 23, 26, 27, 28, 30, 31, 32,
     33, 42, 46, 48, 49, 50, 52, 55, 56, 58, 59, 62, 64, 65, 67, 68, 71, 73, 74},
    {1, 4, 11, 13, 15, 17, 18, 19, 20, 21, 22, 24, 25, 29, 34, 35, 36, 37, 38, 39,
     40, 41, 42, 43, 44, 45, 47, 51, 53, 54, 57, 60, 61, 63, 66, 69, 70, 72, 75},
    {0, 1, 2, 3, 4, 5, 7, 9, 10, 20, 25, 26, 27, 28, 30, 31, 34, 38, 40, 41,
     42, 43, 44, 45, 49, 50, 52, 53, 55, 59, 60, 61, 62, 67, 68, 72, 73, 74, 75},
}};

// Spell points; a negative entry -n costs n times the caster's level.
constexpr std::array<std::int32_t, kSpells> kSp = {
    8,  1,  5,  -2, 5,  -2, 20,  10, 12, 8,  3,   -3, 75,  40, 12, 6,  200, 10, 100, 30, -1, 30, 15, 25, 10, -2,
    1,  2,  7,  20, -2, -2, 100, 15, 5,  100, 35, 75, 5,   20, 4,  5,  1,   -2, 6,   2,  75, 40, 60, 6,  4,  25,
    -2, -2, 60, -1, 50, 15, 125, 2,  -1, 3,  -1,  200, 35, 150, 15, 5, 4,  10,  8,   30, 4,  5,  7,  5,
};

// A flat number of gems per cast: unlike the negative entries of kSp, it does not grow with the
// caster's level.
constexpr std::array<std::uint32_t, kSpells> kGems = {
    0, 0, 2, 1, 2,  4,  5,  0,  0,  0, 0, 10, 10, 10, 0,  0,  20, 4, 10, 20, 1,  10, 5,  5, 4, 2,
    0, 0, 0, 10, 3, 1,  20, 4,  0,  20, 10, 10, 1,  10, 0,  0,  0,  2, 2,  0,  10, 10, 10, 0, 0, 10,
    3, 2, 10, 1, 10, 10, 20, 0, 0, 1,  1,  20, 5,  20, 5,  0,  0,  0, 0,  5,  1,  2,  0,  2,
};

constexpr std::array<std::uint8_t, kSpells> kTarget = {
    3, 0, 3, 0, 0, 3, 0, 1, 1, 1, 1, 3, 0, 0, 3, 0, 0, 3, 3, 6, 3, 4, 3, 3, 3, 3,
    1, 3, 3, 3, 0, 0, 3, 3, 0, 3, 3, 3, 3, 6, 4, 0, 0, 3, 4, 3, 3, 3, 3, 1, 3, 3,
    1, 0, 3, 2, 1, 6, 1, 1, 3, 3, 3, 3, 1, 3, 0, 1, 1, 4, 4, 4, 3, 3, 0, 0,
};

constexpr std::array<std::uint8_t, kSpells> kRange = {
    2, 0, 1, 0, 0, 2, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 1, 1,
    0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 1, 1, 2, 0, 1, 2,
    0, 0, 2, 0, 0, 0, 0, 0, 1, 1, 1, 2, 0, 2, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0,
};

// Five of these ids, 21, 44, 66, 69 and 71, are travel spells. Time Distortion, 70, is not listed,
// so being in a fight does not refuse it here.
constexpr std::array<std::uint8_t, 8> kNotInFight = {19, 21, 40, 44, 66, 69, 71, 75};

// The spell-point cost at a level in 64 bits, so that no level wraps it.
std::uint64_t spellPointCost(VornLearnedSpell spell, std::uint64_t level) {
    // The entry is read without a bounds check, so callers must first rule out ids above 75. Spell
    // 3 has entry -2 and costs 20 at level 10; spell 0 has entry 8 and costs 8 at any level.
    const std::int32_t entry = kSp[spell];
    return entry >= 0 ? static_cast<std::uint64_t>(entry) : static_cast<std::uint64_t>(-entry) * level;
}

std::uint64_t currentLevelOf(const VornCharacter& character) {
    return static_cast<std::uint64_t>(character.currentLevel());
}

std::int64_t signedSp(const VornCharacter& character) {
    // The stored points are read as a signed 16-bit number, so 65535 counts as -1 and fails even a
    // cost of 0.
    return static_cast<std::int16_t>(character.currentSp.get());
}

std::optional<VornLearnedSpell> slotSpell(const VornCharacter& character, std::uint64_t slot) {
    // A slot means nothing without the class: slot 4 is spell 5 for a Cleric, 15 for a Sorcerer
    // and 4 for a Druid.
    const auto category = VornLearnedSpellRules::categoryForClass(
        static_cast<VornCharacterClass>(character.characterClass.get()));
    if (!category) {
        return std::nullopt;
    }
    return VornLearnedSpellRules::spellForSlot(*category, slot);
}

}  // namespace

std::optional<VornSpellCategory> VornLearnedSpellRules::categoryForClass(VornCharacterClass characterClass) {
    switch (characterClass) {
        case VornCharacterClass::Paladin:
        case VornCharacterClass::Cleric:
            return VornSpellCategory::Clerical;
        case VornCharacterClass::Archer:
        case VornCharacterClass::Sorcerer:
            return VornSpellCategory::Arcane;
        case VornCharacterClass::Druid:
        case VornCharacterClass::Ranger:
            return VornSpellCategory::Druidic;
        // Without a category slotSpell finds no spell, and so check and eligible turn these
        // classes down.
        default:
            return std::nullopt;
    }
}

std::optional<VornLearnedSpell> VornLearnedSpellRules::spellForSlot(VornSpellCategory category, std::uint64_t slot) {
    const auto row = static_cast<std::size_t>(category);
    if (row >= kAllowed.size() || slot >= kSlots) {
        return std::nullopt;
    }
    return kAllowed[row][slot];
}

// The inverse of spellForSlot. An id stands at most once in a row but may stand in several rows:
// spell 42 is slot 21 for Clerical, 22 for Arcane and 20 for Druidic.
std::optional<std::uint64_t> VornLearnedSpellRules::slotForSpell(VornSpellCategory category,
                                                                 VornLearnedSpell spell) {
    const auto row = static_cast<std::size_t>(category);
    if (row >= kAllowed.size()) {
        return std::nullopt;
    }
    const auto& slots = kAllowed[row];
    const auto found = std::find(slots.begin(), slots.end(), spell);
    if (found == slots.end()) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(found - slots.begin());
}

std::optional<VornLearnedSpell> VornLearnedSpellRules::supported(std::uint8_t id) {
    return id <= kLastSpell ? std::optional<VornLearnedSpell>(id) : std::nullopt;
}

bool VornLearnedSpellRules::refusedInFight(std::uint8_t id) {
    return std::find(kNotInFight.begin(), kNotInFight.end(), id) != kNotInFight.end();
}

std::optional<VornLearnedSpell> VornLearnedSpellRules::supportedIn(std::uint8_t id, bool fightMode) {
    if (fightMode && refusedInFight(id)) {
        return std::nullopt;
    }
    return supported(id);
}

std::uint32_t VornLearnedSpellRules::cost(VornLearnedSpell spell) {
    // The tables hold ids 0..75 only: id 76 costs nothing, like every id above.
    if (spell > kLastSpell) {
        return 0;
    }
    return static_cast<std::uint32_t>(kSp[spell] < 0 ? -kSp[spell] : kSp[spell]);
}

VornSpellCost VornLearnedSpellRules::cost(std::uint8_t id, std::uint32_t level) {
    if (id > kLastSpell) {
        return {};
    }
    const std::uint64_t points = spellPointCost(id, level);
    // The product can pass 32 bits, for example 2 times level 2147483648, so it is capped at
    // 4294967295 instead of wrapping to 0.
    const std::uint64_t most = std::numeric_limits<std::uint32_t>::max();
    return {static_cast<std::uint32_t>(std::min(points, most)), kGems[id]};
}

std::uint32_t VornLearnedSpellRules::purchasePrice(std::uint8_t id, VornCharacterClass characterClass) {
    if (id > kLastSpell) {
        return 0;
    }
    // A flat spell is priced at 100 per point, a per-level spell at 500 per point of its
    // multiplier. Spell 3 with entry -2 comes to 1000, or 2000 for a Ranger.
    const std::uint32_t price = kSp[id] >= 0 ? static_cast<std::uint32_t>(kSp[id]) * 100
                                             : static_cast<std::uint32_t>(-kSp[id]) * 500;
    const bool doubled = characterClass == VornCharacterClass::Paladin ||
                         characterClass == VornCharacterClass::Archer || characterClass == VornCharacterClass::Ranger;
    return doubled ? price * 2 : price;
}

VornSpellRange VornLearnedSpellRules::range(std::uint8_t id) {
    return id <= kLastSpell ? kRange[id] : 0;
}

std::uint32_t VornLearnedSpellRules::target(std::uint8_t id) {
    // The table holds no 5, so this value marks an unknown id. The 0 that range returns for such
    // an id is also an ordinary range.
    return id <= kLastSpell ? kTarget[id] : 5;
}

bool VornLearnedSpellRules::known(const VornCharacter& character, std::uint64_t slot) {
    // The order matters: the slot must be in range and the list present before the list is read.
    return slot < kSlots && character.learnedSpells.has_value() && (*character.learnedSpells)[slot] != 0;
}

VornSpellCheckStatus VornLearnedSpellRules::check(const VornCharacter& character, std::uint64_t slot,
                                                  std::uint32_t gems, bool fightMode) {
    // Tested first because 255 also lies past the last slot and would otherwise come back as
    // NotCastable.
    if (slot == kNoSlot) {
        return VornSpellCheckStatus::NoSpell;
    }
    const std::optional<VornLearnedSpell> id = slotSpell(character, slot);
    // The order of the tests decides which reason is reported: a spell that is both too dear and
    // refused in a fight gives NotEnoughSpellPoints. The id must be checked before the cost
    // lookup, which has no bounds check.
    if (!id || *id > kLastSpell || character.hasSpells == 0 || !known(character, slot)) {
        return VornSpellCheckStatus::NotCastable;
    }
    if (static_cast<std::int64_t>(spellPointCost(*id, currentLevelOf(character))) > signedSp(character)) {
        return VornSpellCheckStatus::NotEnoughSpellPoints;
    }
    if (gems < kGems[*id]) {
        return VornSpellCheckStatus::NotEnoughGems;
    }
    if (fightMode && refusedInFight(*id)) {
        return VornSpellCheckStatus::NotInFight;
    }
    return VornSpellCheckStatus::Castable;
}

VornSpellCheckStatus VornLearnedSpellRules::quickSpellCheck(const VornCharacter& character, std::uint32_t gems) {
    // Fight rules are always applied, so an affordable quick spell can still come back as
    // NotInFight.
    return check(character, character.selectedSpell, gems, true);
}

// Answers for a party position with yes or no instead of a reason. Unlike check, it needs a member
// who can act and does not look at gems, so true does not mean that the gems suffice.
bool VornLearnedSpellRules::eligible(const VornPartyState& party, std::uint64_t position, std::uint64_t slot,
                                     bool fightMode) {
    if (position >= party.party.members.size()) {
        return false;
    }
    // The party holds roster indexes, so this value needs its own bound before the roster is read.
    const std::uint8_t identity = party.party.members[position];
    if (identity >= VornRoster::kSize) {
        return false;
    }
    const VornCharacter& character = party.roster.characters[identity];
    const std::optional<VornLearnedSpell> id = slotSpell(character, slot);
    // True only when the id exists and is 75 or less, which the cost lookup below depends on.
    const bool allowed = id && supportedIn(*id, fightMode).has_value();
    if (character.hasSpells == 0 || !character.canAct() || !allowed) {
        return false;
    }
    if (signedSp(character) < static_cast<std::int64_t>(spellPointCost(*id, currentLevelOf(character)))) {
        return false;
    }
    return known(character, slot);
}

// Makes the same two bound checks as eligible, but throws where eligible answers false.
std::uint8_t VornLearnedSpellRules::ownerFor(const VornPartyState& party, std::uint64_t position) {
    if (position >= party.party.members.size()) {
        throw std::invalid_argument("Invalid spell target index");
    }
    const std::uint8_t identity = party.party.members[position];
    if (identity >= VornRoster::kSize) {
        throw std::invalid_argument("Invalid spell target owner");
    }
    return identity;
}

VornLearnedSpellNames VornLearnedSpellNames::parse(std::vector<std::uint8_t> bytes) {
    // The largest size let through is 77 names of 63 bytes with a zero after each, 4928 bytes.
    if (bytes.empty() || bytes.size() > kCount * (kLongestName + 1)) {
        throw std::invalid_argument("Incompatible UMBR.CC/spells.vrn resource");
    }
    VornLearnedSpellNames result;
    result.names.reserve(kCount);
    std::size_t position = 0;
    for (std::size_t i = 0; i < kCount; ++i) {
        // The position never passes the end, since each round stops just after a zero that was
        // found. With too few names it equals the end, the search finds nothing and the name is
        // refused as malformed.
        const auto begin = bytes.begin() + static_cast<std::ptrdiff_t>(position);
        const auto zero = std::find(begin, bytes.end(), std::uint8_t{0});
        const auto length = static_cast<std::size_t>(zero - begin);
        if (zero == bytes.end() || length == 0 || length > kLongestName) {
            throw std::invalid_argument("Malformed UMBR.CC/spells.vrn name");
        }
        result.names.emplace_back(begin, zero);
        position += length + 1;
    }
    if (position != bytes.size()) {
        throw std::invalid_argument("Trailing UMBR.CC/spells.vrn data");
    }
    // Moved only now: the names have been copied out, and the loop's iterators into the bytes are
    // no longer needed.
    result.rawBytes = std::move(bytes);
    return result;
}

}  // namespace kestrin
