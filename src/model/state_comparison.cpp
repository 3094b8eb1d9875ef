// Member-by-member equality of cameras, characters, maps and map states.
#include "model/state_comparison.h"

namespace kestrin::vorn_state {

namespace {

// Two states present on both sides. The actor count and flags matter only
// together with a staged actor list.
bool sameMapState(const VornMapState& a, const VornMapState& b) {
    if (a.actors.has_value() != b.actors.has_value() || a.monstersRestored != b.monstersRestored) {
        return false;
    }
    if (a.actors && (a.actors->size() != b.actors->size() || a.mobMonsterCount != b.mobMonsterCount ||
                     a.outdoorMonsters != b.outdoorMonsters || *a.actors != *b.actors)) {
        return false;
    }
    if (a.hasExplored != b.hasExplored || (a.hasExplored && a.explored != b.explored)) {
        return false;
    }
    return a.tavernTip == b.tavernTip && a.disabledObjects == b.disabledObjects &&
           a.disabledEvents == b.disabledEvents && a.objectOverrides == b.objectOverrides &&
           a.wallItemOverrides == b.wallItemOverrides && a.eventOverrides == b.eventOverrides &&
           a.barriers == b.barriers;
}

// A state only one table holds must carry nothing; its count and flags are
// not looked at.
bool emptyMapState(const VornMapState& state) {
    return !state.actors && state.disabledObjects.empty() && state.disabledEvents.empty() &&
           state.objectOverrides.empty() && state.wallItemOverrides.empty() && state.eventOverrides.empty() &&
           state.barriers.empty() && !state.hasExplored && !state.tavernTip.has_value();
}

}  // namespace

bool sameCamera(const VornCamera& first, const VornCamera& second) {
    return first == second;
}

bool sameInputs(const VornCombatInputs& first, const VornCombatInputs& second) {
    return first == second;
}

bool sameEntities(const VornMapEntities& first, const VornMapEntities& second) {
    return first.objects.size() == second.objects.size() && first.monsters.size() == second.monsters.size() &&
           first.wallItems.size() == second.wallItems.size() && first == second;
}

bool sameItemCategory(const VornItemPack& first, const VornItemPack& second) {
    return first == second;
}

bool sameCharacter(const VornCharacter& first, const VornCharacter& second) {
    return first == second;
}

bool sameMap(const VornMap& first, const VornMap& second) {
    return first.side == second.side && first.geometry.mapId == second.geometry.mapId &&
           first.events.size() == second.events.size() && first.heads == second.heads &&
           sameEntities(first.entities, second.entities) && first.events == second.events &&
           first.geometry == second.geometry;
}

bool sameObjectFile(const VornObjectFile& first, const VornObjectFile& second) {
    return first.identity == second.identity && first.present == second.present &&
           first.resourceName == second.resourceName && sameEntities(first.entities, second.entities);
}

bool sameMapStates(const VornMapTable& first, const VornMapTable& second) {
    static const VornMapState none;
    for (const auto& [identity, state] : first) {
        const VornMapState* mate = second.find(identity);
        if (!sameMapState(state, mate != nullptr ? *mate : none)) {
            return false;
        }
    }
    for (const auto& [identity, state] : second) {
        if (first.find(identity) == nullptr && !emptyMapState(state)) {
            return false;
        }
    }
    return true;
}

}  // namespace kestrin::vorn_state
