// Fitting run-time texts into one-page windows: the markup's units, the
// longest part that fits (found by halving, since a shorter beginning never
// needs more room), and the record of what was cut.
#include "ui/text_fit.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <optional>

#include "host/log_once.h"

namespace kestrin {
namespace {

constexpr std::string_view kFitEllipsis = "...";

// One unit of markup as the original writer reads it, where it starts.
struct FitUnit {
    std::size_t start = 0;
    std::size_t length = 1;
    bool glyph = false;
    bool blank = false;  // a space or a line break, dropped before "..."
};

std::vector<FitUnit> fitUnits(const VornFontFormat& font, std::string_view text) {
    std::vector<FitUnit> units;
    for (std::size_t i = 0; i < text.size();) {
        const VornMarkupUnit read = vornMarkupUnit(text, i, font.language);
        FitUnit unit;
        unit.start = i;
        unit.length = read.length;
        unit.glyph = read.glyph;
        unit.blank = !read.literal && (read.code == 0x20 || read.code == 0x0A);
        units.push_back(unit);
        i += read.length;
    }
    return units;
}

// Where the text's first `glyphs` glyphs end: after the last of them, or for
// none before the first glyph; the end of the text when it has no more.
std::size_t fitCut(const std::vector<FitUnit>& units, std::size_t glyphs, std::size_t size) {
    std::size_t seen = 0;
    for (const FitUnit& unit : units) {
        if (!unit.glyph) continue;
        if (glyphs == 0) return unit.start;
        if (++seen == glyphs) return unit.start + unit.length;
    }
    return size;
}

// The largest n in [0, most] for which `fits` holds, assuming a smaller n
// fits whenever a larger one does; nothing when not even 0 fits.
std::optional<std::size_t> fitLargest(std::size_t most, const std::function<bool(std::size_t)>& fits) {
    if (!fits(0)) return std::nullopt;
    std::size_t low = 0;  // fits
    std::size_t high = most + 1;  // does not fit, or past the end
    while (high - low > 1) {
        const std::size_t middle = low + (high - low) / 2;
        if (fits(middle)) {
            low = middle;
        } else {
            high = middle;
        }
    }
    return low;
}

// A test that throws (a template the text breaks, a text past the
// formatter's bound) counts as not fitting; the window's own drawing still
// reports what is wrong when nothing fits.
template <typename Value>
bool fitTried(const std::function<bool(const Value&)>& fits, const Value& value) {
    try {
        return fits(value);
    } catch (const std::exception&) {
        return false;
    }
}

void fitLog(const std::string& text) { vornLogOnce("Shown in part for want of room: " + text); }

}  // namespace

bool vornIsOnePage(const VornTextRenderResult& result, const std::string& text) {
    return result.frames.size() == 1 && result.pageEnds.size() == 1 && result.pageEnds.front() == text.size() &&
           result.diagnostics.empty();
}

bool vornFitsOnePage(const VornFontFormat& font, const std::string& text, const VornTextRenderOptions& options) {
    try {
        // The window around the box takes no room from the text: measured
        // without it, in a blank frame of the box's extent.
        VornTextRenderOptions measured = options;
        measured.rect.windowed = false;
        const VornTextRenderResult result =
            VornTextRenderer(font).render(IndexedFrame(options.rect.right, options.rect.bottom), text, measured);
        return vornIsOnePage(result, text);
    } catch (const std::exception&) {
        return false;
    }
}

std::size_t vornGlyphCount(const VornFontFormat& font, std::string_view text) {
    const std::vector<FitUnit> units = fitUnits(font, text);
    return std::size_t(std::count_if(units.begin(), units.end(), [](const FitUnit& unit) { return unit.glyph; }));
}

std::string vornGlyphPrefix(const VornFontFormat& font, std::string_view text, std::size_t glyphs) {
    return std::string(text.substr(0, fitCut(fitUnits(font, text), glyphs, text.size())));
}

std::string vornFitMessage(const VornFontFormat& font, const std::string& message,
                           const std::function<bool(const std::string&)>& fits) {
    if (fitTried(fits, message)) return message;
    const std::vector<FitUnit> units = fitUnits(font, message);
    const std::size_t glyphs =
        std::size_t(std::count_if(units.begin(), units.end(), [](const FitUnit& unit) { return unit.glyph; }));
    const auto shortened = [&](std::size_t n) {
        std::size_t end = fitCut(units, n, message.size());
        // Blanks before the cut go, so the dots follow the last word.
        for (auto unit = units.rbegin(); unit != units.rend(); ++unit) {
            if (unit->start >= end) continue;
            if (!unit->blank || unit->start + unit->length != end) break;
            end = unit->start;
        }
        return message.substr(0, end) + std::string(kFitEllipsis);
    };
    fitLog(message);
    const std::optional<std::size_t> n =
        fitLargest(glyphs == 0 ? 0 : glyphs - 1, [&](std::size_t k) { return fitTried(fits, shortened(k)); });
    if (n) return shortened(*n);
    return std::string();
}

std::vector<std::string> vornFitRows(const VornFontFormat& font, std::vector<std::string> rows,
                                     const std::function<bool(const std::vector<std::string>&)>& fits) {
    if (fitTried(fits, rows)) return rows;
    std::size_t longest = 0;
    for (const std::string& row : rows) longest = std::max(longest, vornGlyphCount(font, row));
    const auto capped = [&](std::size_t n) {
        std::vector<std::string> cut;
        cut.reserve(rows.size());
        for (const std::string& row : rows) cut.push_back(vornGlyphPrefix(font, row, n));
        return cut;
    };
    const std::size_t n =
        fitLargest(longest == 0 ? 0 : longest - 1, [&](std::size_t k) { return fitTried(fits, capped(k)); }).value_or(0);
    std::vector<std::string> cut = capped(n);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (cut[i] != rows[i]) fitLog(rows[i]);
    }
    return cut;
}

std::vector<std::string> vornFitComposedRows(const VornFontFormat& font, std::vector<std::string> rows,
                                             const std::function<std::string(const std::vector<std::string>&)>& compose,
                                             const VornTextRenderOptions& options) {
    return vornFitRows(font, std::move(rows), [&](const std::vector<std::string>& cut) {
        return vornFitsOnePage(font, compose(cut), options);
    });
}

}  // namespace kestrin
