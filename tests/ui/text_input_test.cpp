// The entry field: typing rules, drawing prompt, text and cursor, and the
// blink on the DOS timer.
#include "ui/text_input.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "support/formats/font_image.h"
#include "support/host/thrown_message.h"
#include "support/ui/dialog_pictures.h"

namespace kestrin {
namespace {

using test::dialogFont;
using test::sameFrame;
using test::thrownBy;

TEST(TextInput, typingFollowsTheFieldRules) {
    struct TypeCase {
        const char* label;
        std::string before;
        std::string typed;
        std::size_t maxLength;
        bool capitalize;
        std::string after;
        bool refused = false;  // the refusal's sign shown
    };
    const std::vector<TypeCase> cases{
        {"cut to the room left", "a", "bc", 2, false, "ab"},
        {"longer than the field: dropped", "a", "bcd", 2, false, "a"},
        {"leading blanks skipped", "", "  x", 8, false, "x"},
        {"blanks only", "", "   ", 8, false, ""},
        {"blank kept after text", "a", " b", 8, false, "a b"},
        {"empty", "a", "", 8, false, "a"},
        {"tab drops all", "", "a\tb", 8, false, "", true},
        {"byte 200 drops all", "", "a\xC8", 8, false, "", true},
        {"capitalised words", "", "hELLO wORLD", 16, true, "Hello World"},
        {"capitalised continuation", "Ab", "CD e", 16, true, "Abcd E"},
        {"digits unchanged", "", "42x", 8, true, "42x"},
        {"full field", "abcd", "e", 4, false, "abcd"},
        {"a refused character in a full field", "abcd", "\xC8", 4, false, "abcd", true},
    };
    for (const TypeCase& c : cases) {
        VornTextInput field;
        field.text = c.before;
        // Whether the picture changes (the text, or the refusal's sign),
        // which decides whether the field shows anything new for the key.
        EXPECT_EQ(field.type(c.typed, dialogFont(), c.maxLength, c.capitalize), c.after != c.before || c.refused)
            << c.label;
        EXPECT_EQ(field.text, c.after) << c.label;
        EXPECT_EQ(field.refused, c.refused) << c.label;
    }
}

TEST(TextInput, fontDecidesWhatCanBeTyped) {
    fixtures::FntImage image;
    image.advances[0]['q'] = 0;  // a glyph the English font cannot draw
    const VornFontFormat english(image.english(), VornLanguage::english);
    VornTextInput field;
    field.type("aq", english, 8, false);
    EXPECT_EQ(field.text, "");
    field.type("a", english, 8, false);
    EXPECT_EQ(field.text, "a");

    const VornFontFormat russian(fixtures::FntImage().russian(), VornLanguage::russian);
    VornTextInput cyrillic;
    cyrillic.type("\xC8", russian, 8, false);
    EXPECT_EQ(cyrillic.text, "\xC8");
}

TEST(TextInput, cursorBlinksOncePerTimerTick) {
    VornTextInput field;
    EXPECT_FALSE(field.animate(0));
    EXPECT_TRUE(field.armed);
    EXPECT_EQ(field.deadline, 55u);  // the next tick starts at 54.9 ms
    EXPECT_FALSE(field.animate(54));
    EXPECT_TRUE(field.animate(55));
    EXPECT_EQ(field.cursor(), '|');
    std::string glyphs(1, field.cursor());
    std::uint64_t now = 55;
    for (int i = 0; i < 5; ++i) {
        now = field.deadline;
        EXPECT_TRUE(field.animate(now));
        glyphs += field.cursor();
    }
    EXPECT_EQ(glyphs, std::string("|~\x7F~| ", 6));
    EXPECT_FALSE(field.animate(now));
}

TEST(TextInput, clockExhaustionLeavesTheFieldAlone) {
    VornTextInput field;
    field.animate(10);
    const VornTextInput before = field;
    EXPECT_THROW(field.animate(18'446'744'073'710ull), std::overflow_error);
    EXPECT_EQ(thrownBy([&] { field.animate(18'446'744'073'710ull); }), "Presentation clock exhausted");
    EXPECT_EQ(field, before);
}

VornTextRenderOptions textInputOptions() {
    VornTextRenderOptions options = test::dialogWindowOptions(12, 22, 208, 68);
    options.rect.color = 3;
    return options;
}

TEST(TextInput, drawsPromptTextAndCursor) {
    VornTextInput field;
    field.text = "Lord";
    field.phase = 1;
    const IndexedFrame base = test::dialogBaseFrame();
    const VornTextRenderOptions options = textInputOptions();
    const VornTextRenderer renderer(dialogFont());
    const VornTextRenderResult first = renderer.render(base, "Name: \x0C" "07Lord", options);
    VornTextRenderOptions glyph = options;
    glyph.rect.windowed = false;
    glyph.rect.startX = first.x;
    glyph.rect.startY = first.y;
    glyph.rect.color = 7;
    const IndexedFrame expected = renderer.render(first.frames.at(0), "|", glyph).frames.at(0);
    EXPECT_TRUE(sameFrame(field.render(base, dialogFont(), "Name: \x0C" "07", options), expected));
}

// A letter the font lacks ("Zoë" typed, the last letter in UTF-8) shows the
// refusal's sign where the cursor stands; the rest of a burst of refused
// letters changes nothing more, and the next letter taken or a Backspace
// puts the sign away.
TEST(TextInput, aRefusedLetterShowsTheSignUntilTheFieldTakesText) {
    // A font whose glyphs have their shapes, so the sign and the cursor differ.
    static const VornFontFormat legible(fixtures::FntImage::legible().english(), VornLanguage::english);
    const IndexedFrame base = test::dialogBaseFrame();
    const VornTextRenderOptions options = textInputOptions();
    // The field's text, then `glyph` where the cursor stands.
    const auto drawnIn = [&](const VornFontFormat& font, const std::string& text, const std::string& glyph) {
        const VornTextRenderer renderer(font);
        const VornTextRenderResult first = renderer.render(base, "Name: " + text, options);
        VornTextRenderOptions after = vornContinueAt(options, first);
        after.rect.windowed = false;
        return renderer.render(first.frames.at(0), glyph, after).frames.at(0);
    };
    const auto drawn = [&](const std::string& text, const std::string& glyph) {
        return drawnIn(legible, text, glyph);
    };
    VornTextInput field;
    field.phase = 1;
    ASSERT_TRUE(field.type("Zo", legible, 8, false));
    ASSERT_TRUE(sameFrame(field.render(base, legible, "Name: ", options), drawn("Zo", "|")));

    EXPECT_TRUE(field.type("\xC3\xAB", legible, 8, false));
    EXPECT_EQ(field.text, "Zo");
    const IndexedFrame refused = field.render(base, legible, "Name: ", options);
    EXPECT_TRUE(sameFrame(refused, drawn("Zo", "?")));
    EXPECT_FALSE(sameFrame(refused, drawn("Zo", "|")));
    for (const char* more : {"\xD0\x96", "\xC3\x9F", "\xE2\x82\xAC"}) {
        EXPECT_FALSE(field.type(more, legible, 8, false));
    }
    EXPECT_FALSE(field.refuse());
    // The sign stands still: the blink asks for no picture meanwhile.
    EXPECT_FALSE(field.animate(0));
    EXPECT_FALSE(field.animate(field.deadline));
    EXPECT_TRUE(sameFrame(field.render(base, legible, "Name: ", options), refused));

    EXPECT_TRUE(field.type("e", legible, 8, false));
    EXPECT_EQ(field.text, "Zoe");
    EXPECT_FALSE(field.refused);
    EXPECT_TRUE(sameFrame(field.render(base, legible, "Name: ", options),
                          drawn("Zoe", std::string(1, field.cursor()))));
    EXPECT_TRUE(field.animate(field.deadline));

    EXPECT_TRUE(field.refuse());
    field.erase();
    EXPECT_EQ(field.text, "Zo");
    EXPECT_FALSE(field.refused);

    // A font without the sign's glyph keeps the cursor in its place.
    fixtures::FntImage image = fixtures::FntImage::legible();
    image.advances[0]['?'] = 0;
    const VornFontFormat signless(image.english(), VornLanguage::english);
    field.refuse();
    EXPECT_TRUE(sameFrame(field.render(base, signless, "Name: ", options),
                          drawnIn(signless, "Zo", std::string(1, field.cursor()))));
}

TEST(TextInput, overflowsWhenTheFieldDoesNotFit) {
    VornTextInput field;
    field.text = std::string(60, 'w');
    VornTextRenderOptions options = textInputOptions();
    options.rect.bottom = 40;
    options.stopAtBottom = true;
    EXPECT_EQ(thrownBy([&] { field.render(test::dialogBaseFrame(), dialogFont(), "", options); }),
              "Original text input overflow");
    // Text to the box's right edge: the cursor has no room left.
    VornTextInput full;
    full.text = std::string(29, 'w');
    full.phase = 1;
    VornTextRenderOptions tight = textInputOptions();
    tight.rect.right = 20 + 6 * 29 + 1;
    tight.rect.bottom = 40;
    tight.stopAtBottom = true;
    EXPECT_EQ(thrownBy([&] { full.render(test::dialogBaseFrame(), dialogFont(), "", tight); }),
              "Original text cursor overflow");
}

}  // namespace
}  // namespace kestrin
