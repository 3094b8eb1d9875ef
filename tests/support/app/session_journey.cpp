// The owners of a running session over the saved-journey files.
#include "support/app/session_journey.h"

#include "model/restore_guard.h"

namespace kestrin::test {

// Wires a running journey so that the restore resources and the map and object-file providers
// share the files its region came from, then shows the first frame. `files` is declared before
// `play`, which reads its region. The clock lambda holds `this`, so the object must stay where it
// was built.
SessionJourney::SessionJourney()
    : files(std::make_shared<const fixtures::SavedJourneyFiles>()),
      play(JourneyPlay::Start::Fresh, fixtures::JourneyStart::DeveloperJourney, files->region) {
    program().dosSeconds = kStartSeconds;
    program().clock = VornWallClock::fromSamples([this] {
        VornWallClock::Sample sample;
        sample.dosSeconds = now;
        sample.hundredths = hundredths;
        return sample;
    });
    services.programState = &program();
    services.resources = fixtures::SavedJourney::resourcesOver(files);
    const std::shared_ptr<const fixtures::SavedJourneyFiles> data = files;
    services.map = [data](VornMapIdentity identity) { return data->map(identity); };
    services.objectFile = [data](VornMapIdentity identity) { return data->objects(identity); };
    showFrame();
}

VornRestoreGuard& SessionJourney::guard() { return *flow().encounter->guard; }

void SessionJourney::storePlayTime(std::int32_t seconds) {
    party().playTimeSeconds = seconds;
    // The guard's preimage takes the same seconds before `renew`, so party and guard agree.
    guard().partyPreimage.playTimeSeconds = seconds;
    guard().renew();
}

void SessionJourney::showFrame() { play.show(flow().frameCopy()); }

}  // namespace kestrin::test
