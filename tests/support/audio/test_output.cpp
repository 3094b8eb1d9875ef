// The audio engine's test output.
#include "support/audio/test_output.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace kestrin::test {
namespace {

// Swaps the factories in `VornAudioOutput::current()` for ones that build scripted devices and
// streams, and puts the old ones back at the end. Engines own what is built; the test output keeps
// raw pointers for the test to reach them. This pointer lets a dying device clear the one kept to
// it. As it is a single global, one test output is installed at a time.
TestAudioOutput* installedOutput = nullptr;

}  // namespace

// With `output` set, `prepare` runs inside this constructor, before the factory has returned the
// device. Otherwise the rate stays 0 until a test calls `open`.
TestAudioDevice::TestAudioDevice(SdlAudioDevice::Render render, bool output, SdlAudioDevice::Prepare prepare,
                                 SdlAudioDevice::Removed removed, int openRate)
    : render_(std::move(render)), prepare_(std::move(prepare)), removed_(std::move(removed)) {
    if (output) {
        open(openRate);
    }
}

TestAudioDevice::~TestAudioDevice() {
    // An older device going away leaves the pointer to a newer one alone, and nothing is touched
    // once the output itself is gone.
    if (installedOutput != nullptr && installedOutput->device_ == this) {
        installedOutput->device_ = nullptr;
    }
}

std::string TestAudioDevice::check() {
    ++checks;
    // Once the scripted texts run out the answer is empty, but the call still counts.
    if (checkTexts.empty()) {
        return {};
    }
    std::string text = std::move(checkTexts.front());
    checkTexts.erase(checkTexts.begin());
    return text;
}

bool TestAudioDevice::open(int openRate) {
    activeAnswer = prepare_(openRate);
    rate = activeAnswer ? openRate : 0;
    return activeAnswer;
}

std::vector<std::int16_t> TestAudioDevice::render(std::uint64_t frames) {
    std::vector<std::int16_t> out(2 * frames, 0);
    render(out.data(), frames);
    return out;
}

void TestAudioDevice::render(std::int16_t* out, std::uint64_t frames) {
    std::fill(out, out + 2 * frames, std::int16_t{0});
    render_(out, frames, rate);
}

void TestAudioDevice::remove() {
    // Cleared first, so the callback already sees an inactive device.
    activeAnswer = false;
    removed_();
}

TestAudioStream::TestAudioStream(int source, int output, float streamGain)
    : sourceRate(source), outputRate(output), gain(streamGain) {}

bool TestAudioStream::reconfigure(int rate) {
    outputRate = rate;
    // Frames held from before the change are dropped, not played at the new rate.
    held_ = 0;
    return true;
}

// Fetches whole blocks until the request is covered and keeps the rest. A first pull of 300
// fetches 512 and keeps 212; a second fetches 512 more and keeps 424. The buffer holds 1,024
// frames, so requests of up to 512 fit whatever is held.
void TestAudioStream::pull(const SdlAudioStream::Producer& producer, short* out, std::size_t frames) {
    ++pulls;
    while (held_ < frames) {
        producer(block_.data(), kBlock);
        for (std::size_t i = 0; i < 2 * kBlock; ++i) {
            buffer_[2 * held_ + i] = static_cast<short>(static_cast<float>(block_[i]) * gain);  // truncates
        }
        held_ += kBlock;
    }
    std::copy_n(buffer_.data(), 2 * frames, out);
    // The ranges can overlap, hence `memmove`.
    std::memmove(buffer_.data(), buffer_.data() + 2 * frames, sizeof(short) * 2 * (held_ - frames));
    held_ -= frames;
}

TestAudioOutput::TestAudioOutput(int openRate) : previous_(VornAudioOutput::current()) {
    installedOutput = this;
    VornAudioOutput& output = VornAudioOutput::current();
    output.device = [this, openRate](SdlAudioDevice::Render render, bool open, SdlAudioDevice::Prepare prepare,
                                     SdlAudioDevice::Removed removed) -> std::unique_ptr<VornOutputDevice> {
        auto made = std::make_unique<TestAudioDevice>(std::move(render), open, std::move(prepare),
                                                      std::move(removed), openRate);
        device_ = made.get();
        return made;
    };
    output.stream = [this](int source, int rate, float gain) -> std::unique_ptr<VornOutputStream> {
        auto made = std::make_unique<TestAudioStream>(source, rate, gain);
        streams.push_back(made.get());
        return made;
    };
}

TestAudioOutput::~TestAudioOutput() {
    // The factories capture `this`, so they must not stay installed beyond it.
    VornAudioOutput::current() = previous_;
    installedOutput = nullptr;
}

}  // namespace kestrin::test
