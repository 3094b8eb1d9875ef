// The town location screens and the bank window.
#include "ui/location_ui.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "formats/text_renderer.h"
#include "rules/training.h"
#include "ui/dialog_format.h"
#include "ui/town_queries.h"
#include "view/interface_layers.h"

namespace kestrin {
namespace {

// Writes the text column of a town location for one party member and composes the full screen
// around it, and does the same for the smaller bank currency window. The text functions only read
// the party and the rule quotes, so prices and balances are worked out afresh on every call. The
// drawing functions take the finished text, paint on a copy of the given frame and return it. Both
// kinds share the helpers that read the carried and the banked money.
constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;
// The view area the location's art fills: columns 8 to 223, rows 8 to 139.
constexpr int kViewLeft = 8;
constexpr int kViewTop = 8;
// Right and bottom are exclusive, which makes the view 216 pixels wide and 132 high.
constexpr int kViewRight = 224;
constexpr int kViewBottom = 140;

// One shape for carried and banked money, so the bank text can show either through the same code.
struct LocationMoney {
    std::uint32_t gold = 0;
    std::uint32_t gems = 0;
};

// No purse reads as nothing carried.
LocationMoney carried(const VornPartyState& party) {
    if (!party.purse.has_value()) return {};
    return {party.purse->gold, party.purse->gems};
}

// Unlike carried(), this has no fallback: value() requires the party's service economy to be
// present.
LocationMoney banked(const VornPartyState& party) {
    const VornBankBalances& bank = party.serviceEconomy.value().bank;
    return {bank.gold, bank.gems};
}

// The pixel count is tested besides the dimensions because the row copy indexes the pixels
// directly; 320 by 200 needs exactly 64,000 of them.
bool wholeScreen(const IndexedFrame& frame) {
    return frame.width == kScreenWidth && frame.height == kScreenHeight &&
           frame.pixels.size() == std::size_t(kScreenWidth) * kScreenHeight;
}

// Picks one of three sentences from the training quote. The member must have an entry with a value
// in the roster's combat inputs, and the party needs a gameplay context.
std::string trainingLine(const VornDosText& text, const VornPartyState& party, const VornCharacter& character,
                         std::uint32_t gold, VornMapIdentity map) {
    const VornCombatInputs& inputs = party.roster.combatInputs.at(character.identity).value();
    const VornTrainingQuote quote =
        vornQuoteTraining(character, inputs, gold, party.gameplayContext.value(), map);
    const std::string name = vornLiteralText(character.name.get());
    // Counted from the permanent level: a member at permanent level 7 reads about level 8.
    const std::string nextLevel = std::to_string(character.levelPermanent.get() + 1);
    // Tested ahead of the experience, so a member with this status is never told of a next level.
    if (quote.status == 2) return vornDialogFormat(text.scalar("TRAINING_LEARNED_ALL"), {name});
    if (quote.experienceNeeded == 0) {
        return vornDialogFormat(text.scalar("ELIGIBLE_FOR_LEVEL"), {name, nextLevel, std::to_string(quote.cost)});
    }
    return vornDialogFormat(text.scalar("EXPERIENCE_FOR_LEVEL"),
                            {name, std::to_string(quote.experienceNeeded), nextLevel});
}

}  // namespace

// Amounts below a million are printed in full, larger ones as whole millions rounded down: 999,999
// keeps its digits, while 2,999,999 becomes 2 in the millions format.
std::string vornAmountText(const VornDosText& text, std::uint32_t amount) {
    if (amount < 1'000'000) return std::to_string(amount);
    return vornDialogFormat(text.scalar("MILLIONS_FORMAT"), {std::to_string(amount / 1'000'000)});
}

std::string vornLocationText(const VornDosText& text, VornLocationDialog dialog, const VornPartyState& party,
                             std::size_t member, VornMapIdentity map, bool donated, std::string_view tavernText) {
    const VornCharacter& character = party.party.member(party.roster, member);
    const LocationMoney purse = carried(party);
    const std::string goldText = vornAmountText(text, purse.gold);
    const std::string name = vornLiteralText(character.name.get());
    switch (dialog) {
    case VornLocationDialog::smith:
        return vornDialogFormat(text.scalar("BLACKSMITH_TEXT"), {name, goldText});
    case VornLocationDialog::temple:
        // The surcharges come from the map here; a caller with its own values uses vornTempleText
        // directly, as drawVornLocation does.
        return vornTempleText(text, party, member, vornTempleSurcharges(map), donated);
    case VornLocationDialog::tavern:
        // An empty tavern text selects the standard food and drink line.
        return vornDialogFormat(text.scalar("TAVERN_TEXT"),
                                {name, tavernText.empty() ? std::string(text.scalar("FOOD_AND_DRINK"))
                                                          : std::string(tavernText),
                                 goldText});
    case VornLocationDialog::bank: {
        // The balances in the bank come first, then what the party carries, each as gold followed
        // by gems.
        const LocationMoney bank = banked(party);
        return vornDialogFormat(text.scalar("BANK_TEXT"),
                                {vornAmountText(text, bank.gold), vornAmountText(text, bank.gems), goldText,
                                 vornAmountText(text, purse.gems)});
    }
    case VornLocationDialog::guild: {
        // The line is completed first and then inserted into the options text; only the member
        // version takes the name.
        const std::string line = vornGuildMember(party, member, map)
                                     ? vornDialogFormat(text.scalar("GUILD_TEXT"), {name})
                                     : std::string(text.scalar("GUILD_NOT_MEMBER_TEXT"));
        return vornDialogFormat(text.scalar("GUILD_OPTIONS"), {line, goldText});
    }
    case VornLocationDialog::training:
    // A dialog value outside the enumeration is also shown as training.
    default:
        return vornDialogFormat(text.scalar("TRAINING_TEXT"),
                                {trainingLine(text, party, character, purse.gold, map), goldText});
    }
}

std::string vornTempleText(const VornDosText& text, const VornPartyState& party, std::size_t member,
                           const VornTempleSurcharges& surcharges, bool donated) {
    const VornCharacter& character = party.party.member(party.roster, member);
    const std::uint32_t gold = carried(party).gold;
    const VornTempleHealQuote heal =
        vornQuoteTempleHeal(character, gold, party.gameplayContext.value(), surcharges);
    const std::int32_t uncurse = vornTempleUncurseCost(character, surcharges);
    // Shortened from 10,000 upwards by dropping the remainder: 9,999 is printed in full, 12,500
    // becomes 12 in the thousands format. The healing price is not shortened.
    const std::string uncurseText = uncurse < 10'000
                                        ? std::to_string(uncurse)
                                        : vornDialogFormat(text.scalar("THOUSANDS_FORMAT"),
                                                           {std::to_string(uncurse / 1000)});
    // Once `donated` is set the donation is shown as 0, whatever the surcharges say.
    return vornDialogFormat(text.scalar("TEMPLE_TEXT"),
                            {vornLiteralText(character.name.get()), std::to_string(heal.price),
                             donated ? std::string("0") : std::to_string(surcharges.donation), uncurseText,
                             vornAmountText(text, gold)});
}

IndexedFrame drawVornLocation(const VornDosText& text, const IndexedFrame& screen, const IndexedFrame& art,
                              const VornFontFormat& font, VornLocationDialog dialog, const VornPartyState& party,
                              std::size_t member, VornMapIdentity map, const SpriteCallback& draw, bool donated,
                              std::string_view tavernText, const VornTempleSurcharges* surcharges) {
    // The view area is copied row by row at the screen's width; anything but
    // a whole screen would be read or written out of bounds.
    if (!wholeScreen(screen) || !wholeScreen(art)) throw std::invalid_argument("Invalid location dialog frame");
    // `surcharges` counts for the temple only; with a null pointer or another dialog the text is
    // built from the map.
    const std::string column = dialog == VornLocationDialog::temple && surcharges != nullptr
                                   ? vornTempleText(text, party, member, *surcharges, donated)
                                   : vornLocationText(text, dialog, party, member, map, donated, tavernText);

    IndexedFrame out = screen;
    for (int y = kViewTop; y < kViewBottom; ++y) {
        const std::size_t row = std::size_t(y) * kScreenWidth;
        // At y = 8 the row starts at pixel 2,560, so pixels 2,568 to 2,783 are copied. Source and
        // target offsets agree because both frames have the same size.
        std::copy(art.pixels.begin() + std::ptrdiff_t(row + kViewLeft),
                  art.pixels.begin() + std::ptrdiff_t(row + kViewRight),
                  out.pixels.begin() + std::ptrdiff_t(row + kViewLeft));
    }
    if (draw) {
        // The lambda adapts the border's sprite calls to the callback's parameter types and draws
        // into `out`. The border follows the art so that the copied view cannot overwrite it.
        HollinUiComposer::drawBorder(
            party,
            [&](const std::string& name, std::uint64_t frame, int x, int y) {
                draw(out, name.c_str(), static_cast<unsigned>(frame), x, y);
            },
            nullptr);
    }
    // The column is rendered from the frame as painted so far and replaces it; buttons and
    // highlight follow so that the window does not cover them.
    out = render(out, font, column, vornTextBox(226, 0, 320, 146), vornTextBox(234, 8, 312, 138), true, false, false,
                 VornFontSize::size0);
    drawLayoutSprites(out, vornLocationInput(dialog), draw);
    highlight(out, member, draw);
    return out;
}

// Shows the side the money would leave: the bank's balances for a withdrawal, the carried amounts
// for a deposit. `second` changes only the template, not the values.
std::string vornBankText(const VornDosText& text, const VornPartyState& party, bool withdraw, bool second) {
    const std::string& label = vornDosEntry(text, "DEPOSIT_WITHDRAWL", withdraw ? 1 : 0);
    const LocationMoney money = withdraw ? banked(party) : carried(party);
    return vornDialogFormat(text.scalar(second ? "GOLD_GEMS_2" : "GOLD_GEMS"),
                            {label, vornAmountText(text, money.gold), vornAmountText(text, money.gems)});
}

IndexedFrame drawVornBankCurrency(const VornDosText& text, const IndexedFrame& frame, const VornFontFormat& font,
                                  const VornPartyState& party, bool withdraw, const SpriteCallback& draw, bool both) {
    // Same columns and bottom edge as the location's text window, but starting 26 rows lower. The
    // text box lies 8 pixels inside the window on all four sides.
    const VornTextRect window = vornTextBox(226, 26, 320, 146);
    const VornTextRect box = vornTextBox(234, 34, 312, 138);
    IndexedFrame out =
        render(frame, font, vornBankText(text, party, withdraw, false), window, box, true, false, false,
               VornFontSize::size0);
    // The second text goes over the first pass's result in the same window, so the order of the
    // two passes matters.
    if (both) {
        out = render(out, font, vornBankText(text, party, withdraw, true), window, box, false, false, false,
                     VornFontSize::size0);
    }
    // Drawn after both text passes, so the pictures stay on top of the window.
    drawLayoutSprites(out, vornBankInput(), draw);
    return out;
}

}  // namespace kestrin
