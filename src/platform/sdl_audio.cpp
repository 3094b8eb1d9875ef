// SDL audio output: opening and supervising the default device, the audio
// callback that runs the owner's render function, and the rate converter
// streams that feed it.
#include "platform/sdl_audio.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

namespace kestrin {

namespace {

constexpr int kFallbackRate = 48000;
// About 21 ms at 48 kHz: short enough for sound effects to follow the
// picture, long enough that the device thread is not woken a hundred times a
// second while the game rests.
constexpr Uint16 kDeviceFrames = 1024;
// Used for two separate waits in check: the gap between queries of the default output, and the
// grace a stopped device gets before it counts as lost.
constexpr Uint64 kPollMilliseconds = 250;
constexpr int kBlockFrames = 512;
constexpr int kBlockBytes = kBlockFrames * 4;
constexpr int kPrimeBytes = 16384;

using DefaultOutput = SdlAudioDevice::DefaultOutput;

// Starts from the fallback rate and an empty name, so a driver that cannot answer gives the same
// result every time and the comparison in check sees no change.
DefaultOutput sdlDefaultOutput() {
    DefaultOutput output;
    output.rate = kFallbackRate;
    char* name = nullptr;
    SDL_AudioSpec deviceFormat{};
    if (SDL_GetDefaultAudioInfo(&name, &deviceFormat, 0) == 0) {
        if (deviceFormat.freq >= 1) output.rate = deviceFormat.freq;
        if (name) output.name = name;
    }
    SDL_free(name);
    return output;
}

// Drops queued removal events of a closed output so that a late one cannot
// close the next output, which may get the same id.
void dropRemovalEvents(SDL_AudioDeviceID id) {
    SDL_FilterEvents(
        [](void* user, SDL_Event* event) -> int {
            const auto closed = *static_cast<SDL_AudioDeviceID*>(user);
            if (event->type == SDL_AUDIODEVICEREMOVED && event->adevice.iscapture == 0 &&
                event->adevice.which == closed) {
                return 0;
            }
            return 1;
        },
        &id);
}

DefaultOutput queryDefaultOutput() {
    DefaultOutput output =
        SdlAudioDevice::defaultOutputQuery ? SdlAudioDevice::defaultOutputQuery() : sdlDefaultOutput();
    if (output.rate < 1) output.rate = kFallbackRate;
    return output;
}

}  // namespace

SdlAudioDevice::DefaultOutputQuery SdlAudioDevice::defaultOutputQuery = &sdlDefaultOutput;

// Shared by the main thread and SDL's audio thread. The callback reads render, deviceRate and
// renderFailed and writes the message; the rest belongs to the main thread, which changes
// deviceRate only while no callback can run.
struct SdlAudioDevice::Impl {
    Render render;
    Prepare prepare;
    Removed removal;
    SDL_AudioDeviceID id = 0;
    int deviceRate = 0;
    bool startedSubsystem = false;
    bool failed = false;
    // Raised by the audio thread once the message is stored; check turns it into a failure on the
    // main thread, since a callback cannot close its own device.
    std::atomic<bool> renderFailed{false};
    std::array<char, 512> renderMessage{};
    std::string pending;
    std::string outputName;
    std::mutex lock;
    Uint64 nextPoll = 0;
    Uint64 stoppedDeadline = 0;

    // Raw pointers to the living devices, which the static removed searches by SDL id. The
    // constructor adds and the destructor erases, so no entry outlives its object.
    static std::vector<Impl*>& registry() {
        static std::vector<Impl*> devices;
        return devices;
    }

    // SDL_CloseAudioDevice waits for a running callback to end, so resetting deviceRate afterwards
    // cannot race with the render function.
    void closeOutput() {
        if (id != 0) SDL_CloseAudioDevice(id);
        id = 0;
        deviceRate = 0;
    }

    // Asks for the default output at its own rate in stereo 16-bit. No format change is allowed,
    // so SDL converts whatever the hardware needs and the 4-byte frame arithmetic elsewhere holds.
    // False leaves no device open.
    bool open() {
        const DefaultOutput output = queryDefaultOutput();
        outputName = output.name;
        SDL_AudioSpec want{};
        want.freq = output.rate;
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = kDeviceFrames;
        want.callback = &Impl::callback;
        want.userdata = this;
        SDL_AudioSpec have{};
        const SDL_AudioDeviceID opened = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (opened == 0) return false;
        id = opened;
        deviceRate = have.freq;
        // SDL opens devices paused, so the owner can set up for the rate before the first
        // callback. A thrown exception counts as a refusal.
        if (prepare) {
            bool accepted = false;
            try {
                accepted = prepare(deviceRate);
            } catch (...) {
                accepted = false;
            }
            if (!accepted) {
                closeOutput();
                return false;
            }
        }
        SDL_PauseAudioDevice(id, 0);
        stoppedDeadline = 0;
        nextPoll = SDL_GetTicks64() + kPollMilliseconds;
        return true;
    }

    // Render works on a buffer already silenced, so frames it leaves unwritten stay quiet. At 4
    // bytes a frame, 4096 bytes ask for 1024 frames. Exceptions are caught here because they must
    // not unwind through SDL's C code.
    static void SDLCALL callback(void* user, Uint8* stream, int length) {
        auto* self = static_cast<Impl*>(user);
        std::memset(stream, 0, static_cast<std::size_t>(length));
        if (self->renderFailed.load()) return;
        try {
            self->render(reinterpret_cast<short*>(stream), static_cast<std::size_t>(length) / 4,
                         self->deviceRate);
        } catch (...) {
            // Wipes whatever render wrote before it threw, so a half-filled buffer is not played.
            std::memset(stream, 0, static_cast<std::size_t>(length));
            std::string message = "unknown callback error";
            try {
                throw;
            } catch (const std::exception& error) {
                message = error.what();
            } catch (...) {
            }
            {
                std::lock_guard<std::mutex> guard(self->lock);
                const std::size_t n = std::min(message.size(), self->renderMessage.size() - 1);
                std::memcpy(self->renderMessage.data(), message.data(), n);
                self->renderMessage[n] = '\0';
            }
            // Stored last, so a check that sees the flag finds the finished message.
            self->renderFailed.store(true);
        }
    }

    void fail(const std::string& reason) {
        closeOutput();
        failed = true;
        if (pending.empty()) {
            pending = failureText(reason);
        }
    }

    void reopen(bool notify) {
        if (failed || id == 0) return;
        const SDL_AudioDeviceID closed = id;
        closeOutput();
        dropRemovalEvents(closed);
        if (notify && removal) {
            try {
                removal();
            } catch (const std::exception& error) {
                fail(std::string("removal cleanup failure (") + error.what() + ")");
                return;
            } catch (...) {
                fail("unknown removal cleanup failure");
                return;
            }
        }
        if (!open()) fail("failed to reopen the default output");
    }

    // A render failure is handled first, since it closes the device and the later steps need an
    // open one. The returned text is empty unless something failed since the last call.
    std::string check() {
        if (!failed) {
            if (renderFailed.load()) {
                std::string message;
                {
                    std::lock_guard<std::mutex> guard(lock);
                    message = renderMessage.data();
                }
                fail("callback/conversion failure (" + message + ")");
            }
        }
        if (!failed && id != 0) {
            const Uint64 now = SDL_GetTicks64();
            if (now >= nextPoll) {
                nextPoll = now + kPollMilliseconds;
                const DefaultOutput output = queryDefaultOutput();
                // A new name or rate means the default moved. Unlike reopen, this path skips the
                // removal callback, but prepare still runs inside open.
                if ((output.name != outputName || output.rate != deviceRate) && !failed && id != 0) {
                    const SDL_AudioDeviceID closed = id;
                    closeOutput();
                    dropRemovalEvents(closed);
                    if (!open()) fail("failed to reopen the default output");
                }
            }
            // A stopped device may still have its removal event on the way. The first sighting
            // sets a deadline 250 ms ahead; after it, failure is declared only if no removal event
            // is queued, as such an event can still lead to a reopen through removed. Seen at tick
            // 1000, the device can fail from 1250 on.
            if (id != 0 && SDL_GetAudioDeviceStatus(id) == SDL_AUDIO_STOPPED) {
                if (stoppedDeadline == 0) {
                    stoppedDeadline = now + kPollMilliseconds;
                } else if (now >= stoppedDeadline &&
                           SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_AUDIODEVICEREMOVED,
                                          SDL_AUDIODEVICEREMOVED) <= 0) {
                    fail("backend disconnected without a removal event");
                }
            } else {
                stoppedDeadline = 0;
            }
        }
        return std::exchange(pending, std::string{});
    }
};

SdlAudioDevice::SdlAudioDevice(Render render, bool open, Prepare prepare, Removed removed)
    : impl_(std::make_unique<Impl>()) {
    impl_->render = std::move(render);
    impl_->prepare = std::move(prepare);
    impl_->removal = std::move(removed);
    Impl::registry().push_back(impl_.get());
    // Without open the object stays idle: id is 0, rate is 0 and check has nothing to report. A
    // start that fails below ends the same way, without a failure text.
    if (!open) return;
    SDL_SetMainReady();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
    impl_->startedSubsystem = true;
    impl_->open();
}

SdlAudioDevice::~SdlAudioDevice() {
    // Closed first, so no callback can still be using the Impl when it is freed.
    impl_->closeOutput();
    auto& devices = Impl::registry();
    devices.erase(std::remove(devices.begin(), devices.end(), impl_.get()), devices.end());
    if (impl_->startedSubsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlAudioDevice::active() const { return impl_->id != 0 && !impl_->renderFailed.load(); }

int SdlAudioDevice::rate() const { return active() ? impl_->deviceRate : 0; }

int SdlAudioDevice::preferredRate(int rate) { return rate > 0 ? rate : kFallbackRate; }

std::string SdlAudioDevice::failureText(const std::string& reason) {
    return "Audio output unavailable: " + reason + ". Continuing without sound.";
}

std::string SdlAudioDevice::check() { return impl_->check(); }

void SdlAudioDevice::removed(std::uint32_t deviceId) {
    for (Impl* device : Impl::registry()) {
        // A device whose render has failed is left for check to report instead of being reopened.
        if (device->id != 0 && device->id == deviceId && !device->renderFailed.load()) {
            device->reopen(true);
            return;
        }
    }
}

struct SdlAudioStream::Impl {
    int sourceRate = 0;
    int deviceRate = 0;
    float gain = 1.0f;
    std::array<short, kBlockFrames * 2> scratch{};
    // Blocks of silence it took to prime this converter; clear feeds the same number to push old
    // samples out of the filter.
    std::uint32_t primeCount = 0;
    SDL_AudioStream* stream = nullptr;

    static bool drain(SDL_AudioStream* converter) {
        std::array<Uint8, kBlockBytes> sink{};
        while (SDL_AudioStreamAvailable(converter) > 0) {
            if (SDL_AudioStreamGet(converter, sink.data(), kBlockBytes) < 0) return false;
        }
        return true;
    }

    // Primes the converter with silence until its output holds 16 KiB, so that
    // its filter history is settled before real samples arrive.
    static SDL_AudioStream* create(int source, int device, std::uint32_t& count) {
        // SDL divides by the rates without checking them.
        if (source <= 0 || device <= 0) return nullptr;
        SDL_AudioStream* converter = SDL_NewAudioStream(AUDIO_S16SYS, 2, source, AUDIO_S16SYS, 2, device);
        if (!converter) return nullptr;
        const std::array<Uint8, kBlockBytes> silence{};
        std::uint32_t primed = 0;
        // At equal rates each 2048-byte block comes out whole, so eight blocks reach 16384; the
        // count varies with the ratio of the rates.
        while (SDL_AudioStreamAvailable(converter) < kPrimeBytes) {
            if (SDL_AudioStreamPut(converter, silence.data(), kBlockBytes) != 0) {
                SDL_FreeAudioStream(converter);
                return nullptr;
            }
            ++primed;
        }
        // The flush and drain remove the primed silence, so the first pull is not preceded by it.
        if (SDL_AudioStreamFlush(converter) != 0 || !drain(converter)) {
            SDL_FreeAudioStream(converter);
            return nullptr;
        }
        count = primed;
        return converter;
    }
};

SdlAudioStream::SdlAudioStream(int sourceRate, int deviceRate, float gain) : impl_(std::make_unique<Impl>()) {
    impl_->sourceRate = sourceRate;
    impl_->deviceRate = deviceRate;
    impl_->gain = gain;
    impl_->stream = Impl::create(sourceRate, deviceRate, impl_->primeCount);
}

SdlAudioStream::~SdlAudioStream() {
    if (impl_->stream) SDL_FreeAudioStream(impl_->stream);
}

bool SdlAudioStream::valid() const { return impl_->stream != nullptr; }

// The new converter is built before the old one is freed, so a failure leaves stream, rate and
// prime count matching each other.
bool SdlAudioStream::reconfigure(int deviceRate) {
    if (deviceRate == impl_->deviceRate) return valid();
    std::uint32_t count = 0;
    SDL_AudioStream* converter = Impl::create(impl_->sourceRate, deviceRate, count);
    if (!converter) return false;
    if (impl_->stream) SDL_FreeAudioStream(impl_->stream);
    impl_->stream = converter;
    impl_->deviceRate = deviceRate;
    impl_->primeCount = count;
    return true;
}

// Works in chunks of at most 512 frames, feeding source blocks until each chunk is ready.
// Converted output beyond the request stays in the converter for the next call, so source blocks
// and output sizes need not match. A request for 1024 frames takes two chunks of 2048 bytes.
void SdlAudioStream::pull(const Producer& producer, short* out, std::size_t frames) {
    if (!impl_->stream) throw std::logic_error("Audio conversion stream was not prepared");
    SDL_AudioStream* converter = impl_->stream;
    while (frames > 0) {
        const std::size_t chunk = std::min<std::size_t>(frames, kBlockFrames);
        const int bytes = static_cast<int>(chunk * 4);
        for (;;) {
            const int available = SDL_AudioStreamAvailable(converter);
            if (available < 0) throw std::runtime_error(SDL_GetError());
            if (available >= bytes) break;
            producer(impl_->scratch.data(), kBlockFrames);
            for (short& sample : impl_->scratch) {
                // Truncated toward zero, then held in range: a gain above 1
                // would otherwise wrap loud samples into noise.
                const float scaled = std::trunc(static_cast<float>(sample) * impl_->gain);
                // With gain 1.5, a sample of 30000 becomes 45000 and is held at 32767.
                sample = static_cast<short>(std::clamp(scaled, -32768.0f, 32767.0f));
            }
            if (SDL_AudioStreamPut(converter, impl_->scratch.data(), kBlockBytes) != 0) {
                throw std::runtime_error(SDL_GetError());
            }
        }
        const int got = SDL_AudioStreamGet(converter, out, bytes);
        if (got < 0) throw std::runtime_error(std::string("Audio conversion failed: ") + SDL_GetError());
        if (got < bytes) throw std::runtime_error("Incomplete audio conversion");
        out += chunk * 2;
        frames -= chunk;
    }
}

// Drains what is ready, then pushes the priming silence through to displace the filter history,
// draining after each block so the output does not pile up.
void SdlAudioStream::clear() {
    SDL_AudioStream* converter = impl_->stream;
    if (!converter) return;
    const auto fail = [] { throw std::runtime_error(SDL_GetError()); };
    if (!Impl::drain(converter)) fail();
    const std::array<Uint8, kBlockBytes> silence{};
    for (std::uint32_t i = 0; i < impl_->primeCount; ++i) {
        if (SDL_AudioStreamPut(converter, silence.data(), kBlockBytes) != 0) fail();
        if (!Impl::drain(converter)) fail();
    }
    if (SDL_AudioStreamFlush(converter) != 0) fail();
    if (!Impl::drain(converter)) fail();
}

}  // namespace kestrin
