// The data providers of the play session's services bundle.
#include "app/gameplay_providers.h"

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "data/game_folder_fault.h"
#include "events/event_script.h"
#include "events/event_texts.h"
#include "formats/asset_source.h"
#include "formats/character_format.h"
#include "formats/initial_party.h"
#include "formats/map_loader.h"
#include "formats/map_resources.h"
#include "model/character_rules.h"
#include "model/party_state.h"
#include "model/restore_guard.h"
#include "model/spell_rules.h"
#include "rules/gameplay_context.h"
#include "rules/monster_catalog.h"
#include "rules/regional_events.h"
#include "view/map_composer.h"

namespace kestrin {
namespace {

// A read of the game's admitted data that failed without a cause of its own
// (a parser refused the bytes) is damage in the game's data: it is told as a
// damaged game file, `file`. A programmer's error stays one.
template <typename Read>
auto providerData(const std::filesystem::path& file, Read&& read) -> decltype(read()) {
    // Both the read and the parse run inside this block when the caller passes them in one lambda.
    // Exceptions that are neither logic nor runtime errors, such as std::bad_alloc, match no
    // handler and pass through unchanged.
    try {
        return read();
    } catch (const std::logic_error&) {
        throw;
    } catch (const std::runtime_error& failure) {
        // A failure that already carries a fault keeps its own kind and file; wrapping it again
        // would put `file` in place of the more exact name the reader gave.
        if (vornGameFolderFault(failure) != nullptr) throw;
        throw VornGameFolderError(VornGameFolderFault::Kind::Damaged, file, failure.what());
    }
}

// The calendar year of the ordinary composition: the new game's.
constexpr std::int32_t kProviderComposeYear = 610;
// Shared by the regional check and the object provider, which must agree on the one map whose
// objects a fixture may replace.
constexpr VornMapIdentity kProviderRegionMap{VornSide::Hollin, 23};

// The monster fixture's patched objects answer under exactly this name.
const std::string& providerFixtureMobName() {
    static const std::string name = VornMapLoader::resourceName("maze", kProviderRegionMap.number, ".mob");
    return name;
}

// What the providers a restore asks have read, kept for the session: a
// save's proof that it restores, and a map the party comes back to, then
// parse nothing again. Main thread.
struct ProviderMemory {
    // The keys hold the side as well as the number, so map 23 of one side and map 23 of the other
    // are separate entries.
    std::map<VornMapIdentity, VornMap> maps;
    std::map<VornMapIdentity, VornObjectFile> objects;
    std::map<VornMapIdentity, VornEventFile> events;
    std::map<VornMapIdentity, VornEventTextFile> texts;
    std::optional<std::vector<std::uint8_t>> training;
    std::optional<std::vector<VornMonsterRecord>> hollinMonsters;
    std::map<VornSide, std::vector<VornMonsterRecord>> monsters;
    std::optional<VornLearnedSpellNames> spellNames;
};

// The value kept under `key`, read once; a failed read keeps nothing.
template <typename Value, typename Key, typename Read>
Value providerKept(std::map<Key, Value>& kept, const Key& key, Read read) {
    // The read runs before emplace touches the map, so a throw leaves no entry and the next
    // request tries again. On success a second request for the same key finds the entry and skips
    // the read. The result is returned by value, so a caller changing it does not replace what is
    // kept.
    auto found = kept.find(key);
    if (found == kept.end()) found = kept.emplace(key, read()).first;
    return found->second;
}

template <typename Value, typename Read>
Value providerKept(std::optional<Value>& kept, Read read) {
    // An empty optional means not read yet. If the read throws, the assignment does not happen,
    // and the next call reads again.
    if (!kept) kept = read();
    return *kept;
}

// A resource of the side's new-game data when it exists, nothing otherwise.
std::optional<std::vector<std::uint8_t>> providerInitialResource(VornAssetSource& assets, const std::string& name,
                                                                 VornSide side) {
    // Asking first keeps an absent resource apart from a failed read: absence gives the loader
    // nullopt to decide on, while a failure of the read itself still throws.
    if (!assets.hasInitialResource(name, side)) return std::nullopt;
    return assets.readInitialResource(name, side);
}

// Absent statistics become a runtime error with the caller's `missing` text, so each provider
// names its own resource. An empty list is not returned in their place.
std::vector<VornMonsterRecord> providerMonsters(VornAssetSource& assets, VornSide side, const char* missing) {
    const std::optional<std::vector<std::uint8_t>> bytes = assets.readMonsterStatistics(side);
    if (!bytes) throw std::runtime_error(missing);
    return VornMonsterFormat::parse(*bytes);
}

// Shared by the ordinary and the monster-appearance composition, which differ in the year and in
// `appearance`. The composer writes the heads flag through the pointer, so frame and flag come
// from the same call and belong together.
VornEventFlow::Composition providerCompose(const HollinMapComposer& composer, VornAssetSource& assets,
                                           VornWorld& world, const VornPartyState& party, const VornCamera& camera,
                                           std::int32_t year, std::uint64_t time,
                                           std::optional<VornMonsterAppearance> appearance) {
    VornEventFlow::Composition composition;
    const VornCharacterRulesContext rules{year, 0};
    composition.frame = composer.compose(assets, world, party, camera, rules, nullptr, time,
                                         &composition.headsActive, appearance);
    return composition;
}

}  // namespace

// The loader's reader refers to `assets` by reference, which holds because the loader lives no
// longer than this call. Nothing is kept here; the caller adds the memory.
VornEventFile vornInstalledEventFile(VornAssetSource& assets, VornMapIdentity identity) {
    const VornEventLoader loader(
        [&assets](const std::string& name, VornSide side) { return providerInitialResource(assets, name, side); });
    return loader.load(identity);
}

VornEventTextFile vornInstalledEventTexts(VornAssetSource& assets, VornMapIdentity identity) {
    // The mirror tables live in the Umbrane archive, and an installation
    // without it (a Hollin-only one plays too) simply has no mirror
    // destinations.
    const VornEventTextLoader loader(
        [&assets](const std::string& name, VornSide side) -> std::optional<std::vector<std::uint8_t>> {
            // The first reader serves the texts of either side and picks the archive from it; the
            // second reader, for the mirror tables, has no side to go by and names its archive
            // outright.
            const VornSceneArchive archive =
                side == VornSide::Hollin ? VornSceneArchive::VornDirect : VornSceneArchive::UmbrOnly;
            if (!assets.hasSceneResource(name, archive)) return std::nullopt;
            return assets.readArchiveResource(name, archive);
        },
        [&assets](const std::string& name) -> std::optional<std::vector<std::uint8_t>> {
            if (!assets.hasSceneResource(name, VornSceneArchive::UmbrOnly)) return std::nullopt;
            return assets.readArchiveResource(name, VornSceneArchive::UmbrOnly);
        });
    return loader.load(identity);
}

// Checks the sources before it writes anything, so a refused call leaves `services` as it was.
// Filling reads no game data: each provider reads when it is called. `fixtureMob` is not checked,
// since null simply means that no fixture is in use.
void vornFillGameplayServices(VornGameplayServices& services, const VornGameplayProviderSources& sources) {
    if (sources.assets == nullptr || sources.font == nullptr || sources.itemCatalog == nullptr ||
        sources.composer == nullptr || sources.cameraSlot == nullptr) {
        throw std::invalid_argument("Incomplete gameplay provider sources");
    }
    // The providers capture these pointers by value and not `sources` itself. That struct may go
    // after the call, but the objects it points at must outlive every copy of the services.
    VornAssetSource* const assets = sources.assets;
    // Shared ownership lets copies of the services use one memory, which lasts until the last
    // provider holding it is gone.
    const auto memory = std::make_shared<ProviderMemory>();
    const HollinMapComposer* const composer = sources.composer;
    // The address of the slot is kept, not the camera in it, so a drawing made later sees
    // whichever camera the slot holds at that moment.
    const VornCamera* const* const cameraSlot = sources.cameraSlot;
    const std::optional<std::vector<std::uint8_t>>* const fixtureMob = sources.fixtureMob;
    const std::filesystem::path file = sources.gameFile;
    // The new game's party file, read afresh for every provider that parses it.
    const auto hollinParty = [assets] { return assets->readInitialResource("maze.pty", VornSide::Hollin); };
    // Looks at the optional on each call, so a fixture engaged after the services were filled
    // still takes effect. A null pointer and an empty optional both answer null. The result points
    // into the optional and holds only while that stays unchanged.
    const auto patchedMob = [fixtureMob]() -> const std::vector<std::uint8_t>* {
        return fixtureMob != nullptr && fixtureMob->has_value() ? &**fixtureMob : nullptr;
    };

    services.programState = sources.programState;

    VornSaveState::Resources& resources = services.resources;
    resources.editionSignature = sources.signature;
    // Nothing is kept here: each call loads the initial party again, so a new game starts from the
    // file and not from an earlier result.
    resources.partyStateProvider = [assets, file] {
        return providerData(file, [&] { return VornPartyLoader{}.loadInitialParty(*assets); });
    };
    // The memory sits inside the conversion: a parser's refusal leaves nothing kept and goes out
    // as a damaged file, while a repeated request returns without reading.
    resources.eventFileProvider = [assets, memory, file](VornMapIdentity identity) {
        return providerData(file, [&] {
            return providerKept(memory->events, identity, [&] { return vornInstalledEventFile(*assets, identity); });
        });
    };
    resources.trainingSourceProvider = [assets, memory] {
        return providerKept(memory->training, [&] { return assets->readInitialResource("maze.chr", VornSide::Hollin); });
    };
    // The party file is read inside the lambda given to `providerData`, so a failed read is told
    // in the same way as a failed parse.
    resources.gameplayContextProvider = [hollinParty, file] {
        return providerData(file, [&] { return VornGameplayContextFormat::parse(hollinParty()); });
    };
    // Kept apart from the records by side: asking for Hollin through `monstersBySideProvider`
    // fills a second entry and reports absence with the other message.
    resources.hollinMonstersProvider = [assets, memory] {
        return providerKept(memory->hollinMonsters,
                            [&] { return providerMonsters(*assets, VornSide::Hollin, "Missing UMBR.CC/vorn.mon"); });
    };
    // The check takes the parsed values from its caller and sets the raw bytes of the same map
    // beside them. The bytes are read on each call because the memory holds the map, objects and
    // events only in parsed form.
    resources.regionalCheck = [assets, patchedMob](const VornMap& map, const VornObjectFile& objects,
                                                   const VornEventFile& events,
                                                   const std::vector<VornMonsterRecord>& records) {
        const std::vector<std::uint8_t> eventBytes =
            assets->readInitialResource(VornEventLoader::resourceNameForMap(kProviderRegionMap), VornSide::Hollin);
        const std::vector<std::uint8_t>* patched = patchedMob();
        // With a fixture in use the check must see the fixture's bytes, since `objectFile` parsed
        // the objects of this map from them; the file's own bytes would not belong to those
        // objects.
        const std::vector<std::uint8_t> objectBytes =
            patched != nullptr ? *patched : assets->readInitialResource(providerFixtureMobName(), VornSide::Hollin);
        const std::vector<std::uint8_t> mapBytes = assets->readInitialResource(
            VornMapLoader::resourceName("maze", kProviderRegionMap.number, ".dat"), VornSide::Hollin);
        vornValidateRegionalManifest(map, objects, events, records, mapBytes, objectBytes, eventBytes);
    };
    resources.purseProvider = [hollinParty, file] {
        return providerData(file, [&] { return VornCharacterFormat::parseMonsterPurse(hollinParty()); });
    };
    resources.worldFlagsProvider = [hollinParty, file] {
        return providerData(file, [&] { return VornQuestFlagFormat::parseWorldFlags(hollinParty()); });
    };
    // While this stays empty, vornPrepareFreshJourney refuses with "Missing regional text
    // provider".
    resources.eventTextProvider = {};  // the session run installs its own
    resources.learnedSpellNamesProvider = [assets, memory] {
        return providerKept(memory->spellNames, [&] {
            std::optional<std::vector<std::uint8_t>> bytes = assets->readLearnedSpellNamesFromUmbrArchive();
            // Thrown inside the kept read, so absence is not remembered and a later call asks the
            // archive again.
            if (!bytes) throw std::runtime_error("Missing UMBR.CC/spells.vrn");
            return VornLearnedSpellNames::parse(std::move(*bytes));
        });
    };
    resources.monstersBySideProvider = [assets, memory](VornSide side) {
        return providerKept(memory->monsters, side,
                            [&] { return providerMonsters(*assets, side, "Missing original side MON"); });
    };
    resources.bankBalancesProvider = [hollinParty, file] {
        return providerData(file, [&] { return VornCharacterFormat::parseBankBalances(hollinParty()); });
    };

    services.gameFlags = [assets, file] {
        return providerData(file, [&] { return VornGameFlagsLoader{}.loadInitialFlags(*assets); });
    };
    // A map asked for twice is parsed once, and the second answer has the geometry as loaded,
    // whatever the caller did with the first.
    services.map = [assets, memory, file](VornMapIdentity identity) {
        return providerData(file, [&] {
            return providerKept(memory->maps, identity,
                                [&] { return VornMapLoader{}.loadGeometryMap(*assets, identity); });
        });
    };
    services.objectFile = [assets, patchedMob, memory, file](VornMapIdentity identity) {
        // The fixture is looked up before the memory, and its result is not stored there, so
        // patched and ordinary objects cannot mix. With a fixture engaged, Hollin 23 takes the
        // lower path; Hollin 28, or map 23 of the other side, is loaded and kept as usual.
        const std::vector<std::uint8_t>* patched = patchedMob();
        if (patched == nullptr || identity != kProviderRegionMap) {
            return providerData(file, [&] {
                return providerKept(memory->objects, identity,
                                    [&] { return VornMapLoader{}.loadObjects(*assets, identity); });
            });
        }
        // Only the MOB is the fixture's; every other name of the map comes
        // from the first side's new-game data.
        const VornMapLoader::ResourceReader reader =
            [assets, copy = *patched](const std::string& name) -> std::optional<std::vector<std::uint8_t>> {
            if (name == providerFixtureMobName()) return copy;
            return providerInitialResource(*assets, name, VornSide::Hollin);
        };
        // This load stays outside `providerData`: a refusal of the fixture's bytes leaves as the
        // loader threw it and is not told as damage to the game file.
        return VornMapLoader{}.loadObjects(reader, identity);
    };
    services.eventTextFile = [assets, memory, file](VornMapIdentity identity) {
        return providerData(file, [&] {
            return providerKept(memory->texts, identity, [&] {
                VornEventTextFile texts = vornInstalledEventTexts(*assets, identity);
                // The journey cannot go on with a start or region text that
                // lacks texts: the bytes are damaged, as a parser's refusal.
                if (const char* refusal = VornRestoreGuard::namedTextRefusal(texts)) {
                    throw std::runtime_error(texts.resourceName + ": " + refusal);
                }
                return texts;
            });
        });
    };
    services.font = sources.font;
    // The ordinary view ignores the party's own year: its rules context is {610, 0} for any party.
    services.composition = [assets, composer](VornWorld& world, const VornPartyState& party, const VornCamera& camera,
                                              std::uint64_t time) {
        return providerCompose(*composer, *assets, world, party, camera, kProviderComposeYear, time, std::nullopt);
    };
    services.npcDrawing = [assets, cameraSlot](IndexedFrame& frame, std::uint8_t face, std::uint64_t step) {
        // Read at the moment of drawing, because the map the camera stands on decides which
        // archive the face comes from. An empty slot is a mistake of the calling code, hence the
        // logic error.
        const VornCamera* camera = *cameraSlot;
        if (camera == nullptr) throw std::logic_error("Gameplay camera slot is empty");
        assets->drawNpc(frame, face, step, vornMapResources(camera->map).sceneArchive);
    };
    services.itemCatalog = sources.itemCatalog;
    // Any result of the check is dropped, so only an exception tells the caller that the monster
    // was refused. The same holds for the attack check below.
    services.normalMonsterCheck = [assets](std::uint8_t monster, VornSceneArchive archive) {
        assets->validateNormalMonster(monster, archive);
    };
    services.attackMonsterCheck = [assets](std::uint8_t monster, VornSceneArchive archive) {
        assets->validateAttackMonster(monster, archive);
    };
    services.appearanceComposition = [assets, composer](VornWorld& world, const VornPartyState& party,
                                                        const VornCamera& camera, std::uint64_t time,
                                                        VornMonsterAppearance appearance) {
        // The party's year is used when it has a gameplay context: a year of 612 gives the rules
        // {612, 0}, and a party without a context falls back to 610.
        const std::int32_t year =
            party.gameplayContext.has_value() ? std::int32_t{party.gameplayContext->year.get()} : kProviderComposeYear;
        return providerCompose(*composer, *assets, world, party, camera, year, time, appearance);
    };
    // The start position comes from the same party file as the purse, bank balances and world
    // flags, so these agree on one new-game state.
    services.startCamera = [hollinParty, file] {
        return providerData(file, [&] { return VornCharacterFormat::parsePartyLocation(hollinParty()); });
    };
}

}  // namespace kestrin
