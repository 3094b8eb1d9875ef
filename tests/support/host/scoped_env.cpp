// Temporary folders and scoped environment variables for tests.
#include "support/host/scoped_env.h"

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kestrin::test {

namespace fs = std::filesystem;

TempFolder::TempFolder() {
    // mkdtemp writes the chosen name over the six X characters, so it needs this modifiable
    // string, which afterwards holds the real path.
    std::string pattern = (fs::temp_directory_path() / "kestrin-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code error;
    // A test may have taken write or search permission off the folder; without the owner's bits
    // back, remove_all could not empty it. Errors go to the error_code because a destructor must
    // not throw.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, error);
    fs::remove_all(path_, error);
}

ScopedEnv::~ScopedEnv() {
    // Undone newest first, so a variable set twice gets its first value back: going from A to B to
    // C saves A, then B, and the undo sets B, then A.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        if (it->second) {
            setenv(it->first.c_str(), it->second->c_str(), 1);
        } else {
            unsetenv(it->first.c_str());
        }
    }
}

void ScopedEnv::set(const std::string& name, const std::optional<std::string>& value) {
    const char* old = getenv(name.c_str());
    // The old value is copied before setenv, which may invalidate the pointer from getenv. An
    // unset variable is saved as nullopt, apart from one set to an empty string.
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value) {
        setenv(name.c_str(), value->c_str(), 1);
    } else {
        unsetenv(name.c_str());
    }
}

void ScopedEnv::set(const EnvSettings& settings) {
    for (const auto& [name, value] : settings) set(name, value);
}

fs::path privateRuntimeFolder(const fs::path& folder) {
    fs::create_directories(folder);
    // Replacing the bits gives exactly 0700, whatever the umask or an earlier folder left.
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
    return folder;
}

EnvSettings privateFolders(const fs::path& root) {
    const std::pair<const char*, const char*> folders[] = {
        {"HOME", "home"},           {"XDG_DATA_HOME", "data"},   {"XDG_CONFIG_HOME", "config"},
        {"XDG_CACHE_HOME", "cache"}, {"XDG_STATE_HOME", "state"}, {"XDG_RUNTIME_DIR", "runtime"},
    };
    EnvSettings settings;
    for (const auto& [name, folder] : folders) {
        fs::create_directories(root / folder);
        settings.emplace_back(name, (root / folder).string());
    }
    // The loop made this folder with the umask's mode; this call narrows it.
    privateRuntimeFolder(root / "runtime");
    return settings;
}

std::string envCommandWords(const EnvSettings& settings) {
    const auto quoted = [](const std::string& word) {
        std::string out = "'";
        // Nothing can be escaped inside single quotes, so a quote closes the word, adds an escaped
        // quote and opens it again: it's becomes 'it'\''s'.
        for (const char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return out + "'";
    };
    std::string unset;
    std::string set;
    for (const auto& [name, value] : settings) {
        if (value) {
            set += quoted(name + "=" + *value) + " ";
        } else {
            unset += "-u " + quoted(name) + " ";
        }
    }
    // env stops taking options at the first NAME=value, so the -u words must lead. Each word ends
    // in a space, ready for the command to follow.
    return unset + set;
}

PlayerEnvironment::PlayerEnvironment() {
    // temp_ is declared before env_, so root() exists by now, and on destruction the variables are
    // restored before the folder goes.
    env_.set(privateFolders(root()));
    env_.set("DBUS_SESSION_BUS_ADDRESS", kNoSessionBus);
    env_.set("KESTRIN_PLAYER_DIR", std::nullopt);
    env_.set("KESTRIN_LOG_FILE", std::nullopt);
    env_.set("KESTRIN_SETTINGS_FILE", std::nullopt);
}

std::string readFileBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeFileBytes(const fs::path& file, const std::string& bytes) {
    // A bare file name has an empty parent path, and so no folder to make.
    if (!file.parent_path().empty()) {
        fs::create_directories(file.parent_path());
    }
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace kestrin::test
