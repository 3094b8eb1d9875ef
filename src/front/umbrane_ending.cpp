// The second-side ending: the opening picture, Vavaru rising in the throne
// room, the party entering, the disk's flight and opening, the beam, Rarod
// and his dialogue, the helmet and Vudevir revealed; then Vudevir's challenge,
// the fight, the cloak and fire, Rarod's wound and wave, the bolts, the sphere
// and shield, Rarod's admission, the vortex, the exploding castle, the score
// pages and the shutdown. Hooks share one read-only data copy, the caption
// records, the caption state and the random source by pointer; the builder
// keeps nothing once it returns.
#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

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
using Prepare = VornCutscene::Prepare;

// Sprites, pictures and palettes are looked up here, so the voice and song helpers below end by
// switching back to it.
constexpr VornSceneArchive kMainArchive = VornSceneArchive::ProgramIntro;
// Opened just for the sounds and songs that name it; other voices and songs in this ending come
// from the main archive.
constexpr VornSceneArchive kVoiceArchive = VornSceneArchive::ProgramUmbr;

// The caption being typed: position 0 means none is (or it has wrapped).
struct UmbraneEndingCaption {
    // Counts the typed characters. It starts at 1, not 0, because the tail segments take 0 to mean
    // that the caption is over.
    std::uint32_t position = 0;
    // Tick of the last typed character, or of the moment the caption was set.
    std::uint64_t lastTick = 0;
    // While false the overlay neither draws nor types, so position keeps its value and the caption
    // waits.
    bool visible = true;
    std::string caption;
    std::string shown;
};

// State common to the hooks of one script. They hold it through a shared pointer, so it lives as
// long as the longest-lived hook that captured it.
struct UmbraneEndingShared {
    // Captions are shown when the digital device is 0 or 1, or when the data is Russian. With
    // device 2 and other data, captionsShown is false and showCaption leaves position at 0, so
    // nothing waits for typing.
    UmbraneEndingShared(const VornCutsceneData& source, const VornCutsceneData::Captions& records,
                        VornWallClock clock)
        : data(std::make_shared<const VornCutsceneData>(source)),
          captions(records),
          random(std::move(clock), source.ending.randomSeed),
          captionsShown(source.digitalDevice <= 1 || source.russian),
          speechDevice(source.digitalDevice > 1) {}

    std::shared_ptr<const VornCutsceneData> data;
    const VornCutsceneData::Captions captions;
    // Draws are made while hooks run, not while the script is built, so the numbers a hook gets
    // depend on how many were drawn before it.
    VornPresentationRandom random;
    const bool captionsShown;
    const bool speechDevice;
    // The script holds this same object, so what the hooks record during play can be read from the
    // script.
    std::shared_ptr<VornCutscene::Observations> observations = std::make_shared<VornCutscene::Observations>();
    UmbraneEndingCaption state;

    // The reference points into the data copy and stays valid while this object lives.
    const std::string& resource(const char* name) const { return data->umbraneEnding.resource(name); }

    // Starts a caption from its first character, replacing the one before it. The record number is
    // noted in the observations even when captions are off or the text is empty.
    void showCaption(std::uint32_t record, const Context& context, bool visible) {
        state.caption = captions.record(record, 1000);
        // Leaving position at 0 when there is nothing to show lets a caption tail end as soon as
        // its minimum time has passed.
        state.position = captionsShown && !state.caption.empty() ? 1 : 0;
        state.lastTick = context.ticks;
        // Without this the box would show the previous caption's text until the first character of
        // the new one is typed.
        state.shown.clear();
        state.visible = visible;
        observations->captionRecords.push_back(record);
    }

    // Types at most one character per two ticks and draws the box with the
    // last 40 typed characters.
    void captionOverlay(Instructions& list, const Context& context) {
        // The early return also keeps the modulo below from dividing by a size of zero.
        if (state.caption.empty()) {
            state.position = 0;
            return;
        }
        // A position of 0 must stay 0. Advancing from it would start the finished caption again
        // from the beginning.
        const bool advance = state.position != 0;
        if (speechDevice) {
            // With a speech device, Russian data alone gets a box, and it disappears once the
            // caption has wrapped to 0.
            if (!data->russian || !state.visible || state.position == 0) return;
        } else {
            if (!state.visible) return;
            // Without a speech device the Russian box also goes at the wrap, while for other data
            // the box stays on screen with the last formatted text.
            if (data->russian && state.position == 0) return;
        }
        const std::uint64_t t = context.ticks;
        // The first comparison keeps the unsigned subtraction from wrapping round if the clock
        // reads less than lastTick. With lastTick at 100, tick 101 types nothing and tick 102
        // types one character.
        if (advance && t >= state.lastTick && t - state.lastTick > 1) {
            state.lastTick = t;
            // The modulo is what ends a caption: one of 5 characters runs through positions 1, 2,
            // 3, 4 and then 0, which the tail segments wait for.
            state.position = (state.position + 1) % std::uint32_t(state.caption.size());
            // The window slides once more than 40 characters are typed. At position 45 it starts
            // at character 5 and covers characters 5 to 44.
            const std::uint32_t from = state.position > 40 ? state.position - 40 : 0;
            state.shown = vornDialogFormat(data->captionFormat,
                                           {state.caption.substr(from, state.position - from)});
            observations->captionTicks.push_back(t);
        }
        // Recorded for each drawn box, whether or not a character was added, while captionTicks
        // gets an entry just when one was.
        observations->captionLengths.push_back(std::min<std::uint32_t>(state.position, 40));
        // The box goes into the list before the text, so that the text is drawn over it.
        list.push_back(vornCutsceneSprite(resource("box.vga"), 0, 36, 189));
        list.push_back(vornCutsceneFullText(state.shown));
    }
};

// Retains the sample before starting it. Ending on the main archive lets callers put this list
// anywhere among their own instructions, because the names that follow are still looked up in the
// main archive.
Instructions voiceInstructions(const std::string& name, VornSceneArchive archive) {
    return {VornCutscene::Archive{archive}, vornCutsceneAudio(Audio::retainDigital, name),
            vornCutsceneAudio(Audio::startDigital, name), VornCutscene::Archive{kMainArchive}};
}

// Same bracket of archive switches as for a voice, but a song is started directly, with no retain
// step.
Instructions songInstructions(const std::string& name, VornSceneArchive archive) {
    return {VornCutscene::Archive{archive}, vornCutsceneAudio(Audio::song, name),
            VornCutscene::Archive{kMainArchive}};
}

// Takes the second list by value and moves its items out, keeping their order behind what is
// already there.
void appendInstructions(Instructions& list, Instructions more) {
    list.insert(list.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

// For segments whose work is all in their entry list, or which just hold the current picture for
// their delay.
Generator nothing() {
    return [](const Context&) { return Instructions{}; };
}

// A finish hook that returns the list of a step and nothing otherwise.
using UmbraneEndingCues = std::vector<std::pair<std::uint32_t, std::function<Instructions()>>>;
// The search stops at the first match, so two cues with the same step would play just the first.
// Each list is built when its step comes up, not when the script is built.
Generator umbraneEndingFinish(UmbraneEndingCues cues) {
    return [cues = std::move(cues)](const Context& context) {
        for (const auto& [step, list] : cues) {
            if (step == context.step) return list();
        }
        return Instructions{};
    };
}

// Appends segments in playing order. Every scene depends on the screen and on the named stores
// left by the scenes before it, so moving a segment can change what later ones restore.
class UmbraneEndingBuilder {
public:
    UmbraneEndingBuilder(const VornCutsceneData& data, const VornCutsceneData::Captions& captions,
                         VornWallClock clock)
        : shared_(std::make_shared<UmbraneEndingShared>(data, captions, std::move(clock))) {
        script_.controlQuit = true;
        script_.observations = shared_->observations;
    }

    // The halves must run in this order because each call appends to the same script. The script
    // is moved out at the end, so a builder can be used for one build.
    VornCutscene build(std::uint32_t score) {
        firstHalf();
        secondHalf();
        scoreAndShutdown(score);
        return std::move(script_);
    }

private:
    std::shared_ptr<UmbraneEndingShared> shared_;
    VornCutscene script_;
    // Instructions waiting for the next segment. appendSegment puts them at the front of that
    // segment's entry and clears the list.
    Instructions pending_;

    const std::string& res(const char* name) const { return shared_->resource(name); }

    // A voice whose name is looked up when the hook runs.
    std::function<Instructions()> voiceLater(const char* name, VornSceneArchive archive) const {
        return [shared = shared_, name, archive] { return voiceInstructions(shared->resource(name), archive); };
    }

    // The one place that adds segments directly in this builder, and so the place where pending
    // instructions are consumed. Callers adjust the returned segment right away, before the next
    // append, since adding to the container may move its elements.
    Segment& appendSegment(std::string name, Instructions entry, Generator generate, std::uint32_t steps,
                           std::uint32_t delay) {
        // Pending work goes first, so a background queued before this call is loaded and stored
        // before the segment's own entry draws on it or saves the screen.
        entry.insert(entry.begin(), std::make_move_iterator(pending_.begin()),
                     std::make_move_iterator(pending_.end()));
        pending_.clear();
        Segment& segment = script_.segments.emplace_back();
        segment.name = std::move(name);
        segment.entry = std::move(entry);
        segment.generate = std::move(generate);
        segment.steps = steps;
        segment.delay = delay;
        segment.immediateAudio = true;
        // A default that many callers override. A one-step segment without delay gets queued
        // input, while one with a delay, such as the 30 of a hold, gets none.
        segment.input = steps == 1 && delay == 0 ? Segment::Input::queued : Segment::Input::none;
        return segment;
    }

    // Saves the current screen and then, for 33 steps, restores it at a new level. Fading in, step
    // 0 gives level 0, step 16 gives 64 and step 32 gives 128; fading out runs the same levels
    // backwards.
    Segment& appendFade(std::string name, bool fadeIn, Instructions entry = {}) {
        // The store comes after the caller's entry and any pending instructions, so the fade works
        // on the picture they leave behind.
        entry.push_back(VornCutscene::Store{"fade"});
        Segment& segment = appendSegment(
            std::move(name), std::move(entry),
            [fadeIn](const Context& context) {
                return Instructions{VornCutscene::Restore{"fade"},
                                    VornCutscene::Level{fadeIn ? 4 * context.step : 4 * (32 - context.step)}};
            },
            33, 0);
        segment.reset = Segment::Reset::segmentStart;
        segment.input = Segment::Input::queued;
        return segment;
    }

    // Plays frames spread over several sprite files, with framesPer frames taken from each. A
    // picture must already be stored as "background", because it is restored before each frame to
    // wipe the one before.
    Segment& appendAnimation(std::string name, const std::vector<const char*>& frames, std::uint32_t framesPer,
                             std::uint32_t steps, std::uint32_t delay, std::int32_t x, std::int32_t y) {
        std::vector<std::string> names;
        Instructions entry;
        for (const char* frame : frames) {
            names.push_back(res(frame));
            entry.push_back(VornCutscene::Prepare{names.back()});
        }
        return appendSegment(
            std::move(name), std::move(entry),
            [names, framesPer, x, y](const Context& context) {
                // With 8 frames per file, step 20 shows frame 4 of the third file. Asking for more
                // steps than files times framesPer makes at() throw, so longer animations need
                // their own generator.
                return Instructions{VornCutscene::Restore{"background"},
                                    vornCutsceneSprite(names.at(context.step / framesPer),
                                                       context.step % framesPer, x, y)};
            },
            steps, delay);
    }

    // Keeps a scene going until its caption is typed out. It has no step count, and the overlay is
    // what moves position to 0, so a replacement generator must still include the overlay or the
    // wait never ends while captions are shown.
    Segment& appendCaptionTail(std::string name, std::uint64_t minimum) {
        Segment& segment = appendSegment(std::move(name), {}, overlaid([](const Context&) { return Instructions{}; }),
                                         0, 0);
        segment.reset = Segment::Reset::segmentStart;
        segment.input = Segment::Input::queued;
        // Both conditions must hold. When captions are off position is already 0, and the minimum
        // alone decides how long the segment lasts.
        segment.until = [shared = shared_, minimum](const Context& context) {
            return context.segmentTicks >= minimum && shared->state.position == 0;
        };
        return segment;
    }

    // As a segment the load takes a step of its own. Otherwise it joins the next segment's entry,
    // so that segment's first drawing finds the new background in place.
    void appendBackground(std::string name, const char* raw, bool asSegment) {
        Instructions list{VornCutscene::Raw{res(raw)}, VornCutscene::Store{"background"}};
        if (asSegment) {
            appendSegment(std::move(name), std::move(list), nothing(), 1, 0);
        } else {
            appendInstructions(pending_, std::move(list));
        }
    }

    // Loads the two pictures that HorizontalMerge later joins for the scrolling shots. The loads
    // pass over the screen, so a caller that needs the old picture must restore it afterwards. A
    // null background leaves the stored "background" unchanged.
    void stageWalls(const char* background) {
        appendInstructions(pending_, {VornCutscene::Raw{res("scene4.raw")}, VornCutscene::Store{"left"},
                                      VornCutscene::Raw{res("scene4-1.raw")}, VornCutscene::Store{"right"}});
        if (background) {
            appendInstructions(pending_, {VornCutscene::Raw{res(background)}, VornCutscene::Store{"background"}});
        }
    }

    // `draw` followed by the caption overlay.
    Generator overlaid(Generator draw) const {
        // The overlay runs after the drawing, so the caption box lies on top of the scene. It also
        // advances the typing, so a caption stands still in segments that are not wrapped this
        // way.
        return [shared = shared_, draw = std::move(draw)](const Context& context) {
            Instructions list = draw(context);
            shared->captionOverlay(list, context);
            return list;
        };
    }

    // With visible false the caption is set up but held back until some hook sets the flag.
    VornCutscene::Action captionOnEnter(std::uint32_t record, bool visible = true) const {
        return [shared = shared_, record, visible](const Context& context) {
            shared->showCaption(record, context, visible);
        };
    }

    // A still sprite looked up when the hook runs.
    Generator still(const char* name, std::int32_t x, std::int32_t y) const {
        return [shared = shared_, name, x, y](const Context&) {
            return Instructions{vornCutsceneSprite(shared->resource(name), 0, x, y)};
        };
    }

    // A caption tail whose overlay exists only when captions are shown; the
    // player skips it whole otherwise.
    void appendShownCaptionTail(std::string name) {
        Segment& tail = appendCaptionTail(std::move(name), 0);
        // Nothing is left to wait for in this case, as showCaption has kept position at 0.
        if (!shared_->captionsShown) tail.generate = nullptr;
    }

    // A background segment that also keeps its speech sample and prepares the
    // sprites of the scene that follows.
    Segment& appendSpeechBackground(std::string name, const char* raw, const char* speech,
                                    const std::vector<const char*>& sprites) {
        // This has to be a real segment, because the next line takes the last segment of the
        // script and adds to its entry.
        appendBackground(std::move(name), raw, true);
        Segment& segment = script_.segments.back();
        // Retaining the speech here lets the following scene start it with a bare startDigital at
        // the right step.
        segment.entry.push_back(vornCutsceneAudio(Audio::retainDigital, res(speech)));
        for (const char* sprite : sprites) segment.entry.push_back(Prepare{res(sprite)});
        return segment;
    }

    // A speaker at a random frame 0..high each step (kept in `frames`), the
    // voice starting at `voiceStep`, over the restored background or not.
    Generator talking(bool restore, std::uint32_t voiceStep, const char* voice, std::uint32_t high,
                      std::vector<std::uint32_t> VornCutscene::Observations::*frames, const char* sprite) const {
        // The member pointer chooses which observation list receives the frames, so one generator
        // serves several speakers.
        return [shared = shared_, restore, voiceStep, voice, high, frames, sprite](const Context& context) {
            Instructions list;
            if (restore) list.push_back(VornCutscene::Restore{"background"});
            if (context.step == voiceStep) {
                appendInstructions(list, voiceInstructions(shared->resource(voice), kMainArchive));
            }
            // Drawn once per step, including the steps before the voice starts, so the face moves
            // from the first step on.
            const std::uint32_t f = shared->random.range(0, high);
            ((*shared->observations).*frames).push_back(f);
            list.push_back(vornCutsceneSprite(shared->resource(sprite), f, 0, 0));
            return list;
        };
    }

    void firstHalf();
    void secondHalf();
    void scoreAndShutdown(std::uint32_t score);
};

void UmbraneEndingBuilder::firstHalf() {
    // The hooks capture this copy of the pointer and not the builder, which is gone by the time
    // they run.
    const auto shared = shared_;

    // The song list returns to the main archive, which the loads added after it rely on. The
    // closing level of 0 keeps the first picture dark until the fade in.
    Instructions opening = songInstructions(res("dngon3.m"), kVoiceArchive);
    appendInstructions(opening, {VornCutscene::Load{res("special.bin")}, Prepare{res("box.vga")},
                                 VornCutscene::Palette{res("endgame.pal")}, VornCutscene::Raw{res("scene1.raw")},
                                 VornCutscene::Level{0}});
    appendSegment("Umbrane scene 1", std::move(opening), nothing(), 1, 0);
    appendFade("scene 1 fade in", true);
    {
        Segment& hold = appendSegment("scene 1 hold", {}, nothing(), 1, 30);
        hold.reset = Segment::Reset::segmentStart;
        hold.quitAllowed = true;
    }
    appendFade("scene 1 fade out", false);

    appendBackground("throne background", "scene2-b.raw", true);
    {
        // The clip row stays at 171 whatever y is, so the face moves against a fixed lower edge.
        // Both the still face and the rising one use this function and so match.
        const auto face = [shared](std::int32_t y) {
            VornCutscene::Sprite sprite = vornCutsceneSprite(shared->resource("face.end"), 0, 29, y);
            sprite.clipBottom = 171;
            return sprite;
        };
        // Drawn at 76 before the fade saves the screen. The rise then starts at 74, one ordinary
        // move of two rows further up.
        appendSegment("throne face", {Prepare{res("face.end")}},
                      [face](const Context&) { return Instructions{face(76)}; }, 1, 0);
        appendFade("throne fade in", true);
        Segment& rises = appendSegment(
            "Vavaru rises", {},
            [face](const Context& context) {
                // The face goes up two rows a step, from 74 at step 0 to 22 at step 26.
                Instructions list{VornCutscene::Restore{"background"},
                                  face(74 - 2 * std::int32_t(context.step))};
                if (context.step == 7) list.push_back(vornCutsceneAudio(Audio::fadeSong, {}, 207));
                if (context.step == 26) list.push_back(vornCutsceneAudio(Audio::fadeSong, {}, 0));
                return list;
            },
            27, 1);
        // This segment has no overlay, so the caption is just armed here and starts typing in the
        // tail that follows.
        rises.onEnter = captionOnEnter(21);
    }
    {
        // The 27 ticks give the voice some time when no caption is being typed.
        Segment& come = appendCaptionTail("come to me", 27);
        come.entry = voiceInstructions(res("come2.voc"), kVoiceArchive);
        come.input = Segment::Input::none;
        come.quitAllowed = true;
    }

    appendBackground("throne room", "mainback.raw", false);
    {
        // Draws the sprite into the room and stores the result as the new "background", so the
        // door and party animations keep it when they restore.
        Segment& hold = appendSegment(
            "throne room hold", {Prepare{res("sc03a.end")}},
            [shared](const Context&) {
                return Instructions{vornCutsceneSprite(shared->resource("sc03a.end"), 0, 250, 0),
                                    VornCutscene::Store{"background"}};
            },
            1, 30);
        hold.quitAllowed = true;
    }
    // The voice is added behind the sprite preparation in the entry, so it starts once, as the
    // door begins to open.
    appendInstructions(appendAnimation("door opens", {"sc03b.end"}, 6, 6, 4, 72, 125).entry,
                       voiceInstructions(res("door.voc"), kMainArchive));
    {
        Segment& party = appendAnimation("party enters", {"sc03c.end"}, 19, 19, 4, 72, 125);
        // The capture copies the animation's generator before the assignment replaces it. Footstep
        // effects 7 and 8 alternate at steps 3, 7, 11 and 16, added after the frame.
        party.generate = [walk = party.generate](const Context& context) {
            Instructions list = walk(context);
            if (context.step == 3 || context.step == 11) list.push_back(vornCutsceneAudio(Audio::effect, {}, 7));
            if (context.step == 7 || context.step == 16) list.push_back(vornCutsceneAudio(Audio::effect, {}, 8));
            return list;
        };
    }

    stageWalls(nullptr);
    // The wall picture scrolls two columns a step, from 0 to 318, while the disk moves one column
    // a step to the right and turns through frames 0 to 9, changing frame every second step.
    appendSegment(
        "disk flight", {Prepare{res("disk.end")}},
        [shared](const Context& context) {
            const std::uint32_t s = context.step;
            const std::string& disk = shared->resource("disk.end");
            const auto at = std::int32_t(s);
            // The row falls from 101 at step 0 to 51 at step 50, stays there until step 76, then
            // grows by one a step to 134 at step 159. The disk thus climbs, glides and comes down.
            Instructions list{VornCutscene::HorizontalMerge{"left", "right", 2 * s},
                              vornCutsceneSprite(disk, ((s + 1) / 2) % 10, at,
                                                 std::max(at, 76) + 25 - std::min(at, 50))};
            // This sprite moves left at the speed of the scroll, so it seems fixed to the wall.
            // The condition holds through step 21, where its x is -42.
            if (2 * s <= 43) list.push_back(vornCutsceneSprite(disk, 11, -2 * at, 22, 2048));
            list.push_back(vornCutsceneSprite(disk, 10, 0, 134));
            // The sound restarts at steps 0, 11, 22 and so on up to 154.
            if (s % 11 == 0) appendInstructions(list, voiceInstructions(shared->resource("whoosh.voc"), kMainArchive));
            return list;
        },
        160, 1);
    appendSegment("disk flight tail", {}, nothing(), 1, 10).input = Segment::Input::queued;
    {
        Segment& lands = appendSegment("disk lands", voiceInstructions(res("thud.voc"), kMainArchive), nothing(), 0, 0);
        lands.input = Segment::Input::queued;
        // With a step count of 0 the segment ends by this test, so its length follows the cue and
        // not a fixed delay.
        lands.until = [](const Context& context) { return !context.cue; };
    }
    {
        // Loads the next picture ahead of time and puts the flight picture back, because the fade
        // that follows saves whatever is on screen. The stored "disk-opening" is brought out after
        // that fade.
        Segment& hold = appendSegment("disk opening hold",
                                      {VornCutscene::Store{"disk-flight"}, VornCutscene::Raw{res("sc050001.raw")},
                                       VornCutscene::Store{"disk-opening"}, VornCutscene::Restore{"disk-flight"}},
                                      nothing(), 1, 20);
        hold.reset = Segment::Reset::segmentStart;
        hold.keepStart = true;
        hold.quitAllowed = true;
    }
    appendFade("disk fade out", false);
    // Runs while the level is 0, so the change of picture is not seen. The fade in then brings up
    // the new one.
    appendSegment("disk opening background", {VornCutscene::Restore{"disk-opening"}, VornCutscene::Store{"background"}},
                  nothing(), 1, 0);
    appendFade("disk fade in", true);
    appendSegment("disk opening minimum", {}, nothing(), 1, 30).quitAllowed = true;
    // Five files of 8 frames give 40, of which the 34 steps use the first 34. The finish hook adds
    // the clicks and effects, timed to the frames.
    appendAnimation("disk opens", {"diska.end", "diskb.end", "diskc.end", "diskd.end", "diske.end"}, 8, 34, 3, 28, 11)
        .finish = umbraneEndingFinish({{0, voiceLater("click.voc", kMainArchive)},
                                       {2, voiceLater("click.voc", kMainArchive)},
                                       {4, voiceLater("click.voc", kMainArchive)},
                                       {6, voiceLater("click.voc", kMainArchive)},
                                       {9, [] { return Instructions{vornCutsceneAudio(Audio::effect, {}, 30)}; }},
                                       {10, [] { return Instructions{vornCutsceneAudio(Audio::effect, {}, 30)}; }},
                                       {11, [] { return Instructions{vornCutsceneAudio(Audio::effect, {}, 30)}; }},
                                       {12, [] { return Instructions{vornCutsceneAudio(Audio::effect, {}, 30)}; }},
                                       {13, [] { return Instructions{vornCutsceneAudio(Audio::effect, {}, 14)}; }},
                                       {18, voiceLater("explosio.voc", kMainArchive)}});

    appendBackground("beam room", "mainback.raw", false);
    // Shows the first beam frame for one step together with the voice. The animation after it
    // starts again at that same frame.
    appendSegment("beam first", voiceInstructions(res("alien2.voc"), kVoiceArchive), still("sc06a.end", 0, 0), 1, 0);
    {
        Segment& beam = appendAnimation("beam", {"sc06a.end", "sc06b.end"}, 10, 20, 3, 0, 0);
        // Wraps the plain animation to put effect 3 in front of the frame at seven uneven steps.
        beam.generate = [animation = beam.generate](const Context& context) {
            Instructions list;
            for (const std::uint32_t at : {6u, 8u, 9u, 10u, 13u, 15u, 16u}) {
                if (context.step == at) list.push_back(vornCutsceneAudio(Audio::effect, {}, 3));
            }
            appendInstructions(list, animation(context));
            return list;
        };
    }
    appendFade("beam fade out", false);

    appendBackground("Rarod background", "sc070001.raw", true);
    appendFade("Rarod fade in", true);
    appendSegment("Rarod settle", {}, nothing(), 1, 2).input = Segment::Input::queued;
    {
        Segment& arrives = appendAnimation(
            "Rarod arrives",
            {"sc07a.end", "sc07b.end", "sc07c.end", "sc07d.end", "sc07e.end", "sc07f.end", "sc07g.end", "sc07h.end"}, 6,
            45, 2, 61, 12);
        // The caption box comes in from step 41 on. Eight files of 6 frames hold 48, and the 45
        // steps end on the third frame of the last file.
        arrives.generate = [shared, animation = arrives.generate](const Context& context) {
            Instructions list = animation(context);
            if (context.step > 40) shared->captionOverlay(list, context);
            return list;
        };
        // Set up hidden at the start of the arrival, so the caption is ready but cannot type until
        // he has nearly finished appearing.
        arrives.onEnter = captionOnEnter(22, false);
        arrives.finish = [shared, wind = voiceLater("windstor.voc", kMainArchive)](const Context& context) {
            if (context.step == 1 || context.step == 19) return wind();
            // Must run before the question tail. If the caption were still hidden there, the
            // overlay would not advance it and the tail would not end while captions are shown.
            if (context.step == 40) shared->state.visible = true;
            return Instructions{};
        };
    }
    {
        Segment& question = appendCaptionTail("Rarod question", 30);
        question.entry = voiceInstructions(res("rarod2.voc"), kMainArchive);
        question.input = Segment::Input::none;
        question.quitAllowed = true;
    }
    {
        // Used here for its sprite preparation and its two steps; the generator is then replaced
        // by a still first frame with the caption overlay.
        Segment& prelude = appendAnimation("Rarod answer prelude", {"sc08.end"}, 3, 2, 3, 0, 0);
        prelude.entry.push_back(vornCutsceneAudio(Audio::stopDigital));
        prelude.generate = overlaid(still("sc08.end", 0, 0));
        prelude.onEnter = captionOnEnter(23);
    }
    appendSegment(
        "Rarod yes", voiceInstructions(res("yes1.voc"), kMainArchive),
        overlaid([shared](const Context& context) {
            // The mouth moves at random while the cue is on and rests on frame 0 otherwise. No
            // random number is drawn in the resting case.
            const std::uint32_t f = context.cue ? shared->random.range(0, 2) : 0;
            shared->observations->yesFrames.push_back(f);
            return Instructions{vornCutsceneSprite(shared->resource("sc08.end"), f, 0, 0)};
        }),
        13, 3);
    // Replaces the drawing but keeps the tail's end test, so he stays still with frame 0 until the
    // caption is done.
    appendCaptionTail("Rarod yes tail", 0).generate = overlaid(still("sc08.end", 0, 0));

    appendBackground("nowhere background", "sc090001.raw", true);
    appendSegment("nowhere to run", {Prepare{res("sc09.end")}},
                  overlaid(talking(true, 2, "nowre1.voc", 8, &VornCutscene::Observations::nowhereFrames, "sc09.end")),
                  15, 3)
        .onEnter = captionOnEnter(24);
    appendCaptionTail("nowhere tail", 0).generate =
        overlaid([](const Context&) { return Instructions{VornCutscene::Restore{"background"}}; });
    // No background is restored here, so each of the two frames is drawn straight over the one
    // before.
    appendSegment("nor do you", {Prepare{res("sc10.end")}},
                  overlaid(talking(false, 3, "nordo2.voc", 1, &VornCutscene::Observations::norFrames, "sc10.end")),
                  15, 3)
        .onEnter = captionOnEnter(25);
    appendCaptionTail("nor tail", 0).generate = overlaid(still("sc10.end", 0, 0));

    {
        // The old song is faded and the new one started in the entry of the fade out, so the music
        // changes as the picture darkens.
        Instructions entry{vornCutsceneAudio(Audio::fadeSong, {}, 0), vornCutsceneAudio(Audio::mixer, {}, 95)};
        appendInstructions(entry, songInstructions(res("dngon2.m"), kVoiceArchive));
        appendFade("helmet fade out", false, std::move(entry));
    }
    appendBackground("helmet background", "blank.raw", false);
    {
        // The 15 steps use frames 0 to 14 of the file. Frames 15 to 17 belong to the next scene,
        // which draws three of them at once.
        Segment& closeup = appendAnimation("helmet closeup", {"sc11.end"}, 18, 15, 3, 100, 44);
        // The segment carries its own fade settings, as there is no separate fade in before it.
        // The rising helmet and the ready scene do the same.
        closeup.fadeStep = 4;
        closeup.fadeStart = 1;
        closeup.finish = umbraneEndingFinish(
            {{3, voiceLater("click.voc", kMainArchive)}, {5, voiceLater("airmon.voc", kVoiceArchive)}});
    }
    appendFade("helmet closeup fade out", false);
    {
        Segment& rises = appendSegment(
            "helmet rises", {},
            [shared](const Context& context) {
                const std::string& helmet = shared->resource("sc11.end");
                // Frame 15 stays put, frame 16 climbs from row 80 to row 22 over the 30 steps, and
                // frame 17 comes last so that it lies in front of both.
                return Instructions{VornCutscene::Restore{"background"}, vornCutsceneSprite(helmet, 15, 60, 80),
                                    vornCutsceneSprite(helmet, 16, 61, 80 - 2 * std::int32_t(context.step)),
                                    vornCutsceneSprite(helmet, 17, 0, 0)};
            },
            30, 3);
        rises.fadeStep = 4;
        rises.fadeStart = 1;
    }
    appendFade("helmet rise fade out", false);
    appendBackground("Vudevir revealed", "scene12.raw", true);
    appendFade("Vudevir fade in", true);
    appendSegment("Vudevir hold", {}, nothing(), 1, 30).quitAllowed = true;
    appendFade("Vudevir fade out", false);
}

void UmbraneEndingBuilder::secondHalf() {
    const auto shared = shared_;
    // This helper captures the builder, which is fine because it is called just during building.
    // The hook it returns holds the shared state instead.
    const auto voiceAt = [this](std::uint32_t step, const char* name, VornSceneArchive archive) {
        return std::make_pair(step, voiceLater(name, archive));
    };

    {
        Segment& ready = appendSegment(
            "ready", {Prepare{res("sc13.end")}, vornCutsceneAudio(Audio::mixer, {}, 48)},
            overlaid([shared](const Context& context) {
                Instructions list;
                if (context.step == 1) {
                    list = voiceInstructions(shared->resource("ready2.voc"), kMainArchive);
                }
                const std::uint32_t f = shared->random.range(0, 3);
                shared->observations->readyFrames.push_back(f);
                list.push_back(vornCutsceneSprite(shared->resource("sc13.end"), f, 0, 0));
                return list;
            }),
            15, 3);
        ready.fadeStep = 4;
        ready.fadeStart = 1;
        ready.onEnter = captionOnEnter(26);
    }
    appendCaptionTail("ready tail", 0).generate = overlaid(still("sc13.end", 0, 0));
    appendFade("fight fade out", false);

    appendBackground("fight background", "blank.raw", false);
    // Puts frame 0 on screen before the fade in, which saves and brightens the current picture.
    // Without it the fade would show an empty background and the figures would appear suddenly.
    appendSegment("fight first", {Prepare{res("sc14.end")}}, still("sc14.end", 37, 37), 1, 0);
    appendFade("fight fade in", true);
    // The 10 frames play twice over the 20 steps, and the voice starts at step 3.
    appendSegment("fight challenge", {},
                  overlaid([shared](const Context& context) {
                      Instructions list{VornCutscene::Restore{"background"}};
                      if (context.step == 3) {
                          appendInstructions(list, voiceInstructions(shared->resource("fight2.voc"), kMainArchive));
                      }
                      list.push_back(vornCutsceneSprite(shared->resource("sc14.end"), context.step % 10, 37, 37));
                      return list;
                  }),
                  20, 3)
        .onEnter = captionOnEnter(27);
    appendShownCaptionTail("fight challenge tail");
    appendBackground("fight room", "mainback.raw", true);
    appendAnimation("fight", {"sc15.end"}, 21, 21, 3, 52, 84).finish =
        umbraneEndingFinish({voiceAt(4, "disint.voc", kVoiceArchive), voiceAt(12, "explosio.voc", kMainArchive)});

    // The third picture becomes "background" already here. The scrolling shots do not use it, but
    // the cloak animation after them restores it.
    stageWalls("sc170001.raw");
    {
        Instructions entry{vornCutsceneAudio(Audio::stopDigital)};
        appendInstructions(entry, voiceInstructions(res("fail1.voc"), kMainArchive));
        appendSegment("cannot fail", std::move(entry),
                      overlaid([shared](const Context& context) {
                          // The merge stays at 0, so the view is still while frames 0 to 4 play.
                          // The next segment takes up the scroll and the frame count from there.
                          return Instructions{VornCutscene::HorizontalMerge{"left", "right", 0},
                                              vornCutsceneSprite(shared->resource("sc16.end"), context.step, 7, 29)};
                      }),
                      5, 4)
            .onEnter = captionOnEnter(28);
    }
    appendSegment("force travels", {},
                  overlaid([shared](const Context& context) {
                      const std::uint32_t s = context.step;
                      const std::string& force = shared->resource("sc16.end");
                      // The view scrolls 16 columns a step and the sprite moves left by the same
                      // amount, so it stays with its wall. Frames go on from 5 and stop at 11:
                      // step 3 shows frame 8, step 6 and later show frame 11.
                      Instructions list{VornCutscene::HorizontalMerge{"left", "right", 16 * s},
                                        vornCutsceneSprite(force, std::min(s + 5, 11u), 7 - 16 * std::int32_t(s), 29)};
                      if (s >= 5) list.push_back(vornCutsceneSprite(force, 12, 273, 70));
                      return list;
                  }),
                  20, 2)
        .finish = umbraneEndingFinish({voiceAt(3, "alien2.voc", kVoiceArchive)});
    appendAnimation("cloak", {"sc17xa.end", "sc17xb.end"}, 8, 16, 3, 44, 19).finish =
        umbraneEndingFinish({voiceAt(9, "thud1.voc", kVoiceArchive)});
    appendFade("cloak fade out", false);

    appendBackground("fire background", "sc180001.raw", true);
    appendFade("fire fade in", true);
    appendAnimation("Vudevir fires", {"sc18a.end", "sc18b.end", "sc18c.end", "sc18d.end"}, 8, 31, 3, 29, 12).finish =
        umbraneEndingFinish({voiceAt(2, "gascompr.voc", kMainArchive)});
    appendBackground("blood background", "sc190001.raw", true);
    {
        Segment& bleeding = appendAnimation("Rarod bleeding", {"sc19.end"}, 28, 28, 3, 33, 10);
        // The song fade begins at step 20, ahead of the frame, and is completed by the entry of
        // the fade out that follows.
        bleeding.generate = [animation = bleeding.generate](const Context& context) {
            Instructions list;
            if (context.step == 20) list.push_back(vornCutsceneAudio(Audio::fadeSong, {}, 207));
            appendInstructions(list, animation(context));
            return list;
        };
    }
    appendFade("blood fade out", false, {vornCutsceneAudio(Audio::fadeSong, {}, 0)});

    appendBackground("wave background", "blank.raw", true);
    {
        Instructions entry{vornCutsceneAudio(Audio::mixer, {}, 95)};
        appendInstructions(entry, songInstructions(res("sf17.m"), kMainArchive));
        appendFade("wave fade in", true, std::move(entry));
    }
    // The 9 frames play twice, and the voice starts again at steps 0 and 9, with the first frame
    // of each pass.
    appendSegment("Rarod waves", {Prepare{res("sc20.end")}},
                  [shared](const Context& context) {
                      Instructions list{VornCutscene::Restore{"background"}};
                      if (context.step % 9 == 0) {
                          appendInstructions(list, voiceInstructions(shared->resource("cast.voc"), kMainArchive));
                      }
                      list.push_back(vornCutsceneSprite(shared->resource("sc20.end"), context.step % 9, 80, 18));
                      return list;
                  },
                  18, 3);
    appendBackground("bolts background", "mainback.raw", true);
    appendSegment("bolts", {Prepare{res("sc21.end")}},
                  [shared](const Context& context) {
                      const std::uint32_t s = context.step;
                      // Frames 0 to 12 play once, then 3 to 12 repeat: step 13 goes back to frame
                      // 3, step 22 reaches 12 and step 23 is at 3 again. The 43 steps hold exactly
                      // three repeats.
                      const std::uint32_t f = s <= 12 ? s : 3 + (s - 13) % 10;
                      Instructions list{VornCutscene::Restore{"background"}};
                      // The voice restarts with each pass, at steps 0, 13, 23 and 33.
                      if (s == 0 || (s > 12 && (s - 13) % 10 == 0)) {
                          appendInstructions(list, voiceInstructions(shared->resource("alien2.voc"), kVoiceArchive));
                      }
                      list.push_back(vornCutsceneSprite(shared->resource("sc21.end"), f, 133, 81));
                      return list;
                  },
                  43, 2);
    // Saves the finished picture as "sphere-wait", because loading the wall pictures next would
    // otherwise leave one of them on screen.
    appendSegment("Vudevir laughs", voiceInstructions(res("laff1.voc"), kVoiceArchive),
                  [shared](const Context&) {
                      return Instructions{VornCutscene::Restore{"background"},
                                          vornCutsceneSprite(shared->resource("sc21.end"), 0, 133, 81),
                                          VornCutscene::Store{"sphere-wait"}};
                  },
                  1, 0);

    stageWalls("sc230001.raw");
    // Has to follow the wall loads. It brings back the saved picture, so the screen looks
    // unchanged while the laugh plays on.
    pending_.push_back(VornCutscene::Restore{"sphere-wait"});
    {
        Segment& tail = appendSegment("sphere voice tail", {}, nothing(), 0, 0);
        tail.input = Segment::Input::queued;
        tail.until = [](const Context& context) { return !context.cue; };
    }
    appendSegment("sphere forms", voiceInstructions(res("cast.voc"), kMainArchive),
                  [shared](const Context& context) {
                      return Instructions{VornCutscene::HorizontalMerge{"left", "right", 320},
                                          vornCutsceneSprite(shared->resource("sc22.end"), context.step, 156, 28)};
                  },
                  5, 4);
    // Scrolls back the other way, from 320 at step 0 to 0 at step 20, which is why 21 steps are
    // needed. The start matches the 320 of the segment before.
    appendSegment("sphere travels", voiceInstructions(res("gascompr.voc"), kMainArchive),
                  [shared](const Context& context) {
                      const std::uint32_t s = context.step;
                      const std::string& sphere = shared->resource("sc22.end");
                      // The sphere sprite goes on from frame 5 and stops at 7, moving right 16
                      // columns a step to stay in line with the scroll.
                      Instructions list{
                          VornCutscene::HorizontalMerge{"left", "right", 16 * (20 - s)},
                          vornCutsceneSprite(sphere, std::min(s + 5, 7u), 156 + 16 * std::int32_t(s), 28, 2048)};
                      if (s >= 2) list.push_back(vornCutsceneSprite(sphere, 8, 136, 64));
                      return list;
                  },
                  21, 2);
    {
        // Restores the background that was loaded together with the walls. The two files hold 24
        // frames, and 19 are shown.
        Segment& shield = appendAnimation("shield", {"sc23a.end", "sc23b.end"}, 12, 19, 3, 72, 4);
        appendInstructions(shield.entry, voiceInstructions(res("cast.voc"), kMainArchive));
        shield.finish = umbraneEndingFinish(
            {voiceAt(5, "padspell.voc", kMainArchive),
             {11, [] { return Instructions{vornCutsceneAudio(Audio::effect, {}, 9)}; }}});
    }
    appendFade("shield fade out", false);

    appendBackground("ricochet background", "mainback.raw", false);
    appendSegment("ricochet first", {}, still("sc24a.end", 148, 0), 1, 0);
    appendFade("ricochet fade in", true);
    {
        Segment& ricochet = appendAnimation("ricochet", {"sc24a.end", "sc24b.end"}, 15, 30, 3, 148, 0);
        appendInstructions(ricochet.entry, voiceInstructions(res("cast.voc"), kMainArchive));
        ricochet.finish = umbraneEndingFinish({voiceAt(6, "padspell.voc", kMainArchive),
                                               voiceAt(11, "click.voc", kMainArchive),
                                               voiceAt(14, "click.voc", kMainArchive),
                                               voiceAt(17, "thud1.voc", kVoiceArchive)});
    }

    // Draws the first frame already in the loading segment, so the speaker is there before the
    // talking starts.
    appendSpeechBackground("defeat background", "sc250001.raw", "admit2.voc", {"sc25a.end", "sc25b.end"})
        .generate = still("sc25a.end", 27, 30);
    appendSegment("admit defeat", {},
                  overlaid([shared](const Context& context) {
                      Instructions list{VornCutscene::Restore{"background"}};
                      if (context.step == 2) {
                          // No retain or archive switch is needed, since the background segment
                          // before this one has already retained the sample.
                          list.push_back(vornCutsceneAudio(Audio::startDigital, shared->resource("admit2.voc")));
                      }
                      list.push_back(vornCutsceneSprite(shared->resource("sc25a.end"), context.step % 9, 27, 30));
                      return list;
                  }),
                  18, 3)
        .onEnter = captionOnEnter(29);
    appendShownCaptionTail("admit defeat tail");

    appendSpeechBackground("I do background", "sc260001.raw", "ido2.voc",
                           {"sc26a.end", "sc26b.end", "sc26c.end", "sc26d.end"});
    {
        // Has no fixed length: the speech and the caption both have to finish, and the end of the
        // animation repeats until they do.
        Segment& ido = appendSegment(
            "I do", {vornCutsceneAudio(Audio::startDigital, res("ido2.voc"))},
            overlaid([shared](const Context& context) {
                static constexpr const char* kFiles[] = {"sc26a.end", "sc26b.end", "sc26c.end", "sc26d.end"};
                const std::uint32_t s = context.step;
                // Frames 0 to 31 play once, then 22 to 31 repeat. Step 32 gives 22, which is frame
                // 6 of the third file, step 41 gives 31 and step 42 gives 22 again.
                const std::uint32_t c = s <= 31 ? s : 22 + (s - 32) % 10;
                return Instructions{VornCutscene::Restore{"background"},
                                    vornCutsceneSprite(shared->resource(kFiles[c / 8]), c % 8, 58, 25)};
            }),
            0, 2);
        ido.onEnter = captionOnEnter(30);
        ido.until = [shared](const Context& context) { return !context.cue && shared->state.position == 0; };
    }
    appendSpeechBackground("what background", "sc270001.raw", "what3.voc", {"sc27.end"});
    appendSegment("what no", {},
                  overlaid([shared](const Context& context) {
                      Instructions list{VornCutscene::Restore{"background"}};
                      if (context.step == 1) {
                          list.push_back(vornCutsceneAudio(Audio::startDigital, shared->resource("what3.voc")));
                      }
                      list.push_back(vornCutsceneSprite(shared->resource("sc27.end"), context.step, 65, 22));
                      return list;
                  }),
                  12, 3)
        .onEnter = captionOnEnter(31);
    appendShownCaptionTail("what tail");

    // The new song starts in the entry of the fade out, so it is already playing when the vortex
    // appears.
    appendFade("vortex fade out", false, songInstructions(res("dungeon2.m"), kMainArchive));
    appendBackground("vortex room", "mainback.raw", false);
    appendSegment("vortex first", {}, still("sca28.end", 74, 0), 1, 0);
    appendFade("vortex fade in", true);
    // Eleven files of 4 frames match the 44 steps exactly, so one more step would run past the
    // list of names.
    appendAnimation("vortex",
                    {"sca28.end", "scb28.end", "scc28.end", "scd28.end", "sce28.end", "scf28.end", "scg28.end",
                     "sch28.end", "sci28.end", "scj28.end", "sck28.end"},
                    4, 44, 3, 74, 0)
        .finish = umbraneEndingFinish({voiceAt(0, "rumble.voc", kMainArchive), voiceAt(10, "rumble.voc", kMainArchive),
                                       voiceAt(18, "rumble.voc", kMainArchive), voiceAt(27, "airmon.voc", kVoiceArchive),
                                       voiceAt(38, "explosio.voc", kMainArchive)});
    appendFade("castle fade out", false);
    appendBackground("castle background", "sc290001.raw", true);
    appendFade("castle fade in", true);
    {
        static constexpr const char* kCastle[] = {"sc29a.end", "sc29b.end", "sc29c.end",
                                                  "sc29d.end", "sc29e.end", "sc29f.end"};
        Segment& castle = appendAnimation("castle explodes", {std::begin(kCastle), std::end(kCastle)}, 10, 74, 3, 92, 10);
        // 74 steps over 60 frames: the last five frames loop from step 54 on.
        castle.generate = [shared](const Context& context) {
            const std::uint32_t s = context.step;
            // Step 54 goes back to frame 49, step 58 reaches 53 and step 59 is at 49 again. The
            // last step, 73, shows frame 53, which is frame 3 of the sixth file.
            const std::uint32_t a = s <= 53 ? s : 49 + (s - 54) % 5;
            Instructions list;
            if (s == 40) list.push_back(vornCutsceneAudio(Audio::fadeSong, {}, 207));
            list.push_back(VornCutscene::Restore{"background"});
            list.push_back(vornCutsceneSprite(shared->resource(kCastle[a / 10]), a % 10, 92, 10));
            return list;
        };
        UmbraneEndingCues cues;
        for (const std::uint32_t step : {1u, 5u, 11u, 19u, 34u, 35u}) cues.push_back(voiceAt(step, "explosio.voc", kMainArchive));
        // Falls on the last step before the repeating frames begin.
        cues.push_back(voiceAt(53, "crash.voc", kMainArchive));
        castle.finish = umbraneEndingFinish(std::move(cues));
    }
    appendFade("castle final fade out", false, {vornCutsceneAudio(Audio::fadeSong, {}, 0)});
}

void UmbraneEndingBuilder::scoreAndShutdown(std::uint32_t score) {
    // A reference to the shared copy, used just while the pages are built.
    const VornCutsceneData& data = *shared_->data;
    Instructions entry{vornCutsceneAudio(Audio::mixer, {}, 95)};
    appendInstructions(entry, songInstructions(res("outday3.m"), kMainArchive));
    // The score is worked into the first text before the pages are made, so it is fixed at build
    // time. The second text is used as it is, and the data must hold at least these two.
    std::vector<std::string> pages{VornCutscene::endingScore(data.umbraneEnding.texts[0], score),
                                   data.umbraneEnding.texts[1]};
    // Gets the script directly and does not look at pending_. The last fade has already emptied
    // that list, so nothing is lost or delayed here.
    VornCutscene::regentPages(script_, shared_->data, std::move(entry), "Umbrane score", pages);
    // Stops the sample, fades the song and sets the level to 0, so the ending closes silent and
    // dark.
    appendSegment("Umbrane ending shutdown",
                  {vornCutsceneAudio(Audio::stopDigital), vornCutsceneAudio(Audio::fadeSong, {}, 0)},
                  [](const Context&) { return Instructions{VornCutscene::Level{0}}; }, 1, 0);
    // Taken after the last append, so it is the index just past the shutdown segment. Segments
    // added later would have to go before this line to be counted.
    script_.trailingAt = script_.segments.size();
}

}  // namespace

// The data and caption records are copied during this call, so the caller's own objects need not
// outlive it.
VornCutscene VornCutscene::umbraneEnding(const VornCutsceneData& data, const VornCutsceneData::Captions& captions,
                                        VornWallClock clock, unsigned score) {
    return UmbraneEndingBuilder(data, captions, std::move(clock)).build(score);
}

}  // namespace kestrin
