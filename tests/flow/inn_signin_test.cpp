// The Inn over real journeys in the service towns: the Tavern's Sign In on
// Umbrane map 37 (its Inn cell is (9, 4) facing south), the refusal on
// Umbrane map 30 (an Inn town on the first half only), the roster edits at
// the Inn, leaving it and the return to the town map with the pending
// treasure's money dropped.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "flow/journey/continuations.h"
#include "model/party_state.h"
#include "model/restore_guard.h"
#include "model/world.h"
#include "saves/inn_door.h"
#include "support/flow/service_town.h"
#include "support/host/thrown_message.h"

namespace kestrin {
namespace {

using fixtures::ServiceTown;
using fixtures::ServiceTownRegion;
using InnVisit = VornEncounterFlow::SmithContinuation;

// The first roster slot outside the service party.
constexpr std::uint8_t kInnBench = 6;

// Opens and admits a Tavern visit where `town` stands.
void innTavern(ServiceTown& town) {
    town.openEvent();
    ASSERT_TRUE(town.flow.beginSmith([] {}, InnVisit::kTavern));
    std::uint64_t revision = 0;
    ASSERT_TRUE(town.flow.serviceSmithPreparation(revision));
}

// Signs in (calling again while the day service asks for it), leaves the
// Tavern visit and ends the map event that opened it: the party is at the
// Inn with nothing else at work.
void innLodged(ServiceTown& town) {
    innTavern(town);
    while (!town.flow.signIn()) {
    }
    while (!town.flow.departSmith()) {
    }
    town.flow.endJourneyEvent();
}

TEST(VornInnSignIn, signInMovesThePartyToTheInnCellAndLodgesTheActiveMembers) {
    ServiceTown town(ServiceTownRegion::umbraneTownCamera());
    innTavern(town);
    const VornGameplayContext before = *town.journey.party.gameplayContext;
    const VornCharacter bench = town.journey.party.roster.at(kInnBench);
    const std::uint64_t worldGeneration = town.journey.world->session.worldGeneration;
    const std::uint64_t flowGeneration = town.flow.flowGeneration;
    const std::uint32_t phase = town.journey.world->session.journeyPhase;

    EXPECT_TRUE(town.flow.signIn());
    const VornCamera& camera = town.journey.camera;
    EXPECT_EQ(camera.map, ServiceTownRegion::kUmbraneTown);
    EXPECT_EQ(camera.x, 9);
    EXPECT_EQ(camera.y, 4);
    EXPECT_EQ(camera.facing, VornDirection::South);
    EXPECT_TRUE(town.journey.party.innSignedIn);
    for (std::uint8_t slot = 0; slot < 6; ++slot) {
        EXPECT_EQ(town.journey.party.roster.at(slot).lodgingSide, 1) << int(slot);
        EXPECT_EQ(town.journey.party.roster.at(slot).lodgingMap, 37) << int(slot);
    }
    EXPECT_EQ(town.journey.party.roster.at(kInnBench), bench);
    EXPECT_EQ(town.journey.party.gameplayContext->day, (before.day + 1) % 100);
    EXPECT_TRUE(town.flow.smith->departed);
    EXPECT_EQ(town.journey.world->session.worldGeneration, worldGeneration + 1);
    EXPECT_EQ(town.flow.flowGeneration, flowGeneration + 1);
    EXPECT_EQ(town.journey.world->session.journeyPhase, phase);
    EXPECT_TRUE(town.flow.guard->current());

    EXPECT_EQ(test::thrownBy([&] { town.flow.signIn(); }), "Sign In authority unavailable");
    // The departure that follows only publishes the arrival.
    EXPECT_TRUE(town.flow.departSmith());
    EXPECT_EQ(town.journey.party.gameplayContext->day, (before.day + 1) % 100);
    EXPECT_TRUE(vornAtInnDoor(town.journey.camera));
}

TEST(VornInnSignIn, signInOutsideAnInnTownPublishesNothing) {
    ServiceTown town(ServiceTownRegion::umbraneOutpostCamera());
    innTavern(town);
    const VornCamera camera = town.journey.camera;
    const VornGameplayContext context = *town.journey.party.gameplayContext;
    const std::uint64_t flowGeneration = town.flow.flowGeneration;
    EXPECT_EQ(test::thrownBy([&] { town.flow.signIn(); }), "Sign In outside a known tavern");
    EXPECT_TRUE(town.journey.camera == camera);
    EXPECT_TRUE(*town.journey.party.gameplayContext == context);
    EXPECT_FALSE(town.journey.party.innSignedIn);
    EXPECT_FALSE(town.flow.smith->departed);
    EXPECT_EQ(town.flow.flowGeneration, flowGeneration);
    EXPECT_FALSE(town.flow.busy);
    EXPECT_TRUE(town.flow.guard->current());
}

TEST(VornInnSignIn, signInNeedsATavernVisit) {
    ServiceTown town(ServiceTownRegion::umbraneTownCamera());
    EXPECT_EQ(test::thrownBy([&] { town.flow.signIn(); }), "Sign In authority unavailable");
    town.openEvent();
    ASSERT_TRUE(town.flow.beginSmith([] {}, InnVisit::kSmith));
    std::uint64_t revision = 0;
    ASSERT_TRUE(town.flow.serviceSmithPreparation(revision));
    EXPECT_EQ(test::thrownBy([&] { town.flow.signIn(); }), "Sign In authority unavailable");
}

TEST(VornInnSignIn, rosterEditsAtTheInn) {
    ServiceTown town(ServiceTownRegion::umbraneTownCamera());
    const VornEncounterFlow::Ticket early = town.flow.ticket();
    EXPECT_FALSE(town.flow.innMembership(early, {0, 1, 2}));  // not at the Inn
    innLodged(town);
    EXPECT_FALSE(town.flow.innMembership(early, {0, 1, 2}));  // stale Ticket

    town.flow.presentedResult.impact = 5;
    EXPECT_TRUE(town.flow.innMembership(town.flow.ticket(), {2, 0, 1}));
    EXPECT_EQ(town.journey.party.party.members, (std::vector<std::uint8_t>{2, 0, 1}));
    EXPECT_EQ(town.journey.party.headerMemberCount, 3);
    EXPECT_EQ(town.journey.party.headerMemberCountMirror, 3);
    EXPECT_EQ(town.flow.presentedResult, VornCombatResult{});
    EXPECT_TRUE(town.flow.guard->current());

    // A new character into a free slot and the party; identity 24 is never
    // the Inn's.
    VornCharacter recruit = vornDeletedCharacter(kInnBench);
    recruit.name = "Recruit";
    recruit.levelPermanent = 1;
    EXPECT_TRUE(town.flow.innRecord(town.flow.ticket(), recruit, vornDeletedCombatInputs(), {2, 0, 1, kInnBench}));
    EXPECT_EQ(town.journey.party.roster.at(kInnBench).name.get(), "Recruit");
    EXPECT_EQ(town.journey.party.headerMemberCount, 4);
    VornCharacter outsider = vornDeletedCharacter(24);
    const std::uint64_t flowGeneration = town.flow.flowGeneration;
    EXPECT_FALSE(town.flow.innRecord(town.flow.ticket(), outsider, vornDeletedCombatInputs(), {2, 0, 1}));
    EXPECT_EQ(town.flow.flowGeneration, flowGeneration);
    EXPECT_EQ(town.journey.party.party.members.size(), 4u);
}

TEST(VornInnSignIn, leavingAndReturningDropsThePendingMoney) {
    ServiceTown town(ServiceTownRegion::umbraneTownCamera());
    innLodged(town);
    EXPECT_EQ(test::thrownBy([&] { town.flow.innReturn(); }), "Inn return unavailable");

    VornTreasureStagingState& pending = *town.journey.world->activeStaging;
    VornItem sword;
    sword.id = 7;
    pending.staging.gold = 300;
    pending.staging.gems = 4;
    pending.staging.insert(VornRewardCategory::Weapons, sword);
    pending.staging.recipient = 2;
    town.settle();
    const std::uint64_t revision = pending.revision;
    const VornTreasureStaging::Slots items = pending.staging.weapons;

    town.flow.innLeaving();
    EXPECT_FALSE(town.journey.party.innSignedIn);
    town.flow.innReturn();
    EXPECT_EQ(pending.staging.gold, 0u);
    EXPECT_EQ(pending.staging.gems, 0u);
    EXPECT_FALSE(pending.staging.ready);
    EXPECT_EQ(pending.staging.recipient, 2);
    EXPECT_EQ(pending.staging.weapons, items);
    EXPECT_EQ(pending.revision, revision + 1);
    EXPECT_EQ(town.journey.camera.x, 9);
    EXPECT_EQ(town.flow.eventFile.identity, ServiceTownRegion::kUmbraneTown);
    EXPECT_TRUE(town.flow.guard->current());
}

TEST(VornInnSignIn, anEmptyPartyCannotLeaveAndTheReturnNeedsTheTownsOwnEvents) {
    ServiceTown town(ServiceTownRegion::umbraneTownCamera());
    EXPECT_EQ(test::thrownBy([&] { town.flow.innLeaving(); }), "Inn Exit unavailable");  // not at the Inn
    innLodged(town);
    ASSERT_TRUE(town.flow.innMembership(town.flow.ticket(), {}));
    EXPECT_EQ(test::thrownBy([&] { town.flow.innLeaving(); }), "Inn Exit unavailable");
    ASSERT_TRUE(town.flow.innMembership(town.flow.ticket(), {0}));
    town.flow.innLeaving();

    // A provider that answers with another map's events is refused before
    // anything is published.
    const VornEncounterFlow::EventFileProvider provider = town.flow.eventFileProvider;
    town.flow.eventFileProvider = [provider](VornMapIdentity) {
        return provider(ServiceTownRegion::kHollinTown);
    };
    const std::uint64_t flowGeneration = town.flow.flowGeneration;
    EXPECT_EQ(test::thrownBy([&] { town.flow.innReturn(); }), "Inn return Events identity changed");
    EXPECT_EQ(town.flow.flowGeneration, flowGeneration);
    EXPECT_EQ(town.flow.eventFile.identity, ServiceTownRegion::kUmbraneTown);
}

}  // namespace
}  // namespace kestrin
