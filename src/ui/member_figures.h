// What the party screens (the character sheet and the quick reference chart)
// compute every shown number of one member from: the character, its combat
// inputs when present, the rules context and the party's money and food; and
// the colour codes and day suffix those screens share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/dos_text.h"
#include "model/character_rules.h"
#include "model/party_state.h"

namespace kestrin {

struct VornSheetSource {
    // The member at active position `member` ("Party index outside the active
    // Vorn party" past the party); the rules context is the gameplay
    // context's year and party armour byte, or 610 and 0 without one.
    VornSheetSource(const VornPartyState& state, std::size_t member);

    int stat(unsigned kind, bool permanent) const;
    int armorClass(bool base) const;
    int age(bool base) const;
    // Current hit and spell points, which are signed on the sheets.
    int hp() const;
    int sp() const;
    int resistance(unsigned index) const;

    const VornPartyState& party;
    const VornCharacter& character;
    const VornCombatInputs* inputs = nullptr;
    VornCharacterRulesContext context;
    std::uint32_t gold = 0;
    std::uint32_t gems = 0;
    std::uint32_t bankGold = 0;
    std::uint32_t bankGems = 0;
    std::uint32_t foodDays = 0;  // vornFoodDays
};

// The food divided among the active members, three a day; 0 without one.
std::uint32_t vornFoodDays(const VornPartyState& state);
// `statColor` of a value against its maximum, as template text.
std::string vornStatColorText(int value, int maximum);
// The colour of the worst condition: mild, disabling, gone, or Good.
unsigned vornConditionColor(unsigned worst);
// Scalar DAY_SINGULAR for exactly one, else DAY_PLURAL.
std::string vornDaySuffix(const VornDosText& dosText, std::uint32_t count);

}  // namespace kestrin
