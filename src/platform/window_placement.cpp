// Window settings file, placement memory and picture geometry.
#include "platform/window_placement.h"

#include <SDL.h>

#include <algorithm>
#include <iostream>
#include <utility>

#include "host/files.h"
#include "host/player_paths.h"
#include "platform/sdl_window.h"

namespace kestrin {

namespace fs = std::filesystem;

// Reads and writes the window settings as key=value lines, keeps them in one shared
// PlacementMemory, and works out where the picture lies in a window. rememberPlacement names the
// file, loadPlacementWhenDue fills the memory from it once, the setters and recordWindowedSize
// change the current values, and savePlacement writes them when they differ from the last written
// ones. The geometry keeps no state: windowedSize picks a window size, and pictureRect places the
// frame in the output. windowToFrame and frameToWindow both build on that rectangle, so pointer
// positions agree with it.
const char* pictureFilterName(PictureFilter filter) {
    switch (filter) {
        case PictureFilter::CrtVga:
            return "crt-vga";
        case PictureFilter::CrtPhosphor:
            return "crt-phosphor";
        default:
            return "off";
    }
}

const char* pictureFilterLabel(PictureFilter filter) {
    switch (filter) {
        case PictureFilter::CrtVga:
            return "CRT VGA";
        case PictureFilter::CrtPhosphor:
            return "CRT Phosphor";
        default:
            return "off";
    }
}

// Goes by the enumerators' numbers, so their order matters: 0 leads to CrtVga, 1 to CrtPhosphor,
// and any other value back to Off.
PictureFilter nextPictureFilter(PictureFilter filter) {
    const auto value = static_cast<std::int32_t>(filter);
    if (value == 0) return PictureFilter::CrtVga;
    if (value == 1) return PictureFilter::CrtPhosphor;
    return PictureFilter::Off;
}

std::optional<fs::path> windowPlacementFile() {
    try {
        return vornUserFolder(false) / "window.ini";
    } catch (...) {
        // An exception while the folder is looked up becomes an empty result; with no file in the
        // memory, savePlacement writes nothing and returns false.
        return std::nullopt;
    }
}

namespace {

// Only the end loses a '\r', which lets files with CRLF line ends read the same. The result points
// into the caller's text and must not outlive it.
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// An optional minus, then decimal digits only, within a signed 32-bit value
// and the range.
std::optional<std::int32_t> parseInteger(std::string_view text, std::int64_t low, std::int64_t high) {
    bool negative = false;
    if (!text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    // Catches a lone minus as well as an empty value.
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        // Checked after each digit, so a long run of digits cannot overflow the 64-bit value.
        // 2147483648 itself passes here, because with a minus it is the lowest 32-bit number;
        // without one it is turned down below.
        if (value > 2147483648LL) return std::nullopt;
    }
    if (negative) value = -value;
    if (value > 2147483647LL || value < low || value > high) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

}  // namespace

// Never fails: unknown keys and lines without '=' are skipped, and a key that is absent keeps its
// default. When a key comes twice, the later line is applied over the earlier one.
WindowPlacement parseWindowPlacement(std::string_view text) {
    WindowPlacement placement;
    std::optional<std::int32_t> width, height;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = trim(text.substr(pos, end - pos));
        pos = end + 1;
        if (line.empty() || line.front() == '#') continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = trim(line.substr(0, equals));
        const std::string_view value = trim(line.substr(equals + 1));
        if (key == "fullscreen") {
            // A value other than 0 or 1 leaves the setting as it was, unlike the word settings
            // below, where an unknown word selects off or 4:3.
            if (auto v = parseInteger(value, 0, 1)) placement.fullscreen = *v == 1;
        } else if (key == "controller") {
            placement.controller = value == "on";
        } else if (key == "aspect") {
            placement.aspect = value == "square" ? PictureAspect::Square : PictureAspect::FourByThree;
        } else if (key == "filter") {
            // Set to Off first, so an unknown name ends as off and does not keep the filter of an
            // earlier line.
            placement.filter = PictureFilter::Off;
            for (PictureFilter f : {PictureFilter::CrtVga, PictureFilter::CrtPhosphor}) {
                if (value == pictureFilterName(f)) placement.filter = f;
            }
        } else if (key == "width") {
            // A bad value also clears an earlier good one: width=800 followed by width=x leaves no
            // width.
            width = parseInteger(value, 1, 32768);
        } else if (key == "height") {
            height = parseInteger(value, 1, 32768);
        }
    }
    // The size counts only as a pair; with one half absent or bad, both keep their defaults.
    if (width && height) {
        placement.width = *width;
        placement.height = *height;
    }
    return placement;
}

WindowPlacement readWindowPlacement(const fs::path& file) {
    // A few short lines: anything far longer is no file this program wrote.
    constexpr std::size_t limit = 65536;
    const SmallFile read = vornReadSmallFile(file, limit);
    if (!read.read()) {
        vornReportSmallFileFault("Window settings", "the defaults apply", file, read, limit);
        return {};
    }
    return parseWindowPlacement(read.bytes);
}

// The keys and words must stay those parseWindowPlacement knows, or a saved setting is lost on the
// next read. The explaining lines begin with '#', which the parser skips.
std::string formatWindowPlacement(const WindowPlacement& placement) {
    std::string text;
    text += "# Kestrin window settings. Alt+Enter toggles fullscreen.\n";
    text += "# Picture shape: aspect=4:3 (default) or aspect=square.\n";
    text += std::string("aspect=") + (placement.aspect == PictureAspect::Square ? "square" : "4:3") + "\n";
    text += "# Game controller: controller=off (default) or controller=on.\n";
    text += std::string("controller=") + (placement.controller ? "on" : "off") + "\n";
    text += "# Picture filter, F11 switches it: filter=off (default), crt-vga or crt-phosphor.\n";
    text += std::string("filter=") + pictureFilterName(placement.filter) + "\n";
    text += std::string("fullscreen=") + (placement.fullscreen ? "1" : "0") + "\n";
    // A size not yet known is left out, since the parser takes no value below 1.
    if (placement.width > 0 && placement.height > 0) {
        text += "width=" + std::to_string(placement.width) + "\n";
        text += "height=" + std::to_string(placement.height) + "\n";
    }
    return text;
}

bool writeWindowPlacement(const fs::path& file, const WindowPlacement& placement) {
    try {
        // A bare file name has an empty parent path, and there is no folder to create for it.
        if (!file.parent_path().empty()) vornCreateFolders(file.parent_path());
        return replaceFileContents(file, formatWindowPlacement(placement)) == ReplaceResult::Replaced;
    } catch (...) {
        return false;
    }
}

PlacementMemory& placementMemory() {
    static PlacementMemory memory;
    return memory;
}

// Replaces the whole of the current settings, so with a file named, a value set before the first
// load is lost. Without a file nothing is loaded and the values stand as they were set.
void loadPlacementWhenDue() {
    PlacementMemory& memory = placementMemory();
    if (!memory.file || memory.loaded) return;
    memory.current = readWindowPlacement(*memory.file);
    // Equal copies mean nothing to save: reading a file, or falling back to the defaults, does not
    // by itself cause a write.
    memory.lastWritten = memory.current;
    memory.loaded = true;
}

// Sets the mark even without a file. rememberPlacement clears it again, and the file it names is
// then read at the next load.
void loadPlacementForFrameLoop() {
    loadPlacementWhenDue();
    placementMemory().loaded = true;
}

bool savePlacement() {
    PlacementMemory& memory = placementMemory();
    if (!memory.file) return false;
    if (memory.current == memory.lastWritten) return true;
    if (!writeWindowPlacement(*memory.file, memory.current)) {
        std::cerr << "Cannot save window settings: " << memory.file->string() << '\n';
        return false;
    }
    // Moved on only after a successful write, so a failed save is tried again at the next call.
    memory.lastWritten = memory.current;
    return true;
}

// Reads nothing yet; the current values stay until the next load replaces them.
void SdlWindow::rememberPlacement(std::optional<fs::path> file) {
    PlacementMemory& memory = placementMemory();
    memory.file = std::move(file);
    memory.loaded = false;
}

// Takes only the shape and the filter from the file, and the defaults for both when there is none.
// The remembered file, the loaded mark and the last written values stay untouched.
void SdlWindow::useAspectSetting(const std::optional<fs::path>& file) {
    const WindowPlacement stored = file ? readWindowPlacement(*file) : WindowPlacement{};
    PlacementMemory& memory = placementMemory();
    memory.current.aspect = stored.aspect;
    memory.current.filter = stored.filter;
}

void SdlWindow::usePictureAspect(PictureAspect aspect) {
    placementMemory().current.aspect = aspect;
}

void SdlWindow::useControllerSetting(bool on) {
    placementMemory().current.controller = on;
}

void SdlWindow::usePictureFilter(PictureFilter filter) {
    placementMemory().current.filter = filter;
}

// Loads first, so the stored setting is known even when asked for before the frame loop runs.
bool SdlWindow::controllerSetting() {
    loadPlacementWhenDue();
    return placementMemory().current.controller;
}

PictureFilter SdlWindow::pictureFilterSetting() {
    loadPlacementWhenDue();
    return placementMemory().current.filter;
}

PictureAspect SdlWindow::pictureAspectSetting() {
    loadPlacementWhenDue();
    return placementMemory().current.aspect;
}

// Does not ask whether the window is full screen; call it while windowed, or the screen's size is
// remembered as the window's.
void recordWindowedSize(SDL_Window* window) {
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    if (w >= 1 && h >= 1) {
        placementMemory().current.width = w;
        placementMemory().current.height = h;
    }
}

// The largest whole scale within nine tenths of the display, and at least 1 even where the frame
// does not fit. A 320 by 200 frame on 1920 by 1080 has 1728 by 972 to use, which allows 5 across
// and 4 down, so 4.
int initialWindowScale(int displayW, int displayH, int frameW, int frameH) {
    if (frameW < 1 || frameH < 1) return 1;
    const std::int64_t usableW = std::max<std::int64_t>(displayW, 0) * 90 / 100;
    const std::int64_t usableH = std::max<std::int64_t>(displayH, 0) * 90 / 100;
    const std::int64_t scale = std::min(usableW / frameW, usableH / frameH);
    return static_cast<int>(std::max<std::int64_t>(scale, 1));
}

std::pair<int, int> windowedSize(const WindowPlacement& placement, int usableW, int usableH, int frameW, int frameH) {
    const bool fits = placement.width <= usableW && placement.height <= usableH;
    if (placement.aspect == PictureAspect::Square) {
        if (placement.width >= frameW && placement.height >= frameH && fits) {
            return {placement.width, placement.height};
        }
        const int scale = initialWindowScale(usableW, usableH, frameW, frameH);
        return {frameW * scale, frameH * scale};
    }
    if (placement.width >= frameW && placement.height >= frameW * 3 / 4 && fits) {
        return {placement.width, placement.height};
    }
    const std::int64_t w = std::max(usableW, 0);
    const std::int64_t h = std::max(usableH, 0);
    // The window is 4u by 3u, so nine tenths of the width gives u = 9w/40 and of the height u =
    // 9h/30. For 1920 by 1080 these are 432 and 324; the smaller gives 1296 by 972. The frame's
    // width sets the least size, even on a smaller display.
    const std::int64_t u = std::max<std::int64_t>(std::max(frameW, 0) / 4, std::min(9 * w / 40, 9 * h / 30));
    return {static_cast<int>(4 * u), static_cast<int>(3 * u)};
}

PictureRect pictureRect(int outW, int outH, int frameW, int frameH, PictureAspect aspect) {
    if (outW <= 0 || outH <= 0 || frameW <= 0 || frameH <= 0) return {};
    PictureRect r;
    if (aspect == PictureAspect::Square) {
        // Whole scales only, so every frame pixel comes out equally large: 320 by 200 in 1920 by
        // 1080 gives 5, a picture of 1600 by 1000 at 160, 40. In an output smaller than the frame
        // the picture keeps its size and x or y turns negative, cutting both sides.
        const int s = std::min(outW / frameW, outH / frameH);
        r.w = s >= 2 ? frameW * s : frameW;
        r.h = s >= 2 ? frameH * s : frameH;
        r.x = (outW - r.w) / 2;
        r.y = (outH - r.h) / 2;
        return r;
    }
    // An output wider than 4:3 gets bars at the sides, otherwise above and below. 1920 by 1080
    // compares 5760 with 4320, so the picture is 1440 wide and starts at 240.
    if (std::int64_t{outW} * 3 > std::int64_t{outH} * 4) {
        r.h = outH;
        r.w = static_cast<std::int32_t>(std::int64_t{outH} * 4 / 3);
        r.x = (outW - r.w) / 2;
        r.y = 0;
    } else {
        r.w = outW;
        r.h = static_cast<std::int32_t>(std::int64_t{outW} * 3 / 4);
        r.x = 0;
        r.y = (outH - r.h) / 2;
    }
    return r;
}

int picturePrescale(PictureRect rect, int frameW, int frameH, int maxTextureW, int maxTextureH) {
    if (rect.w <= 0 || rect.h <= 0 || frameW <= 0 || frameH <= 0) return 0;
    // Rounded up in 64 bits: a rectangle near the int limit must not wrap.
    const auto up = [](std::int64_t size, std::int64_t frame) { return (size + frame - 1) / frame; };
    // The least whole factor that covers the rectangle both ways: 1440 by 1080 from 320 by 200
    // needs 5 and 6, so 6. A texture limit of 1024 lowers that to 3. A limit of 0 or less is not
    // applied, and one smaller than the frame gives 0.
    std::int64_t factor = std::max({std::int64_t{1}, up(rect.w, frameW), up(rect.h, frameH)});
    if (maxTextureH > 0) factor = std::min<std::int64_t>(factor, maxTextureH / frameH);
    if (maxTextureW > 0) factor = std::min<std::int64_t>(factor, maxTextureW / frameW);
    return static_cast<int>(factor);
}

std::optional<FramePoint> windowToFrame(int px, int py, int winW, int winH, int outW, int outH, int frameW,
                                        int frameH, PictureAspect aspect) {
    if (px < 0 || py < 0 || px >= winW || py >= winH) return std::nullopt;
    const PictureRect r = pictureRect(outW, outH, frameW, frameH, aspect);
    // Scaled to output pixels exactly: compare px·outW with winW·x and so on.
    const std::int64_t X = std::int64_t{px} * outW;
    const std::int64_t Y = std::int64_t{py} * outH;
    const std::int64_t left = std::int64_t{winW} * r.x;
    const std::int64_t right = std::int64_t{winW} * (std::int64_t{r.x} + r.w);
    const std::int64_t top = std::int64_t{winH} * r.y;
    const std::int64_t bottom = std::int64_t{winH} * (std::int64_t{r.y} + r.h);
    // The right and bottom edges lie outside, which keeps the results below frameW and frameH. A
    // rectangle without width or height has equal edges and returns here, before the divisions by
    // its size.
    if (X < left || X >= right || Y < top || Y >= bottom) return std::nullopt;
    const std::int64_t fx = (X - left) * frameW / (std::int64_t{winW} * r.w);
    const std::int64_t fy = (Y - top) * frameH / (std::int64_t{winH} * r.h);
    return FramePoint{static_cast<int>(fx), static_cast<int>(fy)};
}

std::optional<WindowPoint> frameToWindow(int fx, int fy, int winW, int winH, int outW, int outH, int frameW,
                                         int frameH, PictureAspect aspect) {
    if (winW <= 0 || winH <= 0 || outW <= 0 || outH <= 0 || frameW <= 0 || frameH <= 0) return std::nullopt;
    if (fx < 0 || fy < 0 || fx >= frameW || fy >= frameH) return std::nullopt;
    const PictureRect r = pictureRect(outW, outH, frameW, frameH, aspect);
    // 64-bit throughout: for large windows the products pass 2^31.
    const std::int64_t u = std::int64_t{winW} * (std::int64_t{r.w} * (2 * std::int64_t{fx} + 1) +
                                                 2 * std::int64_t{r.x} * frameW) /
                           (2 * std::int64_t{outW} * frameW);
    const std::int64_t v = std::int64_t{winH} * (std::int64_t{r.h} * (2 * std::int64_t{fy} + 1) +
                                                 2 * std::int64_t{r.y} * frameH) /
                           (2 * std::int64_t{outH} * frameH);
    // The division rounds down and may land in the pixel before, so the neighbours to the right
    // and below are tried too. Only a point that windowToFrame maps back to the same frame pixel
    // is returned.
    const std::int64_t candidates[4][2] = {{u, v}, {u + 1, v}, {u, v + 1}, {u + 1, v + 1}};
    for (const auto& c : candidates) {
        if (c[0] < 0 || c[1] < 0 || c[0] >= winW || c[1] >= winH) continue;
        const auto back = windowToFrame(static_cast<int>(c[0]), static_cast<int>(c[1]), winW, winH, outW, outH,
                                        frameW, frameH, aspect);
        if (back && back->x == fx && back->y == fy) {
            return WindowPoint{static_cast<int>(c[0]), static_cast<int>(c[1])};
        }
    }
    // Reached when no candidate maps back, as for a frame pixel that falls between window pixels
    // in a shrunken picture or lies outside the window.
    return std::nullopt;
}

}  // namespace kestrin
