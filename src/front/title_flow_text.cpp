// The title flow's own text layout: one page in the original renderer's mode,
// or an error naming what did not fit (a translated text too long for its
// window must be seen, never cut), and the same test without the error for
// the texts made at run time that the screens cut to fit.
#include <stdexcept>
#include <utility>

#include "front/title_flow.h"
#include "ui/text_fit.h"

namespace kestrin {

VornTextRenderOptions VornTitleFlow::textOptions(VornTextRect window, VornTextRect box, bool windowFlag, bool second,
                                                 bool bottomFit) {
    VornTextRenderOptions options;
    options.rect.left = box.left;
    options.rect.top = box.top;
    options.rect.right = box.right;
    options.rect.bottom = box.bottom;
    options.rect.startX = box.left;
    options.rect.startY = box.top;
    options.rect.centerX = -1;
    options.rect.windowed = windowFlag;
    options.windowBounds = {window.left, window.top, window.right, window.bottom};
    options.original = true;
    options.startupColors = second;
    options.stopAtBottom = bottomFit;
    return options;
}

IndexedFrame VornTitleFlow::text(const IndexedFrame& frame, const VornFontFormat& font, const std::string& text,
                                 VornTextRect window, VornTextRect box, bool windowFlag, bool second,
                                 bool bottomFit) {
    const VornTextRenderOptions options = textOptions(window, box, windowFlag, second, bottomFit);
    VornTextRenderResult result = VornTextRenderer(font).render(frame, text, options);
    if (vornIsOnePage(result, text)) return std::move(result.frames.front());
    const std::uint64_t end = result.pageEnds.empty() ? 0 : result.pageEnds.front();
    const bool leftOver = end < text.size();
    throw std::runtime_error("Original dialog layout overflow at " + std::to_string(box.left) + "," +
                             std::to_string(box.top) + ": " +
                             (leftOver ? text.substr(end) : std::string("unexpected pages")) + "; write position " +
                             std::to_string(result.x) + "," + std::to_string(result.y));
}

}  // namespace kestrin
