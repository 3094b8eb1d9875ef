// What a play session tells the player when a read of the game folder fails
// while it runs: the fault's one-line sentence, naming the installation's
// folder, while the cause (the reader's own message) goes to the log once.
#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <string>

namespace kestrin {

// The sentence of `fault` (vornGameFolderSentence; the message itself for a
// failure that is no fault of the game folder). Each distinct cause is
// written to the error stream once, as "Game folder fault: " and the
// message, however often the player meets it. Copies share what they logged.
std::function<std::string(const std::exception&)> vornGameFolderNotices(std::filesystem::path gameFolder);

}  // namespace kestrin
