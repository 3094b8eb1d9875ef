// The map loader: turns a map identity into the map values the rest of the
// game reads. A map (geometry and head indicators) comes from the New Game
// data of the side that holds the map's files and from the archives; an
// object file comes through the asset source or through a caller's resource
// reader. Where a map's files live is the map resource descriptor's answer.
// Stateless; every store into a map value is announced to the mutation watch.
//
// Names: maps 1 to 99 use "maze0001.dat", "maze0001.mob", "maze0001.evt" and
// "aaze0001.hed"; from 100 on "mazex100.dat" and so on, all digits of the
// number kept ("mazex1234.dat").
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "formats/map_format.h"
#include "model/world_identity.h"

namespace kestrin {

class VornAssetSource;

struct VornMap {
    static constexpr std::size_t kHeadBytes = 512;  // two per cell, cell index y × 16 + x

    VornSide side = VornSide::Hollin;
    VornMapGeometry geometry;
    // Absent when the map has no head-indicator resource.
    std::optional<std::array<std::uint8_t, kHeadBytes>> heads;
    VornMapEntities entities;                  // empty except in area A1
    std::vector<VornEventInstruction> events;  // empty except in area A1

    bool operator==(const VornMap&) const = default;
};

struct VornObjectFile {
    VornObjectFile() = default;
    VornObjectFile(const VornObjectFile&) = default;
    VornObjectFile& operator=(const VornObjectFile&) = default;
    // A move leaves the source's name and lists empty.
    VornObjectFile(VornObjectFile&& other) noexcept;
    VornObjectFile& operator=(VornObjectFile&& other) noexcept;

    VornMapIdentity identity;
    std::string resourceName;  // as asked for, such as "maze0001.mob"
    bool present = false;      // the reader supplied the resource
    VornMapEntities entities;  // empty when not present

    bool operator==(const VornObjectFile&) const = default;
};

class VornMapLoader {
public:
    // Given a resource name, the resource's bytes, or nothing when it does not
    // exist.
    using ResourceReader = std::function<std::optional<std::vector<std::uint8_t>>(const std::string&)>;

    // The map's file names: kind "maze" or "aaze", extension ".dat", ".mob",
    // ".evt" or ".hed".
    static std::string resourceName(const char* kind, std::uint16_t number, const char* extension);

    // Geometry and head indicators. std::invalid_argument "Map resources: not
    // supported yet" for map 0 or a side above 1, "Map ID outside the
    // four-digit map format" above 9999; std::runtime_error "<dat name> has an
    // unexpected internal ID" when the file names another map, "<hed name>:
    // expected at least 512 HED bytes" for a short head resource. A missing
    // head resource leaves `heads` absent.
    VornMap loadGeometryMap(VornAssetSource& source, VornMapIdentity identity) const;
    // The same for an outdoor map; std::runtime_error "Requested map is not
    // outdoors" for an indoor one.
    VornMap loadOutdoorMap(VornAssetSource& source, VornMapIdentity identity) const;

    // The map's object file, absent (not present) when the reader has none.
    // std::invalid_argument "Map resources: not supported yet" as above,
    // "invalid Vorn object loader context" above 9999 or without a reader; a
    // malformed file throws std::runtime_error "<mob name>: " + the parser's
    // message.
    VornObjectFile loadObjects(const ResourceReader& reader, VornMapIdentity identity) const;
    // Through the New Game data of the side holding the map's files.
    VornObjectFile loadObjects(VornAssetSource& source, VornMapIdentity identity) const;

    // Outdoor map 1 of the first side with its objects and event instructions.
    VornMap loadAreaA1(VornAssetSource& source) const;
};

}  // namespace kestrin
