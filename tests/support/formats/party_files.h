// Writers of the party's original files for tests: the roster maze.chr (30
// records of 354 bytes, fields by name, awards packed two to a byte) and the
// party file maze.pty in its 812-byte first-half and 1530-byte second-half
// layouts. Every field is a raw file value written little-endian at its own
// offset, independent of the readers. Defaults give valid files: a roster of
// named characters and a party of one member on map 1 at (5, 6) facing east.
// A test changes the field it is about, then cuts or pokes the bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kestrin::fixtures {

using Bytes = std::vector<std::uint8_t>;

// One item as stored: material, id, state, frame.
using ChrItem = std::array<std::uint8_t, 4>;

struct ChrRecord {
    std::string name;  // written as is and cut to 16 bytes; NUL-padded
    std::uint8_t sex = 0;
    std::uint8_t race = 0;
    std::uint8_t lodgingSide = 0;
    std::uint8_t characterClass = 0;
    std::uint8_t mightPermanent = 0, mightTemporary = 0;
    std::uint8_t intellectPermanent = 0, intellectTemporary = 0;
    std::uint8_t personalityPermanent = 0, personalityTemporary = 0;
    std::uint8_t endurancePermanent = 0, enduranceTemporary = 0;
    std::uint8_t speedPermanent = 0, speedTemporary = 0;
    std::uint8_t accuracyPermanent = 0, accuracyTemporary = 0;
    std::uint8_t luckPermanent = 0, luckTemporary = 0;
    std::uint8_t armorClassTemporary = 0;
    std::uint8_t levelPermanent = 1, levelTemporary = 0;
    std::uint8_t birthDay = 0;
    std::uint8_t ageTemporary = 0;
    std::array<std::uint8_t, 18> skills{};
    // Awards 0 to 127: award j goes to the low nibble of byte 57 + j and
    // award 64 + j to its high nibble, except award 9, which fills byte 66
    // (award 73 is not written). Larger nibble values are cut.
    std::array<std::uint8_t, 128> awards{};
    std::array<std::uint8_t, 39> spells{};
    std::uint8_t beaconMap = 0, beaconX = 0, beaconY = 0;
    std::uint8_t hasSpells = 0;
    std::uint8_t selectedSpell = 255;
    std::uint8_t quickFightOption = 0;
    std::array<std::array<ChrItem, 9>, 4> packs{};  // weapons, armor, accessories, miscellaneous
    std::uint8_t beaconSide = 0;
    // Permanent then temporary: fire, cold, electricity, poison, energy, magic.
    std::array<std::uint8_t, 12> resistances{};
    std::array<std::uint8_t, 16> conditions{};
    std::uint8_t byte339 = 0;
    std::uint16_t lodgingMap = 0;
    std::uint16_t currentHp = 0, currentSp = 0;
    std::uint16_t birthYear = 0;
    std::uint32_t experience = 0;
    std::uint8_t byte352 = 0, byte353 = 0;

    Bytes bytes() const;  // 354 bytes
};

struct ChrFile {
    static constexpr std::size_t kRecordSize = 354;

    // Record i named "Hero <i>" for every identity.
    ChrFile();
    std::array<ChrRecord, 30> records;

    Bytes bytes() const;  // 10,620 bytes
};

struct PtyFile {
    static constexpr std::size_t kHollinSize = 812;
    static constexpr std::size_t kUmbrSize = 1530;
    // The shortest file that holds the gameplay context (through byte 658).
    static constexpr std::size_t kContextSize = 659;

    // The first half's layout by default; kUmbrSize gives the second's. Fields
    // that lie past the size are not written.
    std::size_t size = kHollinSize;

    std::uint8_t memberCount = 1;
    std::uint8_t memberCountMirror = 1;
    std::array<std::uint8_t, 8> members{0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    std::uint8_t facing = 1;
    std::uint8_t x = 5, y = 6;
    std::uint8_t map = 1;
    std::uint8_t soundEffects = 1;  // byte 14
    std::uint8_t music = 1;         // byte 15
    std::array<std::uint8_t, 10> context{};       // bytes 18 to 27 (27: difficulty)
    std::array<std::uint16_t, 4> timeContext{};   // 610 to 617
    std::uint16_t food = 0;                       // 618
    std::array<std::uint16_t, 6> partyCounters{};  // 620 to 631
    std::uint32_t gold = 0, gems = 0;              // 638, 642
    std::uint32_t bankGold = 0, bankGems = 0;      // 646, 650
    std::uint32_t playTime = 0;                    // 654
    std::uint8_t rested = 0;                       // 658
    std::array<bool, 512> gameFlags{};   // block at 659, 256 × side + index
    std::array<bool, 128> worldFlags{};  // block at 723
    std::array<bool, 60> questFlags{};   // block at 739, 30 × side + index
    std::array<std::uint8_t, 85> questItems{};  // 747 + k
    std::array<std::array<bool, 32>, 30> characterFlags{};  // blocks at 1408 + 4 × identity
    std::uint8_t soundSwitch2 = 0;  // stored inverted at 1528
    std::uint8_t soundSwitch3 = 1;  // 1529

    Bytes bytes() const;
};

// Sets flag k of the block at `start`: bit 7 − (k mod 8) of byte start + k / 8.
void setBlockBit(Bytes& bytes, std::size_t start, std::size_t flag);

}  // namespace kestrin::fixtures
