// Speed of the core library's strings and hash map: copying strings of
// several lengths (copies share a counted buffer, so the time must not grow
// with the length), appending, and looking up String keys in a map of 10,000
// entries.
#include "common/hashmap.h"
#include "common/str.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using Common::String;

void BM_StringCopy(benchmark::State &state) {
	const String source((uint32)state.range(0), 'c');
	// The first copy creates the shared count; the measured ones only bump it.
	const String warm(source);
	for (auto _ : state) {
		String copy(source);
		benchmark::DoNotOptimize(copy.c_str());
	}
	state.SetLabel(source.isStorageIntern() ? "inline" : "shared");
}
BENCHMARK(BM_StringCopy)->Arg(8)->Arg(19)->Arg(64)->Arg(1024)->Arg(65536)->Arg(1 << 20);

void BM_StringAppendChar(benchmark::State &state) {
	const int n = (int)state.range(0);
	for (auto _ : state) {
		String s;
		for (int i = 0; i < n; ++i)
			s += (char)('a' + (i & 15));
		benchmark::DoNotOptimize(s.c_str());
	}
	state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_StringAppendChar)->Arg(16)->Arg(1024)->Arg(65536);

void BM_StringAppendPiece(benchmark::State &state) {
	const int n = (int)state.range(0);
	const String piece("sixteen bytes!!!");
	for (auto _ : state) {
		String s;
		for (int i = 0; i < n; ++i)
			s += piece;
		benchmark::DoNotOptimize(s.c_str());
	}
	state.SetItemsProcessed(state.iterations() * n);
	state.SetBytesProcessed(state.iterations() * n * 16);
}
BENCHMARK(BM_StringAppendPiece)->Arg(64)->Arg(4096);

// Keys shaped like archive member names; about half are too long for the
// inline buffer.
std::vector<String> makeKeys(int count) {
	std::vector<String> keys;
	keys.reserve(count);
	for (int i = 0; i < count; ++i)
		keys.push_back(String::format(i & 1 ? "data/maps/region%05d.dat" : "obj%05d.spr", i));
	return keys;
}

// Looks the probes up one after another, round and round.
template<class Map>
void lookUpInTurn(benchmark::State &state, const Map &map, const std::vector<String> &probes) {
	size_t next = 0;
	for (auto _ : state) {
		benchmark::DoNotOptimize(map.getVal(probes[next]));
		if (++next == probes.size())
			next = 0;
	}
	state.SetItemsProcessed(state.iterations());
}

void BM_HashMapLookupString(benchmark::State &state) {
	const int kEntries = 10000;
	const std::vector<String> keys = makeKeys(kEntries);
	Common::HashMap<String, int> map;
	for (int i = 0; i < kEntries; ++i)
		map[keys[i]] = i;
	// Probe in a scattered order so that neighbouring slots are not favoured.
	std::vector<String> probes;
	probes.reserve(kEntries);
	for (int i = 0; i < kEntries; ++i)
		probes.push_back(keys[(i * 7919) % kEntries]);

	lookUpInTurn(state, map, probes);
}
BENCHMARK(BM_HashMapLookupString);

void BM_HashMapLookupStringMissing(benchmark::State &state) {
	const int kEntries = 10000;
	const std::vector<String> keys = makeKeys(kEntries);
	Common::HashMap<String, int> map;
	for (int i = 0; i < kEntries; ++i)
		map[keys[i]] = i;
	const std::vector<String> absent = makeKeys(2 * kEntries);

	size_t next = kEntries;
	for (auto _ : state) {
		benchmark::DoNotOptimize(map.contains(absent[next]));
		if (++next == absent.size())
			next = kEntries;
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HashMapLookupStringMissing);

void BM_HashMapLookupCaseInsensitive(benchmark::State &state) {
	const int kEntries = 10000;
	const std::vector<String> keys = makeKeys(kEntries);
	Common::HashMap<String, int, Common::IgnoreCase_Hash, Common::IgnoreCase_EqualTo> map;
	for (int i = 0; i < kEntries; ++i)
		map[keys[i]] = i;
	std::vector<String> probes;
	probes.reserve(kEntries);
	for (int i = 0; i < kEntries; ++i) {
		String upper = keys[(i * 7919) % kEntries];
		upper.toUppercase();
		probes.push_back(upper);
	}

	lookUpInTurn(state, map, probes);
}
BENCHMARK(BM_HashMapLookupCaseInsensitive);

} // namespace
