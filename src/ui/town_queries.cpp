// Town dialog queries.
#include "ui/town_queries.h"

#include <array>

namespace kestrin {
namespace {

// Characters lodged in the Inns live in the first 24 roster slots; the last
// six are never listed.
constexpr std::size_t kLodgingSlots = 24;

// The award slot of a town's guild, or none where the town has no guild.
std::optional<std::size_t> guildAwardSlot(VornMapIdentity town) {
    if (town.side == VornSide::Hollin) {
        if (town.number >= 28 && town.number <= 32) return std::size_t(town.number - 28);
        if (town.number == 49) return 5;
        return std::nullopt;
    }
    static constexpr std::array<std::size_t, 7> kUmbraneSlots{83, 87, 84, 87, 85, 87, 86};
    if (town.number >= 29 && town.number <= 35) return kUmbraneSlots[town.number - 29];
    return 87;
}

}  // namespace

std::vector<std::uint8_t> vornInnList(const VornPartyState& party, VornMapIdentity town, bool anySide,
                                      std::optional<VornSide> side) {
    const std::uint8_t wantedSide = static_cast<std::uint8_t>(side.value_or(town.side));
    std::vector<std::uint8_t> lodged;
    for (std::size_t slot = 0; slot < kLodgingSlots; ++slot) {
        const VornCharacter& character = party.roster.at(slot);
        if (character.name.get().empty()) continue;
        if (!anySide && character.lodgingSide.get() != wantedSide) continue;
        if (character.lodgingMap.get() != town.number) continue;
        lodged.push_back(static_cast<std::uint8_t>(slot));
    }
    return lodged;
}

bool vornGuildMember(const VornPartyState& party, std::size_t member, VornMapIdentity town) {
    if (member >= party.party.members.size()) return false;
    const std::optional<std::size_t> slot = guildAwardSlot(town);
    if (!slot) return false;
    return party.party.member(party.roster, member).awards[*slot] != 0;
}

std::optional<std::string> vornLocationUnsupportedAction(VornLocationDialog, unsigned) { return std::nullopt; }

}  // namespace kestrin
