// A stand-in host for cutscene player tests: a hand-set clock, resources by
// name, a sprite service that paints, an audio service that records, a
// speech switch, and a frame loop that presents every frame the player hands
// out and moves the clock to the player's next deadline.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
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

    // Cycles until a trace of `label` in segment `segment` has arrived.
    bool runUntil(VornCutsceneFlow& flow, const std::string& segment, const std::string& label, int limit = 20000) {
        for (; limit > 0 && !flow.done(); --limit) {
            if (traced(segment, label)) return true;
            if (!cycle(flow)) return false;
        }
        return traced(segment, label);
    }
    bool traced(const std::string& segment, const std::string& label) const {
        return std::any_of(traces.begin(), traces.end(),
                           [&](const auto& t) { return t.segment == segment && t.label == label; });
    }
    // The first trace of `label` in `segment`.
    const VornCutsceneFlow::Trace& first(const std::string& segment, const std::string& label) const {
        for (const auto& trace : traces) {
            if (trace.segment == segment && trace.label == label) return trace;
        }
        throw std::logic_error("no trace " + segment + " " + label);
    }
    // The last frame shown for `step` of `segment`. Shown frames and flip
    // traces pair up from the end; frames before the first flip trace were
    // shown without one.
    const IndexedFrame& lastShown(const std::string& segment, std::uint32_t step) const {
        return shown[shownIndex(segment, step, false)];
    }
    // The first frame shown for `step` of `segment`: the step's own picture,
    // before any fade or periodic showing of it.
    const IndexedFrame& firstShown(const std::string& segment, std::uint32_t step) const {
        return shown[shownIndex(segment, step, true)];
    }
    std::size_t shownIndex(const std::string& segment, std::uint32_t step, bool first) const {
        const auto flips = std::size_t(
            std::count_if(traces.begin(), traces.end(), [](const auto& t) { return t.label == "flip"; }));
        std::size_t index = shown.size() - flips;
        std::optional<std::size_t> found;
        for (const auto& trace : traces) {
            if (trace.label != "flip") continue;
            if (trace.segment == segment && trace.step == step && !(first && found)) found = index;
            ++index;
        }
        if (!found) throw std::logic_error("no frame of " + segment);
        return *found;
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

// The audio engine: records every call; a started sample plays for
// `sampleLength` nanoseconds, so the test says when samples end.
struct CutsceneTimedAudio {
    using Sample = std::shared_ptr<const std::string>;
    std::vector<std::string> calls;
    std::uint64_t sampleLength = 400'000'000;
    std::uint64_t sampleEnd = 0;

    void requestSong(const std::string& name, VornSceneArchive, std::uint32_t, std::uint64_t) {
        calls.push_back("song " + name);
    }
    void advance(std::uint64_t) {}
    void fadeSong(std::uint32_t command, std::uint64_t) { calls.push_back("fade " + std::to_string(command)); }
    void effect(std::uint32_t number, std::uint64_t) { calls.push_back("effect " + std::to_string(number)); }
    Sample retainDigital(const std::string& name, VornSceneArchive) {
        return std::make_shared<const std::string>(name);
    }
    void startDigital(const Sample& sample, std::uint64_t t) {
        calls.push_back("start " + *sample);
        sampleEnd = t + sampleLength;
    }
    void stopDigital(std::uint64_t) {
        calls.push_back("stop");
        sampleEnd = 0;
    }
    void mixer(std::uint32_t level, std::uint64_t) { calls.push_back("mixer " + std::to_string(level)); }
    bool digitalBusy(std::uint64_t t) const { return t < sampleEnd; }
    bool songFading(std::uint64_t) const { return false; }
    std::optional<std::uint64_t> digitalDeadline(std::uint64_t t) const {
        if (t >= sampleEnd) return std::nullopt;
        return sampleEnd;
    }
};

using CutscenePixels = std::vector<std::uint8_t>;

// A vertical pan: rows from `first` shifted up by `offset`, then the top rows of `second`.
inline CutscenePixels cutsceneVerticalPan(const CutscenePixels& first, const CutscenePixels& second,
                                          std::size_t offset) {
    CutscenePixels out(64000);
    for (std::size_t row = 0; row < 200; ++row) {
        const bool top = row < 200 - offset;
        const CutscenePixels& source = top ? first : second;
        const std::size_t from = top ? row + offset : row - (200 - offset);
        std::copy_n(source.begin() + std::ptrdiff_t(from * 320), 320, out.begin() + std::ptrdiff_t(row * 320));
    }
    return out;
}

// A horizontal pan: columns from `first` shifted left by `offset`, then the left columns of `second`.
inline CutscenePixels cutsceneSidePan(const CutscenePixels& first, const CutscenePixels& second,
                                      std::size_t offset) {
    CutscenePixels out(64000);
    for (std::size_t row = 0; row < 200; ++row) {
        for (std::size_t column = 0; column < 320; ++column) {
            const bool left = column < 320 - offset;
            out[row * 320 + column] =
                left ? first[row * 320 + column + offset] : second[row * 320 + column - (320 - offset)];
        }
    }
    return out;
}

// The frame shows exactly `pixels` with `palette`.
inline void expectCutsceneFrame(const IndexedFrame& frame, const CutscenePixels& pixels, const CutscenePixels& palette,
                                const char* what) {
    ASSERT_EQ(frame.pixels.size(), pixels.size()) << what;
    std::size_t differing = 0;
    for (std::size_t i = 0; i < pixels.size(); ++i) differing += frame.pixels[i] != pixels[i];
    EXPECT_EQ(differing, 0u) << what;
    EXPECT_TRUE(std::equal(palette.begin(), palette.end(), frame.palette.begin())) << what;
}

}  // namespace kestrin::test
