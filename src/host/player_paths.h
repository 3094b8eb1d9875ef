// The player's two folders and the files derived from them, the environment
// variables that move them, and the masking that hides the user's data and
// home folders in texts meant for sharing (the log, the diagnostics report).
// The player directory holds the log, the owned sound configuration and the
// remembered game folder; the user folder holds the settings, the window
// settings and the saves. Nothing here creates a folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace kestrin {

// True for a host path that starts at the root ('/').
bool vornIsAbsolute(const std::filesystem::path& path);

// The value of an environment variable as a path; unset or empty gives the
// empty path.
std::filesystem::path vornEnvironment(const char* name);

// The per-user data folder: $XDG_DATA_HOME when set and absolute, else
// $HOME/.local/share. Throws "Cannot resolve Local AppData" (shortMessage) or
// "Resolve Local AppData failed (HRESULT <code>)" when neither can be found,
// followed by ": " and the variables that are missing.
std::filesystem::path vornWindowsAppData(bool shortMessage);

// "Local AppData must be an absolute existing directory: <folder> (not an
// absolute path)", the refusal of a data folder that is relative.
std::string vornRelativeDataFolder(const std::filesystem::path& folder);

// The data folder joined with "Kestrin"; throws vornRelativeDataFolder when
// the data folder is not absolute.
std::filesystem::path vornUserFolder(bool shortMessage);

// `folder` as the player knows it on this system: inside $HOME as "~" and
// the rest ("~/.local/share/Kestrin"), anywhere else (an XDG_DATA_HOME of its
// own) as it is.
std::string vornPlayerFolderText(const std::filesystem::path& folder);

// A folder of the diagnostics report, whose paths show the data folder as
// "%LOCALAPPDATA%" and $HOME as "%USERPROFILE%", as the player knows it
// (vornPlayerFolderText); a mask whose folder cannot be found stays as it is.
std::string vornShownReportFolder(const std::string& reported);

// The user folder as the player knows it (vornPlayerFolderText), in texts
// for the user; "~/.local/share/Kestrin" when the folder cannot be found.
std::string vornUserFolderLabel();

// The folder under a data folder that holds the saves of every copy of the
// game: <data folder>/Kestrin/Saves; the saves of one copy lie in the
// folder named by its data id there.
std::filesystem::path vornSavesRoot(const std::filesystem::path& dataFolder);

// KESTRIN_PLAYER_DIR (must be absolute, else "KESTRIN_PLAYER_DIR must be
// absolute"), or the data folder joined with "Kestrin".
std::filesystem::path vornPlayerDirectory();

// KESTRIN_LOG_FILE as given, or <player directory>/logs/kestrin.log.
std::filesystem::path vornLogFile();

// KESTRIN_SETTINGS_FILE when set (none when it is not absolute), or
// <user folder>/settings.ini; none whenever anything fails. Never throws.
std::optional<std::filesystem::path> vornSettingsFile();

// Replaces every occurrence of `folder` in the UTF-8 `text` by `label`,
// matching case- and separator-insensitively; an occurrence counts only when
// it ends the text or is followed by a separator, a line end, a space, a
// quote or a semicolon. An empty folder leaves the text untouched.
void replacePath(std::string& text, const std::filesystem::path& folder, const char* label);

// Masks the data folder with "%LOCALAPPDATA%", then $HOME with "%USERPROFILE%".
std::string vornPrivatePaths(std::string text);
std::string vornPrivatePaths(std::string text, const std::filesystem::path& localAppData,
                             const std::filesystem::path& profile);

// The folder whose value masks as "%USERPROFILE%".
std::filesystem::path vornProfileFolder();

}  // namespace kestrin
