// The presentation update of the gameplay controller without a journey, run
// as the frame loop runs it: move the clock to `nextPresentationDeadline()`,
// call `updatePresentation()` and show every frame it returns before the
// next call. Covered: the ordinary animation on the DOS ticks, the NPC face
// over the audio engine with its test output and a CD track (talking,
// resting, quiet, input deferred, a CD notice), the treasure page that
// answers itself, the word prompt's cursor and an event that goes on by
// itself.
#include "flow/event_flow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <memory>
#include <thread>

#include "audio/audio.h"
#include "input/presentation_clock.h"
#include "support/audio/engine_data.h"
#include "support/audio/test_output.h"
#include "support/flow/play_session.h"
#include "support/host/stream_capture.h"
#include "support/host/thrown_message.h"
#include "support/ui/dialog_pictures.h"
#include "ui/dialog_windows.h"

namespace kestrin {
namespace {

using fixtures::EvtRecord;
using test::FlowPlay;
using test::FlowPlaySetup;
using test::kFlowMap;
using test::sameFrame;
using UpdateKind = VornPresentationKind;
using UpdateRequirement = VornPresentationResponseRequirement;

std::uint64_t updateTick(const FlowPlay& play) {
    return PresentationClock::tickAt(PresentationClock::fromMilliseconds(play.milliseconds));
}

// ------------------------------------------------------------ ordinary scene

TEST(PresentationUpdateOrdinary, oneStepEveryTwoTicksAndNothingInBetween) {
    FlowPlay play({});
    play.start();
    std::uint32_t phase = play.world->ordinaryPhase;
    std::uint64_t previousTick = updateTick(play);
    for (int step = 1; step <= 5; ++step) {
        SCOPED_TRACE(step);
        const std::uint64_t deadline = *play.flow->nextPresentationDeadline();
        EXPECT_EQ(deadline, play.flow->ordinaryDeadline);
        // One millisecond early nothing is due: no frame, nothing drawn.
        play.milliseconds = deadline / PresentationClock::kNanosecondsPerMillisecond - 1;
        const std::size_t composed = play.compositions.size();
        EXPECT_FALSE(play.update());
        EXPECT_EQ(play.compositions.size(), composed);

        play.advanceToDeadline();
        const std::optional<IndexedFrame> frame = play.update();
        ASSERT_TRUE(frame);
        phase = (phase + 1) % 4;
        EXPECT_EQ(play.world->ordinaryPhase, phase);
        EXPECT_EQ(play.flow->ordinaryTick, static_cast<std::uint64_t>(step));
        EXPECT_TRUE(sameFrame(*frame, test::paintFlowScene(play.camera, play.flow->ordinaryTick)));
        EXPECT_EQ(updateTick(play) - previousTick, 2u);
        previousTick = updateTick(play);
        // Asked again at the same time: the step is taken, nothing is due.
        EXPECT_FALSE(play.update());
        EXPECT_EQ(play.world->ordinaryPhase, phase);
    }
    EXPECT_FALSE(play.flow->dispatching);
}

TEST(PresentationUpdateOrdinary, aStepWhoseDrawFailedIsDrawnWithoutASecondStep) {
    FlowPlaySetup setup;
    bool failing = false;
    setup.composer = [&failing](FlowPlay& play, std::uint64_t tick) {
        if (failing) throw std::runtime_error("composer down");
        return VornEventFlow::Composition{test::paintFlowScene(play.camera, tick), false};
    };
    FlowPlay play(setup);
    play.start();
    const std::uint32_t phase = play.world->ordinaryPhase;
    failing = true;
    play.advanceToDeadline();
    EXPECT_EQ(test::thrownBy([&] { play.update(); }), "composer down");
    EXPECT_FALSE(play.flow->dispatching);
    EXPECT_TRUE(play.flow->ordinaryPhaseDue);
    failing = false;
    play.advanceToDeadline();
    ASSERT_TRUE(play.update());
    EXPECT_EQ(play.world->ordinaryPhase, (phase + 1) % 4);
    EXPECT_FALSE(play.flow->ordinaryPhaseDue);
}

TEST(PresentationUpdateOrdinary, blockingStatesTakeNoStep) {
    struct Case {
        const char* name;
        void (*block)(VornEventFlow&);
    };
    const Case cases[] = {
        {"ending waits for its key", [](VornEventFlow& flow) { flow.endingPending = true; }},
        {"dispatching", [](VornEventFlow& flow) { flow.dispatching = true; }},
        {"closed", [](VornEventFlow& flow) { flow.closeGameplay(); }},
        {"saving", [](VornEventFlow& flow) { flow.saving = true; }},
        {"dismiss prompt", [](VornEventFlow& flow) { flow.dismissPrompt = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlowPlay play({});
        play.start();
        const std::uint32_t phase = play.world->ordinaryPhase;
        const IndexedFrame before = play.flow->frameCopy();
        c.block(*play.flow);
        play.advance(10'000);
        EXPECT_FALSE(play.flow->updatePresentation());
        EXPECT_EQ(play.world->ordinaryPhase, phase);
        EXPECT_TRUE(sameFrame(play.flow->frameCopy(), before));
    }
}

// --------------------------------------------------------------- NPC faces

constexpr VornEventCdSpeech kUpdateCue{2, 200, 300};  // lasts 100 sectors of the test track

// A PlayCD record, then an NPC page (mode 1: acknowledged) at (5, 5).
FlowPlaySetup updateNpcSetup(bool withCue) {
    FlowPlaySetup setup;
    setup.start = VornCamera{kFlowMap, 5, 5, VornDirection::East};
    const EvtRecord cue{5, 5, 4, 0, 0x3C, {kUpdateCue.track, 200, 0, 44, 1}};
    const EvtRecord npc = fixtures::evtNpc({5, 5, 4, static_cast<std::uint8_t>(withCue ? 1 : 0)}, 0, 1, 7, 1, 0);
    setup.records = withCue ? std::vector<EvtRecord>{cue, npc} : std::vector<EvtRecord>{npc};
    setup.texts = {"Mara", "Welcome to the ford."};
    return setup;
}

// The audio engine of a run, with its test device and the CD track that
// holds the cue.
std::shared_ptr<VornAudio> updateAudio() {
    test::AudioEngineBuilder builder;
    builder.config.music = 0;
    builder.config.automaticVolume = 0;
    builder.decoder = [](const VornCdRequest&) { return std::vector<std::int16_t>{2000, -2000}; };
    std::shared_ptr<VornAudio> audio = builder.make();
    audio->cdTracks({test::audioCdExtent()});
    return audio;
}

// Opens the NPC page by the player's interaction.
void updateOpenNpc(FlowPlay& play) {
    play.start();
    play.settle();
    ASSERT_TRUE(play.press(InteractionAction{}));
    ASSERT_TRUE(play.flow->suspended.has_value());
    ASSERT_EQ(play.flow->suspended->state.pending->request.kind, UpdateKind::npc);
}

// Lets the audio reach the loop's time and runs one update, keeping what it
// wrote to the error stream.
std::optional<IndexedFrame> updateAfterAudio(FlowPlay& play, std::string& log) {
    const test::StreamCapture err(std::cerr);
    play.program.audio->advance(PresentationClock::fromMilliseconds(play.milliseconds));
    std::optional<IndexedFrame> frame;
    EXPECT_NO_THROW(frame = play.update());
    log = err.text();
    return frame;
}

struct UpdateFaceStep {
    std::uint64_t tick = 0;
    std::int32_t face = 0;
};

// Runs the loop for `steps` face steps; every call must draw one.
std::vector<UpdateFaceStep> updateFaceSteps(FlowPlay& play, int steps) {
    std::vector<UpdateFaceStep> seen;
    for (int i = 0; i < steps; ++i) {
        play.advanceToDeadline();
        const std::optional<IndexedFrame> frame = play.update();
        EXPECT_TRUE(frame) << "step " << i;
        if (!frame) break;
        EXPECT_TRUE(sameFrame(*frame, play.flow->presenter.shown));
        seen.push_back({updateTick(play), play.flow->presenter.npc.frame});
    }
    return seen;
}

TEST(PresentationUpdateNpc, theFaceTalksEveryTickWhileTheSpeechPlaysThenRests) {
    test::TestAudioOutput output;
    FlowPlay play(updateNpcSetup(true));
    play.program.audio = updateAudio();
    play.npcDraws = {2, 1, 3, 0, 2, 3};
    updateOpenNpc(play);
    // The page is shown compact while the speech plays; its first face came
    // with it.
    EXPECT_TRUE(play.flow->presenter.request.textOff);
    ASSERT_TRUE(play.flow->npcTiming && play.flow->npcTiming->speechPlaying);
    EXPECT_EQ(play.flow->presenter.npc.frame, 2);
    const std::uint64_t speechEnd = play.flow->npcTiming->speechDeadline;
    ASSERT_GT(speechEnd, PresentationClock::fromMilliseconds(play.milliseconds));
    const std::uint32_t phase = play.world->ordinaryPhase;

    std::uint64_t tick = updateTick(play);
    for (const UpdateFaceStep& step : updateFaceSteps(play, 5)) {
        EXPECT_EQ(step.tick, tick + 1);
        tick = step.tick;
    }
    EXPECT_TRUE(play.npcDraws.empty());
    EXPECT_EQ(play.flow->presenter.npc.frame, 3);

    // Once the speech has ended the face rests on frame 0, still every tick,
    // and the random source is not asked.
    play.npcDraws = {1, 1, 1};
    play.milliseconds = speechEnd / PresentationClock::kNanosecondsPerMillisecond + 1;
    for (const UpdateFaceStep& step : updateFaceSteps(play, 3)) EXPECT_EQ(step.face, 0);
    EXPECT_EQ(play.npcDraws.size(), 3u);
    // No ordinary animation step under the page.
    EXPECT_EQ(play.world->ordinaryPhase, phase);
}

TEST(PresentationUpdateNpc, aFaceThatCannotBeChosenEndsTheEventAsAPresentationFailure) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> draws;
        bool dropRandom;
        const char* message;
    };
    const Case cases[] = {
        {"draw outside the faces", {1, 4}, false, "Event presentation: NPC random frame outside 0..3"},
        {"no random source", {1}, true, "Event presentation: NPC random continuation is absent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestAudioOutput output;
        FlowPlay play(updateNpcSetup(true));
        play.program.audio = updateAudio();
        play.npcDraws = c.draws;
        updateOpenNpc(play);
        if (c.dropRandom) play.flow->npcRandom = nullptr;
        play.advanceToDeadline();
        ASSERT_TRUE(play.update());
        EXPECT_FALSE(play.flow->suspended.has_value());
        ASSERT_FALSE(play.manualResults.empty());
        const auto* error = std::get_if<VornEventExecutionError>(&play.manualResults.back());
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->message, c.message);
        EXPECT_FALSE(play.flow->dispatching);
    }
}

TEST(PresentationUpdateNpc, aQuietFaceStepsEveryThirdTickOnFrameZero) {
    FlowPlay play(updateNpcSetup(false));
    play.party.soundOptions = VornSoundOptions{1, 1, 1, 1};  // captions keep the face quiet
    play.npcDraws = {3, 3};
    updateOpenNpc(play);
    EXPECT_FALSE(play.flow->npcTiming->animate);
    const IndexedFrame page = play.shown;
    std::uint64_t tick = updateTick(play);
    for (const UpdateFaceStep& step : updateFaceSteps(play, 3)) {
        EXPECT_EQ(step.tick, tick + 3);
        EXPECT_EQ(step.face, 0);
        tick = step.tick;
    }
    EXPECT_EQ(play.npcDraws.size(), 2u);
    EXPECT_TRUE(sameFrame(play.shown, page));
}

TEST(PresentationUpdateNpc, aStepNeverPresentedLeavesTheFaceStanding) {
    test::TestAudioOutput output;
    FlowPlay play(updateNpcSetup(true));
    play.program.audio = updateAudio();
    play.npcDraws = {1, 2, 3};
    updateOpenNpc(play);
    play.advanceToDeadline();
    ASSERT_TRUE(play.flow->updatePresentation());  // drawn, never reported
    const std::int32_t face = play.flow->presenter.npc.frame;
    play.advance(1000);
    EXPECT_FALSE(play.flow->updatePresentation());
    EXPECT_EQ(play.flow->presenter.npc.frame, face);
    EXPECT_EQ(play.npcDraws.size(), 1u);
}

TEST(PresentationUpdateNpc, inputBeforeTheNextStepIsDroppedTheFirstAfterItDeferredOnce) {
    test::TestAudioOutput output;
    FlowPlay play(updateNpcSetup(true));
    play.program.audio = updateAudio();
    play.npcDraws = {1, 2, 3, 1};
    updateOpenNpc(play);
    const std::uint64_t generation = play.flow->suspended->generation;

    // Before the face's next step the context refuses input, and an input
    // handed in all the same is dropped.
    EXPECT_FALSE(play.deliverable(AcknowledgeAction{}));
    play.pressOn(AcknowledgeAction{}, play.seal);
    EXPECT_FALSE(play.flow->npcResponse);
    EXPECT_EQ(play.flow->suspended->generation, generation);

    play.advanceToDeadline();
    play.context = play.flow->inputContext(play.seal);
    ASSERT_TRUE(play.press(AcknowledgeAction{}));
    ASSERT_TRUE(play.flow->npcResponse);  // deferred, and the face took its step
    EXPECT_EQ(play.flow->npcResponse->second, generation);
    EXPECT_EQ(play.npcDraws.size(), 2u);
    EXPECT_FALSE(play.deliverable(AcknowledgeAction{}));  // only one input is held
    play.pressOn(AcknowledgeAction{}, play.seal);
    EXPECT_EQ(play.npcDraws.size(), 2u);
    ASSERT_TRUE(play.flow->suspended.has_value());

    // The update hands the held input to the page, which ends the event and
    // stops the speech.
    ASSERT_TRUE(play.update());
    EXPECT_FALSE(play.flow->npcResponse);
    EXPECT_FALSE(play.flow->suspended.has_value());
    EXPECT_FALSE(play.program.audio->cdBusy(PresentationClock::fromMilliseconds(play.milliseconds)));
    ASSERT_FALSE(play.manualResults.empty());
    EXPECT_TRUE(std::holds_alternative<VornManualEventCompleted>(play.manualResults.back()));
}

TEST(PresentationUpdateNpc, aCdNoticeReplacesThePagesTextAndEndsTheSpeech) {
    test::TestAudioOutput output;
    FlowPlay play(updateNpcSetup(true));
    play.program.audio = updateAudio();
    play.npcDraws = {1, 2};
    updateOpenNpc(play);
    const std::size_t draws = play.npcDraws.size();
    ASSERT_TRUE(play.flow->presenter.request.textOff);
    test::waitForCdDecode(*play.program.audio);
    const IndexedFrame compact = play.shown;

    output.device()->remove();  // mid-speech
    const std::string notice = "CD speech interrupted by output removal; text restored.";
    const std::optional<IndexedFrame> frame = play.update();
    ASSERT_TRUE(frame);
    EXPECT_FALSE(play.flow->npcTiming->speechPlaying);
    EXPECT_EQ(play.flow->npcTiming->notice, notice);
    EXPECT_FALSE(play.flow->presenter.request.textOff);
    EXPECT_EQ(play.flow->presenter.request.notice, notice);
    EXPECT_EQ(play.warnings, std::vector<std::string>{notice});
    EXPECT_TRUE(play.flow->terminalNotice.empty());
    // The frame shows the full page with the notice, not the compact title.
    EXPECT_FALSE(sameFrame(*frame, compact));
    EXPECT_TRUE(sameFrame(*frame, play.flow->presenter.shown));
    EXPECT_EQ(play.npcDraws.size(), draws);
    EXPECT_FALSE(play.flow->dispatching);
}

// A device that fails with a long reason over the page: the page shows the
// short notice whole ("Continuing without sound." included) and the reason
// stays in the log.
TEST(PresentationUpdateNpc, aDeviceFailingWithALongReasonOverThePageShowsTheNoticeWhole) {
    test::TestAudioOutput output;
    FlowPlay play(updateNpcSetup(true));
    play.program.audio = updateAudio();
    play.npcDraws = {1, 2};
    updateOpenNpc(play);
    test::waitForCdDecode(*play.program.audio);
    const std::string reason = "Audio output unavailable: removal cleanup failure (" + std::string(120, 'r') +
                               "). Continuing without sound.";
    output.device()->checkTexts = {reason};
    std::string log;
    const std::optional<IndexedFrame> frame = updateAfterAudio(play, log);
    ASSERT_TRUE(frame);
    EXPECT_EQ(play.flow->presenter.request.notice, "Audio output unavailable. Continuing without sound.");
    EXPECT_TRUE(sameFrame(*frame, play.flow->presenter.shown));
    EXPECT_NE(log.find(reason), std::string::npos) << log;
    EXPECT_EQ(log.find("Shown in part for want of room: "), std::string::npos) << log;
    EXPECT_FALSE(play.flow->closed);
}

// A CD track whose file name is longer than the page's notice window: the
// page shows the notice's beginning (never a second page it cannot turn to)
// and the whole goes to the error stream.
TEST(PresentationUpdateNpc, aLongCdNoticeOverThePageShowsWhatFits) {
    test::TestAudioOutput output;
    FlowPlay play(updateNpcSetup(true));
    test::AudioEngineBuilder builder;
    builder.config.music = 0;
    builder.config.automaticVolume = 0;
    // The whole text is logged once a run: each repetition names its own file.
    static int repetition = 0;
    const std::string name = std::string(200, 't') + std::to_string(++repetition) + ".ogg";
    // The decode fails only once the page is open, so that the notice comes
    // to the update below however fast the decoding thread runs.
    auto pageOpen = std::make_shared<std::atomic<bool>>(false);
    builder.decoder = [&name, pageOpen](const VornCdRequest&) -> std::vector<std::int16_t> {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!pageOpen->load() && std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        throw std::runtime_error("Missing CD audio: /games/vorn/" + name);
    };
    play.program.audio = builder.make();
    play.program.audio->cdTracks({test::audioCdExtent()});
    play.npcDraws = {1, 2};
    updateOpenNpc(play);
    pageOpen->store(true);
    test::waitForCdDecode(*play.program.audio);
    std::string log;
    const std::optional<IndexedFrame> frame = updateAfterAudio(play, log);
    ASSERT_TRUE(frame);
    const std::string notice = "CD speech unavailable: Missing CD audio: " + name;
    EXPECT_EQ(play.flow->presenter.request.notice, notice);
    EXPECT_TRUE(sameFrame(*frame, play.flow->presenter.shown));
    EXPECT_NE(log.find("Shown in part for want of room: " + notice + "\n"), std::string::npos) << log;
    EXPECT_FALSE(play.flow->closed);
}

// Without a page the notice stands in front of the screen (the picture
// shown carries it, the frame the screens draw on does not) until the next
// input on the frame shown.
TEST(PresentationUpdateNpc, aCdNoticeWithoutAPageStandsInFrontUntilTheNextInput) {
    for (const bool afterPage : {false, true}) {
        SCOPED_TRACE(afterPage ? "after an answered NPC page" : "plain screen");
        test::TestAudioOutput output;
        FlowPlay play(updateNpcSetup(true));
        play.program.audio = updateAudio();
        if (afterPage) {
            updateOpenNpc(play);
            play.advanceToDeadline();
            play.context = play.flow->inputContext(play.seal);
            ASSERT_TRUE(play.press(AcknowledgeAction{}));
            ASSERT_TRUE(play.update());
            ASSERT_FALSE(play.flow->suspended.has_value());
        } else {
            play.start();
        }
        const std::string notice = "Audio output unavailable: gone. Continuing without sound.";
        output.device()->checkTexts = {notice};
        testing::internal::CaptureStderr();
        play.program.audio->advance(PresentationClock::fromMilliseconds(play.milliseconds));
        testing::internal::GetCapturedStderr();
        ASSERT_TRUE(play.update());
        // The device's reason stays in the log; the notice is short.
        const std::string shown = "Audio output unavailable. Continuing without sound.";
        EXPECT_EQ(play.flow->arrivedNotice, shown);
        EXPECT_TRUE(play.flow->terminalNotice.empty());
        EXPECT_EQ(play.warnings, std::vector<std::string>{shown});
        ASSERT_TRUE(play.seal);
        EXPECT_TRUE(test::sameScrollFirstRow(test::dialogFont(), *play.seal, vornErrorScrollText(shown), false));
        EXPECT_FALSE(test::sameScrollFirstRow(test::dialogFont(), play.shown, vornErrorScrollText(shown), false));
        play.advanceToDeadline();
        if (play.update()) {
            EXPECT_TRUE(test::sameScrollFirstRow(test::dialogFont(), *play.seal, vornErrorScrollText(shown), false));
        }
        EXPECT_EQ(play.warnings.size(), 1u);  // taken once

        play.settle();
        ASSERT_TRUE(play.press(NavigationAction{NavigationAction::TurnLeft}));
        EXPECT_TRUE(play.flow->arrivedNotice.empty());
        EXPECT_FALSE(test::sameScrollFirstRow(test::dialogFont(), *play.seal, vornErrorScrollText(shown), false));
    }
}

// An NPC question (mode 0, yes on line 2) at (5, 5), spoken over the CD cue
// or silent; "no" goes on to a text on line 1.
FlowPlaySetup updateQuestionSetup(bool withCue) {
    FlowPlaySetup setup = updateNpcSetup(withCue);
    const auto first = static_cast<std::uint8_t>(withCue ? 1 : 0);
    setup.records.back() = fixtures::evtNpc({5, 5, 4, first}, 0, 1, 7, 0, static_cast<std::uint8_t>(first + 2));
    setup.records.push_back(fixtures::evtDisplay({5, 5, 4, static_cast<std::uint8_t>(first + 1)}, 4, 1));
    setup.records.push_back(EvtRecord{5, 5, 4, static_cast<std::uint8_t>(first + 2), 0x12, {}});
    return setup;
}

// A key the question does not take as an answer (Enter, Space) is handed to
// the page and stops the face; the page then has no face step to wait for,
// so it neither wakes the loop at once, again and again, nor holds the next
// key for a step that never comes: "y" answers it.
TEST(PresentationUpdateNpc, aKeyThatDoesNotAnswerAQuestionLeavesItTakingTheAnswer) {
    struct Case {
        const char* name;
        bool withCue;
        bool quiet;  // captions on: the face does not talk
        InputAction ignored;
    };
    const Case cases[] = {
        {"Enter, silent", false, false, AcknowledgeAction{}},
        {"Enter, quiet face", false, true, AcknowledgeAction{}},
        {"Enter key, spoken", true, false, DialogKeyAction{13}},
        {"Space, spoken", true, false, DialogKeyAction{32}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestAudioOutput output;
        FlowPlay play(updateQuestionSetup(c.withCue));
        play.program.audio = updateAudio();
        play.npcDraws = std::vector<std::uint32_t>(8, 1);
        if (c.quiet) play.party.soundOptions = VornSoundOptions{1, 1, 1, 1};
        updateOpenNpc(play);
        EXPECT_EQ(play.flow->npcTiming->animate, !c.quiet);
        ASSERT_EQ(play.flow->suspended->state.pending->request.requirement, UpdateRequirement::yesNo);
        const std::uint64_t generation = play.flow->suspended->generation;

        play.advanceToDeadline();
        play.context = play.flow->inputContext(play.seal);
        ASSERT_TRUE(play.press(c.ignored));
        for (int i = 0; i < 4 && play.flow->npcResponse; ++i) {
            play.advanceToDeadline();
            play.update();
        }
        ASSERT_FALSE(play.flow->npcResponse);
        ASSERT_TRUE(play.flow->suspended.has_value());
        EXPECT_EQ(play.flow->suspended->generation, generation);

        // Nothing is due: the deadline, if any, lies ahead of the clock, also
        // long after.
        for (const std::uint64_t later : {0u, 5000u}) {
            play.advance(later);
            const std::optional<std::uint64_t> deadline = play.flow->nextPresentationDeadline();
            EXPECT_TRUE(!deadline || *deadline > play.flow->presentationNow()) << later;
        }

        play.context = play.flow->inputContext(play.seal);
        ASSERT_TRUE(play.press(DialogKeyAction{'y'}));
        play.update();
        EXPECT_FALSE(play.flow->npcResponse);
        EXPECT_FALSE(play.flow->suspended.has_value());
        ASSERT_FALSE(play.manualResults.empty());
        EXPECT_TRUE(std::holds_alternative<VornManualEventCompleted>(play.manualResults.back()));
    }
}

// ---------------------------------------------------------- treasure pages

VornManualEventResult updateSuspension(UpdateKind kind, UpdateRequirement requirement, std::uint32_t ticks) {
    VornPresentationRequest request;
    request.kind = kind;
    request.requirement = requirement;
    request.map = kFlowMap;
    request.treasureStep = ticks;
    VornEventExecutionSuspended suspension;
    suspension.request = request;
    suspension.state.pending = VornEventPendingPresentation{request, 0, std::nullopt};
    suspension.state.address.map = kFlowMap;
    suspension.state.camera = VornCamera{kFlowMap, 2, 2, VornDirection::North};
    return suspension;
}

// A kind 11 page held for `ticks`, shown; returns its presentation tick.
std::uint64_t updateShowTreasure(FlowPlay& play, std::uint32_t ticks) {
    play.start();
    play.show(play.flow->acceptManual(updateSuspension(UpdateKind::treasureFirst, UpdateRequirement::acknowledge, ticks)));
    EXPECT_TRUE(play.flow->suspended.has_value());
    EXPECT_TRUE(play.flow->treasureWait.waiting && play.flow->treasureWait.timed);
    return updateTick(play);
}

TEST(PresentationUpdateTreasure, thePageAnswersItselfItsTicksAfterPresentation) {
    for (const std::uint32_t ticks : {1u, 5u, 10u}) {
        SCOPED_TRACE(ticks);
        FlowPlay play({});
        const std::uint64_t shownAt = updateShowTreasure(play, ticks);
        EXPECT_EQ(play.flow->treasureWait.deadline, PresentationClock::startOfTick(shownAt + ticks));
        int calls = 0;
        while (play.flow->suspended && calls < 20) {
            play.advanceToDeadline();
            const bool before = updateTick(play) < shownAt + ticks;
            play.update();
            ++calls;
            // Never before its deadline; at the first update after it.
            EXPECT_EQ(play.flow->suspended.has_value(), before) << "tick " << updateTick(play);
        }
        EXPECT_FALSE(play.flow->suspended.has_value());
        EXPECT_FALSE(play.flow->treasureWait.waiting);
        ASSERT_FALSE(play.manualResults.empty());
        EXPECT_FALSE(play.flow->dispatching);
    }
}

TEST(PresentationUpdateTreasure, aJumpPastTheDeadlineAnswersAtOnce) {
    FlowPlay play({});
    updateShowTreasure(play, 10);
    play.advance(60'000);
    ASSERT_TRUE(play.update());
    EXPECT_FALSE(play.flow->suspended.has_value());
}

TEST(PresentationUpdateTreasure, aPageNeverPresentedIsNeverAnswered) {
    FlowPlay play({});
    play.start();
    play.flow->acceptManual(updateSuspension(UpdateKind::treasureFirst, UpdateRequirement::acknowledge, 2));
    ASSERT_TRUE(play.flow->treasureWait.waiting);
    EXPECT_FALSE(play.flow->treasureWait.timed);
    play.advance(60'000);
    EXPECT_FALSE(play.flow->advanceTreasureWait());
    EXPECT_TRUE(play.flow->suspended.has_value());
}

TEST(PresentationUpdateTreasure, armingAgainKeepsRestartsOrDrops) {
    struct Case {
        const char* name;
        std::uint64_t generationShift;
        std::uint32_t ticks;
        bool waiting;
        bool timed;  // the deadline of the presentation kept
    };
    const Case cases[] = {
        {"same wait", 0, 4, true, true},
        {"other length", 0, 6, true, false},
        {"other generation", 1, 4, true, false},
        {"no ticks", 0, 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlowPlay play({});
        updateShowTreasure(play, 4);
        const VornEventFlow::TreasureWait armed = play.flow->treasureWait;
        play.advance(30);
        play.flow->prepareTreasureWait(armed.generation + c.generationShift, c.ticks, false);
        const VornEventFlow::TreasureWait& wait = play.flow->treasureWait;
        EXPECT_EQ(wait.waiting, c.waiting);
        EXPECT_EQ(wait.timed, c.timed);
        if (c.waiting && c.timed) {
            EXPECT_EQ(wait.deadline, armed.deadline);
        }
    }
}

TEST(PresentationUpdateTreasure, staleHoldsFailAndChangeNothing) {
    struct Case {
        const char* name;
        bool monster;
        std::uint64_t generationShift;
        const char* message;
    };
    const Case cases[] = {
        {"event under another generation", false, 1, "Stale Event treasure hold"},
        {"monster treasure without a journey", true, 0, "Stale monster treasure hold"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlowPlay play({});
        updateShowTreasure(play, 1);
        play.flow->treasureWait.generation += c.generationShift;
        play.flow->treasureWait.monster = c.monster;
        const VornEventFlow::TreasureWait wait = play.flow->treasureWait;
        play.advance(1000);
        EXPECT_EQ(test::thrownWithKind([&] { play.flow->updatePresentation(); }),
                  std::string("logic error: ") + c.message);
        EXPECT_FALSE(play.flow->dispatching);
        EXPECT_TRUE(play.flow->treasureWait.waiting);
        EXPECT_EQ(play.flow->treasureWait.deadline, wait.deadline);
        EXPECT_TRUE(play.flow->suspended.has_value());
    }
}

// ------------------------------------------------------- word prompt cursor

TEST(PresentationUpdatePrompt, theWordCursorStepsDownOncePerTick) {
    FlowPlaySetup setup;
    setup.start = VornCamera{kFlowMap, 5, 5, VornDirection::East};
    setup.records = {EvtRecord{5, 5, 4, 0, 0x37, {1, 1, 1, 1}}};
    setup.texts = {"Title", "Password?"};
    FlowPlay play(setup);
    play.start();
    play.settle();
    ASSERT_TRUE(play.press(InteractionAction{}));
    ASSERT_TRUE(play.flow->textPromptOpen());
    const VornTextInput& field = play.flow->presenter.wordField;
    EXPECT_EQ(field.phase, 5u);

    // The first update only arms the cursor's deadline.
    EXPECT_EQ(play.flow->nextPresentationDeadline(), PresentationClock::fromMilliseconds(play.milliseconds));
    const IndexedFrame prompt = play.shown;
    EXPECT_FALSE(play.update());
    EXPECT_TRUE(field.armed);
    EXPECT_EQ(field.deadline, PresentationClock::afterMilliseconds(play.milliseconds, 1));
    EXPECT_EQ(field.phase, 5u);
    EXPECT_TRUE(sameFrame(play.flow->frameCopy(), prompt));

    IndexedFrame previous = prompt;
    std::uint64_t tick = updateTick(play);
    for (const std::uint32_t phase : {4u, 3u, 2u, 1u, 0u, 5u, 4u}) {
        SCOPED_TRACE(phase);
        play.advanceToDeadline();
        const std::optional<IndexedFrame> frame = play.update();
        ASSERT_TRUE(frame);
        EXPECT_EQ(field.phase, phase);
        EXPECT_EQ(updateTick(play), tick + 1);
        // The prompt is drawn again with the new cursor; six steps bring it
        // back as it was presented.
        EXPECT_TRUE(sameFrame(*frame, play.flow->presenter.drawWord(play.flow->presenter.base)));
        if (phase == 0u) {
            EXPECT_FALSE(sameFrame(*frame, previous));  // the blank cursor
        }
        if (phase == 5u) {
            EXPECT_TRUE(sameFrame(*frame, prompt));
        }
        EXPECT_TRUE(play.flow->suspended.has_value());
        previous = *frame;
        tick = updateTick(play);
    }
}

// ------------------------------------------------------ self-going events

TEST(PresentationUpdateEvents, aPausedEventGoesOnWithTheFlowsOwnSignal) {
    FlowPlay play({});
    play.start();
    play.flow->acceptManual(updateSuspension(UpdateKind::continued, UpdateRequirement::none, 0));
    ASSERT_TRUE(play.flow->suspended.has_value());
    const std::size_t results = play.manualResults.size();
    ASSERT_TRUE(play.update());
    EXPECT_FALSE(play.flow->suspended.has_value());
    EXPECT_GT(play.manualResults.size(), results);
    EXPECT_FALSE(play.flow->dispatching);
}

TEST(PresentationUpdateEvents, anArmedPassRunsTheCellsEvent) {
    FlowPlaySetup setup;
    setup.start = VornCamera{kFlowMap, 2, 4, VornDirection::North};  // the trigger cell
    FlowPlay play(setup);
    play.start();
    const std::size_t results = play.automaticResults.size();
    play.flow->armExplorationPass();
    ASSERT_TRUE(play.update());
    EXPECT_FALSE(play.flow->explorationPassArmed);
    EXPECT_EQ(play.automaticResults.size(), results + 1);
}

}  // namespace
}  // namespace kestrin
