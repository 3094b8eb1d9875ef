// The spell road of Shoot: a spell cast outside combat, or released by an
// item, flies the same sweep as the party's missiles. Here are the parts the
// missiles lack: who may hold the boundary while it flies, the layout of the
// spell's targets by distance once its shared roll is ready, the damage
// candidate on one target, and the end of the flight, where Moon Ray heals
// the party and the shot hands the journey back to the cast or the item use.
#include <array>
#include <cstdlib>
#include <stdexcept>

#include "flow/actions/shoot_candidate.h"
#include "flow/journey/continuations.h"
#include "flow/journey/encounter_flow.h"
#include "model/party_state.h"
#include "model/world.h"
#include "rules/combat_rules.h"
#include "rules/monster_terrain.h"
#include "flow/flow_numbers.h"

namespace kestrin {

namespace {

using flow_numbers::kLastRosterId;
using flow_numbers::kSpreadShot;

constexpr VornLearnedSpell kMoonRaySpell = 48;
constexpr std::int32_t kSpellLastFrame = 3;
constexpr std::uint32_t kRows = 4;
constexpr std::uint32_t kColumns = 3;
// Bytes of the 60-byte monster record a spell's damage reads.
constexpr std::size_t kSpellResistanceByte = 39;
constexpr std::size_t kPhysicalResistanceByte = 40;

}  // namespace

bool VornEncounterFlow::spellShotOwnsBoundary() const {
    std::size_t owner = 0;
    std::uint64_t work = 0;
    if (casting && casting->workId != 0) {
        owner = static_cast<std::size_t>(VornCombatBoundary::Work::Casting);
        work = casting->workId;
    } else if (itemUse && itemUse->settled && itemUse->workGeneration != 0) {
        owner = static_cast<std::size_t>(VornCombatBoundary::Work::ItemUse);
        work = itemUse->workGeneration;
    } else {
        return false;
    }
    for (std::size_t slot = 0; slot < boundary.slots.size(); ++slot) {
        if (boundary.slots[slot] != (slot == owner ? work : 0)) {
            return false;
        }
    }
    return true;
}

std::optional<bool> VornEncounterFlow::layoutSpellTargets(VornConsequenceDraw& draw,
                                                          const std::vector<VornActor>& actors) {
    VornShootCandidate& s = *shoot;
    VornSpellDamagePreparation& preparation = s.preparation.value();
    if (!preparation.service(draw)) {
        return true;  // the roll goes on at the next step
    }
    preparation.requestFmEffect(draw, s.releasingItem);
    const VornSpellTargets found =
        vornSpellTargets(world, camera, actors, std::nullopt, VornLearnedSpellRules::range(s.spell));
    std::array<std::optional<VornMonsterIdentity>, VornShootCandidate::kSlots> targets{};
    std::array<std::uint32_t, kRows> placed{};
    for (const std::optional<VornMonsterIdentity>& target : found) {
        if (!target.has_value()) {
            continue;
        }
        const VornActor& actor = actors.at(target->index);
        const std::int64_t distance = std::llabs(std::int64_t{actor.x.get()} - camera.x) +
                                      std::llabs(std::int64_t{actor.y.get()} - camera.y);
        if (distance >= kRows) {
            throw std::out_of_range("Spell target beyond the last row");
        }
        const auto row = static_cast<std::size_t>(distance);
        if (placed[row] == kColumns) {
            throw std::out_of_range("Too many spell targets in one row");
        }
        targets[kColumns * row + placed[row]] = target;
        ++placed[row];
    }
    s.targets = targets;
    s.targetsReady = true;
    if (!projectiles.empty()) {
        return std::nullopt;  // the cast's own projectiles fly on into the sweep
    }
    VornProjectileAppearance flight;
    flight.endRow = kSpellLastFrame;
    flight.resource = vornSpellProjectile(s.spell, preparation.element, s.releasingItem);
    flight.visible = true;
    projectiles.push_back(flight);
    s.presented = false;
    return true;
}

VornSpellDamageCandidate VornEncounterFlow::spellShotCandidate(const VornActor& target, std::uint8_t shooter) const {
    const VornShootCandidate& s = *shoot;
    const VornGameplayContext& context = party.gameplayContext.value();
    const VornMonsterRecord& record = target.record.value();
    const auto monsterType = static_cast<std::uint32_t>(target.monsterId.get());
    const bool firstSide = camera.map.side == VornSide::Hollin;
    if (s.spell == kSpreadShot) {
        return VornSpellDamageCandidate(party.roster.at(shooter), party.roster.combatInputs.at(shooter).value(),
                                        record, monsterType, context.year.get(),
                                        static_cast<std::uint32_t>(context.difficulty.get()), target.condition.get(),
                                        firstSide, context);
    }
    const VornCharacter& caster = party.roster.at(static_cast<std::uint8_t>(s.caster));
    return VornSpellDamageCandidate(caster.levelPermanent.get(), caster.levelTemporary.get(),
                                    record.bytes[kSpellResistanceByte], monsterType, s.spell,
                                    record.bytes[kPhysicalResistanceByte], target.condition.get(),
                                    record.bytes[VornMonsterRecord::kMonsterKindOffset], &s.preparation.value(),
                                    static_cast<std::int32_t>(target.hp.get()), firstSide);
}

bool VornEncounterFlow::finishSpellShot(VornConsequenceDraw& draw) {
    VornShootCandidate& s = *shoot;
    // Moon Ray heals one member a step, each after the sparkles and splats
    // shown before it have played.
    if (s.spell == kMoonRaySpell && world.presentation.feedbackActive()) {
        return false;
    }
    if (s.spell == kMoonRaySpell && s.moonRay.memberIndex < party.party.activeOrder().count) {
        if (!s.moonRay.serviceMember(draw, party, party.gameplayContext.value().year.get())) {
            return true;
        }
        checkGuard();
        for (const VornSpellEffect& effect : s.moonRay.prepared.effects) {
            effect.apply(party.roster.at(effect.owner));
            if (effect.hpWithinMaximum && effect.owner <= kLastRosterId) {
                VornScenePresentation::CharacterFeedback& feedback = world.presentation.characterFeedback.at(effect.owner);
                feedback.sparkleFrame = 0;
                feedback.sparkleStamp = 0;
            }
        }
        world.session.gameplayRandom = s.random.continuation();
        world.session.worldGeneration += 1;
        ++flowGeneration;
        retainJourney();
        return true;
    }
    checkGuard();
    world.session.gameplayRandom = s.random.continuation();
    if (itemUse) {
        itemUse->ready = true;
        world.session.journeyPhase = kItemUsePhase;
    } else if (casting) {
        casting->random = s.random;
        casting->effectPublished = true;
        world.session.journeyPhase = kCastingPhase;
    }
    shoot.reset();
    world.session.worldGeneration += 1;
    ++flowGeneration;
    retainJourney();
    return true;
}

}  // namespace kestrin
