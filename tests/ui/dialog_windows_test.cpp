// The common windows drawn over a base frame and compared with pictures the
// test paints itself: the text rendered into boxes written down here and the
// sprite blocks at the positions written down here.
#include "ui/dialog_windows.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "support/host/thrown_message.h"
#include "support/ui/dialog_pictures.h"
#include "support/ui/dialog_texts.h"
#include "ui/dialog_layouts.h"

namespace kestrin {
namespace {

using test::DialogSpriteCall;
using test::dialogBaseFrame;
using test::dialogBlocks;
using test::dialogDosText;
using test::dialogFont;
using test::padded;
using test::sameFrame;
using test::thrownBy;

// Edges in screen pixels. The cases fill this by position, so the order left, top, right, bottom
// must stay.
struct WindowsBox {
    int left, top, right, bottom;
};

// An empty {} in a case means these defaults. The cases set the flags by position: {true, false,
// true} turns on pageAtBottom, not secondColours.
struct WindowsStyle {
    bool window = true;
    bool secondColours = false;
    bool pageAtBottom = false;
};

// The text in the original font in a window, as the test expects it drawn;
// the text box lies 8 pixels inside the window box.
IndexedFrame windowsText(const IndexedFrame& base, const std::string& text, WindowsBox windowBox, WindowsBox textBox,
                         WindowsStyle style = {}) {
    // The text box is written down separately in each case and is only checked here; the drawing
    // below uses the window box alone. For example {50, 112, 266, 148} must go with {58, 120, 258,
    // 140}. A mismatch fails the test but the text is still rendered.
    EXPECT_EQ((std::vector<int>{textBox.left, textBox.top, textBox.right, textBox.bottom}),
              (std::vector<int>{windowBox.left + 8, windowBox.top + 8, windowBox.right - 8, windowBox.bottom - 8}));
    // The helper takes pageAtBottom before secondColours, the reverse of their order in
    // WindowsStyle. All three are bools, so swapping them would compile.
    const VornTextRenderOptions options = test::dialogWindowOptions(
        windowBox.left, windowBox.top, windowBox.right, windowBox.bottom, style.window, style.pageAtBottom,
        style.secondColours);
    // Only the first page is compared; at() throws if the renderer gave none.
    return VornTextRenderer(dialogFont()).render(base, text, options).frames.at(0);
}

// The frame is taken by value, so the caller's base stays as it was. Blocks are painted in list
// order, and a later one covers an earlier one where they overlap.
IndexedFrame windowsWithBlocks(IndexedFrame frame, const std::vector<DialogSpriteCall>& blocks) {
    for (const DialogSpriteCall& b : blocks) test::paintDialogBlock(frame, b.name, b.frame, b.x, b.y);
    return frame;
}

struct WindowCase {
    const char* label;
    // Draws the window under test. The second argument is the sprite drawer, which the lambdas for
    // windows without buttons leave unused.
    std::function<IndexedFrame(const IndexedFrame&, const SpriteCallback&)> draw;
    // The text as it reaches the renderer, control codes and padding included.
    std::string text;
    WindowsBox windowBox;
    WindowsBox textBox;
    WindowsStyle style;
    // In the order the window must ask for them: the list is compared with the recorded calls as
    // well as painted. An empty list means no call may be made.
    std::vector<DialogSpriteCall> sprites;
};

TEST(DialogWindows, eachWindowDrawsItsTextAndButtonsAtTheirPlaces) {
    const VornDosText& dos = dialogDosText();
    const VornFontFormat& font = dialogFont();
    const std::string message = "Choose wisely";
    // The lambdas hold dos, font and message by reference, so the table must not outlive this
    // test's locals.
    const std::vector<WindowCase> cases{
        {"dismiss", [&](const IndexedFrame& f, const SpriteCallback& d) { return drawVornDismiss(dos, f, font, d); },
         padded("DISMISS_PROMPT", "Dismiss?"), {50, 112, 266, 148}, {58, 120, 258, 140}, {},
         {{"esc.icn", 0, 225, 120}}},
        {"exchange", [&](const IndexedFrame& f, const SpriteCallback& d) { return drawVornExchange(dos, f, font, d); },
         padded("EXCHANGE_WITH_WHOM", "Exchange?"), {50, 112, 266, 148}, {58, 120, 258, 140}, {},
         {{"esc.icn", 0, 225, 120}}},
        {"element", [&](const IndexedFrame& f, const SpriteCallback& d) { return drawVornElement(dos, f, font, d); },
         padded("WHICH_ELEMENT2", "Element?"), {50, 71, 182, 129}, {58, 79, 174, 121}, {},
         {{"element.icn", 0, 60, 92}, {"element.icn", 2, 90, 92}, {"element.icn", 4, 120, 92},
          {"element.icn", 6, 150, 92}}},
        {"spell target", [&](const IndexedFrame& f, const SpriteCallback&) { return drawVornSpellTarget(dos, f, font); },
         padded("ON_WHO", "On who?"), {228, 106, 320, 146}, {236, 114, 312, 138}, {}, {}},
        {"item target", [&](const IndexedFrame& f, const SpriteCallback&) { return drawVornItemTarget(dos, f, font); },
         padded("ON_WHO", "On who?"), {228, 106, 320, 146}, {236, 114, 312, 138}, {}, {}},
        {"spell confirm",
         [&](const IndexedFrame& f, const SpriteCallback& d) { return drawVornSpellConfirm(f, font, message, false, d); },
         message, {65, 23, 250, 163}, {73, 31, 242, 155}, {true, false, true},
         {{"confirm.icn", 0, 120, 133}, {"confirm.icn", 2, 176, 133}}},
        {"spell message",
         [&](const IndexedFrame& f, const SpriteCallback& d) { return drawVornSpellConfirm(f, font, message, true, d); },
         message, {65, 23, 250, 163}, {73, 31, 242, 155}, {true, false, true}, {}},
        {"confirm",
         [&](const IndexedFrame& f, const SpriteCallback& d) {
             return drawVornConfirm(f, font, message, false, d, false, false);
         },
         message, {99, 59, 237, 141}, {107, 67, 229, 133}, {},
         {{"confirm.icn", 0, 129, 112}, {"confirm.icn", 2, 185, 112}}},
        {"confirm lowered, second colours",
         [&](const IndexedFrame& f, const SpriteCallback& d) {
             // All three flags differ from the case above. The result is the box and button places
             // of the spell confirm window, with the second colours added.
             return drawVornConfirm(f, font, message, true, d, true, true);
         },
         message, {65, 23, 250, 163}, {73, 31, 242, 155}, {true, true, true},
         {{"confirm.icn", 0, 120, 133}, {"confirm.icn", 2, 176, 133}}},
        {"food offer",
         [&](const IndexedFrame& f, const SpriteCallback& d) { return drawVornFoodOffer(f, font, message, d); },
         message, {0, 143, 320, 199}, {8, 151, 312, 191}, {},
         {{"global.icn", 7, 232, 74}, {"confirm.icn", 0, 235, 75}, {"confirm.icn", 2, 260, 75}}},
        {"tavern popup",
         [&](const IndexedFrame& f, const SpriteCallback&) { return drawVornTavernPopup(f, font, message); }, message,
         {0, 143, 320, 199}, {8, 151, 312, 191}, {}, {}},
        {"identified details",
         [&](const IndexedFrame& f, const SpriteCallback&) { return drawVornIdentifiedDetails(f, font, message); },
         message, {0, 7, 320, 138}, {8, 15, 312, 130}, {}, {}},
        {"popup",
         [&](const IndexedFrame& f, const SpriteCallback&) {
             // This window brings its own box with the message, in the order left, top, right,
             // bottom.
             return drawVornPopup(f, font, VornDialogPopup{message, 40, 30, 200, 90});
         },
         message, {40, 30, 200, 90}, {48, 38, 192, 82}, {}, {}},
        {"error scroll",
         [&](const IndexedFrame& f, const SpriteCallback&) { return drawVornErrorScroll(f, font, message, true); },
         "\x03" "c\x0B" "010\x09" "000" + message, {52, 149, 268, 198}, {60, 157, 260, 190}, {true, true, false}, {}},
        {"error scroll template",
         [&](const IndexedFrame& f, const SpriteCallback&) { return drawVornErrorScroll(dos, f, font, message); },
         padded("ERROR_SCROLL", "Err " + message), {52, 149, 268, 198}, {60, 157, 260, 190}, {}, {}},
    };
    const IndexedFrame base = dialogBaseFrame();
    for (const WindowCase& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<DialogSpriteCall> calls;
        // The drawer both paints the marked blocks and records each call, so one draw serves the
        // two checks below.
        const IndexedFrame drawn = c.draw(base, dialogBlocks(&calls));
        // The calls are compared as well as the pixels, since a wrong order, or a sprite hidden
        // under another, might leave the picture unchanged.
        EXPECT_EQ(calls, c.sprites);
        const IndexedFrame expected =
            windowsWithBlocks(windowsText(base, c.text, c.windowBox, c.textBox, c.style), c.sprites);
        EXPECT_TRUE(sameFrame(drawn, expected));
        // Without a drawer the window is drawn alone.
        EXPECT_TRUE(sameFrame(c.draw(base, SpriteCallback{}), windowsText(base, c.text, c.windowBox, c.textBox, c.style)));
    }
    EXPECT_TRUE(sameFrame(base, dialogBaseFrame()));  // the input frame is never changed
}

TEST(DialogWindows, buttonsDrawnWhereTheirRegionsAccept) {
    std::vector<DialogSpriteCall> calls;
    drawVornConfirm(dialogBaseFrame(), dialogFont(), "Sure?", false, dialogBlocks(&calls), false, false);
    const DialogInput input = vornConfirmInput(false);
    // The sizes are asserted first, because the loop uses one index for both lists. It pairs them
    // by position, so the regions must be listed in drawing order.
    ASSERT_EQ(calls.size(), input.hits.size());
    for (std::size_t i = 0; i < calls.size(); ++i) {
        // The region's sprite is dereferenced unchecked: each region of this window must carry
        // one.
        EXPECT_EQ(calls[i].name, input.hits[i].sprite->sprite);
        EXPECT_EQ(calls[i].frame, input.hits[i].sprite->frame);
        // x1 and y1 are the region's top left corner, which must be where the button is painted.
        EXPECT_EQ(calls[i].x, input.hits[i].x1);
        EXPECT_EQ(calls[i].y, input.hits[i].y1);
    }
}

// Guards the comparison itself: a window starting one pixel lower, at 144 instead of 143, must be
// told apart. Otherwise the matches in the other tests would prove nothing about position.
TEST(DialogWindows, aShiftedPictureDoesNotMatch) {
    const IndexedFrame base = dialogBaseFrame();
    const IndexedFrame drawn = drawVornTavernPopup(base, dialogFont(), "Ale");
    const IndexedFrame shifted = windowsText(base, "Ale", {0, 144, 320, 199}, {8, 152, 312, 191});
    EXPECT_FALSE(sameFrame(drawn, shifted));
    EXPECT_TRUE(sameFrame(drawn, windowsText(base, "Ale", {0, 143, 320, 199}, {8, 151, 312, 191})));
}

TEST(DialogWindows, textThatDoesNotFitIsAnOverflow) {
    std::string longText;
    // Forty words of five characters make 200; the tavern popup, with its wider box, is given them
    // twice.
    for (int i = 0; i < 40; ++i) longText += "word ";
    // The ordinary prompt fits, which shows that the exceptions below come from the length of the
    // text.
    EXPECT_EQ(thrownBy([&] { drawVornSpellTarget(dialogDosText(), dialogBaseFrame(), dialogFont()); }),
              "<no exception>");
    EXPECT_EQ(thrownBy([&] { drawVornTavernPopup(dialogBaseFrame(), dialogFont(), longText + longText); }),
              "Original dialog layout overflow");
    EXPECT_EQ(thrownBy([&] { drawVornConfirm(dialogBaseFrame(), dialogFont(), longText, false, {}, false, true); }),
              "Original dialog layout overflow");
    // Four lines go into a box of 60 by 30 pixels, which leaves 44 by 14 inside the margins. Only
    // the exception type is checked here.
    EXPECT_THROW(drawVornPopup(dialogBaseFrame(), dialogFont(), VornDialogPopup{"x\nx\nx\nx", 0, 0, 60, 30}),
                 std::runtime_error);
}

TEST(DialogWindows, highlightMarksOneOfSixMembers) {
    std::vector<DialogSpriteCall> calls;
    IndexedFrame frame = dialogBaseFrame();
    // Members 0 and 5 are the two ends of the row. 6 is one past the last and must be ignored
    // rather than drawn or refused, so three calls leave two marks.
    for (std::size_t member : {0u, 5u, 6u}) highlight(frame, member, dialogBlocks(&calls));
    // Without a drawer nothing is drawn and nothing may be thrown.
    highlight(frame, 2, SpriteCallback{});
    EXPECT_EQ(calls, (std::vector<DialogSpriteCall>{{"global.icn", 8, 9, 149}, {"global.icn", 8, 188, 149}}));
}

TEST(DialogWindows, bankAmountShowsPromptDigitsAndCursor) {
    const VornDosText& dos = dialogDosText();
    const IndexedFrame base = dialogBaseFrame();
    // The literal is split because a \x escape swallows every hex digit after it: written
    // together, \x09 and 000 would be read as one character code.
    const std::string prompt = padded("AMOUNT", "Amount") + "\x03l\x09" "000\x04" "077\x03" "c";
    const VornTextRenderOptions options = test::dialogWindowOptions(226, 26, 320, 146, false);
    const VornTextRenderer renderer(dialogFont());

    // Besides the picture, the result holds where the text ended and in what size, colour and
    // alignment; the cursor below needs these.
    const VornTextRenderResult digits = renderer.render(base, prompt + "250", options);
    EXPECT_TRUE(sameFrame(drawVornBankAmount(dos, base, dialogFont(), "250", {}, '\0'), digits.frames.at(0)));
    // The cursor is a second render that takes up where the digits ended. Without the copied
    // position and style it would start from the box's own settings instead of following the
    // amount.
    VornTextRenderOptions cursor = options;
    cursor.rect.startX = digits.x;
    cursor.rect.startY = digits.y;
    cursor.rect.fontSize = digits.fontSize;
    cursor.rect.color = digits.color;
    cursor.rect.alignment = digits.alignment;
    const IndexedFrame withCursor = renderer.render(digits.frames.at(0), "|", cursor).frames.at(0);
    EXPECT_TRUE(sameFrame(drawVornBankAmount(dos, base, dialogFont(), "250", {}, '|'), withCursor));
    // Makes sure the cursor leaves a visible mark; if it drew nothing, the check above would pass
    // without proving anything.
    EXPECT_FALSE(sameFrame(withCursor, digits.frames.at(0)));
    // An empty amount is valid and shows the prompt alone.
    EXPECT_TRUE(sameFrame(drawVornBankAmount(dos, base, dialogFont(), "", {}, '\0'),
                          renderer.render(base, prompt, options).frames.at(0)));

    // Eleven digits, a letter and a sign: an amount may hold at most ten characters, all of them
    // digits.
    for (const std::string bad : {"12345678901", "12a", "-1"}) {
        EXPECT_EQ(thrownBy([&] { drawVornBankAmount(dos, base, dialogFont(), bad, {}, '|'); }),
                  "Invalid Bank amount input")
            << bad;
    }
    // Ten digits is the longest amount accepted, and it must still fit in the box together with
    // the cursor.
    EXPECT_EQ(thrownBy([&] { drawVornBankAmount(dos, base, dialogFont(), "1234567890", {}, '|'); }), "<no exception>");
}

TEST(DialogWindows, bankAmountOverflowsItsBox) {
    fixtures::EnglishDosModuleWriter writer = test::dialogModuleWriter();
    // Fifteen lines of prompt leave no room for the amount in the 104-pixel box.
    writer.setText("AMOUNT", "\x0B" "100\x0A\x0A");
    // Built from this test's own writer, so the long prompt does not reach the text the other
    // tests share.
    const VornDosText dos(writer.build());
    EXPECT_EQ(thrownBy([&] { drawVornBankAmount(dos, dialogBaseFrame(), dialogFont(), "1", {}, '\0'); }),
              "Original Bank amount layout overflow");
}

TEST(DialogWindows, scrollStepsDrawHandsAndScroll) {
    struct ScrollCase {
        unsigned step;
        std::vector<DialogSpriteCall> sprites;
    };
    // Up to step 14 one hand picture is drawn, numbered step - 1, with step 0 treated as step 1.
    // The scroll advances five frames to a file: step 14 gives 13, so file 13 / 5 + 1 = 3 and
    // frame 13 % 5 = 3. From step 15 two hands move apart, after step 20 the scroll is no longer
    // drawn, and step 23 draws nothing at all.
    const std::vector<ScrollCase> cases{
        {0, {{"hand00.vga", 0, 0, 0}, {"marb01.vga", 0, 0, 0}}},
        {1, {{"hand00.vga", 0, 0, 0}, {"marb01.vga", 0, 0, 0}}},
        {7, {{"hand06.vga", 0, 0, 0}, {"marb02.vga", 1, 0, 0}}},
        {14, {{"hand13.vga", 0, 0, 0}, {"marb03.vga", 3, 0, 0}}},
        {15, {{"hand14.vga", 0, 29, 0}, {"hand15.vga", 0, 165, 0}, {"marb03.vga", 4, 0, 0}}},
        {18, {{"hand14.vga", 0, -5, 0}, {"hand15.vga", 0, 218, 0}, {"marb04.vga", 2, 0, 0}}},
        {20, {{"hand14.vga", 0, -23, 0}, {"hand15.vga", 0, 245, 0}, {"marb04.vga", 4, 0, 0}}},
        {21, {{"hand14.vga", 0, -49, 0}, {"hand15.vga", 0, 264, 0}}},
        {22, {{"hand14.vga", 0, -71, 0}, {"hand15.vga", 0, 281, 0}}},
        {23, {}},
    };
    const IndexedFrame base = dialogBaseFrame();
    for (const ScrollCase& c : cases) {
        std::vector<DialogSpriteCall> calls;
        const IndexedFrame drawn = drawVornScroll(base, c.step, dialogBlocks(&calls));
        EXPECT_EQ(calls, c.sprites) << c.step;
        EXPECT_TRUE(sameFrame(drawn, windowsWithBlocks(base, c.sprites))) << c.step;
    }
    // Step 5 would draw sprites, but without a drawer the base comes back unchanged.
    EXPECT_TRUE(sameFrame(drawVornScroll(base, 5, SpriteCallback{}), base));
}

TEST(DialogWindows, deathPicturesAndTheirRefusals) {
    const IndexedFrame base = dialogBaseFrame();
    std::vector<DialogSpriteCall> calls;
    // At step 0 there is only the fire, one piece for each half, and no death picture yet.
    drawVornDeathFire(base, 0, dialogBlocks(&calls));
    EXPECT_EQ(calls, (std::vector<DialogSpriteCall>{{"fire1.vga", 0, 0, 0}, {"fire1.vga", 1, 160, 0}}));
    // The recorder appends, so the list is emptied before each draw that is checked by index or as
    // a whole.
    calls.clear();
    drawVornDeathFire(base, 34, dialogBlocks(&calls));
    // Two fire pieces and 34 death pieces, one per step. The death pieces come in pairs of left
    // and right, so frame 33 is the right half of the last row.
    ASSERT_EQ(calls.size(), 36u);
    EXPECT_EQ(calls[0], (DialogSpriteCall{"fire4.vga", 4, 0, 0}));
    EXPECT_EQ(calls[1], (DialogSpriteCall{"fire4.vga", 5, 160, 0}));
    EXPECT_EQ(calls[2], (DialogSpriteCall{"death.vga", 0, 0, 196}));
    EXPECT_EQ(calls[3], (DialogSpriteCall{"death.vga", 1, 160, 196}));
    EXPECT_EQ(calls[35], (DialogSpriteCall{"death.vga", 33, 160, 10}));
    calls.clear();
    drawVornDeathFire(base, 4, dialogBlocks(&calls));
    // The second row begins at y 187, 9 pixels above the first. The rows are not evenly spaced:
    // sixteen steps of 9 from 196 would end at 52, not at the 10 seen above.
    EXPECT_EQ(calls[4], (DialogSpriteCall{"death.vga", 2, 0, 187}));
    // 34 is the last step, so 35 and 36 lie past the end; 3 is within the range but odd, and is
    // refused as well.
    for (unsigned bad : {35u, 36u, 3u}) {
        EXPECT_EQ(thrownBy([&] { drawVornDeathFire(base, bad, dialogBlocks()); }),
                  "Invalid Hollin death fire composition");
    }
    // Step 2 is valid, so the missing drawer alone causes the refusal. The common windows, by
    // contrast, are simply drawn without their sprites.
    EXPECT_EQ(thrownBy([&] { drawVornDeathFire(base, 2, SpriteCallback{}); }), "Invalid Hollin death fire composition");

    calls.clear();
    // The final picture uses frames 34 and 35, which follow the last ones the fire steps use.
    drawVornDeathFinal(base, dialogBlocks(&calls));
    EXPECT_EQ(calls, (std::vector<DialogSpriteCall>{{"death.vga", 34, 0, 0}, {"death.vga", 35, 160, 0}}));
    EXPECT_EQ(thrownBy([&] { drawVornDeathFinal(base, SpriteCallback{}); }), "Missing Hollin death sprite provider");

    calls.clear();
    // 21 is the last frame accepted. No frame at all is allowed and leaves the base unchanged,
    // while 22 is refused.
    drawVornDeathLaugh(base, 21u, dialogBlocks(&calls));
    EXPECT_EQ(calls, (std::vector<DialogSpriteCall>{{"death1.vga", 21, 0, 0}}));
    EXPECT_TRUE(sameFrame(drawVornDeathLaugh(base, std::nullopt, dialogBlocks()), base));
    EXPECT_EQ(thrownBy([&] { drawVornDeathLaugh(base, 22u, dialogBlocks()); }),
              "Invalid Hollin death laughter composition");
    // Frame 1 is valid, so this refusal comes from the missing drawer.
    EXPECT_EQ(thrownBy([&] { drawVornDeathLaugh(base, 1u, SpriteCallback{}); }),
              "Invalid Hollin death laughter composition");
}

TEST(DialogWindows, protectionCornersLightWhileTheirCounterRuns) {
    VornGameplayContext context;
    context.lightResistances[0] = 9;  // the light is no protection
    context.lightResistances[3] = 4;
    context.lightResistances[5] = 1;
    std::vector<DialogSpriteCall> calls;
    const IndexedFrame drawn = drawVornProtectionCorners(dialogBaseFrame(), context, dialogBlocks(&calls));
    // Indices 2 to 5 belong to the corners upper left, upper right, lower left and lower right.
    // The frame is 8 + 2 * (index - 2), plus one while the counter is above zero: index 3 gives 10
    // + 1 = 11, and index 4, left alone, gives 12. The size of the counter does not matter, as 4
    // and 1 light their corners alike.
    const std::vector<DialogSpriteCall> expected{{"fecp.brd", 8, 8, 8},
                                                 {"fecp.brd", 11, 219, 8},
                                                 {"fecp.brd", 12, 8, 134},
                                                 {"fecp.brd", 15, 219, 134}};
    EXPECT_EQ(calls, expected);
    EXPECT_TRUE(sameFrame(drawn, windowsWithBlocks(dialogBaseFrame(), expected)));
    EXPECT_TRUE(sameFrame(drawVornProtectionCorners(dialogBaseFrame(), context, {}), dialogBaseFrame()));
}

}  // namespace
}  // namespace kestrin
