// The cost of the resume point, against the save's own encode and write.
//
// - Capture: what every step that leaves the game at a moment saving allows
//   costs the frame, on a live journey (the session journey's region).
// - MainThread: what the frame in which a point falls due pays: the capture,
//   the checks a save makes, the encoding and the hand-over to the writer
//   thread (which writes while the next frames are drawn). Target: far below
//   50 ms.
// - Write: the writer thread's work (the crash-safe writer, flushes
//   included), beside SaveEncodeWrite, the save's own encode and write of the
//   same snapshot: the target is a write no dearer than that.
// - EndOfPlay: the close's share: the last point handed over and waited for
//   until it is on the disk. Target: well within the second the close has.
// Each runs on the live journey's snapshot (a few KiB) and on the largest a
// save may hold (512 map states, about 450 KiB).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <vector>

#include "app/resume_point.h"
#include "app/session_save.h"
#include "flow/play_time.h"
#include "saves/save_file.h"
#include "saves/save_format.h"
#include "saves/save_state.h"
#include "support/app/session_journey.h"
#include "support/host/scoped_env.h"
#include "support/saves/save_snapshots.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;

// A private user folder (the writer lock lives there) and a saves folder.
struct ResumeBenchFolder {
    test::PlayerEnvironment env;
    fs::path folder = env.root() / "saves";
    ResumeBenchFolder() { fs::create_directories(folder); }
};

// The live journey of a session, shown.
struct ResumeBenchJourney {
    ResumeBenchJourney() { s.showFrame(); }
    // As the session takes it at every step: its checks come when it is written.
    VornSaveSnapshot capture() {
        VornSaveSnapshot snapshot = VornSaveState::captureUnchecked(s.services.resources.editionSignature, s.party(),
                                                                    s.camera(), s.flags(), s.world());
        vornSaveCameraMonstersCheck(s.services, s.world(), s.party(), s.camera(), s.flags(), snapshot, true);
        snapshot.name = "Bench";
        snapshot.journey->playTime = vornSamplePlayTime(s.program(), s.party()).playTime;
        return snapshot;
    }
    test::SessionJourney s;
};

VornSaveSnapshot resumeBenchSnapshot(bool large, ResumeBenchJourney& journey) {
    if (!large) return journey.capture();
    VornSaveSnapshot snapshot = test::largeSaveSnapshot();
    snapshot.name = "Bench";
    return snapshot;
}

void BM_ResumeCapture(benchmark::State& state) {
    ResumeBenchJourney journey;
    for (auto _ : state) {
        VornSaveSnapshot snapshot = journey.capture();
        benchmark::DoNotOptimize(&snapshot);
    }
}
BENCHMARK(BM_ResumeCapture)->Unit(benchmark::kMicrosecond);

void BM_ResumeMainThread(benchmark::State& state) {
    ResumeBenchFolder folder;
    ResumeBenchJourney journey;
    const bool large = state.range(0) != 0;
    const VornSaveSnapshot fixed = resumeBenchSnapshot(true, journey);
    VornResumeWriter writer;
    const fs::path target = folder.folder / "resume-0.kvsave";
    for (auto _ : state) {
        // The large case stands for a capture as dear as the live one's.
        VornSaveSnapshot snapshot = large ? fixed : journey.capture();
        // The builder's large snapshot holds no live journey's values.
        if (!large) VornSaveState::validateJourneyValues(snapshot);
        writer.post(target, VornSaveFormat::encode(snapshot));
        state.PauseTiming();
        writer.settle(std::chrono::seconds(60));
        state.ResumeTiming();
    }
    state.counters["bytes"] = static_cast<double>(fs::file_size(target));
}
BENCHMARK(BM_ResumeMainThread)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ResumeWrite(benchmark::State& state) {
    ResumeBenchFolder folder;
    ResumeBenchJourney journey;
    const std::vector<std::uint8_t> bytes = VornSaveFormat::encode(resumeBenchSnapshot(state.range(0) != 0, journey));
    const fs::path target = folder.folder / "resume-0.kvsave";
    for (auto _ : state) VornSaveFile::writeResume(target, bytes, {});
    state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_ResumeWrite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SaveEncodeWrite(benchmark::State& state) {
    ResumeBenchFolder folder;
    ResumeBenchJourney journey;
    const VornSaveSnapshot snapshot = resumeBenchSnapshot(state.range(0) != 0, journey);
    const fs::path target = folder.folder / "slot-0.kvsave";
    for (auto _ : state) VornSaveFile::write(target, snapshot, {}, true);
}
BENCHMARK(BM_SaveEncodeWrite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ResumeEndOfPlay(benchmark::State& state) {
    ResumeBenchFolder folder;
    ResumeBenchJourney journey;
    const VornSaveSnapshot snapshot = resumeBenchSnapshot(state.range(0) != 0, journey);
    VornResumeWriter writer;
    const fs::path target = folder.folder / "resume-0.kvsave";
    for (auto _ : state) {
        writer.post(target, VornSaveFormat::encode(snapshot));
        benchmark::DoNotOptimize(writer.settle(kVornResumeEndWait));
    }
}
BENCHMARK(BM_ResumeEndOfPlay)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrin
