// The game's sound configuration file VORN.CFG and the two device menus of
// its installer: decoding an image, checking that it can be set up, applying
// installer answers to it, and the device captions and played/silent labels
// that the console commands print.
//
// Layout (little-endian, 29 or 30 bytes as the installer wrote it):
//   0  u16  digital (speech) device id, 0..10
//   2  u16  digital device port
//   4  u16  music device id, 0..9
//   6  u16  music device port
//   8  u16  IRQ of the digital device
//  10  10   not read or changed
//  20  u16  automatic volume, 0 or 1
//  22  2    not read or changed
//  24  u16  DMA channel of the digital device
//  26  3/4  not read or changed
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kestrin {

struct VornAudioConfig {
    std::uint16_t digital = 0;
    std::uint16_t digitalPort = 0;
    std::uint16_t music = 0;
    std::uint16_t musicPort = 0;
    std::uint16_t irq = 0;
    std::uint16_t automaticVolume = 0;
    std::uint16_t dma = 0;

    bool operator==(const VornAudioConfig&) const = default;

    // Fewer than 6 bytes: "Truncated WORLD/VORN.CFG"; a field past the end of
    // a shorter image is 0. No id or length check.
    static VornAudioConfig parse(const std::vector<std::uint8_t>& bytes);
};

// "Malformed VORN.CFG: expected 29 or 30 bytes" or "Malformed VORN.CFG:
// unknown device id" (music id above 9 or digital id above 10).
void vornValidateSetupBase(const std::vector<std::uint8_t>& bytes);

struct VornSoundRow {
    std::string name;
    std::uint32_t id = 0;
    std::uint32_t port = 0;  // fixed music port, 0 when none
    std::vector<std::uint32_t> ports;
    std::vector<std::uint32_t> irqs;
    std::vector<std::uint32_t> dmas;
    bool asksVolume = false;
};

// Ten rows each; a row's installer key is its position 0..9.
const std::vector<VornSoundRow>& vornSpeechMenu();
const std::vector<VornSoundRow>& vornMusicMenu();

struct VornSoundAnswers {
    std::uint32_t speech = 0;
    std::uint32_t music = 0;
    std::optional<std::uint32_t> digitalPort;
    std::optional<std::uint32_t> musicPort;
    std::optional<std::uint32_t> irq;
    std::optional<std::uint32_t> dma;
    std::optional<std::uint32_t> automaticVolume;
};

// An installer answer the chosen devices refuse. The message keeps the
// installer's sentence ("Missing or invalid installer sound answer", "No
// installer question for supplied sound answer") and adds the answer and
// every question the device asks with its choices, for example
// "...: --irq 4 is not offered; Sound Blaster (--speech 4) asks
// --digital-port 0x210,...,0x260 --irq 2,3,5,7,10 --volume 0,1".
class VornSoundAnswerError : public std::runtime_error {
public:
    enum class Fault {
        notOffered,  // a value the device does not list
        missing,     // a question the device asks, left unanswered
        notAsked,    // an answer to a question the device does not ask
    };
    VornSoundAnswerError(Fault fault, std::string option, const std::string& message)
        : std::runtime_error(message), fault_(fault), option_(std::move(option)) {}
    Fault fault() const { return fault_; }
    // The answer's option, "--irq" say.
    const std::string& option() const { return option_; }

private:
    Fault fault_;
    std::string option_;
};

// "0x" and lower-case hexadecimal digits, no padding ("0x0" for zero), as
// the listings and the refusals write ports.
std::string vornSoundHex(std::uint32_t value);
// The values comma-separated, in hexadecimal (vornSoundHex) or decimal.
std::string vornSoundValues(const std::vector<std::uint32_t>& values, bool asHex);
// The installer key of a menu row: rows 0..8 have keys 1..9, row 9 has key 0.
char vornSoundKey(std::size_t row);

// The questions a menu row asks, with the values it lists, as the answers
// name them: "--digital-port 0x210,0x220 --irq 2,3 --volume 0,1"; "nothing"
// for a row that asks none.
std::string vornSoundQuestions(const VornSoundRow& row, bool music);

// A copy of the image with the answers applied; bytes no answer names keep
// their values. Throws VornSoundAnswerError for an answer the rows refuse.
std::vector<std::uint8_t> vornApplySoundSetup(const std::vector<std::uint8_t>& bytes, const VornSoundAnswers& answers);

// The name of the first row with this device id, or "Unknown (<id>)".
std::string vornSoundCaption(std::uint32_t id, bool music);

// "played" or "silent" for the configured music (music true) or digital device.
std::string vornSoundStatus(const VornAudioConfig& configuration, bool music);

}  // namespace kestrin
