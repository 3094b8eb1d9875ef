// The spell items dialog over a real journey: what it opens on, the row and
// prompt keys, the answers the journey takes (an item, or a cancel for an
// empty category), the journey's result closing the dialog or leaving its
// failure scroll up until the next input, and in a fight the item handed to
// the fight's cast screen as its dialog key.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "flow/actions/casting_continuation.h"
#include "input/input_context.h"
#include "input/input_keys.h"
#include "model/spell_rules.h"
#include "support/flow/cast_fight_play.h"
#include "support/flow/journey_play.h"
#include "support/rules/combat_journey.h"
#include "support/ui/dialog_pictures.h"
#include "ui/dialog_format.h"
#include "ui/dialog_layouts.h"
#include "ui/items_dialog.h"

namespace kestrin {
namespace {

using test::JourneyPlay;

constexpr std::uint8_t kItemsEnchant = 19;
constexpr std::uint8_t kItemsGold = 39;
constexpr std::uint8_t kItemsRecharge = 57;
constexpr std::uint32_t kItemsCaster = 2;  // the party position that casts

// Two layouts take the same input: regions, keys and flags.
bool itemsDialogSameLayout(const DialogInput& a, const DialogInput& b) {
    const std::string nameA = a.name != nullptr ? a.name : "";
    const std::string nameB = b.name != nullptr ? b.name : "";
    return a.hits == b.hits && a.keys == b.keys && a.anyKey == b.anyKey && a.anyClick == b.anyClick &&
           nameA == nameB;
}

// Three members. Member 0 carries two weapons (slots 0 and 1), three armor
// pieces and `misc` as its first miscellaneous item; `weapon0` replaces its
// first weapon. Every monster stays across the water unless a fight wants one.
fixtures::SyntheticRegion itemsDialogRegion(VornItem weapon0, VornItem misc, bool monstersAway = true) {
    fixtures::SyntheticRegion region;
    for (fixtures::MobPlacement& monster : region.regionMob.monsters) {
        if (!monstersAway) break;
        monster.x = 15;
        monster.y = 15;
    }
    region.party.memberCount = 3;
    region.party.memberCountMirror = 3;
    region.party.members.fill(0xFF);
    for (std::uint8_t i = 0; i < 3; ++i) region.party.members[i] = i;
    auto& packs = region.roster.records[0].packs;
    packs[0][0] = {weapon0.material.get(), weapon0.id.get(), weapon0.state.get(), 0};
    packs[0][1] = {0, 2, 0, 0};
    for (std::uint8_t slot = 0; slot < 3; ++slot) packs[1][slot] = {0, static_cast<std::uint8_t>(40 + slot), 0, 0};
    packs[3][0] = {misc.material.get(), misc.id.get(), misc.state.get(), 0};
    return region;
}

// A journey whose member 2 casts `spell` on member 0: the cast waits at its
// item step, and the flow's dialog is open for it.
struct ItemsDialogPlay {
    explicit ItemsDialogPlay(std::uint8_t spell, VornItem weapon0 = {0, 1, 0, 0}, VornItem misc = {0, 0, 0, 0})
        : play(JourneyPlay::Start::Fresh, fixtures::JourneyStart::DeveloperJourney,
               itemsDialogRegion(weapon0, misc)) {
        std::optional<std::uint64_t> slot;
        VornCharacterClass characterClass = VornCharacterClass::Cleric;
        for (const auto& [category, cls] : {std::pair{VornSpellCategory::Clerical, VornCharacterClass::Cleric},
                                            std::pair{VornSpellCategory::Arcane, VornCharacterClass::Sorcerer},
                                            std::pair{VornSpellCategory::Druidic, VornCharacterClass::Druid}}) {
            if ((slot = VornLearnedSpellRules::slotForSpell(category, spell))) {
                characterClass = cls;
                break;
            }
        }
        if (!slot) throw std::invalid_argument("no category holds the spell");
        fixtures::makeCasterCharacter(play.journey.party.roster.at(kItemsCaster), {characterClass, 9, {spell}, 200});
        if (play.journey.party.purse) play.journey.party.purse->gems = 100;  // the spells' gem costs
        journey().retainJourney();
        journey().rebaseGuard();
        play.show(play.flow->frameCopy());
        flow().drawDialogSprite = [](IndexedFrame& frame, const char* name, std::uint32_t index, int x, int y) {
            test::paintDialogBlock(frame, name, index, x, y);
        };
        VornEncounterFlow& j = journey();
        const auto castFrame = std::make_shared<const IndexedFrame>(IndexedFrame(320, 200));
        if (!j.beginCasting(j.ticket())) throw std::runtime_error("the cast did not open");
        j.authorizeCastingFrame(j.ticket(), 1, castFrame);
        if (!j.confirmCasting(j.ticket(), kItemsCaster, *slot, 1, castFrame, 0)) {
            throw std::runtime_error("the cast was not confirmed");
        }
        j.authorizeCastingFrame(j.ticket(), 2, castFrame);
        if (!j.respondCastingTarget(j.ticket(), 0, 2, castFrame) || !j.casting->spellItemPending) {
            throw std::runtime_error("the item step did not open");
        }
        flow().openSpellItems(spell, 0);
        play.show(flow().renderEncounter(false, false, false));
    }

    VornEventFlow& flow() { return *play.flow; }
    VornEncounterFlow& journey() { return *play.flow->encounter; }
    VornCharacter& member(std::size_t roster) { return play.journey.party.roster.at(roster); }
    // The shown frame answers for the cast, as the casting dialog
    // authorises every frame it shows.
    void authorize() {
        journey().authorizeCastingFrame(journey().ticket(), flow().journeyInputGeneration, flow().inputFrame);
    }
    IndexedFrame key(std::uint32_t code) { return play.press(DialogKeyAction{code}); }
    IndexedFrame answerKey(std::uint32_t code) {
        authorize();
        return key(code);
    }

    JourneyPlay play;
};

TEST(SpellItemsDialog, opensOnTheSpellsCategoryForTheMembersRosterEntry) {
    struct Case {
        std::uint8_t spell;
        VornInventoryCategory category;
        unsigned screen;
    };
    for (const Case& c : {Case{kItemsRecharge, VornInventoryCategory::Miscellaneous, kVornItemsRecharge},
                          Case{kItemsEnchant, VornInventoryCategory::Weapons, kVornItemsEnchant},
                          Case{kItemsGold, VornInventoryCategory::Weapons, kVornItemsGold}}) {
        SCOPED_TRACE(static_cast<int>(c.spell));
        JourneyPlay play(JourneyPlay::Start::Fresh, fixtures::JourneyStart::DeveloperJourney,
                         itemsDialogRegion({0, 1, 0, 0}, {1, 5, 3, 0}));
        VornEventFlow& flow = *play.flow;
        flow.drawDialogSprite = [](IndexedFrame& frame, const char* name, std::uint32_t index, int x, int y) {
            test::paintDialogBlock(frame, name, index, x, y);
        };
        flow.spellItemsMessage = "left over";
        flow.openSpellItems(c.spell, 1);
        EXPECT_TRUE(flow.spellItemsOpen);
        EXPECT_EQ(flow.spellItemsSpell, c.spell);
        EXPECT_EQ(flow.spellItemsSelection.view, 1u);
        EXPECT_EQ(flow.spellItemsSelection.member, 1u);
        EXPECT_EQ(flow.spellItemsSelection.rosterId, play.journey.party.party.members.at(1));
        EXPECT_EQ(flow.spellItemsSelection.category, static_cast<std::uint8_t>(c.category));
        EXPECT_FALSE(flow.spellItemsSelection.slot);
        EXPECT_TRUE(flow.spellItemsMessage.empty());
        EXPECT_FALSE(flow.itemPromptOpen);
        EXPECT_FALSE(flow.awaitingResult);
        // The screen kind decides the list's action and its button.
        EXPECT_TRUE(itemsDialogSameLayout(*flow.spellItemsInput(), vornItemSpellInput(c.screen, false)));
        EXPECT_TRUE(itemsDialogSameLayout(*flow.characterDialogInput(), vornItemSpellInput(c.screen, false)));
        EXPECT_TRUE(test::sameFrame(flow.drawCharacterDialog(flow.frame),
                                    drawVornItems(flow.dosText(), flow.frame, test::dialogFont(), *flow.catalog,
                                                  play.journey.party, flow.spellItemsSelection,
                                                  test::dialogBlocks(), c.screen)));
        EXPECT_THROW(flow.openSpellItems(c.spell, 3), std::out_of_range);
    }
}

TEST(SpellItemsDialog, rowsToggleAndThePromptTakesOnlyRowsAndEscape) {
    ItemsDialogPlay p(kItemsEnchant);
    VornEventFlow& flow = p.flow();
    // Through the flow's routing: a row selects, the same row deselects.
    p.play.press(DialogKeyAction{'2'});
    EXPECT_EQ(flow.spellItemsSelection.slot, 1u);
    p.play.press(DialogKeyAction{'1'});
    EXPECT_EQ(flow.spellItemsSelection.slot, 0u);
    p.play.press(DialogKeyAction{'1'});
    EXPECT_FALSE(flow.spellItemsSelection.slot);
    p.play.press(DialogKeyAction{'5'});  // an empty row
    EXPECT_FALSE(flow.spellItemsSelection.slot);

    // With no row selected the action key asks which item.
    p.play.press(DialogKeyAction{'e'});
    ASSERT_TRUE(flow.itemPromptOpen);
    EXPECT_EQ(flow.itemPromptKind, 4u);
    EXPECT_FALSE(flow.awaitingResult);
    EXPECT_TRUE(itemsDialogSameLayout(*flow.spellItemsInput(), vornItemSpellInput(kVornItemsEnchant, true)));
    EXPECT_TRUE(test::sameFrame(
        p.play.shown, drawVornItemSelection(flow.dosText(),
                                            drawVornItems(flow.dosText(), flow.inventoryBase, test::dialogFont(),
                                                          *flow.catalog, p.play.journey.party,
                                                          flow.spellItemsSelection, test::dialogBlocks(),
                                                          kVornItemsEnchant),
                                            test::dialogFont(), 4, test::dialogBlocks())));

    p.play.press(DialogKeyAction{'w'});
    p.play.press(DialogKeyAction{'a'});
    p.play.press(DialogKeyAction{'e'});
    p.play.press(DialogKeyAction{'7'});  // an empty row answers nothing
    EXPECT_TRUE(flow.itemPromptOpen);
    EXPECT_EQ(flow.spellItemsSelection.category, 0u);
    EXPECT_FALSE(flow.awaitingResult);
    EXPECT_FALSE(p.journey().casting->spellItem.answered);

    p.play.press(DialogKeyAction{InputKey::Escape});  // closes only the prompt
    EXPECT_FALSE(flow.itemPromptOpen);
    EXPECT_TRUE(flow.spellItemsOpen);
    EXPECT_FALSE(p.journey().casting->spellItem.answered);

    // A category clears the row.
    p.play.press(DialogKeyAction{'2'});
    p.play.press(DialogKeyAction{'a'});
    EXPECT_EQ(flow.spellItemsSelection.category, 1u);
    EXPECT_FALSE(flow.spellItemsSelection.slot);
}

TEST(SpellItemsDialog, aSelectedRowIsAnsweredAndTheJourneysSuccessClosesTheDialog) {
    // Item to Gold takes its own key and 'e'; 'e' without a row asks with
    // the prompt of kind 0 and the prompt's row answers.
    for (const bool prompt : {false, true}) {
        SCOPED_TRACE(prompt);
        ItemsDialogPlay p(kItemsGold);
        VornEventFlow& flow = p.flow();
        const std::uint32_t gold = p.play.journey.party.purse->gold.get();
        const VornItem second = p.member(0).weapons[1];
        if (prompt) {
            p.key('e');
            ASSERT_TRUE(flow.itemPromptOpen);
            EXPECT_EQ(flow.itemPromptKind, 0u);
            p.answerKey('2');
        } else {
            p.key('2');
            p.answerKey('g');
        }
        EXPECT_FALSE(flow.spellItemsOpen);
        EXPECT_FALSE(flow.awaitingResult);
        EXPECT_TRUE(flow.spellItemsMessage.empty());
        EXPECT_GT(p.play.journey.party.purse->gold.get(), gold);
        EXPECT_NE(p.member(0).weapons[1], second);  // the chosen row went to gold
        EXPECT_EQ(p.member(0).weapons[0].id.get(), 1u);
        EXPECT_EQ(flow.characterDialogInput(), nullptr);
    }
}

TEST(SpellItemsDialog, emptyFirstRowsCancelOutsideTheMiscellaneousPack) {
    // Recharge on an empty miscellaneous pack: the action key does nothing.
    {
        ItemsDialogPlay p(kItemsRecharge);
        p.answerKey('r');
        EXPECT_TRUE(p.flow().spellItemsOpen);
        EXPECT_FALSE(p.flow().awaitingResult);
        EXPECT_FALSE(p.flow().itemPromptOpen);
        EXPECT_FALSE(p.journey().casting->spellItem.answered);
    }
    // Item to Gold's 'e' in the miscellaneous pack does nothing either.
    {
        ItemsDialogPlay p(kItemsGold);
        p.key('m');
        p.answerKey('e');
        EXPECT_TRUE(p.flow().spellItemsOpen);
        EXPECT_FALSE(p.journey().casting->spellItem.answered);
    }
    // Enchant on an empty accessories pack: the spell is answered with no
    // item and ends as a success without any item changed.
    {
        ItemsDialogPlay p(kItemsEnchant);
        const VornCharacter before = p.member(0);
        p.key('c');
        p.answerKey('e');
        EXPECT_TRUE(p.journey().casting->spellItem.answered);
        EXPECT_FALSE(p.journey().casting->spellItem.selection);
        EXPECT_FALSE(p.flow().spellItemsOpen);
        EXPECT_EQ(p.member(0).weapons, before.weapons);
    }
}

TEST(SpellItemsDialog, escapeWithoutThePromptCancelsTheSpell) {
    ItemsDialogPlay p(kItemsEnchant);
    p.key('1');
    p.answerKey(InputKey::Escape);
    EXPECT_TRUE(p.journey().casting->spellItem.answered);
    EXPECT_FALSE(p.journey().casting->spellItem.selection);
    EXPECT_FALSE(p.flow().spellItemsOpen);
}

TEST(SpellItemsDialog, aRefusedAnswerLeavesTheDialogOpenAndNotWaiting) {
    ItemsDialogPlay p(kItemsEnchant);
    VornEventFlow& flow = p.flow();
    p.key('1');
    // No frame of this flow was authorised for the cast's answer.
    const IndexedFrame before = flow.frame;
    const IndexedFrame answer = p.key('e');
    EXPECT_TRUE(test::sameFrame(answer, before));
    EXPECT_TRUE(flow.spellItemsOpen);
    EXPECT_FALSE(flow.awaitingResult);
    EXPECT_FALSE(p.journey().casting->spellItem.answered);
    EXPECT_TRUE(itemsDialogSameLayout(*flow.spellItemsInput(), vornItemSpellInput(kVornItemsEnchant, false)));
    p.answerKey('e');  // the same answer on an authorised frame counts
    EXPECT_TRUE(p.journey().casting->spellItem.answered);
}

TEST(SpellItemsDialog, aFailedSpellShowsItsScrollUntilTheNextInput) {
    struct Case {
        std::uint8_t spell;
        VornItem weapon0;
        VornItem misc;
        std::uint32_t category;
        std::function<std::string(const VornDosText&)> text;
    };
    const auto failed = [](const VornDosText& texts) { return std::string(texts.scalar("SPELL_FAILED")); };
    const std::vector<Case> cases{
        // An enchanted weapon cannot be enchanted again.
        {kItemsEnchant, {1, 1, 0, 0}, {}, 'w',
         [&](const VornDosText& t) { return vornDialogFormat(t.scalar("NOT_ENCHANTABLE"), {failed(t)}); }},
        // Material 10 is past what a recharge takes.
        {kItemsRecharge, {0, 1, 0, 0}, {10, 5, 1, 0}, 'm',
         [&](const VornDosText& t) { return vornDialogFormat(t.scalar("NOT_RECHARGABLE"), {failed(t)}); }},
        // The weapon that nothing touches turns to no gold.
        {kItemsGold, {0, 34, 0, 0}, {}, 'w',
         [&](const VornDosText& t) { return std::string("\x0B" "012" "\x09" "000" "\x03" "c") + failed(t); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.spell));
        ItemsDialogPlay p(c.spell, c.weapon0, c.misc);
        VornEventFlow& flow = p.flow();
        p.key(c.category);
        p.key('1');
        p.answerKey(c.spell == kItemsEnchant ? 'e' : c.spell == kItemsRecharge ? 'r' : 'g');
        ASSERT_TRUE(p.journey().casting->spellFailed);
        const std::string expected = c.text(flow.dosText());
        EXPECT_EQ(flow.spellItemsMessage, expected);
        EXPECT_TRUE(flow.spellItemsOpen);
        EXPECT_TRUE(flow.spellItemsInput()->anyKey);
        const unsigned screen = c.spell == kItemsEnchant    ? kVornItemsEnchant
                                : c.spell == kItemsRecharge ? kVornItemsRecharge
                                                            : kVornItemsGold;
        const IndexedFrame list = drawVornItems(flow.dosText(), flow.inventoryBase, test::dialogFont(), *flow.catalog,
                                                p.play.journey.party, flow.spellItemsSelection, test::dialogBlocks(),
                                                screen);
        EXPECT_TRUE(test::sameFrame(flow.drawSpellItems(flow.inventoryBase),
                                    drawVornErrorScroll(flow.dosText(), list, test::dialogFont(), expected)));
        // Any input dismisses the scroll and closes the dialog.
        p.key('x');
        EXPECT_FALSE(flow.spellItemsOpen);
        EXPECT_TRUE(flow.spellItemsMessage.empty());
    }
}

// The journey fights the region's first monster; nothing is cast.
struct ItemsDialogFight {
    ItemsDialogFight()
        : play(JourneyPlay::Start::Fresh, fixtures::JourneyStart::DeveloperJourney,
               itemsDialogRegion({0, 1, 0, 0}, {1, 5, 3, 0}, false)) {
        play.show(play.flow->frameCopy());
        fixtures::engageJourney(play.journey, *play.flow->encounter);
        if (!play.flow->encounter->attachJourney(play.flow->encounter->ticket(), {})) {
            throw std::runtime_error("the journey refused the fight");
        }
        play.show(play.flow->renderEncounter(false, false, false));
        play.flow->drawDialogSprite = [](IndexedFrame& frame, const char* name, std::uint32_t index, int x, int y) {
            test::paintDialogBlock(frame, name, index, x, y);
        };
    }

    JourneyPlay play;
};

// A fight in which member 0 casts `spell` on itself through the fight's cast
// screens: the cast waits for the item, and the dialog opened for it.
struct ItemsDialogCastFight {
    explicit ItemsDialogCastFight(std::uint8_t spell)
        : fight(spell, itemsDialogRegion({0, 1, 0, 0}, {1, 5, 3, 0}, false), 3) {
        fight.press(CastSpellAction{});
        fight.key('c');
        fight.press(SelectMemberAction{0});
        if (!fight.combat().cast() || fight.view().stage != 10u || !fight.flow().spellItemsOpen) {
            throw std::runtime_error("the fight's cast did not ask for an item");
        }
    }

    // Drives the fight as the idle loop does until the cast screens are
    // done with the item, then shows the next frame.
    void settle() {
        VornEncounterFlow& journey = fight.journey();
        for (std::size_t pulse = 0; pulse < 400 && journey.combat && journey.combat->cast() &&
                                    journey.combat->cast()->stage != 8u;
             ++pulse) {
            fight.play.journey.milliseconds += 55;
            if (journey.combatScheduled) journey.presented(journey.ticket());
            journey.idle(fight.play.journey.milliseconds);
        }
        fight.play.show(fight.flow().renderEncounter(false, false, false));
    }

    test::CastFightPlay fight;
};

TEST(SpellItemsDialog, inAFightTheFightsItemStepOpensTheDialogAndTakesTheChosenRow) {
    ItemsDialogCastFight p(kItemsGold);
    VornEventFlow& flow = p.fight.flow();
    EXPECT_EQ(flow.spellItemsSpell, kItemsGold);
    EXPECT_EQ(flow.spellItemsSelection.member, 0u);
    EXPECT_EQ(flow.spellItemsSelection.category, static_cast<std::uint8_t>(VornInventoryCategory::Weapons));
    // The fight's picture carries the dialog; the screen takes its input.
    const InputContext listed = flow.inputContext(p.fight.play.seal);
    ASSERT_TRUE(listed.dialog);
    EXPECT_TRUE(itemsDialogSameLayout(*listed.dialog, vornItemSpellInput(kVornItemsGold, false)));

    p.fight.key('a');
    p.fight.key('3');
    p.fight.key('g');  // 2000 + 9 × armor + row 3: the armor's third piece
    EXPECT_TRUE(flow.awaitingResult);
    EXPECT_FALSE(flow.itemPromptOpen);
    EXPECT_NE(p.fight.view().stage, 10u);
    // While the fight works on it, the dialog takes nothing.
    EXPECT_TRUE(itemsDialogSameLayout(*flow.spellItemsInput(), DialogInput{}));
    p.fight.key('g');
    EXPECT_TRUE(flow.awaitingResult);

    // Once the fight is done with the cast, the dialog closes.
    p.settle();
    EXPECT_FALSE(p.fight.combat().cast());
    EXPECT_FALSE(flow.spellItemsOpen);
    EXPECT_FALSE(flow.awaitingResult);
}

TEST(SpellItemsDialog, inAFightThePromptsRowAndACancelGoToTheFightsCast) {
    {
        SCOPED_TRACE("the prompt's row");
        ItemsDialogCastFight p(kItemsGold);
        VornEventFlow& flow = p.fight.flow();
        p.fight.key('e');  // no row selected: the prompt asks
        ASSERT_TRUE(flow.itemPromptOpen);
        EXPECT_EQ(flow.itemPromptKind, 0u);
        p.fight.key('2');  // 2000 + 9 × weapons + row 2
        EXPECT_FALSE(flow.itemPromptOpen);
        EXPECT_TRUE(flow.awaitingResult);
        ASSERT_TRUE(p.fight.combat().cast());
        EXPECT_NE(p.fight.view().stage, 10u);
    }
    {
        SCOPED_TRACE("Escape without the prompt");
        ItemsDialogCastFight p(kItemsGold);
        VornEventFlow& flow = p.fight.flow();
        p.fight.press(CancelInteractionAction{});
        EXPECT_TRUE(flow.awaitingResult);
        ASSERT_TRUE(p.fight.combat().cast());
        EXPECT_NE(p.fight.view().stage, 10u);
        p.settle();
        EXPECT_FALSE(p.fight.combat().cast());
        EXPECT_FALSE(flow.spellItemsOpen);
    }
}

TEST(SpellItemsDialog, theInputContextTakesTheDialogsLayoutAndMovesWithIt) {
    ItemsDialogFight fight;
    VornEventFlow& flow = *fight.play.flow;
    flow.openSpellItems(kItemsEnchant, 0);
    fight.play.show(flow.renderEncounter(false, false, false));
    const InputContext listed = flow.inputContext(fight.play.seal);
    ASSERT_TRUE(listed.dialog);
    EXPECT_TRUE(itemsDialogSameLayout(*listed.dialog, vornItemSpellInput(kVornItemsEnchant, false)));

    fight.play.press(DialogKeyAction{'e'});
    ASSERT_TRUE(flow.itemPromptOpen);
    const InputContext prompted = flow.inputContext(fight.play.seal);
    ASSERT_TRUE(prompted.dialog);
    EXPECT_TRUE(itemsDialogSameLayout(*prompted.dialog, vornItemSpellInput(kVornItemsEnchant, true)));
    EXPECT_NE(prompted.generation, listed.generation);
    // The fight's picture carries the dialog and its prompt.
    const IndexedFrame list = drawVornItems(flow.dosText(), flow.inventoryBase, test::dialogFont(), *flow.catalog,
                                            fight.play.journey.party, flow.spellItemsSelection,
                                            test::dialogBlocks(), kVornItemsEnchant);
    EXPECT_TRUE(test::sameFrame(fight.play.shown, drawVornItemSelection(flow.dosText(), list, test::dialogFont(), 4,
                                                                        test::dialogBlocks())));
}

}  // namespace
}  // namespace kestrin
