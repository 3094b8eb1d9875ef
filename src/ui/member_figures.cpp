// The member figures shared by the party screens.
#include "ui/member_figures.h"

namespace kestrin {

// Collects what the party screens show of one member and turns it into finished numbers. The
// constructor binds the character and copies the money, food days and rules context; the methods
// then hand these to VornCharacterRules, so each figure comes from one context. The source refers
// into the party state and must not outlive it. The free functions turn figures into colour codes
// and words.
VornSheetSource::VornSheetSource(const VornPartyState& state, std::size_t member)
    : party(state), character(state.party.member(state.roster, member)) {
    const auto& record = state.roster.combatInputs.at(character.identity);
    // Points into the roster's own record; without one it stays null and is passed on to the rules
    // as null.
    if (record.has_value()) inputs = &*record;
    if (state.gameplayContext.has_value()) {
        context = {state.gameplayContext->year, state.gameplayContext->effects[5]};
    } else {
        context = {610, 0};
    }
    if (state.purse.has_value()) {
        gold = state.purse->gold;
        gems = state.purse->gems;
    }
    if (state.serviceEconomy.has_value()) {
        bankGold = state.serviceEconomy->bank.gold;
        bankGems = state.serviceEconomy->bank.gems;
    }
    foodDays = vornFoodDays(state);
}

int VornSheetSource::stat(unsigned kind, bool permanent) const {
    return VornCharacterRules::sheetStat(character, inputs, kind, context, permanent);
}

int VornSheetSource::armorClass(bool base) const {
    return VornCharacterRules::sheetArmorClass(character, inputs, context, base);
}

int VornSheetSource::age(bool base) const { return VornCharacterRules::sheetAge(character, context, base); }

// The stored bits are read as a signed 16-bit number, so FFFF shows as -1.
int VornSheetSource::hp() const { return static_cast<std::int16_t>(character.currentHp); }

int VornSheetSource::sp() const { return static_cast<std::int16_t>(character.currentSp); }

int VornSheetSource::resistance(unsigned index) const {
    return VornCharacterRules::sheetResistance(character, inputs, index);
}

std::uint32_t vornFoodDays(const VornPartyState& state) {
    const std::size_t members = state.party.members.size();
    // Both divisions round down: 100 food for 6 members is 16 each, which gives 5 days. The empty
    // party is caught first because it would divide by zero.
    return members == 0 ? 0 : static_cast<std::uint32_t>(state.food / members / 3);
}

std::string vornStatColorText(int value, int maximum) {
    return std::to_string(VornCharacterRules::statColor(value, maximum));
}

unsigned vornConditionColor(unsigned worst) {
    // Each test only names its upper bound: 8 to 11 gives 32, 12 to 15 gives 6, and from 16 on the
    // result is 15.
    if (worst <= 7) return 9;
    if (worst <= 11) return 32;
    if (worst <= 15) return 6;
    return 15;
}

std::string vornDaySuffix(const VornDosText& dosText, std::uint32_t count) {
    return std::string(dosText.scalar(count == 1 ? "DAY_SINGULAR" : "DAY_PLURAL"));
}

}  // namespace kestrin
