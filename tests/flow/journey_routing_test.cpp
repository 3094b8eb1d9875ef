// The controller's routing with an attached journey: commands that only a
// fight takes, the Dismiss prompt and the other main-screen buttons, Rest
// and its screens, the journey's message and new-day notice, and the mode
// questions the session asks.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "flow/actions/rest_continuation.h"
#include "flow/actions/shoot_candidate.h"
#include "flow/journey/continuations.h"
#include "support/flow/journey_play.h"
#include "support/flow/play_session.h"
#include "support/host/thrown_message.h"
#include "support/ui/dialog_pictures.h"
#include "support/ui/dialog_texts.h"
#include "ui/dialog_format.h"
#include "ui/dialog_windows.h"

namespace kestrin {
namespace {

using test::JourneyPlay;

// A region whose party has `members` active members (roster ids 0 onward);
// with every monster on the island across the water when `quiet`, so that
// nothing comes near.
fixtures::SyntheticRegion journeyRoutingRegion(std::uint8_t members, bool quiet = false) {
    // The fixture's defaults stay for whatever is not set below, so a routing test differs from an
    // ordinary region in the monsters' cells and the party list alone.
    fixtures::SyntheticRegion region;
    if (quiet) {
        // The loop takes references so the new cells land in the region itself. All the monsters
        // end up on the same cell, 15, 15.
        for (fixtures::MobPlacement& monster : region.regionMob.monsters) {
            monster.x = 15;
            monster.y = 15;
        }
    }
    // The count and its mirror are written together and must agree with the id list filled in
    // below.
    region.party.memberCount = members;
    region.party.memberCountMirror = members;
    // Slots past the count must not look like roster id 0, so the whole list is first set to 0xFF.
    // With one member the list becomes 0, 0xFF, 0xFF and so on; with six it starts 0 to 5. The
    // count must fit the list, as the loop below does not check it.
    region.party.members.fill(0xFF);
    for (std::uint8_t i = 0; i < members; ++i) region.party.members[i] = i;
    return region;
}

// The flow's DOS texts with Rest texts short enough for their windows.
const VornDosText& journeyRoutingTexts() {
    // Built once, on the first call, and kept until the program ends. The flows hold a pointer to
    // it, so it has to outlive them.
    static const VornDosText text = [] {
        fixtures::EnglishDosModuleWriter writer = test::dialogModuleWriter();
        writer.setText("SOME_CHARS_MAY_DIE", "Rest?");
        writer.setText("TOO_DANGEROUS_TO_REST", "No rest");
        // The first place takes the restored or the starving text and the second the number of fed
        // members, so four fed members give "Fine 4" or "Hungry 4".
        writer.setText("REST_COMPLETE", "%s %d");
        writer.setText("HIT_SPELL_POINTS_RESTORED", "Fine");
        writer.setText("PARTY_IS_STARVING", "Hungry");
        return VornDosText(writer.build());
    }();
    return text;
}

// A play whose first frame was shown.
struct JourneyRoutingPlay {
    // Six members is the default that the tests counting the party rely on; one member is for the
    // refused dismissal, and a quiet region is for a rest that has to run to its end.
    explicit JourneyRoutingPlay(std::uint8_t members = 6, bool quiet = false)
        : play(JourneyPlay::Start::Fresh, fixtures::JourneyStart::DeveloperJourney,
               journeyRoutingRegion(members, quiet)) {
        // Replaced before the first frame is shown, so that expected pictures built from text()
        // and the flow's own drawing read the same short strings.
        play.flow->dosTexts = &journeyRoutingTexts();
        play.show(play.flow->frameCopy());
    }

    VornEventFlow& flow() { return *play.flow; }
    VornEncounterFlow& journey() { return *play.flow->encounter; }
    // Returns a plain list of roster ids in party order, so that a test can compare the order as
    // well as the count.
    std::vector<std::uint8_t> members() const { return play.journey.party.party.members.plain(); }
    // Reads through the flow's own text table, so expected strings follow the replaced texts
    // instead of repeating them.
    std::string text(const char* key) { return std::string(flow().dosText().scalar(key)); }

    JourneyPlay play;
};

// Stages what killed monsters left as the journey's own treasure and begins
// its delivery.
void journeyRoutingReward(JourneyRoutingPlay& rig, std::uint8_t weapon) {
    VornTreasureStagingState& staging = *rig.play.journey.world->activeStaging;
    // The amount comes back in the delivery tests: the window must show 40 and the purse must grow
    // by 40.
    staging.staging.gold = 40;
    // One weapon slot is filled, which gives a delivery with a single item and so a single receipt
    // entry to look at.
    staging.staging.weapons[0].id = weapon;
    staging.staging.ready = true;
    // The fields above are written directly, so the revision is moved on by hand after the last of
    // them.
    ++staging.revision;
    rig.journey().retainJourney();
    // An ASSERT needs a void function and on failure leaves just this helper, so the calling test
    // runs on. A test that depends on the delivery checks its phase or its window again.
    ASSERT_TRUE(rig.journey().beginMonsterReward());
}

// Each command is pressed on two fresh plays. On the free one the notice appears and the input
// counter rises by one; on the one with a held notice neither of them moves.
TEST(EventFlowJourneyRouting, aFightCommandOutsideAFightIsToldUnsupportedOnlyWhileTheJourneyMayChange) {
    const std::vector<std::pair<const char*, InputAction>> commands{
        {"attack", AttackAction{}},         {"block", BlockAction{}},
        {"run", RunAction{}},               {"begin encounter", BeginEncounterAction{}},
        {"revisit", RevisitCompletedAction{}},
    };
    for (const auto& [name, command] : commands) {
        SCOPED_TRACE(name);
        JourneyRoutingPlay rig;
        // A copy taken before the press, because the press replaces the shown frame.
        const IndexedFrame quiet = rig.play.shown;
        const std::uint64_t generation = rig.flow().journeyInputGeneration;
        const IndexedFrame told = rig.play.press(command);
        EXPECT_EQ(rig.journey().actionNotice, "This action is not supported yet.");
        EXPECT_EQ(rig.flow().journeyInputGeneration, generation + 1);
        EXPECT_NE(told.pixels, quiet.pixels);  // the player notice is drawn on the main screen
        EXPECT_FALSE(rig.flow().closed);

        // A presentation still to be shown: the journey cannot change, the
        // command is dropped.
        JourneyRoutingPlay held;
        held.journey().noticeHeld = true;
        const std::uint64_t before = held.flow().journeyInputGeneration;
        held.play.press(command);
        EXPECT_TRUE(held.journey().actionNotice.empty());
        EXPECT_EQ(held.flow().journeyInputGeneration, before);
    }
}

// Opens the prompt, tries a slot with nobody in it, then picks slot 2, and checks both the party
// and the screen state that the dismissal has to reset.
TEST(EventFlowJourneyRouting, theDismissButtonOpensThePromptAndTheChosenMemberLeavesThroughTheJourney) {
    JourneyRoutingPlay rig;
    const IndexedFrame before = rig.play.shown;
    rig.play.press(DismissAction{});
    ASSERT_TRUE(rig.flow().dismissPrompt);
    // The text is empty while the prompt asks for a member. It is filled when a dismissal is
    // refused, and then it is drawn in place of the question.
    EXPECT_TRUE(rig.flow().dismissText.empty());
    // The expected picture is drawn with the flow's own texts, base, font and sprite hook, so that
    // the comparison can be pixel for pixel.
    const IndexedFrame expected = drawVornDismiss(rig.flow().dosText(), rig.flow().inventoryBase, test::dialogFont(),
                                                  rig.flow().drawDialogSprite);
    EXPECT_EQ(rig.play.shown.pixels, expected.pixels);
    EXPECT_NE(rig.play.shown.pixels, before.pixels);

    // A key for a member who is not there leaves the prompt open.
    rig.play.press(DialogKeyAction{256 + 7});
    // Member keys are 256 plus the party slot, so 256 + 7 asks for slot 7 while six members fill
    // slots 0 to 5.
    EXPECT_TRUE(rig.flow().dismissPrompt);
    EXPECT_EQ(rig.members().size(), 6u);

    // An inventory view and the open quick-fight options are set by hand so that the dismissal has
    // something to clear. Both refer to a party list that is about to change.
    rig.flow().inventory.view = 1;
    rig.flow().quickFightOptionsOpen = true;
    rig.play.press(SelectMemberAction{2});
    EXPECT_FALSE(rig.flow().dismissPrompt);
    // Slot 2 held roster id 2. The members after it move up, so 0 1 2 3 4 5 becomes 0 1 3 4 5
    // without a gap.
    EXPECT_EQ(rig.members(), (std::vector<std::uint8_t>{0, 1, 3, 4, 5}));
    EXPECT_EQ(rig.flow().inventory, VornInventorySelection{});
    EXPECT_FALSE(rig.flow().quickFightOptionsOpen);
    EXPECT_FALSE(rig.flow().closed);
}

TEST(EventFlowJourneyRouting, thePromptClosesOnEscapeAndTheLastMemberCannotBeDismissed) {
    // 27 is the Escape character, so the prompt has to close both on the cancel command and on the
    // raw key.
    const std::vector<std::pair<const char*, InputAction>> closers{
        {"cancel", CancelInteractionAction{}},
        {"escape", DialogKeyAction{27}},
    };
    for (const auto& [name, closer] : closers) {
        SCOPED_TRACE(name);
        JourneyRoutingPlay rig;
        rig.play.press(DismissAction{});
        ASSERT_TRUE(rig.flow().dismissPrompt);
        rig.play.press(closer);
        EXPECT_FALSE(rig.flow().dismissPrompt);
        EXPECT_EQ(rig.members().size(), 6u);
    }

    JourneyRoutingPlay alone(1);
    alone.play.press(DismissAction{});
    // 256 is slot 0, here the sole member. The refusal keeps the prompt open and puts its reason
    // into dismissText.
    alone.play.press(DialogKeyAction{256});
    EXPECT_TRUE(alone.flow().dismissPrompt);
    EXPECT_EQ(alone.flow().dismissText, alone.text("DISMISS_LAST"));
    EXPECT_EQ(alone.play.shown.pixels,
              drawVornErrorScroll(alone.flow().inventoryBase, test::dialogFont(), alone.text("DISMISS_LAST"), false)
                  .pixels);
    EXPECT_EQ(alone.members(), (std::vector<std::uint8_t>{0}));
    // Whatever comes next only closes the prompt.
    const VornCamera camera = alone.play.journey.camera;
    // Turning left would change the camera if it reached the journey, so an unchanged camera shows
    // that the prompt used the input up.
    alone.play.press(NavigationAction{NavigationAction::TurnLeft});
    EXPECT_FALSE(alone.flow().dismissPrompt);
    EXPECT_TRUE(alone.flow().dismissText.empty());
    EXPECT_EQ(alone.play.journey.camera, camera);
}

TEST(EventFlowJourneyRouting, theMainScreenButtonsAreDeadUnlessTheJourneysMainScreenTakesInput) {
    JourneyRoutingPlay rig;
    rig.play.journey.milliseconds += 1000;  // past the ordinary step, so input is paced in
    // The context is asked for with the play's seal after the clock has moved. Without the extra
    // second the answer could be a refusal that comes from pacing and not from the screen.
    const InputContext live = rig.flow().inputContext(rig.play.seal);
    EXPECT_EQ(live.screen, MainScreen::Exploration);
    EXPECT_TRUE(live.generationChecked);
    EXPECT_TRUE(live.acceptsInput);

    // A pending presentation makes the journey unchangeable: no prompt.
    rig.journey().noticeHeld = true;
    // Read before the refused Dismiss and used again at the end of the test, so the last check
    // also shows that the refused press was not counted.
    const std::uint64_t generation = rig.flow().journeyInputGeneration;
    rig.play.press(DismissAction{});
    EXPECT_FALSE(rig.flow().dismissPrompt);
    EXPECT_EQ(rig.flow().journeyInputGeneration, generation);
    rig.journey().noticeHeld = false;

    // An unsupported button names its feature on the main screen.
    rig.play.press(UnsupportedMainScreenAction{"Spells"});
    // The button's name is put in front of a fixed ending. The same line goes to the terminal
    // notice and to the warnings.
    EXPECT_EQ(rig.flow().terminalNotice, "Spells: not supported yet");
    ASSERT_FALSE(rig.play.warnings.empty());
    EXPECT_EQ(rig.play.warnings.back(), "Spells: not supported yet");
    // Two buttons were pressed since the counter was read, but the rise is one: the dropped
    // Dismiss left it alone and the unsupported button moved it.
    EXPECT_EQ(rig.flow().journeyInputGeneration, generation + 1);
}

// Puts the journey into one state per row and compares the context's screen, dialog layout and
// readiness, then looks closer at the two states that accept any key.
TEST(EventFlowJourneyRouting, theInputContextNamesTheJourneysMainScreenOnlyWhenNothingElseOwnsTheInput) {
    struct Case {
        const char* name;
        // Applied to a fresh play after the first context was taken, so that the row's change is
        // the one thing between the two contexts.
        std::function<void(JourneyRoutingPlay&)> set;
        MainScreen screen;
        const char* layout;  // the dialog layout's table name; "" for none, "-" for an unnamed one
        bool accepts;
    };
    const std::vector<Case> cases{
        {"the main screen", [](JourneyRoutingPlay&) {}, MainScreen::Exploration, "", true},
        {"the fight's message", [](JourneyRoutingPlay& rig) { rig.journey().combatMessage = "Arn hesitates"; },
         MainScreen::None, "COMBAT", true},
        {"the Dismiss prompt", [](JourneyRoutingPlay& rig) { rig.flow().dismissPrompt = true; },
         MainScreen::Exploration, "-", true},
        {"a presentation still to be shown", [](JourneyRoutingPlay& rig) { rig.journey().noticeHeld = true; },
         MainScreen::Exploration, "", false},
        {"the new-day notice", [](JourneyRoutingPlay& rig) { rig.journey().manualStepResult = true; },
         MainScreen::None, "-", true},
        {"a monster reward's window",
         [](JourneyRoutingPlay& rig) {
             journeyRoutingReward(rig, 85);
             // Drawing the frame puts the window up, and its wait is timed once that frame is
             // shown. The clock therefore has to move after the redraw, not before.
             rig.play.redraw();
             rig.play.journey.milliseconds += 1000;  // its wait is over
         },
         MainScreen::None, "-", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JourneyRoutingPlay rig;
        rig.play.journey.milliseconds += 1000;  // past the ordinary step
        // Taken while the main screen still owns the input, as the value the row's own context is
        // compared with.
        const std::uint64_t generation = rig.flow().inputContext(rig.play.seal).generation;
        c.set(rig);
        const InputContext context = rig.flow().inputContext(rig.play.seal);
        EXPECT_EQ(context.screen, c.screen);
        EXPECT_EQ(context.acceptsInput, c.accepts);
        const std::string layout = !context.dialog ? "" : context.dialog->name ? context.dialog->name : "-";
        EXPECT_EQ(layout, c.layout);
        // A new mode is a new context generation.
        EXPECT_EQ(context.generation != generation, c.screen != MainScreen::Exploration);
    }
    // The new-day notice waits for any key or click, and nothing else.
    {
        JourneyRoutingPlay notified;
        notified.journey().manualStepResult = true;
        const InputContext told = notified.flow().inputContext(notified.play.seal);
        // The optional dialog is read through on the next lines, so its absence has to end the
        // test here.
        ASSERT_TRUE(told.dialog);
        EXPECT_TRUE(told.dialog->anyKey && told.dialog->anyClick);
        EXPECT_FALSE(told.dialog->contextFlag);
        EXPECT_TRUE(told.dialog->keys.empty() && told.dialog->hits.empty());
        // The notice also holds back saving until it has been cleared.
        EXPECT_FALSE(notified.flow().canSave());
    }
    // The fight's message takes any key and names its cast key.
    JourneyRoutingPlay rig;
    rig.journey().combatMessage = "Arn hesitates";
    const InputContext message = rig.flow().inputContext(rig.play.seal);
    ASSERT_TRUE(message.dialog);
    EXPECT_TRUE(message.dialog->anyKey);
    EXPECT_TRUE(message.dialog->accepts('c'));
}

TEST(EventFlowJourneyRouting, theJourneysMessageGoesWithTheNextInputAndItsCKeyAsksToCast) {
    JourneyRoutingPlay rig;
    rig.journey().combatMessage = "Arn hesitates";
    // Read again before the second press, since the first one moves the counter and each press is
    // expected to add exactly one.
    std::uint64_t generation = rig.flow().journeyInputGeneration;
    rig.play.press(AcknowledgeAction{});
    EXPECT_TRUE(rig.journey().combatMessage.empty());
    EXPECT_EQ(rig.flow().journeyInputGeneration, generation + 1);

    // 'c' becomes the cast command: the message goes and the casting dialog
    // opens on a new frame; the party stays where it is.
    rig.journey().combatMessage = "Arn hesitates";
    generation = rig.flow().journeyInputGeneration;
    const VornCamera camera = rig.play.journey.camera;
    ASSERT_EQ(rig.flow().casting, nullptr);
    // 99 is the character code of 'c'. The key arrives as an ordinary dialog key and is turned
    // into the cast command while the message is up.
    rig.play.press(DialogKeyAction{99});
    EXPECT_TRUE(rig.journey().combatMessage.empty());
    // The flow and the journey each keep their own casting state, and both must exist once the
    // dialog is open.
    EXPECT_NE(rig.flow().casting, nullptr);
    EXPECT_NE(rig.journey().casting, nullptr);
    EXPECT_EQ(rig.flow().journeyInputGeneration, generation + 1);
    EXPECT_EQ(rig.play.journey.camera, camera);
}

TEST(EventFlowJourneyRouting, aNewDayWithoutRestIsToldOnTheFrameAndTheNextInputOnlyClearsIt) {
    JourneyRoutingPlay rig;
    // The plain frame serves twice: as the base under the expected notice, and as the picture that
    // has to come back once the notice is cleared.
    const IndexedFrame plain = rig.play.redraw();
    rig.journey().manualStepResult = true;
    const IndexedFrame told = rig.play.redraw();
    const IndexedFrame expected = drawVornErrorScroll(plain, test::dialogFont(), rig.text("THE_PARTY_NEEDS_REST"), false);
    EXPECT_EQ(told.pixels, expected.pixels);

    const VornCamera camera = rig.play.journey.camera;
    rig.play.press(NavigationAction{NavigationAction::TurnLeft});
    EXPECT_FALSE(rig.journey().manualStepResult);
    EXPECT_EQ(rig.play.journey.camera, camera);
    // Equality with the plain frame shows both that the scroll is gone and that the turn was not
    // carried out.
    EXPECT_EQ(rig.play.shown.pixels, plain.pixels);
}

// Without a hook the question throws; with one it asks for two samples in a fixed order and
// returns their lengths in that same order.
TEST(EventFlowJourneyRouting, theRestSampleLengthsComeFromTheSceneArchiveHook) {
    JourneyRoutingPlay rig;
    EXPECT_EQ(test::thrownWithKind([&] { rig.flow().restSampleDurations(); }),
              "invalid argument: Original Rest sample duration provider is absent");
    std::vector<std::pair<std::string, VornSceneArchive>> asked;
    rig.flow().sampleDuration = [&asked](const std::string& name, VornSceneArchive archive) {
        asked.emplace_back(name, archive);
        return std::uint64_t{asked.size() * 1000};
    };
    EXPECT_EQ(rig.flow().restSampleDurations(), (std::array<std::uint64_t, 2>{1000, 2000}));
    EXPECT_EQ(asked, (std::vector<std::pair<std::string, VornSceneArchive>>{{"dreams2.voc", VornSceneArchive::Umbr},
                                                                            {"laff1.voc", VornSceneArchive::Umbr}}));
}

TEST(EventFlowJourneyRouting, restBeginsThroughTheJourneyAndThenTakesTheInput) {
    JourneyRoutingPlay rig;
    // Both hooks are set before the command: the sample lengths have no fallback and throw when
    // the hook is absent. A blank picture is enough, as no dream is compared here.
    rig.flow().restDreamImage = [] { return IndexedFrame(320, 200); };
    rig.flow().sampleDuration = [](const std::string&, VornSceneArchive) { return std::uint64_t{1'000'000}; };
    const std::uint64_t generation = rig.flow().journeyInputGeneration;
    rig.play.press(RestAction{});
    ASSERT_NE(rig.journey().rest, nullptr);
    EXPECT_EQ(rig.flow().journeyInputGeneration, generation + 1);
    EXPECT_TRUE(rig.flow().handlesEscape());
    EXPECT_TRUE(rig.flow().blocksGameplay());

    // While the party sleeps nothing is taken: the camera stays.
    rig.journey().rest->stage = 2;
    const VornCamera camera = rig.play.journey.camera;
    rig.play.press(NavigationAction{NavigationAction::TurnLeft});
    EXPECT_EQ(rig.play.journey.camera, camera);
    EXPECT_NE(rig.journey().rest, nullptr);
}

TEST(EventFlowJourneyRouting, aRestRunsOnTheClockToItsEndAndTheLastKeyWakesTheParty) {
    // The quiet region matters here, as the rest runs through many steps and a monster coming near
    // could interfere with it.
    JourneyRoutingPlay rig(6, true);
    VornEventFlow& flow = rig.flow();
    flow.restDreamImage = [] { return IndexedFrame(320, 200); };
    flow.sampleDuration = [](const std::string&, VornSceneArchive) { return std::uint64_t{1'000'000}; };
    // This party does not survive its rest: once the rest ends the party's
    // death begins, which draws through the sprite hook.
    flow.drawDialogSprite = [](IndexedFrame&, const char*, std::uint32_t, int, int) {};
    rig.play.press(RestAction{});
    ASSERT_NE(rig.journey().rest, nullptr);
    // Stage 0 is the question whether to rest at all. It depends on the state of the members, so
    // Yes is pressed only if the question is there; in another stage the key would be a stray
    // input.
    if (rig.journey().rest->stage == 0) rig.play.press(YesAction{});  // some member is frail
    ASSERT_NE(rig.journey().rest, nullptr);
    int frames = 0;
    // Three things end the loop: the rest is gone, it has reached its completion stage 6, or 3000
    // frames were shown. The checks after the loop tell which one it was.
    while (rig.journey().rest && rig.journey().rest->stage != 6 && frames < 3000) {
        rig.play.journey.milliseconds += 60;
        // A clock step need not bring a frame. One that comes has to be shown before the next
        // step, since waits are timed from the showing.
        if (const std::optional<IndexedFrame> next = flow.updatePresentation()) {
            rig.play.show(*next);
            ++frames;
        }
        ASSERT_FALSE(flow.closed);
    }
    ASSERT_NE(rig.journey().rest, nullptr);
    ASSERT_EQ(rig.journey().rest->stage, 6u);
    EXPECT_GT(frames, 10);
    // The completion scroll lies over the live scene.
    const std::string complete =
        vornDialogFormat(rig.text("REST_COMPLETE"), {rig.text("HIT_SPELL_POINTS_RESTORED"),
                                                      std::to_string(rig.journey().rest->fedMembers)});
    // Redrawn at the final stage, so the picture surely holds the completion scroll and not the
    // frame of the step before.
    const IndexedFrame completion = rig.play.redraw();
    const IndexedFrame expected = drawVornErrorScroll(test::paintFlowScene(rig.play.journey.camera, flow.ordinaryTick),
                                                      test::dialogFont(), complete, false);
    // The rows above the border, where the border's head indicators do not reach.
    constexpr std::size_t kViewBytes = 320 * 160;
    // The first 320 * 160 = 51,200 pixels are compared, which is the top 160 rows of the 320 pixel
    // wide frame.
    EXPECT_TRUE(std::equal(expected.pixels.begin(), expected.pixels.begin() + kViewBytes, completion.pixels.begin()));
    // Any key ends the rest; its completion scroll goes with it.
    rig.play.press(DialogKeyAction{32});
    EXPECT_EQ(rig.journey().rest, nullptr);
    EXPECT_NE(rig.play.shown.pixels, completion.pixels);
    EXPECT_FALSE(flow.closed);
}

// The rest is not asked for by a command here. Drawing the next frame finds the finished cast with
// its shelter mark and enters the rest first.
TEST(EventFlowJourneyRouting, aFinishedSuperShelterCastRestsBeforeTheNextFrame) {
    struct Case {
        const char* name;
        bool held;  // the cast holds its work slot, as a finished cast does
        std::string error;
    };
    const std::vector<Case> cases{
        {"the cast's shelter", true, ""},
        {"a shelter the journey refuses", false, "logic error: Super Shelter Rest entry failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JourneyRoutingPlay rig;
        rig.flow().restDreamImage = [] { return IndexedFrame(320, 200); };
        rig.flow().sampleDuration = [](const std::string&, VornSceneArchive) { return std::uint64_t{1'000'000}; };
        VornEncounterFlow& journey = rig.journey();
        // The cast is built by hand with the two things the rest entry needs: the shelter mark and
        // a work id.
        journey.casting = std::make_unique<VornEncounterFlow::CastingContinuation>();
        journey.casting->shelterRest = true;
        // In the first row the id comes from the combat boundary, which then really holds that
        // work. In the second row 77 was not handed out by hold here, so the rest entry is
        // refused.
        journey.casting->workId = c.held ? journey.boundary.hold(VornCombatBoundary::Work::Casting) : 77;
        journey.retainJourney();
        if (c.error.empty()) {
            rig.play.redraw();
            ASSERT_NE(journey.rest, nullptr);
            EXPECT_TRUE(journey.rest->shelter);
        } else {
            // refresh is called directly so that the exception reaches the helper, which returns
            // its kind and message as one string.
            EXPECT_EQ(test::thrownWithKind([&] { rig.flow().refresh(false); }), c.error);
            EXPECT_EQ(journey.rest, nullptr);
        }
    }
}

// The Rest screens drawn over a painted base, one stage at a time.
TEST(EventFlowJourneyRouting, eachRestStageDrawsItsScreen) {
    JourneyRoutingPlay rig;
    VornEventFlow& flow = rig.flow();
    const IndexedFrame base = rig.play.shown;
    EXPECT_EQ(flow.drawRest(base).pixels, base.pixels);  // no rest: unchanged

    // The continuation is placed by hand and then changed through the reference below, so it must
    // stay the same object until the last row is done.
    rig.journey().rest = std::make_unique<VornEncounterFlow::RestContinuation>();
    VornEncounterFlow::RestContinuation& rest = *rig.journey().rest;
    // Both expected texts carry the count 4, which has to match the fedMembers value set before
    // the loop.
    const std::string restored = vornDialogFormat(rig.text("REST_COMPLETE"), {rig.text("HIT_SPELL_POINTS_RESTORED"), "4"});
    const std::string starving = vornDialogFormat(rig.text("REST_COMPLETE"), {rig.text("PARTY_IS_STARVING"), "4"});
    struct Case {
        const char* name;
        std::uint32_t stage;
        std::string refusal;
        bool starving;
        IndexedFrame expected;
    };
    const std::vector<Case> cases{
        {"question", 0, "", false,
         drawVornConfirm(base, test::dialogFont(), rig.text("SOME_CHARS_MAY_DIE"), false, flow.drawDialogSprite, false,
                         false)},
        {"refused here", 1, "", false,
         drawVornErrorScroll(base, test::dialogFont(), rig.text("TOO_DANGEROUS_TO_REST"), false)},
        {"refused by the arrival", 1, "Too cold", false, drawVornErrorScroll(base, test::dialogFont(), "Too cold", false)},
        {"sleeping", 2, "", false, base},
        {"rested", 6, "", false, drawVornErrorScroll(base, test::dialogFont(), restored, false)},
        {"rested without food", 6, "", true, drawVornErrorScroll(base, test::dialogFont(), starving, false)},
    };
    rest.fedMembers = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rest.stage = c.stage;
        // In stage 1 an empty refusal falls back to the general "No rest" text, while a filled one
        // such as "Too cold" is shown as it is.
        rest.refusal = c.refusal;
        // This matters in stage 6, where it chooses "Hungry 4" over "Fine 4". The sleeping stage
        // draws nothing over the base.
        rest.starving = c.starving;
        EXPECT_EQ(flow.drawRest(base).pixels, c.expected.pixels);
    }
}

// Walks through chosen phases of the dream and checks two things per drawing: which picture
// supplies the pixels, and how far the scene's palette is dimmed.
TEST(EventFlowJourneyRouting, theDreamFadesBetweenTheSceneAndTheDreamPicture) {
    JourneyRoutingPlay rig;
    IndexedFrame scene(320, 200);
    IndexedFrame dream(320, 200);
    // The entries run from 0 to 63 and start again, so a wrong level or a palette taken from the
    // other picture shows up in the colours.
    for (std::size_t i = 0; i < IndexedFrame::kPaletteBytes; ++i) scene.palette[i] = static_cast<std::uint8_t>(i % 64);
    // A single pixel value per picture, 3 for the scene and 9 for the dream, lets the first pixel
    // tell which one was drawn.
    std::fill(scene.pixels.begin(), scene.pixels.end(), std::uint8_t{3});
    std::fill(dream.pixels.begin(), dream.pixels.end(), std::uint8_t{9});
    rig.journey().rest = std::make_unique<VornEncounterFlow::RestContinuation>();
    VornEncounterFlow::RestContinuation& rest = *rig.journey().rest;
    rest.stage = VornEncounterFlow::RestContinuation::kDreaming;
    rest.dreamImage = dream;

    struct Case {
        std::uint32_t phase;
        std::uint32_t step;
        std::uint8_t pixel;
        std::uint32_t level;  // in 128ths
    };
    // A fade moves the level by 4 per step. Phase 0 falls: step 16 gives 128 - 64 = 64. Phase 1
    // rises: step 8 gives 32. Phase 6 falls again: step 24 gives 128 - 96 = 32, and phase 7 rises
    // back to 128 at step 32. Phases 2 and 5 show the dream at full level.
    const std::vector<Case> cases{
        {0, 0, 3, 128}, {0, 16, 3, 64}, {1, 0, 9, 0},  {1, 8, 9, 32},
        {2, 5, 9, 128}, {5, 0, 9, 128}, {6, 24, 9, 32}, {7, 32, 3, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.phase) + "/" + std::to_string(c.step));
        rest.dreamStep = c.phase;
        rest.dreamFrames = c.step;
        // The first drawing keeps its base as the scene; later bases are ignored.
        const IndexedFrame drawn = rig.flow().drawRest(c.phase == 0 && c.step == 0 ? scene : IndexedFrame(320, 200));
        EXPECT_EQ(drawn.pixels.front(), c.pixel);
        for (std::size_t i = 0; i < IndexedFrame::kPaletteBytes; ++i) {
            // Level 128 gives value * 256 >> 8, the value itself. At level 64 an entry of 63
            // becomes 63 * 128 >> 8 = 31, rounded down. The ASSERT stops at the first wrong entry
            // instead of reporting the whole palette.
            ASSERT_EQ(drawn.palette[i], (scene.palette[i] * 2u * c.level) >> 8) << i;
        }
    }
}

// A stale flag is not treated as a dropped input: the press throws and gameplay is closed for good
// measure of the state it leaves.
TEST(EventFlowJourneyRouting, aJourneyThatRaisedItsStaleInputFlagClosesGameplay) {
    JourneyRoutingPlay rig;
    rig.journey().combatStale = true;
    EXPECT_EQ(test::thrownWithKind([&] { rig.play.press(NavigationAction{NavigationAction::TurnLeft}); }),
              "runtime error: Stale combat input operation");
    EXPECT_TRUE(rig.flow().closed);
    // The flag must be lowered even though an exception left the dispatch.
    EXPECT_FALSE(rig.flow().dispatching);
}

TEST(EventFlowJourneyRouting, theModeQuestionsFollowTheJourney) {
    JourneyRoutingPlay rig;
    VornEventFlow& flow = rig.flow();
    EXPECT_FALSE(flow.blocksGameplay());
    EXPECT_FALSE(flow.canCancelInteraction());
    EXPECT_TRUE(flow.handlesEscape());  // an open journey keeps Escape

    rig.journey().noticeHeld = true;  // a shot or cast still to be shown
    // A held presentation blocks gameplay and can be cancelled at the same time; before it,
    // neither was true.
    EXPECT_TRUE(flow.canCancelInteraction());
    EXPECT_TRUE(flow.blocksGameplay());
    rig.journey().noticeHeld = false;

    flow.closeGameplay();
    // After closing, Escape is no longer kept by the journey, yet gameplay stays blocked.
    EXPECT_FALSE(flow.handlesEscape());
    EXPECT_TRUE(flow.blocksGameplay());
}

TEST(EventFlowJourneyRouting, theJourneysTimersJoinTheNextDeadline) {
    JourneyRoutingPlay rig;
    VornEventFlow& flow = rig.flow();
    // The deadline with none of the journey's timers set. The checks below compare against it,
    // because a journey timer counts only when it is the earlier one.
    const std::optional<std::uint64_t> ordinary = flow.nextPresentationDeadline();
    ASSERT_TRUE(ordinary);
    const std::uint64_t soon = rig.play.journey.milliseconds + 1;
    rig.journey().approachDeadline = soon;
    // The journey's timers are in milliseconds and the presentation deadline is a million times
    // finer, hence the factor.
    EXPECT_EQ(flow.nextPresentationDeadline(), std::min(*ordinary, soon * 1'000'000));
    rig.journey().approachDeadline.reset();
    rig.journey().projectileDeadline = soon;
    EXPECT_EQ(flow.nextPresentationDeadline(), std::min(*ordinary, soon * 1'000'000));
    // This timer is switched off with zero, whereas the approach timer is an optional that is
    // reset. Each is cleared before the next is tried, so that one timer at a time can move the
    // deadline.
    rig.journey().projectileDeadline = 0;
    // A shot's next step, once its last frame was shown.
    rig.journey().shoot = std::make_unique<VornShootCandidate>();
    rig.journey().shoot->stepDeadline = soon;
    // The shot already has a step deadline, but its last frame has not been shown, so the deadline
    // must not take part yet.
    EXPECT_EQ(flow.nextPresentationDeadline(), ordinary);
    rig.journey().shoot->presented = true;
    EXPECT_EQ(flow.nextPresentationDeadline(), std::min(*ordinary, soon * 1'000'000));
    rig.journey().shoot.reset();
    // While a journey event runs its own steps time themselves.
    rig.journey().publishPhase(VornEncounterFlow::kEventPhase);
    EXPECT_EQ(flow.nextPresentationDeadline(), ordinary);
}

TEST(EventFlowJourneyRouting, soundOptionsGoThroughTheJourneyUnderItsTicket) {
    JourneyRoutingPlay rig;
    VornSoundOptions quiet = rig.play.journey.party.soundOptions.get();
    // Switches between 0 and 1, so the new options differ from the current ones whatever the
    // fixture starts with.
    quiet.effects = quiet.effects == 0 ? 1 : 0;
    ASSERT_TRUE(rig.flow().configureSound(quiet));
    EXPECT_EQ(rig.play.journey.party.soundOptions.get(), quiet);
    // Changing the options goes through the journey, so the flow has to take over the journey's
    // ticket. Otherwise the frame on screen would count as outdated.
    EXPECT_EQ(rig.flow().frameTicket, rig.journey().ticket());
    EXPECT_TRUE(rig.flow().encounterFrameCurrent());
    // A closed journey refuses them.
    rig.journey().closeJourney();
    EXPECT_FALSE(rig.flow().configureSound(VornSoundOptions{}));
}

// Follows one reward from its first window to the purse: two timed steps, then a window that stays
// until the player answers.
TEST(EventFlowJourneyTreasure, aMonsterRewardShowsOneWindowPerStepAndTheAnswerMovesTheDeliveryOn) {
    JourneyRoutingPlay rig;
    VornEventFlow& flow = rig.flow();
    constexpr std::uint8_t kQuestItem = 85;  // the fourth quest item
    journeyRoutingReward(rig, kQuestItem);
    ASSERT_EQ(rig.journey().delivery.phase.get(), VornDeliveryPhase::ItemDelivered);
    rig.play.redraw();

    ASSERT_TRUE(flow.monsterTreasureShown);
    ASSERT_TRUE(flow.presenter.request.treasure);
    // A reference into the presenter's current request, so it is read before the next step
    // replaces that request.
    const VornTreasureDisplay& shown = *flow.presenter.request.treasure;
    EXPECT_EQ(flow.presenter.request.kind, VornPresentationKind::treasureNext);
    EXPECT_EQ(shown.mode, 1);
    EXPECT_EQ(shown.gold, 40u);
    ASSERT_EQ(shown.items.size(), 1u);
    // The name's index is the item id less 82, so id 85 reads entry 3 of the table.
    EXPECT_EQ(shown.items[0].itemName, vornDosEntry(flow.dosText(), "QUEST_ITEM_NAMES", 3));
    EXPECT_TRUE(shown.items[0].quest);
    // The receipt names its recipient by roster id, and the window has to show that character's
    // name as the finder.
    const VornRewardEntry& entry = rig.journey().delivery.receipt.entries[0];
    EXPECT_EQ(shown.items[0].finder, rig.play.journey.party.roster.characters.at(*entry.recipient).name);
    // The item's window waits one tick, under the reward's work.
    EXPECT_TRUE(flow.treasureWait.waiting);
    EXPECT_TRUE(flow.treasureWait.monster);
    // The wait carries the id of the reward's work, which ties it to this delivery.
    EXPECT_EQ(flow.treasureWait.generation, rig.journey().rewardWork);
    EXPECT_EQ(flow.treasureWait.ticks, 1u);

    // A later frame of the same step only lays the window over the new scene.
    const std::vector<VornEventPresenter::Layer> layers = flow.presenter.layers;
    rig.play.redraw();
    EXPECT_EQ(flow.presenter.layers.size(), layers.size());
    EXPECT_EQ(flow.presenter.request, layers.back().request);

    // The item's windows time themselves; the last one waits for the
    // player, whose answer credits the purse.
    const std::uint32_t gold = rig.play.journey.party.purse.has_value() ? rig.play.journey.party.purse->gold.get() : 0u;
    std::vector<std::pair<VornDeliveryPhase, std::int32_t>> windows;
    // Ten rounds are the limit, so a delivery that stops moving fails the comparison below instead
    // of running forever.
    for (int i = 0; i < 10 && rig.journey().delivery.phase.get() != VornDeliveryPhase::Finished; ++i) {
        rig.play.journey.milliseconds += 1000;
        const std::optional<IndexedFrame> moved = flow.updatePresentation();
        ASSERT_TRUE(moved);
        rig.play.show(*moved);
        windows.emplace_back(rig.journey().delivery.phase.get(), flow.presenter.request.treasure->mode);
    }
    // The first window was ItemDelivered with mode 1, so the whole run is mode 1, 2, 3. The last
    // phase is reached by the clock, but its window has no timer.
    EXPECT_EQ(windows, (std::vector<std::pair<VornDeliveryPhase, std::int32_t>>{{VornDeliveryPhase::ItemSorted, 2},
                                                                              {VornDeliveryPhase::Finished, 3}}));
    // The finished window still names the last item; it waits for a key.
    ASSERT_EQ(flow.presenter.request.treasure->items.size(), 1u);
    EXPECT_EQ(flow.presenter.request.treasure->items[0].itemName, vornDosEntry(flow.dosText(), "QUEST_ITEM_NAMES", 3));
    EXPECT_FALSE(flow.treasureWait.waiting);
    // Nothing animates under it while it waits.
    const std::uint64_t tick = flow.ordinaryTick;
    rig.play.journey.milliseconds += 1000;
    // A full second passes without a new frame, so time alone cannot close the last window.
    EXPECT_FALSE(flow.updatePresentation());
    EXPECT_EQ(flow.ordinaryTick, tick);
    rig.play.press(AcknowledgeAction{});
    EXPECT_FALSE(rig.journey().rewardActive);
    ASSERT_TRUE(rig.play.journey.party.purse.has_value());
    // The gold is credited by the answer to the last window, exactly the staged 40 on top of what
    // was there.
    EXPECT_EQ(rig.play.journey.party.purse->gold.get(), gold + 40);
    EXPECT_FALSE(flow.monsterTreasureShown);
    EXPECT_FALSE(flow.closed);
}

// A reward that follows a fight runs while the journey is still retired; the
// answer to its last window settles what follows the fight before the frame.
TEST(EventFlowJourneyTreasure, theAcknowledgedRewardSettlesTheRetiredJourneyBeforeItsFrame) {
    JourneyRoutingPlay rig;
    VornEventFlow& flow = rig.flow();
    journeyRoutingReward(rig, 85);
    rig.play.redraw();
    for (int i = 0; i < 10 && rig.journey().delivery.phase.get() != VornDeliveryPhase::Finished; ++i) {
        rig.play.journey.milliseconds += 1000;
        if (const std::optional<IndexedFrame> moved = flow.updatePresentation()) rig.play.show(*moved);
    }
    ASSERT_EQ(rig.journey().delivery.phase.get(), VornDeliveryPhase::Finished);
    // Both flags are raised by hand, and only after the delivery has finished, to put the journey
    // in the state a fight leaves behind.
    rig.journey().transitionPending = true;
    rig.journey().transitionHeld = true;
    rig.play.press(AcknowledgeAction{});
    EXPECT_FALSE(rig.journey().rewardActive);
    // No event under the party, no Va Dovezi, no dispatch: the journey is
    // free again.
    EXPECT_FALSE(rig.journey().transitionPending);
    EXPECT_FALSE(rig.journey().transitionHeld);
    EXPECT_FALSE(rig.journey().objectivePending);
    EXPECT_FALSE(flow.closed);
}

// Checks the wait from both sides, too early and past its time, and then that a wait which belongs
// to another step is refused.
TEST(EventFlowJourneyTreasure, theTimedWindowMovesTheDeliveryOnByItself) {
    JourneyRoutingPlay rig;
    VornEventFlow& flow = rig.flow();
    journeyRoutingReward(rig, 85);
    rig.play.redraw();  // the window; its wait is timed once the frame is shown
    ASSERT_TRUE(flow.treasureWait.timed);
    EXPECT_FALSE(flow.updatePresentation());  // not yet
    rig.play.journey.milliseconds += 1000;
    const std::optional<IndexedFrame> moved = flow.updatePresentation();
    ASSERT_TRUE(moved);
    // One second was enough to leave the first phase, without any input from the player.
    EXPECT_NE(rig.journey().delivery.phase.get(), VornDeliveryPhase::ItemDelivered);
    EXPECT_TRUE(flow.monsterTreasureShown);  // the next step's window is up

    // A wait left from another reward step is refused.
    rig.play.show(*moved);
    // The step number is moved off by one while the wait is made to look active, timed and long
    // due, so the refusal comes from the step and not from the clock.
    flow.treasureWait.monsterStep += 1;
    flow.treasureWait.timed = true;
    flow.treasureWait.waiting = true;
    flow.treasureWait.deadline = 0;
    EXPECT_EQ(test::thrownWithKind([&] { flow.updatePresentation(); }), "logic error: Stale monster treasure hold");
}

// The id lies far past the table's end. The frame reports a general failure and closes gameplay,
// while the line by itself gives the exact reason.
TEST(EventFlowJourneyTreasure, aQuestItemOutsideTheNameTableFailsTheFrameInsteadOfReadingPastIt) {
    JourneyRoutingPlay rig;
    // Item ids become table indexes by taking off 82, so 82 + 85 = 167 asks for entry 85, the
    // number in the second message below.
    constexpr std::uint8_t kPastTheTable = 82 + 85;
    journeyRoutingReward(rig, kPastTheTable);
    EXPECT_EQ(test::thrownWithKind([&] { rig.flow().refresh(false); }),
              "runtime error: Journey presentation recovery failed");
    EXPECT_TRUE(rig.flow().closed);
    // The line alone names the fault.
    const VornRewardEntry& entry = rig.journey().delivery.receipt.entries[0];
    // Calling rewardLine directly goes around the frame's recovery, which replaces the message
    // with its own.
    EXPECT_EQ(test::thrownWithKind([&] { rig.flow().rewardLine(entry); }),
              "logic error: DOS UI table QUEST_ITEM_NAMES has no entry 85");
}

}  // namespace
}  // namespace kestrin
