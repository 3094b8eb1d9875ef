// How the presenter draws each kind of request: window and text boxes, the
// markup around the event text, paging, notices, the yes/no and numeric
// buttons and the word prompts.
#include "ui/event_presenter.h"

#include <algorithm>
#include <stdexcept>

#include "ui/dialog_format.h"
#include "ui/text_fit.h"
#include "ui/treasure_pages.h"

namespace kestrin {
namespace {

using Kind = VornPresentationKind;

// Left aligned from the box's edge, 200 pixels cleared, then centred.
const std::string kWordTail = "\x03" "l\x09" "000\x04" "200\x03" "c";

// Where one kind of request draws: its outer window, the box its text is laid out in, whether a
// window is drawn at all, and whether text that reaches the bottom is split into pages.
struct KindLayout {
    VornTextRenderOptions::Bounds window;
    VornTextRenderOptions::Bounds text;
    bool windowed;
    bool pageAtBottom;
};

// Rectangles are left, top, right, bottom in pixels. The text box of a windowed kind is its window
// drawn in by 8 on every side, so kind 10 goes from 225, 74, 320, 154 to 233, 82, 312, 146; change
// both together. Kinds without a row of their own get a plain box with neither window nor paging.
KindLayout layoutOf(std::uint32_t kind) {
    switch (kind) {
    case 0:
    case 28: return {{225, 140, 320, 199}, {233, 148, 312, 191}, true, true};
    case 5:
    case 6: return {{0, 143, 320, 199}, {8, 151, 312, 191}, true, true};
    case 7:
    case 9: return {{8, 8, 224, 140}, {16, 16, 216, 132}, true, true};
    case 10: return {{225, 74, 320, 154}, {233, 82, 312, 146}, true, true};
    case 11:
    case 12: return {{226, 0, 320, 146}, {234, 8, 312, 138}, true, true};
    case 19: return {{52, 149, 268, 198}, {60, 157, 260, 190}, true, true};
    case 20: return {{0, 0, 0, 0}, {0, 0, 0, 0}, false, true};
    default: return {{0, 0, 0, 0}, {0, 0, 230, 149}, false, false};
    }
}

// Text starts at the top left corner of its box. The page loop in drawText relies on original
// being set here: without it the loop would stop after one pass, however much text was left.
VornTextRenderOptions optionsOf(const KindLayout& layout) {
    VornTextRenderOptions options;
    options.rect.left = layout.text.left;
    options.rect.top = layout.text.top;
    options.rect.right = layout.text.right;
    options.rect.bottom = layout.text.bottom;
    options.rect.startX = layout.text.left;
    options.rect.startY = layout.text.top;
    options.rect.centerX = -1;
    options.rect.windowed = layout.windowed;
    if (layout.windowed) options.windowBounds = layout.window;
    options.original = true;
    options.stopAtBottom = layout.pageAtBottom;
    return options;
}

struct Markup {
    std::string prefix;
    std::string suffix;
};

// Kinds 0, 5 and 7 drop their prefix when continuing, so the text goes on in the state the cursor
// brings; the other kinds use the same markup either way. Literals are split after a hex escape
// because C++ takes any hex digit that follows into the escape: \x03c in one piece is one
// character, not two.
Markup markupOf(std::uint32_t kind, bool continuing) {
    switch (kind) {
    case 0:
    case 5:
    case 7: return {continuing ? "" : "\x0D\x03" "c", ""};
    case 1: return {"\x02\x0C" "08\x03" "c\x09" "116\x0B" "025", "\x03l\x0C" "d\x01"};
    case 2: return {"\x0C" "04\x03" "c\x09" "116\x0B" "030", "\x03l\x0C" "d"};
    case 3: return {"\x0C" "08\x03" "c\x09" "120\x0B" "088", "\x03l\x0C" "d"};
    case 4: return {"\x02\x0C" "08\x03" "c\x09" "116\x0B" "090", "\x03l\x0C" "d\x01"};
    case 6: return {"\x0D\x03" "c\x09" "000\x0B" "007\x0A\x0A", ""};
    case 19: return {"\x03" "c\x0B" "010\x09" "000", ""};
    default: return {"", ""};
    }
}

bool isTreasure(const VornPresentationRequest& request) {
    return request.kind == Kind::treasureFirst || request.kind == Kind::treasureNext;
}

}  // namespace

VornTextRenderOptions VornEventPresenter::optionsFor(const VornPresentationRequest& shownRequest) const {
    return optionsOf(layoutOf(static_cast<std::uint32_t>(shownRequest.kind)));
}

// Draws a request and reports how far into its text each page reached. Treasure and nothing-here
// requests return early with words of their own. Each pass of the page loop draws on the frame
// passed in, not on the page before it.
VornTextRenderResult VornEventPresenter::drawText(const IndexedFrame& frame, const VornPresentationRequest& shownRequest,
                                                  const std::optional<TextCursor>& cursor) const {
    const auto kind = static_cast<std::uint32_t>(shownRequest.kind);
    // When the gate says no, the text is skipped but the caller still gets one page with an end of
    // 0. A gate that is not set lets the text through.
    if (kind >= 1 && kind <= 4 && viewTextGate && !viewTextGate()) {
        VornTextRenderResult unchanged;
        unchanged.frames = {frame};
        unchanged.pageEnds = {0};
        return unchanged;
    }
    if (isTreasure(shownRequest)) {
        if (dosText == nullptr || !shownRequest.treasure) {
            throw std::invalid_argument("Treasure presentation requires original text and delivery display values");
        }
        const VornTreasureDisplay& display = *shownRequest.treasure;
        VornTextRenderResult result;
        // With full backpacks a treasureNext request opens with this frame, and overlayNotices
        // counts on it being page 0.
        if (shownRequest.kind == Kind::treasureFirst || display.backpacksFull) {
            result.frames.push_back(drawVornTreasure(*dosText, frame, font, display, 0, true));
        }
        if (shownRequest.kind == Kind::treasureNext) {
            // Mode 0 gives pages 0 to the item count, one more than there are items; other modes
            // give page 0 alone. Three items and full backpacks make 1 + 4 = 5 frames.
            const std::size_t last = display.mode == 0 ? display.items.size() : 0;
            for (std::size_t p = 0; p <= last; ++p) {
                result.frames.push_back(drawVornTreasure(*dosText, frame, font, display, p, false));
            }
        }
        // No event text is consumed here, but each frame still gets its page end.
        result.pageEnds.assign(result.frames.size(), 0);
        return result;
    }
    if (shownRequest.kind == Kind::nothingHere) {
        if (dosText == nullptr) throw std::invalid_argument("Event tail requires original DOS text");
        return renderer.render(frame, std::string(dosText->scalar("NOTHING_HERE")), optionsFor(shownRequest));
    }

    VornTextRenderOptions options = optionsFor(shownRequest);
    const bool continuing = cursor.has_value();
    Markup markup = markupOf(kind, continuing);
    if (continuing) {
        options.rect.startX = cursor->x;
        options.rect.startY = cursor->y;
        options.rect.fontSize = static_cast<int>(cursor->fontSize);
        options.rect.alignment = static_cast<int>(cursor->alignment);
        options.rect.color = cursor->colour;
        // The window belongs to the text being continued; drawing it again would cover that text.
        options.rect.windowed = false;
    }
    const std::string& words = shownRequest.text;
    const std::size_t total = words.size();
    VornTextRenderResult result;
    std::size_t p = 0;
    for (;;) {
        VornTextRenderResult pass =
            renderer.render(frame, markup.prefix + words.substr(p) + markup.suffix, options);
        const std::size_t prefixLength = markup.prefix.size();
        const std::uint64_t consumed = pass.pageEnds.empty() ? 0 : pass.pageEnds.back();
        // The writer also counts the markup, so the prefix is taken off and the suffix is cut away
        // by the limit. With a 3 character prefix, p = 40 and total = 100, consuming 33 gives q =
        // 70, and consuming 70 gives 40 + min(67, 60) = 100.
        const std::size_t q =
            consumed > prefixLength ? p + std::min<std::size_t>(consumed - prefixLength, total - p) : p;
        for (IndexedFrame& f : pass.frames) result.frames.push_back(std::move(f));
        for (std::string& d : pass.diagnostics) result.diagnostics.push_back(std::move(d));
        // Page ends are offsets into the request's own text, without markup.
        result.pageEnds.push_back(q);
        result.x = pass.x;
        result.y = pass.y;
        result.fontSize = pass.fontSize;
        result.color = pass.color;
        result.alignment = pass.alignment;
        // Without paging one pass is all, even if text is left. Empty text also ends here after
        // one page, as q and total are both 0.
        if (!options.original || !options.stopAtBottom || q == total) break;
        // With p unchanged the next pass would draw the same page again, for ever.
        if (q == p) throw std::runtime_error("Event window writer made no progress");
        // Later pages start at the box's start in the state the last one ended.
        options.rect.fontSize = pass.fontSize;
        options.rect.color = pass.color;
        options.rect.alignment = pass.alignment;
        options.rect.startX = options.rect.left;
        options.rect.startY = options.rect.top;
        // Later pages of continued text get \x0D alone. Adding \x03c, as a fresh start does for
        // kind 0, would replace the alignment carried over.
        if (continuing) markup.prefix = "\x0D";
        if (q >= total) break;
        p = q;
    }
    return result;
}

// Measures the same markup and options that drawText uses for its first pass without a cursor; the
// two must stay in step for the answer to hold.
bool VornEventPresenter::fitsOnePage(const VornPresentationRequest& shownRequest) const {
    const Markup markup = markupOf(static_cast<std::uint32_t>(shownRequest.kind), false);
    return vornFitsOnePage(font, markup.prefix + shownRequest.text + markup.suffix, optionsFor(shownRequest));
}

IndexedFrame VornEventPresenter::overlayNotices(IndexedFrame frame) const {
    // treasureFirst and the leading full-backpack frame of treasureNext are shown without notices.
    if (request.kind == Kind::treasureFirst ||
        (request.kind == Kind::treasureNext && request.treasure && request.treasure->backpacksFull && page == 0)) {
        return frame;
    }
    for (const Layer& layer : layers) {
        // Each cue is drawn over the result of the one before, so the layer order decides what
        // ends up on top.
        if (layer.request.kind == Kind::audioCue) frame = drawText(frame, layer.request, std::nullopt).frames.at(0);
    }
    return frame;
}

VornTextRenderResult VornEventPresenter::drawSelection(const IndexedFrame& frame,
                                                       const VornPresentationRequest& shownRequest) const {
    // The box is that of kind 10, whatever kind the request has.
    return renderer.render(frame, shownRequest.text, optionsOf(layoutOf(10)));
}

IndexedFrame VornEventPresenter::drawConfirmation(const IndexedFrame& frame,
                                                  const VornPresentationRequest& shownRequest) const {
    IndexedFrame out = frame;
    if (shownRequest.requirement != VornPresentationResponseRequirement::yesNo || !drawSprite) return out;
    drawSprite(out, "global.icn", 7, 232, 74);
    int y = 75;
    if (shownRequest.textOff) {
        // The compact title stays visible above the buttons: copy rows 0 to
        // 99, columns 226 to 318 back, clipped to the frame.
        const int right = std::min(319, out.width);
        const int bottom = std::min(100, out.height);
        for (int row = 0; row < bottom; ++row) {
            for (int column = 226; column < right; ++column) {
                // The pixels come from frame because the sprite has already been drawn into out.
                // Both have the same size, so one index serves for both.
                const std::size_t at = static_cast<std::size_t>(row) * static_cast<std::size_t>(out.width) +
                                       static_cast<std::size_t>(column);
                out.pixels[at] = frame.pixels[at];
            }
        }
        y = 101;
    }
    drawSprite(out, "confirm.icn", 0, 235, y);
    drawSprite(out, "confirm.icn", 2, 260, y);
    return out;
}

IndexedFrame VornEventPresenter::drawNumeric(const IndexedFrame& frame,
                                             const VornPresentationRequest& shownRequest) const {
    if (!drawSprite || !shownRequest.numericChoices) {
        throw std::invalid_argument("Numeric choices require original sprites and targets");
    }
    IndexedFrame out = frame;
    drawSprite(out, "global.icn", 7, 232, 74);
    // Compact NPC titles go in after the background sprite, which could otherwise cover them, and
    // before the buttons.
    for (const Layer& layer : layers) {
        if (!layer.request.npc || !layer.request.textOff) continue;
        out = layoutCompactNpc(out, layer.request).frames.at(0);
        drawNpcPortrait(out, layer.request);
    }
    static constexpr int kChoiceX[3] = {235, 260, 286};
    const std::size_t n = shownRequest.numericChoices->size();
    // There is one button more than there are choices. Four choices draw sprites 0, 2, 4, 6 and 8
    // at x 235, 260, 286, 235 and 260.
    for (std::size_t i = 0; i <= n; ++i) {
        drawSprite(out, "choose.icn", 2 * static_cast<unsigned>(i), kChoiceX[i % 3], numericY(i));
    }
    return out;
}

IndexedFrame VornEventPresenter::drawWord(const IndexedFrame& frame) const {
    if (dosText == nullptr) throw std::invalid_argument("Word input requires original DOS UI text");
    if (request.kind == Kind::npcWord) {
        const VornTextRenderOptions options = optionsOf(layoutOf(7));
        const std::string text = vornDialogFormat(dosText->scalar("NPC_DIALOG"), {request.title, request.text});
        VornTextRenderResult asked = vornRenderOnePage(frame, font, text, options, "Arena numeric prompt overflow");
        IndexedFrame out = std::move(asked.frames.front());
        if (drawFace) drawFace(out, 27, 0);
        // The input goes on where the question ended. The window is switched off because drawing
        // it again would cover the question and the face.
        VornTextRenderOptions digits = vornContinueAt(options, asked);
        digits.rect.windowed = false;
        return wordField.render(out, font, kWordTail, digits);
    }
    VornTextRenderOptions options = optionsOf({{52, 149, 268, 198}, {60, 157, 260, 190}, true, false});
    // The title serves as the prompt only when confirmWord is present and passes one of these byte
    // tests; otherwise the stock password question is asked.
    const bool ownPrompt = request.confirmWord && ((*request.confirmWord)[3] != 0 || (*request.confirmWord)[4] == 55);
    const std::string prompt = ownPrompt ? request.title : std::string(dosText->scalar("WHATS_THE_PASSWORD"));
    const std::string text = vornDialogFormat(dosText->scalar("WORD_INPUT_WINDOW"), {prompt}) + kWordTail;
    return wordField.render(frame, font, text, options);
}

}  // namespace kestrin
