// The town service screens on a journey: opening a location from its
// dialog index, the keeper's greeting at admission, and the keys of the
// Smith, Temple, Tavern and Bank, each consuming the frame it answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

#include "flow/event_flow_screens.h"
#include "flow/services/smith_continuation.h"
#include "input/input_keys.h"
#include "input/presentation_clock.h"
#include "rules/tavern.h"
#include "support/flow/service_play.h"
#include "support/ui/dialog_pictures.h"
#include "support/ui/spell_descriptions.h"
#include "ui/dialog_format.h"
#include "ui/dialog_windows.h"
#include "ui/location_ui.h"
#include "ui/shop_ui.h"

namespace kestrin {
namespace {

using test::ServicePlay;
using fixtures::ServiceTownRegion;

// Searching backwards from position 0 can match only at the very start, so the rest of the text is
// never scanned. An empty prefix matches every text.
bool smithScreenStartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// Turns a throwing step into a comparable text. A step that returns normally yields an empty
// string, so expecting a non-empty message also checks that something was thrown.
std::string smithScreenMessage(const std::function<void()>& step) {
    try {
        step();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

// The dialog index decides two separate numbers, the screen and the kind of art. They need not
// agree: 15 opens screen 2 with kind 4, 17 opens screen 4 with kind 0, while 19 and 13 share one
// service.
TEST(SmithScreen, LocationIndexChoosesTheServiceAndItsArt) {
    struct Case {
        std::uint32_t dialog;
        std::uint32_t screen;
        // Compared both with the art drawn on the screen and with the kind the journey keeps, so
        // the two sides cannot drift apart unnoticed.
        std::uint32_t kind;
    };
    for (const Case& c : {Case{19, 0, 1}, Case{13, 0, 1}, Case{15, 2, 4}, Case{16, 3, 3}, Case{17, 4, 0},
                          Case{18, 5, 2}}) {
        // A fresh play for each case, so no visit left open by one index can affect the next.
        ServicePlay play;
        // Must be an ASSERT: the next line dereferences smithUi, which is empty after a refused
        // opening.
        ASSERT_TRUE(play.open(c.dialog)) << c.dialog;
        const VornEventFlow::SmithUi& ui = *play.flow->smithUi;
        EXPECT_EQ(ui.screen, c.screen) << c.dialog;
        EXPECT_EQ(ui.mode, 1u) << c.dialog;
        EXPECT_EQ(static_cast<std::uint32_t>(ui.artState.art), c.kind) << c.dialog;
        // The test art has one colour per kind, so the first pixel tells which art was really
        // drawn, apart from what artState claims.
        EXPECT_EQ(ui.artFrame.pixels.at(0), test::serviceArtColour(c.kind)) << c.dialog;
        ASSERT_TRUE(play.journey().smith) << c.dialog;
        EXPECT_EQ(play.journey().smith->kind, c.kind) << c.dialog;
        EXPECT_EQ(play.journey().journeyPhase(), VornEncounterFlow::kServicePhase) << c.dialog;
        // The admission's update hands the screen over drawn and authorised.
        EXPECT_EQ(play.journey().smith->frame, play.seal) << c.dialog;
    }
}

// The Temple has its own wording, while the tavern's index 16 shares the Ironworks text with the
// smith's index 19.
TEST(SmithScreen, RefusedVisitNamesTheTempleOrTheIronworks) {
    const std::vector<std::pair<std::uint32_t, std::string>> cases = {
        {15, "Temple unavailable: departure exceeds the supported year."},
        {16, "Ironworks unavailable: departure exceeds the supported year."},
        {19, "Ironworks unavailable: departure exceeds the supported year."},
    };
    for (const auto& [dialog, notice] : cases) {
        ServicePlay play;
        play.holdTownEvent(dialog);
        // The map event no longer holds the journey: the visit cannot begin,
        // and the town event waiting for it goes.
        play.journey().endJourneyEvent();
        EXPECT_FALSE(play.open(dialog)) << dialog;
        EXPECT_FALSE(play.flow->smithUi) << dialog;
        // Had the suspended town event stayed, it would go on waiting for a visit that never
        // began.
        EXPECT_FALSE(play.flow->suspended) << dialog;
        EXPECT_FALSE(play.journey().pendingSmith) << dialog;
        EXPECT_EQ(play.journey().actionNotice, notice) << dialog;
    }
}

// The same failure is checked at two levels: beginSmith lets the exception out, while prepareSmith
// turns it into a notice. Neither may leave a pending visit behind.
TEST(SmithScreen, WrongSizeArtFailsTheOpeningWhileThePendingVisitGoes) {
    ServicePlay play;
    // The provider shrinks the frame it was handed to 100 pixels, so the size has to be checked
    // after drawing, not before.
    play.flow->drawSmithArt = [](IndexedFrame& frame) { frame.pixels.resize(100); };
    EXPECT_EQ(smithScreenMessage([&] { play.journey().beginSmith([&] { play.flow->prepareSmithArt(1); }, 1); }),
              "Ironworks artwork frame is invalid");
    EXPECT_FALSE(play.journey().pendingSmith);

    play.flow->locationDialog = 19;
    // This call is not wrapped: an exception escaping from prepareSmith would fail the test. The
    // player gets a notice that invites another try instead.
    play.flow->prepareSmith();
    EXPECT_FALSE(play.flow->smithUi);
    EXPECT_FALSE(play.journey().pendingSmith);
    EXPECT_EQ(play.journey().actionNotice, "Service preparation failed. Try entry again.");

    // An unset provider is reported with its own message, before any frame size could matter.
    play.flow->drawSmithArt = nullptr;
    EXPECT_EQ(smithScreenMessage([&] { play.journey().beginSmith([&] { play.flow->prepareSmithArt(1); }, 1); }),
              "Service artwork provider is unavailable");
}

TEST(SmithScreen, KeyOnAnOlderFrameChangesNothing) {
    ServicePlay play;
    ASSERT_TRUE(play.open(19));
    // A copy, not a reference, because handleSmith works on the live state and the comparison
    // needs the old values.
    const VornEventFlow::SmithUi before = *play.flow->smithUi;
    const std::uint64_t generation = play.flow->journeyInputGeneration;
    // The frame is the current one and just the generation is one behind, so this refusal can come
    // from the generation alone.
    play.flow->handleSmith(DialogKeyAction{'b'}, generation - 1, play.seal);
    EXPECT_EQ(play.flow->smithUi->mode, before.mode);
    EXPECT_EQ(play.flow->smithUi->revision, before.revision);
    EXPECT_TRUE(play.journey().smith->frame);  // still waiting for its answer

    // The right generation on another frame is refused too.
    IndexedFrame other = play.shown;
    // The copy shows the same picture but is sealed as a separate frame, so matching pixels are
    // not enough for a key to be accepted.
    const std::shared_ptr<const IndexedFrame> foreign = other.seal();
    play.flow->handleSmith(DialogKeyAction{'b'}, generation, foreign);
    EXPECT_EQ(play.flow->smithUi->mode, before.mode);

    // The same key on the current frame and generation does work. The revision has risen by
    // exactly one since the copy was taken, so the two refused keys did not count.
    play.key('b');
    EXPECT_EQ(play.flow->smithUi->mode, 2u);
    EXPECT_EQ(play.flow->smithUi->screen, 1u);
    EXPECT_EQ(play.flow->smithUi->revision, before.revision + 1);
}

TEST(SmithScreen, EmptySlotOnlyClearsTheChoice) {
    ServicePlay play;
    ASSERT_TRUE(play.open(19));
    play.key('r');  // the repair list of armor
    play.key('w');  // the knight's weapons: slots 1 to 5 hold items
    ASSERT_EQ(play.flow->smithUi->mode, 2u);
    play.key('4');  // a broken weapon: a repair quote
    ASSERT_EQ(play.flow->smithUi->mode, 3u);
    // Declining the quote returns to the list, so the empty slot below is tried from the same mode
    // as the filled one.
    play.key('n');
    ASSERT_EQ(play.flow->smithUi->mode, 2u);
    // Read after the first quote, so that whatever the quote did to the count is already included
    // and only the empty slot is measured.
    const std::uint64_t operations = play.journey().smith->operationGeneration;
    // Slots count from zero, so index 6 is the seventh slot, beyond the five that hold items.
    play.press(SelectInventorySlotAction{6});  // '7': empty
    EXPECT_EQ(play.flow->smithUi->mode, 2u);
    EXPECT_FALSE(play.flow->smithUi->slotChosen);
    EXPECT_TRUE(play.flow->smithUi->status.empty());
    EXPECT_EQ(play.journey().smith->operationGeneration, operations);  // no quote
}

TEST(SmithScreen, RepairQuoteOutcomesShowTheirTexts) {
    ServicePlay play;
    ASSERT_TRUE(play.open(19));
    play.key('r');
    play.key('w');
    play.key('1');  // not broken
    EXPECT_EQ(play.flow->smithUi->status, std::string(vornDialogText(test::serviceDosText(),
                                                                     VornDialogText::itemNotBroken)));
    // The key is used up by clearing the status. The list stays open in mode 2, and a second key
    // is needed to act on it.
    play.key(13);  // any key clears the status
    EXPECT_TRUE(play.flow->smithUi->status.empty());
    EXPECT_EQ(play.flow->smithUi->mode, 2u);
    // Switches straight from the repair list to the sell list and keeps the weapons category, so
    // the next digit picks a weapon again.
    play.key('s');  // the sell list: the cursed weapon is refused
    play.key('5');
    EXPECT_TRUE(smithScreenStartsWith(play.flow->smithUi->status, "No need ")) << play.flow->smithUi->status;
}

TEST(SmithScreen, IdentificationShowsItsDetailsAndAnyKeyReturns) {
    ServicePlay play;
    ASSERT_TRUE(play.open(19));
    play.key('r');
    play.key('i');
    play.key('w');
    const std::uint32_t gold = play.gold();
    play.key('1');
    ASSERT_EQ(play.flow->smithUi->mode, 3u) << play.flow->smithUi->status;
    // Read while the confirmation is still open, so the gold check below compares against the
    // price that was offered.
    const std::uint32_t price = play.journey().smith->price;
    EXPECT_TRUE(smithScreenStartsWith(play.flow->smithUi->detail, "Id ")) << play.flow->smithUi->detail;
    play.press(YesAction{});
    EXPECT_EQ(play.flow->smithUi->mode, 8u);
    EXPECT_EQ(play.gold(), gold - price);
    // In mode 8 the screen text is the stored detail itself, not a text composed anew.
    EXPECT_EQ(play.flow->smithText(), play.flow->smithUi->detail);
    // This key just closes the details. It returns to the list in mode 2 and does not leave the
    // shop.
    play.key('q');
    EXPECT_EQ(play.flow->smithUi->mode, 2u);
}

TEST(SmithScreen, BankAmountEntryKeepsTenDigits) {
    ServicePlay play;
    ASSERT_TRUE(play.open(17));
    play.key('d');
    play.key('o');
    ASSERT_EQ(play.flow->smithUi->mode, 7u);
    // Eleven digits are typed. The eleventh is dropped and the first ten stay as they are, rather
    // than the text shifting to make room.
    for (char digit : std::string("12345678901")) play.press(TextInputAction{std::string(1, digit)});
    EXPECT_EQ(play.flow->smithUi->amountText, "1234567890");
    play.key(InputKey::Backspace);
    EXPECT_EQ(play.flow->smithUi->amountText, "123456789");
    // With nine digits there is room for one more, so the letter is refused for not being a digit
    // and not because the entry is full.
    play.press(TextInputAction{"x"});
    EXPECT_EQ(play.flow->smithUi->amountText, "123456789");
}

TEST(SmithScreen, BankRefusalsAndOverflowChangeNothing) {
    ServicePlay play;
    ASSERT_TRUE(play.open(17));
    const std::uint32_t gold = play.gold();
    play.key('d');
    play.key('o');
    // Ten digits can exceed 32 bits: 9,999,999,999 is above the largest balance of 4,294,967,295.
    // The amount must be refused as too much, not wrapped into a smaller one the pack could cover.
    for (char digit : std::string("9999999999")) play.press(TextInputAction{std::string(1, digit)});
    play.key(InputKey::Enter);
    EXPECT_TRUE(smithScreenStartsWith(play.flow->smithUi->status, "No gold in pack")) << play.flow->smithUi->status;
    ASSERT_FALSE(play.owners.sounds.empty());
    // Searches from the end for the latest effect, because the last sound request may be of
    // another operation.
    const auto buzz = std::find_if(play.owners.sounds.rbegin(), play.owners.sounds.rend(), [](const auto& sound) {
        return sound.operation == VornJourneySoundOperation::Effect;
    });
    ASSERT_NE(buzz, play.owners.sounds.rend());
    EXPECT_EQ(buzz->number, 21u);
    EXPECT_EQ(play.gold(), gold);
    // A refused amount leads back to the currency choice in mode 6, not to the bank's first menu.
    EXPECT_EQ(play.flow->smithUi->mode, 6u);
    EXPECT_EQ(play.samples.back(), "coina.voc");

}

TEST(SmithScreen, TransferPastTheLargestBalanceChangesNothing) {
    ServicePlay play;
    // The bank holds 4,294,967,285 gold before the visit opens.
    play.owners.party.serviceEconomy->bank.gold = std::numeric_limits<std::uint32_t>::max() - 10;
    // The party was changed by hand, so the journey has to take up the new state before the visit
    // opens. The tests that raise the effects option or wound the knight do the same two steps in
    // this order.
    play.journey().retainJourney();
    play.journey().rebaseGuard();
    ASSERT_TRUE(play.open(17));
    const std::uint32_t gold = play.gold();
    play.key('d');
    play.key('o');
    // 20 on top of 4,294,967,285 makes 4,294,967,305, which would wrap to 9 in 32 bits. The
    // transfer has to fail as a whole, leaving both the pack and the bank as they were.
    play.press(TextInputAction{"2"});
    play.press(TextInputAction{"0"});
    play.key(InputKey::Enter);
    EXPECT_EQ(play.flow->smithUi->status, "Service action could not finish. Continue.");
    EXPECT_EQ(play.gold(), gold);
    EXPECT_EQ(play.owners.party.serviceEconomy->bank.gold, std::numeric_limits<std::uint32_t>::max() - 10);
}

TEST(SmithScreen, EscapeInTheAmountEntryReturnsWithTheCoinSample) {
    ServicePlay play;
    ASSERT_TRUE(play.open(17));
    play.key('w');
    play.key('e');
    ASSERT_EQ(play.flow->smithUi->mode, 7u);
    play.press(TextInputAction{"3"});
    // Cleared just before Escape, so the exact comparison below counts nothing from the opening or
    // the typing.
    play.samples.clear();
    play.key(InputKey::Escape);
    EXPECT_EQ(play.flow->smithUi->mode, 6u);
    EXPECT_TRUE(play.flow->smithUi->amountText.empty());
    EXPECT_TRUE(play.flow->smithUi->currencyDone);
    EXPECT_EQ(play.samples, std::vector<std::string>{"coina.voc"});
}

TEST(SmithScreen, AnotherMemberForbidsTheTipADrinkAllowed) {
    ServicePlay play;
    ASSERT_TRUE(play.open(16));
    const std::uint32_t gold = play.gold();
    play.key('d');
    EXPECT_TRUE(smithScreenStartsWith(play.flow->smithUi->popupTitle, "Good")) << play.flow->smithUi->popupTitle;
    // The drink costs one gold and in return allows a tip.
    EXPECT_EQ(play.gold(), gold - 1);
    ASSERT_TRUE(play.journey().smith->tipAllowed);
    play.press(SelectMemberAction{1});
    EXPECT_EQ(play.flow->smithUi->member, 1u);
    EXPECT_FALSE(play.journey().smith->tipAllowed);
    // Going back to the first member does not restore the permission: changing members cleared it,
    // and a new drink is needed.
    play.press(SelectMemberAction{0});
    play.key('t');
    EXPECT_TRUE(smithScreenStartsWith(play.flow->smithUi->popupTitle, "Drink first"))
        << play.flow->smithUi->popupTitle;
    // Still one below the start, so the refused tip cost nothing beyond the drink.
    EXPECT_EQ(play.gold(), gold - 1);
}

TEST(SmithScreen, SecondHalfFarewellPlaysOnceAndKeysWaitForIt) {
    ServicePlay play(ServiceTownRegion::umbraneTownCamera());
    // The options are read as a whole, changed in a copy and written back as a whole.
    VornSoundOptions loud = play.owners.party.soundOptions.get();
    loud.effects = 1;
    play.owners.party.soundOptions = loud;
    play.journey().retainJourney();
    play.journey().rebaseGuard();
    // Sample lengths are in nanoseconds, so this farewell lasts half a second. The 600
    // milliseconds added later carry the clock past its end.
    play.flow->sampleDuration = [](const std::string&, VornSceneArchive) { return std::uint64_t{500'000'000}; };
    ASSERT_TRUE(play.open(19));
    play.samples.clear();
    play.key(InputKey::Escape);
    EXPECT_EQ(play.flow->smithUi->mode, 5u);
    EXPECT_TRUE(play.flow->smithUi->farewellPlayed);
    EXPECT_EQ(play.samples, std::vector<std::string>{"come1.voc"});
    EXPECT_TRUE(play.journey().smith);  // the departure waits for the farewell
    const std::uint64_t revision = play.flow->smithUi->revision;
    play.key(InputKey::Enter);
    // An unchanged revision shows that Enter was ignored during the farewell, not stored for
    // later.
    EXPECT_EQ(play.flow->smithUi->revision, revision);
    EXPECT_TRUE(play.journey().smith);

    // Once it ended, Enter departs and the town event is settled.
    play.owners.milliseconds += 600;
    play.key(InputKey::Enter);
    EXPECT_FALSE(play.journey().smith);
    EXPECT_FALSE(play.flow->smithUi);
    EXPECT_EQ(play.completions, 1u);
    // Still a single sample: the Enter that departs must not play the farewell again.
    EXPECT_EQ(play.samples, std::vector<std::string>{"come1.voc"});
}

// The knight comes to the Temple with 3 hit points.
void smithScreenWound(ServicePlay& play) {
    // The party's member list holds roster indices, so the first member is looked up through it
    // and need not be character 0.
    play.owners.party.roster.characters.at(play.owners.party.party.members[0]).currentHp = 3;
    play.journey().retainJourney();
    play.journey().rebaseGuard();
}

// Healing takes two steps. The key quotes and confirms in mode 4, and the next update takes the
// gold, restores the hit points and returns to mode 1.
TEST(SmithScreen, TempleHealIsPublishedByTheNextUpdate) {
    ServicePlay play;
    smithScreenWound(play);
    ASSERT_TRUE(play.open(15));
    const std::uint8_t knight = play.owners.party.party.members[0];
    const std::uint32_t gold = play.gold();
    play.key('h');
    ASSERT_EQ(play.flow->smithUi->mode, 4u) << play.flow->smithUi->status;
    // Taken before the update, while the quote is still the one awaiting publication.
    const std::uint32_t price = play.journey().smith->healQuote.price;
    EXPECT_GT(price, 0u);
    play.samples.clear();
    ASSERT_TRUE(play.update());
    EXPECT_EQ(play.flow->smithUi->mode, 1u);
    EXPECT_EQ(play.gold(), gold - price);
    EXPECT_GT(play.owners.party.roster.characters.at(knight).currentHp.get(), 3u);
    EXPECT_EQ(play.samples, std::vector<std::string>{"ahh.voc"});
    EXPECT_TRUE(play.journey().smith->paidDayAdded);
}

TEST(SmithScreen, EscapeCancelsAConfirmedHealBeforeItsPublication) {
    ServicePlay play;
    smithScreenWound(play);
    ASSERT_TRUE(play.open(15));
    const std::uint32_t gold = play.gold();
    play.key('h');
    ASSERT_EQ(play.flow->smithUi->mode, 4u);
    play.key(InputKey::Escape);
    EXPECT_EQ(play.flow->smithUi->mode, 1u);
    // The prepared heal must go along with the mode. If it stayed, a later update could still
    // publish it and take the gold.
    EXPECT_FALSE(play.journey().smith->preparedHeal);
    // False, because after the cancellation nothing is left for the update to publish.
    EXPECT_FALSE(play.update());
    EXPECT_EQ(play.gold(), gold);
}

TEST(SmithScreen, ExhaustedHeadroomOnlyLetsTheVisitDepart) {
    ServicePlay play;
    ASSERT_TRUE(play.open(19));
    play.key('r');
    // A slot choice quotes: the visit's operation count has no room left.
    play.journey().smith->operationGeneration = std::numeric_limits<std::uint64_t>::max();
    play.key('1');
    EXPECT_EQ(play.flow->smithUi->mode, 5u);
    // With the count at its maximum another operation could not be numbered, so the visit moves to
    // its departure mode and names the one key still useful.
    EXPECT_EQ(play.flow->smithUi->status, "Further service actions unavailable. Escape: depart.");
}

TEST(SmithScreen, DrawingComposesTheLocationAndTheBankAmount) {
    ServicePlay play;
    ASSERT_TRUE(play.open(17));
    play.key('d');
    play.key('o');
    play.press(TextInputAction{"4"});
    const VornEventFlow::SmithUi& ui = *play.flow->smithUi;
    const VornDosText& texts = test::serviceDosText();
    IndexedFrame base(320, 200);
    // A repeating pattern instead of a plain colour, so a layer that loses or shifts the
    // background changes the comparison.
    for (std::size_t i = 0; i < base.pixels.size(); ++i) base.pixels[i] = static_cast<std::uint8_t>(i % 7);
    const auto& draw = play.flow->drawDialogSprite;
    // The expected picture is built in layers, each drawn on the result of the one before:
    // location, then currency choice, then amount. Another order could cover different pixels.
    IndexedFrame expected = drawVornLocation(texts, base, ui.artFrame, test::dialogFont(), VornLocationDialog::bank,
                                             play.owners.party, 0, play.owners.camera.map, draw, false, "", nullptr);
    expected = drawVornBankCurrency(texts, expected, test::dialogFont(), play.owners.party, false, draw, false);
    expected = drawVornBankAmount(texts, expected, test::dialogFont(), "4", draw, ui.amountInput.cursor());
    EXPECT_EQ(play.flow->drawSmith(base).pixels, expected.pixels);

    // A status goes over everything as an error scroll.
    play.flow->smithUi->status = "Careful";
    EXPECT_EQ(play.flow->drawSmith(base).pixels,
              drawVornErrorScroll(texts, expected, test::dialogFont(), "Careful").pixels);
}

TEST(SmithScreen, GuildListsItsSpellsForAMemberAndSellsOne) {
    ServicePlay play;
    play.flow->spellDescriptions = [] { return test::SpellDescriptionFile().bytes(); };
    ASSERT_TRUE(play.open(18));
    play.key('b');  // the knight holds no award of this guild
    // Without the guild's award the key is refused and the screen stays in its first mode, so the
    // spell list never opens for the knight.
    EXPECT_EQ(play.flow->smithUi->mode, 1u);
    play.press(SelectMemberAction{2});  // the sorcerer does
    play.key('b');
    ASSERT_EQ(play.flow->smithUi->mode, 2u) << play.flow->smithUi->status;
    EXPECT_EQ(play.flow->smithUi->spellDescriptions.size(), 76u);
    const std::uint32_t gold = play.gold();
    play.key('1');
    ASSERT_EQ(play.flow->smithUi->mode, 3u);
    const std::string offer = play.flow->smithText();
    EXPECT_TRUE(smithScreenStartsWith(offer, "Buy Spell ")) << offer;
    play.press(YesAction{});
    EXPECT_EQ(play.flow->smithUi->mode, 2u);
    EXPECT_TRUE(play.flow->smithUi->status.empty()) << play.flow->smithUi->status;
    // The exact price is left open. What matters here is that the purchase was paid for and its
    // result published.
    EXPECT_LT(play.gold(), gold);
    EXPECT_TRUE(play.journey().smith->resultPublished);
}

TEST(SmithScreen, TavernFoodIsBoughtAfterItsConfirmation) {
    ServicePlay play;
    VornSoundOptions loud = play.owners.party.soundOptions.get();
    loud.effects = 1;
    play.owners.party.soundOptions = loud;
    play.journey().retainJourney();
    play.journey().rebaseGuard();
    ASSERT_TRUE(play.open(16));
    const VornTavernFoodOffer offer = vornTavernFoodOffer(play.owners.camera.map);
    ASSERT_TRUE(offer.present);
    play.key('f');
    ASSERT_EQ(play.flow->smithUi->mode, 3u);
    EXPECT_EQ(play.flow->smithText(), "tavern " + std::to_string(offer.text));
    // The tavern has no list to return to, so declining leads to mode 1, where the shop would go
    // back to mode 2.
    play.key('n');
    EXPECT_EQ(play.flow->smithUi->mode, 1u);
    play.key('f');
    const std::uint32_t gold = play.gold();
    play.samples.clear();
    play.press(YesAction{});
    EXPECT_EQ(play.flow->smithUi->mode, 1u);
    // The offer counts food per member: an offer of 10 for a party of six would have to give 60.
    EXPECT_EQ(play.owners.party.food.get(), offer.food * play.owners.party.party.members.size());
    EXPECT_EQ(play.gold(), gold - offer.price);
    EXPECT_EQ(play.samples, std::vector<std::string>{"thankyou.voc"});
}

TEST(SmithScreen, TempleDonationPlaysTheCoinOrTheBlessing) {
    ServicePlay play;
    VornSoundOptions loud = play.owners.party.soundOptions.get();
    loud.effects = 1;
    play.owners.party.soundOptions = loud;
    play.journey().retainJourney();
    play.journey().rebaseGuard();
    ASSERT_TRUE(play.open(15));
    const std::uint32_t gold = play.gold();
    play.samples.clear();
    play.key('d');
    // Checked first, because the sample comparison means little unless the donation was accepted.
    ASSERT_LT(play.gold(), gold) << play.flow->smithUi->status;
    // The test reads which outcome occurred rather than assuming one. Either way exactly one
    // sample may play, the blessing's replacing the coin's.
    const bool blessed = play.journey().smith->blessingGiven != 0;
    EXPECT_EQ(play.samples, std::vector<std::string>{blessed ? "ahh.voc" : "coina.voc"});
}

TEST(SmithScreen, DeadlineFollowsTheKeeperOrAWaitingStep) {
    ServicePlay play;
    smithScreenWound(play);
    ASSERT_TRUE(play.open(15));
    const VornEventFlow::SmithUi& ui = *play.flow->smithUi;
    // A poll time of zero marks a keeper that has not started, which would give no deadline to
    // compare with.
    ASSERT_NE(ui.artState.pollTime, 0u);
    EXPECT_EQ(play.flow->nextPresentationDeadline(), ui.artState.pollTime);
    // A confirmed heal waits for the next update at once.
    play.key('h');
    ASSERT_EQ(ui.mode, 4u) << ui.status;
    // The confirmed heal overrides the keeper's later poll time, so the update that publishes it
    // is due immediately.
    EXPECT_EQ(play.flow->nextPresentationDeadline(), play.flow->presentationNow());
}

TEST(SmithScreen, KeeperPicturesWaitForTheirPresentationAndTheHammerFollowsThreeAndNine) {
    ServicePlay play;
    ASSERT_TRUE(play.open(19));
    VornEventFlow::ServiceArtState& art = play.flow->smithUi->artState;
    // A keeper not started yet draws nothing on its first pulse: it waits
    // for the start of the third tick after now.
    art.pollTime = 0;
    const std::uint64_t now = play.flow->presentationNow();
    EXPECT_FALSE(play.flow->updatePresentation());
    EXPECT_EQ(art.pollTime, PresentationClock::after(now, 3));
    std::vector<std::uint32_t> pictures;
    std::vector<std::uint32_t> hammered;  // the pictures effect 45 followed
    for (int i = 0; i < 26; ++i) {
        // Converts nanoseconds to milliseconds, rounding up. A poll time of 150,000,001 gives 151,
        // whereas plain division would give 150, just before the deadline, and no picture would be
        // drawn.
        play.owners.milliseconds = (art.pollTime + 999'999) / 1'000'000;
        // Remembers how many sounds were requested so far, so the hammer check looks just at those
        // this pulse added.
        const std::size_t heard = play.owners.sounds.size();
        const std::optional<IndexedFrame> drawn = play.flow->updatePresentation();
        ASSERT_TRUE(drawn) << i;
        pictures.push_back(art.frame);
        for (std::size_t n = heard; n < play.owners.sounds.size(); ++n) {
            const VornJourneySoundRequest& sound = play.owners.sounds[n];
            if (sound.operation == VornJourneySoundOperation::Effect && sound.number == 45) {
                hammered.push_back(art.frame);
            }
        }
        // Until this picture is presented no other is drawn, however late.
        play.owners.milliseconds += 1'000;
        EXPECT_FALSE(play.flow->updatePresentation()) << i;
        EXPECT_EQ(art.frame, pictures.back()) << i;
        // Presenting the picture is what allows the next pulse to draw. Without this step the
        // following round would get no frame.
        play.show(*drawn);
    }
    // Built from the pictures actually seen, so the comparison catches a missing hammer blow as
    // well as an extra one or one on the wrong picture.
    std::vector<std::uint32_t> expected;
    for (const std::uint32_t picture : pictures) {
        if (picture == 3 || picture == 9) expected.push_back(picture);
    }
    EXPECT_EQ(hammered, expected);
    // Without these two checks the comparison would also hold if neither picture ever came up,
    // since both lists would be empty.
    EXPECT_NE(std::find(hammered.begin(), hammered.end(), 3u), hammered.end());
    EXPECT_NE(std::find(hammered.begin(), hammered.end(), 9u), hammered.end());
}

TEST(SmithScreen, SettlingBeforeTheDepartureFails) {
    ServicePlay play;
    ASSERT_TRUE(play.open(19));
    // The visit is still open, so settling the town event now has to throw instead of completing
    // it early.
    EXPECT_EQ(smithScreenMessage([&] { play.flow->settleSmithEvent(); }),
              "Service has not reached its settlement boundary");
}

// A service screen ranks above a character dialog in all three parts of the
// input context: the mode, the layout and the sub-key. A dialog flag raised
// under an open Smith or Training screen changes neither the context's
// identity nor its generation, and the screen's own keys stay the layout.
TEST(SmithScreen, AnOpenServiceScreenOutranksACharacterDialogInTheInputContext) {
    for (const std::uint32_t dialog : {19u, 1u}) {
        ServicePlay play;
        ASSERT_TRUE(play.open(dialog)) << dialog;
        const InputContext before = play.flow->inputContext(play.seal);
        ASSERT_TRUE(play.flow->inputContextIdentity.has_value());
        // A copy, because the second inputContext call below updates the stored identity, and a
        // reference would compare it with itself.
        const VornEventFlow::InputContextIdentity identity = *play.flow->inputContextIdentity;
        ASSERT_TRUE(before.dialog) << dialog;
        // The flags are set directly, with no key handled in between, so a changed generation
        // could only come from the dialog.
        play.flow->dialogMode = 1;
        play.flow->sheetOpen = true;
        const InputContext during = play.flow->inputContext(play.seal);
        EXPECT_EQ(*play.flow->inputContextIdentity, identity) << dialog;
        EXPECT_EQ(during.generation, before.generation) << dialog;
        ASSERT_TRUE(during.dialog) << dialog;
        EXPECT_EQ(during.dialog->keys, before.dialog->keys) << dialog;
        play.flow->dialogMode = 0;
        play.flow->sheetOpen = false;
    }
}

}  // namespace
}  // namespace kestrin
