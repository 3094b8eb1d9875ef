// Helpers of the real-window tests of the built program: the known pixels of
// a 320 × 200 frame, the title flow rebuilt in the test process (the mirror
// whose frames the window must show), and one run of the program whose
// windows are found, focused and driven with real X input, and whose frames
// are read back from the virtual server's framebuffer.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "data/game_installation.h"
#include "front/title_flow.h"
#include "graphics/indexed_frame.h"
#include "saves/save_signature.h"
#include "support/app/process.h"
#include "support/app/x_input.h"
#include "support/host/scoped_env.h"
#include "support/platform/real_window.h"

namespace kestrin {

class VornAssetSource;
class VornFontFormat;

namespace test {

struct TwPixel {
    int x, y;
    std::uint32_t rgb;
};

struct TwRect {
    int x1, y1, x2, y2;  // inclusive
    bool contains(int x, int y) const { return x1 <= x && x <= x2 && y1 <= y && y <= y2; }
};

// 0xRRGGBB of a frame pixel.
std::uint32_t twFrameRgb(const IndexedFrame& frame, int x, int y);

// A pixel whose eight neighbours share its colour: scaled to the window it
// covers a whole block, so rounding of the placement cannot move it.
bool twInterior(const IndexedFrame& frame, int x, int y);

// The known pixels of a frame: a grid over the whole picture, and the pixels
// that differ from `before` (when given), so a screen change is seen where it
// happens. The title animation's corner and `skip` are left out: the corner
// shows the animation step of the moment, which the mirror cannot know.
std::vector<TwPixel> twKnownPixels(const IndexedFrame& frame, const IndexedFrame* before = nullptr,
                                   std::optional<TwRect> skip = std::nullopt);

// The title flow the program runs, built again in this process over the same
// installation and slot folder, and fed the same input; its canvas is what
// the window must show (at full fade).
class TwMirror {
public:
    TwMirror(const GameInstallation& installation, const std::filesystem::path& protectedFolder);
    ~TwMirror();
    TwMirror(TwMirror&&) noexcept;

    const IndexedFrame& frame() const { return flow_->canvas; }
    VornTitleFlow::Screen screen() const { return flow_->screen; }
    const std::filesystem::path& slotDirectory() const { return slotDirectory_; }

    // The centre of the button that `key` fires on the current screen.
    std::optional<std::pair<int, int>> button(std::uint32_t key) const;

    void key(std::uint32_t code) { act(DialogKeyAction{code}); }
    void type(const std::string& text) { act(TextInputAction{text}); }

private:
    void present();
    // Presents the canvas and runs the timers until the flow takes input.
    void open();
    void act(const InputAction& action);

    GameInstallation installation_;
    std::filesystem::path fallbackRoot_;
    std::filesystem::path slotDirectory_;
    VornSaveResourceSignature fingerprint_;
    std::unique_ptr<VornAssetSource> assets_;
    std::unique_ptr<VornFontFormat> font_;
    std::unique_ptr<VornTitleFlow> flow_;
    std::uint64_t now_ = 0;
};

struct TwWindow : XWindowPlace {
    std::string name;
};

// The window title the title host gives its window.
inline constexpr const char* kTwTitleName = "Kestrin";

// Where the game's view shows the border picture ("back.raw"): its colours
// 200 to 203 in the game palette ("kv4.pal", 6-bit components widened × 4),
// or the stone of the playable installation's own backdrop.
bool twShowsGameBorder(const ScreenImage& screen, const TwWindow& window);

// A whole 320 × 200 frame read back from the screen (0xRRGGBB, row by row),
// each pixel at its 4:3 place in the window.
struct TwCapture {
    std::vector<std::uint32_t> pixels;
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * 320 + x)]; }
    bool operator==(const TwCapture&) const = default;
};

// Writes `capture` as a binary PPM picture, for a person to look at.
void twWritePicture(const TwCapture& capture, const std::filesystem::path& file);

// Where two captures differ, outside `masks`: how many pixels and the first few.
std::string twDifference(const TwCapture& a, const TwCapture& b, const std::vector<TwRect>& masks = {});

// Whether two captures differ outside `masks`, and inside `area` when given.
bool twDiffers(const TwCapture& a, const TwCapture& b, const std::vector<TwRect>& masks = {},
               const std::optional<TwRect>& area = std::nullopt);

// How many turns of its frame loop the program must go through before what
// it was sent counts as taken in, and a frame as held still (see
// BackgroundProcess::mainThreadTurns). A loop at rest turns at least once a
// DOS tick; a few of the counted waits may fall inside one turn.
inline constexpr std::uint64_t kTwTurns = 10;
// How long a frame must hold at the least to count as held still.
inline constexpr std::chrono::milliseconds kTwQuiet{1200};

// What the waits for a frame below look at: the whole frame now (none when
// the screen cannot be read) and the program's turns (see
// BackgroundProcess::mainThreadTurns; none once it has ended).
struct TwScreenWatch {
    std::function<std::optional<TwCapture>()> capture;
    std::function<std::optional<std::uint64_t>()> turns;
};

// The frame once it holds still: the same outside `masks` while at least
// `quiet` passed and the program went through kTwTurns turns of its loop;
// none, with the reason in `why`, when the program ended or the frame never
// settled within 90 seconds.
std::optional<TwCapture> twSettled(const TwScreenWatch& watch, const std::vector<TwRect>& masks,
                                   std::chrono::milliseconds quiet, std::string& why);

// The frame once the key just pressed has shown its lasting change: it
// differs from `before` (outside `masks`, and inside `area` when given) and
// holds still so. A key that first flashes its button puts the frame before
// it back until its work is done (a save writes its file first), and on a
// busy machine that frame may hold still meanwhile: it is not the change,
// and the wait goes on. None, with the reason in `why`, when no such frame
// came within 60 seconds (or the frame never settled).
std::optional<TwCapture> twSettledChange(const TwScreenWatch& watch, const TwCapture& before,
                                         const std::vector<TwRect>& masks, const std::optional<TwRect>& area,
                                         std::string& why);

// The frame once the screen shows `end` (outside `within`) and holds it
// still: frames that pass on the way (a portrait's sparkle, a fight's
// rounds) are not the end, however long one of them holds. None, with the
// reason in `why`, when it did not come within 60 seconds (or the frame
// never settled).
std::optional<TwCapture> twSettledOn(const TwScreenWatch& watch, const TwCapture& end,
                                     const std::vector<TwRect>& within, std::string& why);

// One run of the program and its windows. Nothing here waits for a fixed
// time to decide a result: it waits for what the screen shows, and for the
// program's own progress, which a busy machine slows down but cannot fake.
class TwProgram {
public:
    // `program <arguments...>` (named "kestrin"), printing to a file of
    // `root` named after `label`.
    TwProgram(const std::filesystem::path& program, const std::filesystem::path& root,
              const std::vector<std::string>& arguments, const std::string& label);
    // Fails the test when what the program printed tells of an X error
    // other than one about a window already known gone: a fault of its own.
    ~TwProgram();

    // The end of what the program printed (a session prints long reports).
    std::string output() const;
    // All of it.
    std::string wholeOutput() const;
    std::optional<int> waitForExit(std::chrono::milliseconds timeout) { return process_.waitFor(timeout); }
    bool running() { return process_.running(); }
    const TwWindow& window() const { return window_; }

    // Waits for the program's visible title window ("Kestrin"), then
    // focuses it and parks the pointer outside it, where the loop draws no
    // cursor.
    bool findTitle();
    // Waits for a visible window of the program that shows the game's view
    // (the session may keep the title's window or open its own).
    bool findGame();

    // Waits until the program went through `turns` more turns of its loop,
    // for at most 60 seconds: input sent before has been taken in, and a
    // frame seen on the screen has been handed over as presented. False
    // when it ended or did not get on.
    bool getsOn(std::uint64_t turns = kTwTurns) { return process_.getsOn(turns, std::chrono::seconds(60)); }

    // Waits until every pixel shows; on a timeout says what the last screen held.
    ::testing::AssertionResult shows(const std::vector<TwPixel>& pixels, const std::string& what);
    // Waits until the frame rectangle shows something other than `before`.
    ::testing::AssertionResult changesFrom(const std::vector<std::uint32_t>& before, const TwRect& rect);
    std::vector<std::uint32_t> region(const TwRect& rect) const;

    // The whole frame now; none when the screen cannot be read.
    std::optional<TwCapture> capture() const;
    // twSettled, twSettledChange and twSettledOn on this program's screen.
    std::optional<TwCapture> settled(const std::vector<TwRect>& masks = {},
                                     std::chrono::milliseconds quiet = kTwQuiet) {
        return twSettled(watch(), masks, quiet, unsettled_);
    }
    std::optional<TwCapture> settledChange(const TwCapture& before, const std::vector<TwRect>& masks = {},
                                           const std::optional<TwRect>& area = std::nullopt) {
        return twSettledChange(watch(), before, masks, area, unsettled_);
    }
    std::optional<TwCapture> settledOn(const TwCapture& end, const std::vector<TwRect>& within = {}) {
        return twSettledOn(watch(), end, within, unsettled_);
    }
    // Why the last settled(), settledChange() or settledOn() found no frame.
    const std::string& unsettled() const { return unsettled_; }

    // Waits until `condition` holds (a file the program writes, a line of
    // its log), for at most 60 seconds; false when it did not or the
    // program ended first.
    bool waitsFor(const std::function<bool()>& condition);

    // Presses the keys in turn; see getsOn and shows or changesFrom for
    // knowing that they were taken.
    void keys(const std::vector<std::string>& names);
    // A left click on a frame point, then the pointer leaves the window again.
    bool click(int fx, int fy);
    // The left button pressed over a frame point and held there until
    // letGo(), which lets it up and takes the pointer out of the window again.
    bool holdButton(int fx, int fy);
    void letGo();

private:
    template <class Accept>
    bool findWindow(const Accept& accept);
    TwScreenWatch watch();
    // The pointer over a frame point, once the loop has seen it there.
    bool pointAt(int fx, int fy);
    // The screen corner farthest from the (centred) window.
    void parkPointer() const;
    std::optional<std::pair<int, int>> screenPoint(int fx, int fy) const;
    std::uint32_t pixel(const ScreenImage& screen, int fx, int fy) const;
    // The screen now, read into screen_; false when it cannot be read.
    bool readScreen() const;
    // The screen point of every frame pixel, row by row ((-1, -1) where the
    // frame pixel shows nowhere): mapped once for each place of the window
    // and kept until the window moves or changes size, so that reading the
    // whole frame looks each pixel up instead of mapping it.
    const std::vector<std::pair<int, int>>& framePoints() const;

    std::filesystem::path output_;
    BackgroundProcess process_;
    TwWindow window_;
    std::string unsettled_;
    mutable ScreenImage screen_;
    mutable std::vector<std::pair<int, int>> framePoints_;
    mutable XWindowPlace framePointsPlace_;
};

// A real-window child test on the playable installation: a private player
// environment whose player directory, log and settings files lie in its own
// folder, and the installation written to `game` with a digital sound device
// that cannot run the digital program, so that the title comes first,
// without the start-up intro.
class TwPlayableChild : public ::testing::Test {
protected:
    void SetUp() override;

    PlayerEnvironment env;
    std::filesystem::path game = env.root() / "game";
    std::filesystem::path log = env.root() / "kestrin.log";
    GameInstallation installation;
};

// The title picture's colour (index 40 of the title fixture's palette, 6-bit
// (40, 10, 23) widened × 4) at full fade: pins the mirror's own output.
inline constexpr std::uint32_t kTwTitleBackground = 0xA0285C;

// The title faded in, then the menu (a key on the window and the mirror).
::testing::AssertionResult twToMenu(TwProgram& program, TwMirror& expected);

// One key on the window and on the mirror; the window must show the
// mirror's new frame where it differs from the old one and on the grid, and
// the program must then have got on with it, ready for the next key.
::testing::AssertionResult twPress(TwProgram& program, TwMirror& expected, const std::string& key,
                                   std::uint32_t code, const std::string& what);

// From the title picture, a new game named "Ab" in slot 2 on the easier
// difficulty, the keys given on the window and on the mirror, until the
// game's view shows and the new game's first save is in its slot.
::testing::AssertionResult twNewGameAb(TwProgram& program, TwMirror& expected);

}  // namespace test
}  // namespace kestrin
