// Speed of path hashing and comparison, the work behind every archive and directory
// lookup: the three path hashes against hashing the same text as a plain String (the
// baseline), case-insensitive and punycode-aware equality, ordering, and a lookup in a
// map of 10,000 paths keyed case-insensitively.
#include "common/hashmap.h"
#include "common/path.h"
#include "common/str.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using Common::Path;
using Common::String;

// A member name as the game-data layer and directory listings make them.
Path samplePath(int i) {
	return Path(String::format("DATA/Maps/Region%02d/Sector%04d.MAP", i % 40, i));
}

void BM_StringHashBaseline(benchmark::State &state) {
	const String text = samplePath(7).rawString();
	for (auto _ : state)
		benchmark::DoNotOptimize(text.hash());
}
BENCHMARK(BM_StringHashBaseline);

void BM_PathHash(benchmark::State &state) {
	const Path p = samplePath(7);
	for (auto _ : state)
		benchmark::DoNotOptimize(p.hash());
}
BENCHMARK(BM_PathHash);

void BM_PathHashIgnoreCase(benchmark::State &state) {
	const Path p = samplePath(7);
	for (auto _ : state)
		benchmark::DoNotOptimize(p.hashIgnoreCase());
}
BENCHMARK(BM_PathHashIgnoreCase);

void BM_PathHashIgnoreCaseAndMac(benchmark::State &state) {
	const Path p = samplePath(7);
	for (auto _ : state)
		benchmark::DoNotOptimize(p.hashIgnoreCaseAndMac());
}
BENCHMARK(BM_PathHashIgnoreCaseAndMac);

void BM_PathHashIgnoreCaseAndMacPunycode(benchmark::State &state) {
	const Path p("data/xn--bcher-kva/xn--mnchen-3ya.txt");
	for (auto _ : state)
		benchmark::DoNotOptimize(p.hashIgnoreCaseAndMac());
}
BENCHMARK(BM_PathHashIgnoreCaseAndMacPunycode);

void BM_PathEqualsIgnoreCase(benchmark::State &state) {
	const Path a = samplePath(7);
	const Path b(a.rawString().c_str());
	Path upper(a);
	String text = upper.rawString();
	text.toUppercase();
	const Path c(text);
	for (auto _ : state) {
		benchmark::DoNotOptimize(a.equalsIgnoreCase(b));
		benchmark::DoNotOptimize(a.equalsIgnoreCase(c));
	}
}
BENCHMARK(BM_PathEqualsIgnoreCase);

void BM_PathEqualsIgnoreCaseAndMac(benchmark::State &state) {
	const Path a = samplePath(7);
	String text = a.rawString();
	text.toUppercase();
	const Path b(text);
	for (auto _ : state)
		benchmark::DoNotOptimize(a.equalsIgnoreCaseAndMac(b));
}
BENCHMARK(BM_PathEqualsIgnoreCaseAndMac);

void BM_PathLess(benchmark::State &state) {
	const Path a = samplePath(7);
	const Path b = samplePath(8);
	const Path escaped = Path("DATA").appendComponent("a/b");
	for (auto _ : state) {
		benchmark::DoNotOptimize(a < b);
		benchmark::DoNotOptimize(a < escaped);
	}
}
BENCHMARK(BM_PathLess);

void BM_PathMapLookupIgnoreCase(benchmark::State &state) {
	Common::HashMap<Path, int, Path::IgnoreCase_Hash, Path::IgnoreCase_EqualTo> map;
	std::vector<Path> keys;
	for (int i = 0; i < 10000; i++) {
		keys.push_back(samplePath(i));
		map[keys.back()] = i;
	}
	size_t i = 0;
	for (auto _ : state) {
		benchmark::DoNotOptimize(map.getValOrDefault(keys[i]));
		i = (i + 7919) % keys.size();
	}
}
BENCHMARK(BM_PathMapLookupIgnoreCase);

} // namespace
