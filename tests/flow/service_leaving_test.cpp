// A town service from its door to the end of its town event: the journey's
// event work opens the screen the event waits for, the screen claims the
// event's continuation, and leaving the service (or signing in at the
// Tavern, through the Inn's save and scroll) resumes the event once.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "flow/event_flow_screens.h"
#include "flow/journey/continuations.h"
#include "host/system.h"
#include "input/input_keys.h"
#include "rules/tavern.h"
#include "support/flow/service_play.h"
#include "support/host/thrown_message.h"
#include "support/ui/dialog_pictures.h"
#include "ui/dialog_format.h"

namespace kestrin {
namespace {

using fixtures::ServiceTownRegion;
using test::ServicePlay;

// The town event is over: nothing waits for a screen any more and the
// journey left the event.
void expectLeavingSettled(const ServicePlay& play) {
    const VornEventFlow& flow = *play.flow;
    EXPECT_FALSE(flow.smithUi);
    EXPECT_FALSE(flow.trainingUi);
    EXPECT_FALSE(flow.suspended);
    EXPECT_FALSE(flow.serviceContinuation);
    EXPECT_EQ(flow.serviceSettlementOwner, nullptr);
    EXPECT_FALSE(flow.serviceDeparted);
    EXPECT_FALSE(flow.smithSettling);
    EXPECT_FALSE(flow.trainingSettling);
    EXPECT_EQ(play.completions, 1u);
    EXPECT_NE(flow.encounter->journeyPhase(), VornEncounterFlow::kEventPhase);
    EXPECT_TRUE(flow.encounter->guard->current());
}

// Standard error into `into` while it lives.
struct LeavingErrorCapture {
    explicit LeavingErrorCapture(std::ostringstream& into) : previous(std::cerr.rdbuf(into.rdbuf())) {}
    ~LeavingErrorCapture() { std::cerr.rdbuf(previous); }
    LeavingErrorCapture(const LeavingErrorCapture&) = delete;
    LeavingErrorCapture& operator=(const LeavingErrorCapture&) = delete;
    std::streambuf* previous;
};

// The start city's Inn cell, where a new game begins; its Tavern is next door.
const VornCamera kLeavingStartCity{ServiceTownRegion::kStartCity, 18, 4, VornDirection::West};

// Inn hooks for a Sign In: the dialog test picture as the Inn, and a save
// that counts and fails `failures` more times with a full disk.
struct LeavingInnHooks {
    explicit LeavingInnHooks(ServicePlay& play) {
        play.flow->innScreen = [](const VornPartyState&) { return test::dialogBaseFrame(); };
        play.flow->innSaveTransaction = [this] {
            ++saves;
            if (failures > 0) {
                --failures;
                throw HostSystemFailure("Save write", ENOSPC);
            }
        };
    }
    unsigned saves = 0;
    unsigned failures = 0;
};

TEST(ServiceLeaving, theJourneysEventWorkOpensTheScreenItsTownEventAsksFor) {
    struct Case {
        std::uint32_t dialog;
        bool training;
        std::uint32_t screen;
        VornServiceArt art;
    };
    const Case cases[] = {
        {19, false, 0, VornServiceArt::Smith}, {15, false, 2, VornServiceArt::Temple},
        {16, false, 3, VornServiceArt::Tavern}, {17, false, 4, VornServiceArt::Bank},
        {18, false, 5, VornServiceArt::Guild}, {1, true, 0, VornServiceArt::Training},
    };
    for (const Case& c : cases) {
        ServicePlay play;
        play.enterDoor(c.dialog);
        VornEventFlow& flow = *play.flow;
        // The event waits, bound to the screen that opened for it.
        ASSERT_TRUE(flow.suspended) << c.dialog;
        EXPECT_TRUE(flow.serviceContinuation) << c.dialog;
        if (c.training) {
            ASSERT_TRUE(flow.trainingUi) << c.dialog;
            EXPECT_EQ(flow.trainingUi->artState.art, c.art);
            EXPECT_EQ(flow.serviceSettlementOwner, &flow.trainingUi->artState);
            EXPECT_TRUE(play.journey().pendingTraining);
        } else {
            ASSERT_TRUE(flow.smithUi) << c.dialog;
            EXPECT_EQ(flow.smithUi->screen, c.screen) << c.dialog;
            EXPECT_EQ(flow.smithUi->artState.art, c.art) << c.dialog;
            EXPECT_EQ(flow.smithUi->mode, 0u) << c.dialog;
            EXPECT_EQ(flow.serviceSettlementOwner, flow.smithUi.get());
            EXPECT_TRUE(play.journey().pendingSmith) << c.dialog;
        }
        EXPECT_FALSE(flow.modalPresentation);
        EXPECT_EQ(play.completions, 0u) << c.dialog;
        // The next update admits the visit.
        ASSERT_TRUE(play.update()) << c.dialog;
        EXPECT_EQ(play.journey().journeyPhase(), VornEncounterFlow::kServicePhase) << c.dialog;
    }
}

TEST(ServiceLeaving, leavingTheSmithResumesItsTownEventOnce) {
    ServicePlay play;
    ASSERT_TRUE(play.open(19));
    play.smithCodes.clear();
    play.key(InputKey::Escape);
    expectLeavingSettled(play);
    // The settlement reports its two ends after the departure's own codes.
    ASSERT_GE(play.smithCodes.size(), 2u);
    EXPECT_EQ(play.smithCodes.back(), VornSmithBoundary::SettlementClosed);
    EXPECT_EQ(play.smithCodes[play.smithCodes.size() - 2], VornSmithBoundary::SettlementOpened);
    // Nothing is left to settle.
    EXPECT_EQ(test::thrownBy([&] { play.flow->settleSmithEvent(); }),
              "Service has not reached its settlement boundary");
}

TEST(ServiceLeaving, leavingTheTrainingGroundResumesItsTownEventOnce) {
    ServicePlay play;
    ASSERT_TRUE(play.open(1));
    play.trainingCodes.clear();
    play.key(InputKey::Escape);
    expectLeavingSettled(play);
    ASSERT_GE(play.trainingCodes.size(), 2u);
    EXPECT_EQ(play.trainingCodes.back(), VornTrainingBoundary::SettlementClosed);
    EXPECT_EQ(play.trainingCodes[play.trainingCodes.size() - 2], VornTrainingBoundary::SettlementOpened);
}

TEST(ServiceLeaving, aFailedSettlementAsksForARetryAndTheNextKeySettles) {
    ServicePlay play;
    ASSERT_TRUE(play.open(17));
    bool failOnce = true;
    play.flow->journeyWorkHook = [&failOnce] {
        if (failOnce) {
            failOnce = false;
            throw std::runtime_error("disk gone");
        }
    };
    std::ostringstream errors;
    {
        const LeavingErrorCapture capture(errors);
        play.key(InputKey::Escape);
    }
    EXPECT_EQ(errors.str(), "Journey event: disk gone\n");
    // The visit departed; its screen stays with the retry prompt.
    ASSERT_TRUE(play.flow->smithUi);
    EXPECT_TRUE(play.flow->serviceDeparted);
    EXPECT_FALSE(play.journey().smith);
    EXPECT_EQ(play.flow->smithUi->status, "Unable to finish. Press Enter to retry.");
    EXPECT_EQ(play.completions, 0u);

    play.key(InputKey::Enter);
    expectLeavingSettled(play);
}

TEST(ServiceLeaving, aSettlementThatFailedAfterItsResumptionNeitherResumesNorDrivesAgain) {
    ServicePlay play;
    ASSERT_TRUE(play.open(18));
    int failures = 1;
    play.flow->serviceBoundaryObserver = [&failures](VornSmithBoundary code) {
        if (code == VornSmithBoundary::SettlementClosed && failures > 0) {
            --failures;
            throw std::runtime_error("observer gone");
        }
    };
    std::ostringstream errors;
    {
        const LeavingErrorCapture capture(errors);
        play.key(InputKey::Escape);
    }
    EXPECT_EQ(errors.str(), "Journey event: observer gone\n");
    // The event was resumed and its completion driven before the failure.
    EXPECT_EQ(play.completions, 1u);
    EXPECT_FALSE(play.flow->serviceContinuation);
    ASSERT_TRUE(play.flow->smithUi);
    EXPECT_EQ(play.flow->smithUi->status, "Unable to finish. Press Enter to retry.");

    // The retry finishes from the kept result: a second resumption would
    // find the continuation consumed.
    play.key(InputKey::Enter);
    expectLeavingSettled(play);
}

TEST(ServiceLeaving, theTavernTellsTheRumourOfTheYear) {
    ServicePlay play;
    ASSERT_TRUE(play.open(16));
    play.key('r');
    const std::uint32_t year = play.owners.party.gameplayContext->year.get();
    const std::uint32_t text = vornTavernRumorText(play.owners.camera.map, year);
    const std::string rumour = "tavern " + std::to_string(text);
    EXPECT_EQ(play.flow->smithUi->popupText,
              vornDialogFormat(test::serviceDosText().scalar("TAVERN_RUMOR_FORMAT"), {rumour}));
    EXPECT_EQ(play.flow->smithUi->popupText.rfind("Says tavern ", 0), 0u);
    EXPECT_EQ(play.flow->smithUi->mode, 1u);
    // Any key takes the popup away first.
    play.key('f');
    EXPECT_TRUE(play.flow->smithUi->popupText.empty());
    EXPECT_EQ(play.flow->smithUi->mode, 1u);

    play.flow->tavernString = {};
    play.key('r');
    EXPECT_EQ(play.flow->smithUi->status, "Service action could not finish. Continue.");
}

// Runs Inn updates with the clock at each deadline; the number of the
// update that opened the screen, and of the one that asked for its music.
struct LeavingInnCount {
    int opened = 0;
    int music = 0;
};

LeavingInnCount leavingInnUpdates(ServicePlay& play, int limit) {
    LeavingInnCount count;
    for (int n = 1; n <= limit && play.flow->innUi && play.flow->innUi->mode != 3; ++n) {
        play.owners.milliseconds = (play.flow->innUi->deadline + 999'999) / 1'000'000;
        const bool before = play.owners.program.innMusic;
        if (!play.update()) throw std::runtime_error("the Inn's update made no frame");
        if (!before && play.owners.program.innMusic) count.music = n;
        if (play.flow->innUi->mode == 3) count.opened = n;
    }
    return count;
}

TEST(ServiceLeaving, aSignInOnTheFirstHalfSavesSettlesAndUnrollsTheInn) {
    ServicePlay play(kLeavingStartCity);
    LeavingInnHooks hooks(play);
    play.owners.program.innMusic = false;
    ASSERT_TRUE(play.open(16));
    play.key('s');
    ASSERT_EQ(play.flow->smithUi->mode, 5u);
    ASSERT_TRUE(play.flow->smithUi->signInMode);
    // A key while leaving does not depart before the party signed in.
    play.key(InputKey::Enter);
    ASSERT_TRUE(play.journey().smith);
    EXPECT_FALSE(play.journey().smith->departed);

    // The update signs the party in first, then departs and finishes.
    ASSERT_TRUE(play.update());
    EXPECT_TRUE(play.owners.party.innSignedIn);
    EXPECT_TRUE(play.flow->smithUi);
    EXPECT_EQ(hooks.saves, 0u);
    const IndexedFrame tavern = play.shown;
    ASSERT_TRUE(play.update());
    EXPECT_EQ(hooks.saves, 1u);
    ASSERT_TRUE(play.flow->innUi);
    expectLeavingSettled(play);
    EXPECT_FALSE(play.flow->signInSettling);
    const VornEventFlow::InnUi& inn = *play.flow->innUi;
    EXPECT_EQ(inn.mode, 0u);
    EXPECT_EQ(inn.scrollStep, 22u);
    EXPECT_TRUE(test::sameFrame(inn.backdrop, tavern));
    EXPECT_FALSE(play.owners.program.innMusic);

    // 21 steps roll the scroll up, the 22nd switches, the 23rd asks for the
    // music, the 24th starts unrolling and the 46th opens the screen.
    const LeavingInnCount count = leavingInnUpdates(play, 60);
    EXPECT_EQ(count.music, 23);
    EXPECT_EQ(count.opened, 46);
}

TEST(ServiceLeaving, aSignInOnTheSecondHalfOpensTheInnAtOnceWithItsMusic) {
    ServicePlay play(ServiceTownRegion::umbraneTownCamera());
    LeavingInnHooks hooks(play);
    play.owners.program.innMusic = false;
    ASSERT_TRUE(play.open(16));
    play.key('s');
    for (int i = 0; i < 4 && !play.flow->innUi; ++i) play.update();
    ASSERT_TRUE(play.flow->innUi);
    EXPECT_FALSE(play.flow->smithUi);
    EXPECT_FALSE(play.flow->suspended);
    EXPECT_EQ(play.flow->innUi->mode, 3u);
    EXPECT_TRUE(play.owners.program.innMusic);
    EXPECT_EQ(hooks.saves, 1u);

    // Leaving the Inn saves, closes it, and the next update completes the
    // exploration input at the party's place.
    play.key('x');
    EXPECT_FALSE(play.flow->innUi);
    EXPECT_TRUE(play.flow->innClosing);
    EXPECT_EQ(hooks.saves, 2u);
    EXPECT_FALSE(play.owners.program.innMusic);
    ASSERT_TRUE(play.update());
    EXPECT_FALSE(play.flow->innClosing);
    EXPECT_FALSE(play.flow->explorationPassArmed);
}

TEST(ServiceLeaving, aFailedSignInSaveStaysOnTheTavernUntilAKeySavesAgain) {
    ServicePlay play(kLeavingStartCity);
    LeavingInnHooks hooks(play);
    hooks.failures = 1;
    ASSERT_TRUE(play.open(16));
    play.key('s');
    ASSERT_TRUE(play.update());  // signed in
    ASSERT_TRUE(play.update());  // departed; the save fails
    EXPECT_EQ(hooks.saves, 1u);
    ASSERT_TRUE(play.flow->smithUi);
    EXPECT_EQ(play.flow->smithUi->status, std::string(test::serviceDosText().scalar("SAVE_AS_SPACE")));
    EXPECT_TRUE(play.flow->serviceDeparted);
    EXPECT_FALSE(play.flow->innUi);
    EXPECT_EQ(play.completions, 0u);
    // The Tavern waits with its status; updates leave it.
    EXPECT_FALSE(play.update());
    EXPECT_EQ(hooks.saves, 1u);

    play.key(InputKey::Enter);
    EXPECT_EQ(hooks.saves, 2u);
    ASSERT_TRUE(play.flow->innUi);
    expectLeavingSettled(play);
}

}  // namespace
}  // namespace kestrin
