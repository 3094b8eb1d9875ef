// Spell effects on characters and on the party: the record's application,
// the healing, curing and revival steps the member spells are made of, and
// the party spells' stores into the gameplay context.
#include <algorithm>
#include <array>
#include <limits>
#include <stdexcept>

#include "model/character_rules.h"
#include "model/party_state.h"
#include "model/spell_effect.h"
#include "model/spell_rules.h"
#include "rules/consequence_draw.h"
#include "rules/gameplay_context.h"

namespace kestrin {

namespace {

constexpr std::uint32_t kPowerCureEffect = 30;
// Ceiling for agedFive alone; the store in apply does not check it again.
constexpr std::int64_t kOldestTemporaryAge = 250;

constexpr std::size_t conditionIndex(VornCondition condition) { return static_cast<std::size_t>(condition); }

// One non-zero counter of the three is enough. heal turns this into noEffect, while cure and
// revive catch that result and still build a record.
bool beyondHealing(const VornCharacter& character) {
    return character.conditions[static_cast<std::size_t>(VornCondition::Dead)] != 0 ||
           character.conditions[static_cast<std::size_t>(VornCondition::Stone)] != 0 ||
           character.conditions[static_cast<std::size_t>(VornCondition::Eradicated)] != 0;
}

// Hit points as a character stores them.
std::int16_t storedHp(std::int64_t hp) {
    // Both ends of the range are accepted: 32767 passes and 32768 throws, where a bare cast would
    // turn it into -32768.
    if (hp < std::numeric_limits<std::int16_t>::min() || hp > std::numeric_limits<std::int16_t>::max()) {
        throw std::invalid_argument("First Aid HP exceeds storage domain");
    }
    return static_cast<std::int16_t>(hp);
}

// The character as it stands: its hit points and conditions, nothing else.
VornSpellEffect unchangedEffect(const VornCharacter& character, std::uint8_t owner) {
    // apply always writes hit points and conditions, so a record has to start from the current
    // ones; the default zeros would wipe the character. Endurance and age stay empty, which apply
    // takes as "leave alone".
    VornSpellEffect effect;
    effect.owner = owner;
    // Hit points can be negative though apply stores them as unsigned 16 bits: -5 is stored as
    // 65531, and this cast reads it back as -5.
    effect.hp = static_cast<std::int16_t>(character.currentHp.get());
    effect.conditions = character.conditions.plain();
    return effect;
}

// 100 becomes 105 and 248 becomes 250; an age already above the ceiling, such as 260, is brought
// down to 250. The sum is taken in 64 bits so it cannot overflow first.
std::int32_t agedFive(std::int32_t age) {
    return static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{age} + 5, kOldestTemporaryAge));
}

// Heals one character by an amount; an overfull character keeps its points.
VornSpellPreparation heal(const VornCharacter& character, std::uint8_t owner, std::uint32_t year,
                          std::uint64_t amount) {
    VornSpellPreparation preparation;
    // Checked ahead of validateForUse and maxHp, so neither runs for a dead, stoned or eradicated
    // character.
    if (beyondHealing(character)) {
        preparation.noEffect = true;
        return preparation;
    }
    const VornCharacterRulesContext context{static_cast<std::int32_t>(year), 0};
    VornCharacterRules::validateForUse(character, context);
    const std::int64_t maximum = VornCharacterRules::maxHp(character, context);
    // With a maximum of 20 and an amount of 6: -4 becomes 2, 18 becomes 20, and 25 stays 25.
    const std::int64_t hp = static_cast<std::int16_t>(character.currentHp.get());
    // The amount is at most 2^32 times 12, so the sum cannot wrap.
    const std::int64_t healed = hp > maximum ? hp : std::min(hp + static_cast<std::int64_t>(amount), maximum);
    VornSpellEffect effect = unchangedEffect(character, owner);
    effect.hp = storedHp(healed);
    // A heal that leaves the total at 0 or below keeps Unconscious. An amount of 0 still clears it
    // for a character who already has hit points, which cure relies on.
    if (healed > 0) {
        effect.conditions[static_cast<std::size_t>(VornCondition::Unconscious)] = 0;
    }
    // Judged on the hit points before healing; exactly at the maximum counts as within.
    effect.hpWithinMaximum = hp <= maximum;
    preparation.effects.push_back(effect);
    return preparation;
}

// Clears a condition, or with `lower` weakens it by 3 but not below 1. Only
// the condition changes (and Unconscious for a living member with hit
// points), even on a dead member.
VornSpellPreparation cure(const VornPartyState& party, std::uint64_t position, VornCondition condition, bool lower,
                          std::uint32_t year) {
    const std::uint8_t owner = VornLearnedSpellRules::ownerFor(party, position);
    // The weakened counter goes into a copy, so heal carries it into the record while the party
    // stays as it is until apply.
    VornCharacter copy = party.roster.characters[owner];
    auto& counter = copy.conditions[conditionIndex(condition)];
    // A counter of 0 is left out, or lowering would raise it to 1 and give the member a condition
    // it did not have. Otherwise 10 becomes 7, and 4, 3 and 1 all become 1.
    if (lower && counter.get() != 0) {
        counter = static_cast<std::uint8_t>(counter.get() < 4 ? 1 : counter.get() - 3);
    }
    // Healing by 0 leaves the hit points as they are; the call is made for its validation, the
    // Unconscious rule and hpWithinMaximum.
    VornSpellPreparation preparation = heal(copy, owner, year, 0);
    // heal returned no record for a dead, stoned or eradicated member, so one is added here; the
    // front() below needs it. A member being cured of Stone comes this way, and its Unconscious
    // counter stays as it was.
    if (preparation.noEffect) {
        preparation.noEffect = false;
        preparation.effects.push_back(unchangedEffect(copy, owner));
    }
    // The full cure is made in the record, after heal, so heal still judged the member with the
    // condition on it.
    if (!lower) {
        preparation.effects.front().conditions[conditionIndex(condition)] = 0;
    }
    return preparation;
}

// Raises a Dead member to 1 hit point, or restores an Eradicated one with its
// hit points; either costs a point of permanent Endurance (not below 1).
VornSpellPreparation revive(const VornPartyState& party, std::uint64_t position, bool fromEradicated,
                            std::uint32_t year) {
    const std::uint8_t owner = VornLearnedSpellRules::ownerFor(party, position);
    const VornCharacter& character = party.roster.characters[owner];
    const VornCondition condition = fromEradicated ? VornCondition::Eradicated : VornCondition::Dead;
    VornSpellPreparation preparation;
    // The spell needs exactly its own condition: the Dead variant does nothing for a member who is
    // only Eradicated, and the other way round.
    if (character.conditions[conditionIndex(condition)].get() == 0) {
        preparation.noEffect = true;
        return preparation;
    }
    VornSpellEffect effect;
    if (fromEradicated) {
        // Only the Eradicated counter is cleared here; a Dead or Stone counter beside it stays
        // set. This is also the branch that adds 5 to the temporary age.
        effect = unchangedEffect(character, owner);
        effect.conditions[conditionIndex(VornCondition::Eradicated)] = 0;
        effect.ageTemporary = agedFive(character.ageTemporary.get());
    } else {
        // Dead must be cleared before heal is called, or heal would refuse. Hit points are set to
        // 0 first so that healing by 1 ends at 1 even from a negative total.
        VornCharacter copy = character;
        copy.conditions[conditionIndex(VornCondition::Unconscious)] = 0;
        copy.conditions[conditionIndex(VornCondition::Dead)] = 0;
        copy.currentHp = 0;
        VornSpellPreparation healed = heal(copy, owner, year, 1);
        // A member who is also Stone or Eradicated is still refused by heal; the record then has
        // Dead and Unconscious cleared and 0 hit points.
        effect = healed.noEffect ? unchangedEffect(copy, owner) : healed.effects.front();
    }
    // Taken from the roster character: 15 becomes 14, and 1 stays 1.
    effect.endurance = static_cast<std::int32_t>(
        std::max<std::int64_t>(std::int64_t{character.endurancePermanent.get()} - 1, 1));
    preparation.effects.push_back(effect);
    return preparation;
}

// Every member is freed of every condition but Eradicated and, unless
// Eradicated, restored to its maximum; the caster ages by 5 (at most 250).
VornSpellPreparation divineIntervention(const VornPartyState& party, std::uint8_t caster, std::uint32_t year) {
    const auto& members = party.party.members;
    // The caster is a roster identity, not a position, and must be in the active party; this is
    // settled before any record is built.
    bool casterActive = false;
    for (std::size_t position = 0; position < members.size(); ++position) {
        casterActive = casterActive || members[position] == caster;
    }
    if (!casterActive) {
        throw std::invalid_argument("Invalid Divine Intervention caster");
    }
    const VornCharacterRulesContext context{static_cast<std::int32_t>(year), 0};
    VornSpellPreparation preparation;
    for (std::uint64_t position = 0; position < members.size(); ++position) {
        const std::uint8_t owner = VornLearnedSpellRules::ownerFor(party, position);
        // Each pass starts from the unchanged roster, and records hold final values rather than
        // differences. A caster listed twice would therefore get the same age in both records, 5
        // years more and not 10.
        VornCharacter copy = party.roster.characters[owner];
        // Clearing goes by index and so depends on the enum's order: a condition numbered above
        // Eradicated would be kept.
        for (std::size_t index = 0; index < conditionIndex(VornCondition::Eradicated); ++index) {
            copy.conditions[index] = 0;
        }
        VornSpellEffect effect;
        // The age is raised in the copy before the maximum is worked out, so validation and maxHp
        // see the older caster. An eradicated caster ages too.
        if (owner == caster) {
            copy.ageTemporary = agedFive(copy.ageTemporary.get());
            effect.ageTemporary = copy.ageTemporary.get();
        }
        const bool eradicated = copy.conditions[conditionIndex(VornCondition::Eradicated)].get() != 0;
        std::int16_t hp = static_cast<std::int16_t>(copy.currentHp.get());
        // Unlike heal, this sets the maximum outright, so an overfull member comes down to it. An
        // eradicated member skips validation and keeps its hit points.
        if (!eradicated) {
            VornCharacterRules::validateForUse(copy, context);
            hp = storedHp(VornCharacterRules::maxHp(copy, context));
        }
        effect.owner = owner;
        effect.hp = hp;
        effect.conditions = copy.conditions.plain();
        preparation.effects.push_back(effect);
    }
    return preparation;
}

enum class MemberSpellKind : std::uint8_t { Heal, Cure, Lower, ReviveDead, ReviveEradicated };

// One table row. Rows that heal or revive carry Good just to fill the field, since their branches
// in prepareEffect do not read it.
struct MemberSpell {
    VornLearnedSpell spell;
    MemberSpellKind kind;
    VornCondition condition;  // for curing and lowering
    std::uint32_t amount;     // for healing
};

// The member spells that take a target.
constexpr std::array<MemberSpell, 12> kMemberSpells{{
    {7, MemberSpellKind::Cure, VornCondition::Diseased, 0},
    {8, MemberSpellKind::Cure, VornCondition::Paralyzed, 0},
    {9, MemberSpellKind::Cure, VornCondition::Poisoned, 0},
    {10, MemberSpellKind::Heal, VornCondition::Good, 15},
    {26, MemberSpellKind::Heal, VornCondition::Good, 6},
    {49, MemberSpellKind::Heal, VornCondition::Good, 25},
    {56, MemberSpellKind::ReviveDead, VornCondition::Good, 0},
    {58, MemberSpellKind::ReviveEradicated, VornCondition::Good, 0},
    {59, MemberSpellKind::Cure, VornCondition::Weak, 0},
    {64, MemberSpellKind::Cure, VornCondition::Stone, 0},
    {67, MemberSpellKind::Lower, VornCondition::Diseased, 0},
    {68, MemberSpellKind::Lower, VornCondition::Poisoned, 0},
}};

}  // namespace

// The conditions are replaced as a whole, so a record must be applied before anything else changes
// the character, or that change is lost.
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

VornSpellPreparation VornLearnedSpellRules::prepareRevitalize(const VornPartyState& party, std::uint64_t position,
                                                              std::uint32_t year) {
    // The same cure as the table's row for spell 59, reached without going through prepareEffect.
    return cure(party, position, VornCondition::Weak, false, year);
}

std::optional<VornSpellPreparation> VornLearnedSpellRules::preparePowerCure(const VornPartyState& party,
                                                                            std::uint64_t position,
                                                                            std::uint32_t year, std::uint32_t level,
                                                                            VornConsequenceDraw& draw,
                                                                            bool* announced) {
    const std::uint8_t owner = ownerFor(party, position);
    const VornCharacter& character = party.roster.characters[owner];
    // A trial heal by 0 finds out whether the target can be healed at all. If not, the call ends
    // before the effect is emitted or a roll is drawn.
    VornSpellPreparation untouched = heal(character, owner, year, 0);
    if (untouched.noEffect) {
        return untouched;
    }
    // The caller's flag keeps the effect to one emission when the call is repeated with the same
    // flag. With a null pointer nothing is emitted.
    if (announced != nullptr && !*announced) {
        *announced = true;
        vornEmitFmEffect(draw.fmEffect, kPowerCureEffect);
    }
    std::optional<std::uint32_t> roll;
    // A draw may come back empty and is then tried again. Nothing in this loop lowers the budget,
    // so its end depends on draw doing so.
    while (!roll && draw.budget > 0) {
        roll = draw.draw(2, 12);
    }
    // Out of budget without a roll: no value at all, which differs from a noEffect preparation.
    // The flag is already set by now, so a later retry with it stays silent.
    if (!roll) {
        return std::nullopt;
    }
    // Level times the roll may pass 32 bits; the healing step caps it anyway.
    const std::uint64_t amount = static_cast<std::uint64_t>(level) * *roll;
    return heal(character, owner, year, amount);
}

VornSpellPreparation VornLearnedSpellRules::prepareAwaken(const VornPartyState& party) {
    VornSpellPreparation preparation;
    std::array<bool, VornRoster::kSize> seen{};
    for (std::uint64_t position = 0; position < party.party.members.size(); ++position) {
        const std::uint8_t owner = ownerFor(party, position);
        // A member listed twice gets one record, at its first position.
        if (seen[owner]) {
            continue;
        }
        seen[owner] = true;
        const VornCharacter& character = party.roster.characters[owner];
        VornSpellEffect effect = unchangedEffect(character, owner);
        effect.conditions[conditionIndex(VornCondition::Asleep)] = 0;
        // beyondHealing is not asked here, so a dead member with hit points left also loses Asleep
        // and Unconscious.
        if (effect.hp > 0) {
            effect.conditions[conditionIndex(VornCondition::Unconscious)] = 0;
        }
        preparation.effects.push_back(effect);
    }
    return preparation;
}

VornSpellPreparation VornLearnedSpellRules::prepareEffect(VornLearnedSpell spell, const VornPartyState& party,
                                                          std::optional<std::uint64_t> target, std::uint32_t year,
                                                          std::optional<std::uint8_t> caster, bool sceneBlack) {
    switch (spell) {
    case 1:
        return prepareAwaken(party);
    case 6: {
        // The new total, not the gain: 65533 food and 6 members give 3.
        VornSpellPreparation preparation;
        // 16-bit like the party file's field: a full larder wraps.
        preparation.food = static_cast<std::uint16_t>(party.food.get() + party.party.members.size());
        return preparation;
    }
    case 16:
        // Only this spell needs the caster; the others ignore it.
        if (!caster) {
            throw std::invalid_argument("Divine Intervention requires its caster owner");
        }
        return divineIntervention(party, *caster, year);
    case 42: {
        VornSpellPreparation preparation;
        preparation.sceneWasLit = !sceneBlack;
        return preparation;
    }
    default:
        break;
    }
    const auto member = std::find_if(kMemberSpells.begin(), kMemberSpells.end(),
                                     [spell](const MemberSpell& entry) { return entry.spell == spell; });
    // Tested before the table result, so without a target even an unknown spell number gives an
    // empty preparation, with noEffect false, instead of an exception.
    if (!target) {
        return {};
    }
    if (member == kMemberSpells.end()) {
        throw std::invalid_argument("Unsupported member spell effect");
    }
    switch (member->kind) {
    case MemberSpellKind::Heal:
        return prepareFirstAid(party, *target, year, member->amount);
    case MemberSpellKind::Cure:
        return cure(party, *target, member->condition, false, year);
    case MemberSpellKind::Lower:
        return cure(party, *target, member->condition, true, year);
    case MemberSpellKind::ReviveDead:
        return revive(party, *target, false, year);
    case MemberSpellKind::ReviveEradicated:
        return revive(party, *target, true, year);
    }
    return {};
}

void VornLearnedSpellRules::applyPartyEffect(VornLearnedSpell spell, VornGameplayContext& context,
                                             std::uint32_t level, std::optional<std::uint32_t> element) {
    // Only the low 8 bits of the level are kept: 300 is stored as 44.
    const auto byte = static_cast<std::uint8_t>(level);
    auto& effects = context.effects;
    auto& counters = context.lightResistances;
    switch (spell) {
    case 3:
        effects[5] = byte;
        break;
    case 4:
        effects[3] = 1;
        break;
    case 12:
        for (const std::size_t index : {4, 8, 7, 5}) effects[index] = byte;
        // Slots 2 to 5 are the ones spell 55 fills, so this replaces whatever protection that
        // spell left there, higher or lower.
        for (const std::size_t index : {0, 2, 3, 4, 5}) counters[index] = byte;
        break;
    case 13:
        for (const std::size_t index : {3, 2, 0, 6}) effects[index] = byte;
        // Spell 75 does the same: both spells that write slot 2 clear slot 1.
        effects[1] = 0;
        counters[0] = byte;
        break;
    case 30:
        effects[8] = byte;
        break;
    case 31:
        effects[7] = byte;
        break;
    case 41:
        // A plain 1 whatever the level, as for spells 4, 74 and 75.
        effects[0] = 1;
        break;
    case 42:
        // 16-bit like the party file's counter: a full count wraps to 0.
        counters[0] = static_cast<std::uint16_t>(counters[0].get() + 1);
        break;
    case 53:
        effects[6] = byte;
        break;
    case 55:
        // Without an element the spell changes nothing and raises no error.
        if (!element) {
            break;
        }
        // Elements 0 to 3 map to counters 2 to 5, so the check has to come before the store. The
        // value is twice the level plus 5: level 10 gives 25, level 97 gives 199, and from level
        // 98 on it stays at 200.
        if (*element > 3) {
            throw std::invalid_argument("Invalid protection element");
        }
        // The full level, not its byte; capped before it could overflow.
        counters[2 + *element] =
            static_cast<std::uint16_t>(std::min<std::uint64_t>(2 * static_cast<std::uint64_t>(level) + 5, 200));
        break;
    case 74:
        effects[4] = 1;
        break;
    case 75:
        effects[2] = 1;
        effects[1] = 0;
        break;
    default:
        break;
    }
}

}  // namespace kestrin
