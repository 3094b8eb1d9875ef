// A failed read of the game folder during an event (a map, an object file,
// a script or a text table that is gone, changed or damaged) ends the event
// with an error that carries the fault itself, whichever step met it, so
// that the screen can tell the player what happened without reading the
// folder again. A failure that is no fault of the folder carries none.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/game_folder_fault.h"
#include "events/event_interpreter.h"
#include "events/event_system.h"
#include "support/events/detached_event.h"
#include "support/events/event_file.h"
#include "support/model/world_loaders.h"

namespace kestrin {
namespace {

using fixtures::kDetachedAway;
using fixtures::kDetachedHome;
using FaultKind = VornEventExecutionErrorKind;

// Breaks one read at a time and checks which error kind the event ends with and which fault rides
// along in folderFault. A read is broken either by naming a map in the rig's damaged set, which
// the loaders answer with the Damaged fault, or by swapping a provider for one that throws. The
// first test starts the interpreter through the rig, the second goes through VornEventSystem on a
// world that is not detached. Faults are compared by value with two constants, so the thrown error
// and the expected fault must name the same kind and path.
constexpr std::uint8_t kFaultTeleportContinue = 0x1F;

// What a provider throws for a file gone from the folder.
VornGameFolderError folderFaultGone() {
    // Kind and path must stay equal to kFolderFaultGone below, because the tests compare the fault
    // that comes out of the event with that constant.
    return VornGameFolderError(VornGameFolderFault::Kind::Unreadable, "/kestrin-test/game/GAME/VORN.CC",
                               "Cannot open read-only source: /kestrin-test/game/GAME/VORN.CC");
}

const VornGameFolderFault kFolderFaultGone(VornGameFolderFault::Kind::Unreadable, "/kestrin-test/game/GAME/VORN.CC");
// The path is the one the rig's loaders are expected to name for a map in their damaged set.
const VornGameFolderFault kFolderFaultDamaged(VornGameFolderFault::Kind::Damaged, fixtures::kLoadersArchive);

// Returns nullopt when the event was suspended or completed, so the caller's ASSERT_TRUE can stop
// with the case name before error is dereferenced.
std::optional<VornEventExecutionError> folderFaultError(const VornEventExecutionResult& result) {
    if (const auto* error = std::get_if<VornEventExecutionError>(&result)) return *error;
    return std::nullopt;
}

TEST(EventFolderFaults, eachStepThatReadsTheFolderCarriesItsFaultInTheError) {
    struct Case {
        const char* name;
        std::function<void(fixtures::DetachedEventRig&)> arrange;
        FaultKind kind;
        std::optional<VornGameFolderFault> fault;
    };
    const auto scriptsFailing = [](fixtures::DetachedEventRig& rig, VornMapIdentity map, bool folder) {
        // The init capture copies the old provider before the assignment replaces it. Calling
        // rig.scripts from inside the lambda instead would call the lambda itself without end.
        rig.scripts = [map, folder, next = rig.scripts](VornMapIdentity identity) {
            if (identity != map) return next(identity);
            // A folder error must come out with its fault, a plain runtime_error with the same
            // ScriptLoadFailed kind but no fault.
            if (folder) throw folderFaultGone();
            throw std::runtime_error("script provider broke");
        };
    };
    const auto teleportAway = [](fixtures::DetachedEventRig& rig) {
        // The teleport lands on cell (2, 8), where the away map's only record lies, so the
        // destination's map and script are both needed.
        rig.records[kDetachedHome] = {fixtures::evtTeleport({3, 4, 4, 0}, kFaultTeleportContinue, 5, 2, 8)};
        rig.records[kDetachedAway] = {fixtures::evtDisplay({2, 8, 4, 0}, 0x01, 0)};
    };
    const std::vector<Case> cases{
        {"the map the event starts on", [](auto& rig) { rig.loaders.damaged.insert(kDetachedHome); },
         FaultKind::MapLoadFailed, kFolderFaultDamaged},
        {"the object file of the cell",
         [](auto& rig) {
             // Loading the map before marking it damaged lets the map itself be served, so the
             // object file is the first read to fail. Without this line the case would end in
             // MapLoadFailed like the one above.
             rig.world->map(kDetachedHome);
             rig.loaders.damaged.insert(kDetachedHome);
         },
         FaultKind::ObjectLoadFailed, kFolderFaultDamaged},
        {"the script of the map",
         [&](auto& rig) { scriptsFailing(rig, kDetachedHome, true); }, FaultKind::ScriptLoadFailed,
         kFolderFaultGone},
        {"a text to show",
         [](auto& rig) {
             rig.records[kDetachedHome] = {fixtures::evtDisplay({3, 4, 4, 0}, 0x01, 0)};
             rig.texts = [](VornMapIdentity) -> VornEventTextFile { throw folderFaultGone(); };
         },
         FaultKind::MissingTextResource, kFolderFaultGone},
        {"a teleport's destination map, refused",
         [&](auto& rig) {
             teleportAway(rig);
             // The home map stays good, so the event starts and the fault is met by the teleport,
             // which reports its own kind and not MapLoadFailed.
             rig.loaders.damaged.insert(kDetachedAway);
         },
         FaultKind::UnsupportedTeleportDestination, kFolderFaultDamaged},
        {"a teleport's destination script",
         [&](auto& rig) {
             teleportAway(rig);
             scriptsFailing(rig, kDetachedAway, true);
         },
         FaultKind::ScriptLoadFailed, kFolderFaultGone},
        {"a script provider's own failure",
         [&](auto& rig) { scriptsFailing(rig, kDetachedHome, false); }, FaultKind::ScriptLoadFailed, std::nullopt},
    };
    for (const Case& c : cases) {
        fixtures::DetachedEventRig rig;
        c.arrange(rig);
        const std::optional<VornEventExecutionError> error = folderFaultError(rig.begin());
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(error->kind, c.kind) << c.name << ": " << error->message;
        EXPECT_EQ(error->folderFault, c.fault) << c.name << ": " << error->message;
    }
}

// The manual event's own reads, before the interpreter starts: the cell and
// the map's script.
TEST(EventFolderFaults, aManualEventCarriesTheFaultOfItsCellAndScript) {
    for (const bool cell : {true, false}) {
        fixtures::DetachedEventRig rig;
        rig.world->detached = false;
        VornEventSystem system(
            [&rig, cell](VornMapIdentity identity) {
                // With a good cell, the script is the first read that fails.
                if (!cell) throw folderFaultGone();
                return rig.scripts(identity);
            },
            rig.texts);
        // With the cell damaged, the error must be the map's, although the script provider would
        // have answered.
        if (cell) rig.loaders.damaged.insert(kDetachedHome);
        const VornManualEventResult result = system.runManualEvent(*rig.world, rig.party, rig.camera, rig.flags, nullptr);
        const auto* error = std::get_if<VornEventExecutionError>(&result);
        ASSERT_NE(error, nullptr) << cell;
        EXPECT_EQ(error->kind, cell ? FaultKind::MapLoadFailed : FaultKind::ScriptLoadFailed) << error->message;
        EXPECT_EQ(error->folderFault, cell ? kFolderFaultDamaged : kFolderFaultGone) << error->message;
    }
}

}  // namespace
}  // namespace kestrin
