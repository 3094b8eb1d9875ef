// Event file loading, script lookup and duplicate report.
#include "events/event_script.h"

#include <algorithm>
#include <stdexcept>

#include "formats/map_loader.h"
#include "formats/map_resources.h"

namespace kestrin {

// Turns a map identity into event records and makes them searchable. The loader checks the
// identity while it builds the resource name, fetches the bytes through the reader its constructor
// stored, and parses them into a file value. A script takes over that value and sorts an index
// over its records. Lookups binary-search this index by cell and line, then walk the matching
// records in file order until a direction fits.
void vornRequireEventMapResources(VornMapIdentity identity) {
    if (identity.number == 0 || static_cast<std::uint8_t>(identity.side) > 1) {
        throw std::invalid_argument("Map resources: not supported yet");
    }
}

VornEventLoader::VornEventLoader(VornSideResourceReader reader) : sideReader_(std::move(reader)) {
    if (!sideReader_) {
        throw std::invalid_argument("Missing side resource reader");
    }
}

VornEventLoader::VornEventLoader(VornResourceReader reader) : reader_(std::move(reader)) {
    if (!reader_) {
        throw std::invalid_argument("Missing EVT resource reader");
    }
}

std::string VornEventLoader::resourceNameForMap(VornMapIdentity identity) {
    vornRequireEventMapResources(identity);
    // The same names as the map's other files: "maze0001", "mazex123".
    return VornMapLoader::resourceName("maze", identity.number, ".evt");
}

VornEventFile VornEventLoader::load(VornMapIdentity identity) const {
    VornEventFile file;
    file.identity = identity;
    file.resourceName = resourceNameForMap(identity);
    // Each constructor sets one reader and refuses an empty one, so an empty sideReader_ means
    // reader_ can be called. The identity was already checked when the name was built.
    const std::optional<std::vector<std::uint8_t>> bytes =
        sideReader_ ? sideReader_(file.resourceName, vornMapResources(identity).filesSide) : reader_(file.resourceName);
    // An absent resource returns with identity and name filled in, present false and no records,
    // so callers can tell it from a present file without records.
    if (!bytes) {
        return file;
    }
    file.present = true;
    try {
        file.records = VornEventFormat::parse(*bytes);
    } catch (const std::exception& e) {
        throw std::runtime_error(file.resourceName + ": " + e.what());
    }
    return file;
}

namespace {

constexpr std::uint8_t kScriptAnyDirection = 4;

std::uint32_t scriptKey(std::uint8_t x, std::uint8_t y, std::uint8_t line) {
    return (std::uint32_t{x} << 16) | (std::uint32_t{y} << 8) | line;
}

// One step of a fetch over a key's records in file order: true once the
// record answers it.
bool scriptFetchStep(VornEventFetch& fetch, const VornEventRecord& record, std::size_t position,
                     std::uint8_t facing) {
    if (record.direction == facing || record.direction == kScriptAnyDirection) {
        fetch.index = position;
        return true;
    }
    // The mark survives a later match, so a fetch can return both an index and otherDirection.
    fetch.otherDirection = true;
    return false;
}

}  // namespace

VornEventScript::VornEventScript(VornEventFile file)
    : identity(file.identity),
      resourceName(std::move(file.resourceName)),
      present(file.present),
      records_(std::move(file.records)) {
    index_.reserve(records_.size());
    for (std::size_t i = 0; i < records_.size(); ++i) {
        const VornEventRecord& r = records_[i];
        index_.push_back({scriptKey(r.x, r.y, r.line), static_cast<std::uint32_t>(i)});
    }
    // std::sort does not keep equal elements in order, so position breaks ties; without it a fetch
    // could pick a later record over an earlier one.
    std::sort(index_.begin(), index_.end(), [](const IndexEntry& a, const IndexEntry& b) {
        return a.key != b.key ? a.key < b.key : a.position < b.position;
    });
}

VornEventFetch VornEventScript::fetch(std::uint8_t x, std::uint8_t y, std::uint8_t facing, std::uint8_t line) const {
    const std::uint32_t key = scriptKey(x, y, line);
    // Lands on the first entry of the key's run. If the run holds position 4 with direction 1 and
    // position 9 with direction 4, facing 2 passes over 4, sets otherDirection and returns index
    // 9.
    auto at = std::lower_bound(index_.begin(), index_.end(), key,
                               [](const IndexEntry& entry, std::uint32_t wanted) { return entry.key < wanted; });
    VornEventFetch found;
    for (; at != index_.end() && at->key == key; ++at) {
        if (scriptFetchStep(found, records_[at->position], at->position, facing)) {
            break;
        }
    }
    return found;
}

std::optional<std::size_t> VornEventScript::findInstructionIndex(std::uint8_t x, std::uint8_t y,
                                                                 VornDirection direction, std::uint8_t line) const {
    const auto facing = static_cast<std::uint8_t>(direction);
    if (facing > 3) {
        throw std::invalid_argument("invalid physical Event direction");
    }
    return fetch(x, y, facing, line).index;
}

const VornEventRecord* VornEventScript::findInstruction(std::uint8_t x, std::uint8_t y, VornDirection direction,
                                                        std::uint8_t line) const {
    const auto index = findInstructionIndex(x, y, direction, line);
    // The pointer refers into records_, so it must not be kept once the script is assigned to or
    // destroyed.
    return index ? &records_[*index] : nullptr;
}

std::vector<VornEventDuplicateKey> VornEventScript::duplicateKeys() const {
    std::vector<VornEventDuplicateKey> out;
    for (std::size_t i = 1; i < records_.size(); ++i) {
        const VornEventRecord& r = records_[i];
        // The scan stops at the earliest equal record: three equal records give two entries, both
        // naming the first one's offset. Direction counts here, so a record for facing 1 and one
        // for any facing are not duplicates.
        for (std::size_t j = 0; j < i; ++j) {
            const VornEventRecord& earlier = records_[j];
            if (earlier.x == r.x && earlier.y == r.y && earlier.direction == r.direction && earlier.line == r.line) {
                out.push_back({r.x, r.y, r.direction, r.line, earlier.offset, r.offset});
                break;
            }
        }
    }
    return out;
}

}  // namespace kestrin
