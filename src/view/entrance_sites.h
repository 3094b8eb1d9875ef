// The places where a map event leads the party through a guarded entrance
// (a tower, a dungeon, a town or past a guardian): which scene plays on which
// map and column, which quest item opens it, and where the party arrives.
#pragma once

#include <cstdint>
#include <vector>

#include "model/quest_banks.h"
#include "model/world_identity.h"

namespace kestrin {

struct VornEntranceSite {
    std::int32_t scene = 0;
    std::int32_t map = 0;
    std::int32_t xTest = 0;  // 0 any column; 1 camera x == x; 2 camera x != x
    std::int32_t x = 0;
    std::int32_t questItem = -1;  // index into the quest items; -1 none
    VornCamera destination;       // its lend state stays empty
    std::uint8_t side = 0;
};

// The thirty sites, built on first use.
const std::vector<VornEntranceSite>& vornEntranceSites();

// The first site of the scene on the camera's side and map whose column test
// passes; null when none.
const VornEntranceSite* vornEntranceSite(std::uint32_t scene, const VornCamera& camera);

// True when the site needs no item or the party holds it. Throws the array's
// std::out_of_range for an item index above 84.
bool vornEntranceKey(const VornEntranceSite& site, const VornQuestItems& questItems);

// Where the party goes: the site's destination when the key is held, else the
// camera itself; the result's lend state is always empty.
VornCamera vornEntranceDestination(const VornEntranceSite& site, const VornCamera& camera,
                                   const VornQuestItems& questItems);

}  // namespace kestrin
