// Writer of synthetic map event files: records of key bytes and operands, the
// length byte computed unless a test gives a raw one for a broken record.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace kestrin::fixtures {

struct EvtRecord {
    std::uint8_t x = 0;
    std::uint8_t y = 0;
    std::uint8_t direction = 0;
    std::uint8_t line = 0;
    std::uint8_t opcode = 0;
    std::vector<std::uint8_t> parameters{};
    // Written in place of 5 + the number of parameters.
    std::optional<std::uint8_t> rawLength{};
};

std::vector<std::uint8_t> evtFile(const std::vector<EvtRecord>& records);

}  // namespace kestrin::fixtures
