// The proof that a detached event resumes exactly as it was detached. The
// exploration flow records a continuation of a suspended execution state
// when it lets the presentation run while the journey goes on, and checks the
// state against it before resuming; the event publication turns a failed
// check into an integrity failure of the journey.
#pragma once

#include <vector>

#include "events/event_cd_speech.h"
#include "events/event_execution.h"
#include "events/event_source_location.h"
#include "events/presentation_request.h"

namespace kestrin {

// How two event scripts differ: in what they are (map, resource name,
// presence, record count) or in one record's bytes, offset, length or the
// byte after it. Works on loaded files and searched scripts alike.
enum class VornScriptDifference {
    None,
    Topology,
    Record,
};

// The records of either, read only.
inline const std::vector<VornEventRecord>& vornScriptRecords(const VornEventFile& file) { return file.records; }
inline const std::vector<VornEventRecord>& vornScriptRecords(const VornEventScript& script) {
    return script.records();
}

template <typename A, typename B>
VornScriptDifference vornScriptDifference(const A& a, const B& b) {
    const std::vector<VornEventRecord>& aRecords = vornScriptRecords(a);
    const std::vector<VornEventRecord>& bRecords = vornScriptRecords(b);
    if (a.identity != b.identity || a.resourceName != b.resourceName || a.present != b.present ||
        aRecords.size() != bRecords.size()) {
        return VornScriptDifference::Topology;
    }
    return aRecords == bRecords ? VornScriptDifference::None : VornScriptDifference::Record;
}

class VornEventContinuation {
public:
    // Copies the state; std::logic_error "Unsupported detached Event
    // continuation" unless it holds a script and a pending presentation, has
    // staged and delivered nothing (when treasure is not allowed), and keeps
    // within the instruction budget and the call frame limit.
    VornEventContinuation(const VornEventExecutionState& state, bool treasureAllowed);

    // std::logic_error "Detached Event continuation preimage changed" unless
    // the state equals the snapshot. Lend tokens take no part; neither do the
    // pending request's text-off form, notice and treasure display, which a
    // presenter may rebuild. Shared random tapes compare by identity.
    void check(const VornEventExecutionState& state) const;

    static bool sameScript(const VornEventScript& a, const VornEventScript& b);
    static bool presentation(const VornEventPendingPresentation& a, const VornEventPendingPresentation& b);
    static bool source(const VornEventSourceLocation& a, const VornEventSourceLocation& b);
    static bool speech(const VornEventCdSpeech& a, const VornEventCdSpeech& b);

    const VornEventExecutionState& snapshot() const noexcept { return snapshot_; }

private:
    bool same(const VornEventExecutionState& state) const;

    VornEventExecutionState snapshot_;
};

}  // namespace kestrin
