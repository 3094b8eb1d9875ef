// Records what a music driver emits (register writes, MIDI messages, MPU-401
// command bytes) so that tests compare it with sequences they write out
// themselves; a driver harness over a fixture image; and the message-and-type
// check the driver tests use.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "audio/verova_driver.h"
#include "support/audio/song_assembler.h"

namespace kestrin::test {

using Register = std::pair<std::uint32_t, std::uint8_t>;  // register, value

struct MidiMessage {
    std::uint64_t tick = 0;
    std::uint64_t time = 0;
    std::vector<std::uint8_t> bytes;
    bool inTick = false;
};

struct DriverRecorder {
    std::vector<VerovaDriver::Write> writes;
    std::vector<MidiMessage> messages;
    std::vector<unsigned> mpuCommands;

    std::unique_ptr<VerovaDriver> make(VerovaDriver::Bytes driver, std::uint32_t kind) {
        return std::make_unique<VerovaDriver>(
            std::move(driver), [this](const VerovaDriver::Write& w) { writes.push_back(w); }, kind,
            [this](const VerovaDriver::MidiWrite& m) {
                messages.push_back({m.tick, m.time, {m.bytes.begin(), m.bytes.begin() + m.size}, m.inTick});
            },
            [this](unsigned c) { mpuCommands.push_back(c); });
    }

    void clear() {
        writes.clear();
        messages.clear();
        mpuCommands.clear();
    }

    // Register and value of the writes from `from` on.
    std::vector<Register> registers(std::size_t from = 0) const {
        std::vector<Register> out;
        for (std::size_t i = from; i < writes.size(); ++i) {
            out.emplace_back(writes[i].reg, writes[i].value);
        }
        return out;
    }

    // The bytes of the messages from `from` on.
    std::vector<std::vector<std::uint8_t>> midi(std::size_t from = 0) const {
        std::vector<std::vector<std::uint8_t>> out;
        for (std::size_t i = from; i < messages.size(); ++i) {
            out.push_back(messages[i].bytes);
        }
        return out;
    }
};

// A driver built from a fixture image with a recorder on every sink; the
// construction's output is cleared, as is a started song's.
template <class Image>
struct DriverHarness {
    Image image;
    DriverRecorder rec;
    std::unique_ptr<VerovaDriver> driver;

    DriverHarness(Image fixture, std::uint32_t kind) : image(std::move(fixture)) {
        driver = rec.make(image.shared(), kind);
        rec.clear();
    }
    void play(const SongAssembler& song) {
        driver->load(song.shared(), true);
        rec.clear();
    }
    // What one tick writes.
    std::vector<Register> tickWrites() {
        const std::size_t from = rec.writes.size();
        driver->tick();
        return rec.registers(from);
    }
    std::vector<std::vector<std::uint8_t>> tickMidi() {
        const std::size_t from = rec.messages.size();
        driver->tick();
        return rec.midi(from);
    }
};

// The message of what an action throws when it is an E; otherwise a marker
// naming what happened, so that a wrong exception type fails the comparison.
template <class E>
std::string thrownAs(const std::function<void()>& action) {
    try {
        action();
    } catch (const E& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("<other exception: ") + e.what() + ">";
    }
    return "<no exception>";
}

}  // namespace kestrin::test
