// Characters for the rule tests.
#include "support/model/characters.h"

namespace kestrin::test {

VornCharacter plainCharacter() {
    VornCharacter character;
    character.name = std::string("Tester");
    character.race = 0;
    character.characterClass = static_cast<std::uint8_t>(VornCharacterClass::Knight);
    character.levelPermanent = 1;
    character.intellectPermanent = 15;
    character.personalityPermanent = 15;
    character.endurancePermanent = 15;
    // The subtraction is done in a wider type, hence the cast. sheetContext() passes the same
    // kSheetYear, so the two stay 20 years apart if the constant changes.
    character.birthYear = static_cast<std::uint16_t>(kSheetYear - 20);
    return character;
}

VornCombatInputs plainInputs() {
    // Fields not set below keep what vornDeletedCombatInputs() gives them, so a change there
    // reaches the tests that use these inputs.
    VornCombatInputs inputs = vornDeletedCombatInputs();
    inputs.mightPermanent = 15;
    inputs.speedPermanent = 15;
    inputs.accuracyPermanent = 15;
    return inputs;
}

VornCharacterRulesContext sheetContext(std::int32_t armorClassBonus) {
    return VornCharacterRulesContext{kSheetYear, armorClassBonus};
}

void putItem(VornItemPack& pack, std::size_t slot, std::uint8_t material, std::uint8_t id, std::uint8_t state,
             std::uint8_t frame) {
    // The whole item is replaced, so nothing of the slot's earlier contents remains.
    pack[slot] = VornItem{material, id, state, frame};
}

}  // namespace kestrin::test
