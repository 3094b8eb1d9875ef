// The approach of a journey over the synthetic region: authority, the stop,
// the compact step and the domain and environment checks.
#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>

#include "rules/actor_approach.h"
#include "support/host/thrown_message.h"
#include "support/rules/synthetic_region.h"

namespace kestrin {
namespace {

using fixtures::RegionJourney;
using fixtures::SyntheticRegion;
using EncounterCause = VornEncounterStop;
// Written into both the session and the state where a test needs a revision with no successor: one
// more than this wraps to 0 in a 64-bit unsigned count.
constexpr std::uint64_t kEncounterLastRevision = std::numeric_limits<std::uint64_t>::max();

// A journey started over the default region and adopted by its flow.
struct StartedEncounter : RegionJourney {
    // A constructor cannot use the ASSERT macros, which return from the function they stand in. A
    // failed start is therefore only recorded here, and the test body still runs on the journey.
    StartedEncounter() { EXPECT_EQ(start().kind, VornEncounterResult::kStarted); }
};

// The first stop moves the revision from 1 to 2 and records the cause. The second finds the
// session already engaged, so it answers kEngaged, moves nothing and leaves the first cause in
// place.
TEST(EncounterStop, stopsOnceThenReportsEngaged) {
    StartedEncounter journey;
    const VornEncounterResult first = VornActorApproach::stop(*journey.world, journey.state, EncounterCause::FlowEnded);
    EXPECT_EQ(first.kind, VornEncounterResult::kStopped);
    EXPECT_EQ(first.stopCause, EncounterCause::FlowEnded);
    EXPECT_EQ(first.revision, 2u);
    // A refused action further down expects the same 7, so this value alone does not tell a stop
    // from a refusal.
    EXPECT_EQ(first.terrainEffect, 7u);
    EXPECT_EQ(journey.state.revision, 2u);
    EXPECT_EQ(journey.state.engagement, 2u);
    EXPECT_EQ(journey.state.cause, EncounterCause::FlowEnded);
    // The session's mark and the state's engagement use different numbers: after a stop the mark
    // is 1 while the engagement is 2.
    EXPECT_EQ(journey.world->session.approachEngaged, 1);

    // The cause differs from the first call on purpose. With FlowEnded again, a second stop that
    // overwrote the cause would go unnoticed.
    const VornEncounterResult second = VornActorApproach::stop(*journey.world, journey.state, EncounterCause::Failed);
    EXPECT_EQ(second.kind, VornEncounterResult::kEngaged);
    EXPECT_EQ(second.revision, 2u);
    EXPECT_EQ(journey.state.cause, EncounterCause::FlowEnded);
}

TEST(EncounterStop, refusesWithoutChangingAnything) {
    struct Case {
        const char* name;
        // A plain function pointer takes only lambdas without captures, so each change can reach
        // nothing but the journey it is given.
        void (*change)(RegionJourney&);
        std::uint32_t kind;
    };
    // Only the lagging revision gives kStale: the state says 0 where the session says 1. The other
    // changes give kRefused, the throwing owner check among them, so stop has to turn that
    // exception into a result; nothing in the loop would catch it.
    const Case cases[] = {
        {"a lagging state revision", [](RegionJourney& j) { j.state.revision = 0; }, VornEncounterResult::kStale},
        {"another owner", [](RegionJourney& j) { j.world->session.approachState = nullptr; },
         VornEncounterResult::kRefused},
        {"a flow that lost the world", [](RegionJourney& j) { j.flow.admitted = false; },
         VornEncounterResult::kRefused},
        {"a flow without its change check", [](RegionJourney& j) { j.world->changeHook = nullptr; },
         VornEncounterResult::kRefused},
        {"a throwing owner check",
         [](RegionJourney& j) { j.world->ownerCheck = []() -> bool { throw std::runtime_error("gone"); }; },
         VornEncounterResult::kRefused},
    };
    for (const Case& c : cases) {
        // A new journey for each case keeps one case's change from reaching the next.
        StartedEncounter journey;
        c.change(journey);
        // Taken after the change, so the comparison below covers what stop does and not what the
        // case itself altered.
        const VornEncounterState before = journey.state;
        const VornEncounterResult result = VornActorApproach::stop(*journey.world, journey.state, EncounterCause::Failed);
        EXPECT_EQ(result.kind, c.kind) << c.name;
        // In the lagging case the state holds 0, yet 1 is still expected, so the reported revision
        // cannot be the state's own.
        EXPECT_EQ(result.revision, 1u) << c.name;
        EXPECT_TRUE(journey.state == before) << c.name;
        // The comparison of states does not cover the session, so its mark and revision are
        // checked separately.
        EXPECT_EQ(journey.world->session.approachEngaged, 0) << c.name;
        EXPECT_EQ(journey.world->session.approachRevision, 1u) << c.name;
    }
}

TEST(EncounterStop, exhaustedRevisionStaysAtItsLastValue) {
    StartedEncounter journey;
    // Both sides get the last value. If only one had it they would disagree, and the stop would
    // meet a mismatch like the lagging case above instead of an exhausted count.
    journey.world->session.approachRevision = kEncounterLastRevision;
    journey.state.revision = kEncounterLastRevision;
    const VornEncounterResult result = VornActorApproach::stop(*journey.world, journey.state, EncounterCause::Failed);
    EXPECT_EQ(result.kind, VornEncounterResult::kStopped);
    // The stop still succeeds and engages the session, but the revision is held: a plain increment
    // would wrap to 0 and make the newest state look like the oldest.
    EXPECT_EQ(result.revision, kEncounterLastRevision);
    EXPECT_EQ(journey.world->session.approachEngaged, 1);
}

// The checks build on each other: each line alters the journey left by the one before, so their
// order matters.
TEST(EncounterAuthority, followsOwnersRevisionAndEngagement) {
    StartedEncounter journey;
    EXPECT_TRUE(VornActorApproach::authoritative(*journey.world, journey.party, journey.camera, journey.state));
    // A copy holds the same values at another address. Its refusal shows that the camera is
    // matched by which object it is, not by what it contains.
    VornCamera elsewhere = journey.camera;
    EXPECT_FALSE(VornActorApproach::authoritative(*journey.world, journey.party, elsewhere, journey.state));
    // The state now claims an engagement the session does not have, which costs it its authority.
    // Setting the session's mark to 1 as well brings the two into line again, so an engaged
    // approach can still be authoritative.
    journey.state.engagement = 1;
    EXPECT_FALSE(VornActorApproach::authoritative(*journey.world, journey.party, journey.camera, journey.state));
    journey.world->session.approachEngaged = 1;
    EXPECT_TRUE(VornActorApproach::authoritative(*journey.world, journey.party, journey.camera, journey.state));
    // Everything else matches, as the line before has just shown, so the cleared entry alone takes
    // the authority away.
    journey.world->session.approachReady[1] = false;
    EXPECT_FALSE(VornActorApproach::authoritative(*journey.world, journey.party, journey.camera, journey.state));
}

// Passes the journey's own party, camera, state and events. A test that needs a foreign owner has
// to call pulse directly.
VornEncounterResult encounterPulse(RegionJourney& journey) {
    return VornActorApproach::pulse(*journey.world, journey.party, journey.camera, journey.state, journey.events);
}

TEST(EncounterCompactStep, endsTheApproachWithTheCauseOfItsChecks) {
    struct Case {
        const char* name;
        void (*change)(RegionJourney&);
        EncounterCause cause;
    };
    // A missing context, four pending steps and the altered effect all end with the same cause as
    // the valid approach. Only the object file that cannot load changes it, to Failed, and its
    // exception must not leave the pulse.
    const Case cases[] = {
        {"a valid approach", [](RegionJourney&) {}, EncounterCause::Ended},
        {"a party without context", [](RegionJourney& j) { j.party.gameplayContext = std::nullopt; }, EncounterCause::Ended},
        {"too many pending steps", [](RegionJourney& j) { j.state.pendingSteps = 4; }, EncounterCause::Ended},
        {"an unsupported context", [](RegionJourney& j) { j.party.gameplayContext->effects[1] = 2; }, EncounterCause::Ended},
        {"a world whose object files cannot load",
         [](RegionJourney& j) {
             j.world->objectLoader = [](VornMapIdentity) -> VornObjectFile { throw std::runtime_error("gone"); };
             // Without this, an object file cached earlier could be served and the throwing loader
             // would never be asked.
             j.world->discardMapCache();
         },
         EncounterCause::Failed},
    };
    for (const Case& c : cases) {
        StartedEncounter journey;
        c.change(journey);
        const VornEncounterResult result = encounterPulse(journey);
        EXPECT_EQ(result.kind, VornEncounterResult::kStopped) << c.name;
        EXPECT_EQ(result.stopCause, c.cause) << c.name;
        // Each case moves the revision exactly once, from 1 to 2, the failed load included.
        EXPECT_EQ(result.revision, 2u) << c.name;
        EXPECT_EQ(journey.state.engagement, 2u) << c.name;
    }
}

TEST(EncounterCompactStep, refusesActionsItDoesNotKnowAndWrongOwners) {
    StartedEncounter journey;
    // One named action and one bare number, 8, go through the same loop and must be refused alike.
    for (const auto action : {VornEncounterAction::StrafeLeft, static_cast<VornEncounterAction>(8)}) {
        const VornEncounterResult result = VornActorApproach::action(*journey.world, journey.party, journey.camera,
                                                                     journey.state, action, journey.events);
        EXPECT_EQ(result.kind, VornEncounterResult::kRefused);
        EXPECT_EQ(result.terrainEffect, 7u);
        // The refusals leave the revision at 1, which lets the checks below go on with the same
        // journey.
        EXPECT_EQ(result.revision, 1u);
    }
    journey.world->session.journeyPhase = 4;
    EXPECT_EQ(encounterPulse(journey).kind, VornEncounterResult::kRefused);
    // The phase is put back first, otherwise the foreign camera below would meet the phase refusal
    // instead of its own answer.
    journey.world->session.journeyPhase = 3;
    // A pulse answers a foreign camera with kStale, while a stop above answers a session without
    // its owner with kRefused.
    VornCamera other = journey.camera;
    EXPECT_EQ(VornActorApproach::pulse(*journey.world, journey.party, other, journey.state, journey.events).kind,
              VornEncounterResult::kStale);
    // Comes last because nothing undoes it. The state's engagement is still 0 here, so the
    // session's mark alone is enough for kEngaged.
    journey.world->session.approachEngaged = 1;
    EXPECT_EQ(encounterPulse(journey).kind, VornEncounterResult::kEngaged);
    EXPECT_EQ(journey.world->session.approachRevision, 1u);
}

// The setup is that of the exhausted stop above, but pulse takes no cause from its caller and must
// choose Exhausted itself.
TEST(EncounterCompactStep, exhaustedStateStopsWithCauseSix) {
    StartedEncounter journey;
    journey.world->session.approachRevision = kEncounterLastRevision;
    journey.state.revision = kEncounterLastRevision;
    const VornEncounterResult result = encounterPulse(journey);
    EXPECT_EQ(result.kind, VornEncounterResult::kStopped);
    EXPECT_EQ(result.stopCause, EncounterCause::Exhausted);
}

TEST(EncounterCompactStep, reportsStaleWhenTheFlowLosesTheWorldDuringTheStep) {
    StartedEncounter journey;
    int calls = 0;
    // True on the first call and false from the second on, so the step is let in and then loses
    // its world at a later check. The counter is captured by reference and has to outlive the
    // calls.
    journey.world->ownerCheck = [&calls] { return ++calls == 1; };
    const VornEncounterResult result = encounterPulse(journey);
    EXPECT_EQ(result.kind, VornEncounterResult::kStale);
    // The refused stops above still report revision 1; a step that loses its world midway reports
    // 0 and leaves both the state and the session disengaged.
    EXPECT_EQ(result.revision, 0u);
    EXPECT_EQ(journey.state.engagement, 0u);
    EXPECT_EQ(journey.world->session.approachEngaged, 0);
}

TEST(EncounterEnvironment, refusesAChangedRegion) {
    struct Case {
        const char* name;
        // Receives the region and the events together, because some cases change one and some the
        // other.
        void (*change)(SyntheticRegion&, VornEventFile&);
        const char* message;
    };
    const Case cases[] = {
        {"an empty event file", [](SyntheticRegion&, VornEventFile& events) { events.records.clear(); },
         "Regional event topology changed"},
        {"events read from nowhere", [](SyntheticRegion&, VornEventFile& events) { events.present = false; },
         "Regional event topology changed"},
        {"another map's events",
         [](SyntheticRegion& region, VornEventFile& events) { events = region.events(SyntheticRegion::kTown); },
         "Regional event topology changed"},
        {"a flags word", [](SyntheticRegion& region, VornEventFile&) { region.regionDat.flags = 1; },
         "Regional geometry flags changed"},
        {"an indoor region", [](SyntheticRegion& region, VornEventFile&) { region.regionDat.flags2 = 0; },
         "Regional geometry flags changed"},
        {"a moved placement",
         [](SyntheticRegion& region, VornEventFile&) { region.regionMob.monsters[2].x = 3; },
         "Regional actor immutable identity/profile changed"},
    };
    const SyntheticRegion original;
    // Built from the unchanged region and used for all cases. That is what makes the moved
    // placement fail: the actors still carry the position from before the change.
    const std::vector<VornActor> actors = VornActorApproach::actorsFromResources(
        original.objects(SyntheticRegion::kRegion), original.catalogue());
    const std::vector<VornMonsterRecord> catalogue = original.catalogue();
    for (const Case& c : cases) {
        SyntheticRegion region;
        // The order matters: the events are read, the case changes them or the region, and only
        // then is the world made, so that it is made from the changed region.
        VornEventFile events = region.events(SyntheticRegion::kRegion);
        c.change(region, events);
        const auto world = region.world();
        // The returned text starts with the kind of the exception, so the type is compared along
        // with the message.
        EXPECT_EQ(test::thrownWithKind([&] {
                      VornActorApproach::validateEnvironment(*world, actors, events, &catalogue);
                  }),
                  std::string("invalid argument: ") + c.message)
            << c.name;
    }
    const auto world = original.world();
    // The same actors and catalogue pass with nothing changed, which ties the refusals above to
    // the changes alone.
    EXPECT_NO_THROW(VornActorApproach::validateEnvironment(*world, actors, original.events(SyntheticRegion::kRegion),
                                                           &catalogue));
    // Without a catalogue the world's own is used: an empty one has no records.
    EXPECT_EQ(test::thrownBy([&] {
                  VornActorApproach::validateEnvironment(*world, actors, original.events(SyntheticRegion::kRegion),
                                                         nullptr);
              }),
              "Changed regional statistics source");
}

TEST(EncounterEnvironment, aMapWithStagedActorsIsCheckedAsATown) {
    const SyntheticRegion region;
    const auto world = region.world();
    world->detached = true;
    // Staging puts the town's monsters into the session, and the actors are then read back from
    // there, not built with actorsFromResources as in the region test.
    world->stageMapMonsters(world->objectFile(SyntheticRegion::kTown), region.catalogue());
    const std::vector<VornActor> actors = world->session.regionalActors(SyntheticRegion::kTown);
    VornEventFile events = region.events(SyntheticRegion::kTown);
    EXPECT_NO_THROW(VornActorApproach::validateEnvironment(*world, actors, events, nullptr));
    // The records stay while the file is marked absent, and this contradiction is what gets
    // refused. In the region test the same flag led to the topology message.
    events.present = false;
    EXPECT_EQ(test::thrownBy([&] { VornActorApproach::validateEnvironment(*world, actors, events, nullptr); }),
              "Absent Event resource has records");
    std::vector<VornActor> changed = actors;
    changed[0].homeX = 7;
    // The file is still marked absent, so its records must go too; otherwise the check would stop
    // at the event message again and never reach the moved home position.
    events.records.clear();
    EXPECT_EQ(test::thrownBy([&] { VornActorApproach::validateEnvironment(*world, changed, events, nullptr); }),
              "Original Zizezur actor identity changed");
}

TEST(EncounterInjuries, publishOnlyTheInjuredFields) {
    VornCharacter live;
    // The two levels differ so that copying the whole character would show: the live 5 would turn
    // into 9. The other prepared values must all arrive.
    live.levelPermanent = 5;
    VornCharacter prepared;
    prepared.levelPermanent = 9;
    prepared.currentHp = 12;
    prepared.currentSp = 4;
    prepared.ageTemporary = 3;
    prepared.conditions[13] = 1;
    prepared.weapons[0].id = 7;
    prepared.miscellaneous[8].state = 0x40;
    VornActorApproach::publishInjured(live, prepared);
    EXPECT_EQ(live.currentHp, 12);
    EXPECT_EQ(live.currentSp, 4);
    EXPECT_EQ(live.ageTemporary, 3);
    EXPECT_EQ(live.conditions[13], 1);
    EXPECT_EQ(live.weapons[0].id, 7);
    EXPECT_EQ(live.miscellaneous[8].state, 0x40);
    EXPECT_EQ(live.levelPermanent, 5);
}

}  // namespace
}  // namespace kestrin
