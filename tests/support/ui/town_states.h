// Party states for the town screens, built through the model: a roster lodged
// in the Inns of two towns (and one of the same map number on the other
// half), an active party with purse, bank balances, gameplay context and
// combat inputs, and the smiths' stock of both world halves.
#pragma once

#include <cstdint>
#include <string>

#include "model/party_state.h"
#include "model/world_identity.h"
#include "rules/service_economy.h"

namespace kestrin::test {

// The Hollin town with a smith (shop 1), a temple and training up to level 15.
inline constexpr VornMapIdentity kTownHollin{VornSide::Hollin, 30};
// The Umbrane town with a smith (shop 1) and a temple.
inline constexpr VornMapIdentity kTownUmbrane{VornSide::Umbrane, 31};

// Roster slot `identity` as a lodged character of level `level` whom the
// character rules accept.
void townLodge(VornPartyState& party, std::uint8_t identity, const std::string& name, VornMapIdentity town,
               std::uint8_t race, std::uint8_t sex, std::uint8_t characterClass, std::int32_t level);

// Lodged at Hollin 30: slots 0, 1, 5, 8, 9, 12, 24 (never listed: past the
// Inn slots) and a nameless slot 4; at Umbrane 30: slot 2; at Umbrane 31:
// slots 3 and 7. The active party is slots 0 and 3 with combat inputs, a
// purse of 1234 gold and 56 gems, the bank holding 7000 gold and 80 gems,
// a gameplay context, and the stock below.
void townRosterParty(VornPartyState& party);

// Every shop of both halves stocked: the weapons of shop 1 are ids 1, 30, 20
// on Hollin and 2, 31 on Umbrane; armor ids 8 and 13 (Hollin) and 9
// (Umbrane); accessories ids 1, 2, 5, 9 (Hollin) and 3 (Umbrane); one
// miscellaneous item each. Every other shop holds one weapon of id 3 + shop.
VornServiceEconomy townShopEconomy();

}  // namespace kestrin::test
