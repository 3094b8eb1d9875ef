// The save boundary of the gameplay controller: when the session may save,
// the token a save is begun under, whether a capture or write still
// describes the controller, and the play time committed at a save. Nothing
// in the controller moves while a save runs; the save generation only grows,
// so a boundary of an earlier save never becomes current again.
#include "flow/event_flow.h"

#include <limits>
#include <stdexcept>

namespace kestrin {

bool VornEventFlow::canSave() const {
    // A forced Inn or ending save runs while its own screen is still up.
    if (forcedSaveActive) return ownersAlive() && !closed && !saving;
    if (innUi || innClosing || !ownersAlive() || explorationPassArmed || deathFrames || closed || dispatching ||
        saving || journeyHandoffPending || transition || detachedPresentationPending || portraitSequenceActive ||
        dismissPrompt || dialogMode != 0 || quickFightOptionsOpen || summaryOpen || suspended ||
        equipmentSelection) {
        return false;
    }
    if (!encounter) return true;
    // A journey saves only when nothing of it runs, no notice waits for the
    // player, no terrain transition is pending and the shown frame is still
    // its own.
    if (encounter->manualStepResult || encounter->terrainArrival.has_value()) return false;
    if (!encounter->journeyQuiet()) return false;
    return encounterFrameCurrent();
}

VornEventFlow::SaveBoundary VornEventFlow::beginSave() {
    if (!canSave()) throw std::logic_error("Save boundary is unavailable");
    if (saveGeneration == std::numeric_limits<std::uint64_t>::max()) {
        throw std::overflow_error("Save generation exhausted");
    }
    SaveBoundary boundary;
    if (journeyOpen()) boundary.journeyTicket = encounter->beginJourneySave(forcedSaveActive);
    ++saveGeneration;
    boundary.flow = this;
    boundary.presentationCounter = presentationCounter;
    boundary.inventoryEpoch = inventoryEpoch;
    boundary.journeyInputGeneration = journeyInputGeneration;
    boundary.saveGeneration = saveGeneration;
    saving = true;
    activeSave = boundary;
    return boundary;
}

bool VornEventFlow::saveCurrent(const SaveBoundary& boundary) const {
    if (boundary.flow != this || !saving || closed || dispatching || !ownersAlive()) return false;
    if (saveGeneration != boundary.saveGeneration) return false;
    if (boundary.journeyTicket) {
        if (!encounter || !encounter->journeySaveCurrent(*boundary.journeyTicket)) return false;
    }
    // A forced save runs under the event presentation that asked for it.
    return presentationCounter == boundary.presentationCounter && inventoryEpoch == boundary.inventoryEpoch &&
           journeyInputGeneration == boundary.journeyInputGeneration && dialogMode == 0 &&
           (!suspended || forcedSaveActive) && !equipmentSelection;
}

void VornEventFlow::commitSavedPlayTime(const SaveBoundary& boundary, std::uint32_t seconds) {
    if (!saveCurrent(boundary)) throw std::logic_error("Stale play-time save boundary");
    // Play time is kept as a signed field of the party file; the bits are the
    // same.
    party.playTimeSeconds = static_cast<std::int32_t>(seconds);
    if (journeyOpen()) {
        // The commit is the flow's own store, not an outside change.
        encounter->guard->partyPreimage.playTimeSeconds = party.playTimeSeconds;
        encounter->guard->renew();
    }
}

void VornEventFlow::endSave(const SaveBoundary& boundary) {
    if (boundary.flow != this || boundary.saveGeneration != saveGeneration || !saving) return;
    if (boundary.journeyTicket) {
        if (!encounter || !encounter->endJourneySave(*boundary.journeyTicket)) {
            // The save stays in progress and gameplay ends.
            closeGameplay();
            return;
        }
        frameTicket = encounter->ticket();
    }
    saving = false;
    activeSave.reset();
}

void VornEventFlow::endSave() {
    if (!activeSave || activeSave->flow != this || activeSave->saveGeneration != saveGeneration || !saving) return;
    const SaveBoundary boundary = *activeSave;  // ending empties `activeSave`
    endSave(boundary);
}

void VornEventFlow::commitInitialPlayTime(std::uint32_t seconds) {
    // Only a journey's first publication (a new game's or a loaded save's)
    // takes the play time this way, and only once.
    if (!journeyOpen() || !encounter->initialPublicationPending || saving) {
        throw std::logic_error("Initial play-time publication unavailable");
    }
    if (!encounter->guard->current()) {
        encounter->guard->poisoned = true;
        throw std::logic_error("preparation owner preimage changed");
    }
    party.playTimeSeconds = static_cast<std::int32_t>(seconds);
    // The commit is the flow's own store, not an outside change.
    encounter->guard->partyPreimage.playTimeSeconds = party.playTimeSeconds;
    encounter->guard->renew();
    encounter->initialPublicationPending = false;
}

}  // namespace kestrin
