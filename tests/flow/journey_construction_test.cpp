// Building the journey owner: the fresh constructor for each kind of start,
// every refusal at its step (before or after the world was coordinated), the
// per-map event provider, and the restoring constructor over a hand-made
// restoration binding.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "flow/journey/journey_capture.h"
#include "model/restore_guard.h"
#include "support/flow/journey_setup.h"
#include "support/host/thrown_message.h"

namespace kestrin {
namespace {

using fixtures::FlowJourney;
using fixtures::JourneyStart;
using fixtures::SyntheticRegion;

// What both constructors leave behind.
void constructionExpectPublished(const FlowJourney& journey, std::uint64_t worldGenerationBefore) {
    // Both the fresh and the restoring tests call this helper, so a check added here must hold for
    // both kinds of construction. Building steps the world generation exactly once: a world at 0
    // must stand at 1 afterwards.
    const VornEncounterFlow& flow = *journey.flow;
    const VornSessionWorldState& session = journey.world->session;
    EXPECT_EQ(flow.flowGeneration, 1u);
    EXPECT_EQ(session.journeyPhase, VornEncounterFlow::kFrameHoldPhase);
    EXPECT_EQ(session.worldGeneration, worldGenerationBefore + 1);
    EXPECT_EQ(session.owningFlow.get(), &flow);
    EXPECT_EQ(session.approachState.get(), &flow.encounterState);
    // The world's side has to be locked, so it only watches the capture while the flow holds it.
    // Both must lead to the same object, not to two captures with equal contents.
    EXPECT_EQ(journey.world->journeyCapture.lock(), flow.journeyCapture);
    // A fresh journey has no binding to begin with, and a restored one must have used its binding
    // up, so nothing is left for a second takeover.
    EXPECT_EQ(journey.world->journeyRestoration, nullptr);
    // Stops here on a null guard because the next line dereferences it. A fatal assertion in a
    // helper only returns from the helper; the calling test goes on with its own checks.
    ASSERT_NE(flow.guard, nullptr);
    EXPECT_TRUE(flow.guard->current());
    EXPECT_TRUE(flow.current(flow.ticket()));
    EXPECT_FALSE(journey.world->changeHook);
    EXPECT_FALSE(journey.world->ownerCheck);
    // The capture points at this flow's own members.
    const VornJourneyCapture& capture = *flow.journeyCapture;
    // These checks compare addresses, not values. The capture holds the address of the guard's
    // slot, so a guard later put into the same slot is seen through it as well. It also means the
    // pointers are good only as long as this flow object stays alive and in place.
    EXPECT_EQ(capture.guardSlot, &flow.guard);
    EXPECT_EQ(capture.busy, &flow.busy);
    EXPECT_EQ(capture.encounterState, &flow.encounterState);
    EXPECT_EQ(capture.boundary, &flow.boundary);
    // The two sides carry different names, so this pairing is easy to miss: the capture's
    // newDayNotice is the flow's manualStepResult.
    EXPECT_EQ(capture.newDayNotice, &flow.manualStepResult);
    EXPECT_FALSE(capture.stale);
}

TEST(VornEncounterFlowConstruction, eachStartPublishesAJourneyInFrameHold) {
    // What varies by start: the camera the party ends on, and whether the capture carries
    // frameHoldSave, which only the new game does. Everything else in the loop is the same for the
    // three starts.
    struct Case {
        JourneyStart start;
        VornCamera camera;
        bool frameHoldSave;
    };
    const std::vector<Case> cases = {
        {JourneyStart::NewGame, SyntheticRegion::townCamera(), true},
        {JourneyStart::DeveloperJourney, SyntheticRegion::entryCamera(), false},
        {JourneyStart::EventFixture, SyntheticRegion::entryCamera(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.start));
        // Each case needs its own journey, because the constructor refuses owners that another
        // build has already coordinated.
        FlowJourney journey(c.start);
        journey.build();
        constructionExpectPublished(journey, 0);
        const VornEncounterFlow& flow = *journey.flow;
        EXPECT_TRUE(flow.journeyMode);
        EXPECT_EQ(flow.keptPhase, 1u);
        EXPECT_EQ(journey.world->session.journeyMode, 3u);
        EXPECT_EQ(flow.encounterState.revision, 1u);
        EXPECT_EQ(flow.encounterResult.kind, VornEncounterResult::kStarted);
        EXPECT_EQ(flow.journeyCapture->frameHoldSave, c.frameHoldSave);
        EXPECT_EQ(journey.camera, c.camera);
        EXPECT_EQ(flow.eventFile, journey.files.startEvents);
        EXPECT_EQ(flow.monsterRecords, journey.files.statistics);
        // A new scene is due.
        EXPECT_TRUE(journey.world->presentation.refreshRequested);
        // Construction itself provides both. The party must come without world flags and the setup
        // must bring them, or the build is refused with the recovery mismatch listed further down.
        EXPECT_TRUE(journey.world->session.gameplayRandom.has_value());
        EXPECT_TRUE(journey.party.worldFlags.has_value());
    }
}

TEST(VornEncounterFlowConstruction, anEventFixtureBindsItsMapAndADeveloperJourneyItsCamera) {
    FlowJourney fixture(JourneyStart::EventFixture);
    fixture.build();
    // Only the event fixture records its map in setupMap; the developer journey below has to leave
    // it empty, though it also starts on the region.
    ASSERT_TRUE(fixture.world->setupMap.has_value());
    EXPECT_EQ(*fixture.world->setupMap, SyntheticRegion::kRegion);

    FlowJourney developer(JourneyStart::DeveloperJourney);
    const VornCamera monsterCamera{SyntheticRegion::kRegion, 8, 11, VornDirection::North};
    // Both cameras are set before build(), since the setup is drawn from the files while the party
    // stands where the journey's own camera says.
    developer.files.journeyCamera = monsterCamera;
    developer.camera = monsterCamera;  // the session starts the party there
    developer.build();
    EXPECT_EQ(developer.camera, monsterCamera);
    EXPECT_FALSE(developer.world->setupMap.has_value());
}

// One refusal of the fresh constructor: what the case changes, the kind and
// message, and the journey phase it leaves (0: refused before the journey
// was prepared, 12: closed).
struct ConstructionRefusal {
    const char* name;
    JourneyStart start;
    // Runs after the setup was drawn from the files and just before the build. It may edit the
    // live owners, the files or the setup, so a case that edits the files, like the shortened
    // training source, counts on them still being read after setup() has returned.
    std::function<void(FlowJourney&, VornJourneySetup&)> change;
    // The kind of the exception, a colon and its message, compared as a whole: a logic error with
    // the right words would still fail an invalid argument case.
    std::string failure;
    std::uint32_t phase;
};

// The rows with phase 0 come first, then those with phase 12. Several rows share one message, so
// the message alone does not tell which condition was hit; the name does, and a new row needs a
// distinct one.
std::vector<ConstructionRefusal> constructionRefusals() {
    const std::string fresh = "invalid argument: Journey requires fresh uncoordinated owners";
    const std::string recovery = "invalid argument: Journey recovery preparation mismatch";
    const std::string developer = "invalid argument: Invalid Event developer session configuration";
    const std::string city = "invalid argument: Original start city Event binding changed";
    return {
        {"training source one byte short", JourneyStart::DeveloperJourney,
         [](FlowJourney& j, VornJourneySetup&) { j.files.trainingSource.pop_back(); },
         "invalid argument: Training requires thirty complete original characters", 0},
        {"world already coordinated", JourneyStart::DeveloperJourney,
         [](FlowJourney& j, VornJourneySetup&) { j.world->session.approachReady[0] = true; }, fresh, 0},
        {"world already exclusive", JourneyStart::DeveloperJourney,
         [](FlowJourney& j, VornJourneySetup&) { j.world->session.approachReady[1] = true; }, fresh, 0},
        {"party already in a journey", JourneyStart::DeveloperJourney,
         [](FlowJourney& j, VornJourneySetup&) { j.party.gameplayContext = j.files.region.context(); }, fresh, 0},
        {"roster already marked", JourneyStart::DeveloperJourney,
         [](FlowJourney& j, VornJourneySetup&) { j.party.roster.combatMarked = true; }, fresh, 0},
        {"pre-admission check installed", JourneyStart::DeveloperJourney,
         [](FlowJourney& j, VornJourneySetup&) { j.world->changeHook = [] {}; }, fresh, 0},
        {"admission query installed", JourneyStart::DeveloperJourney,
         [](FlowJourney& j, VornJourneySetup&) { j.world->ownerCheck = [] { return true; }; }, fresh, 0},
        {"party already holds world flags", JourneyStart::DeveloperJourney,
         [](FlowJourney& j, VornJourneySetup& s) { j.party.worldFlags = *s.worldFlags; }, recovery, 0},
        {"setup without world flags", JourneyStart::DeveloperJourney,
         [](FlowJourney&, VornJourneySetup& s) { s.worldFlags.reset(); }, recovery, 0},
        {"fixture on map 0", JourneyStart::EventFixture,
         [](FlowJourney&, VornJourneySetup& s) { s.startCamera->map = VornMapIdentity{VornSide::Hollin, 0}; },
         developer, 0},
        {"fixture on the second half", JourneyStart::EventFixture,
         [](FlowJourney&, VornJourneySetup& s) { s.startCamera->map = VornMapIdentity{VornSide::Umbrane, 23}; },
         developer, 0},
        {"fixture with a monster camera", JourneyStart::EventFixture,
         [](FlowJourney&, VornJourneySetup& s) { s.journeyCamera = SyntheticRegion::entryCamera(); }, developer, 0},
        {"fixture in a new game", JourneyStart::EventFixture,
         [](FlowJourney&, VornJourneySetup& s) { s.developerSession = false; }, developer, 0},
        {"no regional text", JourneyStart::DeveloperJourney,
         [](FlowJourney&, VornJourneySetup& s) { s.regionalText.reset(); },
         "invalid argument: Regional text preflight is missing", 12},
        {"no spell names", JourneyStart::DeveloperJourney,
         [](FlowJourney&, VornJourneySetup& s) { s.learnedSpellNames.reset(); },
         "invalid argument: Learned spell names preflight is missing", 12},
        {"no manifest", JourneyStart::NewGame,
         [](FlowJourney&, VornJourneySetup& s) { s.regionalManifest = nullptr; },
         "invalid argument: Missing regional compatibility manifest", 12},
        {"manifest moves the party", JourneyStart::DeveloperJourney,
         [](FlowJourney& j, VornJourneySetup& s) {
             // The manifest is called in the middle of construction, which lets this case change
             // an owner between two steps. Moving x by one makes the party's camera differ from
             // the state recorded for the preparation, so the build fails after the journey was
             // prepared and leaves phase 12 instead of 0.
             s.regionalManifest = [&j](const VornMap&, const VornObjectFile&, const VornEventFile&,
                                       const std::vector<VornMonsterRecord>&) {
                 VornCamera moved = j.camera;
                 moved.x += 1;
                 j.camera = moved;
             };
         },
         "logic error: preparation owner preimage changed", 12},
        {"manifest refuses the region", JourneyStart::DeveloperJourney,
         [](FlowJourney&, VornJourneySetup& s) {
             // An exception thrown by the callback must come out with its own kind and message,
             // and the journey must still be closed on the way.
             s.regionalManifest = [](const VornMap&, const VornObjectFile&, const VornEventFile&,
                                     const std::vector<VornMonsterRecord>&) {
                 throw std::runtime_error("manifest refused");
             };
         },
         "runtime error: manifest refused", 12},
        {"new game starting on the region", JourneyStart::NewGame,
         [](FlowJourney& j, VornJourneySetup&) { j.files.startEvents = j.files.region.events(SyntheticRegion::kRegion); },
         city, 12},
        {"new game whose city differs in one parameter byte", JourneyStart::NewGame,
         [](FlowJourney& j, VornJourneySetup& s) {
             s.cityEvents = [&j] {
                 VornEventFile file = j.files.region.events(SyntheticRegion::kTown);
                 // Flipping the lowest bit changes the byte whatever it held, for example 4
                 // becomes 5, so the file is sure to differ from the real city in exactly one
                 // place.
                 file.records.at(0).parameters.at(0) ^= 1;
                 return file;
             };
         },
         city, 12},
        {"new game without a city provider", JourneyStart::NewGame,
         [](FlowJourney&, VornJourneySetup& s) { s.cityEvents = nullptr; }, city, 12},
        {"developer journey without a city provider", JourneyStart::DeveloperJourney,
         [](FlowJourney&, VornJourneySetup& s) { s.cityEvents = nullptr; },
         "invalid argument: Missing city Event resource", 12},
        {"developer journey whose city is absent", JourneyStart::DeveloperJourney,
         [](FlowJourney& j, VornJourneySetup& s) {
             s.cityEvents = [&j] {
                 VornEventFile file = j.files.region.events(SyntheticRegion::kTown);
                 // The records stay in the file; only the flag says it is absent. The refusal must
                 // therefore rest on the flag, and it reads the same as having no provider at all.
                 file.present = false;
                 return file;
             };
         },
         "invalid argument: Missing city Event resource", 12},
    };
}

TEST(VornEncounterFlowConstruction, everyRefusalComesAtItsStep) {
    for (const ConstructionRefusal& refusal : constructionRefusals()) {
        SCOPED_TRACE(refusal.name);
        FlowJourney journey(refusal.start);
        // The setup is taken out and passed by hand, so that the case can alter it before the
        // build.
        VornJourneySetup setup = journey.files.setup();
        refusal.change(journey, setup);
        EXPECT_EQ(test::thrownWithKind([&] { journey.build(setup); }), refusal.failure);
        EXPECT_EQ(journey.flow, nullptr);
        const VornWorld& world = *journey.world;
        EXPECT_EQ(world.session.journeyPhase, refusal.phase);
        EXPECT_EQ(world.journeyCapture.lock(), nullptr);
        // The hooks are checked only for closed journeys. Two of the early refusals install a
        // changeHook or an ownerCheck themselves, and a refusal that touches nothing leaves those
        // in place, so the same check would fail there.
        if (refusal.phase == VornEncounterFlow::kClosedPhase) {
            // Closed: the world's admission callbacks are gone with the flow.
            EXPECT_FALSE(world.changeHook);
            EXPECT_FALSE(world.ownerCheck);
        } else {
            // Refused before the world was touched.
            EXPECT_EQ(world.session.owningFlow.get(), nullptr);
            EXPECT_EQ(world.session.worldGeneration, 0u);
            // This matters for the fixture cases: a successful fixture build would have set the
            // map, so an empty one shows that the refusal came first.
            EXPECT_FALSE(world.setupMap.has_value());
        }
    }
}

TEST(VornEncounterFlowConstruction, theNewGameCityIsComparedRecordByRecord) {
    // The byte after a record is no part of its identity here: the same
    // records with another trailing byte are the same city.
    FlowJourney journey(JourneyStart::NewGame);
    VornJourneySetup setup = journey.files.setup();
    setup.cityEvents = [&journey] {
        VornEventFile file = journey.files.region.events(SyntheticRegion::kTown);
        // This is the counterpart of the flipped parameter byte among the refusals: a difference
        // in the parameters makes another city, while a difference in nextByte does not.
        file.records.back().nextByte = 0x55;
        return file;
    };
    journey.build(setup);
    EXPECT_EQ(journey.world->session.journeyPhase, VornEncounterFlow::kFrameHoldPhase);
}

TEST(VornEncounterFlowConstruction, thePerMapProviderAnswersTheRegionAndTheCityOnly) {
    FlowJourney journey(JourneyStart::NewGame);
    VornEncounterFlow& flow = journey.build();
    const SyntheticRegion& region = journey.files.region;
    EXPECT_EQ(flow.eventFileProvider(SyntheticRegion::kRegion), region.events(SyntheticRegion::kRegion));
    EXPECT_EQ(flow.eventFileProvider(SyntheticRegion::kTown), region.events(SyntheticRegion::kTown));
    // Map 24 is neither the region nor the town, and this setup was not given a travel provider.
    // The travel journey below asks for the same map and gets an answer.
    EXPECT_EQ(test::thrownWithKind([&] { flow.eventFileProvider(VornMapIdentity{VornSide::Hollin, 24}); }),
              "logic error: Travel destination Events unavailable");

    // A travel provider answers every map; an event fixture answers its own
    // map from the kept start file before the region's provider.
    FlowJourney travel(JourneyStart::DeveloperJourney);
    VornJourneySetup setup = travel.files.setup();
    // Ignores the map it is asked for and gives the eastern town's events each time, so finding
    // those under map 24 proves that the travel provider was the one that answered.
    setup.travelEvents = [&region](VornMapIdentity) { return region.events(SyntheticRegion::kTownEast); };
    travel.build(setup);
    EXPECT_EQ(travel.flow->eventFileProvider(VornMapIdentity{VornSide::Hollin, 24}),
              region.events(SyntheticRegion::kTownEast));

    FlowJourney fixture(JourneyStart::EventFixture);
    fixture.files.startEvents = region.events(SyntheticRegion::kRegion);
    // Dropping the last record makes the kept start file differ from the region's own file for the
    // same map. Were the two equal, the check below could not tell which source had answered.
    fixture.files.startEvents.records.pop_back();
    fixture.build();
    EXPECT_EQ(fixture.flow->eventFileProvider(SyntheticRegion::kRegion), fixture.files.startEvents);
}

TEST(VornEncounterFlowConstruction, aRestoredJourneyIsTakenOverFromItsBinding) {
    FlowJourney journey(JourneyStart::DeveloperJourney);
    fixtures::restoreRegionalJourney(journey);
    fixtures::bindRestoration(journey);
    // Holds the binding beyond the takeover, when the world lets go of it, so that it can be
    // inspected at the end. Its guard and capture are copied out now because the constructor
    // empties those fields.
    const std::shared_ptr<VornJourneyRestoration> binding = journey.world->journeyRestoration;
    const std::shared_ptr<VornRestoreGuard> restoredGuard = binding->guard;
    const std::shared_ptr<VornJourneyCapture> restoredCapture = binding->capture;
    // Read before restoring, as the helper expects the generation to be one higher than this
    // afterwards.
    const std::uint64_t generation = journey.world->session.worldGeneration;

    VornEncounterFlow& flow = journey.restore();
    constructionExpectPublished(journey, generation);
    // The same objects must be handed over, not rebuilt ones, so that whoever already holds the
    // guard or the capture goes on sharing them with the flow.
    EXPECT_EQ(flow.guard, restoredGuard);
    EXPECT_EQ(flow.journeyCapture, restoredCapture);
    EXPECT_EQ(flow.eventFile, journey.files.region.events(SyntheticRegion::kRegion));
    EXPECT_EQ(flow.monsterRecords, journey.files.statistics);
    EXPECT_EQ(flow.eventFileProvider(SyntheticRegion::kTown), journey.files.region.events(SyntheticRegion::kTown));
    EXPECT_EQ(flow.learnedSpellNameProvider().names.size(), VornLearnedSpellNames::kCount);
    EXPECT_EQ(flow.encounterState.world.get(), journey.world.get());
    EXPECT_EQ(flow.encounterState.revision, 1u);
    // A restored journey begins with kRefused as its result where a fresh one has kStarted; the
    // revision is 1 in both.
    EXPECT_EQ(flow.encounterResult.kind, VornEncounterResult::kRefused);
    // The binding gave everything away.
    EXPECT_EQ(binding->guard, nullptr);
    EXPECT_EQ(binding->capture, nullptr);
    EXPECT_FALSE(binding->eventFileProvider);
}

TEST(VornEncounterFlowConstruction, aStaleOrForeignRestorationIsRefusedUntouched) {
    const std::vector<std::pair<const char*, std::function<void(FlowJourney&)>>> cases = {
        {"no binding", [](FlowJourney& j) { j.world->journeyRestoration.reset(); }},
        {"binding without a guard", [](FlowJourney& j) { j.world->journeyRestoration->guard.reset(); }},
        {"guard gone stale",
         [](FlowJourney& j) {
             // The guard was bound with the party at its old place, so moving y by one afterwards
             // is enough to make it stale.
             VornCamera moved = j.camera;
             moved.y += 1;
             j.camera = moved;
         }},
        {"guard over another party",
         [](FlowJourney& j) {
             // Static because the guard made from it is used after this function has returned,
             // when the restoring constructor examines it. World, camera and flags are the
             // journey's own; only the party is a different one.
             static VornPartyState other;
             j.world->journeyRestoration->guard =
                 std::make_shared<VornRestoreGuard>(*j.world, other, j.camera, j.flags);
         }},
        {"world still owned",
         [](FlowJourney& j) {
             static const char owner = 0;
             // Only the address counts: it stands for some other flow that owns the world. No flow
             // lives there, so the pointer may be compared but must not be followed.
             j.world->session.owningFlow = reinterpret_cast<const VornEncounterFlow*>(&owner);
         }},
        {"world in a phase", [](FlowJourney& j) { j.world->session.journeyPhase = 4; }},
        {"world not in a journey", [](FlowJourney& j) { j.world->session.journeyMode = 0; }},
    };
    for (const auto& [name, change] : cases) {
        SCOPED_TRACE(name);
        FlowJourney journey(JourneyStart::DeveloperJourney);
        fixtures::restoreRegionalJourney(journey);
        fixtures::bindRestoration(journey);
        change(journey);
        // Read after the change, not before, because one case sets the phase to 4 itself and the
        // refusal must leave that 4 standing.
        const std::uint32_t phase = journey.world->session.journeyPhase;
        // Null in the case without a binding, where the later comparison then checks that none has
        // appeared. In the other cases the world must keep the very same binding after the
        // refusal.
        const std::shared_ptr<VornJourneyRestoration> binding = journey.world->journeyRestoration;
        EXPECT_EQ(test::thrownWithKind([&] { journey.restore(); }),
                  "logic error: Journey restoration binding is unavailable or stale");
        EXPECT_EQ(journey.world->session.journeyPhase, phase);
        // The same restoration, when accepted, raises the generation by one; here it has to remain
        // at 0.
        EXPECT_EQ(journey.world->session.worldGeneration, 0u);
        EXPECT_EQ(journey.world->journeyRestoration, binding);
        EXPECT_EQ(journey.world->journeyCapture.lock(), nullptr);
    }
}

TEST(VornEncounterFlowConstruction, destroyingTheFlowClosesItsJourney) {
    FlowJourney journey(JourneyStart::DeveloperJourney);
    journey.build();
    // Keeps the capture alive past the flow, which otherwise might take it along and leave nothing
    // to examine.
    const std::shared_ptr<VornJourneyCapture> capture = journey.flow->journeyCapture;
    journey.flow.reset();
    EXPECT_EQ(journey.world->session.journeyPhase, VornEncounterFlow::kClosedPhase);
    // The capture points at members of the flow that has just been destroyed. The stale mark is
    // how anyone still holding it can tell that those pointers must no longer be followed.
    EXPECT_TRUE(capture->stale);
    EXPECT_FALSE(journey.world->changeHook);
}

}  // namespace
}  // namespace kestrin
