// The settings store's INI file as the configuration manager reads it; what
// it accepted is written back and must read again.
#include <cstdio>
#include <cstdlib>

#include "common/path.h"
#include "common/stream.h"
#include "framework/config_manager.h"
#include "fuzz_target.h"
#include "support/common/test_system.h"

namespace kestrin::fuzz {
namespace {

// Built on the first call and kept for the life of the process, so run must clear whatever an
// earlier input left in it.
test::TestSystem& host() {
    static test::ScopedTestSystem system;
    return system.system();
}

bool load(Common::ConfigManager& config, Input bytes) {
    Common::MemoryReadStream stream(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    return config.loadFromStream(stream);
}

void run(Input input) {
    test::TestSystem& system = host();
    system.messages.clear();
    system.config.reset();
    Common::ConfigManager config;
    // The store is unwritable only while the defaults load; it must be writable again before
    // flushToDisk, whose output is read back from system.config.
    system.configWritable = false;
    config.loadDefaultConfigFile(Common::Path());
    system.configWritable = true;
    // Input that does not load is an ordinary refusal; only accepted input owes the round trip
    // below.
    if (!load(config, input)) return;
    config.flushToDisk();
    const std::string written = system.config.value_or("");
    Common::ConfigManager again;
    // A second manager does the reading, so nothing held by the first can hide a loss. The
    // temporary bytes live until load returns, which covers the stream's use of them.
    if (!load(again, bytesOf(written))) {
        std::fprintf(stderr, "the settings written back do not read again:\n%s\n", written.c_str());
        std::abort();
    }
}

std::vector<Bytes> seeds() {
    return {bytesOf("# the program's settings\n[veltra]\nversioninfo=0.20\n; a comment\nlanguage=de\n\n"
                    "[vorn-hollin]\ngameid=vorn\npath=/games/vorn\nfullscreen=true\n"),
            bytesOf("[keymapper]\nkeymap_global_MENU=C+F5\n[cloud]\n[__TRANSIENT]\nx=1\n"),
            bytesOf("no domain=1\n[broken\n")};
}

const Registration registered({"config_ini", run, seeds, 64 * 1024});

}  // namespace
}  // namespace kestrin::fuzz
