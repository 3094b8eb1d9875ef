// The private work of one bash or unlock while it runs as a journey event of
// the exploration flow: copies of the world, the party, the camera and the
// flags under their own restore guard, the barrier candidate and the bash's
// time step. The live journey changes only when the encounter flow publishes
// the trap injury or the outcome from these copies.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "flow/actions/barrier_rules.h"
#include "flow/event_flow.h"
#include "model/game_flags.h"
#include "model/party_state.h"
#include "model/restore_guard.h"
#include "model/world.h"
#include "rules/combat_random.h"
#include "rules/condition_time.h"
#include "rules/gameplay_context.h"
#include "rules/service_economy.h"

namespace kestrin {

struct VornEventFlow::BarrierWork {
    // Six blank lanes (Quick Fight slot 255) and six input lanes, a source
    // seeded with 1, everything else zero.
    BarrierWork();

    bool unlockSounded = false;
    std::unique_ptr<VornWorld> world;  // the live world's transition candidate
    VornPartyState party;              // the event copy of the party
    VornCamera camera;
    VornGameFlags gameFlags;
    std::unique_ptr<VornRestoreGuard> guard;  // over the four copies, renewed after every change
    std::optional<VornBarrierCandidate> candidate;
    std::optional<VornConditionTimeCandidate> time;  // the bash's time step
    bool timePending = false;
    VornPartyLanes<VornCharacter> lanes;
    VornPartyLanes<VornCombatInputs> inputs;
    VornGameplayContext context;
    VornCombatRandom random{1u};
    bool bash = false;
    bool moveTimeApplied = false;  // the walking bash's extra minute was prepared
    bool done = false;             // published
    bool injuryPublished = false;  // a trap injury waits for a presented frame
    bool injuryPresented = false;
    bool injuryShowing = false;  // the trap injury is on screen until `deadline`
    bool injuryShowPresented = false;
    bool dayReset = false;     // sticky
    bool unrestedDay = false;  // sticky
    std::optional<VornServiceEconomy> economy;  // after the time steps
    // ns of presentationNow while an injury shows; ms of the presentation
    // clock once published.
    std::uint64_t deadline = 0;

    // The trap's marker on the injured member's portrait while the injury
    // is shown; the live world gets no marker for it.
    struct FeedbackMark {
        std::uint8_t member = 0;  // roster identity
        std::uint32_t value = 0;  // the damage type's portrait marker
    };
    std::optional<FeedbackMark> feedbackMark;

    // Puts the members as the attempt holds them before it is published
    // (the trap's copies while it resolves, else the candidate's, else the
    // time step's) in place in `shown`, a copy of the party for drawing.
    // False, leaving it alone, once published.
    bool placeEditedCharacters(VornPartyState& shown) const;
    // The unlock waits for the player to choose the member (who may still
    // cancel).
    bool choosingMember() const { return candidate.has_value() && candidate->awaitingActor; }
};

}  // namespace kestrin
