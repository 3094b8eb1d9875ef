// The Rest action over a real journey in the start town: the refusal scroll,
// the danger question, the long sleep under shelter, the food shared out at
// waking, the dream's steps and samples, and the party found unable to go on.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "flow/journey/continuations.h"
#include "flow/journey/encounter_flow.h"
#include "model/party_state.h"
#include "model/restore_guard.h"
#include "model/world.h"
#include "rules/combat_random.h"
#include "support/flow/journey_setup.h"
#include "support/host/thrown_message.h"

namespace kestrin {
namespace {

using fixtures::FlowJourney;
using fixtures::JourneyStart;
using fixtures::SyntheticRegion;
using Rest = VornEncounterFlow::RestContinuation;

// On the nanosecond scale the fixture uses for lastFineTime these are half a second and nine
// tenths of a second. Neither may be zero, because beginRest refuses a provider that reports a
// zero length.
constexpr std::array<std::uint64_t, 2> kRestSamples{500'000'000, 900'000'000};

// One member of the resting party: a condition (16 for none) and whether
// every sheet attribute is healthy.
struct RestMember {
    // restRegion writes a condition only for an index below 16, so this default leaves the
    // record's conditions untouched.
    std::uint8_t condition = 16;
    // False gives the member zero in all seven attributes, which is enough to make beginRest stop
    // at the danger question (stage 0) and not go straight to sleep.
    bool healthy = true;
};

using RestParty = std::vector<RestMember>;

// A journey with a chosen party, food and start, plus the steps the tests share: publish changes
// state between steps, begin starts a rest, and drive plays the part of the host's clock and
// screen until the rest ends or wants an answer.
struct RestTown {
    explicit RestTown(const std::vector<RestMember>& members, std::uint16_t food = 20,
                      JourneyStart start = JourneyStart::NewGame, bool monsters = true)
        : journey(start, restRegion(members, food, monsters)), flow(journey.build()) {
        // Each test starts from the idle phase, so a phase asserted later is one that the rest
        // itself published.
        flow.publishPhase(VornEncounterFlow::kIdlePhase);
    }

    // Static because it runs in the constructor's initialiser list, where the region is needed to
    // construct journey and no member exists yet.
    static SyntheticRegion restRegion(const std::vector<RestMember>& members, std::uint16_t food, bool monsters) {
        SyntheticRegion region;
        if (!monsters) {
            // Every monster on the island across the water: nothing comes near.
            for (fixtures::MobPlacement& monster : region.regionMob.monsters) {
                monster.x = 15;
                monster.y = 15;
            }
        }
        // Slots after the given members keep 0xFF, so only the slots written below name a roster
        // record.
        region.party.members.fill(0xFF);
        for (std::size_t i = 0; i < members.size(); ++i) {
            fixtures::ChrRecord& record = region.roster.records[i];
            // 60 and 0 are the two ends the tests need: two members with 60 fall asleep without a
            // question, while one member with 0 brings the question up.
            const std::uint8_t attribute = members[i].healthy ? 60 : 0;
            record.mightPermanent = record.intellectPermanent = record.personalityPermanent = attribute;
            record.endurancePermanent = record.speedPermanent = record.accuracyPermanent = attribute;
            record.luckPermanent = attribute;
            // One hit point is the baseline for the ration test, where any value above 1 after
            // waking shows that the member recovered.
            record.currentHp = 1;
            if (members[i].condition < 16) {
                record.conditions[members[i].condition] = 1;
            }
            // The roster id equals the party position, which lets member() and asleep() take the
            // index used in the tests' member lists.
            region.party.members[i] = static_cast<std::uint8_t>(i);
        }
        // The count and its mirror are written together so that the two fields agree.
        region.party.memberCount = region.party.memberCountMirror = static_cast<std::uint8_t>(members.size());
        region.party.food = food;
        return region;
    }

    // Changes the live owners outside any step, the guard following them.
    void publish(const std::function<void()>& change) {
        change();
        // The guard is built only after the change has run, so it is made from the owners as they
        // now stand. Built earlier, it would not have been constructed from the changed state.
        flow.guard = std::make_shared<VornRestoreGuard>(*journey.world, journey.party, journey.camera,
                                                         journey.flags);
        flow.guard->adoptJourneyCoordination();
    }

    // Supplies providers that pass beginRest's checks, a 320 by 200 image and two nonzero lengths,
    // and hands back its answer. That answer is false when a plain rest is asked for while a cast
    // is pending.
    bool begin(bool shelter = false) {
        return flow.beginRest([] { return IndexedFrame(320, 200); }, [] { return kRestSamples; }, shelter);
    }

    // A finished Super Shelter cast waiting for its rest, as the cast leaves it.
    void shelterCast() {
        publish([this] {
            flow.casting = std::make_unique<VornEncounterFlow::CastingContinuation>();
            flow.casting->shelterRest = true;
            // The id of the held work stays on the cast. A shelter rest sets it to zero when it
            // begins and the answered waking scroll puts a nonzero id back, so the tests read it
            // to see who has the work.
            flow.casting->workId = flow.boundary.hold(VornCombatBoundary::Work::Casting);
        });
    }

    // Presents every published frame and lets time pass until the rest asks
    // the player again; the number of steps taken.
    int drive(int limit = 2000) {
        int steps = 0;
        // Stages 0, 1 and 6 wait for the player, and serviceRest cannot move them on, so the loop
        // has to stop there. It also stops when the rest is gone, as after contact with monsters.
        while (flow.rest && flow.rest->stage != 0 && flow.rest->stage != 1 && flow.rest->stage != 6 &&
               steps < limit) {
            // Set by hand in place of a real presentation. Without it the rest would stand still,
            // since an unpresented frame holds back the next step.
            flow.rest->presented = true;
            // Two timer ticks at 18.2065 Hz last about 110 ms, so a step of 300 ms carries the
            // clock past a deadline of that length.
            journey.milliseconds += 300;
            // The fine clock counts nanoseconds and must move together with the millisecond clock:
            // 300 ms becomes 300,000,000.
            flow.lastFineTime = journey.milliseconds * 1'000'000ULL;
            // Only a true answer is counted, so both the result and the limit measure advances of
            // the rest and not calls.
            if (flow.serviceRest()) {
                ++steps;
            }
        }
        return steps;
    }

    // A year counts as 100 days and a day as 1440 minutes, and the year is part of the sum, so a
    // difference holds across midnight or a new year. In the same year, day 4 at minute 1380 gives
    // 7140 and day 5 at minute 420 gives 7620, which is 480 apart.
    std::uint32_t minutesSinceYearStart() const {
        const VornGameplayContext& context = *journey.party.gameplayContext;
        return (static_cast<std::uint32_t>(context.year) * 100u + context.day) * 1440u + context.minutes;
    }
    const VornCharacter& member(std::uint8_t id) const { return journey.party.roster.at(id); }
    // Index 8 is the condition that the rest sets on the sleepers and clears at waking. Any
    // nonzero value counts as asleep.
    bool asleep(std::uint8_t id) const { return member(id).conditions[8] != 0; }

    // Must stay declared before flow: members are initialised in declaration order, and flow is
    // bound to what journey.build() returns.
    FlowJourney journey;
    VornEncounterFlow& flow;
};

// Raising bit 0x40 on the party's own cell sends beginRest to stage 1. begin still returns true
// there, because a scroll was opened even though nobody sleeps.
TEST(RestTest, TheNoRestBitShowsTheRefusalAndNoTimePasses) {
    RestTown town(RestParty{{}, {}});
    town.publish([&town] {
        auto cell = town.journey.world->sampleCell(town.journey.camera.map, town.journey.camera.x,
                                                   town.journey.camera.y);
        ASSERT_TRUE(cell.has_value());
        // sampleCell gives a const view, so the cast is what lets the test write to the cell.
        // Doing it inside publish means the new guard is built with the bit already set.
        const_cast<VornMapCell*>(cell->cell)->rawFlags |= 0x40;
    });
    const std::uint32_t before = town.minutesSinceYearStart();
    ASSERT_TRUE(town.begin());
    ASSERT_TRUE(town.flow.rest);
    EXPECT_EQ(town.flow.rest->stage, 1u);
    EXPECT_TRUE(town.flow.rest->refusal.empty());
    EXPECT_FALSE(town.asleep(0));
    EXPECT_FALSE(town.flow.serviceRest());  // the scroll waits for the player
    EXPECT_FALSE(town.flow.respondRest(YesAction{}));  // not yet presented
    town.flow.rest->presented = true;
    // A key that means neither yes nor no is enough to close the refusal scroll, unlike the danger
    // question, which ignores such a key.
    ASSERT_TRUE(town.flow.respondRest(DialogKeyAction{'x'}));
    EXPECT_FALSE(town.flow.rest);
    EXPECT_EQ(town.minutesSinceYearStart(), before);
    EXPECT_EQ(town.flow.journeyPhase(), VornEncounterFlow::kFrameHoldPhase);
}

// The party, food and calendar are copied by value before the answer, so the comparisons
// afterwards are with the old state and not with references to the live one.
TEST(RestTest, TheDangerQuestionAnswersNoWithOnlyThePhaseChanged) {
    RestTown town(RestParty{{}, {16, false}});
    ASSERT_TRUE(town.begin());
    ASSERT_EQ(town.flow.rest->stage, 0u);
    EXPECT_FALSE(town.asleep(0));
    town.flow.rest->presented = true;
    const VornCharacter first = town.member(0);
    const std::uint16_t food = town.journey.party.food.get();
    const VornGameplayContext context = *town.journey.party.gameplayContext;
    // An unrelated key is refused and leaves the question standing, so the No that follows still
    // has a rest to end.
    EXPECT_FALSE(town.flow.respondRest(DialogKeyAction{'q'}));  // no answer
    ASSERT_TRUE(town.flow.respondRest(NoAction{}));
    EXPECT_FALSE(town.flow.rest);
    EXPECT_EQ(town.member(0), first);
    EXPECT_EQ(town.journey.party.food.get(), food);
    EXPECT_EQ(*town.journey.party.gameplayContext, context);
    EXPECT_EQ(town.flow.journeyPhase(), VornEncounterFlow::kFrameHoldPhase);
}

// The letter y does the work of YesAction here. The members fall asleep on the answer itself,
// before any time passes.
TEST(RestTest, YesToTheDangerQuestionPutsEveryoneToSleep) {
    RestTown town(RestParty{{}, {16, false}});
    ASSERT_TRUE(town.begin());
    town.flow.rest->presented = true;
    ASSERT_TRUE(town.flow.respondRest(DialogKeyAction{'y'}));
    ASSERT_TRUE(town.flow.rest);
    EXPECT_EQ(town.flow.rest->stage, 2u);
    EXPECT_TRUE(town.asleep(0));
    EXPECT_TRUE(town.asleep(1));
    // The answer clears the flag, so the first sleeping frame has to be shown before the rest can
    // take its next step.
    EXPECT_FALSE(town.flow.rest->presented);
}

// Follows the cast's work through the rest: the cast holds it at first, the rest takes it over at
// begin, and the answer at stage 6 returns it together with the casting phase.
TEST(RestTest, AShelterRestSleepsFourHundredEightyMinutesAndGivesTheCastItsWorkBack) {
    RestTown town(RestParty{{}, {}});
    town.shelterCast();
    const std::uint32_t before = town.minutesSinceYearStart();
    // The refusal is a plain false and not an exception, and the pending cast survives it, so the
    // shelter rest can begin on the next line.
    EXPECT_FALSE(town.begin(false));  // a plain rest waits for the pending cast
    ASSERT_TRUE(town.begin(true));
    // The shelter rest enters the long sleep at once and skips the waiting pulses of stage 2.
    EXPECT_EQ(town.flow.rest->stage, 3u);
    EXPECT_EQ(town.flow.casting->workId, 0u);
    EXPECT_TRUE(town.asleep(0));
    town.drive();
    ASSERT_TRUE(town.flow.rest);
    ASSERT_EQ(town.flow.rest->stage, 6u);
    EXPECT_EQ(town.minutesSinceYearStart() - before, 480u);
    EXPECT_FALSE(town.asleep(0));
    EXPECT_TRUE(town.journey.party.gameplayContext->rested.get());
    town.flow.rest->presented = true;
    ASSERT_TRUE(town.flow.respondRest(YesAction{}));
    EXPECT_FALSE(town.flow.rest);
    EXPECT_NE(town.flow.casting->workId, 0u);
    EXPECT_FALSE(town.flow.casting->shelterRest);
    EXPECT_EQ(town.flow.journeyPhase(), VornEncounterFlow::kCastingPhase);
}

// The ten pulses take one minute each, so the long sleep has to add the remaining 470 minutes to
// reach 480.
TEST(RestTest, APlainRestIndoorsSleepsTenOneMinutePulsesThenTheRestOfEightHours) {
    RestTown town(RestParty{{}, {}});
    const std::uint32_t before = town.minutesSinceYearStart();
    ASSERT_TRUE(town.begin());
    ASSERT_EQ(town.flow.rest->stage, 2u);
    while (town.flow.rest && town.flow.rest->stage == 2u) {
        town.flow.rest->presented = true;
        town.journey.milliseconds += 300;
        town.flow.serviceRest();
    }
    ASSERT_TRUE(town.flow.rest);
    EXPECT_EQ(town.flow.rest->pulses, 10u);
    EXPECT_EQ(town.minutesSinceYearStart() - before, 10u);
    EXPECT_TRUE(town.asleep(1));
    town.drive();
    ASSERT_EQ(town.flow.rest->stage, 6u);
    EXPECT_EQ(town.minutesSinceYearStart() - before, 480u);
}

// The region is an outdoor map: ten waiting pulses of ten minutes each, then
// 380 minutes of sleep, eight hours in all, with no monster near.
TEST(RestTest, APlainRestOutdoorsSleepsTenTenMinutePulsesThenThreeHundredEighty) {
    // The developer start places the party on the region map, which the next line asserts, and the
    // last argument moves the monsters away so that no contact can cut the pulses short.
    RestTown town(RestParty{{}, {}}, 20, JourneyStart::DeveloperJourney, false);
    ASSERT_EQ(town.journey.camera.map, SyntheticRegion::kRegion);
    const std::uint32_t before = town.minutesSinceYearStart();
    ASSERT_TRUE(town.begin());
    ASSERT_EQ(town.flow.rest->stage, 2u);
    std::vector<std::uint32_t> pulseMinutes;  // the time each pulse took
    std::uint32_t pulseStart = before;
    for (int step = 0; step < 100 && town.flow.rest && town.flow.rest->stage == 2u; ++step) {
        // A service call need not complete a pulse, so the count before and after decides whether
        // a duration is recorded. Each pulse is measured from the end of the one before it.
        const std::uint32_t pulses = town.flow.rest->pulses;
        town.flow.rest->presented = true;
        town.journey.milliseconds += 300;
        town.flow.serviceRest();
        if (town.flow.rest && town.flow.rest->pulses != pulses) {
            pulseMinutes.push_back(town.minutesSinceYearStart() - pulseStart);
            pulseStart = town.minutesSinceYearStart();
        }
    }
    ASSERT_TRUE(town.flow.rest);
    // Parentheses matter here: they build ten elements of value 10, where braces would build a
    // list of just two.
    EXPECT_EQ(pulseMinutes, std::vector<std::uint32_t>(10, 10u));
    // Ten pulses of ten minutes make 100, and the 380 minutes of the long sleep bring the total
    // checked below to 480.
    EXPECT_EQ(town.minutesSinceYearStart() - before, 100u);
    EXPECT_TRUE(town.asleep(0));
    town.drive();
    ASSERT_TRUE(town.flow.rest);
    ASSERT_EQ(town.flow.rest->stage, 6u);
    EXPECT_EQ(town.minutesSinceYearStart() - before, 480u);
    EXPECT_FALSE(town.asleep(0));
}

// The region's entry has monsters close by: they reach the sleeping party.
TEST(RestTest, ContactDuringAPulseEndsTheRestWithTheMembersAsleep) {
    // The same start as the test above, but the monsters keep their places because the last
    // argument defaults to true.
    RestTown town(RestParty{{}, {}}, 20, JourneyStart::DeveloperJourney);
    ASSERT_TRUE(town.begin());
    ASSERT_EQ(town.flow.rest->stage, 2u);
    for (int pulse = 0; pulse < 50 && town.flow.rest; ++pulse) {
        town.flow.rest->presented = true;
        town.journey.milliseconds += 300;
        town.flow.serviceRest();
    }
    ASSERT_FALSE(town.flow.rest);
    // Engagement 1 is the value for contact. A party that nobody can lead on gives 2 instead, as
    // the last test shows.
    EXPECT_EQ(town.flow.encounterState.engagement.get(), 1u);
    EXPECT_EQ(town.flow.journeyPhase(), VornEncounterFlow::kEngagedPhase);
    // Contact ends the rest without the waking step, so the sleep condition stays on the members
    // when the encounter begins.
    EXPECT_TRUE(town.asleep(0));
    EXPECT_TRUE(town.asleep(1));
    EXPECT_FALSE(town.flow.busy);
}

struct RestRationCase {
    const char* name;
    std::vector<RestMember> members;
    std::uint16_t food;
    std::uint32_t fed;
    bool starving;
    std::vector<std::uint8_t> recovered;  // roster ids given their hit points back
};

// In the first case three rations meet five members: ids 0 to 2 eat, food falls from 3 to 0,
// starving is set, and ids 3 and 4 keep their single hit point. With nine rations for two members,
// seven remain and nobody starves.
TEST(RestTest, RationsAreSharedInPartyOrderAtWaking) {
    const std::vector<RestRationCase> cases{
        {"three rations, five living", {{}, {}, {}, {}, {}}, 3, 3, true, {0, 1, 2}},
        {"five rations, a Dead sixth last", {{}, {}, {}, {}, {}, {14, true}}, 5, 5, true, {0, 1, 2, 3, 4}},
        {"plenty", {{}, {}}, 9, 2, false, {0, 1}},
    };
    for (const RestRationCase& c : cases) {
        SCOPED_TRACE(c.name);
        RestTown town(c.members, c.food);
        town.shelterCast();
        ASSERT_TRUE(town.begin(true));
        town.drive();
        ASSERT_TRUE(town.flow.rest);
        ASSERT_EQ(town.flow.rest->stage, 6u);
        EXPECT_EQ(town.flow.rest->fedMembers, c.fed);
        EXPECT_EQ(town.flow.rest->starving, c.starving);
        EXPECT_EQ(town.journey.party.food.get(), c.food - c.fed);
        for (std::uint8_t id = 0; id < c.members.size(); ++id) {
            const bool expected = std::find(c.recovered.begin(), c.recovered.end(), id) != c.recovered.end();
            EXPECT_EQ(town.member(id).currentHp > 1, expected) << "member " << int(id);
        }
    }
}

// Shows that idle drives the rest by itself: it answers false while the frame is unpresented, then
// takes a step that raises flowGeneration.
TEST(RestTest, TheIdlePulseAdvancesAPresentedRest) {
    RestTown town(RestParty{{}});
    town.shelterCast();
    ASSERT_TRUE(town.begin(true));
    EXPECT_FALSE(town.flow.idle(1));  // the rest's frame is not presented yet
    town.flow.rest->presented = true;
    town.journey.milliseconds += 300;
    const std::uint64_t generation = town.flow.flowGeneration;
    EXPECT_TRUE(town.flow.idle(2));
    EXPECT_GT(town.flow.flowGeneration, generation);
}

TEST(RestTest, TheDreamFadesWaitsAndPlaysBothSamples) {
    RestTown town(RestParty{{}});
    town.shelterCast();
    ASSERT_TRUE(town.begin(true));
    EXPECT_EQ(town.flow.rest->sampleDurations, kRestSamples);
    // Entering the dream by hand makes this test independent of the die roll that decides whether
    // one happens.
    town.flow.rest->stage = Rest::kDreaming;
    town.flow.rest->presented = true;
    std::vector<std::uint32_t> steps;
    std::size_t calls = 0;
    while (town.flow.rest->stage == Rest::kDreaming && calls < 400) {
        town.flow.rest->presented = true;
        // 10 ms is shorter than one interval of a 70 Hz grid, about 14.3 ms, so the clock cannot
        // jump over a grid point between two calls. Calls that answer false are not counted.
        town.journey.milliseconds += 10;
        town.flow.lastFineTime = town.journey.milliseconds * 1'000'000ULL;
        if (town.flow.serviceRest()) {
            ++calls;
            steps.push_back(town.flow.rest ? town.flow.rest->dreamStep : 99);
        }
    }
    // 33 frames for each of the three fades in steps 0, 1 and 6, one call
    // for each of steps 2 to 5, then step 7's 33 with waking in the last.
    EXPECT_EQ(calls, 33u * 4u + 4u);
    ASSERT_TRUE(town.flow.rest);
    EXPECT_EQ(town.flow.rest->stage, 6u);
    std::vector<std::string> samples;
    // Other sound requests are filtered out, and the order of the digital ones is kept because the
    // comparison below depends on it.
    for (const VornJourneySoundRequest& sound : town.journey.sounds) {
        if (sound.operation == VornJourneySoundOperation::Digital) {
            samples.push_back(sound.name);
        }
    }
    EXPECT_EQ(samples, (std::vector<std::string>{"dreams2.voc", "laff1.voc"}));
}

// The first seed whose first d20 comes up `roll` (the healthy party's
// sleep draws nothing before its d20).
std::uint32_t restSeedRolling(std::uint32_t roll) {
    // Each seed gets a fresh generator, so the draw tested is its first. The dream test builds its
    // generator from the same seed and therefore sees the same first number.
    for (std::uint32_t seed = 1; seed < 100'000; ++seed) {
        VornCombatRandom random(seed);
        if (random.draw(1, 20) == roll) {
            return seed;
        }
    }
    // Failing loudly is better than returning a seed that rolls something else, which would make
    // the caller check the wrong case.
    throw std::runtime_error("no seed rolls that");
}

TEST(RestTest, OnlyARollOfOneOnTheD20Dreams) {
    struct Case {
        std::uint32_t roll;
        std::vector<std::string> samples;
    };
    // 1 is the roll that dreams, 2 is its nearest neighbour that does not, and 20 is the far end
    // of the die.
    const Case cases[] = {
        {1, {"dreams2.voc", "laff1.voc"}},
        {2, {}},
        {20, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.roll);
        RestTown town(RestParty{{}});
        town.shelterCast();
        ASSERT_TRUE(town.begin(true));
        // The generator belongs to the rest, so it can be replaced only after begin has created
        // one, and it must be replaced before drive draws from it.
        town.flow.rest->random = VornCombatRandom(restSeedRolling(c.roll));
        town.drive();
        ASSERT_TRUE(town.flow.rest);
        EXPECT_EQ(town.flow.rest->stage, 6u);
        std::vector<std::string> samples;
        for (const VornJourneySoundRequest& sound : town.journey.sounds) {
            if (sound.operation == VornJourneySoundOperation::Digital) {
                samples.push_back(sound.name);
            }
        }
        EXPECT_EQ(samples, c.samples);
    }
}

TEST(RestTest, BeginRefusesBadProvidersAndClosesTheJourney) {
    struct Case {
        const char* message;
        std::function<IndexedFrame()> image;
        std::function<std::array<std::uint64_t, 2>()> samples;
    };
    // Each case spoils one thing and keeps the other provider valid: an empty image function, a
    // second length of zero, and an image one row short of 200.
    const std::vector<Case> cases{
        {"Original Rest dream providers are absent", {}, [] { return kRestSamples; }},
        {"Invalid original Rest sample duration", [] { return IndexedFrame(320, 200); },
         [] { return std::array<std::uint64_t, 2>{1, 0}; }},
        {"Invalid original Rest dream image", [] { return IndexedFrame(320, 199); },
         [] { return kRestSamples; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        RestTown town(RestParty{{}});
        // beginRest is called directly because begin() cannot pass bad providers. The prefix in
        // the expected text is the kind of exception thrown.
        EXPECT_EQ(test::thrownWithKind([&] { town.flow.beginRest(c.image, c.samples, false); }),
                  std::string("invalid argument: ") + c.message);
        EXPECT_FALSE(town.flow.rest);
        EXPECT_FALSE(town.flow.busy);
        // A bad provider costs more than the rest: the journey ends in the closed phase, though
        // neither a rest nor the busy flag is left behind.
        EXPECT_EQ(town.flow.journeyPhase(), VornEncounterFlow::kClosedPhase);
    }
}

TEST(RestTest, WithSoundEffectsOffNoSampleIsWaitedFor) {
    RestTown town(RestParty{{}});
    town.publish([&town] { town.journey.party.soundOptions = VornSoundOptions{0, 1, 0, 1}; });
    ASSERT_TRUE(town.begin());
    // begin still hands over 500 and 900 ms, but zeros are stored. A zero is refused when it comes
    // from a provider and is the stored value when effects are off.
    EXPECT_EQ(town.flow.rest->sampleDurations, (std::array<std::uint64_t, 2>{0, 0}));
}

TEST(RestTest, EndingARestWhereNobodyCanGoOnStopsTheJourney) {
    RestTown town(RestParty{{}, {}});
    town.shelterCast();
    ASSERT_TRUE(town.begin(true));
    town.drive();
    ASSERT_EQ(town.flow.rest->stage, 6u);
    // The conditions are set after waking and before the answer, so it is the end of the rest that
    // finds the party unable to go on, not its beginning.
    town.publish([&town] {
        town.journey.party.roster.at(0).conditions[12].set(1);
        town.journey.party.roster.at(1).conditions[14].set(1);
    });
    town.flow.rest->presented = true;
    ASSERT_TRUE(town.flow.respondRest(YesAction{}));
    EXPECT_EQ(town.flow.encounterState.engagement.get(), 2u);
    EXPECT_EQ(town.flow.encounterState.cause.get(), VornEncounterStop::NobodyActs);
    EXPECT_EQ(town.journey.world->session.approachEngaged.get(), 1u);
}

}  // namespace
}  // namespace kestrin
