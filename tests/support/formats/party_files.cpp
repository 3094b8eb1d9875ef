// Roster and party file writers: zero-filled buffers with every field poked at
// its offset.
#include "support/formats/party_files.h"

#include <algorithm>
#include <iterator>

namespace kestrin::fixtures {
namespace {

// Serialises roster records and party files by storing each value at a fixed offset in a
// zero-filled buffer. The small put helpers check the buffer's size themselves, so one list of
// writes serves both party layouts and fields beyond the end are dropped silently. A 16-bit value
// is written low byte first, and only if both its bytes fit. The two bytes() methods for single
// objects do the placing, and the roster's joins the results of its records.
void put16(Bytes& out, std::size_t at, std::uint16_t v) {
    if (at + 2 > out.size()) {
        return;
    }
    out[at] = static_cast<std::uint8_t>(v & 0xFF);
    out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// Each half is checked on its own: in a buffer of 640 bytes, a value at 638 keeps its low half and
// loses its high half.
void put32(Bytes& out, std::size_t at, std::uint32_t v) {
    put16(out, at, static_cast<std::uint16_t>(v & 0xFFFF));
    put16(out, at + 2, static_cast<std::uint16_t>(v >> 16));
}

// Unlike the 16-bit writer, this stores as much of the array as fits and stops at the end of the
// buffer.
template <std::size_t N>
void putAll(Bytes& out, std::size_t at, const std::array<std::uint8_t, N>& values) {
    for (std::size_t i = 0; i < N && at + i < out.size(); ++i) {
        out[at + i] = values[i];
    }
}

// Only true flags are written, since the buffer starts at zero. The size check comes first because
// setBlockBit throws on an offset outside the buffer.
template <std::size_t N>
void putBlock(Bytes& out, std::size_t start, const std::array<bool, N>& flags) {
    for (std::size_t k = 0; k < N; ++k) {
        if (flags[k] && start + k / 8 < out.size()) {
            setBlockBit(out, start, k);
        }
    }
}

}  // namespace

// Flags count from the top bit down: flag 9 sets 0x40 in byte start + 1. The OR keeps neighbouring
// flags, and at() throws std::out_of_range past the end.
void setBlockBit(Bytes& bytes, std::size_t start, std::size_t flag) {
    bytes.at(start + flag / 8) |= static_cast<std::uint8_t>(0x80 >> (flag % 8));
}

Bytes ChrRecord::bytes() const {
    Bytes out(354, 0);
    // A name of 16 or more characters fills the field and leaves no NUL in it.
    std::copy_n(name.begin(), std::min<std::size_t>(name.size(), 16), out.begin());
    // The order of this list is the file order, one byte each, so inserting or moving an entry
    // shifts all those after it.
    const std::uint8_t singles[] = {sex,
                                    race,
                                    lodgingSide,
                                    characterClass,
                                    mightPermanent,
                                    mightTemporary,
                                    intellectPermanent,
                                    intellectTemporary,
                                    personalityPermanent,
                                    personalityTemporary,
                                    endurancePermanent,
                                    enduranceTemporary,
                                    speedPermanent,
                                    speedTemporary,
                                    accuracyPermanent,
                                    accuracyTemporary,
                                    luckPermanent,
                                    luckTemporary,
                                    armorClassTemporary,
                                    levelPermanent,
                                    levelTemporary,
                                    birthDay,
                                    ageTemporary};
    std::copy(std::begin(singles), std::end(singles), out.begin() + 16);  // 16 to 38
    putAll(out, 39, skills);
    for (std::size_t j = 0; j < 64; ++j) {
        // With awards[0] = 1 and awards[64] = 2, byte 57 becomes 0x21. Award 9 takes its whole
        // byte, so it can exceed 15.
        out[57 + j] = j == 9 ? awards[9]
                             : static_cast<std::uint8_t>((awards[64 + j] & 0x0F) << 4 | (awards[j] & 0x0F));
    }
    putAll(out, 121, spells);
    out[160] = beaconMap;
    out[161] = beaconX;
    out[162] = beaconY;
    out[163] = hasSpells;
    out[164] = selectedSpell;
    out[165] = quickFightOption;
    for (std::size_t p = 0; p < packs.size(); ++p) {
        for (std::size_t k = 0; k < packs[p].size(); ++k) {
            // A pack is nine items of four bytes, hence the step of 36: item 2 of pack 1 lands at
            // 166 + 36 + 8 = 210, and the last pack ends just before byte 310.
            putAll(out, 166 + 36 * p + 4 * k, packs[p][k]);
        }
    }
    out[310] = beaconSide;
    putAll(out, 311, resistances);
    putAll(out, 323, conditions);
    out[339] = byte339;
    put16(out, 340, lodgingMap);
    put16(out, 342, currentHp);
    put16(out, 344, currentSp);
    put16(out, 346, birthYear);
    put32(out, 348, experience);
    out[352] = byte352;
    out[353] = byte353;
    return out;
}

ChrFile::ChrFile() {
    for (std::size_t i = 0; i < records.size(); ++i) {
        records[i].name = "Hero " + std::to_string(i);
    }
}

Bytes ChrFile::bytes() const {
    Bytes out;
    for (const ChrRecord& record : records) {
        const Bytes one = record.bytes();
        out.insert(out.end(), one.begin(), one.end());
    }
    return out;
}

Bytes PtyFile::bytes() const {
    Bytes out(size, 0);
    const std::uint8_t head[] = {memberCount, memberCountMirror, members[0], members[1], members[2],
                                 members[3],  members[4],        members[5], members[6], members[7],
                                 facing,      x,                 y,          map,        soundEffects,
                                 music};
    // The bound lets very short sizes work; bytes 16 and 17 are left at zero.
    for (std::size_t i = 0; i < std::size(head) && i < out.size(); ++i) {
        out[i] = head[i];
    }
    putAll(out, 18, context);
    for (std::size_t i = 0; i < timeContext.size(); ++i) {
        put16(out, 610 + 2 * i, timeContext[i]);
    }
    put16(out, 618, food);
    for (std::size_t i = 0; i < partyCounters.size(); ++i) {
        put16(out, 620 + 2 * i, partyCounters[i]);
    }
    put32(out, 638, gold);
    put32(out, 642, gems);
    put32(out, 646, bankGold);
    put32(out, 650, bankGems);
    put32(out, 654, playTime);
    // This is a direct store rather than a helper call, so it needs its own size check.
    if (out.size() > 658) {
        out[658] = rested;
    }
    putBlock(out, 659, gameFlags);
    putBlock(out, 723, worldFlags);
    putBlock(out, 739, questFlags);
    // In the 812-byte layout only the first 65 of the 85 counts fit, because 812 - 747 = 65; the
    // rest are dropped.
    putAll(out, 747, questItems);
    for (std::size_t i = 0; i < characterFlags.size(); ++i) {
        putBlock(out, 1408 + 4 * i, characterFlags[i]);
    }
    // Testing for the last byte covers both stores. The XOR turns a switch value of 0 into a
    // stored 1, and 1 into 0.
    if (out.size() > 1529) {
        out[1528] = static_cast<std::uint8_t>(soundSwitch2 ^ 1);
        out[1529] = soundSwitch3;
    }
    return out;
}

}  // namespace kestrin::fixtures
