// The character sheet of one party member with its twenty attribute icons and
// the popups that explain each value. Free functions without state; the
// drawer works on a copy of the frame it is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/dos_text.h"
#include "formats/font_format.h"
#include "graphics/indexed_frame.h"
#include "model/party_state.h"
#include "ui/dialog_windows.h"

namespace kestrin {

// The sheet text: "CHARACTER_TEMPLATE" holding the 43 details of the member
// at active position `member`.
std::string vornSheetText(const VornDosText& dosText, const VornPartyState& party, std::size_t member);

// The sheet with its icons, buttons, the frame of `selectedStat` (below 20;
// pressed or not) and the member's highlight.
IndexedFrame drawVornSheet(const VornDosText& dosText, const IndexedFrame& frame, const VornFontFormat& font,
                           const VornPartyState& party, std::size_t member, unsigned selectedStat, bool pressed,
                           const SpriteCallback& draw);

// The popup of sheet icon `stat` (key 1001 + stat). std::invalid_argument
// "Invalid stat popup" above 19 and for 14, which has none.
VornDialogPopup vornSheetPopup(const VornDosText& dosText, const VornPartyState& party, std::size_t member,
                               unsigned stat);

}  // namespace kestrin
