// The program's spine: turns one argument list into one run (the launcher
// loop, a player launch, a console command or a developer mode) and returns
// its exit status. Global options are taken out first, wherever they stand.
#pragma once

#include <string>
#include <vector>

namespace kestrin {

struct VornRunRecord;

// arguments[0] is the program name as the command line gave it. The launcher
// loop calls this again for each folder the player chooses, with `record`,
// which receives what that player run wrote (its own lines, whatever a log
// of the same name holds by then). A player run holds the player
// directory's run lock while it lasts; one started while another copy holds
// it ends with 1 before it touches the player's files.
//
// The launcher plays each chosen folder as a process of its own (the program
// started again with the folder), so that a game that crashes ends only
// itself; where that cannot be started, in this process. A player run's log
// ends with vornRunEndLine.
int runWithArguments(std::vector<std::string> arguments, VornRunRecord* record = nullptr);

// What an exit status of a player run means, in a player's words: "the game
// folder could not be found." for 2.
std::string vornExitStatusMeaning(int status);

// "Kestrin ends with exit status 2: the game folder could not be found.",
// the last line of a player run's log.
std::string vornRunEndLine(int status);

}  // namespace kestrin
