// The playable installation's map tiles, for the automap and the minimap:
// cells of 10 by 8 pixels. Indoors ("town.til" and the other indoor sets) a
// seen cell is a light stone floor, an unseen one dark, and walls are bars
// of a bright colour along a cell's north (top) or west (left) edge, doors
// with a wooden middle; outdoors ("outdoor.til") each surface type is a
// tile in its own colour and each terrain kind a small picture over it.
#include <string>
#include <vector>

#include "support/playable/playable_art.h"

namespace kestrin::test {
namespace {

constexpr int kMapCellWidth = 10;
constexpr int kMapCellHeight = 8;
// The indoor sets' frames: 0 floor, 1 unseen, 2-35 walls (even north, odd
// west), 36-51 surfaces, 52 the frame around the automap's cells.
constexpr std::size_t kMapIndoorFrames = 64;
// The outdoor set's: 0-15 surfaces, 17-31 terrain, 33 on features, 47 the
// sea outside every map.
constexpr std::size_t kMapOutdoorFrames = 300;
constexpr int kMapFirstSurface = 36;
constexpr int kMapFirstFeature = 32;
constexpr int kMapOutside = 47;

int mapShade(int ramp, int level) { return ArtRamp::shade(ramp, level); }

// How a wall kind looks on the map, by the even frame of its north bar.
enum class MapWallLook { Brick, Door, Lattice, Glow, Stone, Steel, Hedge, Wood };

MapWallLook mapWallLook(int frame) {
    if (frame >= 4 && frame < 13) return MapWallLook::Glow;  // the animated kind's phases
    switch (frame) {
    case 16:
    case 34: return MapWallLook::Door;
    case 18: return MapWallLook::Lattice;
    case 14:
    case 22: return MapWallLook::Stone;
    case 20:
    case 26: return MapWallLook::Steel;
    case 30: return MapWallLook::Hedge;
    case 24:
    case 28: return MapWallLook::Wood;
    default: return MapWallLook::Brick;
    }
}

// A wall bar: along the top (north) or the left (west) edge, one pixel past
// the cell so that corners close. Bright and of its own hue, so that it
// stands out both from the light grey floor of a seen cell and from the dark
// of an unseen one beside it: a wall is mostly seen from one side only.
ArtCanvas mapWall(int frame) {
    const bool west = frame % 2 == 1;
    const int even = frame - frame % 2;
    const int length = west ? kMapCellHeight + 1 : kMapCellWidth + 1;
    ArtCanvas c(west ? 2 : length, west ? length : 2);
    const MapWallLook look = mapWallLook(even);
    for (int i = 0; i < length; ++i) {
        int colour = mapShade(ArtRamp::kBrick, i % 3 == 0 ? 11 : 13);
        switch (look) {
        case MapWallLook::Door:
            colour = i >= 3 && i < length - 3 ? mapShade(ArtRamp::kWood, 15) : mapShade(ArtRamp::kBrick, 12);
            break;
        case MapWallLook::Lattice: colour = i % 2 == 0 ? mapShade(ArtRamp::kGold, 13) : -1; break;
        case MapWallLook::Glow: colour = mapShade(ArtRamp::kFire, 9 + (even - 4) / 2 + (i % 2)); break;
        case MapWallLook::Stone: colour = mapShade(ArtRamp::kSkin, i % 3 == 0 ? 10 : 12); break;
        case MapWallLook::Steel: colour = mapShade(ArtRamp::kSteel, 15); break;
        case MapWallLook::Hedge: colour = mapShade(ArtRamp::kGreen, 10 + i % 2 * 2); break;
        case MapWallLook::Wood: colour = mapShade(ArtRamp::kWood, 13); break;
        case MapWallLook::Brick: break;
        }
        for (int across = 0; across < 2; ++across) c.pixel(west ? across : i, west ? i : across, colour);
    }
    return c;
}

// A surface's colour: the view's surface sprites use the same ramps.
constexpr int kMapSurfaceRamps[16] = {
    ArtRamp::kWater, ArtRamp::kWood,   ArtRamp::kGreen, ArtRamp::kSteel,  ArtRamp::kForest, ArtRamp::kFire,
    ArtRamp::kGold,  ArtRamp::kStone,  ArtRamp::kWater, ArtRamp::kStone,  ArtRamp::kSky,    ArtRamp::kWood,
    ArtRamp::kForest, ArtRamp::kGrey,  ArtRamp::kBrick, ArtRamp::kViolet,
};
constexpr int kMapSurfaceLevels[16] = {8, 8, 8, 14, 6, 10, 11, 9, 4, 11, 12, 11, 4, 12, 4, 1};

// An indoor surface's mark, drawn half a cell in: a small patch of its colour.
ArtCanvas mapSurfaceMark(int type) {
    ArtCanvas c(4, 3, mapShade(kMapSurfaceRamps[type], kMapSurfaceLevels[type]));
    c.pixel(0, 0, mapShade(kMapSurfaceRamps[type], kMapSurfaceLevels[type] + 3));
    return c;
}

Bytes mapIndoorTiles() {
    std::vector<SpriteFrame> frames;
    ArtCanvas floor(kMapCellWidth, kMapCellHeight, mapShade(ArtRamp::kStone, 12));
    floor.rect(kMapCellWidth - 1, 0, 1, kMapCellHeight, mapShade(ArtRamp::kStone, 10));
    floor.rect(0, kMapCellHeight - 1, kMapCellWidth, 1, mapShade(ArtRamp::kStone, 10));
    frames.push_back(artFrame(floor));
    ArtCanvas unseen(kMapCellWidth, kMapCellHeight, mapShade(ArtRamp::kInk, 1));
    unseen.pixel(4, 3, mapShade(ArtRamp::kInk, 4));
    frames.push_back(artFrame(unseen));
    for (int frame = 2; frame < kMapFirstSurface; ++frame) frames.push_back(artFrame(mapWall(frame)));
    for (int type = 0; type < 16; ++type) frames.push_back(artFrame(mapSurfaceMark(type)));
    // The automap's cells lie at (80, 38) to (239, 165); this frame is drawn
    // at (76, 30) and rims them.
    ArtCanvas rim(170, 140);
    rim.frame(2, 6, 164, 132, mapShade(ArtRamp::kGold, 7));
    rim.frame(3, 7, 162, 130, mapShade(ArtRamp::kGold, 11));
    frames.push_back(artFrame(rim));
    while (frames.size() < kMapIndoorFrames) frames.push_back(artFrame(ArtCanvas(1, 1)));
    return artSprite(frames);
}

// An outdoor surface tile: its colour, lighter and darker flecks, waves on
// water and lava, stones on roads.
ArtCanvas mapSurfaceTile(int type) {
    const int ramp = kMapSurfaceRamps[type];
    const int level = kMapSurfaceLevels[type];
    ArtCanvas c(kMapCellWidth, kMapCellHeight, mapShade(ramp, level));
    for (int y = 0; y < kMapCellHeight; ++y) {
        for (int x = 0; x < kMapCellWidth; ++x) {
            const int noise = artNoise(x, y, 80 + type);
            const bool wave = (type == 0 || type == 8 || type == 5) && (x + 2 * (y / 3)) % 5 == 0 && y % 3 == 1;
            if (wave) c.pixel(x, y, mapShade(ramp, level + 4));
            else if (noise < 40) c.pixel(x, y, mapShade(ramp, level - 1));
            else if (noise > 225) c.pixel(x, y, mapShade(ramp, level + 2));
        }
    }
    if (type == 7 || type == 11) {
        // Cobbles: a darker joint every few pixels.
        for (int y = 0; y < kMapCellHeight; y += 3) c.rect(0, y, kMapCellWidth, 1, mapShade(ramp, level - 3));
        for (int x = 2; x < kMapCellWidth; x += 4) c.rect(x, 0, 1, kMapCellHeight, mapShade(ramp, level - 3));
    }
    return c;
}

// A terrain kind's picture over its cell: mountains, trees, tufts.
ArtCanvas mapTerrain(int kind) {
    ArtCanvas c(kMapCellWidth, kMapCellHeight);
    const auto mountain = [&c](int ramp, int cap) {
        for (int y = 1; y < kMapCellHeight; ++y) c.rect(5 - y / 2 - y % 2, y, 2 * (y / 2) + 1 + y % 2, 1, mapShade(ramp, 5 + y / 2));
        c.rect(4, 1, 2, 2, mapShade(cap, 14));
    };
    const auto tree = [&c](int ramp, int level, bool bare) {
        c.rect(4, 5, 2, 3, mapShade(ArtRamp::kWood, 4));
        if (bare) {
            c.line(5, 5, 2, 1, mapShade(ArtRamp::kWood, 6));
            c.line(5, 5, 8, 1, mapShade(ArtRamp::kWood, 6));
        } else {
            c.ellipse(5, 3, 3, 3, mapShade(ramp, level));
            c.pixel(4, 2, mapShade(ramp, level + 3));
        }
    };
    switch (kind) {
    case 1:
    case 9: mountain(ArtRamp::kStone, ArtRamp::kGrey); break;
    case 2: tree(ArtRamp::kGreen, 5, false); break;
    case 3: tree(ArtRamp::kForest, 4, false); break;
    case 4:
        for (const int x : {1, 5, 8}) c.line(x, 7, x + 1, 4, mapShade(ArtRamp::kGreen, 12));
        break;
    case 5: tree(ArtRamp::kSteel, 12, false); break;
    case 6: tree(ArtRamp::kSteel, 9, false); break;
    case 7: mountain(ArtRamp::kSteel, ArtRamp::kGrey); break;
    case 10: mountain(ArtRamp::kFire, ArtRamp::kFire); break;
    case 11:
        c.line(5, 7, 5, 2, mapShade(ArtRamp::kWood, 7));
        c.line(1, 2, 9, 2, mapShade(ArtRamp::kGreen, 9));
        c.line(2, 1, 8, 3, mapShade(ArtRamp::kGreen, 9));
        break;
    case 12: mountain(ArtRamp::kInk, ArtRamp::kStone); break;
    default: tree(ArtRamp::kWood, 0, true); break;
    }
    return c;
}

Bytes mapOutdoorTiles() {
    std::vector<SpriteFrame> frames;
    for (int type = 0; type < 16; ++type) frames.push_back(artFrame(mapSurfaceTile(type)));
    for (int kind = 0; kind < 16; ++kind) {
        frames.push_back(artFrame(kind == 0 ? ArtCanvas(1, 1) : mapTerrain(kind)));
    }
    // A feature of a cell (a site or a sign): a gold diamond in the middle.
    ArtCanvas feature(kMapCellWidth, kMapCellHeight);
    for (int y = 0; y < 5; ++y) {
        const int half = y < 3 ? y : 4 - y;
        feature.rect(5 - half, 2 + y, 2 * half + 1, 1, mapShade(ArtRamp::kGold, 14));
    }
    // Outside every map: the open sea, a little darker than the map's own.
    ArtCanvas outside(kMapCellWidth, kMapCellHeight);
    for (int y = 0; y < kMapCellHeight; y += 2) {
        for (int x = (y / 2) % 2; x < kMapCellWidth; x += 2) outside.pixel(x, y, mapShade(ArtRamp::kWater, 3));
    }
    for (int frame = kMapFirstFeature; frame < int(kMapOutdoorFrames); ++frame) {
        if (frame == kMapFirstFeature) frames.push_back(artFrame(ArtCanvas(1, 1)));
        else frames.push_back(artFrame(frame == kMapOutside ? outside : feature));
    }
    return artSprite(frames);
}

}  // namespace

void addMapArt(std::vector<CcMember>& members) {
    members.emplace_back("outdoor.til", mapOutdoorTiles());
    const Bytes indoor = mapIndoorTiles();
    for (const char* set : {"town.til", "cave.til", "towr.til", "cstl.til", "dung.til", "scfi.til"}) {
        members.emplace_back(set, indoor);
    }
}

}  // namespace kestrin::test
