// Event system: the script and text caches, the four event operations and
// the special interactions a manual event leaves alone.
#include "events/event_system.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "events/event_publication.h"
#include "model/game_flags.h"
#include "model/party_state.h"
#include "model/world.h"

namespace kestrin {

namespace {

using Kind = VornEventExecutionErrorKind;

// Read in two places: the bit makes wall kind 13 count as a special interaction, and it withdraws
// the exemption that runManualEvent gives wall kind 1 in an event world.
constexpr std::uint8_t kCellFlagBit7 = 0x80;

// All four event operations call this first, so a caller without authority fails before a cell, a
// script or the interpreter is touched. Outside journey mode 3 a publication is optional, but one
// that is passed in is still checked.
void checkAuthority(const VornWorld& world, const VornEventPublication* publication) {
    if (world.session.journeyMode == 3u && publication == nullptr) {
        throw std::logic_error("Journey dispatch requires live event authority");
    }
    if (publication != nullptr) publication->check();
}

// The camera's cell, or the error that says why there is none.
std::variant<VornCellSample, VornEventExecutionError> sampleEventCell(VornWorld& world, const VornCamera& camera,
                                                                     const char* admissionMessage,
                                                                     const char* loadPrefix) {
    // Tested before sampling, so a camera the world does not admit is reported as
    // InvalidInitialCamera and never as a map that failed to load.
    if (!world.eventCameraAdmitted(camera)) {
        return VornEventExecutionError(Kind::InvalidInitialCamera, admissionMessage, camera);
    }
    try {
        std::optional<VornCellSample> sample = world.sampleCell(camera.map, camera.x, camera.y);
        // Thrown only to reach the catch below: an absent cell and a failing load both come out as
        // MapLoadFailed with loadPrefix in front of the reason.
        if (!sample) throw std::invalid_argument("Event camera cell is absent");
        return std::move(*sample);
    } catch (const std::exception& e) {
        return vornEventFailureCause(
            VornEventExecutionError(Kind::MapLoadFailed, std::string(loadPrefix) + e.what(), camera), e);
    }
}

// The interpreter's outcome as a result of the automatic or manual kind.
template <typename Result, typename Completed>
Result mapOutcome(VornEventExecutionResult outcome, const VornCamera& cameraBefore, const VornGameFlags& flagsBefore,
                  VornCamera& camera, VornGameFlags& flags, const VornEventPublication* publication) {
    // Errors and suspensions leave before the code below, so this function writes the live camera
    // and flags for a completed event only.
    if (auto* error = std::get_if<VornEventExecutionError>(&outcome)) return std::move(*error);
    if (auto* suspended = std::get_if<VornEventExecutionSuspended>(&outcome)) return std::move(*suspended);
    const auto& completed = std::get<VornEventExecutionCompleted>(outcome);
    Completed result{VornEventCompletion::from(completed, cameraBefore, flagsBefore)};
    if (publication != nullptr) {
        // Under a publication nothing is assigned here. The interpreter's result is compared with
        // the live camera and flags, not with the copies taken before the run, because by now the
        // live ones must already hold the final values. A difference in map, x, y, facing or flags
        // throws.
        publication->check();
        const VornCamera& after = completed.camera;
        if (after.map != camera.map || after.x != camera.x || after.y != camera.y || after.facing != camera.facing ||
            !(completed.flags.flags == flags.flags)) {
            throw std::logic_error("Journey event completion changed camera/flags");
        }
        return result;
    }
    camera = completed.camera;
    // Flags are copied one by one into the existing live object, so holders of a reference to it
    // see the new values.
    for (std::size_t i = 0; i < flags.flags.size(); ++i) flags.flags[i] = static_cast<bool>(completed.flags.flags[i]);
    return result;
}

// Runs the interpreter and maps its outcome against the camera and flags as
// they were before it ran.
template <typename Result, typename Completed, typename Run>
Result runMapped(VornCamera& camera, VornGameFlags& flags, const VornEventPublication* publication, const Run& run) {
    // Both copies must be made before run() is called. The callers' lambdas work on the live
    // camera, flags and world, and the completion needs the values from before the event to
    // compare against.
    const VornCamera cameraBefore = camera;
    const VornGameFlags flagsBefore = flags;
    return mapOutcome<Result, Completed>(run(), cameraBefore, flagsBefore, camera, flags, publication);
}

}  // namespace

VornEventSystem::VornEventSystem(VornEventInterpreter::ScriptProvider scriptProvider,
                                 VornEventInterpreter::TextProvider textProvider)
    : scriptProvider(std::move(scriptProvider)), textProvider(std::move(textProvider)) {
    // The parameter of the same name has been moved from by now, so the test has to name the
    // member through this.
    if (!this->scriptProvider) throw std::invalid_argument("VornEventSystem requires a script provider");
}

// A failing provider or a wrong identity throws before emplace, so the next request for that map
// asks the provider again. Callers get a copy, and changing it does not alter the cache.
VornEventScript VornEventSystem::scriptForMap(VornMapIdentity identity) {
    if (const auto found = scripts.find(identity); found != scripts.end()) return found->second;
    VornEventScript script = scriptProvider(identity);
    if (script.identity != identity) throw std::invalid_argument("event script identity differs from requested map");
    return scripts.emplace(identity, std::move(script)).first->second;
}

// The identity of a loaded file is not compared here; the text steps do that and report
// TextMapMismatch. The result is cached even when there is no text provider.
VornEventTextFile VornEventSystem::textForMap(VornMapIdentity identity) {
    if (const auto found = texts.find(identity); found != texts.end()) return found->second;
    VornEventTextFile file;
    if (textProvider) {
        file = textProvider(identity);
    } else {
        // Setting the identity lets the file pass the text steps' comparison with the requested
        // map.
        file.identity = identity;
    }
    return texts.emplace(identity, std::move(file)).first->second;
}

// The returned function keeps this and the bare publication pointer, so both must outlive every
// call the interpreter makes to it. The publication sees the script on each request, including
// those the cache answers.
VornEventInterpreter::ScriptProvider VornEventSystem::eventScripts(const VornEventPublication* publication) {
    return [this, publication](VornMapIdentity identity) {
        if (publication != nullptr) publication->check();
        VornEventScript script = scriptForMap(identity);
        if (publication != nullptr) publication->script(script);
        return script;
    };
}

// Works like eventScripts, with the same lifetime rule, but hands each text file to the
// publication's guard before the interpreter gets it.
VornEventInterpreter::TextProvider VornEventSystem::eventTexts(const VornEventPublication* publication) {
    return [this, publication](VornMapIdentity identity) {
        if (publication != nullptr) publication->check();
        VornEventTextFile file = textForMap(identity);
        if (publication != nullptr) publication->guard->admitEventText(file);
        return file;
    };
}

VornAutomaticEventResult VornEventSystem::runAutomaticEvent(VornWorld& world, VornPartyState& party,
                                                            VornCamera& camera, VornGameFlags& flags,
                                                            const VornEventPublication* publication,
                                                            bool requireTrigger) {
    checkAuthority(world, publication);
    auto sample = sampleEventCell(world, camera, "automatic event camera is outside the supported Vorn map domain",
                                  "failed to load automatic-event map: ");
    if (auto* error = std::get_if<VornEventExecutionError>(&sample)) return std::move(*error);
    const VornCellSample& cell = std::get<VornCellSample>(sample);
    // The remainder turns the camera position into a cell of the 16 by 16 map, so x = 37 becomes
    // 5. A negative position keeps a negative remainder, which hasAutomaticTrigger answers with
    // false. Without requireTrigger the event runs whatever the cell's bit says.
    if (requireTrigger && !hasAutomaticTrigger(*cell.geometry, camera.x % 16, camera.y % 16)) {
        return VornAutomaticEventNoTrigger{};
    }
    return runMapped<VornAutomaticEventResult, VornAutomaticEventCompleted>(camera, flags, publication, [&] {
        return interpreter.begin(camera, party, flags, world, eventScripts(publication), eventTexts(publication), 0,
                                 publication);
    });
}

VornManualEventResult VornEventSystem::runManualEvent(VornWorld& world, VornPartyState& party, VornCamera& camera,
                                                      VornGameFlags& flags, const VornEventPublication* publication) {
    checkAuthority(world, publication);
    auto sample = sampleEventCell(world, camera, "manual event camera is outside the supported Vorn map domain",
                                  "failed to load manual-event map: ");
    if (auto* error = std::get_if<VornEventExecutionError>(&sample)) return std::move(*error);
    const VornMapCell& cell = *std::get<VornCellSample>(sample).cell;
    // The wall is judged before the script is loaded, so a refused interaction costs no load and
    // leaves camera and flags as they were.
    if (const auto wall = unsupportedManualSpecialInteraction(cell, static_cast<std::uint32_t>(camera.facing))) {
        // A plain door may run in an event world unless the cell marks it.
        const bool eventWorld = world.session.journeyMode == 3u || world.detached;
        // With wall kind 1 in a detached world, a flag byte of 0x00 lets the event go on, while
        // 0x80 returns the interaction as unsupported. Kinds 6, 9 and 13 are returned in every
        // world.
        if (!(eventWorld && *wall == 1 && (cell.rawFlags & kCellFlagBit7) == 0)) {
            return VornManualSpecialInteractionUnsupported{*wall};
        }
    }
    try {
        // The local copy is dropped at once. Loading here turns a failure, including one from the
        // publication, into ScriptLoadFailed before the interpreter starts, and leaves the script
        // cached for the interpreter's own request.
        const VornEventScript script = scriptForMap(camera.map);
        if (publication != nullptr) publication->script(script);
    } catch (const std::exception& e) {
        return vornEventFailureCause(
            VornEventExecutionError(Kind::ScriptLoadFailed,
                                    std::string("failed to load manual event script: ") + e.what(), camera),
            e);
    }
    return runMapped<VornManualEventResult, VornManualEventCompleted>(camera, flags, publication, [&] {
        return interpreter.begin(camera, party, flags, world, eventScripts(publication), eventTexts(publication), 0,
                                 publication);
    });
}

// The cell and its trigger bit are not looked at again. The interpreter continues from the saved
// state; camera and flags serve only as the values before this run and as the place for the
// result, so a completion is measured from the resume, not from the first begin.
VornAutomaticEventResult VornEventSystem::resumeAutomaticEvent(VornEventExecutionState state,
                                                               VornPresentationResponse response, VornWorld& world,
                                                               VornPartyState& party, VornCamera& camera,
                                                               VornGameFlags& flags,
                                                               const VornEventPublication* publication) {
    checkAuthority(world, publication);
    return runMapped<VornAutomaticEventResult, VornAutomaticEventCompleted>(camera, flags, publication, [&] {
        return interpreter.resume(state, response, party, world, eventScripts(publication), eventTexts(publication),
                                  publication);
    });
}

// Both resume functions make the same interpreter call and differ only in the result type, so the
// caller must remember which kind of event was suspended. The wall test is not repeated.
VornManualEventResult VornEventSystem::resumeManualEvent(VornEventExecutionState state,
                                                         VornPresentationResponse response, VornWorld& world,
                                                         VornPartyState& party, VornCamera& camera,
                                                         VornGameFlags& flags,
                                                         const VornEventPublication* publication) {
    checkAuthority(world, publication);
    return runMapped<VornManualEventResult, VornManualEventCompleted>(camera, flags, publication, [&] {
        return interpreter.resume(state, response, party, world, eventScripts(publication), eventTexts(publication),
                                  publication);
    });
}

bool hasAutomaticTrigger(const VornMapGeometry& geometry, std::int32_t x, std::int32_t y) {
    if (x < 0 || x > 15 || y < 0 || y > 15) {
        return false;
    }
    // Cells lie row by row: (5, 2) is cell 2 * 16 + 5 = 37. The range test above keeps the index
    // within 0..255.
    return (geometry.cells[static_cast<std::size_t>(y * 16 + x)].rawFlags & 0x10) != 0;
}

std::optional<std::uint8_t> unsupportedManualSpecialInteraction(const VornMapCell& cell, std::uint32_t facing) {
    const auto* walls = std::get_if<VornIndoorWalls>(&cell.walls);
    // Facing is also the index into the four walls, so it is bounded before use. A cell without
    // indoor walls has nothing to refuse.
    if (facing > 3 || walls == nullptr) return std::nullopt;
    const std::uint8_t wall = walls->walls[facing];
    if (wall == 1 || wall == 6 || wall == 9) return wall;
    // Kind 13 depends on the cell: a flag byte of 0x80 returns 13, while 0x10 gives an empty
    // result.
    if (wall == 13 && (cell.rawFlags & kCellFlagBit7) != 0) return wall;
    return std::nullopt;
}

std::optional<std::uint8_t> unsupportedManualSpecialInteraction(const VornMapGeometry& geometry, std::int32_t x,
                                                                std::int32_t y, std::uint32_t facing) {
    // The bounds must hold before the cell is indexed below; (15, 15) is the last one, 255.
    if (geometry.outdoor() || x < 0 || x > 15 || y < 0 || y > 15 || facing > 3) return std::nullopt;
    return unsupportedManualSpecialInteraction(geometry.cells[static_cast<std::size_t>(y * 16 + x)], facing);
}

}  // namespace kestrin
