// Pictures and the exact frame comparison of the dialog tests.
#include "support/ui/dialog_pictures.h"

#include "support/formats/font_image.h"

namespace kestrin::test {

// Builds known pictures and checks rendered frames against them. Base pixels take values 200 to
// 206 and sprite blocks 50 to 199, so a block painted on the base frame always stands out. The
// sprite callback and the direct painter share one routine, which lets a test compose its expected
// picture and compare it with what a dialog drew. The font is built once and returned by
// reference.
const VornFontFormat& dialogFont() {
    static const VornFontFormat font(fixtures::FntImage().english(), VornLanguage::english);
    return font;
}

IndexedFrame dialogBaseFrame() {
    IndexedFrame frame(320, 200);
    for (int y = 0; y < 200; ++y) {
        // Pixel (5, 2) gives (5 + 6) % 7 + 200 = 204. Neighbours in a row or column differ, so a
        // picture shifted by one pixel fails the comparison.
        for (int x = 0; x < 320; ++x) frame.pixels[std::size_t(y * 320 + x)] = std::uint8_t((x + 3 * y) % 7 + 200);
    }
    for (std::size_t i = 0; i < frame.palette.size(); ++i) frame.palette[i] = std::uint8_t(i * 7 % 251);
    return frame;
}

void paintDialogBlock(IndexedFrame& frame, const std::string& name, unsigned index, int x, int y) {
    unsigned colour = index;
    // The cast keeps bytes above 127 positive where char is signed. With name "a", frame 1 gives 1
    // * 31 + 97 = 128 and colour 178, frame 2 gives 159 and colour 59. There are 150 colours, so
    // two sprites can share one; the call log tells them apart.
    for (char c : name) colour = colour * 31 + static_cast<unsigned char>(c);
    const std::uint8_t value = std::uint8_t(colour % 150 + 50);
    for (int dy = 0; dy < 3; ++dy) {
        for (int dx = 0; dx < 4; ++dx) {
            const int px = x + dx;
            const int py = y + dy;
            if (px >= 0 && py >= 0 && px < frame.width && py < frame.height) {
                frame.pixels[std::size_t(py * frame.width + px)] = value;
            }
        }
    }
}

SpriteCallback dialogBlocks(std::vector<DialogSpriteCall>* log) {
    return [log](IndexedFrame& frame, const char* name, unsigned index, int x, int y) {
        // Logged before painting, so a call that is clipped away entirely is still recorded. The
        // log must outlive the callback, which keeps just the pointer.
        if (log) log->push_back({name, index, x, y});
        paintDialogBlock(frame, name, index, x, y);
    };
}

VornTextRenderOptions dialogWindowOptions(int left, int top, int right, int bottom, bool windowed, bool pageAtBottom,
                                          bool secondColours) {
    VornTextRenderOptions options;
    options.rect.left = left + 8;
    options.rect.top = top + 8;
    options.rect.right = right - 8;
    options.rect.bottom = bottom - 8;
    options.rect.startX = left + 8;
    options.rect.startY = top + 8;
    options.rect.centerX = -1;
    options.rect.windowed = windowed;
    options.windowBounds = {left, top, right, bottom};
    options.original = true;
    options.startupColors = secondColours;
    options.stopAtBottom = pageAtBottom;
    return options;
}

::testing::AssertionResult sameFrame(const IndexedFrame& actual, const IndexedFrame& expected) {
    if (actual.width != expected.width || actual.height != expected.height) {
        return ::testing::AssertionFailure() << "size " << actual.width << "x" << actual.height << " against "
                                             << expected.width << "x" << expected.height;
    }
    if (actual.pixels.size() != expected.pixels.size()) return ::testing::AssertionFailure() << "pixel count";
    // One index serves both frames, which the size checks above make valid. In a 320-wide frame,
    // index 325 is reported as (5, 1).
    for (std::size_t i = 0; i < actual.pixels.size(); ++i) {
        if (actual.pixels[i] != expected.pixels[i]) {
            return ::testing::AssertionFailure()
                   << "pixel (" << i % std::size_t(actual.width) << ", " << i / std::size_t(actual.width) << ") is "
                   << int(actual.pixels[i]) << ", expected " << int(expected.pixels[i]);
        }
    }
    if (actual.palette != expected.palette) return ::testing::AssertionFailure() << "palette differs";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult sameScrollFirstRow(const VornFontFormat& font, const IndexedFrame& shown,
                                              const std::string& text, bool secondColours) {
    const VornTextRenderOptions options = vornErrorScrollOptions(secondColours);
    // Rendered over the shown frame itself, so pixels the text leaves alone match by construction;
    // at(0) throws if there is no page.
    const IndexedFrame whole = VornTextRenderer(font).render(shown, text, options).frames.at(0);
    // The box's top row and the first text row below it.
    for (int y = options.rect.top; y < options.rect.top + 20; ++y) {
        for (int x = options.rect.left; x < options.rect.right; ++x) {
            const std::size_t at = std::size_t(y * shown.width + x);
            if (shown.pixels[at] != whole.pixels[at]) {
                return ::testing::AssertionFailure() << "the scroll's top rows differ at " << x << "," << y;
            }
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace kestrin::test
