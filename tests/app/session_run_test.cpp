// One play session run whole over a written session installation: the start
// request and its refusals, the journey start's console lines and window
// title, F9 with and without a developer target and its refusals, a save
// that resumes to the same journey, the new-game publication (declined and
// accepted), the ways a session ends and what its callbacks answer once it
// is gone. The window runner is a scripted loop that calls the handler in
// the frame loop's order on fixed clocks.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/gameplay_providers.h"
#include "app/gameplay_services.h"
#include "app/session_hooks.h"
#include "flow/event_flow.h"
#include "flow/journey/encounter_flow.h"
#include "formats/asset_source.h"
#include "formats/font_format.h"
#include "model/item_catalog.h"
#include "model/party_state.h"
#include "saves/save_file.h"
#include "support/app/session_installation.h"
#include "support/host/scoped_env.h"
#include "view/map_composer.h"

namespace kestrin {
namespace {

using test::SessionInstallation;

constexpr std::uint32_t kRunStartSeconds = 40'000;
constexpr std::uint32_t kRunSeed = 4242;

// Captures one standard stream for the life of the object.
class RunStreamCapture {
public:
    explicit RunStreamCapture(std::ostream& stream) : stream_(stream), previous_(stream.rdbuf(buffer_.rdbuf())) {}
    ~RunStreamCapture() { stream_.rdbuf(previous_); }
    RunStreamCapture(const RunStreamCapture&) = delete;
    RunStreamCapture& operator=(const RunStreamCapture&) = delete;
    std::string text() const { return buffer_.str(); }

private:
    std::ostream& stream_;
    std::ostringstream buffer_;
    std::streambuf* previous_;
};

// What the scripted window runner hands the script: the loop's calls in the
// frame loop's order over the frame it last showed.
struct RunLoop {
    const SdlWindow::FrameUpdateHandler& handler;
    const std::function<bool()>& escape;
    const std::function<std::optional<IndexedFrame>()>& idle;
    const std::function<std::string()>& status;
    SdlWindow::Frame shown;
    std::uint64_t cycle = 0;

    // Presents `frame` and completes the previous frame's input.
    void show(const IndexedFrame& frame) {
        shown = frame.sealed;
        handler.presented(shown);
        handler.completeInput(shown);
    }
    // An action on the shown frame with the handler's current generation.
    std::optional<IndexedFrame> act(const InputAction& action) {
        std::optional<IndexedFrame> next = handler.deliver(action, handler.frameStamp(), shown);
        if (next.has_value()) show(*next);
        return next;
    }
    // One loop iteration without input: cycle, idle frame, deadline,
    // finished query. True when the session is finished.
    bool tick() {
        handler.beginCycle(++cycle);
        if (std::optional<IndexedFrame> next = idle(); next.has_value()) show(*next);
        (void)handler.nextDeadline();
        return handler.finished();
    }
};

using RunScript = std::function<bool(RunLoop&)>;

// A session installation with a filled services bundle, the session's hooks,
// fixed clocks and seed, and a scripted window runner.
struct RunRig {
    explicit RunRig(const SessionInstallation& installation = SessionInstallation{})
        : data(installation),
          assets(sources.open(data)),
          font(assets.readArchiveResource("fnt", VornSceneArchive::Vorn), assets.language()),
          catalog(loadVornItemCatalog(assets).catalog) {
        fingerprint = VornSaveFile::fingerprint(sources.installation());
        VornGameplayProviderSources from;
        from.programState = &program;
        from.assets = &assets;
        from.signature = fingerprint;
        from.font = &font;
        from.itemCatalog = &catalog;
        from.composer = &composer;
        from.cameraSlot = &hooks.camera;
        from.fixtureMob = &fixtureMob;
        vornFillGameplayServices(services, from);
        program.dosSeconds = kRunStartSeconds;

        std::filesystem::create_directories(sources.folder() / "protected");
        hooks.assets = &assets;
        hooks.font = &font;
        hooks.programState = &program;
        hooks.installation = &sources.installation();
        hooks.fingerprint = &fingerprint;
        hooks.protectedFolder = sources.folder() / "protected";
        hooks.services = &services;
        hooks.camera = &startCamera;
        hooks.withoutSessionEntry = true;
        services.flowHook = vornSessionFlowHook(hooks);
        services.milliseconds = [this] { return milliseconds; };
        services.nanoseconds = [this] { return milliseconds * 1'000'000; };
        services.seedProvider = [] { return kRunSeed; };
        services.outcome = &outcome;
        services.windowRunner = [this](const IndexedFrame& first, const SdlWindow::FrameUpdateHandler& handler,
                                       const std::function<bool()>& escape,
                                       const std::function<std::optional<IndexedFrame>()>& idle,
                                       const std::function<std::string()>& status) {
            ++runs;
            kept = handler;
            keptStatus = status;
            keptIdle = idle;
            titles.push_back(status());
            RunLoop loop{handler, escape, idle, status, nullptr, 0};
            loop.show(first);
            const bool result = script ? script(loop) : true;
            titles.push_back(status());
            return result;
        };
    }

    // A journey at the region's entry with the fixed seed.
    std::int32_t playJourney(std::optional<std::filesystem::path> savePath = std::nullopt) {
        return application.playGameplay(services, startCamera, savePath, false, 3, std::nullopt);
    }
    std::int32_t resume(const std::filesystem::path& savePath) {
        return application.playGameplay(services, startCamera, savePath, true, 0, std::nullopt);
    }

    test::PlayerEnvironment environment;
    SessionInstallation data;
    test::SessionSource sources;
    VornAssetSource& assets;
    VornFontFormat font;
    VornItemCatalog catalog;
    HollinMapComposer composer;
    std::uint32_t now = kRunStartSeconds;
    std::uint32_t hundredths = 0;
    VornProgramState program{VornWallClock::fromSamples([this] {
        VornWallClock::Sample sample;
        sample.dosSeconds = now;
        sample.hundredths = hundredths;
        return sample;
    })};
    VornSaveResourceSignature fingerprint;
    VornCamera startCamera{VornMapIdentity(VornSide::Hollin, 1), 1, 1, VornDirection::North};
    std::optional<std::vector<std::uint8_t>> fixtureMob;
    VornSessionHookState hooks;
    VornGameplayServices services;
    VornSessionOutcome outcome;
    Application application;
    std::uint64_t milliseconds = 1'000;
    RunScript script;
    int runs = 0;
    std::vector<std::string> titles;
    SdlWindow::FrameUpdateHandler kept;
    std::function<std::string()> keptStatus;
    std::function<std::optional<IndexedFrame>()> keptIdle;
};

// Runs idle iterations until the resumed input is completed or the session
// finishes; a bounded number of iterations.
[[maybe_unused]] void runSettle(RunLoop& loop) {
    for (int i = 0; i < 8; ++i) {
        if (loop.tick()) return;
    }
}

TEST(SessionRun, aJourneyStartPrintsItsMapAndTitlesTheWindow) {
    RunRig rig;
    RunStreamCapture out(std::cout);
    RunStreamCapture err(std::cerr);
    EXPECT_EQ(rig.playJourney(), 0) << err.text();
    EXPECT_EQ(rig.runs, 1);
    EXPECT_NE(out.text().find("Map 23 (Hollin): camera X=9 Y=11 direction=3\n"), std::string::npos) << out.text();
    EXPECT_NE(out.text().find("Setup "), std::string::npos);
    ASSERT_FALSE(rig.titles.empty());
    EXPECT_TRUE(rig.titles.front().starts_with("Kestrin - Map 23 - ")) << rig.titles.front();
    EXPECT_EQ(rig.titles.front().find("F9"), std::string::npos);
}

}  // namespace
}  // namespace kestrin
