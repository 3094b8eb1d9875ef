// Loading maps and object files.
//
// Head-indicator file (".hed"), at least 512 bytes:
// | offset | size | content                                                |
// |--------|------|--------------------------------------------------------|
// | 0      | 512  | two indicator bytes per cell, cell index y × 16 + x    |
// | 512    | any  | ignored                                                |
#include "formats/map_loader.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "formats/asset_source.h"
#include "formats/map_resources.h"
#include "model/mutation_watch.h"

namespace kestrin {
namespace {

// Inclusive limit: both load paths test for greater than this, so 9999 passes and 10000 is refused
// before any resource name is built.
constexpr std::uint16_t kLastMap = 9999;

// The resource table accepts any side value and never fails, so this test is what keeps map 0 and
// sides above 1 out of the loads.
bool supported(VornMapIdentity identity) {
    return identity.number != 0 && static_cast<std::uint8_t>(identity.side) <= 1;
}

}  // namespace

// The exchange also resets the source's three sprite tables to zeros; its identity and present
// flag stay as they were.
VornObjectFile::VornObjectFile(VornObjectFile&& other) noexcept
    : identity(other.identity),
      resourceName(std::exchange(other.resourceName, {})),
      present(other.present),
      entities(std::exchange(other.entities, {})) {}

VornObjectFile& VornObjectFile::operator=(VornObjectFile&& other) noexcept {
    if (this != &other) {
        identity = other.identity;
        vornWatchedStore(resourceName, std::exchange(other.resourceName, {}));
        vornWatchedStore(present, other.present);
        vornWatchedStore(entities, std::exchange(other.entities, {}));
    }
    return *this;
}

std::string VornMapLoader::resourceName(const char* kind, std::uint16_t number, const char* extension) {
    // Room for every number up to 65535: the names are never cut.
    char name[24];
    // The widths are minimums, and the switch at 100 keeps the stem at eight characters up to 999:
    // 99 gives "maze0099", 100 "mazex100", but 1234 "mazex1234".
    std::snprintf(name, sizeof name, number >= 100 ? "%sx%03u%s" : "%s%04u%s", kind, static_cast<unsigned>(number),
                  extension);
    return name;
}

VornMap VornMapLoader::loadGeometryMap(VornAssetSource& source, VornMapIdentity identity) const {
    if (!supported(identity)) {
        throw std::invalid_argument("Map resources: not supported yet");
    }
    if (identity.number > kLastMap) {
        throw std::invalid_argument("Map ID outside the four-digit map format");
    }
    const VornMapResourceDescriptor where = vornMapResources(identity);
    const std::string datName = resourceName("maze", identity.number, ".dat");
    VornMap map;
    vornWatchedStore(map.side, identity.side);
    vornWatchedStore(map.geometry, VornMapFormat::parseDat(source.readInitialResource(datName, where.filesSide)));
    // The geometry file holds a map number but no side, so only the number can be compared.
    if (map.geometry.mapId != identity.number) {
        throw std::runtime_error(datName + " has an unexpected internal ID");
    }
    const std::string hedName = resourceName("aaze", identity.number, ".hed");
    // Chosen from the files' side directly, not from the descriptor's archive fields: second-side
    // maps use UmbrOnly here even where their scene archive is Umbr.
    const VornSceneArchive archive =
        where.filesSide == VornSide::Umbrane ? VornSceneArchive::UmbrOnly : VornSceneArchive::VornDirect;
    if (source.hasSceneResource(hedName, archive)) {
        const std::vector<std::uint8_t> bytes = source.readArchiveResource(hedName, archive);
        // Must come before the copy below, which takes exactly 512 bytes and would read past the
        // end of a shorter resource. Bytes beyond 512 are dropped.
        if (bytes.size() < VornMap::kHeadBytes) {
            throw std::runtime_error(hedName + ": expected at least 512 HED bytes");
        }
        std::array<std::uint8_t, VornMap::kHeadBytes> heads{};
        std::copy_n(bytes.begin(), heads.size(), heads.begin());
        vornWatchedStore(map.heads, heads);
    }
    return map;
}

VornMap VornMapLoader::loadOutdoorMap(VornAssetSource& source, VornMapIdentity identity) const {
    VornMap map = loadGeometryMap(source, identity);
    // The outdoor bit is known only once the geometry is parsed, so a wrong internal number or a
    // short head resource is reported before this.
    if (!map.geometry.outdoor()) {
        throw std::runtime_error("Requested map is not outdoors");
    }
    return map;
}

VornObjectFile VornMapLoader::loadObjects(const ResourceReader& reader, VornMapIdentity identity) const {
    if (!supported(identity)) {
        throw std::invalid_argument("Map resources: not supported yet");
    }
    // An empty std::function would throw std::bad_function_call when called. Map 0 or a bad side
    // is reported first, even without a reader.
    if (identity.number > kLastMap || !reader) {
        throw std::invalid_argument("invalid Vorn object loader context");
    }
    VornObjectFile file;
    file.identity = identity;
    vornWatchedStore(file.resourceName, resourceName("maze", identity.number, ".mob"));
    const std::optional<std::vector<std::uint8_t>> bytes = reader(file.resourceName);
    // Identity and name are already filled in, so an absent file still tells which resource was
    // asked for.
    if (!bytes) {
        return file;
    }
    vornWatchedStore(file.present, true);
    try {
        vornWatchedStore(file.entities, VornMapFormat::parseMob(*bytes));
    } catch (const std::runtime_error& e) {
        // The parser knows only its generic name, so a file ending right after its tables gives
        // "maze0001.mob: maze.mob at offset 48: truncated file".
        throw std::runtime_error(file.resourceName + ": " + e.what());
    }
    return file;
}

VornObjectFile VornMapLoader::loadObjects(VornAssetSource& source, VornMapIdentity identity) const {
    // Holds the source by reference, which is sound because the reader is called only within this
    // function's call below.
    const ResourceReader reader = [&source, identity](const std::string& name)
        -> std::optional<std::vector<std::uint8_t>> {
        const VornSide side = vornMapResources(identity).filesSide;
        if (!source.hasInitialResource(name, side)) {
            return std::nullopt;
        }
        return source.readInitialResource(name, side);
    };
    return loadObjects(reader, identity);
}

VornMap VornMapLoader::loadAreaA1(VornAssetSource& source) const {
    VornMap map = loadOutdoorMap(source, {VornSide::Hollin, 1});
    // Parsed directly, not through loadObjects: there is no presence test, and parser messages
    // carry no resource name in front.
    vornWatchedStore(map.entities, VornMapFormat::parseMob(source.readInitialResource("maze0001.mob", VornSide::Hollin)));
    vornWatchedStore(map.events, VornMapFormat::parseEvt(source.readInitialResource("maze0001.evt", VornSide::Hollin)));
    return map;
}

}  // namespace kestrin
