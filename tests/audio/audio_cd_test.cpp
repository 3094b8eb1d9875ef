// CD speech cues: starting, stopping and timing a cue on the presentation
// clock, decoding on the worker (stale jobs never heard, failures as
// notices), the notices' order, output removal and teardown during a decode.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "audio/audio.h"
#include "support/audio/engine_data.h"
#include "support/audio/test_output.h"
#include "support/host/thrown_message.h"

namespace kestrin {
namespace {

constexpr std::uint64_t kCdOrigin = 1'000'000;

constexpr VornEventCdSpeech kCdCue{2, 200, 300};  // 100 sectors of test::audioCdExtent()
constexpr std::uint64_t kCdCueNanoseconds = 1'333'333'334;  // rounded up

// A decoder the test holds open until it lets go, counting its decodes.
struct CdGate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = true;
    unsigned started = 0;
    unsigned finished = 0;
    std::vector<std::int16_t> samples = {3000, -3000, 3000, -3000};
    std::string failure;

    VornAudio::CdDecoder decoder() {
        return [this](const VornCdRequest&) {
            std::unique_lock lock(mutex);
            ++started;
            changed.notify_all();
            changed.wait(lock, [this] { return open; });
            ++finished;
            changed.notify_all();
            if (!failure.empty()) throw std::runtime_error(failure);
            return samples;
        };
    }
    void hold() {
        std::lock_guard lock(mutex);
        open = false;
    }
    void release() {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
    void waitStarted(unsigned n) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return started >= n; });
    }
    void waitFinished(unsigned n) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return finished >= n; });
    }
};

struct CdEngine {
    explicit CdEngine(bool outputOn = true) {
        builder.config.music = 0;
        builder.config.automaticVolume = 0;
        builder.output = outputOn;
        builder.decoder = gate.decoder();
        audio = builder.make();
        audio->cdTracks({test::audioCdExtent()});
        audio->retainCdCue(kCdCue);
    }
    void waitDecoded() const { test::waitForCdDecode(*audio); }

    test::TestAudioOutput output;
    CdGate gate;
    test::AudioEngineBuilder builder;
    std::unique_ptr<VornAudio> audio;
};

TEST(AudioCd, decodedSpeechIsHeardInTheMix) {
    CdEngine e;
    EXPECT_TRUE(e.audio->startCd(kCdOrigin));
    EXPECT_TRUE(e.audio->cdBusy(kCdOrigin + kCdCueNanoseconds - 1));
    EXPECT_FALSE(e.audio->cdBusy(kCdOrigin + kCdCueNanoseconds));
    EXPECT_EQ(e.audio->cdDeadline(kCdOrigin + 1), kCdOrigin + kCdCueNanoseconds);
    e.waitDecoded();
    EXPECT_EQ(e.audio->takeCdNotice(), "");
    // The CD stream's 1/3 truncates: 3000 → 1000 at CD gain 1.
    EXPECT_EQ(e.output.device()->render(3), (std::vector<std::int16_t>{1000, -1000, 1000, -1000, 0, 0}));
}

TEST(AudioCd, aStaleDecodeIsNeverHeardNorReported) {
    for (const bool failing : {false, true}) {
        CdEngine e;
        e.gate.failure = failing ? "decoder broke" : "";
        e.gate.hold();
        ASSERT_TRUE(e.audio->startCd(kCdOrigin));
        e.gate.waitStarted(1);
        e.audio->stopCd(kCdOrigin);
        EXPECT_FALSE(e.audio->cdDecodePending());
        e.gate.release();
        e.gate.waitFinished(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));  // the worker publishes after its decode
        EXPECT_EQ(e.audio->takeCdNotice(), "") << failing;
        EXPECT_EQ(e.output.device()->render(2), (std::vector<std::int16_t>{0, 0, 0, 0})) << failing;
    }
}

TEST(AudioCd, aSecondStartOvertakesTheFirst) {
    CdEngine e;
    e.gate.hold();
    ASSERT_TRUE(e.audio->startCd(kCdOrigin));
    e.gate.waitStarted(1);
    e.gate.samples = {6000, 6000};
    ASSERT_TRUE(e.audio->startCd(kCdOrigin + 10));
    e.gate.release();
    e.waitDecoded();
    EXPECT_EQ(e.gate.started, 2u);
    EXPECT_EQ(e.output.device()->render(1), (std::vector<std::int16_t>{2000, 2000}));
}

TEST(AudioCd, decodeFailuresBecomeNotices) {
    struct Case {
        const char* name;
        std::vector<std::int16_t> samples;
        std::string failure;
        std::string notice;
    };
    // A file of the installation is named by its name alone, which fits the
    // notice whole; the log keeps the full path.
    const std::string folder = "/" + std::string(200, 'd') + "/CD";
    const std::vector<Case> cases = {
        {"empty", {}, "", "CD speech unavailable: Empty CD cue"},
        {"throws", {1, 1}, "Truncated Ogg stream", "CD speech unavailable: Truncated Ogg stream"},
        {"missing", {1, 1}, "Missing CD audio: " + folder + "/track05.ogg",
         "CD speech unavailable: Missing CD audio: track05.ogg"},
        {"undecodable", {1, 1}, "Undecodable CD audio: " + folder + "/Vorn (Track 2).ogg",
         "CD speech unavailable: Undecodable CD audio: Vorn (Track 2).ogg"},
        {"truncated", {1, 1}, "Truncated or corrupt CD cue: " + folder + "/t3.ogg",
         "CD speech unavailable: Truncated or corrupt CD cue: t3.ogg"},
    };
    for (const Case& c : cases) {
        CdEngine e;
        e.gate.samples = c.samples;
        e.gate.failure = c.failure;
        ASSERT_TRUE(e.audio->startCd(kCdOrigin)) << c.name;
        e.waitDecoded();
        testing::internal::CaptureStderr();
        EXPECT_EQ(e.audio->takeCdNotice(), c.notice) << c.name;
        const std::string logged = testing::internal::GetCapturedStderr();
        if (!c.failure.empty()) {
            EXPECT_EQ(logged, "CD speech unavailable: " + c.failure + "\n") << c.name;
        }
        EXPECT_EQ(e.audio->takeCdNotice(), "") << c.name;
        EXPECT_TRUE(e.audio->cdBusy(kCdOrigin + 1)) << c.name;  // the event keeps the speech's timing
    }
}

TEST(AudioCd, cuesThatDoNotSound) {
    CdEngine e;
    // Speech off: nothing, not even the clock.
    e.audio->observeOptions(VornSoundOptions{1, 1, 0, 0});
    EXPECT_FALSE(e.audio->startCd(0));
    e.audio->observeOptions(VornSoundOptions{1, 1, 0, 1});
    e.audio->retainCdCue(VornEventCdSpeech{});
    EXPECT_FALSE(e.audio->startCd(0));
    // An opening cue of track 2 on a disc without audio: skipped, lasting nothing.
    e.audio->cdTracks({});
    e.audio->retainCdCue(VornEventCdSpeech{2, 0, 0});
    EXPECT_FALSE(e.audio->startCd(kCdOrigin));
    EXPECT_FALSE(e.audio->cdBusy(kCdOrigin));
    e.audio->cdTracks({test::audioCdExtent()});
    // A track this disc does not have: a notice, and the timing of the cue.
    e.audio->retainCdCue(VornEventCdSpeech{3, 200, 300});
    EXPECT_FALSE(e.audio->startCd(kCdOrigin));
    EXPECT_TRUE(e.audio->cdBusy(kCdOrigin + kCdCueNanoseconds - 1));
    EXPECT_EQ(e.audio->takeCdNotice(), "CD speech unavailable: no installed audio track");
    e.audio->retainCdCue(VornEventCdSpeech{100, 0, 0});
    EXPECT_EQ(test::thrownBy([&] { e.audio->startCd(kCdOrigin); }), "Unsupported CD speech span");
    EXPECT_EQ(e.gate.started, 0u);
}

TEST(AudioCd, anInactiveRequestedOutputPostsNoJob) {
    CdEngine e;
    e.output.device()->activeAnswer = false;
    EXPECT_FALSE(e.audio->startCd(kCdOrigin));
    EXPECT_TRUE(e.audio->cdBusy(kCdOrigin + 1));
    EXPECT_FALSE(e.audio->cdDecodePending());
    // Without output requested the job is posted all the same.
    CdEngine silent(false);
    EXPECT_TRUE(silent.audio->startCd(kCdOrigin));
}

TEST(AudioCd, theGameNoticeComesFirst) {
    CdEngine e;
    e.output.device()->checkTexts = {"Audio output unavailable: gone. Continuing without sound."};
    e.audio->retainCdCue(VornEventCdSpeech{3, 200, 300});
    e.audio->startCd(kCdOrigin);
    testing::internal::CaptureStderr();
    e.audio->advance(kCdOrigin);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Audio output unavailable: gone. Continuing without sound.\n");
    EXPECT_EQ(e.audio->takeCdNotice(), "Audio output unavailable. Continuing without sound.");
    testing::internal::CaptureStderr();
    EXPECT_EQ(e.audio->takeCdNotice(), "CD speech unavailable: no installed audio track");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "CD speech unavailable: no installed audio track\n");
    EXPECT_EQ(e.audio->takeCdNotice(), "");
}

// With no sound device at all (no card, none SDL can open) the game goes on
// in silence and says so once, as for a device lost during play; the log
// says why. An engine that asks for no output says nothing.
TEST(AudioCd, noSoundDeviceAtAllIsToldOnceAsALostOneIs) {
    for (const bool output : {true, false}) {
        SCOPED_TRACE(output);
        const test::TestAudioOutput none(0);  // no device opens
        test::AudioEngineBuilder builder;
        builder.config.music = 0;
        builder.output = output;
        testing::internal::CaptureStderr();
        const std::unique_ptr<VornAudio> audio = builder.make();
        audio->advance(kCdOrigin);
        const std::string logged = testing::internal::GetCapturedStderr();
        const std::string reason = SdlAudioDevice::failureText("no sound device could be opened") + "\n";
        EXPECT_FALSE(audio->outputActive());
        if (output) {
            EXPECT_NE(logged.find(reason), std::string::npos) << logged;
            EXPECT_EQ(logged.find(reason), logged.rfind(reason)) << logged;
            EXPECT_EQ(audio->takeCdNotice(), "Audio output unavailable. Continuing without sound.");
        } else {
            EXPECT_EQ(logged.find("Audio output unavailable"), std::string::npos) << logged;
        }
        EXPECT_EQ(audio->takeCdNotice(), "");
    }
}

// However long the device's reason (its render message may hold 511
// characters), the player's notice is one short text that keeps "Continuing
// without sound."; the log gets the device's own text with the reason.
TEST(AudioCd, everyReasonOfALostDeviceGivesTheSameShortNotice) {
    const std::string reasons[] = {
        "callback/conversion failure (" + std::string(511, 'm') + ")",
        "callback/conversion failure (unknown callback error)",
        "failed to reopen the default output",
        "removal cleanup failure (Audio conversion failed: Invalid audio stream)",
        "unknown removal cleanup failure",
        "backend disconnected without a removal event",
    };
    for (const std::string& reason : reasons) {
        SCOPED_TRACE(reason.substr(0, 40));
        CdEngine e;
        const std::string text = SdlAudioDevice::failureText(reason);
        e.output.device()->checkTexts = {text};
        testing::internal::CaptureStderr();
        e.audio->advance(kCdOrigin);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), text + "\n");
        EXPECT_EQ(e.audio->takeCdNotice(), "Audio output unavailable. Continuing without sound.");
        EXPECT_EQ(e.audio->takeCdNotice(), "");
    }
}

TEST(AudioCd, changingTheDiscForgetsTheCue) {
    CdEngine e;
    e.audio->selectCdDisc(1, 0);  // already selected: nothing, not even the clock check
    EXPECT_EQ(e.audio->retainedCdCue(), kCdCue);
    e.audio->startCd(kCdOrigin);
    e.audio->selectCdDisc(2, kCdOrigin);
    EXPECT_FALSE(e.audio->retainedCdCue());
    EXPECT_FALSE(e.audio->cdBusy(kCdOrigin));
    EXPECT_FALSE(e.audio->cdDecodePending());
}

TEST(AudioCd, outputRemovalDropsSoundAndRestoresText) {
    CdEngine e;
    test::AudioResources resources;
    ASSERT_TRUE(e.audio->startCd(kCdOrigin));
    e.waitDecoded();
    e.output.device()->remove();
    EXPECT_EQ(e.audio->takeCdNotice(), "CD speech interrupted by output removal; text restored.");
    EXPECT_TRUE(e.audio->cdBusy(kCdOrigin + 1));  // the CD end stays
    ASSERT_TRUE(e.output.device()->open(48000));
    EXPECT_EQ(e.output.device()->render(1), (std::vector<std::int16_t>{0, 0}));
    // Once speech is over a removal says nothing.
    e.audio->advance(kCdOrigin + kCdCueNanoseconds);
    e.output.device()->remove();
    EXPECT_EQ(e.audio->takeCdNotice(), "");
}

TEST(AudioCd, destructionWaitsForARunningDecode) {
    CdEngine e;
    e.gate.hold();
    ASSERT_TRUE(e.audio->startCd(kCdOrigin));
    e.gate.waitStarted(1);
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        e.gate.release();
    });
    e.audio.reset();
    EXPECT_EQ(e.gate.finished, 1u);
    releaser.join();
}

}  // namespace
}  // namespace kestrin
