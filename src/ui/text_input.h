// The one-line entry field of the game's prompts: the typed text and the
// blinking cursor behind it, advanced on the presentation clock. The dialog
// that owns a field handles Enter, Escape and Backspace itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/font_format.h"
#include "formats/text_renderer.h"
#include "graphics/indexed_frame.h"

namespace kestrin {

struct VornTextInput {
    std::string text;
    std::uint32_t phase = 0;     // 0 to 5
    std::uint64_t deadline = 0;  // presentation milliseconds of the next change
    bool armed = false;

    // Appends typed text: input with a control byte, a character the font
    // cannot draw, or more than `maxLength` characters is dropped whole;
    // leading blanks of an empty field are skipped and what does not fit is
    // cut off. With `capitalizeWords` each word starts upper case and goes on
    // lower case. Returns whether the text changed: a field that refuses a
    // key shows nothing new for it.
    bool type(const std::string& typed, const VornFontFormat& font, std::size_t maxLength, bool capitalizeWords);
    // Prompt, text and cursor over a copy of `frame`. Throws std::runtime_error
    // "Original text input overflow" or "Original text cursor overflow".
    IndexedFrame render(const IndexedFrame& frame, const VornFontFormat& font, const std::string& prompt,
                        VornTextRenderOptions options) const;
    // Advances the blink to `nowMilliseconds`; true when the glyph changed.
    // Throws std::overflow_error "Presentation clock exhausted".
    bool animate(std::uint64_t nowMilliseconds);
    // The glyph of the current phase: blank, '|', '~', 127, '~', '|'.
    char cursor() const noexcept;

    bool operator==(const VornTextInput&) const = default;
};

}  // namespace kestrin
