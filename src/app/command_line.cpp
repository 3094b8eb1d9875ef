// The developer-mode grammar: mode order, per-mode grammars and the value
// parsers.
#include "app/command_line.h"

#include <cerrno>
#include <cstdlib>
#include <limits>

#include "app/usage.h"

namespace kestrin {

namespace fs = std::filesystem;

namespace {

// Turns the argument vector into one request, or into a refusal that carries the text to show.
// vornParseCommandLine chooses a grammar from the first argument; that grammar checks the argument
// count, then has the value parsers turn each text into a number, direction or camera. A value
// parser answers nullopt for whatever it does not take, and the grammar picks the message. Some
// grammars index argv without a count check of their own, so they rely on the counts the
// dispatcher has tested. Nothing here looks at the file system: folders and files are passed on as
// paths.
constexpr std::uint64_t kLargestSeed = 0xFFFFFFFFULL;

// The standard conversions (strtoul, strtol, strtoull): white space and a
// sign accepted, the whole text consumed, no overflow.
template <class Value, class Convert>
std::optional<Value> convertWhole(const std::string& text, Convert convert) {
    if (text.empty()) {
        return std::nullopt;
    }
    // The conversions set errno on overflow but do not clear it on success, so a stale ERANGE
    // would refuse a good number.
    errno = 0;
    char* end = nullptr;
    const Value value = convert(text.c_str(), &end, 10);
    // An end still at the start means that no digits were found; an end before the text's size
    // means that something follows them. " 12" gives 12, while "12 " and "12x" are refused.
    if (errno == ERANGE || end == text.c_str() || end != text.c_str() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<unsigned long> unsignedLong(const std::string& text) {
    return convertWhole<unsigned long>(text, std::strtoul);
}

std::optional<long> signedLong(const std::string& text) {
    return convertWhole<long>(text, std::strtol);
}

// 1 to 10 digits and nothing else; the value within [low, high].
std::optional<std::uint64_t> strictDigits(const std::string& text, std::uint64_t low, std::uint64_t high) {
    // Ten digits make at most 9999999999, which a 64-bit value holds, so the loop below needs no
    // overflow check. Leading zeros count towards the ten.
    if (text.empty() || text.size() > 10) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    // The length alone still lets numbers above 32 bits through: 4294967296 has ten digits and is
    // refused here when high is kLargestSeed. Callers depend on this range when they narrow the
    // result.
    if (value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

// The event fixture's seed: the 64-bit conversion, no leading minus sign.
std::optional<std::uint32_t> eventFixtureSeed(const std::string& text) {
    // strtoull takes a minus sign and wraps the value instead of failing, so a text that starts
    // with one is turned away before the conversion.
    if (text.empty() || text[0] == '-') {
        return std::nullopt;
    }
    const std::optional<unsigned long long> value = convertWhole<unsigned long long>(text, std::strtoull);
    if (!value || *value < 1 || *value > kLargestSeed) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(*value);
}

VornCommandRefusal refusal(std::string text) {
    return VornCommandRefusal{std::move(text)};
}

VornCommandRequest newGame(const std::vector<std::string>& argv) {
    const std::size_t argc = argv.size();
    // The dispatcher refuses --new-game without further arguments, so argv[2] exists. An option in
    // the folder's place is refused.
    if (vornBeginsWithDashes(argv[2])) {
        return refusal(vornGeneralUsage());
    }
    VornNewGameRequest request{fs::path(argv[2]), VornDifficulty::Adventurer, std::nullopt};
    bool difficultyGiven = false;
    // Options come in pairs after the folder and in either order, so i stands on an option name at
    // each step.
    for (std::size_t i = 3; i < argc; i += 2) {
        if (i + 1 >= argc) {
            return refusal(vornGeneralUsage());
        }
        const std::string& option = argv[i];
        const std::string& value = argv[i + 1];
        // A repeated option or a bad value fails its condition and ends in the last branch, with
        // the same usage text as an unknown option.
        if (option == "--difficulty" && !difficultyGiven && (value == "adventurer" || value == "warrior")) {
            difficultyGiven = true;
            request.difficulty = value == "warrior" ? VornDifficulty::Warrior : VornDifficulty::Adventurer;
        } else if (option == "--save-file" && !request.saveFile && !value.empty() && !vornBeginsWithDashes(value)) {
            // The filled saveFile also marks the option as given, which is why it has no flag like
            // difficultyGiven.
            request.saveFile = fs::path(value);
        } else {
            return refusal(vornGeneralUsage());
        }
    }
    return request;
}

VornCommandRequest eventFixture(const std::vector<std::string>& argv) {
    const std::size_t argc = argv.size();
    // Seven arguments are program, mode, folder, map, x, y and facing; nine add --combat-seed and
    // its value.
    if (argc != 7 && argc != 9) {
        return refusal(vornEventFixtureUsage());
    }
    const std::optional<std::uint16_t> map = parseMapId(argv[3]);
    // Each parse runs only when the one before it succeeded, in the order map, facing, x, y. A
    // filled y therefore proves the other three, and the single test below covers them before they
    // are dereferenced.
    const std::optional<VornDirection> facing = map ? parseDirection(argv[6]) : std::nullopt;
    const std::optional<std::uint32_t> x = facing ? parseFixtureCoordinate(argv[4]) : std::nullopt;
    const std::optional<std::uint32_t> y = x ? parseFixtureCoordinate(argv[5]) : std::nullopt;
    if (!y) {
        return refusal(vornEventFixtureUsage());
    }
    // The seed used when the command line gives none.
    std::uint32_t seed = 7;
    if (argc == 9) {
        const std::optional<std::uint32_t> given = eventFixtureSeed(argv[8]);
        if (argv[7] != "--combat-seed" || !given) {
            return refusal(vornEventFixtureUsage());
        }
        seed = *given;
    }
    const VornCamera camera(VornMapIdentity(VornSide::Hollin, *map), static_cast<std::int32_t>(*x),
                            static_cast<std::int32_t>(*y), *facing);
    return VornEventFixtureRequest{fs::path(argv[2]), camera, seed};
}

// "<x>,<y>,<facing>" split at the first two commas.
std::optional<VornCamera> monsterStart(const std::string& value) {
    // For "3,4,north" the commas are at 1 and 3, which yields "3", "4" and "north". A third comma
    // would stay in the facing and make parseDirection refuse it.
    const std::size_t first = value.find(',');
    if (first == std::string::npos) {
        return std::nullopt;
    }
    const std::size_t second = value.find(',', first + 1);
    if (second == std::string::npos) {
        return std::nullopt;
    }
    const std::optional<std::uint64_t> x = strictDigits(value.substr(0, first), 0, 15);
    const std::optional<std::uint64_t> y = strictDigits(value.substr(first + 1, second - first - 1), 0, 15);
    const std::optional<VornDirection> facing = parseDirection(value.substr(second + 1));
    if (!x || !y || !facing) {
        return std::nullopt;
    }
    // The text has no map field: the start is on Hollin map 23, with x and y from 0 to 15.
    return VornCamera(VornMapIdentity(VornSide::Hollin, 23), static_cast<std::int32_t>(*x),
                      static_cast<std::int32_t>(*y), *facing);
}

// Reads the species, then the folder, then options in free order, each accepted once. --water-edge
// stands alone while the others take the next argument as their value.
VornCommandRequest monsterFixture(const std::vector<std::string>& argv) {
    const std::size_t argc = argv.size();
    if (argc < 4) {
        return refusal(vornMonsterFixtureUsage());
    }
    const std::optional<std::uint64_t> species = strictDigits(argv[2], 0, 255);
    if (!species || argv[3].empty() || vornBeginsWithDashes(argv[3])) {
        return refusal(vornMonsterFixtureUsage());
    }
    VornMonsterFixtureRequest request;
    request.folder = fs::path(argv[3]);
    request.fixture.species = static_cast<std::uint32_t>(*species);
    bool recordGiven = false;
    bool seedGiven = false;
    for (std::size_t i = 4; i < argc; ++i) {
        const std::string& option = argv[i];
        if (option == "--water-edge") {
            // --water-edge and --start exclude each other. This test catches --start given first,
            // and the --start branch below catches the opposite order; both also refuse a repeat.
            if (request.fixture.waterEdge || request.fixture.start) {
                return refusal(vornMonsterFixtureUsage());
            }
            request.fixture.waterEdge = true;
            continue;
        }
        if (i + 1 >= argc) {
            return refusal(vornMonsterFixtureUsage());
        }
        // Steps onto the value, so that the loop's own increment then moves to the next option.
        const std::string& value = argv[++i];
        if (option == "--record" && !recordGiven) {
            const std::optional<std::uint64_t> record = strictDigits(value, 0, 255);
            if (!record) {
                return refusal(vornMonsterFixtureUsage());
            }
            recordGiven = true;
            request.fixture.record = static_cast<std::uint32_t>(*record);
        } else if (option == "--start" && !request.fixture.start && !request.fixture.waterEdge) {
            // A start that does not parse leaves the field empty, which the next test turns into a
            // refusal of the whole command.
            request.fixture.start = monsterStart(value);
            if (!request.fixture.start) {
                return refusal(vornMonsterFixtureUsage());
            }
        } else if (option == "--combat-seed" && !seedGiven) {
            const std::optional<std::uint64_t> seed = strictDigits(value, 1, kLargestSeed);
            if (!seed) {
                return refusal(vornMonsterFixtureUsage());
            }
            seedGiven = true;
            request.seed = static_cast<std::uint32_t>(*seed);
        } else {
            return refusal(vornMonsterFixtureUsage());
        }
    }
    return request;
}

VornCommandRequest journeyRegion(const std::vector<std::string>& argv) {
    std::size_t argc = argv.size();
    // The dispatcher also comes here when --combat-seed or --journey-region stands further along,
    // so the mode itself still has to be checked.
    if (argv[1] != "--journey-region") {
        return refusal(vornJourneyRegionUsage());
    }
    VornJourneyRegionRequest request;
    // The save file is accepted only as the last pair. Taking it off first leaves two shapes to
    // parse: with "--journey-region F --save-file S" argc falls from 5 to 3 and F is read as the
    // folder.
    if (argc > 4 && argv[argc - 2] == "--save-file") {
        const std::string& target = argv[argc - 1];
        if (target.empty() || vornBeginsWithDashes(target)) {
            return refusal(vornJourneySaveUsage());
        }
        request.saveFile = fs::path(target);
        argc -= 2;
    }
    std::string folder;
    // Five arguments are program, mode, --combat-seed, the seed and the folder; three leave out
    // the seed pair, and request.seed stays as constructed.
    if (argc == 5) {
        const std::optional<std::uint64_t> seed = strictDigits(argv[3], 1, kLargestSeed);
        if (argv[2] != "--combat-seed" || !seed) {
            return refusal(vornJourneyRegionUsage());
        }
        request.seed = static_cast<std::uint32_t>(*seed);
        folder = argv[4];
    } else if (argc == 3) {
        folder = argv[2];
    } else {
        return refusal(vornJourneyRegionUsage());
    }
    // Both shapes meet here, so one check covers the folder wherever it stood.
    if (folder.empty() || vornBeginsWithDashes(folder)) {
        return refusal(vornJourneyRegionUsage());
    }
    request.folder = fs::path(folder);
    return request;
}

// The refusals that end in the full usage: after a line that says that the
// arguments were not the ones a mode takes, for a mode whose own grammar
// refused them, or one that names an unknown first argument.
VornCommandRefusal wrongArguments(const std::string& mode, const std::string& program) {
    return refusal(vornWrongArgumentsLine(mode) + vornFullUsage(program));
}

VornCommandRefusal unknownOption(const std::string& option, const std::string& program) {
    return refusal(vornUnknownOptionLine(option) + vornFullUsage(program));
}

VornCommandRefusal invalidMapId(const std::string& text) {
    return refusal("Invalid map ID: " + text + "\n");
}

// Called with six or seven arguments, so argv[5] exists, while argv[6] must wait for the size test
// below. Unlike most grammars, this one names the bad value instead of showing a usage text.
VornCommandRequest inspectEventsAt(const std::vector<std::string>& argv) {
    const std::optional<std::uint16_t> map = parseMapId(argv[3]);
    if (!map) {
        return invalidMapId(argv[3]);
    }
    const std::optional<std::uint8_t> x = parseEventCoordinate(argv[4]);
    const std::optional<std::uint8_t> y = parseEventCoordinate(argv[5]);
    if (!x || !y) {
        return refusal("Invalid event coordinates: use values from 0 through 255.\n");
    }
    VornInspectEventsRequest request{fs::path(argv[2]), *map, x, y, std::nullopt, false};
    if (argv.size() == 7) {
        // "all" is no direction name, so it is tested before parseDirection, which would refuse
        // it. It leaves facing empty.
        if (argv[6] == "all") {
            request.all = true;
        } else {
            request.facing = parseDirection(argv[6]);
            if (!request.facing) {
                return refusal("Invalid event direction: use north, east, south, west or all.\n");
            }
        }
    }
    return request;
}

VornCommandRequest renderMap(const std::vector<std::string>& argv) {
    const std::size_t argc = argv.size();
    // The count is tested first, so argv[2] is not read when the folder is missing.
    if ((argc != 3 && argc != 7) || vornBeginsWithDashes(argv[2])) {
        return refusal(vornRenderMapUsage());
    }
    VornRenderMapRequest request;
    request.folder = fs::path(argv[2]);
    // With the folder alone, map, x, y and facing keep the values the request is constructed with.
    // The four come together or not at all.
    if (argc == 7) {
        const std::optional<std::uint16_t> map = parseMapId(argv[3]);
        const std::optional<std::int32_t> x = parseCoordinate(argv[4]);
        const std::optional<std::int32_t> y = parseCoordinate(argv[5]);
        const std::optional<VornDirection> facing = parseDirection(argv[6]);
        if (!map || !x || !y || !facing) {
            return refusal(vornRenderMapUsage());
        }
        request.map = *map;
        request.x = *x;
        request.y = *y;
        request.facing = *facing;
    }
    return request;
}

}  // namespace

bool vornBeginsWithDashes(const std::string& text) {
    // "--" by itself counts; a single dash does not, so a folder named "-x" passes.
    return text.size() >= 2 && text[0] == '-' && text[1] == '-';
}

std::optional<std::uint16_t> parseMapId(const std::string& text) {
    const std::optional<unsigned long> value = unsignedLong(text);
    // The upper bound also keeps the cast to 16 bits exact. "-1" wraps to the largest unsigned
    // long and is refused by it.
    if (!value || *value < 1 || *value > 9999) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(*value);
}

std::optional<std::int32_t> parseCoordinate(const std::string& text) {
    const std::optional<long> value = signedLong(text);
    // Signed conversion keeps "-1" negative, so the lower bound refuses it. "+7" is accepted as 7.
    if (!value || *value < 0 || *value > 15) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(*value);
}

std::optional<std::uint32_t> parseFixtureCoordinate(const std::string& text) {
    // The int conversion: a long outside int's range counts as an overflow.
    const std::optional<long> value = signedLong(text);
    if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max() ||
        *value < 0 || *value > 31) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(*value);
}

std::optional<std::uint8_t> parseEventCoordinate(const std::string& text) {
    const std::optional<unsigned long> value = unsignedLong(text);
    // No lower bound is needed for an unsigned value: "-1" wraps to a huge number and fails this
    // test.
    if (!value || *value > 255) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(*value);
}

std::optional<VornDirection> parseDirection(const std::string& text) {
    // The index becomes the enumerator's value, so this order has to match VornDirection's. The
    // comparison is exact: "North" is refused.
    static const char* const names[] = {"north", "east", "south", "west"};
    for (std::uint8_t i = 0; i < 4; ++i) {
        if (text == names[i]) {
            return static_cast<VornDirection>(i);
        }
    }
    return std::nullopt;
}

// The order of the tests decides which grammar answers. The modes handled before the scan for
// --combat-seed and --journey-region keep their own grammar even when one of those words appears;
// the modes after it do not.
VornCommandRequest vornParseCommandLine(const std::vector<std::string>& argv) {
    const std::size_t argc = argv.size();
    const std::string program = argc >= 1 ? argv[0] : "kestrin";
    if (argc <= 1) {
        return refusal(vornFullUsage(program));
    }
    const std::string& mode = argv[1];
    if (mode == "--new-game") {
        return argc == 2 ? VornCommandRequest(refusal(vornGeneralUsage())) : newGame(argv);
    }
    if (!vornBeginsWithDashes(mode)) {
        // Without a mode, the one accepted form is a single non-empty argument, taken as the
        // player's folder.
        if (argc == 2 && !mode.empty()) {
            return VornPlayerLaunchRequest{fs::path(mode)};
        }
        return refusal(vornGeneralUsage());
    }
    // Both fixtures take --combat-seed themselves, so they must be picked before the scan below,
    // which would send them to journeyRegion.
    if (mode == "--event-fixture") {
        return eventFixture(argv);
    }
    if (mode == "--monster-fixture") {
        return monsterFixture(argv);
    }
    // Either word at any position selects the journey grammar. "--render-map F --combat-seed 7"
    // thus gets the journey usage, not the render map one.
    for (std::size_t i = 1; i < argc; ++i) {
        if (argv[i] == "--combat-seed" || argv[i] == "--journey-region") {
            return journeyRegion(argv);
        }
    }
    if (mode == "--inspect-map") {
        if (argc == 3) {
            // Without a map argument, map 1 is inspected.
            return VornInspectMapRequest{fs::path(argv[2]), 1};
        }
        if (argc != 4) {
            return wrongArguments(mode, program);
        }
        const std::optional<std::uint16_t> map = parseMapId(argv[3]);
        if (!map) {
            return invalidMapId(argv[3]);
        }
        return VornInspectMapRequest{fs::path(argv[2]), *map};
    }
    if (mode == "--inspect-party") {
        if (argc != 3) {
            return wrongArguments(mode, program);
        }
        return VornInspectPartyRequest{fs::path(argv[2])};
    }
    if (mode == "--inspect-events") {
        // Six or seven arguments name a cell and four name a map alone. Five, an x without its y,
        // fall through to the refusal below.
        if (argc == 6 || argc == 7) {
            return inspectEventsAt(argv);
        }
        if (argc != 4) {
            return wrongArguments(mode, program);
        }
        const std::optional<std::uint16_t> map = parseMapId(argv[3]);
        if (!map) {
            return invalidMapId(argv[3]);
        }
        return VornInspectEventsRequest{fs::path(argv[2]), *map, std::nullopt, std::nullopt, std::nullopt, false};
    }
    if (mode == "--load-game") {
        // The count comes first because the other tests read argv[2] and argv[3].
        if (argc != 4 || argv[2].empty() || argv[3].empty() || vornBeginsWithDashes(argv[2]) ||
            vornBeginsWithDashes(argv[3])) {
            return refusal(vornLoadGameUsage());
        }
        return VornLoadGameRequest{fs::path(argv[2]), fs::path(argv[3])};
    }
    if (mode == "--render-map") {
        return renderMap(argv);
    }
    // The console answers --version alone (entry.cpp); here it came with more.
    if (mode == "--version") {
        return wrongArguments(mode, program);
    }
    return unknownOption(mode, program);
}

}  // namespace kestrin
