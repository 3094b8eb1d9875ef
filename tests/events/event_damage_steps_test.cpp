// The damage step and the portrait stage presentation: a pause per member
// hit and one at the end, the draw pause when the run's budget is spent, the
// publication after every pass, the end of the step, a damage run replayed
// from a copied state, and the shared portraitEffectOnce, stageCurrency and
// partyWideValue.
#include "events/event_damage_steps.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "model/world.h"
#include "rules/typed_damage.h"
#include "support/events/event_step_rig.h"

namespace kestrin {
namespace {

using fixtures::EventStepRig;
using Type = VornDamageType;

// Prepares damage in the rig's state as a damage kind does: the record, the
// candidate and a random source from the world's retained state.
void damageStepPrepare(EventStepRig& rig, std::int32_t amount, Type type, bool pauseEachHit) {
    VornTypedDamageCandidate candidate =
        rig.owners.world->prepareEventDamage(rig.owners.party, amount, type, std::nullopt, true);
    candidate.presentEachHit = pauseEachHit;
    rig.state.damageTargets = VornEventDamageTargets{candidate.memberMask, 0, 0};
    rig.state.damage = candidate;
    rig.state.drawRandom = rig.owners.random();
}

struct DamageStepShown {
    VornPresentationKind kind;
    std::optional<VornPresentationTriple> portrait;
    bool operator==(const DamageStepShown&) const = default;
};

// Runs the step until it ends, answering every pause; returns what was shown.
std::vector<DamageStepShown> damageStepRunToEnd(EventStepRig& rig) {
    std::vector<DamageStepShown> shown;
    for (int turn = 0; turn < 40; ++turn) {
        VornEventStep step = rig.step();
        const VornEventStepOutcome outcome = vornEventDamageStep(step);
        if (!outcome.has_value()) return shown;
        const VornEventExecutionSuspended suspension = EventStepRig::suspended(outcome);
        shown.push_back({suspension.request.kind, suspension.request.datumH});
        rig.resumed(suspension);
    }
    ADD_FAILURE() << "the damage step never ended";
    return shown;
}

VornPresentationTriple damageStepPortrait(VornEventPortraitStage stage, std::uint32_t member, std::uint32_t effect) {
    return {{static_cast<std::uint32_t>(stage), member, effect}};
}

TEST(EventDamageStep, pausesOncePerMemberHitThenOnceMore) {
    EventStepRig rig;
    damageStepPrepare(rig, 12, Type::Physical, true);
    std::vector<std::vector<std::uint16_t>> hitPointsAtPause;
    std::vector<VornPresentationTriple> portraits;
    for (int turn = 0; turn < 10; ++turn) {
        VornEventStep step = rig.step();
        const VornEventStepOutcome outcome = vornEventDamageStep(step);
        if (!outcome.has_value()) break;
        const VornEventExecutionSuspended suspension = EventStepRig::suspended(outcome);
        const VornPresentationRequest& request = suspension.request;
        EXPECT_EQ(request.kind, VornPresentationKind::portrait);
        EXPECT_EQ(request.requirement, VornPresentationResponseRequirement::none);
        EXPECT_EQ(request.map, rig.state.address.map);
        EXPECT_EQ(request.source, rig.source);
        ASSERT_TRUE(suspension.state.pending.has_value());
        EXPECT_EQ(suspension.state.pending->resumeKind, 6u);
        portraits.push_back(request.datumH.value_or(VornPresentationTriple{}));
        hitPointsAtPause.push_back({rig.member(0).currentHp, rig.member(1).currentHp, rig.member(2).currentHp});
        rig.resumed(suspension);
    }
    using S = VornEventPortraitStage;
    const std::vector<VornPresentationTriple> expected = {damageStepPortrait(S::Hit, 2, 0), damageStepPortrait(S::Hit, 5, 0),
                                                          damageStepPortrait(S::Hit, 7, 0),
                                                          damageStepPortrait(S::Finished, 0, 0)};
    EXPECT_EQ(portraits, expected);
    // Each pass is published: a member's new hit points show from the next
    // pause on, before the event has ended.
    const std::vector<std::vector<std::uint16_t>> hitPoints = {{20, 20, 20}, {8, 20, 20}, {8, 8, 20}, {8, 8, 8}};
    EXPECT_EQ(hitPointsAtPause, hitPoints);
    EXPECT_FALSE(rig.state.damageTargets.has_value());
    EXPECT_FALSE(rig.state.damage.has_value());
    EXPECT_FALSE(rig.state.drawRandom.has_value());
}

TEST(EventDamageStep, withoutMemberPausesShowsOnlyTheEnd) {
    EventStepRig rig;
    damageStepPrepare(rig, 5, Type::Energy, false);
    const std::vector<DamageStepShown> shown = damageStepRunToEnd(rig);
    // The hit frame of energy damage is 5.
    const std::vector<DamageStepShown> expected = {
        {VornPresentationKind::portrait, damageStepPortrait(VornEventPortraitStage::Finished, 0, 5)}};
    EXPECT_EQ(shown, expected);
    // The world keeps the generator where the damage left it.
    EXPECT_NE(*rig.owners.world->session.gameplayRandom, VornCombatRandom(77).continuation());
}

TEST(EventDamageStep, aSpentBudgetPausesAndTheNextRunGoesOn) {
    EventStepRig rig;
    for (std::size_t i = 0; i < 3; ++i) rig.owners.inputs(i).resistances->firePermanent = 30;
    damageStepPrepare(rig, 40, Type::Fire, false);
    // Earlier steps of this run left one draw; three members need three.
    VornEventStep step = rig.step();
    step.drawBudget = 1;
    const VornEventExecutionSuspended pause = EventStepRig::suspended(vornEventDamageStep(step));
    EXPECT_EQ(step.drawBudget, 0u);
    EXPECT_EQ(pause.request.kind, VornPresentationKind::continued);
    EXPECT_EQ(pause.request.requirement, VornPresentationResponseRequirement::none);
    EXPECT_EQ(pause.request.source, rig.source);
    EXPECT_FALSE(pause.request.datumH.has_value());
    EXPECT_EQ(pause.state.pending->resumeKind, 6u);
    EXPECT_EQ(pause.state.damageTargets->stage, 0u);
    // What the first pass did is already in the party.
    EXPECT_EQ(rig.member(0).currentHp, pause.state.damage->members[0].currentHp);

    rig.resumed(pause);
    const std::vector<DamageStepShown> shown = damageStepRunToEnd(rig);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].portrait->values[0], static_cast<std::uint32_t>(VornEventPortraitStage::Finished));
    EXPECT_EQ(shown[0].portrait->values[2], 1u);  // the hit frame of fire
    for (std::size_t i = 0; i < 3; ++i) EXPECT_LT(rig.member(i).currentHp, 20) << i;
}

TEST(EventDamageStep, replaysFromACopiedSuspendedState) {
    // Stop a damage with saving throws after its first pause, copy the state
    // and the world's random state into a second rig, and finish both: the
    // same pauses and the same hurt party, with the same continuation.
    EventStepRig first({2, 5, 7}, 4711);
    for (std::size_t i = 0; i < 3; ++i) first.owners.inputs(i).resistances->coldPermanent = 25;
    damageStepPrepare(first, 30, Type::Cold, true);
    VornEventStep step = first.step();
    const VornEventExecutionSuspended pause = EventStepRig::suspended(vornEventDamageStep(step));

    EventStepRig second({2, 5, 7}, 1);
    for (std::size_t i = 0; i < 3; ++i) second.owners.inputs(i).resistances->coldPermanent = 25;
    second.owners.world->session.gameplayRandom = *first.owners.world->session.gameplayRandom;
    first.resumed(pause);
    second.resumed(pause);

    const std::vector<DamageStepShown> shownFirst = damageStepRunToEnd(first);
    const std::vector<DamageStepShown> shownSecond = damageStepRunToEnd(second);
    EXPECT_EQ(shownFirst.size(), 3u);  // the two other members and the end
    EXPECT_EQ(shownFirst, shownSecond);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(first.member(i).currentHp, second.member(i).currentHp) << i;
    EXPECT_EQ(*first.owners.world->session.gameplayRandom, *second.owners.world->session.gameplayRandom);
}

TEST(EventDamageStep, portraitEffectOnceShowsEachRosterIndexOnce) {
    EventStepRig rig;
    int sceneCalls = 0;
    rig.interpreter.sceneHook = [&](VornWorld& world, const VornCamera& camera, bool force) {
        EXPECT_EQ(&world, rig.owners.world.get());
        EXPECT_EQ(camera, rig.state.camera);
        EXPECT_FALSE(force);
        ++sceneCalls;
    };
    rig.state.pending = VornEventPendingPresentation{{}, 3, std::nullopt};  // replaced
    VornEventStep step = rig.step();
    const VornEventExecutionSuspended shown = EventStepRig::suspended(step.portraitEffectOnce(29));
    EXPECT_EQ(sceneCalls, 1);
    EXPECT_EQ(shown.request.kind, VornPresentationKind::portrait);
    EXPECT_EQ(shown.request.datumH, damageStepPortrait(VornEventPortraitStage::BeforeGift, 29, 0));
    EXPECT_EQ(rig.state.portraitMask, 1u << 29);
    EXPECT_EQ(rig.state.pending->resumeKind, 6u);
    EXPECT_EQ(shown.state.pending->request, shown.request);

    EXPECT_FALSE(step.portraitEffectOnce(29).has_value());
    EXPECT_FALSE(step.portraitEffectOnce(30).has_value());
    EXPECT_EQ(rig.state.portraitMask, 1u << 29);
    EXPECT_EQ(sceneCalls, 1);
}

TEST(EventDamageStep, stageCurrencyAndPartyWideValues) {
    EventStepRig rig;
    rig.state.staging.gems = 0xFFFFFFFFu;
    VornEventStep step = rig.step();
    step.stageCurrency(34, 25);
    step.stageCurrency(35, 2);  // wraps
    step.stageCurrency(101, 3);
    EXPECT_EQ(rig.state.staging.gold, 25u);
    EXPECT_EQ(rig.state.staging.gems, 4u);

    std::vector<std::uint32_t> wide;
    for (std::uint32_t code = 0; code < 256; ++code) {
        if (VornEventStep::partyWideValue(code)) wide.push_back(code);
    }
    EXPECT_EQ(wide, (std::vector<std::uint32_t>{21, 34, 35, 65, 66, 100, 101, 106}));
}

}  // namespace
}  // namespace kestrin
