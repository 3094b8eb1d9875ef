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

namespace kestrin {

namespace {

// Music group by the indoor header's wall kind; outdoor maps use group 0.
constexpr std::array<std::uint8_t, 6> kTransitionMusicGroups{1, 2, 3, 4, 3, 5};
constexpr std::uint8_t kTransitionSongsPerGroup = 7;

// The two maps whose falls land on the other side, as the fall table says.
bool transitionFallCrossesSides(VornMapIdentity map) {
    return map.side == VornSide::Umbrane && (map.number == 128 || map.number == 129);
}

}  // namespace

bool VornWorld::admitsEventDestinations() const noexcept {
    return detached || session.journeyMode.get() == 3;
}

std::unique_ptr<VornWorld> VornWorld::transitionCandidate() const {
    if (!admitsEventDestinations()) {
        throw std::logic_error("Zizezur candidate requires admitted city content");
    }
    auto candidate = std::make_unique<VornWorld>(baseMapLoader, baseObjectLoader);
    candidate->session = session;
    candidate->session.journeyMode = 0;
    candidate->detached = true;
    candidate->setupMap = setupMap;
    candidate->mapInputGeneration = mapInputGeneration;
    candidate->pendingSide = pendingSide.get();
    candidate->maps = maps;
    candidate->objectFiles = objectFiles;
    candidate->monsterRecords = monsterRecords;
    candidate->presentation = presentation;
    candidate->mapRuleView = mapRuleView.get();
    // The candidate's own pending treasure starts as the live one; the
    // baseline tells publishTransition whether the candidate changed it.
    candidate->ownStaging.staging = activeStaging->staging;
    ++candidate->ownStaging.revision;
    candidate->stagingSourceRevision = activeStaging->revision;
    candidate->stagingBaseline = activeStaging->staging;
    candidate->stagingBaselineRevision = candidate->ownStaging.revision;
    return candidate;
}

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
        if (geometry.wallKind >= kTransitionMusicGroups.size()) {
            throw std::invalid_argument("Invalid map music wall kind");
        }
        group = kTransitionMusicGroups[geometry.wallKind];
    }
    const std::uint32_t song = random.range(0, kTransitionSongsPerGroup - 1);
    session.mapMusic = static_cast<std::uint8_t>(group * kTransitionSongsPerGroup + song);
    session.gameplayRandom = random.continuation();
}

VornCamera VornWorld::terrainFallDestination(const VornCamera& camera) const {
    VornCamera landing = vornTerrainFallDestination(camera);
    if (!transitionFallCrossesSides(camera.map)) {
        vornWatchedStore(landing.map.side, pendingSide.get());
    }
    return landing;
}

}  // namespace kestrin
