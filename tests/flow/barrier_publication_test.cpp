// A barrier's trap injury and its outcome published into a real journey of
// the synthetic region while the barrier's journey event runs: the outcome
// comes from the barrier work's copies (a detached world, a party copy and
// their guard), as the barrier flow prepares them.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "flow/actions/barrier_rules.h"
#include "flow/journey/encounter_flow.h"
#include "input/presentation_clock.h"
#include "model/game_flags.h"
#include "model/party_state.h"
#include "model/restore_guard.h"
#include "model/world.h"
#include "rules/condition_time.h"
#include "rules/gameplay_calendar.h"
#include "rules/regional_action.h"
#include "rules/typed_damage.h"
#include "support/flow/journey_setup.h"
#include "support/host/thrown_message.h"

namespace kestrin {
namespace {

using fixtures::FlowJourney;

// Keeps the injury's dice apart from the journey's: `trap` works out an injury on a damage
// candidate with the rig's own `random`, and the roster changes when a test publishes that
// candidate. The fixed seed 5 makes each run draw the same numbers.
struct BarrierInjuryRig {
    BarrierInjuryRig() {
        journey.build();
        fixtures::showJourneyFrame(journey);
    }

    VornEncounterFlow& flow() { return *journey.flow; }
    VornPartyLanes<std::uint8_t> lanes() const { return journey.party.party.activeOrder(); }

    // A physical trap of `amount` on lane 0, resolved to its end.
    VornTypedDamageCandidate trap(std::int32_t amount) {
        // The order is read once and used for both characters and inputs, so lane n of one belongs
        // to the same member as lane n of the other. The 1u further down selects lane 0, one bit
        // for each lane.
        const VornPartyLanes<std::uint8_t> order = lanes();
        VornTypedDamageCandidate hurt(VornEncounterFlow::activeCharacters(journey.party, order),
                                      VornEncounterFlow::activeInputs(journey.party, order), amount,
                                      VornDamageType::Physical, journey.party.gameplayContext->year.get(), 1u,
                                      VornDamageProtection{});
        // Draws made here advance the rig's `random`, so a test must take the continuation after
        // this call; one taken before it would hand the session a state from before the injury.
        vornServiceToEnd(hurt, random, 64);
        return hurt;
    }

    FlowJourney journey;
    VornCombatRandom random{5};
};

// The candidate carries one change a trap may make (fewer hit points) and one it may not (a new
// name). Publishing must move the first into the roster, drop the second without an error, store
// the random continuation in the session and leave the event running.
TEST(VornEncounterFlowBarrierPublication, aTrapInjuryReachesTheRosterAndTheGuardFollows) {
    BarrierInjuryRig rig;
    VornEncounterFlow& flow = rig.flow();
    // The event has to be running before the injury is published: the same call without it is
    // refused, as the next test shows.
    flow.beginJourneyEvent(true);
    ASSERT_EQ(flow.journeyPhase(), VornEncounterFlow::kEventPhase);
    const std::uint8_t actor = rig.lanes().lanes[0];
    // Taken by value, because publication writes into the roster entry itself; a reference would
    // compare the new state with itself.
    const VornCharacter before = rig.journey.party.roster.at(actor);
    VornTypedDamageCandidate hurt = rig.trap(3);
    // Proves that the injury really took hit points. Without it the later equality with the roster
    // could hold even if nothing had been published.
    ASSERT_LT(hurt.members[0].currentHp.get(), before.currentHp.get());
    // Only what a trap may change is taken.
    hurt.members[0].name = std::string("Changed");
    const std::uint64_t generation = flow.flowGeneration;
    // Taken after the trap has resolved, so it stands behind the injury's draws; the session must
    // continue from exactly this state.
    const VornJourneyRandomState continuation = rig.random.continuation();

    flow.publishBarrierInjury(flow.ticket(), hurt, continuation);
    const VornCharacter& after = rig.journey.party.roster.at(actor);
    EXPECT_EQ(after.currentHp.get(), hurt.members[0].currentHp.get());
    EXPECT_EQ(after.name.get(), before.name.get());
    ASSERT_TRUE(rig.journey.world->session.gameplayRandom.has_value());
    EXPECT_EQ(*rig.journey.world->session.gameplayRandom, continuation);
    // An injury is a step inside the event and starts no new generation. The phase stays and a
    // fresh ticket is current, so the barrier's outcome can be published next under the same
    // event, as the trapped unlock does.
    EXPECT_EQ(flow.flowGeneration, generation);
    EXPECT_EQ(flow.journeyPhase(), VornEncounterFlow::kEventPhase);
    EXPECT_TRUE(flow.current(flow.ticket()));
    EXPECT_FALSE(flow.failed);
}

// The injury is built just as in the accepted case, so what decides is the state of the flow: one
// case never begins the event, the other begins it but marks the flow busy. Both give the same
// message and leave the roster's hit points alone.
TEST(VornEncounterFlowBarrierPublication, aTrapInjuryOutsideTheBarrierEventIsRefused) {
    struct Case {
        const char* name;
        bool event;
        bool busy;
    };
    for (const Case& c : {Case{"no event", false, false}, Case{"busy", true, true}}) {
        SCOPED_TRACE(c.name);
        BarrierInjuryRig rig;
        VornEncounterFlow& flow = rig.flow();
        if (c.event) {
            flow.beginJourneyEvent(true);
        }
        const VornTypedDamageCandidate hurt = rig.trap(3);
        const std::uint8_t actor = rig.lanes().lanes[0];
        const std::uint32_t hp = rig.journey.party.roster.at(actor).currentHp.get();
        // Set by hand right before publishing, after the trap has been worked out, so the flag can
        // affect nothing but the publication.
        flow.busy = c.busy;
        // The returned text holds the kind of exception as well as its message, so an exception of
        // another type with the same wording would fail here too.
        EXPECT_EQ(test::thrownWithKind(
                      [&] { flow.publishBarrierInjury(flow.ticket(), hurt, rig.random.continuation()); }),
                  "logic error: Barrier injury authority is absent or stale");
        EXPECT_EQ(rig.journey.party.roster.at(actor).currentHp.get(), hp);
        flow.busy = false;
    }
}

// The new game's party stands in the start town at (18, 4), facing west:
// the cell is the eastern quarter's (2, 4); the map rules (difficulties, trap
// damage) are the town's, the camera's map.
constexpr std::int32_t kBarrierPublicationCellX = 2;
constexpr std::int32_t kBarrierPublicationCellY = 4;

// Writes the whole wall word of the cell: a face of 6 gives 0x0006, which leaves the other three
// sides at 0. The face must fit in four bits, or it would spill into the next side.
fixtures::SyntheticRegion barrierPublicationRegion(std::uint32_t face, std::size_t members) {
    fixtures::SyntheticRegion region;
    region.townEastDat.walls[fixtures::mapCell(kBarrierPublicationCellX, kBarrierPublicationCellY)] =
        static_cast<std::uint16_t>(face);  // the west face is the low nibble
    region.townDat.trapDamage = 4;
    // The count and its mirror are set together so that they agree on the party's size.
    region.party.memberCount = static_cast<std::uint8_t>(members);
    region.party.memberCountMirror = static_cast<std::uint8_t>(members);
    // Lanes past the party's size hold 0xFF, which marks them as empty. With one member lanes 1 to
    // 5 are cleared this way; with the default six the loop does nothing.
    for (std::size_t lane = members; lane < 6; ++lane) {
        region.party.members[lane] = 0xFF;
    }
    return region;
}

// A journey in the barrier's journey event and the barrier work's copies.
struct BarrierPublicationRig {
    // `arrange` changes the live journey before the event begins.
    explicit BarrierPublicationRig(std::uint32_t face, std::size_t members = 6,
                                   const std::function<void(FlowJourney&)>& arrange = {})
        : journey(fixtures::JourneyStart::NewGame, barrierPublicationRegion(face, members)) {
        journey.build();
        for (const std::uint8_t member : journey.party.party.members) {
            journey.party.roster.at(member).currentHp = std::uint16_t{30};  // the new game's heroes start without hit points
        }
        if (arrange) {
            arrange(journey);
        }
        // Comes after the hit points and `arrange` have edited the live journey directly, so that
        // the retained state includes those edits. A test that edits live state later has to call
        // it again, as the activation test does.
        flow().retainJourney();
        fixtures::showJourneyFrame(journey);
        flow().beginJourneyEvent(true);
        // The work's copies are taken once the live journey is in its final state. Publication
        // compares the work with the journey, so a difference it finds comes from the test itself
        // and not from the setup.
        work = journey.world->transitionCandidate();
        work->copyEventParty(journey.party, workParty);
        workCamera = journey.camera;
        workFlags = journey.flags;
    }

    VornEncounterFlow& flow() { return *journey.flow; }
    VornPartyLanes<std::uint8_t> lanes() const { return journey.party.party.activeOrder(); }
    // Turns a lane into a roster number. Candidates are indexed by lane, the roster and the
    // character feedback by member, so checks that join the two go through here.
    std::uint8_t member(std::size_t lane) const { return lanes().lanes[lane]; }
    VornCamera cellCamera() const { return journey.camera; }
    // Reads the face the party looks at from the live world and not from the work, so it shows a
    // new wall after publication and not already after `settleWork`. The cell must be an indoor
    // one, or `std::get` throws.
    std::uint32_t liveFace() {
        const auto cell = journey.world->sampleCell(journey.camera.map, journey.camera.x, journey.camera.y);
        return std::get<VornIndoorWalls>(cell.value().cell->walls)[journey.camera.facing];
    }

    // The candidate on the work's copies, as the barrier flow builds it.
    VornBarrierCandidate candidate(bool bash) {
        // World and camera come from the work, while characters, inputs, random state and context
        // are read from the live journey at the moment of the call. Live changes must therefore be
        // made before the candidate is built. The empty last argument leaves out the callback for
        // effects.
        return VornBarrierCandidate(*work, workCamera, VornEncounterFlow::activeCharacters(journey.party, lanes()),
                                    VornEncounterFlow::activeInputs(journey.party, lanes()),
                                    *journey.world->session.gameplayRandom, *journey.party.gameplayContext, bash,
                                    {});
    }
    // Draws from the candidate's own `random`, so that its continuation afterwards is the state to
    // publish. The limit of 16 calls turns a candidate that waits forever into a failed assertion.
    // That assertion leaves this helper but not the calling test.
    static void serviceToEnd(VornBarrierCandidate& candidate) {
        for (int call = 0; call < 16 && !candidate.finished; ++call) {
            VornConsequenceDraw draw;
            draw.random = &candidate.random;
            draw.budget = 64;
            candidate.service(draw);
        }
        ASSERT_TRUE(candidate.finished);
    }
    // The work world takes the outcome and gets its fresh guard.
    void settleWork(const VornBarrierCandidate& candidate) {
        // A failed bash leaves the work's wall as it is. The last argument of `setBarrier` is true
        // for an unlock and false for a bash.
        if (candidate.success) {
            work->setBarrier(candidate.camera, static_cast<std::uint8_t>(candidate.newWall), !candidate.bash);
        }
        // Built after the work's wall has changed, so the guard describes the world that is handed
        // over. A test that edits the work party afterwards calls `settleWork` again to replace
        // it.
        workGuard = std::make_unique<VornRestoreGuard>(*work, workParty, workCamera, workFlags, false);
    }
    // Needs `settleWork` first, since `workGuard` is empty until then. The ticket is taken fresh
    // at each call, so a refusal here is not about an old ticket.
    void publish(const VornBarrierCandidate& candidate, const VornGameplayContext& context, std::uint64_t time,
                 bool dayReset = false) {
        flow().publishBarrier(flow().ticket(), *work, *workGuard, candidate, context, time, dayReset);
    }
    // Returned by value: a test can advance it by a minute or keep it as the earlier state without
    // touching the live context.
    VornGameplayContext liveContext() const { return *journey.party.gameplayContext; }

    FlowJourney journey;
    std::unique_ptr<VornWorld> work;
    VornPartyState workParty;
    VornCamera workCamera;
    VornGameFlags workFlags;
    // Declared last and so destroyed first, before the world, party, camera and flags it was built
    // from.
    std::unique_ptr<VornRestoreGuard> workGuard;
};

// Face 6 opens without a chosen member, so the candidate has its result straight from construction
// and no service call is needed. The test then follows that result into the live world: wall,
// random state and presentation time change, camera and generation do not.
TEST(VornEncounterFlowBarrierPublication, anImmediateUnlockOpensTheFaceAndLeavesTheEventRunning) {
    BarrierPublicationRig rig(6);
    VornEncounterFlow& flow = rig.flow();
    VornBarrierCandidate unlock = rig.candidate(false);
    ASSERT_TRUE(unlock.success);
    ASSERT_EQ(unlock.newWall, 9u);
    rig.settleWork(unlock);
    const std::uint64_t generation = flow.flowGeneration;
    // A later time shows that publication moves the presentation clock forward. An equal time is
    // accepted as well, as other tests here rely on; an earlier one is refused.
    const std::uint64_t time = flow.presentationTime + 7;
    const VornCamera before = rig.journey.camera;

    rig.publish(unlock, rig.liveContext(), time);
    EXPECT_EQ(rig.liveFace(), 9u);
    EXPECT_EQ(*rig.journey.world->session.gameplayRandom, unlock.random.continuation());
    EXPECT_EQ(flow.presentationTime, time);
    EXPECT_EQ(rig.journey.camera, before);
    EXPECT_EQ(flow.flowGeneration, generation);
    EXPECT_EQ(flow.journeyPhase(), VornEncounterFlow::kEventPhase);
    // An unlock gives the monsters no turn, unlike the bash further down.
    EXPECT_FALSE(flow.regionalAction);
    EXPECT_TRUE(flow.current(flow.ticket()));
    EXPECT_TRUE(flow.guard->current());
    EXPECT_FALSE(flow.failed);
}

// The whole road of a trapped unlock with a chosen member: the trap's injury
// is published first and stays; the chosen member becomes the treasure's
// recipient only when there was a choice to make.
TEST(VornEncounterFlowBarrierPublication, aTrappedUnlockPublishesTheInjuryThenTheOutcome) {
    // With six members the player picks lane 1 and the treasure's recipient must change; a party
    // of one has nobody to choose between, so recipient and revision must stay.
    struct Case {
        std::size_t members;
        std::uint32_t actor;
        bool recipientChosen;
    };
    for (const Case& c : {Case{6, 1, true}, Case{1, 0, false}}) {
        SCOPED_TRACE(c.members);
        BarrierPublicationRig rig(9, c.members);
        VornEncounterFlow& flow = rig.flow();
        VornBarrierCandidate unlock = rig.candidate(false);
        // Face 9 stops to wait for a member, which lets the test fill in the choice by hand below.
        ASSERT_TRUE(unlock.awaitingActor);
        // The first seed whose trap check comes up 1 (a trap).
        std::uint32_t seed = 1;
        // Each seed is tried on a temporary source whose first draw is then used up. The candidate
        // gets a new source from the seed that was found, so its trap check repeats that first
        // draw and comes up 1.
        while (VornCombatRandom(seed).range(1, 4) != 1) {
            ++seed;
        }
        unlock.random = VornCombatRandom(seed);
        // These fields do what picking a member does: they name the lane, end the wait and move
        // the candidate to the trap check, from which `serviceToEnd` can run.
        unlock.actor = c.actor;
        unlock.awaitingActor = false;
        unlock.actorChosen = true;
        unlock.stage = VornBarrierCandidate::kTrapCheck;
        unlock.difficulty = 0;  // the roll cannot fail
        BarrierPublicationRig::serviceToEnd(unlock);
        ASSERT_TRUE(unlock.trap.has_value());
        ASSERT_TRUE(unlock.success);
        const std::uint8_t actor = rig.member(c.actor);
        // The candidate has already applied the trap to its own lanes while the live roster is
        // still unhurt, which the next assertion checks before anything is published.
        const std::uint32_t hurtHp = unlock.lanes.lanes[c.actor].currentHp.get();
        ASSERT_LT(hurtHp, rig.journey.party.roster.at(actor).currentHp.get());

        // The candidate has run to its end, so this continuation already includes the unlock roll.
        // Publishing the outcome later hands over the same state, as nothing draws in between.
        flow.publishBarrierInjury(flow.ticket(), *unlock.trap, unlock.random.continuation());
        EXPECT_EQ(rig.journey.party.roster.at(actor).currentHp.get(), hurtHp);

        // A reference into the live world, so the checks below see what publication wrote;
        // recipient and revision are copied out first as the values to compare with.
        const VornTreasureStagingState& staging = *rig.journey.world->activeStaging;
        const std::uint8_t recipient = staging.staging.recipient.get();
        const std::uint64_t revision = staging.revision;
        rig.settleWork(unlock);
        rig.publish(unlock, rig.liveContext(), flow.presentationTime);
        EXPECT_EQ(rig.liveFace(), 6u);
        EXPECT_EQ(rig.journey.party.roster.at(actor).currentHp.get(), hurtHp);
        // The recipient is stored counting from one: lane 1 becomes recipient 2. `actorChosen` is
        // set in both cases, so it does not decide this by itself.
        EXPECT_EQ(staging.staging.recipient.get(), c.recipientChosen ? c.actor + 1 : recipient);
        EXPECT_EQ(staging.revision, c.recipientChosen ? revision + 1 : revision);
        EXPECT_TRUE(flow.current(flow.ticket()));
    }
}

// Face 15 cannot be broken, so the bash is finished at construction and fails. It still costs a
// minute, hurts lanes 0 and 1 (mask 3) and gives the monsters a step, all of which must arrive
// while the wall stays 15.
TEST(VornEncounterFlowBarrierPublication, aBashTakesItsMinuteMarksTheBashersAndHandsTheMonstersTheirTurn) {
    BarrierPublicationRig rig(15);
    VornEncounterFlow& flow = rig.flow();
    VornBarrierCandidate bash = rig.candidate(true);
    ASSERT_TRUE(bash.finished);
    ASSERT_FALSE(bash.success);
    ASSERT_EQ(bash.actorMask, 3u);
    rig.settleWork(bash);
    // One minute after the live context, which a bash must bring along; the same minute with an
    // unlock is refused.
    const VornGameplayContext later = vornPrepareTime(rig.liveContext(), 1).context;
    const std::uint64_t time = flow.presentationTime + 10;

    rig.publish(bash, later, time);
    EXPECT_EQ(rig.liveContext(), later);
    EXPECT_EQ(rig.liveFace(), 15u);
    // Lanes 0 and 1 bashed; lane 2 is the control that must show no mark. The end of a mark counts
    // from the publication time and not from the older presentation time.
    for (std::size_t lane = 0; lane < 3; ++lane) {
        SCOPED_TRACE(lane);
        const std::uint8_t member = rig.member(lane);
        EXPECT_EQ(rig.journey.party.roster.at(member).currentHp.get(), bash.lanes.lanes[lane].currentHp.get());
        const auto& marker = rig.journey.world->presentation.characterFeedback[member];
        EXPECT_EQ(marker.hitMarkFlag, lane < 2 ? 1u : 0u);
        EXPECT_EQ(marker.hitMarkEnd, lane < 2 ? PresentationClock::afterMilliseconds(time, 2) : 0u);
    }
    // The monsters' turn is left pending and has not run yet: one step is outstanding, tied to the
    // encounter's current revision. The event goes on and its ticket stays current meanwhile.
    ASSERT_TRUE(flow.regionalAction);
    const VornRegionalActionCandidate& turn = *flow.regionalAction;
    EXPECT_EQ(turn.result.kind, 2u);
    EXPECT_EQ(turn.pendingSteps, 1u);
    EXPECT_EQ(turn.opportunityRounds, 0u);
    EXPECT_EQ(turn.arrivalPending, 0u);
    EXPECT_EQ(turn.classifyAfter, 1u);
    EXPECT_EQ(turn.revision, flow.encounterState.revision.get());
    EXPECT_TRUE(flow.noticeHeld);
    EXPECT_EQ(flow.journeyPhase(), VornEncounterFlow::kEventPhase);
    EXPECT_TRUE(flow.current(flow.ticket()));
}

// A bash from 23:59 on day 10 crosses into day 11: the merchants restock and
// the bank pays its interest, as the bash's time step computed them.
TEST(VornEncounterFlowBarrierPublication, aBashIntoDayElevenMustCarryTheRestockedEconomy) {
    // Runs a one-minute time step from the live state. The economy is copied into the optional, so
    // the live one keeps its old values for comparison. Services of 64 draws repeat until the step
    // reports its end, at most 200 times.
    const auto restockedAfterBash = [](BarrierPublicationRig& rig) {
        VornConditionTimeCandidate time(rig.liveContext(), 1,
                                        VornEncounterFlow::activeCharacters(rig.journey.party, rig.lanes()),
                                        VornEncounterFlow::activeInputs(rig.journey.party, rig.lanes()),
                                        std::optional<VornServiceEconomy>(*rig.journey.party.serviceEconomy),
                                        VornTimeMode::Ordinary,
                                        VornTimeCall::Everything);
        VornCombatRandom random(3);
        for (int call = 0; call < 200; ++call) {
            VornConsequenceDraw draw;
            draw.random = &random;
            draw.budget = 64;
            if (time.service(draw)) {
                break;
            }
        }
        return time;
    };

    BarrierPublicationRig rig(15, 6, [](FlowJourney& journey) {
        journey.party.gameplayContext->day = std::uint16_t{10};
        // 1439 is 23 * 60 + 59, so the bash's single minute reaches 1440, a full day, and the date
        // turns to 11.
        journey.party.gameplayContext->minutes = std::uint16_t{1439};
        journey.party.serviceEconomy->bank.gold = 1000u;  // a new game banks nothing; interest needs a balance
    });
    const VornConditionTimeCandidate time = restockedAfterBash(rig);
    ASSERT_EQ(time.context.day.get(), 11u);
    ASSERT_TRUE(time.economy.has_value());
    // If both economies were equal, the refusal below would have nothing to find.
    ASSERT_FALSE(*time.economy == *rig.journey.party.serviceEconomy);
    VornBarrierCandidate bash = rig.candidate(true);
    rig.settleWork(bash);

    // The economy as it was: refused.
    EXPECT_EQ(test::thrownWithKind([&] { rig.publish(bash, time.context, rig.flow().presentationTime); }),
              "logic error: Barrier restocking interest mismatch");

    // Only the work party's economy is replaced, and the guard is rebuilt to cover it. Using the
    // same rig again also shows that the refused attempt left the event fit for publication.
    rig.workParty.serviceEconomy = *time.economy;
    rig.settleWork(bash);
    rig.publish(bash, time.context, rig.flow().presentationTime);
    EXPECT_EQ(*rig.journey.party.serviceEconomy, *time.economy);
    EXPECT_EQ(rig.liveContext(), time.context);

    // The same restocked economy without the day change: refused.
    BarrierPublicationRig morning(15);
    VornBarrierCandidate again = morning.candidate(true);
    // The economy itself is the one accepted above; what is missing is a date that explains it.
    morning.workParty.serviceEconomy = *time.economy;
    morning.settleWork(again);
    EXPECT_EQ(test::thrownWithKind([&] {
                  morning.publish(again, vornPrepareTime(morning.liveContext(), 1).context,
                                  morning.flow().presentationTime);
              }),
              "logic error: Barrier changed economy without restocking time");
}

// Every refusal comes before a live store: the face, the clock, the members
// and the guard stay as they were.
TEST(VornEncounterFlowBarrierPublication, refusalsNameWhatChangedAndStoreNothing) {
    using Arrange = std::function<void(BarrierPublicationRig&, VornBarrierCandidate&, VornGameplayContext&,
                                       std::uint64_t&, bool&)>;
    struct Case {
        const char* name;
        Arrange arrange;
        const char* message;
    };
    const std::vector<Case> cases{
        {"earlier than the presentation time",
         [](BarrierPublicationRig& rig, VornBarrierCandidate&, VornGameplayContext&, std::uint64_t& time, bool&) {
             // Both times are set, so the publication lies exactly one before the presentation
             // time: 49 against 50.
             rig.flow().presentationTime = 50;
             time = 49;
         },
         "logic error: Barrier publication authority is absent or stale"},
        {"unfinished candidate",
         [](BarrierPublicationRig&, VornBarrierCandidate& c, VornGameplayContext&, std::uint64_t&, bool&) {
             c.finished = false;
         },
         "logic error: Barrier publication authority is absent or stale"},
        {"busy flow",
         [](BarrierPublicationRig& rig, VornBarrierCandidate&, VornGameplayContext&, std::uint64_t&, bool&) {
             rig.flow().busy = true;
         },
         "logic error: Barrier publication authority is absent or stale"},
        {"a minute passed for an unlock",
         [](BarrierPublicationRig&, VornBarrierCandidate&, VornGameplayContext& context, std::uint64_t&, bool&) {
             // An unlock takes no time, so even the one minute a bash needs is a mismatch.
             context = vornPrepareTime(context, 1).context;
         },
         "logic error: Barrier time/food capability mismatch"},
        {"a day reset claimed",
         [](BarrierPublicationRig&, VornBarrierCandidate&, VornGameplayContext&, std::uint64_t&, bool& reset) {
             reset = true;
         },
         "logic error: Barrier time/food capability mismatch"},
        {"food eaten in the work",
         [](BarrierPublicationRig& rig, VornBarrierCandidate&, VornGameplayContext&, std::uint64_t&, bool&) {
             // The work's food goes up by one here; a difference in either direction would not
             // match the live party.
             rig.workParty.food = static_cast<std::uint16_t>(rig.workParty.food.get() + 1);
         },
         "logic error: Barrier time/food capability mismatch"},
        {"bank changed without a restock",
         [](BarrierPublicationRig& rig, VornBarrierCandidate&, VornGameplayContext&, std::uint64_t&, bool&) {
             rig.workParty.serviceEconomy->bank.gold = rig.workParty.serviceEconomy->bank.gold + 1;
         },
         "logic error: Barrier changed economy without restocking time"},
        {"a changed name",
         [](BarrierPublicationRig&, VornBarrierCandidate& c, VornGameplayContext&, std::uint64_t&, bool&) {
             // The injury's publication drops a changed name silently, but here the whole outcome
             // is refused.
             c.lanes.lanes[0].name = std::string("Changed");
         },
         "logic error: Barrier candidate changed an unowned character field"},
        {"a changed level",
         [](BarrierPublicationRig&, VornBarrierCandidate& c, VornGameplayContext&, std::uint64_t&, bool&) {
             c.lanes.lanes[1].levelPermanent = c.lanes.lanes[1].levelPermanent.get() + 1;
         },
         "logic error: Barrier candidate changed an unowned character field"},
        {"a weapon outside the armour pack",
         [](BarrierPublicationRig&, VornBarrierCandidate& c, VornGameplayContext&, std::uint64_t&, bool&) {
             c.lanes.lanes[2].weapons[0].id = static_cast<std::uint8_t>(c.lanes.lanes[2].weapons[0].id + 1);
         },
         "logic error: Barrier candidate changed an unowned character field"},
        {"a changed might",
         [](BarrierPublicationRig&, VornBarrierCandidate& c, VornGameplayContext&, std::uint64_t&, bool&) {
             // The combat inputs are compared too, not just the character sheets.
             c.inputs.lanes[0].mightPermanent = c.inputs.lanes[0].mightPermanent.get() + 1;
         },
         "logic error: Barrier candidate changed an unowned character field"},
        {"a monster's hit points",
         [](BarrierPublicationRig& rig, VornBarrierCandidate&, VornGameplayContext&, std::uint64_t&, bool&) {
             VornActor& actor = rig.work->session.mutableMonsters(rig.journey.camera.map).at(0);
             actor.hp = actor.hp.get() + 1;
         },
         "logic error: Barrier changed an unowned actor field"},
        {"a monster fewer",
         [](BarrierPublicationRig& rig, VornBarrierCandidate&, VornGameplayContext&, std::uint64_t&, bool&) {
             // The monster lists must have the same length before their entries can be compared
             // one by one.
             rig.work->session.mutableMonsters(rig.journey.camera.map).pop_back();
         },
         "logic error: Barrier actor collection changed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BarrierPublicationRig rig(6);
        VornEncounterFlow& flow = rig.flow();
        VornBarrierCandidate unlock = rig.candidate(false);
        VornGameplayContext context = rig.liveContext();
        std::uint64_t time = flow.presentationTime;
        bool dayReset = false;
        c.arrange(rig, unlock, context, time, dayReset);
        rig.settleWork(unlock);
        // Read after `arrange`, because the first case moves the presentation time itself.
        const std::uint64_t presented = flow.presentationTime;
        const VornCharacter first = rig.journey.party.roster.at(rig.member(0));
        EXPECT_EQ(test::thrownWithKind([&] { rig.publish(unlock, context, time, dayReset); }), c.message);
        // The busy case set this flag by hand; it is cleared so the closing checks see what the
        // publication left behind.
        flow.busy = false;
        // The work's wall is already 9 at this point, so a live 6 shows that nothing was carried
        // over.
        EXPECT_EQ(rig.liveFace(), 6u);
        EXPECT_EQ(flow.presentationTime, presented);
        EXPECT_TRUE(rig.journey.party.roster.at(rig.member(0)) == first);
        EXPECT_TRUE(flow.current(flow.ticket()));
    }
}

// A monster the party's view activated in the work may be published; one it
// forgot may not.
TEST(VornEncounterFlowBarrierPublication, onlyAnActivationMayBeAddedToTheMonsters) {
    for (const bool forget : {false, true}) {
        SCOPED_TRACE(forget);
        BarrierPublicationRig rig(6);
        std::vector<VornActor>& live = rig.journey.world->session.mutableMonsters(rig.journey.camera.map);
        // Live and work get opposite values: 0 to 1 is an activation and is published, 1 to 0 is a
        // monster forgotten and is refused.
        live.at(0).alerted = static_cast<std::uint8_t>(forget ? 1 : 0);
        rig.flow().retainJourney();
        // The work made by the rig dates from before the live edit and would differ by accident,
        // so a new one is taken.
        rig.work = rig.journey.world->transitionCandidate();
        rig.work->session.mutableMonsters(rig.journey.camera.map).at(0).alerted =
            static_cast<std::uint8_t>(forget ? 0 : 1);
        VornBarrierCandidate unlock = rig.candidate(false);
        rig.settleWork(unlock);
        if (forget) {
            EXPECT_EQ(test::thrownWithKind(
                          [&] { rig.publish(unlock, rig.liveContext(), rig.flow().presentationTime); }),
                      "logic error: Barrier changed an unowned actor field");
        } else {
            rig.publish(unlock, rig.liveContext(), rig.flow().presentationTime);
            EXPECT_EQ(live.at(0).alerted.get(), 1u);
        }
    }
}

TEST(VornEncounterFlowBarrierPublication, aMapTheWorkSawDifferentlyIsRefused) {
    BarrierPublicationRig rig(6);
    const VornMapIdentity town = rig.journey.camera.map;
    // The journey's guard must already hold the town, since the altered copy starts from its
    // entry.
    ASSERT_TRUE(rig.flow().guard->admittedMaps.contains(town));
    VornBarrierCandidate unlock = rig.candidate(false);
    // The work's loader gave another town than the journey saw (stored into
    // the work's cache the one way the world allows: announced).
    VornMap altered = rig.flow().guard->admittedMaps.at(town);
    // One point of trap damage, from the region's 4 to 5, is enough to make it another map.
    altered.geometry.trapDamage = static_cast<std::uint8_t>(altered.geometry.trapDamage + 1);
    rig.work->replaceCachedMap(town, altered);
    rig.settleWork(unlock);
    // Has to follow `settleWork`, which replaces the guard; a map admitted earlier would be lost
    // with the old one.
    rig.workGuard->admitMap(town, altered);
    EXPECT_EQ(test::thrownWithKind([&] { rig.publish(unlock, rig.liveContext(), rig.flow().presentationTime); }),
              "logic error: Barrier map resource changed at publication");
    EXPECT_EQ(rig.liveFace(), 6u);
}

TEST(VornEncounterFlowBarrierPublication, anObjectFileTheWorkSawDifferentlyIsRefused) {
    BarrierPublicationRig rig(6);
    const VornMapIdentity town = rig.journey.camera.map;
    VornBarrierCandidate unlock = rig.candidate(false);
    // The journey and the work each loaded the town's objects; the work's
    // loader gave them without their resource.
    VornObjectFile seen;
    seen.identity = town;
    seen.resourceName = "town objects";
    seen.present = true;
    rig.flow().guard->admitObjects(town, seen);
    VornObjectFile altered = seen;
    // Identity and resource name stay equal, so the presence flag alone must be enough for the
    // refusal.
    altered.present = false;
    rig.settleWork(unlock);
    rig.workGuard->admitObjects(town, altered);
    EXPECT_EQ(test::thrownWithKind([&] { rig.publish(unlock, rig.liveContext(), rig.flow().presentationTime); }),
              "logic error: Barrier object resource changed at publication");
    EXPECT_EQ(rig.liveFace(), 6u);
    EXPECT_TRUE(rig.flow().current(rig.flow().ticket()));
}

}  // namespace
}  // namespace kestrin
