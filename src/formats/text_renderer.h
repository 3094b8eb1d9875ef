// The game's inline text markup and the renderer every screen draws text
// with, in the original font, into a copy of an indexed frame.
//
// Markup: bytes 0x20 and above are glyphs (0x20 the space); 0x1F 0x1F c draws
// c as a glyph whatever its value; bytes below 0x20 are controls:
//   0x01 font size 0            0x02 font size 1
//   0x03 a  alignment ("c" center, "r" right, else left)
//   0x04 ddd erase span          0x05 nothing
//   0x06 fixed space             0x07 ddd background colour
//   0x08 c  erase character      0x09 ddd pen x from the box's left
//   0x0A new line                0x0B ddd pen y from the box's top
//   0x0C dd / "d" text colour    0x0D clear the box
//   0x00, 0x0E-0x1F unsupported
// Unless the font is Russian only the low seven bits of a byte count.
//
// Original mode replays the original writer: one streaming pass that
// measures, wraps, aligns and draws segment by segment, honouring every
// control, and fails with an exception. Layout mode parses the whole text,
// breaks it into lines by words, can paginate, draws a plain window, and
// reports markup problems as diagnostics.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/font_format.h"
#include "graphics/indexed_frame.h"

namespace kestrin {

enum class VornTextAlignment : std::int32_t {
    Left = 0,
    Center = 1,
    Right = 2,
};

// The text box and the starting state of a rendering. Right and bottom are
// exclusive; glyph pixels and fills are clipped to the box.
struct VornTextRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int startX = 0;
    int startY = 0;
    int centerX = 0;  // layout mode's centre; negative: the middle of the box
    int fontSize = 0;   // VornFontSize
    int alignment = 0;  // VornTextAlignment
    std::uint8_t color = 0;  // text colour index 0 to 39
    bool windowed = false;
};

struct VornTextRenderOptions {
    struct Bounds {
        int left = 0;
        int top = 0;
        int right = 0;   // exclusive
        int bottom = 0;  // exclusive
    };

    VornTextRect rect;
    Bounds windowBounds;  // the window drawn when rect.windowed is set
    bool paginate = false;       // layout mode: split lines into pages
    bool original = false;       // original mode
    bool startupColors = false;  // original mode: the start-up colour table
    std::uint8_t centerAdjust = 0;  // original mode: added when centring or right-aligning
    bool stopAtBottom = false;   // original mode: stop before a line passes the bottom
};

struct VornTextRenderResult {
    // Original mode: the state where rendering stopped; layout mode: all 0.
    int x = 0;
    int y = 0;
    int fontSize = 0;
    std::uint8_t color = 0;
    int alignment = 0;
    // One frame in original mode, one per page in layout mode; never empty.
    std::vector<IndexedFrame> frames;
    std::vector<std::string> diagnostics;
    // Per frame: where rendering stopped (original mode) or where the next
    // page's text begins (layout mode).
    std::vector<std::uint64_t> pageEnds;
};

class VornTextRenderer {
public:
    // The font must outlive the renderer.
    explicit VornTextRenderer(const VornFontFormat& font) : font(font) {}

    // Draws the text over copies of the frame, which it never changes.
    // Throws std::invalid_argument "Invalid framebuffer for Vorn text",
    // "Invalid Vorn text bounds" and, in original mode, the markup failures.
    VornTextRenderResult render(const IndexedFrame& frame, const std::string& text,
                                const VornTextRenderOptions& options) const;
    // The same, drawing an original-mode text into the given frame itself
    // instead of a copy: its single page is the frame passed in.
    VornTextRenderResult render(IndexedFrame&& frame, const std::string& text,
                                const VornTextRenderOptions& options) const;

    // Width of the widest line as layout mode parses the text, split at line
    // breaks only; parse diagnostics are appended when a vector is given.
    int textWidth(const std::string& text, VornFontSize size,
                  std::vector<std::string>* diagnostics = nullptr) const;

private:
    const VornFontFormat& font;
};

// One unit of markup as the original writer reads it: an escape, a
// character, or a control with the argument bytes the writer takes for it.
// Whatever cuts or counts a text for original mode reads it through this,
// so a cut never falls inside a control or an escape.
struct VornMarkupUnit {
    std::size_t length = 1;  // bytes, never past the end of the text
    // The character drawn (an escape's byte), or the control, both as the
    // font's language reads them.
    std::uint8_t code = 0;
    bool glyph = false;    // draws a glyph: a character, an escape, a fixed space (0x06)
    bool literal = false;  // an escape
};
// The unit of `text` that starts at `at`, which lies inside the text at a
// unit's start (units read from the text's beginning).
VornMarkupUnit vornMarkupUnit(std::string_view text, std::size_t at, VornLanguage language);

// Escapes every byte below 32 or above 126 so that it draws as a glyph.
std::string vornLiteralText(std::string_view text);
// Drawn units: an escape counts once, every other byte once.
std::uint64_t vornVisibleLength(std::string_view text);

}  // namespace kestrin
