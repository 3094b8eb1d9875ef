// The values a running map event is carried in: its complete resumable state,
// the interpreter's three outcomes (completed, suspended for the player,
// failed), the event system's results and the execution error with its kinds.
// All plain values, copied member by member; the exploration flow keeps a
// suspended state while its presentation is on screen and hands it back to
// resume.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "data/game_folder_fault.h"
#include "events/event_cd_speech.h"
#include "events/event_script.h"
#include "events/event_source_location.h"
#include "events/event_texts.h"
#include "events/presentation_request.h"
#include "model/game_flags.h"
#include "model/treasure_delivery.h"
#include "model/world_identity.h"
#include "model/world_state.h"
#include "rules/combat_random.h"
#include "rules/item_generation.h"
#include "rules/treasure_staging.h"
#include "rules/typed_damage.h"

namespace kestrin {

// The logical position of an instruction: the script's map and the record key.
struct VornEventExecutionAddress {
    VornMapIdentity map;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t line = 0;  // an event starts at line 0

    bool operator==(const VornEventExecutionAddress&) const = default;
};

// One pending CallEvent: where its Return goes back to.
struct VornEventCallFrame {
    VornEventExecutionAddress address;

    bool operator==(const VornEventCallFrame&) const = default;
};

// The party lanes a pending damage still has to reach, one bit per lane.
struct VornEventDamageTargets {
    std::uint32_t laneMask = 0;
    std::uint32_t second = 0;
    std::uint32_t stage = 0;  // the damage step's stage

    bool operator==(const VornEventDamageTargets&) const = default;
};

// A TakeOrGive that spans a presentation; present while engaged.
struct VornEventGiveTakeProgress {
    std::uint32_t stage = 0;  // 0 not started, 1 portrait shown and the give due, 2 done
    std::uint32_t target = 0;
    std::uint8_t takeAction = 0;
    bool failed = false;

    bool operator==(const VornEventGiveTakeProgress&) const = default;
};

// A lock-picking GiveMulti; present while engaged.
struct VornEventLockProgress {
    std::uint32_t step = 0;  // 0 not yet picked, 1 pick pending, 2 result shown
    std::uint64_t member = 0;
    VornObjectIdentity object;
    bool success = false;

    bool operator==(const VornEventLockProgress&) const = default;
};

// The complete resumable state of one running event.
//
// The interpreter's roles and the members that hold them:
//   address origin (0 fall-through, 1 jump, 2 call) -> `jumped`, read as
//       "reached by a jump" whenever nonzero;
//   transfer source -> `source`;       budget count -> `sinceInput`;
//   special cell flag -> `markedStart`; acted flag -> `lineAdvanced`;
//   other-direction flag -> `directionMismatch`;
//   answered-kind-7 flag -> `resumedFromLargeText`;
//   once-only scene refresh -> `damageStarted`;
//   fresh flag of the damage candidate -> `damageFresh`;
//   completion flag -> `completionStarted`;
//   destination mark -> `arrivalPrepared`; picked-lock mark -> `lockPicked`;
//   transition counter, value -> `inputClearCount`, `inputClearCode`;
//   pyramid flag -> `relocated`;       damage draw record -> `damageTargets`;
//   damage random -> `drawRandom`;     reward random -> `itemRandom`;
//   multi-give progress -> `itemGenerating`, `itemStep`;
//   item type -> `itemCategory`;       character-selection byte -> `setCharValue`;
//   script byte -> `stepByte`;         mirror destination -> `mirrorChoice`;
//   interaction object -> `selectedObject`;
//   pending step and its kept values -> `pending`'s `resumeKind`, `resumeData`.
//
// `camera` and `flags` carry lend tokens; a copied or moved state holds none
// (their own types never copy them), a moved-from state keeps its own.
struct VornEventExecutionState {
    static constexpr std::uint64_t kInstructionBudget = 1024;  // without player input
    static constexpr std::size_t kCallFrames = 64;

    bool markedStart = false;  // began on side 1, map 29 at (30, 20)
    std::optional<std::uint32_t> ending;
    bool relocated = false;
    std::uint32_t inputClearCount = 0;
    std::uint32_t inputClearCode = 0;
    bool lineAdvanced = false;
    bool directionMismatch = false;
    bool damageStarted = false;
    bool resumedFromLargeText = false;
    std::optional<VornEventDamageTargets> damageTargets;
    std::optional<VornTypedDamageCandidate> damage;
    bool damageFresh = false;
    std::optional<VornCombatRandom> drawRandom;
    std::uint32_t portraitMask = 0;  // bit i: portrait presentation i was raised
    std::optional<VornEventCdSpeech> speech;
    std::optional<VornCombatRandom> itemRandom;
    std::optional<VornItemCandidate> itemCandidate;
    std::uint32_t itemStep = 0;
    bool itemGenerating = false;
    VornTreasureStaging staging;
    VornTreasureStaging treasureBase;  // the world's staging when the event began
    bool baseHeldTreasure = false;
    VornRewardReceipt rewardReceipt;
    // With rewardReceipt, the event's treasure delivery.
    VornMutable<std::uint32_t> deliveryPhase;
    VornMutable<std::uint64_t> deliveryEntry;
    VornEventExecutionAddress address;
    std::uint8_t direction = 0;
    VornCamera camera;
    bool arrivalPrepared = false;
    bool completionStarted = false;
    std::optional<VornObjectIdentity> selectedObject;
    std::optional<std::uint64_t> selectedMember;
    bool allMembers = false;
    std::uint8_t stepByte = 0;
    std::uint32_t itemCategory = 0;  // 0: no forced category
    std::uint8_t setCharValue = 1;
    bool lockPicked = false;
    std::optional<VornMirrorDestination> mirrorChoice;
    std::optional<VornEventGiveTakeProgress> giveTake;
    std::optional<VornEventLockProgress> lockProgress;
    VornGameFlags flags;
    std::optional<VornEventScript> script;
    std::vector<VornEventCallFrame> callFrames;
    std::uint64_t dispatchCount = 0;
    std::uint64_t sinceInput = 0;
    std::uint32_t jumped = 0;
    std::optional<VornEventSourceLocation> source;
    std::optional<VornEventPendingPresentation> pending;

    // The staging this event would leave behind if it staged nothing: the
    // base's item slots with gold, gems, ready and recipient at 0.
    VornTreasureStaging clearedTreasureBase() const;
    // Whether the event staged treasure: money or the ready mark, or any byte
    // of the forty item slots differing from the base's. Recipients and the
    // base's own money do not count.
    bool treasureChanged() const;
};

// The outcome of an event that ran to its end.
struct VornEventExecutionCompleted {
    VornCamera camera;
    VornGameFlags flags;
    std::uint64_t instructions = 0;  // the state's dispatchCount
    std::uint32_t inputClearCount = 0;
    std::uint32_t inputClearCode = 0;
    std::optional<std::uint32_t> ending;
    bool relocated = false;
};

// The outcome when the player must see or answer something.
struct VornEventExecutionSuspended {
    VornEventExecutionState state;
    VornPresentationRequest request;
};

// Why an event failed; the printed names are vornEventExecutionErrorName's.
enum class VornEventExecutionErrorKind : std::uint32_t {
    InvalidInitialCamera = 0,
    ScriptLoadFailed = 1,
    ScriptMapMismatch = 2,
    MalformedInstruction = 3,
    UnsupportedOpcode = 4,
    UnsupportedOperand = 5,
    LineOverflow = 6,
    UnsupportedConditionAction = 7,
    UnsupportedOperationMode = 8,
    QuestItemOverflow = 9,
    QuestItemUnderflow = 10,
    EmptyParty = 11,
    InvalidFlagIndex = 12,
    InvalidJumpTarget = 13,
    InvalidCallTarget = 14,
    InvalidReturn = 15,
    CallStackOverflow = 16,
    UnsupportedTeleportDestination = 17,
    MapLoadFailed = 18,
    ObjectLoadFailed = 19,
    InvalidRemoveContext = 20,
    UnsupportedExecutionContext = 21,
    InstructionLimitExceeded = 22,
    MissingTextResource = 23,
    TextMapMismatch = 24,
    InvalidTextIndex = 25,
    InvalidPresentationResponse = 26,
    PresentationRequired = 27,
    PresentationFailed = 28,
};

// The kind's printed name ("InvalidInitialCamera" ...); "UnknownEventError"
// for values above 28.
std::string_view vornEventExecutionErrorName(VornEventExecutionErrorKind kind);

struct VornEventExecutionError {
    VornEventExecutionError() = default;
    // A failure before the first instruction: the camera's map, x and y with
    // line 0, nothing else set, an empty receipt.
    VornEventExecutionError(VornEventExecutionErrorKind errorKind, std::string errorMessage, const VornCamera& camera);

    VornEventExecutionErrorKind kind = VornEventExecutionErrorKind::InvalidInitialCamera;
    std::string message;
    std::uint64_t instructions = 0;  // dispatchCount when it failed
    VornEventExecutionAddress address;
    std::optional<VornEventSourceLocation> source;
    std::optional<VornEventExecutionAddress> target;  // of the failed jump, call or teleport
    VornRewardReceipt rewards;                        // what the failure discarded
    // The game folder's fault when a read of it is what failed (a file gone,
    // changed or damaged), so that the player can be told; the message
    // stays the log's.
    std::optional<VornGameFolderFault> folderFault;

    bool operator==(const VornEventExecutionError&) const = default;
};

// `error` with the game folder's fault `cause` carries, when it carries one.
VornEventExecutionError vornEventFailureCause(VornEventExecutionError error, const std::exception& cause);

using VornEventExecutionResult =
    std::variant<VornEventExecutionCompleted, VornEventExecutionSuspended, VornEventExecutionError>;

// What an automatic or manual event did, compared with snapshots taken before
// it ran.
struct VornEventCompletion {
    std::uint64_t instructions = 0;
    bool cameraChanged = false;  // map, x, y, or else the facing alone
    bool flagsChanged = false;   // any of the 512 flag bytes
    std::uint32_t inputClearCount = 0;
    std::uint32_t inputClearCode = 0;
    std::optional<std::uint32_t> ending;
    bool relocated = false;

    static VornEventCompletion from(const VornEventExecutionCompleted& completed, const VornCamera& cameraBefore,
                                    const VornGameFlags& flagsBefore);

    bool operator==(const VornEventCompletion&) const = default;
};

struct VornAutomaticEventNoTrigger {
    bool operator==(const VornAutomaticEventNoTrigger&) const = default;
};
struct VornAutomaticEventCompleted : VornEventCompletion {};
struct VornManualEventNoEvent {
    bool operator==(const VornManualEventNoEvent&) const = default;
};
struct VornManualEventCompleted : VornEventCompletion {};
// A manual special interaction the system does not run: the wall kind in the
// facing direction (1, 6, 9 or 13).
struct VornManualSpecialInteractionUnsupported {
    std::uint8_t wall = 0;
    bool operator==(const VornManualSpecialInteractionUnsupported&) const = default;
};

using VornAutomaticEventResult = std::variant<VornAutomaticEventNoTrigger, VornAutomaticEventCompleted,
                                              VornEventExecutionSuspended, VornEventExecutionError>;
using VornManualEventResult =
    std::variant<VornManualEventNoEvent, VornManualEventCompleted, VornManualSpecialInteractionUnsupported,
                 VornEventExecutionSuspended, VornEventExecutionError>;

}  // namespace kestrin
