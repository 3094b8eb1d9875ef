// The automap's viewport, commands, window and caption.
#include "ui/automap.h"

#include <algorithm>
#include <stdexcept>

#include "formats/map_loader.h"
#include "model/world.h"
#include "ui/dialog_format.h"
#include "ui/dialog_windows.h"

namespace kestrin {
namespace {

// Cells are 10 pixels wide and 8 high, as the arrow formulas below show, so the window covers 160
// by 128 pixels.
constexpr std::int32_t kWindowCells = 16;
constexpr std::int32_t kOriginX = 80;
constexpr std::int32_t kOriginY = 38;
// The text box in which the map shows; right and bottom exclusive.
constexpr int kBoxLeft = 78;
constexpr int kBoxTop = 28;
constexpr int kBoxRight = 242;
constexpr int kBoxBottom = 175;

// Renders a map window text as exactly one page.
IndexedFrame text(const IndexedFrame& frame, const VornFontFormat& font, const std::string& text, bool window) {
    const VornTextRenderOptions options =
        vornWindowOptions(vornTextBox(70, 20, 250, 183), vornTextBox(kBoxLeft, kBoxTop, kBoxRight, kBoxBottom),
                          window, false, false, VornFontSize::size0);
    return std::move(vornRenderOnePage(frame, font, text, options, "Original Map layout overflow").frames.front());
}

// The marker is known by its sprite file alone, which drawVornMap uses to tell whether the last
// outdoor command is the marker.
bool partyMarker(const VornMapDrawCommand& command) { return command.name == "global.icn"; }

}  // namespace

// Gives the window's centre cell and the arrow's offset. By default the window is centred on the
// party with the arrow at 74, 69; near an edge without a neighbour the centre is held and the
// arrow moves instead.
VornMapViewport vornMapViewport(VornWorld& world, const VornCamera& camera) {
    const VornMapGeometry& geometry = world.map(camera.map).geometry;
    const auto missing = [&](VornDirection side) { return geometry.neighbours[static_cast<std::size_t>(side)] == 0; };
    const std::int32_t x = camera.x;
    const std::int32_t y = camera.y;
    VornMapViewport viewport{x, y, 74, 69};
    // With the party at x 8 the window stays centred on it whatever the
    // neighbours, as in the original.
    if ((x < 8 && missing(VornDirection::West)) || (x >= 9 && x <= 23 && missing(VornDirection::East))) {
        // At x 3 the arrow stands at 34 and at x 7 at 74, the centred position, so it does not
        // jump when the window starts to follow the party.
        viewport.x = 7;
        viewport.arrowX = 10 * x + 4;
    } else if (x >= 24) {
        viewport.x = 23;
        // Joins the centred case the same way: x 23 would give 74, x 24 gives 84 and x 31 gives
        // 154. No neighbour is consulted here.
        viewport.arrowX = 10 * x - 156;
    }
    if ((y < 8 && missing(VornDirection::South)) || (y >= 8 && y <= 24 && missing(VornDirection::North))) {
        viewport.y = 8;
        // Map y grows northward while screen y grows downward, hence the subtraction: y 3 gives
        // 109, and y 8 gives the centred 69.
        viewport.arrowY = 8 * (15 - y) + 13;
    } else if (y > 24) {
        viewport.y = 24;
        viewport.arrowY = 8 * (31 - y) + 13;
    }
    return viewport;
}

// Order matters to drawVornMap, which looks only at the last command: the indoor frame, or
// outdoors the party marker on ticks that show it, must stay at the end.
std::vector<VornMapDrawCommand> vornMapCommands(VornWorld& world, const VornCamera& camera, std::uint64_t tick) {
    const VornMapGeometry& geometry = world.map(camera.map).geometry;
    const std::string tiles = vorn_map_drawing::tiles(geometry);
    const VornMapViewport viewport = vornMapViewport(world, camera);
    std::vector<VornMapDrawCommand> commands;
    if (geometry.outdoor()) {
        vorn_map_drawing::outdoors(commands, world, camera, viewport.x, viewport.y, kWindowCells, kOriginX, kOriginY,
                                   false, tiles, false);
        if (vorn_map_drawing::markerShown(tick)) {
            commands.push_back({"global.icn", static_cast<std::int32_t>(camera.facing) + 1, viewport.arrowX + 76,
                                viewport.arrowY + 25, 0, 0, 320, 200});
        }
    } else {
        vorn_map_drawing::indoors(commands, world, camera, viewport, kWindowCells, kOriginX, kOriginY, false, tiles,
                                  tick, false);
        commands.push_back({tiles, 52, 76, 30, 0, 0, 320, 200});
    }
    return commands;
}

IndexedFrame drawVornMap(VornWorld& world, const VornCamera& camera, const IndexedFrame& frame,
                         const VornFontFormat& font, const VornDosText& dosText,
                         const VornMapSpriteCallback& drawSprite, std::uint64_t tick, const std::string& mapName) {
    IndexedFrame window = text(frame, font, "", true);
    std::vector<VornMapDrawCommand> commands = vornMapCommands(world, camera, tick);
    // The indoor frame and the outdoor party marker are drawn last, over the
    // window's edge; everything else shows only inside the text box.
    std::vector<VornMapDrawCommand> apart;
    // Indoors the last command is taken unconditionally. Outdoors it is taken only if it is the
    // marker, because on ticks that hide it the last command is ordinary map drawing.
    if (!commands.empty() && (!world.map(camera.map).geometry.outdoor() || partyMarker(commands.back()))) {
        apart.push_back(std::move(commands.back()));
        commands.pop_back();
    }
    vorn_map_drawing::execute(window, commands, drawSprite);

    // Clips the map: the window is rendered again over the drawn frame, then the pixels of the
    // text box alone are copied back from the drawn one.
    IndexedFrame out = text(window, font, "", true);
    const int right = std::min(kBoxRight, out.width);
    // The limits are cut to the frame's size, and the test on right keeps the copy length from
    // going negative in a frame narrower than the box.
    for (int row = kBoxTop; row < std::min(kBoxBottom, out.height) && kBoxLeft < right; ++row) {
        const auto start = static_cast<std::ptrdiff_t>(row) * out.width + kBoxLeft;
        std::copy(window.pixels.begin() + start, window.pixels.begin() + start + (right - kBoxLeft),
                  out.pixels.begin() + start);
    }
    vorn_map_drawing::execute(out, apart, drawSprite);

    const std::string caption =
        vornDialogFormat(dosText.scalar("MAP_TEXT"),
                         {mapName, std::to_string(camera.x), std::to_string(camera.y),
                          vornDosEntry(dosText, "DIRECTION_TEXT", static_cast<std::size_t>(camera.facing))});
    // The caption goes on last, with the window flag off, so it is laid over the finished map.
    return text(out, font, caption, false);
}

}  // namespace kestrin
