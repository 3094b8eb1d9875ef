// Member-by-member equality of cameras, characters, maps and map states.
#include "model/state_comparison.h"

namespace kestrin::vorn_state {

namespace {

// Two states present on both sides. The actor count and flags matter only
// together with a staged actor list.
bool sameMapState(const VornMapState& a, const VornMapState& b) {
    // Whether an actor list is present has to match before the contents can be compared, so a
    // state without a list differs from one that holds an empty list.
    if (a.actors.has_value() != b.actors.has_value() || a.monstersRestored != b.monstersRestored) {
        return false;
    }
    // Presence is already known to be equal, so testing a alone makes both dereferences valid. The
    // sizes and the two scalars come before the element-by-element comparison, which is the costly
    // part.
    if (a.actors && (a.actors->size() != b.actors->size() || a.mobMonsterCount != b.mobMonsterCount ||
                     a.outdoorMonsters != b.outdoorMonsters || *a.actors != *b.actors)) {
        return false;
    }
    // The explored data counts only while both flags are set; with both clear, whatever is left in
    // it makes no difference.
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
    // An actor list that is present but has no entries still counts as content, and so does a
    // tavern tip that holds a value.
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

// A different side, map id or event count ends the test before the entities, events or geometry
// are compared; the geometry comes last.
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
    // Both tables are in identity order: one walk through the two, rather
    // than a lookup per state.
    auto a = first.begin();
    auto b = second.begin();
    // The walk goes on until both tables are used up. With identities 1 and 3 in the first and 2
    // and 3 in the second, state 1 is compared with the default state, state 2 must be empty, and
    // the two states 3 are compared with each other.
    while (a != first.end() || b != second.end()) {
        // The end tests come before the keys are read, since an end iterator may not be
        // dereferenced. If the second table is used up, the loop condition guarantees that the
        // first still has a state.
        if (b == second.end() || (a != first.end() && a->first < b->first)) {
            if (!sameMapState(a->second, none)) {
                return false;
            }
            ++a;
        } else if (a == first.end() || b->first < a->first) {
            if (!emptyMapState(b->second)) {
                return false;
            }
            ++b;
        } else {
            // Neither identity is less than the other here, so both iterators stand on the same
            // map and advance together.
            if (!sameMapState(a->second, b->second)) {
                return false;
            }
            ++a;
            ++b;
        }
    }
    return true;
}

}  // namespace kestrin::vorn_state
