// The barrier rules: which face the party bashes or unlocks, who is hurt,
// what must be rolled and what the wall becomes.
#include "flow/actions/barrier_rules.h"

#include <array>
#include <limits>
#include <stdexcept>

#include "model/character_rules.h"
#include "model/world.h"
#include "rules/combat_rules.h"

namespace kestrin {

namespace {

// Works out one bash or unlock on copies of the party's lanes, inputs and camera. The constructor
// reads the face ahead and either ends the attempt or leaves a stage for `service`, which moves
// through the stages while the draw has budget and can be called again to resume. A locked face
// waits at `kAwaitingActor` until the caller sets the actor and moves the stage on. From there the
// trap check, injury and pause lead to the unlock roll, while a bash has a single roll. `stage`,
// `finished`, `success` and `newWall` together carry the outcome.
constexpr std::uint32_t kBashEffect = 31;
constexpr std::int32_t kBashInjury = 2;
constexpr std::uint16_t kInvalidCell = 0x8888;
constexpr std::uint8_t kUnlockedCellBit = 0x80;
constexpr std::size_t kWallNoPass = 0;
constexpr std::size_t kUnlockDifficulty = 2;
constexpr std::size_t kGrateDifficulty = 5;
constexpr std::size_t kWallDifficulty = 6;
constexpr std::uint32_t kGrate = 9;
constexpr std::uint32_t kBashedWall = 3;
constexpr std::int32_t kLogicalMapEdge = 31;
constexpr std::uint8_t kUmbraneBarredWallKind = 2;
constexpr unsigned kMightAttribute = 0;
constexpr std::size_t kBashers = 2;

// The facing's step in (x, y): north, east, south, west.
constexpr std::array<std::array<std::int32_t, 2>, 4> kFacingStep{{{0, 1}, {1, 0}, {0, -1}, {-1, 0}}};

// Only the low byte of a map difficulty counts: -1 is 255.
std::int32_t lowByte(std::int32_t value) {
    // The mask gives 0 to 255 for every input, so 300 becomes 44.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value) & 0xFFu);
}

// What an unlock turns the face into; 0 when nothing can be unlocked.
std::uint32_t unlockedWall(std::uint32_t face) {
    // The faces form two pairs, 1 with 13 and 6 with 9, so applying this twice gives back the
    // starting face.
    switch (face) {
    case 1:
        return 13;
    case 6:
        return 9;
    case 9:
        return 6;
    case 13:
        return 1;
    default:
        return 0;
    }
}

}  // namespace

VornBarrierCandidate::VornBarrierCandidate(VornWorld& world, const VornCamera& at,
                                           const VornPartyLanes<VornCharacter>& members,
                                           const VornPartyLanes<VornCombatInputs>& memberInputs,
                                           const VornJourneyRandomState& state, const VornGameplayContext& context,
                                           bool bashing, const std::function<void(unsigned)>& effect)
    : lanes(members), inputs(memberInputs), random(state), camera(at), year(context.year.get()), bash(bashing) {
    const auto facing = static_cast<std::uint32_t>(camera.facing);
    // The facing indexes the four-entry step table and the cell's walls, so it must be checked
    // before either is read.
    if (facing > 3) {
        throw std::invalid_argument("Invalid barrier facing");
    }
    const std::optional<VornCellSample> cell = world.sampleCell(camera.map, camera.x, camera.y);
    if (!cell.has_value() || cell->cell == nullptr) {
        throw std::invalid_argument("Barrier camera cell is absent");
    }
    const VornMapGeometry& geometry = world.map(camera.map).geometry;
    // Outdoors there is no face to test: a bash ends as applicable but without success, an unlock
    // as not applicable. `stage` keeps its default `kDone`.
    if (geometry.outdoor()) {
        finished = true;
        applicable = bash;
        return;
    }
    const auto* walls = std::get_if<VornIndoorWalls>(&cell->cell->walls);
    // A cell without indoor walls counts as face 0.
    faceWall = walls != nullptr ? (*walls)[camera.facing] : 0;
    const bool unlockedCell = (cell->cell->rawFlags & kUnlockedCellBit) != 0;
    if (bash) {
        constructBash(world, static_cast<std::uint32_t>(geometry.difficulties[kWallNoPass]),
                      geometry.difficulties[kGrateDifficulty], geometry.difficulties[kWallDifficulty], effect);
    } else {
        constructUnlock(unlockedCell,
                        camera.map.side == VornSide::Umbrane && geometry.wallKind == kUmbraneBarredWallKind,
                        geometry.difficulties[kUnlockDifficulty], geometry.trapDamage);
    }
    // Attempts that ended without a result have `newWall` at 0 and need no protection. A pending
    // roll or an immediate success gets it here, before `service` could build the trap from it.
    if (newWall != 0 && (stage != kDone || success)) {
        fillProtection(context);
    }
}

void VornBarrierCandidate::fillProtection(const VornGameplayContext& context) {
    protection.fire = context.lightResistances[2];
    protection.electrical = context.lightResistances[3];
    protection.cold = context.lightResistances[4];
    protection.poison = context.lightResistances[5];
    protection.powerShield = context.effects[6];
    protection.bless = context.effects[5];
}

void VornBarrierCandidate::constructBash(VornWorld& world, std::uint32_t wallNoPass, std::int32_t grate,
                                         std::int32_t wall, const std::function<void(unsigned)>& effect) {
    applicable = true;
    // Facing 1 from (30, 5) looks at (31, 5); from (31, 5) it gives x 32, which is past the last
    // logical column.
    const auto& step = kFacingStep[static_cast<std::size_t>(camera.facing)];
    const std::int32_t aheadX = camera.x + step[0];
    const std::int32_t aheadY = camera.y + step[1];
    // The limit itself is already solid: with a limit of 6, faces 0 to 5 are walked through and 6
    // is struck. Walking costs no injury and needs no roll.
    if (faceWall < wallNoPass) {
        // An open face: the bash walks through it.
        if (aheadX < 0 || aheadX > kLogicalMapEdge || aheadY < 0 || aheadY > kLogicalMapEdge ||
            !world.sampleCell(camera.map, aheadX, aheadY).has_value()) {
            throw std::invalid_argument("Bash movement leaves logical map");
        }
        camera.x = aheadX;
        camera.y = aheadY;
        moved = true;
        finished = true;
        return;
    }
    vornEmitFmEffect(effect, kBashEffect);
    std::size_t bashers = 0;
    // Takes the first two members in lane order who can act. If lane 0 cannot act but 1 and 2 can,
    // `actor` is 1 and `actorMask` is 6. Each is injured now, before the roll, so a failed bash
    // hurts as well.
    for (std::size_t lane = 0; lane < lanes.count && bashers < kBashers; ++lane) {
        VornCharacter& member = lanes.at(lane);
        if (!member.canAct()) {
            continue;
        }
        if (bashers == 0) {
            actor = static_cast<std::uint32_t>(lane);
        }
        actorMask |= 1u << lane;
        ++bashers;
        vornApplyPhysicalInjury(member, kBashInjury, year, effect);
    }
    if (bashers == 0) {
        throw std::invalid_argument("No member can Bash");
    }
    const std::optional<VornCellSample> ahead = world.sampleCell(camera.map, aheadX, aheadY);
    // These faces and cells cannot be broken. The injuries already applied stand, but the attempt
    // ends without a roll and `newWall` stays 0.
    if (!ahead.has_value() || ahead->cell == nullptr || ahead->cell->rawWalls == kInvalidCell || faceWall == 7 ||
        faceWall == 14 || faceWall == 15) {
        finished = true;
        return;
    }
    difficulty = lowByte(faceWall == kGrate ? grate : wall);
    newWall = kBashedWall;
    stage = kBashRoll;
}

void VornBarrierCandidate::constructUnlock(bool unlockedCell, bool umbraneWallKind2, std::int32_t unlockDifficulty,
                                           std::uint8_t trapByte) {
    // Set provisionally. Each refusal below puts it back to 0, because the constructor takes a
    // nonzero value as a sign that the attempt goes on.
    newWall = unlockedWall(faceWall);
    if (newWall == 0) {
        finished = true;
        return;
    }
    difficulty = lowByte(unlockDifficulty);
    trapDamage = trapByte;
    switch (faceWall) {
    case 1:
        // Face 1 becomes 13 only in a cell that carries the unlocked bit; elsewhere the attempt
        // ends as not applicable.
        if (!unlockedCell) {
            newWall = 0;
            finished = true;
            return;
        }
        succeedAtOnce();
        return;
    case 6:
        if (umbraneWallKind2) {
            newWall = 0;
            finished = true;
            return;
        }
        succeedAtOnce();
        return;
    default:  // 9 and 13
        // A cell already marked unlocked skips the choice of member, the trap and the roll.
        if (unlockedCell) {
            succeedAtOnce();
            return;
        }
        applicable = true;
        awaitingActor = true;
        stage = kAwaitingActor;
        return;
    }
}

// Setting `finished` here lets `service` return at once without a draw. No experience is added on
// this path, since only the unlock roll grants it.
void VornBarrierCandidate::succeedAtOnce() {
    stage = kDone;
    success = true;
    finished = true;
    applicable = true;
    awaitingActor = false;
}

bool VornBarrierCandidate::service(VornConsequenceDraw& draw) {
    if (finished) {
        return true;
    }
    // A step whose draw yields nothing leaves the stage unchanged, so the next call repeats it.
    // Stages without a draw of their own still need budget left to be entered.
    while (stage != kDone && draw.budget != 0) {
        if (!step(draw)) {
            break;
        }
    }
    finished = stage == kDone;
    return finished;
}

bool VornBarrierCandidate::step(VornConsequenceDraw& draw) {
    switch (stage) {
    // No step leaves this stage; the caller has to change it.
    case kAwaitingActor:
        return false;
    case kTrapCheck: {
        const std::optional<std::uint32_t> roll = draw.draw(1, 4);
        if (!roll.has_value()) {
            return false;
        }
        // A 1 springs the trap; other rolls go straight to the unlock roll.
        stage = *roll == 1 ? kTrapSetup : kUnlockRoll;
        return true;
    }
    case kTrapSetup: {
        const std::optional<std::uint32_t> type = draw.draw(0, 6);
        if (!type.has_value()) {
            return false;
        }
        // The mask limits the trap to the chosen member: actor 2 gives mask 4.
        trap.emplace(lanes, inputs, static_cast<std::int32_t>(trapDamage), static_cast<VornDamageType>(*type), year,
                     1u << actor, protection);
        trap->presentEachHit = pauseAfterTrap;
        stage = kTrapInjury;
        return true;
    }
    case kTrapInjury:
        if (!trap->service(draw)) {
            return false;
        }
        // The injured members must be copied back before the unlock roll, which reads the actor
        // from `lanes`.
        lanes.setCount(trap->memberCount);
        std::copy_n(trap->members.begin(), trap->memberCount, lanes.lanes.begin());
        actorMask = 1u << actor;
        markerCode = vornBarrierMarkerCode(trap->damageType);
        stage = kTrapPause;
        return true;
    case kTrapPause:
        // `trapWaiting` tells the caller that the injury is to be shown; the stage moves on only
        // after `trapShown` is set from outside.
        if (pauseAfterTrap && !trapShown) {
            trapWaiting = true;
            return false;
        }
        trapWaiting = false;
        stage = kUnlockRoll;
        return true;
    case kUnlockRoll: {
        const std::optional<std::uint32_t> roll = draw.draw(1, 20);
        if (!roll.has_value()) {
            return false;
        }
        const VornCharacter& member = lanes.at(actor);
        // Reaching the difficulty is enough: thievery 12 with a roll of 8 opens a lock of 20.
        success = VornCharacterRules::thievery(member) + static_cast<std::int64_t>(*roll) >= difficulty;
        if (success) {
            VornCombatInputs& gained = inputs.at(actor);
            // Difficulty times level is the reward, so a lock of 20 gives a level 5 member 100
            // points. The sum is formed in 64 bits and checked before the store, so an overflow
            // leaves the old experience in place.
            const std::int64_t experience = static_cast<std::int64_t>(gained.experience.get()) +
                                            static_cast<std::int64_t>(difficulty) * member.currentLevel();
            if (experience > std::numeric_limits<std::uint32_t>::max()) {
                throw std::overflow_error("Unlock XP overflow");
            }
            gained.experience = static_cast<std::uint32_t>(experience);
        }
        stage = kDone;
        return true;
    }
    case kBashRoll: {
        const std::optional<std::uint32_t> roll = draw.draw(1, 30);
        if (!roll.has_value()) {
            return false;
        }
        std::int64_t sum = *roll;
        const VornCharacterRulesContext rules{static_cast<std::int32_t>(year), 0};
        // Testing the mask first keeps `at` away from inactive lanes, where it would throw. Both
        // bashers add their might to one roll: 17 with mights 15 and 18 makes 50, which breaks a
        // wall of difficulty 50.
        for (std::size_t lane = 0; lane < VornPartyLanes<VornCharacter>::kLanes; ++lane) {
            if ((actorMask & (1u << lane)) != 0) {
                sum += VornCharacterRules::sheetStat(lanes.at(lane), &inputs.at(lane), kMightAttribute, rules, false);
            }
        }
        success = sum >= difficulty;
        stage = kDone;
        return true;
    }
    // An unknown stage ends the attempt, so the loop in `service` cannot spin on it.
    default:
        stage = kDone;
        return true;
    }
}

// As the monsters' strikes mark the portraits.
std::uint32_t vornBarrierMarkerCode(VornDamageType type) {
    // Type 1 takes marker 6, and types 2 to 6 take one less than their own number.
    static constexpr std::array<std::uint32_t, 7> kMarker{0, 6, 1, 2, 3, 4, 5};
    const auto index = static_cast<std::size_t>(type);
    return index < kMarker.size() ? kMarker[index] : 0;
}

}  // namespace kestrin
