// A map's event file as loaded (`VornEventFile`) and as searched
// (`VornEventScript`): the records in file order, looked up by cell, facing
// and line with a plain scan, and the report of keys that repeat. Record
// positions never change, so an instruction index stays valid for the life of
// the script.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "events/event_format.h"
#include "model/world_identity.h"

namespace kestrin {

struct VornEventFile {
    VornMapIdentity identity;
    std::string resourceName;  // kept even when the resource is absent
    bool present = false;
    std::vector<VornEventRecord> records;

    bool operator==(const VornEventFile&) const = default;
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
    // For each record whose exact key occurred before, one entry naming the
    // first record with that key.
    std::vector<VornEventDuplicateKey> duplicateKeys() const;

    VornMapIdentity identity;
    std::string resourceName;
    bool present = false;
    std::vector<VornEventRecord> records;
};

}  // namespace kestrin
