// Party states for the dialog screens, built through the party model: six
// members with their packs, conditions and awards, the purse, the bank
// balances, food and a gameplay context. The values are fixed so a test can
// name what a screen must show; a test changes the one field it is about.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "model/party_state.h"

namespace kestrin::test {

// Roster identities of the six members, by active position.
inline constexpr std::array<std::uint8_t, 6> kDialogPartyIds{0, 5, 8, 13, 21, 29};
inline constexpr std::uint16_t kDialogPartyYear = 620;
inline constexpr std::uint32_t kDialogPartyGold = 1234;
inline constexpr std::uint32_t kDialogPartyGems = 56;
inline constexpr std::uint32_t kDialogBankGold = 1000000;
inline constexpr std::uint32_t kDialogBankGems = 10000;
inline constexpr std::uint16_t kDialogPartyFood = 40;  // 2 days for six

// The six members (position: name, sex, race, class, permanent level):
// 0 "Aldric" 0 0 Knight 10, armed and armoured, one ring, a potion;
// 1 "Brenna" 1 1 Cleric 5, poisoned (3), with a spell book;
// 2 "Corwin" 0 2 Robber 4, asleep, with the thievery skill;
// 3 "Dara" 1 3 Barbarian 10, two awards;
// 4 "Eldon" 0 4 Druid 7, dead;
// 5 "Fen" 0x81 "a" 1 0 Ranger 3 (a name byte outside ASCII), cursed (1).
// Every member has complete combat inputs; the other roster slots are blank.
// Context: year kDialogPartyYear, day 12, 10:00, no party effects.
std::unique_ptr<VornPartyState> dialogParty();

// The roster character of the member at active position 0 to 5.
VornCharacter& dialogPartyMember(VornPartyState& party, std::size_t position);

}  // namespace kestrin::test
