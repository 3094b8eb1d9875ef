// A stand-in host for cutscene player tests: a hand-set clock, resources by
// name, a sprite service that paints, an audio service that records, a
// speech switch, and a frame loop that presents every frame the player hands
// out and moves the clock to the player's next deadline.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "front/cutscene_flow.h"

namespace kestrin::test {

struct CutsceneRig {
    std::uint64_t now = 0;
    std::map<std::string, std::vector<std::uint8_t>> resources;
    std::vector<std::string> reads;
    std::vector<VornCutscene::Sprite> sprites;
    std::vector<std::pair<VornCutscene::Audio, std::uint64_t>> audio;
    std::vector<VornSceneArchive> archives;
    std::vector<std::string> prepared;
    std::vector<VornCutsceneFlow::Trace> traces;
    bool speech = false;
    std::optional<std::uint64_t> speechEnd;
    const VornFontFormat* font = nullptr;
    std::optional<IndexedFrame> initialFrame;
    std::uint8_t spriteColour = 200;  // the sprite service fills the whole frame with it

    VornCutsceneFlow::Services services() {
        VornCutsceneFlow::Services s;
        s.clock = [this] { return now; };
        s.read = [this](const std::string& name) {
            reads.push_back(name);
            return resources.at(name);
        };
        s.prepare = [this](const std::string& name) { prepared.push_back(name); };
        s.selectArchive = [this](VornSceneArchive a) { archives.push_back(a); };
        s.drawSprite = [this](IndexedFrame& frame, const VornCutscene::Sprite& sprite) {
            sprites.push_back(sprite);
            std::fill(frame.pixels.begin(), frame.pixels.end(), spriteColour);
        };
        s.audio = [this](const VornCutscene::Audio& a, std::uint64_t t) { audio.emplace_back(a, t); };
        s.speechBusy = [this](std::uint64_t) { return speech; };
        s.speechDeadline = [this](std::uint64_t) { return speechEnd; };
        s.font = font;
        s.initialFrame = initialFrame;
        s.trace = [this](const VornCutsceneFlow::Trace& t) { traces.push_back(t); };
        return s;
    }

    // Presents the frame handed out and makes it the input frame.
    void show(VornCutsceneFlow& flow, const IndexedFrame& frame) {
        flow.presented(frame.sealed);
        flow.setInputFrame(frame.sealed);
        shown.push_back(frame);
    }
    void showFirst(VornCutsceneFlow& flow) { show(flow, flow.publishedFrame()); }

    // One loop cycle: asks for a frame and presents it; otherwise moves the
    // clock to the next deadline. False when the player has no deadline.
    bool cycle(VornCutsceneFlow& flow) {
        if (std::optional<IndexedFrame> frame = flow.update()) {
            show(flow, *frame);
            return true;
        }
        const std::optional<std::uint64_t> due = flow.nextPresentationDeadline();
        if (!due) return false;
        if (*due > now) now = *due;
        return true;
    }
    // Cycles until done, a wait without deadline or `limit` cycles.
    void run(VornCutsceneFlow& flow, int limit = 10000) {
        while (!flow.done() && limit-- > 0 && cycle(flow)) {
        }
    }

    std::vector<IndexedFrame> shown;
};

// A segment whose every step paints the working frame with `colour`.
inline VornCutscene::Segment cutsceneSegment(std::string name, std::uint32_t steps, std::uint32_t delay,
                                             VornCutscene::Segment::Input input = VornCutscene::Segment::Input::none) {
    VornCutscene::Segment s;
    s.name = std::move(name);
    s.steps = steps;
    s.delay = delay;
    s.input = input;
    s.reset = VornCutscene::Segment::Reset::eachStep;
    s.generate = [](const VornCutscene::Context&) { return VornCutscene::Instructions{}; };
    return s;
}

inline VornCutscene cutsceneOf(std::vector<VornCutscene::Segment> segments) {
    VornCutscene script;
    script.segments = std::move(segments);
    script.observations = std::make_shared<VornCutscene::Observations>();
    return script;
}

}  // namespace kestrin::test
