// Tests of the first-side intro's script, driven hook by hook with made-up
// contexts: its shape, the logo cues, the descents' stride, the tower scales,
// and the caption typewriter as each device and language gates it.
#include <gtest/gtest.h>

#include <stdexcept>

#include "front/cutscene_data.h"
#include "front/cutscene_script.h"
#include "support/front/cutscene_exe.h"
#include "ui/dialog_format.h"

namespace kestrin {
namespace {

using Context = VornCutscene::Context;
using Instructions = VornCutscene::Instructions;

// `digital` picks the sound device and `russian` lays the Russian texts over the parsed data.
// Together they decide between typed captions, speech, or both.
VornCutsceneData hollinIntroData(std::uint16_t digital, bool russian = false) {
    VornCutsceneData data = VornCutsceneData::parse(test::CutsceneExe{}.build(), test::cutsceneCfg(digital));
    if (russian) data.applyRussianText(test::RussianCutsceneExe{}.build());
    return data;
}

// The segment comes back const, yet its hooks still move the script's state, because that state is
// kept outside the segment. Tests that share a script therefore depend on the order of their
// calls. An unknown name throws.
const VornCutscene::Segment& hollinSegment(const VornCutscene& script, const std::string& name) {
    for (const auto& segment : script.segments) {
        if (segment.name == name) return segment;
    }
    throw std::logic_error("no segment " + name);
}

// `ticks` comes before `segmentTicks`, and both are plain numbers, so a swap would compile. The
// stride tests pass 0 for the first and the lateness for the second.
Context hollinContext(std::uint32_t step, std::uint64_t ticks = 0, std::uint64_t segmentTicks = 0, bool cue = false) {
    Context context;
    context.step = step;
    context.ticks = ticks;
    context.segmentTicks = segmentTicks;
    context.cue = cue;
    return context;
}

// Keeps the audio entries in list order and skips the rest, so tests can compare cues without
// knowing how many pictures lie between them.
std::vector<VornCutscene::Audio> hollinAudioOf(const Instructions& list) {
    std::vector<VornCutscene::Audio> audio;
    for (const auto& instruction : list) {
        if (const auto* a = std::get_if<VornCutscene::Audio>(&instruction)) audio.push_back(*a);
    }
    return audio;
}

// The same for sprites. The order is the drawing order, so `back()` is the topmost sprite.
std::vector<VornCutscene::Sprite> hollinSpritesOf(const Instructions& list) {
    std::vector<VornCutscene::Sprite> sprites;
    for (const auto& instruction : list) {
        if (const auto* s = std::get_if<VornCutscene::Sprite>(&instruction)) sprites.push_back(*s);
    }
    return sprites;
}

TEST(HollinIntro, hasItsSegmentsInOrderWithTheTrailingMixer) {
    const VornCutscene script = VornCutscene::hollin(hollinIntroData(6), "A caption");
    ASSERT_EQ(script.segments.size(), 48u);
    // The trailing mixer call is tied to index 46, the closing scroll, and not to the end of the
    // list, which still has "black" after it.
    EXPECT_EQ(script.trailingAt, 46u);
    ASSERT_EQ(script.trailing.size(), 1u);
    const auto mixer = std::get<VornCutscene::Audio>(script.trailing[0]);
    EXPECT_EQ(mixer.kind, VornCutscene::Audio::mixer);
    EXPECT_EQ(mixer.value, 95u);
    EXPECT_FALSE(script.controlQuit);
    ASSERT_TRUE(script.observations);

    // Narration scene n sits at 32 + n, which later tests use to reach the scenes by index. The
    // tower scales count down, so scale s sits at 27 - s.
    const std::pair<std::size_t, const char*> names[] = {
        {0, "logo background"}, {2, "TLQ logo"},      {3, "logo final hold"}, {9, "stars descent"},
        {11, "lake flight"},    {12, "tower scale 15"}, {27, "tower scale 0"},  {28, "vavura"},
        {30, "opening scroll"}, {32, "narration 0"},  {45, "narration 13"},   {46, "closing scroll"},
        {47, "black"}};
    for (const auto& [index, name] : names) EXPECT_EQ(script.segments[index].name, name) << index;

    const auto& hold = script.segments[3];
    EXPECT_EQ(hold.delay, 30u);
    EXPECT_EQ(hold.reset, VornCutscene::Segment::Reset::eachShown);
    EXPECT_TRUE(hold.lateInput);
    EXPECT_EQ(script.segments[4].steps, 17u);   // fade out, level step 8
    EXPECT_EQ(script.segments[6].steps, 33u);   // fade in, level step 4
    EXPECT_EQ(script.segments[1].steps, 2u);    // levels 0 and 128
    EXPECT_EQ(script.segments[47].input, VornCutscene::Segment::Input::none);

    // An empty caption is refused while the script is built, not when the narration runs.
    EXPECT_THROW(VornCutscene::hollin(hollinIntroData(6), ""), std::invalid_argument);
}

TEST(HollinIntro, fadesRunTheirLevels) {
    const VornCutscene script = VornCutscene::hollin(hollinIntroData(6), "A caption");
    const auto& out = hollinSegment(script, "QMV fade out");
    const auto first = out.generate(hollinContext(0));
    // Each step first restores the page stored on entry and then sets a level, so no step builds
    // on the faded result of the one before.
    EXPECT_EQ(std::get<VornCutscene::Restore>(first[0]).page, "fade");
    EXPECT_EQ(std::get<VornCutscene::Level>(first[1]).level, 128u);
    // Going out, the level is 128 - 8 * step and reaches 0 at step 16. Coming in it is 4 * step,
    // so step 5 gives 20.
    EXPECT_EQ(std::get<VornCutscene::Level>(out.generate(hollinContext(16))[1]).level, 0u);
    EXPECT_EQ(std::get<VornCutscene::Store>(out.entry.back()).page, "fade");
    const auto& in = hollinSegment(script, "QMV fade in");
    EXPECT_EQ(std::get<VornCutscene::Level>(in.generate(hollinContext(5))[1]).level, 20u);
}

TEST(HollinIntro, logoCuesSoundAtTheirSteps) {
    const VornCutsceneData data = hollinIntroData(6);
    const VornCutscene script = VornCutscene::hollin(data, "A caption");
    const auto& logo = hollinSegment(script, "TLQ logo");
    using A = VornCutscene::Audio;
    struct Cue {
        std::uint32_t step;
        std::vector<std::pair<std::uint32_t, std::string>> audio;  // kind, name or value
    };
    // Step 36 is listed as silent to show that the first cue doesn't come early. Step 66 has two
    // cues, and their order is compared as well.
    const Cue cues[] = {
        {36, {}},
        {37, {{A::effect, "0"}}},
        {52, {{A::effect, "3"}}},
        {53, {{A::startDigital, data.hollinNames[6]}}},
        {60, {{A::effect, "3"}}},
        {64, {{A::effect, "2"}}},
        {66, {{A::effect, "52"}, {A::startDigital, data.hollinNames[7]}}},
    };
    for (const Cue& cue : cues) {
        std::vector<std::pair<std::uint32_t, std::string>> got;
        for (const A& a : hollinAudioOf(logo.generate(hollinContext(cue.step)))) {
            // An effect is known by its number and a sample by its name, so both are turned into
            // text to fit one table.
            got.emplace_back(a.kind, a.kind == A::effect ? std::to_string(a.value) : a.name);
        }
        EXPECT_EQ(got, cue.audio) << cue.step;
    }
    // Frames 0..64 of the first sprite, then the second from its frame 0.
    const auto at64 = hollinSpritesOf(logo.generate(hollinContext(64)));
    const auto at65 = hollinSpritesOf(logo.generate(hollinContext(65)));
    EXPECT_EQ(at64[0].name, data.hollinNames[4]);
    EXPECT_EQ(at64[0].frame, 64u);
    EXPECT_EQ(at65[0].name, data.hollinNames[5]);
    EXPECT_EQ(at65[0].frame, 0u);
}

TEST(HollinIntro, starsDescentTakesItsStrideFromTheFirstFrame) {
    const VornCutsceneData data = hollinIntroData(6);
    const VornCutscene script = VornCutscene::hollin(data, "A caption");
    const auto& stars = hollinSegment(script, "stars descent");
    std::uint32_t frames = 0;
    for (std::uint32_t step = 0;; ++step) {
        stars.generate(hollinContext(step));
        // Only step 0 reports 3 ticks and the later ones report 1. The stride must stay 3, which
        // shows that it is measured once.
        stars.onPresented(hollinContext(step, 0, step == 0 ? 3 : 1));
        ++frames;
        if (stars.until(hollinContext(step))) break;
        ASSERT_LT(frames, 300u);
    }
    // Offsets 0, 3, ... 198 make 67 frames; one more stride would give 201, past 200.
    EXPECT_EQ(frames, 67u);
    EXPECT_EQ(script.observations->stride, 3u);
    ASSERT_EQ(script.observations->starsOffsets.size(), 67u);
    EXPECT_EQ(script.observations->starsOffsets[1], 3u);
    EXPECT_EQ(script.observations->starsOffsets.back(), 198u);

    // The lake descent starts afresh at the same stride, its offset capped at 200.
    const auto& lake = hollinSegment(script, "lake descent");
    std::uint32_t lakeFrames = 0;
    // The answer of `until` is ignored at step 0, because the first `generate` is what starts the
    // offset afresh. The lake is never presented here, so its stride can come only from the stars.
    for (std::uint32_t step = 0; !lake.until(hollinContext(step)) || step == 0; ++step) {
        const auto list = lake.generate(hollinContext(step));
        ++lakeFrames;
        EXPECT_EQ(hollinSpritesOf(list).back().name, data.hollinNames[13]);
        ASSERT_LT(lakeFrames, 300u);
    }
    EXPECT_EQ(script.observations->lakeOffsets.front(), 3u);
    // The lake begins at 3 and not at 0, so its frame 67 would be at 201 and is held at 200. That
    // gives it as many frames as the stars.
    EXPECT_EQ(script.observations->lakeOffsets.back(), 200u);
    EXPECT_EQ(lakeFrames, 67u);
}

TEST(HollinIntro, towerScalesDrawBothHalvesOverTheFlight) {
    const VornCutsceneData data = hollinIntroData(6);
    const VornCutscene script = VornCutscene::hollin(data, "A caption");
    // Both ends of the range and one scale between. The flight picture comes first and the two
    // halves lie over it, placed by the tables at index s and sharing one row table.
    for (std::uint32_t s : {15u, 7u, 0u}) {
        const auto& segment = hollinSegment(script, "tower scale " + std::to_string(s));
        EXPECT_EQ(segment.tickLimit, 1u);
        const auto sprites = hollinSpritesOf(segment.generate(hollinContext(0)));
        ASSERT_EQ(sprites.size(), 3u);
        EXPECT_EQ(sprites[0].name, data.hollinNames[16]);
        EXPECT_EQ(sprites[0].flags, 2048u);
        EXPECT_EQ(sprites[1].x, data.pairFirst[s]);
        EXPECT_EQ(sprites[2].x, data.pairSecond[s]);
        EXPECT_EQ(sprites[2].y, data.pairCommon[s]);
        EXPECT_EQ(sprites[1].scale, std::int32_t(s));
        EXPECT_EQ(sprites[2].frame, 1u);
    }
    // The flight animation carries on across segments, wrapping after frame 42.
    const auto& flight = hollinSegment(script, "lake flight");
    std::uint32_t last = 0;
    // The tower scales used frames 0 to 2. Of these 43 calls, 40 draw frames 3 to 42 and the last
    // three wrap to 0, 1 and 2.
    for (std::uint32_t i = 0; i < 43; ++i) last = hollinSpritesOf(flight.generate(hollinContext(i)))[0].frame;
    EXPECT_EQ(last, 2u);  // three frames were drawn by the tower scales above
}

// One character per at least two ticks; a caption of length L wraps to 0 after L - 1.
TEST(HollinIntro, typesTheCaptionWithoutSpeechAndEndsWhenItWraps) {
    const VornCutsceneData data = hollinIntroData(1);
    const VornCutscene script = VornCutscene::hollin(data, "abcd");
    // Without speech one caption covers the whole narration, so scene 0 does all the typing and
    // the other 13 scenes have an empty `generate`.
    for (std::uint32_t scene = 1; scene < 14; ++scene) {
        EXPECT_FALSE(script.segments[32 + scene].generate) << scene;
    }
    const auto& scene0 = script.segments[32];
    // Entering at tick 100 shows one character at once and starts the wait for the next.
    scene0.onEnter(hollinContext(0, 100));
    struct Step {
        std::uint64_t ticks;
        std::uint32_t shown;  // characters
        bool ends;
    };
    // Tick 101 is too early, and 102 adds a character. Tick 103 is one tick later and adds none.
    // At 105 three ticks have passed, but still only one character is added. At 107 the count
    // wraps to 0 and the scene ends.
    const Step steps[] = {{100, 1, false}, {101, 1, false}, {102, 2, false}, {103, 2, false},
                          {105, 3, false}, {107, 0, true}};
    std::uint32_t step = 0;
    for (const Step& s : steps) {
        // The step is raised here, so `until` below is asked about the step that follows the frame
        // just made.
        const auto list = scene0.generate(hollinContext(step++, s.ticks));
        const auto sprites = hollinSpritesOf(list);
        EXPECT_EQ(sprites.back().name, data.hollinNames[25]) << s.ticks;
        EXPECT_EQ(sprites.back().x, 36);
        EXPECT_EQ(sprites.back().y, 189);
        EXPECT_EQ(script.observations->captionLengths.back(), s.shown) << s.ticks;
        EXPECT_EQ(scene0.until(hollinContext(step, s.ticks)), s.ends) << s.ticks;
        if (s.ticks == 105) {
            EXPECT_EQ(std::get<VornCutscene::Text>(list.back()).text,
                      vornDialogFormat(data.captionFormat, {"abc"}));
        }
    }
    // Only ticks that moved the caption are recorded, so 100, 101 and 103 are absent.
    EXPECT_EQ(script.observations->captionTicks, (std::vector<std::uint64_t>{102, 105, 107}));
}

TEST(HollinIntro, showsAtMostTheLastFortyCharacters) {
    const VornCutsceneData data = hollinIntroData(0);
    std::string caption;
    // Letters repeat only after 26 places, so a window shifted by a character or two would give a
    // different text.
    for (int i = 0; i < 50; ++i) caption += char('A' + i % 26);
    const VornCutscene script = VornCutscene::hollin(data, caption);
    const auto& scene0 = script.segments[32];
    scene0.onEnter(hollinContext(0, 0));
    Instructions list;
    // Ticks run 0, 2, ... 88. The caption has 50 characters and would wrap after 49 advances, so
    // after 44 it is still typing. The window starts at 45 - 40 = 5.
    for (std::uint32_t step = 0; step < 45; ++step) list = scene0.generate(hollinContext(step, 2 * step));
    // 44 advances: 45 characters typed, the last 40 shown.
    EXPECT_EQ(std::get<VornCutscene::Text>(list.back()).text,
              vornDialogFormat(data.captionFormat, {caption.substr(5, 40)}));
    EXPECT_EQ(script.observations->captionLengths.back(), 40u);
}

TEST(HollinIntro, captionGatesFollowDeviceAndLanguage) {
    struct Case {
        std::uint16_t digital;
        bool russian;
        bool drawsCaption;
        bool scenesKept;
        bool endsOnSampleAlone;  // scenes 0..12
    };
    // Devices 0 and 1 have only the caption, and device 2 only speech. With Russian texts the
    // caption is drawn beside the speech scenes, and it no longer holds a scene open, even on
    // device 0.
    const Case cases[] = {
        {0, false, true, false, false},
        {1, false, true, false, false},
        {2, false, false, true, false},
        {6, true, true, true, true},
        {0, true, true, true, true},
    };
    for (const Case& c : cases) {
        const VornCutsceneData data = hollinIntroData(c.digital, c.russian);
        const VornCutscene script = VornCutscene::hollin(data, "abcdef");
        const auto& scene0 = script.segments[32];
        scene0.onEnter(hollinContext(0, 0));
        const auto sprites = hollinSpritesOf(scene0.generate(hollinContext(0, 0)));
        EXPECT_EQ(sprites.back().name == data.hollinNames[25], c.drawsCaption) << c.digital << c.russian;
        // Index 40 is scene 8 and stands for the scenes that are dropped when there is no speech.
        EXPECT_EQ(bool(script.segments[40].generate), c.scenesKept) << c.digital << c.russian;
        // Caption still typing, no sample: ends only where the sample alone decides.
        EXPECT_EQ(script.segments[33].until(hollinContext(1, 0)), c.endsOnSampleAlone || !c.drawsCaption)
            << c.digital << c.russian;
        // The last scene must stay in every case while its sample still plays.
        EXPECT_FALSE(script.segments[45].until(hollinContext(1, 0, 0, true)));
    }
}

TEST(HollinIntro, talkingScenesMoveTheMouthOnTheirTable) {
    const VornCutsceneData data = hollinIntroData(6);
    const VornCutscene script = VornCutscene::hollin(data, "abc");
    const std::uint32_t talkingBits = 0xCCEB;
    for (std::uint32_t scene = 0; scene < 14; ++scene) {
        const auto& segment = script.segments[32 + scene];
        // Bit n of the mask stands for scene n: bit 3 is set, so scene 3 talks, while bit 2 is
        // clear and scene 2 keeps its mouth at frame 0 without a delay.
        const bool talks = (talkingBits >> scene) & 1;
        const std::uint32_t row = data.speechTalkRows[scene];
        // Step 0 resets the mouth carried over from the scene before.
        segment.generate(hollinContext(0));
        EXPECT_EQ(segment.delayFor(hollinContext(0)), talks ? data.talkDelays[row][0] : 0u) << scene;
        // Presenting moves the mouth on: step 1 then shows the frame of table entry 0, while the
        // delay already comes from entry 1.
        segment.onPresented(hollinContext(0));
        const auto mouth = hollinSpritesOf(segment.generate(hollinContext(1)));
        // The mouth is found by name, so the test doesn't depend on its place among the scene's
        // sprites.
        const auto it = std::find_if(mouth.begin(), mouth.end(),
                                     [&](const auto& s) { return s.name == data.hollinNames[23]; });
        ASSERT_NE(it, mouth.end());
        EXPECT_EQ(it->frame, talks ? std::uint32_t(data.talkFrames[row][0]) : 0u) << scene;
        if (talks) {
            EXPECT_EQ(segment.delayFor(hollinContext(1)), data.talkDelays[row][1]) << scene;
        }
    }
}

}  // namespace
}  // namespace kestrin
