// The event record an instruction came from, as far as its caller knew it:
// decode errors, execution errors and pending presentations carry it so a
// failure can be traced to its file, offset and key.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "model/world_identity.h"

namespace kestrin {

struct VornEventSourceLocation {
    std::optional<VornMapIdentity> map;
    std::optional<std::string> resource;
    std::uint64_t offset = 0;
    std::uint8_t x = 0;
    std::uint8_t y = 0;
    std::uint8_t direction = 0;  // 0..3, 4 any facing
    std::uint8_t line = 0;
    std::uint8_t opcode = 0;
    std::optional<std::uint64_t> recordIndex;

    bool operator==(const VornEventSourceLocation&) const = default;
};

}  // namespace kestrin
