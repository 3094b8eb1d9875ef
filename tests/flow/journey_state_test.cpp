// The journey owner's state over a real journey: Ticket currency and what
// makes it stale, closing the journey, guarded callbacks, the clocks and
// PC-timer deadlines, the readiness queries and the sound pass-through.
#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "flow/journey/continuations.h"
#include "flow/journey/journey_capture.h"
#include "model/restore_guard.h"
#include "support/audio/engine_data.h"
#include "support/flow/journey_setup.h"
#include "support/host/thrown_message.h"

namespace kestrin {
namespace {

using fixtures::FlowJourney;
using fixtures::JourneyStart;

// A developer journey brought to phase 1 (idle), as a presented frame leaves it.
struct IdleJourney {
    // build() leaves a new journey in frame hold, so phase 1 is published by hand here, without
    // preparing or presenting a frame. Publishing makes earlier Tickets stale, so tests take
    // theirs after construction.
    IdleJourney() : flow(journey.build()) { flow.publishPhase(VornEncounterFlow::kIdlePhase); }

    // A watched store into the party behind the flow's back.
    void touchParty() { journey.party.food = static_cast<std::uint16_t>(journey.party.food + 1); }

    // Must stay declared before flow: members are initialised in declaration order, and flow is
    // bound to the result of journey.build(). The other way round, build() would run on an object
    // that is not constructed yet.
    FlowJourney journey;
    VornEncounterFlow& flow;
};

TEST(VornEncounterFlowState, counterDeadlineCountsPcTimerTicks) {
    FlowJourney journey;
    const VornEncounterFlow& flow = journey.build();
    struct Case {
        // The fine time is in nanoseconds and the next field in milliseconds, so 1'000'000'000 and
        // 1000 name the same instant. The second case makes them disagree on purpose.
        std::uint64_t fine;
        std::uint64_t milliseconds;
        std::uint32_t ticks;
        std::uint64_t deadline;
    };
    // The last case fixes the rate: 182,065 ticks in 10,000 s is 18.2065 ticks a second. The start
    // time is rounded down to a whole tick, the count is added, and the result is rounded up to a
    // millisecond. From 1000 ms, 18.2 becomes tick 18; two more make tick 20, at 1098.5 ms, so the
    // deadline is 1099.
    const std::vector<Case> cases = {
        {0, 0, 2, 110},
        {0, 1000, 2, 1099},  // the milliseconds win when they disagree with the fine time
        {1'000'000'000, 1000, 2, 1099},
        {0, 0, 1, 55},
        {0, 0, 0, 0},
        // 5 s is tick 91 (91.03); one tick on is tick 92 at 5053.1 ms.
        {5'000'000'000, 5000, 1, 5054},
        {0, 0, 182'065, 10'000'000},  // 10,000 s exactly
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fine << " " << c.milliseconds << " " << c.ticks);
        EXPECT_EQ(flow.counterDeadline(c.fine, c.milliseconds, c.ticks), c.deadline);
    }
    const std::string exhausted = "Presentation clock exhausted";
    // Zero ticks are added here, so the start time alone has to trigger the error.
    EXPECT_EQ(test::thrownBy([&] { flow.counterDeadline(0, VornEncounterFlow::kClockLimit + 1, 0); }), exhausted);
    // The start time is acceptable this time, as the last check of the test shows. It is the added
    // ticks, about 220 billion milliseconds, that carry the deadline out of range.
    EXPECT_EQ(test::thrownBy([&] { flow.counterDeadline(0, VornEncounterFlow::kClockLimit, 4'000'000'000u); }),
              exhausted);
    // The checks above compare only the message text, so the exception type gets its own check.
    EXPECT_THROW(flow.counterDeadline(0, VornEncounterFlow::kClockLimit, 4'000'000'000u), std::overflow_error);
    // The last millisecond still converts.
    EXPECT_NO_THROW(flow.counterDeadline(0, VornEncounterFlow::kClockLimit, 0));
}

TEST(VornEncounterFlowState, prepareTimeReadsTheClockForwardOnly) {
    IdleJourney idle;
    VornEncounterFlow& flow = idle.flow;
    std::uint64_t time = 0;
    idle.journey.milliseconds = 5000;
    // The result comes back in two places: the millisecond time through the second argument, and
    // the nanosecond reading in lastFineTime, here 5000 times 1,000,000. On refusal lastFineTime
    // keeps its old value, which the later checks rely on.
    ASSERT_TRUE(flow.prepareTime(flow.ticket(), time));
    EXPECT_EQ(time, 5000u);
    EXPECT_EQ(flow.lastFineTime, 5'000'000'000u);
    EXPECT_EQ(flow.presentationTime, 0u);  // the callers store it

    // Backwards against the presentation time, then against the fine time.
    flow.presentationTime = 5000;
    idle.journey.milliseconds = 4999;
    EXPECT_FALSE(flow.prepareTime(flow.ticket(), time));
    EXPECT_EQ(flow.lastFineTime, 5'000'000'000u);
    std::uint64_t fine = 4'999'999'999;
    // 4'999'999'999 ns is 4999 ms when rounded down, so a presentation time of 4999 lets the first
    // comparison pass. Only the comparison with the last fine time, 5'000'000'000, is left to
    // refuse the read.
    flow.presentationTime = 4999;
    const std::function<std::uint64_t()> fineClock = [&fine] { return fine; };
    // The flow keeps a pointer to the function, not a copy, so fineClock must outlive the calls
    // below. The lambda reads fine by reference, which is why assigning to fine moves the clock.
    flow.fineClock = &fineClock;
    EXPECT_FALSE(flow.prepareTime(flow.ticket(), time));
    EXPECT_EQ(flow.lastFineTime, 5'000'000'000u);
    fine = 5'000'000'001;
    ASSERT_TRUE(flow.prepareTime(flow.ticket(), time));
    EXPECT_EQ(flow.lastFineTime, 5'000'000'001u);
    // One nanosecond past 5000 ms still gives 5000, because the fraction is dropped.
    EXPECT_EQ(time, 5000u);
    // A clock that runs backwards refuses the step but leaves the journey open, unlike the
    // exhausted clock in the next test.
    EXPECT_FALSE(flow.failed);
}

TEST(VornEncounterFlowState, anExhaustedClockClosesTheJourney) {
    struct Case {
        const char* name;
        // Converted to nanoseconds, 18'446'744'073'710 ms is 18'446'744'073'710'000'000, just
        // above the 64-bit maximum of 18'446'744'073'709'551'615. 18'446'744'073'600 ms still
        // fits, with about 109 ms to spare, so the step limit has to refuse it.
        std::uint64_t milliseconds;
    };
    // Past the fine clock's range the guarded read fails; past the last step
    // time the read works but no step may be prepared.
    for (const Case& c : {Case{"past the clock", 18'446'744'073'710ULL}, Case{"past the last step", 18'446'744'073'600ULL}}) {
        SCOPED_TRACE(c.name);
        IdleJourney idle;
        idle.journey.milliseconds = c.milliseconds;
        std::uint64_t time = 7;
        EXPECT_FALSE(idle.flow.prepareTime(idle.flow.ticket(), time));
        EXPECT_TRUE(idle.flow.failed);
        EXPECT_EQ(idle.journey.world->session.journeyPhase, VornEncounterFlow::kClosedPhase);
        // Holds for both cases: even when the clock could be read, a time refused as a step time
        // is not stored.
        EXPECT_EQ(idle.flow.lastFineTime, 0u);
    }
    // The last step time itself is fine.
    IdleJourney idle;
    // The limit is inclusive: a step at exactly kLatestStepTime is still prepared.
    idle.journey.milliseconds = VornEncounterFlow::kLatestStepTime;
    std::uint64_t time = 0;
    EXPECT_TRUE(idle.flow.prepareTime(idle.flow.ticket(), time));
    EXPECT_EQ(time, VornEncounterFlow::kLatestStepTime);
}

TEST(VornEncounterFlowState, aStaleTicketNeitherReadsTheClockNorCloses) {
    IdleJourney idle;
    const VornEncounterFlow::Ticket before = idle.flow.ticket();
    // The phase does not change here. The act of publishing makes the earlier Ticket stale, not a
    // new phase value.
    idle.flow.publishPhase(VornEncounterFlow::kIdlePhase);
    int reads = 0;
    const std::function<std::uint64_t()> counting = [&reads] {
        ++reads;
        return std::uint64_t{1'000'000'000};
    };
    idle.flow.fineClock = &counting;
    std::uint64_t time = 0;
    EXPECT_FALSE(idle.flow.prepareTime(before, time));
    // The Ticket is checked before the clock is read, so a stale caller cannot move the journey's
    // time.
    EXPECT_EQ(reads, 0);
    // fail() closes the journey only for a current Ticket. A caller that comes late with an old
    // one gets false and the journey stays open.
    EXPECT_FALSE(idle.flow.fail(before, VornEncounterStop::Failed));
    EXPECT_FALSE(idle.flow.failed);
    EXPECT_TRUE(idle.flow.current(idle.flow.ticket()));
}

TEST(VornEncounterFlowState, whatMakesATicketStale) {
    struct Case {
        const char* name;
        // The change gets the Ticket as well as the journey, because two of the cases alter the
        // Ticket's copy of the state and leave the journey alone.
        std::function<void(IdleJourney&, VornEncounterFlow::Ticket&)> change;
        // True where the guard itself no longer holds: a watched store it was not told about, or a
        // poisoned guard. In those cases current() is more than a query, since calling it closes
        // the journey.
        bool closes;
    };
    const std::vector<Case> cases = {
        {"a publication", [](IdleJourney& j, VornEncounterFlow::Ticket&) { j.flow.publishPhase(1); }, false},
        {"a boundary hold",
         [](IdleJourney& j, VornEncounterFlow::Ticket&) { j.flow.boundary.hold(VornCombatBoundary::Work::JourneyEvent); },
         false},
        {"another approach seen",
         [](IdleJourney&, VornEncounterFlow::Ticket& t) { t.approach.pendingSteps = 1; }, false},
        {"a combat ticket without a combat",
         [](IdleJourney&, VornEncounterFlow::Ticket& t) { t.combatTicket = VornCombat::Ticket{}; }, false},
        {"the world owned by another",
         [](IdleJourney& j, VornEncounterFlow::Ticket&) {
             // Only the address matters: it differs from the flow's own, which makes the world
             // look owned by another flow. The object behind it is not a flow and must not be used
             // as one.
             static const char other = 0;
             j.journey.world->session.owningFlow = reinterpret_cast<const VornEncounterFlow*>(&other);
         },
         false},
        {"a store behind the guard's back", [](IdleJourney& j, VornEncounterFlow::Ticket&) { j.touchParty(); }, true},
        {"a broken guard", [](IdleJourney& j, VornEncounterFlow::Ticket&) { j.flow.guard->poisoned = true; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a new journey, since closing is final and would spoil the cases after
        // it.
        IdleJourney idle;
        VornEncounterFlow::Ticket ticket = idle.flow.ticket();
        ASSERT_TRUE(idle.flow.current(ticket));
        c.change(idle, ticket);
        EXPECT_FALSE(idle.flow.current(ticket));
        EXPECT_EQ(idle.flow.failed, c.closes);
    }
}

TEST(VornEncounterFlowState, closingIsFinalAndRepeatable) {
    IdleJourney idle;
    VornWorld& world = *idle.journey.world;
    world.ownerCheck = [] { return true; };
    idle.flow.rebaseGuard();  // as a step installs its admission query
    // Taken after the rebase, so it describes the world with the query installed. fail() would
    // refuse a stale Ticket and the rest of the test would have nothing to check.
    const VornEncounterFlow::Ticket ticket = idle.flow.ticket();
    EXPECT_TRUE(idle.flow.fail(ticket, VornEncounterStop::FlowEnded));
    EXPECT_TRUE(idle.flow.failed);
    EXPECT_TRUE(idle.flow.journeyCapture->stale);
    EXPECT_EQ(world.session.journeyPhase, VornEncounterFlow::kClosedPhase);
    EXPECT_FALSE(world.ownerCheck);
    // Even a newly taken Ticket is not current once the journey is closed, so no caller can get
    // back in by asking again.
    EXPECT_FALSE(idle.flow.current(idle.flow.ticket()));
    EXPECT_TRUE(idle.flow.terminal());

    const std::uint64_t generation = world.session.worldGeneration;
    idle.flow.closeJourney();
    EXPECT_EQ(world.session.journeyPhase, VornEncounterFlow::kClosedPhase);
    // The second close must not publish anything: the world generation stays where the first close
    // left it.
    EXPECT_EQ(world.session.worldGeneration, generation);

    // A world that another flow took over is left alone.
    IdleJourney other;
    static const char stranger = 0;
    other.journey.world->session.owningFlow = reinterpret_cast<const VornEncounterFlow*>(&stranger);
    other.flow.closeJourney();
    // The flow still marks itself failed. Only the store into the shared session is withheld,
    // because the phase there now belongs to the other owner.
    EXPECT_TRUE(other.flow.failed);
    EXPECT_EQ(other.journey.world->session.journeyPhase, VornEncounterFlow::kIdlePhase);
}

TEST(VornEncounterFlowState, exhaustedHeadroomClosesTheJourney) {
    IdleJourney idle;
    // The headroom value itself is still accepted; one more is refused. The flow generation is
    // tried at the limit and the world generation just beyond it, so both counters are covered.
    idle.flow.flowGeneration = VornEncounterFlow::kJourneyHeadroom;
    EXPECT_TRUE(idle.flow.journeyCapacity());
    idle.journey.world->session.worldGeneration = VornEncounterFlow::kJourneyHeadroom + 1;
    EXPECT_FALSE(idle.flow.journeyCapacity());
    EXPECT_TRUE(idle.flow.failed);
}

TEST(VornEncounterFlowState, guardedCallbacksRunUnderTheCurrentPreimage) {
    IdleJourney idle;
    VornEncounterFlow& flow = idle.flow;
    const VornRestoreGuard& guard = *flow.guard;
    std::uint32_t depth = 0;
    // The depth is read from inside the callback: the guard counts one lighting observer while it
    // runs and none afterwards. The count must also come back to zero when the callback throws, as
    // checked below.
    flow.guardCallback(flow.ticket(), [&] { depth = guard.lightingObservers; });
    EXPECT_EQ(depth, 1u);
    EXPECT_EQ(guard.lightingObservers, 0u);

    // The callback's own failure passes unchanged while nothing changed.
    EXPECT_EQ(test::thrownWithKind(
                  [&] { flow.guardCallback(flow.ticket(), [] { throw std::runtime_error("callback failed"); }); }),
              "runtime error: callback failed");
    EXPECT_FALSE(flow.failed);
    EXPECT_EQ(guard.lightingObservers, 0u);

    // A stale Ticket never runs the callback.
    const VornEncounterFlow::Ticket before = flow.ticket();
    flow.publishPhase(VornEncounterFlow::kIdlePhase);
    bool ran = false;
    // guardCallback() reports a stale Ticket by throwing, where prepareTime() and fail() return
    // false.
    EXPECT_EQ(test::thrownWithKind([&] { flow.guardCallback(before, [&] { ran = true; }); }),
              "logic error: Stale encounter callback preimage");
    EXPECT_FALSE(ran);
}

TEST(VornEncounterFlowState, aCallbackThatChangesTheOwnersIsCaught) {
    // Both ways out of the callback are tried. When it changes the party and then throws, its own
    // exception is replaced by the logic error, so the change is not hidden behind the callback's
    // failure.
    for (const bool throws : {false, true}) {
        SCOPED_TRACE(throws);
        IdleJourney idle;
        EXPECT_EQ(test::thrownWithKind([&] {
                      idle.flow.guardCallback(idle.flow.ticket(), [&] {
                          idle.touchParty();
                          if (throws) {
                              throw std::runtime_error("after the change");
                          }
                      });
                  }),
                  "logic error: Encounter callback changed owner preimage");
        EXPECT_TRUE(idle.flow.failed);
        EXPECT_EQ(idle.flow.guard->lightingObservers, 0u);
    }
}

TEST(VornEncounterFlowState, theJourneyIsMutableOnlyWhenIdleAndQuiet) {
    IdleJourney idle;
    EXPECT_TRUE(idle.flow.journeyMutable());
    EXPECT_TRUE(idle.flow.journeyNavigationReady());
    // Each of these blocks both queries. The conditions that block only one of them are checked
    // after the loop.
    const std::vector<std::pair<const char*, std::function<void(IdleJourney&)>>> blockers = {
        {"frame hold", [](IdleJourney& j) { j.flow.publishPhase(VornEncounterFlow::kFrameHoldPhase); }},
        {"busy", [](IdleJourney& j) { j.flow.busy = true; }},
        {"notice held", [](IdleJourney& j) { j.flow.noticeHeld = true; }},
        {"objective pending", [](IdleJourney& j) { j.flow.objectivePending = true; }},
        {"transition held", [](IdleJourney& j) { j.flow.transitionHeld = true; }},
        {"terrain arrival", [](IdleJourney& j) { j.flow.terrainArrival.emplace(); }},
        {"rest", [](IdleJourney& j) { j.flow.rest = std::make_unique<VornEncounterFlow::RestContinuation>(); }},
        {"projectile in flight",
         [](IdleJourney& j) {
             VornProjectileAppearance shot;
             shot.visible = true;
             j.flow.projectiles.push_back(shot);
         }},
        {"engaged", [](IdleJourney& j) { j.flow.encounterState.engagement = 1; }},
        {"closed", [](IdleJourney& j) { j.flow.closeJourney(); }},
    };
    for (const auto& [name, block] : blockers) {
        SCOPED_TRACE(name);
        // Every blocker gets its own journey, so a refusal can come only from the one condition
        // applied to it.
        IdleJourney blocked;
        block(blocked);
        EXPECT_FALSE(blocked.flow.journeyMutable());
        EXPECT_FALSE(blocked.flow.journeyNavigationReady());
    }

    // A finished projectile no longer blocks; an attach hold blocks edits but
    // not navigation, a cast blocks navigation but not edits.
    IdleJourney landed;
    // A projectile counts as in flight while it is visible, as in the case above. A default one is
    // not, so its presence in the list does not block.
    landed.flow.projectiles.emplace_back();
    EXPECT_TRUE(landed.flow.journeyMutable());
    landed.flow.attachHeld = true;
    EXPECT_FALSE(landed.flow.journeyMutable());
    EXPECT_TRUE(landed.flow.journeyNavigationReady());
    IdleJourney casting;
    casting.flow.casting = std::make_unique<VornEncounterFlow::CastingContinuation>();
    EXPECT_TRUE(casting.flow.journeyMutable());
    EXPECT_FALSE(casting.flow.journeyNavigationReady());
}

TEST(VornEncounterFlowState, navigationInStepPendingWaitsForApproachSteps) {
    IdleJourney idle;
    idle.flow.publishPhase(VornEncounterFlow::kStepPendingPhase);
    // With no pending steps this phase refuses navigation; two pending steps open it. Editing
    // stays closed either way, since the phase is not idle.
    EXPECT_FALSE(idle.flow.journeyNavigationReady());
    idle.flow.encounterState.pendingSteps = 2;
    EXPECT_TRUE(idle.flow.journeyNavigationReady());
    EXPECT_FALSE(idle.flow.journeyMutable());
    idle.flow.boundary.hold(VornCombatBoundary::Work::InventoryScreen);
    // The phase is published again and pendingSteps is still 2, so what sets this query apart from
    // the accepted one above is the held boundary work.
    idle.flow.publishPhase(VornEncounterFlow::kStepPendingPhase);
    EXPECT_FALSE(idle.flow.journeyNavigationReady());
}

TEST(VornEncounterFlowState, terminalOutsideCombatFollowsTheEngagement) {
    IdleJourney idle;
    EXPECT_FALSE(idle.flow.terminal());
    idle.flow.encounterState.engagement = 2;
    EXPECT_TRUE(idle.flow.terminal());
    // Engagement goes back to 0 first, so that closing the journey is the only reason left for it
    // to be terminal.
    idle.flow.encounterState.engagement = 0;
    idle.flow.closeJourney();
    EXPECT_TRUE(idle.flow.terminal());
}

TEST(VornEncounterFlowState, everySoundGoesThroughTheSeamStampedWithTheFineTime) {
    IdleJourney idle;
    VornEncounterFlow& flow = idle.flow;
    idle.journey.party.soundOptions = VornSoundOptions{1, 0, 1, 0};
    idle.journey.program.weaponEffect = 9;
    // This is the stamp for requests that bring no time of their own. A sample given an explicit
    // time keeps that one, so miss.voc is expected at 555 and not at 777.
    flow.lastFineTime = 777;
    flow.fmEffect(49);
    flow.fmWeaponEffect();
    flow.digitalSample("pow3.voc", VornSceneArchive::Umbr, std::nullopt);
    flow.digitalSample("miss.voc", VornSceneArchive::Vorn, 555);
    flow.digitalStop();
    flow.digitalMiss();
    flow.eventVoice(5);
    // The mixer request is the exception to the stamping: its second value, 31, travels in the
    // field that holds the time for the other operations.
    flow.mixer(2, 31);
    using Op = VornJourneySoundOperation;
    const VornSoundOptions options{1, 0, 1, 0};
    // The fields are operation, number, time, sample name, archive and the party's sound options.
    // The 9 of the weapon effect comes from the program's weaponEffect, because fmWeaponEffect()
    // takes no number.
    const fixtures::JourneySoundLog expected = {
        {Op::Effect, 49, 777, "", VornSceneArchive::Vorn, options},
        {Op::WeaponEffect, 9, 777, "", VornSceneArchive::Vorn, options},
        {Op::Digital, 0, 777, "pow3.voc", VornSceneArchive::Umbr, options},
        {Op::Digital, 0, 555, "miss.voc", VornSceneArchive::Vorn, options},
        {Op::DigitalStop, 0, 777, "", VornSceneArchive::Vorn, options},
        {Op::Miss, 0, 777, "", VornSceneArchive::Vorn, options},
        {Op::EventVoice, 5, 777, "", VornSceneArchive::Vorn, options},
        {Op::Mixer, 2, 31, "", VornSceneArchive::Vorn, options},
    };
    EXPECT_EQ(idle.journey.sounds, expected);

    // A failing sink never reaches the caller.
    flow.soundSink = [](const VornJourneySoundRequest&) { throw std::runtime_error("device gone"); };
    EXPECT_NO_THROW(flow.fmEffect(1));
    EXPECT_NO_THROW(flow.eventVoice(1));
}

TEST(VornEncounterFlowState, theProgramsSinkPlaysThroughItsEngineOrNothing) {
    IdleJourney idle;
    VornEncounterFlow& flow = idle.flow;
    // The sink is made before the program has an engine, yet the engine assigned below is used. It
    // must therefore look the engine up at each request and not keep what it found here.
    flow.soundSink = vornJourneyAudioSink(idle.journey.program);
    // Without an engine every sound is silent.
    EXPECT_NO_THROW(flow.fmEffect(2));
    EXPECT_NO_THROW(flow.mixer(1, 1));

    test::AudioEngineBuilder builder;
    builder.output = false;
    idle.journey.program.audio = std::shared_ptr<VornAudio>(builder.make());
    // Captured by value as a shared pointer, so the list lives as long as the engine's sink that
    // writes to it.
    auto effects = std::make_shared<std::vector<unsigned>>();
    idle.journey.program.audio->effectSink([effects](unsigned n) { effects->push_back(n); });
    // Requests carry lastFineTime as their time, so it is set to the engine's own origin before
    // the first one is played.
    flow.lastFineTime = builder.origin;
    flow.fmEffect(2);
    // The party's switches reach the engine first: effects off, nothing plays.
    idle.journey.party.soundOptions = VornSoundOptions{0, 1, 0, 1};
    flow.fmEffect(4);
    // Effect 4 is missing because the options sent with its request were applied before the effect
    // was tried.
    EXPECT_EQ(*effects, std::vector<unsigned>{2});
    EXPECT_EQ(idle.journey.program.audio->soundOptions(), (VornSoundOptions{0, 1, 0, 1}));
    // An engine failure (no such voice) is swallowed.
    EXPECT_NO_THROW(flow.eventVoice(6));
}

TEST(VornEncounterFlowState, ticketsBelongEitherToTheCombatOrToTheJourney) {
    FlowJourney journey;
    VornEncounterFlow& flow = journey.build();
    fixtures::engageJourney(journey);
    const VornEncounterFlow::Ticket outside = flow.ticket();
    ASSERT_TRUE(flow.current(outside));
    EXPECT_TRUE(flow.terminal());  // engaged

    VornCombat& combat = fixtures::attachCombat(journey);
    // Attaching a combat makes the journey's Ticket stale, so work begun before the combat cannot
    // go on inside it.
    EXPECT_FALSE(flow.current(outside));
    const VornEncounterFlow::Ticket inside = flow.ticket();
    ASSERT_TRUE(inside.combatTicket.has_value());
    EXPECT_EQ(*inside.combatTicket, combat.ticket());
    EXPECT_EQ(inside.approach, combat.approachState());
    EXPECT_TRUE(flow.current(inside));
    // The engagement that made the journey terminal above no longer does so once a combat is
    // attached.
    EXPECT_FALSE(flow.terminal());
    EXPECT_FALSE(flow.journeyMutable());
    // A callback runs through the combat's own guard.
    bool ran = false;
    flow.guardCallback(inside, [&] { ran = true; });
    EXPECT_TRUE(ran);

    flow.combat.reset();
    // The reverse also holds: a Ticket that carries a combat ticket is stale when the combat is
    // gone.
    EXPECT_FALSE(flow.current(inside));
}

}  // namespace
}  // namespace kestrin
