// Counting map and object-file loaders for tests of the world: each serves
// the values a test put into it, counts every call by identity, and fails
// with "no test map N" for a map it does not hold; a map or object file put
// into `damaged` fails as a read of a damaged game file does (a
// VornGameFolderError, Damaged, of kLoadersArchive). The loaders refer to
// this object, which must outlive the worlds built with them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>

#include "formats/map_loader.h"
#include "model/world.h"

namespace kestrin::fixtures {

// The archive a damaged read names.
inline constexpr const char* kLoadersArchive = "/kestrin-test/game/GAME/VORN.CC";

struct CountingLoaders {
    std::map<VornMapIdentity, VornMap> maps;
    std::set<VornMapIdentity> damaged;
    std::map<VornMapIdentity, VornObjectFile> objects;
    std::map<VornMapIdentity, int> mapCalls;
    std::map<VornMapIdentity, int> objectCalls;

    VornWorld::MapLoader mapLoader();
    VornWorld::ObjectLoader objectLoader();
    int totalMapCalls() const;

    // A world over these loaders with a fixed presentation seed.
    std::unique_ptr<VornWorld> world(bool withObjectLoader = true, std::uint32_t seed = 1);
};

}  // namespace kestrin::fixtures
