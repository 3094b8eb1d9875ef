// The fall through the floor run end to end on a real journey: a terrain
// transition drops the party to a neighbouring cell, the fall's pictures are
// shown one presented frame at a time, and the detached result is published
// after the landing.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "flow/event_flow.h"
#include "flow/event_flow_screens.h"
#include "support/events/event_file.h"
#include "support/flow/journey_play.h"
#include "support/host/thrown_message.h"
#include "ui/dialog_windows.h"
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

// A hole in the floor: the map event at (5, 9) drops the party to (6, 7)
// of the hall below with 4 points of damage each.
constexpr VornMapIdentity kFallHall{VornSide::Hollin, 33};
constexpr std::int8_t kFallLandingX = 6;
constexpr std::int8_t kFallLandingY = 7;

fixtures::SyntheticRegion fallHoleRegion() {
    fixtures::SyntheticRegion region;
    region.regionEvents[0] =
        fixtures::evtFallToMap({5, 9}, static_cast<std::int8_t>(kFallHall.number), kFallLandingX, kFallLandingY, 4);
    fixtures::SyntheticRegion::ExtraMap hall{region.townDat, region.townMob, {}};
    hall.dat.mapId = kFallHall.number;
    region.extraMaps[kFallHall] = hall;
    return region;
}

// The party stands on the hole; the event runs as the journey's event work
// runs a manual event, and every frame it gives is shown.
struct EventFallRig {
    EventFallRig()
        : play(JourneyPlay::Start::Fresh, fixtures::JourneyStart::DeveloperJourney,
               VornCamera(fixtures::SyntheticRegion::kRegion, 5, 9, VornDirection::East), fallHoleRegion()) {
        flow().encounter->soundSink = [this](const VornJourneySoundRequest& request) { sounds.push_back(request); };
        play.show(flow().frameCopy());
        start = play.journey.camera;
        for (const std::uint8_t member : play.journey.party.party.members) {
            hitPoints.push_back(play.journey.party.roster.at(member).currentHp.get());
        }
    }

    VornEventFlow& flow() { return *play.flow; }

    void reach() {
        VornEventFlow& f = flow();
        f.encounter->beginJourneyEvent(true);
        f.dispatching = true;
        const IndexedFrame next = f.journeyEventWork(
            [&f] {
                f.drive(f.beginDetachedEvent(VornRegionalInteraction::Other, false), false, false,
                        VornEventFlow::OrdinaryCause::Refresh, false);
            },
            false);
        f.dispatching = false;
        play.show(next);
    }

    // Time passes until the update answers; its frame is shown.
    std::optional<IndexedFrame> step() {
        for (std::size_t i = 0; i < 2000; ++i) {
            play.journey.milliseconds += 1;
            if (std::optional<IndexedFrame> next = flow().updatePresentation()) {
                play.show(*next);
                return next;
            }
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
    std::vector<std::uint16_t> hitPoints;
};

// The colour of the view's top rows in a detached scene at `camera` (the
// test scene paints the upper half by the cell alone).
std::uint8_t fallViewTop(const VornCamera& camera) {
    return test::paintDetachedScene(camera, 0).pixels[8 * 320 + 8];
}

TEST(EventFlowFall, anEventsFallScrollsFromItsViewToTheLandingAndTheEventGoesOnBelow) {
    EventFallRig rig;
    rig.reach();
    VornEventFlow& flow = rig.flow();
    ASSERT_TRUE(flow.fall);
    ASSERT_TRUE(flow.suspended);
    const VornPresentationRequest& request = flow.suspended->state.pending->request;
    EXPECT_EQ(request.kind, VornPresentationKind::fall);
    ASSERT_TRUE(request.fall);
    EXPECT_TRUE(request.fall->landed);
    EXPECT_EQ(flow.fall->resumeGeneration, flow.suspended->generation);
    const VornCamera landing(kFallHall, kFallLandingX, kFallLandingY, VornDirection::East);
    EXPECT_EQ(flow.suspended->state.camera, landing);
    // The old view is the event's view from the hole, the new one the hall's.
    const VornEventFlow::FallSequence& fall = *flow.fall;
    EXPECT_EQ(fall.frames[0].pixels[8 * 320 + 8], fallViewTop(rig.start));
    EXPECT_EQ(fall.frames[1].pixels[8 * 320 + 8], fallViewTop(landing));
    ASSERT_NE(fallViewTop(rig.start), fallViewTop(landing));
    EXPECT_EQ(rig.play.journey.camera, rig.start);  // nothing published yet

    // "OOPS" over the old view for four presented frames, then the cry.
    ASSERT_EQ(flow.fall->wait, 4u);
    const IndexedFrame oops = flow.fall->frames[2];
    EXPECT_EQ(rig.play.shown.pixels, oops.pixels);
    const std::string warning(flow.dosText().scalar("OOPS"));
    EXPECT_EQ(warning.rfind("Whoa!", 0), 0u);  // the installed text, not its key
    // Without a sprite hook no portraits fall: the old view is the event's own.
    ASSERT_FALSE(flow.drawDialogSprite);
    EXPECT_EQ(oops.pixels, render(flow.fall->frames[0], *flow.font, warning, vornTextBox(103, 156, 217, 186),
                                  vornTextBox(111, 164, 209, 178), true, false, false, VornFontSize::size0)
                               .pixels);
    for (std::uint32_t held = 0; held < 4; ++held) {
        SCOPED_TRACE(held);
        EXPECT_TRUE(rig.heard().empty());
        ASSERT_TRUE(rig.step());
    }
    EXPECT_EQ(flow.fall->wait, 0u);
    EXPECT_EQ(rig.heard(), (std::vector<std::string>{"fm11", "scream.voc"}));

    // Nineteen views, each shown as drawn: the top view row is row o of the
    // old view above the new one, o the step's offset.
    std::vector<std::uint32_t> steps;
    while (flow.fall && flow.fall->step < 18) {
        ASSERT_TRUE(rig.step());
        const std::uint32_t step = flow.fall->step;
        steps.push_back(step);
        EXPECT_EQ(rig.play.shown.pixels, flow.fall->frames[2].pixels);
        const std::uint32_t offset = VornScenePresentation::fallOffsets[step];
        const IndexedFrame& from = offset < 132 ? flow.fall->frames[0] : flow.fall->frames[1];
        const std::uint32_t row = 8 + (offset < 132 ? offset : offset - 132);
        for (const std::uint32_t x : {8u, 100u, 223u}) {
            EXPECT_EQ(rig.play.shown.pixels[8 * 320 + x], from.pixels[row * 320 + x]) << "step " << step;
        }
        if (offset >= 132) {
            EXPECT_EQ(rig.play.shown.pixels[8 * 320 + 8], fallViewTop(landing));
        }
        if (step == 15) {
            EXPECT_EQ(rig.heard(), (std::vector<std::string>{"fm11", "scream.voc", "stop", "unnh.voc", "fm31"}));
        }
    }
    std::vector<std::uint32_t> expectedSteps;
    for (std::uint32_t step = 1; step <= 18; ++step) expectedSteps.push_back(step);
    EXPECT_EQ(steps, expectedSteps);
    EXPECT_EQ(rig.play.journey.camera, rig.start);

    // The step after 18 resumes the event with the landing's answer: the
    // fall's damage is dealt and the event ends below, published.
    for (std::size_t i = 0; i < 20 && (flow.fall || flow.transition || flow.suspended); ++i) rig.step();
    EXPECT_FALSE(flow.fall);
    EXPECT_FALSE(flow.suspended);
    EXPECT_FALSE(flow.transition);
    EXPECT_EQ(rig.play.journey.camera, landing);
    std::vector<std::uint16_t> after;
    for (const std::uint8_t member : rig.play.journey.party.party.members) {
        after.push_back(rig.play.journey.party.roster.at(member).currentHp.get());
    }
    ASSERT_EQ(after.size(), rig.hitPoints.size());
    for (std::size_t i = 0; i < after.size(); ++i) EXPECT_LT(after[i], rig.hitPoints[i]) << "member " << i;
}

// The landing is drawn from the view the event saw before it fell; a
// landing presented again without that view is refused, and nothing starts.
TEST(EventFlowFall, aLandingWithoutItsSourceViewIsRefused) {
    EventFallRig rig;
    rig.reach();
    VornEventFlow& flow = rig.flow();
    ASSERT_TRUE(flow.fall);
    ASSERT_TRUE(flow.transition);
    ASSERT_TRUE(flow.transition->fallStartFrame);
    flow.fall.reset();
    flow.transition->fallStartFrame.reset();
    EXPECT_EQ(test::thrownWithKind([&] { flow.presentPendingEvent(); }),
              "logic error: Event fall lost its source view");
    EXPECT_FALSE(flow.fall);
    EXPECT_EQ(rig.play.journey.camera, rig.start);
}

}  // namespace
}  // namespace kestrin
