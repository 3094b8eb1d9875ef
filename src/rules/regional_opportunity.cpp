// The monster round: movement with the shooters recorded on the way, then
// recovery of held monsters and the shooters' strikes.
#include "rules/regional_opportunity.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <stdexcept>

#include "model/world.h"
#include "rules/monster_terrain.h"
#include "view/indoor_scene.h"

namespace kestrin {
namespace {

// Plays one monster round on working copies of the actors and characters. A constructor moves the
// actors at once, while an observer called during the movement records who shoots; the outdoor and
// indoor forms differ in their terrain, ray and contact tests. `service` is then called
// repeatedly: it lets held monsters recover, waits for the shots to be shown if asked to, resolves
// the strikes in recorded order and finally classifies the actors. The recovery index, shot index
// and attack in progress are members, so a call that returns false is resumed by the next one.
constexpr std::uint32_t kHeldStatusFirst = 2;
constexpr std::uint32_t kHeldStatusLast = 4;
constexpr std::uint32_t kUnshakenStatus = 5;  // held, but never recovers between rounds
// A held monster recovers when a draw from 1 to its type + 50 is at most its
// type.
constexpr std::int64_t kRecoveryDrawSpan = 50;

// Suppression overrides movement. The same answer decides both whether the danger sense is taken
// and whether held monsters may recover this round.
bool monstersMove(const VornActorOpportunityContext& context) {
    return context.monstersMove && !context.suppressed;
}

// The one movement step of a monster round: the danger sense is taken when
// monsters move on this step.
std::vector<VornActor> regionalMove(const std::vector<VornActor>& actors, const VornCamera& camera,
                                    const VornMonsterTerrainPredicate& terrain,
                                    const VornActorOpportunityObserver& observer,
                                    const VornActorOpportunityContext& context, std::optional<bool>& danger) {
    // Taken from the positions before the move; when monsters don't move, `danger` is left as it
    // was.
    if (monstersMove(context)) {
        danger = VornActorApproach::dangerSense(actors, camera);
    }
    return VornActorApproach::moveWithContext(actors, camera, terrain, true, observer, context);
}

// Only the first three slots of the view count as contact, and an actor in one of them is not
// recorded as a shooter.
bool inContact(const VornActorView& view, const VornActor& actor) {
    for (std::size_t slot = 0; slot < 3; ++slot) {
        if (view.slots[slot] == actor.identity) {
            return true;
        }
    }
    return false;
}

// Shots run along a row or column: with the party at (9, 11), an actor at (9, 3) qualifies and one
// at (8, 10) does not.
bool sharesLine(const VornActor& actor, const VornCamera& camera) {
    return actor.x == camera.x || actor.y == camera.y;
}

std::uint32_t actorStatus(const VornActor& actor) {
    return static_cast<std::uint32_t>(actor.condition.get());
}

}  // namespace

// The shared part of both public constructors. The world pointer is not owned and must outlive the
// candidate; null makes `complete` classify outdoors.
VornRegionalOpportunityCandidate::VornRegionalOpportunityCandidate(
    const std::vector<VornActor>& actors_, const VornCamera& camera_,
    const VornPartyLanes<VornCharacter>& characters_, const VornPartyLanes<VornCombatInputs>& inputs_,
    std::uint32_t year_, std::uint32_t participants_, const std::array<bool, 6>& laneFlags_,
    const VornActorOpportunityContext& movementContext, const VornGameplayContext& gameplayContext, VornWorld* world_)
    : actors(actors_),
      characters(characters_),
      camera(camera_),
      inputs(inputs_),
      year(year_),
      participants(participants_),
      recovery(monstersMove(movementContext)),
      laneFlags(laneFlags_),
      world(world_),
      context(gameplayContext) {}

VornRegionalOpportunityCandidate::VornRegionalOpportunityCandidate(
    const VornMap& map, const std::vector<VornActor>& actors_, const VornCamera& camera_,
    const VornPartyLanes<VornCharacter>& characters_, const VornPartyLanes<VornCombatInputs>& inputs_,
    std::uint32_t year_, std::uint32_t participants_, const std::array<bool, 6>& laneFlags_,
    const VornActorOpportunityContext& movementContext, const VornGameplayContext& gameplayContext)
    : VornRegionalOpportunityCandidate(actors_, camera_, characters_, inputs_, year_, participants_, laneFlags_,
                                       movementContext, gameplayContext, nullptr) {
    if (!participantsFit()) {
        throw std::invalid_argument("Invalid regional participation mask");
    }
    // Lets an actor be accepted for testing once per round, however often the movement reports it.
    std::array<bool, VornActorApproach::kMaxActors> considered{};
    const VornActorOpportunityObserver observer = [&](const std::vector<VornActor>& building, std::uint64_t i) {
        if (i < considered.size() && considered[i]) {
            return;
        }
        const VornActor& actor = building.at(i);
        // Failing here leaves the actor unmarked, so one that is off the party's line now can
        // still qualify when it is observed again later in the round.
        if ((!actor.alerted && !movementContext.allActors) || actor.life != VornActor::kLive ||
            actorStatus(actor) != 0 || !actor.record || actor.record->ranged() == 0 || !sharesLine(actor, camera)) {
            return;
        }
        // Marked before the contact and ray tests, so an actor that fails either of them gets no
        // second try this round.
        considered.at(i) = true;
        actor.record->validateAttackCapabilities();
        if (inContact(VornActorApproach::classify(building, camera), actor) ||
            !vornOutdoorRangedRay(map, camera, actor)) {
            return;
        }
        // There is no capacity test on this path; the checked array access in `recordShot` throws
        // once the array is full.
        recordShot(actor);
    };
    const VornMonsterTerrainPredicate terrain = [&map](const VornActor& actor, int x, int y) {
        return vornRegionalActorTerrain(map, actor, x, y);
    };
    actors = regionalMove(actors_, camera, terrain, observer, movementContext, danger);
}

VornRegionalOpportunityCandidate::VornRegionalOpportunityCandidate(
    VornWorld& world_, const std::vector<VornActor>& actors_, const VornCamera& camera_,
    const VornPartyLanes<VornCharacter>& characters_, const VornPartyLanes<VornCombatInputs>& inputs_,
    std::uint32_t year_, std::uint32_t participants_, const std::array<bool, 6>& laneFlags_,
    const VornActorOpportunityContext& movementContext, const VornGameplayContext& gameplayContext)
    : VornRegionalOpportunityCandidate(actors_, camera_, characters_, inputs_, year_, participants_, laneFlags_,
                                       movementContext, gameplayContext, &world_) {
    if (world_.map(camera.map).geometry.outdoor() || !participantsFit()) {
        throw std::invalid_argument("Invalid indoor opportunity");
    }
    std::array<bool, VornActorApproach::kMaxActors> considered{};
    const VornActorOpportunityObserver observer = [&](const std::vector<VornActor>& building, std::uint64_t i) {
        if (i < considered.size() && considered[i]) {
            return;
        }
        const VornActor& actor = building.at(i);
        // Only the record and its ranged value are tested before marking. Unlike outdoors, a
        // shooter first observed off the line or held is therefore not considered again this
        // round, and being alerted is not required.
        if (!actor.record || actor.record->ranged() == 0) {
            return;
        }
        considered.at(i) = true;
        actor.record->validateAttackCapabilities();
        if (actor.life != VornActor::kLive || actorStatus(actor) != 0 || !sharesLine(actor, camera) ||
            inContact(VornIndoorScene{}.classifyActors(world_, camera, building), actor)) {
            return;
        }
        // Indoors the thirty-seventh shooter is left out rather than refused.
        if (vornIndoorRangedRay(world_, camera, actor) && shotCount < kShots) {
            recordShot(actor);
        }
    };
    const VornMonsterTerrainPredicate terrain = [&world_](const VornActor& actor, int x, int y) {
        return vornIndoorActorTerrain(world_, actor, x, y);
    };
    actors = regionalMove(actors_, camera, terrain, observer, movementContext, danger);
}

bool VornRegionalOpportunityCandidate::participantsFit() const {
    // The mask may only name lanes that exist: with four characters, 15 shifts to 0 and fits,
    // while 16 shifts to 1 and is refused. From 32 lanes on every bit of the mask fits, and the
    // early exit also avoids an oversized shift.
    return characters.count >= 32 || (std::uint64_t{participants} >> characters.count) == 0;
}

void VornRegionalOpportunityCandidate::recordShot(const VornActor& shooter) {
    VornRegionalRangedShot& shot = shots.at(shotCount);
    ++shotCount;
    shot.shooter = shooter.identity;
    shot.x = shooter.x;
    shot.y = shooter.y;
    // Shooters share a row or column with the party, so one of the two terms is zero. The
    // subtraction is done in 64 bits so that it can't overflow.
    shot.distance = static_cast<std::uint32_t>(std::llabs(std::int64_t{shooter.x} - camera.x) +
                                               std::llabs(std::int64_t{shooter.y} - camera.y));
    // The x comparison takes precedence. A shooter at (9, 3) with the party at (9, 11) has equal x
    // and a smaller y, giving direction 2 and distance 8.
    shot.direction = shooter.x > camera.x ? 1 : shooter.x < camera.x ? 3 : shooter.y > camera.y ? 0 : 2;
}

// Lets held monsters try to recover, once per round; false when the budget
// ran out, to retry the same monster on the next call.
bool VornRegionalOpportunityCandidate::recover(VornConsequenceDraw& draw) {
    if (!recovery) {
        return true;
    }
    // The index is a member, so once it reaches the end, later `service` calls pass through here
    // without drawing again.
    for (; nextRecovery < actors.size(); ++nextRecovery) {
        VornActor& actor = actors[nextRecovery];
        const std::uint32_t status = actorStatus(actor);
        if (status == 0 || status == kUnshakenStatus) {
            continue;
        }
        // With 0 and 5 already skipped, only 2 to 4 remain valid; status 1 or anything above 5
        // throws.
        if (status < kHeldStatusFirst || status > kHeldStatusLast) {
            throw std::invalid_argument("Unsupported recovery status");
        }
        const std::int32_t type = actor.monsterId;
        // A negative type would turn into a huge unsigned number in the comparison below.
        if (type < 0) {
            throw std::invalid_argument("Invalid recovery resource ID");
        }
        const std::optional<std::uint32_t> value =
            draw.draw(1, static_cast<std::uint32_t>(std::int64_t{type} + kRecoveryDrawSpan));
        if (!value) {
            return false;
        }
        // Type 25 draws from 1 to 75 and recovers on 25 or less, one chance in three. Type 0 draws
        // from 1 to 50 and never recovers.
        if (*value <= static_cast<std::uint32_t>(type)) {
            actor.condition = VornActorStatus::Unaffected;
        }
    }
    return true;
}

// Runs last, so the view reflects the positions after movement, and activation uses that same
// view. It returns true so that `service` can end with it.
bool VornRegionalOpportunityCandidate::complete() {
    view = world != nullptr ? VornIndoorScene{}.classifyActors(*world, camera, actors)
                            : VornActorApproach::classify(actors, camera);
    VornActorApproach::activate(actors, view);
    return true;
}

bool VornRegionalOpportunityCandidate::service(VornConsequenceDraw& draw) {
    // Recovery has to finish before any strike draws, which keeps the order of draws the same
    // however the budget is split over calls.
    if (!recover(draw)) {
        return false;
    }
    if (presentsProjectiles) {
        // Without shots there is nothing to show, so the round ends without waiting for the
        // caller.
        if (shotCount == 0) {
            strikingMonster.reset();
            struckMember.reset();
            lanesChanged = false;
            return complete();
        }
        // Strikes are held back until `projectilesPresented` is set; each call before that returns
        // here without using a draw for them.
        if (!projectilesPresented) {
            awaitingProjectiles = true;
            return false;
        }
    }
    // Clears the previous call's report, so the monster, member and lane flag describe only what
    // happens in this call.
    strikingMonster.reset();
    struckMember.reset();
    lanesChanged = false;
    while (nextShot < shotCount) {
        if (draw.budget == 0) {
            return false;
        }
        VornRegionalRangedShot& shot = shots[nextShot];
        // The identity's index doubles as the position in `actors`, which holds only while they
        // stay in placement order; the check below catches a mismatch.
        const VornActor& shooter = actors.at(shot.shooter.index);
        if (shooter.identity != shot.shooter || !shooter.record) {
            throw std::invalid_argument("Ranged source identity changed");
        }
        // Built once per shot and kept across calls, so a strike interrupted by the budget or by a
        // hit to show continues instead of starting over.
        if (!attack) {
            attack.emplace(characters, inputs, *shooter.record, year, participants, laneFlags, 0);
            attack->setPartyEffects(context);
        }
        attack->presentEachHit = presentsProjectiles;
        // The flag is used up here, so one acknowledgement releases one presented hit only.
        if (presentsProjectiles && strikePresented) {
            attack->acknowledged = true;
            strikePresented = false;
        }
        if (!attack->service(draw)) {
            if (attack->announced) {
                strikingMonster = shot.shooter;
                struckMember = attack->announcedMember;
            }
            // The attack works on its own lanes. Copying them back in mid-strike makes the hit
            // visible to the caller before the shot is finished, and clearing the flag keeps it
            // from being reported twice.
            if (attack->hitApplied) {
                characters.lanes = attack->members;
                characters.count = attack->memberCount;
                attack->hitApplied = false;
                lanesChanged = true;
                strikeShown = false;
            }
            return false;
        }
        if (shooter.record->attacks() != 0 && attack->result.outcomeMark == 0) {
            untargetedStrike = true;
        }
        // A shot can hold several attacks, and each finished one is added to the same shot record.
        vornAccumulateRangedStrike(shot, attack->result);
        // The next shooter's attack is built from these characters, so it meets the party as this
        // strike left it.
        characters.lanes = attack->members;
        characters.count = attack->memberCount;
        // While another attack follows, the loop goes round with the same shot and attack object;
        // only after the last is the shot closed and the index advanced.
        if (!attack->nextAttack()) {
            vornCloseRangedShot(shot, participants);
            attack.reset();
            ++nextShot;
        }
    }
    return complete();
}

std::shared_ptr<const VornRegionalObservation> VornRegionalOpportunityCandidate::presentation() const {
    auto observation = std::make_shared<VornRegionalObservation>();
    observation->characters.setCount(VornPartyLanes<VornCharacter>::kLanes);
    // The same flag that releases the strikes selects the content: the recorded shots before it is
    // set, the current strike afterwards.
    if (projectilesPresented) {
        observation->kind = VornRegionalObservation::kStrike;
        observation->strikingMonster = strikingMonster;
        observation->struckMember = struckMember;
    } else {
        observation->kind = VornRegionalObservation::kShots;
        observation->shotCount = shotCount;
        // Only the recorded shots are copied; the entries after them keep their default values.
        std::copy(shots.begin(), shots.begin() + shotCount, observation->shots.begin());
    }
    return observation;
}

}  // namespace kestrin
