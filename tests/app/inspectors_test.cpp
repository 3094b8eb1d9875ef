// The developer inspectors run through the built program against a small
// synthetic installation: each inspector's whole standard output against a
// checked-in text (tests/app/expected/), and their failures and statuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "formats/asset_source.h"
#include "formats/initial_party.h"
#include "data/installation_detector.h"
#include "model/character_rules.h"
#include "kestrin_binary.h"
#include "support/app/game_folder.h"
#include "support/events/event_file.h"
#include "support/host/scoped_env.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;
using test::kestrin;
using test::ProcessResult;

// Describes one small game installation in code, writes it to a temporary folder for each test and
// compares what the built program prints about it with checked-in texts. inspectorNewGame()
// supplies the data, the fixture's SetUp() writes it, and the tests start the program as a child
// process on that folder. Tests that need damaged data change a fresh description and write the
// folder again before their run. The expected texts follow from the values set here, so the two
// must change together.
constexpr std::uint16_t kInspectorYear = 700;

// Two members, one past the portrait range; an outdoor map 1 with events in
// and outside the grid; an indoor, dark map 5; map 7 with events only.
fixtures::NewGameData inspectorNewGame() {
    fixtures::NewGameData data;
    data.hollinParty.memberCount = 2;
    // Must equal memberCount: with 2 and 3 the loader prints a warning, which
    // loaderWarningsGoToTheErrorStream provokes on purpose.
    data.hollinParty.memberCountMirror = 2;
    // Roster indexes of the two members, matching records 2 and 24 filled in below; 0xFF marks the
    // places that hold nobody.
    data.hollinParty.members = {2, 24, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    data.hollinParty.timeContext[2] = kInspectorYear;
    data.umbrParty.memberCount = 2;
    data.umbrParty.memberCountMirror = 2;
    data.umbrParty.members = data.hollinParty.members;

    fixtures::ChrRecord& scout = data.roster.records[2];
    scout.characterClass = 1;
    scout.levelPermanent = 3;
    scout.endurancePermanent = 15;
    scout.birthYear = 680;
    scout.currentHp = 0xFFFE;  // read as signed: -2
    scout.currentSp = 4;
    fixtures::ChrRecord& sage = data.roster.records[24];
    sage.name = "Old Sage";
    sage.characterClass = 4;
    sage.levelPermanent = 7;
    sage.levelTemporary = 1;
    sage.endurancePermanent = 12;
    sage.intellectPermanent = 18;
    sage.birthYear = 690;  // 10 years old in the party file's year, 254 without a year
    sage.currentHp = 31;
    sage.currentSp = 12;
    sage.hasSpells = 1;
    sage.conditions[2] = 1;
    sage.conditions[5] = 1;

    fixtures::NewGameMap& shore = data.map(0, 1);
    shore.dat.neighbours = {0, 12, 5, 0};
    shore.dat.surfaceTypes = {0, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31};
    // Opposite corners with different values, so a listing that flips either axis would move them.
    // The cellar adds (3, 10), off the diagonal, which swapped coordinates would turn into (10,
    // 3).
    shore.dat.walls[fixtures::mapCell(15, 15)] = 0x000c;
    shore.dat.walls[fixtures::mapCell(0, 0)] = 0x0003;
    shore.dat.cellFlags[fixtures::mapCell(5, 6)] = 0x10;  // automatic trigger
    // Three records share cell (5, 6) and differ in their third value, which gives the "east" and
    // "all" listings something to choose from. Cell (3, 2) holds a single record, and the two at
    // 20, 3 lie outside the 16 by 16 grid.
    shore.evt = fixtures::evtFile({
        {5, 6, 1, 0, 0x01, {2}},
        {5, 6, 4, 0, 0x01, {3}},
        {5, 6, 2, 0, 0x01, {4}},
        {3, 2, 0, 0, 0x01, {5}},
        {20, 3, 4, 0, 0x01, {6}},
        {20, 3, 0, 1, 0x01, {7}},
    });

    fixtures::NewGameMap cellar;
    cellar.side = 0;
    cellar.number = 5;
    cellar.dat.mapId = 5;
    cellar.dat.flags = 0x00ab;
    cellar.dat.flags2 = 0x4001;  // indoor and dark
    cellar.dat.neighbours = {12, 0, 1234, 1};
    // The last two values lie above 127: read as signed bytes, 200 and 255 would come out as -56
    // and -1.
    cellar.dat.wallTypes = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 200, 255};
    cellar.dat.surfaceTypes[3] = 9;
    cellar.dat.floorType = 2;
    cellar.dat.wallKind = 3;
    cellar.dat.difficulties[0] = 7;
    // Words whose two bytes differ show a wrong byte order: 0x1234 would become 0x3412.
    cellar.dat.walls[fixtures::mapCell(0, 0)] = 0x1234;
    cellar.dat.walls[fixtures::mapCell(15, 15)] = 0xabcd;
    cellar.dat.walls[fixtures::mapCell(3, 10)] = 0xf00f;
    cellar.mob = fixtures::MobFile{};
    data.maps.push_back(cellar);

    // Events without geometry: only a listing that needs no cell succeeds.
    fixtures::NewGameMap hall;
    hall.side = 0;
    hall.number = 7;
    hall.evt = fixtures::evtFile({{20, 3, 4, 0, 0x01, {8}}});
    data.maps.push_back(hall);
    // The null entry leaves this map's geometry file out of the folder, so `--inspect-map` and a
    // cell inside the grid fail for map 7 while its events can still be listed.
    data.replaced[{0, "maze0007.dat"}] = std::nullopt;
    return data;
}

// GoogleTest makes a new fixture object for each test, so a test may rewrite its folder without
// touching another's.
class Inspectors : public ::testing::Test {
protected:
    void SetUp() override {
        folder_.newGame = inspectorNewGame();
        folder_.write(game());
    }
    // Lies one level below the temporary root, which leaves room beside it for the "missing" and
    // "empty" paths of the failure test.
    fs::path game() const { return temp_.path() / "game"; }

    // The output after the "Data source:" line, which names the folder.
    static std::string afterSource(const ProcessResult& run) {
        const std::size_t end = run.out.find('\n');
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. It has to be an EXPECT: the ASSERT macros return without a value, which does not
        // compile in a function returning a string.
        EXPECT_EQ(run.out.rfind("Data source: ", 0), 0U) << run.out;
        return end == std::string::npos ? std::string() : run.out.substr(end + 1);
    }

    static std::string expected(const std::string& name) {
        return test::readFileBytes(fs::path(KESTRIN_SOURCE_DIR) / "tests/app/expected" / name);
    }

    test::PlayerEnvironment env_;
    test::TempFolder temp_;
    test::GameFolder folder_;
};

// One run that must succeed. A lone argument gets the folder appended; a longer list keeps an
// empty string at index 1 for it, so {"--inspect-map", "", "5"} runs as `--inspect-map <folder>
// 5`.
struct InspectorOutputCase {
    std::vector<std::string> arguments;  // after the game folder
    const char* file;
    // Compared exactly, so a case that leaves this out demands an empty error stream.
    const char* err = "";
};

const char* const kSageWarning = "Warning: active member at roster 24 has no supported individual portrait\n";

TEST_F(Inspectors, printTheirWholeOutput) {
    const std::vector<InspectorOutputCase> cases = {
        {{"--inspect-party"}, "inspect_party.txt", kSageWarning},
        {{"--inspect-map"}, "inspect_map_1.txt"},
        {{"--inspect-map", "", "5"}, "inspect_map_5.txt"},
        {{"--inspect-events", "", "1"}, "inspect_events_1.txt"},
        {{"--inspect-events", "", "1", "5", "6"}, "inspect_events_1_5_6.txt"},
        {{"--inspect-events", "", "1", "5", "6", "east"}, "inspect_events_1_5_6_east.txt"},
        {{"--inspect-events", "", "1", "5", "6", "all"}, "inspect_events_1_5_6_all.txt"},
        {{"--inspect-events", "", "1", "3", "2"}, "inspect_events_1_3_2.txt"},
        {{"--inspect-events", "", "7", "20", "3"}, "inspect_events_7_20_3.txt"},
    };
    for (const InspectorOutputCase& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        if (arguments.size() == 1) {
            arguments.push_back(game().string());
        } else {
            arguments[1] = game().string();
        }
        const ProcessResult run = kestrin(arguments);
        EXPECT_EQ(run.status, 0) << c.file << ": " << run.err;
        EXPECT_EQ(run.err, c.err) << c.file;
        const std::string text = afterSource(run);
        EXPECT_EQ(text, expected(c.file)) << c.file;
        // A mismatch leaves the actual text in the build tree under the expected file's name,
        // ready for a diff and already without the source line. A later passing run does not
        // remove it.
        if (text != expected(c.file)) {
            test::writeFileBytes(fs::path(KESTRIN_BINARY_DIR) / "tests/app_actual" / c.file, text);
        }
    }
}

TEST_F(Inspectors, dataSourceNamesTheDetectedInstallation) {
    const std::optional<GameInstallation> installation = VornInstallationDetector{}.detect(game());
    ASSERT_TRUE(installation.has_value());
    const ProcessResult run = kestrin({"--inspect-party", game().string()});
    // Keeps the first line with its newline. Were there none, npos + 1 wraps to 0, the left side
    // is empty and the comparison fails.
    EXPECT_EQ(run.out.substr(0, run.out.find('\n') + 1), "Data source: " + installation->source + "\n");
}

TEST_F(Inspectors, partyMaximaTakeTheYearOfTheNewGamesPartyFile) {
    // Pins the fixture: the sage's spell points change with his age, so an
    // empty context would print another maximum than the expected text holds.
    const std::optional<GameInstallation> installation = VornInstallationDetector{}.detect(game());
    ASSERT_TRUE(installation.has_value());
    VornAssetSource source(*installation);
    const VornPartyState party = VornPartyLoader().loadInitialParty(source);
    // Index 1 is the second place in the party, which holds roster 24, the sage.
    const VornCharacter& sage = party.party.member(party.roster, 1);
    const VornCharacterRulesContext fileYear{kInspectorYear, 0};
    const VornCharacterRulesContext noYear{0, 0};
    // If both years gave the same maximum, the text checks below could not tell which year the
    // inspector had used.
    EXPECT_NE(VornCharacterRules::maxSp(sage, fileYear), VornCharacterRules::maxSp(sage, noYear));
    const std::string text = expected("inspect_party.txt");
    // 31 and 12 are the sage's current points from the fixture; the scout has -2 and 4, so his
    // lines cannot match by accident.
    EXPECT_NE(text.find("   HP: 31 / " + std::to_string(VornCharacterRules::maxHp(sage, fileYear)) + "\n"),
              std::string::npos);
    EXPECT_NE(text.find("   SP: 12 / " + std::to_string(VornCharacterRules::maxSp(sage, fileYear)) + "\n"),
              std::string::npos);
}

TEST_F(Inspectors, loaderWarningsGoToTheErrorStream) {
    fixtures::NewGameData data = inspectorNewGame();
    data.hollinParty.memberCountMirror = 3;
    folder_.newGame = data;
    folder_.write(game());
    const ProcessResult run = kestrin({"--inspect-party", game().string()});
    EXPECT_EQ(run.status, 0);
    // The loader's warning comes before the portrait warning. The first literal is wrapped in
    // std::string because two character pointers cannot be added.
    EXPECT_EQ(run.err, std::string("Warning: maze.pty: different member counts (2 and 3); using the active first "
                                   "count\n") +
                           kSageWarning);
    // The same text as for undamaged data: the first count, 2, is the one in use, and no warning
    // slips into standard output.
    EXPECT_EQ(afterSource(run), expected("inspect_party.txt"));
}

// Name, size and time of every file below the folder.
std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> inspectorFolderState(const fs::path& folder) {
    std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> state;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        // Folders count as size 0, but their time is kept, so an entry created and deleted again
        // can still show through its parent folder.
        state[entry.path().string()] = {entry.is_regular_file() ? entry.file_size() : 0, entry.last_write_time()};
    }
    return state;
}

TEST_F(Inspectors, writeNothingToTheGameFolder) {
    const auto before = inspectorFolderState(game());
    kestrin({"--inspect-party", game().string()});
    kestrin({"--inspect-map", game().string(), "5"});
    kestrin({"--inspect-events", game().string(), "1", "5", "6", "east"});
    // inspectorNewGame() adds no map 9. The outcome of these runs is not checked here, only their
    // effect on the folder.
    kestrin({"--inspect-map", game().string(), "9"});
    EXPECT_EQ(inspectorFolderState(game()), before);
}

// One run with its status and error text. A text that is empty or ends in a newline is compared
// whole; any other is only the required beginning of a single line.
struct InspectorFailureCase {
    std::vector<std::string> arguments;  // "<game>" stands for the folder
    int status;
    std::string err;  // "<game>" stands for the folder
};

TEST_F(Inspectors, reportFailuresWithTheirStatus) {
    const std::string missing = (temp_.path() / "missing").string();
    // An existing folder without data gives status 3, whereas a path that does not exist gives
    // status 2.
    fs::create_directories(temp_.path() / "empty");
    const std::string empty = (temp_.path() / "empty").string();
    const std::string noSource =
        "No complete CD source (VORN.CC, UMBR.CC and INTRO.CC required; sources are never mixed)\n";
    const std::vector<InspectorFailureCase> cases = {
        {{"--inspect-party", missing}, 2, "No Vorn installation found: " + missing + "\n"},
        {{"--inspect-map", missing}, 2, "No Vorn installation found: " + missing + "\n"},
        {{"--inspect-events", missing, "1"}, 2, "No Vorn installation found: " + missing + "\n"},
        {{"--inspect-party", empty}, 3, "Party inspection failed: " + noSource},
        {{"--inspect-map", empty, "2"}, 3, "Map inspection failed: " + noSource},
        {{"--inspect-events", empty, "1", "0", "0"}, 3, "Event inspection failed: " + noSource},
        // Map 7 has no geometry: the map and a cell inside the grid fail.
        {{"--inspect-map", "<game>", "7"}, 3, "Map inspection failed: "},
        {{"--inspect-events", "<game>", "7", "1", "1"}, 3, "Event inspection failed: "},
        // Its events and a listing that needs no cell are fine.
        {{"--inspect-events", "<game>", "7"}, 0, ""},
    };
    for (const InspectorFailureCase& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        for (std::string& argument : arguments) {
            if (argument == "<game>") argument = game().string();
        }
        const ProcessResult run = kestrin(arguments);
        EXPECT_EQ(run.status, c.status) << arguments[0] << ' ' << arguments.back() << ": " << run.err;
        if (c.err.empty() || c.err.back() == '\n') {
            EXPECT_EQ(run.err, c.err) << arguments[0];
        } else {
            EXPECT_EQ(run.err.rfind(c.err, 0), 0U) << run.err;
            // The rest of the message is left open, but it must stay one line: exactly one newline
            // in the whole error stream.
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        }
        if (c.status == 2) {
            EXPECT_EQ(run.out, "");
        }
    }
}

TEST_F(Inspectors, malformedEventFileFailsWithTheLoadersMessage) {
    fixtures::NewGameData data = inspectorNewGame();
    // Equal to the first record of the valid file except for the added seventh value, 200, which
    // is what the loader must reject.
    data.map(0, 1).evt = fixtures::evtFile({{5, 6, 1, 0, 0x01, {2}, std::uint8_t{200}}});
    folder_.newGame = data;
    folder_.write(game());
    const ProcessResult run = kestrin({"--inspect-events", game().string(), "1"});
    EXPECT_EQ(run.status, 3);
    // Pins the inspector's prefix and the name of the failing file; the loader's wording after it
    // may vary.
    EXPECT_EQ(run.err.rfind("Event inspection failed: maze0001.evt: ", 0), 0U) << run.err;
}

}  // namespace
}  // namespace kestrin
