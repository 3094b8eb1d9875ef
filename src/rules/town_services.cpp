// The town service directory.
#include "rules/town_services.h"

#include "rules/tavern.h"
#include "view/entrance_sites.h"

namespace kestrin {

bool vornTownServiceKnown(const VornMapIdentity& map, std::uint8_t kind) {
    switch (kind) {
        case 0:
        case 1:
        case 2:
        case 4:
        case 5:
        case 12:
            return true;
        case 3:
            return vornTavernFoodOffer(map).present;
        case 6:
            return map == VornMapIdentity{VornSide::Hollin, 85};
        case 8:
        case 9:
        case 10:
        case 11:
        case 13:
            // An entrance scene: known where its site lies, asked from the
            // map's first cell.
            return vornEntranceSite(kind, VornCamera{map, 0, 0, VornDirection::North}) != nullptr;
        default:
            return false;
    }
}

}  // namespace kestrin
