// Real X input for window tests: xdotool (the program has no input path of
// its own for tests), a window's place on the screen, and the focus, which
// on a busy machine lands well after it was asked for.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/window_placement.h"

namespace kestrin::test {

// Runs xdotool with `arguments`; its standard output.
std::string xdotool(const std::vector<std::string>& arguments);

struct XWindowPlace {
    std::string id;
    int x = 0, y = 0, w = 0, h = 0;
};

// The place and size of window `id` as the server reports them (zero size
// when it cannot say).
XWindowPlace xWindowPlace(const std::string& id);

// The screen point of pixel (fx, fy) of a 320 × 200 picture shown at 4:3
// (or with square pixels) in the whole of `window`; none for a pixel the
// window does not show.
std::optional<std::pair<int, int>> xFramePoint(const XWindowPlace& window, int fx, int fy,
                                               PictureAspect aspect = PictureAspect::FourByThree);

// Asks for the focus on window `id` until the server reports it there, for
// at most 20 seconds; whether it got there.
bool xFocusWindow(const std::string& id);

}  // namespace kestrin::test
