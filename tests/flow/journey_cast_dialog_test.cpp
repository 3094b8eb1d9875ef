// The combat cast dialog over a real journey with an attached fight: the
// decoding of every player input against the shown cast view, the
// authorisation of the dialog frame and its single use, the Quick Fight cast
// with its refusals, the dialog's own refusals and the Quick Fight setting.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "flow/journey/encounter_flow.h"
#include "input/input_keys.h"
#include "model/party_state.h"
#include "model/spell_rules.h"
#include "model/world.h"
#include "support/flow/journey_setup.h"
#include "support/rules/combat_journey.h"

namespace kestrin {
namespace {

using fixtures::CombatJourney;
using fixtures::FlowJourney;
using Input = VornCombatCastInput;
using Answer = VornEncounterFlow::CastDialogInput;

// A begun fight in a developer journey of two members whose first member,
// a Cleric with `spells`, `spellPoints` and 50 gems, acts first (Speed 30
// against a walker of speed 1) and remembers `remembered`.
struct CastDialogFight {
    // The spells, spell points, gems and speed are written after build() has made the journey and
    // before the fight is engaged, attached and begun, so that the fight starts from them.
    CastDialogFight(std::vector<std::uint8_t> spells, std::uint8_t remembered, std::uint16_t spellPoints = 100,
                    VornCharacterClass casterClass = VornCharacterClass::Cleric)
        : journey(fixtures::JourneyStart::DeveloperJourney,
                  fixtures::combatJourneyRegion(2, fixtures::CasterFight::slowWalkerRegion())) {
        journey.build();
        const std::uint8_t caster = journey.party.party.members[0];
        VornCharacter& hero = journey.party.roster.at(caster);
        fixtures::makeCasterCharacter(hero, {casterClass, 5, std::move(spells), spellPoints});
        // selectedSpell holds a slot of the class's spell category, not a spell id. An id without
        // a slot there is stored unchanged, so a case may also remember a number that names no
        // spell of the class.
        const auto category = VornLearnedSpellRules::categoryForClass(casterClass).value();
        hero.selectedSpell =
            static_cast<std::uint8_t>(VornLearnedSpellRules::slotForSpell(category, remembered).value_or(remembered));
        journey.party.purse->gems = 50;
        journey.party.roster.combatInputs[caster]->speedPermanent = 30;
        fixtures::engageJourney(journey);
        combat = &fixtures::attachCombat(journey);
        // The status, the phase and the acting participant are all checked, because a first turn
        // that went to a walker or to the second member would otherwise surface later as failures
        // unrelated to the tested rule.
        const VornCombatResult begun = combat->beginCombat(combat->ticket());
        if (begun.status != 2u || combat->phase() != 1u || combat->participant() != 0) {
            throw std::runtime_error("the cast dialog fight expects the caster to act first");
        }
    }

    VornEncounterFlow& flow() { return *journey.flow; }

    // Authorises a fresh frame under the flow's Ticket with the next work
    // identity and returns the frame.
    std::shared_ptr<const IndexedFrame> authorize() {
        // Each call makes a new frame object and counts work up before using it, so the first
        // authorisation carries 1 and not 0, which the flow refuses. Both values are kept for
        // respond() to send back.
        frame = std::make_shared<const IndexedFrame>();
        flow().authorizeCombatCastFrame(flow().ticket(), ++work, frame);
        return frame;
    }
    // Sends back the stored work and frame without authorising anything. The last argument is the
    // source of the spell names; it is left empty here, and a test that needs another source has
    // to call the flow directly.
    bool respond(const InputAction& action) { return flow().respondCombatCast(action, work, frame, {}); }
    // Authorises a frame and answers it.
    bool answer(const InputAction& action) {
        authorize();
        return respond(action);
    }
    // True only while ticket, frame and work are all set. An EXPECT_FALSE on it therefore passes
    // as soon as one of the three is cleared; it does not prove that all of them are.
    bool authorized() const {
        return journey.flow->castTicket.has_value() && journey.flow->castFrame != nullptr && journey.flow->castWork != 0;
    }

    FlowJourney journey;
    // Refers to the fight that attachCombat returned by reference; this struct does not own it and
    // does not delete it.
    VornCombat* combat = nullptr;
    std::shared_ptr<const IndexedFrame> frame;
    std::uint64_t work = 0;
};

// Sets the stage and the message and leaves the rest at its defaults. The stages used below are 0
// for the spell list, 2 for the chosen spell, 3 for the member choice, 8 for the outcome, 9 for
// the element choice and 10 for the item choice. A message that is not empty is something the
// player still has to confirm, and it changes how the same key is decoded.
VornCombatCastView castDialogView(std::uint32_t stage, std::string message = {}) {
    VornCombatCastView view;
    view.stage = stage;
    view.message = std::move(message);
    return view;
}

TEST(VornEncounterFlowCastDialog, decodesInputsAgainstTheShownStep) {
    // An empty expected value means that the input has no meaning at that step. participants is a
    // bit mask of party slots, bit 0 for the first, and its default 0x3F puts six slots in the
    // fight.
    struct Case {
        const char* name;
        InputAction action;
        VornCombatCastView view;
        std::optional<Answer> expected;
        std::uint8_t participants = 0x3F;
    };
    const auto key = [](std::uint32_t code) { return InputAction{DialogKeyAction{code}}; };
    // The message stays empty here: the information alone is enough to make an outcome count as
    // unread, so that Escape and even a turn acknowledge it.
    VornCombatCastView unread = castDialogView(8);
    unread.information = VornSpellInformation{};
    // Item keys are 2000 plus the item: 2035 gives 35, 2036 is already outside, and 2000 means
    // nothing away from the item choice. Row digits count from 1, with 0 as the tenth, so '1'
    // gives row 0 and '0' gives row 9. Members are counted among the participants: with the mask
    // 0b101 the second participant is slot 2, so F2 gives 2 and F3 gives nothing; with 0b110
    // choice 0 gives slot 1. The letter c depends on the step: element 2 on stage 9, Cast on stage
    // 2, nothing on the list.
    const std::vector<Case> cases = {
        {"Escape on the list", key(InputKey::Escape), castDialogView(0), Answer{Input::Decline}},
        {"Escape on the chosen spell", key(InputKey::Escape), castDialogView(2), Answer{Input::Decline}},
        {"Escape on the member choice", key(InputKey::Escape), castDialogView(3), Answer{Input::Decline}},
        {"Escape on the element choice", key(InputKey::Escape), castDialogView(9), Answer{Input::Decline}},
        {"Escape on the item choice", key(InputKey::Escape), castDialogView(10), Answer{Input::Decline}},
        {"Escape on a read outcome", key(InputKey::Escape), castDialogView(8), Answer{Input::Decline}},
        {"Escape on an outcome message", key(InputKey::Escape), castDialogView(8, "engaged"), Answer{Input::Cast}},
        {"Escape on an information screen", key(InputKey::Escape), unread, Answer{Input::Cast}},
        {"a turn on an unread outcome", InputAction{NavigationAction{NavigationAction::TurnLeft}}, unread,
         Answer{Input::Cast}},
        {"n", key('n'), castDialogView(2), Answer{Input::NewSpell}},
        {"up", key(InputKey::Up), castDialogView(0), Answer{Input::ScrollUp}},
        {"down", key(InputKey::Down), castDialogView(0), Answer{Input::ScrollDown}},
        {"page up", key(InputKey::PageUp), castDialogView(0), Answer{Input::PageUp}},
        {"page down", key(InputKey::PageDown), castDialogView(0), Answer{Input::PageDown}},
        {"an item key", key(2035), castDialogView(10), Answer{Input::ChooseItem, 35}},
        {"an item key elsewhere", key(2000), castDialogView(0), std::nullopt},
        {"past the item keys", key(2036), castDialogView(10), std::nullopt},
        {"fire", key('f'), castDialogView(9), Answer{Input::ChooseElement, 0}},
        {"cold is c on the element choice", key('c'), castDialogView(9), Answer{Input::ChooseElement, 2}},
        {"c casts the chosen spell", key('c'), castDialogView(2), Answer{Input::Cast}},
        {"c on the list", key('c'), castDialogView(0), std::nullopt},
        {"s accepts a row", key('s'), castDialogView(0), Answer{Input::AcceptRow}},
        {"Enter accepts a row", key(InputKey::Enter), castDialogView(0), Answer{Input::AcceptRow}},
        {"1 selects the first row", key('1'), castDialogView(0), Answer{Input::SelectRow, 0}},
        {"0 selects the tenth row", key('0'), castDialogView(0), Answer{Input::SelectRow, 9}},
        {"a digit on the chosen spell", key('1'), castDialogView(2), std::nullopt},
        {"F2 names the second participant", key(InputKey::F2), castDialogView(3), Answer{Input::ChooseMember, 2},
         0b101},
        {"F3 past the participants", key(InputKey::F3), castDialogView(3), std::nullopt, 0b101},
        {"a member choice", InputAction{SelectMemberAction{0}}, castDialogView(3), Answer{Input::ChooseMember, 1},
         0b110},
        {"a member choice on the list", InputAction{SelectMemberAction{0}}, castDialogView(0), std::nullopt},
        {"a target", InputAction{SelectCombatTargetAction{2}}, castDialogView(1), Answer{static_cast<Input>(6), 2}},
        {"an inventory slot", InputAction{SelectInventorySlotAction{4}}, castDialogView(1),
         Answer{static_cast<Input>(6), 4}},
        {"acknowledging a read outcome", InputAction{AcknowledgeAction{}}, castDialogView(8), Answer{Input::Cast}},
        {"interacting on a read outcome", InputAction{InteractionAction{}}, castDialogView(8), Answer{Input::Cast}},
        {"acknowledging the chosen spell", InputAction{AcknowledgeAction{}}, castDialogView(2), std::nullopt},
        {"cancelling", InputAction{CancelInteractionAction{}}, castDialogView(9), Answer{Input::Decline}},
        {"forward", InputAction{NavigationAction{NavigationAction::Forward}}, castDialogView(3),
         Answer{Input::ScrollUp}},
        {"back", InputAction{NavigationAction{NavigationAction::Back}}, castDialogView(3), Answer{Input::ScrollDown}},
        {"a turn", InputAction{NavigationAction{NavigationAction::TurnLeft}}, castDialogView(3), std::nullopt},
        {"an unlisted key", key('z'), castDialogView(2), std::nullopt},
        {"an unlisted key confirms a message", key('z'), castDialogView(2, "SP"), Answer{Input::Cast}},
        {"Quick Fight on a shown view", InputAction{QuickFightAction{}}, castDialogView(2), std::nullopt},
        {"Quick Fight confirms a message", InputAction{QuickFightAction{}}, castDialogView(0, "gems"),
         Answer{Input::Cast}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The decoder is called on the class, with no journey or fight behind it, so a new rule
        // can be covered by adding a row above. Two empty optionals compare equal, which is how
        // the undecoded inputs pass.
        EXPECT_EQ(VornEncounterFlow::castDialogInput(c.action, c.view, c.participants), c.expected);
    }
}

TEST(VornEncounterFlowCastDialog, authorisationNeedsACurrentFightFrameAndWork) {
    // A journey without a fight. Its ticket is current and the work and frame are valid, so the
    // missing fight is the only reason left for the refusal.
    FlowJourney outside;
    outside.build();
    const auto frame = std::make_shared<const IndexedFrame>();
    // Runs one authorisation that must fail. The refusal is a logic_error with this exact text
    // whatever the cause, so the arguments at each call, not the message, tell the causes apart.
    // An exception of another type is not caught here and fails the test.
    const auto unavailable = [](const std::function<void()>& authorize) {
        try {
            authorize();
            ADD_FAILURE() << "authorised";
        } catch (const std::logic_error& error) {
            EXPECT_STREQ(error.what(), "Combat cast frame unavailable");
        }
    };
    unavailable([&] { outside.flow->authorizeCombatCastFrame(outside.flow->ticket(), 1, frame); });

    CastDialogFight fight({10}, 10);
    VornEncounterFlow& flow = fight.flow();
    const VornEncounterFlow::Ticket ticket = flow.ticket();
    // Zero work and a null frame are refused one at a time under a current ticket; castWork 0 and
    // a null castFrame are the values that authorized() reads as no authorisation.
    unavailable([&] { flow.authorizeCombatCastFrame(ticket, 0, frame); });
    unavailable([&] { flow.authorizeCombatCastFrame(ticket, 1, nullptr); });
    VornEncounterFlow::Ticket stale = ticket;
    // One generation off is enough to make the ticket stale.
    ++stale.flowGeneration;
    unavailable([&] { flow.authorizeCombatCastFrame(stale, 1, frame); });
    // The three refusals on this fight stored nothing that could be answered later.
    EXPECT_FALSE(fight.authorized());

    flow.authorizeCombatCastFrame(ticket, 7, frame);
    EXPECT_EQ(flow.castTicket, ticket);
    EXPECT_EQ(flow.castFrame, frame);
    // The flow keeps the caller's own work identity, 7 here, and does not number the frames
    // itself.
    EXPECT_EQ(flow.castWork, 7u);
}

TEST(VornEncounterFlowCastDialog, onlyTheAuthorisedFrameIsAnsweredAndOnlyOnce) {
    CastDialogFight fight({10}, 10);
    VornEncounterFlow& flow = fight.flow();
    const auto frame = fight.authorize();
    // Default-constructed just like the authorised frame, so the two differ only as objects. The
    // refusal below shows that the frame is matched by identity and not by its picture.
    const auto other = std::make_shared<const IndexedFrame>();
    const CastSpellAction cast;

    EXPECT_FALSE(flow.respondCombatCast(cast, fight.work, other, {}));
    EXPECT_FALSE(flow.respondCombatCast(cast, fight.work + 1, frame, {}));
    // While the flow is busy even a fully matching answer is refused. The flag is put back at once
    // so that the next refusal has its own cause.
    flow.busy = true;
    EXPECT_FALSE(flow.respondCombatCast(cast, fight.work, frame, {}));
    flow.busy = false;
    // Outside a view only Cast and Quick Fight begin a cast.
    EXPECT_FALSE(flow.respondCombatCast(DialogKeyAction{'c'}, fight.work, frame, {}));
    // The four refused answers did not use up the authorisation, so a correct answer may still
    // follow them.
    EXPECT_TRUE(fight.authorized());
    EXPECT_FALSE(fight.combat->cast().has_value());

    // A step of the fight since the frame was drawn makes the answer stale.
    const VornEncounterFlow::Ticket drawn = *flow.castTicket;
    // Changing the second member's Quick Fight setting moves the flow's ticket on, while
    // castTicket keeps the one from the time of the authorisation.
    ASSERT_TRUE(flow.configureQuickFight(flow.ticket(), 1));
    EXPECT_FALSE(flow.respondCombatCast(cast, fight.work, frame, {}));
    // The stale answer leaves the old authorisation in place and does not renew it. The frame must
    // be authorised again under the current ticket, and the same frame and work may be used for
    // that.
    EXPECT_EQ(flow.castTicket, drawn);
    flow.authorizeCombatCastFrame(flow.ticket(), fight.work, frame);

    // A new cast starts without the last cast's projectile.
    flow.castProjectile = VornProjectileAppearance{};
    EXPECT_TRUE(flow.respondCombatCast(cast, fight.work, frame, {}));
    EXPECT_FALSE(flow.castProjectile.has_value());
    EXPECT_FALSE(fight.authorized());
    ASSERT_TRUE(fight.combat->cast().has_value());
    // Cast opens the dialog at the chosen spell and skips the list, since the caster remembers a
    // spell from the book.
    EXPECT_EQ(fight.combat->cast()->stage, 2u);
    EXPECT_FALSE(flow.busy);
    // The authorisation was used up.
    EXPECT_FALSE(flow.respondCombatCast(DialogKeyAction{InputKey::Escape}, fight.work, frame, {}));
    // Had the Escape been accepted, it would have cancelled the cast at stage 2, so the open cast
    // proves the refusal.
    EXPECT_TRUE(fight.combat->cast().has_value());
}

TEST(VornEncounterFlowCastDialog, escapeCancelsAndUnlistedAnswersAreRefusedToThePlayer) {
    CastDialogFight fight({10}, 10);
    VornEncounterFlow& flow = fight.flow();
    ASSERT_TRUE(fight.answer(CastSpellAction{}));
    ASSERT_EQ(fight.combat->cast()->stage, 2u);

    // Up on the chosen spell is decoded, and the fight refuses it.
    EXPECT_TRUE(fight.answer(DialogKeyAction{InputKey::Up}));
    // The answer above returned true although the fight refused the input: true means that the
    // dialog took the input, and the refusal reaches the player only as this message.
    EXPECT_EQ(flow.combatMessage, "This spell is not supported yet here.");
    // A refused input uses up its frame too, so each further answer needs a fresh authorisation,
    // which answer() makes.
    EXPECT_FALSE(fight.authorized());

    // n goes back to the list, which clears the message.
    EXPECT_TRUE(fight.answer(DialogKeyAction{'n'}));
    EXPECT_EQ(fight.combat->cast()->stage, 0u);
    EXPECT_EQ(flow.combatMessage, "");

    // Escape goes back one step at a time: from the list to the chosen spell, and only from there
    // out of the cast. It works this way because no message is showing; with one, Escape would
    // decode as Cast.
    EXPECT_TRUE(fight.answer(DialogKeyAction{InputKey::Escape}));
    EXPECT_EQ(fight.combat->cast()->stage, 2u);
    EXPECT_TRUE(fight.answer(DialogKeyAction{InputKey::Escape}));
    EXPECT_FALSE(fight.combat->cast().has_value());
    // Cancelling leaves the fight in the phase it began in, so the caster can still act.
    EXPECT_EQ(fight.combat->phase(), 1u);
    EXPECT_TRUE(flow.combatScheduled);
}

TEST(VornEncounterFlowCastDialog, quickFightCastRefusalsSpendTheTurn) {
    // spent tells whether the refusal costs the member the turn and plays the refusal sound. The
    // two go together in these cases, so one field serves both checks.
    struct Case {
        const char* name;
        std::uint16_t spellPoints;
        std::uint8_t remembered;
        std::string message;
        bool spent;
    };
    // No spell points and no remembered spell both cost the turn, the second without a word to the
    // player. A spell outside the book brings a message but leaves the turn with the caster.
    const std::vector<Case> cases = {
        {"without spell points", 0, 10, "Quick Fight Cast: not enough Spell Points", true},
        {"without a remembered spell", 100, 255, "", true},
        {"a spell outside the book", 100, 7, "Quick Fight Cast: spell not supported yet", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CastDialogFight fight({10}, c.remembered, c.spellPoints);
        VornEncounterFlow& flow = fight.flow();
        // A marker text, so that the case with an empty message proves that the old one was
        // cleared and not merely that none was ever set.
        flow.combatMessage = "before";
        // Drops what the start of the fight may have played, so the last sound checked below
        // belongs to this answer.
        fight.journey.sounds.clear();
        EXPECT_TRUE(fight.answer(QuickFightAction{}));
        EXPECT_EQ(flow.combatMessage, c.message);
        EXPECT_FALSE(fight.combat->cast().has_value());
        EXPECT_FALSE(fight.authorized());
        // The whole request is compared, including the flow's lastFineTime as it stands after the
        // answer. The empty check comes first because back() on an empty list is undefined.
        const bool refusedSound =
            !fight.journey.sounds.empty() &&
            fight.journey.sounds.back() == VornJourneySoundRequest{VornJourneySoundOperation::Effect, 21,
                                                                   flow.lastFineTime, {}, VornSceneArchive::Vorn,
                                                                   fight.journey.party.soundOptions.get()};
        EXPECT_EQ(refusedSound, c.spent);
        if (c.spent) {
            // The turn is spent as a cast that could not be made.
            EXPECT_EQ(fight.combat->result().operation, static_cast<std::uint32_t>(VornCombatOperation::Cast));
            EXPECT_EQ(fight.combat->result().participant, 0);
            // Who comes next depends on the turn order, so it is enough that the fight left this
            // phase or that the turn passed to another participant.
            EXPECT_TRUE(fight.combat->phase() != 1u || fight.combat->participant() != 0);
            EXPECT_TRUE(flow.combatScheduled);
        } else {
            EXPECT_EQ(fight.combat->phase(), 1u);
            EXPECT_EQ(fight.combat->participant(), 0);
        }
    }
}

TEST(VornEncounterFlowCastDialog, quickFightCastConfirmsTheRememberedSpell) {
    CastDialogFight fight({10}, 10);
    VornEncounterFlow& flow = fight.flow();
    // Copied as a plain number before the cast, because the member's own field changes when the
    // spell is paid for.
    const std::uint32_t spellPoints = fight.journey.party.party.member(fight.journey.party.roster, 0).currentSp;
    // One Quick Fight answer both opens the cast and confirms the spell, where CastSpellAction
    // stops at stage 2 and waits for a second answer.
    ASSERT_TRUE(fight.answer(QuickFightAction{}));
    ASSERT_TRUE(fight.combat->cast().has_value());
    // Paid at once, waiting for its member.
    EXPECT_EQ(fight.combat->cast()->stage, 3u);
    EXPECT_TRUE(fight.combat->cast()->paid);
    EXPECT_LT(fight.journey.party.party.member(fight.journey.party.roster, 0).currentSp.get(), spellPoints);

    // The second member takes the spell; the outcome has nothing to read,
    // so the flow finishes the cast and the next member's turn begins.
    ASSERT_TRUE(fight.answer(SelectMemberAction{1}));
    EXPECT_FALSE(fight.combat->cast().has_value());
    EXPECT_EQ(fight.combat->phase(), 1u);
    // Unlike a cancelled cast, the finished one has used the caster's turn.
    EXPECT_EQ(fight.combat->participant(), 1);
    EXPECT_TRUE(flow.combatScheduled);
    EXPECT_FALSE(flow.castProjectile.has_value());
}

TEST(VornEncounterFlowCastDialog, anUnreadOutcomeTakesAnyInputAsItsAcknowledgement) {
    // Identify Monster shows an information screen once its flight is over.
    CastDialogFight fight({34}, 34, 100, VornCharacterClass::Sorcerer);
    VornEncounterFlow& flow = fight.flow();
    ASSERT_TRUE(fight.answer(QuickFightAction{}));
    std::uint64_t frame = 0;
    // Runs the flight until the outcome at stage 8. The limit of 40 frames of 200 ms, 8 seconds of
    // journey time, turns a flight that never ends into a failed assertion instead of a hanging
    // test.
    while (fight.combat->cast().has_value() && fight.combat->cast()->stage != 8 && frame < 40) {
        fight.journey.milliseconds += 200;
        // The frame is reported as shown before the idle pulse, and each pulse gets a new number,
        // because the flow services the fight only once per frame number.
        flow.presented(flow.ticket());
        flow.idle(++frame);
    }
    // The loop also stops when the cast is gone or the limit is reached. Only a cast that is still
    // open and has its information reaches the acknowledgement.
    ASSERT_TRUE(fight.combat->cast().has_value());
    ASSERT_TRUE(fight.combat->cast()->information.has_value());

    // A key the dialog does not know acknowledges it, and the cast ends.
    EXPECT_TRUE(fight.answer(DialogKeyAction{'z'}));
    EXPECT_FALSE(fight.combat->cast().has_value());
    EXPECT_NE(fight.combat->phase(), 2u);
    EXPECT_EQ(flow.combatMessage, "");
}

TEST(VornEncounterFlowCastDialog, aSpellThatCannotBePreparedMayBeTriedAgain) {
    CastDialogFight fight({10}, 10);
    VornEncounterFlow& flow = fight.flow();
    // Takes the place of the spell name source and fails, which makes the preparation of the cast
    // throw before a cast is open.
    const auto unnamed = []() -> VornLearnedSpellNames { throw std::runtime_error("no spell names"); };
    fight.authorize();
    // Calls the flow directly because respond() always passes an empty name source. The answer
    // still returns true: the flow catches the exception and turns it into the message below.
    EXPECT_TRUE(flow.respondCombatCast(CastSpellAction{}, fight.work, fight.frame, unnamed));
    EXPECT_EQ(flow.combatMessage, "Unable to prepare the spell. Press C to retry.");
    EXPECT_FALSE(fight.combat->cast().has_value());
    EXPECT_FALSE(fight.authorized());

    // The failed attempt used up its frame, so the retry goes through answer(), which authorises a
    // new one. Success also clears the message.
    ASSERT_TRUE(fight.answer(CastSpellAction{}));
    EXPECT_EQ(flow.combatMessage, "");
    EXPECT_TRUE(fight.combat->cast().has_value());
}

TEST(VornEncounterFlowCastDialog, quickFightSettingNeedsACurrentTicket) {
    CastDialogFight fight({10}, 10);
    VornEncounterFlow& flow = fight.flow();
    // A reference to the live member, so the later reads see the setting change, while before is a
    // copy of its value.
    const VornCharacter& second = fight.journey.party.party.member(fight.journey.party.roster, 1);
    const auto before = second.quickFightOption.get();
    VornEncounterFlow::Ticket stale = flow.ticket();
    ++stale.flowGeneration;
    // A stale ticket and a busy flow are each refused on their own, and the setting is read once
    // after both to show that neither touched it.
    EXPECT_FALSE(flow.configureQuickFight(stale, 1));
    flow.busy = true;
    EXPECT_FALSE(flow.configureQuickFight(flow.ticket(), 1));
    flow.busy = false;
    EXPECT_EQ(second.quickFightOption.get(), before);

    // The setting names the lane whose choice moves on.
    EXPECT_TRUE(flow.configureQuickFight(flow.ticket(), 1));
    // The four choices run in a circle from 0 to 3, so a member at 3 goes back to 0.
    EXPECT_EQ(second.quickFightOption.get(), (before + 1) % 4);
    // A lane outside the party is refused by the fight.
    EXPECT_FALSE(flow.configureQuickFight(flow.ticket(), 6));
}

}  // namespace
}  // namespace kestrin
