// The map objects of the indoor view: every object's mirror flag for the
// frame, and at each of the twelve object places the first visible,
// enabled object standing in that place's cell.
#include <stdexcept>

#include "model/world.h"
#include "view/indoor_scene_steps.h"
#include "view/indoor_scene_tables.h"

namespace kestrin {

namespace {

constexpr std::int32_t kObjectRemoved = -128;
constexpr std::uint32_t kLastObjectPicture = 254;

// The picture drawn at a place's alternative position, by side.
std::optional<std::int32_t> indoorRaisedObject(VornSide side) {
    switch (side) {
    case VornSide::Hollin: return 113;
    case VornSide::Umbrane: return 47;
    }
    return std::nullopt;
}

}  // namespace

void vornIndoorObjects(VornWorld& world, const VornIndoorSceneFrame& frame, const VornObjectVisualResolver& resolver,
                       std::vector<VornObjectVisual>* unsupported, std::optional<std::uint64_t> animationStep,
                       VornIndoorCommands& out) {
    const VornMapIdentity map = frame.camera.map;
    const VornObjectFile& objects = world.objectFile(map);
    if (!objects.present) {
        return;
    }
    vornAdvanceObjectFrames(world, frame.camera, resolver);
    const std::size_t count = objects.entities.objects.size();
    const auto visualOf = [&](std::size_t i, const VornMapEntity& object) {
        return resolver.resolve(objects, i, frame.camera.facing, animationStep, object.slot);
    };
    for (std::size_t i = 0; i < count; ++i) {
        const VornObjectVisual visual = visualOf(i, world.effectiveObject({map, i}));
        world.presentation.objectMirrors[{map, i}] = visual.mirrored;
    }
    if (count == 0) {
        return;
    }
    const std::optional<std::int32_t> raised = indoorRaisedObject(map.side);
    for (const auto& place : vorn_indoor_scene_tables::kObjectPlacements) {
        if (objectBlocked(place.position, *frame.bits)) {
            continue;
        }
        const VornIndoorWallSample& cell = frame.samples->at(place.position);
        std::optional<std::size_t> found;
        VornMapEntity object;
        for (std::size_t i = 0; i < count && !found; ++i) {
            object = world.effectiveObject({map, i});
            if (object.x == cell.x && object.y == cell.y && object.x != kObjectRemoved &&
                object.y != kObjectRemoved && static_cast<std::uint32_t>(object.spriteId) <= kLastObjectPicture &&
                !world.isObjectDisabled({map, i})) {
                found = i;
            }
        }
        if (!found) {
            continue;
        }
        VornObjectVisual visual = visualOf(*found, object);
        if (const auto frameOverride = frame.presentation->objectFrames.find({map, *found});
            frameOverride != frame.presentation->objectFrames.end()) {
            visual.frame = frameOverride->second;
        }
        if (!visual.drawable()) {
            if (unsupported) {
                unsupported->push_back(std::move(visual));
            }
            continue;
        }
        const bool alternative = raised && object.spriteId == *raised;
        VornIndoorDrawCommand command;
        command.order = place.order;
        command.screenX = alternative ? place.alternativeX : place.x;
        command.screenY = alternative ? place.alternativeY : place.y;
        command.cellMap = map;
        command.cellX = cell.x;
        command.cellY = cell.y;
        command.wall = static_cast<std::uint8_t>(frame.camera.facing);
        command.position = static_cast<std::int32_t>(place.position);
        command.draw = VornIndoorObjectDraw{std::move(visual), place.scale, place.ownCell != 0};
        out.push_back(std::move(command));
    }
}

}  // namespace kestrin
