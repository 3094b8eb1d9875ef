// Bulk reads from a MemoryReadStream, the way every archive member and file is
// read, against a plain memcpy of the same bytes (the baseline). Each pass seeks
// back to the start and reads the whole buffer in chunks of the benchmark's size.
#include "common/stream.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr size_t kBufferBytes = 1 << 20;

std::vector<byte> sourceBytes() {
	std::vector<byte> bytes(kBufferBytes);
	for (size_t i = 0; i < bytes.size(); ++i)
		bytes[i] = static_cast<byte>(i * 31 + 7);
	return bytes;
}

void BM_MemcpyChunks(benchmark::State &state) {
	const std::vector<byte> source = sourceBytes();
	const size_t chunk = static_cast<size_t>(state.range(0));
	std::vector<byte> target(chunk);
	for (auto _ : state) {
		for (size_t at = 0; at + chunk <= source.size(); at += chunk) {
			std::memcpy(target.data(), source.data() + at, chunk);
			benchmark::ClobberMemory();
		}
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size() / chunk * chunk));
}
BENCHMARK(BM_MemcpyChunks)->Arg(4096)->Arg(64000)->Arg(kBufferBytes);

void BM_MemoryReadStreamChunks(benchmark::State &state) {
	const std::vector<byte> source = sourceBytes();
	const uint32 chunk = static_cast<uint32>(state.range(0));
	std::vector<byte> target(chunk);
	Common::MemoryReadStream stream(source.data(), static_cast<uint32>(source.size()));
	for (auto _ : state) {
		stream.seek(0);
		while (stream.read(target.data(), chunk) == chunk)
			benchmark::ClobberMemory();
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size() / chunk * chunk));
}
BENCHMARK(BM_MemoryReadStreamChunks)->Arg(4096)->Arg(64000)->Arg(kBufferBytes);

} // namespace
