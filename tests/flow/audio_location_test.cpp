// The controller's audio location: which screen's song the session should
// play, from the Inn, town service and Training screens it has open.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "flow/event_flow.h"
#include "flow/event_flow_screens.h"
#include "support/flow/play_session.h"

namespace kestrin {
namespace {

// Each case sets the flow's screen members directly, without playing through the input that would
// open them, so only the state read by audioLocation() decides the result.
TEST(VornEventFlowAudioLocation, followsTheOpenScreens) {
    struct Case {
        const char* name;
        std::function<void(VornEventFlow&)> open;
        // Empty means no screen claims the song. That differs from 0, which is the bank's
        // location, so the two must not be merged.
        std::optional<std::uint32_t> location;
    };
    // An Inn object alone is not enough: mode 0 yields no location, while modes 1 and 7 both yield
    // 7.
    const auto inn = [](std::uint32_t mode) {
        return [mode](VornEventFlow& flow) {
            flow.innUi = std::make_unique<VornEventFlow::InnUi>();
            flow.innUi->mode = mode;
        };
    };
    // The art picks the location until Training is open as well: Temple alone gives 4, Temple
    // under Training gives 5.
    const auto service = [](VornServiceArt art, bool training = false) {
        return [art, training](VornEventFlow& flow) {
            flow.smithUi = std::make_unique<VornEventFlow::SmithUi>();
            flow.smithUi->artState.art = art;
            if (training) flow.trainingUi = std::make_unique<VornEventFlow::TrainingUi>();
        };
    };
    // Only both flags together silence the location. With just one set, Training still wins over
    // the Tavern art beneath it, giving 5 and not 3.
    const auto leaving = [](bool settling, bool farewell) {
        return [settling, farewell](VornEventFlow& flow) {
            flow.smithUi = std::make_unique<VornEventFlow::SmithUi>();
            flow.smithUi->artState.art = VornServiceArt::Tavern;
            flow.smithUi->farewellPlayed = farewell;
            flow.smithSettling = settling;
            flow.trainingUi = std::make_unique<VornEventFlow::TrainingUi>();
        };
    };
    const std::vector<Case> cases = {
        {"nothing open", [](VornEventFlow&) {}, std::nullopt},
        {"Inn still closed", inn(0), std::nullopt},
        {"Inn open", inn(1), 7},
        {"creation screen", inn(7), 7},
        {"bank", service(VornServiceArt::Bank), 0},
        {"smith", service(VornServiceArt::Smith), 1},
        {"guild", service(VornServiceArt::Guild), 2},
        {"tavern", service(VornServiceArt::Tavern), 3},
        {"temple", service(VornServiceArt::Temple), 4},
        {"service under Training", service(VornServiceArt::Temple, true), 5},
        {"Training", [](VornEventFlow& flow) { flow.trainingUi = std::make_unique<VornEventFlow::TrainingUi>(); }, 5},
        {"settling after the farewell", leaving(true, true), std::nullopt},
        {"settling before the farewell", leaving(true, false), 5},
        {"farewell without settling", leaving(false, true), 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh session per case is needed because the openers only add screens; a Training
        // screen left from an earlier case would turn later answers into 5.
        test::FlowPlay play(test::FlowPlaySetup{});
        c.open(*play.flow);
        EXPECT_EQ(play.flow->audioLocation(), c.location);
    }
}

}  // namespace
}  // namespace kestrin
