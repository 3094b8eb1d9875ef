// The gameplay controller without a journey, driven as a play session drives
// it: the first frame, walking and turning with the scene redrawn, a trigger
// cell's event after the input, an event suspended, paged, answered and
// resumed, stale frames answered with a byte-identical copy, the prompts
// answered and refused, and the failures with their exact messages. Frames
// are compared with the scene painter's picture and with a second presenter
// given the expected request over the expected scene.
#include "flow/event_flow.h"

#include <gtest/gtest.h>

#include <sstream>

#include "input/presentation_clock.h"
#include "support/flow/play_session.h"
#include "support/host/thrown_message.h"
#include "support/ui/dialog_pictures.h"
#include "support/ui/dialog_texts.h"
#include "ui/dialog_windows.h"

namespace kestrin {
namespace {

using fixtures::EvtKey;
using fixtures::EvtRecord;
using test::FlowPlay;
using test::FlowPlaySetup;
using test::kFlowMap;
using test::paintFlowScene;
using test::sameFrame;
using FlowKind = VornPresentationKind;
using FlowRequirement = VornPresentationResponseRequirement;

EvtKey flowAt(std::uint8_t x, std::uint8_t y, std::uint8_t line) { return {x, y, 4, line}; }

// What the player should see for a request: a presenter of its own over the
// expected scene.
IndexedFrame flowExpectedEvent(const IndexedFrame& scene, const VornPresentationRequest& request,
                               std::uint64_t pages = 0) {
    // The presenter is separate from the flow's own, so a comparison against its picture does not
    // depend on the state the flow has built up. It needs the same font, DOS texts and
    // block-painting sprite drawer, or equal requests would give unequal pictures.
    VornEventPresenter presenter(test::dialogFont(), {}, {}, {});
    presenter.dosText = &test::flowDosText();
    presenter.drawSprite = [](IndexedFrame& frame, const char* file, std::uint32_t index, int x, int y) {
        test::paintDialogBlock(frame, file, index, x, y);
    };
    IndexedFrame shown = presenter.present(scene, request, 0).frame;
    // The page is state inside the presenter, so later pages are reached by acknowledging on the
    // same object after present(). With pages at 0 the loop does not run and the first page is
    // returned; with 1 it is acknowledged once and the second page comes back.
    for (std::uint64_t i = 0; i < pages; ++i) shown = presenter.handle(AcknowledgeAction{}, false).frame;
    return shown;
}

// Fields not set here keep their defaults. Tests that need a datum, a selection or a lock result
// set it on the returned value before comparing or handing it in.
VornPresentationRequest flowRequest(FlowKind kind, FlowRequirement requirement, std::string text) {
    VornPresentationRequest request;
    request.kind = kind;
    request.requirement = requirement;
    request.map = kFlowMap;
    request.text = std::move(text);
    return request;
}

// Each word is six characters with its space, so the text runs to 150 * 6 = 900 characters. That
// has to stay long enough for two pages of the large window, because the tests using it expect one
// acknowledgement to page and a second to answer.
std::string flowLongText() {
    std::string text;
    for (int i = 0; i < 150; ++i) text += "word" + std::to_string(i % 10) + " ";
    return text;
}

// The reference points into the suspension itself, so it must not be used once the event is
// answered or resumed; tests that need the request longer copy it. When nothing is pending the
// expectation fails and an empty static request is returned, so the test reports a failure and
// does not dereference an empty optional.
const VornPresentationRequest& flowPending(const FlowPlay& play) {
    static const VornPresentationRequest none;
    EXPECT_TRUE(play.flow->suspended && play.flow->suspended->state.pending);
    if (!play.flow->suspended || !play.flow->suspended->state.pending) return none;
    return play.flow->suspended->state.pending->request;
}

TEST(EventFlowConstruction, aJourneyWithoutItsSetupOrBindingKeepsTheOwnersUntouched) {
    FlowPlay play({});
    // The fixture has already built a flow. It is destroyed first so that the borrow count read at
    // the end concerns the two failed constructions alone.
    play.flow.reset();
    play.world->session.journeyMode = 3;
    const auto build = [&](VornEventFlow::EncounterCompositionProvider encounter) {
        VornEventFlow flow(play.program, *play.world, *play.events, play.party, play.camera, play.flags,
                           test::dialogFont(), {}, {}, {}, {}, nullptr, std::move(encounter), nullptr, {}, nullptr,
                           [] { return std::uint64_t{0}; });
    };
    // The two calls pin the order of the checks. Without an encounter provider the constructor
    // stops at the presentation setup; with one it gets past that and stops at the restoration
    // binding.
    EXPECT_EQ(test::thrownBy([&] { build({}); }), "Journey requires exclusive presentation setup");
    EXPECT_EQ(test::thrownBy([&] {
                  build([](std::uint64_t, VornMonsterAppearance) { return VornEventFlow::Composition{}; });
              }),
              "Journey restoration binding is unavailable or stale");
    // Either no borrow state was created or its count is back at zero. The destructor of an object
    // whose constructor throws does not run, so whatever was borrowed before the throw has to be
    // released by the members already built.
    EXPECT_EQ(play.world->borrowState.state == nullptr || play.world->borrowState.state->activeBorrows == 0, true);
}

TEST(EventFlowConstruction, clocksCatalogAndTexts) {
    FlowPlay play({});
    play.flow.reset();
    // The clock lambda holds this variable by reference, so changing it later moves the time seen
    // by the flows that are already built.
    std::uint64_t ms = 7;
    const auto build = [&] {
        return std::make_unique<VornEventFlow>(
            play.program, *play.world, *play.events, play.party, play.camera, play.flags, test::dialogFont(),
            [&](std::uint64_t tick) { return VornEventFlow::Composition{paintFlowScene(play.camera, tick), false}; },
            VornEventFlow::FaceDrawer{}, [&ms] { return ms; }, std::function<std::uint32_t()>{}, nullptr,
            VornEventFlow::EncounterCompositionProvider{}, nullptr, VornEventFlow::JourneyCompositionProvider{},
            nullptr, std::function<std::uint64_t()>{});
    };
    // 7 milliseconds become 7 * 1,000,000 = 7,000,000 on the presentation clock. The last
    // constructor argument, an empty function, is what makes the flow derive its time from the
    // millisecond clock.
    auto first = build();
    EXPECT_EQ(first->presentationNow(), 7'000'000u);  // milliseconds times a million without its own clock
    auto second = build();
    EXPECT_EQ(first->catalog, second->catalog);  // one unavailable catalog per process
    // Construction succeeds without a provider for the DOS texts; the lack of one surfaces only
    // when the texts are asked for.
    EXPECT_EQ(test::thrownBy([&] { first->dosText(); }), "DOS dialog text provider is missing");
    // One past the largest value the clock can convert. The existing flow fails on its next read,
    // and building a new flow fails with the same message because construction reads the clock
    // too.
    ms = PresentationClock::kLargestMilliseconds + 1;
    EXPECT_EQ(test::thrownBy([&] { first->presentationNow(); }), "Presentation clock exhausted");
    EXPECT_EQ(test::thrownBy([&] { build(); }), "Presentation clock exhausted");
}

TEST(EventFlowStart, firstFrameRunsTheStartCellsEvent) {
    FlowPlaySetup setup;
    setup.start = VornCamera{kFlowMap, 2, 4, VornDirection::North};
    setup.records = {fixtures::evtDisplayTwoLines(flowAt(2, 4, 0), 0, 0)};
    setup.texts = {"Welcome"};
    FlowPlay play(setup);
    play.start();
    ASSERT_EQ(play.automaticResults.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<VornEventExecutionSuspended>(play.automaticResults[0]));
    ASSERT_TRUE(play.flow->suspended.has_value());
    EXPECT_TRUE(play.flow->suspended->automatic);
    EXPECT_EQ(play.flow->presentationCounter, 1u);
    // The expected request is written out by hand and not read back from the flow, so the
    // comparison also covers the kind and text the event produced. The datum is set separately
    // because flowRequest leaves it at its default.
    VornPresentationRequest expected = flowRequest(FlowKind::bottomText6, FlowRequirement::acknowledge, "Welcome");
    expected.datumD = 1;
    EXPECT_TRUE(sameFrame(play.shown, flowExpectedEvent(paintFlowScene(play.camera, 0), expected)));
    EXPECT_EQ(play.context.generation, play.flow->inputContextGeneration);
    EXPECT_TRUE(play.context.acceptsInput);

    // A one-page large text answers itself and its window closes with the
    // event's end.
    FlowPlaySetup large = setup;
    // The same cell and text as before, but as a large text. Since "Welcome" fits on one page,
    // start() itself carries the event to its end: two results come out with no key pressed, the
    // second being the completion.
    large.records = {fixtures::evtDisplay(flowAt(2, 4, 0), 0x35, 0)};
    FlowPlay self(large);
    self.start();
    ASSERT_EQ(self.automaticResults.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<VornAutomaticEventCompleted>(self.automaticResults[1]));
    EXPECT_FALSE(self.flow->suspended.has_value());
    EXPECT_TRUE(sameFrame(self.shown, paintFlowScene(self.camera, 0)));
}

TEST(EventFlowWalking, arrowsTurnAndMoveWithTheSceneRedrawn) {
    FlowPlay play({});
    play.start();
    EXPECT_TRUE(sameFrame(play.shown, paintFlowScene(play.camera, 0)));
    const std::uint64_t generation = play.context.generation;

    // Navigation is paced, so the time of the previous step has to pass before another one is
    // delivered. Without settle() the press could be held back, as the check after the turn shows
    // for Forward.
    play.settle();
    ASSERT_TRUE(play.press(NavigationAction{NavigationAction::TurnRight}));
    EXPECT_EQ(play.camera.facing, VornDirection::East);
    EXPECT_EQ(play.moves, std::vector<VornMovementResult>{VornMovementResult::Turned});
    // The turn is still drawn at tick 0: it changes the facing and the picture but takes no
    // animation step. The step forward below is compared at the flow's current tick instead.
    EXPECT_TRUE(sameFrame(play.shown, paintFlowScene(play.camera, 0)));
    EXPECT_FALSE(play.deliverable(NavigationAction{NavigationAction::Forward}));  // paced: one step per animation step
    EXPECT_TRUE(play.context.navigationHoldsIdle);

    play.settle();
    ASSERT_TRUE(play.press(NavigationAction{NavigationAction::Forward}));
    EXPECT_EQ(play.camera.x, 3);
    EXPECT_EQ(play.moves.back(), VornMovementResult::Moved);
    EXPECT_TRUE(sameFrame(play.shown, paintFlowScene(play.camera, play.flow->ordinaryTick)));
    EXPECT_EQ(play.context.generation, generation);  // walking within a map keeps the context
}

TEST(EventFlowWalking, blockedMovesAreReportedAndChangeNothing) {
    struct Case {
        const char* name;
        VornCamera start;
        std::uint32_t action;
        VornMovementResult result;
    };
    // The first case runs north into a wall from (2, 0). The second stands at x = 0 facing west,
    // where a step would leave the map and there is no neighbouring map to enter.
    const std::vector<Case> cases = {
        {"wall", VornCamera{kFlowMap, 2, 0, VornDirection::North}, NavigationAction::Forward,
         VornMovementResult::ImpassableWall},
        {"edge without a neighbour", VornCamera{kFlowMap, 0, 5, VornDirection::West}, NavigationAction::Forward,
         VornMovementResult::MapBoundary},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlowPlaySetup setup;
        setup.start = c.start;
        FlowPlay play(setup);
        play.start();
        const IndexedFrame before = play.shown;
        play.settle();
        // The press counts as delivered although the party stays put; that the move was blocked
        // shows only in the reported result.
        ASSERT_TRUE(play.press(NavigationAction{c.action}));
        EXPECT_EQ(play.moves, std::vector<VornMovementResult>{c.result});
        EXPECT_EQ(play.camera, c.start);
        EXPECT_TRUE(sameFrame(play.shown, paintFlowScene(c.start, play.flow->ordinaryTick)));
        EXPECT_EQ(play.flow->ordinaryTick, 1u);  // the key still took an animation step
        // The camera is the same in both pictures, but the scene painter's picture depends on the
        // tick as well, so going from tick 0 to 1 is enough to make them differ.
        EXPECT_FALSE(sameFrame(play.shown, before));
    }
}

TEST(EventFlowTrigger, aReachedCellsEventRunsAfterTheInput) {
    FlowPlaySetup setup;
    setup.start = VornCamera{kFlowMap, 2, 3, VornDirection::North};  // north counts y up
    // The record lies one cell north of the start: Forward takes y from 3 to 4, and only there is
    // the event found.
    setup.records = {fixtures::evtDisplayTwoLines(flowAt(2, 4, 0), 0, 0)};
    setup.texts = {"Trap!", "second"};
    FlowPlay play(setup);
    play.start();
    ASSERT_EQ(play.automaticResults.size(), 1u);  // the start cell has no trigger
    EXPECT_TRUE(std::holds_alternative<VornAutomaticEventNoTrigger>(play.automaticResults[0]));
    play.settle();
    ASSERT_TRUE(play.press(NavigationAction{NavigationAction::Forward}));
    EXPECT_EQ(play.camera.y, 4);
    ASSERT_TRUE(play.flow->suspended.has_value());
    EXPECT_TRUE(play.flow->suspended->automatic);
    // The pass armed for the step has to be used up by the time the input is finished. One left
    // armed would make the next armExplorationPass() throw, as exactMessagesOfTheSpine shows.
    EXPECT_FALSE(play.flow->explorationPassArmed);
    EXPECT_EQ(flowPending(play).kind, FlowKind::bottomText6);
    // A copy, since the reference ends with the answer below. It comes from the flow itself, so
    // the comparison checks how the request is drawn and over which scene, not what the request
    // contains.
    VornPresentationRequest expected = flowPending(play);
    EXPECT_TRUE(
        sameFrame(play.shown, flowExpectedEvent(paintFlowScene(play.camera, play.flow->ordinaryTick), expected)));
    ASSERT_EQ(play.automaticResults.size(), 2u);

    // The answer ends the event and the scene comes back.
    ASSERT_TRUE(play.press(AcknowledgeAction{}));
    EXPECT_FALSE(play.flow->suspended.has_value());
    // The three results are the start cell's report of no trigger, the one from the step onto the
    // event cell, and the completion after the answer.
    ASSERT_EQ(play.automaticResults.size(), 3u);
    EXPECT_TRUE(std::holds_alternative<VornAutomaticEventCompleted>(play.automaticResults[2]));
}

TEST(EventFlowTrigger, aCellWithoutTheTriggerRunsNothing) {
    FlowPlaySetup setup;
    setup.start = VornCamera{kFlowMap, 5, 5, VornDirection::East};
    // The reached cell does have a record, yet nothing runs. A record alone is not enough for an
    // automatic event; the map cell must carry the trigger too, as (2, 4) does in the test above.
    setup.records = {fixtures::evtDisplayTwoLines(flowAt(6, 5, 0), 0, 0)};
    setup.texts = {"never"};
    FlowPlay play(setup);
    play.start();
    play.settle();
    ASSERT_TRUE(play.press(NavigationAction{NavigationAction::Forward}));
    EXPECT_EQ(play.camera.x, 6);
    // A step onto such a cell adds no result at all, unlike the start, which reports that there
    // was no trigger. The count therefore stays at 1 where a reached trigger would make it 2.
    EXPECT_EQ(play.automaticResults.size(), 1u);  // only the start's
    EXPECT_FALSE(play.flow->explorationPassArmed);
    EXPECT_EQ(play.flow->presentationCounter, 0u);
}

// A large text of two pages in front of the party: the interaction suspends,
// the first acknowledgement pages, the second answers and the event goes on
// to its next record.
struct FlowLargeRig {
    // setup() is static because it is called while the play member is still being initialised. The
    // constructor also starts and settles the session, so a test can press a key at once.
    FlowLargeRig() : play(setup()) {
        play.start();
        play.settle();
    }
    static FlowPlaySetup setup() {
        FlowPlaySetup s;
        s.start = VornCamera{kFlowMap, 5, 5, VornDirection::East};
        s.records = {fixtures::evtDisplay(flowAt(5, 5, 0), 0x35, 0), fixtures::evtDisplayTwoLines(flowAt(5, 5, 1), 1, 1)};
        s.texts = {flowLongText(), "after"};
        return s;
    }
    FlowPlay play;
};

TEST(EventFlowResponse, largeTextIsPagedAnsweredAndResumed) {
    FlowLargeRig rig;
    FlowPlay& play = rig.play;
    const std::uint64_t exploring = play.context.generation;
    ASSERT_TRUE(play.press(InteractionAction{}));
    ASSERT_TRUE(play.flow->suspended.has_value());
    EXPECT_FALSE(play.flow->suspended->automatic);
    // Walking within a map keeps the context generation, but opening the event raises it, so input
    // aimed at the exploring screen can be told apart from input aimed at the window.
    EXPECT_GT(play.context.generation, exploring);  // the event's screen is a mode of its own
    EXPECT_TRUE(play.context.textKeys);
    ASSERT_TRUE(play.context.dialog);
    EXPECT_TRUE(play.context.dialog->rawKeys);
    const std::uint64_t generation = play.flow->suspended->generation;
    EXPECT_EQ(generation, 1u);
    const VornPresentationRequest large = flowPending(play);
    EXPECT_EQ(large.kind, FlowKind::large);
    // The scene is painted once here and reused for the second page. Although settle() lets time
    // pass in between, the picture behind the window is expected to be the same on both pages.
    const IndexedFrame scene = paintFlowScene(play.camera, play.flow->ordinaryTick);
    EXPECT_TRUE(sameFrame(play.shown, flowExpectedEvent(scene, large)));
    EXPECT_EQ(play.context.generation, play.flow->inputContextGeneration);

    play.settle();
    ASSERT_TRUE(play.press(AcknowledgeAction{}));
    EXPECT_TRUE(sameFrame(play.shown, flowExpectedEvent(scene, large, 1)));
    // Turning a page is handled by the presenter and does not resume the event, so the suspension
    // keeps its generation. Only the acknowledgement on the last page answers it, and then the
    // next record suspends with generation 2.
    EXPECT_EQ(play.flow->suspended->generation, generation);

    ASSERT_TRUE(play.press(AcknowledgeAction{}));
    ASSERT_TRUE(play.flow->suspended.has_value());
    EXPECT_EQ(play.flow->suspended->generation, 2u);  // the next record suspended anew
    EXPECT_EQ(flowPending(play).kind, FlowKind::bottomText6);
    EXPECT_EQ(flowPending(play).text, "after");
}

TEST(EventFlowResponse, staleFramesGetAByteIdenticalCopy) {
    FlowLargeRig rig;
    FlowPlay& play = rig.play;
    ASSERT_TRUE(play.press(InteractionAction{}));
    // The seal of the first page is kept alive so that it can be passed back after the second page
    // has replaced it.
    const std::shared_ptr<const IndexedFrame> older = play.seal;
    play.settle();
    ASSERT_TRUE(play.press(AcknowledgeAction{}));
    const IndexedFrame current = play.shown;
    const std::uint64_t page = play.flow->presenter.page;

    // The acknowledgement names the first page while the second is showing. Were it accepted, it
    // would answer the last page and move the event to generation 2, and the player would lose a
    // page to a late key. The flow returns the current frame instead and leaves page and
    // generation alone.
    const IndexedFrame answer = play.flow->handle(AcknowledgeAction{}, std::nullopt, older);
    EXPECT_EQ(answer.pixels, current.pixels);
    EXPECT_EQ(answer.palette, current.palette);
    EXPECT_EQ(answer.sealed, current.sealed);  // the same seal: nothing new was composed
    EXPECT_EQ(play.flow->presenter.page, page);
    EXPECT_EQ(play.flow->suspended->generation, 1u);
}

TEST(EventFlowResponse, resumePendingRefusesStaleGenerationsAndWrongAnswers) {
    FlowLargeRig rig;
    FlowPlay& play = rig.play;
    ASSERT_TRUE(play.press(InteractionAction{}));
    const IndexedFrame before = play.flow->frame;
    using Signal = VornPresentationResponse::Signal;
    // A response must match both the generation and the requirement: 7 is not the current
    // generation, and "yes" does not answer a request that wants an acknowledgement. Both refusals
    // leave the suspension and the frame as they were.
    EXPECT_FALSE(play.flow->resumePending(7, VornPresentationResponse{Signal::acknowledge}));
    EXPECT_FALSE(play.flow->resumePending(1, VornPresentationResponse{Signal::yes}));
    EXPECT_TRUE(play.flow->suspended.has_value());
    EXPECT_EQ(play.flow->frame.pixels, before.pixels);
    // The right response is accepted while the first of two pages is still showing, since
    // resumePending() goes past the presenter's paging. The event moves on to generation 2, which
    // makes the same call with generation 1 stale the next time.
    EXPECT_TRUE(play.flow->resumePending(1, VornPresentationResponse{Signal::acknowledge}));
    EXPECT_EQ(play.flow->suspended->generation, 2u);
    EXPECT_FALSE(play.flow->resumePending(1, VornPresentationResponse{Signal::acknowledge}));
}

TEST(EventFlowHeldInput, spaceHeldThroughTheEventIsRepeatedOrForgotten) {
    {
        // A one-page page answers itself: the held Space waits once more
        // after the event.
        FlowPlaySetup setup;
        setup.start = VornCamera{kFlowMap, 5, 5, VornDirection::East};
        setup.records = {fixtures::evtDisplay(flowAt(5, 5, 0), 0x35, 0)};
        setup.texts = {"short"};
        FlowPlay play(setup);
        play.start();
        play.settle();
        ASSERT_TRUE(play.press(InteractionAction{true, false}));
        EXPECT_FALSE(play.flow->suspended.has_value());
        // Two levels are checked here: the record of held input still exists, and only the action
        // inside it is empty.
        ASSERT_TRUE(play.flow->manualInput.has_value());
        EXPECT_FALSE(play.flow->manualInput->action.has_value());  // taken and re-dispatched as a wait
    }
    {
        // Paging a text of further pages forgets what the player held.
        FlowLargeRig rig;
        FlowPlay& play = rig.play;
        const std::uint64_t keyboard = play.flow->keyboardClearIdentity;
        ASSERT_TRUE(play.press(InteractionAction{true, false}));
        // The held action ends up empty in the block above as well, so emptiness alone proves
        // little. The raised keyboard identity is what shows that the input was cleared here.
        EXPECT_GT(play.flow->keyboardClearIdentity, keyboard);
        ASSERT_TRUE(play.flow->manualInput.has_value());
        EXPECT_FALSE(play.flow->manualInput->action.has_value());
    }
}

TEST(EventFlowHeldInput, anArrowAnsweringThePageWalksOnceTheEventEnds) {
    FlowPlaySetup setup;
    setup.start = VornCamera{kFlowMap, 5, 5, VornDirection::East};
    setup.records = {fixtures::evtDisplayTwoLines(flowAt(5, 5, 0), 0, 0)};
    setup.texts = {"Look"};
    FlowPlay play(setup);
    play.start();
    play.settle();
    ASSERT_TRUE(play.press(InteractionAction{}));
    ASSERT_TRUE(play.flow->suspended.has_value());
    play.settle();
    ASSERT_TRUE(play.press(DialogKeyAction{272}));  // the up arrow answers the page and is held as a step
    EXPECT_FALSE(play.flow->suspended.has_value());
    // One key does two jobs: it ends the event, and the step it stands for is then taken. The
    // party faces east, so x goes from 5 to 6, and the list of moves holds exactly one entry, so
    // the step is not repeated.
    EXPECT_EQ(play.camera.x, 6);
    EXPECT_EQ(play.moves, std::vector<VornMovementResult>{VornMovementResult::Moved});
    EXPECT_TRUE(sameFrame(play.shown, paintFlowScene(play.camera, play.flow->ordinaryTick)));
}

TEST(EventFlowHeldInput, heldKeysMapToTheirActions) {
    FlowPlay play({});
    // No event is running, so the record of held input is created by hand before the mapping is
    // tried.
    play.flow->manualInput.emplace();
    struct Case {
        std::uint32_t key;
        InputAction held;
    };
    // Keys from 256 up stand for members, so 257 selects member 1, while 272 is the up arrow. 27,
    // 32 and 114 are the character codes of Escape, space and "r". The letter "A", 65, has no
    // action of its own here and is kept as a plain dialog key.
    const std::vector<Case> cases = {
        {257, SelectMemberAction{1}}, {65, DialogKeyAction{65}}, {272, NavigationAction{NavigationAction::Forward}},
        {27, CancelInteractionAction{}}, {32, WaitAction{}}, {114, RestAction{}},
    };
    for (const Case& c : cases) {
        // Each call overwrites the action held before it, so the cases need no clearing in
        // between.
        play.flow->replaceManualInput(DialogKeyAction{c.key});
        EXPECT_EQ(play.flow->manualInput->action, std::optional<InputAction>(c.held)) << c.key;
    }
    // The last case left a RestAction held, so an empty action here means this input wiped it.
    play.flow->replaceManualInput(InteractionAction{false, true});
    EXPECT_FALSE(play.flow->manualInput->action.has_value());

    // The argument decides what a clear touches. 51473 forgets the held action but raises neither
    // identity, 154311 raises the mouse identity by one, and 1 is aimed at the keyboard identity.
    const std::uint64_t keyboard = play.flow->keyboardClearIdentity;
    const std::uint64_t mouse = play.flow->mouseClearIdentity;
    play.flow->manualInput->action = WaitAction{};
    play.flow->clearManualInput(51473);
    EXPECT_EQ(play.flow->keyboardClearIdentity, keyboard);
    EXPECT_EQ(play.flow->mouseClearIdentity, mouse);
    EXPECT_FALSE(play.flow->manualInput->action.has_value());
    play.flow->clearManualInput(154311);
    EXPECT_EQ(play.flow->mouseClearIdentity, mouse + 1);
    // The hook blocks a clear by returning false. The keyboard identity still has its first value
    // afterwards, which also shows that the mouse clear before it left the keyboard alone.
    play.flow->manualClearVeto = [](std::uint32_t) { return false; };
    play.flow->clearManualInput(1);
    EXPECT_EQ(play.flow->keyboardClearIdentity, keyboard);
    play.flow->manualClearVeto = {};
    // At the largest value another increment would wrap to 0 and could repeat an identity already
    // given out, so the clear throws. The hook has to be removed first, or the clear would stop
    // before reaching the counter.
    play.flow->keyboardClearIdentity = std::numeric_limits<std::uint64_t>::max();
    EXPECT_EQ(test::thrownBy([&] { play.flow->clearManualInput(1); }), "Keyboard clear identity exhausted");
}

TEST(EventFlowPrompts, memberSelectionRefusesAMemberWhoCannotAct) {
    FlowPlaySetup setup;
    setup.start = VornCamera{kFlowMap, 5, 5, VornDirection::East};
    setup.records = {EvtRecord{5, 5, 4, 0, 0x20, {0, 0}}, fixtures::evtDisplayTwoLines(flowAt(5, 5, 1), 0, 0)};
    setup.texts = {"Who goes"};
    FlowPlay play(setup);
    // The condition is set before the session starts. The dead member is still offered in the
    // dialog, with a key and a hit area; the refusal comes only when that member is chosen.
    play.member(1).conditions[static_cast<std::size_t>(VornCondition::Dead)] = 1;
    play.start();
    play.settle();
    ASSERT_TRUE(play.press(InteractionAction{}));
    const VornPresentationRequest& request = flowPending(play);
    EXPECT_EQ(request.kind, FlowKind::selection);
    ASSERT_TRUE(play.context.dialog);
    // Three members give the keys 256 to 258, and 27 adds Escape. The hit areas number one fewer
    // than the keys because Escape has none.
    EXPECT_EQ(play.context.dialog->keys, (std::vector<std::uint32_t>{256, 257, 258, 27}));
    EXPECT_EQ(play.context.dialog->hits.size(), 3u);

    ASSERT_TRUE(play.press(DialogKeyAction{257}));
    // rfind with position 0 tests for a prefix, so the rest of the notice is left open. The
    // selection stays pending underneath it.
    EXPECT_EQ(play.flow->notice.rfind("Edda is out", 0), 0u);
    EXPECT_TRUE(play.flow->suspended.has_value());
    ASSERT_TRUE(play.press(AcknowledgeAction{}));  // any input closes the notice
    EXPECT_TRUE(play.flow->notice.empty());
    ASSERT_TRUE(play.press(DialogKeyAction{258}));
    ASSERT_TRUE(play.flow->suspended.has_value());
    EXPECT_EQ(flowPending(play).kind, FlowKind::bottomText6);
}

TEST(EventFlowPrompts, cancellingAMemberSelection) {
    FlowPlaySetup setup;
    setup.start = VornCamera{kFlowMap, 5, 5, VornDirection::East};
    setup.records = {EvtRecord{5, 5, 4, 0, 0x20, {0, 0}}};
    setup.texts = {"Who goes"};
    FlowPlay play(setup);
    play.start();
    play.settle();
    ASSERT_TRUE(play.press(InteractionAction{}));
    EXPECT_TRUE(play.flow->canCancelInteraction());
    // 27 is Escape, one of the keys the selection dialog lists. With no further record at the
    // cell, cancelling leaves nothing suspended.
    ASSERT_TRUE(play.press(DialogKeyAction{27}));
    EXPECT_FALSE(play.flow->suspended.has_value());
    ASSERT_FALSE(play.manualResults.empty());
}

TEST(EventFlowPrompts, yesNoNumericAndWordAreAnsweredOrRefused) {
    struct Case {
        const char* name;
        EvtRecord record;
        FlowKind kind;
        std::vector<InputAction> refused;
        std::vector<InputAction> answer;
    };
    const std::vector<Case> cases = {
        {"yes/no", fixtures::evtCondition(flowAt(5, 5, 0), 0x08, 44, 0, 1), FlowKind::confirmation,
         {TextInputAction{"q"}}, {YesAction{}}},
        {"numeric", fixtures::evtChooseNumeric(flowAt(5, 5, 0), {1, 1}), FlowKind::numeric, {TextInputAction{"9"}},
         {DialogKeyAction{'1'}}},
        {"word", EvtRecord{5, 5, 4, 0, 0x37, {1, 1, 1, 1}}, FlowKind::word,
         {NavigationAction{NavigationAction::Forward}}, {TextInputAction{"ab"}, DialogKeyAction{13}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlowPlaySetup setup;
        setup.start = VornCamera{kFlowMap, 5, 5, VornDirection::East};
        setup.records = {c.record, fixtures::evtDisplayTwoLines(flowAt(5, 5, 1), 1, 1)};
        setup.texts = {"Title", "Question?"};
        FlowPlay play(setup);
        play.start();
        play.settle();
        ASSERT_TRUE(play.press(InteractionAction{}));
        ASSERT_TRUE(play.flow->suspended.has_value());
        EXPECT_EQ(flowPending(play).kind, c.kind);
        const std::uint64_t generation = play.flow->suspended->generation;
        for (const InputAction& action : c.refused) {
            // The action is sent with the seal of the frame now showing. With an older seal it
            // would be ignored as stale, and the refusal would prove nothing about the prompt.
            play.pressOn(action, play.seal);
            ASSERT_TRUE(play.flow->suspended.has_value());
            EXPECT_EQ(play.flow->suspended->generation, generation);
        }
        for (const InputAction& action : c.answer) {
            play.advance(400);
            play.pressOn(action, play.seal);
        }
        ASSERT_TRUE(play.flow->suspended.has_value());
        // A higher generation means the prompt was answered and a later record suspended in its
        // place. A suspension alone would not tell, since an unanswered prompt is suspended too.
        EXPECT_GT(play.flow->suspended->generation, generation);
    }
}

TEST(EventFlowPrompts, aWordPromptHidesDirectionSenseWhileItWaits) {
    // What each composition was asked to hide, in order.
    std::vector<bool> hidden;
    FlowPlaySetup setup;
    setup.start = VornCamera{kFlowMap, 5, 5, VornDirection::East};
    setup.records = {EvtRecord{5, 5, 4, 0, 0x37, {1, 1, 1, 1}}, fixtures::evtDisplayTwoLines(flowAt(5, 5, 1), 1, 1)};
    setup.texts = {"Title", "Question?"};
    setup.composer = [&hidden](FlowPlay& p, std::uint64_t tick) {
        hidden.push_back(p.world->presentation.directionSenseHidden);
        return VornEventFlow::Composition{paintFlowScene(p.camera, tick), false};
    };
    FlowPlay play(setup);
    play.start();
    play.settle();
    ASSERT_FALSE(hidden.empty());
    EXPECT_FALSE(hidden.back());

    ASSERT_TRUE(play.press(InteractionAction{}));
    ASSERT_EQ(flowPending(play).kind, FlowKind::word);
    const std::size_t beforeWait = hidden.size();
    // The flag is recorded only when a scene is composed, so the test lets time pass until a new
    // composition arrives. The limit of 20 rounds keeps the loop finite, and the assertion after
    // it prevents back() from reading an entry made before the prompt opened.
    for (int i = 0; i < 20 && hidden.size() == beforeWait; ++i) {
        play.advance(100);
        play.update();
    }
    ASSERT_GT(hidden.size(), beforeWait) << "the waiting prompt was never recomposed";
    EXPECT_TRUE(hidden.back());
    EXPECT_TRUE(play.world->textPromptOpen);

    play.advance(400);
    play.pressOn(TextInputAction{"ab"}, play.seal);
    play.pressOn(DialogKeyAction{13}, play.seal);
    play.settle();
    const std::size_t afterAnswer = hidden.size();
    for (int i = 0; i < 20 && hidden.size() == afterAnswer; ++i) {
        play.advance(100);
        play.update();
    }
    ASSERT_GT(hidden.size(), afterAnswer);
    EXPECT_FALSE(hidden.back());
}

// A suspension handed in from outside, as the interpreter would give it.
VornManualEventResult flowSuspension(const VornPresentationRequest& request) {
    // The request is stored twice, once in the suspension and once in its pending state, and both
    // copies must agree. It lets a test present a request without writing a record that would
    // produce it.
    VornEventExecutionSuspended suspension;
    suspension.request = request;
    suspension.state.pending = VornEventPendingPresentation{request, 0, std::nullopt};
    return suspension;
}

TEST(EventFlowPresentation, theFlowCompletesTheTextsItOwns) {
    struct Case {
        const char* name;
        VornPresentationRequest request;
        std::string shown;  // the text the presenter was given, before its padding
    };
    // Both helpers take their argument by value, so each case changes a copy of its own and the
    // rows of the table do not affect one another.
    const auto text = [](std::string t) { return flowRequest(FlowKind::text, FlowRequirement::acknowledge, t); };
    const auto with = [](VornPresentationRequest r, auto change) {
        change(r);
        return r;
    };
    // Only an empty text is filled in: "Mine" survives although its request carries both a
    // shortage and a picked lock. For the lock, false is an answer of its own that gives "Tal
    // fails"; the first case leaves it unset and gets the shortage text.
    const std::vector<Case> cases = {
        {"not enough", with(text(""), [](auto& r) { r.datumI = 1; }), "No gems in pack"},
        {"own text kept", with(text("Mine"), [](auto& r) { r.datumI = 1; r.lockPicked = true; }), "Mine"},
        {"lock picked", with(text(""), [](auto& r) { r.lockPicked = true; r.datumL = "Tal"; }), "Tal picks it"},
        {"lock refused", with(text(""), [](auto& r) { r.lockPicked = false; r.datumL = "Tal"; }), "Tal fails"},
        {"member choice", with(flowRequest(FlowKind::selection, FlowRequirement::member, "Who"),
                               [](auto& r) { r.selection.resize(2); r.datumE = 1; }),
         "Who? dig"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlowPlay play({});
        play.start();
        play.show(play.flow->acceptManual(flowSuspension(c.request)));
        ASSERT_TRUE(play.flow->suspended.has_value());
        // The text is read from the presenter and not from the pending request, because it is the
        // presenter's copy that has been completed. Padding follows it, so only the beginning is
        // compared.
        const std::string& shown = play.flow->presenter.request.text;
        EXPECT_EQ(shown.rfind(c.shown, 0), 0u) << shown;
        if (c.request.kind == FlowKind::selection) {
            EXPECT_NE(shown.find(" 2"), std::string::npos) << shown;  // the number of members offered
            EXPECT_EQ(play.flow->presenter.request.datumD, 36);
        }
        EXPECT_TRUE(play.flow->handlesEscape());
    }
}

TEST(EventFlowPresentation, kindsThisModeCannotShowAreRefused) {
    {
        // A fall needs a detached journey: the live event ends as a
        // presentation failure reported to the observer.
        FlowPlay play({});
        play.start();
        // The failure is caught inside the flow: the call returns a frame, the event is over, and
        // the observer receives the message with "Event presentation: " put in front.
        play.show(play.flow->acceptManual(flowSuspension(flowRequest(FlowKind::fall, FlowRequirement::none, ""))));
        EXPECT_FALSE(play.flow->suspended.has_value());
        ASSERT_FALSE(play.manualResults.empty());
        const auto* error = std::get_if<VornEventExecutionError>(&play.manualResults.back());
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->message, "Event presentation: Event fall presentation requires a detached Journey");
    }
    {
        // A portrait effect is refused while the suspension is stored.
        FlowPlay play({});
        play.start();
        VornPresentationRequest request = flowRequest(FlowKind::portrait, FlowRequirement::none, "");
        request.datumH = VornPresentationTriple{};
        // Unlike the fall, this refusal leaves acceptManual() as an exception. The dispatch flag
        // must be lowered on that path too, or the next frame handoff would fail. The suspension
        // stays stored, which is why even a result without an event is refused afterwards.
        EXPECT_EQ(test::thrownBy([&] { play.flow->acceptManual(flowSuspension(request)); }),
                  "Portrait sequence requires an Encounter-owned presentation");
        EXPECT_FALSE(play.flow->dispatching);
        EXPECT_EQ(test::thrownBy([&] { play.flow->acceptManual(VornManualEventNoEvent{}); }),
                  "Cannot replace pending event; abandon before dispatching replacement");
    }
}

TEST(EventFlowDriving, playCdIsNeverShown) {
    FlowPlaySetup setup;
    setup.start = VornCamera{kFlowMap, 5, 5, VornDirection::East};
    setup.records = {EvtRecord{5, 5, 4, 0, 0x3C, {1, 0, 0, 10, 0}}, fixtures::evtDisplayTwoLines(flowAt(5, 5, 1), 0, 0)};
    setup.texts = {"after the cue"};
    FlowPlay play(setup);
    play.start();
    play.settle();
    ASSERT_TRUE(play.press(InteractionAction{}));
    ASSERT_TRUE(play.flow->suspended.has_value());
    EXPECT_EQ(flowPending(play).kind, FlowKind::bottomText6);
    EXPECT_EQ(play.flow->presentationCounter, 2u);  // the cue took a generation and resumed at once
    VornPresentationRequest expected = flowPending(play);
    EXPECT_TRUE(
        sameFrame(play.shown, flowExpectedEvent(paintFlowScene(play.camera, play.flow->ordinaryTick), expected)));
}

TEST(EventFlowDriving, aLoopOfSelfAnsweringPagesEndsInOneCallWithTheBudgetError) {
    FlowPlaySetup setup;
    setup.start = VornCamera{kFlowMap, 5, 5, VornDirection::East};
    setup.records = {fixtures::evtDisplay(flowAt(5, 5, 0), 0x35, 0), fixtures::evtCondition(flowAt(5, 5, 1), 0x08, 3, 0, 0)};
    setup.texts = {"again"};
    FlowPlay play(setup);
    play.start();
    play.settle();
    ASSERT_TRUE(play.press(InteractionAction{}));
    ASSERT_FALSE(play.manualResults.empty());
    for (std::size_t i = 0; i + 1 < play.manualResults.size(); ++i) {
        EXPECT_TRUE(std::holds_alternative<VornEventExecutionSuspended>(play.manualResults[i]));
    }
    const auto* error = std::get_if<VornEventExecutionError>(&play.manualResults.back());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->kind, VornEventExecutionErrorKind::InstructionLimitExceeded);
    // Each suspension takes one generation and the closing error takes none. With three
    // suspensions there would be four results and a counter of 3.
    EXPECT_EQ(play.flow->presentationCounter, play.manualResults.size() - 1);
    EXPECT_FALSE(play.flow->suspended.has_value());
}

TEST(EventFlowFailures, presentationFailureEndsTheLiveEventAndAbandonDiscards) {
    FlowLargeRig rig;
    FlowPlay& play = rig.play;
    ASSERT_TRUE(play.press(InteractionAction{}));
    const IndexedFrame answer = play.flow->presentationFailed(std::runtime_error("bad picture"));
    EXPECT_FALSE(play.flow->suspended.has_value());
    ASSERT_EQ(play.manualResults.size(), 2u);  // the suspension, then the failure
    const auto* error = std::get_if<VornEventExecutionError>(&play.manualResults[1]);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->kind, VornEventExecutionErrorKind::PresentationFailed);
    EXPECT_EQ(error->message, "Event presentation: bad picture");
    // The returned picture is the scene the presenter was drawing over, so the window is gone from
    // the frame the player sees next.
    EXPECT_EQ(answer.pixels, play.flow->presenter.base.pixels);

    std::ostringstream captured;
    // The error stream's buffer is put back before the checks. The captured stream is local, so a
    // later write through std::cerr would otherwise go to a destroyed buffer. With the event
    // already ended, abandoning is expected to write nothing.
    auto* old = std::cerr.rdbuf(captured.rdbuf());
    play.flow->abandonPresentation();
    std::cerr.rdbuf(old);
    EXPECT_EQ(captured.str(), "");
    EXPECT_TRUE(play.warnings.empty());
}

TEST(EventFlowFailures, exactMessagesOfTheSpine) {
    FlowPlay play({});
    play.start();
    // This frame was made by the test and not handed out by the flow, so it matches no handoff.
    EXPECT_EQ(test::thrownBy([&] { play.flow->framePresented(std::make_shared<const IndexedFrame>(), false); }),
              "Unmatched concrete frame handoff");
    play.flow->armExplorationPass();
    EXPECT_EQ(test::thrownBy([&] { play.flow->armExplorationPass(); }), "Exploration input already owns a pass");
    EXPECT_EQ(test::thrownBy([&] { play.flow->completeExplorationInput(); }), "Exploration publication is unavailable");
    // The flow's state is set by hand between the checks so that each message is reached for its
    // own reason. Here the armed pass is dropped before the context is tried.
    play.flow->explorationPassArmed = false;
    // Clearing the identity forces a new context, which needs the next generation. At the largest
    // value there is none, so the call throws and does not wrap round to 0.
    play.flow->inputContextGeneration = std::numeric_limits<std::uint64_t>::max();
    play.flow->inputContextIdentity.reset();
    EXPECT_EQ(test::thrownBy([&] { play.flow->inputContext(play.seal); }), "Input context exhausted");
    play.flow->inputContextGeneration = 5;
    play.flow->dispatching = true;
    // The seal is the right one this time, so only the dispatch flag can be the cause of the
    // refusal.
    EXPECT_EQ(test::thrownBy([&] { play.flow->framePresented(play.seal, false); }), "Frame handoff during dispatch");
    play.flow->dispatching = false;
    play.flow->closeGameplay();
    // After closing, even the frame now on screen is no longer accepted, and no input can be
    // delivered to it.
    EXPECT_FALSE(play.flow->acceptsInputFrame(play.seal));
    EXPECT_FALSE(play.deliverable(AcknowledgeAction{}));
}

TEST(EventFlowFailures, aGoneOwnerFailsEveryClockRead) {
    FlowPlay play({});
    play.start();
    play.flow->gameplayBorrow->tokens[3]->alive = false;
    EXPECT_EQ(test::thrownBy([&] { play.flow->presentationNow(); }), "Stale Flow borrowed owner lifetime");
    // The token is restored so that the session is torn down with this owner marked alive again.
    play.flow->gameplayBorrow->tokens[3]->alive = true;
}

TEST(EventFlowOrdinary, clockStepsAdvanceThePhaseOnceBeforeADraw) {
    FlowPlay play({});
    play.start();
    const std::uint32_t phase = play.world->ordinaryPhase;
    play.advance(200);
    const std::uint64_t now = play.flow->presentationNow();
    EXPECT_TRUE(play.flow->updateOrdinaryPhase(VornEventFlow::OrdinaryCause::Clock, false, now));
    // The second call comes 200,000,000 nanoseconds, or 200 milliseconds, later with no draw in
    // between. It still returns true and sets the deadline from its own time, but the phase has
    // moved by one step and not two. Phases run from 0 to 3, so a start at 3 gives 0.
    EXPECT_TRUE(play.flow->updateOrdinaryPhase(VornEventFlow::OrdinaryCause::Clock, false, now + 200'000'000));
    EXPECT_EQ(play.world->ordinaryPhase, (phase + 1) % 4);
    EXPECT_EQ(play.flow->ordinaryDeadline, PresentationClock::after(now + 200'000'000, 2));
    EXPECT_EQ(play.flow->nextPresentationDeadline(), play.flow->ordinaryDeadline);
}

// The members that only a journey, a combat or a later screen fills stay
// empty through a session without a journey.
bool flowHoldsNoJourneyState(const VornEventFlow& flow) {
    return !flow.encounter && !flow.encounterComposition && !flow.frameTicket && !flow.combatTicket &&
           !flow.transition && !flow.barrier && !flow.fall && !flow.entrance && !flow.innUi && !flow.smithUi &&
           !flow.trainingUi && !flow.smithResult && !flow.trainingResult && !flow.casting && !flow.travel &&
           !flow.forcedSnapshot && !flow.activeSave && !flow.serviceContinuation &&
           flow.serviceSettlementOwner == nullptr && !flow.journeyEventState &&
           flow.retainedDispatchRecords.empty() && !flow.deathFrames;
}

TEST(EventFlowConstruction, journeyOnlyMembersStayEmptyWithoutAJourney) {
    FlowLargeRig rig;
    FlowPlay& play = rig.play;
    EXPECT_TRUE(flowHoldsNoJourneyState(*play.flow));
    ASSERT_TRUE(play.press(InteractionAction{}));
    ASSERT_TRUE(play.flow->suspended.has_value());
    EXPECT_TRUE(flowHoldsNoJourneyState(*play.flow));
    // The loop acknowledges both pages of the long text and then "after". press() returns false
    // when the input cannot be delivered, so a stuck event ends the loop and fails the check below
    // it instead of hanging.
    while (play.flow->suspended && play.press(AcknowledgeAction{})) {
    }
    EXPECT_FALSE(play.flow->suspended.has_value());
    EXPECT_TRUE(flowHoldsNoJourneyState(*play.flow));
}

// What the destructor writes to the error stream when the session ends.
std::string flowShutdownReport(std::unique_ptr<VornEventFlow>& flow) {
    std::ostringstream captured;
    auto* old = std::cerr.rdbuf(captured.rdbuf());
    // The flow is destroyed while the stream is captured, and the caller's pointer is left null.
    // The real buffer is restored before the text is returned.
    flow.reset();
    std::cerr.rdbuf(old);
    return captured.str();
}

TEST(EventFlowShutdown, undeliveredRewardsOfASuspendedEventAreReported) {
    struct Case {
        const char* name;
        bool suspend;
        int items;  // staged since the event began
        std::uint32_t gold;
        std::string report;
    };
    const Case cases[] = {
        {"two items staged", true, 2, 0, "Rewards discarded on shutdown: 2\n"},
        {"gold and gems alone are not counted", true, 0, 50, ""},
        {"nothing staged", true, 0, 0, ""},
        {"no suspended event", false, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlowLargeRig rig;
        FlowPlay& play = rig.play;
        if (c.suspend) {
            ASSERT_TRUE(play.press(InteractionAction{}));
            ASSERT_TRUE(play.flow->suspended.has_value());
            VornTreasureStaging& staging = play.flow->suspended->state.staging;
            // A slot counts once its id is not zero. The two items go into different categories
            // and one of them into a later slot, so the report of 2 shows that the count runs over
            // both kinds and does not stop at the first empty slot.
            if (c.items > 0) staging.weapons[0].id = 5;
            if (c.items > 1) staging.armor[3].id = 9;
            staging.gold = c.gold;
            staging.gems = c.gold;
        }
        // With no items the report is empty and not a count of 0, even when gold and gems are
        // staged.
        EXPECT_EQ(flowShutdownReport(play.flow), c.report);
    }
}

TEST(EventFlowOverlays, mainScreenNoticeAndPartyPresentationWithoutAJourney) {
    FlowPlay play({});
    play.start();
    const IndexedFrame base = paintFlowScene(play.camera, 3);
    // With no notice set, the base comes back unchanged.
    EXPECT_TRUE(sameFrame(play.flow->drawMainScreenNotice(base), base));
    play.flow->terminalNotice = "The way is shut";
    EXPECT_TRUE(sameFrame(play.flow->drawMainScreenNotice(base),
                          drawVornErrorScroll(base, test::dialogFont(), "The way is shut", false)));
    EXPECT_TRUE(sameFrame(base, paintFlowScene(play.camera, 3)));  // the base is copied, not drawn on

    // Portraits and gems come with the composed scene; only a journey's
    // frames get them drawn again.
    ASSERT_TRUE(play.flow->drawDialogSprite);
    IndexedFrame frame = base;
    play.flow->drawPartyPresentation(frame);
    EXPECT_TRUE(sameFrame(frame, base));
}

}  // namespace
}  // namespace kestrin
