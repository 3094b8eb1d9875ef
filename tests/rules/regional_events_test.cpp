// Regional event lookups: the cell's event by facing and line, the town
// service it opens, the interaction kind, the in-place sign, and the refused
// lookups.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "events/event_format.h"
#include "rules/regional_events.h"
#include "support/events/event_file.h"
#include "support/host/thrown_message.h"

namespace kestrin {
namespace {

using fixtures::EvtRecord;

// Opcode of the records that the sign tests build. The service test uses it too, to show that a
// parameter of 3 under another opcode opens nothing.
constexpr std::uint8_t kRegionalSignText = 4;
constexpr std::uint8_t kRegionalTownEvent = 17;

VornEventFile regionalEventFile(VornMapIdentity map, const std::vector<EvtRecord>& records) {
    // The records are written out as file bytes and parsed again, so these tests go through the
    // real parser. The name is the same whatever map is passed; what the lookups compare is the
    // map identity.
    return VornEventFile{map, "maze0023.evt", true, VornEventFormat::parse(fixtures::evtFile(records))};
}

VornCamera regionalCamera(VornMapIdentity map, std::int32_t x, std::int32_t y, int facing) {
    // The facing is an int so that a test can pass 4, which is no valid camera facing. In a
    // record, 4 is valid and stands for any facing.
    return VornCamera{map, x, y, static_cast<VornDirection>(facing)};
}

const VornMapIdentity kRegion{VornSide::Hollin, 23};

TEST(RegionalEvents, cellEventIsTheFirstForTheFacingOnLineZero) {
    const VornEventFile file = regionalEventFile(kRegion, {
                                                              {.x = 3, .y = 4, .direction = 1, .line = 1, .opcode = 1},
                                                              {.x = 3, .y = 4, .direction = 2, .line = 0, .opcode = 1},
                                                              {.x = 3, .y = 4, .direction = 4, .line = 0, .opcode = 1},
                                                              {.x = 4, .y = 3, .direction = 4, .line = 0, .opcode = 1},
                                                          });
    EXPECT_EQ(vornRegionalEvent(file, regionalCamera(kRegion, 3, 4, 1)), 2u);
    // Records 1 and 2 both match this facing, and the earlier one in the file wins.
    EXPECT_EQ(vornRegionalEvent(file, regionalCamera(kRegion, 3, 4, 2)), 1u);
    // Swapped coordinates find a different record, so a lookup that mixed up x and y would fail
    // here.
    EXPECT_EQ(vornRegionalEvent(file, regionalCamera(kRegion, 4, 3, 0)), 3u);
    // An empty cell is an ordinary answer without a value, not an error; exceptions are kept for
    // invalid lookups.
    EXPECT_EQ(vornRegionalEvent(file, regionalCamera(kRegion, 5, 5, 0)), std::nullopt);
    // A record on line 1 alone never answers.
    const VornEventFile followUp =
        regionalEventFile(kRegion, {{.x = 3, .y = 4, .direction = 4, .line = 1, .opcode = 1}});
    EXPECT_EQ(vornRegionalEvent(followUp, regionalCamera(kRegion, 3, 4, 0)), std::nullopt);
    EXPECT_EQ(vornRegionalInteraction(followUp, regionalCamera(kRegion, 3, 4, 0)), VornRegionalInteraction::None);
}

TEST(RegionalEvents, refusesLookupsOutsideTheFileOrFacing) {
    const std::vector<EvtRecord> records{{.x = 3, .y = 4, .direction = 4, .line = 0, .opcode = 1}};
    VornEventFile absent = regionalEventFile(kRegion, records);
    // The records stay in place, so the refusal can come only from the flag and not from an empty
    // file.
    absent.present = false;
    struct Case {
        const char* name;
        VornEventFile file;
        VornCamera camera;
    };
    // In the first two rows file and camera agree, so the map number 0 and the side 2 are refused
    // for themselves. The two rows with another map or side use valid identities that merely
    // differ between file and camera.
    const std::vector<Case> cases{
        {"map 0", regionalEventFile({VornSide::Hollin, 0}, records), regionalCamera({VornSide::Hollin, 0}, 3, 4, 0)},
        {"side 2", regionalEventFile({static_cast<VornSide>(2), 23}, records),
         regionalCamera({static_cast<VornSide>(2), 23}, 3, 4, 0)},
        {"absent file", absent, regionalCamera(kRegion, 3, 4, 0)},
        {"other map", regionalEventFile(kRegion, records), regionalCamera({VornSide::Hollin, 24}, 3, 4, 0)},
        {"other side", regionalEventFile(kRegion, records), regionalCamera({VornSide::Umbrane, 23}, 3, 4, 0)},
        {"facing 4", regionalEventFile(kRegion, records), regionalCamera(kRegion, 3, 4, 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(vornRegionalEvent(c.file, c.camera), std::invalid_argument);
        // The type is checked above and the text here. The other three lookups must fail with the
        // same text, so none of them may answer None or false for an invalid lookup.
        EXPECT_EQ(test::thrownBy([&] { vornRegionalEvent(c.file, c.camera); }), "Invalid regional event lookup");
        EXPECT_EQ(test::thrownBy([&] { vornRegionalService(c.file, c.camera); }), "Invalid regional event lookup");
        EXPECT_EQ(test::thrownBy([&] { vornRegionalInteraction(c.file, c.camera); }),
                  "Invalid regional event lookup");
        EXPECT_EQ(test::thrownBy([&] { vornRegionalSign(c.file, c.camera); }), "Invalid regional event lookup");
    }
}

TEST(RegionalEvents, townEventsOpenKnownServices) {
    struct Case {
        VornMapIdentity map;
        std::vector<std::uint8_t> parameters;
        std::optional<std::uint8_t> service;
        VornRegionalInteraction interaction;
    };
    const VornMapIdentity tavernTown{VornSide::Hollin, 30};
    const VornMapIdentity noTavern{VornSide::Hollin, 32};
    // A service needs exactly one parameter byte from 0 to 5, and 3 also needs a town that has a
    // tavern, which map 32 lacks. A second byte or no byte gives no service. The interaction is
    // then Other and not None, because the cell does hold an event.
    const std::vector<Case> cases{
        {tavernTown, {0}, 0, VornRegionalInteraction::Bank},
        {tavernTown, {1}, 1, VornRegionalInteraction::Smith},
        {tavernTown, {2}, 2, VornRegionalInteraction::Guild},
        {tavernTown, {3}, 3, VornRegionalInteraction::Tavern},
        {tavernTown, {4}, 4, VornRegionalInteraction::Temple},
        {tavernTown, {5}, 5, VornRegionalInteraction::Training},
        {noTavern, {3}, std::nullopt, VornRegionalInteraction::Other},
        {tavernTown, {6}, std::nullopt, VornRegionalInteraction::Other},
        {tavernTown, {12}, std::nullopt, VornRegionalInteraction::Other},
        {tavernTown, {3, 0}, std::nullopt, VornRegionalInteraction::Other},
        {tavernTown, {}, std::nullopt, VornRegionalInteraction::Other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "map " << c.map.number << ", " << c.parameters.size() << " bytes");
        const VornEventFile file = regionalEventFile(
            c.map, {{.x = 7, .y = 8, .direction = 4, .opcode = kRegionalTownEvent, .parameters = c.parameters}});
        // Facing 3 is matched through the record's direction 4, so the service does not depend on
        // how the party stands in the cell.
        const VornCamera camera = regionalCamera(c.map, 7, 8, 3);
        EXPECT_EQ(vornRegionalService(file, camera), c.service);
        EXPECT_EQ(vornRegionalInteraction(file, camera), c.interaction);
    }
    // Another opcode with a service-like parameter opens nothing.
    const VornEventFile text = regionalEventFile(
        tavernTown, {{.x = 7, .y = 8, .direction = 4, .opcode = kRegionalSignText, .parameters = {3}}});
    // The parameter 3 would open the tavern in this town under the town opcode, so the opcode must
    // be checked before the parameter is read as a service.
    EXPECT_EQ(vornRegionalService(text, regionalCamera(tavernTown, 7, 8, 0)), std::nullopt);
    EXPECT_EQ(vornRegionalInteraction(text, regionalCamera(tavernTown, 7, 8, 0)), VornRegionalInteraction::Other);
}

TEST(RegionalEvents, signHoldsOnlyForItsCellFacingAndText) {
    const EvtRecord sign{.x = 5, .y = 9, .direction = 0, .opcode = kRegionalSignText, .parameters = {16}};
    const VornCamera facingIt = regionalCamera(kRegion, 5, 9, 0);
    EXPECT_TRUE(vornRegionalSign(regionalEventFile(kRegion, {sign}), facingIt));

    // A follow-up line for another facing leaves it a sign; one for any
    // facing or for north makes it a script.
    EXPECT_TRUE(vornRegionalSign(
        regionalEventFile(kRegion, {sign, {.x = 5, .y = 9, .direction = 2, .line = 1, .opcode = 1}}), facingIt));
    EXPECT_FALSE(vornRegionalSign(
        regionalEventFile(kRegion, {sign, {.x = 5, .y = 9, .direction = 4, .line = 1, .opcode = 1}}), facingIt));
    EXPECT_FALSE(vornRegionalSign(
        regionalEventFile(kRegion, {sign, {.x = 5, .y = 9, .direction = 0, .line = 1, .opcode = 1}}), facingIt));

    EvtRecord anyFacing = sign;
    anyFacing.direction = 4;
    EXPECT_TRUE(vornRegionalSign(regionalEventFile(kRegion, {anyFacing}), facingIt));
    // The record itself matches facing 1, yet the sign does not hold: the camera must face 0,
    // whatever facings the record allows.
    EXPECT_FALSE(vornRegionalSign(regionalEventFile(kRegion, {anyFacing}), regionalCamera(kRegion, 5, 9, 1)));

    EvtRecord otherText = sign;
    otherText.parameters = {15};
    EvtRecord longer = sign;
    // Begins with the right byte but is one byte too long, so the parameters are compared as a
    // whole and not by their first byte.
    longer.parameters = {16, 0};
    EvtRecord moved = sign;
    moved.x = 6;
    EXPECT_FALSE(vornRegionalSign(regionalEventFile(kRegion, {otherText}), facingIt));
    EXPECT_FALSE(vornRegionalSign(regionalEventFile(kRegion, {longer}), facingIt));
    // The camera moves along with the record, so an event is found and the answer is false because
    // of the cell itself.
    EXPECT_FALSE(vornRegionalSign(regionalEventFile(kRegion, {moved}), regionalCamera(kRegion, 6, 9, 0)));
    // A valid lookup that finds no event is simply not a sign; it does not throw.
    EXPECT_FALSE(vornRegionalSign(regionalEventFile(kRegion, {}), facingIt));
}

}  // namespace
}  // namespace kestrin
