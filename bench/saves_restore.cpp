// Speed of restoring a saved journey before play, whose guards check the
// prepared and destination owners at every guarded load (the cached maps only
// when they may have changed): a developer journey's save with 1, 64 and 512
// saved monster tables (the region's and copies of a three-monster Umbrane
// map), and the capture of the largest once its restoring journey owner has
// shown a frame. The target: linear in the saved maps, 512 within 100 ms.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <stdexcept>

#include "flow/journey/encounter_flow.h"
#include "saves/save_state.h"
#include "support/saves/saved_journey.h"

namespace kestrin {
namespace {

using fixtures::FlowJourney;
using fixtures::SavedJourney;
using fixtures::SavedJourneyFiles;

// The suite's smoke run uses an unoptimised, sanitized build, where 512
// tables take minutes; there the largest save keeps 64.
#if defined(__OPTIMIZE__) && !defined(__SANITIZE_ADDRESS__)
constexpr std::int64_t kRestoreBenchLargest = 512;
#else
constexpr std::int64_t kRestoreBenchLargest = 64;
#endif

void restoreBenchQuiet(VornWorld&, const VornPartyState&, const VornCamera&, const VornGameFlags&) {}

struct RestoreBench {
    explicit RestoreBench(std::uint16_t tables) : saved(fixtures::JourneyStart::DeveloperJourney, files(tables)) {
        saved.showFrame();  // throws when the journey refuses its frame
        FlowJourney& live = saved.journey;
        snapshot = VornSaveState::capture(SavedJourney::signature(), live.party, live.camera, live.flags,
                                          *live.world);
        // The camera's region keeps its table too, as the first of them.
        VornSaveMapState region;
        region.map = fixtures::SyntheticRegion::kRegion;
        region.monsters = VornSaveMonsterTable{5, {{9, 14, 0}, {4, 11, 0}, {2, 3, 0}, {15, 15, 0}, {12, 11, 0}}};
        snapshot.mapStates = {region};
        for (std::uint16_t i = 0; i + 1 < tables; ++i) {
            VornSaveMapState state;
            state.map = VornMapIdentity{VornSide::Umbrane, static_cast<std::uint16_t>(SavedJourneyFiles::kFirstCopy + i)};
            state.monsters = VornSaveMonsterTable{3, {{3, 3, 0}, {10, 12, 0}, {-128, -128, 1}}};
            snapshot.mapStates.push_back(state);
        }
    }

    static SavedJourneyFiles files(std::uint16_t tables) {
        SavedJourneyFiles files;
        files.umbraneCopies = tables;
        return files;
    }

    std::unique_ptr<FlowJourney> restore() const {
        std::unique_ptr<FlowJourney> owners = saved.restoreOwners();
        VornSaveState::restoreBeforeGameplay(snapshot, saved.resources(), owners->party, owners->camera,
                                             owners->flags, *owners->world, restoreBenchQuiet);
        return owners;
    }

    SavedJourney saved;
    VornSaveSnapshot snapshot;
};

void BM_RestoreBeforeGameplay(benchmark::State& state) {
    const RestoreBench bench(static_cast<std::uint16_t>(state.range(0)));
    for (auto _ : state) {
        std::unique_ptr<FlowJourney> owners = bench.restore();
        benchmark::DoNotOptimize(owners.get());
        state.PauseTiming();
        owners.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RestoreBeforeGameplay)
    ->Apply([](benchmark::internal::Benchmark* bench) {
        bench->Arg(1)->Arg(64);
        if (kRestoreBenchLargest > 64) {
            bench->Arg(kRestoreBenchLargest);
        }
    })
    ->Unit(benchmark::kMillisecond);

void BM_CaptureRestoredJourney(benchmark::State& state) {
    const RestoreBench bench(static_cast<std::uint16_t>(kRestoreBenchLargest));
    std::unique_ptr<FlowJourney> owners = bench.restore();
    owners->restore();
    try {
        fixtures::showJourneyFrame(*owners);
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
        return;
    }
    for (auto _ : state) {
        VornSaveSnapshot snapshot = VornSaveState::capture(SavedJourney::signature(), owners->party, owners->camera,
                                                           owners->flags, *owners->world);
        benchmark::DoNotOptimize(&snapshot);
    }
}
BENCHMARK(BM_CaptureRestoredJourney)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrin
