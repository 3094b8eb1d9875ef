// The grammar of the developer modes: after the global options are gone and
// the console commands are answered, turns the remaining argument list into
// one request (a player launch, a developer session, a fixture, an inspector)
// or into the refusal text the error stream gets. Pure: reads nothing, writes
// nothing, never throws for any argument list.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "model/world_identity.h"
#include "rules/gameplay_context.h"
#include "rules/monster_fixture.h"

namespace kestrin {

// The prefix test of every option: the text begins with "--".
bool vornBeginsWithDashes(const std::string& text);

// The value parsers the modes share. Each fails (no value) instead of
// throwing. The standard conversions accept leading white space and a sign
// and must consume the whole text; with the unsigned ones a minus sign wraps
// the value around, so "-0" reads as 0 and other negative texts are refused.
std::optional<std::uint16_t> parseMapId(const std::string& text);                // 1 to 9999
std::optional<std::int32_t> parseCoordinate(const std::string& text);            // 0 to 15
std::optional<std::uint32_t> parseFixtureCoordinate(const std::string& text);    // 0 to 31
std::optional<std::uint8_t> parseEventCoordinate(const std::string& text);       // 0 to 255
std::optional<VornDirection> parseDirection(const std::string& text);            // "north" ... "west"

struct VornPlayerLaunchRequest {
    std::filesystem::path folder;
};
struct VornNewGameRequest {
    std::filesystem::path folder;
    VornDifficulty difficulty = VornDifficulty::Adventurer;
    std::optional<std::filesystem::path> saveFile;  // none: F9 does not save
};
struct VornEventFixtureRequest {
    std::filesystem::path folder;
    VornCamera camera;
    std::uint32_t seed = 7;
};
struct VornMonsterFixtureRequest {
    std::filesystem::path folder;
    VornMonsterFixture fixture;
    std::optional<std::uint32_t> seed;
};
struct VornJourneyRegionRequest {
    std::filesystem::path folder;
    std::optional<std::uint32_t> seed;
    std::optional<std::filesystem::path> saveFile;
};
struct VornInspectMapRequest {
    std::filesystem::path folder;
    std::uint16_t map = 1;
};
struct VornInspectPartyRequest {
    std::filesystem::path folder;
};
struct VornInspectEventsRequest {
    std::filesystem::path folder;
    std::uint16_t map = 1;
    std::optional<std::uint8_t> x;
    std::optional<std::uint8_t> y;
    std::optional<VornDirection> facing;
    bool all = false;
};
struct VornLoadGameRequest {
    std::filesystem::path folder;
    std::filesystem::path saveFile;
};
struct VornRenderMapRequest {
    std::filesystem::path folder;
    std::uint16_t map = 1;
    std::int32_t x = 9;
    std::int32_t y = 6;
    VornDirection facing = VornDirection::South;
};
// A refused command line: the text for the error stream; the status is 1.
struct VornCommandRefusal {
    std::string text;
};

using VornCommandRequest =
    std::variant<VornCommandRefusal, VornPlayerLaunchRequest, VornNewGameRequest, VornEventFixtureRequest,
                 VornMonsterFixtureRequest, VornJourneyRegionRequest, VornInspectMapRequest,
                 VornInspectPartyRequest, VornInspectEventsRequest, VornLoadGameRequest, VornRenderMapRequest>;

// arguments[0] is the program name, which only the full usage text repeats.
// The modes are tried in a fixed order and the first that applies decides,
// so a "--combat-seed" anywhere in a mode other than the two fixtures ends in
// the journey-region grammar.
VornCommandRequest vornParseCommandLine(const std::vector<std::string>& arguments);

}  // namespace kestrin
