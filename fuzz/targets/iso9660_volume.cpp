// The ISO9660 volume scan on the logical view of a disc's data track.
#include <memory>
#include <stdexcept>

#include "data/iso9660_volume.h"
#include "fuzz_target.h"
#include "support/data/iso_volume.h"

namespace kestrin::fuzz {
namespace {

// Writes the input to a scratch file, opens it as a plain read-only stream and scans it for
// archives, dropping the result. A std::runtime_error has its message checked against the listed
// texts, while other exceptions pass through.
void run(Input input) {
    try {
        const std::unique_ptr<ReadOnlyDataStream> track =
            ReadOnlyDataFile::plain(scratchFile("track.iso", input)).open();
        iso9660::scanArchives(*track);
    } catch (const std::runtime_error& e) {
        expectMessage(e, {"ISO9660 ", "Malformed ISO9660 ", "Unsupported ISO9660 ", "Invalid ISO9660 ",
                          "Invalid or oversized ISO9660 ", "Nonzero ISO9660 ", "Duplicate ISO9660 ",
                          "Wrong ISO9660 ", "Missing ISO9660 ", "Ambiguous ISO9660 ", "Incomplete ISO9660 "});
    }
}

// The first volume holds three one-byte archives, the second adds a root file and sets its own
// descriptor list, and the third is the builder's default. The ;1 in the names is the ISO9660 file
// version.
std::vector<Bytes> seeds() {
    test::IsoVolume small;
    small.game = {test::IsoVolumeEntry::file("VORN.CC;1", "v"), test::IsoVolumeEntry::file("UMBR.CC;1", "u"),
                  test::IsoVolumeEntry::file("INTRO.CC;1", "i")};
    test::IsoVolume extra;
    extra.descriptors = {2, 1, 0};
    extra.root.push_back(test::IsoVolumeEntry::file("README.TXT;1", "read me"));
    return {bytesOf(small.build()), bytesOf(extra.build()), bytesOf(test::IsoVolume{}.build())};
}

const Registration registered({"iso9660_volume", run, seeds, 1024 * 1024});

}  // namespace
}  // namespace kestrin::fuzz
