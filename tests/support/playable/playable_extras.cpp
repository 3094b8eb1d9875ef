// The playable installation's extras.
#include "support/playable/playable_extras.h"

#include <string>
#include <utility>
#include <vector>

#include "support/formats/text_resources.h"
#include "support/playable/playable_installation.h"
#include "support/rules/spells_file.h"
#include "support/ui/spell_descriptions.h"

namespace kestrin::test {

namespace {

// The start town's eastern quarter.
constexpr unsigned kExtrasQuarter = 29;

std::vector<std::string> extrasNumbered(const char* stem, std::size_t count) {
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < count; ++i) texts.push_back(stem + std::to_string(i));
    return texts;
}

}  // namespace

void addPlayableExtras(SessionInstallation& session) {
    addReplacingMembers(session.extraUmbr,
                  {{"award.bin", zeroTerminatedTexts(extrasNumbered("Award ", kPlayableAwardTexts), true)},
                   {"qnotes.bin", zeroTerminatedTexts(extrasNumbered("Note ", kPlayableQuestTexts), true)}});
    // The spells: names in the second archive, where they are read, and
    // descriptions in both.
    SpellsFileOptions spells;
    spells.names = playableSpellNames();
    const CcMember descriptions{"spldesc.bin", zeroTerminatedTexts(playableSpellDescriptions(), true)};
    addReplacingMembers(session.extraUmbr, {{"spells.vrn", writeSpellsFile(spells)}, descriptions});
    addReplacingMembers(session.extraVorn, {descriptions});
    // The places' names (read from the second archive) in place of the
    // session's working names.
    std::vector<CcMember> places;
    const std::pair<unsigned, const char*> names[] = {{PlayableInstallation::kRegionMap.number, "Greenvale"},
                                                      {PlayableInstallation::kFirstMap.number, "Hollin"},
                                                      {kExtrasQuarter, "East Hollin"}};
    for (const auto& [number, name] : names) {
        places.push_back({fixtures::mapNameResource(0, number), fixtures::MapNameText{name}.bytes()});
    }
    addReplacingMembers(session.extraUmbr, places);
}

}  // namespace kestrin::test
