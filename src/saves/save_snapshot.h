// A saved journey in memory: everything a save file holds, as plain typed
// values. Capture produces one from the live owners, the save format decodes
// one from a file, and the encoder, the validator, the restore and the slot
// listings consume it. The types have value semantics only; the rules a valid
// snapshot keeps are the save format's validator's.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/character.h"
#include "model/journey_random_state.h"
#include "model/party_state.h"
#include "model/sound_options.h"
#include "model/world_flags.h"
#include "model/world_identity.h"
#include "model/world_state.h"
#include "rules/gameplay_context.h"
#include "rules/purse.h"
#include "rules/service_economy.h"
#include "saves/save_signature.h"

namespace kestrin {

// A file or journey layout this build does not read. The text is shown to
// the player unchanged; `older` tells the slot listing which of the two it is.
class VornUnsupportedSave : public std::runtime_error {
public:
    static constexpr const char* kOlderText =
        "This save was created by an older Kestrin build and is no longer supported.";
    static constexpr const char* kNewerText = "This save was created by a newer or unsupported Kestrin build.";

    explicit VornUnsupportedSave(bool older);
    ~VornUnsupportedSave() override;

    // The refusal for a journey schema pair other than (9, 14): older for the
    // pairs earlier builds wrote, newer or unsupported for everything else.
    // Never fails.
    static VornUnsupportedSave unsupportedPair(std::uint16_t major, std::uint16_t minor);

    bool older;
};

// One roster slot's fighting attributes as the journey keeps them.
struct VornSaveSupplement {
    std::uint8_t owner = 0;  // the roster slot, equal to the record's position
    VornCombatInputs inputs;

    bool operator==(const VornSaveSupplement&) const = default;
};

struct VornSaveJourney {
    static constexpr std::uint32_t kDomain = 3;
    static constexpr std::uint16_t kSchema = 9;
    static constexpr std::uint16_t kContent = 14;

    VornSaveJourney() = default;
    VornSaveJourney(const VornSaveJourney&) = default;
    VornSaveJourney& operator=(const VornSaveJourney&) = default;
    // The moved-from journey loses its supplements' Luck, resistance and
    // poison parts, each loss a watched store.
    VornSaveJourney(VornSaveJourney&& other);
    VornSaveJourney& operator=(VornSaveJourney&& other);

    std::uint32_t domain = 0;
    std::uint16_t schema = 0;
    std::uint16_t content = 0;
    VornMutableOptional<VornGameplayContext> context;
    std::array<VornSaveSupplement, 30> supplements{};
    std::uint32_t seed = 0;  // never in the file; 0 in every valid journey
    VornMutableOptional<VornJourneyRandomState> random;
    VornMutableOptional<VornPurse> purse;
    std::uint32_t playTime = 0;  // seconds
    std::array<bool, 3> partySwitches{};
    VornMutableOptional<VornWorldFlags> worldFlags;
    VornMutableOptional<VornServiceEconomy> economy;

    bool operator==(const VornSaveJourney&) const = default;

private:
    void releaseMovedSupplements();
};

struct VornSaveMonster {
    std::int32_t x = 0;  // -128..127; (-128, -128) for a defeated monster
    std::int32_t y = 0;
    std::uint32_t lifecycle = 0;  // 0 live, 1 disabled, 2 unresolved script slot, 3 defeated
    bool status = false;          // the actor status the restore gives the monster
    bool accounted = false;       // in the world's set of defeated monsters
    std::int16_t scriptSlot = -1;  // the script's MON slot; -1 none

    bool operator==(const VornSaveMonster&) const = default;
};

struct VornSaveMonsterTable {
    std::uint16_t originalCount = 0;  // leading entries bound to the map's MOB records
    std::vector<VornSaveMonster> entries;

    bool operator==(const VornSaveMonsterTable&) const = default;
};

struct VornSaveObjectOverride {
    std::uint16_t index = 0;  // record index in the map's object file
    std::int32_t x = 0;       // (-128, -128) marks a removed object
    std::int32_t y = 0;
    bool flipped = false;
    std::uint8_t spriteSlot = 0;  // 0..15, into the map's object sprite list

    bool operator==(const VornSaveObjectOverride&) const = default;
};

struct VornSaveWallItemOverride {
    std::uint16_t index = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;

    bool operator==(const VornSaveWallItemOverride&) const = default;
};

struct VornSaveCellOverride {
    std::uint8_t cell = 0;
    std::uint16_t walls = 0;  // nibble i at bits 12 - 4i
    std::uint8_t flags = 0;
    std::uint16_t originalWalls = 0;
    std::uint8_t originalFlags = 0;

    bool operator==(const VornSaveCellOverride&) const = default;
};

struct VornSaveEventOverride {
    std::uint16_t index = 0;
    std::uint8_t opcode = 0;  // 0 disables the event

    bool operator==(const VornSaveEventOverride&) const = default;
};

struct VornSaveMapState {
    VornMapIdentity map;
    std::optional<VornSaveMonsterTable> monsters;
    std::vector<VornSaveObjectOverride> objectOverrides;
    std::vector<VornSaveWallItemOverride> wallItemOverrides;
    std::vector<VornSaveCellOverride> cellOverrides;
    std::vector<VornSaveEventOverride> eventOverrides;
    std::optional<std::array<std::uint8_t, 32>> exploredTiles;  // one bit per cell of 16 x 16
    std::optional<std::uint8_t> tavernTip;

    bool operator==(const VornSaveMapState&) const = default;
};

struct VornSaveSnapshot {
    static constexpr std::size_t kRosterSize = 30;

    // Every roster slot holds a blank character with its own identity.
    VornSaveSnapshot();

    VornSaveResourceSignature signature;
    std::optional<std::uint8_t> umbraneSong;  // 0..41, only on maps that play the Umbrane song table
    std::optional<std::string> name;
    std::uint16_t food = 0;
    VornSoundOptions soundOptions;
    bool lodged = false;
    VornCamera camera;
    VornParty party;
    std::array<VornCharacter, kRosterSize> roster;
    std::array<std::uint32_t, 85> questItems{};
    std::array<bool, 60> questFlags{};   // side * 30 + flag
    std::array<bool, 512> gameFlags{};   // side * 256 + flag
    std::optional<VornHeadCache> headOverrides;
    std::optional<VornSaveJourney> journey;
    std::vector<VornSaveMapState> mapStates;

    bool operator==(const VornSaveSnapshot&) const = default;
};

}  // namespace kestrin
