// The output the audio engine renders into: a device that pulls mixed frames
// through the engine's callbacks and the converter streams that bring each
// source to the device's rate. Engines take the SDL device and streams unless
// the output has been replaced, which tests do to drive the device thread's
// callbacks themselves and to mix at a known rate without a converter.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "platform/sdl_audio.h"

namespace kestrin {

class VornOutputDevice {
public:
    virtual ~VornOutputDevice() = default;
    virtual bool active() const = 0;
    virtual std::string check() = 0;
};

class VornOutputStream {
public:
    virtual ~VornOutputStream() = default;
    virtual bool valid() const = 0;
    virtual bool reconfigure(int outputRate) = 0;
    virtual void pull(const SdlAudioStream::Producer& producer, short* out, std::size_t frames) = 0;
    virtual void clear() = 0;
};

struct VornAudioOutput {
    using DeviceFactory = std::function<std::unique_ptr<VornOutputDevice>(
        SdlAudioDevice::Render render, bool output, SdlAudioDevice::Prepare prepare, SdlAudioDevice::Removed removed)>;
    using StreamFactory = std::function<std::unique_ptr<VornOutputStream>(int sourceRate, int outputRate, float gain)>;

    DeviceFactory device;
    StreamFactory stream;

    // SdlAudioDevice and SdlAudioStream.
    static VornAudioOutput sdl();
    // The output engines built from now on use; main thread only.
    static VornAudioOutput& current();
};

}  // namespace kestrin
