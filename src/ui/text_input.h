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
    // A character was refused since the field last took one: the cursor's
    // place shows kRefusalSign instead of the cursor.
    bool refused = false;

    static constexpr char kRefusalSign = '?';

    // Empties the field for a new prompt: no text, no refusal's sign, the
    // cursor at its first glyph, the blink started afresh.
    void restart();

    // Appends typed text: input with a control byte, a character the font
    // cannot draw, or more than `maxLength` characters is dropped whole;
    // leading blanks of an empty field are skipped and what does not fit is
    // cut off. With `capitalizeWords` each word starts upper case and goes on
    // lower case. A refused character shows the refusal's sign (refuse);
    // text taken puts it away. Returns whether the picture changes: the text,
    // or the sign shown anew. A burst of refused keys changes it once, and a
    // key a full field cannot take not at all.
    bool type(const std::string& typed, const VornFontFormat& font, std::size_t maxLength, bool capitalizeWords);
    // Shows the refusal's sign for a character the owner refuses itself;
    // true when it was not shown already.
    bool refuse();
    // Backspace: removes the last character, and the refusal's sign.
    void erase();
    // Prompt, text and cursor (or the refusal's sign, where the font draws it)
    // over a copy of `frame`. Throws std::runtime_error
    // "Original text input overflow" or "Original text cursor overflow".
    IndexedFrame render(const IndexedFrame& frame, const VornFontFormat& font, const std::string& prompt,
                        VornTextRenderOptions options) const;
    // Advances the blink to `nowMilliseconds`; true when the glyph shown
    // changed (never while the refusal's sign stands in its place).
    // Throws std::overflow_error "Presentation clock exhausted".
    bool animate(std::uint64_t nowMilliseconds);
    // The glyph of the current phase: blank, '|', '~', 127, '~', '|'.
    char cursor() const noexcept;

    bool operator==(const VornTextInput&) const = default;
};

}  // namespace kestrin
