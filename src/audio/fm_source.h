// The music source of the output device: its own music driver interpreter,
// ticked on the device thread at the tick boundaries of the source's sample
// clock, into an emulated OPL3 (49,716 Hz) or, for the Rorazi device (music
// device 4), the MT-32 (48,000 Hz). The game thread only queues operations
// (load, command, effect, fade barrier, program restart); the device thread
// applies them between samples, so this driver sees the same operations in
// the same order as the game's own copy. Any failure while producing samples
// is latched: the source turns silent for good and `check` rethrows it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "audio/mt32.h"
#include "audio/verova_driver.h"

namespace kestrin {

class VornFmSource {
public:
    using WriteObserver = std::function<void(const VerovaDriver::Write&)>;
    using MidiObserver = std::function<void(const VerovaDriver::MidiWrite&)>;
    using CommandObserver = std::function<void(unsigned)>;
    // Makes the MT-32 of music device 4 from the ROM directory. A seam for
    // tests; empty means `VornMt32(romDirectory)`.
    using Mt32Factory = std::function<std::unique_ptr<VornMt32>(const std::filesystem::path&)>;

    // The observers may be empty; the command observer hears the driver's
    // MPU-401 command bytes.
    VornFmSource(WriteObserver writeObserver, std::filesystem::path romDirectory, MidiObserver midiObserver = {},
                 CommandObserver commandObserver = {}, Mt32Factory makeMt32 = {});
    ~VornFmSource();
    VornFmSource(const VornFmSource&) = delete;
    VornFmSource& operator=(const VornFmSource&) = delete;

    // Game thread, once, before the output device pulls. Empty bytes: no
    // driver, silence for ever. Kind is the music device id (3 stereo FM,
    // 1, 2 and 6 mono FM, 4 Rorazi on the MT-32). Throws "FM source already
    // initialized" the second time; driver and MT-32 failures propagate.
    void initialize(VerovaDriver::Bytes bytes, unsigned kind);

    // Why the MT-32 is silent; empty without an MT-32 or when it plays.
    const std::string& notice() const;

    // Device thread: rethrows the latched failure, if any.
    void check() const;

    // Device thread: the source has no driver, so every pull gives silence.
    bool silent() const;

    // Inspection from any thread; each may lag by one `pull`.
    std::uint64_t samples() const;
    std::uint64_t midiDeferrals() const;
    std::uint64_t pendingOperations() const;

    // Device thread: `frames` interleaved stereo frames at the source rate
    // (49,716 Hz, or 48,000 Hz for device 4). Never throws; allocates nothing
    // once playing.
    void pull(std::int16_t* out, std::uint64_t frames);

    // Game thread: queue one operation for the device thread. Ignored while
    // the source has no driver; never waits for the device thread.
    void load(VerovaDriver::Bytes bytes, bool start);
    void command(unsigned number, unsigned value);
    void effect(unsigned number);
    // Holds every later operation until the device thread's driver has
    // finished its fade (stereo FM: at most 256 ticks).
    void fadeBarrier();
    void restartProgram();

    // The 48,000 Hz frame at or after which Rorazi tick k runs.
    static std::uint64_t mt32Boundary(std::uint64_t tick);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace kestrin
