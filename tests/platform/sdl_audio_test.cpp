// The audio device on SDL's dummy audio driver pulling a test renderer, its
// failure texts, and the rate converter streams with their gain and limits.
#include "platform/sdl_audio.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace kestrin {
namespace {

class SdlAudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!SDL_getenv("SDL_AUDIODRIVER")) SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
    }

    // Waits up to two seconds for the audio thread to reach `calls`.
    static bool waitFor(const std::atomic<int>& counter, int calls) {
        for (int i = 0; i < 200 && counter.load() < calls; ++i) SDL_Delay(10);
        return counter.load() >= calls;
    }
};

TEST_F(SdlAudioTest, preferredRateFallsBackTo48000) {
    EXPECT_EQ(SdlAudioDevice::preferredRate(0), 48000);
    EXPECT_EQ(SdlAudioDevice::preferredRate(-5), 48000);
    EXPECT_EQ(SdlAudioDevice::preferredRate(44100), 44100);
}

TEST_F(SdlAudioTest, openDevicePullsTheRendererAtItsRate) {
    std::atomic<int> calls{0};
    std::atomic<int> seenRate{0};
    std::atomic<std::size_t> seenFrames{0};
    int preparedRate = 0;
    SdlAudioDevice device(
        [&](short* buffer, std::size_t frames, int rate) {
            EXPECT_EQ(buffer[0], 0);  // silence on entry
            buffer[0] = 1000;
            seenRate = rate;
            seenFrames = frames;
            ++calls;
        },
        true, [&](int rate) { preparedRate = rate; return true; });
    ASSERT_TRUE(device.active());
    EXPECT_GT(device.rate(), 0);
    EXPECT_EQ(preparedRate, device.rate());
    ASSERT_TRUE(waitFor(calls, 3));
    EXPECT_EQ(seenRate.load(), device.rate());
    EXPECT_EQ(seenFrames.load(), 1024u);  // the device buffer
    EXPECT_EQ(device.check(), "");
}

TEST_F(SdlAudioTest, prepareRefusingTheRateLeavesTheDeviceClosed) {
    SdlAudioDevice device([](short*, std::size_t, int) {}, true, [](int) { return false; });
    EXPECT_FALSE(device.active());
    EXPECT_EQ(device.rate(), 0);
    EXPECT_EQ(device.check(), "");
}

TEST_F(SdlAudioTest, unopenedDeviceStaysSilentForever) {
    int renders = 0;
    SdlAudioDevice device([&](short*, std::size_t, int) { ++renders; }, false);
    EXPECT_FALSE(device.active());
    EXPECT_EQ(device.rate(), 0);
    EXPECT_EQ(device.check(), "");
    SdlAudioDevice::removed(1);
    EXPECT_EQ(device.check(), "");
    EXPECT_EQ(renders, 0);
}

TEST_F(SdlAudioTest, throwingRendererFailsOnceWithItsMessage) {
    struct Case {
        std::function<void()> raise;
        const char* text;
    };
    const Case cases[] = {
        {[] { throw std::runtime_error("synth broke"); },
         "Audio output unavailable: callback/conversion failure (synth broke). Continuing without sound."},
        {[] { throw 7; },
         "Audio output unavailable: callback/conversion failure (unknown callback error). Continuing without sound."},
    };
    for (const Case& c : cases) {
        std::atomic<int> calls{0};
        SdlAudioDevice device(
            [&](short*, std::size_t, int) {
                ++calls;
                c.raise();
            },
            true);
        ASSERT_TRUE(waitFor(calls, 1));
        // The callback thread marks the failure after the renderer has thrown,
        // which may be a moment after the call was counted.
        for (int i = 0; i < 200 && device.active(); ++i) SDL_Delay(10);
        EXPECT_FALSE(device.active());
        EXPECT_EQ(device.rate(), 0);
        // Once failed the renderer is not called again.
        SDL_Delay(100);
        EXPECT_EQ(calls.load(), 1);
        EXPECT_EQ(device.check(), c.text);
        EXPECT_EQ(device.check(), "");
    }
}

TEST_F(SdlAudioTest, removalReopensWithNotificationOnlyForTheOpenId) {
    std::atomic<int> calls{0};
    int removals = 0;
    int prepares = 0;
    SdlAudioDevice device([&](short*, std::size_t, int) { ++calls; }, true,
                          [&](int) { ++prepares; return true; }, [&] { ++removals; });
    ASSERT_TRUE(device.active());
    SdlAudioDevice::removed(0xFFFF);  // some other device
    EXPECT_EQ(removals, 0);
    // The dummy driver opens output devices from id 2 upwards; find ours by
    // asking for every small id.
    for (std::uint32_t id = 1; id < 16 && removals == 0; ++id) SdlAudioDevice::removed(id);
    EXPECT_EQ(removals, 1);
    EXPECT_EQ(prepares, 2);
    EXPECT_TRUE(device.active());
    EXPECT_EQ(device.check(), "");
}

TEST_F(SdlAudioTest, removalCleanupFailureEndsTheDevice) {
    SdlAudioDevice device([](short*, std::size_t, int) {}, true, {},
                          [] { throw std::runtime_error("drop failed"); });
    ASSERT_TRUE(device.active());
    for (std::uint32_t id = 1; id < 16 && device.active(); ++id) SdlAudioDevice::removed(id);
    EXPECT_FALSE(device.active());
    EXPECT_EQ(device.check(),
              "Audio output unavailable: removal cleanup failure (drop failed). Continuing without sound.");
}

TEST_F(SdlAudioTest, removalDropsLateRemovalEventsOfTheClosedOutput) {
    int removals = 0;
    SdlAudioDevice device([](short*, std::size_t, int) {}, true, {}, [&] { ++removals; });
    ASSERT_TRUE(device.active());
    // The dummy driver numbers outputs from 2; SDL gives a reopened output
    // the lowest free id, often the one just closed.
    std::uint32_t id = 1;
    for (; id < 16 && removals == 0; ++id) {
        SDL_Event late{};
        late.type = SDL_AUDIODEVICEREMOVED;
        late.adevice.type = SDL_AUDIODEVICEREMOVED;
        late.adevice.which = id;
        ASSERT_EQ(SDL_PushEvent(&late), 1);
        SdlAudioDevice::removed(id);
        if (removals == 0) SDL_FlushEvent(SDL_AUDIODEVICEREMOVED);
    }
    ASSERT_EQ(removals, 1);
    EXPECT_TRUE(device.active());
    // The second removal event for the old id was taken out of the queue, so
    // it cannot close the new output when the frame loop reads it.
    EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_AUDIODEVICEREMOVED, SDL_AUDIODEVICEREMOVED), 0);
    EXPECT_EQ(device.check(), "");
}

TEST_F(SdlAudioTest, removalThatCannotReopenEndsTheDeviceOnce) {
    int prepares = 0;
    int removals = 0;
    // The new default output's rate is refused, so reopening fails.
    SdlAudioDevice device([](short*, std::size_t, int) {}, true, [&](int) { return ++prepares == 1; },
                          [&] { ++removals; });
    ASSERT_TRUE(device.active());
    for (std::uint32_t id = 1; id < 16 && device.active(); ++id) SdlAudioDevice::removed(id);
    EXPECT_EQ(removals, 1);
    EXPECT_EQ(prepares, 2);
    EXPECT_FALSE(device.active());
    EXPECT_EQ(device.rate(), 0);
    EXPECT_EQ(device.check(),
              "Audio output unavailable: failed to reopen the default output. Continuing without sound.");
    EXPECT_EQ(device.check(), "");
    // A failed device is never reopened by later removals.
    for (std::uint32_t id = 1; id < 16; ++id) SdlAudioDevice::removed(id);
    EXPECT_EQ(removals, 1);
}

// The default output the device sees, set by the test, for as long as a
// FakeDefaultOutput lives.
SdlAudioDevice::DefaultOutput g_defaultOutput;

struct FakeDefaultOutput {
    SdlAudioDevice::DefaultOutputQuery saved = SdlAudioDevice::defaultOutputQuery;
    FakeDefaultOutput() { SdlAudioDevice::defaultOutputQuery = [] { return g_defaultOutput; }; }
    ~FakeDefaultOutput() { SdlAudioDevice::defaultOutputQuery = saved; }
};

TEST_F(SdlAudioTest, changedDefaultOutputIsFollowedAtTheNextPoll) {
    const FakeDefaultOutput fake;
    struct Case {
        const char* name;
        SdlAudioDevice::DefaultOutput next;
        bool reopens;
    };
    const Case cases[] = {
        {"unchanged", {44100, "Speakers"}, false},
        {"new rate", {22050, "Speakers"}, true},
        {"new device", {44100, "Headphones"}, true},
    };
    for (const Case& c : cases) {
        g_defaultOutput = {44100, "Speakers"};
        std::vector<int> prepared;
        int removals = 0;
        SdlAudioDevice device([](short*, std::size_t, int) {}, true,
                              [&](int rate) { prepared.push_back(rate); return true; }, [&] { ++removals; });
        ASSERT_TRUE(device.active()) << c.name;
        EXPECT_EQ(device.rate(), 44100) << c.name;
        g_defaultOutput = c.next;
        SDL_Delay(300);  // polls are at least 250 ms apart
        EXPECT_EQ(device.check(), "") << c.name;
        EXPECT_TRUE(device.active()) << c.name;
        EXPECT_EQ(device.rate(), c.next.rate) << c.name;
        const std::vector<int> expected =
            c.reopens ? std::vector<int>{44100, c.next.rate} : std::vector<int>{44100};
        EXPECT_EQ(prepared, expected) << c.name;
        EXPECT_EQ(removals, 0) << c.name;  // a change is no removal
    }
}

TEST_F(SdlAudioTest, changedDefaultOutputThatCannotOpenEndsTheDevice) {
    const FakeDefaultOutput fake;
    g_defaultOutput = {44100, "Speakers"};
    SdlAudioDevice device([](short*, std::size_t, int) {}, true, [](int rate) { return rate == 44100; });
    ASSERT_TRUE(device.active());
    g_defaultOutput = {96000, "Speakers"};
    SDL_Delay(300);
    EXPECT_EQ(device.check(),
              "Audio output unavailable: failed to reopen the default output. Continuing without sound.");
    EXPECT_FALSE(device.active());
    // Failed for good: a later change back is not followed.
    g_defaultOutput = {44100, "Speakers"};
    SDL_Delay(300);
    EXPECT_EQ(device.check(), "");
    EXPECT_FALSE(device.active());
}

class SdlAudioStreamTest : public SdlAudioTest {
protected:
    void SetUp() override {
        SdlAudioTest::SetUp();
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    }
    void TearDown() override { SDL_QuitSubSystem(SDL_INIT_AUDIO); }

    static SdlAudioStream::Producer constant(short value, std::vector<std::size_t>* asked = nullptr) {
        return [value, asked](short* block, std::size_t frames) {
            if (asked) asked->push_back(frames);
            std::fill(block, block + frames * 2, value);
        };
    }
};

TEST_F(SdlAudioStreamTest, pullAsksForWholeBlocksAndFillsEveryFrame) {
    SdlAudioStream stream(48000, 48000, 1.0f);
    ASSERT_TRUE(stream.valid());
    std::vector<std::size_t> asked;
    std::vector<short> out(1000 * 2, -1);
    stream.pull(constant(1234, &asked), out.data(), 1000);
    ASSERT_FALSE(asked.empty());
    for (std::size_t frames : asked) EXPECT_EQ(frames, 512u);
    EXPECT_EQ(out.back(), 1234);
    EXPECT_EQ(out[0], 1234);
}

TEST_F(SdlAudioStreamTest, gainScalesTruncatesAndSaturates) {
    struct Case {
        float gain;
        short in;
        short out;
    };
    const Case cases[] = {
        {0.5f, 20001, 10000},    // truncated toward zero
        {0.5f, -20001, -10000},
        {1.0f, -32768, -32768},
        {2.0f, 20000, 32767},    // held at the top instead of wrapping
        {2.0f, -20000, -32768},
    };
    for (const Case& c : cases) {
        SdlAudioStream stream(22050, 22050, c.gain);
        ASSERT_TRUE(stream.valid());
        std::vector<short> out(512 * 2);
        stream.pull(constant(c.in), out.data(), 512);
        EXPECT_EQ(out[100], c.out) << c.gain << " " << c.in;
        EXPECT_EQ(out[1023], c.out) << c.gain << " " << c.in;
    }
}

TEST_F(SdlAudioStreamTest, resamplingDeliversTheRequestedFrameCount) {
    SdlAudioStream stream(44100, 48000, 1.0f);
    ASSERT_TRUE(stream.valid());
    std::vector<short> out(4096 * 2);
    stream.pull(constant(3000), out.data(), 4096);
    // Past the primed silence the converted constant settles on its value.
    EXPECT_NEAR(out[8000], 3000, 30);
    stream.clear();
    std::vector<short> again(256 * 2);
    stream.pull(constant(0), again.data(), 256);
    EXPECT_NEAR(again[0], 0, 30);  // nothing of the old sound survives clear
}

TEST_F(SdlAudioStreamTest, reconfigureKeepsTheOldConverterWhenTheNewRateFails) {
    SdlAudioStream stream(22050, 48000, 1.0f);
    ASSERT_TRUE(stream.valid());
    EXPECT_TRUE(stream.reconfigure(48000));
    EXPECT_FALSE(stream.reconfigure(0));
    std::vector<short> out(600 * 2);
    EXPECT_NO_THROW(stream.pull(constant(5), out.data(), 600));
    EXPECT_TRUE(stream.reconfigure(44100));
    EXPECT_NO_THROW(stream.pull(constant(5), out.data(), 600));
}

TEST_F(SdlAudioStreamTest, invalidStreamRefusesToPull) {
    SdlAudioStream stream(0, 48000, 1.0f);
    EXPECT_FALSE(stream.valid());
    EXPECT_FALSE(stream.reconfigure(48000));
    short out[4];
    try {
        stream.pull(constant(1), out, 2);
        FAIL() << "pull must throw";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "Audio conversion stream was not prepared");
    }
    EXPECT_NO_THROW(stream.clear());
}

}  // namespace
}  // namespace kestrin
