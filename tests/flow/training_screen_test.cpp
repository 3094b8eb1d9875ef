// The training ground on a journey: the opening and its art, the keys that
// quote and train a member, the voices of a refused quote, the status and
// its dismissal, and leaving.
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

#include "flow/event_flow_screens.h"
#include "flow/services/training_continuation.h"
#include "input/input_keys.h"
#include "support/flow/service_play.h"

namespace kestrin {
namespace {

using test::ServicePlay;

// Gives the text of the exception, or an empty string when the step does not throw, so a missing
// exception fails the comparison with the expected text.
std::string trainingScreenMessage(const std::function<void()>& step) {
    try {
        step();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

// Starting the backward search at position 0 lets the prefix match only at the very beginning of
// the text.
bool trainingScreenStartsWith(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
}

// Raises a member's permanent level as a test arranges the party, with the
// journey's guard renewed over it.
void trainingScreenSetLevel(ServicePlay& play, std::size_t lane, std::int32_t level) {
    // The lane is a place in the party; the member list turns it into the roster id that finds the
    // record.
    play.owners.party.roster.characters.at(play.owners.party.party.members.at(lane)).levelPermanent = level;
    play.journey().retainJourney();
    // Without the renewal the direct write would stand as a change the journey's guard does not
    // know about.
    play.journey().rebaseGuard();
}

TEST(TrainingScreen, OpensOnItsArtAndIsAdmittedByTheUpdate) {
    ServicePlay play;
    ASSERT_TRUE(play.open(1));
    const VornEventFlow::TrainingUi& ui = *play.flow->trainingUi;
    // Stage 1 waits for keys, stage 2 holds a confirmed level until the next update, and stage 3
    // waits for a retry after a failed departure.
    EXPECT_EQ(ui.stage, 1u);
    EXPECT_EQ(ui.artState.art, VornServiceArt::Training);
    EXPECT_EQ(ui.artFrame.pixels.at(0), test::serviceArtColour(5));
    ASSERT_TRUE(play.journey().training);
    EXPECT_EQ(play.journey().journeyPhase(), VornEncounterFlow::kServicePhase);
    EXPECT_EQ(play.journey().training->frame, play.seal);
}

TEST(TrainingScreen, WrongSizeArtIsRefused) {
    ServicePlay play;
    play.flow->drawTrainingArt = [](IndexedFrame& frame) { frame.height = 100; };
    // Starting the visit directly lets the exception through, so its text can be read.
    // prepareTraining() below meets the same failure and turns it into a notice for the player.
    EXPECT_EQ(trainingScreenMessage([&] { play.journey().beginTraining([&] { play.flow->prepareTrainingArt(); }); }),
              "Invalid Training art frame");
    // The failed start must leave no pending visit behind, or the next entry would be blocked.
    EXPECT_FALSE(play.journey().pendingTraining);
    play.flow->prepareTraining();
    EXPECT_FALSE(play.flow->trainingUi);
    EXPECT_EQ(play.journey().actionNotice, "Training preparation failed. Try entry again.");
}

TEST(TrainingScreen, MemberWhoCannotActGetsTheConditionText) {
    ServicePlay play;
    ASSERT_TRUE(play.open(1));
    const std::uint32_t gold = play.gold();
    play.press(SelectMemberAction{5});  // the archer is asleep
    EXPECT_EQ(play.flow->trainingUi->member, 5u);
    play.key('t');
    const std::string status = play.flow->trainingUi->status;
    const std::string name = play.owners.party.roster.characters.at(play.owners.party.party.members[5]).name.get();
    // The text opens with the member's name from the roster, so it follows the selected lane and
    // not the first member.
    EXPECT_TRUE(trainingScreenStartsWith(status, name + " is out")) << status;
    ASSERT_FALSE(play.screenTexts.empty());
    EXPECT_EQ(play.screenTexts.back(), status);
    play.key('x');  // any key dismisses the text; nothing is trained
    EXPECT_TRUE(play.flow->trainingUi->status.empty());
    EXPECT_EQ(play.flow->trainingUi->stage, 1u);
    // No bit is set in the mask of trained members, so the visit owes no training day for the
    // archer.
    EXPECT_EQ(play.journey().training->trainedMembers, 0u);
    EXPECT_EQ(play.gold(), gold);
}

TEST(TrainingScreen, LevelLimitOnlyPlaysAVoice) {
    ServicePlay play;
    VornSoundOptions loud = play.owners.party.soundOptions.get();
    // Effects are turned on because this case recognises the refusal only by the sample played.
    loud.effects = 1;
    play.owners.party.soundOptions = loud;
    // Set before the screen opens, so the visit is admitted with the raised level already under
    // the guard.
    trainingScreenSetLevel(play, 0, 15);  // the limit of Hollin map 30
    ASSERT_TRUE(play.open(1));
    // Forgets the sounds of the opening, so that the list holds only what the key plays.
    play.samples.clear();
    const std::uint64_t operations = play.journey().training->operationGeneration;
    play.key('t');
    EXPECT_TRUE(play.flow->trainingUi->status.empty());
    EXPECT_EQ(play.samples, std::vector<std::string>{"trainin1.voc"});
    // An unchanged generation shows that the refused key did not count as an operation of the
    // visit.
    EXPECT_EQ(play.journey().training->operationGeneration, operations);
}

TEST(TrainingScreen, TrainingAMemberPublishesTheLevelOnTheNextUpdate) {
    ServicePlay play;
    ASSERT_TRUE(play.open(1));
    const std::uint32_t gold = play.gold();
    const std::uint8_t paladin = play.owners.party.party.members[3];
    play.press(SelectMemberAction{3});
    play.key('t');
    // The key both quotes and confirms. The level is only prepared here; gold and record change
    // with the update that follows.
    ASSERT_EQ(play.flow->trainingUi->stage, 2u) << play.flow->trainingUi->status;
    EXPECT_TRUE(play.journey().training->preparation);
    ASSERT_TRUE(play.update());
    EXPECT_EQ(play.flow->trainingUi->stage, 1u);
    EXPECT_TRUE(play.journey().training->levelPublished);
    // A level 10 member pays 10 × 10 × 10 gold.
    EXPECT_EQ(play.gold(), gold - 1000);
    EXPECT_EQ(play.owners.party.roster.characters.at(paladin).levelPermanent.get(), 11);
}

TEST(TrainingScreen, KeyOnAnOlderFrameChangesNothing) {
    ServicePlay play;
    ASSERT_TRUE(play.open(1));
    const std::uint64_t revision = play.flow->trainingUi->revision;
    // The seal is the current one and only the input generation is one behind, so it alone causes
    // the key to be ignored.
    play.flow->handleTraining(SelectMemberAction{2}, play.flow->journeyInputGeneration - 1, play.seal);
    EXPECT_EQ(play.flow->trainingUi->member, 0u);
    EXPECT_EQ(play.flow->trainingUi->revision, revision);
    // Selecting the selected member is no key at all.
    play.press(SelectMemberAction{0});
    // An unchanged revision means that the screen was not renewed for a selection that changes
    // nothing.
    EXPECT_EQ(play.flow->trainingUi->revision, revision);
}

TEST(TrainingScreen, EscapeDismissesTheStatusAndASecondEscapeLeaves) {
    ServicePlay play;
    ASSERT_TRUE(play.open(1));
    play.press(SelectMemberAction{5});
    play.key('t');
    ASSERT_FALSE(play.flow->trainingUi->status.empty());
    // While a status is showing, Escape is spent on dismissing it like any other key, and the
    // visit goes on.
    play.key(InputKey::Escape);
    EXPECT_TRUE(play.flow->trainingUi->status.empty());
    EXPECT_EQ(play.flow->trainingUi->stage, 1u);
    EXPECT_TRUE(play.journey().training);
    // The second Escape departs, and the map event's settlement closes the
    // screen.
    play.key(InputKey::Escape);
    EXPECT_FALSE(play.journey().training);
    EXPECT_FALSE(play.flow->trainingUi);
    // The mark of a finished departure is used up by the settlement, so it is clear again for the
    // next service.
    EXPECT_FALSE(play.flow->serviceDeparted);
}

TEST(TrainingScreen, AFailedDepartureIsRetriedByEnterOrEscape) {
    // Each retry key gets a journey of its own, because the first one ends with its visit closed.
    for (const std::uint32_t retry : {InputKey::Enter, InputKey::Escape}) {
        ServicePlay play;
        ASSERT_TRUE(play.open(1));
        int failures = 1;
        play.flow->trainingBoundaryObserver = [&failures](VornTrainingBoundary code) {
            // Only the first staging throws. The counter is then 0, so the retry passes the same
            // boundary undisturbed.
            if (code == VornTrainingBoundary::DepartureStaged && failures > 0) {
                --failures;
                throw std::runtime_error("staging interrupted");
            }
        };
        play.key(InputKey::Escape);
        ASSERT_TRUE(play.flow->trainingUi) << retry;
        EXPECT_EQ(play.flow->trainingUi->stage, 3u) << retry;
        EXPECT_EQ(play.flow->trainingUi->status, "Training departure failed. Escape: retry.") << retry;
        // The failed attempt keeps the visit alive, which is what gives the retry something to
        // depart from.
        EXPECT_TRUE(play.journey().training) << retry;
        EXPECT_FALSE(play.flow->serviceDeparted) << retry;

        play.key(retry);
        EXPECT_FALSE(play.journey().training) << retry;
        EXPECT_FALSE(play.flow->trainingUi) << retry;
        // The map event completes once, although the departure was tried twice.
        EXPECT_EQ(play.completions, 1u) << retry;
    }
}

TEST(TrainingScreen, SettlingBeforeTheDepartureFails) {
    ServicePlay play;
    ASSERT_TRUE(play.open(1));
    // Settlement demands a finished departure; with the visit still open it throws instead of
    // closing the screen.
    EXPECT_EQ(trainingScreenMessage([&] { play.flow->settleTrainingEvent(); }),
              "Service has not reached its settlement boundary");
}

}  // namespace
}  // namespace kestrin
