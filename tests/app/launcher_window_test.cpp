// The launcher in a real X11 window: the built program is started without
// arguments inside a virtual X server, driven with real X input through
// xdotool (the program has no input path of its own for tests), and its
// frames are read back from the server's framebuffer at their scaled places.
// One case finds the game under HOME's "GOG Games" and saves a sound setup;
// one browses to it by typing its path, has Play refuse it moved away, then
// plays it and, the game crashing, returns on the Failure page; one browses
// to a playable installation, plays and reaches the game's title window,
// whose close ends the program. Skipped, saying why,
// only when no X server can start.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "app/version.h"
#include "graphics/fonts/system_fonts.h"
#include "kestrin_binary.h"
#include "support/app/game_folder.h"
#include "support/app/x_input.h"
#include "support/audio/engine_data.h"
#include "support/host/scoped_env.h"
#include "support/platform/real_window.h"
#include "support/playable/playable_art.h"
#include "support/playable/playable_installation.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::BackgroundProcess;

// Colours of the launcher's palette entries that the checks look for.
constexpr std::uint32_t kOutline = 0x0C0A08;      // 6: outer ring, outlines, title plate edge
constexpr std::uint32_t kRingGold = 0xD8AA48;     // 8
constexpr std::uint32_t kJoint = 0x0F0D0B;        // 4: brick joint
constexpr std::uint32_t kPlate = 0x3A2C1A;        // 11: title plate surface
constexpr std::uint32_t kPanelSurface = 0x16120E; // 15
constexpr std::uint32_t kPanelEdge = 0x0A0807;    // 16: list panel's left edge
constexpr std::uint32_t kSelected = 0x5A4320;     // 21: the selected row or button (90, 67, 32)

// The game's title after Play: its window's name (the playable
// installation's title picture is `test::artTitleRgb`).
constexpr const char* kLwTitleWindowName = "^Kestrin$";
// A digital device that cannot run the digital program: the start-up intro
// is skipped and the title comes first.
constexpr std::uint16_t kLwDigitalWithoutProgram = 3;

using test::xdotool;

using Window = test::XWindowPlace;

struct FramePixel {
    int x, y;
    std::uint32_t rgb;
};

// The launcher's own child: the game it runs as a process of its own.
std::optional<pid_t> lwGameProcess(pid_t launcher) {
    std::ifstream children("/proc/" + std::to_string(launcher) + "/task/" + std::to_string(launcher) + "/children");
    pid_t child = 0;
    if (children >> child) return child;
    return std::nullopt;
}

class Launcher {
public:
    explicit Launcher(const fs::path& root)
        : output_(root / "kestrin.out"),
          process_(test::kestrinBinary(), {}, "kestrin", output_) {}
    // An X error other than one about a window already known gone is a
    // fault of the program's own.
    ~Launcher() {
        const std::vector<std::string> lines = test::unexpectedXErrorLines(output());
        EXPECT_TRUE(lines.empty()) << lines.size() << " X errors of the program's own, the first: " << lines.front();
    }

    std::string output() const { return test::readFileBytes(output_); }
    // Waits until the program went through a few turns of its loop: input
    // sent before has been taken in, and a frame seen on the screen has been
    // handed over as presented, so the next key counts. While a game runs,
    // the loop is that of its own process, the launcher's child.
    bool getsOn() {
        if (const std::optional<pid_t> game = lwGameProcess(process_.pid())) return test::processGetsOn(*game, 10, 60s);
        return process_.getsOn(10, 60s);
    }
    std::optional<int> waitForExit(std::chrono::milliseconds timeout) { return process_.waitFor(timeout); }
    pid_t pid() const { return process_.pid(); }

    // The visible "Kestrin setup" window, its place and size, focused and with
    // the pointer resting on its border (no hit region there). After a window
    // closed, the next one is a window of another id or one seen after a gap.
    // With `afterOutput`, the old window is known to be gone once the
    // program printed it: an X server may give the reopened window the old
    // id, and a short gap between the two is easily missed by polling.
    bool findWindow(const std::string& afterOutput = {}) {
        const std::string previous = window_.id;
        bool gap = previous.empty();
        // Generous: a failed run closes and reopens the window, which takes a
        // sanitized build on a busy two-core machine well over 20 s.
        const auto end = std::chrono::steady_clock::now() + 90s;
        while (std::chrono::steady_clock::now() < end && process_.running()) {
            if (!gap && !afterOutput.empty() && output().find(afterOutput) != std::string::npos) gap = true;
            std::istringstream ids(xdotool({"search", "--onlyvisible", "--name", "^Kestrin setup$"}));
            std::string id;
            if (!(ids >> id)) gap = true;
            if (!id.empty() && (gap || id != previous)) {
                const Window found = test::xWindowPlace(id);
                if (found.w > 0 && found.h > 0) {
                    window_ = found;
                    const auto border = screenPoint(160, 198);
                    if (!border) return false;
                    // Without --sync: xdotool may wait for a change that never
                    // comes when the pointer or the focus is already there.
                    xdotool({"mousemove", std::to_string(border->first), std::to_string(border->second)});
                    xdotool({"windowfocus", id});
                    // Keys go to the focused window: on a busy machine the
                    // focus lands well after the request.
                    return test::xFocusWindow(id);
                }
            }
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    // The game's visible title window, which Play opens once the setup
    // window closed; focused, with the pointer parked in the screen corner
    // farthest from it, where the title draws no cursor over its picture.
    bool findTitle() {
        const auto end = std::chrono::steady_clock::now() + 90s;
        while (std::chrono::steady_clock::now() < end && process_.running()) {
            std::istringstream ids(xdotool({"search", "--onlyvisible", "--name", kLwTitleWindowName}));
            std::string id;
            if (ids >> id) {
                const Window found = test::xWindowPlace(id);
                if (found.w > 0 && found.h > 0) {
                    window_ = found;
                    const int x = found.x > 1 ? 1 : found.x + found.w + 1;
                    const int y = found.y > 1 ? 1 : found.y + found.h + 1;
                    xdotool({"mousemove", std::to_string(x), std::to_string(y)});
                    xdotool({"windowfocus", id});
                    return test::xFocusWindow(id);
                }
            }
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    const Window& window() const { return window_; }

    std::optional<std::pair<int, int>> screenPoint(int fx, int fy) const {
        return test::xFramePoint(window_, fx, fy, aspect_);
    }
    // The windows found from now on show their picture with this shape.
    void pictureShape(PictureAspect aspect) { aspect_ = aspect; }

    std::uint32_t pixel(const test::ScreenImage& screen, int fx, int fy) const {
        const auto point = screenPoint(fx, fy);
        return point ? screen.rgb(point->first, point->second) : 0xFFFFFFFF;
    }

    // Waits until every pixel shows; on a timeout says what the last screen held.
    ::testing::AssertionResult showsWithin(const std::vector<FramePixel>& pixels, std::chrono::milliseconds timeout) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        std::string last = "no screen image";
        do {
            if (const auto screen = test::ScreenImage::read(test::xvfbScreenFile())) {
                bool all = true;
                std::ostringstream seen;
                for (const FramePixel& p : pixels) {
                    const std::uint32_t rgb = pixel(*screen, p.x, p.y);
                    seen << "(" << p.x << "," << p.y << ") " << std::hex << rgb << " want " << p.rgb << std::dec
                         << "; ";
                    all = all && rgb == p.rgb;
                }
                if (all) return ::testing::AssertionSuccess();
                last = seen.str();
            }
            std::this_thread::sleep_for(50ms);
        } while (std::chrono::steady_clock::now() < end);
        return ::testing::AssertionFailure() << last;
    }

    // Generous: under a full test run on a busy machine a sanitized frame
    // can take many seconds. Once the pixels show, the program must also get
    // on: the loop drops keys pressed ahead of a change of the screen's
    // state, and takes input on a new frame once it has handed it over as
    // presented, a little after the frame reached the screen.
    ::testing::AssertionResult shows(const std::vector<FramePixel>& pixels) {
        auto shown = showsWithin(pixels, 60s);
        if (shown && !getsOn()) return ::testing::AssertionFailure() << "the program did not get on";
        return shown;
    }

    // The screen colours of a frame rectangle, one per frame pixel.
    std::vector<std::uint32_t> region(int x1, int y1, int x2, int y2) const {
        std::vector<std::uint32_t> colours;
        if (const auto screen = test::ScreenImage::read(test::xvfbScreenFile())) {
            for (int y = y1; y <= y2; ++y) {
                for (int x = x1; x <= x2; ++x) colours.push_back(pixel(*screen, x, y));
            }
        }
        return colours;
    }

    // Presses one key and waits until the rectangle shows something else.
    ::testing::AssertionResult changes(const std::string& key, int x1, int y1, int x2, int y2) {
        const std::vector<std::uint32_t> before = region(x1, y1, x2, y2);
        keys({key});
        const auto end = std::chrono::steady_clock::now() + 60s;
        do {
            const std::vector<std::uint32_t> now = region(x1, y1, x2, y2);
            if (!now.empty() && now != before) {
                if (getsOn()) return ::testing::AssertionSuccess();
                return ::testing::AssertionFailure() << key << ": the program did not get on";
            }
            std::this_thread::sleep_for(50ms);
        } while (std::chrono::steady_clock::now() < end);
        return ::testing::AssertionFailure() << key << " changed nothing";
    }

    // Presses one key and waits for its effect (see shows).
    ::testing::AssertionResult press(const std::string& key, const std::vector<FramePixel>& effect) {
        keys({key});
        return shows(effect);
    }

    void keys(const std::vector<std::string>& names) {
        std::vector<std::string> arguments = {"key", "--delay", "150"};
        arguments.insert(arguments.end(), names.begin(), names.end());
        xdotool(arguments);
    }

private:
    fs::path output_;
    BackgroundProcess process_;
    Window window_;
    PictureAspect aspect_ = PictureAspect::FourByThree;
};

// The edges of the title plate of a page: its outline one pixel left of the
// plate and its surface just inside, where no other title's plate starts.
std::vector<FramePixel> titlePlate(const std::string& title) {
    if (!Graphics::g_sysfont_big) Graphics::create_g_sysfont_big();
    int w = 0;
    for (unsigned char c : title) w += Graphics::g_sysfont_big->getCharWidth(c) + 1;
    const int l = 160 - (w + 23) / 2;
    return {{l - 1, 15, kOutline}, {l + 2, 15, kPlate}};
}

std::vector<FramePixel> plus(std::vector<FramePixel> a, const std::vector<FramePixel>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The private places of one run of the program.
class LauncherWindowChild : public ::testing::Test {
protected:
    test::PlayerEnvironment env;
    fs::path player = env.root() / "player";

    void SetUp() override {
        ASSERT_FALSE(test::findOnPath("xdotool").empty()) << "xdotool is missing: run scripts/bootstrap.sh";
        env.env().set("KESTRIN_PLAYER_DIR", player.string());
        env.env().set("KESTRIN_LOG_FILE", (env.root() / "kestrin.log").string());
        env.env().set("KESTRIN_SETTINGS_FILE", (env.root() / "settings.ini").string());
        env.env().set("KESTRIN_MT32_ROM_DIR", std::nullopt);
    }
};

// Home with Play selected.
std::vector<FramePixel> home() { return plus({{300, 45, kSelected}, {7, 150, kOutline}}, titlePlate(kKestrinVersion)); }

// The ring, the gold corner and a brick joint.
const std::vector<FramePixel> kFrame = {{0, 0, kOutline}, {1, 1, kRingGold}, {314, 100, kJoint}};

TEST_F(LauncherWindowChild, DISABLED_findsTheGameUnderGogGamesAndSavesASoundSetup) {
    const fs::path game = env.home() / "GOG Games" / "World of Vorn";
    test::GameFolder().write(game);
    Launcher launcher(env.root());
    ASSERT_TRUE(launcher.findWindow()) << launcher.output();
    ASSERT_TRUE(launcher.shows(plus(home(), kFrame)));
    EXPECT_EQ(test::readFileBytes(player / "game-folder.txt"), game.string() + "\n");

    ASSERT_TRUE(launcher.press("Down", {{300, 64, kSelected}}));
    ASSERT_TRUE(launcher.press("Down", {{300, 83, kSelected}}));
    ASSERT_TRUE(launcher.press("Return", plus({{300, 45, kSelected}, {7, 150, kPanelEdge}}, titlePlate("Sound setup"))));
    // The music devices, on the configured one (Adlib); the next is a Sound Blaster.
    ASSERT_TRUE(launcher.press("Return", plus({{300, 45, kSelected}}, titlePlate("Music and sound effects"))));
    ASSERT_TRUE(launcher.press("Down", {{300, 60, kSelected}, {300, 45, kPanelSurface}}));
    ASSERT_TRUE(launcher.press("Return", titlePlate("Sound setup")));
    ASSERT_TRUE(launcher.press("Up", {{300, 120, kSelected}}));  // Cancel
    ASSERT_TRUE(launcher.press("Up", {{300, 105, kSelected}}));  // Save
    ASSERT_TRUE(launcher.press("Return", home()));

    const std::string cfg = test::readFileBytes(player / "VORN.CFG");
    ASSERT_GE(cfg.size(), 6u) << launcher.output();
    const auto word = [&](std::size_t at) {
        return static_cast<unsigned>(static_cast<std::uint8_t>(cfg[at]) | static_cast<std::uint8_t>(cfg[at + 1]) << 8);
    };
    EXPECT_EQ(word(0), 6u);  // speech kept: Sound Blaster
    EXPECT_EQ(word(4), 2u);  // music: Sound Blaster, the row after Adlib

    launcher.keys({"Escape"});
    EXPECT_EQ(launcher.waitForExit(30s), std::optional<int>(0)) << launcher.output();
}

// The Browser page with its "Use this folder" row selected.
std::vector<FramePixel> browserOnUse() {
    return plus({{300, 60, kSelected}, {300, 45, kPanelSurface}, {7, 150, kPanelEdge}}, titlePlate("Choose a folder"));
}

// Types `game` into the Browser page's path row, browses there and uses the
// folder: Home with Play selected.
::testing::AssertionResult browseTo(Launcher& launcher, const fs::path& game) {
    // Text entry starts with the next turn of the loop, which press waits for.
    if (auto up = launcher.press("Up", {{300, 45, kSelected}}); !up) return up << " (the path row)";
    // "Path (all): " selects the whole path.
    if (auto all = launcher.changes("ctrl+a", 11, 42, 90, 53); !all) return all;
    xdotool({"type", "--delay", "40", game.string()});
    if (auto typed = launcher.press("Return", browserOnUse()); !typed) return typed << " (browsing the typed folder)";
    if (auto used = launcher.press("Return", home()); !used) {
        return used << " the typed path did not lead to the game: " << launcher.output();
    }
    return ::testing::AssertionSuccess();
}

// Play on a folder gone since the page showed it plays nothing and says why
// on the page; the folder back and chosen again, Play runs the game, and a
// game that crashes leaves the launcher on its Failure page, which names the
// signal, as the game's log does.
TEST_F(LauncherWindowChild, DISABLED_browsesToTheGameThenPlayChecksItAndAGameThatCrashesReturnsOnTheFailurePage) {
    const fs::path game = env.root() / "elsewhere" / "World of Vorn";
    test::PlayableInstallation data;
    data.session.cfg = test::audioConfigBytes(VornAudioConfig{kLwDigitalWithoutProgram, 0x220, 3, 0x220, 5, 1, 1});
    data.write(game);
    Launcher launcher(env.root());
    ASSERT_TRUE(launcher.findWindow()) << launcher.output();
    ASSERT_TRUE(launcher.shows(plus(browserOnUse(), kFrame)));
    EXPECT_FALSE(fs::exists(player / "game-folder.txt"));

    ASSERT_TRUE(browseTo(launcher, game));

    EXPECT_EQ(test::readFileBytes(player / "game-folder.txt"), game.string() + "\n");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(player)) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"game-folder.txt"});

    // Moved away while the page says "CD ready": Play says why below the
    // panel, and the window stays.
    fs::rename(game, env.root() / "moved");
    ASSERT_TRUE(launcher.changes("Return", 9, 176, 310, 194)) << launcher.output();
    EXPECT_EQ(launcher.output().find("Title startup failed"), std::string::npos) << launcher.output();

    // Back, and chosen again (Change game folder opens on it, Use takes it).
    fs::rename(env.root() / "moved", game);
    ASSERT_TRUE(launcher.press("Return", browserOnUse()));
    ASSERT_TRUE(launcher.press("Return", home()));
    launcher.keys({"Return"});  // Play: the window closes for the run
    ASSERT_TRUE(launcher.findTitle()) << "no title window\n" << launcher.output();
    const std::optional<pid_t> running = lwGameProcess(launcher.pid());
    ASSERT_TRUE(running) << "the game runs in no process of its own";
    ASSERT_EQ(::kill(*running, SIGABRT), 0);
    ASSERT_TRUE(launcher.findWindow("The game stopped on signal")) << launcher.output();
    ASSERT_TRUE(launcher.shows(plus({{7, 150, kPanelEdge}}, titlePlate("The game crashed")))) << launcher.output();
    const std::string stopped = "The game stopped on signal 6 (SIGABRT, Aborted).\n";
    EXPECT_NE(launcher.output().find(stopped), std::string::npos) << launcher.output();
    EXPECT_TRUE(test::readFileBytes(env.root() / "kestrin.log").ends_with(stopped));

    ASSERT_TRUE(launcher.press("Escape", home()));
    launcher.keys({"Escape"});
    EXPECT_EQ(launcher.waitForExit(30s), std::optional<int>(0)) << launcher.output();
}

// Every file under `folder` with its bytes.
std::map<std::string, std::string> lwFolderFiles(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) files[entry.path().string()] = test::readFileBytes(entry.path());
    }
    return files;
}

// Play on a playable installation chosen in the Browser closes the setup
// window for the game's title window, whose picture has the shape chosen on
// the Picture and controller page before; closing that window is a clean
// end of the run, so the program ends with it rather than returning to the
// setup.
TEST_F(LauncherWindowChild, DISABLED_browsesToAPlayableGameAndPlayReachesTheTitle) {
    const fs::path game = env.root() / "elsewhere" / "game";
    test::PlayableInstallation data;
    data.session.cfg =
        test::audioConfigBytes(VornAudioConfig{kLwDigitalWithoutProgram, 0x220, 3, 0x220, 5, 1, 1});
    data.write(game);
    const std::map<std::string, std::string> installed = lwFolderFiles(game);
    Launcher launcher(env.root());
    ASSERT_TRUE(launcher.findWindow()) << launcher.output();
    ASSERT_TRUE(launcher.shows(plus(browserOnUse(), kFrame)));
    ASSERT_TRUE(browseTo(launcher, game));
    EXPECT_EQ(test::readFileBytes(player / "game-folder.txt"), game.string() + "\n");

    // Square pixels, saved on the Picture and controller page, the one
    // above Copy diagnostics; Save goes back Home, onto Play.
    ASSERT_TRUE(launcher.press("Up", {{300, 140, kSelected}}));
    ASSERT_TRUE(launcher.press("Up", {{300, 121, kSelected}}));
    ASSERT_TRUE(launcher.press("Return", plus({{300, 45, kSelected}}, titlePlate("Picture and controller"))));
    ASSERT_TRUE(launcher.press("Down", {{300, 60, kSelected}}));
    ASSERT_TRUE(launcher.changes("Return", 11, 57, 200, 68));  // the shape: square pixels
    ASSERT_TRUE(launcher.press("Down", {{300, 75, kSelected}}));
    ASSERT_TRUE(launcher.press("Down", {{300, 90, kSelected}}));
    ASSERT_TRUE(launcher.press("Return", home()));
    EXPECT_NE(test::readFileBytes(env.userFolder() / "window.ini").find("\naspect=square\n"), std::string::npos);

    launcher.keys({"Return"});  // Play
    launcher.pictureShape(PictureAspect::Square);
    ASSERT_TRUE(launcher.findTitle()) << "no title window\n" << launcher.output();
    // The title picture at full fade, on a grid over the whole frame but the
    // animation's corner.
    std::vector<FramePixel> title;
    for (int y = 14; y < 200; y += 23) {
        for (int x = 14; x < 320; x += 29) title.push_back({x, y, test::artTitleRgb(x, y)});
    }
    title.push_back({319, 199, test::artTitleRgb(319, 199)});
    ASSERT_TRUE(launcher.shows(title)) << launcher.output();

    ASSERT_TRUE(test::sendWindowClose(launcher.window().id));
    EXPECT_EQ(launcher.waitForExit(60s), std::optional<int>(0)) << launcher.output();
    const std::string logged = test::readFileBytes(env.root() / "kestrin.log");
    EXPECT_EQ(logged.find("Title startup failed"), std::string::npos) << logged;
    EXPECT_EQ(launcher.output().find("Kestrin setup failed"), std::string::npos) << launcher.output();
    // Compared whole, not printed: the archives are large.
    EXPECT_TRUE(lwFolderFiles(game) == installed) << "the run wrote into the game folder";
}

TEST(LauncherWindow, runsInARealWindowWithRealInput) {
    const test::XvfbChildren run = test::runChildrenUnderXvfb("LauncherWindowChild.*");
    if (!run.started) GTEST_SKIP() << run.skipReason;
    EXPECT_TRUE(run.succeeded) << run.output;
    EXPECT_NE(run.output.find("[  PASSED  ] 3 tests."), std::string::npos) << run.output;
}

}  // namespace
}  // namespace kestrin
