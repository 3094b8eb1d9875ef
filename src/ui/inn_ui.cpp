// The Inn screens.
#include "ui/inn_ui.h"

#include <algorithm>
#include <array>

#include "formats/text_renderer.h"
#include "ui/dialog_format.h"

namespace kestrin {
namespace {

// Composes the Inn's text from the roster and the lodged list, renders it in a window and then
// lays buttons and faces over it. Text and faces take their entries from the same page count, so
// each face belongs to the details in the same place. Both prompts share one helper and differ in
// verb and height. Without a sprite callback the screens are text alone.
constexpr std::size_t kInnPage = 4;

bool inActiveParty(const VornPartyState& party, std::uint8_t identity) {
    return std::any_of(party.party.members.begin(), party.party.members.end(),
                       [identity](const auto& member) { return member == identity; });
}

// Page entries shown from list entry `first` on.
std::size_t innShown(const std::vector<std::uint8_t>& lodged, std::size_t first) {
    // The test against the size comes first because the unsigned subtraction would wrap past the
    // end. With 6 lodged, first 4 shows 2 and first 6 shows none.
    return first < lodged.size() ? std::min(kInnPage, lodged.size() - first) : 0;
}

// One prompt: the question with its verb, and the Esc button beside it.
IndexedFrame innPrompt(const VornDosText& text, const IndexedFrame& frame, const VornFontFormat& font,
                       const SpriteCallback& draw, const char* verb, int top) {
    const std::string prompt = vornDialogFormat(text.scalar("INN_REMOVE_PROMPT"), {std::string(text.scalar(verb))});
    // The text box lies 8 pixels inside the window, and the Esc button shares its top: for top 112
    // both start at 120.
    IndexedFrame out = render(frame, font, prompt, vornTextBox(50, top, 266, top + 36),
                              vornTextBox(58, top + 8, 258, top + 28), true, false, false, VornFontSize::size0);
    if (draw) draw(out, "esc.icn", 0, 225, top + 8);
    return out;
}

}  // namespace

std::string vornInnFaceName(std::uint8_t identity) {
    // Adding 1u widens the identity first, so 255 becomes 256 and does not wrap to 0. Identity 8
    // gives char09.fac and 9 gives char10.fac.
    const unsigned n = identity + 1u;
    return "char" + std::string(n < 10 ? "0" : "") + std::to_string(n) + ".fac";
}

std::string vornInnText(const VornDosText& text, const VornPartyState& party, const std::vector<std::uint8_t>& lodged,
                        std::size_t first) {
    // All 16 fields exist from the start, so places without a character stay empty and the later
    // ones keep their positions in the format.
    std::vector<std::string> details(4 * kInnPage);
    for (std::size_t j = 0; j < innShown(lodged, first); ++j) {
        const std::uint8_t identity = lodged[first + j];
        const VornCharacter& character = party.roster.at(identity);
        details[4 * j] = inActiveParty(party, identity) ? std::string(text.scalar("INN_IN_PARTY"))
                                                         : vornLiteralText(character.name.get());
        details[4 * j + 1] = vornDosEntry(text, "RACE_NAMES", character.race);
        details[4 * j + 2] = vornDosEntry(text, "SEX_NAMES", character.sex);
        details[4 * j + 3] = vornDosEntry(text, "CLASS_NAMES", character.characterClass);
    }
    // The details are filled in first, and the result is then the single argument of the outer
    // text.
    return vornDialogFormat(text.scalar("INN_TEXT"), {vornDialogFormat(text.scalar("INN_DETAILS"), details)});
}

IndexedFrame drawVornInn(const VornDosText& text, const IndexedFrame& frame, const VornFontFormat& font,
                         const VornPartyState& party, const std::vector<std::uint8_t>& lodged, std::size_t first,
                         const SpriteCallback& draw) {
    // The text is composed before anything is drawn, so a bad identity or table index throws here.
    const std::string screen = vornInnText(text, party, lodged, first);
    IndexedFrame out = render(frame, font, screen, vornTextBox(8, 8, 224, 140), vornTextBox(16, 16, 216, 132), true,
                              false, false, VornFontSize::size0);
    if (!draw) return out;

    static constexpr std::array<int, 6> kButtonX{16, 52, 87, 122, 157, 192};
    for (unsigned i = 0; i < kButtonX.size(); ++i) draw(out, "inn.icn", 2 * i, kButtonX[i], 100);
    for (std::size_t j = 0; j < innShown(lodged, first); ++j) {
        // Faces fill two rows of two: entries 0 to 3 go to (16, 16), (117, 16), (16, 59) and (117,
        // 59).
        const int x = j % 2 == 0 ? 16 : 117;
        const int y = j < 2 ? 16 : 59;
        draw(out, vornInnFaceName(lodged[first + j]).c_str(), 0, x, y);
    }
    // With nobody in the party the first portrait place is lit.
    if (party.party.members.size() == 0) highlight(out, 0, draw);
    return out;
}

IndexedFrame drawVornInnDelete(const VornDosText& text, const IndexedFrame& frame, const VornFontFormat& font,
                               const SpriteCallback& draw) {
    return innPrompt(text, frame, font, draw, "INN_DELETE", 112);
}

IndexedFrame drawVornInnRemove(const VornDosText& text, const IndexedFrame& frame, const VornFontFormat& font,
                               const SpriteCallback& draw) {
    return innPrompt(text, frame, font, draw, "INN_REMOVE", 76);
}

}  // namespace kestrin
