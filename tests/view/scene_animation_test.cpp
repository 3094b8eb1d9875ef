// The scene presentation's animation: mirror flags of movement, the per-frame
// advance of monster walking, attack and effect frames, the object frame
// overrides of the animation step, portrait sparkles and feedback.
#include "view/scene_presentation.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <stdexcept>
#include <utility>
#include <vector>

#include "support/host/thrown_message.h"
#include "support/rules/monster_file.h"

namespace kestrin {
namespace {

// Drives a scene presentation by hand, one call for each drawn frame or object step, and compares
// the frame numbers, phases and flags left in its public fields with traced sequences. Monster
// frames, effect phases and counters move on advanceAfterDraw, which takes the drawn map. Object
// frames move through advanceObjectFrames instead, and only after objectStepDue has been set, so
// those tests set it again before each step. Each test builds its own presentations, so no state
// passes from one test to the next.
constexpr VornMapIdentity kAnimationMap{VornSide::Hollin, 4};
// Differs from kAnimationMap in the number alone, so a test can tell whether the number is
// compared as well as the side.
constexpr VornMapIdentity kAnimationOtherMap{VornSide::Hollin, 5};

// Passes the record through the real parser, so the entry holds what a loaded monster file would
// give. The effect goes into the record only: a test that needs a running effect must set
// effectState, effectTint or effectPhase on the entry itself.
VornScenePresentation::Entry animationEntry(std::uint8_t animationByte, std::uint8_t effect,
                                            std::uint32_t frame) {
    fixtures::MonRecord record = fixtures::MonRecord::combatProfileB();
    record.image = 4;
    record.animation = animationByte;
    record.effect = effect;
    VornScenePresentation::Entry entry;
    entry.record = VornMonsterFormat::parse(fixtures::monFile({record}))[0];
    entry.animation = frame;
    return entry;
}

// The walking or attack frames of one entry over `count` advances.
std::vector<std::uint32_t> animationFrames(VornScenePresentation::Entry entry, int count) {
    VornScenePresentation presentation(1);
    // The map holds this one monster, which is why begin() below finds it. The same entry stays in
    // the map over the whole run, so state other than the frame number, such as walking direction
    // or remaining repeats, carries from one advance to the next.
    presentation.monsters.emplace(VornMonsterIdentity{kAnimationMap, 0}, entry);
    std::vector<std::uint32_t> frames;
    for (int i = 0; i < count; ++i) {
        presentation.advanceAfterDraw(kAnimationMap);
        frames.push_back(presentation.monsters.begin()->second.animation);
    }
    return frames;
}

// Turns toggle the flags even when moved is false, while steps and strafes need a real move.
// Forward leaves the sky alone; a strafe toggles sky and ground together. Suppression takes the
// ground toggle from a turn and cancels a forward step entirely.
TEST(SceneAnimation, navigationTogglesTheMirrorFlagsOfAMovement) {
    struct Case {
        std::uint32_t action;
        bool moved;
        bool suppressed;
        bool sky;
        bool ground;
    };
    const Case cases[] = {
        {NavigationAction::TurnLeft, false, false, true, true},
        {NavigationAction::TurnRight, true, true, true, false},  // suppressed turn: the sky only
        {NavigationAction::Forward, true, false, false, true},
        {NavigationAction::Back, false, false, false, false},  // did not move
        {NavigationAction::Forward, true, true, false, false},
        {NavigationAction::StrafeLeft, true, false, true, true},
        {NavigationAction::StrafeRight, true, false, true, true},
        {NavigationAction::StrafeRight, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        VornScenePresentation presentation(1);
        presentation.indoorFlip = true;  // toggled, not set
        presentation.navigation(NavigationAction{c.action}, c.moved, c.suppressed);
        EXPECT_EQ(presentation.skyFlip, c.sky);
        EXPECT_EQ(presentation.groundFlip, c.ground);
        // The indoor flag started true and the ground flag false, so toggling both together keeps
        // them opposite. Code that set the indoor flag instead of toggling it would fail on the
        // turn and strafe rows.
        EXPECT_EQ(presentation.indoorFlip, !c.ground);
        EXPECT_FALSE(presentation.waterFlip);
    }
}

// Indexes run from 0 to 29 and frames from 0 to 4, with both upper ends accepted. Setting a frame
// also clears the stamp, here from 77 to 0, so no old time stays with the new frame.
TEST(SceneAnimation, spellFrameSetsTheSparkleWithinItsRange) {
    VornScenePresentation presentation(1);
    presentation.characterFeedback[29].sparkleStamp = 77;
    presentation.spellFrame(29, 4);  // ends a sparkle
    EXPECT_EQ(presentation.characterFeedback[29].sparkleFrame, 4u);
    EXPECT_EQ(presentation.characterFeedback[29].sparkleStamp, 0u);
    presentation.spellFrame(0, 2);
    EXPECT_EQ(presentation.characterFeedback[0].sparkleFrame, 2u);

    // Each pair breaks one limit by one: index 30 with a valid frame, then frame 5 with a valid
    // index.
    for (const auto& [index, frame] : {std::pair{30u, 0u}, std::pair{0u, 5u}}) {
        // The init captures copy the values because a C++17 lambda cannot capture structured
        // bindings by name.
        EXPECT_EQ(test::thrownBy([&, index = index, frame = frame] { presentation.spellFrame(index, frame); }),
                  "Invalid retained portrait sparkle");
    }
    // Still 2 from the earlier call, so the rejected frame 5 was refused before anything was
    // written.
    EXPECT_EQ(presentation.characterFeedback[0].sparkleFrame, 2u);
}

// Seven advances are enough to wrap the wall phase, which has five values, but leave the float
// phase at its last value, 7. The hit splat with 2 frames left gets five advances more than it
// needs, which would show an unsigned count running below zero.
TEST(SceneAnimation, advanceAfterDrawWrapsTheFrameCountersAndCountsDownHitSplats) {
    VornScenePresentation presentation(1);
    presentation.hitSplats[0].framesLeft = 2;
    presentation.hitSplats[2].framesLeft = 9;
    for (int i = 0; i < 7; ++i) {
        presentation.advanceAfterDraw(kAnimationMap);
    }
    EXPECT_EQ(presentation.wallPhase, 2u);  // 7 mod 5
    EXPECT_EQ(presentation.floatPhase, 7u);
    EXPECT_EQ(presentation.drawCount, 7u);
    EXPECT_EQ(presentation.hitSplats[0].framesLeft, 0u);  // stops at 0
    EXPECT_EQ(presentation.hitSplats[1].framesLeft, 0u);
    EXPECT_EQ(presentation.hitSplats[2].framesLeft, 2u);
    // The eighth advance takes the float phase from 7 back to 0.
    presentation.advanceAfterDraw(kAnimationMap);
    EXPECT_EQ(presentation.floatPhase, 0u);
}

// Walking uses frames 0 to 7. Animation byte 0 goes from 7 straight to 0; byte 1 turns round at
// both ends and shows each end frame once. Frame 6 leads to 7 on the way up and to 5 on the way
// down, so the frame number alone does not decide the next one.
TEST(SceneAnimation, walkingFramesRunRoundOrBackAndForth) {
    EXPECT_EQ(animationFrames(animationEntry(0, 0, 5), 5), (std::vector<std::uint32_t>{6, 7, 0, 1, 2}));
    EXPECT_EQ(animationFrames(animationEntry(1, 0, 5), 12),
              (std::vector<std::uint32_t>{6, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3}));
}

// An attack runs through frames 8 to 10 and then walking resumes at 0. Frame 11 stands apart:
// without repeats it stays where it is.
TEST(SceneAnimation, attackFramesRepeatAndReturnToWalking) {
    struct Case {
        std::uint32_t start;
        std::uint32_t repeats;
        std::vector<std::uint32_t> frames;
    };
    // Repeats are used up on the last attack frame. From 8 with 2 repeats the run reaches 10,
    // holds it for one more draw while a repeat is spent, then goes to 0. With 1 repeat left at 10
    // the next advance already gives 0, the same as with none. Frame 11 with 2 repeats holds once
    // and then leaves for 0.
    const Case cases[] = {
        {8, 0, {9, 10, 0, 1}},
        {8, 2, {9, 10, 10, 0, 1}},
        {10, 1, {0, 1}},  // the last repeat ends at walking frame 0
        {11, 0, {11, 11, 11}},
        {11, 2, {11, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " repeats " << c.repeats);
        VornScenePresentation::Entry entry = animationEntry(0, 0, c.start);
        entry.attackRepeats = c.repeats;
        EXPECT_EQ(animationFrames(entry, static_cast<int>(c.frames.size())), c.frames);
    }
}

// Three monsters share the same six advances: one pulsing its own effect, one whose spell tint
// gives way to the record's effect, and one whose spell tint gives way to nothing.
TEST(SceneAnimation, effectsPulseAndSpellTintsFallBackToTheRecordsEffect) {
    VornScenePresentation presentation(1);
    const VornMonsterIdentity pulsing{kAnimationMap, 0};
    const VornMonsterIdentity tinted{kAnimationMap, 1};
    const VornMonsterIdentity plainTinted{kAnimationMap, 2};
    VornScenePresentation::Entry held = animationEntry(0, 6, 3);
    held.effectState = held.effectTint = 6;
    held.status = 3;  // held: frames freeze, the effect still pulses
    presentation.monsters.emplace(pulsing, held);
    VornScenePresentation::Entry spell = animationEntry(0, 6, 0);
    spell.effectTint = 10;
    spell.effectPhase = 5;
    presentation.monsters.emplace(tinted, spell);
    VornScenePresentation::Entry plain = animationEntry(0, 0, 0);
    plain.effectTint = 10;
    plain.effectPhase = 6;
    presentation.monsters.emplace(plainTinted, plain);

    using StatePhase = std::pair<std::uint32_t, std::uint32_t>;
    // Bit 0x80 in the state marks the falling half of the pulse. The phase climbs to 2, stays
    // there for the draw that sets the bit, then falls; the step from 1 to 0 clears the bit again.
    // A full pulse therefore takes five advances.
    const std::vector<StatePhase> pulse{{6, 1}, {6, 2}, {0x86, 2}, {0x86, 1}, {6, 0}, {6, 1}};
    // The spell tint starts at phase 5 and runs through 7. The third advance wraps the phase to 0
    // and loads state and tint from the record's effect 6, and the usual pulse follows from there.
    const std::vector<StatePhase> spellRun{{0, 6}, {0, 7}, {6, 0}, {6, 1}, {6, 2}, {0x86, 2}};
    for (std::size_t i = 0; i < pulse.size(); ++i) {
        presentation.advanceAfterDraw(kAnimationMap);
        const auto& a = presentation.monsters.at(pulsing);
        EXPECT_EQ(StatePhase(a.effectState, a.effectPhase), pulse[i]) << i;
        EXPECT_EQ(a.effectTint, 6u);
        EXPECT_EQ(a.animation, 3u);
        const auto& b = presentation.monsters.at(tinted);
        EXPECT_EQ(StatePhase(b.effectState, b.effectPhase), spellRun[i]) << i;
        // Tint 10 lasts for the first two advances, at phases 6 and 7, and changes on the same
        // advance as the state.
        EXPECT_EQ(b.effectTint, i < 2 ? 10u : 6u) << i;
    }
    // Its phase started at 6, so the wrap came on the second advance. The four advances after it
    // leave the phase at 0, since no effect is there to pulse.
    const auto& c = presentation.monsters.at(plainTinted);
    EXPECT_EQ(c.effectTint, 0u);  // the record has no effect: the tint ended at the wrap
    EXPECT_EQ(c.effectPhase, 0u);
}

// One monster differs from the drawn map in number, another in side with the same number 4, so
// comparing only half of the map identity would move a wrong one.
TEST(SceneAnimation, onlyTheDrawnMapsMonstersAdvance) {
    VornScenePresentation presentation(1);
    presentation.monsters.emplace(VornMonsterIdentity{kAnimationOtherMap, 0}, animationEntry(0, 0, 2));
    presentation.monsters.emplace(VornMonsterIdentity{{VornSide::Umbrane, 4}, 0}, animationEntry(0, 0, 2));
    presentation.monsters.emplace(VornMonsterIdentity{kAnimationMap, 7}, animationEntry(0, 0, 2));
    presentation.advanceAfterDraw(kAnimationMap);
    EXPECT_EQ(presentation.monsters.at({kAnimationOtherMap, 0}).animation, 2u);
    EXPECT_EQ(presentation.monsters.at({{VornSide::Umbrane, 4}, 0}).animation, 2u);
    EXPECT_EQ(presentation.monsters.at({kAnimationMap, 7}).animation, 3u);
}

// An object frame lookup over fixed answers, counting its calls.
struct AnimationObjects {
    std::map<VornObjectIdentity, VornObjectFrameView> answers;
    int calls = 0;

    // The returned function holds a pointer to this struct, so it must not outlive it. Answers
    // added later are seen by lookups made earlier, and their calls add to the same counter.
    VornScenePresentation::ObjectFrameLookup lookup() {
        return [this](VornObjectIdentity identity) -> std::optional<VornObjectFrameView> {
            ++calls;
            const auto found = answers.find(identity);
            return found == answers.end() ? std::nullopt : std::optional(found->second);
        };
    }
};

// Stands for a missing entry in the frame lists below; it lies outside the frames these objects
// use, so it cannot be mistaken for one.
constexpr std::uint32_t kAnimationErased = 999;

VornObjectIdentity animationObject(std::uint64_t index, VornMapIdentity map = kAnimationMap) { return {map, index}; }

// An entry in objectFrames overrides an object's own frame, so returning to that frame means
// erasing the entry rather than storing the number. The answers give sprite, own frame and last
// frame: {40, 2, 5} runs from 2 to 5.
TEST(SceneAnimation, objectFramesAdvanceWithinTheirRangeAndReturnToTheirOwnFrame) {
    VornScenePresentation presentation(1);
    AnimationObjects objects;
    objects.answers[animationObject(0)] = {40, 2, 5};
    objects.answers[animationObject(1)] = {40, 2, 5};
    objects.answers[animationObject(3)] = {40, 0, 255};
    objects.answers[animationObject(0, kAnimationOtherMap)] = {40, 2, 5};
    presentation.objectFrames = {{animationObject(0), 3},
                                 {animationObject(1), 5},   // 6 is past 5: back to 2, its own frame
                                 {animationObject(2), 3},   // no answer
                                 {animationObject(3), 255},  // 256 taken modulo 256 is its first frame
                                 {animationObject(0, kAnimationOtherMap), 3}};
    presentation.objectStepDue = true;
    presentation.advanceObjectFrames(kAnimationMap, objects.lookup());
    EXPECT_FALSE(presentation.objectStepDue);
    // Only the object still inside its range on the drawn map moved, from 3 to 4. The one on the
    // other map keeps 3 although the lookup could answer for it; the other three entries are gone,
    // including the one without an answer.
    EXPECT_EQ(presentation.objectFrames, (std::map<VornObjectIdentity, std::uint32_t>{
                                             {animationObject(0), 4}, {animationObject(0, kAnimationOtherMap), 3}}));

    // Without a new step nothing moves, however often it is called.
    const int calls = objects.calls;
    for (int i = 0; i < 3; ++i) {
        presentation.advanceObjectFrames(kAnimationMap, objects.lookup());
    }
    presentation.advanceObjectFrames(kAnimationMap, {});  // an empty lookup is never asked
    EXPECT_EQ(objects.calls, calls);
    EXPECT_EQ(presentation.objectFrames.at(animationObject(0)), 4u);

    // A retained copy on show keeps the step pending.
    presentation.objectStepDue = true;
    // The step must survive the time the copy is shown, so the flag stays set and the frame stays
    // at 4.
    presentation.retainedActive = true;
    presentation.advanceObjectFrames(kAnimationMap, objects.lookup());
    EXPECT_TRUE(presentation.objectStepDue);
    EXPECT_EQ(presentation.objectFrames.at(animationObject(0)), 4u);

    presentation.retainedActive = false;
    // The step left pending above now runs and has an entry to ask about, so the empty function is
    // really called and throws. The empty lookup passed earlier did no harm because no step was
    // due.
    EXPECT_THROW(presentation.advanceObjectFrames(kAnimationMap, {}), std::bad_function_call);
}

// The animated object needs no entry beforehand: the step creates one. For certain pairs of side
// and sprite the loop is fixed and ignores the answered range of 2 to 5. Sprite 16 on the Hollin
// side goes 3, 4 and then 1, never reaching 5, while the same sprite on the Umbrane side follows
// its range and ends by losing its entry.
TEST(SceneAnimation, theAnimatedObjectLoopsBySprite) {
    struct Case {
        VornMapIdentity map;
        std::int32_t sprite;
        std::vector<std::uint32_t> frames;
    };
    const VornMapIdentity umbrane{VornSide::Umbrane, 4};
    const Case cases[] = {
        {kAnimationMap, 16, {3, 4, 1, 2}},  // inserted at its first frame 2, then advanced
        {umbrane, 15, {3, 4, 1, 2}},
        {kAnimationMap, 73, {3, 4, 1, 2}},
        {kAnimationMap, 58, {1, 1, 1, 1}},
        {umbrane, 16, {3, 4, 5, kAnimationErased}},  // its own range: back to 2, its own frame
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sprite << " side " << int(c.map.side));
        VornScenePresentation presentation(1);
        AnimationObjects objects;
        objects.answers[animationObject(6, c.map)] = {c.sprite, 2, 5};
        presentation.animatedObject = animationObject(6, c.map);
        std::vector<std::uint32_t> frames;
        for (std::size_t i = 0; i < c.frames.size(); ++i) {
            // An advance uses up the step, so it is made due again for each expected frame.
            presentation.objectStepDue = true;
            presentation.advanceObjectFrames(c.map, objects.lookup());
            const auto found = presentation.objectFrames.find(animationObject(6, c.map));
            frames.push_back(found == presentation.objectFrames.end() ? kAnimationErased : found->second);
        }
        EXPECT_EQ(frames, c.frames);
    }

    // An animated object on another map, or one the lookup does not answer, gets no entry.
    VornScenePresentation presentation(1);
    AnimationObjects objects;
    presentation.animatedObject = animationObject(1);
    presentation.objectStepDue = true;
    presentation.advanceObjectFrames(kAnimationMap, objects.lookup());
    // Now the lookup can answer, which leaves the different drawn map as the only reason for no
    // entry.
    objects.answers[animationObject(1)] = {16, 0, 0};
    presentation.objectStepDue = true;
    presentation.advanceObjectFrames(kAnimationOtherMap, objects.lookup());
    EXPECT_TRUE(presentation.objectFrames.empty());
}

// Each setter runs on a fresh presentation and changes one field, so that field alone must make
// feedback active. Sparkle frame 3 is the highest that still shows.
TEST(SceneAnimation, feedbackIsActiveWhileSomethingShows) {
    const std::vector<std::function<void(VornScenePresentation&)>> shows{
        [](VornScenePresentation& p) { p.characterFeedback[12].sparkleFrame = 3; },
        [](VornScenePresentation& p) { p.characterFeedback[29].hitMarkFlag = 1; },
        [](VornScenePresentation& p) { p.characterFeedback[0].soundPending = true; },
        [](VornScenePresentation& p) { p.hitSplats[2].framesLeft = 1; },
    };
    EXPECT_FALSE(VornScenePresentation(1).feedbackActive());
    for (std::size_t i = 0; i < shows.size(); ++i) {
        VornScenePresentation presentation(1);
        shows[i](presentation);
        EXPECT_TRUE(presentation.feedbackActive()) << i;
    }
    VornScenePresentation quiet(1);
    quiet.characterFeedback[3].sparkleFrame = 9;  // 4 or more shows nothing
    quiet.characterFeedback[3].hitMarkFrame = 2;  // a frame without its flag
    // An amount without frames left is not drawn, so it does not count as active.
    quiet.hitSplats[1].amount = 40;
    EXPECT_FALSE(quiet.feedbackActive());
}

}  // namespace
}  // namespace kestrin
