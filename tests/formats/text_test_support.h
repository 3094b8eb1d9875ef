// Shared helpers of the text renderer tests: a 320 by 200 frame of one
// colour, the default dotted test font (every glyph one dot at its top-left
// pixel, advance 6 in size 0 and 5 in size 1), a fixture rendering over them
// into a 100 by 100 box, the positions of the drawn dots, and pictures of
// frame regions for exact pixel comparisons.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "formats/font_format.h"
#include "formats/text_renderer.h"
#include "graphics/indexed_frame.h"
#include "support/formats/font_image.h"

namespace kestrin::text_test {

constexpr std::uint8_t kBackground = 0;

inline IndexedFrame blankFrame(std::int32_t width = 320, std::int32_t height = 200) {
    IndexedFrame frame(width, height);
    for (std::size_t i = 0; i < frame.palette.size(); ++i) frame.palette[i] = std::uint8_t(i * 7);
    return frame;
}

// Left 10, top 20, right 110, bottom 120, pen at the top-left, centred lines
// centred in the box.
inline VornTextRenderOptions boxOptions(bool original) {
    VornTextRenderOptions options;
    options.rect.left = 10;
    options.rect.top = 20;
    options.rect.right = 110;
    options.rect.bottom = 120;
    options.rect.startX = 10;
    options.rect.startY = 20;
    options.rect.centerX = -1;
    options.original = original;
    return options;
}

struct Dot {
    int x = 0;
    int y = 0;
    std::uint8_t color = 0;
    bool operator==(const Dot&) const = default;
};

inline void PrintTo(const Dot& dot, std::ostream* out) {
    *out << "(" << dot.x << "," << dot.y << " colour " << int(dot.color) << ")";
}

// Every pixel that differs from the background, top row first.
inline std::vector<Dot> dots(const IndexedFrame& frame) {
    std::vector<Dot> found;
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            const std::uint8_t value = frame.pixels[std::size_t(y * frame.width + x)];
            if (value != kBackground) found.push_back({x, y, value});
        }
    }
    return found;
}

// The x of each dot on row y.
inline std::vector<int> dotsOnRow(const IndexedFrame& frame, int y) {
    std::vector<int> xs;
    for (const Dot& dot : dots(frame)) {
        if (dot.y == y) xs.push_back(dot.x);
    }
    return xs;
}

// Rows of the region, one character per pixel through the legend; a value
// missing from the legend shows as '?'.
inline std::vector<std::string> picture(const IndexedFrame& frame, int left, int top, int width, int height,
                                        const std::map<std::uint8_t, char>& legend) {
    std::vector<std::string> rows;
    for (int y = top; y < top + height; ++y) {
        std::string row;
        for (int x = left; x < left + width; ++x) {
            const auto it = legend.find(frame.pixels[std::size_t(y * frame.width + x)]);
            row.push_back(it == legend.end() ? '?' : it->second);
        }
        rows.push_back(row);
    }
    return rows;
}

// Renders over the blank frame with the dotted font, or another font.
class TextRendering {
protected:
    explicit TextRendering(bool original) : options(boxOptions(original)) {}

    VornTextRenderResult render(const VornFontFormat& font, const std::string& text) const {
        return VornTextRenderer(font).render(frame, text, options);
    }
    VornTextRenderResult render(const std::string& text) const { return render(dotted, text); }
    IndexedFrame first(const std::string& text) const { return render(text).frames.at(0); }

    // The dot columns of each line in turn, lines 10 pixels apart from row 20.
    void expectLines(const std::string& text, const std::vector<std::vector<int>>& lines,
                     const std::string& note = {}) const {
        const IndexedFrame drawn = first(text);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(dotsOnRow(drawn, int(20 + 10 * i)), lines[i]) << text << note << ", line " << i;
        }
    }

    VornFontFormat dotted{fixtures::FntImage().english(), VornLanguage::english};
    IndexedFrame frame = blankFrame();
    VornTextRenderOptions options;
};

template <bool Original>
class TextMode : public ::testing::Test, protected TextRendering {
protected:
    TextMode() : TextRendering(Original) {}
};

inline std::vector<int> steps(int first, int step, int count) {
    std::vector<int> xs;
    for (int i = 0; i < count; ++i) xs.push_back(first + i * step);
    return xs;
}

inline std::string repeat(char c, std::size_t count) { return std::string(count, c); }

}  // namespace kestrin::text_test
