// The usage texts of the command line: the help `--help` prints, and the
// refusals the error stream gets when an argument list names no run the
// program knows.
#pragma once

#include <string>

namespace kestrin {

// Seven lines: the game launches and the developer options every run shares.
std::string vornGeneralUsage();

// Every way to run the program, each line naming it as the command line did
// (`programName`, argv[0]) at one indent: the launcher, the player launch,
// the console commands, the help, then the developer modes and the options
// they share. `--help` prints it; an argument list that names nothing known
// gets it after a line that says why.
std::string vornFullUsage(const std::string& programName);

// The line an unknown first argument gets before the full usage.
std::string vornUnknownOptionLine(const std::string& option);
// The line a known mode given the wrong number of arguments gets before it.
std::string vornWrongArgumentsLine(const std::string& mode);

// The console commands' own usage, without a line feed: their refusal when
// their arguments do not parse.
std::string vornSoundSetupUsage();
std::string vornLanguageSetupUsage();

// The refusals of single modes, each ended by a line feed.
std::string vornEventFixtureUsage();
std::string vornMonsterFixtureUsage();
std::string vornJourneyRegionUsage();
std::string vornJourneySaveUsage();
std::string vornLoadGameUsage();
std::string vornRenderMapUsage();

}  // namespace kestrin
