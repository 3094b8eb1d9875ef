// The first-side intro: two logos, the descent from the stars to the lake, the
// flight to the growing tower, the wizard, the opening scroll, fourteen
// narrated scenes at his tableau with the typed caption, the closing scroll.
// All hooks share one mutable State and read-only copies of the data and the
// caption; the builder keeps nothing once it returns.
#include <algorithm>
#include <limits>
#include <stdexcept>

#include "front/cutscene_build.h"
#include "front/cutscene_data.h"
#include "front/cutscene_script.h"
#include "ui/dialog_format.h"

namespace kestrin {

namespace {

using Context = VornCutscene::Context;
using Instructions = VornCutscene::Instructions;
using Segment = VornCutscene::Segment;
using Audio = VornCutscene::Audio;
using Sprite = VornCutscene::Sprite;

// Progress carried from one hook to the next across segments. One instance serves the whole
// script, so a value left by one segment is the starting value of a later one unless a hook resets
// it.
struct HollinState {
    std::uint32_t offset = 0;
    // Falls from 200 as offset rises, but is not stopped at zero: with a stride of 7 it ends on -3
    // while offset stops at 200. It also serves as a sprite's y position, hence the sign.
    std::int32_t remaining = 200;
    // Incremented before it is drawn, so -1 makes frame 0 the first one shown; lakeFrame starts at
    // 0 and therefore first shows frame 1.
    std::int32_t starFrame = -1;
    std::int32_t lakeFrame = 0;
    std::uint32_t flightFrame = 0;
    std::uint32_t partA = 0;
    std::uint32_t partB = 0;
    std::uint32_t partC = 0;
    std::uint32_t partD = 0;
    std::uint32_t tableauFrames = 0;
    std::uint32_t mouthFrame = 0;
    std::uint32_t mouthStep = 0;
    // Zero means the caption is finished, so it starts at 1 to keep the narration's end test from
    // passing before anything is typed.
    std::uint32_t typed = 1;
    std::uint64_t typedTick = 0;
    bool typing = false;
    std::string shown;
};

// Bits from bit 0: the narration scenes whose wizard talks.
constexpr std::uint32_t kTalkingScenes = 0xCCEB;
constexpr std::uint32_t kNarrationScenes = 14;

// Of scenes 0 to 13, the set bits select 0, 1, 3, 5, 6, 7, 10 and 11; in the others the mouth
// stays on frame 0. The shift needs scene below 32.
bool hollinTalks(std::uint32_t scene) { return (kTalkingScenes >> scene) & 1; }

// Moves a scroll position by one frame's stride without overflowing.
void hollinAdvance(HollinState& state, std::uint32_t stride) {
    // The sum is taken in 64 bits, so a huge stride cannot wrap round to a small offset: 190 plus
    // 30 gives 200.
    state.offset = std::uint32_t(std::min<std::uint64_t>(std::uint64_t(state.offset) + stride, 200));
    const std::int64_t remaining = std::int64_t(state.remaining) - std::int64_t(stride);
    state.remaining = std::int32_t(std::max<std::int64_t>(remaining, std::numeric_limits<std::int32_t>::min()));
}

}  // namespace

// Appends the segments in playing order and returns the finished script. The hooks outlive this
// call, so whatever they need is held through shared pointers or captured by value.
VornCutscene VornCutscene::hollin(const VornCutsceneData& data, std::string caption) {
    // The typewriter wraps modulo the caption's length.
    if (caption.empty()) throw std::invalid_argument("Empty Hollin intro caption");

    VornCutscene script;
    auto observations = std::make_shared<Observations>();
    // The script and the hooks hold the same object, so what the hooks record during playback can
    // be read through the script.
    script.observations = observations;
    auto state = std::make_shared<HollinState>();
    auto shared = std::make_shared<const VornCutsceneData>(data);
    auto text = std::make_shared<const std::string>(std::move(caption));
    // A shorthand for use while building. The hooks capture shared and look the names up again,
    // because a reference to this local would not outlive the call.
    const auto& names = shared->hollinNames;

    // Callers set the optional fields through the returned reference, and each finishes with it
    // before the next append, which may move the stored segments.
    const auto appendSegment = [&script](std::string name, Instructions entry, Generator generate,
                                         std::uint32_t steps, std::uint32_t delay, Segment::Reset reset,
                                         Segment::Input input) -> Segment& {
        Segment& segment = script.segments.emplace_back();
        segment.name = std::move(name);
        segment.entry = std::move(entry);
        segment.generate = std::move(generate);
        segment.steps = steps;
        segment.delay = delay;
        segment.reset = reset;
        segment.input = input;
        return segment;
    };
    // Saves the picture as it stands after the entry instructions, then redraws it at each step
    // with a new level. The extra step includes both ends: a levelStep of 8 gives 17 steps, from 0
    // to 128. levelStep must divide 128, or the fade stops short of its end.
    const auto appendFade = [&](std::string name, std::uint32_t levelStep, bool fadeIn, Instructions entry) {
        entry.push_back(Store{"fade"});
        Generator generate = [levelStep, fadeIn](const Context& context) -> Instructions {
            const std::uint32_t level = context.step * levelStep;
            return {Restore{"fade"}, Level{fadeIn ? level : 128 - level}};
        };
        appendSegment(std::move(name), std::move(entry), std::move(generate), 128 / levelStep + 1, 0,
                      Segment::Reset::segmentStart, Segment::Input::queued);
    };
    const auto restoreOnly = [](std::string page) -> Generator {
        return [page](const Context&) -> Instructions { return {Restore{page}}; };
    };
    // Puts a page in place at level 0, so that the fade in that follows starts from darkness with
    // the right picture already there.
    const auto restoreBlack = [](std::string page) -> Generator {
        return [page](const Context&) -> Instructions { return {Restore{page}, Level{0}}; };
    };
    using R = Segment::Reset;
    using In = Segment::Input;

    appendSegment("logo background", {Palette{names[1]}, Raw{names[3]}, Store{"logo"}}, restoreBlack("logo"), 1, 0,
                  R::eachStep, In::escape);
    // A step of 128 makes this a two-step fade: level 0, then 128.
    appendFade("logo fade in", 128, true, {Restore{"logo"}});
    appendSegment(
        "TLQ logo",
        {Prepare{names[4]}, Prepare{names[5]}, vornCutsceneAudio(Audio::retainDigital, names[6]),
         vornCutsceneAudio(Audio::retainDigital, names[7]), vornCutsceneAudio(Audio::effect, {}, 1)},
        [shared](const Context& context) -> Instructions {
            const auto& n = shared->hollinNames;
            const std::uint32_t step = context.step;
            Instructions list{Restore{"logo"}};
            // Two sprite files form one run of 80 frames: steps 0 to 64 show frames 0 to 64 of the
            // first, steps 65 to 79 show frames 0 to 14 of the second. The sounds below are tied
            // to these step numbers and must move with them.
            list.push_back(step <= 64 ? vornCutsceneSprite(n[4], step, 0, 0) : vornCutsceneSprite(n[5], step - 65, 0, 0));
            if (step == 37) list.push_back(vornCutsceneAudio(Audio::effect, {}, 0));
            if (step == 52 || step == 60) list.push_back(vornCutsceneAudio(Audio::effect, {}, 3));
            if (step == 53) list.push_back(vornCutsceneAudio(Audio::startDigital, n[6]));
            if (step == 64) list.push_back(vornCutsceneAudio(Audio::effect, {}, 2));
            if (step == 66) {
                list.push_back(vornCutsceneAudio(Audio::effect, {}, 52));
                list.push_back(vornCutsceneAudio(Audio::startDigital, n[7]));
            }
            return list;
        },
        80, 2, R::eachStep, In::escape);
    appendSegment("logo final hold", {}, restoreOnly("logo"), 1, 30, R::eachShown, In::escape).lateInput = true;
    // The next picture is loaded and stored while the logo is still up. The logo must be restored
    // last, because appendFade saves whatever is current as the page to fade.
    appendFade("QMV fade out", 8, false,
               {vornCutsceneAudio(Audio::song, names[2]), Raw{names[8]}, Store{"qmv"}, Restore{"logo"}});
    // The palette changes only here, after the fade out has reached level 0, so the logo is not
    // seen in the next picture's colours.
    appendSegment("QMV publication", {Palette{names[9]}}, restoreBlack("qmv"), 1, 0, R::eachStep, In::escape);
    appendFade("QMV fade in", 4, true, {});
    Instructions prepared;
    // These nine sprite files are the ones drawn from the stars descent through the vavura
    // segment, so they are prepared during the hold, ahead of the moving scenes.
    for (std::size_t k = 10; k <= 18; ++k) prepared.push_back(Prepare{names[k]});
    appendSegment("QMV hold", std::move(prepared), restoreOnly("qmv"), 1, 60, R::segmentStart, In::escape).keepStart =
        true;
    appendFade("QMV fade out to stars", 8, false, {});

    // Scrolls from page0 to page1 by merging them at the current offset. A step count of 0 leaves
    // the end to the until condition. The "blank" page stored here is the base on which later
    // segments build theirs, up to the narration.
    Segment& stars = appendSegment(
        "stars descent",
        {Palette{names[19]}, Raw{names[20]}, Store{"blank"}, vornCutsceneSprite(names[10], 0, 0, 0),
         vornCutsceneSprite(names[10], 1, 160, 0), Store{"page0"}, Restore{"blank"}, vornCutsceneSprite(names[11], 0, 0, 0),
         Store{"page1"}},
        [state, shared, observations](const Context&) -> Instructions {
            const auto& n = shared->hollinNames;
            observations->starsOffsets.push_back(state->offset);
            Instructions list{Merge{"page0", "page1", state->offset}};
            if (state->remaining < 160) list.push_back(vornCutsceneSprite(n[13], 0, 0, 0));
            // Plays frames 0 to 13 once, one per step. The counter then moves on to 14, which
            // draws nothing and closes the outer test for good.
            if (state->remaining < 100 && state->starFrame < 14) {
                ++state->starFrame;
                if (state->starFrame <= 13) list.push_back(vornCutsceneSprite(n[18], std::uint32_t(state->starFrame), 0, 0));
            }
            return list;
        },
        0, 1, R::eachStep, In::escape);
    stars.fadeStep = 4;
    stars.fadeStart = 1;
    stars.onPresented = [state, observations](const Context& context) {
        // The stride is worked out once, from the ticks at the first presented step, and the lake
        // descent reuses it, so both scroll at the same pace.
        if (context.step == 0) observations->stride = VornCutscene::stride(context.segmentTicks);
        hollinAdvance(*state, observations->stride);
    };
    const Condition descended = [state](const Context&) { return state->remaining <= 0; };
    stars.until = descended;

    // page0 is now the picture that was page1 in the stars descent, so the scroll carries on
    // downwards from where that one ended.
    appendSegment(
        "lake descent",
        {Restore{"blank"}, vornCutsceneSprite(names[11], 0, 0, 0), Store{"page0"}, Restore{"blank"},
         vornCutsceneSprite(names[12], 0, 0, 0), Store{"page1"}},
        [state, shared, observations](const Context& context) -> Instructions {
            const auto& n = shared->hollinNames;
            // The stars descent leaves offset and remaining at their end values; without this
            // reset the shared end condition would already hold.
            if (context.step == 0) {
                state->offset = 0;
                state->remaining = 200;
                state->lakeFrame = 0;
            }
            // Advances before merging, whereas the stars descent advances after presenting. With a
            // stride of 4 the first picture here is at offset 4, not 0.
            hollinAdvance(*state, observations->stride);
            observations->lakeOffsets.push_back(state->offset);
            Instructions list{Merge{"page0", "page1", state->offset}};
            // Draws frames 1 to 43 once, then stops at 44. Using remaining as y makes the sprite
            // rise with the scrolling page.
            if (state->remaining <= 94 && state->lakeFrame <= 43) {
                ++state->lakeFrame;
                if (state->lakeFrame != 44) {
                    list.push_back(vornCutsceneSprite(n[17], std::uint32_t(state->lakeFrame), 0, state->remaining, 2048));
                }
            }
            list.push_back(vornCutsceneSprite(n[13], 0, 0, 0));
            return list;
        },
        0, 1, R::eachStep, In::escape)
        .until = descended;

    // Shared by the lake flight and the tower segments. The frame number lives in the state, so
    // the 43-frame loop runs on across their boundaries, and the height is whatever remaining the
    // lake descent ended on.
    const auto flight = [state, shared]() -> Instructions {
        Instructions list{Restore{"lake"},
                          vornCutsceneSprite(shared->hollinNames[16], state->flightFrame, 0, state->remaining, 2048)};
        state->flightFrame = (state->flightFrame + 1) % 43;
        return list;
    };
    appendSegment("lake flight", {Restore{"blank"}, vornCutsceneSprite(names[12], 0, 0, 0, 2048), Store{"lake"}},
                  [flight](const Context&) { return flight(); }, 0, 0, R::segmentStart, In::escape)
        .tickLimit = 100;
    // Counts from 15 down to 0; testing before the decrement keeps the unsigned counter from
    // wrapping. Each scale is a segment of its own, limited to one tick, and the position tables
    // need an entry for each of the 16 scales.
    for (std::uint32_t s = 16; s-- > 0;) {
        appendSegment(
            "tower scale " + std::to_string(s), {},
            [flight, shared, s](const Context&) -> Instructions {
                Instructions list = flight();
                Sprite first = vornCutsceneSprite(shared->hollinNames[14], 0, shared->pairFirst[s], shared->pairCommon[s]);
                first.scale = std::int32_t(s);
                Sprite second =
                    vornCutsceneSprite(shared->hollinNames[14], 1, shared->pairSecond[s], shared->pairCommon[s]);
                second.scale = std::int32_t(s);
                list.push_back(first);
                list.push_back(second);
                return list;
            },
            0, 0, R::segmentStart, In::escape)
            .tickLimit = 1;
    }

    // Draws both tower halves once, unscaled and side by side, into a page, then plays 39 frames
    // over that page so each one replaces the last.
    appendSegment("vavura",
                  {Restore{"blank"}, vornCutsceneSprite(names[14], 0, 0, 0), vornCutsceneSprite(names[14], 1, 160, 0),
                   Store{"tower"}},
                  [shared](const Context& context) -> Instructions {
                      return {Restore{"tower"}, vornCutsceneSprite(shared->hollinNames[15], context.step, 0, 0)};
                  },
                  39, 2, R::eachShown, In::escape);
    appendFade("tableau fade out", 4, false, {});

    // The finished tableau is stored under two names because the closing scroll later overwrites
    // "scroll-base", while "tableau" stays as composed here.
    Instructions opening{Restore{"blank"},
                         vornCutsceneSprite(names[21], 0, 0, 0),
                         vornCutsceneSprite(names[21], 1, 160, 0),
                         vornCutsceneSprite(names[23], 0, 0, -5),
                         vornCutsceneFullText(shared->hollinText),
                         Store{"tableau"},
                         Store{"scroll-base"}};
    for (std::uint32_t n = 0; n <= 15; ++n) opening.push_back(Prepare{shared->hand(n)});
    for (std::uint32_t n = 1; n <= 4; ++n) opening.push_back(Prepare{shared->marble(n)});
    Segment& openingScroll = appendSegment(
        "opening scroll", std::move(opening),
        [](const Context& context) -> Instructions { return {Scroll{context.step + 1}}; }, 22, 1, R::eachStep,
        In::exitOnKey);
    openingScroll.timed = true;
    openingScroll.fadeStep = 2;
    // Ends on the whole tableau rather than on a scroll position, which matters when a key cuts
    // the scroll short.
    openingScroll.exit = {Restore{"tableau"}};

    appendSegment("tableau", {vornCutsceneAudio(Audio::mixer, {}, 75), Restore{"tableau"}}, restoreOnly("tableau"), 1, 0,
                  R::eachStep, In::escape);

    const bool speech = shared->digitalDevice > 1;
    // The typewriter under the narration; shows at most the last 40 typed characters.
    const auto captionOverlay = [state, shared, text, observations](const Context& context, Instructions& list) {
        const bool speechOn = shared->digitalDevice > 1;
        if (shared->russian) {
            if (state->typed == 0) return;
        } else if (speechOn) {
            state->typed = 0;
            return;
        }
        // Starts the clock if it is not yet running; scene 0 normally does so on entry.
        if (!state->typing) {
            state->typing = true;
            state->typedTick = context.ticks;
        }
        // Adds one character once at least two ticks have passed. The clock restarts from now, so
        // a slow frame adds one character, not several.
        if (context.ticks - state->typedTick > 1) {
            state->typedTick = context.ticks;
            // With a caption of 100 characters, typed climbs to 99 and then becomes 0, the value
            // the narration scenes read as finished.
            state->typed = (state->typed + 1) % std::uint32_t(text->size());
            observations->captionTicks.push_back(context.ticks);
            // At 55 typed characters the window starts at 15 and holds 40. The formatted text is
            // kept in the state so that frames between two characters can draw it again.
            const std::uint32_t from = state->typed > 40 ? state->typed - 40 : 0;
            state->shown = vornDialogFormat(shared->captionFormat, {text->substr(from, state->typed - from)});
        }
        observations->captionLengths.push_back(std::min<std::uint32_t>(state->typed, 40));
        list.push_back(vornCutsceneSprite(shared->hollinNames[25], 0, 36, 189));
        list.push_back(vornCutsceneFullText(state->shown));
    };

    for (std::uint32_t scene = 0; scene < kNarrationScenes; ++scene) {
        const bool talks = hollinTalks(scene);
        Instructions entry;
        // Scenes 6 and 7 retain nothing themselves, because scene 5 has already retained their
        // speech along with its own.
        if (scene != 6 && scene != 7) {
            entry.push_back(vornCutsceneAudio(Audio::retainDigital, shared->speechNames[scene]));
            if (scene == 5) {
                entry.push_back(vornCutsceneAudio(Audio::retainDigital, shared->speechNames[6]));
                entry.push_back(vornCutsceneAudio(Audio::retainDigital, shared->speechNames[7]));
            }
        }
        entry.push_back(vornCutsceneAudio(Audio::startDigital, shared->speechNames[scene]));

        Generator generate;
        // Without speech, and not in Russian, only scene 0 gets a generator. The whole caption is
        // typed there, and the later scenes find typed at 0.
        if (scene == 0 || speech || shared->russian) {
            generate = [state, shared, scene, talks, captionOverlay](const Context& context) -> Instructions {
                const auto& n = shared->hollinNames;
                if (context.step == 0) {
                    state->mouthFrame = 0;
                    state->mouthStep = 0;
                }
                Instructions list{Restore{"blank"}, vornCutsceneSprite(n[21], 0, 0, 0), vornCutsceneSprite(n[21], 1, 160, 0)};
                HollinState& s = *state;
                // Each scene group moves its own set of parts; a part it does not advance is drawn
                // on its last frame. Offsets are stored back into the counters, so (partB + 1) %
                // 15 + 3 moves by four and not one: 3, 7, 11, 15, 4, still reaching all 15 values.
                if (scene == 2) {
                    s.partA = (s.partA + 1) % 5;
                    list.push_back(vornCutsceneSprite(n[22], s.partA, 0, 0));
                    s.partD = (s.partD + 1) % 9;
                } else if (scene == 4) {
                    s.partD = (s.partD + 1) % 9 + 9;
                } else if (scene == 8 || scene == 12) {
                    s.partB = (s.partB + 1) % 3;
                    s.partD = (s.partD + 1) % 9;
                    s.partC = (s.partC + 1) % 6 + 3;
                } else if (scene == 9 || scene == 13) {
                    s.partC = (s.partC + 1) % 3;
                    list.push_back(vornCutsceneSprite(n[22], s.partC + 43, 178, 134));
                    s.partD = (s.partD + 1) % 9;
                    s.partB = (s.partB + 1) % 15 + 3;
                } else {
                    s.partD = (s.partD + 1) % 9;
                    s.partB = (s.partB + 1) % 15 + 3;
                    s.partC = (s.partC + 1) % 6 + 3;
                }
                // The added constants select ranges within one sprite file: partD gives frames 5
                // to 13, or 14 to 22 in scene 4, and partB gives 24 to 41.
                list.push_back(vornCutsceneSprite(n[22], s.partD + 5, 0, 99));
                list.push_back(vornCutsceneSprite(n[22], s.partB + 24, 202, 12));
                // The counter is not reset between scenes, so this falls on each 30th frame of the
                // narration as a whole.
                if (++s.tableauFrames % 30 == 0) list.push_back(vornCutsceneSprite(n[22], 43, 178, 134));
                list.push_back(vornCutsceneSprite(n[23], talks ? s.mouthFrame : 0, 0, -5));
                if (talks) {
                    // The table rows are read at indexes 0 to 30. The frame chosen here is drawn
                    // at the next step, so a talking scene opens on frame 0.
                    s.mouthStep = std::min<std::uint32_t>(s.mouthStep, 30);
                    s.mouthFrame = shared->talkFrames[shared->speechTalkRows[scene]][s.mouthStep];
                }
                list.push_back(vornCutsceneFullText(shared->hollinText));
                captionOverlay(context, list);
                return list;
            };
        }
        Segment& narration = appendSegment("narration " + std::to_string(scene), std::move(entry),
                                           std::move(generate), 0, 0, R::segmentStart, In::escape);
        narration.waitCue = true;
        narration.delayFor = [state, shared, scene, talks](const Context&) -> std::uint32_t {
            if (!talks) return 0;
            return shared->talkDelays[shared->speechTalkRows[scene]][std::min<std::uint32_t>(state->mouthStep, 30)];
        };
        narration.onPresented = [state, shared, talks](const Context&) {
            if (!talks) return;
            ++state->mouthStep;
            // Without speech the mouth pattern starts again after index 30; with speech the step
            // is left to the clamps, which hold the last entry until the scene ends.
            if (shared->digitalDevice <= 1 && state->mouthStep > 30) state->mouthStep = 0;
        };
        // In Russian the caption may run on across scenes, so scenes 0 to 12 wait only for their
        // cue. The last scene also waits for the caption to finish.
        if (shared->russian && scene <= 12) {
            narration.until = [](const Context& context) { return !context.cue; };
        } else {
            narration.until = [state](const Context& context) { return !context.cue && state->typed == 0; };
        }
        if (scene == 0) {
            narration.onEnter = [state](const Context& context) {
                state->typedTick = context.ticks;
                state->typing = true;
            };
        }
    }

    // This is the index the closing scroll is about to take, so it must be read before that
    // segment is appended.
    script.trailingAt = script.segments.size();
    // Saves the last narration picture as the new "scroll-base", then runs positions 22 down to 1;
    // the exit instruction supplies the final 0.
    Segment& closing = appendSegment(
        "closing scroll",
        {vornCutsceneAudio(Audio::effect, {}, 0), vornCutsceneAudio(Audio::fadeSong, {}, 50), Store{"scroll-base"}},
        [](const Context& context) -> Instructions { return {Scroll{22 - context.step}}; }, 22, 1, R::eachStep,
        In::exitOnKey);
    closing.timed = true;
    closing.exit = {Scroll{0}};
    script.trailing = {vornCutsceneAudio(Audio::mixer, {}, 95)};

    appendSegment("black", {vornCutsceneAudio(Audio::stopDigital), vornCutsceneAudio(Audio::fadeSong, {}, 0)},
                  [](const Context&) -> Instructions { return {Level{0}}; }, 1, 0, R::segmentStart, In::none);
    return script;
}

}  // namespace kestrin
