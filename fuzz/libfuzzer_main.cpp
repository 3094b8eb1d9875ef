// The libFuzzer entry of one target's fuzzer: exactly one target file is
// linked beside this one.
#include <cstdio>
#include <cstdlib>

#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const kestrin::fuzz::Target target = [] {
        const std::vector<kestrin::fuzz::Target> all = kestrin::fuzz::targets();
        if (all.size() != 1) {
            std::fprintf(stderr, "a fuzzer links exactly one target, not %zu\n", all.size());
            std::abort();
        }
        return all.front();
    }();
    kestrin::fuzz::runGuarded(target, {data, size});
    return 0;
}
