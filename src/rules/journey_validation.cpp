// Journey party and melee checks, journey kills and the volley record.
#include "rules/journey_validation.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/character_rules.h"
#include "model/inventory.h"
#include "rules/combat_rules.h"
#include "rules/gameplay_calendar.h"
#include "rules/merchant_wares.h"

namespace kestrin {
namespace {

// Also caps the lane count in vornPrepareJourneyLethal, which keeps its loops inside the
// six-element arrays.
constexpr std::size_t kMaxMembers = 6;
constexpr std::uint8_t kLastRecruitable = 23;
// Lies outside the 0..38 spell range on purpose of the test in validateRosterSlot, which accepts
// it as a separate case.
constexpr std::uint8_t kNoQuickFightSpell = 255;
constexpr std::uint8_t kLastQuickFightSpell = 38;
constexpr std::size_t kNameBytes = 16;
constexpr std::uint8_t kLargestMaterial = 130;

// The value as an unsigned number fits a byte: negative values fail.
bool byteSized(std::int32_t value) {
    return static_cast<std::uint32_t>(value) <= 255;
}

bool allByteSized(std::initializer_list<std::int32_t> values) {
    return std::all_of(values.begin(), values.end(), byteSized);
}

void validateMembership(const VornPartyState& party) {
    const auto& members = party.party.members;
    ruleRequire(members.size() <= kMaxMembers, "Unsupported Journey membership");
    if (members.size() == 0) {
        // Only a party signed in at an inn may stand without members.
        ruleRequire(party.innSignedIn, "Unsupported Journey membership");
        return;
    }
    // Sorting a copy brings equal identities together for adjacent_find and leaves the party's own
    // order alone.
    std::vector<std::uint8_t> sorted;
    for (std::size_t i = 0; i < members.size(); ++i) {
        sorted.push_back(members[i]);
    }
    std::sort(sorted.begin(), sorted.end());
    ruleRequire(std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end(), "Duplicate Journey member");
    for (const std::uint8_t identity : sorted) {
        // Tested before the roster lookup, so an identity above 23 is reported here and does not
        // reach at().
        ruleRequire(identity <= kLastRecruitable, "Unrecruitable Journey member");
        const VornCharacter& character = party.roster.at(identity);
        ruleRequire(!character.name.get().empty() && character.lodgingSide <= 1, "Unrecruitable Journey member");
    }
}

// Checks one roster slot whether or not its character is in the party. Each optional is required
// before the line that dereferences it, so the presence checks must stay ahead of the byte-range
// checks.
void validateRosterSlot(const VornPartyState& party, std::size_t slot) {
    const VornCharacter& character = party.roster.characters[slot];
    const auto& supplement = party.roster.combatInputs[slot];
    // The identity must equal the slot index because members are stored as identities, and the
    // melee check uses the same number to index both the characters and their combat inputs.
    ruleRequire(character.identity == slot && supplement.has_value(), "Missing Journey owner supplement");
    ruleRequire(character.quickFightOption <= 3 && (character.selectedSpell <= kLastQuickFightSpell ||
                                                       character.selectedSpell == kNoQuickFightSpell),
                   "Journey Quick Fight setting outside range");
    ruleRequire(character.learnedSpells.has_value(), "Journey learned-spell presence mismatch");
    const VornCombatInputs& inputs = *supplement;
    ruleRequire(inputs.luck.has_value(), "Journey Luck presence mismatch");
    ruleRequire(inputs.resistances.has_value(), "Journey resistance presence mismatch");
    ruleRequire(inputs.poisonResistance.has_value(), "Journey poison-resistance presence mismatch");
    ruleRequire(allByteSized({inputs.poisonResistance->poisonPermanent, inputs.poisonResistance->poisonTemporary}),
                   "Journey poison resistance outside byte range");
    ruleRequire(allByteSized({inputs.luck->luckPermanent, inputs.luck->luckTemporary}),
                   "Journey Luck outside byte range");
    ruleRequire(allByteSized({inputs.mightPermanent, inputs.mightTemporary, inputs.speedPermanent,
                                 inputs.speedTemporary, inputs.accuracyPermanent, inputs.accuracyTemporary,
                                 inputs.armorClassTemporary}),
                   "Journey supplement outside byte range");
    const std::string& name = character.name;
    // A name of exactly 16 bytes passes. An empty one passes too, since a name is demanded of
    // party members alone, in validateMembership.
    ruleRequire(name.size() <= kNameBytes && name.find('\0') == std::string::npos,
                   "Journey character outside storage bounds");
}

// Adds the stricter checks that apply to party members only. The range checks come first, so the
// character rules and the equipment check receive byte-sized attributes and a nonzero level.
void validateActiveMember(const VornCharacter& character, std::int32_t year) {
    ruleRequire(allByteSized({character.intellectPermanent, character.intellectTemporary,
                                 character.personalityPermanent, character.personalityTemporary,
                                 character.endurancePermanent, character.enduranceTemporary,
                                 character.levelPermanent, character.levelTemporary, character.ageTemporary}),
                   "Journey active character outside byte range");
    ruleRequire(character.sex <= 2 && character.race <= 4 && character.characterClass <= 9 &&
                       character.levelPermanent != 0,
                   "Unsupported Journey active rules");
    VornCharacterRules::validateForUse(character, {year, 0});
    vornValidateCompletedEquipment(character);
}

// The id and the frame must agree: ids 1..29 and 34 need frame 1 or 13, ids 30..33 need frame 4,
// so id 30 in frame 1 is refused. Just the low six bits of the state are limited to 6: 0x46
// passes, since the masked value is 6, while 7 fails.
bool acceptedWeapon(const VornItem& item) {
    const std::uint8_t id = item.id;
    const std::uint8_t frame = item.frame;
    const bool melee = ((id >= 1 && id <= 29) || id == 34) && (frame == 1 || frame == 13);
    const bool missile = id >= 30 && id <= 33 && frame == 4;
    return item.material <= kLargestMaterial && (item.state & 0x3F) <= 6 && (melee || missile);
}

// Dereferences the optional context, so it may be called only once vornValidateJourneyParty has
// found it present.
std::int32_t journeyYear(const VornPartyState& party) {
    return party.gameplayContext->year.get();
}

}  // namespace

void vornValidateJourneyParty(const VornPartyState& party) {
    // The presence checks lead because the code below dereferences the context and the service
    // economy without testing them again.
    ruleRequire(party.roster.combatMarked && party.gameplayContext.has_value(),
                   "Journey requires complete owner state");
    ruleRequire(party.purse.has_value(), "Journey purse presence mismatch");
    ruleRequire(party.worldFlags.has_value(), "Journey recovery presence mismatch");
    ruleRequire(party.serviceEconomy.has_value(), "Journey service-economy presence mismatch");
    vornValidateCurrentServiceEconomy(*party.serviceEconomy);
    const VornGameplayContext& context = *party.gameplayContext;
    ruleRequire(vornRegionalContext(context), "Noncanonical Journey calendar");
    ruleRequire(context.seed == 0 && static_cast<std::uint8_t>(context.difficulty.get()) <= 1,
                   "Unsupported Journey context");
    validateMembership(party);
    const std::size_t count = party.party.members.size();
    // The count is stored twice in the header, and both copies must match the actual member list.
    ruleRequire(party.headerMemberCount == count && party.headerMemberCountMirror == count,
                   "Journey member count mismatch");
    // Covers the whole roster, so a bad record of a character outside the party also makes the
    // journey fail. It runs before the member checks, which decides the error reported when both
    // would fail.
    for (std::size_t slot = 0; slot < VornRoster::kSize; ++slot) {
        validateRosterSlot(party, slot);
    }
    for (std::size_t position = 0; position < count; ++position) {
        validateActiveMember(party.party.member(party.roster, position), journeyYear(party));
    }
}

void vornValidateJourneyMelee(const VornPartyState& party) {
    // Must run first: it establishes that the context exists, that member identities are distinct
    // and at most 23, and that each roster slot has its combat inputs, all of which the code below
    // uses unchecked.
    vornValidateJourneyParty(party);
    const std::int32_t year = journeyYear(party);
    // Passed to the armor class calculation alone; the attribute calculations get 0 in the same
    // position.
    const std::int32_t bless = party.gameplayContext->effects[5];
    using vorn_journey_validation_detail::contribution;
    for (std::size_t position = 0; position < party.party.members.size(); ++position) {
        const std::uint8_t owner = party.party.members[position];
        const VornCharacter& member = party.roster.at(owner);
        for (std::uint32_t slot = 0; slot < 9; ++slot) {
            const VornItem& weapon = member.weapons[slot];
            // Frame 0 marks an item that is carried but not equipped, so such items are not tested
            // here, nor are those in the armor and accessory packs.
            if (weapon.frame != 0) {
                contribution(acceptedWeapon(weapon), owner, "weapon", slot, weapon);
            }
        }
        for (std::uint32_t slot = 0; slot < 9; ++slot) {
            const VornItem& armor = member.armor[slot];
            if (armor.frame != 0) {
                // The highest ids accepted here, 13 for armor and 10 for accessories, are also the
                // last ids with an entry in the price tables.
                contribution(armor.id <= 13 && armor.material <= kLargestMaterial, owner, "armor", slot, armor);
            }
        }
        for (std::uint32_t slot = 0; slot < 9; ++slot) {
            const VornItem& accessory = member.accessories[slot];
            if (accessory.frame != 0) {
                contribution(accessory.id <= 10 && accessory.material <= kLargestMaterial, owner, "accessory", slot,
                             accessory);
            }
        }
        vornValidateCompletedEquipment(member);
        // Computed only so that their own refusals surface before a fight.
        const VornCombatInputs& inputs = *party.roster.combatInputs[owner];
        using Attribute = VornCharacterRules::PhysicalAttribute;
        for (const Attribute attribute : {Attribute::Might, Attribute::Speed, Attribute::Accuracy}) {
            (void)VornCharacterRules::effectivePhysical(member, inputs, attribute, {year, 0});
        }
        (void)VornCharacterRules::effectiveLuck(member, inputs);
        (void)VornCharacterRules::combatArmorClass(member, inputs, {year, bless});
        (void)member.currentLevel();
    }
}

namespace vorn_journey_validation_detail {

// Builds the message only when it throws. A weapon of id 35, material 0, state 0 and frame 1 in
// slot 0 of owner 3 ends in "owner 3, slot 0, M/ID/S/F=0/35/0/1".
void contribution(bool accepted, std::uint32_t owner, std::string_view pack, std::uint32_t slot,
                  const VornItem& item) {
    if (accepted) {
        return;
    }
    throw std::invalid_argument("Unsupported Journey equipped " + std::string(pack) + " contribution: owner " +
                                std::to_string(owner) + ", slot " + std::to_string(slot) +
                                ", M/ID/S/F=" + std::to_string(item.material) + "/" + std::to_string(item.id) + "/" +
                                std::to_string(item.state) + "/" + std::to_string(item.frame));
}

}  // namespace vorn_journey_validation_detail

namespace {

bool lethalAlive(const VornCharacter& member) {
    // Looks at the worst condition alone; a member whose worst condition is none of these three
    // still counts as living and gets a share.
    const VornCondition worst = member.worstCondition();
    return worst != VornCondition::Dead && worst != VornCondition::Stone && worst != VornCondition::Eradicated;
}

}  // namespace

// Works in two passes, first counting the recipients and then computing each lane's new counter.
// The arguments are not modified and the results go into a local copy, so a throw at any point
// leaves the caller's state as it was.
VornJourneyLethal vornPrepareJourneyLethal(const VornActor& actor, const std::array<const VornCharacter*, 6>& members,
                                           const VornPartyLanes<VornCombatInputs>& inputs,
                                           const std::set<VornMonsterIdentity>& killed,
                                           std::uint32_t participationMask) {
    const std::uint64_t lanes = std::min<std::uint64_t>(inputs.count, kMaxMembers);
    // With four lanes the largest valid mask is (1 << 4) - 1 = 15, so a mask naming a fifth lane
    // (16) is refused. With no lanes only 0 passes, and the recipient check below then refuses it.
    ruleRequire(participationMask <= (1u << lanes) - 1, "Invalid Journey XP participation mask");
    const auto status = static_cast<std::uint32_t>(actor.condition.get());
    // The actor must not be listed as killed, must have life 0 and positive hit points read as
    // signed, and a condition of 0 or 2..5; 1 is refused. Requiring the record here is what allows
    // it to be dereferenced for its experience below.
    const bool available = killed.count(actor.identity) == 0 && actor.life == 0 &&
                           (status == 0 || (status >= 2 && status <= 5)) && actor.record.has_value() &&
                           static_cast<std::int32_t>(actor.hp.get()) > 0;
    ruleRequire(available, "Journey lethal identity is unavailable");
    const auto recipient = [&](std::uint64_t lane) {
        // The null test comes before the dereference. A missing member is thus merely left out of
        // the count, and the second pass reports it.
        return (participationMask & (1u << lane)) != 0 && members[lane] != nullptr && lethalAlive(*members[lane]);
    };
    std::uint32_t recipients = 0;
    for (std::uint64_t lane = 0; lane < lanes; ++lane) {
        recipients += recipient(lane) ? 1 : 0;
    }
    // Also protects the division by recipients further down from a zero divisor.
    ruleRequire(recipients != 0, "Journey lethal publication has no XP recipient");

    VornJourneyLethal lethal{actor, {}, killed};
    const std::uint32_t worth = actor.record->experience();
    for (std::uint64_t lane = 0; lane < lanes; ++lane) {
        // Applies to each lane in the count, including those the mask leaves out.
        ruleRequire(members[lane] != nullptr, "Journey lethal owner is missing");
        const std::uint32_t current = inputs.lanes[lane].experience;
        if (!recipient(lane)) {
            // A lane that gets no share carries its old counter over, so the whole array can be
            // stored. Lanes past the count stay 0 and mean nothing.
            lethal.experience[lane] = current;
            continue;
        }
        const std::int32_t level = members[lane]->levelPermanent;
        ruleRequire(level >= 0, "invalid combat XP operands");
        // The remainder is lost before the doubling: 101 between two members is 50 each, and a
        // member below level 15 gets 100, not 101. The permanent level decides, so a temporary
        // level change does not affect the bonus.
        std::uint64_t share = worth / recipients;
        if (level < 15) {
            share *= 2;
        }
        // Adding in 64 bits makes the overflow visible: 4294967290 plus 10 throws instead of
        // wrapping to a small counter. One such lane refuses the whole kill.
        const std::uint64_t total = std::uint64_t{current} + share;
        if (total > std::numeric_limits<std::uint32_t>::max()) {
            throw std::overflow_error("combat XP overflow");
        }
        lethal.experience[lane] = static_cast<std::uint32_t>(total);
    }
    // From here the copies record the defeat. With the identity in the killed set and the hit
    // points at 0, preparing the same kill again from this result fails the availability check.
    lethal.killed.insert(actor.identity);
    lethal.actor.hp = 0;
    lethal.actor.y = VornActor::kOffMap;
    lethal.actor.x = VornActor::kOffMap;
    lethal.actor.alerted = 0;
    lethal.actor.life = VornActor::kDefeated;
    return lethal;
}

// Scans from lane 0 each time and ignores the lane field. A pending value of 0 is skipped even if
// its lane is not done: pending 0, 5, 7 with lane 1 done gives 7 for three lanes, and 0 if
// laneCount is 2. The second bound keeps a laneCount above six inside the array.
std::uint8_t VornPartyVolley::remaining() const {
    for (std::uint32_t i = 0; i < laneCount && i < pending.size(); ++i) {
        if (pending[i] != 0 && !done[i]) {
            return pending[i];
        }
    }
    return 0;
}

}  // namespace kestrin
