// The installation report: one text of "key: value" lines about a game folder
// and the player's own files, printed by the --diagnostics command and at the
// head of every player launch, and read back line by line by the launcher.
// The key names are an interface. The report never stops at the first
// problem: each inspection that can fail becomes a line of its own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace kestrin {

// Reads only. Failures outside the guarded groups (the version and folder
// lines, the language and file lines) leave the function. "game.status" is
// "usable", "damaged: <message>" for an installed archive that admission
// refuses, or "unusable: <message>".
std::string vornDiagnostics(const std::filesystem::path& gameFolder,
                            const std::optional<std::filesystem::path>& soundConfiguration,
                            const std::filesystem::path& uiData);

// The same report, with whether its "game.status" is "usable", as a value.
struct VornDiagnosticsReport {
    std::string text;
    bool usable = false;
};
VornDiagnosticsReport vornDiagnosticsReport(const std::filesystem::path& gameFolder,
                                            const std::optional<std::filesystem::path>& soundConfiguration,
                                            const std::filesystem::path& uiData);

}  // namespace kestrin
