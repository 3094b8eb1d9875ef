// Owned VORN.CFG copy: reading, choosing, writing and resetting.
#include "app/owned_cfg.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "audio/sound_config.h"
#include "host/files.h"
#include "host/player_paths.h"

namespace kestrin {

namespace fs = std::filesystem;

std::vector<std::uint8_t> readCfg(const fs::path& file) {
    const std::string unreadable = "Cannot read VORN.CFG: " + file.string();
    std::error_code error;
    // A folder opens as a stream on this host; only a file is a configuration.
    if (!fs::is_regular_file(file, error)) {
        throw std::runtime_error(unreadable);
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw std::runtime_error(unreadable);
    }
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        throw std::runtime_error(unreadable);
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

std::optional<fs::path> vornPlayerCfg(const std::optional<fs::path>& explicitCfg) {
    if (explicitCfg) {
        return explicitCfg;
    }
    const fs::path owned = vornOwnedCfgPath();
    std::error_code error;
    if (fs::symlink_status(owned, error).type() == fs::file_type::not_found) {
        return std::nullopt;
    }
    readCfg(owned);
    return owned;
}

void vornWriteOwnedCfg(const fs::path& target, const std::vector<std::uint8_t>& bytes) {
    vornValidateSetupBase(bytes);
    if (!target.parent_path().empty()) {
        fs::create_directories(target.parent_path());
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
