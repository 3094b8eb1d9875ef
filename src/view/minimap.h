// The minimap of the main screen: a 7 by 7 cell excerpt of the party's map
// drawn from the map's tile sprites in the upper right panel. The commands
// are computed from the world's cells (walls, floors, surfaces, outdoor
// terrain), then executed through the caller's sprite callback, each clipped
// to its rectangle. The automap of the dialog screens is built the same way
// and shares these commands.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "graphics/indexed_frame.h"
#include "model/world_identity.h"

namespace kestrin {

class VornWorld;
struct VornMapGeometry;

struct VornMapDrawCommand {
    std::string name;  // the sprite file
    std::int32_t frame = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t clipLeft = 0;  // right and bottom exclusive
    std::int32_t clipTop = 0;
    std::int32_t clipRight = 0;
    std::int32_t clipBottom = 0;

    bool operator==(const VornMapDrawCommand&) const = default;
};

struct VornMapViewport {
    std::int32_t x = 0;  // the cell at the window's centre
    std::int32_t y = 0;
    std::int32_t arrowX = 0;  // the party marker from the window's drawing origin
    std::int32_t arrowY = 0;

    bool operator==(const VornMapViewport&) const = default;
};

// Draws frame `frame` of sprite `name` into `target` at (x, y).
using VornMapSpriteCallback =
    std::function<void(IndexedFrame& target, const std::string& name, std::int32_t frame, int x, int y)>;

// Without `shown` or `reveal`, only the closed panel; `reveal` counts only
// while `shown` is false. std::runtime_error "Invalid map tile wall kind"
// for an indoor tile set above 5; an outdoor cell without its outdoor layers
// fails with the variant's access error.
std::vector<VornMapDrawCommand> vornMinimapCommands(VornWorld& world, const VornCamera& camera, bool shown,
                                                    std::uint64_t tick, bool reveal);

// The frame with the minimap commands executed on it (pass an rvalue to
// draw without copying it); an empty callback draws nothing.
IndexedFrame drawVornMinimap(VornWorld& world, const VornCamera& camera, IndexedFrame frame, bool shown,
                             const VornMapSpriteCallback& drawSprite, std::uint64_t tick, bool reveal);

namespace vorn_map_drawing {

// Whether the automap's blinking party marker shows at an animation tick:
// three ticks on and three off, from tick 4.
bool markerShown(std::uint64_t tick);
// The tile sprite file of a map: "outdoor.til", or the indoor tile set's.
// std::runtime_error "Invalid map tile wall kind" for a tile set above 5.
std::string tiles(const VornMapGeometry& geometry);
// Appends the three outdoor passes (terrain, overlay, feature) of the
// `count` by `count` cells around (cx, cy), drawn from (x0, y0). The minimap
// form clips to the panel, the automap's to the screen.
void outdoors(std::vector<VornMapDrawCommand>& commands, VornWorld& world, const VornCamera& camera, std::int32_t cx,
              std::int32_t cy, std::int32_t count, std::int32_t x0, std::int32_t y0, bool minimap,
              const std::string& tiles, bool reveal);
// Appends the indoor passes (floors, surfaces, edge walls, window walls with
// the party marker, covers) of the window around the viewport's centre.
void indoors(std::vector<VornMapDrawCommand>& commands, VornWorld& world, const VornCamera& camera,
             const VornMapViewport& viewport, std::int32_t count, std::int32_t x0, std::int32_t y0, bool minimap,
             const std::string& tiles, std::uint64_t tick, bool reveal);
// The tile frame of a wall type, −1 for nothing.
std::int32_t wallFrame(std::uint32_t type, std::uint32_t phase, bool second, bool skipDoor);
// Runs the commands over the frame through the callback, each copied back
// only inside its clip rectangle and the frame.
void execute(IndexedFrame& frame, const std::vector<VornMapDrawCommand>& commands,
             const VornMapSpriteCallback& drawSprite);

}  // namespace vorn_map_drawing

}  // namespace kestrin
