// The window settings file "window.ini" (fullscreen, last windowed size,
// picture shape, controller switch and picture filter), the process-wide
// placement memory shared by the launcher, the player launch and the frame
// loop, and the geometry that sizes a new window, places the 320 by 200
// picture in it and converts positions between window and frame. Part of the
// SDL platform layer; only recordWindowedSize touches SDL.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

struct SDL_Window;

namespace kestrin {

enum class PictureAspect : std::int32_t { FourByThree = 0, Square = 1 };

enum class PictureFilter : std::int32_t { Off = 0, CrtVga = 1, CrtPhosphor = 2 };

// "off", "crt-vga", "crt-phosphor"; a value out of range gives "off".
const char* pictureFilterName(PictureFilter filter);
// "off", "CRT VGA", "CRT Phosphor"; a value out of range gives "off".
const char* pictureFilterLabel(PictureFilter filter);
// Off -> CrtVga -> CrtPhosphor -> Off; any value from 2 up gives Off.
PictureFilter nextPictureFilter(PictureFilter filter);

struct WindowPlacement {
    bool fullscreen = false;
    std::int32_t width = 0;  // last windowed size; 0 when none was recorded
    std::int32_t height = 0;
    PictureAspect aspect = PictureAspect::FourByThree;
    bool controller = false;
    PictureFilter filter = PictureFilter::Off;

    bool operator==(const WindowPlacement&) const = default;
};

// The picture's rectangle inside the window's drawable area, output pixels.
struct PictureRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t w = 0;
    std::int32_t h = 0;

    bool operator==(const PictureRect&) const = default;
};

struct FramePoint {
    int x = 0;
    int y = 0;
    bool operator==(const FramePoint&) const = default;
};

struct WindowPoint {
    int x = 0;
    int y = 0;
    bool operator==(const WindowPoint&) const = default;
};

// "window.ini" in the user folder; none when that folder cannot be resolved.
std::optional<std::filesystem::path> windowPlacementFile();
// Lenient: every bad line or value falls back on its own.
WindowPlacement parseWindowPlacement(std::string_view text);
// The parsed file, or the defaults when it is missing or is not read: a
// link, a folder, a FIFO or a file of more than 64 KiB gives the defaults
// and one line on the error stream saying why (vornReadSmallFile).
WindowPlacement readWindowPlacement(const std::filesystem::path& file);
std::string formatWindowPlacement(const WindowPlacement& placement);
// Replaces the file whole (0600, creating its folders 0700); true on success.
bool writeWindowPlacement(const std::filesystem::path& file, const WindowPlacement& placement);

// The process-wide placement memory; main thread only. SdlWindow's placement
// operations (remember, use and query the settings) work on it.
struct PlacementMemory {
    WindowPlacement current;
    WindowPlacement lastWritten;  // what the file holds as far as this process knows
    std::optional<std::filesystem::path> file;
    bool loaded = false;  // current has been read from file
};
PlacementMemory& placementMemory();

// When a file is set and not yet loaded: read it into current and
// lastWritten and mark it loaded. A file missing on disk loads as the
// defaults. Without a file nothing happens (the settings queries use this).
void loadPlacementWhenDue();
// The frame loop's start: loads as above and, without a file, marks the
// memory loaded as well, so the settings held in current count as final for
// this process until a file is remembered again.
void loadPlacementForFrameLoop();
// Writes current when it differs from lastWritten; a failure prints
// "Cannot save window settings: <path>" on the error stream. False when
// current could not be kept: no file is set, or writing it failed.
bool savePlacement();
// Stores the window's size in current when both sides are at least 1. The
// frame loop calls it only for a window that is neither fullscreen,
// minimised nor maximised.
void recordWindowedSize(SDL_Window* window);

int initialWindowScale(int displayW, int displayH, int frameW, int frameH);
// Size of a new window for the usable display area: the stored size when it
// suits, else a computed one. First the width, then the height.
std::pair<int, int> windowedSize(const WindowPlacement& placement, int usableW, int usableH, int frameW, int frameH);
PictureRect pictureRect(int outW, int outH, int frameW, int frameH, PictureAspect aspect);
int picturePrescale(PictureRect rect, int frameW, int frameH, int maxTextureW, int maxTextureH);

// winW, winH: window size in window coordinates (those of mouse events);
// outW, outH: the renderer's output size in pixels.
std::optional<FramePoint> windowToFrame(int px, int py, int winW, int winH, int outW, int outH, int frameW,
                                        int frameH, PictureAspect aspect);
std::optional<WindowPoint> frameToWindow(int fx, int fy, int winW, int winH, int outW, int outH, int frameW,
                                         int frameH, PictureAspect aspect);

}  // namespace kestrin
