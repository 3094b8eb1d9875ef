// One draw request of the indoor first-person view: where on the 320 by 200
// frame, at which draw order, for which cell, and what to draw (a piece of
// scene geometry, a map object, a monster, a projectile, a wall item or a
// hit splat). The indoor scene builder returns them sorted by order; the map
// composer draws them one after the other, so a higher order paints over a
// lower one.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "data/veltra_bridge.h"
#include "model/world_identity.h"
#include "rules/regional_actor.h"
#include "view/object_visual.h"

namespace kestrin {

// Sky, floor, floor tiles and walls: a frame of a scene sprite.
struct VornIndoorGeometryDraw {
    std::string sprite;
    std::uint64_t frame = 0;
    VornSpriteDrawOptions options;
    bool animated = false;  // the picture changes with the animation step

    bool operator==(const VornIndoorGeometryDraw& other) const {
        const VornSpriteDrawOptions& a = options;
        const VornSpriteDrawOptions& b = other.options;
        return sprite == other.sprite && frame == other.frame && animated == other.animated &&
               a.archive == b.archive && a.scale == b.scale && a.flipped == b.flipped &&
               a.sceneClipped == b.sceneClipped && a.bottomClipped == b.bottomClipped &&
               a.enlarged == b.enlarged && a.effect == b.effect && a.effectSeed == b.effectSeed;
    }
};

// A map object, drawn with its visual's own sprite, frame and mirror flag.
struct VornIndoorObjectDraw {
    VornObjectVisual visual;
    std::int32_t scale = 0;
    bool ownCell = false;  // standing in the party's cell: clipped at row 140

    bool operator==(const VornIndoorObjectDraw& other) const {
        const VornObjectVisual& a = visual;
        const VornObjectVisual& b = other.visual;
        return scale == other.scale && ownCell == other.ownCell && a.map == b.map && a.index == b.index &&
               a.sprite == b.sprite && a.picture == b.picture && a.frame == b.frame &&
               a.firstFrame == b.firstFrame && a.lastFrame == b.lastFrame && a.mirrored == b.mirrored &&
               a.status == b.status && a.message == b.message;
    }
};

// A monster in one of the view slots.
struct VornIndoorActorDraw {
    VornMonsterIdentity monster;
    std::uint8_t image = 0;
    std::uint8_t frame = 0;
    std::uint32_t appearanceKind = 0;  // 0 normal sprite, 1 attack sprite
    std::int32_t slot = 0;             // view slot 0..25
    std::int32_t scale = 0;
    std::uint32_t effectFlags = 0;
    std::uint32_t effectParameter = 0;
    std::int32_t archive = 0;  // 0: the map's scene archive
    bool ownCell = false;

    bool operator==(const VornIndoorActorDraw&) const = default;
};

// A flying projectile of the monster appearance.
struct VornIndoorProjectileDraw {
    std::uint32_t alternate = 0;  // a byte value: 1 flies towards the party
    std::uint32_t row = 0;        // 0..3, 0 nearest
    std::uint32_t column = 0;     // 0..5
    std::uint32_t resource = 0;   // "pow" N ".icn"

    bool operator==(const VornIndoorProjectileDraw&) const = default;
};

// A picture on the wall that faces the party.
struct VornWallItemDraw {
    std::uint64_t item = 0;  // index in the map's wall-item list
    std::uint64_t frame = 0;
    std::string sprite;
    std::int32_t scale = 0;
    bool animated = false;
    std::int32_t archive = 0;  // 0: the map's scene archive

    bool operator==(const VornWallItemDraw&) const = default;
};

// The damage shown over a monster place of the party's cell: a frame of
// "charpow.icn" with the amount.
struct VornHitSplatDraw {
    std::uint32_t frame = 0;
    std::int32_t amount = 0;

    bool operator==(const VornHitSplatDraw&) const = default;
};

struct VornIndoorDrawCommand {
    using Draw = std::variant<VornIndoorGeometryDraw, VornIndoorObjectDraw, VornIndoorActorDraw,
                              VornIndoorProjectileDraw, VornWallItemDraw, VornHitSplatDraw>;

    std::int32_t order = 0;  // the sort key, ascending and stable
    std::int32_t screenX = 0;
    std::int32_t screenY = 0;
    // Watched: the identity's assignment announces its stores, so a moved or
    // assigned command does too; construction announces nothing.
    VornMapIdentity cellMap;
    std::int32_t cellX = -1;  // camera map coordinates; -1: no cell
    std::int32_t cellY = -1;
    std::uint8_t wall = 0;       // a wall's index, else the camera's facing, else 0
    std::int32_t position = -1;  // the view position of objects, wall items and monsters
    Draw draw;

    bool operator==(const VornIndoorDrawCommand&) const = default;
};

}  // namespace kestrin
