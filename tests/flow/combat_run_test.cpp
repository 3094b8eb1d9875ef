// A Run in a fight through the controller: the Run key, or a Quick Fight set
// to Run, hands the command to the fight, the idle loop settles it on the
// map's run threshold, and the screen then offers only the portraits of the
// members still in the fight.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>

#include "input/input_context.h"
#include "rules/combat.h"
#include "support/flow/cast_fight_play.h"
#include "support/flow/journey_setup.h"

namespace kestrin {
namespace {

constexpr VornLearnedSpell kRunFightSpell = 47;  // the caster needs one; it is never cast here
constexpr std::uint64_t kRunFightTick = 55;      // one timer tick, in milliseconds
constexpr std::size_t kRunFightPulses = 400;

// The caster's region with a run destination at (4, 6) and a run threshold
// of 255 (the map header's last difficulty entry): every Run escapes.
fixtures::SyntheticRegion combatRunRegion() {
    fixtures::SyntheticRegion region;
    region.regionDat.arrivalX = 4;
    region.regionDat.arrivalY = 6;
    region.regionDat.difficulties[7] = 255;
    return region;
}

// Drives the fight as the idle loop does until `done` holds.
bool combatRunDrive(test::CastFightPlay& p, const std::function<bool()>& done) {
    for (std::size_t pulse = 0; pulse < kRunFightPulses && !done(); ++pulse) {
        p.play.journey.milliseconds += kRunFightTick;
        if (p.journey().combatScheduled) p.journey().presented(p.journey().ticket());
        p.journey().idle(p.play.journey.milliseconds);
    }
    return done();
}

bool combatRunHasKey(const DialogInput& input, std::uint32_t key) {
    return std::find(input.keys.begin(), input.keys.end(), key) != input.keys.end() ||
           std::any_of(input.hits.begin(), input.hits.end(), [key](const DialogHit& hit) { return hit.key == key; });
}

TEST(CombatRunQuickFight, aQuickFightSetToRunRunsAndTheFightGoesOn) {
    struct Case {
        const char* name;
        std::uint8_t threshold;
        bool escaped;
    };
    const Case cases[] = {{"threshold 0", 0, false}, {"threshold 255", 255, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::SyntheticRegion region = fixtures::journeyFightRegion();
        region.regionDat.arrivalX = 4;
        region.regionDat.arrivalY = 6;
        region.regionDat.difficulties[7] = c.threshold;
        fixtures::JourneyFight fight(
            [](fixtures::FlowJourney& j) {
                for (const std::uint8_t member : j.party.party.members) {
                    j.party.roster.characters[member].quickFightOption = 3;  // Run
                }
            },
            region);
        const std::int32_t lane = fight.combat().participant();
        ASSERT_TRUE(fight.input(QuickFightAction{}));
        EXPECT_TRUE(fight.flow.combatMessage.empty()) << fight.flow.combatMessage;
        EXPECT_EQ(fight.combat().result().operation, static_cast<std::uint32_t>(VornCombatOperation::Run));
        ASSERT_TRUE(fixtures::runJourneyFight(fight.journey, [&] { return fight.combat().phase() != 3u; }));
        const VornCombatResult settled = fight.combat().result();
        EXPECT_EQ(settled.failure, 0u);
        EXPECT_NE(fight.combat().phase(), 12u);
        const bool ran = (fight.combat().participants() >> lane & 1u) == 0;
        EXPECT_EQ(ran, c.escaped);
    }
}

TEST(CombatRunPortraits, onlyTheMembersStillInTheFightCanBeChosen) {
    test::CastFightPlay p(kRunFightSpell, combatRunRegion(), 3);
    ASSERT_EQ(p.combat().participant(), 0);
    EXPECT_EQ(p.flow().inputContext(p.play.seal).memberCount, 3);

    p.press(RunAction{});
    ASSERT_TRUE(combatRunDrive(p, [&] { return p.combat().phase() == 1u; }))
        << "phase " << p.combat().phase() << " failure " << p.combat().result().failure;
    ASSERT_EQ(p.combat().result().failure, 0u);
    ASSERT_EQ(p.combat().participants(), 0b110u);  // lane 0 ran
    p.play.show(p.flow().renderEncounter(false, false, false));
    EXPECT_EQ(p.flow().inputContext(p.play.seal).memberCount, 2);

    // The quick fight options offer a portrait per member still fighting.
    p.press(QuickFightOptionsAction{});
    ASSERT_TRUE(p.flow().quickFightOptionsOpen);
    const InputContext options = p.flow().inputContext(p.play.seal);
    ASSERT_TRUE(options.dialog);
    EXPECT_EQ(options.memberCount, 2);
    EXPECT_TRUE(combatRunHasKey(*options.dialog, 257));
    EXPECT_FALSE(combatRunHasKey(*options.dialog, 258));
}

}  // namespace
}  // namespace kestrin
