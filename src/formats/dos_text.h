// The game's own interface texts and tables, read once from the UI module of
// its DOS program (VORN.DAT) and, for a Russian installation, from the
// translated module laid over it. Every screen asks this object for named
// texts, format signatures, button tables, windows and key letters; a module
// that differs from the supported release in any checked respect is refused
// whole.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "input/vorn_keyboard.h"
#include "host/vorn_language.h"

namespace kestrin {

class VornDosText {
public:
    using Extent = std::pair<std::uint64_t, std::uint64_t>;  // [start, end) file offsets

    // One named text field of the English module.
    struct Field {
        std::string name;
        std::uint64_t start = 0;
        std::uint64_t end = 0;
        std::uint64_t count = 0;
        // false: `count` NUL-terminated strings fill [start, end); true: [start, end)
        // holds `count` far pointers (offset word, segment word).
        bool pointerTable = false;
        std::string signature;
    };

    struct Button {
        std::uint32_t x = 0;
        std::uint32_t y = 0;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::uint32_t key = 0;
        bool paint = false;  // drawn, or only clickable
        std::uint32_t index = 0;

        bool operator==(const Button&) const = default;
    };

    // Where one button table lies: x is an array of 16-bit words closed by
    // 0xFFFF, the other members are byte arrays, one byte per button.
    struct ButtonLayout {
        std::string name;
        std::uint64_t x = 0;
        std::uint64_t y = 0;
        std::uint64_t width = 0;
        std::uint64_t height = 0;
        std::uint64_t key = 0;
        std::uint64_t paint = 0;
        std::uint64_t count = 0;
    };

    struct Window {
        std::uint32_t x = 0;
        std::uint32_t y = 0;
        std::uint32_t width = 0;
        std::uint32_t height = 0;

        bool operator==(const Window&) const = default;
    };

    // A key-letter set: two offsets of the low byte of a "mov ax, imm16".
    struct Characters {
        std::string name;
        std::uint64_t first = 0;
        std::uint64_t second = 0;
    };

    // One field of the Russian module.
    struct RussianField {
        std::string name;
        std::uint64_t pointerOffset = 0;  // 0: no pointer table
        std::string signature;
        std::uint64_t firstEntry = 0;  // index of its first extent in the entry table
        std::uint64_t count = 0;
    };

    // A checked MZ image: its length and the file offsets of all relocated words.
    struct MzImage {
        std::uint64_t length = 0;
        std::set<std::uint64_t> relocations;
    };

    static constexpr std::uint64_t kEnglishHeaderBytes = 0x56C0;
    static constexpr std::uint64_t kEnglishDataSegment = 0x481D;
    static constexpr std::uint64_t kEnglishDataStart = 0x4D890;
    static constexpr std::uint64_t kEnglishWindowTable = 0x3DBFE;
    static constexpr std::uint64_t kRussianHeaderBytes = 0x5470;
    static constexpr std::uint64_t kRussianDataSegment = 0x46E2;
    static constexpr std::uint64_t kRussianDataStart = 0x4C290;
    static constexpr std::uint64_t kRussianSecondSegmentFirst = 0x56EA;
    static constexpr std::uint64_t kRussianSecondSegmentLast = 0x57E9;
    static constexpr std::uint64_t kRussianWindowTable = 0x3C6FA;
    // The Russian strings of fields without a pointer table follow one another
    // from here, in field order (see russianEntries).
    static constexpr std::uint64_t kRussianTextStart = 0x4F9A4;
    static constexpr std::uint64_t kRussianEntryCount = 782;
    static constexpr std::uint64_t kMaxModuleBytes = 0x100000;
    static constexpr std::size_t kWindowCount = 48;

    static constexpr std::array<std::uint64_t, 2> kOtherButtonKeyOffsets{0xC2D1, 0xC2EA};
    static constexpr std::array<std::uint64_t, 3> kEndingButtonKeyOffsets{0xC311, 0xC340, 0xC36E};
    static constexpr std::array<std::uint64_t, 2> kRussianOtherButtonKeyOffsets{0xBEED, 0xBF06};
    static constexpr std::array<std::uint64_t, 3> kRussianEndingButtonKeyOffsets{0xBF2D, 0xBF5C,
                                                                                 0xBF8A};

    // Reads and checks an English module; throws std::invalid_argument
    // "Unsupported or malformed English DOS UI module: <detail>".
    explicit VornDosText(const std::vector<std::uint8_t>& english);
    // Lays a Russian module over the English one; defects of the Russian
    // module name it ("... Russian DOS UI module: <detail>").
    VornDosText(const std::vector<std::uint8_t>& english, const std::vector<std::uint8_t>& russian);

    // Static tables, each built once on first use.
    static const std::vector<Field>& layout();
    static const std::vector<Extent>& targets(std::string_view name);
    static const std::vector<ButtonLayout>& buttonLayouts();
    static const std::vector<Characters>& characterLayout(VornLanguage language);
    static const std::vector<RussianField>& russianLayout();
    static const std::vector<std::string>& russianAbsent();
    static const std::vector<ButtonLayout>& russianButtonLayouts();
    // The 782 string extents of a Russian module, in field order. They are
    // derived from the module: a pointer-table field's strings are where its
    // relocated far pointers lead; the strings of the other fields follow one
    // another from kRussianTextStart. Each string runs to its first NUL.
    // Defects throw the Russian module error of the field concerned.
    static std::vector<Extent> russianEntries(const std::vector<std::uint8_t>& russian);

    // The format signature of a text ("s,d" for "%s ... %d"), parsed as English.
    static std::string formatSignature(std::string_view text);
    // Checks the in-line control codes of a text for a language.
    static void validateControls(std::string_view text, VornLanguage language);

    // Queries by name.
    const std::vector<std::string>& table(std::string_view name) const;
    std::string_view scalar(std::string_view name) const;
    std::string_view arguments(std::string_view name) const;
    const std::string& characters(std::string_view name) const;
    const std::vector<Button>& buttons(std::string_view name) const;
    const Window& window(std::size_t index) const;

    VornLanguage language = VornLanguage::english;

private:
    void readEnglish(const std::vector<std::uint8_t>& english);
    void layRussian(const std::vector<std::uint8_t>& english,
                    const std::vector<std::uint8_t>& russian);

    std::unordered_map<std::string, std::vector<std::string>> fieldStrings;
    std::unordered_map<std::string, std::string> fieldSignatures;
    std::unordered_map<std::string, std::string> keyCharacters;
    std::unordered_map<std::string, std::vector<Button>> buttonTables;
    std::vector<Window> windowTable;

public:
    // The Russian keyboard translation; empty for an English module.
    std::shared_ptr<const VornKeyboard> keyboard;
};

}  // namespace kestrin
