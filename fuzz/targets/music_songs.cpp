// Song data of the music drivers: the input is a song (or, by the first
// byte, the driver itself with a fixed song) for the stereo FM, both mono FM
// layouts and the Rorazi module, played for some seconds with an effect and
// a fade on top, as the music source drives it.
#include <stdexcept>

#include "audio/verova_driver.h"
#include "fuzz_target.h"
#include "support/audio/driver_images.h"
#include "support/audio/fm_songs.h"
#include "support/audio/song_assembler.h"

namespace kestrin::fuzz {
namespace {

constexpr std::uint32_t kKinds[] = {3, 1, 2, 4};

VerovaDriver::Bytes driverImage(std::uint32_t kind) {
    switch (kind) {
    case 3:
        return test::busyStereoDriver().shared();
    case 1: {
        test::MonoImage first;
        first.layout = test::MonoLayout::First;
        return first.shared();
    }
    case 2:
        return test::MonoImage{}.shared();
    default:
        return test::RolmusImage{}.shared();
    }
}

// The drivers' own refusals of a damaged resource or song.
const std::initializer_list<std::string_view> kRefusals = {
    "Truncated verova", "Invalid INTRO", "Invalid verova instrument", "Invalid mono FM instrument",
    "Truncated mono FM instrument", "Unsupported mono FM dispatch target", "Unsupported rolmus dispatch target",
    "Truncated rolmus SysEx", "Rolmus SysEx exceeds its bound", "Driver image offset out of range",
    "Unexpected MPU", "MPU reference polling counter exhausted", "Verova bytecode does not yield",
    "Mono FM bytecode does not yield", "Rolmus bytecode does not yield"};

void run(Input input) {
    if (input.empty()) return;
    const std::uint32_t kind = kKinds[input[0] & 3];
    const bool driverInput = (input[0] & 0x80) != 0;
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(input.begin() + 1, input.end());
    try {
        VerovaDriver driver(driverInput ? bytes : driverImage(kind), {}, kind);
        driver.load(driverInput ? test::busyStereoSong().shared() : bytes, true);
        for (int tick = 0; tick < 300; ++tick) {
            if (tick == 50) driver.effect(input[0] % 181);
            if (tick == 200) driver.command(40, 0);
            driver.tick();
        }
        driver.restartProgram();
        driver.tick();
    } catch (const std::runtime_error& e) {
        expectMessage(e, kRefusals);
    } catch (const std::out_of_range& e) {
        expectMessage(e, kRefusals);
    }
}

std::vector<Bytes> seeds() {
    test::SongAssembler plain;
    plain.instrument(0, test::Instrument{}).patch(0, 0).noteOn(0, 0x23).delay(4).pitch(0, 0x25).delay(3)
        .level(0, 0, 12).slideOn(1, 2, -40).delay(8).slideOff(1).noteOff(0).end(0);
    test::SongAssembler rorazi;
    rorazi.patch(1, 5).noteOn(1, 60, 100).delay(5).pan(1, 30).pitchBend(1, 0x2000).sysEx({0x41, 0x10, 0x16})
        .noteOff(1, 60).end(0);
    return {tagged(0, test::busyStereoSong().bytes()), tagged(1, plain.bytes()), tagged(2, plain.bytes()),
            tagged(3, rorazi.bytes()), tagged(0x80, test::busyStereoDriver().bytes()),
            tagged(0x82, test::MonoImage{}.bytes()), tagged(0x83, test::RolmusImage{}.bytes())};
}

const Registration registered({"music_songs", run, seeds, 1 + 16 * 1024});

}  // namespace
}  // namespace kestrin::fuzz
