// Pictures for dialog frame tests: the test font (every glyph one dot at its
// top-left pixel, so a text shows where each glyph went), a patterned 320 by
// 200 base frame, a sprite drawer that paints a small block whose colour
// names the sprite and its frame, and the exact comparison of two frames over
// all 64,000 pixels and the palette.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/font_format.h"
#include "graphics/indexed_frame.h"
#include "ui/dialog_windows.h"

namespace kestrin::test {

struct DialogSpriteCall {
    std::string name;
    unsigned frame = 0;
    int x = 0;
    int y = 0;

    bool operator==(const DialogSpriteCall&) const = default;
};

const VornFontFormat& dialogFont();
// 320 × 200, every pixel (x + 3y) mod 7 + 200, a palette of its own.
IndexedFrame dialogBaseFrame();

// Paints the block of one sprite as the drawer below does: 4 × 3 pixels of
// one colour from the name and the frame number, clipped to the frame.
void paintDialogBlock(IndexedFrame& frame, const std::string& name, unsigned index, int x, int y);
// A sprite callback painting blocks and, when given, logging each call.
SpriteCallback dialogBlocks(std::vector<DialogSpriteCall>* log = nullptr);

// Original-mode options of a window whose text box lies 8 pixels inside it,
// starting at the text box's corner, centring in the box. Without `windowed`
// the window is not drawn.
VornTextRenderOptions dialogWindowOptions(int left, int top, int right, int bottom, bool windowed = true,
                                          bool pageAtBottom = false, bool secondColours = false);

// Equal size, pixels and palette; names the first differing pixel.
::testing::AssertionResult sameFrame(const IndexedFrame& actual, const IndexedFrame& expected);

// The top of the error scroll's text box (vornErrorScrollOptions: its top
// twenty rows) of `shown` as `text` (the scroll's lead or template included) lays it out
// there whole, clipped or not: its first row, ten pixels down after the
// lead. A text cut on a later row shows its beginning there all the same.
::testing::AssertionResult sameScrollFirstRow(const VornFontFormat& font, const IndexedFrame& shown,
                                              const std::string& text, bool secondColours);

}  // namespace kestrin::test
