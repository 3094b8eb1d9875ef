// The start of a play session: from one request (a game folder, a start
// camera, a save, the fixtures) to a detected installation, its archive
// fingerprint, the session's asset source, audio engine, font, item catalog
// and monster fixture, the services bundle with its hooks, and the play loop
// that runs passes of the session until it ends. `Application::gameplay` is
// the entry point; what it reaches outside (detection, the session run) can
// be replaced through `VornGameplayReach`, so the start-up and the loop can
// be exercised on installations and sessions detection or the frame loop
// would not produce. Main thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/application.h"
#include "data/game_installation.h"
#include "rules/monster_fixture.h"

namespace kestrin {

// The thirteen values of one session request, in the order
// `Application::gameplay` takes them.
struct VornGameplayRequest {
    std::filesystem::path folder;
    VornCamera startCamera;
    std::optional<std::filesystem::path> savePath;
    bool restore = false;
    VornEncounterEntry entry = 0;
    std::optional<std::uint32_t> combatSeed;
    std::optional<VornDifficulty> difficulty;
    const VornSessionEntry* sessionEntry = nullptr;
    // The caller's, over the installation the caller admitted, which the
    // session then plays without detecting it again; or null: the session
    // detects and admits the installation in `folder` itself.
    VornAssetSource* assets = nullptr;
    std::function<bool(const VornSaveSnapshot&, const std::function<void()>&)> slotWriter;
    VornSessionOutcome* outcome = nullptr;
    const VornMonsterFixture* monsterFixture = nullptr;
    const VornCamera* fixtureCamera = nullptr;
};

// What a session reaches outside the start-up; an empty member means the
// application's own (its installation detector, `Application::playGameplay`).
struct VornGameplayReach {
    std::function<std::optional<GameInstallation>(const std::filesystem::path&)> detect;
    std::function<int(const VornGameplayServices&, VornCamera, const std::optional<std::filesystem::path>&, bool,
                      VornEncounterEntry, std::optional<std::uint32_t>)>
        play;
};

// `Application::gameplay` with its outside reach given.
int vornGameplaySession(const Application& application, VornGameplayRequest request, const VornGameplayReach& reach);

// Refuses a request whose values do not form one kind of session, with
// std::invalid_argument and the refusal's text; nothing is opened.
void vornCheckGameplayRequest(const VornGameplayRequest& request);

// The folder the managed save slots must keep clear of: the folder of the
// running program. The title front end uses the same folder.
// std::runtime_error "Cannot locate the running program" when the system
// cannot say where the program is.
std::filesystem::path vornProtectedFolder();

// The console line (with its line feed) that reports a prepared monster
// fixture.
std::string vornMonsterFixtureReport(std::uint32_t species, const VornMonsterFixtureSetup& setup,
                                     const VornMonsterFixtureDescription& description);

}  // namespace kestrin
