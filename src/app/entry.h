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
int runWithArguments(std::vector<std::string> arguments, VornRunRecord* record = nullptr);

}  // namespace kestrin
