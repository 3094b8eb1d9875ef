// What the playable installation adds to the session installation so that
// every key of the game view has something to show: the journal's award and
// quest texts in full (88 and 184), the spells' names and descriptions
// (playable_spells.cpp), the material names the items are described with
// (playable_materials.cpp), the names of the start town (its quarter
// included) and the region around it, and the voices of the town's smith. Its module
// texts are the game texts' (playable_texts.h); the border's and the
// protection corners' pictures, with every frame the screens draw, are the
// playable art's.
#pragma once

#include <string>
#include <vector>

#include "support/app/session_installation.h"

namespace kestrin::test {

// The journal's resources: "award.bin" with one text per award, "qnotes.bin"
// with one per quest and auto note.
constexpr std::size_t kPlayableAwardTexts = 88;
constexpr std::size_t kPlayableQuestTexts = 184;

// The 77 names of "spells.vrn": one per spell, then the name of no spell.
std::vector<std::string> playableSpellNames();
// The 76 texts of "spldesc.bin", one per spell.
std::vector<std::string> playableSpellDescriptions();

// The 131 names of "mae.vrn": entry 0 empty, then one of its own for each
// material byte 1 to 130.
std::vector<std::string> playableMaterialNames();

// The names the map (M) shows: in the whole start town, and in the fields
// around it.
inline constexpr const char* kPlayableTownName = "Hollin";
inline constexpr const char* kPlayableRegionName = "Greenvale";

// Adds the resources above to `session`, replacing the members of the same
// names.
void addPlayableExtras(SessionInstallation& session);

}  // namespace kestrin::test
