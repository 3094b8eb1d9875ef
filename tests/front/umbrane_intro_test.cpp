// Tests of the second-side intro's script, driven hook by hook with made-up
// contexts: the shape of both paths, the logo cues, the approach stride and
// the room pan, the end conditions, the caption typewriter as device and
// language gate it, the crystal ball and the scenes inside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "front/cutscene_data.h"
#include "front/cutscene_script.h"
#include "front/presentation_random.h"
#include "support/data/error_text.h"
#include "support/front/cutscene_exe.h"
#include "ui/dialog_format.h"

namespace kestrin {
namespace {

using Context = VornCutscene::Context;
using Instructions = VornCutscene::Instructions;
using Path = VornCutscene::UmbranePath;
using A = VornCutscene::Audio;

// Device 6 stands for speech in these tests, 0 and 1 for none. `music` decides which song "QMV
// fade in" starts on the whole path; the default 1 gives name 83.
VornCutsceneData umbraneIntroData(std::uint16_t digital, bool russian = false, std::uint16_t music = 1) {
    VornCutsceneData data = VornCutsceneData::parse(test::CutsceneExe{}.build(), test::cutsceneCfg(digital, music));
    if (russian) data.applyRussianText(test::RussianCutsceneExe{}.build());
    return data;
}

// Twenty records "record NN " followed by letters, each 40 characters long.
VornCutsceneData::Captions umbraneIntroCaptions(std::size_t length = 40) {
    VornCutsceneData::Captions captions;
    for (std::uint16_t i = 0; i < 20; ++i) {
        std::string record = "record " + std::to_string(100 + i) + " ";
        while (record.size() < length) record += char('a' + record.size() % 26);
        captions.offsets.push_back(std::uint16_t(i * (length + 1)));
        // The prefix "record 100 " has 11 characters, so shorter lengths cut into it: length 10
        // leaves "record 100". The tests of start positions use such short records to stand right
        // at the limit.
        captions.records.push_back(record.substr(0, length));
    }
    return captions;
}

// 12:34:56.78 at every sample, so the random draws are fixed.
VornWallClock umbraneIntroClock() {
    // The queen test builds a second random source from this clock and expects the same draws, so
    // the sample must not vary between calls.
    return VornWallClock::fromSamples([] {
        VornWallClock::Sample sample;
        sample.hundredths = 78;
        sample.civil = {2026, 12, 14, 12, 34, 56};
        return sample;
    });
}

VornCutscene umbraneIntro(const VornCutsceneData& data, Path path = Path::notSeen,
                          const VornCutsceneData::Captions& captions = umbraneIntroCaptions()) {
    return VornCutscene::umbrane(data, captions, umbraneIntroClock(), path);
}

const VornCutscene::Segment& umbraneSegment(const VornCutscene& script, const std::string& name) {
    for (const auto& segment : script.segments) {
        if (segment.name == name) return segment;
    }
    throw std::logic_error("no segment " + name);
}

// `cue` true means that a sample is still playing. `segmentTicks` also carries the time of the
// first frame to onPresented in the approach tests.
Context umbraneContext(std::uint32_t step, std::uint64_t ticks = 0, bool cue = false, std::uint64_t segmentTicks = 0) {
    Context context;
    context.step = step;
    context.ticks = ticks;
    context.segmentTicks = segmentTicks;
    context.cue = cue;
    return context;
}

template <class T>
std::vector<T> umbraneOf(const Instructions& list) {
    std::vector<T> found;
    for (const auto& instruction : list) {
        if (const auto* t = std::get_if<T>(&instruction)) found.push_back(*t);
    }
    return found;
}

// Audio as "kind:name" or "kind:value" for names left empty.
std::vector<std::string> umbraneSounds(const Instructions& list) {
    std::vector<std::string> sounds;
    for (const A& a : umbraneOf<A>(list)) {
        sounds.push_back(std::to_string(a.kind) + ":" + (a.name.empty() ? std::to_string(a.value) : a.name));
    }
    return sounds;
}

std::string umbraneStart(const VornCutsceneData& data, std::uint32_t name) {
    return std::to_string(A::startDigital) + ":" + data.umbrane.names[name];
}

// The caption box is recognised by its name and its place at 36,189 together, so the same sprite
// drawn elsewhere does not count as a caption.
bool umbraneDrawsCaption(const VornCutsceneData& data, const Instructions& list) {
    const auto sprites = umbraneOf<VornCutscene::Sprite>(list);
    return std::any_of(sprites.begin(), sprites.end(), [&](const auto& s) {
        return s.name == data.umbrane.names[2] && s.x == 36 && s.y == 189;
    });
}

TEST(UmbraneIntro, bothPathsHaveTheirSegmentsWithSeenPointAndCleanup) {
    const VornCutsceneData data = umbraneIntroData(6);
    struct Case {
        std::uint32_t path;
        std::size_t segments;
        std::size_t seenPoint;
    };
    // Path 0 gives 62 segments and the other three values 19, even one far out of the usual range.
    // The short path leaves out the 43 segments between "QMV hold" and the seen point (52 - 9), so
    // both share the same count of ten from there to the end.
    for (const Case c : {Case{0, 62, 52}, Case{1, 19, 9}, Case{7, 19, 9}, Case{0xFFFFFFFF, 19, 9}}) {
        const VornCutscene script = umbraneIntro(data, Path(c.path));
        ASSERT_EQ(script.segments.size(), c.segments) << c.path;
        EXPECT_EQ(script.trailingAt, c.segments - 1) << c.path;
        EXPECT_EQ(script.segments.back().name, "cleanup");
        EXPECT_TRUE(script.trailing.empty());
        EXPECT_FALSE(script.controlQuit);
        ASSERT_TRUE(script.observations);
        EXPECT_EQ(script.segments[c.seenPoint].name, "seen point") << c.path;
        EXPECT_EQ(script.segments[8].name, "QMV hold");
        EXPECT_EQ(script.segments[c.seenPoint - 1].name, c.path == 0 ? "orb title" : "QMV hold");
        EXPECT_EQ(script.segments[c.seenPoint + 6].name, "World flames 0");
        EXPECT_EQ(script.segments[c.seenPoint + 7].name, "World flames 1");
        // Every segment plays: none is left without a generator.
        for (const auto& segment : script.segments) EXPECT_TRUE(segment.generate) << segment.name;
    }
    const VornCutscene whole = umbraneIntro(data);
    const std::pair<std::size_t, const char*> names[] = {
        {0, "TLQ background"}, {4, "TLQ final hold"}, {9, "pyramid fade out"}, {19, "room tail"},
        {20, "ball transition"}, {21, "ball rub"},     {36, "orb decision"},    {44, "bird"},
        {51, "orb title"},     {54, "World background"}, {60, "World final hold"}};
    for (const auto& [index, name] : names) EXPECT_EQ(whole.segments[index].name, name) << index;

    // Fades by rate: 33 steps at 4, 17 at 8, 7 at 24, all queueing keys.
    for (const auto& [name, steps] : {std::pair{"TLQ fade in", 33u}, {"QMV fade out", 17u}, {"fall fade out", 7u}}) {
        // The step count is the number of level changes between 0 and 128, plus one: 128 / 4 + 1 =
        // 33 and 128 / 8 + 1 = 17. At 24 the sixth change passes the end, which gives 7. The entry
        // ends by storing the "fade" page, so the picture is saved before the first step runs.
        const auto& fade = umbraneSegment(whole, name);
        EXPECT_EQ(fade.steps, steps) << name;
        EXPECT_EQ(fade.input, VornCutscene::Segment::Input::queued);
        EXPECT_EQ(fade.reset, VornCutscene::Segment::Reset::segmentStart);
        EXPECT_EQ(std::get<VornCutscene::Store>(fade.entry.back()).page, "fade");
    }
    // At rate 24, step 5 gives 128 - 5 * 24 = 8; step 6 would give -16 and is held at 0. The level
    // is the second instruction of a step.
    const auto& out = umbraneSegment(whole, "fall fade out");
    EXPECT_EQ(std::get<VornCutscene::Level>(out.generate(umbraneContext(0))[1]).level, 128u);
    EXPECT_EQ(std::get<VornCutscene::Level>(out.generate(umbraneContext(5))[1]).level, 8u);
    EXPECT_EQ(std::get<VornCutscene::Level>(out.generate(umbraneContext(6))[1]).level, 0u);
}

TEST(UmbraneIntro, theMusicOfTheQmvFadeFollowsPathAndDevice) {
    struct Case {
        std::uint32_t path;
        std::uint16_t music;
        std::string sound;
    };
    const VornCutsceneData names = umbraneIntroData(6);
    const std::string song = std::to_string(A::song) + ":";
    // On the whole path devices 5 and 9 get name 84 and the others in the table name 83; 6 lies
    // between them, so the choice is no simple range. With path 2 the song is faded and no new one
    // starts, even for device 5.
    const Case cases[] = {
        {0, 0, song + names.umbrane.names[83]}, {0, 1, song + names.umbrane.names[83]},
        {0, 5, song + names.umbrane.names[84]}, {0, 9, song + names.umbrane.names[84]},
        {0, 6, song + names.umbrane.names[83]}, {2, 5, std::to_string(A::fadeSong) + ":0"},
    };
    for (const Case& c : cases) {
        const VornCutscene script = umbraneIntro(umbraneIntroData(6, false, c.music), Path(c.path));
        const auto& fade = umbraneSegment(script, "QMV fade in");
        EXPECT_EQ(umbraneSounds(fade.entry), std::vector<std::string>{c.sound}) << c.path << " " << c.music;
    }
}

TEST(UmbraneIntro, logoCuesSoundAndSwitchTheLogoSprite) {
    const VornCutsceneData data = umbraneIntroData(6);
    const VornCutscene script = umbraneIntro(data);
    const auto& logo = umbraneSegment(script, "TLQ");
    EXPECT_EQ(logo.steps, 55u);
    EXPECT_FALSE(logo.immediateAudio);
    // The fixture's cues: 0 sample 7, 18 sample 8, 36 next sprite, 54 sample 7.
    struct Step {
        std::uint32_t step;
        std::uint32_t name;
        std::uint32_t frame;
        std::vector<std::string> sounds;
    };
    // A sample cue holds the frame for one step: the cue at 0 leaves step 1 on frame 0, and the
    // cue at 18 leaves step 19 on frame 17. After two such cues the frame is two behind, 36 - 2 =
    // 34. The sprite cue at 36 acts from step 37, where name 4 starts at frame 0, so step 54 shows
    // 54 - 37 = 17.
    const Step expected[] = {{0, 3, 0, {umbraneStart(data, 7)}}, {1, 3, 0, {}},  {17, 3, 16, {}},
                             {18, 3, 17, {umbraneStart(data, 8)}}, {19, 3, 17, {}}, {36, 3, 34, {}},
                             {37, 4, 0, {}}, {54, 4, 17, {umbraneStart(data, 7)}}};
    std::size_t next = 0;
    // The 55 steps are generated in order though eight are compared, since the generator counts
    // its own frames and a skipped step would shift the rest. `next` walks the table, and its
    // final value proves that no row was passed over.
    for (std::uint32_t step = 0; step < 55; ++step) {
        const Instructions list = logo.generate(umbraneContext(step));
        if (next < std::size(expected) && expected[next].step == step) {
            const Step& e = expected[next++];
            const auto merge = std::get<VornCutscene::Merge>(list[0]);
            EXPECT_EQ(merge.offset, 0u);
            const auto sprite = std::get<VornCutscene::Sprite>(list[1]);
            EXPECT_EQ(sprite.name, data.umbrane.names[e.name]) << step;
            EXPECT_EQ(sprite.frame, e.frame) << step;
            EXPECT_EQ(umbraneSounds(list), e.sounds) << step;
        }
    }
    EXPECT_EQ(next, std::size(expected));

    const auto& tail = umbraneSegment(script, "TLQ tail");
    const std::pair<std::uint32_t, std::vector<std::string>> tailCues[] = {
        {0, {"2:40"}}, {5, {}}, {8, {"2:0"}}, {16, {"2:3"}}, {24, {umbraneStart(data, 9)}}, {32, {"2:2"}}};
    for (const auto& [step, sounds] : tailCues) {
        const Instructions list = tail.generate(umbraneContext(step));
        EXPECT_EQ(std::get<VornCutscene::Merge>(list[0]).offset, 200u);
        EXPECT_EQ(std::get<VornCutscene::Sprite>(list[1]).frame, step);
        EXPECT_EQ(umbraneSounds(list), sounds) << step;
    }

    // Without the sprite cue the whole logo shows name 3.
    VornCutsceneData noSwitch = data;
    // Changing the third cue's event on a copy takes away the sprite switch. The last step must
    // then still draw name 3, so the switch comes from the cue and not from the step number.
    noSwitch.umbrane.logoCues[2].event = 0xAB35;
    const VornCutscene plain = umbraneIntro(noSwitch);
    Instructions last;
    for (std::uint32_t step = 0; step < 55; ++step) last = umbraneSegment(plain, "TLQ").generate(umbraneContext(step));
    EXPECT_EQ(std::get<VornCutscene::Sprite>(last[1]).name, data.umbrane.names[3]);
}

// Runs "pyramid approach" with its first frame shown after `firstTicks`;
// returns the number of steps until its end condition holds.
std::uint32_t umbraneApproach(const VornCutscene& script, std::uint64_t firstTicks) {
    const auto& approach = umbraneSegment(script, "pyramid approach");
    // The bound of 400 stops a segment whose end condition does not come true; the result 0 then
    // fails the comparison.
    for (std::uint32_t step = 0; step < 400; ++step) {
        approach.generate(umbraneContext(step));
        // The first frame's time goes to onPresented in `segmentTicks`, and the stride is set from
        // it. Later frames report 1 tick and must leave the stride as it is. The call has to
        // follow each generate, or the stride would not be measured.
        approach.onPresented(umbraneContext(step, 0, false, step == 0 ? firstTicks : 1));
        if (approach.until(umbraneContext(step))) return step + 1;
    }
    return 0;
}

TEST(UmbraneIntro, approachStrideComesFromTheFirstFrameAndDrivesTheRoomPan) {
    const VornCutsceneData data = umbraneIntroData(6);
    struct Case {
        std::uint64_t firstTicks;
        std::uint32_t stride;
        std::uint32_t approachSteps;
        std::uint32_t roomSteps;  // until a step begins at offset 0
    };
    // The stride is the first frame's ticks less one, but at least 1: 0, 1 and 2 ticks give 1, and
    // 11 give 10. The approach covers 200, so it takes 200 or 20 steps. The room pans from 320 by
    // twice the stride: 320 / 2 + 1 = 161 steps, or 320 / 20 + 1 = 17, counting the step that
    // begins at 0.
    for (const Case c : {Case{0, 1, 200, 161}, Case{1, 1, 200, 161}, Case{2, 1, 200, 161}, Case{11, 10, 20, 17}}) {
        const VornCutscene script = umbraneIntro(data);
        EXPECT_EQ(umbraneApproach(script, c.firstTicks), c.approachSteps) << c.firstTicks;
        EXPECT_EQ(script.observations->stride, c.stride);

        const auto& setup = umbraneSegment(script, "room setup");
        // The room's time counts from entering the setup, so this call comes before the first room
        // step. `cue` stays true below, which keeps the voices from finishing, so the pan alone
        // can end the room.
        setup.onEnter(umbraneContext(0, 1000));
        const auto setupList = setup.generate(umbraneContext(0, 1000));
        EXPECT_EQ(std::get<VornCutscene::HorizontalMerge>(setupList[0]).offset, 320u);
        const auto& room = umbraneSegment(script, "room");
        std::uint32_t steps = 0;
        std::vector<std::uint32_t> offsets;
        for (std::uint32_t step = 0; step < 400; ++step) {
            const auto list = room.generate(umbraneContext(step, 1000 + step, true));
            offsets.push_back(std::get<VornCutscene::HorizontalMerge>(list[0]).offset);
            ++steps;
            if (room.until(umbraneContext(step, 1000 + step, true))) break;
        }
        EXPECT_EQ(steps, c.roomSteps) << c.firstTicks;
        EXPECT_EQ(offsets[1], 320 - 2 * c.stride);
        EXPECT_EQ(offsets.back(), 0u);
    }
}

TEST(UmbraneIntro, approachGlowsEveryFourStepsAndZoomGrowsThePyramid) {
    const VornCutsceneData data = umbraneIntroData(6);
    const VornCutscene script = umbraneIntro(data);
    const auto& approach = umbraneSegment(script, "pyramid approach");
    std::vector<std::uint32_t> glow;
    for (std::uint32_t step = 0; step < 44; ++step) {
        const auto sprites = umbraneOf<VornCutscene::Sprite>(approach.generate(umbraneContext(step)));
        // Frame 0 of the glow is not drawn, so a single sprite counts as 0. The glow frame is step
        // / 4 in a cycle of ten: step 4 gives 1, step 39 gives 9, and steps 40 to 43 are bare
        // again.
        glow.push_back(sprites.size() == 2 ? sprites[1].frame : 0);
    }
    EXPECT_EQ(glow[3], 0u);
    EXPECT_EQ(glow[4], 1u);
    EXPECT_EQ(glow[39], 9u);
    EXPECT_EQ(glow[40], 0u);
    EXPECT_EQ(glow[43], 0u);

    const auto& zoom = umbraneSegment(script, "pyramid zoom");
    for (std::uint32_t step : {0u, 12u, 14u}) {
        // The zoom counts its scale down from 14 to 0 and uses the same number as index into the
        // position tables, so it reads them from the end to the start. Step 12 has scale 2 and is
        // the one of these three with a sound.
        const std::uint32_t c = 14 - step;
        const auto list = zoom.generate(umbraneContext(step));
        const auto sprites = umbraneOf<VornCutscene::Sprite>(list);
        ASSERT_EQ(sprites.size(), 2u);
        EXPECT_EQ(sprites[0].scale, std::int32_t(c));
        EXPECT_EQ(sprites[0].x, std::int16_t(data.umbrane.pyramidZoom[0][c]));
        EXPECT_EQ(sprites[1].x, std::int16_t(data.umbrane.pyramidZoom[1][c]));
        EXPECT_EQ(sprites[1].y, std::int16_t(data.umbrane.pyramidZoom[2][c]));
        EXPECT_EQ(umbraneSounds(list), step == 12 ? std::vector<std::string>{"6:48"} : std::vector<std::string>{});
    }
}

TEST(UmbraneIntro, roomEndsOnThePanOrWhenItsFiveVoicesAreDone) {
    const VornCutsceneData data = umbraneIntroData(6);
    const VornCutscene script = umbraneIntro(data);
    const auto& setup = umbraneSegment(script, "room setup");
    setup.onEnter(umbraneContext(0, 500));
    const auto& room = umbraneSegment(script, "room");
    // Each voice starts once the one before has ended; the first at once.
    const bool cues[] = {true, true, false, true, false, false, false, true};
    std::vector<std::string> started;
    std::uint32_t step = 0;
    // The first voice starts although `cue` is true. After that a start needs a false cue: steps
    // 2, 4, 5 and 6 start the other four, while steps 1, 3 and 7 start none.
    for (bool cue : cues) {
        for (const std::string& s : umbraneSounds(room.generate(umbraneContext(step++, 500, cue)))) {
            if (s.rfind(std::to_string(A::startDigital), 0) == 0) started.push_back(s);
        }
    }
    EXPECT_EQ(started, (std::vector<std::string>{umbraneStart(data, 24), umbraneStart(data, 25),
                                                 umbraneStart(data, 26), umbraneStart(data, 27),
                                                 umbraneStart(data, 28)}));
    // The fifth voice has started, but the room goes on until its sound has ended. This is the way
    // out that does not wait for the pan to reach 0.
    EXPECT_FALSE(room.until(umbraneContext(step, 500, true)));
    EXPECT_TRUE(room.until(umbraneContext(step, 500, false)));

    // The tail: with speech it waits for the voice alone; without speech also
    // for 220 ticks since the room began and the typed caption.
    struct Tail {
        std::uint16_t digital;
        std::uint64_t ticks;
        bool cue;
        bool ends;
    };
    // The room began at tick 500, so without speech 719 is 219 ticks in, one short, and 720 ends
    // the tail. The typing loop makes 19 calls, more than the 15 the caption needs, so the caption
    // does not hold these cases back.
    for (const Tail t : {Tail{6, 510, false, true}, Tail{6, 510, true, false}, Tail{0, 719, false, false},
                         Tail{0, 720, false, true}}) {
        const VornCutscene other = umbraneIntro(umbraneIntroData(t.digital));
        umbraneSegment(other, "room setup").onEnter(umbraneContext(0, 500));
        const auto& tail = umbraneSegment(other, "room tail");
        // Type the caption (record 1 from 25: 15 characters to its end) when it shows.
        for (std::uint64_t tick = 502; tick < 540; tick += 2) tail.generate(umbraneContext(0, tick));
        EXPECT_EQ(tail.until(umbraneContext(0, t.ticks, t.cue)), t.ends) << t.digital << " " << t.ticks;
    }
}

TEST(UmbraneIntro, captionGatesFollowDeviceAndLanguage) {
    struct Case {
        std::uint16_t digital;
        bool russian;
        bool periodic;
        std::uint32_t typedFromSeed;  // characters shown by the first advance of record 0
        bool drawsWhenFinished;
        std::uint32_t releaseSeed;
    };
    // Captions are typed when there is no speech or when the texts are Russian, so just the first
    // row has none. A finished caption keeps its emptied box without the Russian texts and loses
    // it with them, and the start position of record 6 depends on the language too.
    const Case cases[] = {
        {6, false, false, 0, false, 0},
        {0, false, true, 9, true, 0},
        {1, false, true, 9, true, 0},
        {6, true, true, 9, false, 1},
        {0, true, true, 9, false, 1},
    };
    for (const Case& c : cases) {
        const VornCutsceneData data = umbraneIntroData(c.digital, c.russian);
        const VornCutscene script = umbraneIntro(data, Path::notSeen, umbraneIntroCaptions(10));
        const auto& voice = umbraneSegment(script, "pyramid voice");
        // Without captions the segment has no periodic hook and an interval of 0; with them the
        // interval is 2 ticks, the pace of one character.
        EXPECT_EQ(bool(voice.periodic), c.periodic) << c.digital << c.russian;
        EXPECT_EQ(voice.interval, c.periodic ? 2u : 0u);
        voice.onEnter(umbraneContext(0, 100));
        EXPECT_EQ(script.observations->captionRecords, std::vector<std::uint32_t>{0});
        // Record 0 starts at position 8: the first advance shows 9 characters,
        // the next wraps to 0 and the caption is finished.
        const auto first = voice.generate(umbraneContext(0, 102, true));
        EXPECT_EQ(umbraneDrawsCaption(data, first), c.typedFromSeed != 0) << c.digital << c.russian;
        if (c.typedFromSeed != 0) {
            EXPECT_EQ(umbraneOf<VornCutscene::Text>(first).back().text,
                      vornDialogFormat(data.captionFormat, {"record 10"}));
        }
        // The tail takes over the caption from the voice segment. At tick 103 it has to wait; the
        // call at 104 wraps the position from 9 to 0, and with the voice over the tail may end.
        const auto& tail = umbraneSegment(script, "pyramid voice tail");
        EXPECT_FALSE(tail.until(umbraneContext(0, 103, true)));
        tail.generate(umbraneContext(0, 104));
        EXPECT_TRUE(tail.until(umbraneContext(0, 104, false))) << c.digital << c.russian;
        const auto finished = tail.generate(umbraneContext(1, 106));
        EXPECT_EQ(umbraneDrawsCaption(data, finished), c.drawsWhenFinished) << c.digital << c.russian;
        if (c.drawsWhenFinished) {
            EXPECT_EQ(umbraneOf<VornCutscene::Text>(finished).back().text, vornDialogFormat(data.captionFormat, {""}));
        }
        // "release background" starts record 6 at position 1 with the Russian texts, else at 0.
        const auto& release = umbraneSegment(script, "release background");
        release.onEnter(umbraneContext(0, 200));
        const auto list = release.generate(umbraneContext(0, 202));
        if (c.digital > 1 && !c.russian) {
            EXPECT_FALSE(umbraneDrawsCaption(data, list));
        } else {
            // From position 1 the first advance shows two characters, "re"; from 0 it shows one,
            // "r".
            const std::string typed = c.releaseSeed == 1 ? "re" : "r";
            EXPECT_EQ(umbraneOf<VornCutscene::Text>(list).back().text, vornDialogFormat(data.captionFormat, {typed}))
                << c.digital << c.russian;
        }
    }
}

TEST(UmbraneIntro, typewriterTypesOneCharacterPerTwoTicksShowingTheLastForty) {
    const VornCutsceneData data = umbraneIntroData(0);
    const auto captions = umbraneIntroCaptions(50);
    const VornCutscene script = umbraneIntro(data, Path::notSeen, captions);
    const auto& release = umbraneSegment(script, "release background");
    release.onEnter(umbraneContext(0, 10));
    // One segment sets the caption and another draws it: "release" types what "release background"
    // started, through the state the script's hooks share.
    const auto& overlay = umbraneSegment(script, "release");
    // Seed 0 without speech: the caption starts two ticks after it was set;
    // until then the box shows the emptied text.
    EXPECT_EQ(umbraneOf<VornCutscene::Text>(overlay.generate(umbraneContext(0, 11))).back().text, "");
    std::uint64_t tick = 12;
    for (std::uint32_t typed = 1; typed <= 45; ++typed, tick += 2) {
        const auto list = overlay.generate(umbraneContext(typed, tick));
        overlay.generate(umbraneContext(typed, tick + 1));  // too early for the next character
        // Up to 40 characters the text starts at 0; at 45 it starts at 5, so the window slides
        // along the record.
        const std::uint32_t from = typed > 40 ? typed - 40 : 0;
        ASSERT_EQ(umbraneOf<VornCutscene::Text>(list).back().text,
                  vornDialogFormat(data.captionFormat, {captions.records[6].substr(from, typed - from)}))
            << typed;
    }
    // The calls on odd ticks logged nothing, so there is one entry per character, from 12 to 12 +
    // 2 * 44 = 100.
    EXPECT_EQ(script.observations->captionTicks.size(), 45u);
    EXPECT_EQ(script.observations->captionTicks.front(), 12u);
    EXPECT_EQ(script.observations->captionTicks.back(), 100u);
}

TEST(UmbraneIntro, captionSeedBeyondTheRecordIsRefusedWhilePlaying) {
    const VornCutsceneData data = umbraneIntroData(6, true);
    struct Case {
        const char* segment;
        std::size_t length;
        const char* message;  // empty: accepted
    };
    // A start position must lie inside the record, so the length has to be greater than the
    // position. "pyramid voice" starts at 8 and is refused with 8 characters but accepted with 9;
    // "room setup" starts at 25 and "queen fizzle" at 1.
    const Case cases[] = {
        {"pyramid voice", 8, "Invalid Umbrane caption seed"},
        {"pyramid voice", 9, ""},
        {"room setup", 25, "Invalid Umbrane caption seed"},
        {"room setup", 26, ""},
        {"queen fizzle", 1, "Invalid Umbrane caption seed"},
        {"queen fizzle", 2, ""},
    };
    for (const Case& c : cases) {
        // The builder itself checks nothing.
        const VornCutscene script = umbraneIntro(data, Path::notSeen, umbraneIntroCaptions(c.length));
        const auto enter = [&] { umbraneSegment(script, c.segment).onEnter(umbraneContext(0)); };
        if (*c.message) {
            EXPECT_EQ(test::messageOf(enter), c.message) << c.segment << " " << c.length;
        } else {
            EXPECT_NO_THROW(enter()) << c.segment << " " << c.length;
        }
    }
    // A missing record fails in the caption records themselves.
    VornCutsceneData::Captions few = umbraneIntroCaptions();
    // Six entries are records 0 to 5, while "release background" asks for record 6.
    few.records.resize(6);
    few.offsets.resize(6);
    const VornCutscene script = umbraneIntro(data, Path::notSeen, few);
    EXPECT_EQ(test::messageOf(
                  [&] { umbraneSegment(script, "release background").onEnter(umbraneContext(0)); }),
              "Invalid cutscene caption record");
}

TEST(UmbraneIntro, ballSceneDrawsFrameZeroWithoutGlowAndWrapsAfterThirtyOne) {
    const VornCutsceneData data = umbraneIntroData(6);
    const VornCutscene script = umbraneIntro(data);
    const auto& names = data.umbrane.names;
    const auto& path = data.umbrane.ballPath;
    const auto& rub = umbraneSegment(script, "ball rub");
    std::vector<Instructions> lists;
    // 33 steps are one more than the cycle of 32 frames, so the last shows the wrap. They are
    // generated in order before any is checked, because the ball frame is a counter kept in the
    // script and not the step number.
    for (std::uint32_t step = 0; step < 33; ++step) lists.push_back(rub.generate(umbraneContext(step)));

    // Compares one ball scene with the tables. The list holds the restored "ball" page and four
    // sprites, with the glow ahead of them when `c` is not 0. The glow's frame is c - 1, so ball
    // frame 31 goes with glow frame 30.
    const auto check = [&](const Instructions& list, std::uint32_t c, bool rubbing) {
        ASSERT_EQ(list.size(), c == 0 ? 5u : 6u) << c;
        EXPECT_EQ(std::get<VornCutscene::Restore>(list[0]).page, "ball");
        auto sprites = umbraneOf<VornCutscene::Sprite>(list);
        if (c != 0) {
            EXPECT_EQ(sprites[0].name, names[30]);
            EXPECT_EQ(sprites[0].frame, c - 1);
            sprites.erase(sprites.begin());
        }
        using S = VornCutscene::Sprite;
        // The last sprite, the hand, cycles through five frames (31 % 5 gives 1). It takes its
        // place from path rows 6 and 7 while rubbing and from rows 4 and 5 at rest.
        const S expected[] = {
            {names[37], 5, path[2][c], path[3][c], 0, 2048},
            {names[37], 6, 149, 184, 0, 0},
            {names[31], std::uint32_t(path[1][c]), 139, path[0][c], 0, 2048},
            {names[37], c % 5, path[rubbing ? 6 : 4][c], path[rubbing ? 7 : 5][c], 0, 2048},
        };
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(sprites[i].name, expected[i].name) << c << " " << i;
            EXPECT_EQ(sprites[i].frame, expected[i].frame) << c << " " << i;
            EXPECT_EQ(sprites[i].x, expected[i].x) << c << " " << i;
            EXPECT_EQ(sprites[i].y, expected[i].y) << c << " " << i;
            EXPECT_EQ(sprites[i].flags, expected[i].flags) << c << " " << i;
        }
    };
    check(lists[0], 0, true);
    check(lists[31], 31, true);
    check(lists[32], 0, true);  // wrapped

    // The resting hand in the other ball scenes; "ball rub" left the frame at 1.
    check(umbraneSegment(script, "Umbr Lord tail").generate(umbraneContext(0)), 1, false);
    // "Vavaru rub" starts its ball again from frame 0.
    const auto& vavaru = umbraneSegment(script, "Vavaru rub");
    // Entering the segment resets the ball counter; without it the scene would go on from where
    // the last one stopped.
    vavaru.onEnter(umbraneContext(0));
    check(vavaru.generate(umbraneContext(0)), 0, true);
}

TEST(UmbraneIntro, queenSpeaksThreeClipsWithRandomFacesThenPlaysHerFaceOnce) {
    const VornCutsceneData data = umbraneIntroData(6);
    const VornCutscene script = umbraneIntro(data);
    // Entering the fizzle sets the caption that "queen" follows. It takes no random draw, which
    // the comparison with a fresh source below depends on.
    umbraneSegment(script, "queen fizzle").onEnter(umbraneContext(0));
    const auto& queen = umbraneSegment(script, "queen");
    // Speech with English: the caption never types, so idle is "no sample plays".
    const bool cues[] = {false, true, true, false, true, false};
    std::vector<std::string> started;
    std::vector<std::uint32_t> faces;
    std::uint32_t step = 0;
    // Clips start at steps 0, 3 and 5, where `cue` is false. Starting the third also begins the
    // face sequence at frame 7, so step 5 takes no random draw and just five are logged.
    for (bool cue : cues) {
        const auto list = queen.generate(umbraneContext(step++, 0, cue));
        for (const auto& s : umbraneSounds(list)) started.push_back(s);
        faces.push_back(umbraneOf<VornCutscene::Sprite>(list).back().frame);
    }
    EXPECT_EQ(started, (std::vector<std::string>{umbraneStart(data, 41), umbraneStart(data, 42),
                                                 umbraneStart(data, 43)}));
    EXPECT_EQ(faces[5], 7u);
    // Eleven more steps play frames 8 to 16 and then stay at 0 while the voice still sounds. The
    // segment ends when the sequence is over and `cue` is false.
    for (std::uint32_t k = 0; k < 11; ++k) {
        faces.push_back(umbraneOf<VornCutscene::Sprite>(queen.generate(umbraneContext(step++, 0, true))).back().frame);
    }
    EXPECT_EQ(std::vector<std::uint32_t>(faces.begin() + 5, faces.end()),
              (std::vector<std::uint32_t>{7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 0, 0}));
    EXPECT_FALSE(queen.until(umbraneContext(step, 0, true)));
    EXPECT_TRUE(queen.until(umbraneContext(step, 0, false)));

    // The five random faces came from the shared source in drawing order.
    VornPresentationRandom random(umbraneIntroClock(), data.ending.randomSeed);
    std::vector<std::uint32_t> draws;
    for (int i = 0; i < 5; ++i) draws.push_back(random.range(0, 5));
    // This holds while no earlier hook in this test draws from the source; such a call added above
    // would shift the queen's numbers.
    EXPECT_EQ(script.observations->queenFrames, draws);
    EXPECT_EQ((std::vector<std::uint32_t>(faces.begin(), faces.begin() + 5)), draws);
}

TEST(UmbraneIntro, fizzlesRunTheirEffectFramesAndVoices) {
    const VornCutsceneData data = umbraneIntroData(6);
    const VornCutscene script = umbraneIntro(data);
    const auto& names = data.umbrane.names;
    struct Case {
        const char* segment;
        std::uint32_t figure;
        std::uint32_t firstFigureStep, lastFigureStep;
        bool forward;
        std::uint32_t voiceStep;  // 11: the voice starts at step 0 when no sample plays
        std::vector<std::string> voice;
    };
    // Forward fizzles bring a figure in: the effect runs from frame 0 to 10 and the figure shows
    // from step 4. Reverse ones run the effect from 10 down to 0 and drop the figure after step 5
    // or 6. Voice step 99 is not reached in 11 steps, so the last row expects silence throughout.
    const Case cases[] = {
        {"queen fizzle", 34, 4, 10, true, 6, {umbraneStart(data, 40), "2:0"}},
        {"Vavaru fizzle", 33, 4, 10, true, 6, {umbraneStart(data, 51)}},
        {"Tolvaren fizzle", 35, 4, 10, true, 5, {umbraneStart(data, 54)}},
        {"Umbr Lord fizzle", 32, 0, 6, false, 0, {umbraneStart(data, 49)}},
        {"Vavaru reverse fizzle", 33, 0, 5, false, 0, {umbraneStart(data, 53)}},
        {"Tolvaren reverse fizzle", 35, 0, 5, false, 99, {}},
    };
    for (const Case& c : cases) {
        const auto& segment = umbraneSegment(script, c.segment);
        EXPECT_EQ(segment.steps, 11u);
        EXPECT_EQ(umbraneSounds(segment.entry), std::vector<std::string>{"2:42"});
        if (segment.onEnter) segment.onEnter(umbraneContext(0));
        for (std::uint32_t step = 0; step < 11; ++step) {
            const auto list = segment.generate(umbraneContext(step));
            auto sprites = umbraneOf<VornCutscene::Sprite>(list);
            const auto effect = std::find_if(sprites.begin(), sprites.end(),
                                             [&](const auto& s) { return s.name == names[36]; });
            ASSERT_NE(effect, sprites.end());
            EXPECT_EQ(effect->frame, c.forward ? step : 10 - step) << c.segment << step;
            const bool figure = std::any_of(sprites.begin(), sprites.end(),
                                            [&](const auto& s) { return s.name == names[c.figure]; });
            EXPECT_EQ(figure, step >= c.firstFigureStep && step <= c.lastFigureStep) << c.segment << step;
            // The whole list of sounds is compared at each step, so a voice that starts twice or
            // an extra command fails. "queen fizzle" gives two at step 6: its sample and the
            // command "2:0".
            const auto sounds = umbraneSounds(list);
            EXPECT_EQ(sounds, step == c.voiceStep ? c.voice : std::vector<std::string>{}) << c.segment << step;
        }
    }
    // The lord figure vanishes with random frames from the shared source.
    EXPECT_EQ(script.observations->lordFrames.size(), 7u);
}

TEST(UmbraneIntro, birdWorldAndTitleScenesFollowTheirTables) {
    VornCutsceneData data = umbraneIntroData(6);
    // Two cues on step 12: the first one in table order acts; 0xCFF3 also on step 80.
    data.umbrane.birdCues[2].step = 12;
    const VornCutscene script = umbraneIntro(data);
    const auto& bird = umbraneSegment(script, "bird");
    const std::pair<std::uint32_t, std::vector<std::string>> birdCues[] = {
        {0, {umbraneStart(data, 65), "2:43"}}, {12, {"2:43"}}, {24, {}}, {36, {umbraneStart(data, 66)}},
        {48, {umbraneStart(data, 67)}}, {60, {umbraneStart(data, 49)}}, {80, {umbraneStart(data, 65), "2:43"}}};
    // Eight steps belong to one bird name: step 36 is bird 36 / 8 + 1 = 5, frame 4. With the moved
    // cue two fall on step 12 and just one acts, while step 24 is silent.
    for (const auto& [step, sounds] : birdCues) {
        const auto list = bird.generate(umbraneContext(step));
        EXPECT_EQ(umbraneSounds(list), sounds) << step;
        const auto sprite = umbraneOf<VornCutscene::Sprite>(list).front();
        EXPECT_EQ(sprite.name, data.umbrane.bird(step / 8 + 1));
        EXPECT_EQ(sprite.frame, step % 8);
    }
    const auto& fall = umbraneSegment(script, "fall");
    EXPECT_EQ(umbraneOf<VornCutscene::Sprite>(fall.generate(umbraneContext(38))).front().name, data.umbrane.drop(4));
    EXPECT_EQ(umbraneSounds(fall.generate(umbraneContext(22))), std::vector<std::string>{umbraneStart(data, 70)});

    const auto& title = umbraneSegment(script, "orb title");
    // The title counts its scale down from 11 at step 0 to 0 at step 11. Both sprites share the
    // scale, which is also the column in the place table: row 0 is the x of the first sprite, rows
    // 1 and 2 the x and y of the second.
    for (const auto& [step, scale] : {std::pair{0u, 11}, {11u, 0}}) {
        const auto sprites = umbraneOf<VornCutscene::Sprite>(title.generate(umbraneContext(step)));
        ASSERT_EQ(sprites.size(), 2u);
        EXPECT_EQ(sprites[0].scale, scale);
        EXPECT_EQ(sprites[1].scale, scale);
        EXPECT_EQ(sprites[0].x, data.umbrane.orbTitle[0][scale]);
        EXPECT_EQ(sprites[1].x, data.umbrane.orbTitle[1][scale]);
        EXPECT_EQ(sprites[1].y, data.umbrane.orbTitle[2][scale]);
    }

    const auto& reveal = umbraneSegment(script, "World reveal");
    // The sample at step 3 starts when nothing is playing and is left out otherwise, while the one
    // at step 17 starts even over another sound.
    EXPECT_EQ(umbraneSounds(reveal.generate(umbraneContext(3))), std::vector<std::string>{umbraneStart(data, 81)});
    EXPECT_TRUE(umbraneSounds(reveal.generate(umbraneContext(3, 0, true))).empty());
    EXPECT_EQ(umbraneSounds(reveal.generate(umbraneContext(17, 0, true))),
              std::vector<std::string>{umbraneStart(data, 80)});
    EXPECT_TRUE(umbraneSounds(reveal.generate(umbraneContext(18))).empty());
    EXPECT_EQ(umbraneOf<VornCutscene::Sprite>(reveal.generate(umbraneContext(27))).front().name, data.umbrane.fire(6));
    const auto& flames = umbraneSegment(script, "World flames 1");
    EXPECT_TRUE(flames.entry.empty());
    EXPECT_EQ(umbraneSounds(flames.generate(umbraneContext(11))), std::vector<std::string>{umbraneStart(data, 71)});
    EXPECT_EQ(umbraneSounds(flames.generate(umbraneContext(3))), std::vector<std::string>{"2:60"});

    // The seen mark is set on entering this segment, not while building, so an intro left earlier
    // does not set it. The generator gives an empty list: the segment has its place in the script
    // without drawing.
    const auto& seen = umbraneSegment(script, "seen point");
    EXPECT_FALSE(script.observations->seen);
    seen.onEnter(umbraneContext(0));
    EXPECT_TRUE(script.observations->seen);
    EXPECT_TRUE(seen.generate(umbraneContext(0)).empty());
}

}  // namespace
}  // namespace kestrin
