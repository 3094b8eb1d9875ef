// The world ending: the opening page, the sky over the tower, the dragon's
// landing, the crowd, the three CD scenes, the Dragon Regent between the
// raising of the Cube and of the Sceptre, the table, the light, the beam, the
// power lines, the collectors, the arcs, the globe, the flash, "Vorn united",
// the score page and the shutdown. Every frame follows from the step, the
// data and whether a sample still plays, so the hooks share only the
// read-only data copy; the builder keeps nothing once it returns.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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
using Generator = VornCutscene::Generator;
using WorldData = std::shared_ptr<const VornCutsceneData>;

// Archive that stays selected between samples: soundInstructions returns to it after every sound,
// so the instructions that follow a sound in a list run with it selected.
constexpr VornSceneArchive kWorldMain = VornSceneArchive::ProgramIntro;
// Source of photon.voc and elect.voc; the other samples here are taken from kWorldMain.
constexpr VornSceneArchive kWorldSecond = VornSceneArchive::ProgramUmbr;
// Sprites that may start above the top edge.
constexpr std::uint32_t kWorldAbove = 2048;

// Limits a sprite to the rows between clipTop and clipBottom, so an object can slide in from
// behind an edge. The Sceptre, for instance, starts at row 185 with a bottom limit of 185 and
// climbs into view as its row falls.
VornCutscene::Sprite worldClipped(std::string name, std::uint32_t frame, std::int32_t x, std::int32_t y,
                                  std::uint32_t clipTop, std::uint32_t clipBottom) {
    VornCutscene::Sprite sprite = vornCutsceneSprite(std::move(name), frame, x, y);
    sprite.clipTop = clipTop;
    sprite.clipBottom = clipBottom;
    return sprite;
}

// Appends segments to one script in playing order. The generators run long after the builder is
// gone, so they capture the shared data pointer by value and never `this`; keep that when adding a
// hook.
class WorldEndingBuilder {
public:
    // Copies the caller's data once into shared ownership. The hooks hold that copy alive, so the
    // caller's object need not outlive the script.
    explicit WorldEndingBuilder(const VornCutsceneData& data) : data_(std::make_shared<const VornCutsceneData>(data)) {
        script_.observations = std::make_shared<VornCutscene::Observations>();
        script_.controlQuit = true;
    }

    // The order of these calls is the order on screen, and it also carries stored pages from one
    // part to the next: opening() fills page0 and page1 for the crowd, regentAndCube() refills
    // page0, and tableAndSceptre() refills page1. Moving a call changes which pictures the later
    // merges see. The script is moved out at the end, so a builder serves for one build.
    VornCutscene build(unsigned score) {
        VornCutscene::regentPages(script_, data_,
                                  {VornCutscene::Level{0}, vornCutsceneAudio(Audio::song, res("outday3.m"))},
                                  "World opening", {data_->worldEnding.title});
        opening();
        crowdAndCd();
        regentAndCube();
        tableAndSceptre();
        lightToGlobe();
        finale(score);
        // Taken after the shutdown segment has been appended, so the index lies one past the last
        // segment. A segment appended after this line would fall at or beyond it.
        script_.trailingAt = script_.segments.size();
        return std::move(script_);
    }

private:
    WorldData data_;
    VornCutscene script_;

    // For entries put together while the builder lives; the static overload below serves the
    // generators, which have no builder to ask.
    const std::string& res(const char* name) const { return data_->worldEnding.resource(name); }

    static const std::string& res(const VornCutsceneData& data, const char* name) {
        return data.worldEnding.resource(name);
    }

    static Instructions songInstructions(const VornCutsceneData& data, const char* name) {
        return {vornCutsceneAudio(Audio::song, res(data, name))};
    }

    // The sample comes from `archive`; the main archive is selected again after it.
    static Instructions soundInstructions(const VornCutsceneData& data, const char* name, VornSceneArchive archive) {
        const std::string& sample = res(data, name);
        // The sample is retained before it is started, and both happen while its own archive is
        // selected. With kWorldMain as `archive` the two selections are simply the same.
        return {VornCutscene::Archive{archive}, vornCutsceneAudio(Audio::retainDigital, sample),
                vornCutsceneAudio(Audio::startDigital, sample), VornCutscene::Archive{kWorldMain}};
    }

    // Takes `more` by value and moves its elements to the end, keeping their order. Generators use
    // it rather than assignment when the list may already hold something, since assignment would
    // drop those instructions.
    static void append(Instructions& list, Instructions more) {
        list.insert(list.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }

    // Gives one Prepare per name, in the order given. Callers place the result in the entry of an
    // earlier segment or fade, ahead of the scenes that draw these sprites.
    Instructions prepareInstructions(const std::vector<const char*>& names) const {
        Instructions list;
        for (const char* name : names) list.push_back(VornCutscene::Prepare{res(name)});
        return list;
    }

    // The caption drawn twice, the shadow one pixel right of and below the text.
    static void captionTexts(Instructions& list, const VornCutsceneData& data, std::size_t n, bool alternate) {
        // The shadow has to come first, at 10,165, so that the text at 9,164 covers it. Formats 0
        // and 1 are the alternate pair of shadow and text, 2 and 3 the usual pair; only "Vorn
        // united" asks for the alternate one.
        const auto& world = data.worldEnding;
        list.push_back(VornCutscene::Text{vornDialogFormat(world.formats[alternate ? 0 : 2], {world.texts[n]}), 10,
                                          165, 10, 165, 312, 200});
        list.push_back(VornCutscene::Text{vornDialogFormat(world.formats[alternate ? 1 : 3], {world.texts[n]}), 9,
                                          164, 9, 164, 311, 200});
    }

    // For segments whose picture comes wholly from the entry, or which leave the last frame
    // standing.
    static Generator nothing() {
        return [](const Context&) { return Instructions{}; };
    }

    // Fills in the defaults shared by the whole ending. The returned reference is meant for
    // adjusting the new segment at once, because appending another one may move the stored
    // segments.
    Segment& appendSegment(std::string name, Instructions entry, Generator generate, std::uint32_t steps,
                           std::uint32_t delay) {
        Segment& segment = script_.segments.emplace_back();
        segment.name = std::move(name);
        segment.entry = std::move(entry);
        segment.generate = std::move(generate);
        segment.steps = steps;
        segment.delay = delay;
        segment.immediateAudio = true;
        // A one-step segment without delay takes queued input, anything longer takes none. A hold
        // of one step and 60 ticks therefore gets none, and callers that want something else
        // override it on the returned segment.
        segment.input = steps == 1 && delay == 0 ? Segment::Input::queued : Segment::Input::none;
        return segment;
    }

    // Fades a stored picture over 33 steps. Without `page`, the frame as it stands after the entry
    // is saved as "fade" and used. With `page`, the entry must store that page itself, which lets
    // it load new pictures over the working frame while the old one fades.
    Segment& appendFade(std::string name, bool fadeIn, Instructions entry = {},
                        std::optional<std::string> page = std::nullopt) {
        if (!page) {
            // Added after the caller's instructions, so the saved picture includes whatever they
            // did to the frame.
            entry.push_back(VornCutscene::Store{"fade"});
            page = "fade";
        }
        Segment& segment = appendSegment(
            std::move(name), std::move(entry),
            [fadeIn, page = *page](const Context& context) {
                // Steps run from 0 to 32, so the level goes 0, 4, ... 128 for a fade in and 128,
                // 124, ... 0 for a fade out. The page is restored before each level. A 34th step
                // would make 32 - step wrap round, as the step is unsigned.
                return Instructions{VornCutscene::Restore{page},
                                    VornCutscene::Level{fadeIn ? 4 * context.step : 4 * (32 - context.step)}};
            },
            33, 0);
        segment.reset = Segment::Reset::segmentStart;
        segment.input = Segment::Input::queued;
        return segment;
    }

    // Lasts while the song still fades.
    void appendSongWait(std::string name) {
        // The step count is 0 because the length isn't known beforehand: the `until` hook ends the
        // segment as soon as the context reports no second cue. It draws nothing, so the level
        // left by the fade before it stays.
        Segment& segment = appendSegment(std::move(name), {}, nothing(), 0, 0);
        segment.secondCue = true;
        segment.input = Segment::Input::queued;
        segment.until = [](const Context& context) { return !context.secondCue; };
    }

    void appendHold(std::string name, std::uint32_t ticks) {
        // One step whose delay is the whole waiting time. The non-zero delay leaves input at none,
        // so quitting is allowed explicitly.
        appendSegment(std::move(name), {}, nothing(), 1, ticks).quitAllowed = true;
    }

    // The entry works on the working frame while "visible" stays on screen.
    void appendOffscreen(std::string name, Instructions entry) {
        // The entry must begin with a Store to "visible", before any Raw replaces the working
        // frame; the three CD palettes do so. The restore then brings the old picture back at
        // level 128, and the next segment draws from the page the entry prepared.
        appendSegment(std::move(name), std::move(entry), [](const Context&) {
            return Instructions{VornCutscene::Restore{"visible"}, VornCutscene::Level{128}};
        }, 1, 0);
    }

    // Loads, fades in and animates the Regent. It overwrites "background", so the scene after each
    // call has to set its own. There is no fade out either: the next segment cuts in directly.
    void appendRegentScene(const std::string& name, bool caption) {
        appendSegment(name + " background", {VornCutscene::Raw{res("eg140001.raw")}, VornCutscene::Store{"background"}},
                      nothing(), 1, 0);
        appendFade(name + " fade in", true);
        appendSegment(name, {}, [data = data_, caption](const Context& context) {
            Instructions list{VornCutscene::Restore{"background"},
                              vornCutsceneSprite(res(*data, "sc14.eg2"), context.step % 15, 141, 63)};
            if (caption) captionTexts(list, *data, 2, false);
            return list;
        }, 30, 3);
    }

    // Draws from back to front: table, hands if wanted, then the Cube, limited to rows 17 to 118.
    // `hands` has no effect when withHands is false.
    static Instructions tableInstructions(const VornCutsceneData& data, std::uint32_t hands, std::uint32_t cube,
                                          std::int32_t row, bool withHands) {
        Instructions list{VornCutscene::Restore{"background"}, vornCutsceneSprite(res(data, "sc20a.eg2"), 0, 26, 55)};
        if (withHands) list.push_back(vornCutsceneSprite(res(data, "hands.eg2"), hands, 58, 17));
        list.push_back(worldClipped(res(data, "cube.eg2"), cube, 101, row, 17, 118));
        return list;
    }

    static Instructions cubeInstructions(const VornCutsceneData& data, bool cue, std::int32_t row,
                                         std::uint32_t frame) {
        Instructions list;
        // `cue` is true while a sample still plays, so cast.voc loops without being cut off. The
        // assignment is fine here because the list is still empty.
        if (!cue) list = soundInstructions(data, "cast.voc", kWorldMain);
        list.push_back(VornCutscene::Restore{"background"});
        // Frame 0 goes down first as a base and the current frame is laid over it at the same
        // place, so both must use the same row.
        list.push_back(worldClipped(res(data, "sc17.eg2"), 0, 33, row, 17, 185));
        list.push_back(worldClipped(res(data, "sc17.eg2"), frame, 33, row, 17, 185));
        captionTexts(list, data, 3, false);
        return list;
    }

    void opening();
    void crowdAndCd();
    void regentAndCube();
    void tableAndSceptre();
    void lightToGlobe();
    void finale(unsigned score);
};

// The four collectors' frames after `step` steps.
struct WorldCollectors {
    std::uint32_t b = 0, e = 0, f = 0, d = 0;
};

// Replays the counters from step 0 on every call, which keeps the generator free of state between
// frames. Each collector waits at 0, runs up once, then repeats the end of its animation. The
// `continue` branches hold the later collectors at 0 until their turn comes.
WorldCollectors worldCollectorsAt(std::uint32_t step) {
    WorldCollectors c;
    for (std::uint32_t j = 0; j < step; ++j) {
        c.b = (c.b + 1) % 28;
        // b counts 0 to 27 and afterwards returns to 13 instead of 0. At step 27 it is 27; the
        // next increment gives 0, which is lifted to 13, so it repeats 13 to 27, 15 frames in all.
        if (j > 12 && c.b <= 12) c.b = 13;
        if (j <= 22) {
            c.e = c.f = c.d = 0;
            continue;
        }
        c.e = (c.e + 1) % 9;
        // e leaves 0 when j reaches 23, so step 24 shows frame 1 and step 31 frame 8. The wrap to
        // 0 is then lifted to 5, and frames 5 to 8 repeat.
        if (j > 26 && c.e <= 4) c.e = 5;
        if (j <= 33) {
            c.f = c.d = 0;
            continue;
        }
        c.f = (c.f + 1) % 19;
        // The limit already applies at j = 44, where f would become 11, so f goes from 10 straight
        // to 12. From there it repeats 12 to 18.
        if (j > 43 && c.f <= 11) c.f = 12;
        if (j <= 52) {
            c.d = 0;
        } else {
            c.d = (c.d + 1) % 10;
            // d starts at j = 53 and reaches 5 at j = 57, just before the limit takes hold. It
            // runs on to 9 and then repeats 5 to 9.
            if (j > 57 && c.d <= 4) c.d = 5;
        }
    }
    return c;
}

void WorldEndingBuilder::opening() {
    // "visible" is saved before the first Raw overwrites the frame, since the fade below shows
    // that page while the new pictures load. page0 and page1 receive the same tower sky, which the
    // crowd scene later pans across. The song fade starts here too, and the next segment waits for
    // it.
    Instructions pageEntry{VornCutscene::Store{"visible"},
                           vornCutsceneAudio(Audio::fadeSong, {}, 223),
                           VornCutscene::Raw{res("skymain.raw")},
                           VornCutscene::Store{"background"},
                           VornCutscene::Raw{res("twrsky1.raw")},
                           VornCutscene::Store{"page0"},
                           VornCutscene::Store{"page1"},
                           VornCutscene::Palette{res("skymain.pal")}};
    append(pageEntry,
           prepareInstructions({"sc02.eg2", "tower1.eg2", "tower2.eg2", "sc3a.eg2", "sc3b1.eg2", "sc3b2.eg2"}));
    appendFade("opening page fade out", false, std::move(pageEntry), "visible");
    appendSongWait("opening song fade");

    const WorldData data = data_;
    // Starts only after the wait for the old song. It sets no level, so the frame is composed
    // while the fade out's level 0 still applies, and the fade in then picks it up.
    appendSegment("sky", songInstructions(*data_, "nwblksmt.m"), [data](const Context&) {
        Instructions list;
        captionTexts(list, *data, 0, false);
        list.push_back(VornCutscene::Restore{"background"});
        captionTexts(list, *data, 0, false);
        return list;
    }, 1, 0);
    appendFade("sky fade in", true);
    appendHold("sky hold", 60);
    // The step is the frame number itself, so sc02.eg2 has to supply frames 0 to 49. The four
    // whooshes are tied to steps of this animation and must move with it if its length changes.
    appendSegment("dragon approaches", {}, [data](const Context& context) {
        const std::uint32_t s = context.step;
        Instructions list;
        if (s == 9 || s == 22 || s == 33 || s == 44) list = soundInstructions(*data, "whoosh.voc", kWorldMain);
        list.push_back(VornCutscene::Restore{"background"});
        list.push_back(vornCutsceneSprite(res(*data, "sc02.eg2"), s, 0, 0));
        captionTexts(list, *data, 0, false);
        return list;
    }, 50, 2);
    // Plays frames 0 to 39 of sc3a.eg2 with the tower at x = 0. The crowd scroll goes on from
    // frame 40 at the same positions, so the join doesn't show.
    appendSegment("dragon lands", {}, [data](const Context& context) {
        return Instructions{VornCutscene::HorizontalMerge{"page0", "page1", 0},
                            vornCutsceneSprite(res(*data, "tower1.eg2"), 0, 0, 0, kWorldAbove),
                            vornCutsceneSprite(res(*data, "sc3a.eg2"), context.step, 91, 86, kWorldAbove)};
    }, 40, 2);
}

void WorldEndingBuilder::crowdAndCd() {
    const WorldData data = data_;
    // The towers and the crowd move right by 5 per step while the sky pans.
    appendSegment("crowd scroll", {}, [data](const Context& context) {
        const std::uint32_t s = context.step;
        const std::int32_t x = 5 * std::int32_t(s);
        // Counts the steps of the crowd animation, which stands at frame 0 until step 33. It
        // reaches 30, and so sc3b2.eg2, only on the last step, 63.
        const std::uint32_t t = s <= 32 ? 0 : s - 33;
        // The offset runs 0, 320, 318, ... down to 196 at step 63. Both pages hold the same
        // picture, and step 0 is a case of its own so as to match the dragon scene's offset.
        Instructions list{VornCutscene::HorizontalMerge{"page0", "page1", s == 0 ? 0 : 322 - 2 * s},
                          vornCutsceneSprite(res(*data, "tower1.eg2"), 0, x, 0, kWorldAbove),
                          vornCutsceneSprite(res(*data, "sc3a.eg2"), (s + 40) % 57, x + 91, 86, kWorldAbove),
                          vornCutsceneSprite(res(*data, "tower2.eg2"), 0, x - 320, 0, kWorldAbove),
                          vornCutsceneSprite(res(*data, "tower2.eg2"), 1, x - 160, 0, kWorldAbove),
                          vornCutsceneSprite(res(*data, t >= 30 ? "sc3b2.eg2" : "sc3b1.eg2"), t % 30, x - 277, 65,
                                             kWorldAbove)};
        // First true at step 25, where x is 125, once the scroll is well under way.
        if (x > 120) captionTexts(list, *data, 1, false);
        return list;
    }, 64, 1);
    appendSegment("crowd gathers", {}, [data](const Context& context) {
        // These are the values step 64 of the scroll would have had: x = 320 puts the towers at 0
        // and 160 and the crowd at 43, the sky offset is 322 - 128 = 194, and the crowd's frame is
        // 31 % 30 = 1. Changing the scroll's speed or length means changing them too.
        Instructions list{VornCutscene::HorizontalMerge{"page0", "page1", 194},
                          vornCutsceneSprite(res(*data, "tower2.eg2"), 0, 0, 0, kWorldAbove),
                          vornCutsceneSprite(res(*data, "tower2.eg2"), 1, 160, 0, kWorldAbove),
                          vornCutsceneSprite(res(*data, "sc3b2.eg2"), (context.step + 31) % 30, 43, 65, kWorldAbove)};
        captionTexts(list, *data, 1, false);
        return list;
    }, 29, 2);

    const VornCutsceneData::WorldEnding& world = data_->worldEnding;
    Instructions cd1{VornCutscene::Store{"visible"}, VornCutscene::Palette{res("cd10001.pal")}};
    for (std::uint32_t part = 0; part < 4; ++part) cd1.push_back(VornCutscene::Prepare{world.cd(1, part)});
    append(cd1, {VornCutscene::Raw{res("cd10001.raw")}, VornCutscene::Store{"background"}});
    appendOffscreen("CD 1 palette", std::move(cd1));
    appendSegment("CD 1 background", {}, [](const Context&) {
        return Instructions{VornCutscene::Restore{"background"}};
    }, 1, 0);
    appendSegment("CD 1", {}, [data](const Context& context) {
        // Four parts of 16 frames. The last step, 58, gives part 3 and frame 10, so 59 steps stay
        // within the four prepared parts.
        return Instructions{VornCutscene::Restore{"background"},
                            vornCutsceneSprite(data->worldEnding.cd(1, context.step / 16), context.step % 16, 0, 0)};
    }, 59, 2);

    Instructions cd2{VornCutscene::Store{"visible"}, VornCutscene::Palette{res("cd2orig.pal")}};
    for (std::uint32_t part = 0; part < 35; ++part) cd2.push_back(VornCutscene::Prepare{world.cd(2, part)});
    append(cd2, {VornCutscene::Raw{res("cd2orig.raw")}, VornCutscene::Store{"background"}});
    appendOffscreen("CD 2 palette", std::move(cd2));
    appendSegment("CD 2", {}, [data](const Context& context) {
        // Parts hold 8 frames here. Step 272, the last, gives part 34 and frame 0, which matches
        // the 35 parts prepared above; a longer segment would ask for a 36th.
        return Instructions{VornCutscene::Restore{"background"},
                            vornCutsceneSprite(data->worldEnding.cd(2, context.step / 8), context.step % 8, 0, 0)};
    }, 273, 2);

    appendOffscreen("CD 3 palette", {VornCutscene::Store{"visible"}, VornCutscene::Prepare{res("cd3i2.eg2")},
                                     VornCutscene::Palette{res("cd30001.pal")}, VornCutscene::Raw{res("cd30001.raw")},
                                     VornCutscene::Store{"cd3"}});
    appendSegment("CD 3", {}, [data](const Context& context) {
        const std::uint32_t s = context.step;
        const std::string part = data->worldEnding.cd(3, s / 4);
        Instructions list;
        // The background is restored on step 0 only. Later frames are drawn over the ones before
        // them, so the steps have to be played in order from the start.
        if (s == 0) list.push_back(VornCutscene::Restore{"cd3"});
        // The 67 parts are prepared one at a time, every fourth step, unlike the first two CDs,
        // which load everything in their entry. Step 267 gives part 66 and frame 3.
        if (s % 4 == 0) list.push_back(VornCutscene::Prepare{part});
        list.push_back(vornCutsceneSprite(part, s % 4, 101, 0));
        return list;
    }, 268, 2);
    appendFade("CD 3 fade out", false);

    Instructions room{VornCutscene::Palette{res("skymain.pal")}};
    // Loads the sprites for everything from the crowd room to the placing of the Sceptre in one
    // go, while the screen is dark after the CD fade.
    append(room, prepareInstructions({"sc06.eg2", "sc14.eg2", "sc13.eg2", "sc17.eg2", "cube.eg2", "hands.eg2",
                                      "sc20a.eg2", "sc20b.eg2", "sc20c.eg2", "sc20d.eg2", "sc22a.eg2", "sc22b.eg2",
                                      "sc10.eg2", "staff.eg2"}));
    append(room, {VornCutscene::Raw{res("foura.raw")}, VornCutscene::Store{"background"}});
    // The room is stored as "background" before the crowd is drawn, so the page stays free of
    // people and each frame of the sitting animation can start from it.
    appendSegment("crowd room", std::move(room), [data](const Context&) {
        return Instructions{vornCutsceneSprite(res(*data, "sc06.eg2"), 0, 26, 75)};
    }, 1, 0);
    appendFade("crowd fade in", true);
    appendSegment("crowd sits", {}, [data](const Context& context) {
        return Instructions{VornCutscene::Restore{"background"},
                            vornCutsceneSprite(res(*data, "sc06.eg2"), context.step, 26, 75)};
    }, 26, 3);
    appendFade("crowd fade out", false);
}

void WorldEndingBuilder::regentAndCube() {
    const WorldData data = data_;
    appendRegentScene("Dragon Regent", true);
    // The picture is kept twice: "background" is changed by the next segment, while page0 stays as
    // loaded for the Prince's scene. Eighteen steps make three rounds of six frames and end on
    // frame 5, the pose that follows.
    appendSegment("Queen Darezazi",
                  {VornCutscene::Raw{res("eg100001.raw")}, VornCutscene::Store{"page0"}, VornCutscene::Store{"background"}},
                  [data](const Context& context) {
                      Instructions list{VornCutscene::Restore{"background"},
                                        vornCutsceneSprite(res(*data, "sc13.eg2"), context.step % 6, 26, 21)};
                      captionTexts(list, *data, 3, false);
                      return list;
                  },
                  18, 2);
    appendSegment("Queen lifts the Cube", {}, [data](const Context&) {
        // Frame 5 is drawn into the background and stored before the caption is added. The Cube's
        // frames can then be drawn over the Queen without redrawing her, and the caption isn't
        // baked into the page.
        Instructions list{VornCutscene::Restore{"background"}, vornCutsceneSprite(res(*data, "sc13.eg2"), 5, 26, 21),
                          VornCutscene::Store{"background"}};
        captionTexts(list, *data, 3, false);
        return list;
    }, 1, 0);
    appendSegment("Cube rises", {}, [data](const Context& context) {
        // The row falls from 185 by 3 per step to 71 at step 38. The next segment stands at 68,
        // where step 39 would have been, so the movement ends without a jump.
        return cubeInstructions(*data, context.cue, 185 - 3 * std::int32_t(context.step), context.step % 17);
    }, 39, 2);
    appendSegment("Cube shines", {}, [data](const Context& context) {
        return cubeInstructions(*data, context.cue, 68, context.step);
    }, 17, 2);
    // A single still frame at the final row, which the fade out then captures. It doesn't check
    // the cue, so cast.voc isn't started again.
    appendSegment("Cube raised", {}, [data](const Context&) {
        Instructions list{VornCutscene::Restore{"background"}, worldClipped(res(*data, "sc17.eg2"), 0, 33, 68, 17, 185)};
        captionTexts(list, *data, 3, false);
        return list;
    }, 1, 0);
    appendFade("Cube fade out", false);

    appendRegentScene("Regent watches", false);
    // The Regent's scene has replaced "background", so it is built anew from page0, which still
    // holds the Queen's picture without her frame drawn in, and page1.
    appendSegment("Prince Rorazi", {VornCutscene::HorizontalMerge{"page0", "page1", 0}, VornCutscene::Store{"background"}},
                  [data](const Context& context) {
                      Instructions list{VornCutscene::Restore{"background"},
                                        vornCutsceneSprite(res(*data, "sc10.eg2"), context.step % 5, 26, 21)};
                      captionTexts(list, *data, 4, false);
                      return list;
                  },
                  15, 2);
    appendSegment("Rorazi raises the Sceptre", {}, [data](const Context&) {
        Instructions list{VornCutscene::Restore{"background"}};
        captionTexts(list, *data, 4, false);
        return list;
    }, 1, 0);
    // The row drops by 6 per step, from 185 at step 0 to 17 at step 28, exactly the top limit. The
    // hold after it draws nothing and so keeps this last frame on screen.
    appendSegment("Sceptre rises", {}, [data](const Context& context) {
        Instructions list{VornCutscene::Restore{"background"},
                          worldClipped(res(*data, "staff.eg2"), 0, 196, 185 - 6 * std::int32_t(context.step), 17, 185)};
        captionTexts(list, *data, 4, false);
        return list;
    }, 29, 2);
    appendHold("Sceptre hold", 30);
    appendFade("Sceptre fade out", false);
    appendRegentScene("Regent presides", false);
}

void WorldEndingBuilder::tableAndSceptre() {
    const WorldData data = data_;
    // The table picture is also kept in page1, for the merge when the Sceptre is placed. The
    // finish hook starts cast.voc, so the sample is already under way when the next segments begin
    // checking the cue.
    appendSegment("table",
                  {VornCutscene::Raw{res("tablmain.raw")}, VornCutscene::Store{"background"}, VornCutscene::Store{"page1"}},
                  [data](const Context&) {
                      return Instructions{vornCutsceneSprite(res(*data, "sc20a.eg2"), 0, 26, 55),
                                          vornCutsceneSprite(res(*data, "hands.eg2"), 0, 58, 17),
                                          worldClipped(res(*data, "cube.eg2"), 0, 101, 11, 17, 118)};
                  },
                  1, 0)
        .finish = [data](const Context&) { return soundInstructions(*data, "cast.voc", kWorldMain); };

    // The Cube's sample starts again whenever none plays.
    const auto table = [data](std::uint32_t hands, std::uint32_t cube, std::int32_t row, bool withHands, bool cue) {
        Instructions list;
        if (!cue) list = soundInstructions(*data, "cast.voc", kWorldMain);
        append(list, tableInstructions(*data, hands, cube, row, withHands));
        captionTexts(list, *data, 5, false);
        return list;
    };
    // The Cube steps through frames 0 to 4 while the hands stay at frame 0; the following segment
    // carries on the same five-frame cycle as the hands begin to turn.
    appendSegment("Cube placed", {}, [table](const Context& context) {
        return table(0, context.step, 11, true, context.cue);
    }, 5, 2);
    appendSegment("hands turn", {}, [table](const Context& context) {
        return table(context.step, context.step % 5, 11, true, context.cue);
    }, 16, 2);
    // The Cube sinks one row per step, from 11 to 81 at step 70. The hands are left out, so the 0
    // passed for them isn't used.
    appendSegment("Cube lowers", {}, [table](const Context& context) {
        return table(0, context.step % 5, std::int32_t(context.step) + 11, false, context.cue);
    }, 71, 2);

    // The looping cast.voc is stopped before the click and the spell are started. From here on the
    // generators no longer restart it.
    Instructions activates{vornCutsceneAudio(Audio::stopDigital)};
    append(activates, soundInstructions(*data_, "click.voc", kWorldMain));
    append(activates, soundInstructions(*data_, "padspell.voc", kWorldMain));
    appendSegment("table activates", std::move(activates), [data](const Context& context) {
        const std::uint32_t s = context.step;
        Instructions list;
        if (s == 10) list = soundInstructions(*data, "padspell.voc", kWorldMain);
        list.push_back(VornCutscene::Restore{"background"});
        // sc20a.eg2 covers steps 0 to 6 and sc20b.eg2 steps 7 to 13, each with frames 0 to 6. A
        // change to the seven-frame split has to be made in both the choice of name and the
        // remainder.
        list.push_back(vornCutsceneSprite(res(*data, s < 7 ? "sc20a.eg2" : "sc20b.eg2"), s % 7, 26, 55));
        captionTexts(list, *data, 5, false);
        return list;
    }, 14, 2);
    appendSegment("table glows", {}, [data](const Context& context) {
        Instructions list;
        if (context.step == 10) list = soundInstructions(*data, "padspell.voc", kWorldMain);
        list.push_back(VornCutscene::Restore{"background"});
        list.push_back(vornCutsceneSprite(res(*data, "sc20c.eg2"), context.step, 26, 55));
        captionTexts(list, *data, 5, false);
        return list;
    }, 17, 3);
    appendSegment("table closes", soundInstructions(*data_, "padspell.voc", kWorldMain), [data](const Context& context) {
        Instructions list{VornCutscene::Restore{"background"},
                          vornCutsceneSprite(res(*data, "sc20d.eg2"), context.step, 26, 55)};
        captionTexts(list, *data, 5, false);
        return list;
    }, 6, 4);
    // Leaves the bare background and caption, without any table sprite, as the picture for the
    // hold.
    appendSegment("table rests", {}, [data](const Context&) {
        Instructions list{VornCutscene::Restore{"background"}};
        captionTexts(list, *data, 5, false);
        return list;
    }, 1, 0);
    appendHold("table hold", 30);
    appendSegment("Sceptre placed",
                  {VornCutscene::HorizontalMerge{"page0", "page1", 320}, VornCutscene::Store{"background"}},
                  [data](const Context& context) {
                      const std::uint32_t s = context.step;
                      Instructions list;
                      // The list already exists, so each sound is appended before the drawing.
                      // elect.voc is the one sample here from the second archive.
                      if (s == 3) append(list, soundInstructions(*data, "click.voc", kWorldMain));
                      if (s == 5 || s == 15) append(list, soundInstructions(*data, "elect.voc", kWorldSecond));
                      if (s == 22) append(list, soundInstructions(*data, "explosio.voc", kWorldMain));
                      list.push_back(VornCutscene::Restore{"background"});
                      // Steps 0 to 19 play sc22a.eg2, and steps 20 to 34 play frames 0 to 14 of
                      // sc22b.eg2. The explosion at step 22 thus falls on frame 2 of the second
                      // sprite.
                      list.push_back(
                          vornCutsceneSprite(res(*data, s >= 20 ? "sc22b.eg2" : "sc22a.eg2"), s % 20, 112, 17));
                      captionTexts(list, *data, 6, false);
                      return list;
                  },
                  35, 3);
}

void WorldEndingBuilder::lightToGlobe() {
    const WorldData data = data_;
    // The sprites for the light and the beam are prepared in the fade's entry, ahead of the first
    // segment that draws them.
    appendFade("altar fade out", false,
               prepareInstructions({"sc23a.eg2", "sc23b.eg2", "sc23c.eg2", "sc23d.eg2", "sc23e.eg2", "sc23f.eg2",
                                    "sc23g.eg2", "sc23h.eg2", "sc24.eg2"}));
    appendSegment("light background", {VornCutscene::Raw{res("eg23prt2.raw")}, VornCutscene::Store{"background"}},
                  [data](const Context&) { return Instructions{vornCutsceneSprite(res(*data, "sc23a.eg2"), 0, 0, 0)}; },
                  1, 0);
    appendFade("light fade in", true);
    appendSegment("light", {}, [data](const Context& context) {
        static constexpr const char* kLight[] = {"sc23a.eg2", "sc23b.eg2", "sc23c.eg2", "sc23d.eg2",
                                                 "sc23e.eg2", "sc23f.eg2", "sc23g.eg2", "sc23h.eg2"};
        const std::uint32_t s = context.step;
        Instructions list;
        if (s == 2 || s == 15 || s == 25 || s == 33 || s == 41) list = soundInstructions(*data, "gascompr.voc", kWorldMain);
        // Eight frames per sprite: step 60 gives the eighth sprite, frame 4. The background isn't
        // restored, so every frame is laid over the one before.
        list.push_back(vornCutsceneSprite(res(*data, kLight[s / 8]), s % 8, 0, 0));
        return list;
    }, 61, 4);
    appendSegment("beam background", {VornCutscene::Raw{res("skymain.raw")}, VornCutscene::Store{"background"}},
                  [data](const Context&) { return Instructions{vornCutsceneSprite(res(*data, "sc24.eg2"), 0, 103, 6)}; },
                  1, 0);
    appendSegment("beam", {}, [data](const Context& context) {
        const std::uint32_t s = context.step;
        Instructions list;
        if (s == 2 || s == 15 || s == 21) list = soundInstructions(*data, "photon.voc", kWorldSecond);
        list.push_back(VornCutscene::Restore{"background"});
        list.push_back(vornCutsceneSprite(res(*data, "sc24.eg2"), s, 103, 6));
        return list;
    }, 35, 3);
    appendSegment("beam fades", {}, [data](const Context& context) {
        // Replays frames 20 to 34 of the beam, the same frames it has just ended with, but without
        // sound.
        return Instructions{VornCutscene::Restore{"background"},
                            vornCutsceneSprite(res(*data, "sc24.eg2"), context.step + 20, 103, 6)};
    }, 15, 3);
    appendFade("beam fade out", false,
               prepareInstructions({"sc25.eg2", "sc261a.eg2", "sc261b.eg2", "sc262.eg2", "sc263.eg2", "sc264.eg2",
                                    "sc27.eg2"}));

    appendSegment("power lines background",
                  {VornCutscene::Raw{res("eg250001.raw")}, VornCutscene::Palette{res("eg250001.pal")}}, nothing(), 1, 0);
    appendFade("power lines fade in", true);
    appendSegment("power lines", soundInstructions(*data_, "comet.voc", kWorldMain), [data](const Context& context) {
        Instructions list;
        // On step 28 the click takes the place of the cue check, so comet.voc isn't restarted on
        // that step even if it has ended. The check resumes on step 29.
        if (context.step == 28) {
            list = soundInstructions(*data, "click.voc", kWorldMain);
        } else if (!context.cue) {
            list = soundInstructions(*data, "comet.voc", kWorldMain);
        }
        list.push_back(vornCutsceneSprite(res(*data, "sc25.eg2"), context.step, 0, 0));
        return list;
    }, 52, 2);

    // Stops the comet sample first, since the power lines keep it looping. The palette goes back
    // to skymain.pal, and the four collectors stand at frame 0, where worldCollectorsAt(0) begins.
    appendSegment("collectors background",
                  {vornCutsceneAudio(Audio::stopDigital), VornCutscene::Raw{res("blank.raw")},
                   VornCutscene::Palette{res("skymain.pal")}},
                  [data](const Context&) {
                      return Instructions{vornCutsceneSprite(res(*data, "sc261a.eg2"), 0, 7, 4),
                                          vornCutsceneSprite(res(*data, "sc262.eg2"), 0, 86, 4),
                                          vornCutsceneSprite(res(*data, "sc263.eg2"), 0, 164, 4),
                                          vornCutsceneSprite(res(*data, "sc264.eg2"), 0, 242, 4)};
                  },
                  1, 0);
    appendSegment("collectors", {}, [data](const Context& context) {
        const std::uint32_t s = context.step;
        const WorldCollectors c = worldCollectorsAt(s);
        // The first collector's animation is split over two sprites of 14 frames: b = 13 is the
        // last frame of sc261a.eg2, and b = 14 is frame 0 of sc261b.eg2.
        Instructions list{vornCutsceneSprite(res(*data, c.b <= 13 ? "sc261a.eg2" : "sc261b.eg2"), c.b % 14, 7, 4),
                          vornCutsceneSprite(res(*data, "sc262.eg2"), c.e, 86, 4),
                          vornCutsceneSprite(res(*data, "sc263.eg2"), c.f, 164, 4),
                          vornCutsceneSprite(res(*data, "sc264.eg2"), c.d, 242, 4)};
        if (s == 10 || s == 28 || s == 43 || s == 56) append(list, soundInstructions(*data, "photon.voc", kWorldSecond));
        return list;
    }, 78, 2);
    appendFade("collectors fade out", false);

    appendSegment("arcs background",
                  {VornCutscene::Raw{res("eg270001.raw")}, VornCutscene::Palette{res("eg250001.pal")}}, nothing(), 1, 0);
    appendFade("arcs fade in", true);
    appendSegment("arcs", {}, [data](const Context& context) {
        Instructions list;
        if (!context.cue) list = soundInstructions(*data, "comet.voc", kWorldMain);
        // Appended rather than assigned, because comet.voc may have been restarted on the same
        // step and both sounds must stay in the list.
        if (context.step == 19 || context.step == 60) append(list, soundInstructions(*data, "click.voc", kWorldMain));
        list.push_back(vornCutsceneSprite(res(*data, "sc27.eg2"), context.step, 0, 0));
        return list;
    }, 89, 2);
    // The sample is stopped in the entry, so it is silent from the start of the fade; the arcs'
    // generator would otherwise have kept it going.
    appendFade("arcs fade out", false, {vornCutsceneAudio(Audio::stopDigital)});

    // Includes sc30.eg2, which isn't part of the globe but is drawn later by "Vorn united".
    Instructions globe = prepareInstructions({"sc28a.eg2", "sc28b1.eg2", "sc28c.eg2", "sc28d.eg2", "sc28e.eg2",
                                              "sc28f.eg2", "sc28g.eg2", "sc28h.eg2", "sc28i.eg2", "sc28j.eg2",
                                              "sc28k.eg2", "sc28l.eg2", "sc28m.eg2", "sc28n.eg2", "sc30.eg2"});
    append(globe, {VornCutscene::Raw{res("eg280001.raw")}, VornCutscene::Store{"background"}});
    appendSegment("globe background", std::move(globe), nothing(), 1, 0);
    appendFade("globe fade in", true);
    appendSegment("globe", {}, [data](const Context& context) {
        static constexpr const char* kGlobe[] = {"sc28a.eg2", "sc28b1.eg2", "sc28c.eg2", "sc28d.eg2", "sc28e.eg2",
                                                 "sc28f.eg2", "sc28g.eg2", "sc28h.eg2", "sc28i.eg2", "sc28j.eg2",
                                                 "sc28k.eg2", "sc28l.eg2", "sc28m.eg2", "sc28n.eg2"};
        const std::uint32_t s = context.step;
        Instructions list;
        // The rumble loops from step 99 onward; before that the globe adds no sound.
        if (s > 98 && !context.cue) list = soundInstructions(*data, "rumble.voc", kWorldMain);
        // Fourteen sprites of ten frames. The last step, 137, gives the fourteenth sprite and
        // frame 7, so the array is just long enough for 138 steps.
        list.push_back(vornCutsceneSprite(res(*data, kGlobe[s / 10]), s % 10, 52, 15));
        return list;
    }, 138, 2);
}

void WorldEndingBuilder::finale(unsigned score) {
    const WorldData data = data_;
    // The picture is still the globe's last frame, shown under white.pal as the level rises from 0
    // to 128. Stopping the sample here ends the rumble before the explosion.
    appendFade("flash", true, {vornCutsceneAudio(Audio::stopDigital), VornCutscene::Palette{res("white.pal")}});
    // The delay of 10 would leave this segment without input, so queued input is set by hand, as
    // the fades on either side have it.
    appendSegment("flash hold", soundInstructions(*data_, "explosio.voc", kWorldMain), nothing(), 1, 10).input =
        Segment::Input::queued;
    appendFade("flash fade out", false, {VornCutscene::Palette{res("eg250001.pal")}});
    Segment& united = appendSegment("Vorn united", {}, [data](const Context& context) {
        Instructions list;
        // The song fade is asked for on steps 68 to 71, one full round of the four-frame
        // animation, and the segment plays on to step 79. "final song fade" below waits for what
        // remains.
        if (context.step >= 68 && context.step <= 71) list.push_back(vornCutsceneAudio(Audio::fadeSong, {}, 207));
        list.push_back(vornCutsceneSprite(res(*data, "sc30.eg2"), context.step % 4, 0, 0));
        captionTexts(list, *data, 7, true);
        return list;
    }, 80, 2);
    // The flash has faded to level 0 and no fade in comes between, so this segment carries fade
    // values of its own.
    united.fadeStep = 4;
    united.fadeStart = 1;
    appendFade("united fade out", false);
    appendSongWait("final song fade");

    // The score text is taken from the Umbrane ending's data, not from the world ending's, and is
    // filled in now, so the score is fixed when the script is built.
    const std::string text = VornCutscene::endingScore(data_->umbraneEnding.texts[0], score);
    VornCutscene::regentPages(script_, data_, songInstructions(*data_, "outday3.m"), "World score", {text});
    // Has to stay the last segment appended: it stops the sample, fades the song to 0 and leaves
    // the screen at level 0.
    appendSegment("World ending shutdown",
                  {vornCutsceneAudio(Audio::stopDigital), vornCutsceneAudio(Audio::fadeSong, {}, 0)},
                  [](const Context&) { return Instructions{VornCutscene::Level{0}}; }, 1, 0);
}

}  // namespace

// The builder is a temporary. The returned script keeps its own copy of the data through the
// hooks, so `data` may be destroyed after this call.
VornCutscene VornCutscene::worldEnding(const VornCutsceneData& data, unsigned score) {
    return WorldEndingBuilder(data).build(score);
}

}  // namespace kestrin
