// The DOS export writers: a saved game written back into the original files
// (the roster maze.chr, the party file maze.pty, a map's geometry, object and
// event files). Each patches the caller's file image in place. Every value is
// checked before the first byte changes, so a refusal leaves the image as it
// was; nothing in the game calls these writers.
#include <array>
#include <cstring>
#include <stdexcept>
#include <string>

#include "events/event_format.h"
#include "formats/character_format.h"
#include "formats/map_format.h"
#include "rules/gameplay_context.h"
#include "saves/save_snapshot.h"

namespace kestrin {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Turns a save snapshot into bytes at fixed places in existing DOS files. Each of the five writers
// takes an image of the matching file, tests its own sizes, counts and ranges, and then stores
// fields with the small helpers here, multi-byte numbers low byte first. Bytes that no field maps
// to keep what the image held, so the caller has to start from a real file and not an empty
// buffer. The map and event writers parse that image first, to learn its counts and offsets.
void putU16(Bytes& bytes, std::size_t at, std::uint32_t value) {
    bytes[at] = static_cast<std::uint8_t>(value);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

// Low half first: 0x12345678 is stored as 78 56 34 12.
void putU32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    putU16(bytes, at, value);
    putU16(bytes, at + 2, value >> 16);
}

// A 32-bit value as the file's byte holds it: 0 to 255 only (a negative
// value is the 32-bit pattern the save keeps, far above 255).
bool fitsByte(std::int64_t value) { return value >= 0 && value <= 255; }

// ---- maze.chr -----------------------------------------------------------

constexpr std::size_t kNameBytes = 16;
// 64 award bytes from 57 end at 120, right before the spells at 121.
constexpr std::size_t kAwardOffset = 57;
constexpr std::size_t kAwardBytes = 64;
constexpr std::size_t kWholeAward = 9;  // byte 66 holds award 9 alone
// Award 73 is 9 + 64, so it would need the upper half of byte 66, which award 9 takes whole.
constexpr std::size_t kNoAwardSlot = 73;
constexpr std::size_t kSpellOffset = 121;
// Four packs of 36 bytes run from 166 to 309; byte 310 is the beacon side.
constexpr std::size_t kPackOffset = 166;
constexpr std::size_t kPackBytes = 36;

// Holds references into the snapshot, which must outlive the entry.
struct RosterEntry {
    const VornCharacter& character;
    const VornCombatInputs& combat;
};

[[noreturn]] void rosterOverflow(std::size_t identity) {
    throw std::invalid_argument("DOS CHR byte overflow at roster " + std::to_string(identity));
}

// Everything a record needs, checked before any record is written.
void checkRosterEntry(const RosterEntry& entry, std::size_t identity) {
    const VornCharacter& c = entry.character;
    const VornCombatInputs& combat = entry.combat;
    // The record writer dereferences these optional parts and copies the name without testing
    // again, so a gap has to be refused here.
    if (c.name.get().size() > kNameBytes || !combat.luck || !combat.resistances || !combat.poisonResistance ||
        !c.learnedSpells) {
        throw std::invalid_argument("Incomplete DOS CHR state");
    }
    // The list has to cover each field that writeRosterRecord passes through low(), which drops
    // the upper bits: 300 would be stored as 44. A new field written that way needs an entry here
    // too.
    const std::int64_t values[] = {
        c.intellectPermanent, c.intellectTemporary, c.personalityPermanent, c.personalityTemporary,
        c.endurancePermanent, c.enduranceTemporary, c.levelPermanent,       c.levelTemporary,
        c.ageTemporary,
        // One-byte combat fields; left unchecked, they would be cut silently.
        combat.mightPermanent, combat.mightTemporary, combat.speedPermanent, combat.speedTemporary,
        combat.accuracyPermanent, combat.accuracyTemporary, combat.armorClassTemporary,
        combat.luck->luckPermanent, combat.luck->luckTemporary, combat.poisonResistance->poisonPermanent,
        combat.poisonResistance->poisonTemporary,
    };
    for (const std::int64_t value : values) {
        if (!fitsByte(value)) {
            rosterOverflow(identity);
        }
    }
    // Awards other than 9 share a byte two to a byte: four bits each.
    for (std::size_t award = 0; award < c.awards.size(); ++award) {
        // Award 9 may use its full byte and slot 73 has its own test below; the others must be 15
        // or less, or they would spill into their neighbor's half.
        if (award != kWholeAward && award != kNoAwardSlot && c.awards[award] > 15) {
            rosterOverflow(identity);
        }
    }
    // A value here would be lost without a trace, since the writer stores award 9 alone in the
    // shared byte.
    if (c.awards[kNoAwardSlot] != 0) {
        throw std::invalid_argument("DOS CHR has no independent award slot 73");
    }
}

// The pointer is a local copy, so the caller works out where each pack starts.
void writeItems(std::uint8_t* at, const VornItemPack& pack) {
    for (const VornItem& item : pack) {
        *at++ = item.material;
        *at++ = item.id;
        *at++ = item.state;
        *at++ = item.frame;
    }
}

// Keeps the low eight bits and nothing else; the range test in checkRosterEntry is what makes that
// lossless.
std::uint8_t low(std::int64_t value) { return static_cast<std::uint8_t>(value); }

// Needs room for a whole 354-byte record at r and an entry that has passed checkRosterEntry;
// nothing is tested here.
void writeRosterRecord(std::uint8_t* r, const RosterEntry& entry) {
    const VornCharacter& c = entry.character;
    const VornCombatInputs& combat = entry.combat;
    const std::string& name = c.name.get();
    std::memcpy(r, name.data(), name.size());
    // A name of exactly 16 bytes fills the field and gets no terminator; writing one would
    // overwrite the sex byte at 16.
    if (name.size() < kNameBytes) {
        r[name.size()] = 0;  // the bytes after the NUL keep what they held
    }
    r[16] = c.sex;
    r[17] = c.race;
    r[18] = c.lodgingSide;
    r[19] = c.characterClass;
    r[20] = low(combat.mightPermanent);
    r[21] = low(combat.mightTemporary);
    r[22] = low(c.intellectPermanent);
    r[23] = low(c.intellectTemporary);
    r[24] = low(c.personalityPermanent);
    r[25] = low(c.personalityTemporary);
    r[26] = low(c.endurancePermanent);
    r[27] = low(c.enduranceTemporary);
    r[28] = low(combat.speedPermanent);
    r[29] = low(combat.speedTemporary);
    r[30] = low(combat.accuracyPermanent);
    r[31] = low(combat.accuracyTemporary);
    r[32] = low(combat.luck->luckPermanent);
    r[33] = low(combat.luck->luckTemporary);
    r[34] = low(combat.armorClassTemporary);
    r[35] = low(c.levelPermanent);
    r[36] = low(c.levelTemporary);
    r[37] = c.birthDay;
    r[38] = low(c.ageTemporary);
    for (std::size_t s = 0; s < c.skills.size(); ++s) {
        r[39 + s] = c.skills[s];
    }
    for (std::size_t j = 0; j < kAwardBytes; ++j) {
        const std::uint8_t award = c.awards[j];
        const std::uint8_t high = c.awards[kAwardBytes + j];
        // Award j goes in the lower four bits and award j + 64 in the upper: award 2 at 3 and
        // award 66 at 5 make byte 59 hold 0x53.
        r[kAwardOffset + j] = j == kWholeAward ? award : static_cast<std::uint8_t>((high << 4) | award);
    }
    const auto& spells = *c.learnedSpells;
    for (std::size_t s = 0; s < spells.size(); ++s) {
        r[kSpellOffset + s] = spells[s];
    }
    r[160] = c.beaconMap;
    r[161] = c.beaconX;
    r[162] = c.beaconY;
    r[163] = c.hasSpells;
    r[164] = c.selectedSpell;
    r[165] = c.quickFightOption;
    // The packs start at 166, 202, 238 and 274, in this order.
    writeItems(r + kPackOffset, c.weapons);
    writeItems(r + kPackOffset + kPackBytes, c.armor);
    writeItems(r + kPackOffset + 2 * kPackBytes, c.accessories);
    writeItems(r + kPackOffset + 3 * kPackBytes, c.miscellaneous);
    r[310] = c.beaconSide;
    const VornCombatInputs::Resistances& res = *combat.resistances;
    // The order is the file's: permanent then temporary for each kind. Poison sits fourth although
    // it comes from a separate part of the combat inputs, so the list cannot be copied straight
    // from one struct.
    const std::uint8_t resistances[] = {res.firePermanent,
                                        res.fireTemporary,
                                        res.coldPermanent,
                                        res.coldTemporary,
                                        res.electricityPermanent,
                                        res.electricityTemporary,
                                        low(combat.poisonResistance->poisonPermanent),
                                        low(combat.poisonResistance->poisonTemporary),
                                        res.energyPermanent,
                                        res.energyTemporary,
                                        res.magicPermanent,
                                        res.magicTemporary};
    // Twelve bytes, 311 to 322, which end right where the conditions begin.
    std::memcpy(r + 311, resistances, sizeof resistances);
    for (std::size_t k = 0; k < c.conditions.size(); ++k) {
        r[323 + k] = c.conditions[k];
    }
    r[339] = c.chrByte339;
    // Same byte order as putU16, but relative to the record and not to the whole file.
    const auto put16 = [&](std::size_t at, std::uint32_t value) {
        r[at] = static_cast<std::uint8_t>(value);
        r[at + 1] = static_cast<std::uint8_t>(value >> 8);
    };
    put16(340, c.lodgingMap);
    put16(342, c.currentHp);
    put16(344, c.currentSp);
    put16(346, c.birthYear);
    const std::uint32_t experience = combat.experience;
    // The 32-bit experience is stored as two halves, the low one at 348 and the high one at 350.
    put16(348, experience);
    put16(350, experience >> 16);
    r[352] = c.chrByte352;
    r[353] = c.chrByte353;
}

// ---- maze.pty -----------------------------------------------------------

constexpr std::size_t kStockStart = 28;
// Distance between the two halves of the stock. One half takes 36 items of 16 bytes, 576 in all,
// so the first runs from 28 to 603 and the second starts at 832; the fields from 604 on lie
// between them.
constexpr std::size_t kStockHalfStride = 804;
constexpr std::size_t kEndingsAt = 604;
constexpr std::size_t kFoodAt = 618;
constexpr std::size_t kPurseAt = 638;
// Purse and bank are each two 32-bit numbers, gold then gems, so 638 + 8 gives 646 and 646 + 8
// gives the play time at 654.
constexpr std::size_t kBankAt = 646;
constexpr std::size_t kPlayTimeAt = 654;
constexpr std::size_t kCaptionsAt = 1528;
constexpr std::size_t kSpeechAt = 1529;

// Flag 0 is the top bit of the first byte: flag 10 goes to byte 1 with mask 0x20. A flag that is
// off clears its bit, so an old setting in the image does not survive.
void writeBlockBit(Bytes& bytes, std::size_t start, std::size_t flag, bool on) {
    const auto mask = static_cast<std::uint8_t>(0x80 >> (flag % 8));
    std::uint8_t& byte = bytes[start + flag / 8];
    byte = on ? static_cast<std::uint8_t>(byte | mask) : static_cast<std::uint8_t>(byte & ~mask);
}

// Writes as many bits as the container has; if that is not a multiple of 8, the rest of the last
// byte keeps its old bits.
template <typename Flags>
void writeBlock(Bytes& bytes, std::size_t start, const Flags& flags) {
    for (std::size_t k = 0; k < flags.size(); ++k) {
        writeBlockBit(bytes, start, k, flags[k]);
    }
}

// The file keeps the four categories of one item index side by side; the
// economy keeps each category's 36 items (four packs of nine) together.
void writeStock(Bytes& bytes, const VornMerchantWares& wares) {
    for (std::size_t half = 0; half < wares.size(); ++half) {
        for (std::size_t category = 0; category < 4; ++category) {
            const VornShopStock& stock = wares[half][category];
            for (std::size_t item = 0; item < 36; ++item) {
                // Item 10 is entry 1 of pack 1 in the economy. For half 1 and category 2 it lands
                // at 28 + 804 + 160 + 8, which is byte 1000.
                const VornItem& value = stock[item / 9][item % 9];
                std::uint8_t* at = bytes.data() + kStockStart + kStockHalfStride * half + 16 * item + 4 * category;
                at[0] = value.material;
                at[1] = value.id;
                at[2] = value.state;
                at[3] = value.frame;
            }
        }
    }
}

// ---- maze.mob -----------------------------------------------------------

constexpr std::size_t kObjectListAt = 48;
constexpr std::size_t kPlacementBytes = 4;
constexpr char kMobRange[] = "DOS MOB override outside original table or coordinate range";

// Map file coordinates are signed bytes, unlike the party's position, which must lie between 0 and
// 255.
bool fitsSignedByte(std::int64_t value) { return value >= -128 && value <= 127; }

}  // namespace

void VornCharacterFormat::writeDosRoster(std::vector<std::uint8_t>& bytes, const VornSaveSnapshot& snapshot) {
    if (bytes.size() != kRosterSize || !snapshot.journey) {
        throw std::invalid_argument("DOS CHR writer requires thirty records and a Journey");
    }
    // Roster slot i and supplement i describe the same character; the entry refers to both in
    // place and copies neither.
    const auto entry = [&](std::size_t i) {
        return RosterEntry{snapshot.roster[i], snapshot.journey->supplements[i].inputs};
    };
    // A separate pass over all records: with check and write in one loop, a refusal at record 12
    // would leave records 0 to 11 already changed.
    for (std::size_t i = 0; i < kRecords; ++i) {
        checkRosterEntry(entry(i), i);
    }
    for (std::size_t i = 0; i < kRecords; ++i) {
        writeRosterRecord(bytes.data() + kRecordSize * i, entry(i));
    }
}

void VornCharacterFormat::writeDosParty(std::vector<std::uint8_t>& bytes, const VornSaveSnapshot& snapshot) {
    const std::optional<VornSaveJourney>& journey = snapshot.journey;
    // Bytes 2 to 9 hold the member identities and byte 10 the facing, hence the limit of eight.
    const std::size_t members = snapshot.party.members.size();
    if (bytes.size() != kUmbrPartySize || !journey || !journey->context || !journey->purse || !journey->economy ||
        !journey->worldFlags || members > 8) {
        throw std::invalid_argument("DOS PTY writer requires the live UMBR layout and a complete Journey");
    }
    // Tested here because the counts are cut to one byte much further down, after most of the file
    // has been written.
    for (const std::uint32_t count : snapshot.questItems) {
        if (count > 255) {
            throw std::invalid_argument("DOS quest item count exceeds one byte");
        }
    }
    // The file holds one byte each for the map number and the cell.
    const VornCamera& camera = snapshot.camera;
    if (!fitsByte(camera.x) || !fitsByte(camera.y) || camera.map.number > 255) {
        throw std::invalid_argument("DOS PTY camera exceeds one byte");
    }
    // The member count is stored twice, in bytes 0 and 1, and both must change together.
    bytes[0] = static_cast<std::uint8_t>(members);
    bytes[1] = static_cast<std::uint8_t>(members);
    // Identity bytes past the last member are left as they were; the count tells how many are in
    // use.
    for (std::size_t k = 0; k < members; ++k) {
        bytes[2 + k] = snapshot.party.members[k];
    }
    bytes[10] = static_cast<std::uint8_t>(camera.facing);
    bytes[11] = static_cast<std::uint8_t>(camera.x);
    bytes[12] = static_cast<std::uint8_t>(camera.y);
    bytes[13] = static_cast<std::uint8_t>(camera.map.number);
    bytes[14] = snapshot.soundOptions.effects;
    bytes[15] = snapshot.soundOptions.music;
    // Hands the same image on, so the context goes into this file and not into one of its own.
    VornGameplayContextFormat::writeDos(bytes, *journey->context);
    writeStock(bytes, journey->economy->wares);
    // Three 16-bit values, at 604, 606 and 608.
    for (std::size_t k = 0; k < 3; ++k) {
        putU16(bytes, kEndingsAt + 2 * k, journey->partySwitches[k]);
    }
    putU16(bytes, kFoodAt, snapshot.food);
    putU32(bytes, kPurseAt, journey->purse->gold);
    putU32(bytes, kPurseAt + 4, journey->purse->gems);
    putU32(bytes, kBankAt, journey->economy->bank.gold);
    putU32(bytes, kBankAt + 4, journey->economy->bank.gems);
    putU32(bytes, kPlayTimeAt, journey->playTime);
    writeBlock(bytes, VornQuestFlagFormat::kGameFlagBlock, snapshot.gameFlags);
    writeBlock(bytes, VornQuestFlagFormat::kWorldFlagBlock, journey->worldFlags->flags);
    writeBlock(bytes, VornQuestFlagFormat::kQuestFlagBlock, snapshot.questFlags);
    for (std::size_t k = 0; k < snapshot.questItems.size(); ++k) {
        bytes[VornQuestFlagFormat::kQuestItems + k] = static_cast<std::uint8_t>(snapshot.questItems[k]);
    }
    // The character flags come from the roster but are kept in the party file, four bytes for each
    // of the records, so record 5 starts 20 bytes into the block.
    for (std::size_t i = 0; i < kRecords; ++i) {
        writeBlock(bytes, VornQuestFlagFormat::kCharacterFlagBlocks + 4 * i, snapshot.roster[i].characterFlags);
    }
    // The file keeps captions the other way round from the save: 1 is written as 0 and 0 as 1.
    // Speech, in the next byte, is copied as it is.
    bytes[kCaptionsAt] = static_cast<std::uint8_t>(snapshot.soundOptions.captions ^ 1);
    bytes[kSpeechAt] = snapshot.soundOptions.speech;
}

void VornMapFormat::writeDosDat(std::vector<std::uint8_t>& bytes, const VornSaveMapState& state) {
    const VornMapGeometry geometry = parseDat(bytes);
    // Patching the image of another map would mix two maps, so the number inside the file must
    // match the saved one.
    if (state.map.number != geometry.mapId) {
        throw std::invalid_argument("DOS DAT embedded map ID mismatch");
    }
    for (const VornSaveCellOverride& cell : state.cellOverrides) {
        // Walls take two bytes a cell and the flags one byte each from 512: cell 37 has its walls
        // at 74 and 75 and its flags at 549. Cells without an override are not touched.
        putU16(bytes, 2 * std::size_t{cell.cell}, cell.walls);
        bytes[512 + cell.cell] = cell.flags;
    }
    // Without a saved tip the byte from the image stays; the explored tiles below work the same
    // way.
    if (state.tavernTip) {
        bytes[827] = *state.tavernTip;
    }
    if (state.exploredTiles) {
        // The save keeps cell c at bit c mod 8; the file keeps it most
        // significant bit first.
        for (std::size_t j = 0; j < 32; ++j) {
            // Cell 10 is bit 2 of byte 1, 0x04 in the save, and becomes 0x20 in the file. All 32
            // bytes are replaced, so tiles marked in the image but not in the save are cleared.
            std::uint8_t reversed = 0;
            for (int k = 0; k < 8; ++k) {
                if (((*state.exploredTiles)[j] >> k) & 1) {
                    reversed = static_cast<std::uint8_t>(reversed | (0x80 >> k));
                }
            }
            bytes[860 + j] = reversed;
        }
    }
}

void VornMapFormat::writeDosMob(std::vector<std::uint8_t>& bytes, const VornSaveMapState& state) {
    // The lists have no fixed places after the objects, so the counts from the parsed image decide
    // where the monsters and wall items begin.
    const VornMapEntities entities = parseMob(bytes);
    const std::size_t objects = entities.objects.size();
    const std::size_t monsters = entities.monsters.size();
    const std::size_t walls = entities.wallItems.size();
    // An empty object or monster list is written as two terminators.
    const std::size_t monsterAt = kObjectListAt + (objects == 0 ? 8 : kPlacementBytes * objects + 4);
    // With 2 objects and no monsters, the monsters start at 48 + 8 + 4 = 60 and the wall items at
    // 60 + 8 = 68. A wrong count here would shift the writes into a neighboring list.
    const std::size_t wallAt = monsterAt + (monsters == 0 ? 8 : kPlacementBytes * monsters + 4);

    for (const VornSaveObjectOverride& item : state.objectOverrides) {
        // The slot indexes the 16-entry sprite table; the parser refuses more.
        if (item.index >= objects || !fitsSignedByte(item.x) || !fitsSignedByte(item.y) || item.spriteSlot > 15) {
            throw std::invalid_argument(kMobRange);
        }
    }
    for (const VornSaveWallItemOverride& item : state.wallItemOverrides) {
        if (item.index >= walls || !fitsSignedByte(item.x) || !fitsSignedByte(item.y)) {
            throw std::invalid_argument(kMobRange);
        }
    }
    if (state.monsters) {
        // The save may hold more monsters than the file, but the first ones must match the
        // original list one for one. The extra entries have no place in the file and are not
        // written.
        if (state.monsters->originalCount != monsters || state.monsters->entries.size() < monsters) {
            throw std::invalid_argument("DOS MOB monster count differs from original");
        }
        for (std::size_t i = 0; i < monsters; ++i) {
            const VornSaveMonster& monster = state.monsters->entries[i];
            // A defeated monster's position is not tested, because the marker written below
            // replaces it.
            if (monster.lifecycle != 3 && (!fitsSignedByte(monster.x) || !fitsSignedByte(monster.y))) {
                throw std::invalid_argument(kMobRange);
            }
        }
    }

    for (const VornSaveObjectOverride& item : state.objectOverrides) {
        std::uint8_t* at = bytes.data() + kObjectListAt + kPlacementBytes * item.index;
        at[0] = static_cast<std::uint8_t>(item.x);
        at[1] = static_cast<std::uint8_t>(item.y);
        // Just the first three bytes of a placement change; the fourth stays. Wall items and
        // monsters keep their last two.
        at[2] = item.spriteSlot;
    }
    for (const VornSaveWallItemOverride& item : state.wallItemOverrides) {
        std::uint8_t* at = bytes.data() + wallAt + kPlacementBytes * item.index;
        at[0] = static_cast<std::uint8_t>(item.x);
        at[1] = static_cast<std::uint8_t>(item.y);
    }
    if (state.monsters) {
        for (std::size_t i = 0; i < monsters; ++i) {
            const VornSaveMonster& monster = state.monsters->entries[i];
            const bool defeated = monster.lifecycle == 3;
            std::uint8_t* at = bytes.data() + monsterAt + kPlacementBytes * i;
            // 0x80 in both coordinates, -128 as signed bytes, marks a defeated monster. Its entry
            // stays in the list, so the later entries and the wall items keep their places.
            at[0] = defeated ? 0x80 : static_cast<std::uint8_t>(monster.x);
            at[1] = defeated ? 0x80 : static_cast<std::uint8_t>(monster.y);
        }
    }
}

void VornEventFormat::writeDos(std::vector<std::uint8_t>& bytes, const VornSaveMapState& state) {
    const std::vector<VornEventRecord> records = parse(bytes);
    // All indexes are tested before the first opcode is stored, so a bad one late in the list does
    // not leave earlier overrides applied.
    for (const VornSaveEventOverride& item : state.eventOverrides) {
        if (item.index >= records.size()) {
            throw std::invalid_argument("DOS EVT override outside original records");
        }
    }
    for (const VornSaveEventOverride& item : state.eventOverrides) {
        // One byte replaces another, so no record moves and the offsets parsed at the start hold
        // through the loop. If two overrides name the same record, the later one wins.
        bytes[records[item.index].offset + 5] = item.opcode;
    }
}

}  // namespace kestrin
