// Finding the game folder: the remembered "game-folder.txt" in the player
// directory, then the subfolders of the usual install roots under HOME, each
// candidate proven by its installation report; the folder browser's listing
// and state; and remembering a chosen folder.
#include "front/setup_screen.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <stdexcept>
#include <system_error>

#include "app/diagnostics.h"
#include "front/setup_text.h"
#include "host/files.h"
#include "host/player_paths.h"

namespace kestrin {

namespace fs = std::filesystem;

namespace {

using Diagnostics = std::function<std::string(const fs::path&)>;

// A folder is usable when its report says so. The first report met that calls
// its copy damaged leaves the screen's message about it, with the reason, in
// `damaged`, so the screen can say why the copy was passed over.
bool isUsableGameFolder(const fs::path& folder, const Diagnostics& diagnostics, std::string* damaged) {
    try {
        const auto found = VornSetupScreen::facts(diagnostics(folder));
        const std::optional<std::string> reason = setup::damagedReason(found);
        if (reason && damaged && damaged->empty()) *damaged = setup::damagedMessage(*reason);
        const auto it = found.find("game.status");
        return it != found.end() && it->second == "usable";
    } catch (const std::exception&) {
        // A report that cannot be made says the same as an unusable one.
        return false;
    }
}

// The longest path the system opens, its line end and a byte-order mark fit.
constexpr std::size_t kRememberedLimit = 8192;

// What the remembered file names: the whole text but its one line end, as
// the folder is written (a folder's name may hold a line feed), and then,
// for a file with more lines than that, its first line alone. A byte-order
// mark at the start and a carriage return before the line end are dropped.
std::vector<fs::path> rememberedCandidates(std::string text) {
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    std::string first = text.substr(0, text.find('\n'));
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (!first.empty() && first.back() == '\r') first.pop_back();
    std::vector<fs::path> candidates;
    if (!text.empty()) candidates.emplace_back(text);
    if (!first.empty() && first != text) candidates.emplace_back(first);
    return candidates;
}

bool byFolderName(const fs::path& a, const fs::path& b) {
    return a.filename().string() < b.filename().string();
}

bool isFolder(const fs::directory_entry& entry) {
    std::error_code error;
    const fs::file_type known = entry.symlink_status(error).type();
    if (!error && known != fs::file_type::symlink && known != fs::file_type::none &&
        known != fs::file_type::unknown && known != fs::file_type::not_found) {
        return known == fs::file_type::directory;
    }
    error.clear();
    const fs::file_status followed = entry.status(error);
    return !error && followed.type() == fs::file_type::directory;
}

}  // namespace

std::optional<fs::path> VornSetupScreen::rememberedFolder(const fs::path& rememberedFile) {
    const SmallFile remembered = vornReadSmallFile(rememberedFile, kRememberedLimit);
    const std::vector<fs::path> candidates = rememberedCandidates(remembered.bytes);
    if (candidates.empty()) return std::nullopt;
    return candidates.front();
}

std::vector<fs::path> VornSetupScreen::installRoots(const fs::path& home) {
    return {home / "Games" / "Heroic", home / "GOG Games", home / ".wine" / "drive_c" / "GOG Games"};
}

std::optional<fs::path> VornSetupScreen::discover(const fs::path& rememberedFile, const std::vector<fs::path>& roots,
                                                  const Resolver& resolver) {
    const SmallFile remembered = vornReadSmallFile(rememberedFile, kRememberedLimit);
    if (!remembered.read()) {
        vornReportSmallFileFault("Remembered game folder", "none is remembered", rememberedFile, remembered,
                                 kRememberedLimit);
    }
    for (const fs::path& candidate : rememberedCandidates(remembered.bytes)) {
        if (std::optional<fs::path> folder = resolver(candidate)) return folder;
    }
    for (const fs::path& root : roots) {
        for (const fs::path& candidate : subfolders(root, false, nullptr)) {
            if (std::optional<fs::path> folder = resolver(candidate)) return folder;
        }
    }
    return std::nullopt;
}

std::optional<fs::path> VornSetupScreen::resolve(const fs::path& candidate) {
    return resolve(candidate, [](const fs::path& folder) { return vornDiagnostics(folder, std::nullopt, fs::path()); });
}

std::optional<fs::path> VornSetupScreen::resolve(const fs::path& candidate, const Diagnostics& diagnostics,
                                                 std::string* damaged) {
    if (candidate.empty()) return std::nullopt;
    fs::path p = candidate;
    // "/games/vorn/" means "/games/vorn"; the root "/" stays itself.
    if (p.filename().empty() && p != p.root_path()) p = p.parent_path();
    std::string name = p.filename().string();
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The game's data folder stands for the installation above it.
    if (name == "WORLD") {
        fs::path parent = p.parent_path();
        if (isUsableGameFolder(parent, diagnostics, damaged)) return parent;
        return std::nullopt;
    }
    if (isUsableGameFolder(p, diagnostics, damaged)) return p;
    return std::nullopt;
}

std::vector<fs::path> VornSetupScreen::subfolders(const fs::path& folder, bool showHidden, std::string* errorText) {
    std::vector<fs::path> found;
    const auto fail = [&] {
        if (errorText) *errorText = "Cannot read folder: " + folder.string();
    };
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) {
        fail();
        return found;
    }
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error) break;
        const fs::directory_entry& entry = *it;
        if (isFolder(entry)) {
            const std::string name = entry.path().filename().string();
            if (showHidden || name.empty() || name[0] != '.') found.push_back(entry.path());
        }
    }
    if (error) fail();
    std::sort(found.begin(), found.end(), byFolderName);
    return found;
}

void VornSetupScreen::browser(const fs::path& start, bool forTranslation) {
    // The system opens no path of PATH_MAX bytes or more (a long text pasted
    // into the path row): such a path is refused, and the typed text stays
    // as it is for the player to mend.
    if (start.native().size() >= PATH_MAX) {
        message = "Path too long: the system takes " + std::to_string(PATH_MAX - 1) + " bytes at most";
        refresh();
        return;
    }
    if (start.empty()) {
        browseFolder = fs::current_path();
    } else {
        browseFolder = start;
    }
    typedPath = browseFolder.string();
    replaceTyped = false;
    pickingTranslation = forTranslation;
    page = Page::Browser;
    cursor = 1;
    firstRow = 0;
    message.clear();
    refresh();
}

void VornSetupScreen::saveFolder(const fs::path& folder) {
    const fs::path directory = vornPlayerDirectory();
    vornCreateFolders(directory);
    // Written beside the target under a name of this process's own and
    // renamed over it, so two programs never mix their writes and a failed
    // write leaves no stray file.
    if (replaceFileContents(directory / "game-folder.txt", folder.string() + "\n") != ReplaceResult::Replaced) {
        throw std::runtime_error("Cannot remember game folder");
    }
}

}  // namespace kestrin
