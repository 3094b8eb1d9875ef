// The title flow as the in-game control panel: its keys and the hidden clock
// sequence, the sound switches, loading and saving with their refusals, the
// quit and "MR_VAVURA" confirmations and the result of a save.
#include <gtest/gtest.h>

#include "title_flow_rig.h"

namespace kestrin {
namespace {

using test::TitleFlowHost;
using test::TitleFlowRig;
using Screen = VornTitleFlow::Screen;
using Kind = VornSessionEntry::Kind;

// Panel buttons by key: a effects, c music, d load, e save, f save-as,
// h quit, i captions, j speech, k the "MR_VAVURA" question.
TitleFlowHost panelHost(TitleFlowRig& rig, const std::function<void(VornTitleFlow::Services&)>& adjust = {}) {
    // The argument asks the rig for the services of the in-game panel; without it the flow starts
    // as the title.
    VornTitleFlow::Services services = rig.services(true);
    // A fixed clock value keeps the picture the same from run to run once the clocks are shown.
    services.panelClocks = [] { return std::uint64_t(0); };
    // This runs after the defaults are set and before the flow is built, so a test can replace any
    // service, and the flow already starts with the replacement.
    if (adjust) adjust(services);
    return TitleFlowHost(std::move(services));
}

TEST(TitleFlowPanel, startsOnThePanelFullyFadedIn) {
    TitleFlowRig rig;
    TitleFlowHost host = panelHost(rig);
    VornTitleFlow& flow = *host.flow;
    EXPECT_EQ(flow.screen, Screen::Panel);
    EXPECT_EQ(flow.fadeLevel, 128u);
    EXPECT_TRUE(host.accepting());
    const DialogInput input = flow.dialog();
    EXPECT_TRUE(input.anyKey && input.rawKeys);
    // A click outside the buttons arrives as key 0, which is the key the "outside click" case
    // below uses to close the panel.
    EXPECT_EQ(input.outsideKey, 0u);
    EXPECT_STREQ(input.name, "PANEL");
    // One hit for each of the keys a, c, d, e, f, h, i, j and k; frame 0 below is the picture of a
    // button that is not pressed.
    ASSERT_EQ(input.hits.size(), 9u);
    for (const DialogHit& hit : input.hits) {
        ASSERT_TRUE(hit.sprite);
        EXPECT_EQ(hit.sprite->frame, 0u);
    }
}

TEST(TitleFlowPanel, clockSequenceAndClosingKeys) {
    struct Case {
        const char* label;
        std::vector<InputAction> actions;
        bool retired;
        bool clocks;
        std::uint32_t sequence;
    };
    // The sequence value gathers the letters found so far: g, o, r ends at 3 with the panel still
    // open, while g, o, b, r ends at 7 with the clocks shown. A letter out of order, such as b
    // straight after g, closes the panel like an unknown key and puts the value back to 0. Case
    // does not matter, and an action that is no key leaves the panel as it was.
    const Case cases[] = {
        {"g o b r", {DialogKeyAction{'g'}, DialogKeyAction{'o'}, DialogKeyAction{'b'}, DialogKeyAction{'r'}}, false,
         true, 7},
        {"upper case", {DialogKeyAction{'G'}, DialogKeyAction{'O'}, DialogKeyAction{'B'}, DialogKeyAction{'R'}}, false,
         true, 7},
        {"g b", {DialogKeyAction{'g'}, DialogKeyAction{'b'}}, true, false, 0},
        {"o first", {DialogKeyAction{'o'}}, true, false, 0},
        {"g o r", {DialogKeyAction{'g'}, DialogKeyAction{'o'}, DialogKeyAction{'r'}}, false, false, 3},
        {"other key", {DialogKeyAction{'x'}}, true, false, 0},
        {"outside click", {DialogKeyAction{0}}, true, false, 0},
        {"escape", {DialogKeyAction{'g'}, DialogKeyAction{27}}, true, false, 0},
        {"cancel", {CancelInteractionAction{}}, true, false, 0},
        {"other action", {AcknowledgeAction{}}, false, false, 0},
    };
    for (const Case& c : cases) {
        TitleFlowRig rig;
        TitleFlowHost host = panelHost(rig);
        VornTitleFlow& flow = *host.flow;
        std::optional<IndexedFrame> last;
        // Each answer replaces the one before it, so what is checked below is the answer to the
        // final action of the case.
        for (const InputAction& action : c.actions) last = host.act(action);
        EXPECT_EQ(flow.retired, c.retired) << c.label;
        EXPECT_EQ(flow.clocksShown, c.clocks) << c.label;
        EXPECT_EQ(flow.clockSequence, c.sequence) << c.label;
        EXPECT_EQ(last.has_value(), c.clocks) << c.label;  // only showing the clocks answers a frame
        EXPECT_EQ(flow.screen, Screen::Panel) << c.label;
        if (c.retired) { EXPECT_EQ(flow.inputFrame, nullptr) << c.label; }
    }
}

TEST(TitleFlowPanel, soundSwitches) {
    struct Case {
        const char* label;
        std::uint32_t key;
        VornSoundOptions before;
        VornSoundOptions after;
    };
    // The four numbers are effects, music, captions and speech. Captions and speech may not both
    // be off: switching speech off turns captions from 0 to 1, and the captions button changes
    // nothing while speech is off. Switching speech on again leaves the captions on.
    const Case cases[] = {
        {"effects", 'a', {1, 1, 0, 1}, {0, 1, 0, 1}},
        {"music", 'c', {1, 1, 0, 1}, {1, 0, 0, 1}},
        {"captions", 'i', {1, 1, 0, 1}, {1, 1, 1, 1}},
        {"captions off", 'i', {1, 1, 1, 1}, {1, 1, 0, 1}},
        {"speech off turns captions on", 'j', {1, 1, 0, 1}, {1, 1, 1, 0}},
        {"captions stay on without speech", 'i', {1, 1, 1, 0}, {1, 1, 1, 0}},
        {"speech on", 'j', {1, 1, 1, 0}, {1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        TitleFlowRig rig;
        TitleFlowHost host = panelHost(rig, [&](VornTitleFlow::Services& s) { s.soundOptions = c.before; });
        const std::uint64_t generation = host.flow->generation;
        EXPECT_TRUE(host.key(c.key)) << c.label;
        EXPECT_EQ(host.flow->services.soundOptions, c.after) << c.label;
        // The flow records the button's index in the panel, not its key. It is set, and the
        // generation goes up by one, even in the case where the options stay as they were.
        EXPECT_EQ(host.flow->changedOption, VornTitleFlow::buttonIndex(*rig.texts, "PANEL", c.key)) << c.label;
        EXPECT_EQ(host.flow->generation, generation + 1) << c.label;
    }
}

TEST(TitleFlowPanel, loadAndSaveRefusals) {
    struct Case {
        const char* label;
        std::uint32_t key;
        bool inCombat, savingAllowed, saveRestricted, saved;
        Screen screen;
        std::string notice;  // a UI key, or the text itself for the reason
    };
    // The cases fix the order of the refusals. Combat comes before the restricted place, as "save
    // in combat" has both and names combat; the general reason comes before it too, as "save not
    // allowed" shows. A restricted place stops saving but not loading, and loading also needs a
    // save to be there.
    const Case cases[] = {
        {"load in combat", 'd', true, true, false, true, Screen::Notice, "NO_LOADING_IN_COMBAT"},
        {"load not allowed", 'd', false, false, false, true, Screen::Notice, "reason"},
        {"load, restricted place", 'd', false, true, true, true, Screen::LoadSlots, ""},
        {"load without saves", 'd', false, true, false, false, Screen::Notice, "NO_SAVES"},
        {"save in combat", 'e', true, true, true, true, Screen::Notice, "NO_SAVING_IN_COMBAT"},
        {"save not allowed", 'e', false, false, true, true, Screen::Notice, "reason"},
        {"save restricted", 'e', false, true, true, true, Screen::Notice, "SAVE_RESTRICTED"},
        {"save-as restricted", 'f', false, true, true, true, Screen::Notice, "SAVE_RESTRICTED"},
        {"save-as", 'f', false, true, false, false, Screen::SaveSlots, ""},
    };
    for (const Case& c : cases) {
        TitleFlowRig rig;
        if (c.saved) rig.slots[2] = test::titleReadySlot("Ann");
        TitleFlowHost host = panelHost(rig, [&](VornTitleFlow::Services& s) {
            s.inCombat = c.inCombat;
            s.savingAllowed = c.savingAllowed;
            s.saveRestricted = c.saveRestricted;
            s.unavailableReason = "reason";
        });
        EXPECT_TRUE(host.key(c.key)) << c.label;
        EXPECT_EQ(host.flow->screen, c.screen) << c.label;
        if (c.screen == Screen::Notice) {
            // The unavailable reason is already text, so it is compared as it stands; the other
            // notices are keys that must be looked up.
            EXPECT_EQ(host.flow->noticeText, c.notice == "reason" ? "reason" : rig.ui(c.notice)) << c.label;
            EXPECT_EQ(host.flow->noticeReturn, Screen::Panel) << c.label;
            // A key with no meaning of its own is enough to leave a notice.
            host.key('x');
            EXPECT_EQ(host.flow->screen, Screen::Panel) << c.label;
        }
    }
}

TEST(TitleFlowPanel, loadingFromThePanel) {
    TitleFlowRig rig;
    rig.slots[2] = test::titleReadySlot("Ann");
    TitleFlowHost host = panelHost(rig);
    VornTitleFlow& flow = *host.flow;
    // Leftovers from an earlier visit: opening the load chooser must drop both the selected slot
    // and the typed name, or they would show up in the new choice.
    flow.selectedSlot = 4;
    flow.nameInput.text = "Old";
    host.key('d');
    EXPECT_EQ(flow.screen, Screen::LoadSlots);
    EXPECT_FALSE(flow.selectedSlot);
    EXPECT_EQ(flow.nameInput.text, "");
    EXPECT_FALSE(flow.panelSaveAs);
    host.key(27);
    EXPECT_EQ(flow.screen, Screen::Panel);
    // The same letter means different things by screen: d opens the chooser from the panel, then e
    // picks slot 2 there, though on the panel it would save.
    host.keys("de\r");  // load, slot 2, choose
    ASSERT_TRUE(flow.pendingEntry);
    EXPECT_EQ(flow.pendingEntry->kind, Kind::LoadSlot);
    EXPECT_EQ(flow.pendingEntry->slot, 2u);
    // A failed load takes back the pending entry, and its notice leads to the chooser, so the
    // player can pick another slot.
    flow.loadFailure("Broken");
    EXPECT_FALSE(flow.pendingEntry);
    EXPECT_EQ(flow.noticeReturn, Screen::LoadSlots);
}

TEST(TitleFlowPanel, saveIntoTheCurrentSlotReturnsToThePanel) {
    TitleFlowRig rig;
    TitleFlowHost host = panelHost(rig, [](VornTitleFlow::Services& s) {
        // With a current slot known, e asks for the save at once under the current name, with no
        // chooser, name entry or overwrite question.
        s.currentSlot = 6;
        s.currentName = "Current";
    });
    VornTitleFlow& flow = *host.flow;
    host.key('e');
    ASSERT_TRUE(flow.pendingEntry);
    EXPECT_EQ(flow.pendingEntry->kind, Kind::PanelSave);
    EXPECT_EQ(flow.pendingEntry->slot, 6u);
    EXPECT_EQ(flow.pendingEntry->name, "Current");
    EXPECT_FALSE(flow.panelSaveAs);
    EXPECT_EQ(flow.screen, Screen::Panel);
    // The flow does not save by itself: it leaves a pending entry, stays on the panel and waits
    // until it is told the result, which also clears the entry.
    flow.panelResult("Saved", true);
    EXPECT_FALSE(flow.pendingEntry);
    EXPECT_EQ(flow.screen, Screen::PanelResult);
    EXPECT_EQ(flow.noticeText, "Saved");
    host.open();
    host.key('x');
    EXPECT_EQ(flow.screen, Screen::Panel);
}

TEST(TitleFlowPanel, saveWithoutACurrentSlotOpensSaveAsAndItsResultReturnsThere) {
    TitleFlowRig rig;
    TitleFlowHost host = panelHost(rig);
    VornTitleFlow& flow = *host.flow;
    host.key('e');
    EXPECT_EQ(flow.screen, Screen::SaveSlots);
    EXPECT_TRUE(flow.panelSaveAs);
    // Opening the chooser reads the slots once; the count is compared again after the save.
    EXPECT_EQ(rig.slotReads, 1);
    host.keys("g\r");  // slot 4, empty
    EXPECT_EQ(flow.screen, Screen::NameEntry);
    host.type("Bo");
    host.key(13);
    ASSERT_TRUE(flow.pendingEntry);
    EXPECT_EQ(flow.pendingEntry->kind, Kind::PanelSave);
    EXPECT_EQ(flow.pendingEntry->slot, 4u);
    EXPECT_EQ(flow.pendingEntry->name, "Bo");

    // The new current slot is told before the result. It is still slot 4 at the end of the test,
    // after a later save has failed.
    flow.panelCurrent(4, "Bo");
    flow.panelResult("Saved", true);
    EXPECT_EQ(rig.slotReads, 2);  // the chooser shows the new save
    EXPECT_EQ(flow.screen, Screen::PanelResult);
    EXPECT_EQ(flow.noticeReturn, Screen::SaveSlots);
    host.open();
    host.key('x');
    EXPECT_EQ(flow.screen, Screen::SaveSlots);
    host.key(27);
    EXPECT_EQ(flow.screen, Screen::Panel);

    // A failed save is a notice with the same way back.
    flow.panelResult("Disk full", false);
    EXPECT_EQ(flow.screen, Screen::Notice);
    EXPECT_EQ(flow.noticeReturn, Screen::SaveSlots);
    EXPECT_EQ(flow.services.currentSlot, 4u);
}

TEST(TitleFlowPanel, nameEntryInThePanelGoesBackToTheSaveChooser) {
    TitleFlowRig rig;
    TitleFlowHost host = panelHost(rig);
    host.keys("fg\r");
    ASSERT_EQ(host.flow->screen, Screen::NameEntry);
    // Escape goes back one step, to the chooser, and not all the way to the panel.
    host.key(27);
    EXPECT_EQ(host.flow->screen, Screen::SaveSlots);
}

TEST(TitleFlowPanel, confirmations) {
    struct Case {
        const char* label;
        std::uint32_t button;
        std::uint32_t answer;
        std::optional<Kind> entry;
        Screen screen;
    };
    // Yes leaves an entry and keeps the question on the screen, since leaving is up to whoever
    // takes the entry. Escape counts as no, and a key that is neither answer leaves the question
    // open without an entry. Upper case Y is taken like y.
    const Case cases[] = {
        {"quit yes", 'h', 'y', Kind::Quit, Screen::ConfirmQuit},
        {"quit no", 'h', 'n', std::nullopt, Screen::Panel},
        {"quit escape", 'h', 27, std::nullopt, Screen::Panel},
        {"quit other key", 'h', 'x', std::nullopt, Screen::ConfirmQuit},
        {"question yes", 'k', 'Y', Kind::VaDovezi, Screen::ConfirmVavura},
        {"question no", 'k', 'n', std::nullopt, Screen::Panel},
    };
    for (const Case& c : cases) {
        TitleFlowRig rig;
        TitleFlowHost host = panelHost(rig);
        host.key(c.button);
        host.key(c.answer);
        EXPECT_EQ(host.flow->screen, c.screen) << c.label;
        // This must stop the test on a mismatch, because the next line reads through the pending
        // entry.
        ASSERT_EQ(host.flow->pendingEntry.has_value(), c.entry.has_value()) << c.label;
        if (c.entry) { EXPECT_EQ(host.flow->pendingEntry->kind, *c.entry) << c.label; }
    }
}

}  // namespace
}  // namespace kestrin
