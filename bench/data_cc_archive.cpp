// Opening a large installed CC archive through the checked archive (which
// reads the file whole once and proves its index) and reading every member
// from those bytes, against reading the same file with plain read(2) from the
// page cache (the baseline). Arguments: member count and member size in
// bytes.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <vector>

#include "data/checked_archives.h"
#include "support/data/cc_archive_file.h"
#include "support/host/scoped_env.h"

namespace {

namespace fs = std::filesystem;

// A path left empty marks an entry whose archive has not been written yet.
struct ArchiveFile {
    fs::path path;
    // Size of the whole image, index included; it sizes the baseline's buffer and is the byte
    // count both benchmarks report per pass.
    std::size_t bytes = 0;
};

// One archive per argument pair, written once into a folder removed at exit.
const ArchiveFile& archiveFile(std::size_t members, std::size_t size) {
    static kestrin::test::TempFolder folder;
    // Map nodes stay where they are when others are added, so a reference handed out earlier
    // remains valid.
    static std::map<std::pair<std::size_t, std::size_t>, ArchiveFile> files;
    auto& file = files[{members, size}];
    // The lookup above inserts an empty entry for a new pair, so the archive is built on the first
    // request only.
    if (file.path.empty()) {
        std::vector<kestrin::test::CcMember> list;
        for (std::size_t i = 0; i < members; ++i) {
            kestrin::test::Bytes payload(size);
            for (std::size_t b = 0; b < size; ++b) {
                // The sum wraps at 256 and shifts by 7 per member: byte 250 of member 2 is 14 +
                // 250 = 264, stored as 8.
                payload[b] = static_cast<std::uint8_t>(i * 7 + b);
            }
            list.push_back(kestrin::test::CcMember::withId(static_cast<std::uint16_t>(i), payload));
        }
        const kestrin::test::Bytes image = kestrin::test::ccArchive(list);
        file.path = folder.path() / ("bench_" + std::to_string(members) + "_" + std::to_string(size) + ".cc");
        // The temporary stream closes at the end of this statement, so the data is flushed before
        // a benchmark opens the file.
        std::ofstream(file.path, std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
        file.bytes = image.size();
    }
    return file;
}

void BM_CheckedArchiveOpenAndReadAll(benchmark::State& state) {
    const auto members = static_cast<std::size_t>(state.range(0));
    const auto size = static_cast<std::size_t>(state.range(1));
    const ArchiveFile& file = archiveFile(members, size);
    const kestrin::ReadOnlyDataFile source = kestrin::ReadOnlyDataFile::plain(file.path);
    std::vector<Common::Path> names;
    for (std::size_t i = 0; i < members; ++i) {
        char name[8];
        // Members are asked for by their id as four upper-case hex digits, so member 999 becomes
        // 03E7; four digits and the terminator fit the eight bytes.
        std::snprintf(name, sizeof name, "%04X", static_cast<unsigned>(i & 0xFFFF));
        names.emplace_back(name, '\0');
    }
    std::vector<std::uint8_t> buffer(size);
    for (auto _ : state) {
        // Built inside the loop so that every pass pays for the opening, the whole read and the
        // index check.
        const kestrin::CheckedInstalledArchive archive(source, kestrin::VornArchiveRole::Vorn, nullptr);
        for (const Common::Path& name : names) {
            std::unique_ptr<Common::SeekableReadStream> stream(archive.createReadStreamForMember(name));
            stream->read(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
            benchmark::DoNotOptimize(buffer.data());
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(file.bytes));
}
// Each pair holds 12,000,000 payload bytes (1000 x 12000, 200 x 60000, 4000 x 3000), so
// differences between them come from the number and size of members.
BENCHMARK(BM_CheckedArchiveOpenAndReadAll)->Args({1000, 12000})->Args({200, 60000})->Args({4000, 3000});

void BM_PlainReadWholeFile(benchmark::State& state) {
    const ArchiveFile& file = archiveFile(static_cast<std::size_t>(state.range(0)),
                                          static_cast<std::size_t>(state.range(1)));
    std::vector<std::uint8_t> buffer(file.bytes);
    for (auto _ : state) {
        const int fd = ::open(file.path.c_str(), O_RDONLY);
        std::size_t got = 0;
        // A read may deliver less than was asked for, so each one continues where the last
        // stopped.
        while (got < buffer.size()) {
            const ssize_t n = ::read(fd, buffer.data() + got, buffer.size() - got);
            // Zero is the end of the file and a negative value an error; without this exit the
            // loop would spin forever.
            if (n <= 0) {
                break;
            }
            got += static_cast<std::size_t>(n);
        }
        ::close(fd);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(file.bytes));
}
// The same pairs as above, so both benchmarks read the same files.
BENCHMARK(BM_PlainReadWholeFile)->Args({1000, 12000})->Args({200, 60000})->Args({4000, 3000});

}  // namespace
