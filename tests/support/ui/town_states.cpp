// Town party states.
#include "support/ui/town_states.h"

#include <vector>

namespace kestrin::test {
namespace {

// Lodges characters in a roster, forms an active party from two of them and stocks the smiths. The
// roster function writes into a party state the caller supplies and takes its economy from the
// stock function, which can also be used alone. Items are copied into the leading places of a
// pack, and the rest of the pack is left as it was.
VornItem townItem(std::uint8_t material, std::uint8_t id, std::uint8_t state = 0) {
    VornItem item;
    item.material = material;
    item.id = id;
    item.state = state;
    return item;
}

void townStock(VornItemPack& pack, const std::vector<VornItem>& items) {
    for (std::size_t k = 0; k < items.size(); ++k) pack[k] = items[k];
}

}  // namespace

// Overwrites just the fields named here; others keep what the slot held before, so the caller's
// roster decides them.
void townLodge(VornPartyState& party, std::uint8_t identity, const std::string& name, VornMapIdentity town,
               std::uint8_t race, std::uint8_t sex, std::uint8_t characterClass, std::int32_t level) {
    VornCharacter& c = party.roster.at(identity);
    c.identity = identity;
    c.name = name;
    c.race = race;
    c.sex = sex;
    c.characterClass = characterClass;
    c.levelPermanent = level;
    c.intellectPermanent = 15;
    c.personalityPermanent = 15;
    c.endurancePermanent = 15;
    c.currentHp = 1;
    c.lodgingSide = static_cast<std::uint8_t>(town.side);
    c.lodgingMap = town.number;
}

void townRosterParty(VornPartyState& party) {
    struct Lodger {
        std::uint8_t identity;
        const char* name;
        VornMapIdentity town;
        std::uint8_t race, sex, characterClass;
        std::int32_t level;
    };
    // Shares map number 30 with kTownHollin but lies on the other side, so a lodger list that
    // compares the number alone would wrongly show Cyr.
    const VornMapIdentity umbrane30{VornSide::Umbrane, 30};
    // Columns after the town are race, sex, class and level. The ten rows cover classes 0 to 9
    // once each and races 0 to 4.
    const std::vector<Lodger> lodgers{
        {0, "Ayla", kTownHollin, 0, 1, 0, 5},   {1, "Bram", kTownHollin, 1, 0, 2, 3},
        {2, "Cyr", umbrane30, 2, 0, 3, 2},      {3, "Dov", kTownUmbrane, 3, 0, 4, 7},
        {5, "Eska", kTownHollin, 4, 1, 5, 1},   {7, "Fenn", kTownUmbrane, 0, 0, 6, 4},
        {8, "Gilt", kTownHollin, 1, 1, 7, 10},  {9, "Hode", kTownHollin, 2, 0, 8, 2},
        {12, "Iver", kTownHollin, 3, 1, 9, 6},  {24, "Jory", kTownHollin, 0, 0, 1, 2},
    };
    for (const Lodger& l : lodgers) townLodge(party, l.identity, l.name, l.town, l.race, l.sex, l.characterClass, l.level);
    // A free slot: lodged in the town, but without a name it is nobody.
    party.roster.at(4).lodgingMap = kTownHollin.number;

    party.party = VornParty::fromRosterIds({0, 3});
    // The explicit std::uint8_t values make the list deduce to that type instead of int.
    for (std::uint8_t identity : {std::uint8_t{0}, std::uint8_t{3}}) party.roster.combatInputs[identity].emplace();
    VornPurse& purse = party.purse.emplace();
    purse.gold = 1234;
    purse.gems = 56;
    party.gameplayContext.emplace();
    VornServiceEconomy& economy = party.serviceEconomy.emplace();
    economy = townShopEconomy();
}

VornServiceEconomy townShopEconomy() {
    VornServiceEconomy economy;
    for (std::size_t half = 0; half < 2; ++half) {
        for (std::size_t shop = 0; shop < 4; ++shop) {
            // A base stock for both halves: shops 0 to 3 get one weapon with id 3, 4, 5 and 6.
            townStock(economy.wares[half][shop][0], {townItem(0, static_cast<std::uint8_t>(3 + shop))});
        }
    }
    // Shop 1 is filled after the base loop so that its first weapon replaces the base id 4. An
    // empty weapon list here would leave that id in place, since stocking does not clear a pack.
    VornShopStock& hollin = economy.wares[0][1];
    townStock(hollin[0], {townItem(0, 1), townItem(40, 30), townItem(10, 20, 0x40)});
    townStock(hollin[1], {townItem(0, 8), townItem(0, 13)});
    townStock(hollin[2], {townItem(0, 1), townItem(0, 2), townItem(0, 5), townItem(0, 9)});
    townStock(hollin[3], {townItem(0, 4, 3)});
    VornShopStock& umbrane = economy.wares[1][1];
    townStock(umbrane[0], {townItem(0, 2), townItem(0, 31)});
    townStock(umbrane[1], {townItem(0, 9)});
    townStock(umbrane[2], {townItem(0, 3)});
    townStock(umbrane[3], {townItem(0, 6, 2)});
    economy.bank.gold = 7000;
    economy.bank.gems = 80;
    return economy;
}

}  // namespace kestrin::test
