// The usage texts of the command line, written to the error stream when an
// argument list names no run the program knows.
#pragma once

#include <string>

namespace kestrin {

// Seven lines: the game launches and the developer options every run shares.
std::string vornGeneralUsage();

// The general text and one line per developer mode, each naming the program
// as the command line did.
std::string vornFullUsage(const std::string& programName);

// The refusals of single modes, each ended by a line feed.
std::string vornEventFixtureUsage();
std::string vornMonsterFixtureUsage();
std::string vornJourneyRegionUsage();
std::string vornJourneySaveUsage();
std::string vornLoadGameUsage();
std::string vornRenderMapUsage();

}  // namespace kestrin
