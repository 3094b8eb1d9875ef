// Shoot: the party fires its missile weapons at the monsters ahead while it
// explores. `beginShoot` prepares the shot from copies and installs it;
// `serviceShoot` sweeps it over the twelve target slots in small resumable
// steps, each published under the restore guard, and ends with the turn's
// time in the party's cell. The projectiles advance one row per presented
// frame, so most steps end by asking for a frame to be shown.
//
// Spell shots (a cast or an item's power flying the same way) take the same
// sweep; their target layout and their hand-back to the cast or the item
// use are in spell_shot.cpp.
#include <algorithm>
#include <limits>
#include <stdexcept>

#include "flow/actions/shoot_candidate.h"
#include "flow/journey/encounter_flow.h"
#include "flow/program_state.h"
#include "host/diagnostic_notice.h"
#include "model/restore_guard.h"
#include "model/world.h"
#include "rules/combat_rules.h"
#include "rules/gameplay_calendar.h"
#include "rules/monster_terrain.h"
#include "rules/scripted_rules.h"
#include "view/indoor_scene.h"
#include "flow/flow_numbers.h"

namespace kestrin {

namespace {

using flow_numbers::kHitMarkFrames;
using flow_numbers::kRevisionMax;
using flow_numbers::kSpreadShot;
using flow_numbers::kTerrainFlag;
using flow_numbers::kTerrainFlagSide;

constexpr std::uint32_t kNoShooterEffect = 21;
constexpr std::uint32_t kWallEffect = 46;
constexpr std::uint32_t kLaunchEffect = 49;
constexpr std::uint32_t kDropEffect = 4;
constexpr std::uint8_t kMissileSlot = 4;  // the equipped-slot byte of a missile weapon
constexpr std::uint32_t kMissilePicture = 11;
// This becomes each missile's `endRow` whatever the ray's length is, so the picture steps through
// rows 0 to 3 even when `s.rows` is smaller.
constexpr std::int32_t kMissileLastFrame = 3;
// The limit is handed to a new draw object at each service step. Work that does not finish within
// a step stays in its candidate and resumes on a later call.
constexpr std::uint32_t kDrawBudget = 64;
// `beginShoot` picks one of the two minute values by the map's geometry. It is charged once for
// the whole volley, in `finishShoot`, however many lanes fire.
constexpr std::uint32_t kOutdoorMinutes = 10;
constexpr std::uint32_t kIndoorMinutes = 1;
constexpr std::uint32_t kMissileRange = 2;  // a missile shot keeps its row after the last target

bool laneReady(const VornShootCandidate& s, std::uint32_t lane) {
    return s.shooters[lane] && !s.spent[lane];
}

// The first lane from `from` on that shoots and is not spent, or laneCount.
std::uint32_t readyLaneFrom(const VornShootCandidate& s, std::uint32_t from) {
    // Both bounds matter, because `laneCount` is the party's size while `shooters` is a fixed
    // array. Callers read a result of `laneCount` or more as "nobody left"; with lanes 0 and 2
    // ready, a start at 1 gives 2 and a start at 3 gives `laneCount`.
    for (std::uint32_t lane = from; lane < s.laneCount && lane < s.shooters.size(); ++lane) {
        if (laneReady(s, lane)) {
            return lane;
        }
    }
    return s.laneCount;
}

bool laneShoots(const VornCharacter& character) {
    if (!character.canAct()) {
        return false;
    }
    // A single weapon with the missile slot byte is enough. A character who cannot act was turned
    // away above, so being armed does not make a lane shoot by itself.
    return std::any_of(character.weapons.begin(), character.weapons.end(),
                       [](const VornItem& item) { return item.frame.get() == kMissileSlot; });
}

// Stops the projectile of one lane; the lane is the appearance's column.
void stopLane(std::vector<VornProjectileAppearance>& projectiles, std::uint32_t lane) {
    for (VornProjectileAppearance& projectile : projectiles) {
        if (projectile.column == lane) {
            projectile.visible = false;
        }
    }
}

// One frame of every animating appearance, as the projectile pulse moves
// them: outward up to the last row, inward down to row 0, then stopped.
void advanceProjectiles(std::vector<VornProjectileAppearance>& projectiles) {
    for (VornProjectileAppearance& projectile : projectiles) {
        if (!projectile.visible) {
            continue;
        }
        if (projectile.alternate != 0) {
            if (projectile.row > 0) {
                --projectile.row;
            } else {
                projectile.visible = false;
            }
        } else if (static_cast<std::int64_t>(projectile.row) < projectile.endRow) {
            ++projectile.row;
        } else {
            projectile.visible = false;
        }
    }
}

std::uint32_t spellRange(const VornShootCandidate& s) {
    return s.spellShot ? VornLearnedSpellRules::range(s.spell) : kMissileRange;
}

// Lane 0 and the next slot; past the last target the sweep is over, and a
// spell that does not fly on jumps to the last row. A spent lane stays spent
// for the rest of the sweep: its projectile stopped at the target it struck,
// and the wall sound asks which projectiles flew on.
void nextSlot(VornShootCandidate& s) {
    s.lane = 0;
    ++s.slot;
    // The `min` keeps the start iterator inside the array when `slot` has just become `kSlots`;
    // the search is then empty and the sweep ends.
    const bool later = std::any_of(s.targets.begin() + std::min<std::uint32_t>(s.slot, VornShootCandidate::kSlots),
                                   s.targets.end(), [](const auto& target) { return target.has_value(); });
    if (!later) {
        // `kSweepOver` has to lie at or beyond `kSlots`, since the loop in `shootStep` ends on
        // that comparison.
        s.slot = VornShootCandidate::kSweepOver;
        if (spellRange(s) != kMissileRange) {
            s.row = s.rows - 1;
        }
    }
}

// Clears what belongs to one lane's attack on one target. The slot, lane, row, spent flags and
// random stream stay, because they carry the sweep on. Dropping `retained` matters: the next lane
// must read the hit points just published. If lane 0 took 7 from 20, lane 1 has to start from 13.
void resetTarget(VornShootCandidate& s) {
    s.spellDamage.reset();
    s.physical.reset();
    s.drop.reset();
    s.retained.reset();
    s.lethal.reset();
    s.damageDone = false;
    s.prepared = false;
    s.dropSounded = false;
    s.step = 0;
}

const VornGameplayContext& shootContext(const VornPartyState& party) {
    if (!party.gameplayContext.has_value()) {
        // The exception type decides the outcome. `beginShoot` turns `invalid_argument` into a
        // notice while the guard is current, whereas the same throw inside a service step closes
        // the journey.
        throw std::invalid_argument("Shoot requires a gameplay context");
    }
    return party.gameplayContext.value();
}

}  // namespace

// Copies the active characters into lane order, so that index n here and in `activeInputs` means
// the same member. With lanes holding 3, 0, 5, output lane 1 is roster entry 0. Changes to the
// copies reach the party when a caller writes them back, as `finishShoot` does.
VornPartyLanes<VornCharacter> VornEncounterFlow::activeCharacters(const VornPartyState& party,
                                                                  const VornPartyLanes<std::uint8_t>& lanes) {
    VornPartyLanes<VornCharacter> out;
    out.setCount(lanes.count);
    for (std::size_t lane = 0; lane < lanes.count; ++lane) {
        out.lanes[lane] = party.roster.at(lanes.at(lane));
    }
    return out;
}

VornPartyLanes<VornCombatInputs> VornEncounterFlow::activeInputs(const VornPartyState& party,
                                                                 const VornPartyLanes<std::uint8_t>& lanes) {
    VornPartyLanes<VornCombatInputs> out;
    out.setCount(lanes.count);
    for (std::size_t lane = 0; lane < lanes.count; ++lane) {
        const std::uint8_t identity = lanes.at(lane);
        party.roster.at(identity);  // the roster's range check
        // Throws when the member has no combat inputs, so a lane is not silently left with default
        // values.
        out.lanes[lane] = party.roster.combatInputs.at(identity).value();
    }
    return out;
}

// The draw object holds a pointer to the caller's random stream and lambdas that capture this
// flow, so it must not outlive either. `shootStep` builds one per call instead of keeping it in
// the candidate.
VornConsequenceDraw VornEncounterFlow::shootDraw(VornCombatRandom& random) {
    VornConsequenceDraw draw;
    draw.random = &random;
    draw.budget = kDrawBudget;
    // The guard is checked again as numbers are drawn, so a world replaced in the middle of a
    // calculation is noticed before its result can be published.
    draw.onDraw = [this] { checkGuard(); };
    draw.fmEffect = [this](std::uint32_t effect) { fmEffect(effect); };
    draw.weaponEffect = [this](std::uint32_t effect) { programState.weaponEffect = effect; };
    draw.missEffect = [this] { digitalMiss(); };
    draw.weaponQuery = [this] { return programState.weaponEffect; };
    return draw;
}

// Marks one published change in the session, the encounter state and the flow together, keeping
// the encounter's revision equal to the session's. There is no overflow test here, so callers
// check `kRevisionMax` and `journeyCapacity` before they write.
void VornEncounterFlow::raiseShootRevisions() {
    world.session.approachRevision = world.session.approachRevision.get() + 1;
    encounterState.revision = world.session.approachRevision.get();
    world.session.worldGeneration = world.session.worldGeneration.get() + 1;
    ++flowGeneration;
}

bool VornEncounterFlow::beginShoot() {
    // A false result up to the `try` means the request was not taken and nothing changed. Below
    // it, true means the request was handled, which includes cases where no shot starts.
    if (noticeHeld || !journeyMode || combat || busy || shoot || regionalAction) {
        return false;
    }
    if (!current(ticket()) || !boundary.quiet() || encounterState.engagement > 1) {
        return false;
    }
    const bool approaching = encounterState.pendingSteps != 0;
    const bool heldTransition = transitionHeld && !objectivePending && !projectileInFlight() && !rewardActive;
    // One of four situations must hold: steps of an approach still pending, a journey that may
    // change, a transition held with nothing else in progress, or an engagement of exactly 1.
    // Higher engagements were refused above.
    if (!approaching && !journeyMutable() && !heldTransition && encounterState.engagement != 1) {
        return false;
    }
    if (!journeyCapacity()) {
        return false;
    }
    transitionHeld = false;
    try {
        // The steps renew the guard; the scope keeps the one it opened on.
        const std::shared_ptr<VornRestoreGuard> opened = guard;
        const VornRestoreGuard::Providers providers(*opened, world);
        const bool outdoor = world.map(camera.map).geometry.outdoor();
        vornValidateJourneyMelee(party);

        // The candidate stays local until the end of the function. An early return or a throw
        // destroys it and leaves `shoot` empty, so no half-prepared shot can be serviced.
        auto candidate = std::make_unique<VornShootCandidate>();
        VornShootCandidate& s = *candidate;
        s.lanes = party.party.activeOrder();
        s.laneCount = static_cast<std::uint32_t>(s.lanes.count);
        s.minutes = outdoor ? kOutdoorMinutes : kIndoorMinutes;

        const VornPartyLanes<VornCharacter> characters = activeCharacters(party, s.lanes);
        bool anyShooter = false;
        for (std::size_t lane = 0; lane < characters.count; ++lane) {
            s.shooters[lane] = laneShoots(characters.lanes[lane]);
            anyShooter = anyShooter || s.shooters[lane];
        }
        if (!anyShooter) {
            // With no shooter the request counts as handled by a sound and a notice. No time is
            // charged, because that happens in `finishShoot`.
            fmEffect(kNoShooterEffect);
            actionNotice = kVornNoShooterNotice;
            if (diagnosticNoticeSink) diagnosticNoticeSink(actionNotice);
            return true;
        }

        // This is a trial of the turn's time and of the arrival in the party's cell, made on local
        // values. It exists to refuse an unsupported arrival before any missile flies;
        // `finishShoot` works the time out again for real.
        VornTimePreparation time = vornPrepareTime(shootContext(party), s.minutes);
        if (time.morningDue != 0) {
            vornResetPartyTemps(time.context);
        }
        const VornTerrainArrival preview = world.prepareTerrainArrival(
            camera, characters, time.context, gameFlags.isSet(kTerrainFlagSide, kTerrainFlag));
        checkGuard();
        if (preview.transition.status != VornTransitionTarget::kSupported) {
            actionNotice = preview.transition.reason;
            return false;
        }

        // A pending approach takes precedence. Its pulse runs in place of the shot, and the
        // candidate prepared so far is dropped.
        if (approaching) {
            transitionHeld = true;
            journeyPulse(ticket());
            return true;
        }

        const VornActorView view = classifyCameraActors(*guard);
        // A monster in slot 0 turns the request into an engagement. The arrival is published and
        // the candidate is dropped, so no missile is launched.
        if (view.slots[0].has_value()) {
            checkGuard();
            publishArrival(view);
            attachHeld = true;
            publishPhase(kEngagedPhase);
            return true;
        }

        s.rows = vornPlayerRayRows(world, camera);
        // Lanes start out as if they had reached the last row. Settling a hit replaces this with
        // the row of the target that was struck.
        s.laneRow.fill(s.rows - 1);
        s.row = 0;
        std::vector<VornProjectileAppearance> missiles;
        for (std::uint32_t lane = 0; lane < s.laneCount; ++lane) {
            if (!s.shooters[lane]) {
                continue;
            }
            VornProjectileAppearance missile;
            missile.column = lane;
            missile.endRow = kMissileLastFrame;
            missile.resource = kMissilePicture;
            missile.visible = true;
            missiles.push_back(missile);
        }
        s.wall = vornPlayerRayWall(world, camera, s.rows);
        // There are three slots to a row, so a ray of 2 rows fills slots 0 to 5 and leaves the
        // rest empty. The second bound protects the array if the ray is longer than four rows.
        for (std::uint32_t slot = 0; slot < 3 * s.rows && slot < VornShootCandidate::kSlots; ++slot) {
            s.targets[slot] = view.slots[slot];
        }
        // The shot draws from its own copy of the session's random stream. The session sees the
        // advanced stream only when a step publishes it together with the result it produced.
        s.random = VornCombatRandom(world.session.gameplayRandom.value());
        checkGuard();

        // Installation comes after the last guard check and after the preparation that can refuse
        // the shot. The reference `s` still names the same object after the move, since only its
        // owner changes.
        shoot = std::move(candidate);
        projectiles = std::move(missiles);
        projectileDeadline = 0;
        publishPhase(kShootPhase);
        fmEffect(kLaunchEffect);
        actionNotice.clear();
        return true;
    } catch (const std::invalid_argument&) {
        // While the guard is still current, the refusal came from preparation and the journey can
        // continue with a notice. Otherwise the world has changed underneath, so the journey
        // closes and the error goes on to the caller.
        if (guard && guard->current()) {
            actionNotice = "Shoot is not supported yet for this party.";
            return true;
        }
        closeJourney();
        throw;
    }
}

bool VornEncounterFlow::serviceShoot() {
    if (!shoot || rewardActive || busy || failed || !current(ticket())) {
        return false;
    }
    // A spell shot may run while the boundary is not quiet, provided it is the one that owns it. A
    // missile shot has to wait.
    if (!boundary.quiet() && !(shoot->spellShot && spellShotOwnsBoundary())) {
        return false;
    }
    // `busy` bars re-entry: `beginShoot` and `serviceShoot` both refuse while it is set. It is
    // cleared on both ways out, and before `closeJourney` runs on a failure.
    busy = true;
    try {
        const bool progressed = shootStep();
        busy = false;
        return progressed;
    } catch (...) {
        busy = false;
        // Earlier steps may already have published hits, so a failed sweep is not retried or
        // rolled back; the journey closes.
        closeJourney();
        throw;
    }
}

bool VornEncounterFlow::shootStep() {
    VornShootCandidate& s = *shoot;
    // The steps renew the guard; the scope keeps the one it opened on.
    const std::shared_ptr<VornRestoreGuard> opened = guard;
    const VornRestoreGuard::Providers providers(*opened, world);
    const std::vector<VornActor>& live = world.session.regionalActors(camera.map);
    std::vector<VornActor> actors = live;
    if (s.step == 2 && s.retained.has_value() && s.slot < VornShootCandidate::kSlots &&
        s.targets[s.slot].has_value()) {
        // The environment is checked against the target as it was before its hit.
        actors.at(s.targets[s.slot]->index) = *s.retained;
    }
    VornActorApproach::validateEnvironment(world, actors, *currentEvents, nullptr);
    VornConsequenceDraw draw = shootDraw(s.random);
    // This comes before the presentation test below, so settling the turn's time does not wait for
    // another frame.
    if (s.finishing) {
        return s.spellShot ? finishSpellShot(draw) : finishShoot(draw);
    }
    if (s.spellShot && !s.targetsReady) {
        // An empty result means the layout is complete and the sweep may go on in this same call.
        // A value ends the step and is passed on as its result.
        if (const std::optional<bool> laid = layoutSpellTargets(draw, actors)) {
            return *laid;
        }
    }

    // A step that needs its outcome seen clears `presented` and returns. The sweep halts here
    // until the flag is set again and the deadline has passed, so results do not overtake the
    // picture.
    if (!s.presented || presentationTime < s.stepDeadline) {
        return false;
    }
    if (s.animate) {
        advanceProjectiles(projectiles);
        s.animate = false;
    }
    // The projectile that killed a target was left visible for one more frame. It is stopped now,
    // before the sweep goes on.
    if (s.deferredClear) {
        stopLane(projectiles, s.deferredClearLane);
        s.deferredClear = false;
    }
    const VornGameplayContext& context = shootContext(party);

    while (s.slot < VornShootCandidate::kSlots) {
        // With no lane left to strike, the rest of the flight is skipped. Setting the row to the
        // last one makes the row test after the loop fail, so the shot ends in this call.
        if (s.laneCount == 0 || readyLaneFrom(s, 0) >= s.laneCount) {
            s.slot = VornShootCandidate::kSweepOver;
            s.row = s.rows - 1;
            break;
        }
        // A slot's row is its number divided by three. Slot 4 lies in row 1, so with the shot at
        // row 0 the row advances and a frame is shown before that target is tried. Slots beyond
        // the ray's rows cannot be reached and end the sweep.
        if (s.row < s.slot / 3) {
            if (s.row + 1 < s.rows) {
                ++s.row;
                s.presented = false;
                return true;
            }
            s.slot = VornShootCandidate::kSweepOver;
            break;
        }
        const std::optional<VornMonsterIdentity> slotTarget = s.targets[s.slot];
        const std::vector<VornActor>& present = world.session.regionalActors(camera.map);
        // A struck target still passes this test between steps 1 and 2, because step 1 writes its
        // hit points and condition but not its life state. That lets the sweep resume on the same
        // lane and target.
        if (!slotTarget.has_value() || slotTarget->index >= present.size() ||
            present[slotTarget->index].life.get() != VornActor::kLive || readyLaneFrom(s, s.lane) >= s.laneCount) {
            nextSlot(s);
            continue;
        }
        s.lane = readyLaneFrom(s, s.lane);
        const std::size_t index = slotTarget->index;
        // Once an attack has begun, the copy from before the hit is used. Steps 1 and 2 both
        // subtract from it: with 20 hit points and 7 damage each writes 13, where reading the live
        // value again would give 6.
        const VornActor target = s.retained.has_value() ? *s.retained : present[index];
        if (!(target.identity == *slotTarget)) {
            throw std::logic_error("Shoot retained identity mismatch");
        }
        const std::uint8_t shooter = s.lanes.at(s.lane);
        const std::int64_t targetHp = target.hp.get();

        // The attack is built once per lane and target. Later calls find it here and resume it, so
        // numbers already drawn are not drawn again.
        if (!s.physical.has_value() && !s.spellDamage.has_value()) {
            s.retained = target;
            if (s.spellShot) {
                s.spellDamage.emplace(spellShotCandidate(target, shooter));
            } else {
                s.physical.emplace(party.roster.at(shooter), party.roster.combatInputs.at(shooter).value(),
                                   target.record.value(), static_cast<std::uint32_t>(target.monsterId.get()),
                                   context.year.get(), true, static_cast<std::uint32_t>(context.difficulty.get()),
                                   target.condition.get());
                s.physical->setPartyEffects(context);
            }
        }
        // What the attack decided, from the spell's candidate or the missile's.
        const auto damageOf = [&s] {
            return s.spellDamage.has_value() ? std::int64_t{s.spellDamage->damageDealt}
                                             : std::int64_t{s.physical->damage};
        };
        if (!s.damageDone) {
            if (!(s.spellDamage.has_value() ? s.spellDamage->service(draw) : s.physical->service(draw))) {
                return true;
            }
            // The stream is noted after the attack's draws and before those of the drop. Step 1
            // publishes this position with the damage; the drop's draws follow when the target is
            // settled.
            s.randomAfterHit = s.random.continuation();
            // Damage equal to the remaining hit points kills: 12 against 12 prepares a drop, 11
            // does not.
            if (damageOf() >= targetHp) {
                const VornTreasureStagingState& staging = *world.activeStaging;
                s.drop.emplace(staging.staging, target.record.value(), camera.map, staging.revision,
                               static_cast<std::uint32_t>(target.monsterId.get()));
            }
            s.damageDone = true;
        }
        // The drop waits for step 2, so its sound follows the hit. `dropSounded` keeps the sound
        // from repeating when the drop needs several calls.
        if (s.step == 2 && s.drop.has_value()) {
            if (!s.dropSounded) {
                fmEffect(kDropEffect);
                s.dropSounded = true;
            }
            if (!s.drop->service(draw)) {
                return true;
            }
        }
        const std::int64_t damage = damageOf();
        const bool kills = damage >= targetHp;
        if (!s.prepared) {
            if (kills) {
                const VornPartyLanes<VornCharacter> members = activeCharacters(party, s.lanes);
                std::array<const VornCharacter*, 6> pointers{};
                for (std::size_t lane = 0; lane < members.count; ++lane) {
                    pointers[lane] = &members.lanes[lane];
                }
                // The kill is worked out from the monster as it was before the hit, and published
                // later. The mask has one bit for each lane, so four lanes give 15 and six give
                // 63.
                s.lethal = vornPrepareJourneyLethal(*s.retained, pointers, activeInputs(party, s.lanes),
                                                    world.session.accountedMonsters, (1u << s.laneCount) - 1u);
            }
            // One target can raise the revision three times: for a changed condition, for the
            // damage and for the settlement. Room for all three is required before the first, so
            // the counter does not run out halfway through a hit.
            if (world.session.approachRevision.get() > kRevisionMax - 3 || !journeyCapacity()) {
                throw std::overflow_error("Shoot generation exhausted");
            }
            checkGuard();
            s.prepared = true;
        }
        // A spell counts as a hit even when it does no damage. The exception is the spread shot,
        // which misses when it is resisted and then flies on like a missile.
        const bool hit = s.spellDamage.has_value() ? (s.spell != kSpreadShot || !s.spellDamage->resisted)
                                                   : s.physical->hit;
        const auto status = static_cast<VornActorStatus>(s.spellDamage.has_value() ? s.spellDamage->statusAfter
                                                                                  : s.physical->statusAfter);

        if (s.step == 0) {
            VornActor& shown = world.session.mutableMonsters(camera.map).at(index);
            if (status != shown.condition.get()) {
                checkGuard();
                shown.condition = status;
                world.session.approachRevision = world.session.approachRevision.get() + 1;
                encounterState.revision = world.session.approachRevision.get();
                world.session.worldGeneration = world.session.worldGeneration.get() + 1;
                ++flowGeneration;
                retainJourney();
            }
            if (hit && !s.spellShot && damage > 0 && s.slot <= 2 && s.physical->physicalDamage > 0) {
                // The splat's flag marks a lone target: slot 1 taken by a
                // second monster and slot 2 by the first one. The second
                // splat shows the missile's elemental share (its element as
                // the frame), empty for a plain missile.
                const auto slotIndex = [&](std::uint32_t slot) -> std::int64_t {
                    return s.targets[slot].has_value() ? static_cast<std::int64_t>(s.targets[slot]->index) : -1;
                };
                const bool lone = slotIndex(1) != 0 && slotIndex(2) == 0;
                world.presentation.hitSplats[s.slot] = {0,
                                                        kHitMarkFrames,
                                                        static_cast<std::int32_t>(damage),
                                                        static_cast<std::uint8_t>(lone ? 1 : 0),
                                                        static_cast<std::uint32_t>(s.physical->element),
                                                        s.physical->elementalDamage};
            }
            if (s.spellDamage.has_value() && s.spellDamage->landed) {
                world.presentation.spellImpact(shown, s.spell, s.preparation.value().element);
            }
            // An attack without damage goes straight to settlement, as there are no hit points to
            // take off. If it also missed, no frame is requested and step 2 runs in this same
            // call.
            s.step = damage == 0 ? 2 : 1;
            appearanceActor = *slotTarget;
            animationCounter = damage != 0 ? 11 : 0;
            if (hit) {
                s.presented = false;
                ++flowGeneration;
                return true;
            }
        }
        if (s.step == 1) {
            fmWeaponEffect();
            checkGuard();
            VornActor& struck = world.session.mutableMonsters(camera.map).at(index);
            // The clamp keeps an overkill from wrapping the unsigned field: 5 hit points less 9
            // damage is stored as 0.
            struck.hp = static_cast<std::uint32_t>(std::max<std::int64_t>(0, targetHp - damage));
            struck.condition = status;
            if (s.randomAfterHit.has_value()) {
                world.session.gameplayRandom = *s.randomAfterHit;
            } else {
                world.session.gameplayRandom.reset();
            }
            s.presented = false;
            s.step = 2;
            raiseShootRevisions();
            retainJourney();
            return true;
        }

        // Step 2: settle the target.
        std::optional<VornScriptedDeath> death;
        // The scripted consequences are prepared here and published below. Preparation, capacity,
        // guard and staging revision are dealt with before the first write of the settlement, so a
        // refusal there leaves the target as the earlier steps left it.
        if (s.lethal.has_value()) {
            death = vornPrepareScriptedDeath(party, gameFlags, camera, *s.retained);
        }
        if (world.session.approachRevision.get() == kRevisionMax || !journeyCapacity()) {
            throw std::overflow_error("Shoot generation exhausted");
        }
        checkGuard();
        if (s.drop.has_value()) {
            world.activeStaging->check(s.drop->revision);
        }
        const bool killed = s.lethal.has_value();
        VornActor& settled = world.session.mutableMonsters(camera.map).at(index);
        if (killed) {
            if (s.slot <= 2) {
                world.presentation.hitSplats[s.slot] = {};
            }
            death->publish(party, gameFlags);
            settled = s.lethal->actor;
            // The swap installs the new list of accounted monsters. The old one ends up in the
            // candidate and goes away with `resetTarget`.
            std::swap(world.session.accountedMonsters, s.lethal->killed);
            for (std::size_t lane = 0; lane < s.lanes.count; ++lane) {
                party.roster.combatInputs.at(s.lanes.lanes[lane]).value().experience = s.lethal->experience[lane];
            }
            if (s.drop.has_value()) {
                world.activeStaging->staging = s.drop->staging;
                ++world.activeStaging->revision;
            }
        } else {
            settled.hp = static_cast<std::uint32_t>(std::max<std::int64_t>(0, targetHp - damage));
        }
        settled.condition = status;
        if (hit) {
            // The wall sound at the end of the sweep uses this row to see how far a spent lane
            // got.
            s.laneRow[s.lane] = s.slot / 3;
        }
        world.session.gameplayRandom = s.random.continuation();
        // Missiles and the spread shot strike lane by lane; any other spell
        // strikes the slot once and flies on.
        const bool volley = !s.spellShot || s.spell == kSpreadShot;
        // On a kill the projectile stays until the next step, after the frame requested below. On
        // a plain hit the loop goes on at once, so it is stopped here.
        if (hit && volley) {
            if (killed) {
                s.deferredClear = true;
                s.deferredClearLane = s.lane;
            } else {
                stopLane(projectiles, s.lane);
            }
        }
        raiseShootRevisions();
        if (volley) {
            // A miss leaves the lane ready for the next slot. If lanes 0 and 2 fire at slot 0 and
            // only lane 0 hits, slot 1 is tried by lane 2 alone.
            s.spent[s.lane] = hit;
            ++s.lane;
        } else {
            nextSlot(s);
        }
        resetTarget(s);
        animationCounter = 0;
        appearanceActor.reset();
        retainJourney();
        if (killed) {
            s.presented = false;
            return true;
        }
    }

    // After the last target the shot still crosses the remaining rows, one for each presented
    // frame, before the wall is considered.
    if (s.row + 1 < s.rows) {
        ++s.row;
        s.presented = false;
        return true;
    }
    checkGuard();
    bool anyUnspent = false;
    std::optional<std::uint32_t> farthest;
    for (std::uint32_t lane = 0; lane < s.laneCount && lane < s.shooters.size(); ++lane) {
        if (!s.shooters[lane]) {
            continue;
        }
        if (!s.spent[lane]) {
            anyUnspent = true;
        } else {
            // Only spent lanes count towards the farthest row, since an unspent lane has flown on
            // and already satisfies the first half of the wall test.
            farthest = std::max(farthest.value_or(0), s.laneRow[lane]);
        }
    }
    const bool anyTarget =
        std::any_of(s.targets.begin(), s.targets.end(), [](const auto& target) { return target.has_value(); });
    // For missiles and the spread shot, one lane that flew on is enough, or a strike in the row
    // just before the wall: row 2 with the wall at 3. Other spells reach it when they had no
    // target or share the missile's range. A wall beyond 3 stays silent in each case.
    const bool wallReached = !s.spellShot || s.spell == kSpreadShot
                                 ? anyUnspent || (farthest.has_value() && *farthest + 1 == s.wall)
                                 : !anyTarget || spellRange(s) == kMissileRange;
    if (s.wall <= 3 && wallReached) {
        fmEffect(kWallEffect);
    }
    projectiles.clear();
    actionNotice.clear();
    s.finishing = true;
    return true;
}

bool VornEncounterFlow::finishShoot(VornConsequenceDraw& draw) {
    VornShootCandidate& s = *shoot;
    // The time candidate is made once and resumed by later calls. It works on copies of the
    // members, their inputs and the economy, and this function writes none of them back until both
    // the time and the arrival are complete.
    if (!s.conditionTime.has_value()) {
        std::optional<VornServiceEconomy> economy;
        if (party.serviceEconomy.has_value()) {
            economy = *party.serviceEconomy;
        }
        s.conditionTime.emplace(shootContext(party), s.minutes, activeCharacters(party, s.lanes),
                                activeInputs(party, s.lanes), economy,
                                VornTimeMode::Ordinary, VornTimeCall::Everything);
    }
    VornConditionTimeCandidate& time = *s.conditionTime;
    if (time.phase != VornConditionTimeCandidate::kFinished && !time.service(draw)) {
        return true;
    }
    if (!serviceTimedArrival(s.arrival, time, draw, "Shoot arrival admission changed")) {
        return true;
    }
    VornTerrainArrivalCandidate& arrival = *s.arrival;
    const bool unrestedDay = time.partyNeedsRest || arrival.partyNeedsRest;
    if (world.session.approachRevision.get() == kRevisionMax || !journeyCapacity()) {
        throw std::overflow_error("Shoot charge generation exhausted");
    }
    checkGuard();

    bool able = false;
    for (std::size_t lane = 0; lane < arrival.members.count; ++lane) {
        const VornCharacter& member = arrival.members.lanes[lane];
        party.roster.at(member.identity) = member;
        const auto worst = static_cast<std::uint32_t>(member.worstCondition());
        // One member in a condition below `Paralyzed`, or in `Good`, keeps the party able to go
        // on. `Good` has its own test so the result does not depend on where it stands in the
        // numbering.
        able = able || worst < static_cast<std::uint32_t>(VornCondition::Paralyzed) ||
               worst == static_cast<std::uint32_t>(VornCondition::Good);
    }
    able = able && !arrivalStopped;
    if (arrival.arrival.damage != 0) {
        const std::uint32_t kind = arrival.arrival.damageType == VornDamageType::Fire ? 1u : 0u;
        for (std::size_t lane = 0; lane < s.lanes.count; ++lane) {
            if (s.lanes.lanes[lane] < VornScenePresentation::kRosterSize) {
                markPortrait(s.lanes.lanes[lane], kind);
            }
        }
    }
    if (unrestedDay) {
        manualStepResult = true;
    }
    if (arrival.economy.has_value()) {
        party.serviceEconomy = *arrival.economy;
    }
    for (std::size_t lane = 0; lane < s.lanes.count; ++lane) {
        party.roster.combatInputs.at(s.lanes.lanes[lane]) = arrival.inputs.at(lane);
    }
    party.gameplayContext = arrival.context;
    world.session.gameplayRandom = s.random.continuation();
    // An able party gets three pending steps, unless a terrain arrival is already waiting.
    // Otherwise the encounter stops with engagement 2, a value at which `beginShoot` refuses
    // another shot.
    if (able) {
        encounterState.pendingSteps = terrainArrival.has_value() ? 0u : 3u;
    } else {
        encounterState.pendingSteps = 0u;
        encounterState.engagement = 2u;
        encounterState.cause = VornEncounterStop::NobodyActs;
        world.session.approachEngaged = 1;
    }
    raiseShootRevisions();
    world.presentation.refreshRequested = true;
    world.presentation.refreshing = false;
    detachedEventMark = false;
    // This destroys the candidate, so `s`, `time` and `arrival` must not be used below. The random
    // stream and the results were copied out above for that reason.
    shoot.reset();
    world.session.journeyPhase = kFrameHoldPhase;
    retainJourney();
    return true;
}

}  // namespace kestrin
