// The travel and spell-result sound tables.
#include "flow/actions/spell_sounds.h"
#include "flow/flow_numbers.h"

#include <algorithm>
#include <array>

namespace kestrin {

namespace {

using flow_numbers::kBeacon;
using flow_numbers::kElementProtection;
using flow_numbers::kShelter;

constexpr std::uint32_t kChime = 20;
constexpr std::uint32_t kTravel = 51;
constexpr std::uint32_t kHeal = 30;
constexpr std::uint32_t kLightEffect = 39;
constexpr VornLearnedSpell kLightSpell = 42;
constexpr std::uint32_t kSetBeacon = 1;
constexpr std::uint32_t kReturnToBeacon = 2;

constexpr std::array<VornLearnedSpell, 5> kMovingSpells{21, 40, 69, 70, 71};
constexpr std::array<VornLearnedSpell, 14> kHealingSounds{1, 3, 7, 8, 9, 10, 26, 30, 31, 49, 56, 58, 59, 64};
constexpr std::array<VornLearnedSpell, 11> kChimeSounds{4, 6, 12, 13, 16, 41, 53, 67, 68, 74, 75};

// The search is linear, so the order of a table does not matter. N is deduced from the argument,
// which lets the tables keep different lengths.
template <std::size_t N>
bool among(const std::array<VornLearnedSpell, N>& spells, VornLearnedSpell spell) {
    return std::find(spells.begin(), spells.end(), spell) != spells.end();
}

}  // namespace

// Failure silences the spell before anything else is looked at. Beacon then goes by the answer:
// setting it (1) gives 20 even with no destination, returning (2) gives 51 only with one, and an
// answer of 0 gives nothing.
std::optional<std::uint32_t> vornTravelFmEffect(VornLearnedSpell spell, bool failed, bool hasDestination,
                                                std::uint32_t choice) {
    if (failed) {
        return std::nullopt;
    }
    if (spell == kBeacon) {
        if (choice == kSetBeacon) {
            return kChime;
        }
        if (choice == kReturnToBeacon && hasDestination) {
            return kTravel;
        }
        return std::nullopt;
    }
    // Shelter needs no destination to sound, unlike the moving spells below: spell 40 without one
    // falls through to the silent end.
    if (spell == kShelter) {
        return kHeal;
    }
    if (among(kMovingSpells, spell) && hasDestination) {
        return kTravel;
    }
    return std::nullopt;
}

std::optional<std::uint32_t> vornSpellResultFmEffect(VornLearnedSpell spell, bool failed, bool cancelled) {
    // This test must stay ahead of the failed and cancelled test, or the spell would lose its
    // sound in those two cases. Spell 0 counts as no spell and is silent.
    if (spell == kElementProtection) {
        return kChime;
    }
    if (failed || cancelled || spell == 0) {
        return std::nullopt;
    }
    if (among(kHealingSounds, spell)) {
        return kHeal;
    }
    if (among(kChimeSounds, spell)) {
        return kChime;
    }
    if (spell == kLightSpell) {
        return kLightEffect;
    }
    return std::nullopt;
}

}  // namespace kestrin
