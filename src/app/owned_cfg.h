// The program's own copy of the game's sound configuration VORN.CFG, kept in
// the player directory so that sound settings change without touching the
// installed game: choosing the file a player launch uses, writing it whole
// and resetting it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace kestrin {

// The whole file, checked as a VORN.CFG image. Throws "Cannot read VORN.CFG:
// <path>" when it is missing, followed by why when it is not a readable file
// (" is a FIFO, not a file"), or "<path>: " followed by the validation
// message. Read as the player's small files are (vornReadSmallFile): never
// more than a few bytes, never blocking; a link is followed only with
// followLinks, as for the installed game's own file.
std::vector<std::uint8_t> readCfg(const std::filesystem::path& file, bool followLinks = true);

// <player directory>/VORN.CFG
std::filesystem::path vornOwnedCfgPath();

// The explicit path unchanged; else the owned copy when anything stands at
// its path (read and validated, a link not followed, so a damaged copy stops
// the launch); else none, meaning the installation's own configuration.
std::optional<std::filesystem::path> vornPlayerCfg(const std::optional<std::filesystem::path>& explicitCfg);

// Validates the bytes, then replaces the target through an exclusive
// temporary file beside it. Throws "Cannot create temporary CFG beside <path>"
// or "Cannot replace owned CFG: <path>"; the old copy then stays.
void vornWriteOwnedCfg(const std::filesystem::path& target, const std::vector<std::uint8_t>& bytes);

// Deletes the owned copy; a missing copy or folder is fine. Otherwise throws
// "Cannot reset owned CFG: <path>".
void vornResetOwnedCfg(const std::filesystem::path& target);

}  // namespace kestrin
