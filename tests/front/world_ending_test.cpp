// Tests of the world ending's script, driven hook by hook with made-up
// contexts: its shape and timing, the fields its helpers set, the frames of
// the scenes that follow a rule (crowd, CD scenes, Cube, table, collectors,
// globe), the captions, and where a missing resource or a bad score text
// fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "cutscene_listing.h"
#include "front/cutscene_data.h"
#include "front/cutscene_script.h"
#include "support/data/error_text.h"
#include "support/front/cutscene_exe.h"
#include "ui/dialog_format.h"

namespace kestrin {
namespace {

using Context = VornCutscene::Context;
using Input = VornCutscene::Segment::Input;
using Reset = VornCutscene::Segment::Reset;
using Lines = std::vector<std::string>;

// The default argument builds the unchanged fixture executable. A test that needs a renamed
// resource edits its own CutsceneExe and passes it in, so tests share no fixture state.
VornCutsceneData worldEndingData(const test::CutsceneExe& exe = test::CutsceneExe{}) {
    return VornCutsceneData::parse(exe.build(), test::cutsceneCfg(3));
}

// Returns the first segment with that name, as a reference into the script, so the script has to
// outlive the result. An unknown name throws instead of returning a dangling reference; the test
// then fails with the name in its message, which is what a renamed segment looks like here.
const VornCutscene::Segment& worldEndingSegment(const VornCutscene& script, const std::string& name) {
    for (const auto& segment : script.segments) {
        if (segment.name == name) return segment;
    }
    throw std::logic_error("no segment " + name);
}

// Sets the step and the cue and leaves the other fields at their defaults. The song wait test sets
// secondCue on the result itself.
Context worldEndingContext(std::uint32_t step, bool cue = false) {
    Context context;
    context.step = step;
    context.cue = cue;
    return context;
}

// Calls the generator for one step without running the steps before it. A generator that relied on
// an earlier call having been made would give a different listing here than in playback.
Lines worldEndingStep(const VornCutscene& script, const std::string& name, std::uint32_t step, bool cue = false) {
    return test::cutsceneListing(worldEndingSegment(script, name).generate(worldEndingContext(step, cue)));
}

// The four lines that one sample adds to a frame: switch to the archive that holds it, two audio
// commands with its name, then back to archive 7. The switch is listed even when the sample is
// already in archive 7, so "cast.voc" gives "archive 7" at both ends.
Lines worldEndingSound(const std::string& name, int archive) {
    return {"archive " + std::to_string(archive), "audio 3 " + name, "audio 4 " + name, "archive 7"};
}

// Takes the first list by value and appends to that copy, so calls can be nested to build a frame
// in order. The order matters because listings are compared line by line: samples stand before the
// pictures in most scenes but after them in the collectors.
Lines worldEndingJoin(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The two texts of caption n, as the fixture's formats and texts make them.
Lines worldEndingCaption(const VornCutsceneData& data, std::size_t n, bool alternate = false) {
    // A caption is the same text put through two formats. The usual pair is formats 2 and 3; the
    // alternate pair, expected only for "Vorn united" in these tests, is formats 0 and 1.
    const auto& world = data.worldEnding;
    return {"text " + vornDialogFormat(world.formats[alternate ? 0 : 2], {world.texts[n]}),
            "text " + vornDialogFormat(world.formats[alternate ? 1 : 3], {world.texts[n]})};
}

TEST(WorldEnding, hasItsSegmentsBetweenTheOpeningAndTheScorePages) {
    const VornCutscene script = VornCutscene::worldEnding(worldEndingData(), 1234);
    ASSERT_EQ(script.segments.size(), 85u);
    // The trailing position equals the segment count and the trailing list is empty, so nothing is
    // left to run behind the shutdown segment.
    EXPECT_EQ(script.trailingAt, 85u);
    EXPECT_TRUE(script.trailing.empty());
    EXPECT_TRUE(script.controlQuit);
    ASSERT_TRUE(script.observations);
    EXPECT_TRUE(script.observations->captionLengths.empty());
    // Spot checks of names by index. A segment added or dropped in the middle shifts the later
    // ones, so the first index that fails tells roughly where the change is.
    const std::pair<std::size_t, const char*> named[] = {
        {0, "World opening room"}, {1, "World opening fade in"}, {2, "World opening page 1"},
        {3, "opening page fade out"}, {4, "opening song fade"}, {23, "crowd fade out"},
        {24, "Dragon Regent background"}, {25, "Dragon Regent fade in"}, {26, "Dragon Regent"},
        {78, "Vorn united"}, {80, "final song fade"}, {81, "World score room"}, {83, "World score page 1"},
        {84, "World ending shutdown"}};
    for (const auto& [index, name] : named) EXPECT_EQ(script.segments[index].name, name) << index;

    // The sum of steps times delay pins the timing of the whole script in one number; "CD 2" alone
    // gives 273 * 2 = 546 of the 3876 ticks. A segment with delay 0 or no steps adds nothing, so
    // fades and song waits are not covered by this total and the fades are counted separately.
    std::uint64_t ticks = 0;
    std::size_t fades = 0;
    for (const auto& segment : script.segments) {
        EXPECT_TRUE(segment.immediateAudio) << segment.name;
        EXPECT_TRUE(segment.generate) << segment.name;
        ticks += std::uint64_t(segment.steps) * segment.delay;
        // Searching backwards from position 0 can match only at the start, so this tests for the
        // prefix "World ". Segments of 33 steps with that prefix are left out of the count.
        if (segment.steps == 33 && segment.name.rfind("World ", 0) != 0) ++fades;
    }
    EXPECT_EQ(ticks, 3876u);
    EXPECT_EQ(fades, 21u);

    EXPECT_EQ(test::cutsceneListing(script.segments[0].entry),
              (Lines{"level 0", "audio 0 outday3.m", "palette " + worldEndingData().umbrane.names[0],
                     "raw " + worldEndingData().umbrane.names[21], "store score-room"}));
    EXPECT_EQ(test::cutsceneListing(script.segments[81].entry)[0], "audio 0 outday3.m");
    const auto& shutdown = script.segments.back();
    // The shutdown sends its two audio commands on entry, before its only listed picture command
    // drops the level to 0.
    EXPECT_EQ(test::cutsceneListing(shutdown.entry), (Lines{"audio 5 0", "audio 1 0"}));
    EXPECT_EQ(test::cutsceneListing(shutdown.generate(worldEndingContext(0))), Lines{"level 0"});
}

TEST(WorldEnding, theOpeningAndScorePagesShowTheTitleAndTheScore) {
    const VornCutsceneData data = worldEndingData();
    const VornCutscene script = VornCutscene::worldEnding(data, 1234);
    // Reduces the frame at step 0 to its text lines, so the checks below do not depend on the
    // picture commands around them.
    const auto texts = [&](std::size_t index) {
        Lines found;
        for (const auto& line : test::cutsceneListing(script.segments[index].generate(worldEndingContext(0)))) {
            if (line.rfind("text ", 0) == 0) found.push_back(line);
        }
        return found;
    };
    // The expected score comes from the same function the script is meant to use, so the search
    // for ten digits is the independent check: 1234 has to appear as 0000001234.
    const std::string score = VornCutscene::endingScore(data.umbraneEnding.texts[0], 1234);
    EXPECT_NE(score.find("0000001234"), std::string::npos);
    EXPECT_EQ(texts(2), (Lines{"text " + vornDialogFormat(data.umbraneEnding.lines[0], {data.worldEnding.title}),
                               "text " + vornDialogFormat(data.umbraneEnding.lines[1], {data.worldEnding.title})}));
    EXPECT_EQ(texts(83), (Lines{"text " + vornDialogFormat(data.umbraneEnding.lines[0], {score}),
                                "text " + vornDialogFormat(data.umbraneEnding.lines[1], {score})}));
}

TEST(WorldEnding, segmentFieldsFollowTheirHelpers) {
    const VornCutscene script = VornCutscene::worldEnding(worldEndingData(), 0);
    struct Case {
        const char* name;
        std::uint32_t steps;
        std::uint32_t delay;
        Input input;
        Reset reset;
        bool quit;
        bool secondCue;
    };
    // One row for each kind of segment: fade, song wait, single picture, hold, animation and the
    // closing scene. In these rows quitting is allowed in "sky hold" and "table hold" but not in
    // "flash hold", which takes queued input instead.
    const Case cases[] = {
        {"opening page fade out", 33, 0, Input::queued, Reset::segmentStart, false, false},
        {"opening song fade", 0, 0, Input::queued, Reset::eachStep, false, true},
        {"sky", 1, 0, Input::queued, Reset::eachStep, false, false},
        {"sky hold", 1, 60, Input::none, Reset::eachStep, true, false},
        {"crowd scroll", 64, 1, Input::none, Reset::eachStep, false, false},
        {"CD 2", 273, 2, Input::none, Reset::eachStep, false, false},
        {"Regent presides", 30, 3, Input::none, Reset::eachStep, false, false},
        {"table hold", 1, 30, Input::none, Reset::eachStep, true, false},
        {"flash hold", 1, 10, Input::queued, Reset::eachStep, false, false},
        {"Vorn united", 80, 2, Input::none, Reset::eachStep, false, false},
        {"final song fade", 0, 0, Input::queued, Reset::eachStep, false, true},
    };
    for (const Case& c : cases) {
        const auto& s = worldEndingSegment(script, c.name);
        EXPECT_EQ(s.steps, c.steps) << c.name;
        EXPECT_EQ(s.delay, c.delay) << c.name;
        EXPECT_EQ(s.input, c.input) << c.name;
        EXPECT_EQ(s.reset, c.reset) << c.name;
        EXPECT_EQ(s.quitAllowed, c.quit) << c.name;
        EXPECT_EQ(s.secondCue, c.secondCue) << c.name;
    }
    const auto& united = worldEndingSegment(script, "Vorn united");
    EXPECT_EQ(united.fadeStep, 4u);
    EXPECT_EQ(united.fadeStart, 1u);

    // Only the song waits have an end condition; only "table" a finish hook.
    const auto& wait = worldEndingSegment(script, "final song fade");
    // The wait goes on while the second cue is set and ends once it is clear. The segment has 0
    // steps, so the end condition decides when it is over, and its generator draws nothing
    // meanwhile.
    Context fading = worldEndingContext(0);
    fading.secondCue = true;
    EXPECT_FALSE(wait.until(fading));
    EXPECT_TRUE(wait.until(worldEndingContext(0)));
    EXPECT_TRUE(wait.generate(worldEndingContext(5)).empty());
    for (const auto& segment : script.segments) {
        // Compared as two booleans, this holds in both directions: a segment with an end condition
        // needs the second cue flag, and one with the flag needs the condition. A wait given only
        // one of them fails here.
        EXPECT_EQ(bool(segment.until), segment.secondCue) << segment.name;
        EXPECT_EQ(bool(segment.finish), segment.name == "table") << segment.name;
    }
    EXPECT_EQ(test::cutsceneListing(worldEndingSegment(script, "table").finish(worldEndingContext(0))),
              worldEndingSound("cast.voc", 7));

    // Fades: with a page the entry stays; without one "fade" is stored last.
    const auto& opening = worldEndingSegment(script, "opening page fade out");
    // The opening fade stores what is visible first and then prepares a sprite for the scene that
    // follows, so the store cannot pick up anything from that preparation.
    EXPECT_EQ(test::cutsceneListing(opening.entry.front()), "store visible");
    EXPECT_EQ(test::cutsceneListing(opening.entry.back()), "prepare sc3b2.eg2");
    // A 33-step fade runs over steps 0 to 32. A fade out starts at level 128, checked here, and
    // reaches level 0 at step 32, checked on "CD 3 fade out"; "flash" ends at 128 because it fades
    // the other way.
    EXPECT_EQ(test::cutsceneListing(opening.generate(worldEndingContext(0))), (Lines{"restore visible", "level 128"}));
    const auto& flash = worldEndingSegment(script, "flash");
    EXPECT_EQ(test::cutsceneListing(flash.entry), (Lines{"audio 5 0", "palette white.pal", "store fade"}));
    EXPECT_EQ(test::cutsceneListing(flash.generate(worldEndingContext(32))), (Lines{"restore fade", "level 128"}));
    EXPECT_EQ(test::cutsceneListing(worldEndingSegment(script, "CD 3 fade out").generate(worldEndingContext(32))),
              (Lines{"restore fade", "level 0"}));
}

TEST(WorldEnding, sceneFramesFollowTheirRules) {
    const VornCutsceneData data = worldEndingData();
    const VornCutscene script = VornCutscene::worldEnding(data, 0);
    const Lines caption0 = worldEndingCaption(data, 0);
    const Lines caption1 = worldEndingCaption(data, 1);
    // A case is one step of one scene. Many rows sit at a first or last step or beside a change,
    // such as steps 27 and 28 of "power lines", where only the second plays a sample although the
    // cue is set in both.
    struct Case {
        const char* name;
        std::uint32_t step;
        bool cue;
        Lines expected;
    };
    // The crowd scroll rows trace its movement. Sprites move 5 pixels a step: the first tower is
    // at 0, 24 * 5 = 120 and 63 * 5 = 315, and the second tower's halves stay 160 apart. The sky
    // moves 2 a step, from 274 at step 24 to 196 at step 63. The sc3a frame starts at 40 and wraps
    // after 56, so step 24 shows 64 - 57 = 7. In the globe rows the frame is the step modulo 10,
    // so step 98 shows frame 8.
    const Case cases[] = {
        {"sky", 0, false, worldEndingJoin(worldEndingJoin(caption0, {"restore background"}), caption0)},
        {"dragon approaches", 9, true,
         worldEndingJoin(worldEndingJoin(worldEndingSound("whoosh.voc", 7), {"restore background", "sprite sc02.eg2 9 0,0"}),
                         caption0)},
        {"dragon approaches", 10, false, worldEndingJoin({"restore background", "sprite sc02.eg2 10 0,0"}, caption0)},
        {"crowd scroll", 0, false,
         {"hmerge page0 page1 0", "sprite tower1.eg2 0 0,0 f2048", "sprite sc3a.eg2 40 91,86 f2048",
          "sprite tower2.eg2 0 -320,0 f2048", "sprite tower2.eg2 1 -160,0 f2048", "sprite sc3b1.eg2 0 -277,65 f2048"}},
        {"crowd scroll", 24, false,
         {"hmerge page0 page1 274", "sprite tower1.eg2 0 120,0 f2048", "sprite sc3a.eg2 7 211,86 f2048",
          "sprite tower2.eg2 0 -200,0 f2048", "sprite tower2.eg2 1 -40,0 f2048", "sprite sc3b1.eg2 0 -157,65 f2048"}},
        {"crowd scroll", 63, false,
         worldEndingJoin({"hmerge page0 page1 196", "sprite tower1.eg2 0 315,0 f2048", "sprite sc3a.eg2 46 406,86 f2048",
                          "sprite tower2.eg2 0 -5,0 f2048", "sprite tower2.eg2 1 155,0 f2048",
                          "sprite sc3b2.eg2 0 38,65 f2048"},
                         caption1)},
        {"crowd gathers", 28, false,
         worldEndingJoin({"hmerge page0 page1 194", "sprite tower2.eg2 0 0,0 f2048", "sprite tower2.eg2 1 160,0 f2048",
                          "sprite sc3b2.eg2 29 43,65 f2048"},
                         caption1)},
        {"CD 1", 58, false, {"restore background", "sprite " + data.worldEnding.cd(1, 3) + " 10 0,0"}},
        {"CD 2", 272, false, {"restore background", "sprite cd2end.eg2 0 0,0"}},
        {"CD 3", 0, false, {"restore cd3", "prepare cd3a1.eg2", "sprite cd3a1.eg2 0 101,0"}},
        {"CD 3", 5, false, {"sprite cd3b1.eg2 1 101,0"}},
        {"CD 3", 267, false, {"sprite cd3o3.eg2 3 101,0"}},
        {"Cube rises", 38, true,
         worldEndingJoin({"restore background", "sprite sc17.eg2 0 33,71 rows 185 from 17",
                          "sprite sc17.eg2 4 33,71 rows 185 from 17"},
                         worldEndingCaption(data, 3))},
        {"Cube lowers", 70, false,
         worldEndingJoin(worldEndingJoin(worldEndingSound("cast.voc", 7),
                                         {"restore background", "sprite sc20a.eg2 0 26,55",
                                          "sprite cube.eg2 0 101,81 rows 118 from 17"}),
                         worldEndingCaption(data, 5))},
        {"hands turn", 15, true,
         worldEndingJoin({"restore background", "sprite sc20a.eg2 0 26,55", "sprite hands.eg2 15 58,17",
                          "sprite cube.eg2 0 101,11 rows 118 from 17"},
                         worldEndingCaption(data, 5))},
        {"table activates", 7, false,
         worldEndingJoin({"restore background", "sprite sc20b.eg2 0 26,55"}, worldEndingCaption(data, 5))},
        {"Sceptre rises", 28, false,
         worldEndingJoin({"restore background", "sprite staff.eg2 0 196,17 rows 185 from 17"},
                         worldEndingCaption(data, 4))},
        {"Sceptre placed", 15, false,
         worldEndingJoin(worldEndingJoin(worldEndingSound("elect.voc", 8), {"restore background", "sprite sc22a.eg2 15 112,17"}),
                         worldEndingCaption(data, 6))},
        {"light", 60, false, {"sprite sc23h.eg2 4 0,0"}},
        {"power lines", 28, true, worldEndingJoin(worldEndingSound("click.voc", 7), {"sprite sc25.eg2 28 0,0"})},
        {"power lines", 27, true, {"sprite sc25.eg2 27 0,0"}},
        {"arcs", 19, false,
         worldEndingJoin(worldEndingJoin(worldEndingSound("comet.voc", 7), worldEndingSound("click.voc", 7)),
                         {"sprite sc27.eg2 19 0,0"})},
        {"globe", 15, false, {"sprite sc28b1.eg2 5 52,15"}},
        {"globe", 98, false, {"sprite sc28j.eg2 8 52,15"}},
        {"globe", 99, false, worldEndingJoin(worldEndingSound("rumble.voc", 7), {"sprite sc28j.eg2 9 52,15"})},
        {"Vorn united", 68, false,
         worldEndingJoin({"audio 1 207", "sprite sc30.eg2 0 0,0"}, worldEndingCaption(data, 7, true))},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(worldEndingStep(script, c.name, c.step, c.cue), c.expected) << c.name << " step " << c.step;
    }
    // The crowd scroll's caption starts at step 25.
    EXPECT_EQ(worldEndingStep(script, "crowd scroll", 25).size(), 8u);
}

TEST(WorldEnding, collectorsReplayTheirCountersFromStepZero) {
    const VornCutscene script = VornCutscene::worldEnding(worldEndingData(), 0);
    struct Case {
        std::uint32_t step;
        const char* first;
        // Expected frame numbers of the four sprites: b for the one named in first, then e, f and
        // d for sc262, sc263 and sc264, in drawing order.
        std::uint32_t b, e, f, d;
    };
    const Case cases[] = {
        {0, "sc261a.eg2", 0, 0, 0, 0},    {14, "sc261b.eg2", 0, 0, 0, 0},  {28, "sc261a.eg2", 13, 5, 0, 0},
        {60, "sc261b.eg2", 1, 5, 13, 7},  {77, "sc261b.eg2", 3, 6, 16, 9},
    };
    for (const Case& c : cases) {
        Lines expected{"sprite " + std::string(c.first) + " " + std::to_string(c.b) + " 7,4",
                       "sprite sc262.eg2 " + std::to_string(c.e) + " 86,4",
                       "sprite sc263.eg2 " + std::to_string(c.f) + " 164,4",
                       "sprite sc264.eg2 " + std::to_string(c.d) + " 242,4"};
        const Lines got = worldEndingStep(script, "collectors", c.step);
        // The size is asserted first because the next line takes four lines from the front. Only
        // those are compared, since a sample may follow them at some steps.
        ASSERT_GE(got.size(), 4u);
        EXPECT_EQ(Lines(got.begin(), got.begin() + 4), expected) << c.step;
    }
    // Calling the same step twice gives the same frame: nothing is kept.
    EXPECT_EQ(worldEndingStep(script, "collectors", 60), worldEndingStep(script, "collectors", 60));
    // The photon sample follows the four sprites at its steps only.
    const Lines photon = worldEndingStep(script, "collectors", 43);
    ASSERT_EQ(photon.size(), 8u);
    EXPECT_EQ(Lines(photon.begin() + 4, photon.end()), worldEndingSound("photon.voc", 8));
    EXPECT_EQ(worldEndingStep(script, "collectors", 44).size(), 4u);
}

TEST(WorldEnding, missingResourcesFailTheBuildOrTheHookThatNamesThem) {
    // A name of an entry list fails the build.
    test::CutsceneExe entryName;
    // The replacement has the same length as the real name, so only the spelling in the list
    // changes.
    std::replace(entryName.worldNames.begin(), entryName.worldNames.end(), std::string("skymain.pal"),
                 std::string("skymine.pal"));
    // Parsing happens outside the checked call, so the parser has to accept the unknown name and
    // the failure has to come from building the script.
    const VornCutsceneData broken = worldEndingData(entryName);
    EXPECT_EQ(test::messageOf([&] { VornCutscene::worldEnding(broken, 0); }),
              "Missing World ending resource: skymain.pal");

    // A name used only inside a generator fails when that hook runs.
    test::CutsceneExe hookName;
    std::replace(hookName.worldNames.begin(), hookName.worldNames.end(), std::string("whoosh.voc"),
                 std::string("whoooh.voc"));
    const VornCutscene script = VornCutscene::worldEnding(worldEndingData(hookName), 0);
    // Step 8 of the same hook never asks for the sample, so it has to work. That shows the lookup
    // is made at the step that plays the sound and not once for the whole scene.
    EXPECT_NO_THROW(worldEndingStep(script, "dragon approaches", 8));
    EXPECT_EQ(test::messageOf([&] { worldEndingStep(script, "dragon approaches", 9); }),
              "Missing World ending resource: whoosh.voc");

    // A score text without its field fails after the last scene is appended.
    VornCutsceneData noScore = worldEndingData();
    // The text is changed after parsing, so the message can come only from building the score
    // page.
    noScore.umbraneEnding.texts[0] = "Score %010u";
    EXPECT_EQ(test::messageOf([&] { VornCutscene::worldEnding(noScore, 0); }), "Invalid ending score format");
}

TEST(WorldEnding, hooksKeepTheirOwnCopyOfTheData) {
    std::unique_ptr<VornCutscene> script;
    {
        // The data ends with this block while the script lives on. Hooks that held a reference to
        // it would read a destroyed object in the two calls below.
        const VornCutsceneData data = worldEndingData();
        script = std::make_unique<VornCutscene>(VornCutscene::worldEnding(data, 0));
    }
    EXPECT_EQ(worldEndingStep(*script, "crowd sits", 25), (Lines{"restore background", "sprite sc06.eg2 25 26,75"}));
    EXPECT_EQ(worldEndingStep(*script, "Regent watches", 16), (Lines{"restore background", "sprite sc14.eg2 1 141,63"}));
}

}  // namespace
}  // namespace kestrin
