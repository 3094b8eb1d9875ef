// Reading the roster file maze.chr: 30 records of 354 bytes, record i for
// roster identity i. Record layout (one-byte values zero-extended):
// | offset | size | field                                                  |
// |--------|------|--------------------------------------------------------|
// | 0      | 16   | name, up to the first NUL (all 16 bytes without one)   |
// | 16     | 1    | sex                                                    |
// | 17     | 1    | race                                                   |
// | 18     | 1    | world half of the character's inn                      |
// | 19     | 1    | class                                                  |
// | 20     | 2    | might, permanent and temporary (combat)                |
// | 22     | 6    | intellect, personality, endurance: permanent, temporary|
// | 28     | 4    | speed, accuracy: permanent, temporary (combat)         |
// | 32     | 2    | luck, permanent and temporary (combat)                 |
// | 34     | 1    | temporary armor-class modifier (combat)                |
// | 35     | 2    | level, permanent and temporary                         |
// | 37     | 1    | day of birth                                           |
// | 38     | 1    | temporary age modifier                                 |
// | 39     | 18   | skills                                                 |
// | 57     | 64   | awards: byte 57 + j holds award j (low nibble) and     |
// |        |      | award 64 + j (high nibble); byte 66 holds award 9 whole|
// | 121    | 39   | spell book                                             |
// | 160    | 3    | beacon map, x, y                                       |
// | 163    | 1    | casts spells (nonzero = 1)                             |
// | 164    | 1    | selected spell slot, 255 none                          |
// | 165    | 1    | quick-fight setting                                    |
// | 166    | 144  | weapons, armor, accessories, miscellaneous: 9 items of |
// |        |      | 4 bytes each (material, id, state, frame)              |
// | 310    | 1    | beacon world half                                      |
// | 311    | 12   | resistances, permanent then temporary: fire, cold,     |
// |        |      | electricity, poison, energy, magic (combat)            |
// | 323    | 16   | conditions                                             |
// | 339    | 1    | carried unchanged                                      |
// | 340    | 2    | map of the character's inn                             |
// | 342    | 2    | current hit points                                     |
// | 344    | 2    | current spell points                                   |
// | 346    | 2    | year of birth                                          |
// | 348    | 4    | experience (combat)                                    |
// | 352    | 2    | carried unchanged                                      |
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>

#include "common/types.h"
#include "formats/character_format.h"

namespace kestrin {
namespace {

using Record = std::span<const std::uint8_t>;

constexpr std::size_t kNameBytes = 16;
constexpr std::size_t kAwardBytes = 64;
constexpr std::size_t kAwardOffset = 57;
constexpr std::size_t kWholeAward = 9;  // byte 66 holds award 9 alone; award 73 has no place
constexpr std::size_t kSpellOffset = 121;
constexpr std::size_t kPackOffset = 166;
constexpr std::size_t kPackBytes = 36;

std::uint16_t u16(Record r, std::size_t at) {
    return READ_LE_UINT16(r.data() + at);
}

Record record(const std::vector<std::uint8_t>& bytes, std::size_t index) {
    return Record(bytes).subspan(index * VornCharacterFormat::kRecordSize, VornCharacterFormat::kRecordSize);
}

void requireRecord(const std::vector<std::uint8_t>& bytes, std::uint64_t index, const char* refusal) {
    if (bytes.size() != VornCharacterFormat::kRosterSize || index >= VornCharacterFormat::kRecords) {
        throw std::invalid_argument(refusal);
    }
}

// The nine items of one pack, item by item.
void readItems(Record r, std::size_t offset, VornItemPack& pack) {
    for (std::size_t k = 0; k < pack.size(); ++k) {
        const std::size_t at = offset + 4 * k;
        pack[k].material = r[at];
        pack[k].id = r[at + 1];
        pack[k].state = r[at + 2];
        pack[k].frame = r[at + 3];
    }
}

void readAwards(Record r, VornMutableArray<std::uint8_t, 128>& awards) {
    for (std::size_t j = 0; j < kAwardBytes; ++j) {
        const std::uint8_t byte = r[kAwardOffset + j];
        if (j == kWholeAward) {
            awards[j] = byte;
            awards[kAwardBytes + j] = 0;
        } else {
            awards[j] = static_cast<std::uint8_t>(byte & 0x0F);
            awards[kAwardBytes + j] = static_cast<std::uint8_t>(byte >> 4);
        }
    }
}

void readCharacter(Record r, std::size_t identity, VornCharacter& c) {
    c.identity = static_cast<std::uint8_t>(identity);
    const void* nul = std::memchr(r.data(), 0, kNameBytes);
    const std::size_t nameLength = nul ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - r.data())
                                       : kNameBytes;
    c.name = std::string(reinterpret_cast<const char*>(r.data()), nameLength);
    c.sex = r[16];
    c.race = r[17];
    c.lodgingSide = r[18];
    c.characterClass = r[19];
    c.intellectPermanent = r[22];
    c.intellectTemporary = r[23];
    c.personalityPermanent = r[24];
    c.personalityTemporary = r[25];
    c.endurancePermanent = r[26];
    c.enduranceTemporary = r[27];
    c.levelPermanent = r[35];
    c.levelTemporary = r[36];
    c.birthDay = r[37];
    c.ageTemporary = r[38];
    for (std::size_t s = 0; s < c.skills.size(); ++s) {
        c.skills[s] = r[39 + s];
    }
    readAwards(r, c.awards);
    c.beaconMap = r[160];
    c.beaconX = r[161];
    c.beaconY = r[162];
    c.hasSpells = r[163] != 0 ? 1 : 0;
    c.selectedSpell = r[164];
    c.quickFightOption = r[165];
    readItems(r, kPackOffset, c.weapons);
    readItems(r, kPackOffset + kPackBytes, c.armor);
    readItems(r, kPackOffset + 2 * kPackBytes, c.accessories);
    readItems(r, kPackOffset + 3 * kPackBytes, c.miscellaneous);
    c.beaconSide = r[310];
    for (std::size_t k = 0; k < c.conditions.size(); ++k) {
        c.conditions[k] = r[323 + k];
    }
    c.chrByte339 = r[339];
    c.lodgingMap = u16(r, 340);
    c.currentHp = u16(r, 342);
    c.currentSp = u16(r, 344);
    c.birthYear = u16(r, 346);
    c.chrByte352 = r[352];
    c.chrByte353 = r[353];
}

}  // namespace

VornRoster VornCharacterFormat::parseRoster(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() != kRosterSize) {
        throw std::runtime_error("maze.chr has " + std::to_string(bytes.size()) +
                                 " bytes; expected: " + std::to_string(kRosterSize));
    }
    VornRoster roster;
    for (std::size_t i = 0; i < kRecords; ++i) {
        readCharacter(record(bytes, i), i, roster.characters[i]);
    }
    return roster;
}

VornCombatInputs VornCharacterFormat::parseCombatInputs(const std::vector<std::uint8_t>& bytes, std::uint64_t index,
                                                        bool withLuck, bool withResistances,
                                                        bool withPoisonResistance) {
    requireRecord(bytes, index, "combat CHR requires exactly thirty complete 354-byte records and a valid owner");
    const Record r = record(bytes, static_cast<std::size_t>(index));
    VornCombatInputs inputs;
    inputs.mightPermanent = r[20];
    inputs.mightTemporary = r[21];
    inputs.speedPermanent = r[28];
    inputs.speedTemporary = r[29];
    inputs.accuracyPermanent = r[30];
    inputs.accuracyTemporary = r[31];
    inputs.armorClassTemporary = r[34];
    inputs.experience = READ_LE_UINT32(r.data() + 348);
    if (withLuck) {
        VornCombatInputs::Luck& luck = inputs.luck.emplace();
        luck.luckPermanent = r[32];
        luck.luckTemporary = r[33];
    }
    if (withResistances) {
        VornCombatInputs::Resistances& res = inputs.resistances.emplace();
        res.firePermanent = r[311];
        res.fireTemporary = r[312];
        res.coldPermanent = r[313];
        res.coldTemporary = r[314];
        res.electricityPermanent = r[315];
        res.electricityTemporary = r[316];
        res.energyPermanent = r[319];
        res.energyTemporary = r[320];
        res.magicPermanent = r[321];
        res.magicTemporary = r[322];
    }
    if (withPoisonResistance) {
        VornCombatInputs::PoisonResistance& poison = inputs.poisonResistance.emplace();
        poison.poisonPermanent = r[317];
        poison.poisonTemporary = r[318];
    }
    return inputs;
}

std::array<std::uint8_t, VornCharacterFormat::kSpellSlots> VornCharacterFormat::parseLearnedSpells(
    const std::vector<std::uint8_t>& bytes, std::uint64_t index) {
    requireRecord(bytes, index, "learned CHR requires thirty complete records and a valid owner");
    const Record r = record(bytes, static_cast<std::size_t>(index));
    std::array<std::uint8_t, kSpellSlots> spells{};
    std::memcpy(spells.data(), r.data() + kSpellOffset, kSpellSlots);
    return spells;
}

}  // namespace kestrin
