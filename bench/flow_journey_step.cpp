// Speed of the journey's two hottest calls over a journey with 20 map states:
// one forward step of the party in which the region's monsters close in (the
// regional approach, its publication and the guard renewal that ends every
// step), and the preparation of an exploration frame around an empty
// composition, which runs for every shown frame beside the composition
// itself. Between steps the journey returns to idle through a prepared and
// presented frame (untimed); a fresh journey is set up (untimed) whenever the
// monsters reached the party or the step left pulses owed.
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

// Brings a journey back to idle as the exploration flow does after a step:
// its frame prepared and presented.
bool benchShowFrame(VornEncounterFlow& flow) {
    return flow.prepareJourneyFrame(flow.ticket(), [] {}, false, true) && flow.presentJourney(flow.ticket());
}

// Lets the monsters take the pulses a step left them, showing each held
// frame, until the journey is idle again or cannot get there by itself (a
// shot in flight, an engagement): the caller then starts a fresh journey.
void benchSettle(VornEncounterFlow& flow) {
    for (int calls = 0; calls < 16 && flow.journeyPhase() != VornEncounterFlow::kIdlePhase; ++calls) {
        if (flow.journeyPhase() == VornEncounterFlow::kFrameHoldPhase) {
            if (!benchShowFrame(flow)) {
                return;
            }
        } else if (flow.journeyPhase() != VornEncounterFlow::kStepPendingPhase || flow.regionalAction ||
                   flow.journeyPulse(flow.ticket()).kind == VornEncounterResult::kRefused) {
            return;
        }
    }
}

// A journey idle and ready for a party step.
std::unique_ptr<FlowJourney> benchIdleJourney() {
    std::unique_ptr<FlowJourney> journey = benchJourney();
    if (!benchShowFrame(*journey->flow)) {
        throw std::logic_error("the journey's first frame was not shown");
    }
    return journey;
}

void journeyForwardStepWithMonstersApproaching(benchmark::State& state) {
    std::unique_ptr<FlowJourney> journey = benchIdleJourney();
    for (auto _ : state) {
        state.PauseTiming();
        VornEncounterFlow* flow = journey->flow.get();
        if (flow->journeyPhase() != VornEncounterFlow::kIdlePhase) {
            journey = benchIdleJourney();
            flow = journey->flow.get();
        }
        const VornEncounterFlow::Ticket ticket = flow->ticket();
        state.ResumeTiming();
        const VornEncounterResult result = flow->journeyAction(ticket, VornEncounterAction::Forward);
        benchmark::DoNotOptimize(result.kind);
        state.PauseTiming();
        if (result.kind == VornEncounterResult::kRefused || flow->failed) {
            state.SkipWithError("the step was refused");
            break;
        }
        // A blocked step (the region's edge) starts over from the entry.
        if (result.kind == VornEncounterResult::kBlocked) {
            journey = benchIdleJourney();
        } else {
            benchSettle(*flow);
        }
        state.ResumeTiming();
    }
}
BENCHMARK(journeyForwardStepWithMonstersApproaching)->Unit(benchmark::kMicrosecond);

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
