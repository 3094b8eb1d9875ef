// The Inn: the lodged characters four at a time with their faces, names,
// race, sex and class under the Inn's six buttons, and the two prompts that
// ask whom to delete from the roster or remove from the party. The list and
// the scroll position come from the Inn flow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/dos_text.h"
#include "formats/font_format.h"
#include "graphics/indexed_frame.h"
#include "model/party_state.h"
#include "ui/dialog_windows.h"

namespace kestrin {

// The face picture of a roster identity: char01.fac for identity 0 on.
std::string vornInnFaceName(std::uint8_t identity);

// The Inn's text for the page from list entry `first` on: name (or the
// in-party mark), race, sex and class of up to four lodged characters. An
// identity above 29 throws "Vorn roster identity out of range"; a race, sex
// or class beyond its table std::out_of_range.
std::string vornInnText(const VornDosText& text, const VornPartyState& party, const std::vector<std::uint8_t>& lodged,
                        std::size_t first);
// The page drawn over a copy of `frame` with the Inn's buttons and the faces;
// fails as vornInnText.
IndexedFrame drawVornInn(const VornDosText& text, const IndexedFrame& frame, const VornFontFormat& font,
                         const VornPartyState& party, const std::vector<std::uint8_t>& lodged, std::size_t first,
                         const SpriteCallback& draw);
IndexedFrame drawVornInnDelete(const VornDosText& text, const IndexedFrame& frame, const VornFontFormat& font,
                               const SpriteCallback& draw);
IndexedFrame drawVornInnRemove(const VornDosText& text, const IndexedFrame& frame, const VornFontFormat& font,
                               const SpriteCallback& draw);

}  // namespace kestrin
