// Speed of the journey's two hottest calls over a journey with 20 map states:
// one step in which the region's monsters close in on the party (the
// regional approach, its publication and the guard renewal that ends every
// step), and the preparation of an exploration frame around an empty
// composition, which runs for every shown frame beside the composition
// itself. A fresh journey is set up (untimed) whenever the monsters reached
// the party.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <stdexcept>

#include "flow/journey/encounter_flow.h"
#include "model/world.h"
#include "support/flow/journey_setup.h"

namespace kestrin {
namespace {

using fixtures::FlowJourney;
using fixtures::SyntheticRegion;

constexpr std::size_t kBenchMapStates = 20;

// A developer journey at the region's entry with map states for 20 maps.
std::unique_ptr<FlowJourney> benchJourney() {
    auto journey = std::make_unique<FlowJourney>();
    journey->build();
    VornMapTable& maps = journey->world->session.maps;
    for (std::uint16_t number = 1; maps.size() < kBenchMapStates; ++number) {
        maps.state(VornMapIdentity{VornSide::Umbrane, number});
    }
    journey->flow->retainJourney();
    return journey;
}

void journeyStepWithMonstersApproaching(benchmark::State& state) {
    std::unique_ptr<FlowJourney> journey = benchJourney();
    for (auto _ : state) {
        state.PauseTiming();
        if (journey->flow->encounterState.engagement != 0u) {
            journey = benchJourney();
        }
        // The pulses a party step owes the monsters: each one moves them.
        journey->flow->encounterState.pendingSteps = 2;
        const VornEncounterFlow::Ticket ticket = journey->flow->ticket();
        state.ResumeTiming();
        const VornEncounterResult result = journey->flow->journeyPulse(ticket);
        benchmark::DoNotOptimize(result.kind);
        if (result.kind == VornEncounterResult::kRefused || journey->flow->failed) {
            state.SkipWithError("the step was refused");
            break;
        }
    }
}
BENCHMARK(journeyStepWithMonstersApproaching)->Unit(benchmark::kMicrosecond);

void journeyFramePreparation(benchmark::State& state) {
    std::unique_ptr<FlowJourney> journey = benchJourney();
    VornEncounterFlow& flow = *journey->flow;
    const auto compose = [] {};
    for (auto _ : state) {
        if (!flow.prepareJourneyFrame(flow.ticket(), compose, false, true)) {
            state.SkipWithError("the frame was not prepared");
            break;
        }
    }
}
BENCHMARK(journeyFramePreparation)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kestrin
