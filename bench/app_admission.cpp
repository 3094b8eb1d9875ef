// Admission of an installation, as the title does it before the start-up
// intro: every file play reads, read whole once (the opening checks on each),
// then the three archives' indexes proven over the admitted bytes. Measured
// for the playable installation and for a synthetic one of 64 MB of archives,
// as plain files and as extents of a raw disc image (read sector by sector
// through the sector checks). The baseline reads the same archive files with
// plain read(2) into one buffer each. BM_AdmittedResidentMemory runs first,
// once per installation, and reports the resident memory an admission adds
// (counted from /proc/self/statm, with freed memory handed back first) over
// the bytes it admitted; the target is at most 1.10.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/checked_archives.h"
#include "data/game_installation.h"
#include "data/installation_detector.h"
#include "support/data/cc_archive_file.h"
#include "support/data/installation_files.h"
#include "support/data/iso_volume.h"
#include "support/host/scoped_env.h"
#include "support/playable/playable_installation.h"

namespace {

namespace fs = std::filesystem;
using kestrin::GameInstallation;

constexpr std::uint64_t kSyntheticBytes = std::uint64_t{64} << 20;

enum Kind { kPlayable = 0, kSyntheticPlain = 1, kSyntheticDisc = 2 };

// A valid archive of `bytes` bytes: as many members of 65535 bytes as the
// 24-bit offsets reach (about 16 MiB), then zero bytes to the size.
std::string syntheticArchive(std::size_t bytes, std::uint8_t seed) {
    kestrin::test::CcArchiveFile file;
    std::size_t placed = kestrin::test::ccIndexBytes(255);
    for (std::uint16_t i = 0; i < 255 && placed + 65535 < bytes; ++i) {
        kestrin::test::Bytes payload(65535);
        for (std::size_t b = 0; b < payload.size(); ++b) payload[b] = static_cast<std::uint8_t>(seed + i * 7 + b);
        file.members.push_back(kestrin::test::CcMember::withId(i, std::move(payload)));
        placed += 65535;
    }
    file.padTo = bytes;
    const kestrin::test::Bytes image = file.build();
    return std::string(image.begin(), image.end());
}

// The detected installation of each kind, written once into a folder removed
// at exit.
const GameInstallation& installation(Kind kind) {
    static kestrin::test::TempFolder temp;
    static std::map<Kind, GameInstallation> found;
    if (const auto known = found.find(kind); known != found.end()) return known->second;
    const fs::path folder = temp.path() / std::to_string(kind);
    const std::size_t third = kSyntheticBytes / 3;
    if (kind == kPlayable) {
        kestrin::test::PlayableInstallation{}.write(folder);
    } else if (kind == kSyntheticPlain) {
        kestrin::test::PlainInstallation plain;
        plain.vorn = syntheticArchive(third, 1);
        plain.umbr = syntheticArchive(third, 2);
        plain.intro = syntheticArchive(kSyntheticBytes - 2 * third, 3);
        plain.write(folder);
    } else {
        kestrin::test::IsoVolume volume;
        volume.game = {kestrin::test::IsoVolumeEntry::file("VORN.CC;1", syntheticArchive(third, 1)),
                        kestrin::test::IsoVolumeEntry::file("UMBR.CC;1", syntheticArchive(third, 2)),
                        kestrin::test::IsoVolumeEntry::file("INTRO.CC;1",
                                                            syntheticArchive(kSyntheticBytes - 2 * third, 3))};
        kestrin::test::CdInstallation disc;
        disc.volume = volume.build();
        disc.write(folder);
    }
    std::optional<GameInstallation> detected = kestrin::VornInstallationDetector{}.detect(folder);
    if (!detected) throw std::runtime_error("no installation detected");
    return found.emplace(kind, std::move(*detected)).first->second;
}

// What the title does: admit, then prove the archives' indexes from memory.
GameInstallation admitAndCheck(const GameInstallation& detected) {
    GameInstallation admitted = kestrin::vornAdmitInstallation(detected);
    for (const auto role : {kestrin::VornArchiveRole::Vorn, kestrin::VornArchiveRole::Umbr,
                            kestrin::VornArchiveRole::Intro}) {
        const kestrin::CheckedInstalledArchive archive(kestrin::archiveDataFile(admitted, role), role, nullptr);
        benchmark::DoNotOptimize(archive.index().size());
    }
    return admitted;
}

std::uint64_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    std::uint64_t resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

void BM_AdmittedResidentMemory(benchmark::State& state) {
    const GameInstallation& detected = installation(static_cast<Kind>(state.range(0)));
    for (auto _ : state) {
        // Memory freed by the fixture writers goes back first, so that only
        // what the admission keeps is counted.
        ::malloc_trim(0);
        const std::uint64_t before = residentBytes();
        const GameInstallation admitted = admitAndCheck(detected);
        const std::uint64_t after = residentBytes();
        const auto bytes = static_cast<double>(kestrin::vornAdmittedBytes(admitted));
        state.counters["admitted_MB"] = bytes / (1 << 20);
        state.counters["resident_MB"] = static_cast<double>(after - before) / (1 << 20);
        state.counters["resident_per_admitted"] = static_cast<double>(after - before) / bytes;
    }
}
BENCHMARK(BM_AdmittedResidentMemory)
    ->ArgName("kind")
    ->Arg(kPlayable)
    ->Arg(kSyntheticPlain)
    ->Arg(kSyntheticDisc)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_Admission(benchmark::State& state) {
    const GameInstallation& detected = installation(static_cast<Kind>(state.range(0)));
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        const GameInstallation admitted = admitAndCheck(detected);
        bytes = kestrin::vornAdmittedBytes(admitted);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_Admission)
    ->ArgName("kind")
    ->Arg(kPlayable)
    ->Arg(kSyntheticPlain)
    ->Arg(kSyntheticDisc)
    ->Unit(benchmark::kMillisecond);

// The three archive files of the plain synthetic installation, read whole.
void BM_PlainReadArchivesBaseline(benchmark::State& state) {
    const GameInstallation& detected = installation(kSyntheticPlain);
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (const auto* file : {&detected.vorn, &detected.umbr, &detected.intro}) {
            std::vector<std::uint8_t> buffer((*file)->size);
            const int fd = ::open((*file)->path.c_str(), O_RDONLY);
            std::size_t got = 0;
            while (got < buffer.size()) {
                const ssize_t n = ::read(fd, buffer.data() + got, buffer.size() - got);
                if (n <= 0) break;
                got += static_cast<std::size_t>(n);
            }
            ::close(fd);
            benchmark::DoNotOptimize(buffer.data());
            bytes += got;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_PlainReadArchivesBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
