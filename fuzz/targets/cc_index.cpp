// The strict CC index reader the Russian translation and the translation
// merge use on whole archive images, with its one-id lookups.
#include <stdexcept>

#include "data/cc_readers.h"
#include "fuzz_target.h"
#include "support/data/cc_archive_file.h"

namespace kestrin::fuzz {
namespace {

void run(Input input) {
    try {
        const std::vector<CcEntry> entries = ccIndex(input.data(), input.size());
        // The callers look up one id per table row, a few hundred at most.
        for (std::size_t k = 0; k < entries.size() && k < 64; ++k) findEntry(entries, entries[k].id);
        findEntry(entries, 0xFFFF);
    } catch (const std::runtime_error& e) {
        expectMessage(e, {"Truncated CC index count", "Invalid CC index extent", "Ambiguous CC member ID"});
    }
}

std::vector<Bytes> seeds() {
    using test::CcMember;
    return {test::ccArchive({CcMember("maze.dat", "geometry"), CcMember("maze.mob", "objects")}),
            test::ccArchive({CcMember::withId(0x1234, Bytes(300, 7)), CcMember("a", ""), CcMember("b", "1")}, false)};
}

const Registration registered({"cc_index", run, seeds, 2 + 8 * 65535 + 4096});

}  // namespace
}  // namespace kestrin::fuzz
