// The gatekeeper scenes of entrances: caption records, the step programs of
// every scene, the sprites of each kind of frame with the caller's random
// numbers, and the timing of frames, voices, the golem's growl and the
// caption, driven by presentation times written in the test.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <limits>
#include <string>
#include <vector>

#include "input/presentation_clock.h"
#include "support/host/thrown_message.h"
#include "view/entrance_sites.h"

namespace kestrin {
namespace {

using Anim = VornEntranceAnimation;
using Spr = VornEntranceAnimation::Sprite;
// Nanoseconds in one millisecond; the animation's times and sample durations are all in
// nanoseconds.
constexpr std::uint64_t kEntranceMs = 1'000'000;

std::uint64_t entranceTickStart(std::uint64_t tick) { return PresentationClock::startOfTick(tick); }

// Every sample plays for the same time, "ogre.voc" for its own.
Anim::SampleDuration entranceDurations(std::uint64_t voice, std::uint64_t growl = 300 * kEntranceMs) {
    // Both durations are captured by value, so the returned function stays valid after this call
    // has ended.
    return [voice, growl](const std::string& name) { return name == "ogre.voc" ? growl : voice; };
}

// Hands out fixed numbers in order (the low end of the range once they run
// out) and records the ranges asked for.
struct EntranceDraws {
    std::deque<std::uint32_t> values;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> asked;

    // The returned function holds a pointer to this object, so the object must stay alive and in
    // place while an animation draws from it.
    Anim::Random random() {
        return [this](std::uint32_t low, std::uint32_t high) {
            // The range is recorded before a value is chosen, so draws answered by the fallback
            // show up in the list as well.
            asked.emplace_back(low, high);
            if (values.empty()) {
                return low;
            }
            // Queued values are returned without a check against the range; a case has to supply
            // numbers that fit the range it expects.
            const std::uint32_t v = values.front();
            values.pop_front();
            return v;
        };
    }
};

// The cases fill this by position, so reordering the fields would silently change their meaning,
// above all among the neighbouring flags. The default caption length is nonzero because a length
// of 0 is refused wherever a caption is required.
struct EntranceSetup {
    std::uint32_t scene;
    bool keyHeld;
    VornSide side = VornSide::Hollin;
    bool soundOn = true;
    bool captionsWithSound = false;
    bool noDigitalSound = false;
    bool night = false;
    bool russian = false;
    std::uint32_t captionLength = 12;
};

Anim entranceAnimation(const EntranceSetup& s, const Anim::SampleDuration& durations = entranceDurations(kEntranceMs)) {
    // The constructor takes its arguments in another order than the fields of EntranceSetup: the
    // caption length comes before the caption flag, and the side after the sound flags.
    return Anim(s.scene, s.keyHeld, durations, s.soundOn, s.captionLength, s.captionsWithSound, s.noDigitalSound,
                s.side, s.night, s.russian);
}

// The program as kind letters: Z zoom in, S slide, R rise, V voice, P pause,
// W growl wait, G growl, O zoom out, E end.
std::string entranceProgram(const Anim& a) {
    // Indexed by the numeric value of the step kind, so the letters must keep the order of that
    // enumeration. A new kind needs its letter at the matching place.
    static const char letters[] = "ZSRVPWGOE";
    std::string out;
    for (const Anim::Step& s : a.steps) {
        out += letters[s.kind];
    }
    return out;
}

std::vector<std::string> entranceSamples(const Anim& a) {
    std::vector<std::string> out;
    for (const Anim::Step& s : a.steps) {
        if (s.kind == Anim::Voice || s.kind == Anim::Growl) {
            // A voice step may have no sample. It is listed as a dash, since a string cannot be
            // built from a null pointer and the silent voice must still count in the order.
            out.push_back(s.sample ? s.sample : "-");
        }
    }
    return out;
}

TEST(EntranceCaptions, recordsBySideSceneAndKey) {
    struct Case {
        VornSide side;
        std::uint32_t scene;
        std::uint32_t without;
        std::uint32_t with;
    };
    // The columns are side, scene, record without the key and record with it. The Hollin dwarf,
    // scene 10, uses record 1 for both.
    const Case cases[] = {
        {VornSide::Umbrane, 8, 3, 2}, {VornSide::Umbrane, 9, 4, 5},  {VornSide::Umbrane, 13, 8, 7},
        {VornSide::Hollin, 8, 3, 2},  {VornSide::Hollin, 9, 5, 4},   {VornSide::Hollin, 10, 1, 1},
        {VornSide::Hollin, 11, 7, 6},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vornEntranceCaptionRecord(c.scene, false, c.side), c.without) << c.scene;
        EXPECT_EQ(vornEntranceCaptionRecord(c.scene, true, c.side), c.with) << c.scene;
    }
    // Valid scene numbers depend on the side: 10 has a caption on Hollin only and 13 on Umbrane
    // only.
    for (const auto& [scene, side] : {std::pair{10u, VornSide::Umbrane}, std::pair{13u, VornSide::Hollin},
                                      std::pair{12u, VornSide::Hollin}}) {
        // The structured bindings are copied through init captures because C++17 does not let a
        // lambda capture them directly.
        EXPECT_EQ(test::thrownBy([&, scene = scene, side = side] { vornEntranceCaptionRecord(scene, false, side); }), "Unknown entrance caption");
    }
}

TEST(EntrancePrograms, theDwarfSpeaksAllThreeVoicesAndNeverZoomsOut) {
    const Anim a = entranceAnimation({10, false});
    const std::uint64_t d = kEntranceMs;
    // Each step reads kind, frames, delay, sample, duration. The voices have a delay of 2 ticks
    // and a frame count of 0, since their length comes from the sample and not from a number of
    // frames.
    EXPECT_EQ(a.steps, (std::vector<Anim::Step>{{Anim::ZoomIn, 13, 0, nullptr, 0},
                                                {Anim::Rise, 16, 0, nullptr, 0},
                                                {Anim::Voice, 0, 2, "dwarf10.voc", d},
                                                {Anim::Voice, 0, 2, "dwarf11.voc", d},
                                                {Anim::Voice, 0, 2, "dwarf12.voc", d},
                                                {Anim::End, 1, 0, nullptr, 0}}));
    EXPECT_EQ(a.voiceStart, 2u);
    EXPECT_EQ(a.closingStep, 5u);
    // A scene without a slide reports slide step 0, the index of its zoom, so 0 here means that
    // there is none.
    EXPECT_EQ(a.slideStep, 0u);
    // Holding the key changes the steps of other scenes, but the dwarf goes through the same ones
    // either way.
    EXPECT_EQ(entranceAnimation({10, true}).steps, a.steps);
}

TEST(EntrancePrograms, everySceneBuildsItsProgram) {
    struct Case {
        EntranceSetup setup;
        std::string program;
        std::vector<std::string> samples;
        std::uint64_t voiceStart;
        std::uint64_t closingStep;
        std::uint64_t slideStep;
    };
    const VornSide U = VornSide::Umbrane;
    // The closing step is the zoom out for the golem, the sphinx and Umbrane's scene 9 when the
    // key is missing, but the reaper closes at its End, after the zoom out. Turning sound off for
    // the dwarf, or captions on for the sphinx and scene 13, cuts the program down to a single
    // voice.
    const Case cases[] = {
        {{8, false}, "ZSVPVPOE", {"reaper14.voc", "reaper15.voc"}, 2, 7, 1},
        {{8, true}, "ZSVPVPE", {"reaper12.voc", "reaper13.voc"}, 2, 6, 1},
        {{9, false}, "ZSWVPGVOE", {"golem13.voc", "ogre.voc", "golem14.voc"}, 3, 7, 1},
        {{9, true}, "ZSWVPGVE", {"golem15.voc", "ogre.voc", "golem16.voc"}, 3, 7, 1},
        {{10, false, VornSide::Hollin, false}, "ZRVE", {"dwarf10.voc"}, 2, 3, 0},
        {{11, false}, "ZVVOE", {"sphinx13.voc", "sphinx14.voc"}, 1, 3, 0},
        {{11, true}, "ZVVVE", {"sphinx10.voc", "sphinx11.voc", "sphinx12.voc"}, 1, 4, 0},
        {{11, true, VornSide::Hollin, true, true}, "ZVE", {"sphinx10.voc"}, 1, 2, 0},
        {{8, false, U}, "ZSVPVPOE", {"-", "needkey1.voc"}, 2, 7, 1},
        {{8, true, U}, "ZSVPVPE", {"howdid1.voc", "goin1.voc"}, 2, 6, 1},
        {{9, false, U}, "ZSVPVOE", {"what2.voc", "key2.voc"}, 2, 5, 1},
        {{9, true, U}, "ZSVPVE", {"what2.voc", "go2.voc"}, 2, 5, 1},
        {{13, false, U}, "ZRVPVE", {"pass2.voc", "back2.voc"}, 2, 5, 0},
        {{13, true, U}, "ZRVPVE", {"pass2.voc", "ok2.voc"}, 2, 5, 0},
        {{13, false, U, true, true}, "ZRVE", {"pass2.voc"}, 2, 3, 0},
    };
    for (const Case& c : cases) {
        const Anim a = entranceAnimation(c.setup);
        SCOPED_TRACE(std::to_string(int(c.setup.side)) + " scene " + std::to_string(c.setup.scene) + " key " +
                     std::to_string(c.setup.keyHeld));
        EXPECT_EQ(entranceProgram(a), c.program);
        EXPECT_EQ(entranceSamples(a), c.samples);
        EXPECT_EQ(a.voiceStart, c.voiceStart);
        EXPECT_EQ(a.closingStep, c.closingStep);
        EXPECT_EQ(a.slideStep, c.slideStep);
        // A new animation starts at step 0 with nothing waiting to be acquired, whatever program
        // was built.
        EXPECT_EQ(a.current, 0u);
        EXPECT_FALSE(a.framePending);
    }
    // Delays: zooms of sliding scenes and slides wait a tick, voices the art's delay.
    const Anim golem = entranceAnimation({9, false});
    // In the golem's program ZSWVPGVOE these indices are the zoom, the slide, the first voice, the
    // pause after it and the zoom out.
    EXPECT_EQ(golem.steps[0].delay, 1u);
    EXPECT_EQ(golem.steps[1].frames, 13u);
    EXPECT_EQ(golem.steps[3].delay, 1u);
    EXPECT_EQ(golem.steps[4].delay, 1u);
    EXPECT_EQ(golem.steps[7].frames, 12u);
    EXPECT_EQ(golem.growlDuration, 300 * kEntranceMs);
    EXPECT_EQ(entranceAnimation({11, true}).steps[1].delay, 0u);
    // In both Umbrane programs step 3 is the pause between the two voices, so its delay is a
    // property of the scene: 10 for scene 9 and 7 for scene 8.
    EXPECT_EQ(entranceAnimation({9, true, U}).steps[3].delay, 10u);
    EXPECT_EQ(entranceAnimation({8, true, U}).steps[3].delay, 7u);
}

TEST(EntrancePrograms, durationsAreAskedOnlyWithADigitalDevice) {
    std::vector<std::string> asked;
    // Returns 5 because a duration of 0 would be refused; the number is odd enough to be
    // recognized in the steps afterwards.
    const Anim::SampleDuration record = [&](const std::string& name) {
        asked.push_back(name);
        return std::uint64_t{5};
    };
    const Anim timed = entranceAnimation({9, true}, record);
    // The growl is asked for twice: once up front for growlDuration, which the slide uses, and
    // once for the Growl step between the two voices.
    EXPECT_EQ(asked, (std::vector<std::string>{"ogre.voc", "golem15.voc", "ogre.voc", "golem16.voc"}));
    EXPECT_EQ(timed.steps[5].duration, 5u);
    EXPECT_TRUE(timed.voicesTimed);
    asked.clear();
    // Two ways to have no timed voices: sound on without a digital device, and sound switched off.
    // Both must leave the durations at 0 without calling the function.
    for (const EntranceSetup& quiet : {EntranceSetup{9, true, VornSide::Hollin, true, false, true},
                                       EntranceSetup{9, true, VornSide::Hollin, false}}) {
        const Anim a = entranceAnimation(quiet, record);
        EXPECT_FALSE(a.voicesTimed);
        EXPECT_EQ(a.growlDuration, 0u);
        EXPECT_EQ(a.steps[3].duration, 0u);
    }
    EXPECT_TRUE(asked.empty());
    // Nothing is asked of an absent function without a digital device.
    EXPECT_NO_THROW(entranceAnimation({10, true, VornSide::Hollin, true, false, true}, {}));
}

TEST(EntrancePrograms, refusals) {
    EXPECT_EQ(test::thrownBy([] { entranceAnimation({12, false}); }), "Unknown entrance scene");
    EXPECT_EQ(test::thrownBy([] { entranceAnimation({7, false}); }), "Unknown entrance scene");
    // Scene 10 exists for Hollin, so on Umbrane it fails with the side's own message and not with
    // the general one.
    EXPECT_EQ(test::thrownBy([] { entranceAnimation({10, false, VornSide::Umbrane}); }),
              "Unknown Umbrane entrance scene");
    // A caption record is required when sound is off, and for Russian even with sound on. The
    // uncaptioned case below has neither condition and accepts length 0.
    EntranceSetup silent{10, false, VornSide::Hollin, false};
    silent.captionLength = 0;
    EXPECT_EQ(test::thrownBy([&] { entranceAnimation(silent); }), "Missing entrance caption record");
    EntranceSetup russian{10, false};
    russian.russian = true;
    russian.captionLength = 0;
    EXPECT_EQ(test::thrownBy([&] { entranceAnimation(russian); }), "Missing entrance caption record");
    EntranceSetup uncaptioned{10, false};
    uncaptioned.captionLength = 0;
    EXPECT_NO_THROW(entranceAnimation(uncaptioned));
    EXPECT_EQ(test::thrownBy([] { entranceAnimation({10, false}, entranceDurations(0)); }),
              "Invalid entrance sample duration");
    // The voices get a valid duration here, so only the growl's 0 can cause the refusal, and it
    // has its own message.
    EXPECT_EQ(test::thrownBy([] { entranceAnimation({9, false}, entranceDurations(kEntranceMs, 0)); }),
              "Invalid entrance growl duration");
}

// The frame of step `step` at counter `count`.
Anim::Frame entranceFrameAt(Anim a, std::uint64_t step, std::uint32_t count, EntranceDraws& draws) {
    // The animation is taken by value, so moving it to a step leaves the caller's copy alone.
    // Calling compose directly skips the timing in advance, which lets a case look at a frame
    // without playing the ones before it.
    a.current = step;
    a.count = count;
    return a.compose(draws.random());
}

TEST(EntranceFrames, zoomsRunThroughTheScaleIndices) {
    EntranceDraws draws;
    const Anim golem = entranceAnimation({9, false});
    const Anim::Frame first = entranceFrameAt(golem, 0, 0, draws);
    // A sprite reads file, image, x, y, scale index. Index 0 is full size: the golem's zoom starts
    // at 11 with count 0 and reaches 0 at count 11, where the two halves stand at x 0 and 160.
    EXPECT_EQ(first.sprites, (std::vector<Spr>{{"golmback.vga", 0, 31, 35, 11}, {"golmback.vga", 1, 81, 35, 11}}));
    EXPECT_TRUE(first.fromBackground);
    EXPECT_FALSE(first.mixerRequested);
    EXPECT_EQ(entranceFrameAt(golem, 0, 11, draws).sprites,
              (std::vector<Spr>{{"golmback.vga", 0, 0, 0, 0}, {"golmback.vga", 1, 160, 0, 0}}));
    // The zoom out runs the other way, so count 1 has scale index 1, and the halves have moved to
    // x -5 and 145.
    const Anim::Frame away = entranceFrameAt(golem, 7, 1, draws);
    EXPECT_EQ(away.kind, Anim::ZoomOut);
    EXPECT_EQ(away.sprites, (std::vector<Spr>{{"golmback.vga", 0, -5, 0, 1}, {"golmback.vga", 1, 145, 0, 1}}));
    EXPECT_TRUE(away.fromBackground);

    // The reaper's tower grows over the previous picture.
    const Anim::Frame tower = entranceFrameAt(entranceAnimation({8, false}), 0, 0, draws);
    EXPECT_EQ(tower.sprites, (std::vector<Spr>{{"tower.vga", 0, -49, 94, 13}}));
    EXPECT_FALSE(tower.fromBackground);

    EntranceSetup town{13, true, VornSide::Umbrane};
    town.night = true;
    // With night set, image 3 of the town file is drawn on top of the two halves. The zoom is
    // already at scale index 0 at count 10.
    EXPECT_EQ(entranceFrameAt(entranceAnimation(town), 0, 10, draws).sprites,
              (std::vector<Spr>{{"town1.zom", 0, 0, 0, 0}, {"town1.zom", 1, 160, 0, 0}, {"town1.zom", 3, 0, 0, 0}}));
    // Zoom frames take no random numbers, so the caller's sequence is untouched when the keeper
    // begins to move.
    EXPECT_TRUE(draws.asked.empty());
}

TEST(EntranceFrames, theKeeperRisesFromTheBottom) {
    EntranceDraws draws;
    const Anim dwarf = entranceAnimation({10, true});
    const Anim::Frame first = entranceFrameAt(dwarf, 1, 0, draws);
    // The rise starts at scale index 15 near the lower edge, y 187, and arrives at 0, 0 with index
    // 0 on count 15, the last of its 16 frames.
    EXPECT_EQ(first.sprites, (std::vector<Spr>{{"dwarf3.vga", 0, -20, 187, 15}}));
    EXPECT_TRUE(first.fromBackground);
    // The background is captured on the first rise frame only; a capture on a later one would take
    // in the keeper already drawn.
    EXPECT_TRUE(first.captureBackground);
    const Anim::Frame last = entranceFrameAt(dwarf, 1, 15, draws);
    EXPECT_EQ(last.sprites, (std::vector<Spr>{{"dwarf3.vga", 0, 0, 0, 0}}));
    EXPECT_FALSE(last.captureBackground);
    EXPECT_EQ(entranceFrameAt(entranceAnimation({13, true, VornSide::Umbrane}), 1, 0, draws).sprites,
              (std::vector<Spr>{{"town2.zom", 0, 150, 186, 15}}));
}

TEST(EntranceFrames, keepersSlideSpeakAndCloseWithTheCallersNumbers) {
    const VornSide U = VornSide::Umbrane;
    struct Case {
        EntranceSetup setup;
        std::uint64_t step;
        std::uint32_t count;
        std::deque<std::uint32_t> values;
        std::vector<Spr> sprites;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> asked;
        // Stays false except for the sphinx's End with the key, which has no sprites and shows the
        // background alone.
        bool fromBackground = false;
    };
    // The random numbers move the golem's eyes: 7 and 2 put image 2 at x -171, y 2 while its body
    // is at -168, and 9 and 5 put it at 2, 6 when the golem speaks. For the other keepers one
    // number picks the image: 3 gives the Hollin reaper's image 3, and 4 gives images 4 and 9 for
    // the Umbrane pair. Pauses and the growl wait draw nothing.
    const Case cases[] = {
        // The golem slides in with its eyes drawn at a random offset.
        {{9, false},
         1,
         2,
         {7, 2},
         {{"golmback.vga", 0, 0, 0, 0},
          {"golmback.vga", 1, 160, 0, 0},
          {"golem.vga", 0, -168, 0, 0},
          {"golem.vga", 1, -8, 0, 0},
          {"golem.vga", 2, -171, 2, 0}},
         {{0, 9}, {0, 9}}},
        {{9, false},
         3,
         0,
         {9, 5},
         {{"golmback.vga", 0, 0, 0, 0},
          {"golmback.vga", 1, 160, 0, 0},
          {"golem.vga", 0, 0, 0, 0},
          {"golem.vga", 1, 160, 0, 0},
          {"golem.vga", 2, 2, 6, 0}},
         {{0, 9}, {0, 5}}},
        {{9, false},
         2,
         0,
         {},
         {{"golmback.vga", 0, 0, 0, 0},
          {"golmback.vga", 1, 160, 0, 0},
          {"golem.vga", 0, 0, 0, 0},
          {"golem.vga", 1, 160, 0, 0},
          {"golem.vga", 2, 0, 0, 0}},
         {}},
        {{8, false}, 1, 1, {}, {{"tower.vga", 0, 0, 0, 0}, {"freap.vga", 0, 184, 0, 0}}, {}},
        {{8, false}, 2, 0, {3}, {{"tower.vga", 0, 0, 0, 0}, {"freap.vga", 0, 0, 0, 0}, {"freap.vga", 3, 0, 0, 0}},
         {{0, 4}}},
        {{8, false}, 3, 0, {}, {{"tower.vga", 0, 0, 0, 0}, {"freap.vga", 0, 0, 0, 0}}, {}},
        {{10, true}, 2, 0, {6}, {{"dwarf3.vga", 0, 0, 0, 0}, {"dwarf2.vga", 6, 0, 0, 0}}, {{0, 9}}},
        {{10, true}, 5, 0, {}, {{"dwarf3.vga", 0, 0, 0, 0}, {"dwarf2.vga", 1, 0, 0, 0}}, {}},
        {{11, true}, 1, 0, {10}, {{"sphinx.vga", 0, 0, 0, 0}, {"sphinx.vga", 1, 160, 0, 0}, {"sphinx.vga", 10, 0, 0, 0}},
         {{2, 10}}},
        {{11, true}, 4, 0, {}, {}, {}, true},
        {{8, true, U},
         1,
         3,
         {},
         {{"tower1.zom", 0, 0, 0, 0},
          {"tower1.zom", 1, 160, 0, 0},
          {"tower1.zom", 2, 0, 0, 0},
          {"tower2.zom", 0, -152, 0, 0},
          {"tower2.zom", 5, 8, 0, 0}},
         {}},
        {{8, true, U},
         2,
         0,
         {4},
         {{"tower1.zom", 0, 0, 0, 0},
          {"tower1.zom", 1, 160, 0, 0},
          {"tower1.zom", 2, 0, 0, 0},
          {"tower2.zom", 4, 0, 0, 0},
          {"tower2.zom", 9, 160, 0, 0}},
         {{0, 4}}},
        {{9, true, U},
         3,
         0,
         {},
         {{"dung1.zom", 0, 0, 0, 0}, {"dung1.zom", 1, 160, 0, 0}, {"dung2.zom", 0, 0, 0, 0}, {"dung3.zom", 0, 160, 0, 0}},
         {}},
        {{9, true, U}, 1, 0, {}, {{"dung1.zom", 0, 0, 0, 0}, {"dung1.zom", 1, 160, 0, 0}, {"dung2.zom", 0, -200, 0, 0},
                                  {"dung3.zom", 1, -40, 0, 0}}, {}},
        {{13, true, U}, 2, 0, {8}, {{"town2.zom", 0, 0, 0, 0}, {"town3.zom", 8, 0, 0, 0}}, {{0, 8}}},
        {{13, true, U}, 3, 0, {}, {{"town2.zom", 0, 0, 0, 0}, {"town3.zom", 0, 0, 0, 0}}, {}},
        {{13, true, U}, 5, 0, {}, {{"town2.zom", 0, 0, 0, 0}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.setup.side)) + " scene " + std::to_string(c.setup.scene) + " step " +
                     std::to_string(c.step));
        EntranceDraws draws;
        draws.values = c.values;
        const Anim::Frame frame = entranceFrameAt(entranceAnimation(c.setup), c.step, c.count, draws);
        EXPECT_EQ(frame.sprites, c.sprites);
        // Checks the ranges and their order, so an extra draw fails the case even if the picture
        // comes out the same.
        EXPECT_EQ(draws.asked, c.asked);
        EXPECT_EQ(frame.fromBackground, c.fromBackground);
        EXPECT_FALSE(frame.captureBackground);
    }
}

TEST(EntranceFrames, mixerRequestsComeWithTheFirstVoiceTheGolemsSlideAndTheClosing) {
    EntranceDraws draws;
    const Anim golem = entranceAnimation({9, true});  // ZSWVPGVE, closing at the End
    for (std::uint64_t step = 0; step < golem.steps.size(); ++step) {
        for (std::uint32_t count : {0u, 1u}) {
            const Anim::Frame f = entranceFrameAt(golem, step, count, draws);
            // Step 1 is the slide, 3 the first voice and 7 the End. The second voice, step 6,
            // makes no request, and count 1 never does.
            const bool expected = count == 0 && (step == 1 || step == 3 || step == 7);
            EXPECT_EQ(f.mixerRequested, expected) << step << " " << count;
            // The closing asks for level 95, the slide and the first voice for 48; a frame without
            // a request carries level 0.
            EXPECT_EQ(f.mixerLevel, expected ? (step == 7 ? 95u : 48u) : 0u) << step << " " << count;
        }
    }
    const Anim reaper = entranceAnimation({8, true});
    // The slide's request belongs to the golem, whose growl starts there; the reaper slides in
    // without one.
    EXPECT_FALSE(entranceFrameAt(reaper, 1, 0, draws).mixerRequested);
    EXPECT_EQ(entranceFrameAt(reaper, 6, 0, draws).mixerLevel, 95u);
}

// Advances and acquires one frame at `now`; the sample acquired returned.
struct EntranceShown {
    std::uint32_t kind;
    std::uint32_t count;
    std::uint64_t at;
    // Empty when acquired returned null, which means that no sample starts with this frame.
    std::string sample;
    std::uint32_t captionEnd;
    bool captionShown;
};

// Runs the animation to its end, presenting each frame as soon as it is due.
std::vector<EntranceShown> entranceRun(Anim& a, std::uint64_t start, EntranceDraws& draws) {
    std::vector<EntranceShown> shown;
    std::uint64_t now = start;
    // The guard bounds the loop, so an animation that stops moving on ends the run with too few
    // frames instead of hanging the test.
    for (int guard = 0; guard < 10000 && a.current < a.steps.size(); ++guard) {
        if (const auto frame = a.advance(now, draws.random())) {
            // Each frame has to be acquired before the next advance, because advance returns
            // nothing while one is pending.
            const char* sample = a.acquired(now);
            shown.push_back({frame->kind, frame->count, now, sample ? sample : "", frame->captionEnd,
                             frame->captionShown});
        }
        // Jumps to the next due time. If that is not in the future, the clock moves on by one
        // millisecond, as it would otherwise stand still.
        now = a.notBefore > now ? a.notBefore : now + kEntranceMs;
    }
    return shown;
}

TEST(EntranceTiming, theTickOfOneSecondIs18) {
    EXPECT_EQ(PresentationClock::tickAt(1'000'000'000), 18u);
    // A tick lasts about 54.9 ms, so tick 21 starts at roughly 1.153 s. The timing cases below
    // rely on this conversion.
    EXPECT_EQ(entranceTickStart(21), 1'153'434'214u);
}

TEST(EntranceTiming, aShortVoiceOfTheDwarfIsHeldThreeTicks) {
    Anim a = entranceAnimation({10, true}, entranceDurations(10 * kEntranceMs));
    // Starts at the first voice and skips the zoom and the rise, so the voice begins exactly at
    // one second, in tick 18.
    a.current = 2;
    EntranceDraws draws;
    draws.values = {4};
    const auto first = a.advance(1'000'000'000, draws.random());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->kind, Anim::Voice);
    EXPECT_EQ(first->mixerLevel, 48u);
    EXPECT_EQ(first->sprites.back(), (Spr{"dwarf2.vga", 4, 0, 0, 0}));
    EXPECT_FALSE(a.advance(1'000'000'000, draws.random())) << "a frame is pending";
    EXPECT_STREQ(a.acquired(1'000'000'000), "dwarf10.voc");
    EXPECT_EQ(a.acquired(1'000'000'000), nullptr) << "nothing pending";
    // Three limits are set when the frame is acquired: the sample ends after its 10 ms, the
    // minimum hold ends at tick 18 + 3 = 21, and the next look is due at tick 18 + 2 = 20.
    EXPECT_EQ(a.sampleEnd, 1'010'000'000u);
    EXPECT_EQ(a.minimumEnd, entranceTickStart(21));
    EXPECT_EQ(a.notBefore, entranceTickStart(20));

    EXPECT_FALSE(a.advance(entranceTickStart(20) - 1, draws.random()));
    // At tick 20 the sample is long over but the minimum hold is not, so no frame comes and the
    // due time moves on to tick 21.
    EXPECT_FALSE(a.advance(entranceTickStart(20), draws.random()));
    EXPECT_EQ(a.notBefore, entranceTickStart(21));
    const auto second = a.advance(entranceTickStart(21), draws.random());
    ASSERT_TRUE(second);
    EXPECT_EQ(a.current, 3u);
    EXPECT_EQ(second->count, 0u);
    // The mixer level was requested with the first voice, so the second starts without asking
    // again.
    EXPECT_FALSE(second->mixerRequested);
    EXPECT_STREQ(a.acquired(entranceTickStart(21)), "dwarf11.voc");
}

TEST(EntranceTiming, theDwarfRunsToItsEndWithItsVoicesInOrder) {
    Anim a = entranceAnimation({10, false}, entranceDurations(400 * kEntranceMs));
    EntranceDraws draws;
    const std::vector<EntranceShown> shown = entranceRun(a, 2'000'000'000, draws);
    ASSERT_FALSE(shown.empty());
    std::vector<std::string> samples;
    std::size_t zooms = 0;
    std::size_t rises = 0;
    for (const EntranceShown& s : shown) {
        if (!s.sample.empty()) {
            samples.push_back(s.sample);
        }
        zooms += s.kind == Anim::ZoomIn ? 1 : 0;
        rises += s.kind == Anim::Rise ? 1 : 0;
        // Sound is on and captions with sound are off, so no frame of the run may show a caption.
        EXPECT_FALSE(s.captionShown);
    }
    EXPECT_EQ(samples, (std::vector<std::string>{"dwarf10.voc", "dwarf11.voc", "dwarf12.voc"}));
    EXPECT_EQ(zooms, 13u);
    EXPECT_EQ(rises, 16u);
    EXPECT_EQ(shown.back().kind, Anim::End);
    // Zoom and rise frames follow each other two 1/70 s boundaries apart.
    EXPECT_EQ(shown[1].at, 2'000'000'000u + 28'571'429u);
    // After the End the index equals the number of steps, and a later call to advance gives no
    // further frame.
    EXPECT_FALSE(a.advance(shown.back().at + 1'000'000'000, draws.random()));
    EXPECT_EQ(a.current, a.steps.size());
}

TEST(EntranceTiming, theGolemGrowlsWithItsSlideAndWaitsForTheGrowl) {
    Anim a = entranceAnimation({9, true});
    a.current = 1;
    EntranceDraws draws;
    const std::vector<EntranceShown> shown = entranceRun(a, entranceTickStart(100), draws);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> growls;
    for (const EntranceShown& s : shown) {
        if (s.sample == "ogre.voc") {
            growls.emplace_back(s.kind, s.count);
        }
    }
    // The growl starts on the slide's first frame and again once it has ended;
    // the Growl step plays it once more between the voices.
    EXPECT_EQ(growls, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{
                          {Anim::SlideIn, 0}, {Anim::SlideIn, 6}, {Anim::SlideIn, 12}, {Anim::Growl, 0}}));
    ASSERT_GT(shown.size(), 14u);
    EXPECT_EQ(shown[12].at, entranceTickStart(112));
    EXPECT_EQ(shown[13].kind, Anim::GrowlWait);
    EXPECT_EQ(shown[13].at, entranceTickStart(113));
    EXPECT_EQ(shown[14].kind, Anim::Voice);
    // The last slide growl starts at tick 112, and the voice follows the moment those 300 ms are
    // over, which need not be the start of a tick.
    EXPECT_EQ(shown[14].at, entranceTickStart(112) + 300 * kEntranceMs);
    EXPECT_EQ(shown[14].sample, "golem15.voc");
}

TEST(EntranceTiming, anEndedGrowlSkipsTheWait) {
    Anim a = entranceAnimation({9, true});
    // Entered directly, the wait finds no running growl, so a single advance passes it and returns
    // the first voice without a frame for the wait.
    a.current = 2;  // the wait, with no growl playing
    EntranceDraws draws;
    const auto frame = a.advance(5'000'000'000, draws.random());
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->kind, Anim::Voice);
    EXPECT_EQ(a.current, 3u);
}

TEST(EntranceTiming, withoutSoundTheFirstVoiceIsHeldUntilItsCaptionWraps) {
    EntranceSetup setup{8, false, VornSide::Umbrane, false};
    setup.captionLength = 3;
    // The duration function is empty here, which is allowed because sound is off and no sample is
    // timed.
    Anim a = entranceAnimation(setup, {});
    a.current = a.voiceStart;
    EntranceDraws draws;
    const std::vector<EntranceShown> shown = entranceRun(a, 1'000'000'000, draws);
    // The first voice (no sample) gains a character every second tick.
    ASSERT_GE(shown.size(), 5u);
    const std::uint64_t ticks[] = {18, 20, 22, 24};
    // With length 3 the end runs 0, 1, 2 and wraps to 0 on the fourth frame. That wrap sets
    // captionDone and lets the program move on to the pause.
    const std::uint32_t ends[] = {0, 1, 2, 0};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(shown[i].kind, Anim::Voice);
        EXPECT_EQ(shown[i].count, i);
        EXPECT_EQ(PresentationClock::tickAt(shown[i].at), ticks[i]);
        EXPECT_TRUE(shown[i].captionShown);
        EXPECT_EQ(shown[i].captionEnd, ends[i]);
    }
    EXPECT_TRUE(a.captionDone);
    EXPECT_EQ(shown[4].kind, Anim::Pause);
    EXPECT_FALSE(shown[4].captionShown);
    // The second voice shows a single frame; no sample is ever started.
    EXPECT_EQ(shown[5].kind, Anim::Voice);
    EXPECT_EQ(shown[6].kind, Anim::Pause);
    for (const EntranceShown& s : shown) {
        // The second voice has a sample name in its step, but with sound off acquired must not
        // hand it out.
        EXPECT_TRUE(s.sample.empty());
    }
}

TEST(EntranceTiming, aRussianCaptionStartsAtOneAndIsGoneOnceWrapped) {
    EntranceSetup setup{13, true, VornSide::Umbrane, true, true};
    setup.russian = true;
    setup.captionLength = 2;
    // Thirty seconds of voice outlast the short caption, so the last frame checked is still a
    // Voice and only its caption has gone.
    Anim a = entranceAnimation(setup, entranceDurations(30'000 * kEntranceMs));
    a.current = a.voiceStart;
    EntranceDraws draws;
    const auto first = a.advance(1'000'000'000, draws.random());
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->captionShown);
    EXPECT_EQ(first->captionEnd, 1u);
    a.acquired(1'000'000'000);
    const auto wrapped = a.advance(entranceTickStart(20), draws.random());
    ASSERT_TRUE(wrapped);
    // With length 2 the end goes from 1 straight back to 0, one caption step after the start at
    // tick 18.
    EXPECT_EQ(wrapped->captionEnd, 0u);
    EXPECT_TRUE(a.captionDone);
    a.acquired(entranceTickStart(20));
    const auto after = a.advance(entranceTickStart(22), draws.random());
    ASSERT_TRUE(after);
    EXPECT_EQ(after->kind, Anim::Voice);
    EXPECT_FALSE(after->captionShown);
}

TEST(EntranceTiming, soundWithoutADigitalDeviceStillNamesTheSamples) {
    Anim a = entranceAnimation({11, true, VornSide::Hollin, true, false, true});
    a.current = 1;
    EntranceDraws draws;
    ASSERT_TRUE(a.advance(1'000'000'000, draws.random()));
    EXPECT_STREQ(a.acquired(1'000'000'000), "sphinx10.voc");
    // Without a digital device the duration is 0, so the sample counts as ended at the moment it
    // starts, though its name is still handed out.
    EXPECT_EQ(a.sampleEnd, 1'000'000'000u);
}

TEST(EntranceTiming, anExhaustedClockLeavesTheFramePending) {
    Anim a = entranceAnimation({10, true});
    a.current = 2;
    EntranceDraws draws;
    // Only 5 ns are left before the 64-bit clock overflows, so the end of a 1 ms voice cannot be
    // represented.
    const std::uint64_t late = std::numeric_limits<std::uint64_t>::max() - 5;
    ASSERT_TRUE(a.advance(late, draws.random()));
    EXPECT_EQ(test::thrownBy([&] { a.acquired(late); }), "Presentation clock exhausted");
    // The failed call must leave the state as it was: the frame is still pending and the step not
    // started.
    EXPECT_TRUE(a.framePending);
    EXPECT_FALSE(a.stepStarted);
}

}  // namespace
}  // namespace kestrin
