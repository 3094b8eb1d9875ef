// Speed of the event presenter's rebase: a three-page kind 7 text under a
// kind 19 notice redrawn over a new scene, as when the view under an open
// event window changes. Every rebase lays out all pages of the text in the
// original font and draws the notice twice (as its layer and over the top).
// A plain copy of the frame is measured beside it as the floor.
#include <benchmark/benchmark.h>

#include <string>

#include "support/formats/font_image.h"
#include "support/ui/dialog_pictures.h"
#include "support/ui/dialog_texts.h"
#include "ui/event_presenter.h"

namespace kestrin {
namespace {

// Every glyph a solid-looking 4 by 7 shape using all three pixel values.
VornFontFormat rebaseFont() {
    fixtures::FntImage image;
    for (int code = 0x21; code < 0x80; ++code) {
        image.set(0, std::uint8_t(code), {"1231", "2312", "3123", "1231", "2312", "3123", "1231"}, 6);
    }
    return VornFontFormat(image.english(), VornLanguage::english);
}

std::string rebaseText() {
    std::string text;
    for (int i = 0; text.size() < 800; ++i) text += "word" + std::to_string(i % 10) + " ";
    return text;
}

void BM_PresenterRebase(benchmark::State& state) {
    static const VornFontFormat font = rebaseFont();
    VornEventPresenter presenter(font, [](IndexedFrame&, std::uint8_t, std::uint64_t) {}, {}, {});
    presenter.dosText = &test::dialogDosText();
    VornPresentationRequest large;
    large.kind = VornPresentationKind::large;
    large.text = rebaseText();
    const IndexedFrame base = test::dialogBaseFrame();
    presenter.present(base, large, 0);
    if (presenter.pages.size() != 3) state.SkipWithError("the text is not three pages long");
    presenter.handle(AcknowledgeAction{}, false);
    presenter.handle(AcknowledgeAction{}, false);
    VornPresentationRequest notice;
    notice.kind = VornPresentationKind::audioCue;
    notice.text = "Voice audio not supported yet";
    presenter.present(presenter.shown, notice, 0);
    IndexedFrame scene = base;
    for (auto _ : state) {
        scene.pixels[0] ^= 1;
        benchmark::DoNotOptimize(presenter.rebase(scene));
    }
}
BENCHMARK(BM_PresenterRebase)->Unit(benchmark::kMicrosecond);

void BM_FrameCopyFloor(benchmark::State& state) {
    const IndexedFrame base = test::dialogBaseFrame();
    for (auto _ : state) {
        IndexedFrame copy = base;
        benchmark::DoNotOptimize(copy.pixels.data());
    }
}
BENCHMARK(BM_FrameCopyFloor)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kestrin
