// The cutscene player's clock, stepping, presentation, fade and key handling.
// Each step cycles: composed (working frame drawn, deadline set) ->
// published at the deadline -> presented (flipped) -> evaluated by update
// (waiting, periodic frames, fading) -> next step, exit frame or next
// segment. The instructions themselves are in cutscene_instructions.cpp.
#include "front/cutscene_flow.h"

#include <algorithm>
#include <utility>

#include "audio/audio.h"
#include "input/presentation_clock.h"

namespace kestrin {
namespace {

constexpr std::uint64_t kSecond = 1'000'000'000;
// Fade levels run from 0 to this value. `publish` multiplies by the level and shifts right by 7,
// so 128 leaves a 6-bit colour unchanged.
constexpr std::uint32_t kFullLevel = 128;
constexpr std::uint32_t kEscape = 27;

using Input = VornCutscene::Segment::Input;
using Reset = VornCutscene::Segment::Reset;

}  // namespace

std::uint64_t VornCutsceneFlow::ticksAt(std::uint64_t ns) { return PresentationClock::tickAt(ns); }

std::uint64_t VornCutsceneFlow::timeOfTick(std::uint64_t tick) { return PresentationClock::startOfTick(tick); }

// Gives the first boundary strictly after `ns` on a 70 Hz grid that starts afresh at each whole
// second. Taking the seconds off first keeps the multiplication by 70 small, and adding 69 rounds
// the division up. For `ns` 0, k is 0 and the result 14285715; for 14285715, k is 1 and the result
// 28571429. With k 69 the boundary is exactly the next second.
std::uint64_t VornCutsceneFlow::nextFrameBoundary(std::uint64_t ns) {
    const std::uint64_t second = (ns / kSecond) * kSecond;
    const std::uint64_t k = ((ns - second) * 70) / kSecond;
    return PresentationClock::checkedAdd(second, ((k + 1) * kSecond + 69) / 70);
}

// `trace`, `songFading`, `speechDeadline` and `initialFrame` may be absent and are tested before
// use; the providers checked here are called without a test.
VornCutsceneFlow::VornCutsceneFlow(VornCutscene script, Services services)
    : script_(std::move(script)), services_(std::move(services)) {
    if (script_.segments.empty() || !services_.clock || !services_.read || !services_.drawSprite ||
        !services_.audio || !services_.speechBusy) {
        throw std::invalid_argument("Missing cutscene presentation providers");
    }
    if (services_.initialFrame) {
        // The instructions work on exactly 64,000 pixels.
        const IndexedFrame& initial = *services_.initialFrame;
        if (!initial.valid() || initial.width != kWidth || initial.height != kHeight) {
            throw std::invalid_argument("Invalid cutscene initial frame");
        }
        working_ = initial;
        basePalette_ = initial.palette;
    }
    // `begin` composes the first step and `publish` seals it at once, without waiting for its
    // deadline, so a frame can be presented as soon as the constructor returns.
    begin();
    publish();
}

// `segmentTicks` counts from `startTick_`, which the segment's reset mode may move at every step
// or every shown frame, so it is not always the time since the segment began.
VornCutscene::Context VornCutsceneFlow::context(std::uint64_t ns) {
    VornCutscene::Context c;
    c.step = steps_;
    c.ticks = ticksAt(ns);
    c.segmentTicks = c.ticks - startTick_;
    c.cue = services_.speechBusy(ns);
    c.secondCue = inSegment() && segment().secondCue && services_.songFading && services_.songFading(ns);
    return c;
}

void VornCutsceneFlow::trace(const char* label) {
    if (!services_.trace) return;
    const std::uint64_t t = now();
    services_.trace(Trace{label, inSegment() ? segment().name : std::string(), steps_, t, ticksAt(t), startTick_});
}

// Enters the first segment at or after `index_` that has a generator, or ends the cutscene if none
// is left. The per-segment flags are cleared before the entry instructions and the first compose
// run, since both work on the new segment's state.
void VornCutsceneFlow::begin() {
    const std::size_t count = script_.segments.size();
    while (index_ < count && !script_.segments[index_].generate) ++index_;
    if (index_ >= count) {
        index_ = count;
        done_ = true;
        return;
    }
    steps_ = 0;
    exitDone_ = fadeGate_ = fadePending_ = audioSent_ = false;
    deferred_.clear();
    keySeen_ = false;
    const Segment& s = segment();
    // Keys typed ahead survive only into a segment with the same non-zero input group as the one
    // just before it in the list. Otherwise a key left over from earlier would end this segment
    // unseen.
    if (s.input == Input::keyEnds &&
        (index_ == 0 || s.inputGroup == 0 || s.inputGroup != script_.segments[index_ - 1].inputGroup)) {
        keys_.clear();
    }
    input_.reset();
    // Set before `onEnter`, whose context already measures `segmentTicks` from it. With
    // `keepPrevious` the count runs on from the earlier segment.
    if (s.reset != Reset::keepPrevious) startTick_ = ticksAt(now());
    if (s.onEnter) s.onEnter(context(now()));
    execute(s.entry, false);
    // Loading done by the entry does not eat the first step's time.
    if (!s.keepStart && s.reset != Reset::keepPrevious) startTick_ = ticksAt(now());
    trace("entry reset");
    compose();
}

// Draws one step into the working frame and sets its delay and deadline. The `eachStep` reset
// comes before the context is taken, so the generator sees `segmentTicks` 0.
void VornCutsceneFlow::compose() {
    const Segment& s = segment();
    const std::uint64_t t = now();
    if (s.reset == Reset::eachStep) startTick_ = ticksAt(t);
    trace("compose");
    const VornCutscene::Context c = context(t);
    deferred_.clear();
    audioSent_ = periodicFlip_ = stepEndRan_ = false;
    if (!s.generate) throw std::bad_function_call();
    execute(s.generate(c), !s.immediateAudio);
    stepDelay_ = s.delayFor ? s.delayFor(c) : s.delay;
    // A fading segment shows its first step at level 0; `update` raises the level after that frame
    // has been flipped.
    if (steps_ == 0 && s.fadeStep != 0) level_ = 0;
    const std::uint64_t drawn = now();
    deadline_ = nextFrameBoundary(drawn);
    // A timed step is shown at its scheduled tick, not at the first boundary
    // after drawing.
    if (s.timed) deadline_ = nextFrameBoundary(std::max(drawn, timeOfTick(startTick_ + stepDelay_)));
    flipped_ = polled_ = pending_ = false;
}

// Makes the working frame, with its palette scaled to the fade level, the one frame `presented`
// accepts; tokens of earlier frames become stale. A palette byte of 252 is 63 in 6 bits; at level
// 64 that gives 63 * 64 >> 7 = 31, stored as 124. `basePalette_` stays unscaled, so fade steps do
// not add up rounding errors.
void VornCutsceneFlow::publish() {
    published_ = working_;
    // 6-bit VGA values scaled by level / 128, back to 8 bits.
    for (std::size_t i = 0; i < basePalette_.size(); ++i) {
        const std::uint32_t vga = (basePalette_[i] >> 2) & 63u;
        published_.palette[i] = static_cast<std::uint8_t>(((vga * level_) >> 7) * 4);
    }
    published_.sealed.reset();
    published_.seal();
    flipped_ = false;
    pending_ = true;
}

// Returns a frame only when a new one has to be shown. Fade frames come first, then a composed
// frame that has reached its deadline; the step itself is judged only after its frame was flipped.
std::optional<IndexedFrame> VornCutsceneFlow::update() {
    if (done_ || retired_) return std::nullopt;
    const std::uint64_t t = now();
    // One fade frame per flip: `presented` sets the next deadline and closes the gate after the
    // full-level frame. A `fadeStep` of 16 gives levels 16, 32 and so on to 128, eight frames in
    // all.
    if (fadeGate_) {
        if (!flipped_ || t < deadline_) return std::nullopt;
        fadeAccumulator_ = std::min(fadeAccumulator_ + segment().fadeStep, kFullLevel);
        level_ = fadeAccumulator_;
        publish();
        return published_;
    }
    if (!flipped_) {
        if (pending_ || t < deadline_) return std::nullopt;
        publish();
        return published_;
    }

    const Segment& s = segment();
    VornCutscene::Context c = context(t);
    // A timed step never waits here, because its delay is already in the deadline. A step with
    // `waitCue` also stops waiting as soon as the cue falls silent, even before its delay is over.
    const bool waiting = !(s.timed || c.segmentTicks >= stepDelay_ || (s.waitCue && !c.cue) ||
                           (s.input == Input::keyCutsWaits && keySeen_));
    // Once a key has run the exit, the step goes on consuming keys until it
    // ends, so that a second key cannot reach the next segment.
    const bool keysEveryUpdate = s.input == Input::keyEnds || s.input == Input::keyCutsWaits ||
                                 (s.input == Input::exitOnKey && exitDone_);
    // Other input modes take at most one key per step, and `lateInput` puts that off until the
    // wait is over. When `poll` returns true it has changed the segment or shown the exit, so `s`
    // and `c` no longer apply.
    if (!(polled_ && !keysEveryUpdate) && !(waiting && s.lateInput)) {
        polled_ = true;
        if (poll()) return std::nullopt;
    }
    // The fade starts when the first step's wait is over, or straight away when `fadeStart` is 1.
    if (fadePending_ && (!waiting || s.fadeStart == 1)) {
        fadeGate_ = true;
        fadePending_ = false;
        deadline_ = nextFrameBoundary(t);
        return std::nullopt;
    }
    if (!audioSent_) {
        for (const VornCutscene::Audio& held : deferred_) services_.audio(held, t);
        audioSent_ = true;
    }

    // Taken again because the audio just sent can change what `speechBusy` reports, and `stepEnd`
    // decides by that cue.
    c = context(t);
    const bool periodicDue =
        s.periodic && s.interval != 0 && c.ticks - periodicTick_ >= std::uint64_t{s.interval};
    bool end = false;
    if (s.input != Input::keyEnds) {
        if (!waiting) {
            end = true;
        } else if (!periodicDue) {
            // `waiting` was worked out before `poll`, so a key taken in this same update has to be
            // looked at here.
            if (!(s.input == Input::keyCutsWaits && keySeen_)) return std::nullopt;
            end = true;
        }
    } else {
        // With a step count the segment stands still until a key comes, and the delay must still
        // run out after it. With `steps` 0 it goes on stepping without a key.
        if (!keySeen_ && s.steps != 0) return std::nullopt;  // holds for a key
        if (waiting && !periodicDue) return std::nullopt;
        end = !waiting;
    }
    if (end) return stepEnd(c, t);

    // A periodic frame redraws within the same step: `steps_`, `stepDelay_` and `startTick_` stay,
    // and `periodicFlip_` makes `presented` skip its timing and callback work.
    periodicTick_ = c.ticks;
    execute(s.periodic(c), false);
    periodicFlip_ = true;
    flipped_ = pending_ = false;
    deadline_ = nextFrameBoundary(t);
    return std::nullopt;
}

std::optional<IndexedFrame> VornCutsceneFlow::stepEnd(const VornCutscene::Context& c, std::uint64_t t) {
    const Segment& s = segment();
    // `stepEnd` runs a second time for the same step after an exit frame; the flag keeps `finish`
    // to one run per composed step.
    if (!stepEndRan_) {
        stepEndRan_ = true;
        if (s.finish) execute(s.finish(c), false);
    }
    if (exitDone_) {
        next();
        return std::nullopt;
    }
    // `until`, when given, replaces the cue test. With `steps` 3, `steps_` 1 goes on (2 < 3) and 2
    // ends the segment (3 < 3 fails); the widening keeps the addition from wrapping.
    const bool goesOn = (s.input != Input::keyEnds || !keySeen_) &&
                        (s.steps == 0 || std::uint64_t{steps_} + 1 < s.steps) &&
                        (s.tickLimit == 0 || c.segmentTicks < s.tickLimit) &&
                        (s.until ? !s.until(c) : (!s.waitCue || c.cue));
    if (goesOn) {
        ++steps_;
        compose();
    } else if (!s.exit.empty()) {
        execute(s.exit, false);
        showExit(t);
    } else {
        next();
    }
    return std::nullopt;
}

// The exit frame is shown and waited on like a step; the next step end moves on.
void VornCutsceneFlow::showExit(std::uint64_t t) {
    // No new delay is set. `stepDelay_` still applies, so an exit brought on early by a key stays
    // up for what is left of the step's wait.
    exitDone_ = true;
    flipped_ = pending_ = false;
    input_.reset();
    deadline_ = nextFrameBoundary(t);
}

// Accepts only the last published token and ignores a repeated report of the same frame. Fade
// frames return before the `eachShown` reset, so the step's time counts from its first flip, not
// from the end of the fade.
void VornCutsceneFlow::presented(const FrameToken& frame) {
    if (retired_ || !frame || frame != published_.sealed) throw std::logic_error("Stale cutscene presentation");
    if (!pending_ || flipped_) return;
    flipped_ = true;
    trace("flip");
    if (!inSegment()) return;
    const std::uint64_t t = now();
    if (periodicFlip_) {
        periodicFlip_ = false;
        return;
    }
    const Segment& s = segment();
    if (fadeGate_) {
        if (fadeAccumulator_ >= kFullLevel) fadeGate_ = false;
        deadline_ = nextFrameBoundary(t);
        return;
    }
    if (s.reset == Reset::eachShown) {
        startTick_ = ticksAt(t);
        trace("flip reset");
    }
    if (exitDone_) return;
    if (s.onPresented) s.onPresented(context(t));
    if (exitDone_) return;
    if (steps_ == 0 && s.fadeStep != 0) {
        fadeAccumulator_ = 0;
        // With `exitOnKey` the fade runs before any key is polled; the other modes leave it
        // pending for `update` to start.
        fadeGate_ = s.input == Input::exitOnKey;
        fadePending_ = !fadeGate_;
        deadline_ = nextFrameBoundary(t);
    }
}

void VornCutsceneFlow::next() {
    const std::size_t count = script_.segments.size();
    ++index_;
    if (index_ >= count) {
        index_ = count;
        done_ = true;
        keys_.clear();
        input_.reset();
        trace("done");
        return;
    }
    while (index_ < count && index_ < script_.trailingAt && !script_.segments[index_].generate) ++index_;
    if (index_ == script_.trailingAt) execute(script_.trailing, false);
    begin();
}

// Takes at most one key from the queue. True means the segment or its exit frame has replaced the
// current step and the caller must stop; `queued` segments leave their keys untouched.
bool VornCutsceneFlow::poll() {
    const Segment& s = segment();
    if (keys_.empty() || s.input == Input::none || s.input == Input::queued) return false;
    const std::uint32_t key = keys_.front();
    keys_.pop_front();
    switch (s.input) {
    case Input::keyEnds:
    case Input::keyCutsWaits: keySeen_ = key != 0; return false;
    case Input::escape:
        // Escape jumps straight to the trailing segments through `begin`, so `script_.trailing` is
        // not executed on this path. Within the trailing segments the key is used up without
        // effect.
        if (key != kEscape || index_ >= script_.trailingAt) return false;
        trace("escape");
        index_ = script_.trailingAt;
        begin();
        return true;
    case Input::exitOnKey:
        if (exitDone_) {
            keys_.clear();  // every key pressed before the step ends is ignored
            return false;
        }
        execute(s.exit, false);
        // Sounds held for the step that was cut short are dropped, not played over the exit frame.
        deferred_.clear();
        showExit(now());
        return true;
    default: return false;
    }
}

// Only queues the key; it takes effect when `update` next polls. `done_` is tested before
// `segment()`, as `index_` is then past the last segment.
std::optional<IndexedFrame> VornCutsceneFlow::handle(const InputAction& action, const FrameToken& frame) {
    if (retired_ || !frame || frame != input_ || done_ || segment().input == Input::none) return std::nullopt;
    if (const auto* key = std::get_if<DialogKeyAction>(&action)) {
        keys_.push_back(key->key);
    } else if (std::holds_alternative<CancelInteractionAction>(action)) {
        keys_.push_back(kEscape);
    }
    return std::nullopt;
}

InputContext VornCutsceneFlow::inputContext(const FrameToken& frame) const {
    InputContext context;
    context.generation = 1;
    context.generationChecked = true;
    context.acceptsInput = !retired_ && frame && frame == input_ && !done_;
    auto dialog = std::make_shared<DialogInput>();
    dialog->anyKey = true;
    dialog->anyClick = true;
    // Without it the platform turns every key into an acknowledgement, which
    // `handle` does not take: no key would reach the script.
    dialog->rawKeys = true;
    context.dialog = std::move(dialog);
    context.hideCursor = true;
    context.memberCount = 6;
    // The 2 added to `index_` keeps an ungrouped segment's generation apart from the 1 used for
    // other input modes: segment 0 gets 2.
    if (!done_ && segment().input == Input::keyEnds) {
        // Segments of one input group share one context, so their keys carry over.
        context.generation = segment().inputGroup != 0 ? segment().inputGroup : index_ + 2;
        context.generationChecked = false;
    }
    return context;
}

// Tells when `update` next has something to do. An empty result means that only a key can move the
// cutscene on, or that it is over; the current time means it is due now.
std::optional<std::uint64_t> VornCutsceneFlow::nextPresentationDeadline() {
    if (done_ || retired_) return std::nullopt;
    const std::uint64_t t = now();
    const VornCutscene::Context c = context(t);
    const Segment& s = segment();
    if (!flipped_ || fadeGate_) return deadline_;
    if (fadePending_ && s.fadeStart == 1) return t;
    if (s.input == Input::keyCutsWaits && !keys_.empty()) return t;
    if (s.input == Input::keyEnds && s.steps != 0 && !keySeen_ && keys_.empty()) return std::nullopt;
    if (!s.timed && c.segmentTicks < stepDelay_ && (!s.waitCue || c.cue)) {
        // The earliest of the delay's end, the next periodic frame and the end of the speech,
        // since each can change what `update` does.
        std::uint64_t due = timeOfTick(startTick_ + stepDelay_);
        if (s.periodic && s.interval != 0) due = std::min(due, timeOfTick(periodicTick_ + s.interval));
        if (s.waitCue && services_.speechDeadline) {
            if (const std::optional<std::uint64_t> end = services_.speechDeadline(t)) due = std::min(due, *end);
        }
        return due;
    }
    return t;
}

// Without `quitAllowed`, a `keyEnds` segment permits it once the step's delay has passed, other
// modes only between the flip and the step's first poll.
bool VornCutsceneFlow::controlQuitReady() {
    if (done_ || retired_ || !flipped_ || fadeGate_ || segment().input == Input::queued) return false;
    const Segment& s = segment();
    if (s.quitAllowed) return true;
    if (s.input == Input::keyEnds) return context(now()).segmentTicks >= stepDelay_;
    return !polled_;
}

// The installed game's services are built over the real engine.
template VornCutsceneFlow::Services VornCutsceneFlow::original<VornAudio>(VornAssetSource&, const VornFontFormat*,
                                                                           VornAudio&, std::function<std::uint64_t()>,
                                                                           bool, VornSceneArchive);

}  // namespace kestrin
