// A map's event file as the game and the developer listing use it: split into
// records, every record decoded as loaded and as an override, looked up by
// cell and facing, and listed whole and for one cell.
#include <stdexcept>

#include "events/event_decoder.h"
#include "events/event_diagnostics.h"
#include "events/event_format.h"
#include "events/event_script.h"
#include "fuzz_target.h"
#include "support/events/event_file.h"

namespace kestrin::fuzz {
namespace {

void run(Input input) {
    VornEventFile file;
    file.identity = {VornSide::Hollin, 1};
    file.resourceName = "maze0001.evt";
    file.present = true;
    try {
        file.records = VornEventFormat::parse(input);
    } catch (const std::runtime_error& e) {
        // A refused file leaves no records to decode, list or look up, so the run ends here.
        expectMessage(e, {"maze.evt at offset "});
        return;
    }
    // From here on nothing is caught: once the file has split into records, an exception from
    // decoding, listing or lookup is a finding, whatever the record holds.
    for (std::size_t i = 0; i < file.records.size(); ++i) {
        // A fresh context for each record keeps the two flags set for the second decode from
        // leaking into the next record's first one.
        VornEventDecodeContext context;
        context.map = file.identity;
        context.resource = file.resourceName;
        context.recordIndex = i;
        VornEventDecoder::decode(file.records[i], context);
        context.opcodeReplaced = true;
        context.serviceEventAdmitted = true;
        VornEventDecoder::decode(file.records[i], context);
    }
    VornEventDiagnostics::format(file);
    const VornEventScript script(file);
    // Casts 0 to 3 to a direction and asks for cell 1, 2 each time; five of the nine records in
    // the first seed are keyed to that cell, so lookups have something to search.
    for (std::uint8_t facing = 0; facing < 4; ++facing) {
        script.findInstruction(1, 2, static_cast<VornDirection>(facing), 0);
    }
    // The filter names the same cell as the lookups above, so the filtered listing also has
    // matching records in the first seed.
    VornEventDiagnosticFilter cell;
    cell.x = 1;
    cell.y = 2;
    cell.directionMode = VornEventDiagnosticFilter::DirectionMode::Physical;
    cell.automatic = true;
    VornEventDiagnostics::format(script);
    VornEventDiagnostics::format(script, cell);
}

std::vector<Bytes> seeds() {
    using namespace fixtures;
    // Used for both the first and the last record of the first file, which gives the script a
    // duplicate key with other records in between.
    const EvtKey key{1, 2, 4, 0};
    return {evtFile({evtDisplay(key, 0x01, 3), evtNpc({1, 2, 0, 1}, 1, 2, 0, 1, 3),
                     evtCondition({1, 2, 4, 1}, 0x08, 0x10, 0x1234, 4),
                     evtPairs({1, 2, 4, 2}, 0x0C, {{0x05, 7}, {0x2A, 0x10000}}),
                     evtCallEvent({3, 3, 4, 0}, -1, 2, 1), evtTeleport({4, 4, 4, 0}, 0x07, 0, 5, 5),
                     evtFallToMap({5, 5, 4, 0}, 1, 2, 3, std::nullopt), evtChooseNumeric({6, 6, 4, 0}, {1, 2, 3}),
                     evtDisplay(key, 0x01, 3)}),
            evtFile({EvtRecord{7, 7, 4, 0, 0xFF, {1, 2, 3}}, EvtRecord{7, 7, 9, 0, 0x3C, {}}})};
}

const Registration registered({"event_script", run, seeds, 64 * 1024});

}  // namespace
}  // namespace kestrin::fuzz
