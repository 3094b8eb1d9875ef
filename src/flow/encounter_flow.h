// The journey owner of one play session: the live exploration between map
// events, the hand-over to and from combat and the town services. Sessions
// without a journey never build one; this build carries the Ticket through
// which callers prove they still act on the state they saw, and the journey
// itself arrives with journey sessions.
#pragma once

#include <cstdint>
#include <optional>

#include "rules/actor_approach.h"
#include "rules/combat.h"

namespace kestrin {

class VornEncounterFlow {
public:
    // What a caller saw when it showed a frame or asked the player; handed
    // back with the answer.
    struct Ticket {
        VornEncounterState approach;
        std::uint64_t flowGeneration = 0;
        std::optional<VornCombat::Ticket> combatTicket;  // only while a combat exists
        std::uint64_t boundaryGeneration = 0;

        bool operator==(const Ticket&) const = default;
    };

    VornEncounterFlow(const VornEncounterFlow&) = delete;
    VornEncounterFlow& operator=(const VornEncounterFlow&) = delete;
};

}  // namespace kestrin
