// The arena's pages as the flow completes them: the check, before a bout's
// monsters are generated, that each of the five species drawn for it has its
// pictures, and the won page's count. Run on a detached event of a real
// journey whose pending page is turned into the arena's, so the journey's
// monster table, its publication and the candidate are the live ones.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "events/event_arena.h"
#include "flow/event_flow.h"
#include "flow/event_flow_screens.h"
#include "support/events/event_file.h"
#include "support/flow/detached_work.h"
#include "support/flow/journey_play.h"
#include "support/host/thrown_message.h"

namespace kestrin {
namespace {

using fixtures::SyntheticRegion;
using test::JourneyPlay;

// A sign at (5, 9), facing north: its two lines suspend a detached event,
// whose page the rig then replaces by the arena's check.
SyntheticRegion spriteCheckRegion() {
    SyntheticRegion region;
    region.regionEvents[0] = fixtures::evtDisplayTwoLines({5, 9, 0, 0}, 16, 17);
    return region;
}

// Record n of the table shows image 100 + n, so a call names its record.
std::vector<VornMonsterRecord> spriteCheckTable(std::size_t size) {
    std::vector<VornMonsterRecord> records;
    for (std::size_t n = 0; n < size; ++n) {
        std::array<std::uint8_t, VornMonsterRecord::kSize> bytes{};
        bytes[VornMonsterRecord::kImageOffset] = static_cast<std::uint8_t>(100 + n);
        records.emplace_back(bytes);
    }
    return records;
}

struct SpriteCheckRig {
    SpriteCheckRig()
        : play(JourneyPlay::Start::Fresh, fixtures::JourneyStart::DeveloperJourney,
               VornCamera(SyntheticRegion::kRegion, 5, 9, VornDirection::North), spriteCheckRegion()) {
        test::detachedEventWork(play, [](VornEventFlow& work) {
            VornManualEventResult result = work.beginDetachedEvent(VornRegionalInteraction::Other, false);
            work.drive(std::move(result), false, false, VornEventFlow::OrdinaryCause::Refresh, false);
        });
        flow().encounter->monsterRecords = spriteCheckTable(12);
        flow().validateMonster = [this](std::uint8_t image) { checked.push_back(image); };
    }

    VornEventFlow& flow() { return *play.flow; }

    // The pending page becomes the arena's check of `pool`, as the arena
    // suspends for it.
    void awaitCheck(const VornArenaPool& pool) {
        VornPresentationRequest& request = flow().suspended->state.pending->request;
        request.kind = VornPresentationKind::arena;
        request.requirement = VornPresentationResponseRequirement::none;
        request.text.clear();
        request.arena = VornArenaState{VornArenaPhase::Appear, 3, 4, 0, pool}.presentation();
        // The journey and the candidate keep what the event suspended with,
        // as they would have kept the arena's own page.
        flow().journeyEventState.emplace(flow().suspended->state, true);
        flow().transition->retainedContinuation.emplace(flow().suspended->state, true);
    }

    // The pending page becomes the arena's won page over `state`.
    void awaitWon(const VornArenaState& state, std::string text) {
        VornPresentationRequest& request = flow().suspended->state.pending->request;
        request.kind = VornPresentationKind::npc;
        request.requirement = VornPresentationResponseRequirement::acknowledge;
        request.npc = VornPresentationNpc{0, 0, 27, 1, 0};
        request.text = std::move(text);
        request.arena = state.presentation();
        flow().journeyEventState.emplace(flow().suspended->state, true);
        flow().transition->retainedContinuation.emplace(flow().suspended->state, true);
    }

    VornEventPresenter::Update present() {
        std::optional<VornEventPresenter::Update> outcome;
        test::detachedEventWork(play, [&](VornEventFlow& work) { outcome = work.presentPendingEvent(); });
        return *outcome;
    }

    JourneyPlay play;
    std::vector<std::uint8_t> checked;
};

TEST(ArenaSpriteCheck, everyDrawnSpeciesIsCheckedInOrderAndTheEventGoesOnAtOnce) {
    SpriteCheckRig rig;
    ASSERT_TRUE(rig.flow().transition);
    ASSERT_TRUE(rig.flow().suspended);
    // Repeats and an unsorted pool: each slot is checked, in slot order.
    rig.awaitCheck({7, 2, 11, 2, 0});
    const IndexedFrame before = rig.flow().frameCopy();
    const std::uint64_t generation = rig.flow().suspended->generation;

    const VornEventPresenter::Update outcome = rig.present();
    EXPECT_EQ(rig.checked, (std::vector<std::uint8_t>{107, 102, 111, 102, 100}));
    ASSERT_TRUE(outcome.response);
    const auto* signal = std::get_if<VornPresentationResponse::Signal>(&outcome.response->value);
    ASSERT_NE(signal, nullptr);
    EXPECT_EQ(*signal, VornPresentationResponse::Signal::acknowledge);
    EXPECT_TRUE(outcome.response->playerInput);
    EXPECT_TRUE(outcome.presenting);
    // Nothing is drawn and the pending event waits for that answer.
    EXPECT_EQ(outcome.frame.pixels, before.pixels);
    ASSERT_TRUE(rig.flow().suspended);
    EXPECT_EQ(rig.flow().suspended->generation, generation);
    EXPECT_TRUE(vornResponseMatches(rig.flow().suspended->state.pending->request.requirement, *outcome.response));
}

TEST(ArenaSpriteCheck, withoutTheHookOrADetachedEventTheCheckIsRefused) {
    struct Case {
        const char* name;
        bool hook;
        bool candidate;
    };
    for (const Case& c : {Case{"no hook", false, true}, Case{"no candidate", true, false}}) {
        SCOPED_TRACE(c.name);
        SpriteCheckRig rig;
        rig.awaitCheck({1, 2, 3, 4, 5});
        if (!c.hook) rig.flow().validateMonster = nullptr;
        if (!c.candidate) rig.flow().transition.reset();
        EXPECT_EQ(test::thrownWithKind([&] { rig.present(); }), "invalid argument: Arena sprite provider is absent");
        EXPECT_TRUE(rig.checked.empty());
    }
}

// The slots before the bad one are checked; the bad one fails as a checked
// access, before its hook call.
TEST(ArenaSpriteCheck, aSpeciesBeyondTheMonsterTableIsOutOfRange) {
    SpriteCheckRig rig;
    rig.awaitCheck({4, 5, 12, 6, 7});
    EXPECT_EQ(test::thrownWithKind([&] { rig.present(); }),
              "logic error: vector::_M_range_check: __n (which is 12) >= this->size() (which is 12)");
    EXPECT_EQ(rig.checked, (std::vector<std::uint8_t>{104, 105}));
}

// A hook that changes the live journey behind the event's back is caught
// right after that call, before the next species is checked.
TEST(ArenaSpriteCheck, aHookThatDisturbsTheJourneyStopsTheCheckAtOnce) {
    SpriteCheckRig rig;
    rig.awaitCheck({1, 2, 3, 4, 5});
    rig.flow().validateMonster = [&](std::uint8_t image) {
        rig.checked.push_back(image);
        rig.play.journey.flags.set(0, 200);
    };
    EXPECT_EQ(test::thrownBy([&] { rig.present(); }), "preparation owner preimage changed");
    EXPECT_EQ(rig.checked, (std::vector<std::uint8_t>{101}));
}

// The won page counts the wins the bout just awarded, with their ordinal
// suffix; the level and count, which a won page does not carry, play no part.
TEST(ArenaWonPage, theWinsJustAwardedAreCountedWithTheirSuffix) {
    struct Case {
        std::uint32_t wins;
        std::uint32_t level;
        std::uint32_t count;
    };
    for (const Case& c : {Case{23, 0, 0}, Case{12, 0, 0}, Case{1, 9, 20}}) {
        SCOPED_TRACE(c.wins);
        SpriteCheckRig rig;
        rig.awaitWon(VornArenaState{VornArenaPhase::Won, c.level, c.count, c.wins, {}}, "Your %d%s win");
        rig.present();
        const VornDosText& texts = rig.flow().dosText();
        const std::string suffix = texts.table("DUZEVAR_SUFFIXES").at(vornArenaSuffix(c.wins));
        EXPECT_EQ(rig.flow().presenter.request.text, "Your " + std::to_string(c.wins) + suffix + " win");
        EXPECT_EQ(rig.flow().presenter.request.title, std::string(texts.scalar("DUZEVAR_BATTLE_MASTER")));
        EXPECT_TRUE(rig.checked.empty());
    }
}

}  // namespace
}  // namespace kestrin
