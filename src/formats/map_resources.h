// Where a map's resources live: which side's data holds its own files, whose
// monster and object tables it uses, from which archive each kind of art,
// sound and music comes, and three switches of the first-person view. A pure
// function of the side and the map number; everything that reads a map's
// resources asks it.
#pragma once

#include <cstdint>

#include "data/scene_archive.h"
#include "model/world_identity.h"

namespace kestrin {

struct VornMapResourceDescriptor {
    VornSide filesSide = VornSide::Hollin;    // geometry, object, event, head and map-name files
    VornSide monsterSide = VornSide::Hollin;  // monster statistics
    VornSide objectSide = VornSide::Hollin;   // object visual data
    VornSceneArchive monsterArchive = VornSceneArchive::VornDirect;
    VornSceneArchive sceneArchive = VornSceneArchive::VornDirect;          // first-person view
    VornSceneArchive indoorGeometryArchive = VornSceneArchive::VornDirect;  // indoor view geometry
    VornSceneArchive tileArchive = VornSceneArchive::VornDirect;            // ".til" sprites
    VornSceneArchive soundArchive = VornSceneArchive::VornDirect;           // digital samples
    VornSceneArchive interfaceArchive = VornSceneArchive::VornDirect;  // dialogs, services, texts
    VornSceneArchive musicArchive = VornSceneArchive::VornDirect;
    VornSide townPortalSide = VornSide::Hollin;
    std::int32_t randomArrivalMusic = 0;  // 1: arrival picks one of seven songs of the wall kind
    std::int32_t indoorGroundSlot = 0;    // entry of surfaceTypes drawn as indoor ground
    bool indoorGround = false;
    bool alwaysDaySky = false;

    bool operator==(const VornMapResourceDescriptor&) const = default;
};

// Never fails. Side 1 has its own table; side 0 and every other side value
// share the first side's layout and carry the given side as files and
// town-portal side.
VornMapResourceDescriptor vornMapResources(VornMapIdentity identity);

}  // namespace kestrin
