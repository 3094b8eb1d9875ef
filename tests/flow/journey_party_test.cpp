// The party screens' edits over a real journey: dismissal and exchange of
// members, equipment, transfers and discards outside a fight (guarded
// publications with a renewed guard), and the item edits handed to an
// attached fight.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "flow/journey/continuations.h"
#include "model/party_state.h"
#include "model/restore_guard.h"
#include "model/world.h"
#include "rules/combat_impl.h"
#include "support/flow/journey_setup.h"
#include "support/rules/combat_journey.h"
#include "support/host/thrown_message.h"

namespace kestrin {
namespace {

using fixtures::FlowJourney;
using fixtures::JourneyStart;
using Category = VornInventoryCategory;

// A one-handed sword a Knight may wear, and a second weapon beside it.
const VornItem kPartyEditSword{0, 1, 0, 0};
// Only the id is nonzero in these items, so both have frame 0, the unequipped state; the equipment
// case recognises a worn weapon by its nonzero frame.
const VornItem kPartyEditDagger{0, 3, 0, 0};

// The synthetic region with `members` active members (roster ids 0 onward),
// aged 20 and quick enough to act before the region's slow walker; member 0
// carries the sword and the dagger, unequipped.
fixtures::SyntheticRegion partyEditRegion(std::uint8_t members) {
    // Builds on the slow walker's region and changes only the party and its members, so the same
    // journey serves both the edits outside a fight and those inside one.
    fixtures::SyntheticRegion region = fixtures::CasterFight::slowWalkerRegion();
    // The count and its mirror must both match the filled places: a count that disagrees with the
    // members makes a later edit throw, as the failed transaction case shows.
    region.party.memberCount = members;
    region.party.memberCountMirror = members;
    // 0xFF marks a place without a member. All places are cleared first, so with 3 members places
    // 0 to 2 get ids 0 to 2 and the rest stay empty.
    region.party.members.fill(0xFF);
    for (std::uint8_t i = 0; i < members; ++i) {
        region.party.members[i] = i;
        region.roster.records[i].speedPermanent = 30;
        // The birth year is taken from the region's own time, so the age stays 20 whatever year
        // the region starts in.
        region.roster.records[i].birthYear = static_cast<std::uint16_t>(region.party.timeContext[2] - 20);
    }
    // These two slots must stay equal to kPartyEditSword and kPartyEditDagger, because the cases
    // compare whole items with those constants. Pack 0 is what the weapons category reads.
    region.roster.records[0].packs[0][0] = {0, 1, 0, 0};
    region.roster.records[0].packs[0][1] = {0, 3, 0, 0};
    return region;
}

// A developer journey whose party may be edited now (phase 1).
struct PartyEditJourney {
    // `members` may be 1 to use the smallest party; the default of 6 is what the fight's
    // participant masks rely on.
    explicit PartyEditJourney(std::uint8_t members = 6)
        : journey(JourneyStart::DeveloperJourney, partyEditRegion(members)), flow(journey.build()) {
        // Idle is the phase in which edits are accepted; in frame hold they are refused. Tickets
        // taken after this line are current, since publishing makes earlier ones stale.
        flow.publishPhase(VornEncounterFlow::kIdlePhase);
    }

    std::vector<std::uint8_t> members() const { return journey.party.party.members.plain(); }
    // Returns the live pack by roster id, not a copy, so a case can both read the outcome of an
    // edit and plant a broken state directly.
    VornItemPack& weapons(std::size_t roster) { return journey.party.roster.at(roster).weapons; }
    std::uint32_t phase() const { return journey.world->session.journeyPhase; }

    // Must stay declared before `flow`: members are initialised in declaration order, and the
    // reference is bound to what build() on this journey returns.
    FlowJourney journey;
    VornEncounterFlow& flow;
};

// A successful dismissal is one publication: the member list, both header counts, the cleared
// results and the renewed guard are all visible after the single call.
TEST(VornEncounterFlowPartyEdits, dismissLeavesTheLaterMembersInOrderAndForgetsOldFightResults) {
    PartyEditJourney edit(4);
    // Each of the three results gets one nonzero field, so the later comparisons with an empty
    // result fail if the dismissal leaves any of them alone.
    edit.flow.presentedResult.impact = 5;
    edit.flow.impactResult.outcomeMark = 1;
    edit.flow.retiredResult.exitCause = 2;
    const VornEncounterFlow::Ticket before = edit.flow.ticket();
    const std::uint64_t generation = edit.flow.flowGeneration;

    // Position 2 counts from zero and here holds roster id 2. Id 3 moves up one place, giving 0,
    // 1, 3, and id 2 goes to the dismissed list.
    ASSERT_TRUE(edit.flow.journeyDismiss(before, 2));
    EXPECT_EQ(edit.members(), (std::vector<std::uint8_t>{0, 1, 3}));
    EXPECT_EQ(edit.journey.party.party.dismissedList.plain(), (std::vector<std::uint8_t>{2}));
    EXPECT_EQ(edit.journey.party.headerMemberCount.get(), 3);
    EXPECT_EQ(edit.journey.party.headerMemberCountMirror.get(), 3);
    EXPECT_EQ(edit.flow.presentedResult, VornCombatResult{});
    EXPECT_EQ(edit.flow.impactResult, VornCombatResult{});
    EXPECT_EQ(edit.flow.retiredResult, VornCombatResult{});
    EXPECT_EQ(edit.flow.flowGeneration, generation + 1);
    EXPECT_EQ(edit.phase(), VornEncounterFlow::kIdlePhase);
    // The Ticket that authorised the edit is spent by it; a caller needs a new one for its next
    // edit.
    EXPECT_FALSE(edit.flow.current(before));
    EXPECT_TRUE(edit.flow.current(edit.flow.ticket()));  // the renewed guard holds the new party
    EXPECT_FALSE(edit.flow.busy);
}

// Each row breaks one condition only. A refusal returns false and publishes nothing, which the
// unchanged generation proves along with the unchanged lists.
TEST(VornEncounterFlowPartyEdits, dismissRefusalsChangeNothing) {
    struct Case {
        const char* name;
        std::uint8_t members;
        std::uint64_t position;
        void (*prepare)(PartyEditJourney&);
    };
    // The last member may not be dismissed, and valid positions run from 0 to one less than the
    // count, so position 3 of 3 members is already outside.
    const std::vector<Case> cases = {
        {"only member", 1, 0, [](PartyEditJourney&) {}},
        {"position past the members", 3, 3, [](PartyEditJourney&) {}},
        {"frame hold", 3, 1, [](PartyEditJourney& e) { e.flow.publishPhase(VornEncounterFlow::kFrameHoldPhase); }},
        {"inventory work held", 3, 1,
         [](PartyEditJourney& e) { e.flow.holdJourneyWork(VornCombatBoundary::Work::InventoryScreen); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PartyEditJourney edit(c.members);
        // Preparation comes before the generation is read and before the Ticket is taken.
        // Otherwise its own publication would count as a change, or the refusal could come from a
        // stale Ticket instead of the condition under test.
        c.prepare(edit);
        const std::vector<std::uint8_t> members = edit.members();
        const std::uint64_t generation = edit.flow.flowGeneration;
        EXPECT_FALSE(edit.flow.journeyDismiss(edit.flow.ticket(), c.position));
        EXPECT_EQ(edit.members(), members);
        EXPECT_TRUE(edit.journey.party.party.dismissedList.empty());
        EXPECT_EQ(edit.flow.flowGeneration, generation);
    }
    // A Ticket from before a publication is refused too.
    PartyEditJourney edit(3);
    const VornEncounterFlow::Ticket stale = edit.flow.ticket();
    // The phase is idle before and after this call, so it is the publication itself, not a change
    // of phase, that makes the Ticket stale.
    edit.flow.publishPhase(VornEncounterFlow::kIdlePhase);
    EXPECT_FALSE(edit.flow.journeyDismiss(stale, 1));
    EXPECT_EQ(edit.members(), (std::vector<std::uint8_t>{0, 1, 2}));
}

TEST(VornEncounterFlowPartyEdits, exchangeNeedsTheCallersInventoryWorkAndTwoPlaces) {
    PartyEditJourney edit(4);
    // The returned number identifies this hold, and the exchange must be given exactly that
    // number.
    const std::uint64_t work = edit.flow.holdJourneyWork(VornCombatBoundary::Work::InventoryScreen);
    const std::uint64_t generation = edit.flow.flowGeneration;
    // With four members the places are 0 to 3. The three refusals are a place exchanged with
    // itself, place 4 past the end, and a number that is not the held work's.
    EXPECT_FALSE(edit.flow.journeyExchange(edit.flow.ticket(), 1, 1, work));
    EXPECT_FALSE(edit.flow.journeyExchange(edit.flow.ticket(), 1, 4, work));
    EXPECT_FALSE(edit.flow.journeyExchange(edit.flow.ticket(), 1, 3, work + 1));
    EXPECT_EQ(edit.flow.flowGeneration, generation);

    // Only the two named places change: 0, 1, 2, 3 becomes 0, 3, 2, 1. The members between them
    // keep their places.
    ASSERT_TRUE(edit.flow.journeyExchange(edit.flow.ticket(), 1, 3, work));
    EXPECT_EQ(edit.members(), (std::vector<std::uint8_t>{0, 3, 2, 1}));
    EXPECT_EQ(edit.flow.flowGeneration, generation + 1);
    EXPECT_EQ(edit.phase(), VornEncounterFlow::kIdlePhase);
    EXPECT_TRUE(edit.flow.current(edit.flow.ticket()));

    // Any other work held beside the inventory refuses.
    edit.flow.holdJourneyWork(VornCombatBoundary::Work::InventorySelection);
    // The inventory number is the one the exchange accepted above and the places are valid, so the
    // second hold is what makes the difference.
    EXPECT_FALSE(edit.flow.journeyExchange(edit.flow.ticket(), 0, 1, work));
    // Without the inventory work at all.
    PartyEditJourney bare(4);
    EXPECT_FALSE(bare.flow.journeyExchange(bare.flow.ticket(), 0, 1, 0));
    EXPECT_EQ(bare.members(), (std::vector<std::uint8_t>{0, 1, 2, 3}));
}

// Two kinds of refusal differ here. When the equipment rule refuses, the flow has already accepted
// the call and still publishes; when the flow itself refuses, nothing is published and the report
// carries no operation or owner.
TEST(VornEncounterFlowPartyEdits, equipmentPublishesWhateverTheRuleSaysAndHoldsTheFrameOnlyOnAChange) {
    PartyEditJourney edit;
    // An empty slot: the rule refuses, the Ticket still goes stale.
    const VornEncounterFlow::Ticket first = edit.flow.ticket();
    const std::uint64_t generation = edit.flow.flowGeneration;
    // Slot 5 is empty because the region fills only slots 0 and 1 of this member's weapons.
    const VornEquipmentReport refused =
        edit.flow.journeyEquipment(first, 0, Category::Weapons, 5, VornEquipmentOperation::Equip);
    EXPECT_EQ(refused.status, VornEquipmentStatus::EmptySlot);
    EXPECT_EQ(edit.flow.flowGeneration, generation + 1);
    EXPECT_EQ(edit.phase(), VornEncounterFlow::kIdlePhase);
    EXPECT_FALSE(edit.flow.current(first));

    const VornEquipmentReport equipped =
        edit.flow.journeyEquipment(edit.flow.ticket(), 0, Category::Weapons, 0, VornEquipmentOperation::Equip);
    EXPECT_EQ(equipped.status, VornEquipmentStatus::Changed);
    EXPECT_NE(edit.weapons(0)[0].frame.get(), 0);
    // A real change leaves idle for frame hold, so further edits wait; the rule's refusal above
    // left the phase idle.
    EXPECT_EQ(edit.phase(), VornEncounterFlow::kFrameHoldPhase);
    // One step for the refused attempt and one for the change, counted from the generation read
    // before both.
    EXPECT_EQ(edit.flow.flowGeneration, generation + 2);
    EXPECT_TRUE(edit.flow.current(edit.flow.ticket()));

    // Now in frame hold, the journey is not mutable: the flow's own refusal.
    const VornEquipmentReport held =
        edit.flow.journeyEquipment(edit.flow.ticket(), 0, Category::Weapons, 0, VornEquipmentOperation::Remove);
    EXPECT_EQ(held.status, VornEquipmentStatus::UnsupportedOperation);
    EXPECT_FALSE(held.operation.has_value());
    EXPECT_FALSE(held.owner.has_value());
    // Still two steps: the held call was stopped before it could publish, unlike the attempt on
    // the empty slot.
    EXPECT_EQ(edit.flow.flowGeneration, generation + 2);
}

TEST(VornEncounterFlowPartyEdits, transferMovesTheItemOrIsRefusedWithStatusEight) {
    PartyEditJourney edit;
    // The dagger leaves slot 1 of member 0 and lands in the first slot of member 2's weapons, so
    // the source slot number is not carried over.
    const VornTransferResult moved = edit.flow.journeyTransfer(edit.flow.ticket(), 0, 2, Category::Weapons, 1);
    EXPECT_EQ(moved.status, VornTransferStatus::Transferred);
    EXPECT_EQ(edit.weapons(2)[0], kPartyEditDagger);
    EXPECT_EQ(edit.weapons(0)[1], VornItem{});
    EXPECT_EQ(edit.phase(), VornEncounterFlow::kFrameHoldPhase);

    // Not mutable (frame hold now): refused by the flow, every field zero.
    const VornTransferResult refused = edit.flow.journeyTransfer(edit.flow.ticket(), 0, 2, Category::Weapons, 0);
    // A caller must test the status before using the other fields: owner 0 and slot 0 are also
    // valid values, and here they mean only that nothing was moved.
    EXPECT_EQ(refused.status, VornTransferStatus::SelectionChanged);
    EXPECT_EQ(refused.sourceOwner, 0);
    EXPECT_EQ(refused.destinationOwner, 0);
    EXPECT_EQ(refused.destinationSlot, 0);
    EXPECT_EQ(refused.item, VornItem{});
    EXPECT_EQ(edit.weapons(0)[0], kPartyEditSword);
}

TEST(VornEncounterFlowPartyEdits, discardNeedsTheShownItemInAllFourFields) {
    // Each entry differs from the sword in exactly one field, so ignoring any one field in the
    // comparison would let one of these discards through.
    const std::vector<VornItem> differing = {
        {1, 1, 0, 0}, {0, 2, 0, 0}, {0, 1, 1, 0}, {0, 1, 0, 1}};
    for (const VornItem& expected : differing) {
        // The label spells the four fields as digits: the entry with id 2 reads 200, and the one
        // with material 1 and id 1 reads 1100.
        SCOPED_TRACE(static_cast<int>(expected.material.get() * 1000 + expected.id.get() * 100 +
                                      expected.state.get() * 10 + expected.frame.get()));
        PartyEditJourney edit;
        const std::uint64_t generation = edit.flow.flowGeneration;
        EXPECT_FALSE(edit.flow.journeyDiscard(edit.flow.ticket(), 0, Category::Weapons, 0, expected));
        EXPECT_EQ(edit.weapons(0)[0], kPartyEditSword);
        // A mismatch costs the caller nothing: no publication takes place and the Ticket stays
        // usable, unlike an equipment attempt that the rule refuses.
        EXPECT_EQ(edit.flow.flowGeneration, generation);
        EXPECT_TRUE(edit.flow.current(edit.flow.ticket()));
    }

    PartyEditJourney edit;
    // Slot 9 is refused even though an empty item is expected there, and the next call's index 6
    // is one past the last of the six members. Both run before the generation is read.
    EXPECT_FALSE(edit.flow.journeyDiscard(edit.flow.ticket(), 0, Category::Weapons, 9, VornItem{}));
    EXPECT_FALSE(edit.flow.journeyDiscard(edit.flow.ticket(), 6, Category::Weapons, 0, kPartyEditSword));
    const std::uint64_t generation = edit.flow.flowGeneration;
    ASSERT_TRUE(edit.flow.journeyDiscard(edit.flow.ticket(), 0, Category::Weapons, 0, kPartyEditSword));
    EXPECT_EQ(edit.weapons(0)[0], kPartyEditDagger);  // the gap is closed
    EXPECT_EQ(edit.weapons(0)[1], VornItem{});
    EXPECT_EQ(edit.flow.flowGeneration, generation + 1);
    EXPECT_EQ(edit.phase(), VornEncounterFlow::kFrameHoldPhase);
    EXPECT_TRUE(edit.flow.current(edit.flow.ticket()));
    EXPECT_FALSE(edit.flow.busy);
}

TEST(VornEncounterFlowPartyEdits, aFailedTransactionClosesTheJourneyButAFailedDiscardDoesNot) {
    {
        PartyEditJourney edit(3);
        // The party file's member count no longer matches the members.
        edit.journey.party.headerMemberCount = 2;
        // The journey takes the altered party as its own first, and the Ticket is taken after the
        // publication, so the dismissal gets past its guard and fails on the count itself.
        edit.flow.retainJourney();
        edit.flow.publishPhase(VornEncounterFlow::kIdlePhase);
        EXPECT_EQ(test::thrownBy([&] { edit.flow.journeyDismiss(edit.flow.ticket(), 1); }),
                  "Journey member count mismatch");
        // The exception leaves the flow marked failed but no longer busy, with the members as they
        // were: the dismissal is not left half done.
        EXPECT_TRUE(edit.flow.failed);
        EXPECT_FALSE(edit.flow.busy);
        EXPECT_EQ(edit.members(), (std::vector<std::uint8_t>{0, 1, 2}));
    }
    {
        PartyEditJourney edit;
        // The sword and the dagger both worn in the one weapon frame: the
        // discard's checked copy still holds them and is refused.
        ASSERT_EQ(edit.flow
                      .journeyEquipment(edit.flow.ticket(), 0, Category::Weapons, 0, VornEquipmentOperation::Equip)
                      .status,
                  VornEquipmentStatus::Changed);
        // Equipping the dagger normally is not what is wanted here, so the sword's frame is copied
        // onto it by hand to make two weapons claim one place.
        edit.weapons(0)[1].frame = edit.weapons(0)[0].frame.get();
        // The third weapon is the one discarded. Removing it leaves the clash between slots 0 and
        // 1, so the check of the resulting pack still throws.
        edit.weapons(0)[2] = kPartyEditDagger;
        edit.flow.retainJourney();
        // Equipping the sword left the flow in frame hold. Without this return to idle the discard
        // would simply be refused and the check would not be reached.
        edit.flow.publishPhase(VornEncounterFlow::kIdlePhase);
        const std::uint64_t generation = edit.flow.flowGeneration;
        EXPECT_EQ(test::thrownBy([&] {
                      edit.flow.journeyDiscard(edit.flow.ticket(), 0, Category::Weapons, 2, kPartyEditDagger);
                  }),
                  "completed equipment capacity exceeded");
        EXPECT_FALSE(edit.flow.busy);
        // The check throws before anything is published, so the item, the generation and the
        // Ticket all survive and the journey can go on.
        EXPECT_FALSE(edit.flow.failed);
        EXPECT_EQ(edit.weapons(0)[2], kPartyEditDagger);
        EXPECT_EQ(edit.flow.flowGeneration, generation);
        EXPECT_TRUE(edit.flow.current(edit.flow.ticket()));
    }
}

// A fight attached over an engaged journey and begun, with a member's turn.
struct PartyEditFight {
    // The order matters: the journey is engaged first, the combat is attached to it, and only then
    // is the fight begun with the combat's own Ticket.
    PartyEditFight() : edit(6) {
        fixtures::engageJourney(edit.journey);
        VornCombat& fight = fixtures::attachCombat(edit.journey);
        fight.beginCombat(fight.ticket());
    }

    PartyEditJourney edit;
};

TEST(VornEncounterFlowPartyEdits, inAFightTheItemEditsGoToTheCombatForItsParticipantsOnly) {
    PartyEditFight fight;
    VornEncounterFlow& flow = fight.edit.flow;
    ASSERT_EQ(flow.combat->phase(), 1U);
    // One bit per member, lowest first: 0x3E is 111110 in binary, so members 1 to 5 take part and
    // member 0 does not. 0x3F below puts member 0 back.
    flow.combat->impl().participants = 0x3E;  // member 0 left the fight

    // The combat has its own Ticket, separate from the flow's. Comparing it before and after shows
    // whether the fight published anything.
    const VornCombat::Ticket before = flow.combat->ticket();
    EXPECT_EQ(flow.journeyEquipment(flow.ticket(), 0, Category::Weapons, 0, VornEquipmentOperation::Equip).status,
              VornEquipmentStatus::UnsupportedOperation);
    EXPECT_EQ(flow.journeyTransfer(flow.ticket(), 0, 1, Category::Weapons, 0).status,
              VornTransferStatus::SelectionChanged);
    EXPECT_FALSE(flow.journeyDiscard(flow.ticket(), 0, Category::Weapons, 0, kPartyEditSword));
    EXPECT_EQ(flow.combat->ticket(), before);  // the combat published nothing
    EXPECT_EQ(fight.edit.weapons(0)[0], kPartyEditSword);
    // Dismissal and exchange are refused in a fight.
    EXPECT_FALSE(flow.journeyDismiss(flow.ticket(), 1));
    EXPECT_FALSE(flow.journeyExchange(flow.ticket(), 1, 2, 0));

    flow.combat->impl().participants = 0x3F;
    const std::uint64_t generation = flow.flowGeneration;
    // The sword goes to the first weapon slot of member 1, and the dagger closes the gap in member
    // 0's pack by moving from slot 1 to slot 0.
    const VornTransferResult moved = flow.journeyTransfer(flow.ticket(), 0, 1, Category::Weapons, 0);
    EXPECT_EQ(moved.status, VornTransferStatus::Transferred);
    EXPECT_EQ(fight.edit.weapons(1)[0], kPartyEditSword);
    EXPECT_EQ(fight.edit.weapons(0)[0], kPartyEditDagger);
    EXPECT_NE(flow.combat->ticket(), before);
    EXPECT_EQ(flow.flowGeneration, generation);  // the fight published it, not the flow
    // Slot 0 holds the dagger only because the transfer closed the gap. The discard follows
    // directly, with no return to idle between the two edits as a journey outside a fight would
    // need.
    ASSERT_TRUE(flow.journeyDiscard(flow.ticket(), 0, Category::Weapons, 0, kPartyEditDagger));
    EXPECT_EQ(fight.edit.weapons(0)[0], VornItem{});
    EXPECT_TRUE(flow.current(flow.ticket()));
}

}  // namespace
}  // namespace kestrin
