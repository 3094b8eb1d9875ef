// The character copy of an event publication: the fields a map event may
// change, written field by field through watched stores. The world's
// copyEventParty and publishEventParty (world.h) are built on it.
#pragma once

#include "model/character.h"

namespace kestrin {

// Sex, race, class, the three attribute pairs, level pair and temporary age,
// skills, spell book, the four packs, hit and spell points, conditions,
// awards and character flags. Never fails.
void vornEventCopyOwnedCharacter(VornCharacter& destination, const VornCharacter& source);

}  // namespace kestrin
