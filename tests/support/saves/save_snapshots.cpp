// Save snapshots built value by value, and the header reseal.
#include "support/saves/save_snapshots.h"

#include <zlib.h>

#include <stdexcept>
#include <string>

#include "support/rules/town_economy.h"

namespace kestrin::test {

namespace {

constexpr std::size_t kSaveHeader = 20;

// Stores the lowest byte first, so 0x00000102 becomes 02 01 00 00. The four bytes from `at` must
// already exist, because the indexing is unchecked.
void putLittleEndian32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// Might, experience and magic resistance depend on the owner, so supplements that change places
// can be told apart: owner 3 gets permanent might 13, experience 1003 and temporary magic
// resistance 3.
VornSaveSupplement snapshotSupplement(std::size_t owner) {
    VornSaveSupplement supplement;
    supplement.owner = static_cast<std::uint8_t>(owner);
    VornCombatInputs& inputs = supplement.inputs;
    inputs.mightPermanent = 10 + static_cast<std::int32_t>(owner);
    inputs.mightTemporary = 1;
    inputs.speedPermanent = 12;
    inputs.accuracyPermanent = 13;
    inputs.armorClassTemporary = 2;
    inputs.experience = 1000 + static_cast<std::uint32_t>(owner);
    inputs.luck = VornCombatInputs::Luck{14, 0};
    VornCombatInputs::Resistances resistances;
    resistances.coldPermanent = 5;
    resistances.magicTemporary = static_cast<std::uint8_t>(owner);
    inputs.resistances = resistances;
    inputs.poisonResistance = VornCombatInputs::PoisonResistance{3, 1};
    return supplement;
}

}  // namespace

VornSaveSnapshot saveSnapshot() {
    VornSaveSnapshot snapshot;
    snapshot.signature.vornSize = 0x123456;
    snapshot.signature.vornCrc = 0xCAFEF00D;
    snapshot.camera = VornCamera({VornSide::Hollin, 23}, 9, 11, VornDirection::West);
    snapshot.party.members = std::vector<std::uint8_t>{0};
    // Engages the spell book in every slot. largeSaveSnapshot dereferences these books without a
    // check and relies on this loop.
    for (VornCharacter& character : snapshot.roster) {
        character.learnedSpells.emplace();
    }
    snapshot.roster[0].name = "Ann";
    snapshot.name = "Slot";

    VornSaveJourney& journey = snapshot.journey.emplace();
    journey.domain = VornSaveJourney::kDomain;
    journey.schema = VornSaveJourney::kSchema;
    journey.content = VornSaveJourney::kContent;
    VornGameplayContext& context = journey.context.emplace();
    context.day = 12;
    context.year = 610;
    context.minutes = 600;
    // The array index and the stored owner are the same number, which keeps supplement i tied to
    // roster slot i.
    for (std::size_t owner = 0; owner < journey.supplements.size(); ++owner) {
        journey.supplements[owner] = snapshotSupplement(owner);
    }
    journey.random = VornJourneyRandomState{true, 0x2545F491u, 17};
    journey.purse = VornPurse{250, 3};
    journey.worldFlags.emplace();
    VornServiceEconomy economy;
    economy.wares = generatedMerchantWares(1);
    journey.economy = economy;
    return snapshot;
}

// Extends the small snapshot, so the journey and the spell books are already engaged when they are
// dereferenced below.
VornSaveSnapshot largeSaveSnapshot() {
    VornSaveSnapshot snapshot = saveSnapshot();
    snapshot.party.members = std::vector<std::uint8_t>{0, 1, 2, 3, 4, 5};
    for (std::size_t slot = 0; slot < snapshot.roster.size(); ++slot) {
        VornCharacter& character = snapshot.roster[slot];
        character.name = "Member " + std::to_string(slot);
        character.levelPermanent = 7;
        character.skills[3] = 1;
        character.weapons[0] = VornItem{2, 5, 0, 1};
        character.awards[9] = 200;
        character.characterFlags[31] = 1;
        (*character.learnedSpells)[4] = 1;
    }
    snapshot.questItems[84] = 7;
    snapshot.questFlags[59] = true;
    snapshot.gameFlags[511] = true;
    VornHeadCache& heads = snapshot.headOverrides.emplace();
    heads.map = snapshot.camera.map;
    // Fills cells 0, 3, 6 and so on and leaves the others at their defaults. The first value of an
    // entry is the low byte of its cell number.
    for (std::size_t cell = 0; cell < VornHeadCache::kEntries; cell += 3) {
        heads.entries[cell] = VornHeadIndicators{static_cast<std::uint8_t>(cell), 9};
    }
    snapshot.journey->playTime = 86400;
    snapshot.journey->partySwitches = {true, false, true};

    for (std::uint16_t i = 0; i < 512; ++i) {
        VornSaveMapState& state = snapshot.mapStates.emplace_back();
        // The first 256 states are Hollin maps 1 to 256 and the rest are Umbrane maps 1 to 256, so
        // no identity repeats; i = 300 gives Umbrane map 45.
        state.map = VornMapIdentity(i < 256 ? VornSide::Hollin : VornSide::Umbrane, static_cast<std::uint16_t>(i % 256 + 1));
        VornSaveMonsterTable& table = state.monsters.emplace();
        table.originalCount = 100;
        // The table gets seven entries more than originalCount: 0 to 99 are the original monsters,
        // 100 to 106 the added ones.
        for (std::size_t j = 0; j < 107; ++j) {
            VornSaveMonster& monster = table.entries.emplace_back();
            if (j < 100) {
                // Spreads the originals row by row, 32 to a row, so monster 99 stands at (3, 3).
                monster.x = static_cast<std::int32_t>(j % 32);
                monster.y = static_cast<std::int32_t>(j / 32);
            } else if (j % 2 == 0) {
                // Added entries alternate: 100, 102, 104 and 106 sit at (-128, -128) with their
                // own index as the last value, while the odd ones sit at (0, 0) with -1.
                monster = VornSaveMonster{-128, -128, 3, false, true, static_cast<std::int16_t>(j)};
            } else {
                monster = VornSaveMonster{0, 0, 2, false, false, -1};
            }
        }
        for (std::uint16_t k = 0; k < 6; ++k) {
            state.objectOverrides.push_back({static_cast<std::uint16_t>(k * 2), k, -3, k % 2 == 0, 15});
            state.wallItemOverrides.push_back({k, -128, 127});
            // The cell numbers run 0, 40, up to 200 and so fit a byte; from k = 7 on they would
            // wrap.
            state.cellOverrides.push_back({static_cast<std::uint8_t>(k * 40), 0x1234, 2, 0x1230, 2});
            state.eventOverrides.push_back({static_cast<std::uint16_t>(k + 100), 0});
        }
        state.exploredTiles.emplace().fill(0xA5);
        state.tavernTip = static_cast<std::uint8_t>(i % 7);
    }
    return snapshot;
}

// Call this after the last change to the payload, since both fields are computed from the bytes as
// they stand. Only bytes 12 to 19 are written.
void reseal(std::vector<std::uint8_t>& bytes) {
    // Exactly 20 bytes is accepted: the payload is then empty, and its length and CRC are both 0.
    if (bytes.size() < kSaveHeader) {
        throw std::invalid_argument("reseal needs the 20 header bytes");
    }
    putLittleEndian32(bytes, 12, static_cast<std::uint32_t>(bytes.size() - kSaveHeader));
    // The sum covers the payload alone, so writing the length into the header first does not
    // affect it. The inner call gives zlib's starting value.
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), bytes.data() + kSaveHeader,
                            static_cast<uInt>(bytes.size() - kSaveHeader));
    putLittleEndian32(bytes, 16, static_cast<std::uint32_t>(crc));
}

}  // namespace kestrin::test
