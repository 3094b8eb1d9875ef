// The score shown when the party finishes the first side: the members'
// average experience in units of 10,000, above the hours and minutes played.
#pragma once

#include <cstdint>
#include <string>

#include "model/party_state.h"

namespace kestrin {

// std::logic_error "Hollin ending requires active members" or "Hollin ending
// requires live experience" (an active member without its supplement).
std::uint32_t vornHollinEndingScore(const VornPartyState& party, std::uint32_t playSeconds);

// Ten decimal digits, zero-filled on the left.
std::string vornFormatEndingScore(std::uint32_t score);

}  // namespace kestrin
