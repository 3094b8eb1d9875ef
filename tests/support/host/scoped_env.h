// Test helpers for code that reads the environment or writes the player's
// files: a fresh temporary folder per test, removed afterwards, and scoped
// environment variables restored on destruction. PlayerEnvironment points
// HOME, the XDG folders and the KESTRIN_* variables into such a folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kestrin::test {

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Variables to set, each to a value or, with nullopt, unset.
using EnvSettings = std::vector<std::pair<std::string, std::optional<std::string>>>;

// Sets (or with nullopt unsets) variables; restores the old values.
class ScopedEnv {
public:
    ScopedEnv() = default;
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    void set(const std::string& name, const std::optional<std::string>& value);
    void set(const EnvSettings& settings);

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// `folder`, made if need be and private to its owner, as the system makes
// a user's runtime folder.
std::filesystem::path privateRuntimeFolder(const std::filesystem::path& folder);

// The folders by which a program (and the libraries it loads) finds a
// user's files and the desktop's servers, each a new folder of `root`:
// HOME=<root>/home, and XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME,
// XDG_STATE_HOME and XDG_RUNTIME_DIR at <root>/data, config, cache, state
// and runtime. The runtime folder is private to its owner, as the system
// makes it, and empty: SDL's Wayland driver, among others, looks there for
// the desktop's socket even when WAYLAND_DISPLAY is unset.
EnvSettings privateFolders(const std::filesystem::path& root);

// `env` arguments that make `settings` for the command after them ("-u
// NAME" first, then NAME=value), each quoted for the shell.
std::string envCommandWords(const EnvSettings& settings);

// The address of a session bus that is none: SDL looks for the desktop's
// session bus at every start, and with no address at all libdbus tries to
// start one through the X server DISPLAY names.
inline constexpr const char* kNoSessionBus = "disabled:";

// A private home: privateFolders() of a temporary folder, no session bus
// (kNoSessionBus), and the three KESTRIN_* variables of the player's files
// unset. Child processes started meanwhile inherit it.
class PlayerEnvironment {
public:
    PlayerEnvironment();

    const std::filesystem::path& root() const { return temp_.path(); }
    std::filesystem::path home() const { return temp_.path() / "home"; }
    std::filesystem::path data() const { return temp_.path() / "data"; }
    std::filesystem::path userFolder() const { return data() / "Kestrin"; }
    ScopedEnv& env() { return env_; }

private:
    TempFolder temp_;
    ScopedEnv env_;
};

// Whole file as bytes; empty when it cannot be read.
std::string readFileBytes(const std::filesystem::path& file);
void writeFileBytes(const std::filesystem::path& file, const std::string& bytes);

}  // namespace kestrin::test
