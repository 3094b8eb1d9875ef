// Scripted in-process play sessions.
#include "support/app/scripted_session.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>

#include "app/gameplay_services.h"
#include "rules/combat_impl.h"
#include "support/host/stream_capture.h"
#include "support/platform/scripted_keys.h"

namespace kestrin::test {

// Plays gameplay sessions inside the test's own process by swapping or chaining the callbacks of
// the session's services: clocks, seed, hooks and window runner. The play callback of a reach
// copies the services, scripts the copy and hands it to the application, while captureSession runs
// the whole session with both standard streams captured. Each wrapper first takes a copy of the
// callback it replaces and forwards to it, so wrappers stack in the order they are applied. The
// assertion ties the plain phase number in the header to the fight's own enumerator.
static_assert(kMemberTurnPhase == VornCombat::Impl::MemberTurn);

ScriptedSessionRun scriptedSession(const Application& application, const VornGameplayRequest& request,
                                   const std::vector<std::int32_t>& keys) {
    ScriptedSessionRun result;
    ScriptedClock clock;
    VornGameplayReach reach;
    // The callback holds the clock, the keys and the result by reference. That holds up because
    // captureSession, at the end of this function, runs the session to its end before these locals
    // go.
    reach.play = [&application, &keys, &clock, &result](
                     const VornGameplayServices& services, VornCamera camera,
                     const std::optional<std::filesystem::path>& savePath, bool restore, VornEncounterEntry entry,
                     std::optional<std::uint32_t> seed) {
        VornGameplayServices copy = services;
        copy.nanoseconds = [&clock] { return clock.nanoseconds; };
        copy.milliseconds = [&clock] { return clock.milliseconds(); };
        // A seed provider already present wins; the fixed seed fills in just for services that
        // have none.
        if (!copy.seedProvider) copy.seedProvider = [] { return kScriptedSeed; };
        // Taken by value before copy.windowRunner is replaced, so the wrapper calls the former
        // runner and not itself.
        const VornGameplayServices::WindowRunner inner = services.windowRunner;
        copy.windowRunner = [inner, &keys, &clock, &result](
                                const IndexedFrame& first, const SdlWindow::FrameUpdateHandler& handler,
                                const std::function<bool()>& stop,
                                const std::function<std::optional<IndexedFrame>()>& idle,
                                const std::function<std::string()>& status) {
            const std::function<std::string()> titles = [&status, &result] {
                std::string text = status();
                // A title is compared with the last one kept, not with the whole list: the
                // sequence A, A, B, A is stored as A, B, A.
                if (result.titles.empty() || result.titles.back() != text) result.titles.push_back(text);
                return text;
            };
            // The key script is given the clock here and moves it along with the cycles;
            // scriptSession passes no clock and does the stepping itself.
            return inner(first, scriptedKeys(handler, keys, &clock), stop, idle, titles);
        };
        return application.playGameplay(copy, camera, savePath, restore, entry, seed);
    };
    // Fills the status, out and err of the base part of the result; the titles have been gathered
    // by the callback by the time this returns.
    captureSession(application, request, reach, result);
    return result;
}

void watchPresentedFrames(VornGameplayServices& services, std::function<void(const SdlWindow::Frame&)> seen) {
    const VornGameplayServices::WindowRunner inner = services.windowRunner;
    services.windowRunner = [inner, seen = std::move(seen)](const IndexedFrame& first,
                                                            const SdlWindow::FrameUpdateHandler& handler,
                                                            const std::function<bool()>& stop,
                                                            const std::function<std::optional<IndexedFrame>()>& idle,
                                                            const std::function<std::string()>& status) {
        SdlWindow::FrameUpdateHandler watched = handler;
        // The callback is copied again for each window run, so a count it keeps by value would
        // start afresh with every window; let it hold its state by reference. It is called without
        // a check and so must not be empty, whereas the session's own hook may be.
        watched.presented = [presented = handler.presented, seen](const SdlWindow::Frame& frame) {
            if (presented) presented(frame);
            seen(frame);
        };
        return inner(first, watched, stop, idle, status);
    };
}

DummyDrivers::DummyDrivers() {
    // Each variable is tested by itself, so a run that names just a video driver still gets the
    // dummy sound. A variable set to an empty text counts as named and is left alone.
    if (std::getenv("SDL_VIDEODRIVER") == nullptr) env_.set("SDL_VIDEODRIVER", "dummy");
    if (std::getenv("SDL_AUDIODRIVER") == nullptr) env_.set("SDL_AUDIODRIVER", "dummy");
}

VornGameplayRequest newGameRequest(const std::filesystem::path& saveFile) {
    VornGameplayRequest request;
    request.entry = 3;
    request.difficulty = VornDifficulty::Adventurer;
    request.savePath = saveFile;
    return request;
}

void watchSession(VornGameplayServices& services, SessionWatch& watch) {
    const auto flowHook = services.flowHook;
    services.flowHook = [flowHook, &watch](VornEventFlow& f, const VornCamera& c) {
        if (flowHook) flowHook(f, c);
        // The watch borrows the session's objects and owns none of them, so its pointers are of
        // use just as long as those objects live.
        watch.flow = &f;
    };
    const auto owners = services.ownersHook;
    services.ownersHook = [owners, &watch](VornWorld& w, VornEventSystem& e, VornPartyState& p, VornCamera& c,
                                           VornGameFlags& f) {
        if (owners) owners(w, e, p, c, f);
        watch.party = &p;
        watch.camera = &c;
        watch.world = &w;
    };
}

void scriptSession(VornGameplayServices& services, const std::vector<std::int32_t>& keys,
                   std::uint64_t stepMilliseconds, SessionWatch& watch,
                   std::function<void(std::uint64_t cycle)> eachCycle) {
    // The clock is shared by the three callbacks stored in the services, which are called after
    // this function has returned; a local clock, as in scriptedSession, would be gone by then.
    auto clock = std::make_shared<ScriptedClock>();
    services.nanoseconds = [clock] { return clock->nanoseconds; };
    services.milliseconds = [clock] { return clock->milliseconds(); };
    if (!services.seedProvider) services.seedProvider = [] { return kScriptedSeed; };
    watchSession(services, watch);
    const VornGameplayServices::WindowRunner inner = services.windowRunner;
    const std::vector<std::int32_t>* script = &keys;
    services.windowRunner = [inner, clock, script, stepMilliseconds, eachCycle](
                                const IndexedFrame& first, const SdlWindow::FrameUpdateHandler& handler,
                                const std::function<bool()>& stop,
                                const std::function<std::optional<IndexedFrame>()>& idle,
                                const std::function<std::string()>& status) {
        SdlWindow::FrameUpdateHandler keyed = scriptedKeys(handler, *script);
        // Taken before beginCycle is replaced below, since the new callback calls it to press the
        // keys.
        const auto pressing = keyed.beginCycle;
        keyed.beginCycle = [pressing, clock, stepMilliseconds, eachCycle](std::uint64_t cycle) {
            if (eachCycle) eachCycle(cycle);
            // Milliseconds to nanoseconds: a step of 50 adds 50,000,000 to the clock.
            clock->nanoseconds += stepMilliseconds * 1'000'000;
            if (pressing) pressing(cycle);
        };
        return inner(first, keyed, stop, idle, status);
    };
}

void captureSession(const Application& application, const VornGameplayRequest& request,
                    const VornGameplayReach& reach, SessionOutput& into) {
    StreamCapture out(std::cout);
    StreamCapture err(std::cerr);
    // The session has to return before the texts are read, or they would lack what it wrote later.
    into.status = vornGameplaySession(application, request, reach);
    into.out = out.text();
    into.err = err.text();
}

void playScriptedSession(const Application& application, const VornGameplayRequest& request,
                         const std::vector<std::int32_t>& keys, std::uint64_t stepMilliseconds, SessionWatch& watch,
                         std::function<void(std::uint64_t cycle)> eachCycle, SessionOutput& into,
                         std::function<void(VornGameplayServices&)> adjust) {
    VornGameplayReach reach;
    reach.play = [&](const VornGameplayServices& services, VornCamera start,
                     const std::optional<std::filesystem::path>& savePath, bool restore, VornEncounterEntry entry,
                     std::optional<std::uint32_t> seed) {
        VornGameplayServices copy = services;
        // Scripting comes before `adjust`, so that `adjust` finds the virtual clock, the seed and
        // the wrapped window runner in place and can replace them or wrap them once more.
        scriptSession(copy, keys, stepMilliseconds, watch, eachCycle);
        if (adjust) adjust(copy);
        return application.playGameplay(copy, start, savePath, restore, entry, seed);
    };
    captureSession(application, request, reach, into);
}

}  // namespace kestrin::test
