// Construction of VornDosText from the English DOS UI module and the queries
// every screen uses. The module is checked field by field against the fixed
// places of the supported release; the first defect refuses it whole.
#include "formats/dos_text.h"

#include <stdexcept>

#include "formats/dos_module_readers.h"

namespace kestrin {

namespace {

using dos_module::Bytes;
using dos_module::malformed;

constexpr VornLanguage kEnglish = VornLanguage::english;
// Upper bound on the strings of one field. It is checked before a pointer table's size is worked
// out as 4 * count, so that product stays at or below 340.
constexpr std::uint64_t kMaxCount = 85;
// Longest string in bytes, without its terminator: 512 bytes pass, a 513th is refused.
constexpr std::uint64_t kTokenLimit = 512;
// Bound on the text bytes of all fields together. Terminators are not counted, and a total of
// exactly 65536 still passes.
constexpr std::uint64_t kAggregateLimit = 0x10000;

// An empty string normally means a misplaced field, so only these places may hold one:
// DAY_SINGULAR at any index, entry 10 of CLASS_NAMES and entry 0 of EFFECTIVENESS_NAMES.
bool englishEmptyAllowed(std::string_view name, std::uint64_t index) {
    return name == "DAY_SINGULAR" || (name == "CLASS_NAMES" && index == 10) ||
           (name == "EFFECTIVENESS_NAMES" && index == 0);
}

// The text without its NUL. `next` lets the caller chain consecutive strings and check that the
// last one ends exactly where the field does.
struct FieldString {
    std::string text;
    std::uint64_t next = 0;  // position after the terminator
};

// One NUL-terminated string of a named field, checked for extent, length,
// emptiness, signature and control codes; counts towards the aggregate bound.
FieldString readFieldString(Bytes module, std::uint64_t length, std::uint64_t start,
                            std::uint64_t end, const VornDosText::Field& field,
                            std::uint64_t index, std::uint64_t& aggregateOutput) {
    // Both `length` and the module size bound `end`, so the scan below can index without further
    // checks. The test start >= end also catches a field that runs out of bytes before all its
    // strings are read.
    if (start < VornDosText::kEnglishDataStart || start >= end || end > length ||
        end > module.size()) {
        malformed(kEnglish, field.name + " field extent");
    }
    std::uint64_t p = start;
    while (p < end && module[p] != 0) {
        if (p - start == kTokenLimit) malformed(kEnglish, "token limit");
        ++p;
    }
    // Reaching `end` means that no NUL lies inside the extent; the loop tests p < end first, so
    // the byte at `end` is never read.
    if (p == end) malformed(kEnglish, field.name + " terminator");
    FieldString result;
    result.text.assign(reinterpret_cast<const char*>(module.data() + start), p - start);
    result.next = p + 1;
    if (result.text.empty() && !englishEmptyAllowed(field.name, index)) {
        malformed(kEnglish, field.name + " empty field");
    }
    // The comparison is made for each string, so all strings of a table must take the same
    // arguments in the same order as the field's one signature.
    if (dos_module::formatArguments(result.text, kEnglish) != field.signature) {
        malformed(kEnglish, field.name + " format arguments");
    }
    dos_module::validateControls(result.text, kEnglish);
    aggregateOutput += result.text.size();
    if (aggregateOutput > kAggregateLimit) malformed(kEnglish, "aggregate output bound");
    return result;
}

}  // namespace

VornDosText::VornDosText(const std::vector<std::uint8_t>& english) { readEnglish(english); }

// Fills the members as it goes: fields first, then button tables, key letters and windows. A throw
// midway leaves them partly filled, which does no harm in the constructor above because the object
// then never comes into being.
void VornDosText::readEnglish(const std::vector<std::uint8_t>& englishModule) {
    const Bytes module(englishModule);
    const MzImage image = dos_module::loadImage(module, kEnglishHeaderBytes, kEnglish);

    std::uint64_t aggregateOutput = 0;
    for (const Field& field : layout()) {
        if (field.start >= field.end || field.end > image.length || field.count < 1 ||
            field.count > kMaxCount) {
            malformed(kEnglish, "named field extent/count");
        }
        std::vector<std::string> strings;
        if (!field.pointerTable) {
            // `p` runs from string to string. In a field [100, 105) holding "AB" and "C", the
            // first string gives next = 103 and the second 105, which equals the end and passes
            // the check after the loop.
            std::uint64_t p = field.start;
            for (std::uint64_t i = 0; i < field.count; ++i) {
                FieldString s =
                    readFieldString(module, image.length, p, field.end, field, i, aggregateOutput);
                strings.push_back(std::move(s.text));
                p = s.next;
            }
            if (p != field.end) malformed(kEnglish, field.name + " ambiguous/trailing field bytes");
        } else {
            if (field.end - field.start != 4 * field.count) {
                malformed(kEnglish, field.name + " table relocation");
            }
            const std::vector<Extent>& expected = targets(field.name);
            for (std::uint64_t i = 0; i < field.count; ++i) {
                const std::uint64_t p = field.start + 4 * i;
                // The second word of a far pointer is its segment. It must be listed as relocated
                // and hold the data segment, otherwise adding kEnglishDataStart to the offset word
                // would point at the wrong place.
                if (!image.relocations.contains(p + 2) ||
                    dos_module::word(module, p + 2, kEnglish) != kEnglishDataSegment) {
                    malformed(kEnglish, field.name + " table relocation");
                }
                const Extent& extent = expected.at(i);
                // The base is the file position of the data segment: header 0x56C0 plus 16 *
                // 0x481D gives 0x4D890. An offset word of 0x0010 therefore leads to 0x4D8A0.
                const std::uint64_t target = dos_module::word(module, p, kEnglish) + kEnglishDataStart;
                if (target != extent.first) malformed(kEnglish, field.name + " pointer relationship");
                FieldString s = readFieldString(module, image.length, target, extent.second, field, i,
                                                aggregateOutput);
                // The first NUL must be the last byte of the expected extent; an earlier one would
                // mean a shorter string than the supported release has.
                if (s.next != extent.second) malformed(kEnglish, field.name + " ambiguous table string");
                strings.push_back(std::move(s.text));
            }
        }
        // emplace keeps an existing entry and reports false, so a name listed twice in the layout
        // is refused instead of replacing the earlier strings.
        if (!fieldStrings.emplace(field.name, std::move(strings)).second) {
            malformed(kEnglish, "duplicate named field");
        }
        fieldSignatures[field.name] = field.signature;
    }

    for (const ButtonLayout& buttonLayout : buttonLayouts()) {
        buttonTables[buttonLayout.name] =
            dos_module::buttonTable(module, image.length, buttonLayout, kEnglish);
    }
    // This reference stays valid while OTHER and OTHER_ENDING are inserted, because an
    // unordered_map does not move its elements when it rehashes. TITLE must already have been read
    // by the loop above.
    const std::vector<Button>& title = buttonTables.at("TITLE");
    buttonTables["OTHER"] = dos_module::otherButtons(module, title, kOtherButtonKeyOffsets, kEnglish);
    buttonTables["OTHER_ENDING"] =
        dos_module::endingButtons(module, title, kEndingButtonKeyOffsets, kEnglish);

    for (const Characters& set : characterLayout(kEnglish)) {
        keyCharacters[set.name] = dos_module::characters(module, set, kEnglish);
    }
    windowTable = dos_module::windows(module, kEnglishWindowTable, kEnglish);
    language = kEnglish;
    // An English module needs no key translation, so the pointer is left empty.
    keyboard.reset();
}

std::string VornDosText::formatSignature(std::string_view text) {
    return dos_module::formatArguments(text, kEnglish);
}

void VornDosText::validateControls(std::string_view text, VornLanguage language) {
    dos_module::validateControls(text, language);
}

// The result refers to the stored strings and lives no longer than this object. The name is copied
// into a std::string because the map is looked up by its key type.
const std::vector<std::string>& VornDosText::table(std::string_view name) const {
    const auto it = fieldStrings.find(std::string(name));
    if (it == fieldStrings.end()) throw std::out_of_range("Unknown DOS UI field");
    return it->second;
}

// For fields of exactly one string. An unknown name fails in table() with out_of_range, a field
// with several strings here with invalid_argument. The view points into the stored string.
std::string_view VornDosText::scalar(std::string_view name) const {
    const std::vector<std::string>& strings = table(name);
    if (strings.size() != 1) throw std::invalid_argument("DOS UI field is a table");
    return strings.front();
}

std::string_view VornDosText::arguments(std::string_view name) const {
    const auto it = fieldSignatures.find(std::string(name));
    if (it == fieldSignatures.end()) throw std::out_of_range("Unknown DOS UI field");
    return it->second;
}

const std::string& VornDosText::characters(std::string_view name) const {
    const auto it = keyCharacters.find(std::string(name));
    if (it == keyCharacters.end()) throw std::out_of_range("Unknown DOS characters");
    return it->second;
}

const std::vector<VornDosText::Button>& VornDosText::buttons(std::string_view name) const {
    const auto it = buttonTables.find(std::string(name));
    if (it == buttonTables.end()) throw std::out_of_range("Unknown DOS button table");
    return it->second;
}

const VornDosText::Window& VornDosText::window(std::size_t index) const {
    if (index >= windowTable.size()) throw std::out_of_range("Unknown DOS window");
    return windowTable[index];
}

}  // namespace kestrin
