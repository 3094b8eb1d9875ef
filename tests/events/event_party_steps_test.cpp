// The member-selection and value kinds run through the interpreter: SetChar,
// SelectRandomChar, SetVar, ItemType and GiveEnchanted, with their draws
// replayed from copied random states and their refusals.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "events/event_interpreter.h"
#include "events/event_party_steps.h"
#include "model/game_flags.h"
#include "model/party_state.h"
#include "model/world.h"
#include "rules/combat_random.h"
#include "support/events/detached_event.h"
#include "support/events/event_file.h"
#include "support/events/execution_state.h"
#include "support/model/world_loaders.h"

namespace kestrin {
namespace {

using fixtures::EvtKey;
using fixtures::EvtRecord;
using fixtures::kExecutionMap;
using PartyStepKind = VornEventExecutionErrorKind;

// Each rig is seeded with this state and the expected draws are computed by replaying it, so
// another seed would change which member is picked without changing the assertions.
constexpr std::uint32_t kPartyStepsSeed = 0x13579BDFu;

VornJourneyRandomState partyStepsRandom() {
    VornJourneyRandomState random;
    random.valid = true;
    random.state = kPartyStepsSeed;
    return random;
}

// The detached event world with its own retained random state (or a live
// one), running the given records on map 3 with the one text "shown".
struct PartyStepsRig : fixtures::DetachedEventRig {
    // The random state is installed in both kinds of world, so a plain world's refusal to draw
    // comes from its not being detached and not from an absent state.
    explicit PartyStepsRig(std::vector<EvtRecord> eventRecords, bool detached = true) {
        records[kExecutionMap] = std::move(eventRecords);
        world->detached = detached;
        world->session.gameplayRandom = partyStepsRandom();
        textFile.identity = kExecutionMap;
        textFile.present = true;
        textFile.strings = {"shown"};
        // The callback ignores the map it is asked for and returns a copy of the current textFile.
        // It captures this, so a rig must not be copied or moved once built.
        texts = [this](VornMapIdentity) { return textFile; };
    }

    // The slot is a roster index, not a position in the party: with members {2, 5, 7}, position 1
    // is slot 5.
    std::uint16_t hp(std::size_t slot) const { return party.roster.characters[slot].currentHp; }

    VornEventTextFile textFile;
};

EvtKey partyStepAt(std::uint8_t line) { return {3, 4, 4, line}; }

// A display that suspends the event, so a test can read its state.
EvtRecord partyStepsPause(std::uint8_t line) { return fixtures::evtDisplay(partyStepAt(line), 0x01, 0); }
EvtRecord partySetChar(std::uint8_t line, std::uint8_t value) { return {3, 4, 4, line, 0x0F, {value}}; }
EvtRecord partySetVar(std::uint8_t line, std::uint8_t action, std::uint8_t value) {
    return {3, 4, 4, line, 0x1B, {action, value}};
}
EvtRecord partyGiveEnchanted(std::uint8_t line, std::vector<std::uint8_t> operands) {
    return {3, 4, 4, line, 0x2C, std::move(operands)};
}

// Expects a suspended result. An error adds its own message as a failure before the null check
// fails as well. gtest's fatal assertions need a void function, so this one records non-fatal
// failures and hands back a default state, which keeps the caller from reading through null.
VornEventExecutionState partyStepsState(const VornEventExecutionResult& result) {
    if (const auto* error = std::get_if<VornEventExecutionError>(&result)) ADD_FAILURE() << error->message;
    const auto* suspended = std::get_if<VornEventExecutionSuspended>(&result);
    EXPECT_NE(suspended, nullptr) << "result index " << result.index();
    return suspended != nullptr ? suspended->state : VornEventExecutionState{};
}

// The counterpart for refusals: a result that is not an error fails here with its variant index,
// and the caller goes on with a default error.
VornEventExecutionError partyStepsError(const VornEventExecutionResult& result) {
    const auto* error = std::get_if<VornEventExecutionError>(&result);
    EXPECT_NE(error, nullptr) << "result index " << result.index();
    return error != nullptr ? *error : VornEventExecutionError{};
}

TEST(EventPartySteps, setCharChoosesWhomSetVarChanges) {
    // SetChar 0: every member; SetVar 8 sets hit points.
    PartyStepsRig all({partySetChar(0, 0), partySetVar(1, 8, 77), partyStepsPause(2)});
    // begin() runs up to the display, so both effects have happened when it returns. SetVar writes
    // to the rig's party, which is why hp() shows the change while the event is suspended.
    const VornEventExecutionState everyone = partyStepsState(all.begin());
    EXPECT_TRUE(everyone.allMembers);
    EXPECT_EQ(everyone.setCharValue, 0);
    EXPECT_EQ(all.hp(2), 77);
    EXPECT_EQ(all.hp(5), 77);
    EXPECT_EQ(all.hp(7), 77);

    // SetChar 3 and SetChar 0xFE change the selection byte alone.
    for (std::uint8_t selection : {std::uint8_t{3}, std::uint8_t{0xFE}}) {
        // allMembers stays false and selectedMember stays 0, so SetVar writes to party position 0.
        // That is slot 2, and slot 5 must keep its own hit points. The check on slot 5 works
        // because the fixture does not start it at 12.
        PartyStepsRig one({partySetChar(0, selection), partySetVar(1, 8, 12), partyStepsPause(2)});
        const VornEventExecutionState state = partyStepsState(one.begin());
        EXPECT_FALSE(state.allMembers);
        EXPECT_EQ(state.setCharValue, selection);
        EXPECT_EQ(state.selectedMember, 0u);
        EXPECT_EQ(one.hp(2), 12);
        EXPECT_NE(one.hp(5), 12);
        EXPECT_EQ(state.address.line, 3u);  // past the display
    }
}

TEST(EventPartySteps, randomSelectionsReplayFromTheRetainedState) {
    struct Case {
        const char* name;
        EvtRecord record;
        std::vector<std::uint8_t> members;
    };
    const Case cases[] = {
        {"SetChar 7", partySetChar(0, 7), {2, 5, 7}},
        {"SelectRandomChar", {3, 4, 4, 0, 0x2B, {}}, {2, 5, 7}},
        {"SelectRandomChar alone", {3, 4, 4, 0, 0x2B, {}}, {5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetChar 0 comes first so that allMembers is set before the draw; the check for false
        // further down then shows that a random selection clears it.
        PartyStepsRig rig({partySetChar(0, 0), c.record, partySetVar(2, 8, 33), partyStepsPause(3)});
        rig.records[kExecutionMap][1].line = 1;
        rig.party.party.members = c.members;
        const VornEventExecutionState state = partyStepsState(rig.begin());

        // Draws the same number from a fresh copy of the seed. The range is 1 to the member count
        // inclusive and the stored position counts from 0, so with {2, 5, 7} a draw of 3 means
        // position 2, slot 7.
        VornCombatRandom replay(partyStepsRandom());
        const std::uint32_t drawn = replay.range(1, static_cast<std::uint32_t>(c.members.size()));
        EXPECT_EQ(state.selectedMember, drawn - 1);
        EXPECT_FALSE(state.allMembers);
        // One range call must account for the whole change of the retained state, also for the
        // one-member party, where the result is known in advance.
        EXPECT_EQ(*rig.world->session.gameplayRandom, replay.continuation());
        for (std::size_t i = 0; i < c.members.size(); ++i) {
            EXPECT_EQ(rig.hp(c.members[i]) == 33, i == drawn - 1) << "position " << i;
        }
    }
}

TEST(EventPartySteps, selectionRefusals) {
    struct Case {
        const char* name;
        EvtRecord record;
        bool detached;
        bool members;
        PartyStepKind kind;
        const char* message;
    };
    // The rows break one condition at a time, so the order of the checks against each other is not
    // covered. SetChar 8 and 127 use a plain world because in a detached one the preflight refuses
    // them first, with the same message, and the interpreter's own check would not run.
    const Case cases[] = {
        {"SetChar 8", partySetChar(0, 8), false, true, PartyStepKind::UnsupportedOperand,
         "SetChar character selection is not supported yet"},
        {"SetChar 127", partySetChar(0, 127), false, true, PartyStepKind::UnsupportedOperand,
         "SetChar character selection is not supported yet"},
        {"SetChar 7 without members", partySetChar(0, 7), true, false, PartyStepKind::EmptyParty,
         "SetChar 7 requires an active party member"},
        {"SetChar 7 in a plain world", partySetChar(0, 7), false, true, PartyStepKind::UnsupportedExecutionContext,
         "SetChar 7 draws require a detached Event"},
        {"SelectRandomChar without members", {3, 4, 4, 0, 0x2B, {}}, true, false, PartyStepKind::EmptyParty,
         "SelectRandomChar requires an active party member"},
        {"SelectRandomChar in a plain world", {3, 4, 4, 0, 0x2B, {}}, false, true,
         PartyStepKind::UnsupportedExecutionContext, "SelectRandomChar draws require a detached Event"},
        {"SetVar without members", partySetVar(0, 8, 1), true, false, PartyStepKind::EmptyParty,
         "Event value requires an active party member"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PartyStepsRig rig({c.record}, c.detached);
        if (!c.members) rig.party.party.members = std::vector<std::uint8_t>{};
        const VornEventExecutionError error = partyStepsError(rig.begin());
        EXPECT_EQ(error.kind, c.kind);
        EXPECT_EQ(error.message, c.message);
        EXPECT_EQ(*rig.world->session.gameplayRandom, partyStepsRandom());
    }
}

TEST(EventPartySteps, lineOverflowAndSidesAreRefusedBeforeAnyChange) {
    const struct {
        EvtRecord record;
        const char* message;
    } overflows[] = {
        {partySetVar(255, 8, 1), "SetVar sequential line overflow"},
        {partySetChar(255, 0), "SetChar sequential line overflow"},
        {{3, 4, 4, 255, 0x2B, {}}, "SelectRandomChar sequential line overflow"},
        {{3, 4, 4, 255, 0x2D, {5}}, "ItemType sequential line overflow"},
        {partyGiveEnchanted(255, {5, 1, 2}), "GiveEnchanted sequential line overflow"},
    };
    for (const auto& overflow : overflows) {
        // A plain world: a detached one refuses line 256 in its preflight.
        PartyStepsRig rig({fixtures::evtCondition(partyStepAt(0), 0x08, 0, 0, 255), overflow.record}, false);
        const VornEventExecutionError error = partyStepsError(rig.begin());
        EXPECT_EQ(error.kind, PartyStepKind::LineOverflow);
        EXPECT_EQ(error.message, overflow.message);
        EXPECT_NE(rig.hp(2), 1);
        EXPECT_EQ(*rig.world->session.gameplayRandom, partyStepsRandom());
    }

    // The party on the other half of the world than the script's map.
    const struct {
        EvtRecord record;
        const char* message;
    } sides[] = {
        {partySetVar(1, 8, 1), "SetVar requires one side"},
        {partyGiveEnchanted(1, {5, 1, 2}), "GiveEnchanted requires matching logical and physical sides"},
    };
    for (const auto& side : sides) {
        PartyStepsRig rig({partyStepsPause(0), side.record});
        VornEventExecutionState paused = partyStepsState(rig.begin());
        // The map number is still 3 and the cell still (3, 4), so the side is what disagrees with
        // the script's map.
        paused.camera = VornCamera({VornSide::Umbrane, 3}, 3, 4, VornDirection::North);
        const VornEventExecutionError error = partyStepsError(rig.resume(paused));
        EXPECT_EQ(error.kind, PartyStepKind::UnsupportedExecutionContext);
        EXPECT_EQ(error.message, side.message);
    }
}

TEST(EventPartySteps, enchantedRewardsByItemNumber) {
    struct Case {
        std::vector<std::uint8_t> operands;
        VornRewardCategory category;
        std::array<std::uint8_t, 3> item;  // material, id, state
        std::uint32_t questItem;           // 85: none
    };
    // The first operand picks category and id. Weapons take the number as it is, armor subtracts
    // 35 (48 gives id 13) and accessories subtract 49 (59 gives 10). Miscellaneous numbers
    // subtract 60 for the material, so 70 gives material 10, and the second operand becomes the
    // id. Numbers 90 and 127 also raise the quest counter at number minus 82, which is 8 and 45;
    // 200 stays a weapon with no quest counter.
    const Case cases[] = {
        {{0, 9, 4}, VornRewardCategory::Weapons, {9, 0, 4}, 85},
        {{34, 9, 4}, VornRewardCategory::Weapons, {9, 34, 4}, 85},
        {{35, 9, 4}, VornRewardCategory::Armor, {9, 0, 4}, 85},
        {{48, 9, 4, 6}, VornRewardCategory::Armor, {9, 13, 4}, 85},
        {{49, 9, 4}, VornRewardCategory::Accessories, {9, 0, 4}, 85},
        {{59, 9, 4}, VornRewardCategory::Accessories, {9, 10, 4}, 85},
        {{70, 9}, VornRewardCategory::Miscellaneous, {10, 9, 1}, 85},
        {{71, 9}, VornRewardCategory::Miscellaneous, {11, 9, 1}, 85},
        {{90, 9, 4}, VornRewardCategory::Weapons, {9, 90, 4}, 8},
        {{127, 9, 4}, VornRewardCategory::Weapons, {9, 127, 4}, 45},
        {{200, 9, 4}, VornRewardCategory::Weapons, {9, 200, 4}, 85},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.operands[0]));
        // None of these numbers draws charges, 70 and 71 having a fixed state of 1, so a plain
        // world is enough.
        PartyStepsRig rig({partyGiveEnchanted(0, c.operands), partyStepsPause(1)}, false);
        const VornEventExecutionState state = partyStepsState(rig.begin());
        const VornItem& staged = state.staging.items(c.category)[0];
        EXPECT_EQ(staged.material, c.item[0]);
        EXPECT_EQ(staged.id, c.item[1]);
        EXPECT_EQ(staged.state, c.item[2]);
        EXPECT_EQ(staged.frame, 0);
        EXPECT_TRUE(state.staging.ready);
        for (std::size_t quest = 0; quest < 85; ++quest) {
            EXPECT_EQ(rig.party.questItems.counts[quest], quest == c.questItem ? 1u : 0u) << quest;
        }
    }
}

TEST(EventPartySteps, enchantedChargesAreDrawnUnlessTheKindHoldsOne) {
    PartyStepsRig rig({partyGiveEnchanted(0, {61, 3}), partyGiveEnchanted(1, {62, 4}), partyStepsPause(2)});
    const VornEventExecutionState state = partyStepsState(rig.begin());
    VornCombatRandom replay(partyStepsRandom());
    // Charges are 2 plus a draw from 1 to 8, so 3 to 10: a draw of 5 gives 7. The replay must draw
    // in record order, because the second result depends on the first.
    const std::uint32_t first = 2 + replay.range(1, 8);
    const std::uint32_t second = 2 + replay.range(1, 8);
    EXPECT_EQ(state.staging.miscellaneous[0].state, first);
    EXPECT_EQ(state.staging.miscellaneous[1].state, second);
    EXPECT_EQ(state.staging.miscellaneous[1].material, 2);
    EXPECT_EQ(state.staging.miscellaneous[1].id, 4);
    EXPECT_EQ(*rig.world->session.gameplayRandom, replay.continuation());

    // Number 60 needs a draw for its charges, which a plain world refuses even though the rig gave
    // it a random state.
    PartyStepsRig plain({partyGiveEnchanted(0, {60, 3})}, false);
    const VornEventExecutionError error = partyStepsError(plain.begin());
    EXPECT_EQ(error.kind, PartyStepKind::UnsupportedExecutionContext);
    EXPECT_EQ(error.message, "GiveEnchanted charges require a detached Journey RNG");
}

TEST(EventPartySteps, aFullCategoryStagesNothingAndStillAdvances) {
    PartyStepsRig rig({partyGiveEnchanted(0, {60, 3}), partyGiveEnchanted(1, {5, 1, 2}), partyStepsPause(2)});
    // Fills all ten places of both categories. Weapon places are marked by a nonzero id and
    // miscellaneous ones by a nonzero material.
    for (std::size_t i = 0; i < 10; ++i) {
        rig.world->activeStaging->staging.weapons[i].id = static_cast<std::uint8_t>(20 + i);
        rig.world->activeStaging->staging.miscellaneous[i].material = 1;
    }
    const VornEventExecutionState state = partyStepsState(rig.begin());
    EXPECT_EQ(state.address.line, 3u);
    EXPECT_EQ(state.staging.weapons, rig.world->activeStaging->staging.weapons);
    // A full miscellaneous category draws no charges.
    EXPECT_EQ(*rig.world->session.gameplayRandom, partyStepsRandom());

    PartyStepsRig empty({partyGiveEnchanted(0, {5, 1, 2})});
    empty.party.party.members = std::vector<std::uint8_t>{};
    const VornEventExecutionError error = partyStepsError(empty.begin());
    EXPECT_EQ(error.kind, PartyStepKind::EmptyParty);
    EXPECT_EQ(error.message, "GiveEnchanted requires an active party member");
}

TEST(EventPartySteps, itemTypeIsKeptForTheRestOfTheEvent) {
    // The operand is sign-extended to 32 bits: 0xFB is -5 as a signed byte, which becomes
    // 0xFFFFFFFB.
    PartyStepsRig rig({{3, 4, 4, 0, 0x2D, {0xFB}}, partyStepsPause(1)});
    EXPECT_EQ(partyStepsState(rig.begin()).itemCategory, 0xFFFFFFFBu);
}

}  // namespace
}  // namespace kestrin
