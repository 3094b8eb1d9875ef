// One monster's attack on the party: the target choice, the hit roll against
// armor class and blocking, the damage dice, the Luck and element saves, the
// party's protections and power shield, the special attack and the injury.
// Built over copies of the party lanes and serviced with a budgeted draw; a
// servicing cut short by the budget resumes at the same step. `nextAttack`
// re-arms it for the monster's further attacks of the round, which see the
// injuries of the attacks before.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "model/character.h"
#include "model/party_state.h"
#include "rules/combat_result.h"
#include "rules/consequence_draw.h"
#include "rules/fight_candidates.h"
#include "rules/gameplay_context.h"
#include "rules/monster_catalog.h"

namespace kestrin {

class VornEnemyAttackCandidate {
public:
    static constexpr std::int32_t kFinished = 11;

    // std::invalid_argument "Unsupported attacking monster status" (status
    // other than 0 or 2..5), the record's attack capability refusals and
    // "Invalid combat participation mask". Finished at once when the monster
    // is held by a status, nobody participates or it has no attacks.
    VornEnemyAttackCandidate(const VornPartyLanes<VornCharacter>& members,
                             const VornPartyLanes<VornCombatInputs>& inputs, const VornMonsterRecord& record,
                             std::uint32_t year, std::uint32_t participationMask, const std::array<bool, 6>& blocking,
                             std::uint32_t monsterStatus, const VornGameplayContext& context);
    // Without a gameplay context: no bless, power shield or protections.
    VornEnemyAttackCandidate(const VornPartyLanes<VornCharacter>& members,
                             const VornPartyLanes<VornCombatInputs>& inputs, const VornMonsterRecord& record,
                             std::uint32_t year, std::uint32_t participationMask, const std::array<bool, 6>& blocking,
                             std::uint32_t monsterStatus);

    // Only before the first servicing or once finished: "Monster party
    // effects must be bound before service".
    void setPartyEffects(const VornGameplayContext& context);

    // True when the attack is finished. With presentEachHit it also returns
    // false to announce a target (until acknowledged) and after each hit.
    bool service(VornConsequenceDraw& draw);

    // Re-arms a finished candidate for the monster's next attack of the
    // round; false when the monster has none left or found nobody.
    bool nextAttack();

    bool operator==(const VornEnemyAttackCandidate&) const = default;

    std::array<VornCharacter, 6> members{};
    std::uint64_t memberCount = 0;
    VornCombatResult result;
    bool presentEachHit = false;
    bool announced = false;
    bool acknowledged = false;
    bool hitApplied = false;  // cleared by the owner, not by service
    std::uint8_t announcedMember = 0;
    std::int32_t phase = 0;
    std::int32_t nextPhase = 10;
    std::array<VornCombatInputs, 6> inputs{};
    std::uint64_t inputCount = 0;
    VornMonsterRecord record;
    std::uint32_t year = 0;
    std::array<std::uint32_t, 6> participants{};
    std::uint32_t participantCount = 0;
    std::uint32_t participantIndex = 0;
    std::uint32_t attackCount = 0;
    std::optional<VornMonsterTargetCandidate> target;  // engaged once built
    std::array<bool, 6> blocking{};
    std::int32_t targetLane = -1;
    std::int32_t hitRoll = 0;
    std::int32_t damage = 0;
    std::int32_t armorClassBefore = 0;
    std::int32_t strikeCount = 0;
    std::uint8_t attackType = 0;
    bool attacksEveryParticipant = false;
    bool noTarget = false;
    bool affectedByStatus = false;
    VornGameplayContext context;
    std::optional<VornCharacter> targetBefore;

    // Requests the attack type's effect, takes off the power shield and
    // chooses the phase after the saves.
    std::int32_t afterSaves(VornConsequenceDraw& draw);

private:
    VornCharacter& targetMember() { return members[static_cast<std::size_t>(targetLane)]; }
    // "Inactive party lane" past the inputs.
    const VornCombatInputs& laneInputs(std::size_t lane) const;
    std::int32_t physicalSaveValue();
    void aimAt(std::uint32_t index);
    void applyInjury(VornConsequenceDraw& draw);
    bool finish();
};

}  // namespace kestrin
