// Equality of the larger game values, member by member, for the restore
// guards' currency tests and the world's admission of loaded resources. Each
// test stops at the first difference, compares the cheapest members first and
// allocates nothing.
#pragma once

#include "formats/map_loader.h"
#include "model/character.h"
#include "model/item.h"
#include "model/world_identity.h"
#include "model/world_state.h"

namespace kestrin::vorn_state {

// Position and facing; the lend token is no part of a camera's state.
bool sameCamera(const VornCamera& first, const VornCamera& second);
bool sameInputs(const VornCombatInputs& first, const VornCombatInputs& second);
// The three sprite tables, then every entry of the three lists.
bool sameEntities(const VornMapEntities& first, const VornMapEntities& second);
bool sameItemCategory(const VornItemPack& first, const VornItemPack& second);
bool sameCharacter(const VornCharacter& first, const VornCharacter& second);
bool sameMap(const VornMap& first, const VornMap& second);
// Object files: identity, resource name, presence and entities.
bool sameObjectFile(const VornObjectFile& first, const VornObjectFile& second);
// Either of the two cached resources, for code written over both.
inline bool sameResource(const VornMap& first, const VornMap& second) { return sameMap(first, second); }
inline bool sameResource(const VornObjectFile& first, const VornObjectFile& second) {
    return sameObjectFile(first, second);
}
// Every map state equal, a state missing on one side counting as empty; so
// an empty state added to either table changes nothing.
bool sameMapStates(const VornMapTable& first, const VornMapTable& second);

}  // namespace kestrin::vorn_state
