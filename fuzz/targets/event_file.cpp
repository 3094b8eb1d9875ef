// The map event file: records split strictly by their length bytes.
#include <stdexcept>

#include "events/event_format.h"
#include "fuzz_target.h"
#include "support/events/event_file.h"

namespace kestrin::fuzz {
namespace {

void run(Input input) {
    try {
        // The records are dropped: the check is only that parsing returns or throws a
        // std::runtime_error whose message starts with the text below.
        VornEventFormat::parse(input);
    } catch (const std::runtime_error& e) {
        expectMessage(e, {"maze.evt at offset "});
    }
}

std::vector<Bytes> seeds() {
    using fixtures::EvtRecord;
    // The second file varies the payload length, with three, zero and forty bytes, so mutants
    // start from short, empty and long records.
    return {fixtures::evtFile({EvtRecord{}}),
            fixtures::evtFile({EvtRecord{1, 2, 4, 0, 0x0C, {1, 2, 3}}, EvtRecord{1, 2, 4, 1, 0x00, {}},
                               EvtRecord{15, 15, 3, 0, 0xFF, Bytes(40, 0x41)}})};
}

const Registration registered({"event_file", run, seeds, 64 * 1024});

}  // namespace
}  // namespace kestrin::fuzz
