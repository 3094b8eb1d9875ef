// Installation detection speed: a plain GAME folder (one candidate, nothing
// read but directories) and a cue sheet with its raw image (the sheet, the
// volume descriptors and two ISO9660 directories read). The baseline walks
// the same folders with a bare directory iteration.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <stdexcept>

#include "data/installation_detector.h"
#include "support/data/installation_files.h"
#include "support/host/scoped_env.h"

namespace {

namespace fs = std::filesystem;
using kestrin::VornInstallationDetector;

void BM_DirectoryWalkBaseline(benchmark::State& state) {
    kestrin::test::TempFolder temp;
    kestrin::test::PlainInstallation{}.write(temp.path());
    for (auto _ : state) {
        std::size_t entries = 0;
        for (const fs::path& folder : {temp.path(), temp.path() / "GAME", temp.path() / "WORLD"}) {
            for (const auto& entry : fs::directory_iterator(folder)) {
                benchmark::DoNotOptimize(entry.path().c_str());
                ++entries;
            }
        }
        benchmark::DoNotOptimize(entries);
    }
}
BENCHMARK(BM_DirectoryWalkBaseline)->Unit(benchmark::kMicrosecond);

// Detection of a folder laid out by `Installation`, again and again.
template <class Installation>
void detectRepeatedly(benchmark::State& state) {
    kestrin::test::TempFolder temp;
    Installation{}.write(temp.path());
    const VornInstallationDetector detector;
    for (auto _ : state) {
        auto found = detector.detect(temp.path());
        if (!found) {
            throw std::runtime_error("no installation detected");
        }
        benchmark::DoNotOptimize(found->source.data());
    }
}

void BM_DetectPlainFolder(benchmark::State& state) { detectRepeatedly<kestrin::test::PlainInstallation>(state); }
BENCHMARK(BM_DetectPlainFolder)->Unit(benchmark::kMicrosecond);

void BM_DetectRawImage(benchmark::State& state) { detectRepeatedly<kestrin::test::CdInstallation>(state); }
BENCHMARK(BM_DetectRawImage)->Unit(benchmark::kMicrosecond);

}  // namespace
