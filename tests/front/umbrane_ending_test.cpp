// Tests of the second-side ending's script, driven hook by hook with made-up
// contexts: its shape and segment fields, the pending list, the scenes whose
// frames follow a rule, the caption typewriter as device and language gate
// it, and where a missing resource or caption record fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "front/cutscene_data.h"
#include "front/cutscene_script.h"
#include "cutscene_listing.h"
#include "support/data/error_text.h"
#include "support/front/cutscene_exe.h"
#include "ui/dialog_format.h"

namespace kestrin {
namespace {

using Context = VornCutscene::Context;
using Instructions = VornCutscene::Instructions;
using Input = VornCutscene::Segment::Input;
using Reset = VornCutscene::Segment::Reset;
using A = VornCutscene::Audio;

// Builds the data from a made-up executable image and a config naming the digital sound device.
// Devices 0 and 1 make the script type its captions; with device 3 they stay hidden unless the
// Russian texts are applied. A changed `exe` lets a test rename a resource before parsing.
VornCutsceneData umbraneEndingData(std::uint16_t digital, bool russian = false,
                                   const test::CutsceneExe& exe = test::CutsceneExe{}) {
    VornCutsceneData data = VornCutsceneData::parse(exe.build(), test::cutsceneCfg(digital));
    if (russian) data.applyRussianText(test::RussianCutsceneExe{}.build());
    return data;
}

// Records 0..39, record r being "caption NN " followed by letters up to `length`.
VornCutsceneData::Captions umbraneEndingCaptions(std::size_t length = 30) {
    VornCutsceneData::Captions captions;
    for (std::uint16_t i = 0; i < 40; ++i) {
        std::string record = "caption " + std::to_string(10 + i) + " ";
        while (record.size() < length) record += char('a' + record.size() % 26);
        // Offsets step by length + 1, as if one byte followed each record: with length 30, record
        // 2 starts at 62.
        captions.offsets.push_back(std::uint16_t(i * (length + 1)));
        captions.records.push_back(record.substr(0, length));
    }
    return captions;
}

// 12:34:56.78 at every sample, so the random draws are fixed.
VornWallClock umbraneEndingClock() {
    // The same sample at each call makes the random frames repeat from run to run, so a check that
    // some draw is nonzero cannot pass one day and fail the next.
    return VornWallClock::fromSamples([] {
        VornWallClock::Sample sample;
        sample.hundredths = 78;
        sample.civil = {2026, 12, 14, 12, 34, 56};
        return sample;
    });
}

VornCutscene umbraneEndingScript(const VornCutsceneData& data,
                                 const VornCutsceneData::Captions& captions = umbraneEndingCaptions(),
                                 unsigned score = 1234) {
    return VornCutscene::umbraneEnding(data, captions, umbraneEndingClock(), score);
}

// Finds the first segment with this name. The result refers into `script`, so the script must
// outlive it. An unknown name throws, which turns a renamed segment into a clear failure.
const VornCutscene::Segment& umbraneEndingSegment(const VornCutscene& script, const std::string& name) {
    for (const auto& segment : script.segments) {
        if (segment.name == name) return segment;
    }
    throw std::logic_error("no segment " + name);
}

// Builds the state a hook would see at one moment. `ticks` is the running clock that paces the
// captions, `segmentTicks` the time since the segment began, and `cue` true stands for a sound
// still playing. A hook's result depends on these values and on what earlier hooks left in the
// script.
Context umbraneEndingContext(std::uint32_t step, std::uint64_t ticks = 0, bool cue = false,
                             std::uint64_t segmentTicks = 0) {
    Context context;
    context.step = step;
    context.ticks = ticks;
    context.segmentTicks = segmentTicks;
    context.cue = cue;
    return context;
}

// Copies the instructions of one kind in list order, so [0] and back() mean the first and last of
// that kind. The list may be a temporary, since the result holds copies.
template <class T>
std::vector<T> umbraneEndingOf(const Instructions& list) {
    std::vector<T> found;
    for (const auto& instruction : list) {
        if (const auto* t = std::get_if<T>(&instruction)) found.push_back(*t);
    }
    return found;
}

std::vector<std::string> umbraneEndingTexts(const Instructions& list) { return test::cutsceneListing(list); }

// A voice takes four instructions: choose the archive, two audio commands with the same name, then
// return to archive 7. The return is there even when the voice is itself in archive 7, so
// "door.voc" has "archive 7" at both ends.
std::vector<std::string> umbraneEndingVoice(const std::string& name, int archive) {
    return {"archive " + std::to_string(archive), "audio 3 " + name, "audio 4 " + name, "archive 7"};
}

std::vector<std::string> umbraneEndingJoin(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Pins the outline of the script. `trailingAt` equals the segment count, 101, one past the last
// index, and `trailing` is empty, so the shutdown is an ordinary last segment here.
TEST(UmbraneEnding, hasItsSegmentsEndingWithTheScorePagesAndShutdown) {
    const VornCutscene script = umbraneEndingScript(umbraneEndingData(3));
    ASSERT_EQ(script.segments.size(), 101u);
    EXPECT_EQ(script.trailingAt, 101u);
    EXPECT_TRUE(script.trailing.empty());
    EXPECT_TRUE(script.controlQuit);
    ASSERT_TRUE(script.observations);
    const std::pair<std::size_t, const char*> named[] = {
        {0, "Umbrane scene 1"}, {8, "come to me"},          {12, "disk flight"},
        {45, "Vudevir fade out"}, {46, "ready"},            {95, "castle final fade out"},
        {96, "Umbrane score room"}, {97, "Umbrane score fade in"}, {98, "Umbrane score page 1"},
        {99, "Umbrane score page 2"}, {100, "Umbrane ending shutdown"}};
    for (const auto& [index, name] : named) EXPECT_EQ(script.segments[index].name, name) << index;
    for (const auto& segment : script.segments) EXPECT_TRUE(segment.immediateAudio) << segment.name;

    const auto& shutdown = script.segments.back();
    EXPECT_EQ(umbraneEndingTexts(shutdown.entry), (std::vector<std::string>{"audio 5 0", "audio 1 0"}));
    EXPECT_EQ(umbraneEndingTexts(shutdown.generate(umbraneEndingContext(0))), std::vector<std::string>{"level 0"});
    EXPECT_EQ(shutdown.input, Input::queued);
}

TEST(UmbraneEnding, segmentFieldsFollowTheirHelpersAndTheBuildersOverrides) {
    const VornCutscene script = umbraneEndingScript(umbraneEndingData(3));
    struct Case {
        const char* name;
        std::uint32_t steps;
        std::uint32_t delay;
        Input input;
        Reset reset;
        bool quit;
    };
    const Case cases[] = {
        {"Umbrane scene 1", 1, 0, Input::queued, Reset::eachStep, false},
        {"scene 1 fade in", 33, 0, Input::queued, Reset::segmentStart, false},
        {"scene 1 hold", 1, 30, Input::none, Reset::segmentStart, true},
        {"Vavaru rises", 27, 1, Input::none, Reset::eachStep, false},
        {"come to me", 0, 0, Input::none, Reset::segmentStart, true},
        {"disk flight tail", 1, 10, Input::queued, Reset::eachStep, false},
        {"disk lands", 0, 0, Input::queued, Reset::eachStep, false},
        {"disk opening hold", 1, 20, Input::none, Reset::segmentStart, true},
        {"Rarod settle", 1, 2, Input::queued, Reset::eachStep, false},
        {"Rarod question", 0, 0, Input::none, Reset::segmentStart, true},
        {"Rarod yes tail", 0, 0, Input::queued, Reset::segmentStart, false},
        {"helmet closeup", 15, 3, Input::none, Reset::eachStep, false},
        {"Vudevir hold", 1, 30, Input::none, Reset::eachStep, true},
        {"ready", 15, 3, Input::none, Reset::eachStep, false},
        {"sphere voice tail", 0, 0, Input::queued, Reset::eachStep, false},
        {"I do", 0, 2, Input::none, Reset::eachStep, false},
        {"castle explodes", 74, 3, Input::none, Reset::eachStep, false},
    };
    for (const Case& c : cases) {
        const auto& s = umbraneEndingSegment(script, c.name);
        EXPECT_EQ(s.steps, c.steps) << c.name;
        EXPECT_EQ(s.delay, c.delay) << c.name;
        EXPECT_EQ(s.input, c.input) << c.name;
        EXPECT_EQ(s.reset, c.reset) << c.name;
        EXPECT_EQ(s.quitAllowed, c.quit) << c.name;
    }
    EXPECT_TRUE(umbraneEndingSegment(script, "disk opening hold").keepStart);
    for (const char* faded : {"helmet closeup", "helmet rises", "ready"}) {
        EXPECT_EQ(umbraneEndingSegment(script, faded).fadeStep, 4u) << faded;
        EXPECT_EQ(umbraneEndingSegment(script, faded).fadeStart, 1u) << faded;
    }
    // At 4 per step the level falls from 128 to 128 - 4 * 32 = 0. The stored "fade" page is
    // restored before the level is set, so the picture stays the same and just the level changes.
    const auto& fadeOut = umbraneEndingSegment(script, "scene 1 fade out");
    EXPECT_EQ(umbraneEndingTexts(fadeOut.generate(umbraneEndingContext(0))),
              (std::vector<std::string>{"restore fade", "level 128"}));
    EXPECT_EQ(umbraneEndingTexts(fadeOut.generate(umbraneEndingContext(32))),
              (std::vector<std::string>{"restore fade", "level 0"}));
}

// Loading left over from one segment is put at the front of the next segment's entry, ahead of
// that segment's own commands. Pages must be stored before a generator merges or restores them, so
// entries are compared whole and in order.
TEST(UmbraneEnding, thePendingListLandsAtTheFrontOfTheNextEntry) {
    const VornCutscene script = umbraneEndingScript(umbraneEndingData(3));
    using V = std::vector<std::string>;
    // These commands fill the pages "left" and "right". "disk flight" merges both pages while it
    // pans, so its entry has to load them first.
    const V walls{"raw scene4.raw", "store left", "raw scene4-1.raw", "store right"};
    struct Case {
        const char* name;
        V entry;
    };
    const Case cases[] = {
        {"Umbrane scene 1",
         {"archive 8", "audio 0 dngon3.m", "archive 7", "load special.bin", "prepare box.vga", "palette endgame.pal",
          "raw scene1.raw", "level 0"}},
        {"throne room hold", {"raw mainback.raw", "store background", "prepare sc03a.end"}},
        {"door opens", umbraneEndingJoin({"prepare sc03b.end"}, umbraneEndingVoice("door.voc", 7))},
        {"disk flight", umbraneEndingJoin(walls, {"prepare disk.end"})},
        {"beam first", umbraneEndingJoin({"raw mainback.raw", "store background"}, umbraneEndingVoice("alien2.voc", 8))},
        {"helmet closeup", {"raw blank.raw", "store background", "prepare sc11.end"}},
        {"fight first", {"raw blank.raw", "store background", "prepare sc14.end"}},
        {"cannot fail", umbraneEndingJoin(umbraneEndingJoin(walls, {"raw sc170001.raw", "store background", "audio 5 0"}),
                                          umbraneEndingVoice("fail1.voc", 7))},
        {"sphere voice tail", umbraneEndingJoin(walls, {"raw sc230001.raw", "store background", "restore sphere-wait"})},
        {"ricochet first", {"raw mainback.raw", "store background"}},
        {"defeat background",
         {"raw sc250001.raw", "store background", "audio 3 admit2.voc", "prepare sc25a.end", "prepare sc25b.end"}},
        {"vortex first", {"raw mainback.raw", "store background"}},
        {"vortex fade out", umbraneEndingJoin({"archive 7", "audio 0 dungeon2.m", "archive 7"}, {"store fade"})},
        {"Umbrane score room",
         {"audio 6 95", "archive 7", "audio 0 outday3.m", "archive 7", "palette " + std::string(), "raw", "store score-room"}},
    };
    const VornCutsceneData data = umbraneEndingData(3);
    for (const Case& c : cases) {
        V expected = c.entry;
        // The palette and room picture come from the name table that the intro uses too (entries 0
        // and 21), so their strings are filled in from the data. Positions 4 and 5 follow the
        // second "archive 7"; a command added before them means changing these indexes.
        if (std::string(c.name) == "Umbrane score room") {
            expected[4] = "palette " + data.umbrane.names[0];
            expected[5] = "raw " + data.umbrane.names[21];
        }
        EXPECT_EQ(umbraneEndingTexts(umbraneEndingSegment(script, c.name).entry), expected) << c.name;
    }
}

// The merge offset is twice the step, from 0 to 318 at step 159, while the disk's x equals the
// step. Its y first falls from 101 and later grows to 134; a smaller y is higher on the screen.
TEST(UmbraneEnding, diskFlightPansClimbsAndSinks) {
    const VornCutscene script = umbraneEndingScript(umbraneEndingData(3));
    const auto& flight = umbraneEndingSegment(script, "disk flight");
    using V = std::vector<std::string>;
    EXPECT_EQ(umbraneEndingTexts(flight.generate(umbraneEndingContext(0))),
              umbraneEndingJoin({"hmerge left right 0", "sprite disk.end 0 0,101", "sprite disk.end 11 0,22 f2048",
                                 "sprite disk.end 10 0,134"},
                                umbraneEndingVoice("whoosh.voc", 7)));
    EXPECT_EQ(umbraneEndingTexts(flight.generate(umbraneEndingContext(21))),
              (V{"hmerge left right 42", "sprite disk.end 1 21,80", "sprite disk.end 11 -42,22 f2048",
                 "sprite disk.end 10 0,134"}));
    // One step earlier frame 11 stood at -2 * 21 = -42. Here it would be at -44 and is no longer
    // drawn, and the whoosh sounds again as it did at step 0.
    EXPECT_EQ(umbraneEndingTexts(flight.generate(umbraneEndingContext(22))),
              umbraneEndingJoin({"hmerge left right 44", "sprite disk.end 1 22,79", "sprite disk.end 10 0,134"},
                                umbraneEndingVoice("whoosh.voc", 7)));
    // The climb has ended: going on by one per step would give 101 - 60 = 41 here, but y is 51.
    EXPECT_EQ(umbraneEndingTexts(flight.generate(umbraneEndingContext(60))),
              (V{"hmerge left right 120", "sprite disk.end 0 60,51", "sprite disk.end 10 0,134"}));
    EXPECT_EQ(umbraneEndingTexts(flight.generate(umbraneEndingContext(159))),
              (V{"hmerge left right 318", "sprite disk.end 0 159,134", "sprite disk.end 10 0,134"}));
}

// The sprite drawn last by a generator, as "name frame".
std::string umbraneEndingLastSprite(const Instructions& list) {
    // The last sprite tells which frame a scene adds on top of its background. An empty list gives
    // "none" instead of calling back() on an empty vector.
    const auto sprites = umbraneEndingOf<VornCutscene::Sprite>(list);
    if (sprites.empty()) return "none";
    return sprites.back().name + " " + std::to_string(sprites.back().frame);
}

TEST(UmbraneEnding, loopingScenesPickTheirFramesByRule) {
    const VornCutscene script = umbraneEndingScript(umbraneEndingData(3));
    struct Case {
        const char* segment;
        std::uint32_t step;
        const char* sprite;
    };
    // The bolts reach frame 12 at step 12 and then repeat frames 3 to 12 every ten steps: 3 + (42
    // - 13) % 10 = 12 at step 42. Other rows stand at edges, such as the last step (73 of "castle
    // explodes", 26 of "Vavaru rises") or the change of sprite file between castle steps 53 and
    // 54.
    const Case cases[] = {
        {"bolts", 12, "sc21.end 12"},           {"bolts", 13, "sc21.end 3"},
        {"bolts", 22, "sc21.end 12"},           {"bolts", 23, "sc21.end 3"},
        {"bolts", 42, "sc21.end 12"},           {"I do", 0, "sc26a.end 0"},
        {"I do", 31, "sc26d.end 7"},            {"I do", 32, "sc26c.end 6"},
        {"I do", 42, "sc26c.end 6"},            {"castle explodes", 53, "sc29f.end 3"},
        {"castle explodes", 54, "sc29e.end 9"}, {"castle explodes", 73, "sc29f.end 3"},
        {"force travels", 19, "sc16.end 12"},   {"Rarod waves", 9, "sc20.end 0"},
        {"vortex", 43, "sck28.end 3"},          {"Vudevir fires", 30, "sc18d.end 6"},
        {"helmet rises", 29, "sc11.end 17"},    {"Vavaru rises", 26, "face.end 0"},
    };
    for (const Case& c : cases) {
        const Instructions list = umbraneEndingSegment(script, c.segment).generate(umbraneEndingContext(c.step));
        EXPECT_EQ(umbraneEndingLastSprite(list), c.sprite) << c.segment << " " << c.step;
    }
    const auto travels = umbraneEndingOf<VornCutscene::Sprite>(
        umbraneEndingSegment(script, "force travels").generate(umbraneEndingContext(19)));
    EXPECT_EQ(travels[0].x, -297);
    const auto vavaru = umbraneEndingOf<VornCutscene::Sprite>(
        umbraneEndingSegment(script, "Vavaru rises").generate(umbraneEndingContext(26)));
    EXPECT_EQ(vavaru[0].y, 22);
    EXPECT_EQ(vavaru[0].clipBottom, 171u);

    // Voices and effects at their steps only.
    const auto& bolts = umbraneEndingSegment(script, "bolts");
    // The bolts sound at step 0 and whenever the loop starts over at frame 3: steps 13, 23 and 33.
    // Testing the steps in between catches a sound that repeats too often.
    for (std::uint32_t step = 0; step < 43; ++step) {
        const bool voiced = !umbraneEndingOf<A>(bolts.generate(umbraneEndingContext(step))).empty();
        EXPECT_EQ(voiced, step == 0 || step == 13 || step == 23 || step == 33) << step;
    }
    const auto& castle = umbraneEndingSegment(script, "castle explodes");
    // At step 40 the audio command comes first, ahead of the drawing. The explosion and crash
    // voices come from `finish` instead, so checking the generator alone would not see them.
    EXPECT_EQ(test::cutsceneListing(castle.generate(umbraneEndingContext(40))[0]), "audio 1 207");
    EXPECT_TRUE(umbraneEndingOf<A>(castle.generate(umbraneEndingContext(41))).empty());
    EXPECT_EQ(umbraneEndingTexts(castle.finish(umbraneEndingContext(53))), umbraneEndingVoice("crash.voc", 7));
    EXPECT_EQ(umbraneEndingTexts(castle.finish(umbraneEndingContext(35))), umbraneEndingVoice("explosio.voc", 7));
    EXPECT_TRUE(castle.finish(umbraneEndingContext(36)).empty());
    const auto& beam = umbraneEndingSegment(script, "beam");
    EXPECT_EQ(umbraneEndingTexts(beam.generate(umbraneEndingContext(6))),
              (std::vector<std::string>{"audio 2 3", "restore background", "sprite sc06a.end 6 0,0"}));
    EXPECT_EQ(umbraneEndingTexts(beam.generate(umbraneEndingContext(11))),
              (std::vector<std::string>{"restore background", "sprite sc06b.end 1 0,0"}));
}

TEST(UmbraneEnding, randomFramesAreDrawnOnlyWhileTheirRuleAsks) {
    const VornCutscene script = umbraneEndingScript(umbraneEndingData(3));
    const auto& yes = umbraneEndingSegment(script, "Rarod yes");
    // While `cue` is false the rule asks for no draw and the log gets frame 0. The returned lists
    // are ignored, because the generator also writes its frames to the observations.
    for (std::uint32_t step = 0; step < 4; ++step) yes.generate(umbraneEndingContext(step, 0, false));
    EXPECT_EQ(script.observations->yesFrames, (std::vector<std::uint32_t>{0, 0, 0, 0}));
    for (std::uint32_t step = 0; step < 20; ++step) yes.generate(umbraneEndingContext(step, 0, true));
    const auto& frames = script.observations->yesFrames;
    EXPECT_TRUE(std::all_of(frames.begin(), frames.end(), [](std::uint32_t f) { return f <= 2; }));
    // The first four logged frames are the undrawn zeros, so the search starts after them.
    EXPECT_TRUE(std::any_of(frames.begin() + 4, frames.end(), [](std::uint32_t f) { return f != 0; }));

    const auto& ready = umbraneEndingSegment(script, "ready");
    for (std::uint32_t step = 0; step < 15; ++step) {
        const Instructions list = ready.generate(umbraneEndingContext(step));
        EXPECT_EQ(!umbraneEndingOf<A>(list).empty(), step == 1) << step;
    }
    ASSERT_EQ(script.observations->readyFrames.size(), 15u);
    for (const auto f : script.observations->readyFrames) EXPECT_LE(f, 3u);
}

// Runs `segment`'s onEnter at tick `ticks`.
void umbraneEndingEnter(const VornCutscene& script, const std::string& name, std::uint64_t ticks = 0) {
    umbraneEndingSegment(script, name).onEnter(umbraneEndingContext(0, ticks));
}

TEST(UmbraneEnding, withoutSpeechCaptionsAreTypedAndTheTailWaitsForThem) {
    const auto captions = umbraneEndingCaptions(30);
    const VornCutsceneData data = umbraneEndingData(1);
    const VornCutscene script = umbraneEndingScript(data, captions);
    // The caption is set on entering "Vavaru rises" but typed by "come to me": the hooks share one
    // caption state, so the order of calls matters.
    umbraneEndingEnter(script, "Vavaru rises", 100);
    const auto& come = umbraneEndingSegment(script, "come to me");
    const std::string& record = captions.records[21];

    // Ticks 100 and 101 do not advance; from then on one character per two ticks.
    Instructions list = come.generate(umbraneEndingContext(0, 101));
    EXPECT_TRUE(script.observations->captionTicks.empty());
    ASSERT_EQ(umbraneEndingTexts(list), (std::vector<std::string>{"sprite box.vga 0 36,189", "text "}));
    list = come.generate(umbraneEndingContext(1, 102));
    // The first advance, at tick 102, shows two characters, because this caption starts at
    // position 1 and not 0.
    EXPECT_EQ(std::get<VornCutscene::Text>(list[1]).text, vornDialogFormat(data.captionFormat, {record.substr(0, 2)}));
    EXPECT_FALSE(come.until(umbraneEndingContext(1, 102, false, 40)));
    std::uint64_t t = 102;
    // 27 more advances take the text from 2 to 29 of 30 characters, so 28 ticks are logged. The
    // full length is not shown: the next advance wraps to 0, empties the text and finishes the
    // caption.
    for (int k = 0; k < 27; ++k) come.generate(umbraneEndingContext(2, t += 2));
    EXPECT_EQ(script.observations->captionTicks.size(), 28u);
    EXPECT_FALSE(come.until(umbraneEndingContext(3, t, false, 40)));
    list = come.generate(umbraneEndingContext(3, t += 2));
    EXPECT_EQ(std::get<VornCutscene::Text>(list[1]).text, vornDialogFormat(data.captionFormat, {""}));
    // With the caption done, the segment still waits for 27 ticks of its own; 26 is one too few.
    EXPECT_FALSE(come.until(umbraneEndingContext(4, t, false, 26)));
    EXPECT_TRUE(come.until(umbraneEndingContext(4, t, false, 27)));
    // The finished caption keeps its box while a generator applies the overlay.
    EXPECT_EQ(umbraneEndingOf<VornCutscene::Sprite>(come.generate(umbraneEndingContext(5, t += 2))).size(), 1u);
    EXPECT_EQ(script.observations->captionTicks.size(), 29u);
    EXPECT_EQ(script.observations->captionLengths.back(), 0u);
}

TEST(UmbraneEnding, aLongCaptionShowsItsLastFortyCharacters) {
    const auto captions = umbraneEndingCaptions(50);
    const VornCutsceneData data = umbraneEndingData(0);
    const VornCutscene script = umbraneEndingScript(data, captions);
    umbraneEndingEnter(script, "nowhere to run");
    const auto& tail = umbraneEndingSegment(script, "nowhere tail");
    Instructions list;
    // From position 1, 44 advances type 45 characters. Just the last 40 are shown, so the text
    // begins at index 45 - 40 = 5.
    for (std::uint64_t k = 1; k <= 44; ++k) list = tail.generate(umbraneEndingContext(0, 2 * k));
    EXPECT_EQ(umbraneEndingOf<VornCutscene::Text>(list)[0].text,
              vornDialogFormat(data.captionFormat, {captions.records[24].substr(5, 40)}));
    EXPECT_EQ(script.observations->captionLengths.back(), 40u);
    // Four more advances reach 49 of 50 characters and the tail still waits; the one at tick 98
    // wraps to 0 and lets it end.
    for (std::uint64_t k = 45; k <= 48; ++k) tail.generate(umbraneEndingContext(0, 2 * k));
    EXPECT_FALSE(tail.until(umbraneEndingContext(0)));
    tail.generate(umbraneEndingContext(0, 98));
    EXPECT_TRUE(tail.until(umbraneEndingContext(0)));
}

TEST(UmbraneEnding, speechDevicesHideCaptionsUnlessTheTextsAreRussian) {
    const auto captions = umbraneEndingCaptions(30);
    {
        const VornCutscene script = umbraneEndingScript(umbraneEndingData(3), captions);
        for (const char* name : {"Vavaru rises", "Rarod arrives", "Rarod answer prelude", "nowhere to run",
                                 "nor do you", "ready", "fight challenge", "cannot fail", "admit defeat", "I do",
                                 "what no"}) {
            umbraneEndingEnter(script, name);
        }
        // Entering a segment logs its record even when captions are hidden. The eleven segments
        // use records 21 to 31 without a gap, so a swapped or skipped record shows in the log.
        EXPECT_EQ(script.observations->captionRecords,
                  (std::vector<std::uint32_t>{21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31}));
        const auto& question = umbraneEndingSegment(script, "Rarod question");
        EXPECT_TRUE(question.generate(umbraneEndingContext(0, 50)).empty());
        // With no caption to wait for, the question ends on segment time alone: 29 ticks is too
        // short and 30 is enough.
        EXPECT_FALSE(question.until(umbraneEndingContext(0, 50, false, 29)));
        EXPECT_TRUE(question.until(umbraneEndingContext(0, 50, false, 30)));
        EXPECT_TRUE(umbraneEndingSegment(script, "nor tail").until(umbraneEndingContext(0)));
        EXPECT_TRUE(script.observations->captionLengths.empty());
        // Tails that only type captions are skipped whole; "ready tail" stays.
        EXPECT_FALSE(umbraneEndingSegment(script, "what tail").generate);
        EXPECT_FALSE(umbraneEndingSegment(script, "admit defeat tail").generate);
        EXPECT_TRUE(umbraneEndingSegment(script, "ready tail").generate);
        const auto& ido = umbraneEndingSegment(script, "I do");
        EXPECT_FALSE(ido.until(umbraneEndingContext(0, 0, true)));
        EXPECT_TRUE(ido.until(umbraneEndingContext(0, 0, false)));
    }
    {
        // The same device with Russian texts types the caption, so the tail gets a generator that
        // it lacks above. 29 steps draw box and text; the thirtieth finishes the caption and,
        // unlike the captions of device 1, leaves no box.
        const VornCutscene script = umbraneEndingScript(umbraneEndingData(3, true), captions);
        umbraneEndingEnter(script, "what no");
        const auto& tail = umbraneEndingSegment(script, "what tail");
        ASSERT_TRUE(tail.generate);
        std::uint64_t t = 0;
        for (int k = 0; k < 29; ++k) EXPECT_EQ(tail.generate(umbraneEndingContext(0, t += 2)).size(), 2u) << k;
        EXPECT_TRUE(tail.generate(umbraneEndingContext(0, t += 2)).empty());
        EXPECT_TRUE(tail.until(umbraneEndingContext(0)));
    }
}

TEST(UmbraneEnding, anInvisibleCaptionWaitsForRarodsFortiethStep) {
    const VornCutscene script = umbraneEndingScript(umbraneEndingData(1));
    const auto& arrives = umbraneEndingSegment(script, "Rarod arrives");
    umbraneEndingEnter(script, "Rarod arrives");
    // The caption is set but stays out of sight until `finish` has run for step 40: two
    // instructions before, four after. A later step number does not reveal it by itself, as step
    // 41 shows here.
    EXPECT_EQ(arrives.generate(umbraneEndingContext(41, 10)).size(), 2u);
    EXPECT_TRUE(arrives.finish(umbraneEndingContext(40)).empty());
    EXPECT_EQ(arrives.generate(umbraneEndingContext(42, 20)).size(), 4u);
    EXPECT_EQ(arrives.generate(umbraneEndingContext(40, 30)).size(), 2u);
    EXPECT_EQ(umbraneEndingTexts(arrives.finish(umbraneEndingContext(19))), umbraneEndingVoice("windstor.voc", 7));
}

TEST(UmbraneEnding, failuresComeFromTheBuilderOrTheHookThatNeedsTheName) {
    // Swaps one name in the made-up executable before it is parsed, so the later lookup of the old
    // name fails. The old spelling must match exactly, as std::replace otherwise changes nothing.
    const auto renamed = [](const char* from, const char* to) {
        test::CutsceneExe exe;
        std::replace(exe.umbraneEndingNames.begin(), exe.umbraneEndingNames.end(), std::string(from), std::string(to));
        return umbraneEndingData(3, false, exe);
    };
    EXPECT_EQ(test::messageOf([&] { umbraneEndingScript(renamed("scene1.raw", "scene1.rax")); }),
              "Missing Umbrane ending resource: scene1.raw");
    EXPECT_EQ(test::messageOf([&] { umbraneEndingScript(renamed("sck28.end", "sck29.end")); }),
              "Missing Umbrane ending resource: sck28.end");

    // A voice is looked up when its step plays, not while building. Step 1 has no whoosh and
    // passes; step 11 plays one and fails.
    const VornCutscene script = umbraneEndingScript(renamed("whoosh.voc", "whoosh.vox"));
    const auto& flight = umbraneEndingSegment(script, "disk flight");
    EXPECT_NO_THROW(flight.generate(umbraneEndingContext(1)));
    EXPECT_EQ(test::messageOf([&] { flight.generate(umbraneEndingContext(11)); }),
              "Missing Umbrane ending resource: whoosh.voc");

    VornCutsceneData::Captions few = umbraneEndingCaptions();
    // 26 records leave indexes 0 to 25, and record 24 is emptied. So "nor do you" still enters
    // with 25, "nowhere to run" fails on the empty record and "ready" on the absent 26. Device 3
    // hides captions, yet the record is checked all the same.
    few.records.resize(26);
    few.records[24].clear();
    const VornCutscene captioned = umbraneEndingScript(umbraneEndingData(3), few);
    EXPECT_NO_THROW(umbraneEndingEnter(captioned, "nor do you"));
    for (const char* name : {"nowhere to run", "ready"}) {
        EXPECT_EQ(test::messageOf([&] { umbraneEndingEnter(captioned, name); }), "Invalid cutscene caption record")
            << name;
    }

    VornCutsceneData data = umbraneEndingData(3);
    // The score format is checked while building, so a refused one stops the script before any
    // segment plays.
    data.umbraneEnding.texts[0] = "Score %lu";
    EXPECT_EQ(test::messageOf([&] { umbraneEndingScript(data); }), "Invalid ending score format");
}

TEST(UmbraneEnding, scorePagesCarryTheScoreAndTheFarewell) {
    const VornCutsceneData data = umbraneEndingData(3);
    // 4294967295 is the largest 32-bit unsigned value; a signed conversion would print it as -1.
    const VornCutscene script = umbraneEndingScript(data, umbraneEndingCaptions(), 4294967295u);
    const auto texts = umbraneEndingOf<VornCutscene::Text>(
        umbraneEndingSegment(script, "Umbrane score page 1").generate(umbraneEndingContext(0)));
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, vornDialogFormat(data.umbraneEnding.lines[0], {"Score 4294967295"}));
    const auto farewell = umbraneEndingOf<VornCutscene::Text>(
        umbraneEndingSegment(script, "Umbrane score page 2").generate(umbraneEndingContext(0)));
    ASSERT_EQ(farewell.size(), 2u);
    EXPECT_EQ(farewell[1].text, vornDialogFormat(data.umbraneEnding.lines[1], {data.umbraneEnding.texts[1]}));
}

}  // namespace
}  // namespace kestrin
