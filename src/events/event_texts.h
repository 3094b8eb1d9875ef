// A map's event texts (`VornEventTextFile`, read by `VornEventTextLoader`):
// the ordinary text table, the large text table of the big display windows
// and the side's mirror destinations, the named places a mirror teleport
// offers at the word prompt. Records name their texts by index. Like the
// event file loader it reads only through the callbacks its caller gives.
//
// Mirror destination table ("vornmirr.txt", "umbrmirr.txt"): no header, a
// run of 32-byte records.
//
// | offset | size | field                                              |
// |--------|------|----------------------------------------------------|
// | 0      | 28   | place name, NUL-terminated within these 28 bytes;  |
// |        |      | bytes after the NUL are ignored                    |
// | 28     | 1    | map number, unsigned                               |
// | 29     | 1    | x, signed                                          |
// | 30     | 1    | y, signed                                          |
// | 31     | 1    | facing, signed (-1 keeps the party's facing)       |
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "events/event_script.h"
#include "model/world_identity.h"

namespace kestrin {

struct VornMirrorDestination {
    std::string name;  // at most 27 bytes, as stored
    std::uint8_t map = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t direction = 0;

    bool operator==(const VornMirrorDestination&) const = default;
};

struct VornEventTextFile {
    VornMapIdentity identity;
    std::string resourceName;
    bool present = false;
    std::vector<std::string> strings;
    std::vector<VornMirrorDestination> mirrors;  // empty when not read or not found
    std::string largeResourceName;
    bool largePresent = false;
    std::vector<std::string> largeStrings;

    // Null when the index is not below the table's size; the caller decides
    // what that means.
    const std::string* stringAt(std::uint64_t index) const;
    const std::string* largeStringAt(std::uint64_t index) const;

    bool operator==(const VornEventTextFile&) const = default;
};

// Immutable after construction. The mirror reader may be empty: the mirror
// table is then never read.
class VornEventTextLoader {
public:
    static constexpr std::size_t kMirrorRecordBytes = 32;
    static constexpr std::size_t kMirrorNameBytes = 28;

    // std::invalid_argument "Missing side resource reader" when `texts` is empty.
    VornEventTextLoader(VornSideResourceReader texts, VornResourceReader mirrors);
    // std::invalid_argument "Event text resource reader is absent" when `texts`
    // is empty.
    VornEventTextLoader(VornResourceReader texts, VornResourceReader mirrors);

    // "aaze0001.txt" below map 100, "aazex123.txt" from 100 on. Also used by
    // the restore guard to check a cached text file.
    static std::string resourceNameForMap(VornMapIdentity identity);
    // "aaze2001.txt", "aaze2123.txt": no 0 or x after the kind.
    static std::string largeResourceNameForMap(VornMapIdentity identity);
    // Both throw std::invalid_argument "Map resources: not supported yet" for
    // map 0 or a side above 1.

    // Ordinary texts first; when they are absent nothing else is read and the
    // file is empty. Then the large texts, then the side's mirror table.
    // Readers' and parsers' errors pass unchanged.
    VornEventTextFile load(VornMapIdentity identity) const;

    // std::invalid_argument "Malformed mirror destination table" for a size
    // that is not a multiple of 32, "Unterminated mirror destination name"
    // for a record without a NUL in its name field.
    static std::vector<VornMirrorDestination> parseMirrors(std::span<const std::uint8_t> bytes);

private:
    std::optional<std::vector<std::uint8_t>> readTexts(const std::string& name, VornMapIdentity identity) const;

    VornSideResourceReader sideTexts_;
    VornResourceReader texts_;
    VornResourceReader mirrors_;
};

}  // namespace kestrin
