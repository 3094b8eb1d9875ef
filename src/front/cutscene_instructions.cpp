// The effect of each cutscene instruction on the player's working frame,
// base palette, fade level, page store, compressed-frame cache, text state
// and deferred audio. Frames and pages are row-major 320 x 200 pictures of
// one-byte palette indices; every page is a copy of the working frame, so
// all of them hold exactly 64,000 pixels.
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <variant>

#include "formats/text_renderer.h"
#include "front/compressed_frame.h"
#include "front/cutscene_flow.h"
#include "ui/dialog_windows.h"

namespace kestrin {
namespace {

// Unsigned copies of the frame size, so that pixel offsets and container sizes compare without
// sign conversions. kRow is also the distance from a pixel to the one below it: row r starts at r
// * 320, and 320 * 200 gives the 64,000 of kPixels.
constexpr std::size_t kRow = VornCutsceneFlow::kWidth;
constexpr std::size_t kRows = VornCutsceneFlow::kHeight;
constexpr std::size_t kPixels = kRow * kRows;
constexpr std::size_t kPaletteBytes = IndexedFrame::kPaletteBytes;

// Joins the call operators of several lambdas in one object, so that std::visit picks the handler
// by the alternative's type. An instruction kind added to the variant without a handler in `run`
// fails to compile.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
// Lets `Overloaded{...}` deduce its bases from the lambdas, whose types cannot be written out.
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

}  // namespace

// List order matters, since each instruction works on the pixels, pages and text state left by
// those before it. An exception ends the list there, and the effects of the earlier instructions
// stay.
void VornCutsceneFlow::execute(const VornCutscene::Instructions& list, bool defer) {
    for (const VornCutscene::Instruction& instruction : list) run(instruction, defer);
}

// Throws std::out_of_range for a page that was never stored. The reference points at the stored
// copy, so callers may write the working frame while reading from it.
const IndexedFrame& VornCutsceneFlow::page(const std::string& name) const { return pages_.at(name); }

// `defer` changes the Audio case alone; the other kinds take effect before the call returns.
void VornCutsceneFlow::run(const VornCutscene::Instruction& instruction, bool defer) {
    using C = VornCutscene;
    // Returns a reference into the map, which stays valid while other names are added. If the read
    // throws, nothing is inserted and the next request reads again.
    auto cached = [this](const std::string& name) -> const std::vector<std::uint8_t>& {
        auto found = compressed_.find(name);
        if (found == compressed_.end()) found = compressed_.emplace(name, services_.read(name)).first;
        return found->second;
    };
    std::visit(
        Overloaded{
            [&](const C::Raw& raw) {
                const std::vector<std::uint8_t> bytes = services_.read(raw.name);
                // Checked before the assignment, so a bad resource leaves the old picture whole
                // and the pixel count at the size the merges and clipping index by.
                if (bytes.size() != kPixels) throw std::runtime_error("Invalid cutscene RAW: " + raw.name);
                working_.pixels = bytes;
            },
            [&](const C::Compressed& compressed) {
                // The cache holds the packed bytes, so the decoding is done again at each draw;
                // PrepareCompressed saves the read alone.
                working_.pixels = decodeVornCompressedFrame(cached(compressed.name));
            },
            [&](const C::PrepareCompressed& prepare) { cached(prepare.name); },
            [&](const C::Palette& palette) {
                const std::vector<std::uint8_t> bytes = services_.read(palette.name);
                // The limit of 64 keeps the scaling below within a byte: the largest component,
                // 63, becomes 252.
                if (bytes.size() != kPaletteBytes ||
                    std::any_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b >= 64; })) {
                    throw std::runtime_error("Invalid cutscene palette: " + palette.name);
                }
                for (std::size_t i = 0; i < kPaletteBytes; ++i) basePalette_[i] = std::uint8_t(bytes[i] * 4);
            },
            [&](const C::Restore& restore) { working_.pixels = page(restore.page).pixels; },
            [&](const C::Store& store) { pages_.insert_or_assign(store.page, working_); },
            [&](const C::Sprite& sprite) { drawSprite(sprite); },
            [&](const C::Merge& merge) {
                // 200 itself is allowed and shows `second` alone, while 0 shows `first` alone.
                if (merge.offset > kRows) throw std::invalid_argument("Cutscene page merge offset");
                const IndexedFrame& first = page(merge.first);
                const IndexedFrame& second = page(merge.second);
                // With offset 50, split is 16,000: rows 50 to 199 of `first` land on rows 0 to
                // 149, then rows 0 to 49 of `second` fill rows 150 to 199.
                const std::size_t split = kRow * merge.offset;
                std::copy(first.pixels.begin() + std::ptrdiff_t(split), first.pixels.end(), working_.pixels.begin());
                std::copy_n(second.pixels.begin(), split, working_.pixels.end() - std::ptrdiff_t(split));
            },
            [&](const C::HorizontalMerge& merge) {
                if (merge.offset > kRow) throw std::invalid_argument("Cutscene horizontal merge offset");
                const IndexedFrame& first = page(merge.first);
                const IndexedFrame& second = page(merge.second);
                const std::size_t split = merge.offset;
                for (std::size_t row = 0; row < kPixels; row += kRow) {
                    auto out = working_.pixels.begin() + std::ptrdiff_t(row);
                    // The returned iterator marks where `second` continues the row. With offset
                    // 100, columns 100 to 319 of `first` fill columns 0 to 219, and columns 0 to
                    // 99 of `second` fill 220 to 319.
                    out = std::copy_n(first.pixels.begin() + std::ptrdiff_t(row + split), kRow - split, out);
                    std::copy_n(second.pixels.begin() + std::ptrdiff_t(row), split, out);
                }
            },
            [&](const C::Rotate& rotate) {
                const IndexedFrame& source = page(rotate.page);
                // The remainder keeps the rotation point inside the row: offset 330 gives 10, so
                // column 10 moves to column 0 and columns 0 to 9 wrap round to 310 to 319.
                const std::size_t n = rotate.offset % kRow;
                for (std::size_t row = 0; row < kPixels; row += kRow) {
                    const auto from = source.pixels.begin() + std::ptrdiff_t(row);
                    std::rotate_copy(from, from + std::ptrdiff_t(n), from + std::ptrdiff_t(kRow),
                                     working_.pixels.begin() + std::ptrdiff_t(row));
                }
            },
            [&](const C::Scroll& scroll) {
                const IndexedFrame& base = page("scroll-base");
                // From frame 15 on the scroll's top sprites may start above the frame.
                const SpriteCallback draw = [this, &scroll](IndexedFrame& target, const char* name, unsigned frame,
                                                            int x, int y) {
                    // Among the scroll's sprites, those whose names begin with 'h' get flag 2048;
                    // the others are drawn with no flags.
                    const bool above = scroll.frame >= 15 && name != nullptr && name[0] == 'h';
                    // Calls the service directly because the target is the frame passed to the
                    // callback, whereas the member drawSprite draws into working_. The values
                    // follow the field order of Sprite, ending with clipBottom 200 and clipTop 0,
                    // so reordering those fields would change their meaning here.
                    services_.drawSprite(target, C::Sprite{name, frame, x, y, 0, above ? 2048u : 0u, 200, 0});
                };
                // Replaces the whole frame, palette included, where Restore copies pixels only.
                working_ = drawVornScroll(base, scroll.frame, draw);
            },
            [&](const C::Text& text) { drawText(text); },
            [&](const C::Level& level) { level_ = level.level; },
            [&](const C::Prepare& prepare) {
                // This service is optional, and calling an empty std::function would throw.
                if (services_.prepare) services_.prepare(prepare.name);
            },
            [&](const C::Load& load) { services_.read(load.name); },
            [&](const C::Archive& archive) {
                if (services_.selectArchive) services_.selectArchive(archive.archive);
            },
            [&](const C::Audio& audio) {
                if (defer) {
                    // Kept as a copy in list order, so the entry does not depend on the
                    // instruction list living on.
                    deferred_.push_back(audio);
                } else {
                    services_.audio(audio, now());
                }
            },
        },
        instruction);
}

// Only rows clipTop up to clipBottom may change: the bands outside are saved
// before the sprite service draws and written back after it.
void VornCutsceneFlow::drawSprite(const VornCutscene::Sprite& sprite) {
    // Guarantees clipTop <= clipBottom <= 200, which keeps the offsets below inside the frame.
    // Equal bounds are accepted and leave every pixel as it was.
    if (sprite.clipBottom > kRows || sprite.clipBottom < sprite.clipTop) {
        throw std::invalid_argument("Cutscene sprite clipping boundary");
    }
    // For clipTop 20 and clipBottom 180, `above` holds the first 6,400 pixels and `below` the
    // 6,400 from offset 57,600 on.
    const std::size_t top = kRow * sprite.clipTop;
    const std::size_t bottom = kRow * sprite.clipBottom;
    const std::vector<std::uint8_t> above(working_.pixels.begin(), working_.pixels.begin() + std::ptrdiff_t(top));
    const std::vector<std::uint8_t> below(working_.pixels.begin() + std::ptrdiff_t(bottom), working_.pixels.end());
    services_.drawSprite(working_, sprite);
    // The service receives the frame by mutable reference. The saved bands fit only a frame of the
    // old size, so this must come before they are written back.
    if (working_.pixels.size() != kPixels || working_.width != kWidth || working_.height != kHeight) {
        throw std::logic_error("Cutscene sprite service resized the frame");
    }
    std::copy(above.begin(), above.end(), working_.pixels.begin());
    std::copy(below.begin(), below.end(), working_.pixels.begin() + std::ptrdiff_t(bottom));
}

// Text state passes from one Text instruction to the next: the alignment in force at the end of
// one text is where the following one starts.
void VornCutsceneFlow::drawText(const VornCutscene::Text& text) {
    if (services_.font == nullptr) throw std::logic_error("Cutscene text needs a font");
    VornTextRenderOptions options;
    options.rect.left = text.left;
    options.rect.top = text.top;
    options.rect.right = text.right;
    options.rect.bottom = text.bottom;
    options.rect.startX = text.x;
    options.rect.startY = text.y;
    options.rect.centerX = -1;  // centred lines centre in the box
    options.rect.fontSize = 0;
    options.rect.alignment = int(textState_);
    // Paginated layout: a text that needs a second page is refused below.
    options.paginate = true;
    const VornTextRenderResult result = VornTextRenderer(*services_.font).render(working_, text.text, options);
    // Any layout diagnostic is fatal. Both checks come before the assignments, so a refused text
    // replaces neither the working frame nor the text state.
    if (!result.diagnostics.empty()) throw std::runtime_error("Cutscene text layout: " + result.diagnostics.front());
    // Also refuses a result without frames, which makes the front() below valid.
    if (result.frames.size() != 1) throw std::runtime_error("Cutscene text layout: multiple pages");
    working_ = result.frames.front();
    textState_ = std::uint32_t(result.alignment);
}

}  // namespace kestrin
