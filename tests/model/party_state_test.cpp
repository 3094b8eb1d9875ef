// Roster, active party and party state: owner identities, default values,
// copies and moves with the combat-roster refusals, swaps, publication of a
// completed state, the party list operations and the six lanes.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/party_state.h"
#include "support/host/thrown_message.h"
#include "support/model/watch_probe.h"

namespace kestrin {
namespace {

using test::thrownBy;

// The tests build states, rosters and parties, act on them and read their public fields back.
// filledState derives its values from a tag, so a second state built from the same tag serves as
// the expected value once the first has been moved or swapped. expectSameOrdinaryState then
// compares the two, while identities, revisions and combat inputs are checked on their own.
// Refusals are matched by exact message through thrownBy. The identity counter is shared by all
// constructions in the process, so the test that exhausts it has to put it back.
constexpr const char* kSupplements = "detached combat supplements cannot be copied, moved or replaced";
// A roster that is both marked and holds supplements reports this text, not kSupplements, so the
// message tells which check refused.
constexpr const char* kMarked = "marked combat roster cannot be copied, moved or replaced";

// A party state with something in every part of its ordinary state.
std::unique_ptr<VornPartyState> filledState(std::uint8_t tag) {
    // Built on the heap and returned by pointer, so handing it back never runs the copy or move
    // constructor that the tests examine.
    auto state = std::make_unique<VornPartyState>();
    for (std::size_t i = 0; i < VornRoster::kSize; ++i) {
        state->roster.characters[i] = vornDeletedCharacter(static_cast<std::uint8_t>(i));
    }
    // States from different tags differ in this slot: tag 5 gives "Member 5".
    state->roster.characters[4].name = std::string("Member ") + std::to_string(tag);
    VornGameplayContext context;
    context.year = static_cast<std::uint16_t>(600 + tag);
    state->gameplayContext = context;
    state->purse = VornPurse{100u + tag, tag};
    state->playTimeSeconds = 3600 + tag;
    // Only one of the three completion values is set, so a copy that mixed them up would fail the
    // comparison.
    state->umbraneCompleted = 1;
    VornServiceEconomy economy;
    economy.wares[1][3][2][7] = VornItem{1, tag, 0, 0};
    economy.bank.gems = tag;
    state->serviceEconomy = economy;
    // fromRosterIds refuses identities of 30 and above, so the tag must stay below 30. A tag of 2
    // or 4 would pass, since duplicates are accepted.
    state->party = VornParty::fromRosterIds({4, tag, 2});
    state->party.dismissedList.push_back(9);
    state->questItems.counts[84] = tag;
    state->questFlags.set(1, 29);
    // The optional starts empty and needs a value before the next line may write through it.
    state->worldFlags = VornWorldFlags{};
    state->worldFlags->flags[127] = true;
    state->headerMemberCount = 3;
    state->headerMemberCountMirror = 3;
    state->loadNotices.push_back("notice " + std::to_string(tag));
    state->innSignedIn = true;
    state->food = static_cast<std::uint16_t>(40 + tag);
    // Differs from the default {1, 1, 0, 1} in three of four values, so options left behind by a
    // copy or move are noticed.
    state->soundOptions = VornSoundOptions{0, 1, 1, 0};
    return state;
}

// Compares every member of the ordinary state.
void expectSameOrdinaryState(const VornPartyState& a, const VornPartyState& b) {
    // Of the roster only the characters are compared. Two states can pass here and still differ in
    // combat inputs, mark, identity or revision.
    EXPECT_EQ(a.roster.characters, b.roster.characters);
    EXPECT_TRUE(a.gameplayContext == b.gameplayContext);
    EXPECT_TRUE(a.purse == b.purse);
    EXPECT_EQ(a.playTimeSeconds, b.playTimeSeconds);
    EXPECT_EQ(a.hollinCompleted, b.hollinCompleted);
    EXPECT_EQ(a.umbraneCompleted, b.umbraneCompleted);
    EXPECT_EQ(a.worldCompleted, b.worldCompleted);
    EXPECT_TRUE(a.serviceEconomy == b.serviceEconomy);
    EXPECT_EQ(a.party.members, b.party.members);
    EXPECT_EQ(a.party.dismissedList, b.party.dismissedList);
    EXPECT_EQ(a.questItems, b.questItems);
    EXPECT_EQ(a.questFlags, b.questFlags);
    EXPECT_TRUE(a.worldFlags == b.worldFlags);
    EXPECT_EQ(a.headerMemberCount, b.headerMemberCount);
    EXPECT_EQ(a.headerMemberCountMirror, b.headerMemberCountMirror);
    EXPECT_EQ(a.loadNotices, b.loadNotices);
    EXPECT_EQ(a.innSignedIn, b.innSignedIn);
    EXPECT_EQ(a.food, b.food);
    EXPECT_EQ(a.soundOptions.get(), b.soundOptions.get());
}

// Comparing with a fresh state alone would also pass if the default constructor itself filled
// something in, so several defaults are checked directly as well.
void expectDefaultOrdinaryState(const VornPartyState& state) {
    const VornPartyState fresh;
    expectSameOrdinaryState(state, fresh);
    EXPECT_FALSE(state.gameplayContext || state.purse || state.serviceEconomy || state.worldFlags);
    EXPECT_EQ(state.roster.characters[0], VornCharacter{});
    EXPECT_TRUE(state.party.members.empty());
}

// A roster slot holding a supplement makes the roster unordinary.
void attachSupplement(VornPartyState& state) {
    // Slot 12 is the one the refusal and swap tests read again to see whether the supplement
    // stayed in place.
    state.roster.combatInputs[12] = vornDeletedCombatInputs();
}

TEST(VornOwnerIdentity, everyRosterAndPartyStateGetsItsOwn) {
    const VornPartyState first;
    const VornPartyState second;
    const VornPartyState copy(first);
    const VornRoster roster;
    // A set drops duplicates, so a size of seven proves all identities distinct: three party
    // states with one roster each, and one roster alone.
    const std::set<std::uint64_t> identities = {
        first.ownerIdentity, first.roster.ownerIdentity, second.ownerIdentity, second.roster.ownerIdentity,
        copy.ownerIdentity,  copy.roster.ownerIdentity,  roster.ownerIdentity};
    EXPECT_EQ(identities.size(), 7u);
    // Zero must never be handed out as an identity.
    EXPECT_EQ(identities.count(0), 0u);
    // The roster's identity is taken first, the party state's second.
    EXPECT_EQ(second.ownerIdentity, second.roster.ownerIdentity + 1);
}

TEST(VornOwnerIdentity, anExhaustedCounterRefusesEveryConstruction) {
    auto& counter = vornOwnerIdentityCounter();
    // The counter outlives this test, and leaving it exhausted would make later constructions
    // throw. The checks below are EXPECT, which carries on after a failed comparison, so the
    // restore at the end is still reached.
    const std::uint64_t saved = counter.load();
    counter = std::numeric_limits<std::uint64_t>::max();
    const std::vector<std::function<void()>> constructions = {
        [] { vornNextOwnerIdentity(); },
        [] { VornRoster roster; },
        [] { VornPartyState state; },
    };
    for (const auto& construct : constructions) {
        EXPECT_EQ(thrownBy(construct), "party owner identity exhausted");
    }
    // A refused request must not increment the counter: one step past the maximum wraps to 0, and
    // identities already in use would be issued again.
    EXPECT_EQ(counter.load(), std::numeric_limits<std::uint64_t>::max());

    // With one identity left the roster takes it and the party state fails.
    counter = std::numeric_limits<std::uint64_t>::max() - 1;
    EXPECT_EQ(thrownBy([] { VornPartyState state; }), "party owner identity exhausted");
    counter = saved;
}

TEST(VornPartyState, startsWithTheDefaultValues) {
    const VornPartyState state;
    EXPECT_FALSE(state.gameplayContext.has_value());
    EXPECT_FALSE(state.purse.has_value());
    EXPECT_FALSE(state.serviceEconomy.has_value());
    EXPECT_FALSE(state.worldFlags.has_value());
    EXPECT_EQ(state.playTimeSeconds, 0);
    EXPECT_EQ(state.hollinCompleted + state.umbraneCompleted + state.worldCompleted, 0);
    for (const VornCharacter& character : state.roster.characters) {
        EXPECT_EQ(character, VornCharacter{});
    }
    // The default character is not all zeros, which the comparison with VornCharacter{} above
    // cannot show.
    EXPECT_EQ(state.roster.characters[0].selectedSpell, 255);
    for (const auto& inputs : state.roster.combatInputs) {
        EXPECT_FALSE(inputs.has_value());
    }
    EXPECT_FALSE(state.roster.combatMarked);
    EXPECT_TRUE(state.party.members.empty() && state.party.dismissedList.empty());
    EXPECT_EQ(state.questItems, VornQuestItems{});
    EXPECT_EQ(state.questFlags, VornQuestFlags{});
    EXPECT_EQ(state.headerMemberCount + state.headerMemberCountMirror, 0);
    EXPECT_TRUE(state.loadNotices.empty());
    EXPECT_FALSE(state.innSignedIn);
    EXPECT_EQ(state.food, 0);
    EXPECT_EQ(state.soundOptions.get(), (VornSoundOptions{1, 1, 0, 1}));
    EXPECT_EQ(state.revision, 0u);
    EXPECT_EQ(state.roster.revision, 0u);
    // Construction leaves both borrow owners empty; the assignment test has to call token() to get
    // something it can compare.
    EXPECT_TRUE(state.borrowOwner.empty());
    EXPECT_TRUE(state.roster.borrowOwner.empty());
}

TEST(VornPartyState, aCopyHoldsTheOrdinaryStateUnderNewIdentities) {
    const auto source = filledState(5);
    const VornPartyState copy(*source);
    expectSameOrdinaryState(copy, *source);
    EXPECT_NE(copy.ownerIdentity, source->ownerIdentity);
    EXPECT_NE(copy.roster.ownerIdentity, source->roster.ownerIdentity);
    // A copy is a new object and starts counting at 0, even though it was filled from another
    // state. Assignment to an existing state counts as a change instead.
    EXPECT_EQ(copy.revision, 0u);
    EXPECT_EQ(copy.roster.revision, 0u);
}

TEST(VornPartyState, aMoveLeavesTheSourceWithTheDefaultState) {
    auto source = filledState(5);
    // Built again from the same tag, because the source no longer holds these values after the
    // move.
    const auto expected = filledState(5);
    // Only the object is moved from, not the pointer, so source can still be dereferenced below.
    const VornPartyState moved(std::move(*source));
    expectSameOrdinaryState(moved, *expected);
    // A plain memberwise move would fail here: moved-from integers keep their values and a
    // moved-from optional still holds one, so the source has to be reset explicitly.
    expectDefaultOrdinaryState(*source);
    EXPECT_EQ(source->soundOptions.get(), (VornSoundOptions{1, 1, 0, 1}));
}

TEST(VornPartyState, assignmentKeepsTheTargetsIdentitiesAndTokens) {
    const auto source = filledState(6);
    VornPartyState target;
    // Taken before the assignment, so the later check shows that a token handed out earlier still
    // matches its owner.
    const auto token = target.borrowOwner.token();
    const std::uint64_t identity = target.ownerIdentity;
    const std::uint64_t rosterIdentity = target.roster.ownerIdentity;

    target = *source;
    expectSameOrdinaryState(target, *source);
    EXPECT_EQ(target.ownerIdentity, identity);
    EXPECT_EQ(target.roster.ownerIdentity, rosterIdentity);
    EXPECT_EQ(target.borrowOwner.reference, token);
    // One assignment raises the state's and the roster's revision by exactly one each.
    EXPECT_EQ(target.revision, 1u);
    EXPECT_EQ(target.roster.revision, 1u);

    auto moving = filledState(7);
    // The target still holds the tag 6 values. A plain swap would hand them to the source, but the
    // source must end with defaults.
    target = std::move(*moving);
    expectSameOrdinaryState(target, *filledState(7));
    expectDefaultOrdinaryState(*moving);
    EXPECT_EQ(target.ownerIdentity, identity);
}

TEST(VornPartyState, refusesToCopyOrMoveARosterWithSupplementsAndChangesNothing) {
    auto supplemented = filledState(1);
    attachSupplement(*supplemented);
    auto target = filledState(2);
    const std::uint64_t sourceRevision = supplemented->revision;
    const std::uint64_t targetRevision = target->revision;

    // The supplemented state appears as source and as target, since assigning into it would
    // replace its supplement. All attempts share the same two states, so a change made before a
    // throw shows up after the loop.
    const std::vector<std::function<void()>> attempts = {
        [&] { VornPartyState copy(*supplemented); },
        [&] { VornPartyState moved(std::move(*supplemented)); },
        [&] { *target = *supplemented; },
        [&] { *target = std::move(*supplemented); },
        [&] { target->swap(*supplemented); },
        [&] { supplemented->swap(*target); },
        [&] { *supplemented = *target; },
        [&] { VornRoster copy(supplemented->roster); },
        [&] { target->roster = supplemented->roster; },
    };
    for (std::size_t i = 0; i < attempts.size(); ++i) {
        // Names the failing attempt by its position; 6, for example, is the assignment into the
        // supplemented state.
        SCOPED_TRACE(i);
        EXPECT_EQ(thrownBy(attempts[i]), kSupplements);
    }
    // The supplement does not disturb this comparison, which skips combat inputs, so it is checked
    // separately below.
    expectSameOrdinaryState(*supplemented, *filledState(1));
    expectSameOrdinaryState(*target, *filledState(2));
    EXPECT_TRUE(supplemented->roster.combatInputs[12].has_value());
    EXPECT_EQ(supplemented->revision, sourceRevision);
    EXPECT_EQ(target->revision, targetRevision);
}

TEST(VornPartyState, publishingACompletedStateMarksTheRosterForGood) {
    VornPartyState live;
    const auto before = filledState(8);
    // Gives the live side a recognisable party, which must turn up in prepared after the
    // publication.
    live.party = VornParty::fromRosterIds({1});
    auto prepared = filledState(3);
    // Publication accepts the supplements that copy, move, assignment and swap refuse, and carries
    // them over to the live roster.
    prepared->roster.combatInputs[3] = vornDeletedCombatInputs();
    prepared->roster.combatInputs[3]->experience = 77;
    live.roster.combatInputs[20] = vornDeletedCombatInputs();  // the live side's go to `prepared`

    // The two sides trade contents, combat inputs included: slot 3 goes to live and slot 20 to
    // prepared. The mark is set on live alone.
    live.publishCompleted(*prepared);
    expectSameOrdinaryState(live, *filledState(3));
    EXPECT_TRUE(live.roster.combatMarked);
    // ASSERT ends the test if the slot is empty, because the next line dereferences it.
    ASSERT_TRUE(live.roster.combatInputs[3].has_value());
    EXPECT_EQ(live.roster.combatInputs[3]->experience, 77u);
    EXPECT_FALSE(live.roster.combatInputs[20].has_value());
    EXPECT_TRUE(prepared->roster.combatInputs[20].has_value());
    EXPECT_FALSE(prepared->roster.combatMarked);
    EXPECT_EQ(prepared->party.members, (std::vector<std::uint8_t>{1}));
    EXPECT_EQ(live.revision, 1u);
    EXPECT_EQ(live.roster.revision, 1u);

    // The mark is checked before the supplements.
    EXPECT_EQ(thrownBy([&] { VornPartyState copy(live); }), kMarked);
    EXPECT_EQ(thrownBy([&] { VornRoster copy(live.roster); }), kMarked);
    auto target = filledState(8);
    EXPECT_EQ(thrownBy([&] { *target = live; }), kMarked);
    expectSameOrdinaryState(*target, *before);
    // Slot 20 was already given away, so live now holds no supplements at all. The refusal that
    // follows can come only from the mark, which clearing the inputs does not lift.
    live.roster.combatInputs[3].reset();
    EXPECT_EQ(thrownBy([&] { live.swap(*target); }), kMarked);
}

TEST(VornPartyState, swapOrdinaryExchangesTheStateButNotTheIdentities) {
    auto a = filledState(1);
    auto b = filledState(2);
    attachSupplement(*a);  // not checked, not exchanged
    const std::uint64_t aIdentity = a->ownerIdentity;
    const std::uint64_t bIdentity = b->ownerIdentity;

    a->swapOrdinary(*b);
    expectSameOrdinaryState(*a, *filledState(2));
    expectSameOrdinaryState(*b, *filledState(1));
    EXPECT_EQ(a->ownerIdentity, aIdentity);
    EXPECT_EQ(b->ownerIdentity, bIdentity);
    // The supplement stays with its roster object although the characters around it have gone to
    // the other state.
    EXPECT_TRUE(a->roster.combatInputs[12].has_value());
    EXPECT_FALSE(b->roster.combatInputs[12].has_value());
    // A second exchange shows that every swap counts on both sides: revisions go from 0 to 2, and
    // the direct field writes in filledState add nothing.
    a->swapOrdinary(*b);
    EXPECT_EQ(a->revision, 2u);
    EXPECT_EQ(b->revision, 2u);
    EXPECT_EQ(a->roster.revision, 2u);
    EXPECT_EQ(b->roster.revision, 2u);
}

TEST(VornPartyState, aWatchOverTheStateSeesAssignmentAndNotItsOwnConstruction) {
    auto state = std::make_unique<VornPartyState>();
    test::WatchProbe probe(*state);
    // Created while the probe is watching, to show that constructing another state does not
    // disturb the watched one.
    VornPartyState other;
    EXPECT_FALSE(probe.dirty());
    *state = other;
    // Both states hold default values, so an assignment is noticed even when no ordinary value
    // differs.
    EXPECT_TRUE(probe.dirty());
}

TEST(VornRoster, looksUpIdentitiesBelowThirty) {
    VornRoster roster;
    // Valid identities run from 0 to 29. The write goes through the returned reference and so
    // lands in the roster itself.
    roster.at(29).name = std::string("Last");
    EXPECT_EQ(roster.characters[29].name, "Last");
    EXPECT_EQ(thrownBy([&] { roster.at(30); }), "Vorn roster identity out of range");
    // Access through a const reference has to apply the same range check.
    const VornRoster& constant = roster;
    EXPECT_THROW(constant.at(1000), std::out_of_range);
}

TEST(VornRoster, assignmentSwapsTheCharactersAndCountsRevisions) {
    VornRoster source;
    source.characters[0].name = std::string("First");
    VornRoster target;
    target = source;
    EXPECT_EQ(target.characters[0].name, "First");
    EXPECT_EQ(target.revision, 1u);
    EXPECT_EQ(source.revision, 0u);

    VornRoster other;
    // Counts stay with their roster and do not travel with the characters: other goes from 0 to 1,
    // target from 1 to 2.
    other.swap(target);
    EXPECT_EQ(other.characters[0].name, "First");
    EXPECT_EQ(target.characters[0].name, "");
    EXPECT_EQ(other.revision, 1u);
    EXPECT_EQ(target.revision, 2u);
}

TEST(VornParty, buildsFromUpToSixValidIdentities) {
    struct Case {
        std::vector<std::uint8_t> ids;
        std::string refusal;
    };
    // An empty refusal means the list is accepted, as the empty party and the duplicate {5, 5}
    // are. Size is checked before identities: seven entries ending in the invalid 30 still report
    // the size.
    const std::vector<Case> cases = {
        {{}, ""},
        {{0, 1, 2, 3, 4, 29}, ""},
        {{5, 5}, ""},
        {{0, 1, 2, 3, 4, 5, 6}, "active party has more than six members"},
        {{0, 1, 2, 3, 4, 5, 30}, "active party has more than six members"},
        {{30}, "active party has an invalid roster identity"},
        {{1, 255}, "active party has an invalid roster identity"},
    };
    for (const Case& c : cases) {
        if (c.refusal.empty()) {
            const VornParty party = VornParty::fromRosterIds(c.ids);
            EXPECT_EQ(party.members, c.ids);
            EXPECT_TRUE(party.dismissedList.empty());
        } else {
            EXPECT_EQ(thrownBy([&] { VornParty::fromRosterIds(c.ids); }), c.refusal);
        }
    }
}

TEST(VornParty, dismissingKeepsOneMemberAndTheRemainingOrder) {
    // Position 0 exists here, so the refusal comes from the rule that a sole member cannot be
    // dismissed.
    EXPECT_EQ(thrownBy([] { VornParty::fromRosterIds({7}).dismissed(0); }), "Invalid Dismiss selection");
    EXPECT_EQ(thrownBy([] { VornParty::fromRosterIds({}).dismissed(0); }), "Invalid Dismiss selection");

    const VornParty two = VornParty::fromRosterIds({7, 8});
    // The argument is a position in the active order, not a roster identity: position 0 of {7, 8}
    // removes 7.
    EXPECT_EQ(two.dismissed(0).members, (std::vector<std::uint8_t>{8}));
    EXPECT_EQ(two.dismissed(1).members, (std::vector<std::uint8_t>{7}));
    EXPECT_EQ(thrownBy([&] { two.dismissed(2); }), "Invalid Dismiss selection");

    VornParty four = VornParty::fromRosterIds({3, 1, 4, 5});
    four.dismissedList.push_back(9);
    // Position 2 of {3, 1, 4, 5} holds 4. The others close up in order, and 4 goes behind the 9
    // already in the dismissed list.
    const VornParty three = four.dismissed(2);
    EXPECT_EQ(three.members, (std::vector<std::uint8_t>{3, 1, 5}));
    EXPECT_EQ(three.dismissedList, (std::vector<std::uint8_t>{9, 4}));
    EXPECT_EQ(four.members, (std::vector<std::uint8_t>{3, 1, 4, 5}));  // unchanged
}

TEST(VornParty, reorderingKeepsTheDismissedList) {
    VornParty party = VornParty::fromRosterIds({1, 2, 3});
    party.dismissedList.push_back(6);
    // The new order need not consist of the old members: 11 was not in the party and is accepted.
    // Identities outside the roster are still refused.
    const VornParty reordered = party.reordered({3, 1, 2, 11});
    EXPECT_EQ(reordered.members, (std::vector<std::uint8_t>{3, 1, 2, 11}));
    EXPECT_EQ(reordered.dismissedList, (std::vector<std::uint8_t>{6}));
    EXPECT_EQ(thrownBy([&] { party.reordered({40}); }), "active party has an invalid roster identity");
}

TEST(VornParty, findsMembersInTheRoster) {
    VornRoster roster;
    roster.characters[12].name = std::string("Twelve");
    VornParty party = VornParty::fromRosterIds({12, 0});
    // Two lookups follow each other: party index 0 gives identity 12, and the roster gives the
    // character in slot 12.
    EXPECT_EQ(party.member(roster, 0).name, "Twelve");
    EXPECT_EQ(thrownBy([&] { party.member(roster, 2); }), "Party index outside the active Vorn party");
    party.members[1] = 30;  // stored past the roster
    // Party index 1 is valid; it is the stored identity 30 that fails, in the roster's own check.
    // Writing to members directly goes past the check in fromRosterIds.
    EXPECT_EQ(thrownBy([&] { party.member(roster, 1); }), "Vorn roster identity out of range");
}

TEST(VornParty, theActiveOrderFillsSixLanes) {
    const VornParty party = VornParty::fromRosterIds({9, 4, 2});
    const VornPartyLanes<std::uint8_t> order = party.activeOrder();
    EXPECT_EQ(order.count, 3u);
    // Unused lanes hold 0, which is also a valid roster identity, so only the count tells them
    // apart from a real member.
    EXPECT_EQ(order.lanes, (std::array<std::uint8_t, 6>{9, 4, 2, 0, 0, 0}));
    EXPECT_EQ(order.at(2), 2);
    EXPECT_EQ(thrownBy([&] { order.at(3); }), "Inactive party lane");

    VornParty crowded = VornParty::fromRosterIds({0, 1, 2, 3, 4, 5});
    // The direct push goes past the limit in fromRosterIds, so activeOrder has to check the size
    // again.
    crowded.members.push_back(6);
    EXPECT_EQ(thrownBy([&] { crowded.activeOrder(); }), "Too many party lanes");
}

TEST(VornPartyLanes, countsAtMostSixLanes) {
    VornPartyLanes<VornCombatInputs> lanes;
    // The count starts at 0, so no lane can be reached through at() until setCount has run.
    EXPECT_EQ(thrownBy([&] { lanes.at(0); }), "Inactive party lane");
    lanes.setCount(6);
    lanes.at(5).mightPermanent = 3;
    EXPECT_EQ(lanes.lanes[5].mightPermanent, 3);
    EXPECT_EQ(thrownBy([&] { lanes.setCount(7); }), "Too many party lanes");
    // A refused count leaves the previous one in force.
    EXPECT_EQ(lanes.count, 6u);
}

}  // namespace
}  // namespace kestrin
