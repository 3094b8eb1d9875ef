// VORN.CFG, the game's sound configuration: the reading every console
// command and the audio setup share, the installer's base check, and the
// device captions and played/silent labels made from what was read.
#include <stdexcept>

#include "audio/sound_config.h"
#include "fuzz_target.h"
#include "support/audio/vorn_cfg.h"

namespace kestrin::fuzz {
namespace {

void run(Input input) {
    const Bytes bytes(input.begin(), input.end());
    try {
        const VornAudioConfig config = VornAudioConfig::parse(bytes);
        vornSoundCaption(config.digital, false);
        vornSoundCaption(config.music, true);
        vornSoundStatus(config, false);
        vornSoundStatus(config, true);
    } catch (const std::runtime_error& e) {
        expectMessage(e, {"Truncated WORLD/VORN.CFG"});
    }
    try {
        vornValidateSetupBase(bytes);
        // Adlib for both: rows that ask no further question.
        VornSoundAnswers adlib;
        adlib.speech = 1;
        adlib.music = 1;
        vornApplySoundSetup(bytes, adlib);
    } catch (const std::runtime_error& e) {
        expectMessage(e, {"Malformed VORN.CFG: "});
    }
}

std::vector<Bytes> seeds() {
    test::VornCfgFixture shortImage;
    shortImage.size = 29;
    shortImage.music = 9;
    return {test::VornCfgFixture{}.bytes(), shortImage.bytes()};
}

const Registration registered({"vorn_cfg", run, seeds, 64});

}  // namespace
}  // namespace kestrin::fuzz
