// The gameplay context of a party file (maze.pty) as a new game reads it:
// parsed and written back into the same bytes, which must leave the file as
// it was (every field the reader accepts is kept as stored) and read back as
// the same context; then the calendar and the regional check over it.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <stdexcept>

#include "fuzz_target.h"
#include "rules/gameplay_calendar.h"
#include "rules/gameplay_context.h"
#include "support/formats/party_files.h"

namespace kestrin::fuzz {
namespace {

const std::initializer_list<std::string_view> kRefusals = {
    "truncated encounter PTY context", "invalid PTY difficulty/rested", "invalid PTY time context",
    "Gameplay calendar year overflow"};

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "gameplay_context: %s\n", what);
    std::abort();
}

void run(Input input) {
    VornGameplayContext context;
    try {
        context = VornGameplayContextFormat::parse(input);
    } catch (const std::invalid_argument& e) {
        expectMessage(e, kRefusals);
        return;
    }
    Bytes rewritten(input.begin(), input.end());
    VornGameplayContextFormat::writeDos(rewritten, context);
    if (!std::equal(rewritten.begin(), rewritten.end(), input.begin())) {
        broken("writing the context back changed the file");
    }
    if (!(VornGameplayContextFormat::parse(rewritten) == context)) broken("the written context reads back differently");

    (void)vornRegionalContext(context);
    for (const std::uint64_t minutes : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{1440 * 100},
                                        std::numeric_limits<std::uint64_t>::max()}) {
        refusable(kRefusals, [&] { (void)vornPrepareTime(context, minutes); });
    }
}

std::vector<Bytes> seeds() {
    fixtures::PtyFile fresh;
    fresh.timeContext = {0, 0, 0, 480};
    fixtures::PtyFile late;
    late.size = fixtures::PtyFile::kUmbrSize;
    late.context = {1, 1, 0, 1, 0, 9, 200, 3, 4, 1};
    late.timeContext = {23, 99, 65535, 1439};
    late.partyCounters = {5, 0xFFFF, 1, 2, 3, 4};
    late.rested = 1;
    fixtures::PtyFile shortest;
    shortest.size = fixtures::PtyFile::kContextSize;
    shortest.timeContext = {3, 12, 7, 299};
    return {fresh.bytes(), late.bytes(), shortest.bytes()};
}

const Registration registered({"gameplay_context", run, seeds, 4096});

}  // namespace
}  // namespace kestrin::fuzz
