// The monsters' round after the party acts on a regional map: monsters near
// the party close in by one cell, and ranged monsters in line with the party,
// out of contact and with a clear line, shoot at it. Built on copies of the
// actors, the party lanes and the context; its constructor runs the movement
// step and records the shooters, `service` lets held monsters recover and
// resolves each shooter's strikes over as many calls as the draw budget
// needs, pausing for the presenter when the owner asks it to. It publishes
// nothing: its owners read the copies back.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "formats/map_loader.h"
#include "model/character.h"
#include "model/party_state.h"
#include "model/world_identity.h"
#include "rules/actor_approach.h"
#include "rules/consequence_draw.h"
#include "rules/enemy_attack.h"
#include "rules/gameplay_context.h"
#include "rules/ranged_shot.h"
#include "rules/regional_actor.h"

namespace kestrin {

class VornWorld;

class VornRegionalOpportunityCandidate {
public:
    // Twelve cells in line within three steps, at most three monsters each.
    static constexpr std::size_t kShots = 36;

    // An outdoor round over the map. std::invalid_argument "Invalid regional
    // participation mask" for a mask beyond the lanes; the movement step's,
    // the shooters' record checks and the ray's failures; std::out_of_range
    // for a 37th shooter.
    VornRegionalOpportunityCandidate(const VornMap& map, const std::vector<VornActor>& actors,
                                     const VornCamera& camera, const VornPartyLanes<VornCharacter>& characters,
                                     const VornPartyLanes<VornCombatInputs>& inputs, std::uint32_t year,
                                     std::uint32_t participants, const std::array<bool, 6>& laneFlags,
                                     const VornActorOpportunityContext& movementContext,
                                     const VornGameplayContext& gameplayContext);
    // An indoor round over the world, which must outlive the candidate.
    // std::invalid_argument "Invalid indoor opportunity" for an outdoor map or
    // a mask beyond the lanes; a 37th shooter is left out.
    VornRegionalOpportunityCandidate(VornWorld& world, const std::vector<VornActor>& actors,
                                     const VornCamera& camera, const VornPartyLanes<VornCharacter>& characters,
                                     const VornPartyLanes<VornCombatInputs>& inputs, std::uint32_t year,
                                     std::uint32_t participants, const std::array<bool, 6>& laneFlags,
                                     const VornActorOpportunityContext& movementContext,
                                     const VornGameplayContext& gameplayContext);
    VornRegionalOpportunityCandidate(VornRegionalOpportunityCandidate&&) = default;
    VornRegionalOpportunityCandidate& operator=(VornRegionalOpportunityCandidate&&) = default;

    // True when the round is complete; false when the budget ran out or the
    // presenter must show something first. A false return keeps its place.
    // std::invalid_argument "Invalid recovery resource ID", "Unsupported
    // recovery status", "Ranged source identity changed"; the monster
    // attack's failures; std::overflow_error "Ranged source damage overflow".
    bool service(VornConsequenceDraw& draw);
    // The projectiles of the round until they were presented, then the
    // pending strike.
    std::shared_ptr<const VornRegionalObservation> presentation() const;

    // The handshake with the owner and the presenter.
    bool presentsProjectiles = false;   // owner: pause for each presentation
    bool awaitingProjectiles = false;   // waiting for the projectiles to be shown
    bool observationShown = false;      // owner's mark, never read here
    bool projectilesPresented = false;  // presenter: the projectiles were shown
    bool strikeShown = false;           // owner: the pending strike went to the presenter
    bool strikePresented = false;       // presenter: the pending strike was shown
    bool lanesChanged = false;          // a strike changed `characters`
    bool untargetedStrike = false;      // a monster with attacks struck no lane
    std::optional<VornMonsterIdentity> strikingMonster;
    std::optional<std::uint8_t> struckMember;
    std::vector<VornActor> actors;
    VornPartyLanes<VornCharacter> characters;
    std::array<VornRegionalRangedShot, kShots> shots{};
    std::uint32_t shotCount = 0;
    VornActorView view;
    std::optional<bool> danger;  // empty when monsters did not move
    VornCamera camera;
    VornPartyLanes<VornCombatInputs> inputs;
    std::uint32_t year = 0;
    std::uint32_t participants = 0;
    std::uint32_t nextShot = 0;
    std::uint64_t nextRecovery = 0;
    bool recovery = false;
    std::array<bool, 6> laneFlags{};
    std::optional<VornEnemyAttackCandidate> attack;
    VornWorld* world = nullptr;  // indoor rounds only
    VornGameplayContext context;

private:
    VornRegionalOpportunityCandidate(const std::vector<VornActor>& actors, const VornCamera& camera,
                                     const VornPartyLanes<VornCharacter>& characters,
                                     const VornPartyLanes<VornCombatInputs>& inputs, std::uint32_t year,
                                     std::uint32_t participants, const std::array<bool, 6>& laneFlags,
                                     const VornActorOpportunityContext& movementContext,
                                     const VornGameplayContext& gameplayContext, VornWorld* world);
    bool participantsFit() const;
    void recordShot(const VornActor& shooter);
    bool recover(VornConsequenceDraw& draw);
    bool complete();
};

}  // namespace kestrin
