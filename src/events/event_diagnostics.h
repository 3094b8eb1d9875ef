// The developer listing of a map's event file or script: a header about the
// map and its resource, every record (or one cell's) with its offset, key,
// opcode name and parameter bytes, the record a facing would start with and
// the keys that repeat. The labels are the listing's own; every line ends
// with a line feed. Nothing in a record makes it fail.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "events/event_script.h"
#include "model/world_identity.h"

namespace kestrin {

// Which records of one cell the script listing shows.
struct VornEventDiagnosticFilter {
    enum class DirectionMode : std::uint32_t {
        NotSupplied = 0,  // every record of the cell
        Physical = 1,     // records answering to `direction` or to all facings
        AllOnly = 2,      // only records answering to all facings
    };

    std::uint8_t x = 0;
    std::uint8_t y = 0;
    DirectionMode directionMode = DirectionMode::NotSupplied;
    VornDirection direction = VornDirection::North;  // in mode Physical
    std::optional<bool> automatic;  // the cell's automatic-trigger bit, when known
};

class VornEventDiagnostics {
public:
    // "North", "East", "South", "West", "All"; "Unknown(N)" otherwise.
    static std::string directionName(std::uint8_t direction);
    // The 61 names of opcodes 0x00..0x3C; "Unknown(0xHH)" otherwise.
    static std::string opcodeName(std::uint8_t opcode);

    static std::string format(const VornEventFile& file);
    // Without a filter: the file listing and the repeated keys. With one: the
    // cell's records, the line 0 record of the facing and the repeated keys.
    static std::string format(const VornEventScript& script,
                              const std::optional<VornEventDiagnosticFilter>& filter = std::nullopt);
};

}  // namespace kestrin
