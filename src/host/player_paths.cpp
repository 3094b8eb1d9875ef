// Player directory, user folder, derived file paths and private-path masking.
#include "host/player_paths.h"

#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "host/utf8.h"

namespace kestrin {

namespace fs = std::filesystem;

bool vornIsAbsolute(const fs::path& path) {
    const std::string& text = path.native();
    // The first byte alone decides and nothing is expanded, so "~/data" counts as relative. The
    // empty test has to come first, as front() needs a character to read.
    return !text.empty() && text.front() == '/';
}

fs::path vornEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        return {};
    }
    return fs::path(value);
}

fs::path vornWindowsAppData(bool shortMessage) {
    const fs::path data = vornEnvironment("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is passed over without an error, and HOME decides instead.
    if (vornIsAbsolute(data)) {
        return data;
    }
    const fs::path home = vornEnvironment("HOME");
    if (home.empty()) {
        // The code alone would leave the player guessing what to set.
        const char* const cause = ": neither HOME nor an absolute XDG_DATA_HOME is set";
        if (shortMessage) {
            throw std::runtime_error(std::string("Cannot resolve Local AppData") + cause);
        }
        // The code the folder query reports for a folder that cannot be found.
        throw std::runtime_error(std::string("Resolve Local AppData failed (HRESULT -2147024894)") + cause);
    }
    // HOME is tested only for being empty, so a relative HOME gives a relative data folder here.
    return home / ".local" / "share";
}

std::string vornRelativeDataFolder(const fs::path& folder) {
    const std::string message = "Local AppData must be an absolute existing directory: ";
    return folder.empty() ? message + "no folder given" : message + folder.string() + " (not an absolute path)";
}

fs::path vornUserFolder(bool) {
    const fs::path data = vornWindowsAppData(false);
    // Only a relative HOME can lead here, since the XDG_DATA_HOME branch returns absolute paths
    // alone.
    if (!vornIsAbsolute(data)) {
        throw std::runtime_error(vornRelativeDataFolder(data));
    }
    return data / "Kestrin";
}

std::string vornPlayerFolderText(const fs::path& folder) {
    const std::string text = folder.string();
    std::string home = vornProfileFolder().string();
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    if (!vornIsAbsolute(fs::path(home)) || home == "/") return text;
    if (text == home) return "~";
    // The added slash keeps neighbours apart: with home "/home/ann", "/home/ann/games" becomes
    // "~/games" while "/home/annex" stays whole.
    if (text.starts_with(home + "/")) return "~" + text.substr(home.size());
    return text;
}

std::string vornShownReportFolder(const std::string& reported) {
    // Swaps a leading mask for its real folder: "%LOCALAPPDATA%/Kestrin" loses the 14 characters
    // of the mask and, with "/home/ann/.local/share", becomes "/home/ann/.local/share/Kestrin". An
    // empty folder gives no result, so the mask is not cut off to leave a false path.
    const auto unmasked = [&reported](std::string_view mask, const fs::path& folder) -> std::optional<fs::path> {
        if (!reported.starts_with(mask) || folder.empty()) return std::nullopt;
        return fs::path(folder.string() + reported.substr(mask.size()));
    };
    fs::path data;
    // A failure leaves the data folder empty, which the lambda above answers with no result, so
    // the report's text can still be shown.
    try {
        data = vornWindowsAppData(true);
    } catch (const std::exception&) {
    }
    if (const std::optional<fs::path> folder = unmasked("%LOCALAPPDATA%", data)) return vornPlayerFolderText(*folder);
    if (const std::optional<fs::path> folder = unmasked("%USERPROFILE%", vornProfileFolder())) {
        return vornPlayerFolderText(*folder);
    }
    return reported.starts_with("%") ? reported : vornPlayerFolderText(fs::path(reported));
}

std::string vornUserFolderLabel() {
    try {
        return vornPlayerFolderText(vornUserFolder(true));
    } catch (const std::exception&) {
        return "~/.local/share/Kestrin";
    }
}

fs::path vornSavesRoot(const fs::path& dataFolder) { return dataFolder / "Kestrin" / "Saves"; }

fs::path vornPlayerDirectory() {
    const fs::path configured = vornEnvironment("KESTRIN_PLAYER_DIR");
    if (configured.empty()) {
        return vornWindowsAppData(true) / "Kestrin";
    }
    if (!vornIsAbsolute(configured)) {
        throw std::runtime_error("KESTRIN_PLAYER_DIR must be absolute");
    }
    return configured;
}

fs::path vornLogFile() {
    fs::path configured = vornEnvironment("KESTRIN_LOG_FILE");
    if (!configured.empty()) {
        // Taken without the absolute check that KESTRIN_PLAYER_DIR gets; vornOpenLog throws for a
        // bare file name, which has no parent folder.
        return configured;
    }
    return vornPlayerDirectory() / "logs" / "kestrin.log";
}

std::optional<fs::path> vornSettingsFile() {
    try {
        // Read directly: a variable set to the empty string means "no file",
        // not "the default file".
        const char* value = std::getenv("KESTRIN_SETTINGS_FILE");
        if (value == nullptr) {
            return vornUserFolder(false) / "settings.ini";
        }
        fs::path configured(value);
        // The empty string is not absolute either, so it ends as "no file" here.
        if (vornIsAbsolute(configured)) {
            return configured;
        }
        return std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

fs::path vornProfileFolder() {
    return vornEnvironment("HOME");
}

namespace {

// Swaps one character for one, so the length stays the same and a position found in the result
// also fits the text it was made from.
std::u32string withBackslashes(std::u32string text) {
    for (char32_t& c : text) {
        if (c == U'/') c = U'\\';
    }
    return text;
}

// The forward slash needs no case, because the caller passes characters from text already put
// through withBackslashes.
bool endsMatch(char32_t next) {
    switch (next) {
        case U'\\':
        case U'\n':
        case U'\r':
        case U' ':
        case U'"':
        case U'\'':
        case U';':
            return true;
        default:
            return false;
    }
}

}  // namespace

void replacePath(std::string& text, const fs::path& folder, const char* label) {
    if (folder.empty()) {
        return;
    }
    std::u32string output = decodeUtf8Lenient(text);
    std::u32string needle = withBackslashes(decodeUtf8Lenient(folder.native()));
    // A folder written with a trailing separator ("/home/ann/") still masks
    // "/home/ann/x": the separator check below needs the bare name.
    while (needle.size() > 1 && needle.back() == U'\\') {
        needle.pop_back();
    }
    // The search runs on this converted copy, while the replacements also go into output, so text
    // outside a match keeps its own slashes.
    std::u32string haystack = withBackslashes(output);
    const std::u32string mask = decodeUtf8Lenient(label);
    const std::size_t n = needle.size();
    std::size_t pos = 0;
    while (pos + n <= haystack.size()) {
        bool same = true;
        for (std::size_t i = 0; i < n && same; ++i) {
            same = foldUpper(haystack[pos + i]) == foldUpper(needle[i]);
        }
        if (!same) {
            ++pos;
            continue;
        }
        // With the folder "/home/ann" (n = 9), "/home/annex" matches nine characters, but the next
        // one is "e", so it is left alone. At the end of the text there is no next character to
        // test, and the match counts.
        if (pos + n < haystack.size() && !endsMatch(haystack[pos + n])) {
            pos += n;
            continue;
        }
        // Both strings get the same replacement, or later positions would no longer line up. For
        // "/home/ann/x" and "%USERPROFILE%", nine characters become thirteen, pos moves to 13,
        // past the mask so that it is not searched again, and the result is "%USERPROFILE%/x".
        output.replace(pos, n, mask);
        haystack.replace(pos, n, mask);
        pos += mask.size();
    }
    text = encodeUtf8(output);
}

std::string vornPrivatePaths(std::string text, const fs::path& localAppData, const fs::path& profile) {
    // The data folder first: inside the home folder it must still show as
    // "%LOCALAPPDATA%".
    replacePath(text, localAppData, "%LOCALAPPDATA%");
    replacePath(text, profile, "%USERPROFILE%");
    return text;
}

std::string vornPrivatePaths(std::string text) {
    // Both folders are read from the environment on each call, and a missing data folder throws
    // before anything is masked. The log instead looks them up once, when it is installed.
    const fs::path data = vornWindowsAppData(true);
    return vornPrivatePaths(std::move(text), data, vornProfileFolder());
}

}  // namespace kestrin
