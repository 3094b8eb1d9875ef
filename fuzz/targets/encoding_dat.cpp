// "encoding.dat", the double-byte code-page tables, as the first conversion
// that needs them finds it through the search set; then a conversion of each
// page through the tables it loaded.
#include "common/archive.h"
#include "common/str-enc.h"
#include "common/str.h"
#include "common/ustr.h"
#include "fuzz_target.h"
#include "support/common/encoding_dat.h"
#include "support/common/memory_archive.h"

namespace kestrin::fuzz {
namespace {

void run(Input input) {
    auto* archive = new test::MemoryArchive();
    archive->add("encoding.dat", Bytes(input.begin(), input.end()));
    SearchMan.add("fuzz-encoding", archive, 0, true);
    Common::releaseCJKTables();
    Common::convertUHCToUCS(0xB0, 0xA1);
    static const char kDoubleBytes[] = "\x82\xA0\x81\x80\xB0\xA1\xA4\x40\x88\x61";
    for (const Common::CodePage page : {Common::kWindows932, Common::kWindows936, Common::kWindows949,
                                        Common::kWindows950, Common::kJohab}) {
        const Common::U32String text(Common::String(kDoubleBytes), page);
        text.encode(page);
    }
    Common::U32String(U"\u6F22\u8AAA").transcodeChineseT2S();
    SearchMan.remove("fuzz-encoding");
    Common::releaseCJKTables();
}

std::vector<Bytes> seeds() {
    test::EncodingDat populated;
    populated.set(test::EncodingDat::kWindows932, 1, 0xA0 - 0x40, 0x3042);
    populated.set(test::EncodingDat::kWindows949, 0xB0 - 0x81, 0xA1 - 0x4D, 0xAC00);
    populated.traditionalToSimplified = {{0x6F22, 0x6C49}, {0x8AAA, 0x8BF4}};
    test::EncodingDat threeTables;
    threeTables.tables = 3;
    return {populated.bytes(), threeTables.bytes()};
}

const Registration registered({"encoding_dat", run, seeds, 256 * 1024});

}  // namespace
}  // namespace kestrin::fuzz
