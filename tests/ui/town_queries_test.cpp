// Town dialog queries over a roster lodged in two towns: who the Inn lists,
// guild membership by award slot, and the silent answer to an unsupported
// location action.
#include "ui/town_queries.h"

#include <gtest/gtest.h>

#include "support/ui/town_states.h"

namespace kestrin {
namespace {

using test::kTownHollin;
using test::kTownUmbrane;

TEST(TownQueries, innListsNamedLodgersOfTheTownInSlotOrder) {
    VornPartyState party;
    test::townRosterParty(party);
    const VornMapIdentity umbrane30{VornSide::Umbrane, 30};
    struct InnCase {
        VornMapIdentity town;
        bool anySide;
        std::optional<VornSide> side;
        std::vector<std::uint8_t> expected;
    };
    const std::vector<InnCase> cases{
        // Slot 4 is nameless and slot 24 lies past the Inn's slots.
        {kTownHollin, false, std::nullopt, {0, 1, 5, 8, 9, 12}},
        {kTownUmbrane, false, std::nullopt, {3, 7}},
        {umbrane30, false, std::nullopt, {2}},
        // Any side: the same map number on the other half counts too.
        {kTownHollin, true, std::nullopt, {0, 1, 2, 5, 8, 9, 12}},
        // A given side wins over the town's.
        {kTownHollin, false, VornSide::Umbrane, {2}},
        {umbrane30, false, VornSide::Hollin, {0, 1, 5, 8, 9, 12}},
        {VornMapIdentity{VornSide::Hollin, 28}, false, std::nullopt, {}},
    };
    for (const InnCase& c : cases) {
        EXPECT_EQ(vornInnList(party, c.town, c.anySide, c.side), c.expected)
            << int(c.town.side) << "/" << c.town.number << " any " << c.anySide;
    }
}

TEST(TownQueries, guildMembershipReadsTheTownsAwardSlot) {
    struct GuildCase {
        VornMapIdentity town;
        std::optional<std::size_t> slot;  // none: the town has no guild
    };
    const std::vector<GuildCase> cases{
        {{VornSide::Hollin, 28}, 0},    {{VornSide::Hollin, 30}, 2},   {{VornSide::Hollin, 32}, 4},
        {{VornSide::Hollin, 49}, 5},    {{VornSide::Hollin, 27}, std::nullopt},
        {{VornSide::Hollin, 33}, std::nullopt},
        {{VornSide::Umbrane, 29}, 83},  {{VornSide::Umbrane, 30}, 87}, {{VornSide::Umbrane, 31}, 84},
        {{VornSide::Umbrane, 33}, 85},  {{VornSide::Umbrane, 35}, 86}, {{VornSide::Umbrane, 40}, 87},
        {{VornSide::Umbrane, 28}, 87},
    };
    for (const GuildCase& c : cases) {
        VornPartyState party;
        test::townRosterParty(party);
        VornCharacter& member = party.roster.at(3);  // active member 1
        EXPECT_FALSE(vornGuildMember(party, 1, c.town)) << c.town.number;
        // Every other award set: only the town's slot counts.
        for (std::size_t a = 0; a < member.awards.size(); ++a) member.awards[a] = a == c.slot ? 0 : 1;
        EXPECT_FALSE(vornGuildMember(party, 1, c.town)) << c.town.number;
        if (!c.slot) continue;
        member.awards[*c.slot] = 1;
        EXPECT_TRUE(vornGuildMember(party, 1, c.town)) << c.town.number;
        EXPECT_FALSE(vornGuildMember(party, 0, c.town)) << c.town.number;
    }
}

TEST(TownQueries, memberPastThePartyIsNoGuildMemberWithoutReadingTheRoster) {
    VornPartyState party;
    test::townRosterParty(party);
    // A stored identity past the roster would throw if it were read.
    party.party.members = std::vector<std::uint8_t>{0, 3};
    for (std::size_t a = 0; a < 128; ++a) party.roster.at(3).awards[a] = 1;
    EXPECT_FALSE(vornGuildMember(party, 2, kTownHollin));
    EXPECT_FALSE(vornGuildMember(party, 4, VornMapIdentity{VornSide::Umbrane, 30}));
    party.party.members.push_back(40);
    EXPECT_FALSE(vornGuildMember(party, 3, kTownHollin));
    EXPECT_THROW(vornGuildMember(party, 2, kTownHollin), std::out_of_range);
}

TEST(TownQueries, noLocationHasAMessageForAnUnsupportedAction) {
    for (std::uint32_t dialog = 0; dialog <= 6; ++dialog) {
        for (unsigned action : {0u, unsigned{'t'}, 999u}) {
            EXPECT_FALSE(vornLocationUnsupportedAction(static_cast<VornLocationDialog>(dialog), action));
        }
    }
}

}  // namespace
}  // namespace kestrin
