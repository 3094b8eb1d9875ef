// The execution state's treasure views, the execution error for a camera, the
// printed kind names and the completed results of the event system.
#include "events/event_execution.h"

#include <array>
#include <utility>

namespace kestrin {
namespace {

// The order must follow the numbers of VornEventExecutionErrorKind, because the lookup uses the
// kind as an index: 22 gives "InstructionLimitExceeded". A new kind needs its name at the same
// position.
constexpr std::array<std::string_view, 29> kErrorNames = {
    "InvalidInitialCamera",
    "ScriptLoadFailed",
    "ScriptMapMismatch",
    "MalformedInstruction",
    "UnsupportedOpcode",
    "UnsupportedOperand",
    "LineOverflow",
    "UnsupportedConditionAction",
    "UnsupportedOperationMode",
    "QuestItemOverflow",
    "QuestItemUnderflow",
    "EmptyParty",
    "InvalidFlagIndex",
    "InvalidJumpTarget",
    "InvalidCallTarget",
    "InvalidReturn",
    "CallStackOverflow",
    "UnsupportedTeleportDestination",
    "MapLoadFailed",
    "ObjectLoadFailed",
    "InvalidRemoveContext",
    "UnsupportedExecutionContext",
    "InstructionLimitExceeded",
    "MissingTextResource",
    "TextMapMismatch",
    "InvalidTextIndex",
    "InvalidPresentationResponse",
    "PresentationRequired",
    "PresentationFailed",
};

}  // namespace

// Works on a copy, so treasureBase stays intact for later comparisons.
VornTreasureStaging VornEventExecutionState::clearedTreasureBase() const {
    VornTreasureStaging base = treasureBase;
    base.gold = 0;
    base.gems = 0;
    base.ready = false;
    base.recipient = 0;
    return base;
}

// Money and the ready mark are tested against zero, but items against the base: slots still
// holding what the base held count as unchanged, even when they are not empty.
bool VornEventExecutionState::treasureChanged() const {
    if (staging.gold != 0u || staging.gems != 0u || staging.ready) {
        return true;
    }
    for (const VornRewardCategory category : kCategories) {
        if (staging.items(category) != treasureBase.items(category)) {
            return true;
        }
    }
    return false;
}

// The unsigned conversion makes the single upper bound enough to protect the index.
std::string_view vornEventExecutionErrorName(VornEventExecutionErrorKind kind) {
    const auto index = static_cast<std::uint32_t>(kind);
    return index < kErrorNames.size() ? kErrorNames[index] : "UnknownEventError";
}

VornEventExecutionError::VornEventExecutionError(VornEventExecutionErrorKind errorKind, std::string errorMessage,
                                                 const VornCamera& camera)
    : kind(errorKind), message(std::move(errorMessage)), address{camera.map, camera.x, camera.y, 0} {}

// The fault is copied into the error, which therefore does not depend on the exception's lifetime.
// Without one, folderFault keeps the value it came with.
VornEventExecutionError vornEventFailureCause(VornEventExecutionError error, const std::exception& cause) {
    if (const VornGameFolderFault* fault = vornGameFolderFault(cause)) error.folderFault = *fault;
    return error;
}

// Only the end states are compared with the snapshots, so a camera that left and came back, or a
// flag set and then restored, counts as unchanged.
VornEventCompletion VornEventCompletion::from(const VornEventExecutionCompleted& completed,
                                              const VornCamera& cameraBefore, const VornGameFlags& flagsBefore) {
    const VornCamera& after = completed.camera;
    const bool moved = after.map != cameraBefore.map || after.x != cameraBefore.x || after.y != cameraBefore.y;
    VornEventCompletion completion;
    completion.instructions = completed.instructions;
    completion.cameraChanged = moved || after.facing != cameraBefore.facing;
    completion.flagsChanged = !(completed.flags.flags == flagsBefore.flags);
    completion.inputClearCount = completed.inputClearCount;
    completion.inputClearCode = completed.inputClearCode;
    completion.ending = completed.ending;
    completion.relocated = completed.relocated;
    return completion;
}

}  // namespace kestrin
