// The value every combat step answers with: what happened (the operation, the
// acting member or monster, whom it hit), the state the combat is now in
// (status, phase, pending code, revisions) and what must be presented (the
// injuries and item changes of the characters, member effects, a drop). The
// rule candidates write their outcomes into one too. A plain value; copies
// share the overflow injury list and the ranged observation.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "model/item.h"
#include "model/watched_values.h"
#include "model/world_identity.h"
#include "rules/regional_actor.h"

namespace kestrin {

struct VornRegionalObservation;

enum class VornCombatStatus : std::uint32_t {
    Observation = 0,  // taken when the combat was built
    Started = 1,      // consequences follow; present them, then service
    Complete = 2,
    Refused = 3,  // not admissible now; nothing changed
    Stale = 4,    // the caller's ticket is not current; nothing changed
    Failed = 5,
    Stopped = 6,
    Ended = 7,
    Defeated = 8,
};

// The result's operation field; casting adds further values of its own.
enum class VornCombatOperation : std::uint32_t {
    None = 0,
    Began = 1,
    Attack = 2,
    Cast = 3,
    Block = 4,
    Run = 5,
    Disengaged = 6,
    MonsterAttack = 7,
    RoundStarted = 8,
    End = 9,
    Failure = 10,
    Rotation = 11,
    Movement = 12,
};

// One changed pack slot of a character, first state before and last after.
struct VornItemChange {
    std::uint8_t identity = 0;
    std::uint8_t slot = 0;
    std::uint8_t pack = 1;  // 0 weapons, 1 armor, 2 accessories, 3 miscellaneous
    VornItem before;
    VornItem after;

    bool operator==(const VornItemChange&) const = default;
};

// One applied hit on a character.
struct VornInjuryRecord {
    std::uint8_t identity = 0;
    std::int32_t attack = 0;  // the monster's attack of the round; 0 for typed damage
    std::int32_t damage = 0;
    std::int32_t hpBefore = 0;
    std::int32_t hpAfter = 0;
    std::int32_t armorClassBefore = 0;
    std::int32_t armorClassAfter = 0;
    std::int32_t spBefore = 0;
    std::int32_t spAfter = 0;
    std::int32_t ageTemporaryBefore = 0;
    std::int32_t ageTemporaryAfter = 0;
    std::array<std::uint8_t, 16> conditionsAfter{};

    bool operator==(const VornInjuryRecord&) const = default;
};

struct VornMemberEffect {
    std::uint8_t identity = 0;
    std::int32_t before = 0;
    std::int32_t after = 0;

    bool operator==(const VornMemberEffect&) const = default;
};

struct VornCombatResult {
    static constexpr std::size_t kInlineInjuries = 12;
    static constexpr std::size_t kItemChanges = 216;  // six members, four packs, nine slots
    static constexpr std::uint8_t kAllLanes = 0x3F;
    static constexpr std::uint32_t kMinuteWithoutContext = 480;

    // Indices below 12 from the result itself, the rest from the shared
    // overflow list; std::out_of_range (the standard text) past both.
    VornInjuryRecord injury(std::size_t index) const;

    bool operator==(const VornCombatResult&) const = default;

    std::uint32_t operation = 0;  // VornCombatOperation
    std::uint32_t impact = 0;     // 2 announced, 3 miss, 4 hit without damage, 5 hit with damage
    std::uint32_t beat = 0;
    std::uint8_t beatShown = 0;
    std::uint8_t actingMember = 0;
    std::uint8_t actingMemberPresent = 0;
    std::uint8_t hitMember = 0;
    std::uint8_t memberHit = 0;
    VornMutableOptional<VornMonsterIdentity> actingMonster;
    VornMutableOptional<VornMonsterIdentity> target;
    std::optional<std::uint32_t> turn;  // 2 left, 3 right
    std::uint8_t presentationMark = 0;
    std::uint8_t effectPending = 0;
    std::uint32_t runValue = 0;
    std::uint8_t runSucceeded = 0;
    std::uint8_t participantsBefore = kAllLanes;
    std::uint8_t participants = kAllLanes;
    std::uint8_t runMark = 0;
    std::uint32_t exitCause = 0;
    // A disengagement's losses: members lost and the won gold and gems left
    // behind.
    std::uint8_t casualties = 0;
    std::uint32_t forfeitedGold = 0;
    std::uint32_t forfeitedGems = 0;
    VornMutableOptional<VornCamera> cameraBefore;
    VornMutableOptional<VornCamera> cameraAfter;
    std::uint64_t outcomeValue = 0;
    std::uint8_t outcomeMark = 0;  // bit p: lane p was struck
    std::uint8_t blocking = 0;
    std::uint32_t dropOutcome = 0;
    std::uint8_t dropPresent = 0;
    VornItem dropItem;
    std::uint32_t dropCategory = 0;
    std::uint32_t status = static_cast<std::uint32_t>(VornCombatStatus::Refused);
    std::uint32_t phase = 0;
    std::uint32_t failure = 0;
    std::uint32_t pending = 0;
    std::uint64_t revision = 0;
    std::uint64_t worldRevision = 0;
    std::uint64_t combatRevision = 0;
    std::int32_t participant = -1;
    std::int32_t targetHpBefore = 0;
    std::int32_t targetHpAfter = 0;
    std::int32_t damage = 0;
    std::uint64_t candidateValue = 0;
    VornMonsterIdentity targetIdentity{VornMapIdentity(VornSide::Hollin, 20), 5};
    std::uint16_t minute = kMinuteWithoutContext;
    std::array<VornInjuryRecord, kInlineInjuries> injuries{};
    std::uint32_t injuryCount = 0;
    std::shared_ptr<std::vector<VornInjuryRecord>> moreInjuries;
    std::array<VornItemChange, kItemChanges> itemChanges{};
    std::uint32_t itemChangeCount = 0;
    std::array<VornMemberEffect, 6> memberEffects{};
    std::uint32_t memberEffectCount = 0;
    std::shared_ptr<VornRegionalObservation> rangedObservation;
};

}  // namespace kestrin
