// The frame loop run headless (dummy or offscreen video driver): a scripted
// screen pushes SDL events from its beginCycle callback and records what the
// loop hands back, so delivery order, key repeat, button feedback, finishing
// and the loop's failure messages are checked end to end.
#include "platform/sdl_window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "input/vorn_keyboard.h"
#include "platform/frame_loop.h"
#include "host/diagnostic_notice.h"
#include "platform/keyboard_mapping.h"
#include "platform/sdl_event_queue.h"
#include "platform/window_placement.h"
#include "input/dialog_input.h"
#include "input/input_keys.h"
#include "support/platform/absent_display.h"
#include "support/platform/scripted_keys.h"

namespace kestrin {
namespace {

IndexedFrame testFrame(std::uint8_t fill, int width = 320, int height = 200) {
    IndexedFrame frame(width, height);
    std::fill(frame.pixels.begin(), frame.pixels.end(), fill);
    for (int i = 0; i < 256; ++i) {
        frame.palette[static_cast<std::size_t>(i) * 3] = static_cast<std::uint8_t>(i);
        frame.palette[static_cast<std::size_t>(i) * 3 + 1] = static_cast<std::uint8_t>(255 - i);
        frame.palette[static_cast<std::size_t>(i) * 3 + 2] = 7;
    }
    frame.seal();
    return frame;
}

void pushKey(SDL_Keycode sym, SDL_Scancode scancode, bool down, Uint8 repeat = 0, Uint16 mod = 0) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.type = event.type;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat;
    event.key.keysym.sym = sym;
    event.key.keysym.scancode = scancode;
    event.key.keysym.mod = mod;
    SDL_PushEvent(&event);
}

void pushQuit() {
    SDL_Event event{};
    event.type = SDL_QUIT;
    SDL_PushEvent(&event);
}

std::string describe(const InputAction& action) {
    if (const auto* nav = std::get_if<NavigationAction>(&action)) return "nav" + std::to_string(nav->kind);
    return "#" + std::to_string(action.index());
}

// A screen driven by a script of events per cycle, on a fake clock that moves
// 50 ms per cycle, so repeat timing does not depend on the machine's speed.
struct ScriptedScreen {
    std::map<std::uint64_t, std::function<void()>> script;
    std::vector<std::string> log;             // actions, feedback and callbacks in order
    std::vector<std::uint64_t> actionTimes;   // fake clock at each action
    std::uint64_t clock = 1'000'000'000;
    std::uint64_t stopAfterCycle = 60;
    bool generationChecked = true;
    MainScreen screen = MainScreen::Exploration;
    std::uint8_t nextFill = 1;
    bool stopped = false;
    SdlWindow::FrameUpdateHandler handler;
    std::function<std::optional<IndexedFrame>()> idleFrame;

    ScriptedScreen() {
        handler.beginCycle = [this](std::uint64_t cycle) {
            clock += 50'000'000;
            if (cycle >= stopAfterCycle) stopped = true;
            const auto it = script.find(cycle);
            if (it != script.end()) it->second();
        };
        // Due at once: every iteration runs without waiting for a DOS tick.
        handler.nextDeadline = [this] { return std::optional<std::uint64_t>(clock); };
        handler.presentationNow = [this] { return clock; };
        handler.finished = [this] { return stopped; };
        handler.inputContext = [this](const SdlWindow::Frame&) {
            InputContext context;
            context.generation = 1;
            context.generationChecked = generationChecked;
            context.acceptsInput = true;
            context.screen = screen;
            return context;
        };
        handler.action = [this](const InputAction& action) -> std::optional<IndexedFrame> {
            log.push_back(describe(action));
            actionTimes.push_back(clock);
            return testFrame(nextFill++);
        };
        handler.drawButtonFeedback = [this](IndexedFrame& frame, const InputButton& button) {
            log.push_back(std::string("feedback:") + (button.sprite ? button.sprite : "?"));
            frame.pixels[0] = 255;
        };
        handler.abandon = [this] { log.push_back("abandon"); };
        handler.close = [this] { log.push_back("close"); };
    }

    bool run() { return SdlWindow{}.showInteractive(testFrame(0), "Kestrin test", handler); }
};

class FrameLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!SDL_getenv("SDL_VIDEODRIVER")) SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
        placementMemory().current = WindowPlacement{};
    }
};

TEST_F(FrameLoopTest, queuedActionsArriveInPressOrderOnePerIteration) {
    ScriptedScreen screen;
    screen.script[2] = [] {
        pushKey(SDLK_w, SDL_SCANCODE_W, true);
        pushKey(SDLK_w, SDL_SCANCODE_W, false);
        pushKey(SDLK_c, SDL_SCANCODE_C, true);
        pushKey(SDLK_c, SDL_SCANCODE_C, false);
        pushKey(SDLK_m, SDL_SCANCODE_M, true);
        pushKey(SDLK_m, SDL_SCANCODE_M, false);
    };
    screen.stopAfterCycle = 12;
    ASSERT_TRUE(screen.run());
    std::vector<std::string> actions;
    for (const std::string& entry : screen.log) {
        if (entry[0] == '#') actions.push_back(entry);
    }
    const std::vector<std::string> expected = {
        "#" + std::to_string(inputActionIndex<WaitAction>),
        "#" + std::to_string(inputActionIndex<CastSpellAction>),
        "#" + std::to_string(inputActionIndex<MapAction>)};
    EXPECT_EQ(actions, expected);
    EXPECT_EQ(screen.log.back(), "close");
    EXPECT_EQ(std::count(screen.log.begin(), screen.log.end(), "abandon"), 0);
}

TEST_F(FrameLoopTest, heldArrowRepeatsAtDosPaceAndStopsOnRelease) {
    ScriptedScreen screen;
    screen.script[2] = [] { pushKey(SDLK_UP, SDL_SCANCODE_UP, true); };
    screen.script[30] = [] { pushKey(SDLK_UP, SDL_SCANCODE_UP, false); };
    screen.stopAfterCycle = 45;
    ASSERT_TRUE(screen.run());
    ASSERT_GE(screen.actionTimes.size(), 3u);
    for (const std::string& entry : screen.log) {
        // Each step also flashes the forward arrow button.
        if (entry != "close" && entry.rfind("feedback:", 0) != 0) {
            EXPECT_EQ(entry, "nav2");
        }
    }
    // First repeat no sooner than 500 ms after the press, then at least
    // 91,666,667 ns apart.
    EXPECT_GE(screen.actionTimes[1] - screen.actionTimes[0], 500'000'000u);
    for (std::size_t i = 2; i < screen.actionTimes.size(); ++i) {
        EXPECT_GE(screen.actionTimes[i] - screen.actionTimes[i - 1], 91'666'667u);
    }
    // Pressed at cycle 2 (fake clock 1.1 s), released at cycle 30 (2.5 s).
    EXPECT_LE(screen.actionTimes.back(), 1'000'000'000u + 30 * 50'000'000u);
    // Held for 1.4 s: the press, then repeats from 0.5 s on about every 0.1 s.
    EXPECT_GE(screen.actionTimes.size(), 8u);
    EXPECT_LE(screen.actionTimes.size(), 11u);
}

TEST_F(FrameLoopTest, sdlKeyRepeatsNeverBecomeActions) {
    ScriptedScreen screen;
    screen.generationChecked = false;
    screen.script[2] = [] {
        pushKey(SDLK_w, SDL_SCANCODE_W, true);
        pushKey(SDLK_w, SDL_SCANCODE_W, true, 1);
        pushKey(SDLK_w, SDL_SCANCODE_W, true, 1);
        pushKey(SDLK_w, SDL_SCANCODE_W, false);
    };
    screen.stopAfterCycle = 8;
    ASSERT_TRUE(screen.run());
    EXPECT_EQ(std::count(screen.log.begin(), screen.log.end(), "#" + std::to_string(inputActionIndex<WaitAction>)),
              1);
}

TEST_F(FrameLoopTest, immediateKeyFlashesItsButtonBeforeTheAction) {
    ScriptedScreen screen;
    screen.generationChecked = false;
    screen.script[2] = [] {
        pushKey(SDLK_m, SDL_SCANCODE_M, true);
        pushKey(SDLK_m, SDL_SCANCODE_M, false);
    };
    screen.stopAfterCycle = 6;
    ASSERT_TRUE(screen.run());
    ASSERT_GE(screen.log.size(), 2u);
    EXPECT_EQ(screen.log[0].rfind("feedback:", 0), 0u) << screen.log[0];
    EXPECT_EQ(screen.log[1], "#" + std::to_string(inputActionIndex<MapAction>));
}

TEST_F(FrameLoopTest, closingTheWindowEndsWithTrueAndDropsPendingActions) {
    ScriptedScreen screen;
    screen.handler.finished = {};
    screen.script[2] = [] {
        pushKey(SDLK_w, SDL_SCANCODE_W, true);
        pushQuit();
    };
    ASSERT_TRUE(screen.run());
    EXPECT_EQ(screen.log, std::vector<std::string>{"close"});
}

// The cycle a scripted screen's run ended in (its fake clock moves 50 ms a
// cycle from 1 s on).
std::uint64_t lastCycleOf(const ScriptedScreen& screen) { return (screen.clock - 1'000'000'000) / 50'000'000; }

// A close that comes in the frame in which the screen finishes is not lost
// with that screen: the screen after it ends at once, before any cycle of
// its own (it opens no window).
TEST_F(FrameLoopTest, aCloseAsTheScreenFinishesEndsTheNextScreenAtOnce) {
    ScriptedScreen finishing;
    finishing.stopAfterCycle = 3;
    finishing.script[3] = [] { pushQuit(); };
    ASSERT_TRUE(finishing.run());
    EXPECT_EQ(lastCycleOf(finishing), 3u);

    ScriptedScreen next;
    next.script[2] = [] { pushKey(SDLK_w, SDL_SCANCODE_W, true); };
    testing::internal::CaptureStderr();
    const bool ended = next.run();
    const std::string told = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ended);
    EXPECT_EQ(lastCycleOf(next), 0u);
    EXPECT_EQ(next.log, std::vector<std::string>{"close"});
    // Its log says why it ends (it may be another log than the closed
    // window's: a game's run after the launcher's window).
    EXPECT_EQ(told,
              "The window was closed as its screen ended; Kestrin ends as when it is closed, without opening the "
              "next one.\n");

    // Taken once: the screen after that runs as usual.
    ScriptedScreen later;
    later.stopAfterCycle = 5;
    ASSERT_TRUE(later.run());
    EXPECT_EQ(lastCycleOf(later), 5u);
}

// A close goes before the input that waits: a flood of presses queued
// before it is never handled, whether the close is a quit or the window's
// own, and even a close that comes while the flood is being handled ends
// the run before the rest of it.
TEST_F(FrameLoopTest, aCloseGoesBeforeTheInputQueuedAheadOfIt) {
    for (const bool windowClose : {false, true}) {
        ScriptedScreen screen;
        screen.handler.finished = {};
        std::size_t contexts = 0;
        bool flooded = false;
        const auto context = screen.handler.inputContext;
        screen.handler.inputContext = [&](const SdlWindow::Frame& frame) {
            if (flooded) ++contexts;
            return context(frame);
        };
        screen.script[2] = [&] {
            flooded = true;
            for (int i = 0; i < 5000; ++i) {
                pushKey(SDLK_LEFT, SDL_SCANCODE_LEFT, true);
                pushKey(SDLK_LEFT, SDL_SCANCODE_LEFT, false);
            }
            if (windowClose) {
                SDL_Event close{};
                close.type = SDL_WINDOWEVENT;
                close.window.event = SDL_WINDOWEVENT_CLOSE;
                for (Uint32 id = 1; id < 1000 && close.window.windowID == 0; ++id) {
                    if (SDL_GetWindowFromID(id) != nullptr) close.window.windowID = id;
                }
                SDL_PushEvent(&close);
            } else {
                pushQuit();
            }
        };
        ASSERT_TRUE(screen.run()) << windowClose;
        EXPECT_EQ(lastCycleOf(screen), 2u) << windowClose;
        EXPECT_EQ(screen.log, std::vector<std::string>{"close"}) << windowClose;
        // Each press handled asks for the context of the picture shown.
        EXPECT_LT(contexts, 50u) << windowClose;
        // The input behind the close went with the window.
        EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_KEYDOWN, SDL_KEYUP), 0) << windowClose;
    }
    // A close that arrives while a flood is handled (pushed as its 3000th
    // press is): at most a few hundred presses more are looked at.
    ScriptedScreen screen;
    screen.handler.finished = {};
    std::size_t presses = 0;
    const auto context = screen.handler.inputContext;
    screen.handler.inputContext = [&](const SdlWindow::Frame& frame) {
        if (presses > 0 && ++presses == 3000) pushQuit();
        return context(frame);
    };
    screen.script[2] = [&] {
        presses = 1;
        for (int i = 0; i < 5000; ++i) {
            pushKey(SDLK_LEFT, SDL_SCANCODE_LEFT, true);
            pushKey(SDLK_LEFT, SDL_SCANCODE_LEFT, false);
        }
    };
    ASSERT_TRUE(screen.run());
    EXPECT_EQ(screen.log, std::vector<std::string>{"close"});
    EXPECT_LT(presses, 3600u);
}

// SDL's allocator with its frees watched, while it lives: the text a drop
// holds is SDL's memory, which SDL keeps reachable for the leak checker
// whether it was freed or not.
class SdlFreeWatch {
public:
    SdlFreeWatch() {
        SDL_GetMemoryFunctions(&malloc_, &calloc_, &realloc_, &free_);
        SDL_SetMemoryFunctions(malloc_, calloc_, realloc_, &SdlFreeWatch::watchedFree);
    }
    ~SdlFreeWatch() { SDL_SetMemoryFunctions(malloc_, calloc_, realloc_, free_); }
    SdlFreeWatch(const SdlFreeWatch&) = delete;
    SdlFreeWatch& operator=(const SdlFreeWatch&) = delete;

    // A block to watch: freed() tells whether it went since.
    static void watch(void* block) {
        const std::lock_guard<std::mutex> lock(mutex_);
        watched_.insert(block);
    }
    static bool freed(void* block) {
        const std::lock_guard<std::mutex> lock(mutex_);
        return watched_.count(block) == 0;
    }

private:
    static void SDLCALL watchedFree(void* block) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            watched_.erase(block);
        }
        free_(block);
    }

    static inline SDL_malloc_func malloc_ = nullptr;
    static inline SDL_calloc_func calloc_ = nullptr;
    static inline SDL_realloc_func realloc_ = nullptr;
    static inline SDL_free_func free_ = nullptr;
    static inline std::mutex mutex_;
    static inline std::set<void*> watched_;
};

// Nothing is taken from a drop: the window takes none, and one that comes
// anyway (pushed by a program) has what it holds freed.
TEST_F(FrameLoopTest, dropsAreNotTakenAndLeaveNothingBehind) {
    const SdlFreeWatch frees;
    ScriptedScreen screen;
    std::vector<int> states;
    std::vector<void*> texts;
    screen.script[2] = [&] {
        for (const Uint32 type : {SDL_DROPFILE, SDL_DROPTEXT, SDL_DROPBEGIN, SDL_DROPCOMPLETE}) {
            states.push_back(SDL_EventState(type, SDL_QUERY));
        }
        for (const Uint32 type : {SDL_DROPFILE, SDL_DROPTEXT}) {
            SDL_Event drop{};
            drop.type = type;
            drop.drop.file = SDL_strdup(std::string(2'000'000, 'd').c_str());
            SdlFreeWatch::watch(drop.drop.file);
            texts.push_back(drop.drop.file);
            SDL_PushEvent(&drop);
        }
    };
    screen.stopAfterCycle = 6;
    ASSERT_TRUE(screen.run());
    EXPECT_EQ(states, std::vector<int>(4, SDL_DISABLE));
    SDL_Event left;
    EXPECT_EQ(SDL_PeepEvents(&left, 1, SDL_PEEKEVENT, SDL_DROPFILE, SDL_DROPCOMPLETE), 0);
    ASSERT_EQ(texts.size(), 2u);
    for (void* text : texts) EXPECT_TRUE(SdlFreeWatch::freed(text));
}

// The window's own close ends the loop, also when SDL sends no quit with it
// (it does so only for its last window).
TEST_F(FrameLoopTest, theWindowsOwnCloseEndsTheLoop) {
    ScriptedScreen screen;
    screen.handler.finished = {};
    screen.script[2] = [] {
        SDL_Event close{};
        close.type = SDL_WINDOWEVENT;
        close.window.event = SDL_WINDOWEVENT_CLOSE;
        for (Uint32 id = 1; id < 1000 && close.window.windowID == 0; ++id) {
            if (SDL_GetWindowFromID(id) != nullptr) close.window.windowID = id;
        }
        SDL_PushEvent(&close);
    };
    screen.script[40] = [] { pushQuit(); };
    ASSERT_TRUE(screen.run());
    EXPECT_EQ(lastCycleOf(screen), 2u);
    EXPECT_EQ(screen.log, std::vector<std::string>{"close"});
}

TEST_F(FrameLoopTest, startMarksTheSettingsLoadedWithoutASettingsFile) {
    SdlWindow::rememberPlacement(std::nullopt);
    ScriptedScreen screen;
    screen.script[2] = [] { pushQuit(); };
    ASSERT_TRUE(screen.run());
    EXPECT_TRUE(placementMemory().loaded);
    placementMemory().loaded = false;
}

TEST_F(FrameLoopTest, escapeWithoutDialogNeedsEscapeAllowed) {
    for (const bool allowed : {false, true}) {
        ScriptedScreen screen;
        screen.generationChecked = false;
        screen.script[2] = [] { pushKey(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, true); };
        screen.stopAfterCycle = 6;
        const std::function<bool()> escapeAllowed = [allowed] { return allowed; };
        ASSERT_TRUE(SdlWindow{}.showInteractive(testFrame(0), "t", screen.handler, escapeAllowed));
        const auto cancels = std::count(screen.log.begin(), screen.log.end(),
                                        "#" + std::to_string(inputActionIndex<CancelInteractionAction>));
        EXPECT_EQ(cancels, allowed ? 1 : 0) << allowed;
    }
}

struct Failure {
    const char* name;
    std::function<void(ScriptedScreen&)> arrange;
    const char* message;
    bool withStatus = true;
};

TEST_F(FrameLoopTest, failuresEndWithFalseTheirMessageAndAbandon) {
    const std::vector<Failure> failures = {
        {"changed size",
         [](ScriptedScreen& s) {
             s.generationChecked = false;
             s.handler.action = [](const InputAction&) -> std::optional<IndexedFrame> { return testFrame(3, 64, 64); };
             s.script[2] = [] { pushKey(SDLK_w, SDL_SCANCODE_W, true); };
         },
         "Invalid indexed framebuffer or changed dimensions.\n"},
        {"stamp changed without upload",
         [](ScriptedScreen& s) {
             s.handler.frameStamp = [&s]() -> std::optional<std::uint64_t> { return s.clock > 1'200'000'000 ? 2 : 1; };
         },
         "SDL presentation failed: Current frame was not uploaded\n"},
        {"throwing action",
         [](ScriptedScreen& s) {
             s.generationChecked = false;
             s.handler.action = [](const InputAction&) -> std::optional<IndexedFrame> {
                 throw std::runtime_error("boom");
             };
             s.script[2] = [] { pushKey(SDLK_w, SDL_SCANCODE_W, true); };
         },
         "Scene update failed: boom\n"},
        {"stale status",
         [](ScriptedScreen& s) { s.handler.stillCurrent = [&s] { return s.clock < 1'100'000'000; }; },
         ""},
        {"stale before the first upload",
         [](ScriptedScreen& s) { s.handler.stillCurrent = [] { return false; }; },
         "SDL presentation failed: Stale initial frame handoff\n"},
        {"stale after the first presentation",
         [](ScriptedScreen& s) {
             auto calls = std::make_shared<int>(0);
             s.handler.stillCurrent = [calls] { return ++*calls == 1; };
         },
         "SDL presentation failed: Stale initial upload\n"},
        {"stale after the idle frame",
         [](ScriptedScreen& s) {
             auto stale = std::make_shared<bool>(false);
             s.handler.stillCurrent = [stale] { return !*stale; };
             s.idleFrame = [stale, &s]() -> std::optional<IndexedFrame> {
                 if (s.clock >= 1'100'000'000) *stale = true;
                 return std::nullopt;
             };
         },
         "Presentation update failed: Stale idle frame handoff\n"},
        {"stale at presentation",
         [](ScriptedScreen& s) { s.handler.stillCurrent = [&s] { return s.clock < 1'100'000'000; }; },
         "SDL presentation failed: Stale presented frame\n", false},
        {"stale after an action",
         [](ScriptedScreen& s) {
             auto stale = std::make_shared<bool>(false);
             s.generationChecked = false;
             s.handler.stillCurrent = [stale] { return !*stale; };
             s.handler.action = [stale](const InputAction&) -> std::optional<IndexedFrame> {
                 *stale = true;
                 return std::nullopt;
             };
             s.script[2] = [] { pushKey(SDLK_w, SDL_SCANCODE_W, true); };
         },
         "Scene update failed: Stale gameplay frame handoff\n"},
        {"stale while drawing button feedback",
         [](ScriptedScreen& s) {
             auto stale = std::make_shared<bool>(false);
             s.generationChecked = false;
             s.handler.stillCurrent = [stale] { return !*stale; };
             s.handler.drawButtonFeedback = [stale](IndexedFrame&, const InputButton&) { *stale = true; };
             s.script[2] = [] { pushKey(SDLK_m, SDL_SCANCODE_M, true); };
         },
         "Scene update failed: Stale button feedback origin\n"},
    };
    for (const Failure& failure : failures) {
        ScriptedScreen screen;
        failure.arrange(screen);
        testing::internal::CaptureStderr();
        const std::function<std::string()> status = [] { return std::string("status"); };
        const bool result = SdlWindow{}.showInteractive(testFrame(0), "t", screen.handler, {}, screen.idleFrame,
                                                        failure.withStatus ? status : nullptr);
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(result) << failure.name;
        EXPECT_EQ(errors, failure.message) << failure.name;
        ASSERT_GE(screen.log.size(), 2u) << failure.name;
        EXPECT_EQ(screen.log[screen.log.size() - 2], "abandon") << failure.name;
        EXPECT_EQ(screen.log.back(), "close") << failure.name;
    }
}

TEST_F(FrameLoopTest, invalidFirstFrameNeverOpensAWindow) {
    ScriptedScreen screen;
    IndexedFrame broken(320, 200);
    broken.pixels.pop_back();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(SdlWindow{}.showInteractive(broken, "t", screen.handler));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Invalid indexed framebuffer.\n");
    EXPECT_EQ(screen.log, (std::vector<std::string>{"abandon", "close"}));
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
}

// No display to open: SDL falls back to its off-screen driver, which the
// loop refuses at every start; with the video stopped again, a later start
// that asks for a driver without a screen gets it. In a child process, which
// inherits the environment without a display: the system's display
// libraries that SDL loads and unloads on the way keep memory the leak check
// would count.
TEST_F(FrameLoopTest, withNoDisplayEveryStartFailsAndTheNextStartBeginsAfresh) {
    const test::NoDisplay noDisplay;
    ASSERT_TRUE(noDisplay.display().has_value()) << "every X display number from 20 to 97 is taken";
    const std::string refusal = "SDL_Init failed: No display could be opened (DISPLAY=" + *noDisplay.display() +
                                ", WAYLAND_DISPLAY unset)\n";
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::string wrong;
            for (int attempt = 1; attempt <= 2; ++attempt) {
                ScriptedScreen screen;
                testing::internal::CaptureStderr();
                const bool shown = screen.run();
                const std::string errors = testing::internal::GetCapturedStderr();
                const std::string at = "start " + std::to_string(attempt) + ": ";
                if (shown) wrong += at + "succeeded\n";
                // The system's display libraries may add lines of their own.
                if (errors.find(refusal) == std::string::npos) wrong += at + "said " + errors + "\n";
                if (screen.log != std::vector<std::string>{"abandon", "close"}) wrong += at + "was not abandoned\n";
                if (SDL_WasInit(SDL_INIT_VIDEO) != 0) wrong += at + "left the video running\n";
            }
            SDL_setenv("SDL_VIDEODRIVER", "offscreen", 1);
            ScriptedScreen screen;
            screen.stopAfterCycle = 1;
            if (!screen.run()) wrong += "the off-screen driver asked for did not start\n";
            std::cerr << wrong;
            std::error_code ignored;
            std::filesystem::remove_all(noDisplay.folder(), ignored);
            std::_Exit(wrong.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

void pushMouse(Uint8 button, bool down, int x, int y) {
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.type = event.type;
    event.button.button = button;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = 1;
    event.button.x = x;
    event.button.y = y;
    SDL_PushEvent(&event);
}

// A yes/no dialog with one visible button; mouse positions are picture
// positions because the window shows square pixels.
struct DialogScreen : ScriptedScreen {
    std::shared_ptr<DialogInput> dialog = std::make_shared<DialogInput>();
    std::uint64_t generation = 1;
    std::uint64_t cycle = 0;
    std::vector<std::uint64_t> actionCycles;

    DialogScreen() {
        button(*dialog, 10, 10, 50, 30, 'y', "dialog.icn", 4);
        dialog->keys.push_back('n');
        const auto tick = handler.beginCycle;
        handler.beginCycle = [this, tick](std::uint64_t c) {
            cycle = c;
            tick(c);
        };
        handler.inputContext = [this](const SdlWindow::Frame&) {
            InputContext context;
            context.generation = generation;
            context.acceptsInput = true;
            context.dialog = dialog;
            return context;
        };
        handler.action = [this](const InputAction& action) -> std::optional<IndexedFrame> {
            const auto* key = std::get_if<DialogKeyAction>(&action);
            log.push_back(key ? "key " + std::to_string(key->key) : describe(action));
            actionCycles.push_back(cycle);
            return std::nullopt;
        };
    }
};

TEST_F(FrameLoopTest, dialogClickIsDeliveredWhenTheButtonIsReleased) {
    placementMemory().current.aspect = PictureAspect::Square;
    struct Case {
        Uint8 button;
        int x, y;
        const char* expected;  // null: no action
    };
    const Case cases[] = {
        {SDL_BUTTON_LEFT, 20, 20, "key 121"},
        {SDL_BUTTON_RIGHT, 49, 29, "key 121"},  // the right button clicks as well
        {SDL_BUTTON_MIDDLE, 20, 20, nullptr},
        {SDL_BUTTON_LEFT, 50, 20, nullptr},     // the region's right edge is outside
    };
    for (const Case& c : cases) {
        DialogScreen screen;
        screen.generationChecked = false;
        screen.script[2] = [&c] { pushMouse(c.button, true, c.x, c.y); };
        screen.script[6] = [&c] { pushMouse(c.button, false, c.x, c.y); };
        screen.stopAfterCycle = 10;
        ASSERT_TRUE(screen.run());
        std::vector<std::string> actions;
        for (const std::string& entry : screen.log) {
            if (entry.rfind("key", 0) == 0 || entry[0] == '#') actions.push_back(entry);
        }
        if (!c.expected) {
            EXPECT_TRUE(actions.empty()) << c.x << "," << c.y;
            continue;
        }
        ASSERT_EQ(actions, std::vector<std::string>{c.expected});
        // Not at the press (cycle 2) but once the button is up (cycle 6).
        EXPECT_EQ(screen.actionCycles, std::vector<std::uint64_t>{6});
        // The pressed look is drawn at the press.
        EXPECT_EQ(screen.log.front(), "feedback:dialog.icn");
    }
}

TEST_F(FrameLoopTest, dialogClickIsDroppedWhenTheGenerationMovedOn) {
    placementMemory().current.aspect = PictureAspect::Square;
    DialogScreen screen;
    screen.generationChecked = false;
    screen.script[2] = [] { pushMouse(SDL_BUTTON_LEFT, true, 20, 20); };
    screen.script[4] = [&screen] { screen.generation = 2; };
    screen.script[6] = [] { pushMouse(SDL_BUTTON_LEFT, false, 20, 20); };
    screen.stopAfterCycle = 10;
    ASSERT_TRUE(screen.run());
    EXPECT_TRUE(screen.actionCycles.empty());
}

TEST_F(FrameLoopTest, russianLayoutRemapsTheKeyOfAClickedDialogButton) {
    placementMemory().current.aspect = PictureAspect::Square;
    auto keyboard = std::make_shared<VornKeyboard>();
    keyboard->screens["YESNO"].buttonKeys = {{'y', 0xA4}};
    for (const char* name : {"YESNO", static_cast<const char*>(nullptr)}) {
        DialogScreen screen;
        screen.generationChecked = false;
        screen.dialog->name = name;
        screen.handler.russianKeyboard = keyboard;
        screen.script[2] = [] { pushMouse(SDL_BUTTON_LEFT, true, 20, 20); };
        screen.script[3] = [] { pushMouse(SDL_BUTTON_LEFT, false, 20, 20); };
        screen.stopAfterCycle = 8;
        ASSERT_TRUE(screen.run());
        const std::string expected = name ? "key 164" : "key 121";
        EXPECT_EQ(std::count(screen.log.begin(), screen.log.end(), expected), 1) << (name ? name : "no name");
    }
    EXPECT_FALSE(vornActiveKeyboard());
}

TEST_F(FrameLoopTest, fullQueuesDropPressesButNeverNavigation) {
    struct Case {
        MainScreen screen;
        SDL_Keycode sym;
        SDL_Scancode scancode;
        std::size_t delivered;
    };
    const Case cases[] = {
        {MainScreen::Exploration, SDLK_w, SDL_SCANCODE_W, 10},
        {MainScreen::Combat, SDLK_w, SDL_SCANCODE_W, 5},
        {MainScreen::Combat, SDLK_UP, SDL_SCANCODE_UP, 11},
    };
    for (const Case& c : cases) {
        ScriptedScreen screen;
        screen.screen = c.screen;
        screen.script[2] = [&c] {
            for (int i = 0; i < 11; ++i) {
                pushKey(c.sym, c.scancode, true);
                pushKey(c.sym, c.scancode, false);
            }
        };
        screen.stopAfterCycle = 30;
        ASSERT_TRUE(screen.run());
        EXPECT_EQ(screen.actionTimes.size(), c.delivered) << static_cast<int>(c.screen) << " " << c.sym;
    }
}

TEST_F(FrameLoopTest, memberSelectionBeyondThePartyIsDiscarded) {
    ScriptedScreen screen;
    screen.generationChecked = false;
    const auto context = screen.handler.inputContext;
    screen.handler.inputContext = [context](const SdlWindow::Frame& frame) {
        InputContext c = context(frame);
        c.memberCount = 4;
        return c;
    };
    screen.script[2] = [] {
        pushKey(SDLK_F6, SDL_SCANCODE_F6, true);  // member 5
        pushKey(SDLK_F4, SDL_SCANCODE_F4, true);  // member 3
    };
    screen.stopAfterCycle = 8;
    ASSERT_TRUE(screen.run());
    std::vector<std::string> actions;
    for (const std::string& entry : screen.log) {
        if (entry[0] == '#') actions.push_back(entry);
    }
    EXPECT_EQ(actions, std::vector<std::string>{"#" + std::to_string(inputActionIndex<SelectMemberAction>)});
}

TEST_F(FrameLoopTest, controlQuitAsksTheScreenButClosingAlwaysEnds) {
    for (const bool ready : {true, false}) {
        ScriptedScreen screen;
        screen.handler.controlQuit = true;
        screen.handler.controlQuitReady = [ready] { return ready; };
        screen.script[2] = [] { pushKey(SDLK_q, SDL_SCANCODE_Q, true, 0, KMOD_RCTRL); };
        screen.script[8] = [] { pushQuit(); };
        screen.stopAfterCycle = 40;
        ASSERT_TRUE(screen.run()) << ready;
        // Fake clock: 50 ms per cycle from 1 s on.
        const std::uint64_t lastCycle = (screen.clock - 1'000'000'000) / 50'000'000;
        EXPECT_EQ(lastCycle, ready ? 2u : 8u) << ready;
        // Ctrl+Q is not the quick reference key.
        EXPECT_EQ(std::count(screen.log.begin(), screen.log.end(),
                             "#" + std::to_string(inputActionIndex<QuickReferenceAction>)),
                  0);
        EXPECT_EQ(screen.log.back(), "close");
    }
}

TEST_F(FrameLoopTest, refusedFirstFrameIsNotShownUntilALaterOneIsAccepted) {
    ScriptedScreen screen;
    screen.handler.finished = {};
    std::vector<std::uint8_t> presented;
    screen.handler.frameCurrent = [](const SdlWindow::Frame& frame) { return frame && frame->pixels[0] != 0; };
    screen.handler.presented = [&presented](const SdlWindow::Frame& frame) {
        presented.push_back(frame->pixels[0]);
    };
    screen.idleFrame = [&screen]() -> std::optional<IndexedFrame> {
        if (screen.clock == 1'000'000'000 + 4 * 50'000'000) return testFrame(9);
        return std::nullopt;
    };
    screen.script[8] = [] { pushQuit(); };
    EXPECT_TRUE(SdlWindow{}.showInteractive(testFrame(0), "t", screen.handler, {}, screen.idleFrame));
    ASSERT_FALSE(presented.empty());
    for (const std::uint8_t fill : presented) EXPECT_EQ(fill, 9);
    EXPECT_EQ(std::count(screen.log.begin(), screen.log.end(), "abandon"), 0);
}

TEST_F(FrameLoopTest, firstFrameIsKnownByItsSealAndTakesInput) {
    // A screen that names its frames by their seal: the first frame must be
    // presented under the seal it was handed with, and keys then reach it.
    ScriptedScreen screen;
    const IndexedFrame first = testFrame(3);
    const SdlWindow::Frame token = first.sealed;
    std::vector<bool> presentedFirst;
    screen.handler.frameCurrent = [&token](const SdlWindow::Frame& frame) { return frame != nullptr && frame == token; };
    screen.handler.frameOwnsInput = [&token](const SdlWindow::Frame& frame) {
        return frame != nullptr && frame == token;
    };
    screen.handler.presented = [&token, &presentedFirst](const SdlWindow::Frame& frame) {
        presentedFirst.push_back(frame == token);
    };
    screen.script[2] = [] {
        pushKey(SDLK_F9, SDL_SCANCODE_F9, true);
        pushKey(SDLK_F9, SDL_SCANCODE_F9, false);
    };
    screen.stopAfterCycle = 6;
    ASSERT_TRUE(SdlWindow{}.showInteractive(first, "t", screen.handler));
    ASSERT_FALSE(presentedFirst.empty());
    EXPECT_TRUE(presentedFirst.front());
    EXPECT_EQ(std::count(screen.log.begin(), screen.log.end(), "#" + std::to_string(inputActionIndex<SaveGameAction>)),
              1);
}

TEST_F(FrameLoopTest, statusTextBecomesTheTitleAndUnsupportedNoticesReachTheSink) {
    static std::vector<std::string> notices;
    notices.clear();
    const DiagnosticNoticeSink saved = diagnosticNoticeSink;
    diagnosticNoticeSink = [](const std::string& text) { notices.push_back(text); };
    for (const char* text : {"Exploring", "Spell not supported yet"}) {
        ScriptedScreen screen;
        screen.stopAfterCycle = 3;
        const std::string status = text;
        ASSERT_TRUE(SdlWindow{}.showInteractive(testFrame(0), "t", screen.handler, {}, {},
                                                [&status] { return status; }));
    }
    diagnosticNoticeSink = saved;
    ASSERT_FALSE(notices.empty());
    for (const std::string& notice : notices) EXPECT_EQ(notice, "Spell not supported yet");
}

TEST_F(FrameLoopTest, losingFocusReleasesAHeldKeyUntilItIsPressedAgain) {
    ScriptedScreen screen;
    screen.script[2] = [] { pushKey(SDLK_UP, SDL_SCANCODE_UP, true); };
    screen.script[15] = [] {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
        SDL_PushEvent(&event);
    };
    // No key-up ever arrives; the key is pressed again at cycle 25.
    screen.script[25] = [] { pushKey(SDLK_UP, SDL_SCANCODE_UP, true); };
    screen.stopAfterCycle = 30;
    ASSERT_TRUE(screen.run());
    const std::uint64_t focusLost = 1'000'000'000u + 15 * 50'000'000u;
    const std::uint64_t pressedAgain = 1'000'000'000u + 25 * 50'000'000u;
    ASSERT_GE(screen.actionTimes.size(), 3u);  // the press and some repeats
    std::size_t after = 0;
    for (const std::uint64_t time : screen.actionTimes) {
        if (time < focusLost) continue;
        ++after;
        EXPECT_EQ(time, pressedAgain);  // a new press, and no repeat yet
    }
    EXPECT_EQ(after, 1u);
}

TEST_F(FrameLoopTest, keysTypedBeforeANewFrameAreStaleOnceItIsShown) {
    for (const bool stamped : {true, false}) {
        ScriptedScreen screen;
        screen.generationChecked = false;
        if (stamped) screen.handler.frameStamp = [] { return std::optional<std::uint64_t>(7); };
        bool typeAhead = false;
        const auto act = screen.handler.action;
        screen.handler.action = [act, &typeAhead](const InputAction& action) {
            typeAhead = std::holds_alternative<WaitAction>(action);
            return act(action);
        };
        // Typed after the action returned its frame, before that frame is
        // presented: the key belongs to the old picture.
        screen.idleFrame = [&typeAhead]() -> std::optional<IndexedFrame> {
            if (typeAhead) pushKey(SDLK_c, SDL_SCANCODE_C, true);
            typeAhead = false;
            return std::nullopt;
        };
        screen.script[2] = [] { pushKey(SDLK_w, SDL_SCANCODE_W, true); };
        screen.stopAfterCycle = 8;
        ASSERT_TRUE(SdlWindow{}.showInteractive(testFrame(0), "t", screen.handler, {}, screen.idleFrame));
        const std::string cast = "#" + std::to_string(inputActionIndex<CastSpellAction>);
        // Without a stamp a plain screen does not check event times.
        EXPECT_EQ(std::count(screen.log.begin(), screen.log.end(), cast), stamped ? 0 : 1) << stamped;
        EXPECT_EQ(std::count(screen.log.begin(), screen.log.end(),
                             "#" + std::to_string(inputActionIndex<WaitAction>)),
                  1);
    }
}

void pushTypedWord(const std::string& word) {
    for (const char c : word) test::pushScriptedKey(static_cast<unsigned char>(c));
}

void pushTypedBackspace() { test::pushScriptedKey(SDLK_BACKSPACE); }

// A name field kept as the title's prompt keeps it: every key it takes is
// drawn on a new frame under a new generation, and only the frame presented
// last takes input. Enter closes the field; 'y' opens it again.
struct TypingScreen : ScriptedScreen {
    bool open = true;
    bool textKeys = false;  // letters come as key presses, as an event's question takes them
    bool clickCancels = false;  // a click outside the buttons gives Escape
    std::function<void()> keyTaken;  // called as each key other than typing is taken
    std::string listed;     // characters the field also lists as its keys, as a number field its digits
    // The field holds at most this many characters (0: any); a key past it
    // is refused and leaves the picture as it is, given again under a new
    // seal (`refusedFrame`) or not at all.
    std::size_t maxLength = 0;
    bool refusedFrame = false;
    std::uint64_t cycles = 0;  // cycles run
    std::uint64_t enterCycle = 0;  // the cycle in which the first key other than typing was taken
    std::string text;
    std::vector<std::string> keys;              // the other keys taken, in order
    std::vector<std::string> keyTexts;          // the field's text as each of them was taken
    std::vector<SdlWindow::Frame> keyFrames;    // the frame each of them was given on
    std::vector<SdlWindow::Frame> typedFrames;  // the frame each typed key was given on
    std::uint64_t generation = 1;
    SdlWindow::Frame current;
    SdlWindow::Frame inputFrame;
    IndexedFrame first = testFrame(0);

    TypingScreen() {
        generationChecked = false;
        current = first.sealed;
        handler.inputContext = [this](const SdlWindow::Frame& frame) {
            auto dialog = std::make_shared<DialogInput>();
            dialog->keys = {InputKey::Escape, InputKey::Enter};
            if (open) {
                dialog->acceptsText = true;
                dialog->keys.push_back(InputKey::Backspace);
                for (const char c : listed) dialog->keys.push_back(static_cast<unsigned char>(c));
                if (clickCancels) dialog->outsideKey = InputKey::Escape;
            } else {
                dialog->keys.push_back('y');
            }
            InputContext context;
            context.generation = generation;
            context.acceptsInput = frame && frame == inputFrame;
            context.textKeys = textKeys;
            context.dialog = dialog;
            return context;
        };
        handler.frameStamp = [] { return std::optional<std::uint64_t>(1); };
        handler.frameCurrent = [this](const SdlWindow::Frame& frame) { return frame == current; };
        handler.frameOwnsInput = [this](const SdlWindow::Frame& frame) { return frame && frame == inputFrame; };
        handler.completeInput = [this](const SdlWindow::Frame& frame) {
            if (frame == current) inputFrame = frame;
        };
        handler.actionFor = [this](const InputAction& action, std::uint64_t,
                                   const SdlWindow::Frame& shown) -> std::optional<IndexedFrame> {
            if (!shown || shown != inputFrame) return std::nullopt;
            const auto* key = std::get_if<DialogKeyAction>(&action);
            const bool typing = std::holds_alternative<TextInputAction>(action) ||
                                (key && open && key->key >= 32 && key->key < 127);
            if (typing && maxLength != 0 && text.size() >= maxLength) {
                if (!refusedFrame) return std::nullopt;
                IndexedFrame same = testFrame(static_cast<std::uint8_t>(nextFill - 1));
                current = same.sealed;
                inputFrame.reset();
                return same;
            }
            if (const auto* typed = std::get_if<TextInputAction>(&action)) {
                text += typed->text;
                typedFrames.push_back(shown);
            } else if (key && open && key->key == InputKey::Backspace) {
                if (!text.empty()) text.pop_back();
                typedFrames.push_back(shown);
            } else if (key && open && key->key >= 32 && key->key < 127) {
                text += static_cast<char>(key->key);
                typedFrames.push_back(shown);
            } else {
                if (key) {
                    keys.push_back(key->key == InputKey::Enter    ? "enter"
                                   : key->key == InputKey::Escape ? "escape"
                                                                  : std::string(1, char(key->key)));
                    open = key->key == 'y';
                } else {
                    keys.push_back(describe(action));
                }
                keyTexts.push_back(text);
                keyFrames.push_back(shown);
                if (enterCycle == 0) enterCycle = cycles;
                if (keyTaken) keyTaken();
            }
            ++generation;
            inputFrame.reset();
            IndexedFrame next = testFrame(nextFill++);
            current = next.sealed;
            return next;
        };
    }

    bool run() {
        const auto step = handler.beginCycle;
        handler.beginCycle = [this, step](std::uint64_t cycle) {
            cycles = cycle;
            step(cycle);
        };
        return SdlWindow{}.showInteractive(first, "Kestrin test", handler, {}, idleFrame);
    }
};

TEST_F(FrameLoopTest, typedKeysQueuedBeforeThePreviousPictureAllReachTheFieldInOrder) {
    struct Case {
        const char* label;
        bool textKeys;
        bool blink;          // the cursor gives a new picture in every cycle
        bool afterDelivery;  // the burst goes in after the first letter, before its picture
        const char* listed;
    };
    const Case cases[] = {
        {"text input", false, false, false, ""},
        {"key presses", true, false, false, ""},
        {"blinking cursor", false, true, false, ""},
        {"before the first letter's picture", false, false, true, ""},
        {"key presses before the first letter's picture, cursor blinking", true, true, true, ""},
        // Each letter comes as its key and as text: it is typed once.
        {"letters the field lists as keys", false, false, false, "rowanx"},
    };
    for (const Case& c : cases) {
        TypingScreen screen;
        screen.textKeys = c.textKeys;
        screen.listed = c.listed;
        if (c.blink) {
            screen.idleFrame = [&screen]() -> std::optional<IndexedFrame> {
                IndexedFrame blink = testFrame(screen.nextFill++);
                screen.current = blink.sealed;
                return blink;
            };
        }
        // Typed in one go, faster than any picture: a slip mended with
        // Backspace, and Enter straight after the last letter.
        const auto burst = [] {
            pushTypedWord("ox");
            pushTypedBackspace();
            pushTypedWord("wan");
            test::pushScriptedKey(SDLK_RETURN);
        };
        bool pushed = false;
        if (c.afterDelivery) {
            const auto blink = screen.idleFrame;
            screen.idleFrame = [&screen, &pushed, blink, burst]() -> std::optional<IndexedFrame> {
                if (!pushed && screen.text == "r") {
                    pushed = true;
                    burst();
                }
                return blink ? blink() : std::nullopt;
            };
            screen.script[3] = [] { pushTypedWord("r"); };
        } else {
            screen.script[3] = [burst] {
                pushTypedWord("r");
                burst();
            };
        }
        screen.stopAfterCycle = 40;
        ASSERT_TRUE(screen.run()) << c.label;
        EXPECT_EQ(screen.text, "rowan") << c.label;
        // Each typed key waited for the picture of the one before it.
        std::vector<SdlWindow::Frame> frames = screen.typedFrames;
        EXPECT_EQ(frames.size(), 7u) << c.label;
        std::sort(frames.begin(), frames.end());
        EXPECT_EQ(std::unique(frames.begin(), frames.end()), frames.end()) << c.label;
        // The Enter pressed straight after the last letter waited behind the
        // letters and closed the field once they were all shown, on a
        // picture of its own.
        EXPECT_EQ(screen.keys, std::vector<std::string>{"enter"}) << c.label;
        EXPECT_EQ(screen.keyTexts, std::vector<std::string>{"rowan"}) << c.label;
        ASSERT_EQ(screen.keyFrames.size(), 1u) << c.label;
        EXPECT_FALSE(std::binary_search(frames.begin(), frames.end(), screen.keyFrames[0])) << c.label;
        EXPECT_FALSE(screen.open) << c.label;
    }
}

// The key that ends typing, pressed while the letters before it still wait
// for their pictures, counts once they are all in the field and shown; keys
// after it go to what it opened, as pressed on its first picture and under
// its rules, and never into the field it closed.
TEST_F(FrameLoopTest, aKeyPressedAfterTypingCountsBehindItAndWhatFollowsNeverReachesTheClosedField) {
    // A click in the picture outside any button cancels the field.
    placementMemory().current.aspect = PictureAspect::Square;
    enum class When {
        Burst,        // straight after the letters, all in one go
        TwoCycles,    // two cycles after the letters, while they still wait
        LastPicture,  // once the last letter was given, before its picture
        Taken,        // Escape in the burst, `after` as it is taken, before the picture it gives
    };
    struct Case {
        const char* label;
        bool textKeys;
        When when;
        std::function<void()> after;  // pushed after "rowan"
        std::vector<std::string> keys;
        std::string text = "rowan";
        bool open = false;
    };
    const auto enter = [] { test::pushScriptedKey(SDLK_RETURN); };
    const auto escape = [] { test::pushScriptedKey(SDLK_ESCAPE); };
    const auto enterThenE = [] {
        test::pushScriptedKey(SDLK_RETURN);
        pushTypedWord("e");
    };
    const Case cases[] = {
        {"Enter, then a letter", false, When::Burst, enterThenE, {"enter"}},
        // The closed dialog takes the letter as a key of its own.
        {"Enter, then a letter, letters as key presses", true, When::Burst, enterThenE,
         {"enter", "#" + std::to_string(inputActionIndex<ExplorationKeyAction>)}},
        {"Escape", false, When::Burst, escape, {"escape"}},
        {"Enter two cycles after the last letter", false, When::TwoCycles, enter, {"enter"}},
        {"Escape two cycles after the last letter", false, When::TwoCycles, escape, {"escape"}},
        {"Enter before the last letter's picture", false, When::LastPicture, enterThenE, {"enter"}},
        // Pressed after the Escape, which waited behind the letters: the
        // screen it gives takes it, though it came before that picture.
        {"a key as the waiting Escape is taken", false, When::Taken, [] { test::pushScriptedKey('y'); },
         {"escape", "y"}, "rowan", true},
        {"a click", false, When::Burst,
         [] {
             pushMouse(SDL_BUTTON_LEFT, true, 20, 20);
             pushMouse(SDL_BUTTON_LEFT, false, 20, 20);
         },
         {"escape"}},
        // 'y' goes to the screen the Enter gave, which takes it and opens a
        // field again; the letters after it go to that new field.
        {"Enter, then the key that opens a field and letters", false, When::Burst,
         [] {
             test::pushScriptedKey(SDLK_RETURN);
             pushTypedWord("yab");
         },
         {"enter", "y"}, "rowanab", true},
    };
    for (const Case& c : cases) {
        TypingScreen screen;
        screen.textKeys = c.textKeys;
        screen.clickCancels = true;
        switch (c.when) {
        case When::Burst:
            screen.script[3] = [&c] {
                pushTypedWord("rowan");
                c.after();
            };
            break;
        case When::TwoCycles:
            screen.script[3] = [] { pushTypedWord("rowan"); };
            screen.script[5] = c.after;
            break;
        case When::Taken:
            screen.script[3] = [] {
                pushTypedWord("rowan");
                test::pushScriptedKey(SDLK_ESCAPE);
            };
            screen.keyTaken = [&screen, &c] {
                if (screen.keys.size() == 1) c.after();
            };
            break;
        case When::LastPicture: {
            screen.script[3] = [] { pushTypedWord("rowan"); };
            bool pushed = false;
            screen.idleFrame = [&screen, &c, pushed]() mutable -> std::optional<IndexedFrame> {
                if (!pushed && screen.text == "rowan") {
                    pushed = true;
                    c.after();
                }
                return std::nullopt;
            };
            break;
        }
        }
        screen.stopAfterCycle = 40;
        ASSERT_TRUE(screen.run()) << c.label;
        EXPECT_EQ(screen.text, c.text) << c.label;
        EXPECT_EQ(screen.keys, c.keys) << c.label;
        EXPECT_EQ(screen.keyTexts, std::vector<std::string>(c.keys.size(), "rowan")) << c.label;
        EXPECT_EQ(screen.open, c.open) << c.label;
    }
}

TEST_F(FrameLoopTest, typingReachesOnlyAFieldAlreadyOnScreen) {
    TypingScreen screen;
    screen.open = false;
    // 'y' opens the field, but the letters typed with it came before its
    // picture; then Backspace and letters typed into the open field, and
    // letters after the Enter that closed it.
    screen.script[3] = [] {
        pushTypedWord("y");
        pushTypedWord("ab");
    };
    screen.script[10] = [] {
        pushTypedBackspace();
        pushTypedWord("cde");
        pushTypedBackspace();
    };
    screen.script[20] = [] {
        test::pushScriptedKey(SDLK_RETURN);
        pushTypedWord("fg");
    };
    screen.script[25] = [] { pushTypedWord("h"); };
    screen.stopAfterCycle = 30;
    ASSERT_TRUE(screen.run());
    EXPECT_EQ(screen.text, "cd");
    EXPECT_EQ(screen.keys, (std::vector<std::string>{"y", "enter"}));
}

void pushFocusLost() {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_PushEvent(&event);
}

// Every key typed while the window has the focus reaches the field in
// order, whatever the mouse, the focus or the speed does meanwhile, and
// the key pressed after the Enter reaches the screen the Enter opened.
TEST_F(FrameLoopTest, everyKeyTypedReachesItsFieldAndTheKeyAfterTheEnterTheScreenItOpened) {
    placementMemory().current.aspect = PictureAspect::Square;
    const std::string page(4100, 'p');  // longer than a path may be
    struct Case {
        const char* label;
        std::map<std::uint64_t, std::function<void()>> script;
        std::string text;
        std::vector<std::string> keys;
        bool open = false;
        std::function<void(TypingScreen&)> setUp = {};
    };
    const Case cases[] = {
        // The first letter waits for the button's release; the second's
        // press and the release must not wait behind it.
        {"a mouse button held over the field while letters are typed",
         {{3, [] { pushMouse(SDL_BUTTON_LEFT, true, 100, 100); }},
          {4, [] { pushTypedWord("ab"); }},
          {6, [] { pushMouse(SDL_BUTTON_LEFT, false, 100, 100); }},
          {12, [] {
               pushTypedWord("c");
               test::pushScriptedKey(SDLK_RETURN);
           }}},
         "abc",
         {"enter"}},
        {"the button pressed and released among the letters",
         {{3, [] {
               pushTypedWord("ab");
               pushMouse(SDL_BUTTON_LEFT, true, 100, 100);
               pushTypedWord("cd");
               pushMouse(SDL_BUTTON_LEFT, false, 100, 100);
               test::pushScriptedKey(SDLK_RETURN);
           }}},
         "abcd",
         {"enter"}},
        // The letters were the player's: the loss ends held keys only.
        {"the focus taken right after a quick name",
         {{3, [] {
               pushTypedWord("wintermoorfield");
               pushFocusLost();
           }},
          {30, [] { test::pushScriptedKey(SDLK_RETURN); }}},
         "wintermoorfield",
         {"enter"}},
        {"the focus taken in the middle of a flood, and the Enter before it",
         {{3, [] {
               pushTypedWord("abcdefghij");
               pushFocusLost();
               pushTypedWord("klmnopqrst");
               test::pushScriptedKey(SDLK_RETURN);
               pushFocusLost();
           }}},
         "abcdefghijklmnopqrst",
         {"enter"}},
        {"a burst longer than any path, and its Enter",
         {{3, [page] {
               pushTypedWord(page);
               test::pushScriptedKey(SDLK_RETURN);
           }}},
         page,
         {"enter"}},
        // The letters kept up: nothing waits as the Enter comes, and the
        // key after it in the same instant comes before the picture the
        // Enter gives.
        {"the key after an Enter in the same instant",
         {{3, [] { pushTypedWord("ro"); }},
          {10, [] { pushTypedWord("wan"); }},
          {20, [] {
               test::pushScriptedKey(SDLK_RETURN);
               test::pushScriptedKey('y');
           }}},
         "rowan",
         {"enter", "y"},
         true},
        // A key pressed while the Enter's work goes on (a save, before its
        // notice is shown) is the next screen's.
        {"a key pressed while the Enter is taken",
         {{3, [] { pushTypedWord("rowan"); }}, {20, [] { test::pushScriptedKey(SDLK_RETURN); }}},
         "rowan",
         {"enter", "y"},
         true,
         [](TypingScreen& screen) {
             screen.keyTaken = [&screen] {
                 if (screen.keys.size() == 1) test::pushScriptedKey('y');
             };
         }},
    };
    for (const Case& c : cases) {
        TypingScreen screen;
        screen.script = c.script;
        if (c.setUp) c.setUp(screen);
        screen.stopAfterCycle = 60 + 2 * c.text.size();
        ASSERT_TRUE(screen.run()) << c.label;
        EXPECT_TRUE(screen.text == c.text) << c.label << ": " << screen.text.size() << " characters, \""
                                           << screen.text.substr(0, 60) << "\"";
        EXPECT_EQ(screen.keys, c.keys) << c.label;
        EXPECT_EQ(screen.open, c.open) << c.label;
    }
}

// Keys a full field cannot take change nothing on screen: each is taken at
// once, without a picture of its own, and never reaches the screen the
// Enter after them opens, however they come: in one burst, or pushed as the
// unchanged picture is shown, so that they wait in SDL's queue and are
// taken out of it at a picture.
TEST_F(FrameLoopTest, keysAFullFieldCannotTakeAreTakenAtOnceAndNeverActOnTheNextScreen) {
    struct Case {
        const char* label;
        bool textKeys;
        bool refusedFrame;
        bool atPicture;  // the rest pushed as the first refused key's picture is shown
    };
    const Case cases[] = {
        {"a burst, no picture for a refused key", false, false, false},
        {"a burst, the same picture again", false, true, false},
        {"letters as key presses", true, true, false},
        {"pushed while the unchanged picture is shown", false, false, true},
        {"pushed while the same picture is shown again", false, true, true},
    };
    for (const Case& c : cases) {
        TypingScreen screen;
        screen.textKeys = c.textKeys;
        screen.maxLength = 3;
        screen.refusedFrame = c.refusedFrame;
        screen.script[3] = [] { pushTypedWord("abc"); };
        const auto rest = [] {
            pushTypedWord("yy");
            test::pushScriptedKey(SDLK_RETURN);
        };
        bool pushed = false;
        if (c.atPicture) {
            screen.script[20] = [] { pushTypedWord("y"); };
            screen.handler.presented = [&screen, &pushed, rest](const SdlWindow::Frame&) {
                if (!pushed && screen.cycles >= 20) {
                    pushed = true;
                    rest();
                }
            };
        } else {
            screen.script[20] = [rest] {
                pushTypedWord("y");
                rest();
            };
        }
        screen.stopAfterCycle = 40;
        ASSERT_TRUE(screen.run()) << c.label;
        EXPECT_EQ(screen.text, "abc") << c.label;
        EXPECT_EQ(screen.keys, std::vector<std::string>{"enter"}) << c.label;
        EXPECT_FALSE(screen.open) << c.label;
    }

    // Two thousand letters into a field of twenty, then Enter: twenty
    // pictures, not two thousand, before the Enter is taken.
    for (const bool refusedFrame : {false, true}) {
        TypingScreen screen;
        screen.maxLength = 20;
        screen.refusedFrame = refusedFrame;
        screen.script[3] = [] {
            pushTypedWord(std::string(2000, 'n'));
            test::pushScriptedKey(SDLK_RETURN);
        };
        screen.stopAfterCycle = 120;
        ASSERT_TRUE(screen.run()) << refusedFrame;
        EXPECT_EQ(screen.text, std::string(20, 'n')) << refusedFrame;
        EXPECT_EQ(screen.keys, std::vector<std::string>{"enter"}) << refusedFrame;
        EXPECT_LT(screen.enterCycle, 60u) << refusedFrame;
    }
}

TEST_F(FrameLoopTest, inputPastWhatTheFieldCanKeepIsSaidInTheLog) {
    TypingScreen screen;
    // The screen ends long before the field could take them all.
    screen.script[3] = [] { pushTypedWord(std::string(InputBacklog<int>::kLimit + 10, 'k')); };
    screen.stopAfterCycle = 8;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(screen.run());
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string said = "Input comes faster than the screen takes it: ";
    ASSERT_NE(err.find(said), std::string::npos) << err;
    EXPECT_EQ(err.find(said), err.rfind(said)) << "said once: " << err;
}

// The window's close as SDL gives it, for the loop's window.
void pushWindowClose() {
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    for (Uint32 id = 1; id < 1000 && close.window.windowID == 0; ++id) {
        if (SDL_GetWindowFromID(id) != nullptr) close.window.windowID = id;
    }
    SDL_PushEvent(&close);
}

SdlQueueWork queueWorkSince(const SdlQueueWork& before) {
    const SdlQueueWork now = sdlQueueWork();
    return SdlQueueWork{now.looks - before.looks, now.events - before.events};
}

// Sixteen thousand letters into a field that takes twenty wait for the
// screen, nearly all of them keys the field refuses: a close that comes as
// the first of those is refused ends the run then, not after the rest of
// the flood, however the field answers a refused key and whether the close
// is a quit or the window's own.
TEST_F(FrameLoopTest, aCloseBehindAFloodIntoAFieldIsTakenAtOnce) {
    for (const bool refusedFrame : {false, true}) {
        for (const bool windowClose : {false, true}) {
            SCOPED_TRACE(std::string(refusedFrame ? "same picture again" : "no picture") +
                         (windowClose ? ", the window's close" : ", a quit"));
            TypingScreen screen;
            screen.maxLength = 20;
            screen.refusedFrame = refusedFrame;
            screen.handler.finished = {};  // only the close ends the run
            screen.script[3] = [] { pushTypedWord(std::string(16'000, 'n')); };
            bool closed = false;
            std::size_t afterClose = 0;
            const auto act = screen.handler.actionFor;
            screen.handler.actionFor = [&, act](const InputAction& action, std::uint64_t stamp,
                                                const SdlWindow::Frame& shown) {
                if (closed) {
                    ++afterClose;
                } else if (screen.text.size() == screen.maxLength) {
                    closed = true;
                    if (windowClose) {
                        pushWindowClose();
                    } else {
                        pushQuit();
                    }
                }
                return act(action, stamp, shown);
            };
            ASSERT_TRUE(screen.run());
            EXPECT_TRUE(closed);
            EXPECT_EQ(screen.text, std::string(20, 'n'));
            EXPECT_EQ(afterClose, 0u);
            EXPECT_EQ(screen.log, std::vector<std::string>{"close"});
        }
    }
}

// Taking a flood costs in proportion to its length. While the screen takes
// the letters that waited, the pointer moves (the window system goes on
// sending): each move must be looked at once, not again at each refused
// letter's turn, which made a flood cost its length times SDL's queue.
TEST_F(FrameLoopTest, takingAFloodIntoAFieldCostsItsLength) {
    for (const bool refusedFrame : {false, true}) {
        SCOPED_TRACE(refusedFrame ? "same picture again" : "no picture");
        TypingScreen screen;
        screen.maxLength = 20;
        screen.refusedFrame = refusedFrame;
        screen.stopAfterCycle = 400;
        constexpr std::size_t kLetters = 16'000;
        screen.script[3] = [] {
            pushTypedWord(std::string(kLetters, 'n'));
            test::pushScriptedKey(SDLK_RETURN);
        };
        std::size_t moves = 0;
        const auto act = screen.handler.actionFor;
        screen.handler.actionFor = [&, act](const InputAction& action, std::uint64_t stamp,
                                            const SdlWindow::Frame& shown) {
            if (screen.text.size() == screen.maxLength && moves < kLetters) {
                SDL_Event move{};
                move.type = SDL_MOUSEMOTION;
                move.motion.x = static_cast<Sint32>(moves % 300);
                move.motion.y = 10;
                SDL_PushEvent(&move);
                ++moves;
            }
            return act(action, stamp, shown);
        };
        const SdlQueueWork before = sdlQueueWork();
        ASSERT_TRUE(screen.run());
        const SdlQueueWork work = queueWorkSince(before);
        EXPECT_EQ(screen.text, std::string(20, 'n'));
        EXPECT_EQ(screen.keys, std::vector<std::string>{"enter"});
        EXPECT_GT(moves, kLetters / 2);
        // Three events a letter and a move each, a few times over at most;
        // and looks through the whole queue a few a turn of the loop, not
        // one a letter.
        EXPECT_LT(work.events, 4 * (3 * kLetters + moves)) << work.looks << " looks";
        EXPECT_LT(work.looks, 10 * screen.cycles + 100) << work.events << " events";
    }
}

// Twenty thousand clicks on a button of the view, with the window closed as
// the first of them is taken: the run ends then, and the clicks cost
// looks through SDL's queue a few a turn of the loop.
TEST_F(FrameLoopTest, aCloseBehindAFloodOfClicksInTheViewIsTakenAtOnce) {
    placementMemory().current.aspect = PictureAspect::Square;
    for (const bool windowClose : {false, true}) {
        SCOPED_TRACE(windowClose ? "the window's close" : "a quit");
        ScriptedScreen screen;
        screen.handler.finished = {};
        screen.script[2] = [] {
            for (int i = 0; i < 20'000; ++i) {
                pushMouse(SDL_BUTTON_LEFT, true, 270, 40);
                pushMouse(SDL_BUTTON_LEFT, false, 270, 40);
            }
        };
        std::size_t actions = 0;
        const auto act = screen.handler.action;
        screen.handler.action = [&, act](const InputAction& action) {
            if (++actions == 1) {
                if (windowClose) {
                    pushWindowClose();
                } else {
                    pushQuit();
                }
            }
            return act(action);
        };
        std::uint64_t cycles = 0;
        const auto step = screen.handler.beginCycle;
        screen.handler.beginCycle = [&, step](std::uint64_t cycle) {
            cycles = cycle;
            step(cycle);
        };
        const SdlQueueWork before = sdlQueueWork();
        ASSERT_TRUE(screen.run());
        const SdlQueueWork work = queueWorkSince(before);
        EXPECT_EQ(actions, 1u);
        EXPECT_EQ(screen.log.back(), "close");
        EXPECT_LT(work.looks, 10 * cycles + 100) << work.events << " events";
        EXPECT_LT(work.events, 4 * 40'000u) << work.looks << " looks";
    }
}

TEST_F(FrameLoopTest, heldMouseButtonHoldsBackIdleFramesAndPresentation) {
    ScriptedScreen screen;
    std::uint64_t cycle = 0;
    std::vector<std::uint64_t> idleCycles;
    std::vector<std::uint64_t> presentedCycles;
    const auto tick = screen.handler.beginCycle;
    screen.handler.beginCycle = [&cycle, tick](std::uint64_t c) {
        cycle = c;
        tick(c);
    };
    screen.handler.presented = [&](const SdlWindow::Frame&) { presentedCycles.push_back(cycle); };
    screen.idleFrame = [&]() -> std::optional<IndexedFrame> {
        idleCycles.push_back(cycle);
        return std::nullopt;
    };
    screen.script[2] = [] { pushMouse(SDL_BUTTON_LEFT, true, 0, 0); };
    screen.script[8] = [] { pushMouse(SDL_BUTTON_LEFT, false, 0, 0); };
    screen.stopAfterCycle = 12;
    ASSERT_TRUE(SdlWindow{}.showInteractive(testFrame(0), "t", screen.handler, {}, screen.idleFrame));
    for (const auto* cycles : {&idleCycles, &presentedCycles}) {
        EXPECT_TRUE(std::find(cycles->begin(), cycles->end(), 1u) != cycles->end());
        EXPECT_TRUE(std::find(cycles->begin(), cycles->end(), 8u) != cycles->end());
        for (const std::uint64_t c : *cycles) EXPECT_TRUE(c < 2 || c >= 8) << c;
    }
}

// A screen at rest hands the loop the same picture again and again (a new
// frame each time): the window is drawn once and left alone until a frame
// with other pixels arrives or the window says it lost its picture.
TEST_F(FrameLoopTest, samePictureAgainIsNotDrawnAgainButAnExposedWindowIs) {
    struct Case {
        const char* name;
        bool changing;         // each idle frame has pixels of its own
        std::uint64_t expose;  // cycle that reports an exposed window; 0: none
        std::uint64_t fewest, most;
    };
    // 40 cycles, the last of which finishes before its idle frame. The start
    // draws once, and the window may report itself shown or exposed once
    // more as it opens.
    const Case cases[] = {
        {"at rest", false, 0, 1, 2},
        {"at rest, exposed", false, 20, 2, 3},
        {"animated", true, 0, 40, 41},
    };
    for (const Case& c : cases) {
        ScriptedScreen screen;
        screen.stopAfterCycle = 40;
        std::uint8_t fill = 0;
        std::size_t idleFrames = 0;
        screen.idleFrame = [&]() -> std::optional<IndexedFrame> {
            ++idleFrames;
            if (c.changing) ++fill;
            return testFrame(fill);
        };
        if (c.expose != 0) {
            screen.script[c.expose] = [] {
                SDL_Event event{};
                event.type = SDL_WINDOWEVENT;
                event.window.event = SDL_WINDOWEVENT_EXPOSED;
                SDL_PushEvent(&event);
            };
        }
        const std::function<bool()> escape;
        const std::function<std::string()> status;
        SdlFrameLoop loop(screen.handler, escape, screen.idleFrame, status);
        ASSERT_TRUE(loop.run(testFrame(0), "t")) << c.name;
        EXPECT_GE(idleFrames, 39u) << c.name;
        EXPECT_GE(loop.presentations(), c.fewest) << c.name;
        EXPECT_LE(loop.presentations(), c.most) << c.name;
    }
}

TEST_F(FrameLoopTest, simpleMenuHandlerNeedsOnlyActionFinishedAndContext) {
    SdlWindow::FrameUpdateHandler menu;
    std::vector<std::string> actions;
    int checks = 0;
    menu.inputContext = [](const SdlWindow::Frame&) {
        InputContext context;
        context.acceptsInput = true;
        return context;
    };
    menu.finished = [&] {
        // The first check comes in the first iteration, once SDL is up.
        if (++checks == 1) pushKey(SDLK_c, SDL_SCANCODE_C, true);
        return !actions.empty();
    };
    menu.action = [&](const InputAction& action) -> std::optional<IndexedFrame> {
        actions.push_back(describe(action));
        return testFrame(4);
    };
    EXPECT_TRUE(SdlWindow{}.showInteractive(testFrame(0), "menu", menu));
    EXPECT_EQ(actions, std::vector<std::string>{"#" + std::to_string(inputActionIndex<CastSpellAction>)});
}

TEST(FrameLoopWait, tickAndDeadlineWaitsInWholeMilliseconds) {
    // The first DOS tick after 0 begins at 54,925,439 ns.
    EXPECT_EQ(SdlFrameLoop::tickWait(0), 55u);
    EXPECT_EQ(SdlFrameLoop::tickWait(54'925'438), 1u);
    EXPECT_EQ(SdlFrameLoop::tickWait(54'925'439), 55u);
    struct Case {
        std::uint64_t now;
        std::uint64_t deadline;
        std::uint64_t wait;
    };
    const Case cases[] = {
        {1'000'000'000, 6'000'000'000, 1000},  // five seconds away: capped
        {1'000'000'000, 999'999'999, 0},       // already passed
        {1'000'000'000, 1'000'000'000, 0},     // due now
        {1'000'000'000, 1'000'000'001, 1},     // rounded up
        {1'000'000'000, 1'002'500'000, 3},
        {1'000'000'000, 2'000'000'000, 1000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SdlFrameLoop::deadlineWait(c.now, c.deadline), c.wait) << c.deadline;
    }
}

TEST(FrameLoopDriver, aDriverWithoutAScreenServesOnlyARunThatNamesIt) {
    struct Case {
        const char* driver;
        const char* requested;
        const char* display;
        const char* wayland;
        std::optional<std::string> refusal;
    };
    const Case cases[] = {
        {"x11", nullptr, ":0", nullptr, std::nullopt},
        {"wayland", nullptr, nullptr, "wayland-0", std::nullopt},
        // The fall-back when no display opens.
        {"offscreen", nullptr, ":97", nullptr, "No display could be opened (DISPLAY=:97, WAYLAND_DISPLAY unset)"},
        {"dummy", nullptr, nullptr, nullptr, "No display could be opened (DISPLAY unset, WAYLAND_DISPLAY unset)"},
        {"evdev", "", "", "wayland-1", "No display could be opened (DISPLAY unset, WAYLAND_DISPLAY=wayland-1)"},
        // Asked for by name, in any case, alone or in SDL's list.
        {"offscreen", "offscreen", nullptr, nullptr, std::nullopt},
        {"dummy", "DUMMY", ":0", nullptr, std::nullopt},
        {"offscreen", "x11,offscreen", ":97", nullptr, std::nullopt},
        {"dummy", "x11,,dummy", ":97", nullptr, std::nullopt},
        // Another name, or only part of one, does not ask for it.
        {"offscreen", "dummy", ":97", nullptr, "No display could be opened (DISPLAY=:97, WAYLAND_DISPLAY unset)"},
        {"offscreen", "offscreen2,off", ":97", nullptr,
         "No display could be opened (DISPLAY=:97, WAYLAND_DISPLAY unset)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SdlFrameLoop::unseenDriverRefusal(c.driver, c.requested, c.display, c.wayland), c.refusal)
            << c.driver << " " << (c.requested ? c.requested : "(unset)");
    }
}

TEST(FrameLoopStaleness, eventTimesCompareAcrossTheMillisecondWrap) {
    struct Case {
        std::uint32_t timestamp;
        std::uint32_t accept;
        bool stale;
    };
    const Case cases[] = {
        {999, 1000, true},
        {1000, 1000, false},
        {1001, 1000, false},
        // The 32-bit counter wrapped between the presentation and the event.
        {5, 0xFFFFFFF0u, false},
        {0xFFFFFFF0u, 5, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SdlFrameLoop::staleAt(c.timestamp, c.accept), c.stale) << c.timestamp << " " << c.accept;
    }
}

}  // namespace
}  // namespace kestrin
