// The DOS template formatter and the short-message table.
#include "ui/dialog_format.h"

#include <array>
#include <stdexcept>

#include "formats/text_renderer.h"

namespace kestrin {
namespace {

// The limit is tested after every digit, so a long run of digits is refused early and the width
// sum cannot overflow: "%100d" passes 1 and 10 and throws at 100.
constexpr std::size_t kMaxWidth = 32;

// Shared exit for a template cut off inside a conversion, a conversion letter outside the accepted
// five, and a conversion with no argument left. Surplus arguments are reported separately, with
// counts.
[[noreturn]] void mismatch() {
    throw std::invalid_argument("Original dialog template argument mismatch");
}

// A text of exactly kVornDialogTextBound bytes still passes; one byte more throws.
void checkOutput(const std::string& out) {
    if (out.size() > kVornDialogTextBound) throw std::length_error("Original dialog text exceeds bound");
}

struct DialogTextRow {
    const char* key;
    bool fourthEntry;  // table lookup of entry 3 instead of a scalar
};

// vornDialogText indexes this table with the numeric value of VornDialogText, so the rows must
// stay in the order of that enum. Inserting a row in the middle shifts the text of every later
// message.
constexpr std::array<DialogTextRow, 26> kDialogTexts{{
    {"EXCHANGING_IN_COMBAT", false},
    {"CANNOT_REMOVE_CURSED_ITEM", false},
    {"BACKPACK_IS_FULL", false},
    {"NOT_PROFICIENT", false},
    {"EQUIPPED_ALL_YOU_CAN", false},
    {"REMOVE_X_TO_EQUIP_Y", false},
    {"RING", false},
    {"MEDAL", false},
    {"IN_NO_CONDITION", false},
    {"WHATS_YOUR_HURRY", false},
    {"USE_ITEM_IN_COMBAT", false},
    {"NO_SPECIAL_ABILITIES", false},
    {"CANT_CAST_WHILE_ENGAGED", false},
    {"WHICH_ITEM", false},
    {"PERMANENTLY_DISCARD", false},
    {"BUY_X_FOR_Y_GOLD", false},
    {"X_FOR_THE_Y", false},
    {"CATEGORY_NAMES", true},
    {"FMT_CHARGES", false},
    {"ITEM_NOT_BROKEN", false},
    {"THE_PARTY_NEEDS_REST", false},
    {"REST_COMPLETE", false},
    {"PARTY_IS_STARVING", false},
    {"HIT_SPELL_POINTS_RESTORED", false},
    {"TOO_DANGEROUS_TO_REST", false},
    {"SOME_CHARS_MAY_DIE", false},
}};

}  // namespace

std::string vornDialogFormat(std::string_view templ, const std::vector<std::string>& arguments) {
    if (templ.size() > kVornDialogTextBound) throw std::length_error("Original dialog template exceeds bound");
    std::string out;
    std::size_t used = 0;
    std::size_t p = 0;
    while (p < templ.size()) {
        const char c = templ[p];
        if (c != '%') {
            // Literal characters are tested before they are appended, so the text can reach the
            // bound but not pass it here.
            if (out.size() >= kVornDialogTextBound) throw std::length_error("Original dialog text exceeds bound");
            out += c;
            ++p;
            continue;
        }
        if (p + 1 < templ.size() && templ[p + 1] == '%') {
            if (out.size() >= kVornDialogTextBound) throw std::length_error("Original dialog text exceeds bound");
            out += '%';
            p += 2;
            continue;
        }
        ++p;
        bool plus = false;
        bool zero = false;
        if (p < templ.size() && templ[p] == '+') {
            plus = true;
            ++p;
            // The zero is only peeked at, not consumed. The flags work in this order alone: in
            // "%0+5d" the '+' is met where the conversion letter belongs and ends in mismatch().
            zero = p < templ.size() && templ[p] == '0';
        } else {
            zero = p < templ.size() && templ[p] == '0';
        }
        // The zero flag's '0' is read again as the width's first digit.
        std::size_t width = 0;
        while (p < templ.size() && templ[p] >= '0' && templ[p] <= '9') {
            width = width * 10 + static_cast<std::size_t>(templ[p] - '0');
            if (width > kMaxWidth) throw std::invalid_argument("Original dialog format width exceeds bound");
            ++p;
        }
        // One 'l' is skipped because arguments are already texts and have no size to state. A
        // second 'l' is taken as the conversion letter and refused.
        if (p < templ.size() && templ[p] == 'l') ++p;
        if (p >= templ.size()) mismatch();
        const char conversion = templ[p];
        if (conversion != 's' && conversion != 'd' && conversion != 'u' && conversion != 'i' &&
            conversion != 'c') {
            mismatch();
        }
        if (used >= arguments.size()) mismatch();
        const std::string& argument = arguments[used];
        if (argument.size() > kVornDialogTextBound) throw std::length_error("Original dialog argument exceeds bound");
        if (conversion == 'c' && argument.size() != 1) {
            throw std::invalid_argument("Original dialog character argument mismatch");
        }
        std::string field;
        // The sign depends on the flag and the first character, not on the conversion letter: "12"
        // becomes "+12", "-3" stays as it is, and an empty argument gets no sign.
        if (plus && !argument.empty() && argument.front() != '+' && argument.front() != '-') field += '+';
        field += argument;
        // The fill goes before any sign: "%+05d" with 12 gives "00+12".
        const std::uint64_t visible = vornVisibleLength(field);
        // The width is a minimum, so a longer field is inserted whole. With "%5d" and "123" two
        // spaces come first.
        if (visible < width) out.append(width - visible, zero ? '0' : ' ');
        out += field;
        checkOutput(out);
        ++used;
        ++p;
    }
    // Leftover arguments are an error too, so template and caller must agree exactly on the number
    // of conversions.
    if (used < arguments.size()) {
        throw std::invalid_argument("Unused original dialog template arguments: used " + std::to_string(used) +
                                    " of " + std::to_string(arguments.size()));
    }
    checkOutput(out);
    return out;
}

std::string_view vornDialogText(const VornDosText& text, VornDialogText which) {
    const auto index = static_cast<std::size_t>(which);
    // The enum may hold any 32-bit value after a cast, so the index is checked before the table is
    // read.
    if (index >= kDialogTexts.size()) throw std::invalid_argument("Unknown dialog text");
    const DialogTextRow& row = kDialogTexts[index];
    if (row.fourthEntry) return vornDosEntry(text, row.key, 3);
    return text.scalar(row.key);
}

const std::string& vornDosEntry(const VornDosText& text, std::string_view key, std::size_t index) {
    const std::vector<std::string>& entries = text.table(key);
    // The returned reference points into the table owned by `text`, so it must not outlive that
    // object.
    if (index >= entries.size()) {
        throw std::out_of_range("DOS UI table " + std::string(key) + " has no entry " + std::to_string(index));
    }
    return entries[index];
}

}  // namespace kestrin
