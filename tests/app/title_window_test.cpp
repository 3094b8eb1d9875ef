// The title in a real X11 window: the built program is started on a session
// installation inside a virtual X server, driven with real X input through
// xdotool (the program has no input path of its own for tests), and its
// frames are read back from the server's framebuffer at their 4:3 places.
// What the window must show is rendered beside it by a mirror title flow
// built over the same installation and fed the same input, so every check
// compares exact pixels of the real program with the real flow's frames.
// One case starts a new game into slot 2 and closes the game window; the
// next launch loads that slot from the title. The name is typed with a
// mouse button held, then fast with the focus taken away at once, then in
// one stream with the Return and the difficulty's key after it. Skipped, saying why, only when no X
// server can start.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "front/title_flow.h"
#include "kestrin_binary.h"
#include "saves/save_file.h"
#include "support/app/session_installation.h"
#include "support/app/title_window.h"
#include "support/app/x_input.h"
#include "support/audio/engine_data.h"
#include "support/host/scoped_env.h"
#include "support/platform/real_window.h"
#include "support/platform/x_window.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using TwScreen = VornTitleFlow::Screen;

// The digital device the installation names: one that cannot run the
// digital program, so the start-up intro is skipped and the title comes first.
constexpr std::uint16_t kTwDigitalWithoutProgram = 3;
using test::kTwTitleBackground;
using test::twFrameRgb;
using test::twKnownPixels;
using test::TwMirror;
using test::TwProgram;
using test::TwCapture;
using test::TwRect;
using test::xdotool;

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
};

TEST_F(TitleWindowChild, DISABLED_startsANewGameIntoSlotTwoThenLoadsItFromTheTitle) {
    // The first launch: a new game named "Abrowanberryfield" in slot 2.
    {
        TwMirror expected = mirror();
        TwProgram program(test::kestrinBinary(), env.root(), {game.string()}, "new");
        ASSERT_TRUE(test::twToMenu(program, expected));

        // The load button with no saves: the "NO_SAVES" scroll; a key returns.
        const auto load = expected.button('l');
        ASSERT_TRUE(load) << "the menu has no load button";
        IndexedFrame before = expected.frame();
        ASSERT_TRUE(program.click(load->first, load->second));
        expected.key('l');
        ASSERT_EQ(expected.screen(), TwScreen::Notice);
        ASSERT_TRUE(program.shows(twKnownPixels(expected.frame(), &before), "the NO_SAVES scroll"));
        ASSERT_TRUE(program.getsOn());
        ASSERT_TRUE(test::twPress(program, expected, "x", 'x', "the menu again"));

        // New game, slot 2 (the chooser's key 'c' + slot), Enter: the name.
        ASSERT_TRUE(test::twPress(program, expected, "n", 'n', "the new-game chooser"));
        ASSERT_TRUE(test::twPress(program, expected, "e", 'e', "slot 2 selected"));
        before = expected.frame();
        program.keys({"Return"});
        expected.key(13);
        ASSERT_EQ(expected.screen(), TwScreen::NameEntry);
        // The name box blinks its cursor: only the rest is known.
        const TwRect nameBox{52, 149, 268, 198};
        ASSERT_TRUE(program.shows(twKnownPixels(expected.frame(), &before, nameBox), "the name entry"));
        ASSERT_TRUE(program.getsOn());
        // "Ab" typed with the left button held down over the prompt, which
        // takes no clicks: the letters are in the name whatever the button.
        const std::vector<std::uint32_t> box = program.region(nameBox);
        ASSERT_TRUE(program.holdButton(160, 120));
        xdotool({"type", "--delay", "30", "Ab"});
        program.letGo();
        expected.type("Ab");
        ASSERT_TRUE(program.changesFrom(box, nameBox)) << "typing with the button held";
        ASSERT_TRUE(program.getsOn());
        // "rowan" typed at once, and another window takes the focus straight
        // after, before the prompt can have shown the letters: they were
        // typed while the window had the focus, so they are the name's.
        test::OtherXClient other;
        ASSERT_TRUE(other.connected());
        const unsigned long elsewhere = other.shownWindow();
        xdotool({"type", "--delay", "0", "rowan"});
        ASSERT_TRUE(test::xFocusWindow(std::to_string(elsewhere)));
        ASSERT_TRUE(test::xFocusWindow(program.window().id));
        // The rest of the name, Return and the difficulty's key, all in one
        // stream: the letters all count, the Return ends the name once they
        // are in, and the key after it reaches the question the Return opened.
        std::vector<std::string> stream = {"key", "--delay", "0"};
        for (const char letter : std::string("berryfield")) stream.emplace_back(1, letter);
        stream.insert(stream.end(), {"Return", "a"});
        xdotool(stream);
        expected.type("rowanberryfield");
        expected.key(13);
        ASSERT_EQ(expected.screen(), TwScreen::Difficulty);

        // The difficulty starts the game: its window shows the view's border.
        ASSERT_TRUE(program.findGame()) << "no game view\n" << program.output();

        // The first save was published into slot 2 before play began.
        const fs::path slot = expected.slotDirectory() / "slot-2.kvsave";
        EXPECT_EQ(slot.string().rfind(env.data().string() + "/", 0), 0u) << slot;
        ASSERT_TRUE(fs::is_regular_file(slot)) << program.output();
        const VornSaveSnapshot saved = VornSaveFile::read(slot);
        EXPECT_EQ(saved.name, std::optional<std::string>("Abrowanberryfield"));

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
    TwProgram program(test::kestrinBinary(), env.root(), {game.string()}, "load");
    ASSERT_TRUE(test::twToMenu(program, expected));
    ASSERT_TRUE(test::twPress(program, expected, "l", 'l', "the load chooser"));
    ASSERT_EQ(expected.screen(), TwScreen::LoadSlots);
    ASSERT_TRUE(test::twPress(program, expected, "e", 'e', "slot 2 selected"));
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

// A screen that shows `frames` in turn, each for `calls` looks at it, the
// last one for good; the program takes one turn per look at its turns, and
// ends after `turnsUntilEnd` of them when that is given.
struct WwScript {
    explicit WwScript(std::vector<std::pair<TwCapture, int>> shown,
                      std::optional<std::uint64_t> ending = std::nullopt)
        : frames(std::move(shown)), turnsUntilEnd(ending) {}

    std::vector<std::pair<TwCapture, int>> frames;
    std::optional<std::uint64_t> turnsUntilEnd;
    std::size_t at = 0;
    int shown = 0;
    std::uint64_t turns = 0;

    test::TwScreenWatch watch() {
        return {[this]() -> std::optional<TwCapture> {
                    if (at + 1 < frames.size() && shown >= frames[at].second) {
                        ++at;
                        shown = 0;
                    }
                    ++shown;
                    return frames[at].first;
                },
                [this]() -> std::optional<std::uint64_t> {
                    if (turnsUntilEnd && turns >= *turnsUntilEnd) return std::nullopt;
                    return ++turns;
                }};
    }
};

TwCapture wwFrame(std::uint32_t rgb) { return TwCapture{std::vector<std::uint32_t>(320 * 200, rgb)}; }

TwCapture wwWith(TwCapture frame, int x, int y, std::uint32_t rgb) {
    frame.pixels[static_cast<std::size_t>(y * 320 + x)] = rgb;
    return frame;
}

// Looks at the screen come about every 50 to 100 ms: 30 of them hold a
// frame well past the time a still frame needs.
constexpr int kWwHeld = 30;

// A key that flashes its button, then puts the frame before it back while
// its work goes on: that frame holds still, but the change is the one after.
TEST(WindowWaits, theFrameBeforeTheKeyHeldAgainAfterAFlashIsNotTheChange) {
    const TwCapture before = wwFrame(0x102030);
    const TwCapture after = wwWith(before, 160, 100, 0xFFFFFF);
    WwScript script({{before, 3}, {wwWith(before, 5, 190, 0x808080), 1}, {before, kWwHeld}, {after, 1}});
    std::string why;
    const std::optional<TwCapture> change = test::twSettledChange(script.watch(), before, {}, std::nullopt, why);
    ASSERT_TRUE(change) << why;
    EXPECT_EQ(test::twDifference(*change, after), "");
}

// Only a change inside the area counts: the flash of a button elsewhere,
// however long it holds, is not the key's change.
TEST(WindowWaits, aChangeOutsideTheAreaIsNotTheKeys) {
    const TwCapture before = wwFrame(0x102030);
    const TwCapture flash = wwWith(before, 300, 190, 0x808080);
    const TwCapture turned = wwWith(flash, 50, 50, 0xFFFFFF);
    WwScript script({{before, 3}, {flash, kWwHeld}, {turned, 1}});
    std::string why;
    const std::optional<TwCapture> change =
        test::twSettledChange(script.watch(), before, {}, TwRect{8, 8, 223, 139}, why);
    ASSERT_TRUE(change) << why;
    EXPECT_EQ(test::twDifference(*change, turned), "");
}

// A frame that passes on the way (a sparkle, a fight's round) is not the
// end, even when it holds still for a while; the end may differ inside the
// areas given (the walker gone).
TEST(WindowWaits, theEndIsTheExpectedFrameNotOneThatPassedOnTheWay) {
    const TwCapture fight = wwFrame(0x400000);
    const TwCapture end = wwFrame(0x004000);
    const TwCapture passing = wwWith(end, 20, 180, 0xFFFF00);
    const TwRect walker{84, 40, 146, 108};
    const TwCapture shown = wwWith(end, 100, 60, 0x000040);
    WwScript script({{fight, 3}, {passing, kWwHeld}, {shown, 1}});
    std::string why;
    const std::optional<TwCapture> reached = test::twSettledOn(script.watch(), end, {walker}, why);
    ASSERT_TRUE(reached) << why;
    EXPECT_EQ(test::twDifference(*reached, shown), "");
}

// A program that ends while a step waits gives no frame, and says so.
TEST(WindowWaits, aProgramThatEndsGivesNoFrame) {
    const TwCapture before = wwFrame(0x102030);
    WwScript script({{before, 1}}, 5);
    std::string why;
    EXPECT_FALSE(test::twSettledChange(script.watch(), before, {}, std::nullopt, why));
    EXPECT_NE(why.find("the program ended"), std::string::npos) << why;
    script.turns = 0;
    EXPECT_FALSE(test::twSettledOn(script.watch(), wwFrame(0), {}, why));
    EXPECT_NE(why.find("the program ended"), std::string::npos) << why;
}

}  // namespace
}  // namespace kestrin
