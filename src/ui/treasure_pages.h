// The treasure pages (the money found, one found item a page, the key
// prompt, or the backpacks-full scroll) and the game information popup
// (date, time and the party's running effects). Free functions without state.
#pragma once

#include <cstddef>
#include <string>

#include "events/treasure_display.h"
#include "formats/dos_text.h"
#include "formats/font_format.h"
#include "graphics/indexed_frame.h"
#include "rules/gameplay_context.h"
#include "ui/dialog_windows.h"

namespace kestrin {

// The text of page 0 to the number of items; throws std::out_of_range
// "Treasure display page" past it.
std::string vornTreasureText(const VornDosText& text, const VornTreasureDisplay& display, std::size_t page);
// One page in the treasure window, or with `full` the money under the
// backpacks-full scroll.
IndexedFrame drawVornTreasure(const VornDosText& text, const IndexedFrame& frame, const VornFontFormat& font,
                              const VornTreasureDisplay& display, std::size_t page, bool full);
// The information popup; its box grows with the number of effect lines.
VornDialogPopup vornInfoPopup(const VornDosText& text, const VornGameplayContext& context);

}  // namespace kestrin
