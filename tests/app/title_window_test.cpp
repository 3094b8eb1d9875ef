// The title in a real X11 window: the built program is started on a session
// installation inside a virtual X server, driven with real X input through
// xdotool (the program has no input path of its own for tests), and its
// frames are read back from the server's framebuffer at their 4:3 places.
// What the window must show is rendered beside it by a mirror title flow
// built over the same installation and fed the same input, so every check
// compares exact pixels of the real program with the real flow's frames.
// One case starts a new game into slot 2 and closes the game window; the
// next launch loads that slot from the title. Skipped, saying why, only when
// no X server can start.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "formats/asset_source.h"
#include "formats/font_format.h"
#include "front/save_slot_listing.h"
#include "front/title_flow.h"
#include "kestrin_binary.h"
#include "saves/save_file.h"
#include "support/app/session_installation.h"
#include "support/app/x_input.h"
#include "support/audio/engine_data.h"
#include "support/host/scoped_env.h"
#include "support/platform/real_window.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using TwScreen = VornTitleFlow::Screen;

// The digital device the installation names: one that cannot run the
// digital program, so the start-up intro is skipped and the title comes first.
constexpr std::uint16_t kTwDigitalWithoutProgram = 3;
// The title picture's colour (index 40 of the title fixture's palette, 6-bit
// (40, 10, 23) widened × 4) at full fade: pins the mirror's own output.
constexpr std::uint32_t kTwTitleBackground = 0xA0285C;
// The window title the title host gives its window.
constexpr const char* kTwTitleName = "Kestrin";

using test::xdotool;

struct TwPixel {
    int x, y;
    std::uint32_t rgb;
};

struct TwRect {
    int x1, y1, x2, y2;  // inclusive
    bool contains(int x, int y) const { return x1 <= x && x <= x2 && y1 <= y && y <= y2; }
};

std::uint32_t twFrameRgb(const IndexedFrame& frame, int x, int y) {
    const std::size_t index = frame.pixels[static_cast<std::size_t>(y * frame.width + x)];
    return std::uint32_t{frame.palette[index * 3]} << 16 | std::uint32_t{frame.palette[index * 3 + 1]} << 8 |
           frame.palette[index * 3 + 2];
}

// A pixel whose eight neighbours share its colour: scaled to the window it
// covers a whole block, so rounding of the placement cannot move it.
bool twInterior(const IndexedFrame& frame, int x, int y) {
    if (x < 1 || y < 1 || x + 1 >= frame.width || y + 1 >= frame.height) return false;
    const std::uint32_t rgb = twFrameRgb(frame, x, y);
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            if (twFrameRgb(frame, x + dx, y + dy) != rgb) return false;
        }
    }
    return true;
}

// The known pixels of a frame: a grid over the whole picture, and the pixels
// that differ from `before` (when given), so a screen change is seen where it
// happens. The title animation's corner and `skip` are left out: the corner
// shows the animation step of the moment, which the mirror cannot know.
std::vector<TwPixel> twKnownPixels(const IndexedFrame& frame, const IndexedFrame* before = nullptr,
                                   std::optional<TwRect> skip = std::nullopt) {
    const TwRect corner{0, 0, 9, 9};
    std::vector<TwPixel> pixels;
    const auto take = [&](int x, int y) {
        if (corner.contains(x, y) || (skip && skip->contains(x, y)) || !twInterior(frame, x, y)) return;
        pixels.push_back({x, y, twFrameRgb(frame, x, y)});
    };
    for (int y = 3; y < frame.height; y += 8) {
        for (int x = 3; x < frame.width; x += 8) take(x, y);
    }
    if (before) {
        std::vector<std::pair<int, int>> changed;
        for (int y = 0; y < frame.height; ++y) {
            for (int x = 0; x < frame.width; ++x) {
                if (twFrameRgb(frame, x, y) != twFrameRgb(*before, x, y)) changed.emplace_back(x, y);
            }
        }
        const std::size_t stride = changed.size() / 400 + 1;
        for (std::size_t i = 0; i < changed.size(); i += stride) take(changed[i].first, changed[i].second);
    }
    return pixels;
}

// The title flow the program runs, built again in this process over the same
// installation and slot folder, and fed the same input; its canvas is what
// the window must show (at full fade).
class TwMirror {
public:
    TwMirror(const GameInstallation& installation, const fs::path& protectedFolder)
        : installation_(installation),
          fallbackRoot_(protectedFolder),
          slotDirectory_(VornSaveFile::createSlotDirectory(installation_, fallbackRoot_, std::nullopt)),
          fingerprint_(VornSaveFile::fingerprint(installation_)),
          assets_(std::make_unique<VornAssetSource>(installation_, 320, 200)),
          font_(std::make_unique<VornFontFormat>(assets_->readArchiveResource("fnt", VornSceneArchive::UmbrOnly),
                                                 assets_->language())) {
        VornSlotPathProvider paths = vornSlotPathProvider(slotDirectory_, installation_, fallbackRoot_);
        VornSlotProvider slots = vornSlotProvider(paths, fingerprint_);
        flow_ = std::make_unique<VornTitleFlow>(
            VornTitleFlow::original(*assets_, *font_, std::move(slots), std::move(paths)));
        open();
    }

    const IndexedFrame& frame() const { return flow_->canvas; }
    TwScreen screen() const { return flow_->screen; }
    const fs::path& slotDirectory() const { return slotDirectory_; }

    // The centre of the button that `key` fires on the current screen.
    std::optional<std::pair<int, int>> button(std::uint32_t key) const {
        for (const DialogHit& hit : flow_->dialog().hits) {
            if (hit.key == key) return std::pair{(hit.x1 + hit.x2) / 2, (hit.y1 + hit.y2) / 2};
        }
        return std::nullopt;
    }

    void key(std::uint32_t code) { act(DialogKeyAction{code}); }
    void type(const std::string& text) { act(TextInputAction{text}); }

private:
    void present() {
        const VornTitleFlow::FrameToken token = flow_->token();
        flow_->presented(token);
        flow_->completeInput(token);
    }
    // Presents the canvas and runs the timers until the flow takes input.
    void open() {
        present();
        for (int i = 0; i < 4000 && !flow_->inputContext(flow_->inputFrame).acceptsInput && !flow_->pendingEntry; ++i) {
            now_ += 5'000'000;
            if (flow_->animateAt(now_)) present();
        }
    }
    void act(const InputAction& action) {
        const std::optional<IndexedFrame> answer = flow_->handle(action, flow_->inputFrame);
        if (answer && flow_->token() != flow_->inputFrame) open();
    }

    GameInstallation installation_;
    fs::path fallbackRoot_;
    fs::path slotDirectory_;
    VornSaveResourceSignature fingerprint_;
    std::unique_ptr<VornAssetSource> assets_;
    std::unique_ptr<VornFontFormat> font_;
    std::unique_ptr<VornTitleFlow> flow_;
    std::uint64_t now_ = 0;
};

struct TwWindow : test::XWindowPlace {
    std::string name;
};

// Where the game's view shows the border picture ("back.raw"): its colours
// 200 to 203 in the game palette ("kv4.pal", 6-bit components widened × 4).
bool twShowsGameBorder(const test::ScreenImage& screen, const TwWindow& window) {
    std::vector<std::uint32_t> border;
    for (int i = 200; i <= 203; ++i) {
        const int components[] = {i & 63, (63 - i) & 63, (i * 3) & 63};
        border.push_back(std::uint32_t(components[0] * 4) << 16 | std::uint32_t(components[1] * 4) << 8 |
                         std::uint32_t(components[2] * 4));
    }
    int hits = 0;
    for (int fy = 2; fy < 200; fy += 6) {
        for (int fx = 2; fx < 320; fx += 6) {
            const auto point = test::xFramePoint(window, fx, fy);
            if (!point) continue;
            const std::uint32_t rgb = screen.rgb(point->first, point->second);
            for (std::uint32_t colour : border) hits += rgb == colour ? 1 : 0;
        }
    }
    return hits >= 20;
}

// One run of the program and its windows.
class TwProgram {
public:
    TwProgram(const fs::path& root, const fs::path& game, const std::string& label)
        : output_(root / ("kestrin-" + label + ".out")),
          process_(test::kestrinBinary(), {game.string()}, "kestrin", output_) {}

    // The end of what the program printed (a session prints long reports).
    std::string output() const {
        const std::string all = test::readFileBytes(output_);
        return all.size() > 4000 ? "..." + all.substr(all.size() - 4000) : all;
    }
    std::optional<int> waitForExit(std::chrono::milliseconds timeout) { return process_.waitFor(timeout); }
    const TwWindow& window() const { return window_; }

    // Waits for the program's visible title window ("Kestrin"), then
    // focuses it and parks the pointer outside it, where the loop draws no
    // cursor.
    bool findTitle() {
        return findWindow([](const TwWindow& found) { return found.name == kTwTitleName; });
    }

    // Waits for a visible window of the program that shows the game's view
    // (the session may keep the title's window or open its own).
    bool findGame() {
        return findWindow([](const TwWindow& found) {
            const auto screen = test::ScreenImage::read(test::xvfbScreenFile());
            return screen && twShowsGameBorder(*screen, found);
        });
    }

private:
    template <class Accept>
    bool findWindow(const Accept& accept) {
        // Generous: a sanitized build on a busy machine starts slowly.
        const auto end = std::chrono::steady_clock::now() + 90s;
        while (std::chrono::steady_clock::now() < end && process_.running()) {
            std::istringstream ids(
                xdotool({"search", "--onlyvisible", "--pid", std::to_string(process_.pid()), "--name", "."}));
            std::string id;
            while (ids >> id) {
                TwWindow found{test::xWindowPlace(id), {}};
                found.name = xdotool({"getwindowname", id});
                while (!found.name.empty() && (found.name.back() == '\n' || found.name.back() == '\r')) {
                    found.name.pop_back();
                }
                if (found.w <= 0 || found.h <= 0 || !accept(found)) continue;
                window_ = found;
                parkPointer();
                xdotool({"windowfocus", id});
                return test::xFocusWindow(id);
            }
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

public:
    // Waits until every pixel shows; on a timeout says what the last screen held.
    ::testing::AssertionResult shows(const std::vector<TwPixel>& pixels, const std::string& what) {
        if (pixels.size() < 20) return ::testing::AssertionFailure() << what << ": too few known pixels";
        const auto end = std::chrono::steady_clock::now() + 30s;
        std::string last = "no screen image";
        do {
            if (const auto screen = test::ScreenImage::read(test::xvfbScreenFile())) {
                std::size_t wrong = 0;
                std::ostringstream seen;
                for (const TwPixel& p : pixels) {
                    const std::uint32_t rgb = pixel(*screen, p.x, p.y);
                    if (rgb == p.rgb) continue;
                    if (++wrong <= 8) {
                        seen << "(" << p.x << "," << p.y << ") " << std::hex << rgb << " want " << p.rgb << std::dec
                             << "; ";
                    }
                }
                if (wrong == 0) return ::testing::AssertionSuccess();
                last = std::to_string(wrong) + " of " + std::to_string(pixels.size()) + " differ: " + seen.str();
            }
            std::this_thread::sleep_for(50ms);
        } while (std::chrono::steady_clock::now() < end);
        return ::testing::AssertionFailure() << what << ": " << last << "\n" << output();
    }

    // Waits until the frame rectangle shows something other than `before`.
    ::testing::AssertionResult changesFrom(const std::vector<std::uint32_t>& before, const TwRect& rect) {
        const auto end = std::chrono::steady_clock::now() + 30s;
        do {
            const std::vector<std::uint32_t> now = region(rect);
            if (!now.empty() && now != before) return ::testing::AssertionSuccess();
            std::this_thread::sleep_for(50ms);
        } while (std::chrono::steady_clock::now() < end);
        return ::testing::AssertionFailure() << "the rectangle did not change\n" << output();
    }

    std::vector<std::uint32_t> region(const TwRect& rect) const {
        std::vector<std::uint32_t> colours;
        if (const auto screen = test::ScreenImage::read(test::xvfbScreenFile())) {
            for (int y = rect.y1; y <= rect.y2; ++y) {
                for (int x = rect.x1; x <= rect.x2; ++x) colours.push_back(pixel(*screen, x, y));
            }
        }
        return colours;
    }

    void keys(const std::vector<std::string>& names) {
        std::vector<std::string> arguments = {"key", "--delay", "150"};
        arguments.insert(arguments.end(), names.begin(), names.end());
        xdotool(arguments);
    }

    // A left click on a frame point, then the pointer leaves the window again.
    bool click(int fx, int fy) {
        const auto point = screenPoint(fx, fy);
        if (!point) return false;
        xdotool({"mousemove", std::to_string(point->first), std::to_string(point->second)});
        std::this_thread::sleep_for(200ms);
        xdotool({"click", "1"});
        std::this_thread::sleep_for(200ms);
        parkPointer();
        return true;
    }

private:
    // The screen corner farthest from the (centred) window.
    void parkPointer() const {
        const int x = window_.x > 1 ? 1 : window_.x + window_.w + 1;
        const int y = window_.y > 1 ? 1 : window_.y + window_.h + 1;
        // Without --sync: xdotool may wait for a change that never comes.
        xdotool({"mousemove", std::to_string(x), std::to_string(y)});
    }

    std::optional<std::pair<int, int>> screenPoint(int fx, int fy) const { return test::xFramePoint(window_, fx, fy); }

    std::uint32_t pixel(const test::ScreenImage& screen, int fx, int fy) const {
        const auto point = screenPoint(fx, fy);
        return point ? screen.rgb(point->first, point->second) : 0xFFFFFFFF;
    }

    fs::path output_;
    test::BackgroundProcess process_;
    TwWindow window_;
};

// The private places of the runs: HOME, the data folder (settings, saves),
// the player folder (log), and the game folder with the session installation.
class TitleWindowChild : public ::testing::Test {
protected:
    test::PlayerEnvironment env;
    fs::path game = env.root() / "game";
    fs::path log = env.root() / "kestrin.log";
    GameInstallation installation;

    void SetUp() override {
        ASSERT_FALSE(test::findOnPath("xdotool").empty()) << "xdotool is missing: run scripts/bootstrap.sh";
        env.env().set("KESTRIN_PLAYER_DIR", (env.root() / "player").string());
        env.env().set("KESTRIN_LOG_FILE", log.string());
        env.env().set("KESTRIN_SETTINGS_FILE", (env.root() / "settings.ini").string());
        env.env().set("KESTRIN_MT32_ROM_DIR", std::nullopt);
        test::SessionInstallation data;
        data.cfg = test::audioConfigBytes(VornAudioConfig{kTwDigitalWithoutProgram, 0x220, 3, 0x220, 5, 1, 1});
        installation = data.write(game);
    }

    // The program checks its save paths against its own folder.
    TwMirror mirror() const { return TwMirror(installation, fs::path(test::kestrinBinary()).parent_path()); }

    // The title faded in, then the menu.
    ::testing::AssertionResult toMenu(TwProgram& program, TwMirror& expected) {
        if (!program.findTitle()) return ::testing::AssertionFailure() << "no title window\n" << program.output();
        if (expected.screen() != TwScreen::Title) return ::testing::AssertionFailure() << "the mirror left the title";
        const IndexedFrame title = expected.frame();
        if (twFrameRgb(title, 163, 99) != kTwTitleBackground) {
            return ::testing::AssertionFailure() << "the mirror's title is not the fixture's picture";
        }
        auto shown = program.shows(twKnownPixels(title), "the faded-in title");
        if (!shown) return shown;
        // Input counts once the fade has had its first animation step.
        std::this_thread::sleep_for(300ms);
        return press(program, expected, "x", 'x', "the menu");
    }

    // One key on the window and on the mirror; the window must show the
    // mirror's new frame where it differs from the old one and on the grid.
    ::testing::AssertionResult press(TwProgram& program, TwMirror& expected, const std::string& key,
                                     std::uint32_t code, const std::string& what) {
        const IndexedFrame before = expected.frame();
        program.keys({key});
        expected.key(code);
        return program.shows(twKnownPixels(expected.frame(), &before), what);
    }
};

TEST_F(TitleWindowChild, DISABLED_startsANewGameIntoSlotTwoThenLoadsItFromTheTitle) {
    // The first launch: a new game named "Ab" in slot 2.
    {
        TwMirror expected = mirror();
        TwProgram program(env.root(), game, "new");
        ASSERT_TRUE(toMenu(program, expected));

        // The load button with no saves: the "NO_SAVES" scroll; a key returns.
        const auto load = expected.button('l');
        ASSERT_TRUE(load) << "the menu has no load button";
        IndexedFrame before = expected.frame();
        ASSERT_TRUE(program.click(load->first, load->second));
        expected.key('l');
        ASSERT_EQ(expected.screen(), TwScreen::Notice);
        ASSERT_TRUE(program.shows(twKnownPixels(expected.frame(), &before), "the NO_SAVES scroll"));
        ASSERT_TRUE(press(program, expected, "x", 'x', "the menu again"));

        // New game, slot 2 (the chooser's key 'c' + slot), Enter: the name.
        ASSERT_TRUE(press(program, expected, "n", 'n', "the new-game chooser"));
        ASSERT_TRUE(press(program, expected, "e", 'e', "slot 2 selected"));
        before = expected.frame();
        program.keys({"Return"});
        expected.key(13);
        ASSERT_EQ(expected.screen(), TwScreen::NameEntry);
        // The name box blinks its cursor: only the rest is known.
        const TwRect nameBox{52, 149, 268, 198};
        ASSERT_TRUE(program.shows(twKnownPixels(expected.frame(), &before, nameBox), "the name entry"));
        for (const char* letter : {"A", "b"}) {
            const std::vector<std::uint32_t> box = program.region(nameBox);
            xdotool({"type", letter});
            expected.type(letter);
            ASSERT_TRUE(program.changesFrom(box, nameBox)) << "typing " << letter;
            std::this_thread::sleep_for(300ms);
        }
        ASSERT_TRUE(press(program, expected, "Return", 13, "the difficulty question"));
        ASSERT_EQ(expected.screen(), TwScreen::Difficulty);

        // A difficulty starts the game: its window shows the view's border.
        program.keys({"a"});
        ASSERT_TRUE(program.findGame()) << "no game view\n" << program.output();

        // The first save was published into slot 2 before play began.
        const fs::path slot = expected.slotDirectory() / "slot-2.kvsave";
        EXPECT_EQ(slot.string().rfind(env.data().string() + "/", 0), 0u) << slot;
        ASSERT_TRUE(fs::is_regular_file(slot)) << program.output();
        const VornSaveSnapshot saved = VornSaveFile::read(slot);
        EXPECT_EQ(saved.name, std::optional<std::string>("Ab"));

        // Closing the game window ends the program cleanly.
        ASSERT_TRUE(test::sendWindowClose(program.window().id));
        EXPECT_EQ(program.waitForExit(60s), std::optional<int>(0)) << program.output();
        const std::string logged = test::readFileBytes(log);
        // The start-up intro asked the digital device for its program and was
        // skipped without a notice of its own.
        EXPECT_NE(logged.find("Digital device 3: not supported yet"), std::string::npos) << logged;
        EXPECT_EQ(logged.find("intro unavailable"), std::string::npos) << logged;
        EXPECT_EQ(logged.find("Title startup failed"), std::string::npos) << logged;
    }

    // The second launch loads slot 2 from the title.
    TwMirror expected = mirror();
    TwProgram program(env.root(), game, "load");
    ASSERT_TRUE(toMenu(program, expected));
    ASSERT_TRUE(press(program, expected, "l", 'l', "the load chooser"));
    ASSERT_EQ(expected.screen(), TwScreen::LoadSlots);
    ASSERT_TRUE(press(program, expected, "e", 'e', "slot 2 selected"));
    program.keys({"Return"});
    ASSERT_TRUE(program.findGame()) << "no game view\n" << program.output();
    ASSERT_TRUE(test::sendWindowClose(program.window().id));
    EXPECT_EQ(program.waitForExit(60s), std::optional<int>(0)) << program.output();
    EXPECT_EQ(test::readFileBytes(log).find("Load validation failed"), std::string::npos);
}

TEST(TitleWindow, runsInARealWindowWithRealInput) {
    const test::XvfbChildren run = test::runChildrenUnderXvfb("TitleWindowChild.*");
    if (!run.started) GTEST_SKIP() << run.skipReason;
    EXPECT_TRUE(run.succeeded) << run.output;
    EXPECT_NE(run.output.find("[  PASSED  ] 1 test."), std::string::npos) << run.output;
}

// The installation the window runs on carries the title's own data in
// scene archive 3, from which the title flow is built.
TEST(TitleWindow, theSessionInstallationCarriesTheTitle) {
    test::PlayerEnvironment env;
    test::SessionInstallation data;
    const GameInstallation installation = data.write(env.root() / "game");
    TwMirror mirror(installation, env.root() / "program");
    EXPECT_EQ(mirror.screen(), TwScreen::Title);
    const IndexedFrame& title = mirror.frame();
    // The picture at full fade, away from the animation corner.
    EXPECT_EQ(twFrameRgb(title, 160, 100), kTwTitleBackground);
    EXPECT_EQ(twFrameRgb(title, 319, 199), kTwTitleBackground);
    mirror.key('x');
    EXPECT_EQ(mirror.screen(), TwScreen::Menu);
    EXPECT_TRUE(mirror.button('l')) << "no load button on the menu";
    EXPECT_TRUE(mirror.button('n')) << "no new-game button on the menu";
}

}  // namespace
}  // namespace kestrin
