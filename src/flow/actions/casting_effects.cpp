// A cast's effect and its casting time. `publishCastingTarget` publishes a
// member, element or item spell once the target prompt was answered (an
// empty answer refunds the costs), `publishAwaken` a spell without a target
// or a travel spell, and `serviceCasting` (idle's step 5) lets the casting
// time pass where the party now stands and ends the cast.
#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

#include "flow/actions/spell_sounds.h"
#include "flow/journey/continuations.h"
#include "flow/journey/encounter_flow.h"
#include "flow/journey/flag_scope.h"
#include "flow/journey/journey_capture.h"
#include "flow/program_state.h"
#include "model/game_flags.h"
#include "model/party_state.h"
#include "model/restore_guard.h"
#include "model/world.h"
#include "rules/actor_approach.h"
#include "rules/consequence_draw.h"
#include "flow/flow_numbers.h"

namespace kestrin {

namespace {

using flow_numbers::kAwaken;
using flow_numbers::kDetectMonsters;
using flow_numbers::kElementProtection;
using flow_numbers::kIdentifyMonster;
using flow_numbers::kItemTarget;
using flow_numbers::kJump;
using flow_numbers::kLastRosterId;
using flow_numbers::kLight;
using flow_numbers::kPowerCure;
using flow_numbers::kRevisionMax;

using Casting = VornEncounterFlow::CastingContinuation;

constexpr std::uint32_t kInformationSound = 20;
// publishAwaken plays this for the spells of movesParty, provided the cast found a destination and
// has not failed.
constexpr std::uint32_t kTravelSound = 51;
// Tested against the raw flags of the destination cell: 0x30 & 0x10 is not zero, so such a cell
// raises an objective when the cast ends.
constexpr std::uint8_t kEventMark = 0x10;

// Throws where an empty context would otherwise be read. publishAwaken and serviceCasting call it
// inside their try blocks, so a missing context closes the journey before the exception goes on.
VornGameplayContext& castContext(VornPartyState& party) {
    if (!party.gameplayContext.has_value()) {
        throw std::logic_error("Casting requires a gameplay context");
    }
    return party.gameplayContext.value();
}

// publishAwaken adds no travel sound for these three, whether or not the cast moved the party.
bool soundsAtConfirmation(VornLearnedSpell spell) { return spell == 44 || spell == 66 || spell == 71; }

bool movesParty(VornLearnedSpell spell) { return spell == 21 || spell == kJump || spell == 69 || spell == 70; }

}  // namespace

// Every effect into its live character; a revived member's portrait
// feedback starts afresh.
void VornEncounterFlow::applySpellEffects(const std::vector<VornSpellEffect>& effects) {
    for (const VornSpellEffect& effect : effects) {
        // The bound keeps the index inside the feedback table. An owner above it still gets the
        // effect below, just without the portrait reset.
        if (effect.endurance.has_value() && effect.owner <= kLastRosterId) {
            world.presentation.characterFeedback.at(effect.owner) = {};
        }
        effect.apply(party.roster.at(effect.owner));
    }
}

// The item step was answered but its roll ran out of draws: the cast goes on
// through the item step, not the casting time.
bool VornEncounterFlow::castingItemRolling() const {
    // Reads casting without a null check. castingReady and serviceCasting both test it first, and
    // a new caller has to do the same.
    return casting->spellItemPending && casting->spellItem.answered && !casting->effectPublished;
}

// Tells whether an idle step has something to do for the cast. serviceCasting tests the same state
// and adds the ticket, busy, failure and capacity checks, so a true answer here does not promise
// that the step will run.
bool VornEncounterFlow::castingReady() const {
    if (!casting || rest || casting->shelterRest || casting->information.has_value() || !casting->costsSpent) {
        return false;
    }
    if (casting->spellItemPending) {
        return castingItemRolling();  // otherwise the item prompt waits for the player
    }
    // A published effect leaves the casting time to pass. An answered target without an effect
    // leaves the effect to publish first.
    return casting->effectPublished || casting->targetAnswered;
}

// Has three outcomes, all returning true: an item target opens the item step, a Power Cure short
// of draws waits for another call, and otherwise the effect or the refund is published. The checks
// for a missing effect and a changed refund stand before the writes to the party, so a throw there
// leaves nothing half applied.
bool VornEncounterFlow::publishCastingTarget() {
    Casting& c = *casting;
    checkGuard();
    const std::uint32_t kind = VornLearnedSpellRules::target(c.spell);
    // The answer names the member whose item is meant, not yet the item, so no effect is published
    // here. From now on spellItemPending leads serviceCasting to the item step, which runs once
    // spellItem.answered is set. An empty answer skips this branch and takes the refund below.
    if (kind == kItemTarget && c.target.has_value()) {
        c.spellItem = SpellItemStage{};
        c.spellItem.member = *c.target;
        c.spellItemPending = true;
        c.targetAnswered = false;
        world.session.worldGeneration += 1;
        ++flowGeneration;
        rebaseGuard();
        return true;
    }
    VornGameplayContext& context = castContext(party);
    const std::uint32_t year = context.year.get();
    const VornCharacter& caster = party.roster.at(c.caster);
    const auto level = static_cast<std::uint32_t>(caster.currentLevel());
    VornSpellPreparation prepared;
    if (c.spell == kPowerCure && c.target.has_value()) {
        VornConsequenceDraw draw = castingDraw();
        // The roll can stretch over several steps. The sound flag therefore lives in the
        // continuation and not in a local, so it survives from one call to the next.
        std::optional<VornSpellPreparation> roll =
            VornLearnedSpellRules::preparePowerCure(party, *c.target, year, level, draw, &c.cureSounded);
        // targetAnswered is still set and effectPublished still false, which is what brings
        // serviceCasting back to this function.
        if (!roll.has_value()) {
            return true;  // the next idle step rolls on
        }
        prepared = std::move(*roll);
    } else {
        // For this spell the target is an element number. Passed on as it is, it would be read as
        // a member position, so it is held back here and handed to applyPartyEffect further down.
        const std::optional<std::uint64_t> target =
            c.spell == kElementProtection ? std::nullopt : c.target;
        prepared = VornLearnedSpellRules::prepareEffect(c.spell, party, target, year, std::nullopt, false);
    }
    const bool failedSpell = prepared.noEffect;
    // A chosen member must yield at least one effect unless the spell reports that it had none.
    // Element protection is exempt because its result goes into the gameplay context.
    if (c.target.has_value() && c.spell != kElementProtection && !failedSpell && prepared.effects.empty()) {
        throw std::logic_error("Casting effect is missing its target");
    }
    const VornSpellCost cost = VornLearnedSpellRules::cost(c.spell, level);
    // The refund writes spBefore back, which would wipe out any change made since the costs were
    // spent. With 20 points before and a cost of 5 the caster must now hold 15; any other value
    // throws.
    if (!c.target.has_value() && caster.currentSp.get() + cost.spellPoints != c.spBefore) {
        throw std::logic_error("Casting refund preimage changed");
    }
    checkGuard();
    world.session.gameplayRandom = c.random.continuation();
    // The last argument marks an empty answer, which counts as a cancelled cast.
    if (const auto sound = vornSpellResultFmEffect(c.spell, failedSpell, !c.target.has_value())) {
        fmEffect(*sound);
    }
    if (c.target.has_value()) {
        if (c.spell == kElementProtection) {
            // A failed spell applies nothing, yet its costs stay spent: the refund belongs to the
            // empty answer alone.
            VornLearnedSpellRules::applyPartyEffect(c.spell, context, level, static_cast<std::uint32_t>(*c.target));
        } else if (!failedSpell) {
            applySpellEffects(prepared.effects);
        }
    } else {
        party.roster.at(c.caster).currentSp = c.spBefore;
        // The purse is opened only if the spell cost gems, so the refund of a spell without a gem
        // cost does not need one.
        if (cost.gems != 0) {
            // Saturated: the gems may have grown since they were spent.
            const std::uint64_t refunded = std::uint64_t{party.purse->gems.get()} + cost.gems;
            // With 4294967290 gems and a refund of 10 the sum is held at 4294967295 instead of
            // wrapping to 4.
            party.purse->gems = static_cast<std::uint32_t>(
                std::min<std::uint64_t>(refunded, std::numeric_limits<std::uint32_t>::max()));
        }
    }
    c.spellFailed = failedSpell;
    // Set after a refund as well, so a cancelled cast also goes on to the time step and is ended
    // there.
    c.effectPublished = true;
    c.frame.reset();
    c.frameGeneration = 0;
    installCastingGuard(nullptr);
    return true;
}

// Publishes in one call and returns false, with nothing changed, if the cast is not at this point.
// The casting time is left to serviceCasting, which picks the cast up through effectPublished.
bool VornEncounterFlow::publishAwaken(const Ticket& t) {
    if (!current(t) || !casting || !casting->costsSpent || casting->effectPublished) {
        return false;
    }
    const std::uint32_t kind = VornLearnedSpellRules::target(casting->spell);
    // Member, element and item spells are turned away here; they have a target to answer and go
    // through publishCastingTarget.
    if ((kind != 0 && kind != 4) || !journeyCapacity()) {
        return false;
    }
    const FlagScope running(busy);
    Casting& c = *casting;
    try {
        checkGuard();
        VornGameplayContext& context = castContext(party);
        const auto level = static_cast<std::uint32_t>(party.roster.at(c.caster).currentLevel());
        // The darkness of the scene matters to the light spell alone, so other spells pass false
        // without asking the world.
        const bool black = c.spell == kLight && world.sceneIsBlack(party, camera);
        const VornSpellPreparation prepared =
            VornLearnedSpellRules::prepareEffect(c.spell, party, std::nullopt, context.year.get(), c.caster, black);
        std::optional<VornSpellInformation> information;
        if (c.spell == kDetectMonsters || c.spell == kIdentifyMonster) {
            // A map without an actor collection is an error here and closes the journey.
            // beginItemUse treats the same case as an empty list.
            if (!world.session.hasRegionalActors(camera.map)) {
                throw std::out_of_range("Regional actor collection is absent");
            }
            const std::vector<VornActor>& actors = world.session.regionalActors(camera.map);
            const VornActorView view = VornActorApproach::classify(actors, camera);
            std::array<std::optional<VornMonsterIdentity>, 3> contacts{};
            // Just the first three slots of the view count as contacts.
            std::copy_n(view.slots.begin(), contacts.size(), contacts.begin());
            information = VornLearnedSpellRules::information(c.spell, camera, actors, contacts);
        }
        checkGuard();
        // A failure noted earlier in the cast is kept. More causes are added below: a jump without
        // a destination and information that could not be given. The result sound is therefore
        // chosen after the last of them.
        bool failedSpell = c.spellFailed || prepared.noEffect;
        if (prepared.food.has_value()) {
            party.food = *prepared.food;
        }
        VornLearnedSpellRules::applyPartyEffect(c.spell, context, level, std::nullopt);
        if (prepared.sceneWasLit || c.spell == kJump || c.destination.has_value()) {
            world.presentation.refreshRequested = true;
            world.presentation.refreshing = false;
            // A jump that found no destination leaves the camera where it is and counts as failed,
            // but the cast still goes on to its casting time.
            if (c.spell == kJump && !c.destination.has_value()) {
                failedSpell = true;
            }
            if (c.destination.has_value()) {
                camera = *c.destination;
            }
        }
        if (!soundsAtConfirmation(c.spell) && movesParty(c.spell) && !failedSpell && c.destination.has_value()) {
            fmEffect(kTravelSound);
        }
        applySpellEffects(prepared.effects);
        // castingReady and serviceCasting both wait while information is present. Dropping the
        // failed one lets the cast continue without a screen to acknowledge.
        if (information.has_value() && information->failed) {
            failedSpell = true;
            information.reset();
        }
        c.information = std::move(information);
        c.spellFailed = failedSpell;
        const std::optional<std::uint32_t> sound = vornSpellResultFmEffect(c.spell, failedSpell, false);
        // The awaken sound is handed over through pendingFmEffect, even when there is none, which
        // clears an earlier pending one. Other spells sound at once.
        if (c.spell == kAwaken) {
            pendingFmEffect = sound;
        } else if (sound.has_value()) {
            fmEffect(*sound);
        }
        if (c.information.has_value()) {
            pendingFmEffect = kInformationSound;
        }
        c.effectPublished = true;
        c.frame.reset();
        c.frameGeneration = 0;
        installCastingGuard(nullptr);
    } catch (...) {
        // Food, camera or characters may already have changed, so the journey is closed rather
        // than continued from a half-published state.
        closeJourney();
        throw;
    }
    return true;
}

// Moves the cast on by one stage per call: first the effect, in a later call the casting time,
// then the arrival and the end of the cast. False means either that nothing was due or that the
// time or arrival needs another step; the candidates kept in the continuation let the next call
// resume.
bool VornEncounterFlow::serviceCasting() {
    if (rest || !casting || casting->shelterRest || casting->information.has_value() || !casting->costsSpent ||
        busy || failed || !current(ticket()) || !journeyCapacity()) {
        return false;
    }
    // An item cast has neither a published effect nor an answered target
    // while its item step rolls; it goes on there until the item is published.
    if (casting->spellItemPending) {
        return castingItemRolling() && serviceSpellItem();
    }
    if (!casting->effectPublished && !casting->targetAnswered) {
        return false;
    }
    const FlagScope running(busy);
    Casting& c = *casting;
    try {
        checkGuard();
        if (!c.effectPublished) {
            return publishCastingTarget();
        }
        const std::uint32_t minutes = castingMinutes();
        // Built once, so the minutes and the members' state are those of the first time step.
        // Later steps go on with the same candidate.
        if (!c.conditionTime.has_value()) {
            std::optional<VornServiceEconomy> economy;
            if (party.serviceEconomy.has_value()) {
                economy = *party.serviceEconomy;
            }
            const VornPartyLanes<VornCombatInputs> inputs = activeInputs(party, c.lanes);
            c.conditionTime.emplace(castContext(party), minutes, activeCharacters(party, c.lanes), inputs, economy,
                                    VornTimeMode::Ordinary, VornTimeCall::Everything);
        }
        VornConsequenceDraw draw = castingDraw();
        VornConditionTimeCandidate& time = *c.conditionTime;
        if (time.phase != VornConditionTimeCandidate::kFinished && !time.service(draw)) {
            return false;
        }
        if (!serviceTimedArrival(c.arrivalCandidate, time, draw, "Casting arrival admission changed")) {
            return false;
        }
        VornTerrainArrivalCandidate& arrival = *c.arrivalCandidate;
        const bool unrestedDay = time.partyNeedsRest || arrival.partyNeedsRest;
        // Tested before the first write because the revision is raised by one below and must not
        // wrap to a value used before.
        if (world.session.approachRevision.get() == kRevisionMax) {
            throw std::overflow_error("Casting charge generation exhausted");
        }
        bool eventCell = false;
        // Only a cast that moved the party can raise an objective. The local shared pointer keeps
        // the guard alive for as long as the providers refer to it.
        if (c.destination.has_value()) {
            const std::shared_ptr<VornRestoreGuard> opened = guard;
            const VornRestoreGuard::Providers providers(*opened, world);
            const auto cell = world.sampleCell(c.destination->map, c.destination->x, c.destination->y);
            eventCell = cell.has_value() && cell->cell != nullptr && (cell->cell->rawFlags & kEventMark) != 0;
        }
        // The last check before the results replace live state. Until here the time and arrival
        // steps have worked in their candidates.
        checkGuard();

        bool able = false;
        // Members are written back under their own identity, not their lane. One member whose
        // worst condition is Good or ranks no higher than Confused is enough for the party to act.
        for (std::size_t lane = 0; lane < arrival.members.count; ++lane) {
            const VornCharacter& member = arrival.members.lanes[lane];
            party.roster.at(member.identity) = member;
            const auto worst = static_cast<std::uint32_t>(member.worstCondition());
            able = able || worst <= static_cast<std::uint32_t>(VornCondition::Confused) ||
                   worst == static_cast<std::uint32_t>(VornCondition::Good);
        }
        // A stopped arrival counts as nobody able to act, whatever the members' conditions are.
        able = able && !arrivalStopped;
        if (unrestedDay) {
            manualStepResult = true;
        }
        party.gameplayContext = arrival.context;
        if (arrival.economy.has_value()) {
            party.serviceEconomy = *arrival.economy;
        }
        for (std::size_t lane = 0; lane < c.lanes.count; ++lane) {
            // The candidate's inputs are ordered by lane and the roster's by id. With lanes {3,
            // 0}, input 0 goes to roster id 3 and input 1 to id 0.
            party.roster.combatInputs.at(c.lanes.lanes[lane]) = arrival.inputs.at(lane);
        }
        world.presentation.refreshRequested = true;
        world.presentation.refreshing = false;
        world.session.gameplayRandom = c.random.continuation();
        if (arrival.arrival.damage != 0) {
            // Fire damage marks the portraits with 1, other damage with 0; without damage they are
            // left alone.
            const std::uint32_t mark = arrival.arrival.damageType == VornDamageType::Fire ? 1u : 0u;
            for (std::size_t lane = 0; lane < c.lanes.count; ++lane) {
                if (c.lanes.lanes[lane] <= kLastRosterId) {
                    markPortrait(c.lanes.lanes[lane], mark);
                }
            }
        }
        world.session.approachRevision = world.session.approachRevision.get() + 1;
        // Both revisions have to move together, so the encounter state takes the session's new
        // value.
        encounterState.revision = world.session.approachRevision.get();
        if (able) {
            // When a terrain arrival is already present, no steps are left pending.
            encounterState.pendingSteps = terrainArrival.has_value() ? 0u : 3u;
        } else {
            encounterState.pendingSteps = 0u;
            encounterState.engagement = 2u;
            encounterState.cause = VornEncounterStop::NobodyActs;
            world.session.approachEngaged = 1;
        }
        world.session.journeyPhase = able ? kStepPendingPhase : kStoppedPhase;
        installCastingGuard(nullptr);
        // publishAwaken has already moved the camera to the destination, so the camera is the
        // address of the event cell.
        if (able && eventCell) {
            objectivePending = true;
            objectiveCode = 0;
            objectiveAddress = camera;
        }
        detachedEventMark = false;
        noticeHeld = true;
        // Resetting casting destroys what c, time and arrival refer to. The work id is copied
        // first because the release needs it.
        const std::uint64_t work = c.workId;
        casting.reset();
        boundary.release(VornCombatBoundary::Work::Casting, work);
        if (journeyCapture != nullptr) {
            // Taken after the release, so the capture holds the generation that the release left
            // behind.
            journeyCapture->savedBoundaryGeneration = boundary.generation;
        }
    } catch (...) {
        closeJourney();
        throw;
    }
    return true;
}

}  // namespace kestrin
