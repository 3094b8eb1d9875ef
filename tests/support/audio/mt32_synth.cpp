// The test synthesiser's queue and the ROM rig.
#include "support/audio/mt32_synth.h"

#include <algorithm>

namespace kestrin::test {

// Stands in for an MT-32 synthesiser: messages enter a ring with their timestamps, and rendering
// retires those that have come due and writes counters in place of sound. Everything lives in a
// State outside the synth, through which a test sets refusals and granted sizes and reads receipts
// back.
std::uint32_t TestMt32Synth::setQueueSize(std::uint32_t entries) { return state_->grantedQueueSize.value_or(entries); }

void TestMt32Synth::configure(const Settings& settings) { state_->settings = settings; }

// The ROM images are ignored; the outcome is whatever the state prescribes.
bool TestMt32Synth::open(const std::vector<std::uint8_t>&, const std::vector<std::uint8_t>&) {
    state_->opened = state_->opens;
    return state_->opens;
}

std::uint32_t TestMt32Synth::queueCapacity() const { return state_->capacity; }

bool TestMt32Synth::enqueue(std::uint32_t timestamp, std::uint8_t status, std::uint32_t size) {
    State& s = *state_;
    // One slot stays unused, so the ring is full at kEntries - 1 messages.
    if (s.refuse || s.queued == kEntries - 1) {
        return false;
    }
    s.stamps[(s.head + s.queued) % kEntries] = timestamp;
    ++s.queued;
    // Receipts stop at the reserved capacity, so recording does not allocate. A test must reserve
    // room first, or nothing may be recorded.
    if (s.receipts.size() < s.receipts.capacity()) {
        s.receipts.push_back(Receipt{timestamp, s.rendered, status, size});
    }
    return true;
}

bool TestMt32Synth::playMsg(std::uint32_t packed, std::uint32_t timestamp) {
    return enqueue(timestamp, static_cast<std::uint8_t>(packed & 0xFF), 3);
}

bool TestMt32Synth::playSysex(const std::uint8_t* bytes, std::uint32_t size, std::uint32_t timestamp) {
    // Reads the first byte unconditionally, so the message must not be empty.
    return enqueue(timestamp, bytes[0], size);
}

void TestMt32Synth::render(std::int16_t* out, std::size_t frames) {
    State& s = *state_;
    s.rendered += frames;
    std::uint32_t consumed = 0;
    // Stamps run at two thirds of the frame rate: after 48 frames, those up to 32 are due.
    // Widening to 64 bits keeps the product from overflowing. Only the head is tested, so an early
    // stamp waits behind a later one.
    while (s.queued > 0 && static_cast<std::uint64_t>(s.stamps[s.head]) * 3 <= s.rendered * 2) {
        s.head = (s.head + 1) % kEntries;
        --s.queued;
        ++consumed;
    }
    // The extra count moves just the reported position, not the real head, and applies to a single
    // render.
    s.readPosition = (s.readPosition + consumed + s.extraConsumed) % kEntries;
    s.extraConsumed = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        // The remainder keeps the receipt count within a signed 16-bit sample.
        out[2 * i] = static_cast<std::int16_t>(s.receipts.size() % 32768);
        out[2 * i + 1] = static_cast<std::int16_t>(s.queued);
    }
}

std::uint32_t TestMt32Synth::queueReadPosition() const { return state_->readPosition; }

// The ROM files are written once, with the sizes roms has now; changing those later would make the
// catalogue in make disagree with them.
Mt32Rig::Mt32Rig(const std::filesystem::path& where) : folder(where) {
    roms.write(folder / "control.rom", Mt32Part::Control);
    roms.write(folder / "pcm.rom", Mt32Part::Pcm);
}

VornMt32SynthFactory Mt32Rig::synth() const {
    return [state = state] { return std::make_unique<TestMt32Synth>(state); };
}

std::unique_ptr<VornMt32> Mt32Rig::make(const std::filesystem::path& where) const {
    return std::make_unique<VornMt32>(where, roms.catalogue(), synth());
}

}  // namespace kestrin::test
