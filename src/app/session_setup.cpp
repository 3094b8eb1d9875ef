// The start-up of a play session and its play loop. Everything the bundle's
// providers and hooks point at lives in `SetupOwned`, one frame of the call,
// so it is released (in reverse order) before a failure is reported.
#include "app/session_setup.h"

#include <chrono>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "app/gameplay_providers.h"
#include "app/gameplay_services.h"
#include "app/session_hooks.h"
#include "audio/audio.h"
#include "data/game_folder_fault.h"
#include "data/game_installation.h"
#include "data/installation_detector.h"
#include "formats/asset_source.h"
#include "formats/font_format.h"
#include "formats/map_format.h"
#include "formats/map_loader.h"
#include "model/item_catalog.h"
#include "platform/sdl_window.h"
#include "rules/monster_catalog.h"
#include "saves/save_file.h"
#include "view/map_composer.h"

namespace kestrin {

namespace fs = std::filesystem;

namespace {

constexpr VornEncounterEntry kSetupPreparedJourney = 3;
constexpr VornMapIdentity kSetupFixtureMap{VornSide::Hollin, 23};

constexpr const char* kSetupMonsterFixtureRefusal =
    "The monster fixture only starts the prepared Journey without a save target";
constexpr const char* kSetupEventFixtureRefusal = "The Event fixture requires an isolated prepared Journey";

const char* setupFacingWord(VornDirection facing) {
    switch (facing) {
        case VornDirection::North:
            return "North";
        case VornDirection::East:
            return "East";
        case VornDirection::South:
            return "South";
        case VornDirection::West:
            return "West";
    }
    return "?";
}

// What the call owns for the whole session, in order of creation; the
// bundle's providers and hooks point into it, so it is never moved.
struct SetupOwned {
    explicit SetupOwned(VornCamera start) : startCamera(std::move(start)) {}
    SetupOwned(const SetupOwned&) = delete;
    SetupOwned& operator=(const SetupOwned&) = delete;

    VornCamera startCamera;
    std::optional<GameInstallation> installation;
    std::optional<fs::path> savePath;  // resolved against the installation, but a new game's slot file
    VornSaveResourceSignature signature;
    std::unique_ptr<VornAssetSource> ownAssets;
    VornAssetSource* assets = nullptr;
    std::optional<std::vector<std::uint8_t>> fixtureMob;
    std::optional<VornCamera> fixtureStart;
    VornMapLoader mapLoader;
    std::unique_ptr<VornFontFormat> font;
    std::optional<VornItemCatalog> itemCatalog;
    HollinMapComposer composer;
    VornSessionHookState hooks;
    VornGameplayServices services;
};

// Patches the regional map's objects with the fixture's species and reports
// where the party and the monster stand.
void setupMonsterFixture(SetupOwned& owned, const VornMonsterFixture& fixture) {
    VornAssetSource& assets = *owned.assets;
    const std::optional<std::vector<std::uint8_t>> statistics = assets.readMonsterStatistics(VornSide::Hollin);
    if (!statistics) throw std::runtime_error("Missing UMBR.CC/vorn.mon");
    const std::string mobName = VornMapLoader::resourceName("maze", kSetupFixtureMap.number, ".mob");
    const std::vector<std::uint8_t> mob = assets.readInitialResource(mobName, VornSide::Hollin);
    const VornMapEntities entities = VornMapFormat::parseMob(mob);
    const VornMap map = owned.mapLoader.loadGeometryMap(assets, kSetupFixtureMap);
    const VornMonsterFixtureSetup setup = vornMonsterFixturePlacement(map, entities, fixture);

    VornMonsterFixture placed = fixture;
    placed.record = setup.record;
    if (setup.waterEdge) placed.spawn = std::make_pair(setup.monsterX, setup.monsterY);
    const std::vector<VornMonsterRecord> records = VornMonsterFormat::parse(*statistics);
    VornMonsterFixtureDescription description;
    owned.fixtureMob = vornMonsterFixtureMob(mob, placed, records, &description);
    owned.fixtureStart = VornCamera{kSetupFixtureMap, setup.start.x, setup.start.y, setup.start.facing};
    std::cout << vornMonsterFixtureReport(fixture.species, setup, description) << std::flush;
}

// Steps from detection to the end of the play loop. Returns the call's
// status; every failure leaves as an exception.
int setupRun(const Application& application, VornGameplayRequest& request, const VornGameplayReach& reach) {
    vornCheckGameplayRequest(request);
    if (application.state == nullptr) throw std::logic_error("Gameplay session has no program state");

    SetupOwned owned(request.startCamera);
    if (request.assets != nullptr) {
        // The caller's source reads the installation the caller admitted: the
        // session plays that one, and neither detects nor reads the folder.
        owned.installation = request.assets->installation();
    } else {
        if (reach.detect) {
            owned.installation = reach.detect(request.folder);
        } else {
            const VornInstallationDetector detector{application.uiData, application.soundConfiguration,
                                                    application.translation};
            owned.installation = detector.detect(request.folder);
        }
        if (!owned.installation) {
            std::cerr << "No Vorn installation found: " << request.folder.string() << '\n';
            return 2;
        }
        // A session that found the installation itself admits it once, as
        // the title does: play then reads from memory only.
        owned.installation = vornAdmitInstallation(*owned.installation);
    }
    const GameInstallation& installation = *owned.installation;
    if (!hasArchive(installation, VornArchiveRole::Vorn)) {
        throw std::runtime_error("Hollin gameplay requires an installation containing vorn.cc");
    }
    if (request.entry != 0 && !hasArchive(installation, VornArchiveRole::Umbr)) {
        throw std::runtime_error("Encounter entry requires World of Vorn");
    }
    // A title's new game names its slot file, which the slot writer checks
    // as it publishes the first save and whose failure the title shows with
    // retry or give up; checking it here would end the new game instead.
    if (request.savePath) {
        owned.savePath = request.slotWriter ? *request.savePath : VornSaveFile::resolve(*request.savePath, installation);
    }

    const auto fingerprintStart = std::chrono::steady_clock::now();
    owned.signature = VornSaveFile::fingerprint(installation);
    const auto elapsed = std::chrono::steady_clock::now() - fingerprintStart;
    const auto elapsedNs = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count();
    std::cout << "Archive fingerprints: " << elapsedNs / 1'000'000 << " ms\n"
              << "Data source: " << installation.source << '\n'
              << std::flush;

    if (request.assets != nullptr) {
        owned.assets = request.assets;
    } else {
        owned.ownAssets = std::make_unique<VornAssetSource>(installation, 320, 200);
        owned.assets = owned.ownAssets.get();
    }
    VornAssetSource& assets = *owned.assets;

    VornProgramState& program = *application.state;
    if (!program.audio) {
        // Kept by the program state: later sessions of this run reuse it.
        program.audio = VornAudio::installed(installation, assets, SdlWindow::presentationNanoseconds(), true, {});
        program.audio->constructionStartedProgram();
    }

    if (request.monsterFixture != nullptr) setupMonsterFixture(owned, *request.monsterFixture);

    if (!assets.hasArchiveResource("fnt")) throw std::runtime_error("Missing Vorn font resource 'fnt'");
    owned.font = std::make_unique<VornFontFormat>(assets.readArchiveResource("fnt", VornSceneArchive::Vorn),
                                                  assets.language());
    VornItemCatalogLoad catalog = loadVornItemCatalog(assets);
    if (!catalog.message.empty()) std::cerr << "Item catalog: " << catalog.message << '\n';
    owned.itemCatalog.emplace(std::move(catalog.catalog));

    // The hooks and the providers read the camera slot at each call; it
    // holds the start camera until the flow hook points it at the flow's.
    VornSessionHookState& hooks = owned.hooks;
    hooks.assets = &assets;
    hooks.font = owned.font.get();
    hooks.programState = &program;
    hooks.installation = &installation;
    hooks.fingerprint = &owned.signature;
    hooks.protectedFolder = vornProtectedFolder();
    hooks.services = &owned.services;
    hooks.camera = &owned.startCamera;
    hooks.preparedJourney = request.entry == kSetupPreparedJourney;
    hooks.withoutSessionEntry = request.sessionEntry == nullptr;

    VornGameplayServices& services = owned.services;
    VornGameplayProviderSources sources;
    sources.programState = &program;
    sources.assets = &assets;
    sources.signature = owned.signature;
    sources.font = owned.font.get();
    sources.itemCatalog = &*owned.itemCatalog;
    sources.composer = &owned.composer;
    sources.cameraSlot = &hooks.camera;
    sources.fixtureMob = &owned.fixtureMob;
    sources.gameFile = installation.vornPath.empty() ? installation.root : installation.vornPath;
    vornFillGameplayServices(services, sources);
    services.flowHook = vornSessionFlowHook(hooks);
    services.windowRunner = vornSessionWindowRunner(hooks);
    services.controlPanelFactory = vornSessionPanelFactory(hooks);
    services.slotPublisher = vornSessionSlotPublisher(hooks);
    services.gameFolderNotice = [root = installation.root](const std::exception& failure) {
        return vornTellGameFolderFault(failure, root);
    };

    services.difficulty = request.difficulty;
    if (request.monsterFixture != nullptr) {
        services.savingDisabledReason = "disabled in the monster fixture";
        services.monsterFixtureCamera = owned.fixtureStart;
    }
    if (request.fixtureCamera != nullptr) {
        services.savingDisabledReason = "disabled in the Event developer session";
        services.fixtureCamera = *request.fixtureCamera;  // a copy leaves the lend mark behind
    }
    if (request.sessionEntry == nullptr && owned.savePath) services.developerSavePath = owned.savePath;
    if (request.sessionEntry != nullptr) {
        services.snapshot = request.sessionEntry->snapshot;
        services.saveName = request.sessionEntry->name;
        services.entrySlot = request.sessionEntry->slot;
        if (request.slotWriter) services.slotWriter = std::move(request.slotWriter);
        // A game of the title's slots keeps a resume point beside them.
        services.resumePath = vornSessionResumePath(hooks);
    }

    // The play loop: a pass per session; a load chosen in the session's
    // control panel runs the next pass here when the caller keeps no outcome.
    // Play begins: the title is no longer what the player sees.
    program.titleMark = false;
    std::optional<fs::path> passSavePath = owned.savePath;
    bool passRestore = request.restore;
    bool firstPass = true;
    while (true) {
        VornSessionOutcome passOutcome;
        services.outcome = &passOutcome;
        const std::optional<std::uint32_t> seed =
            firstPass && request.entry == kSetupPreparedJourney ? request.combatSeed : std::nullopt;
        const VornCamera camera = owned.startCamera;
        const int status = reach.play ? reach.play(services, camera, passSavePath, passRestore, request.entry, seed)
                                      : application.playGameplay(services, camera, passSavePath, passRestore,
                                                                 request.entry, seed);
        services.outcome = nullptr;
        // The flow hook pointed the camera slot at the pass's flow, which is
        // gone now; until the next pass builds its flow the slot holds the
        // start camera again.
        hooks.camera = &owned.startCamera;
        if (status != 0) {
            // What the title tells of a game that could not start.
            if (request.outcome != nullptr) request.outcome->notice = std::move(passOutcome.notice);
            return status;
        }

        using Kind = VornSessionOutcome::Kind;
        switch (passOutcome.kind) {
            case Kind::Title:
                if (request.outcome != nullptr) {
                    *request.outcome = std::move(passOutcome);
                    return 0;
                }
                return application.run(request.folder);
            case Kind::HollinEnding:
            case Kind::UmbraneEnding:
            case Kind::WorldEnding:
                if (request.outcome != nullptr) {
                    *request.outcome = std::move(passOutcome);
                    return 0;
                }
                return application.runTitle(request.folder, passOutcome.endingScore, false, passOutcome.kind);
            case Kind::Continue:
                if (request.outcome != nullptr) {
                    *request.outcome = std::move(passOutcome);
                    return 0;
                }
                services.snapshot = passOutcome.entry.snapshot;
                services.entrySlot = passOutcome.entry.slot;
                services.slotWriter = nullptr;
                services.difficulty.reset();
                passSavePath = passOutcome.entry.savePath;
                passRestore = true;
                firstPass = false;
                break;
            case Kind::Quit:
            case Kind::Failed:
                return 0;
            default:
                // A kind no session writes: nothing to follow, as after a quit.
                return 0;
        }
    }
}

// The save path of a failure line: absolute as the caller gave it, or as
// given when the system cannot make it absolute.
std::string setupFailurePath(const fs::path& path) {
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    return (error ? path : absolute).string();
}

}  // namespace

void vornCheckGameplayRequest(const VornGameplayRequest& request) {
    const bool prepared = request.entry == kSetupPreparedJourney;
    if (request.difficulty) {
        const auto difficulty = static_cast<std::uint8_t>(*request.difficulty);
        if (!prepared || request.restore || request.combatSeed || difficulty > 1) {
            throw std::invalid_argument("Invalid new-game configuration");
        }
        if (request.monsterFixture != nullptr) throw std::invalid_argument(kSetupMonsterFixtureRefusal);
        if (request.fixtureCamera != nullptr) throw std::invalid_argument(kSetupEventFixtureRefusal);
        return;
    }
    const bool isolated = !request.restore && !request.savePath && request.sessionEntry == nullptr && prepared;
    if (request.monsterFixture != nullptr) {
        if (!isolated) throw std::invalid_argument(kSetupMonsterFixtureRefusal);
        if (request.fixtureCamera != nullptr) throw std::invalid_argument(kSetupEventFixtureRefusal);
        return;
    }
    if (request.fixtureCamera != nullptr) {
        if (!isolated) throw std::invalid_argument(kSetupEventFixtureRefusal);
        return;
    }
    if (request.entry != 0 && request.restore) {
        throw std::invalid_argument("Encounter entry cannot load or configure a save");
    }
}

int vornGameplaySession(const Application& application, VornGameplayRequest request, const VornGameplayReach& reach) {
    // The caller's path as given: the failure line names it, not the
    // resolved one.
    const std::optional<fs::path> givenSavePath = request.savePath;
    try {
        return setupRun(application, request, reach);
    } catch (const std::exception& e) {
        std::cout << std::flush;
        // What the player reads comes first; the line after is for a report.
        if (const VornGameFolderFault* fault = vornGameFolderFault(e)) {
            std::cerr << vornGameFolderSentence(*fault, request.folder) << '\n';
        }
        std::cerr << "Gameplay startup failed";
        if (givenSavePath) std::cerr << " [" << setupFailurePath(*givenSavePath) << ']';
        std::cerr << ": " << e.what() << '\n';
        // A game whose data is damaged goes back to the title, which tells it.
        if (request.outcome != nullptr && vornGameFolderFault(e) != nullptr) {
            request.outcome->notice = vornTellGameFolderFault(e, request.folder);
        }
        return 3;
    }
}

fs::path vornProtectedFolder() {
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (error || !program.is_absolute()) throw std::runtime_error("Cannot locate the running program");
    return program.parent_path();
}

std::string vornMonsterFixtureReport(std::uint32_t species, const VornMonsterFixtureSetup& setup,
                                     const VornMonsterFixtureDescription& description) {
    std::ostringstream line;
    line << "Monster fixture: vorn.mon " << species << " '" << description.name << "' replaces map 23 record "
         << setup.record << (setup.waterEdge ? ", moved across the water to (" : " at (") << description.x << ','
         << description.y << "). Party starts at (" << setup.start.x << ',' << setup.start.y << ") facing "
         << setupFacingWord(setup.start.facing) << ", monster ";
    if (setup.inView) {
        line << setup.distance << " cells ahead";
    } else {
        line << "not in view from this start";
    }
    line << ". Saving is disabled.\n";
    return line.str();
}

int Application::gameplay(const fs::path& folder, VornCamera startCamera, const std::optional<fs::path>& savePath,
                          bool restore, VornEncounterEntry entry, std::optional<std::uint32_t> combatSeed,
                          std::optional<VornDifficulty> difficulty, const VornSessionEntry* sessionEntry,
                          VornAssetSource* assets,
                          std::function<bool(const VornSaveSnapshot&, const std::function<void()>&)> slotWriter,
                          VornSessionOutcome* outcome, const VornMonsterFixture* monsterFixture,
                          const VornCamera* fixtureCamera) const {
    VornGameplayRequest request;
    request.folder = folder;
    request.startCamera = startCamera;
    request.savePath = savePath;
    request.restore = restore;
    request.entry = entry;
    request.combatSeed = combatSeed;
    request.difficulty = difficulty;
    request.sessionEntry = sessionEntry;
    request.assets = assets;
    request.slotWriter = std::move(slotWriter);
    request.outcome = outcome;
    request.monsterFixture = monsterFixture;
    request.fixtureCamera = fixtureCamera;
    return vornGameplaySession(*this, std::move(request), VornGameplayReach{});
}

}  // namespace kestrin
