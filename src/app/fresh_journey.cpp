// Preparing a fresh journey's setup from the session's copy of the services,
// in the order the journey owner's first state depends on: the required
// providers first, then the seed, then the optional data.
#include "app/fresh_journey.h"

#include <random>
#include <stdexcept>
#include <utility>

namespace kestrin {

namespace {

constexpr VornMapIdentity kFreshRegionMap{VornSide::Hollin, 23};
constexpr VornMapIdentity kFreshCityMap{VornSide::Hollin, 28};

void freshRequire(bool condition, const char* message) {
    if (!condition) {
        throw std::invalid_argument(message);
    }
}

// A seed of 0 would leave the journey's random source stuck; 1 stands in.
std::uint32_t freshNonZeroSeed(std::uint32_t seed) {
    return seed == 0 ? 1 : seed;
}

std::uint32_t freshSeed(const VornGameplayServices& session, std::optional<std::uint32_t> combatSeed,
                        const std::function<std::uint32_t()>& randomDevice) {
    if (combatSeed.has_value()) {
        return freshNonZeroSeed(*combatSeed);
    }
    if (session.seedProvider) {
        return freshNonZeroSeed(session.seedProvider());
    }
    return freshNonZeroSeed(randomDevice());
}

// The event file of one map, asked of the session's event-file provider each
// time it is called (never read ahead, so a map's events are loaded when the
// journey needs them and under the check slot of that moment).
VornJourneySetup::MapEvents freshMapEvents(const VornJourneySetup::TravelEvents& eventFiles,
                                           VornMapIdentity identity) {
    return [eventFiles, identity] { return eventFiles(identity); };
}

}  // namespace

std::uint32_t vornDefaultRandomDeviceSeed() {
    std::random_device device("default");
    return static_cast<std::uint32_t>(device());
}

void vornPrepareFreshJourney(std::optional<VornJourneySetup>& setup, VornFreshJourneyBuffers& buffers,
                             const VornGameplayServices& session, const VornEventFile& startEvents,
                             std::optional<std::uint32_t> combatSeed,
                             const std::function<std::uint32_t()>& randomDevice) {
    const VornSaveState::Resources& resources = session.resources;
    freshRequire(resources.trainingSourceProvider && resources.gameplayContextProvider &&
                     resources.hollinMonstersProvider,
                 "Missing Journey initialization providers");

    buffers.rosterBytes = resources.trainingSourceProvider();
    buffers.monsterStatistics = resources.monsterStatistics(VornSide::Hollin);
    const std::uint32_t seed = freshSeed(session, combatSeed, randomDevice);
    VornGameplayContext context = resources.gameplayContextProvider();

    VornJourneySetup& prepared = setup.emplace();
    prepared.trainingSource = &buffers.rosterBytes;
    prepared.context = std::move(context);
    prepared.monsterRecords = &buffers.monsterStatistics;
    prepared.eventFile = &startEvents;
    prepared.seed = seed;

    if (resources.monstersBySideProvider) {
        prepared.monsterCatalogue = resources.monstersBySideProvider(VornSide::Umbrane);
    }
    prepared.regionalManifest = resources.regionalCheck;
    // The copies carry the position only; the session's lend marks stay
    // with the session's cameras.
    if (session.monsterFixtureCamera.has_value()) {
        prepared.journeyCamera = *session.monsterFixtureCamera;
    }
    if (session.fixtureCamera.has_value()) {
        prepared.startCamera = *session.fixtureCamera;
    }
    prepared.travelEvents = resources.eventFileProvider;
    if (session.fixtureCamera.has_value()) {
        prepared.regionalEvents = freshMapEvents(prepared.travelEvents, kFreshRegionMap);
    }
    prepared.developerSession = !session.difficulty.has_value();
    if (session.difficulty.has_value()) {
        // The chosen difficulty wins over whatever the new-game party file
        // says.
        prepared.context.difficulty = *session.difficulty;
        prepared.regionalEvents = freshMapEvents(prepared.travelEvents, kFreshRegionMap);
    }
    prepared.cityEvents = freshMapEvents(prepared.travelEvents, kFreshCityMap);

    freshRequire(static_cast<bool>(resources.bankBalancesProvider), "Missing original bank provider");
    prepared.bankBalances = resources.bankBalancesProvider();
    freshRequire(static_cast<bool>(resources.purseProvider), "Missing original purse provider");
    prepared.purse = resources.purseProvider();
    freshRequire(static_cast<bool>(resources.worldFlagsProvider), "Missing original regional recovery provider");
    freshRequire(static_cast<bool>(resources.eventTextProvider), "Missing regional text provider");
    prepared.worldFlags = resources.worldFlagsProvider();
    prepared.regionalText = resources.eventTextProvider(kFreshRegionMap);
    freshRequire(static_cast<bool>(resources.learnedSpellNamesProvider), "Missing learned spell names provider");
    prepared.learnedSpellNames = resources.learnedSpellNamesProvider();
    prepared.learnedSpellNameProvider = resources.learnedSpellNamesProvider;
}

VornCamera vornRegionalEntryCamera() { return VornCamera({VornSide::Hollin, 23}, 9, 11, VornDirection::West); }

}  // namespace kestrin
