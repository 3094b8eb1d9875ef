// The audio engine's construction from the UI data and drivers, its device
// queries and the presentation clock that drives the music drivers.
#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

#include "audio/audio.h"
#include "support/audio/engine_data.h"
#include "support/audio/test_output.h"
#include "support/host/thrown_message.h"

namespace kestrin {
namespace {

// Origin in nanoseconds that the tests expect of an engine made by AudioEngineBuilder with its
// default settings. At exactly this time the sample count is 0, and an action stamped one
// nanosecond earlier is refused, so a change here must go together with the builder's default.
constexpr std::uint64_t kEngineOrigin = 1'000'000;

// A started sample counts as a whole one: 1 ns is about 0.00005 of a sample and gives 1. The count
// comes from the total time since the origin, not from a sum over the calls. Rounding each step up
// on its own would give 1 + 49,716 = 49,717 after the full second instead of 49,716.
TEST(AudioEngineClock, advanceCountsDriverSamplesRoundedUp) {
    test::TestAudioOutput output;
    test::AudioEngineBuilder builder;
    const auto audio = builder.make();
    audio->advance(kEngineOrigin);
    EXPECT_EQ(audio->samples(), 0u);
    audio->advance(kEngineOrigin + 1);
    EXPECT_EQ(audio->samples(), 1u);
    audio->advance(kEngineOrigin + 1'000'000'000);
    EXPECT_EQ(audio->samples(), 49'716u);
}

TEST(AudioEngineClock, driverTicksFallOnTheirSampleBoundaries) {
    test::TestAudioOutput output;
    const auto audio = test::AudioEngineBuilder{}.make();
    // Sample 683 begins just before 683 / 49,716 s; advance by whole samples.
    const auto at = [](std::uint64_t sample) { return kEngineOrigin + sample * 1'000'000'000 / 49'716; };
    // One whole sample short of the first boundary, so no tick may have fallen yet.
    audio->advance(at(682));
    EXPECT_EQ(audio->ticks(), 0u);
    // The extra nanosecond is needed because at() truncates. 683 / 49,716 s is 13,738,032.02 ns,
    // which becomes 13,738,032 and lies just short of the boundary; one more passes it. The same
    // holds for sample 1366 below.
    audio->advance(at(683) + 1);
    EXPECT_EQ(audio->ticks(), 1u);
    audio->advance(at(1366) + 1);
    EXPECT_EQ(audio->ticks(), 2u);
    EXPECT_EQ(VerovaDriver::sampleBoundary(2), 1366u);
}

// Music device 0 has no driver to count ticks, so they are derived from the elapsed time.
// clockTicks() therefore takes the span since the origin, one second here, and not the absolute
// time given to advance().
TEST(AudioEngineClock, withoutADriverTicksFollowTheClock) {
    test::TestAudioOutput output;
    test::AudioEngineBuilder builder;
    builder.config.music = 0;
    const auto audio = builder.make();
    audio->advance(kEngineOrigin + 1'000'000'000);
    EXPECT_EQ(audio->samples(), 49'716u);
    EXPECT_EQ(audio->ticks(), VerovaDriver::clockTicks(1'000'000'000));
}

// Two rules for a time that lies behind the clock. advance() refuses it outright, while a stamped
// action or query accepts it as long as it is not before the origin. The exception types differ
// too: std::logic_error for a clock moved backwards, std::underflow_error for a time before the
// origin, and the second does not derive from the first.
TEST(AudioEngineClock, refusesTimesBeforeTheClockAndItsOrigin) {
    test::TestAudioOutput output;
    const auto audio = test::AudioEngineBuilder{}.make();
    audio->advance(kEngineOrigin + 500);
    EXPECT_EQ(test::thrownBy([&] { audio->advance(kEngineOrigin + 499); }), "Audio presentation clock moved backwards");
    EXPECT_THROW(audio->advance(kEngineOrigin + 499), std::logic_error);
    // A stamped action between origin and the last time leaves the clock.
    audio->stopDigital(kEngineOrigin + 499);
    // 500 ns is about 0.025 of a sample, rounded up to 1. The refused advances and the late
    // stopDigital() have added nothing.
    EXPECT_EQ(audio->samples(), 1u);
    EXPECT_EQ(test::thrownBy([&] { audio->stopDigital(kEngineOrigin - 1); }),
              "Audio action predates presentation clock origin");
    EXPECT_THROW(audio->cdBusy(kEngineOrigin - 1), std::underflow_error);
    // A later stamped action moves the clock.
    audio->stopCd(kEngineOrigin + 1'000'000'000);
    // The stamped action alone has brought the clock to one second; no advance() was needed.
    EXPECT_EQ(audio->samples(), 49'716u);
}

TEST(AudioEngineClock, exhaustedClockIsAnOverflow) {
    test::TestAudioOutput output;
    test::AudioEngineBuilder builder;
    builder.origin = 0;
    builder.config.music = 0;
    const auto audio = builder.make();
    audio->advance(10);
    // The 10 ns already played are kept across the rebase, so from now on a time t stands for t +
    // 10. The largest 64-bit value then no longer fits, which is what makes the next call
    // overflow.
    audio->rebaseClock(0);
    const std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
    EXPECT_EQ(test::thrownBy([&] { audio->advance(top); }), "Presentation clock exhausted");
    EXPECT_THROW(audio->cdBusy(top), std::overflow_error);
    EXPECT_EQ(audio->samples(), 1u);  // nothing changed
}

// One rebase goes back to 5 ns, far below the old origin, the other jumps about 8 s ahead of the
// clock. Neither jump may be counted: one second before the rebase and one after it give 2 ×
// 49,716 samples in both cases.
TEST(AudioEngineClock, rebaseCountsOnlyTheNewSpan) {
    for (const std::uint64_t rebase : {std::uint64_t{5}, std::uint64_t{9'000'000'000}}) {
        test::TestAudioOutput output;
        const auto audio = test::AudioEngineBuilder{}.make();
        audio->advance(kEngineOrigin + 1'000'000'000);
        audio->rebaseClock(rebase);
        audio->advance(rebase + 1'000'000'000);
        EXPECT_EQ(audio->samples(), 2u * 49'716u) << rebase;
        // Times before the new base but after the moved origin still stamp.
        audio->stopCd(rebase);
        // The clock stands one second past the new base by now, so advance() still refuses to go
        // back to it, although stopCd() has just accepted the same time.
        EXPECT_THROW(audio->advance(rebase), std::logic_error);
    }
}

TEST(AudioEngineConstruction, readsTheTablesOfTheUiData) {
    test::TestAudioOutput output;
    test::AudioUiModule module;
    // The reversed order shows whether the table is really consulted: wall kind 1 must lead to
    // song 4, where an engine using the wall kind directly would pick song 1.
    module.writer.audio.wallKindSongs = {5, 4, 3, 2, 1, 0};
    // 32 characters is the longest voice name accepted; the next test has 33 refused.
    module.writer.audio.voiceNames[3] = std::string(32, 'v');
    test::AudioEngineBuilder builder;
    builder.ui = module.build();
    const auto audio = builder.make();
    VornMapGeometry indoor;
    indoor.wallKind = 1;
    EXPECT_EQ(audio->mapSong(indoor), module.hollin(4));
    VornMapGeometry outdoor;
    // With this flag the map gets song 0 whatever the table says; wall kind 1 would otherwise give
    // song 4 again.
    outdoor.flags2 = 0x8000;
    outdoor.wallKind = 1;
    EXPECT_EQ(audio->mapSong(outdoor), module.hollin(0));
    EXPECT_EQ(audio->umbraneMapSong(41), module.umbrane(41));
    EXPECT_EQ(audio->locationSong(6, VornSide::Hollin), module.location(6));
    EXPECT_EQ(audio->locationSong(1, VornSide::Umbrane), "sf09.m");
    // 41 and 6 above are the last valid indexes of their tables, so 42 and 7 are the first ones
    // past the end. Umbrane already refuses location 6, with a message of its own.
    EXPECT_THROW(audio->umbraneMapSong(42), std::out_of_range);
    EXPECT_THROW(audio->locationSong(7, VornSide::Hollin), std::out_of_range);
    EXPECT_EQ(test::thrownBy([&] { audio->locationSong(6, VornSide::Umbrane); }), "unknown Umbrane service song");
    indoor.wallKind = 6;
    EXPECT_THROW(audio->mapSong(indoor), std::out_of_range);
}

// Each case spoils one entry of a fresh module, so the message can come from that entry alone.
// Song numbers in the wall-kind table run from 0 to 5, which makes 6 the smallest bad one.
TEST(AudioEngineConstruction, refusesBrokenAudioTables) {
    struct Case {
        const char* name;
        std::function<void(test::AudioUiModule&)> change;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"voice segment", [](test::AudioUiModule& m) { m.writer.audio.voiceSegments[2] = 0x481E; },
         "Invalid Event voice table segment"},
        {"voice name of 33", [](test::AudioUiModule& m) { m.writer.audio.voiceNames[5] = std::string(33, 'v'); },
         "Invalid Event voice table name"},
        {"wall kind song", [](test::AudioUiModule& m) { m.writer.audio.wallKindSongs[5] = 6; },
         "Invalid Hollin music wall-kind table"},
    };
    for (const Case& c : cases) {
        test::TestAudioOutput output;
        test::AudioUiModule module;
        c.change(module);
        test::AudioEngineBuilder builder;
        builder.ui = module.build();
        EXPECT_EQ(test::thrownBy([&] { builder.make(); }), c.message) << c.name;
    }
}

TEST(AudioEngineConstruction, specmusMustBeTheBlastmusDriver) {
    test::TestAudioOutput output;
    test::AudioEngineBuilder builder;
    builder.config.music = 6;
    EXPECT_EQ(builder.make()->deviceId(), 6u);
    // The build above succeeded with the default resources. Changing blastmus alone makes specmus
    // differ from it, and that is enough to have music device 6 refused.
    builder.resources.files["blastmus"] = {1, 2, 3};
    EXPECT_EQ(test::thrownBy([&] { builder.make(); }), "INTRO specmus is not the authenticated blastmus alias");
}

// The whole captured text is compared, so an empty string means that construction printed nothing,
// and the music line must come before the digital one. Digital device 3 is silent here because its
// message waits for the first digital program, as the next test shows.
TEST(AudioEngineConstruction, reportsUnsupportedDevicesOnTheErrorStream) {
    struct Case {
        std::uint16_t music;
        std::uint16_t digital;
        std::string lines;
    };
    const std::vector<Case> cases = {
        {5, 7, "Music device 5: not supported yet\n"},
        {9, 2, "Music device 9: not supported yet\nDigital device 2: not supported yet\n"},
        {0, 9, "Digital device 9: not supported yet\n"},
        {12, 10, ""},
        {3, 3, ""},
    };
    for (const Case& c : cases) {
        test::TestAudioOutput output;
        test::AudioEngineBuilder builder;
        builder.config.music = c.music;
        builder.config.digital = c.digital;
        testing::internal::CaptureStderr();
        const auto audio = builder.make();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.lines) << c.music << " " << c.digital;
    }
}

// The refusal is repeated for each digital start but its message is printed once. Music programs
// still start on such an engine.
TEST(AudioEngineConstruction, digitalProgramOfExeDevicesReportsOnce) {
    test::TestAudioOutput output;
    test::AudioEngineBuilder builder;
    builder.config.digital = 3;
    const auto audio = builder.make();
    EXPECT_TRUE(audio->unavailableExeDigital());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(audio->startProgram(kEngineOrigin, VornAudioProgram::Digital));
    EXPECT_FALSE(audio->startProgram(kEngineOrigin, VornAudioProgram::Digital));
    EXPECT_TRUE(audio->startProgram(kEngineOrigin, VornAudioProgram::Music));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Digital device 3: not supported yet\n");
}

TEST(AudioEngineConstruction, deviceQueries) {
    test::TestAudioOutput output;
    struct Case {
        std::uint16_t digital;
        bool dma;
        std::uint16_t dmaChannel;
        bool captions;
    };
    for (const Case& c : {Case{6, true, 1, false}, Case{7, true, 5, false}, Case{10, true, 5, false},
                          Case{0, false, 5, true}, Case{1, false, 5, true}, Case{2, false, 5, false}}) {
        test::AudioEngineBuilder builder;
        builder.config.digital = c.digital;
        // Differs from channel 1, which device 6 reports whatever is configured. Devices 7 and 10
        // report this 5, and so do the devices without DMA, so digitalDma() means something only
        // together with hasDmaDigital().
        builder.config.dma = 5;
        const auto audio = builder.make();
        EXPECT_EQ(audio->digitalDeviceId(), c.digital);
        EXPECT_EQ(audio->hasDmaDigital(), c.dma) << c.digital;
        EXPECT_EQ(audio->digitalDma(), c.dmaChannel) << c.digital;
        EXPECT_EQ(audio->entranceCaptions(true), c.captions) << c.digital;
        EXPECT_TRUE(audio->entranceCaptions(false));
    }
}

// This constructor takes no configuration, just the music device, and falls back to digital device
// 10 on DMA channel 1. observeOptions() replaces all four options at once, so a caller has to pass
// the ones it wants kept as well.
TEST(AudioEngineConstruction, bareDeviceConstructorAndOptions) {
    test::TestAudioOutput output;
    test::AudioResources resources;
    VornAudio audio(3, test::audioDriverFor(3), resources.reader(), test::AudioUiModule().build(), 7, false, {},
                    nullptr, decodeVornCdCue);
    EXPECT_EQ(audio.deviceId(), 3u);
    EXPECT_EQ(audio.digitalDeviceId(), 10u);
    EXPECT_EQ(audio.digitalDma(), 1u);
    EXPECT_FALSE(audio.outputActive());
    EXPECT_EQ(audio.soundOptions(), (VornSoundOptions{1, 1, 0, 1}));
    audio.observeOptions(VornSoundOptions{0, 1, 1, 0});
    EXPECT_EQ(audio.soundOptions(), (VornSoundOptions{0, 1, 1, 0}));
}

}  // namespace
}  // namespace kestrin
