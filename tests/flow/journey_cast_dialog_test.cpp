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
    CastDialogFight(std::vector<std::uint8_t> spells, std::uint8_t remembered, std::uint16_t spellPoints = 100)
        : journey(fixtures::JourneyStart::DeveloperJourney,
                  fixtures::combatRegion(fixtures::CasterFight::slowWalkerRegion(), 2)) {
        journey.build();
        const std::uint8_t caster = journey.party.party.members[0];
        VornCharacter& hero = journey.party.roster.at(caster);
        fixtures::makeCasterCharacter(hero, {VornCharacterClass::Cleric, 5, std::move(spells), spellPoints});
        hero.selectedSpell = static_cast<std::uint8_t>(
            VornLearnedSpellRules::slotForSpell(VornSpellCategory::Clerical, remembered).value_or(remembered));
        journey.party.purse->gems = 50;
        journey.party.roster.combatInputs[caster]->speedPermanent = 30;
        fixtures::engageJourney(journey);
        combat = &fixtures::attachCombat(journey);
        const VornCombatResult begun = combat->beginCombat(combat->ticket());
        if (begun.status != 2u || combat->phase() != 1u || combat->participant() != 0) {
            throw std::runtime_error("the cast dialog fight expects the caster to act first");
        }
    }

    VornEncounterFlow& flow() { return *journey.flow; }

    // Authorises a fresh frame under the flow's Ticket with the next work
    // identity and returns the frame.
    std::shared_ptr<const IndexedFrame> authorize() {
        frame = std::make_shared<const IndexedFrame>();
        flow().authorizeCombatCastFrame(flow().ticket(), ++work, frame);
        return frame;
    }
    bool respond(const InputAction& action) { return flow().respondCombatCast(action, work, frame, {}); }
    // Authorises a frame and answers it.
    bool answer(const InputAction& action) {
        authorize();
        return respond(action);
    }
    bool authorized() const {
        return journey.flow->castTicket.has_value() && journey.flow->castFrame != nullptr && journey.flow->castWork != 0;
    }

    FlowJourney journey;
    VornCombat* combat = nullptr;
    std::shared_ptr<const IndexedFrame> frame;
    std::uint64_t work = 0;
};

VornCombatCastView castDialogView(std::uint32_t stage, std::string message = {}) {
    VornCombatCastView view;
    view.stage = stage;
    view.message = std::move(message);
    return view;
}

TEST(VornEncounterFlowCastDialog, decodesInputsAgainstTheShownStep) {
    struct Case {
        const char* name;
        InputAction action;
        VornCombatCastView view;
        std::optional<Answer> expected;
        std::uint8_t participants = 0x3F;
    };
    const auto key = [](std::uint32_t code) { return InputAction{DialogKeyAction{code}}; };
    VornCombatCastView unread = castDialogView(8);
    unread.information = VornSpellInformation{};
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
        EXPECT_EQ(VornEncounterFlow::castDialogInput(c.action, c.view, c.participants), c.expected);
    }
}

TEST(VornEncounterFlowCastDialog, authorisationNeedsACurrentFightFrameAndWork) {
    FlowJourney outside;
    outside.build();
    const auto frame = std::make_shared<const IndexedFrame>();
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
    unavailable([&] { flow.authorizeCombatCastFrame(ticket, 0, frame); });
    unavailable([&] { flow.authorizeCombatCastFrame(ticket, 1, nullptr); });
    VornEncounterFlow::Ticket stale = ticket;
    ++stale.flowGeneration;
    unavailable([&] { flow.authorizeCombatCastFrame(stale, 1, frame); });
    EXPECT_FALSE(fight.authorized());

    flow.authorizeCombatCastFrame(ticket, 7, frame);
    EXPECT_EQ(flow.castTicket, ticket);
    EXPECT_EQ(flow.castFrame, frame);
    EXPECT_EQ(flow.castWork, 7u);
}

}  // namespace
}  // namespace kestrin
