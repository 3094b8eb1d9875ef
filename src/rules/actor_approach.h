// The rules of a map's regional actors around the party: building them from
// the map's object file and the monster catalogue, the classification into the
// 26 monster positions of the first-person view, the per-cell occupancy, the
// danger sense, and the movement step in which monsters near the party close
// in by one cell. Everything works on an actor vector passed in and keeps no
// state; the callers publish what a step returns.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "formats/map_loader.h"
#include "model/world_identity.h"
#include "rules/monster_catalog.h"
#include "rules/regional_actor.h"

namespace kestrin {

// The monsters before the party. Slots 0..2 are the party's own cell (the
// contact slots); `inView` and `range` are indexed by actor.
struct VornActorView {
    static constexpr std::size_t kSlots = 26;
    static constexpr std::size_t kActors = 107;

    std::array<std::optional<VornMonsterIdentity>, kSlots> slots{};
    std::array<bool, kActors> inView{};
    // 0 own cell, 1 one ahead, 2 one ahead and one left, 3 one ahead and one
    // right, 4 any farther cell of the view.
    std::array<std::optional<std::uint32_t>, kActors> range{};

    bool operator==(const VornActorView&) const = default;
};

// Live monsters with a record per cell of the 32 by 32 grid, index y * 32 + x.
using VornActorOccupancy = std::array<std::uint32_t, 32 * 32>;

// A terrain predicate's answer for an actor and a target cell.
enum class VornMonsterTerrain : std::uint32_t {
    Open = 0,
    Closed = 1,
    Unsupported = 2,  // the question cannot be answered: an error for the caller
};

using VornMonsterTerrainPredicate = std::function<VornMonsterTerrain(const VornActor&, int x, int y)>;
// Called with the vector being built and the index of the actor about to
// move; it offers a monster that can shoot its opportunity first.
using VornActorOpportunityObserver = std::function<void(const std::vector<VornActor>&, std::uint64_t index)>;

struct VornActorOpportunityContext {
    bool allActors = false;    // every live actor near the party moves, active or not
    bool monstersMove = true;  // monsters may move on this step
    bool suppressed = false;   // no monster moves on this step

    bool operator==(const VornActorOpportunityContext&) const = default;
};

class VornActorApproach {
public:
    // A map carries at most this many monsters.
    static constexpr std::size_t kMaxActors = 107;
    // The catalogue holds at most this many records.
    static constexpr std::size_t kMaxRecords = 1092;

    // The map's actors, fresh from its object file, in placement order.
    // Throws std::invalid_argument "missing original monster MOB", "monster
    // simulation capacity exceeded", "invalid monster statistics count" or
    // "missing monster type statistics".
    static std::vector<VornActor> actorsFromResources(const VornObjectFile& objectFile,
                                                      const std::vector<VornMonsterRecord>& records);
    // The actor of placement `index` of the map's object file, with its
    // species' record when it names one (null: none). Never throws.
    static VornActor actorFromPlacement(VornMapIdentity map, std::size_t index, const VornMapEntity& placement,
                                        const VornMonsterRecord* record);

    // The invariant every classification, movement and environment check
    // makes first. Throws std::invalid_argument "monster simulation capacity
    // exceeded", "invalid actor camera" (facing above 3 or a cell outside
    // 0..31) or "actor identity/order differs from original record order".
    static void bounded(const std::vector<VornActor>& actors, const VornCamera& camera);

    // Every actor standing in one of the twelve view cells, whatever its
    // lifecycle or status. Fails as bounded.
    static VornActorView classify(const std::vector<VornActor>& actors, const VornCamera& camera);
    // Marks the actors in view active; none becomes inactive.
    static void activate(std::vector<VornActor>& actors, const VornActorView& view);
    // Throws "monster simulation capacity exceeded".
    static VornActorOccupancy occupancy(const std::vector<VornActor>& actors);
    // A live monster within 3 cells on both axes. No invariant check.
    static bool dangerSense(const std::vector<VornActor>& actors, const VornCamera& camera);

    // One movement step: the active (or, with allActors, all live) monsters
    // of the 7 by 7 square around the party step towards it, at most three to
    // a cell. Throws std::invalid_argument (the invariant's messages, "missing
    // monster terrain predicate", "unsupported relevant actor status",
    // "unsupported relevant actor movement", "unsupported monster terrain");
    // the caller's actors are never changed.
    static std::vector<VornActor> moveWithContext(const std::vector<VornActor>& actors, const VornCamera& camera,
                                                  const VornMonsterTerrainPredicate& terrain, bool enabled,
                                                  const VornActorOpportunityObserver& observer,
                                                  const VornActorOpportunityContext& context);
    static std::vector<VornActor> move(const std::vector<VornActor>& actors, const VornCamera& camera,
                                       const VornMonsterTerrainPredicate& terrain, bool enabled,
                                       const VornActorOpportunityObserver& observer,
                                       const VornActorOpportunityContext& context);
    static std::vector<VornActor> move(const std::vector<VornActor>& actors, const VornCamera& camera,
                                       const VornMonsterTerrainPredicate& terrain, bool enabled,
                                       const VornActorOpportunityObserver& observer);
    static std::vector<VornActor> move(const std::vector<VornActor>& actors, const VornCamera& camera,
                                       const VornMonsterTerrainPredicate& terrain, bool enabled);
};

}  // namespace kestrin
