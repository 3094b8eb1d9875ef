// The SDL output behind the engine's output interfaces.
#include "audio/audio_output.h"

#include <utility>

namespace kestrin {
namespace {

// Adapts the SDL device and converter stream to the engine's output interfaces by forwarding each
// call to the wrapped member. The factories made by sdl() build these adapters and return them as
// owning interface pointers, and current() holds the one pair for the whole program.
class SdlOutputDevice final : public VornOutputDevice {
public:
    SdlOutputDevice(SdlAudioDevice::Render render, bool output, SdlAudioDevice::Prepare prepare,
                    SdlAudioDevice::Removed removed)
        : device_(std::move(render), output, std::move(prepare), std::move(removed)) {}
    bool active() const override { return device_.active(); }
    std::string check() override { return device_.check(); }

private:
    SdlAudioDevice device_;
};

class SdlOutputStream final : public VornOutputStream {
public:
    SdlOutputStream(int sourceRate, int outputRate, float gain) : stream_(sourceRate, outputRate, gain) {}
    bool valid() const override { return stream_.valid(); }
    bool reconfigure(int outputRate) override { return stream_.reconfigure(outputRate); }
    void pull(const SdlAudioStream::Producer& producer, short* out, std::size_t frames) override {
        stream_.pull(producer, out, frames);
    }
    void clear() override { stream_.clear(); }

private:
    SdlAudioStream stream_;
};

}  // namespace

VornAudioOutput VornAudioOutput::sdl() {
    VornAudioOutput output;
    output.device = [](SdlAudioDevice::Render render, bool open, SdlAudioDevice::Prepare prepare,
                       SdlAudioDevice::Removed removed) -> std::unique_ptr<VornOutputDevice> {
        // The callbacks arrive by value, so they are moved on through the adapter into the SDL
        // device instead of being copied at each layer.
        return std::make_unique<SdlOutputDevice>(std::move(render), open, std::move(prepare), std::move(removed));
    };
    output.stream = [](int sourceRate, int outputRate, float gain) -> std::unique_ptr<VornOutputStream> {
        return std::make_unique<SdlOutputStream>(sourceRate, outputRate, gain);
    };
    return output;
}

VornAudioOutput& VornAudioOutput::current() {
    // Built on the first call and kept until the program ends. Callers get a reference, so
    // assigning to it changes what later callers see.
    static VornAudioOutput output = sdl();
    return output;
}

}  // namespace kestrin
