// Speed of one step of a fight: a `service` call that spends its whole budget
// of 64 draws, each followed by the fight's probe and exactness checks, with
// six members against three monsters in contact. The monsters roll so many
// damage dice that every measured call is a full 64-draw slice of one attack;
// a fresh fight is set up (untimed) whenever the attack runs out. The dice stay
// well below 32,768: a hit that would take a member below -32,768 hit points
// fails the fight.
#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>

#include "rules/combat.h"
#include "rules/combat_impl.h"
#include "support/rules/combat_journey.h"

namespace kestrin {
namespace {

using fixtures::CombatJourney;
using fixtures::SyntheticRegion;

SyntheticRegion benchServiceRegion() {
    SyntheticRegion files;
    auto& walker = files.monsters[SyntheticRegion::kWalker];
    walker.speed = 250;       // the monsters act first
    walker.strikes = 30000;   // one die per draw: about 470 calls per hit
    walker.hitChance = 200;
    walker.damage = 1;
    walker.attacks = 1;
    auto& archer = files.monsters[SyntheticRegion::kArcher];
    archer.speed = 250;
    archer.strikes = 30000;
    archer.hitChance = 200;
    archer.damage = 1;
    archer.attacks = 1;
    return files;
}

std::unique_ptr<CombatJourney> benchServiceFight(bool probed) {
    auto fight = std::make_unique<CombatJourney>(6, 3, CombatJourney::kSeed, benchServiceRegion());
    if (fight->begin().status != 2u || fight->combat->phase() != 4u) {
        throw std::runtime_error("the benchmark expects a monster to act first");
    }
    if (probed) {
        fight->combat->setProbe([] {});
    }
    return fight;
}

// The draws of a step in progress are made on the step's own copy of the
// random source.
std::uint64_t benchServiceCursor(const VornCombat& combat) {
    const auto& step = combat.impl().consequences;
    return step ? step->random.cursor() : combat.random().cursor();
}

void serviceSixtyFourDraws(benchmark::State& state) {
    const bool probed = state.range(0) != 0;
    std::unique_ptr<CombatJourney> fight = benchServiceFight(probed);
    double fresh = 0;
    for (auto _ : state) {
        VornCombat& combat = *fight->combat;
        const std::uint64_t cursor = benchServiceCursor(combat);
        const VornCombatResult result = combat.service(combat.ticket());
        if (result.status != 1u || benchServiceCursor(combat) - cursor != 64) {
            state.PauseTiming();
            if (result.status >= 3u && result.status <= 6u) {
                state.SkipWithError("the fight refused or failed a step");
                break;
            }
            fight = benchServiceFight(probed);
            ++fresh;
            state.ResumeTiming();
        }
    }
    state.counters["fresh fights"] = fresh;
}
// Argument 1: with an (empty) probe installed, as the flows run a fight; 0:
// the exactness checks alone, for comparison.
BENCHMARK(serviceSixtyFourDraws)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kestrin
