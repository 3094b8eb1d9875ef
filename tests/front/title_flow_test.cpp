// The title flow's state machine: the input gate, the presentation
// hand-shake, the input context, the title, menu, other-options and credits
// screens, and the operations that prepare the flow for its next showing.
#include <gtest/gtest.h>

#include <functional>

#include "title_flow_rig.h"
#include "title_flow_site.h"

namespace kestrin {
namespace {

using test::TitleFlowHost;
using test::TitleFlowRig;
using Screen = VornTitleFlow::Screen;
using Kind = VornSessionEntry::Kind;

TEST(TitleFlowGate, startsBlackAndTakesInputOnlyAfterTheFadeAndTheFirstAnimationStep) {
    // This test runs on a bundle that `original` makes from written data, not on the rig, so the
    // fade and the animation frames are those of a loaded title.
    test::TitleFlowSite site;
    const std::unique_ptr<VornTitleFlow> title = site.flow();
    VornTitleFlow& flow = *title;
    EXPECT_EQ(flow.screen, Screen::Title);
    EXPECT_EQ(flow.fadeLevel, 0u);
    // Fade level 0 is done through the palette: all its entries are 0, so the canvas shows black
    // whatever its pixels hold.
    for (std::uint8_t v : flow.canvas.palette) ASSERT_EQ(v, 0);

    std::vector<std::uint32_t> levels;
    std::uint64_t now = 0;
    bool accepted = false;
    // Each round plays the host's part: present the current frame, hand input over to it, ask
    // whether input is taken, and if not let time run until the picture changes. The limit of 2000
    // rounds makes a gate that never opens fail instead of hang.
    for (int i = 0; i < 2000 && !accepted; ++i) {
        const VornTitleFlow::FrameToken token = flow.token();
        // The two calls belong together and in this order, both with the token of the current
        // frame. A token taken before the last change of canvas would be refused as stale.
        flow.presented(token);
        flow.completeInput(token);
        if (flow.inputContext(token).acceptsInput) {
            accepted = true;
            break;
        }
        // A key that opens the menu later is refused all along.
        ASSERT_FALSE(flow.handle(DialogKeyAction{'x'}, token)) << "level " << flow.fadeLevel;
        ASSERT_EQ(flow.screen, Screen::Title);
        // Time moves on in steps of 1 ms until `animateAt` reports a new picture, for at most 100
        // s. The empty body is intended, as the work is done in the condition.
        for (int step = 0; step < 100000 && !flow.animateAt(now += 1'000'000); ++step) {
        }
        // Only a changed level is noted. The first animation step comes after the fade and leaves
        // the level at 128, so it adds no entry.
        if (levels.empty() || levels.back() != flow.fadeLevel) levels.push_back(flow.fadeLevel);
    }
    ASSERT_TRUE(accepted);
    // The fade climbs by 4 from 0, and the 0 itself is not noted: 4, 8 and so on up to 4 * 32 =
    // 128, which makes 32 levels.
    ASSERT_EQ(levels.size(), 32u);
    for (std::size_t k = 0; k < levels.size(); ++k) EXPECT_EQ(levels[k], 4 * (k + 1));
    EXPECT_FALSE(flow.awaitingFirstStep);
    // The first step shows the animation frame instead of the plain background.
    EXPECT_NE(flow.canvas.pixels[0], test::TitleColours::kBackground);
    // The first step shows frame 1 and not frame 0, in line with the frame index that
    // `returnToTitle` sets.
    EXPECT_EQ(flow.canvas.pixels[0], flow.services.animationFrames[1].pixels[0]);
    // The key refused in every round before is now taken, which shows that the gate alone held it
    // back.
    EXPECT_TRUE(flow.handle(DialogKeyAction{'x'}, flow.inputFrame));
    EXPECT_EQ(flow.screen, Screen::Menu);
}

TEST(TitleFlowGate, refusesWhenAnyConditionFails) {
    // Each case spoils one condition of a host that otherwise takes input, so a refusal can be put
    // down to that condition. Level 127 is one short of the full 128: a fade that is nearly done
    // still refuses.
    const std::pair<const char*, std::function<void(VornTitleFlow&)>> cases[] = {
        {"retired", [](VornTitleFlow& f) { f.retire(); }},
        {"pending entry", [](VornTitleFlow& f) { f.pendingEntry = VornSessionEntry{}; }},
        {"fading", [](VornTitleFlow& f) { f.fadeLevel = 127; }},
        {"not presented", [](VornTitleFlow& f) { f.framePresented = false; }},
        {"awaiting first step", [](VornTitleFlow& f) { f.awaitingFirstStep = true; }},
    };
    TitleFlowRig rig;
    for (const auto& [label, breakIt] : cases) {
        TitleFlowHost host(rig.services());
        // The token is taken before the condition is broken. `retire` clears `inputFrame`, and a
        // null token is refused anyway, so reading it afterwards would hide whether the retired
        // flag counts.
        const VornTitleFlow::FrameToken frame = host.flow->inputFrame;
        breakIt(*host.flow);
        EXPECT_FALSE(host.flow->inputContext(frame).acceptsInput) << label;
        EXPECT_FALSE(host.flow->handle(DialogKeyAction{'x'}, frame)) << label;
        EXPECT_EQ(host.flow->screen, Screen::Title) << label;
    }

    TitleFlowHost host(rig.services());
    const VornTitleFlow::FrameToken current = host.flow->inputFrame;
    // A copy with the same pixels but its own address. The gate compares frames by identity, so
    // input meant for another frame is refused even when the two look alike.
    const auto older = std::make_shared<const IndexedFrame>(*current);
    EXPECT_FALSE(host.flow->handle(DialogKeyAction{'x'}, nullptr));
    EXPECT_FALSE(host.flow->handle(DialogKeyAction{'x'}, older));
    EXPECT_FALSE(host.flow->inputContext(older).acceptsInput);
    EXPECT_EQ(host.flow->screen, Screen::Title);
    // The current token still works after all the refusals, so a refused call has left the flow's
    // state alone.
    EXPECT_TRUE(host.flow->handle(DialogKeyAction{'x'}, current));
}

TEST(TitleFlowGate, handshakeRefusesStaleFramesAndRetiredFlows) {
    TitleFlowRig rig;
    TitleFlowHost host(rig.services());
    VornTitleFlow& flow = *host.flow;
    const VornTitleFlow::FrameToken before = flow.token();
    host.key('x');  // a new canvas
    // The rest of the test relies on this: the old token is stale only if the key really led to a
    // new canvas.
    ASSERT_NE(flow.token(), before);
    // Returns the text of the error so that the two calls can be told apart by their messages.
    // Only `std::logic_error` is caught, so an exception of another kind fails the test, and a
    // call that goes through gives "no error".
    const auto message = [](const std::function<void()>& call) {
        try {
            call();
        } catch (const std::logic_error& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    EXPECT_EQ(message([&] { flow.presented(before); }), "Stale title presentation");
    EXPECT_EQ(message([&] { flow.completeInput(before); }), "Stale title input handoff");
    EXPECT_EQ(message([&] { flow.presented(nullptr); }), "Stale title presentation");
    flow.retire();
    // Retiring drops the input frame, so nothing that was accepted before can be used again. The
    // next two checks pass the flow's current token and are still refused, so there it is the
    // retired state that counts, not a stale frame.
    EXPECT_EQ(flow.inputFrame, nullptr);
    EXPECT_EQ(message([&] { flow.presented(flow.token()); }), "Stale title presentation");
    EXPECT_EQ(message([&] { flow.completeInput(flow.token()); }), "Stale title input handoff");
}

TEST(TitleFlowGate, inputContextCarriesTheGenerationAndTheScreensDialog) {
    TitleFlowRig rig;
    TitleFlowHost host(rig.services());
    VornTitleFlow& flow = *host.flow;
    host.key('x');  // the menu
    const InputContext context = flow.inputContext(flow.inputFrame);
    EXPECT_EQ(context.generation, flow.generation);
    EXPECT_FALSE(context.generationChecked);
    EXPECT_TRUE(context.acceptsInput);
    EXPECT_FALSE(context.hideCursor);
    EXPECT_EQ(context.memberCount, 6);
    ASSERT_TRUE(context.dialog);
    // The keys are Escape and one letter for each of the four buttons. The letters are listed in
    // lower case, though the menu takes capitals as well.
    EXPECT_EQ(context.dialog->keys, (std::vector<std::uint32_t>{27, 'n', 'l', 'o', 'q'}));
    ASSERT_EQ(context.dialog->hits.size(), 4u);
    const DialogHit& load = context.dialog->hits[1];
    // The string is kept in a variable because `InputButton` holds a pointer to its characters.
    // The load button is the second hit, 100 pixels wide and 110 - 92 = 18 high.
    const std::string sprite = rig.ui("TITLE_BUTTONS");
    EXPECT_EQ(load, (DialogHit{110, 92, 210, 110, 'l', InputButton{sprite.c_str(), 2, 110, 92}}));

    // Built also while input is refused.
    const InputContext refused = flow.inputContext(nullptr);
    EXPECT_FALSE(refused.acceptsInput);
    ASSERT_TRUE(refused.dialog);
    EXPECT_EQ(refused.dialog->hits.size(), 4u);
}

TEST(TitleFlowGate, dialogsOfTheMessageLikeAndYesNoScreens) {
    TitleFlowRig rig;
    TitleFlowHost host(rig.services());
    VornTitleFlow& flow = *host.flow;
    for (Screen screen : {Screen::Title, Screen::Credits, Screen::Notice, Screen::PublicationFailure}) {
        // The screen is written directly, without `setScreen`, because `dialog` is worked out from
        // the present state on each call and needs no new canvas.
        flow.screen = screen;
        const DialogInput input = flow.dialog();
        // These screens close on whatever the player does, so they offer no buttons to hit. Escape
        // is listed by itself even though any key will do.
        EXPECT_TRUE(input.anyKey && input.anyClick && input.contextFlag) << int(screen);
        EXPECT_TRUE(input.hits.empty());
        EXPECT_EQ(input.keys, std::vector<std::uint32_t>{27});
    }
    flow.screen = Screen::Overwrite;
    const DialogInput yesNo = flow.dialog();
    EXPECT_STREQ(yesNo.name, "YESNO");
    EXPECT_TRUE(yesNo.accepts('y') && yesNo.accepts('n') && yesNo.accepts(27));
    flow.screen = Screen::NameEntry;
    const DialogInput name = flow.dialog();
    EXPECT_TRUE(name.acceptsText && name.extendedText);
    // Letters are not in the list because they arrive as text. Only the keys that act on the name
    // do: Escape, backspace (8) and Enter (13).
    EXPECT_EQ(name.keys, (std::vector<std::uint32_t>{27, 8, 13}));
}

TEST(TitleFlowScreens, titleOpensTheMenuOnAnyActionButText) {
    const std::pair<const char*, InputAction> cases[] = {
        {"key", DialogKeyAction{'z'}},
        {"click", AcknowledgeAction{}},
        {"cancel", CancelInteractionAction{}},
        {"other action", NavigationAction{}},
    };
    TitleFlowRig rig;
    // A new host for each action, since the first one taken leaves the title.
    for (const auto& [label, action] : cases) {
        TitleFlowHost host(rig.services());
        EXPECT_TRUE(host.act(action)) << label;
        EXPECT_EQ(host.flow->screen, Screen::Menu) << label;
    }
    // Text is the one action the title passes over. It gets no answer, so the host has no new
    // frame to show.
    TitleFlowHost host(rig.services());
    EXPECT_FALSE(host.type("a"));
    EXPECT_EQ(host.flow->screen, Screen::Title);
}

TEST(TitleFlowScreens, menuTransitions) {
    struct Case {
        const char* label;
        std::uint32_t key;
        bool saved;
        Screen screen;
        bool answered;
    };
    // The capital 'N' stands for the listed 'n'. An unknown key gets no answer on this screen,
    // while the other-options screen answers it by going back to the menu.
    const Case cases[] = {
        {"escape", 27, false, Screen::Title, true},
        {"new game", 'N', false, Screen::NewGameSlots, true},
        {"load, no saves", 'l', false, Screen::Notice, true},
        {"load with a save", 'l', true, Screen::LoadSlots, true},
        {"credits", 'o', false, Screen::Credits, true},
        {"other", 'q', false, Screen::Other, true},
        {"unknown key", 'z', false, Screen::Menu, false},
    };
    for (const Case& c : cases) {
        TitleFlowRig rig;
        // A save from an older build is enough to open the load chooser, although it cannot be
        // loaded. Load falls back to the notice only when all slots are empty.
        if (c.saved) rig.slots[6] = test::titleBadSlot(VornSaveFile::Slot::Older, "old");
        TitleFlowHost host(rig.services());
        VornTitleFlow& flow = *host.flow;
        host.key('x');
        // Leftovers of an earlier visit, planted once the menu is open. The choice made next has
        // to clear those that its own screen uses.
        flow.selectedSlot = 4;
        flow.nameInput.text = "Old";
        flow.creditsPage = 1;
        const std::uint64_t generation = flow.generation;
        EXPECT_EQ(host.key(c.key).has_value(), c.answered) << c.label;
        EXPECT_EQ(flow.screen, c.screen) << c.label;
        // The generation marks changes of the flow, so a key without effect must not raise it.
        if (!c.answered) { EXPECT_EQ(flow.generation, generation) << c.label; }
        if (c.screen == Screen::NewGameSlots || c.screen == Screen::LoadSlots || c.screen == Screen::Notice) {
            // The slots are read once for a choice that needs them. The notice about missing saves
            // counts too, as the flow has to look before it can say so.
            EXPECT_EQ(rig.slotReads, 1) << c.label;
            EXPECT_FALSE(flow.selectedSlot) << c.label;
        }
        if (c.screen == Screen::NewGameSlots) { EXPECT_EQ(flow.nameInput.text, ""); }
        if (c.screen == Screen::Credits) { EXPECT_EQ(flow.creditsPage, 0u); }
    }
}

TEST(TitleFlowScreens, loadWithTenEmptySlotsNoticesAndReturnsToTheMenu) {
    TitleFlowRig rig;
    TitleFlowHost host(rig.services());
    VornTitleFlow& flow = *host.flow;
    // The rig's slots start out empty, so 'l' finds nothing to list and never shows the chooser.
    // That is why the notice returns to the menu and not to the load screen.
    host.keys("xl");
    EXPECT_EQ(flow.screen, Screen::Notice);
    EXPECT_EQ(flow.noticeText, rig.ui("NO_SAVES"));
    EXPECT_EQ(flow.noticeReturn, Screen::Menu);
    EXPECT_TRUE(host.act(AcknowledgeAction{}));
    EXPECT_EQ(flow.screen, Screen::Menu);
}

struct TitleOtherCase {
    const char* label;
    bool hollinPresent;
    bool umbraneWon, hollinWon, worldWon;
    std::uint32_t key;
    std::optional<Kind> entry;  // else the screen below
    // Checked in every row, also when an entry is left: starting an ending or an intro does not
    // change the screen, so it is still the other-options one.
    Screen screen;
};

TEST(TitleFlowScreens, otherOptionsEndingsAndIntros) {
    // The keys run across the names: 'h' starts the Umbrane ending and 'u' the Hollin one. An
    // ending needs its own side won and `hollinPresent`; otherwise its key acts like an unknown
    // one and goes to the menu. The Hollin intro without `hollinPresent` gives a notice instead.
    const TitleOtherCase cases[] = {
        {"escape", true, true, true, true, 27, std::nullopt, Screen::Menu},
        {"umbrane ending", true, true, false, false, 'h', Kind::UmbraneEnding, Screen::Other},
        {"hollin ending", true, false, true, false, 'u', Kind::HollinEnding, Screen::Other},
        {"world ending", true, false, false, true, 'w', Kind::WorldEnding, Screen::Other},
        {"ending not won", true, false, true, true, 'h', std::nullopt, Screen::Menu},
        {"ending without the first side", false, true, true, true, 'h', std::nullopt, Screen::Menu},
        {"umbrane intro", true, false, false, false, 'm', Kind::UmbraneIntro, Screen::Other},
        {"hollin intro", true, false, false, false, 's', Kind::HollinIntro, Screen::Other},
        {"hollin intro without the first side", false, false, false, false, 's', std::nullopt, Screen::Notice},
        {"unknown key", true, false, false, false, 'z', std::nullopt, Screen::Menu},
        {"key 0", true, false, false, false, 0, std::nullopt, Screen::Menu},
    };
    for (const TitleOtherCase& c : cases) {
        TitleFlowRig rig;
        VornTitleFlow::Services services = rig.services();
        services.hollinPresent = c.hollinPresent;
        services.umbraneWon = c.umbraneWon;
        services.hollinWon = c.hollinWon;
        services.worldWon = c.worldWon;
        // An empty answer from a check means the intro can be played. Both checks must be set,
        // since an intro without one is reported as not supported and would never leave an entry.
        services.hollinIntroCheck = [] { return std::string(); };
        services.umbraneIntroCheck = [] { return std::string(); };
        TitleFlowHost host(std::move(services));
        host.keys("xq");
        ASSERT_EQ(host.flow->screen, Screen::Other);
        EXPECT_TRUE(host.key(c.key)) << c.label;
        const std::optional<VornSessionEntry>& entry = host.flow->pendingEntry;
        ASSERT_EQ(entry.has_value(), c.entry.has_value()) << c.label;
        if (entry) {
            EXPECT_EQ(entry->kind, *c.entry) << c.label;
            // Only an ending carries the score. The two intros leave it at 0.
            const bool ending = *c.entry != Kind::UmbraneIntro && *c.entry != Kind::HollinIntro;
            EXPECT_EQ(entry->endingScore, ending ? 1234567890u : 0u) << c.label;
        }
        EXPECT_EQ(host.flow->screen, c.screen) << c.label;
        if (c.screen == Screen::Notice) { EXPECT_EQ(host.flow->noticeText, "not supported yet"); }
    }
}

TEST(TitleFlowScreens, endingRowsFollowTheWonSidesInDisplayOrder) {
    TitleFlowRig rig;
    VornTitleFlow::Services services = rig.services();
    services.umbraneWon = services.hollinWon = services.worldWon = true;
    TitleFlowHost host(std::move(services));
    VornTitleFlow& flow = *host.flow;
    // The order of this list is the order of the rows on screen, and it stays the same whichever
    // sides were won.
    EXPECT_EQ(flow.endingRows(), (std::vector<Kind>{Kind::UmbraneEnding, Kind::HollinEnding, Kind::WorldEnding}));
    flow.screen = Screen::Other;
    const DialogInput input = flow.dialog();
    // Two intro buttons, then the rows 25 pixels apart from y 103, each with
    // the ending button's key and a frame of its own.
    ASSERT_EQ(input.hits.size(), 5u);
    const std::uint32_t keys[] = {'h', 'u', 'w'};
    const std::uint32_t frames[] = {4, 6, 8};
    for (int row = 0; row < 3; ++row) {
        // The first two hits are the intro buttons, so row 0 is hit 2. The rows start at y 103,
        // 128 and 153, each 18 pixels high, which leaves a gap of 7 between them.
        const DialogHit& hit = input.hits[2 + row];
        EXPECT_EQ(hit.y1, 103 + 25 * row);
        EXPECT_EQ(hit.y2, 103 + 25 * row + 18);
        EXPECT_EQ(hit.key, keys[row]);
        ASSERT_TRUE(hit.sprite);
        EXPECT_EQ(hit.sprite->frame, frames[row]);
    }
    // Without `hollinPresent` no ending is offered, even with all three sides won. The rows are
    // worked out from the services at each call, so the change shows at once.
    flow.services.hollinPresent = false;
    EXPECT_TRUE(flow.endingRows().empty());
}

TEST(TitleFlowScreens, introChecksAndTheirAnswers) {
    // Both intros go through the same steps, each with its own check. The two checks answer with
    // different texts, so a key wired to the wrong one would be noticed.
    const std::pair<std::uint32_t, Kind> intros[] = {{'m', Kind::UmbraneIntro}, {'s', Kind::HollinIntro}};
    for (const auto& [key, kind] : intros) {
        TitleFlowRig rig;
        // No check at all: not supported.
        {
            TitleFlowHost host(rig.services());
            host.keys("xq");
            host.key(key);
            EXPECT_EQ(host.flow->screen, Screen::Notice);
            EXPECT_EQ(host.flow->noticeText, "not supported yet");
            EXPECT_EQ(host.flow->noticeReturn, Screen::Other);
        }
        VornTitleFlow::Services services = rig.services();
        // Any text from a check refuses the intro and becomes the notice word for word.
        services.hollinIntroCheck = [] { return std::string("No first disc"); };
        services.umbraneIntroCheck = [] { return std::string("No second disc"); };
        TitleFlowHost host(std::move(services));
        host.keys("xq");
        host.key(key);
        EXPECT_FALSE(host.flow->pendingEntry);
        EXPECT_EQ(host.flow->noticeText, kind == Kind::HollinIntro ? "No first disc" : "No second disc");
        // After the notice the player is back on the other options, not on the menu, and can pick
        // something else right away.
        host.key('x');
        EXPECT_EQ(host.flow->screen, Screen::Other);
    }
}

TEST(TitleFlowScreens, creditsPagesThenTheMenuFadesInAtHalfSpeed) {
    TitleFlowRig rig;
    TitleFlowHost host(rig.services());
    VornTitleFlow& flow = *host.flow;
    host.keys("xo");
    // The first pixel identifies the page: the rig's pages are marked with `kFirstCredits` plus
    // their index.
    EXPECT_EQ(flow.canvas.pixels[0], TitleFlowRig::kFirstCredits);
    host.key('x');
    EXPECT_EQ(flow.creditsPage, 1u);
    EXPECT_EQ(flow.canvas.pixels[0], TitleFlowRig::kFirstCredits + 1);

    // This goes to the flow directly because the host's helpers present the frame after an action,
    // and the start of the fade, level 0 and not yet presented, would then be over before it could
    // be checked.
    ASSERT_TRUE(flow.handle(AcknowledgeAction{}, flow.inputFrame));
    EXPECT_EQ(flow.screen, Screen::Menu);
    EXPECT_EQ(flow.fadeLevel, 0u);
    // A step of 2 where the title uses 4, so the way up to 128 takes 64 steps instead of 32.
    EXPECT_EQ(flow.fadeStep, 2u);
    EXPECT_FALSE(flow.framePresented);
    EXPECT_EQ(flow.fadeDeadline, 0u);
    host.open();
    EXPECT_EQ(flow.fadeLevel, 128u);

    // The page index survives a return to the title; the menu button resets it.
    flow.returnToTitle();
    EXPECT_EQ(flow.creditsPage, 1u);
    host.open();
    host.keys("xo");
    EXPECT_EQ(flow.creditsPage, 0u);
}

TEST(TitleFlowOperations, returnToTitleReopensTheFadedOutTitle) {
    TitleFlowRig rig;
    TitleFlowHost host(rig.services());
    VornTitleFlow& flow = *host.flow;
    // The test leaves the title and fills every field that the return has to clear, the pending
    // entry and the retired flag among them.
    host.keys("xn");
    flow.selectedSlot = 2;
    flow.nameInput.text = "Ann";
    flow.noticeText = "old";
    flow.pendingEntry = VornSessionEntry{};
    flow.retire();
    // Read after `retire`, so that the + 1 below counts what `returnToTitle` does and nothing
    // else.
    const std::uint64_t generation = flow.generation;
    flow.returnToTitle();
    EXPECT_FALSE(flow.retired);
    EXPECT_FALSE(flow.pendingEntry);
    EXPECT_FALSE(flow.selectedSlot);
    EXPECT_EQ(flow.nameInput.text, "");
    EXPECT_EQ(flow.noticeText, "");
    EXPECT_EQ(flow.screen, Screen::Title);
    EXPECT_EQ(flow.fadeLevel, 0u);
    EXPECT_EQ(flow.fadeStep, 4u);
    EXPECT_EQ(flow.frameIndex, 1u);
    // The returning title goes through the same gate as the first showing: a full fade in steps of
    // 4 and one animation step before it takes input.
    EXPECT_TRUE(flow.awaitingFirstStep);
    EXPECT_FALSE(flow.framePresented || flow.stepReady);
    EXPECT_EQ(flow.generation, generation + 1);
    for (std::uint8_t v : flow.canvas.palette) ASSERT_EQ(v, 0);
    // Running the fade to its end shows that the reset is complete. A retired flag or a pending
    // entry left behind would keep the gate shut.
    host.open();
    EXPECT_TRUE(host.accepting());
}

TEST(TitleFlowOperations, failuresAndNoticesReturnWhereTheySay) {
    struct Case {
        const char* label;
        std::function<void(VornTitleFlow&)> call;
        Screen screen;
        // Where the notice leads back to, and unset in the rows where no return is checked.
        std::optional<Screen> back;
        bool retired;  // after the call, the flow having been retired before
    };
    // The operations differ in what they undo. Some put a retired flow back into use, the others
    // only set up the screen and leave it retired. The two intro failures also part ways: the
    // Hollin one returns to the other options, the Umbrane one to the title.
    const Case cases[] = {
        {"notice", [](VornTitleFlow& f) { f.notice("t", Screen::Other); }, Screen::Notice, Screen::Other, true},
        {"publication failure", [](VornTitleFlow& f) { f.publicationFailure("t"); }, Screen::PublicationFailure,
         std::nullopt, false},
        {"load failure", [](VornTitleFlow& f) { f.loadFailure("t"); }, Screen::Notice, Screen::LoadSlots, true},
        {"startup failure", [](VornTitleFlow& f) { f.startupFailure("t"); }, Screen::Notice, Screen::Menu,
         false},
        {"panel failure", [](VornTitleFlow& f) { f.panelFailure("t"); }, Screen::Notice, Screen::Panel, true},
        {"first intro failure", [](VornTitleFlow& f) { f.hollinIntroFailure("t"); }, Screen::Notice, Screen::Other,
         true},
        {"second intro failure", [](VornTitleFlow& f) { f.umbraneIntroFailure("t"); }, Screen::Notice,
         Screen::Title, true},
        {"cancelled publication", [](VornTitleFlow& f) { f.cancelPublication(); }, Screen::NewGameSlots,
         std::nullopt, false},
        {"new slots", [](VornTitleFlow& f) { f.newSlots(); }, Screen::NewGameSlots, std::nullopt, false},
    };
    for (const Case& c : cases) {
        TitleFlowRig rig;
        // The host has only shown the title so far, so finding this status in `slotStates` later
        // means that the operation itself read the slots.
        rig.slots[1] = test::titleBadSlot(VornSaveFile::Slot::Older, "old");
        TitleFlowHost host(rig.services());
        VornTitleFlow& flow = *host.flow;
        flow.selectedSlot = 1;
        flow.nameInput.text = "Ann";
        flow.pendingEntry = VornSessionEntry{};
        flow.retire();
        const std::uint64_t generation = flow.generation;
        c.call(flow);
        EXPECT_EQ(flow.screen, c.screen) << c.label;
        if (c.back) { EXPECT_EQ(flow.noticeReturn, *c.back) << c.label; }
        EXPECT_EQ(flow.retired, c.retired) << c.label;
        EXPECT_EQ(flow.generation, generation + 1) << c.label;
        // A plain `notice` is left out, as the pending entry is not part of what it is checked
        // for. The label is compared as a `std::string`, because comparing two character pointers
        // would compare addresses.
        if (c.label != std::string("notice")) { EXPECT_FALSE(flow.pendingEntry) << c.label; }
        if (c.screen == Screen::Notice || c.screen == Screen::PublicationFailure) {
            EXPECT_EQ(flow.noticeText, "t");
        }
        if (c.screen == Screen::NewGameSlots) {
            EXPECT_EQ(flow.slotStates[1].status, VornSaveFile::Slot::Older) << c.label;
            // Two rows end on the chooser. A cancelled publication keeps the slot and the name, so
            // the player can go on from the earlier choice, while `newSlots` starts with neither.
            const bool kept = c.label == std::string("cancelled publication");
            EXPECT_EQ(flow.selectedSlot.has_value(), kept) << c.label;
            EXPECT_EQ(flow.nameInput.text, kept ? "Ann" : "") << c.label;
        }
    }
}

TEST(TitleFlowOperations, aNoticeStopsTheAnimationOnlyWhenComingFromAStillScreen) {
    TitleFlowRig rig;
    TitleFlowHost host(rig.services());
    VornTitleFlow& flow = *host.flow;
    host.key('x');
    // The menu is animated, so a deadline is set. Without this check the comparison below could
    // pass with 0 on both sides.
    ASSERT_NE(flow.animationDeadline, 0u);
    const std::uint64_t deadline = flow.animationDeadline;
    flow.notice("a", Screen::Menu);
    EXPECT_EQ(flow.animationDeadline, deadline);
    // The first notice has already changed the screen, so a still one is put in place by hand. The
    // deadline is still the menu's, and the notice has to clear it to 0, which means that no step
    // is due.
    flow.screen = Screen::LoadSlots;
    flow.notice("b", Screen::LoadSlots);
    EXPECT_EQ(flow.animationDeadline, 0u);
}

}  // namespace
}  // namespace kestrin
