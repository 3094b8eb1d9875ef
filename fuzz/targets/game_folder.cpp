// The remembered game folder ("game-folder.txt") as the launcher's setup
// screen reads it at start, with a stand-in for the installation report that
// calls a folder usable by the length of its path, so no folder is opened.
// Reading never fails; what it finds must come from the file's first line.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "front/setup_screen.h"
#include "fuzz_target.h"

namespace kestrin::fuzz {
namespace {

std::string report(const std::filesystem::path& folder) {
    return folder.native().size() % 2 == 0 ? "game.status: usable\n" : "game.status: unusable: no data\n";
}

// The first line as the file's readers define it: up to the first line feed,
// without one carriage return at its end and a byte-order mark at its start.
std::string firstLine(Input input) {
    std::string line(input.begin(), input.end());
    line = line.substr(0, line.find('\n'));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
    return line;
}

void run(Input input) {
    const std::filesystem::path file = scratchFile("game-folder.txt", input);
    const std::optional<std::filesystem::path> found = VornSetupScreen::discover(
        file, {}, [](const std::filesystem::path& candidate) { return VornSetupScreen::resolve(candidate, report); });
    if (found && !firstLine(input).starts_with(found->native())) {
        std::fprintf(stderr, "game_folder: found %s, which the first line does not lead to\n", found->c_str());
        std::abort();
    }
}

std::vector<Bytes> seeds() {
    return {bytesOf("/home/player/Games/Vorn\n"), bytesOf("\xEF\xBB\xBF/games/vorn/WORLD\r\n/second/line\n"),
            bytesOf("/games/vorn/\n"), bytesOf("relative/world"), bytesOf("\n/after/an/empty/line\n")};
}

const Registration registered({"game_folder", run, seeds, 4096});

}  // namespace
}  // namespace kestrin::fuzz
