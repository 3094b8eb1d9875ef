// The character dialog over a real journey: the sheet opened from a
// portrait holds the journey's inventory work, item transfers and the
// exchange are the journey's guarded publications, the journey's frame
// draws the dialog over its own layers, and in a fight the quick-fight
// options follow the fight's participants.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "input/input_keys.h"
#include "model/inventory.h"
#include "model/restore_guard.h"
#include "support/flow/journey_play.h"
#include "support/ui/dialog_pictures.h"
#include "ui/character_sheet.h"
#include "ui/items_dialog.h"
#include "view/interface_layers.h"

namespace kestrin {
namespace {

using test::JourneyPlay;

// The same values as the item that journeyDialogRegion() puts in member 0's first pack, so that a
// test can recognise the sword after it has changed hands.
constexpr VornItem kJourneyDialogSword{0, 1, 0, 0};

// Three members (roster ids 0 to 2), member 0 with a sword, every monster
// across the water so that nothing comes near.
fixtures::SyntheticRegion journeyDialogRegion() {
    fixtures::SyntheticRegion region;
    for (fixtures::MobPlacement& monster : region.regionMob.monsters) {
        monster.x = 15;
        monster.y = 15;
    }
    // The number of members is stored twice in the region's party and both fields get the same
    // value. The seats are filled with 0xFF first, so the three after the members stay empty.
    region.party.memberCount = 3;
    region.party.memberCountMirror = 3;
    region.party.members.fill(0xFF);
    for (std::uint8_t i = 0; i < 3; ++i) region.party.members[i] = i;
    region.roster.records[0].packs[0][0] = {0, 1, 0, 0};
    return region;
}

struct JourneyDialogPlay {
    JourneyDialogPlay()
        : play(JourneyPlay::Start::Fresh, fixtures::JourneyStart::DeveloperJourney, journeyDialogRegion()) {
        // A first frame is shown before any input. The sprite drawing is then replaced by painted
        // blocks, so the frames drawn by the flow can be compared with expected ones drawn through
        // test::dialogBlocks().
        play.show(play.flow->frameCopy());
        flow().drawDialogSprite = [](IndexedFrame& frame, const char* name, std::uint32_t index, int x, int y) {
            test::paintDialogBlock(frame, name, index, x, y);
        };
    }

    VornEventFlow& flow() { return *play.flow; }
    VornEncounterFlow& journey() { return *play.flow->encounter; }
    std::vector<std::uint8_t> members() const { return play.journey.party.party.members.plain(); }
    // Takes a roster id, not a seat. The two are equal at the start and differ once the exchange
    // has swapped two members.
    VornItemPack& weapons(std::uint8_t roster) { return play.journey.party.roster.at(roster).weapons; }
    void key(std::uint32_t code) { play.press(DialogKeyAction{code}); }

    JourneyPlay play;
};

TEST(JourneyCharacterDialog, aPortraitOpensTheSheetUnderTheJourneysInventoryWork) {
    JourneyDialogPlay p;
    ASSERT_TRUE(p.journey().journeyMutable());
    p.play.press(SelectMemberAction{2});
    VornEventFlow& flow = p.flow();
    ASSERT_EQ(flow.dialogMode, 1u);
    EXPECT_EQ(flow.inventory.member, 2u);
    EXPECT_EQ(flow.inventory.rosterId, 2u);
    ASSERT_NE(flow.inventoryHold, 0u);
    // The hold is an identity given out by the boundary, with 0 for none. The sheet must be the
    // only work there, under exactly this identity.
    EXPECT_TRUE(p.journey().boundary.only(VornCombatBoundary::Work::InventoryScreen, flow.inventoryHold));
    // The journey's frame: the sheet over the layers below it.
    EXPECT_TRUE(test::sameFrame(p.play.shown, drawVornSheet(flow.dosText(), flow.inventoryBase, test::dialogFont(),
                                                           p.play.journey.party, 2, 0, false,
                                                           test::dialogBlocks())));
    EXPECT_TRUE(flow.blocksGameplay());

    p.play.press(CancelInteractionAction{});
    EXPECT_EQ(flow.dialogMode, 0u);
    EXPECT_EQ(flow.inventoryHold, 0u);
    // Closing gives the hold back. A hold left behind would keep the boundary from being quiet.
    EXPECT_TRUE(p.journey().boundary.quiet());
    EXPECT_TRUE(p.journey().guard->current());
}

TEST(JourneyCharacterDialog, aTransferIsTheJourneysPublication) {
    JourneyDialogPlay p;
    p.play.press(SelectMemberAction{0});
    // 'i' goes from the sheet to the items and '1' arms the first place, which is slot 0.
    p.key('i');
    p.key('1');
    VornEventFlow& flow = p.flow();
    ASSERT_EQ(flow.inventory.slot, 0u);
    ASSERT_NE(flow.equipmentHold, 0u);  // the armed selection holds its own work
    const std::uint64_t generation = p.journey().flowGeneration;

    // Member keys are 256 plus the seat, so 258 gives the armed sword to seat 2, which still
    // belongs to roster id 2.
    p.key(258);
    EXPECT_EQ(flow.transferReport.status, VornTransferStatus::Transferred);
    EXPECT_EQ(p.weapons(2)[0], kJourneyDialogSword);
    EXPECT_EQ(p.weapons(0)[0], VornItem{});
    // The transfer moves the journey's generation on, so tickets taken before it are stale. The
    // guard below has to follow the change and still be current.
    EXPECT_GT(p.journey().flowGeneration, generation);
    EXPECT_EQ(flow.equipmentHold, 0u);
    EXPECT_FALSE(flow.equipmentSelection);
    EXPECT_TRUE(p.journey().guard->current());
    // The screen stays open on the giver, its work still held.
    EXPECT_EQ(flow.dialogMode, 1u);
    EXPECT_TRUE(flow.itemsOpen);
    EXPECT_TRUE(p.journey().boundary.only(VornCombatBoundary::Work::InventoryScreen, flow.inventoryHold));
    // A copy, so that drawing the expected frame does not work on the flow's own selection.
    VornInventorySelection shown = flow.inventory;
    EXPECT_TRUE(test::sameFrame(p.play.shown,
                                drawVornItems(flow.dosText(), flow.inventoryBase, test::dialogFont(), *flow.catalog,
                                              p.play.journey.party, shown, test::dialogBlocks(),
                                              kVornItemsInventory)));

    p.key(InputKey::Escape);  // the items go, the sheet stays
    EXPECT_FALSE(flow.itemsOpen);
    EXPECT_TRUE(flow.sheetOpen);
    p.key(InputKey::Escape);
    EXPECT_EQ(flow.dialogMode, 0u);
    EXPECT_TRUE(p.journey().boundary.quiet());
}

TEST(JourneyCharacterDialog, theExchangeSwapsTwoPlacesAndIgnoresTheSameOrAMissingOne) {
    JourneyDialogPlay p;
    p.play.press(SelectMemberAction{0});
    p.key('e');
    VornEventFlow& flow = p.flow();
    ASSERT_TRUE(flow.exchangeOpen);
    // In a party of three with member 0 selected, 256 names the same member, and 259 and 261 name
    // the empty seats 3 and 5. The prompt stays open so that the player can choose again.
    for (const std::uint32_t ignored : {256u, 259u, 261u}) {
        p.key(ignored);
        EXPECT_TRUE(flow.exchangeOpen) << ignored;
        EXPECT_EQ(p.members(), (std::vector<std::uint8_t>{0, 1, 2})) << ignored;
    }
    p.key(258);
    EXPECT_FALSE(flow.exchangeOpen);
    EXPECT_EQ(p.members(), (std::vector<std::uint8_t>{2, 1, 0}));
    // The selection follows the person and not the seat: roster id 0 now sits in seat 2, and the
    // sheet stays with that member.
    EXPECT_EQ(flow.inventory.member, 2u);
    EXPECT_EQ(flow.inventory.rosterId, 0u);
    EXPECT_TRUE(p.journey().guard->current());

    p.key('e');
    p.key(InputKey::Escape);  // closes only the prompt
    EXPECT_FALSE(flow.exchangeOpen);
    EXPECT_EQ(flow.dialogMode, 1u);
}

// The journey fights the region's first monster.
struct JourneyDialogFight {
    // The journey is engaged first, then the fight is attached under the flow's ticket, and last
    // the fight's own frame replaces the shown one. A refusal throws because gtest's fatal
    // assertions cannot be used in a constructor.
    JourneyDialogFight() {
        play.show(play.flow->frameCopy());
        fixtures::engageJourney(play.journey, *play.flow->encounter);
        if (!play.flow->encounter->attachJourney(play.flow->encounter->ticket(), {})) {
            throw std::runtime_error("the journey refused the fight");
        }
        play.show(play.flow->renderEncounter(false, false, false));
    }
    JourneyPlay play;
};

TEST(JourneyCharacterDialog, quickFightMemberKeysPickTheFightsParticipants) {
    JourneyDialogFight fight;
    VornEventFlow& flow = *fight.play.flow;
    const VornPartyState& party = fight.play.journey.party;
    const std::uint8_t participants = flow.encounter->combat->participants();
    std::uint64_t count = 0;
    // Counts the set bits of the six slots. The assertion below keeps the loop from passing
    // without one accepted key.
    for (std::uint64_t slot = 0; slot < 6; ++slot) count += (participants >> slot) & 1u;
    ASSERT_GT(count, 0u);

    for (std::uint64_t k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        // Each round starts from the same open options, since an accepted key in the round before
        // has moved the member and the position.
        flow.quickFightOptionsOpen = true;
        flow.quickFightMember = 0;
        flow.quickFightPosition = 0;
        flow.handleQuickFightOptions(DialogKeyAction{static_cast<std::uint32_t>(256 + k)});
        // k counts the participants and not the party's seats, so there is a member only while k
        // is below count. The key, this lookup and dialogMember() must agree, or the dialog would
        // show one member and change another.
        const std::optional<std::uint64_t> member = HollinUiComposer::partyMemberAtSlot(party, participants, k);
        EXPECT_EQ(member.has_value(), k < count);
        if (k < count) {
            EXPECT_EQ(flow.quickFightMember, member);
            EXPECT_EQ(flow.quickFightPosition, k);
            ASSERT_TRUE(member);
            EXPECT_TRUE((participants >> *member) & 1u);  // never a member outside the fight
        } else {
            EXPECT_EQ(flow.quickFightMember, 0u);  // a key without a participant does nothing
            EXPECT_EQ(flow.quickFightPosition, 0u);
        }
        EXPECT_EQ(flow.dialogMember(k), member);
    }

    flow.handleQuickFightOptions(DialogKeyAction{InputKey::Escape});
    EXPECT_FALSE(flow.quickFightOptionsOpen);
    // Closing also clears the chosen member, so no old choice is left for the next opening.
    EXPECT_FALSE(flow.quickFightMember);
}

TEST(JourneyCharacterDialog, inAFightTheSheetHoldsTheFightsWorkAndRefusesTheExchange) {
    JourneyDialogFight fight;
    VornEventFlow& flow = *fight.play.flow;
    VornEncounterFlow& journey = *flow.encounter;
    flow.handleInventory(InspectInventoryAction{});
    flow.showCharacterSheet(0);
    ASSERT_NE(flow.inventoryHold, 0u);
    EXPECT_TRUE(journey.boundary.only(VornCombatBoundary::Work::InventoryScreen, flow.inventoryHold));

    std::vector<std::string> errors;
    flow.errorObserver = [&errors](const std::string& text) { errors.push_back(text); };
    // Sent straight to the dialog's handler. The prompt must not open, and the refusal is checked
    // both as the shown text and as the single report to the observer.
    flow.handleCharacterDialog(DialogKeyAction{'e'});
    EXPECT_FALSE(flow.exchangeOpen);
    const std::string refusal(flow.dosText().scalar("EXCHANGING_IN_COMBAT"));
    EXPECT_EQ(flow.errorText, refusal);
    EXPECT_EQ(errors, std::vector<std::string>{refusal});

    flow.handleCharacterDialog(CancelInteractionAction{});  // dismisses the scroll only
    EXPECT_FALSE(flow.errorText);
    EXPECT_EQ(flow.dialogMode, 1u);
    // With the error text gone, the same input now closes the dialog and gives the hold back.
    flow.handleCharacterDialog(CancelInteractionAction{});
    EXPECT_EQ(flow.dialogMode, 0u);
    EXPECT_EQ(flow.inventoryHold, 0u);
    EXPECT_TRUE(journey.boundary.quiet());
}

}  // namespace
}  // namespace kestrin
