// The projectiles the journey shows while the party explores: the monsters'
// shots flying in from a regional step, the animation that moves every
// projectile one row per presented frame, and the presentation hand-off that
// lets the next step of a shot, a combat ranged attack or a prepared regional
// action run once its frame was seen. Members of VornEncounterFlow.
#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "flow/actions/shoot_candidate.h"
#include "flow/journey/encounter_flow.h"
#include "model/world.h"
#include "rules/ranged_shot.h"
#include "rules/regional_action.h"

namespace kestrin {

namespace {

// By the shooter's damage type (record byte 29, 0 to 6).
constexpr std::array<std::uint32_t, 7> kShotEffect{49, 18, 13, 14, 15, 17, 16};
constexpr std::array<std::uint32_t, 7> kShotPicture{12, 14, 0, 4, 8, 10, 13};
// A damage type outside the tables still sounds like the plainest shot.
constexpr std::uint32_t kFallbackShotEffect = 49;
// The picture of the plainest shot: any other picture in the volley wins.
constexpr std::uint32_t kPlainPicture = 12;
// At most this many inward projectiles are drawn, one per lane.
constexpr std::size_t kInwardLanes = 6;
constexpr std::uint32_t kMaxShotDistance = 3;
constexpr std::uint8_t kInward = 1;

// The shooter's damage type, read from its record in the map's regional
// actors. The map must hold its actors (std::out_of_range "Regional actor
// collection is absent") and the index must name one of them.
std::uint32_t shooterDamageType(const VornWorld& world, const VornMonsterIdentity& shooter) {
    const VornActor& actor = world.session.regionalActors(shooter.map).at(shooter.index);
    if (!actor.record.has_value()) {
        // No record, no damage type: no table entry can answer for it.
        return static_cast<std::uint32_t>(kShotPicture.size());
    }
    return actor.record->bytes[VornMonsterRecord::kDamageTypeOffset];
}

}  // namespace

bool VornEncounterFlow::animateProjectiles() {
    if (busy || !projectileInFlight()) {
        return false;
    }
    const Ticket now = ticket();
    if (!current(now) || projectileDeadline == 0) {
        return false;
    }
    std::uint64_t time = 0;
    if (!prepareTime(now, time) || time < projectileDeadline) {
        return false;
    }
    presentationTime = time;
    projectileDeadline = 0;
    for (VornProjectileAppearance& projectile : projectiles) {
        if (!projectile.visible) {
            continue;
        }
        if (projectile.alternate == kInward) {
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
    return true;
}

void VornEncounterFlow::projectilesPresented() {
    if (!current(ticket())) {
        throw std::logic_error("Stale projectile acquisition");
    }
    if (projectileInFlight() && projectileDeadline == 0) {
        projectileDeadline = counterDeadline(lastFineTime, presentationTime, 2);
    }
    if (shoot && !shoot->presented) {
        shoot->presented = true;
        shoot->animate = false;
        shoot->stepDeadline = counterDeadline(lastFineTime, presentationTime, 2);
        shoot->animate = projectileInFlight();
    }
    if (combat) {
        combat->rangedPresented(*ticket().combatTicket, !projectileInFlight());
        return;
    }
    if (regionalAction && regionalActionAwaitsPresentation()) {
        checkGuard();
        VornRegionalOpportunityCandidate* round =
            regionalAction->opportunity.has_value() ? &*regionalAction->opportunity : nullptr;
        if (round == nullptr) {
            return;
        }
        if (round->awaitingProjectiles && !round->projectilesPresented && !projectileInFlight()) {
            round->projectilesPresented = true;
        }
        if (round->struckMember.has_value() && round->strikeShown && !round->strikePresented) {
            round->strikePresented = true;
        }
    }
}

void VornEncounterFlow::observeRanged(std::shared_ptr<const VornRegionalObservation> observation,
                                      VornWorld* source, const VornCamera* view) {
    if (!observation) {
        return;
    }
    const VornWorld& shotWorld = source != nullptr ? *source : world;
    const VornCamera& facing = view != nullptr ? *view : camera;
    const VornRegionalObservation& seen = *observation;

    if (seen.kind == 0) {
        rangedObservation = std::move(observation);
        return;
    }
    if (seen.kind == VornRegionalObservation::kStrike) {
        if (seen.strikingMonster.has_value() && seen.struckMember.has_value()) {
            const std::uint32_t kind = portraitDamageKind(shooterDamageType(shotWorld, *seen.strikingMonster));
            if (*seen.struckMember < VornScenePresentation::kRosterSize) {
                markPortrait(*seen.struckMember, kind);
            }
        }
        rangedObservation = std::move(observation);
        return;
    }

    const std::uint32_t count = std::min<std::uint32_t>(seen.shotCount, VornRegionalObservation::kShotCapacity);
    if (seen.kind == VornRegionalObservation::kShots) {
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t type = shooterDamageType(shotWorld, seen.shots[i].shooter);
            fmEffect(type < kShotEffect.size() ? kShotEffect[type] : kFallbackShotEffect);
        }
    }

    std::uint32_t picture = kPlainPicture;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t type = shooterDamageType(shotWorld, seen.shots[i].shooter);
        if (type >= kShotPicture.size()) {
            throw std::invalid_argument("Unsupported monster projectile damage type");
        }
        if (picture == kPlainPicture) {
            picture = kShotPicture[type];
        }
    }

    std::vector<VornProjectileAppearance> inward;
    for (std::uint32_t i = 0; i < count; ++i) {
        const VornRegionalRangedShot& shot = seen.shots[i];
        if (shot.direction != static_cast<std::uint8_t>(facing.facing) || shot.distance < 1 ||
            shot.distance > kMaxShotDistance || inward.size() >= kInwardLanes) {
            continue;
        }
        VornProjectileAppearance projectile;
        projectile.alternate = kInward;
        projectile.row = shot.distance - 1;
        projectile.column = static_cast<std::uint32_t>(inward.size());
        projectile.endRow = static_cast<std::int32_t>(shot.distance);
        projectile.shooter = shot.shooter;
        projectile.resource = picture;
        projectile.visible = true;
        inward.push_back(projectile);
    }
    rangedObservation = std::move(observation);
    projectiles = std::move(inward);
    projectileDeadline = 0;
}

}  // namespace kestrin
