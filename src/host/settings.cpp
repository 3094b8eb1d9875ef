// Settings file reader and writers.
#include "host/settings.h"

#include <string_view>

#include "host/files.h"
#include "host/player_paths.h"
#include "host/utf8.h"

namespace kestrin {

namespace fs = std::filesystem;

namespace {

// Six short lines and a translation folder of at most the system's longest
// path, with room to spare.
constexpr std::size_t kSettingsLimit = 16384;

// One bit for each key the file may hold, so that a single unsigned records which lines have been
// met, both to refuse repeats and to check the finished set.
enum Key : unsigned { Won = 1, Seen = 2, UmbraneWon = 4, WorldWon = 8, Language = 16, Translation = 32 };

bool parseFlag(std::string_view value, bool& flag) {
    if (value == "0" || value == "1") {
        flag = value == "1";
        return true;
    }
    return false;
}

// Fills `out` as the lines go by, so after a false return it may hold some of the file's values;
// the caller must then drop it. Keys may come in any order, since only the set of them is checked
// at the end.
bool parseSettings(std::string_view text, VornSettings& out) {
    unsigned seen = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = text.find('\n', pos);
        // Even the last line needs its line feed: a file cut short in the middle of a line, such
        // as "won=1" with nothing after it, is refused.
        if (end == std::string_view::npos) {
            return false;
        }
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        // Line ends of a carriage return and a line feed are taken too.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        // Only the first equals sign splits the line, so a folder path may contain others.
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            return false;
        }
        const std::string_view key = line.substr(0, equals);
        const std::string_view value = line.substr(equals + 1);
        unsigned bit;
        bool ok;
        if (key == "won") {
            bit = Won;
            ok = parseFlag(value, out.won);
        } else if (key == "umbrane_intro_seen") {
            bit = Seen;
            ok = parseFlag(value, out.umbrane_intro_seen);
        } else if (key == "umbrane_won") {
            bit = UmbraneWon;
            ok = parseFlag(value, out.umbrane_won);
        } else if (key == "world_won") {
            bit = WorldWon;
            ok = parseFlag(value, out.world_won);
        } else if (key == "language") {
            bit = Language;
            ok = value == "english" || value == "russian";
            out.language = value == "russian" ? VornLanguage::russian : VornLanguage::english;
        } else if (key == "russian_translation") {
            bit = Translation;
            out.russian_translation = fs::path(std::string(value));
            // An empty folder passes here whatever the language, as the language line may still be
            // to come; the two are checked together after the loop.
            ok = value.empty() || (isValidUtf8(value) && vornIsAbsolute(out.russian_translation));
        } else {
            return false;
        }
        // A repeated key is refused even with the same value: a second "won" line finds bit 1
        // already in `seen`.
        if (!ok || (seen & bit) != 0) {
            return false;
        }
        seen |= bit;
    }
    if (out.language == VornLanguage::russian && out.russian_translation.empty()) {
        return false;
    }
    // Accepted sums are 1, 3, 15 and 63, each set extending the one before. "won" with "language"
    // alone gives 17 and is refused, as is an empty file, which gives 0.
    const unsigned all = Won | Seen | UmbraneWon | WorldWon | Language | Translation;
    return seen == Won || seen == (Won | Seen) || seen == (Won | Seen | UmbraneWon | WorldWon) || seen == all;
}

}  // namespace

VornSettings vornReadSettings(const fs::path& file) {
    try {
        const SmallFile read = vornReadSmallFile(file, kSettingsLimit);
        if (!read.read()) {
            vornReportSmallFileFault("Settings file", "the defaults apply", file, read, kSettingsLimit);
            return {};
        }
        VornSettings settings;
        // Returns fresh defaults rather than `settings`, which a failed parse may have half
        // filled.
        if (!parseSettings(read.bytes, settings)) {
            return {};
        }
        return settings;
    } catch (...) {
        return {};
    }
}

bool vornReadWon(const fs::path& file) {
    return vornReadSettings(file).won;
}

// Writes all six keys, even those at their defaults, so a file stored from an older, shorter set
// grows to the full one. Values go in unescaped.
std::string formatSettings(const VornSettings& settings) {
    std::string text;
    text += std::string("won=") + (settings.won ? "1" : "0") + "\n";
    text += std::string("umbrane_intro_seen=") + (settings.umbrane_intro_seen ? "1" : "0") + "\n";
    text += std::string("umbrane_won=") + (settings.umbrane_won ? "1" : "0") + "\n";
    text += std::string("world_won=") + (settings.world_won ? "1" : "0") + "\n";
    text += std::string("language=") + (settings.language == VornLanguage::russian ? "russian" : "english") + "\n";
    text += "russian_translation=" + settings.russian_translation.string() + "\n";
    return text;
}

bool writeSettings(const fs::path& file, const VornSettings& settings) {
    try {
        if (!isValidUtf8(settings.russian_translation.native())) {
            return false;
        }
        const fs::path folder = file.parent_path();
        // A bare file name has no parent path, so there is no folder to make.
        if (!folder.empty()) {
            vornCreateFolders(folder);
        }
        return replaceFileContents(file, formatSettings(settings)) == ReplaceResult::Replaced;
    } catch (...) {
        return false;
    }
}

// Sets one flag and carries the rest over from the file. Where the file could not be read or
// parsed, the rest are defaults, and the write stores those.
bool vornWriteWon(const fs::path& file, VornWonKind kind) {
    VornSettings settings = vornReadSettings(file);
    switch (kind) {
        case VornWonKind::Hollin:
            settings.won = true;
            break;
        case VornWonKind::Umbrane:
            settings.umbrane_won = true;
            break;
        // World, and any value outside the enum, ends up here.
        default:
            settings.world_won = true;
            break;
    }
    return writeSettings(file, settings);
}

bool vornWriteSeen(const fs::path& file, bool seen) {
    VornSettings settings = vornReadSettings(file);
    settings.umbrane_intro_seen = seen;
    return writeSettings(file, settings);
}

// The checks mirror what parseSettings accepts and come before the file is read, so a refused
// choice leaves it untouched. English may keep a folder.
bool vornWriteLanguage(const fs::path& file, VornLanguage language, const fs::path& translation) {
    try {
        const std::string& text = translation.native();
        // A line feed would split the stored line in two, and a carriage return at the end would
        // be stripped when read back.
        if (text.find('\r') != std::string::npos || text.find('\n') != std::string::npos) {
            return false;
        }
        if (translation.empty() && language != VornLanguage::english) {
            return false;
        }
        if (!translation.empty() && !vornIsAbsolute(translation)) {
            return false;
        }
        VornSettings settings = vornReadSettings(file);
        settings.language = language;
        settings.russian_translation = translation;
        return writeSettings(file, settings);
    } catch (...) {
        return false;
    }
}

}  // namespace kestrin
