// Which response answers which presentation request, and requests as plain
// values.
#include "events/presentation_request.h"

#include "model/mutation_watch.h"

#include <gtest/gtest.h>

#include <utility>

namespace kestrin {
namespace {

using Requirement = VornPresentationResponseRequirement;
using Response = VornPresentationResponse;
using Signal = VornPresentationResponse::Signal;

// Checks every pairing, so a response accepted by one requirement too many fails just as a missing
// match does. The signals acknowledge and acknowledged are distinct: row 0 takes the first, row 1
// the second. Row 3 accepts a cancelled selection as well as a chosen character, and row 6 accepts
// none of the eight.
TEST(PresentationRequest, responsesMatchTheirRequirement) {
    const std::vector<Response> responses{
        {Signal::acknowledge},           {Signal::acknowledged},      {Signal::yes},
        {Signal::no},                    {Response::SelectedCharacter{7}},  // the index is the presenter's check
        {Response::CharacterSelectionCancelled{}}, {VornWordInput{"door"}}, {VornNumericChoice{2}},
    };
    // Rows: requirement 0 to 6; columns: the responses above.
    const std::vector<std::vector<bool>> expected{
        {true, false, false, false, false, false, false, false},
        {false, true, false, false, false, false, false, false},
        {false, false, true, true, false, false, false, false},
        {false, false, false, false, true, true, false, false},
        {false, false, false, false, false, false, true, false},
        {false, false, false, false, false, false, false, true},
        {false, false, false, false, false, false, false, false},
    };
    // Rows are tied to the numeric values of the requirement, so reordering that enum means
    // reordering the table.
    for (std::uint32_t r = 0; r < expected.size(); ++r) {
        for (std::size_t i = 0; i < responses.size(); ++i) {
            EXPECT_EQ(vornResponseMatches(static_cast<Requirement>(r), responses[i]), expected[r][i])
                << "requirement " << r << " response " << i;
        }
    }
}

// Fills the nested and optional parts as well, so that a member left out of copying, moving or
// comparing has a chance to show.
TEST(PresentationRequest, copiesCompareEqualAndMovedFromIsEmpty) {
    VornPresentationRequest request;
    request.kind = VornPresentationKind::npc;
    request.requirement = Requirement::yesNo;
    request.map = VornMapIdentity(VornSide::Umbrane, 40);
    request.text = "Welcome";
    request.selection = {{1, 3, "Ann", true}};
    request.npc = VornPresentationNpc{0, 0, 12, 2, 0};
    request.treasure = VornTreasureDisplay{10, 2, {{"Ann", "Axe", false}}, true, 0};
    request.mirrorDestinations = {{"Tower", 3, 4, 5, 1}};
    // Taken before the move, because request is emptied by it and can no longer serve as the
    // reference.
    const VornPresentationRequest copy = request;
    EXPECT_EQ(copy, request);
    VornPresentationRequest moved = std::move(request);
    EXPECT_EQ(moved, copy);
    EXPECT_TRUE(request.text.empty());  // NOLINT(bugprone-use-after-move): moved-from strings are emptied
    EXPECT_TRUE(request.selection.empty());
    VornPresentationRequest changed = copy;
    // Changes one flag deep inside the copied treasure. The requests must then differ, which
    // requires that the copy has its own items and that equality looks into them.
    changed.treasure->items[0].quest = true;
    EXPECT_NE(changed, copy);
}

TEST(PresentationRequest, townServicesPresentByServiceNumberOrAsTheirEntrance) {
    using Kind = VornPresentationKind;
    // Pairs of service and expected kind, both as plain numbers. Services 1, 6 and 7 share kind
    // 13, so the kind does not identify the service.
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> kinds{{0, 17}, {1, 13}, {2, 18}, {3, 16},
                                                                     {4, 15}, {5, 14}, {6, 13}, {7, 13}};
    for (const auto& [service, kind] : kinds) {
        EXPECT_EQ(vornServicePresentation(service, false),
                  (VornServicePresentation{static_cast<Kind>(kind), Requirement::acknowledge}))
            << service;
    }
    // With the second argument true, service 2 no longer gives kind 18 with an acknowledgement but
    // an entrance that requires no response.
    EXPECT_EQ(vornServicePresentation(2, true), (VornServicePresentation{Kind::entrance, Requirement::none}));
}

// A move assignment that wrote the map without notifying the watch would leave the right value
// behind and still go unnoticed, so the dirty flag is checked as well as the contents.
TEST(PresentationRequest, moveAssignmentAnnouncesTheMapStores) {
    VornPresentationRequest target;
    VornPresentationRequest source;
    source.map = VornMapIdentity(VornSide::Umbrane, 9);
    source.text = "Beware";
    VornMutationWatch watch;
    // Watches the bytes of the map inside target, not the whole request, so the dirty flag can be
    // traced to the map store and not to the text.
    watch.add(&target.map, sizeof(target.map));
    target = std::move(source);
    EXPECT_TRUE(watch.isDirty());
    EXPECT_EQ(target.map, VornMapIdentity(VornSide::Umbrane, 9));
    EXPECT_EQ(target.text, "Beware");
}

}  // namespace
}  // namespace kestrin
