// The parts of the town service screens that stand without a visit: the key
// codes, the Inn's 70 Hz boundary, the forced save's failure text, the
// keeper art's timing and voices on a play session, and the Training
// screen's text and drawing.
#include <cerrno>
#include <gtest/gtest.h>
#include <limits>
#include <stdexcept>
#include <tuple>

#include "flow/event_flow_screens.h"
#include "host/system.h"
#include "input/presentation_clock.h"
#include "saves/save_failure.h"
#include "support/flow/play_session.h"
#include "support/ui/dialog_pictures.h"
#include "support/ui/dialog_texts.h"
#include "support/ui/town_states.h"
#include "ui/dialog_layouts.h"
#include "ui/dialog_windows.h"
#include "ui/location_ui.h"
#include "ui/shop_ui.h"

namespace kestrin {
namespace {

using test::FlowPlay;

// Actions that stand for a key are mapped to one code. Members count up from 256, so member 5
// gives 256 + 5 = 261, outside the range of a byte and so apart from typed characters. Inventory
// slots count from '1', so slot 8 gives '9'. A dialog key passes through unchanged, even above
// 255, and an action without a key gives 0.
TEST(ServiceScreens, KeyCodesOfActions) {
    const std::vector<std::pair<InputAction, std::uint32_t>> cases = {
        {AcknowledgeAction{}, 13},
        {YesAction{}, 'y'},
        {NoAction{}, 'n'},
        {CancelInteractionAction{}, 27},
        {SelectMemberAction{0}, 256},
        {SelectMemberAction{5}, 261},
        {SelectInventorySlotAction{0}, '1'},
        {SelectInventorySlotAction{8}, '9'},
        {DialogKeyAction{'b'}, 'b'},
        {DialogKeyAction{273}, 273},
        {WaitAction{}, 0},
        {InspectInventoryAction{}, 0},
    };
    for (const auto& [action, key] : cases) {
        EXPECT_EQ(serviceKey(action), key) << key;
    }
}

TEST(ServiceScreens, InnRefreshBoundaryFollowsTheSeventyHertzGrid) {
    // Each boundary is the whole second plus k seventieths, rounded up to a nanosecond, and must
    // lie strictly after now. At 14'285'715 the first boundary is reached, so the result is ceil(2
    // × 10^9 / 70) = 28'571'429. Counting anew in each second keeps the rounding from adding up,
    // as the 5000 s case shows.
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> cases = {
        {0, 14'285'715},                          // ceil(10^9 / 70)
        {14'285'714, 14'285'715},                 // just before the first boundary
        {14'285'715, 28'571'429},                 // on it: the one after
        {999'999'999, 1'000'000'000},             // the last slot of a second ends on the next second
        {1'000'000'000, 1'014'285'715},           // the grid restarts every second
        {5'000'000'000'123, 5'000'014'285'715},
    };
    for (const auto& [now, boundary] : cases) EXPECT_EQ(vornNextRefreshBoundary(now), boundary) << now;
    // The largest clock value ends in .709551615 s, between boundaries 49 and 50 of its second.
    // Boundary 50, at .714285715 s, no longer fits in 64 bits, so the call has to throw instead of
    // wrapping to a small time.
    EXPECT_THROW(
        {
            try {
                vornNextRefreshBoundary(std::numeric_limits<std::uint64_t>::max());
            } catch (const std::overflow_error& e) {
                // EXPECT_THROW checks just the type, so the message is compared here and the
                // exception is thrown again for the outer check.
                EXPECT_STREQ(e.what(), "Presentation clock exhausted");
                throw;
            }
        },
        std::overflow_error);
}

// The save error is turned into two texts: a short one for the dialog, returned to the caller, and
// the full cause for standard error. ENOSPC and EDQUOT share the game's own text from the DOS
// module, while the other causes get a fixed sentence.
TEST(ServiceScreens, ForcedSaveErrorNamesTheCauseAndAFullDiskInTheOriginalText) {
    fixtures::EnglishDosModuleWriter writer = test::dialogModuleWriter();
    writer.setText("SAVE_AS_SPACE", "No room");
    const VornDosText texts(writer.build());
    const std::string full = std::string(texts.scalar("SAVE_AS_SPACE"));
    // rfind with position 0 is a prefix test. It shows that the replaced text is really in use
    // before the comparisons below rely on it.
    ASSERT_EQ(full.rfind("No room", 0), 0u);

    const HostSystemFailure noSpace("Save write", ENOSPC);
    const HostSystemFailure quota("Save rename", EDQUOT);
    const HostSystemFailure denied("Save write", EACCES);
    const std::logic_error other("Inn Save transaction unavailable");
    // The path holds a 200-letter folder name, so a dialog text that included it would differ
    // plainly from the short sentence expected below.
    const VornSaveError folder(VornSaveFault::FolderDamaged,
                               hostFolderRefusal("Save parent directory must already exist",
                                                 "/" + std::string(200, 'd') + "/Kestrin/Saves", ENOTDIR),
                               ENOTDIR);
    // The capture has to be open before the first forcedSaveError call, since the log line is
    // written during the call. The checks up to GetCapturedStderr are EXPECTs, which do not return
    // early, so the capture is closed even when one of them fails.
    testing::internal::CaptureStderr();
    EXPECT_EQ(VornEventFlow::forcedSaveError(texts, noSpace), full);
    EXPECT_EQ(VornEventFlow::forcedSaveError(texts, quota), full);
    // Other causes in the player's words, with no folder; the log keeps it.
    EXPECT_EQ(VornEventFlow::forcedSaveError(texts, denied), "No permission: not saved.");
    EXPECT_EQ(VornEventFlow::forcedSaveError(texts, folder), "Saves folder damaged: not saved.");
    EXPECT_EQ(VornEventFlow::forcedSaveError(texts, other), kVornUnknownSaveCause);
    const std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_NE(logged.find(std::string("Save failed: ") + folder.what() + "\n"), std::string::npos) << logged;
}

TEST(ServiceScreens, InputPollWaitsForTheStartOfTheThirdTickAfterNow) {
    FlowPlay play({});
    VornEventFlow::ServiceArtState art;
    play.milliseconds = 5'000;
    play.flow->serviceInputPolled(art);
    // 5 s is inside tick 91; tick 94 starts at ceil(94 × 10^13 / 182065) ns.
    const std::uint64_t now = 5'000'000'000;
    ASSERT_EQ(PresentationClock::tickAt(now), 91u);
    EXPECT_EQ(art.pollTime, 5'162'991'240u);
    EXPECT_EQ(art.pollTime, PresentationClock::startOfTick(94));
    // One nanosecond earlier still belongs to tick 93, which shows that the start of a tick is
    // rounded up and is the first nanosecond inside it.
    EXPECT_LT(PresentationClock::tickAt(art.pollTime - 1), 94u);
}

// With effects at 0 a sample gets no length: its end is the current time, so whatever waits for
// the sample goes on at once. The keeper's frame stays too, because the last argument asks for no
// reset.
TEST(ServiceScreens, SampleWithoutDigitalSoundNeverBusyAndEndsAtOnce) {
    FlowPlay play({});
    // The options are read as a copy, changed and assigned back whole, so the other sound settings
    // keep their values.
    VornSoundOptions quiet = play.party.soundOptions.get();
    quiet.effects = 0;
    play.party.soundOptions = quiet;
    bool asked = false;
    // The flag records whether the length was looked up at all. The 0.9 s returned here also
    // differs from the zero length expected, so an answer that was used would show in sampleEnd.
    play.flow->sampleDuration = [&](const std::string&, VornSceneArchive) {
        asked = true;
        return std::uint64_t{900'000'000};
    };
    VornEventFlow::ServiceArtState art;
    art.art = VornServiceArt::Smith;
    art.frame = 2;
    play.milliseconds = 7'000;
    play.flow->startServiceSample(art, "gulp.voc", false);
    EXPECT_FALSE(asked);
    EXPECT_EQ(art.sampleEnd, 7'000'000'000u);
    EXPECT_EQ(art.frame, 2u);
    EXPECT_FALSE(play.flow->serviceSampleBusy(art));

    // Digital sound on without an engine: busy until the recorded end.
    VornSoundOptions loud = quiet;
    loud.effects = 1;
    play.party.soundOptions = loud;
    // The end is set by hand, half a second ahead of the clock at 7 s. The sample is busy before
    // that time and free exactly on it, so the end itself no longer counts as playing.
    art.sampleEnd = 7'500'000'000;
    EXPECT_TRUE(play.flow->serviceSampleBusy(art));
    play.milliseconds = 7'500;
    EXPECT_FALSE(play.flow->serviceSampleBusy(art));
}

// A reset puts the art on the last frame of its cycle, modulus - 1, so that one step forward
// modulo the cycle length arrives at frame 0. This happens with the sound effects off as well, so
// the picture does not depend on audio.
TEST(ServiceScreens, SampleResetRestartsTheCycleAndEmptyNameDoesNothing) {
    FlowPlay play({});
    VornSoundOptions quiet = play.party.soundOptions.get();
    quiet.effects = 0;
    play.party.soundOptions = quiet;
    for (const auto art : {VornServiceArt::Bank, VornServiceArt::Smith, VornServiceArt::Training}) {
        VornEventFlow::ServiceArtState state;
        state.art = art;
        play.flow->startServiceSample(state, "ahh.voc", true);
        EXPECT_EQ(state.frame, VornServiceAnimation::modulus(art, VornSide::Hollin) - 1);
    }
    // An empty sample name returns before anything is written, even with the reset asked for. The
    // odd values 4 and 11 would show either a frame reset or a new end time.
    VornEventFlow::ServiceArtState untouched;
    untouched.frame = 4;
    untouched.sampleEnd = 11;
    play.flow->startServiceSample(untouched, "", true);
    EXPECT_EQ(untouched.frame, 4u);
    EXPECT_EQ(untouched.sampleEnd, 11u);
}

// The phase changes just for the Guild's art on the Umbrane side: Reply2 sets 5, Reply1 sets 0 and
// Greeting leaves it. The side is taken from the camera's map at the time of the call, which is
// why moving the camera is enough to change the result.
TEST(ServiceScreens, UmbraneGuildVoicesSetTheAnimationPhase) {
    FlowPlay play({});
    VornSoundOptions quiet = play.party.soundOptions.get();
    quiet.effects = 0;
    play.party.soundOptions = quiet;
    VornEventFlow::ServiceArtState guild;
    guild.art = VornServiceArt::Guild;
    guild.phase = 3;
    play.flow->serviceVoice(guild, VornServiceVoice::Reply2, false);
    EXPECT_EQ(guild.phase, 3u);  // Hollin keeps the phase

    play.camera.map = VornMapIdentity{VornSide::Umbrane, 3};
    play.flow->serviceVoice(guild, VornServiceVoice::Reply2, false);
    EXPECT_EQ(guild.phase, 5u);
    play.flow->serviceVoice(guild, VornServiceVoice::Reply1, false);
    EXPECT_EQ(guild.phase, 0u);
    // Reply1 has just left the phase at 0, so it goes back to 3 to make a Greeting that cleared it
    // visible.
    guild.phase = 3;
    play.flow->serviceVoice(guild, VornServiceVoice::Greeting, false);
    EXPECT_EQ(guild.phase, 3u);

    // The camera is still on the Umbrane side, so this shows that the side alone is not enough and
    // the art has to be the Guild's.
    VornEventFlow::ServiceArtState bank;
    bank.art = VornServiceArt::Bank;
    bank.phase = 3;
    play.flow->serviceVoice(bank, VornServiceVoice::Reply2, false);
    EXPECT_EQ(bank.phase, 3u);
}

// The session is not started here, so the pulse has to give up before it touches its arguments: no
// poll time is set, and the caller's frame keeps its pixels.
TEST(ServiceScreens, FirstPulseWithoutAJourneyDrawsNothing) {
    FlowPlay play({});
    VornEventFlow::ServiceArtState art;
    IndexedFrame frame(320, 200);
    const IndexedFrame before = frame;
    EXPECT_FALSE(play.flow->pulseServiceArt(art, frame));
    EXPECT_EQ(art.pollTime, 0u);
    EXPECT_EQ(frame.pixels, before.pixels);
}

// Hit areas are compared by count alone, so a moved area would pass here. A missing name counts as
// an empty one, since building a string from a null pointer is not allowed. The ASSERT leaves this
// helper, not the calling test, so the loops go on to their next case.
void serviceScreensExpectInput(const std::shared_ptr<const DialogInput>& got, const DialogInput& want,
                               const std::string& label) {
    ASSERT_TRUE(got) << label;
    EXPECT_EQ(got->keys, want.keys) << label;
    EXPECT_EQ(got->hits.size(), want.hits.size()) << label;
    EXPECT_EQ(got->anyKey, want.anyKey) << label;
    EXPECT_EQ(got->acceptsText, want.acceptsText) << label;
    EXPECT_EQ(got->extendedText, want.extendedText) << label;
    EXPECT_EQ(std::string(got->name ? got->name : ""), std::string(want.name ? want.name : "")) << label;
}

TEST(ServiceScreens, ServiceInputFollowsScreenAndMode) {
    FlowPlay play({});
    // No open service gives a null pointer, while an open service that takes no keys gives an
    // input with empty keys. The first case below expects the second form.
    EXPECT_EQ(play.flow->serviceDialogInput(), nullptr);
    DialogInput none;
    DialogInput ack;
    ack.anyKey = true;
    DialogInput leave;
    leave.keys = {27, 13};
    DialogInput escape;
    escape.keys = {27};
    DialogInput amount;
    amount.keys = {27, 13, 8};
    amount.acceptsText = true;
    struct Case {
        std::uint32_t screen;
        std::uint32_t mode;
        std::string status;
        std::string popup;
        bool info;
        DialogInput want;
        const char* label;
    };
    // Screen and mode choose the input together: mode 2 is a buy, repair, sell, identify or spell
    // list depending on the screen. A status or a popup replaces the menu or list beneath it with
    // any key, but modes 0 and 5 keep their own input under a status.
    const std::vector<Case> cases = {
        {0, 0, "", "", false, none, "opening"},
        {0, 0, "shown", "", false, none, "opening ignores a status"},
        {0, 1, "", "", false, vornLocationInput(VornLocationDialog::smith), "smith menu"},
        {2, 1, "", "", false, vornLocationInput(VornLocationDialog::temple), "temple menu"},
        {4, 1, "", "", false, vornLocationInput(VornLocationDialog::bank), "bank menu"},
        {1, 2, "", "", false, vornBuyInput(VornItemService::buy), "buy list"},
        {0, 2, "", "", false, vornBuyInput(VornItemService::fix), "repair list"},
        {6, 2, "", "", false, vornBuyInput(VornItemService::sell), "sell list"},
        {7, 2, "", "", false, vornBuyInput(VornItemService::identify), "identify list"},
        {5, 2, "", "", false, vornSpellListInput(false, true), "guild list"},
        {5, 3, "", "", true, vornSpellConfirmInput(true), "guild information"},
        {5, 3, "", "", false, vornSpellConfirmInput(false), "guild purchase"},
        {3, 3, "", "", false, vornFoodConfirmInput(), "food"},
        {1, 3, "", "", false, vornConfirmInput(false), "smith confirmation"},
        {2, 4, "", "", false, escape, "heal pending"},
        {3, 5, "", "", false, leave, "leaving"},
        {3, 5, "failed", "", false, leave, "leaving keeps its keys under a status"},
        {4, 6, "", "", false, vornBankInput(), "currency"},
        {4, 7, "", "", false, amount, "amount"},
        {7, 8, "", "", false, ack, "identify details"},
        {0, 2, "shown", "", false, ack, "status"},
        {3, 1, "", "rumour", false, ack, "tavern popup"},
    };
    for (const Case& c : cases) {
        // Each case gets a new record, so a popup, status or information flag cannot carry over
        // into the next one.
        auto ui = std::make_unique<VornEventFlow::SmithUi>();
        ui->screen = c.screen;
        ui->mode = c.mode;
        ui->status = c.status;
        ui->popupText = c.popup;
        ui->spellInfoMode = c.info;
        play.flow->smithUi = std::move(ui);
        serviceScreensExpectInput(play.flow->serviceDialogInput(), c.want, c.label);
    }
}

// While the farewell sample plays, the leaving screen takes no keys. Once the visit has departed
// the keys are back even during the sample, because a settlement that failed waits on this screen
// for a key to retry.
TEST(ServiceScreens, FarewellSilencesInputUntilItEndsOrTheVisitDeparted) {
    FlowPlay play({});
    auto ui = std::make_unique<VornEventFlow::SmithUi>();
    ui->screen = 3;
    ui->mode = 5;
    ui->farewellPlayed = true;
    ui->artState.sampleEnd = PresentationClock::fromMilliseconds(play.milliseconds + 400);
    play.flow->smithUi = std::move(ui);
    DialogInput leave;
    leave.keys = {27, 13};
    serviceScreensExpectInput(play.flow->serviceDialogInput(), DialogInput{}, "farewell playing");
    play.flow->serviceDeparted = true;
    serviceScreensExpectInput(play.flow->serviceDialogInput(), leave, "departed");
    play.flow->serviceDeparted = false;
    // The clock now stands exactly on sampleEnd, and the keys are already back, so the end is not
    // part of the silence.
    play.milliseconds += 400;
    serviceScreensExpectInput(play.flow->serviceDialogInput(), leave, "farewell over");
}

// Stage decides before status: stage 2 stays silent even with a status set, while in stage 1 a
// status replaces the choices with any key.
TEST(ServiceScreens, TrainingInputByStage) {
    FlowPlay play({});
    DialogInput ack;
    ack.anyKey = true;
    DialogInput leave;
    leave.keys = {27, 13};
    const std::vector<std::tuple<std::uint32_t, std::string, DialogInput, const char*>> cases = {
        {0, "", DialogInput{}, "admission"},
        {2, "", DialogInput{}, "publishing"},
        {2, "shown", DialogInput{}, "publishing under a status"},
        {1, "", vornLocationInput(VornLocationDialog::training), "choosing"},
        {1, "shown", ack, "status"},
        {3, "", leave, "leaving"},
    };
    // The Training screen is served even while a service record lingers.
    play.flow->smithUi = std::make_unique<VornEventFlow::SmithUi>();
    for (const auto& [stage, status, want, label] : cases) {
        auto ui = std::make_unique<VornEventFlow::TrainingUi>();
        ui->stage = stage;
        ui->status = status;
        play.flow->trainingUi = std::move(ui);
        serviceScreensExpectInput(play.flow->serviceDialogInput(), want, label);
    }
}

// The count handed to the Inn's input is the number of listed guests from the page's first index
// on. Six guests at page 4 leave 2, and page 8 gives 0, where an unsigned 6 - 8 would wrap to a
// huge number.
TEST(ServiceScreens, InnInputByModePromptAndPage) {
    FlowPlay play({});
    EXPECT_EQ(play.flow->innInput(), nullptr);
    // Six lodged here, one on the other half and one elsewhere.
    for (std::uint8_t slot = 10; slot < 16; ++slot) {
        test::townLodge(play.party, slot, "Guest" + std::to_string(slot), test::kFlowMap, 0, 0, 0, 1);
    }
    // This guest is left out of the ordinary list but counts when listAllSides is set: 7 guests
    // less 4 gives the 3 of that case. The guest on the other map is left out both times.
    test::townLodge(play.party, 16, "Far", VornMapIdentity{VornSide::Umbrane, 3}, 0, 0, 0, 1);
    test::townLodge(play.party, 17, "Away", test::kFlowEastMap, 0, 0, 0, 1);
    const std::size_t members = play.party.party.members.size();
    DialogInput ack;
    ack.anyKey = true;
    struct Case {
        std::uint32_t mode;
        std::uint64_t page;
        std::uint32_t prompt;
        bool remove;
        bool allSides;
        std::string message;
        DialogInput want;
        const char* label;
    };
    // Mode comes first, then the message, then the prompt: the last case has the confirmation
    // prompt set, yet its message asks for any key. The two scroll movements accept any key, while
    // modes 1 and 4 accept none.
    const std::vector<Case> cases = {
        {0, 0, 0, false, false, "", ack, "rolling up"},
        {2, 0, 0, false, false, "", ack, "unrolling"},
        {1, 0, 0, false, false, "", DialogInput{}, "base picture"},
        {4, 0, 0, false, false, "", DialogInput{}, "switching"},
        {3, 0, 0, false, false, "", vornInnInput(6, members, false), "open"},
        {3, 4, 0, false, false, "", vornInnInput(2, members, false), "second page"},
        {3, 8, 0, false, false, "", vornInnInput(0, members, false), "past the list"},
        {3, 4, 0, false, true, "", vornInnInput(3, members, false), "every half after a deletion"},
        {3, 0, 0, true, false, "", vornInnInput(6, members, true), "remove prompt"},
        {3, 4, 1, false, false, "", vornInnDeleteInput(2), "delete choice"},
        {3, 0, 2, false, false, "", vornConfirmInput(false), "delete confirmation"},
        {3, 0, 2, false, false, "INN_FULL", ack, "message"},
    };
    for (const Case& c : cases) {
        auto ui = std::make_unique<VornEventFlow::InnUi>();
        ui->mode = c.mode;
        ui->page = c.page;
        ui->prompt = c.prompt;
        ui->removeMode = c.remove;
        ui->listAllSides = c.allSides;
        ui->message = c.message;
        play.flow->innUi = std::move(ui);
        serviceScreensExpectInput(play.flow->innInput(), c.want, c.label);
    }
    // Above mode 4 the creation screen answers: nothing during its fades, a
    // message waits for any key.
    play.flow->innUi->mode = 5;
    // The record is still the one from the last case, with its INN_FULL message, which has to go
    // so that the fade is tested without a message.
    play.flow->innUi->message.clear();
    play.flow->innUi->create.emplace();
    serviceScreensExpectInput(play.flow->innInput(), DialogInput{}, "creation fade");
    play.flow->innUi->mode = 7;
    play.flow->innUi->message = "CREATE_NO_CLASS";
    EXPECT_TRUE(play.flow->innInput()->anyKey);
}

// Timers start when a frame is actually shown, not when it is drawn, so a slow frame does not
// shorten the wait after it. Showing a frame also clears the keeper's flags and marks the Inn as
// presented.
TEST(ServiceScreens, PresentationRestartsKeeperPollAndTimesTheInnScroll) {
    FlowPlay play({});
    play.start();
    auto smith = std::make_unique<VornEventFlow::SmithUi>();
    // The two keepers reach the restart by different flags, pulsed here and awaitingPresentation
    // for the training keeper. Either one is enough.
    smith->artState.pulsed = true;
    smith->artState.stepPrepared = true;
    smith->artState.pollTime = 1;
    play.flow->smithUi = std::move(smith);
    auto training = std::make_unique<VornEventFlow::TrainingUi>();
    training->artState.awaitingPresentation = true;
    training->artState.stepPrepared = true;
    play.flow->trainingUi = std::move(training);
    auto inn = std::make_unique<VornEventFlow::InnUi>();
    inn->mode = 0;
    inn->deadline = 1;
    play.flow->innUi = std::move(inn);

    play.milliseconds = 6'000;
    play.show(play.flow->frameCopy());
    const std::uint64_t now = 6'000'000'000;
    for (const VornEventFlow::ServiceArtState* art :
         {&play.flow->smithUi->artState, &play.flow->trainingUi->artState}) {
        EXPECT_EQ(art->pollTime, PresentationClock::after(now, 3));
        EXPECT_FALSE(art->pulsed);
        EXPECT_FALSE(art->awaitingPresentation);
        EXPECT_FALSE(art->stepPrepared);
    }
    EXPECT_TRUE(play.flow->innUi->presented);
    EXPECT_EQ(play.flow->innUi->deadline, PresentationClock::after(now, 1));

    // A later frame leaves an idle keeper and a presented Inn alone; a
    // deadline already beyond the next tick is kept.
    play.flow->smithUi->artState.pollTime = 7;
    play.flow->innUi->deadline = 9'000'000'000;
    play.milliseconds = 6'500;
    play.show(play.flow->frameCopy());
    EXPECT_EQ(play.flow->smithUi->artState.pollTime, 7u);
    EXPECT_EQ(play.flow->innUi->deadline, 9'000'000'000u);
    // The Inn is timed again, but a tick is only about 55 ms, so the next one falls well before
    // the 9 s already set. The later of the two times is kept.
    play.flow->innUi->presented = false;
    play.show(play.flow->frameCopy());
    EXPECT_EQ(play.flow->innUi->deadline, 9'000'000'000u);

    // Mode 7 waits for the next tick, modes 5 and 9 for the next 70 Hz boundary, and modes 3 and 1
    // have no timer. At 6.5 s the clock is exactly on boundary 35, so the deadline becomes
    // boundary 36, at 6'514'285'715 ns.
    const std::vector<std::pair<std::uint32_t, std::uint64_t>> modes = {
        {7, PresentationClock::after(6'500'000'000, 1)},
        {5, vornNextRefreshBoundary(6'500'000'000)},
        {9, vornNextRefreshBoundary(6'500'000'000)},
        {3, 123},
        {1, 123},
    };
    for (const auto& [mode, deadline] : modes) {
        play.flow->innUi->mode = mode;
        play.flow->innUi->deadline = 123;
        // A presented Inn is not timed again, so without clearing this flag the old deadline of
        // 123 would stay in each mode.
        play.flow->innUi->presented = false;
        play.show(play.flow->frameCopy());
        EXPECT_EQ(play.flow->innUi->deadline, deadline) << mode;
    }
}

// The text is built from the flow's dialog texts on each call. Without a provider the call throws
// a logic_error rather than returning an empty text that would reach the screen.
TEST(ServiceScreens, NotEnoughGoldNeedsTheDialogTexts) {
    FlowPlay play({});
    EXPECT_EQ(play.flow->serviceNotEnoughGold(), vornNotEnoughGold(test::flowDosText()));
    play.flow->dosTexts = nullptr;
    try {
        (void)play.flow->serviceNotEnoughGold();
        ADD_FAILURE() << "no error";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "DOS dialog text provider is missing");
    }
}

// The pixels run through 40 to 46. Since 320 leaves 5 when divided by 7, each row starts 5 steps
// further on, for example 40 and then 45, so art drawn a row or a column off does not match.
IndexedFrame serviceScreensTrainingArt() {
    IndexedFrame art(320, 200);
    for (std::size_t i = 0; i < art.pixels.size(); ++i) art.pixels[i] = static_cast<std::uint8_t>(i % 7 + 40);
    return art;
}

TEST(ServiceScreens, TrainingScreenTextAndDrawing) {
    FlowPlay play({});
    play.start();
    // The Training text quotes the member against the calendar and the purse.
    play.party.gameplayContext.emplace();
    play.party.purse = VornPurse{500, 3};
    const std::string name = play.member(1).name.get();
    // The combat inputs are indexed by the member's identity in the roster, not by place 1 in the
    // party.
    play.party.roster.combatInputs[play.member(1).identity].emplace();
    auto ui = std::make_unique<VornEventFlow::TrainingUi>();
    ui->artState.art = VornServiceArt::Training;
    ui->stage = 1;
    ui->member = 1;
    ui->artFrame = serviceScreensTrainingArt();
    play.flow->trainingUi = std::move(ui);
    const VornDosText& texts = test::flowDosText();
    const IndexedFrame base = play.shown;
    const SpriteCallback sprites = play.flow->drawDialogSprite;

    EXPECT_EQ(play.flow->trainingText(), vornLocationText(texts, VornLocationDialog::training, play.party, 1,
                                                          play.camera.map, false, {}));
    EXPECT_NE(play.flow->trainingText().find(name), std::string::npos);
    // The expected picture comes from the plain drawing function, given the same art, member, map
    // and sprite callback that the flow holds. drawTraining therefore has to add nothing of its
    // own while no status is set.
    const IndexedFrame plain = drawVornLocation(texts, base, play.flow->trainingUi->artFrame, test::dialogFont(),
                                                VornLocationDialog::training, play.party, 1, play.camera.map,
                                                sprites, false, {}, nullptr);
    const IndexedFrame drawn = play.flow->drawTraining(base);
    EXPECT_EQ(drawn.pixels, plain.pixels);
    // Without this check two pictures that both left the base untouched would count as equal.
    EXPECT_NE(drawn.pixels, base.pixels);

    // A status replaces the whole text, but in the picture it lies on top: the scroll is drawn
    // over the finished Training screen, not over the base.
    play.flow->trainingUi->status = "Escape to leave.";
    EXPECT_EQ(play.flow->trainingText(), "Escape to leave.");
    const IndexedFrame scrolled = play.flow->drawTraining(base);
    EXPECT_EQ(scrolled.pixels,
              drawVornErrorScroll(texts, plain, test::dialogFont(), "Escape to leave.").pixels);
    EXPECT_NE(scrolled.pixels, plain.pixels);

    // The status is still set and needs no dialog text itself, yet both calls throw, so the
    // provider is checked before the status is looked at.
    play.flow->dosTexts = nullptr;
    for (const auto& call : std::vector<std::function<void()>>{[&] { (void)play.flow->trainingText(); },
                                                               [&] { (void)play.flow->drawTraining(base); }}) {
        try {
            call();
            ADD_FAILURE() << "no error";
        } catch (const std::logic_error& e) {
            EXPECT_STREQ(e.what(), "DOS dialog text provider is missing");
        }
    }
}

}  // namespace
}  // namespace kestrin
