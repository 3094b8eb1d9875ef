// Casting outside combat over a real journey of the synthetic region: the
// cast's opening and frame authority, the confirmation's refusals and
// spending, the target prompt with its refund, the published effects and
// their sounds, and the casting time that idle's step 5 lets pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "flow/actions/spell_sounds.h"
#include "flow/journey/continuations.h"
#include "flow/journey/encounter_flow.h"
#include "model/party_state.h"
#include "model/restore_guard.h"
#include "model/world.h"
#include "support/flow/journey_setup.h"
#include "support/host/thrown_message.h"
#include "support/rules/combat_journey.h"

namespace kestrin {
namespace {

using fixtures::FlowJourney;
using fixtures::JourneyStart;
using fixtures::SyntheticRegion;
using Flow = VornEncounterFlow;

// These are spell numbers, the form the cost rules and the sound tables take. The flow's
// confirmation takes a slot within the caster's category instead, so the tests go through slotOf
// to turn one into the other.
constexpr std::uint8_t kCastAwaken = 1;       // Clerical, no target
constexpr std::uint8_t kCastHeal = 10;        // Clerical, a member, heals 15
constexpr std::uint8_t kCastPowerCure = 52;   // Clerical, a member, rolled
constexpr std::uint8_t kCastElements = 55;    // Clerical, an element
constexpr std::uint8_t kCastTownPortal = 71;  // Clerical, travel
constexpr std::uint8_t kCastJump = 40;        // Arcane, travel
constexpr std::uint8_t kCastDetect = 15;      // Arcane, the information screen
// The purse every rig starts with, so a test can state spending as a difference: Power Cure's 3
// gems leave 50 - 3 = 47.
constexpr std::uint32_t kCastGems = 50;

// A built journey, idle, whose first member is a level 5 caster of
// `characterClass` with every spell of the tests in its book, 100 spell
// points and 50 party gems; a frame the casting screen shows.
struct CastingRig {
    // The flow is built before the caster is written, because publish needs a flow whose guard it
    // can replace. Everything the constructor changes after that goes through publish, so a new
    // rig starts with a guard made from its final state.
    explicit CastingRig(JourneyStart start = JourneyStart::DeveloperJourney,
                        VornCharacterClass characterClass = VornCharacterClass::Cleric,
                        const SyntheticRegion& region = SyntheticRegion{},
                        std::optional<VornCamera> at = std::nullopt)
        : journey(start, region), flow(buildAt(journey, at)) {
        fixtures::showJourneyFrame(journey);
        const std::vector<std::uint8_t> book =
            characterClass == VornCharacterClass::Cleric
                ? std::vector<std::uint8_t>{kCastAwaken, kCastHeal, kCastPowerCure, kCastElements, kCastTownPortal}
                : std::vector<std::uint8_t>{kCastJump, kCastDetect, 21};
        publish([&] {
            fixtures::makeCasterCharacter(caster(), {characterClass, 5, book, 100});
            journey.party.purse->gems = kCastGems;
        });
        // The result is dereferenced unchecked, so characterClass must be one with a spell
        // category, as the Cleric and Sorcerer used here are. Until this line runs, category holds
        // its default and slotOf would look up a Sorcerer's spell in the wrong category.
        category = *VornLearnedSpellRules::categoryForClass(characterClass);
    }

    // A developer journey starts at `at` when one is given.
    static Flow& buildAt(FlowJourney& journey, const std::optional<VornCamera>& at) {
        // The stored start and the live camera are both set, and before build(), so that the flow
        // is built on a journey whose two cameras agree.
        if (at.has_value()) {
            journey.files.journeyCamera = at;
            journey.camera = *at;
        }
        return journey.build();
    }

    // Changes the live owners outside any step, the guard following them.
    void publish(const std::function<void()>& change) {
        // The change must come first: the new guard is made from the live world, party, camera and
        // flags, so one made earlier would describe the state before the change.
        change();
        flow.guard = std::make_shared<VornRestoreGuard>(*journey.world, journey.party, journey.camera, journey.flags);
        flow.guard->adoptJourneyCoordination();
    }

    // The lanes hold roster numbers, not positions, so lane 0 has to be looked up in the roster.
    // The tests' member 0 and target 0 mean this lane, whatever its roster number is.
    VornCharacter& caster() { return journey.party.roster.at(journey.party.party.activeOrder().lanes[0]); }
    std::uint32_t gems() const { return journey.party.purse->gems.get(); }
    // Needs a spell that exists in the rig's category, since the result is dereferenced unchecked.
    // The slot is a position within that category and says nothing about whether the spell is in
    // the book.
    std::uint64_t slotOf(std::uint8_t spell) const { return *VornLearnedSpellRules::slotForSpell(category, spell); }
    std::size_t partySize() const { return journey.party.party.activeOrder().count; }

    // The helpers take the ticket at the moment of the call, because an accepted step moves the
    // flow's generation on and a ticket kept from before it is refused.
    bool begin() { return flow.beginCasting(flow.ticket()); }
    // The number rises before it is used, so the first authority is 1 and zero, which the flow
    // refuses, is never passed. Each call authorizes the same frame object under a new number.
    void authorize() { flow.authorizeCastingFrame(flow.ticket(), ++generation, frame); }
    // Authorizes a new frame on every call, since an accepted answer uses the authority up. A test
    // of a spent authority must therefore call the flow directly with the old generation.
    bool confirmSlot(std::uint64_t member, std::uint64_t slot, std::uint32_t choice = 0) {
        authorize();
        return flow.confirmCasting(flow.ticket(), member, slot, generation, frame, choice);
    }
    bool confirm(std::uint8_t spell, std::uint32_t choice = 0) { return confirmSlot(0, slotOf(spell), choice); }
    // No target means that the player cancelled the prompt; a value is a party lane or an element,
    // depending on the spell.
    bool respond(std::optional<std::uint64_t> target) {
        authorize();
        return flow.respondCastingTarget(flow.ticket(), target, generation, frame);
    }
    // Idle pulses until the cast ends; the pulses taken.
    int finish(int limit = 50) {
        // The clock moves 110 milliseconds before each pulse so that idle sees time passing. The
        // limit keeps a cast that never ends from hanging the test, 50 pulses being 5.5 seconds,
        // so callers still have to check that casting is empty afterwards.
        int pulses = 0;
        while (flow.casting && pulses < limit) {
            journey.milliseconds += 110;
            flow.idle(std::nullopt);
            ++pulses;
        }
        return pulses;
    }
    // Folds the calendar into one count, with 100 days to a year and 1440 minutes to a day, so a
    // difference stays right across midnight: year 1, day 0, minute 5 gives 100 * 1440 + 5 =
    // 144005. The year is widened first because late years pass 32 bits.
    std::uint64_t minutes() const {
        const VornGameplayContext& context = *journey.party.gameplayContext;
        return (std::uint64_t{context.year.get()} * 100u + context.day.get()) * 1440u + context.minutes.get();
    }
    // Keeps only the effect requests, in the order they were made. The list grows over the whole
    // journey, so a test clears journey.sounds just before the step it wants to hear. A sound
    // still waiting in pendingFmEffect does not show here.
    std::vector<std::uint32_t> fmEffects() const {
        std::vector<std::uint32_t> effects;
        for (const VornJourneySoundRequest& request : journey.sounds) {
            if (request.operation == VornJourneySoundOperation::Effect) {
                effects.push_back(static_cast<std::uint32_t>(request.number));
            }
        }
        return effects;
    }

    // Must stay declared before flow: members are initialized in this order, and flow refers to
    // what build() returns for this journey.
    FlowJourney journey;
    Flow& flow;
    VornSpellCategory category = VornSpellCategory::Clerical;
    // Kept for the rig's whole life because the flow matches the frame object itself; another
    // frame of the same size does not count as the authorized one.
    std::shared_ptr<const IndexedFrame> frame = std::make_shared<IndexedFrame>(320, 200);
    std::uint64_t generation = 0;
};

TEST(CastingTest, BeginOpensOneCastHoldingTheCastingWork) {
    CastingRig rig;
    ASSERT_TRUE(rig.begin());
    ASSERT_TRUE(rig.flow.casting);
    EXPECT_EQ(rig.flow.journeyPhase(), Flow::kCastingPhase);
    EXPECT_EQ(rig.flow.casting->identity, 1u);
    EXPECT_EQ(rig.flow.casting->lanes.count, rig.partySize());
    EXPECT_NE(rig.flow.casting->workId, 0u);
    // The open cast is registered with the boundary under its work id, which is why the boundary
    // is not quiet until the cast ends or is cancelled.
    EXPECT_EQ(rig.flow.boundary.slots[5], rig.flow.casting->workId);
    EXPECT_FALSE(rig.flow.busy);

    const std::uint64_t generation = rig.flow.flowGeneration;
    EXPECT_FALSE(rig.begin());  // one cast at a time
    // A refused opening leaves the generation alone, so tickets already taken for the open cast
    // stay good.
    EXPECT_EQ(rig.flow.flowGeneration, generation);
}

TEST(CastingTest, TheLastCastingIdentityRefusesANewCast) {
    CastingRig rig;
    // Identities count up from 1, so at the largest value there is no next one to give. The
    // opening is refused and the flow stays idle.
    rig.flow.castingIdentity = std::numeric_limits<std::uint64_t>::max();
    EXPECT_FALSE(rig.begin());
    EXPECT_FALSE(rig.flow.casting);
    EXPECT_EQ(rig.flow.journeyPhase(), Flow::kIdlePhase);
}

TEST(CastingTest, ACastingTimePastTheLastYearIsRefused) {
    CastingRig rig;
    rig.publish([&] {
        VornGameplayContext& context = *rig.journey.party.gameplayContext;
        // Five minutes before the end of the last day of year 65535. The ten outdoor minutes would
        // reach 1435 + 10 = 1445, past 1440, and day 99 is the last of its year, so the date would
        // have to move to year 65536.
        context.year = 65535;
        context.day = 99;
        context.minutes = 1435;
    });
    ASSERT_TRUE(rig.begin());
    // The time is previewed before anything is paid. The refusal is an ordinary false: the journey
    // is not closed, the cast stays open and the caster keeps all 100 points.
    EXPECT_FALSE(rig.confirm(kCastAwaken));
    EXPECT_FALSE(rig.flow.failed);
    EXPECT_FALSE(rig.flow.casting->costsSpent);
    EXPECT_EQ(rig.caster().currentSp.get(), 100);
}

TEST(CastingTest, FrameAuthorityNeedsTheCastAndAFrame) {
    CastingRig rig;
    // Without an open cast there is nothing to authorize. That is reported by a throw, unlike the
    // player's refused answers, which return false.
    EXPECT_EQ(test::thrownBy([&] { rig.authorize(); }), "Casting frame authority unavailable");
    ASSERT_TRUE(rig.begin());
    // Generation zero is not a valid authority; a confirmed cast holds zero to show that it has
    // none.
    EXPECT_EQ(test::thrownBy([&] { rig.flow.authorizeCastingFrame(rig.flow.ticket(), 0, rig.frame); }),
              "Casting frame authority unavailable");
    EXPECT_EQ(test::thrownBy([&] { rig.flow.authorizeCastingFrame(rig.flow.ticket(), 3, nullptr); }),
              "Casting frame authority unavailable");
    rig.authorize();
    EXPECT_TRUE(rig.flow.castingFrameCurrent(rig.generation, rig.frame));
    // Both halves must match: the right frame under another number is refused, and so is another
    // frame under the right number, even one of equal size.
    EXPECT_FALSE(rig.flow.castingFrameCurrent(rig.generation + 1, rig.frame));
    EXPECT_FALSE(rig.flow.castingFrameCurrent(rig.generation, std::make_shared<IndexedFrame>(320, 200)));
}

TEST(CastingTest, ConfirmationRefusalsTouchNothing) {
    struct Case {
        const char* name;
        std::uint64_t member;  // past the party: the party size
        std::uint64_t slot;
    };
    // The probe only supplies the party size and the slots for the table. Each case then runs on a
    // rig of its own, so no refusal can hide behind the one before it.
    CastingRig probe;
    const std::uint64_t size = probe.partySize();
    const std::uint64_t awaken = probe.slotOf(kCastAwaken);
    // Each row breaks one rule. The party size is the first lane past the end, and the slot after
    // the element spell's is one the rig's book does not hold.
    const std::vector<Case> cases{
        {"slot 39", 0, 39},
        {"a member equal to the party size", size, awaken},
        {"a spell not in the book", 0, probe.slotOf(kCastElements) + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CastingRig rig;
        ASSERT_TRUE(rig.begin());
        const std::uint64_t generation = rig.flow.flowGeneration;
        EXPECT_FALSE(rig.confirmSlot(c.member, c.slot));
        EXPECT_FALSE(rig.flow.busy);
        EXPECT_FALSE(rig.flow.failed);
        EXPECT_FALSE(rig.flow.casting->costsSpent);
        EXPECT_EQ(rig.caster().currentSp.get(), 100);
        EXPECT_EQ(rig.gems(), kCastGems);
        // The generation has not moved, so a refusal is not a step and the same ticket may be used
        // for another try.
        EXPECT_EQ(rig.flow.flowGeneration, generation);
    }
}

TEST(CastingTest, ConfirmationSpendsAtOnceAndAFrameAnswersOnlyOnce) {
    CastingRig rig;
    ASSERT_TRUE(rig.begin());
    ASSERT_TRUE(rig.confirm(kCastPowerCure));
    const VornSpellCost cost = VornLearnedSpellRules::cost(kCastPowerCure, 5);
    // At level 5 the spell costs 10 points and 3 gems, which is where the 100 - 10 = 90 and the 50
    // - 3 = 47 below come from.
    EXPECT_EQ(cost, (VornSpellCost{10, 3}));
    EXPECT_TRUE(rig.flow.casting->costsSpent);
    EXPECT_EQ(rig.flow.casting->spell, kCastPowerCure);
    EXPECT_EQ(rig.flow.casting->spBefore, 100);
    EXPECT_EQ(rig.caster().currentSp.get(), 90);
    EXPECT_EQ(rig.gems(), kCastGems - 3);
    // Zero marks the authority as used, so the frame that carried this answer cannot carry a
    // second one.
    EXPECT_EQ(rig.flow.casting->frameGeneration, 0u);
    EXPECT_EQ(rig.flow.journeyPhase(), Flow::kCastingPhase);
    // The same frame again: its authority is spent.
    EXPECT_FALSE(rig.flow.confirmCasting(rig.flow.ticket(), 0, rig.slotOf(kCastPowerCure), rig.generation,
                                         rig.frame, 0));
    // A new frame, but the costs are spent.
    EXPECT_FALSE(rig.confirm(kCastPowerCure));
    EXPECT_EQ(rig.caster().currentSp.get(), 90);
}

TEST(CastingTest, CancellingBeforeConfirmationHoldsTheFrameAfterItIsRefused) {
    CastingRig before;
    ASSERT_TRUE(before.begin());
    before.authorize();
    ASSERT_TRUE(before.flow.cancelCasting(before.flow.ticket(), before.generation, before.frame));
    EXPECT_FALSE(before.flow.casting);
    // Cancelling does not return straight to idle: the flow goes to the frame hold, with the
    // cast's work already released from the boundary.
    EXPECT_EQ(before.flow.journeyPhase(), Flow::kFrameHoldPhase);
    EXPECT_TRUE(before.flow.boundary.quiet());

    CastingRig after;
    ASSERT_TRUE(after.begin());
    ASSERT_TRUE(after.confirm(kCastHeal));
    after.authorize();
    // The frame here is newly authorized, so the refusal comes from the spent costs and not from a
    // stale frame. After confirmation the way out is the target prompt, where there is one.
    EXPECT_FALSE(after.flow.cancelCasting(after.flow.ticket(), after.generation, after.frame));
    ASSERT_TRUE(after.flow.casting);
    // Heal costs 3 points, and the refused cancel gives none of them back.
    EXPECT_EQ(after.caster().currentSp.get(), 97);
    EXPECT_FALSE(after.flow.boundary.quiet());
}

TEST(CastingTest, RememberSpellKeepsAKnownSlotBeforeTheCostsAreSpent) {
    CastingRig rig;
    const std::uint64_t heal = rig.slotOf(kCastHeal);
    EXPECT_FALSE(rig.flow.rememberSpell(rig.flow.ticket(), 0, static_cast<std::uint32_t>(heal)));  // no cast
    ASSERT_TRUE(rig.begin());
    struct Refusal {
        const char* name;
        std::uint64_t lane;
        std::uint32_t slot;
    };
    // Slot 0 belongs to a spell that is not in the book. After each refusal the member still holds
    // 255, the value it had before any spell was remembered.
    for (const Refusal& r : {Refusal{"slot 39", 0, 39}, Refusal{"an unknown spell", 0, 0},
                             Refusal{"past the party", rig.partySize(), static_cast<std::uint32_t>(heal)}}) {
        SCOPED_TRACE(r.name);
        EXPECT_FALSE(rig.flow.rememberSpell(rig.flow.ticket(), r.lane, r.slot));
        EXPECT_EQ(rig.caster().selectedSpell.get(), 255);
    }
    const std::uint64_t generation = rig.flow.flowGeneration;
    ASSERT_TRUE(rig.flow.rememberSpell(rig.flow.ticket(), 0, static_cast<std::uint32_t>(heal)));
    EXPECT_EQ(rig.caster().selectedSpell.get(), heal);
    // Remembering a spell is a step of its own: it moves the generation by one, so the caller
    // needs a new ticket to go on with the cast.
    EXPECT_EQ(rig.flow.flowGeneration, generation + 1);
    // The choice is written to the live character, so the guard has to follow within the same
    // step; otherwise the next step would find the party changed behind it.
    EXPECT_TRUE(rig.flow.guard->current());
    EXPECT_TRUE(rig.flow.current(rig.flow.ticket()));

    ASSERT_TRUE(rig.confirm(kCastHeal));
    EXPECT_FALSE(rig.flow.rememberSpell(rig.flow.ticket(), 0, static_cast<std::uint32_t>(heal)));  // spent
}

TEST(CastingTest, TheCastingTimeIsTenMinutesOutdoorsAndOneIndoors) {
    struct Case {
        JourneyStart start;
        VornMapIdentity map;
        std::uint64_t minutes;
    };
    for (const Case& c : {Case{JourneyStart::DeveloperJourney, SyntheticRegion::kRegion, 10},
                          Case{JourneyStart::NewGame, SyntheticRegion::kTown, 1}}) {
        SCOPED_TRACE(c.minutes);
        CastingRig rig(c.start);
        ASSERT_EQ(rig.journey.camera.map, c.map);
        // Checks the assumption behind the expected time: the map is outdoors exactly where ten
        // minutes are expected.
        ASSERT_EQ(rig.journey.world->map(c.map).geometry.outdoor(), c.minutes == 10);
        const std::uint64_t before = rig.minutes();
        ASSERT_TRUE(rig.begin());
        ASSERT_TRUE(rig.confirm(kCastAwaken));
        EXPECT_EQ(rig.minutes(), before);  // the confirmation only previews the time
        // Despite its name, publishAwaken serves the spells that ask for no target, Town Portal,
        // Jump and Detect among them. The cast is ready to end only once its effect is published.
        ASSERT_TRUE(rig.flow.publishAwaken(rig.flow.ticket()));
        EXPECT_TRUE(rig.flow.castingReady());
        rig.finish();
        EXPECT_FALSE(rig.flow.casting);
        EXPECT_EQ(rig.minutes(), before + c.minutes);
        // A finished cast does not go back to idle. Its casting time leaves encounter steps
        // pending, and the boundary is quiet again because the cast's work is gone.
        EXPECT_EQ(rig.flow.journeyPhase(), Flow::kStepPendingPhase);
        EXPECT_EQ(rig.flow.encounterState.pendingSteps, 3u);
        EXPECT_TRUE(rig.flow.noticeHeld);
        EXPECT_TRUE(rig.flow.boundary.quiet());
    }
}

TEST(CastingTest, AwakenWakesTheSleepersButNotTheUnconsciousWithoutHitPoints) {
    CastingRig rig;
    const VornPartyLanes<std::uint8_t> order = rig.journey.party.party.activeOrder();
    ASSERT_GE(order.count, 3u);
    constexpr auto kAsleep = static_cast<std::size_t>(VornCondition::Asleep);
    constexpr auto kUnconscious = static_cast<std::size_t>(VornCondition::Unconscious);
    VornCharacter& sleeper = rig.journey.party.roster.at(order.lanes[1]);
    VornCharacter& fallen = rig.journey.party.roster.at(order.lanes[2]);
    // The fallen member needs both the condition and zero hit points: the case is about someone
    // unconscious for lack of hit points, whom waking must not raise.
    rig.publish([&] {
        sleeper.conditions[kAsleep] = 1;
        fallen.conditions[kUnconscious] = 1;
        fallen.currentHp = 0;
    });
    ASSERT_TRUE(rig.begin());
    ASSERT_TRUE(rig.confirm(kCastAwaken));
    ASSERT_TRUE(rig.flow.publishAwaken(rig.flow.ticket()));
    EXPECT_EQ(sleeper.conditions[kAsleep], 0);
    EXPECT_EQ(fallen.conditions[kUnconscious], 1);
}

TEST(CastingTest, AStaleTicketAnswersNothing) {
    CastingRig rig;
    const Flow::Ticket stale = rig.flow.ticket();
    // The ticket was taken before this opening, so it names a generation that has passed. It must
    // then fail for every call, though the frame authorized next is good.
    ASSERT_TRUE(rig.begin());  // the opening moves the flow's generation on
    rig.authorize();
    EXPECT_FALSE(rig.flow.confirmCasting(stale, 0, rig.slotOf(kCastAwaken), rig.generation, rig.frame, 0));
    EXPECT_FALSE(rig.flow.cancelCasting(stale, rig.generation, rig.frame));
    EXPECT_FALSE(rig.flow.casting->costsSpent);
    // A stale ticket does not use up the frame's authority, so the holder of a current ticket can
    // still answer with the same frame.
    EXPECT_TRUE(rig.flow.castingFrameCurrent(rig.generation, rig.frame));
    EXPECT_FALSE(rig.flow.beginCasting(stale));
}

TEST(CastingTest, AwakensResultSoundWaitsInThePendingEffect) {
    CastingRig rig;
    ASSERT_TRUE(rig.begin());
    ASSERT_TRUE(rig.confirm(kCastAwaken));
    rig.journey.sounds.clear();
    ASSERT_TRUE(rig.flow.publishAwaken(rig.flow.ticket()));  // nobody is asleep: still published
    EXPECT_TRUE(rig.flow.casting->effectPublished);
    EXPECT_FALSE(rig.flow.casting->spellFailed);
    // The sound is held here instead of being requested at once, so the journey's sound list stays
    // empty after the effect is published.
    EXPECT_EQ(rig.flow.pendingFmEffect, std::optional<std::uint32_t>(30));
    EXPECT_TRUE(rig.fmEffects().empty());
    EXPECT_FALSE(rig.flow.publishAwaken(rig.flow.ticket()));  // published once
}

TEST(CastingTest, AMemberSpellHealsItsTargetWithItsSound) {
    CastingRig rig;
    rig.publish([&] { rig.caster().currentHp = 1; });
    ASSERT_TRUE(rig.begin());
    ASSERT_TRUE(rig.confirm(kCastHeal));
    EXPECT_FALSE(rig.flow.publishAwaken(rig.flow.ticket()));  // a member spell waits for its target
    // A lane equal to the party size is refused and the prompt stays open, so the valid answer
    // below is still accepted.
    EXPECT_FALSE(rig.respond(rig.partySize()));               // past the party
    rig.journey.sounds.clear();
    ASSERT_TRUE(rig.respond(0));
    EXPECT_TRUE(rig.flow.casting->effectPublished);
    EXPECT_FALSE(rig.flow.casting->spellFailed);
    // Starting from 1 hit point, healing 15 gives at most 16. The test checks a range because the
    // character's own maximum may stop it sooner.
    EXPECT_GT(rig.caster().currentHp.get(), 1);  // 15 more, up to the maximum
    EXPECT_LE(rig.caster().currentHp.get(), 16);
    EXPECT_EQ(rig.fmEffects(), std::vector<std::uint32_t>{30});
    EXPECT_FALSE(rig.respond(0));  // answered once
}

TEST(CastingTest, AFailedMemberSpellKeepsItsCostsWithoutASound) {
    CastingRig rig;
    // This is the roster number found in lane 1, needed to reach the character. The answer below
    // gives the lane itself, 1.
    const std::uint8_t dead = rig.journey.party.party.activeOrder().lanes[1];
    rig.publish([&] {
        rig.journey.party.roster.at(dead).conditions[static_cast<std::size_t>(VornCondition::Dead)] = 1;
    });
    ASSERT_TRUE(rig.begin());
    ASSERT_TRUE(rig.confirm(kCastHeal));
    rig.journey.sounds.clear();
    // True means that the answer was accepted, not that the spell worked. The failure is recorded
    // in spellFailed, and Heal's 3 points stay spent.
    ASSERT_TRUE(rig.respond(1));
    EXPECT_TRUE(rig.flow.casting->spellFailed);
    EXPECT_TRUE(rig.fmEffects().empty());
    EXPECT_EQ(rig.caster().currentSp.get(), 97);
}

TEST(CastingTest, AnEmptyTargetRefundsExactlyWhatWasSpent) {
    CastingRig rig;
    ASSERT_TRUE(rig.begin());
    ASSERT_TRUE(rig.confirm(kCastPowerCure));
    ASSERT_EQ(rig.caster().currentSp.get(), 90);
    ASSERT_EQ(rig.gems(), kCastGems - 3);
    rig.journey.sounds.clear();
    ASSERT_TRUE(rig.respond(std::nullopt));
    EXPECT_EQ(rig.caster().currentSp.get(), 100);
    EXPECT_EQ(rig.gems(), kCastGems);
    // A cancelled target still counts as published, which lets the cast run on to its end instead
    // of waiting for another answer.
    EXPECT_TRUE(rig.flow.casting->effectPublished);
    EXPECT_TRUE(rig.fmEffects().empty());
}

TEST(CastingTest, ARefundWhosePointsMovedClosesTheJourney) {
    CastingRig rig;
    ASSERT_TRUE(rig.begin());
    ASSERT_TRUE(rig.confirm(kCastPowerCure));
    // The confirmation left 90 points. Going through publish keeps the guard current, so it is the
    // refund's own check that meets the 75.
    rig.publish([&] { rig.caster().currentSp = 75; });
    EXPECT_EQ(test::thrownBy([&] { rig.respond(std::nullopt); }), "Casting refund preimage changed");
    EXPECT_TRUE(rig.flow.failed);
    // The step clears its busy mark even when it throws. The refund is all or nothing: the gems
    // stay at 47 although only the points had moved.
    EXPECT_FALSE(rig.flow.busy);
    EXPECT_EQ(rig.caster().currentSp.get(), 75);
    EXPECT_EQ(rig.gems(), kCastGems - 3);
}

TEST(CastingTest, ElementProtectionTakesOnlyElementsAndAlwaysChimes) {
    CastingRig rig;
    ASSERT_TRUE(rig.begin());
    ASSERT_TRUE(rig.confirm(kCastElements));
    // The elements run from 0 to 3, so 4 is the first value past them. The refusal leaves the
    // prompt open for the 3 that follows.
    EXPECT_FALSE(rig.respond(4));
    rig.journey.sounds.clear();
    ASSERT_TRUE(rig.respond(3));
    EXPECT_EQ(rig.fmEffects(), std::vector<std::uint32_t>{20});

    CastingRig cancelled;
    ASSERT_TRUE(cancelled.begin());
    ASSERT_TRUE(cancelled.confirm(kCastElements));
    cancelled.journey.sounds.clear();
    ASSERT_TRUE(cancelled.respond(std::nullopt));
    // Unlike Heal and Power Cure, this spell sounds even when its prompt is cancelled.
    EXPECT_EQ(cancelled.fmEffects(), std::vector<std::uint32_t>{20});
}

TEST(CastingTest, PowerCureSoundsOnceAndHealsByTheRoll) {
    CastingRig rig;
    rig.publish([&] { rig.caster().currentHp = 1; });
    ASSERT_TRUE(rig.begin());
    ASSERT_TRUE(rig.confirm(kCastPowerCure));
    rig.journey.sounds.clear();
    ASSERT_TRUE(rig.respond(0));
    // The roll may or may not finish within the answer, so both ways are allowed. An unfinished
    // one must already have sounded and be ready for service, and the checks after this block hold
    // for either.
    if (!rig.flow.casting->effectPublished) {
        // The roll ran out of draws: idle rolls it again.
        EXPECT_TRUE(rig.flow.castingReady());
        EXPECT_TRUE(rig.flow.casting->cureSounded);
        rig.flow.serviceCasting();
    }
    ASSERT_TRUE(rig.flow.casting->effectPublished);
    EXPECT_TRUE(rig.flow.casting->cureSounded);
    // The roll's sound only: Power Cure has no result sound.
    EXPECT_EQ(rig.fmEffects(), std::vector<std::uint32_t>{30});
    EXPECT_GT(rig.caster().currentHp.get(), 1);
}

// An answered Power Cure whose roll ran out of draws after its sound (set
// up as the answer leaves it): idle rolls it again, without a second sound,
// and the cast goes on to its end.
TEST(CastingTest, IdleRollsAnUnfinishedPowerCureAgainWithoutASecondSound) {
    CastingRig rig;
    rig.publish([&] { rig.caster().currentHp = 1; });
    ASSERT_TRUE(rig.begin());
    ASSERT_TRUE(rig.confirm(kCastPowerCure));
    // Sets the three marks an answered but unfinished roll leaves: the answer, its lane and the
    // sound already made. The effect is left unpublished, which is what sends idle back to the
    // roll.
    Flow::CastingContinuation& cast = *rig.flow.casting;
    cast.targetAnswered = true;
    cast.target = 0;
    cast.cureSounded = true;
    rig.journey.sounds.clear();
    ASSERT_TRUE(rig.flow.castingReady());
    // A single pulse with the clock standing still is enough to roll again; the casting time
    // passes later, in finish.
    ASSERT_TRUE(rig.flow.idle(std::nullopt));
    ASSERT_TRUE(rig.flow.casting);
    EXPECT_TRUE(rig.flow.casting->effectPublished);
    EXPECT_FALSE(rig.flow.casting->spellFailed);
    EXPECT_GT(rig.caster().currentHp.get(), 1);
    EXPECT_TRUE(rig.fmEffects().empty());
    rig.finish();
    EXPECT_FALSE(rig.flow.casting);
    EXPECT_EQ(rig.flow.journeyPhase(), Flow::kStepPendingPhase);
}

TEST(CastingTest, TownPortalAtAnUnsupportedPlaceSpendsNothing) {
    CastingRig rig;
    ASSERT_TRUE(rig.begin());
    // An unsupported choice is refused with a notice before any cost is taken, and the cast stays
    // open. A supported place that refuses the travel is different: that cast is spent and fails.
    EXPECT_FALSE(rig.confirm(kCastTownPortal, 6));
    EXPECT_EQ(rig.flow.actionNotice, "Spell not supported yet");
    EXPECT_FALSE(rig.flow.casting->costsSpent);
    EXPECT_EQ(rig.caster().currentSp.get(), 100);
    EXPECT_EQ(rig.gems(), kCastGems);
    EXPECT_FALSE(rig.flow.failed);
}

TEST(CastingTest, TownPortalPublishesTheTownWithItsEventsInTheSpendingStep) {
    CastingRig rig;
    ASSERT_EQ(rig.journey.camera.map, SyntheticRegion::kRegion);
    // Taken before the opening, so the expected move of two is one for beginCasting and one for
    // the confirmation. A third would mean that the travel had been split into steps of its own.
    const std::uint64_t generation = rig.flow.flowGeneration;
    ASSERT_TRUE(rig.begin());
    rig.journey.sounds.clear();
    ASSERT_TRUE(rig.confirm(kCastTownPortal, 1));
    // One step: the costs, the town's world, its events and the camera.
    EXPECT_EQ(rig.flow.flowGeneration, generation + 2);
    EXPECT_LT(rig.caster().currentSp.get(), 100);
    EXPECT_EQ(rig.journey.camera.map, SyntheticRegion::kTown);
    EXPECT_EQ(rig.flow.eventFile.identity, SyntheticRegion::kTown);
    EXPECT_EQ(rig.fmEffects(), std::vector<std::uint32_t>{51});
    EXPECT_TRUE(rig.flow.guard->current());
    ASSERT_TRUE(rig.flow.publishAwaken(rig.flow.ticket()));
    EXPECT_FALSE(rig.flow.casting->spellFailed);
    EXPECT_EQ(rig.fmEffects(), std::vector<std::uint32_t>{51});  // sounded at the confirmation only
    rig.finish();
    EXPECT_FALSE(rig.flow.casting);
    EXPECT_EQ(rig.journey.camera.map, SyntheticRegion::kTown);
    EXPECT_EQ(rig.flow.journeyPhase(), Flow::kStepPendingPhase);
}

TEST(CastingTest, AForeignEventFileForTheTownClosesTheJourneyWithNothingMoved) {
    CastingRig rig;
    // Answers every request with a file that names the region, so its identity cannot match the
    // town the spell leads to.
    rig.flow.eventFileProvider = [](VornMapIdentity) {
        VornEventFile foreign;
        foreign.identity = SyntheticRegion::kRegion;
        return foreign;
    };
    const VornCamera camera = rig.journey.camera;
    ASSERT_TRUE(rig.begin());
    EXPECT_EQ(test::thrownBy([&] { rig.confirm(kCastTownPortal, 1); }), "Travel Events identity changed");
    EXPECT_TRUE(rig.flow.failed);
    EXPECT_FALSE(rig.flow.busy);
    EXPECT_EQ(rig.journey.camera, camera);
    // The identity is checked before the step changes anything, so the throw leaves the costs, the
    // camera and the region's own events as they were, though the journey itself is closed.
    EXPECT_EQ(rig.caster().currentSp.get(), 100);
    EXPECT_EQ(rig.gems(), kCastGems);
    EXPECT_EQ(rig.flow.eventFile.identity, SyntheticRegion::kRegion);
}

TEST(CastingTest, ARefusedTravelSpellIsSpentAndPublishedFailed) {
    CastingRig rig;
    const VornMap& map = rig.journey.world->map(SyntheticRegion::kRegion);
    // With this bit set on the region's map the spell is refused there. The world gives out its
    // map as const, hence the cast, and publish renews the guard after the change.
    rig.publish([&] { const_cast<VornMap&>(map).geometry.flags |= 0x0100; });
    const VornCamera camera = rig.journey.camera;
    ASSERT_TRUE(rig.begin());
    rig.journey.sounds.clear();
    ASSERT_TRUE(rig.confirm(kCastTownPortal, 1));
    EXPECT_TRUE(rig.flow.casting->costsSpent);
    EXPECT_TRUE(rig.flow.casting->spellFailed);
    EXPECT_LT(rig.caster().currentSp.get(), 100);
    EXPECT_TRUE(rig.fmEffects().empty());  // no travel sound
    // Publishing still succeeds for a failed spell and keeps the failure mark, so the cast can go
    // on to its end without moving the party.
    ASSERT_TRUE(rig.flow.publishAwaken(rig.flow.ticket()));
    EXPECT_TRUE(rig.flow.casting->spellFailed);
    EXPECT_EQ(rig.journey.camera, camera);
}

TEST(CastingTest, NobodyAbleToActAfterTheCastStopsTheJourney) {
    CastingRig rig;
    ASSERT_TRUE(rig.begin());
    ASSERT_TRUE(rig.confirm(kCastAwaken));
    ASSERT_TRUE(rig.flow.publishAwaken(rig.flow.ticket()));
    // Everyone is turned to stone after the effect is published but before idle lets the casting
    // time pass, so the end of the cast is what finds nobody able to act.
    rig.publish([&] {
        const VornPartyLanes<std::uint8_t> order = rig.journey.party.party.activeOrder();
        for (std::size_t lane = 0; lane < order.count; ++lane) {
            rig.journey.party.roster.at(order.lanes[lane]).conditions[static_cast<std::size_t>(VornCondition::Stone)] =
                1;
        }
    });
    rig.finish();
    EXPECT_FALSE(rig.flow.casting);
    EXPECT_EQ(rig.flow.journeyPhase(), Flow::kStoppedPhase);
    EXPECT_EQ(rig.flow.encounterState.engagement, 2u);
    EXPECT_EQ(rig.flow.encounterState.cause, VornEncounterStop::NobodyActs);
    // The stop also leaves no steps behind, where a cast that ends normally leaves 3 pending.
    EXPECT_EQ(rig.flow.encounterState.pendingSteps, 0u);
}

TEST(CastingTest, JumpOntoAnEventCellLeavesAnObjectiveThere) {
    SyntheticRegion region;
    // The painted cell must be the landing: the party faces west from the entry, so two cells
    // ahead is x - 2 on the same row.
    region.paint(SyntheticRegion::kEntryX - 2, SyntheticRegion::kEntryY, 1);  // firm ground to land on
    CastingRig rig(JourneyStart::DeveloperJourney, VornCharacterClass::Sorcerer, region);
    const VornCamera from = rig.journey.camera;
    ASSERT_EQ(from.facing, VornDirection::West);
    const auto cell = rig.journey.world->sampleCell(from.map, from.x - 2, from.y);
    ASSERT_TRUE(cell.has_value());
    // The bit is set on the cell the party will land on, after the world is built, and publish
    // makes the guard accept it.
    rig.publish([&] { const_cast<VornMapCell*>(cell->cell)->rawFlags |= 0x10; });
    ASSERT_TRUE(rig.begin());
    rig.journey.sounds.clear();
    ASSERT_TRUE(rig.confirm(kCastJump));
    ASSERT_TRUE(rig.flow.casting->destination.has_value());
    ASSERT_TRUE(rig.flow.publishAwaken(rig.flow.ticket()));
    EXPECT_EQ(rig.journey.camera.x, from.x - 2);
    EXPECT_EQ(rig.fmEffects(), std::vector<std::uint32_t>{51});
    rig.finish();
    EXPECT_FALSE(rig.flow.casting);
    EXPECT_TRUE(rig.flow.objectivePending);
    EXPECT_EQ(rig.flow.objectiveCode, 0u);
    ASSERT_TRUE(rig.flow.objectiveAddress.has_value());
    // The whole camera is compared, so the objective records the map, the cell and the facing
    // after the jump, not the place the spell was cast from.
    EXPECT_EQ(*rig.flow.objectiveAddress, rig.journey.camera);
}

// Jump two cells west. Ground it cannot cross makes it a spent, failed cast
// that leaves the party where it is; no landing at all (past the map's edge)
// refuses it with no text and nothing spent.
TEST(CastingTest, AJumpWithoutALandingFailsOrIsRefused) {
    struct Case {
        const char* name;
        VornCamera at;
        bool confirmed;
    };
    const VornCamera entry = SyntheticRegion::entryCamera();
    // The first case uses a region without the painted cell of the test above. The second starts
    // at x = 1 facing west, so the landing would be 1 - 2 = -1, off the map.
    const Case cases[] = {
        {"the landing cell is not ground", entry, true},
        {"the landing lies past the map", VornCamera{entry.map, 1, entry.y, VornDirection::West}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CastingRig rig(JourneyStart::DeveloperJourney, VornCharacterClass::Sorcerer, SyntheticRegion{}, c.at);
        ASSERT_EQ(rig.journey.camera, c.at);
        ASSERT_TRUE(rig.begin());
        rig.journey.sounds.clear();
        EXPECT_EQ(rig.confirm(kCastJump), c.confirmed);
        // Neither outcome leaves a notice, unlike Town Portal's unsupported place, so the player's
        // only sign of the refused jump is that the cast stays open.
        EXPECT_TRUE(rig.flow.actionNotice.empty());
        EXPECT_FALSE(rig.flow.failed);
        EXPECT_EQ(rig.flow.casting->costsSpent, c.confirmed);
        EXPECT_FALSE(rig.flow.casting->destination.has_value());
        if (!c.confirmed) {
            EXPECT_EQ(rig.caster().currentSp.get(), 100);
            EXPECT_EQ(rig.gems(), kCastGems);
            continue;
        }
        EXPECT_LT(rig.caster().currentSp.get(), 100);
        ASSERT_TRUE(rig.flow.publishAwaken(rig.flow.ticket()));
        EXPECT_TRUE(rig.flow.casting->spellFailed);
        EXPECT_TRUE(rig.fmEffects().empty());  // no travel sound
        rig.finish();
        EXPECT_FALSE(rig.flow.casting);
        EXPECT_EQ(rig.journey.camera, c.at);
    }
}

TEST(CastingTest, DetectingMonstersWhereNoneWereStagedClosesTheJourney) {
    CastingRig rig(JourneyStart::DeveloperJourney, VornCharacterClass::Sorcerer);
    ASSERT_TRUE(rig.begin());
    ASSERT_TRUE(rig.confirm(kCastDetect));
    // The actors are removed only after the confirmation, so the cast is already paid for when the
    // effect looks for them. The guard is renewed with the change, leaving the absent collection
    // as the thing that stops it.
    rig.publish([&] { rig.journey.world->session.maps.find(rig.journey.camera.map)->actors.reset(); });
    const std::uint16_t spent = rig.caster().currentSp.get();
    EXPECT_EQ(test::thrownBy([&] { rig.flow.publishAwaken(rig.flow.ticket()); }),
              "Regional actor collection is absent");
    EXPECT_TRUE(rig.flow.failed);
    EXPECT_FALSE(rig.flow.busy);
    // The throw comes before the effect is marked or any screen is made, so no half-filled
    // information remains on the cast.
    EXPECT_FALSE(rig.flow.casting->effectPublished);
    EXPECT_FALSE(rig.flow.casting->information.has_value());
    EXPECT_EQ(rig.caster().currentSp.get(), spent);  // the costs stay spent
}

TEST(CastingTest, TheInformationScreenHoldsTheCastUntilItIsDropped) {
    CastingRig rig(JourneyStart::DeveloperJourney, VornCharacterClass::Sorcerer);
    ASSERT_TRUE(rig.begin());
    ASSERT_TRUE(rig.confirm(kCastDetect));
    ASSERT_TRUE(rig.flow.publishAwaken(rig.flow.ticket()));
    ASSERT_TRUE(rig.flow.casting->information.has_value());
    EXPECT_TRUE(rig.flow.casting->information->detect);
    EXPECT_EQ(rig.flow.pendingFmEffect, std::optional<std::uint32_t>(20));
    // The effect is published, yet the cast is not ready while the information is present, and
    // servicing it does nothing. Dropping the information is what lets finish reach the end.
    EXPECT_FALSE(rig.flow.castingReady());
    EXPECT_FALSE(rig.flow.serviceCasting());
    rig.flow.casting->information.reset();  // the player acknowledged it
    rig.finish();
    EXPECT_FALSE(rig.flow.casting);
}

TEST(CastingTest, TheSoundTablesOfTravelAndResults) {
    struct Travel {
        std::uint8_t spell;
        bool failed;
        bool destination;
        std::uint32_t choice;
        std::optional<std::uint32_t> sound;
    };
    // For spell 44 the choice picks the sound: 1 gives 20, 2 gives 51 and 3 none, and without a
    // destination choice 2 is silent too. Spell 66 sounds with no destination, while a failed 71
    // is silent even with one.
    for (const Travel& t : {Travel{44, false, true, 1, 20}, Travel{44, false, true, 2, 51},
                            Travel{44, false, false, 2, std::nullopt}, Travel{44, false, true, 3, std::nullopt},
                            Travel{66, false, false, 0, 30}, Travel{71, false, true, 1, 51},
                            Travel{21, false, false, 0, std::nullopt}, Travel{71, true, true, 1, std::nullopt},
                            Travel{15, false, true, 0, std::nullopt}}) {
        SCOPED_TRACE(static_cast<int>(t.spell));
        EXPECT_EQ(vornTravelFmEffect(t.spell, t.failed, t.destination, t.choice), t.sound);
    }
    struct Result {
        std::uint8_t spell;
        bool failed;
        bool cancelled;
        std::optional<std::uint32_t> sound;
    };
    // Spell 55 gives 20 whether it failed or was cancelled, while 7 is silent in both cases. Spell
    // 40 has no result sound, since its sound belongs to the travel table, and 0 stands for no
    // sound at all.
    for (const Result& r : {Result{55, true, false, 20}, Result{55, false, true, 20}, Result{42, false, false, 39},
                            Result{1, false, false, 30}, Result{64, false, false, 30}, Result{6, false, false, 20},
                            Result{75, false, false, 20}, Result{7, true, false, std::nullopt},
                            Result{7, false, true, std::nullopt}, Result{0, false, false, std::nullopt},
                            Result{40, false, false, std::nullopt}}) {
        SCOPED_TRACE(static_cast<int>(r.spell));
        EXPECT_EQ(vornSpellResultFmEffect(r.spell, r.failed, r.cancelled), r.sound);
    }
}

}  // namespace
}  // namespace kestrin
