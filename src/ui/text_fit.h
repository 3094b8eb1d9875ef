// Fitting texts made while the game runs into one-page windows. A window
// refuses a text that does not fit its one page (its own texts are the
// game's, and a translation too long for them must be seen); a caller that
// hands one a message, a path or names composed at run time asks here first
// for the part that fits, so the window shows what fits and the game goes
// on. A text shown in part goes whole to the error stream (and so to the
// player's log), once per distinct text (vornLogOnce).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/font_format.h"
#include "formats/text_renderer.h"

namespace kestrin {

// The one-page rule every text window keeps: an original-mode rendering of
// `text` drew all of it on one page, with no line clipped.
bool vornIsOnePage(const VornTextRenderResult& result, const std::string& text);
// Whether `text` renders in original mode with `options` as exactly one page
// (vornIsOnePage); markup the writer refuses does not fit. Never throws for
// the text.
bool vornFitsOnePage(const VornFontFormat& font, const std::string& text, const VornTextRenderOptions& options);

// The glyphs `text` draws, its markup read as the writer reads it for
// `font`'s language (vornMarkupUnit): a character, an escape or a fixed
// space counts one; a control with its argument counts none.
std::size_t vornGlyphCount(const VornFontFormat& font, std::string_view text);
// `text` cut after its first `glyphs` glyphs, with the controls before them
// (for 0, those before the first glyph); a control is never cut from its
// argument, nor an escape from its byte.
std::string vornGlyphPrefix(const VornFontFormat& font, std::string_view text, std::size_t glyphs);

// The message as `fits` takes it: whole when it fits; otherwise its longest
// beginning that fits with "..." after it (trailing blanks dropped), "..."
// alone, or at last the empty text. A `fits` that throws counts as not
// fitting. A message cut is written to the error stream whole.
std::string vornFitMessage(const VornFontFormat& font, const std::string& message,
                           const std::function<bool(const std::string&)>& fits);

// Rows of names as `fits` takes them together: whole when they fit; otherwise
// each cut to at most the same number of glyphs, the largest that fits (0
// when none does). A `fits` that throws counts as not fitting. Each row cut
// is written to the error stream whole.
std::vector<std::string> vornFitRows(const VornFontFormat& font, std::vector<std::string> rows,
                                     const std::function<bool(const std::vector<std::string>&)>& fits);

// The rows a window's text is composed of (names, mostly) as that text
// takes them: whole when `compose` of them fits one page with `options`,
// otherwise cut as vornFitRows cuts them until it does.
std::vector<std::string> vornFitComposedRows(const VornFontFormat& font, std::vector<std::string> rows,
                                             const std::function<std::string(const std::vector<std::string>&)>& compose,
                                             const VornTextRenderOptions& options);

}  // namespace kestrin
