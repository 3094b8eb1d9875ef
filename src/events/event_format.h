// The map event script file: a flat run of variable-length records, one
// instruction each, keyed by cell, facing and line. No header, count or
// terminator; the parser splits the bytes strictly and keeps every byte the
// decoder may later need.
//
// | offset | size  | field                                                  |
// |--------|-------|--------------------------------------------------------|
// | 0      | 1     | length L: bytes of the record after this one, >= 5     |
// | 1      | 1     | x                                                      |
// | 2      | 1     | y                                                      |
// | 3      | 1     | direction: 0 north .. 3 west, 4 all (not checked here) |
// | 4      | 1     | line                                                   |
// | 5      | 1     | opcode (not checked here)                              |
// | 6      | L - 5 | parameters                                             |
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kestrin {

struct VornSaveMapState;

struct VornEventRecord {
    std::uint64_t offset = 0;  // file offset of the length byte
    std::uint8_t length = 0;
    std::uint8_t x = 0;
    std::uint8_t y = 0;
    std::uint8_t direction = 0;
    std::uint8_t line = 0;
    std::uint8_t opcode = 0;
    std::vector<std::uint8_t> parameters;
    // The byte after the record (the next length byte), absent for the last
    // record. A short instruction reads its missing last operand from it, so
    // it is part of the record's identity.
    std::optional<std::uint8_t> nextByte;

    bool operator==(const VornEventRecord&) const = default;
};

class VornEventFormat {
public:
    // The records in file order. Throws std::runtime_error "maze.evt at
    // offset N: length below 5" or "...: truncated record" at the first bad
    // record; the name is always the generic one, the loader prefixes the
    // real resource name.
    static std::vector<VornEventRecord> parse(std::span<const std::uint8_t> bytes);

    // Writes the map state's event overrides (replacement opcodes) into the
    // DOS event file's bytes; defined with the saved games. Every override is
    // checked first: std::invalid_argument "DOS EVT override outside original
    // records" leaves the bytes as they were.
    static void writeDos(std::vector<std::uint8_t>& bytes, const VornSaveMapState& state);
};

}  // namespace kestrin
