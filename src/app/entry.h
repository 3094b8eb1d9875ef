// The program's spine: turns one argument list into one run (the launcher
// loop, a player launch, a console command or a developer mode) and returns
// its exit status. Global options are taken out first, wherever they stand.
#pragma once

#include <string>
#include <vector>

namespace kestrin {

// arguments[0] is the program name as the command line gave it. The launcher
// loop calls this again for each folder the player chooses.
int runWithArguments(std::vector<std::string> arguments);

}  // namespace kestrin
