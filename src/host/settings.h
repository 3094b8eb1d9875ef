// The settings file "settings.ini": the player's progress flags and language
// choice across runs. The reader is strict: a file that is not exactly one of
// the forms the writer produces counts as absent. Nothing here throws.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "host/vorn_language.h"

namespace kestrin {

enum class VornWonKind : std::int32_t { Hollin = 0, Umbrane = 1, World = 2 };

struct VornSettings {
    bool won = false;
    bool umbrane_intro_seen = false;
    bool umbrane_won = false;
    bool world_won = false;
    VornLanguage language = VornLanguage::english;
    std::filesystem::path russian_translation;

    bool operator==(const VornSettings&) const = default;
};

// The parsed file, or the defaults when it is missing, unreadable or damaged.
// Read as every small file of the player's own is (vornReadSmallFile): a
// link, a folder, a FIFO or a file of more than 16 KiB is not read, and
// gives the defaults and one line on the error stream saying why.
VornSettings vornReadSettings(const std::filesystem::path& file);
bool vornReadWon(const std::filesystem::path& file);

// The exact text the writer stores for `settings`.
std::string formatSettings(const VornSettings& settings);

// Writes the whole file through a temporary file beside it (0600, in folders
// made 0700); false on any failure, the old file then stays as it was. A translation folder that is
// not valid UTF-8 is refused, since the reader would reject the whole file.
bool writeSettings(const std::filesystem::path& file, const VornSettings& settings);

// Read, change one thing, write back; the result of writeSettings.
bool vornWriteWon(const std::filesystem::path& file, VornWonKind kind);
bool vornWriteSeen(const std::filesystem::path& file, bool seen);
bool vornWriteLanguage(const std::filesystem::path& file, VornLanguage language,
                       const std::filesystem::path& translation);

}  // namespace kestrin
