// The cast dialogue of a fight up to the payment, over the combat journey
// fixture with a caster acting first: the spell list and its paging, the
// refusals before payment, spent responses, the Esc paths, the payment and
// its recovery, and the emergency escape.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/spell_rules.h"
#include "rules/combat.h"
#include "rules/combat_impl.h"
#include "support/rules/combat_journey.h"

namespace kestrin {
namespace {

using fixtures::CombatJourney;
using Input = VornCombatCastInput;

using CastingFight = fixtures::CasterFight;

// Drives the cast dialogue one input at a time and reads the state back through the view, the
// member, the gems and the recorded effects. A fight is built with a caster and an optional setup
// step, then opened, which moves it from phase 1 to phase 2. Stage 0 is the spell list, stage 2
// the chosen spell, stage 3 a member prompt after payment and stage 4 the paid spell in service.
// Status 2 means the step was taken, 1 that a paid cast waits, 3 a refusal, 4 a stale response and
// 5 a failure. Some tests reach into the implementation to set up states that inputs alone would
// not produce.
CombatJourney::Caster castingCleric(std::vector<std::uint8_t> spells, std::uint16_t sp = 100) {
    return {VornCharacterClass::Cleric, 5, std::move(spells), sp};
}

// Every Arcane spell of slots 0..24: a list of 25 rows.

TEST(CombatCastDialogue, opensOnTheRememberedSpellAndHoldsTheLease) {
    CastingFight fight(castingCleric({10}), 2, [](CastingFight& f) { f.remember(10); });
    const VornCombatResult opened = fight.open();
    ASSERT_EQ(opened.status, 2u);
    EXPECT_EQ(fight.combat->phase(), 2u);
    const VornCombatCastView view = fight.view();
    EXPECT_EQ(view.stage, 2u);
    // The setup remembers spell 10 by its id, but the view reports a slot, so the id is translated
    // before comparing.
    EXPECT_EQ(view.slot, *VornLearnedSpellRules::slotForSpell(VornSpellCategory::Clerical, 10));
    EXPECT_FALSE(view.paid);
    // A nonzero slot here shows the boundary held on behalf of the dialogue; it is quiet again
    // once the cast is cancelled.
    EXPECT_NE(fight.boundary.slots[5], 0u);
    // Another step of the member turn is refused while the dialogue is open.
    EXPECT_EQ(fight.combat->command(fight.combat->ticket(), VornCombatCommand::Block).status, 3u);
}

// Every Arcane spell of slots 0..24: a list of 25 rows.
CombatJourney::Caster castingSorcererOf25() {
    std::vector<std::uint8_t> spells;
    // Learning slots 0 to 24 without a gap makes row and slot numbers equal, which the selection
    // test below uses when it expects row 22 to become slot 22.
    for (std::uint64_t slot = 0; slot < 25; ++slot) {
        spells.push_back(*VornLearnedSpellRules::spellForSlot(VornSpellCategory::Arcane, slot));
    }
    return {VornCharacterClass::Sorcerer, 5, spells, 100};
}

TEST(CombatCastDialogue, pagesAListOf25Rows) {
    CastingFight fight(castingSorcererOf25());
    ASSERT_EQ(fight.open().status, 2u);
    ASSERT_EQ(fight.respond(Input::NewSpell).status, 2u);
    EXPECT_EQ(fight.view().stage, 0u);
    // A page has ten rows. From 0 the first row goes to 10 and 20; a third step would start at 30,
    // past the 25 rows, so it stays at 20.
    for (const std::uint64_t expected : {10u, 20u, 20u}) {
        ASSERT_EQ(fight.respond(Input::PageDown).status, 2u);
        EXPECT_EQ(fight.view().firstRow, expected);
    }
    fight.respond(Input::PageUp);
    EXPECT_EQ(fight.view().firstRow, 10u);
    fight.respond(Input::PageUp);
    for (int i = 0; i < 5; ++i) {
        fight.respond(Input::ScrollDown);
    }
    EXPECT_EQ(fight.view().firstRow, 5u);
    // From row 5 a full page up would be -5; the first row stops at 0 instead.
    fight.respond(Input::PageUp);
    EXPECT_EQ(fight.view().firstRow, 0u);
    // Scrolling stops at the last full page and at the top.
    for (int i = 0; i < 20; ++i) {
        fight.respond(Input::ScrollDown);
    }
    // Scrolling ends at 25 - 10 = 15, so the page stays full, whereas paging may start at 20 and
    // show five rows.
    EXPECT_EQ(fight.view().firstRow, 15u);
    for (int i = 0; i < 20; ++i) {
        fight.respond(Input::ScrollUp);
    }
    EXPECT_EQ(fight.view().firstRow, 0u);
}



TEST(CombatCastDialogue, selectsOnlyRowsOfThePageAndRemembersTheAcceptedOne) {
    CastingFight fight(castingSorcererOf25());
    fight.open();
    fight.respond(Input::NewSpell);
    fight.respond(Input::PageDown);
    fight.respond(Input::PageDown);  // rows 20..24
    // Rows are counted from the top of the page: 20 + 9 is 29, past the last row 24. The input is
    // still taken with status 2, but nothing gets selected.
    EXPECT_EQ(fight.respond(Input::SelectRow, 9).status, 2u);
    EXPECT_FALSE(fight.view().rowSelected);
    EXPECT_EQ(fight.respond(Input::AcceptRow).status, 2u);  // nothing selected
    EXPECT_EQ(fight.view().stage, 0u);
    fight.respond(Input::SelectRow, 2);
    EXPECT_TRUE(fight.view().rowSelected);
    // The view gives the row within the whole list: first row 20 plus 2.
    EXPECT_EQ(fight.view().selectedRow, 22u);
    ASSERT_EQ(fight.respond(Input::AcceptRow).status, 2u);
    const VornCombatCastView view = fight.view();
    EXPECT_EQ(view.stage, 2u);
    EXPECT_EQ(view.slot, 22u);
    EXPECT_FALSE(view.rowSelected);
    // Stored into the roster character, and the fight is still exact.
    EXPECT_EQ(fight.member(0).selectedSpell.get(), 22u);
    EXPECT_EQ(fight.respond(Input::NewSpell).status, 2u);
}



TEST(CombatCastDialogue, opensOnlyOnAQuietMemberTurn) {
    CastingFight open(castingCleric({10}));
    ASSERT_EQ(open.open().status, 2u);
    // The two fights differ in kind: a second opening is a refusal with status 3, while a boundary
    // held by other work makes the opening fail with status 5.
    EXPECT_EQ(open.open().status, 3u);  // a cast is already open: phase 2

    CastingFight busy(castingCleric({10}));
    busy.boundary.hold(VornCombatBoundary::Work::InventoryScreen);
    const VornCombatResult failed = busy.open();
    EXPECT_EQ(failed.status, 5u);
    EXPECT_EQ(failed.failure, 1u);
    EXPECT_FALSE(busy.combat->cast().has_value());
}

TEST(CombatCastDialogue, aMemberWithoutSpellPointsSeesAnEmptyList) {
    // The member has no spell points, no spells and a cleared spell flag, and nothing is
    // remembered.
    CastingFight fight({VornCharacterClass::Knight, 5, {}, 0}, 2, [](CastingFight& f) { f.member(0).hasSpells = 0; });
    fight.open();
    fight.respond(Input::NewSpell);
    // With no rows, the last full page would start at 0 - 10; the first row must stay 0 and not
    // wrap to a huge number.
    for (const Input input : {Input::PageDown, Input::ScrollDown, Input::PageUp, Input::ScrollUp}) {
        EXPECT_EQ(fight.respond(input).status, 2u);
        EXPECT_EQ(fight.view().firstRow, 0u);
    }
    fight.respond(Input::SelectRow, 0);
    EXPECT_FALSE(fight.view().rowSelected);
}

TEST(CombatCastDialogue, escReturnsFromTheListAndCancelsTheChosenSpell) {
    CastingFight fight(castingCleric({10}));
    fight.open();
    fight.respond(Input::NewSpell);
    // Esc goes back one level at a time: from the list to the chosen spell, and from there out of
    // the dialogue. Nothing has been paid yet, so there is nothing to refund.
    ASSERT_EQ(fight.respond(Input::Decline).status, 2u);
    EXPECT_EQ(fight.view().stage, 2u);
    ASSERT_EQ(fight.respond(Input::Decline).status, 2u);
    EXPECT_FALSE(fight.combat->cast().has_value());
    EXPECT_EQ(fight.combat->phase(), 1u);
    // The same member is still to act, so cancelling does not use up the turn.
    EXPECT_EQ(fight.combat->participant(), 0);
    EXPECT_TRUE(fight.boundary.quiet());
    // The member turn goes on.
    EXPECT_EQ(fight.combat->command(fight.combat->ticket(), VornCombatCommand::Block).status, 2u);
}

TEST(CombatCastDialogue, aSpentResponseOrABusyCombatIsStale) {
    CastingFight fight(castingCleric({10}));
    VornCombat::CastResponse used = fight.response();
    // Opening uses up the response, so handing in the same object again below is stale.
    ASSERT_EQ(fight.combat->beginCast(used, {}).status, 2u);
    EXPECT_TRUE(used.consumed);
    EXPECT_EQ(fight.combat->respondCast(used, Input::NewSpell, 0, {}).status, 4u);
    VornCombat::CastResponse consumed = fight.response();
    // Consuming spends a response without taking a dialogue step; a second attempt returns false.
    EXPECT_TRUE(fight.combat->consumeCast(consumed));
    EXPECT_FALSE(fight.combat->consumeCast(consumed));
    EXPECT_EQ(fight.combat->respondCast(consumed, Input::NewSpell, 0, {}).status, 4u);
    // NewSpell would have led to stage 0, so stage 2 shows that the stale responses changed
    // nothing.
    EXPECT_EQ(fight.view().stage, 2u);

    // Set by hand to stand for a combat in the middle of a step. The response is turned away
    // without being spent, and the flag must be cleared again before the next input can be taken.
    fight.combat->impl().busy = true;
    VornCombat::CastResponse whileBusy = fight.response();
    EXPECT_EQ(fight.combat->respondCast(whileBusy, Input::NewSpell, 0, {}).status, 4u);
    EXPECT_FALSE(whileBusy.consumed);
    fight.combat->impl().busy = false;
    // A response of an older ticket is stale too.
    VornCombat::CastResponse old = fight.response();
    // Taken after the old response was made, this step outdates it. Decline would have led back to
    // stage 2, so staying at 0 shows it was ignored.
    fight.respond(Input::NewSpell);
    EXPECT_EQ(fight.combat->respondCast(old, Input::Decline, 0, {}).status, 4u);
    EXPECT_EQ(fight.view().stage, 0u);
}

struct CastingRefusal {
    const char* name;
    std::uint8_t spell;
    std::uint16_t spellPoints;
    std::uint32_t gems;
    const char* message;
};

TEST(CombatCastDialogue, refusalsBeforePaymentKeepTheSpellChosen) {
    // Each row fails for one reason while the other supplies suffice. Spell 10 costs 3 points at
    // level 5, as the retry test shows with 100 to 97, so 2 falls one short.
    const CastingRefusal cases[] = {
        {"too few spell points", 10, 2, 50, "SP"},
        {"too few gems", 3, 100, 0, "gems"},
        {"not in a fight", 71, 100, 50, "engaged"},
    };
    for (const CastingRefusal& c : cases) {
        SCOPED_TRACE(c.name);
        CastingFight fight(castingCleric({c.spell}, c.spellPoints), 2, [&](CastingFight& f) {
            f.remember(c.spell);
            f.setGems(c.gems);
        });
        fight.open();
        const VornCombatResult refused = fight.respond(Input::Cast);
        EXPECT_EQ(refused.status, 2u);
        EXPECT_EQ(fight.view().message, c.message);
        EXPECT_EQ(fight.view().stage, 2u);
        EXPECT_FALSE(fight.view().paid);
        // The refusal records effect 21 once, and the points and gems stay as they were.
        EXPECT_EQ(fight.effects, std::vector<std::uint32_t>{21});
        EXPECT_EQ(fight.member(0).currentSp.get(), c.spellPoints);
        EXPECT_EQ(fight.gems(), c.gems);
        // Any input only clears the refusal.
        EXPECT_EQ(fight.respond(Input::NewSpell).status, 2u);
        EXPECT_EQ(fight.view().message, "");
        // NewSpell normally opens the list at stage 0; stage 2 shows that the input was spent on
        // clearing the message.
        EXPECT_EQ(fight.view().stage, 2u);
    }
}

TEST(CombatCastDialogue, castingWithoutAChosenSpellDoesNothing) {
    CastingFight fight(castingCleric({10}));
    fight.open();
    // 255 marks that no spell is chosen. Casting then gives neither a message nor the effect of a
    // refusal.
    EXPECT_EQ(fight.view().slot, 255u);
    EXPECT_EQ(fight.respond(Input::Cast).status, 2u);
    EXPECT_EQ(fight.view().message, "");
    EXPECT_EQ(fight.view().stage, 2u);
    EXPECT_TRUE(fight.effects.empty());
}

TEST(CombatCastDialogue, payingAMemberSpellWaitsForTheMember) {
    CastingFight fight(castingCleric({52}), 2, [](CastingFight& f) { f.remember(52); });
    fight.open();
    const std::uint32_t gemsBefore = fight.gems();
    const VornCombatResult paid = fight.respond(Input::Cast);
    // Payment comes before the question of whom to cure, so the status is 1 and the points and
    // gems are already gone while the prompt is open.
    EXPECT_EQ(paid.status, 1u);
    EXPECT_EQ(paid.operation, 3u);
    EXPECT_EQ(paid.actingMember, fight.journey.party.party.members[0]);
    EXPECT_EQ(paid.participant, 0);
    const VornCombatCastView view = fight.view();
    EXPECT_TRUE(view.paid);
    EXPECT_EQ(view.stage, 3u);
    // Power Cure costs twice the level in spell points and three gems.
    EXPECT_EQ(view.result.spell, 52u);
    // At level 5 the price is 2 * 5 = 10 points, from 100 to 90.
    EXPECT_EQ(view.result.spBefore, 100);
    EXPECT_EQ(view.result.spAfter, 90);
    EXPECT_EQ(fight.member(0).currentSp.get(), 90u);
    EXPECT_EQ(fight.gems(), gemsBefore - 3);
    // A member outside the party is refused; the prompt stays.
    EXPECT_EQ(fight.respond(Input::ChooseMember, 2).status, 3u);
    // An element is the wrong kind of answer for a member prompt and is refused like the wrong
    // member, without leaving stage 3.
    EXPECT_EQ(fight.respond(Input::ChooseElement, 0).status, 3u);
    EXPECT_EQ(fight.view().stage, 3u);
}

TEST(CombatCastDialogue, aReservationChangedDuringPreparationPaysNothing) {
    bool armed = false;
    std::int32_t savedSpeed = 0;
    CastingFight fight(castingCleric({10}), 2, [](CastingFight& f) { f.remember(10); });
    VornCombat& combat = *fight.combat;
    // The probe acts once and only when armed, which happens after opening. So the changed speed
    // falls into the preparation of the cast and not into the opening.
    combat.setProbe([&] {
        if (armed) {
            armed = false;
            savedSpeed = combat.impl().speeds[0];
            combat.impl().speeds[0] = 0;
        }
    });
    fight.open();
    armed = true;
    const VornCombatResult recovered = fight.respond(Input::Cast);
    // This failure can be recovered: status 2 and stage 2 leave the dialogue open, with the full
    // 100 points and 50 gems.
    EXPECT_EQ(recovered.status, 2u);
    EXPECT_EQ(fight.view().message, "Preparation failed; Enter retries / Esc returns");
    EXPECT_EQ(fight.view().stage, 2u);
    EXPECT_FALSE(fight.view().paid);
    EXPECT_EQ(fight.member(0).currentSp.get(), 100u);
    EXPECT_EQ(fight.gems(), 50u);
    // Enter clears the message and then retries.
    combat.impl().speeds[0] = savedSpeed;
    // The speed is put back first, or the retry would meet the same change again. The first Cast
    // clears the message and the second pays 3 points.
    fight.respond(Input::Cast);
    EXPECT_EQ(fight.respond(Input::Cast).status, 1u);
    EXPECT_EQ(fight.member(0).currentSp.get(), 97u);
}

TEST(CombatCastDialogue, payingAMonsterSpellListsItsTargetsAndGoesToTheService) {
    CastingFight fight(castingCleric({0}), 2, [](CastingFight& f) { f.remember(0); });
    // Read before opening, to show later that payment goes to the target that was already
    // selected.
    const std::optional<VornMonsterIdentity> selected = fight.combat->selectedTarget();
    ASSERT_TRUE(selected.has_value());
    fight.open();
    const VornCombatResult paid = fight.respond(Input::Cast);
    ASSERT_EQ(paid.status, 1u) << paid.failure;
    const VornActor& target = fight.actors().at(selected->index);
    EXPECT_EQ(*paid.target, *selected);
    EXPECT_EQ(paid.targetIdentity, *selected);
    EXPECT_EQ(paid.targetHpBefore, static_cast<std::int32_t>(target.hp.get()));
    // Payment alone does no damage; the hit points before and after agree until the spell is
    // serviced.
    EXPECT_EQ(paid.targetHpAfter, paid.targetHpBefore);
    const VornCombatCastView view = fight.view();
    EXPECT_EQ(view.stage, 4u);
    EXPECT_EQ(view.target, selected);
    EXPECT_EQ(view.laneMask, 0u);
    EXPECT_EQ(fight.combat->pending(), 6u);
    EXPECT_EQ(fight.member(0).currentSp.get(), 92u);
    const VornCombat::Impl::Casting& casting = *fight.combat->impl().casting;
    ASSERT_TRUE(casting.targets[0].has_value());
    EXPECT_EQ(casting.targets[0]->identity, *selected);
    EXPECT_TRUE(casting.candidate.has_value());
    EXPECT_TRUE(casting.prepared);
    EXPECT_EQ(casting.flightDistance, 0u);  // the monster stands on the party's cell
    ASSERT_TRUE(casting.reservation.has_value());
    // The reservation holds the target as an actor value, equal to the live actor at the time of
    // payment.
    EXPECT_EQ(casting.reservation->target, std::optional<VornActor>(target));
    // Every dialogue input waits while the spell is in service.
    EXPECT_EQ(fight.respond(Input::Cast).status, 3u);
    EXPECT_EQ(fight.respond(Input::Decline).status, 3u);
}

// A first target that is no longer a live actor when the spell is paid
// fails the fight ("Spell target changed") with nothing paid. Both copies of
// the actor agree, so the fight is exact and the refusal is the target's own.
TEST(CombatCastDialogue, payingForATargetNoLongerAliveFailsTheFight) {
    struct Case {
        const char* name;
        std::function<void(VornActor&)> spoil;
    };
    const std::vector<Case> cases{
        {"no hit points", [](VornActor& a) { a.hp = 0; }},
        {"an invalid condition", [](VornActor& a) { a.condition = static_cast<VornActorStatus>(1); }},
        {"a condition past the held ones", [](VornActor& a) { a.condition = static_cast<VornActorStatus>(6); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CastingFight fight(castingCleric({0}), 2, [](CastingFight& f) { f.remember(0); });
        fight.open();
        // The first contact actor is the one the spell would take as its target.
        const std::size_t index = CombatJourney::kContactActors[0];
        c.spoil(fight.actors().at(index));
        c.spoil(fight.combat->impl().actors.at(index));
        // Renewed after both copies were edited, so that the planted state is what the guard
        // starts from. The open cast has a guard of its own, replaced below for the same reason.
        fight.combat->impl().guard->renew();
        if (fight.combat->impl().casting->guard) {
            fight.combat->impl().casting->guard = fight.combat->impl().prepareCastGuard();
            fight.combat->impl().casting->guard->adoptJourneyCoordination();
        }
        const VornCombatResult r = fight.respond(Input::Cast);
        // Unlike the failed preparation above, which can be retried, this ends the fight in phase
        // 12 with status 5, yet points and gems are untouched.
        EXPECT_EQ(r.status, 5u);
        EXPECT_EQ(r.failure, 2u);
        EXPECT_EQ(fight.combat->phase(), 12u);
        EXPECT_EQ(fight.member(0).currentSp.get(), 100u);
        EXPECT_EQ(fight.gems(), 50u);
    }
}

TEST(CombatCastDialogue, poisonVolleyShowsTheLanesStillToThrow) {
    CastingFight fight({VornCharacterClass::Sorcerer, 5, {51}, 100}, 3, [](CastingFight& f) { f.remember(51); });
    fight.open();
    ASSERT_EQ(fight.respond(Input::Cast).status, 1u);
    // Three low bits set mean that lanes 0, 1 and 2 are still to throw. The gems have already gone
    // from 50 to 40.
    EXPECT_EQ(fight.view().laneMask, 0b111u);
    EXPECT_EQ(fight.gems(), 40u);
}

TEST(CombatCastDialogue, aQuickCastTakesTheSelectedTarget) {
    CastingFight fight(castingCleric({0}), 2, [](CastingFight& f) { f.remember(0); });
    ASSERT_EQ(fight.open(true).status, 2u);
    EXPECT_TRUE(fight.view().quick);
    // The target is set on opening, before Cast is given, and no separate choice is needed before
    // payment.
    EXPECT_EQ(fight.view().target, fight.combat->selectedTarget());
    EXPECT_EQ(fight.respond(Input::Cast).status, 1u);
}

TEST(CombatCastDialogue, vaDoveziTakesEveryGemAndLeavesTheFight) {
    // Having no gems is no ground for refusal: both 0 and 1234 end at 0, and the fight is left.
    for (const std::uint32_t gems : {0u, 1234u}) {
        SCOPED_TRACE(gems);
        CastingFight fight(castingCleric({10}), 2, [&](CastingFight& f) { f.setGems(gems); });
        const VornCombatResult escaped = fight.combat->vaDovezi(fight.combat->ticket());
        EXPECT_NE(escaped.status, 5u) << escaped.failure;
        EXPECT_EQ(fight.gems(), 0u);
        EXPECT_EQ(fight.combat->exitCause(), 3u);
        EXPECT_EQ(fight.combat->phase(), 7u);
    }
}

TEST(CombatCastDialogue, vaDoveziIsRefusedDuringACast) {
    CastingFight fight(castingCleric({10}));
    fight.open();
    // While the dialogue is open the escape is refused before the gems are touched, so all 50
    // remain.
    EXPECT_EQ(fight.combat->vaDovezi(fight.combat->ticket()).status, 3u);
    EXPECT_EQ(fight.gems(), 50u);
}

}  // namespace
}  // namespace kestrin
