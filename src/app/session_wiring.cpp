// The session's guarded providers, default clocks, scope objects and the
// callbacks it hands to the controller, the event system and the restores.
#include "app/session_wiring.h"

#include <exception>
#include <stdexcept>
#include <utility>

#include "audio/audio.h"
#include "audio/cd_audio.h"
#include "formats/map_resources.h"
#include "host/settings.h"
#include "model/mutation_watch.h"
#include "model/world.h"
#include "platform/sdl_window.h"

namespace kestrin {

namespace {

// Connects a play session's copy of the services bundle to the world, the event flow and the audio
// engine. The copy's providers are first wrapped in guards and its clocks filled in; the factories
// below then return callbacks that look up the copy's members when they are called, not when they
// are built. Two scope objects undo shared changes: one puts back the treasure staging and its
// revision, the other moves the audio engine between the window's clock and the session's. The
// audio step keeps its memory with its caller, so it asks for music only when location, map or
// song differs from the last completed request.
constexpr std::uint64_t kWiringNanosPerMilli = 1'000'000;
// The largest millisecond value whose nanoseconds fit in 64 bits.
constexpr std::uint64_t kWiringLargestScaledMilliseconds = 18'446'744'073'709;
// The recorded encounter entry of a journey.
constexpr std::uint32_t kWiringJourneyEntry = 3;
// Monster kind whose sprites always come from the first archive.
constexpr std::int32_t kWiringFirstArchiveMonster = 91;
// Location the audio step plays the Inn's song for.
constexpr std::uint32_t kWiringInnLocation = 7;
// Map music commands: after leaving a location screen, and every other time.
constexpr unsigned kWiringLeaveLocationCommand = 223;
constexpr unsigned kWiringMapCommand = 207;

template <class Signature>
void wiringGuard(std::function<Signature>& target, const VornCheckSlot& checkSlot,
                 const std::function<Signature>& provider) {
    // The guard is given two addresses, not copies, so the slot and the provider must stay where
    // they are while the target can be called.
    target = VornGuardedProvider<Signature>(&checkSlot, &provider);
}

template <class Signature>
void wiringGuardWhenSet(std::function<Signature>& target, const VornCheckSlot& checkSlot,
                        const std::function<Signature>& provider) {
    // An empty provider must leave the target alone. Wrapping it would make the target non-empty,
    // and a later test such as the composition probe's check for a missing appearance composition
    // would no longer notice the absence.
    if (provider) {
        wiringGuard(target, checkSlot, provider);
    }
}

bool wiringValidFrame(const IndexedFrame& frame) {
    // The sign tests come first because a negative side cast to unsigned would become huge. Both
    // sides are widened before multiplying so that the product cannot wrap in a narrower type: a
    // 320 by 200 frame must hold exactly 64,000 pixels.
    return frame.width > 0 && frame.height > 0 &&
           frame.pixels.size() == static_cast<std::uint64_t>(frame.width) * static_cast<std::uint64_t>(frame.height);
}

void wiringRunCheck(const VornCheckSlot& checkSlot) {
    if (checkSlot) {
        checkSlot();
    }
}

}  // namespace

void vornGuardSessionProviders(VornGameplayServices& session, const VornGameplayServices& caller,
                               const VornCheckSlot& checkSlot) {
    // These five are wrapped without a test, so a non-empty member in the copy does not show that
    // the caller supplied one.
    wiringGuard(session.map, checkSlot, caller.map);
    wiringGuard(session.objectFile, checkSlot, caller.objectFile);
    wiringGuard(session.resources.partyStateProvider, checkSlot, caller.resources.partyStateProvider);
    wiringGuard(session.resources.eventFileProvider, checkSlot, caller.resources.eventFileProvider);
    wiringGuard(session.composition, checkSlot, caller.composition);

    const VornSaveState::Resources& from = caller.resources;
    VornSaveState::Resources& to = session.resources;
    wiringGuardWhenSet(to.trainingSourceProvider, checkSlot, from.trainingSourceProvider);
    wiringGuardWhenSet(to.gameplayContextProvider, checkSlot, from.gameplayContextProvider);
    wiringGuardWhenSet(to.hollinMonstersProvider, checkSlot, from.hollinMonstersProvider);
    wiringGuardWhenSet(to.monstersBySideProvider, checkSlot, from.monstersBySideProvider);
    wiringGuardWhenSet(to.purseProvider, checkSlot, from.purseProvider);
    wiringGuardWhenSet(to.bankBalancesProvider, checkSlot, from.bankBalancesProvider);
    wiringGuardWhenSet(to.worldFlagsProvider, checkSlot, from.worldFlagsProvider);
    // The regional texts come from the bundle's own text member, guarded;
    // that member itself stays as given.
    wiringGuardWhenSet(to.eventTextProvider, checkSlot, caller.eventTextFile);
    wiringGuardWhenSet(session.appearanceComposition, checkSlot, caller.appearanceComposition);
}

// The division drops the remainder: 1,999,999 ns reads as 1 ms.
std::uint64_t vornDefaultMilliseconds() { return SdlWindow::presentationNanoseconds() / kWiringNanosPerMilli; }

std::uint64_t vornDefaultNanoseconds() { return SdlWindow::presentationNanoseconds(); }

void vornInstallDefaultClocks(VornGameplayServices& session) {
    // A caller's millisecond clock without a nanosecond one is left that way on purpose:
    // AudioClockScope then scales the caller's clock, whereas a default nanosecond clock here
    // would mix two time sources in one session.
    if (session.milliseconds) {
        return;
    }
    session.milliseconds = vornDefaultMilliseconds;
    if (!session.nanoseconds) {
        session.nanoseconds = vornDefaultNanoseconds;
    }
}

std::function<std::uint64_t()> vornScaledClock(std::function<std::uint64_t()> milliseconds) {
    return [milliseconds = std::move(milliseconds)] {
        const std::uint64_t value = milliseconds();
        // The test must precede the multiplication, since unsigned overflow wraps silently.
        // 18,446,744,073,709 ms gives 18,446,744,073,709,000,000 ns, just under the 64-bit limit
        // of 18,446,744,073,709,551,615; one millisecond more would pass it.
        if (value > kWiringLargestScaledMilliseconds) {
            throw std::overflow_error("Presentation clock exhausted");
        }
        return value * kWiringNanosPerMilli;
    };
}

// ---------------------------------------------------------------------------
// TreasureEntry

TreasureEntry::TreasureEntry(VornTreasureStagingState& state)
    : state_(&state), saved_(state.staging), savedRevision_(state.revision) {}

TreasureEntry::~TreasureEntry() {
    if (!released_) {
        restore();
    }
}

// Leaves the released flag and the saved copy untouched, so it can run more than once. Unless
// release() is called as well, the destructor writes the same values again.
void TreasureEntry::restore() {
    VornTreasureStaging& staging = state_->staging;
    staging.gold = saved_.gold;
    staging.gems = saved_.gems;
    staging.ready = saved_.ready;
    staging.recipient = saved_.recipient;
    for (const VornRewardCategory category : kCategories) {
        VornTreasureStaging::Slots& slots = staging.items(category);
        const VornTreasureStaging::Slots& kept = saved_.items(category);
        for (std::size_t i = 0; i < slots.size(); ++i) {
            slots[i].material = kept[i].material;
            slots[i].id = kept[i].id;
            slots[i].state = kept[i].state;
            slots[i].frame = kept[i].frame;
        }
    }
    // The revision is assigned directly, so the watch is told its address by hand, before the
    // store. It goes back last, and to the old number instead of a new one, so the staging again
    // carries the revision it had when the entry was made.
    VornMutationWatch::write(&state_->revision);
    state_->revision = savedRevision_;
}

// ---------------------------------------------------------------------------
// AudioClockScope

AudioClockScope::AudioClockScope(std::shared_ptr<VornAudio> audio, VornEventFlow& flow,
                                 std::function<std::uint64_t()> clock)
    : audio_(std::move(audio)), flow_(&flow), clock_(std::move(clock)) {
    // The engine is brought up to date on the window's clock before its time base changes, because
    // window times mean nothing to it afterwards. If either call throws, the object was never
    // constructed and its destructor will not run end(). Without an engine the scope does nothing.
    if (audio_) {
        audio_->advance(SdlWindow::presentationNanoseconds());
        audio_->rebaseClock(flow_->presentationNow());
    }
}

// The chosen clock is copied into the scope, so replacing the session's clocks later does not
// affect an open scope.
AudioClockScope::AudioClockScope(const VornGameplayServices& session, VornEventFlow& flow)
    : AudioClockScope(session.programState != nullptr ? session.programState->audio : nullptr, flow,
                      session.nanoseconds ? session.nanoseconds : vornScaledClock(session.milliseconds)) {}

AudioClockScope::~AudioClockScope() {
    // An exception leaving a destructor would terminate the program. A caller that needs to hear
    // of a failure must call end() itself before the scope closes.
    try {
        end();
    } catch (...) {
        // Unwinding or a plain end: the window's clock is already restored.
    }
}

void AudioClockScope::end() {
    if (released_) {
        return;
    }
    // Set before any work, so an end() that throws is not tried a second time by the destructor.
    released_ = true;
    if (!audio_) {
        return;
    }
    try {
        // The clock is read inside the try block because it can throw too, for instance when the
        // scaled clock overflows; the engine must still return to the window's clock then.
        audio_->advance(clock_());
        audio_->rebaseClock(SdlWindow::presentationNanoseconds());
    } catch (...) {
        // Kept in a variable because the nested try may raise and swallow a second exception. If
        // the rebase itself was what failed, the call below is a second attempt at it.
        const std::exception_ptr failure = std::current_exception();
        try {
            audio_->rebaseClock(SdlWindow::presentationNanoseconds());
        } catch (...) {
            // The first failure is the one to report.
        }
        std::rethrow_exception(failure);
    }
}

// ---------------------------------------------------------------------------
// Callbacks

std::function<VornEventScript(VornMapIdentity)> vornEventScriptProvider(const VornGameplayServices& session) {
    // Nothing is cached: each call asks the provider for the file again and builds a new script
    // from it.
    return [&session](VornMapIdentity map) {
        return VornEventScript(session.resources.eventFileProvider(map));
    };
}

VornEventFlow::CompositionProvider vornSceneComposition(const VornGameplayServices& session, VornWorld& world,
                                                        const VornPartyState& party, const VornCamera& camera) {
    return [&session, &world, &party, &camera](std::uint64_t generation) {
        return session.composition(world, party, camera, generation);
    };
}

VornEventFlow::JourneyCompositionProvider vornAppearanceForwarder(const VornGameplayServices& session) {
    // Unlike the scene composition, the world, party and camera come from the caller at each call;
    // only the session is captured.
    return [&session](VornWorld& world, const VornPartyState& party, const VornCamera& camera,
                      std::uint64_t generation, VornMonsterAppearance appearance) {
        return session.appearanceComposition(world, party, camera, generation, std::move(appearance));
    };
}

VornSaveState::Callback vornCompositionProbe(const VornGameplayServices& session, const VornCheckSlot& checkSlot) {
    return [&session, &checkSlot](VornWorld& world, const VornPartyState& party, const VornCamera& camera,
                                  const VornGameFlags&) {
        // The mode recorded in the world selects the provider, so a saved journey is tested with
        // the composition it will need. The composed frame is only measured and then dropped.
        if (world.session.journeyMode.get() == kWiringJourneyEntry) {
            if (!session.appearanceComposition) {
                throw std::invalid_argument("Missing Journey presentation provider");
            }
            // Generation 0 and a default appearance stand for a first frame, before any monster
            // has been given a particular look.
            const VornEventFlow::Composition composed =
                session.appearanceComposition(world, party, camera, 0, VornMonsterAppearance{});
            if (!wiringValidFrame(composed.frame)) {
                throw std::runtime_error("Invalid Journey first frame");
            }
        } else {
            const VornEventFlow::Composition composed = session.composition(world, party, camera, 0);
            if (!wiringValidFrame(composed.frame)) {
                throw std::runtime_error("Invalid first gameplay frame");
            }
        }
        wiringRunCheck(checkSlot);
    };
}

std::function<void()> vornSpritePreparationStep(VornEventFlow& flow, const VornGameplayServices& session,
                                                VornWorld& world, const VornCamera& camera) {
    return [&flow, &session, &world, &camera] {
        // Both checks are required before any actor is looked at, so a missing one fails even on a
        // map with no actors. Neither of them is wrapped by vornGuardSessionProviders.
        if (!session.normalMonsterCheck || !session.attackMonsterCheck) {
            throw std::invalid_argument("Missing Journey sprite providers");
        }
        if (!flow.encounter) {
            throw std::logic_error("Journey sprite preparation requires a journey");
        }
        const VornEncounterFlow& journey = *flow.encounter;
        // Taken once, before the first check, and compared after every check: a check that makes
        // the journey move on stops the walk at that actor.
        const VornEncounterFlow::Ticket ticket = journey.ticket();
        const VornMapIdentity map = camera.map;
        const VornMapState* state = world.session.maps.find(map);
        if (state == nullptr || !state->actors.has_value()) {
            throw std::out_of_range("Regional actor collection is absent");
        }
        // The archive the view draws the map's monsters from, so that what is
        // prepared here is what the scene later draws.
        const VornSceneArchive mapArchive = vornMapResources(map).monsterArchive;
        // The checks may reach game data and change nothing; the list is
        // walked by index so that a check that did change it fails on the
        // ticket rather than on a dangling reference.
        for (std::size_t i = 0; i < state->actors->size(); ++i) {
            const VornActor& actor = (*state->actors)[i];
            if (!actor.record.has_value()) {
                // An actor without a record is skipped only if its slot is empty: life is
                // kNoRecord, or it is kRemoved with a negative monster id. A removed actor with id
                // 5 and no record is an error, not an empty slot.
                const std::uint32_t life = actor.life.get();
                if (life == VornActor::kNoRecord || (life == VornActor::kRemoved && actor.monsterId.get() < 0)) {
                    continue;
                }
                throw std::invalid_argument("Missing Journey sprite statistics");
            }
            // Species and archive are copied out before the checks run, so the actor reference is
            // not used again after a check that might have moved the list.
            const std::uint8_t species = actor.record->imageNumber();
            const VornSceneArchive archive =
                actor.monsterId.get() == kWiringFirstArchiveMonster ? VornSceneArchive::VornDirect : mapArchive;
            session.normalMonsterCheck(species, archive);
            if (!journey.current(ticket)) {
                throw std::logic_error("Stale Journey normal sprite preparation");
            }
            session.attackMonsterCheck(species, archive);
            if (!journey.current(ticket)) {
                throw std::logic_error("Stale Journey attack sprite preparation");
            }
            // Looked up again because the loop condition reads the list through this pointer on
            // the next turn.
            state = world.session.maps.find(map);
            if (state == nullptr || !state->actors.has_value()) {
                throw std::out_of_range("Regional actor collection is absent");
            }
        }
    };
}

std::function<void()> vornSaveRequest(VornEventFlow& flow) {
    return [&flow] {
        // A request keeps no snapshot for a retry: each one captures anew.
        std::optional<VornSaveSnapshot> noCache;
        flow.endingSaveTransaction(noCache);
    };
}

std::function<bool(VornEndingRequest)> vornWinRecorder(const Application& application,
                                                       const VornGameplayServices& session) {
    return [&application, &session](VornEndingRequest request) {
        if (!application.settingsFile.has_value()) {
            return false;
        }
        // Any request other than Umbrane or World is recorded as a Hollin win.
        VornWonKind kind = VornWonKind::Hollin;
        if (request == VornEndingRequest::Umbrane) {
            kind = VornWonKind::Umbrane;
        } else if (request == VornEndingRequest::World) {
            kind = VornWonKind::World;
        }
        // The file is written before the flags, so a failed write leaves the running program
        // without a win that the settings do not hold.
        if (!vornWriteWon(*application.settingsFile, kind)) {
            return false;
        }
        // Without program state the win still counts as recorded, since the file holds it. Flags
        // are only ever set here, so earlier wins stay set beside the new one.
        if (VornProgramState* program = session.programState; program != nullptr) {
            switch (kind) {
                case VornWonKind::Umbrane:
                    program->umbraneWon = true;
                    break;
                case VornWonKind::World:
                    program->worldWon = true;
                    break;
                case VornWonKind::Hollin:
                    program->hollinWon = true;
                    break;
            }
        }
        return true;
    };
}

std::function<VornEventFile()> vornStartMapEvents(const VornGameplayServices& session, std::uint16_t number) {
    // The number is captured by value and the side is fixed: 23 asks for map 23 of the Hollin
    // side. The file is read when the callback runs, not when it is made.
    return [&session, number] {
        return session.resources.eventFileProvider(VornMapIdentity{VornSide::Hollin, number});
    };
}

std::function<void()> vornAudioStep(const VornGameplayServices& session, VornPartyState& party, VornEventFlow& flow,
                                    const VornCamera& camera, VornAudioStepMemory& memory, VornWorld& world) {
    return [&session, &party, &flow, &camera, &memory, &world] {
        VornProgramState* program = session.programState;
        if (program == nullptr || !program->audio) {
            return;
        }
        VornAudio& audio = *program->audio;
        // Options, disc and time are passed on in every run that has an engine, even when no music
        // is requested below. One reading of the presentation time serves the whole run.
        audio.observeOptions(party.soundOptions.get());
        const std::uint64_t now = flow.presentationNow();
        const VornMapIdentity map = camera.map;
        audio.selectCdDisc(static_cast<unsigned>(vornCdDisc(map)), now);
        audio.advance(now);
        // Returns without touching the memory, so a change of place made while an ending is
        // pending is still seen as a change once it is over.
        if (flow.endingPending) {
            return;
        }

        const std::optional<std::uint32_t> location = flow.audioLocation();
        const VornMutableOptional<std::uint8_t>& music = world.session.mapMusic;
        const std::optional<std::uint8_t> song =
            music.has_value() ? std::optional<std::uint8_t>(*music) : std::nullopt;
        const VornSide side = map.side;
        const auto requestMap = [&](unsigned command) {
            audio.requestMap(map, world.map(map).geometry, song, now, command);
        };
        if (location.has_value()) {
            // An empty memory compares unequal to any map, so the first run counts as moved. A
            // change of map or song also renews the request while the same location stays open.
            const bool moved = memory.lastMap != map || memory.lastSong != song;
            if (memory.lastLocation != location || moved) {
                if (*location == kWiringInnLocation) {
                    // The Inn's song plays once until something clears the
                    // flag; the memory below still moves on.
                    if (!program->innMusic) {
                        audio.requestInn(now, side);
                        // Set after the request, so a request that throws leaves the flag clear
                        // and the next run tries again.
                        program->innMusic = true;
                    }
                } else {
                    audio.requestLocation(*location, now, side);
                }
            }
        } else if (memory.lastLocation.has_value()) {
            // Must be tested before the unchanged case: on leaving a location the map and song are
            // often the same as before, and returning early would leave the location's music
            // playing.
            requestMap(kWiringLeaveLocationCommand);
        } else if (memory.lastMap == map && memory.lastSong == song) {
            return;
        } else {
            requestMap(kWiringMapCommand);
        }
        // Reached only when the requests above did not throw, so a failed one is repeated on the
        // next run. For example, a first run on a map sends 207, entering location 3 requests that
        // location, leaving it sends 223, and the run after that requests nothing.
        memory.lastLocation = location;
        memory.lastMap = map;
        memory.lastSong = song;
    };
}

}  // namespace kestrin
