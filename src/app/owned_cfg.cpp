// Owned VORN.CFG copy: reading, choosing, writing and resetting.
#include "app/owned_cfg.h"

#include <stdexcept>
#include <string>

#include "audio/sound_config.h"
#include "host/files.h"
#include "host/player_paths.h"

namespace kestrin {

namespace fs = std::filesystem;

// Reading and writing pass the same check, vornValidateSetupBase, so a malformed image is neither
// returned to a caller nor put in place of the owned copy. The functions share no state: each
// works on the path it is given, except that vornPlayerCfg takes the owned path from
// vornOwnedCfgPath.
std::vector<std::uint8_t> readCfg(const fs::path& file, bool followLinks) {
    // Anything longer than the longest image is malformed, however long: it
    // is never read whole.
    constexpr std::size_t limit = 64;
    const SmallFile read = vornReadSmallFile(file, limit, followLinks);
    std::vector<std::uint8_t> bytes(read.bytes.begin(), read.bytes.end());
    if (read.fault == SmallFileFault::Oversized) {
        // Refused by its size below, in the validation's own words.
        bytes.assign(limit + 1, 0);
    } else if (!read.read()) {
        const std::string why = vornSmallFileFaultText(read, limit);
        throw std::runtime_error("Cannot read VORN.CFG: " + file.string() + (why.empty() ? "" : " " + why));
    }
    try {
        vornValidateSetupBase(bytes);
    } catch (const std::exception& e) {
        throw std::runtime_error(file.string() + ": " + e.what());
    }
    return bytes;
}

fs::path vornOwnedCfgPath() {
    return vornPlayerDirectory() / "VORN.CFG";
}

// An explicit path is returned unread, so a fault in it shows only when the caller opens it.
std::optional<fs::path> vornPlayerCfg(const std::optional<fs::path>& explicitCfg) {
    if (explicitCfg) {
        return explicitCfg;
    }
    const fs::path owned = vornOwnedCfgPath();
    std::error_code error;
    // Looks at the link itself, so a dangling link counts as present. A status error other than
    // "not found" also goes on to readCfg.
    if (fs::symlink_status(owned, error).type() == fs::file_type::not_found) {
        return std::nullopt;
    }
    // Called only for its throw; the bytes are dropped.
    readCfg(owned, false);
    return owned;
}

void vornWriteOwnedCfg(const fs::path& target, const std::vector<std::uint8_t>& bytes) {
    // Checked before folders are made, so refused bytes leave nothing on disk.
    vornValidateSetupBase(bytes);
    // A bare file name has an empty parent and needs no folder.
    if (!target.parent_path().empty()) {
        vornCreateFolders(target.parent_path());
    }
    const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    switch (replaceFileContents(target, view)) {
        case ReplaceResult::Replaced:
            return;
        case ReplaceResult::NoTemporary:
            throw std::runtime_error("Cannot create temporary CFG beside " + target.string());
        case ReplaceResult::Failed:
            break;
    }
    throw std::runtime_error("Cannot replace owned CFG: " + target.string());
}

void vornResetOwnedCfg(const fs::path& target) {
    if (removeFile(target) != 0) {
        throw std::runtime_error("Cannot reset owned CFG: " + target.string());
    }
}

}  // namespace kestrin
