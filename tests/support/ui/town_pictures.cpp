// Town screen pictures.
#include "support/ui/town_pictures.h"

#include "formats/text_renderer.h"
#include "support/ui/dialog_pictures.h"
#include "view/interface_layers.h"

namespace kestrin::test {

// Renders expected town pictures through the program's own text renderer and border composer, with
// the test's dialog font and sprite blocks in place of real art.
IndexedFrame townWindow(const IndexedFrame& base, const std::string& text, int left, int top, int right, int bottom,
                        bool windowed) {
    return VornTextRenderer(dialogFont())
        .render(base, text, dialogWindowOptions(left, top, right, bottom, windowed))
        .frames.at(0);
}

void townBorder(IndexedFrame& frame, const VornPartyState& party) {
    HollinUiComposer::drawBorder(
        party,
        [&frame](const std::string& name, std::uint64_t index, int x, int y) {
            // The composer chooses sprite, frame and place; this callback only paints the matching
            // block into the frame.
            paintDialogBlock(frame, name, static_cast<unsigned>(index), x, y);
        },
        nullptr);
}

}  // namespace kestrin::test
