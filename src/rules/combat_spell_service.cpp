// The flight of a paid damage spell in a fight: the shared roll and the list
// of targets along the party's line of fire, then one shown frame per cell of
// flight, the hit on each target with its kill, drop and experience, Poison
// Volley's throws by every lane, and the end of the line of fire, where the
// cast is handed to its settlement. One call runs one step; the presentation
// paces the steps through `castPresented`. Every step prepares its stores in
// a cast guard, proves the reservation unchanged and only then publishes.
#include <algorithm>
#include <stdexcept>

#include "input/presentation_clock.h"
#include "rules/combat_impl.h"
#include "rules/combat_rules.h"
#include "rules/monster_terrain.h"

namespace kestrin {

namespace {

// Goes into every step's draw afresh. A roll that is not finished within a call reports false, and
// the cast keeps its place until a later call resumes it.
constexpr std::uint32_t kSpellDrawBudget = 64;
constexpr std::uint32_t kSpellTargetsMonsters = 3;  // the target kind of damage spells
constexpr std::uint8_t kSpellPoisonVolley = 51;
constexpr std::uint32_t kSpellDropEffect = 4;
constexpr std::uint32_t kSpellWallEffect = 46;
constexpr std::uint32_t kSpellLastWallRow = 3;
// One past the last usable slot of the target list, so it must be compared before it is used as an
// index.
constexpr std::uint32_t kSpellNoTarget = 12;  // the target index once none is left
// The latest shown time whose two-tick deadline the clock can still express.
constexpr std::uint64_t kSpellLastCosmeticTime = 18446744073599ULL;

// The cast's stages while its projectile is served.
enum SpellStage : std::uint32_t {
    // The stage that needs no presentation deadline: `serviceCast` runs it at once, while the
    // three stages after it wait until their shown time is over.
    kSpellBeforeFlight = 4,
    kSpellInFlight = 5,
    // Entered only for a hit with damage above zero, whose hit points are still to be stored.
    kSpellImpactShown = 6,
    // Reached after the hit points were stored, or straight from flight when a landed hit deals no
    // damage.
    kSpellDamageApplied = 7,
    // Lies outside the stages `serviceCast` accepts, so a further call on a settled cast is
    // refused.
    kSpellSettled = 8,
};

// Impact kinds of a cast's result.
constexpr std::uint32_t kSpellMissed = 3;
constexpr std::uint32_t kSpellNoDamage = 4;
constexpr std::uint32_t kSpellDamaged = 5;

// Distance as the sum of both axis differences, which on a straight line of fire is the number of
// cells. A camera at (5, 6) and an actor at (5, 9) give 0 + 3 = 3. The coordinates are widened to
// 64 bits first, so a negative difference does not wrap.
std::uint32_t spellDistance(const VornActor& actor, const VornCamera& camera) {
    const std::int64_t dx = std::int64_t{actor.x.get()} - camera.x;
    const std::int64_t dy = std::int64_t{actor.y.get()} - camera.y;
    return static_cast<std::uint32_t>(std::llabs(dx) + std::llabs(dy));
}

// Runs a single step of the cast and is then discarded. It holds references into the combat, so
// whatever the next step needs must be stored in the casting, not in this object.
class CombatSpellService {
public:
    using Impl = VornCombat::Impl;
    using Casting = VornCombat::Impl::Casting;
    using Contact = VornCombat::Contact;

    // Dereferences the casting at once, so one must exist; `serviceCast` checks that before it
    // builds the service.
    CombatSpellService(VornCombat& combat, Impl& s, const VornCombat::Ticket& ticket)
        : combat_(combat), s_(s), c_(*s.casting), ticket_(ticket) {}

    VornCombatResult run() {
        if (!c_.random) {
            throw std::invalid_argument("Missing paid cast reservation");
        }
        VornConsequenceDraw draw = makeDraw();
        // The shared roll may take several calls. `prepared` is set only after the target list was
        // built, so an unfinished roll or a refused list does not count as prepared, and the list
        // is built once.
        if (!c_.prepared) {
            if (!c_.preparation) {
                throw std::invalid_argument("Missing ranged spell preparation");
            }
            if (!c_.preparation->service(draw)) {
                return progress();
            }
            c_.preparation->requestFmEffect(draw, itemSelector());
            list();
            c_.prepared = true;
        }
        if (c_.preparation) {
            c_.preparation->requestFmEffect(draw, itemSelector());
        }
        // The index test comes first because the index may be 12, for which there is no slot. An
        // empty slot or that index sends the projectile on towards the wall.
        if (c_.targetIndex < kSpellNoTarget && c_.targets[c_.targetIndex]) {
            return towardsTarget(draw);
        }
        return pastTargets();
    }

private:
    // The prepared values of a hit, before anything of it is published.
    struct Hit {
        // The target as it was bound before the hit; it stays the reference for hit points and
        // status through all steps of this hit.
        VornActor reserved;
        VornActor updated;
        VornCombatResult impact;
        // Set only when the hit points reach zero; it then carries the killed actor, the accounted
        // monsters and the new experience of each lane.
        std::optional<VornJourneyLethal> lethal;
    };

    // The target chosen after a hit, with its candidate.
    struct Next {
        // Built completely before the publication, since making a candidate can throw and the old
        // target must then still be in place.
        std::uint32_t index = 0;
        Contact contact;
        VornActor actor;
        VornSpellDamageCandidate candidate;
    };
    std::uint8_t spell() const { return static_cast<std::uint8_t>(c_.reservation->spell); }
    bool volley() const { return spell() == kSpellPoisonVolley; }
    std::uint32_t itemSelector() const { return c_.item ? std::uint32_t{c_.item->id.get()} : 0u; }

    // The draw points at the cast's own random stream, so rolls advance that stream and the
    // session sees the new state only when a step publishes it. The callback captures this
    // service, so the draw must not outlive the call.
    VornConsequenceDraw makeDraw() {
        VornConsequenceDraw draw;
        draw.random = &*c_.random;
        draw.budget = kSpellDrawBudget;
        draw.onDraw = [this] { prove(); };
        draw.fmEffect = s_.playEffect;
        draw.weaponEffect = s_.selectWeaponSound;
        draw.missEffect = s_.missSound;
        draw.weaponQuery = s_.weaponQuery;
        return draw;
    }

    // Every random attempt and every publication first proves that the
    // combat, the world, the party and the reservation are unchanged.
    void prove() {
        s_.probeFor(ticket_);
        s_.checkCastReservation(ticket_, *c_.reservation, true);
    }

    // Ends a step that changed only the cast itself: the revision moves on, but no guard is
    // replaced and nothing is published to the session.
    VornCombatResult progress() {
        ++s_.combatRevision;
        return s_.adopt(c_.result, VornCombatStatus::Started);
    }

    // Stores a prepared cast guard's replacement after a publication.
    VornCombatResult published(std::unique_ptr<VornRestoreGuard> guard, VornCombatStatus status) {
        // To be called after the live stores are done. Ownership of the new guard passes to the
        // cast here, which releases the guard it held before.
        s_.published();
        guard->adoptJourneyCoordination();
        c_.guard = std::move(guard);
        return s_.adopt(c_.result, status);
    }

    // Poison Volley is thrown by `lane`, every other spell by the caster.
    VornSpellDamageCandidate candidateFor(const VornActor& actor, std::size_t lane) const {
        return s_.castCandidate(actor, spell(), c_.preparation.value(), lane);
    }

    // The reservation's target, and the actor the impact shows.
    void reserveTarget(const std::optional<VornActor>& actor) {
        // Both copies must change together: `strike` computes from the one, while every proof is
        // given the reservation that holds the other.
        c_.reservation->target = actor;
        c_.targetActor = actor;
    }

    // The roll is ready: the targets along the line of fire, the first of
    // which must still be the live actor it was listed as.
    void list() {
        const std::optional<VornMonsterIdentity> preferred =
            s_.selectedTarget ? std::optional(s_.selectedTarget->identity) : std::nullopt;
        const VornSpellTargets listed =
            vornSpellTargets(*s_.world, *s_.camera, s_.actors, preferred, VornLearnedSpellRules::range(spell()));
        // Each slot is cleared before it is filled, so a slot without a listed target ends up
        // empty rather than keeping an old contact. The index is stored beside the identity
        // because later steps address the monster lists by it.
        for (std::size_t i = 0; i < listed.size(); ++i) {
            c_.targets[i].reset();
            if (listed[i]) {
                c_.targets[i] = Contact{*listed[i], listed[i]->index};
            }
        }
        c_.targetIndex = 0;
        c_.target = listed[0];
        c_.projectile = vornSpellProjectile(spell(), c_.preparation->element, itemSelector());
        // With nobody in the line of fire there is no candidate to prepare; the cast stays valid
        // and `run` takes the path past the targets.
        if (!c_.targets[0]) {
            return;
        }
        const Contact& first = *c_.targets[0];
        // The bound is tested before the lookups that depend on it. The identity comparison
        // catches a slot that now holds another monster.
        if (first.index >= s_.actors.size() || s_.actors[first.index].identity != first.identity ||
            !Impl::castTargetLive(s_.actors[first.index])) {
            throw std::invalid_argument("Spell target changed");
        }
        const VornActor& actor = s_.actors[first.index];
        reserveTarget(actor);
        c_.candidate = candidateFor(actor, c_.volley.lane);
        c_.flightDistance = spellDistance(actor, *s_.camera);
        c_.result.target = actor.identity;
        c_.result.targetIdentity = actor.identity;
        c_.result.targetHpBefore = static_cast<std::int32_t>(actor.hp.get());
        // Equal values before and after show no loss while the projectile is still on its way.
        c_.result.targetHpAfter = c_.result.targetHpBefore;
    }

    // Each call makes one move. At distance 3, starting from flight step 0, the first call enters
    // flight, the next three advance one cell each and the fifth strikes. In the impact and damage
    // stages neither condition holds, so control goes straight to the strike.
    VornCombatResult towardsTarget(VornConsequenceDraw& draw) {
        if (c_.stage == kSpellBeforeFlight) {
            c_.deadlineSet = false;
            c_.stage = kSpellInFlight;
            return progress();
        }
        // The flight step keeps counting from target to target: after a target at distance 3, one
        // at distance 5 needs two more cells, and a second throw at the same target needs none.
        if (c_.stage == kSpellInFlight && c_.flightStep < c_.flightDistance) {
            ++c_.flightStep;
            ++c_.step;
            c_.deadlineSet = false;
            return progress();
        }
        return strike(draw);
    }

    // Called repeatedly for one target. After the roll is complete a call does one of three
    // things: show the impact, apply the damage, or finish with the target. The stage decides
    // which.
    VornCombatResult strike(VornConsequenceDraw& draw) {
        if (!c_.candidate || !c_.targetActor) {
            throw std::invalid_argument("Missing bound Arrow candidate");
        }
        VornSpellDamageCandidate& candidate = *c_.candidate;
        const VornActor& reserved = *c_.targetActor;
        // The damage is rolled once per target. While the roll is unfinished the deadline is left
        // as it is, so the next call can resume without another presentation.
        if (!c_.damageServiced) {
            if (!candidate.service(draw)) {
                return progress();
            }
            // Taken before any drop roll, so that applying the damage publishes the random state
            // that belongs to the damage alone. `passTarget` takes a later one that includes the
            // drop.
            c_.continuation = c_.random->continuation();
            // A drop is prepared only for a hit that kills: 12 damage against 12 hit points does,
            // 11 does not. It remembers the staging revision, which is checked before the drop is
            // published.
            if (!candidate.resisted && std::int64_t{candidate.damageDealt} >= std::int64_t{reserved.hp.get()}) {
                const VornTreasureStagingState& staging = s_.staging();
                c_.drop.emplace(staging.staging, reserved.record.value(), s_.camera->map, staging.revision,
                                static_cast<std::uint32_t>(reserved.monsterId.get()));
            }
            c_.damageServiced = true;
        }
        // The drop is rolled only after the damage was applied. This roll too can span several
        // calls, and the flag keeps its sound from being repeated at each of them.
        if (c_.stage == kSpellDamageApplied && c_.drop) {
            if (!c_.dropSoundEmitted) {
                vornEmitFmEffect(draw.fmEffect, kSpellDropEffect);
                c_.dropSoundEmitted = true;
            }
            if (!c_.drop->service(draw)) {
                return progress();
            }
        }
        // Computed anew at every step from the unchanged bound actor and candidate. The damage is
        // therefore not subtracted twice, although the live actor has already lost its hit points
        // by the last step.
        Hit hit = prepareHit();
        if (c_.stage == kSpellInFlight && candidate.landed) {
            return impactShown(hit);
        }
        if (c_.stage == kSpellImpactShown) {
            return damageApplied(hit);
        }
        // Reached from flight when the candidate did not land, and otherwise once the damage stage
        // is complete.
        return passTarget(hit);
    }

    Hit prepareHit() const {
        const VornSpellDamageCandidate& candidate = *c_.candidate;
        Hit hit{*c_.targetActor, *c_.targetActor, c_.result, std::nullopt};
        const std::int32_t before = static_cast<std::int32_t>(hit.reserved.hp.get());
        const std::int32_t damage = candidate.damageDealt;
        // Stops at zero: 10 hit points and 14 damage give -4, which becomes 0. The subtraction is
        // done in 64 bits so that it cannot overflow before the clamp.
        const auto after = static_cast<std::int32_t>(std::max<std::int64_t>(std::int64_t{before} - damage, 0));
        VornCombatResult& impact = hit.impact;
        impact.damage = damage;
        impact.targetHpBefore = before;
        impact.targetHpAfter = after;
        impact.target = hit.reserved.identity;
        impact.targetIdentity = hit.reserved.identity;
        impact.impact = damage > 0 ? kSpellDamaged : kSpellNoDamage;
        // A missed throw also has no damage, so it has to replace the kind chosen above to be told
        // apart from a hit without damage.
        if (volley() && candidate.missed) {
            impact.impact = kSpellMissed;
        }
        const auto status = static_cast<VornActorStatus>(candidate.statusAfter);
        hit.updated.hp = static_cast<std::uint32_t>(after);
        hit.updated.condition = status;
        if (after == 0) {
            const VornPartyLanes<VornCharacter> members = s_.characters();
            // Lanes beyond the party's count remain null pointers.
            std::array<const VornCharacter*, 6> pointers{};
            for (std::size_t lane = 0; lane < members.count; ++lane) {
                pointers[lane] = &members.lanes[lane];
            }
            hit.lethal = vornPrepareJourneyLethal(hit.reserved, pointers, s_.laneInputs, s_.killedMonsters,
                                                  c_.reservation->participants);
            hit.updated = hit.lethal->actor;
            // The lethal result replaces the whole actor, including its condition, so the
            // candidate's status has to be written again.
            hit.updated.condition = status;
        }
        return hit;
    }

    // The same index addresses the guard's copy of the map's monsters and both live lists. It
    // follows the current target index, so the stores for a hit must come before that index moves
    // on. An empty slot throws.
    std::size_t targetSlotIndex() const { return c_.targets.at(c_.targetIndex).value().index; }

    VornActor& guardedMonster(VornRestoreGuard& guard) const {
        return guard.session.mutableMonsters(s_.camera->map).at(targetSlotIndex());
    }

    // Keeps both live lists equal while touching only the condition and, on request, the hit
    // points. The shown impact passes false because its damage is not due yet.
    void storeTarget(const VornActor& updated, bool hp) {
        for (std::vector<VornActor>* list : {&s_.activeActors(), &s_.actors}) {
            VornActor& actor = list->at(targetSlotIndex());
            if (hp) {
                actor.hp = updated.hp.get();
            }
            actor.condition = updated.condition.get();
        }
    }

    // The projectile reached a target that it hit: the impact is shown, and
    // a changed status is published at once.
    VornCombatResult impactShown(const Hit& hit) {
        const bool newStatus = hit.updated.condition.get() != hit.reserved.condition.get();
        std::unique_ptr<VornRestoreGuard> guard;
        // A guard is needed only when the session changes. Its copy receives the new condition
        // before the proof, so a failure up to there leaves the live monsters untouched.
        if (newStatus) {
            guard = s_.prepareCastGuard();
            guardedMonster(*guard).condition = hit.updated.condition.get();
        }
        prove();
        s_.world->presentation.spellImpact(hit.updated, spell(), c_.preparation ? c_.preparation->element : 0u);
        c_.deadlineSet = false;
        ++c_.step;
        // A hit of 7 goes through both later stages; one that only changes the status skips the
        // damage stage's store, as there are no hit points to take.
        c_.stage = hit.impact.damage > 0 ? kSpellImpactShown : kSpellDamageApplied;
        c_.result = hit.impact;
        if (!newStatus) {
            return progress();
        }
        storeTarget(hit.updated, false);
        c_.statusPublished = true;
        return published(std::move(guard), VornCombatStatus::Started);
    }

    // The session and the combat's own copy of the random state must stay equal, so both are
    // written together.
    void storeContinuation(const VornJourneyRandomState& continuation) {
        s_.world->session.gameplayRandom = continuation;
        s_.randomCopy = continuation;
    }

    // The damage of a shown impact is applied to the target.
    VornCombatResult damageApplied(const Hit& hit) {
        if (s_.weaponSound) {
            s_.weaponSound();
        }
        const VornJourneyRandomState continuation = c_.continuation.value();
        std::unique_ptr<VornRestoreGuard> guard = s_.prepareCastGuard();
        VornActor& copy = guardedMonster(*guard);
        copy.hp = hit.updated.hp.get();
        copy.condition = hit.updated.condition.get();
        // The guard must describe the state after this step, so it gets the same hit points,
        // condition and random state that are stored live below.
        guard->session.gameplayRandom = continuation;
        prove();
        storeTarget(hit.updated, true);
        storeContinuation(continuation);
        s_.random = VornCombatRandom(continuation);
        ++c_.step;
        c_.statusPublished = true;
        c_.stage = kSpellDamageApplied;
        c_.deadlineSet = false;
        c_.result = hit.impact;
        return published(std::move(guard), VornCombatStatus::Started);
    }

    // Poison Volley's lanes as they stand after a throw.
    struct VolleyState {
        // A working copy of the lanes, so that choosing the next throw changes nothing in the cast
        // until the proof has passed.
        VornPartyVolley volley;
        bool hit = false;
        std::uint32_t landedDistance = 0;
    };

    // The first lane after `after` (or, without it, the first of all) that
    // has yet to land a throw.
    static std::optional<std::uint32_t> laneToThrow(const VornPartyVolley& v, std::optional<std::uint32_t> after) {
        // Searches upwards without wrapping: after lane 1 it starts at lane 2. Starting over from
        // lane 0 takes a separate call without `after`.
        const std::uint32_t first = after ? *after + 1 : 0;
        for (std::uint32_t lane = first; lane < v.laneCount && lane < v.pending.size(); ++lane) {
            if (v.pending[lane] != 0 && !v.done[lane]) {
                return lane;
            }
        }
        return std::nullopt;
    }

    // Moves the volley on and names the target index after this hit: while
    // the target lives, the next lane still to throw throws at it; else the
    // first lane still to throw goes on at the next target.
    std::optional<std::uint32_t> nextIndex(const Hit& hit, VolleyState& state) const {
        // Any spell but Poison Volley simply goes to the following slot. For the volley this is
        // only the default, kept when no later lane can throw at the present target.
        std::uint32_t next = c_.targetIndex + 1;
        if (volley()) {
            VornPartyVolley& v = state.volley;
            const bool landed = !c_.candidate->missed;
            if (landed) {
                state.hit = true;
                state.landedDistance = c_.flightDistance;
            }
            // A miss leaves the lane open. With lanes 0 to 2 waiting and a surviving target, lane
            // 0 misses and lanes 1 and 2 land; no later lane is left, so lane 0 throws again, now
            // at the next target.
            v.done.at(v.lane) = landed;
            const std::optional<std::uint32_t> later =
                hit.updated.hp.get() > 0 ? laneToThrow(v, v.lane) : std::optional<std::uint32_t>{};
            if (later) {
                v.lane = *later;
                next = c_.targetIndex;
            } else if (const std::optional<std::uint32_t> first = laneToThrow(v, std::nullopt)) {
                v.lane = *first;
            }
            if (v.remaining() == 0) {
                return std::nullopt;
            }
        }
        // The first empty slot ends the list, even if a later one were filled.
        if (next >= kSpellNoTarget || !c_.targets[next]) {
            return std::nullopt;
        }
        return next;
    }

    std::optional<Next> chooseNext(const Hit& hit, VolleyState& state) const {
        const std::optional<std::uint32_t> index = nextIndex(hit, state);
        if (!index) {
            return std::nullopt;
        }
        const Contact contact = *c_.targets[*index];
        // For another throw at the same target the updated actor must be used, since the live list
        // does not hold this hit yet. The candidate is made for the lane that throws next, not the
        // one that just threw.
        const VornActor actor = *index == c_.targetIndex ? hit.updated : s_.actors.at(contact.index);
        return Next{*index, contact, actor, candidateFor(actor, state.volley.lane)};
    }

    // The target is done with (its damage applied, or not hit): the kill, the
    // drop and the experience are published and the projectile moves on.
    VornCombatResult passTarget(const Hit& hit) {
        VornCombatResult impact = hit.impact;
        std::optional<VornScriptedDeath> death;
        if (hit.lethal) {
            for (std::size_t lane = 0; lane < s_.lanes.count; ++lane) {
                const std::uint32_t before = s_.laneInputs.lanes[lane].experience;
                // Only lanes whose experience changes are recorded: 200 to 260 adds an entry, an
                // unchanged 200 adds none. The entry names the roster identity, not the lane.
                if (hit.lethal->experience[lane] != before) {
                    impact.memberEffects.at(impact.memberEffectCount++) =
                        VornMemberEffect{s_.lanes.lanes[lane], static_cast<std::int32_t>(before),
                                         static_cast<std::int32_t>(hit.lethal->experience[lane])};
                }
            }
            death = vornPrepareScriptedDeath(*s_.party, *s_.flags, *s_.camera, hit.lethal->actor);
        }
        const VornJourneyRandomState continuation = c_.random->continuation();
        // The guard receives the complete state after the hit first: actor, random state, killed
        // monsters, experience and staging. The live stores further down must match it field for
        // field.
        std::unique_ptr<VornRestoreGuard> guard = s_.prepareCastGuard();
        if (death) {
            s_.prepareScriptedDeath(*guard, *death);
        }
        guardedMonster(*guard) = hit.updated;
        guard->session.gameplayRandom = continuation;
        if (hit.lethal) {
            guard->session.accountedMonsters = hit.lethal->killed;
            for (std::size_t lane = 0; lane < s_.lanes.count; ++lane) {
                guard->partyPreimage.inputs.at(s_.lanes.lanes[lane]).value().experience = hit.lethal->experience[lane];
            }
        }
        if (c_.drop) {
            guard->staging = c_.drop->staging;
            ++guard->stagingRevision;
            impact.dropPresent = 1;
            impact.dropOutcome = c_.drop->outcome;
            impact.dropItem = c_.drop->item;
            impact.dropCategory = static_cast<std::uint32_t>(c_.drop->category);
        }
        const bool resisted = c_.candidate->resisted;
        const bool changed = hit.impact.damage > 0 || hit.updated.condition.get() != hit.reserved.condition.get();
        VolleyState volleyState{c_.volley, c_.volleyHit, c_.landedDistance};
        // Chosen before the live stores, because it can throw and because it reads the actors as
        // they stand before the hit.
        std::optional<Next> next = chooseNext(hit, volleyState);

        // Up to here only local values and the new guard have changed. Whatever can still refuse
        // the step belongs before the live stores.
        prove();
        if (c_.drop) {
            // The drop was rolled against a particular staging revision and would overwrite other
            // changes if the staging had moved on since.
            s_.staging().check(c_.drop->revision);
        }
        s_.activeActors().at(targetSlotIndex()) = hit.updated;
        s_.actors.at(targetSlotIndex()) = hit.updated;
        if (hit.lethal) {
            // The scripted death was prepared under the same condition, so it is present whenever
            // this branch runs.
            s_.publishScriptedDeath(*death);
            s_.world->session.accountedMonsters = hit.lethal->killed;
            s_.killedMonsters = hit.lethal->killed;
            s_.lethalPublished = true;
            for (std::size_t lane = 0; lane < s_.lanes.count; ++lane) {
                // Experience is kept by lane in the combat's inputs but by roster identity in the
                // preimage and the party. All three must agree.
                const std::uint8_t identity = s_.lanes.lanes[lane];
                const std::uint32_t experience = hit.lethal->experience[lane];
                s_.laneInputs.lanes[lane].experience = experience;
                s_.preimage.inputs.at(identity).value().experience = experience;
                s_.party->roster.combatInputs.at(identity).value().experience = experience;
            }
        }
        if (c_.drop) {
            s_.publishStaging(c_.drop->staging);
        }
        s_.publishCastRandom();
        c_.volley = volleyState.volley;
        c_.volleyHit = volleyState.hit;
        c_.landedDistance = volleyState.landedDistance;
        // These gather over all targets: one resisting target is enough for `resisted`, while
        // `noEffect` survives only if no target lost hit points or changed status.
        c_.castResult.resisted = c_.castResult.resisted || resisted;
        c_.castResult.noEffect = c_.castResult.noEffect && !changed;

        ++c_.step;
        c_.deadlineSet = false;
        if (next) {
            return nextTarget(std::move(guard), *next);
        }
        c_.result = impact;
        if (VornLearnedSpellRules::range(spell()) == 2) {
            // The projectile flies on to the end of its range.
            c_.targetIndex = kSpellNoTarget;
            reserveTarget(std::nullopt);
            c_.target.reset();
            c_.stage = kSpellInFlight;
            return published(std::move(guard), VornCombatStatus::Started);
        }
        // Stores where the fight goes on after the cast before the stage is marked as settled.
        s_.storeCastReturn();
        c_.stage = kSpellSettled;
        return published(std::move(guard), VornCombatStatus::Complete);
    }

    VornCombatResult nextTarget(std::unique_ptr<VornRestoreGuard> guard, Next& next) {
        // What belonged to the last hit is dropped here; a leftover roll flag or drop would be
        // applied to the new target. The flight step is kept, as the projectile flies on from
        // where it is.
        c_.targetIndex = next.index;
        reserveTarget(next.actor);
        c_.flightDistance = spellDistance(next.actor, *s_.camera);
        c_.candidate = std::move(next.candidate);
        c_.damageServiced = false;
        c_.statusPublished = false;
        c_.drop.reset();
        c_.dropSoundEmitted = false;
        c_.continuation.reset();
        c_.target = next.contact.identity;
        c_.stage = kSpellBeforeFlight;
        // A fresh result keeps the last target's damage from being shown for the new one, so the
        // operation, caster and target have to be filled in again.
        VornCombatResult fresh = s_.observation(VornCombatStatus::Started);
        fresh.operation = static_cast<std::uint32_t>(VornCombatOperation::Cast);
        fresh.actingMember = static_cast<std::uint8_t>(c_.reservation->roster);
        fresh.actingMemberPresent = 1;
        fresh.participant = static_cast<std::int32_t>(c_.reservation->lane);
        fresh.target = next.contact.identity;
        fresh.targetIdentity = next.contact.identity;
        fresh.targetHpBefore = static_cast<std::int32_t>(next.actor.hp.get());
        fresh.targetHpAfter = fresh.targetHpBefore;
        c_.result = fresh;
        return published(std::move(guard), VornCombatStatus::Started);
    }

    // No target is left: the projectile flies to the end of the line of fire
    // and strikes the wall there, then the cast is settled without a target.
    VornCombatResult pastTargets() {
        c_.result.impact = kSpellNoDamage;
        if (c_.stage == kSpellBeforeFlight) {
            c_.deadlineSet = false;
            c_.stage = kSpellInFlight;
            return progress();
        }
        // The flight ends one short of the row count: with 4 rows, steps 2 and 3 are still shown
        // after step 1. The sum is 64 bits wide, so adding one cannot wrap.
        if (std::uint64_t{c_.flightStep} + 1 < c_.rayRows) {
            ++c_.flightStep;
            ++c_.step;
            c_.deadlineSet = false;
            return progress();
        }
        if (c_.wallRow <= kSpellLastWallRow && wallStruck()) {
            vornEmitFmEffect(s_.playEffect, kSpellWallEffect);
        }
        return combat_.settleCast(ticket_, std::nullopt);
    }

    // A volley reaches the wall if some lane has yet to land, or if its last landed throw hit
    // directly in front of it, such as a target at distance 3 with the wall at row 4. Other spells
    // need no such test.
    bool wallStruck() const {
        if (!volley()) {
            return true;
        }
        return c_.volley.remaining() != 0 || (c_.volleyHit && c_.wallRow == c_.landedDistance + 1);
    }

    VornCombat& combat_;
    Impl& s_;
    Casting& c_;
    VornCombat::Ticket ticket_;
};

}  // namespace

// Works out the turn that follows the cast, stores it as the return values and then puts the
// combat back into the cast phase. The caster is marked as having acted first, so the reordering
// and the choice of the next participant already take that into account.
void VornCombat::Impl::storeCastReturn() {
    Casting& c = *casting;
    const std::uint32_t lane = c.reservation.value().lane;
    acted.at(lane) = true;
    reconcile();
    sortOrder();
    if (c.item) {
        // After a cast from an item the monsters out of contact move first.
        phase = AutomaticStep;
        pending = Movement;
        participant = -1;
    } else {
        selectNext();
    }
    // The choice above was made in the combat's live fields, so it has to be copied out before the
    // cast phase overwrites them.
    c.returnPhase = phase;
    c.returnPending = pending;
    c.returnParticipant = participant;
    phase = CastPhase;
    pending = None;
    participant = static_cast<std::int32_t>(lane);
}

// Stale tickets and calls at the wrong moment return an observation and change nothing. From the
// checks inside the try block on, a standard exception fails the fight instead of reaching the
// caller.
VornCombatResult VornCombat::serviceCast(const Ticket& ticket, std::uint64_t now) {
    Impl& s = *impl_;
    if (!ticketCurrent(ticket)) {
        return s.observation(VornCombatStatus::Stale);
    }
    if (s.busy || !s.casting || s.phase != Impl::CastPhase) {
        return s.observation(VornCombatStatus::Refused);
    }
    // Declared outside the try block, so it also lasts while a failure is handled. Calls made in
    // the meantime, such as from an effect callback, meet the busy test.
    CombatBusy hold(s);
    try {
        s.checkCast(ticket);
        s.capacity();
        Impl::Casting& c = *s.casting;
        // A shown stage may go on only after `castPresented` set its deadline and that time has
        // come: with a deadline of 1000, a call at 999 is refused and one at 1000 runs.
        const bool shown = c.stage >= kSpellInFlight && c.stage <= kSpellDamageApplied && c.deadlineSet &&
                           now >= c.cosmeticDeadline;
        if (c.stage != kSpellBeforeFlight && !shown) {
            return s.observation(VornCombatStatus::Refused);
        }
        if (!c.paid || !c.reservation) {
            throw std::invalid_argument("Missing paid cast reservation");
        }
        s.checkCastReservation(ticket, *c.reservation, true);
        // Spells with another target kind have no flight to serve and go directly to their
        // settlement.
        if (VornLearnedSpellRules::target(static_cast<std::uint8_t>(c.reservation->spell)) != kSpellTargetsMonsters) {
            return settleCast(ticket, c.settlementTarget);
        }
        return CombatSpellService(*this, s, ticket).run();
    } catch (const std::exception&) {
        // The failure is given the combat's current ticket, not the caller's, because the step may
        // have moved the revision before it threw.
        return fail(this->ticket(), combatFailureKind(s));
    }
}

// Starts the waiting time of the stage now on screen. Repeated calls for the same frame return
// early, so they cannot push the deadline back. Exceptions from here reach the caller and do not
// fail the fight.
void VornCombat::castPresented(const Ticket& ticket, std::uint64_t time) {
    Impl& s = *impl_;
    if (!s.casting) {
        return;
    }
    s.checkCast(ticket);
    Impl::Casting& c = *s.casting;
    if (c.stage < kSpellInFlight || c.stage > kSpellDamageApplied || c.deadlineSet) {
        return;
    }
    // Checked before the deadline is computed, so a refused time leaves both the deadline and its
    // flag unchanged.
    if (time > kSpellLastCosmeticTime) {
        throw std::invalid_argument("Cast cosmetic clock exhausted");
    }
    c.cosmeticDeadline = PresentationClock::afterMilliseconds(time, 2);
    c.deadlineSet = true;
}

}  // namespace kestrin
