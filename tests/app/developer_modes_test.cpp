// The developer-mode grammar: the parsers and the request each accepted
// command line becomes (in process), and every refusal text and status as
// the built program writes them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "app/command_line.h"
#include "app/usage.h"
#include "kestrin_binary.h"
#include "support/host/scoped_env.h"

namespace kestrin {
namespace {

using test::ProcessResult;

// One row of the parser table: a text and what each of the four number parsers must make of it. An
// empty optional means the parser refuses the text, which keeps a refusal apart from an accepted
// 0.
struct ParserCase {
    const char* text;
    std::optional<long> mapId, coordinate, fixtureCoordinate, eventCoordinate;
};

TEST(DeveloperModeParsers, acceptTheStandardConversionsWithinTheirRanges) {
    const std::nullopt_t no = std::nullopt;
    // The rows sit on both sides of each upper limit: 15/16 for a coordinate, 31/32 for a fixture
    // coordinate, 255/256 for an event coordinate and 9999/10000 for a map. Zero, also written
    // "-0", is good for the three coordinates but not for a map. A leading blank, a plus sign and
    // leading zeros pass, with "012" read as decimal 12 and not octal 10; a trailing blank, hex or
    // an exponent is refused. The twenty-digit row does not fit 64 bits and must be refused rather
    // than clamped.
    const std::vector<ParserCase> cases = {
        // text        map     coord  fixture event
        {"1", 1, 1, 1, 1},
        {"0", no, 0, 0, 0},
        {"-0", no, 0, 0, 0},
        {"15", 15, 15, 15, 15},
        {"16", 16, no, 16, 16},
        {"31", 31, no, 31, 31},
        {"32", 32, no, no, 32},
        {"255", 255, no, no, 255},
        {"256", 256, no, no, no},
        {"9999", 9999, no, no, no},
        {"10000", no, no, no, no},
        {"+12", 12, 12, 12, 12},
        {"012", 12, 12, 12, 12},
        {" 7", 7, 7, 7, 7},
        {"-1", no, no, no, no},
        {"7 ", no, no, no, no},
        {"", no, no, no, no},
        {"0x5", no, no, no, no},
        {"1e1", no, no, no, no},
        {"99999999999999999999", no, no, no, no},
    };
    for (const ParserCase& c : cases) {
        // Widens whatever integer type a parser returns to long, so that one table type serves all
        // four, and passes an empty result on as empty instead of turning it into 0.
        const auto asLong = [](const auto& value) -> std::optional<long> {
            return value ? std::optional<long>(static_cast<long>(*value)) : std::nullopt;
        };
        // The text is printed between quotes because the empty row and the rows with a leading or
        // trailing blank would otherwise be unreadable in a failure.
        EXPECT_EQ(asLong(parseMapId(c.text)), c.mapId) << '"' << c.text << '"';
        EXPECT_EQ(asLong(parseCoordinate(c.text)), c.coordinate) << '"' << c.text << '"';
        EXPECT_EQ(asLong(parseFixtureCoordinate(c.text)), c.fixtureCoordinate) << '"' << c.text << '"';
        EXPECT_EQ(asLong(parseEventCoordinate(c.text)), c.eventCoordinate) << '"' << c.text << '"';
    }
    EXPECT_EQ(parseDirection("north"), VornDirection::North);
    EXPECT_EQ(parseDirection("east"), VornDirection::East);
    EXPECT_EQ(parseDirection("south"), VornDirection::South);
    EXPECT_EQ(parseDirection("west"), VornDirection::West);
    // Direction words match exactly: a capital letter or a leading blank is refused, although the
    // number parsers let a leading blank through. "all" is no direction either; the event listing
    // takes it as a separate flag.
    EXPECT_EQ(parseDirection("North"), std::nullopt);
    EXPECT_EQ(parseDirection("all"), std::nullopt);
    EXPECT_EQ(parseDirection(" west"), std::nullopt);
}

// Parses the arguments in process, with a program name put in front as argv[0], and returns the
// request as the type the caller expects. A refusal or another request type records a failure and
// yields a default-constructed Request, so the caller's own checks still run, against default
// values. The ASSERT macros cannot be used here because they need a function that returns void.
template <class Request>
Request acceptedRequest(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{"kestrin"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const VornCommandRequest request = vornParseCommandLine(argv);
    // Looked at first so that a refused line fails with the refusal's own text instead of a bare
    // variant index.
    if (const auto* refused = std::get_if<VornCommandRefusal>(&request)) {
        ADD_FAILURE() << "refused: " << refused->text;
        return Request{};
    }
    EXPECT_TRUE(std::holds_alternative<Request>(request)) << "index " << request.index();
    // EXPECT_TRUE above does not stop the function, so the type is tested again: std::get on
    // another alternative would throw.
    return std::holds_alternative<Request>(request) ? std::get<Request>(request) : Request{};
}

TEST(DeveloperModeGrammar, newGameTakesItsPairsInAnyOrder) {
    const auto plain = acceptedRequest<VornNewGameRequest>({"--new-game", "/g"});
    EXPECT_EQ(plain.folder, "/g");
    EXPECT_EQ(plain.difficulty, VornDifficulty::Adventurer);
    EXPECT_FALSE(plain.saveFile.has_value());

    // The pairs come in the opposite order to the usual one, and the folder is an empty string:
    // the grammar accepts it as given and leaves it to the session to look for an installation.
    const auto both = acceptedRequest<VornNewGameRequest>({"--new-game", "", "--save-file", "s.sav", "--difficulty", "warrior"});
    EXPECT_EQ(both.folder, "");
    EXPECT_EQ(both.difficulty, VornDifficulty::Warrior);
    EXPECT_EQ(both.saveFile, std::filesystem::path("s.sav"));
}

TEST(DeveloperModeGrammar, eventFixtureBuildsAFirstHalfCamera) {
    const auto fixture = acceptedRequest<VornEventFixtureRequest>({"--event-fixture", "/g", "7", "12", "3", "east"});
    EXPECT_EQ(fixture.folder, "/g");
    EXPECT_EQ(fixture.camera, VornCamera(VornMapIdentity(VornSide::Hollin, 7), 12, 3, VornDirection::East));
    // With no --combat-seed the event fixture still carries a seed, whereas the monster fixture
    // and the journey region leave theirs empty.
    EXPECT_EQ(fixture.seed, 7U);

    // The event fixture takes signs and leading zeros in its numbers, so "+12" and "012" both give
    // 12 and "+5" gives seed 5. The other modes are stricter: the refusal table has "+12" as a
    // monster species and "+9" as a journey seed turned down.
    const auto signedForms =
        acceptedRequest<VornEventFixtureRequest>({"--event-fixture", "/g", "7", "+12", "012", "west", "--combat-seed", "+5"});
    EXPECT_EQ(signedForms.camera.x, 12);
    EXPECT_EQ(signedForms.camera.y, 12);
    EXPECT_EQ(signedForms.seed, 5U);
    // The upper ends: 31 is the last fixture coordinate and 4294967295 (2^32 - 1) the last seed,
    // here behind a leading blank. The refusal table holds the next values up, 32 and 4294967296.
    EXPECT_EQ(acceptedRequest<VornEventFixtureRequest>(
                  {"--event-fixture", "/g", "7", "0", "31", "west", "--combat-seed", " 4294967295"})
                  .seed,
              4294967295U);
}

TEST(DeveloperModeGrammar, monsterFixtureFillsTheRequest) {
    const auto start = acceptedRequest<VornMonsterFixtureRequest>(
        {"--monster-fixture", "12", "/g", "--start", "3,4,west", "--record", "9", "--combat-seed", "77"});
    EXPECT_EQ(start.folder, "/g");
    EXPECT_EQ(start.fixture.species, 12U);
    EXPECT_EQ(start.fixture.record, 9U);
    // Fatal on purpose, since the next check dereferences the optional.
    ASSERT_TRUE(start.fixture.start.has_value());
    // The --start argument names only x, y and facing; the Hollin side and map 23 are supplied by
    // the grammar.
    EXPECT_EQ(*start.fixture.start, VornCamera(VornMapIdentity(VornSide::Hollin, 23), 3, 4, VornDirection::West));
    EXPECT_FALSE(start.fixture.waterEdge);
    EXPECT_FALSE(start.fixture.spawn.has_value());
    EXPECT_EQ(start.seed, 77U);

    // Species 0 is the lowest valid one, so it must not be taken for a missing value. Options that
    // are not given stay empty instead of becoming 0, which keeps "no record" apart from record 0.
    // A start and the water edge exclude each other, so this second request covers the edge.
    const auto water = acceptedRequest<VornMonsterFixtureRequest>({"--monster-fixture", "0", "/g", "--water-edge"});
    EXPECT_EQ(water.fixture.species, 0U);
    EXPECT_TRUE(water.fixture.waterEdge);
    EXPECT_FALSE(water.fixture.start.has_value());
    EXPECT_FALSE(water.fixture.record.has_value());
    EXPECT_FALSE(water.seed.has_value());
}

TEST(DeveloperModeGrammar, journeyRegionTakesSeedAndTrailingSaveFile) {
    const auto plain = acceptedRequest<VornJourneyRegionRequest>({"--journey-region", "/g"});
    EXPECT_EQ(plain.folder, "/g");
    EXPECT_FALSE(plain.seed.has_value());
    EXPECT_FALSE(plain.saveFile.has_value());

    // Position matters in this mode: the seed pair stands before the folder and the save pair
    // after it. The refusal table has the save pair in front of the folder, which ends in the
    // usage text.
    const auto full = acceptedRequest<VornJourneyRegionRequest>(
        {"--journey-region", "--combat-seed", "9", "/g", "--save-file", "j.sav"});
    EXPECT_EQ(full.seed, 9U);
    EXPECT_EQ(full.folder, "/g");
    EXPECT_EQ(full.saveFile, std::filesystem::path("j.sav"));
}

TEST(DeveloperModeGrammar, inspectorsAndTheOtherModes) {
    // This inspector takes a folder that begins with dashes, which --new-game, --journey-region
    // and --render-map refuse. Without a map argument the map is 1.
    EXPECT_EQ(acceptedRequest<VornInspectMapRequest>({"--inspect-map", "--odd"}).map, 1);
    EXPECT_EQ(acceptedRequest<VornInspectMapRequest>({"--inspect-map", "/g", "0042"}).map, 42);
    EXPECT_EQ(acceptedRequest<VornInspectPartyRequest>({"--inspect-party", ""}).folder, "");

    const auto listing = acceptedRequest<VornInspectEventsRequest>({"--inspect-events", "/g", "3"});
    EXPECT_EQ(listing.map, 3);
    // The optionals are tested for presence, not value, so a coordinate of 0 that slipped in would
    // fail here too.
    EXPECT_FALSE(listing.x || listing.y || listing.facing || listing.all);
    // 20 is past the 0 to 15 range of --render-map but within the 0 to 255 of event coordinates,
    // and "-0" has to arrive as a present 0.
    const auto cell = acceptedRequest<VornInspectEventsRequest>({"--inspect-events", "/g", "3", "20", "-0"});
    EXPECT_EQ(cell.x, 20);
    EXPECT_EQ(cell.y, 0);
    EXPECT_FALSE(cell.facing || cell.all);
    const auto all = acceptedRequest<VornInspectEventsRequest>({"--inspect-events", "/g", "3", "1", "2", "all"});
    EXPECT_TRUE(all.all);
    EXPECT_FALSE(all.facing.has_value());
    EXPECT_EQ(acceptedRequest<VornInspectEventsRequest>({"--inspect-events", "/g", "3", "1", "2", "south"}).facing,
              VornDirection::South);

    const auto load = acceptedRequest<VornLoadGameRequest>({"--load-game", "/g", "s.sav"});
    EXPECT_EQ(load.saveFile, "s.sav");
    const auto renderDefault = acceptedRequest<VornRenderMapRequest>({"--render-map", "/g"});
    EXPECT_EQ(renderDefault.map, 1);
    EXPECT_EQ(renderDefault.x, 9);
    EXPECT_EQ(renderDefault.y, 6);
    EXPECT_EQ(renderDefault.facing, VornDirection::South);
    // 15 and 0 are the two ends of the render coordinates; 16 is in the refusal table.
    const auto render = acceptedRequest<VornRenderMapRequest>({"--render-map", "/g", "2", "15", "0", "north"});
    EXPECT_EQ(render.map, 2);
    EXPECT_EQ(render.x, 15);
    EXPECT_EQ(render.y, 0);
    EXPECT_EQ(render.facing, VornDirection::North);
    EXPECT_EQ(acceptedRequest<VornPlayerLaunchRequest>({"/games/world"}).folder, "/games/world");
}

// A command line without the program name, and the complete error stream it must produce, final
// newline included.
struct RefusalCase {
    std::vector<std::string> arguments;
    std::string err;
};

const char* const kCoordinates = "Invalid event coordinates: use values from 0 through 255.\n";
const char* const kDirection = "Invalid event direction: use north, east, south, west or all.\n";

// Every refusal of the grammar, written by the built program: status 1,
// one text on the error stream, nothing on the standard output.
TEST(DeveloperModeGrammar, refusalsThroughTheProgram) {
    test::PlayerEnvironment env;
    // The expected usage texts come from the program's own functions, so the rows below check
    // which usage a mistake leads to, not its wording. The full usage is built with the program
    // name the run is expected to show.
    const std::string general = vornGeneralUsage();
    const std::string full = vornFullUsage("kestrin");
    const std::string journey = vornJourneyRegionUsage();
    const std::string eventFixture = vornEventFixtureUsage();
    const std::string monster = vornMonsterFixtureUsage();
    // Some rows fix which rule wins. Map 0 together with coordinate 256 reports the map, so the
    // map is checked before the coordinates. An option given twice is refused even when both
    // values agree, as with "warrior" twice. A seed of 0 is refused, which leaves 1 through
    // 4294967295. The --start cell stops at 15, tighter than the 31 of the event fixture.
    const std::vector<RefusalCase> cases = {
        {{"--ui-data", "/x/VORN.DAT"}, full},
        {{"--new-game"}, general},
        {{"--new-game", "--g"}, general},
        {{"--new-game", "/g", "--difficulty"}, general},
        {{"--new-game", "/g", "--difficulty", "Warrior"}, general},
        {{"--new-game", "/g", "--difficulty", "warrior", "--difficulty", "warrior"}, general},
        {{"--new-game", "/g", "--save-file", "a", "--save-file", "b"}, general},
        {{"--new-game", "/g", "--save-file", "--a"}, general},
        {{"--new-game", "/g", "--speed", "fast"}, general},
        {{"--event-fixture", "/g", "7", "12", "3"}, eventFixture},
        {{"--event-fixture", "/g", "0", "12", "3", "east"}, eventFixture},
        {{"--event-fixture", "/g", "7", "32", "3", "east"}, eventFixture},
        {{"--event-fixture", "/g", "7", "12", "3", "East"}, eventFixture},
        {{"--event-fixture", "/g", "7", "12", "3", "east", "--combat-seed", "0"}, eventFixture},
        {{"--event-fixture", "/g", "7", "12", "3", "east", "--combat-seed", "-5"}, eventFixture},
        {{"--event-fixture", "/g", "7", "12", "3", "east", "--combat-seed", "4294967296"}, eventFixture},
        {{"--event-fixture", "/g", "7", "12", "3", "east", "--seed", "5"}, eventFixture},
        {{"--monster-fixture", "256", "/g"}, monster},
        {{"--monster-fixture", "+12", "/g"}, monster},
        {{"--monster-fixture", "12"}, monster},
        {{"--monster-fixture", "12", "--g"}, monster},
        {{"--monster-fixture", "12", "/g", "--start", "3,4"}, monster},
        {{"--monster-fixture", "12", "/g", "--start", "16,4,west"}, monster},
        {{"--monster-fixture", "12", "/g", "--start", ",4,west"}, monster},
        {{"--monster-fixture", "12", "/g", "--start", "3,4,west", "--water-edge"}, monster},
        {{"--monster-fixture", "12", "/g", "--water-edge", "--start", "3,4,west"}, monster},
        {{"--monster-fixture", "12", "/g", "--record", "1", "--record", "2"}, monster},
        {{"--monster-fixture", "12", "/g", "--record"}, monster},
        {{"--monster-fixture", "12", "/g", "--combat-seed", "0"}, monster},
        {{"--journey-region"}, journey},
        {{"--journey-region", "--g"}, journey},
        {{"--journey-region", "--save-file", "s", "/g"}, journey},
        {{"--journey-region", "--combat-seed", "+9", "/g"}, journey},
        {{"--journey-region", "/g", "--save-file", "--s"}, vornJourneySaveUsage()},
        // A seed anywhere outside the fixtures ends in the journey grammar.
        {{"--render-map", "/g", "--combat-seed", "5"}, journey},
        {{"--inspect-map", "/g", "--combat-seed"}, journey},
        {{"--inspect-map", "/g", "0"}, "Invalid map ID: 0\n"},
        {{"--inspect-map", "/g", "10000"}, "Invalid map ID: 10000\n"},
        {{"--inspect-events", "/g", "x1"}, "Invalid map ID: x1\n"},
        {{"--inspect-events", "/g", "0", "256", "0"}, "Invalid map ID: 0\n"},
        {{"--inspect-events", "/g", "1", "256", "0"}, kCoordinates},
        {{"--inspect-events", "/g", "1", "0", "-1"}, kCoordinates},
        {{"--inspect-events", "/g", "1", "0", "0", "All"}, kDirection},
        {{"--inspect-events", "/g", "1", "0"}, "Wrong number of arguments for --inspect-events\n" + full},
        {{"--inspect-party", "/g", "1"}, "Wrong number of arguments for --inspect-party\n" + full},
        {{"--inspect-party"}, "Wrong number of arguments for --inspect-party\n" + full},
        {{"--inspect-map"}, "Wrong number of arguments for --inspect-map\n" + full},
        {{"--inspect-map", "/g", "1", "2"}, "Wrong number of arguments for --inspect-map\n" + full},
        {{"--inspect-events", "/g"}, "Wrong number of arguments for --inspect-events\n" + full},
        {{"--inspect-events", "/g", "1", "0", "0", "all", "x"}, "Wrong number of arguments for --inspect-events\n" + full},
        {{"--load-game", "/g"}, "Usage: --load-game <game-directory> <save-path>\n"},
        {{"--load-game", "/g", "--s"}, "Usage: --load-game <game-directory> <save-path>\n"},
        {{"--render-map", "--g"}, vornRenderMapUsage()},
        {{"--render-map", "/g", "1", "16", "0", "north"}, vornRenderMapUsage()},
        {{"--render-map", "/g", "1", "2"}, vornRenderMapUsage()},
        {{"--version", "extra"}, "Wrong number of arguments for --version\n" + full},
        {{"--unknown"}, "Unknown option: --unknown\n" + full},
    };
    for (const RefusalCase& c : cases) {
        const ProcessResult run = test::kestrin(c.arguments);
        std::string shown;
        // Joins the arguments into one label, because many rows share the same expected text and a
        // failure could not be told apart by that alone.
        for (const std::string& a : c.arguments) shown += a + ' ';
        EXPECT_EQ(run.status, 1) << shown;
        EXPECT_EQ(run.out, "") << shown;
        // Compared whole, so an extra line before or after the refusal fails as well.
        EXPECT_EQ(run.err, c.err) << shown;
    }
}

// Every accepted mode reaches a play session, which looks for the
// installation first: a folder that is not there ends it with status 2 and
// one line.
// With --wall-clock the fixed clock is announced before anything else.
TEST(DeveloperModeGrammar, acceptedModesReachTheSession) {
    test::PlayerEnvironment env;
    // The dummy drivers let SDL start without a display or sound device, should a run get as far
    // as opening them.
    env.env().set("SDL_VIDEODRIVER", "dummy");
    env.env().set("SDL_AUDIODRIVER", "dummy");
    // Only a path: the folder is never created, so every run has to stop at the search for the
    // installation.
    const std::string empty = (env.root() / "missing").string();
    const std::string save = (env.root() / "s.sav").string();
    const std::vector<std::vector<std::string>> cases = {
        {"--new-game", empty},
        {"--new-game", empty, "--difficulty", "warrior", "--save-file", save},
        {"--event-fixture", empty, "7", "12", "3", "east"},
        {"--monster-fixture", "12", empty, "--water-edge"},
        {"--journey-region", "--combat-seed", "5", empty, "--save-file", save},
        {"--load-game", empty, save},
        {"--render-map", empty},
        {"--render-map", empty, "28", "3", "4", "north"},
    };
    for (const std::vector<std::string>& arguments : cases) {
        const ProcessResult run = test::kestrin(arguments);
        // Status 2 is what shows that the line was accepted, since a grammar refusal ends with 1.
        EXPECT_EQ(run.status, 2) << arguments[0];
        EXPECT_EQ(run.out, "") << arguments[0];
        EXPECT_EQ(run.err, "No Vorn installation found: " + empty + "\n") << arguments[0];

        // The clock option and its value go in front of the mode, and the same line must then end
        // the same way. The standard output, empty in the first run, now holds the announcement
        // and nothing more.
        std::vector<std::string> clocked{"--wall-clock", "7"};
        clocked.insert(clocked.end(), arguments.begin(), arguments.end());
        const ProcessResult withClock = test::kestrin(clocked);
        EXPECT_EQ(withClock.status, 2) << arguments[0];
        EXPECT_EQ(withClock.out, "Wall clock: fixed 7\n") << arguments[0];
    }
    // Several of the lines name this save file, and a run that ends before its session starts must
    // not leave one behind. Nor may the search create the folder it looked for.
    EXPECT_FALSE(std::filesystem::exists(save));
    EXPECT_FALSE(std::filesystem::exists(empty));
}

}  // namespace
}  // namespace kestrin
