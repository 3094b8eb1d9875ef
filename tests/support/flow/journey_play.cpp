// The journey play session of the controller tests.
#include "support/flow/journey_play.h"

#include <stdexcept>
#include <utility>

#include "input/presentation_clock.h"
#include "support/flow/play_session.h"
#include "support/ui/dialog_pictures.h"

namespace kestrin::test {

namespace {

// A real event system over the region's event files and its texts; the
// other maps have no texts.
std::unique_ptr<VornEventSystem> journeyPlayEvents(const std::shared_ptr<const fixtures::SyntheticRegion>& region) {
    // The callback shares ownership of the region, so the event files live as long as the event
    // system does. Each request builds a new script from the region's file.
    return std::make_unique<VornEventSystem>(
        [region](VornMapIdentity identity) { return VornEventScript(region->events(identity)); },
        fixtures::journeyEventText);
}

}  // namespace

IndexedFrame paintDetachedScene(const VornCamera& camera, std::uint64_t tick) {
    IndexedFrame scene = paintFlowScene(camera, tick);
    // Inverting makes a detached scene differ from the live one in every pixel: 0 becomes 255 and
    // 100 becomes 155. No value maps to itself, since 255 is odd, so a test can tell from any
    // scene pixel which painter ran.
    for (std::uint8_t& pixel : scene.pixels) pixel = static_cast<std::uint8_t>(255 - pixel);
    return scene;
}

JourneyPlay::JourneyPlay(Start startKind, fixtures::JourneyStart journeyStart, std::optional<VornCamera> camera,
                         const fixtures::SyntheticRegion& regionFiles)
    : start(startKind), journey(journeyStart, regionFiles), files(journeyStart, regionFiles), setup(files.setup()) {
    if (camera) {
        files.journeyCamera = camera;
        journey.camera = *camera;  // the session starts the party there
        // The setup made in the initializer list predates the camera, so it is made again once the
        // files know it.
        setup = files.setup();
    }
    // The event system gets its own copy of the region; later changes to `files.region` do not
    // reach its events.
    events = journeyPlayEvents(std::make_shared<const fixtures::SyntheticRegion>(files.region));
    // Restoring and binding change the journey before `build` makes the flow over it. A restored
    // session passes the flow no setup.
    if (start == Start::Restored) {
        fixtures::restoreRegionalJourney(journey);
        fixtures::bindRestoration(journey);
    }
    build();
}

JourneyPlay::JourneyPlay(Start startKind, fixtures::JourneyStart journeyStart, const fixtures::SyntheticRegion& region)
    : JourneyPlay(startKind, journeyStart, std::nullopt, region) {}

JourneyPlay::JourneyPlay(fixtures::JourneyStart journeyStart, const fixtures::SyntheticRegion& region)
    : start(Start::Fresh), journey(journeyStart, region), files(journeyStart, region), setup(files.setup()) {
    const auto shared = std::make_shared<const fixtures::SyntheticRegion>(files.region);
    // The travel events and the catalogue go into `setup` before `build`, which hands the flow a
    // pointer to it. They read the same shared copy of the region as the event system.
    setup.travelEvents = [shared](VornMapIdentity identity) { return shared->events(identity); };
    setup.monsterCatalogue = files.statistics;
    events = journeyPlayEvents(shared);
    build();
}

JourneyPlay::~JourneyPlay() = default;

std::uint64_t JourneyPlay::presentationNanoseconds() const {
    return PresentationClock::fromMilliseconds(journey.milliseconds);
}

void JourneyPlay::build() {
    // The callbacks capture `this` and read the session's members when called, so the session must
    // stay in place while the flow lives. Time comes from `journey.milliseconds` alone and stands
    // still until something changes that value.
    flow = std::make_unique<VornEventFlow>(
        journey.program, *journey.world, *events, journey.party, journey.camera, journey.flags, dialogFont(),
        [this](std::uint64_t tick) { return VornEventFlow::Composition{paintFlowScene(journey.camera, tick), false}; },
        [](IndexedFrame&, std::uint8_t, std::uint64_t) {},
        std::function<std::uint64_t()>([this] { return journey.milliseconds; }),
        std::function<std::uint32_t()>([] { return std::uint32_t{0}; }), nullptr,
        [this](std::uint64_t tick, VornMonsterAppearance appearance) {
            // The tick and appearance are noted before a planned failure, so failed attempts are
            // counted too. With `liveFailures` at 2, the first two calls throw and the third
            // paints, leaving three ticks in the list.
            liveCompositions.push_back(tick);
            liveAppearances.push_back(std::move(appearance));
            if (liveFailures > 0) {
                --liveFailures;
                throw std::runtime_error("live scene failed");
            }
            journey.readFolder();  // the scene's pictures come from the game folder
            return VornEventFlow::Composition{paintFlowScene(journey.camera, tick), false};
        },
        start == Start::Fresh ? &setup : nullptr,
        [this](VornWorld&, const VornPartyState&, const VornCamera& camera, std::uint64_t tick,
               VornMonsterAppearance) {
            // Detached scenes are noted apart from the live ones and painted from the camera
            // passed in, not from the journey's own.
            detachedCompositions.push_back(tick);
            return VornEventFlow::Composition{paintDetachedScene(camera, tick), false};
        },
        nullptr, [this] { return presentationNanoseconds(); });
    // These hooks are set once the flow exists, so they hear nothing of what its constructor does.
    flow->dosTexts = &flowDosText();
    flow->textWarning = [this](const std::string& text) { warnings.push_back(text); };
    flow->encounterRenderObserver = [this] { ++renderObserved; };
}

void JourneyPlay::show(const IndexedFrame& frame) {
    // The seal goes on the session's own copy and is kept, because `press` sends it back with the
    // next input. The frame is reported as presented only after it is sealed.
    shown = frame;
    flow->sealFrame(shown);
    seal = shown.sealed;
    flow->framePresented(seal, false);
}

IndexedFrame JourneyPlay::redraw() {
    const IndexedFrame next = flow->refresh(false);
    show(next);
    return next;
}

IndexedFrame JourneyPlay::press(const InputAction& action, std::optional<std::uint64_t> generation) {
    // Without a generation the input counts as current, using the flow's value at the moment of
    // the call; a test can pass an older one to send late input. The returned frame is as the flow
    // gave it, while the sealed copy is in `shown`.
    const IndexedFrame next = flow->handle(action, generation.value_or(flow->journeyInputGeneration), seal);
    show(next);
    return next;
}

IndexedFrame runMapEventAsJourneyWork(VornEventFlow& flow) {
    flow.encounter->beginJourneyEvent(true);
    struct Dispatch {
        VornEventFlow& flow;
        // Clears the mark when the function is left, also when the event work throws, so that a
        // failed event does not leave the flow dispatching.
        ~Dispatch() { flow.dispatching = false; }
    } dispatch{flow};
    flow.dispatching = true;
    return flow.journeyEventWork(
        [&flow] {
            // The detached event is begun inside the work callback, and its result is driven there
            // at once, so both happen as journey event work.
            flow.drive(flow.beginDetachedEvent(VornRegionalInteraction::Other, false), false, false,
                       VornEventFlow::OrdinaryCause::Refresh, false);
        },
        false);
}

std::vector<std::string> heardSounds(const std::vector<VornJourneySoundRequest>& sounds) {
    std::vector<std::string> out;
    for (const VornJourneySoundRequest& r : sounds) {
        // Effect 12 becomes "fm12", a digital sound gives its bare name and a stop gives "stop".
        // Requests of another operation add nothing, so the list can be shorter than the input,
        // but its order is kept.
        if (r.operation == VornJourneySoundOperation::Effect) out.push_back("fm" + std::to_string(r.number));
        if (r.operation == VornJourneySoundOperation::Digital) out.push_back(r.name);
        if (r.operation == VornJourneySoundOperation::DigitalStop) out.push_back("stop");
    }
    return out;
}

}  // namespace kestrin::test
