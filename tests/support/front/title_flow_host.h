// The title flow under a host that presents each frame handed out and drives
// the flow's timers (5 ms apart) until it takes input, as the frame loop
// does between the player's keys.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "front/title_flow.h"
#include "input/input_action.h"

namespace kestrin::test {

struct TitleFlowHost {
    std::unique_ptr<VornTitleFlow> flow;
    std::uint64_t now = 0;
    // Every action is followed by running the timers until input is taken,
    // not only one the flow answered with a new frame: for walks through
    // every screen, which must not stop at one still waiting on a timer.
    bool settleEveryAction = false;

    explicit TitleFlowHost(VornTitleFlow::Services services, bool settleAfterEveryAction = false)
        : flow(std::make_unique<VornTitleFlow>(std::move(services))), settleEveryAction(settleAfterEveryAction) {
        open();
    }

    // Presents the frame handed out unless it already was.
    void present() {
        const VornTitleFlow::FrameToken token = flow->token();
        if (flow->inputFrame == token) return;
        flow->presented(token);
        flow->completeInput(token);
    }
    bool accepting() const { return flow->inputContext(flow->inputFrame).acceptsInput; }
    // Presents the current frame and runs the timers until input is taken
    // (or the flow is retired or waits with an entry).
    void open() {
        if (flow->retired) return;
        present();
        for (int i = 0; i < 4000 && !accepting() && !flow->pendingEntry; ++i) {
            now += 5'000'000;
            static_cast<void>(flow->animateAt(now));
            present();
        }
    }
    // One action on the input frame; a frame answered is presented.
    std::optional<IndexedFrame> act(const InputAction& action) {
        std::optional<IndexedFrame> answer = flow->handle(action, flow->inputFrame);
        if (settleEveryAction || (answer && flow->token() != flow->inputFrame)) open();
        return answer;
    }
    std::optional<IndexedFrame> key(std::uint32_t code) { return act(DialogKeyAction{code}); }
    std::optional<IndexedFrame> type(const std::string& text) { return act(TextInputAction{text}); }
    void keys(std::string_view codes) {
        for (char c : codes) key(std::uint32_t(static_cast<unsigned char>(c)));
    }
};

}  // namespace kestrin::test
