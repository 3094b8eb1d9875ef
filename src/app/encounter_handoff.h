// What a running play session has handed to the window and to the save
// files. `EncounterHandoff` remembers the journey ticket that was current
// when the session last gave the frame loop a frame or a result, so that a
// journey never goes on from a state the player did not see: a step that
// succeeded retains the new ticket, a step that threw fails the journey under
// the old one, and leaving the session by an exception fails it too. The
// start-up check fences the publication of a new game's first snapshot;
// `committedSaveMark` reads the wall clock once a save (or that first
// publication) is committed, giving the DOS seconds play time counts from.
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "flow/event_flow.h"
#include "flow/journey/encounter_flow.h"

namespace kestrin {

struct VornGameplayServices;

class EncounterHandoff {
public:
    // Made right after the session's flow exists, without a ticket; the
    // session retains at once.
    explicit EncounterHandoff(VornEventFlow& flow);
    // Fails the journey under the held ticket when the session is being left
    // by an exception that was not yet in flight when the record was made.
    ~EncounterHandoff();
    EncounterHandoff(const EncounterHandoff&) = delete;
    EncounterHandoff& operator=(const EncounterHandoff&) = delete;

    // Nothing without a ticket; otherwise std::runtime_error "Stale encounter
    // startup callback" unless the ticket and the shown encounter frame are
    // both still current.
    void verify() const;
    // std::runtime_error "Stale encounter handoff" unless the encounter frame
    // is current; then takes the journey's current ticket (a flow without a
    // journey keeps the one it holds).
    void retain();
    // Fails the journey under the held ticket (nothing without one); called
    // from exception handlers before they rethrow.
    void fail();

    // The check a session lends its check slot while a new game publishes
    // its first snapshot: the journey's restore guard must be current
    // (std::logic_error "preparation owner preimage changed", the guard
    // marked stale), then the held ticket as in `verify`. Refers to this
    // record, which must outlive the check.
    std::function<void()> startupCheck() const;

    const std::optional<VornEncounterFlow::Ticket>& ticket() const { return ticket_; }

private:
    // Whether the held ticket and the shown encounter frame are still current.
    bool ticketCurrent() const;

    VornEventFlow& flow_;
    std::optional<VornEncounterFlow::Ticket> ticket_;
    std::int32_t exceptionsInFlight_;
};

// Samples the program state's wall clock and returns its DOS seconds, the
// value the caller stores as the program state's last DOS seconds. Any
// failure (a sample with 100 hundredths or more among them) means the save
// is written but the counting base is lost: the message "Game saved, but
// wall clock reset failed after publication: " + what + ". Closing the
// gameplay session." goes to the error stream, the flow closes the gameplay
// and std::runtime_error carries the same message.
std::uint32_t committedSaveMark(const VornGameplayServices& services, VornEventFlow& flow);

}  // namespace kestrin
