// Saving over an event's page in a journey, as the control panel asks before
// it opens: a sign's text that its event left drawn into the view when it
// ended lets the game save, and the live owners already hold everything the
// event did; a page the event still waits on (a text to acknowledge, a
// member choice, a reward being handed out) refuses the save until the
// event has gone on past it and its work is published.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "flow/event_flow.h"
#include "support/events/event_file.h"
#include "support/flow/journey_play.h"

namespace kestrin {
namespace {

using fixtures::EvtRecord;
using fixtures::SyntheticRegion;
using test::JourneyPlay;

// The region's sign stands at (5, 9) for a party facing north; every case
// puts its event there.
constexpr std::uint8_t kPageSaveX = 5;
constexpr std::uint8_t kPageSaveY = 9;
constexpr std::uint8_t kPageSaveSignText = 16;
constexpr std::uint8_t kPageSaveSign = 0x04;
constexpr std::uint8_t kPageSaveGive = 0x0C;
constexpr std::uint8_t kPageSaveFlagCode = 20;
constexpr std::uint8_t kPageSaveGoldCode = 34;
constexpr std::uint8_t kPageSaveWhoWill = 0x20;
constexpr std::int32_t kPageSaveFlag = 9;
constexpr std::uint32_t kPageSaveGold = 75;
// Loop turns, and the time each takes, that handing out a reward may take,
// generously.
constexpr int kPageSaveRewardTurns = 200;
constexpr std::uint64_t kPageSaveTurnMilliseconds = 100;
// The first member's key in a member choice (F1).
constexpr std::uint32_t kPageSaveFirstMember = 257;

fixtures::EvtKey pageSaveLine(std::uint8_t line) { return {kPageSaveX, kPageSaveY, 0, line}; }

EvtRecord pageSaveSign(std::uint8_t line) {
    return fixtures::evtDisplay(pageSaveLine(line), kPageSaveSign, kPageSaveSignText);
}

EvtRecord pageSaveSetsTheFlag(std::uint8_t line) {
    return fixtures::evtPairs(pageSaveLine(line), kPageSaveGive, {{0, 0}, {kPageSaveFlagCode, kPageSaveFlag}});
}

std::uint32_t pageSaveGold(const JourneyPlay& play) {
    return play.journey.party.purse ? play.journey.party.purse->gold.get() : 0u;
}

// What the player meets at the sign, and what the event does after its
// page: nothing, a flag, another page, a member choice, gold.
struct PageSaveCase {
    const char* name;
    std::vector<EvtRecord> records;
    // The event still waits after the interaction, and the answer that
    // takes it on (none: it goes on with time).
    bool waits;
    std::optional<InputAction> answer;
    bool setsTheFlag;
    std::uint32_t gold;
};

void PrintTo(const PageSaveCase& c, std::ostream* out) { *out << c.name; }

class JourneyPageSaves : public ::testing::TestWithParam<PageSaveCase> {};

TEST_P(JourneyPageSaves, aPageLeftOnTheViewSavesWithTheEventDoneAndAWaitingPageRefuses) {
    const PageSaveCase& c = GetParam();
    SyntheticRegion region;
    region.regionEvents.erase(region.regionEvents.begin());  // the region's own sign
    region.regionEvents.insert(region.regionEvents.end(), c.records.begin(), c.records.end());
    JourneyPlay play(JourneyPlay::Start::Fresh, fixtures::JourneyStart::DeveloperJourney,
                     VornCamera(SyntheticRegion::kRegion, kPageSaveX, kPageSaveY, VornDirection::North), region);
    VornEventFlow& flow = *play.flow;
    play.redraw();
    ASSERT_TRUE(flow.canSave());
    const std::uint32_t goldBefore = pageSaveGold(play);

    play.press(InteractionAction{});
    if (!c.waits) {
        // The sign's one page answered itself and the event ran on to its
        // end at once; its text stays drawn into the view.
        ASSERT_FALSE(flow.presenter.layers.empty());
        EXPECT_EQ(flow.presenter.layers.back().request.kind, VornPresentationKind::viewText3);
        EXPECT_FALSE(flow.presenter.awaiting);
    } else {
        // Nothing of the event is the game's yet, and the game cannot save.
        EXPECT_TRUE(flow.suspended);
        EXPECT_FALSE(flow.canSave());
        EXPECT_FALSE(play.journey.flags.isSet(0, kPageSaveFlag));
        EXPECT_EQ(pageSaveGold(play), goldBefore);
        if (c.answer) {
            play.press(*c.answer);
        } else {
            for (int turn = 0; turn < kPageSaveRewardTurns && (flow.suspended || !flow.canSave()); ++turn) {
                play.journey.milliseconds += kPageSaveTurnMilliseconds;
                if (std::optional<IndexedFrame> step = flow.updatePresentation()) play.show(*step);
            }
        }
    }
    // The event has ended: the sign's text may stay drawn into the view, but
    // everything the event did is in the live owners a save captures.
    EXPECT_FALSE(flow.suspended);
    EXPECT_FALSE(flow.transition);
    EXPECT_TRUE(flow.canSave());
    EXPECT_EQ(play.journey.flags.isSet(0, kPageSaveFlag), c.setsTheFlag);
    EXPECT_EQ(pageSaveGold(play), goldBefore + c.gold);
    EXPECT_FALSE(flow.closed);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, JourneyPageSaves,
    ::testing::Values(
        PageSaveCase{"theSignAlone", {pageSaveSign(0)}, false, std::nullopt, false, 0},
        PageSaveCase{"theSignThenAFlag", {pageSaveSign(0), pageSaveSetsTheFlag(1)}, false, std::nullopt, true, 0},
        // The two-line page's answer ends its event; the flag before it is
        // the game's only with that answer.
        PageSaveCase{"theSignAFlagThenAPageToAcknowledge",
                     {pageSaveSign(0), pageSaveSetsTheFlag(1), fixtures::evtDisplayTwoLines(pageSaveLine(2), 16, 17)},
                     true, InputAction{AcknowledgeAction{}}, true, 0},
        PageSaveCase{"aMemberChoiceThenAFlag",
                     {EvtRecord{kPageSaveX, kPageSaveY, 0, 0, kPageSaveWhoWill, {0, 0}}, pageSaveSetsTheFlag(1)},
                     true, InputAction{DialogKeyAction{kPageSaveFirstMember}}, true, 0},
        PageSaveCase{"theSignThenGold",
                     {pageSaveSign(0),
                      fixtures::evtPairs(pageSaveLine(1), kPageSaveGive, {{0, 0}, {kPageSaveGoldCode, kPageSaveGold}})},
                     true, std::nullopt, false, kPageSaveGold}),
    [](const ::testing::TestParamInfo<PageSaveCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrin
