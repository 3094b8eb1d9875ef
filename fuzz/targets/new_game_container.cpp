// The New Game container: a CC image joined in memory from members of
// VORN.CC, parsed strictly and served member by member.
#include <stdexcept>

#include "data/checked_archives.h"
#include "fuzz_target.h"
#include "support/data/cc_archive_file.h"
#include "targets/cc_members.h"

namespace kestrin::fuzz {
namespace {

void run(Input input) {
    try {
        const InitialHollinArchive archive(Bytes(input.begin(), input.end()));
        readCcMembers(archive, 64);
    } catch (const std::runtime_error& e) {
        expectMessage(e, {"Truncated Hollin initial container", "Invalid Hollin initial index",
                          "Invalid reserved Hollin initial index byte", "Resource outside Hollin initial container"});
    }
}

std::vector<Bytes> seeds() {
    using test::CcMember;
    return {test::ccArchive({CcMember("maze.pty", "party"), CcMember("maze.chr", Bytes(354, 'c')),
                             CcMember::withId(0x1234, test::bytesOf("first")), CcMember("zero", "")},
                            false)};
}

const Registration registered({"new_game_container", run, seeds, 2 + 8 * 65535 + 4096});

}  // namespace
}  // namespace kestrin::fuzz
