// Resources the playable installation adds to the session installation, each
// replacing the session's member of the same name: the journal's award and
// quest texts in full (88 and 184), the spells' names and descriptions
// (playable_spells.cpp), the material names the items are described with
// (playable_materials.cpp), the names the map shows for the start town (its
// eastern quarter included) and the fields around it, and the voices of the
// first side's smith and training master, so that the town's smith, the
// fields' smith and the training hall have a sample for every line they
// speak. The installation's words are playable_texts.h's and its pictures
// the playable art's (playable_art.h).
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
