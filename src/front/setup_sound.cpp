// What the screen knows of the game folder and its sound devices: the
// installation report kept as facts, the sound setup listing read into the
// pending choices, and the one-line hint about a chosen device.
#include "front/setup_screen.h"

#include "front/setup_text.h"

namespace kestrin {

using setup::beginsWith;
using setup::valueOf;

void VornSetupScreen::report() {
    diagnosticsText = services_.diagnostics(gameFolder);
    diagnosticFacts = facts(diagnosticsText);
    // A chosen copy found damaged or gone since: the Game line says so, the
    // message why and what to do.
    const std::string status = valueOf(diagnosticFacts, "game.status");
    const std::string unusable = "unusable: ";
    if (const std::optional<std::string> reason = setup::damagedReason(diagnosticFacts)) {
        message = setup::damagedMessage(*reason);
    } else if (status != "usable") {
        std::string why = valueOf(diagnosticFacts, "game.fault");
        if (why.empty() && beginsWith(status, unusable)) why = setup::withoutSourceIdentity(status.substr(unusable.size()));
        if (why.empty()) why = "The game folder is not usable";
        if (why.back() != '.') why += '.';
        message = setup::shownReportText(why) + " Choose the game folder with Change game folder.";
    } else if (const std::string refused = valueOf(diagnosticFacts, "language.error");
               !refused.empty() && message.empty()) {
        // The settings ask for Russian, and the game would play in English.
        message = setup::shownReportText(refused);
    } else if (!soundDevice && message.empty()) {
        message = "No sound device found: the game plays silent.";
    }
}

void VornSetupScreen::probeSound() {
    // Opening a device can take a while (a sound server, a busy card), and
    // nothing on these pages changes the answer: asked at start and after a
    // run, which may have held the device or lost it.
    soundDevice = !services_.soundDevice || services_.soundDevice();
}

void VornSetupScreen::showSound() {
    try {
        command({"kestrin", "--sound-setup", gameFolder.string()});
        soundChoices.clear();
        for (const char* key : {"music", "speech", "digital-port", "music-port", "irq", "dma", "volume"}) {
            soundChoices[key] = valueOf(soundFacts, std::string("current.") + key);
        }
        page = Page::Sound;
        cursor = 0;
        firstRow = 0;
        soundHint("music");
        refresh();
    } catch (const std::exception& e) {
        // Only the way back to a working setup stays on offer.
        message = std::string("Sound setup: ") + e.what() + " Reset available.";
        soundFacts.clear();
        page = Page::Sound;
        cursor = 0;
        firstRow = 0;
        refresh();
    }
}

void VornSetupScreen::soundHint(const std::string& kind) {
    const std::string prefix = kind + "." + valueOf(soundChoices, kind);
    const std::string caption = valueOf(soundFacts, prefix + ".caption");
    const std::string id = valueOf(soundFacts, prefix + ".id");
    const bool music = kind == "music";
    if (beginsWith(caption, "None;")) {
        message = music ? "No music or sound effects." : "No speech or digital sounds.";
    } else if (caption.find("; silent") != std::string::npos) {
        // The MT-32 among them: with no emulator here, ROM files change
        // nothing, so no hint asks for them.
        message = "Kestrin does not play this device yet.";
    } else if (id == (music ? "3" : "10")) {
        message = "The device the CD edition installs.";
    } else {
        message.clear();
    }
}

}  // namespace kestrin
