// A wait held while a detached event completes: the party's time passes on
// the candidate (10 minutes outdoors, 1 indoors), monsters get their passes
// (two while an approach step is pending, none when nobody can act), and the
// live state changes only when the event is published.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "flow/event_flow_screens.h"
#include "model/restore_guard.h"
#include "support/events/event_file.h"
#include "support/flow/detached_work.h"
#include "support/flow/journey_play.h"

namespace kestrin {
namespace {

using fixtures::SyntheticRegion;
using test::JourneyPlay;

// This event has no text to wait on, so the flag reaches the live journey within the same event
// work that began it.
constexpr std::int32_t kWaitFlag = 10;

// The tests compare two readings of this counter, such as before + 10, so a start time must leave
// room for the wait without the counter wrapping round.
std::uint32_t waitMinuteOfDay(const VornPartyState& party) { return (*party.gameplayContext).minutes.get(); }

// A regional journey at (5, 9) facing north whose event there only grants
// flag 10, so it completes at once.
std::unique_ptr<JourneyPlay> waitRegionalPlay() {
    SyntheticRegion region;
    region.regionEvents[0] = fixtures::evtPairs({5, 9, 0, 0}, 0x0C, {{0, 0}, {20, kWaitFlag}, {0, 0}});
    return std::make_unique<JourneyPlay>(JourneyPlay::Start::Fresh, fixtures::JourneyStart::DeveloperJourney,
                                         VornCamera(SyntheticRegion::kRegion, 5, 9, VornDirection::North), region);
}

// Begins the event with a held wait and drives its completion.
void waitDriveEvent(JourneyPlay& play) {
    test::detachedEventWork(play, [](VornEventFlow& flow) {
        // The wait must be in place before drive runs, because completing the event is what spends
        // it. Without it the same event publishes and no time passes.
        flow.manualInput = VornEventFlow::ManualInput{WaitAction{}};
        flow.drive(flow.beginDetachedEvent(VornRegionalInteraction::Other, false), false, false,
                   VornEventFlow::OrdinaryCause::Refresh, false);
    });
}

TEST(DetachedWait, anOutdoorWaitPassesTenMinutesAndPublishesWithTheEvent) {
    auto play = waitRegionalPlay();
    VornEventFlow& flow = *play->flow;
    // The time is read from the live party before the event. As the wait runs on the candidate,
    // the ten minutes can show up here only through publication.
    const std::uint32_t before = waitMinuteOfDay(play->journey.party);
    waitDriveEvent(*play);
    EXPECT_FALSE(flow.transition);
    EXPECT_TRUE(flow.detachedPresentationPending);
    EXPECT_TRUE(play->journey.flags.isSet(0, kWaitFlag));
    EXPECT_EQ(waitMinuteOfDay(play->journey.party), before + 10);
    // The wait was consumed with the step.
    ASSERT_TRUE(flow.manualInput);
    // The input record itself stays and only its action is emptied, so code that asks whether a
    // wait is still held has to look at the action and not just at manualInput.
    EXPECT_FALSE(flow.manualInput->action);
    EXPECT_TRUE(flow.encounter->manualStepSettled);
    EXPECT_TRUE(flow.encounter->guard->current());
}

// The same helper drives this event, so the map is what makes the difference: one minute passes
// here against ten in the region.
TEST(DetachedWait, anIndoorWaitPassesOneMinute) {
    SyntheticRegion region;
    region.townEvents.push_back(fixtures::evtPairs({SyntheticRegion::kTownX, SyntheticRegion::kTownY, 4, 0}, 0x0C,
                                                   {{0, 0}, {20, kWaitFlag}, {0, 0}}));
    // No camera is given, so the new game's own start decides where the party stands. The event is
    // keyed to that town cell.
    JourneyPlay play(JourneyPlay::Start::Fresh, fixtures::JourneyStart::NewGame, std::nullopt, region);
    // The map is confirmed first, because on an outdoor map the wait would take ten minutes and
    // the expectation below would fail for the wrong reason.
    ASSERT_EQ(play.journey.camera.map, SyntheticRegion::kTown);
    const std::uint32_t before = waitMinuteOfDay(play.journey.party);
    waitDriveEvent(play);
    EXPECT_FALSE(play.flow->transition);
    EXPECT_TRUE(play.journey.flags.isSet(0, kWaitFlag));
    EXPECT_EQ(waitMinuteOfDay(play.journey.party), before + 1);
}

// This is the control for the two tests above. The event still publishes its flag, but the clock
// stands still and no manual step is recorded as settled.
TEST(DetachedWait, withoutAHeldWaitNoTimePasses) {
    auto play = waitRegionalPlay();
    const std::uint32_t before = waitMinuteOfDay(play->journey.party);
    test::detachedEventWork(*play, [](VornEventFlow& flow) {
        flow.drive(flow.beginDetachedEvent(VornRegionalInteraction::Other, false), false, false,
                   VornEventFlow::OrdinaryCause::Refresh, false);
    });
    EXPECT_TRUE(play->journey.flags.isSet(0, kWaitFlag));
    EXPECT_EQ(waitMinuteOfDay(play->journey.party), before);
    EXPECT_FALSE(play->flow->encounter->manualStepSettled);
}

// The expected passes follow from the two inputs. A quiet wait gives 1, a pending approach step
// raises it to 2, and with every member down it is 0 even though a step is pending.
TEST(DetachedWait, monstersGetTwoPassesWithAPendingStepAndNoneWhenNobodyCanAct) {
    const struct {
        const char* name;
        std::uint32_t pendingSteps;
        bool partyDown;
        std::uint32_t passes;
    } cases[] = {
        {"quiet", 0, false, 1},
        {"approach step pending", 1, false, 2},
        {"every member down", 1, true, 0},
    };
    for (const auto& c : cases) {
        auto play = waitRegionalPlay();
        VornEventFlow& flow = *play->flow;
        // The pending steps are set on the encounter before the candidate is begun, so the step
        // sees them from its first call.
        flow.encounter->encounterState.pendingSteps = c.pendingSteps;
        test::detachedEventWork(*play, [&](VornEventFlow& work) {
            // The event is begun but not driven, so nothing is published and the candidate remains
            // for its step counts to be read. The manual step is then serviced by hand.
            work.beginDetachedEvent(VornRegionalInteraction::Other, false);
            VornEventFlow::TransitionCandidate& candidate = *work.transition;
            if (c.partyDown) {
                // The members list holds roster slots, so each entry leads to one character. The
                // change is made to the candidate's party, and the live party keeps its health.
                for (const std::uint8_t slot : candidate.party.party.members) {
                    candidate.party.roster.characters[slot].conditions[static_cast<std::size_t>(VornCondition::Dead)] =
                        1;
                }
                // The candidate's guard recorded the party before these edits and would now find
                // it changed. A new guard is therefore built over the same four owners once every
                // member has been marked.
                auto guard = std::make_unique<VornRestoreGuard>(*candidate.detachedWorld, candidate.party,
                                                                candidate.camera, candidate.flags);
                // The resources must be taken over from the old guard before the next line
                // replaces it.
                guard->retainResources(*candidate.candidateGuard);
                candidate.candidateGuard = std::move(guard);
            }
            bool done = false;
            // serviceManualStep returns false while the step has more to do, so it is called again
            // until it reports the end. The limit of 20 calls turns a step that never finishes
            // into a test failure instead of an endless loop.
            for (int call = 0; call < 20 && !done && work.transition; ++call) done = work.serviceManualStep();
            ASSERT_TRUE(done) << c.name;
            EXPECT_EQ(candidate.manualStep->result.opportunityRounds, c.passes) << c.name;
            // The candidate keeps two numbers of the same name: the one in the result holds the
            // passes that were made, and this one must be back at 0 when the step ends.
            EXPECT_EQ(candidate.manualStep->opportunityRounds, 0u) << c.name;
            EXPECT_TRUE(candidate.manualStepServiced) << c.name;
        });
    }
}

TEST(DetachedWait, aShotDuringTheWaitIsShownThroughTheJourneyAndThePassGoesOn) {
    // The archer of placement 1 stands at (4, 11), two cells ahead of the party.
    SyntheticRegion region;
    // The event is placed at (4, 9), on the party's cell, so the party has an event to begin while
    // it stands in the archer's line: 11 - 9 gives the two cells.
    region.regionEvents.push_back(fixtures::evtPairs({4, 9, 0, 0}, 0x0C, {{0, 0}, {20, kWaitFlag}, {0, 0}}));
    JourneyPlay play(JourneyPlay::Start::Fresh, fixtures::JourneyStart::DeveloperJourney,
                     VornCamera(SyntheticRegion::kRegion, 4, 9, VornDirection::North), region);
    const VornRestoreGuard::PartyPreimage liveBefore(play.journey.party);
    // Nothing may be in flight beforehand, or the check inside the work could be satisfied by a
    // shot that this step did not cause.
    ASSERT_TRUE(play.flow->encounter->rangedObservation == nullptr && play.flow->encounter->projectiles.empty());
    test::detachedEventWork(play, [&](VornEventFlow& work) {
        work.beginDetachedEvent(VornRegionalInteraction::Other, false);
        EXPECT_FALSE(work.serviceManualStep());  // stopped to show the shot
        EXPECT_TRUE(work.encounter->rangedObservation != nullptr || !work.encounter->projectiles.empty());
        ASSERT_TRUE(work.transition);
        // While the step runs the whole view is the candidate's world.
        const VornEventFlow::Composition scene = work.composeJourneyScene(false);
        // A suspended event is shown through pasted rectangles, but here every pixel must equal
        // the detached picture, so the two states are composed differently.
        EXPECT_EQ(scene.frame.pixels, test::paintDetachedScene(work.transition->camera, work.ordinaryTick).pixels);
        EXPECT_TRUE(work.transition->detachedWorld->lit);
        bool done = false;
        // The calls continue the step that stopped for the shot and do not start a new one.
        for (int call = 0; call < 20 && !done; ++call) done = work.serviceManualStep();
        ASSERT_TRUE(done);
        // The count is still 1, so the stop to show the shot was not taken for a second pass.
        EXPECT_EQ(work.transition->manualStep->result.opportunityRounds, 1u);
    });
    // The event was never driven to publication, so whatever the shot did to the candidate's party
    // must not appear in the live one.
    EXPECT_TRUE(liveBefore.matches(play.journey.party));
}

}  // namespace
}  // namespace kestrin
