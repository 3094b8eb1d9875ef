// Speed of the event interpreter's main road: one begin on a detached world
// dispatches about a thousand simple records (None chains, flag conditionals
// and CallEvent / Return pairs) of one cell, while a few hundred records of
// other cells sit ahead of them in the file, so every fetch scans past them.
// Measured with no restore guard registered, and with one guard over a
// separate live world, as in play, where every watched store is checked
// against its ranges.
// Reported: records dispatched per second ("items_per_second").
#include <benchmark/benchmark.h>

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

// 300 records of other cells first, then the event of (3, 4): 200 calls of a
// subroutine at (9, 9) of two None records, a flag conditional and a Return:
// 1000 dispatches.
std::vector<EvtRecord> interpreterBenchRecords() {
    std::vector<EvtRecord> records;
    for (std::uint8_t i = 0; i < 150; ++i) {
        records.push_back({12, 12, 4, i, 0x00, {}});
        records.push_back({13, static_cast<std::uint8_t>(i % 16), 0, i, 0x00, {}});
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
    InterpreterBenchOwners() {
        loaders.maps[kExecutionMap] = fixtures::MapValue::indoor(kExecutionMap).build();
        world = loaders.world(false);
        world->detached = true;
        party.party.members = std::vector<std::uint8_t>{2, 5};
        script = fixtures::executionScript(interpreterBenchRecords());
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
    InterpreterBenchOwners owners;
    // The live world a journey would guard, separate from the event's own.
    InterpreterBenchOwners live;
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
BENCHMARK(BM_eventInterpreterWithoutGuard);
BENCHMARK(BM_eventInterpreterWithRestoreGuard);

}  // namespace
}  // namespace kestrin
