// Pictures for the town screen tests: a text window rendered as the screens
// render theirs, and the screen border painted in the test's sprite blocks.
#pragma once

#include <string>

#include "graphics/indexed_frame.h"
#include "model/party_state.h"

namespace kestrin::test {

// `text` in the dialog font over `base`, in the window (left, top, right,
// bottom) with its text box 8 pixels inside; the window drawn when asked.
IndexedFrame townWindow(const IndexedFrame& base, const std::string& text, int left, int top, int right, int bottom,
                        bool windowed = true);
// The screen border of `party` in sprite blocks (dialogBlocks).
void townBorder(IndexedFrame& frame, const VornPartyState& party);

}  // namespace kestrin::test
