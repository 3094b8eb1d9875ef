// Tests of the first-side ending's script, driven hook by hook with made-up
// contexts: its shape, the storm and the vortex with their effects, the
// destruction speech, the throne scroll, the speech segments as the device
// gates them, the parade's poses and samples, and the score digits.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "cutscene_listing.h"
#include "front/cutscene_data.h"
#include "front/cutscene_script.h"
#include "support/data/error_text.h"
#include "support/front/cutscene_exe.h"

namespace kestrin {
namespace {

using HollinEndingLines = std::vector<std::string>;

// The device number decides whether there is speech: the default of 3 has it, and the tests pass 1
// for a device without it.
VornCutsceneData hollinEndingData(std::uint16_t digital = 3) {
    return VornCutsceneData::parse(test::CutsceneExe{}.build(), test::cutsceneCfg(digital));
}

// Every record has 15 characters, "record 100 text" being the first, which the typing test relies
// on for its count. A smaller `count` leaves out the later records, so that a speech can ask for
// one that isn't there.
VornCutsceneData::Captions hollinEndingCaptions(std::size_t count = 12) {
    VornCutsceneData::Captions captions;
    for (std::uint16_t i = 0; i < count; ++i) {
        captions.offsets.push_back(std::uint16_t(i * 16));
        captions.records.push_back("record " + std::to_string(100 + i) + " text");
    }
    return captions;
}

// A constant reading, so any choice the script draws from the clock repeats from run to run.
VornWallClock hollinEndingClock() {
    return VornWallClock::fromSamples([] {
        VornWallClock::Sample sample;
        sample.hundredths = 31;
        sample.civil = {2026, 12, 14, 8, 15, 42};
        return sample;
    });
}

// Some tests pass temporary data and captions and run the hooks after those are gone, so a hook
// that kept a reference to either would dangle.
VornCutscene hollinEndingScript(const VornCutsceneData& data, unsigned score = 1234567890,
                                const VornCutsceneData::Captions& captions = hollinEndingCaptions()) {
    return VornCutscene::hollinEnding(data, captions, hollinEndingClock(), score);
}

// Returns the first segment with the name, as a reference into `script.segments` that holds while
// the script lives and the list isn't changed. An unknown name throws, so a misspelt segment fails
// the test at once.
VornCutscene::Segment& hollinEndingSegment(VornCutscene& script, const std::string& name) {
    for (auto& segment : script.segments) {
        if (segment.name == name) return segment;
    }
    throw std::logic_error("no segment " + name);
}

// `cue` stands for a sample still playing. `segmentTicks` keeps its default, so a test that
// measures the stride sets it on its own.
VornCutscene::Context hollinEndingContext(std::uint32_t step, bool cue = false, std::uint64_t ticks = 0) {
    VornCutscene::Context context;
    context.step = step;
    context.cue = cue;
    context.ticks = ticks;
    return context;
}

// Runs only `generate`, without entering or presenting. The call still moves the script's shared
// state, such as the vortex frame, so the number and order of calls matter to the tests.
HollinEndingLines hollinEndingRun(VornCutscene& script, const std::string& name, std::uint32_t step, bool cue = false) {
    return test::cutsceneListing(hollinEndingSegment(script, name).generate(hollinEndingContext(step, cue)));
}

TEST(HollinEnding, hasItsSegmentsInOrder) {
    const VornCutscene script = hollinEndingScript(hollinEndingData());
    ASSERT_EQ(script.segments.size(), 1037u);
    // `trailingAt` equals the segment count and the trailing list is empty, so nothing is left to
    // run after a chosen segment.
    EXPECT_EQ(script.trailingAt, 1037u);
    EXPECT_TRUE(script.trailing.empty());
    EXPECT_FALSE(script.controlQuit);
    ASSERT_TRUE(script.observations);
    // Spot checks that pin the blocks between them. Each parade actor takes 13 segments, 52 to 64
    // for actor 0, so actor 72 ends at 64 + 72 * 13 = 1000 and the closing scroll follows at 1001.
    const std::pair<std::size_t, const char*> named[] = {
        {0, "ending castle"},           {3, "castle storm"},           {6, "castle destruction 0"},
        {13, "Vavaru voice 1"},         {17, "vortex fade out"},       {22, "ending throne"},
        {24, "king scale 12"},          {36, "king scale 0"},          {37, "king voice 1"},
        {38, "king pause 1"},           {43, "throne fade out"},       {44, "mirror room"},
        {52, "parade 0 idle 0"},        {64, "parade 0 power hold"},   {1000, "parade 72 power hold"},
        {1001, "parade closing scroll"}, {1004, "score heading"},      {1005, "score heading 1"},
        {1023, "score heading 19"},     {1033, "king voice 4"},        {1036, "ending shutdown"}};
    for (const auto& [index, name] : named) EXPECT_EQ(script.segments[index].name, name) << index;
    for (const auto& segment : script.segments) {
        EXPECT_TRUE(segment.immediateAudio) << segment.name;
        EXPECT_NE(segment.input, VornCutscene::Segment::Input::escape) << segment.name;
    }
    // Fades take 128 / rate + 1 steps and never clamp.
    EXPECT_EQ(script.segments[5].steps, 2u);     // pyramid palette, rate 128
    EXPECT_EQ(script.segments[17].steps, 129u);  // vortex fade out, rate 1
    // The last step of each fade must land exactly on its end: 128 - 128 * 1 = 0 going out, and 1
    // * 128 = 128 coming in.
    EXPECT_EQ(test::cutsceneListing(script.segments[17].generate(hollinEndingContext(128))),
              (HollinEndingLines{"restore fade", "level 0"}));
    EXPECT_EQ(test::cutsceneListing(script.segments[5].generate(hollinEndingContext(1))),
              (HollinEndingLines{"restore fade", "level 128"}));
}

// The effect is looked up one step ahead of the picture: step 9 shows frame 9 but sounds entry 10.
// Steps 0 and 39 are silent because entries 1 and 40 hold no effect.
TEST(HollinEnding, castleStormReadsTheEffectOfTheNextStep) {
    const VornCutsceneData data = hollinEndingData();
    VornCutscene script = hollinEndingScript(data);
    const std::string overlay = data.ending.names[0];
    const HollinEndingLines castle{"other", "sprite " + overlay + " 0 0,0", "sprite " + overlay + " 1 160,0"};
    struct Case {
        std::uint32_t step;
        HollinEndingLines expected;
    };
    const Case cases[] = {
        {40, {castle[0], castle[1], castle[2], "audio 2 33"}},  // stormEffects[41]
        {39, castle},
        {9, {castle[0], castle[1], castle[2], "audio 2 34"}},
        {0, castle},
    };
    for (const Case& c : cases) EXPECT_EQ(hollinEndingRun(script, "castle storm", c.step), c.expected) << c.step;
    const auto list = hollinEndingSegment(script, "castle storm").generate(hollinEndingContext(40));
    // The listing prints the compressed frame only as "other", so its name has to be read from the
    // instruction itself.
    EXPECT_EQ(std::get<VornCutscene::Compressed>(list[0]).name, data.ending.castleFrames[40]);
    EXPECT_TRUE(hollinEndingSegment(script, "castle storm").timed);
}

TEST(HollinEnding, theVortexWrapsAndPlaysItsRowsEffects) {
    const VornCutsceneData data = hollinEndingData();
    VornCutscene script = hollinEndingScript(data);
    auto& destruction = hollinEndingSegment(script, "castle destruction 1");
    std::vector<VornCutscene::Instructions> calls;
    // Every call passes step 0, so the frames can advance only through the script's own counter.
    // The cue stays on, which keeps the speech's closing effect out of the lists.
    for (int j = 0; j < 21; ++j) calls.push_back(destruction.generate(hollinEndingContext(0, true)));
    // Row 0: the effect of the position one past the next frame; none at 20.
    struct Case {
        std::uint32_t call;
        std::uint32_t frame;
        const char* effect;
    };
    // Call 0 shows frame 0, the next is 1, and so position 2 is read. Call 18 reaches position 20,
    // past the row, and is silent. After frame 19 the next is 0, so call 19 reads position 1, and
    // call 20 starts the cycle again.
    const Case cases[] = {{0, 0, "audio 2 33"}, {1, 1, "audio 2 34"}, {11, 11, "audio 2 34"}, {12, 12, nullptr},
                          {18, 18, nullptr},     {19, 19, "audio 2 34"}, {20, 0, "audio 2 33"}};
    for (const Case& c : cases) {
        const auto& list = calls[c.call];
        EXPECT_EQ(std::get<VornCutscene::Compressed>(list[0]).name, data.ending.pyramidFrames[c.frame]) << c.call;
        const HollinEndingLines lines = test::cutsceneListing(list);
        if (c.effect) {
            EXPECT_EQ(lines[1], c.effect) << c.call;
        } else {
            // A silent frame has three entries. An effect goes in at index 1, right after the
            // picture.
            EXPECT_EQ(lines.size(), 3u) << c.call;
        }
    }

    // Rows 1 to 3 use the position of the next frame: after frame 19, position 0.
    VornCutscene fresh = hollinEndingScript(data);
    // Nineteen pyramid calls use up frames 0 to 18, so the next segment must begin at 19. This
    // shows that the segments share one frame counter.
    for (int i = 0; i < 19; ++i) hollinEndingRun(fresh, "ending pyramid", 0);
    const auto appears = hollinEndingSegment(fresh, "Vavaru appears").generate(hollinEndingContext(0));
    EXPECT_EQ(std::get<VornCutscene::Compressed>(appears[0]).name, data.ending.pyramidFrames[19]);
    EXPECT_EQ(test::cutsceneListing(appears[1]), "audio 2 33");
    // The pyramid itself never plays an effect.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(hollinEndingRun(fresh, "ending pyramid", 0).size(), 3u);
}

TEST(HollinEnding, theDestructionSpeechClosesWithAnEffectOnceItEnds) {
    test::CutsceneExe exe;
    exe.effectTracks = {};  // a silent vortex, so only the closing effect sounds
    const VornCutsceneData data = VornCutsceneData::parse(exe.build(), test::cutsceneCfg(3));
    VornCutscene script = hollinEndingScript(data);
    const std::string speech = "audio 4 " + data.ending.names[4];
    // Step 6 starts the speech in segment 0 only. This call comes first, while no speech has
    // begun, so neither the speech nor its closing effect may appear.
    EXPECT_EQ(hollinEndingRun(script, "castle destruction 1", 6).size(), 3u);
    EXPECT_EQ(hollinEndingRun(script, "castle destruction 0", 6)[1], speech);
    // While the sample plays nothing closes it; the first quiet step does, once.
    EXPECT_EQ(hollinEndingRun(script, "castle destruction 1", 0, true).size(), 3u);
    // The speech began in segment 0 and is closed here in segment 2, so the wait for its end is
    // carried across segments. The next quiet step must not repeat the effect.
    EXPECT_EQ(hollinEndingRun(script, "castle destruction 2", 0, false)[1], "audio 2 34");
    EXPECT_EQ(hollinEndingRun(script, "castle destruction 2", 1, false).size(), 3u);
}

TEST(HollinEnding, theThroneScrollsByTheMeasuredStrideAndStopsTheSecondFigure) {
    const VornCutsceneData data = hollinEndingData();
    VornCutscene script = hollinEndingScript(data);
    auto& throne = hollinEndingSegment(script, "ending throne");
    EXPECT_EQ(throne.fadeStep, 4u);
    EXPECT_EQ(throne.fadeStart, 1u);
    VornCutscene::Context first = hollinEndingContext(0);
    // The five ticks reach the script through `onPresented`, which takes the stride from the first
    // frame shown.
    first.segmentTicks = 5;
    throne.generate(first);
    throne.onPresented(first);
    EXPECT_EQ(script.observations->stride, 5u);
    std::uint32_t step = 1;
    // `until` is asked before the frame is made, so the step that would scroll to 320 ends the
    // loop undrawn. With a stride of 5 that leaves frames 0 to 63 and a last scroll of 315.
    while (!throne.until(hollinEndingContext(step))) {
        throne.generate(hollinEndingContext(step));
        throne.onPresented(hollinEndingContext(step));
        ++step;
    }
    const auto& scrolls = script.observations->throneScrolls;
    ASSERT_EQ(scrolls.size(), 64u);
    EXPECT_EQ(scrolls[1], 5u);
    EXPECT_EQ(scrolls.back(), 315u);
    // The second figure appears past 250 columns: 13 moves of 10 from 320.
    const auto hold = hollinEndingRun(script, "throne final hold", 0);
    EXPECT_EQ(hold[1], "sprite " + data.ending.names[18] + " 0 190,68 f2048");
    // More frames never take it past 181; the first figure has no bound.
    for (int i = 0; i < 5; ++i) throne.onPresented(hollinEndingContext(step));
    EXPECT_EQ(hollinEndingRun(script, "throne final hold", 0)[1], "sprite " + data.ending.names[18] + " 0 181,68 f2048");
    // The loop presented 64 frames and the extra calls 5, so the first figure has moved 69 times
    // and stands at 117 - 690 = -573, far off the left edge. The scroll itself stands at 320.
    const auto last = hollinEndingRun(script, "ending throne", step);
    EXPECT_EQ(last[0], "hmerge throne0 throne1 320");
    EXPECT_EQ(last[1], "sprite " + data.ending.names[17] + " 0 " + std::to_string(117 - 10 * 69) + ",68 f2048");
}

// A segment that the device doesn't need stays in the list with an empty `generate`, so its name
// can still be found. With speech, each line lasts as long as its sample; without it, the typed
// caption sets the length and the follow-up segments drop out.
TEST(HollinEnding, speechSegmentsFollowTheDeviceAndTheCaptionRecords) {
    {
        VornCutscene script = hollinEndingScript(hollinEndingData(3));
        for (const char* name : {"Vavaru voice 2", "Vavaru voice 3", "king voice 2", "king pause 3"}) {
            EXPECT_TRUE(hollinEndingSegment(script, name).generate) << name;
        }
        // Speech without Russian texts: no caption, the sample's end ends it.
        auto& voice = hollinEndingSegment(script, "Vavaru voice 1");
        voice.onEnter(hollinEndingContext(0));
        EXPECT_TRUE(script.observations->captionRecords.empty());
        for (const auto& line : test::cutsceneListing(voice.generate(hollinEndingContext(0, true, 10)))) {
            // `rfind` from position 0 can match only at the start, so this rejects lines that
            // begin with "text " and no others.
            EXPECT_NE(line.rfind("text ", 0), 0u) << line;
        }
        EXPECT_FALSE(voice.until(hollinEndingContext(0, true)));
        EXPECT_TRUE(voice.until(hollinEndingContext(0, false)));
    }
    VornCutscene script = hollinEndingScript(hollinEndingData(1));
    for (const char* name : {"Vavaru voice 2", "Vavaru voice 3", "king voice 2", "king voice 3", "king pause 2",
                             "king pause 3"}) {
        EXPECT_FALSE(hollinEndingSegment(script, name).generate) << name;
    }
    EXPECT_TRUE(hollinEndingSegment(script, "king pause 1").generate);
    // Without speech the caption is typed and ends the segment once wrapped.
    auto& voice = hollinEndingSegment(script, "king voice 1");
    // Entering starts the typing clock at tick 100, so it must come before the first `generate`.
    voice.onEnter(hollinEndingContext(0, false, 100));
    EXPECT_EQ(script.observations->captionRecords, std::vector<std::uint32_t>{10});
    const std::string record = hollinEndingCaptions().records[10];
    std::uint64_t ticks = 100;
    std::size_t advances = 0;
    // Each pass adds two ticks, enough for one character. The limit of 100 stops the loop should
    // the caption never wrap.
    while (!voice.until(hollinEndingContext(0)) && advances < 100) {
        ticks += 2;
        voice.generate(hollinEndingContext(0, false, ticks));
        ++advances;
    }
    // Typing starts at position 1: the caption wraps to 0 on advance L - 1.
    EXPECT_EQ(advances, record.size() - 1);
    EXPECT_EQ(script.observations->kingFrames.size(), advances);

    // A bad record fails when the hook runs, not while building.
    VornCutscene few = hollinEndingScript(hollinEndingData(1), 0, hollinEndingCaptions(9));
    EXPECT_NO_THROW(hollinEndingSegment(few, "Vavaru voice 1").onEnter(hollinEndingContext(0)));
    EXPECT_EQ(test::messageOf([&] { hollinEndingSegment(few, "king voice 1").onEnter(hollinEndingContext(0)); }),
              "Invalid cutscene caption record");
}

TEST(HollinEnding, paradeActorsBobPlayTheirSamplesAndPickAStageSample) {
    const VornCutsceneData data = hollinEndingData();
    VornCutscene script = hollinEndingScript(data);
    const auto& first = data.ending.actors[0];
    // The first record byte decides whether an actor bobs. The positions below hold only for an
    // actor that does, so the test stops here if the data changes.
    ASSERT_NE(first.record[0], 0);
    auto& idle = hollinEndingSegment(script, "parade 0 idle 0");
    EXPECT_EQ(idle.tickLimit, 1u);
    EXPECT_EQ(idle.reset, VornCutscene::Segment::Reset::segmentStart);
    EXPECT_EQ(test::cutsceneListing(idle.entry),
              (HollinEndingLines{"prepare " + first.spriteA, "prepare " + first.spriteB, "audio 5 0",
                                 "audio 3 " + first.sample}));
    idle.onEnter(hollinEndingContext(0));
    EXPECT_EQ(script.observations->paradeSlots, std::vector<std::uint32_t>{first.slot});

    // The bob state moves on before the pose is drawn, so the first pose uses the state after the
    // start, wrapped at 8: a start of 7 would give 0.
    const std::uint32_t bob = (data.ending.startState + 1) % 8;
    const HollinEndingLines pose = hollinEndingRun(script, "parade 0 idle 0", 0);
    EXPECT_EQ(pose[0], "other");  // the sky rotation
    EXPECT_EQ(pose[2], "sprite " + first.spriteA + " 0 " + std::to_string(31 + data.ending.paradeA[bob]) + "," +
                           std::to_string(10 + data.ending.paradeB[bob]));
    EXPECT_EQ(pose.size(), 6u);
    EXPECT_EQ(script.observations->skyOffsets, std::vector<std::uint32_t>{0});
    // The sample named on entry of the first idle segment is named again here with another audio
    // kind, at the attack's second pose.
    EXPECT_EQ(test::cutsceneListing(hollinEndingSegment(script, "parade 0 attack 2").entry),
              HollinEndingLines{"audio 4 " + first.sample});
    EXPECT_EQ(hollinEndingSegment(script, "parade 0 attack hold").tickLimit, 15u);

    // An actor whose first record byte is 0 stays at 31, 10.
    const auto still = std::find_if(data.ending.actors.begin(), data.ending.actors.end(),
                                    [](const auto& actor) { return actor.record[0] == 0; });
    ASSERT_NE(still, data.ending.actors.end());
    // The actor's index in the table is also its number in the segment names.
    const std::string prefix = "parade " + std::to_string(still - data.ending.actors.begin()) + " ";
    EXPECT_EQ(hollinEndingRun(script, prefix + "attack 1", 0)[2], "sprite " + still->spriteB + " 1 31,10");

    auto& power = hollinEndingSegment(script, "parade 0 power hold");
    EXPECT_EQ(power.tickLimit, 7u);
    // Entering picks the stage sample, so it has to run before the step that names it.
    power.onEnter(hollinEndingContext(0));
    const HollinEndingLines sound = test::cutsceneListing(power.generate(hollinEndingContext(0)));
    ASSERT_GE(sound.size(), 3u);
    EXPECT_EQ(sound[0], "audio 5 0");
    // The test doesn't foretell which sample is picked. It cuts the name out of the line, checks
    // that it is one of the stage names, and then that both audio lines use the same one.
    const std::string stage = sound[1].substr(std::string("audio 3 ").size());
    EXPECT_NE(std::find(data.ending.stageNames.begin(), data.ending.stageNames.end(), stage),
              data.ending.stageNames.end());
    EXPECT_EQ(sound[2], "audio 4 " + stage);
    // The sounds belong to step 0 alone; from step 1 the list opens with the picture, so a held
    // pose doesn't restart its sample.
    EXPECT_EQ(test::cutsceneListing(power.generate(hollinEndingContext(1)))[0], "other");
}

TEST(HollinEnding, scoreDigitsSettleFromTheRight) {
    const VornCutsceneData data = hollinEndingData();
    VornCutscene script = hollinEndingScript(data, 1234567890);
    auto& settling = hollinEndingSegment(script, "score settling digits");
    // Step 0 settles only place 9, whose digit 0 is frame 20. Each later step settles one more
    // place to the left, so place 0 is fixed at step 9.
    settling.generate(hollinEndingContext(0));
    EXPECT_EQ(script.observations->settleStarts, std::vector<std::uint32_t>{9});
    EXPECT_EQ(script.observations->digitRows.back()[9], 20u);
    for (std::uint32_t step = 1; step < 10; ++step) settling.generate(hollinEndingContext(step));
    const std::array<std::uint32_t, 10> settled{21, 22, 23, 24, 25, 26, 27, 28, 29, 20};
    EXPECT_EQ(script.observations->digitRows.back(), settled);
    EXPECT_EQ(script.observations->settleStarts.back(), 0u);

    // The digits follow four other entries, hence 14 in all. They fall one row a step from row 73,
    // so step 37 puts them at 110, and they keep their settled frames.
    const HollinEndingLines down = hollinEndingRun(script, "score downward", 37);
    ASSERT_EQ(down.size(), 14u);
    for (std::size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(down[4 + i], "sprite " + data.ending.names[12] + " " + std::to_string(settled[i]) + " " +
                                   std::to_string(64 + 19 * i) + ",110");
    }
    // Random digits are frames 20 to 29.
    hollinEndingRun(script, "score random digits", 0);
    for (const std::uint32_t digit : script.observations->digitRows.back()) {
        EXPECT_GE(digit, 20u);
        EXPECT_LE(digit, 29u);
    }
    EXPECT_EQ(hollinEndingSegment(script, "score page 1").input, VornCutscene::Segment::Input::keyEnds);
    // The text must be the last entry, so that nothing drawn on the page covers it.
    EXPECT_EQ(hollinEndingRun(script, "score page 2", 0).back(), "text " + data.ending.textB);
}

}  // namespace
}  // namespace kestrin
