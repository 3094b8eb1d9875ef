// Mixing on the device thread: rate preparation, digital samples held at
// 1,000,000 / 68 Hz at any output rate, saturation, hand-overs within a
// 128-frame chunk, and no allocation while rendering.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "audio/audio.h"
#include "support/common/allocation_count.h"
#include "support/audio/engine_data.h"
#include "support/audio/fm_songs.h"
#include "support/audio/test_output.h"
#include "support/host/thrown_message.h"

namespace kestrin {
namespace {

constexpr std::uint64_t kMixOrigin = 1'000'000;

// Silent music (no driver), no start-program writes: digital gain 1/3, CD 1.
struct MixEngine {
    explicit MixEngine(int rate = 44'100) : output(rate) {
        builder.config.music = 0;
        builder.config.automaticVolume = 0;
        builder.resources.files["three.voc"] = test::vocFor(7, {0x90, 0xA0, 0xB0});
        builder.resources.files["two.voc"] = test::vocFor(7, {0x90, 0x70});
        builder.resources.files["loud.voc"] = test::vocFor(7, {0xFF, 0x00});
        builder.decoder = [this](const VornCdRequest&) { return cdSamples; };
        audio = builder.make();
    }
    std::vector<std::int16_t> left(const std::vector<std::int16_t>& frames) const {
        std::vector<std::int16_t> channel;
        for (std::size_t i = 0; i < frames.size(); i += 2) channel.push_back(frames[i]);
        return channel;
    }
    void playCd() {
        audio->cdTracks({test::audioCdExtent()});
        audio->retainCdCue(VornEventCdSpeech{2, 200, 300});
        ASSERT_TRUE(audio->startCd(kMixOrigin));
        test::waitForCdDecode(*audio);
    }

    test::TestAudioOutput output;
    test::AudioEngineBuilder builder;
    std::vector<std::int16_t> cdSamples = std::vector<std::int16_t>(2 * 1024, 300);
    std::unique_ptr<VornAudio> audio;
};

// (0x90 − 128) × 256 × 1/3 = 1365.33 → 1365.
constexpr std::int16_t kByte90 = 1365;
constexpr std::int16_t kByteA0 = 2731;  // 8192 / 3 = 2730.67
constexpr std::int16_t kByteB0 = 4096;
constexpr std::int16_t kByte70 = -1365;

TEST(AudioMix, renderNeedsThePreparedRate) {
    test::TestAudioOutput output;
    test::AudioEngineBuilder builder;
    builder.output = false;
    const auto audio = builder.make();
    std::vector<std::int16_t> out(8, 7);
    EXPECT_EQ(test::thrownBy([&] { audio->render(out.data(), 4, 48'000); }), "Audio mix rate was not prepared");
    EXPECT_FALSE(audio->prepareRender(0));
    EXPECT_TRUE(audio->prepareRender(48'000));
    EXPECT_TRUE(audio->prepareRender(48'000));
    EXPECT_EQ(output.streams.size(), 2u);  // prepared once
    EXPECT_EQ(test::thrownBy([&] { audio->render(out.data(), 4, 44'100); }), "Audio mix rate was not prepared");
    EXPECT_EQ(out, std::vector<std::int16_t>(8, 7));
    audio->render(out.data(), 0, 48'000);
    EXPECT_EQ(out, std::vector<std::int16_t>(8, 7));
}

TEST(AudioMix, streamsFollowTheMusicDevice) {
    for (const std::uint16_t music : {std::uint16_t{3}, std::uint16_t{4}}) {
        test::TestAudioOutput output;
        test::AudioEngineBuilder builder;
        builder.config.music = music;
        const auto audio = builder.make();
        ASSERT_EQ(output.streams.size(), 2u);
        EXPECT_EQ(output.streams[0]->sourceRate, music == 4 ? 48'000 : 49'716);
        EXPECT_FLOAT_EQ(output.streams[0]->gain, music == 4 ? 1.0f / 3 : 0.5f);
        EXPECT_EQ(output.streams[1]->sourceRate, 44'100);
        EXPECT_FLOAT_EQ(output.streams[1]->gain, 1.0f / 3);
        // The Rorazi device mixes its music at full gain.
        EXPECT_FLOAT_EQ(audio->mixerGains()[0], 1.0f);
    }
}

TEST(AudioMix, digitalBytesLast68MicrosecondsAtAnyRate) {
    MixEngine e(44'100);
    e.audio->startDigital("two.voc", VornSceneArchive::Vorn, kMixOrigin);
    // 44,100 × 68 µs = 2.9988 frames per byte.
    const std::vector<std::int16_t> frames = e.output.device()->render(8);
    EXPECT_EQ(e.left(frames), (std::vector<std::int16_t>{kByte90, kByte90, kByte90, kByte70, kByte70, kByte70, 0, 0}));
    EXPECT_EQ(frames[1], kByte90);  // both channels
}

TEST(AudioMix, aNewRateKeepsThePlayingSampleInPlace) {
    MixEngine e(44'100);
    e.audio->startDigital("three.voc", VornSceneArchive::Vorn, kMixOrigin);
    EXPECT_EQ(e.left(e.output.device()->render(4)), (std::vector<std::int16_t>{kByte90, kByte90, kByte90, kByteA0}));
    ASSERT_TRUE(e.output.device()->open(88'200));
    // Byte 1 has 4/3 of its 6 frames left at the doubled rate.
    EXPECT_EQ(e.left(e.output.device()->render(6)),
              (std::vector<std::int16_t>{kByteA0, kByteA0, kByteA0, kByteA0, kByteB0, kByteB0}));
}

TEST(AudioMix, mixingSaturates) {
    MixEngine e(48'000);
    e.cdSamples = {32767, -32768, 32767, -32768};
    e.playCd();
    e.output.streams[1]->gain = 1.0f;  // a full-scale CD source
    e.audio->startDigital("loud.voc", VornSceneArchive::Vorn, kMixOrigin);  // 0xFF, then 0x00
    const std::vector<std::int16_t> high = e.output.device()->render(2);
    // Left: 32767 + 10837.3 saturates; right: −32768 + 10837.3 rounds.
    EXPECT_EQ(high, (std::vector<std::int16_t>{32767, -21931, 32767, -21931}));

    e.cdSamples = std::vector<std::int16_t>(16, -32768);
    e.playCd();
    const std::vector<std::int16_t> low = e.output.device()->render(6);
    // Byte 0x00 (−10922.7) under a −32768 CD frame: saturated, never wrapped.
    EXPECT_EQ(low[2 * 4], -32768);
    EXPECT_EQ(low[2 * 5], -32768);
}

TEST(AudioMix, handOversTakeEffectAtTheNextChunk) {
    MixEngine e(48'000);
    e.audio->startDigital("three.voc", VornSceneArchive::Vorn, kMixOrigin);
    EXPECT_EQ(e.output.device()->render(1)[0], kByte90);
    // New gains: the start program's voice register 0x99 on a kind-2 card.
    e.audio->processMixer(true);
    EXPECT_EQ(e.output.device()->render(1)[0], static_cast<std::int16_t>(std::nearbyint(4096.0f * e.audio->mixerGains()[2])));
    e.audio->stopDigital(kMixOrigin);
    EXPECT_EQ(e.output.device()->render(1)[0], 0);

    e.playCd();
    EXPECT_EQ(e.output.device()->render(1)[0], 100);  // 300 / 3
    const unsigned clears = e.output.streams[1]->clears;
    e.audio->stopCd(kMixOrigin);  // a fresh empty slot: CD stops, the stream forgets what it held
    EXPECT_EQ(e.output.device()->render(1)[0], 0);
    EXPECT_EQ(e.output.streams[1]->clears, clears + 1);
}

// Longer than any converter keeps, as the mix assumes: once fed this much
// silence a converter stays silent.
constexpr std::uint64_t kMixSilentFrames = 32'768;

TEST(AudioMix, silentSourcesAreNotResampled) {
    MixEngine e(48'000);
    test::TestAudioStream& music = *e.output.streams[0];
    test::TestAudioStream& cd = *e.output.streams[1];
    // No music driver and no speech: neither converter is asked for frames.
    EXPECT_EQ(e.output.device()->render(4096), std::vector<std::int16_t>(2 * 4096, 0));
    EXPECT_EQ(music.pulls, 0u);
    EXPECT_EQ(cd.pulls, 0u);

    // A cue is heard whole, its converter runs until it has been fed enough
    // silence after it, then falls quiet.
    e.playCd();
    std::vector<std::int16_t> expected(2048, 0);
    std::fill_n(expected.begin(), 1024, std::int16_t{100});  // 1024 frames of 300, / 3
    EXPECT_EQ(e.left(e.output.device()->render(2048)), expected);
    e.output.device()->render(kMixSilentFrames);
    const std::uint64_t quietFrom = cd.pulls;
    EXPECT_GT(quietFrom, 0u);
    EXPECT_EQ(e.output.device()->render(4096), std::vector<std::int16_t>(2 * 4096, 0));
    EXPECT_EQ(cd.pulls, quietFrom);

    // The next cue sounds from its first chunk.
    e.playCd();
    EXPECT_EQ(e.left(e.output.device()->render(2048)), expected);
    EXPECT_EQ(music.pulls, 0u);
}

TEST(AudioMix, aConverterLeftQuietPlaysTheNextCueAsTheFirst) {
    // The platform's converters: a cue after a long silence, with the CD
    // converter idle in between, comes out sample for sample as the first.
    test::AudioEngineBuilder builder;
    builder.config.music = 0;
    builder.config.automaticVolume = 0;
    builder.output = false;
    std::vector<std::int16_t> speech(2 * 3000);
    for (std::size_t i = 0; i < speech.size(); ++i) speech[i] = static_cast<std::int16_t>((i * 7919) % 20000 - 10000);
    builder.decoder = [&speech](const VornCdRequest&) { return speech; };
    const auto audio = builder.make();
    ASSERT_TRUE(audio->prepareRender(48'000));
    audio->cdTracks({test::audioCdExtent()});
    const auto play = [&] {
        audio->retainCdCue(VornEventCdSpeech{2, 200, 300});
        EXPECT_TRUE(audio->startCd(kMixOrigin));
        test::waitForCdDecode(*audio);
        std::vector<std::int16_t> heard(2 * 8192);
        audio->render(heard.data(), 8192, 48'000);
        return heard;
    };
    const std::vector<std::int16_t> first = play();
    EXPECT_NE(first, std::vector<std::int16_t>(first.size(), 0));
    std::vector<std::int16_t> silence(2 * kMixSilentFrames);
    audio->render(silence.data(), kMixSilentFrames, 48'000);
    audio->render(silence.data(), kMixSilentFrames, 48'000);
    EXPECT_EQ(silence, std::vector<std::int16_t>(silence.size(), 0));
    EXPECT_EQ(play(), first);
}

TEST(AudioMix, renderingAllocatesNothing) {
    MixEngine e(48'000);
    e.builder.config.music = 3;
    e.builder.resources.files["song.m"] = test::busyStereoSong().bytes();
    e.audio = e.builder.make();
    e.audio->requestSong("song.m", VornSceneArchive::Vorn, 0, kMixOrigin);
    e.audio->advance(kMixOrigin + 1);
    std::vector<std::int16_t> out(2 * 512);
    e.output.device()->render(out.data(), 512);  // warm-up: the song reaches the device thread

    e.audio->startDigital("three.voc", VornSceneArchive::Vorn, kMixOrigin + 1);
    e.audio->processMixer(true);
    e.playCd();
    const std::uint64_t before = test::allocationCount();
    for (int i = 0; i < 8; ++i) e.output.device()->render(out.data(), 512);
    EXPECT_EQ(test::allocationCount() - before, 0u);
    EXPECT_NE(out, std::vector<std::int16_t>(out.size(), 0));  // the song plays
}

}  // namespace
}  // namespace kestrin
