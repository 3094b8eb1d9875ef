// The save file codec. Every integer is little-endian; a boolean is one byte,
// 0 or 1.
//
// | offset | size | meaning                                                   |
// |--------|------|-----------------------------------------------------------|
// | 0      | 8    | "KVKSAVE" and a zero byte                                 |
// | 8      | 2    | format version, 26 (checked after the checksum)           |
// | 10     | 1    | game side 0 or 1, equal to the camera's side              |
// | 11     | 1    | reserved, 0                                               |
// | 12     | 4    | payload length = file size - 20                           |
// | 16     | 4    | CRC-32 of the payload                                     |
// | 20     | ...  | payload, in this order:                                   |
//
// signature (u64 size, u32 CRC, bool second present, u64 size, u32 CRC);
// lodged bool; camera (u8 side, u16 map, u8 x, u8 y, u8 facing); u8 member
// count (at most 6) and the members; u8 roster count 30 and thirty character
// records (239 bytes plus the name); 85 u32 quest items; 60 bool quest
// flags; 512 bool game flags; 4 bool sound options; 30 x 32 bool character
// flags; u8 Umbrane song code (0 none, else song + 1); the journey block;
// the map states; bool head cache present and the head cache; u8 name length
// (at most 20) and the name. The journey block and everything after it (the
// journey suffix) must be exactly as long as its contents make it.
#include "saves/save_format.h"

#include <zlib.h>

#include <string>

#include "saves/save_format_detail.h"

namespace kestrin {

namespace save_detail {

// Throws and never returns. Damaged or malformed input ends up as a plain std::runtime_error with
// this prefix, while decode reports a well-formed file of another version or journey schema
// through VornUnsupportedSave, so callers can tell the two apart.
void fail(const char* message) { throw std::runtime_error(std::string("Kestrin save: ") + message); }

}  // namespace save_detail

namespace {

using save_detail::kMaximumCellOverrides;
using save_detail::kMaximumMapStates;
using save_detail::kMaximumMonsters;
using save_detail::require;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kRoster = VornSaveSnapshot::kRosterSize;
// The journey block's fixed bytes with the map-state count, the head-cache
// flag and the name length byte: the least a journey suffix can be.
constexpr std::size_t kJourneySuffixFixed = 8090;
// The size of a map state with every list empty and every optional part absent: side 1, map number
// 2, monster flag 1, four u16 counts 8, explored flag 1 and tavern flag 1, which makes 14. It is
// also the least record size used to bound the map state count.
constexpr std::size_t kMapStateFixed = 14;
// The longest character name in bytes. With the 239 fixed bytes, a character record is therefore
// at most 255 bytes long.
constexpr std::size_t kCharacterNameLength = 16;
// The extents of the merchant stock, outermost first: halves, shops, categories and items. They
// are stored ahead of the stock and give 2 x 4 x 4 x 9 = 288 items, or 1152 bytes at four bytes an
// item.
constexpr std::array<std::uint8_t, 4> kStockShape{2, 4, 4, 9};
constexpr std::uint16_t kNoMonsterType = 0xFFFF;

// Computes the checksum over everything after the header, so the header fields are not covered by
// it. The buffer must hold at least kHeaderSize bytes, or the unsigned subtraction below would
// wrap. Both callers ensure this: decode has read the whole header by then, and encode starts from
// a header-sized buffer.
std::uint32_t payloadCrc(const Bytes& bytes) {
    uLong crc = crc32(0L, Z_NULL, 0);
    const std::uint8_t* data = bytes.data() + VornSaveFormat::kHeaderSize;
    std::size_t left = bytes.size() - VornSaveFormat::kHeaderSize;
    // zlib takes 32-bit lengths; a save is far below, but stay honest.
    while (left > 0) {
        const uInt piece = static_cast<uInt>(left > 0x40000000 ? 0x40000000 : left);
        // Passing the running value back in makes the pieces add up to the same CRC as a single
        // call over the whole payload.
        crc = crc32(crc, data, piece);
        data += piece;
        left -= piece;
    }
    return static_cast<std::uint32_t>(crc);
}

// A cursor over the whole input; every read checks what remains first.
class Reader {
public:
    // Keeps a reference and copies nothing, so the byte vector must outlive the reader and stay
    // unchanged while it is in use.
    explicit Reader(const Bytes& bytes) : bytes_(bytes) {}

    std::size_t left() const { return bytes_.size() - position_; }

    // Assembles `width` bytes, at most 8, with the lowest byte first. The bytes 2C 01 read with
    // width 2 give 0x2C + (0x01 << 8) = 300. A failed length check throws before the cursor moves.
    std::uint64_t integer(std::size_t width) {
        require(left() >= width, "truncated input");
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < width; ++i) {
            // The cast must come before the shift: a byte promotes to int, and the upper bytes of
            // a u64 are shifted by 32 to 56 bits, which an int cannot hold.
            value |= static_cast<std::uint64_t>(bytes_[position_ + i]) << (8 * i);
        }
        position_ += width;
        return value;
    }
    std::uint8_t u8() { return static_cast<std::uint8_t>(integer(1)); }
    std::uint16_t u16() { return static_cast<std::uint16_t>(integer(2)); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(integer(4)); }
    std::uint64_t u64() { return integer(8); }
    // The cast through int8_t restores the sign that Writer::low8 dropped: the byte FF comes back
    // as -1 instead of 255.
    std::int32_t i8() { return static_cast<std::int8_t>(u8()); }
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }

    bool boolean() {
        require(left() >= 1, "truncated input");
        const std::uint8_t byte = bytes_[position_];
        // Refusing 2 to 255 gives each flag exactly one stored form, so a decoded flag is written
        // back as the same byte.
        require(byte <= 1, "invalid boolean byte");
        ++position_;
        return byte == 1;
    }

    // A list count checked against its maximum and against the bytes left
    // for records of at least `recordSize` bytes.
    std::size_t count(std::uint64_t value, std::size_t maximum, std::size_t recordSize, const char* message) const {
        // Dividing the remaining bytes, rather than multiplying the count, cannot overflow. With
        // 30 bytes left and 7-byte records the limit is 30 / 7 = 4, so a count of 5 is refused.
        // Callers reserve memory for the result, so this check also ties that allocation to the
        // real input size. `recordSize` must not be zero.
        require(value <= maximum && value <= left() / recordSize, message);
        return static_cast<std::size_t>(value);
    }

    std::string text(std::size_t length) {
        require(left() >= length, "truncated input");
        // Building the string from a pointer and a length keeps zero bytes inside the text; none
        // of them ends it early.
        std::string value(reinterpret_cast<const char*>(bytes_.data() + position_), length);
        position_ += length;
        return value;
    }

    // An owner-numbered record's owner byte, which must be its position.
    void owner(std::size_t expected, const char* message) { require(u8() == expected, message); }

private:
    const Bytes& bytes_;
    std::size_t position_ = 0;
};

// Appends to the output; no append may take it past the size limit.
class Writer {
public:
    // Appends to a buffer owned by the caller, after whatever it already holds. The size limit
    // applies to the whole buffer, so the header space that encode reserves counts towards it.
    explicit Writer(Bytes& out) : out_(out) {}

    // Writes the lowest `width` bytes, lowest byte first, as the mirror of Reader::integer. Higher
    // bits are dropped without an error: 300 written with width 1 becomes 2C, which reads back as
    // 44. Values must therefore fit their width before they get here.
    void integer(std::uint64_t value, std::size_t width) {
        room(width);
        for (std::size_t i = 0; i < width; ++i) {
            out_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        }
    }
    void u8(std::uint64_t value) { integer(value, 1); }
    void u16(std::uint64_t value) { integer(value, 2); }
    void u32(std::uint64_t value) { integer(value, 4); }
    void u64(std::uint64_t value) { integer(value, 8); }
    // Signed members go out as their low bytes, which the validator has
    // bounded to the width.
    void low8(std::int64_t value) { integer(static_cast<std::uint64_t>(value), 1); }
    void low32(std::int64_t value) { integer(static_cast<std::uint64_t>(value), 4); }
    // A byte member the file keeps as a boolean goes out as 0 or 1, so that
    // the file always reads back.
    void boolean(std::uint64_t value) { integer(value != 0 ? 1 : 0, 1); }

    void text(std::string_view value) {
        room(value.size());
        out_.insert(out_.end(), value.begin(), value.end());
    }

private:
    void room(std::size_t width) {
        // Subtracting from the limit avoids an overflow in size + width, and holds for widths up
        // to kMaximumSize. The check runs before the append, so a refused write adds nothing to
        // the buffer.
        require(out_.size() <= VornSaveFormat::kMaximumSize - width, "save is oversized");
    }

    Bytes& out_;
};

template <std::size_t N, typename T>
void readBytes(Reader& in, VornMutableArray<T, N>& values) {
    for (std::size_t i = 0; i < N; ++i) {
        values[i] = static_cast<T>(in.u8());
    }
}

template <std::size_t N, typename T>
void writeBytes(Writer& out, const VornMutableArray<T, N>& values) {
    for (std::size_t i = 0; i < N; ++i) {
        out.u8(values[i]);
    }
}

void readItem(Reader& in, VornItem& item) {
    item.material = in.u8();
    item.id = in.u8();
    item.state = in.u8();
    item.frame = in.u8();
}

void writeItem(Writer& out, const VornItem& item) {
    out.u8(item.material);
    out.u8(item.id);
    out.u8(item.state);
    out.u8(item.frame);
}

// Gives the packs by number in file order: 0 weapons, 1 armor, 2 accessories, 3 miscellaneous.
// `pack` must be below 4. Reading and writing both loop over these numbers, so the order here is
// part of the format, and the const overload must keep the same one.
VornItemPack* packsOf(VornCharacter& c, std::size_t pack) {
    VornItemPack* packs[] = {&c.weapons, &c.armor, &c.accessories, &c.miscellaneous};
    return packs[pack];
}

const VornItemPack* packsOf(const VornCharacter& c, std::size_t pack) {
    const VornItemPack* packs[] = {&c.weapons, &c.armor, &c.accessories, &c.miscellaneous};
    return packs[pack];
}

// ---- character record ----

VornCharacter readCharacter(Reader& in) {
    VornCharacter c;
    c.identity = in.u8();
    const std::size_t nameLength = in.u8();
    // The name is the only part of the record that varies in length. Checking the remaining bytes
    // here as well gives an error about the name instead of the general truncation message from
    // text().
    require(nameLength <= kCharacterNameLength && nameLength <= in.left(), "invalid character name length");
    c.name = in.text(nameLength);
    c.sex = in.u8();
    c.race = in.u8();
    c.characterClass = in.u8();
    // The order of this list is the file order, and writeCharacter repeats it. Swapping two
    // entries in only one of the lists would exchange two values without any error, as they all
    // have the same width.
    for (VornMutable<std::int32_t>* value :
         {&c.intellectPermanent, &c.intellectTemporary, &c.personalityPermanent, &c.personalityTemporary,
          &c.endurancePermanent, &c.enduranceTemporary, &c.levelPermanent, &c.levelTemporary, &c.ageTemporary}) {
        *value = in.i32();
    }
    readBytes(in, c.skills);
    c.hasSpells = in.boolean() ? 1 : 0;
    for (std::size_t pack = 0; pack < 4; ++pack) {
        for (VornItem& item : *packsOf(c, pack)) {
            readItem(in, item);
        }
    }
    c.currentHp = in.u16();
    c.currentSp = in.u16();
    readBytes(in, c.conditions);
    c.birthYear = in.u16();
    c.quickFightOption = in.u8();
    c.selectedSpell = in.u8();
    c.beaconMap = in.u8();
    c.beaconX = in.u8();
    c.beaconY = in.u8();
    c.beaconSide = in.u8();
    c.birthDay = in.u8();
    c.lodgingSide = in.u8();
    c.chrByte339 = in.u8();
    c.lodgingMap = in.u16();
    c.chrByte352 = in.u8();
    c.chrByte353 = in.u8();
    return c;
}

void writeCharacter(Writer& out, const VornCharacter& c) {
    out.u8(c.identity);
    // The length goes out as one byte and readCharacter accepts at most 16, so a longer name would
    // give a file that cannot be read back.
    out.u8(c.name.get().size());
    out.text(c.name.get());
    out.u8(c.sex);
    out.u8(c.race);
    out.u8(c.characterClass);
    for (const VornMutable<std::int32_t>* value :
         {&c.intellectPermanent, &c.intellectTemporary, &c.personalityPermanent, &c.personalityTemporary,
          &c.endurancePermanent, &c.enduranceTemporary, &c.levelPermanent, &c.levelTemporary, &c.ageTemporary}) {
        out.low32(*value);
    }
    writeBytes(out, c.skills);
    out.boolean(c.hasSpells);
    for (std::size_t pack = 0; pack < 4; ++pack) {
        for (const VornItem& item : *packsOf(c, pack)) {
            writeItem(out, item);
        }
    }
    out.u16(c.currentHp);
    out.u16(c.currentSp);
    writeBytes(out, c.conditions);
    out.u16(c.birthYear);
    out.u8(c.quickFightOption);
    out.u8(c.selectedSpell);
    out.u8(c.beaconMap);
    out.u8(c.beaconX);
    out.u8(c.beaconY);
    out.u8(c.beaconSide);
    out.u8(c.birthDay);
    out.u8(c.lodgingSide);
    out.u8(c.chrByte339);
    out.u16(c.lodgingMap);
    out.u8(c.chrByte352);
    out.u8(c.chrByte353);
}

// ---- journey block ----

// The seven byte-bounded values of a supplement, in file order.
template <typename Inputs>
auto supplementValues(Inputs& s) {
    return std::array{&s.mightPermanent,    &s.mightTemporary,    &s.speedPermanent,     &s.speedTemporary,
                      &s.accuracyPermanent, &s.accuracyTemporary, &s.armorClassTemporary};
}

template <typename Resistances>
auto resistanceValues(Resistances& r) {
    return std::array{&r.coldPermanent,  &r.coldTemporary,  &r.electricityPermanent, &r.electricityTemporary,
                      &r.firePermanent,  &r.fireTemporary,  &r.energyPermanent,      &r.energyTemporary,
                      &r.magicPermanent, &r.magicTemporary};
}

void readContext(Reader& in, VornGameplayContext& context) {
    // The leading 1 and 0 are fixed markers that writeContext always writes; any other value is
    // refused.
    require(in.u8() == 1, "missing Journey context");
    require(in.u8() == 0, "invalid Journey profile");
    // The seed is not stored, so it comes back as 0 whatever it was when the game was saved.
    context.seed = 0;
    const std::uint8_t difficulty = in.u8();
    // Checked while still a plain byte, so that only 0 and 1 are ever turned into the enumeration.
    require(difficulty <= 1, "invalid Journey difficulty");
    context.difficulty = static_cast<VornDifficulty>(difficulty);
    context.ctr24 = in.u16();
    context.day = in.u16();
    context.year = in.u16();
    context.minutes = in.u16();
    readBytes(in, context.effects);
    for (std::size_t i = 0; i < context.lightResistances.size(); ++i) {
        context.lightResistances[i] = in.u16();
    }
    context.rested = in.boolean();
    context.newDay = in.boolean();
}

void writeContext(Writer& out, const VornGameplayContext& context) {
    out.u8(1);
    out.u8(0);
    out.u8(static_cast<std::uint8_t>(context.difficulty.get()));
    out.u16(context.ctr24);
    out.u16(context.day);
    out.u16(context.year);
    out.u16(context.minutes);
    writeBytes(out, context.effects);
    for (std::size_t i = 0; i < context.lightResistances.size(); ++i) {
        out.u16(context.lightResistances[i]);
    }
    out.boolean(context.rested);
    out.boolean(context.newDay);
}

// Reads one 41-byte record: owner 1, seven values 28, experience 4 and luck 8. It leaves the
// resistances and the poison resistance unset; readJourney adds them from later lists.
void readSupplement(Reader& in, VornSaveSupplement& supplement, std::size_t owner) {
    in.owner(owner, "invalid Journey supplemental owner sequence");
    supplement.owner = static_cast<std::uint8_t>(owner);
    VornCombatInputs& inputs = supplement.inputs;
    for (VornMutable<std::int32_t>* value : supplementValues(inputs)) {
        *value = in.i32();
    }
    inputs.experience = in.u32();
    VornCombatInputs::Luck luck;
    luck.luckPermanent = in.i32();
    luck.luckTemporary = in.i32();
    // Luck is built separately and assigned whole, since the member is an optional part.
    // writeSupplement dereferences it without a check.
    inputs.luck = luck;
}

void writeSupplement(Writer& out, const VornSaveSupplement& supplement) {
    // The owner comes from the record itself, not from a loop index. Each supplement must carry
    // its own position as owner, because readSupplement refuses any other sequence.
    out.u8(supplement.owner);
    const VornCombatInputs& inputs = supplement.inputs;
    for (const VornMutable<std::int32_t>* value : supplementValues(inputs)) {
        out.low32(*value);
    }
    out.u32(inputs.experience);
    out.low32(inputs.luck->luckPermanent);
    out.low32(inputs.luck->luckTemporary);
}

void readEconomy(Reader& in, VornServiceEconomy& economy) {
    for (std::uint8_t extent : kStockShape) {
        // The shape must match exactly. The loops below take their extents from the types, not
        // from these bytes, so other dimensions would put every later field at the wrong offset.
        require(in.u8() == extent, "Invalid merchant stock shape");
    }
    for (auto& half : economy.wares) {
        for (VornShopStock& shop : half) {
            for (VornItemPack& category : shop) {
                for (VornItem& item : category) {
                    readItem(in, item);
                }
            }
        }
    }
    economy.bank.gold = in.u32();
    economy.bank.gems = in.u32();
}

void writeEconomy(Writer& out, const VornServiceEconomy& economy) {
    for (std::uint8_t extent : kStockShape) {
        out.u8(extent);
    }
    for (const auto& half : economy.wares) {
        for (const VornShopStock& shop : half) {
            for (const VornItemPack& category : shop) {
                for (const VornItem& item : category) {
                    writeItem(out, item);
                }
            }
        }
    }
    out.u32(economy.bank.gold);
    out.u32(economy.bank.gems);
}

// The thirty-record lists of the journey block start with their count.
void requireRosterCount(Reader& in, const char* message) { require(in.u8() == kRoster, message); }

// Reads the journey block and returns it, but stores food, learned spells and awards straight into
// `snapshot`. The roster must already have been read, because decode assigns whole character
// records and would overwrite the spells and awards set here.
VornSaveJourney readJourney(Reader& in, VornSaveSnapshot& snapshot) {
    // Taken before the first read, so that it covers the entire suffix, including the domain,
    // schema and content fields.
    const std::size_t available = in.left();
    VornSaveJourney journey;
    require(in.u8() == VornSaveJourney::kDomain, "invalid v4 domain");
    journey.domain = VornSaveJourney::kDomain;
    const std::uint16_t schema = in.u16();
    const std::uint16_t content = in.u16();
    // Tested before the length, so that a block with another layout is reported as unsupported and
    // not as having the wrong size.
    if (schema != VornSaveJourney::kSchema || content != VornSaveJourney::kContent) {
        throw VornUnsupportedSave::unsupportedPair(schema, content);
    }
    journey.schema = schema;
    journey.content = content;
    // Only a lower bound, which rejects short input early. It includes four bytes that this
    // function does not read: the map state count, the head cache flag and the name length. decode
    // checks the exact length at the end.
    require(available >= kJourneySuffixFixed, "Journey schema-9 size mismatch");

    readContext(in, journey.context.emplace());
    snapshot.food = in.u16();
    requireRosterCount(in, "invalid Journey supplement count");
    for (std::size_t n = 0; n < kRoster; ++n) {
        readSupplement(in, journey.supplements[n], n);
    }
    VornJourneyRandomState random;
    // Only the byte 1 marks a usable state; the validator refuses the rest.
    random.valid = in.u8() == 1;
    random.state = in.u32();
    random.draws = in.u64();
    journey.random = random;
    requireRosterCount(in, "Invalid resistance count");
    for (std::size_t n = 0; n < kRoster; ++n) {
        in.owner(n, "Invalid resistance owner order");
        VornCombatInputs::Resistances resistances;
        for (VornMutable<std::uint8_t>* value : resistanceValues(resistances)) {
            *value = in.u8();
        }
        // The owner byte has just been shown to equal n, so storing by position puts the values
        // with the right character. The spell, poison and award lists rely on the same rule.
        journey.supplements[n].inputs.resistances = resistances;
    }
    VornPurse purse;
    purse.gold = in.u32();
    purse.gems = in.u32();
    journey.purse = purse;
    journey.playTime = in.u32();
    for (bool& value : journey.partySwitches) {
        value = in.boolean();
    }
    VornWorldFlags& worldFlags = journey.worldFlags.emplace();
    for (auto& flag : worldFlags.flags) {
        flag = in.boolean();
    }
    requireRosterCount(in, "Invalid learned-spell owner count");
    for (std::size_t n = 0; n < kRoster; ++n) {
        in.owner(n, "Invalid learned-spell owner order");
        // The spells are an optional part of a character. Creating them here for all thirty
        // records satisfies writeJourney, which dereferences them for every slot.
        readBytes(in, snapshot.roster[n].learnedSpells.emplace());
    }
    requireRosterCount(in, "Invalid poison owner count");
    for (std::size_t n = 0; n < kRoster; ++n) {
        in.owner(n, "Invalid poison owner order");
        VornCombatInputs::PoisonResistance poison;
        poison.poisonPermanent = in.u8();
        poison.poisonTemporary = in.u8();
        journey.supplements[n].inputs.poisonResistance = poison;
    }
    readEconomy(in, journey.economy.emplace());
    requireRosterCount(in, "invalid award owner count");
    for (std::size_t n = 0; n < kRoster; ++n) {
        in.owner(n, "invalid award owner sequence");
        readBytes(in, snapshot.roster[n].awards);
    }
    return journey;
}

// The validator has made every optional part below present.
void writeJourney(Writer& out, const VornSaveSnapshot& snapshot) {
    const VornSaveJourney& journey = *snapshot.journey;
    out.u8(journey.domain);
    out.u16(journey.schema);
    out.u16(journey.content);
    writeContext(out, *journey.context);
    out.u16(snapshot.food);
    out.u8(kRoster);
    for (const VornSaveSupplement& supplement : journey.supplements) {
        writeSupplement(out, supplement);
    }
    out.u8(journey.random->valid ? 1 : 0);
    out.u32(journey.random->state);
    out.u64(journey.random->draws);
    out.u8(kRoster);
    for (std::size_t n = 0; n < kRoster; ++n) {
        // Here the owner is the loop index, which is what the reader expects, so these lists are
        // in order by construction.
        out.u8(n);
        for (const VornMutable<std::uint8_t>* value : resistanceValues(*journey.supplements[n].inputs.resistances)) {
            out.u8(*value);
        }
    }
    out.u32(journey.purse->gold);
    out.u32(journey.purse->gems);
    out.u32(journey.playTime);
    for (bool value : journey.partySwitches) {
        out.boolean(value);
    }
    for (const auto& flag : journey.worldFlags->flags) {
        out.boolean(flag);
    }
    out.u8(kRoster);
    for (std::size_t n = 0; n < kRoster; ++n) {
        out.u8(n);
        writeBytes(out, *snapshot.roster[n].learnedSpells);
    }
    out.u8(kRoster);
    for (std::size_t n = 0; n < kRoster; ++n) {
        out.u8(n);
        out.low8(journey.supplements[n].inputs.poisonResistance->poisonPermanent);
        out.low8(journey.supplements[n].inputs.poisonResistance->poisonTemporary);
    }
    writeEconomy(out, *journey.economy);
    out.u8(kRoster);
    for (std::size_t n = 0; n < kRoster; ++n) {
        out.u8(n);
        writeBytes(out, snapshot.roster[n].awards);
    }
}

// ---- map states ----

VornSaveMonster readMonster(Reader& in) {
    VornSaveMonster monster;
    monster.x = in.i8();
    monster.y = in.i8();
    const std::uint8_t lifecycle = in.u8();
    const std::uint8_t status = in.u8();
    require(lifecycle <= 3 && status <= 1, "invalid monster lifecycle/status");
    monster.lifecycle = lifecycle;
    monster.status = status == 1;
    monster.accounted = in.boolean();
    // The slot is signed but travels as a u16: the stored value FFFF becomes -1.
    monster.scriptSlot = static_cast<std::int16_t>(in.u16());
    return monster;
}

VornSaveMapState readMapState(Reader& in) {
    VornSaveMapState state;
    // Side and number are read in separate statements because C++ does not fix the order in which
    // function arguments are evaluated. Two reads in one call could take the bytes in the wrong
    // order.
    const auto side = static_cast<VornSide>(in.u8());
    state.map = VornMapIdentity(side, in.u16());
    // An absent monster table differs from an empty one: flag 1 with a count of 0 still creates a
    // table and keeps its originalCount.
    if (in.boolean()) {
        VornSaveMonsterTable& table = state.monsters.emplace();
        table.originalCount = in.u16();
        const std::size_t count = in.count(in.u16(), kMaximumMonsters, 7, "invalid monster count");
        table.entries.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            table.entries.push_back(readMonster(in));
        }
    }
    // 0xFFFF is the largest value a u16 can hold, so here only the bytes left limit the count. The
    // 6 is the size of one override: index 2, x 1, y 1, flipped 1 and sprite slot 1.
    std::size_t count = in.count(in.u16(), 0xFFFF, 6, "invalid object override count");
    state.objectOverrides.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        VornSaveObjectOverride& o = state.objectOverrides.emplace_back();
        o.index = in.u16();
        o.x = in.i8();
        o.y = in.i8();
        o.flipped = in.boolean();
        o.spriteSlot = in.u8();
    }
    count = in.count(in.u16(), 0xFFFF, 4, "invalid wall-item override count");
    state.wallItemOverrides.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        VornSaveWallItemOverride& w = state.wallItemOverrides.emplace_back();
        w.index = in.u16();
        w.x = in.i8();
        w.y = in.i8();
    }
    count = in.count(in.u16(), kMaximumCellOverrides, 7, "invalid cell override count");
    state.cellOverrides.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        VornSaveCellOverride& c = state.cellOverrides.emplace_back();
        c.cell = in.u8();
        c.walls = in.u16();
        c.flags = in.u8();
        c.originalWalls = in.u16();
        c.originalFlags = in.u8();
    }
    count = in.count(in.u16(), 0xFFFF, 3, "invalid Event override count");
    state.eventOverrides.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        VornSaveEventOverride& e = state.eventOverrides.emplace_back();
        e.index = in.u16();
        e.opcode = in.u8();
    }
    if (in.boolean()) {
        std::array<std::uint8_t, 32>& tiles = state.exploredTiles.emplace();
        for (std::uint8_t& byte : tiles) {
            byte = in.u8();
        }
    }
    if (in.boolean()) {
        state.tavernTip = in.u8();
    }
    return state;
}

std::vector<VornSaveMapState> readMapStates(Reader& in) {
    // At least 14 bytes are needed for each state, so with 28 bytes left at most two are accepted,
    // before any memory is reserved.
    const std::size_t count = in.count(in.u16(), kMaximumMapStates, kMapStateFixed, "invalid map state count");
    std::vector<VornSaveMapState> states;
    states.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        states.push_back(readMapState(in));
    }
    return states;
}

// Writes each presence flag or count just before the data it describes, in the order readMapState
// expects. Counts are u16, so no list may hold more than 65535 entries. A field added here must
// also be added to the reader and to mapStateSize.
void writeMapState(Writer& out, const VornSaveMapState& state) {
    out.u8(static_cast<std::uint8_t>(state.map.side));
    out.u16(state.map.number);
    out.boolean(state.monsters.has_value());
    if (state.monsters) {
        out.u16(state.monsters->originalCount);
        out.u16(state.monsters->entries.size());
        for (const VornSaveMonster& m : state.monsters->entries) {
            out.low8(m.x);
            out.low8(m.y);
            out.u8(m.lifecycle);
            out.boolean(m.status);
            out.boolean(m.accounted);
            out.u16(static_cast<std::uint16_t>(m.scriptSlot));
        }
    }
    out.u16(state.objectOverrides.size());
    for (const VornSaveObjectOverride& o : state.objectOverrides) {
        out.u16(o.index);
        out.low8(o.x);
        out.low8(o.y);
        out.boolean(o.flipped);
        out.u8(o.spriteSlot);
    }
    out.u16(state.wallItemOverrides.size());
    for (const VornSaveWallItemOverride& w : state.wallItemOverrides) {
        out.u16(w.index);
        out.low8(w.x);
        out.low8(w.y);
    }
    out.u16(state.cellOverrides.size());
    for (const VornSaveCellOverride& c : state.cellOverrides) {
        out.u8(c.cell);
        out.u16(c.walls);
        out.u8(c.flags);
        out.u16(c.originalWalls);
        out.u8(c.originalFlags);
    }
    out.u16(state.eventOverrides.size());
    for (const VornSaveEventOverride& e : state.eventOverrides) {
        out.u16(e.index);
        out.u8(e.opcode);
    }
    out.boolean(state.exploredTiles.has_value());
    if (state.exploredTiles) {
        for (std::uint8_t byte : *state.exploredTiles) {
            out.u8(byte);
        }
    }
    out.boolean(state.tavernTip.has_value());
    if (state.tavernTip) {
        out.u8(*state.tavernTip);
    }
}

// Computes the length writeMapState would produce, without writing anything. A state with two
// monsters, one object override and a tavern tip takes 14 + (4 + 14) + 6 + 1 = 39 bytes.
std::size_t mapStateSize(const VornSaveMapState& state) {
    std::size_t size = kMapStateFixed;
    if (state.monsters) {
        // The 4 covers originalCount and the entry count, which exist only when the table does.
        size += 4 + 7 * state.monsters->entries.size();
    }
    size += 6 * state.objectOverrides.size() + 4 * state.wallItemOverrides.size() +
            7 * state.cellOverrides.size() + 3 * state.eventOverrides.size();
    size += state.exploredTiles ? 32 : 0;
    size += state.tavernTip ? 1 : 0;
    return size;
}

// ---- head cache ----

VornHeadCache readHeadCache(Reader& in) {
    VornHeadCache cache;
    const auto side = static_cast<VornSide>(in.u8());
    cache.map = VornMapIdentity(side, in.u16());
    const std::size_t count = in.count(in.u16(), VornHeadCache::kEntries, 3, "invalid head override count");
    // Starting at -1 lets index 0 come first.
    int previous = -1;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t index = in.u8();
        // Strictly rising indexes also rule out duplicates. A repeated index would take three more
        // bytes in the file but fill the same entry, so presentHeads would count it once and the
        // suffix length would no longer agree.
        require(index > previous, "unordered head overrides");
        previous = index;
        VornHeadIndicators heads;
        heads.left = in.u8();
        heads.right = in.u8();
        cache.entries[index] = heads;
    }
    return cache;
}

// Counts the filled entries. The result is used both as the stored count and for the suffix
// length, so the two cannot drift apart.
std::size_t presentHeads(const VornHeadCache& cache) {
    std::size_t count = 0;
    for (const auto& entry : cache.entries) {
        count += entry.has_value() ? 1 : 0;
    }
    return count;
}

void writeHeadCache(Writer& out, const VornHeadCache& cache) {
    out.u8(static_cast<std::uint8_t>(cache.map.side));
    out.u16(cache.map.number);
    out.u16(presentHeads(cache));
    // Walking the entries from low to high yields the rising order that readHeadCache insists on.
    // Empty entries are skipped, and their absence is all that records them.
    for (std::size_t index = 0; index < VornHeadCache::kEntries; ++index) {
        if (cache.entries[index]) {
            out.u8(index);
            out.u8(cache.entries[index]->left);
            out.u8(cache.entries[index]->right);
        }
    }
}

// Works out how long the suffix must be from the decoded contents alone. A five-letter name, one
// map state with nothing in it and a head cache with two entries give 8090 + 5 + 14 + (5 + 6) =
// 8120.
std::size_t journeySuffixLength(const VornSaveSnapshot& snapshot) {
    std::size_t size = kJourneySuffixFixed + (snapshot.name ? snapshot.name->size() : 0);
    if (snapshot.headOverrides) {
        size += 5 + 3 * presentHeads(*snapshot.headOverrides);
    }
    for (const VornSaveMapState& state : snapshot.mapStates) {
        size += mapStateSize(state);
    }
    return size;
}

}  // namespace

// Reads strictly front to back. The header and checksum are settled before any payload field is
// interpreted, and validate sees the snapshot only when it is complete. Any failure throws, so no
// partly filled snapshot is returned.
VornSaveSnapshot VornSaveFormat::decode(const Bytes& bytes) {
    require(bytes.size() <= kMaximumSize, "save is oversized");
    Reader in(bytes);
    for (std::uint8_t expected : kMagic) {
        require(in.u8() == expected, "unrecognized format");
    }
    const std::uint16_t version = in.u16();
    const std::uint8_t side = in.u8();
    require(side <= 1, "unsupported game side");
    require(in.u8() == 0, "nonzero reserved byte");
    const std::uint32_t length = in.u32();
    const std::uint32_t checksum = in.u32();
    // The cursor stands at byte 20, so this refuses both cut-off files and files with extra bytes
    // at the end. A file of 100000 bytes must state 99980.
    require(length == in.left(), "payload length does not match file length");
    require(payloadCrc(bytes) == checksum, "payload checksum mismatch");
    if (version != kVersion) {
        // The argument is true for versions 1 to 25, which are older than this format, and false
        // for 0 and for anything above 26.
        throw VornUnsupportedSave(version >= 1 && version < kVersion);
    }

    VornSaveSnapshot snapshot;
    VornSaveResourceSignature& signature = snapshot.signature;
    signature.vornSize = in.u64();
    signature.vornCrc = in.u32();
    const bool umbrPresent = in.boolean();
    const std::uint64_t umbrSize = in.u64();
    const std::uint32_t umbrCrc = in.u32();
    // The size and CRC fields are present even without a second archive and must then be zero,
    // which is also what encode writes.
    require(umbrPresent || (umbrSize == 0 && umbrCrc == 0), "absent archive has nonzero signature");
    if (umbrPresent) {
        signature.umbrPresent = true;
        signature.umbrSize = umbrSize;
        signature.umbrCrc = umbrCrc;
    }
    snapshot.lodged = in.boolean();
    const std::uint8_t cameraSide = in.u8();
    const std::uint16_t cameraMap = in.u16();
    // The side is stored in the header and again with the camera. The header copy lies outside the
    // checksum, so this comparison is what ties it to the payload.
    require(cameraSide == side, "Save side disagrees with camera");
    const std::int32_t x = in.u8();
    const std::int32_t y = in.u8();
    const auto facing = static_cast<VornDirection>(in.u8());
    snapshot.camera = VornCamera(VornMapIdentity(static_cast<VornSide>(cameraSide), cameraMap), x, y, facing);
    const std::size_t members = in.u8();
    require(members <= 6, "too many active members");
    std::vector<std::uint8_t> ids;
    for (std::size_t i = 0; i < members; ++i) {
        ids.push_back(in.u8());
    }
    snapshot.party.members = ids;
    require(in.u8() == kRoster, "incorrect roster count");
    for (std::size_t slot = 0; slot < kRoster; ++slot) {
        // Replaces the whole record, so everything that later parts of the payload add to a
        // character has to be read after this loop.
        snapshot.roster[slot] = readCharacter(in);
    }
    for (std::uint32_t& count : snapshot.questItems) {
        count = in.u32();
    }
    for (bool& flag : snapshot.questFlags) {
        flag = in.boolean();
    }
    for (bool& flag : snapshot.gameFlags) {
        flag = in.boolean();
    }
    // The order of this list is the file order and matches the one in encode.
    for (std::uint8_t* option : {&snapshot.soundOptions.effects, &snapshot.soundOptions.music,
                                 &snapshot.soundOptions.captions, &snapshot.soundOptions.speech}) {
        *option = in.boolean() ? 1 : 0;
    }
    // The flags are stored as one block for all thirty characters, apart from their records, which
    // is why the roster is walked a second time.
    for (VornCharacter& character : snapshot.roster) {
        for (auto& flag : character.characterFlags) {
            flag = in.boolean() ? 1 : 0;
        }
    }
    const std::uint8_t songCode = in.u8();
    // The code is the song number plus one, so 42 means song 41. Code 0 leaves the optional song
    // unset.
    require(songCode <= 42, "Invalid Umbrane song");
    if (songCode != 0) {
        snapshot.umbraneSong = static_cast<std::uint8_t>(songCode - 1);
    }

    // Measured before the journey block is read, for comparison with the computed length once
    // everything has been decoded.
    const std::size_t suffix = in.left();
    VornSaveJourney journey = readJourney(in, snapshot);
    snapshot.mapStates = readMapStates(in);
    if (in.boolean()) {
        snapshot.headOverrides = readHeadCache(in);
    }
    const std::size_t nameLength = in.u8();
    require(nameLength <= kMaximumNameLength && nameLength <= in.left(), "invalid save name length");
    // A length of 0 leaves the name unset instead of storing an empty string.
    if (nameLength != 0) {
        std::string name = in.text(nameLength);
        require(validName(name), "invalid save name");
        snapshot.name = std::move(name);
    }
    // This also serves as the end-of-input test: bytes left over after the name make the measured
    // suffix longer than the computed one.
    require(suffix == journeySuffixLength(snapshot), "Invalid Journey suffix length");
    // The journey must be in place before validate runs, since the validator looks at its optional
    // parts.
    snapshot.journey = std::move(journey);
    validate(snapshot);
    return snapshot;
}

Bytes VornSaveFormat::encode(const VornSaveSnapshot& snapshot) {
    // Must come first: the writers below dereference optional parts and narrow values to their
    // file widths without checking either.
    validate(snapshot);
    require(!snapshot.name || validName(*snapshot.name), "invalid save name");
    // Leaves 20 zero bytes at the front for the header, whose length and checksum fields are known
    // only when the payload is finished. Payload offsets are thus right from the start.
    Bytes bytes(kHeaderSize, 0);
    Writer out(bytes);
    const VornSaveResourceSignature& signature = snapshot.signature;
    out.u64(signature.vornSize);
    out.u32(signature.vornCrc);
    out.boolean(signature.umbrPresent);
    // Stale values in the snapshot are written as zero when the second archive is absent, because
    // decode refuses anything else.
    out.u64(signature.umbrPresent ? signature.umbrSize : 0);
    out.u32(signature.umbrPresent ? signature.umbrCrc : 0);
    out.boolean(snapshot.lodged);
    const VornCamera& camera = snapshot.camera;
    out.u8(static_cast<std::uint8_t>(camera.map.side));
    out.u16(camera.map.number);
    out.low8(camera.x);
    out.low8(camera.y);
    out.u8(static_cast<std::uint8_t>(camera.facing));
    out.u8(snapshot.party.members.size());
    for (const auto& member : snapshot.party.members) {
        out.u8(member);
    }
    out.u8(kRoster);
    for (const VornCharacter& character : snapshot.roster) {
        writeCharacter(out, character);
    }
    for (std::uint32_t count : snapshot.questItems) {
        out.u32(count);
    }
    for (bool flag : snapshot.questFlags) {
        out.boolean(flag);
    }
    for (bool flag : snapshot.gameFlags) {
        out.boolean(flag);
    }
    const VornSoundOptions& sound = snapshot.soundOptions;
    for (std::uint8_t option : {sound.effects, sound.music, sound.captions, sound.speech}) {
        out.boolean(option);
    }
    for (const VornCharacter& character : snapshot.roster) {
        for (const auto& flag : character.characterFlags) {
            out.boolean(flag);
        }
    }
    // Shifts the song up by one so that 0 can stand for none: song 0 is stored as 1.
    out.u8(snapshot.umbraneSong ? *snapshot.umbraneSong + 1 : 0);
    writeJourney(out, snapshot);
    out.u16(snapshot.mapStates.size());
    for (const VornSaveMapState& state : snapshot.mapStates) {
        writeMapState(out, state);
    }
    out.boolean(snapshot.headOverrides.has_value());
    if (snapshot.headOverrides) {
        writeHeadCache(out, *snapshot.headOverrides);
    }
    out.u8(snapshot.name ? snapshot.name->size() : 0);
    if (snapshot.name) {
        out.text(*snapshot.name);
    }

    // Built in its own buffer because a Writer can only append, not overwrite.
    Bytes header;
    Writer head(header);
    for (std::uint8_t byte : kMagic) {
        head.u8(byte);
    }
    head.u16(kVersion);
    // Uses the same camera side as the payload, so the comparison in decode holds.
    head.u8(static_cast<std::uint8_t>(camera.map.side));
    head.u8(0);
    head.u32(bytes.size() - kHeaderSize);
    head.u32(payloadCrc(bytes));
    // Fills the reserved space. The header comes to 8 + 2 + 1 + 1 + 4 + 4 = 20 bytes, exactly
    // kHeaderSize; a longer one would overwrite the start of the payload after its checksum was
    // taken.
    std::copy(header.begin(), header.end(), bytes.begin());
    return bytes;
}

}  // namespace kestrin
