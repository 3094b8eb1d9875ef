// How a play session connects its copy of the services bundle to the world,
// the event system and the gameplay controller: the copy's providers are
// replaced by guarded ones so that every read of game data runs the session's
// check slot, the clocks get their defaults, and a small set of callbacks
// (compositions, the composition probe, the sprite preparation step, the save
// request, the win recorder, the start events and the audio step) is built
// over the session's owners. Two scope objects live here as well: the
// treasure entry, which puts the program's pending treasure back when a
// session fails to start, and the audio clock scope, which keeps the music on
// the session's clock while the frame loop runs.
//
// Every callback captures its owners by reference: the session run keeps
// them alive for as long as the objects the callbacks are given to. Main
// thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "app/application.h"
#include "app/gameplay_services.h"
#include "app/guarded_provider.h"
#include "events/event_script.h"
#include "flow/ending_request.h"
#include "flow/event_flow.h"
#include "rules/treasure_staging.h"
#include "saves/save_state.h"

namespace kestrin {

class VornAudio;

// Replaces the providers of `session` (the session's copy of `caller`) with
// guarded providers over the caller's members, each bracketed by `checkSlot`.
// Map, object file, party, event file and composition are always replaced;
// the optional resource providers, the event texts (over the caller's event
// text file member) and the appearance composition only when the caller has
// them. Everything else of the copy stays as it is. `caller` and `checkSlot`
// must outlive `session`'s providers.
void vornGuardSessionProviders(VornGameplayServices& session, const VornGameplayServices& caller,
                               const VornCheckSlot& checkSlot);

// The presentation clock in whole milliseconds, and in nanoseconds.
std::uint64_t vornDefaultMilliseconds();
std::uint64_t vornDefaultNanoseconds();
// Gives a copy without a milliseconds clock the default one, and then the
// default nanoseconds clock when that is missing too. A copy that has its
// milliseconds clock keeps both clocks as they are.
void vornInstallDefaultClocks(VornGameplayServices& session);
// `milliseconds` scaled to nanoseconds. std::overflow_error "Presentation
// clock exhausted" for a value above 18,446,744,073,709 ms, the largest whose
// product stays within 64 bits.
std::function<std::uint64_t()> vornScaledClock(std::function<std::uint64_t()> milliseconds);

// Protects the program's pending treasure while a session starts: takes a
// copy of it, and unless released writes every field back (gold, gems, the
// two flag bytes, the forty item slots byte by byte, then the revision), each
// as a watched store.
class TreasureEntry {
public:
    explicit TreasureEntry(VornTreasureStagingState& state);
    ~TreasureEntry();
    TreasureEntry(const TreasureEntry&) = delete;
    TreasureEntry& operator=(const TreasureEntry&) = delete;

    // The session is under way: the end leaves the treasure alone.
    void release() noexcept { released_ = true; }
    // Writes the saved treasure back now (a declined new-game publication).
    void restore();
    bool released() const noexcept { return released_; }

private:
    VornTreasureStagingState* state_;
    VornTreasureStaging saved_;
    std::uint64_t savedRevision_;
    bool released_ = false;
};

// Puts the program's audio engine on the controller's presentation clock
// while the frame loop runs and back on the window's clock at its end. The
// clock of the end is the session's nanoseconds clock, or the scaled
// milliseconds clock when the session has none.
class AudioClockScope {
public:
    // With an engine: advances it to the window's clock, then rebases it to
    // the controller's presentation time. Their failures propagate.
    AudioClockScope(std::shared_ptr<VornAudio> audio, VornEventFlow& flow, std::function<std::uint64_t()> clock);
    // The engine and the clock as the session gives them.
    AudioClockScope(const VornGameplayServices& session, VornEventFlow& flow);
    // Ends the scope when still open; failures are swallowed.
    ~AudioClockScope();
    AudioClockScope(const AudioClockScope&) = delete;
    AudioClockScope& operator=(const AudioClockScope&) = delete;

    // With an engine: advances it to the clock's value, then rebases it to
    // the window's clock; the rebase is made even when either step throws,
    // and the first failure then propagates. Once ended, nothing.
    void end();
    bool released() const noexcept { return released_; }

private:
    std::shared_ptr<VornAudio> audio_;
    VornEventFlow* flow_;
    std::function<std::uint64_t()> clock_;
    bool released_ = false;
};

// What the audio step remembers between runs; all empty when a session
// starts, so that its first run always asks for music.
struct VornAudioStepMemory {
    std::optional<std::uint32_t> lastLocation;
    std::optional<VornMapIdentity> lastMap;
    std::optional<std::uint8_t> lastSong;
};

// Given to the event system: the event script of a map from the copy's
// (guarded) event-file provider.
std::function<VornEventScript(VornMapIdentity)> vornEventScriptProvider(const VornGameplayServices& session);

// Given to the controller: the copy's composition of the live owners at the
// asked generation.
VornEventFlow::CompositionProvider vornSceneComposition(const VornGameplayServices& session, VornWorld& world,
                                                        const VornPartyState& party, const VornCamera& camera);

// Given to the controller: the copy's appearance composition with exactly
// the arguments given; an empty one raises std::bad_function_call.
VornEventFlow::JourneyCompositionProvider vornAppearanceForwarder(const VornGameplayServices& session);

// Given to every restore of the session: composes the first frame of the
// restored owners (a journey through the appearance composition) and checks
// it, then runs the check slot. std::invalid_argument "Missing Journey
// presentation provider"; std::runtime_error "Invalid Journey first frame",
// "Invalid first gameplay frame".
VornSaveState::Callback vornCompositionProbe(const VornGameplayServices& session, const VornCheckSlot& checkSlot);

// The controller's monster-sprite callback: checks the normal and attack
// sprites of every regional actor of the camera's map under the journey's
// ticket. std::invalid_argument "Missing Journey sprite providers", "Missing
// Journey sprite statistics"; std::out_of_range "Regional actor collection
// is absent"; std::logic_error "Stale Journey normal sprite preparation",
// "Stale Journey attack sprite preparation", and "Journey sprite preparation
// requires a journey" when the controller has none.
std::function<void()> vornSpritePreparationStep(VornEventFlow& flow, const VornGameplayServices& session,
                                                VornWorld& world, const VornCamera& camera);

// The controller's save request: its forced save with no snapshot kept
// between attempts.
std::function<void()> vornSaveRequest(VornEventFlow& flow);

// The controller's win-setting callback: records the won ending (kind 1 the
// second half, 2 the world, any other the first half) in the settings file
// and, when that was written, sets the program's matching progress flag.
// False without a settings file or when the write fails.
std::function<bool(VornEndingRequest)> vornWinRecorder(const Application& application,
                                                       const VornGameplayServices& session);

// The journey setup's start events: the first half's map `number` from the
// copy's guarded event-file provider (the session asks for maps 23 and 28).
std::function<VornEventFile()> vornStartMapEvents(const VornGameplayServices& session, std::uint16_t number);

// Keeps the music in step with where the party is: the location's song while
// the controller reports a location, the map's song otherwise (command 223
// when a location screen was just left, 207 for every other map request).
// Does nothing without an audio engine; the engine's failures propagate.
std::function<void()> vornAudioStep(const VornGameplayServices& session, VornPartyState& party, VornEventFlow& flow,
                                    const VornCamera& camera, VornAudioStepMemory& memory, VornWorld& world);

}  // namespace kestrin
