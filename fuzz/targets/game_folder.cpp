// The remembered game folder ("game-folder.txt") as the launcher's setup
// screen reads it at start, with a stand-in for the installation report that
// calls a folder usable by the length of its path, so no folder is opened.
// Reading never fails; what it finds must come from the folder the file
// holds (all of it but its line end, a name may hold a line feed) or from
// its first line.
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

// The folder written, as the file's readers define it: without a byte-order
// mark at its start, one line feed at its end and one carriage return before
// that; with `firstLine`, only up to its first line feed.
std::string rememberedText(Input input, bool firstLine) {
    std::string line(input.begin(), input.end());
    if (line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
    if (firstLine) line = line.substr(0, line.find('\n'));
    if (!firstLine && !line.empty() && line.back() == '\n') line.pop_back();
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

void run(Input input) {
    const std::filesystem::path file = scratchFile("game-folder.txt", input);
    const std::optional<std::filesystem::path> found = VornSetupScreen::discover(
        file, {}, [](const std::filesystem::path& candidate) { return VornSetupScreen::resolve(candidate, report); });
    if (found && !rememberedText(input, false).starts_with(found->native()) &&
        !rememberedText(input, true).starts_with(found->native())) {
        std::fprintf(stderr, "game_folder: found %s, which the file does not lead to\n", found->c_str());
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
