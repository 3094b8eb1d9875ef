// The game's static spell data and the checks that decide whether a character
// may learn, buy or cast a spell: which class casts which category, the 39
// slots of each category, the costs in spell points and gems, guild prices,
// target kinds and ranges. Also the 77 spell names read from the second
// side's archive. All functions are static and pure; none of them throws
// except where a message is stated.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/character.h"
#include "model/spell_effect.h"
#include "model/spell_travel.h"
#include "model/world_identity.h"

namespace kestrin {

class VornPartyState;
class VornWorld;
struct VornActor;
struct VornConsequenceDraw;
struct VornGameplayContext;
struct VornMonsterIdentity;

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
    // Clears the member's Weak, even on a dead member.
    static VornSpellPreparation prepareRevitalize(const VornPartyState& party, std::uint64_t position,
                                                  std::uint32_t year);
    // Heals the member by the level times a roll of 2 to 12. No effect at once
    // for a Dead, Stone or Eradicated member; else the first call with
    // `announced` clear sets it and requests FM effect 30. None while the
    // draw's budget yields no roll: refill it and call again.
    static std::optional<VornSpellPreparation> preparePowerCure(const VornPartyState& party,
                                                                std::uint64_t position, std::uint32_t year,
                                                                std::uint32_t level, VornConsequenceDraw& draw,
                                                                bool* announced);
    // Every distinct member loses Asleep, and Unconscious when its hit points
    // are above 0.
    static VornSpellPreparation prepareAwaken(const VornPartyState& party);
    // The effect of a member or party spell that changes characters, food or
    // the scene. std::invalid_argument "Unsupported member spell effect" for
    // a target with a spell that takes none, "Divine Intervention requires
    // its caster owner", "Invalid Divine Intervention caster", and the
    // healing step's failures.
    static VornSpellPreparation prepareEffect(VornLearnedSpell spell, const VornPartyState& party,
                                              std::optional<std::uint64_t> target, std::uint32_t year,
                                              std::optional<std::uint8_t> caster, bool sceneBlack);
    // Writes a party spell's effect bytes and counters into the context (every
    // store watched); other spells change nothing. std::invalid_argument
    // "Invalid protection element" for an element above 3.
    static void applyPartyEffect(VornLearnedSpell spell, VornGameplayContext& context, std::uint32_t level,
                                 std::optional<std::uint32_t> element);

    // Where a travel spell takes the party from the camera. `choice` is the
    // town 1..5 for Town Portal, 1 (set) or 2 (return) for Beacon, the
    // distance 0..9 for the stepping spells. std::invalid_argument "Beacon
    // requires a caster", "Invalid travel spell input"; the world's lookup
    // failures pass through.
    static VornSpellTravel travel(VornWorld& world, const VornCamera& camera, VornLearnedSpell spell,
                                  std::uint32_t choice, const VornCharacter* caster, bool hollinCompleted);
    // The map of a Town Portal town 1..5; std::invalid_argument "Invalid Town
    // Portal town" for another.
    static VornMapIdentity townPortalMap(VornSide side, std::uint32_t town);
    // The detect-monsters (15) or Identify Monster (34) screen; none for
    // another spell. std::invalid_argument "Missing Identify Monster attack
    // slot" for a slot naming no present actor.
    static std::optional<VornSpellInformation> information(
        VornLearnedSpell spell, const VornCamera& camera, const std::vector<VornActor>& actors,
        const std::array<std::optional<VornMonsterIdentity>, 3>& attackSlots);
    // The spell slots a character can pick: its learned slots, or with
    // `guild` those the guild of `where` sells in its order (learned ones
    // only with `includeKnown`).
    static std::vector<std::uint64_t> rows(const VornCharacter& character, bool guild, bool includeKnown,
                                           VornMapIdentity where);
};

}  // namespace kestrin
