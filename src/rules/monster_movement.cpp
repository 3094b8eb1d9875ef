// The movement step of the monsters near the party: two passes over the 7 by
// 7 square around it, north row first and west to east within a row; each
// actor moves at most once, one cell towards the party, first across the
// party's line of sight, then along it, at most three monsters to a cell.
#include <stdexcept>

#include "rules/actor_approach.h"

namespace kestrin {
namespace {

// Moves monsters on a copy of the actor list, so the caller's list stays as it was even when a
// step throws. moveWithContext checks its input and the switches, then has MovementStep visit the
// cells around the party and give each actor found there a turn. A turn first filters the actor,
// then calls the observer if there is one, and last asks the terrain predicate about one or two
// steps. The occupancy grid and the moved flags are shared by all turns, so later actors meet the
// crowding that earlier moves left behind.
constexpr int kReach = 3;
constexpr std::uint32_t kCellCapacity = 3;
constexpr std::int32_t kMoveGrid = 32;

struct MoveStep {
    int dx = 0;
    int dy = 0;
};

int signOf(std::int64_t value) {
    return value > 0 ? 1 : (value < 0 ? -1 : 0);
}

bool movementOnGrid(std::int64_t x, std::int64_t y) {
    return x >= 0 && x < kMoveGrid && y >= 0 && y < kMoveGrid;
}

// Row-major index: (5, 2) gives 2 * 32 + 5 = 69. There is no range check here, so callers test
// movementOnGrid first.
std::size_t gridIndex(std::int64_t x, std::int64_t y) {
    return static_cast<std::size_t>(y * kMoveGrid + x);
}

// Held statuses keep a monster in place; any other non-zero status is one no
// rule knows.
bool heldStatus(VornActorStatus status) {
    const auto value = static_cast<std::uint32_t>(status);
    return value >= 2 && value <= 5;
}

// Any answer other than Open or Closed ends the whole movement step with an exception, not just
// this actor's turn.
VornMonsterTerrain askTerrain(const VornMonsterTerrainPredicate& terrain, const VornActor& actor, MoveStep step) {
    const VornMonsterTerrain answer = terrain(actor, actor.x + step.dx, actor.y + step.dy);
    if (answer != VornMonsterTerrain::Open && answer != VornMonsterTerrain::Closed) {
        throw std::invalid_argument("unsupported monster terrain");
    }
    return answer;
}

class MovementStep {
public:
    MovementStep(std::vector<VornActor>& actors, const VornCamera& camera, const VornMonsterTerrainPredicate& terrain,
                 const VornActorOpportunityObserver& observer, const VornActorOpportunityContext& context,
                 const std::vector<VornActor>& original)
        : actors_(actors),
          camera_(camera),
          terrain_(terrain),
          observer_(observer),
          context_(context),
          grid_(VornActorApproach::occupancy(original)) {}

    void run() {
        for (int pass = 0; pass < 2; ++pass) {
            for (int dy = kReach; dy >= -kReach; --dy) {
                for (int dx = -kReach; dx <= kReach; ++dx) {
                    visitCell(std::int64_t{camera_.x} + dx, std::int64_t{camera_.y} + dy);
                }
            }
        }
    }

private:
    // Compares current positions, so an actor that has stepped into a cell visited later is found
    // again, and only its moved flag stops a second step. Actors sharing a cell take their turns
    // in list order.
    void visitCell(std::int64_t x, std::int64_t y) {
        for (std::size_t i = 0; i < actors_.size(); ++i) {
            if (actors_[i].x == x && actors_[i].y == y) {
                takeTurn(i);
            }
        }
    }

    bool passedOver(std::size_t i) const {
        const VornActor& actor = actors_[i];
        // With allActors set, unalerted monsters also act and those not live are skipped. Without
        // it only alerted ones act, and an alerted, unaffected actor that is not live passes this
        // filter and makes checkMovable throw.
        if ((context_.allActors && actor.life != VornActor::kLive) || (!actor.alerted && !context_.allActors) ||
            moved_[i]) {
            return true;
        }
        if (actor.condition != VornActorStatus::Unaffected) {
            if (!heldStatus(actor.condition)) {
                throw std::invalid_argument("unsupported relevant actor status");
            }
            return true;
        }
        return false;
    }

    void checkMovable(const VornActor& actor) const {
        // Monsters with a ranged value are accepted only when an observer is present.
        const bool movable = movementOnGrid(actor.x, actor.y) && actor.life == VornActor::kLive && actor.record &&
                             actor.record->baseHp() != 0 && (observer_ || actor.record->ranged() == 0);
        if (!movable) {
            throw std::invalid_argument("unsupported relevant actor movement");
        }
    }

    void takeTurn(std::size_t i) {
        if (passedOver(i)) {
            return;
        }
        // Runs before the step, so the observer sees the actor where it stands now. An actor that
        // could not move in the first pass is observed again in the second.
        if (observer_) {
            observer_(actors_, i);
        }
        VornActor& actor = actors_[i];
        checkMovable(actor);

        // With the party at (10, 10) and the actor at (12, 7), column is one step west and row one
        // step north. Facing north the actor tries (11, 7) first; facing east it tries (12, 8).
        const MoveStep column{signOf(std::int64_t{camera_.x} - actor.x), 0};
        const MoveStep row{0, signOf(std::int64_t{camera_.y} - actor.y)};
        MoveStep across = column;
        MoveStep along = row;
        // On a shared row or column both choices become the one useful step. In the party's own
        // cell both are zero, and an accepted step changes nothing but the moved flag.
        if (column.dx == 0) {
            across = along = row;
        } else if (row.dy == 0) {
            across = along = column;
        }
        const bool facingNorthOrSouth = camera_.facing == VornDirection::North || camera_.facing == VornDirection::South;
        const MoveStep first = facingNorthOrSouth ? across : along;
        const MoveStep second = facingNorthOrSouth ? along : across;

        // The second step is tried only when terrain closes the first. An open but crowded first
        // cell ends the turn.
        if (askTerrain(terrain_, actor, first) == VornMonsterTerrain::Open) {
            tryStep(i, first);
        } else if (askTerrain(terrain_, actor, second) == VornMonsterTerrain::Open) {
            tryStep(i, second);
        }
    }

    // A step blocked by crowding or the grid's edge leaves the actor where it
    // is, free to try again in the second pass.
    void tryStep(std::size_t i, MoveStep step) {
        VornActor& actor = actors_[i];
        const std::int64_t toX = std::int64_t{actor.x} + step.dx;
        const std::int64_t toY = std::int64_t{actor.y} + step.dy;
        // The grid test must come first, as it guards the index. A cell holding two still takes a
        // third; one holding three refuses.
        if (!movementOnGrid(toX, toY) || grid_[gridIndex(toX, toY)] >= kCellCapacity) {
            return;
        }
        ++grid_[gridIndex(toX, toY)];
        --grid_[gridIndex(actor.x, actor.y)];
        actor.x = static_cast<std::int32_t>(toX);
        actor.y = static_cast<std::int32_t>(toY);
        moved_[i] = true;
    }

    std::vector<VornActor>& actors_;
    const VornCamera& camera_;
    const VornMonsterTerrainPredicate& terrain_;
    const VornActorOpportunityObserver& observer_;
    const VornActorOpportunityContext& context_;
    VornActorOccupancy grid_;
    // Indexed like actors_, so the list must not be longer than kMaxActors.
    std::array<bool, VornActorApproach::kMaxActors> moved_{};
};

}  // namespace

std::vector<VornActor> VornActorApproach::moveWithContext(const std::vector<VornActor>& actors,
                                                          const VornCamera& camera,
                                                          const VornMonsterTerrainPredicate& terrain, bool enabled,
                                                          const VornActorOpportunityObserver& observer,
                                                          const VornActorOpportunityContext& context) {
    bounded(actors, camera);
    std::vector<VornActor> result = actors;
    // Switched-off movement returns the plain copy before the predicate is checked, so a missing
    // predicate matters only when monsters would move.
    if (!enabled || !context.monstersMove || context.suppressed) {
        return result;
    }
    if (!terrain) {
        throw std::invalid_argument("missing monster terrain predicate");
    }
    MovementStep(result, camera, terrain, observer, context, actors).run();
    return result;
}

std::vector<VornActor> VornActorApproach::move(const std::vector<VornActor>& actors, const VornCamera& camera,
                                               const VornMonsterTerrainPredicate& terrain, bool enabled,
                                               const VornActorOpportunityObserver& observer,
                                               const VornActorOpportunityContext& context) {
    return moveWithContext(actors, camera, terrain, enabled, observer, context);
}

std::vector<VornActor> VornActorApproach::move(const std::vector<VornActor>& actors, const VornCamera& camera,
                                               const VornMonsterTerrainPredicate& terrain, bool enabled,
                                               const VornActorOpportunityObserver& observer) {
    return moveWithContext(actors, camera, terrain, enabled, observer, VornActorOpportunityContext{});
}

// The empty observer means that a ranged monster whose turn comes makes the step throw.
std::vector<VornActor> VornActorApproach::move(const std::vector<VornActor>& actors, const VornCamera& camera,
                                               const VornMonsterTerrainPredicate& terrain, bool enabled) {
    return moveWithContext(actors, camera, terrain, enabled, {}, VornActorOpportunityContext{});
}

}  // namespace kestrin
