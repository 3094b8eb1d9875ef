// The item options over a real journey: a use handed to the journey waits
// for its member in the dialog or is settled at once, refusals keep the
// dialog open with their scroll and nothing selected, a discard waits in
// the confirmation and is the journey's publication, a shot's preflight
// draws its pictures, and in a fight the fight's rule comes first.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "flow/event_flow_screens.h"
#include "flow/journey/item_use_continuation.h"
#include "formats/text_renderer.h"
#include "input/input_keys.h"
#include "model/inventory.h"
#include "model/restore_guard.h"
#include "rules/item_prices.h"
#include "support/flow/cast_fight_play.h"
#include "support/flow/item_use_town.h"
#include "support/flow/journey_play.h"
#include "support/host/thrown_message.h"
#include "support/ui/dialog_pictures.h"
#include "ui/dialog_format.h"

namespace kestrin {
namespace {

using test::JourneyPlay;
using Category = VornInventoryCategory;

constexpr std::uint8_t kOptionsAntidote = 37;
constexpr std::uint8_t kOptionsPotion = 10;  // the antidote's material
constexpr std::uint8_t kOptionsAsleep = 8;   // the condition byte of sleep
constexpr std::uint8_t kOptionsPoisoned = 3;
constexpr VornLearnedSpell kOptionsAwaken = 1;

// Three members (roster ids 0 to 2), every monster across the water; the
// packs are the test's; a fight keeps the monsters where they are.
fixtures::SyntheticRegion optionsRegion(const std::vector<std::pair<std::size_t, fixtures::ChrItem>>& misc,
                                        fixtures::ChrItem weapon = {0, 1, 0, 0}, bool monstersNear = false) {
    fixtures::SyntheticRegion region;
    for (fixtures::MobPlacement& monster : region.regionMob.monsters) {
        if (monstersNear) break;
        monster.x = 15;
        monster.y = 15;
    }
    region.party.memberCount = 3;
    region.party.memberCountMirror = 3;
    region.party.members.fill(0xFF);
    for (std::uint8_t i = 0; i < 3; ++i) region.party.members[i] = i;
    region.roster.records[0].packs[0][0] = weapon;
    for (const auto& [slot, item] : misc) region.roster.records[0].packs[3][slot] = item;
    region.roster.records[2].packs[3][0] = {kOptionsPotion, kOptionsAntidote, 3, 0};
    return region;
}

fixtures::ChrItem optionsPower(VornLearnedSpell spell, std::uint8_t charges = 3) {
    return {1, fixtures::ItemUseTown::powerFor(spell), charges, 0};
}

struct OptionsPlay {
    explicit OptionsPlay(const fixtures::SyntheticRegion& region)
        : play(JourneyPlay::Start::Fresh, fixtures::JourneyStart::DeveloperJourney, region) {
        play.show(play.flow->frameCopy());
        flow().drawDialogSprite = [](IndexedFrame& frame, const char* name, std::uint32_t index, int x, int y) {
            test::paintDialogBlock(frame, name, index, x, y);
        };
        flow().errorObserver = [this](const std::string& text) { errors.push_back(text); };
        // Member 1 is poisoned, member 2 sleeps; the journey takes the
        // party as it is now.
        member(1).conditions[kOptionsPoisoned] = 4;
        member(2).conditions[kOptionsAsleep] = 1;
        journey().retainJourney();
        journey().rebaseGuard();
        play.show(play.flow->frameCopy());
    }

    VornEventFlow& flow() { return *play.flow; }
    VornEncounterFlow& journey() { return *play.flow->encounter; }
    std::string text(const char* key) { return std::string(flow().dosText().scalar(key)); }
    VornCharacter& member(std::uint8_t roster) { return play.journey.party.roster.at(roster); }
    void key(std::uint32_t code) { play.press(DialogKeyAction{code}); }

    // Member `position`'s items, pack `pack` (a key), slot digit `slot`.
    void select(std::uint64_t position, std::uint32_t pack, std::uint32_t slot) {
        play.press(SelectMemberAction{position});
        key('i');
        key(pack);
        key(slot);
        ASSERT_TRUE(flow().inventory.slot);
        ASSERT_TRUE(flow().equipmentSelection);
    }

    // The dialog is still open, with `text` in its scroll and no selection.
    void expectRefused(const std::string& text) {
        EXPECT_EQ(flow().errorText, text);
        EXPECT_EQ(errors, std::vector<std::string>{text});
        EXPECT_EQ(flow().dialogMode, 1u);
        EXPECT_FALSE(flow().inventory.slot);
        EXPECT_EQ(flow().selectedItem, VornItem{});
        EXPECT_FALSE(flow().equipmentSelection);
        EXPECT_FALSE(journey().itemUse);
    }

    JourneyPlay play;
    std::vector<std::string> errors;
};

TEST(JourneyItemOptions, aUseThatAsksForAMemberWaitsInTheDialogUntilAMemberKeyAnswersIt) {
    OptionsPlay p(optionsRegion({{0, {kOptionsPotion, kOptionsAntidote, 3, 0}}}));
    p.select(0, 'm', '1');
    const std::uint64_t epoch = p.flow().inventoryEpoch;
    p.key('u');

    VornEventFlow& flow = p.flow();
    ASSERT_EQ(flow.dialogMode, 2u);
    ASSERT_TRUE(flow.itemUse);
    EXPECT_GT(flow.inventoryEpoch, epoch);
    EXPECT_FALSE(flow.sheetOpen);
    EXPECT_TRUE(flow.itemsOpen);
    ASSERT_TRUE(p.journey().itemUse);
    EXPECT_TRUE(p.journey().itemUseNeedsTarget());
    EXPECT_EQ(p.member(0).miscellaneous[0].state.get(), 2);  // the charge is spent on beginning
    // The prompt is the frame the journey holds for the answer.
    EXPECT_EQ(p.journey().itemUse->frame, flow.inputFrame);

    p.key('x');  // not a member: nothing
    EXPECT_EQ(flow.dialogMode, 2u);
    p.key(259);  // no fourth member: nothing
    EXPECT_EQ(flow.dialogMode, 2u);

    p.key(257);
    EXPECT_EQ(flow.dialogMode, 0u);
    EXPECT_FALSE(flow.itemUse);
    EXPECT_FALSE(flow.closed);
    ASSERT_TRUE(p.journey().itemUse);
    EXPECT_TRUE(p.journey().itemUse->settled);
    EXPECT_EQ(p.member(1).conditions[kOptionsPoisoned], 0);  // the chosen member is cured
    EXPECT_EQ(flow.inventoryHold, 0u);
}

TEST(JourneyItemOptions, escapeAnswersTheMembersPromptWithNoMember) {
    OptionsPlay p(optionsRegion({{0, {kOptionsPotion, kOptionsAntidote, 3, 0}}}));
    p.select(0, 'm', '1');
    p.key('u');
    ASSERT_EQ(p.flow().dialogMode, 2u);
    p.key(InputKey::Escape);
    EXPECT_EQ(p.flow().dialogMode, 0u);
    EXPECT_FALSE(p.flow().closed);
    ASSERT_TRUE(p.journey().itemUse);
    EXPECT_TRUE(p.journey().itemUse->settled);
    EXPECT_EQ(p.member(0).miscellaneous[0].state.get(), 2);  // the spent charge stays spent
    EXPECT_EQ(p.member(1).conditions[kOptionsPoisoned], 4);  // nobody was cured
}

// A use settled at once whose spell fails (Identify Monster with no
// monster in reach) shows "SPELL_FAILED" in the dialog instead of closing it.
TEST(JourneyItemOptions, aUseWhoseSpellFailsShowsSpellFailed) {
    constexpr VornLearnedSpell kOptionsIdentify = 34;
    OptionsPlay p(optionsRegion({{0, optionsPower(kOptionsIdentify)}}));
    p.select(0, 'm', '1');
    p.key('u');
    ASSERT_TRUE(p.journey().itemUse);
    EXPECT_TRUE(p.journey().itemUse->settled);
    EXPECT_TRUE(p.journey().itemUse->powerFailed);
    EXPECT_FALSE(p.flow().closed);
    EXPECT_NE(p.flow().dialogMode, 0u);
    EXPECT_EQ(p.flow().errorText, p.text("SPELL_FAILED"));
    EXPECT_EQ(p.errors, std::vector<std::string>{p.text("SPELL_FAILED")});
    EXPECT_EQ(p.member(0).miscellaneous[0].state.get(), 2);  // the charge is spent all the same
    // The scroll goes with the next key.
    p.key('x');
    EXPECT_FALSE(p.flow().errorText);
    EXPECT_FALSE(p.flow().closed);
}

// A power whose spell works on an item: once its member is answered the
// spell items dialog asks which item, and its answer finishes the use.
TEST(JourneyItemOptions, aUseThatWorksOnAnItemOpensTheSpellItemsDialogForTheAnsweredMember) {
    constexpr VornLearnedSpell kOptionsRecharge = 57;
    OptionsPlay p(optionsRegion({{0, optionsPower(kOptionsRecharge)}, {1, {kOptionsPotion, kOptionsAntidote, 1, 0}}}));
    p.select(0, 'm', '1');
    p.key('u');
    ASSERT_EQ(p.flow().dialogMode, 2u);
    EXPECT_FALSE(p.flow().spellItemsOpen);
    p.key(256);
    VornEventFlow& flow = p.flow();
    ASSERT_TRUE(flow.spellItemsOpen);
    EXPECT_EQ(flow.spellItemsSpell, kOptionsRecharge);
    EXPECT_EQ(flow.spellItemsSelection.member, 0u);
    EXPECT_EQ(flow.spellItemsSelection.category, static_cast<std::uint8_t>(Category::Miscellaneous));
    EXPECT_FALSE(flow.closed);
    ASSERT_TRUE(p.journey().itemUse);
    EXPECT_TRUE(p.journey().itemUse->spellItemPending);
    EXPECT_FALSE(p.journey().itemUse->settled);

    // The second row, a potion, through the prompt: the journey settles the
    // use, the potion cannot be recharged, and the failure stays up until a
    // key closes both dialogs.
    p.key('r');
    ASSERT_TRUE(flow.itemPromptOpen);
    p.key('2');
    ASSERT_TRUE(p.journey().itemUse);
    EXPECT_TRUE(p.journey().itemUse->settled);
    ASSERT_TRUE(flow.spellItemsOpen);
    EXPECT_EQ(flow.spellItemsMessage,
              vornDialogFormat(p.text("NOT_RECHARGABLE"), {p.text("SPELL_FAILED")}));
    p.key('x');
    EXPECT_FALSE(flow.spellItemsOpen);
    EXPECT_EQ(flow.dialogMode, 0u);
    EXPECT_FALSE(flow.closed);
}

// An answer the journey cannot take, on a frame it never bound or without
// the use's id, ends the gameplay rather than leave the use hanging.
TEST(JourneyItemOptions, anAnswerTheJourneyRefusesClosesTheGameplay) {
    for (const bool lostId : {false, true}) {
        SCOPED_TRACE(lostId ? "no item-use id" : "an unbound frame");
        OptionsPlay p(optionsRegion({{0, {kOptionsPotion, kOptionsAntidote, 3, 0}}}));
        p.select(0, 'm', '1');
        p.key('u');
        ASSERT_EQ(p.flow().dialogMode, 2u);
        if (lostId) {
            p.flow().itemUse.reset();
        } else {
            p.flow().inputFrame = std::make_shared<const IndexedFrame>(p.play.shown);
        }
        p.flow().answerItemUseChoice(257);
        EXPECT_TRUE(p.flow().closed);
        EXPECT_EQ(p.member(1).conditions[kOptionsPoisoned], 4);
    }
}

TEST(JourneyItemOptions, aUseWithNothingToChooseIsSettledAtOnceAndClosesTheDialog) {
    OptionsPlay p(optionsRegion({{0, optionsPower(kOptionsAwaken)}}));
    p.select(0, 'm', '1');
    p.key('u');
    EXPECT_EQ(p.flow().dialogMode, 0u);
    EXPECT_FALSE(p.flow().closed);
    EXPECT_FALSE(p.flow().errorText);
    ASSERT_TRUE(p.journey().itemUse);
    EXPECT_TRUE(p.journey().itemUse->settled);
    EXPECT_EQ(p.member(0).miscellaneous[0].state.get(), 2);
    EXPECT_EQ(p.member(2).conditions[kOptionsAsleep], 0);  // the sleeper woke
}

TEST(JourneyItemOptions, aUseIsRefusedWithItsTextAndLeavesNothingSelected) {
    struct Case {
        const char* name;
        std::uint64_t position;
        fixtures::ChrItem item;
        const char* key;  // the refusal's text
        bool named;       // the text names the item in colour 15
    };
    const std::vector<Case> cases = {
        {"no charges", 0, {1, fixtures::ItemUseTown::powerFor(kOptionsAwaken), 0, 0}, "NO_SPECIAL_ABILITIES", true},
        {"state 64 or more", 0, {1, fixtures::ItemUseTown::powerFor(kOptionsAwaken), 0x43, 0},
         "NO_SPECIAL_ABILITIES", true},
        {"no power", 0, {1, 0, 3, 0}, "NO_SPECIAL_ABILITIES", true},
        {"a sleeping member", 2, {kOptionsPotion, kOptionsAntidote, 3, 0}, "IN_NO_CONDITION", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OptionsPlay p(optionsRegion({{0, c.item}}));
        p.select(c.position, 'm', '1');
        const VornItem item = p.flow().selectedItem;
        p.key('u');
        std::string expected;
        if (c.named) {
            expected = vornDialogFormat(p.text(c.key),
                                        {p.flow().catalog->describe(Category::Miscellaneous, item).coloredName(15)});
        } else {
            expected = vornDialogFormat(p.text(c.key), {vornLiteralText(p.member(2).name.get())});
        }
        p.expectRefused(expected);
        EXPECT_EQ(p.member(static_cast<std::uint8_t>(c.position)).miscellaneous[0], item);  // nothing spent
        // The scroll goes on the next key; the dialog stays.
        p.key(InputKey::Enter);
        EXPECT_FALSE(p.flow().errorText);
        EXPECT_EQ(p.flow().dialogMode, 1u);
    }
}

TEST(JourneyItemOptions, usingAWeaponDoesNothingAndShowsNothing) {
    OptionsPlay p(optionsRegion({}));
    p.select(0, 'w', '1');
    const std::uint64_t epoch = p.flow().inventoryEpoch;
    p.flow().performItemOption(2);
    EXPECT_FALSE(p.flow().errorText);
    EXPECT_TRUE(p.errors.empty());
    EXPECT_EQ(p.flow().inventory.slot, 0u);
    EXPECT_EQ(p.flow().inventoryEpoch, epoch);
    EXPECT_FALSE(p.journey().itemUse);
}

TEST(JourneyItemOptions, aDiscardWaitsForTheConfirmationAndYesRemovesTheItem) {
    // Id 34 goes from any pack but the weapons.
    OptionsPlay p(optionsRegion({{0, {1, 34, 3, 0}}, {1, {1, 5, 0, 0}}}));
    p.select(0, 'm', '1');
    const VornItem item = p.flow().selectedItem;
    p.key('d');
    VornEventFlow& flow = p.flow();
    ASSERT_TRUE(flow.confirmOpen);
    EXPECT_EQ(flow.confirmText,
              vornDialogFormat(p.text("PERMANENTLY_DISCARD"),
                               {flow.catalog->describe(Category::Miscellaneous, item).coloredName(4)}));
    p.key('x');  // no answer
    EXPECT_TRUE(flow.confirmOpen);
    const std::uint64_t generation = p.journey().flowGeneration;
    p.key('y');
    EXPECT_FALSE(flow.confirmOpen);
    EXPECT_GT(p.journey().flowGeneration, generation);
    EXPECT_EQ(p.member(0).miscellaneous[0], (VornItem{1, 5, 0, 0}));  // the pack closed up
    EXPECT_EQ(flow.dialogMode, 1u);
    EXPECT_TRUE(p.errors.empty());
    EXPECT_TRUE(p.journey().guard->current());
}

TEST(JourneyItemOptions, theSlayerWeaponIsRefusedEvenWithAJourney) {
    OptionsPlay p(optionsRegion({}, {0, 34, 0, 0}));
    p.select(0, 'w', '1');
    p.key('d');
    EXPECT_FALSE(p.flow().confirmOpen);
    p.expectRefused(p.text("CANNOT_DISCARD_VORN_SLAYER"));
    EXPECT_EQ(p.member(0).weapons[0], (VornItem{0, 34, 0, 0}));
}

TEST(JourneyItemOptions, noAnswersTheDiscardAndKeepsTheItem) {
    OptionsPlay p(optionsRegion({{0, {1, 5, 0, 0}}}));
    p.select(0, 'm', '1');
    p.key('d');
    ASSERT_TRUE(p.flow().confirmOpen);
    p.key('n');
    EXPECT_FALSE(p.flow().confirmOpen);
    EXPECT_EQ(p.member(0).miscellaneous[0], (VornItem{1, 5, 0, 0}));
    EXPECT_FALSE(p.flow().inventory.slot);
}

TEST(JourneyItemOptions, aShotsPreflightDrawsOnePictureAndTheFourfoldShotFour) {
    constexpr VornLearnedSpell kFourfold = 18;
    ASSERT_EQ(VornLearnedSpellRules::target(kFourfold), 3u);
    // Another shot an item casts outside a fight.
    std::optional<VornLearnedSpell> single;
    for (std::uint8_t power = 1; power <= 73 && !single; ++power) {
        const std::optional<std::uint8_t> spell = vornItemUseSpell(power, false);
        if (spell && *spell != kFourfold && VornLearnedSpellRules::target(*spell) == 3) single = *spell;
    }
    ASSERT_TRUE(single);

    // The pictures drawn by the use: the preflight's, then the same frames
    // after it for both spells.
    const auto drawnBy = [](VornLearnedSpell spell) {
        OptionsPlay p(optionsRegion({{0, optionsPower(spell)}}));
        p.select(0, 'm', '1');
        const std::size_t before = p.play.liveCompositions.size();
        p.key('u');
        EXPECT_TRUE(p.journey().itemUse);
        EXPECT_FALSE(p.flow().closed);
        return p.play.liveCompositions.size() - before;
    };
    EXPECT_EQ(drawnBy(kFourfold), drawnBy(*single) + 3);
}

// A travel power asks the travel dialog for its value first, spending
// nothing; its answer issues the use again, and with the value held the use
// goes straight to the journey.
TEST(JourneyItemOptions, aTravelItemWithItsValueHeldGoesStraightToTheJourney) {
    for (const std::uint8_t id : {std::uint8_t{28}, std::uint8_t{42}, std::uint8_t{55}}) {
        SCOPED_TRACE(static_cast<int>(id));
        const fixtures::ChrItem item{1, id, 3, 0};
        {
            OptionsPlay p(optionsRegion({{0, item}}));
            p.flow().mapName = [](VornMapIdentity map) { return "M" + std::to_string(map.number); };
            p.select(0, 'm', '1');
            p.flow().performItemOption(2);
            ASSERT_TRUE(p.flow().travel);
            EXPECT_TRUE(p.flow().travel->fromItem);
            EXPECT_EQ(p.member(0).miscellaneous[0].state.get(), 3);
            EXPECT_FALSE(p.journey().itemUse);
            // Escape answers 0: the use runs once with it and the choice is gone.
            p.key(InputKey::Escape);
            EXPECT_FALSE(p.flow().travel);
            EXPECT_FALSE(p.flow().travelChoice);
            EXPECT_FALSE(p.flow().closed);
            EXPECT_EQ(p.member(0).miscellaneous[0].state.get(), 2);
            EXPECT_TRUE(p.journey().itemUse);
        }
        OptionsPlay p(optionsRegion({{0, item}}));
        p.select(0, 'm', '1');
        p.flow().travelChoice = 0;
        p.key('u');
        EXPECT_FALSE(p.flow().closed);
        EXPECT_EQ(p.member(0).miscellaneous[0].state.get(), 2);  // the journey spent the charge
        EXPECT_TRUE(p.journey().itemUse);
    }
}

TEST(JourneyItemOptions, anElementPromptTakesTheFourElementKeysOnly) {
    constexpr VornLearnedSpell kOptionsProtection = 55;
    OptionsPlay p(optionsRegion({{0, optionsPower(kOptionsProtection)}}));
    p.select(0, 'm', '1');
    p.key('u');
    ASSERT_EQ(p.flow().dialogMode, 2u);
    ASSERT_TRUE(p.journey().itemUseNeedsElement());
    p.key(257);  // a member is no element
    EXPECT_EQ(p.flow().dialogMode, 2u);
    EXPECT_FALSE(p.journey().itemUse->settled);
    p.key('c');
    EXPECT_EQ(p.flow().dialogMode, 0u);
    EXPECT_FALSE(p.flow().closed);
    EXPECT_TRUE(p.journey().itemUse->settled);
}

// The journey fights the region's first monster.
struct OptionsFight {
    explicit OptionsFight(const fixtures::SyntheticRegion& region)
        : play(JourneyPlay::Start::Fresh, fixtures::JourneyStart::DeveloperJourney, region) {
        play.show(play.flow->frameCopy());
        fixtures::engageJourney(play.journey, *play.flow->encounter);
        if (!play.flow->encounter->attachJourney(play.flow->encounter->ticket(), {})) {
            throw std::runtime_error("the journey refused the fight");
        }
        play.show(play.flow->renderEncounter(false, false, false));
        flow().errorObserver = [this](const std::string& text) { errors.push_back(text); };
    }
    VornEventFlow& flow() { return *play.flow; }

    // Member 0's miscellaneous slot 1 selected on the sheet's items.
    void select() {
        flow().handleInventory(InspectInventoryAction{});
        flow().showCharacterSheet(0);
        flow().handleCharacterDialog(DialogKeyAction{'i'});
        flow().handleCharacterDialog(DialogKeyAction{'m'});
        flow().handleCharacterDialog(DialogKeyAction{'1'});
        ASSERT_TRUE(flow().inventory.slot);
    }

    JourneyPlay play;
    std::vector<std::string> errors;
};

TEST(JourneyItemOptions, inAFightTheFightsRefusalComesBeforeTheItemsOwn) {
    // An item without a usable power: outside the fight's own item use the
    // fight answers first.
    OptionsFight fight(optionsRegion({{0, {1, 0, 3, 0}}}, {0, 1, 0, 0}, true));
    fight.select();
    fight.flow().handleCharacterDialog(DialogKeyAction{'u'});
    const std::string refusal(fight.flow().dosText().scalar("USE_ITEM_IN_COMBAT"));
    EXPECT_EQ(fight.flow().errorText, refusal);
    EXPECT_EQ(fight.errors, std::vector<std::string>{refusal});
    EXPECT_FALSE(fight.flow().inventory.slot);

    // The fight's own item use gets as far as the item's refusal.
    fight.flow().handleCharacterDialog(DialogKeyAction{InputKey::Enter});
    fight.flow().combatItemUse = true;
    fight.flow().handleCharacterDialog(DialogKeyAction{'1'});
    ASSERT_TRUE(fight.flow().inventory.slot);
    const VornItem item = fight.flow().selectedItem;
    fight.flow().handleCharacterDialog(DialogKeyAction{'u'});
    EXPECT_EQ(fight.flow().errorText,
              vornDialogFormat(fight.flow().dosText().scalar("NO_SPECIAL_ABILITIES"),
                               {fight.flow().catalog->describe(Category::Miscellaneous, item).coloredName(15)}));
}

// A travel power that works in a fight asks its value there too: the travel
// dialog lies over the fight's frame in place of the sheet.
TEST(JourneyItemOptions, inAFightATravelItemsDialogLiesOverTheFightsFrame) {
    OptionsFight fight(optionsRegion({{0, {1, 55, 3, 0}}}, {0, 1, 0, 0}, true));
    VornEventFlow& flow = fight.flow();
    flow.mapName = [](VornMapIdentity map) { return "M" + std::to_string(map.number); };
    flow.drawDialogSprite = [](IndexedFrame& frame, const char* name, std::uint32_t index, int x, int y) {
        test::paintDialogBlock(frame, name, index, x, y);
    };
    flow.combatItemUse = true;
    fight.select();
    flow.handleCharacterDialog(DialogKeyAction{'u'});
    ASSERT_TRUE(flow.travel);
    EXPECT_TRUE(flow.travel->fromItem);

    const IndexedFrame shown = flow.renderEncounter(false, false, false);
    EXPECT_NE(shown.pixels, flow.inventoryBase.pixels);
    EXPECT_EQ(shown.pixels, flow.drawTravelDialog(flow.inventoryBase).pixels);
}

// The fight's own item use, at member 0's turn: the fight takes the item,
// the dialog closes, and the spell's member prompt is the fight's cast
// screen, whose answer opens the spell items dialog.
TEST(JourneyItemOptions, inAFightAnAcceptedItemUseHandsTheItemToTheFightsCast) {
    constexpr VornLearnedSpell kOptionsRecharge = 57;
    test::CastFightPlay p(kOptionsAwaken,
                          optionsRegion({{0, optionsPower(kOptionsRecharge)}, {1, {1, 5, 1, 0}}}, {0, 1, 0, 0}, true),
                          3);
    VornEventFlow& flow = p.flow();
    const std::uint8_t charges = p.member(0).miscellaneous[0].state.get();
    p.press(UseItemAction{});
    ASSERT_EQ(flow.dialogMode, 1u);
    ASSERT_TRUE(flow.combatItemUse);
    p.key('1');
    ASSERT_TRUE(flow.inventory.slot);
    p.key('u');
    EXPECT_FALSE(flow.errorText);
    EXPECT_EQ(flow.dialogMode, 0u);
    EXPECT_FALSE(flow.closed);
    ASSERT_TRUE(p.combat().cast());
    EXPECT_EQ(p.view().stage, 3u);  // the spell asks for its member
    EXPECT_LT(p.member(0).miscellaneous[0].state.get(), charges);

    p.press(SelectMemberAction{0});
    ASSERT_TRUE(p.combat().cast());
    EXPECT_EQ(p.view().stage, 10u);
    EXPECT_TRUE(flow.spellItemsOpen);
    EXPECT_EQ(flow.spellItemsSpell, kOptionsRecharge);
    EXPECT_EQ(flow.spellItemsSelection.category, static_cast<std::uint8_t>(Category::Miscellaneous));
}

// While the dialog is open and the portraits show an effect, the timer
// step reads the clock under the journey's guard and refuses a clock past
// the last value the effects can count from.
TEST(JourneyItemOptions, theDialogsTimerStepRefusesAnExhaustedClockWhilePortraitsShowEffects) {
    constexpr std::uint64_t kLast = std::numeric_limits<std::uint64_t>::max() - 100;  // 2^64 - 101
    struct Case {
        const char* name;
        bool effect;
        std::uint64_t clock;
        const char* thrown;
    };
    const std::vector<Case> cases = {
        {"an effect past the last value", true, kLast + 1, "Portrait effect clock exhausted"},
        {"an effect at the last value", true, kLast, "<no exception>"},
        {"no effect", false, kLast + 1, "<no exception>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OptionsPlay p(optionsRegion({}));
        p.select(0, 'w', '1');  // the items screen: no blink to step
        p.play.journey.world->presentation.hitSplats[0].framesLeft = c.effect ? 1 : 0;
        p.play.journey.milliseconds = c.clock;
        const std::string thrown = test::thrownBy([&] {
            try {
                EXPECT_FALSE(p.flow().characterDialogStep());
            } catch (const std::overflow_error&) {
                throw;
            } catch (const std::exception& e) {
                ADD_FAILURE() << "not an overflow: " << e.what();
            }
        });
        EXPECT_EQ(thrown, c.thrown);
    }
}

}  // namespace
}  // namespace kestrin
