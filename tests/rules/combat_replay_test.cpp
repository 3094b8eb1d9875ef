// A scripted fight replayed from its combat seed: the fight begins, the
// monster attacks in beats at fixed presentation times, the first member
// casts a cure and answers its member prompt with Esc (refunded), the second
// casts a damage spell whose projectile kills the monster with a drop, the
// End follows and the fight retires into the journey. Every result becomes one line of a transcript that is compared
// byte for byte with tests/rules/data/combat_replay.txt. A fight is a
// function of its seed and its calls: refused and stale calls in between
// leave the transcript as it is, another seed gives another.
//
// After an intended change of the rules, rewrite the transcript with
//   KESTRIN_UPDATE_TRANSCRIPTS=1 build/test/tests/test_rules --gtest_filter='CombatReplay.*'
// and review its diff.
#include <gtest/gtest.h>

#include <array>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <fstream>
#include <sstream>
#include <string>

#include "model/spell_rules.h"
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

constexpr std::uint8_t kReplayCure = 10;   // heals a member; asks which
constexpr std::uint8_t kReplayStrike = 28;  // a damage spell of range 0

// Both members Clerics, the first remembering the cure, the second the strike.
void replayCasters(CombatJourney& fight) {
    const std::array<std::uint8_t, 2> spells{kReplayCure, kReplayStrike};
    for (std::size_t position = 0; position < spells.size(); ++position) {
        fight.makeCaster(position, {VornCharacterClass::Cleric, 5, {spells[position]}, 100});
        fight.member(position).selectedSpell = static_cast<std::uint8_t>(
            VornLearnedSpellRules::slotForSpell(VornSpellCategory::Clerical, spells[position]).value());
    }
    fight.setGems(50);
}

std::string replayCastLine(const char* operation, const VornCombatResult& r, const VornCombat& combat) {
    std::string line = replayLine(operation, r, combat);
    const std::optional<VornCombatCastView> cast = combat.cast();
    if (cast) {
        char more[160];
        std::snprintf(more, sizeof more, " stage=%" PRIu32 " step=%" PRIu32 " sp=%" PRId32 "/%" PRId32 " refunded=%d",
                      cast->stage, cast->step, cast->result.spBefore, cast->result.spAfter,
                      cast->result.refunded ? 1 : 0);
        line.insert(line.size() - 1, more);
    }
    return line;
}

// One dialogue input under a fresh response.
VornCombatResult replayRespond(VornCombat& combat, VornCombatCastInput input) {
    VornCombat::CastResponse response{combat.ticket(), false};
    return combat.respondCast(response, input, 0, {});
}

// The member to act casts the spell it remembers: the cure is answered with
// Esc at the member prompt; the damage spell is served frame by frame.
// With `stale` set, calls the cast must refuse are made before every step.
void replayCast(VornCombat& combat, std::uint64_t& now, std::string& transcript,
                const std::optional<VornCombat::Ticket>& stale) {
    VornCombat::CastResponse open{combat.ticket(), false};
    transcript += replayCastLine("cast-open", combat.beginCast(open, {}), combat);
    transcript += replayCastLine("cast-pay", replayRespond(combat, VornCombatCastInput::Cast), combat);
    if (combat.cast()->stage == 3) {
        transcript += replayCastLine("cast-esc", replayRespond(combat, VornCombatCastInput::Decline), combat);
    }
    for (int step = 0; step < 40 && combat.cast() && combat.cast()->stage != 8; ++step) {
        if (stale) {
            const VornCombatResult before = combat.result();
            EXPECT_EQ(combat.serviceCast(*stale, now).status, 4u);
            EXPECT_EQ(combat.finishCast(combat.ticket()).status, 3u);
            EXPECT_EQ(combat.result(), before);
        }
        transcript += replayCastLine("cast-service", combat.serviceCast(combat.ticket(), now), combat);
        if (combat.cast() && combat.phase() == 2) {
            combat.castPresented(combat.ticket(), now);
        }
        now += 200;
    }
    if (combat.cast()) {
        transcript += replayCastLine("cast-done", combat.finishCast(combat.ticket()), combat);
    }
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
    replayCasters(fight);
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
            replayCast(combat, now, transcript, refusals ? std::optional(stale) : std::nullopt);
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
