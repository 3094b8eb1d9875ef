// The program's only contact with the sound hardware. SdlAudioDevice opens
// the system's default output, follows it when it changes or disappears, and
// calls the owner's render function on SDL's audio thread. SdlAudioStream
// converts a stereo 16-bit source at one rate to the device's rate with a
// fixed gain, pulling 512-frame source blocks on demand. Every failure ends in
// silence and one text for the owner; sound never stops the game.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace kestrin {

class SdlAudioDevice {
public:
    // Writes `frames` stereo frames for a device at `rate` Hz into a buffer
    // that holds silence on entry. Runs on SDL's audio thread; may throw.
    using Render = std::function<void(short* buffer, std::size_t frames, int rate)>;
    // Main thread, after each open and before playback; false refuses the rate.
    using Prepare = std::function<bool(int rate)>;
    // Main thread, after a removed output was closed and before reopening.
    using Removed = std::function<void()>;

    SdlAudioDevice(Render render, bool open, Prepare prepare = {}, Removed removed = {});
    ~SdlAudioDevice();
    SdlAudioDevice(const SdlAudioDevice&) = delete;
    SdlAudioDevice& operator=(const SdlAudioDevice&) = delete;

    // An output is open and the render function has not failed.
    bool active() const;
    // The device rate while active, else 0.
    int rate() const;
    // The rate when above 0, else 48000.
    static int preferredRate(int rate);
    // Supervises the output (render failure, default-output changes, a
    // stopped backend) and hands out the pending failure text once.
    std::string check();
    // An output device with this SDL id was removed (main thread).
    static void removed(std::uint32_t deviceId);
    // The failure text `check` hands out for a device that failed for good
    // with `reason`: "Audio output unavailable: <reason>. Continuing
    // without sound."
    static std::string failureText(const std::string& reason);

    // The system's default output as the device sees it: its rate (48000
    // when unknown) and its name (empty when the system gives none).
    struct DefaultOutput {
        int rate = 48000;
        std::string name;
    };
    using DefaultOutputQuery = DefaultOutput (*)();
    // Where the device asks for the default output: SDL unless replaced, so
    // that following a change of default output can be exercised on drivers
    // that report none. Main thread only.
    static DefaultOutputQuery defaultOutputQuery;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

class SdlAudioStream {
public:
    // Always asked for exactly 512 stereo frames at the source rate.
    using Producer = std::function<void(short* block, std::size_t frames)>;

    SdlAudioStream(int sourceRate, int deviceRate, float gain);
    ~SdlAudioStream();
    SdlAudioStream(const SdlAudioStream&) = delete;
    SdlAudioStream& operator=(const SdlAudioStream&) = delete;

    bool valid() const;
    // A new converter for another device rate; on failure the old one stays.
    bool reconfigure(int deviceRate);
    // Fills `out` with `frames` stereo frames at the device rate. Samples
    // scaled beyond the 16-bit range saturate.
    void pull(const Producer& producer, short* out, std::size_t frames);
    // Forgets all held samples and filter history; the stream stays usable.
    void clear();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace kestrin
