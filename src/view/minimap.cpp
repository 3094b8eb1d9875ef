// The minimap: cell views, tile frames, the outdoor and indoor command
// passes and their execution. The automap calls the same passes.
#include "view/minimap.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <variant>

#include "formats/map_loader.h"
#include "model/world.h"

namespace kestrin {
namespace {

// The fields ahead of the clip edges are placeholders, because append copies the clip and takes
// name, frame and position from its own arguments. The rectangle is 94 by 65 pixels and is wider
// than the 70 by 56 cell area, so edge pieces drawn around the window stay partly visible.
const VornMapDrawCommand kMiniClip{"", 0, 0, 0, 223, 9, 317, 74};
const VornMapDrawCommand kFullClip{"", 0, 0, 0, 0, 0, 320, 200};
// The half width and the count belong together: 2 * 3 + 1 = 7, which puts the party's cell in
// column 3 and row 3 of the window.
constexpr std::int32_t kMinimapHalf = 3;
constexpr std::int32_t kMinimapCount = 7;
constexpr std::int32_t kMinimapX = 237;
constexpr std::int32_t kMinimapY = 12;
constexpr std::uint32_t kOutsideValue = 15;
// A cell whose whole wall word equals this counts as not drawable even when it is mapped.
constexpr std::uint32_t kUnmappedValue = 0x8888;

// What the passes know of one map position. A default view is invalid and draws nothing in the
// outdoor passes; the indoor passes lay a cover tile over it.
struct MapCellView {
    bool valid = false;
    bool mapped = false;
    bool outside = false;
    std::uint32_t value = 0;
    std::uint32_t surface = 0;
    const VornMapGeometry* geometry = nullptr;

    bool drawable() const { return valid && mapped && value != kUnmappedValue; }
    // Positions outside the world answer 15 for every shift. Shifting their stored value of 15
    // would give 0 for all but the lowest nibble.
    std::uint32_t nibble(int shift) const { return outside ? kOutsideValue : (value >> shift) & 15U; }
};

MapCellView lookup(VornWorld& world, const VornCamera& camera, const VornMapGeometry& own, std::int32_t x,
                   std::int32_t y, bool reveal) {
    MapCellView view;
    // Beyond this range even an outdoor map yields an invalid view, so the outside terrain does
    // not go on without end.
    if (x < -16 || x > 31 || y < -16 || y > 31) {
        return view;
    }
    const std::optional<VornCellSample> sample = world.sampleCell(camera.map, x, y);
    if (sample && sample->cell != nullptr) {
        const VornMapCell& cell = *sample->cell;
        view.valid = true;
        view.surface = cell.surface;
        view.value = cell.rawWalls;
        view.geometry = sample->geometry;
        if (sample->geometry != nullptr && sample->geometry->outdoor()) {
            (void)std::get<VornOutdoorLayers>(cell.walls);  // an outdoor map's cells carry their layers
        }
        // The type is looked up in the camera map's table even when the sample brings another
        // geometry. Surface types 10 and 15 show without having been explored; the mask keeps the
        // index within 0 to 15.
        const std::uint8_t surfaceType = own.surfaceTypes[view.surface & 15U];
        view.mapped = cell.exploredBit != 0 || surfaceType == 10 || surfaceType == 15 || reveal;
        return view;
    }
    // No cell was found. Outdoors the position becomes a mapped outside cell using the camera
    // map's geometry; indoors it falls through as invalid.
    if (own.outdoor()) {
        view.valid = true;
        view.mapped = true;
        view.outside = true;
        view.value = kOutsideValue;
        view.geometry = &own;
    }
    return view;
}

std::string tileFile(const VornMapGeometry& geometry) {
    static constexpr std::array<const char*, 6> kIndoorTiles{"town.til", "cave.til", "towr.til",
                                                             "cstl.til", "dung.til", "scfi.til"};
    if (geometry.outdoor()) {
        return "outdoor.til";
    }
    // Checked before indexing, since the table has six entries and the kind comes from map data.
    if (geometry.wallKind >= kIndoorTiles.size()) {
        throw std::runtime_error("Invalid map tile wall kind");
    }
    return kIndoorTiles[geometry.wallKind];
}

// A negative frame means nothing to draw and is dropped here, so callers can pass the -1 of
// wallFrame or of an empty layer without testing it.
void append(std::vector<VornMapDrawCommand>& commands, const std::string& name, std::int32_t frame, std::int32_t x,
            std::int32_t y, const VornMapDrawCommand& clip) {
    if (frame < 0) {
        return;
    }
    commands.push_back({name, frame, x, y, clip.clipLeft, clip.clipTop, clip.clipRight, clip.clipBottom});
}

// Holds references, the tile name included, so it must not outlive the arguments it was built
// from.
struct MapPass {
    VornWorld& world;
    const VornCamera& camera;
    const VornMapGeometry& own;
    const std::string& tileFile;
    bool reveal = false;

    MapCellView cell(std::int32_t x, std::int32_t y) const { return lookup(world, camera, own, x, y, reveal); }
};

void outdoorPasses(std::vector<VornMapDrawCommand>& commands, const MapPass& pass, std::int32_t cx, std::int32_t cy,
                   std::int32_t count, std::int32_t x0, std::int32_t y0, bool minimap) {
    const std::int32_t h = minimap ? kMinimapHalf : 7;
    const VornMapDrawCommand& clip = minimap ? kMiniClip : kFullClip;
    // The layer is the outermost loop so that the terrain of the whole window lies beneath every
    // overlay, and the overlays beneath every feature. Going cell by cell would let a later cell's
    // terrain cover its neighbour's feature.
    for (int layer = 0; layer < 3; ++layer) {
        for (std::int32_t r = 0; r < count; ++r) {
            for (std::int32_t c = 0; c < count; ++c) {
                // Map y grows upwards while rows grow downwards, so row 0 is the highest y. With
                // the minimap's half of 3 and the party at (5, 5), column 0 and row 0 read cell
                // (2, 8).
                const MapCellView view = pass.cell(cx - h + c, cy + h - r);
                if (!view.valid || !view.mapped) {
                    continue;
                }
                const std::int32_t x = x0 + 10 * c;
                const std::int32_t y = y0 + 8 * r;
                if (layer == 0) {
                    append(commands, pass.tileFile, view.geometry->surfaceTypes[view.nibble(0)], x, y, clip);
                } else if (layer == 1) {
                    // The minimap translates overlays through the camera map's table, the automap
                    // through the table of the map the cell came from.
                    const VornMapGeometry& types = minimap ? pass.own : *view.geometry;
                    const std::uint8_t overlay = types.wallTypes[view.nibble(4)];
                    append(commands, pass.tileFile, overlay == 0 ? -1 : overlay + 16, x, y, clip);
                } else {
                    // The feature is a full byte, not a nibble: 0 draws nothing and 1 gives frame
                    // 33. Outside cells use frame 47, the same as feature 15 would.
                    const std::uint32_t feature = view.outside ? 15 : (view.value >> 8) & 255U;
                    const std::int32_t frame =
                        view.outside ? 47 : (feature == 0 ? -1 : static_cast<std::int32_t>(feature) + 32);
                    append(commands, pass.tileFile, frame, x, y, clip);
                }
            }
        }
    }
}

void indoorPasses(std::vector<VornMapDrawCommand>& commands, const MapPass& pass, const VornMapViewport& viewport,
                  std::int32_t count, std::int32_t x0, std::int32_t y0, bool minimap, std::uint64_t tick) {
    const std::int32_t h = minimap ? kMinimapHalf : 7;
    const VornMapDrawCommand& clip = minimap ? kMiniClip : kFullClip;
    // The phase takes the even values 0 to 6, and the automap runs one step ahead: at tick 3 the
    // minimap has 6 and the automap 0. An even phase leaves room for the + 1 that wallFrame adds
    // for the second form.
    const auto phase = static_cast<std::uint32_t>(minimap ? (2 * tick) % 8 : (2 * tick + 2) % 8);
    const std::int32_t vx = viewport.x;
    const std::int32_t vy = viewport.y;
    const auto window = [&](std::int32_t c, std::int32_t r) { return pass.cell(vx - h + c, vy + h - r); };
    const auto surfaceFrame = [&](const MapCellView& view) {
        return static_cast<std::int32_t>(pass.own.surfaceTypes[view.surface & 15U]) + 36;
    };
    // Surface 0 means none, and cells that are unmapped or carry the unmapped value are skipped as
    // well.
    const auto surfaceAt = [&](const MapCellView& view, std::int32_t x, std::int32_t y) {
        if (view.drawable() && view.surface != 0) {
            append(commands, pass.tileFile, surfaceFrame(view), x, y, clip);
        }
    };

    // Floors go down first, since surfaces and walls are drawn over them.
    for (std::int32_t r = 0; r < count; ++r) {
        for (std::int32_t c = 0; c < count; ++c) {
            if (window(c, r).drawable()) {
                append(commands, pass.tileFile, 0, x0 + 10 * c, y0 + 8 * r, clip);
            }
        }
    }

    const auto windowSurfaces = [&] {
        for (std::int32_t r = 0; r < count; ++r) {
            for (std::int32_t c = 0; c < count; ++c) {
                surfaceAt(window(c, r), x0 + 5 + 10 * c, y0 + 5 + 8 * r);
            }
        }
    };
    // The corner, left column and top row continue the window's grid to column -1 and row -1: x0 +
    // 5 - 10 is x0 - 5, and y0 + 5 - 8 is y0 - 3. Surfaces sit half a cell off the floor tiles, so
    // these neighbours reach into the window.
    const auto corner = [&] { surfaceAt(pass.cell(vx - h - 1, vy + h + 1), x0 - 5, y0 - 3); };
    const auto leftColumn = [&] {
        for (std::int32_t r = 0; r < count; ++r) {
            surfaceAt(pass.cell(vx - h - 1, vy + h - r), x0 - 5, y0 + 5 + 8 * r);
        }
    };
    const auto topRow = [&] {
        for (std::int32_t c = 0; c < count; ++c) {
            surfaceAt(pass.cell(vx - h + c, vy + h + 1), x0 + 5 + 10 * c, y0 - 3);
        }
    };
    // The two forms append the same groups in different orders. Where sprites overlap the later
    // one wins, so the orders are not interchangeable.
    if (minimap) {
        windowSurfaces();
        corner();
        leftColumn();
        topRow();
    } else {
        leftColumn();
        corner();
        topRow();
        windowSurfaces();
    }

    const std::int32_t edges = minimap ? 7 : 15;
    for (std::int32_t k = 0; k < edges; ++k) {
        const std::int32_t r = minimap ? 6 - k : 15 - k;
        // Walls of the cells just left of the window, taken bottom to top. Type 2 is left out
        // here, though the window's own cells draw it.
        const MapCellView left = pass.cell(vx - h - 1, vy + h - r);
        if (left.valid && left.mapped) {
            append(commands, pass.tileFile, vorn_map_drawing::wallFrame(left.nibble(12), phase, false, true),
                   minimap ? x0 - 15 : 70, y0 + 8 * r, clip);
        }
        const MapCellView above = pass.cell(vx - h + k, vy + h + 1);
        if (above.valid && above.mapped) {
            append(commands, pass.tileFile, vorn_map_drawing::wallFrame(above.nibble(0), phase, true, false),
                   x0 + 10 * k, y0 - 8, clip);
        }
    }

    if (count != 0) {
        for (std::int32_t r = 0; r < count; ++r) {
            for (std::int32_t c = 0; c < count; ++c) {
                // Facing 0 selects frame 1, as frame numbers for the marker start one higher.
                const std::int32_t marker = static_cast<std::int32_t>(pass.camera.facing) + 1;
                // The marker belongs to the centre cell (3, 3) but is appended on reaching (4, 4),
                // before that cell's walls. Walls of earlier cells therefore lie under it and
                // those of later cells may cover it. Its place is the centre cell's (30, 24) plus
                // half a cell, (5, 4).
                if (minimap && c == 4 && r == 4) {
                    append(commands, "global.icn", marker, x0 + 35, y0 + 28, clip);
                }
                // The automap's marker takes its place in the draw order by
                // this test of the original, so later walls may cover it.
                if (!minimap && vorn_map_drawing::markerShown(tick) && c == viewport.arrowX / 10 &&
                    r + viewport.arrowY / 10 == 14) {
                    // For example, arrowX 75 and arrowY 60 match at column 7 and row 8, and the
                    // marker is drawn at (156, 89).
                    append(commands, "global.icn", marker, viewport.arrowX + 81, viewport.arrowY + 29, kFullClip);
                }
                const MapCellView view = window(c, r);
                if (view.valid && view.mapped) {
                    const std::int32_t x = x0 + 10 * c;
                    const std::int32_t y = y0 + 8 * r;
                    append(commands, pass.tileFile, vorn_map_drawing::wallFrame(view.nibble(12), phase, false, false),
                           x, y, clip);
                    append(commands, pass.tileFile, vorn_map_drawing::wallFrame(view.nibble(0), phase, true, false),
                           x, y, clip);
                }
            }
        }
    }

    // Covers come last because surfaces and walls of neighbouring cells spill over cell borders;
    // they hide whatever reached a cell that is not drawable, including walls drawn for a mapped
    // cell with the unmapped value.
    for (std::int32_t r = 0; r < count; ++r) {
        for (std::int32_t c = 0; c < count; ++c) {
            if (!window(c, r).drawable()) {
                append(commands, pass.tileFile, 1, x0 + 10 * c, y0 + 8 * r, clip);
            }
        }
    }
}

}  // namespace

namespace vorn_map_drawing {

// Tick 0 needs its own test: the unsigned subtraction would wrap to a value whose third is odd,
// and the marker would show.
bool markerShown(std::uint64_t tick) { return tick != 0 && (tick - 1) / 3 % 2 == 1; }

std::string tiles(const VornMapGeometry& geometry) { return tileFile(geometry); }

void outdoors(std::vector<VornMapDrawCommand>& commands, VornWorld& world, const VornCamera& camera, std::int32_t cx,
              std::int32_t cy, std::int32_t count, std::int32_t x0, std::int32_t y0, bool minimap,
              const std::string& tiles, bool reveal) {
    const MapPass pass{world, camera, world.map(camera.map).geometry, tiles, reveal};
    outdoorPasses(commands, pass, cx, cy, count, x0, y0, minimap);
}

void indoors(std::vector<VornMapDrawCommand>& commands, VornWorld& world, const VornCamera& camera,
             const VornMapViewport& viewport, std::int32_t count, std::int32_t x0, std::int32_t y0, bool minimap,
             const std::string& tiles, std::uint64_t tick, bool reveal) {
    const MapPass pass{world, camera, world.map(camera.map).geometry, tiles, reveal};
    indoorPasses(commands, pass, viewport, count, x0, y0, minimap, tick);
}

// The bases are even apart from the -1 of type 0, so the second form is the odd frame after each.
// Type 12 is animated by the phase: phase 6 gives 4 + 6 = 10, or 11 in the second form.
std::int32_t wallFrame(std::uint32_t type, std::uint32_t phase, bool second, bool skipDoor) {
    static constexpr std::array<std::int32_t, 16> kBase{-1, 18, 34, 22, 16, 2, 30, 32,
                                                        2,  20, 28, 14, 4,  16, 24, 26};
    if (type > 15 || (type == 2 && skipDoor)) {
        return -1;
    }
    std::int32_t frame = kBase[type];
    if (type == 12) {
        frame += static_cast<std::int32_t>(phase);
    }
    if (frame >= 0 && second) {
        frame += 1;
    }
    return frame;
}

void execute(IndexedFrame& frame, const std::vector<VornMapDrawCommand>& commands,
             const VornMapSpriteCallback& drawSprite) {
    if (!drawSprite || commands.empty()) {
        return;
    }
    // Plain sprite draws overwrite what lies under them without reading it,
    // so a run of commands with the same clip can share one scratch frame,
    // and only the clip's pixels of it ever matter: they are copied in before
    // the run and back after it. What a draw leaves outside the clip is never
    // copied back, so the rest of the scratch need not match the frame: one
    // scratch serves every call (main thread) instead of a cleared frame each.
    thread_local IndexedFrame scratch;
    // Rebuilt only when the size differs; both buffers must match because copyClip uses one row
    // stride and one offset for the two.
    if (scratch.width != frame.width || scratch.height != frame.height ||
        scratch.pixels.size() != frame.pixels.size()) {
        scratch = IndexedFrame(frame.width, frame.height);
    }
    // Refreshed on each call, since the scratch may last have served a frame with another palette.
    scratch.palette = frame.palette;
    const auto copyClip = [&frame](const IndexedFrame& from, IndexedFrame& to, const VornMapDrawCommand& clip) {
        const std::int32_t top = std::max(clip.clipTop, 0);
        const std::int32_t bottom = std::min(clip.clipBottom, frame.height);
        const std::int32_t left = std::max(clip.clipLeft, 0);
        const std::int32_t right = std::min(clip.clipRight, frame.width);
        // An empty or inverted width has to stop here, as it would hand std::copy a reversed
        // range. An inverted height simply runs no rows.
        if (left >= right || from.pixels.size() != to.pixels.size()) {
            return;
        }
        for (std::int32_t row = top; row < bottom; ++row) {
            const auto start = static_cast<std::ptrdiff_t>(row) * frame.width + left;
            std::copy(from.pixels.begin() + start, from.pixels.begin() + start + (right - left),
                      to.pixels.begin() + start);
        }
    };
    std::size_t i = 0;
    while (i < commands.size()) {
        const VornMapDrawCommand& first = commands[i];
        copyClip(frame, scratch, first);
        std::size_t end = i;
        // The first command matches its own clip, so a run holds at least one command and the
        // outer loop advances.
        while (end < commands.size() && commands[end].clipLeft == first.clipLeft &&
               commands[end].clipTop == first.clipTop && commands[end].clipRight == first.clipRight &&
               commands[end].clipBottom == first.clipBottom) {
            // The callback must not call execute on the same thread, because the nested call would
            // draw into this same scratch. If it throws, finished runs stay in the frame and the
            // current one is lost.
            drawSprite(scratch, commands[end].name, commands[end].frame, commands[end].x, commands[end].y);
            ++end;
        }
        copyClip(scratch, frame, first);
        i = end;
    }
}

}  // namespace vorn_map_drawing

std::vector<VornMapDrawCommand> vornMinimapCommands(VornWorld& world, const VornCamera& camera, bool shown,
                                                    std::uint64_t tick, bool reveal) {
    std::vector<VornMapDrawCommand> commands;
    // The closed panel is a single sprite; neither the world nor the tile set is consulted, so a
    // bad wall kind does not fail here.
    if (!shown && !reveal) {
        append(commands, "global.icn", 5, 232, 9, kMiniClip);
        return commands;
    }
    const VornMapGeometry& own = world.map(camera.map).geometry;
    const std::string tiles = tileFile(own);
    const MapPass pass{world, camera, own, tiles, reveal && !shown};
    if (own.outdoor()) {
        // The backdrop goes under the cells, so it stays visible wherever an unmapped cell appends
        // nothing.
        append(commands, "global.icn", 15, 237, 12, kMiniClip);
        outdoorPasses(commands, pass, camera.x, camera.y, kMinimapCount, kMinimapX, kMinimapY, true);
        // Outdoors the marker follows all three layers and nothing in them can cover it. Its
        // position is the centre cell's: 237 + 3 * 10 and 12 + 3 * 8.
        append(commands, "global.icn", static_cast<std::int32_t>(camera.facing) + 1, 267, 36, kMiniClip);
    } else {
        // The arrow fields stay 0 because the minimap form places its marker without reading them.
        indoorPasses(commands, pass, VornMapViewport{camera.x, camera.y, 0, 0}, kMinimapCount, kMinimapX, kMinimapY,
                     true, tick);
    }
    // Drawn last, over the cells' outer edges. It starts at y 3 while the clip starts at 9, so its
    // top six rows are cut off.
    append(commands, "global.icn", 6, 223, 3, kMiniClip);
    return commands;
}

IndexedFrame drawVornMinimap(VornWorld& world, const VornCamera& camera, IndexedFrame frame, bool shown,
                             const VornMapSpriteCallback& drawSprite, std::uint64_t tick, bool reveal) {
    IndexedFrame result = std::move(frame);
    // Reset before the pixels change, and also when an empty callback leaves them as they were.
    result.sealed.reset();
    vorn_map_drawing::execute(result, vornMinimapCommands(world, camera, shown, tick, reveal), drawSprite);
    return result;
}

}  // namespace kestrin
