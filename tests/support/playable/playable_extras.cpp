// The playable installation's extras.
#include "support/playable/playable_extras.h"

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/audio/engine_data.h"
#include "support/data/small_formats.h"
#include "support/formats/text_resources.h"
#include "support/playable/playable_installation.h"
#include "support/rules/spells_file.h"
#include "support/ui/spell_descriptions.h"
#include "view/service_animation.h"

namespace kestrin::test {

namespace {

// The start town's eastern quarter. It is no place of its own: the town is
// walked as one logical map from its own map (28), whose name every screen
// shows there, the quarter's cells included; so the quarter carries the
// town's name too.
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
    // The material names, in the second archive, where they are read.
    MaterialNamesFile materials;
    materials.names = playableMaterialNames();
    addReplacingMembers(session.extraUmbr, {{"mae.vrn", materials.build()}});
    // The places' names (read from the second archive) in place of the
    // session's working names.
    std::vector<CcMember> places;
    const std::pair<unsigned, const char*> names[] = {{PlayableInstallation::kRegionMap.number, kPlayableRegionName},
                                                      {PlayableInstallation::kFirstMap.number, kPlayableTownName},
                                                      {kExtrasQuarter, kPlayableTownName}};
    for (const auto& [number, name] : names) {
        places.push_back({fixtures::mapNameResource(0, number), fixtures::MapNameText{name}.bytes()});
    }
    addReplacingMembers(session.extraUmbr, places);
    // The voices of the first side's smith and training master, in both
    // archives as the session's samples are, so that every line they speak
    // has its sample; a sample both speak is written once.
    std::vector<CcMember> voices;
    std::set<std::string> voiced;
    for (const VornServiceArt art : {VornServiceArt::Smith, VornServiceArt::Training}) {
        for (std::uint32_t voice = 0; voice <= static_cast<std::uint32_t>(VornServiceVoice::Farewell); ++voice) {
            const std::optional<std::string> name =
                VornServiceAnimation::voice(art, static_cast<VornServiceVoice>(voice), VornSide::Hollin);
            if (name && voiced.insert(*name).second) voices.push_back({*name, vocFor(7, {0x80, 0x90, 0x70, 0x80})});
        }
    }
    addReplacingMembers(session.extraVorn, voices);
    addReplacingMembers(session.extraUmbr, voices);
}

}  // namespace kestrin::test
