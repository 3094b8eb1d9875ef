// Picture presentation on SDL's software renderer in a headless window: the
// 4:3 placement and palette of a presented frame read back from the window,
// the CRT fallback message, the texture limit, and the caption image.
#include "platform/picture_presenter.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "graphics/fonts/system_fonts.h"
#include "platform/frame_upload.h"
#include "platform/sdl_crt_filter.h"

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
        SdlPicturePresenter::Setup setup;
        setup.window = window_;
        setup.renderer = renderer_;
        setup.frameWidth = 320;
        setup.frameHeight = 200;
        setup.aspect = aspect;
        setup.clock = [] { return std::uint64_t{5'000'000'000}; };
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
    std::vector<std::uint32_t> out;
    convertIndexedPixels(frame, out);
    ASSERT_EQ(out.size(), frame.pixels.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        const std::size_t at = std::size_t{frame.pixels[i]} * 3;
        const std::uint32_t expected = 0xFF000000u | std::uint32_t{frame.palette[at]} << 16 |
                                       std::uint32_t{frame.palette[at + 1]} << 8 | frame.palette[at + 2];
        ASSERT_EQ(out[i], expected) << i;
    }
}

}  // namespace
}  // namespace kestrin
