// A scripted fight replayed from its combat seed: the fight begins, the
// monster attacks in beats at fixed presentation times, a member's Attack
// kills it with a drop, the End follows and the fight retires into the
// journey. Every result becomes one line of a transcript that is compared
// byte for byte with tests/rules/data/combat_replay.txt. A fight is a
// function of its seed and its calls: refused and stale calls in between
// leave the transcript as it is, another seed gives another.
//
// After an intended change of the rules, rewrite the transcript with
//   KESTRIN_UPDATE_TRANSCRIPTS=1 build/test/tests/test_rules --gtest_filter='CombatReplay.*'
// and review its diff.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "rules/combat.h"
#include "support/rules/combat_journey.h"

namespace kestrin {
namespace {

using fixtures::CombatJourney;
using fixtures::SyntheticRegion;

const std::filesystem::path kReplayTranscript =
    std::filesystem::path(KESTRIN_SOURCE_DIR) / "tests/rules/data/combat_replay.txt";

// A walker of one hit point that acts before the members and drops gold and
// an item when it dies.
SyntheticRegion replayRegion() {
    SyntheticRegion files;
    auto& walker = files.monsters[SyntheticRegion::kWalker];
    walker.speed = 20;
    walker.baseHp = 1;
    walker.armorClass = 0;
    walker.resistances = {};
    walker.dropLevel = 4;
    walker.gold = 7;
    return files;
}

std::string replayLine(const char* operation, const VornCombatResult& r, const VornCombat& combat) {
    char line[320];
    std::snprintf(line, sizeof line,
                  "%s op=%" PRIu32 " status=%" PRIu32 " phase=%" PRIu32 " pending=%" PRIu32 " beat=%" PRIu32
                  " impact=%" PRIu32 " damage=%" PRId32 " hp=%" PRId32 "/%" PRId32 " injuries=%" PRIu32
                  " drop=%u/%" PRIu32 "/%" PRIu32 " cursor=%" PRIu64 "\n",
                  operation, r.operation, r.status, r.phase, r.pending, r.beat, r.impact, r.damage, r.targetHpBefore,
                  r.targetHpAfter, r.injuryCount, static_cast<unsigned>(r.dropPresent), r.dropOutcome,
                  r.dropCategory, combat.random().cursor());
    return line;
}

// Calls that the fight must refuse without changing or drawing anything.
void replayRefusals(VornCombat& combat, const VornCombat::Ticket& stale, bool beatShowing) {
    const VornCombatResult before = combat.result();
    const std::uint64_t cursor = combat.random().cursor();
    EXPECT_EQ(combat.service(stale).status, 4u);
    EXPECT_EQ(combat.beginCombat(combat.ticket()).status, 3u);
    EXPECT_EQ(combat.configureQuickFight(combat.ticket(), 5).status, 3u);
    EXPECT_EQ(combat.selectTarget(combat.ticket(), 2).status, 3u);
    EXPECT_EQ(combat.drawBeat(combat.ticket(), 0).status, 3u);
    if (beatShowing) {
        EXPECT_EQ(combat.servicePresented(combat.ticket(), 0).status, 3u);  // before the beat's hold
    }
    EXPECT_EQ(combat.result(), before);
    EXPECT_EQ(combat.random().cursor(), cursor);
}

// The scripted fight's transcript.
std::string replayFight(std::uint32_t seed, bool refusals) {
    CombatJourney fight(2, 1, seed, replayRegion());
    std::string transcript;
    VornCombat& combat = fight.attach();
    const VornCombat::Ticket stale = combat.ticket();  // the beginning makes it stale
    const VornCombatResult begun = fight.begin();
    transcript += replayLine("begin", begun, combat);

    std::uint64_t now = 1000;
    bool beatShowing = false;
    for (int step = 0; step < 200 && combat.phase() != 9 && combat.phase() < 10; ++step) {
        if (refusals) {
            replayRefusals(combat, stale, beatShowing);
        }
        if (combat.phase() == 1) {
            transcript += replayLine("attack", combat.command(combat.ticket(), VornCombatCommand::Attack), combat);
            continue;
        }
        const VornCombatResult r = combat.servicePresented(combat.ticket(), now);
        transcript += replayLine("service", r, combat);
        beatShowing = r.beat != 0;
        if (beatShowing) {
            combat.attackPresented(combat.ticket(), now);
        }
        if (r.rangedObservation) {
            combat.rangedPresented(combat.ticket(), true);
        }
        now += 200;
    }
    if (combat.phase() == 9) {
        combat.retireJourney(combat.ticket(), fight.journey.state);
        std::ostringstream line;
        line << "retire journeyPhase=" << fight.journey.world->session.journeyPhase.get()
             << " engagement=" << fight.journey.state.engagement
             << " cause=" << static_cast<std::uint32_t>(fight.journey.state.cause.get()) << '\n';
        transcript += line.str();
    }
    return transcript;
}

TEST(CombatReplay, matchesTheCheckedInTranscript) {
    const std::string transcript = replayFight(CombatJourney::kSeed, false);
    if (const char* update = std::getenv("KESTRIN_UPDATE_TRANSCRIPTS"); update != nullptr && *update == '1') {
        std::ofstream(kReplayTranscript, std::ios::binary) << transcript;
    }
    std::ifstream file(kReplayTranscript, std::ios::binary);
    ASSERT_TRUE(file) << kReplayTranscript;
    std::ostringstream expected;
    expected << file.rdbuf();
    EXPECT_EQ(transcript, expected.str());
}

TEST(CombatReplay, dependsOnlyOnTheSeedAndTheAcceptedCalls) {
    const std::string transcript = replayFight(CombatJourney::kSeed, false);
    EXPECT_EQ(replayFight(CombatJourney::kSeed, false), transcript);
    EXPECT_EQ(replayFight(CombatJourney::kSeed, true), transcript);
    EXPECT_NE(replayFight(CombatJourney::kSeed + 1, false), transcript);
}

}  // namespace
}  // namespace kestrin
