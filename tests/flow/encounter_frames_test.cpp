// Encounter frames of the gameplay controller: a fight's frames under the
// journey's ticket and the fight's own ticket, the combat panel on the main
// screen, the failed journey's notice, and the recovery of a frame whose
// composition failed.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/flow/journey_play.h"
#include "support/flow/play_session.h"
#include "support/host/thrown_message.h"
#include "support/ui/dialog_pictures.h"
#include "ui/combat_panel.h"
#include "ui/dialog_windows.h"

namespace kestrin {
namespace {

using test::JourneyPlay;

// A controller whose journey fights the region's first monster, its first
// frame shown.
struct EncounterFramesFight {
    // The order matters: a frame is shown, the fight is engaged, and only then is the journey
    // attached, with a ticket read after the engagement.
    EncounterFramesFight() {
        play.show(play.flow->frameCopy());
        fixtures::engageJourney(play.journey, *play.flow->encounter);
        if (!play.flow->encounter->attachJourney(play.flow->encounter->ticket(), {})) {
            // A constructor cannot use the fatal test assertions, since they return from the
            // function, so a refused fight is reported by an exception that fails the test.
            throw std::runtime_error("the journey refused the fight");
        }
    }
    JourneyPlay play;
};

// The generation goes up only when a render takes a new combat ticket. From the starting value the
// three renders give +1 for the first frame, +1 still for a further step, and +2 for the next
// input state.
TEST(EncounterFrames, aFightFrameCarriesBothTicketsAndANewCombatTicketAdvancesTheGeneration) {
    EncounterFramesFight fight;
    VornEventFlow& flow = *fight.play.flow;
    const std::uint64_t before = flow.journeyInputGeneration;
    const std::size_t composed = fight.play.liveCompositions.size();

    const IndexedFrame first = flow.renderEncounter(false, false, false);
    EXPECT_EQ(fight.play.liveCompositions.size(), composed + 1);
    EXPECT_EQ(flow.journeyInputGeneration, before + 1);
    ASSERT_TRUE(flow.combatTicket);
    // The flow keeps a copy of the fight's ticket as well as the journey's in frameTicket, and
    // both must equal the current ones after a render.
    EXPECT_EQ(*flow.combatTicket, flow.encounter->combat->ticket());
    EXPECT_EQ(flow.frameTicket, flow.encounter->ticket());
    // The handoff is open from the render until the frame is shown. Rendering alone does not
    // finish it; show() below clears it.
    EXPECT_TRUE(flow.journeyHandoffPending);
    EXPECT_NE(first.sealed, nullptr);
    fight.play.show(first);
    EXPECT_FALSE(flow.journeyHandoffPending);

    // A further step of the same input keeps the current combat ticket.
    const VornCombat::Ticket kept = *flow.combatTicket;
    fight.play.show(flow.renderEncounter(false, true, false));
    EXPECT_EQ(flow.journeyInputGeneration, before + 1);
    EXPECT_EQ(flow.combatTicket, kept);
    // A new input state takes a new combat ticket and the next generation.
    fight.play.show(flow.renderEncounter(false, false, false));
    EXPECT_EQ(flow.journeyInputGeneration, before + 2);
    EXPECT_EQ(flow.combatTicket, flow.encounter->combat->ticket());
}

// The expected picture is built outside the flow in the same order: the panel over the base, then
// the scroll over the panel. Drawing them the other way round would let the panel cover the
// notice.
TEST(EncounterFrames, theMainScreenShowsThePanelOfTheMonstersInContactUnderTheNotice) {
    EncounterFramesFight fight;
    VornEventFlow& flow = *fight.play.flow;
    std::uint32_t buttons = 0;
    // The button drawer only counts its calls and paints nothing, so the expected picture needs no
    // buttons.
    flow.drawCombatButtons = [&](IndexedFrame&) { ++buttons; };
    IndexedFrame base(320, 200);
    std::fill(base.pixels.begin(), base.pixels.end(), std::uint8_t{250});

    const VornCombat& combat = *flow.encounter->combat;
    const std::optional<VornCombat::Contact> contact = combat.contacts()[0];
    ASSERT_TRUE(contact);
    // A contact names its monster by map and by index within that map's actors, so both are needed
    // to find the health shown in the panel.
    const VornActor& actor = fight.play.journey.world->session.regionalActors(contact->identity.map)[contact->index];
    ASSERT_TRUE(actor.record.has_value());
    // Only the first row is filled, and the other two keep their default values to stand for
    // contact slots without a monster.
    std::array<VornCombatPanelRow, 3> rows;
    rows[0] = VornCombatPanelRow{actor.record->name(), static_cast<std::int32_t>(actor.hp.get()),
                                 static_cast<std::int32_t>(actor.record->baseHp())};
    EXPECT_FALSE(rows[0].name.empty());
    // The selection is passed as a row number. It is 0 when the fight's target is this very
    // monster and absent otherwise, so the test does not assume that a target has been chosen.
    const std::optional<unsigned> selected =
        combat.selectedTarget() == contact->identity ? std::optional<unsigned>(0) : std::nullopt;
    const IndexedFrame panel = drawVornCombatPanel(test::flowDosText(), base, test::dialogFont(), rows, selected,
                                                   [](IndexedFrame&, const char*, unsigned, int, int) {});

    flow.terminalNotice = "Arn hits";
    const IndexedFrame shown = flow.drawMainScreenNotice(base);
    EXPECT_EQ(buttons, 1u);
    // The terminal notice takes the place of the fight's own message, which is used only once the
    // notice has been cleared below.
    EXPECT_EQ(shown.pixels, drawVornErrorScroll(panel, test::dialogFont(), "Arn hits", false).pixels);
    // Without a terminal notice the fight's own message is the text.
    flow.terminalNotice.clear();
    const std::string message = flow.encounter->playerNotice();
    const IndexedFrame plain = flow.drawMainScreenNotice(base);
    // An empty message draws no scroll at all, so the panel alone is then the expected picture.
    EXPECT_EQ(plain.pixels,
              message.empty() ? panel.pixels : drawVornErrorScroll(panel, test::dialogFont(), message, false).pixels);
}

// Recovery needs both a valid earlier frame and a second attempt that works. With one failure the
// composer is called twice; with two, the rebuild fails as well and the flow closes.
TEST(EncounterFrames, aFailedCompositionIsRebuiltOnceOnlyOverAValidFrame) {
    struct Case {
        const char* name;
        std::uint32_t failures;
        bool previousFrame;
        bool recovers;
    };
    const std::vector<Case> cases{
        {"one failure over a shown frame", 1, true, true},
        {"two failures", 2, true, false},
        {"one failure before any valid frame", 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a new fight, because a failure that is not recovered closes the flow and
        // marks the encounter as failed.
        EncounterFramesFight fight;
        VornEventFlow& flow = *fight.play.flow;
        std::uint32_t discarded = 0;
        flow.discardSpriteCache = [&] { ++discarded; };
        // An empty frame stands for a flow that has shown nothing valid yet, so even a single
        // failure is final.
        if (!c.previousFrame) flow.frame = IndexedFrame{};
        fight.play.liveFailures = c.failures;
        const std::size_t composed = fight.play.liveCompositions.size();
        if (c.recovers) {
            const IndexedFrame rebuilt = flow.renderEncounter(false, false, false);
            EXPECT_EQ(fight.play.liveCompositions.size(), composed + 2);
            // The sprite cache is thrown away once, between the failed attempt and the rebuild, so
            // the second attempt does not reuse the sprites of the first.
            EXPECT_EQ(discarded, 1u);
            EXPECT_FALSE(flow.encounter->failed);
            EXPECT_FALSE(flow.closed);
            EXPECT_EQ(flow.combatTicket, flow.encounter->combat->ticket());
            fight.play.show(rebuilt);
        } else {
            // The composer's own error reaches the caller unchanged, even though the flow has
            // closed itself by then.
            EXPECT_EQ(test::thrownWithKind([&] { flow.renderEncounter(false, false, false); }),
                      "runtime error: live scene failed");
            EXPECT_TRUE(flow.encounter->failed);
            EXPECT_TRUE(flow.closed);
            // The closed phase is also written to the world's session, so the failure is visible
            // outside the flow object.
            EXPECT_EQ(fight.play.journey.world->session.journeyPhase, VornEncounterFlow::kClosedPhase);
            // The journey keeps why it stopped: its presentation failed.
            EXPECT_EQ(flow.encounter->stopReason, VornEncounterStop::FlowEnded);
        }
    }
}

TEST(EncounterFrames, aJourneyThatFailedHasNoCurrentTicketSoItsFrameClosesGameplay) {
    JourneyPlay play;
    VornEventFlow& flow = *play.flow;
    play.show(flow.frameCopy());
    // The journey is ended with the ticket that is current at this moment. After that no ticket is
    // current, which the next render runs into.
    ASSERT_TRUE(flow.encounter->fail(flow.encounter->ticket(), VornEncounterStop::FlowEnded));
    const std::size_t composed = play.liveCompositions.size();
    EXPECT_EQ(test::thrownWithKind([&] { flow.renderEncounter(true, false, false); }),
              "logic error: Stale encounter composition");
    EXPECT_TRUE(flow.closed);
    // The stale ticket is noticed before the composer is called, so the number of compositions
    // does not move.
    EXPECT_EQ(play.liveCompositions.size(), composed);
    EXPECT_TRUE(play.warnings.empty());
}

// In a fight the dialogs lie over the fight's frame, the character dialog
// over the frame as it was before the layers and the others each over the
// one before; none lies over the party's death once it runs.
TEST(EncounterFrames, aFightsDialogsLieOverItsFrameUntilThePartysDeathRuns) {
    EncounterFramesFight fight;
    VornEventFlow& flow = *fight.play.flow;
    flow.drawDialogSprite = [](IndexedFrame& frame, const char* name, std::uint32_t index, int x, int y) {
        test::paintDialogBlock(frame, name, index, x, y);
    };
    // Every sample is given the same fixed length, so the death sequence can be started here
    // without looking at any real sound.
    flow.sampleDuration = [](const std::string&, VornSceneArchive) { return std::uint64_t{1'000'000}; };
    flow.handleInventory(InspectInventoryAction{});
    flow.showCharacterSheet(0);
    flow.quickFightOptionsOpen = true;
    flow.quickFightMember = 0;
    flow.quickFightPosition = 0;

    const IndexedFrame layered = flow.renderEncounter(false, false, false);
    // The flow keeps the fight's frame as it was before the dialogs were laid over it. The
    // expected picture starts from this copy, with the character dialog first and the quick fight
    // options on top.
    const IndexedFrame base = flow.inventoryBase;
    EXPECT_NE(layered.pixels, base.pixels);
    EXPECT_EQ(layered.pixels, flow.drawQuickFightOptions(flow.drawCharacterDialog(base)).pixels);
    fight.play.show(layered);

    flow.beginDeath(base);
    const IndexedFrame dying = flow.renderEncounter(false, false, false);
    // The test closes none of the dialogs, yet the frame equals the death picture alone, so a
    // running death takes precedence over dialogs that are still open.
    EXPECT_EQ(dying.pixels, flow.drawDeath().pixels);
    // The kept base is replaced as well, so a dialog drawn from it later would lie over the death
    // picture and not over the old fight frame.
    EXPECT_EQ(flow.inventoryBase.pixels, dying.pixels);
    EXPECT_EQ(flow.frame.pixels, dying.pixels);
}

}  // namespace
}  // namespace kestrin
