// The casting dialog and the travel dialog of the controller over a real
// journey: who casts, the refusal scrolls, the projectile preflight before a
// shot, and the travel spells whose value the travel dialog asks before the
// cast is issued again.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "flow/actions/casting_continuation.h"
#include "flow/event_flow_screens.h"
#include "flow/journey/continuations.h"
#include "model/item.h"
#include "model/restore_guard.h"
#include "model/spell_rules.h"
#include "rules/combat_rules.h"
#include "support/flow/journey_play.h"
#include "support/host/thrown_message.h"
#include "support/rules/combat_journey.h"
#include "support/ui/dialog_pictures.h"
#include "support/ui/dialog_texts.h"
#include "ui/dialog_format.h"
#include "ui/dialog_windows.h"

namespace kestrin {
namespace {

using test::JourneyPlay;

// The tests press keys on a running journey and check two states that move side by side. The event
// flow's casting state is the dialog, whose step is 0 for the main dialog, 1 for the spell list, 2
// for a target, 3 for an element, 5 for an item and 4 once the cast is handed over. The encounter
// flow's casting state is the cast itself, with its spent costs and destination. A test first sets
// up a caster, then opens the dialog and presses 'c'. Edits to party members go through publish,
// so that the journey's guard is rebuilt before the next key.
constexpr VornMapIdentity kCastingFifthTown{VornSide::Hollin, 32};

// A region of `members` members (roster ids 0 onward) whose monsters wait
// on the island across the water, so nothing interrupts a cast.
// With `armed`, member 1 carries a weapon for the spells cast on items.
fixtures::SyntheticRegion castingDialogRegion(std::uint8_t members, bool armed = false) {
    fixtures::SyntheticRegion region;
    // Active position 1 is roster record 1 in this region, so the item spell test finds this
    // weapon by choosing the member with key 256 + 1.
    if (armed) region.roster.records[1].packs[0][0] = {0, 2, 0, 0};
    for (fixtures::MobPlacement& monster : region.regionMob.monsters) {
        monster.x = 15;
        monster.y = 15;
    }
    // The count and its mirror are set together, and every lane is reset to 0xFF before the first
    // ones are filled, so no roster id of the fixture's own party stays behind the new last
    // member.
    region.party.memberCount = members;
    region.party.memberCountMirror = members;
    region.party.members.fill(0xFF);
    for (std::uint8_t i = 0; i < members; ++i) region.party.members[i] = i;
    // The fifth Town Portal town, a copy of the region's town.
    fixtures::SyntheticRegion::ExtraMap fifth{region.townDat, region.townMob, region.townEvents};
    // The copy still carries the number of the town it came from. It must match the key it is
    // stored under, because a Town Portal to town 5 has to arrive on an installed map.
    fifth.dat.mapId = kCastingFifthTown.number;
    region.extraMaps[kCastingFifthTown] = fifth;
    return region;
}

const VornDosText& castingDialogTexts() {
    // Built once and kept for the whole run: each play stores only the address of this object in
    // the flow, so it has to outlive all of them.
    static const VornDosText text = [] {
        fixtures::EnglishDosModuleWriter writer = test::dialogModuleWriter();
        writer.setText("NOT_ENOUGH_TO_CAST", "No %s: %s");
        // Entry 11 alone reads "SP", the other eleven read "st". A refusal that looked up the
        // wrong stat would therefore show a different text and fail the picture comparison.
        for (std::size_t i = 0; i < 12; ++i) writer.setText("STAT_NAMES", i == 11 ? "SP" : "st", i);
        writer.setText("CANT_CAST_WHILE_ENGAGED", "Engaged %s");
        writer.setText("SPELL_FAILED", "Failed");
        writer.setText("TOWN_PORTAL", "%s %s %s %s %s");
        writer.setText("HOW_MANY_SQUARES", "Go %s?");
        writer.setText("RUZIDS_BEACON", "%s %d,%d");
        return VornDosText(writer.build());
    }();
    return text;
}

// A class whose spell category holds `spell`.
VornCharacterClass castingClassFor(VornLearnedSpell spell) {
    // The Cleric is tried first, so a spell found in both books gives a Cleric. A returned class
    // is sure to have a category and a slot for the spell, which is why makeCaster can dereference
    // both lookups without a check.
    for (VornCharacterClass c : {VornCharacterClass::Cleric, VornCharacterClass::Sorcerer}) {
        const auto category = VornLearnedSpellRules::categoryForClass(c);
        if (category && VornLearnedSpellRules::slotForSpell(*category, spell)) return c;
    }
    throw std::invalid_argument("no class casts the spell");
}

// A journey of `members` members with its first frame shown, the dialog
// sprites painted and the maps named "M" and their number.
struct CastingDialogPlay {
    // The texts and hooks are installed before the closing show, so the first frame is taken with
    // them in place. The sound hook captures this object's address, so a play must stay where it
    // was built and not be copied.
    explicit CastingDialogPlay(std::uint8_t members = 3, bool armed = false)
        : play(fixtures::JourneyStart::DeveloperJourney, castingDialogRegion(members, armed)) {
        flow().dosTexts = &castingDialogTexts();
        flow().drawDialogSprite = [](IndexedFrame& frame, const char* file, std::uint32_t index, int x, int y) {
            test::paintDialogBlock(frame, file, index, x, y);
        };
        flow().mapName = [](VornMapIdentity map) { return "M" + std::to_string(map.number); };
        journey().soundSink = [this](const VornJourneySoundRequest& request) { sounds.push_back(request); };
        // Takes every spell book away, so that only members passed to makeCaster have one. The
        // case without any book depends on this.
        publish([&] {
            for (std::uint8_t position = 0; position < members; ++position) member(position).hasSpells = 0;
        });
        play.show(flow().frameCopy());
    }

    VornEventFlow& flow() { return *play.flow; }
    VornEncounterFlow& journey() { return *play.flow->encounter; }
    // Takes a place in the party's active order, not a roster id, and looks the id up in the
    // lanes.
    VornCharacter& member(std::size_t position) {
        return play.journey.party.roster.at(play.journey.party.party.activeOrder().lanes[position]);
    }

    // Changes the live owners between steps, the journey's guard following.
    void publish(const std::function<void()>& change) {
        // The change has to come first: the new guard is built from the live world, party, camera
        // and flags, and built earlier it would start from the state before the edit.
        change();
        auto guard = std::make_shared<VornRestoreGuard>(*play.journey.world, play.journey.party,
                                                        play.journey.camera, play.journey.flags);
        guard->adoptJourneyCoordination();
        guard->admitLearnedSpellNames(fixtures::JourneySetupFiles::spellNames());
        journey().guard = guard;
    }

    // Makes the member a level 5 caster of `spell` (its class's book holding
    // it), with that spell selected.
    void makeCaster(std::size_t position, VornLearnedSpell spell, std::uint16_t spellPoints = 100,
                    std::uint32_t gems = 50) {
        // The selected spell is stored as a slot in the class's book, not as the spell's number,
        // hence the conversion. Gems belong to the party's purse, so when several casters are made
        // the last call decides how many there are.
        const VornCharacterClass characterClass = castingClassFor(spell);
        publish([&] {
            fixtures::makeCasterCharacter(member(position), {characterClass, 5, {spell}, spellPoints});
            const auto category = *VornLearnedSpellRules::categoryForClass(characterClass);
            member(position).selectedSpell =
                static_cast<std::uint8_t>(*VornLearnedSpellRules::slotForSpell(category, spell));
            play.journey.party.purse->gems = gems;
        });
    }

    IndexedFrame press(const InputAction& action) { return play.press(action); }
    // Letters and digits go in as their character codes, with 8 for Backspace, 13 for Enter and 27
    // for Escape. A member key is 256 plus the position counted from zero, so 256 + 2 is the third
    // member.
    IndexedFrame key(std::uint32_t code) { return play.press(DialogKeyAction{code}); }

    // Keeps the numbers of effect requests only, in the order they were made, so other sound
    // operations do not disturb the comparisons.
    std::vector<std::uint64_t> effects() const {
        std::vector<std::uint64_t> numbers;
        for (const VornJourneySoundRequest& request : sounds) {
            if (request.operation == VornJourneySoundOperation::Effect) numbers.push_back(request.number);
        }
        return numbers;
    }
    std::string spellName(VornLearnedSpell spell) const {
        return vornLiteralText(fixtures::JourneySetupFiles::spellNames().names.at(spell));
    }

    JourneyPlay play;
    std::vector<VornJourneySoundRequest> sounds;
};

TEST(CastingDialogTest, TheCasterIsTheRememberedOneOrTheLastMemberWithASpellBook) {
    struct Case {
        const char* name;
        std::uint64_t remembered;
        std::vector<std::size_t> books;
        std::uint64_t caster;
        std::uint64_t rememberedAfter;
    };
    // A remembered position inside the party wins even without a book: the first row remembers 1
    // while the books are at 0 and 2. Position 7 lies beyond the three members, so the last book,
    // at 1, is taken and also written back. With no book the dialog shows position 0 but leaves
    // the remembered 7 alone.
    const std::vector<Case> cases{
        {"remembered inside the party", 1, {0, 2}, 1, 1},
        {"remembered beyond the party: the last book", 7, {0, 1}, 1, 1},
        {"no book anywhere: slot 0, nothing remembered", 7, {}, 0, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CastingDialogPlay p;
        for (std::size_t position : c.books) p.makeCaster(position, 10);
        // Set directly rather than through publish, because the remembered caster belongs to the
        // program state and is not among the owners the guard is built from.
        p.play.journey.program.caster = c.remembered;
        p.press(CastSpellAction{});
        ASSERT_NE(p.flow().casting, nullptr);
        EXPECT_EQ(p.flow().casting->step, 0u);
        EXPECT_EQ(p.flow().casting->caster, c.caster);
        EXPECT_EQ(p.play.journey.program.caster, c.rememberedAfter);
    }
}

TEST(CastingDialogTest, AMemberKeyChangesTheCasterAndEscapeEndsTheCast) {
    CastingDialogPlay p;
    p.makeCaster(0, 10);
    p.press(CastSpellAction{});
    ASSERT_NE(p.flow().casting, nullptr);
    p.key(256 + 2);
    EXPECT_EQ(p.flow().casting->caster, 2u);
    EXPECT_EQ(p.play.journey.program.caster, 2u);
    p.key(256 + 5);  // no sixth member: nothing changes
    EXPECT_EQ(p.flow().casting->caster, 2u);

    p.press(CancelInteractionAction{});
    // The dialog and the cast behind it are separate objects. Both must be gone, or the journey
    // would still hold a cast that no dialog can finish.
    EXPECT_EQ(p.flow().casting, nullptr);
    EXPECT_EQ(p.journey().casting, nullptr);
}

TEST(CastingDialogTest, RefusalsShowTheirScrollAndAnyKeyTakesItAway) {
    struct Case {
        const char* name;
        std::uint16_t spellPoints;
        std::uint32_t gems;
        const char* code;
        bool buzz;
    };
    constexpr VornLearnedSpell kPowerCure = 52;  // 10 spell points and 3 gems at level 5
    // Each case runs short of exactly one resource: 2 spell points against a cost of 10 with
    // plenty of gems, then 0 gems against a cost of 3 with plenty of spell points.
    for (const Case& c : {Case{"spell points", 2, 50, "SP", true}, Case{"gems", 100, 0, "gems", true}}) {
        SCOPED_TRACE(c.name);
        CastingDialogPlay p;
        p.makeCaster(0, kPowerCure, c.spellPoints, c.gems);
        p.play.journey.program.caster = 0;
        // This picture is used twice: the expected scroll is drawn over it, and the dialog must
        // return to it pixel for pixel once the scroll is dismissed.
        const IndexedFrame open = p.press(CastSpellAction{});
        const IndexedFrame refused = p.key('c');
        ASSERT_NE(p.flow().casting, nullptr);
        EXPECT_EQ(p.flow().casting->message, c.code);
        EXPECT_EQ(p.effects(), std::vector<std::uint64_t>{21});
        EXPECT_FALSE(p.journey().casting->costsSpent);

        const VornDosText& texts = castingDialogTexts();
        const std::string resource = std::string(c.code) == "SP" ? vornDosEntry(texts, "STAT_NAMES", 11)
                                                                 : vornDosEntry(texts, "CONSUMABLE_NAMES", 1);
        // The format takes the resource first and the spell second, so the first case reads "No
        // SP: " followed by the spell's name.
        const std::string text =
            vornDialogFormat(texts.scalar("NOT_ENOUGH_TO_CAST"), {resource, p.spellName(kPowerCure)});
        EXPECT_NE(text.find(p.spellName(kPowerCure)), std::string::npos);
        const IndexedFrame expected = drawVornErrorScroll(open, test::dialogFont(), text, false);
        EXPECT_EQ(refused.pixels, expected.pixels);

        // The key is used up by taking the scroll away and does nothing else.
        const IndexedFrame cleared = p.key('x');
        EXPECT_TRUE(p.flow().casting->message.empty());
        EXPECT_EQ(cleared.pixels, open.pixels);
    }
}

TEST(CastingDialogTest, ACasterWhoCannotActIsNamedAndNothingIsSpent) {
    CastingDialogPlay p;
    p.makeCaster(0, 10);
    p.publish([&] { p.member(0).conditions[static_cast<std::size_t>(VornCondition::Paralyzed)] = 1; });
    p.play.journey.program.caster = 0;
    p.press(CastSpellAction{});
    p.key('c');
    EXPECT_EQ(p.flow().casting->message, "disabled");
    // Unlike the refusals for cost, which play effect 21, this one is silent.
    EXPECT_TRUE(p.effects().empty());
    EXPECT_FALSE(p.journey().casting->costsSpent);
}

TEST(CastingDialogTest, AProjectileSpellPreflightsItsPicturesBeforeTheCast) {
    struct Case {
        VornLearnedSpell spell;
        std::vector<std::uint32_t> elements;
    };
    // Another shot than 18: the first of the book's projectile spells.
    VornLearnedSpell other = 1;
    while (other == 18 || VornLearnedSpellRules::target(other) != 3) ++other;
    // Spell 18 must have the pictures of elements 2 to 5 ready, since its element is not settled
    // at this point, while another projectile spell needs only the one for element 2.
    for (const Case& c : {Case{18, {2, 3, 4, 5}}, Case{other, {2}}}) {
        SCOPED_TRACE(static_cast<int>(c.spell));
        ASSERT_EQ(VornLearnedSpellRules::target(c.spell), 3u);
        CastingDialogPlay p;
        p.makeCaster(0, c.spell);
        p.play.journey.program.caster = 0;
        p.press(CastSpellAction{});
        // Drops what opening the dialog asked for, so the list starts with the requests made by
        // the 'c' key.
        p.play.liveAppearances.clear();
        p.key('c');
        std::vector<std::uint32_t> drawn;
        for (const VornMonsterAppearance& appearance : p.play.liveAppearances) {
            if (appearance.projectile) drawn.push_back(appearance.projectile->resource);
        }
        std::vector<std::uint32_t> expected;
        for (std::uint32_t element : c.elements) expected.push_back(vornSpellProjectile(c.spell, element, 0));
        // Only the leading requests are compared, because the cast may draw more projectiles
        // afterwards. The size check comes first, since resizing a shorter list would pad it with
        // zeros.
        ASSERT_GE(drawn.size(), expected.size());
        drawn.resize(expected.size());
        EXPECT_EQ(drawn, expected);
        EXPECT_TRUE(p.journey().casting->costsSpent);
        EXPECT_EQ(p.flow().casting->step, 4u);
    }
}

TEST(CastingDialogTest, TravelSpellsOpenTheTravelDialogInsteadOfCasting) {
    // The spells are the beacon, the walk over a number of squares and the Town Portal. For all
    // three the first 'c' only opens the question: nothing is paid and no choice is held until the
    // travel dialog is answered and the cast is issued again.
    for (VornLearnedSpell spell : {VornLearnedSpell{44}, VornLearnedSpell{69}, VornLearnedSpell{71}}) {
        SCOPED_TRACE(static_cast<int>(spell));
        CastingDialogPlay p;
        p.makeCaster(0, spell);
        p.play.journey.program.caster = 0;
        p.press(CastSpellAction{});
        p.key('c');
        ASSERT_NE(p.flow().travel, nullptr);
        EXPECT_EQ(p.flow().travel->spell, spell);
        // The travel dialog keeps the caster's roster id, while the casting dialog keeps the
        // position in the party.
        EXPECT_EQ(p.flow().travel->casterIdentity, p.play.journey.party.party.activeOrder().lanes[0]);
        EXPECT_FALSE(p.flow().travel->fromItem);
        EXPECT_EQ(p.flow().travel->input.phase, 5u);
        EXPECT_FALSE(p.journey().casting->costsSpent);
        EXPECT_FALSE(p.flow().travelChoice);
    }
}

// The travel dialog of `spell` opened by a cast of member 0.
struct TravelDialogPlay : CastingDialogPlay {
    explicit TravelDialogPlay(VornLearnedSpell spell) {
        makeCaster(0, spell);
        play.journey.program.caster = 0;
        press(CastSpellAction{});
        key('c');
        // Google Test's fatal assertions cannot be used in a constructor, so a dialog that did not
        // open is reported by throwing, before a test dereferences it.
        if (!flow().travel) throw std::runtime_error("the travel dialog did not open");
    }
};

TEST(CastingDialogTest, TheTownPortalTakesOneDigitAndRefusesATownAboveFive) {
    TravelDialogPlay p(71);
    const VornSide side = p.play.journey.camera.map.side;
    for (std::uint32_t town = 1; town <= 5; ++town) {
        // Towns count from 1 and the list from 0, so town 5 is read at index 4.
        EXPECT_EQ(p.flow().travel->destinations[town - 1],
                  "M" + std::to_string(VornLearnedSpellRules::townPortalMap(side, town).number));
    }
    p.key('3');
    p.press(TextInputAction{"4"});  // a second digit does not fit
    EXPECT_EQ(p.flow().travel->input.text, "3");
    // Stepped back for the digit taken; the refused one changes nothing.
    EXPECT_EQ(p.flow().travel->input.phase, 4u);
    p.key(8);
    EXPECT_EQ(p.flow().travel->input.text, "");

    // Enter on a town above 5 empties the field and puts the phase back to 5, where it stood
    // before typing. The dialog stays open and the cast unpaid, so another town can be typed at
    // once.
    p.key('7');
    p.key(13);
    ASSERT_NE(p.flow().travel, nullptr);
    EXPECT_EQ(p.flow().travel->input.text, "");
    EXPECT_EQ(p.flow().travel->input.phase, 5u);
    EXPECT_FALSE(p.journey().casting->costsSpent);

    p.key('5');
    p.key(13);
    // The message is streamed only when the expectation fails, which is exactly when the pointer
    // is not null.
    EXPECT_EQ(p.flow().travel, nullptr) << p.flow().travel->message;
    EXPECT_FALSE(p.flow().travelChoice);  // held for the one re-issued cast only
    ASSERT_NE(p.journey().casting, nullptr);
    EXPECT_TRUE(p.journey().casting->costsSpent);
    ASSERT_TRUE(p.journey().casting->destination);
    EXPECT_EQ(p.journey().casting->destination->map, VornLearnedSpellRules::townPortalMap(side, 5));
}

TEST(CastingDialogTest, BothBeaconSetKeysStoreTheBeaconHere) {
    for (std::uint32_t setKey : {std::uint32_t{'s'}, std::uint32_t{'t'}}) {
        SCOPED_TRACE(static_cast<char>(setKey));
        TravelDialogPlay p(44);
        // A copy taken before the key, so the stored beacon is compared with the place where the
        // spell was cast.
        const VornCamera here = p.play.journey.camera;
        p.key(setKey);
        EXPECT_EQ(p.flow().travel, nullptr);
        ASSERT_NE(p.journey().casting, nullptr);
        EXPECT_TRUE(p.journey().casting->costsSpent);
        const VornCharacter& caster = p.member(0);
        EXPECT_EQ(caster.beaconMap.get(), here.map.number);
        EXPECT_EQ(caster.beaconX.get(), here.x);
        EXPECT_EQ(caster.beaconY.get(), here.y);
    }
}

TEST(CastingDialogTest, TheBeaconDialogIgnoresOtherKeysAndDrawsItsButtons) {
    TravelDialogPlay p(44);
    const IndexedFrame before = p.play.shown;
    // This key is not among the four the dialog lists below, so it must leave the dialog open.
    p.key('x');
    EXPECT_NE(p.flow().travel, nullptr);
    const std::shared_ptr<const DialogInput> input = p.flow().travelDialogInput();
    ASSERT_NE(input, nullptr);
    EXPECT_STREQ(input->name, "RUZID");
    EXPECT_EQ(input->keys, (std::vector<std::uint32_t>{27, 's', 't', 'r'}));
    ASSERT_EQ(input->hits.size(), 2u);

    // Painting both buttons again over a copy of the open dialog must change no pixel. That holds
    // only if the same sprites were already drawn at the same places.
    IndexedFrame buttons = before;
    test::paintDialogBlock(buttons, "rizodo.riz", 2, 242, 108);
    test::paintDialogBlock(buttons, "rizodo.riz", 0, 281, 108);
    EXPECT_EQ(before.pixels, buttons.pixels);  // the buttons are already there
}

TEST(CastingDialogTest, EnterWithNothingTypedConfirmsZeroLikeEscape) {
    // Escape does not call this spell off, as cancelling the main casting dialog does. Both keys
    // answer with zero squares, so the cast goes ahead and is paid for, but has no destination.
    for (std::uint32_t confirm : {std::uint32_t{13}, std::uint32_t{27}}) {
        SCOPED_TRACE(confirm);
        TravelDialogPlay p(69);
        p.key(confirm);
        EXPECT_EQ(p.flow().travel, nullptr);
        ASSERT_NE(p.journey().casting, nullptr);
        EXPECT_TRUE(p.journey().casting->costsSpent);
        EXPECT_FALSE(p.journey().casting->destination);  // no squares: nowhere to go
    }
}

TEST(CastingDialogTest, ATownTheRuleCannotReachKeepsTheDialogOpenWithItsMessage) {
    TravelDialogPlay p(71);
    p.key('4');  // map 31 is not installed
    p.key(13);
    ASSERT_NE(p.flow().travel, nullptr);
    EXPECT_EQ(p.flow().travel->message, "Spell not supported yet");
    EXPECT_FALSE(p.journey().casting->costsSpent);
    // While a message is up the dialog accepts any key, and that key only dismisses it.
    const std::shared_ptr<const DialogInput> input = p.flow().travelDialogInput();
    EXPECT_TRUE(input->anyKey);
    EXPECT_FALSE(p.flow().nextPresentationDeadline());  // no cursor blinks under the message

    p.key('z');  // acknowledged; the typed town stays
    ASSERT_NE(p.flow().travel, nullptr);
    EXPECT_TRUE(p.flow().travel->message.empty());
    // Here the town was a valid digit and the journey rule turned it down, so the field keeps the
    // "4". A digit above 5 is instead wiped from the field.
    EXPECT_EQ(p.flow().travel->input.text, "4");
}

TEST(CastingDialogTest, TheSpellListFollowsTheCasterAndRemembersTheChosenSpell) {
    CastingDialogPlay p;
    p.makeCaster(0, 10);
    p.publish([&] {
        fixtures::makeCasterCharacter(p.member(1), {VornCharacterClass::Cleric, 5, {1, 10, 52}, 100});
        // Starts the member on a value other than the slot chosen below, so the later check passes
        // only if the 's' key wrote the choice.
        p.member(1).selectedSpell = 255;
    });
    p.play.journey.program.caster = 0;
    p.press(CastSpellAction{});
    p.key('n');
    ASSERT_EQ(p.flow().casting->step, 1u);
    const IndexedFrame first = p.play.shown;
    // Changing the caster inside the list keeps step 1 and does not fall back to the main dialog.
    p.key(256 + 1);  // another caster: the list shows its spells
    EXPECT_EQ(p.flow().casting->caster, 1u);
    EXPECT_EQ(p.flow().casting->step, 1u);
    EXPECT_NE(p.play.shown.pixels, first.pixels);

    const auto category = *VornLearnedSpellRules::categoryForClass(VornCharacterClass::Cleric);
    // The expected order comes from the same rule class, and its entries are slots in the book
    // rather than spell numbers.
    const std::vector<std::uint64_t> rows = VornLearnedSpellRules::rows(p.member(1), false, false,
                                                                        p.play.journey.camera.map);
    ASSERT_EQ(rows.size(), 3u);
    // The digits count rows from 1 and the selection from 0, so '3' selects index 2.
    p.key('3');  // the third row of the page
    ASSERT_TRUE(p.flow().casting->spellList.selected);
    EXPECT_EQ(*p.flow().casting->spellList.selected, 2u);
    p.key('s');
    EXPECT_EQ(p.flow().casting->step, 0u);
    EXPECT_FALSE(p.flow().casting->spellList.selected);
    EXPECT_EQ(p.member(1).selectedSpell.get(), rows[2]);
    EXPECT_EQ(VornLearnedSpellRules::spellForSlot(category, rows[2]), VornLearnedSpell{52});
}

TEST(CastingDialogTest, TargetAndElementAnswersHandTheCastOverAndTheDialogClosesWhenItEnds) {
    struct Case {
        const char* name;
        VornLearnedSpell spell;
        std::uint32_t askedStep;
        std::uint32_t answer;
        bool spent;  // after the answer
    };
    // The costs are taken by 'c', before the question is asked. Escape at the target question
    // gives them back, so that row ends with the full 100 spell points, yet it still passes
    // through step 4 and closes like the others.
    const std::vector<Case> cases{
        {"a member target", 10, 2, 256 + 1, true},
        {"no target: refunded", 10, 2, 27, false},
        {"an element", 55, 3, 'f', true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CastingDialogPlay p;
        p.makeCaster(0, c.spell);
        p.play.journey.program.caster = 0;
        p.press(CastSpellAction{});
        p.key('c');
        ASSERT_EQ(p.flow().casting->step, c.askedStep);
        EXPECT_TRUE(p.journey().casting->costsSpent);
        p.key('q');  // not an answer
        EXPECT_EQ(p.flow().casting->step, c.askedStep);
        p.key(c.answer);
        EXPECT_EQ(p.flow().casting->step, 4u);
        // The caster starts with makeCaster's default of 100 spell points, so anything below that
        // means the cost was kept.
        EXPECT_EQ(p.member(0).currentSp.get() < 100, c.spent);

        // The test moves the clock itself, 110 ms per pulse and at most 60 pulses, or 6.6 seconds.
        // The bound makes a cast that never ends fail the checks below instead of hanging the run.
        for (int pulse = 0; pulse < 60 && p.flow().casting; ++pulse) {
            p.play.journey.milliseconds += 110;
            if (std::optional<IndexedFrame> next = p.flow().updatePresentation()) p.play.show(*next);
        }
        EXPECT_EQ(p.flow().casting, nullptr);
        EXPECT_EQ(p.journey().casting, nullptr);
    }
}

TEST(CastingDialogTest, AnItemSpellAsksForTheItemInItsDialogAndHandsTheCastBack) {
    constexpr VornLearnedSpell kItemToGold = 39;
    CastingDialogPlay p(3, true);
    p.makeCaster(0, kItemToGold);
    p.play.journey.program.caster = 0;
    p.press(CastSpellAction{});
    p.key('c');
    ASSERT_EQ(p.flow().casting->step, 2u);
    // Chooses member 1, the one the armed region gave a weapon. The item dialog then opens on that
    // member's weapons, and the casting dialog waits at step 5.
    p.key(256 + 1);
    ASSERT_EQ(p.flow().casting->step, 5u);
    ASSERT_TRUE(p.flow().spellItemsOpen);
    EXPECT_EQ(p.flow().spellItemsSelection.member, 1u);
    EXPECT_EQ(p.flow().spellItemsSelection.category, static_cast<std::uint8_t>(VornInventoryCategory::Weapons));

    // Read as a plain number before the item is chosen, so the later comparison sees the gain.
    const std::uint32_t gold = p.play.journey.party.purse->gold.get();
    p.key('1');
    p.key('g');
    EXPECT_FALSE(p.flow().spellItemsOpen);
    ASSERT_NE(p.flow().casting, nullptr);
    EXPECT_EQ(p.flow().casting->step, 4u);
    // The gain shows that the spell really worked on the item, beyond the dialog merely closing.
    EXPECT_GT(p.play.journey.party.purse->gold.get(), gold);
}

TEST(CastingDialogTest, ATownPortalWithoutMapNamesFailsAndOpensNothing) {
    CastingDialogPlay p;
    p.makeCaster(0, 71);
    p.play.journey.program.caster = 0;
    p.press(CastSpellAction{});
    // Removed only after the main dialog is open, because the names are first needed when 'c'
    // builds the list of towns.
    p.flow().mapName = nullptr;
    // Calls the flow's handler directly so the exception reaches the helper that reads its
    // message. The input generation is read when the lambda runs, so it is the current one.
    const auto cast = [&] { p.flow().handle(DialogKeyAction{'c'}, p.flow().journeyInputGeneration, p.play.seal); };
    EXPECT_EQ(test::thrownBy(cast), "Travel map name provider missing");
    // The failure must leave no half-built travel dialog behind and must not charge the caster.
    EXPECT_EQ(p.flow().travel, nullptr);
    EXPECT_FALSE(p.journey().casting->costsSpent);
}

}  // namespace
}  // namespace kestrin
