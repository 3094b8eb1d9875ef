// Tests of the cutscene script model: the values builders and the player
// rely on without saying them (segment defaults, the instruction order, the
// sprite defaults), the stride, and how a script owns its segments.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <type_traits>

#include "front/cutscene_script.h"

namespace kestrin {
namespace {

using Segment = VornCutscene::Segment;

// The conversion narrows 64 bits to 32, and both ends are clamped: zero ticks still give a stride
// of 1, and values too large for the result stop at its maximum.
TEST(CutsceneStride, clampsTicksToOneAndTheLargestU32) {
    struct Case {
        std::uint64_t ticks;
        std::uint32_t stride;
    };
    // The row with 4294967296 tells clamping from plain truncation, which would give 0 there. The
    // last row could not show this, because the low 32 bits of the largest 64-bit value are all
    // ones and truncate to 4294967295 as well.
    const Case cases[] = {
        {0, 1},
        {1, 1},
        {2, 2},
        {37, 37},
        {4294967294ull, 4294967294u},
        {4294967295ull, 4294967295u},
        {4294967296ull, 4294967295u},
        {std::numeric_limits<std::uint64_t>::max(), 4294967295u},
    };
    // The tick count is streamed into the message because a failure inside the loop would
    // otherwise not say which row it came from.
    for (const Case& c : cases) EXPECT_EQ(VornCutscene::stride(c.ticks), c.stride) << c.ticks;
}

TEST(CutsceneSegment, defaultReadsKeysOnePerStepForOneStepAndIsSkipped) {
    // A const object without an initialiser compiles only if the class gives its plain members
    // default values or has a constructor of its own, so this line already guards against
    // uninitialised fields.
    const Segment segment;
    EXPECT_EQ(segment.input, Segment::Input::escape);
    EXPECT_EQ(std::uint32_t(segment.input), 2u);
    EXPECT_EQ(segment.steps, 1u);
    EXPECT_EQ(segment.reset, Segment::Reset::eachStep);
    EXPECT_FALSE(segment.generate);  // without a generator the player skips it
    // An empty std::function converts to false, so a single set hook makes the whole expression
    // true.
    EXPECT_FALSE(segment.periodic || segment.finish || segment.delayFor || segment.until ||
                 segment.onPresented || segment.onEnter);
    // One sum covers six numeric fields: a single nonzero default makes it nonzero, though the
    // failure then shows only the total and not the field.
    EXPECT_EQ(segment.delay + segment.interval + segment.fadeStep + segment.fadeStart +
                  segment.inputGroup + segment.tickLimit,
              0u);
    EXPECT_FALSE(segment.timed || segment.keepStart || segment.waitCue || segment.lateInput ||
                 segment.immediateAudio || segment.quitAllowed || segment.secondCue);
    EXPECT_TRUE(segment.entry.empty() && segment.exit.empty() && segment.name.empty());
}

// Together with the default segment test, which pins escape to 2, this fixes the input modes from
// 0 to 5. Inserting an enumerator in the middle would shift the later ones and change the meaning
// of segments that state their mode by number.
TEST(CutsceneSegment, resetAndInputCarryTheirNumbers) {
    EXPECT_EQ(std::uint32_t(Segment::Reset::eachShown), 1u);
    EXPECT_EQ(std::uint32_t(Segment::Reset::segmentStart), 2u);
    EXPECT_EQ(std::uint32_t(Segment::Reset::keepPrevious), 3u);
    EXPECT_EQ(std::uint32_t(Segment::Input::none), 0u);
    EXPECT_EQ(std::uint32_t(Segment::Input::queued), 1u);
    EXPECT_EQ(std::uint32_t(Segment::Input::exitOnKey), 3u);
    EXPECT_EQ(std::uint32_t(Segment::Input::keyEnds), 4u);
    EXPECT_EQ(std::uint32_t(Segment::Input::keyCutsWaits), 5u);
    // Builders may also state them by number.
    EXPECT_EQ(Segment::Reset{2}, Segment::Reset::segmentStart);
}

// The player dispatches on the variant index, so the kinds keep their order.
TEST(CutsceneInstruction, kindsKeepTheirIndexOrder) {
    using I = VornCutscene::Instruction;
    // Each entry pairs a sample value with the index it must have. The contents are arbitrary,
    // since only the alternative held by the variant is looked at.
    const std::pair<I, std::size_t> kinds[] = {
        {VornCutscene::Raw{"a"}, 0},          {VornCutscene::Compressed{"a"}, 1},
        {VornCutscene::PrepareCompressed{"a"}, 2}, {VornCutscene::Palette{"a"}, 3},
        {VornCutscene::Restore{"p"}, 4},      {VornCutscene::Store{"p"}, 5},
        {VornCutscene::Sprite{"s"}, 6},       {VornCutscene::Merge{"a", "b", 1}, 7},
        {VornCutscene::HorizontalMerge{"a", "b", 1}, 8}, {VornCutscene::Rotate{"p", 3}, 9},
        {VornCutscene::Scroll{15}, 10},       {VornCutscene::Text{"t"}, 11},
        {VornCutscene::Level{128}, 12},       {VornCutscene::Prepare{"s"}, 13},
        {VornCutscene::Load{"r"}, 14},
        {VornCutscene::Archive{VornSceneArchive::ProgramIntro}, 15},
        {VornCutscene::Audio{VornCutscene::Audio::effect, "", 33}, 16},
    };
    for (const auto& [instruction, index] : kinds) EXPECT_EQ(instruction.index(), index);
    // The table covers indices 0 to 16, so the count catches a kind appended at the end, which
    // would leave all the indices above unchanged. A new kind needs a row here and a larger count.
    EXPECT_EQ(std::variant_size_v<I>, 17u);
}

// The braces stop after y, so scale, flags and both clip rows come from the member initialisers.
// The negative x also shows that positions are signed and may lie left of the frame.
TEST(CutsceneInstruction, spriteDefaultsToFullSizeUnflaggedOverAllRows) {
    const VornCutscene::Sprite sprite{"wizard", 3, -4, 12};
    EXPECT_EQ(sprite.frame, 3u);
    EXPECT_EQ(sprite.x, -4);
    EXPECT_EQ(sprite.y, 12);
    EXPECT_EQ(sprite.scale, 0);
    EXPECT_EQ(sprite.flags, 0u);
    EXPECT_EQ(sprite.clipTop, 0u);
    EXPECT_EQ(sprite.clipBottom, 200u);
}

// Builders write instructions and contexts as braced lists, so a swapped
// member (top for left, second for first) would compile and misdraw.
TEST(CutsceneInstruction, membersKeepTheirDeclarationOrderForBracedLists) {
    // Every number differs from the others, so swapping any two members makes at least one check
    // fail.
    const VornCutscene::Text text{"t", 1, 2, 3, 4, 5, 6};
    EXPECT_EQ(text.text, "t");
    EXPECT_EQ(text.x, 1);
    EXPECT_EQ(text.y, 2);
    EXPECT_EQ(text.left, 3);
    EXPECT_EQ(text.top, 4);
    EXPECT_EQ(text.right, 5);
    EXPECT_EQ(text.bottom, 6);

    // The bottom clip row is declared before the top one, so the list reads 150, 20 and not the
    // other way round. A sprite that needs only a lower limit can then leave out the last value.
    const VornCutscene::Sprite sprite{"s", 1, 2, 3, 4, 2048, 150, 20};
    EXPECT_EQ(sprite.scale, 4);
    EXPECT_EQ(sprite.flags, 2048u);
    EXPECT_EQ(sprite.clipBottom, 150u);
    EXPECT_EQ(sprite.clipTop, 20u);

    const VornCutscene::Merge merge{"first", "second", 7};
    EXPECT_EQ(merge.first, "first");
    EXPECT_EQ(merge.second, "second");
    const VornCutscene::HorizontalMerge pan{"first", "second", 9};
    EXPECT_EQ(pan.first, "first");
    EXPECT_EQ(pan.offset, 9u);

    // The kind is compared with the number 3 instead of the enumerator, which ties the braced list
    // to the numbering as well as to the member order.
    const VornCutscene::Audio audio{VornCutscene::Audio::retainDigital, "roar.voc", 5};
    EXPECT_EQ(audio.kind, 3u);
    EXPECT_EQ(audio.name, "roar.voc");
    EXPECT_EQ(audio.value, 5u);

    // The two cue flags get opposite values; with equal ones a swap would go unnoticed.
    const VornCutscene::Context context{3, 100, 40, true, false};
    EXPECT_EQ(context.step, 3u);
    EXPECT_EQ(context.ticks, 100u);
    EXPECT_EQ(context.segmentTicks, 40u);
    EXPECT_TRUE(context.cue);
    EXPECT_FALSE(context.secondCue);
}

// These are plain numbers inside an instruction, so renumbering an enumerator would still compile
// while audio and archive instructions silently changed their meaning.
TEST(CutsceneInstruction, audioKindsAndArchiveValuesAreTheNumbersThePlayerReads) {
    EXPECT_EQ(VornCutscene::Audio::song, 0u);
    EXPECT_EQ(VornCutscene::Audio::fadeSong, 1u);
    EXPECT_EQ(VornCutscene::Audio::effect, 2u);
    EXPECT_EQ(VornCutscene::Audio::retainDigital, 3u);
    EXPECT_EQ(VornCutscene::Audio::startDigital, 4u);
    EXPECT_EQ(VornCutscene::Audio::stopDigital, 5u);
    EXPECT_EQ(VornCutscene::Audio::mixer, 6u);
    EXPECT_EQ(std::uint32_t(VornSceneArchive::ProgramIntro), 7u);
    EXPECT_EQ(std::uint32_t(VornSceneArchive::ProgramUmbr), 8u);
}

// Follows one script through its life: a hook captures shared state, the script is moved, the hook
// runs from its new place, and destruction then lets go of the captures.
TEST(CutsceneScript, movesHooksAndSharedObservationsWithoutCopying) {
    // A copied hook would still point to the same captured state, so two scripts would advance one
    // counter between them. Being move-only rules that out at compile time.
    static_assert(!std::is_copy_constructible_v<VornCutscene>);
    static_assert(std::is_nothrow_move_constructible_v<VornCutscene>);

    auto observations = std::make_shared<VornCutscene::Observations>();
    auto state = std::make_shared<int>(0);
    VornCutscene script;
    script.observations = observations;
    Segment& segment = script.segments.emplace_back();
    segment.name = "stars descent";
    // The captures are shared pointers held by value, so the hook keeps both objects alive by
    // itself and stays valid when the script moves. Capturing the script or the segment by
    // reference would dangle after the move.
    segment.generate = [state, observations](const VornCutscene::Context& context) {
        ++*state;
        observations->starsOffsets.push_back(context.step * 2);
        return VornCutscene::Instructions{VornCutscene::Merge{"stars", "lake", context.step * 2}};
    };
    script.trailingAt = 0;

    VornCutscene played = std::move(script);
    VornCutscene::Context context;
    context.step = 4;
    // Step 4 gives offset 4 * 2 = 8, which shows up both in the returned merge and in the
    // observations that the test still holds.
    const VornCutscene::Instructions list = played.segments.at(0).generate(context);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(std::get<VornCutscene::Merge>(list[0]).offset, 8u);
    EXPECT_EQ(*state, 1);
    EXPECT_EQ(played.observations->starsOffsets, std::vector<std::uint32_t>{8});
    // This compares the pointers, not the contents: the move must hand over the very same
    // observations object.
    EXPECT_EQ(played.observations, observations);

    // Destroying the script releases its share of what the hooks captured.
    const std::weak_ptr<int> watch = state;
    // Dropping the local pointer leaves the hook's capture as the only owner, so the weak pointer
    // can expire only once the hook is gone.
    state.reset();
    // Assigning an empty script destroys the old segments together with their hooks.
    played = VornCutscene();
    EXPECT_TRUE(watch.expired());
    // Before the assignment there were three owners: the local pointer, the script and the hook's
    // capture. Only the local one may remain.
    EXPECT_EQ(observations.use_count(), 1);
}

// Hooks write into this record as they run, so a fresh one has to start empty for its entries to
// come from the current script alone.
TEST(CutsceneObservations, startZeroFilled) {
    const VornCutscene::Observations observations;
    EXPECT_EQ(observations.stride, 0u);
    EXPECT_FALSE(observations.seen);
    EXPECT_TRUE(observations.digitRows.empty() && observations.captionTicks.empty() &&
                observations.readyFrames.empty());
}

}  // namespace
}  // namespace kestrin
