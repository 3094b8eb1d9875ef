// Picture presentation on SDL's software renderer in a headless window: the
// 4:3 placement and palette of a presented frame read back from the window,
// the CRT fallback message, the texture limit, and the caption image.
#include "platform/picture_presenter.h"
#include "platform/sdl_window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "graphics/fonts/system_fonts.h"
#include "platform/frame_upload.h"
#include "platform/sdl_controller.h"
#include "platform/sdl_crt_filter.h"
#include "platform/window_placement.h"

namespace kestrin {
namespace {

// Left half palette index 1 (red 200), right half index 2 (blue 150).
IndexedFrame halves() {
    IndexedFrame frame(320, 200);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) frame.pixels[static_cast<std::size_t>(y) * 320 + x] = x < 160 ? 1 : 2;
    }
    frame.palette[3] = 200;
    frame.palette[8] = 150;
    return frame;
}

class PicturePresentationTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!SDL_getenv("SDL_VIDEODRIVER")) SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window_ = SDL_CreateWindow("t", 0, 0, 1280, 800, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
        ASSERT_NE(renderer_, nullptr) << SDL_GetError();
        placementMemory().current = WindowPlacement{};
    }
    void TearDown() override {
        presenter_.reset();
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (window_) SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        placementMemory().current = WindowPlacement{};
    }

    SdlPicturePresenter& make(PictureAspect aspect) {
        return make(aspect, [] { return std::uint64_t{5'000'000'000}; });
    }
    // A presenter on a clock the test moves, with the two halves uploaded;
    // labels go where `labelPlace` says, when it is given.
    SdlPicturePresenter& make(PictureAspect aspect, std::function<std::uint64_t()> clock,
                              std::function<FramePoint(int, int)> labelPlace = {}) {
        SdlPicturePresenter::Setup setup;
        setup.window = window_;
        setup.renderer = renderer_;
        setup.frameWidth = 320;
        setup.frameHeight = 200;
        setup.aspect = aspect;
        setup.clock = std::move(clock);
        setup.labelPlace = std::move(labelPlace);
        presenter_ = std::make_unique<SdlPicturePresenter>(setup);
        EXPECT_TRUE(presenter_->createFrameTexture());
        EXPECT_TRUE(presenter_->upload(halves()));
        return *presenter_;
    }

    std::uint32_t pixelAt(int x, int y) {
        std::uint32_t value = 0;
        const SDL_Rect one{x, y, 1, 1};
        EXPECT_EQ(SDL_RenderReadPixels(renderer_, &one, SDL_PIXELFORMAT_ARGB8888, &value, 4), 0) << SDL_GetError();
        return value & 0x00FFFFFFu;
    }

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::unique_ptr<SdlPicturePresenter> presenter_;
};

TEST_F(PicturePresentationTest, fourByThreeCentresThePictureWithPaletteColours) {
    make(PictureAspect::FourByThree).present();
    // 1280 × 800 output: the picture rectangle is (107, 0, 1066, 800).
    EXPECT_EQ(pixelAt(50, 400), 0x000000u);
    EXPECT_EQ(pixelAt(105, 400), 0x000000u);
    EXPECT_EQ(pixelAt(110, 10), 0xC80000u);
    EXPECT_EQ(pixelAt(600, 790), 0xC80000u);
    EXPECT_EQ(pixelAt(700, 10), 0x000096u);
    EXPECT_EQ(pixelAt(1170, 400), 0x000096u);
    EXPECT_EQ(pixelAt(1175, 400), 0x000000u);
}

TEST_F(PicturePresentationTest, squarePixelsCoverTheLogicalArea) {
    ASSERT_EQ(SDL_RenderSetLogicalSize(renderer_, 320, 200), 0);
    ASSERT_EQ(SDL_RenderSetIntegerScale(renderer_, SDL_TRUE), 0);
    make(PictureAspect::Square).present();
    ASSERT_EQ(SDL_RenderSetLogicalSize(renderer_, 0, 0), 0);
    // Integer scale 4 of 320 × 200 in 1280 × 800 fills the whole window.
    EXPECT_EQ(pixelAt(0, 0), 0xC80000u);
    EXPECT_EQ(pixelAt(639, 799), 0xC80000u);
    EXPECT_EQ(pixelAt(640, 0), 0x000096u);
}

TEST_F(PicturePresentationTest, crtOnAPlainRendererFallsBackAndSaysSoOncePerChoice) {
    SdlPicturePresenter& presenter = make(PictureAspect::FourByThree);
    placementMemory().current.filter = PictureFilter::CrtVga;
    testing::internal::CaptureStderr();
    presenter.present();
    presenter.present();
    const std::string first = testing::internal::GetCapturedStderr();
    EXPECT_EQ(first, "CRT unavailable: Desktop OpenGL is unavailable. Showing the unfiltered picture.\n");
    EXPECT_EQ(presenter.crtFilter().failure(), "Desktop OpenGL is unavailable");
    EXPECT_EQ(pixelAt(110, 10), 0xC80000u);  // plain picture drawn

    placementMemory().current.filter = PictureFilter::CrtPhosphor;
    testing::internal::CaptureStderr();
    presenter.present();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "CRT unavailable: Desktop OpenGL is unavailable. Showing the unfiltered picture.\n");
    EXPECT_EQ(placementMemory().current.filter, PictureFilter::CrtPhosphor);

    // A device reset clears the failure: the next CRT attempt reports again.
    presenter.recover(SDL_RENDER_DEVICE_RESET);
    EXPECT_EQ(presenter.crtFilter().failure(), "");
    testing::internal::CaptureStderr();
    presenter.present();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "CRT unavailable: Desktop OpenGL is unavailable. Showing the unfiltered picture.\n");
    EXPECT_EQ(pixelAt(700, 10), 0x000096u);  // the last upload survived the reset
}

TEST_F(PicturePresentationTest, textureLimitBelowTheFrameStopsTheRun) {
    SdlPicturePresenter& presenter = make(PictureAspect::FourByThree);
    presenter.setTextureLimits(0, 150);
    try {
        presenter.present();
        FAIL() << "present must throw";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Renderer texture limit is smaller than the frame");
    }
}

// The controller's pointer stick and trigger, fed through SDL's queue into
// the controller's event watch, with the mouse outside the hidden window.
class ControllerPointerTest : public PicturePresentationTest {
protected:
    void SetUp() override {
        PicturePresentationTest::SetUp();
        SdlController& controller = SdlController::instance();
        controller.configure(true);
        ASSERT_TRUE(controller.enabled());
        controller.pointer = ControllerPointer{};
        controller.virtualClick = VirtualClick{};
        controller.takeClicks();
        makePointerPresenter();
    }
    // A 4:3 presenter on the test's clock that follows the controller's pointer.
    void makePointerPresenter() {
        SdlPicturePresenter::Setup setup;
        setup.window = window_;
        setup.renderer = renderer_;
        setup.frameWidth = 320;
        setup.frameHeight = 200;
        setup.controllerEnabled = true;
        setup.clock = [this] { return now_; };
        presenter_ = std::make_unique<SdlPicturePresenter>(setup);
        ASSERT_TRUE(presenter_->createFrameTexture());
    }
    void TearDown() override {
        stick(0, 0);
        SdlController::instance().releaseAll();
        SdlController::instance().configure(false);
        SdlController::instance().pointer = ControllerPointer{};
        SdlController::instance().virtualClick = VirtualClick{};
        PicturePresentationTest::TearDown();
    }

    static void axis(int which, Sint16 value) {
        SDL_Event event{};
        event.type = SDL_CONTROLLERAXISMOTION;
        event.caxis.axis = static_cast<Uint8>(which);
        event.caxis.value = value;
        SDL_PushEvent(&event);
    }
    static void stick(Sint16 x, Sint16 y) {
        axis(SDL_CONTROLLER_AXIS_RIGHTX, x);
        axis(SDL_CONTROLLER_AXIS_RIGHTY, y);
    }
    static void trigger(bool held) { axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, held ? 30000 : 0); }

    // Mouse button events the presenter queued, as "down x,y" / "up x,y".
    static std::vector<std::string> clicks() {
        std::vector<std::string> sent;
        SDL_Event event;
        while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP) == 1) {
            EXPECT_EQ(event.button.button, SDL_BUTTON_LEFT);
            sent.push_back(std::string(event.type == SDL_MOUSEBUTTONDOWN ? "down " : "up ") +
                           std::to_string(event.button.x) + "," + std::to_string(event.button.y));
        }
        return sent;
    }

    std::string windowPoint(int fx, int fy) const {
        int winW = 0, winH = 0, outW = 0, outH = 0;
        SDL_GetWindowSize(window_, &winW, &winH);
        SDL_GetRendererOutputSize(renderer_, &outW, &outH);
        const auto at = frameToWindow(fx, fy, winW, winH, outW, outH, 320, 200, PictureAspect::FourByThree);
        return at ? std::to_string(at->x) + "," + std::to_string(at->y) : "none";
    }

    std::uint64_t now_ = 10'000'000'000;
};

TEST_F(ControllerPointerTest, stickBeyondTheDeadZoneTakesOverAndMovesAtItsSpeed) {
    const ControllerPointer& pointer = SdlController::instance().pointer;
    stick(8000, -8000);  // inside the dead zone
    presenter_->updatePointer();
    EXPECT_FALSE(pointer.active);
    EXPECT_FALSE(pointer.positioned);

    stick(32767, 0);
    presenter_->updatePointer();  // takes over at the frame centre, no move yet
    EXPECT_TRUE(pointer.active);
    EXPECT_DOUBLE_EQ(pointer.x, 160.0);
    EXPECT_DOUBLE_EQ(pointer.y, 100.0);
    now_ += 500'000'000;
    presenter_->updatePointer();  // full deflection: 200 frame pixels a second
    EXPECT_DOUBLE_EQ(pointer.x, 260.0);
    EXPECT_DOUBLE_EQ(pointer.y, 100.0);
    now_ += 2'000'000'000;
    presenter_->updatePointer();  // held at the frame's edge
    EXPECT_DOUBLE_EQ(pointer.x, 319.0);

    // Mouse motion hands the cursor back; the position is kept.
    presenter_->releasePointer();
    EXPECT_FALSE(pointer.active);
    stick(0, -32767);
    presenter_->updatePointer();
    EXPECT_TRUE(pointer.active);
    EXPECT_DOUBLE_EQ(pointer.x, 319.0);
    EXPECT_DOUBLE_EQ(pointer.y, 100.0);
}

TEST_F(ControllerPointerTest, triggerClicksGoWhereThePressWent) {
    // While the pointer is off and the mouse is outside, a press only wakes
    // the pointer; its release is skipped too, as no press was sent.
    trigger(true);
    trigger(false);
    presenter_->sendControllerClicks();
    EXPECT_TRUE(clicks().empty());
    EXPECT_TRUE(SdlController::instance().pointer.active);

    trigger(true);
    presenter_->sendControllerClicks();
    const std::string pressedAt = windowPoint(160, 100);
    EXPECT_EQ(clicks(), std::vector<std::string>{"down " + pressedAt});

    // The pointer moves while the trigger is held; the release still goes to
    // the press's position.
    stick(32767, 32767);
    presenter_->updatePointer();
    now_ += 250'000'000;
    presenter_->updatePointer();
    EXPECT_NE(windowPoint(static_cast<int>(SdlController::instance().pointer.x), 100), pressedAt);
    trigger(false);
    presenter_->sendControllerClicks();
    EXPECT_EQ(clicks(), std::vector<std::string>{"up " + pressedAt});
}

// A window of any size takes a presentation: one too small for any 4:3
// picture (a width of 1 leaves a picture of no height) shows black, one of
// a pixel or two shows what fits, and the picture comes back whole once the
// window has a size again. Each size is presented plain, and then with the
// cursor, a label and the CRT filter chosen, which draw over the picture or
// in its place.
TEST_F(ControllerPointerTest, aWindowOfAnySizeShowsWhatFitsAndThePictureComesBack) {
    IndexedFrame cursor(16, 16);
    for (std::uint8_t& pixel : cursor.pixels) pixel = 3;
    cursor.palette[9] = 255;  // index 3: white
    presenter_->setCursor(cursor);
    ASSERT_TRUE(presenter_->upload(halves()));
    // A renderer's limit that allows a picture of a few thousand pixels.
    presenter_->setTextureLimits(8192, 8192);
    ControllerPointer& pointer = SdlController::instance().pointer;
    const struct {
        int w, h;
        PictureRect picture;  // where the picture shows; none: all black
    } cases[] = {
        {1, 300, {}},
        {1, 1, {}},
        {300, 1, {149, 0, 1, 1}},
        {2, 1, {0, 0, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        for (const PictureFilter filter : {PictureFilter::Off, PictureFilter::CrtVga}) {
            SCOPED_TRACE(pictureFilterName(filter));
            const bool overlaid = filter != PictureFilter::Off;
            placementMemory().current.filter = filter;
            pointer.active = overlaid;
            pointer.x = pointer.y = 0;
            if (overlaid) presenter_->showLabel("Filter: CRT VGA");
            SDL_SetWindowSize(window_, c.w, c.h);
            int outW = 0, outH = 0;
            ASSERT_EQ(SDL_GetRendererOutputSize(renderer_, &outW, &outH), 0) << SDL_GetError();
            ASSERT_EQ(outW, c.w);
            ASSERT_EQ(outH, c.h);
            EXPECT_TRUE(presenter_->presentationDue());
            testing::internal::CaptureStderr();
            EXPECT_NO_THROW(presenter_->present());
            // The filter could not start: its own label is new, drawn once more.
            if (overlaid && presenter_->presentationDue()) {
                EXPECT_NO_THROW(presenter_->present());
            }
            testing::internal::GetCapturedStderr();
            EXPECT_FALSE(presenter_->presentationDue()) << "nothing new to draw";
            for (int y = 0; y < c.h; ++y) {
                for (int x = 0; x < c.w; ++x) {
                    const bool inside = x >= c.picture.x && x < c.picture.x + c.picture.w && y >= c.picture.y &&
                                        y < c.picture.y + c.picture.h;
                    if (inside) {
                        EXPECT_NE(pixelAt(x, y), 0u) << x << "," << y << " shows nothing of the picture";
                    } else {
                        EXPECT_EQ(pixelAt(x, y), 0u) << x << "," << y << " lies outside the picture";
                    }
                }
            }
            now_ += 3'000'000'000;  // past the labels
        }
        // Back to a size the picture fills: 640 × 480 is all picture.
        placementMemory().current.filter = PictureFilter::Off;
        pointer.active = false;
        SDL_SetWindowSize(window_, 640, 480);
        EXPECT_TRUE(presenter_->presentationDue());
        EXPECT_NO_THROW(presenter_->present());
        EXPECT_EQ(pixelAt(0, 0), 0xC80000u);
        EXPECT_EQ(pixelAt(319, 479), 0xC80000u);
        EXPECT_EQ(pixelAt(320, 0), 0x000096u);
        EXPECT_EQ(pixelAt(639, 479), 0x000096u);
    }
}

// How the label changes between the two presentations of a redraw case.
enum class PrLabel { None, Appears, Stays, Ends, Shortens };

// One change between a whole drawing of the picture and the next
// presentation, and the frame pixels the picture target must enlarge again
// for it: the frame's changed area and the overlays' places before and after.
struct PrRedrawCase {
    const char* what;
    std::optional<FramePoint> cursorBefore;
    std::optional<FramePoint> cursorAfter;
    PrLabel label = PrLabel::None;
    std::vector<FrameArea> uploads;  // painted and uploaded one at a time
    FrameArea redrawn;
    bool windowGrows = false;
};

std::string prArea(const FrameArea& area) {
    if (area.w <= 0 || area.h <= 0) return "nothing";
    return std::to_string(area.w) + "x" + std::to_string(area.h) + " at " + std::to_string(area.x) + "," +
           std::to_string(area.y);
}

// The target enlarges again only what changed since it was drawn. Each case
// draws its first picture whole, changes it and presents again: the window
// must then show what a whole redraw shows (no old cursor, label or pixel
// left anywhere, the new ones there). A second run of the case swaps the
// frame texture for a marker colour behind the presenter's back before the
// second presentation: the marker shows through exactly where the target
// was drawn again.
TEST_F(ControllerPointerTest, aPartialRedrawShowsWhatAWholeRedrawShowsAndRedrawsOnlyWhatChanged) {
    // A 16 × 16 cursor with a clear edge all round, so that the marker shows
    // on every side of a redrawn cursor place: a white diagonal over green.
    IndexedFrame cursor(16, 16);
    for (int y = 1; y < 15; ++y) {
        for (int x = 1; x <= y; ++x) cursor.pixels[static_cast<std::size_t>(y) * 16 + x] = x == y ? 3 : 4;
    }
    cursor.palette[9] = 255;  // index 3: white
    cursor.palette[10] = 255;
    cursor.palette[11] = 255;
    cursor.palette[13] = 90;  // index 4: green
    const char* const longText = "Filter: CRT VGA";
    const char* const shortText = "Filter: off";
    const LabelImage longLabel = pictureFilterLabelImage(longText);
    const LabelImage shortLabel = pictureFilterLabelImage(shortText);
    ASSERT_GT(longLabel.width, shortLabel.width + 8);
    const FrameArea labelPlace{4, 4, longLabel.width, longLabel.height};

    ControllerPointer& pointer = SdlController::instance().pointer;
    const auto point = [&](const std::optional<FramePoint>& at) {
        pointer.active = at.has_value();
        if (at) pointer.x = at->x, pointer.y = at->y;
    };
    const auto window = [&] {
        int outW = 0, outH = 0;
        EXPECT_EQ(SDL_GetRendererOutputSize(renderer_, &outW, &outH), 0);
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(outW) * outH);
        EXPECT_EQ(SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), outW * 4), 0);
        return pixels;
    };
    // The window after the case's second presentation; with `marked`, the
    // frame texture holds the marker colour for it.
    const auto run = [&](const PrRedrawCase& c, bool marked) {
        now_ = 10'000'000'000;
        SDL_SetWindowSize(window_, 1280, 800);
        makePointerPresenter();
        presenter_->setCursor(cursor);
        IndexedFrame frame = halves();
        EXPECT_TRUE(presenter_->upload(frame));
        point(c.cursorBefore);
        if (c.label == PrLabel::Stays || c.label == PrLabel::Ends || c.label == PrLabel::Shortens) {
            presenter_->showLabel(longText);
        }
        presenter_->present();

        for (const FrameArea& area : c.uploads) {
            for (int y = area.y; y < area.y + area.h; ++y) {
                for (int x = area.x; x < area.x + area.w; ++x) frame.pixels[static_cast<std::size_t>(y) * 320 + x] = 5;
            }
            EXPECT_TRUE(presenter_->upload(frame));
        }
        point(c.cursorAfter);
        if (c.label == PrLabel::Appears) presenter_->showLabel(longText);
        if (c.label == PrLabel::Shortens) presenter_->showLabel(shortText);
        if (c.label == PrLabel::Ends) now_ += 2'000'000'000;
        if (c.windowGrows) SDL_SetWindowSize(window_, 1600, 1000);
        if (marked) {
            const std::vector<std::uint32_t> marker(320 * 200, 0xFF00FF00u);
            EXPECT_EQ(SDL_UpdateTexture(presenter_->frameTexture(), nullptr, marker.data(), 320 * 4), 0);
        }
        presenter_->present();
        return window();
    };
    // The frame pixels whose centres differ between the two windows.
    const auto differingFramePixels = [&](const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
        int outW = 0, outH = 0;
        EXPECT_EQ(SDL_GetRendererOutputSize(renderer_, &outW, &outH), 0);
        const PictureRect picture = pictureRect(outW, outH, 320, 200, PictureAspect::FourByThree);
        FrameArea differ;
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 320; ++x) {
                const std::size_t at = static_cast<std::size_t>(picture.y + (2 * y + 1) * picture.h / 400) * outW +
                                       picture.x + (2 * x + 1) * picture.w / 640;
                if (a[at] != b[at]) differ = uniteFrameAreas(differ, FrameArea{x, y, 1, 1});
            }
        }
        return differ;
    };

    const FramePoint middle{150, 90};
    const FramePoint lowerLeft{40, 150};
    const PrRedrawCase cases[] = {
        {"nothing changes and nothing overlays the frame", std::nullopt, std::nullopt, PrLabel::None, {}, {}},
        {"the cursor moves", middle, lowerLeft, PrLabel::None, {}, {40, 90, 126, 76}},
        {"the cursor appears", std::nullopt, lowerLeft, PrLabel::None, {}, {40, 150, 16, 16}},
        {"the cursor goes", middle, std::nullopt, PrLabel::None, {}, {150, 90, 16, 16}},
        {"the frame changes beside a still cursor", middle, middle, PrLabel::None, {{250, 20, 3, 5}},
         {150, 20, 103, 86}},
        // An animated screen under a moving mouse: the old cursor lies
        // outside the changed area and the new cursor's place.
        {"the frame changes where the cursor moves to", middle, lowerLeft, PrLabel::None, {{42, 152, 4, 4}},
         {40, 90, 126, 76}},
        {"the frame changes twice before one presentation", std::nullopt, std::nullopt, PrLabel::None,
         {{10, 10, 2, 2}, {30, 40, 2, 2}}, {10, 10, 22, 32}},
        {"the frame changes as the cursor goes", middle, std::nullopt, PrLabel::None, {{10, 180, 2, 2}},
         {10, 90, 156, 92}},
        {"the frame changes as the cursor appears", std::nullopt, middle, PrLabel::None, {{10, 180, 2, 2}},
         {10, 90, 156, 92}},
        {"a label appears", std::nullopt, std::nullopt, PrLabel::Appears, {}, labelPlace},
        {"the label ends", std::nullopt, std::nullopt, PrLabel::Ends, {}, labelPlace},
        {"the label ends as the frame changes", std::nullopt, std::nullopt, PrLabel::Ends, {{200, 150, 2, 2}},
         {4, 4, 198, 148}},
        {"the cursor crosses a label that stays", middle, FramePoint{8, 6}, PrLabel::Stays, {},
         uniteFrameAreas(labelPlace, {8, 6, 158, 100})},
        // Another filter chosen while the frame animates: the longer label's
        // end lies outside the changed area and the shorter label.
        {"a shorter label replaces a longer one as the frame changes", std::nullopt, std::nullopt,
         PrLabel::Shortens, {{6, 28, 2, 2}}, uniteFrameAreas(labelPlace, {6, 28, 2, 2})},
        {"the cursor moves past the frame's corner", middle, FramePoint{310, 195}, PrLabel::None, {},
         {150, 90, 170, 110}},
        // A new output size needs a target of another size, drawn whole.
        {"the window grows", middle, middle, PrLabel::None, {}, {0, 0, 320, 200}, true},
    };
    for (const PrRedrawCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::uint32_t> partial = run(c, false);
        presenter_->recover(SDL_RENDER_TARGETS_RESET);
        presenter_->present();
        const std::vector<std::uint32_t> whole = window();
        std::size_t differ = 0;
        for (std::size_t i = 0; i < whole.size(); ++i) differ += partial[i] != whole[i];
        EXPECT_EQ(differ, 0u) << "window pixels that differ from a whole redraw, over the frame pixels "
                              << prArea(differingFramePixels(partial, whole));
        EXPECT_EQ(prArea(differingFramePixels(partial, run(c, true))), prArea(c.redrawn)) << "what was drawn again";
    }
}

TEST_F(PicturePresentationTest, labelShowsForTwoSecondsAndSurvivesARendererReset) {
    std::uint64_t now = 10'000'000'000;
    make(PictureAspect::FourByThree, [&now] { return now; });
    ASSERT_FALSE(HasFailure());
    // Frame point (60, 10) lies inside a label drawn from (4, 4); in the
    // 1280 × 800 output it is at (307, 40), on the red half.
    const auto labelled = [this] { return pixelAt(307, 40) != 0xC80000u; };
    presenter_->present();
    EXPECT_FALSE(labelled());

    presenter_->showLabel("Filter: CRT VGA");
    presenter_->present();
    EXPECT_TRUE(labelled());
    // A device reset rebuilds the textures; the label keeps its deadline and
    // the frame comes back without a new upload.
    presenter_->recover(SDL_RENDER_DEVICE_RESET);
    now += 1'900'000'000;
    presenter_->present();
    EXPECT_TRUE(labelled());
    EXPECT_EQ(pixelAt(700, 400), 0x000096u);
    now += 100'000'000;  // two seconds after it was shown
    presenter_->present();
    EXPECT_FALSE(labelled());
    EXPECT_EQ(pixelAt(307, 40), 0xC80000u);
}

// A screen that says where its captions fit gets them there, asked with
// the label's size, and the top left corner keeps the picture.
TEST_F(PicturePresentationTest, aLabelGoesWhereTheScreenPlacesIt) {
    std::vector<std::pair<int, int>> asked;
    make(PictureAspect::FourByThree, [] { return std::uint64_t{5'000'000'000}; },
         [&asked](int width, int height) {
             asked.emplace_back(width, height);
             return FramePoint{200, 150};
         });
    ASSERT_FALSE(HasFailure());
    presenter_->showLabel("Filter: CRT VGA");
    presenter_->present();
    const LabelImage image = pictureFilterLabelImage("Filter: CRT VGA");
    EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{image.width, image.height}}));
    // Frame point (60, 10) is at (307, 40) of the 1280 × 800 output, (201,
    // 151) at (777, 604): the label's dark box over the blue half.
    EXPECT_EQ(pixelAt(307, 40), 0xC80000u);
    EXPECT_NE(pixelAt(777, 604), 0x000096u);
    EXPECT_EQ(pixelAt(777, 500), 0x000096u);
}

// The loop draws only when this says a presentation would show something
// new: each change of the picture must make it due, and nothing else.
TEST_F(PicturePresentationTest, presentationIsDueOnlyWhenThePictureWouldChange) {
    std::uint64_t now = 10'000'000'000;
    SdlPicturePresenter& presenter = make(PictureAspect::FourByThree, [&now] { return now; });
    ASSERT_FALSE(HasFailure());
    EXPECT_TRUE(presenter.presentationDue()) << "nothing drawn yet";
    presenter.present();
    EXPECT_FALSE(presenter.presentationDue());

    ASSERT_TRUE(presenter.upload(halves()));
    EXPECT_FALSE(presenter.presentationDue()) << "the same pixels again";
    IndexedFrame recoloured = halves();
    recoloured.palette[3] = 100;  // same indices, another colour
    ASSERT_TRUE(presenter.upload(recoloured));
    EXPECT_TRUE(presenter.presentationDue()) << "another palette";
    presenter.present();
    EXPECT_EQ(pixelAt(307, 40), 0x640000u);
    EXPECT_FALSE(presenter.presentationDue());

    presenter.damage();
    EXPECT_TRUE(presenter.presentationDue()) << "a window that lost its picture";
    presenter.present();
    presenter.recover(SDL_RENDER_TARGETS_RESET);
    EXPECT_TRUE(presenter.presentationDue()) << "a renderer reset";
    presenter.present();

    presenter.showLabel("Filter: off");
    EXPECT_TRUE(presenter.presentationDue()) << "a new label";
    presenter.present();
    now += 1'000'000'000;
    EXPECT_FALSE(presenter.presentationDue()) << "the label still shows";
    now += 1'000'000'000;
    EXPECT_TRUE(presenter.presentationDue()) << "the label's two seconds are over";
    presenter.present();
    EXPECT_EQ(pixelAt(307, 40), 0x640000u);
    EXPECT_FALSE(presenter.presentationDue());

    placementMemory().current.filter = PictureFilter::CrtVga;
    EXPECT_TRUE(presenter.presentationDue()) << "another filter";
    testing::internal::CaptureStderr();
    presenter.present();
    testing::internal::GetCapturedStderr();
    // The filter could not start: its label is new, and is drawn once more.
    if (presenter.presentationDue()) presenter.present();
    EXPECT_FALSE(presenter.presentationDue());
}

// The refusals of Alt+Enter fit the picture's width at their place.
TEST(PictureLabelImage, theFullscreenRefusalsFitThePicture) {
    for (const char* label : {kSdlNoWindowManagerLabel, kSdlFullscreenRefusedLabel}) {
        EXPECT_LE(4 + pictureFilterLabelImage(label).width, 320) << label;
    }
}

TEST(PictureLabelImage, boxesTheTextWithATwoPixelMargin) {
    EXPECT_EQ(pictureFilterLabelImage("").pixels.size(), 0u);
    EXPECT_EQ(pictureFilterLabelImage("").width, 0);

    const LabelImage image = pictureFilterLabelImage("W");
    if (!Graphics::g_sysfont) Graphics::create_g_sysfont();
    const int glyph = Graphics::g_sysfont->getCharWidth('W');
    ASSERT_EQ(image.width, glyph + 4);
    ASSERT_EQ(image.height, Graphics::g_sysfont->getFontHeight() + 4);
    ASSERT_EQ(image.pixels.size(), static_cast<std::size_t>(image.width) * image.height);
    int ink = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const std::uint32_t p = image.pixels[static_cast<std::size_t>(y) * image.width + x];
            const bool margin = x < 2 || y < 2 || x >= image.width - 2 || y >= image.height - 2;
            if (margin) {
                EXPECT_EQ(p, 0xE0101010u) << x << "," << y;
            }
            EXPECT_TRUE(p == 0xE0101010u || p == 0xFFF0F0F0u) << x << "," << y;
            ink += p == 0xFFF0F0F0u;
        }
    }
    EXPECT_GT(ink, 5);  // the glyph was drawn
}

TEST(FrameUpload, convertsEveryPixelThroughThePaletteOpaque) {
    IndexedFrame frame(3, 2);
    frame.pixels = {0, 1, 255, 255, 1, 0};
    frame.palette[0] = 1;
    frame.palette[1] = 2;
    frame.palette[2] = 3;
    frame.palette[3] = 0xAA;
    frame.palette[765] = 0xFF;
    frame.palette[767] = 0x10;
    std::vector<std::uint32_t> out;
    convertIndexedPixels(frame, out);
    EXPECT_EQ(out, (std::vector<std::uint32_t>{0xFF010203u, 0xFFAA0000u, 0xFFFF0010u, 0xFFFF0010u, 0xFFAA0000u,
                                              0xFF010203u}));
}

TEST(FrameUpload, blockAndTailPathsAgreeWithThePalette) {
    // 41 × 3 pixels: whole blocks of 16 and 8 plus a tail of single pixels.
    IndexedFrame frame(41, 3);
    std::uint32_t seed = 99;
    for (std::uint8_t& pixel : frame.pixels) {
        seed = seed * 1103515245u + 12345u;
        pixel = static_cast<std::uint8_t>(seed >> 16);
    }
    for (std::size_t i = 0; i < frame.palette.size(); ++i) frame.palette[i] = static_cast<std::uint8_t>(i * 13 + 5);
    std::vector<std::uint32_t> expected(frame.pixels.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const std::size_t at = std::size_t{frame.pixels[i]} * 3;
        expected[i] = 0xFF000000u | std::uint32_t{frame.palette[at]} << 16 | std::uint32_t{frame.palette[at + 1]} << 8 |
                      frame.palette[at + 2];
    }
    std::vector<std::uint32_t> resized;
    convertIndexedPixels(frame, resized);
    EXPECT_EQ(resized, expected);
    // The dispatching entry (AVX2 where present) and the portable path, which
    // the dispatcher never takes on an AVX2 machine. Buffers start poisoned so
    // a pixel a path skips cannot pass by chance.
    const struct {
        const char* path;
        void (*convert)(const IndexedFrame&, std::uint32_t*);
    } paths[] = {{"dispatched", convertIndexedPixels}, {"portable", convertIndexedPixelsScalar}};
    for (const auto& path : paths) {
        SCOPED_TRACE(path.path);
        std::vector<std::uint32_t> out(frame.pixels.size(), 0x12345678u);
        path.convert(frame, out.data());
        EXPECT_EQ(out, expected);
    }
}

TEST(FrameUpload, theChangedAreaBoundsEveryChangedPixelAndAreasUniteAndClip) {
    // A 6 × 4 picture; each case changes the listed pixels.
    const struct {
        const char* what;
        std::vector<FramePoint> changed;
        std::optional<FrameArea> area;
    } cases[] = {
        {"nothing", {}, std::nullopt},
        {"one pixel", {{3, 2}}, FrameArea{3, 2, 1, 1}},
        {"the corners", {{0, 0}, {5, 3}}, FrameArea{0, 0, 6, 4}},
        {"a column apart on other rows", {{4, 1}, {1, 2}}, FrameArea{1, 1, 4, 2}},
        {"the last column only", {{5, 0}, {5, 1}}, FrameArea{5, 0, 1, 2}},
        {"the first column of the last row", {{0, 3}}, FrameArea{0, 3, 1, 1}},
    };
    const std::vector<std::uint32_t> before(24, 0xFF000000u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint32_t> after = before;
        for (const FramePoint& p : c.changed) after[static_cast<std::size_t>(p.y) * 6 + p.x] = 0xFFFFFFFFu;
        EXPECT_EQ(changedFrameArea(before, after, 6, 4), c.area);
    }
    // Nothing known yet (a new texture): all of it.
    EXPECT_EQ(changedFrameArea({}, before, 6, 4), (FrameArea{0, 0, 6, 4}));
    EXPECT_EQ(uniteFrameAreas(FrameArea{}, FrameArea{2, 2, 1, 1}), (FrameArea{2, 2, 1, 1}));
    EXPECT_EQ(uniteFrameAreas(FrameArea{0, 1, 2, 2}, FrameArea{4, 0, 1, 1}), (FrameArea{0, 0, 5, 3}));
    // A cursor over the frame's corner keeps only its part inside.
    EXPECT_EQ(clipFrameArea(FrameArea{4, -2, 16, 16}, 6, 4), (FrameArea{4, 0, 2, 4}));
    EXPECT_EQ(clipFrameArea(FrameArea{6, 0, 3, 3}, 6, 4), FrameArea{});
}

}  // namespace
}  // namespace kestrin
