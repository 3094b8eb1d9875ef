// The text renderer: the layout-mode parser, line breaker and page drawer, the
// original-mode streaming writer, and the pixel, fill and window primitives
// both share. Pen positions are kept in 64 bits: the starting positions and
// window bounds come from callers unchecked, and long texts add up advances.
#include "formats/text_renderer.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <optional>
#include <stdexcept>

#include "formats/generated_dialog_drawing.h"
#include "host/diagnostic_notice.h"

namespace kestrin {
namespace {

namespace drawing = generated_dialog_drawing;

// Two of these bytes in a row, followed by a third byte, make that third byte a literal glyph. A
// lone one is read as a control, and neither mode supports it.
constexpr std::uint8_t kEscape = 0x1F;
constexpr std::uint8_t kSpace = 0x20;
constexpr std::uint8_t kWindowLight = 164;
constexpr std::uint8_t kWindowShade = 151;
constexpr std::uint8_t kDefaultBackground = drawing::kWindowFill;
constexpr std::uint8_t kFallbackColor = 25;
// Highest usable colour index. A two-digit argument can reach 99, so both modes compare against
// this before indexing a colour table.
constexpr int kMaxColorIndex = 39;

// A rectangle with exclusive right and bottom edges.
struct Box {
    std::int64_t left = 0;
    std::int64_t top = 0;
    std::int64_t right = 0;
    std::int64_t bottom = 0;
};

Box boxOf(const VornTextRect& rect) { return {rect.left, rect.top, rect.right, rect.bottom}; }
Box boxOf(const VornTextRenderOptions::Bounds& bounds) {
    return {bounds.left, bounds.top, bounds.right, bounds.bottom};
}

// Clamps instead of letting the cast wrap, so a pen far outside the int range still reports a
// position on the correct side.
int narrow(std::int64_t value) {
    return int(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Compares raw bytes, before any language masking: in English text 0x9F reads as code 0x1F but
// does not start an escape. The third byte must exist, so two escape bytes at the very end of the
// text are not an escape.
bool escapeAt(std::string_view text, std::size_t i) {
    return i + 2 < text.size() && std::uint8_t(text[i]) == kEscape && std::uint8_t(text[i + 1]) == kEscape;
}

// Any size other than 1 counts as size 0. lineHeight makes the same test, so an unchecked size
// from the caller still gets a matching font and line height.
VornFontSize fontSizeOf(int size) { return size == 1 ? VornFontSize::size1 : VornFontSize::size0; }
int lineHeight(int size) { return size == 1 ? 9 : 10; }
bool isDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }

// Any letter other than 'c' and 'r' means left. Layout mode passes the masked code while the
// original writer passes the raw byte, so in English text 0xE3 centres in the first and aligns
// left in the second.
int alignmentOf(std::uint8_t byte) {
    if (byte == 'c') return int(VornTextAlignment::Center);
    if (byte == 'r') return int(VornTextAlignment::Right);
    return int(VornTextAlignment::Left);
}

// How many argument bytes the original writer takes for `control`, from
// `from` (the byte after it) on. A digit argument is read byte by byte, a
// space counting as a digit: the first byte that is neither is taken too and
// ends it, as does the end of the text. A colour takes "d" alone or two
// digits.
template <typename Code>
std::size_t originalArgumentLength(const Code& code, std::size_t n, std::size_t from, std::uint8_t control) {
    const auto digits = [&](std::size_t count) {
        for (std::size_t k = 0; k < count; ++k) {
            // The text ended first: report just the bytes that exist, so the caller's position
            // never passes n.
            if (from + k >= n) return k;
            const std::uint8_t c = code(from + k);
            // The offending byte is consumed with the argument: for three digits, "1x5" takes two
            // bytes, and the '5' is then read as ordinary text.
            if (!isDigit(c) && c != kSpace) return k + 1;
        }
        return count;
    };
    switch (control) {
        case 0x03:
        // For 0x08 the argument is the character to erase, whatever its code.
        case 0x08: return from < n ? 1 : 0;
        case 0x04:
        case 0x07:
        case 0x09:
        case 0x0B: return digits(3);
        case 0x0C: return from < n && code(from) == 'd' ? 1 : digits(2);
        default: return 0;
    }
}

// Descenders sit one row lower than the other glyphs.
int descent(std::uint8_t code) { return code == 'g' || code == 'p' || code == 'q' || code == 'y' ? 1 : 0; }

// The code a text byte stands for: English uses the low seven bits only.
struct CodeReader {
    std::string_view text;
    bool russian = false;

    // Does no bounds check, so i must be below text.size(). In English 0xC1 reads as 0x41, and
    // 0x80 to 0x9F read as the controls 0x00 to 0x1F.
    std::uint8_t operator()(std::size_t i) const {
        const std::uint8_t byte = std::uint8_t(text[i]);
        return russian ? byte : std::uint8_t(byte & 0x7F);
    }
};

std::string controlDiagnostic(std::uint8_t code) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%02x", unsigned(code));
    return std::string("Unsupported Vorn text control: 0x") + digits;
}

// Layout mode takes the starting colour from the caller unchecked, so an index above 39 gets the
// fallback here instead of reading past the palette.
std::uint8_t paletteColor(std::uint8_t color) {
    return color <= kMaxColorIndex ? drawing::kTextPalette[color] : kFallbackColor;
}

void setPixel(IndexedFrame& frame, const Box& clip, std::int64_t x, std::int64_t y, std::uint8_t color) {
    // The clip box and the frame are tested separately because a window's bounds may reach outside
    // the frame. The index below is computed after both tests, when x and y are known to be
    // non-negative.
    if (x < clip.left || x >= clip.right || y < clip.top || y >= clip.bottom) return;
    if (x < 0 || y < 0 || x >= frame.width || y >= frame.height) return;
    frame.pixels[std::size_t(y) * std::size_t(frame.width) + std::size_t(x)] = color;
}

// Clips to the frame and to nothing else, so a caller that wants the text box respected must pass
// a box that already lies within it.
void fillRect(IndexedFrame& frame, const Box& box, std::uint8_t color) {
    const std::int64_t top = std::max<std::int64_t>(box.top, 0);
    const std::int64_t bottom = std::min<std::int64_t>(box.bottom, frame.height);
    const std::int64_t left = std::max<std::int64_t>(box.left, 0);
    const std::int64_t right = std::min<std::int64_t>(box.right, frame.width);
    // Filling from a later to an earlier iterator would be undefined, so an empty or inverted
    // width must leave here. An inverted height needs no test, as the row loop then does not run.
    if (left >= right) return;
    for (std::int64_t y = top; y < bottom; ++y) {
        auto row = frame.pixels.begin() + std::ptrdiff_t(y * frame.width);
        std::fill(row + std::ptrdiff_t(left), row + std::ptrdiff_t(right), color);
    }
}

// Layout mode's plain window: a fill and three rings, light on the top and
// left, shade on the bottom and right. The rings' pixels are written in the
// order that decides the corners; columns and rows outside the frame are
// skipped since setPixel would drop them anyway.
void drawWindow(IndexedFrame& frame, const Box& box) {
    fillRect(frame, box, drawing::kWindowFill);
    for (std::int64_t i = 0; i < 3; ++i) {
        // Clamping the loop to the frame also bounds the work when a caller passes enormous window
        // bounds.
        const std::int64_t firstX = std::max(box.left + i, std::int64_t{0});
        const std::int64_t endX = std::min<std::int64_t>(box.right - i, frame.width);
        for (std::int64_t x = firstX; x < endX; ++x) {
            setPixel(frame, box, x, box.top + i, kWindowLight);
            setPixel(frame, box, x, box.bottom - 1 - i, kWindowShade);
        }
        const std::int64_t firstY = std::max(box.top + i, std::int64_t{0});
        const std::int64_t endY = std::min<std::int64_t>(box.bottom - i, frame.height);
        // The side columns come after the top and bottom rows and overwrite their ends: the top
        // right corner turns to shade and the bottom left corner to light.
        for (std::int64_t y = firstY; y < endY; ++y) {
            setPixel(frame, box, box.left + i, y, kWindowLight);
            setPixel(frame, box, box.right - 1 - i, y, kWindowShade);
        }
    }
}

// Rounds towards minus infinity, where C++ division rounds towards zero: -9 / 8 gives -1, and the
// correction makes it -2. visibleTiles needs this once its numerators go negative.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// The indices i below `count` whose 8-pixel tile at origin + 8i meets [0, extent).
std::pair<std::int64_t, std::int64_t> visibleTiles(std::int64_t origin, std::int64_t count, std::int64_t extent) {
    // The first tile whose right edge passes 0. With origin -20 this is floorDiv(12, 8) + 1 = 2:
    // tile 1 covers -12 to -5 and is hidden, tile 2 covers -4 to 3 and shows.
    const std::int64_t first = std::max<std::int64_t>(0, floorDiv(-origin - 8, 8) + 1);
    // The first tile starting at or past the extent, limited to count. With origin 8 and extent
    // 320 this is 319 / 8 = 39, so the last visible tile is 38, starting at 312. An end at or
    // below first means no tile is visible.
    const std::int64_t end = std::min(count, floorDiv(extent - origin + 7, 8));
    return {first, end};
}

void drawTile(IndexedFrame& frame, const Box& clip, std::size_t tile, std::int64_t x, std::int64_t y) {
    const drawing::WindowTile& pixels = drawing::kWindowSymbols[tile];
    for (std::int64_t row = 0; row < 8; ++row) {
        for (std::int64_t column = 0; column < 8; ++column) {
            const std::uint8_t color = pixels[std::size_t(row * 8 + column)];
            // Colour 0 is transparent, so whatever was drawn there before shows through.
            if (color != 0) setPixel(frame, clip, x + column, y + row, color);
        }
    }
}

// The original dialog window: corners, edges cycling through four tile
// variants, then the interior fill.
void drawOutline(IndexedFrame& frame, const Box& bounds) {
    const std::int64_t l = bounds.left, t = bounds.top, r = bounds.right, b = bounds.bottom;
    // The gap between the two corner tiles, in 8-pixel tiles rounded up. A width of 64 gives 6
    // tiles that fit exactly; 65 gives 7, and the last one runs under the right corner. At 16 or
    // less the corners meet and no edge tiles are needed.
    const std::int64_t across = r - l > 16 ? (r - l - 9) / 8 : 0;
    const std::int64_t down = b - t > 16 ? (b - t - 9) / 8 : 0;
    const auto columns = visibleTiles(l + 8, across, frame.width);
    const auto rows = visibleTiles(t + 8, down, frame.height);

    // The tile table is used in fixed groups: 0, 5, 14 and 19 are the corners, 1 to 4 the top, 6
    // to 9 the left, 10 to 13 the right and 15 to 18 the bottom edge. Corners after the first are
    // drawn after the edges leading to them, so they cover an overhanging last tile.
    drawTile(frame, bounds, 0, l, t);
    for (std::int64_t i = columns.first; i < columns.second; ++i) {
        // The variant follows the tile's index in the whole edge, not in its visible part, so the
        // pattern stays the same when the window hangs off the frame.
        drawTile(frame, bounds, std::size_t(1 + i % 4), l + 8 + 8 * i, t);
    }
    drawTile(frame, bounds, 5, r - 8, t);
    for (std::int64_t i = rows.first; i < rows.second; ++i) {
        drawTile(frame, bounds, std::size_t(6 + i % 4), l, t + 8 + 8 * i);
        drawTile(frame, bounds, std::size_t(10 + i % 4), r - 8, t + 8 + 8 * i);
    }
    drawTile(frame, bounds, 14, l, b - 8);
    for (std::int64_t i = columns.first; i < columns.second; ++i) {
        drawTile(frame, bounds, std::size_t(15 + i % 4), l + 8 + 8 * i, b - 8);
    }
    drawTile(frame, bounds, 19, r - 8, b - 8);
    fillRect(frame, {l + 8, t + 8, r - 8, b - 8}, drawing::kWindowFill);
}

// Draws a glyph with its top-left pixel at (x, y), or one row lower for a
// descender; `colors` maps pixel values 1 to 3, value 0 is transparent.
void drawGlyph(IndexedFrame& frame, const Box& clip, const VornFontFormat::Glyph& glyph, std::uint8_t code,
               std::int64_t x, std::int64_t y, const drawing::TextColorRow& colors) {
    // The shift applies to the whole picture, so a descender's eight rows end at y + 8 and the
    // clip box decides whether the last one shows.
    y += descent(code);
    for (std::int64_t row = 0; row < 8; ++row) {
        for (std::int64_t column = 0; column < 8; ++column) {
            const std::uint8_t value = glyph.pixels[std::size_t(row * 8 + column)];
            if (value != 0) setPixel(frame, clip, x + column, y + row, colors[value]);
        }
    }
}

// Size and colour are stored per glyph because controls may change them mid-line, while measuring
// and drawing happen after parsing has finished.
struct GlyphAtom {
    std::uint8_t code = 0;  // masked by language
    int fontSize = 0;
    std::uint8_t color = 0;
    std::uint64_t offset = 0;  // of the byte or escape that produced it
    // Set for escaped bytes. An escaped space therefore neither separates words nor is dropped at
    // a wrap, though it is as wide as a plain one.
    bool literal = false;
};

struct TextLine {
    std::vector<GlyphAtom> glyphs;
    std::int64_t width = 0;
    // The tallest line height among the glyphs. It stays 0 for an empty line, which renderLayout
    // then advances by 10.
    int height = 0;
    int alignment = 0;
};

struct ParsedText {
    std::vector<GlyphAtom> glyphs;
    // The counts never decrease, and equal neighbours mean blank lines: "AB", two line breaks and
    // "C" give {2, 2}.
    std::vector<std::size_t> breaks;  // glyph count before each line break
    std::vector<int> alignments;      // the starting one, then one per line break
};

// Also true for control 0x06, which the parser stores as an unescaped space.
bool breakable(const GlyphAtom& glyph) { return glyph.code == kSpace && !glyph.literal; }

std::uint8_t advanceOf(const VornFontFormat& font, const GlyphAtom& glyph) {
    return font.advance(glyph.code, fontSizeOf(glyph.fontSize));
}

// Layout mode's parser. Position and background controls are checked, not
// applied; every problem becomes a diagnostic, and an unsupported control
// ends the text there.
ParsedText parseText(std::string_view text, bool russian, int fontSize, int alignment, std::uint8_t color,
                     std::vector<std::string>& diagnostics) {
    const CodeReader code{text, russian};
    const std::size_t n = text.size();
    ParsedText parsed;
    parsed.alignments.push_back(alignment);

    struct Digits {
        std::optional<unsigned> value;
        std::size_t next;  // where parsing resumes
    };
    // Digit arguments after the control at i: a text that ends too early
    // resumes right after the control, a non-digit right after itself.
    auto digits = [&](std::size_t i, std::size_t count) -> Digits {
        unsigned value = 0;
        std::size_t j = i + 1;
        for (std::size_t k = 0; k < count; ++k, ++j) {
            // The digits already read are not consumed here: a control 0x07 followed by "12" at
            // the end of the text yields a diagnostic, and then '1' and '2' become glyphs.
            if (j >= n) return {std::nullopt, i + 1};
            // Here the digits read so far and the offending byte are dropped: after 0x07, "1x5"
            // leaves just the '5' as text.
            if (!isDigit(code(j))) return {std::nullopt, j + 1};
            value = value * 10 + unsigned(code(j) - '0');
        }
        return {value, j};
    };
    // Captures fontSize and color by reference. The parameters serve as the running state, so a
    // glyph gets the values in force when it is parsed.
    auto glyph = [&](std::uint8_t c, std::size_t offset, bool literal) {
        parsed.glyphs.push_back({c, fontSize, color, offset, literal});
    };

    std::size_t i = 0;
    while (i < n) {
        // Must come before the control switch, which would treat the escape byte as an unsupported
        // control and end the text.
        if (escapeAt(text, i)) {
            glyph(code(i + 2), i, true);
            i += 3;
            continue;
        }
        const std::uint8_t c = code(i);
        if (c >= kSpace) {
            glyph(c, i, false);
            ++i;
            continue;
        }
        switch (c) {
            case 0x01:
            case 0x02:
                fontSize = c - 1;
                ++i;
                break;
            case 0x03:
                if (i + 1 >= n) {
                    diagnostics.push_back("Truncated Vorn alignment control");
                    ++i;
                    break;
                }
                alignment = alignmentOf(code(i + 1));
                // Alignment belongs to a whole line, so the control also moves glyphs that were
                // parsed before it on the same line. The variable carries the setting on to later
                // lines.
                parsed.alignments.back() = alignment;
                i += 2;
                break;
            case 0x04:
                diagnostics.push_back(controlDiagnostic(c));
                // Steps over the control and three argument bytes without checking them; the limit
                // keeps i from passing a shorter text.
                i = std::min(n, i + 4);
                break;
            case 0x05:
                ++i;
                break;
            case 0x06:
                glyph(kSpace, i, false);
                ++i;
                break;
            case 0x07:
            case 0x09:
            case 0x0B: {
                const Digits argument = digits(i, 3);
                if (!argument.value) {
                    diagnostics.push_back(c == 0x07   ? "Invalid Vorn background control"
                                          : c == 0x09 ? "Invalid Vorn X-position control"
                                                      : "Invalid Vorn Y-position control");
                }
                i = argument.next;
                break;
            }
            case 0x08:
                diagnostics.push_back(controlDiagnostic(c));
                // Only the control itself is skipped, so the byte after it is parsed as normal
                // text.
                ++i;
                break;
            case 0x0A:
                parsed.breaks.push_back(parsed.glyphs.size());
                // Adding one entry per break keeps alignments exactly one longer than breaks,
                // which breakLines relies on to pair them.
                parsed.alignments.push_back(alignment);
                ++i;
                break;
            case 0x0C: {
                if (i + 1 < n && code(i + 1) == 'd') {
                    color = 0;
                    i += 2;
                    break;
                }
                const Digits argument = digits(i, 2);
                // "40" is well formed but out of range: it gives a diagnostic, the previous colour
                // stays, and parsing resumes after both digits.
                if (argument.value && *argument.value <= unsigned(kMaxColorIndex)) {
                    color = std::uint8_t(*argument.value);
                } else {
                    diagnostics.push_back("Invalid Vorn color control");
                }
                i = argument.next;
                break;
            }
            case 0x0D:
                // Discards the text gathered so far, while font size, colour, alignment and
                // earlier diagnostics survive. The alignments shrink to one entry to match the
                // emptied breaks.
                parsed.glyphs.clear();
                parsed.breaks.clear();
                parsed.alignments.assign(1, alignment);
                ++i;
                break;
            default:
                diagnostics.push_back(controlDiagnostic(c));
                return parsed;
        }
    }
    return parsed;
}

// Breaks the parsed glyphs into lines at the line breaks and by words to
// the usable width.
std::vector<TextLine> breakLines(const VornFontFormat& font, const ParsedText& parsed, std::int64_t usable,
                                 int startAlignment) {
    const std::vector<GlyphAtom>& glyphs = parsed.glyphs;
    const std::vector<std::size_t>& breaks = parsed.breaks;
    // Starting with one line keeps lines.back() valid and gives an empty text one line, hence one
    // page.
    std::vector<TextLine> lines(1);
    lines.back().alignment = parsed.alignments.front();
    std::size_t nextAlignment = 1;
    std::size_t nextBreak = 0;

    auto startLine = [&](int alignment) {
        lines.emplace_back();
        lines.back().alignment = alignment;
    };
    auto takeBreak = [&] {
        startLine(nextAlignment < parsed.alignments.size() ? parsed.alignments[nextAlignment++] : startAlignment);
        ++nextBreak;
    };
    // Drops the breakable spaces that end the line and starts the next one.
    auto wrap = [&] {
        TextLine& line = lines.back();
        while (!line.glyphs.empty() && breakable(line.glyphs.back())) {
            // The dropped spaces' width comes off too, so centring and right alignment work from
            // what remains on the line.
            line.width -= advanceOf(font, line.glyphs.back());
            line.glyphs.pop_back();
        }
        // The alignment is passed by value: emplace_back may reallocate the vector and leave
        // `line` dangling.
        startLine(line.alignment);
    };
    auto append = [&](const GlyphAtom& glyph) {
        TextLine& line = lines.back();
        line.glyphs.push_back(glyph);
        line.width += advanceOf(font, glyph);
        line.height = std::max(line.height, lineHeight(glyph.fontSize));
    };

    for (std::size_t index = 0; index < glyphs.size(); ++index) {
        bool breakHere = false;
        // A loop, because several breaks can share one index, and each of them adds a line. Breaks
        // after the last glyph are not met here; they are taken once the loop has finished, so
        // trailing breaks still give empty lines.
        while (nextBreak < breaks.size() && breaks[nextBreak] == index) {
            takeBreak();
            breakHere = true;
        }
        const GlyphAtom& glyph = glyphs[index];
        const bool startsWord = index == 0 || breakable(glyphs[index - 1]) || breakHere;
        // The whole word is measured at its first glyph and moved as a unit. An empty line is
        // exempt because wrapping there would gain nothing.
        if (!breakable(glyph) && startsWord && !lines.back().glyphs.empty()) {
            const std::size_t limit = nextBreak < breaks.size() ? breaks[nextBreak] : glyphs.size();
            std::int64_t word = 0;
            for (std::size_t k = index; k < limit && !breakable(glyphs[k]); ++k) word += advanceOf(font, glyphs[k]);
            // A line may fill the usable width exactly: with 40 usable and 30 taken, a word of 10
            // stays and one of 11 wraps.
            if (lines.back().width + word > usable) wrap();
        }
        // Catches words wider than a whole line, which are split glyph by glyph, and spaces that
        // overflow. The test for an empty line lets one glyph in even if it is too wide, so the
        // layout still moves forward.
        if (!lines.back().glyphs.empty() && lines.back().width + advanceOf(font, glyph) > usable) {
            wrap();
            // The space that caused the wrap is dropped, so the next line does not begin with it.
            if (breakable(glyph)) continue;
        }
        append(glyph);
    }
    while (nextBreak < breaks.size()) takeBreak();
    return lines;
}

VornTextRenderResult renderLayout(const VornFontFormat& font, const IndexedFrame& background, std::string_view text,
                                  const VornTextRenderOptions& options) {
    const VornTextRect& rect = options.rect;
    const Box box = boxOf(rect);
    VornTextRenderResult result;
    const ParsedText parsed = parseText(text, font.language == VornLanguage::russian, rect.fontSize, rect.alignment,
                                        rect.color, result.diagnostics);
    // The usable width is that of the whole box, wherever startX lies.
    const std::vector<TextLine> lines = breakLines(font, parsed, box.right - box.left, rect.alignment);

    std::size_t perPage = lines.size();
    if (options.paginate) {
        const std::int64_t height = box.bottom - std::int64_t{rect.startY};
        // Counts 10 rows per line whatever the font size: 55 rows below startY give 5 lines. Below
        // 20 rows, even with startY past the bottom, the result is 1, because a perPage of 0 would
        // keep the page loop from advancing.
        perPage = height > 19 ? std::size_t(height / 10) : 1;
    }

    for (std::size_t first = 0; first < lines.size(); first += perPage) {
        const std::size_t end = std::min(lines.size(), first + perPage);
        // Each page starts from its own copy of the background, so text from earlier pages does
        // not carry over.
        IndexedFrame& frame = result.frames.emplace_back(background);
        if (rect.windowed) {
            const Box window = boxOf(options.windowBounds);
            // Window bounds without a positive width mean that the text box itself is used as the
            // window.
            drawWindow(frame, window.left < window.right ? window : box);
        }
        std::int64_t y = rect.startY;
        for (std::size_t l = first; l < end; ++l) {
            const TextLine& line = lines[l];
            std::int64_t x = rect.startX;
            if (line.alignment == int(VornTextAlignment::Center)) {
                x = rect.centerX < 0 ? (box.left + box.right - line.width) / 2
                                     : (2 * std::int64_t{rect.centerX} - line.width) / 2;
            } else if (line.alignment == int(VornTextAlignment::Right)) {
                x = box.right - line.width;
            }
            for (const GlyphAtom& atom : line.glyphs) {
                if (atom.code != kSpace) {
                    const std::uint8_t color = paletteColor(atom.color);
                    const VornFontFormat::Glyph glyph = font.glyph(atom.code, fontSizeOf(atom.fontSize));
                    // The three ink values map to a single colour here; the original writer gives
                    // them separate shades from a colour table.
                    drawGlyph(frame, box, glyph, atom.code, x, y, {0, color, color, color});
                }
                x += advanceOf(font, atom);
            }
            y += line.glyphs.empty() ? 10 : line.height;
        }
        // A page ends at the byte offset of the first glyph on a later page, passing over blank
        // lines, or at the text's end if no glyph follows. Controls standing before that glyph
        // thus fall before the page end.
        std::uint64_t pageEnd = text.size();
        for (std::size_t l = end; l < lines.size(); ++l) {
            if (!lines[l].glyphs.empty()) {
                pageEnd = lines[l].glyphs.front().offset;
                break;
            }
        }
        result.pageEnds.push_back(pageEnd);
    }
    return result;
}

// The original writer's single pass: measure a segment up to the box's
// right edge or the next control, wrap it at a space, align it, draw it.
class OriginalWriter {
public:
    // Keeps references to the font and options and a view of the text, so these must outlive the
    // writer. The frame is taken by value and later moved into the result.
    OriginalWriter(const VornFontFormat& font, IndexedFrame background, std::string_view text,
                   const VornTextRenderOptions& options)
        : font(font),
          options(options),
          text(text),
          n(text.size()),
          code{text, font.language == VornLanguage::russian},
          box(boxOf(options.rect)),
          frame(std::move(background)),
          escapes(text.size(), 0),
          x(options.rect.startX),
          y(options.rect.startY),
          fontSize(options.rect.fontSize),
          color(options.rect.color),
          alignment(options.rect.alignment) {
        // Escapes must be found by one scan from the start, since a position alone is ambiguous.
        // In 1F 1F 1F 41 the bytes from index 1 look like an escape too, but the third 1F is
        // already the literal of the one at index 0.
        for (std::size_t i = 0; i < n;) {
            if (escapeAt(text, i)) {
                escapes[i] = 1;
                i += 3;
            } else {
                ++i;
            }
        }
    }

    VornTextRenderResult run() {
        if (options.rect.windowed) drawOutline(frame, boxOf(options.windowBounds));
        while (pos < n && !stop) {
            const std::optional<Segment> segment = nextSegment();
            if (!segment) break;
            // The order matters: align measures from pos and moves only the pen, then draw
            // consumes the bytes and advances pos.
            align(segment->end);
            draw(segment->end);
            // Covers wraps at the box edge; a line break control calls newLine from within draw.
            // Right-aligned text takes no new line here.
            if (segment->wrapped && !is(VornTextAlignment::Right) && newLine()) stop = true;
        }
        VornTextRenderResult result;
        result.x = narrow(x);
        result.y = narrow(y);
        result.fontSize = fontSize;
        result.color = color;
        result.alignment = alignment;
        result.frames.push_back(std::move(frame));
        result.diagnostics = std::move(diagnostics);
        // How far the text was read. After a stop at the bottom this is the first byte not yet
        // drawn, with skipped spaces already behind it.
        result.pageEnds.push_back(std::min(pos, n));
        return result;
    }

private:
    struct Segment {
        std::size_t end = 0;  // last byte of the segment, or the text's length
        bool wrapped = false;
    };

    bool is(VornTextAlignment wanted) const { return alignment == int(wanted); }
    // Alignment is a plain int from the caller, so any unknown value behaves as left.
    bool left() const { return !is(VornTextAlignment::Center) && !is(VornTextAlignment::Right); }
    VornFontSize size() const { return fontSizeOf(fontSize); }
    int height() const { return lineHeight(fontSize); }
    // True for the first and third byte of an escape. The second is itself an escape byte and
    // can't be mistaken for a space, so spaceAt does not need it.
    bool insideEscape(std::size_t i) const { return escapes[i] || (i >= 2 && escapes[i - 2]); }
    bool spaceAt(std::size_t i) const { return code(i) == kSpace && !insideEscape(i); }
    // One element of a segment as the writer measures it: a glyph (an escape
    // or a code of 0x20 and above; a space counts 4 in both sizes), or a text
    // colour or an erased space, which the measure steps over. None: another
    // control, which ends the segment. The two measures of the original
    // differ in what an erased space takes off, and both step over a colour
    // as three bytes unless it is "d", whatever its digits (what is drawn
    // follows originalArgumentLength).
    struct Step {
        std::int64_t width = 0;
        std::size_t length = 0;
        bool glyph = false;
    };
    std::optional<Step> measureStep(std::size_t i, std::int64_t erasedSpace) const {
        if (escapes[i]) return Step{font.advance(code(i + 2), size()), 3, true};
        const std::uint8_t c = code(i);
        if (c == kSpace) return Step{4, 1, true};
        if (c > kSpace) return Step{font.advance(c, size()), 1, true};
        // This step may lead past the end of the text, so callers compare the position with n
        // before reading again.
        if (c == 0x0C) return Step{0, std::size_t(i + 1 < n && code(i + 1) == 'd' ? 2 : 3), false};
        // Only an erased space is stepped over; erasing another character ends the segment here.
        if (c == 0x08 && i + 1 < n && code(i + 1) == kSpace) return Step{-erasedSpace, 2, false};
        return std::nullopt;
    }

    void skipSpaces() {
        while (pos < n && spaceAt(pos)) ++pos;
    }

    // Moves to the start of the next line; true when stopping at the bottom
    // and that line would pass it.
    bool newLine() {
        // Comes before the pen moves and applies to line break controls too, so spaces at the
        // start of the new line are swallowed.
        skipSpaces();
        x = box.left;
        y += height();
        // The pen has already moved when this is tested. With bottom 100 and height 10, a line at
        // y = 91 ends on row 100 and still fits; at 92 the writer stops.
        return options.stopAtBottom && y + height() - 1 > box.bottom;
    }

    // The next segment to draw; none when a line break before it ends the text.
    std::optional<Segment> nextSegment() {
        for (;;) {
            // Centred text is measured from the left edge, because its pen may mark the point to
            // centre on instead of where the text begins.
            std::int64_t mx = is(VornTextAlignment::Center) ? box.left : x;
            std::size_t i = pos;
            std::optional<std::size_t> overflow;
            while (!overflow) {
                if (i >= n) return Segment{n, false};
                const std::optional<Step> step = measureStep(i, 2);
                if (!step) return Segment{i, false};
                mx += step->width;
                // Reaching the right edge already counts as overflow: with the edge at 100, a
                // glyph 4 wide at 96 does not fit. i stays on that glyph, so it is the overflow
                // position.
                if (step->glyph && mx >= box.right) overflow = i;
                else i += step->length;
            }
            if (const std::optional<std::size_t> end = wrapEnd(*overflow)) return Segment{*end, true};
            // Nothing fits at the current pen, so retry from a fresh line. There the pen stands at
            // the left edge, where wrapEnd does return an end, so the loop finishes.
            if (newLine() || pos >= n) return std::nullopt;
        }
    }

    // Where a segment that overflows at o ends; none: take a new line first.
    std::optional<std::size_t> wrapEnd(std::size_t o) const {
        // Right-aligned text is not cut back to a space; the overflowing glyph is part of the
        // segment.
        if (is(VornTextAlignment::Right)) return o;
        const bool awayFromLeft = left() && x != box.left;
        if (o == pos) {
            if (awayFromLeft) return std::nullopt;
            // Even at the left edge the glyph doesn't fit. It is drawn regardless, since otherwise
            // pos would not advance.
            return o;
        }
        // Searches backwards from the overflowing position itself, so a space that overflows is a
        // valid end. The position pos is left out.
        for (std::size_t j = o; j > pos; --j) {
            if (spaceAt(j)) return j;
        }
        if (awayFromLeft) return std::nullopt;
        // No space to break at and already at the left edge: the word is split just before the
        // overflowing glyph. o is above pos here, so the segment holds at least one element.
        return o - 1;
    }

    void align(std::size_t end) {
        if (left()) return;
        std::int64_t w = 0;
        for (std::size_t k = pos; k <= end && k < n;) {
            const std::optional<Step> step = measureStep(k, 1);
            if (!step) break;
            w += step->width;
            k += step->length;
        }
        // A segment wrapped at a space leaves that space's width out.
        if (end < n && std::uint8_t(text[end]) == kSpace && !insideEscape(end)) {
            // Takes off the 4 that measureStep counted, and one more in size 0: a measured 34
            // becomes 29 there and 30 in size 1, before centerAdjust is added.
            w = w - 4 - (size() == VornFontSize::size1 ? 0 : 1) + options.centerAdjust;
        }
        // For a centred segment that ended at a space, w already contains this value, so the two
        // cancel out below.
        const std::int64_t adjust = options.centerAdjust;
        if (is(VornTextAlignment::Right)) {
            // A pen still at the left edge means the box's right edge is the anchor; otherwise the
            // pen is. With the edge at 100 and a width of 30 the text starts at 69.
            x = (x == box.left ? box.right : x) - w - 1;
        } else if (x == box.left) {
            // Centres in the box, rounding up: from 0 to 100, a width of 29 and no adjustment give
            // (100 - 29 + 1) / 2 = 36.
            x = (box.left + box.right + adjust - w + 1) / 2;
        } else {
            // A pen moved away from the left edge is the centre point: at 60, a width of 20 starts
            // the text at 50.
            x = (2 * x + adjust - w) / 2;
        }
    }

    void draw(std::size_t end) {
        // The end is inclusive, so the control that closed the segment is carried out here as
        // well.
        while (pos <= end && pos < n) {
            if (escapes[pos]) {
                glyph(code(pos + 2), false);
                pos += 3;
                continue;
            }
            const std::uint8_t c = code(pos);
            if (c == kSpace) {
                // The pen moves by the font's own advance, not the 4 used for measuring, and
                // nothing is painted.
                x += font.advance(kSpace, size());
                ++pos;
            } else if (c > kSpace) {
                glyph(c, false);
                ++pos;
            } else {
                // The control and its argument, as vornMarkupUnit reads them.
                const std::size_t argument = pos + 1;
                // pos must be past the argument before control runs, because a line break skips
                // spaces from pos onwards.
                pos = argument + originalArgumentLength(code, n, argument, c);
                control(c, argument, pos);
            }
        }
    }

    // The digit argument in [from, end), a space counting as 0: -1 when it
    // is short of `count` bytes or holds another byte.
    std::int64_t digitValue(std::size_t from, std::size_t end, std::size_t count) const {
        // A short argument is rejected as a whole, not read as a smaller number.
        if (end - from != count) return -1;
        std::int64_t value = 0;
        for (std::size_t k = from; k < end; ++k) {
            const std::uint8_t c = code(k);
            if (isDigit(c)) {
                value = value * 10 + (c - '0');
            } else if (c == kSpace) {
                // Counts as a zero digit in any place: " 12" gives 12 and "1 2" gives 102.
                value *= 10;
            } else {
                return -1;
            }
        }
        return value;
    }

    // The control c, whose argument bytes [argument, end) have been taken.
    void control(std::uint8_t c, std::size_t argument, std::size_t end) {
        const auto readDigits = [&](std::size_t count) { return digitValue(argument, end, count); };
        switch (c) {
            case 0x01:
            case 0x02:
                fontSize = c - 1;
                break;
            case 0x03:
                if (argument >= end) throw std::invalid_argument("Truncated original alignment");
                alignment = alignmentOf(std::uint8_t(text[argument]));
                break;
            case 0x04: {
                const std::int64_t width = readDigits(3);
                // Right-aligned text clears to the left of the pen, other text to the right.
                const std::int64_t start = is(VornTextAlignment::Right) ? x - width : x;
                // A malformed argument gives width -1, which makes the rectangle empty, so nothing
                // is cleared. The pen stays put either way.
                fillRect(frame, {start, y, start + width, y + height()}, background);
                break;
            }
            case 0x05:
                break;
            case 0x06:
                glyph(kSpace, false);
                break;
            case 0x07: {
                const std::int64_t value = readDigits(3);
                // Three digits can reach 999, so values above 255 fall back to the default, as
                // does the -1 of a malformed argument.
                background = value >= 0 && value <= 255 ? std::uint8_t(value) : kDefaultBackground;
                break;
            }
            case 0x08: {
                if (argument >= end) throw std::invalid_argument("Truncated original outline");
                const std::uint8_t erased = code(argument);
                if (erased == kSpace) {
                    // Erasing a space paints nothing and moves back a fixed 3 pixels, whatever the
                    // font's advance, but not past the left edge.
                    x = std::max(box.left, x - 3);
                    break;
                }
                const std::uint8_t shown = erased == 0x06 ? kSpace : erased;
                // Backs up by the width of the character named in the argument, not of the one
                // last drawn, using the font size now in force.
                x = std::max(box.left, x - font.advance(shown, size()));
                const std::int64_t at = x;
                glyph(shown, true);
                // glyph has moved the pen forward again; putting it back lets the next character
                // take the erased one's place.
                x = at;
                break;
            }
            case 0x09:
                // The argument is an offset from the box's left edge: with the edge at 16, "040"
                // puts the pen at 56. The right edge is the limit.
                x = std::min(box.left + readDigits(3), box.right);
                break;
            case 0x0A:
                if (newLine()) stop = true;
                break;
            case 0x0B:
                y = std::min(box.top + readDigits(3), box.bottom);
                break;
            case 0x0C: {
                if (argument < end && code(argument) == 'd') {
                    color = 0;
                    break;
                }
                const std::int64_t value = readDigits(2);
                // Unlike layout mode, which reports a diagnostic and goes on, a colour from 40 to
                // 99 aborts the rendering. A malformed argument selects colour 0 instead.
                if (value > kMaxColorIndex) throw std::invalid_argument("Invalid original text palette");
                color = value < 0 ? 0 : std::uint8_t(value);
                break;
            }
            case 0x0D:
                // Clears the whole text box in the current background colour and restarts at its
                // corner, not at startX and startY. Text position, font and colour settings carry
                // on.
                fillRect(frame, box, background);
                x = box.left;
                y = box.top;
                break;
            default:
                throw std::invalid_argument("Unsupported original dialog control");
        }
    }

    // Draws one glyph at the pen and moves the pen by its advance; `erase`
    // draws it in the background colour.
    void glyph(std::uint8_t c, bool erase) {
        // When erasing, the ink values get the background colour, while value 0 stays transparent:
        // only the glyph's own shape is painted over, not its 8 by 8 cell.
        drawing::TextColorRow colors{background, background, background, background};
        if (!erase) {
            // Colour controls can't set more than 39, so this guards the starting colour, which
            // the caller passes unchecked.
            if (color > kMaxColorIndex) throw std::out_of_range("Vorn text color outside the color table");
            colors = (options.startupColors ? drawing::kStartupTextColors : drawing::kTextColors)[color];
        }
        const VornFontFormat::Glyph picture = font.glyph(c, size());
        drawGlyph(frame, box, picture, c, x, y, colors);
        // The glyph's eighth row would land on or below the exclusive bottom edge. It is still
        // drawn as far as the clip allows, and each such glyph adds its own diagnostic.
        if (y + 7 >= box.bottom) diagnostics.push_back("Original dialog text clipped vertically");
        x += picture.advance;
    }

    const VornFontFormat& font;
    const VornTextRenderOptions& options;
    const std::string_view text;
    const std::size_t n;
    const CodeReader code;
    const Box box;
    IndexedFrame frame;
    std::vector<std::uint8_t> escapes;  // 1 where an escape starts
    std::vector<std::string> diagnostics;
    std::int64_t x;
    std::int64_t y;
    int fontSize;
    std::uint8_t color;
    std::uint8_t background = kDefaultBackground;
    int alignment;
    std::size_t pos = 0;
    bool stop = false;
};

}  // namespace

namespace {

void checkTextTarget(const IndexedFrame& frame, const std::string& text, const VornTextRenderOptions& options) {
    // Runs before the checks, so the notice goes out even when the frame or bounds are then
    // rejected. Without a sink it is skipped.
    if (diagnosticNoticeSink && text.find("not supported yet") != std::string::npos) diagnosticNoticeSink(text);
    if (!frame.valid()) throw std::invalid_argument("Invalid framebuffer for Vorn text");
    const VornTextRect& rect = options.rect;
    // Guarantees a non-empty text box inside the frame. The window bounds and starting positions
    // are not checked, which is why the drawing primitives clip for themselves.
    if (rect.left < 0 || rect.top < 0 || rect.right > frame.width || rect.bottom > frame.height ||
        rect.left >= rect.right || rect.top >= rect.bottom) {
        throw std::invalid_argument("Invalid Vorn text bounds");
    }
}

}  // namespace

// Leaves the caller's frame untouched: the original writer works on its own copy, and layout mode
// copies the frame for each page.
VornTextRenderResult VornTextRenderer::render(const IndexedFrame& frame, const std::string& text,
                                              const VornTextRenderOptions& options) const {
    checkTextTarget(frame, text, options);
    if (options.original) return OriginalWriter(font, frame, text, options).run();
    return renderLayout(font, frame, text, options);
}

// Saves a copy of the pixels in original mode by moving the frame into the writer. Layout mode
// still copies, as each page needs the same background. The check must come first, while the frame
// still holds its contents.
VornTextRenderResult VornTextRenderer::render(IndexedFrame&& frame, const std::string& text,
                                              const VornTextRenderOptions& options) const {
    checkTextTarget(frame, text, options);
    if (options.original) return OriginalWriter(font, std::move(frame), text, options).run();
    return renderLayout(font, frame, text, options);
}

// Gives the width of the widest line as set by line break controls, without wrapping. It uses
// layout mode's parser, so text ahead of a 0x0D is not counted.
int VornTextRenderer::textWidth(const std::string& text, VornFontSize size,
                                std::vector<std::string>* diagnostics) const {
    std::vector<std::string> found;
    const ParsedText parsed = parseText(text, font.language == VornLanguage::russian, int(size),
                                        int(VornTextAlignment::Left), 0, found);
    // Appends, so diagnostics already in the caller's list are kept; a null pointer discards the
    // new ones.
    if (diagnostics) diagnostics->insert(diagnostics->end(), found.begin(), found.end());
    std::int64_t widest = 0;
    std::int64_t line = 0;
    std::size_t nextBreak = 0;
    for (std::size_t index = 0; index < parsed.glyphs.size(); ++index) {
        for (; nextBreak < parsed.breaks.size() && parsed.breaks[nextBreak] == index; ++nextBreak) {
            widest = std::max(widest, line);
            line = 0;
        }
        line += advanceOf(font, parsed.glyphs[index]);
    }
    // The last line has no break after it to record its width, so it is compared here.
    return narrow(std::max(widest, line));
}

std::string vornLiteralText(std::string_view text) {
    std::string literal;
    literal.reserve(text.size());
    for (const char byte : text) {
        const std::uint8_t value = std::uint8_t(byte);
        // Escapes everything outside printable ASCII, including the escape byte itself: 0x0A
        // becomes 1F 1F 0A. The result can be three times as long as the input.
        if (value < 32 || value > 126) literal.append(2, char(kEscape));
        literal.push_back(byte);
    }
    return literal;
}

// Reads one unit by the original writer's argument rules, not layout mode's. `at` must lie inside
// the text.
VornMarkupUnit vornMarkupUnit(std::string_view text, std::size_t at, VornLanguage language) {
    const CodeReader code{text, language == VornLanguage::russian};
    VornMarkupUnit unit;
    if (escapeAt(text, at)) {
        unit.length = 3;
        unit.code = code(at + 2);
        unit.glyph = true;
        unit.literal = true;
        return unit;
    }
    unit.code = code(at);
    // 0x06 lies in the control range but draws a space, so it counts as a glyph.
    unit.glyph = unit.code >= kSpace || unit.code == 0x06;
    // Adds the argument bytes to the unit's initial length: a 0x07 followed by "128" adds 3.
    if (!unit.glyph) unit.length += originalArgumentLength(code, text.size(), at + 1, unit.code);
    return unit;
}

// Counts an escape as one unit and any other byte as one, so controls and their argument bytes are
// counted too.
std::uint64_t vornVisibleLength(std::string_view text) {
    std::uint64_t units = 0;
    for (std::size_t i = 0; i < text.size(); i += escapeAt(text, i) ? 3 : 1) ++units;
    return units;
}

}  // namespace kestrin
