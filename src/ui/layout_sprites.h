// Draws the button pictures of a dialog's layout, so the buttons on screen
// and the regions that take their clicks come from one list.
#pragma once

#include "input/dialog_input.h"
#include "ui/dialog_windows.h"

namespace kestrin {

// Every region of `input` that has a sprite, at its corner, in layout order;
// nothing with an empty callback.
void vornDrawLayoutSprites(IndexedFrame& frame, const DialogInput& input, const SpriteCallback& draw);

}  // namespace kestrin
