// The map-changing kinds. Most end with the plain advance, which has no
// line-255 test: line 256 is refused by the next turn as outside the lookup
// domain. ExchObj advances with the test; Remove starts the cell over.
#include "events/event_map_steps.h"

#include <exception>
#include <string>

#include "events/event_publication.h"
#include "model/world.h"

namespace kestrin {

namespace {

using Kind = VornEventExecutionErrorKind;

// Wall item slots 0..90 exist in every map's override table.
constexpr std::uint8_t kMapStepWallSlots = 91;
// The largest coordinate the outdoor test lets through, not a count: 15 passes, 16 is refused.
constexpr std::uint32_t kMapStepOutdoorCells = 15;

// Both halves matter: a detached world in any other journey mode is refused as well. MoveObj and
// ExchObj ask this before they touch the world.
bool mapStepDetached(const VornWorld& world) { return world.detached && world.session.journeyMode == 0u; }

// The world's event operations take a file rather than a script, so each call builds one afresh
// from the script that is running.
VornEventFile mapStepEventFile(const VornEventScript& script) {
    VornEventFile file;
    file.identity = script.identity;
    file.resourceName = script.resourceName;
    file.present = script.present;
    file.records = script.records();
    return file;
}

// Shared ending of the steps that go on to the next line without a line test; the empty outcome
// means there is no error to report.
VornEventStepOutcome mapStepAdvance(VornEventStep& step) {
    step.advanceUnchecked();
    return std::nullopt;
}

}  // namespace

// Both refusals come before the world call, so a refused MoveObj leaves the object where it was.
// The object is named by the map of the execution address, not by the camera's.
VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventMoveObject& kind) {
    if (!mapStepDetached(step.world)) {
        return step.failure(Kind::UnsupportedExecutionContext, "MoveObj publication is not supported yet in this context");
    }
    // Stricter than Remove, which still runs after a picked lock when no object is selected.
    if (step.state.lockPicked) {
        return step.failure(Kind::UnsupportedExecutionContext, "MoveObj after a picked lock is not supported yet");
    }
    step.world.applyMoveObject(VornObjectIdentity{step.state.address.map, kind.object}, kind.x, kind.y);
    return mapStepAdvance(step);
}

VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventExchangeObjects& kind) {
    if (!mapStepDetached(step.world)) {
        return step.failure(Kind::UnsupportedExecutionContext, "ExchObj requires a detached Event");
    }
    // Tested before the exchange, so a step that cannot advance returns with the objects still in
    // their old order. The real advance comes after the change.
    if (auto error = step.checkSequentialAdvance("ExchObj")) return std::move(*error);
    const VornMapIdentity map = step.state.address.map;
    const VornObjectFile& objects = step.world.objectFile(map);
    const std::size_t count = objects.entities.objects.size();
    // Both indices must lie below the count: with 5 objects, 0 to 4 pass and 5 is refused.
    if (!objects.present || kind.firstObject >= count || kind.secondObject >= count) {
        return step.failure(Kind::UnsupportedOperand, "ExchObj index outside the live object count is not supported yet");
    }
    step.world.applyExchangeObjects(map, kind.firstObject, kind.secondObject);
    if (auto error = step.advanceSequentially("ExchObj")) return std::move(*error);
    return std::nullopt;
}

VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventMoveWallObject& kind) {
    // Slot 90 is the last one accepted; 91 is refused before the world is asked to move anything.
    if (kind.wallItem >= kMapStepWallSlots) {
        return step.failure(Kind::UnsupportedOperand,
                            "MoveWallObj index outside the allocated wall slots is not supported yet");
    }
    step.world.applyMoveWallObject(VornWallItemIdentity{step.state.address.map, kind.wallItem}, kind.x, kind.y);
    return mapStepAdvance(step);
}

// Direction and wall need no test here because the decoder already holds them to 0 to 4 and 0 to
// 15.
VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventAlterMap& kind) {
    step.world.applyAlterMap(step.state.address.map, kind.x, kind.y, kind.direction, kind.wall);
    return mapStepAdvance(step);
}

VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventAlterCellFlag& kind) {
    const VornMapIdentity map = step.state.address.map;
    // Read unsigned, so a negative coordinate is out of range too.
    if (step.world.map(map).geometry.outdoor() && (static_cast<std::uint32_t>(kind.x) > kMapStepOutdoorCells ||
                                                   static_cast<std::uint32_t>(kind.y) > kMapStepOutdoorCells)) {
        // Only an outdoor map has this limit: there (15, 0) goes through and (16, 0) is refused,
        // while indoors the coordinates go to the world as decoded.
        return step.failure(Kind::UnsupportedOperand, "Outdoor AlterCellFlag neighbour operand is not supported yet");
    }
    step.world.applyAlterCellFlag(map, kind.x, kind.y, kind.flag);
    return mapStepAdvance(step);
}

// The cell comes from the camera, not from the execution address, which a called event may have
// moved to another cell. The operands add only the line and the new opcode.
VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventAlterEvent& kind) {
    step.world.applyAlterEvent(step.state.camera, kind.line, kind.opcode, mapStepEventFile(*step.state.script));
    return mapStepAdvance(step);
}

VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventAlterHeads& kind) {
    VornHeadIndicators indicators;
    indicators.left = kind.parameters[0];
    indicators.right = kind.parameters[1];
    step.world.alterHeads(step.state.camera, indicators);
    return mapStepAdvance(step);
}

// Three cases: without a picked lock the selected object, if there is one, goes with the removal;
// with a picked lock and nothing selected the removal runs without an object; with both, the step
// is refused.
VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventRemove&) {
    VornEventExecutionState& state = step.state;
    std::optional<VornObjectIdentity> object;
    if (!state.lockPicked) {
        object = state.selectedObject;
    } else if (state.selectedObject) {
        return step.failure(Kind::UnsupportedExecutionContext, "Remove after a picked lock is not supported yet");
    }
    // A standard exception from the removal becomes an error value that keeps the exception as its
    // cause, and the address below is then left unchanged.
    try {
        step.world.applyRemove(state.camera, object, mapStepEventFile(*state.script), step.publication);
    } catch (const std::exception& e) {
        return vornEventFailureCause(step.failure(Kind::InvalidRemoveContext, e.what()), e);
    }
    // The cell starts over at line 0, reading its records as the removal
    // left them.
    state.address.line = 0;
    state.jumped = 0;
    return std::nullopt;
}

// Unlike Remove, this passes no object and goes on to the next line instead of starting the cell
// over.
VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventMakeNothingHere&) {
    step.world.applyMakeNothingHere(step.state.camera, mapStepEventFile(*step.state.script));
    return mapStepAdvance(step);
}

VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventSpawn& kind) {
    // The monster number is handed on as decoded; the preflight walk is where it is held to at
    // most 106.
    step.world.applySpawn(step.state.address.map, kind.monster, kind.x, kind.y, kind.extra);
    return mapStepAdvance(step);
}

}  // namespace kestrin
