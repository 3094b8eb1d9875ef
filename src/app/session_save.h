// Saving the journey of a running play session (the developer F9 save to a
// file, the control panel's slot save and the forced saves through a
// publisher). The save captures the live world, party, camera and flags,
// proves the snapshot restores into a scratch world, writes it and only then
// commits the saved play time into the live party. It runs inside one save
// boundary of the session's flow and runs one save check before and after
// every call out, so it either writes exactly what it captured and commits,
// or throws and leaves the play-time bookkeeping of the live game as it was.
// Main thread only.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "app/guarded_provider.h"
#include "saves/save_snapshot.h"
#include "saves/save_state.h"

namespace kestrin {

class VornEventFlow;
struct VornGameplayServices;

// Writes a snapshot that a save hands over, given the save check to run
// around its own steps.
using VornSavePublisher = std::function<void(const VornSaveSnapshot&, const std::function<void()>&)>;

// A map the world still holds state for must not be saved without its
// monsters: a restore would rebuild them from the original placements.
// std::logic_error "Save camera-map monster table is missing for a retained
// map" when `snapshot` lacks the camera map's monsters and a fresh capture of
// the live world would save that map. `snapshotIsFresh`: `snapshot` was just
// captured from the live world and stands for the fresh capture.
void vornSaveCameraMonstersCheck(const VornGameplayServices& services, VornWorld& world, VornPartyState& party,
                                 const VornCamera& camera, const VornGameFlags& flags,
                                 const VornSaveSnapshot& snapshot, bool snapshotIsFresh = false);

// Saves the journey. `savePath` is written (unmanaged) only when `publisher`
// is empty. `restoreCallback` sees the scratch owners of the verification
// restore (the session passes its composition probe). While the save runs,
// `checkSlot` (may be null) holds the save check; its former content is put
// back before the call returns or throws. `snapshotCache` (may be null):
// when it holds a snapshot, that moment is saved again (its play time kept,
// the name taken from the services); when empty, the first capture that got
// its play time is stored there. Refusals and failures are exceptions; the
// messages are those of the save boundary, the guards, capture, restore and
// the writer, plus "Save camera-map monster table is missing for a retained
// map" and "Save UI authorization changed".
void vornSaveGameplay(const VornGameplayServices& services, VornWorld& world, VornPartyState& party,
                      VornCamera& camera, VornGameFlags& flags, VornEventFlow& flow,
                      const std::filesystem::path& savePath, const VornSaveState::Callback& restoreCallback,
                      VornCheckSlot* checkSlot, const VornSavePublisher& publisher,
                      std::optional<VornSaveSnapshot>* snapshotCache);

}  // namespace kestrin
