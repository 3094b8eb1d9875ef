// The six developer session modes: each turns its parsed command line into
// one play session request and returns the session's status unchanged. They
// hold no state and check nothing themselves; the session refuses what does
// not form a session.
#include <cstdint>
#include <filesystem>
#include <optional>

#include "app/application.h"
#include "app/fresh_journey.h"
#include "app/session_setup.h"
#include "rules/monster_fixture.h"

namespace kestrin {

namespace fs = std::filesystem;

namespace {

// A fresh journey prepared by the session, or none at all.
constexpr VornEncounterEntry kModesPreparedJourney = 3;
constexpr VornEncounterEntry kModesNoJourney = 0;

}  // namespace

int Application::newGame(const fs::path& folder, VornDifficulty difficulty,
                         const std::optional<fs::path>& saveFile) const {
    return gameplay(folder, VornCamera(), saveFile, false, kModesPreparedJourney, std::nullopt, difficulty, nullptr,
                    nullptr, {}, nullptr, nullptr, nullptr);
}

int Application::loadGame(const fs::path& folder, const fs::path& saveFile) const {
    return gameplay(folder, VornCamera(), saveFile, true, kModesNoJourney, std::nullopt, std::nullopt, nullptr,
                    nullptr, {}, nullptr, nullptr, nullptr);
}

int Application::journeyRegion(const fs::path& folder, std::optional<std::uint32_t> combatSeed,
                               const std::optional<fs::path>& saveFile) const {
    return gameplay(folder, vornRegionalEntryCamera(), saveFile, false, kModesPreparedJourney, combatSeed, std::nullopt,
                    nullptr, nullptr, {}, nullptr, nullptr, nullptr);
}

int Application::eventFixture(const fs::path& folder, VornCamera camera, std::uint32_t combatSeed) const {
    const VornCamera fixtureCamera = camera;
    return gameplay(folder, camera, std::nullopt, false, kModesPreparedJourney, combatSeed, std::nullopt, nullptr,
                    nullptr, {}, nullptr, nullptr, &fixtureCamera);
}

int Application::monsterFixture(const fs::path& folder, const VornMonsterFixture& fixture,
                                std::optional<std::uint32_t> combatSeed) const {
    return gameplay(folder, vornRegionalEntryCamera(), std::nullopt, false, kModesPreparedJourney, combatSeed,
                    std::nullopt, nullptr, nullptr, {}, nullptr, &fixture, nullptr);
}

int Application::renderMap(const fs::path& folder, std::uint16_t map, std::int32_t x, std::int32_t y,
                           VornDirection facing) const {
    return gameplay(folder, VornCamera({VornSide::Hollin, map}, x, y, facing), std::nullopt, false, kModesNoJourney,
                    std::nullopt, std::nullopt, nullptr, nullptr, {}, nullptr, nullptr, nullptr);
}

}  // namespace kestrin
