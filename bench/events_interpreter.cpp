// Speed of the event interpreter's main road: one begin on a detached world
// dispatches about a thousand simple records (None chains, flag conditionals
// and CallEvent / Return pairs) of one cell, while records of other cells sit
// ahead of them in the file (the argument: 300, or 3,000), which a fetch must
// not have to walk past. Measured with no restore guard registered, and with
// one guard over a separate live world, as in play, where every watched
// store is checked against its ranges.
// Reported: records dispatched per second ("items_per_second").
#include <benchmark/benchmark.h>

#include <cstddef>
#include <memory>
#include <variant>
#include <vector>

#include "events/event_interpreter.h"
#include "model/game_flags.h"
#include "model/party_state.h"
#include "model/restore_guard.h"
#include "model/world.h"
#include "support/events/execution_state.h"
#include "support/formats/map_values.h"
#include "support/model/world_loaders.h"

namespace kestrin {
namespace {

using fixtures::EvtRecord;
using fixtures::kExecutionMap;

// `ahead` records of other cells first (pairs of cells from x 12 on, 256
// lines per pair), then the event of (3, 4): 200 calls of a subroutine at
// (9, 9) of two None records, a flag conditional and a Return: 1000
// dispatches.
std::vector<EvtRecord> interpreterBenchRecords(std::size_t ahead) {
    std::vector<EvtRecord> records;
    for (std::size_t i = 0; i < ahead / 2; ++i) {
        const auto pair = static_cast<std::uint8_t>(12 + 2 * (i / 256));
        const auto line = static_cast<std::uint8_t>(i % 256);
        records.push_back({pair, 12, 4, line, 0x00, {}});
        records.push_back({static_cast<std::uint8_t>(pair + 1), static_cast<std::uint8_t>(i % 16), 0, line, 0x00, {}});
    }
    for (std::uint8_t line = 0; line < 200; ++line) {
        records.push_back(fixtures::evtCallEvent({3, 4, 4, line}, 9, 9, 0));
    }
    // The subroutine: None, a game-flag conditional (flag 5, clear; either way
    // it goes on at line 2), None, Return.
    records.push_back({9, 9, 4, 0, 0x00, {}});
    records.push_back(fixtures::evtCondition({9, 9, 4, 1}, 0x09, 20, 5, 2));
    records.push_back({9, 9, 4, 2, 0x00, {}});
    records.push_back({9, 9, 4, 3, 0x1A, {}});
    return records;
}

struct InterpreterBenchOwners {
    explicit InterpreterBenchOwners(std::size_t ahead) {
        loaders.maps[kExecutionMap] = fixtures::MapValue::indoor(kExecutionMap).build();
        world = loaders.world(false);
        world->detached = true;
        party.party.members = std::vector<std::uint8_t>{2, 5};
        script = fixtures::executionScript(interpreterBenchRecords(ahead));
        scripts = [this](VornMapIdentity) { return script; };
    }

    fixtures::CountingLoaders loaders;
    std::unique_ptr<VornWorld> world;
    VornPartyState party;
    VornGameFlags flags;
    VornCamera camera{kExecutionMap, 3, 4, VornDirection::North};
    VornEventScript script = fixtures::executionScript({});
    VornEventInterpreter::ScriptProvider scripts;
    VornEventInterpreter interpreter;
};

void runInterpreterBench(benchmark::State& state, bool guarded) {
    const auto ahead = static_cast<std::size_t>(state.range(0));
    InterpreterBenchOwners owners(ahead);
    // The live world a journey would guard, separate from the event's own.
    InterpreterBenchOwners live(ahead);
    live.world->detached = false;
    std::unique_ptr<VornRestoreGuard> guard;
    if (guarded) guard = std::make_unique<VornRestoreGuard>(*live.world, live.party, live.camera, live.flags);

    std::uint64_t dispatched = 0;
    for (auto _ : state) {
        const VornEventExecutionResult result = owners.interpreter.begin(
            owners.camera, owners.party, owners.flags, *owners.world, owners.scripts, {}, 0, nullptr);
        const auto* completed = std::get_if<VornEventExecutionCompleted>(&result);
        if (completed == nullptr) {
            const auto* error = std::get_if<VornEventExecutionError>(&result);
            state.SkipWithError(error != nullptr ? error->message.c_str() : "the event suspended");
            return;
        }
        dispatched += completed->instructions;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(dispatched));
}

void BM_eventInterpreterWithoutGuard(benchmark::State& state) { runInterpreterBench(state, false); }
void BM_eventInterpreterWithRestoreGuard(benchmark::State& state) { runInterpreterBench(state, true); }
BENCHMARK(BM_eventInterpreterWithoutGuard)->Arg(300)->Arg(3000);
BENCHMARK(BM_eventInterpreterWithRestoreGuard)->Arg(300)->Arg(3000);

}  // namespace
}  // namespace kestrin
