// What a dialog accepts: its clickable regions with the dialog key each one
// sends, the keys it takes from the keyboard, a few flags and the name of its
// DOS key table. Screens put it into the input context; the platform layer
// reads it to turn keys and clicks into dialog actions.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "input/input_action.h"

namespace kestrin {

// One clickable region; a click at (x, y) hits when x1 <= x < x2 and
// y1 <= y < y2 (frame pixels).
struct DialogHit {
    std::int32_t x1 = 0;
    std::int32_t y1 = 0;
    std::int32_t x2 = 0;
    std::int32_t y2 = 0;
    std::uint32_t key = 0;
    // The button's picture, drawn pressed when its key fires; absent for an
    // invisible hot area. Its corner is always the region's top-left corner.
    std::optional<InputButton> sprite;

    bool contains(std::int32_t x, std::int32_t y) const noexcept {
        return x1 <= x && x < x2 && y1 <= y && y < y2;
    }
    bool operator==(const DialogHit&) const = default;
};

struct DialogInput {
    // In the order added; the first region containing a click wins.
    std::vector<DialogHit> hits;
    // Keys accepted from the keyboard; every region's key is in it too.
    std::vector<std::uint32_t> keys;
    bool anyKey = false;            // an unlisted key is accepted as well
    bool anyClick = false;          // any click in the picture acknowledges
    bool rawKeys = false;           // with anyKey: an unlisted key arrives as a dialog key
    bool acceptsText = false;       // printable characters arrive as typed text
    bool extendedText = false;      // letters and spaces, and under a translated
                                    // layout characters beyond ASCII; without it digits only
    bool noControllerText = false;  // the controller offers no text entry
    const char* name = nullptr;     // DOS key table name ("YESNO", "INN", ...) or null
    bool contextFlag = false;       // set by message-like layouts of the gameplay context
    bool keepQueueOnEscape = false; // Escape keeps queued, undelivered actions
    // Dialog key sent for a click outside every region.
    std::optional<std::uint32_t> outsideKey;

    bool accepts(std::uint32_t key) const noexcept {
        for (std::uint32_t k : keys) {
            if (k == key) return true;
        }
        return false;
    }
};

// Appends a region with its key; with an icon name the region gets the
// sprite {icon, frame, x1, y1}. The key is appended to `keys` in any case.
void button(DialogInput& input, int x1, int y1, int x2, int y2, unsigned key,
            const char* icon, unsigned frame);

// Left edges of the six party portraits of the main screen border.
inline constexpr int kPartyPortraitX[6] = {10, 45, 81, 117, 153, 189};
inline constexpr std::uint32_t kDialogMemberKey = 256;  // member i sends 256 + i

// Appends the six portrait regions, (x, 150)-(x + 32, 182), keys 256 to 261,
// without sprites.
void partyButtons(DialogInput& input);

}  // namespace kestrin
