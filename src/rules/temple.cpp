// Temple surcharges, price state, heal, uncurse and donation.
#include "rules/temple.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <stdexcept>

#include "model/character_rules.h"
#include "model/party_state.h"
#include "rules/combat_rules.h"
#include "rules/journey_validation.h"

namespace kestrin {
namespace {

struct TempleRow {
    VornSide side;
    std::optional<std::uint16_t> map;  // none: every other map of the half
    VornTempleSurcharges surcharges;
};

// Searched from the top, so the Umbrane row without a map number must stay last. Hollin has no
// such row, and its unlisted maps have no surcharges.
constexpr TempleRow kTemples[] = {
    {VornSide::Hollin, 28, {0, 0, 0, 0, 10}},
    {VornSide::Hollin, 30, {10, 50, 500, 100, 25}},
    {VornSide::Hollin, 49, {100, 500, 5000, 300, 100}},
    {VornSide::Hollin, 73, {20, 100, 1000, 200, 50}},
    {VornSide::Umbrane, 29, {0, 0, 0, 0, 10}},
    {VornSide::Umbrane, 31, {10, 50, 500, 100, 25}},
    {VornSide::Umbrane, 37, {20, 100, 1000, 200, 50}},
    {VornSide::Umbrane, std::nullopt, {100, 500, 5000, 300, 100}},
};

constexpr std::size_t kCursed = 0;
constexpr std::size_t kDead = 13;
constexpr std::size_t kStone = 14;
constexpr std::size_t kEradicated = 15;
// One bit of the item state; clearing a curse must leave the other bits alone.
constexpr std::uint8_t kCursedItem = 0x40;

const VornTempleSurcharges* templeRow(const VornMapIdentity& map) {
    for (const TempleRow& row : kTemples) {
        if (row.side == map.side && (!row.map || *row.map == map.number)) {
            return &row.surcharges;
        }
    }
    return nullptr;
}

VornCharacterRulesContext templeRules(const VornGameplayContext& context) { return {context.year, 0}; }

// The 36 items of the four packs.
template <typename Character, typename Visit>
void forEachCarriedItem(Character& character, Visit visit) {
    // Character may be const or not: the cost check reads the items through this loop and the
    // curse removal writes them.
    for (auto* pack : {&character.weapons, &character.armor, &character.accessories, &character.miscellaneous}) {
        for (auto& item : *pack) {
            visit(item);
        }
    }
}

}  // namespace

VornTempleSurcharges vornTempleSurcharges(const VornMapIdentity& map) {
    const VornTempleSurcharges* row = templeRow(map);
    if (row == nullptr) {
        throw std::invalid_argument("Temple surcharges are not known for this map");
    }
    return *row;
}

// A map without a row keeps the current surcharges, where vornTempleSurcharges throws. Nothing is
// stored here; the caller gets a copy.
VornTempleSurcharges VornTemplePriceState::prepare(const VornMapIdentity& map) const {
    const VornTempleSurcharges* row = templeRow(map);
    return row != nullptr ? *row : surcharges;
}

// A visit prepared against another revision is refused first. The largest revision is refused as
// well, because it has no successor without wrapping to 0.
std::uint64_t VornTemplePriceState::checkPublication(std::uint64_t visitRevision) const {
    if (visitRevision != revision) {
        throw std::logic_error("Temple price preparation is stale");
    }
    if (revision == std::numeric_limits<std::uint64_t>::max()) {
        throw std::overflow_error("Temple price revision exhausted");
    }
    return revision;
}

// Compares the prices as well as the revision, so a visit holding different surcharges under the
// same revision number is also refused.
void VornTemplePriceState::checkVisit(const VornTempleSurcharges& visitSurcharges, std::uint64_t visitRevision) const {
    if (visitRevision != revision || !(visitSurcharges == surcharges)) {
        throw std::logic_error("Temple visit prices changed");
    }
}

// Prices a heal without changing the character. Status 2 means nothing to pay for, 3 too little
// gold, 0 that the heal can be prepared. At level 5 with a heal surcharge of 10, a wounded member
// with one condition from 1..12 pays 50 + 10 + 50 = 110.
VornTempleHealQuote vornQuoteTempleHeal(const VornCharacter& character, std::uint32_t gold,
                                        const VornGameplayContext& context, const VornTempleSurcharges& surcharges) {
    const VornCharacterRulesContext rules = templeRules(context);
    VornCharacterRules::validateForUse(character, rules);
    VornTempleHealQuote quote;
    quote.member = character.identity;
    quote.goldBefore = gold;
    quote.goldAfter = gold;
    quote.hpBefore = character.currentHp;
    quote.hpAfter = character.currentHp;
    quote.spBefore = character.currentSp;
    quote.spAfter = character.currentSp;
    const int maxHp = VornCharacterRules::maxHp(character, rules);
    quote.maxHp = static_cast<std::uint32_t>(maxHp);
    quote.maxHpAfter = quote.maxHp;

    const std::int64_t level = character.currentLevel();
    std::int64_t price = 0;
    // Both sides are signed 16-bit values: a member below 0 is wounded, and a
    // maximum above 32,767 wraps the same way as the current hit points it
    // was stored into, so a full member is not charged.
    if (static_cast<std::int16_t>(character.currentHp.get()) < static_cast<std::int16_t>(maxHp)) {
        price = 10 * level + surcharges.heal;
    }
    // Each of these conditions costs the same whatever its value. Index 0, the curse, is left out
    // because uncursing is priced separately.
    for (std::size_t condition = 1; condition <= 12; ++condition) {
        if (character.conditions[condition] != 0) {
            price += 10 * level;
        }
    }
    // Here the value does count, and a member with both conditions pays for both, surcharge
    // included. Level 5, value 2 and a revival surcharge of 50 come to 500 + 100 + 50 = 650.
    for (const std::size_t condition : {kDead, kStone}) {
        const std::int64_t value = character.conditions[condition];
        if (value != 0) {
            price += 100 * level + 50 * value + surcharges.revival;
        }
    }
    const std::int64_t eradicated = character.conditions[kEradicated];
    // At 66 the product 33,000 becomes -32,536, which is subtracted from the rest of the price.
    if (eradicated != 0) {
        // The 16-bit product wraps from a value of 66 on; the wrap is kept.
        price += 1000 * level + static_cast<std::int16_t>(500 * eradicated) + surcharges.eradication;
    }
    // A wrapped sum below 0 would otherwise pay the party for the heal.
    if (price < 0 || price > std::numeric_limits<std::uint32_t>::max()) {
        throw std::invalid_argument("Temple Heal price is outside carried-gold range");
    }
    quote.price = static_cast<std::uint32_t>(price);
    // A zero price is tested first, so a healthy member gets status 2 even when the party has no
    // gold.
    quote.status = quote.price == 0 ? 2 : gold < quote.price ? 3 : 0;
    return quote;
}

VornTempleHealQuote vornQuoteTempleHeal(const VornCharacter& character, std::uint32_t gold,
                                        const VornGameplayContext& context, const VornMapIdentity& map) {
    return vornQuoteTempleHeal(character, gold, context, vornTempleSurcharges(map));
}

// Works on copies of the character and the combat inputs while the party stays untouched, so an
// exception midway leaves no half-healed member. The caller has to publish the copies and the
// quote's gold.
VornTempleHealPreparation vornPrepareTempleHeal(const VornPartyState& party, std::uint8_t member,
                                                const VornGameplayContext& context,
                                                const VornTempleSurcharges& surcharges) {
    vornValidateJourneyParty(party);
    if (member >= VornRoster::kSize) {
        throw std::invalid_argument("Missing Temple Heal owner");
    }
    // A member can be in the roster without being in the active party; only active ones are
    // healed.
    const auto& members = party.party.members;
    if (std::find(members.begin(), members.end(), member) == members.end()) {
        throw std::invalid_argument("Temple Heal owner is inactive");
    }
    VornTempleHealPreparation prepared{{}, party.roster.at(member), *party.roster.combatInputs[member]};
    prepared.quote = vornQuoteTempleHeal(prepared.character, party.purse->gold, context, surcharges);
    // Covers statuses 2 and 3: the copies go back unhealed, with goldAfter equal to goldBefore.
    if (prepared.quote.status != 0) {
        return prepared;
    }
    VornTempleHealQuote& quote = prepared.quote;
    const VornCharacterRulesContext rules = templeRules(context);
    // Must come before the maximum is computed, so that hit points are restored to the maximum
    // that holds after the reset.
    vornResetCharacterTemps(prepared.character, prepared.inputs);
    const int restored = VornCharacterRules::maxHp(prepared.character, rules);
    // Hit points are compared as signed 16-bit values when priced, so a larger maximum would read
    // as negative there.
    if (restored > std::numeric_limits<std::int16_t>::max()) {
        throw std::invalid_argument("Temple Heal HP exceeds signed storage");
    }
    quote.restoredMaximum = static_cast<std::uint32_t>(restored);
    quote.hpAfter = static_cast<std::uint16_t>(restored);
    prepared.character.currentHp = quote.hpAfter;
    // Starts at 1, so a heal leaves the curse in place. The maximum is computed again afterwards:
    // hpAfter keeps the figure from before the conditions were cleared, and maxHpAfter may differ
    // from it.
    for (std::size_t condition = 1; condition < prepared.character.conditions.size(); ++condition) {
        prepared.character.conditions[condition] = 0;
    }
    quote.maxHpAfter = static_cast<std::uint32_t>(VornCharacterRules::maxHp(prepared.character, rules));
    quote.status = 1;
    // Cannot go below zero, because a quote with less gold than the price has status 3 and
    // returned earlier.
    quote.goldAfter = quote.goldBefore - quote.price;
    return prepared;
}

VornTempleHealPreparation vornPrepareTempleHeal(const VornPartyState& party, std::uint8_t member,
                                                const VornGameplayContext& context, const VornMapIdentity& map) {
    return vornPrepareTempleHeal(party, member, context, vornTempleSurcharges(map));
}

// Zero means nothing is cursed. Otherwise one price covers the member and every carried item,
// however many are cursed: level 5 with an uncurse surcharge of 100 costs 100 + 100 = 200.
std::int32_t vornTempleUncurseCost(const VornCharacter& character, const VornTempleSurcharges& surcharges) {
    bool cursed = character.conditions[kCursed] != 0;
    forEachCarriedItem(character, [&cursed](const VornItem& item) {
        cursed = cursed || (item.state & kCursedItem) != 0;
    });
    if (!cursed) {
        return 0;
    }
    return surcharges.uncurse + 20 * character.currentLevel();
}

std::int32_t vornTempleUncurseCost(const VornCharacter& character, const VornMapIdentity& map) {
    return vornTempleUncurseCost(character, vornTempleSurcharges(map));
}

// Clears both things the cost check looks at, so the cost is 0 afterwards.
void vornTempleClearCurse(VornCharacter& character) {
    character.conditions[kCursed] = 0;
    forEachCarriedItem(character, [](VornItem& item) {
        item.state = static_cast<std::uint8_t>(item.state & ~kCursedItem);
    });
}

// Moves the counter on at every call, blessed or not, and keeps it in 0..9. The blessing comes
// when it meets the last digit of the day: on day 37, when the counter goes from 6 to 7. The
// context changes only then.
bool vornTempleDonationBlessing(VornGameplayContext& context, std::uint8_t& counter) {
    counter = static_cast<std::uint8_t>((counter + 1) % 10);
    if (counter != context.day % 10) {
        return false;
    }
    context.effects[3] = 1;  // clairvoyance
    context.lightResistances[0] = 1;
    // The strength equals the counter, 7 in that example; on days ending in 0 it would be 0, so 10
    // is used instead.
    const std::uint8_t strength = counter == 0 ? 10 : counter;
    for (const std::size_t effect : {5, 6, 7, 8}) {
        context.effects[effect] = strength;
    }
    return true;
}

}  // namespace kestrin
