// A test synthesiser behind VornMt32, since no MT-32 emulator exists here: a
// MIDI event queue of 4,096 entries (4,095 usable, as a ring that keeps one
// entry free) that consumes every message stamped up to the rendered frames
// × 2/3 (its 32,000 Hz clock against 48,000 Hz output). It can refuse
// messages, grant another queue size, report another capacity after opening
// or misreport its read position. Rendering writes a recognisable non-zero
// pattern: the left sample counts the messages received, the right one is
// the number still queued. Nothing allocates per message: receipts are kept
// in storage reserved up front.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "audio/mt32.h"
#include "support/audio/mt32_roms.h"

namespace kestrin::test {

class TestMt32Synth final : public VornMt32Synth {
public:
    static constexpr std::uint32_t kEntries = 4096;

    struct Receipt {
        std::uint32_t timestamp = 0;
        std::uint64_t renderedFrames = 0;  // output frames rendered when it arrived
        std::uint8_t status = 0;           // first byte
        std::uint32_t size = 0;            // bytes (short messages: 3)
    };

    // Shared between the synthesiser, which VornMt32 owns, and the test.
    struct State {
        State() { receipts.reserve(1 << 16); }
        // Behaviour.
        std::optional<std::uint32_t> grantedQueueSize;  // empty: what is asked
        std::uint32_t capacity = kEntries;
        bool opens = true;
        bool refuse = false;
        std::uint32_t extraConsumed = 0;  // added once to the next read position
        // What happened.
        std::optional<Settings> settings;
        bool opened = false;
        std::uint64_t rendered = 0;
        std::uint32_t readPosition = 0;
        std::vector<Receipt> receipts;  // no more than reserved
        std::array<std::uint32_t, kEntries> stamps{};
        std::uint32_t head = 0;
        std::uint32_t queued = 0;
    };

    explicit TestMt32Synth(std::shared_ptr<State> state) : state_(std::move(state)) {}

    std::uint32_t setQueueSize(std::uint32_t entries) override;
    void configure(const Settings& settings) override;
    bool open(const std::vector<std::uint8_t>& control, const std::vector<std::uint8_t>& pcm) override;
    std::uint32_t queueCapacity() const override;
    bool playMsg(std::uint32_t packed, std::uint32_t timestamp) override;
    bool playSysex(const std::uint8_t* bytes, std::uint32_t size, std::uint32_t timestamp) override;
    void render(std::int16_t* out, std::size_t frames) override;
    std::uint32_t queueReadPosition() const override;

private:
    bool enqueue(std::uint32_t timestamp, std::uint8_t status, std::uint32_t size);
    std::shared_ptr<State> state_;
};

// Fixture ROMs in a folder, and the factories that build an MT-32 over them
// with a test synthesiser.
struct Mt32Rig {
    explicit Mt32Rig(const std::filesystem::path& folder);

    std::unique_ptr<VornMt32> make(const std::filesystem::path& folder) const;
    VornMt32SynthFactory synth() const;

    Mt32RomFixture roms;
    std::filesystem::path folder;
    std::shared_ptr<TestMt32Synth::State> state = std::make_shared<TestMt32Synth::State>();
};

}  // namespace kestrin::test
