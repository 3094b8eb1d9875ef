// Installation folder and cue sheet writers for tests.
#include "support/data/installation_files.h"

#include <fstream>
#include <stdexcept>

#include "support/data/iso_volume.h"
#include "support/data/raw_image.h"

namespace kestrin::test {

namespace fs = std::filesystem;

// Installations are built from fields that say which files exist, what they are called and what
// they hold, and every file goes to disk through writeBytes. The plain form writes archives and
// settings files directly, while the CD form wraps a logical volume into raw sectors and writes a
// cue sheet that names the image.
void writeBytes(const fs::path& file, const std::string& bytes) {
    if (file.has_parent_path()) {
        fs::create_directories(file.parent_path());
    }
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A stream that failed to open ignores the write and stays failed, so this check covers the
    // open too.
    if (!out) {
        throw std::runtime_error("test fixture: cannot write " + file.string());
    }
}

void PlainInstallation::write(const fs::path& folder) const {
    fs::create_directories(folder);
    if (!gameFolder.empty()) {
        const fs::path game = folder / gameFolder;
        fs::create_directories(game);
        if (writeVorn) {
            // An empty string stands for the default archive here, whereas an empty ui or cfg
            // below gives a file of zero bytes.
            writeBytes(game / vornName, vorn.empty() ? defaultVornCc() : vorn);
        }
        if (writeUmbr) {
            writeBytes(game / umbrName, umbr.empty() ? defaultUmbrCc() : umbr);
        }
        if (writeIntro) {
            writeBytes(game / introName, intro.empty() ? defaultIntroCc() : intro);
        }
    }
    if (!worldFolder.empty()) {
        const fs::path world = folder / worldFolder;
        fs::create_directories(world);
        if (writeUi) {
            writeBytes(world / "VORN.DAT", ui);
        }
        if (writeCfg) {
            writeBytes(world / "VORN.CFG", cfg);
        }
    }
}

std::string cueText(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) {
        out += line;
        out += '\n';
    }
    return out;
}

std::string dataCueSheet(const std::string& imageName) {
    return cueText({"FILE \"" + imageName + "\" BINARY", "  TRACK 01 MODE1/2352", "    INDEX 01 00:00:00"});
}

void CdInstallation::write(const fs::path& folder) const {
    fs::create_directories(folder);
    writeBytes(folder / sheetName, dataCueSheet(imageName));
    // The default volume has 26 blocks of 2048 bytes, so the raw image has 26 sectors of 2352,
    // 61152 bytes.
    writeBytes(folder / imageName, rawMode1Track(volume.empty() ? IsoVolume{}.build() : volume));
    if (writeWorld) {
        // The WORLD folder is made by writeBytes as the file's parent.
        writeBytes(folder / "WORLD" / "VORN.DAT", "UI module bytes");
        writeBytes(folder / "WORLD" / "VORN.CFG", "CFG bytes");
    }
}

}  // namespace kestrin::test
