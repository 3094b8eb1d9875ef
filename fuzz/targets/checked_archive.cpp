// An installed CC archive as the program reads it: admitted once, then every
// member read re-checks the index and bounds the member against the file.
#include <stdexcept>

#include "data/checked_archives.h"
#include "fuzz_target.h"
#include "support/data/cc_archive_file.h"
#include "targets/cc_members.h"
#include "targets/source_refusals.h"

namespace kestrin::fuzz {
namespace {

void run(Input input) {
    try {
        const CheckedInstalledArchive archive(ReadOnlyDataFile::plain(scratchFile("vorn.cc", input)),
                                              VornArchiveRole::Vorn, nullptr);
        readCcMembers(archive, 64);
        if (!archive.index().empty()) {
            archive.readMetadataChecked(ccMemberName(archive.index()[0]._id).c_str(), 16);
        }
    } catch (const std::runtime_error& e) {
        // Admission and member refusals, each ending with the source's identity.
        expectMessage(e, {kCcArchiveRefusals, kReadOnlySourceRefusals});
    }
}

std::vector<Bytes> seeds() {
    using test::CcMember;
    return {test::ccArchive({CcMember("abc", "hello"), CcMember("empty", ""), CcMember("big", Bytes(2000, 'b'))}),
            test::ccArchive({CcMember("a", "1"), CcMember("b", "2"), CcMember::withId(0x41, test::bytesOf("3"))}),
            // A first member past the bounded read's limit.
            test::ccArchive({CcMember("mae.vrn", Bytes(17, 'm')), CcMember("abc", "hello")})};
}

const Registration registered({"checked_archive", run, seeds, 2 + 8 * 65535 + 4096});

}  // namespace
}  // namespace kestrin::fuzz
