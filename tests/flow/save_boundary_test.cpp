// The save boundary of the gameplay controller without a journey, driven as
// the session's save drives it: when saving is allowed and refused, the
// boundary's currency while the host captures and writes, the play-time
// commit, the end of a save, and the controller standing still while a save
// runs (frame reports refused, no input, a copy for every refresh).
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "flow/event_flow.h"
#include "flow/event_flow_screens.h"
#include "support/flow/play_session.h"
#include "support/host/thrown_message.h"
#include "support/ui/dialog_pictures.h"

namespace kestrin {
namespace {

using test::FlowPlay;
using test::FlowPlaySetup;
using test::kFlowMap;
using test::thrownBy;

// A session started on the plain screen, its first frame shown and the
// ordinary deadline passed, so that input is live.
struct SaveBoundaryRig {
    SaveBoundaryRig() : play(FlowPlaySetup{}) {
        play.start();
        play.settle();
    }
    VornEventFlow& flow() { return *play.flow; }
    FlowPlay play;
};

// A session whose start cell runs an automatic event that suspends on a
// two-line text.
FlowPlaySetup saveBoundarySuspendingSetup() {
    FlowPlaySetup setup;
    // The start camera and the event record name the same cell (2, 4), so the event runs at the
    // start without the party having to move.
    setup.start = VornCamera{kFlowMap, 2, 4, VornDirection::North};
    setup.records = {fixtures::evtDisplayTwoLines({2, 4, 4, 0}, 0, 0)};
    setup.texts = {"Welcome"};
    return setup;
}

// Shared by two tests that apply the change at opposite moments: the refusal cases change the flow
// before beginSave, the stale cases after it.
struct SaveBoundaryCase {
    const char* name;
    std::function<void(FlowPlay&)> change;
};

// Each state is set alone on an otherwise plain screen, so a refusal can come only from that
// state. The plain rig is checked first to show that nothing else stands in the way.
TEST(SaveBoundaryAllowed, plainScreenAllowsAndEveryModalStateRefuses) {
    SaveBoundaryRig plain;
    EXPECT_TRUE(plain.flow().canSave());

    const std::vector<SaveBoundaryCase> refusals = {
        {"Inn screen open", [](FlowPlay& p) { p.flow->innUi = std::make_unique<VornEventFlow::InnUi>(); }},
        {"Inn closing", [](FlowPlay& p) { p.flow->innClosing = true; }},
        {"borrowed owner gone", [](FlowPlay& p) { p.flow->gameplayBorrow->tokens[2]->alive = false; }},
        {"exploration pass armed", [](FlowPlay& p) { p.flow->armExplorationPass(); }},
        {"party death", [](FlowPlay& p) { p.flow->deathFrames.emplace(); }},
        {"gameplay closed", [](FlowPlay& p) { p.flow->closeGameplay(); }},
        {"dispatching", [](FlowPlay& p) { p.flow->dispatching = true; }},
        {"journey handoff pending", [](FlowPlay& p) { p.flow->journeyHandoffPending = true; }},
        {"transition candidate held",
         [](FlowPlay& p) { p.flow->transition = std::make_unique<VornEventFlow::TransitionCandidate>(); }},
        {"detached presentation pending", [](FlowPlay& p) { p.flow->detachedPresentationPending = true; }},
        {"portrait sequence", [](FlowPlay& p) { p.flow->portraitSequenceActive = true; }},
        {"Dismiss prompt", [](FlowPlay& p) { p.flow->dismissPrompt = true; }},
        {"character dialog", [](FlowPlay& p) { p.flow->dialogMode = 1; }},
        {"quick fight options", [](FlowPlay& p) { p.flow->quickFightOptionsOpen = true; }},
        {"summary overlay", [](FlowPlay& p) { p.flow->summaryOpen = true; }},
        {"equipment selection armed", [](FlowPlay& p) { p.flow->equipmentSelection = VornEventFlow::EquipmentSelection{}; }},
    };
    for (const SaveBoundaryCase& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        // A fresh rig for each case is needed because changes such as closing gameplay would carry
        // over and hide whether the next state refuses by itself.
        SaveBoundaryRig rig;
        refusal.change(rig.play);
        EXPECT_FALSE(rig.flow().canSave());
        // beginSave tests the same condition as canSave and throws where canSave answers false, so
        // a caller that skips the question still cannot start a save.
        EXPECT_EQ(thrownBy([&] { rig.flow().beginSave(); }), "Save boundary is unavailable");
        // The refusal comes before anything is recorded: no generation is used up, the saving flag
        // stays down and no active boundary is stored.
        EXPECT_EQ(rig.flow().saveGeneration, 0u);
        EXPECT_FALSE(rig.flow().saving);
        EXPECT_FALSE(rig.flow().activeSave.has_value());
        rig.flow().gameplayBorrow->tokens[2]->alive = true;  // lets the rig's world end cleanly
        rig.flow().dispatching = false;
    }
}

TEST(SaveBoundaryAllowed, aSuspendedEventRefusesUntilItIsAnswered) {
    FlowPlay play(saveBoundarySuspendingSetup());
    play.start();
    ASSERT_TRUE(play.flow->suspended.has_value());
    EXPECT_FALSE(play.flow->canSave());
    EXPECT_EQ(thrownBy([&] { play.flow->beginSave(); }), "Save boundary is unavailable");
    // settle has to come before press, since input is live only once the frame is shown and its
    // deadline has passed.
    play.settle();
    ASSERT_TRUE(play.press(AcknowledgeAction{}));
    ASSERT_FALSE(play.flow->suspended.has_value());
    EXPECT_TRUE(play.flow->canSave());
}

// Sets up two states that would refuse an ordinary save, a suspended event and an open dialog, and
// shows that the forced flag lifts both. It does not lift the demand for live owners, an open
// session and no other save in progress.
TEST(SaveBoundaryAllowed, aForcedSaveNeedsOnlyLiveOwnersAnOpenSessionAndNoSave) {
    FlowPlay play(saveBoundarySuspendingSetup());
    play.start();
    play.flow->forcedSaveActive = true;
    play.flow->dialogMode = 1;  // the forced save runs under its own screen
    EXPECT_TRUE(play.flow->canSave());

    const VornEventFlow::SaveBoundary boundary = play.flow->beginSave();
    EXPECT_FALSE(play.flow->canSave());  // one save at a time
    // Closing the dialog leaves the suspended event as the state that the next check is about.
    play.flow->dialogMode = 0;
    EXPECT_TRUE(play.flow->saveCurrent(boundary));  // the suspended event may stand during a forced save
    play.flow->forcedSaveActive = false;
    // Currency is judged again on each call and not fixed when the save begins. With the flag
    // down, the suspended event counts again and the same boundary stops being current.
    EXPECT_FALSE(play.flow->saveCurrent(boundary));
    // The flag goes back up before endSave, so the save ends under the same terms on which it
    // began.
    play.flow->forcedSaveActive = true;
    play.flow->endSave(boundary);

    play.flow->gameplayBorrow->tokens[0]->alive = false;
    EXPECT_FALSE(play.flow->canSave());
    // The owner is revived first so that the last refusal can come only from the closed session.
    play.flow->gameplayBorrow->tokens[0]->alive = true;
    play.flow->closeGameplay();
    EXPECT_FALSE(play.flow->canSave());
}

TEST(SaveBoundaryBegin, theBoundaryHoldsTheFlowsCountersUnderANewGeneration) {
    SaveBoundaryRig rig;
    VornEventFlow& flow = rig.flow();
    // Three different values make a mix-up between the counters visible, which equal ones would
    // hide.
    flow.presentationCounter = 7;
    flow.inventoryEpoch = 11;
    flow.journeyInputGeneration = 13;
    const VornEventFlow::SaveBoundary boundary = flow.beginSave();
    EXPECT_EQ(boundary.flow, &flow);
    EXPECT_EQ(boundary.presentationCounter, 7u);
    EXPECT_EQ(boundary.inventoryEpoch, 11u);
    EXPECT_EQ(boundary.journeyInputGeneration, 13u);
    // The generation starts at 0 and is raised by beginSave, so the first save carries 1.
    EXPECT_EQ(boundary.saveGeneration, 1u);
    // This rig has no journey, so there is no ticket to take.
    EXPECT_FALSE(boundary.journeyTicket.has_value());
    EXPECT_TRUE(flow.saving);
    ASSERT_TRUE(flow.activeSave.has_value());
    // The flow keeps its own copy of the boundary, which is what endSave without an argument works
    // from.
    EXPECT_EQ(flow.activeSave->saveGeneration, 1u);
    EXPECT_TRUE(flow.saveCurrent(boundary));
}

TEST(SaveBoundaryBegin, anExhaustedGenerationRefusesAndLeavesTheFlowIdle) {
    SaveBoundaryRig rig;
    // At the largest 64-bit value the next generation would wrap to 0, so beginSave throws instead
    // of handing out a number that could repeat.
    rig.flow().saveGeneration = std::numeric_limits<std::uint64_t>::max();
    EXPECT_EQ(thrownBy([&] { rig.flow().beginSave(); }), "Save generation exhausted");
    EXPECT_FALSE(rig.flow().saving);
    EXPECT_FALSE(rig.flow().activeSave.has_value());
    // canSave does not look at the generation, so it still answers true here. Only beginSave finds
    // the exhaustion, and it does so before raising the saving flag.
    EXPECT_TRUE(rig.flow().canSave());
}

TEST(SaveBoundaryCommit, aCurrentBoundaryCommitsThePlayTimeAndEnds) {
    SaveBoundaryRig rig;
    VornEventFlow& flow = rig.flow();
    rig.play.party.playTimeSeconds = 100;
    const VornEventFlow::SaveBoundary boundary = flow.beginSave();
    // Committing does not end the save, so the boundary stays current and the second commit below
    // is accepted too.
    flow.commitSavedPlayTime(boundary, 4321);
    EXPECT_EQ(rig.play.party.playTimeSeconds.get(), 4321);
    // 0xFFFFFFF0 is 4294967280, above the signed 32-bit maximum of 2147483647, which is why the
    // stored value is cast back to unsigned before it is compared.
    flow.commitSavedPlayTime(boundary, 0xFFFFFFF0u);  // the whole unsigned range round-trips
    EXPECT_EQ(static_cast<std::uint32_t>(rig.play.party.playTimeSeconds.get()), 0xFFFFFFF0u);

    flow.endSave(boundary);
    EXPECT_FALSE(flow.saving);
    EXPECT_FALSE(flow.activeSave.has_value());
    EXPECT_TRUE(flow.canSave());
    // An ended save's boundary commits nothing more.
    EXPECT_FALSE(flow.saveCurrent(boundary));
    // The stale commit throws before it writes, so the play time keeps the value of the last good
    // commit and does not become 1.
    EXPECT_EQ(thrownBy([&] { flow.commitSavedPlayTime(boundary, 1); }), "Stale play-time save boundary");
    EXPECT_EQ(static_cast<std::uint32_t>(rig.play.party.playTimeSeconds.get()), 0xFFFFFFF0u);
}

// A boundary goes stale in two ways: one of the counters it copied has moved on, or the flow has
// entered a state in which a save is not allowed. The first three cases are of the first kind, the
// rest of the second.
TEST(SaveBoundaryCommit, everyChangeUnderTheSaveMakesTheBoundaryStale) {
    const std::vector<SaveBoundaryCase> changes = {
        {"inventory opened and closed", [](FlowPlay& p) { ++p.flow->inventoryEpoch; }},
        {"an event suspended", [](FlowPlay& p) { ++p.flow->presentationCounter; }},
        {"journey input generation", [](FlowPlay& p) { ++p.flow->journeyInputGeneration; }},
        {"character dialog open", [](FlowPlay& p) { p.flow->dialogMode = 1; }},
        {"equipment selection armed", [](FlowPlay& p) { p.flow->equipmentSelection = VornEventFlow::EquipmentSelection{}; }},
        {"gameplay closed", [](FlowPlay& p) { p.flow->closeGameplay(); }},
        {"dispatching", [](FlowPlay& p) { p.flow->dispatching = true; }},
        {"borrowed owner gone", [](FlowPlay& p) { p.flow->gameplayBorrow->tokens[4]->alive = false; }},
    };
    for (const SaveBoundaryCase& change : changes) {
        SCOPED_TRACE(change.name);
        SaveBoundaryRig rig;
        rig.play.party.playTimeSeconds = 55;
        const VornEventFlow::SaveBoundary boundary = rig.flow().beginSave();
        // The change must come after beginSave, since several of these states would otherwise
        // refuse the save before there was a boundary to test.
        change.change(rig.play);
        EXPECT_FALSE(rig.flow().saveCurrent(boundary));
        EXPECT_EQ(thrownBy([&] { rig.flow().commitSavedPlayTime(boundary, 99); }), "Stale play-time save boundary");
        EXPECT_EQ(rig.play.party.playTimeSeconds.get(), 55);
        // Undoes the owner and dispatching cases before the rig is destroyed. For the other cases
        // these two lines change nothing.
        rig.flow().gameplayBorrow->tokens[4]->alive = true;
        rig.flow().dispatching = false;
    }
}

TEST(SaveBoundaryCommit, aBoundaryOfAnotherFlowOrForgedIsNeverCurrent) {
    SaveBoundaryRig rig;
    const VornEventFlow::SaveBoundary boundary = rig.flow().beginSave();
    VornEventFlow::SaveBoundary foreign = boundary;
    // The boundary differs from the real one only in its flow pointer. That is enough for endSave
    // to ignore it, so the true save goes on.
    foreign.flow = nullptr;
    EXPECT_FALSE(rig.flow().saveCurrent(foreign));
    rig.flow().endSave(foreign);
    EXPECT_TRUE(rig.flow().saving);

    // A journey ticket that no journey of this flow issued.
    VornEventFlow::SaveBoundary forged = boundary;
    // A default ticket on a flow without a journey makes the boundary invalid although its
    // counters and generation match.
    forged.journeyTicket = VornEncounterFlow::Ticket{};
    EXPECT_FALSE(rig.flow().saveCurrent(forged));
    EXPECT_EQ(thrownBy([&] { rig.flow().commitSavedPlayTime(forged, 1); }), "Stale play-time save boundary");
    // Ending it fails like a refused journey save end: the save stays in
    // progress and gameplay closes.
    rig.flow().endSave(forged);
    EXPECT_TRUE(rig.flow().saving);
    EXPECT_TRUE(rig.flow().closed);
}

// Two saves in a row can have equal counters, so the generation is what tells their boundaries
// apart. Here the first has 1 and the second 2.
TEST(SaveBoundaryEnd, theOlderOfTwoConsecutiveSavesEndsNothing) {
    SaveBoundaryRig rig;
    VornEventFlow& flow = rig.flow();
    const VornEventFlow::SaveBoundary first = flow.beginSave();
    flow.endSave();  // through the stored copy
    EXPECT_FALSE(flow.saving);
    const VornEventFlow::SaveBoundary second = flow.beginSave();
    EXPECT_EQ(second.saveGeneration, first.saveGeneration + 1);

    EXPECT_FALSE(flow.saveCurrent(first));
    EXPECT_EQ(thrownBy([&] { flow.commitSavedPlayTime(first, 5); }), "Stale play-time save boundary");
    // A late end from the first save must not close the second. It is ignored without an
    // exception, and the stored boundary is still the second one.
    flow.endSave(first);
    EXPECT_TRUE(flow.saving);
    ASSERT_TRUE(flow.activeSave.has_value());
    EXPECT_EQ(flow.activeSave->saveGeneration, second.saveGeneration);
    EXPECT_TRUE(flow.saveCurrent(second));

    flow.endSave(second);
    EXPECT_FALSE(flow.saving);
    flow.endSave();  // nothing to end
    // Ending is harmless when repeated, with or without a boundary, and it leaves the generation
    // alone, since only beginSave raises it.
    flow.endSave(second);
    EXPECT_FALSE(flow.saving);
    EXPECT_EQ(flow.saveGeneration, second.saveGeneration);
}

TEST(SaveBoundaryWhileSaving, theControllerStandsStill) {
    SaveBoundaryRig rig;
    FlowPlay& play = rig.play;
    VornEventFlow& flow = rig.flow();
    // Input has to be live beforehand. Otherwise the refusals below would prove nothing about the
    // save.
    ASSERT_TRUE(play.context.acceptsInput);
    const IndexedFrame before = flow.frameCopy();
    // The number of compositions is noted before the save, so a frame composed behind the refresh
    // or the action would show up in the later comparison.
    const std::size_t composed = play.compositions.size();
    const VornEventFlow::SaveBoundary boundary = flow.beginSave();

    EXPECT_EQ(thrownBy([&] { flow.framePresented(play.seal, false); }), "Frame handoff during dispatch");
    // Both fields are set by hand to give completeInputHandoff a matching handoff to finish, so
    // that the refusal comes from the running save and not from the lack of one.
    flow.inputHandoffPending = true;
    flow.presentedFrame = play.seal;
    EXPECT_EQ(thrownBy([&] { flow.completeInputHandoff(play.seal); }), "Input handoff during dispatch");
    // The handoff is cleared again so that it cannot be the reason why input is refused further
    // down.
    flow.inputHandoffPending = false;
    flow.presentedFrame.reset();

    EXPECT_FALSE(flow.inputContext(play.seal).acceptsInput);
    const IndexedFrame refreshed = flow.refresh(true);
    EXPECT_TRUE(test::sameFrame(refreshed, before));
    EXPECT_EQ(refreshed.sealed, before.sealed);  // the current frame, not a new one
    const VornCamera camera = play.camera;
    // The action raises no error while saving: handle answers with the current frame, the camera
    // does not move, and the boundary stays current.
    const IndexedFrame answer = flow.handle(NavigationAction{NavigationAction::Forward}, std::nullopt, play.seal);
    EXPECT_TRUE(test::sameFrame(answer, before));
    EXPECT_EQ(play.camera, camera);
    EXPECT_EQ(play.compositions.size(), composed);
    EXPECT_TRUE(flow.saveCurrent(boundary));

    // Ending the save is enough to free the flow: the same sealed frame accepts input again, and
    // the same Forward action now moves the party.
    flow.endSave(boundary);
    EXPECT_TRUE(flow.inputContext(play.seal).acceptsInput);
    ASSERT_TRUE(play.press(NavigationAction{NavigationAction::Forward}));
    EXPECT_NE(play.camera, camera);
}

// The first refusal happens with no save running, so the lack of a journey alone causes it. The
// second repeats the call during a save.
TEST(SaveBoundaryInitialPlayTime, withoutAJourneyOrWhileSavingItIsUnavailable) {
    SaveBoundaryRig rig;
    rig.play.party.playTimeSeconds = 12;
    EXPECT_EQ(thrownBy([&] { rig.flow().commitInitialPlayTime(30); }), "Initial play-time publication unavailable");
    const VornEventFlow::SaveBoundary boundary = rig.flow().beginSave();
    EXPECT_EQ(thrownBy([&] { rig.flow().commitInitialPlayTime(30); }), "Initial play-time publication unavailable");
    rig.flow().endSave(boundary);
    // Neither attempt wrote its 30 seconds, so the play time is still the 12 set at the start.
    EXPECT_EQ(rig.play.party.playTimeSeconds.get(), 12);
}

}  // namespace
}  // namespace kestrin
