// Journey setups over the synthetic region, journeys owned by a real flow and
// a hand-made restoration binding.
#include "support/flow/journey_setup.h"

#include <array>
#include <stdexcept>
#include <string>
#include <utility>

#include "data/game_folder_fault.h"
#include "flow/journey/journey_capture.h"
#include "model/restore_guard.h"
#include "support/events/event_file.h"
#include "support/formats/party_files.h"
#include "support/rules/combat_journey.h"
#include "support/rules/spells_file.h"

namespace kestrin::fixtures {

namespace {

// A fixed DOS time: nothing here reads the wall clock.
constexpr std::uint32_t kJourneyWallClock = 3600;
// The region's text table holds at least 33 strings.
constexpr std::size_t kRegionalTexts = 33;

// Takes the region's party but strips its world flags, so a flow built fresh has to supply them
// from the setup. A journey that is to look restored gets them back in `restoreRegionalJourney`
// instead.
VornPartyState journeyFreshParty(const SyntheticRegion& region) {
    VornPartyState party = region.partyState();
    party.worldFlags = std::nullopt;  // the journey's start brings them
    return party;
}

VornCamera journeyStartCamera(JourneyStart start) {
    return start == JourneyStart::NewGame ? SyntheticRegion::townCamera() : SyntheticRegion::entryCamera();
}

// A read of the game folder, which fails while the folder is gone or the
// map's member is damaged.
void journeyFolderRead(const FlowJourney::Folder& folder, std::optional<VornMapIdentity> map) {
    const std::string archive = std::string(kJourneyGameFolder) + "/GAME/VORN.CC";
    if (folder.gone) {
        throw VornGameFolderError(VornGameFolderFault::Kind::Unreadable, archive,
                                  "Cannot open read-only source: " + archive);
    }
    // Checked after `gone`, so a missing folder is reported as Unreadable even for a map that is
    // also listed as damaged. A read without a map can fail only through `gone`.
    if (map && folder.damaged.contains(*map)) {
        throw VornGameFolderError(VornGameFolderFault::Kind::Damaged, archive,
                                  "Damaged member of map " + std::to_string(map->number) + " in " + archive);
    }
}

}  // namespace

// The roster bytes, monster records and start events are taken here, once. A test that changes
// `region` afterwards still gets the old ones from `setup()`, while purse, bank balances, context
// and world flags are read from `region` again on each call.
JourneySetupFiles::JourneySetupFiles(JourneyStart startKind, const SyntheticRegion& files)
    : start(startKind),
      region(files),
      trainingSource(files.roster.bytes()),
      statistics(files.catalogue()),
      startEvents(files.events(startKind == JourneyStart::NewGame ? SyntheticRegion::kTown
                                                                  : SyntheticRegion::kRegion)) {
    if (startKind == JourneyStart::EventFixture) {
        startCamera = SyntheticRegion::entryCamera();
    }
}

VornEventTextFile JourneySetupFiles::regionalText() {
    return numberedEventTexts(SyntheticRegion::kRegion, "Region text", kRegionalTexts);
}

VornLearnedSpellNames JourneySetupFiles::spellNames() {
    return VornLearnedSpellNames::parse(test::writeSpellsFile());
}

// The setup mixes borrowed and owned data: roster bytes, monster records and start events are
// pointers into this object, whereas the event providers share their own copy of the region.
// Destroying or moving this object therefore invalidates the pointers but leaves the providers
// working.
VornJourneySetup JourneySetupFiles::setup() const {
    VornJourneySetup setup;
    setup.trainingSource = &trainingSource;
    setup.context = region.context();
    setup.monsterRecords = &statistics;
    setup.eventFile = &startEvents;
    setup.seed = kSeed;
    setup.regionalManifest = [](const VornMap&, const VornObjectFile&, const VornEventFile&,
                                const std::vector<VornMonsterRecord>&) {};
    setup.purse = region.purse();
    setup.worldFlags = *region.partyState().worldFlags;
    setup.regionalText = regionalText();
    setup.learnedSpellNames = spellNames();
    setup.learnedSpellNameProvider = [] { return spellNames(); };
    setup.bankBalances = region.bank();
    // One shared copy, made now, serves both event providers, so edits to `region` after this call
    // do not reach them.
    const auto files = std::make_shared<const SyntheticRegion>(region);
    setup.cityEvents = [files] { return files->events(SyntheticRegion::kTown); };
    setup.developerSession = start != JourneyStart::NewGame;
    // A plain developer journey gets no provider for the region's events, as its `startEvents`
    // already are the region's. A new game starts with the town's file and needs this one to reach
    // the region's.
    if (start != JourneyStart::DeveloperJourney) {
        setup.regionalEvents = [files] { return files->events(SyntheticRegion::kRegion); };
    }
    setup.journeyCamera = journeyCamera;
    setup.startCamera = startCamera;
    return setup;
}

// `folder` is declared before `world`, so its default initializer has already run when the lambda
// copies the pointer. Because the folder object is shared, a test can set `gone` or `damaged`
// later and the world's next load fails accordingly. The clock reads `milliseconds` through
// `this`, so a journey must stay at the address where it was constructed.
FlowJourney::FlowJourney(JourneyStart start, const SyntheticRegion& region)
    : files(start, region),
      world(region.world([folder = folder](VornMapIdentity map) { journeyFolderRead(*folder, map); })),
      party(journeyFreshParty(region)),
      camera(journeyStartCamera(start)),
      program(VornWallClock::fixed(kJourneyWallClock)),
      clock([this] { return milliseconds; }) {}

void FlowJourney::readFolder(std::optional<VornMapIdentity> map) const { journeyFolderRead(*folder, map); }

VornEncounterFlow& FlowJourney::build() {
    return build(files.setup());
}

// The flow works on this journey's own world, party, camera and flags, so tests can inspect or
// edit them directly. On a second call the new flow is constructed while the previous one still
// exists, since the assignment destroys the old one only afterwards.
VornEncounterFlow& FlowJourney::build(const VornJourneySetup& setup) {
    flow = std::make_unique<VornEncounterFlow>(program, *world, party, camera, flags, clock, setup, nullptr);
    // Connected after construction, so `sounds` holds only what the flow requests from here on.
    flow->soundSink = [this](const VornJourneySoundRequest& request) { sounds.push_back(request); };
    return *flow;
}

// Passes the restore tag where `build` passes a setup, so records, events and providers have to
// come from the binding in the world. Run `bindRestoration` first.
VornEncounterFlow& FlowJourney::restore() {
    flow = std::make_unique<VornEncounterFlow>(program, *world, party, camera, flags, clock, VornJourneyRestoreTag{},
                                               nullptr);
    flow->soundSink = [this](const VornJourneySoundRequest& request) { sounds.push_back(request); };
    return *flow;
}

void engageJourney(FlowJourney& journey, std::size_t monsters) { engageJourney(journey, *journey.flow, monsters); }

// Fakes the outcome of an approach by writing the actors and the engagement state directly, then
// lets the flow publish it. Placements are taken in the order 0, 2, 1, so two monsters means
// actors 0 and 2, with actor 1 left where it was. The count is checked before anything is changed.
void engageJourney(FlowJourney& journey, VornEncounterFlow& flow, std::size_t monsters) {
    constexpr std::array<std::size_t, 3> kContact{0, 2, 1};
    if (monsters < 1 || monsters > kContact.size()) {
        throw std::invalid_argument("engaged journey of 1 to 3 monsters");
    }
    std::vector<VornActor>& actors = journey.world->session.mutableMonsters(journey.camera.map);
    for (std::size_t i = 0; i < monsters; ++i) {
        VornActor& actor = actors.at(kContact[i]);
        actor.x = journey.camera.x;
        actor.y = journey.camera.y;
        actor.alerted = 1;
    }
    journey.world->session.approachEngaged = 1;
    flow.encounterState.engagement = 1;
    // The world was edited behind the flow's back, so the journey is retained again before the
    // phase is published; otherwise the guard would still describe the owners as they were before
    // the edits.
    flow.retainJourney();
    flow.publishPhase(VornEncounterFlow::kEngagedPhase);
}

void showJourneyFrame(FlowJourney& journey) {
    VornEncounterFlow& flow = *journey.flow;
    // The ticket is fetched again for the presentation, so it reflects the state after preparing.
    // If preparing is refused, nothing is presented.
    if (!flow.prepareJourneyFrame(flow.ticket(), [] {}, false, true) || !flow.presentJourney(flow.ticket())) {
        throw std::runtime_error("the journey refused its frame");
    }
}

// Encodes the strings and reads them back through a loader whose first source knows just this one
// resource name and whose second source is always empty. Numbering starts at 0: a count of 33
// yields "Region text 0" to "Region text 32".
VornEventTextFile numberedEventTexts(VornMapIdentity identity, const std::string& prefix, std::size_t count) {
    std::vector<std::string> strings;
    for (std::size_t i = 0; i < count; ++i) {
        strings.push_back(prefix + " " + std::to_string(i));
    }
    const std::vector<std::uint8_t> bytes = eventTexts(strings);
    const std::string name = VornEventTextLoader::resourceNameForMap(identity);
    const VornEventTextLoader loader(
        [bytes, name](const std::string& requested) {
            return requested == name ? std::optional<std::vector<std::uint8_t>>(bytes) : std::nullopt;
        },
        [](const std::string&) { return std::optional<std::vector<std::uint8_t>>(); });
    return loader.load(identity);
}

VornEventTextFile journeyEventText(VornMapIdentity identity) {
    if (identity == SyntheticRegion::kRegion) return JourneySetupFiles::regionalText();
    if (identity == SyntheticRegion::kTown) return numberedEventTexts(identity, "Town text", 64);
    VornEventTextFile file;
    file.identity = identity;
    file.resourceName = VornEventTextLoader::resourceNameForMap(identity);
    return file;
}

// Fills the slot directly, without the ticket check and possible refusal of `attachJourney`, which
// `attachJourneyFight` goes through. The journey must already be built.
VornCombat& attachCombat(FlowJourney& journey) {
    VornEncounterFlow& flow = *journey.flow;
    flow.combat = std::make_unique<VornCombat>(*journey.world, journey.party, journey.camera, flow.boundary,
                                               journey.flags, flow.encounterState, flow.monsterRecords,
                                               flow.eventFile);
    return *flow.combat;
}

SyntheticRegion journeyFightRegion(std::size_t members) {
    constexpr std::uint8_t kFighting = 25;
    SyntheticRegion region = combatJourneyRegion(members);
    for (std::size_t identity = 0; identity < members; ++identity) {
        region.roster.records[identity].mightPermanent = kFighting;
        region.roster.records[identity].accuracyPermanent = kFighting;
    }
    return region;
}

VornCombat& attachJourneyFight(FlowJourney& journey, std::size_t monsters) {
    engageJourney(journey, monsters);
    VornEncounterFlow& flow = *journey.flow;
    if (!flow.attachJourney(flow.ticket(), {})) {
        throw std::runtime_error("the journey refused the fight");
    }
    return *flow.combat;
}

// `done` is tested before each pulse, so a condition that already holds costs no clock time, and
// once more after the loop to catch the effect of the last pulse. The default limit of 400 pulses
// moves the clock by at most 22,000 ms.
bool runJourneyFight(FlowJourney& journey, const std::function<bool()>& done, std::size_t limit) {
    constexpr std::uint64_t kTimerTick = 55;
    VornEncounterFlow& flow = *journey.flow;
    for (std::size_t pulse = 0; pulse < limit; ++pulse) {
        if (done()) {
            return true;
        }
        journey.milliseconds += kTimerTick;
        // A frame is presented only when the fight has scheduled one, with a ticket fetched at
        // that moment, and before the idle pulse of the same tick.
        if (flow.combatScheduled) {
            flow.presented(flow.ticket());
        }
        flow.idle(journey.milliseconds);
    }
    return done();
}

// `journey` is declared before `flow`, so it exists when `build` runs. `flow` refers to the object
// in `journey.flow`; building or restoring the journey again would leave it dangling. Phase 1 is
// the member's turn that the loop waits for.
JourneyFight::JourneyFight(const std::function<void(FlowJourney&)>& arrange, const SyntheticRegion& region)
    : journey(JourneyStart::DeveloperJourney, region), flow(journey.build()) {
    engageJourney(journey);
    if (arrange) {
        arrange(journey);
        // `arrange` may have changed the owners, so the journey is retained again before the
        // attachment checks them.
        flow.retainJourney();
    }
    if (!flow.attachJourney(flow.ticket(), {}) ||
        !runJourneyFight(journey, [this] { return flow.combat->phase() == 1u; })) {
        throw std::runtime_error("no member's turn");
    }
}

// Runs the real regional start under a temporary owner, then removes that owner's traces from the
// world. The world flags are put back first because the journey's constructor cleared them.
void restoreRegionalJourney(FlowJourney& journey) {
    VornWorld& world = *journey.world;
    const SyntheticRegion& region = journey.files.region;
    journey.party.worldFlags = region.partyState().worldFlags;
    VornEncounterState state;
    {
        RegionFlow starter;
        starter.attach(world);
        VornActorApproach::initializeJourney(world, journey.party, journey.camera, state,
                                             journey.files.trainingSource, region.context(),
                                             journey.files.statistics, journey.files.startEvents,
                                             JourneySetupFiles::kSeed, region.purse(), region.bank());
        // Both callbacks are dropped while `starter` is still alive, so the world cannot call into
        // it after the block ends.
        world.changeHook = nullptr;
        world.ownerCheck = nullptr;
    }
    // With owner and approach state cleared, the world keeps no pointer to `starter` or to the
    // local `state`, and a restoring flow can take it over.
    world.session.owningFlow = nullptr;
    world.session.approachState = nullptr;
    world.session.journeyPhase = 0;
}

// Call this once the owners are in their restored state, because the guard is made over them as
// they are now. The event file is chosen by the camera's current map, so the camera must be in
// place too. The provider keeps its own copy of the region.
void bindRestoration(FlowJourney& journey) {
    VornWorld& world = *journey.world;
    auto binding = std::make_shared<VornJourneyRestoration>();
    binding->capture = std::make_shared<VornJourneyCapture>();
    binding->guard = std::make_shared<VornRestoreGuard>(world, journey.party, journey.camera, journey.flags);
    binding->monsterRecords = journey.files.statistics;
    binding->eventFile = journey.files.region.events(journey.camera.map);
    const auto files = std::make_shared<const SyntheticRegion>(journey.files.region);
    binding->eventFileProvider = [files](VornMapIdentity identity) { return files->events(identity); };
    binding->learnedSpellNameProvider = [] { return JourneySetupFiles::spellNames(); };
    world.journeyRestoration = std::move(binding);
}

}  // namespace kestrin::fixtures
