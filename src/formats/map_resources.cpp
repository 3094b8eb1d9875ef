// The map resource table. The second side borrows the first side's monsters,
// objects, scenes and music on some of its maps; those exceptions are rows of
// one table so that each map number range is stated once.
#include "formats/map_resources.h"

namespace kestrin {
namespace {

using A = VornSceneArchive;
using S = VornSide;

struct UmbraneRow {
    std::uint16_t first;
    std::uint16_t last;
    S monsterSide;
    S objectSide;
    A monsterArchive;
    A sceneArchive;
    A indoorGeometryArchive;
    A tileArchive;
    A musicArchive;
    S townPortalSide;
    std::int32_t randomArrivalMusic;
    std::int32_t indoorGroundSlot;
    bool indoorGround;
    bool alwaysDaySky;
};

constexpr S H = S::Hollin;
constexpr S U = S::Umbrane;
constexpr A V1 = A::VornDirect;
constexpr A U2 = A::Umbr;
constexpr A U3 = A::UmbrOnly;

// Maps of the second side outside every row use kUmbraneDefault.
constexpr UmbraneRow kUmbraneDefault{0, 0, U, U, U2, U2, U2, U2, U3, U, 1, 0, false, false};
constexpr UmbraneRow kUmbraneRows[] = {
    {53, 72, U, U, U2, U2, U2, U2, U3, U, 1, 6, false, false},
    {74, 88, U, U, U2, U2, U2, U2, U3, U, 1, 6, false, false},
    {89, 112, U, U, U2, U2, U2, U2, U3, U, 1, 0, true, true},
    {113, 116, U, H, U2, V1, U2, U2, U3, H, 1, 6, false, false},
    {117, 120, H, H, V1, V1, U2, U2, U3, H, 1, 6, false, false},
    {121, 123, U, U, U2, U2, U2, U2, U3, H, 1, 0, false, false},
    {124, 124, H, H, V1, V1, U2, U2, U3, H, 1, 0, false, false},
    {125, 126, U, H, U2, V1, V1, V1, V1, H, 0, 6, false, false},
    {127, 127, U, H, U2, V1, V1, V1, V1, H, 0, 0, false, false},
    {128, 128, U, H, U2, V1, U2, U2, U3, U, 1, 6, true, true},
    {129, 129, U, U, U2, U2, U2, U2, U3, U, 1, 6, true, true},
};

const UmbraneRow& umbraneRow(std::uint16_t number) {
    for (const UmbraneRow& row : kUmbraneRows) {
        if (number >= row.first && number <= row.last) {
            return row;
        }
    }
    return kUmbraneDefault;
}

VornMapResourceDescriptor umbraneResources(std::uint16_t number) {
    const UmbraneRow& row = umbraneRow(number);
    VornMapResourceDescriptor d;
    d.filesSide = U;
    d.monsterSide = row.monsterSide;
    d.objectSide = row.objectSide;
    d.monsterArchive = row.monsterArchive;
    d.sceneArchive = row.sceneArchive;
    d.indoorGeometryArchive = row.indoorGeometryArchive;
    d.tileArchive = row.tileArchive;
    d.soundArchive = U2;
    d.interfaceArchive = U2;
    d.musicArchive = row.musicArchive;
    d.townPortalSide = row.townPortalSide;
    d.randomArrivalMusic = row.randomArrivalMusic;
    d.indoorGroundSlot = row.indoorGroundSlot;
    d.indoorGround = row.indoorGround;
    d.alwaysDaySky = row.alwaysDaySky;
    return d;
}

// The first side's layout: every archive is the first side's own.
VornMapResourceDescriptor hollinResources(VornSide side, std::uint16_t number) {
    VornMapResourceDescriptor d;  // the defaults are the first side's archives and sides
    d.filesSide = side;
    d.townPortalSide = side;
    if (number >= 25 && number <= 27) {
        d.indoorGroundSlot = 7;
        d.indoorGround = true;
    }
    d.alwaysDaySky = (number >= 89 && number <= 112) || number == 128 || number == 129;
    return d;
}

}  // namespace

VornMapResourceDescriptor vornMapResources(VornMapIdentity identity) {
    if (identity.side == VornSide::Umbrane) {
        return umbraneResources(identity.number);
    }
    return hollinResources(identity.side, identity.number);
}

}  // namespace kestrin
