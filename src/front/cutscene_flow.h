// The cutscene player: plays one VornCutscene frame by frame for the frame
// loop. It keeps a 320 x 200 working frame that the script's instructions
// draw into, publishes a copy of it on a 70 Hz grid, counts script time in
// BIOS ticks of the nanosecond presentation clock, gates steps on delays,
// speech, keys and script conditions, fades the palette in and queues keys
// for the script. Everything it needs from outside (resources, sprites,
// audio, the clock) comes through its Services bundle, which `original`
// fills from the installed game. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/scene_archive.h"
#include "formats/asset_source.h"
#include "formats/font_format.h"
#include "front/cutscene_script.h"
#include "graphics/indexed_frame.h"
#include "input/input_action.h"
#include "input/input_context.h"

namespace kestrin {

class VornCutsceneFlow {
public:
    static constexpr std::int32_t kWidth = 320;
    static constexpr std::int32_t kHeight = 200;

    // The shared immutable copy of a published frame by which the host and
    // the frame loop name it.
    using FrameToken = std::shared_ptr<const IndexedFrame>;

    struct Trace {
        std::string label;
        std::string segment;  // empty past the last segment
        std::uint32_t step = 0;
        std::uint64_t time = 0;       // ns
        std::uint64_t tick = 0;       // BIOS tick of `time`
        std::uint64_t startTick = 0;  // the segment's start tick
    };

    // What the player reaches outside itself. clock, read, drawSprite, audio
    // and speechBusy are required; the rest may be empty.
    struct Services {
        std::function<std::uint64_t()> clock;  // presentation time, ns
        std::function<std::vector<std::uint8_t>(const std::string&)> read;  // current scene archive
        std::function<void(const std::string&)> prepare;
        std::function<void(VornSceneArchive)> selectArchive;
        std::function<void(IndexedFrame&, const VornCutscene::Sprite&)> drawSprite;
        std::function<void(const VornCutscene::Audio&, std::uint64_t)> audio;
        std::function<bool(std::uint64_t)> speechBusy;
        std::function<bool(std::uint64_t)> songFading;
        std::function<std::optional<std::uint64_t>(std::uint64_t)> speechDeadline;
        const VornFontFormat* font = nullptr;  // for Text; may be null
        std::optional<IndexedFrame> initialFrame;  // must be a valid 320 x 200 frame
        std::function<void(const Trace&)> trace;
    };

    // Throws std::invalid_argument "Missing cutscene presentation providers"
    // for an empty script or a missing required service and "Invalid
    // cutscene initial frame" for an initial frame that is not a valid
    // 320 x 200 picture. Enters the first segment and publishes its frame.
    VornCutsceneFlow(VornCutscene script, Services services);

    // The services for the installed game: resources and sprites from the
    // asset source through a current scene archive (starting at `archive`)
    // that Archive instructions switch, audio through the engine. `digital`
    // says whether a digital (speech) device is in use; without it samples
    // are neither kept nor started and speech never plays. The asset source,
    // font and engine must outlive the services. A template over the engine
    // so that the one mapping serves the engine and a recording test engine.
    template <class Engine>
    static Services original(VornAssetSource& assets, const VornFontFormat* font, Engine& audio,
                             std::function<std::uint64_t()> clock, bool digital, VornSceneArchive archive);

    // The frame to show now, if any.
    std::optional<IndexedFrame> update();
    // The host showed the frame `frame`; throws std::logic_error "Stale
    // cutscene presentation" for a frame other than the last published one,
    // an empty token or a retired flow.
    void presented(const FrameToken& frame);
    // Queues a key (a dialog key's code, 27 for a cancel) for the script when
    // `frame` is the input frame. Never returns a frame.
    std::optional<IndexedFrame> handle(const InputAction& action, const FrameToken& frame);
    InputContext inputContext(const FrameToken& frame) const;
    // When the loop should call again; nothing while waiting for a key only.
    std::optional<std::uint64_t> nextPresentationDeadline();
    // Whether a requested quit may end the cutscene now.
    bool controlQuitReady();
    VornCutscene::Context context(std::uint64_t ns);

    bool done() const noexcept { return done_; }
    // The script's quit gate: a requested quit waits for controlQuitReady.
    bool controlQuit() const noexcept { return script_.controlQuit; }
    bool retired() const noexcept { return retired_; }
    // The host retires the flow when the frame loop ends; afterwards
    // `presented` fails and every other entry point does nothing.
    void retire() noexcept { retired_ = true; }
    const IndexedFrame& publishedFrame() const noexcept { return published_; }
    FrameToken publishedToken() const { return published_.sealed; }
    FrameToken inputFrame() const { return input_; }
    // The host makes a presented frame the one whose input the flow takes.
    void setInputFrame(FrameToken frame) { input_ = std::move(frame); }

    // Time on the BIOS-tick clock and the 70 Hz presentation grid; each
    // throws std::overflow_error "Presentation clock exhausted" past 64 bits.
    static std::uint64_t ticksAt(std::uint64_t ns);
    static std::uint64_t timeOfTick(std::uint64_t tick);
    // The first 70 Hz boundary strictly after `ns`; the grid restarts at
    // every whole second.
    static std::uint64_t nextFrameBoundary(std::uint64_t ns);

private:
    using Segment = VornCutscene::Segment;

    const Segment& segment() const { return script_.segments[index_]; }
    bool inSegment() const noexcept { return index_ < script_.segments.size(); }
    std::uint64_t now() const { return services_.clock(); }

    void begin();
    void compose();
    void publish();
    void next();
    bool poll();
    void trace(const char* label);
    std::optional<IndexedFrame> stepEnd(const VornCutscene::Context& c, std::uint64_t t);
    void showExit(std::uint64_t t);

    // Instruction execution (cutscene_instructions.cpp).
    void execute(const VornCutscene::Instructions& list, bool defer);
    void run(const VornCutscene::Instruction& instruction, bool defer);
    void drawSprite(const VornCutscene::Sprite& sprite);
    void drawText(const VornCutscene::Text& text);
    const IndexedFrame& page(const std::string& name) const;

    VornCutscene script_;
    Services services_;

    std::uint64_t index_ = 0;
    std::uint32_t steps_ = 0;
    std::uint32_t level_ = 128;
    std::uint32_t fadeAccumulator_ = 0;
    std::uint32_t stepDelay_ = 0;
    std::uint64_t startTick_ = 0;
    std::uint64_t deadline_ = 0;
    std::uint64_t periodicTick_ = 0;
    std::uint32_t textState_ = 0;

    bool done_ = false;
    bool retired_ = false;
    bool flipped_ = false;        // the published frame was presented
    bool exitDone_ = false;
    bool fadeGate_ = false;       // the fade runs now
    bool fadePending_ = false;    // the fade runs once the step's wait allows
    bool audioSent_ = false;      // the deferred audio of this frame was performed
    bool polled_ = false;         // input was polled for this step
    bool pending_ = false;        // a published frame awaits its presentation
    bool keySeen_ = false;
    bool periodicFlip_ = false;   // the frame shown next came from a periodic step
    bool stepEndRan_ = false;

    std::deque<std::uint32_t> keys_;
    IndexedFrame working_{kWidth, kHeight};
    IndexedFrame published_;
    std::array<std::uint8_t, IndexedFrame::kPaletteBytes> basePalette_{};
    std::map<std::string, IndexedFrame> pages_;
    std::map<std::string, std::vector<std::uint8_t>> compressed_;
    std::vector<VornCutscene::Audio> deferred_;
    FrameToken input_;
};

template <class Engine>
VornCutsceneFlow::Services VornCutsceneFlow::original(VornAssetSource& assets, const VornFontFormat* font,
                                                      Engine& audio, std::function<std::uint64_t()> clock,
                                                      bool digital, VornSceneArchive archive) {
    using Retained = decltype(audio.retainDigital(std::string(), archive));
    const auto current = std::make_shared<VornSceneArchive>(archive);
    const auto retained = std::make_shared<std::map<std::string, Retained>>();
    Services services;
    services.clock = std::move(clock);
    services.read = [&assets, current](const std::string& name) {
        return assets.readArchiveResource(name, *current);
    };
    services.prepare = [&assets, current](const std::string& name) {
        try {
            assets.spriteFrameCount(name, *current);
        } catch (const std::exception& e) {
            throw std::runtime_error("Cutscene sprite " + name + ": " + e.what());
        }
    };
    services.selectArchive = [current](VornSceneArchive next) { *current = next; };
    services.drawSprite = [&assets, current](IndexedFrame& frame, const VornCutscene::Sprite& sprite) {
        assets.drawDialogSprite(frame, sprite.name.c_str(), sprite.frame, sprite.x, sprite.y, *current,
                                sprite.scale, sprite.flags);
    };
    services.audio = [&audio, current, retained, digital](const VornCutscene::Audio& a, std::uint64_t t) {
        switch (a.kind) {
        case VornCutscene::Audio::song:
            audio.requestSong(a.name, *current, 0, t);
            audio.advance(t);
            break;
        case VornCutscene::Audio::fadeSong: audio.fadeSong(a.value, t); break;
        case VornCutscene::Audio::effect: audio.effect(a.value, t); break;
        case VornCutscene::Audio::retainDigital:
            if (digital) (*retained)[a.name] = audio.retainDigital(a.name, *current);
            break;
        case VornCutscene::Audio::startDigital:
            if (digital) audio.startDigital(retained->at(a.name), t);
            break;
        case VornCutscene::Audio::stopDigital:
            audio.stopDigital(t);
            retained->clear();
            break;
        case VornCutscene::Audio::mixer: audio.mixer(a.value, t); break;
        default: break;
        }
    };
    services.speechBusy = [&audio, digital](std::uint64_t t) { return digital && audio.digitalBusy(t); };
    services.songFading = [&audio](std::uint64_t t) { return audio.songFading(t); };
    services.speechDeadline = [&audio, digital](std::uint64_t t) -> std::optional<std::uint64_t> {
        if (!digital) return std::nullopt;
        return audio.digitalDeadline(t);
    };
    services.font = font;
    return services;
}

}  // namespace kestrin
