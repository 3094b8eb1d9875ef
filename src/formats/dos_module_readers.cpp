// Readers shared by the English and Russian DOS UI module checks. All reads are
// bounded by the module size; nothing here trusts an offset from the file.
#include "formats/dos_module_readers.h"

#include <algorithm>
#include <stdexcept>

#include "common/types.h"

namespace kestrin::dos_module {

namespace {

// MZ header words (byte offsets).
constexpr std::uint64_t kSignature = 0;
// Bytes used in the last 512-byte page; 0 means that the page is full.
constexpr std::uint64_t kLastPageBytes = 2;
constexpr std::uint64_t kPageCount = 4;
constexpr std::uint64_t kRelocationCount = 6;
// Header size in paragraphs of 16 bytes.
constexpr std::uint64_t kHeaderParagraphs = 8;
constexpr std::uint64_t kMinExtra = 10;
constexpr std::uint64_t kMaxExtra = 12;
constexpr std::uint64_t kInitialSs = 14;
constexpr std::uint64_t kInitialSp = 16;
constexpr std::uint64_t kInitialIp = 20;
constexpr std::uint64_t kInitialCs = 22;
constexpr std::uint64_t kRelocationTable = 24;
constexpr std::uint64_t kMzHeaderMinimum = 28;

// A blank counts as a digit of value 0, so a number padded with spaces passes: " 7" reads as 7.
// digitValue relies on this test having been made first.
bool isParameterDigit(std::uint8_t b) { return (b >= '0' && b <= '9') || b == ' '; }
unsigned digitValue(std::uint8_t b) { return b == ' ' ? 0u : unsigned(b - '0'); }

}  // namespace

// Throws on every path. The checks below depend on that: they go on to read the data directly
// after the call, without a return of their own.
void malformed(VornLanguage language, std::string_view detail) {
    std::string message = "Unsupported or malformed ";
    message += language == VornLanguage::russian ? "Russian" : "English";
    message += " DOS UI module: ";
    message += detail;
    throw std::invalid_argument(message);
}

// Compares the bytes left instead of position + 2, so that a huge position cannot wrap around and
// pass.
std::uint16_t word(Bytes module, std::uint64_t position, VornLanguage language) {
    if (position > module.size() || module.size() - position < 2) {
        malformed(language, "truncated word");
    }
    return READ_LE_UINT16(module.data() + position);
}

std::uint8_t byteAt(Bytes module, std::uint64_t position, VornLanguage language,
                    std::string_view detail) {
    if (position >= module.size()) malformed(language, detail);
    return module[position];
}

// Accepts an MZ file only if its header agrees with the real file size and with the header size
// the caller expects. The result holds the image length and the relocation positions, counted from
// the start of the file and not from the load image.
VornDosText::MzImage loadImage(Bytes module, std::uint64_t headerBytes, VornLanguage language) {
    const std::uint64_t size = module.size();
    // The size test stands first, so the header words read below, which end at byte 26, are all
    // present.
    if (size < kMzHeaderMinimum || size > VornDosText::kMaxModuleBytes ||
        word(module, kSignature, language) != 0x5A4D) {
        malformed(language, "MZ header");
    }
    const std::uint64_t pages = word(module, kPageCount, language);
    const std::uint64_t lastPage = word(module, kLastPageBytes, language);
    if (pages == 0 || lastPage > 511) malformed(language, "MZ image length");
    // The page count includes the partly filled last page: 3 pages with 100 bytes in the last give
    // 1536 - 412 = 1124.
    const std::uint64_t length = lastPage == 0 ? pages * 512 : pages * 512 - (512 - lastPage);

    const std::uint64_t relocationCount = word(module, kRelocationCount, language);
    const std::uint64_t header = std::uint64_t(word(module, kHeaderParagraphs, language)) * 16;
    const std::uint64_t table = word(module, kRelocationTable, language);
    // The file must end exactly where the header says, so appended data is refused. table > header
    // is tested before the unsigned header - table, which would otherwise wrap. Each relocation
    // entry takes 4 bytes, an offset word and a segment word, and the whole table has to fit
    // inside the header.
    if (size != length || header != headerBytes || header >= length || table < kMzHeaderMinimum ||
        table > header || (header - table) / 4 < relocationCount) {
        malformed(language, "packed or incompatible MZ load image/relocations");
    }

    const std::uint64_t loadSize = length - header;
    const std::uint64_t minExtra = word(module, kMinExtra, language);
    const std::uint64_t maxExtra = word(module, kMaxExtra, language);
    const std::uint64_t entry =
        std::uint64_t(word(module, kInitialCs, language)) * 16 + word(module, kInitialIp, language);
    const std::uint64_t stack =
        std::uint64_t(word(module, kInitialSs, language)) * 16 + word(module, kInitialSp, language);
    // Memory the program can get at most: the load image rounded up to whole paragraphs plus the
    // maximum extra. A load image of 1000 bytes counts as 1008. The stack may equal this limit,
    // because a push lowers SP before it writes.
    const std::uint64_t allocation = (loadSize + 15) / 16 * 16 + maxExtra * 16;
    if (entry >= loadSize || stack > allocation || maxExtra < minExtra) {
        malformed(language, "MZ entry/allocated stack bounds");
    }

    VornDosText::MzImage image;
    image.length = length;
    for (std::uint64_t i = 0; i < relocationCount; ++i) {
        const std::uint64_t offset = word(module, table + 4 * i, language);
        const std::uint64_t segment = word(module, table + 4 * i + 2, language);
        // Different pairs can name the same place: segment 1 offset 0 and segment 0 offset 16 both
        // give 16. Duplicates are therefore looked for in the combined position, and the word to
        // be relocated must lie wholly inside the image.
        const std::uint64_t position = segment * 16 + offset + header;
        if (position + 2 > length || !image.relocations.insert(position).second) {
            malformed(language, "relocation extent/duplicate");
        }
    }
    return image;
}

// Lists the conversions of a format string without their percent signs, separated by commas:
// "%+5ld of %s%%" gives "+5ld,s". Two texts with equal signatures take the same arguments in the
// same order. Accepted are an optional '+', a width up to 32, an optional 'l' and one of s, d, u,
// i, c; precision, '-' and other conversions are refused.
std::string formatArguments(std::string_view text, VornLanguage language) {
    std::string signature;
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        if (text[i] != '%') {
            ++i;
            continue;
        }
        if (i + 1 < n && text[i + 1] == '%') {
            i += 2;
            continue;
        }
        // Must come before text[p] is read below, which would lie past the end for a percent sign
        // in last place.
        if (i + 1 == n) malformed(language, "truncated format argument");
        const std::size_t first = i + 1;
        std::size_t p = first;
        if (text[p] == '+') ++p;
        unsigned width = 0;
        while (p < n && text[p] >= '0' && text[p] <= '9') {
            width = width * 10 + unsigned(text[p] - '0');
            // Tested after each digit, so a long run of digits is refused before the width can
            // overflow.
            if (width > 32) malformed(language, "format width");
            ++p;
        }
        if (p < n && text[p] == 'l') ++p;
        if (p >= n) malformed(language, "format conversion");
        const char conversion = text[p];
        if (conversion != 's' && conversion != 'd' && conversion != 'u' && conversion != 'i' &&
            conversion != 'c') {
            malformed(language, "format conversion");
        }
        if (!signature.empty()) signature += ',';
        signature.append(text.substr(first, p + 1 - first));
        i = p + 1;
    }
    return signature;
}

namespace {

// The argument form of a colour or position control: '%', optional '0', the
// width digit, then d, u or i. Returns the position after the conversion.
std::size_t argumentForm(std::string_view text, std::size_t p, char widthDigit,
                         VornLanguage language) {
    // text[p] is the percent sign
    ++p;
    // For the width digit 3, both "%3d" and "%03d" pass.
    if (p < text.size() && text[p] == '0') ++p;
    if (p >= text.size() || text[p] != widthDigit) malformed(language, "control format argument");
    ++p;
    if (p >= text.size() || (text[p] != 'd' && text[p] != 'u' && text[p] != 'i')) {
        malformed(language, "control format argument");
    }
    return p + 1;
}

// Reads exactly `count` characters and refuses a text that ends earlier. Blanks count as zeros in
// any place, so "1 2" gives 102.
unsigned parameterDigits(std::string_view text, std::size_t p, std::size_t count,
                         VornLanguage language) {
    unsigned value = 0;
    for (std::size_t k = 0; k < count; ++k) {
        if (p + k >= text.size() || !isParameterDigit(std::uint8_t(text[p + k]))) {
            malformed(language, "control parameter");
        }
        value = value * 10 + digitValue(std::uint8_t(text[p + k]));
    }
    return value;
}

}  // namespace

// Walks the text control by control and throws at the first one that is unknown or has bad
// parameters. Each case moves i past the control and its parameters, so parameter bytes are not
// themselves examined as controls.
void validateControls(std::string_view text, VornLanguage language) {
    const bool english = language != VornLanguage::russian;
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const std::uint8_t b = std::uint8_t(text[i]);
        // In English text the high bit is ignored, so 0x83 is handled as control 3. In Russian
        // text bytes from 128 up are ordinary characters and must keep their bit. Only the control
        // byte is masked; its parameters are compared as they stand.
        const std::uint8_t c = english ? std::uint8_t(b & 0x7F) : b;
        if (c >= 32 || c == 1 || c == 2 || c == 5 || c == 6 || c == 10 || c == 13) {
            ++i;
            continue;
        }
        switch (c) {
            case 3: {
                if (i + 1 >= n) malformed(language, "truncated alignment/outline");
                const char a = text[i + 1];
                if (a != 'c' && a != 'l' && a != 'r') malformed(language, "alignment");
                i += 2;
                break;
            }
            // Takes one following byte of any value; only its presence is checked.
            case 8:
                if (i + 1 >= n) malformed(language, "truncated alignment/outline");
                i += 2;
                break;
            case 12:
                // Three forms: the letter d, a format argument of width 2, or two digits. Only the
                // digits can be held to 39 here, since the value of an argument is not known until
                // the text is formatted.
                if (i + 1 < n && text[i + 1] == 'd') {
                    i += 2;
                } else if (i + 1 < n && text[i + 1] == '%') {
                    i = argumentForm(text, i + 1, '2', language);
                } else {
                    if (parameterDigits(text, i + 1, 2, language) > 39) {
                        malformed(language, "palette index");
                    }
                    i += 3;
                }
                break;
            case 4:
            case 7:
            case 9:
            case 11:
                if (i + 1 < n && text[i + 1] == '%') {
                    i = argumentForm(text, i + 1, '3', language);
                } else {
                    // Called for its check alone; three digits of any value pass.
                    parameterDigits(text, i + 1, 3, language);
                    i += 4;
                }
                break;
            // i does not move here, so the loop ends only because malformed throws.
            default:
                // 0 and 14..31; 31 would be the renderer's escape byte.
                malformed(language, "unsupported control");
        }
    }
}

// Gathers buttons from parallel arrays, one per field: x holds 16-bit words, the others single
// bytes. Entry i of every array belongs to button i, which also becomes its index.
std::vector<VornDosText::Button> buttonTable(Bytes module, std::uint64_t imageLength,
                                             const VornDosText::ButtonLayout& layout,
                                             VornLanguage language) {
    std::vector<VornDosText::Button> buttons;
    const std::uint64_t length = std::min<std::uint64_t>(imageLength, module.size());
    for (std::uint64_t i = 0; i < layout.count; ++i) {
        // These arrays are read below without a bounds check, so their extent is settled first. x
        // is left out because word() checks its own reads.
        for (std::uint64_t array : {layout.y, layout.width, layout.height, layout.key, layout.paint}) {
            if (array + i >= length) malformed(language, "button table extent");
        }
        VornDosText::Button button;
        button.x = word(module, layout.x + 2 * i, language);
        button.y = module[layout.y + i];
        button.width = module[layout.width + i];
        button.height = module[layout.height + i];
        button.key = module[layout.key + i];
        const std::uint8_t paint = module[layout.paint + i];
        button.paint = paint != 0;
        button.index = std::uint32_t(i);
        // The right and bottom edges may touch the screen border: x 300 with width 20 passes,
        // width 21 does not.
        if (button.x > 319 || button.y > 199 || button.width == 0 || button.x + button.width > 320 ||
            button.height == 0 || button.y + button.height > 200 || button.key == 0 || paint > 1) {
            malformed(language, layout.name + " button bounds/key/paint");
        }
        buttons.push_back(button);
    }
    // The word after the last x must be the end mark, which ties layout.count to the real length
    // of the table: a wrong count normally meets an ordinary x here.
    if (word(module, layout.x + 2 * layout.count, language) != 0xFFFF) {
        malformed(language, "button table sentinel");
    }
    return buttons;
}

// The table is stored by column, 0x60 bytes apart: all x words, then y, width and height. Window 2
// has its x at first + 4 and its y at first + 0x64. A width or height of zero passes, unlike in
// buttonTable.
std::vector<VornDosText::Window> windows(Bytes module, std::uint64_t first, VornLanguage language) {
    std::vector<VornDosText::Window> result;
    result.reserve(VornDosText::kWindowCount);
    for (std::uint64_t k = 0; k < VornDosText::kWindowCount; ++k) {
        VornDosText::Window w;
        w.x = word(module, first + 2 * k, language);
        w.y = word(module, first + 0x60 + 2 * k, language);
        w.width = word(module, first + 0xC0 + 2 * k, language);
        w.height = word(module, first + 0x120 + 2 * k, language);
        if (w.x + w.width > 320 || w.y + w.height > 200) malformed(language, "window table bounds");
        result.push_back(w);
    }
    return result;
}

std::string characters(Bytes module, const VornDosText::Characters& set, VornLanguage language) {
    std::string value;
    for (std::uint64_t offset : {set.first, set.second}) {
        // The low byte of "mov ax, imm16" (B8 lo 00).
        if (offset == 0 || offset + 1 >= module.size() || module[offset - 1] != 0xB8 ||
            module[offset + 1] != 0 || module[offset] == 0) {
            malformed(language, set.name + " character immediate");
        }
        value += char(module[offset]);
    }
    return value;
}

// Reads the key from an instruction that stores a byte in a stack slot, C6 46 disp key, where
// `position` is that of the key. The displacement must be F0 + slot, so slot 2 needs C6 46 F2.
// This ties each key to its place in the script, and offsets given in the wrong order are refused.
std::uint32_t scriptKey(Bytes module, std::uint64_t position, unsigned slot,
                        VornLanguage language) {
    if (position <= 2 || position >= module.size() || module[position - 3] != 0xC6 ||
        module[position - 2] != 0x46 || module[position - 1] != 0xF0 + slot ||
        module[position] == 0) {
        malformed(language, "Other Options button key script");
    }
    return module[position];
}

// Button j keeps the rectangle, paint and index of title button j and changes only its key, taken
// from slot j. `title` needs at least as many entries as there are offsets; otherwise at() throws
// std::out_of_range, not the malformed-module error.
std::vector<VornDosText::Button> otherButtons(Bytes module,
                                              const std::vector<VornDosText::Button>& title,
                                              std::span<const std::uint64_t> keyOffsets,
                                              VornLanguage language) {
    std::vector<VornDosText::Button> result;
    for (std::size_t j = 0; j < keyOffsets.size(); ++j) {
        VornDosText::Button button = title.at(j);
        button.key = scriptKey(module, keyOffsets[j], unsigned(j), language);
        result.push_back(button);
    }
    return result;
}

// Every result is a copy of title button 2, so all share one rectangle and differ in key and
// index. The script slots start at 2 while the indices start at 0: the first offset is checked
// against F2 and gives index 0. With any offsets given, `title` needs at least three entries.
std::vector<VornDosText::Button> endingButtons(Bytes module,
                                               const std::vector<VornDosText::Button>& title,
                                               std::span<const std::uint64_t> keyOffsets,
                                               VornLanguage language) {
    std::vector<VornDosText::Button> result;
    for (std::size_t i = 0; i < keyOffsets.size(); ++i) {
        VornDosText::Button button = title.at(2);
        button.key = scriptKey(module, keyOffsets[i], unsigned(i + 2), language);
        button.index = std::uint32_t(i);
        result.push_back(button);
    }
    return result;
}

}  // namespace kestrin::dos_module
