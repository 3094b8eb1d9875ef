// Small questions the town screens ask of the party state: who is lodged at
// this town's Inn, whether a member belongs to this town's guild, and what a
// location says to an action it does not support.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/party_state.h"
#include "model/world_identity.h"
#include "ui/dialog_layouts.h"

namespace kestrin {

// Roster slots 0 to 23 lodged at the town's Inn, in slot order. Unless
// `anySide` is set, the lodging side must be `side`, or the town's side when
// none is given; the lodging map must be the town's map number.
std::vector<std::uint8_t> vornInnList(const VornPartyState& party, VornMapIdentity town, bool anySide,
                                      std::optional<VornSide> side);

// Whether active member `member` holds the award of the town's guild; false
// for a member past the active party and for a town without a guild.
bool vornGuildMember(const VornPartyState& party, std::size_t member, VornMapIdentity town);

// No location has a message for an action it does not support.
std::optional<std::string> vornLocationUnsupportedAction(VornLocationDialog dialog, unsigned action);

}  // namespace kestrin
