// The marked dialog sprites (support/data/dialog_sprites.h) written once per
// test binary into a scene installation with our DOS UI module, and drawn
// through the real asset source; and the block each marked sprite frame
// paints, for the expected pictures.
#pragma once

#include <string>

#include "graphics/indexed_frame.h"
#include "ui/dialog_windows.h"

namespace kestrin::test {

// Draws through the asset source over the written installation.
SpriteCallback dialogInstalledSprites();
// What the installation holds for a sprite frame, painted directly at (x, y)
// and clipped to the 320 by 200 frame.
void paintInstalledBlock(IndexedFrame& frame, const std::string& name, unsigned index, int x, int y);

}  // namespace kestrin::test
