// kestrin_playable_folder: writes the synthetic playable installation (the
// one the end-to-end tests play, from our own content) into a folder, so a
// player or maintainer can try the program without a game of their own:
//
//     kestrin_playable_folder <folder>
//     scripts/run.sh <folder>
//
// The folder must be new or empty: the writer replaces the installation's
// files wholesale, and a folder that already holds something (perhaps a real
// installation) is never mixed with synthetic data.
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "support/playable/playable_installation.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPfUsageStatus = 2;
constexpr int kPfRefusedStatus = 1;

void pfUsage(std::ostream& out, const std::string& program) {
    out << "Usage: " << program << " <folder>\n"
        << "Writes a synthetic installation that Kestrin can play into <folder>, which must be new or empty.\n";
}

// Why `folder` cannot take the installation; empty when it can.
std::string pfRefusal(const fs::path& folder) {
    std::error_code error;
    const fs::file_status status = fs::status(folder, error);
    if (error && status.type() != fs::file_type::not_found) {
        return "cannot examine " + folder.string() + ": " + error.message();
    }
    if (status.type() == fs::file_type::not_found) return {};
    if (status.type() != fs::file_type::directory) return folder.string() + " exists and is not a folder";
    fs::directory_iterator entries(folder, error);
    if (error) return "cannot list " + folder.string() + ": " + error.message();
    if (entries != fs::directory_iterator()) {
        return folder.string() + " is not empty; give a new or empty folder";
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    const std::string program = argc > 0 && argv[0] != nullptr ? fs::path(argv[0]).filename().string()
                                                               : "kestrin_playable_folder";
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
        pfUsage(std::cout, program);
        return 0;
    }
    if (arguments.size() != 1 || arguments[0].empty() || arguments[0].front() == '-') {
        pfUsage(std::cerr, program);
        return kPfUsageStatus;
    }

    const fs::path folder(arguments[0]);
    if (const std::string refusal = pfRefusal(folder); !refusal.empty()) {
        std::cerr << program << ": " << refusal << '\n';
        return kPfRefusedStatus;
    }
    try {
        fs::create_directories(folder);
        kestrin::test::PlayableInstallation().write(folder);
    } catch (const std::exception& e) {
        std::cerr << program << ": writing " << folder.string() << " failed: " << e.what() << '\n';
        return kPfRefusedStatus;
    }
    std::cout << "Wrote a playable installation to " << folder.string() << "\n"
              << "Play it with: scripts/run.sh " << folder.string() << '\n';
    return 0;
}
