// Scripted in-process play sessions.
#include "support/app/scripted_session.h"

#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>

#include "app/gameplay_services.h"
#include "support/host/stream_capture.h"
#include "support/platform/scripted_keys.h"

namespace kestrin::test {

namespace {

}  // namespace

ScriptedSessionRun scriptedSession(const Application& application, const VornGameplayRequest& request,
                                   const std::vector<std::int32_t>& keys) {
    ScriptedSessionRun result;
    ScriptedClock clock;
    VornGameplayReach reach;
    reach.play = [&application, &keys, &clock, &result](
                     const VornGameplayServices& services, VornCamera camera,
                     const std::optional<std::filesystem::path>& savePath, bool restore, VornEncounterEntry entry,
                     std::optional<std::uint32_t> seed) {
        VornGameplayServices copy = services;
        copy.nanoseconds = [&clock] { return clock.nanoseconds; };
        copy.milliseconds = [&clock] { return clock.milliseconds(); };
        const VornGameplayServices::WindowRunner inner = services.windowRunner;
        copy.windowRunner = [inner, &keys, &clock, &result](
                                const IndexedFrame& first, const SdlWindow::FrameUpdateHandler& handler,
                                const std::function<bool()>& stop,
                                const std::function<std::optional<IndexedFrame>()>& idle,
                                const std::function<std::string()>& status) {
            const std::function<std::string()> titles = [&status, &result] {
                std::string text = status();
                if (result.titles.empty() || result.titles.back() != text) result.titles.push_back(text);
                return text;
            };
            return inner(first, scriptedKeys(handler, keys, &clock), stop, idle, titles);
        };
        return application.playGameplay(copy, camera, savePath, restore, entry, seed);
    };
    StreamCapture out(std::cout);
    StreamCapture err(std::cerr);
    result.status = vornGameplaySession(application, request, reach);
    result.out = out.text();
    result.err = err.text();
    return result;
}

}  // namespace kestrin::test
