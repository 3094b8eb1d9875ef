// Entrance site table and its lookups.
#include "view/entrance_sites.h"

namespace kestrin {
namespace {

struct Row {
    std::uint8_t side;
    std::int32_t scene;
    std::int32_t map;
    std::int32_t xTest;
    std::int32_t x;
    std::int32_t questItem;
    std::uint8_t toSide;
    std::uint16_t toMap;
    std::int32_t toX;
    std::int32_t toY;
    std::uint8_t toFacing;
};

// Rows 8 and 24 are one site reachable from both halves.
constexpr Row kRows[] = {
    {0, 8, 12, 0, 0, 3, 0, 55, 3, 8, 1},     {0, 8, 15, 0, 0, 2, 0, 59, 11, 8, 3},
    {0, 8, 24, 0, 0, 1, 0, 51, 7, 12, 2},    {0, 8, 7, 0, 0, 46, 1, 113, 7, 4, 0},
    {0, 8, 13, 0, 0, 45, 1, 113, 7, 4, 0},   {0, 9, 8, 0, 0, 6, 0, 81, 1, 17, 1},
    {0, 9, 12, 0, 0, 5, 0, 80, 29, 16, 3},   {0, 9, 20, 0, 0, 7, 0, 79, 5, 16, 1},
    {0, 9, 19, 0, 0, 50, 1, 121, 18, 0, 0},  {0, 10, 14, 0, 0, -1, 0, 37, 1, 4, 1},
    {0, 10, 18, 1, 9, -1, 0, 35, 1, 12, 1},  {0, 10, 18, 2, 9, -1, 0, 36, 7, 1, 0},
    {0, 10, 23, 1, 5, -1, 0, 33, 7, 1, 0},   {0, 10, 23, 2, 5, -1, 0, 34, 7, 30, 2},
    {0, 11, 5, 0, 0, 4, 0, 82, 7, 5, 0},     {0, 11, 2, 0, 0, 51, 1, 125, 7, 6, 0},
    {1, 8, 3, 0, 0, 40, 1, 57, 11, 8, 3},    {1, 8, 13, 0, 0, 43, 1, 69, 7, 4, 0},
    {1, 8, 16, 0, 0, 41, 1, 61, 7, 12, 2},   {1, 8, 23, 0, 0, 42, 1, 65, 3, 8, 1},
    {1, 8, 29, 0, 0, 44, 1, 53, 11, 8, 3},   {1, 9, 12, 0, 0, 47, 1, 73, 0, 7, 1},
    {1, 9, 22, 0, 0, 48, 1, 78, 8, 14, 2},   {1, 9, 14, 0, 0, 49, 1, 83, 11, 1, 0},
    {1, 9, 19, 0, 0, 50, 1, 121, 18, 0, 0},  {1, 13, 4, 0, 0, 35, 1, 29, 15, 31, 2},
    {1, 13, 6, 0, 0, 38, 1, 35, 15, 8, 3},   {1, 13, 19, 0, 0, 36, 1, 31, 31, 16, 3},
    {1, 13, 22, 0, 0, 37, 1, 33, 0, 3, 1},   {1, 13, 98, 0, 0, 39, 1, 37, 7, 0, 0},
};

bool columnPasses(const VornEntranceSite& site, std::int32_t x) {
    switch (site.xTest) {
        case 1:
            return x == site.x;
        case 2:
            return x != site.x;
        default:
            return true;
    }
}

// The place alone, with an empty lend state.
VornCamera place(const VornCamera& from) {
    return VornCamera{from.map, from.x, from.y, from.facing};
}

}  // namespace

const std::vector<VornEntranceSite>& vornEntranceSites() {
    static const std::vector<VornEntranceSite> sites = [] {
        std::vector<VornEntranceSite> out;
        out.reserve(std::size(kRows));
        for (const Row& r : kRows) {
            out.push_back({r.scene, r.map, r.xTest, r.x, r.questItem,
                           VornCamera{{static_cast<VornSide>(r.toSide), r.toMap}, r.toX, r.toY,
                                      static_cast<VornDirection>(r.toFacing)},
                           r.side});
        }
        return out;
    }();
    return sites;
}

const VornEntranceSite* vornEntranceSite(std::uint32_t scene, const VornCamera& camera) {
    for (const VornEntranceSite& site : vornEntranceSites()) {
        if (site.side == static_cast<std::uint8_t>(camera.map.side) &&
            static_cast<std::uint32_t>(site.scene) == scene && site.map == camera.map.number &&
            columnPasses(site, camera.x)) {
            return &site;
        }
    }
    return nullptr;
}

bool vornEntranceKey(const VornEntranceSite& site, const VornQuestItems& questItems) {
    if (site.questItem < 0) {
        return true;
    }
    return questItems.counts.at(static_cast<std::size_t>(site.questItem)).get() != 0;
}

VornCamera vornEntranceDestination(const VornEntranceSite& site, const VornCamera& camera,
                                   const VornQuestItems& questItems) {
    return place(vornEntranceKey(site, questItems) ? site.destination : camera);
}

}  // namespace kestrin
