// Detached event continuations: what may be detached, and the member-wise
// comparison of a state with its snapshot.
#include "events/event_continuation.h"

#include <stdexcept>

namespace kestrin {
namespace {

// Holds a copy of a suspended execution state and later tells whether another state still equals
// it. The constructor copies first and judges the copy, so an object exists only for a state that
// passed its tests. check() calls same(), which goes through the listed members and hands the
// script, the source location, the speech and the pending presentation to the static comparers.
// Both refusals are thrown as std::logic_error, and a check changes neither side, so one snapshot
// can serve repeated checks.
template <typename T, typename Same>
bool sameOptional(const std::optional<T>& a, const std::optional<T>& b, Same same) {
    // Presence is compared first, so a filled a means a filled b and both dereferences are valid.
    // Two empty optionals are equal without a call to same; one empty and one filled are unequal.
    return a.has_value() == b.has_value() && (!a || same(*a, *b));
}

template <typename T>
bool sameOptional(const std::optional<T>& a, const std::optional<T>& b) {
    // For types with their own operator==; std::optional already treats two empty values as equal.
    return a == b;
}

bool receiptUntouched(const VornRewardReceipt& receipt) {
    // One nonzero counter is enough: lost == 1 with everything else zero already makes the receipt
    // touched.
    return receipt.entryCount == 0u && receipt.delivered == 0u && receipt.lost == 0u && receipt.discarded == 0u &&
           receipt.discardKind == VornRewardDiscard::None;
}

// The request fields a continuation compares: all but the text-off form, the
// notice and the treasure display.
VornPresentationRequest comparedRequest(VornPresentationRequest request) {
    // The request came in by value, so blanking it leaves the caller's request alone. Both sides
    // of a comparison are blanked alike, whatever they held.
    request.textOff = false;
    request.notice.clear();
    request.treasure.reset();
    return request;
}

}  // namespace

VornEventContinuation::VornEventContinuation(const VornEventExecutionState& state, bool treasureAllowed)
    : snapshot_(state) {
    // All three signs are needed, since a delivery phase or a receipt entry can stand without a
    // treasure change.
    const bool treasureFree = !snapshot_.treasureChanged() && snapshot_.deliveryPhase == 0u &&
                              receiptUntouched(snapshot_.rewardReceipt);
    // The limits are inclusive: sinceInput equal to kInstructionBudget still passes, one more is
    // refused. With treasureAllowed set, treasureFree no longer matters, but the other tests still
    // hold.
    if (!snapshot_.script || !snapshot_.pending || (!treasureAllowed && !treasureFree) ||
        snapshot_.sinceInput > VornEventExecutionState::kInstructionBudget ||
        snapshot_.callFrames.size() > VornEventExecutionState::kCallFrames) {
        throw std::logic_error("Unsupported detached Event continuation");
    }
}

void VornEventContinuation::check(const VornEventExecutionState& state) const {
    if (!same(state)) {
        throw std::logic_error("Detached Event continuation preimage changed");
    }
}

bool VornEventContinuation::same(const VornEventExecutionState& state) const {
    const VornEventExecutionState& s = snapshot_;
    // The comparison is a written-out list, so a new state member takes part only once it is added
    // here. Both has_value() tests must stay ahead of sameScript, which dereferences the two
    // scripts.
    return state.markedStart == s.markedStart && state.ending == s.ending && state.relocated == s.relocated &&
           state.inputClearCount == s.inputClearCount && state.inputClearCode == s.inputClearCode &&
           state.lineAdvanced == s.lineAdvanced && state.directionMismatch == s.directionMismatch &&
           state.damageStarted == s.damageStarted && state.resumedFromLargeText == s.resumedFromLargeText &&
           state.damageTargets == s.damageTargets && sameOptional(state.damage, s.damage) &&
           state.damageFresh == s.damageFresh && sameOptional(state.drawRandom, s.drawRandom) &&
           state.portraitMask == s.portraitMask && sameOptional(state.speech, s.speech, speech) &&
           sameOptional(state.itemRandom, s.itemRandom) && sameOptional(state.itemCandidate, s.itemCandidate) &&
           state.itemStep == s.itemStep && state.itemGenerating == s.itemGenerating && state.staging == s.staging &&
           state.treasureBase == s.treasureBase && state.baseHeldTreasure == s.baseHeldTreasure &&
           state.rewardReceipt == s.rewardReceipt && state.deliveryPhase == s.deliveryPhase &&
           state.deliveryEntry == s.deliveryEntry && state.address == s.address && state.direction == s.direction &&
           state.camera == s.camera && state.arrivalPrepared == s.arrivalPrepared &&
           state.completionStarted == s.completionStarted && state.selectedObject == s.selectedObject &&
           state.selectedMember == s.selectedMember && state.allMembers == s.allMembers &&
           state.stepByte == s.stepByte && state.itemCategory == s.itemCategory &&
           state.setCharValue == s.setCharValue && state.lockPicked == s.lockPicked &&
           state.mirrorChoice == s.mirrorChoice && state.giveTake == s.giveTake &&
           state.lockProgress == s.lockProgress && state.flags.flags == s.flags.flags && state.script.has_value() &&
           s.script.has_value() && sameScript(*state.script, *s.script) && state.callFrames == s.callFrames &&
           state.dispatchCount == s.dispatchCount && state.sinceInput == s.sinceInput && state.jumped == s.jumped &&
           sameOptional(state.source, s.source, source) && sameOptional(state.pending, s.pending, presentation);
}

bool VornEventContinuation::sameScript(const VornEventScript& a, const VornEventScript& b) {
    return vornScriptDifference(a, b) == VornScriptDifference::None;
}

bool VornEventContinuation::presentation(const VornEventPendingPresentation& a, const VornEventPendingPresentation& b) {
    // The resume kind and data must match exactly; only the request goes through comparedRequest.
    return a.resumeKind == b.resumeKind && a.resumeData == b.resumeData &&
           comparedRequest(a.request) == comparedRequest(b.request);
}

bool VornEventContinuation::source(const VornEventSourceLocation& a, const VornEventSourceLocation& b) {
    return a == b;
}

bool VornEventContinuation::speech(const VornEventCdSpeech& a, const VornEventCdSpeech& b) {
    return a == b;
}

}  // namespace kestrin
