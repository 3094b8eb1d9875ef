// The first-side ending: the castle and its storm, the pyramid and the
// castle's destruction through a vortex, Vavaru's speech, the throne room and
// the king's speeches; then the mirror room, the parade of every actor in the
// mirror, the score tableau, the last king and the closing scroll. Hooks share
// one read-only data copy, the caption records, the hook state and the random
// source by pointer; the builder keeps nothing once it returns.
#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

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

// What the hooks carry from one segment to the next.
struct HollinEndingState {
    // Stays between 1 and 20, one above the index of the next pyramid frame. vortexFrame moves it
    // on with each call, so the vortex keeps turning from one segment into the next instead of
    // restarting.
    std::uint32_t vortexCounter = 1;
    // The column argument of the throne merge, 0 to 320. The throne segments have finished with it
    // before the parade stores its sample index, 0 to 5, in the same field.
    std::uint32_t scrollColumns = 0;  // also the chosen power sample in the parade
    // Columns to move per presented frame, measured on the first throne frame. The mirror pan and
    // the mirror entrance reuse it, so the throne has to play before them; otherwise they run at
    // 1.
    std::uint32_t stride = 1;
    // Count of caption characters typed so far. 0 means that no caption is running: none begun,
    // captions not shown, or the text has run out.
    std::uint32_t position = 0;
    std::uint32_t skyOffset = 0;
    // Index into the parade offset tables. It begins at the data's start state and is kept within
    // 0 to 7 by every later step.
    std::uint32_t bobIndex = 0;
    // Sprite indexes rather than digit values: 20 stands for '0' and 29 for '9', because frames 0
    // to 19 of the same sheet are the heading.
    std::array<std::uint32_t, 10> digits{};
    std::int32_t figureX = 117;
    // Starts at 320 and holds there until the merge has passed column 250, then moves left but not
    // beyond 181.
    std::int32_t secondFigureX = 320;
    // True from the start of the sample in the first destruction segment until its end has been
    // noticed, so that the closing effect is queued once.
    bool speechPending = false;
    std::uint64_t lastTick = 0;
    std::string caption;
    std::string shown;
};

// Everything the hooks need at playback time. Each hook captures a shared_ptr to it, so it
// outlives the builder, and what one segment changes in the state is what the next one finds.
struct HollinEndingShared {
    // Speech and captions are decided once here. A digital device above 1 gives speech without
    // captions, the same device with Russian data gives both, and a device of 0 or 1 gives
    // captions in any language.
    HollinEndingShared(const VornCutsceneData& source, const VornCutsceneData::Captions& records, VornWallClock clock)
        : data(std::make_shared<const VornCutsceneData>(source)),
          captions(records),
          random(std::move(clock), source.ending.randomSeed),
          speechDevice(source.digitalDevice > 1),
          captionsShown(source.digitalDevice <= 1 || source.russian) {
        state.bobIndex = source.ending.startState;
    }

    std::shared_ptr<const VornCutsceneData> data;
    const VornCutsceneData::Captions captions;
    VornPresentationRandom random;
    const bool speechDevice;
    const bool captionsShown;
    // The same object is handed to the finished script, so what the hooks record while playing can
    // be read through the script.
    std::shared_ptr<VornCutscene::Observations> observations = std::make_shared<VornCutscene::Observations>();
    HollinEndingState state;

    const VornCutsceneData::Ending& ending() const { return data->ending; }
    const std::string& name(std::size_t index) const { return data->ending.names[index]; }

    // Draws one compressed castle frame and then the two halves of the overlay at x 0 and 160.
    // at() throws if n is beyond the frames in the data.
    Instructions castleFrame(std::uint32_t n) const {
        return {VornCutscene::Compressed{ending().castleFrames.at(n)}, vornCutsceneSprite(name(0), 0, 0, 0),
                vornCutsceneSprite(name(0), 1, 160, 0)};
    }

    // The next vortex frame; row 0..3 adds that row's effect, -1 none.
    Instructions vortexFrame(int row) {
        // The frame shown uses the old counter and the effect lookup uses the advanced one. With c
        // = 5, frame 4 is drawn and the counter becomes 6; with c = 20, frame 19 is drawn and it
        // wraps to 1.
        const std::uint32_t c = state.vortexCounter;
        state.vortexCounter = c % 20 + 1;
        Instructions list{VornCutscene::Compressed{ending().pyramidFrames[c - 1]}};
        if (row < 0) return list;
        // Row 0 looks one entry further ahead than the other rows: for c = 5 it reads entry 6, the
        // others entry 5. At the wrap, c = 20, row 0 reads entry 1 and the others entry 0.
        const std::uint32_t i = row == 0 ? state.vortexCounter : state.vortexCounter - 1;
        // Row 0 reaches index 20 when c is 19. The bound check must come first, so that this frame
        // simply has no effect and the table is not read there. An entry of 0 also means no
        // effect.
        if (i <= 19 && ending().effectTracks[std::size_t(row)][i] != 0) {
            list.push_back(vornCutsceneAudio(Audio::effect, {}, ending().effectTracks[std::size_t(row)][i]));
        }
        return list;
    }

    // The king's picture in two halves, sprites 0 and 1 of the sheet. Callers lay a speaking frame
    // or a caption over it.
    Instructions kingPicture() const {
        return {vornCutsceneSprite(name(13), 0, 0, 0), vornCutsceneSprite(name(13), 1, 160, 0)};
    }

    // Starts a caption with its first character counted but nothing drawn yet. When captions are
    // off the position stays 0, so speechOver then depends on the cue alone.
    void showCaption(std::uint32_t record, std::uint32_t bound, const Context& context) {
        state.caption = captions.record(record, bound);
        state.lastTick = context.ticks;
        state.position = captionsShown ? 1 : 0;
        state.shown.clear();
        if (state.position != 0) observations->captionRecords.push_back(record);
    }

    // Types one character per at least two ticks; draws the last 40 typed.
    void captionOverlay(Instructions& list, const Context& context) {
        // With a speech device and no Russian data nothing is drawn. With Russian data the overlay
        // appears while a caption is running. Without either, it is drawn on every call, even
        // after the text has ended.
        if (speechDevice || data->russian) {
            if (!data->russian || state.position == 0) return;
        }
        // Typing follows the tick clock, not the frame rate. The difference must exceed 1, and one
        // character is added per call however many ticks have passed, so slow frames delay the
        // text rather than skip letters.
        if (state.position != 0 && context.ticks - state.lastTick > 1) {
            state.lastTick = context.ticks;
            // Reaching the caption's size wraps to 0, which marks the end. A caption of 100
            // characters goes from position 1 to 99 and then to 0, where the shown text becomes
            // empty and speechOver can hold.
            state.position = (state.position + 1) % std::uint32_t(state.caption.size());
            observations->captionTicks.push_back(context.ticks);
            // Keeps a window of 40 characters: at position 45 it starts at 5 and takes 40, while
            // at position 12 it starts at 0 and takes 12.
            const std::uint32_t from = state.position > 40 ? state.position - 40 : 0;
            state.shown = vornDialogFormat(data->captionFormat,
                                           {state.caption.substr(from, state.position - from)});
        }
        observations->captionLengths.push_back(std::min<std::uint32_t>(state.position, 40));
        list.push_back(vornCutsceneSprite(name(24), 0, 36, 189));
        list.push_back(vornCutsceneFullText(state.shown));
    }

    // Both the cue and the caption must be finished, so a long text is not cut off by a short
    // sample, nor a long sample by a short text.
    bool speechOver(const Context& context) const { return !context.cue && state.position == 0; }

    // Needs the picture "sky", which the mirror part stores before its first call. The offset
    // wraps after 319 and lives in the shared state, so the sky runs on without a jump through the
    // entrance, the parade and the score.
    Instructions skyFrame() {
        const std::uint32_t a = state.skyOffset;
        state.skyOffset = (a + 1) % 320;
        observations->skyOffsets.push_back(a);
        return {VornCutscene::Rotate{"sky", a}, vornCutsceneSprite(name(20), 0, 0, 0)};
    }

    // Goes on top of whatever the list already holds, so an actor added earlier appears behind it.
    // The positions 0, 85 and 220, 85 are where the mirror entrance ends.
    void mirrorForeground(Instructions& list) const {
        list.push_back(vornCutsceneSprite(name(15), 0, 0, 0));
        list.push_back(vornCutsceneSprite(name(19), 0, 0, 85, 2048));
        list.push_back(vornCutsceneSprite(name(19), 1, 220, 85, 2048));
    }

    // The heading index selects one of frames 0 to 19, and the digits come from the same sheet at
    // 19 pixel steps, from x 64 for the first to x 235 for the tenth.
    Instructions scoreFrame(std::uint32_t heading, std::int32_t row, bool withDigits) {
        Instructions list = skyFrame();
        list.push_back(vornCutsceneSprite(name(15), 0, 0, 0));
        list.push_back(vornCutsceneSprite(name(12), heading, 0, 0));
        if (withDigits) {
            for (std::int32_t i = 0; i < 10; ++i) {
                list.push_back(vornCutsceneSprite(name(12), state.digits[std::size_t(i)], 64 + 19 * i, row));
            }
        }
        return list;
    }

    // Draws ten random values on every call, also while the score settles and some are overwritten
    // afterwards. Changing that count shifts every later random choice, such as the last king's
    // mouth frames.
    void randomDigits() {
        for (std::uint32_t& digit : state.digits) digit = random.range(20, 29);
    }
};

// Appends the segments in playing order to one script. The parts depend on that order, because
// later ones restore pictures and reuse state that earlier ones left behind.
class HollinEndingBuilder {
public:
    HollinEndingBuilder(const VornCutsceneData& data, const VornCutsceneData::Captions& captions, VornWallClock clock)
        : shared_(std::make_shared<HollinEndingShared>(data, captions, std::move(clock))) {
        script_.observations = shared_->observations;
    }

    // The script is moved out, so build can be used once per builder. trailingAt is taken after
    // the last part and is therefore the index just past the ending's own segments.
    VornCutscene build(unsigned score) {
        castleAndVortex();
        throne();
        mirror();
        parade();
        scoreTableau(score);
        lastKing();
        script_.trailingAt = script_.segments.size();
        return std::move(script_);
    }

private:
    std::shared_ptr<HollinEndingShared> shared_;
    VornCutscene script_;

    const VornCutsceneData::Ending& ending() const { return shared_->ending(); }
    const std::string& name(std::size_t index) const { return shared_->name(index); }

    // The defaults are no input and immediate audio; callers change the rest through the returned
    // reference. They finish with it before appending again, as a growing list may move its
    // segments.
    Segment& appendSegment(std::string name, Instructions entry, Generator generate, std::uint32_t steps,
                           std::uint32_t delay) {
        Segment& segment = script_.segments.emplace_back();
        segment.name = std::move(name);
        segment.entry = std::move(entry);
        segment.generate = std::move(generate);
        segment.steps = steps;
        segment.delay = delay;
        segment.input = Segment::Input::none;
        segment.immediateAudio = true;
        return segment;
    }

    // Steps 128 / rate + 1, the level unclamped.
    Segment& appendFade(std::string name, bool fadeIn, Instructions entry, std::uint32_t rate) {
        // Stored after the caller's own entry instructions, so a palette change given there comes
        // first. Every step then works from this one picture, which stands still during the fade.
        entry.push_back(VornCutscene::Store{"fade"});
        Segment& segment = appendSegment(
            std::move(name), std::move(entry),
            [fadeIn, rate](const Context& context) {
                // A rate of 4 gives 33 steps with levels 0, 4 and so on up to 128, or the reverse.
                // The rate must divide 128 for the last step to land exactly on the end level; the
                // rates used here, 1, 4 and 128, do.
                return Instructions{VornCutscene::Restore{"fade"},
                                    VornCutscene::Level{fadeIn ? rate * context.step : 128 - rate * context.step}};
            },
            128 / rate + 1, 0);
        segment.reset = Segment::Reset::segmentStart;
        return segment;
    }

    // Keeps its own copy of the list and returns it for every step, so it suits pictures that do
    // not depend on the step or on shared state.
    Generator fixed(Instructions list) const {
        return [list = std::move(list)](const Context&) { return list; };
    }

    // A key runs the exit list at once, so the scroll jumps to its end.
    void appendScroll(std::string name, bool closing) {
        Segment& segment = appendSegment(std::move(name), {VornCutscene::Store{"scroll-base"}},
                                         [closing](const Context& context) {
                                             // Closing runs from 22 down to 1 and opening from 0
                                             // up to 21. The end values, 0 and 22, are in the exit
                                             // list.
                                             return Instructions{VornCutscene::Scroll{closing ? 22 - context.step : context.step}};
                                         },
                                         22, 1);
        segment.timed = true;
        segment.input = Segment::Input::exitOnKey;
        segment.exit = {VornCutscene::Scroll{closing ? 0u : 22u}};
    }

    Generator kingVoice() const {
        return [shared = shared_](const Context& context) {
            Instructions list = shared->kingPicture();
            // A draw of 1 leaves the plain picture, since sprite 1 is already its right half.
            // Draws 2 to 6 add that sprite over it as the speaking face.
            const std::uint32_t r = shared->random.range(1, 6);
            shared->observations->kingFrames.push_back(r);
            if (r > 1) list.push_back(vornCutsceneSprite(shared->name(13), r, 0, 0));
            shared->captionOverlay(list, context);
            return list;
        };
    }

    // One caption covers a whole speech that may be split over several voice segments. The first
    // segment starts it and cannot end before it has run out, so the later ones follow with the
    // position back at 0.
    void speechHooks(Segment& segment, bool first, std::uint32_t record, std::uint32_t bound) {
        const auto shared = shared_;
        if (first) {
            segment.onEnter = [shared, record, bound](const Context& context) {
                shared->showCaption(record, bound, context);
            };
        }
        segment.until = [shared](const Context& context) { return shared->speechOver(context); };
        // Without a speech device the caption in the first segment has already given the full
        // speech, so the remaining voices get no generator.
        if (!first && !shared_->speechDevice) segment.generate = nullptr;
    }

    void castleAndVortex();
    void throne();
    void mirror();
    void parade();
    void scoreTableau(unsigned score);
    void lastKing();
};

// All castle frames are prepared before the first picture, which is shown at level 0 to match the
// first step of the fade that follows.
void HollinEndingBuilder::castleAndVortex() {
    const auto shared = shared_;
    Instructions castle{VornCutscene::Palette{name(2)}, VornCutscene::Raw{name(1)}, VornCutscene::Prepare{name(0)}};
    for (const std::string& frame : ending().castleFrames) castle.push_back(VornCutscene::PrepareCompressed{frame});
    appendSegment("ending castle", std::move(castle), [shared](const Context&) {
        Instructions list = shared->castleFrame(0);
        list.push_back(VornCutscene::Level{0});
        return list;
    }, 1, 0);
    appendFade("castle fade in", true, {}, 4);
    appendSegment("castle initial hold", {}, [shared](const Context&) { return shared->castleFrame(0); }, 1, 15).reset =
        Segment::Reset::eachShown;
    appendSegment("castle storm", {vornCutsceneAudio(Audio::effect, {}, 1), vornCutsceneAudio(Audio::effect, {}, 34)},
                  [shared](const Context& context) {
                      Instructions list = shared->castleFrame(context.step);
                      // Effects are read one entry ahead of the frame: steps 0 to 40 use entries 1
                      // to 41. The data therefore needs 41 castle frames and 42 storm entries, or
                      // at() throws.
                      const std::uint8_t effect = shared->ending().stormEffects.at(context.step + 1);
                      if (effect != 0) list.push_back(vornCutsceneAudio(Audio::effect, {}, effect));
                      return list;
                  },
                  41, 3)
        .timed = true;

    Instructions pyramid;
    for (const std::string& frame : ending().pyramidFrames) pyramid.push_back(VornCutscene::PrepareCompressed{frame});
    pyramid.push_back(vornCutsceneAudio(Audio::effect, {}, 34));
    for (const std::string& sprite : ending().pyramidSprites) pyramid.push_back(VornCutscene::Prepare{sprite});
    for (const std::string& sprite : ending().pyramidSpritesB) pyramid.push_back(VornCutscene::Prepare{sprite});
    for (const std::string& sprite : ending().trioSprites) pyramid.push_back(VornCutscene::Prepare{sprite});
    // Both samples are retained ahead of use: name 4 starts during the destruction and name 5 with
    // the first Vavaru voice.
    pyramid.push_back(vornCutsceneAudio(Audio::retainDigital, name(5)));
    pyramid.push_back(vornCutsceneAudio(Audio::retainDigital, name(4)));
    appendSegment("ending pyramid", std::move(pyramid), [shared](const Context&) {
        Instructions list = shared->vortexFrame(-1);
        list.push_back(vornCutsceneSprite(shared->ending().pyramidSprites[0], 0, 0, 0));
        list.push_back(vornCutsceneSprite(shared->ending().pyramidSpritesB[0], 0, 0, 100));
        return list;
    }, 15, 3).timed = true;
    // A rate of 128 leaves two steps, level 0 and level 128, so the new palette comes in with a
    // cut instead of a gradual fade.
    appendFade("pyramid palette", true, {VornCutscene::Palette{name(3)}}, 128);

    for (std::uint32_t n = 0; n < 6; ++n) {
        appendSegment("castle destruction " + std::to_string(n), {}, [shared, n](const Context& context) {
            Instructions list = shared->vortexFrame(0);
            HollinEndingState& state = shared->state;
            // This test must stay ahead of the one that starts the sample. In the other order the
            // flag would be set and then checked against a cue from before the start, and the
            // closing effect would come at once.
            if (state.speechPending && !context.cue) {
                state.speechPending = false;
                list.push_back(vornCutsceneAudio(Audio::effect, {}, 34));
            }
            // Fires at step 6 of the first of the six segments. The flag is shared state, so the
            // end of the sample may be noticed in any later destruction segment.
            if (!state.speechPending && n == 0 && context.step == 6) {
                state.speechPending = true;
                list.push_back(vornCutsceneAudio(Audio::startDigital, shared->name(4)));
            }
            list.push_back(vornCutsceneSprite(shared->ending().pyramidSprites[n], context.step, 0, 0));
            list.push_back(vornCutsceneSprite(shared->ending().pyramidSpritesB[n], context.step, 0, 100));
            return list;
        }, ending().destructionSteps[n], 3).timed = true;
    }
    appendSegment("Vavaru appears", {}, [shared](const Context& context) {
        const std::uint32_t s = context.step;
        const auto& trio = shared->ending().trioSprites;
        Instructions list = shared->vortexFrame(1);
        // Sixteen steps run through three sheets: steps 0 to 6 show frames 0 to 6 of the first, 7
        // to 10 frames 0 to 3 of the second, and 11 to 15 frames 0 to 4 of the third.
        if (s <= 6) list.push_back(vornCutsceneSprite(trio[0], s, 0, 0));
        else if (s <= 10) list.push_back(vornCutsceneSprite(trio[1], s - 7, 0, 0));
        else list.push_back(vornCutsceneSprite(trio[2], s - 11, 0, 0));
        return list;
    }, 16, 3).timed = true;
    for (std::uint32_t k = 1; k <= 3; ++k) {
        Instructions entry;
        if (k == 1) entry.push_back(vornCutsceneAudio(Audio::mixer, {}, 75));
        // Voices 1 to 3 use names 5 to 7, and the disappearance goes on with name 8. The sample is
        // retained before it is started.
        entry.push_back(vornCutsceneAudio(Audio::retainDigital, name(4 + k)));
        entry.push_back(vornCutsceneAudio(Audio::startDigital, name(4 + k)));
        Segment& voice = appendSegment("Vavaru voice " + std::to_string(k), std::move(entry),
                                       [shared](const Context& context) {
                                           Instructions list = shared->vortexFrame(2);
                                           list.push_back(vornCutsceneSprite(shared->ending().trioSprites[2],
                                                                             shared->random.range(2, 6), 0, 0));
                                           shared->captionOverlay(list, context);
                                           return list;
                                       },
                                       0, 3);
        // With a step count of 0 the segment has no length of its own; the until hook set here
        // ends it.
        speechHooks(voice, k == 1, 8, 300);
    }
    appendSegment("Vavaru disappears",
                  {vornCutsceneAudio(Audio::retainDigital, name(8)), vornCutsceneAudio(Audio::startDigital, name(8)),
                   vornCutsceneAudio(Audio::mixer, {}, 95)},
                  [shared](const Context& context) {
                      const std::uint32_t s = context.step;
                      const auto& trio = shared->ending().trioSprites;
                      Instructions list = shared->vortexFrame(3);
                      // The appearance played backwards: steps 0 and 1 show frames 1 and 0 of the
                      // third sheet, 2 to 5 frames 3 to 0 of the second, and 6 to 12 frames 6 to 0
                      // of the first.
                      if (s <= 1) list.push_back(vornCutsceneSprite(trio[2], 1 - s, 0, 0));
                      else if (s <= 5) list.push_back(vornCutsceneSprite(trio[1], 5 - s, 0, 0));
                      else list.push_back(vornCutsceneSprite(trio[0], 12 - s, 0, 0));
                      return list;
                  },
                  13, 3)
        .timed = true;
    // Rate 1 makes this the longest fade, 129 steps, with the next song already started in its
    // entry.
    appendFade("vortex fade out", false,
               {vornCutsceneAudio(Audio::stopDigital), vornCutsceneAudio(Audio::song, name(9))}, 1);
}

void HollinEndingBuilder::throne() {
    const auto shared = shared_;
    appendSegment("ending Later", {VornCutscene::Palette{name(10)}, VornCutscene::Raw{name(11)}},
                  fixed({VornCutscene::Level{0}}), 1, 0);
    appendFade("Later fade in", true, {}, 4);
    Instructions prepare;
    // Loads the sheets for the throne, the mirror and the score while the still picture is on
    // screen, so that those parts need not load them in the middle of a movement.
    for (std::size_t i = 12; i <= 20; ++i) prepare.push_back(VornCutscene::Prepare{name(i)});
    prepare.push_back(vornCutsceneAudio(Audio::retainDigital, name(21)));
    Segment& minimum = appendSegment("Later minimum", std::move(prepare), fixed({}), 1, 100);
    minimum.reset = Segment::Reset::segmentStart;
    minimum.keepStart = true;
    appendFade("Later fade out", false, {}, 4);

    Segment& throne = appendSegment(
        "ending throne",
        {VornCutscene::Raw{name(22)}, VornCutscene::Store{"throne0"}, VornCutscene::Raw{name(23)},
         VornCutscene::Store{"throne1"}},
        [shared](const Context&) {
            HollinEndingState& state = shared->state;
            shared->observations->throneScrolls.push_back(state.scrollColumns);
            Instructions list{VornCutscene::HorizontalMerge{"throne0", "throne1", state.scrollColumns},
                              vornCutsceneSprite(shared->name(17), 0, state.figureX, 68, 2048)};
            // The second figure joins once the merge has passed column 250. Its x is still 320 on
            // the first frame that draws it, because onPresented moves it after the frame.
            if (state.scrollColumns > 250) {
                list.push_back(vornCutsceneSprite(shared->name(18), 0, state.secondFigureX, 68, 2048));
            }
            return list;
        },
        0, 0);
    // The fade belongs to the segment itself because the picture moves meanwhile; appendFade would
    // hold one stored frame still.
    throne.fadeStep = 4;
    throne.fadeStart = 1;
    throne.onPresented = [shared](const Context& context) {
        HollinEndingState& state = shared->state;
        // The first presented frame serves as the measurement: its duration gives the stride for
        // all later frames, so a slower machine can cover the same distance in fewer steps.
        if (context.step == 0) {
            state.stride = VornCutscene::stride(context.segmentTicks);
            shared->observations->stride = state.stride;
        }
        const std::uint32_t s = state.stride;
        // Signed on purpose: the figures may leave the screen to the left.
        const std::int32_t move = std::int32_t(std::min<std::uint32_t>(s, 0x3FFFFFFF)) * 2;
        // Tested before the columns advance, so the figure does not move on the frame that crosses
        // 250. At stride 7 it moves ten times, from column 252 to 315, by 14 each; that would give
        // 180, and the limit holds it at 181.
        if (state.scrollColumns > 250) state.secondFigureX = std::max(state.secondFigureX - move, 181);
        state.figureX -= move;
        // The stride is limited to 320 before the addition, so the unsigned sum cannot wrap, and
        // the result is limited again so that the merge ends exactly at 320.
        state.scrollColumns = std::min<std::uint32_t>(state.scrollColumns + std::min<std::uint32_t>(s, 320), 320);
    };
    throne.until = [shared](const Context&) { return shared->state.scrollColumns >= 320; };
    // Draws the finished room with the second figure where it stopped and stores it as "throne",
    // the background that every king scale step restores.
    appendSegment("throne final hold", {}, [shared](const Context&) {
        return Instructions{VornCutscene::HorizontalMerge{"throne0", "throne1", 320},
                            vornCutsceneSprite(shared->name(18), 0, shared->state.secondFigureX, 68, 2048),
                            VornCutscene::Store{"throne"}};
    }, 1, 5).reset = Segment::Reset::eachShown;

    // Counts down from 12 to 0, and n is both the scale argument and the index into the three
    // position tables, which therefore need 13 entries. Each size lasts one tick.
    for (int n = 12; n >= 0; --n) {
        Segment& scale = appendSegment("king scale " + std::to_string(n), {}, [shared, n](const Context&) {
            const auto& e = shared->ending();
            const std::size_t i = std::size_t(n);
            return Instructions{VornCutscene::Restore{"throne"},
                                vornCutsceneSprite(shared->name(13), 0, e.throneA[i], e.throneC[i], 0, n),
                                vornCutsceneSprite(shared->name(13), 1, e.throneB[i], e.throneC[i], 0, n)};
        }, 0, 0);
        scale.reset = Segment::Reset::segmentStart;
        scale.tickLimit = 1;
    }
    for (std::uint32_t k = 1; k <= 3; ++k) {
        const std::string& sample = ending().kingVoices[k - 1];
        Segment& voice = appendSegment("king voice " + std::to_string(k),
                                       {vornCutsceneAudio(Audio::retainDigital, sample),
                                        vornCutsceneAudio(Audio::startDigital, sample)},
                                       kingVoice(), 0, 3);
        speechHooks(voice, k == 1, 10, 200);
        Segment& pause = appendSegment("king pause " + std::to_string(k), {},
                                       [shared](const Context&) { return shared->kingPicture(); }, 1, 1);
        pause.reset = Segment::Reset::eachShown;
        // The first pause stays in every case. The later ones lose their generator together with
        // the voices they follow.
        if (k > 1 && !shared_->speechDevice) pause.generate = nullptr;
    }
    appendFade("throne fade out", false, {}, 4);
}

void HollinEndingBuilder::mirror() {
    const auto shared = shared_;
    appendSegment("mirror room",
                  {VornCutscene::Palette{name(25)}, VornCutscene::Raw{name(26)}, VornCutscene::Store{"mirror0"},
                   VornCutscene::Store{"mirror1"}},
                  fixed({vornCutsceneSprite(name(14), 0, 0, 0), vornCutsceneSprite(name(14), 1, 160, 0),
                         VornCutscene::Level{0}}),
                  1, 0);
    appendFade("mirror fade in", true, {}, 4);
    appendSegment("mirror room pan", {}, [shared](const Context& context) {
        // The product is made in 64 bits, so a large stride cannot wrap before the limit of 82 is
        // applied.
        const std::uint64_t c = std::min<std::uint64_t>(std::uint64_t(shared->state.stride) * context.step, 82);
        return Instructions{VornCutscene::HorizontalMerge{"mirror0", "mirror1", std::uint32_t(c)},
                            vornCutsceneSprite(shared->name(14), 0, 0, 0), vornCutsceneSprite(shared->name(14), 1, 160, 0)};
    }, 0, 1).until = [shared](const Context& context) {
        // Ends when the next step would pass column 82. With stride 4 that is step 20 at column
        // 80, since 84 is too far; with stride 1 the pan reaches 82 itself.
        return (std::uint64_t(context.step) + 1) * shared->state.stride > 82;
    };
    // Keeps the picture wherever the pan stopped, which depends on the stride, so that the zoom
    // starts from the same view.
    appendSegment("mirror pan saved", {}, fixed({VornCutscene::Store{"mirror-room"}}), 1, 0);
    appendSegment("mirror zoom", {}, [shared](const Context& context) {
        // Steps 0 to 8 give 8 down to 0, used as scale and as index into the two path tables,
        // which need nine entries.
        const std::size_t c = 8 - std::min<std::uint32_t>(context.step, 8);
        const auto& e = shared->ending();
        Instructions list{VornCutscene::Restore{"mirror-room"}};
        // Drawn from back to front: 16 is the sky, 20 lies directly over it and 15 is in front.
        // The frames after the zoom keep the same order.
        for (const std::size_t layer : {16u, 20u, 15u}) {
            list.push_back(vornCutsceneSprite(shared->name(layer), 0, e.pathA[c], e.pathB[c], 0, std::int32_t(c)));
        }
        return list;
    }, 9, 0);
    // Must come before the first skyFrame call, which rotates this stored picture.
    appendSegment("mirror sky saved", {}, fixed({vornCutsceneSprite(name(16), 0, 0, 0), VornCutscene::Store{"sky"}}), 1,
                  0);
    appendSegment("mirror entrance", {}, [shared](const Context& context) {
        Instructions list = shared->skyFrame();
        list.push_back(vornCutsceneSprite(shared->name(15), 0, 0, 0));
        const std::int32_t m =
            std::int32_t(std::min<std::uint64_t>(4 * std::uint64_t(shared->state.stride) * context.step, 115));
        // The two parts come in from the lower corners: at m = 0 they are at -115, 200 and 335,
        // 200, and at m = 115 they reach 0, 85 and 220, 85.
        list.push_back(vornCutsceneSprite(shared->name(19), 0, m - 115, 200 - m, 2048));
        list.push_back(vornCutsceneSprite(shared->name(19), 1, 335 - m, 200 - m, 2048));
        return list;
    }, 0, 0).until = [shared](const Context& context) {
        // With stride 1 this ends at step 28, because 4 times 29 is 116. The parts are then at m =
        // 112, three pixels short, and the next segment draws them at their final places.
        return 4 * std::uint64_t(shared->state.stride) * (std::uint64_t(context.step) + 1) > 113;
    };
    appendSegment("parade entrance complete", {}, [shared](const Context&) {
        Instructions list = shared->skyFrame();
        shared->mirrorForeground(list);
        return list;
    }, 1, 0);
}

void HollinEndingBuilder::parade() {
    const auto shared = shared_;
    for (std::size_t a = 0; a < ending().actors.size(); ++a) {
        const auto actor = std::make_shared<const VornCutsceneData::Ending::Actor>(ending().actors[a]);
        const std::string prefix = "parade " + std::to_string(a) + " ";
        // Returns a generator for one fixed sprite frame. The inner function copies the pointers,
        // so it stays valid after the loop has moved on to the next actor.
        const auto pose = [shared, actor](bool attack, std::uint32_t n) {
            return [shared, actor, attack, n](const Context&) {
                HollinEndingState& state = shared->state;
                Instructions list = shared->skyFrame();
                // Advances on every drawn frame, also for actors that do not bob, so the movement
                // continues from one actor to the next rather than starting over.
                state.bobIndex = (state.bobIndex + 1) % 8;
                std::int32_t x = 31;
                std::int32_t y = 10;
                if (actor->record[0] != 0) {
                    x += shared->ending().paradeA[state.bobIndex];
                    y += shared->ending().paradeB[state.bobIndex];
                }
                list.push_back(vornCutsceneSprite(attack ? actor->spriteB : actor->spriteA, n, x, y));
                shared->mirrorForeground(list);
                return list;
            };
        };
        const auto appendParadeStep = [&](const std::string& name, bool attack, std::uint32_t n,
                                          std::uint32_t tickLimit, Instructions entry) -> Segment& {
            Segment& segment = appendSegment(prefix + name, std::move(entry), pose(attack, n), 0, 0);
            segment.reset = Segment::Reset::segmentStart;
            segment.tickLimit = tickLimit;
            return segment;
        };
        // Stops the stage sample left by the previous actor before retaining this actor's own,
        // which starts later, at the third attack frame.
        appendParadeStep("idle 0", false, 0, 1,
                         {VornCutscene::Prepare{actor->spriteA}, VornCutscene::Prepare{actor->spriteB},
                          vornCutsceneAudio(Audio::stopDigital), vornCutsceneAudio(Audio::retainDigital, actor->sample)})
            .onEnter = [shared, actor](const Context&) { shared->observations->paradeSlots.push_back(actor->slot); };
        for (std::uint32_t k = 1; k <= 7; ++k) appendParadeStep("idle " + std::to_string(k), false, k, 1, {});
        appendParadeStep("attack 0", true, 0, 1, {});
        appendParadeStep("attack 1", true, 1, 1, {});
        appendParadeStep("attack 2", true, 2, 1, {vornCutsceneAudio(Audio::startDigital, actor->sample)});
        // Repeats frame 2 in a segment of its own, because the sample start sits in the entry of
        // the one-tick step before it.
        appendParadeStep("attack hold", true, 2, 15, {});
        Segment& power = appendParadeStep("power hold", true, 3, 7, {});
        // The stage sample is picked on entry, before the first frame is generated, and is drawn
        // anew for each actor. It reuses the scroll field, which the throne no longer needs.
        power.onEnter = [shared](const Context&) { shared->state.scrollColumns = shared->random.range(0, 5); };
        power.generate = [shared, powerPose = pose(true, 3)](const Context& context) {
            Instructions list = powerPose(context);
            // The sample depends on a choice made during playback, so it cannot be part of the
            // entry list built beforehand. Step 0 adds it once, ahead of the picture.
            if (context.step == 0) {
                const std::string& stage = shared->ending().stageNames.at(shared->state.scrollColumns);
                list.insert(list.begin(), {vornCutsceneAudio(Audio::stopDigital),
                                           vornCutsceneAudio(Audio::retainDigital, stage),
                                           vornCutsceneAudio(Audio::startDigital, stage)});
            }
            return list;
        };
    }
    appendScroll("parade closing scroll", true);
}

void HollinEndingBuilder::scoreTableau(unsigned score) {
    const auto shared = shared_;
    appendSegment("score tableau", {}, [shared](const Context&) {
        Instructions list = shared->skyFrame();
        list.push_back(vornCutsceneSprite(shared->name(15), 0, 0, 0));
        return list;
    }, 1, 0);
    appendScroll("score opening scroll", false);
    // Twenty one-tick segments step through heading frames 0 to 19. Everything after them keeps
    // frame 19.
    for (std::uint32_t h = 0; h < 20; ++h) {
        Segment& heading = appendSegment(h == 0 ? std::string("score heading") : "score heading " + std::to_string(h), {},
                                         [shared, h](const Context&) { return shared->scoreFrame(h, 73, false); }, 0, 0);
        heading.reset = Segment::Reset::segmentStart;
        heading.tickLimit = 1;
    }
    appendSegment("score random digits", {}, [shared](const Context&) {
        shared->randomDigits();
        shared->observations->digitRows.push_back(shared->state.digits);
        return shared->scoreFrame(19, 73, true);
    }, 30, 2);
    char text[16];
    // Pads with zeros to ten characters, one for each digit position; the largest 32-bit score,
    // 4294967295, also has ten.
    std::snprintf(text, sizeof text, "%010u", score);
    appendSegment("score settling digits", {}, [shared, text = std::string(text)](const Context& context) {
        shared->randomDigits();
        // The digits settle from the right: step 0 fixes position 9 alone, step 9 fixes all ten.
        // Those left of p keep changing at random.
        const std::uint32_t p = 9 - std::min<std::uint32_t>(context.step, 9);
        // Turns a character into its sprite index: '4' is 52 and gives 24. For a score of 1234,
        // step 0 sets the last digit to 24, and step 3 has 21, 22, 23, 24 at the end.
        for (std::uint32_t i = p; i < 10; ++i) shared->state.digits[i] = std::uint32_t(text[i]) - 28;
        shared->observations->settleStarts.push_back(p);
        shared->observations->digitRows.push_back(shared->state.digits);
        return shared->scoreFrame(19, 73, true);
    }, 10, 2);
    appendSegment("score downward", {}, [shared](const Context& context) {
        // Steps 0 to 37 move the digit row from 73 to 110, the row the text pages use. The digits
        // are still those of the last settling step, which is the full score.
        return shared->scoreFrame(19, 73 + std::int32_t(context.step), true);
    }, 38, 0);
    for (std::uint32_t p = 1; p <= 2; ++p) {
        // Each page redraws the whole score frame, so the sky goes on moving behind the text until
        // a key ends the page.
        appendSegment("score page " + std::to_string(p), {}, [shared, p](const Context&) {
            Instructions list = shared->scoreFrame(19, 110, true);
            list.push_back(VornCutscene::Text{p == 1 ? shared->ending().textA : shared->ending().textB, 71, 68, 71, 68,
                                              246, 152});
            return list;
        }, 0, 0).input = Segment::Input::keyEnds;
    }
    appendScroll("score closing scroll", true);
    appendFade("score fade out", false, {}, 4);
}

void HollinEndingBuilder::lastKing() {
    const auto shared = shared_;
    appendSegment("last king", {}, [shared](const Context&) {
        Instructions list = shared->kingPicture();
        list.push_back(VornCutscene::Level{0});
        return list;
    }, 1, 0);
    appendFade("last king fade in", true, {}, 4);
    Segment& voice = appendSegment(
        "king voice 4",
        {vornCutsceneAudio(Audio::retainDigital, name(21)), vornCutsceneAudio(Audio::startDigital, name(21))},
        kingVoice(), 0, 3);
    // Passed as a first voice so that it starts a caption of its own; it is the same record, 10,
    // that the king's speech in the throne room uses.
    speechHooks(voice, true, 10, 200);
    appendSegment("last king pause", {}, [shared](const Context&) { return shared->kingPicture(); }, 1, 1).reset =
        Segment::Reset::eachShown;
    appendScroll("ending closing scroll", true);
    // Silences the sample, fades the song and holds the picture at level 0, so that nothing of the
    // ending carries over into what follows.
    appendSegment("ending shutdown", {vornCutsceneAudio(Audio::stopDigital), vornCutsceneAudio(Audio::fadeSong, {}, 0)},
                  fixed({VornCutscene::Level{0}}), 1, 0);
}

}  // namespace

// The builder is a temporary and is gone on return. The hooks in the script hold the shared object
// themselves, so neither the builder nor the caller's data object has to stay alive while it
// plays.
VornCutscene VornCutscene::hollinEnding(const VornCutsceneData& data, const VornCutsceneData::Captions& captions,
                                        VornWallClock clock, unsigned score) {
    return HollinEndingBuilder(data, captions, std::move(clock)).build(score);
}

}  // namespace kestrin
