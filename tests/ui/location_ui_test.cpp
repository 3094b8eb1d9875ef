// The town location screens: the six text columns as our templates echo
// them, amounts in millions and uncurse costs in thousands, the composed
// screen (art in the view area, border, column, buttons, highlight), the
// refusal of a malformed frame, and the bank window.
#include "ui/location_ui.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "model/character_rules.h"
#include "support/host/thrown_message.h"
#include "support/ui/dialog_pictures.h"
#include "support/ui/dialog_texts.h"
#include "support/ui/town_pictures.h"
#include "support/ui/town_states.h"

namespace kestrin {
namespace {

using test::dialogBaseFrame;
using test::dialogDosText;
using test::dialogFont;
using test::kTownHollin;
using test::padded;
using test::sameFrame;
using test::thrownBy;

// Each test builds its own party from the shared town roster and may change it freely. The text
// helper fills in the usual case: first member, the Hollin town, no donation made and no tavern
// text.
struct LocationParty {
    VornPartyState party;
    LocationParty() { test::townRosterParty(party); }

    std::string text(VornLocationDialog dialog, std::size_t member = 0, VornMapIdentity map = kTownHollin,
                     bool donated = false, std::string_view tavern = {}) const {
        return vornLocationText(dialogDosText(), dialog, party, member, map, donated, tavern);
    }
};

std::string locationMillions(const std::string& count) { return padded("MILLIONS_FORMAT", count + "M"); }

// The expected strings pin which value lands in which place of each template, so two swapped
// amounts show up.
TEST(LocationText, sixColumnsForTheMember) {
    LocationParty s;
    // Ayla, level 5, at Hollin 30; 1234 gold and 56 gems carried.
    EXPECT_EQ(s.text(VornLocationDialog::smith), padded("BLACKSMITH_TEXT", "Smith Ayla 1234"));
    // Without a tavern text the column falls back to the food and drink line; a given text takes
    // its place and leaves the rest alone.
    EXPECT_EQ(s.text(VornLocationDialog::tavern), padded("TAVERN_TEXT", "Tavern Ayla " + padded("FOOD_AND_DRINK", "Food") + " 1234"));
    EXPECT_EQ(s.text(VornLocationDialog::tavern, 0, kTownHollin, false, "Ale!"), padded("TAVERN_TEXT", "Tavern Ayla Ale! 1234"));
    // The bank column names no member. It lists the banked gold and gems first, then the carried
    // ones.
    EXPECT_EQ(s.text(VornLocationDialog::bank), padded("BANK_TEXT", "Bank 7000 80 1234 56"));
    EXPECT_EQ(s.text(VornLocationDialog::guild), padded("GUILD_OPTIONS", "Guild " + padded("GUILD_NOT_MEMBER_TEXT", "out") + " 1234"));
    s.party.roster.at(0).awards[2] = 1;  // the guild of Hollin 30
    EXPECT_EQ(s.text(VornLocationDialog::guild), padded("GUILD_OPTIONS", "Guild " + padded("GUILD_TEXT", "Ayla in") + " 1234"));
    // Heal: 10 per level plus the town's 10 while hurt; donation 25; nothing cursed.
    EXPECT_EQ(s.text(VornLocationDialog::temple), padded("TEMPLE_TEXT", "Temple Ayla 60 25 0 1234"));
    // A donation already made sets the shown donation price to 0 and leaves the healing price at
    // 60.
    EXPECT_EQ(s.text(VornLocationDialog::temple, 0, kTownHollin, true), padded("TEMPLE_TEXT", "Temple Ayla 60 0 0 1234"));
    // Names enter escaped; the second member is read for every column.
    s.party.roster.at(3).name = "D%v\x0A";
    // Member 1 is a position in the active party, whose character is roster entry 3. The percent
    // sign and line feed in the name must show as text and not act as formatting.
    EXPECT_EQ(s.text(VornLocationDialog::smith, 1), padded("BLACKSMITH_TEXT", "Smith " + vornLiteralText("D%v\x0A") + " 1234"));
}

// Walks one member through the three training lines: experience still missing, ready for the next
// level, and nothing more to learn in this town.
TEST(LocationText, trainingLineByQuote) {
    LocationParty s;
    VornCharacter& ayla = s.party.roster.at(0);
    VornCombatInputs& inputs = *s.party.roster.combatInputs[0];
    // Used below as the full amount the next level needs, which holds as long as the fixture's
    // member starts with no experience.
    const std::uint32_t toGo = VornCharacterRules::experienceToNextLevel(ayla, &inputs);
    // Stops the test if the amount is too small, since toGo - 100 is unsigned and would wrap to a
    // huge number.
    ASSERT_GT(toGo, 100u);
    const auto training = [&](const std::string& line) { return padded("TRAINING_TEXT", "Train " + line + " 1234"); };

    // Leaves 100 to go, so the line shows 100 and level 5 + 1 = 6.
    inputs.experience = toGo - 100;
    EXPECT_EQ(s.text(VornLocationDialog::training), training(padded("EXPERIENCE_FOR_LEVEL", "Ayla X100 L6")));
    // Having exactly the needed amount already counts as ready.
    inputs.experience = toGo;
    EXPECT_EQ(s.text(VornLocationDialog::training), training(padded("ELIGIBLE_FOR_LEVEL", "Ayla L6 250")));
    // Any dialog value above 5 shows the training column too.
    EXPECT_EQ(s.text(static_cast<VornLocationDialog>(6)), training(padded("ELIGIBLE_FOR_LEVEL", "Ayla L6 250")));
    // At the town's cap (Hollin 28 teaches below 10) the learned-all line,
    // whatever experience is still needed.
    ayla.levelPermanent = 10;
    // With no experience the member is far from the next level, so the learned-all line shows that
    // the town's cap is tested before the experience.
    inputs.experience = 0;
    EXPECT_EQ(s.text(VornLocationDialog::training, 0, VornMapIdentity{VornSide::Hollin, 28}),
              training(padded("TRAINING_LEARNED_ALL", "Ayla all")));
}

// Amounts below a million print their digits; from there on the rest is cut off and not rounded,
// so 1,999,999 still reads as one million. The largest 32-bit value gives 4294 millions.
TEST(LocationText, amountsFromAMillionAreWholeMillions) {
    struct AmountCase {
        std::uint32_t amount;
        std::string text;
    };
    const std::vector<AmountCase> cases{
        {0, "0"},
        {999'999, "999999"},
        {1'000'000, locationMillions("1")},
        {1'999'999, locationMillions("1")},
        {4'294'967'295u, locationMillions("4294")},
    };
    for (const AmountCase& c : cases) {
        EXPECT_EQ(vornAmountText(dialogDosText(), c.amount), c.text) << c.amount;
        LocationParty s;
        // Puts the amount both in the purse and among the banked gems, so one bank column shows it
        // in two neighbouring places, while the banked gold and carried gems keep their fixture
        // values.
        s.party.purse->gold = c.amount;
        s.party.serviceEconomy->bank.gems = c.amount;
        EXPECT_EQ(s.text(VornLocationDialog::smith), padded("BLACKSMITH_TEXT", "Smith Ayla " + c.text)) << c.amount;
        EXPECT_EQ(s.text(VornLocationDialog::bank), padded("BANK_TEXT", "Bank 7000 " + c.text + " " + c.text + " 56"));
    }
    // No purse: nothing carried in any column.
    LocationParty poor;
    // The bank's own 7000 and 80 stay, because they are kept apart from the purse; just the
    // carried amounts fall to 0.
    poor.party.purse = std::nullopt;
    EXPECT_EQ(poor.text(VornLocationDialog::bank), padded("BANK_TEXT", "Bank 7000 80 0 0"));
    EXPECT_EQ(poor.text(VornLocationDialog::tavern), padded("TAVERN_TEXT", "Tavern Ayla " + padded("FOOD_AND_DRINK", "Food") + " 0"));
    EXPECT_EQ(poor.text(VornLocationDialog::temple), padded("TEMPLE_TEXT", "Temple Ayla 60 25 0 0"));
}

// The price is 20 * 5 = 100 plus the surcharge. A surcharge of 9,899 gives 9,999 in digits and
// 9,900 gives 10,000, shown as 10K. Above that the rest is dropped: 10,999 is still 10K and 30,100
// is 30K.
TEST(LocationText, templeUncurseCostInThousandsFromTenThousand) {
    LocationParty s;
    s.party.roster.at(0).conditions[0] = 1;  // cursed: 20 per level above the town's price
    struct UncurseCase {
        std::int16_t surcharge;
        std::string text;
    };
    const std::vector<UncurseCase> cases{
        {100, "200"},
        {9'899, "9999"},
        {9'900, padded("THOUSANDS_FORMAT", "10K")},
        {10'999 - 100, padded("THOUSANDS_FORMAT", "10K")},
        {30'000, padded("THOUSANDS_FORMAT", "30K")},
    };
    for (const UncurseCase& c : cases) {
        VornTempleSurcharges surcharges;
        surcharges.uncurse = c.surcharge;
        // A negative donation is shown as it stands. The healing surcharge is left unset, so
        // healing costs just 10 * 5 = 50 here.
        surcharges.donation = -3;
        EXPECT_EQ(vornTempleText(dialogDosText(), s.party, 0, surcharges, false),
                  padded("TEMPLE_TEXT", "Temple Ayla 50 -3 " + c.text + " 1234"))
            << c.surcharge;
    }
}

// Errors from the lookups and rules below the text functions must reach the caller with their own
// messages, not turn into an empty or partial column.
TEST(LocationText, failuresPassThrough) {
    LocationParty s;
    // The active party has two members, so index 2 is the first one outside it.
    EXPECT_EQ(thrownBy([&] { s.text(VornLocationDialog::bank, 2); }), "Party index outside the active Vorn party");
    EXPECT_EQ(thrownBy([&] { s.text(VornLocationDialog::temple, 0, VornMapIdentity{VornSide::Hollin, 2}); }),
              "Temple surcharges are not known for this map");
    s.party.roster.at(0).levelPermanent = 0;
    EXPECT_EQ(thrownBy([&] { s.text(VornLocationDialog::training); }), "Invalid Training class or permanent level");
    // A character record naming a roster identity past the thirty.
    s.party.roster.at(0).levelPermanent = 5;
    // The level is valid again, so the level check cannot be what fails here. Valid identities run
    // from 0 to 29. Training needs a lookup that 30 breaks, while the smith column still works for
    // the same record.
    s.party.roster.at(0).identity = 30;
    EXPECT_THROW(s.text(VornLocationDialog::training), std::out_of_range);
    EXPECT_NO_THROW(s.text(VornLocationDialog::smith));
}

// A picture unlike the base frame for the view area.
IndexedFrame locationArt() {
    IndexedFrame art(320, 200);
    // The values repeat every 13 pixels, and a row of 320 is no multiple of that: each row starts
    // 8 steps further on. Art copied from a shifted position therefore differs from the expected
    // picture.
    for (std::size_t i = 0; i < art.pixels.size(); ++i) art.pixels[i] = std::uint8_t(i % 13 + 20);
    return art;
}

// Builds the expected screen in drawing order: art, border, text column, buttons, highlight. Later
// steps cover earlier ones, so the order is part of what is compared.
IndexedFrame locationExpected(const LocationParty& s, VornLocationDialog dialog, std::size_t member, bool sprites,
                              const std::string& column) {
    IndexedFrame expected = dialogBaseFrame();
    const IndexedFrame art = locationArt();
    // The art keeps its own coordinates: pixels 8 to 223 across and 8 to 139 down are copied to
    // the same place, not moved from the art's corner.
    for (int y = 8; y < 140; ++y) {
        for (int x = 8; x < 224; ++x) expected.pixels[std::size_t(y * 320 + x)] = art.pixels[std::size_t(y * 320 + x)];
    }
    if (sprites) test::townBorder(expected, s.party);
    expected = test::townWindow(expected, column, 226, 0, 320, 146);
    // Without a sprite callback there is no border either, so the picture ends with the column.
    if (!sprites) return expected;
    for (const DialogHit& hit : vornLocationInput(dialog).hits) {
        // Some hit boxes may have no picture of their own; they take clicks but paint nothing.
        if (hit.sprite) test::paintDialogBlock(expected, hit.sprite->sprite, hit.sprite->frame, hit.sprite->x, hit.sprite->y);
    }
    // The highlight goes around the chosen member's portrait, one pixel to the left of it, which
    // ties the picture to the member index.
    test::paintDialogBlock(expected, "global.icn", 8, kPartyPortraitX[member] - 1, 149);
    return expected;
}

// Runs the six dialogs with the second member in the Umbrane town, so a screen that ignores the
// member or the map passed in would differ.
TEST(LocationScreen, artBorderColumnButtonsAndHighlight) {
    LocationParty s;
    std::vector<test::DialogSpriteCall> log;
    for (std::uint32_t d = 0; d <= 5; ++d) {
        const auto dialog = static_cast<VornLocationDialog>(d);
        // Calls left over from the previous dialog could otherwise satisfy the search for this
        // one's buttons.
        log.clear();
        const IndexedFrame shown = drawVornLocation(dialogDosText(), dialogBaseFrame(), locationArt(), dialogFont(),
                                                    dialog, s.party, 1, test::kTownUmbrane, test::dialogBlocks(&log),
                                                    false, "", nullptr);
        EXPECT_TRUE(sameFrame(shown, locationExpected(s, dialog, 1, true, s.text(dialog, 1, test::kTownUmbrane)))) << d;
        // The buttons drawn are the layout's, so they sit where clicks land.
        std::size_t buttons = 0;
        for (const DialogHit& hit : vornLocationInput(dialog).hits) {
            if (!hit.sprite) continue;
            const auto it = std::find(log.begin(), log.end(),
                                      test::DialogSpriteCall{hit.sprite->sprite, hit.sprite->frame, hit.sprite->x, hit.sprite->y});
            EXPECT_NE(it, log.end()) << d;
            ++buttons;
        }
        // Guards the loop above, which would pass without checking anything if a layout had no
        // pictures.
        EXPECT_GE(buttons, 1u) << d;
    }
    // Without a callback: art and column only.
    EXPECT_TRUE(sameFrame(drawVornLocation(dialogDosText(), dialogBaseFrame(), locationArt(), dialogFont(),
                                           VornLocationDialog::bank, s.party, 0, kTownHollin, {}, false, "", nullptr),
                          locationExpected(s, VornLocationDialog::bank, 0, false, s.text(VornLocationDialog::bank))));
}

TEST(LocationScreen, templeWithGivenSurchargesAndTavernText) {
    LocationParty s;
    VornTempleSurcharges surcharges;
    surcharges.heal = 40;
    surcharges.donation = 7;
    // This map has no known surcharges and makes the temple column throw when looked up, so
    // getting a picture shows that the given ones replace the lookup. Healing is 10 * 5 + 40 = 90.
    const IndexedFrame temple = drawVornLocation(dialogDosText(), dialogBaseFrame(), locationArt(), dialogFont(),
                                                 VornLocationDialog::temple, s.party, 0, VornMapIdentity{VornSide::Hollin, 2},
                                                 {}, false, "", &surcharges);
    EXPECT_TRUE(sameFrame(temple, locationExpected(s, VornLocationDialog::temple, 0, false,
                                                   padded("TEMPLE_TEXT", "Temple Ayla 90 7 0 1234"))));
    // Surcharges given to another dialog change nothing.
    const IndexedFrame tavern = drawVornLocation(dialogDosText(), dialogBaseFrame(), locationArt(), dialogFont(),
                                                 VornLocationDialog::tavern, s.party, 0, kTownHollin, {}, false, "Ale!",
                                                 &surcharges);
    EXPECT_TRUE(sameFrame(tavern, locationExpected(s, VornLocationDialog::tavern, 0, false,
                                                   padded("TAVERN_TEXT", "Tavern Ayla Ale! 1234"))));
}

// Each bad frame is used once as the background and once as the art, since both are read by
// position and must be exactly 320 by 200.
TEST(LocationScreen, malformedFramesAreRefusedBeforeDrawing) {
    LocationParty s;
    IndexedFrame narrow(319, 200);
    IndexedFrame tall(320, 201);
    IndexedFrame clipped = dialogBaseFrame();
    // The stated size is right, but one of the 64,000 pixels is missing, so checking width and
    // height alone would let it through.
    clipped.pixels.resize(63'999);
    std::vector<test::DialogSpriteCall> log;
    for (const IndexedFrame* bad : {&narrow, &tall, &clipped}) {
        EXPECT_EQ(thrownBy([&] {
                      drawVornLocation(dialogDosText(), *bad, locationArt(), dialogFont(), VornLocationDialog::smith,
                                       s.party, 0, kTownHollin, test::dialogBlocks(&log), false, "", nullptr);
                  }),
                  "Invalid location dialog frame");
        EXPECT_THROW(drawVornLocation(dialogDosText(), dialogBaseFrame(), *bad, dialogFont(), VornLocationDialog::smith,
                                      s.party, 0, kTownHollin, test::dialogBlocks(&log), false, "", nullptr),
                     std::invalid_argument);
    }
    // No sprite was asked for in any of the six attempts, so the refusal comes before drawing
    // starts.
    EXPECT_TRUE(log.empty());
}

// The first flag picks the direction: a deposit shows what the purse holds, a withdrawal what the
// bank holds. The second flag picks the other template with the same amounts.
TEST(BankWindow, textsByDirection) {
    LocationParty s;
    const std::string dep = padded("DEPOSIT_WITHDRAWL", "Dep", 0);
    const std::string wdr = padded("DEPOSIT_WITHDRAWL", "Wdr", 1);
    EXPECT_EQ(vornBankText(dialogDosText(), s.party, false, false), padded("GOLD_GEMS", dep + " G1234 J56"));
    EXPECT_EQ(vornBankText(dialogDosText(), s.party, true, false), padded("GOLD_GEMS", wdr + " G7000 J80"));
    EXPECT_EQ(vornBankText(dialogDosText(), s.party, true, true), padded("GOLD_GEMS_2", wdr + " g7000 j80"));
    // Without a purse a deposit offers 0 of both, while a withdrawal still reads the bank, where
    // 2,500,000 gold is cut to two whole millions.
    s.party.purse = std::nullopt;
    s.party.serviceEconomy->bank.gold = 2'500'000;
    EXPECT_EQ(vornBankText(dialogDosText(), s.party, false, true), padded("GOLD_GEMS_2", dep + " g0 j0"));
    EXPECT_EQ(vornBankText(dialogDosText(), s.party, true, false),
              padded("GOLD_GEMS", wdr + " G" + locationMillions("2") + " J80"));
}

// The second text goes onto the finished first picture, so the expected frame is built in two
// steps as well.
TEST(BankWindow, secondTextOverTheFirstWithoutANewWindow) {
    LocationParty s;
    const std::string first = vornBankText(dialogDosText(), s.party, true, false);
    const std::string second = vornBankText(dialogDosText(), s.party, true, true);
    const IndexedFrame one = test::townWindow(dialogBaseFrame(), first, 226, 26, 320, 146);
    EXPECT_TRUE(sameFrame(drawVornBankCurrency(dialogDosText(), dialogBaseFrame(), dialogFont(), s.party, true, {}, false), one));
    // The last argument leaves out a fresh window, so the first text stays visible wherever the
    // second does not cover it.
    IndexedFrame both = test::townWindow(one, second, 226, 26, 320, 146, false);
    EXPECT_TRUE(sameFrame(drawVornBankCurrency(dialogDosText(), dialogBaseFrame(), dialogFont(), s.party, true, {}, true), both));
    std::vector<test::DialogSpriteCall> log;
    drawVornBankCurrency(dialogDosText(), dialogBaseFrame(), dialogFont(), s.party, false, test::dialogBlocks(&log), true);
    const std::vector<test::DialogSpriteCall> buttons{
        {"bank2.icn", 0, 234, 108}, {"bank2.icn", 2, 261, 108}, {"bank2.icn", 4, 288, 108}};
    // Comparing the whole log pins the order and that each button is drawn once, even though two
    // texts are drawn. The buttons stand 27 pixels apart and use every second frame.
    EXPECT_EQ(log, buttons);
}

}  // namespace
}  // namespace kestrin
