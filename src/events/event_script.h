// A map's event file as loaded (`VornEventFile`, read by `VornEventLoader`)
// and as searched (`VornEventScript`): the records in file order, looked up by
// cell, facing and line through an index built once with the script (a fetch
// costs the same however many records the file holds), and the report of keys
// that repeat. Record positions never change, so an instruction index stays
// valid for the life of the script. The loader knows no archives: its caller
// hands it a reader of named resources, and a missing resource is a normal
// result.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "events/event_format.h"
#include "formats/map_loader.h"
#include "model/world_identity.h"

namespace kestrin {

struct VornEventFile {
    VornMapIdentity identity;
    std::string resourceName;  // kept even when the resource is absent
    bool present = false;
    std::vector<VornEventRecord> records;

    bool operator==(const VornEventFile&) const = default;
};

// Readers of a named resource; an empty optional means it does not exist. The
// side form also receives the side whose data holds the map's files.
using VornSideResourceReader =
    std::function<std::optional<std::vector<std::uint8_t>>(const std::string& name, VornSide side)>;
using VornResourceReader = VornMapLoader::ResourceReader;

// The check every event resource name makes before anything is read:
// std::invalid_argument "Map resources: not supported yet" for map 0 or a side
// above 1.
void vornRequireEventMapResources(VornMapIdentity identity);

// Immutable after construction; nothing is cached between loads.
class VornEventLoader {
public:
    // std::invalid_argument "Missing side resource reader" when empty.
    explicit VornEventLoader(VornSideResourceReader reader);
    // std::invalid_argument "Missing EVT resource reader" when empty.
    explicit VornEventLoader(VornResourceReader reader);

    // "maze0001.evt" below map 100, "mazex123.evt" from 100 on (every digit
    // kept). std::invalid_argument "Map resources: not supported yet" for map
    // 0 or a side above 1.
    static std::string resourceNameForMap(VornMapIdentity identity);

    // The map's records, or a file that is not present when the reader has
    // none. A malformed file throws std::runtime_error "<name>: " + the
    // parser's message; the name's and the reader's errors pass unchanged.
    VornEventFile load(VornMapIdentity identity) const;

private:
    VornSideResourceReader sideReader_;
    VornResourceReader reader_;
};

// One repeated key: the earlier record with it and the later one.
struct VornEventDuplicateKey {
    std::uint8_t x = 0;
    std::uint8_t y = 0;
    std::uint8_t direction = 0;
    std::uint8_t line = 0;
    std::uint64_t firstOffset = 0;
    std::uint64_t duplicateOffset = 0;

    bool operator==(const VornEventDuplicateKey&) const = default;
};

// What a fetch finds for one cell, facing byte and line: the first record in
// file order whose direction is the facing or 4 (any), and whether a record
// of the same cell and line for another direction comes before it (or, with
// no match, exists at all).
struct VornEventFetch {
    std::optional<std::size_t> index;
    bool otherDirection = false;

    bool operator==(const VornEventFetch&) const = default;
};

// The records are read through records(), never written: the (cell, line)
// index is built once from them and trusts their count and keys for the
// life of the script, so they are private and a script changes only as a
// whole (assignment replaces records and index together).
class VornEventScript {
public:
    explicit VornEventScript(VornEventFile file);

    // The first record of the cell and line whose direction is the facing or
    // 4 (any); file order decides between the two. Throws
    // std::invalid_argument "invalid physical Event direction" for a facing
    // above 3.
    std::optional<std::size_t> findInstructionIndex(std::uint8_t x, std::uint8_t y, VornDirection direction,
                                                    std::uint8_t line) const;
    const VornEventRecord* findInstruction(std::uint8_t x, std::uint8_t y, VornDirection direction,
                                           std::uint8_t line) const;
    // The interpreter's fetch for any facing byte (no range check).
    VornEventFetch fetch(std::uint8_t x, std::uint8_t y, std::uint8_t facing, std::uint8_t line) const;
    // For each record whose exact key occurred before, one entry naming the
    // first record with that key.
    std::vector<VornEventDuplicateKey> duplicateKeys() const;

    // The records in file order, read only (see records_).
    const std::vector<VornEventRecord>& records() const noexcept { return records_; }

    VornMapIdentity identity;
    std::string resourceName;
    bool present = false;

private:
    // One record's place in the index: its key (x, y and line packed) and its
    // position; sorted by key, then position, so a key's records are one run
    // in file order.
    struct IndexEntry {
        std::uint32_t key = 0;
        std::uint32_t position = 0;
    };

    // Private, so that nothing changes them behind the index's back.
    std::vector<VornEventRecord> records_;
    std::vector<IndexEntry> index_;
};

}  // namespace kestrin
