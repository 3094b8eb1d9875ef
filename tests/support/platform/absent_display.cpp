// An X display with no server behind it, and no other display in reach.
#include "support/platform/absent_display.h"

#include <filesystem>

namespace kestrin::test {

namespace fs = std::filesystem;

std::optional<std::string> absentXDisplay() {
    for (int n = 97; n >= 20; --n) {
        const std::string number = std::to_string(n);
        if (!fs::exists("/tmp/.X11-unix/X" + number) && !fs::exists("/tmp/.X" + number + "-lock")) {
            return ":" + number;
        }
    }
    return std::nullopt;
}

NoDisplay::NoDisplay() : display_(absentXDisplay()) {
    if (!display_) return;
    env_.set({
        {"DISPLAY", *display_},
        {"WAYLAND_DISPLAY", std::nullopt},
        {"WAYLAND_SOCKET", std::nullopt},
        {"XDG_RUNTIME_DIR", privateRuntimeFolder(temp_.path() / "runtime").string()},
        {"SDL_VIDEODRIVER", std::nullopt},
        {"SDL_KMSDRM_REQUIRE_DRM_MASTER", "1"},
        {"SDL_AUDIODRIVER", "dummy"},
        {"DBUS_SESSION_BUS_ADDRESS", kNoSessionBus},
    });
}

}  // namespace kestrin::test
