// The presentation update with a journey: an armed pass settles the
// journey's next step, a detached event is shown again, continued or driven
// to its publication by the update itself, and the idle step starts a queued
// shot once nothing else holds the journey.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "flow/event_flow_screens.h"
#include "support/events/event_file.h"
#include "support/flow/detached_work.h"
#include "support/flow/journey_play.h"

namespace kestrin {
namespace {

using fixtures::SyntheticRegion;
using test::JourneyPlay;

constexpr std::int32_t kJourneyUpdateFlag = 8;
constexpr std::uint32_t kJourneyUpdateNoShooter = 21;  // the FM effect of a Shoot nobody can make

// Records the journey's sounds into the play's log.
void journeyUpdateHear(JourneyPlay& play) {
    play.flow->encounter->soundSink = [&play](const VornJourneySoundRequest& request) {
        play.journey.sounds.push_back(request);
    };
}

std::ptrdiff_t journeyUpdateEffects(const JourneyPlay& play, std::uint64_t effect) {
    return std::count_if(play.journey.sounds.begin(), play.journey.sounds.end(),
                         [effect](const VornJourneySoundRequest& request) {
                             return request.operation == VornJourneySoundOperation::Effect &&
                                    request.number == effect;
                         });
}

// Ticks pass and every frame the update makes is shown, while `running`.
void journeyUpdateRun(JourneyPlay& play, const std::function<bool()>& running, std::size_t limit = 100) {
    for (std::size_t i = 0; i < limit && running(); ++i) {
        play.journey.milliseconds += 55;
        if (const std::optional<IndexedFrame> next = play.flow->updatePresentation()) play.show(*next);
    }
}

// A journey at (5, 9) facing north whose event there grants flag 8 and then
// waits on two lines of text, begun with a held wait, as the player's wait
// begins it.
std::unique_ptr<JourneyPlay> journeyUpdateSuspendedPlay() {
    SyntheticRegion region;
    region.regionEvents[0] = fixtures::evtPairs({5, 9, 0, 0}, 0x0C, {{0, 0}, {20, kJourneyUpdateFlag}, {0, 0}});
    region.regionEvents.push_back(fixtures::evtDisplayTwoLines({5, 9, 0, 1}, 16, 17));
    auto play = std::make_unique<JourneyPlay>(JourneyPlay::Start::Fresh, fixtures::JourneyStart::DeveloperJourney,
                                              VornCamera(SyntheticRegion::kRegion, 5, 9, VornDirection::North),
                                              region);
    test::detachedEventWork(*play, [](VornEventFlow& flow) {
        flow.manualInput = VornEventFlow::ManualInput{WaitAction{}};
        flow.drive(flow.beginDetachedEvent(VornRegionalInteraction::Other, false), false, false,
                   VornEventFlow::OrdinaryCause::Refresh, false);
    });
    play->redraw();
    return play;
}

TEST(JourneyUpdate, anArmedPassOnAnEventCellRunsItsEventDetachedAndPublishesIt) {
    // The region's town event cell (3, 5) carries the automatic trigger; its
    // event only grants flag 8.
    SyntheticRegion region;
    region.regionEvents[1] = fixtures::evtPairs({3, 5, 4, 0}, 0x0C, {{0, 0}, {20, kJourneyUpdateFlag}, {0, 0}});
    JourneyPlay play(JourneyPlay::Start::Fresh, fixtures::JourneyStart::DeveloperJourney,
                     VornCamera(SyntheticRegion::kRegion, 3, 5, VornDirection::North), region);
    VornEventFlow& flow = *play.flow;
    play.show(flow.frameCopy());
    flow.explorationPassArmed = true;
    ASSERT_FALSE(play.journey.flags.isSet(0, kJourneyUpdateFlag));

    const std::optional<IndexedFrame> next = flow.updatePresentation();
    ASSERT_TRUE(next);
    EXPECT_FALSE(flow.explorationPassArmed);
    EXPECT_TRUE(play.journey.flags.isSet(0, kJourneyUpdateFlag));
    EXPECT_FALSE(flow.transition);
    EXPECT_FALSE(flow.suspended);
    EXPECT_FALSE(flow.encounter->objectivePending);
    EXPECT_FALSE(flow.dispatching);
    EXPECT_FALSE(flow.closed);
    // The event ran on the journey's copy: the live scene was never asked
    // for the event's own pictures.
    EXPECT_TRUE(flow.encounter->guard->current());
}

TEST(JourneyUpdate, anArmedPassWaitsWhileTheFlowIsBusyOrAFightRuns) {
    SyntheticRegion region;
    region.regionEvents[1] = fixtures::evtPairs({3, 5, 4, 0}, 0x0C, {{0, 0}, {20, kJourneyUpdateFlag}, {0, 0}});
    JourneyPlay play(JourneyPlay::Start::Fresh, fixtures::JourneyStart::DeveloperJourney,
                     VornCamera(SyntheticRegion::kRegion, 3, 5, VornDirection::North), region);
    VornEventFlow& flow = *play.flow;
    play.show(flow.frameCopy());
    flow.explorationPassArmed = true;
    flow.saving = true;
    EXPECT_FALSE(flow.updatePresentation());
    flow.saving = false;
    flow.journeyHandoffPending = true;
    EXPECT_FALSE(flow.updatePresentation());
    EXPECT_TRUE(flow.explorationPassArmed);
    EXPECT_FALSE(play.journey.flags.isSet(0, kJourneyUpdateFlag));
}

TEST(JourneyUpdate, aPausedDetachedEventGoesOnAsJourneyWorkAndIsPublished) {
    auto play = journeyUpdateSuspendedPlay();
    VornEventFlow& flow = *play->flow;
    ASSERT_TRUE(flow.suspended && flow.transition);
    // The event paused by itself instead of on its text (its draw budget
    // spent): the same suspension, asking for nothing.
    VornPresentationRequest& request = flow.suspended->state.pending->request;
    request.kind = VornPresentationKind::continued;
    request.requirement = VornPresentationResponseRequirement::none;
    flow.journeyEventState.emplace(flow.suspended->state, true);
    flow.transition->retainedContinuation.emplace(flow.suspended->state, true);
    ASSERT_FALSE(play->journey.flags.isSet(0, kJourneyUpdateFlag));

    const std::optional<IndexedFrame> next = flow.updatePresentation();
    ASSERT_TRUE(next);
    EXPECT_FALSE(flow.suspended);
    EXPECT_FALSE(flow.transition);
    EXPECT_TRUE(play->journey.flags.isSet(0, kJourneyUpdateFlag));
    EXPECT_FALSE(flow.dispatching);
    EXPECT_FALSE(flow.closed);
}

TEST(JourneyUpdate, aPausedEventWhosePresentationFailedIsShownAgainFirst) {
    auto play = journeyUpdateSuspendedPlay();
    VornEventFlow& flow = *play->flow;
    ASSERT_TRUE(flow.suspended);
    flow.presentationFailed(std::runtime_error("picture decoder failed"));
    ASSERT_TRUE(flow.transition->presentationDefective);
    flow.presenter.clear();
    ASSERT_FALSE(flow.presenter.awaiting);

    const std::optional<IndexedFrame> next = flow.updatePresentation();
    ASSERT_TRUE(next);
    // The text is up again under the same suspension; nothing was published.
    ASSERT_TRUE(flow.transition);
    EXPECT_FALSE(flow.transition->presentationDefective);
    ASSERT_TRUE(flow.suspended);
    EXPECT_TRUE(flow.presenter.awaiting);
    EXPECT_EQ(flow.presenter.request.kind, flow.suspended->state.pending->request.kind);
    EXPECT_FALSE(play->journey.flags.isSet(0, kJourneyUpdateFlag));
    EXPECT_FALSE(flow.dispatching);
    // Once shown the update has nothing more to redo.
    play->show(*next);
    EXPECT_FALSE(flow.transition->presentationDefective);
}

TEST(JourneyUpdate, aWaitInterruptedByAShotShowsTheShotBeforeAnythingIsPublished) {
    // The archer of placement 1 stands at (4, 11), two cells ahead of the
    // party; the event at (4, 9) only grants flag 8.
    SyntheticRegion region;
    region.regionEvents.push_back(
        fixtures::evtPairs({4, 9, 0, 0}, 0x0C, {{0, 0}, {20, kJourneyUpdateFlag}, {0, 0}}));
    JourneyPlay play(JourneyPlay::Start::Fresh, fixtures::JourneyStart::DeveloperJourney,
                     VornCamera(SyntheticRegion::kRegion, 4, 9, VornDirection::North), region);
    VornEventFlow& flow = *play.flow;
    const std::uint32_t minute = (*play.journey.party.gameplayContext).minutes.get();
    test::detachedEventWork(play, [](VornEventFlow& work) {
        work.manualInput = VornEventFlow::ManualInput{WaitAction{}};
        work.drive(work.beginDetachedEvent(VornRegionalInteraction::Other, false), false, false,
                   VornEventFlow::OrdinaryCause::Refresh, false);
    });
    play.redraw();
    // The wait stopped to show the shot: the completion is recorded, nothing
    // is published yet.
    ASSERT_TRUE(flow.transition);
    ASSERT_TRUE(flow.transition->completionRecorded);
    ASSERT_TRUE(flow.encounter->projectileInFlight());

    // The shot flies one step per presented frame under the update, and the
    // recorded completion waits for it.
    std::size_t flying = 0;
    journeyUpdateRun(play, [&] {
        if (!flow.encounter->projectileInFlight()) return false;
        ++flying;
        EXPECT_TRUE(flow.transition && flow.transition->completionRecorded);
        return true;
    });
    EXPECT_GT(flying, 1u);
    EXPECT_FALSE(flow.encounter->projectileInFlight());
    ASSERT_TRUE(flow.transition);
    EXPECT_FALSE(play.journey.flags.isSet(0, kJourneyUpdateFlag));
    EXPECT_EQ((*play.journey.party.gameplayContext).minutes.get(), minute);
    EXPECT_FALSE(flow.closed);

    // The arrow strikes a member: the held round names the member, the
    // member's portrait plays the strike (the archer's damage type 0 makes a
    // flash) while nothing is published, and only the end of that effect
    // lets the wait go on to its publication.
    std::optional<std::uint8_t> struck;
    std::optional<VornPresentationTriple> strikeEffect;
    bool publishedDuringEffect = false;
    journeyUpdateRun(
        play,
        [&] {
            if (flow.transition && flow.transition->manualStep && flow.transition->manualStep->opportunity &&
                flow.transition->manualStep->opportunity->struckMember) {
                struck = flow.transition->manualStep->opportunity->struckMember;
            }
            if (flow.portraitSequenceActive && flow.portraitSequence.standaloneCompletion) {
                strikeEffect = flow.portraitSequence.effect;
                publishedDuringEffect = publishedDuringEffect || !flow.transition;
            }
            return !play.journey.flags.isSet(0, kJourneyUpdateFlag) && !flow.closed;
        },
        400);
    ASSERT_TRUE(struck.has_value());
    ASSERT_TRUE(strikeEffect.has_value());
    EXPECT_EQ(strikeEffect->values[0], 1u);
    EXPECT_EQ(strikeEffect->values[1], *struck);
    EXPECT_FALSE(publishedDuringEffect);
    EXPECT_FALSE(flow.closed);
    EXPECT_FALSE(flow.transition);
    EXPECT_TRUE(play.journey.flags.isSet(0, kJourneyUpdateFlag));
    EXPECT_EQ((*play.journey.party.gameplayContext).minutes.get(), minute + 10);
}

TEST(JourneyUpdate, theStrikeOfADetachedWaitPlaysTheShootersPortraitDamageKind) {
    // Damage type 1 is portrait damage kind 6: the effect is kind 7, a
    // timed pause on the struck member whose value is the mark the strike
    // left there.
    SyntheticRegion region;
    region.monsters[SyntheticRegion::kArcher].damageType = 1;
    region.regionEvents.push_back(
        fixtures::evtPairs({4, 9, 0, 0}, 0x0C, {{0, 0}, {20, kJourneyUpdateFlag}, {0, 0}}));
    JourneyPlay play(JourneyPlay::Start::Fresh, fixtures::JourneyStart::DeveloperJourney,
                     VornCamera(SyntheticRegion::kRegion, 4, 9, VornDirection::North), region);
    VornEventFlow& flow = *play.flow;
    const std::uint32_t minute = (*play.journey.party.gameplayContext).minutes.get();
    test::detachedEventWork(play, [](VornEventFlow& work) {
        work.manualInput = VornEventFlow::ManualInput{WaitAction{}};
        work.drive(work.beginDetachedEvent(VornRegionalInteraction::Other, false), false, false,
                   VornEventFlow::OrdinaryCause::Refresh, false);
    });
    play.redraw();

    std::optional<VornPresentationTriple> strikeEffect;
    journeyUpdateRun(
        play,
        [&] {
            if (flow.portraitSequenceActive && flow.portraitSequence.standaloneCompletion) {
                strikeEffect = flow.portraitSequence.effect;
            }
            return !play.journey.flags.isSet(0, kJourneyUpdateFlag) && !flow.closed;
        },
        400);
    ASSERT_TRUE(strikeEffect.has_value());
    EXPECT_EQ(strikeEffect->values[0], 7u);
    EXPECT_EQ(strikeEffect->values[2], 6u);
    EXPECT_FALSE(flow.closed);
    EXPECT_TRUE(play.journey.flags.isSet(0, kJourneyUpdateFlag));
    EXPECT_EQ((*play.journey.party.gameplayContext).minutes.get(), minute + 10);
}

// ------------------------------------------------------------ queued shot

TEST(JourneyUpdate, aQueuedShotStartsOnlyOnceNothingHoldsTheJourney) {
    struct Case {
        const char* name;
        std::function<void(VornEncounterFlow&)> hold;
        bool started;
        bool queued;
    };
    const std::vector<Case> cases{
        {"a settled journey", [](VornEncounterFlow&) {}, true, false},
        {"an approach step pending", [](VornEncounterFlow& journey) { journey.encounterState.pendingSteps = 1u; },
         false, true},
        {"a projectile in flight",
         [](VornEncounterFlow& journey) {
             VornProjectileAppearance shot;
             shot.visible = true;
             journey.projectiles.push_back(shot);
         },
         false, true},
        {"a retired journey nobody in it can act for",
         [](VornEncounterFlow& journey) {
             journey.transitionPending = true;
             journey.encounterState.cause = VornEncounterStop::NobodyActs;
         },
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JourneyPlay play;
        play.show(play.flow->frameCopy());
        journeyUpdateHear(play);
        VornEncounterFlow& journey = *play.flow->encounter;
        journey.shotQueued = true;
        c.hold(journey);
        play.flow->prepareJourneyTransition();
        EXPECT_EQ(journeyUpdateEffects(play, kJourneyUpdateNoShooter), c.started ? 1 : 0);
        EXPECT_EQ(journey.shotQueued, c.queued);
    }
}

TEST(JourneyUpdate, theIdleStepSettlesTheJourneyAndStartsAQueuedShot) {
    JourneyPlay play;
    VornEventFlow& flow = *play.flow;
    play.show(flow.frameCopy());
    journeyUpdateHear(play);
    flow.encounter->shotQueued = true;
    play.journey.milliseconds += 1000;  // past the ordinary step
    flow.updatePresentation();
    EXPECT_FALSE(flow.encounter->shotQueued);
    EXPECT_EQ(journeyUpdateEffects(play, kJourneyUpdateNoShooter), 1);
    EXPECT_FALSE(flow.dispatching);
}

}  // namespace
}  // namespace kestrin
