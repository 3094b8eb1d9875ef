// The developer inspectors: the new game's party, one first-half map and one
// map's event script, printed from the installation without a session. Each
// runs in one frame: detect, require the first half's archive, name the data
// source, open the asset source, print, and turn any failure into one line
// and status 3. Nothing is written to the game folder.
#include <cstdint>
#include <iomanip>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "app/application.h"
#include "app/gameplay_providers.h"
#include "data/game_installation.h"
#include "data/installation_detector.h"
#include "events/event_diagnostics.h"
#include "events/event_script.h"
#include "events/event_system.h"
#include "formats/asset_source.h"
#include "formats/initial_party.h"
#include "formats/map_loader.h"
#include "model/character_rules.h"
#include "rules/gameplay_context.h"

namespace kestrin {

namespace fs = std::filesystem;

namespace {

// Three console reports share one wrapper: inspect hands its callback an opened asset source and
// turns a std::exception into a status. The Application methods at the end choose only the texts
// and the callback, and printParty, printMap or printEvents then reads the source and writes to
// standard output. hollinGeometry serves both the map report and the trigger bit of the event
// report. No state is kept between calls, and the source lives only while the callback runs.
struct InspectorTexts {
    // Printed as it stands, so it carries its own newline; failed has none because inspect appends
    // the exception's text and ends the line itself.
    const char* requiresHollin;
    const char* failed;
};

constexpr InspectorTexts kPartyTexts{"Initial party inspection requires VORN.CC (Hollin).\n",
                                     "Party inspection failed: "};
constexpr InspectorTexts kMapTexts{"Map inspection requires VORN.CC (Hollin).\n", "Map inspection failed: "};
constexpr InspectorTexts kEventTexts{"Event inspection requires VORN.CC (Hollin).\n", "Event inspection failed: "};

// Returns 0 after the work, 2 when no installation is detected, and 3 when the first half's
// archive is absent or a std::exception escapes from detection, admission or the work. Anything
// thrown that does not derive from std::exception passes through. The work must not keep the
// reference it is given, since the source is destroyed on return.
template <class Work>
int inspect(const Application& application, const fs::path& folder, const InspectorTexts& texts, Work work) {
    try {
        const VornInstallationDetector detector{application.uiData, application.soundConfiguration,
                                                application.translation};
        const std::optional<GameInstallation> installation = detector.detect(folder);
        if (!installation) {
            std::cerr << "No Vorn installation found: " << folder.string() << '\n';
            return 2;
        }
        // The first half's archive, plain or inside a disc image.
        if (!hasArchive(*installation, VornArchiveRole::Vorn)) {
            std::cerr << texts.requiresHollin;
            return 3;
        }
        std::cout << "Data source: " << installation->source << '\n' << std::flush;
        // Admitted as play admits it: the inspection reads what play would.
        VornAssetSource source(vornAdmitInstallation(*installation));
        work(source);
        std::cout << std::flush;
        return 0;
    } catch (const std::exception& e) {
        // Pushes out what the work had already printed, so that a partial report stands before the
        // failure line.
        std::cout << std::flush;
        std::cerr << texts.failed << e.what() << '\n';
        return 3;
    }
}

// "005", "012", "1234": at least three digits.
std::string mapNumber(std::uint16_t number) {
    std::ostringstream out;
    out << std::setw(3) << std::setfill('0') << number;
    return out.str();
}

// Four lower-case digits without a prefix: 0x1F gives "001f". The local stream keeps the
// hexadecimal mode and the fill from leaking into the caller's stream.
std::string hex4(std::uint16_t value) {
    std::ostringstream out;
    out << std::hex << std::setw(4) << std::setfill('0') << value;
    return out.str();
}

// The ages and maxima of a new party are those of the year its own party
// file starts in; the loaded party state carries no context of its own.
VornCharacterRulesContext newGameRulesContext(VornAssetSource& source) {
    const VornGameplayContext context =
        VornGameplayContextFormat::parse(source.readInitialResource("maze.pty", VornSide::Hollin));
    VornCharacterRulesContext rules;
    rules.year = context.year.get();
    rules.armorClassBonus = context.effects[5];
    return rules;
}

// Prints straight to std::cout as it goes, so a failure midway leaves the members already printed;
// load warnings go to std::cerr before the heading.
void printParty(VornAssetSource& source) {
    const VornPartyState party = VornPartyLoader().loadInitialParty(source);
    for (const std::string& warning : party.loadNotices.plain()) {
        std::cerr << "Warning: " << warning << '\n';
    }
    // Read before the heading is printed, so a "maze.pty" that fails to parse ends the report with
    // no party line out.
    const VornCharacterRulesContext rules = newGameRulesContext(source);
    const std::size_t count = party.party.members.size();
    std::cout << "Initial Hollin party: " << count << " members\n";
    for (std::size_t i = 0; i < count; ++i) {
        // The index is a position in the party, resolved through the roster. The number printed is
        // that position counted from 1, while "Roster" shows the character's own identity.
        const VornCharacter& member = party.party.member(party.roster, i);
        const std::optional<std::string> portrait = member.portraitResourceName();
        // The casts to a signed 16-bit value let current HP and SP go below zero: a stored 0xFFFB
        // prints as -5, not 65531.
        std::cout << '\n' << (i + 1) << ". " << member.name.get() << '\n'
                  << "   Roster: " << static_cast<unsigned>(member.identity.get()) << '\n'
                  << "   Portrait: " << portrait.value_or("no supported portrait") << '\n'
                  << "   Class: " << vornClassName(static_cast<VornCharacterClass>(member.characterClass.get()))
                  << '\n'
                  << "   Level: " << member.currentLevel() << '\n'
                  << "   HP: " << static_cast<std::int16_t>(member.currentHp.get()) << " / "
                  << VornCharacterRules::maxHp(member, rules) << '\n'
                  << "   SP: " << static_cast<std::int16_t>(member.currentSp.get()) << " / "
                  << VornCharacterRules::maxSp(member, rules) << '\n'
                  << "   Condition: " << vornConditionName(member.worstCondition()) << '\n';
    }
}

// Keeps only the geometry of the loaded map. The side is fixed, so the number is a first-half map
// number.
VornMapGeometry hollinGeometry(VornAssetSource& source, std::uint16_t map) {
    return VornMapLoader().loadGeometryMap(source, VornMapIdentity(VornSide::Hollin, map)).geometry;
}

// Gathers the report in a local stream and prints it once at the end, so a bad cell leaves nothing
// of the map on the output, unlike printParty.
void printMap(VornAssetSource& source, std::uint16_t map) {
    const VornMapGeometry geometry = hollinGeometry(source, map);
    // This bit decides how each cell is read below, as a surface or as four walls. It is
    // independent of the dark bit: flags2 of 0xC000 is outdoor and dark, 0x4000 indoor and dark.
    const bool outdoor = (geometry.flags2 & 0x8000) != 0;
    std::ostringstream out;
    // Dimensions and cell count are fixed texts that match the 16 by 16 loops below; they are not
    // measured from the map.
    out << "Source: vorn.cc, initial Hollin archive\n"
        << "Loaded map: " << mapNumber(map) << '\n'
        << "Dimensions: 16x16\n"
        << "Type: " << (outdoor ? "outdoor" : "indoor") << '\n'
        << "Cells: 256\n"
        << "Flags: 0x" << hex4(geometry.flags) << '\n'
        << "Flags2: 0x" << hex4(geometry.flags2) << '\n'
        << "Dark: " << ((geometry.flags2 & 0x4000) != 0 ? "yes" : "no") << '\n'
        << "Wall kind: " << static_cast<unsigned>(geometry.wallKind) << '\n'
        << "Floor type: " << static_cast<unsigned>(geometry.floorType) << '\n'
        << "Wall no-pass: " << geometry.difficulties[0] << '\n';
    // The order must match the order of geometry.neighbours, as both are indexed by d.
    static const char* const directions[] = {"north", "east", "south", "west"};
    for (std::size_t d = 0; d < 4; ++d) {
        const std::uint16_t neighbour = geometry.neighbours[d];
        out << "Neighbor " << directions[d] << ": " << (neighbour == 0 ? std::string("none") : mapNumber(neighbour))
            << '\n';
    }
    // The index is one hexadecimal digit and the type is decimal: entry 10 holding 12 prints
    // "a->12". Hexadecimal mode stays set on a stream, so it is undone before the type is written.
    const auto writeTypes = [&out](const std::array<std::uint8_t, 16>& types) {
        for (std::size_t i = 0; i < types.size(); ++i) {
            out << std::hex << i << std::dec << "->" << static_cast<unsigned>(types[i]) << ' ';
        }
    };
    out << "Wall types (indices):\n";
    writeTypes(geometry.wallTypes);
    out << "\nSurface types (indices):\n";
    writeTypes(geometry.surfaceTypes);
    out << '\n';

    // The closing std::hex stays in force for the column heading, which therefore runs from 0 to
    // f; each row label switches to decimal and back.
    out << (outdoor ? "\nSurfaces" : "\nWalls N/E/S/W") << ": hexadecimal; north upward\n    x:" << std::hex;
    for (int x = 0; x < 16; ++x) {
        out << ' ' << x;
    }
    out << '\n';
    // Rows go from 15 down to 0, which puts north at the top.
    for (int y = 15; y >= 0; --y) {
        out << std::dec << "y=" << std::setw(2) << std::setfill(' ') << y << " :" << std::hex;
        for (int x = 0; x < 16; ++x) {
            // Cells are stored row by row from y 0: x 3, y 2 is cell 35, and the first row printed
            // starts at cell 240.
            const VornMapCell& cell = geometry.cells[static_cast<std::size_t>(y * 16 + x)];
            out << ' ';
            if (outdoor) {
                out << static_cast<unsigned>(cell.surface);
            } else {
                // The walls variant must agree with the indoor flag. If a cell holds the other
                // alternative, the throw ends the inspection with status 3.
                const VornIndoorWalls* walls = std::get_if<VornIndoorWalls>(&cell.walls);
                if (walls == nullptr) {
                    throw std::runtime_error("indoor map cell without walls");
                }
                for (std::size_t w = 0; w < 4; ++w) {
                    out << (w == 0 ? "" : "/") << static_cast<unsigned>(walls->walls[w]);
                }
            }
        }
        out << '\n';
    }
    std::cout << out.str();
}

// Without coordinates the whole script is printed, with both a single key; one coordinate alone is
// refused. A facing or all needs a key, and the two exclude each other. The script is loaded
// before these checks, so a failing event file is reported ahead of a bad filter.
void printEvents(VornAssetSource& source, std::uint16_t map, std::optional<std::uint8_t> x,
                 std::optional<std::uint8_t> y, std::optional<VornDirection> facing, bool all) {
    const VornEventScript script(vornInstalledEventFile(source, VornMapIdentity(VornSide::Hollin, map)));

    if (!x && !y) {
        if (facing || all) {
            throw std::invalid_argument("inconsistent Event filter");
        }
        std::cout << VornEventDiagnostics::format(script);
        return;
    }
    if (!x || !y || (facing && all)) {
        throw std::invalid_argument("inconsistent Event filter");
    }
    // With neither a facing nor all, directionMode keeps the filter's own default.
    VornEventDiagnosticFilter filter;
    filter.x = *x;
    filter.y = *y;
    if (facing) {
        filter.directionMode = VornEventDiagnosticFilter::DirectionMode::Physical;
        filter.direction = *facing;
    } else if (all) {
        filter.directionMode = VornEventDiagnosticFilter::DirectionMode::AllOnly;
    }
    // Keys outside the grid are logical addresses that other events call;
    // no cell, so no trigger bit and no geometry to load.
    if (*x < 16 && *y < 16) {
        // The trigger bit comes from the map's geometry, not from the event script, hence this
        // second load.
        filter.automatic = hasAutomaticTrigger(hollinGeometry(source, map), *x, *y);
    }
    std::cout << VornEventDiagnostics::format(script, filter);
}

}  // namespace

int Application::inspectParty(const fs::path& folder) const {
    return inspect(*this, folder, kPartyTexts, [](VornAssetSource& source) { printParty(source); });
}

int Application::inspectMap(const fs::path& folder, std::uint16_t map) const {
    return inspect(*this, folder, kMapTexts, [map](VornAssetSource& source) { printMap(source, map); });
}

// Capturing by reference is enough because inspect runs the callback before it returns.
int Application::inspectEvents(const fs::path& folder, std::uint16_t map, std::optional<std::uint8_t> x,
                               std::optional<std::uint8_t> y, std::optional<VornDirection> facing, bool all) const {
    return inspect(*this, folder, kEventTexts,
                   [&](VornAssetSource& source) { printEvents(source, map, x, y, facing, all); });
}

}  // namespace kestrin
