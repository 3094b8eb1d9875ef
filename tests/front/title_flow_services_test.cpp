// The title's services from the installed data: the bundle `original` builds
// from the fixture's UMBR.CC, and each of its refusals.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/data/sprite_writer.h"
#include "title_flow_site.h"
#include "support/host/thrown_message.h"

namespace kestrin {
namespace {

using test::TitleColours;
using test::TitleData;

// Pixels of a page that the text changed.
std::size_t titleServicesInk(const IndexedFrame& page, std::uint8_t background) {
    // The comparison gives 0 or 1, so this is a count of pixels, not a sum of colours. Text drawn
    // in the background's own colour would count as nothing.
    std::size_t ink = 0;
    for (std::uint8_t pixel : page.pixels) ink += pixel != background;
    return ink;
}

TEST(TitleFlowOriginal, buildsTheTitleBundleFromTheInstalledData) {
    test::TitleFlowSite site;
    // The length has to be given, since a string built from the bare literal would stop at the
    // first zero byte. The pages are 1, 2, 3 and 4 characters long (2 + 3 + 4 + 5 = 14 bytes with
    // their terminators), so the ink on each page also tells which page it is.
    site.data.credits = test::bytesOf(std::string("a\0bb\0ccc\0dddd\0", 14));
    // A mark to recognise these slots by when the bundle's provider is called below.
    site.slots[4].message = "listed";
    const VornTitleFlow::Services services = site.build();

    // Addresses are compared, not contents: the bundle points at the site's own texts and font, so
    // the site must outlive it.
    EXPECT_EQ(services.texts, &site.assets->uiText());
    EXPECT_EQ(services.font, site.font.get());
    ASSERT_TRUE(services.background.valid());
    EXPECT_EQ(services.background.pixels[0], TitleColours::kBackground);
    EXPECT_EQ(services.background.palette[2], 252);  // the title palette is loaded

    // 5 + 5 + 3 frames, each the background with one sprite frame at 0, 0.
    ASSERT_EQ(services.animationFrames.size(), 13u);
    // The index runs on across the three sprites: frame 0 of the second is animation frame 5, and
    // frame 2 of the third is frame 12, the last.
    const unsigned counts[] = {5, 5, 3};
    std::size_t index = 0;
    for (std::size_t k = 0; k < 3; ++k) {
        const std::string sprite = site.data.name("TITLE_ANIMATIONS", k);
        for (unsigned j = 0; j < counts[k]; ++j, ++index) {
            const IndexedFrame& frame = services.animationFrames[index];
            EXPECT_EQ(frame.pixels[0], TitleData::spriteColour(sprite, j)) << index;
            // The first pixel to the right of the sprite on the top row. It must still be
            // background, which shows that the sprite was laid over the picture and did not
            // replace it.
            EXPECT_EQ(frame.pixels[TitleData::kSpriteWidth], TitleColours::kBackground) << index;
            EXPECT_EQ(frame.palette, services.background.palette) << index;
        }
    }

    // Four pages on the credits picture; the fixture font puts one dot per glyph.
    ASSERT_EQ(services.creditsPages.size(), 4u);
    for (std::size_t page = 0; page < 4; ++page) {
        // The last pixel lies clear of the text, so it shows which picture the page was drawn on.
        EXPECT_EQ(services.creditsPages[page].pixels.back(), TitleColours::kCredits) << page;
        EXPECT_EQ(titleServicesInk(services.creditsPages[page], TitleColours::kCredits), page + 1) << page;
    }

    // The sprite drawer reads UMBR.CC; the providers are the ones given.
    IndexedFrame canvas = services.background;
    const std::string panel = site.data.name("PANEL_SPRITES");
    // Drawn away from the corner, on a copy of the background, so that x and y cannot be swapped
    // unnoticed: 10, 20 is pixel 20 * 320 + 10 = 6410.
    services.drawSprite(canvas, panel.c_str(), 0, 10, 20);
    EXPECT_EQ(canvas.pixels[20 * 320 + 10], TitleData::spriteColour(panel, 0));
    EXPECT_EQ(services.slotProvider()[4].message, "listed");
    // The 7 at the end of the path shows that the slot number reaches the given provider
    // unchanged.
    EXPECT_EQ(services.slotPathProvider(7), site.slotMarker / "7");

    // The title's facts; the session loop fills the progress later.
    EXPECT_FALSE(services.panelMode);
    EXPECT_FALSE(services.inCombat);
    EXPECT_FALSE(services.saveRestricted);
    EXPECT_TRUE(services.savingAllowed);
    EXPECT_EQ(services.unavailableReason, "not supported yet");
    EXPECT_FALSE(services.currentSlot);
    EXPECT_EQ(services.soundOptions, (VornSoundOptions{1, 1, 0, 1}));
    EXPECT_TRUE(services.hollinPresent);
    EXPECT_FALSE(services.hollinWon || services.umbraneWon || services.worldWon);
    EXPECT_FALSE(services.hollinIntroCheck || services.umbraneIntroCheck || services.panelClocks);
}

TEST(TitleFlowOriginal, refusesAFontThatCannotDrawASaveName) {
    struct Case {
        std::uint8_t blank;
        const char* expected;
    };
    // 33 and 126 are refused when blank while their neighbours 32 and 127 are not, which pins both
    // ends of the range that is checked.
    const Case cases[] = {
        {'!', "runtime error: CD title font cannot display accepted save-name code 33"},
        {'~', "runtime error: CD title font cannot display accepted save-name code 126"},
        {' ', "<no exception>"},  // the space may be blank
        {127, "<no exception>"},  // not a save-name code
    };
    for (const Case& c : cases) {
        test::TitleFlowSite site;
        site.data.font.set(0, c.blank, {}, 6);
        // The cast prints the code as a number; a std::uint8_t would be streamed as a character.
        EXPECT_EQ(site.refusal(), c.expected) << int(c.blank);
    }
}

TEST(TitleFlowOriginal, refusesSpritesWithUnexpectedFrameCounts) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing. Each one changes
        // the data before the bundle is built from it.
        void (*change)(TitleData&);
        const char* expected;
    };
    // Several sprites share one message, so the case's own words tell which of them failed. The
    // confirmation is tried with 3 and with 5 frames because a check for only a minimum or only a
    // maximum would let one of them through.
    const Case cases[] = {
        {"third animation of 4", [](TitleData& d) { d.animationFrames = {5, 5, 4}; },
         "runtime error: Unexpected CD title animation frames"},
        {"first animation of 3", [](TitleData& d) { d.animationFrames = {3, 5, 3}; },
         "runtime error: Unexpected CD title animation frames"},
        {"title buttons of 7", [](TitleData& d) { d.menuFrames["TITLE_BUTTONS"] = 7; },
         "runtime error: Unexpected CD menu sprite frames"},
        {"other buttons of 11", [](TitleData& d) { d.menuFrames["OTHER_BUTTONS"] = 11; },
         "runtime error: Unexpected CD menu sprite frames"},
        {"difficulty buttons of 3", [](TitleData& d) { d.menuFrames["DIFFICULTY_BUTTONS"] = 3; },
         "runtime error: Unexpected CD menu sprite frames"},
        {"chooser sprites of 5", [](TitleData& d) { d.menuFrames["CHOOSER_SPRITES"] = 5; },
         "runtime error: Unexpected CD menu sprite frames"},
        {"confirmation of 3", [](TitleData& d) { d.confirmFrames = 3; },
         "runtime error: Unexpected CD confirmation frames"},
        {"confirmation of 5", [](TitleData& d) { d.confirmFrames = 5; },
         "runtime error: Unexpected CD confirmation frames"},
    };
    for (const Case& c : cases) {
        test::TitleFlowSite site;
        c.change(site.data);
        EXPECT_EQ(site.refusal(), c.expected) << c.what;
    }
}

TEST(TitleFlowOriginal, refusesAnEmptyCursor) {
    test::TitleFlowSite site;
    // The usual cursor is left out so that the one added under the same name takes its place. The
    // message expected is about the cursor itself, not about a missing resource.
    site.data.leftOut.insert("mouse.icn");
    site.data.extra.emplace_back("mouse.icn", test::spriteOf(test::SpritePicture::solid(0, 0, 1)));
    EXPECT_EQ(site.refusal(), "runtime error: Invalid CD title cursor");
}

TEST(TitleFlowOriginal, laysOutFourTerminatedCreditsPages) {
    struct Case {
        std::string bytes;
        const char* expected;
    };
    // An empty page is a boundary fault, whether it comes first or later. Bytes after the fourth
    // page fail in two ways: "e" with its terminator (10 bytes) is a fifth page and a boundary
    // fault, while "e" without one (9 bytes) breaks the rule of four terminated pages. No bytes at
    // all has a message of its own.
    const Case cases[] = {
        {std::string("a\0b\0c\0d\0", 8), "<no exception>"},
        {std::string("a\0\0", 3), "runtime error: Malformed CD credits page boundaries"},
        {std::string("\0a\0b\0c\0", 7), "runtime error: Malformed CD credits page boundaries"},
        {std::string("a\0b\0c\0d\0e\0", 10), "runtime error: Malformed CD credits page boundaries"},
        {std::string("a\0b\0c\0d", 7), "runtime error: CD credits require four terminated pages"},
        {std::string("a\0b\0c\0d\0e", 9), "runtime error: CD credits require four terminated pages"},
        {std::string("a\0b\0c\0", 6), "runtime error: CD credits require four terminated pages"},
        {std::string(), "runtime error: Malformed CD credits extent"},
    };
    for (const Case& c : cases) {
        test::TitleFlowSite site;
        site.data.credits = test::bytesOf(c.bytes);
        // The size stands for the bytes, which hold zeros and print badly. Two cases have 7 bytes;
        // their expected messages tell them apart.
        EXPECT_EQ(site.refusal(), c.expected) << c.bytes.size();
    }
}

TEST(TitleFlowOriginal, aCreditsPageWithABrokenControlCodeIsRefused) {
    test::TitleFlowSite site;
    site.data.credits = test::bytesOf(std::string("a\0b\3x\0c\0d\0", 10));
    // The expected message is taken from the validator itself, run on the second page's text
    // alone, so a change of its wording does not break this test.
    const std::string expected =
        test::thrownWithKind([] { VornDosText::validateControls("b\3x", VornLanguage::english); });
    // Without this, a validator that accepted the text would make both sides "<no exception>", and
    // the test would pass with nothing refused.
    ASSERT_NE(expected, "<no exception>");
    EXPECT_EQ(site.refusal(), expected);
}

TEST(TitleFlowOriginal, anAssetFailurePassesThrough) {
    test::TitleFlowSite site;
    site.data.leftOut.insert(site.data.name("CREDITS_RESOURCE"));
    EXPECT_EQ(site.refusal(),
              "runtime error: Missing resource in selected archive: " + site.data.name("CREDITS_RESOURCE"));
}

TEST(TitleFlowOriginal, russianTextsGiveOneCreditsPageWithoutTheResource) {
    test::TitleFlowSite site;
    site.data.translate("xyz");
    // With English texts this same omission is refused, as the test above shows, so a successful
    // build here means that the resource was not needed.
    site.data.leftOut.insert(site.data.name("CREDITS_RESOURCE"));
    const VornTitleFlow::Services services = site.build();
    // Checked first, so that a failed translation is not mistaken for a wrong number of pages.
    ASSERT_EQ(services.texts->language, VornLanguage::russian);
    ASSERT_EQ(services.creditsPages.size(), 1u);
    // One dot per glyph, so three for "xyz".
    EXPECT_EQ(titleServicesInk(services.creditsPages[0], TitleColours::kCredits), 3u);
    EXPECT_EQ(services.animationFrames.size(), 13u);
}

}  // namespace
}  // namespace kestrin
