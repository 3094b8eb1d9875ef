// The title host shown in process with keys.
#include "support/app/title_showing.h"

#include "front/screen_hosts.h"
#include "front/title_flow.h"
#include "input/input_action.h"
#include "platform/sdl_window.h"
#include "support/platform/queued_quit.h"

namespace kestrin::test {

// Runs a title flow without its host loop: a present reports the current token as shown and its
// input as complete, then the clock steps on until the frame accepts input or an entry is pending.
// Keys are given between such waits, and the real host runs last on the flow they left.
void presentTitle(VornTitleFlow& flow, std::uint64_t& now) {
    const auto present = [&flow] {
        const VornTitleFlow::FrameToken token = flow.token();
        flow.presented(token);
        flow.completeInput(token);
    };
    present();
    // 2000 steps of 5 ms bound the wait at 10 s of flow time.
    for (int i = 0; i < 2000 && !flow.pendingEntry && !flow.inputContext(flow.inputFrame).acceptsInput; ++i) {
        now += 5'000'000;
        if (flow.animateAt(now)) present();
    }
}

std::optional<VornSessionEntry> showTitleWithKeys(VornTitleFlow& flow, VornAssetSource& source, VornAudio& audio,
                                                  const std::vector<std::uint32_t>& keys) {
    std::uint64_t now = SdlWindow::presentationNanoseconds();
    presentTitle(flow, now);
    for (const std::uint32_t key : keys) {
        const std::optional<IndexedFrame> answer = flow.handle(DialogKeyAction{key}, flow.inputFrame);
        if (answer && flow.token() != flow.inputFrame) presentTitle(flow, now);
    }
    if (flow.pendingEntry) return showTitle(flow, source, audio);
    const QueuedQuit quit;
    return showTitle(flow, source, audio);
}

}  // namespace kestrin::test
