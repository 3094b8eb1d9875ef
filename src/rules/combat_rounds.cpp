// The round engine of a fight. Every automatic step that involves chance runs
// through `serviceConsequences`: a contact monster's attack, the start of a
// round (the monsters out of contact move or shoot and a minute passes), the
// end of the fight, and the settling of a member's Attack or Run or of a
// movement step. One call advances one step: it prepares the step's
// candidates, draws them with a budget of 64 attempts, stops early where the
// presentation must show a beat or a shot, and once everything is drawn it
// publishes the outcome and chooses who acts next. Also here: the beat pacing
// the presentation drives, the party's choice of target and the ranged
// portrait.
#include <algorithm>
#include <stdexcept>

#include "input/presentation_clock.h"
#include "rules/combat_impl.h"
#include "rules/gameplay_calendar.h"
#include "rules/ranged_shot.h"

namespace kestrin {

namespace {

// A step's candidates live in the combat's consequences between calls: prepare fills them when
// there are none, and draw continues wherever the last call stopped. Rolls come from the step's
// generator, which becomes the combat's and the session's at a publication through storeRandom. An
// unfinished step answers through partial, a finished one through settle, which writes the
// outcome, and nextPhase, which picks the next turn. In paced play prepareAttackDraw arms a call,
// serviceConsequences makes it, and attackPresented or rangedPresented acknowledges what was
// shown. Monster changes go to both actors and activeActors(), and member changes to both the
// preimage and the live roster.
constexpr std::uint32_t kRoundDrawBudget = 64;
constexpr std::uint32_t kRoundDropEffect = 4;
constexpr std::int32_t kRoundIceTroll = 53;

// Presentation beats of a step.
enum RoundBeat : std::uint32_t {
    // A paced monster attack runs 1, 2, 0 and then 5, 6, 0 for a hit that is announced and
    // applied; a member's damaging attack runs 3, 4, 0. Zero means that nothing waits to be shown.
    kRoundNoBeat = 0,
    kRoundAnnounced = 1,     // a contact monster's attack is announced
    kRoundShown = 2,         // the monster's attack is shown
    kRoundAttackShown = 3,   // a member's attack is shown
    kRoundDamageShown = 4,   // its damage is applied to the monster
    kRoundHitAnnounced = 5,  // the monster announced a hit on a member
    kRoundHitApplied = 6,    // the hit is applied and shown
};

constexpr std::uint32_t roundOperation(VornCombatOperation operation) { return static_cast<std::uint32_t>(operation); }

std::optional<VornServiceEconomy> roundEconomy(const VornPartyState& party) {
    if (!party.serviceEconomy.has_value()) {
        return std::nullopt;
    }
    return *party.serviceEconomy;
}

// The whole array is copied, but the count bounds what is valid; lanes at or past it must not be
// read.
VornPartyLanes<VornCharacter> roundAttackLanes(const VornEnemyAttackCandidate& attack) {
    VornPartyLanes<VornCharacter> lanes;
    lanes.setCount(attack.memberCount);
    lanes.lanes = attack.members;
    return lanes;
}

VornPartyLanes<VornCharacter> roundTimeLanes(const VornConditionTimeCandidate& time) {
    VornPartyLanes<VornCharacter> lanes;
    lanes.setCount(time.memberCount);
    lanes.lanes = time.members;
    return lanes;
}

// One call of the round engine under one ticket; the ticket follows the
// engine's own publication of the Ice Trolls' regeneration.
class CombatRoundEngine {
public:
    using Impl = VornCombat::Impl;
    using Consequences = VornCombat::Impl::Consequences;

    // The pending code is kept from the start of the call because selectNext may change it on the
    // way; nextPhase still has to recognise an End step by it.
    CombatRoundEngine(Impl& s, const VornCombat::Ticket& ticket) : s_(s), ticket_(ticket), entry_(s.pending) {}

    // The first draw follows the preparation in the same call unless prepare answers early. A step
    // already under way skips prepare, so what it has drawn is not rolled again.
    VornCombatResult run() {
        s_.capacity();
        s_.resourcesFor(ticket_);
        if (!s_.consequences) {
            if (std::optional<VornCombatResult> early = prepare()) {
                return *early;
            }
        }
        return draw();
    }

    // A failure is reported under this ticket rather than the caller's, which is outdated once the
    // regeneration has been published.
    const VornCombat::Ticket& ticket() const { return ticket_; }

private:
    std::optional<VornCombatResult> prepare() {
        switch (entry_) {
        case Impl::End:
            if (s_.contacts[0] || s_.roundMovementOwed || !(s_.lethalPublished || s_.relocationPublished)) {
                throw std::invalid_argument("End requires lethal accounting or spell relocation and no owed work");
            }
            // The calendar is asked before the step starts, so its refusal throws while there are
            // still no consequences.
            checkMinute();
            startStep(VornCombatOperation::End).conditionTime.emplace(minute(s_.characters()));
            return std::nullopt;
        case Impl::NextRound:
            return nextRound();
        case Impl::Attack:
            return monsterAttack();
        default:
            // The candidates of a member's attack or run are not built here. They must already be
            // in the consequences, so a call that arrives without them under such a code is an
            // error.
            throw std::invalid_argument("Missing physical continuation");
        }
    }

    // Only the calendar's own refusal matters; the prepared time is dropped.
    void checkMinute() const { (void)vornPrepareTime(s_.party->gameplayContext.value(), 1); }

    // The members are a parameter because a round start passes them as the shots left them, while
    // the end of a fight passes the combat's current ones.
    VornConditionTimeCandidate minute(const VornPartyLanes<VornCharacter>& members) const {
        return VornConditionTimeCandidate(s_.context, 1, members, s_.laneInputs, roundEconomy(*s_.party),
                                          VornTimeMode::Ordinary, VornTimeCall::Everything);
    }

    // The step is assembled aside and moved in once its result is stamped. The returned reference
    // points into the combat's consequences and is dead after their next reset.
    Consequences& startStep(VornCombatOperation operation) {
        s_.consequences.reset();
        Consequences next(s_.random);
        next.pendingResult = s_.observation(VornCombatStatus::Started);
        next.pendingResult.revision = s_.revision();
        next.pendingResult.operation = roundOperation(operation);
        s_.consequences = std::move(next);
        return *s_.consequences;
    }

    // The step ends without a draw: the turn order moved on.
    VornCombatResult orderOnly() {
        ++s_.combatRevision;
        return s_.adopt(s_.observation(VornCombatStatus::Started), VornCombatStatus::Started);
    }

    // The monsters' moves and shots are worked out in the candidate for the current camera; the
    // combat's own lists change when rangedStop or settle stores them.
    void roundStep() {
        Consequences& c = startStep(VornCombatOperation::RoundStarted);
        c.opportunity.emplace(s_.opportunityAt(*s_.camera));
        s_.probeFor(ticket_);
    }

    // The bound is tested first because keepsTurn passes a turn position: a contact monster's 6 to
    // 8 lies past the lanes and must give false, not an index error. With participants 0x05, lanes
    // 0 and 2 pass the mask test and lane 1 does not.
    bool laneReady(std::size_t lane) const {
        return lane < s_.lanes.count && (s_.participants >> lane & 1u) != 0 && s_.character(lane).canAct() &&
               s_.speeds[lane] > 0;
    }

    // Runs ahead of each selectNext in this engine, so the next turn is chosen from fresh speeds
    // and a freshly sorted order.
    void reorder() {
        s_.refreshSpeeds();
        s_.reconcile();
        s_.sortOrder();
    }

    std::optional<VornCombatResult> nextRound() {
        // Set when an earlier call opened the round but gave the first turn to a contact monster.
        // Going through the opening again would heal the Ice Trolls twice and drop blocks raised
        // since.
        if (s_.roundMovementOwed) {
            // The round has begun; its movement is due now.
            if (s_.roundMinuteOwed) {
                checkMinute();
            }
            roundStep();
            return std::nullopt;
        }
        bool ready = false;
        for (std::size_t lane = 0; lane < s_.lanes.count; ++lane) {
            ready = ready || laneReady(lane);
        }
        // Cleared even when no member is ready: the turn order then starts over, but without
        // regeneration, monster movement or a passing minute.
        s_.acted = {};
        if (!ready) {
            reorder();
            s_.selectNext();
            return orderOnly();
        }
        regenerateIceTrolls();
        // Last round's blocks end here, before roundStep hands the blocking lanes to the shooting
        // monsters.
        s_.blocking = {};
        // Both debts are entered before the first turn is chosen. If a contact monster takes it,
        // they stand until NextRound is serviced again; nextPhase clears them when the round's
        // opportunity has settled.
        s_.roundMovementOwed = true;
        s_.roundMinuteOwed = true;
        reorder();
        s_.selectNext();
        if (s_.pending == Impl::Attack) {
            // A contact monster acts first: the movement waits for a member.
            return orderOnly();
        }
        checkMinute();
        roundStep();
        return std::nullopt;
    }

    // Wounded Ice Trolls heal at each round start, on the first side only.
    void regenerateIceTrolls() {
        if (s_.camera->map.side != VornSide::Hollin) {
            return;
        }
        // Without a wounded troll nothing is published, and the caller's ticket stays as it is.
        const bool wounded = std::any_of(s_.actors.begin(), s_.actors.end(), [](const VornActor& actor) {
            return actor.life == VornActor::kLive && actor.monsterId == kRoundIceTroll && actor.record.has_value() &&
                   actor.hp != actor.record->baseHp();
        });
        if (!wounded) {
            return;
        }
        s_.probeFor(ticket_);
        vornRegenerateIceTrolls(s_.actors, s_.camera->map);
        // The live list gets the same healing as the combat's copy, so that the two still agree
        // when the change is published.
        vornRegenerateIceTrolls(s_.activeActors(), s_.camera->map);
        s_.published();
        // The publication outdates the ticket of this call; the later probes and a possible
        // failure report need the new one.
        ticket_ = s_.liveTicket();
    }

    std::optional<VornCombatResult> monsterAttack() {
        // Positions 6 to 8 only; any other fails with the array's range error.
        const auto slot = static_cast<std::size_t>(static_cast<std::int64_t>(s_.participant) - Impl::kFirstContact);
        const VornCombat::Contact contact = s_.contacts.at(slot).value();
        const VornActor& actor = s_.actors.at(contact.index);
        const auto status = static_cast<std::uint32_t>(actor.condition.get());
        Consequences& c = startStep(VornCombatOperation::MonsterAttack);
        c.pendingResult.participant = s_.participant;
        c.pendingResult.actingMonster = contact.identity;
        c.pendingResult.targetIdentity = contact.identity;
        c.enemyAttack.emplace(s_.characters(), s_.laneInputs, actor.record.value(), s_.context.year.get(),
                              s_.participants, s_.blocking, status);
        c.enemyAttack->setPartyEffects(s_.context);
        // Without a presentation, or with a monster whose status is not 0, the attack is drawn in
        // this same call and no beats are shown.
        if (!s_.presentedAttacks || status != 0) {
            return std::nullopt;
        }
        ++s_.combatRevision;
        c.pendingResult.impact = 2;
        c.pendingResult.beat = kRoundAnnounced;
        c.beatArmed = true;
        // Makes the candidate stop for each hit, which monsterBeats turns into an announced beat
        // and an applied beat.
        c.enemyAttack->presentEachHit = true;
        return s_.adopt(c.pendingResult, VornCombatStatus::Started);
    }

    // ---- the draw ----

    VornCombatResult draw() {
        Consequences& c = *s_.consequences;
        VornConsequenceDraw draw;
        draw.random = &c.random;
        // The budget is renewed on each call. A service that returns false is unfinished, not
        // failed: the step answers with a partial result and goes on from its candidates next
        // time.
        draw.budget = kRoundDrawBudget;
        draw.onDraw = [this] { s_.probeFor(ticket_); };
        draw.fmEffect = s_.playEffect;
        draw.weaponEffect = s_.selectWeaponSound;
        draw.missEffect = s_.missSound;
        draw.weaponQuery = s_.weaponQuery;
        std::uint32_t& beat = c.pendingResult.beat;
        // The announced beat uses up one call without a draw, so that the attack can be shown. The
        // following call clears the shown beat and falls through to the rolls.
        if (c.beatArmed) {
            if (beat == kRoundAnnounced) {
                beat = kRoundShown;
                c.beatPresented = false;
                return partial();
            }
            if (beat == kRoundShown) {
                beat = kRoundNoBeat;
            }
        }
        if (c.opportunity && !c.mainDone) {
            if (!c.opportunity->service(draw)) {
                return rangedStop();
            }
            c.mainDone = true;
            if (s_.roundMinuteOwed) {
                // Built from the round's characters, not the combat's, so that the minute acts on
                // members as the shots left them. Settling can then write the minute's members
                // last without losing those injuries.
                c.conditionTime.emplace(minute(c.opportunity->characters));
            }
        }
        if (c.run && !c.run->service(draw)) {
            return partial();
        }
        if (c.conditionTime && !c.conditionTime->service(draw)) {
            return partial();
        }
        // mainDone keeps a drawn attack from being rolled again when a later call returns for its
        // beats or its drop.
        if (c.physical && !c.mainDone) {
            if (!c.physical->service(draw)) {
                return partial();
            }
            if (std::optional<VornCombatResult> stop = physicalDrawn()) {
                return *stop;
            }
        } else if (c.physical && c.beatArmed && beat == kRoundAttackShown) {
            // Second stop of a paced hit: the roll is finished, and the attack having been shown
            // releases the damage.
            return damageBeat();
        }
        if (c.drop) {
            // The drop may need several calls to finish drawing; the flag lets its effect sound
            // once.
            if (!c.dropEffectEmitted) {
                vornEmitFmEffect(draw.fmEffect, kRoundDropEffect);
                c.dropEffectEmitted = true;
            }
            if (!c.drop->service(draw)) {
                return partial();
            }
        }
        if (c.enemyAttack) {
            if (std::optional<VornCombatResult> stop = monsterBeats(draw)) {
                return *stop;
            }
        }
        return settle();
    }

    // An unfinished step: only the result and the combat revision move.
    VornCombatResult partial() {
        ++s_.combatRevision;
        return s_.adopt(s_.consequences->pendingResult, VornCombatStatus::Started);
    }

    void storeRandom(const VornCombatRandom& random) {
        s_.random = random;
        // The session and the combat's copy get the same continuation so that they keep agreeing.
        // It cannot be taken from a replay tape, so this step needs a generating source.
        const VornJourneyRandomState continuation = s_.random.continuation();
        s_.world->session.gameplayRandom = continuation;
        s_.randomCopy = continuation;
    }

    VornCombatResult rangedStop() {
        Consequences& c = *s_.consequences;
        VornRegionalOpportunityCandidate& round = *c.opportunity;
        VornCombatResult& result = c.pendingResult;
        // True until the shots have been acknowledged or their observation published. The first
        // stop publishes the monsters' moves even if nobody was hit.
        const bool firstStop = !round.projectilesPresented && !round.observationShown;
        const bool shot = round.struckMember.has_value();
        // Dropped first, so that a stop with nothing new to show does not hand out the previous
        // shots again.
        result.rangedObservation.reset();
        if (firstStop || (shot && !round.strikeShown)) {
            // The observation is shared read-only with the presentation.
            result.rangedObservation = std::const_pointer_cast<VornRegionalObservation>(round.presentation());
        }
        // Monster moves, changed members and the generator are stored together, so the saved
        // random state matches what has become visible. Any other stop moves the combat revision
        // alone.
        if (firstStop || round.lanesChanged) {
            s_.probeFor(ticket_);
            s_.activeActors() = round.actors;
            s_.actors = round.actors;
            if (round.danger) {
                s_.world->presentation.dangerSensed = *round.danger;
            }
            if (round.lanesChanged) {
                s_.publishCharacters(round.characters);
            }
            storeRandom(c.random);
            s_.published();
            if (!round.projectilesPresented) {
                round.observationShown = true;
            }
        } else {
            ++s_.combatRevision;
        }
        if (shot && result.rangedObservation) {
            round.strikeShown = true;
        }
        return s_.adopt(result, VornCombatStatus::Started);
    }

    // One index serves both actors and activeActors(), so the two lists have to keep their
    // monsters in the same order.
    std::size_t targetIndex() const { return s_.consequences->pendingResult.targetIdentity.index; }

    VornJourneyLethal prepareLethal(const VornActor& actor) const {
        const VornPartyLanes<VornCharacter> members = s_.characters();
        // The pointers refer to the local members and are good for this call alone; lanes past the
        // party's count stay null.
        std::array<const VornCharacter*, 6> pointers{};
        for (std::size_t lane = 0; lane < members.count; ++lane) {
            pointers[lane] = &members.lanes[lane];
        }
        return vornPrepareJourneyLethal(actor, pointers, s_.laneInputs, s_.killedMonsters, s_.participants);
    }

    // An empty hp changes the status alone, which lets a status show before the damage does. The
    // index is range-checked, so an unknown target throws instead of writing elsewhere.
    void setTargetState(std::vector<VornActor>& list, std::optional<std::int32_t> hp, std::int32_t status) const {
        VornActor& actor = list.at(targetIndex());
        if (hp) {
            actor.hp = static_cast<std::uint32_t>(*hp);
        }
        actor.condition = static_cast<VornActorStatus>(status);
    }

    std::optional<VornCombatResult> physicalDrawn() {
        Consequences& c = *s_.consequences;
        const VornPhysicalPlayerCandidate& attack = *c.physical;
        VornCombatResult& result = c.pendingResult;
        // Computed in 64 bits so that extreme values cannot overflow. With 12 HP and 20 damage
        // left is -8: the HP after is stored as 0, and left below 1 starts the drop.
        const std::int64_t left = std::int64_t{result.targetHpBefore} - attack.damage;
        result.damage = attack.damage;
        result.candidateValue = static_cast<std::uint64_t>(static_cast<std::uint32_t>(attack.total));
        result.targetHpAfter = static_cast<std::int32_t>(std::max<std::int64_t>(0, left));
        result.impact = !attack.hit ? 3u : attack.damage > 0 ? 5u : 4u;
        c.mainDone = true;
        // A hit without damage on a living monster has no damage to show and goes straight on to
        // settlement, without a weapon sound.
        if (attack.hit && attack.damage == 0 && result.targetHpBefore > 0) {
            return std::nullopt;
        }
        const VornActor& target = s_.actors.at(targetIndex());
        if (left < 1) {
            const VornTreasureStagingState& staging = s_.staging();
            // The candidate remembers the staging revision it was built from; settle compares it
            // before anything is stored.
            c.drop.emplace(staging.staging, target.record.value(), s_.camera->map, staging.revision,
                           static_cast<std::uint32_t>(target.monsterId.get()));
        }
        if (!c.beatArmed || attack.damage <= 0) {
            // Unpaced play sounds the weapon at once. In paced play the sound waits for
            // damageBeat, where the HP drops.
            if (!c.beatArmed && attack.damage > 0 && s_.weaponSound) {
                s_.weaponSound();
            }
            return std::nullopt;
        }
        // Copied before any store. damageBeat will set the live monster's HP to 0 ahead of
        // settlement, so the kill is accounted now, from the monster as it was before the blow.
        c.attackedActor = target;
        if (result.targetHpAfter == 0) {
            c.lethal = prepareLethal(*c.attackedActor);
        }
        c.beatPresented = false;
        result.beat = kRoundAttackShown;
        // A changed status is published with this beat while the HP stays as it was; if the status
        // is unchanged there is nothing to publish yet.
        if (attack.statusAfter == static_cast<std::int32_t>(target.condition.get())) {
            return partial();
        }
        s_.probeFor(ticket_);
        setTargetState(s_.actors, std::nullopt, attack.statusAfter);
        setTargetState(s_.activeActors(), std::nullopt, attack.statusAfter);
        s_.published();
        return s_.adopt(result, VornCombatStatus::Started);
    }

    VornCombatResult damageBeat() {
        Consequences& c = *s_.consequences;
        s_.probeFor(ticket_);
        if (s_.weaponSound) {
            s_.weaponSound();
        }
        setTargetState(s_.activeActors(), c.pendingResult.targetHpAfter, c.physical->statusAfter);
        setTargetState(s_.actors, c.pendingResult.targetHpAfter, c.physical->statusAfter);
        // The rolls behind the damage become permanent together with it. Experience, scripted
        // death and drop still wait for settle.
        storeRandom(c.random);
        c.pendingResult.beat = kRoundDamageShown;
        c.beatPresented = false;
        s_.published();
        return s_.adopt(c.pendingResult, VornCombatStatus::Started);
    }

    static void copyInjuries(VornCombatResult& into, const VornCombatResult& from) {
        into.injuries = from.injuries;
        into.injuryCount = from.injuryCount;
        into.moreInjuries = from.moreInjuries;
    }

    // An empty return means the attack is fully drawn and may settle; a result means the call ends
    // here.
    std::optional<VornCombatResult> monsterBeats(VornConsequenceDraw& draw) {
        Consequences& c = *s_.consequences;
        VornEnemyAttackCandidate& attack = *c.enemyAttack;
        VornCombatResult& result = c.pendingResult;
        if (!c.beatArmed) {
            return attack.service(draw) ? std::nullopt : std::optional(partial());
        }
        if (result.beat == kRoundHitAnnounced) {
            // The announced hit has been shown, so the candidate may go on from it.
            attack.acknowledged = true;
            result.beat = kRoundNoBeat;
        } else if (result.beat == kRoundHitApplied) {
            result.beat = kRoundNoBeat;
        }
        if (attack.service(draw)) {
            return std::nullopt;
        }
        if (attack.announced) {
            result.beat = kRoundHitAnnounced;
        } else if (attack.hitApplied) {
            result.beat = kRoundHitApplied;
        } else {
            // Neither flag is set, so the draws ended before the next hit was reached; there is
            // nothing to show or publish.
            return partial();
        }
        result.hitMember = attack.announcedMember;
        result.memberHit = 1;
        result.beatShown = 1;
        result.impact = 2;
        copyInjuries(result, attack.result);
        s_.probeFor(ticket_);
        // Members are published hit by hit, so their HP on screen follows the beats instead of
        // changing all at once at settlement.
        s_.publishCharacters(roundAttackLanes(attack));
        storeRandom(c.random);
        // Cleared after publishing, so that the next unfinished service is not taken for the same
        // hit again.
        attack.hitApplied = false;
        c.beatPresented = false;
        s_.published();
        return s_.adopt(result, VornCombatStatus::Started);
    }

    // ---- settlement ----

    VornCombatResult settle() {
        Consequences& c = *s_.consequences;
        VornCombatResult settled = c.pendingResult;
        const std::int32_t acting = s_.participant;
        settled.beat = kRoundNoBeat;
        settled.beatShown = c.enemyAttack && c.beatArmed ? 1 : 0;
        if (c.run) {
            settled.runValue = c.run->roll;
            settled.runSucceeded = c.run->escaped ? 1 : 0;
            // Clears the runner's bit: lane 2 leaving 0x3F gives 0x3B. A failed run keeps the
            // mask.
            const auto ran = static_cast<std::uint8_t>(s_.participants & ~(1u << settled.participant));
            settled.participants = c.run->escaped ? ran : s_.participants;
        }
        if (c.drop) {
            settled.dropPresent = 1;
            settled.dropOutcome = c.drop->outcome;
            settled.dropItem = c.drop->item;
            settled.dropCategory = static_cast<std::uint32_t>(c.drop->category);
        }
        const bool kill = c.physical && settled.targetHpAfter == 0;
        std::optional<VornJourneyLethal> lethal;
        if (kill) {
            // A paced kill was accounted when its attack was shown; by now the monster already has
            // 0 HP. An unpaced one is accounted here, while its HP is still untouched.
            lethal = c.lethal ? *c.lethal : prepareLethal(s_.actors.at(targetIndex()));
            for (std::size_t lane = 0; lane < s_.lanes.count; ++lane) {
                // Compared before publishPhysical overwrites the lane's experience; a member whose
                // total does not change gets no effect entry.
                const std::uint32_t before = s_.laneInputs.lanes[lane].experience;
                if (lethal->experience[lane] != before) {
                    settled.memberEffects.at(settled.memberEffectCount++) =
                        VornMemberEffect{s_.lanes.lanes[lane], static_cast<std::int32_t>(before),
                                         static_cast<std::int32_t>(lethal->experience[lane])};
                }
            }
        }
        std::vector<VornActor> roundActors;
        if (c.opportunity) {
            auto observation = std::make_shared<VornRegionalObservation>();
            observation->kind = VornRegionalObservation::kShots;
            observation->shotCount = c.opportunity->shotCount;
            std::copy_n(c.opportunity->shots.begin(), c.opportunity->shotCount, observation->shots.begin());
            // The members are shown as they are after the minute if one passed, otherwise as the
            // shots left them.
            observation->characters =
                c.conditionTime ? roundTimeLanes(*c.conditionTime) : c.opportunity->characters;
            settled.rangedObservation = observation;
            roundActors = c.opportunity->actors;
        }
        if (c.enemyAttack) {
            const VornCombatResult& own = c.enemyAttack->result;
            settled.damage = own.damage;
            copyInjuries(settled, own);
            settled.itemChanges = own.itemChanges;
            settled.itemChangeCount = own.itemChangeCount;
            settled.impact = own.impact;
            settled.hitMember = own.hitMember;
            settled.memberHit = own.memberHit;
            settled.presentationMark = own.presentationMark;
            settled.outcomeMark = own.outcomeMark;
        }
        std::optional<VornScriptedDeath> death;
        if (kill) {
            // Prepared while the party and flags are unchanged. It is present exactly when lethal
            // is, which is why publishPhysical may dereference it after testing lethal alone.
            death = vornPrepareScriptedDeath(*s_.party, *s_.flags, *s_.camera, s_.actors.at(targetIndex()));
        }
        s_.probeFor(ticket_);
        if (c.drop) {
            s_.staging().check(c.drop->revision);
        }

        // Stores.
        if (c.run) {
            s_.participants = settled.participants;
            s_.acted.at(static_cast<std::size_t>(acting)) = true;
            // Tested after the runner has left the mask, so the last continuing member's escape is
            // what sets the exit cause.
            if (c.run->escaped && !s_.continuingParticipants()) {
                s_.exitCause = 1;
            }
        }
        if (c.physical) {
            publishPhysical(settled, lethal, death, acting);
        }
        if (c.enemyAttack) {
            s_.publishCharacters(roundAttackLanes(*c.enemyAttack));
        }
        if (c.opportunity) {
            s_.activeActors() = c.opportunity->actors;
            s_.actors = std::move(roundActors);
            s_.publishCharacters(c.opportunity->characters);
            if (c.opportunity->danger) {
                s_.world->presentation.dangerSensed = *c.opportunity->danger;
            }
        }
        if (c.conditionTime) {
            // Written after the shots' characters on purpose: the minute was computed from them,
            // so its members hold both changes.
            publishMinute(*c.conditionTime);
            settled.effectPending = c.conditionTime->partyNeedsRest ? 1 : 0;
        }
        storeRandom(c.random);
        return nextPhase(settled, acting);
    }

    void publishPhysical(const VornCombatResult& settled, const std::optional<VornJourneyLethal>& lethal,
                         const std::optional<VornScriptedDeath>& death, std::int32_t acting) {
        const std::int32_t status = s_.consequences->physical->statusAfter;
        std::vector<VornActor>& live = s_.activeActors();
        setTargetState(live, settled.targetHpAfter, status);
        if (lethal) {
            s_.publishScriptedDeath(*death);
            // The accounted monster replaces the live entry whole. It was prepared without this
            // attack's status, so the status is set again afterwards.
            live.at(targetIndex()) = lethal->actor;
            setTargetState(live, std::nullopt, status);
            s_.world->session.accountedMonsters = lethal->killed;
            s_.killedMonsters = lethal->killed;
            s_.lethalPublished = true;
            for (std::size_t lane = 0; lane < s_.lanes.count; ++lane) {
                const std::uint8_t identity = s_.lanes.lanes[lane];
                const std::uint32_t experience = lethal->experience[lane];
                // Experience is kept in three places, the lane inputs, the preimage and the live
                // roster; all must get the new total, or a later step would count from an old one.
                s_.laneInputs.lanes[lane].experience = experience;
                s_.preimage.inputs.at(identity).value().experience = experience;
                s_.party->roster.combatInputs.at(identity).value().experience = experience;
            }
            if (s_.consequences->drop) {
                s_.publishStaging(s_.consequences->drop->staging);
            }
        }
        // Copied from the finished live entry, so both lists end up with the same monster whether
        // it died or not.
        s_.actors.at(targetIndex()) = live.at(targetIndex());
        s_.acted.at(static_cast<std::size_t>(acting)) = true;
    }

    // Replaces whole characters, unlike publishCharacters, which copies selected fields. Results
    // are in lane order and reach the roster through the identity of the lane.
    void publishMinute(const VornConditionTimeCandidate& time) {
        for (std::size_t lane = 0; lane < time.memberCount && lane < s_.lanes.count; ++lane) {
            const std::uint8_t identity = s_.lanes.lanes[lane];
            s_.preimage.characters[identity] = time.members[lane];
            s_.party->roster.characters[identity] = time.members[lane];
        }
        // Inputs have a count of their own, so they are not assumed to cover the same lanes as the
        // members.
        for (std::size_t lane = 0; lane < time.inputCount && lane < s_.lanes.count; ++lane) {
            const std::uint8_t identity = s_.lanes.lanes[lane];
            s_.laneInputs.lanes[lane] = time.inputs[lane];
            s_.preimage.inputs.at(identity) = time.inputs[lane];
            s_.party->roster.combatInputs.at(identity) = time.inputs[lane];
        }
        s_.preimage.economy = time.economy;
        // An absent economy is stored as absent too, so the party and the preimage cannot differ
        // on it.
        if (time.economy) {
            s_.party->serviceEconomy = *time.economy;
        } else {
            s_.party->serviceEconomy = std::nullopt;
        }
        s_.context = time.context;
        s_.preimage.context = time.context;
        s_.party->gameplayContext = time.context;
    }

    // The member who was to act keeps the turn after a round start, rotation
    // or movement beat while a monster is still in contact.
    bool keepsTurn(std::uint32_t operation, std::int32_t acting) const {
        const bool stepKind = operation == roundOperation(VornCombatOperation::RoundStarted) ||
                              operation == roundOperation(VornCombatOperation::Rotation) ||
                              operation == roundOperation(VornCombatOperation::Movement);
        return stepKind && s_.contacts[0].has_value() && acting >= 0 &&
               laneReady(static_cast<std::size_t>(acting));
    }

    VornCombatResult nextPhase(const VornCombatResult& settled, std::int32_t acting) {
        Consequences& c = *s_.consequences;
        // With another attack left the consequences are kept, generator included, and the monster
        // is not marked as having acted. The caller gets this attack as Complete while Attack
        // stays pending.
        if (c.enemyAttack && c.enemyAttack->nextAttack()) {
            // The same monster attacks again with the same consequences.
            VornCombatResult next = s_.observation(VornCombatStatus::Started);
            next.operation = roundOperation(VornCombatOperation::MonsterAttack);
            // One ahead, because this result is built before the published call below.
            next.revision = s_.revision() + 1;
            next.participant = settled.participant;
            next.actingMonster = settled.actingMonster;
            next.targetIdentity = settled.targetIdentity;
            c.pendingResult = next;
            reorder();
            s_.phase = Impl::MonsterTurn;
            s_.pending = Impl::Attack;
            s_.published();
            return s_.adopt(settled, VornCombatStatus::Complete);
        }
        if (c.opportunity) {
            s_.movementCountdown = 0;
            s_.roundMovementOwed = false;
            s_.roundMinuteOwed = false;
            s_.beatDrawn = false;
        }
        // c refers into the object destroyed here, so nothing below may use it; the operation is
        // read from settled instead.
        s_.consequences.reset();
        reorder();
        VornCombatStatus status = VornCombatStatus::Complete;
        const std::uint32_t operation = settled.operation;
        // The order of these cases decides: if the minute at the end of a fight brings the party
        // down, the result is Defeated and not Ended.
        if (s_.defeated()) {
            s_.phase = Impl::Defeated;
            s_.pending = Impl::None;
        } else if (entry_ == Impl::End) {
            s_.phase = Impl::Ended;
            s_.pending = Impl::None;
            s_.endPublished = true;
            status = VornCombatStatus::Ended;
        } else if (s_.disengagementDue()) {
        } else if (operation == roundOperation(VornCombatOperation::MonsterAttack)) {
            // A negative participant stands for nobody and must not index the acted positions.
            if (s_.participant >= 0) {
                s_.acted.at(static_cast<std::size_t>(s_.participant)) = true;
            }
            s_.selectNext();
        } else if (keepsTurn(operation, acting)) {
            s_.phase = Impl::MemberTurn;
            s_.pending = Impl::None;
        } else {
            s_.selectNext();
        }
        // Tests the phase rather than the branch taken, so a defeat set by any step above is
        // reported.
        if (s_.phase == Impl::Defeated) {
            status = VornCombatStatus::Defeated;
        }
        if (operation == roundOperation(VornCombatOperation::Rotation)) {
            s_.stepped = true;
            s_.world->presentation.refreshRequested = true;
            s_.world->presentation.refreshing = false;
        }
        // Must precede adopt, which stamps the result with the revision and ticket as they then
        // stand.
        s_.published();
        return s_.adopt(settled, status);
    }

    Impl& s_;
    VornCombat::Ticket ticket_;
    std::uint32_t entry_;
};

}  // namespace

VornRegionalOpportunityCandidate VornCombat::Impl::opportunityAt(const VornCamera& at) {
    // Only the combat context: monsters move, none is held back.
    const VornActorOpportunityContext inCombat{false, true, false};
    const VornPartyLanes<VornCharacter> members = characters();
    const std::uint32_t year = context.year.get();
    // The optional lets the indoor and outdoor constructors fill one variable: indoors the
    // candidate is given the world, outdoors the camera's single map.
    std::optional<VornRegionalOpportunityCandidate> round;
    if (indoor()) {
        round.emplace(*world, actors, at, members, laneInputs, year, participants, blocking, inCombat, context);
    } else {
        const VornMap map = world->map(at.map);
        round.emplace(map, actors, at, members, laneInputs, year, participants, blocking, inCombat, context);
    }
    // rangedPortrait gives nothing without this flag.
    round->presentsProjectiles = true;
    return std::move(*round);
}

// Standard exceptions from any step end here as a failed result. busy makes target choice, arming
// and retirement refuse while a step runs, so it is cleared on both ways out. The engine is
// created outside the try so that the handler can still ask it for its ticket.
VornCombatResult VornCombat::serviceConsequences(const Ticket& ticket) {
    Impl& s = *impl_;
    s.busy = true;
    CombatRoundEngine engine(s, ticket);
    try {
        VornCombatResult result = engine.run();
        s.busy = false;
        return result;
    } catch (const std::exception&) {
        s.clearResourceCheck();
        s.busy = false;
        return fail(engine.ticket(), s.exact() ? VornCombatFailure::PreparationFailed : VornCombatFailure::StateChanged);
    }
}

bool VornCombat::prepareAttackDraw(const Ticket& ticket, std::uint64_t now) {
    Impl& s = *impl_;
    // Disarmed first, so each refusal below leaves the service unarmed.
    s.serviceArmed = false;
    const std::uint32_t phase = s.phase;
    // Relies on the numeric order of the phases: Ended and all values above it count as idle.
    const bool idle = phase == Impl::CastPhase || phase == Impl::Disengaged || phase >= Impl::Ended;
    if (!current(ticket) || s.busy || idle || s.pending == Impl::None) {
        return false;
    }
    // Stays set after this call, so monster attacks prepared later are announced as beats.
    s.presentedAttacks = true;
    if (s.consequences) {
        Impl::Consequences& c = *s.consequences;
        // A waiting beat must be acknowledged and its hold must be over: held until 500, a call at
        // 499 is refused and one at 500 goes through.
        if (c.pendingResult.beat != kRoundNoBeat && (!c.beatPresented || now < c.beatHoldUntil)) {
            return false;
        }
        c.beatArmed = true;
    }
    s.serviceArmed = true;
    return true;
}

void VornCombat::attackPresented(const Ticket& ticket, std::uint64_t now) {
    Impl& s = *impl_;
    if (!ticketCurrent(ticket) || !s.exact()) {
        throw std::invalid_argument("Stale attack frame acknowledgment");
    }
    if (!s.consequences) {
        return;
    }
    Impl::Consequences& c = *s.consequences;
    const std::uint32_t beat = c.pendingResult.beat;
    // Acknowledging the same beat again changes nothing, so redrawn frames do not prolong the
    // hold.
    if (beat == kRoundNoBeat || c.beatPresented) {
        return;
    }
    // A hit on a member lets the next beat through at once; every other beat
    // is held until the second timer tick after it was shown.
    const bool hit = beat == kRoundHitAnnounced || beat == kRoundHitApplied;
    c.beatHoldUntil = hit ? now : PresentationClock::afterMilliseconds(now, 2);
    c.beatPresented = true;
}

void VornCombat::rangedPresented(const Ticket& ticket, bool shown) {
    Impl& s = *impl_;
    if (!ticketCurrent(ticket) || !s.exact()) {
        throw std::invalid_argument("Stale ranged frame acknowledgment");
    }
    if (!s.consequences || !s.consequences->opportunity) {
        return;
    }
    VornRegionalOpportunityCandidate& round = *s.consequences->opportunity;
    // Shots that were not shown keep waiting. The strike on a member, by contrast, is acknowledged
    // whatever shown says.
    if (round.awaitingProjectiles && shown) {
        round.projectilesPresented = true;
    }
    if (round.struckMember) {
        round.strikePresented = true;
    }
}

VornCombatResult VornCombat::selectTarget(const Ticket& ticket, std::uint32_t slot) {
    Impl& s = *impl_;
    if (!ticketCurrent(ticket)) {
        return s.observation(VornCombatStatus::Stale);
    }
    // The slot's range is tested before it is used as an index. A choice outside a member's turn
    // or of an empty slot is refused without any change.
    if (s.busy || s.phase != Impl::MemberTurn || slot > 2 || !s.contacts[slot]) {
        return s.observation(VornCombatStatus::Refused);
    }
    if (!s.exact() || !s.boundary->quiet()) {
        return fail(ticket, VornCombatFailure::StateChanged);
    }
    try {
        // Checked before the store, so at a numeric limit the old target stays selected.
        s.capacity();
    } catch (const std::exception&) {
        return fail(ticket, VornCombatFailure::NumericLimit);
    }
    s.selectedTarget = s.contacts[slot];
    // Choosing a target publishes nothing to the world; it moves the combat revision alone.
    ++s.combatRevision;
    return s.adopt(s.observation(VornCombatStatus::Complete), VornCombatStatus::Complete);
}

std::optional<VornCombat::PortraitSnapshot> VornCombat::rangedPortrait() const {
    const Impl& s = *impl_;
    if (!s.consequences || !s.consequences->opportunity) {
        return std::nullopt;
    }
    const VornRegionalOpportunityCandidate& round = *s.consequences->opportunity;
    if (!round.presentsProjectiles || !round.strikingMonster || !round.struckMember) {
        return std::nullopt;
    }
    // The shooter's picture and the kind of damage its strike does.
    const std::size_t index = round.strikingMonster->index;
    // The picture comes from the round's own actors, the list the shot was worked out with. An
    // index outside it or a monster without a record gives no portrait instead of an error.
    if (index >= round.actors.size() || !round.actors[index].record) {
        return std::nullopt;
    }
    const VornActor& shooter = round.actors[index];
    return PortraitSnapshot{shooter.record->imageNumber(), shooter.record->bytes[VornMonsterRecord::kDamageTypeOffset],
                            *round.struckMember};
}

}  // namespace kestrin
