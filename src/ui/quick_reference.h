// The quick reference chart: one line per party member (number, name, class
// and condition abbreviations, level, hit and spell points, armour class,
// each coloured against its normal value) and below it the party's gold,
// gems and the days its food lasts. Free functions without state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/dos_text.h"
#include "formats/font_format.h"
#include "graphics/indexed_frame.h"
#include "model/party_state.h"

namespace kestrin {

// "QUICK_REFERENCE" over the members at the given active positions, in line
// order. std::invalid_argument "Quick Reference member count exceeds window"
// for more than 8 and "Short Quick Reference abbreviation" for a class name
// under 3 or a condition name under 4 bytes.
std::string vornQuickReferenceText(const VornDosText& text, const VornPartyState& party,
                                   const std::vector<std::uint64_t>& members);

// The chart in its window over a copy of `frame`, normal font.
IndexedFrame drawVornQuickReference(const VornDosText& text, const IndexedFrame& frame, const VornFontFormat& font,
                                    const VornPartyState& party, const std::vector<std::uint64_t>& members);

}  // namespace kestrin
