// Spell effects on characters and on the party: the record's application,
// the healing, curing and revival steps the member spells are made of, and
// the party spells' stores into the gameplay context.
#include <limits>
#include <stdexcept>

#include "model/character_rules.h"
#include "model/party_state.h"
#include "model/spell_effect.h"
#include "model/spell_rules.h"

namespace kestrin {

namespace {

bool beyondHealing(const VornCharacter& character) {
    return character.conditions[static_cast<std::size_t>(VornCondition::Dead)] != 0 ||
           character.conditions[static_cast<std::size_t>(VornCondition::Stone)] != 0 ||
           character.conditions[static_cast<std::size_t>(VornCondition::Eradicated)] != 0;
}

// Heals one character by an amount; an overfull character keeps its points.
VornSpellPreparation heal(const VornCharacter& character, std::uint8_t owner, std::uint32_t year,
                          std::uint32_t amount) {
    VornSpellPreparation preparation;
    if (beyondHealing(character)) {
        preparation.noEffect = true;
        return preparation;
    }
    const VornCharacterRulesContext context{static_cast<std::int32_t>(year), 0};
    VornCharacterRules::validateForUse(character, context);
    const std::int64_t maximum = VornCharacterRules::maxHp(character, context);
    const std::int64_t hp = static_cast<std::int16_t>(character.currentHp.get());
    const std::int64_t healed = hp > maximum ? hp : std::min(hp + amount, maximum);
    if (healed < std::numeric_limits<std::int16_t>::min() || healed > std::numeric_limits<std::int16_t>::max()) {
        throw std::invalid_argument("First Aid HP exceeds storage domain");
    }
    VornSpellEffect effect;
    effect.owner = owner;
    effect.hp = static_cast<std::int16_t>(healed);
    effect.conditions = character.conditions.plain();
    if (healed > 0) {
        effect.conditions[static_cast<std::size_t>(VornCondition::Unconscious)] = 0;
    }
    effect.hpWithinMaximum = hp <= maximum;
    preparation.effects.push_back(effect);
    return preparation;
}

}  // namespace

void VornSpellEffect::apply(VornCharacter& character) const {
    character.currentHp = static_cast<std::uint16_t>(hp);
    character.conditions = conditions;
    if (endurance) {
        character.endurancePermanent = *endurance;
    }
    if (ageTemporary) {
        character.ageTemporary = *ageTemporary;
    }
}

VornSpellPreparation VornLearnedSpellRules::prepareFirstAid(const VornPartyState& party, std::uint64_t position,
                                                            std::uint32_t year, std::uint32_t amount) {
    const std::uint8_t owner = ownerFor(party, position);
    return heal(party.roster.characters[owner], owner, year, amount);
}

VornSpellPreparation VornLearnedSpellRules::prepareRevitalize(const VornPartyState&, std::uint64_t, std::uint32_t) {
    throw std::logic_error("prepareRevitalize is not built yet");
}

std::optional<VornSpellPreparation> VornLearnedSpellRules::preparePowerCure(const VornPartyState&, std::uint64_t,
                                                                            std::uint32_t, std::uint32_t,
                                                                            VornConsequenceDraw&, bool*) {
    throw std::logic_error("preparePowerCure is not built yet");
}

VornSpellPreparation VornLearnedSpellRules::prepareAwaken(const VornPartyState&) {
    throw std::logic_error("prepareAwaken is not built yet");
}

VornSpellPreparation VornLearnedSpellRules::prepareEffect(VornLearnedSpell, const VornPartyState&,
                                                          std::optional<std::uint64_t>, std::uint32_t,
                                                          std::optional<std::uint8_t>, bool) {
    throw std::logic_error("prepareEffect is not built yet");
}

void VornLearnedSpellRules::applyPartyEffect(VornLearnedSpell, VornGameplayContext&, std::uint32_t,
                                             std::optional<std::uint32_t>) {
    throw std::logic_error("applyPartyEffect is not built yet");
}

}  // namespace kestrin
