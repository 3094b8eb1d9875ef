// The outdoor first-person view: the draw commands of sky, water, ground,
// terrain, map objects, monsters, projectiles and hit splats for the 48 view
// positions around and ahead of the party, stably sorted by draw order so
// that the map composer paints them one after the other. `VornOutdoorScene`
// is a stateless builder: const or static functions and no data. Its tables
// are in outdoor_scene_tables.h and scene_tables.h.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "model/world_identity.h"
#include "model/world_sampling.h"
#include "rules/regional_actor.h"
#include "view/object_visual.h"
#include "view/outdoor_draw_command.h"
#include "view/scene_presentation.h"

namespace kestrin {

class VornWorld;

class VornOutdoorScene {
public:
    static constexpr int kPositions = 48;

    // The map offset (dx, dy) of view position 0..47 for the facing.
    // std::runtime_error "Invalid camera direction" for a facing above 3,
    // "Invalid outdoor query index" for a position outside 0..47.
    static std::pair<std::int32_t, std::int32_t> sampleOffset(VornDirection facing, int position);
    // The world's cell at the camera's cell plus the position's offset,
    // across map edges; empty off the world. Fails as sampleOffset.
    static std::optional<VornCellSample> sample(VornWorld& world, const VornCamera& camera, int position);

    // The commands of one outdoor frame, stably sorted by order. Writes the
    // mirror flag of every object of the camera's map into the world's own
    // presentation (with a resolver). std::runtime_error "VornOutdoorScene
    // requires an outdoor map", "Camera and map IDs differ", "Camera outside
    // map bounds", "Indoor cell found in outdoor map"; std::invalid_argument
    // "Invalid outdoor surface type", "Invalid outdoor terrain kind", "Invalid
    // projectile placement", "Invalid hit-splat side flag"; the failures of
    // the world, the resolver and actorCommands pass through.
    std::vector<VornOutdoorDrawCommand> build(VornWorld& world, const VornCamera& camera,
                                              const VornObjectVisualResolver* resolver,
                                              std::vector<VornObjectVisual>* unsupportedVisuals,
                                              std::optional<std::uint64_t> animationStep,
                                              const std::optional<VornMonsterAppearance>& appearance,
                                              bool night) const;

    // The monster draws of the view in group order: the live actors
    // classified into the view slots, each occupied slot drawn at its
    // group's place (the pair place when two of a group's slots are taken),
    // in the appearance's pose or the presentation's own animation, with
    // its effect and flying bob when a presentation is given.
    // std::invalid_argument "Unsupported actor appearance", "Attack
    // appearance requires same-cell placement", "Invalid monster effect
    // phase"; std::runtime_error "Unsupported selected encounter actor"; the
    // classification's failures pass through.
    static std::vector<VornOutdoorDrawCommand> actorCommands(const std::vector<VornActor>& actors,
                                                             const VornCamera& camera,
                                                             VornMonsterAppearance appearance,
                                                             const VornScenePresentation* presentation);
};

}  // namespace kestrin
