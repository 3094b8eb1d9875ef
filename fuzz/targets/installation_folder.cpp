// The installation detector over a folder tree: the input is a packed folder
// (fuzz_target.h) unpacked into a fresh folder, which the detector then
// searches for cue sheets and their disc images, plain GAME folders, the UI
// module and VORN.CFG, comparing every complete source with the first and
// reading the CD audio track lists of both discs.
#include <filesystem>
#include <stdexcept>

#include "data/installation_detector.h"
#include "fuzz_target.h"
#include "support/data/installation_files.h"
#include "support/host/scoped_env.h"
#include "targets/source_refusals.h"

namespace kestrin::fuzz {
namespace {

const std::initializer_list<std::string_view> kDetectorRefusals = {
    "Ambiguous case-insensitive cue name", "Ambiguous WORLD/VORN.DAT; provide --ui-data",
    "No complete CD source (VORN.CC, UMBR.CC and INTRO.CC required; sources are never mixed)",
    "Conflicting CD source candidates: ",
    "CD UI module missing: supply installed uncompressed English WORLD/VORN.DAT with --ui-data",
    "CD configuration missing: installed WORLD/VORN.CFG is required (never created by Kestrin)"};

void run(Input input) {
    // The folder sits one level below the scratch folder, which holds no
    // WORLD folder, so the search above it finds nothing of the input's.
    const std::filesystem::path folder = unpackFolder(input, "install");
    try {
        (void)VornInstallationDetector{}.detect(folder);
    } catch (const std::filesystem::filesystem_error&) {
        // The file system's own refusals (a name that is no UTF-8, a loop of
        // links) pass through unchanged.
    } catch (const std::runtime_error& e) {
        // Detection admits the three archives, so their refusals come through too.
        expectMessage(e, {kDetectorRefusals, kCueSheetRefusals, kIsoVolumeRefusals, kReadOnlySourceRefusals,
                          kCcArchiveRefusals});
    }
}

Bytes packed(const auto& write) {
    const test::TempFolder folder;
    write(folder.path());
    return packFolder(folder.path());
}

std::vector<Bytes> seeds() {
    const Bytes plain = packed([](const std::filesystem::path& at) { test::PlainInstallation{}.write(at); });
    const Bytes cd = packed([](const std::filesystem::path& at) { test::CdInstallation{}.write(at); });
    // A sheet and a GAME folder holding the same archives; a second disc whose
    // audio track file is absent; a link standing for the UI module.
    const Bytes both = packed([](const std::filesystem::path& at) {
        test::CdInstallation{}.write(at);
        test::PlainInstallation plainToo;
        plainToo.worldFolder.clear();
        plainToo.write(at);
        test::writeBytes(at / "Game2.INS", test::cueText({"REM second disc", "FILE \"GAME1.BIN\" BINARY",
                                                          "TRACK 01 MODE1/2352", "INDEX 01 00:00:00",
                                                          "FILE \"track02.ogg\" WAVE", "TRACK 02 AUDIO",
                                                          "INDEX 01 00:02:00"}));
        std::filesystem::rename(at / "WORLD" / "VORN.DAT", at / "WORLD" / "ui.bin");
        std::filesystem::create_symlink("ui.bin", at / "WORLD" / "vorn.dat");
    });
    // A sheet whose track number is one past its field, refused as a
    // malformed line.
    const Bytes wide = packed([](const std::filesystem::path& at) {
        test::CdInstallation{}.write(at);
        test::writeBytes(at / "game1.ins",
                         test::cueText({"FILE \"GAME1.BIN\" BINARY", "TRACK 4294967296 MODE1/2352", "INDEX 01 00:00:00"}));
    });
    return {plain, cd, both, wide};
}

const Registration registered({"installation_folder", run, seeds, 256 * 1024});

}  // namespace
}  // namespace kestrin::fuzz
