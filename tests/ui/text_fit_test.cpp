// Fitting texts made at run time into one-page windows: the markup's units
// are never split, a message shows its longest fitting beginning with dots,
// rows are cut to one common length, and what was cut reaches the error
// stream once. The error scroll for such messages shows what fits where the
// plain scroll refuses the text.
#include "ui/text_fit.h"

#include <gtest/gtest.h>

#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/formats/font_image.h"
#include "support/host/stream_capture.h"
#include "support/host/thrown_message.h"
#include "support/ui/dialog_pictures.h"
#include "support/ui/dialog_texts.h"
#include "ui/dialog_format.h"
#include "ui/dialog_windows.h"

namespace kestrin {
namespace {

using test::dialogBaseFrame;
using test::dialogDosText;
using test::dialogFont;
using test::thrownBy;

bool fitScrollTakes(const std::string& message) {
    return vornFitsOnePage(dialogFont(), vornErrorScrollText(message), vornErrorScrollOptions(false));
}

// A failed save's text as long as the code makes it: the data folder 200
// characters deep.
std::string fitLongSaveError() {
    return "Open save directory /home/" + std::string(200, 'd') +
           "/Kestrin/Saves/0123456789abcdef0123456789abcdef0123456789abcdef012 failed (system error 20: Not a "
           "directory)";
}

TEST(TextFit, glyphsAreCountedAndCutWithoutSplittingAControlOrAnEscape) {
    const VornFontFormat& font = dialogFont();
    // A colour, three letters, a pen move, two letters, an escaped line break.
    const std::string text = "\x0C" "15" "Abc" "\x09" "010" "de" "\x1F\x1F\x0A";
    EXPECT_EQ(vornGlyphCount(font, text), 6u);
    EXPECT_EQ(vornGlyphPrefix(font, text, 0), "\x0C" "15");
    EXPECT_EQ(vornGlyphPrefix(font, text, 1), "\x0C" "15" "A");
    EXPECT_EQ(vornGlyphPrefix(font, text, 3), "\x0C" "15" "Abc");
    EXPECT_EQ(vornGlyphPrefix(font, text, 5), "\x0C" "15" "Abc" "\x09" "010" "de");
    EXPECT_EQ(vornGlyphPrefix(font, text, 6), text);
    EXPECT_EQ(vornGlyphPrefix(font, text, 60), text);
    // The colour reset takes one byte after it, a colour number two.
    EXPECT_EQ(vornGlyphPrefix(font, "\x0C" "dxy", 1), "\x0C" "dx");
    // Read as the writer reads it: a pen move whose argument breaks off at
    // its first letter leaves the digits after it to be drawn.
    EXPECT_EQ(vornGlyphCount(font, "\x09" "x01ab"), 4u);
    EXPECT_EQ(vornGlyphPrefix(font, "\x09" "x01ab", 1), "\x09" "x0");

    // Only the low seven bits count for an English font: 0x89 moves the pen
    // there, and is a letter of the Russian font's second bank.
    const std::string high = "\x89" "010" "x";
    EXPECT_EQ(vornGlyphCount(font, high), 1u);
    const VornFontFormat russian(fixtures::FntImage().russian(), VornLanguage::russian);
    EXPECT_EQ(vornGlyphCount(russian, high), 5u);
}

TEST(TextFit, aMessageTooLongShowsItsLongestFittingBeginningWithDots) {
    const VornFontFormat& font = dialogFont();
    for (const std::string& message :
         {fitLongSaveError(), std::string("Audio output unavailable: failed to reopen the default output. "
                                          "Continuing without sound."),
          std::string(120, 'W')}) {
        SCOPED_TRACE(message);
        ASSERT_FALSE(fitScrollTakes(message));
        std::string shown;
        std::string again;
        std::string log;
        {
            const test::StreamCapture err(std::cerr);
            shown = vornFitMessage(font, message, fitScrollTakes);
            again = vornFitMessage(font, message, fitScrollTakes);
            log = err.text();
        }
        EXPECT_EQ(again, shown);
        // Whole in the log, once.
        EXPECT_EQ(log, "Shown in part for want of room: " + message + "\n");

        ASSERT_TRUE(shown.ends_with("...")) << shown;
        const std::string part = shown.substr(0, shown.size() - 3);
        ASSERT_FALSE(part.empty());
        EXPECT_TRUE(message.starts_with(part));
        EXPECT_NE(part.back(), ' ');
        EXPECT_TRUE(fitScrollTakes(shown));
        // The longest such beginning: one glyph more no longer fits.
        std::size_t next = part.size() + 1;
        while (next < message.size() && message[next - 1] == ' ') ++next;
        EXPECT_FALSE(fitScrollTakes(message.substr(0, next) + "...")) << next;
    }
    // A message that fits stays whole and is not logged.
    const test::StreamCapture err(std::cerr);
    EXPECT_EQ(vornFitMessage(font, "Disk full: the game was not saved.", fitScrollTakes),
              "Disk full: the game was not saved.");
    EXPECT_EQ(err.text(), "");
}

TEST(TextFit, aMessageNothingOfWhichFitsBecomesTheDotsOrNothing) {
    const VornFontFormat& font = dialogFont();
    const test::StreamCapture err(std::cerr);
    EXPECT_EQ(vornFitMessage(font, "Nothing fits here",
                             [](const std::string& part) { return part.size() <= 3; }),
              "...");
    EXPECT_EQ(vornFitMessage(font, "Nothing fits", [](const std::string& part) { return part.empty(); }), "");
    // A test that throws counts as not fitting.
    EXPECT_EQ(vornFitMessage(font, "Thrown at",
                             [](const std::string& part) {
                                 if (part.size() > 4) throw std::invalid_argument("Unsupported original dialog control");
                                 return true;
                             }),
              "T...");
}

// A byte no markup reads (0x11) would make the scroll refuse the message: the
// notice scroll shows what comes before it.
TEST(TextFit, aByteTheMarkupRefusesEndsWhatTheNoticeShows) {
    const std::string message = std::string("Save failed in /home/\x11user");
    EXPECT_EQ(thrownBy([&] { drawVornErrorScroll(dialogBaseFrame(), dialogFont(), message, false); }),
              "Unsupported original dialog control");
    const test::StreamCapture err(std::cerr);
    const IndexedFrame shown = drawVornScrollCutToFit(dialogBaseFrame(), dialogFont(), message, false);
    EXPECT_EQ(shown.pixels,
              drawVornErrorScroll(dialogBaseFrame(), dialogFont(), "Save failed in /home/...", false).pixels);
}

TEST(TextFit, rowsAreCutToOneCommonLengthThatFits) {
    const VornFontFormat& font = dialogFont();
    const std::vector<std::string> rows{"\x0C" "15" "Fifteen letters", "Short", "Ninelters"};
    // At most 24 glyphs in all.
    const auto fits = [&font](const std::vector<std::string>& cut) {
        std::size_t glyphs = 0;
        for (const std::string& row : cut) glyphs += vornGlyphCount(font, row);
        return glyphs <= 24;
    };
    const test::StreamCapture err(std::cerr);
    const std::vector<std::string> shown = vornFitRows(font, rows, fits);
    const std::string log = err.text();
    EXPECT_EQ(shown, (std::vector<std::string>{"\x0C" "15" "Fifteen le", "Short", "Ninelters"}));
    EXPECT_EQ(log, "Shown in part for want of room: \x0C" "15" "Fifteen letters\n");
    EXPECT_EQ(vornFitRows(font, rows, [](const std::vector<std::string>&) { return true; }), rows);
    EXPECT_EQ(vornFitRows(font, rows, [](const std::vector<std::string>&) { return false; }),
              (std::vector<std::string>{"\x0C" "15", "", ""}));
}

// The scroll itself still refuses a text too long for it; the notice scroll,
// in both forms, shows the beginning that fits.
TEST(TextFit, theNoticeScrollShowsWhatTheErrorScrollRefuses) {
    const VornDosText& dos = dialogDosText();
    const VornFontFormat& font = dialogFont();
    const IndexedFrame base = dialogBaseFrame();
    const std::string message = fitLongSaveError();
    EXPECT_EQ(thrownBy([&] { drawVornErrorScroll(base, font, message, false); }), "Original dialog layout overflow");
    EXPECT_EQ(thrownBy([&] { drawVornErrorScroll(dos, base, font, message); }), "Original dialog layout overflow");

    const test::StreamCapture err(std::cerr);
    for (const bool second : {false, true}) {
        const std::string shown = vornFitMessage(font, message, [&](const std::string& part) {
            return vornFitsOnePage(font, vornErrorScrollText(part), vornErrorScrollOptions(second));
        });
        EXPECT_TRUE(shown.starts_with("Open save directory /home/ddd")) << shown;
        EXPECT_EQ(drawVornScrollCutToFit(base, font, message, second).pixels,
                  drawVornErrorScroll(base, font, shown, second).pixels);
    }
    const std::string_view scroll = dos.scalar("ERROR_SCROLL");
    const std::string shown = vornFitMessage(font, message, [&](const std::string& part) {
        return vornFitsOnePage(font, vornDialogFormat(scroll, {part}), vornErrorScrollOptions(false));
    });
    EXPECT_TRUE(shown.ends_with("...")) << shown;
    EXPECT_EQ(drawVornScrollCutToFit(dos, base, font, message).pixels,
              drawVornErrorScroll(dos, base, font, shown).pixels);
    // A message that fits is drawn as the scroll draws it.
    EXPECT_EQ(drawVornScrollCutToFit(dos, base, font, "Saved").pixels,
              drawVornErrorScroll(dos, base, font, "Saved").pixels);
    EXPECT_EQ(drawVornScrollCutToFit(base, font, "Saved", false).pixels,
              drawVornErrorScroll(base, font, "Saved", false).pixels);
}

}  // namespace
}  // namespace kestrin
