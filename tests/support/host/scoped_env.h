// Test helpers for code that reads the environment or writes the player's
// files: a fresh temporary folder per test, removed afterwards, and scoped
// environment variables restored on destruction. PlayerEnvironment points
// HOME, XDG_DATA_HOME and the KESTRIN_* variables into such a folder.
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

// Sets (or with nullopt unsets) variables; restores the old values.
class ScopedEnv {
public:
    ScopedEnv() = default;
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    void set(const std::string& name, const std::optional<std::string>& value);

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// A private home: HOME=<temp>/home, XDG_DATA_HOME=<temp>/data, and the three
// KESTRIN_* variables of the player's files unset.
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
