// The event presenter: shows what a suspended event asks (texts in the event
// windows, NPC pages with their animated face, yes/no buttons, a numeric
// choice, a word prompt, a member selection, treasure pages, notices) as a
// stack of layers over a base frame, and turns the player's input into a
// response. The gameplay controller owns one by value and reads and writes
// some of its members directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "events/presentation_request.h"
#include "formats/dos_text.h"
#include "formats/font_format.h"
#include "formats/text_renderer.h"
#include "graphics/indexed_frame.h"
#include "input/dialog_input.h"
#include "input/input_action.h"
#include "ui/dialog_windows.h"
#include "ui/text_input.h"

namespace kestrin {

class VornEventPresenter {
public:
    // The text renderer's stop state, where a window-11 text continues.
    struct TextCursor {
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::uint32_t fontSize = 0;
        std::uint8_t colour = 0;
        std::uint32_t alignment = 0;

        bool operator==(const TextCursor&) const = default;
    };

    struct Layer {
        VornPresentationRequest request;
        std::uint64_t page = 0;  // shown when this layer was last on top
        std::optional<TextCursor> cursor;
    };

    // The face animation as the controller times it; the presenter reads
    // only `frame`. All zero: no animation.
    struct NpcTiming {
        std::int32_t frame = 0;
        std::int32_t secondFrame = 0;
        std::uint64_t steps = 0;
        std::uint64_t speechRemainder = 0;  // nanoseconds
        std::uint64_t nextStep = 0;         // milliseconds

        bool operator==(const NpcTiming&) const = default;
    };

    struct Update {
        IndexedFrame frame;
        std::optional<VornPresentationResponse> response;
        bool presenting = false;
    };

    using FaceCallback = std::function<void(IndexedFrame&, std::uint8_t face, std::uint64_t faceFrame)>;

    // The clock and random callbacks are accepted and not kept.
    VornEventPresenter(const VornFontFormat& font, FaceCallback drawFace, std::function<std::uint64_t()> clock,
                       std::function<std::uint32_t()> random);

    // Lays the request out as a new top layer over `base`. Throws
    // std::invalid_argument "invalid frame base for Vorn presentation" and
    // std::logic_error "DisplayLarge continuation without a window-11 text".
    Update present(const IndexedFrame& base, const VornPresentationRequest& request, std::uint64_t startPage);
    // Pages through the top layer or answers it; with `finish` an answer also
    // ends the presentation.
    Update handle(const InputAction& action, bool finish);
    // What the awaited presentation accepts.
    DialogInput input() const;
    // Redraws every layer over a new base; a failure changes nothing. Throws
    // std::invalid_argument "invalid Vorn presentation base".
    IndexedFrame rebase(const IndexedFrame& frame);

    IndexedFrame finishPresentation();
    IndexedFrame dismissSelection();
    IndexedFrame discardNpc();
    void discardTransient();
    void clear();
    void closeEventWindows();
    void closeWindow12();
    bool hasEventWindows() const;
    bool window11Enabled() const;
    bool hasNpcOffer() const;
    bool isAcknowledge(const InputAction& action) const;

    // Event windows.
    VornTextRenderOptions optionsFor(const VornPresentationRequest& request) const;
    VornTextRenderResult drawText(const IndexedFrame& frame, const VornPresentationRequest& request,
                                  const std::optional<TextCursor>& cursor) const;
    // Whether the request's text, marked up as drawText marks it, fits one
    // page of its window (vornFitsOnePage).
    bool fitsOnePage(const VornPresentationRequest& request) const;
    IndexedFrame overlayNotices(IndexedFrame frame) const;
    VornTextRenderResult drawSelection(const IndexedFrame& frame, const VornPresentationRequest& request) const;
    IndexedFrame drawConfirmation(const IndexedFrame& frame, const VornPresentationRequest& request) const;
    IndexedFrame drawNumeric(const IndexedFrame& frame, const VornPresentationRequest& request) const;
    IndexedFrame drawWord(const IndexedFrame& frame) const;

    // NPC pages.
    void layoutNpc(const IndexedFrame& frame, const VornPresentationRequest& request);
    VornTextRenderResult layoutCompactNpc(const IndexedFrame& frame, const VornPresentationRequest& request) const;
    void drawNpcPortrait(IndexedFrame& frame, const VornPresentationRequest& request) const;
    IndexedFrame drawNpcPage(const VornPresentationRequest& request, std::uint64_t n) const;
    std::optional<IndexedFrame> updateNpc(const NpcTiming& timing);
    void startNpcPage();
    void restoreNpcText(const std::string& text);

    std::function<bool()> viewTextGate;  // empty: view texts allowed
    VornTextInput wordField;
    FaceCallback drawFace;
    const VornDosText* dosText = nullptr;  // borrowed; set by the controller
    SpriteCallback drawSprite;
    NpcTiming npc;
    const VornFontFormat& font;
    VornTextRenderer renderer;
    VornPresentationRequest request;  // the last presented request
    std::vector<IndexedFrame> pages;  // of the top layer
    std::uint64_t page = 0;
    IndexedFrame shown;
    IndexedFrame base;
    std::vector<std::string> lines;  // diagnostics of the last present
    bool awaiting = false;
    std::vector<Layer> layers;  // bottom first

private:
    // The y of numeric choice i.
    int numericY(std::size_t i) const;
    // Draws the top layer's content over `frame` as present does (not NPC).
    void layOut(const IndexedFrame& frame, const Layer& layer);
    // Makes `response` the answer, ending the presentation when asked.
    Update answer(VornPresentationResponse::Value response, bool finish, bool presenting);
    void showNextPage();
    void showNpcPage(std::uint64_t n);
};

}  // namespace kestrin
