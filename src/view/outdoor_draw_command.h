// One draw request of the outdoor first-person view: where on the 320 by
// 200 frame, at which draw order, taken from which cell and view position,
// and what to draw (a scene sprite of sky, water, ground or terrain, a map
// object, a monster, a projectile or a hit splat). The outdoor scene builder
// returns them sorted by order; the map composer switches on the draw's
// alternative and paints them one after the other.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "data/veltra_bridge.h"
#include "model/world_identity.h"
#include "rules/regional_actor.h"
#include "view/indoor_draw_command.h"
#include "view/object_visual.h"

namespace kestrin {

// Sky, water, ground and terrain: a frame of a scene sprite. Archive 0 in
// the options stands for the map's scene archive.
struct VornOutdoorTerrainDraw {
    std::string sprite;
    std::uint64_t frame = 0;
    VornSpriteDrawOptions options;

    bool operator==(const VornOutdoorTerrainDraw& other) const {
        const VornSpriteDrawOptions& a = options;
        const VornSpriteDrawOptions& b = other.options;
        return sprite == other.sprite && frame == other.frame && a.archive == b.archive && a.scale == b.scale &&
               a.flipped == b.flipped && a.sceneClipped == b.sceneClipped && a.bottomClipped == b.bottomClipped &&
               a.enlarged == b.enlarged && a.effect == b.effect && a.effectSeed == b.effectSeed;
    }
};

// A map object, drawn with its visual's own sprite, frame and mirror flag.
struct VornOutdoorObjectDraw {
    VornObjectVisual visual;
    std::int32_t scale = 0;
    bool ownCell = false;  // standing in the party's cell: clipped at the view's bottom

    bool operator==(const VornOutdoorObjectDraw& other) const {
        const VornObjectVisual& a = visual;
        const VornObjectVisual& b = other.visual;
        return scale == other.scale && ownCell == other.ownCell && a.map == b.map && a.index == b.index &&
               a.sprite == b.sprite && a.picture == b.picture && a.frame == b.frame &&
               a.firstFrame == b.firstFrame && a.lastFrame == b.lastFrame && a.mirrored == b.mirrored &&
               a.status == b.status && a.message == b.message;
    }
};

// A monster in one of the view slots.
struct VornOutdoorActorDraw {
    VornMonsterIdentity monster;
    std::uint8_t image = 0;
    std::uint8_t frame = 0;            // 0..7 normal, 0..3 attack
    std::uint32_t appearanceKind = 0;  // 0 normal sprite, 1 attack sprite
    std::uint32_t slot = 0;            // view slot 0..25
    std::int32_t scale = 0;
    bool ownCell = false;  // the party's own cell: clipped at the view's bottom
    std::uint32_t effectFlags = 0;
    std::uint32_t effectParameter = 0;
    std::uint32_t archive = 0;  // 0: the map's scene archive

    bool operator==(const VornOutdoorActorDraw&) const = default;
};

// A flying projectile, drawn with scale index 3 × alternate + 4 × row and
// mirrored in odd columns.
struct VornOutdoorProjectileDraw {
    std::uint8_t alternate = 0;  // 1 flies towards the party; picks the sprite's frame set
    std::uint32_t row = 0;       // 0..3, 0 nearest
    std::uint32_t column = 0;    // 0..5
    std::uint32_t resource = 0;  // "pow" N ".icn"

    bool operator==(const VornOutdoorProjectileDraw&) const = default;
};

struct VornOutdoorDrawCommand {
    // The alternatives' order is the one the composer switches on.
    using Draw = std::variant<VornOutdoorTerrainDraw, VornOutdoorObjectDraw, VornOutdoorActorDraw,
                              VornOutdoorProjectileDraw, VornHitSplatDraw>;

    std::int32_t order = 0;  // the sort key, ascending and stable
    std::int32_t screenX = 0;
    std::int32_t screenY = 0;
    VornMapIdentity cellMap;  // side 0 and map 0 when from no cell
    std::int32_t cellX = -1;  // within cellMap; -1: no cell
    std::int32_t cellY = -1;
    std::int32_t position = -1;  // view position 0..47, -1 none
    Draw draw;

    bool operator==(const VornOutdoorDrawCommand&) const = default;
};

}  // namespace kestrin
