// The automap: the explored cells around the party in a window over the
// first-person view, with the map's name, the party's coordinates and its
// facing. Its draw commands come from the same passes as the minimap's
// (view/minimap.h); the window follows the party where a neighbouring map
// continues the land and stops at the map's edge where none does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/dos_text.h"
#include "formats/font_format.h"
#include "graphics/indexed_frame.h"
#include "model/world_identity.h"
#include "view/minimap.h"

namespace kestrin {

class VornWorld;

// The cell at the centre of the 16 by 16 window and the party marker's
// offset from the window's drawing origin.
VornMapViewport vornMapViewport(VornWorld& world, const VornCamera& camera);

// The automap's sprite draw commands at an animation tick; the party marker
// shows at ticks 4 to 6, 10 to 12 and so on. std::runtime_error "Invalid map
// tile wall kind" for an indoor tile set above 5.
std::vector<VornMapDrawCommand> vornMapCommands(VornWorld& world, const VornCamera& camera, std::uint64_t tick);

// The automap window over a copy of `frame`: the commands clipped to the
// window's text box, then the caption "MAP_TEXT" with `mapName`, the party's
// x and y and its direction. std::runtime_error "Original Map layout
// overflow" when a window text does not fit; std::out_of_range for a facing
// without a direction text.
IndexedFrame drawVornMap(VornWorld& world, const VornCamera& camera, const IndexedFrame& frame,
                         const VornFontFormat& font, const VornDosText& dosText,
                         const VornMapSpriteCallback& drawSprite, std::uint64_t tick, const std::string& mapName);

}  // namespace kestrin
