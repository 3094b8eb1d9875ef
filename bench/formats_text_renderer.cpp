// Speed of the text renderer on one full 320 x 200 dialog page of about a
// thousand characters in the original font, in each mode: original mode with
// the dialog outline, layout mode with its plain window. Every rendering
// copies the frame and decodes each glyph afresh, so a plain copy of the
// frame is measured beside them as the floor.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "formats/font_format.h"
#include "formats/text_renderer.h"
#include "support/formats/font_image.h"

namespace kestrin {
namespace {

// Every glyph a solid-looking 4 by 7 shape using all three pixel values.
VornFontFormat benchFont() {
    fixtures::FntImage image;
    for (int size = 0; size < 2; ++size) {
        for (int code = 0x21; code < 0x80; ++code) {
            image.set(size, std::uint8_t(code), {"1231", "2312", "3123", "1231", "2312", "3123", "1231"},
                      size == 0 ? 6 : 5);
        }
    }
    return VornFontFormat(image.english(), VornLanguage::english);
}

// About 1,000 characters of words in paragraphs, with colour changes.
std::string pageText() {
    const std::vector<std::string> words{"the", "guard", "says", "that", "nobody", "passes", "without",
                                         "a", "pass", "from", "castle", "lord", "and", "gold"};
    std::string text;
    std::size_t word = 0;
    while (text.size() < 1000) {
        if (word % 37 == 36) text += "\n";
        if (word % 23 == 22) text += "\x0C" "05";
        if (word % 23 == 11) text += "\x0C" "d";
        text += words[word % words.size()];
        text += ' ';
        ++word;
    }
    return text;
}

IndexedFrame pageFrame() {
    IndexedFrame frame(320, 200);
    for (std::size_t i = 0; i < frame.pixels.size(); ++i) frame.pixels[i] = std::uint8_t(i * 13);
    return frame;
}

VornTextRenderOptions pageOptions(bool original) {
    VornTextRenderOptions options;
    options.rect = {8, 8, 312, 192, 8, 8, -1, 1, 0, 0, true};
    options.windowBounds = {0, 0, 320, 200};
    options.original = original;
    return options;
}

void renderPage(benchmark::State& state, bool original) {
    const VornFontFormat font = benchFont();
    const VornTextRenderer renderer(font);
    const IndexedFrame frame = pageFrame();
    const std::string text = pageText();
    const VornTextRenderOptions options = pageOptions(original);
    const VornTextRenderResult check = renderer.render(frame, text, options);
    if (check.frames.size() != 1 || !check.diagnostics.empty() || check.pageEnds[0] != text.size()) {
        state.SkipWithError("the text does not fit one clean page");
        return;
    }
    for (auto _ : state) {
        VornTextRenderResult result = renderer.render(frame, text, options);
        benchmark::DoNotOptimize(result.frames.front().pixels.data());
        benchmark::ClobberMemory();
    }
    state.counters["chars"] = double(text.size());
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}

void BM_FrameCopy(benchmark::State& state) {
    const IndexedFrame frame = pageFrame();
    for (auto _ : state) {
        IndexedFrame copy = frame;
        benchmark::DoNotOptimize(copy.pixels.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FrameCopy);

void BM_OriginalModePage(benchmark::State& state) { renderPage(state, true); }
BENCHMARK(BM_OriginalModePage);

void BM_LayoutModePage(benchmark::State& state) { renderPage(state, false); }
BENCHMARK(BM_LayoutModePage);

}  // namespace
}  // namespace kestrin
