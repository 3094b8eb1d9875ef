// The application handle of one run: what the program entry hands to the
// title loop and the developer modes. It borrows the run's program state and
// carries the UI data path, the settings file, the chosen sound configuration
// and the translation the run plays with. A plain aggregate, built once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "flow/program_state.h"
#include "flow/session_entry.h"
#include "model/world_identity.h"
#include "rules/gameplay_context.h"

namespace kestrin {

class VornAssetSource;
class VornRussianTranslation;
struct VornGameplayServices;
struct VornMonsterFixture;
struct VornSaveSnapshot;

// How a session starts its journey: 3 a prepared (fresh) journey, 0 none;
// any other value passes through to the session run.
using VornEncounterEntry = std::uint32_t;

struct Application {
    VornProgramState* state = nullptr;  // not owned
    std::filesystem::path uiData;       // --ui-data, or empty
    std::optional<std::filesystem::path> settingsFile;
    std::filesystem::path soundConfiguration;  // empty: the installation's own
    std::shared_ptr<const VornRussianTranslation> translation;  // empty: English texts
    // What the title says at its first showing: the settings' Russian
    // translation refused, the game playing in English. Empty: nothing.
    std::string startNotice = {};

    // The developer inspectors: print what the installation in `folder` holds
    // on the standard output and return the exit status (0 done, 2 no
    // installation, 3 no first-half archive or a failure). Read only.
    int inspectParty(const std::filesystem::path& folder) const;
    // The first half's map `map`: header, neighbours, type tables and grid.
    int inspectMap(const std::filesystem::path& folder, std::uint16_t map) const;
    // The event listing of the first half's map `map`, narrowed to one cell
    // when x and y are given; `all` asks for the records of every facing only.
    int inspectEvents(const std::filesystem::path& folder, std::uint16_t map, std::optional<std::uint8_t> x,
                      std::optional<std::uint8_t> y, std::optional<VornDirection> facing, bool all) const;

    // The developer session modes, each one play session request (see
    // `gameplay`) whose status they return unchanged. A new game prepares a
    // fresh journey on `difficulty`; F9 writes `saveFile` when one is given.
    int newGame(const std::filesystem::path& folder, VornDifficulty difficulty,
                const std::optional<std::filesystem::path>& saveFile) const;
    // Restores `saveFile` before play; it is also the session's F9 target.
    int loadGame(const std::filesystem::path& folder, const std::filesystem::path& saveFile) const;
    // A fresh journey at the region's entry (Hollin map 23 at 9, 11 facing west).
    int journeyRegion(const std::filesystem::path& folder, std::optional<std::uint32_t> combatSeed,
                      const std::optional<std::filesystem::path>& saveFile) const;
    // A fresh journey placed at `camera`, whose events the session reports;
    // saving is disabled.
    int eventFixture(const std::filesystem::path& folder, VornCamera camera, std::uint32_t combatSeed) const;
    // A fresh journey at the region's entry with one chosen species placed
    // by `fixture`; saving is disabled.
    int monsterFixture(const std::filesystem::path& folder, const VornMonsterFixture& fixture,
                       std::optional<std::uint32_t> combatSeed) const;
    // A session without a journey shown at the first half's map `map` at x, y.
    int renderMap(const std::filesystem::path& folder, std::uint16_t map, std::int32_t x, std::int32_t y,
                  VornDirection facing) const;

    // One play session request from the title or a developer mode: finds the
    // installation in `folder`, builds the session's services and plays until
    // the session ends. 2: no installation; 3: a refused configuration or any
    // failure (one "Gameplay startup failed" line); otherwise the session
    // run's status. Without an `outcome` record the call itself follows what
    // the session asks for (another pass, the title, an ending).
    int gameplay(const std::filesystem::path& folder, VornCamera startCamera,
                 const std::optional<std::filesystem::path>& savePath, bool restore, VornEncounterEntry entry,
                 std::optional<std::uint32_t> combatSeed, std::optional<VornDifficulty> difficulty,
                 const VornSessionEntry* sessionEntry, VornAssetSource* assets,
                 std::function<bool(const VornSaveSnapshot&, const std::function<void()>&)> slotWriter,
                 VornSessionOutcome* outcome, const VornMonsterFixture* monsterFixture,
                 const VornCamera* fixtureCamera) const;

    // Runs one play session from its services bundle (built by `gameplay`)
    // to its end. `camera` is the start camera; `savePath` the save to
    // restore or the F9 target of a developer session; `restore` restores a
    // saved journey first; `encounterEntry` 3 prepares a fresh journey, 0 none;
    // `combatSeed` fixes a fresh journey's seed. Returns 0 when the frame loop
    // ended normally, 3 when start-up failed, 4 when the loop failed (or a
    // title session failed once its window was about to open), 5 when the
    // title's publication of the new game's first snapshot was declined. How
    // the session ended is written into the bundle's outcome record.
    std::int32_t playGameplay(const VornGameplayServices& services, VornCamera camera,
                              const std::optional<std::filesystem::path>& savePath, bool restore,
                              std::uint32_t encounterEntry, std::optional<std::uint32_t> combatSeed) const;

    // The title front end for `folder`, from its start; the exit status.
    int run(const std::filesystem::path& folder) const;
    // The title loop, starting with the ending of `kind` carrying `endingValue`
    // when one is given; the exit status.
    int runTitle(const std::filesystem::path& folder, std::optional<std::uint32_t> endingValue, bool intro,
                 VornSessionOutcome::Kind kind) const;
};

}  // namespace kestrin
