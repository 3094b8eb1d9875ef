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
#include <memory>
#include <optional>
#include <vector>

#include "formats/map_loader.h"
#include "model/journey_random_state.h"
#include "model/world_flags.h"
#include "model/world_identity.h"
#include "model/world_state.h"
#include "rules/bank.h"
#include "rules/purse.h"
#include "rules/monster_catalog.h"
#include "rules/regional_actor.h"

namespace kestrin {

class VornGameFlags;
class VornPartyState;
class VornRegionalActionCandidate;
struct VornRegionalObservation;
class VornWorld;
struct VornCharacter;
struct VornEventFile;
struct VornGameplayContext;
struct VornTerrainArrival;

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

// Why an approach stopped.
enum class VornEncounterStop : std::uint32_t {
    None = 0,
    Ended = 3,        // the compact step ended the approach without carrying the step out
    Failed = 4,       // a guarded step failed with an error
    FlowEnded = 5,    // the exploration flow ended the journey
    Exhausted = 6,    // the approach revision is spent
    NobodyActs = 9,   // no party member is able to act
};

// The party action of one step.
enum class VornEncounterAction : std::uint32_t {
    Forward = 0,
    Back = 1,
    TurnLeft = 2,
    TurnRight = 3,
    Wait = 4,
    Pulse = 5,  // no party action
    StrafeLeft = 6,
    StrafeRight = 7,
};

// The approach of one journey: which world, party and camera the monsters'
// approach belongs to, the world revision it has seen, and whether it ended.
// The world names its owner; every store is watched.
class VornEncounterState {
public:
    VornMutable<VornWorld*> world;  // not owned; empty before a start
    VornMutable<VornPartyState*> party;
    VornMutable<VornCamera*> camera;
    VornMutable<std::uint64_t> revision;     // equal to the world's approach revision between steps
    VornMutable<std::uint32_t> pendingSteps;  // pulses owed before the monsters act on their own, 0..3
    VornMutable<std::uint32_t> engagement;    // 0 none, 1 contact, 2 stopped
    VornMutable<VornEncounterStop> cause;

    bool operator==(const VornEncounterState&) const = default;
};

// The outcome of an approach operation.
struct VornEncounterResult {
    // 0 started, 1 party action done, 2 party action blocked, 3 pulse done,
    // 4 continuation pending (call again), 5 contact, 6 refused with nothing
    // changed, 7 stale, 8 already engaged, 9 stopped.
    static constexpr std::uint32_t kStarted = 0;
    static constexpr std::uint32_t kActionDone = 1;
    static constexpr std::uint32_t kBlocked = 2;
    static constexpr std::uint32_t kPulseDone = 3;
    static constexpr std::uint32_t kPending = 4;
    static constexpr std::uint32_t kContact = 5;
    static constexpr std::uint32_t kRefused = 6;
    static constexpr std::uint32_t kStale = 7;
    static constexpr std::uint32_t kEngaged = 8;
    static constexpr std::uint32_t kStopped = 9;
    static constexpr std::uint32_t kNoTerrainEffect = 7;

    std::uint32_t kind = kRefused;
    VornEncounterStop stopCause = VornEncounterStop::None;
    std::uint64_t revision = 0;  // the world's approach revision after the operation
    std::uint32_t opportunityRounds = 0;
    std::uint8_t automaticEvent = 0;
    std::uint8_t unrestedDay = 0;
    std::shared_ptr<const VornTerrainArrival> arrival;  // a fall
    const char* notice = nullptr;                       // a static refusal text
    std::uint32_t terrainEffect = kNoTerrainEffect;     // 0 or 1 from a step
    std::optional<VornMonsterIdentity> carriedMonster;  // left empty by every producer here
    std::uint64_t carriedValue = 0;
    VornActorView view;
    std::shared_ptr<const VornRegionalObservation> observation;  // shots to present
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

    // The approach's state, stop, compact step and validations
    // (encounter_state.cpp). They read and write the world's approach members
    // and the given state and keep nothing of their own.

    // A refused result (kind 6) at the world's approach revision.
    static VornEncounterResult defaultResult(const VornWorld& world);
    // The world's journey holds this approach: both approach flags set, the
    // state names these owners at the world's revision, and it is engaged
    // exactly when the world is.
    static bool authoritative(const VornWorld& world, const VornPartyState& party, const VornCamera& camera,
                              const VornEncounterState& state);
    // Ends the approach with the cause (kind 9), or says why not (6, 7, 8).
    static VornEncounterResult stop(VornWorld& world, VornEncounterState& state, VornEncounterStop cause) noexcept;
    // The compact step: checks the approach and its domain, then ends it
    // (cause 3, or 4 when a check failed with anything but an invalid
    // argument); it never moves monsters or the party. Never throws.
    static VornEncounterResult transition(VornWorld& world, VornPartyState& party, VornCamera& camera,
                                          VornEncounterState& state, VornEncounterAction action,
                                          const VornEventFile& events, bool fromPulse) noexcept;
    static VornEncounterResult action(VornWorld& world, VornPartyState& party, VornCamera& camera,
                                      VornEncounterState& state, VornEncounterAction action,
                                      const VornEventFile& events) noexcept;
    static VornEncounterResult pulse(VornWorld& world, VornPartyState& party, VornCamera& camera,
                                     VornEncounterState& state, const VornEventFile& events) noexcept;
    // std::invalid_argument "Unsupported regional context", the journey
    // party's and the environment's errors.
    static void validateDomain(VornWorld& world, const VornPartyState& party, const VornGameplayContext& context,
                               const std::vector<VornActor>& actors, const VornEventFile& events);
    // The actors of the events' map: an indoor map's through the world's
    // indoor validation ("Absent Event resource has records" first), the
    // region's as the regional actors ("Regional event topology changed",
    // "Regional geometry flags changed", the invariant's and the regional
    // actor validation's errors). Without a catalogue the world's catalogue
    // of the region's monster side is used.
    static void validateEnvironment(VornWorld& world, const std::vector<VornActor>& actors,
                                    const VornEventFile& events, const std::vector<VornMonsterRecord>* catalogue);
    // Copies a prepared character's injuries into the live one with watched
    // stores: hit and spell points, temporary age, conditions and the four
    // packs. For the regional step's publication.
    static void publishInjured(VornCharacter& live, const VornCharacter& prepared);

    // The regional step (regional_action.cpp): one party action, or a pulse
    // without one, with all its consequences, prepared as a candidate in the
    // continuation slot and serviced over as many calls as its draws and
    // presentations need (kind 4: call again without an action). A refusal
    // (kind 6) changes nothing; a failure stops the approach (cause 4) while
    // the owning flow still admits the call, else returns kind 7. Never
    // throws.
    using RegionalEventsLoader = std::function<VornEventFile(VornMapIdentity)>;
    static VornEncounterResult regionalTransition(VornWorld& world, VornPartyState& party, VornCamera& camera,
                                                  VornEncounterState& state, VornEventFile& events,
                                                  std::optional<VornEncounterAction> action,
                                                  std::unique_ptr<VornRegionalActionCandidate>& continuation,
                                                  const RegionalEventsLoader& loadEvents,
                                                  const std::function<void(std::uint32_t)>& playEffect,
                                                  const std::function<void()>& footstep,
                                                  const std::function<bool()>& doorPauseOver,
                                                  VornGameFlags& flags) noexcept;

    // The journey start (approach_start.cpp): one transaction that checks the
    // owners are fresh, prepares the party, the merchant stock, the actors
    // and the map table on copies, lets the publication callback refuse them,
    // and only then publishes them and installs the approach at revision 1.
    // Every check throws std::invalid_argument with its message before
    // anything live changes; the callback's error passes through unchanged.

    // Called once with the prepared party, the regional actors, the journey
    // random state, the prepared map table and the catalogue; may throw.
    using StartPublication =
        std::function<void(const VornPartyState&, const std::vector<VornActor>&,
                           const std::optional<VornJourneyRandomState>&, const VornMapTable&,
                           const std::vector<VornMonsterRecord>&)>;
    using JourneyPublication = std::function<void(const VornPartyState&, const std::vector<VornActor>&,
                                                  const std::optional<VornJourneyRandomState>&)>;

    // `chr` is the 30-record character file. A new-game start
    // (`regionalStart` false) begins in the start town; a regional start on
    // the regional map or at the fixture camera. Returns kind 0.
    static VornEncounterResult initializeStart(
        VornWorld& world, VornPartyState& party, VornCamera& camera, VornEncounterState& state,
        const std::vector<std::uint8_t>& chr, const VornGameplayContext& context,
        const std::vector<VornMonsterRecord>& catalogue, const VornEventFile& startEvents,
        const VornEventFile& regionalEvents, std::uint32_t seed, const std::optional<VornPurse>& purse,
        const std::optional<VornBankBalances>& bank, bool regionalStart,
        const std::optional<VornWorldFlags>& worldFlags, const StartPublication& publish,
        const std::optional<VornCamera>& fixtureCamera);
    // The regional start with `events` as both event files and the party's
    // own world flags, at the fixture camera when one is given. Without bank
    // balances, or without purse and bank, the start's economy check refuses.
    static VornEncounterResult initializeJourney(VornWorld& world, VornPartyState& party, VornCamera& camera,
                                                 VornEncounterState& state, const std::vector<std::uint8_t>& chr,
                                                 const VornGameplayContext& context,
                                                 const std::vector<VornMonsterRecord>& catalogue,
                                                 const VornEventFile& events, std::uint32_t seed,
                                                 const std::optional<VornPurse>& purse = std::nullopt,
                                                 const std::optional<VornBankBalances>& bank = std::nullopt,
                                                 const JourneyPublication& journeyPublish = {},
                                                 const std::optional<VornCamera>& fixtureCamera = std::nullopt);
};

}  // namespace kestrin
