// The setup screen's run loop in the platform's frame loop with SDL's dummy
// video driver: a helper thread keeps pressing one key (or closing the
// window) until run returns, so the screen is driven through real SDL events.
// The test holds SDL's event queue open itself, so the loop's own start and
// end never take the queue away from under the helper thread.
#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/sdl_window.h"
#include "platform/window_placement.h"
#include "setup_test_support.h"
#include "support/host/thrown_message.h"

namespace kestrin {
namespace {

using namespace setup_test;

class EventQueue {
public:
    EventQueue() { ok_ = SDL_InitSubSystem(SDL_INIT_EVENTS) == 0; }
    ~EventQueue() {
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        if (ok_) SDL_QuitSubSystem(SDL_INIT_EVENTS);
    }
    bool ok() const { return ok_; }

private:
    bool ok_ = false;
};

// Sends the key (press and release), or a quit request when the key is 0,
// every 30 ms until destroyed.
class Presser {
public:
    explicit Presser(SDL_Keycode key, SDL_Scancode scancode)
        : thread_([this, key, scancode] {
              while (!stop_) {
                  std::this_thread::sleep_for(std::chrono::milliseconds(30));
                  if (key == 0) {
                      SDL_Event event{};
                      event.type = SDL_QUIT;
                      SDL_PushEvent(&event);
                      continue;
                  }
                  for (bool down : {true, false}) {
                      SDL_Event event{};
                      event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
                      event.key.type = event.type;
                      event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
                      event.key.keysym.sym = key;
                      event.key.keysym.scancode = scancode;
                      SDL_PushEvent(&event);
                  }
              }
          }) {}
    ~Presser() {
        stop_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Presses F11 once, waits until the frame loop has kept the filter it chose
// in `file`, then keeps pressing `then` until destroyed. `stepped` tells
// whether the file changed.
class F11Then {
public:
    F11Then(fs::path file, SDL_Keycode then, SDL_Scancode scancode)
        : thread_([this, file = std::move(file), then, scancode] {
              const std::string before = test::readFileBytes(file);
              press(SDLK_F11, SDL_SCANCODE_F11);
              const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
              while (!stop_ && std::chrono::steady_clock::now() < end) {
                  if (test::readFileBytes(file) != before) {
                      stepped_ = true;
                      break;
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
              }
              while (!stop_) {
                  std::this_thread::sleep_for(std::chrono::milliseconds(30));
                  press(then, scancode);
              }
          }) {}
    ~F11Then() {
        stop_ = true;
        thread_.join();
    }
    bool stepped() const { return stepped_; }

private:
    static void press(SDL_Keycode key, SDL_Scancode scancode) {
        for (bool down : {true, false}) {
            SDL_Event event{};
            event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
            event.key.type = event.type;
            event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
            event.key.keysym.sym = key;
            event.key.keysym.scancode = scancode;
            SDL_PushEvent(&event);
        }
    }

    std::atomic<bool> stop_{false};
    std::atomic<bool> stepped_{false};
    std::thread thread_;
};

class SetupRun : public SetupTest {
protected:
    void SetUp() override {
        env.env().set("SDL_VIDEODRIVER", "dummy");
        ASSERT_TRUE(queue.ok()) << SDL_GetError();
        placementMemory() = PlacementMemory{};
    }
    void TearDown() override { placementMemory() = PlacementMemory{}; }
    fs::path placement() const { return env.root() / "window.ini"; }

    EventQueue queue;
};

TEST_F(SetupRun, escapeOnHomeEndsTheRunWithNothing) {
    VornSetupScreen s = screenWith(usableFolder("game"));
    std::optional<fs::path> result = fs::path("unset");
    {
        Presser escape(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
        result = s.run(placement());
    }
    EXPECT_FALSE(result);
    EXPECT_TRUE(s.quit);
    EXPECT_FALSE(s.launch);
}

TEST_F(SetupRun, enterOnPlayHandsBackTheGameFolderAndTheNextRunStartsAfresh) {
    const fs::path game = usableFolder("game");
    VornSetupScreen s = screenWith(game);
    std::optional<fs::path> result;
    {
        Presser enter(SDLK_RETURN, SDL_SCANCODE_RETURN);
        result = s.run(placement());
    }
    EXPECT_EQ(result, game);
    EXPECT_TRUE(s.launch);

    // The loop failed the run: the next run opens on the Failure page, and
    // Escape there only goes back Home.
    s.failed(4, VornRunRecord{{"Gameplay startup failed: broken"}, {"Gameplay startup failed: broken"}, true});
    std::optional<fs::path> again = fs::path("unset");
    {
        Presser escape(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
        again = s.run(placement());
    }
    EXPECT_FALSE(again);
    EXPECT_FALSE(s.launch);
    EXPECT_EQ(s.page, Page::Home);
}

// Each showing of Home reads the folder again: a save made since (by the
// game, by another copy) or the folder gone shows as it is now.
TEST_F(SetupRun, eachShowingOfHomeReadsTheFolderAgain) {
    const fs::path game = usableFolder("game", "saves.used-slots: 1\n");
    VornSetupScreen s = screenWith(game);
    ASSERT_EQ(s.diagnosticFacts.at("saves.used-slots"), "1");
    reports[game] = usableReport("saves.used-slots: 2\n");
    const std::size_t asked = reported.size();
    {
        Presser escape(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
        EXPECT_FALSE(s.run(placement()));
    }
    EXPECT_EQ(reported.size(), asked + 1);
    EXPECT_EQ(s.diagnosticFacts.at("saves.used-slots"), "2");
    // Gone: the page opens without Play, saying why.
    reports.erase(game);
    {
        Presser escape(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
        EXPECT_FALSE(s.run(placement()));
    }
    EXPECT_EQ(s.rows.front().id, "browser");
    EXPECT_EQ(s.message, "nothing here. Choose the game folder with Change game folder.");
}

TEST_F(SetupRun, escapeOnTheFirstBrowserPageLeavesWithoutWritingAnything) {
    VornSetupScreen s = screen();
    ASSERT_EQ(s.page, Page::Browser);
    {
        Presser escape(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
        EXPECT_FALSE(s.run(placement()));
    }
    EXPECT_FALSE(fs::exists(player));
}

TEST_F(SetupRun, closingTheWindowReturnsNothing) {
    VornSetupScreen s = screenWith(usableFolder("game"));
    s.launch = true;  // cleared by run
    Presser close(0, SDL_SCANCODE_UNKNOWN);
    EXPECT_FALSE(s.run(placement()));
    EXPECT_FALSE(s.launch);
    EXPECT_FALSE(s.quit);
}

// F11 in the window while the Picture and controller page is open: Save
// (Enter on its row) keeps the filter F11 chose, Escape takes it back.
TEST_F(SetupRun, f11OnThePicturePageCountsForSaveAndCancel) {
    const struct {
        const char* what;
        std::uint64_t cursor;
        SDL_Keycode key;
        SDL_Scancode scancode;
        PictureFilter kept;
    } cases[] = {
        {"Save", 3, SDLK_RETURN, SDL_SCANCODE_RETURN, PictureFilter::CrtVga},
        {"Escape", 0, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, PictureFilter::Off},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        placementMemory() = PlacementMemory{};
        test::writeFileBytes(placement(), "filter=off\n");
        SdlWindow::rememberPlacement(placement());
        VornSetupScreen s = screenWith(usableFolder("game"));
        s.activate("picture");
        ASSERT_EQ(s.page, Page::Picture);
        s.cursor = c.cursor;
        s.refresh();
        {
            // Enter saves, then plays from Home; Escape cancels, then leaves.
            F11Then keys(placement(), c.key, c.scancode);
            s.run(placement());
            ASSERT_TRUE(keys.stepped());
        }
        EXPECT_EQ(s.page, Page::Home);
        EXPECT_EQ(readWindowPlacement(placement()).filter, c.kept);
        EXPECT_EQ(placementMemory().current.filter, c.kept);
    }
}

// The real services look for a sound device as the game opens one: SDL's
// dummy output opens, a driver the system lacks (no card) does not.
TEST_F(SetupRun, theSoundDeviceIsFoundOnlyWhereOneOpens) {
    const VornSetupScreen::Services real = VornSetupScreen::Services::real();
    for (const auto& [driver, opens] : {std::pair{"dummy", true}, std::pair{"no-such-driver", false}}) {
        env.env().set("SDL_AUDIODRIVER", driver);
        EXPECT_EQ(real.soundDevice(), opens) << driver;
    }
}

TEST_F(SetupRun, aWindowThatCannotOpenIsAFailure) {
    VornSetupScreen s = screenWith(usableFolder("game"));
    env.env().set("SDL_VIDEODRIVER", "no-such-driver");
    testing::internal::CaptureStderr();
    const std::string thrown = test::thrownBy([&] { s.run(placement()); });
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(thrown, "Setup presentation failed");
    EXPECT_NE(errors.find("SDL_Init failed"), std::string::npos) << errors;
}

}  // namespace
}  // namespace kestrin
