// The common dialog windows and pictures.
#include "ui/dialog_windows.h"

#include <stdexcept>

#include "input/dialog_input.h"
#include "ui/dialog_format.h"
#include "ui/text_fit.h"

namespace kestrin {
namespace {

// Message of the exception render() throws when a text does not fit its window. The bank amount
// passes its own messages to vornRenderOnePage instead.
constexpr const char* kLayoutOverflow = "Original dialog layout overflow";

VornTextRect box(int left, int top, int right, int bottom) { return vornTextBox(left, top, right, bottom); }

// Windows therefore need more than 16 pixels each way to leave room for text: box(50, 112, 266,
// 148) leaves 58, 120 to 258, 140.
VornTextRect insetBox(const VornTextRect& windowBox) {
    return box(windowBox.left + 8, windowBox.top + 8, windowBox.right - 8, windowBox.bottom - 8);
}

// A window whose text box lies 8 pixels inside it.
IndexedFrame windowed(const IndexedFrame& frame, const VornFontFormat& font, const std::string& text,
                      const VornTextRect& windowBox, bool secondColours = false, bool pageAtBottom = false) {
    return render(frame, font, text, windowBox, insetBox(windowBox), true, secondColours, pageAtBottom,
                  VornFontSize::size0);
}

// Builds the options windowed() draws with, without drawing. The cut-to-fit functions measure with
// them, so inset, window flag and font size must stay the same in both helpers, or a text that
// measured as fitting could overflow when drawn.
VornTextRenderOptions windowedOptions(const VornTextRect& windowBox, bool secondColours, bool pageAtBottom) {
    return vornWindowOptions(windowBox, insetBox(windowBox), true, secondColours, pageAtBottom, VornFontSize::size0);
}

// Kept in one place because measuring and drawing of the error scroll must use the same box.
VornTextRect scrollWindow() { return box(52, 149, 268, 198); }

// Without a drawer the sprite is skipped and the window keeps its text, so these dialogs can be
// composed with no sprite source at hand.
void sprite(IndexedFrame& frame, const SpriteCallback& draw, const char* name, unsigned index, int x, int y) {
    if (draw) draw(frame, name, index, x, y);
}

std::string twoDigits(unsigned value) {
    // Builds the number in the hand picture names: 7 gives "07", 13 gives "13". Hundreds are
    // dropped by the remainder.
    return std::string(1, char('0' + value / 10 % 10)) + char('0' + value % 10);
}

// The Hollin death pictures need a drawer; without one the caller's state is
// broken, not merely headless.
void requireDrawer(const SpriteCallback& draw, const char* message) {
    if (!draw) throw std::invalid_argument(message);
}

}  // namespace

// Sets the four edges and leaves start point, font size, colour and the rest at their defaults;
// callers that need those set them afterwards.
VornTextRect vornTextBox(int left, int top, int right, int bottom) {
    VornTextRect rect;
    rect.left = left;
    rect.top = top;
    rect.right = right;
    rect.bottom = bottom;
    return rect;
}

// Lets a second text carry on where the first one stopped, in the same font size and colour. The
// alignment is not copied, so a caller that needs it sets it separately, as drawVornBankAmount
// does.
VornTextRenderOptions vornContinueAt(VornTextRenderOptions options, const VornTextRenderResult& stop) {
    options.rect.startX = stop.x;
    options.rect.startY = stop.y;
    options.rect.fontSize = stop.fontSize;
    options.rect.color = stop.color;
    return options;
}

VornTextRenderResult vornRenderOnePage(const IndexedFrame& frame, const VornFontFormat& font,
                                       const std::string& text, const VornTextRenderOptions& options,
                                       const char* overflow) {
    // The whole result is returned, not just the picture, because a caller may need the stopping
    // point to continue from.
    VornTextRenderResult result = VornTextRenderer(font).render(frame, text, options);
    // Text left over or a clipped line means the window is too small.
    if (!vornIsOnePage(result, text)) throw std::runtime_error(overflow);
    return result;
}

VornTextRenderOptions vornWindowOptions(const VornTextRect& windowBox, const VornTextRect& textBox, bool window,
                                        bool secondColours, bool pageAtBottom, VornFontSize fontSize) {
    VornTextRenderOptions options;
    options.rect = box(textBox.left, textBox.top, textBox.right, textBox.bottom);
    // The pen starts in the top left corner of the text box, which may lie inside the window box
    // that goes into windowBounds.
    options.rect.startX = textBox.left;
    options.rect.startY = textBox.top;
    options.rect.centerX = -1;
    options.rect.fontSize = static_cast<int>(fontSize);
    options.rect.alignment = static_cast<int>(VornTextAlignment::Left);
    options.rect.color = 0;
    options.rect.windowed = window;
    options.windowBounds = {windowBox.left, windowBox.top, windowBox.right, windowBox.bottom};
    options.original = true;
    options.startupColors = secondColours;
    options.stopAtBottom = pageAtBottom;
    return options;
}

IndexedFrame render(const IndexedFrame& frame, const VornFontFormat& font, const std::string& text,
                    const VornTextRect& windowBox, const VornTextRect& textBox, bool window, bool secondColours,
                    bool pageAtBottom, VornFontSize fontSize) {
    const VornTextRenderOptions options =
        vornWindowOptions(windowBox, textBox, window, secondColours, pageAtBottom, fontSize);
    // The result is a temporary, so its page is moved out instead of being copied.
    // vornRenderOnePage has thrown already if the text needed more than this page.
    return std::move(vornRenderOnePage(frame, font, text, options, kLayoutOverflow).frames.front());
}

void highlight(IndexedFrame& frame, std::size_t member, const SpriteCallback& draw) {
    // Indexes past the sixth portrait are ignored rather than reported, which also guards the
    // position table.
    if (member > 5 || !draw) return;
    // The sprite starts one pixel left of and above the portrait region, which begins at y 150 in
    // the party layout.
    draw(frame, "global.icn", 8, kPartyPortraitX[member] - 1, 149);
}

void drawLayoutSprites(IndexedFrame& frame, const DialogInput& input, const SpriteCallback& draw) {
    if (!draw) return;
    // Picture and click region come from the same layout entry, so they cannot drift apart here.
    // Regions without a sprite, such as list rows, are passed over.
    for (const DialogHit& hit : input.hits) {
        if (hit.sprite) draw(frame, hit.sprite->sprite, hit.sprite->frame, hit.sprite->x, hit.sprite->y);
    }
}

IndexedFrame drawVornDismiss(const VornDosText& dosText, const IndexedFrame& frame, const VornFontFormat& font,
                             const SpriteCallback& draw) {
    IndexedFrame out = windowed(frame, font, std::string(dosText.scalar("DISMISS_PROMPT")), box(50, 112, 266, 148));
    // Same spot as the Escape region of vornInnDeleteInput; the two have to be moved together.
    sprite(out, draw, "esc.icn", 0, 225, 120);
    return out;
}

IndexedFrame drawVornExchange(const VornDosText& dosText, const IndexedFrame& frame, const VornFontFormat& font,
                              const SpriteCallback& draw) {
    IndexedFrame out =
        windowed(frame, font, std::string(dosText.scalar("EXCHANGE_WITH_WHOM")), box(50, 112, 266, 148));
    sprite(out, draw, "esc.icn", 0, 225, 120);
    return out;
}

IndexedFrame drawVornElement(const VornDosText& dosText, const IndexedFrame& frame, const VornFontFormat& font,
                             const SpriteCallback& draw) {
    IndexedFrame out = windowed(frame, font, std::string(dosText.scalar("WHICH_ELEMENT2")), box(50, 71, 182, 129));
    // Gives frames 0, 2, 4 and 6 at x 60, 90, 120 and 150, the left edges of the regions in
    // vornElementInput.
    for (unsigned i = 0; i < 4; ++i) sprite(out, draw, "element.icn", 2 * i, 60 + 30 * static_cast<int>(i), 92);
    return out;
}

IndexedFrame drawVornSpellTarget(const VornDosText& dosText, const IndexedFrame& frame, const VornFontFormat& font) {
    return windowed(frame, font, std::string(dosText.scalar("ON_WHO")), box(228, 106, 320, 146));
}

IndexedFrame drawVornItemTarget(const VornDosText& dosText, const IndexedFrame& frame, const VornFontFormat& font) {
    // Item targets use the same question and window as spell targets.
    return drawVornSpellTarget(dosText, frame, font);
}

IndexedFrame drawVornSpellConfirm(const IndexedFrame& frame, const VornFontFormat& font, const std::string& text,
                                  bool messageOnly, const SpriteCallback& draw) {
    // This is the lowered window of drawVornConfirm with paging at the bottom switched on. The
    // text must still fit on one page, because render() refuses anything longer.
    IndexedFrame out = windowed(frame, font, text, box(65, 23, 250, 163), false, true);
    if (!messageOnly) {
        sprite(out, draw, "confirm.icn", 0, 120, 133);
        sprite(out, draw, "confirm.icn", 2, 176, 133);
    }
    return out;
}

IndexedFrame drawVornConfirm(const IndexedFrame& frame, const VornFontFormat& font, const std::string& text,
                             bool lowered, const SpriteCallback& draw, bool secondColours, bool pageAtBottom) {
    // The flag selects window and button position together. vornConfirmInput holds the matching
    // regions for both cases.
    const VornTextRect windowBox = lowered ? box(65, 23, 250, 163) : box(99, 59, 237, 141);
    IndexedFrame out = windowed(frame, font, text, windowBox, secondColours, pageAtBottom);
    if (lowered) {
        sprite(out, draw, "confirm.icn", 0, 120, 133);
        sprite(out, draw, "confirm.icn", 2, 176, 133);
    } else {
        sprite(out, draw, "confirm.icn", 0, 129, 112);
        sprite(out, draw, "confirm.icn", 2, 185, 112);
    }
    return out;
}

IndexedFrame drawVornFoodOffer(const IndexedFrame& frame, const VornFontFormat& font, const std::string& text,
                               const SpriteCallback& draw) {
    IndexedFrame out = windowed(frame, font, text, box(0, 143, 320, 199));
    // Painted before the yes and no sprites, which start just inside its top left corner and would
    // otherwise be covered by it.
    sprite(out, draw, "global.icn", 7, 232, 74);
    sprite(out, draw, "confirm.icn", 0, 235, 75);
    sprite(out, draw, "confirm.icn", 2, 260, 75);
    return out;
}

IndexedFrame drawVornTavernPopup(const IndexedFrame& frame, const VornFontFormat& font, const std::string& text) {
    return windowed(frame, font, text, box(0, 143, 320, 199));
}

IndexedFrame drawVornIdentifiedDetails(const IndexedFrame& frame, const VornFontFormat& font,
                                       const std::string& text) {
    return windowed(frame, font, text, box(0, 7, 320, 138));
}

IndexedFrame drawVornPopup(const IndexedFrame& frame, const VornFontFormat& font, const VornDialogPopup& popup) {
    // The popup brings its own window box. Its text area is 8 pixels smaller on every side, and a
    // text too long for it throws.
    return windowed(frame, font, popup.text, box(popup.left, popup.top, popup.right, popup.bottom));
}

VornTextRenderOptions vornErrorScrollOptions(bool secondColours) {
    // Used for measuring as well as by callers that render the scroll themselves; the box and
    // inset match those of drawVornErrorScroll.
    return windowedOptions(scrollWindow(), secondColours, false);
}

std::string vornErrorScrollText(const std::string& message) {
    // The literals are split on purpose: a hex escape takes all hex digits that follow, so "\x03"
    // joined to "c" would become a single different character, and "\x0B" would swallow the digits
    // after it.
    return std::string("\x03" "c" "\x0B" "010" "\x09" "000") + message;
}

IndexedFrame drawVornErrorScroll(const IndexedFrame& frame, const VornFontFormat& font, const std::string& message,
                                 bool secondColours) {
    return windowed(frame, font, vornErrorScrollText(message), scrollWindow(), secondColours);
}

IndexedFrame drawVornErrorScroll(const VornDosText& dosText, const IndexedFrame& frame, const VornFontFormat& font,
                                 const std::string& message) {
    // The template comes from the DOS texts and must hold exactly one conversion, since
    // vornDialogFormat throws on a missing or a surplus argument.
    const std::string text = vornDialogFormat(dosText.scalar("ERROR_SCROLL"), {message});
    return windowed(frame, font, text, scrollWindow());
}

IndexedFrame drawVornScrollCutToFit(const IndexedFrame& frame, const VornFontFormat& font, const std::string& message,
                                    bool secondColours) {
    const VornTextRenderOptions options = vornErrorScrollOptions(secondColours);
    // Each candidate is measured with its leading control codes and with the options used for
    // drawing. Testing the bare message would measure a different text from the one drawn below.
    const std::string shown = vornFitMessage(font, message, [&](const std::string& part) {
        return vornFitsOnePage(font, vornErrorScrollText(part), options);
    });
    return drawVornErrorScroll(frame, font, shown, secondColours);
}

IndexedFrame drawVornScrollCutToFit(const VornDosText& dosText, const IndexedFrame& frame, const VornFontFormat& font,
                                    const std::string& message) {
    // The second colours are off here because the drawVornErrorScroll overload called at the end
    // leaves them at their default of false.
    const VornTextRenderOptions options = vornErrorScrollOptions(false);
    const std::string_view scroll = dosText.scalar("ERROR_SCROLL");
    // Candidates are put through the template before measuring, so any fixed text around the
    // message counts towards the space. The view `scroll` stays valid because `dosText` outlives
    // the call.
    const std::string shown = vornFitMessage(font, message, [&](const std::string& part) {
        return vornFitsOnePage(font, vornDialogFormat(scroll, {part}), options);
    });
    return drawVornErrorScroll(dosText, frame, font, shown);
}

IndexedFrame drawVornBankAmount(const VornDosText& dosText, const IndexedFrame& frame, const VornFontFormat& font,
                                const std::string& digits, const SpriteCallback&, char cursor) {
    // At most ten characters, all digits. An empty string passes and shows the label without an
    // amount. The check also keeps control codes out of the rendered text.
    if (digits.size() > 10 || digits.find_first_not_of("0123456789") != std::string::npos) {
        throw std::invalid_argument("Invalid Bank amount input");
    }
    // Left-aligned from the box's edge, 77 pixels cleared, then centred.
    static const std::string kLead = "\x03" "l" "\x09" "000" "\x04" "077" "\x03" "c";
    const std::string text = std::string(dosText.scalar("AMOUNT")) + kLead + digits;
    // Unlike the windowed dialogs this text is drawn straight into its box, with no window and no
    // 8 pixel inset.
    VornTextRenderOptions options;
    options.rect = box(234, 34, 312, 138);
    options.rect.startX = 234;
    options.rect.startY = 34;
    options.rect.centerX = -1;
    options.original = true;
    VornTextRenderResult amount =
        vornRenderOnePage(frame, font, text, options, "Original Bank amount layout overflow");
    // A zero character means no cursor, and the picture with the amount is finished.
    if (cursor == '\0') return std::move(amount.frames.front());
    // The cursor is a second rendering on top of the first picture, starting where the digits
    // ended. The alignment must be taken over by hand, because vornContinueAt leaves the one from
    // before the control codes.
    VornTextRenderOptions next = vornContinueAt(options, amount);
    next.rect.alignment = amount.alignment;
    return std::move(vornRenderOnePage(amount.frames.front(), font, std::string(1, cursor), next,
                                       "Original Bank cursor layout overflow")
                         .frames.front());
}

IndexedFrame drawVornScroll(const IndexedFrame& frame, unsigned step, const SpriteCallback& draw) {
    IndexedFrame out = frame;
    // Steps past the last one, and a missing drawer, give back an unchanged copy instead of an
    // error.
    if (step > 22 || !draw) return out;
    // Steps 0 and 1 show the same pictures, so every later step is one ahead of its picture
    // number: step 14 uses hand13.vga.
    const unsigned c = step == 0 ? 0 : step - 1;
    if (step <= 14) {
        const std::string hand = "hand" + twoDigits(c) + ".vga";
        draw(out, hand.c_str(), 0, 0, 0);
    } else {
        // Steps 15 to 22 index these tables with step - 15. The hands move apart, the left one
        // from 29 to -71 and the right one from 165 to 281, partly leaving the screen.
        static constexpr int kLeftHand[8] = {29, 23, 15, -5, -11, -23, -49, -71};
        static constexpr int kRightHand[8] = {165, 171, 198, 218, 228, 245, 264, 281};
        draw(out, "hand14.vga", 0, kLeftHand[step - 15], 0);
        draw(out, "hand15.vga", 0, kRightHand[step - 15], 0);
    }
    // The scroll has five frames per file: step 20 gives c = 19, hence marb04.vga frame 4. Steps
    // 21 and 22 show the hands without it.
    if (step <= 20) {
        const std::string scroll = "marb0" + std::to_string(c / 5 + 1) + ".vga";
        draw(out, scroll.c_str(), c % 5, 0, 0);
    }
    return out;
}

IndexedFrame drawVornDeathFire(const IndexedFrame& frame, unsigned count, const SpriteCallback& draw) {
    // An even count keeps the left and right frames in one file and makes count / 2 exact; 34 is
    // twice the number of rows in kRows. A missing drawer is an error here, unlike in
    // drawVornScroll.
    if (count % 2 != 0 || count > 34 || !draw) {
        throw std::invalid_argument("Invalid Hollin death fire composition");
    }
    static constexpr int kRows[17] = {196, 187, 179, 169, 159, 147, 138, 127, 113,
                                      101, 86,  73,  60,  48,  36,  23,  10};
    IndexedFrame out = frame;
    // The tens select the file and the units the frame: count 12 gives fire2.vga with frames 2 and
    // 3, count 34 gives fire4.vga with frames 4 and 5.
    const std::string fire = "fire" + std::to_string(count / 10 + 1) + ".vga";
    draw(out, fire.c_str(), count % 10, 0, 0);
    draw(out, fire.c_str(), count % 10 + 1, 160, 0);
    // Rows build up from the bottom of the screen, y 196, to y 10, two frames each. Higher rows
    // are painted later and so lie over the ones below. At count 34 frames 0 to 33 are used.
    for (unsigned k = 0; k < count / 2; ++k) {
        draw(out, "death.vga", 2 * k, 0, kRows[k]);
        draw(out, "death.vga", 2 * k + 1, 160, kRows[k]);
    }
    return out;
}

IndexedFrame drawVornDeathFinal(const IndexedFrame& frame, const SpriteCallback& draw) {
    requireDrawer(draw, "Missing Hollin death sprite provider");
    IndexedFrame out = frame;
    // Frames 34 and 35 follow the last pair drawVornDeathFire can reach and form the left and
    // right halves of the closing picture.
    draw(out, "death.vga", 34, 0, 0);
    draw(out, "death.vga", 35, 160, 0);
    return out;
}

IndexedFrame drawVornDeathLaugh(const IndexedFrame& frame, std::optional<unsigned> picture,
                                const SpriteCallback& draw) {
    // No picture is a valid request and returns the frame unchanged, but the drawer is demanded
    // even then.
    if ((picture && *picture > 21) || !draw) throw std::invalid_argument("Invalid Hollin death laughter composition");
    IndexedFrame out = frame;
    if (picture) draw(out, "death1.vga", *picture, 0, 0);
    return out;
}

IndexedFrame drawVornProtectionCorners(const IndexedFrame& frame, const VornGameplayContext& context,
                                       const SpriteCallback& draw) {
    IndexedFrame out = frame;
    if (!draw) return out;
    for (unsigned i = 0; i < 4; ++i) {
        // The corners read entries 2 to 5 of the resistances, in the order top left, top right,
        // bottom left, bottom right. Any value other than zero counts as lit.
        const bool lit = context.lightResistances[2 + i].get() != 0;
        // Each corner has a dark frame and a lit one after it: the bottom left corner, i = 2, uses
        // frame 12 when dark and 13 when lit.
        draw(out, "fecp.brd", 8 + 2 * i + (lit ? 1 : 0), i % 2 == 0 ? 8 : 219, i < 2 ? 8 : 134);
    }
    return out;
}

// Splits the resource at its zero bytes, so a text's position in the result is its number in the
// file. Any broken rule throws and no partial list is returned.
std::vector<std::string> vornSpellDescriptions(const std::vector<std::uint8_t>& resource, VornLanguage language) {
    constexpr std::size_t kMaxBytes = 65535;
    constexpr std::size_t kMaxText = 2048;
    constexpr std::size_t kMaxTexts = 256;
    constexpr std::size_t kMinTexts = 76;
    if (resource.empty() || resource.size() > kMaxBytes) throw std::invalid_argument("Invalid spldesc.bin size");
    std::vector<std::string> texts;
    std::size_t start = 0;
    // The loop goes one step past the last byte, so that a text without its closing zero is still
    // examined and refused.
    for (std::size_t p = 0; p <= resource.size(); ++p) {
        const bool end = p == resource.size();
        if (!end && resource[p] != 0) {
            // Tested before byte p is accepted, so a text of exactly 2048 bytes passes and the
            // next byte throws.
            if (p - start >= kMaxText) throw std::invalid_argument("Invalid spldesc.bin entry");
            continue;
        }
        if (end && start == resource.size()) break;  // ended cleanly on a zero byte
        if (texts.size() == kMaxTexts) throw std::invalid_argument("Invalid spldesc.bin entry");
        std::string text(reinterpret_cast<const char*>(resource.data() + start), p - start);
        // Runs before the test for a missing end, so a bad control code in an unfinished last text
        // is reported first.
        VornDosText::validateControls(text, language);
        if (end) throw std::invalid_argument("Truncated spldesc.bin");
        // Empty texts are kept, since dropping them would shift the later numbers: "A", 0, 0, "B",
        // 0 gives "A", "" and "B".
        texts.push_back(std::move(text));
        start = p + 1;
    }
    // A file that ends cleanly but too early is refused here; at least 76 texts are required.
    if (texts.size() < kMinTexts) throw std::invalid_argument("Truncated spldesc.bin");
    return texts;
}

}  // namespace kestrin
