// The rules a save snapshot keeps, checked at the start of every encode and
// at the end of every decode. They are also the in-memory side of the file's
// widths: every value the file stores narrower than its member is bounded
// here, so that written bytes read back to the same values. Rules run in a
// fixed order and the first broken one ends the check.
#include <string>

#include "formats/map_resources.h"
#include "rules/gameplay_calendar.h"
#include "rules/merchant_wares.h"
#include "saves/inn_door.h"
#include "saves/save_format.h"
#include "saves/save_format_detail.h"

namespace kestrin {

namespace {

using save_detail::kMaximumCellOverrides;
using save_detail::kMaximumMapStates;
using save_detail::kMaximumMonsters;
using save_detail::require;

// Shared by the object, wall-item and Event override lists; 65535 is the largest count an unsigned
// 16-bit field can hold. Cell overrides have their own limit, kMaximumCellOverrides.
constexpr std::size_t kMaximumOverrides = 65535;
// Index into a character's awards, not a count: the award at position 9 may hold more than
// kAwardLimit.
constexpr std::size_t kAwardWithoutLimit = 9;
constexpr std::uint8_t kAwardLimit = 15;
constexpr std::uint8_t kNoQuickFightSpell = 255;
constexpr std::uint8_t kLastQuickFightSpell = 38;

// Maps that pick their song from the Umbrane song table (music class 1).
bool playsUmbraneSongTable(VornMapIdentity map) { return vornMapResources(map).randomArrivalMusic == 1; }

// The side is compared as an unsigned byte, so 0 and 1 pass and a negative value would wrap to a
// large one and fail. Map number 0 is refused too.
bool validIdentity(VornMapIdentity map) {
    return static_cast<std::uint8_t>(map.side) <= 1 && map.number >= 1 && map.number <= 9999;
}

// Coordinates may be negative because -128 serves as the off-map position of defeated monsters and
// disabled objects.
bool signedByte(std::int32_t value) { return value >= -128 && value <= 127; }

// Strict order rules out duplicates in the same pass: indices 3, 7, 7 fail at the third entry
// because 7 is not above 7. An empty list or a single entry passes.
template <typename Override>
bool strictlyIncreasing(const std::vector<Override>& overrides) {
    for (std::size_t i = 1; i < overrides.size(); ++i) {
        if (overrides[i].index <= overrides[i - 1].index) {
            return false;
        }
    }
    return true;
}

// The table holds the map's original monsters first, in positions 0 to originalCount - 1, and
// script-added ones after them. Which half an entry falls in decides the rules for its script slot
// and for its unresolved position.
void validateMonsters(const VornSaveMonsterTable& table) {
    require(table.entries.size() <= kMaximumMonsters && table.originalCount <= table.entries.size(),
            "invalid monster table counts");
    for (std::size_t j = 0; j < table.entries.size(); ++j) {
        const VornSaveMonster& m = table.entries[j];
        // The lifecycle bound must come before the switch below, whose default branch takes
        // whatever is left to be lifecycle 3.
        require(signedByte(m.x) && signedByte(m.y) && m.lifecycle <= 3, "monster value outside wire bounds");
        const bool original = j < table.originalCount;
        if (original) {
            require(m.scriptSlot == -1, "original monster type must bind to MOB");
        } else {
            // An added monster lacks a script slot exactly when it is unresolved: lifecycle 0 with
            // slot 4 passes, lifecycle 2 with slot 4 fails. The last condition stops slots below
            // -1, which the equality alone would let through for a live monster.
            require((m.scriptSlot == -1) == (m.lifecycle == 2) && m.scriptSlot >= -1, "invalid script-slot MON type");
        }
        switch (m.lifecycle) {
        case 0:
            require(!m.accounted && m.x >= 0 && m.y >= 0, "invalid live monster");
            break;
        case 1:
            require(!m.accounted, "invalid disabled monster");
            break;
        case 2:
            // An unresolved original may keep its coordinates, while an unresolved added monster
            // must sit at 0, 0, so that it has a single representation.
            require(!m.accounted && (original || (m.x == 0 && m.y == 0)), "invalid unresolved monster slot");
            break;
        default:
            // Lifecycle 3 is the one state that requires the accounted flag. The restore relies on
            // that flag to put the actor back into the session's accounted set.
            require(m.accounted && m.x == -128 && m.y == -128, "invalid defeated monster");
            break;
        }
    }
}

// The rules of one map state after its identity and its order.
void validateMapState(const VornSaveMapState& state) {
    const bool overridden = !state.objectOverrides.empty() || !state.wallItemOverrides.empty() ||
                            !state.cellOverrides.empty() || !state.eventOverrides.empty();
    // A state that changes nothing must be left out of the list. For the monster table, explored
    // tiles and tavern tip, presence is what counts: a tip with index 0 or a table without entries
    // is enough to keep the state.
    require(state.monsters || overridden || state.exploredTiles || state.tavernTip, "noncanonical empty map state");
    if (state.monsters) {
        validateMonsters(*state.monsters);
    }
    require(state.objectOverrides.size() <= kMaximumOverrides && strictlyIncreasing(state.objectOverrides),
            "invalid or duplicate object override");
    for (const VornSaveObjectOverride& o : state.objectOverrides) {
        require(signedByte(o.x) && signedByte(o.y) && o.spriteSlot <= 15, "invalid object override value");
    }
    require(state.wallItemOverrides.size() <= kMaximumOverrides && strictlyIncreasing(state.wallItemOverrides),
            "invalid or duplicate wall-item override");
    for (const VornSaveWallItemOverride& w : state.wallItemOverrides) {
        require(signedByte(w.x) && signedByte(w.y), "invalid wall-item override value");
    }
    require(state.cellOverrides.size() <= kMaximumCellOverrides, "too many cell overrides");
    for (std::size_t i = 0; i < state.cellOverrides.size(); ++i) {
        const VornSaveCellOverride& c = state.cellOverrides[i];
        // Ascending cells also exclude two overrides of one cell, which the restore would
        // otherwise turn into two barrier records for the same place.
        require(i == 0 || c.cell > state.cellOverrides[i - 1].cell, "cell overrides must be strictly ordered");
        // One difference is enough, in the walls or in the flags. An entry equal to its originals
        // carries no change and is refused.
        require(c.walls != c.originalWalls || c.flags != c.originalFlags, "noncanonical unchanged cell override");
    }
    require(state.eventOverrides.size() <= kMaximumOverrides && strictlyIncreasing(state.eventOverrides),
            "invalid or duplicate Event override");
}

bool byteBounded(std::int32_t value) { return value >= 0 && value <= 255; }

// The three optional inputs are tested for presence before the range checks below dereference
// them, so this order must stay.
void validateSupplement(const VornSaveSupplement& supplement, std::size_t n) {
    const VornCombatInputs& inputs = supplement.inputs;
    require(inputs.luck.has_value(), "Journey Luck presence mismatch");
    require(inputs.resistances.has_value(), "Journey resistance presence mismatch");
    require(inputs.poisonResistance.has_value(), "Journey poison presence mismatch");
    require(byteBounded(inputs.poisonResistance->poisonPermanent) &&
                byteBounded(inputs.poisonResistance->poisonTemporary),
            "Journey poison input outside byte range");
    require(byteBounded(inputs.luck->luckPermanent) && byteBounded(inputs.luck->luckTemporary),
            "Journey Luck outside byte range");
    // A supplement belongs to the member at its own position, so owners run 0, 1, 2 without gaps.
    // Two swapped supplements already fail at the first one.
    require(supplement.owner == n, "invalid Journey supplemental owner sequence");
    for (const VornMutable<std::int32_t>* value :
         {&inputs.mightPermanent, &inputs.mightTemporary, &inputs.speedPermanent, &inputs.speedTemporary,
          &inputs.accuracyPermanent, &inputs.accuracyTemporary, &inputs.armorClassTemporary}) {
        require(byteBounded(*value), "Journey supplement outside byte range");
    }
}

// Presence of the economy and of the context is established before either is dereferenced. The
// economy check throws its own errors, so a broken economy is reported ahead of missing world
// flags or context.
void validateJourney(const VornSaveJourney& journey) {
    require(journey.domain == VornSaveJourney::kDomain, "unsupported Journey domain/schema/content");
    require(journey.economy.has_value(), "Journey economy presence mismatch");
    vornValidateCurrentServiceEconomy(*journey.economy);
    require(journey.worldFlags.has_value(), "Journey recovery presence mismatch");
    require(journey.context.has_value(), "missing Journey context");
    const VornGameplayContext& context = *journey.context;
    require(context.seed == 0 && static_cast<std::uint8_t>(context.difficulty.get()) <= 1,
            "invalid Journey context enum");
    require(vornRegionalContext(context), "invalid Journey calendar context");
    for (std::size_t n = 0; n < journey.supplements.size(); ++n) {
        validateSupplement(journey.supplements[n], n);
    }
    // The generator's position lives in random->state, which must not be zero, while the plain
    // seed has to stay 0. The presence test stands before the two reads through random.
    require(journey.seed == 0 && journey.random.has_value() && journey.random->valid && journey.random->state != 0,
            "invalid Journey random representation");
    require(journey.purse.has_value(), "Journey purse presence mismatch");
}

// An empty party is accepted only for a lodged snapshot; a lodged one may still have up to six
// members. Identities index the roster, so party order is independent of roster order.
void validateParty(const VornSaveSnapshot& snapshot) {
    const std::size_t members = snapshot.party.members.size();
    require((members >= 1 && members <= 6) || (members == 0 && snapshot.lodged),
            "active party must have one to six members");
    std::array<bool, VornSaveSnapshot::kRosterSize> seen{};
    for (const auto& member : snapshot.party.members) {
        const std::uint8_t identity = member;
        // The range test stands first so that an identity above 23 is refused before it can index
        // the seen array.
        require(identity <= 23 && !seen[identity], "invalid or duplicate active roster identity");
        seen[identity] = true;
        const VornCharacter& character = snapshot.roster[identity];
        require(!character.name.get().empty() && character.lodgingSide <= 1, "unrecruitable active member");
    }
}

}  // namespace

// Only a leading space is refused; spaces inside or at the end pass. Bytes from 0x80 up are
// accepted.
bool VornSaveFormat::validName(std::string_view name) {
    if (name.empty() || name.size() > kMaximumNameLength || name.front() == ' ') {
        return false;
    }
    for (char c : name) {
        // Plain char may be signed: without the cast a byte such as 0x84 could turn negative,
        // compare below 0x20 and be refused as a control character.
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte < 0x20 || byte == 0x7F) {
            return false;
        }
    }
    return true;
}

// Runs over the whole roster, not just the active party, so an empty name passes here.
// validateParty is what demands a name of active members.
void VornSaveFormat::validateCharacter(const VornCharacter& character, std::uint64_t slot) {
    for (std::size_t award = 0; award < character.awards.size(); ++award) {
        require(award == kAwardWithoutLimit || character.awards[award] <= kAwardLimit,
                "award count exceeds CHR representation");
    }
    require(character.identity == slot, "character identity differs from roster slot");
    require(character.beaconSide <= 1, "invalid Beacon side");
    // With beacon map 0 the cell is not looked at, so any coordinates pass; the side above is
    // checked even then.
    require(character.beaconMap == 0 || (character.beaconX <= 31 && character.beaconY <= 31), "invalid Beacon cell");
    const std::string& name = character.name.get();
    require(name.size() <= 16 && name.find('\0') == std::string::npos, "invalid character name");
    require(character.learnedSpells.has_value(), "Journey learned-spell presence mismatch");
    const std::uint8_t spell = character.selectedSpell;
    require(character.quickFightOption <= 3 && (spell <= kLastQuickFightSpell || spell == kNoQuickFightSpell),
            "invalid Quick Fight setting");
}

void VornSaveFormat::validate(const VornSaveSnapshot& snapshot) {
    const VornCamera& camera = snapshot.camera;
    const bool songTable = playsUmbraneSongTable(camera.map);
    // The rule works both ways: a map that uses the song table needs a song from 0 to 41, and any
    // other map must not carry one.
    require(songTable ? (snapshot.umbraneSong && *snapshot.umbraneSong <= 41) : !snapshot.umbraneSong,
            "Saved map music side/table mismatch");
    require(!snapshot.name || validName(*snapshot.name), "invalid save name");
    if (!snapshot.journey) {
        throw VornUnsupportedSave(true);
    }
    const VornSaveJourney& journey = *snapshot.journey;
    // A mismatch in either number refuses the save, and the error carries both. This runs before
    // the journey's contents are checked, so another schema is reported as unsupported rather than
    // as broken data.
    if (journey.schema != VornSaveJourney::kSchema || journey.content != VornSaveJourney::kContent) {
        throw VornUnsupportedSave::unsupportedPair(journey.schema, journey.content);
    }
    require(validIdentity(camera.map), "invalid map identity");
    require(camera.x >= 0 && camera.x <= 31 && camera.y >= 0 && camera.y <= 31 &&
                static_cast<std::uint8_t>(camera.facing) <= 3,
            "invalid committed camera");
    validateParty(snapshot);
    require(!snapshot.lodged || vornAtInnDoor(camera), "invalid Inn door camera");
    for (std::size_t slot = 0; slot < snapshot.roster.size(); ++slot) {
        validateCharacter(snapshot.roster[slot], slot);
    }
    require(!snapshot.headOverrides || snapshot.headOverrides->map == camera.map,
            "head cache must belong to the primary map");
    require(snapshot.mapStates.size() <= kMaximumMapStates, "too many map states");
    for (std::size_t i = 0; i < snapshot.mapStates.size(); ++i) {
        const VornSaveMapState& state = snapshot.mapStates[i];
        require(validIdentity(state.map), "invalid map identity");
        require(i == 0 || snapshot.mapStates[i - 1].map < state.map, "map states must be strictly ordered");
        validateMapState(state);
    }
    validateJourney(journey);
}

}  // namespace kestrin
