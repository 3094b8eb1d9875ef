// Town-economy fixtures for the rule tests: a party state the journey checks
// accept, and a merchant stock generated from a seed.
#pragma once

#include <cstdint>
#include <memory>

#include "model/party_state.h"
#include "rules/service_economy.h"

namespace kestrin::test {

// A marked roster whose thirty slots carry their identities, spell books and
// complete supplements; active members 3 and 5 (plain characters); a context
// in the sheet year; empty purse, world flags and economy.
std::unique_ptr<VornPartyState> journeyParty();

// The stock a fresh generator makes from a source seeded with `seed`,
// serviced with draws of `budget`.
VornMerchantWares generatedMerchantWares(std::uint32_t seed, std::uint32_t budget = 64);

}  // namespace kestrin::test
