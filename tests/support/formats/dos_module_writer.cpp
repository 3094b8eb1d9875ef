// Synthetic English and Russian DOS UI modules. The English writer places
// every named field at its fixed extent with placeholder texts of exactly the
// right length; the Russian writer lays its strings out freely and points at
// them. Both write the button tables, key letters, windows and the code bytes
// the keyboard translation compares, and a minimal MZ header with the
// relocations of every far pointer.
#include "support/formats/dos_module_writer.h"

#include <algorithm>
#include <set>
#include <stdexcept>

#include "formats/dos_module_readers.h"

namespace kestrin::fixtures {

namespace {

// The constants down to the row tables are positions from the first byte of the file, header
// included, because the canvas indexes the whole image. The two modules keep the same structure at
// different places, so a write must pick the constant of its own language.
constexpr std::uint64_t kEnglishScancodes = 0x456E8;
constexpr std::uint64_t kRussianScancodes = 0x44176;
constexpr std::uint64_t kEnglishPanelHandlers = 0x1F332;
constexpr std::uint64_t kRussianPanelHandlers = 0x1ED4B;
constexpr std::uint64_t kRussianPanelDispatch = 0x1EA7C;
constexpr std::uint64_t kEnglishCombatPattern = 0x2E770;
constexpr std::uint64_t kRussianCombatPattern = 0x2DC07;
// The three row tables keep the same distances from each other in both modules; the Russian ones
// lie 0x1600 lower, for example 0x4F22E against 0x4DC2E.
constexpr std::uint64_t kEnglishRowWords = 0x4F22E;
constexpr std::uint64_t kEnglishRowTops = 0x4F247;
constexpr std::uint64_t kEnglishRowHeights = 0x4F26F;
constexpr std::uint64_t kRussianRowWords = 0x4DC2E;
constexpr std::uint64_t kRussianRowTops = 0x4DC47;
constexpr std::uint64_t kRussianRowHeights = 0x4DC6F;
// Free data-segment room of the Russian module for pointed-at strings, and the
// end of the room for the strings of the other fields (a pointer table follows).
constexpr std::uint64_t kRussianPointerRoomEnd = 0x4DA4E;
// `lay` compares its text cursor with this limit after adding a string and its terminator, so a
// string may end exactly here but not one byte further.
constexpr std::uint64_t kRussianTextRoomEnd = 0x529CA;
// Takes the pointed-at strings that do not fit the first room or that `useSecondArea` sends here.
// `lay` also tells from this position which segment a pointer needs, so strings of the first room
// must stay below it.
constexpr std::uint64_t kRussianSecondArea = 0x5C310;

// Bytes of a module under construction. Structure bytes claim their place; a
// second write of another value to a claimed byte is a writer bug.
class Canvas {
public:
    // Bytes start as zero and unclaimed, so a gap that nothing writes reads as zero and still
    // accepts a later structure.
    explicit Canvas(std::uint64_t length) : bytes(length, 0), claimed(length, false) {}

    // Writing the same value twice is accepted, which lets neighbouring structures share a byte;
    // another value on a claimed byte throws. An unclaimed byte is overwritten without complaint,
    // so texts have to be claimed before the structures go in.
    void put(std::uint64_t at, std::uint8_t value) {
        if (at >= bytes.size()) throw std::logic_error("DOS module writer: write past the image");
        if (claimed[at] && bytes[at] != value) {
            throw std::logic_error("DOS module writer: overlapping structures at " + std::to_string(at));
        }
        bytes[at] = value;
        claimed[at] = true;
    }
    // Low byte first, as x86 reads it: 0x1234 at 10 puts 0x34 at 10 and 0x12 at 11.
    void putWord(std::uint64_t at, std::uint16_t value) {
        put(at, std::uint8_t(value & 0xFF));
        put(at + 1, std::uint8_t(value >> 8));
    }
    // Texts may overwrite each other (a string and its tail); they are
    // written longest first and claimed afterwards.
    void text(std::uint64_t at, std::string_view s) {
        // The extra byte is the terminating zero, so a text may end with its zero on the last byte
        // of the image.
        if (at + s.size() + 1 > bytes.size()) {
            throw std::logic_error("DOS module writer: text past the image at " + std::to_string(at) + " size " + std::to_string(s.size()));
        }
        std::copy(s.begin(), s.end(), bytes.begin() + at);
        bytes[at + s.size()] = 0;
    }
    // Marks the half-open range from `from` up to, but without, `to`. The range is not checked, so
    // the caller must have established that it lies inside the image.
    void claim(std::uint64_t from, std::uint64_t to) {
        std::fill(claimed.begin() + from, claimed.begin() + to, true);
    }

    std::vector<std::uint8_t> bytes;
    // Runs parallel to `bytes`, one flag for each position; `put` sets a flag itself, while `text`
    // leaves that to a later `claim`.
    std::vector<bool> claimed;
};

// Writes the MZ fields and then the relocation table. The positions come from a set, so they are
// free of duplicates and ascending, and the count in the header equals the number of entries.
// Words 18 and 26 are not written and stay zero.
void writeHeader(Canvas& canvas, std::uint64_t headerBytes, const std::set<std::uint64_t>& relocations) {
    const std::uint64_t length = canvas.bytes.size();
    constexpr std::uint64_t table = 0x1C;
    // An entry takes four bytes and the table must end before the load image starts. A header of
    // 512 bytes, for instance, has room for (512 - 28) / 4 = 121 entries.
    if (relocations.size() > (headerBytes - table) / 4) {
        throw std::logic_error("DOS module writer: relocation table does not fit the header");
    }
    // Stored low byte first, this gives the letters M and Z.
    canvas.putWord(0, 0x5A4D);
    // The size is given as the bytes used in the last 512-byte page and the number of pages,
    // rounded up. A length of 1000 gives 488 and 2; a length of 1024 gives 0 and 2, where 0 stands
    // for a full last page.
    canvas.putWord(2, std::uint16_t(length % 512));
    canvas.putWord(4, std::uint16_t((length + 511) / 512));
    canvas.putWord(6, std::uint16_t(relocations.size()));
    // The header size is counted in paragraphs of 16 bytes, so `headerBytes` has to be a multiple
    // of 16.
    canvas.putWord(8, std::uint16_t(headerBytes / 16));
    canvas.putWord(10, 0);       // minimum extra paragraphs
    canvas.putWord(12, 0xFFFF);  // maximum extra paragraphs
    canvas.putWord(14, 0);       // SS
    canvas.putWord(16, 0);       // SP
    canvas.putWord(20, 0);       // IP
    canvas.putWord(22, 0);       // CS
    canvas.putWord(24, std::uint16_t(table));
    std::uint64_t entry = table;
    for (std::uint64_t position : relocations) {
        // Relocations count from the start of the load image, behind the header, so a position
        // inside the header would wrap around here. The low four bits become the offset and the
        // rest the segment: 0x12345 is written as offset 5, segment 0x1234.
        const std::uint64_t relative = position - headerBytes;
        canvas.putWord(entry, std::uint16_t(relative & 0xF));
        canvas.putWord(entry + 2, std::uint16_t(relative >> 4));
        entry += 4;
    }
}

// Splits at commas. "s,d" gives "s" and "d", an empty signature gives no entries, and a comma at
// the very end adds no empty one.
std::vector<std::string> conversions(std::string_view signature) {
    std::vector<std::string> result;
    std::size_t p = 0;
    while (p < signature.size()) {
        // Without a further comma `find` returns npos; the minimum turns that into the end of the
        // signature, and `p` then moves past the end and stops the loop.
        const std::size_t comma = std::min(signature.find(',', p), signature.size());
        result.emplace_back(signature.substr(p, comma - p));
        p = comma + 1;
    }
    return result;
}

// A text carrying the signature's conversions, then the filler.
std::string withArguments(std::string_view signature, std::string_view filler,
                          std::string_view separator = " ") {
    // For "s,d" and the filler "abc" the result is "%s %d abc". The separator applies between
    // conversions only; the filler is set off by a space even when the separator is empty.
    std::string text;
    for (const std::string& c : conversions(signature)) {
        if (!text.empty()) text += separator;
        text += '%' + c;
    }
    if (!filler.empty()) {
        if (!text.empty()) text += ' ';
        text += filler;
    }
    return text;
}

// English placeholder of exactly `length` characters.
std::string englishPlaceholder(std::string_view name, std::size_t index, std::size_t length,
                               std::string_view signature) {
    // A field with room for nothing but its terminator gets an empty text, whatever its signature.
    if (length == 0) return {};
    std::string filler = std::string(name) + ' ' + std::to_string(index) + ' ';
    std::string text = withArguments(signature, "");
    // A signature "s,s" in a field of four characters is too long as "%s %s", with five, but fits
    // as "%s%s". If even that is too long, the next line throws, because a cut conversion would
    // change the arguments.
    if (text.size() > length) text = withArguments(signature, "", "");  // tight fields
    if (text.size() > length) throw std::logic_error("DOS module writer: signature longer than its field");
    if (!text.empty() && text.size() < length) text += ' ';
    // Repeats the name and index until the length is reached. For name "AB", index 3 and length 8
    // without a signature the filler "AB 3 " gives "AB 3 AB ". The filler holds at least a digit
    // and two spaces, so the remainder never divides by zero.
    for (std::size_t k = 0; text.size() < length; ++k) text += filler[k % filler.size()];
    return text;
}

// The table is a set of parallel arrays, not an array of records: x takes two bytes per button,
// the other properties one byte each, all indexed by the button's number.
void writeButtons(Canvas& canvas, const VornDosText::ButtonLayout& layout,
                  const std::vector<DosButton>& buttons) {
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        const DosButton& b = buttons[i];
        canvas.putWord(layout.x + 2 * i, b.x);
        canvas.put(layout.y + i, b.y);
        canvas.put(layout.width + i, b.width);
        canvas.put(layout.height + i, b.height);
        canvas.put(layout.key + i, b.key);
        canvas.put(layout.paint + i, b.paint);
    }
    // The x array is closed by 0xFFFF, so it needs room for one word more than there are buttons.
    // With four buttons the mark stands at `layout.x + 8`.
    canvas.putWord(layout.x + 2 * buttons.size(), 0xFFFF);
}

// `at` is the position of the key itself; the three bytes before it are the code around it. The
// last of them carries the slot, so slot 2 gives 0xF2.
void writeScriptKey(Canvas& canvas, std::uint64_t at, unsigned slot, std::uint8_t key) {
    canvas.put(at - 3, 0xC6);
    canvas.put(at - 2, 0x46);
    canvas.put(at - 1, std::uint8_t(0xF0 + slot));
    canvas.put(at, key);
}

// The letter is written as a word with a zero high byte behind its leading code byte, so `at` is
// again the position of the letter and not of the code.
void writeImmediate(Canvas& canvas, std::uint64_t at, std::uint8_t value) {
    canvas.put(at - 1, 0xB8);
    canvas.put(at, value);
    canvas.put(at + 1, 0);
}

// The kind of the slot decides how much surrounds the key: kind 1 is the bare byte, kind 3 has a
// code byte in front and a zero high byte behind, and other kinds have just the zero high byte.
void writeKey(Canvas& canvas, std::uint64_t at, unsigned kind, std::uint8_t key) {
    if (kind == 3) canvas.put(at - 1, 0x3D);
    canvas.put(at, key);
    if (kind != 1) canvas.put(at + 1, 0);
}

// Everything but the texts and pointer tables, for either module.
void writeCode(Canvas& canvas, const DosModuleCode& code, bool russian) {
    const auto& layouts = russian ? VornDosText::russianButtonLayouts() : VornDosText::buttonLayouts();
    for (const VornDosText::ButtonLayout& layout : layouts) {
        writeButtons(canvas, layout, code.buttons.at(layout.name));
    }
    const auto& other = russian ? VornDosText::kRussianOtherButtonKeyOffsets
                                : VornDosText::kOtherButtonKeyOffsets;
    const auto& ending = russian ? VornDosText::kRussianEndingButtonKeyOffsets
                                 : VornDosText::kEndingButtonKeyOffsets;
    for (unsigned j = 0; j < other.size(); ++j) writeScriptKey(canvas, other[j], j, code.otherKeys[j]);
    // The ending keys start at slot 2, while the other keys above start at slot 0. The slot is
    // part of the bytes written, so the order of both lists matters.
    for (unsigned i = 0; i < ending.size(); ++i) {
        writeScriptKey(canvas, ending[i], i + 2, code.endingKeys[i]);
    }
    const VornLanguage language = russian ? VornLanguage::russian : VornLanguage::english;
    for (const VornDosText::Characters& set : VornDosText::characterLayout(language)) {
        const auto& letters = code.characters.at(set.name);
        writeImmediate(canvas, set.first, letters[0]);
        writeImmediate(canvas, set.second, letters[1]);
    }
    // Four word arrays follow each other 0x60 bytes apart, which leaves room for 48 windows. The x
    // of window 47 lies at 0x5E and ends just where the y array starts.
    const std::uint64_t windowTable =
        russian ? VornDosText::kRussianWindowTable : VornDosText::kEnglishWindowTable;
    for (std::size_t k = 0; k < code.windows.size(); ++k) {
        canvas.putWord(windowTable + 2 * k, code.windows[k].x);
        canvas.putWord(windowTable + 0x60 + 2 * k, code.windows[k].y);
        canvas.putWord(windowTable + 0xC0 + 2 * k, code.windows[k].width);
        canvas.putWord(windowTable + 0x120 + 2 * k, code.windows[k].height);
    }
    const std::uint64_t scancodes = russian ? kRussianScancodes : kEnglishScancodes;
    for (std::size_t j = 0; j < code.scancodes.size(); ++j) canvas.put(scancodes + j, code.scancodes[j]);

    // Both languages walk the same slot table and differ in the position taken from it.
    // `keys.at(k)` throws when a test leaves a screen with fewer keys than it has slots; surplus
    // keys are ignored.
    for (const dos_module::ScreenKeySlots& screen : dos_module::screenKeySlots()) {
        const std::vector<std::uint8_t>& keys = code.screenKeys.at(screen.name);
        for (std::size_t k = 0; k < screen.keys.size(); ++k) {
            const dos_module::KeySlot& slot = screen.keys[k];
            writeKey(canvas, russian ? slot.russian : slot.english, slot.kind, keys.at(k));
        }
        // Any screen with button slots reads `exchangeButtonKeys` from its first entry, so two
        // such screens would get the same keys.
        for (std::size_t k = 0; k < screen.buttons.size(); ++k) {
            const dos_module::KeySlot& slot = screen.buttons[k];
            writeKey(canvas, russian ? slot.russian : slot.english, slot.kind,
                     code.exchangeButtonKeys.at(k));
        }
    }

    const std::uint64_t handlers = russian ? kRussianPanelHandlers : kEnglishPanelHandlers;
    for (std::size_t j = 0; j < code.panelHandlers.size(); ++j) {
        canvas.putWord(handlers + 2 * j, code.panelHandlers[j]);
    }
    // Only the Russian module gets this sequence. Its panel keys count from 0xA0, which
    // `russianCode` relies on when it picks the button keys.
    if (russian) {
        constexpr std::uint8_t dispatch[] = {0x81, 0xEB, 0xA0, 0x00, 0x90, 0x83, 0xFB, 0x16};
        for (std::size_t k = 0; k < sizeof dispatch; ++k) canvas.put(kRussianPanelDispatch + k, dispatch[k]);
    }

    const std::uint64_t pattern = russian ? kRussianCombatPattern : kEnglishCombatPattern;
    // Two of the eight bytes come from `code`, the step and the top; the others are fixed and have
    // to stand at exactly these distances from them.
    const std::uint8_t patternBytes[] = {0x6B, 0xC0, code.combatStep, 0x05, code.combatTop, 0x00, 0x50, 0x68};
    for (std::size_t k = 0; k < sizeof patternBytes; ++k) canvas.put(pattern + k, patternBytes[k]);
    const std::uint64_t tops = russian ? kRussianRowTops : kEnglishRowTops;
    const std::uint64_t heights = russian ? kRussianRowHeights : kEnglishRowHeights;
    const std::uint64_t words = russian ? kRussianRowWords : kEnglishRowWords;
    for (std::size_t l = 0; l < 3; ++l) {
        canvas.put(tops + l, code.rowTops[l]);
        canvas.put(heights + l, code.rowHeights[l]);
        canvas.putWord(words + 2 * l, code.rowWords[l]);
    }
}

std::vector<std::uint8_t> letters(std::string_view s) { return {s.begin(), s.end()}; }

// Fills the names that `writeCode` looks up with `at`, so a new button layout or character set
// needs an entry here. `russianCode` starts from this result and changes parts of it.
DosModuleCode englishCode() {
    DosModuleCode code;
    std::vector<DosButton>& title = code.buttons["TITLE"];
    const char titleKeys[] = "NLOQ";
    for (std::uint8_t i = 0; i < 4; ++i) {
        title.push_back({110, std::uint8_t(70 + 22 * i), 100, 18, std::uint8_t(titleKeys[i]), 1});
    }
    std::vector<DosButton>& chooser = code.buttons["CHOOSER"];
    for (std::uint8_t i = 0; i < 16; ++i) {
        // Two columns of eight, numbered across and then down: button 5 stands at x 170, y 60 and
        // has the key 'F'.
        chooser.push_back({std::uint16_t(20 + (i % 2) * 150), std::uint8_t(20 + (i / 2) * 20), 130, 16,
                           std::uint8_t('A' + i), 1});
    }
    code.buttons["DIFFICULTY"] = {{60, 150, 90, 20, 'A', 1}, {170, 150, 90, 20, 'W', 1}};
    std::vector<DosButton>& panel = code.buttons["PANEL"];
    const char panelKeys[] = "ACDEFHIJK";
    for (std::uint8_t i = 0; i < 9; ++i) {
        // The last of the nine buttons has paint 0 and the others 1, so the table contains both
        // values.
        panel.push_back({std::uint16_t(40 + 26 * i), 170, 24, 12, std::uint8_t(panelKeys[i]), i == 8 ? std::uint8_t(0) : std::uint8_t(1)});
    }
    code.otherKeys = {'M', 'S'};
    code.endingKeys = {'H', 'U', 'W'};
    code.characters = {{"FOOD_DAY_SUFFIX", {' ', 's'}},
                       {"QUEST_ITEM_SUFFIX", {' ', 's'}},
                       {"SLOT_DIFFICULTY", {'A', 'W'}},
                       {"CLOCK_MERIDIEM", {'a', 'p'}}};
    for (std::size_t k = 0; k < code.windows.size(); ++k) {
        code.windows[k] = {std::uint16_t(k * 5), std::uint16_t(k * 3), 40, 8};
    }
    // Replaces the values the loop gave this window: 280 + 40 is 320 and 160 + 40 is 200.
    code.windows[47] = {280, 160, 40, 40};  // reaches the screen corner exactly
    // The table is indexed by PC keyboard scancode, and neighbouring keys of a row have
    // consecutive codes. The row at 0x10 therefore puts 'Q' at 0x10 and ']' at 0x1B.
    const auto row = [&](std::uint64_t at, std::string_view s) {
        for (std::size_t k = 0; k < s.size(); ++k) code.scancodes[at + k] = std::uint8_t(s[k]);
    };
    row(0x02, "1234567890-=");
    row(0x10, "QWERTYUIOP[]");
    row(0x1E, "ASDFGHJKL;'`");
    row(0x2B, "\\ZXCVBNM,./");
    code.scancodes[0x39] = ' ';
    for (const dos_module::ScreenKeySlots& screen : dos_module::screenKeySlots()) {
        std::vector<std::uint8_t> keys;
        // A default of consecutive letters, as many as the screen has slots. The assignments below
        // replace some of them and have to supply at least as many keys as the slots, or
        // `writeCode` throws.
        for (std::size_t k = 0; k < screen.keys.size(); ++k) keys.push_back(std::uint8_t('A' + k));
        code.screenKeys[screen.name] = keys;
    }
    code.screenKeys["YESNO"] = letters("YNYNYN");
    code.screenKeys["BANK"] = letters("DW");
    code.screenKeys["BANK_AMOUNT"] = letters("GE");
    code.screenKeys["COMBAT"].back() = '1';  // not a letter: the same in both programs
    // Entries 18 and 19 are set without a range check, so this relies on the main screen having at
    // least 20 key slots.
    code.screenKeys["MAIN"][18] = 0xB0;  // Ctrl+Left
    code.screenKeys["MAIN"][19] = 0xB1;  // Ctrl+Right
    code.exchangeButtonKeys = {'A', 'S', 'T', 'U', 'V', 'W', 'X', 'Y'};
    for (std::size_t j = 0; j < code.panelHandlers.size(); ++j) {
        // Handlers are 0x20 apart, so each function has its own word and can be told from the
        // others: function 14 gives 0x21C0.
        code.panelHandlers[j] = std::uint16_t(0x2000 + 0x20 * j);
    }
    return code;
}

DosModuleCode russianCode() {
    // A second, unchanged copy is kept because the scancode loop below translates from the English
    // table while it writes into `code`.
    const DosModuleCode english = englishCode();
    DosModuleCode code = english;
    for (DosButton& b : code.buttons["TITLE"]) b.x = 100;
    // Just the first title key becomes Cyrillic, and below just the first four chooser keys; the
    // rest keep their Latin letters, so both tables mix the two alphabets.
    code.buttons["TITLE"][0].key = cyrillicAt('N');
    std::vector<DosButton>& chooser = code.buttons["CHOOSER"];
    for (std::size_t i = 0; i < 4; ++i) chooser[i].key = cyrillicAt(char('A' + i));
    // Seven panel buttons on the Russian dispatch keys 0xA0 + j (see the
    // handlers below): functions 5, 7 to 11, and 5 again at j = 21.
    std::vector<DosButton> panel;
    const std::uint8_t panelKeys[] = {0xA5, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xB5};
    for (std::uint8_t i = 0; i < 7; ++i) panel.push_back({std::uint16_t(40 + 30 * i), 170, 28, 12, panelKeys[i], 1});
    // Replaced as a whole, since the English panel has nine buttons and this one seven.
    code.buttons["PANEL"] = panel;
    code.otherKeys = {cyrillicAt('M'), cyrillicAt('S')};
    code.endingKeys = {cyrillicAt('H'), cyrillicAt('U'), cyrillicAt('W')};
    code.characters = {{"FOOD_DAY_SUFFIX", {0xA4, 0xA9}},
                       {"QUEST_ITEM_SUFFIX", {' ', 0xA0}},
                       {"SLOT_DIFFICULTY", {0xAD, 0xA2}},
                       {"CLOCK_MERIDIEM", {0xA4, 0xAF}}};
    // This loop covers window 47 too, so the English window that touches the screen corner has no
    // counterpart here.
    for (std::size_t k = 0; k < code.windows.size(); ++k) {
        code.windows[k] = {std::uint16_t(k * 4), std::uint16_t(k * 2), 30, 10};
    }
    for (std::size_t j = 0; j < 0x35; ++j) {
        // Zero means that the key has no Cyrillic letter, and the English character then stays.
        // Scancode 0x10 changes from 'Q' to 0xA9, while 0x02 keeps '1'.
        if (const std::uint8_t r = cyrillicAt(char(english.scancodes[j])); r != 0) code.scancodes[j] = r;
    }
    for (auto& [name, keys] : code.screenKeys) {
        for (std::uint8_t& key : keys) {
            // 0xB0 and 0xB1 are codes and not characters of the US layout, so `cyrillicAt` would
            // return 0 and leave them as they are. They are caught first and become the letters on
            // the X and Z keys.
            if (key == 0xB0) {
                key = cyrillicAt('X');
            } else if (key == 0xB1) {
                key = cyrillicAt('Z');
            } else if (const std::uint8_t r = cyrillicAt(char(key)); r != 0) {
                key = r;
            }
        }
    }
    // There is no test for zero here: all eight English keys have a Cyrillic letter. A digit or
    // other unmapped key added to that list would become 0.
    for (std::uint8_t& key : code.exchangeButtonKeys) key = cyrillicAt(char(key));
    // The Russian program has no handlers for the English functions 14 ('O')
    // and 21 ('V'); function 5 has a second key, and the last key does nothing.
    const int functions[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16, 17, 18, 19, 20, 22, 5, -1};
    for (std::size_t j = 0; j < 23; ++j) {
        // The word depends on the function and not on the key. Keys 5 and 21 both get 0x23A0, key
        // 14 runs function 15 and gets 0x24E0, and the last key gets 0x1F00, which lies below the
        // words of all functions.
        code.panelHandlers[j] = functions[j] < 0 ? std::uint16_t(0x1F00) : std::uint16_t(0x2300 + 0x20 * functions[j]);
    }
    // These numbers agree with the row tables set next: 30 + 11 * l gives 30, 41 and 52. The
    // English module keeps the values that `DosModuleCode` starts with.
    code.combatStep = 11;
    code.combatTop = 30;
    code.rowTops = {30, 41, 52};
    code.rowHeights = {11, 11, 11};
    return code;
}

// True for a field that the English layout does not have and whose name ends in "_NAMES". A name
// known to the English layout gives false whatever its ending, which is why the constructor below
// lists CLASS_NAMES and EFFECTIVENESS_NAMES separately.
bool isItemTable(std::string_view name) {
    for (const VornDosText::Field& field : VornDosText::layout()) {
        if (field.name == name) return false;
    }
    return name.ends_with("_NAMES");
}

}  // namespace

// Gives the code of the Cyrillic letter on the same key as the US character, or 0 where the table
// has none, as for digits, space, '/' and lower-case letters. Callers that may pass such
// characters must test for 0.
std::uint8_t cyrillicAt(char us) {
    static const std::map<char, std::uint8_t> letters = {
        {'Q', 0xA9}, {'W', 0xE6}, {'E', 0xE3}, {'R', 0xAA}, {'T', 0xA5}, {'Y', 0xAD}, {'U', 0xA3},
        {'I', 0xE8}, {'O', 0xE9}, {'P', 0xA7}, {'[', 0xE5}, {']', 0xEA}, {'A', 0xE4}, {'S', 0xEB},
        {'D', 0xA2}, {'F', 0xA0}, {'G', 0xAF}, {'H', 0xE0}, {'J', 0xAE}, {'K', 0xAB}, {'L', 0xA4},
        {';', 0xA6}, {'\'', 0xED}, {'Z', 0xEF}, {'X', 0xE7}, {'C', 0xE1}, {'V', 0xAC}, {'B', 0xA8},
        {'N', 0xE2}, {'M', 0xEC}, {',', 0xA1}, {'.', 0xEE},
    };
    const auto it = letters.find(us);
    return it == letters.end() ? 0 : it->second;
}

// ---------------------------------------------------------------- English

EnglishDosModuleWriter::EnglishDosModuleWriter() : code(englishCode()) {
    for (const VornDosText::Field& field : VornDosText::layout()) {
        std::vector<VornDosText::Extent> extents;
        if (field.pointerTable) {
            extents = VornDosText::targets(field.name);
        } else {
            const std::uint64_t total = field.end - field.start;
            std::uint64_t p = field.start;
            for (std::uint64_t i = 0; i < field.count; ++i) {
                // The bytes are divided as evenly as possible and the first strings take the
                // remainder: 10 bytes for 3 strings give 4, 3 and 3. The extents thus cover the
                // field without a gap.
                const std::uint64_t size = total / field.count + (i < total % field.count ? 1 : 0);
                extents.emplace_back(p, p + size);
                p += size;
            }
        }
        for (std::size_t i = 0; i < extents.size(); ++i) {
            const auto& [start, end] = extents[i];
            // The length leaves one byte for the terminator. When two entries share an extent,
            // `try_emplace` keeps the placeholder of the first and the second is ignored.
            texts_.try_emplace(extents[i], englishPlaceholder(field.name, i, end - start - 1, field.signature));
        }
        extents_[field.name] = std::move(extents);
    }
}

// An unknown field and an index past the field's strings both throw `std::out_of_range`.
VornDosText::Extent EnglishDosModuleWriter::extent(std::string_view field, std::size_t index) const {
    const auto it = extents_.find(field);
    if (it == extents_.end()) throw std::out_of_range("DOS module writer: unknown field");
    return it->second.at(index);
}

EnglishDosModuleWriter& EnglishDosModuleWriter::setText(std::string_view field, std::string_view text,
                                                        std::size_t index) {
    const auto [start, end] = extent(field, index);
    if (text.size() > end - start - 1) throw std::length_error("DOS module writer: text longer than its field");
    std::string padded(text);
    // Strings keep their extents, so a shorter text is filled up with spaces: "Yes" in a field of
    // 8 bytes becomes three letters and four spaces. `build` depends on this, since it demands
    // that the first zero be the last byte of the extent.
    padded.resize(end - start - 1, ' ');
    texts_[{start, end}] = padded;
    return *this;
}

// Reads from a freshly built image, so the result includes the padding and what a shorter string
// wrote over a shared tail. It throws whenever `build` does.
std::string EnglishDosModuleWriter::text(std::string_view field, std::size_t index) const {
    const auto [start, end] = extent(field, index);
    const std::vector<std::uint8_t> bytes = build();
    return {bytes.begin() + start, bytes.begin() + end - 1};
}

namespace {

// The audio tables; the names go at the end of the image unless placed.
void writeAudio(Canvas& canvas, const DosAudioData& audio) {
    constexpr std::uint64_t kWeaponBytes = 317024;
    constexpr std::uint64_t kWallKindSongs = 323850;
    constexpr std::uint64_t kVoicePointers = 329932;
    constexpr std::uint16_t kFirstName = 0x5000;  // a free stretch of the data segment
    for (std::size_t n = 0; n < audio.weaponBytes.size(); ++n) canvas.put(kWeaponBytes + n, audio.weaponBytes[n]);
    for (std::size_t k = 0; k < audio.wallKindSongs.size(); ++k) canvas.put(kWallKindSongs + k, audio.wallKindSongs[k]);
    // The place of the next name without an offset of its own, counted from the start of the data
    // segment.
    std::uint16_t next = kFirstName;
    for (std::size_t i = 0; i < audio.voiceNames.size(); ++i) {
        // An offset of 0 asks for automatic placing. A given offset also moves the automatic ones:
        // after a name of 4 letters at 0x6000 the next goes to 0x6005.
        const std::uint16_t offset = audio.voiceOffsets[i] != 0 ? audio.voiceOffsets[i] : next;
        const std::string& name = audio.voiceNames[i];
        canvas.putWord(kVoicePointers + 4 * i, offset);
        // The segment is written as given and does not move the name, whose bytes go to the data
        // segment by the offset alone.
        canvas.putWord(kVoicePointers + 4 * i + 2, audio.voiceSegments[i]);
        const std::uint64_t at = VornDosText::kEnglishDataStart + offset;
        for (std::size_t c = 0; c < name.size(); ++c) canvas.put(at + c, static_cast<std::uint8_t>(name[c]));
        // Without the terminator this byte stays unclaimed, so another name can be placed directly
        // behind and run on from this one. With it, a letter at this place would throw.
        if (audio.terminateNames) canvas.put(at + name.size(), 0);
        next = static_cast<std::uint16_t>(offset + name.size() + 1);
    }
}

}  // namespace

// The order is fixed by what `Canvas` checks: all texts are written, then tested and claimed, then
// pointers, code and audio follow under the overlap check. The header comes last because it needs
// the complete set of relocations.
std::vector<std::uint8_t> EnglishDosModuleWriter::build() const {
    Canvas canvas(imageLength);
    // Longest first, so that a string shared as another's tail is written last.
    std::vector<std::pair<VornDosText::Extent, const std::string*>> order;
    for (const auto& [extent, text] : texts_) order.emplace_back(extent, &text);
    // Equal lengths keep the order of the map, by position, so the same texts give the same image.
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
        return a.first.second - a.first.first > b.first.second - b.first.first;
    });
    for (const auto& [extent, text] : order) canvas.text(extent.first, *text);
    for (const auto& [extent, text] : order) {
        const auto first = canvas.bytes.begin() + extent.first;
        // The first zero must be the last byte of the extent. For 100 to 108 that is byte 107; a
        // string written at 102 to 105 would put a zero at 104 and throw. A shared tail passes,
        // because both strings end at the same byte.
        if (std::find(first, canvas.bytes.begin() + extent.second, 0) != canvas.bytes.begin() + extent.second - 1) {
            throw std::logic_error("DOS module writer: overlapping English strings");
        }
        canvas.claim(extent.first, extent.second);
    }

    std::set<std::uint64_t> relocations;
    for (const VornDosText::Field& field : VornDosText::layout()) {
        if (!field.pointerTable) continue;
        const auto& targets = VornDosText::targets(field.name);
        for (std::size_t i = 0; i < field.count; ++i) {
            const std::uint64_t p = field.start + 4 * i;
            // A far pointer is the offset within the data segment followed by the segment. Only
            // the segment word is listed as a relocation, as DOS adds the load segment to it and
            // leaves the offset alone.
            canvas.putWord(p, std::uint16_t(targets[i].first - VornDosText::kEnglishDataStart));
            canvas.putWord(p + 2, std::uint16_t(VornDosText::kEnglishDataSegment));
            relocations.insert(p + 2);
        }
    }
    writeCode(canvas, code, false);
    writeAudio(canvas, audio);
    writeHeader(canvas, VornDosText::kEnglishHeaderBytes, relocations);
    return canvas.bytes;
}

// ---------------------------------------------------------------- Russian

RussianDosModuleWriter::RussianDosModuleWriter() : code(russianCode()) {
    for (const VornDosText::RussianField& field : VornDosText::russianLayout()) {
        const bool itemTable = isItemTable(field.name);
        for (std::size_t i = 0; i < field.count; ++i) {
            std::string label = "ru ";
            label += field.name;
            if (field.count > 1) {
                label += ' ';
                label += std::to_string(i);
            }
            std::string text = withArguments(field.signature, label);
            // These entries are empty strings and lose their conversions too. They still take one
            // byte, the terminator, when they are laid out.
            const bool empty = (itemTable && i == 0) || (field.name == "CLASS_NAMES" && i == 10) ||
                               (field.name == "EFFECTIVENESS_NAMES" && i == 0) || field.name == "DAY_SINGULAR";
            if (empty) text.clear();
            if (field.pointerOffset != 0) {
                // Two fields that cover the same slot share one text, and the field that comes
                // first in the layout supplies it.
                pointerTexts_.try_emplace(field.pointerOffset + 4 * i, text);
            } else {
                fieldTexts_[field.name].push_back(text);
            }
        }
    }
}

// The text may have any length at this point, as nothing is padded or fixed in place; one that
// overruns the room of the unpointed fields throws later, in `lay`. Setting a pointed-at string
// changes it for any field that shares its slot.
RussianDosModuleWriter& RussianDosModuleWriter::setText(std::string_view field, std::string_view text,
                                                        std::size_t index) {
    for (const VornDosText::RussianField& f : VornDosText::russianLayout()) {
        if (f.name != field) continue;
        if (index >= f.count) throw std::out_of_range("DOS module writer: string index");
        if (f.pointerOffset != 0) {
            pointerTexts_[f.pointerOffset + 4 * index] = std::string(text);
        } else {
            fieldTexts_[f.name][index] = std::string(text);
        }
        return *this;
    }
    throw std::out_of_range("DOS module writer: unknown Russian field");
}

// The name is not checked. An unknown field, or one without pointers, changes nothing, because
// `lay` consults this map only when it places a pointed-at string.
RussianDosModuleWriter& RussianDosModuleWriter::useSecondArea(std::string_view field) {
    secondArea_[std::string(field)] = true;
    return *this;
}

// Lays out everything anew from the current texts and changes no member, so `build`, `extent` and
// `text` agree as long as no setter runs between them. Three cursors advance independently: first
// room, second area and unpointed texts.
RussianDosModuleWriter::Layout RussianDosModuleWriter::lay() const {
    // Place the strings first, then size the image.
    std::map<std::uint64_t, std::uint64_t> slotTarget;  // pointer slot -> string start
    std::vector<std::pair<std::uint64_t, const std::string*>> placed;
    Layout layout;
    std::uint64_t dataCursor = VornDosText::kRussianDataStart;
    std::uint64_t secondCursor = kRussianSecondArea;
    std::uint64_t textCursor = VornDosText::kRussianTextStart;
    for (const VornDosText::RussianField& field : VornDosText::russianLayout()) {
        std::vector<VornDosText::Extent>& extents = layout.extents[field.name];
        for (std::size_t i = 0; i < field.count; ++i) {
            std::uint64_t start = 0;
            const std::string* text = nullptr;
            if (field.pointerOffset != 0) {
                const std::uint64_t slot = field.pointerOffset + 4 * i;
                text = &pointerTexts_.at(slot);
                // A slot met before already has its string; reusing the start keeps one copy, and
                // both fields report the same extent.
                if (const auto it = slotTarget.find(slot); it != slotTarget.end()) {
                    start = it->second;
                } else {
                    // The room is tested string by string. With 5 bytes left, a text of 9 letters
                    // goes to the second area, yet a following one of 4 letters still fits the
                    // first room exactly.
                    const bool second = secondArea_.contains(field.name) ||
                                        dataCursor + text->size() + 1 > kRussianPointerRoomEnd;
                    std::uint64_t& cursor = second ? secondCursor : dataCursor;
                    start = cursor;
                    cursor += text->size() + 1;
                    slotTarget[slot] = start;
                    placed.emplace_back(start, text);
                }
            } else {
                text = &fieldTexts_.at(field.name).at(i);
                start = textCursor;
                textCursor += text->size() + 1;
                if (textCursor > kRussianTextRoomEnd) {
                    throw std::length_error("DOS module writer: Russian texts overrun their room");
                }
                placed.emplace_back(start, text);
            }
            extents.emplace_back(start, start + text->size() + 1);
        }
    }

    // The second cursor starts at 0x5C310 and only grows, so the image is at least that long, and
    // otherwise ends with the terminator of the last string placed there.
    Canvas canvas(std::max<std::uint64_t>(secondCursor, 0x54000));
    for (const auto& [start, text] : placed) {
        canvas.text(start, *text);
        canvas.claim(start, start + text->size() + 1);
    }
    std::set<std::uint64_t> relocations;
    for (const auto& [slot, start] : slotTarget) {
        std::uint64_t segment = VornDosText::kRussianDataSegment;
        if (start >= kRussianSecondArea) {
            // Within the second area the segment rises by one for each 0x100 bytes, up to the last
            // allowed one, so its pointers use several segments. A string 0x250 bytes in gets the
            // first segment plus 2.
            segment = std::min<std::uint64_t>(VornDosText::kRussianSecondSegmentFirst + (start - kRussianSecondArea) / 0x100,
                                              VornDosText::kRussianSecondSegmentLast);
        }
        // Segments count from the end of the header in units of 16 bytes, so header, segment * 16
        // and offset add up to the string's start. A higher segment is thereby balanced by a
        // smaller offset.
        canvas.putWord(slot, std::uint16_t(start - segment * 16 - VornDosText::kRussianHeaderBytes));
        canvas.putWord(slot + 2, std::uint16_t(segment));
        relocations.insert(slot + 2);
    }
    writeCode(canvas, code, true);
    writeHeader(canvas, VornDosText::kRussianHeaderBytes, relocations);
    layout.bytes = std::move(canvas.bytes);
    return layout;
}

std::vector<std::uint8_t> RussianDosModuleWriter::build() const { return lay().bytes; }

// The result holds for the current texts only: a longer or shorter string set later moves the
// strings that are laid behind it.
VornDosText::Extent RussianDosModuleWriter::extent(std::string_view field, std::size_t index) const {
    const Layout layout = lay();
    const auto it = layout.extents.find(field);
    if (it == layout.extents.end()) throw std::out_of_range("DOS module writer: unknown Russian field");
    return it->second.at(index);
}

std::string RussianDosModuleWriter::text(std::string_view field, std::size_t index) const {
    const Layout layout = lay();
    const auto it = layout.extents.find(field);
    if (it == layout.extents.end()) throw std::out_of_range("DOS module writer: unknown Russian field");
    const auto [start, end] = it->second.at(index);
    // The extent includes the terminator, which is left off here; an empty string has an extent of
    // one byte and gives an empty result.
    return {layout.bytes.begin() + start, layout.bytes.begin() + end - 1};
}

}  // namespace kestrin::fixtures
