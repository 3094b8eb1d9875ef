// What the player is told when a read of the game folder fails: the fault's
// one-line sentence, naming the installation's folder, while the cause (the
// reader's own message) goes to the log once. Play reads the installation as
// it was admitted, from memory, so such a fault is met while the run admits
// it and in the bytes it admitted (a member damaged from the start).
#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

namespace kestrin {

// The sentence of `fault` (vornGameFolderSentence; the message itself for a
// failure that is no fault of the game folder). Each distinct cause is
// written to the error stream once a run (vornLogOnce), as "Game folder
// fault: " and the message, however often the player meets it and whether
// the title or any of the run's sessions met it.
std::function<std::string(const std::exception&)> vornGameFolderNotices(std::filesystem::path gameFolder);

// What a start that failed writes on `errors`: for a fault of the game folder
// the player's sentence first ("A game file is damaged: GAME/INTRO.CC"),
// then, for a bug report, `what`, ": " and the failure's own message; for
// any other failure that line alone. `gameFolder` names the files.
void vornTellStartFailure(std::ostream& errors, const std::string& what, const std::exception& failure,
                          const std::filesystem::path& gameFolder);

}  // namespace kestrin
