// Drawing the title flow's screens: the base picture, the fade of the
// palette, the texts of each screen in their windows, the chooser lines, the
// panel with its switches and clocks, and layout overflow.
#include <gtest/gtest.h>

#include <functional>

#include "formats/dos_clock.h"
#include "title_flow_rig.h"
#include "ui/dialog_format.h"
#include "ui/dialog_windows.h"

namespace kestrin {
namespace {

using test::TitleFlowHost;
using test::TitleFlowRig;
using Screen = VornTitleFlow::Screen;

// The four numbers are edges, not a position and a size: 99, 59, 237, 141 is a window 138 wide and
// 82 high.
VornTextRect renderRect(int left, int top, int right, int bottom) {
    VornTextRect rect;
    rect.left = left;
    rect.top = top;
    rect.right = right;
    rect.bottom = bottom;
    return rect;
}

// Turns the outcome of a call into text, so that a test can compare the whole message or search in
// it. A call that returns normally gives "no error", which makes a missing exception show up as a
// plain mismatch.
std::string renderError(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no error";
}

TEST(TitleFlowRender, fadeScalesTheSixBitPalette) {
    TitleFlowRig rig;
    VornTitleFlow flow(rig.services());
    for (std::uint32_t level : {0u, 64u, 100u, 128u}) {
        flow.fadeLevel = level;
        flow.render(false);
        for (std::size_t k = 0; k < 768; ++k) {
            // Byte k of the rig's palette holds k modulo 256, so the 768 bytes run through all the
            // values three times.
            const unsigned v = std::uint8_t(k);  // the rig's palette
            // The fade works on six-bit values: the byte is divided by 4, scaled by level / 128
            // with the fraction cut off, and multiplied by 4 again. At level 128 the byte passes
            // unchanged, including its two low bits: 255 stays 255, where the formula would give
            // 252.
            const std::uint8_t expected = level == 128 ? std::uint8_t(v) : std::uint8_t(((v / 4) * level / 128) * 4);
            ASSERT_EQ(flow.canvas.palette[k], expected) << "level " << level << " byte " << k;
        }
    }
    flow.fadeLevel = 64;
    flow.render(false);
    // Worked by hand, so the formula above is not checked only against itself: 252 / 4 is 63, 63 *
    // 64 / 128 is 31 after cutting, and 31 * 4 is 124. Halving the byte directly would give 126.
    EXPECT_EQ(flow.canvas.palette[252], 124);
}

TEST(TitleFlowRender, publishesASealedSnapshotAndRaisesTheGenerationOnRequest) {
    TitleFlowRig rig;
    TitleFlowHost host(rig.services());
    VornTitleFlow& flow = *host.flow;
    // The token held here keeps the first frame alive, so the comparisons below cannot be fooled
    // by a new frame at the same address.
    const VornTitleFlow::FrameToken before = flow.token();
    const std::uint64_t generation = flow.generation;
    flow.render(false);
    ASSERT_TRUE(flow.token());
    // Each render publishes a new frame object instead of changing the one already handed out, so
    // whoever holds the old token still has the old picture.
    EXPECT_NE(flow.token(), before);
    EXPECT_EQ(flow.token()->pixels, flow.canvas.pixels);
    EXPECT_FALSE(flow.token()->sealed);
    EXPECT_EQ(flow.generation, generation);
    EXPECT_EQ(flow.inputFrame, before);  // a timer's frame keeps the input frame
    // With true, the picture counts as a new one for input: the generation goes up by one and the
    // input frame is dropped, so the earlier frame no longer stands for what can be acted on.
    flow.render(true);
    EXPECT_EQ(flow.generation, generation + 1);
    EXPECT_EQ(flow.inputFrame, nullptr);
}

TEST(TitleFlowRender, basePicture) {
    struct Case {
        const char* label;
        bool panel;
        Screen screen;
        bool awaitingFirstStep;
        std::uint32_t frameIndex;
        std::uint32_t creditsPage;
        std::uint8_t colour;
    };
    // Fields that a screen should ignore are filled in on purpose. The first case has frame 2 set
    // but must show the background, because no step has been made; the panel has both a frame and
    // a credits page set and must use neither. Frame 2 of the animation has the colour
    // kFirstAnimation + 2, so an index off by one would show.
    const Case cases[] = {
        {"before the first step", false, Screen::Title, true, 2, 0, TitleFlowRig::kBackground},
        {"animation frame", false, Screen::Title, false, 2, 0, TitleFlowRig::kFirstAnimation + 2},
        {"frame 0 is the background", false, Screen::Title, false, 0, 0, TitleFlowRig::kBackground},
        {"credits page", false, Screen::Credits, false, 2, 1, TitleFlowRig::kFirstCredits + 1},
        {"panel", true, Screen::Panel, false, 2, 1, TitleFlowRig::kBackground},
    };
    for (const Case& c : cases) {
        TitleFlowRig rig;
        VornTitleFlow flow(rig.services(c.panel));
        // The state is set field by field and then drawn, which tests render() by itself, without
        // the changes that moving between screens would make.
        flow.screen = c.screen;
        flow.awaitingFirstStep = c.awaitingFirstStep;
        flow.frameIndex = c.frameIndex;
        flow.creditsPage = c.creditsPage;
        flow.render(false);
        EXPECT_EQ(flow.canvas.pixels[0], c.colour) << c.label;
    }
}

TEST(TitleFlowRender, aPictureOutsideItsListIsAnErrorAndKeepsTheCanvas) {
    TitleFlowRig rig;
    VornTitleFlow flow(rig.services());
    const VornTitleFlow::FrameToken before = flow.token();
    flow.screen = Screen::Credits;
    // The rig has two credits pages, 0 and 1, so 2 is the first index past the end; in the same
    // way 3 is the first frame past the last valid one, 2.
    flow.creditsPage = 2;
    EXPECT_THROW(flow.render(false), std::out_of_range);
    flow.screen = Screen::Title;
    flow.awaitingFirstStep = false;
    flow.frameIndex = 3;
    EXPECT_THROW(flow.render(false), std::out_of_range);
    // Back to a valid frame, so that the next exception comes from the missing slot and not from
    // the animation again.
    flow.frameIndex = 1;
    flow.screen = Screen::Overwrite;
    flow.selectedSlot.reset();
    EXPECT_THROW(flow.render(false), std::out_of_range);
    // The three failures happened before anything was published: the token is still the one from
    // before the first of them.
    EXPECT_EQ(flow.token(), before);
}

// The flow shown on `screen` over the plain background (before the first
// animation step), its canvas compared with `expected` drawn on it.
struct TitleScreenCase {
    const char* label;
    bool panel;
    Screen screen;
    // Gets the flow as well as the rig, because some screens need its sprite service or its name
    // input to draw the expected picture.
    std::function<IndexedFrame(const TitleFlowRig&, const VornTitleFlow&, const IndexedFrame&)> expected;
};

TEST(TitleFlowRender, screensDrawTheirTextsInTheirWindows) {
    // Returns a function that makes the picture later, when the case has its own rig. The inner
    // capture is by value because the parameters are gone by then.
    const auto text = [](std::string s, VornTextRect w, VornTextRect b, bool f1, bool f2, bool f3) {
        return [=](const TitleFlowRig& rig, const VornTitleFlow&, const IndexedFrame& base) {
            return VornTitleFlow::text(base, *rig.font, s, w, b, f1, f2, f3);
        };
    };
    const auto ui = [](std::string key, VornTextRect w, VornTextRect b, bool f1, bool f2, bool f3) {
        return [=](const TitleFlowRig& rig, const VornTitleFlow&, const IndexedFrame& base) {
            return VornTitleFlow::text(base, *rig.font, rig.ui(key), w, b, f1, f2, f3);
        };
    };
    // The box for the text lies 8 pixels inside the window on each side: 52 + 8 = 60, 149 + 8 =
    // 157, 268 - 8 = 260 and 198 - 8 = 190. The difficulty text and both name entries share this
    // pair.
    const VornTextRect lowWindow = renderRect(52, 149, 268, 198);
    const VornTextRect lowBox = renderRect(60, 157, 260, 190);
    // Several screens look different in the panel and in the title, so they appear twice. The last
    // argument of the notice is true in the title and false in the panel, and the second flag of
    // the name entry changes in the same way.
    const TitleScreenCase cases[] = {
        {"menu", false, Screen::Menu, ui("WORLD_MENU", renderRect(72, 25, 248, 175), renderRect(80, 33, 240, 167), true, true, false)},
        {"difficulty", false, Screen::Difficulty, ui("DIFFICULTY_TEXT", lowWindow, lowBox, true, true, false)},
        {"panel result", true, Screen::PanelResult,
         text("Saved", renderRect(99, 59, 237, 141), renderRect(107, 67, 229, 133), true, false, true)},
        {"notice", false, Screen::Notice,
         [](const TitleFlowRig& rig, const VornTitleFlow&, const IndexedFrame& base) {
             return drawVornErrorScroll(base, *rig.font, "Saved", true);
         }},
        {"panel notice", true, Screen::Notice,
         [](const TitleFlowRig& rig, const VornTitleFlow&, const IndexedFrame& base) {
             return drawVornErrorScroll(base, *rig.font, "Saved", false);
         }},
        {"failed first save", false, Screen::PublicationFailure,
         [](const TitleFlowRig& rig, const VornTitleFlow&, const IndexedFrame& base) {
             return drawVornErrorScroll(base, *rig.font, "Saved", true);
         }},
        {"quit", true, Screen::ConfirmQuit,
         [](const TitleFlowRig& rig, const VornTitleFlow& flow, const IndexedFrame& base) {
             return drawVornConfirm(base, *rig.font, rig.ui("CONFIRM_QUIT"), false, flow.services.drawSprite, false,
                                    false);
         }},
        {"question", true, Screen::ConfirmVavura,
         [](const TitleFlowRig& rig, const VornTitleFlow& flow, const IndexedFrame& base) {
             return drawVornConfirm(base, *rig.font, rig.ui("MR_VAVURA"), false, flow.services.drawSprite, false,
                                    false);
         }},
        {"name entry", false, Screen::NameEntry,
         [=](const TitleFlowRig& rig, const VornTitleFlow& flow, const IndexedFrame& base) {
             VornTextRenderOptions options = VornTitleFlow::textOptions(lowWindow, lowBox, true, true, false);
             return flow.nameInput.render(base, *rig.font, rig.ui("NAME_PROMPT"), options);
         }},
        {"panel name entry", true, Screen::NameEntry,
         [=](const TitleFlowRig& rig, const VornTitleFlow& flow, const IndexedFrame& base) {
             VornTextRenderOptions options = VornTitleFlow::textOptions(lowWindow, lowBox, true, false, false);
             return flow.nameInput.render(base, *rig.font, rig.ui("NAME_PROMPT"), options);
         }},
    };
    for (const TitleScreenCase& c : cases) {
        TitleFlowRig rig;
        VornTitleFlow flow(rig.services(c.panel));
        flow.fadeLevel = 128;
        // Set for every case, though just some screens show them; a screen that drew the notice or
        // the name where it should not would differ from its expected picture.
        flow.noticeText = "Saved";
        flow.nameInput.text = "Bo";
        flow.screen = c.screen;
        flow.render(false);
        // The expected picture starts from the plain background, which is right because a new flow
        // has not made its first animation step.
        const IndexedFrame expected = c.expected(rig, flow, flow.services.background);
        EXPECT_EQ(flow.canvas.pixels, expected.pixels) << c.label;
        // Without this, a screen that draws nothing would pass whenever its expected picture was
        // empty too.
        EXPECT_NE(flow.canvas.pixels, flow.services.background.pixels) << c.label;
    }
}

TEST(TitleFlowRender, buttonSpritesOfTheDialogAreDrawn) {
    TitleFlowRig rig;
    VornTitleFlow flow(rig.services());
    flow.screen = Screen::Menu;
    // Forgets the sprites recorded so far, so the list below holds those of this one render.
    rig.sprites.clear();
    flow.render(false);
    const std::string sprite = rig.ui("TITLE_BUTTONS");
    // Each record is the sprite's name, its frame and its position. The four buttons use every
    // second frame, 0 to 6, and stand 22 rows apart, from 70 to 136.
    EXPECT_EQ(rig.sprites, (std::vector<std::string>{sprite + " 0 110,70", sprite + " 2 110,92",
                                                     sprite + " 4 110,114", sprite + " 6 110,136"}));
}

TEST(TitleFlowRender, otherWindowGrowsByARowPerEnding) {
    for (int rows = 0; rows <= 3; ++rows) {
        TitleFlowRig rig;
        VornTitleFlow::Services services = rig.services();
        // The endings are added one after another: 1 row means the first is won, 2 rows the first
        // two and 3 rows all of them.
        services.umbraneWon = rows >= 1;
        services.hollinWon = rows >= 2;
        services.worldWon = rows >= 3;
        VornTitleFlow flow(std::move(services));
        flow.fadeLevel = 128;
        flow.screen = Screen::Other;
        rig.sprites.clear();
        flow.render(false);
        // The number grows with the window, 25 for each ending: 67, 92, 117 and 142.
        const std::string label = std::to_string(67 + 25 * rows);
        const std::string options = vornDialogFormat(rig.ui("OPTIONS_TEMPLATE"), {rig.ui("WORLD_LABEL"), label});
        // Checks that the template pads the number to three digits, so 67 must appear as 067 while
        // 142 needs no zero.
        ASSERT_NE(options.find(std::string(3 - label.size(), '0') + label), std::string::npos) << options;
        const IndexedFrame expected =
            VornTitleFlow::text(flow.services.background, *rig.font, options, renderRect(72, 25, 248, 125 + 25 * rows),
                                renderRect(80, 33, 240, 117 + 25 * rows), true, true, false);
        EXPECT_EQ(flow.canvas.pixels, expected.pixels) << rows;
        // Two buttons are there from the start, and each ending adds one.
        EXPECT_EQ(rig.sprites.size(), std::size_t(2 + rows)) << rows;
    }
}

// Slots: 0 empty, 3 "Ann" (levels 9 and 12, the harder difficulty), 4 an
// empty party, 6 older, 7 failed, 8 ready without a name.
TitleFlowRig chooserRig() {
    TitleFlowRig rig;
    VornSaveFile::Slot ann = test::titleReadySlot("Ann");
    VornSaveSnapshot& snapshot = *ann.snapshot;
    // A level is the permanent part plus the temporary part: member 0 has 7 + 2 = 9 and member 4
    // has 12 + 0 = 12. The chooser shows the highest, 12.
    snapshot.roster[0].levelPermanent = 7;
    snapshot.roster[0].levelTemporary = 2;
    snapshot.roster[4].levelPermanent = 12;
    snapshot.roster[4].levelTemporary = 0;
    // Higher than both members, so a chooser that looked through the whole roster instead of the
    // party would show 20.
    snapshot.roster[5].levelPermanent = 20;  // not in the party
    snapshot.party.members = std::vector<std::uint8_t>{0, 4};
    snapshot.journey->context->difficulty = VornDifficulty::Warrior;
    rig.slots[3] = ann;
    VornSaveFile::Slot nobody = test::titleReadySlot("Nobody");
    // With nobody in the party there is no highest level to take, and the line must show 0.
    nobody.snapshot->party.members = std::vector<std::uint8_t>{};
    nobody.snapshot->journey->context->difficulty = VornDifficulty::Adventurer;
    rig.slots[4] = nobody;
    rig.slots[6] = test::titleBadSlot(VornSaveFile::Slot::Older, "older");
    rig.slots[7] = test::titleBadSlot(VornSaveFile::Slot::Failed, "failed");
    rig.slots[8] = test::titleReadySlot("x");
    // The slot can still be read but has no name to show, so it is listed as unavailable like the
    // older and the failed one.
    rig.slots[8].snapshot->name.reset();
    return rig;
}

TEST(TitleFlowRender, chooserLines) {
    for (const std::optional<std::uint32_t> selected : {std::optional<std::uint32_t>(3), std::optional<std::uint32_t>()}) {
        TitleFlowRig rig = chooserRig();
        VornTitleFlow flow(rig.services());
        flow.fadeLevel = 128;
        // Brings the rig's slots into the flow; the chooser text is made from them.
        flow.newSlots();
        flow.selectedSlot = selected;
        flow.screen = Screen::LoadSlots;
        rig.sprites.clear();
        flow.render(false);

        const auto details = [&](const char* letter, const char* level) {
            return vornDialogFormat(rig.ui("SLOT_DETAILS"), {letter, level});
        };
        const std::string empty = rig.ui("EMPTY_SLOT");
        // The template takes 32 arguments: the label, then a colour, a name and the details for
        // each of the ten slots, and the file name at the end. Their order must follow the
        // template.
        std::vector<std::string> arguments{rig.ui("LOAD_LABEL")};
        const std::vector<std::string> lines[10] = {
            {empty, ""}, {empty, ""}, {empty, ""}, {"Ann", details("W", "12")}, {"Nobody", details("A", "0")},
            {empty, ""}, {"Unavailable", ""}, {"Unavailable", ""}, {"Unavailable", ""}, {empty, ""}};
        for (std::uint32_t s = 0; s < 10; ++s) {
            // An empty choice compares unequal to every number, so without a selection all ten
            // lines get colour 0.
            arguments.push_back(selected == s ? "15" : "0");
            arguments.insert(arguments.end(), lines[s].begin(), lines[s].end());
        }
        // File numbers start at 1 and slots at 0, so slot 3 gives 4 and the name contains S04.
        // Without a selection the argument is empty but must still be passed, to keep the count.
        arguments.push_back(selected ? vornDialogFormat(rig.ui("DOS_FILE_PATTERN"), {"4"}) : "");
        const std::string expected = vornDialogFormat(rig.ui("CHOOSER"), arguments);
        EXPECT_EQ(flow.chooserText(), expected);
        if (selected) { EXPECT_NE(expected.find("S04"), std::string::npos); }

        // Here the box is not inset evenly: it ends 20 pixels before the window's right edge,
        // against 8 on the other sides.
        const IndexedFrame picture = VornTitleFlow::text(flow.services.background, *rig.font, expected,
                                                         renderRect(27, 6, 207, 142), renderRect(35, 14, 187, 134),
                                                         true, true, true);
        EXPECT_EQ(flow.canvas.pixels, picture.pixels);
        const std::string sprite = rig.ui("CHOOSER_SPRITES");
        EXPECT_EQ(rig.sprites, (std::vector<std::string>{sprite + " 4 39,26", sprite + " 0 187,26",
                                                         sprite + " 2 187,111", sprite + " 5 132,123"}));
    }
}

TEST(TitleFlowRender, chooserNamesAreDrawnLiterally) {
    TitleFlowRig rig;
    // The string is split because a hexadecimal escape takes in all the hex digits that follow:
    // written together, the b would become part of the escape.
    rig.slots[0] = test::titleReadySlot("A\x0A" "b");
    VornTitleFlow flow(rig.services());
    flow.newSlots();
    EXPECT_NE(flow.chooserText().find(vornLiteralText("A\x0A" "b")), std::string::npos);
    // The raw name must not reach the template, where its line feed would be read as layout and
    // push the other lines out of place.
    EXPECT_EQ(flow.chooserText().find("A\x0A" "b"), std::string::npos);
}

TEST(TitleFlowRender, overwriteQuestionNamesTheSave) {
    // Slot 6 holds an older save and slot 8 a ready one without a name; neither has a name to
    // give, so both get the same general words.
    const std::pair<std::uint32_t, const char*> cases[] = {{3, "Ann"}, {6, "older Kestrin save"}, {8, "older Kestrin save"}};
    for (const auto& [slot, name] : cases) {
        for (bool panel : {false, true}) {
            TitleFlowRig rig = chooserRig();
            VornTitleFlow flow(rig.services(panel));
            flow.fadeLevel = 128;
            flow.newSlots();
            flow.selectedSlot = slot;
            // No render() follows, because changing the screen draws it too. The slot must be
            // selected before this, since drawing the question without one throws.
            flow.setScreen(Screen::Overwrite);
            const std::string question = vornDialogFormat(rig.ui("OVERWRITE_CONFIRM"), {name});
            const IndexedFrame expected = drawVornConfirm(flow.services.background, *rig.font, question, false,
                                                          flow.services.drawSprite, !panel, true);
            EXPECT_EQ(flow.canvas.pixels, expected.pixels) << name << panel;
        }
    }
}

// The panel text as the flow should lay it out for these switch words.
IndexedFrame panelPicture(const TitleFlowRig& rig, const VornTitleFlow& flow, std::vector<std::string> words) {
    const std::string switches = vornDialogFormat(rig.ui("PANEL_BUTTON_TEXT"), words);
    // The switch words are put into their own template first, and the result becomes one argument
    // of the panel text. The save's name is made literal, so characters in it cannot act as
    // layout.
    const std::string text = vornDialogFormat(rig.ui("PANEL_TEXT"), {switches, vornLiteralText(flow.services.currentName)});
    const VornTextRect window = renderRect(40, 30, 280, 150);
    const VornTextRect box = renderRect(48, 38, 272, 142);
    const IndexedFrame first = VornTitleFlow::text(flow.services.background, *rig.font, text, window, box, true, false, true);
    // The text is drawn twice, the second time over the first picture and with the first flag off,
    // so the second pass must start from the result of the first and not from the background.
    return VornTitleFlow::text(first, *rig.font, text, window, box, false, false, true);
}

TEST(TitleFlowRender, panelSwitchesWithCaptionsForcedOnWithoutSpeech) {
    TitleFlowRig rig;
    VornTitleFlow::Services services = rig.services(true);
    services.currentName = "Bo";
    VornTitleFlow flow(std::move(services));
    // Building the flow draws the panel once, so the sprites of that picture are dropped before
    // counting.
    rig.sprites.clear();
    // Captions and speech are both given as off, which the flow does not accept: it stores
    // captions as 1, and the words drawn are on, off, on, off.
    flow.soundOptions({1, 0, 0, 0});
    EXPECT_EQ(flow.services.soundOptions, (VornSoundOptions{1, 0, 1, 0}));
    const std::string on = rig.ui("PANEL_ON");
    const std::string off = rig.ui("PANEL_OFF");
    EXPECT_EQ(flow.canvas.pixels, panelPicture(rig, flow, {on, off, on, off}).pixels);
    EXPECT_EQ(rig.sprites.size(), 9u);
    EXPECT_EQ(rig.sprites.front(), rig.ui("PANEL_SPRITES") + " 0 40,170");
}

TEST(TitleFlowRender, panelSwitchWordsAreCutToTheTemplatesArguments) {
    TitleFlowRig rig;
    fixtures::RussianDosModuleWriter russian;
    // The button template here has two places, while the flow has four switch words to offer.
    russian.setText("PANEL_ON", "+").setText("PANEL_OFF", "-").setText("PANEL_BUTTON_TEXT", "%s/%s");
    russian.setText("PANEL_TEXT", "%s %s");
    russian.code.windows[23] = {40, 30, 240, 120};
    // The texts are replaced before rig.services() is called, so that the flow is built with the
    // two-place template.
    rig.texts = std::make_unique<VornDosText>(rig.module.build(), russian.build());
    // If the template were read with another number of arguments, the comparison below would test
    // nothing, so the test stops here.
    ASSERT_EQ(rig.texts->arguments("PANEL_BUTTON_TEXT"), "s,s");
    VornTitleFlow flow(rig.services(true));
    flow.soundOptions({0, 1, 0, 1});
    // Two words: sound effects and music; the captions and speech words are dropped.
    EXPECT_EQ(flow.canvas.pixels, panelPicture(rig, flow, {"-", "+"}).pixels);
}

TEST(TitleFlowRender, panelClocksSplitTheClockValue) {
    TitleFlowRig rig;
    VornTitleFlow::Services services = rig.services(true);
    // 13:05 in the afternoon is 47100 seconds since midnight, and three days and seven seconds of
    // play are 259207 seconds.
    const std::uint32_t civil = 13 * 3600 + 5 * 60;
    const std::uint32_t play = 3 * 86400 + 7;
    // The upper 32 bits carry the play time and the lower 32 the time of day. The play time is
    // widened before the shift, because shifting a 32-bit value by 32 is undefined.
    services.panelClocks = [=] { return (std::uint64_t(play) << 32) | civil; };
    VornTitleFlow flow(std::move(services));
    const std::string on = rig.ui("PANEL_ON");
    const IndexedFrame panel = panelPicture(rig, flow, {on, on, rig.ui("PANEL_OFF"), on});
    // The clocks are not part of the panel until the flow is told to show them, although their
    // service is already there.
    EXPECT_EQ(flow.canvas.pixels, panel.pixels);
    flow.clocksShown = true;
    flow.render(false);
    const std::string clocks = vornDialogFormat(
        rig.ui("PANEL_CLOCKS"), {vornPanelCivilTime(civil, rig.ui("CLOCK_AM"), rig.ui("CLOCK_PM")), vornPanelPlayTime(play)});
    const VornTextRect whole = renderRect(0, 0, 320, 200);
    // The clocks are drawn over the finished panel, with the whole 320 by 200 screen as both
    // window and box.
    EXPECT_EQ(flow.canvas.pixels, VornTitleFlow::text(panel, *rig.font, clocks, whole, whole, false, true, false).pixels);

    // Taking the service away while the clocks are shown makes the next render fail with a clear
    // message instead of calling an empty function.
    flow.services.panelClocks = nullptr;
    EXPECT_EQ(renderError([&] { flow.render(false); }), "Missing panel wall clock");
}

// The result box's own layout refuses a seventh line; the screen, whose
// text names a save, shows what fits with dots after it.
TEST(TitleFlowRender, aResultTooLongForItsWindowIsAnOverflowThatTheResultScreenCuts) {
    TitleFlowRig rig;
    TitleFlowHost host(rig.services(true));
    VornTitleFlow& flow = *host.flow;
    const VornTextRect window = renderRect(99, 59, 237, 141);
    const VornTextRect box = renderRect(107, 67, 229, 133);
    // Six lines fit the result box; a seventh does not.
    const std::string six = "L1\nL2\nL3\nL4\nL5\nL6";
    flow.panelResult(six, true);
    EXPECT_EQ(flow.screen, Screen::PanelResult);
    const IndexedFrame base = flow.services.background;
    EXPECT_EQ(flow.canvas.pixels, VornTitleFlow::text(base, *rig.font, six, window, box, true, false, true).pixels);
    // Laying out the text directly gives no help with a seventh line: it throws, and the message
    // names the box's corner, 107,67, and the text that was left over.
    const std::string message =
        renderError([&] { VornTitleFlow::text(base, *rig.font, six + "\nL7", window, box, true, false, true); });
    EXPECT_EQ(message.rfind("Original dialog layout overflow at 107,67: ", 0), 0u) << message;
    EXPECT_NE(message.find("L7; write position "), std::string::npos) << message;

    // Captures just the output of the overlong result, so the log searched below cannot hold text
    // from earlier steps.
    testing::internal::CaptureStderr();
    flow.panelResult(six + "\nL7", true);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(flow.screen, Screen::PanelResult);
    // The six lines that fit are kept and the dots follow the last of them, L6, so they need no
    // line of their own.
    EXPECT_EQ(flow.canvas.pixels,
              VornTitleFlow::text(base, *rig.font, six + "...", window, box, true, false, true).pixels);
    // What the screen cuts is not lost: the log has the full text, including the seventh line.
    EXPECT_NE(log.find(six + "\nL7"), std::string::npos) << log;
}

}  // namespace
}  // namespace kestrin
