// The gameplay controller composing its scenes through the real frame
// composer over the play session's world: the first frame shows the start
// cell's event over a composed scene, a step forward composes the scene at
// the new cell once, and the answer returns to that composition.
#include <gtest/gtest.h>

#include "flow/event_flow.h"
#include "formats/asset_source.h"
#include "support/flow/play_session.h"
#include "support/ui/dialog_pictures.h"
#include "support/view/frame_art.h"
#include "support/view/view_installation.h"
#include "view/map_composer.h"

namespace kestrin {
namespace {

using fixtures::FrameArt;
using test::FlowPlay;
using test::FlowPlaySetup;
using test::kFlowMap;

// Scene sprites the composer asks for on an indoor map, as plain blocks.
std::vector<fixtures::FrameArtSprite> composedFlowSceneSprites() {
    std::vector<fixtures::FrameArtSprite> sprites{{"town.sky", 4, 40, 12}, {"town.gnd", 4, 40, 12},
                                                  {"sky.sky", 4, 40, 12},  {"night.sky", 4, 40, 12},
                                                  {"stown.swl", 40, 8, 8}};
    for (int i = 1; i <= 4; ++i) sprites.push_back({"ftown" + std::to_string(i) + ".fwl", 40, 8, 8});
    for (const char* surface : {"water.srf", "dirt.srf", "grass.srf", "snow.srf", "swamp.srf", "lava.srf",
                                "desert.srf", "road.srf", "dwater.srf", "tflr.srf", "sky.srf", "croad.srf",
                                "sewer.srf", "cloud.srf", "scortch.srf", "space.srf"}) {
        sprites.push_back({surface, 40, 8, 8});
    }
    return sprites;
}

// The event window a presenter of its own draws for `request` over `scene`.
IndexedFrame composedFlowEvent(const IndexedFrame& scene, const VornPresentationRequest& request) {
    VornEventPresenter presenter(test::dialogFont(), {}, {}, {});
    presenter.dosText = &test::flowDosText();
    return presenter.present(scene, request, 0).frame;
}

TEST(EventFlowComposed, scenesComeFromTheFrameComposer) {
    FlowPlaySetup setup;
    setup.start = VornCamera{kFlowMap, 2, 4, VornDirection::North};
    setup.records = {fixtures::evtDisplayTwoLines({2, 4, 4, 0}, 0, 0)};
    setup.texts = {"Welcome"};
    fixtures::ViewInstallation data;
    FrameArt::install(data);
    FrameArt::installBlocks(data, composedFlowSceneSprites());
    fixtures::ViewSource sources;
    VornAssetSource& source = sources.openScene(data);
    HollinMapComposer composer;
    std::vector<IndexedFrame> composed;
    setup.composer = [&](FlowPlay& play, std::uint64_t tick) {
        bool animated = false;
        composed.push_back(composer.compose(source, *play.world, play.party, play.camera, {}, nullptr, tick,
                                            &animated, std::nullopt));
        return VornEventFlow::Composition{composed.back(), animated};
    };
    FlowPlay play(setup);

    play.start();
    ASSERT_FALSE(composed.empty());
    const std::uint64_t counterAtStart = play.world->presentation.faceCounter;
    EXPECT_EQ(counterAtStart, composed.size());  // the border steps once per composition
    // A main-screen button of the composed interface, under no window.
    EXPECT_EQ(composed.back().pixels[80 * 320 + 290], FrameArt::colour("main.icn", 4));
    VornPresentationRequest welcome;
    welcome.kind = VornPresentationKind::bottomText6;
    welcome.requirement = VornPresentationResponseRequirement::acknowledge;
    welcome.map = kFlowMap;
    welcome.text = "Welcome";
    welcome.datumD = 1;
    EXPECT_TRUE(test::sameFrame(play.shown, composedFlowEvent(composed.back(), welcome)));

    // The answer ends the event: the composed scene comes back.
    ASSERT_TRUE(play.press(AcknowledgeAction{}));
    EXPECT_FALSE(play.flow->suspended.has_value());
    EXPECT_TRUE(test::sameFrame(play.shown, composed.back()));

    // A step forward composes the scene at the new cell exactly once.
    const IndexedFrame standing = composed.back();
    play.settle();
    const std::size_t before = composed.size();
    ASSERT_TRUE(play.press(NavigationAction{NavigationAction::Forward}));
    EXPECT_EQ(play.moves.back(), VornMovementResult::Moved);
    ASSERT_EQ(composed.size(), before + 1);
    EXPECT_EQ(play.world->presentation.faceCounter, composed.size());
    EXPECT_TRUE(test::sameFrame(play.shown, composed.back()));
    EXPECT_NE(fixtures::frameDifference(standing, composed.back()), "");
}

}  // namespace
}  // namespace kestrin
