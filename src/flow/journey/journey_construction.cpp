// Building the journey owner: fresh from a setup (a new game or a developer
// session), preparing the journey on fresh owners under a guard and
// publishing it, or taken over from the binding a restored save left in the
// world. Also the guard renewal that ends every publication, the step record
// the constructors end with, and the destruction.
#include <stdexcept>
#include <utility>

#include "flow/journey/continuations.h"
#include "flow/journey/encounter_flow.h"
#include "flow/journey/journey_capture.h"
#include "flow/journey/journey_setup.h"
#include "flow/program_borrow.h"
#include "flow/program_state.h"
#include "model/game_flags.h"
#include "model/mutation_watch.h"
#include "model/party_state.h"
#include "model/restore_guard.h"
#include "model/world.h"
#include "rules/regional_action.h"
#include "rules/training.h"

namespace kestrin {

namespace {

constexpr VornMapIdentity kStartCity{VornSide::Hollin, 28};
constexpr VornMapIdentity kRegionMap{VornSide::Hollin, 23};
constexpr std::uint32_t kJourneyModeRegional = 3;
// The world's monster records by data archive: the second half's.
constexpr std::size_t kSecondHalfArchive = 1;

// Reports an unusable setup as invalid_argument; broken internal state is thrown as logic_error
// elsewhere in the constructors.
void constructionRequire(bool condition, const char* message) {
    if (!condition) {
        throw std::invalid_argument(message);
    }
}

// The original start city's records, compared byte for byte as the start
// was validated for them (the byte after a record is no part of it here).
bool constructionSameCity(const VornEventFile& city, const VornEventFile& start) {
    if (!city.present || city.identity != kStartCity || start.identity != kStartCity || !start.present ||
        city.resourceName != start.resourceName || city.records.size() != start.records.size()) {
        return false;
    }
    // Records are compared position by position, so the same records in another order do not
    // match.
    for (std::size_t i = 0; i < city.records.size(); ++i) {
        const VornEventRecord& a = city.records[i];
        const VornEventRecord& b = start.records[i];
        if (a.offset != b.offset || a.length != b.length || a.x != b.x || a.y != b.y ||
            a.direction != b.direction || a.line != b.line || a.opcode != b.opcode ||
            a.parameters != b.parameters) {
            return false;
        }
    }
    return true;
}

// The per-map event files of a fresh journey, first match wins: any map
// through the travel provider; the event fixture's own map from the kept
// start file; the region and the start city through their providers.
VornEncounterFlow::EventFileProvider constructionEventFiles(const VornJourneySetup& setup) {
    const std::optional<VornMapIdentity> fixtureMap =
        setup.startCamera.has_value() ? std::optional<VornMapIdentity>(setup.startCamera->map) : std::nullopt;
    // The file is copied and moved into the returned function, as are the setup's providers, so
    // the result does not depend on the setup object staying alive.
    VornEventFile kept = setup.eventFile != nullptr ? *setup.eventFile : VornEventFile{};
    return [travel = setup.travelEvents, regional = setup.regionalEvents, city = setup.cityEvents, fixtureMap,
            kept = std::move(kept)](VornMapIdentity identity) -> VornEventFile {
        // A travel provider answers for every map, even the fixture's own; the entries below count
        // only without one.
        if (travel) {
            return travel(identity);
        }
        if (fixtureMap.has_value() && *fixtureMap == identity) {
            return kept;
        }
        if (identity == kRegionMap && regional) {
            return regional();
        }
        if (identity == kStartCity && city) {
            return city();
        }
        throw std::logic_error("Travel destination Events unavailable");
    };
}

bool constructionHoldsActors(const VornWorld& world) {
    for (const auto& [identity, state] : world.session.maps) {
        // An actor list that exists but is empty does not count, so such a map still passes as
        // fresh.
        if (state.actors.has_value() && !state.actors->empty()) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Builds a new journey in three stages: check the setup and owners, prepare the start under a
// guard while the world is marked coordinated, then replace that guard with the prepared one and
// publish the flow in the session. The order must hold, because the approach's start hands its
// prepared state to a callback that checks the guard of the second stage.
VornEncounterFlow::VornEncounterFlow(VornProgramState& program, VornWorld& liveWorld, VornPartyState& liveParty,
                                     VornCamera& liveCamera, VornGameFlags& flags, const Clock& clock,
                                     const VornJourneySetup& setup, const Clock* secondTimeSource)
    : programState(vornBorrowProgram(program, liveWorld)),
      world(liveWorld),
      party(liveParty),
      camera(liveCamera),
      gameFlags(flags),
      presentationClock(clock),
      fineClock(secondTimeSource),
      journeyMode(true),
      learnedSpellNameProvider(setup.learnedSpellNameProvider),
      soundSink(vornJourneyAudioSink(program)) {
    if (setup.monsterRecords != nullptr) {
        monsterRecords = *setup.monsterRecords;
    }
    boundary.world = &world;
    boundary.party = &party;
    boundary.camera = &camera;

    // A missing source becomes an empty vector and is validated like a supplied one.
    const std::vector<std::uint8_t> trainingSource =
        setup.trainingSource != nullptr ? *setup.trainingSource : std::vector<std::uint8_t>{};
    vornValidateTrainingSource(trainingSource);
    const bool developerSession = setup.developerSession;
    eventFileProvider = constructionEventFiles(setup);
    adoptEventFile(setup.eventFile != nullptr ? *setup.eventFile : VornEventFile{});

    journeyCapture = std::make_shared<VornJourneyCapture>();
    bindJourneyCapture();
    // Saving in the frame hold is enabled for a normal new game and disabled for a developer
    // session.
    journeyCapture->frameHoldSave = !developerSession;

    const VornSessionWorldState& session = world.session;
    // Each of these is a trace of a journey already attached or begun: a ready approach, placed
    // actors, a context, a combat mark or a hook. Starting over them would mix two journeys'
    // state.
    constructionRequire(!session.approachReady[0] && !session.approachReady[1] && !constructionHoldsActors(world) &&
                            !party.gameplayContext.has_value() && !party.roster.combatMarked && !world.changeHook &&
                            !world.ownerCheck,
                        "Journey requires fresh uncoordinated owners");
    constructionRequire(setup.worldFlags.has_value() && !party.worldFlags.has_value(),
                        "Journey recovery preparation mismatch");
    // A start camera is for developer sessions only, cannot be combined with a journey camera, and
    // must name a nonzero map on the Hollin side.
    if (setup.startCamera.has_value()) {
        const VornCamera& start = *setup.startCamera;
        constructionRequire(developerSession && !setup.journeyCamera.has_value() && start.map.number != 0 &&
                                start.map.side == VornSide::Hollin,
                            "Invalid Event developer session configuration");
        world.setupMap = VornMapIdentity{VornSide::Hollin, start.map.number};
    }
    // initializeJourney below takes no world flags, so a developer session's must already be in
    // the party. The initializeStart calls also receive them from the setup.
    if (developerSession) {
        party.worldFlags = *setup.worldFlags;
    }
    world.monsterRecords[kSecondHalfArchive] = setup.monsterCatalogue;

    try {
        // Creates the first guard, which then takes in the two preflights. Later guards receive
        // them through retainResources, so they are admitted only once.
        retainJourney();
        constructionRequire(setup.regionalText.has_value(), "Regional text preflight is missing");
        guard->admitRegionalText(*setup.regionalText);
        constructionRequire(setup.learnedSpellNames.has_value(), "Learned spell names preflight is missing");
        guard->admitLearnedSpellNames(*setup.learnedSpellNames);

        // The world is coordinated for the fresh journey: only under phase 4
        // may the approach's start publish.
        world.changeHook = [this] { checkGuard(); };
        world.session.approachReady[0] = true;
        world.session.owningFlow = this;
        world.session.journeyPhase = kEngagedPhase;
        // The session fields just changed, so a new guard is taken over the coordinated world.
        // Without it the hook would check against the state before the change.
        retainJourney();

        // Stays null until the initialization calls observe, which is how the test further down
        // tells that the start was really prepared.
        std::shared_ptr<VornRestoreGuard> prepared;
        const VornActorApproach::StartPublication observe =
            [this, &prepared](const VornPartyState& journeyParty, const std::vector<VornActor>& actors,
                              const std::optional<VornJourneyRandomState>& random, const VornMapTable& mapTable,
                              const std::vector<VornMonsterRecord>& records) {
                // The current guard is checked before and after the publication guard is built.
                // Only if both checks pass is it handed out, so a change in between cannot be
                // published.
                checkGuard();
                auto fresh = std::make_shared<VornRestoreGuard>(world, party, camera, gameFlags);
                fresh->retainResources(*guard);
                fresh->prepareFreshJourneyPublication(journeyParty, actors, random, mapTable, records);
                checkGuard();
                prepared = std::move(fresh);
            };
        {
            // The inner block ends this object's life before the guard it was built on is
            // replaced. Its check follows the setup's callbacks, ahead of the use of what they
            // delivered.
            VornRestoreGuard::Providers providers(*guard, world);
            VornEventFile regionalEvents;
            // A developer session without a start camera uses its own event file as the region's.
            // Other starts ask the provider, and without one the manifest receives an empty file.
            if (developerSession && !setup.startCamera.has_value()) {
                regionalEvents = eventFile;
            } else if (setup.regionalEvents) {
                regionalEvents = setup.regionalEvents();
            }
            providers.check();

            constructionRequire(static_cast<bool>(setup.regionalManifest), "Missing regional compatibility manifest");
            const VornObjectFile& regionObjects = world.objectFile(kRegionMap);
            const VornMap& regionMap = world.map(kRegionMap);
            setup.regionalManifest(regionMap, regionObjects, regionalEvents, monsterRecords);
            providers.check();

            if (setup.startCamera.has_value()) {
                encounterResult = VornActorApproach::initializeStart(
                    world, party, camera, encounterState, trainingSource, setup.context, monsterRecords, eventFile,
                    regionalEvents, setup.seed, setup.purse, setup.bankBalances, true, setup.worldFlags, observe,
                    setup.startCamera);
            } else if (!developerSession) {
                // A normal start asks for the city's events again and insists that they equal the
                // setup's event file, record for record, before the approach uses that file.
                std::optional<VornEventFile> city;
                if (setup.cityEvents) {
                    city = setup.cityEvents();
                }
                providers.check();
                constructionRequire(city.has_value() && constructionSameCity(*city, eventFile),
                                    "Original start city Event binding changed");
                encounterResult = VornActorApproach::initializeStart(
                    world, party, camera, encounterState, trainingSource, setup.context, monsterRecords, eventFile,
                    regionalEvents, setup.seed, setup.purse, setup.bankBalances, false, setup.worldFlags, observe,
                    std::nullopt);
            } else {
                // initializeJourney publishes without a map table or records. The adapter supplies
                // an empty table and the flow's own monster records, so the same observe serves
                // all three starts.
                const VornActorApproach::JourneyPublication adapter =
                    [&](const VornPartyState& journeyParty, const std::vector<VornActor>& actors,
                        const std::optional<VornJourneyRandomState>& random) {
                        observe(journeyParty, actors, random, VornMapTable{}, monsterRecords);
                    };
                encounterResult = VornActorApproach::initializeJourney(
                    world, party, camera, encounterState, trainingSource, setup.context, monsterRecords,
                    regionalEvents, setup.seed, setup.purse, setup.bankBalances, adapter, setup.journeyCamera);
            }
        }
        // The hook is taken off before the map rules are applied, as those may change the world
        // while the old guard is still in place.
        world.changeHook = nullptr;
        world.applyMainMapRules(camera.map, gameFlags);

        if (prepared == nullptr) {
            throw std::logic_error("preparation owner preimage changed");
        }
        // The prepared guard takes over, and retainJourney then replaces it with a plain one that
        // inherits its resources. A null one must have been ruled out before this point.
        guard = std::move(prepared);
        initialPublicationPending = true;
        retainJourney();

        // Both generations move on, so that results and tickets from before the publication no
        // longer match.
        world.session.worldGeneration += 1;
        ++flowGeneration;
        world.session.owningFlow = this;
        world.session.approachState = &encounterState;
        world.session.journeyPhase = kFrameHoldPhase;
        // Comes after the session fields are written, because the guard adopts the coordination
        // they describe.
        guard->adoptJourneyCoordination();

        if (developerSession) {
            VornRestoreGuard::Providers providers(*guard, world);
            std::optional<VornEventFile> city;
            if (setup.cityEvents) {
                city = setup.cityEvents();
            }
            // Here the city file only has to be present and be the right map; unlike the normal
            // start, its records are not compared.
            constructionRequire(city.has_value() && city->present && city->identity == kStartCity,
                                "Missing city Event resource");
            providers.check();
        }

        journeyCapture->savedBoundaryGeneration = boundary.generation;
        world.journeyCapture = journeyCapture;
        recordJourneyStep();
    } catch (...) {
        // A constructor that throws never reaches its destructor, so the journey has to be closed
        // here before the error goes on.
        closeJourney();
        throw;
    }
}

// Takes over a restored journey instead of initializing one: the binding's guard, capture, records
// and event providers move into this flow, which then enters itself in the session. Spell names
// come from the binding, not from a setup.
VornEncounterFlow::VornEncounterFlow(VornProgramState& program, VornWorld& liveWorld, VornPartyState& liveParty,
                                     VornCamera& liveCamera, VornGameFlags& flags, const Clock& clock,
                                     VornJourneyRestoreTag, const Clock* secondTimeSource)
    : programState(vornBorrowProgram(program, liveWorld)),
      world(liveWorld),
      party(liveParty),
      camera(liveCamera),
      gameFlags(flags),
      presentationClock(clock),
      fineClock(secondTimeSource),
      journeyMode(true),
      soundSink(vornJourneyAudioSink(program)) {
    boundary.world = &world;
    boundary.party = &party;
    boundary.camera = &camera;

    // This copy keeps the binding alive while it is emptied, even after the world's own reference
    // is dropped at the end.
    const std::shared_ptr<VornJourneyRestoration> binding = world.journeyRestoration;
    const VornRestoreGuard* restored = binding != nullptr ? binding->guard.get() : nullptr;
    // The binding must still hold a current guard made for exactly these four owners, and the
    // session must be regional, in phase 0 and without an owner. A mismatch throws before anything
    // is taken from the binding.
    if (restored == nullptr || !restored->current() || restored->world != &world || restored->party != &party ||
        restored->camera != &camera || restored->flags != &gameFlags ||
        world.session.journeyMode != kJourneyModeRegional || world.session.journeyPhase != 0 ||
        world.session.owningFlow.get() != nullptr) {
        throw std::logic_error("Journey restoration binding is unavailable or stale");
    }
    restored->check();

    journeyCapture = std::move(binding->capture);
    if (journeyCapture == nullptr) {
        journeyCapture = std::make_shared<VornJourneyCapture>();
    }
    bindJourneyCapture();
    monsterRecords.swap(binding->monsterRecords);
    adoptEventFile(std::move(binding->eventFile));
    binding->eventFile = VornEventFile{};
    eventFileProvider.swap(binding->eventFileProvider);
    learnedSpellNameProvider.swap(binding->learnedSpellNameProvider);
    // The swap leaves the binding with a null guard, so a second flow built from the same binding
    // fails the test above.
    guard.swap(binding->guard);
    initialPublicationPending = true;

    encounterState.world = &world;
    encounterState.party = &party;
    encounterState.camera = &camera;
    // Revisions start at 1 here; adopt later compares a result's revision with this state.
    encounterState.revision = 1;

    ++flowGeneration;
    world.session.worldGeneration += 1;
    world.session.owningFlow = this;
    world.session.approachState = &encounterState;
    world.session.journeyPhase = kFrameHoldPhase;
    guard->adoptJourneyCoordination();

    world.journeyCapture = journeyCapture;
    world.journeyRestoration.reset();
}

VornEncounterFlow::~VornEncounterFlow() {
    if (journeyMode) {
        closeJourney();
    }
}

// The capture holds addresses, not copies, and is shared with the world, so they are good only
// while this flow and its owners live. guardSlot points at the pointer itself, which lets the
// capture follow each guard that retainJourney puts there. The notice is the flag that
// acceptCombatResult sets for a pending effect.
void VornEncounterFlow::bindJourneyCapture() {
    journeyCapture->world = &world;
    journeyCapture->party = &party;
    journeyCapture->camera = &camera;
    journeyCapture->encounterState = &encounterState;
    journeyCapture->boundary = &boundary;
    journeyCapture->guardSlot = &guard;
    journeyCapture->busy = &busy;
    journeyCapture->newDayNotice = &manualStepResult;
}

// Taken by value so callers can copy or move in; name and records are then moved on. The watch is
// called before the identity changes.
void VornEncounterFlow::adoptEventFile(VornEventFile from) {
    VornMutationWatch::write(&eventFile.identity);
    eventFile.identity = from.identity;
    eventFile.resourceName = std::move(from.resourceName);
    eventFile.present = from.present;
    eventFile.records = std::move(from.records);
}

// The new guard is completed, resources included, before it replaces the old, so an exception on
// the way leaves the old one standing. The first call has no predecessor to inherit from. The
// capture's saved generation is brought level with the boundary.
void VornEncounterFlow::retainJourney() {
    auto renewed = std::make_shared<VornRestoreGuard>(world, party, camera, gameFlags, false);
    if (guard != nullptr) {
        renewed->retainResources(*guard);
    }
    guard = std::move(renewed);
    if (journeyCapture != nullptr) {
        journeyCapture->savedBoundaryGeneration = boundary.generation;
    }
}

// The guard is checked before anything is touched and renewed last, after the refresh request is
// written.
void VornEncounterFlow::recordJourneyStep() {
    checkGuard();
    world.presentation.refreshRequested = true;
    world.presentation.refreshing = false;
    guard->renew();
}

}  // namespace kestrin
