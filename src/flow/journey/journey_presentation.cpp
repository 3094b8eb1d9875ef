// What the scene shows of the fight: after every adopted combat step the
// combat's latest result becomes the monster appearance (attack frames and
// the hit sequence), the attack sound, the portrait damage marks, the
// monsters' hit marks and the projectile of a cast; the scene reads them back
// through `appearance` and `rangedPortrait`. Members of VornEncounterFlow.
#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "flow/journey/encounter_flow.h"
#include "formats/map_resources.h"
#include "model/spell_rules.h"
#include "model/world.h"
#include "rules/regional_action.h"
#include "flow/flow_numbers.h"

namespace kestrin {

namespace {

using flow_numbers::kHitMarkFrames;

// Copies the watched identity into an ordinary optional, so it can be stored in appearanceActor;
// an empty one stays empty.
std::optional<VornMonsterIdentity> plainIdentity(const VornMutableOptional<VornMonsterIdentity>& watched) {
    return watched.has_value() ? std::optional<VornMonsterIdentity>(*watched) : std::nullopt;
}

// The result's presentation beats (the combat's round beats).
constexpr std::uint32_t kBeatAnnounced = 1;
constexpr std::uint32_t kBeatShowing = 2;
constexpr std::uint32_t kBeatAttackShown = 3;
constexpr std::uint32_t kBeatMemberHit = 5;
constexpr std::uint32_t kBeatStrikeShown = 6;
// The action kind of an attack still to be drawn.
constexpr std::uint32_t kImpactPending = 2;

// One counter carries all three sequences: 0 to 7 are idle frames, 8 to 10 attack frames and 11
// the hit frame. appearance() treats everything from 8 up as attacking, so these values must keep
// their order.
constexpr std::uint8_t kAttackFrame = 8;
constexpr std::uint8_t kHitFrame = 11;
constexpr std::uint8_t kHitSteps = 5;
constexpr std::uint8_t kIdleFrames = 8;
// The attack frames after the first: 9 (or 10), then 10 three times, then idle.
constexpr std::array<std::uint8_t, 5> kAttackSequence{9, 10, 10, 10, 0};

// The cast's stages as the view shows them.
constexpr std::uint32_t kShownCastFlightStart = 5;
constexpr std::uint32_t kCastImpact = 6;
constexpr std::uint32_t kShownCastImpactEnd = 7;
constexpr std::uint32_t kCastFrames = 3;
// Steps 0 to 3 of the flight are drawn; from step 4 on the projectile stays set but hidden.
constexpr std::uint32_t kShownVisibleCastRows = 4;
constexpr std::uint32_t kMonstersInFront = 3;
constexpr std::uint32_t kMoonRay = 48;
constexpr std::uint32_t kPoisonVolley = 51;

// A hit mark shows for three drawn frames.

// Where a monster record keeps its attack sound: the FM effect and the
// sample's name of at most eight characters (NUL-padded).
constexpr std::size_t kAttackEffectOffset = 50;
// The name fills bytes 51 to 58, directly after the effect byte.
constexpr std::size_t kAttackSampleOffset = 51;
constexpr std::size_t kAttackSampleLength = 8;

// Null when the index lies past the map's actor list or the actor has no record. Callers then
// leave out the sound or fall back to damage type 0.
const VornMonsterRecord* regionalRecord(const VornWorld& world, const VornMonsterIdentity& identity) {
    const std::vector<VornActor>& actors = world.session.regionalActors(identity.map);
    if (identity.index >= actors.size() || !actors[identity.index].record.has_value()) {
        return nullptr;
    }
    return &*actors[identity.index].record;
}

// A name of full length has no closing NUL, so the loop is bounded by the field as well as by the
// first zero byte.
std::string attackSampleName(const VornMonsterRecord& record) {
    std::string name;
    for (std::size_t i = 0; i < kAttackSampleLength; ++i) {
        const std::uint8_t byte = record.bytes[kAttackSampleOffset + i];
        if (byte == 0) {
            break;
        }
        name.push_back(static_cast<char>(byte));
    }
    return name;
}

}  // namespace

// Maps a record's damage type to the portrait's kind through a table: 0 stays 0, 1 becomes 6, and
// 2 to 6 move down by one, so type 4 gives 3. A type of 7 or more throws instead of reading past
// the table.
std::uint32_t VornEncounterFlow::portraitDamageKind(std::uint32_t damageType) {
    static constexpr std::array<std::uint32_t, 7> kPortraitDamage{0, 6, 1, 2, 3, 4, 5};
    if (damageType >= kPortraitDamage.size()) {
        throw std::invalid_argument("Unsupported portrait damage type");
    }
    return kPortraitDamage[damageType];
}

// Turns the combat's latest result into presentation state and returns true when the beat or cast
// stage is one to be shown. False does not mean nothing changed: portrait marks, hit splats and
// the projectile may have been set on the way. The beats are tested first, and each of those
// branches returns before the once-per-step work further down.
bool VornEncounterFlow::observeCombat() {
    if (!combat) {
        return false;
    }
    const VornCombatResult result = combat->result();
    const auto kind = static_cast<VornCombatOperation>(result.operation);
    // A later result without member effects leaves the previous impactResult in place.
    if (result.memberEffectCount != 0) {
        impactResult = result;
    }
    // This is a range test on the enumerators, so it depends on their order: any operation placed
    // between Attack and MonsterAttack would be taken in too.
    if (kind >= VornCombatOperation::Attack && kind <= VornCombatOperation::MonsterAttack) {
        presentedResult = result;
    }
    // The revision identifies the step. It is compared with lastAttackStep and lastObservedStep so
    // that observing the same step twice does not repeat its sound or its marks.
    const std::uint64_t step = result.combatRevision;

    if (result.beat == kBeatAnnounced || result.beat == kBeatShowing) {
        const std::optional<VornMonsterIdentity> attacker = plainIdentity(result.actingMonster);
        if (result.beat == kBeatAnnounced && attacker.has_value() && lastAttackStep != step) {
            // Set before the record is looked up, so a monster without a record is not tried again
            // for this step.
            lastAttackStep = step;
            if (const VornMonsterRecord* record = regionalRecord(world, *attacker)) {
                fmEffect(record->bytes[kAttackEffectOffset]);
                digitalStop();
                digitalSample(attackSampleName(*record) + ".voc", vornMapResources(attacker->map).sceneArchive,
                              std::nullopt);
            }
        }
        appearanceActor = attacker;
        appearancePending = true;
        // Announced starts at counter 8 with step 0, Showing at counter 9 with step 1. The second
        // pair is exactly what one call of advanceAppearance() makes of the first, so the sequence
        // goes on without a jump.
        animationStep = result.beat == kBeatAnnounced ? 0 : 1;
        animationCounter = static_cast<std::uint8_t>(kAttackFrame + animationStep);
        return true;
    }
    if (result.beat == kBeatMemberHit || result.beat == kBeatStrikeShown) {
        if (result.beat == kBeatMemberHit) {
            // Earlier marks and sparkle stamps are cleared for all members first, so only the
            // member hit now is marked. With memberHit at zero, the clearing is all that happens.
            for (VornScenePresentation::CharacterFeedback& feedback : world.presentation.characterFeedback) {
                feedback.hitMarkFlag = 0;
                feedback.sparkleStamp = 0;
            }
            const std::optional<VornMonsterIdentity> attacker = plainIdentity(result.actingMonster);
            const VornMonsterRecord* record = attacker ? regionalRecord(world, *attacker) : nullptr;
            const std::uint32_t damageKind =
                portraitDamageKind(record ? record->bytes[VornMonsterRecord::kDamageTypeOffset].get() : 0u);
            if (result.memberHit != 0 && result.hitMember < VornScenePresentation::kRosterSize) {
                markPortrait(result.hitMember, damageKind);
            }
        }
        return true;
    }
    // Leaves before lastObservedStep is updated. The step therefore still counts as new when it is
    // observed again after the impact has been drawn, and its marks are set then.
    if (result.impact == kImpactPending) {
        return false;
    }

    const std::optional<VornCombatCastView> view = combat->cast();
    // The marks and the projectile below are set once per step; setting them on each call would
    // start the mark's frame count over.
    if (lastObservedStep != step) {
        lastObservedStep = step;
        if (kind == VornCombatOperation::MonsterAttack) {
            const std::optional<VornMonsterIdentity> attacker = plainIdentity(result.actingMonster);
            // A monster attack settled without the member-hit beat marks all its injured members
            // here, unless runMark is set.
            if (attacker.has_value() && result.runMark == 0) {
                const VornMonsterRecord* record = regionalRecord(world, *attacker);
                const std::uint32_t damageKind =
                    portraitDamageKind(record ? record->bytes[VornMonsterRecord::kDamageTypeOffset].get() : 0u);
                for (std::uint32_t i = 0; i < result.injuryCount; ++i) {
                    const std::uint8_t member = result.injury(i).identity;
                    if (member < VornScenePresentation::kRosterSize) {
                        markPortrait(member, damageKind);
                    }
                }
            }
            return false;
        }
        // Only targets 0 to 2 get a splat; the test also guards the index.
        if (kind == VornCombatOperation::Attack && attackTarget <= 2) {
            VornScenePresentation::HitSplatLane& mark = world.presentation.hitSplats[attackTarget];
            // A member's attack deals one damage figure, so the mark's second
            // splat (frame and amount) stays empty and every damaging hit
            // shown in beats is marked; a settled kill clears its mark.
            if (result.beat == kBeatAttackShown && result.damage > 0) {
                mark = {0, kHitMarkFrames, result.damage, static_cast<std::uint8_t>(singleTarget ? 1 : 0), 0, 0};
            } else if (result.damage > 0 && result.beat == 0 && result.targetHpAfter == 0) {
                // Needs damage, no running beat and no hit points left. A settled hit that the
                // target survives leaves its mark standing.
                mark = {};
            }
        }
        if (kind == VornCombatOperation::Cast && view.has_value()) {
            const std::uint32_t spell = view->result.spell;
            // A projectile is made only for spells of this target class and only in the flight
            // stage. Each new step replaces it whole, with the step as its row.
            if (VornLearnedSpellRules::target(static_cast<std::uint8_t>(spell)) == kMonstersInFront &&
                view->stage == kShownCastFlightStart) {
                castProjectile = VornProjectileAppearance{};
                // The fight's picture for this cast: the storm's follows the
                // element its roll settled.
                castProjectile->resource = view->projectile;
                castProjectile->row = view->step;
                castProjectile->endRow = static_cast<std::int32_t>(kCastFrames);
                castProjectile->visible = view->step < kShownVisibleCastRows;
                castProjectileDue = false;
            }
            if (spell != kMoonRay && !view->result.refunded && !view->result.failed) {
                // Bounded by the count and by the array's size, so a count too large cannot read
                // past the effects.
                for (std::uint32_t i = 0; i < view->result.effectCount && i < view->result.effects.size(); ++i) {
                    const std::uint8_t member = view->result.effects[i].roster;
                    if (member < VornScenePresentation::kRosterSize) {
                        VornScenePresentation::CharacterFeedback& feedback =
                            world.presentation.characterFeedback[member];
                        feedback.sparkleFrame = VornScenePresentation::CharacterFeedback::kNoSparkle;
                        feedback.sparkleStamp = 0;
                    }
                }
            }
        }
    }
    // Outside the once-per-step block: observing the same shown hit again puts the hit sequence
    // back to its first step.
    if (kind == VornCombatOperation::Attack) {
        if (result.damage > 0 && result.beat == kBeatAttackShown) {
            appearanceActor = plainIdentity(result.target);
            animationCounter = kHitFrame;
            animationStep = 0;
            appearancePending = true;
            return true;
        }
        return false;
    }
    if (kind == VornCombatOperation::Cast && view.has_value() &&
        (view->stage == kCastImpact || view->stage == kShownCastImpactEnd)) {
        appearanceActor = view->target;
        // A cast without damage sets the counter to idle, and appearance() then names no actor.
        animationCounter = result.damage != 0 ? kHitFrame : 0;
        animationStep = 0;
        appearancePending = true;
        return true;
    }
    return false;
}

// Moves the sequence on by one frame. The hit frame, 11, must be tested before the attack range
// because it also lies above 8. It is held for four calls and the fifth returns to idle; idle
// frames run from 0 to 7 and wrap.
void VornEncounterFlow::advanceAppearance() {
    if (animationCounter == kHitFrame) {
        if (++animationStep >= kHitSteps) {
            animationCounter = 0;
            animationStep = 0;
        }
    } else if (animationCounter >= kAttackFrame) {
        // From counter 8 and step 0 the calls give 9, 10, 10, 10 and 0. The index is clamped to
        // the last entry, so a larger step also ends in idle.
        animationCounter = kAttackSequence[std::min<std::size_t>(animationStep, kAttackSequence.size() - 1)];
        ++animationStep;
    } else {
        animationCounter = static_cast<std::uint8_t>((animationCounter + 1) % kIdleFrames);
    }
}

// Reads the state without advancing it. Frames count from the start of their sequence: counter 9
// gives attack frame 1, and the hit frame, 11, gives 3.
VornEncounterAppearance VornEncounterFlow::appearance() const {
    VornEncounterAppearance shown;
    shown.attacking = animationCounter >= kAttackFrame;
    shown.frame = shown.attacking ? static_cast<std::uint8_t>(animationCounter - kAttackFrame) : animationCounter;
    if (shown.attacking && appearanceActor.has_value()) {
        shown.actor = appearanceActor;
    }
    if (combat) {
        const std::optional<VornCombatCastView> view = combat->cast();
        if (view.has_value() && castProjectile.has_value() && castProjectile->visible) {
            // This spell shows one copy for each lane set in the mask: a mask of 5 gives two, a
            // mask of 0 none. Other spells show one.
            const int copies = view->result.spell == kPoisonVolley ? std::popcount(view->laneMask) : 1;
            for (int i = 0; i < copies; ++i) {
                shown.projectiles.push_back(*castProjectile);
            }
        }
    }
    for (const VornProjectileAppearance& projectile : projectiles) {
        if (projectile.visible) {
            shown.projectiles.push_back(projectile);
        }
    }
    if (combat) {
        shown.impact = combat->attackImpactSnapshot();
        // The attack's impact comes first; the cast's is asked for only when there is none.
        if (!shown.impact.has_value()) {
            shown.impact = combat->castImpactSnapshot();
        }
    }
    return shown;
}

// While a combat exists it alone decides: if it has no portrait hit, the regional action is not
// consulted.
std::optional<VornRangedPortraitHit> VornEncounterFlow::rangedPortrait() const {
    if (combat) {
        const std::optional<VornCombat::PortraitSnapshot> shot = combat->rangedPortrait();
        if (!shot.has_value()) {
            return std::nullopt;
        }
        return VornRangedPortraitHit{shot->member, static_cast<std::uint8_t>(portraitDamageKind(shot->flag))};
    }
    if (!regionalAction || !regionalAction->opportunity.has_value()) {
        return std::nullopt;
    }
    return roundPortraitHit(*regionalAction->opportunity);
}

// Needs a round that presents projectiles, a striking monster and a struck member. The monster's
// index is looked up in the round's own actors, not in the world's list as regionalRecord() does.
std::optional<VornRangedPortraitHit> VornEncounterFlow::roundPortraitHit(const VornRegionalOpportunityCandidate& round) {
    if (!round.presentsProjectiles || !round.strikingMonster.has_value() || !round.struckMember.has_value()) {
        return std::nullopt;
    }
    const std::size_t index = round.strikingMonster->index;
    if (index >= round.actors.size() || !round.actors[index].record.has_value()) {
        return std::nullopt;
    }
    const VornMonsterRecord& record = *round.actors[index].record;
    const std::uint32_t kind = portraitDamageKind(record.bytes[VornMonsterRecord::kDamageTypeOffset]);
    return VornRangedPortraitHit{*round.struckMember, static_cast<std::uint8_t>(kind)};
}

}  // namespace kestrin
