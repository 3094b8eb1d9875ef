/*
 * Steps a cutscene flow through updates at an unchanged clock value and moves that clock only when
 * an update yields no frame; also builds a constant clock.
 */
#include "support/front/cutscene_run.h"

#include <optional>

namespace kestrin::test {

CutsceneRun playCutsceneToItsEnd(VornCutsceneFlow& flow, std::uint64_t& now, int maxCycles) {
    const auto show = [&flow](const IndexedFrame& frame) {
        flow.presented(frame.sealed);
        flow.setInputFrame(frame.sealed);
    };
    constexpr std::uint64_t kFrameNanoseconds = 1'000'000'000 / 70;
    const std::uint64_t start = now;
    show(flow.publishedFrame());
    CutsceneRun run;
    for (; run.cycles < maxCycles && !flow.done(); ++run.cycles) {
        // Time stands still here, but the cycle still counts towards maxCycles.
        if (const std::optional<IndexedFrame> frame = flow.update()) {
            show(*frame);
            continue;
        }
        // A deadline not later than now would stall the clock, so it moves 14,285,714 ns instead.
        const std::optional<std::uint64_t> due = flow.nextPresentationDeadline();
        now = due && *due > now ? *due : now + kFrameNanoseconds;
    }
    run.nanoseconds = now - start;
    return run;
}

VornWallClock fixedCutsceneClock() {
    return VornWallClock::fromSamples([] {
        VornWallClock::Sample sample;
        sample.dosSeconds = 1000;
        sample.hundredths = 5;
        return sample;
    });
}

}  // namespace kestrin::test
