// Splitting an event script file into its records.
#include "events/event_format.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace kestrin {
namespace {

// Cuts the script bytes into records by following each length byte to the next one; a bad length
// or a record running past the end throws, so the caller gets the complete list or none of it.
constexpr std::size_t kKeyBytes = 5;  // x, y, direction, line, opcode

[[noreturn]] void fail(std::size_t offset, const char* reason) {
    throw std::runtime_error("maze.evt at offset " + std::to_string(offset) + ": " + reason);
}

}  // namespace

std::vector<VornEventRecord> VornEventFormat::parse(std::span<const std::uint8_t> bytes) {
    std::vector<VornEventRecord> records;
    std::size_t p = 0;
    while (p < bytes.size()) {
        const std::uint8_t length = bytes[p];
        if (length < kKeyBytes) {
            fail(p, "length below 5");
        }
        // p is below the size here, so the subtraction cannot wrap. Length 5 with 5 bytes left
        // passes and gives empty parameters; the next record then starts at p + 6.
        if (bytes.size() - p - 1 < length) {
            fail(p, "truncated record");
        }
        VornEventRecord record;
        record.offset = p;
        record.length = length;
        record.x = bytes[p + 1];
        record.y = bytes[p + 2];
        record.direction = bytes[p + 3];
        record.line = bytes[p + 4];
        record.opcode = bytes[p + 5];
        const auto parameters = bytes.subspan(p + 1 + kKeyBytes, length - kKeyBytes);
        record.parameters.assign(parameters.begin(), parameters.end());
        const std::size_t next = p + length + 1;
        if (next < bytes.size()) {
            record.nextByte = bytes[next];
        }
        records.push_back(std::move(record));
        p = next;
    }
    return records;
}

}  // namespace kestrin
