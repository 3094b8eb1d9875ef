// The dialog party.
#include "support/ui/party_states.h"

#include <string>

#include "model/character.h"
#include "support/model/characters.h"

namespace kestrin::test {
namespace {

// Builds one fixed party on the heap from a six-row table. Each row is split in two: name, class,
// level, the mental stats, endurance and points go to the roster character, while might, speed,
// accuracy and luck go to the combat inputs of the same slot. The party function first blanks the
// roster, then fills the member slots, then adds packs, skills and conditions by hand. The
// accessor finds a member through the same id table.
struct DialogMember {
    const char* name;
    std::uint8_t sex;
    std::uint8_t race;
    VornCharacterClass characterClass;
    std::int32_t level;
    std::int32_t intellect, personality, endurance;
    std::int32_t might, speed, accuracy, luck;
    std::uint16_t hp, sp;
};

// Row order is active position, so it must match kDialogPartyIds. The last name is two adjacent
// literals because a hex escape takes as many hex digits as follow: written in one piece, the "a"
// would become part of the escape.
const std::array<DialogMember, 6> kDialogMembers{{
    {"Aldric", 0, 0, VornCharacterClass::Knight, 10, 12, 11, 18, 21, 14, 16, 13, 90, 0},
    {"Brenna", 1, 1, VornCharacterClass::Cleric, 5, 13, 19, 14, 12, 13, 12, 15, 30, 18},
    {"Corwin", 0, 2, VornCharacterClass::Robber, 4, 12, 10, 13, 13, 17, 15, 20, 25, 0},
    {"Dara", 1, 3, VornCharacterClass::Barbarian, 10, 9, 9, 22, 24, 15, 14, 11, 120, 0},
    {"Eldon", 0, 4, VornCharacterClass::Druid, 7, 17, 17, 12, 11, 12, 13, 14, 0, 0},
    {"Fen\x81" "a", 1, 0, VornCharacterClass::Ranger, 3, 13, 13, 13, 14, 14, 14, 14, 20, 6},
}};

VornCharacter dialogCharacter(std::uint8_t identity, const DialogMember& m) {
    // Starts from a deleted character so that fields not set below have a known value.
    VornCharacter c = vornDeletedCharacter(identity);
    c.name = std::string(m.name);
    c.sex = m.sex;
    c.race = m.race;
    c.characterClass = static_cast<std::uint8_t>(m.characterClass);
    c.levelPermanent = m.level;
    c.intellectPermanent = m.intellect;
    c.personalityPermanent = m.personality;
    c.endurancePermanent = m.endurance;
    c.currentHp = m.hp;
    c.currentSp = m.sp;
    // 620 - 25 gives 595. The context below stands at day 12, so day 40 of the current year is
    // still ahead.
    c.birthYear = static_cast<std::uint16_t>(kDialogPartyYear - 25);
    c.birthDay = 40;
    c.lodgingSide = 0;
    c.lodgingMap = 1;
    return c;
}

VornCombatInputs dialogInputs(const DialogMember& m) {
    VornCombatInputs inputs = vornDeletedCombatInputs();
    inputs.mightPermanent = m.might;
    inputs.speedPermanent = m.speed;
    inputs.accuracyPermanent = m.accuracy;
    inputs.luck = VornCombatInputs::Luck{m.luck, 0};
    return inputs;
}

}  // namespace

std::unique_ptr<VornPartyState> dialogParty() {
    auto state = std::make_unique<VornPartyState>();
    for (std::uint8_t slot = 0; slot < VornRoster::kSize; ++slot) {
        // Blanks come first; run after the member loop, this would wipe the six members.
        state->roster.characters[slot] = vornDeletedCharacter(slot);
    }
    for (std::size_t position = 0; position < kDialogPartyIds.size(); ++position) {
        const std::uint8_t id = kDialogPartyIds[position];
        // The id is both roster index and identity: position 2 fills slot 8.
        state->roster.characters[id] = dialogCharacter(id, kDialogMembers[position]);
        state->roster.combatInputs[id] = dialogInputs(kDialogMembers[position]);
    }
    VornCharacter& aldric = state->roster.characters[kDialogPartyIds[0]];
    putItem(aldric.weapons, 0, 40, 1, 2, 1);     // an enchanted sword, wielded
    putItem(aldric.weapons, 1, 0, 30, 0, 0);     // a plain bow, carried
    putItem(aldric.armor, 0, 0, 3, 0, 3);        // armour, worn
    putItem(aldric.accessories, 0, 5, 1, 0, 8);  // a ring
    putItem(aldric.miscellaneous, 0, 10, 37, 5, 0);
    aldric.skills[1] = 1;
    aldric.awards[0] = 1;

    VornCharacter& brenna = state->roster.characters[kDialogPartyIds[1]];
    brenna.conditions[static_cast<std::size_t>(VornCondition::Poisoned)] = 3;
    brenna.learnedSpells = VornMutableArray<std::uint8_t, 39>{};
    brenna.hasSpells = 1;
    putItem(brenna.weapons, 0, 0, 13, 0, 1);  // a mace, which clerics may wield

    VornCharacter& corwin = state->roster.characters[kDialogPartyIds[2]];
    corwin.skills[0] = 1;
    corwin.conditions[static_cast<std::size_t>(VornCondition::Asleep)] = 1;

    VornCharacter& dara = state->roster.characters[kDialogPartyIds[3]];
    dara.awards[3] = 1;
    dara.awards[10] = 2;

    VornCharacter& eldon = state->roster.characters[kDialogPartyIds[4]];
    // Eldon's table row has 0 hit points to go with this condition.
    eldon.conditions[static_cast<std::size_t>(VornCondition::Dead)] = 1;

    VornCharacter& fen = state->roster.characters[kDialogPartyIds[5]];
    fen.conditions[static_cast<std::size_t>(VornCondition::Cursed)] = 1;

    state->party = VornParty::fromRosterIds({kDialogPartyIds.begin(), kDialogPartyIds.end()});
    // Both counts are literals and must follow the size of kDialogPartyIds by hand.
    state->headerMemberCount = 6;
    state->headerMemberCountMirror = 6;
    state->purse = VornPurse{kDialogPartyGold, kDialogPartyGems};
    VornServiceEconomy economy;
    economy.bank = VornBankBalances{kDialogBankGold, kDialogBankGems};
    state->serviceEconomy = economy;
    state->food = kDialogPartyFood;
    VornGameplayContext context;
    context.year = kDialogPartyYear;
    context.day = 12;
    context.minutes = 600;
    state->gameplayContext = context;
    return state;
}

VornCharacter& dialogPartyMember(VornPartyState& party, std::size_t position) {
    // Looks up the fixed id table, not the active party, so reordering the party does not change
    // the result: position 3 is slot 13. A position above 5 throws std::out_of_range.
    return party.roster.characters[kDialogPartyIds.at(position)];
}

}  // namespace kestrin::test
