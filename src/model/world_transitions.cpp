// Map transitions and arrivals: the detached candidate a change of map is
// prepared on, the check of a destination, loading it with the rules of
// leaving and entering, the main-map rules, the map music and the effects of
// arriving on a cell. The live world is only read here; every change happens
// on the candidate and reaches the live world through publishTransition.
#include <algorithm>
#include <array>
#include <limits>
#include <stdexcept>

#include "formats/map_resources.h"
#include "model/character.h"
#include "model/game_flags.h"
#include "model/party_state.h"
#include "model/world.h"
#include "rules/combat_random.h"
#include "rules/gameplay_context.h"
#include "rules/scripted_rules.h"

namespace kestrin {

namespace {

// Side 0 maps from 100 on are entered by events only as the journey's setup
// map.
constexpr std::uint16_t kTransitionFirstSetupOnlyMap = 100;
// loadEventDestination marks this whole map as explored on every arrival.
constexpr VornMapIdentity kTransitionExploredOnArrival{VornSide::Umbrane, 50};
// leaveMap drops this map's state and its accounted monsters, so the next load finds no actors and
// stages them afresh.
constexpr VornMapIdentity kTransitionArena{VornSide::Hollin, 85};
// The lake: leaving it once its three dragons are gone sets game flag 56,
// entering it then clears the flag.
constexpr VornMapIdentity kTransitionLake{VornSide::Hollin, 15};
constexpr std::int32_t kTransitionLakeFlag = 56;
// The skill that spares the party the desert's time.
constexpr std::size_t kTransitionArrivalSkill = 10;

// Music group by the indoor header's wall kind; outdoor maps use group 0.
constexpr std::array<std::uint8_t, 6> kTransitionMusicGroups{1, 2, 3, 4, 3, 5};
constexpr std::uint8_t kTransitionSongsPerGroup = 7;

// The two maps whose falls land on the other side, as the fall table says.
bool transitionFallCrossesSides(VornMapIdentity map) {
    // For these two maps terrainFallDestination keeps the side the fall rule gives; for the others
    // it puts in the pending side.
    return map.side == VornSide::Umbrane && (map.number == 128 || map.number == 129);
}

// Without staged actors the answer is false: a lake whose monsters are not known does not count as
// cleared.
bool transitionLakeDragonsGone(const VornSessionWorldState& session, VornMapIdentity map) {
    const VornMapState* state = session.maps.find(map);
    return state != nullptr && state->actors.has_value() && vornLakeDragonsGone(*state->actors);
}

}  // namespace

// A candidate carries journey mode 0, so the mode test alone would refuse it; the detached flag
// admits it.
bool VornWorld::admitsEventDestinations() const noexcept {
    return detached || session.journeyMode.get() == 3;
}

// Builds a separate world from the live one's session, loaded maps, presentation and pending
// treasure, so that a transition can fail halfway without touching the live world.
std::unique_ptr<VornWorld> VornWorld::transitionCandidate() const {
    if (!admitsEventDestinations()) {
        throw std::logic_error("Zizezur candidate requires admitted city content");
    }
    // The presentation, seed and all, is copied below: no need to read the
    // operating system's random device for every candidate.
    auto candidate = std::make_unique<VornWorld>(baseMapLoader, baseObjectLoader, [] { return 0u; });
    candidate->session = session;
    // publishTerrainArrival insists on mode 0 together with the detached flag, which is the pair
    // set here.
    candidate->session.journeyMode = 0;
    candidate->detached = true;
    candidate->setupMap = setupMap;
    candidate->mapInputGeneration = mapInputGeneration;
    candidate->pendingSide = pendingSide.get();
    candidate->maps_ = maps_;
    candidate->objectFiles_ = objectFiles_;
    candidate->shareCacheCopies(*this);
    candidate->monsterRecords = monsterRecords;
    candidate->presentation = presentation;
    candidate->mapRuleView = mapRuleView.get();
    // The candidate's own pending treasure starts as the live one; the
    // baseline tells publishTransition whether the candidate changed it.
    candidate->ownStaging.staging = activeStaging->staging;
    // Raised before it is recorded as the baseline below, so both numbers agree at the start and a
    // later raise shows up as a difference.
    ++candidate->ownStaging.revision;
    candidate->stagingSourceRevision = activeStaging->revision;
    candidate->stagingBaseline = activeStaging->staging;
    candidate->stagingBaselineRevision = candidate->ownStaging.revision;
    return candidate;
}

// Checks run from cheap to costly: identity, admission, map, object file, cell. A refusal comes
// back as status and reason in the target instead of an exception, except that load failures pass
// through when event destinations are not admitted.
VornTransitionTarget VornWorld::prepareEventTransition(const VornCamera& destination, bool toRunDestination) {
    VornTransitionTarget target;
    target.destination = VornCamera(destination.map, destination.x, destination.y, destination.facing);
    // Works on the target by reference and returns a copy, so a folder fault noted by a failed
    // load goes out with the refusal.
    const auto refuse = [&target](const char* reason) {
        target.status = VornTransitionTarget::kUnsupported;
        target.reason = reason;
        return target;
    };
    const VornMapIdentity identity = destination.map;
    const bool admitted = admitsEventDestinations();
    if (identity.number == 0 || static_cast<std::uint8_t>(identity.side) >= 2) {
        return refuse("Destination map is not supported yet");
    }
    // Hollin 99 passes; Hollin 120 passes only while the setup map is Hollin 120 itself. Without
    // admission this test is skipped.
    if (identity.side == VornSide::Hollin && admitted && identity.number >= kTransitionFirstSetupOnlyMap &&
        !(setupMap.has_value() && *setupMap == identity)) {
        return refuse("Destination map is not supported yet");
    }
    // Resources that fail to load refuse an event's destination; elsewhere
    // the failure is the caller's to see.
    const auto loadable = [admitted, &target](const auto& load) {
        // Only runtime errors become refusals; a logic error still reaches the caller.
        try {
            load();
        } catch (const std::runtime_error& e) {
            if (!admitted) {
                throw;
            }
            if (const VornGameFolderFault* fault = vornGameFolderFault(e)) target.folderFault = *fault;
            return false;
        }
        return true;
    };
    const VornMap* loaded = nullptr;
    if (!loadable([&] { loaded = &map(identity); })) {
        return refuse("Destination resources are not supported yet");
    }
    // An object file can load without trouble and still be marked as not present, so both outcomes
    // are tested. Hollin destinations skip this step.
    if (admitted && identity.side == VornSide::Umbrane) {
        bool present = false;
        if (!loadable([&] { present = objectFile(identity).present; })) {
            return refuse("Destination resources are not supported yet");
        }
        if (!present) {
            return refuse("Destination main-map MOB is not supported yet");
        }
    }
    // The arrival cell comes from the map's own geometry, so it can be filled in only after the
    // load, and it goes through the same range check as a given cell.
    if (toRunDestination) {
        target.destination.x = static_cast<std::int8_t>(loaded->geometry.arrivalX);
        target.destination.y = static_cast<std::int8_t>(loaded->geometry.arrivalY);
    }
    const std::uint32_t extent = loaded->geometry.outdoor() ? 16 : 32;
    // The unsigned casts turn a negative coordinate into a huge one: -1 becomes 4294967295. One
    // comparison of the larger value thus catches both ends; outdoors 15 passes and 16 does not.
    const auto far = std::max(static_cast<std::uint32_t>(target.destination.x),
                              static_cast<std::uint32_t>(target.destination.y));
    if (static_cast<std::uint8_t>(target.destination.facing) > 3 || far >= extent) {
        return refuse("Destination has no map cell");
    }
    // Kept apart from the load result, because a cell that is absent and resources that fail are
    // refused with different reasons.
    bool sampled = false;
    if (!loadable([&] { sampled = sampleCell(identity, target.destination.x, target.destination.y).has_value(); })) {
        return refuse("Destination resources are not supported yet");
    }
    if (!sampled) {
        return refuse("Destination has no map cell");
    }
    return target;
}

// The caller's flags stay as they are; leaving and entering change a copy, which is returned.
VornGameFlags VornWorld::loadEventDestination(VornMapIdentity leaving, VornMapIdentity destination, bool countInput,
                                              const VornGameFlags& flags) {
    if (!detached) {
        throw std::logic_error("Event map load requires a detached candidate");
    }
    // Tested before the first change, so the increment at the end cannot wrap and a refusal leaves
    // the candidate as it was.
    if (countInput && mapInputGeneration == std::numeric_limits<std::uint64_t>::max()) {
        throw std::overflow_error("Map input generation exhausted");
    }
    // Only a map without staged actors is staged here; an existing list, even an empty one, is not
    // replaced by this step.
    const VornMapState* known = session.maps.find(destination);
    if (known == nullptr || !known->actors.has_value()) {
        const VornObjectFile& objects = objectFile(destination);
        // Staging stores the records into that same list: hand it a copy.
        const std::vector<VornMonsterRecord> records = archiveMonsterRecords(destination);
        stageMapMonsters(objects, records);
    }
    // terrainFallDestination reads this side for later falls.
    pendingSide = destination.side;
    VornGameFlags result(flags.flags.plain());
    // Leaving runs before the entry rules. Going from the lake to the lake with its dragons gone,
    // flag 56 is set here and cleared by applyMainMapRules; in the opposite order it would stay
    // set.
    leaveMap(leaving, &result);
    reloadMapMonsters(destination);
    applyMainMapRules(destination, result);
    if (destination == kTransitionExploredOnArrival) {
        VornMapState& state = session.maps.state(destination);
        // 32 bytes of 0xFF cover all 256 cells. The flag is needed too, or exploredTiles would
        // pass the map over.
        state.explored.fill(0xFF);
        state.hasExplored = true;
    }
    reloadHeads(destination);
    selectMapMusic(destination);
    presentation.refreshRequested = true;
    presentation.refreshing = false;
    if (countInput) {
        ++mapInputGeneration;
    }
    return result;
}

// Null flags skip only the lake's flag; the rest of the cleanup still runs.
void VornWorld::leaveMap(VornMapIdentity leaving, VornGameFlags* flags) {
    if (!detached) {
        throw std::logic_error("Map exit requires a detached transition");
    }
    if (flags != nullptr && leaving == kTransitionLake && transitionLakeDragonsGone(session, leaving)) {
        flags->set(kTransitionLakeFlag);
    }
    std::erase_if(presentation.objectFrames, [&](const auto& entry) { return entry.first.map == leaving; });
    if (presentation.animatedObject.has_value() && presentation.animatedObject->map == leaving) {
        presentation.animatedObject.reset();
    }
    // Walls that an event of the map left put on its neighbours last only
    // while the party is there.
    for (auto& [identity, state] : session.maps) {
        // Only the visit part of a barrier is reset. Its own walls, flag and surface changes
        // outlast the visit.
        for (VornBarrierOverride& barrier : state.barriers) {
            if (barrier.visitSource != leaving) {
                continue;
            }
            vornWatchedStore(barrier.visitSource, VornMapIdentity{});
            vornWatchedStore(barrier.visitMask, std::uint8_t{0});
            for (std::uint8_t& wall : barrier.visitWalls) {
                vornWatchedStore(wall, std::uint8_t{0});
            }
        }
        // An entry goes once nothing is left in it: one that held only visit walls disappears,
        // while one with wall mask 1 stays.
        std::erase_if(state.barriers, [](const VornBarrierOverride& barrier) {
            return barrier.wallMask == 0 && !barrier.markFlag7 && !barrier.surfaceSet && barrier.visitMask == 0;
        });
    }
    if (leaving == kTransitionArena) {
        // The accounted monsters are a plain set that announces nothing itself, so the world is
        // announced before the erase.
        VornMutationWatch::write(this);
        std::erase_if(session.accountedMonsters,
                      [&](const VornMonsterIdentity& monster) { return monster.map == leaving; });
        session.maps.erase(leaving);
    }
}

void VornWorld::applyMainMapRules(VornMapIdentity identity, VornGameFlags& flags, std::optional<bool> ruleBit) {
    // A given rule bit wins; otherwise the current one is carried over. It has to be read before
    // the next line overwrites the view that holds it.
    const bool bit = ruleBit.value_or((mapRuleView.get() & kVornRuleHideObject85) != 0);
    mapRuleView = static_cast<std::uint16_t>(vornMapRuleView(flags, bit));
    if (identity == kTransitionLake && transitionLakeDragonsGone(session, identity)) {
        flags.clear(kTransitionLakeFlag);
    }
}

// An absent arrival cell is a caller's error and throws, whereas a landing cell that a fall cannot
// use is reported in the returned transition.
VornTerrainArrival VornWorld::prepareTerrainArrival(const VornCamera& camera,
                                                    const VornPartyLanes<VornCharacter>& lanes,
                                                    const VornGameplayContext& context, bool secondSideExemption) {
    const std::optional<VornCellSample> sample = sampleCell(camera.map, camera.x, camera.y);
    if (!sample.has_value()) {
        throw std::invalid_argument("Arrival cell is absent");
    }
    const VornMapGeometry& geometry = map(camera.map).geometry;
    // The cell stores an index into the map's own surface table, and at() throws when the index
    // lies outside it.
    const std::uint8_t surfaceKind = geometry.surfaceTypes.at(sample->cell->surface);
    bool skillHeld = false;
    // The count is capped at the number of lanes, so a larger one cannot read past the array. One
    // member with the skill is enough for the whole party.
    const std::uint64_t active = std::min(lanes.count, VornPartyLanes<VornCharacter>::kLanes);
    for (std::uint64_t lane = 0; lane < active; ++lane) {
        skillHeld = skillHeld || lanes.lanes[lane].skills[kTransitionArrivalSkill] != 0;
    }
    const bool floating = context.effects[0] != 0;
    VornTerrainArrival arrival =
        vornTerrainArrival(surfaceKind, geometry.outdoor(), skillHeld, floating, camera, secondSideExemption);
    // A landing goes through the same checks as an event's destination, so a refused fall carries
    // its status and reason.
    if (arrival.falls) {
        VornTransitionTarget landing = prepareEventTransition(terrainFallDestination(camera), false);
        arrival.transition.status = landing.status;
        arrival.transition.destination = landing.destination;
        arrival.transition.reason = std::move(landing.reason);
    }
    return arrival;
}

// Only maps with random arrival music draw a number. The others clear the choice and leave the
// gameplay random state untouched, so later draws do not shift.
void VornWorld::selectMapMusic(VornMapIdentity identity) {
    if (vornMapResources(identity).randomArrivalMusic != 1) {
        session.mapMusic = std::nullopt;
        return;
    }
    if (!session.gameplayRandom.has_value()) {
        throw std::logic_error("Umbrane arrival requires gameplay RNG");
    }
    VornCombatRandom random(*session.gameplayRandom);
    const VornMapGeometry& geometry = map(identity).geometry;
    std::uint8_t group = 0;
    if (!geometry.outdoor()) {
        // The group table has entries for wall kinds 0 to 5; a larger kind throws before any
        // number is drawn.
        if (geometry.wallKind >= kTransitionMusicGroups.size()) {
            throw std::invalid_argument("Invalid map music wall kind");
        }
        group = kTransitionMusicGroups[geometry.wallKind];
    }
    const std::uint32_t song = random.range(0, kTransitionSongsPerGroup - 1);
    // Example: wall kind 2 gives group 3, and song 3 then gives 3 × 7 + 3 = 24.
    session.mapMusic = static_cast<std::uint8_t>(group * kTransitionSongsPerGroup + song);
    // Stored back so that the next draw goes on from here; otherwise it would start from the same
    // state again.
    session.gameplayRandom = random.continuation();
}

VornCamera VornWorld::terrainFallDestination(const VornCamera& camera) const {
    VornCamera landing = vornTerrainFallDestination(camera);
    if (!transitionFallCrossesSides(camera.map)) {
        vornWatchedStore(landing.map.side, pendingSide.get());
    }
    return landing;
}

// Copies a prepared arrival into the party in two passes: the first only looks everything up, the
// second stores.
void VornWorld::publishTerrainArrival(VornPartyState& party, const VornTerrainArrivalCandidate& candidate,
                                      const VornJourneyRandomState& random) {
    if (!detached || session.journeyMode != 0) {
        throw std::logic_error("Terrain arrival requires detached publication");
    }
    const std::size_t lanes = std::min<std::size_t>(candidate.members.count, VornPartyLanes<VornCharacter>::kLanes);
    // Every lane and the retained random state are checked before the first
    // store, so a refused publication leaves the party as it was.
    if (!session.gameplayRandom.has_value()) {
        throw std::logic_error("Event RNG requires retained detached Journey state");
    }
    // The values are discarded; at() is called for its exception when a member is not in the
    // roster or a lane has no input.
    for (std::size_t lane = 0; lane < lanes; ++lane) {
        (void)party.roster.at(candidate.members.lanes[lane].identity);
        (void)candidate.inputs.at(lane);
    }
    presentation.refreshRequested = true;
    presentation.refreshing = false;
    for (std::size_t lane = 0; lane < lanes; ++lane) {
        // Members are matched by identity, not by lane, because a lane's position says nothing
        // about the roster place.
        const VornCharacter& character = candidate.members.lanes[lane];
        party.roster.at(character.identity) = character;
        party.roster.combatInputs[character.identity] = candidate.inputs.lanes[lane];
    }
    party.gameplayContext = candidate.context;
    // A candidate without an economy clears the party's, so an earlier one does not linger.
    if (candidate.economy) {
        party.serviceEconomy = *candidate.economy;
    } else {
        party.serviceEconomy = std::nullopt;
    }
    retainEventRandom(random);
}

}  // namespace kestrin
