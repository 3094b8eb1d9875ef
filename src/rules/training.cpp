// Training caps, quotes and preparations.
#include "rules/training.h"

#include <limits>
#include <stdexcept>

#include "model/character_rules.h"
#include "model/party_state.h"
#include "rules/combat_rules.h"
#include "rules/journey_validation.h"

namespace kestrin {
namespace {

constexpr std::size_t kCharacterRecordSize = 354;
constexpr std::uint32_t kHighestLevel = 255;
constexpr std::uint8_t kLastClass = 9;
constexpr std::size_t kBlessEffect = 5;

// The armor class bonus stays 0 except in the armor class calculation of the preparation, which
// passes the blessing.
VornCharacterRulesContext trainingRules(const VornGameplayContext& context, std::int32_t armorClassBonus = 0) {
    return {context.year, armorClassBonus};
}

}  // namespace

// The cap is the level at which training stops, so a cap of 20 lets level 19 train to 20 and
// refuses level 20. Maps not named get their side's default, never an error.
std::uint32_t vornTrainingCap(const VornMapIdentity& map) {
    if (map.side != VornSide::Umbrane) {
        return map.number == 28 ? 10 : map.number == 30 ? 15 : 20;
    }
    switch (map.number) {
    case 29:
        return 30;
    case 31:
        return 50;
    case 37:
        return 200;
    default:
        return 100;
    }
}

void vornValidateTrainingSource(const std::vector<std::uint8_t>& bytes) {
    // The size must match exactly: thirty records of 354 bytes make 10620. The contents are not
    // looked at.
    if (bytes.size() != VornRoster::kSize * kCharacterRecordSize) {
        throw std::invalid_argument("Training requires thirty complete original characters");
    }
}

// Changes nothing and reports the outcome as a status: 0 eligible, 2 at the cap, 3 short of
// experience, 4 unable to act, 5 short of gold. Status 1 comes only from vornPrepareTraining.
VornTrainingQuote vornQuoteTraining(const VornCharacter& character, const VornCombatInputs& inputs, std::uint32_t gold,
                                    const VornGameplayContext& context, const VornMapIdentity& map) {
    const VornCharacterRulesContext rules = trainingRules(context);
    VornCharacterRules::validateForUse(character, rules);
    const std::int32_t level = character.levelPermanent;
    // The lower bound keeps the conversion to unsigned from wrapping, and the upper one keeps the
    // cost small: at most 10 * 255 * 255 = 650250.
    if (character.characterClass > kLastClass || level < 1 || level > static_cast<std::int32_t>(kHighestLevel)) {
        throw std::invalid_argument("Invalid Training class or permanent level");
    }
    VornTrainingQuote quote;
    quote.member = character.identity;
    // The after values start equal to the before values, so a refused quote shows no change.
    quote.levelBefore = quote.levelAfter = static_cast<std::uint32_t>(level);
    quote.experienceBefore = quote.experienceAfter = inputs.experience;
    quote.goldBefore = quote.goldAfter = gold;
    quote.maxHpBefore = quote.maxHpAfter = static_cast<std::uint32_t>(VornCharacterRules::maxHp(character, rules));
    quote.maxSpBefore = quote.maxSpAfter = static_cast<std::uint32_t>(VornCharacterRules::maxSp(character, rules));
    quote.hpBefore = quote.hpAfter = character.currentHp;
    quote.spBefore = quote.spAfter = character.currentSp;
    // Returns before experience and cost are worked out, so at the cap both keep their initial
    // values.
    if (quote.levelBefore >= vornTrainingCap(map)) {
        quote.status = 2;
        return quote;
    }
    quote.experienceNeeded = VornCharacterRules::experienceToNextLevel(character, &inputs);
    // Grows with the square of the level: leaving level 7 costs 10 * 7 * 7 = 490 gold.
    quote.cost = 10 * quote.levelBefore * quote.levelBefore;
    // Only the first obstacle is reported; a character short of both experience and gold gets 3.
    quote.status = quote.experienceNeeded != 0 ? 3 : !character.canAct() ? 4 : gold < quote.cost ? 5 : 0;
    return quote;
}

// Builds the trained party as copies and leaves the given party untouched. Every member is copied
// even when the quote refuses, but then without any change.
VornTrainingPreparation vornPrepareTraining(const VornPartyState& party, std::uint8_t member,
                                            const VornGameplayContext& context, const VornMapIdentity& map) {
    vornValidateJourneyParty(party);
    if (member >= VornRoster::kSize) {
        throw std::invalid_argument("Missing Training owner");
    }
    VornTrainingPreparation prepared;
    prepared.context = context;
    VornTrainingQuote& quote = prepared.quote;
    // Quoted from the untouched character and context, before the resets below, so the before
    // values describe the character as it stands now.
    quote = vornQuoteTraining(party.roster.at(member), *party.roster.combatInputs[member], party.purse->gold, context,
                              map);
    const bool eligible = quote.status == 0;
    // Done once ahead of the loop, because the checks of each member read the prepared context.
    if (eligible) {
        vornResetPartyTemps(prepared.context);
    }
    bool trainee = false;
    for (const std::uint8_t identity : party.party.members) {
        VornCharacter& character = prepared.characters[prepared.slotCount];
        VornCombatInputs& inputs = prepared.inputs[prepared.slotCount];
        ++prepared.slotCount;
        character = party.roster.at(identity);
        inputs = *party.roster.combatInputs[identity];
        const bool isTrainee = identity == member;
        trainee = trainee || isTrainee;
        if (!eligible) {
            continue;
        }
        // Applies to every member of the party, not just the one who trains.
        vornResetCharacterTemps(character, inputs);
        if (isTrainee) {
            // Both rule calls must see the old level, so this precedes the raise. The result
            // leaves exactly the surplus of current experience over the next threshold: with a
            // threshold of 3000, a current value of 3500 and 1800 stored, the debit is 1300 and
            // 500 remain.
            const std::uint32_t debit = VornCharacterRules::nextExperienceLevel(character) + inputs.experience -
                                        VornCharacterRules::currentExperience(character, &inputs);
            // Without this test the unsigned subtraction below could wrap to a huge experience
            // value.
            if (quote.experienceBefore < debit) {
                throw std::logic_error("Eligible Training XP cannot cover its debit");
            }
            quote.experienceAfter = quote.experienceBefore - debit;
            inputs.experience = quote.experienceAfter;
            quote.levelAfter = quote.levelBefore + 1;
            character.levelPermanent = static_cast<std::int32_t>(quote.levelAfter);
        }
        const VornCharacterRulesContext rules = trainingRules(prepared.context);
        VornCharacterRules::validateForUse(character, rules);
        // The results are not used; these calls and the armor class one below matter only for the
        // errors they may raise before the preparation is handed back.
        for (const auto attribute : {VornCharacterRules::PhysicalAttribute::Might,
                                     VornCharacterRules::PhysicalAttribute::Speed,
                                     VornCharacterRules::PhysicalAttribute::Accuracy}) {
            VornCharacterRules::effectivePhysical(character, inputs, attribute, rules);
        }
        VornCharacterRules::combatArmorClass(character, inputs,
                                             trainingRules(prepared.context, prepared.context.effects[kBlessEffect]));
        if (isTrainee) {
            // Taken after the level is raised and the temporaries are reset, so the refill goes to
            // the new maximum. The limit of 32767 is tested before the values are narrowed to 16
            // bits.
            const int maxHp = VornCharacterRules::maxHp(character, rules);
            const int maxSp = VornCharacterRules::maxSp(character, rules);
            if (maxHp > std::numeric_limits<std::int16_t>::max() || maxSp > std::numeric_limits<std::int16_t>::max()) {
                throw std::invalid_argument("Training refill exceeds signed current-stat storage");
            }
            quote.maxHpAfter = static_cast<std::uint32_t>(maxHp);
            quote.maxSpAfter = static_cast<std::uint32_t>(maxSp);
            quote.hpAfter = static_cast<std::uint16_t>(maxHp);
            quote.spAfter = static_cast<std::uint16_t>(maxSp);
            character.currentHp = quote.hpAfter;
            character.currentSp = quote.spAfter;
        }
    }
    // A roster character outside the party is an error even when the quote already refused, since
    // the loop runs in both cases.
    if (!trainee) {
        throw std::invalid_argument("Training selected owner is inactive");
    }
    if (eligible) {
        // Set last, so status 1 means every check has passed. The gold cannot wrap, because status
        // 0 required at least the cost; the purse itself is not debited here.
        quote.status = 1;
        quote.goldAfter = quote.goldBefore - quote.cost;
    }
    return prepared;
}

}  // namespace kestrin
