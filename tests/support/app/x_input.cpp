/*
 * Runs xdotool as a separate process for each question or request to the X server and reads its
 * printed answer as text. Frame points are worked out from a place already fetched, so a window
 * that has moved since needs a fresh one.
 */
#include "support/app/x_input.h"

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "platform/window_placement.h"
#include "support/app/process.h"
#include "support/platform/real_window.h"

namespace kestrin::test {

std::string xdotool(const std::vector<std::string>& arguments) {
    return runProcess(findOnPath("xdotool"), arguments).out;
}

XWindowPlace xWindowPlace(const std::string& id) {
    std::istringstream shell(xdotool({"getwindowgeometry", "--shell", id}));
    std::string line;
    XWindowPlace found;
    found.id = id;
    while (std::getline(shell, line)) {
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq);
        // Each useful line has the form KEY=number. Other keys are ignored, and an answer without
        // the four keys leaves the place at zero size.
        const int value = std::atoi(line.c_str() + eq + 1);
        if (key == "X") found.x = value;
        if (key == "Y") found.y = value;
        if (key == "WIDTH") found.w = value;
        if (key == "HEIGHT") found.h = value;
    }
    return found;
}

std::optional<std::pair<int, int>> xFramePoint(const XWindowPlace& window, int fx, int fy, PictureAspect aspect) {
    const auto point = frameToWindow(fx, fy, window.w, window.h, window.w, window.h, 320, 200, aspect);
    if (!point) return std::nullopt;
    // The mapped point counts from the window's corner: (10, 20) in a window at (100, 50) becomes
    // (110, 70) on the screen.
    return std::pair{window.x + point->x, window.y + point->y};
}

bool xFocusWindow(const std::string& id) {
    using namespace std::chrono_literals;
    const auto end = std::chrono::steady_clock::now() + 20s;
    do {
        std::istringstream answer(xdotool({"getwindowfocus"}));
        std::string now;
        // Ids are compared as decimal numbers, not as text. An empty answer fails the read and
        // counts as not focused.
        if (answer >> now && std::strtoul(now.c_str(), nullptr, 10) == std::strtoul(id.c_str(), nullptr, 10)) {
            return true;
        }
        xdotool({"windowfocus", id});
        std::this_thread::sleep_for(100ms);
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

}  // namespace kestrin::test
