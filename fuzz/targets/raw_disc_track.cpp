// A raw MODE1/2352 data track as a disc image holds it, read the way a cue
// sheet's track is: every sector header checked through the logical view,
// the volume scanned, and the three archives it names admitted and read.
#include <array>
#include <stdexcept>
#include <string>

#include "data/checked_archives.h"
#include "data/iso9660_volume.h"
#include "fuzz_target.h"
#include "support/data/cc_archive_file.h"
#include "support/data/iso_volume.h"
#include "support/data/raw_image.h"
#include "targets/cc_members.h"
#include "targets/source_refusals.h"

namespace kestrin::fuzz {
namespace {

void run(Input input) {
    ReadOnlyDataFile track;
    track.path = scratchFile("game1.bin", input);
    track.mode = ReadOnlyDataFile::RawMode1;
    track.size = input.size() / ReadOnlyDataFile::kRawSectorBytes * ReadOnlyDataFile::kUserDataBytes;
    track.fileSize = input.size();
    try {
        const std::array<iso9660::IsoEntry, 3> entries = iso9660::scanArchives(*track.open());
        for (const iso9660::IsoEntry& entry : entries) {
            ReadOnlyDataFile archive = track;
            archive.extentOffset = std::uint64_t{entry.extent} * iso9660::kBlockBytes;
            archive.size = entry.size;
            readCcMembers(CheckedInstalledArchive(archive, VornArchiveRole::Vorn, nullptr), 16);
        }
    } catch (const std::runtime_error& e) {
        // Sector, volume and archive refusals.
        expectMessage(e, {kReadOnlySourceRefusals, kIsoVolumeRefusals, kCcArchiveRefusals});
    }
}

std::vector<Bytes> seeds() {
    using test::CcMember;
    const auto text = [](const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); };
    test::IsoVolume volume;
    volume.game = {test::IsoVolumeEntry::file("VORN.CC;1", text(test::ccArchive({CcMember("a", "first")}))),
                   test::IsoVolumeEntry::file("UMBR.CC;1", text(test::ccArchive({CcMember("b", Bytes(3000, 2))}))),
                   test::IsoVolumeEntry::file("INTRO.CC;1", text(test::ccArchive({CcMember("c", "")})))};
    return {bytesOf(test::rawMode1Track(volume.build())), bytesOf(test::rawMode1Track(test::IsoVolume{}.build()))};
}

const Registration registered({"raw_disc_track", run, seeds, 512 * 1024});

}  // namespace
}  // namespace kestrin::fuzz
