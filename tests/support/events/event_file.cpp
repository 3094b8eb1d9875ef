// Event file writer.
#include "support/events/event_file.h"

namespace kestrin::fixtures {

std::vector<std::uint8_t> evtFile(const std::vector<EvtRecord>& records) {
    std::vector<std::uint8_t> out;
    for (const EvtRecord& r : records) {
        out.push_back(r.rawLength.value_or(static_cast<std::uint8_t>(5 + r.parameters.size())));
        out.insert(out.end(), {r.x, r.y, r.direction, r.line, r.opcode});
        out.insert(out.end(), r.parameters.begin(), r.parameters.end());
    }
    return out;
}

}  // namespace kestrin::fixtures
