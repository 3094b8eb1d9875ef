// A play session with a journey for the tests of the gameplay controller: the
// owners, files and scripted clock of a `FlowJourney` (a synthetic
// installation), a real event system over the region's and the city's event
// files and texts, and a real controller built from the journey setup (or
// restored from a binding). Its composition providers paint the camera and
// the tick (`paintFlowScene`), the detached one in the inverse palette order
// so that a detached world's scene tells itself apart; every composition is
// recorded, and a test may make the live one throw (also as a read of a game
// folder that went away: `journey.folder`).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "events/event_system.h"
#include "flow/event_flow.h"
#include "flow/journey/journey_sound.h"
#include "support/flow/journey_setup.h"

namespace kestrin::test {

// The detached world's scene: `paintFlowScene` with every pixel value
// inverted (255 − value).
IndexedFrame paintDetachedScene(const VornCamera& camera, std::uint64_t tick);

struct JourneyPlay {
    // How the controller takes its journey.
    enum class Start : std::uint32_t { Fresh = 0, Restored = 1 };

    // `camera`: where a developer journey starts instead of the region's
    // entry; `region`: the synthetic installation's files.
    explicit JourneyPlay(Start start = Start::Fresh,
                         fixtures::JourneyStart journeyStart = fixtures::JourneyStart::DeveloperJourney,
                         std::optional<VornCamera> camera = std::nullopt,
                         const fixtures::SyntheticRegion& region = fixtures::SyntheticRegion{});
    JourneyPlay(Start start, fixtures::JourneyStart journeyStart, const fixtures::SyntheticRegion& region);
    // A fresh journey over `region`, whose every map the journey may travel
    // to (the setup's travel events and monster catalogue cover it all).
    JourneyPlay(fixtures::JourneyStart journeyStart, const fixtures::SyntheticRegion& region);
    ~JourneyPlay();

    // Builds the controller (the constructor does); a test that changed the
    // owners or providers first may build again after `flow.reset()`.
    void build();
    // Seals `frame`, reports it presented with its input handoff.
    void show(const IndexedFrame& frame);
    // A host redraw, shown.
    IndexedFrame redraw();
    // Hands `action` to the controller on the shown frame with `generation`
    // (the current journey input generation when absent) and shows the
    // answer.
    IndexedFrame press(const InputAction& action, std::optional<std::uint64_t> generation = std::nullopt);

    Start start;
    fixtures::FlowJourney journey;
    fixtures::JourneySetupFiles files;
    VornJourneySetup setup;
    std::unique_ptr<VornEventSystem> events;
    std::uint64_t presentationNanoseconds() const;

    std::vector<std::uint64_t> liveCompositions;  // the ticks asked for
    std::vector<VornMonsterAppearance> liveAppearances;  // with each live tick
    std::vector<std::uint64_t> detachedCompositions;
    // Throws std::runtime_error "live scene failed" while above zero, one
    // fewer each time.
    std::uint32_t liveFailures = 0;
    std::vector<std::string> warnings;
    std::uint32_t renderObserved = 0;
    std::unique_ptr<VornEventFlow> flow;

    IndexedFrame shown;
    std::shared_ptr<const IndexedFrame> seal;
};

// Runs the map event of the party's cell as the journey's event work runs a
// manual event and returns the work's answer (the flow is left out of its
// dispatch also when the work throws).
IndexedFrame runMapEventAsJourneyWork(VornEventFlow& flow);

// The journey's sound requests as heard: "fm<number>" for an effect, the
// sample's name, and "stop" for a sample stopped.
std::vector<std::string> heardSounds(const std::vector<VornJourneySoundRequest>& sounds);

}  // namespace kestrin::test
