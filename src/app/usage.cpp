// Usage texts of the command line.
#include "app/usage.h"

#include <initializer_list>

namespace kestrin {

// Names the program as "kestrin" whatever argv[0] was, unlike vornFullUsage. The sentences on the
// save target, the wall clock, --russian and --combat-seed stand again at the end of
// vornFullUsage, so a change to one text has to be made in both.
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

// Builds the text from top to bottom by appending, so the order of the statements is the order on
// screen. The option texts are placeholders for the reader; nothing is parsed or checked here.
std::string vornFullUsage(const std::string& programName) {
    // Every line that runs the program starts at the column after "Usage: ",
    // so the launches, the console commands and the developer modes read as
    // one list whatever argv[0] is.
    const std::string indent = "       ";
    // Joins indent, program name and tail with nothing between them, so a tail has to bring its
    // own leading space: " --version" under the name "kestrin" gives "       kestrin --version".
    const auto runs = [&](std::initializer_list<const char*> tails) {
        std::string text;
        for (const char* tail : tails) {
            text += indent + programName + tail + "\n";
        }
        return text;
    };
    // The bare name is a launch of its own, the one without arguments. "Usage: " is seven
    // characters wide, the same as `indent`, which puts this name in the same column as those
    // below.
    std::string text = "Usage: " + programName + "\n";
    text += runs({
        " <game-dir> [--ui-data <VORN.DAT>]",
        " --version",
        " --diagnostics <game-dir>",
    });
    // Reuses the command's own usage with its first 14 characters, "Usage: kestrin", cut off, so "
    // --sound-setup <game-dir> ..." is left to follow the name from the command line. That text
    // has to keep beginning with exactly this prefix, and it has no line feed, so one is added
    // here.
    text += indent + programName + vornSoundSetupUsage().substr(std::string("Usage: kestrin").size()) + "\n";
    // Same cut as for the sound setup: " --language-setup ..." remains, under the same condition
    // on the prefix.
    text += indent + programName + vornLanguageSetupUsage().substr(std::string("Usage: kestrin").size()) + "\n";
    text += runs({" --help"});
    text +=
        "Without arguments Kestrin opens the \"Kestrin setup\" window, which finds the game folder, sets\n"
        "the sound, the language and the picture, and plays. With a game folder it plays the game there:\n"
        "its intro, then the original title menu.\n"
        "--version prints the version and --diagnostics the installation report of a game folder;\n"
        "--sound-setup lists the sound devices with what each asks, stores the answers given, or with\n"
        "--reset goes back to the installed VORN.CFG; --language-setup shows or stores the game language;\n"
        "--help (or -h) prints this text.\n"
        "\n"
        "Developer modes:\n";
    // The --monster-fixture tail is one list element made of two adjacent literals; the
    // parentheses show that no comma is intended between them. With a comma, its second half would
    // become a line of its own that starts with the program name.
    text += runs({
        " --new-game <game-dir> [--difficulty adventurer|warrior] [--save-file <path>] [--ui-data <VORN.DAT>]",
        " --load-game <game-dir> <save-path>",
        " --journey-region [--combat-seed <nonzero-u32>] <game-dir> [--save-file <path>] [--ui-data <VORN.DAT>]",
        " --event-fixture <game-dir> <map-id> <x> <y> <north|east|south|west> [--combat-seed <nonzero-u32>]",
        (" --monster-fixture <species> <game-dir> [--record <n>] [--start <x>,<y>,<facing> | --water-edge] "
         "[--combat-seed <nonzero-u32>]"),
        " --inspect-map <game-dir> [<map-id>]",
        " --inspect-party <game-dir>",
        " --inspect-events <game-dir> <map-id> [<x> <y> [north|east|south|west|all]]",
        " --render-map <game-dir> [<map-id> <x> <y> <north|east|south|west>]",
    });
    // The first sentences repeat vornGeneralUsage word for word; only the last one, on where the
    // shared options may stand, is found here alone.
    text +=
        "Developer --new-game defaults to Adventurer. F9 requires an explicit save target.\n"
        "Developer modes use a fixed DOS wall clock (0); --wall-clock <u32> overrides it.\n"
        "--russian <folder> plays the identified Russian translation over the CD; plain launch uses "
        "settings.ini.\n"
        "--combat-seed is accepted only by --journey-region, --event-fixture and --monster-fixture.\n"
        "--ui-data <VORN.DAT> (an installed, uncompressed English copy), --vorn-cfg <VORN.CFG>, --russian\n"
        "and --wall-clock may stand anywhere after the program name.\n";
    return text;
}

// Echoes the option exactly as given, with no quoting or shortening, and ends the line so that the
// usage text can follow directly.
std::string vornUnknownOptionLine(const std::string& option) {
    return "Unknown option: " + option + "\n";
}

std::string vornWrongArgumentsLine(const std::string& mode) {
    return "Wrong number of arguments for " + mode + "\n";
}

// Has to begin with "Usage: kestrin" and end without a line feed: vornFullUsage cuts off that
// prefix by its length and adds the line end itself.
std::string vornSoundSetupUsage() {
    return "Usage: kestrin --sound-setup <game-dir> [--reset | --speech <key> --music <key> [--digital-port <n>] "
           "[--music-port <n>] [--irq <n>] [--dma <n>] [--volume 0|1]]";
}

// Bound by the same rule as vornSoundSetupUsage: the prefix "Usage: kestrin" and no final line
// feed, because vornFullUsage takes the rest of it.
std::string vornLanguageSetupUsage() {
    return "Usage: kestrin --language-setup [--language english|russian] [--translation <folder>]";
}

// The default seed 7 is spelled out in the string, so a change of that default has to be made here
// as well.
std::string vornEventFixtureUsage() {
    return "Usage: --event-fixture <game-directory> <map> <x> <y> <north|east|south|west> "
           "[--combat-seed <nonzero-u32>] [--ui-data <VORN.DAT>]\n"
           "Isolated prepared Journey with original resources; default seed 7. Saving and loading are disabled.\n";
}

// Adjacent literals join without a separator, so the space at the end of each unfinished piece is
// what keeps words and options apart.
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

// States a single requirement; the whole syntax of the mode is in vornJourneyRegionUsage.
std::string vornJourneySaveUsage() {
    return "Usage: --journey-region requires a nonempty save path\n";
}

std::string vornLoadGameUsage() {
    return "Usage: --load-game <game-directory> <save-path>\n";
}

// One pair of brackets encloses map, x, y and facing: they are given together or left out
// together.
std::string vornRenderMapUsage() {
    return "Usage: --render-map <game-directory> [<map> <x> <y> <north|east|south|west>]\n";
}

}  // namespace kestrin
