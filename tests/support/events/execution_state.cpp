// The suspended execution state of the continuation and publication tests.
#include "support/events/execution_state.h"

#include "events/event_format.h"

namespace kestrin::fixtures {

VornEventScript executionScript(const std::vector<EvtRecord>& records) {
    VornEventFile file;
    file.identity = kExecutionMap;
    file.resourceName = VornEventLoader::resourceNameForMap(kExecutionMap);
    file.present = true;
    // The records go out as file bytes and back through the parser, so the script holds what
    // parsing yields and not the test's own structs.
    file.records = VornEventFormat::parse(evtFile(records));
    return VornEventScript(file);
}

std::vector<EvtRecord> executionRecords() {
    return {evtDisplay({3, 4, 4, 0}, 0x01, 0), evtDisplay({3, 4, 4, 1}, 0x01, 1)};
}

VornEventExecutionState suspendedExecution() {
    VornEventExecutionState state;
    state.camera = VornCamera(kExecutionMap, 3, 4, VornDirection::North);
    state.address = {kExecutionMap, 3, 4, 0};
    state.direction = 0;
    // The script has to be in place before the source location below, which takes its resource
    // name, and the pending request in turn takes that location.
    state.script = executionScript(executionRecords());
    state.dispatchCount = 1;
    state.sinceInput = 1;
    state.selectedMember = 0;
    state.source = VornEventSourceLocation{kExecutionMap, state.script->resourceName, 0, 3, 4, 4, 0, 0x01, 0};
    VornEventPendingPresentation pending;
    pending.request.map = kExecutionMap;
    pending.request.textIndex = 0;
    pending.request.text = "A cold wind blows.";
    pending.request.requirement = VornPresentationResponseRequirement::acknowledge;
    pending.request.source = *state.source;
    pending.resumeKind = 1;
    state.pending = pending;
    return state;
}

}  // namespace kestrin::fixtures
