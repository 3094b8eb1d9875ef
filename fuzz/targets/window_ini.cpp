// "window.ini", the window and picture settings: read leniently, every bad
// line or value falling back on its own.
#include <string_view>

#include "fuzz_target.h"
#include "platform/window_placement.h"

namespace kestrin::fuzz {
namespace {

void run(Input input) {
    parseWindowPlacement(std::string_view(reinterpret_cast<const char*>(input.data()), input.size()));
}

std::vector<Bytes> seeds() {
    WindowPlacement placement;
    placement.fullscreen = true;
    placement.width = 1280;
    placement.height = 800;
    placement.aspect = PictureAspect::Square;
    placement.controller = true;
    placement.filter = PictureFilter::CrtPhosphor;
    return {bytesOf(formatWindowPlacement(WindowPlacement{})), bytesOf(formatWindowPlacement(placement)),
            bytesOf("  width = 99999999999\nheight=-4\n# note\nfilter=crt-vga")};
}

const Registration registered({"window_ini", run, seeds, 4096});

}  // namespace
}  // namespace kestrin::fuzz
