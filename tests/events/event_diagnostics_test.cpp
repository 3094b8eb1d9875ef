// Event listing: the file and script listings to the byte, the filtered
// listing in its three direction modes, and the names of directions and
// opcodes including the unknown forms.
#include <gtest/gtest.h>

#include "events/event_diagnostics.h"
#include "support/events/event_file.h"

namespace kestrin {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Filter = VornEventDiagnosticFilter;

// The resource name is fixed and does not follow the identity, which is why the listing for
// Umbrane map 12 further down still prints maze0001.evt. The file is marked present, so a missing
// file has to be built by hand.
VornEventFile fileOf(const Bytes& bytes, VornMapIdentity identity = {VornSide::Hollin, 1}) {
    return VornEventFile{identity, "maze0001.evt", true, VornEventFormat::parse(bytes)};
}

// Fixes the byte order of a record without help from the evtFile fixture: length, X, Y, direction,
// line, opcode, then parameters. The length byte does not count itself, so 7 covers the five fixed
// bytes and the two parameters 01 0A, and the record takes 8 bytes.
TEST(EventDiagnostics, scriptListingFromLiteralBytes) {
    const VornEventFile file = fileOf({0x07, 0x03, 0x09, 0x01, 0x00, 0x14, 0x01, 0x0A});
    const std::string body =
        "Mapa: 1 (Hollin)\nRecurso: maze0001.evt\nPresente: sim\nRegistros: 1\n\n"
        "@0 length=7 X=3 Y=9 dir=East(1) line=0\nopcode=0x14 GiveMulti\nparams=01 0A\n";
    EXPECT_EQ(VornEventDiagnostics::format(file), body);
    // The overload for a script prints the same body and then a duplicates section, which appears
    // even when the count is 0. The overload for a file stops after the last record.
    EXPECT_EQ(VornEventDiagnostics::format(VornEventScript(file)), body + "\nDuplicatas exatas: 0\n");
}

TEST(EventDiagnostics, headersRecordsAndDuplicates) {
    // Side 2 is forced in by a cast to reach the "invalid side" text. With no records the listing
    // ends right after the count line, without the blank line that precedes a record.
    VornEventFile absent{{static_cast<VornSide>(2), 300}, "mazex300.evt", false, {}};
    EXPECT_EQ(VornEventDiagnostics::format(absent),
              "Mapa: 300 (invalid side)\nRecurso: mazex300.evt\nPresente: nao\nRegistros: 0\n");

    // A record without parameters takes 6 bytes, one for the length and five fixed, so the offsets
    // run 0, 6, 12. The third has five parameters and therefore prints length=10.
    const VornEventFile file = fileOf(
        fixtures::evtFile({
            {.x = 1, .y = 2, .direction = 7, .line = 3, .opcode = 0x3D},            // offset 0
            {.x = 1, .y = 2, .direction = 7, .line = 3, .opcode = 0x0E},            // offset 6
            {.x = 4, .y = 0, .direction = 4, .line = 0, .opcode = 0x3C, .parameters = {0xFF, 0, 0x10, 0xAB, 1}},
        }),
        {VornSide::Umbrane, 12});
    // The first two records differ in opcode (0x3D and 0x0E) yet count as one duplicate: only
    // position, direction and line are compared. The summary line gives the offsets of both.
    EXPECT_EQ(VornEventDiagnostics::format(VornEventScript(file)),
              "Mapa: 12 (Umbrane)\nRecurso: maze0001.evt\nPresente: sim\nRegistros: 3\n"
              "\n@0 length=5 X=1 Y=2 dir=Unknown(7) line=3\nopcode=0x3D Unknown(0x3D)\nparams=[]\n"
              "\n@6 length=5 X=1 Y=2 dir=Unknown(7) line=3\nopcode=0x0E Remove\nparams=[]\n"
              "\n@12 length=10 X=4 Y=0 dir=All(4) line=0\nopcode=0x3C PlayCD\nparams=FF 00 10 AB 01\n"
              "\nDuplicatas exatas: 1\nX=1 Y=2 dir=Unknown(7) line=3 first=@0 duplicate=@6\n");
}

TEST(EventDiagnostics, filteredListingByDirectionMode) {
    const VornEventScript script(fileOf(fixtures::evtFile({
        {.x = 5, .y = 7, .direction = 4, .line = 0, .opcode = 0x0E},  // offset 0
        {.x = 5, .y = 7, .direction = 2, .line = 1, .opcode = 0x12},  // offset 6
        {.x = 6, .y = 7, .direction = 2, .line = 0, .opcode = 0x12},  // offset 12
    })));
    // The total of 3 counts the whole script, including the record at X=6 that no filter below
    // shows. The number of records that pass the filter is printed separately.
    const std::string header =
        "Mapa: 1 (Hollin)\nRecurso: maze0001.evt\nPresente: sim\nRegistros totais: 3\n\nPosition: X=5 Y=7\n";
    const std::string wildcard = "\n@0 length=5 X=5 Y=7 dir=All(4) line=0\nopcode=0x0E Remove\nparams=[]\n";
    const std::string south = "\n@6 length=5 X=5 Y=7 dir=South(2) line=1\nopcode=0x12 Exit\nparams=[]\n";
    const std::string tail = "\nDuplicatas exatas: 0\n";
    const std::string notSupplied = "\nSelected line 0: n/a - physical direction not supplied\n";

    // A record with direction 4 passes for any physical direction, so facing North shows the
    // wildcard and drops the South record.
    EXPECT_EQ(VornEventDiagnostics::format(script, Filter{5, 7, Filter::DirectionMode::Physical,
                                                          VornDirection::North, true}),
              header + "Direction: North\nAutomatic: yes\nRegistros exibidos: 1\n" + wildcard +
                  "\nSelected line 0:" + wildcard + tail);
    EXPECT_EQ(VornEventDiagnostics::format(script, Filter{5, 7, Filter::DirectionMode::Physical,
                                                          VornDirection::South, false}),
              header + "Direction: South\nAutomatic: no\nRegistros exibidos: 2\n" + wildcard + south +
                  "\nSelected line 0:" + wildcard + tail);
    EXPECT_EQ(VornEventDiagnostics::format(
                  script, Filter{5, 7, Filter::DirectionMode::AllOnly, VornDirection::North, std::nullopt}),
              header + "Direction: All records only\nAutomatic: n/a\nLogical address: yes\nRegistros exibidos: 1\n" +
                  wildcard + notSupplied + tail);
    EXPECT_EQ(VornEventDiagnostics::format(
                  script, Filter{5, 7, Filter::DirectionMode::NotSupplied, VornDirection::North, std::nullopt}),
              header + "Direction: not supplied\nAutomatic: n/a\nLogical address: yes\nRegistros exibidos: 2\n" +
                  wildcard + south + notSupplied + tail);

    // A cell without records still gets its selection section. It reads "none", which is distinct
    // from the "n/a" printed when no direction was supplied.
    const std::string emptyCell = VornEventDiagnostics::format(
        script, Filter{9, 9, Filter::DirectionMode::Physical, VornDirection::West, std::nullopt});
    EXPECT_NE(emptyCell.find("Registros exibidos: 0\n\nSelected line 0: none\n"), std::string::npos);
}

TEST(EventDiagnostics, namesOfDirectionsAndOpcodes) {
    // Each byte is looked up twice, once as a direction and once as an opcode, and the two results
    // are independent. Unknown directions print in decimal and unknown opcodes in two hex digits,
    // so 0x3D gives Unknown(61) and Unknown(0x3D).
    const struct {
        std::uint8_t value;
        const char* direction;
        const char* opcode;
    } cases[] = {
        {0, "North", "None"},          {1, "East", "Display0x01"},   {3, "West", "DoorTextLrg"},
        {4, "All", "SignText"},        {5, "Unknown(5)", "NPC"},     {0x0D, "Unknown(13)", "NoAction"},
        {0x2F, "Unknown(47)", "NoAction_2"}, {0x31, "Unknown(49)", "DisplayBottomTwoLines"},
        {0x3A, "Unknown(58)", "CutsceneEdWorld"}, {0x3C, "Unknown(60)", "PlayCD"},
        {0x3D, "Unknown(61)", "Unknown(0x3D)"}, {0xFF, "Unknown(255)", "Unknown(0xFF)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VornEventDiagnostics::directionName(c.value), c.direction);
        EXPECT_EQ(VornEventDiagnostics::opcodeName(c.value), c.opcode);
    }
}

}  // namespace
}  // namespace kestrin
