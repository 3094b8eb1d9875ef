// The kestrin executable: makes the program-wide choices of the process, then
// hands the command line to the dispatcher. Arguments arrive as UTF-8 bytes
// on this host; the program name is kept verbatim.
#include <string>
#include <utility>
#include <vector>

#include "app/entry.h"
#include "host/run_channel.h"
#include "host/system.h"

int main(int argc, char** argv) {
    // First: a run the launcher started writes its output line by line from
    // its first line on.
    kestrin::vornOpenRunChannel();
    kestrin::hostFailBrokenPipeWrites();
    kestrin::hostTakeHangupAsTerminate();
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.emplace_back(argv[i] != nullptr ? argv[i] : "");
    }
    return kestrin::runWithArguments(std::move(arguments));
}
