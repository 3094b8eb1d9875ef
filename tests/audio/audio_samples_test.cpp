// Digital samples and sound effects: the VOC layouts of the game's digital
// drivers, sample timing on the presentation clock, and the numbered effect,
// weapon, miss and event-voice operations.
#include <gtest/gtest.h>

#include "audio/audio.h"
#include "support/audio/engine_data.h"
#include "support/audio/test_output.h"
#include "support/host/thrown_message.h"

namespace kestrin {
namespace {

constexpr std::uint64_t kSampleOrigin = 1'000'000;
// One byte at 1,000,000 / 68 Hz lasts 68 µs, so a sample ends at its start plus its byte count
// times this; ten bytes give 680,000 ns.
constexpr std::uint64_t kByteNanoseconds = 68'000;

// The resources arrive by value, but copies share the log behind `reads`, so a test can check the
// engine's reads through the object it passed in.
std::unique_ptr<VornAudio> sampleEngine(std::uint16_t digital, test::AudioResources resources = {}) {
    test::AudioEngineBuilder builder;
    builder.config.digital = digital;
    builder.resources = std::move(resources);
    return builder.make();
}

TEST(AudioSamples, vocLayoutsOfTheDigitalDrivers) {
    // Declared ahead of the engine, so that the engine is destroyed first, while the output still
    // exists. The other tests keep this order.
    test::TestAudioOutput output;
    struct Case {
        const char* name;
        std::uint16_t device;
        std::vector<std::uint8_t> voc;
        std::uint64_t count;  // 0: refused with `message`
        std::string message;
    };
    // The declared length and the PCM bytes really present are set apart, so a case can claim more
    // or less than the file holds.
    const auto voc = [](std::uint32_t length, std::size_t pcm) {
        test::VocFile file;
        file.length = length;
        file.pcm.assign(pcm, 0x90);
        return file.bytes();
    };
    // The count is the low 16 bits of the length minus a base, wrapped to 16 bits, plus one. The
    // base is 14 for device 6, and 10 for devices 7 and 10. Length 13 on device 6 gives 0xFFFF + 1
    // = 65,536 bytes, and length 10 gives 0xFFFC + 1 = 65,533, far above the five present. The
    // last case keeps only 11 of 0x10000 + 11, hence two bytes. PCM beyond the count is dropped,
    // as "prosnd 10" shows with one byte kept of five.
    const std::vector<Case> cases = {
        {"blastsnd one byte", 6, voc(14, 1), 1, ""},
        {"blastsnd length 13 wraps", 6, voc(13, 65'536), 65'536, ""},
        {"blastsnd length 13 short", 6, voc(13, 65'535), 0, "VOC too short for blastsnd transfer count plus one"},
        {"prosnd one byte", 7, voc(10, 1), 1, ""},
        {"prosnd 10", 10, voc(10, 5), 1, ""},
        {"prosnd file on blastsnd", 6, voc(10, 5), 0, "VOC too short for blastsnd transfer count plus one"},
        {"blastsnd 31 bytes", 6, std::vector<std::uint8_t>(31, 0), 0,
         "VOC too short for blastsnd fixed layout (PCM at +0x20)"},
        {"prosnd 31 bytes", 7, std::vector<std::uint8_t>(31, 0), 0,
         "VOC too short for prosnd fixed layout (PCM at +0x20)"},
        {"prosnd 32 bytes", 7, voc(10, 0), 0, "VOC too short for prosnd transfer count plus one"},
        // The 24-bit length's third byte is never read.
        {"high length byte ignored", 7, voc(0x10000 + 11, 2), 2, ""},
    };
    for (const Case& c : cases) {
        test::AudioResources resources;
        resources.files["s.voc"] = c.voc;
        const auto audio = sampleEngine(c.device, resources);
        // Both entry points must refuse the file: retaining is held to the exact message, the
        // duration only to the exception type.
        if (c.count == 0) {
            EXPECT_EQ(test::thrownBy([&] { audio->retainDigital("s.voc", VornSceneArchive::Vorn); }), c.message)
                << c.name;
            EXPECT_THROW(audio->digitalDuration("s.voc", VornSceneArchive::Vorn), std::invalid_argument) << c.name;
            continue;
        }
        const VornAudio::RetainedDigital retained = audio->retainDigital("s.voc", VornSceneArchive::Umbr);
        ASSERT_TRUE(retained.pcm) << c.name;
        EXPECT_EQ(retained.pcm->size(), c.count) << c.name;
        EXPECT_EQ(retained.archive, VornSceneArchive::Umbr);
        EXPECT_EQ(audio->digitalDuration("s.voc", VornSceneArchive::Vorn), c.count * kByteNanoseconds) << c.name;
    }
}

// The length byte 12 gives 12 - 10 + 1 = 3 bytes, so the five zeros at 35 to 39 stay out of the
// sample.
TEST(AudioSamples, pcmStartsAtByte32) {
    test::TestAudioOutput output;
    test::AudioResources resources;
    std::vector<std::uint8_t> bytes(40, 0);
    bytes[27] = 12;  // prosnd: three bytes
    bytes[32] = 0x11;
    bytes[33] = 0x22;
    bytes[34] = 0x33;
    resources.files["pin.voc"] = bytes;
    const auto audio = sampleEngine(7, resources);
    EXPECT_EQ(*audio->retainDigital("pin.voc", VornSceneArchive::Vorn).pcm,
              (std::vector<std::uint8_t>{0x11, 0x22, 0x33}));
}

TEST(AudioSamples, devicesWithoutDmaReadNothing) {
    test::TestAudioOutput output;
    test::AudioResources resources;
    const auto audio = sampleEngine(0, resources);
    EXPECT_EQ(audio->digitalDuration("absent.voc", VornSceneArchive::Vorn), 0u);
    const VornAudio::RetainedDigital retained = audio->retainDigital("absent.voc", VornSceneArchive::Vorn);
    // A null pointer, not an empty vector, marks a sample that was never read.
    EXPECT_FALSE(retained.pcm);
    EXPECT_TRUE(resources.reads->empty());
    audio->startDigital("absent.voc", VornSceneArchive::Vorn, 0);  // no clock check either
    EXPECT_FALSE(audio->digitalBusy(kSampleOrigin));
}

TEST(AudioSamples, aSampleIsBusyForItsBytesOnThePresentationClock) {
    test::TestAudioOutput output;
    test::AudioResources resources;
    resources.files["ten.voc"] = test::vocFor(7, std::vector<std::uint8_t>(10, 0x80));
    auto names = std::make_shared<std::vector<std::string>>();
    const auto audio = sampleEngine(7, resources);
    // The sink throws after noting the name, and the sample must still start; the busy checks
    // below depend on that.
    audio->digitalSink([names](const std::string& name, VornSceneArchive) {
        names->push_back(name);
        throw std::runtime_error("observer failure is swallowed");
    });
    audio->advance(kSampleOrigin + 1000);
    // Stamped in the past: the end counts from that time, the clock stays.
    audio->startDigital("ten.voc", VornSceneArchive::Vorn, kSampleOrigin + 500);
    EXPECT_EQ(*names, std::vector<std::string>{"ten.voc"});
    // Ten bytes from 1,000,500 end at 1,680,500. The sample is busy up to 1,680,499 and free at
    // the end itself.
    EXPECT_TRUE(audio->digitalBusy(kSampleOrigin + 500 + 10 * kByteNanoseconds - 1));
    EXPECT_FALSE(audio->digitalBusy(kSampleOrigin + 500 + 10 * kByteNanoseconds));
    // Asking whether the sample is busy at its end does not forget that end: the deadline for an
    // earlier time still reports it.
    EXPECT_EQ(audio->digitalDeadline(kSampleOrigin + 1000), kSampleOrigin + 500 + 10 * kByteNanoseconds);
    const std::uint64_t later = kSampleOrigin + 500 + 10 * kByteNanoseconds;
    EXPECT_TRUE(audio->titleTeardownReady(later));
    audio->startDigital("ten.voc", VornSceneArchive::Vorn, later);
    EXPECT_FALSE(audio->titleTeardownReady(later));
    audio->stopDigital(later);
    EXPECT_FALSE(audio->digitalBusy(later));
    EXPECT_FALSE(audio->digitalDeadline(later));
}

TEST(AudioSamples, soundOffSilencesSamplesWithoutClockChecks) {
    test::TestAudioOutput output;
    test::AudioResources resources;
    resources.files["one.voc"] = test::vocFor(7, {0x80});
    const auto audio = sampleEngine(7, resources);
    audio->observeOptions(VornSoundOptions{0, 1, 0, 1});
    // Time 0 would leave this one-byte sample busy until 68,000 if it had started, so the idle
    // answer below comes from the options and not from elapsed time.
    audio->startDigital("one.voc", VornSceneArchive::Vorn, 0);
    audio->stopDigital(0);
    EXPECT_FALSE(audio->digitalBusy(0));
    EXPECT_TRUE(audio->titleTeardownReady(kSampleOrigin));
    // Durations do not look at the options.
    EXPECT_EQ(audio->digitalDuration("one.voc", VornSceneArchive::Vorn), kByteNanoseconds);
}

// A null `pcm` is what retaining gives on device 0. Such a sample is an error on a device that
// plays, and is not treated as silence.
TEST(AudioSamples, emptyRetainedSamplesAreRefusedOnDmaDevices) {
    test::TestAudioOutput output;
    const auto audio = sampleEngine(10);
    EXPECT_EQ(test::thrownBy([&] { audio->startDigital(VornAudio::RetainedDigital{"x", {}, nullptr}, kSampleOrigin); }),
              "Empty retained digital sample");
}

TEST(AudioSamples, theFailureLatchCountsOnBlastsndOnly) {
    for (const std::uint16_t device : {std::uint16_t{6}, std::uint16_t{7}}) {
        test::TestAudioOutput output;
        test::AudioResources resources;
        // The file is built for the device under test, because the two drivers derive different
        // byte counts from the same length field.
        resources.files["long.voc"] = test::vocFor(device, std::vector<std::uint8_t>(100, 0x80));
        const auto audio = sampleEngine(device, resources);
        audio->startDigital("long.voc", VornSceneArchive::Vorn, kSampleOrigin);
        audio->latchDigitalFailureForTest();
        // The sample lasts 6.8 ms and is asked about at its start, so only the latch can make
        // device 6 idle.
        EXPECT_EQ(audio->digitalBusy(kSampleOrigin), device == 7) << device;
        EXPECT_EQ(audio->digitalBusy(kSampleOrigin), device == 7) << device;  // the end was cleared
    }
}

TEST(AudioSamples, effectsWeaponsMissesAndVoices) {
    test::TestAudioOutput output;
    test::AudioResources resources;
    for (const char* name : {"pow3.voc", "miss.voc", "voice1.voc", "voice5.voc"}) {
        resources.files[name] = test::vocFor(7, {0x80, 0x90});
    }
    const auto audio = sampleEngine(7, resources);
    auto effects = std::make_shared<std::vector<unsigned>>();
    audio->effectSink([effects](unsigned n) { effects->push_back(n); });
    // Puts the clock 100 ns past the first effect's time, so that effect arrives late and must not
    // be refused.
    audio->advance(kSampleOrigin + 100);
    audio->effect(2, kSampleOrigin);  // before the last time: plays at the last time
    audio->weaponEffect(2, kSampleOrigin + 100);  // weapon byte 3
    audio->missEffect(kSampleOrigin + 100);
    audio->eventVoice(1, kSampleOrigin + 100);
    audio->eventVoice(5, kSampleOrigin + 100);
    // Five calls report only three numbers, so not every operation reaches the sink.
    EXPECT_EQ(*effects, (std::vector<unsigned>{2, 63, 6}));
    const std::vector<std::pair<std::string, VornSceneArchive>> reads = {
        {"pow3.voc", VornSceneArchive::VornDirect},
        {"miss.voc", VornSceneArchive::VornDirect},
        {"voice1.voc", VornSceneArchive::VornDirect},
        {"voice5.voc", VornSceneArchive::Umbr},
    };
    // Only the last four reads are compared; anything read before them does not matter here.
    EXPECT_EQ(std::vector(resources.reads->end() - 4, resources.reads->end()), reads);
    EXPECT_THROW(audio->eventVoice(6, kSampleOrigin + 100), std::out_of_range);
    // An out-of-range weapon throws before the playing sample stops.
    EXPECT_THROW(audio->weaponEffect(35, kSampleOrigin + 100), std::out_of_range);
    // The two bytes of voice5.voc last 136,000 ns, so the sample is still playing unless the
    // refused call stopped it.
    EXPECT_TRUE(audio->digitalBusy(kSampleOrigin + 100));
    audio->observeOptions(VornSoundOptions{0, 1, 0, 1});
    audio->effect(4, kSampleOrigin + 100);
    EXPECT_EQ(effects->size(), 3u);
}

}  // namespace
}  // namespace kestrin
