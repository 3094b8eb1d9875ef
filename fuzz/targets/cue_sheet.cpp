// A disc's cue sheet, read beside a raw image that holds a valid volume, so
// that a sheet the reader accepts goes on to the track and its volume.
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "data/cue_sheet.h"
#include "fuzz_target.h"
#include "support/data/installation_files.h"
#include "support/data/iso_volume.h"
#include "support/data/raw_image.h"
#include "targets/source_refusals.h"

namespace kestrin::fuzz {
namespace {

// A cue time of `frames` frames (75 to the second).
std::string cueTime(std::size_t frames) {
    char text[64];
    std::snprintf(text, sizeof text, "%02zu:%02zu:%02zu", frames / 4500, frames / 75 % 60, frames % 75);
    return text;
}

// The image: the data track, then four sectors of an audio track.
std::size_t dataSectors() { return test::IsoVolume{}.build().size() / test::kUserData; }

void writeImage() {
    static const bool written = [] {
        const std::string image = test::rawMode1Track(test::IsoVolume{}.build()) + test::audioSectors(4);
        scratchFile("GAME1.BIN", bytesOf(image));
        return true;
    }();
    (void)written;
}

void run(Input input) {
    writeImage();
    try {
        cueSource(scratchFile("game1.ins", input));
    } catch (const std::filesystem::filesystem_error&) {
        // A file name that is no UTF-8, or a path the file system refuses.
    } catch (const std::runtime_error& e) {
        // The sheet's refusals and those of the image, the volume and the name
        // lookup, which pass through unchanged.
        expectMessage(e, {kCueSheetRefusals, kIsoVolumeRefusals, kReadOnlySourceRefusals});
    }
}

std::vector<Bytes> seeds() {
    const std::string audioStart = cueTime(dataSectors());
    return {bytesOf(test::dataCueSheet("GAME1.BIN")),
            bytesOf(test::cueText({"REM a disc", "FILE \"game1.bin\" BINARY", "  TRACK 01 MODE1/2352",
                                   "    INDEX 01 00:00:00", "  TRACK 02 AUDIO", "    PREGAP 00:02:00",
                                   "    INDEX 01 " + audioStart})),
            bytesOf(test::cueText({"FILE \"GAME1.BIN\" BINARY", "TRACK 01 MODE1/2352", "INDEX 01 00:00:00",
                                   "FILE \"TRACK02.WAV\" WAVE", "TRACK 02 AUDIO", "INDEX 00 00:00:00",
                                   "INDEX 01 00:02:00"})),
            // Numbers one past their fields, or past any unsigned long, refused as
            // malformed lines.
            bytesOf(test::cueText({"FILE \"GAME1.BIN\" BINARY", "TRACK 4294967296 MODE1/2352",
                                   "INDEX 01 00:00:00"})),
            bytesOf(test::cueText({"FILE \"GAME1.BIN\" BINARY", "TRACK 18446744073709551616 MODE1/2352",
                                   "INDEX 01 00:00:00"})),
            bytesOf(test::cueText({"FILE \"GAME1.BIN\" BINARY", "TRACK 01 MODE1/2352",
                                   "INDEX 01 18446744073709551616:00:00"}))};
}

const Registration registered({"cue_sheet", run, seeds, 16 * 1024});

}  // namespace
}  // namespace kestrin::fuzz
