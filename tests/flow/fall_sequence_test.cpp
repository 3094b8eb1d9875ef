// The fall through the floor run end to end on a real journey: a terrain
// transition drops the party to a neighbouring cell, the fall's pictures are
// shown one presented frame at a time, and the detached result is published
// after the landing.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "flow/event_flow.h"
#include "flow/event_flow_screens.h"
#include "support/flow/journey_play.h"
#include "view/scene_presentation.h"

namespace kestrin {
namespace {

using test::JourneyPlay;

struct FallRig {
    FallRig() {
        play.show(flow().frameCopy());
        flow().encounter->soundSink = [this](const VornJourneySoundRequest& request) { sounds.push_back(request); };
        start = play.journey.camera;
        VornTerrainArrival arrival;
        arrival.transition.destination = start;
        arrival.transition.destination.x = start.x + 1;
        destination = arrival.transition.destination;
        flow().encounter->terrainArrival = arrival;
        flow().encounter->beginTerrainTransition();
        flow().dispatching = true;
        const IndexedFrame next = flow().journeyEventWork([this] { flow().prepareTerrainTransition(); }, true);
        flow().dispatching = false;
        play.show(next);
    }

    VornEventFlow& flow() { return *play.flow; }

    // One step: time passes until the update answers, then its frame is shown.
    std::optional<IndexedFrame> step(std::size_t limit = 2000) {
        for (std::size_t i = 0; i < limit; ++i) {
            play.journey.milliseconds += 1;
            if (std::optional<IndexedFrame> next = flow().updatePresentation()) {
                play.show(*next);
                return next;
            }
            if (!flow().fall) return std::nullopt;
        }
        return std::nullopt;
    }

    std::vector<std::string> heard() const {
        std::vector<std::string> out;
        for (const VornJourneySoundRequest& r : sounds) {
            if (r.operation == VornJourneySoundOperation::Effect) out.push_back("fm" + std::to_string(r.number));
            if (r.operation == VornJourneySoundOperation::Digital) out.push_back(r.name);
            if (r.operation == VornJourneySoundOperation::DigitalStop) out.push_back("stop");
        }
        return out;
    }

    JourneyPlay play;
    std::vector<VornJourneySoundRequest> sounds;
    VornCamera start;
    VornCamera destination;
};

TEST(EventFlowFall, aTerrainFallScrollsLandsAndPublishesItsEffectsInOrder) {
    FallRig rig;
    ASSERT_TRUE(rig.flow().fall);
    ASSERT_TRUE(rig.flow().transition);
    EXPECT_EQ(rig.flow().fall->resumeGeneration, 0u);
    // Effects the arrival asked for wait for the publication.
    rig.flow().transition->deferredFmEffects = {5, 7};

    // The "OOPS" picture is held for four presented frames before the cry.
    std::size_t held = 0;
    while (rig.flow().fall && rig.flow().fall->wait > 0) {
        EXPECT_TRUE(rig.heard().empty());
        ASSERT_TRUE(rig.step());
        ++held;
    }
    if (rig.flow().dosTexts != nullptr) {
        EXPECT_EQ(held, 4u);
    } else {
        EXPECT_EQ(held, 0u);
    }
    EXPECT_EQ(rig.heard(), (std::vector<std::string>{"fm11", "scream.voc"}));
    ASSERT_TRUE(rig.flow().fall);
    EXPECT_EQ(rig.flow().fall->step, 0u);

    std::vector<std::uint32_t> steps;
    while (rig.flow().fall && rig.flow().fall->step < 18) {
        ASSERT_TRUE(rig.step());
        steps.push_back(rig.flow().fall->step);
        if (rig.flow().fall->step == 15) {
            EXPECT_EQ(rig.heard(), (std::vector<std::string>{"fm11", "scream.voc", "stop", "unnh.voc", "fm31"}));
        }
        // What is on screen is the fall's picture of that step.
        EXPECT_EQ(rig.play.shown.pixels, rig.flow().fall->frames[2].pixels);
    }
    EXPECT_EQ(steps.size(), 18u);
    EXPECT_EQ(rig.play.journey.camera, rig.start);  // nothing published during the fall

    // The step after 18 lands: the fall is gone and the detached result is
    // published, its deferred effects heard after the fall's own.
    for (std::size_t i = 0; i < 20 && (rig.flow().fall || rig.flow().transition); ++i) rig.step();
    EXPECT_FALSE(rig.flow().fall);
    EXPECT_FALSE(rig.flow().transition);
    EXPECT_EQ(rig.play.journey.camera, rig.destination);
    const std::vector<std::string> heard = rig.heard();
    ASSERT_GE(heard.size(), 7u);
    EXPECT_EQ(std::vector<std::string>(heard.begin() + 5, heard.begin() + 7), (std::vector<std::string>{"fm5", "fm7"}));
}

TEST(EventFlowFall, inputIsDroppedAndTheContextTakesNothingDuringTheFall) {
    FallRig rig;
    ASSERT_TRUE(rig.flow().fall);
    const std::uint32_t step = rig.flow().fall->step;
    const std::uint32_t wait = rig.flow().fall->wait;
    rig.play.press(DialogKeyAction{13});
    EXPECT_EQ(rig.flow().fall->step, step);
    EXPECT_EQ(rig.flow().fall->wait, wait);
    const InputContext context = rig.flow().inputContext(rig.play.seal);
    EXPECT_FALSE(context.acceptsInput);
    EXPECT_FALSE(context.navigateWhileBusy);
    EXPECT_FALSE(context.restWhileBusy);
}

}  // namespace
}  // namespace kestrin
