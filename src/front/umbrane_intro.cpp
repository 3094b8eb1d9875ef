// The second-side intro: the two logos, the pyramid approach and zoom, the
// room with its five speeches, the crystal ball in which the queen, the lord
// figure, Vavaru and Tolvaren appear, the orb's flight, the end title, "seen
// point" and the world reveal. A repeated showing plays the logos and then
// goes straight to "seen point". All hooks share one mutable state record,
// read-only copies of the data and the caption records, and one presentation
// random source; the builder keeps nothing once it returns.
#include <algorithm>
#include <memory>
#include <stdexcept>

#include "front/cutscene_build.h"
#include "front/cutscene_data.h"
#include "front/cutscene_script.h"
#include "front/presentation_random.h"
#include "ui/dialog_format.h"

namespace kestrin {

namespace {

using Context = VornCutscene::Context;
using Instructions = VornCutscene::Instructions;
using Segment = VornCutscene::Segment;
using Audio = VornCutscene::Audio;
using Generator = VornCutscene::Generator;

// The scenes hand these counters on to one another, and several mean something different in each
// scene. An onEnter hook therefore has to clear what its scene reads, or the scene starts from the
// value the previous one left behind. The logos come first and rely on the initial zeros.
struct UmbraneState {
    std::uint32_t animFrame = 0;
    // Used as a merge offset in two directions: the pyramid approach raises it from 0 to 200, and
    // the room starts it at 320 and lowers it to 0.
    std::uint32_t scrollOffset = 0;
    // Measured once, after the first presented step of the pyramid approach, and used again at
    // double size for the room's pan. The room therefore depends on the approach having run before
    // it.
    std::uint32_t scrollStride = 1;
    // Column of the ball path tables, kept within 0 to 31 by ballScene. Scenes that do not reset
    // it carry the ball's movement on from where the previous scene stopped.
    std::uint32_t ballFrame = 0;
    std::uint32_t sequenceIndex = 0;
    std::uint32_t frameIndex = 0;
    std::uint32_t stepCounter = 0;
    // Counts the clips a scene has started itself, which is how a generator knows the next one and
    // how most until conditions know the last one has begun. Clips started by a segment's entry
    // list are not counted.
    std::uint32_t voiceCount = 0;
    std::uint32_t typed = 0;  // 0: the typewriter is idle or the caption finished
    std::uint64_t typedTick = 0;
    std::uint64_t roomStartTick = 0;
    // Tells a caption that has yet to begin at position 0 from one that has finished, since both
    // have `typed` at 0.
    bool typeStart = false;
    bool panDone = false;
    std::string captionRecord;
    std::string shown;
};

// Everything the hooks share; each hook keeps its own pointer to it.
struct UmbraneShared {
    // The two flags are not opposites. Device 2 without Russian gives speech and no captions,
    // device 2 with Russian gives both, and device 1 or 0 gives captions without speech.
    UmbraneShared(const VornCutsceneData& source, const VornCutsceneData::Captions& records, VornWallClock clock)
        : data(source),
          captions(records),
          random(std::move(clock), source.ending.randomSeed),
          speechAvailable(source.digitalDevice > 1),
          captionsShown(source.digitalDevice <= 1 || source.russian) {}

    const VornCutsceneData data;
    const VornCutsceneData::Captions captions;
    VornPresentationRandom random;
    const bool speechAvailable;
    const bool captionsShown;
    // The builder gives the script this same pointer, so what the hooks record while the intro
    // runs can be read through the script.
    std::shared_ptr<VornCutscene::Observations> observations = std::make_shared<VornCutscene::Observations>();
    UmbraneState state;

    const std::string& name(std::uint32_t resource) const { return data.umbrane.names.at(resource); }

    Audio start(std::uint32_t resource) const { return vornCutsceneAudio(Audio::startDigital, name(resource)); }
    Audio retain(std::uint32_t resource) const { return vornCutsceneAudio(Audio::retainDigital, name(resource)); }

    VornCutscene::Sprite sprite(std::uint32_t resource, std::uint32_t frame, std::int32_t x, std::int32_t y,
                                std::uint32_t flags = 0, std::int32_t scale = 0) const {
        return vornCutsceneSprite(name(resource), frame, x, y, flags, scale);
    }

    // No voice clip plays and the typewriter is not typing.
    bool idle(const Context& context) const { return !context.cue && state.typed == 0; }

    // Restarts the typewriter on caption record `record` at position `seed`.
    void showCaption(std::uint32_t record, std::uint32_t seed, const Context& context) {
        // A seed must lie inside the record. This also rejects an empty record, since even seed 0
        // fails against size 0, and so the `% length` in captionOverlay cannot divide by zero once
        // a caption is set.
        state.captionRecord = captions.record(record, 1000);
        if (seed >= state.captionRecord.size()) throw std::runtime_error("Invalid Umbrane caption seed");
        // With captions off the position stays 0, so idle() depends on the voice clip alone and a
        // spoken scene does not wait for text that is not being typed.
        state.typed = captionsShown ? seed : 0;
        // Seed 0 would look like a finished caption, so this flag asks captionOverlay to type the
        // first character. A seed above 0 needs no flag because the position itself shows that
        // typing is under way.
        state.typeStart = !speechAvailable && seed == 0 && !data.russian;
        state.typedTick = context.ticks;
        state.shown.clear();
        observations->captionRecords.push_back(record);
    }

    // Types at most one character per two ticks and draws the caption box
    // with the last 40 typed characters.
    void captionOverlay(Instructions& list, const Context& context) {
        // With speech and no Russian there is no box. With Russian the box goes away once the
        // caption has finished, while the silent version goes on drawing the box, even around
        // empty text.
        if (speechAvailable && !data.russian) return;
        if (data.russian && state.typed == 0) return;
        const std::uint64_t t = context.ticks;
        // The first test keeps the unsigned subtraction from wrapping if the tick is behind. Late
        // calls do not catch up: after a gap of 50 ticks one character is typed, not 25, so
        // segments that do not call the overlay simply pause the typing.
        const bool due = t >= state.typedTick && t - state.typedTick >= 2;
        const auto length = std::uint32_t(state.captionRecord.size());
        if (state.typed == 0) {
            if (state.typeStart && due) advance(t, 1 % length);
        } else if (due) {
            // The position wraps to 0 at the end of the record, and that is what idle() waits for.
            // With a length of 5 it goes 1, 2, 3, 4, 0, and the step to 0 also empties the shown
            // text.
            advance(t, (state.typed + 1) % length);
        }
        // The box has to come before the text in the list so that the text is drawn over it.
        list.push_back(sprite(2, 0, 36, 189));
        list.push_back(vornCutsceneFullText(state.shown));
    }

    // Moves the typewriter to position `typed`, rebuilds the visible text and restarts the
    // two-tick wait. The tick is recorded for the final wrap to 0 as well, so a finished caption
    // leaves one entry more than the characters it typed.
    void advance(std::uint64_t t, std::uint32_t typed) {
        state.typedTick = t;
        state.typeStart = false;
        state.typed = typed;
        // Keeps a sliding window of 40 characters. At position 57 it starts at 17 and shows
        // characters 17 to 56; up to position 40 it starts at 0 and the text just grows.
        const std::uint32_t from = typed > 40 ? typed - 40 : 0;
        state.shown = vornDialogFormat(data.captionFormat, {state.captionRecord.substr(from, typed - from)});
        observations->captionTicks.push_back(t);
    }

    // The crystal ball: the room, the ball's glow, the stand and the hand
    // (rubbing or resting) at frame `ballFrame`, which then advances.
    Instructions ballScene(bool rub) {
        const std::uint32_t c = state.ballFrame;
        // The mask brings 31 back to 0. A rubbing segment of 32 steps is thus one full turn: if it
        // starts at 0, the next scene starts at 0 as well.
        state.ballFrame = (c + 1) & 31;
        const auto& path = data.umbrane.ballPath;
        Instructions list{VornCutscene::Restore{"ball"}};
        // Column 0 has no picture of its own in resource 30, so column 1 uses frame 0 and column
        // 31 uses frame 30. Without the test, `c - 1` would wrap to a huge frame number at column
        // 0.
        if (c != 0) list.push_back(sprite(30, c - 1, 0, 0));
        list.push_back(sprite(37, 5, path[2][c], path[3][c], 2048));
        list.push_back(sprite(37, 6, 149, 184));
        list.push_back(sprite(31, std::uint32_t(path[1][c]), 139, path[0][c], 2048));
        // Rubbing and resting use the same hand frames, `c % 5`, and differ only in the rows that
        // give the position: 6 and 7 for rubbing, 4 and 5 for resting.
        if (rub) {
            list.push_back(sprite(37, c % 5, path[6][c], path[7][c], 2048));
        } else {
            list.push_back(sprite(37, c % 5, path[4][c], path[5][c], 2048));
        }
        return list;
    }

    // A random face or figure frame from low to high, recorded in `seen`.
    std::uint32_t randomFrame(std::uint32_t high, std::vector<std::uint32_t>& seen) {
        const std::uint32_t frame = random.range(0, high);
        // Records drawn frames only. Fixed choices, such as frame 0 for a silent figure, do not
        // pass through here and so are missing from the observations.
        seen.push_back(frame);
        return frame;
    }
};

// The cue of a cue table whose step equals `step`: the first in table order.
const VornCutsceneData::Umbrane::Cue* umbraneCueAt(const auto& cues, std::uint32_t step) {
    // If two cues share a step, the later one in the table has no effect. The callers turn the
    // null result into event 0, which matches none of their cases.
    for (const auto& cue : cues) {
        if (cue.step == step) return &cue;
    }
    return nullptr;
}

// A figure coming into view in the ball (effect frames forward) or vanishing
// (backward).
struct UmbraneFizzle {
    // One record serves both fizzleIn and fizzleOut, and each reads only the fields marked for its
    // direction, besides the figure and the voice.
    std::uint32_t figure = 0;
    // Only fizzleOut tests for 0. fizzleIn starts the voice at voiceStep without a test, so a
    // figure coming into view must be given a voice.
    std::uint32_t voice = 0;  // 0: none
    std::uint32_t voiceStep = 0;      // coming in: the step whose frame starts the voice
    bool effectAfterVoice = false;    // coming in: effect 0 after the voice
    bool randomFigure = false;        // vanishing: the figure's frame is drawn at random (0..3)
    bool overlay = true;              // vanishing: the caption overlay is drawn
};

}  // namespace

VornCutscene VornCutscene::umbrane(const VornCutsceneData& data, const VornCutsceneData::Captions& captions,
                                   VornWallClock clock, UmbranePath path) {
    auto shared = std::make_shared<UmbraneShared>(data, captions, std::move(clock));
    VornCutscene script;
    script.observations = shared->observations;
    // For use while building. A hook must not capture this raw pointer, because after the builder
    // returns only the hooks' own shared pointers keep the record alive.
    const UmbraneShared* const s = shared.get();

    // Every hook below captures `shared` by value so that it owns the state.
    const auto appendSegment = [&script](std::string name, Instructions entry, Generator generate,
                                         std::uint32_t steps, std::uint32_t delay) -> Segment& {
        // Each caller finishes with the returned reference before it appends another segment,
        // because adding to the container may move the earlier segments. Keep to that when new
        // segments are put between existing ones.
        Segment& segment = script.segments.emplace_back();
        segment.name = std::move(name);
        segment.entry = std::move(entry);
        segment.generate = std::move(generate);
        segment.steps = steps;
        segment.delay = delay;
        segment.immediateAudio = true;
        return segment;
    };
    const auto appendFade = [&appendSegment](std::string name, bool fadeIn, std::uint32_t rate,
                                             Instructions entry) -> Segment& {
        // The picture is stored last, after the caller's instructions, so the fade works on
        // whatever they leave behind. The publisher logo's fade-out relies on this: it reads the
        // new picture early, then restores the old one, and it is the old one that fades.
        entry.push_back(Store{"fade"});
        Generator generate = [fadeIn, rate](const Context& context) -> Instructions {
            // The 64-bit product cannot overflow, and the cap makes the fade end exactly on 128.
            // At rate 24 the steps give 0, 24, 48, 72, 96, 120 and then 144, which is cut to 128.
            // A fade-out uses the same values counted down from 128.
            const std::uint32_t level = std::min<std::uint64_t>(std::uint64_t(context.step) * rate, 128);
            return {Restore{"fade"}, Level{fadeIn ? level : 128 - level}};
        };
        // The count is 128 divided by the rate, rounded up, plus one for the step at level 0. Rate
        // 4 gives 33 steps, rate 8 gives 17 and rate 24 gives 7. A rate of 0 would divide by zero.
        Segment& segment =
            appendSegment(std::move(name), std::move(entry), std::move(generate), (rate + 127) / rate + 1, 0);
        segment.reset = Segment::Reset::segmentStart;
        segment.input = Segment::Input::queued;
        return segment;
    };
    const auto fixed = [](Instructions list) -> Generator {
        return [list](const Context&) { return list; };
    };
    // A generator of one list followed by the caption overlay.
    const auto withOverlay = [shared](Instructions list) -> Generator {
        // The list is copied on every call because the overlay appends to it; appending to the
        // captured list itself would pile up one more caption box with each step.
        return [shared, list](const Context& context) {
            Instructions out = list;
            shared->captionOverlay(out, context);
            return out;
        };
    };
    const auto audio = [](std::uint32_t kind, std::uint32_t value = 0) { return vornCutsceneAudio(kind, {}, value); };
    const auto prepare = [s](std::initializer_list<std::uint32_t> resources) {
        Instructions list;
        for (std::uint32_t r : resources) list.push_back(Prepare{s->name(r)});
        return list;
    };
    // Takes the first list by value, so callers can move a long entry list through it, while the
    // second list is copied and stays usable afterwards.
    const auto concat = [](Instructions first, const Instructions& second) {
        first.insert(first.end(), second.begin(), second.end());
        return first;
    };
    // The end condition of segments that merely wait for the current voice clip and caption to
    // finish.
    const Condition idle = [shared](const Context& context) { return shared->idle(context); };
    using R = Segment::Reset;
    using In = Segment::Input;

    // Developer logo.
    appendSegment("TLQ background",
                  concat({Archive{VornSceneArchive::ProgramUmbr}, Load{s->name(85)},
                          Archive{VornSceneArchive::ProgramIntro}, Load{s->name(86)}, Palette{s->name(0)},
                          Raw{s->name(10)}, Store{"tlq0"}, Raw{s->name(11)}, Store{"tlq1"}},
                         concat(prepare({3, 4, 5, 6}), {s->retain(7), s->retain(8), s->retain(9)})),
                  fixed({Merge{"tlq0", "tlq1", 0}, Level{0}}), 1, 0);
    appendFade("TLQ fade in", true, 4, {});
    appendSegment(
        "TLQ", {audio(Audio::effect, 1)},
        [shared](const Context& context) -> Instructions {
            UmbraneState& st = shared->state;
            // The sprite is listed before the cue is looked at, so a change of resource or frame
            // shows from the next step on.
            Instructions list{Merge{"tlq0", "tlq1", 0}, shared->sprite(3 + st.sequenceIndex, st.animFrame, 0, 0)};
            const auto* cue = umbraneCueAt(shared->data.umbrane.logoCues, context.step);
            const std::uint16_t event = cue ? cue->event : 0;
            if (event == 0xAB35) {
                list.push_back(shared->start(7));
            } else if (event == 0xAB3D) {
                list.push_back(shared->start(8));
            } else if (event == 0xAB2E) {
                // Moves on to the next logo animation: resource 3 is followed by 4, and so on,
                // each from its frame 0. The two sound events above change neither counter, so the
                // same frame is drawn once more on the following step.
                ++st.sequenceIndex;
                st.animFrame = 0;
            } else {
                ++st.animFrame;
            }
            return list;
        },
        55, 2)
        .immediateAudio = false;
    appendSegment(
        "TLQ tail", {},
        [shared](const Context& context) -> Instructions {
            // The frame comes straight from the step, so the 42 steps use frames 0 to 41 of
            // resource 6 and do not depend on the counters left by the logo's first part.
            Instructions list{Merge{"tlq0", "tlq1", 200}, shared->sprite(6, context.step, 0, 0)};
            const auto* cue = umbraneCueAt(shared->data.umbrane.logoTailCues, context.step);
            switch (cue ? cue->event : 0) {
            case 0xABB7: list.push_back(vornCutsceneAudio(Audio::effect, {}, 40)); break;
            case 0xABBB: list.push_back(vornCutsceneAudio(Audio::effect, {}, 0)); break;
            case 0xABBF: list.push_back(vornCutsceneAudio(Audio::effect, {}, 3)); break;
            case 0xABC3: list.push_back(shared->start(9)); break;
            case 0xABD2: list.push_back(vornCutsceneAudio(Audio::effect, {}, 2)); break;
            default: break;
            }
            return list;
        },
        42, 2)
        .immediateAudio = false;
    {
        Segment& hold = appendSegment("TLQ final hold", {}, fixed({}), 1, 10);
        hold.lateInput = true;
        hold.reset = R::keepPrevious;
    }

    // Publisher logo.
    appendFade("QMV fade out", false, 8,
               {audio(Audio::mixer, 95), Store{"tlq-final"}, Raw{s->name(12)}, Store{"qmv"}, Restore{"tlq-final"}});
    appendSegment("QMV", {}, fixed({Restore{"qmv"}, Level{0}}), 1, 0);
    // Any path other than notSeen counts as a repeated showing. It skips the whole block from the
    // pyramid to the orb title and fades the song instead of starting one.
    const bool whole = path == UmbranePath::notSeen;
    Instructions music;
    if (whole) {
        const bool alternate = data.musicDevice == 5 || data.musicDevice == 9;
        music.push_back(vornCutsceneAudio(Audio::song, s->name(alternate ? 84 : 83)));
    } else {
        music.push_back(audio(Audio::fadeSong, 0));
    }
    appendFade("QMV fade in", true, 4, std::move(music));
    {
        Segment& hold = appendSegment("QMV hold",
                                      concat({Raw{s->name(13)}, Store{"pyr0"}, Raw{s->name(14)}, Store{"pyr1"}},
                                             concat(prepare({15, 16, 17}), {s->retain(18), s->retain(19)})),
                                      fixed({Restore{"qmv"}}), 1, 60);
        hold.reset = R::segmentStart;
        hold.keepStart = true;
    }

    if (whole) {
        // Pyramid.
        appendFade("pyramid fade out", false, 8, {});
        Segment& approach = appendSegment(
            "pyramid approach", {},
            [shared](const Context&) -> Instructions {
                UmbraneState& st = shared->state;
                Instructions list{Merge{"pyr0", "pyr1", st.scrollOffset}, shared->sprite(15, 0, 0, 0)};
                // The glow changes every fourth step and runs in a cycle of 40 steps. Steps 0 to 3
                // give 0, for which the base frame is enough, steps 4 to 7 give frame 1, steps 36
                // to 39 give frame 9, and step 40 starts again at 0.
                const std::uint32_t glow = (st.stepCounter / 4) % 10;
                if (glow != 0) list.push_back(shared->sprite(15, glow, 0, 0));
                ++st.stepCounter;
                return list;
            },
            0, 1);
        approach.fadeStep = 4;
        approach.onPresented = [shared](const Context& context) {
            UmbraneState& st = shared->state;
            // The scroll speed is worked out from the time the first step took. The test for 0
            // keeps `segmentTicks - 1` from wrapping to a huge number.
            if (context.step == 0) {
                st.scrollStride = VornCutscene::stride(context.segmentTicks == 0 ? 0 : context.segmentTicks - 1);
                shared->observations->stride = st.scrollStride;
            }
            // The sum is made in 64 bits and capped, so any stride ends on 200 exactly: from 198
            // with stride 5 it would be 203 and becomes 200. The hold that follows draws offset
            // 200 itself, so its picture fits whatever the stride was.
            const std::uint64_t next = std::uint64_t(st.scrollOffset) + st.scrollStride;
            st.scrollOffset = std::uint32_t(std::min<std::uint64_t>(next, 200));
        };
        approach.until = [shared](const Context&) { return shared->state.scrollOffset > 199; };

        appendSegment("pyramid hold", {}, fixed({Merge{"pyr0", "pyr1", 200}, Store{"pyramid"}}), 1, 30).reset =
            R::eachShown;
        appendSegment(
            "pyramid zoom", {},
            [shared](const Context& context) -> Instructions {
                // The tables are read backwards, from column 14 at step 0 to column 0 at step 14,
                // and the column is also the scale, so the zoom finishes at scale 0. The cap keeps
                // a later step from wrapping below column 0.
                const std::uint32_t c = 14 - std::min<std::uint32_t>(context.step, 14);
                const auto& zoom = shared->data.umbrane.pyramidZoom;
                // The cast reads the table value as a signed 16-bit coordinate, so 65526 stands
                // for -10 and a part can begin beyond the edge.
                const auto y = std::int16_t(zoom[2][c]);
                Instructions list{Restore{"pyramid"},
                                  shared->sprite(16, 0, std::int16_t(zoom[0][c]), y, 0, std::int32_t(c)),
                                  shared->sprite(16, 1, std::int16_t(zoom[1][c]), y, 0, std::int32_t(c))};
                if (context.step == 12) list.push_back(vornCutsceneAudio(Audio::mixer, {}, 48));
                return list;
            },
            15, 2)
            .immediateAudio = false;

        // Storing "pyramid" again replaces the picture from the hold with the one the zoom ended
        // on, and the voice animation is drawn over that. The first clip is started here and the
        // second by the generator.
        Segment& voice = appendSegment(
            "pyramid voice", {Store{"pyramid"}, s->start(18)},
            [shared](const Context& context) -> Instructions {
                Instructions list{Restore{"pyramid"}, shared->sprite(17, context.step, 132, 62)};
                shared->captionOverlay(list, context);
                UmbraneState& st = shared->state;
                // The second clip waits until the first has stopped, and the count makes sure it
                // is started once, not again when it ends.
                if (st.voiceCount == 0 && !context.cue) {
                    st.voiceCount = 1;
                    list.push_back(shared->start(19));
                }
                return list;
            },
            19, 4);
        voice.onEnter = [shared](const Context& context) { shared->showCaption(0, 8, context); };
        // The interval equals the two ticks the typewriter waits between characters, which lets
        // the text move on between the slower animation steps. Without captions there is nothing
        // to type.
        if (shared->captionsShown) {
            voice.interval = 2;
            voice.periodic = withOverlay({});
        }
        Segment& voiceTail = appendSegment("pyramid voice tail", {}, withOverlay({}), 0, 0);
        voiceTail.input = In::queued;
        voiceTail.until = idle;

        // Room.
        appendFade("room transition", false, 4, {});
        const auto roomFigure = [shared](std::uint32_t frame) {
            const auto& room = shared->data.umbrane;
            // The place comes from sequenceIndex at the moment of the call, so a caller that also
            // advances the index must draw the figure first. The room tail draws frame 0 at the
            // place where the index was left.
            const std::uint32_t at = shared->state.sequenceIndex;
            return shared->sprite(23, frame, std::int16_t(room.roomFirst.at(at)), std::int16_t(room.roomSecond.at(at)),
                                  2048);
        };
        Segment& setup = appendSegment(
            "room setup",
            concat({Raw{s->name(20)}, Store{"room1"}, Raw{s->name(21)}, Store{"room0"}, Raw{s->name(22)},
                    Prepare{s->name(23)}},
                   {s->retain(24), s->retain(25), s->retain(26), s->retain(27), s->retain(28)}),
            [shared](const Context& context) -> Instructions {
                const auto& room = shared->data.umbrane;
                Instructions list{HorizontalMerge{"room0", "room1", 320},
                                  shared->sprite(23, 9, std::int16_t(room.roomFirst[0]),
                                                 std::int16_t(room.roomSecond[0]), 2048),
                                  Level{0}};
                shared->captionOverlay(list, context);
                return list;
            },
            1, 0);
        setup.keepStart = true;
        setup.onEnter = [shared](const Context& context) {
            UmbraneState& st = shared->state;
            // The pyramid left this at 200 and the voice count at 1. Without the new values the
            // pan would start part of the way along and the first speech would be passed over,
            // since the room starts clip 24 plus the count.
            st.scrollOffset = 320;
            st.panDone = false;
            st.roomStartTick = context.ticks;
            st.sequenceIndex = 0;
            st.frameIndex = 0;
            st.stepCounter = 0;
            st.voiceCount = 0;
            shared->showCaption(1, 25, context);
        };
        appendFade("room fade in", true, 4, {});
        appendSegment(
            "room", {},
            [shared, roomFigure](const Context& context) -> Instructions {
                UmbraneState& st = shared->state;
                Instructions list{HorizontalMerge{"room0", "room1", st.scrollOffset},
                                  roomFigure(shared->data.umbrane.roomFrames.at(st.frameIndex))};
                shared->captionOverlay(list, context);
                // The five speeches are clips 24 to 28. The first starts at once, even if a clip
                // is still playing; each later one waits until no clip plays. At a count of 5
                // nothing more is started.
                if (st.voiceCount <= 4 && (st.voiceCount == 0 || !context.cue)) {
                    list.push_back(shared->start(24 + st.voiceCount));
                    ++st.voiceCount;
                }
                // The figure moves on every third step: the counter goes 0, 1, 2 and then back to
                // 0. Places repeat after 10 moves and frames after 36, and the two effects sound
                // as the figure leaves places 5 and 0.
                if (st.stepCounter == 2) {
                    st.stepCounter = 0;
                    if (st.sequenceIndex == 5) list.push_back(vornCutsceneAudio(Audio::effect, {}, 7));
                    if (st.sequenceIndex == 0) list.push_back(vornCutsceneAudio(Audio::effect, {}, 8));
                    st.sequenceIndex = (st.sequenceIndex + 1) % 10;
                    st.frameIndex = (st.frameIndex + 1) % 36;
                } else {
                    ++st.stepCounter;
                }
                // Looks at the offset just used for drawing, before it is lowered. The pan
                // therefore counts as done only after offset 0 has been put into a list, not when
                // it is first reached.
                st.panDone = st.scrollOffset == 0;
                const std::uint64_t pan = 2 * std::uint64_t(st.scrollStride);
                // The comparison comes first because the offset is unsigned. With 5 left and a pan
                // of 8, a plain subtraction would wrap to a huge offset; here it becomes 0.
                st.scrollOffset = st.scrollOffset > pan ? std::uint32_t(st.scrollOffset - pan) : 0;
                return list;
            },
            0, 1)
            .until = [shared](const Context& context) {
                // Whichever comes first ends the room: the finished pan, or the fifth speech
                // together with its caption. In the second case the tail jumps to offset 0, and it
                // also waits for a clip or caption still running.
                const UmbraneState& st = shared->state;
                return st.panDone || (st.voiceCount == 5 && shared->idle(context));
            };
        Segment& roomTail = appendSegment(
            "room tail", {},
            [shared, roomFigure](const Context& context) -> Instructions {
                Instructions list{HorizontalMerge{"room0", "room1", 0}, roomFigure(0)};
                shared->captionOverlay(list, context);
                return list;
            },
            0, 1);
        roomTail.input = In::queued;
        // Without speech the caption alone could end the room too soon, so the room then lasts at
        // least 220 ticks, counted from its setup and not from this tail.
        roomTail.until = [shared](const Context& context) {
            return shared->idle(context) &&
                   (shared->speechAvailable || context.ticks >= shared->state.roomStartTick + 220);
        };

        // Crystal ball.
        const Generator rub = [shared](const Context& context) {
            Instructions list = shared->ballScene(true);
            shared->captionOverlay(list, context);
            return list;
        };
        // A rub that follows a talking scene needs this, because such a scene can stop at any
        // column, and the rub's 32 steps should run from column 0 round to column 0 again.
        const auto resetBall = [shared](const Context&) { shared->state.ballFrame = 0; };
        const auto fizzleIn = [shared](UmbraneFizzle fizzle) -> Generator {
            return [shared, fizzle](const Context& context) {
                const std::uint32_t step = context.step;
                Instructions list = shared->ballScene(false);
                // The figure goes in from step 4, under the effect, which runs through frames 0 to
                // 10 on top of it. The overlay starts at step 7, so the caption set on entry does
                // not begin typing before then.
                if (step >= 4) list.push_back(shared->sprite(fizzle.figure, 0, 9, 57));
                list.push_back(shared->sprite(36, step, 9, 57));
                if (step == fizzle.voiceStep) {
                    list.push_back(shared->start(fizzle.voice));
                    if (fizzle.effectAfterVoice) list.push_back(vornCutsceneAudio(Audio::effect, {}, 0));
                }
                if (step >= 7) shared->captionOverlay(list, context);
                return list;
            };
        };
        const auto fizzleOut = [shared](UmbraneFizzle fizzle) -> Generator {
            return [shared, fizzle](const Context& context) {
                // The cap keeps `10 - step` from wrapping below 0. The effect runs from frame 10
                // at step 0 down to frame 0 at step 10, the reverse of fizzleIn.
                const std::uint32_t step = std::min<std::uint32_t>(context.step, 10);
                Instructions list = shared->ballScene(false);
                if (step <= (fizzle.randomFigure ? 6u : 5u)) {
                    const std::uint32_t frame =
                        fizzle.randomFigure ? shared->randomFrame(3, shared->observations->lordFrames) : 0;
                    list.push_back(shared->sprite(fizzle.figure, frame, 9, 57));
                }
                list.push_back(shared->sprite(36, 10 - step, 9, 57));
                UmbraneState& st = shared->state;
                // Waits for the previous scene's clip to stop before it starts its own, once. The
                // scene's onEnter has to clear the count, or the voice is not started at all.
                if (fizzle.voice != 0 && !context.cue && st.voiceCount == 0) {
                    st.voiceCount = 1;
                    list.push_back(shared->start(fizzle.voice));
                }
                if (fizzle.overlay) shared->captionOverlay(list, context);
                return list;
            };
        };
        // onEnter of a scene that starts caption `record` after clearing the voice count.
        const auto freshCaption = [shared](std::uint32_t record) {
            return [shared, record](const Context& context) {
                shared->state.voiceCount = 0;
                shared->showCaption(record, 1, context);
            };
        };

        appendFade("ball transition", false, 4, {audio(Audio::stopDigital)});
        Instructions ballEntry{Raw{s->name(29)}, Store{"ball"}};
        ballEntry = concat(std::move(ballEntry), prepare({30, 31, 32, 33, 34, 35, 36, 37, 38, 2}));
        for (std::uint32_t r = 39; r <= 47; ++r) ballEntry.push_back(s->retain(r));
        Instructions laterVoices;
        for (std::uint32_t r = 51; r <= 57; ++r) laterVoices.push_back(s->retain(r));
        // The list is copied here, not moved, because the Vavaru rub retains the same clips again
        // after it has stopped digital sound.
        ballEntry = concat(std::move(ballEntry), laterVoices);
        {
            Segment& ballRub = appendSegment("ball rub", std::move(ballEntry), rub, 32, 3);
            ballRub.fadeStep = 4;
            ballRub.fadeStart = 1;
        }

        Segment& queenFizzle =
            appendSegment("queen fizzle", {audio(Audio::effect, 42)},
                          fizzleIn({.figure = 34, .voice = 40, .voiceStep = 6, .effectAfterVoice = true}), 11, 3);
        // The count must go back to 0: the room can leave it at 5, and the queen scene starts its
        // clips only up to a count of 2 and ends only at exactly 3, so it would not finish.
        queenFizzle.onEnter = [shared](const Context& context) {
            shared->showCaption(9, 1, context);
            shared->state.voiceCount = 0;
            shared->state.animFrame = 0;
        };
        appendSegment(
            "queen", {},
            [shared](const Context& context) -> Instructions {
                Instructions list = shared->ballScene(false);
                UmbraneState& st = shared->state;
                auto& faces = shared->observations->queenFrames;
                const std::uint32_t v = st.voiceCount;
                std::uint32_t face = 0;
                // Each time the scene falls idle the next of clips 41, 42 and 43 starts. Caption
                // 10 begins with the first of them; the other two just clear the text left in the
                // box. Until then the queen keeps face 0 while the fizzle's clip ends.
                if (shared->idle(context) && v <= 2) {
                    if (v == 0) {
                        shared->showCaption(10, 1, context);
                    } else {
                        st.shown.clear();
                        st.typeStart = false;
                    }
                    list.push_back(shared->start(41 + v));
                    st.voiceCount = v + 1;
                    // The third clip has a fixed run of faces in place of random ones: 7 on this
                    // step, then 8 to 16 on the next nine steps, and face 0 after that until the
                    // clip ends.
                    if (st.voiceCount == 3) {
                        st.animFrame = 8;
                        face = 7;
                    } else {
                        face = shared->randomFrame(5, faces);
                    }
                } else if (v == 3) {
                    if (st.animFrame <= 16) face = st.animFrame++;
                } else if (v != 0) {
                    face = shared->randomFrame(5, faces);
                }
                list.push_back(shared->sprite(34, face, 9, 57));
                shared->captionOverlay(list, context);
                return list;
            },
            0, 3)
            .until = [shared](const Context& context) {
                return shared->state.voiceCount == 3 && shared->idle(context);
            };
        {
            Segment& reply = appendSegment(
                "queen reply", {s->start(44)},
                [shared](const Context& context) {
                    Instructions list = shared->ballScene(false);
                    list.push_back(shared->sprite(34, 0, 9, 57));
                    shared->captionOverlay(list, context);
                    return list;
                },
                0, 3);
            reply.onEnter = [shared](const Context& context) { shared->showCaption(11, 1, context); };
            reply.until = idle;
        }

        // The archive is switched just for name 49 and then switched back, so that what is loaded
        // later comes from the intro archive again.
        Segment& lord = appendSegment(
            "Umbr Lord",
            {Archive{VornSceneArchive::ProgramUmbr}, s->retain(49), Archive{VornSceneArchive::ProgramIntro},
             s->start(45)},
            [shared](const Context& context) -> Instructions {
                Instructions list = shared->ballScene(false);
                UmbraneState& st = shared->state;
                const std::uint32_t v = st.voiceCount;
                std::uint32_t frame = 0;
                // The test on `v` also keeps the index inside the three-entry clip table. Random
                // frames are drawn only while the entry's clip 45 or caption 12 is still running;
                // after that the figure keeps frame 0.
                if (shared->idle(context) && v <= 2) {
                    constexpr std::uint32_t kClips[] = {46, 47, 49};  // name 48 is not used
                    list.push_back(shared->start(kClips[v]));
                    st.voiceCount = v + 1;
                } else if (v == 0) {
                    frame = shared->randomFrame(3, shared->observations->lordFrames);
                }
                list.push_back(shared->sprite(32, frame, 9, 57));
                shared->captionOverlay(list, context);
                return list;
            },
            0, 3);
        lord.onEnter = freshCaption(12);
        // Ends as soon as the third clip has been started, without waiting for it to finish. The
        // fizzle that follows holds back its own voice until that clip has stopped.
        lord.until = [shared](const Context&) { return shared->state.voiceCount > 2; };
        appendSegment("Umbr Lord fizzle", {audio(Audio::effect, 42)},
                      fizzleOut({.figure = 32, .voice = 49, .randomFigure = true}), 11, 3)
            .onEnter = freshCaption(13);
        appendSegment("Umbr Lord tail", {audio(Audio::effect, 0)},
                      [shared](const Context& context) {
                          Instructions list = shared->ballScene(false);
                          shared->captionOverlay(list, context);
                          return list;
                      },
                      0, 3)
            .until = idle;

        appendSegment("Vavaru rub", concat({audio(Audio::stopDigital)}, laterVoices), rub, 32, 3).onEnter = resetBall;
        Segment& vavaruFizzle = appendSegment("Vavaru fizzle", {audio(Audio::effect, 42)},
                                              fizzleIn({.figure = 33, .voice = 51, .voiceStep = 6}), 11, 3);
        // Both counters come from earlier scenes: the lord's fizzle may have set the voice count
        // to 1, which would keep clip 52 and caption 15 from starting, and the queen's faces have
        // moved animFrame on.
        vavaruFizzle.onEnter = [shared](const Context& context) {
            shared->showCaption(14, 1, context);
            shared->state.voiceCount = 0;
            shared->state.animFrame = 0;
        };
        appendSegment(
            "Vavaru", {},
            [shared](const Context& context) -> Instructions {
                Instructions list = shared->ballScene(false);
                UmbraneState& st = shared->state;
                if (st.voiceCount == 0 && shared->idle(context)) {
                    st.voiceCount = 1;
                    shared->showCaption(15, 1, context);
                    list.push_back(shared->start(52));
                    list.push_back(vornCutsceneAudio(Audio::effect, {}, 0));
                }
                std::uint32_t frame = 0;
                // The figure rests on frame 0 until its second clip starts, then loops through
                // frames 0 to 16, beginning on the very step that starts the clip.
                if (st.voiceCount != 0) frame = st.animFrame++ % 17;
                list.push_back(shared->sprite(33, frame, 9, 57));
                shared->captionOverlay(list, context);
                return list;
            },
            0, 3)
            .until = [shared](const Context& context) {
                return shared->state.voiceCount != 0 && shared->idle(context);
            };
        appendSegment("Vavaru reverse fizzle", {audio(Audio::effect, 42)}, fizzleOut({.figure = 33, .voice = 53}), 11,
                      3)
            .onEnter = freshCaption(16);

        appendSegment("Tolvaren rub", {audio(Audio::effect, 0)}, rub, 32, 3).onEnter = resetBall;
        appendSegment("Tolvaren fizzle", {audio(Audio::effect, 42)},
                      fizzleIn({.figure = 35, .voice = 54, .voiceStep = 5}), 11, 3)
            .onEnter = freshCaption(17);
        appendSegment(
            "Tolvaren", {},
            [shared](const Context& context) -> Instructions {
                Instructions list = shared->ballScene(false);
                UmbraneState& st = shared->state;
                auto& frames = shared->observations->tolvarenFrames;
                const std::uint32_t v = st.voiceCount;
                std::uint32_t frame = 0;
                // Two clips follow each other, told apart by the count. Clip 55 comes with caption
                // 18 and random frames; clip 56 comes with a cleared text and frame 0. The count
                // is read before it changes, so a step starts one clip at most.
                if (shared->idle(context)) {
                    if (v == 0) {
                        shared->showCaption(18, 1, context);
                        list.push_back(shared->start(55));
                        list.push_back(vornCutsceneAudio(Audio::effect, {}, 0));
                        st.voiceCount = 1;
                        frame = shared->randomFrame(3, frames);
                    } else if (v == 1) {
                        st.shown.clear();
                        st.typeStart = false;
                        list.push_back(shared->start(56));
                        st.voiceCount = 2;
                    }
                } else if (v == 1) {
                    frame = shared->randomFrame(3, frames);
                }
                list.push_back(shared->sprite(35, frame, 9, 57));
                shared->captionOverlay(list, context);
                return list;
            },
            0, 3)
            .until = [shared](const Context& context) {
                return shared->state.voiceCount == 2 && shared->idle(context);
            };
        // Has no voice, caption or onEnter, so the voice count of 2 left by the scene before does
        // no harm here.
        appendSegment("Tolvaren reverse fizzle", {audio(Audio::effect, 42)},
                      fizzleOut({.figure = 35, .overlay = false}), 11, 3);

        Segment& decision = appendSegment(
            "orb decision", {},
            [shared](const Context& context) -> Instructions {
                Instructions list = shared->ballScene(false);
                UmbraneState& st = shared->state;
                // Tests the clip alone, not the caption, so clip 57 can start while caption 19 is
                // still being typed. The end condition waits for both.
                if (st.voiceCount == 0 && !context.cue) {
                    st.voiceCount = 1;
                    list.push_back(shared->start(57));
                }
                shared->captionOverlay(list, context);
                return list;
            },
            0, 3);
        decision.onEnter = freshCaption(19);
        decision.until = [shared](const Context& context) {
            return shared->state.voiceCount != 0 && shared->idle(context);
        };

        // The orb's flight.
        appendFade("release transition", false, 4, {audio(Audio::effect, 0)});
        appendSegment("release background",
                      {Palette{s->name(59)}, Raw{s->name(60)}, Store{"fly"}, Prepare{s->name(61)}, s->retain(58)},
                      withOverlay({Restore{"fly"}, Level{0}}), 1, 0)
            .onEnter = [shared](const Context& context) {
                // Seed 0 lets the silent version type from the first character through typeStart.
                // Russian starts at 1, because its overlay draws nothing while the position is 0
                // and would not get going.
                shared->showCaption(6, shared->data.russian ? 1 : 0, context);
            };
        appendFade("release fade in", true, 4, {});
        appendSegment(
            "release", {s->start(58)},
            [shared](const Context& context) -> Instructions {
                Instructions list{Restore{"fly"}, shared->sprite(61, context.step, 0, 0)};
                shared->captionOverlay(list, context);
                if (context.step == 16 || context.step == 28) list.push_back(vornCutsceneAudio(Audio::effect, {}, 43));
                return list;
            },
            35, 2)
            .immediateAudio = false;
        appendFade("bird transition", false, 4, {audio(Audio::effect, 0)});
        Instructions birdEntry{audio(Audio::mixer, 95), Raw{s->name(62)}, Store{"bird"}, s->retain(65)};
        for (std::uint32_t n = 1; n <= 11; ++n) birdEntry.push_back(Prepare{data.umbrane.bird(n)});
        for (std::uint32_t n = 1; n <= 4; ++n) birdEntry.push_back(Prepare{data.umbrane.drop(n)});
        birdEntry = concat(std::move(birdEntry),
                           {Archive{VornSceneArchive::ProgramUmbr}, s->retain(66), s->retain(67), s->retain(49),
                            Archive{VornSceneArchive::ProgramIntro}, s->retain(70), s->retain(71)});
        appendSegment("bird background", std::move(birdEntry), fixed({Restore{"bird"}, Level{0}}), 1, 0);
        appendFade("bird fade in", true, 4, {});
        appendSegment(
            "bird", {},
            [shared](const Context& context) -> Instructions {
                const std::uint32_t step = context.step;
                // The flight is spread over eleven resources of eight frames. Step 7 is frame 7 of
                // the first, step 8 is frame 0 of the second, and the last step, 80, is frame 0 of
                // the eleventh, so a longer segment needs more resources prepared.
                Instructions list{Restore{"bird"},
                                  vornCutsceneSprite(shared->data.umbrane.bird(step / 8 + 1), step % 8, 0, 0)};
                const auto* cue = umbraneCueAt(shared->data.umbrane.birdCues, step);
                switch (cue ? cue->event : 0) {
                case 0xCFF3:
                    list.push_back(shared->start(65));
                    list.push_back(vornCutsceneAudio(Audio::effect, {}, 43));
                    break;
                case 0xD001: list.push_back(vornCutsceneAudio(Audio::effect, {}, 43)); break;
                case 0xD00B: list.push_back(shared->start(65)); break;
                case 0xD013: list.push_back(shared->start(66)); break;
                case 0xD01A: list.push_back(shared->start(67)); break;
                case 0xD021: list.push_back(shared->start(49)); break;
                default: break;
                }
                return list;
            },
            81, 2)
            .immediateAudio = false;
        appendSegment(
            "fall",
            {audio(Audio::effect, 0), Raw{s->name(68)}, Store{"drop"}, Archive{VornSceneArchive::ProgramUmbr},
             s->retain(69), Archive{VornSceneArchive::ProgramIntro}},
            [shared](const Context& context) -> Instructions {
                const std::uint32_t step = context.step;
                // Here a resource holds twelve frames. The last step, 38, is frame 2 of the
                // fourth, which is also the last one the bird segment prepared.
                Instructions list{Restore{"drop"},
                                  vornCutsceneSprite(shared->data.umbrane.drop(step / 12 + 1), step % 12, 0, 0)};
                if (step == 9) list.push_back(shared->start(69));
                if (step == 22) list.push_back(shared->start(70));
                return list;
            },
            39, 2)
            .immediateAudio = false;
        appendFade("fall fade out", false, 24, {s->start(71)});

        // The orb and the end title.
        appendSegment("orb background", concat({Raw{s->name(72)}, Store{"end"}}, prepare({73, 74, 75})),
                      fixed({Restore{"end"}, Level{0}}), 1, 0);
        appendFade("orb fade in", true, 4, {});
        appendSegment(
            "orb", {audio(Audio::fadeSong, 16)},
            [shared](const Context& context) -> Instructions {
                const std::uint32_t step = context.step;
                // The 19 steps run over resources 73 to 75 with eight frames each; step 18 is
                // frame 2 of resource 75.
                return {Restore{"end"}, shared->sprite(73 + step / 8, step % 8, 0, 0)};
            },
            19, 4)
            .immediateAudio = false;
        {
            // Keeps the last picture of the orb as "end-title", the background over which the
            // title is drawn.
            Segment& hold = appendSegment("orb title hold", {Store{"end-title"}, Prepare{s->name(76)}},
                                          fixed({Restore{"end-title"}}), 1, 20);
            hold.keepStart = true;
            hold.reset = R::segmentStart;
        }
        appendSegment(
            "orb title", {},
            [shared](const Context& context) -> Instructions {
                // Read backwards like the pyramid zoom: column 11 at step 0 and column 0 at step
                // 11, with the column as the scale, so both halves of the title end at scale 0.
                const std::uint32_t k = 11 - std::min<std::uint32_t>(context.step, 11);
                const auto& title = shared->data.umbrane.orbTitle;
                const auto scale = std::int32_t(k);
                return {Restore{"end-title"}, shared->sprite(76, 0, title[0][k], title[2][k], 0, scale),
                        shared->sprite(76, 1, title[1][k], title[2][k], 0, scale)};
            },
            12, 2);
    }

    // Both paths: the seen point and the world reveal.
    appendSegment("seen point", {}, fixed({}), 1, 0).onEnter = [shared](const Context&) {
        // Set when the segment is entered, on both paths, and readable through the script's
        // observations. A showing that stops before this segment leaves it as it was.
        shared->observations->seen = true;
    };
    appendFade("World transition", false, 4, {});
    // Clip 71 is retained here although the bird scene does so too, because a repeated showing
    // skips that scene and the world flames still play the clip.
    appendSegment("World background",
                  {Palette{s->name(78)}, Raw{s->name(79)}, Store{"world"}, s->retain(80), s->retain(81),
                   s->retain(71)},
                  fixed({Restore{"world"}, Level{0}}), 1, 0)
        .input = In::none;
    appendFade("World fade in", true, 4, {});
    {
        Instructions fires;
        for (std::uint32_t n = 1; n <= 7; ++n) fires.push_back(Prepare{data.umbrane.fire(n)});
        Segment& hold = appendSegment("World first hold", std::move(fires), fixed({Restore{"world"}}), 1, 10);
        hold.keepStart = true;
        hold.reset = R::segmentStart;
        hold.input = In::keyCutsWaits;
    }
    appendSegment(
        "World reveal", {},
        [shared](const Context& context) -> Instructions {
            const std::uint32_t step = context.step;
            // Uses five frames per resource, so the 28 steps end on frame 2 of the sixth. The
            // seventh is left for the flames that follow.
            Instructions list{Restore{"world"},
                              vornCutsceneSprite(shared->data.umbrane.fire(step / 5 + 1), step % 5, 0, 45)};
            if (step == 17) list.push_back(shared->start(80));
            // Starts clip 81 again whenever it has run out, up to step 16. From step 17, where
            // clip 80 starts, it is not repeated.
            if (step <= 16 && !context.cue) list.push_back(shared->start(81));
            return list;
        },
        28, 2)
        .input = In::none;
    for (std::uint32_t i = 0; i < 2; ++i) {
        Instructions entry;
        // The background is stored on the first pass alone. Storing it again on the second would
        // take in the flames already drawn, and they would remain under every later frame.
        if (i == 0) entry.push_back(Store{"revealed"});
        appendSegment(
            "World flames " + std::to_string(i), std::move(entry),
            [shared](const Context& context) -> Instructions {
                const std::uint32_t step = context.step;
                Instructions list{Restore{"revealed"}, vornCutsceneSprite(shared->data.umbrane.fire(7), step, 0, 45)};
                if (step == 0 || step == 11) list.push_back(shared->start(71));
                if (step == 3) list.push_back(vornCutsceneAudio(Audio::effect, {}, 60));
                return list;
            },
            21, 2)
            .input = In::none;
    }
    {
        Segment& hold = appendSegment("World final hold", {}, fixed({}), 1, 10);
        hold.reset = R::keepPrevious;
        hold.input = In::keyCutsWaits;
    }
    // Has to be taken before the append below, so that it is the index of the cleanup segment and
    // not one past it.
    script.trailingAt = script.segments.size();
    appendSegment("cleanup", {audio(Audio::effect, 0), audio(Audio::stopDigital), audio(Audio::fadeSong, 0)},
                  fixed({}), 1, 0)
        .input = In::none;
    return script;
}

}  // namespace kestrin
