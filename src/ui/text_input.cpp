// The entry field's typing rules, drawing and blink.
#include "ui/text_input.h"

#include <algorithm>
#include <stdexcept>

#include "input/presentation_clock.h"
#include "ui/dialog_windows.h"

namespace kestrin {

// Checks all of the input before appending any of it, so a refused character leaves the text as it
// was.
bool VornTextInput::type(const std::string& typed, const VornFontFormat& font, std::size_t maxLength,
                         bool capitalizeWords) {
    if (typed.empty() || typed.size() > maxLength) return false;
    const bool russian = font.language == VornLanguage::russian;
    for (char ch : typed) {
        const auto c = static_cast<unsigned char>(ch);
        // For Russian only control bytes are refused; otherwise a character with zero advance
        // counts as one the font cannot draw.
        if (c < 32 || (!russian && (c >= 128 || font.advance(c, VornFontSize::size0) == 0))) return refuse();
    }
    std::size_t from = 0;
    if (text.empty()) {
        from = typed.find_first_not_of(' ');
        if (from == std::string::npos) return false;
    }
    // Text already past the limit gives no room instead of an unsigned wrap. With a limit of 10
    // and 8 characters held, "abcd" adds "ab".
    const std::size_t room = maxLength > text.size() ? maxLength - text.size() : 0;
    const std::size_t take = std::min(room, typed.size() - from);
    for (std::size_t i = from; i < from + take; ++i) {
        char c = typed[i];
        if (capitalizeWords && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) {
            // Reads the text as it grows, so the case carries on across calls: "jOHN sMITH"
            // becomes "John Smith". Only a blank ends a word.
            const bool wordStart = text.empty() || text.back() == ' ';
            if (wordStart && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            if (!wordStart && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        text += c;
    }
    // A full field returns before the refusal's sign is cleared, so the sign stays.
    if (take == 0) return false;
    refused = false;
    return true;
}

void VornTextInput::restart() {
    text.clear();
    // Phase 5 is '|', so the cursor shows at once.
    phase = 5;
    deadline = 0;
    armed = false;
    refused = false;
}

bool VornTextInput::refuse() {
    if (refused) return false;
    refused = true;
    return true;
}

void VornTextInput::erase() {
    if (!text.empty()) text.pop_back();
    refused = false;
}

IndexedFrame VornTextInput::render(const IndexedFrame& frame, const VornFontFormat& font, const std::string& prompt,
                                   VornTextRenderOptions options) const {
    const VornTextRenderResult field =
        vornRenderOnePage(frame, font, prompt + text, options, "Original text input overflow");
    // The cursor continues where the text ended, on the frame already drawn; a second window would
    // cover that text.
    VornTextRenderOptions glyph = vornContinueAt(options, field);
    glyph.rect.windowed = false;
    const bool sign = refused && font.advance(std::uint8_t(kRefusalSign), VornFontSize(field.fontSize)) != 0;
    return std::move(vornRenderOnePage(field.frames.front(), font, std::string(1, sign ? kRefusalSign : cursor()), glyph,
                                       "Original text cursor overflow")
                         .frames.front());
}

bool VornTextInput::animate(std::uint64_t nowMilliseconds) {
    // Computed before any change, so a clock failure leaves the field as it was.
    const std::uint64_t next = PresentationClock::afterMilliseconds(nowMilliseconds, 1);
    if (!armed) {
        deadline = next;
        armed = true;
        return false;
    }
    if (nowMilliseconds < deadline) return false;
    // Counted from now, not from the old deadline: a late call moves one step and does not catch
    // up.
    deadline = next;
    // Adding 5 modulo 6 steps back by one: 5, 4, 3, 2, 1, 0, then 5 again.
    phase = (phase + 5) % 6;
    return !refused;
}

char VornTextInput::cursor() const noexcept {
    static constexpr char kGlyphs[6] = {' ', '|', '~', '\x7F', '~', '|'};
    return kGlyphs[phase % 6];
}

}  // namespace kestrin
