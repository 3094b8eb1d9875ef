// The texts the code makes while the game runs for the windows that show
// them, each as long as the code makes it: the notice of a sound device lost
// for good, the CD speech's notices about files whose names are as long as a
// folder takes, the MT-32's notice, and the save writer's and reader's
// refusals in a data folder some 200 characters deep. The code makes each
// one itself (the audio engine over a test device, the writer and the reader
// on folders set up to refuse them), none is typed here, so the tables that
// hand them to the windows see a notice that grows.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kestrin::test {

struct RunTimeText {
    std::string what;  // where it comes from
    std::string text;
};

// Makes the texts in `root`, an empty folder of the test's own (the refused
// folders and the CD's files go there). The engine's and the writer's own
// lines on the error stream are swallowed.
std::vector<RunTimeText> longestRunTimeTexts(const std::filesystem::path& root);

}  // namespace kestrin::test
