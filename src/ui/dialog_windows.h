// The small windows many screens share (prompts, confirmations, popups, the
// error scroll, the bank amount entry), the unrolling scroll and death
// pictures, the protection corners of the border, the one-page text render
// every text window rests on, the member highlight and the spell description
// reader. Each drawer works on a copy of the frame it is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "formats/dos_text.h"
#include "formats/font_format.h"
#include "formats/text_renderer.h"
#include "graphics/indexed_frame.h"
#include "host/vorn_language.h"
#include "input/dialog_input.h"
#include "rules/gameplay_context.h"

namespace kestrin {

// Draws one frame of a named sprite or picture of the installed game at (x, y).
using SpriteCallback = std::function<void(IndexedFrame&, const char* name, unsigned frame, int x, int y)>;

struct VornDialogPopup {
    std::string text;
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    bool operator==(const VornDialogPopup&) const = default;
};

// A box in frame pixels; the other fields of the rect stay zero.
VornTextRect vornTextBox(int left, int top, int right, int bottom);
// `options` continued where `stop` ended: start at its pen position in its
// font size and colour.
VornTextRenderOptions vornContinueAt(VornTextRenderOptions options, const VornTextRenderResult& stop);

// Renders `text` in the original font as exactly one page: text box `textBox`
// starting at its top-left corner, left-aligned in colour 0, the window
// `windowBox` drawn when `window` is set. Throws std::runtime_error "Original
// dialog layout overflow" when the text does not fit.
IndexedFrame render(const IndexedFrame& frame, const VornFontFormat& font, const std::string& text,
                    const VornTextRect& windowBox, const VornTextRect& textBox, bool window,
                    bool secondColours, bool pageAtBottom, VornFontSize fontSize);

// The options `render` uses: original mode, left-aligned in colour 0 from
// the text box's top-left corner.
VornTextRenderOptions vornWindowOptions(const VornTextRect& windowBox, const VornTextRect& textBox, bool window,
                                        bool secondColours, bool pageAtBottom, VornFontSize fontSize);

// Renders `text` in original mode with `options` and requires all of it on
// the one page without clipping; otherwise throws std::runtime_error
// `overflow`.
VornTextRenderResult vornRenderOnePage(const IndexedFrame& frame, const VornFontFormat& font,
                                       const std::string& text, const VornTextRenderOptions& options,
                                       const char* overflow);

// Marks member 0 to 5 with "global.icn" frame 8 over its portrait; any other
// member, or an empty callback, draws nothing.
void highlight(IndexedFrame& frame, std::size_t member, const SpriteCallback& draw);

// Draws the picture of every region of `input` that has one, in order, so a
// screen's buttons sit exactly where its layout accepts clicks. An empty
// callback draws nothing.
void drawLayoutSprites(IndexedFrame& frame, const DialogInput& input, const SpriteCallback& draw);

IndexedFrame drawVornDismiss(const VornDosText& dosText, const IndexedFrame& frame, const VornFontFormat& font,
                             const SpriteCallback& draw);
IndexedFrame drawVornExchange(const VornDosText& dosText, const IndexedFrame& frame, const VornFontFormat& font,
                              const SpriteCallback& draw);
IndexedFrame drawVornElement(const VornDosText& dosText, const IndexedFrame& frame, const VornFontFormat& font,
                             const SpriteCallback& draw);
IndexedFrame drawVornSpellTarget(const VornDosText& dosText, const IndexedFrame& frame, const VornFontFormat& font);
IndexedFrame drawVornItemTarget(const VornDosText& dosText, const IndexedFrame& frame, const VornFontFormat& font);
IndexedFrame drawVornSpellConfirm(const IndexedFrame& frame, const VornFontFormat& font, const std::string& text,
                                  bool messageOnly, const SpriteCallback& draw);
IndexedFrame drawVornConfirm(const IndexedFrame& frame, const VornFontFormat& font, const std::string& text,
                             bool lowered, const SpriteCallback& draw, bool secondColours, bool pageAtBottom);
IndexedFrame drawVornFoodOffer(const IndexedFrame& frame, const VornFontFormat& font, const std::string& text,
                               const SpriteCallback& draw);
IndexedFrame drawVornTavernPopup(const IndexedFrame& frame, const VornFontFormat& font, const std::string& text);
IndexedFrame drawVornIdentifiedDetails(const IndexedFrame& frame, const VornFontFormat& font,
                                       const std::string& text);
IndexedFrame drawVornPopup(const IndexedFrame& frame, const VornFontFormat& font, const VornDialogPopup& popup);
// The error scroll's window and text box, as `render` takes them.
VornTextRenderOptions vornErrorScrollOptions(bool secondColours);
// The scroll's text for `message`: its lead (centred, ten pixels down, from
// the box's left edge), then the message.
std::string vornErrorScrollText(const std::string& message);
// The error scroll with the game's own message: throws std::runtime_error
// "Original dialog layout overflow" when the message does not fit, as every
// window does. A message made at run time goes to drawVornScrollCutToFit.
IndexedFrame drawVornErrorScroll(const IndexedFrame& frame, const VornFontFormat& font, const std::string& message,
                                 bool secondColours);
IndexedFrame drawVornErrorScroll(const VornDosText& dosText, const IndexedFrame& frame, const VornFontFormat& font,
                                 const std::string& message);
// The error scroll for a message composed at run time (a failure's text, a
// device's notice, a path): the message, or cut to its beginning that fits
// with "..." after it (vornFitMessage), so a long message never fails the
// frame.
IndexedFrame drawVornScrollCutToFit(const IndexedFrame& frame, const VornFontFormat& font, const std::string& message,
                                    bool secondColours);
IndexedFrame drawVornScrollCutToFit(const VornDosText& dosText, const IndexedFrame& frame, const VornFontFormat& font,
                                    const std::string& message);

// The bank's amount entry: the prompt, up to ten digits and, unless `cursor`
// is the zero character, the cursor glyph after them. The buttons are the
// caller's. Throws std::invalid_argument "Invalid Bank amount input".
IndexedFrame drawVornBankAmount(const VornDosText& dosText, const IndexedFrame& frame, const VornFontFormat& font,
                                const std::string& digits, const SpriteCallback& draw, char cursor);

// The unrolling scroll, steps 0 to 22; other steps give the unchanged copy.
IndexedFrame drawVornScroll(const IndexedFrame& frame, unsigned step, const SpriteCallback& draw);
// The party's death by fire, `count` even and at most 34.
IndexedFrame drawVornDeathFire(const IndexedFrame& frame, unsigned count, const SpriteCallback& draw);
IndexedFrame drawVornDeathFinal(const IndexedFrame& frame, const SpriteCallback& draw);
IndexedFrame drawVornDeathLaugh(const IndexedFrame& frame, std::optional<unsigned> picture,
                                const SpriteCallback& draw);
// The four protection icons in the border's corners, lit while a protection
// counter runs.
IndexedFrame drawVornProtectionCorners(const IndexedFrame& frame, const VornGameplayContext& context,
                                       const SpriteCallback& draw);

// The spell descriptions of the spell description resource: zero-terminated
// texts, more than 75 of them.
std::vector<std::string> vornSpellDescriptions(const std::vector<std::uint8_t>& resource, VornLanguage language);

}  // namespace kestrin
