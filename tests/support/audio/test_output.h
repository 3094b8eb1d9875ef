// A test output for the audio engine in place of the SDL device and streams.
// The device keeps the engine's callbacks so that a test calls prepare,
// render and removal as the platform would, with `active` and `check`
// answering what the test scripts. The streams do not convert: they hand on
// their producer's 512-frame blocks at the same rate, each sample multiplied
// by the stream's gain and truncated toward zero, so mixed samples are exact.
// Installing one replaces the output of engines built while it lives.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/audio_output.h"

namespace kestrin::test {

class TestAudioDevice final : public VornOutputDevice {
public:
    TestAudioDevice(SdlAudioDevice::Render render, bool output, SdlAudioDevice::Prepare prepare,
                    SdlAudioDevice::Removed removed, int openRate);
    ~TestAudioDevice() override;

    bool active() const override { return activeAnswer; }
    std::string check() override;

    // What the platform does: open at a rate (prepare decides whether the
    // output plays), render a zeroed buffer, report the output removed.
    bool open(int rate);
    std::vector<std::int16_t> render(std::uint64_t frames);
    void render(std::int16_t* out, std::uint64_t frames);
    void remove();

    bool activeAnswer = false;
    std::vector<std::string> checkTexts;  // handed out one per check, in order
    int rate = 0;
    unsigned checks = 0;

private:
    SdlAudioDevice::Render render_;
    SdlAudioDevice::Prepare prepare_;
    SdlAudioDevice::Removed removed_;
};

class TestAudioStream final : public VornOutputStream {
public:
    TestAudioStream(int sourceRate, int outputRate, float gain);
    bool valid() const override { return true; }
    bool reconfigure(int outputRate) override;
    void pull(const SdlAudioStream::Producer& producer, short* out, std::size_t frames) override;
    void clear() override {
        held_ = 0;
        ++clears;
    }

    int sourceRate;
    int outputRate;
    float gain;
    unsigned clears = 0;
    std::uint64_t pulls = 0;  // calls of `pull`, the mix's requests for frames

private:
    static constexpr std::size_t kBlock = 512;
    std::array<short, 2 * kBlock> block_{};
    std::array<short, 4 * kBlock> buffer_{};
    std::size_t held_ = 0;  // frames in buffer_
};

// While it lives, engines are built with test devices and streams.
class TestAudioOutput {
public:
    // `openRate`: the rate at which an engine built with output opens its
    // device at construction (the platform's default output).
    explicit TestAudioOutput(int openRate = 48000);
    ~TestAudioOutput();
    TestAudioOutput(const TestAudioOutput&) = delete;
    TestAudioOutput& operator=(const TestAudioOutput&) = delete;

    // The device of the engine built last; null once that engine is gone.
    TestAudioDevice* device() const { return device_; }
    // The streams made so far, in order (music, CD, ...), owned by engines.
    std::vector<TestAudioStream*> streams;

private:
    friend class TestAudioDevice;
    VornAudioOutput previous_;
    TestAudioDevice* device_ = nullptr;
};

}  // namespace kestrin::test
