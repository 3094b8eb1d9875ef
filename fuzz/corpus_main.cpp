// fuzz_corpus: the seed writer and the replay driver of the fuzz targets.
//
//   fuzz_corpus list                      names and input bounds, one target a line
//   fuzz_corpus seeds <folder> [target]   writes <folder>/<target>/seed-NN files
//   fuzz_corpus replay <target> [runs]    the seeds, then `runs` deterministic mutations
//   fuzz_corpus run <target> <file>...    the given inputs (a finding to reproduce)
//
// The replay is what CI runs in the ordinary build, where no libFuzzer exists:
// the same targets over their seeds and over mutants of them made by a fixed
// pseudo-random sequence, so a failure repeats on every machine.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>

#include "fuzz_target.h"

namespace {

using kestrin::fuzz::Bytes;
using kestrin::fuzz::Target;
namespace fs = std::filesystem;

int usage() {
    std::fprintf(stderr,
                 "usage: fuzz_corpus list | seeds <folder> [target] | replay <target> [runs] | "
                 "run <target> <file>...\n");
    return 2;
}

const Target* target(const char* name) {
    const Target* found = kestrin::fuzz::findTarget(name);
    if (!found) std::fprintf(stderr, "no fuzz target called %s\n", name);
    return found;
}

// Mutations in the spirit of libFuzzer's: bit flips, boundary values in
// fields of 1, 2 and 4 bytes, cuts, removed, repeated and inserted runs.
class Mutator {
public:
    explicit Mutator(std::uint64_t seed) : random_(seed) {}

    Bytes mutate(Bytes bytes, std::size_t maxBytes) {
        const int steps = 1 + static_cast<int>(below(4));
        for (int i = 0; i < steps; ++i) step(bytes);
        if (bytes.size() > maxBytes) bytes.resize(maxBytes);
        return bytes;
    }

private:
    std::uint64_t below(std::uint64_t n) { return n == 0 ? 0 : random_() % n; }

    void put(Bytes& bytes, std::size_t width, std::uint64_t value) {
        if (bytes.size() < width) return;
        const std::size_t at = below(bytes.size() - width + 1);
        for (std::size_t k = 0; k < width; ++k) bytes[at + k] = static_cast<std::uint8_t>(value >> (8 * k));
    }

    void step(Bytes& bytes) {
        static constexpr std::uint64_t kBoundaries[] = {0, 1, 0x7F, 0x80, 0xFF, 0x7FFF, 0x8000, 0xFFFF,
                                                        0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
        const std::uint64_t boundary = kBoundaries[below(std::size(kBoundaries))];
        switch (below(bytes.empty() ? 1 : 9)) {
        case 0:  // a few random bytes appended
            for (std::uint64_t n = 1 + below(8); n > 0; --n) bytes.push_back(static_cast<std::uint8_t>(random_()));
            break;
        case 1: bytes[below(bytes.size())] ^= static_cast<std::uint8_t>(1u << below(8)); break;
        case 2: put(bytes, 1, boundary); break;
        case 3: put(bytes, 2, boundary); break;
        case 4: put(bytes, 4, boundary); break;
        case 5: bytes.resize(below(bytes.size())); break;
        case 6: {
            const std::size_t at = below(bytes.size());
            bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                        bytes.begin() + static_cast<std::ptrdiff_t>(at + below(std::min<std::size_t>(64, bytes.size() - at) + 1)));
            break;
        }
        case 7: {
            const std::size_t at = below(bytes.size());
            const std::size_t length = 1 + below(std::min<std::size_t>(32, bytes.size() - at));
            const Bytes run(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                            bytes.begin() + static_cast<std::ptrdiff_t>(at + length));
            bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(below(bytes.size() + 1)), run.begin(), run.end());
            break;
        }
        default: bytes[below(bytes.size())] = static_cast<std::uint8_t>(random_()); break;
        }
    }

    // mt19937_64's output is fixed by the standard, unlike the distributions.
    std::mt19937_64 random_;
};

int list() {
    for (const Target& t : kestrin::fuzz::targets()) std::printf("%s %zu\n", t.name, t.maxBytes);
    return 0;
}

int seeds(const fs::path& folder, const char* only) {
    for (const Target& t : kestrin::fuzz::targets()) {
        if (only && std::string_view(only) != t.name) continue;
        const fs::path dir = folder / t.name;
        fs::create_directories(dir);
        int n = 0;
        for (const Bytes& seed : t.seeds()) {
            char name[32];
            std::snprintf(name, sizeof name, "seed-%02d", n++);
            std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(seed.data()), static_cast<std::streamsize>(seed.size()));
            if (!out) {
                std::fprintf(stderr, "cannot write %s\n", (dir / name).c_str());
                return 1;
            }
        }
    }
    return 0;
}

int replay(const Target& t, std::size_t runs) {
    const std::vector<Bytes> seeds = t.seeds();
    if (seeds.empty()) {
        std::fprintf(stderr, "%s has no seeds\n", t.name);
        return 1;
    }
    for (const Bytes& seed : seeds) kestrin::fuzz::runGuarded(t, seed);
    // One sequence per target (FNV-1a of its name), the same on every machine.
    std::uint64_t seed = 0xCBF29CE484222325;
    for (const char* c = t.name; *c; ++c) seed = (seed ^ static_cast<unsigned char>(*c)) * 0x100000001B3;
    Mutator mutator(seed);
    for (std::size_t run = 0; run < runs; ++run) {
        kestrin::fuzz::runGuarded(t, mutator.mutate(seeds[run % seeds.size()], t.maxBytes));
    }
    std::printf("%s: %zu seeds and %zu mutants, no finding\n", t.name, seeds.size(), runs);
    return 0;
}

int runFiles(const Target& t, int count, char** files) {
    for (int i = 0; i < count; ++i) {
        std::ifstream in(files[i], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", files[i]);
            return 1;
        }
        const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        kestrin::fuzz::runGuarded(t, bytes);
        std::printf("%s: %s done\n", t.name, files[i]);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string_view command = argv[1];
    if (command == "list" && argc == 2) return list();
    if (command == "seeds" && (argc == 3 || argc == 4)) return seeds(argv[2], argc == 4 ? argv[3] : nullptr);
    if (command == "replay" && (argc == 3 || argc == 4)) {
        const Target* t = target(argv[2]);
        return t ? replay(*t, argc == 4 ? std::strtoull(argv[3], nullptr, 10) : 1000) : 1;
    }
    if (command == "run" && argc >= 4) {
        const Target* t = target(argv[2]);
        return t ? runFiles(*t, argc - 3, argv + 3) : 1;
    }
    return usage();
}
