// What happens when the party bashes or unlocks the wall face in front of it
// on an indoor map: a resumable rule object in the style of the combat
// candidates. The constructor settles everything that needs no draw; service
// spends budgeted draws until the outcome is known. It works on its own
// copies of lanes, inputs, camera and random state; the barrier flow shows
// its steps and publishes the copies.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "model/journey_random_state.h"
#include "model/party_state.h"
#include "model/world_identity.h"
#include "rules/combat_random.h"
#include "rules/consequence_draw.h"
#include "rules/gameplay_context.h"
#include "rules/typed_damage.h"

namespace kestrin {

class VornWorld;

// The portrait marker of a damage type (0 to 6); 0 for any other value.
std::uint32_t vornBarrierMarkerCode(VornDamageType type);

class VornBarrierCandidate {
public:
    // Stages of `service`.
    static constexpr std::uint32_t kAwaitingActor = 0;
    static constexpr std::uint32_t kTrapCheck = 1;
    static constexpr std::uint32_t kTrapSetup = 2;
    static constexpr std::uint32_t kTrapInjury = 3;
    static constexpr std::uint32_t kTrapPause = 4;
    static constexpr std::uint32_t kUnlockRoll = 5;
    static constexpr std::uint32_t kBashRoll = 6;
    static constexpr std::uint32_t kDone = 7;

    // std::invalid_argument "Invalid barrier facing", "Barrier camera cell is
    // absent", "Bash movement leaves logical map", "No member can Bash";
    // std::out_of_range "Inactive party lane". `effect` hears FM effect 31
    // of a bashed wall and the injuries' effects; it may be empty.
    VornBarrierCandidate(VornWorld& world, const VornCamera& camera, const VornPartyLanes<VornCharacter>& lanes,
                         const VornPartyLanes<VornCombatInputs>& inputs, const VornJourneyRandomState& random,
                         const VornGameplayContext& context, bool bash,
                         const std::function<void(unsigned)>& effect);

    // True once the outcome is settled. std::overflow_error "Unlock XP
    // overflow"; std::out_of_range "Inactive party lane".
    bool service(VornConsequenceDraw& draw);

    VornPartyLanes<VornCharacter> lanes;
    VornPartyLanes<VornCombatInputs> inputs;
    VornCombatRandom random;
    VornCamera camera;
    VornDamageProtection protection;
    std::optional<VornTypedDamageCandidate> trap;
    std::uint32_t year = 0;
    std::uint32_t faceWall = 0;
    std::uint32_t newWall = 0;  // 3 for a bash; 13, 9, 6 or 1 for an unlock; 0 none
    std::uint32_t actor = 0;
    std::uint32_t actorMask = 0;
    std::uint32_t markerCode = 0;
    std::int32_t difficulty = 0;
    std::uint32_t trapDamage = 0;
    bool bash = false;
    bool awaitingActor = false;
    bool actorChosen = false;
    bool applicable = false;
    bool success = false;
    bool moved = false;
    bool finished = false;
    bool pauseAfterTrap = false;
    bool trapWaiting = false;
    bool trapShown = false;
    std::uint32_t stage = kDone;

private:
    void fillProtection(const VornGameplayContext& context);
    void constructBash(VornWorld& world, std::uint32_t wallNoPass, std::int32_t grate, std::int32_t wall,
                       const std::function<void(unsigned)>& effect);
    void constructUnlock(bool unlockedCell, bool umbraneWallKind2, std::int32_t unlockDifficulty,
                         std::uint8_t trapByte);
    void succeedAtOnce();
    // One stage; false when its draw yielded nothing or it must wait.
    bool step(VornConsequenceDraw& draw);
};

}  // namespace kestrin
