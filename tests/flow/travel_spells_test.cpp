// Travel spells in the journey: the sounds of travel and of spell results,
// the default Beacon written when the Beacon dialog opens, and the map work
// of a Town Portal to the other half (a detached world of that half with the
// destination's events), refused when the events come back for another map.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "flow/actions/spell_sounds.h"
#include "flow/journey/continuations.h"
#include "model/party_state.h"
#include "model/restore_guard.h"
#include "model/world.h"
#include "support/flow/item_use_town.h"
#include "support/rules/combat_journey.h"
#include "support/host/thrown_message.h"

namespace kestrin {
namespace {

using fixtures::ItemUseTown;
using fixtures::ServiceTownRegion;
using Flow = VornEncounterFlow;

// One row of inputs to vornTravelFmEffect with the effect number it must return. An empty effect
// means that the spell stays silent.
struct TravelSound {
    VornLearnedSpell spell;
    bool failed;
    bool hasDestination;
    std::uint32_t choice;
    std::optional<std::uint32_t> effect;
};

// The answer matters for spell 44: choice 1 sounds 20 even without a destination, choice 2 sounds
// 51 only with one, and choice 3 is silent. Spells 21, 69, 70 and 71 sound 51 when a destination
// is there, while 66 sounds 30 without one. In the rows with the failed flag set, the result is
// silence.
TEST(TravelSpellsTest, travelSoundsFollowTheSpellItsAnswerAndTheDestination) {
    const TravelSound cases[] = {
        {44, false, false, 1, 20}, {44, false, true, 2, 51},  {44, false, false, 2, std::nullopt},
        {44, false, true, 3, std::nullopt}, {44, true, true, 1, std::nullopt}, {21, false, true, 0, 51},
        {40, false, false, 0, std::nullopt}, {69, false, true, 5, 51}, {70, false, true, 0, 51},
        {71, false, true, 2, 51}, {71, true, true, 2, std::nullopt}, {66, false, false, 0, 30},
        {66, true, false, 0, std::nullopt}, {42, false, true, 0, std::nullopt},
    };
    for (const TravelSound& c : cases) {
        // The conversion to int makes the trace print the spell as a number even if its type is as
        // narrow as a character.
        SCOPED_TRACE(testing::Message() << "spell " << int{c.spell} << " choice " << c.choice);
        EXPECT_EQ(vornTravelFmEffect(c.spell, c.failed, c.hasDestination, c.choice), c.effect);
    }
}

// A failed and a cancelled cast are separate flags because a spell can still sound after either:
// 55 expects 20 in both rows.
struct ResultSound {
    VornLearnedSpell spell;
    bool failed;
    bool cancelled;
    std::optional<std::uint32_t> effect;
};

// Success alone does not decide the sound. Spell 42 gives 39 when it works and nothing when it
// fails, while spells 0 and 2 are silent even on success.
TEST(TravelSpellsTest, resultSoundsFollowTheSpellTables) {
    const ResultSound cases[] = {
        {55, true, false, 20}, {55, false, true, 20}, {42, false, false, 39}, {42, true, false, std::nullopt},
        {1, false, false, 30},  {64, false, false, 30}, {7, false, true, std::nullopt}, {4, false, false, 20},
        {75, false, false, 20}, {0, false, false, std::nullopt}, {2, false, false, std::nullopt},
    };
    for (const ResultSound& c : cases) {
        SCOPED_TRACE(testing::Message() << "spell " << int{c.spell});
        EXPECT_EQ(vornSpellResultFmEffect(c.spell, c.failed, c.cancelled), c.effect);
    }
}

// A starting camera with the beacon that a caster without one must receive there. The last byte
// tells the halves apart: 0 for the first, 1 for the second.
struct TravelBeacon {
    const char* name;
    VornCamera at;
    std::array<std::uint8_t, 4> beacon;  // map, x, y, side
};

// Writing the default changes the character and replaces the guard, yet must leave both generation
// counters alone. A moved generation would mean that the dialog opened just before could no longer
// be answered with its own Ticket.
TEST(TravelSpellsTest, aCasterWithoutABeaconGetsTheDefaultOfTheCurrentHalfWithoutANewGeneration) {
    const TravelBeacon cases[] = {
        {"first half", ServiceTownRegion::hollinTownCamera(), {28, 18, 4, 0}},
        {"second half", ServiceTownRegion::umbraneTownCamera(), {29, 25, 21, 1}},
    };
    for (const TravelBeacon& c : cases) {
        SCOPED_TRACE(c.name);
        ItemUseTown town(c.at);
        const std::uint64_t generation = town.flow.flowGeneration;
        const std::uint64_t worldGeneration = town.journey.world->session.worldGeneration;
        const Flow::Ticket before = town.flow.ticket();
        // Only the address is kept, to be compared after the call. It must not be dereferenced
        // then, since the flow holds another guard by that time.
        const VornRestoreGuard* oldGuard = town.flow.guard.get();
        ASSERT_TRUE(town.flow.initializeBeacon(2));
        const VornCharacter& caster = town.journey.party.roster.at(2);
        // The four bytes are gathered in the order of the table: map, x, y, side.
        EXPECT_EQ((std::array<std::uint8_t, 4>{caster.beaconMap.get(), caster.beaconX.get(), caster.beaconY.get(),
                                               caster.beaconSide.get()}),
                  c.beacon);
        EXPECT_NE(town.flow.guard.get(), oldGuard);
        EXPECT_EQ(town.flow.flowGeneration, generation);
        EXPECT_EQ(town.journey.world->session.worldGeneration, worldGeneration);
        EXPECT_TRUE(town.flow.current(before));  // the dialog's Ticket stays good
    }
}

// The call still returns true when there is nothing to write, so success does not mean that a
// beacon was changed. The unchanged guard pointer is what shows that nothing was published.
TEST(TravelSpellsTest, aCasterWhoHasABeaconKeepsIt) {
    ItemUseTown town;
    VornCharacter& caster = town.journey.party.roster.at(2);
    caster.beaconMap = 30;
    caster.beaconX = 7;
    caster.beaconY = 8;
    caster.beaconSide = 0;
    town.settle();
    // Read after settle(), so that the comparison covers initializeBeacon alone and not the edits
    // made to the roster above.
    const VornRestoreGuard* oldGuard = town.flow.guard.get();
    ASSERT_TRUE(town.flow.initializeBeacon(2));
    EXPECT_EQ(caster.beaconMap.get(), 30);
    EXPECT_EQ(caster.beaconX.get(), 7);
    EXPECT_EQ(town.flow.guard.get(), oldGuard);
}

constexpr VornLearnedSpell kTravelTownPortal = 71;

TEST(TravelSpellsTest, aTownPortalItemToTheOtherHalfPublishesThatHalfWithTheDestinationsEvents) {
    // The journey starts in the second half, so the destination in the first half forces a change
    // of world and not just of camera.
    ItemUseTown town(ServiceTownRegion::umbranePortalCamera(), ServiceTownRegion::portalRegion());
    ASSERT_EQ(town.journey.world->pendingSide.get(), VornSide::Umbrane);
    town.give(0, 0, ItemUseTown::powerFor(kTravelTownPortal), 3);
    // Emptied after the setup, so that effects() lists just what the use of the item sounds.
    town.journey.sounds.clear();
    const std::optional<std::uint64_t> id = town.begin(0, 0, 1);
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(town.journey.camera.map, ServiceTownRegion::kStartCity);
    EXPECT_EQ(town.journey.world->pendingSide.get(), VornSide::Hollin);
    EXPECT_EQ(town.flow.eventFile.identity, ServiceTownRegion::kStartCity);
    // The map has already changed here, but the item use is still open and has to be ended by its
    // id before the journey goes on.
    EXPECT_EQ(town.flow.journeyPhase(), Flow::kItemUsePhase);
    EXPECT_EQ(town.effects(), std::vector<std::uint64_t>{51});
    EXPECT_TRUE(town.flow.current(town.flow.ticket()));
    EXPECT_FALSE(town.flow.itemUseNeedsTarget());
    ASSERT_TRUE(town.flow.abandonItemUse(town.flow.ticket(), *id, town.key()));
    EXPECT_EQ(town.effects(), std::vector<std::uint64_t>{51});  // sounded once, at the start
    // Running the rest of the use must not carry the party back or move it a second time.
    ASSERT_TRUE(town.serviceUntilDone());
    EXPECT_EQ(town.journey.camera.map, ServiceTownRegion::kStartCity);
}

TEST(TravelSpellsTest, travelEventsOfAnotherMapStopTheJourneyWithNothingMoved) {
    ItemUseTown town(ServiceTownRegion::umbranePortalCamera(), ServiceTownRegion::portalRegion());
    town.give(0, 0, ItemUseTown::powerFor(kTravelTownPortal), 3);
    const auto files = std::make_shared<const fixtures::SyntheticRegion>(town.journey.files.region);
    // The provider ignores the map it is asked for and answers with the first town's events. The
    // portal leads to kStartCity, so the identities differ. It captures its own shared copy of the
    // region and does not depend on the journey's.
    town.flow.eventFileProvider = [files](VornMapIdentity) { return files->events(ServiceTownRegion::kHollinTown); };
    const VornCamera before = town.journey.camera;
    EXPECT_EQ(test::thrownBy([&] { town.begin(0, 0, 1); }), "Travel Events identity changed");
    EXPECT_EQ(town.journey.camera, before);
    EXPECT_EQ(town.journey.world->pendingSide.get(), VornSide::Umbrane);
    // The item still has the state of 3 it was given, so the refusal came before anything was
    // spent.
    EXPECT_EQ(town.member(0).miscellaneous[0].state.get(), 3);
    EXPECT_TRUE(town.flow.failed);
}

// The cleric (position 1) of a journey on the portal map knows Town Portal;
// a cast is open with its frame authorised.
struct TravelCast {
    // Member 1 is made a caster first and settled, because beginCasting works on that state. The
    // frame authorised here must be the same one that confirm() hands over. A failed start throws,
    // since a fatal gtest assertion cannot be used in a constructor.
    TravelCast() : town(ServiceTownRegion::umbranePortalCamera(), ServiceTownRegion::portalRegion()) {
        fixtures::makeCasterCharacter(town.member(1), {VornCharacterClass::Cleric, 5, {kTravelTownPortal}, 100});
        town.settle();
        if (!town.flow.beginCasting(town.flow.ticket())) {
            throw std::runtime_error("the cast did not open");
        }
        town.flow.authorizeCastingFrame(town.flow.ticket(), 1, frame);
    }

    bool confirm(std::uint32_t choice) {
        // confirmCasting takes a slot and not a spell number, so 71 is first looked up among the
        // Clerical spells.
        const std::uint64_t slot =
            VornLearnedSpellRules::slotForSpell(VornSpellCategory::Clerical, kTravelTownPortal).value();
        return town.flow.confirmCasting(town.flow.ticket(), 1, slot, 1, frame, choice);
    }

    ItemUseTown town;
    // Initialised before the constructor body runs, and kept for the whole cast because
    // authorisation and confirmation share this one object.
    std::shared_ptr<const IndexedFrame> frame = std::make_shared<const IndexedFrame>(IndexedFrame(320, 200));
};

// The map work belongs to the same publication as the costs, so no state exists in which the
// points are spent and the party has not moved.
TEST(TravelSpellsTest, aTownPortalCastToTheOtherHalfPublishesThatHalfInTheSpendingStep) {
    TravelCast cast;
    ItemUseTown& town = cast.town;
    ASSERT_EQ(town.journey.world->pendingSide.get(), VornSide::Umbrane);
    const std::uint32_t gems = town.gems();
    // The baseline for the single step: costs and travel published separately would raise the
    // generation by more than one.
    const std::uint64_t generation = town.flow.flowGeneration;
    town.journey.sounds.clear();
    ASSERT_TRUE(cast.confirm(1));
    // One step: the costs, the first half's world, its events and the camera.
    EXPECT_EQ(town.flow.flowGeneration, generation + 1);
    EXPECT_TRUE(town.flow.casting->costsSpent);
    EXPECT_LT(town.member(1).currentSp.get(), 100);
    // Equality is allowed because a spell may cost no gems; the spell points below 100 are what
    // prove the spending.
    EXPECT_LE(town.gems(), gems);
    EXPECT_EQ(town.journey.camera.map, ServiceTownRegion::kStartCity);
    EXPECT_EQ(town.journey.world->pendingSide.get(), VornSide::Hollin);
    EXPECT_EQ(town.flow.eventFile.identity, ServiceTownRegion::kStartCity);
    EXPECT_EQ(town.effects(), std::vector<std::uint64_t>{51});
    EXPECT_TRUE(town.flow.guard->current());

    ASSERT_TRUE(town.flow.publishAwaken(town.flow.ticket()));
    EXPECT_FALSE(town.flow.casting->spellFailed);
    // Each pulse advances the clock by 110 ms, 2,200 ms at most. The bound makes a cast that never
    // closes fail the check below instead of hanging the test.
    for (int pulse = 0; pulse < 20 && town.flow.casting; ++pulse) {
        town.journey.milliseconds += 110;
        town.flow.idle(std::nullopt);
    }
    EXPECT_FALSE(town.flow.casting);
    EXPECT_EQ(town.flow.journeyPhase(), Flow::kStepPendingPhase);
    EXPECT_EQ(town.journey.camera.map, ServiceTownRegion::kStartCity);
    EXPECT_EQ(town.effects(), std::vector<std::uint64_t>{51});  // sounded at the confirmation only
}

TEST(TravelSpellsTest, aTownPortalCastWhoseEventsComeBackForAnotherMapSpendsNothing) {
    TravelCast cast;
    ItemUseTown& town = cast.town;
    const auto files = std::make_shared<const fixtures::SyntheticRegion>(town.journey.files.region);
    town.flow.eventFileProvider = [files](VornMapIdentity) { return files->events(ServiceTownRegion::kHollinTown); };
    const VornCamera before = town.journey.camera;
    const std::uint32_t gems = town.gems();
    // The exception leaves confirm() before the costs are published, so points, gems, camera,
    // world and event file must all read as before. The flow is marked failed, but may not stay
    // busy.
    EXPECT_EQ(test::thrownBy([&] { cast.confirm(1); }), "Travel Events identity changed");
    EXPECT_TRUE(town.flow.failed);
    EXPECT_FALSE(town.flow.busy);
    EXPECT_EQ(town.journey.camera, before);
    EXPECT_EQ(town.journey.world->pendingSide.get(), VornSide::Umbrane);
    EXPECT_EQ(town.flow.eventFile.identity, ServiceTownRegion::kUmbranePortal);
    EXPECT_EQ(town.member(1).currentSp.get(), 100);
    EXPECT_EQ(town.gems(), gems);
}

TEST(TravelSpellsTest, aTravelThatStaysOnTheMapNeedsNoMapWork) {
    ItemUseTown town;
    VornSpellTravel travel;
    EXPECT_EQ(town.flow.prepareSpellMap(travel).world, nullptr);  // no destination
    // A destination on the town's own map changes the position only, so no detached world is
    // prepared and the pointer stays null.
    travel.destination = VornCamera{ServiceTownRegion::kHollinTown, 5, 7, VornDirection::North};
    travel.pendingSide = 0;
    EXPECT_EQ(town.flow.prepareSpellMap(travel).world, nullptr);
}

}  // namespace
}  // namespace kestrin
