// The Russian DOS UI module laid over the English one: its field strings,
// button tables, key letters and windows replace the English ones, and the
// keyboard translation is derived by comparing the key tables and key
// immediates of the two programs. The Russian module is checked as strictly as
// the English one; its defects name the Russian module.
#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>

#include "formats/dos_module_readers.h"
#include "formats/dos_text.h"

namespace kestrin {

namespace {

using dos_module::Bytes;
using dos_module::isCyrillicLetter;
using dos_module::KeySlot;
using dos_module::malformed;

// Short aliases for the language argument passed to the readers and to malformed, so a defect
// found in either program names the right module.
constexpr VornLanguage kEnglish = VornLanguage::english;
constexpr VornLanguage kRussian = VornLanguage::russian;
constexpr std::uint64_t kMaxCount = 85;
// Both token limits count text bytes without the closing NUL, so the scan for a terminator covers
// one byte more than the limit.
constexpr std::uint64_t kTokenLimit = 512;
constexpr std::uint64_t kLongTokenLimit = 1024;
// Bound on the text of all Russian fields together, 65536 bytes, with the NULs not counted.
constexpr std::uint64_t kAggregateLimit = 0x10000;

// The suffix _NAMES is six characters long, so a length above 6 demands something in front of it.
// A name the English module also has never qualifies, whatever its ending.
bool isItemNames(std::string_view name, bool known) {
    return !known && name.size() > 6 && name.ends_with("_NAMES");
}

// These few Russian-only fields may run to 1024 bytes. If the English module has a field of the
// same name, the ordinary 512-byte limit applies instead.
bool isLong(std::string_view name, bool known) {
    return !known && (name == "CREDITS_TEXT" || name == "ITEM_BROKEN" || name == "ITEM_CURSED" ||
                      name == "ITEM_OF");
}

// Lists the only places where a Russian string may be empty: both day words at any index, entry 0
// of an item-name table and of EFFECTIVENESS_NAMES, and entry 10 of CLASS_NAMES. An empty string
// anywhere else makes layRussian reject the module.
bool russianEmptyAllowed(std::string_view name, std::uint64_t index, bool itemNames) {
    return name == "DAY_SINGULAR" || name == "DAY_PLURAL" || (itemNames && index == 0) ||
           (name == "CLASS_NAMES" && index == 10) || (name == "EFFECTIVENESS_NAMES" && index == 0);
}

// Compares the segment word as it is stored in the file, before any conversion to a file offset.
// Only the data segment and one inclusive range of further segments may hold strings.
bool inStringSegments(std::uint64_t segment) {
    return segment == VornDosText::kRussianDataSegment ||
           (segment >= VornDosText::kRussianSecondSegmentFirst &&
            segment <= VornDosText::kRussianSecondSegmentLast);
}

// Derives the extents of a Russian module's strings: a pointer-table field's
// string i starts where its relocated far pointer leads; the strings of the
// other fields follow one another from kRussianTextStart. A string ends at its
// first NUL, which must come within the field's length limit.
class RussianExtents {
public:
    RussianExtents(Bytes module, const VornDosText::MzImage& image) : module_(module), image_(image) {}

    // Returns the half-open extent of one string, closing NUL included. For fields without a
    // pointer table the result depends on every earlier call, so callers must ask for fields in
    // layout order and for indices from 0 upward, skipping none.
    VornDosText::Extent next(const VornDosText::RussianField& field, std::uint64_t index,
                             std::uint64_t limit) {
        std::uint64_t start = 0;
        if (field.pointerOffset != 0) {
            // A far pointer takes four bytes, offset word first and segment word second. With a
            // table at 0x100, string 2 has its pointer at 0x108 and its segment at 0x10A. The
            // relocation entry must sit on that segment word, which shows that the four bytes
            // really are a pointer the loader adjusts.
            const std::uint64_t q = field.pointerOffset + 4 * index;
            if (q + 4 > module_.size() || !image_.relocations.contains(q + 2)) {
                malformed(kRussian, field.name + " table pointer");
            }
            const std::uint64_t segment = dos_module::word(module_, q + 2, kRussian);
            if (!inStringSegments(segment)) malformed(kRussian, field.name + " table pointer");
            // Segment times 16 plus offset gives the place in the loaded image; adding the header
            // size turns it into an offset in the file, which is what module_ is indexed by.
            start = segment * 16 + dos_module::word(module_, q, kRussian) +
                    VornDosText::kRussianHeaderBytes;
        } else {
            start = cursor_;
        }
        // The scan may not pass the image length declared by the header nor the bytes actually
        // present, whichever is smaller.
        const std::uint64_t length = std::min<std::uint64_t>(image_.length, module_.size());
        if (start < VornDosText::kRussianDataStart || start >= length) {
            malformed(kRussian, field.name + " field extent/terminator");
        }
        // Leaves room for limit text bytes and the NUL. From start 1000 with limit 512, stop is
        // 1513, so a NUL at 1512 still passes and gives a string of 512 bytes.
        const std::uint64_t stop = std::min(length, start + limit + 1);
        std::uint64_t p = start;
        while (p < stop && module_[p] != 0) ++p;
        // Reaching stop means no NUL was found, either because the string is too long or because
        // the image ends first.
        if (p == stop) malformed(kRussian, field.name + " field extent/terminator");
        const VornDosText::Extent extent{start, p + 1};
        // Only sequential fields move the cursor, to the byte after their NUL. A pointer-table
        // field lying between two of them in the layout therefore does not disturb the sequence.
        if (field.pointerOffset == 0) cursor_ = extent.second;
        return extent;
    }

private:
    Bytes module_;
    // Held by reference, so the image must outlive this object; both users keep it as a local
    // declared earlier.
    const VornDosText::MzImage& image_;
    // File offset at which the next sequential string begins.
    std::uint64_t cursor_ = VornDosText::kRussianTextStart;
};

// Chooses the limit by the same test as layRussian, so that both walks look for terminators within
// the same distance.
std::uint64_t tokenLimit(const VornDosText::RussianField& field, bool known) {
    return isLong(field.name, known) ? kLongTokenLimit : kTokenLimit;
}

}  // namespace

// Gives the extents of all Russian strings in layout order, each field's strings together and by
// index. It runs the same extent walk as layRussian but does not test the text itself for
// emptiness, format arguments or control codes.
std::vector<VornDosText::Extent> VornDosText::russianEntries(const std::vector<std::uint8_t>& russian) {
    const Bytes module(russian);
    const MzImage image = dos_module::loadImage(module, kRussianHeaderBytes, kRussian);
    // Only the names of the English layout are needed here, to tell shared fields from
    // Russian-only ones; the English module is not read.
    const std::set<std::string> english = [] {
        std::set<std::string> names;
        for (const Field& field : layout()) names.insert(field.name);
        return names;
    }();
    RussianExtents extents(module, image);
    std::vector<Extent> entries;
    for (const RussianField& field : russianLayout()) {
        const bool known = english.contains(field.name);
        for (std::uint64_t i = 0; i < field.count; ++i) {
            entries.push_back(extents.next(field, i, tokenLimit(field, known)));
        }
    }
    return entries;
}

// The English module is laid first by the delegated constructor, because layRussian looks up its
// field names and chooser buttons before replacing them.
VornDosText::VornDosText(const std::vector<std::uint8_t>& english,
                         const std::vector<std::uint8_t>& russian)
    : VornDosText(english) {
    layRussian(english, russian);
}

// Replaces the English contents step by step: strings, then buttons, key letters and windows, and
// last the keyboard, which needs both programs and the finished Russian button tables. Strings are
// checked one by one before their field is stored.
void VornDosText::layRussian(const std::vector<std::uint8_t>& englishModule,
                             const std::vector<std::uint8_t>& russianModule) {
    const Bytes english(englishModule);
    const Bytes module(russianModule);
    language = kRussian;
    const MzImage image = dos_module::loadImage(module, kRussianHeaderBytes, kRussian);

    // The Russian fields.
    std::set<std::string> russianNames;
    RussianExtents extents(module, image);
    std::uint64_t aggregateOutput = 0;
    for (const RussianField& field : russianLayout()) {
        // Must be read before the field is stored below, since storing a Russian-only field adds
        // its name to fieldStrings and would make it look like an English one.
        const bool known = fieldStrings.contains(field.name);
        const bool itemNames = isItemNames(field.name, known);
        const bool longField = isLong(field.name, known);
        // The insertion doubles as the duplicate test. A name is accepted only if the English
        // module has it, or if it is an item-name table or one of the long fields; its strings
        // must also fit within the total entry count.
        if (!russianNames.insert(field.name).second || (!itemNames && !longField && !known) ||
            field.count < 1 || field.count > kMaxCount ||
            field.firstEntry + field.count > kRussianEntryCount) {
            malformed(kRussian, field.name + " Russian field identity/extent");
        }
        const std::uint64_t limit = longField ? kLongTokenLimit : kTokenLimit;
        std::vector<std::string> strings;
        for (std::uint64_t i = 0; i < field.count; ++i) {
            const auto [start, end] = extents.next(field, i, limit);
            // The derived extent meets these by construction; they stay as the
            // statement of what a Russian string is.
            if (start < kRussianDataStart || start >= end || end > image.length ||
                end - start - 1 > limit ||
                std::find(module.begin() + start, module.begin() + end, 0) !=
                    module.begin() + (end - 1)) {
                malformed(kRussian, field.name + " field extent/terminator");
            }
            const auto* first = module.data() + start;
            std::string text(reinterpret_cast<const char*>(first), end - start - 1);
            if (text.empty() && !russianEmptyAllowed(field.name, i, itemNames)) {
                malformed(kRussian, field.name + " empty field");
            }
            // The arguments found in the translated text must equal the signature in the layout,
            // so that a string used as a format takes the arguments recorded for it.
            if (dos_module::formatArguments(text, kRussian) != field.signature) {
                malformed(kRussian, field.name + " format arguments");
            }
            dos_module::validateControls(text, kRussian);
            // The sum runs over all fields, not per field, and is tested before the string is
            // kept.
            aggregateOutput += text.size();
            if (aggregateOutput > kAggregateLimit) malformed(kRussian, "aggregate output bound");
            strings.push_back(std::move(text));
        }
        // Overwrites the English strings of a shared field, or adds a new entry for a Russian-only
        // one. The signature is replaced with them so the two stay in step.
        fieldStrings[field.name] = std::move(strings);
        fieldSignatures[field.name] = field.signature;
    }

    const std::vector<std::string>& absent = russianAbsent();
    for (const Field& field : layout()) {
        const bool translated = russianNames.contains(field.name);
        const bool cdOnly = std::find(absent.begin(), absent.end(), field.name) != absent.end();
        // Each English field must be in exactly one of the two sets. The values are equal when a
        // field is in both or in neither, and either case is refused; otherwise English text could
        // remain unnoticed among the Russian.
        if (translated == cdOnly) malformed(kRussian, field.name + " neither Russian nor CD-only");
    }

    // Buttons: the Russian tables replace the English ones; the English
    // chooser keys are kept for the keyboard translation.
    const std::vector<Button> englishChooser = buttonTables.at("CHOOSER");
    for (const ButtonLayout& buttonLayout : russianButtonLayouts()) {
        buttonTables[buttonLayout.name] =
            dos_module::buttonTable(module, image.length, buttonLayout, kRussian);
    }
    // The Russian panel lacks two English buttons; its last one keeps the
    // English position 8.
    std::vector<Button>& panel = buttonTables.at("PANEL");
    if (!panel.empty()) panel.back().index = 8;
    // Taken after the loop over the Russian layouts, so the two tables built from it see any
    // replacement made there.
    const std::vector<Button>& title = buttonTables.at("TITLE");
    buttonTables["OTHER"] =
        dos_module::otherButtons(module, title, kRussianOtherButtonKeyOffsets, kRussian);
    buttonTables["OTHER_ENDING"] =
        dos_module::endingButtons(module, title, kRussianEndingButtonKeyOffsets, kRussian);

    for (const Characters& set : characterLayout(kRussian)) {
        keyCharacters[set.name] = dos_module::characters(module, set, kRussian);
    }
    windowTable = dos_module::windows(module, kRussianWindowTable, kRussian);
    // Comes last because it compares the saved English chooser with the Russian one and reads the
    // keys of the Russian panel.
    keyboard = dos_module::russianKeyboard(english, module, englishChooser,
                                           buttonTables.at("CHOOSER"), buttonTables.at("PANEL"));
}

namespace dos_module {

namespace {

constexpr std::uint64_t kEnglishScancodes = 0x456E8;
constexpr std::uint64_t kRussianScancodes = 0x44176;
// One byte for each scancode from 0 to 127.
constexpr std::uint64_t kScancodeTableBytes = 128;

// On the PC keyboard these are the three letter rows including the brackets, semicolon, quote,
// comma and period keys, 32 keys in all. The Russian layout has letters on those punctuation keys
// too.
bool isLetterScancode(std::uint64_t j) {
    return (j >= 0x10 && j <= 0x1B) || (j >= 0x1E && j <= 0x28) || (j >= 0x2C && j <= 0x34);
}

bool isUpperLatin(std::uint32_t c) { return c >= 'A' && c <= 'Z'; }

constexpr std::uint64_t kRussianPanelHandlers = 0x1ED4B;
constexpr std::uint64_t kEnglishPanelHandlers = 0x1F332;
// Agrees with the dispatch code below, whose comparison with 22 admits indices 0 to 22. In the
// English table the same 23 entries are indexed from the letter A, so they reach W.
constexpr std::uint64_t kPanelHandlerCount = 23;
constexpr std::uint64_t kPanelDispatch = 0x1EA7C;
// sub bx, 0xA0; nop; cmp bx, 22
constexpr std::uint8_t kPanelDispatchCode[] = {0x81, 0xEB, 0xA0, 0x00, 0x90, 0x83, 0xFB, 0x16};
constexpr std::uint32_t kPanelFirstKey = 0xA0;

constexpr std::uint64_t kEnglishCombatPattern = 0x2E770;
constexpr std::uint64_t kRussianCombatPattern = 0x2DC07;
constexpr std::uint64_t kEnglishRowTops = 0x4F247;
constexpr std::uint64_t kEnglishRowHeights = 0x4F26F;
constexpr std::uint64_t kEnglishRowWords = 0x4F22E;
constexpr std::uint64_t kRussianRowTops = 0x4DC47;
constexpr std::uint64_t kRussianRowHeights = 0x4DC6F;
constexpr std::uint64_t kRussianRowWords = 0x4DC2E;

// The first code is the one the Russian program listens for, the second the one it is turned into.
void addTranslation(VornKeyboard::Keys& keys, std::uint32_t from, std::uint32_t to) {
    keys.translations.emplace_back(from, to);
}

// Matches panel keys by the handler they lead to, not by their letter. Keys sharing a handler with
// a button become that button's key; the three clock keys, which have no button, are found by
// comparing distances between handler addresses in the two programs.
void panelKeys(Bytes english, Bytes russian, const std::vector<VornDosText::Button>& russianPanel,
               VornKeyboard::Keys& keys) {
    // Signed and wide, because the distances computed from these addresses can be negative.
    std::vector<std::int64_t> r(kPanelHandlerCount);
    std::vector<std::int64_t> e(kPanelHandlerCount);
    for (std::uint64_t j = 0; j < kPanelHandlerCount; ++j) {
        r[j] = word(russian, kRussianPanelHandlers + 2 * j, kRussian);
        e[j] = word(english, kEnglishPanelHandlers + 2 * j, kEnglish);
    }
    // Confirms that the Russian program indexes its handler table by key minus 0xA0, the
    // assumption behind all indexing of r here.
    if (russian.size() <= kPanelDispatch + sizeof kPanelDispatchCode - 1 ||
        !std::equal(std::begin(kPanelDispatchCode), std::end(kPanelDispatchCode),
                    russian.begin() + kPanelDispatch)) {
        malformed(kRussian, "panel dispatch");
    }
    // Maps a handler address to the key of the button that uses it. If two buttons share a
    // handler, the later one in the panel stays.
    std::map<std::int64_t, std::uint32_t> handlerKey;
    for (const VornDosText::Button& button : russianPanel) {
        if (button.key < kPanelFirstKey || button.key > kPanelFirstKey + kPanelHandlerCount - 1) {
            malformed(kRussian, "panel button key");
        }
        handlerKey[r[button.key - kPanelFirstKey]] = button.key;
    }
    for (std::uint64_t j = 0; j < kPanelHandlerCount; ++j) {
        const auto it = handlerKey.find(r[j]);
        // A key that is itself the button's key needs no translation. If 0xA5 has the same handler
        // as button key 0xA2, the pair 0xA5 to 0xA2 is added.
        if (it != handlerKey.end() && it->second != kPanelFirstKey + j) {
            addTranslation(keys, std::uint32_t(kPanelFirstKey + j), it->second);
        }
    }

    // The clock stage keys G, B and R have no button: find the Russian handler
    // of G by the spacing of the English handlers of G, B and R.
    const auto englishHandler = [&](char c) { return e[std::size_t(c - 'A')]; };
    const auto occurrences = [&](std::int64_t h) { return std::count(r.begin(), r.end(), h); };
    // Distances from the handler of G. If G were at 0x100, B at 0x140 and R at 0x90, toB would be
    // 0x40 and toR -0x70, and the Russian handlers must show the same spacing wherever they lie.
    const std::int64_t toB = englishHandler('B') - englishHandler('G');
    const std::int64_t toR = englishHandler('R') - englishHandler('G');
    const std::int64_t toO = englishHandler('O') - englishHandler('G');
    std::vector<std::int64_t> candidates;
    for (std::uint64_t j = 0; j < kPanelHandlerCount; ++j) {
        const std::int64_t h = r[j];
        if (handlerKey.contains(h)) continue;
        // Each of the three addresses must occur exactly once in the table, so a handler shared by
        // several keys cannot be taken for a clock key.
        if (occurrences(h) == 1 && occurrences(h + toB) == 1 && occurrences(h + toR) == 1) {
            candidates.push_back(h);
        }
    }
    // The match must be unique, and nothing may lie where the handler of O would be at the English
    // spacing; a hit there refuses the module.
    if (candidates.size() != 1 || occurrences(candidates.front() + toO) != 0) {
        malformed(kRussian, "panel clock stages");
    }
    const std::int64_t h = candidates.front();
    for (std::uint64_t j = 0; j < kPanelHandlerCount; ++j) {
        for (char c : {'G', 'B', 'R'}) {
            // For G the distance is zero and the address is h itself. The target is the lowercase
            // Latin letter, so the Russian key for G becomes 0x47 + 32 = 0x67.
            if (h + englishHandler(c) - englishHandler('G') == r[j]) {
                addTranslation(keys, std::uint32_t(kPanelFirstKey + j), std::uint32_t(c + 32));
            }
        }
    }
}

// Vertical spacing of the target rows and the position of the first, as read from the operands of
// the highlight code.
struct CombatPattern {
    std::uint32_t step = 0;
    std::uint32_t top = 0;
};

// imul ax, ax, step; add ax, top; push ax; push imm16
CombatPattern combatPattern(Bytes module, std::uint64_t at, VornLanguage language) {
    constexpr std::string_view detail = "combat target highlight";
    if (at + 8 > module.size()) malformed(language, detail);
    const auto b = [&](std::uint64_t k) { return module[at + k]; };
    // Bytes 2 and 4 are the operands and are left out of the comparison. Byte 5 is the high half
    // of the added word and must be zero, so the top fits in one byte.
    if (b(0) != 0x6B || b(1) != 0xC0 || b(3) != 0x05 || b(5) != 0x00 || b(6) != 0x50 ||
        b(7) != 0x68) {
        malformed(language, detail);
    }
    return {b(2), b(4)};
}

// Reads the Russian row geometry from code and checks it against the row tables of the same
// program. The English values serve as a fixed reference: tops 27, 37 and 47, each row 10 high.
// Nothing is stored in the keyboard until all three rows agree.
void combatRows(Bytes english, Bytes russian, VornKeyboard& keyboard) {
    constexpr std::string_view detail = "combat target rows";
    const CombatPattern en = combatPattern(english, kEnglishCombatPattern, kEnglish);
    const CombatPattern ru = combatPattern(russian, kRussianCombatPattern, kRussian);
    if (en.step != 10 || en.top != 27) malformed(kEnglish, detail);
    // The height of the first row is the standard; the loop requires the other two to equal it.
    const std::uint8_t height = byteAt(russian, kRussianRowHeights, kRussian, detail);
    for (std::uint64_t l = 0; l < 3; ++l) {
        if (byteAt(english, kEnglishRowTops + l, kEnglish, detail) != 27 + 10 * l ||
            byteAt(english, kEnglishRowHeights + l, kEnglish, detail) != 10) {
            malformed(kEnglish, detail);
        }
        if (byteAt(russian, kRussianRowTops + l, kRussian, detail) != ru.top + ru.step * l ||
            byteAt(russian, kRussianRowHeights + l, kRussian, detail) != height) {
            malformed(kRussian, detail);
        }
        // These words must be identical in both programs; only the tops and heights may differ
        // between them.
        if (word(russian, kRussianRowWords + 2 * l, kRussian) !=
            word(english, kEnglishRowWords + 2 * l, kEnglish)) {
            malformed(kRussian, detail);
        }
    }
    keyboard.combatTargetTop = ru.top;
    keyboard.combatTargetStep = ru.step;
    keyboard.combatTargetHeight = height;
}

}  // namespace

// Built once on first use and shared afterwards. Each screen pairs places in the English program
// with the corresponding places in the Russian one, in the same order, which is what lets keySet
// compare them slot by slot.
const std::vector<ScreenKeySlots>& screenKeySlots() {
    static const std::vector<ScreenKeySlots> screens = [] {
        struct Run {
            const char* name;
            std::uint64_t english;
            std::uint64_t russian;
            std::size_t count;
            // For runs, 1 means byte slots and 2 word slots, and the number is also the distance
            // between slots.
            unsigned kind;  // 0: the compare-AX slots listed below
        };
        static constexpr Run kRuns[] = {
            {"TRAINING", 0x1B99C, 0x1B533, 4, 2},   {"SMITH", 0x1B980, 0x1B517, 4, 2},
            {"TEMPLE", 0x1B95C, 0x1B4F3, 3, 2},     {"TAVERN", 0x1B930, 0x1B4C7, 5, 2},
            {"GUILD", 0x1B910, 0x1B4A7, 2, 2},      {"BANK", 0, 0, 0, 0},
            {"BANK_AMOUNT", 0, 0, 0, 0},            {"YESNO", 0, 0, 0, 0},
            {"ELEMENT", 0x2F0A6, 0x2E541, 5, 2},    {"CAST", 0x338C3, 0x32D70, 3, 2},
            {"QUESTS", 0x3402E, 0x334DA, 10, 2},    {"QUICK_FIGHT", 0x34223, 0x336CF, 4, 2},
            {"RUZID", 0x2FFB3, 0x2F452, 4, 2},      {"CREATE_EXCHANGE", 0x351B0, 0x34661, 8, 2},
            {"CREATE", 0x368E7, 0x35D9E, 12, 2},    {"INN", 0x39C59, 0x39112, 11, 2},
            {"SHEET", 0x3A5C2, 0x39A7C, 4, 2},      {"ITEMS", 0x3B921, 0x3ADDC, 24, 2},
            {"MAIN", 0x4F272, 0x4DC72, 20, 1},      {"COMBAT", 0x2ECAD, 0x2E147, 21, 2},
        };
        // Each offset points at the operand of a compare instruction, one byte after its opcode,
        // which is why keyValue looks at the byte before it. YESNO lists three pairs of compares,
        // and their keys may repeat.
        const std::map<std::string, std::vector<KeySlot>, std::less<>> compares = {
            {"BANK", {{0x1B8E2, 0x1B479, 3}, {0x1B8E7, 0x1B47E, 3}}},
            {"BANK_AMOUNT", {{0x1C674, 0x1C1DE, 3}, {0x1C679, 0x1C1E3, 3}}},
            {"YESNO",
             {{0x1EB82, 0x1E64B, 3},
              {0x1EB87, 0x1E650, 3},
              {0x24C2A, 0x24567, 3},
              {0x24C2F, 0x2456C, 3},
              {0x25BE3, 0x25199, 3},
              {0x25BE8, 0x2519E, 3}}},
        };
        std::vector<ScreenKeySlots> result;
        for (const Run& run : kRuns) {
            ScreenKeySlots screen;
            screen.name = run.name;
            screen.keys = run.kind == 0 ? compares.at(run.name)
                                        : keyRun(run.english, run.russian, run.count, run.kind);
            if (screen.name == "CREATE_EXCHANGE") {
                // The exchange screen's button letters (one byte each).
                screen.buttons = keyRun(0x4F680, 0x4E072, 8, 1);
            }
            result.push_back(std::move(screen));
        }
        return result;
    }();
    return screens;
}

// Reads one key code and checks the form its slot promises. An offset of 0 counts as unset, and
// two bytes must be present even for a byte slot. Kind 3 needs the compare-AX opcode 0x3D in
// front; kinds 2 and 3 need a zero high byte, so returning the low byte loses nothing.
std::uint32_t keyValue(Bytes module, const KeySlot& slot, bool russian) {
    const VornLanguage language = russian ? kRussian : kEnglish;
    const std::uint64_t offset = russian ? slot.russian : slot.english;
    if (offset == 0 || offset + 2 > module.size()) malformed(language, "key extent");
    if (slot.kind == 3 && module[offset - 1] != 0x3D) malformed(language, "key compare");
    if ((slot.kind == 2 || slot.kind == 3) && module[offset + 1] != 0) malformed(language, "key word");
    return module[offset];
}

// Kind serves as the stride in both programs. Four word slots from 0x1B99C lie at 0x1B99C,
// 0x1B99E, 0x1B9A0 and 0x1B9A2.
std::vector<KeySlot> keyRun(std::uint64_t english, std::uint64_t russian, std::size_t count,
                            unsigned kind) {
    std::vector<KeySlot> slots;
    for (std::size_t k = 0; k < count; ++k) {
        slots.push_back({english + k * kind, russian + k * kind, kind});
    }
    return slots;
}

// Compares the two programs slot by slot. Differing key slots yield translations from the Russian
// letter to the game's key; button slots yield letters only for keys that the key slots did not
// already cover.
VornKeyboard::Keys keySet(Bytes english, Bytes russian, const std::vector<KeySlot>& keySlots,
                          const std::vector<KeySlot>& buttonSlots) {
    VornKeyboard::Keys keys;
    std::set<std::uint32_t> seen;
    for (const KeySlot& slot : keySlots) {
        const std::uint32_t e = keyValue(english, slot, false);
        const std::uint32_t r = keyValue(russian, slot, true);
        // Recorded before the equality test, so unchanged keys also count as covered when the
        // buttons are handled.
        seen.insert(r);
        if (e == r) continue;
        std::uint32_t game = 0;
        if ((e == 0xB0 || e == 0xB1) && isCyrillicLetter(r) && slot.kind == 1) {
            game = e;  // Ctrl+Left / Ctrl+Right keep their codes
        } else if (isUpperLatin(e) && isCyrillicLetter(r)) {
            // The game's key is the lowercase Latin letter: an English T, 0x54, becomes 0x74.
            game = e + 32;
        } else {
            malformed(kRussian, "key correspondence");
        }
        // The same Russian letter may turn up in several slots of a screen. It is kept once if it
        // always means the same game key and refused if it would mean two.
        const auto it = std::find_if(keys.translations.begin(), keys.translations.end(),
                                     [&](const VornKeyboard::KeyPair& p) { return p.first == r; });
        if (it != keys.translations.end()) {
            if (it->second != game) malformed(kRussian, "ambiguous key");
            continue;
        }
        keys.translations.emplace_back(r, game);
    }
    for (const KeySlot& slot : buttonSlots) {
        const std::uint32_t e = keyValue(english, slot, false);
        const std::uint32_t r = keyValue(russian, slot, true);
        if (seen.contains(r)) continue;
        if (!isUpperLatin(e) || (r != e && !isCyrillicLetter(r))) {
            malformed(kRussian, "button key correspondence");
        }
        // The order is the reverse of a translation: the game's key comes first, then the letter
        // on the Russian button, which may be the unchanged Latin one.
        keys.buttonKeys.emplace_back(e + 32, r);
    }
    return keys;
}

// Builds the whole translation from four sources: the scancode tables, the key slots of each
// screen, the two chooser tables and the panel handlers. The combat row geometry is added at the
// end.
std::shared_ptr<VornKeyboard> russianKeyboard(Bytes english, Bytes russian,
                                              const std::vector<VornDosText::Button>& englishChooser,
                                              const std::vector<VornDosText::Button>& russianChooser,
                                              const std::vector<VornDosText::Button>& russianPanel) {
    auto keyboard = std::make_shared<VornKeyboard>();

    constexpr std::string_view extent = "scancode table extent";
    if (english.size() <= kEnglishScancodes + kScancodeTableBytes - 1) malformed(kEnglish, extent);
    if (russian.size() <= kRussianScancodes + kScancodeTableBytes - 1) malformed(kRussian, extent);
    for (std::uint64_t j = 0; j < kScancodeTableBytes; ++j) {
        const std::uint8_t e = byteAt(english, kEnglishScancodes + j, kEnglish, extent);
        const std::uint8_t r = byteAt(russian, kRussianScancodes + j, kRussian, extent);
        // Only scancodes whose letter differs are stored; the rest keep their initial value in
        // scancodeLetters.
        if (e == r) continue;
        constexpr std::string_view punctuation = "[];',.";
        // A difference is accepted only on a letter key, only towards a Cyrillic letter, and only
        // from a Latin capital or one of the listed punctuation marks. Any other difference
        // refuses the module.
        if (!isLetterScancode(j) || !isCyrillicLetter(r) ||
            !(isUpperLatin(e) || punctuation.find(char(e)) != std::string_view::npos)) {
            malformed(kRussian, "scancode table");
        }
        keyboard->scancodeLetters[j] = r;  // letter scancodes end at 0x34
    }

    for (const ScreenKeySlots& screen : screenKeySlots()) {
        keyboard->screens[screen.name] = keySet(english, russian, screen.keys, screen.buttons);
    }

    // Chooser buttons are paired by position, so both tables must have the same length.
    if (englishChooser.size() != russianChooser.size()) malformed(kRussian, "chooser keys");
    VornKeyboard::Keys& chooser = keyboard->screens["CHOOSER"];
    for (std::size_t i = 0; i < englishChooser.size(); ++i) {
        const std::uint32_t e = englishChooser[i].key;
        const std::uint32_t r = russianChooser[i].key;
        if (e == r) continue;
        if (!isUpperLatin(e) || !isCyrillicLetter(r)) malformed(kRussian, "chooser key correspondence");
        addTranslation(chooser, r, e + 32);
    }

    // The panel's keys come from handler addresses, not key slots, so PANEL is filled here and not
    // through keySet.
    panelKeys(english, russian, russianPanel, keyboard->screens["PANEL"]);
    combatRows(english, russian, *keyboard);
    return keyboard;
}

}  // namespace dos_module

}  // namespace kestrin
