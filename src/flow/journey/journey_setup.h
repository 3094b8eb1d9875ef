// Everything a fresh journey needs for its first state, gathered by the
// gameplay session before the gameplay controller exists and handed through
// it to the journey owner's fresh constructor. Pointers point at objects the
// session owns for the whole session.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "events/event_script.h"
#include "events/event_texts.h"
#include "formats/map_loader.h"
#include "model/spell_rules.h"
#include "model/world_flags.h"
#include "model/world_identity.h"
#include "rules/bank.h"
#include "rules/gameplay_context.h"
#include "rules/monster_catalog.h"
#include "rules/purse.h"

namespace kestrin {

struct VornJourneySetup {
    using RegionalManifest = std::function<void(const VornMap&, const VornObjectFile&, const VornEventFile&,
                                                const std::vector<VornMonsterRecord>&)>;
    using MapEvents = std::function<VornEventFile()>;
    using TravelEvents = std::function<VornEventFile(VornMapIdentity)>;

    // Members in the order the session fills them, destroyed in reverse (a
    // camera lent since its copy clears its lend mark before the providers
    // go). Every optional is engaged once the session's preparation is done.
    const std::vector<std::uint8_t>* trainingSource = nullptr;  // the new game's 30-record roster file
    VornGameplayContext context;  // the new-game party file's, with a new game's chosen difficulty
    const std::vector<VornMonsterRecord>* monsterRecords = nullptr;  // the Hollin side's statistics
    const VornEventFile* eventFile = nullptr;                        // the start event file
    std::uint32_t seed = 1;                                          // never 0
    RegionalManifest regionalManifest;                               // may be empty
    std::optional<VornPurse> purse;
    std::optional<VornWorldFlags> worldFlags;       // all 128 flag bytes
    std::optional<VornEventTextFile> regionalText;  // the region's (Hollin map 23) texts
    std::optional<VornLearnedSpellNames> learnedSpellNames;
    std::function<VornLearnedSpellNames()> learnedSpellNameProvider;
    std::optional<VornBankBalances> bankBalances;
    MapEvents cityEvents;             // Hollin map 28; always set by a session
    bool developerSession = false;    // not a new game: the session was given no difficulty
    MapEvents regionalEvents;         // Hollin map 23; a new game or an event fixture, else empty
    TravelEvents travelEvents;        // any map
    // Copies of the session's cameras: position and facing only, never the
    // session camera's lend mark.
    std::optional<VornCamera> journeyCamera;  // the monster fixture's start
    std::optional<VornCamera> startCamera;    // the event fixture's start
    std::vector<VornMonsterRecord> monsterCatalogue;  // the Umbrane side's records, when known
};

}  // namespace kestrin
