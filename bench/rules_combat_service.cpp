// Speed of one step of a fight: a `service` call that spends its whole budget
// of 64 draws, each followed by the fight's probe and exactness checks, with
// six members against three monsters in contact. The monsters roll so many
// damage dice that every measured call is a full 64-draw slice of one attack;
// a fresh fight is set up (untimed) whenever the attack runs out. The dice stay
// well below 32,768: a hit that would take a member below -32,768 hit points
// fails the fight. A third case has the world cache many more maps (and their
// object files) before the fight begins, as a long journey does: a step must
// cost the same however many maps are cached.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <stdexcept>

#include "rules/combat.h"
#include "rules/combat_impl.h"
#include "support/rules/combat_journey.h"

namespace kestrin {
namespace {

using fixtures::CombatJourney;
using fixtures::SyntheticRegion;

// Umbrane maps 100 onward, plain indoor maps the world caches besides the
// region's.
constexpr std::uint16_t kFirstCachedBenchMap = 100;

SyntheticRegion benchServiceRegion(std::uint16_t cachedMaps) {
    SyntheticRegion files;
    for (std::uint16_t i = 0; i < cachedMaps; ++i) {
        const auto number = static_cast<std::uint16_t>(kFirstCachedBenchMap + i);
        SyntheticRegion::ExtraMap extra;
        extra.dat.mapId = number;
        files.extraMaps[VornMapIdentity{VornSide::Umbrane, number}] = extra;
    }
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

std::unique_ptr<CombatJourney> benchServiceFight(bool probed, std::uint16_t cachedMaps = 0) {
    auto fight = std::make_unique<CombatJourney>(6, 3, CombatJourney::kSeed, benchServiceRegion(cachedMaps));
    for (std::uint16_t i = 0; i < cachedMaps; ++i) {
        const VornMapIdentity identity{VornSide::Umbrane, static_cast<std::uint16_t>(kFirstCachedBenchMap + i)};
        fight->journey.world->map(identity);
        fight->journey.world->objectFile(identity);
    }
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

void runServiceBench(benchmark::State& state, bool probed, std::uint16_t cachedMaps) {
    std::unique_ptr<CombatJourney> fight = benchServiceFight(probed, cachedMaps);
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
            fight = benchServiceFight(probed, cachedMaps);
            ++fresh;
            state.ResumeTiming();
        }
    }
    state.counters["fresh fights"] = fresh;
}

// Argument 1: with an (empty) probe installed, as the flows run a fight; 0:
// the exactness checks alone, for comparison.
void serviceSixtyFourDraws(benchmark::State& state) { runServiceBench(state, state.range(0) != 0, 0); }
BENCHMARK(serviceSixtyFourDraws)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// The suite's smoke run uses an unoptimised, sanitized build, where loading
// 512 maps for every fresh fight is slow; there the most maps is 64.
#if defined(__OPTIMIZE__) && !defined(__SANITIZE_ADDRESS__)
constexpr std::int64_t kMostCachedBenchMaps = 512;
#else
constexpr std::int64_t kMostCachedBenchMaps = 64;
#endif

// The probe installed; the argument: maps cached besides the region's.
void serviceSixtyFourDrawsAmongCachedMaps(benchmark::State& state) {
    runServiceBench(state, true, static_cast<std::uint16_t>(state.range(0)));
}
BENCHMARK(serviceSixtyFourDrawsAmongCachedMaps)
    ->Apply([](benchmark::internal::Benchmark* bench) {
        bench->Arg(64);
        if (kMostCachedBenchMaps > 64) {
            bench->Arg(kMostCachedBenchMaps);
        }
    })
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kestrin
