// Speed of the rule candidates on the budget a combat step grants: one
// servicing of 64 draws. Typed damage over six members (saving throws,
// injuries and their records), item generation until 64 draws are spent, and
// the bare random source for comparison.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "rules/item_generation.h"
#include "rules/typed_damage.h"
#include "support/model/characters.h"

namespace kestrin {
namespace {

VornTypedDamageCandidate benchTypedDamage() {
    VornPartyLanes<VornCharacter> members;
    VornPartyLanes<VornCombatInputs> inputs;
    for (std::size_t i = 0; i < 6; ++i) {
        members.lanes[i] = test::plainCharacter();
        members.lanes[i].identity = static_cast<std::uint8_t>(i);
        members.lanes[i].currentHp = 200;
        test::putItem(members.lanes[i].armor, 0, 0, 3);
        inputs.lanes[i] = test::plainInputs();
        inputs.lanes[i].resistances->coldPermanent = 60;  // many saves: many draws
    }
    members.setCount(6);
    inputs.setCount(6);
    return VornTypedDamageCandidate(members, inputs, 30000, VornDamageType::Cold, test::kSheetYear, 0x3F,
                                    {0, 0, 0, 0, 0, 0});
}

void typedDamageSixMembers(benchmark::State& state) {
    const VornTypedDamageCandidate fresh = benchTypedDamage();
    VornCombatRandom random(12345);
    for (auto _ : state) {
        VornTypedDamageCandidate candidate = fresh;
        VornConsequenceDraw draw;
        draw.random = &random;
        draw.budget = 64;
        benchmark::DoNotOptimize(candidate.service(draw));
    }
}
BENCHMARK(typedDamageSixMembers);

void itemGenerationSixtyFourDraws(benchmark::State& state) {
    VornCombatRandom random(777);
    for (auto _ : state) {
        std::uint32_t spent = 0;
        while (spent < 64) {
            VornItemCandidate candidate(5);
            VornConsequenceDraw draw;
            draw.random = &random;
            draw.budget = 64 - spent;
            candidate.service(draw);
            spent = 64 - draw.budget;
            benchmark::DoNotOptimize(candidate.item.material.get());
        }
    }
}
BENCHMARK(itemGenerationSixtyFourDraws);

void randomSixtyFourDraws(benchmark::State& state) {
    VornCombatRandom random(1);
    for (auto _ : state) {
        for (int i = 0; i < 64; ++i) {
            benchmark::DoNotOptimize(random.draw(1, 100));
        }
    }
}
BENCHMARK(randomSixtyFourDraws);

}  // namespace
}  // namespace kestrin
