// The title and cutscene hosts in the real frame loop with SDL's dummy
// drivers, over the title fixture's installation and a real audio engine
// whose own state tells whether the title song was left. The title is driven
// by a helper thread that keeps pressing keys (the title flow has no hook on
// the main thread); cutscene events are pushed from the flow's clock service,
// on the main thread, at chosen calls after the loop started.
#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "audio/audio.h"
#include "cutscene_rig.h"
#include "front/cutscene_flow.h"
#include "front/screen_hosts.h"
#include "front/title_flow.h"
#include "platform/window_placement.h"
#include "support/audio/engine_data.h"
#include "support/audio/fm_songs.h"
#include "support/host/scoped_env.h"
#include "support/host/thrown_message.h"
#include "support/platform/queued_quit.h"
#include "support/platform/scripted_keys.h"
#include "title_flow_site.h"

namespace kestrin {
namespace {

using Kind = VornSessionEntry::Kind;
using Input = VornCutscene::Segment::Input;

void hostsPushKey(SDL_Keycode key, bool down, Uint16 mod = KMOD_NONE) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.type = event.type;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = key;
    event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    event.key.keysym.mod = mod;
    SDL_PushEvent(&event);
}

void hostsPress(SDL_Keycode key, Uint16 mod = KMOD_NONE) {
    hostsPushKey(key, true, mod);
    hostsPushKey(key, false, mod);
}

// Each key of `typed` as a keyboard gives it while text input is on.
void hostsType(const std::string& typed) {
    for (const char c : typed) test::pushScriptedKey(static_cast<unsigned char>(c));
}

void hostsPushClick(bool down) {
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.type = event.type;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = 1;
    event.button.x = 160;  // inside the picture: the window shows square pixels
    event.button.y = 100;
    SDL_PushEvent(&event);
}

void hostsPushQuit() {
    SDL_Event event{};
    event.type = SDL_QUIT;
    SDL_PushEvent(&event);
}

// Keeps SDL's event queue up for the whole test, so that neither the loop's
// start nor its end takes the queue from under a helper thread.
class HostsEventQueue {
public:
    HostsEventQueue() { ok_ = SDL_InitSubSystem(SDL_INIT_EVENTS) == 0; }
    ~HostsEventQueue() {
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        if (ok_) SDL_QuitSubSystem(SDL_INIT_EVENTS);
    }
    HostsEventQueue(const HostsEventQueue&) = delete;
    HostsEventQueue& operator=(const HostsEventQueue&) = delete;
    bool ok() const { return ok_; }

private:
    bool ok_ = false;
};

// Presses the keys in turn, one every 30 ms, round and round until destroyed.
class HostsKeyCycle {
public:
    explicit HostsKeyCycle(std::vector<SDL_Keycode> keys)
        : thread_([this, cycle = std::move(keys)] {
              for (std::size_t k = 0; !stop_; ++k) {
                  std::this_thread::sleep_for(std::chrono::milliseconds(30));
                  hostsPress(cycle[k % cycle.size()]);
              }
          }) {}
    ~HostsKeyCycle() {
        stop_ = true;
        thread_.join();
    }
    HostsKeyCycle(const HostsKeyCycle&) = delete;
    HostsKeyCycle& operator=(const HostsKeyCycle&) = delete;

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Closes the window of a run that went wrong after `seconds`, so that a
// lost event fails its test instead of hanging it.
class HostsWatchdog {
public:
    explicit HostsWatchdog(int seconds = 20)
        : thread_([this, seconds] {
              std::unique_lock<std::mutex> lock(mutex_);
              if (wake_.wait_for(lock, std::chrono::seconds(seconds), [this] { return stop_; })) return;
              fired_ = true;
              hostsPushQuit();
          }) {}
    ~HostsWatchdog() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    HostsWatchdog(const HostsWatchdog&) = delete;
    HostsWatchdog& operator=(const HostsWatchdog&) = delete;
    bool fired() const { return fired_; }

private:
    std::atomic<bool> fired_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};

class ScreenHosts : public ::testing::Test {
protected:
    ScreenHosts() {
        if (std::getenv("SDL_VIDEODRIVER") == nullptr) player.env().set("SDL_VIDEODRIVER", "dummy");
        if (std::getenv("SDL_AUDIODRIVER") == nullptr) player.env().set("SDL_AUDIODRIVER", "dummy");
        placementMemory().current = WindowPlacement{};
        placementMemory().current.aspect = PictureAspect::Square;
        // A palette of another screen, as a session leaves one behind.
        site.data.extra.emplace_back("other.pal", std::string(IndexedFrame::kPaletteBytes, '\x05'));
        titleServices = site.build();
        titleServices.umbraneIntroCheck = [] { return std::string(); };

        const std::vector<std::uint8_t> song = test::busyStereoSong().bytes();
        engine.resources.files["newbrigh.m"] = song;
        engine.resources.files["twnnitea.m"] = song;
        engine.origin = SdlWindow::presentationNanoseconds();
        engine.output = false;
        audio = engine.make();
    }
    void SetUp() override { ASSERT_TRUE(queue.ok()) << SDL_GetError(); }

    // The clock of the cutscenes: the presentation clock, running the push
    // scheduled for each call counted since `arm`.
    std::uint64_t clock() {
        if (armed) {
            const auto push = pushes.find(clockCalls++);
            if (push != pushes.end()) push->second();
        }
        lastClock = SdlWindow::presentationNanoseconds();
        return lastClock;
    }
    std::unique_ptr<VornCutsceneFlow> cutscene(VornCutscene script) {
        VornCutsceneFlow::Services services = VornCutsceneFlow::original(
            *site.assets, nullptr, *audio, [this] { return clock(); }, false, VornSceneArchive::UmbrOnly);
        auto flow = std::make_unique<VornCutsceneFlow>(std::move(script), std::move(services));
        armed = true;  // construction's own clock calls push nothing
        return flow;
    }
    // Whether the engine's clock stands past `t`: advancing to it again
    // would move backwards.
    bool audioPast(std::uint64_t t) {
        return test::thrownBy([&] { audio->advance(t); }) == "Audio presentation clock moved backwards";
    }

    test::PlayerEnvironment player;
    HostsEventQueue queue;
    test::TitleFlowSite site;
    VornTitleFlow::Services titleServices;
    test::AudioEngineBuilder engine;
    std::unique_ptr<VornAudio> audio;

    bool armed = false;
    std::uint64_t clockCalls = 0;
    std::uint64_t lastClock = 0;
    std::map<std::uint64_t, std::function<void()>> pushes;
};

TEST_F(ScreenHosts, closingTheTitleReturnsNothingAndKeepsTheTitleSong) {
    VornTitleFlow flow(std::move(titleServices));
    const std::uint64_t before = SdlWindow::presentationNanoseconds();
    const test::QueuedQuit close;
    EXPECT_FALSE(showTitle(flow, *site.assets, *audio).has_value());
    EXPECT_EQ(audio->loadedName(), "newbrigh.m");
    EXPECT_FALSE(audio->pending());  // no hand-over to the next song was started
    EXPECT_TRUE(audioPast(before));  // the loop kept the engine at the present
    EXPECT_TRUE(flow.retired);
    EXPECT_FALSE(flow.inputFrame);
}

TEST_F(ScreenHosts, theTitleReloadsItsPaletteEveryTimeItIsShown) {
    const std::array<std::uint8_t, IndexedFrame::kPaletteBytes> title = site.assets->snapshot().palette;
    site.assets->loadPalette("other.pal", VornSceneArchive::UmbrOnly);
    ASSERT_NE(site.assets->snapshot().palette, title);
    VornTitleFlow flow(std::move(titleServices));
    const test::QueuedQuit close;
    EXPECT_FALSE(showTitle(flow, *site.assets, *audio));
    EXPECT_EQ(site.assets->snapshot().palette, title);
}

TEST_F(ScreenHosts, aChosenEntryIsReturnedAndTheTitleSongLeft) {
    VornTitleFlow flow(std::move(titleServices));
    std::optional<VornSessionEntry> entry;
    {
        // Title -> menu ('x'), menu -> other options ('q'), the second
        // side's intro ('m'); a key that lands elsewhere is retried.
        const HostsWatchdog watchdog;
        HostsKeyCycle keys({SDLK_x, SDLK_q, SDLK_m});
        entry = showTitle(flow, *site.assets, *audio);
        EXPECT_FALSE(watchdog.fired());
    }
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->kind, Kind::UmbraneIntro);
    ASSERT_TRUE(flow.pendingEntry.has_value());
    EXPECT_EQ(flow.pendingEntry->kind, Kind::UmbraneIntro);
    EXPECT_TRUE(audio->pending());  // the title's leaving song waits for the fade
    EXPECT_TRUE(audio->songFading(SdlWindow::presentationNanoseconds()));
    EXPECT_TRUE(flow.retired);
}

TEST_F(ScreenHosts, theTitleHandlerDrawsPressedButtonsAndTakesTheInstallationsCursor) {
    VornTitleFlow flow(std::move(titleServices));
    const SdlWindow::FrameUpdateHandler h = vornTitleHandler(flow, *site.assets, *audio);
    const std::string sprite = site.data.name("TITLE_BUTTONS");
    // The pressed look is the button's odd frame.
    const std::pair<std::uint32_t, unsigned> frames[] = {{0, 1}, {2, 3}, {3, 3}};
    for (const auto& [released, pressed] : frames) {
        IndexedFrame picture = flow.canvas;
        h.drawButtonFeedback(picture, InputButton{sprite.c_str(), released, 10, 20});
        EXPECT_EQ(picture.pixels[20 * 320 + 10], test::TitleData::spriteColour(sprite, pressed)) << released;
    }
    const IndexedFrame cursor = h.cursorImage();
    ASSERT_TRUE(cursor.valid());
    EXPECT_EQ(cursor.pixels[0], test::TitleColours::kCursor);
    EXPECT_FALSE(h.russianKeyboard);  // an English module has no keyboard table

    // Frames are recognised by the canvas token until the flow is retired.
    EXPECT_TRUE(h.frameCurrent(flow.token()));
    EXPECT_FALSE(h.frameCurrent(nullptr));
    h.close();
    EXPECT_TRUE(flow.retired);
    EXPECT_FALSE(h.frameCurrent(flow.token()));
    EXPECT_FALSE(h.stillCurrent());
}

TEST_F(ScreenHosts, theNewGamesNamePromptTakesEveryKeyOfABurstAndTheEnterAfterIt) {
    using Screen = VornTitleFlow::Screen;
    VornTitleFlow flow(std::move(titleServices));
    // Faded in, on the name prompt of a new game in the second slot.
    flow.fadeLevel = 128;
    flow.awaitingFirstStep = false;
    flow.selectedSlot = 1;
    flow.setScreen(Screen::NameEntry);
    SdlWindow::FrameUpdateHandler handler = vornTitleHandler(flow, *site.assets, *audio);
    const std::string name = "abcdefghijklmn";
    int step = 0;
    const auto cycle = handler.beginCycle;
    handler.beginCycle = [&](std::uint64_t c) {
        cycle(c);
        const bool takesInput = flow.inputContext(flow.inputFrame).acceptsInput;
        if (step == 0 && takesInput) {
            // Fourteen letters, a slip mended with Backspace and Enter, in
            // one go: each comes before the picture of the one before it,
            // and Enter counts once they are all in the name and shown.
            hostsType("abcdefgx\bhijklmn\r");
            step = 1;
        } else if (step == 1 && flow.screen == Screen::Difficulty) {
            hostsPushQuit();
            step = 2;
        }
    };
    const auto idle = [&flow] { return flow.animateAt(SdlWindow::presentationNanoseconds()); };
    {
        const HostsWatchdog watchdog;
        EXPECT_TRUE(SdlWindow{}.showInteractive(flow.canvas, "t", handler, [] { return true; }, idle));
        EXPECT_FALSE(watchdog.fired());
    }
    EXPECT_EQ(flow.nameInput.text, name);
    EXPECT_EQ(flow.screen, Screen::Difficulty);
}

struct HostsCutsceneCase {
    const char* label;
    std::vector<VornCutscene::Segment> segments;
    bool quitGate;
    bool quitKey;
    std::map<std::uint64_t, std::function<void()>> pushes;  // by clock call
    bool done;
};

VornCutscene hostsScript(std::vector<VornCutscene::Segment> segments, bool quitGate) {
    VornCutscene script = test::cutsceneOf(std::move(segments));
    script.controlQuit = quitGate;
    return script;
}

TEST_F(ScreenHosts, cutscenesEndWhenTheyReachTheirEndOrTheLoopEnds) {
    const auto endless = [] { return test::cutsceneSegment("endless", 0, 1); };
    const auto shortOne = [] { return test::cutsceneSegment("short", 6, 1); };
    // Keys are queued but never read: never ready for a gated quit.
    const auto deaf = [](std::uint32_t steps) { return test::cutsceneSegment("deaf", steps, 1, Input::queued); };
    const auto ctrlQ = [] { hostsPress(SDLK_q, KMOD_LCTRL); };
    const HostsCutsceneCase cases[] = {
        {"ctrl+Q without the gate", {deaf(0)}, false, true, {{3, ctrlQ}}, false},
        {"closing the window", {endless()}, false, true, {{3, hostsPushQuit}}, false},
        {"reaching the end", {shortOne()}, false, true, {}, true},
        {"ctrl+Q without the quit key", {shortOne()}, false, false, {{3, ctrlQ}}, true},
        {"ctrl+Q waits for the gate", {deaf(6)}, true, true, {{3, ctrlQ}}, true},
    };
    for (const HostsCutsceneCase& c : cases) {
        SCOPED_TRACE(c.label);
        armed = false;
        clockCalls = 0;
        pushes = c.pushes;
        std::vector<VornCutscene::Segment> segments = c.segments;
        const std::unique_ptr<VornCutsceneFlow> flow = cutscene(hostsScript(std::move(segments), c.quitGate));
        const std::uint64_t before = SdlWindow::presentationNanoseconds();
        const HostsWatchdog watchdog;
        EXPECT_EQ(showCutscene(*flow, *site.assets, *audio, c.quitKey), c.done);
        EXPECT_FALSE(watchdog.fired());
        EXPECT_EQ(flow->done(), c.done);
        EXPECT_TRUE(flow->retired());
        EXPECT_TRUE(audioPast(before));
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
}

// A cutscene handler whose actions are recorded before the flow takes them.
struct HostsRecordedHandler {
    SdlWindow::FrameUpdateHandler handler;
    std::vector<std::string> actions;

    explicit HostsRecordedHandler(SdlWindow::FrameUpdateHandler inner) : handler(std::move(inner)) {
        const auto name = [](const InputAction& action) {
            if (const auto* key = std::get_if<DialogKeyAction>(&action)) return "key " + std::to_string(key->key);
            return std::string("other");
        };
        const auto actionFor = handler.actionFor;
        handler.actionFor = [this, name, actionFor](const InputAction& action, std::uint64_t stamp,
                                                    const SdlWindow::Frame& shown) {
            actions.push_back(name(action));
            return actionFor(action, stamp, shown);
        };
        const auto action = handler.action;
        handler.action = [this, name, action](const InputAction& input) {
            actions.push_back(name(input));
            return action(input);
        };
    }
};

TEST_F(ScreenHosts, aClickGivesACutsceneNoActionWhileKeysReachIt) {
    struct Case {
        const char* label;
        bool mouseButtons;  // the handler's click filter switched off, to show the click lands
        std::vector<std::string> actions;
        bool done;
    };
    const Case cases[] = {
        {"the host's handler", false, {"key 97"}, true},
        {"clicks let through", true, {"other", "key 97"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        armed = false;
        clockCalls = 0;
        // The click first, the key well after it; a quit ends a run whose key was lost.
        // (The clock stands still while a button is held: down and up together.)
        pushes = {{3,
                   [] {
                       hostsPushClick(true);
                       hostsPushClick(false);
                   }},
                  {30, [] { hostsPress(SDLK_a); }}};
        const std::unique_ptr<VornCutsceneFlow> flow =
            cutscene(hostsScript({test::cutsceneSegment("wait", 0, 1, Input::exitOnKey)}, false));
        HostsRecordedHandler recorded(vornCutsceneHandler(*flow, *site.assets, *audio, true));
        if (c.mouseButtons) recorded.handler.ignoreMouseButtons = false;
        const IndexedFrame first = flow->publishedFrame();
        const HostsWatchdog watchdog;
        ASSERT_TRUE(SdlWindow{}.showInteractive(first, "Kestrin", recorded.handler, [] { return true; },
                                                [&] { return flow->update(); }));
        EXPECT_FALSE(watchdog.fired());
        EXPECT_EQ(recorded.actions, c.actions);
        EXPECT_EQ(flow->done(), c.done);
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
}

TEST_F(ScreenHosts, aFailedLoopIsReportedAndRetiresTheFlow) {
    {
        VornTitleFlow flow(std::move(titleServices));
        player.env().set("SDL_VIDEODRIVER", "no-such-driver");
        testing::internal::CaptureStderr();
        EXPECT_EQ(test::thrownWithKind([&] { showTitle(flow, *site.assets, *audio); }),
                  "runtime error: Title presentation failed");
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE(flow.retired);
        EXPECT_EQ(audio->loadedName(), "newbrigh.m");
        EXPECT_FALSE(audio->pending());
    }
    {
        const std::unique_ptr<VornCutsceneFlow> flow = cutscene(hostsScript({test::cutsceneSegment("s", 0, 1)}, false));
        testing::internal::CaptureStderr();
        EXPECT_EQ(test::thrownWithKind([&] { showCutscene(*flow, *site.assets, *audio, true); }),
                  "runtime error: Cutscene presentation failed");
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE(flow->retired());
        EXPECT_FALSE(flow->done());
    }
    player.env().set("SDL_VIDEODRIVER", "dummy");
    {
        // A flow the loop has retired cannot be shown again.
        const std::unique_ptr<VornCutsceneFlow> flow = cutscene(hostsScript({test::cutsceneSegment("s", 0, 1)}, false));
        flow->retire();
        testing::internal::CaptureStderr();
        EXPECT_EQ(test::thrownBy([&] { showCutscene(*flow, *site.assets, *audio, true); }),
                  "Cutscene presentation failed");
        EXPECT_NE(testing::internal::GetCapturedStderr().find("Stale initial frame handoff"), std::string::npos);
    }
}

TEST(ScreenHostDeadlines, theLoopWakesAtTheEarlierEngagedDeadline) {
    using D = std::optional<std::uint64_t>;
    struct Case {
        D screen, audio, expected;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt},
        {D(5), std::nullopt, D(5)},
        {std::nullopt, D(7), D(7)},
        {D(5), D(7), D(5)},
        {D(9), D(7), D(7)},
        {D(0), D(7), D(0)},  // a screen due now is not put off by the engine
        {D(UINT64_MAX), D(UINT64_MAX), D(UINT64_MAX)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vornEarlierDeadline(c.screen, c.audio), c.expected)
            << c.screen.value_or(42) << " " << c.audio.value_or(42);
    }
}

TEST(ScreenHostDeadlines, theTitleTimersGiveTheScreenDeadlineInTheirOrder) {
    test::TitleFlowSite site;
    VornTitleFlow flow(site.build());
    using Screen = VornTitleFlow::Screen;
    flow.fadeLevel = 64;
    flow.fadeDeadline = 1000;
    flow.animationDeadline = 2000;
    EXPECT_EQ(flow.deadline(), std::optional<std::uint64_t>(1000));  // fading in
    flow.fadeLevel = 128;
    EXPECT_EQ(flow.deadline(), std::optional<std::uint64_t>(2000));  // animating
    flow.animationDeadline = 0;
    EXPECT_FALSE(flow.deadline());  // only input changes the picture

    flow.screen = Screen::NameEntry;
    EXPECT_FALSE(flow.deadline());  // the cursor has not started
    flow.nameInput.armed = true;
    flow.nameInput.deadline = 18446744073709;
    EXPECT_EQ(flow.deadline(), std::optional<std::uint64_t>(18446744073709 * std::uint64_t{1'000'000}));
    flow.nameInput.deadline = 18446744073710;
    EXPECT_THROW((void)flow.deadline(), std::overflow_error);
    EXPECT_EQ(test::thrownBy([&] { (void)flow.deadline(); }), "Presentation clock exhausted");

    flow.screen = Screen::Panel;
    flow.clocksShown = true;
    flow.clocksDeadline = 3000;
    EXPECT_EQ(flow.deadline(), std::optional<std::uint64_t>(3000));
    flow.retire();  // retired: the clocks are gone
    EXPECT_FALSE(flow.deadline());
}

}  // namespace
}  // namespace kestrin
