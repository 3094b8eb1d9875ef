// The camera's map loaded again on a candidate world and published: the
// Inn's return uses the three steps as they stand, a visit's departure on
// the second half through reloadServiceMap, which also rebinds the visit's
// reserved random state to what the load drew and tells the audio engine.
#include "flow/services/service_map_reload.h"

#include <limits>
#include <stdexcept>
#include <utility>

#include "flow/journey/continuations.h"
#include "flow/program_state.h"
#include "input/presentation_clock.h"
#include "model/party_state.h"
#include "model/restore_guard.h"

namespace kestrin {

namespace {

// The music command of a map reload.
constexpr unsigned kServiceMapMusicCommand = 223;

}  // namespace

// Does the whole load on a detached world and a scratch party, so an error leaves the live world,
// camera and flags as they were. The result is then staged and published by the next two methods.
VornEncounterFlow::ServiceMapReload VornEncounterFlow::prepareServiceMapReload(bool askEvents,
                                                                               const char* eventsMessage) {
    ServiceMapReload reload;
    reload.candidate = world.transitionCandidate();
    VornWorld& candidate = *reload.candidate;
    VornPartyState scratch;
    candidate.copyEventParty(party, scratch);
    reload.camera = camera;
    // The flags are copied out, so the load changes this copy and the live flags wait for
    // publishServiceMapReload.
    reload.flags = VornGameFlags(gameFlags.flags.plain());
    {
        // The inner block ends the local guard and its providers before reload is handed to the
        // caller.
        VornRestoreGuard local(candidate, scratch, reload.camera, reload.flags);
        const VornRestoreGuard::EventProviders providers(
            candidate, scratch, reload.camera, reload.flags, local, [this] { checkGuard(); },
            [this] { guard->poisoned = true; });
        candidate.discardMapCache();
        // Only the side can change here: the map number and the rest of the camera stay the
        // party's own.
        reload.camera.map = VornMapIdentity(candidate.pendingSide, reload.camera.map.number);
        const VornTransitionTarget target = candidate.prepareEventTransition(reload.camera, false);
        if (target.status != VornTransitionTarget::kSupported) {
            throw std::runtime_error(target.reason);
        }
        reload.flags = candidate.loadEventDestination(camera.map, reload.camera.map, true, reload.flags);
        if (askEvents) {
            reload.events = eventFileProvider(reload.camera.map);
            // The provider's answer is installed as the map's events: it must
            // be the destination's own.
            if (!(reload.events->identity == reload.camera.map)) {
                throw std::logic_error(eventsMessage);
            }
        }
        // The events provider ran outside the candidate, so the live guard is checked again before
        // the arrival is prepared.
        checkGuard();
        reload.arrival = candidate.prepareTransitionArrival(reload.camera);
    }
    return reload;
}

// Builds the guard that will describe the world after publication, while the live owners still
// hold the old state. The staging revision check refuses a candidate made from treasure staging
// that has since moved on.
std::shared_ptr<VornRestoreGuard> VornEncounterFlow::stageServiceMapReload(const ServiceMapReload& reload) const {
    std::shared_ptr<VornRestoreGuard> next = serviceGuard();
    next->prepareSpellMapPublication(*reload.candidate);
    next->flagsPreimage = reload.flags.flags.plain();
    next->cameraPreimage = reload.camera;
    world.activeStaging->check(reload.candidate->stagingSourceRevision);
    checkGuard();
    return next;
}

// The live owners change first and next replaces the guard last, after renew, so the new guard is
// taken up against the published state.
void VornEncounterFlow::publishServiceMapReload(ServiceMapReload& reload, std::shared_ptr<VornRestoreGuard> next) {
    for (std::size_t i = 0; i < gameFlags.flags.size(); ++i) {
        gameFlags.flags[i] = reload.flags.flags[i];
    }
    world.publishTransition(*reload.candidate);
    camera = reload.camera;
    // Without asked events the current event file stays in force.
    if (reload.events.has_value()) {
        eventFile = std::move(*reload.events);
    }
    ++flowGeneration;
    next->renew();
    guard = std::move(next);
}

// Leaves at once for a map that is not on the Umbrane side. Otherwise a Smith or Training visit
// with a reservation must be open, because the load may move the random state that the reservation
// was made against.
void VornEncounterFlow::reloadServiceMap() {
    if (camera.map.side != VornSide::Umbrane) {
        return;
    }
    checkGuard();
    // Events are asked only when the load changes the map's identity, that is, when the pending
    // side differs from the camera's side.
    ServiceMapReload reload = prepareServiceMapReload(!(camera.map == VornMapIdentity(world.pendingSide, camera.map.number)),
                                                      "Service map Events identity changed");
    std::unique_ptr<VornServiceDayCandidate>* reservation = nullptr;
    if (smith) {
        reservation = &smith->reservation;
    } else if (training) {
        reservation = &training->reservation;
    }
    if (reservation == nullptr || *reservation == nullptr) {
        throw std::logic_error("Service map reload requires a visit");
    }
    // Built before anything is published, so an error here leaves the visit with its old
    // reservation and the world unchanged.
    auto rebound =
        std::make_unique<VornServiceDayCandidate>((*reservation)->rebindRandom(*reload.candidate->session.gameplayRandom));
    std::shared_ptr<VornRestoreGuard> next = stageServiceMapReload(reload);
    // The request also comes before publication: if the clock or the audio engine throws, the map
    // has not been swapped yet.
    if (const std::shared_ptr<VornAudio> audio = programState.audio; audio != nullptr) {
        std::uint64_t time = 0;
        if (fineClock != nullptr) {
            time = (*fineClock)();
        } else {
            const std::uint64_t milliseconds = presentationClock();
            if (milliseconds > kClockLimit) {
                throw std::overflow_error("Presentation clock exhausted");
            }
            // The millisecond clock is scaled to nanoseconds, for example 250 to 250,000,000; the
            // limit is tested before the multiplication.
            time = milliseconds * 1'000'000;
        }
        const VornMapIdentity destination = reload.camera.map;
        const auto& music = reload.candidate->session.mapMusic;
        audio->requestMap(destination, reload.candidate->map(destination).geometry,
                          music.has_value() ? std::optional<std::uint8_t>(*music) : std::nullopt, time,
                          kServiceMapMusicCommand);
    }
    publishServiceMapReload(reload, std::move(next));
    *reservation = std::move(rebound);
    // A Smith visit keeps a second copy of the reservation's values, which must be rebuilt from
    // the new one or checkSmithReservation would refuse it. Training has no such copy here. The
    // flag keeps a repeated departSmith from loading the map again.
    if (smith) {
        smith->departure.emplace(*smith->reservation);
        smith->serviceMapReloaded = true;
    } else {
        training->serviceMapReloaded = true;
    }
}

}  // namespace kestrin
