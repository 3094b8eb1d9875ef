// The authority under which a map event touches the live journey. The
// exploration flow builds one per journey event work unit (one run or resume
// of the interpreter with its follow-up) and hands it to the interpreter. It
// holds the journey's restore guard and the event script the journey
// published, records which instructions were dispatched from which records,
// and performs the effects that reach the live journey while the event runs:
// sound, voice and speech cues, the NPC animation frame, the Remove event,
// reward staging and delivery steps, and the publication of a detached
// candidate world.
//
// Every operation first proves that nothing changed behind the event's back
// (the guard is current, the script unchanged, the effect comes from a
// dispatched instruction and was not published before). A violation poisons
// the guard and throws std::logic_error with a fixed message; the flow treats
// it as an integrity failure of the journey. Main thread only; every store
// into the world, the party, the guard's preimage and the execution state is
// a watched store.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "events/event_continuation.h"
#include "events/event_decoder.h"
#include "events/event_execution.h"
#include "events/event_kinds.h"
#include "events/event_script.h"
#include "model/remove_publication.h"
#include "model/restore_guard.h"
#include "model/world_identity.h"
#include "model/world_state.h"

namespace kestrin {

class VornGameFlags;
class VornPartyState;
class VornWorld;

// One dispatched instruction: the record it came from (none for an
// instruction that decoded to nothing) and the opcode it ran as.
struct VornEventDispatchRecord {
    std::optional<std::uint64_t> record;
    std::uint8_t opcode = 0;

    bool operator==(const VornEventDispatchRecord&) const = default;
};

class VornEventPublication final : public VornRemovePublication {
public:
    using EffectHook = std::function<void(unsigned)>;
    using Probe = std::function<void()>;

    // The history starts as a copy of the flow's retained history, which
    // gets the extended history back at destruction; selectedObject is the
    // object the guard's world selects in front of the guard's camera.
    // `probe` runs before every guard test and must be set.
    VornEventPublication(EffectHook fxHook, EffectHook voiceHook, VornRestoreGuard& guard,
                         const VornEventFile& publishedScript, Probe probe, Probe rewardHook = {},
                         std::vector<VornEventDispatchRecord>* historyOwner = nullptr);
    ~VornEventPublication();
    VornEventPublication(const VornEventPublication&) = delete;
    VornEventPublication& operator=(const VornEventPublication&) = delete;

    // The guard test: the probe, then "preparation owner preimage changed"
    // (poisoning) unless the guard is current.
    void check() const override;
    // The file must equal the published script: "Journey event topology
    // changed" (map, resource, presence, record count), "Journey event record
    // changed" (any byte of a record).
    void script(const VornEventFile& file) const;
    void script(const VornEventScript& file) const;
    // Records an instruction the interpreter just dispatched and counted;
    // "Event dispatch history changed" unless it comes from resumeRecord and
    // the state's counts agree with the history.
    void dispatched(const VornEventExecutionState& state, const VornDecodedEventInstruction& instruction) const;
    // Accepts a detached continuation; any refusal becomes "Event
    // continuation or resource preimage changed". With sameMapOnly, a script
    // of another map is not compared.
    void continuation(const VornEventExecutionState& state, const VornEventContinuation& continuation,
                      bool sameMapOnly) const;
    // Validates a state before the interpreter runs it and sets resumeRecord.
    void execution(const VornEventExecutionState& state) const;
    // The last dispatched instruction, decoded again from the published
    // script. "Event effect has no dispatched source", "Event effect source is
    // unsupported"; std::out_of_range for a record index past the script.
    VornEventKind decodedOperation() const;

    // Audio effects of the last dispatched instruction, each published once.
    void deferredAudio() const;
    void playEventVoice() const;
    // The hook's failures are swallowed: a missing sound never stops an event.
    void playFx() const;
    // The next NPC portrait frame 0..3, drawn from the journey random state;
    // the guard stays current.
    std::uint32_t npcAnimationFrame() const;

    // Prepares the Remove event of the last dispatched instruction into
    // removalStates. std::logic_error "Journey Remove publication
    // unavailable" (the guard stays unpoisoned) for another camera or object,
    // or when a removal was already prepared.
    void prepareRemove(const VornCamera& camera, const std::optional<VornObjectIdentity>& object,
                       const VornEventFile& file) const override;

    // Accepts the item a dispatched GiveEnchanted staged.
    void prepareRewardStaging(const VornEventExecutionState& state, const VornItem& item) const;
    // Rebuilds what the first `count` dispatched instructions may have staged
    // and compares it with the state's staging.
    bool validateRewardPrefix(const VornEventExecutionState& state, std::uint64_t count) const;
    // One treasure delivery step against the live party.
    void advanceRewardDelivery(VornEventExecutionState& state, VornPartyState& party, bool begin) const;

    // Publishes a detached candidate world that the event prepared.
    void publishCandidate(VornWorld& world, VornPartyState& party, VornCamera& camera, VornGameFlags& flags,
                          VornWorld& candidateWorld, const VornRestoreGuard& candidateGuard) const;

    // The Remove seam of the world.
    VornRestoreGuard& removeGuard() const override { return *guard; }
    VornMapTable& preparedRemoval() const override { return removalStates; }

    static constexpr std::size_t kSpawnEntries = 30;

    EffectHook fxHook;
    EffectHook voiceHook;
    mutable std::array<std::optional<std::uint32_t>, kSpawnEntries> spawnValues{};
    mutable std::uint32_t spawnMask = 0;
    VornRestoreGuard* guard;
    const VornEventFile* publishedScript;
    Probe probe;
    Probe rewardHook;
    mutable bool removalPrepared = false;
    std::vector<VornEventDispatchRecord>* historyOwner;
    mutable std::vector<VornEventDispatchRecord> history;
    mutable std::set<std::uint64_t> publishedEffects;
    mutable std::optional<VornObjectIdentity> selectedObject;
    mutable std::optional<std::uint64_t> resumeRecord;
    mutable VornMapTable removalStates;
    // Per roster slot: a portrait mark the publication carries to the live
    // party (a detached wait's injuries, a fall).
    mutable std::array<std::optional<std::uint32_t>, 30> memberMarks{};
    // The lock progress and source location of the event state it continues.
    mutable std::optional<VornEventLockProgress> lockProgress;
    mutable std::optional<VornEventSourceLocation> sourceLocation;

private:
    [[noreturn]] void integrity(const char* message) const;
    void markEffect() const;
    void requireSameScript(VornScriptDifference difference) const;
    VornEventDecodeResult decodeDispatched(std::uint64_t recordIndex, std::uint8_t opcode) const;
    VornWorld& liveWorld() const;
    // The state's record at its address and direction, if the address lies
    // in the record key's domain.
    std::optional<std::uint64_t> recordAt(const VornEventExecutionState& state) const;
};

}  // namespace kestrin
