// Event script lookup and duplicate report.
#include "events/event_script.h"

#include <stdexcept>

namespace kestrin {

VornEventScript::VornEventScript(VornEventFile file)
    : identity(file.identity),
      resourceName(std::move(file.resourceName)),
      present(file.present),
      records(std::move(file.records)) {}

std::optional<std::size_t> VornEventScript::findInstructionIndex(std::uint8_t x, std::uint8_t y,
                                                                 VornDirection direction, std::uint8_t line) const {
    const auto facing = static_cast<std::uint8_t>(direction);
    if (facing > 3) {
        throw std::invalid_argument("invalid physical Event direction");
    }
    for (std::size_t i = 0; i < records.size(); ++i) {
        const VornEventRecord& r = records[i];
        if (r.x == x && r.y == y && r.line == line && (r.direction == facing || r.direction == 4)) {
            return i;
        }
    }
    return std::nullopt;
}

const VornEventRecord* VornEventScript::findInstruction(std::uint8_t x, std::uint8_t y, VornDirection direction,
                                                        std::uint8_t line) const {
    const auto index = findInstructionIndex(x, y, direction, line);
    return index ? &records[*index] : nullptr;
}

std::vector<VornEventDuplicateKey> VornEventScript::duplicateKeys() const {
    std::vector<VornEventDuplicateKey> out;
    for (std::size_t i = 1; i < records.size(); ++i) {
        const VornEventRecord& r = records[i];
        for (std::size_t j = 0; j < i; ++j) {
            const VornEventRecord& earlier = records[j];
            if (earlier.x == r.x && earlier.y == r.y && earlier.direction == r.direction && earlier.line == r.line) {
                out.push_back({r.x, r.y, r.direction, r.line, earlier.offset, r.offset});
                break;
            }
        }
    }
    return out;
}

}  // namespace kestrin
