// The map objects of the indoor view: every object's mirror flag for the
// frame, and at each of the twelve object places the first visible,
// enabled object standing in that place's cell.
#include "model/world.h"
#include "view/indoor_scene_steps.h"
#include "view/indoor_scene_tables.h"
#include "view/scene_draws.h"

namespace kestrin {

// Prepares the map's objects for the frame, then walks the object places and appends one draw for
// each place that has a visible object. The preparation comes first because it also updates the
// mirror flags, which must happen even when nothing is drawn. Walls are tested before the object
// lookup, so a hidden place costs no search and reports no unsupported visual.
void vornIndoorObjects(VornWorld& world, const VornIndoorSceneFrame& frame, const VornObjectVisualResolver& resolver,
                       std::vector<VornObjectVisual>* unsupported, std::optional<std::uint64_t> animationStep,
                       VornIndoorCommands& out) {
    const std::optional<std::size_t> count = vornPrepareSceneObjects(world, frame.camera, resolver, animationStep);
    if (!count || *count == 0) {
        return;
    }
    for (const auto& place : vorn_indoor_scene_tables::kObjectPlacements) {
        // objectBlocked throws for positions it has no case for, so a place added to the table
        // needs a case there too.
        if (objectBlocked(place.position, *frame.bits)) {
            continue;
        }
        const VornIndoorWallSample& cell = frame.samples->at(place.position);
        std::optional<VornSceneObject> found = vornSceneObjectAt(world, frame.camera, resolver, animationStep,
                                                                 *frame.presentation, *count, cell.x, cell.y,
                                                                 unsupported);
        if (!found) {
            continue;
        }
        VornIndoorDrawCommand command;
        command.order = place.order;
        // A raised object uses the place's alternative coordinates; its order and scale stay the
        // same.
        command.screenX = found->raised ? place.alternativeX : place.x;
        command.screenY = found->raised ? place.alternativeY : place.y;
        command.cellMap = frame.camera.map;
        command.cellX = cell.x;
        command.cellY = cell.y;
        command.wall = static_cast<std::uint8_t>(frame.camera.facing);
        command.position = static_cast<std::int32_t>(place.position);
        command.draw = VornIndoorObjectDraw{std::move(found->visual), place.scale, place.ownCell != 0};
        out.push_back(std::move(command));
    }
}

}  // namespace kestrin
