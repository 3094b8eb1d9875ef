// Usage texts of the command line.
#include "app/usage.h"

namespace kestrin {

std::string vornGeneralUsage() {
    return "Usage: kestrin --new-game <game-dir> [--difficulty adventurer|warrior] [--save-file <path>] "
           "[--ui-data <VORN.DAT>]\n"
           "       kestrin <game-dir> [--ui-data <VORN.DAT>]\n"
           "Plain launch opens the original title menu.\n"
           "Developer --new-game defaults to Adventurer. F9 requires an explicit save target.\n"
           "Developer modes use a fixed DOS wall clock (0); --wall-clock <u32> overrides it.\n"
           "--russian <folder> plays the identified Russian translation over the CD; plain launch uses "
           "settings.ini.\n"
           "--combat-seed is accepted only by --journey-region, --event-fixture and --monster-fixture.\n";
}

std::string vornFullUsage(const std::string& programName) {
    static const char* const tails[] = {
        (" --monster-fixture <species> <game-directory> [--record <n>] [--start <x>,<y>,<facing> | --water-edge] "
         "[--combat-seed <nonzero-u32>]"),
        " --inspect-map <game-directory>",
        " --inspect-map <game-directory> <map-id>",
        " --inspect-party <game-directory>",
        " --inspect-events <game-directory> <map-id>",
        " --inspect-events <game-directory> <map-id> <x> <y> [north|east|south|west|all]",
        " --render-map <game-directory>",
        " --render-map <game-directory> [<map-id> <x> <y> <north|east|south|west>]",
        " --journey-region [--combat-seed <nonzero-u32>] <game-directory> [--save-file <path>] [--ui-data <VORN.DAT>]",
        " --load-game <game-directory> <save-path>",
    };
    std::string text = vornGeneralUsage();
    for (const char* tail : tails) {
        text += "     " + programName + tail + "\n";
    }
    return text;
}

std::string vornEventFixtureUsage() {
    return "Usage: --event-fixture <game-directory> <map> <x> <y> <north|east|south|west> "
           "[--combat-seed <nonzero-u32>] [--ui-data <VORN.DAT>]\n"
           "Isolated prepared Journey with original resources; default seed 7. Saving and loading are disabled.\n";
}

std::string vornMonsterFixtureUsage() {
    return "Usage: --monster-fixture <vorn.mon species> <game-directory> [--record <map-23 record>] "
           "[--start <x>,<y>,<north|east|south|west> | --water-edge] [--combat-seed <nonzero-u32>] "
           "[--ui-data <VORN.DAT>]\n"
           "Starts the prepared Journey on F3 with that original species placed at a record's spawn, by default "
           "2-3 cells straight ahead of the party; --water-edge starts facing water between them. Saving is "
           "disabled.\n";
}

std::string vornJourneyRegionUsage() {
    return "Usage: --journey-region [--combat-seed <nonzero-u32>] <game-directory> [--save-file <path>] "
           "[--ui-data <VORN.DAT>]\n";
}

std::string vornJourneySaveUsage() {
    return "Usage: --journey-region requires a nonempty save path\n";
}

std::string vornLoadGameUsage() {
    return "Usage: --load-game <game-directory> <save-path>\n";
}

std::string vornRenderMapUsage() {
    return "Usage: --render-map <game-directory> [<map> <x> <y> <north|east|south|west>]\n";
}

}  // namespace kestrin
