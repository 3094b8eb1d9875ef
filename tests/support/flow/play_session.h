// A play session without a journey for the tests of the gameplay controller:
// a real world over two joined indoor maps (Hollin 3 with Hollin 4 to its
// east) with a trigger cell, a real event system over the test's records and
// texts, a party of three, the DOS module of the dialog tests with the
// flow's own texts added, the dialog font, and a real controller with a real
// presenter. Scripted: the millisecond and presentation clocks (arguments 10
// and 17), the NPC random source, the recording hooks and the composition
// provider, which paints the camera and the animation tick (`paintFlowScene`).
//
// The driver makes the gameplay session's calls in order: `start` asks for the
// first frame; `show` seals a frame, reports it presented with its input
// handoff and asks for the shown frame's input context; `press` delivers an
// action only when that context lets the platform layer deliver it (live or
// exploration flag, then accepts-all, or navigation or rest), hands it to
// `handle` with the shown frame's seal and shows the answer.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "events/event_system.h"
#include "flow/event_flow.h"
#include "support/events/event_file.h"
#include "support/model/world_loaders.h"

namespace kestrin::test {

inline constexpr VornMapIdentity kFlowMap{VornSide::Hollin, 3};
inline constexpr VornMapIdentity kFlowEastMap{VornSide::Hollin, 4};
inline constexpr std::uint64_t kFlowStartMilliseconds = 5000;

// The scene the composition provider paints for a camera and tick: every
// pixel 16 + x + 16 y of the camera (rows 0 to 99) or 100 + facing + 4 ×
// (tick mod 8) (rows 100 to 199); the palette is entry i = (i, i, i).
IndexedFrame paintFlowScene(const VornCamera& camera, std::uint64_t tick);

// The DOS module of the dialog tests with the flow's texts: "IN_NO_CONDITION"
// "%s is out", "WHO_WILL" "%s? %s %d", "WHO_ACTIONS" 0 "go" and 1 "dig",
// "PICKS_THE_LOCK" "%s picks it", "UNABLE_TO_PICK_LOCK" "%s fails", the
// fall's "OOPS" "Whoa!".
const VornDosText& flowDosText();

class FlowPlay;

struct FlowPlaySetup {
    std::vector<fixtures::EvtRecord> records;
    std::vector<std::string> texts;
    VornCamera start{kFlowMap, 2, 2, VornDirection::North};
    // Cells of map 3 that carry the automatic trigger.
    std::vector<std::pair<int, int>> triggers{{2, 4}};
    // Composes the scenes instead of `paintFlowScene` when set.
    std::function<VornEventFlow::Composition(FlowPlay&, std::uint64_t)> composer;
};

class FlowPlay {
public:
    explicit FlowPlay(FlowPlaySetup setup);
    ~FlowPlay();

    // The first frame (initial()), shown.
    void start();
    // Seals and shows a frame the flow returned.
    void show(const IndexedFrame& frame);
    // Whether the shown frame's context lets the platform deliver `action`.
    bool deliverable(const InputAction& action) const;
    // Delivers `action` when deliverable, shows the answer; false otherwise.
    bool press(const InputAction& action);
    // Hands `action` to `handle` with the given frame, as a platform that
    // delivered it late would; shows and returns the answer.
    IndexedFrame pressOn(const InputAction& action, const std::shared_ptr<const IndexedFrame>& seal);
    // Moves both clocks on; the ordinary deadline passes after two DOS ticks.
    void advance(std::uint64_t milliseconds);
    // Advances past the ordinary deadline and asks for the context again.
    void settle();
    // Moves both clocks on to the flow's next presentation deadline (in
    // whole milliseconds, rounded up) when it lies ahead.
    void advanceToDeadline();
    // What the frame loop does once time has passed: asks for a timed step
    // and shows the frame it returns. The frame, or nothing.
    std::optional<IndexedFrame> update();

    VornCharacter& member(std::size_t position);

    FlowPlaySetup setup;
    fixtures::CountingLoaders loaders;
    std::unique_ptr<VornWorld> world;
    VornEventTextFile textFile;
    std::unique_ptr<VornEventSystem> events;
    VornPartyState party;
    VornCamera camera;
    VornGameFlags flags;
    VornProgramState program;
    std::uint64_t milliseconds = kFlowStartMilliseconds;
    std::vector<std::uint32_t> npcDraws;
    std::vector<std::string> warnings;
    std::vector<VornManualEventResult> manualResults;
    std::vector<VornAutomaticEventResult> automaticResults;
    std::vector<VornMovementResult> moves;
    std::vector<std::pair<VornCamera, std::uint64_t>> compositions;
    std::unique_ptr<VornEventFlow> flow;

    IndexedFrame shown;
    std::shared_ptr<const IndexedFrame> seal;
    InputContext context;
};

}  // namespace kestrin::test
