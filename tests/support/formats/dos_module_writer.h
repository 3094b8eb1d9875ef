// Writers of synthetic DOS UI modules for tests: an English module that passes
// every check of the reader, filled with placeholder texts, and a Russian
// module that lays over it with its own texts, buttons, windows and keys.
// Defaults give valid modules; a test changes only what it is about (a text, a
// button, a key) and then, if it needs a defect, pokes the built bytes.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "formats/dos_text.h"

namespace kestrin::fixtures {

// Button as written: every field is a raw byte (x a word), so a test can write
// values the reader must refuse.
struct DosButton {
    std::uint16_t x = 0;
    std::uint8_t y = 0;
    std::uint8_t width = 1;
    std::uint8_t height = 1;
    std::uint8_t key = 'A';
    std::uint8_t paint = 1;
};

struct DosWindow {
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
};

// What both writers share: button tables, derived-button keys, key letters,
// windows and the keyboard-related code bytes.
struct DosModuleCode {
    std::map<std::string, std::vector<DosButton>> buttons;  // TITLE, CHOOSER, DIFFICULTY, PANEL
    std::array<std::uint8_t, 2> otherKeys{};
    std::array<std::uint8_t, 3> endingKeys{};
    std::map<std::string, std::array<std::uint8_t, 2>> characters;
    std::array<DosWindow, VornDosText::kWindowCount> windows{};
    std::array<std::uint8_t, 128> scancodes{};
    // Key of each slot of each screen, in slot order (see screenKeySlots).
    std::map<std::string, std::vector<std::uint8_t>> screenKeys;
    std::array<std::uint8_t, 8> exchangeButtonKeys{};
    std::array<std::uint16_t, 23> panelHandlers{};
    std::uint8_t combatStep = 10;
    std::uint8_t combatTop = 27;
    std::array<std::uint8_t, 3> rowTops{27, 37, 47};
    std::array<std::uint8_t, 3> rowHeights{10, 10, 10};
    std::array<std::uint16_t, 3> rowWords{239, 239, 239};
};

// The audio engine's tables in the English module: weapon effect bytes at
// 317024 + n, wall-kind song indexes at 323850 + k, and six far pointers at
// 329932 + 4i (offset, then segment bytes 1D 48) to NUL-terminated voice
// names at 317584 + offset. The song names are the text tables HOLLIN_MUSIC,
// UMBRANE_MUSIC and HOLLIN_LOCATION_MUSIC (setText).
struct DosAudioData {
    std::array<std::uint8_t, 35> weaponBytes{};
    std::array<std::uint8_t, 6> wallKindSongs{0, 1, 2, 3, 4, 5};
    std::array<std::string, 6> voiceNames{"voice0.voc", "voice1.voc", "voice2.voc",
                                          "voice3.voc", "voice4.voc", "voice5.voc"};
    // Data-segment offsets of the names; 0 places them one after another at
    // the end of the image.
    std::array<std::uint16_t, 6> voiceOffsets{};
    std::array<std::uint16_t, 6> voiceSegments{0x481D, 0x481D, 0x481D, 0x481D, 0x481D, 0x481D};
    // Bytes written after the names (no NUL), to make a name too long.
    bool terminateNames = true;
};

class EnglishDosModuleWriter {
public:
    EnglishDosModuleWriter();

    // Sets string `index` of a field (0 for a scalar). English strings have
    // fixed places: the text is padded with spaces to the string's length; a
    // longer text throws std::length_error. Strings shared by several fields
    // (GOOD and a condition name, a string and its tail) change together.
    EnglishDosModuleWriter& setText(std::string_view field, std::string_view text,
                                    std::size_t index = 0);
    // The text that will be read back (after padding).
    std::string text(std::string_view field, std::size_t index = 0) const;
    // Where string `index` of a field lies: [start, end) with the NUL at end - 1.
    VornDosText::Extent extent(std::string_view field, std::size_t index = 0) const;

    std::vector<std::uint8_t> build() const;

    DosModuleCode code;
    DosAudioData audio;
    std::uint64_t imageLength = 0x55E00;

private:
    std::map<VornDosText::Extent, std::string> texts_;
    std::map<std::string, std::vector<VornDosText::Extent>, std::less<>> extents_;
};

class RussianDosModuleWriter {
public:
    RussianDosModuleWriter();

    // Sets string `index` of a Russian field; any length. The strings of
    // fields without a pointer table are laid out one after another, so a
    // longer text moves the ones after it.
    RussianDosModuleWriter& setText(std::string_view field, std::string_view text,
                                    std::size_t index = 0);
    std::string text(std::string_view field, std::size_t index = 0) const;
    // Puts the pointed-at strings of a pointer-table field in the second
    // string area (segments 0x56EA and up) instead of the data segment.
    RussianDosModuleWriter& useSecondArea(std::string_view field);

    std::vector<std::uint8_t> build() const;

    // Where string `index` of a field lies in the module build() returns.
    VornDosText::Extent extent(std::string_view field, std::size_t index = 0) const;

    DosModuleCode code;

private:
    struct Layout {
        std::vector<std::uint8_t> bytes;
        std::map<std::string, std::vector<VornDosText::Extent>, std::less<>> extents;
    };
    Layout lay() const;

    // Texts of pointer-table strings by pointer slot (file offset), of the
    // other fields by field name and index.
    std::map<std::uint64_t, std::string> pointerTexts_;
    std::map<std::string, std::vector<std::string>, std::less<>> fieldTexts_;
    std::map<std::string, bool, std::less<>> secondArea_;
};

// CP866 small letter typed at the position of a US letter or of one of
// "[];',." on a Russian keyboard; 0 for other characters.
std::uint8_t cyrillicAt(char us);

}  // namespace kestrin::fixtures
