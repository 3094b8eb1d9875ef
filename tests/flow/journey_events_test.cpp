// Map events of a journey driven through the controller's input as a player
// meets them: the interaction key begins the event in front of the party on
// a detached copy, the event's windows lie over the live scene, and the
// answer publishes the whole event in one step; an NPC page's face draws
// from the copy's random state and is published with it.
#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "data/game_folder_fault.h"
#include "flow/event_flow_screens.h"
#include "flow/journey/journey_sound.h"
#include "input/presentation_clock.h"
#include "model/restore_guard.h"
#include "support/audio/engine_data.h"
#include "support/audio/test_output.h"
#include "support/events/event_file.h"
#include "support/flow/journey_play.h"
#include "support/flow/play_session.h"
#include "support/host/stream_capture.h"
#include "support/host/thrown_message.h"

namespace kestrin {
namespace {

using fixtures::SyntheticRegion;
using test::JourneyPlay;

constexpr std::int32_t kJourneyEventFlag = 7;

// The region whose event at (5, 9), facing north, grants game flag 7 and
// then waits for the player to acknowledge two lines of text.
SyntheticRegion journeyEventSignRegion() {
    SyntheticRegion region;
    region.regionEvents[0] = fixtures::evtPairs({5, 9, 0, 0}, 0x0C, {{0, 0}, {20, kJourneyEventFlag}, {0, 0}});
    region.regionEvents.push_back(fixtures::evtDisplayTwoLines({5, 9, 0, 1}, 16, 17));
    return region;
}

VornCamera journeyEventCamera() { return VornCamera(SyntheticRegion::kRegion, 5, 9, VornDirection::North); }

JourneyPlay journeyEventPlay(const SyntheticRegion& region) {
    return JourneyPlay(JourneyPlay::Start::Fresh, fixtures::JourneyStart::DeveloperJourney, journeyEventCamera(),
                       region);
}

std::size_t journeyEventPixel(int x, int y) { return static_cast<std::size_t>(y) * 320 + static_cast<std::size_t>(x); }

TEST(JourneyEvents, anEventSuspendedOnATextReachesTheLiveOwnersOnlyWithItsAnswer) {
    JourneyPlay play = journeyEventPlay(journeyEventSignRegion());
    VornEventFlow& flow = *play.flow;
    play.redraw();
    // Copies of the live owners as the player left them.
    const auto randomBefore = play.journey.world->session.gameplayRandom;
    const VornCamera cameraBefore = play.journey.camera;
    const auto flagsBefore = play.journey.flags.flags.plain();
    const VornRestoreGuard::PartyPreimage partyBefore(play.journey.party);

    const IndexedFrame shown = play.press(InteractionAction{});
    ASSERT_TRUE(flow.suspended);
    ASSERT_TRUE(flow.transition);
    EXPECT_EQ(flow.suspended->state.pending->request.kind, VornPresentationKind::bottomText6);
    EXPECT_EQ(flow.encounter->journeyPhase(), VornEncounterFlow::kEventPhase);
    // The suspended run already holds the flag; the live owners do not.
    EXPECT_TRUE(flow.suspended->state.flags.isSet(0, kJourneyEventFlag));
    EXPECT_EQ(play.journey.world->session.gameplayRandom, randomBefore);
    EXPECT_EQ(play.journey.camera, cameraBefore);
    EXPECT_EQ(play.journey.flags.flags.plain(), flagsBefore);
    EXPECT_TRUE(partyBefore.matches(play.journey.party));

    // The event's scene is pasted into the live one, and its text window
    // lies over both.
    const IndexedFrame live = test::paintFlowScene(play.journey.camera, flow.ordinaryTick);
    const IndexedFrame event = test::paintDetachedScene(flow.suspended->state.camera, flow.ordinaryTick);
    ASSERT_EQ(shown.pixels.size(), live.pixels.size());
    EXPECT_EQ(shown.pixels[journeyEventPixel(2, 2)], event.pixels[journeyEventPixel(2, 2)]);
    EXPECT_EQ(shown.pixels[journeyEventPixel(4, 100)], event.pixels[journeyEventPixel(4, 100)]);
    EXPECT_EQ(shown.pixels[journeyEventPixel(300, 120)], live.pixels[journeyEventPixel(300, 120)]);
    EXPECT_NE(event.pixels[journeyEventPixel(2, 2)], live.pixels[journeyEventPixel(2, 2)]);
    std::size_t window = 0;
    for (std::size_t at = 0; at < shown.pixels.size(); ++at) {
        if (shown.pixels[at] != live.pixels[at] && shown.pixels[at] != event.pixels[at]) ++window;
    }
    EXPECT_GT(window, 0u);

    // Other commands do not move the party while the event waits.
    play.press(NavigationAction{NavigationAction::Forward});
    EXPECT_TRUE(flow.suspended);
    EXPECT_EQ(play.journey.camera, cameraBefore);
    EXPECT_EQ(play.journey.flags.flags.plain(), flagsBefore);

    play.press(AcknowledgeAction{});
    EXPECT_FALSE(flow.suspended);
    EXPECT_FALSE(flow.transition);
    EXPECT_NE(flow.encounter->journeyPhase(), VornEncounterFlow::kEventPhase);
    EXPECT_TRUE(play.journey.flags.isSet(0, kJourneyEventFlag));
    EXPECT_EQ(play.journey.camera, cameraBefore);
    EXPECT_TRUE(flow.encounter->guard->current());
    EXPECT_FALSE(flow.closed);
}

TEST(JourneyEvents, aStoreIntoTheLiveFlagsBehindTheJourneysBackFailsTheAnswer) {
    JourneyPlay play = journeyEventPlay(journeyEventSignRegion());
    VornEventFlow& flow = *play.flow;
    play.redraw();
    play.press(InteractionAction{});
    ASSERT_TRUE(flow.suspended);

    // A host hook that runs inside the answer's journey work stores into the
    // live flags once, with the mutation watch told, but unpublished.
    bool stored = false;
    flow.journeyWorkHook = [&] {
        if (stored) return;
        stored = true;
        play.journey.flags.set(0, 200);
    };
    EXPECT_EQ(test::thrownBy([&] { play.press(AcknowledgeAction{}); }), "preparation owner preimage changed");
    EXPECT_TRUE(stored);
    EXPECT_TRUE(flow.encounter->guard->poisoned);
    EXPECT_FALSE(play.journey.flags.isSet(0, kJourneyEventFlag));
    EXPECT_FALSE(flow.dispatching);
}

TEST(JourneyEvents, theInteractionKeyBeginsNoEventWhereNoneStands) {
    SyntheticRegion region = journeyEventSignRegion();
    JourneyPlay play(JourneyPlay::Start::Fresh, fixtures::JourneyStart::DeveloperJourney,
                     VornCamera(SyntheticRegion::kRegion, 5, 9, VornDirection::South), region);
    VornEventFlow& flow = *play.flow;
    play.redraw();
    const auto flagsBefore = play.journey.flags.flags.plain();
    play.press(InteractionAction{});
    EXPECT_FALSE(flow.suspended);
    EXPECT_FALSE(flow.transition);
    EXPECT_NE(flow.encounter->journeyPhase(), VornEncounterFlow::kEventPhase);
    EXPECT_EQ(play.journey.flags.flags.plain(), flagsBefore);
    EXPECT_FALSE(flow.closed);
    // The journey goes on taking commands.
    const VornCamera before = play.journey.camera;
    play.press(NavigationAction{NavigationAction::TurnLeft});
    EXPECT_NE(play.journey.camera.facing, before.facing);
}

// A PlayCD record, then an NPC page (mode 1: acknowledged) in front of the
// party at (5, 9).
SyntheticRegion journeyEventNpcRegion() {
    SyntheticRegion region;
    region.regionEvents[0] = fixtures::EvtRecord{5, 9, 0, 0, 0x3C, {2, 200, 0, 44, 1}};
    region.regionEvents.push_back(fixtures::evtNpc({5, 9, 0, 1}, 0, 1, 7, 1, 0));
    return region;
}

std::shared_ptr<VornAudio> journeyEventAudio() {
    test::AudioEngineBuilder builder;
    builder.config.music = 0;
    builder.config.automaticVolume = 0;
    builder.decoder = [](const VornCdRequest&) { return std::vector<std::int16_t>{2000, -2000}; };
    std::shared_ptr<VornAudio> audio = builder.make();
    audio->cdTracks({test::audioCdExtent()});
    return audio;
}

// Sound and a sprite hook (drawing nothing) for the page's face.
void journeyEventNpcHost(JourneyPlay& play) {
    play.journey.program.audio = journeyEventAudio();
    play.flow->drawDialogSprite = [](IndexedFrame&, const char*, std::uint32_t, int, int) {};
    play.redraw();
}

// Moves the scripted clock past the face's next step.
void journeyEventPastNextFace(JourneyPlay& play) {
    const std::uint64_t next = play.flow->npcTiming->nextStep;
    play.journey.milliseconds = next / PresentationClock::kNanosecondsPerMillisecond + 1;
}

TEST(JourneyEvents, anNpcPagesFaceDrawsFromTheEventsCopyAndIsPublishedWithIt) {
    test::TestAudioOutput output;
    JourneyPlay play = journeyEventPlay(journeyEventNpcRegion());
    VornEventFlow& flow = *play.flow;
    journeyEventNpcHost(play);
    const auto liveRandom = play.journey.world->session.gameplayRandom;
    ASSERT_TRUE(liveRandom.has_value());

    play.press(InteractionAction{});
    ASSERT_TRUE(flow.suspended);
    ASSERT_EQ(flow.suspended->state.pending->request.kind, VornPresentationKind::npc);
    ASSERT_TRUE(flow.npcTiming && flow.npcTiming->speechPlaying && flow.npcTiming->animate);
    // The page's first face came with it, drawn from the copy the event
    // runs on; the live random state is untouched.
    ASSERT_TRUE(flow.transition);
    const auto& detachedRandom = flow.transition->detachedWorld->session.gameplayRandom;
    EXPECT_NE(detachedRandom, liveRandom);
    EXPECT_EQ(play.journey.world->session.gameplayRandom, liveRandom);
    const std::uint64_t firstSteps = flow.presenter.npc.steps;
    EXPECT_EQ(firstSteps, 1u);

    // The next face step comes with the clock, as journey work.
    journeyEventPastNextFace(play);
    auto drawn = detachedRandom;
    std::optional<IndexedFrame> step = flow.updatePresentation();
    ASSERT_TRUE(step);
    play.show(*step);
    EXPECT_EQ(flow.presenter.npc.steps, firstSteps + 1);
    EXPECT_NE(flow.transition->detachedWorld->session.gameplayRandom, drawn);
    EXPECT_EQ(play.journey.world->session.gameplayRandom, liveRandom);
    EXPECT_TRUE(flow.encounter->guard->current());

    // An answer before the next face is due is dropped; the first one after
    // it waits for the face's step and is taken by the next update.
    play.press(AcknowledgeAction{});
    EXPECT_FALSE(flow.npcResponse);
    journeyEventPastNextFace(play);
    play.press(AcknowledgeAction{});
    ASSERT_TRUE(flow.npcResponse);
    ASSERT_TRUE(flow.suspended);
    drawn = flow.transition->detachedWorld->session.gameplayRandom;
    journeyEventPastNextFace(play);
    step = flow.updatePresentation();
    ASSERT_TRUE(step);
    play.show(*step);
    EXPECT_FALSE(flow.suspended);
    EXPECT_FALSE(flow.transition);
    // Every face drawn is published with the event, in one step.
    EXPECT_EQ(play.journey.world->session.gameplayRandom, drawn);
    EXPECT_FALSE(flow.closed);
}

TEST(JourneyEvents, aFaceStepOutsideTheJourneysWorkIsRefused) {
    test::TestAudioOutput output;
    JourneyPlay play = journeyEventPlay(journeyEventNpcRegion());
    VornEventFlow& flow = *play.flow;
    journeyEventNpcHost(play);
    play.press(InteractionAction{});
    ASSERT_TRUE(flow.npcTiming);
    journeyEventPastNextFace(play);
    EXPECT_EQ(test::thrownBy([&] { flow.advanceNpcSequence(); }), "NPC animation publication lease is absent");
}

TEST(JourneyEvents, aMemberSelectionAsksAboutThePartyTheEventRunsOn) {
    SyntheticRegion region;
    region.regionEvents[0] = fixtures::EvtRecord{5, 9, 0, 0, 0x20, {0, 0}};
    region.regionEvents.push_back(fixtures::evtDisplayTwoLines({5, 9, 0, 1}, 16, 17));
    JourneyPlay play = journeyEventPlay(region);
    VornEventFlow& flow = *play.flow;
    play.redraw();
    play.press(InteractionAction{});
    ASSERT_TRUE(flow.suspended);
    ASSERT_EQ(flow.suspended->state.pending->request.kind, VornPresentationKind::selection);
    ASSERT_TRUE(flow.transition);

    // The event's own copy of member 1 is down (as an earlier step of the
    // event would leave it); the live member is not.
    VornPartyState& copy = flow.transition->party;
    VornCharacter& fallen = copy.roster.at(copy.party.members.at(1));
    fallen.conditions[static_cast<std::size_t>(VornCondition::Dead)] = 1;
    VornEventFlow::TransitionCandidate& candidate = *flow.transition;
    auto renewed = std::make_unique<VornRestoreGuard>(*candidate.detachedWorld, copy, candidate.camera,
                                                      candidate.flags);
    renewed->retainResources(*candidate.candidateGuard);
    candidate.candidateGuard = std::move(renewed);
    ASSERT_TRUE(play.journey.party.party.member(play.journey.party.roster, 1).canAct());

    play.press(DialogKeyAction{257});
    EXPECT_NE(flow.notice.find(fallen.name.get()), std::string::npos) << flow.notice;
    EXPECT_TRUE(flow.suspended);
    play.press(AcknowledgeAction{});  // any input closes the notice
    EXPECT_TRUE(flow.notice.empty());
    play.press(DialogKeyAction{258});
    ASSERT_TRUE(flow.suspended);
    EXPECT_EQ(flow.suspended->state.pending->request.kind, VornPresentationKind::bottomText6);
}

TEST(JourneyEvents, aTeleportMovesTheLivePartyOnlyWhereTheWorldCanTakeIt) {
    const struct {
        const char* name;
        std::uint8_t map;
        VornMapIdentity arrival;
        const char* notice;
    } cases[] = {
        {"within the region", 23, SyntheticRegion::kRegion, ""},
        {"into the town", 28, SyntheticRegion::kTown, ""},
        {"to a map the installation lacks", 5, SyntheticRegion::kRegion, "This Event is not supported yet"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SyntheticRegion region;
        region.regionEvents[0] = fixtures::evtTeleport({5, 9, 0, 0}, 0x07, c.map, 3, 4);
        JourneyPlay play = journeyEventPlay(region);
        VornEventFlow& flow = *play.flow;
        play.redraw();
        play.press(InteractionAction{});
        EXPECT_FALSE(flow.suspended);
        EXPECT_FALSE(flow.transition);
        EXPECT_FALSE(flow.closed);
        EXPECT_NE(flow.encounter->journeyPhase(), VornEncounterFlow::kEventPhase);
        EXPECT_EQ(flow.encounter->actionNotice, c.notice);
        EXPECT_EQ(play.journey.camera.map, c.arrival);
        const bool moved = c.notice[0] == '\0';
        EXPECT_EQ(play.journey.camera.x, moved ? 3 : 5);
        EXPECT_EQ(play.journey.camera.y, moved ? 4 : 9);
        EXPECT_TRUE(flow.encounter->guard->current());
    }
}

// A destination the game folder cannot give (its map's member damaged, the
// archive's index whole) is told as the fault, not as an event that is not
// supported, and the party stays.
TEST(JourneyEvents, aTeleportToAMapTheGameFolderCannotGiveTellsTheFault) {
    SyntheticRegion region;
    region.regionEvents[0] = fixtures::evtTeleport({5, 9, 0, 0}, 0x07, 28, 3, 4);
    JourneyPlay play = journeyEventPlay(region);
    VornEventFlow& flow = *play.flow;
    play.redraw();
    play.journey.folder->damaged.insert(SyntheticRegion::kTown);
    const test::StreamCapture err(std::cerr);
    play.press(InteractionAction{});
    EXPECT_FALSE(flow.transition);
    EXPECT_FALSE(flow.closed);
    const VornGameFolderFault damaged(VornGameFolderFault::Kind::Damaged,
                                      std::string(fixtures::kJourneyGameFolder) + "/GAME/VORN.CC");
    // Told as every fault is: the flow's notice, in front of the frame.
    EXPECT_EQ(flow.arrivedNotice, vornGameFolderSentence(damaged, {}));
    EXPECT_EQ(flow.encounter->actionNotice, "");
    EXPECT_EQ(play.journey.camera, journeyEventCamera());
    EXPECT_TRUE(flow.encounter->guard->current());
}

// The way out of the start town. Composing the arrival switches the scene's
// monster bookkeeping from the town to the region, as every real composer
// does through `sceneActors`; that is the view's own state and must not
// count as a change of the event's owners behind its back.
TEST(JourneyEvents, aTeleportOutOfTheTownArrivesInARegionWithItsMonsters) {
    SyntheticRegion region;
    const VornCamera start = SyntheticRegion::townCamera();
    region.townEvents.push_back(fixtures::evtTeleport(
        {static_cast<std::uint8_t>(start.x), static_cast<std::uint8_t>(start.y), 4, 0}, 0x07, 23,
        SyntheticRegion::kEntryX, SyntheticRegion::kEntryY));
    JourneyPlay play(fixtures::JourneyStart::NewGame, region);
    VornEventFlow& flow = *play.flow;
    const auto painted = flow.journeyComposition;
    flow.journeyComposition = [painted](VornWorld& world, const VornPartyState& party, const VornCamera& camera,
                                        std::uint64_t tick, VornMonsterAppearance appearance) {
        (void)world.sceneActors(camera.map, {});
        return painted(world, party, camera, tick, appearance);
    };
    play.redraw();
    // The town's scene as a real composer leaves it.
    (void)play.journey.world->sceneActors(play.journey.camera.map, {});

    play.press(InteractionAction{});
    EXPECT_FALSE(flow.closed);
    EXPECT_FALSE(flow.suspended);
    EXPECT_FALSE(flow.transition);
    EXPECT_EQ(flow.encounter->actionNotice, "");
    EXPECT_EQ(play.journey.camera.map, SyntheticRegion::kRegion);
    EXPECT_EQ(play.journey.camera.x, SyntheticRegion::kEntryX);
    EXPECT_EQ(play.journey.camera.y, SyntheticRegion::kEntryY);
    EXPECT_TRUE(flow.encounter->guard->current());
    EXPECT_FALSE(play.journey.world->session.regionalActors(SyntheticRegion::kRegion).empty());
    // The party goes on from there.
    const VornCamera arrived = play.journey.camera;
    play.press(NavigationAction{NavigationAction::TurnLeft});
    EXPECT_NE(play.journey.camera.facing, arrived.facing);
}

TEST(JourneyEvents, anEndingIsPublishedWithTheEventAndHoldsTheGame) {
    SyntheticRegion region;
    region.regionEvents[0] = fixtures::evtPairs({5, 9, 0, 0}, 0x0C, {{0, 0}, {20, kJourneyEventFlag}, {0, 0}});
    region.regionEvents.push_back(fixtures::EvtRecord{5, 9, 0, 1, 0x1E, {}});
    JourneyPlay play = journeyEventPlay(region);
    VornEventFlow& flow = *play.flow;
    play.redraw();

    play.press(InteractionAction{});
    EXPECT_TRUE(flow.endingPending);
    EXPECT_EQ(flow.endingKind, 0u);
    EXPECT_FALSE(flow.suspended);
    EXPECT_FALSE(flow.transition);
    // What the event did before its ending reached the live game with it.
    EXPECT_TRUE(play.journey.flags.isSet(0, kJourneyEventFlag));
    // Nothing else happens while the ending waits.
    const VornCamera camera = play.journey.camera;
    const IndexedFrame before = flow.frameCopy();
    const IndexedFrame after = flow.handle(NavigationAction{NavigationAction::TurnLeft}, flow.journeyInputGeneration,
                                           play.seal);
    EXPECT_EQ(play.journey.camera, camera);
    EXPECT_EQ(after.pixels, before.pixels);
    EXPECT_FALSE(flow.updatePresentation());
}

// ------------------------------------------------------- portrait feedback

// Moves the scripted clock past the portrait sequence's deadline.
void journeyPortraitPastDeadline(JourneyPlay& play) {
    const std::uint64_t deadline = play.flow->portraitSequence.deadline;
    play.journey.milliseconds = deadline / PresentationClock::kNanosecondsPerMillisecond + 1;
}

TEST(JourneyPortraits, aMembersSparkleShowsItsFramesTwoTicksApartAndEnds) {
    JourneyPlay play;
    VornEventFlow& flow = *play.flow;
    std::vector<std::uint64_t> effects;
    flow.encounter->soundSink = [&](const VornJourneySoundRequest& request) {
        if (request.operation == VornJourneySoundOperation::Effect) effects.push_back(request.number);
    };
    play.redraw();
    const std::uint8_t slot = play.journey.party.party.members.at(1);
    auto& feedback = play.journey.world->presentation.characterFeedback;
    feedback[slot].sparkleFrame = 0;  // as a published event leaves it

    std::optional<IndexedFrame> step = flow.updatePresentation();
    ASSERT_TRUE(step);
    ASSERT_TRUE(flow.portraitSequenceActive);
    EXPECT_EQ(flow.portraitSequence.effect.values[0], 0u);
    EXPECT_EQ(flow.portraitSequence.effect.values[1], slot);
    EXPECT_EQ(flow.portraitSequence.generation, 0u);
    EXPECT_EQ(effects, std::vector<std::uint64_t>{20});
    // Nothing moves before the frame was shown.
    journeyPortraitPastDeadline(play);
    EXPECT_FALSE(flow.updatePresentation());
    play.show(*step);

    // Input waits while the portrait plays.
    const VornCamera camera = play.journey.camera;
    play.press(NavigationAction{NavigationAction::TurnLeft});
    EXPECT_EQ(play.journey.camera, camera);

    for (const std::uint32_t expected : {1u, 2u, 3u}) {
        if (expected > 1) {
            EXPECT_FALSE(flow.updatePresentation()) << expected;  // its deadline has not come
        }
        journeyPortraitPastDeadline(play);
        const std::uint64_t now = play.presentationNanoseconds();
        step = flow.updatePresentation();
        ASSERT_TRUE(step) << expected;
        EXPECT_EQ(feedback[slot].sparkleFrame, expected);
        EXPECT_EQ(flow.portraitSequence.deadline, PresentationClock::after(now, 2)) << expected;
        play.show(*step);
    }
    journeyPortraitPastDeadline(play);
    step = flow.updatePresentation();
    ASSERT_TRUE(step);
    play.show(*step);
    EXPECT_FALSE(flow.portraitSequenceActive);
    EXPECT_EQ(feedback[slot].sparkleFrame, VornScenePresentation::CharacterFeedback::kNoSparkle);
    EXPECT_FALSE(play.journey.world->presentation.feedbackActive());
    play.press(NavigationAction{NavigationAction::TurnLeft});
    EXPECT_NE(play.journey.camera.facing, camera.facing);
}

TEST(JourneyPortraits, flashesLeftOnPortraitsAreClearedTogether) {
    JourneyPlay play;
    VornEventFlow& flow = *play.flow;
    play.redraw();
    auto& feedback = play.journey.world->presentation.characterFeedback;
    feedback[play.journey.party.party.members.at(0)].hitMarkFlag = 1;
    feedback[play.journey.party.party.members.at(2)].hitMarkFlag = 1;
    feedback[play.journey.party.party.members.at(2)].hitMarkFrame = 5;

    std::optional<IndexedFrame> step = flow.updatePresentation();
    ASSERT_TRUE(step);
    ASSERT_TRUE(flow.portraitSequenceActive);
    EXPECT_EQ(flow.portraitSequence.effect.values[0], 2u);
    play.show(*step);
    journeyPortraitPastDeadline(play);
    step = flow.updatePresentation();
    ASSERT_TRUE(step);
    EXPECT_FALSE(flow.portraitSequenceActive);
    for (const auto& entry : feedback) EXPECT_EQ(entry.hitMarkFlag, 0u);
}

TEST(JourneyPortraits, anEventsDamageFlashesThenClearsAndIsPublishedAfterTheLastStep) {
    SyntheticRegion region;
    region.regionEvents[0] = fixtures::EvtRecord{5, 9, 0, 0, 0x16, {10, 0, 0}};  // 10 points of damage
    JourneyPlay play = journeyEventPlay(region);
    VornEventFlow& flow = *play.flow;
    play.redraw();
    const VornRestoreGuard::PartyPreimage partyBefore(play.journey.party);
    auto& feedback = play.journey.world->presentation.characterFeedback;

    play.press(InteractionAction{});
    ASSERT_TRUE(flow.suspended);
    ASSERT_EQ(flow.suspended->state.pending->request.kind, VornPresentationKind::portrait);
    ASSERT_TRUE(flow.portraitSequenceActive);
    EXPECT_EQ(flow.portraitSequence.effect.values[0], 1u);  // a flash on the member hit
    EXPECT_TRUE(flow.portraitSequence.eventOwned);
    EXPECT_EQ(flow.portraitSequence.generation, flow.suspended->generation);
    const std::uint32_t slot = flow.portraitSequence.effect.values[1];
    EXPECT_EQ(feedback.at(slot).hitMarkFlag, 1u);
    EXPECT_TRUE(partyBefore.matches(play.journey.party));

    // A flash ends at the first update after it was shown and answers its
    // request; the event goes on to clear the flashes.
    const std::uint64_t flashed = flow.suspended->generation;
    std::optional<IndexedFrame> step = flow.updatePresentation();
    ASSERT_TRUE(step);
    play.show(*step);
    ASSERT_TRUE(flow.suspended);
    EXPECT_GT(flow.suspended->generation, flashed);
    ASSERT_TRUE(flow.portraitSequenceActive);
    EXPECT_EQ(flow.portraitSequence.effect.values[0], 2u);
    EXPECT_TRUE(partyBefore.matches(play.journey.party));

    EXPECT_FALSE(flow.updatePresentation());  // two ticks first
    journeyPortraitPastDeadline(play);
    step = flow.updatePresentation();
    ASSERT_TRUE(step);
    play.show(*step);
    EXPECT_FALSE(flow.suspended);
    EXPECT_FALSE(flow.transition);
    EXPECT_FALSE(flow.portraitSequenceActive);
    EXPECT_EQ(feedback.at(slot).hitMarkFlag, 0u);
    EXPECT_FALSE(partyBefore.matches(play.journey.party));  // the damage, published
    EXPECT_TRUE(flow.encounter->guard->current());
    EXPECT_FALSE(flow.closed);
}

TEST(JourneyPortraits, aSequenceThatOutlivedItsRequestEndsNothing) {
    SyntheticRegion region;
    region.regionEvents[0] = fixtures::EvtRecord{5, 9, 0, 0, 0x16, {10, 0, 0}};
    JourneyPlay play = journeyEventPlay(region);
    VornEventFlow& flow = *play.flow;
    play.redraw();
    play.press(InteractionAction{});
    ASSERT_TRUE(flow.portraitSequenceActive);
    const std::uint32_t slot = flow.portraitSequence.effect.values[1];
    ++flow.portraitSequence.generation;  // no longer the pending request's

    EXPECT_EQ(test::thrownBy([&] { flow.updatePresentation(); }), "Stale Event portrait completion");
    EXPECT_TRUE(flow.portraitSequenceActive);
    EXPECT_EQ(play.journey.world->presentation.characterFeedback.at(slot).hitMarkFlag, 1u);
    EXPECT_TRUE(flow.suspended);
    EXPECT_FALSE(flow.dispatching);
}

TEST(JourneyPortraits, aRunningSequenceTakesOnlyItsOwnRequestAgain) {
    JourneyPlay play;
    VornEventFlow& flow = *play.flow;
    play.redraw();
    const VornPresentationTriple sparkle{{0, 3, 0}};
    flow.preparePortraitSequence(sparkle, 9);
    const std::uint64_t deadline = flow.portraitSequence.deadline;
    EXPECT_TRUE(flow.portraitSequence.eventOwned);
    flow.preparePortraitSequence(sparkle, 9);  // shown again: unchanged
    EXPECT_EQ(flow.portraitSequence.deadline, deadline);

    const struct {
        const char* name;
        VornPresentationTriple effect;
        std::uint64_t generation;
    } cases[] = {
        {"another effect", {{1, 3, 0}}, 9},
        {"another generation", {{0, 3, 0}}, 10},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(test::thrownBy([&] { flow.preparePortraitSequence(c.effect, c.generation); }),
                  "Portrait sequence replaced before completion")
            << c.name;
    }
    EXPECT_EQ(flow.portraitSequence.effect, sparkle);

    JourneyPlay other;
    EXPECT_EQ(test::thrownBy([&] { other.flow->preparePortraitSequence(VornPresentationTriple{{0, 30, 0}}, 1); }),
              "Invalid retained portrait sparkle");
    EXPECT_FALSE(other.flow->portraitSequenceActive);
}

}  // namespace
}  // namespace kestrin
