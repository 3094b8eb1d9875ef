// The device-thread music source: operation queue, tick clock, OPL3 frames
// and MT-32 spans, failure latch.
#include "audio/fm_source.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <list>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "audio/opl3.h"

namespace kestrin {

namespace {

enum OperationKind : std::uint32_t {
    kLoad = 0,
    kCommand = 1,
    kEffect = 2,
    kFadeBarrier = 3,
    kRestartProgram = 4,
};

struct Operation {
    std::uint32_t kind = 0;
    VerovaDriver::Bytes bytes;  // loads only
    std::uint32_t a = 0;
    std::uint32_t b = 0;
};

constexpr std::uint32_t kRoraziDevice = 4;
constexpr std::uint32_t kStereoFmDevice = 3;
constexpr std::uint64_t kMt32Rate = 48000;
constexpr std::uint64_t kNanosecond = 1000000000ULL;
// Room the MT-32 queue must have before the next operation reaches the
// driver: more than one operation's worth of messages and SysEx bytes.
constexpr std::uint64_t kHeadroomMessages = 1024;
constexpr std::uint64_t kHeadroomSysex = 1688;
constexpr std::uint64_t kBarrierTicks = 256;

// A 48,000 Hz frame count as nanoseconds, rounded down.
std::uint64_t frameNanoseconds(std::uint64_t position) {
    return (position / kMt32Rate) * kNanosecond + (position % kMt32Rate) * kNanosecond / kMt32Rate;
}

}  // namespace

struct VornFmSource::Impl {
    // Destroyed in reverse: the latched failure first, the chip last.
    VornOpl3 chip;
    WriteObserver writeObserver;
    MidiObserver midiObserver;
    CommandObserver commandObserver;
    Mt32Factory makeMt32;
    std::filesystem::path romDirectory;
    std::unique_ptr<VornMt32> mt32;
    std::unique_ptr<VerovaDriver> driver;

    std::list<Operation> queue;  // game thread appends, device thread splices
    std::uint64_t queueLength = 0;
    std::mutex queueMutex;
    std::atomic<std::uint64_t> pending{0};
    std::atomic<std::uint64_t> deferrals{0};
    std::atomic<std::uint64_t> published{0};

    // Device thread from here on.
    std::list<Operation> applied;
    std::uint64_t appliedLength = 0;
    bool barrierWaiting = false;
    std::uint64_t barrierStart = 0;
    std::uint64_t position = 0;
    std::uint64_t nextBoundary = 0;  // boundary of the driver's next tick
    bool failed = false;

    mutable std::mutex failureMutex;
    std::exception_ptr failure;
    // Set once the failure is stored: the check of every mixing chunk takes
    // the mutex only then.
    std::atomic<bool> failureLatched{false};

    bool initialized = false;
    std::uint32_t kind = kStereoFmDevice;

    std::uint64_t boundary(std::uint64_t tick) const {
        return kind == kRoraziDevice ? mt32Boundary(tick) : VerovaDriver::sampleBoundary(tick);
    }
    void setNow() {
        if (kind == kRoraziDevice) {
            driver->setNow(frameNanoseconds(position));
        }
    }
    void tickIfDue() {
        if (nextBoundary <= position) {
            setNow();
            driver->tick();
            nextBoundary = boundary(driver->ticks() + 1);
        }
    }
    void take();
    void apply();
    void pullChip(std::int16_t* out, std::uint64_t frames);
    void pullMt32(std::int16_t* out, std::uint64_t frames);
    void enqueue(Operation operation);
};

VornFmSource::VornFmSource(WriteObserver writeObserver, std::filesystem::path romDirectory, MidiObserver midiObserver,
                           CommandObserver commandObserver, Mt32Factory makeMt32)
    : impl_(std::make_unique<Impl>()) {
    impl_->writeObserver = std::move(writeObserver);
    impl_->midiObserver = std::move(midiObserver);
    impl_->commandObserver = std::move(commandObserver);
    impl_->makeMt32 = std::move(makeMt32);
    impl_->romDirectory = std::move(romDirectory);
}

VornFmSource::~VornFmSource() = default;

void VornFmSource::initialize(VerovaDriver::Bytes bytes, unsigned kind) {
    Impl& m = *impl_;
    if (m.initialized) {
        throw std::logic_error("FM source already initialized");
    }
    m.initialized = true;
    m.kind = kind;
    if (!bytes) {
        return;
    }
    if (kind == kRoraziDevice) {
        m.mt32 = m.makeMt32 ? m.makeMt32(m.romDirectory) : std::make_unique<VornMt32>(m.romDirectory);
    }
    Impl* const self = &m;
    m.driver = std::make_unique<VerovaDriver>(
        std::move(bytes),
        [self](const VerovaDriver::Write& write) {
            self->chip.write(write.reg, write.value);
            if (self->writeObserver) {
                self->writeObserver(write);
            }
        },
        kind,
        [self](const VerovaDriver::MidiWrite& message) {
            if (self->mt32) {
                self->mt32->send(message);
            }
            if (self->midiObserver) {
                self->midiObserver(message);
            }
        },
        m.commandObserver);
    m.nextBoundary = m.boundary(m.driver->ticks() + 1);
}

const std::string& VornFmSource::notice() const {
    static const std::string none;
    return impl_->mt32 ? impl_->mt32->notice() : none;
}

void VornFmSource::check() const {
    if (!impl_->failureLatched.load(std::memory_order_acquire)) {
        return;
    }
    std::lock_guard lock(impl_->failureMutex);
    if (impl_->failure) {
        std::rethrow_exception(impl_->failure);
    }
}

bool VornFmSource::silent() const { return !impl_->driver; }

std::uint64_t VornFmSource::samples() const { return impl_->published.load(std::memory_order_relaxed); }

std::uint64_t VornFmSource::midiDeferrals() const { return impl_->deferrals.load(std::memory_order_relaxed); }

std::uint64_t VornFmSource::pendingOperations() const { return impl_->pending.load(std::memory_order_relaxed); }

std::uint64_t VornFmSource::mt32Boundary(std::uint64_t tick) { return VerovaDriver::rateBoundary(tick, kMt32Rate); }

// The whole queue in one splice, so the game thread waits at most that long.
void VornFmSource::Impl::take() {
    std::lock_guard lock(queueMutex);
    if (!queue.empty()) {
        applied.splice(applied.end(), queue);
        appliedLength += queueLength;
        queueLength = 0;
    }
}

void VornFmSource::Impl::apply() {
    while (!applied.empty()) {
        Operation& operation = applied.front();
        if (kind == kRoraziDevice && operation.kind != kFadeBarrier &&
            !mt32->hasHeadroom(kHeadroomMessages, kHeadroomSysex)) {
            deferrals.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        switch (operation.kind) {
            case kFadeBarrier:
                if (!barrierWaiting) {
                    barrierWaiting = true;
                    barrierStart = driver->ticks();
                }
                // The next song must not cut the fade short; the stereo FM
                // driver's wait is bounded in case its fade never ends.
                if (driver->fadeSpeed() != 0 &&
                    !(kind == kStereoFmDevice && driver->ticks() - barrierStart >= kBarrierTicks)) {
                    return;
                }
                barrierWaiting = false;
                break;
            case kRestartProgram:
                driver->restartProgram();
                break;
            case kCommand:
                driver->command(operation.a, operation.b);
                break;
            case kEffect:
                driver->effect(operation.a);
                break;
            case kLoad:
                driver->load(std::move(operation.bytes), operation.a != 0);
                break;
        }
        applied.pop_front();
        appliedLength -= 1;
        pending.fetch_sub(1, std::memory_order_relaxed);
    }
}

// One frame at a time: a tick's writes and any operation land before the
// frame they precede.
void VornFmSource::Impl::pullChip(std::int16_t* out, std::uint64_t frames) {
    for (std::uint64_t i = 0; i < frames; ++i) {
        tickIfDue();
        if (!applied.empty()) {
            apply();
        }
        chip.sample(out + 2 * i);
        ++position;
    }
}

// Whole runs of frames between ticks: every message of a tick is sent before
// the frames that follow it.
void VornFmSource::Impl::pullMt32(std::int16_t* out, std::uint64_t frames) {
    std::uint64_t done = 0;
    while (done < frames) {
        tickIfDue();
        setNow();
        if (!applied.empty()) {
            apply();
        }
        const std::uint64_t span =
            std::min(nextBoundary > position ? nextBoundary - position : std::uint64_t{1}, frames - done);
        mt32->render(out + 2 * done, span);
        position += span;
        done += span;
    }
}

void VornFmSource::pull(std::int16_t* out, std::uint64_t frames) {
    Impl& m = *impl_;
    std::fill(out, out + frames * 2, std::int16_t{0});
    if (m.failed) {
        return;
    }
    if (!m.driver) {
        m.position += frames;
    } else {
        try {
            m.tickIfDue();  // at most one tick is caught up before the queue is taken
            m.take();
            m.setNow();
            m.apply();
            if (m.kind == kRoraziDevice) {
                m.pullMt32(out, frames);
            } else {
                m.pullChip(out, frames);
            }
        } catch (...) {
            m.failed = true;
            std::fill(out, out + frames * 2, std::int16_t{0});
            std::lock_guard lock(m.failureMutex);
            m.failure = std::current_exception();
            m.failureLatched.store(true, std::memory_order_release);
        }
    }
    m.published.store(m.position, std::memory_order_relaxed);
}

void VornFmSource::Impl::enqueue(Operation operation) {
    if (!driver) {
        return;
    }
    // The node is allocated here, on the game thread, outside the lock.
    std::list<Operation> node;
    node.push_back(std::move(operation));
    std::lock_guard lock(queueMutex);
    queue.splice(queue.end(), node);
    queueLength += 1;
    pending.fetch_add(1, std::memory_order_relaxed);
}

void VornFmSource::load(VerovaDriver::Bytes bytes, bool start) {
    impl_->enqueue(Operation{kLoad, std::move(bytes), start ? 1u : 0u, 0});
}

void VornFmSource::command(unsigned number, unsigned value) { impl_->enqueue(Operation{kCommand, {}, number, value}); }

void VornFmSource::effect(unsigned number) { impl_->enqueue(Operation{kEffect, {}, number, 0}); }

void VornFmSource::fadeBarrier() { impl_->enqueue(Operation{kFadeBarrier, {}, 0, 0}); }

void VornFmSource::restartProgram() { impl_->enqueue(Operation{kRestartProgram, {}, 0, 0}); }

}  // namespace kestrin
