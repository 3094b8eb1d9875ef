// Casting in a fight through the controller: the dispatch hands the cast
// command, a Quick Fight cast and every input of an open cast screen to the
// journey's fight; the screens are drawn and described from the fight's cast
// state (window, list, target, refusal scroll); the names the fight asks for
// carry the shot's preflight; the storm, paid before its element is drawn,
// flies that element's picture and the fight goes on; a spell on an item
// opens the spell items dialog once the fight waits for the item.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "input/input_context.h"
#include "input/input_keys.h"
#include "model/spell_rules.h"
#include "rules/combat_impl.h"
#include "rules/combat_rules.h"
#include "support/flow/cast_fight_play.h"
#include "support/host/thrown_message.h"
#include "support/rules/combat_journey.h"
#include "support/ui/dialog_pictures.h"
#include "support/ui/dialog_texts.h"
#include "ui/dialog_format.h"
#include "ui/dialog_layouts.h"
#include "ui/dialog_windows.h"
#include "ui/items_dialog.h"

namespace kestrin {
namespace {

using test::CastFightPlay;

constexpr VornLearnedSpell kFightTownPortal = 71;  // refused in a fight
constexpr VornLearnedSpell kFightShot = 47;  // a shot with one picture
constexpr VornLearnedSpell kFightItemToGold = 39;
constexpr VornLearnedSpell kFightStorm = 18;  // its element is drawn once paid

const VornDosText& combatCastingTexts() {
    static const VornDosText text = [] {
        fixtures::EnglishDosModuleWriter writer = test::dialogModuleWriter();
        writer.setText("CANT_CAST_WHILE_ENGAGED", "Engaged %s");
        writer.setText("SPELL_FAILED", "Failed");
        return VornDosText(writer.build());
    }();
    return text;
}

bool combatCastingSameLayout(const DialogInput& a, const DialogInput& b) {
    const std::string nameA = a.name != nullptr ? a.name : "";
    const std::string nameB = b.name != nullptr ? b.name : "";
    return a.hits == b.hits && a.keys == b.keys && a.anyKey == b.anyKey && a.anyClick == b.anyClick &&
           a.contextFlag == b.contextFlag && nameA == nameB;
}

// The layout as the screen offers it to a party of `members`: no key or
// region of an absent portrait.
DialogInput combatCastingPortraits(DialogInput layout, std::uint32_t members) {
    const auto absent = [members](std::uint32_t key) { return key >= 256 + members && key <= 261; };
    std::erase_if(layout.keys, absent);
    std::erase_if(layout.hits, [&](const auto& hit) { return absent(hit.key); });
    return layout;
}

// Every monster keeps its place: the fight is against the region's first.
fixtures::SyntheticRegion combatCastingRegion() { return fixtures::SyntheticRegion{}; }

struct CombatCastingPlay : CastFightPlay {
    explicit CombatCastingPlay(VornLearnedSpell spell, const std::function<void(CastFightPlay&)>& arrange = {},
                               fixtures::SyntheticRegion region = combatCastingRegion())
        : CastFightPlay(spell, std::move(region), 2, arrange) {
        flow().dosTexts = &combatCastingTexts();
    }
    DialogInput layout() {
        const InputContext context = flow().inputContext(play.seal);
        if (!context.dialog) throw std::runtime_error("no dialog layout");
        return *context.dialog;
    }
    // The name as the journey's guard holds it, which the screens show.
    std::string spellName(VornLearnedSpell spell) {
        return vornLiteralText(journey().guard->spellNames.value().names.at(spell));
    }
};

TEST(CombatCasting, theCastCommandOpensTheFightsScreensWhoseLayoutFollowsTheCastState) {
    CombatCastingPlay p(kFightTownPortal);
    const IndexedFrame before = p.play.shown;
    const std::uint64_t generation = p.flow().inputContext(p.play.seal).generation;
    p.press(CastSpellAction{});
    ASSERT_TRUE(p.combat().cast());
    EXPECT_EQ(p.view().stage, 2u);  // the remembered spell in the cast window
    EXPECT_FALSE(test::sameFrame(p.play.shown, before));
    EXPECT_TRUE(combatCastingSameLayout(p.layout(), vornCastInput(false)));
    EXPECT_NE(p.flow().inputContext(p.play.seal).generation, generation);

    struct Step {
        const char* name;
        InputAction action;
        std::uint32_t stage;
        DialogInput layout;
    };
    const std::vector<Step> steps = {
        {"n: the spell list", DialogKeyAction{'n'}, 0u, vornSpellListInput(true, false)},
        {"a row and s: back in the window", DialogKeyAction{'1'}, 0u, vornSpellListInput(true, false)},
        {"s takes the row", DialogKeyAction{'s'}, 2u, vornCastInput(false)},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        p.press(step.action);
        ASSERT_TRUE(p.combat().cast());
        EXPECT_EQ(p.view().stage, step.stage);
        EXPECT_TRUE(combatCastingSameLayout(p.layout(), step.layout));
    }
    // Escape in the window ends the cast; the fight's turn is the caster's
    // again and the screen takes no cast input.
    p.press(DialogKeyAction{InputKey::Escape});
    EXPECT_FALSE(p.combat().cast());
    EXPECT_EQ(p.combat().participant(), 0);
}

TEST(CombatCasting, aSpellRefusedInAFightShowsTheEngagedScrollOverTheWindowUntilAnyKey) {
    CombatCastingPlay p(kFightTownPortal);
    // The screens drawn over one plain picture: the party's portraits in
    // the fight's frames blink between frames.
    const IndexedFrame plain(320, 200);
    const IndexedFrame window = p.press(CastSpellAction{});
    ASSERT_EQ(p.view().stage, 2u);
    const IndexedFrame windowPicture = p.flow().drawCasting(plain);
    EXPECT_FALSE(test::sameFrame(windowPicture, plain));
    const std::uint16_t spellPoints = p.member(0).currentSp.get();

    const IndexedFrame refused = p.key('c');
    EXPECT_EQ(p.view().message, "engaged");
    EXPECT_EQ(p.effects, std::vector<std::uint32_t>{21});
    EXPECT_EQ(p.member(0).currentSp.get(), spellPoints);
    const std::string text =
        vornDialogFormat(combatCastingTexts().scalar("CANT_CAST_WHILE_ENGAGED"), {p.spellName(kFightTownPortal)});
    EXPECT_EQ(text.rfind("Engaged " + p.spellName(kFightTownPortal), 0), 0u);
    EXPECT_TRUE(test::sameFrame(p.flow().drawCasting(plain),
                                drawVornErrorScroll(windowPicture, test::dialogFont(), text, false)));
    EXPECT_FALSE(test::sameFrame(refused, window));
    // The scroll takes any key.
    DialogInput acknowledge;
    acknowledge.anyKey = true;
    acknowledge.anyClick = true;
    acknowledge.contextFlag = true;
    EXPECT_TRUE(combatCastingSameLayout(p.layout(), acknowledge));

    const IndexedFrame after = p.key('x');
    EXPECT_EQ(p.view().message, "");
    EXPECT_EQ(p.view().stage, 2u);
    EXPECT_TRUE(test::sameFrame(after, window));
}

TEST(CombatCasting, aQuickFightCastGoesToTheFightsCastAndAnotherSettingDoesNot) {
    struct Case {
        const char* name;
        std::uint8_t setting;
        bool cast;  // the fight's Quick Fight cast answered
    };
    for (const Case& c : {Case{"cast", 1, true}, Case{"block", 2, false}}) {
        SCOPED_TRACE(c.name);
        CombatCastingPlay p(kFightTownPortal, [&](CastFightPlay& f) { f.member(0).quickFightOption = c.setting; });
        p.press(QuickFightAction{});
        // The Quick Fight cast of a spell the fight refuses spends the turn
        // with the refusal's sound and text.
        EXPECT_EQ(p.journey().combatMessage == "Quick Fight Cast: cannot cast while engaged", c.cast);
        EXPECT_EQ(p.effects == std::vector<std::uint32_t>{21}, c.cast);
    }
}

TEST(CombatCasting, castingAShotPreflightsItsPictureAtTheSelectedMonsterFirst) {
    ASSERT_EQ(VornLearnedSpellRules::target(kFightShot), 3u);
    CombatCastingPlay p(kFightShot);
    p.press(CastSpellAction{});
    ASSERT_EQ(p.view().stage, 2u);
    const std::optional<VornMonsterIdentity> target = p.combat().selectedTarget();
    const std::size_t drawn = p.play.liveAppearances.size();
    // Turning the list does not preflight; the cast does, before the fight
    // takes it.
    p.key('n');
    p.key('1');
    p.key('s');
    ASSERT_EQ(p.view().stage, 2u);
    for (std::size_t i = drawn; i < p.play.liveAppearances.size(); ++i) {
        EXPECT_FALSE(p.play.liveAppearances[i].projectile) << i;
    }
    const std::size_t beforeCast = p.play.liveAppearances.size();
    p.key('c');
    ASSERT_LT(beforeCast, p.play.liveAppearances.size());
    const std::optional<VornProjectileAppearance>& first = p.play.liveAppearances[beforeCast].projectile;
    ASSERT_TRUE(first);
    EXPECT_EQ(first->resource, vornSpellProjectile(kFightShot, 2, 0));
    EXPECT_TRUE(first->visible);
    EXPECT_EQ(first->targetMonster, target);
}

TEST(CombatCasting, theStormIsPaidInAFightAndFliesThePictureOfItsDrawnElement) {
    CombatCastingPlay p(kFightStorm);
    const std::uint16_t spellPoints = p.member(0).currentSp.get();
    p.press(CastSpellAction{});
    ASSERT_EQ(p.view().stage, 2u);
    p.key('c');
    ASSERT_TRUE(p.journey().combat);
    ASSERT_TRUE(p.combat().cast());
    EXPECT_TRUE(p.view().paid);
    EXPECT_EQ(p.member(0).currentSp.get(), spellPoints - 100);
    // The journey serves the cast, shows its flight and ends it by itself.
    std::vector<std::uint32_t> flown;
    std::optional<std::uint32_t> element;
    std::uint32_t viewPicture = 0;
    for (std::size_t pulse = 0; pulse < 400 && p.combat().cast(); ++pulse) {
        p.play.journey.milliseconds += 55;
        if (p.journey().combatScheduled) p.journey().presented(p.journey().ticket());
        p.journey().idle(p.play.journey.milliseconds);
        p.play.show(p.flow().renderEncounter(false, false, false));
        for (const VornProjectileAppearance& shown : p.journey().appearance().projectiles) {
            flown.push_back(shown.resource);
        }
        const auto& casting = p.combat().impl().casting;
        if (casting && casting->preparation && casting->preparation->ready) {
            element = casting->preparation->element;
            viewPicture = p.view().projectile;
        }
    }
    EXPECT_FALSE(p.combat().cast());
    ASSERT_TRUE(element);
    ASSERT_GE(*element, 3u) << "picture 0 of element 2 would not tell the pictures apart";
    ASSERT_LE(*element, 5u);
    const std::uint32_t picture = vornSpellProjectile(kFightStorm, *element, 0);
    EXPECT_EQ(viewPicture, picture);
    ASSERT_FALSE(flown.empty());
    EXPECT_EQ(flown, std::vector<std::uint32_t>(flown.size(), picture));
    EXPECT_NE(std::find(p.effects.begin(), p.effects.end(), *vornSpellLaunchFmEffect(kFightStorm, *element, 0)),
              p.effects.end());
    // The fight goes on.
    ASSERT_TRUE(p.journey().combat);
    EXPECT_NE(p.combat().phase(), 12u);
    EXPECT_FALSE(p.journey().failed);
}

TEST(CombatCasting, withoutTheJourneysNamesTheCastFailsLoudly) {
    CombatCastingPlay p(kFightShot);
    p.press(CastSpellAction{});
    const std::uint16_t spellPoints = p.member(0).currentSp.get();
    p.journey().learnedSpellNameProvider = nullptr;
    const std::uint64_t generation = p.flow().journeyInputGeneration;
    EXPECT_EQ(test::thrownBy([&] { p.flow().handleCombatCasting(DialogKeyAction{'c'}, generation); }),
              "Missing learned names provider");
    // The fight never took the cast.
    ASSERT_TRUE(p.combat().cast());
    EXPECT_EQ(p.view().stage, 2u);
    EXPECT_EQ(p.member(0).currentSp.get(), spellPoints);
}

TEST(CombatCasting, aMemberSpellOnAnItemOpensTheSpellItemsDialogForThatMember) {
    fixtures::SyntheticRegion region = combatCastingRegion();
    region.roster.records[1].packs[0][0] = {0, 2, 0, 0};
    CastFightPlay p(kFightItemToGold, region);
    p.press(CastSpellAction{});
    p.key('c');
    ASSERT_EQ(p.view().stage, 3u);
    EXPECT_TRUE(combatCastingSameLayout(*p.flow().inputContext(p.play.seal).dialog,
                                        combatCastingPortraits(vornSpellTargetInput(), 2)));
    p.press(SelectMemberAction{1});
    ASSERT_EQ(p.view().stage, 10u);
    EXPECT_TRUE(p.flow().spellItemsOpen);
    EXPECT_EQ(p.flow().spellItemsSpell, kFightItemToGold);
    EXPECT_EQ(p.flow().spellItemsSelection.member, 1u);
    // The dialog's layout is the screen's; Escape answers the fight with no
    // item.
    EXPECT_TRUE(combatCastingSameLayout(*p.flow().inputContext(p.play.seal).dialog,
                                        vornItemSpellInput(kVornItemsGold, false)));
    p.press(DialogKeyAction{InputKey::Escape});
    EXPECT_TRUE(p.flow().awaitingResult);
    ASSERT_TRUE(p.combat().cast());
    EXPECT_NE(p.view().stage, 10u);
}

// An item whose spell a fight bars is still used up; the fight's outcome
// shows the engaged scroll until any key.
TEST(CombatCasting, aBarredItemSpellEndsInTheEngagedOutcomeScroll) {
    constexpr std::uint8_t kBarredPower = 16;  // casts spell 40, barred in a fight
    fixtures::SyntheticRegion region = combatCastingRegion();
    region.roster.records[0].packs[3][0] = {1, kBarredPower, 3, 0};
    CombatCastingPlay p(kFightTownPortal, [](CastFightPlay&) {}, region);
    p.press(UseItemAction{});
    p.key('1');
    p.key('u');
    ASSERT_EQ(p.flow().dialogMode, 0u);
    for (std::size_t pulse = 0; pulse < 400 && p.combat().cast() && p.view().stage != 8u; ++pulse) {
        p.play.journey.milliseconds += 55;
        if (p.journey().combatScheduled) p.journey().presented(p.journey().ticket());
        p.journey().idle(p.play.journey.milliseconds);
    }
    p.play.show(p.flow().renderEncounter(false, false, false));
    ASSERT_TRUE(p.combat().cast());
    ASSERT_EQ(p.view().stage, 8u);
    EXPECT_EQ(p.view().message, "engaged");
    EXPECT_TRUE(p.view().result.failed);
    // The scroll names the item's spell, not the caster's own.
    constexpr VornLearnedSpell kBarredSpell = 40;
    const IndexedFrame plain(320, 200);
    const std::string text =
        vornDialogFormat(combatCastingTexts().scalar("CANT_CAST_WHILE_ENGAGED"), {p.spellName(kBarredSpell)});
    EXPECT_TRUE(
        test::sameFrame(p.flow().drawCasting(plain), drawVornErrorScroll(plain, test::dialogFont(), text, false)));
    DialogInput acknowledge;
    acknowledge.anyKey = true;
    acknowledge.anyClick = true;
    acknowledge.contextFlag = true;
    EXPECT_TRUE(combatCastingSameLayout(p.layout(), acknowledge));
    p.key('x');
    EXPECT_FALSE(p.combat().cast());
}

}  // namespace
}  // namespace kestrin
