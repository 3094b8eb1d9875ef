// The town locations (smith, training grounds, temple, tavern, bank, guild):
// the location's art in the view area under the screen border, the text
// column of its offer for one member, and the bank's gold-and-gems window.
// Free functions without state; the service flows pass the art frame in.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "formats/dos_text.h"
#include "formats/font_format.h"
#include "graphics/indexed_frame.h"
#include "model/party_state.h"
#include "model/world_identity.h"
#include "rules/temple.h"
#include "ui/dialog_layouts.h"
#include "ui/dialog_windows.h"

namespace kestrin {

// An amount in decimal below 1,000,000, from there on in whole millions.
std::string vornAmountText(const VornDosText& text, std::uint32_t amount);

// The text column of a location; dialogs above 5 show the training column.
// Training and the temple read the party's gameplay context and pass the
// quotes' failures through.
std::string vornLocationText(const VornDosText& text, VornLocationDialog dialog, const VornPartyState& party,
                             std::size_t member, VornMapIdentity map, bool donated, std::string_view tavernText);
std::string vornTempleText(const VornDosText& text, const VornPartyState& party, std::size_t member,
                           const VornTempleSurcharges& surcharges, bool donated);

// The location screen: `screen` with the view area taken from `art`, the
// border, the text column, the location's buttons and the member's
// highlight. std::invalid_argument "Invalid location dialog frame" unless both
// frames are whole 320 × 200 frames.
IndexedFrame drawVornLocation(const VornDosText& text, const IndexedFrame& screen, const IndexedFrame& art,
                              const VornFontFormat& font, VornLocationDialog dialog, const VornPartyState& party,
                              std::size_t member, VornMapIdentity map, const SpriteCallback& draw, bool donated,
                              std::string_view tavernText, const VornTempleSurcharges* surcharges);

// The bank window: what is deposited from (carried) or withdrawn from (the
// bank); `second` takes the second template, drawn over the first.
std::string vornBankText(const VornDosText& text, const VornPartyState& party, bool withdraw, bool second);
IndexedFrame drawVornBankCurrency(const VornDosText& text, const IndexedFrame& frame, const VornFontFormat& font,
                                  const VornPartyState& party, bool withdraw, const SpriteCallback& draw, bool both);

}  // namespace kestrin
