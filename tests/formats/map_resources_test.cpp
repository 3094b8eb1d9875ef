// Map resource descriptor: the second side's table row by row at the edges of
// each range, and the first side's layout for side 0 and invalid sides.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>

#include "formats/map_resources.h"

namespace kestrin {
namespace {

// The columns monsterSide, objectSide, monsterArchive, sceneArchive,
// indoorGeometryArchive, tileArchive, soundArchive, musicArchive,
// townPortalSide, randomArrivalMusic, indoorGroundSlot, indoorGround,
// alwaysDaySky, as numbers separated by spaces.
std::string row(const VornMapResourceDescriptor& d) {
    std::ostringstream out;
    // The int casts turn enumerators and flags into plain numbers. The result leaves out filesSide
    // and interfaceArchive, so the tests check those two separately.
    out << int(d.monsterSide) << ' ' << int(d.objectSide) << ' ' << int(d.monsterArchive) << ' '
        << int(d.sceneArchive) << ' ' << int(d.indoorGeometryArchive) << ' ' << int(d.tileArchive) << ' '
        << int(d.soundArchive) << ' ' << int(d.musicArchive) << ' ' << int(d.townPortalSide) << ' '
        << d.randomArrivalMusic << ' ' << d.indoorGroundSlot << ' ' << int(d.indoorGround) << ' '
        << int(d.alwaysDaySky);
    return out.str();
}

TEST(MapResources, secondSideTableAtTheEdgesOfEveryRange) {
    // These four strings are the rows that occur more than once. For example, ground6 is plain
    // with the eleventh column, indoorGroundSlot, changed from 0 to 6.
    const std::string plain = "1 1 2 2 2 2 2 3 1 1 0 0 0";
    const std::string ground6 = "1 1 2 2 2 2 2 3 1 1 6 0 0";
    const std::string hollinMonsters = "0 0 1 1 2 2 2 3 0 1 6 0 0";
    const std::string hollinScene = "1 0 2 1 1 1 2 1 0 0 6 0 0";
    // The numbers are the first and last of each range, so moving a boundary by one breaks a row.
    // Map 73 is a gap of one between 53 to 72 and 74 to 88. Maps 124 and 127 repeat their
    // neighbours' rows except for a ground slot of 0. Numbers outside the table, such as 0, 130
    // and 65535, get the plain row.
    const struct {
        std::uint16_t number;
        std::string expected;
    } cases[] = {
        {0, plain},
        {52, plain},
        {53, ground6},
        {72, ground6},
        {73, plain},
        {74, ground6},
        {88, ground6},
        {89, "1 1 2 2 2 2 2 3 1 1 0 1 1"},
        {112, "1 1 2 2 2 2 2 3 1 1 0 1 1"},
        {113, "1 0 2 1 2 2 2 3 0 1 6 0 0"},
        {116, "1 0 2 1 2 2 2 3 0 1 6 0 0"},
        {117, hollinMonsters},
        {120, hollinMonsters},
        {121, "1 1 2 2 2 2 2 3 0 1 0 0 0"},
        {123, "1 1 2 2 2 2 2 3 0 1 0 0 0"},
        {124, "0 0 1 1 2 2 2 3 0 1 0 0 0"},
        {125, hollinScene},
        {126, hollinScene},
        {127, "1 0 2 1 1 1 2 1 0 0 0 0 0"},
        {128, "1 0 2 1 2 2 2 3 1 1 6 1 1"},
        {129, "1 1 2 2 2 2 2 3 1 1 6 1 1"},
        {130, plain},
        {65535, plain},
    };
    for (const auto& c : cases) {
        const auto d = vornMapResources({VornSide::Umbrane, c.number});
        EXPECT_EQ(row(d), c.expected) << c.number;
        // The map's own files stay on the second side even where the row takes monsters or objects
        // from the first, as for map 117.
        EXPECT_EQ(d.filesSide, VornSide::Umbrane) << c.number;
        EXPECT_EQ(d.interfaceArchive, VornSceneArchive::Umbr) << c.number;
    }
}

TEST(MapResources, firstSideLayoutCarriesTheGivenSide) {
    // S stands for the side passed in, which comes back as townPortalSide. The edges here are 25
    // to 27 for the indoor ground, and 89 to 112 plus 128 to 129 for the constant day sky.
    const struct {
        std::uint16_t number;
        std::string expected;
    } cases[] = {
        {1, "0 0 1 1 1 1 1 1 S 0 0 0 0"},   {24, "0 0 1 1 1 1 1 1 S 0 0 0 0"},
        {25, "0 0 1 1 1 1 1 1 S 0 7 1 0"},  {26, "0 0 1 1 1 1 1 1 S 0 7 1 0"},
        {27, "0 0 1 1 1 1 1 1 S 0 7 1 0"},  {28, "0 0 1 1 1 1 1 1 S 0 0 0 0"},
        {88, "0 0 1 1 1 1 1 1 S 0 0 0 0"},  {89, "0 0 1 1 1 1 1 1 S 0 0 0 1"},
        {100, "0 0 1 1 1 1 1 1 S 0 0 0 1"}, {112, "0 0 1 1 1 1 1 1 S 0 0 0 1"},
        {113, "0 0 1 1 1 1 1 1 S 0 0 0 0"}, {127, "0 0 1 1 1 1 1 1 S 0 0 0 0"},
        {128, "0 0 1 1 1 1 1 1 S 0 0 0 1"}, {129, "0 0 1 1 1 1 1 1 S 0 0 0 1"},
        {130, "0 0 1 1 1 1 1 1 S 0 0 0 0"},
    };
    // Sides 2 and 255 are not valid, yet they get the first side's layout and are not refused.
    for (int side : {0, 2, 255}) {
        for (const auto& c : cases) {
            std::string expected = c.expected;
            // S occurs once in each string, so one replacement is enough. For side 255 the ninth
            // column becomes 255.
            expected.replace(expected.find('S'), 1, std::to_string(side));
            const auto d = vornMapResources({static_cast<VornSide>(side), c.number});
            EXPECT_EQ(row(d), expected) << side << "/" << c.number;
            EXPECT_EQ(int(d.filesSide), side);
            EXPECT_EQ(d.interfaceArchive, VornSceneArchive::VornDirect);
        }
    }
}

}  // namespace
}  // namespace kestrin
