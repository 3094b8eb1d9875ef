// The --sound-setup console command.
#include "app/sound_setup.h"

#include <iostream>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>

#include "app/owned_cfg.h"
#include "app/usage.h"
#include "audio/sound_config.h"
#include "data/installation_detector.h"
#include "host/player_paths.h"

namespace kestrin {

namespace fs = std::filesystem;

namespace {

// Compares with fixed characters, so the answer does not depend on the locale and a negative char
// needs no cast first, as it would for std::isspace.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The answer to --speech or --music: one digit. Rows 0..8 have keys 1..9,
// row 9 has key 0.
std::uint32_t rowOfKey(const std::string& option, const std::string& value) {
    if (value.size() != 1 || value[0] < '0' || value[0] > '9') {
        throw std::runtime_error("Invalid installer key for " + option + ": " + value);
    }
    return value[0] == '0' ? 9 : static_cast<std::uint32_t>(value[0] - '1');
}

// Writes one group of lines per menu row. A port, IRQ, DMA or volume line appears only when the
// row offers that choice, so a reader must take a missing line as "not asked".
void listMenu(std::ostream& out, const char* menu, bool music, const VornAudioConfig& current) {
    const std::vector<VornSoundRow>& rows = music ? vornMusicMenu() : vornSpeechMenu();
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const VornSoundRow& row = rows[r];
        const std::string prefix = std::string(menu) + "." + vornSoundKey(r);
        // A fresh copy for each row, with only this menu's device id replaced: the status tells
        // how the row would fare beside the other current settings, and no row's trial leaks into
        // the next.
        VornAudioConfig trial = current;
        (music ? trial.music : trial.digital) = static_cast<std::uint16_t>(row.id);
        out << prefix << ".caption: " << row.name << "; " << vornSoundStatus(trial, music) << '\n';
        out << prefix << ".id: " << row.id << '\n';
        if (!row.ports.empty()) {
            out << prefix << (music ? ".music-port: " : ".digital-port: ") << vornSoundValues(row.ports, true) << '\n';
        }
        if (!row.irqs.empty()) {
            out << prefix << ".irq: " << vornSoundValues(row.irqs, false) << '\n';
        }
        if (!row.dmas.empty()) {
            out << prefix << ".dma: " << vornSoundValues(row.dmas, false) << '\n';
        }
        if (row.asksVolume) {
            out << prefix << ".volume: 0,1\n";
        }
    }
}

// The first row with the id wins. An id that no row has prints nothing, so the "current." line for
// a menu can be absent.
void currentKey(std::ostream& out, const char* menu, bool music, std::uint32_t id) {
    const std::vector<VornSoundRow>& rows = music ? vornMusicMenu() : vornSpeechMenu();
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (rows[r].id == id) {
            out << "current." << menu << ": " << vornSoundKey(r) << '\n';
            return;
        }
    }
}

// Gathers the whole listing before writing it, so an exception on the way leaves no half listing
// on the standard output.
void list(bool owned, const VornAudioConfig& config) {
    std::ostringstream out;
    out << "cfg.source: " << (owned ? "owned" : "installed") << '\n';
    listMenu(out, "speech", false, config);
    listMenu(out, "music", true, config);
    currentKey(out, "speech", false, config.digital);
    currentKey(out, "music", true, config.music);
    out << "current.digital-port: " << vornSoundHex(config.digitalPort) << '\n';
    out << "current.music-port: " << vornSoundHex(config.musicPort) << '\n';
    out << "current.irq: " << config.irq << '\n';
    out << "current.dma: " << config.dma << '\n';
    // Any nonzero setting is shown as 1, to match the 0 and 1 offered by the menu rows.
    out << "current.volume: " << (config.automaticVolume != 0 ? 1 : 0) << '\n';
    std::cout << out.str() << std::flush;
}

VornSoundAnswers readAnswers(const std::vector<std::string>& arguments) {
    VornSoundAnswers answers;
    std::set<std::string> seen;
    bool speech = false;
    bool music = false;
    for (std::size_t i = 3; i < arguments.size(); i += 2) {
        const std::string& option = arguments[i];
        // The length test guards the read of the value below: with four arguments, i is 3 and
        // there is no index 4. The insert fails when the option was given before.
        if (i + 1 >= arguments.size() || !seen.insert(option).second) {
            throw std::runtime_error("Missing or duplicate sound answer: " + option);
        }
        const std::string& value = arguments[i + 1];
        // Points at the field the parsed number goes to. The two menu keys are stored directly and
        // skip the number parsing; an unknown option throws, so the pointer is set whenever it is
        // used.
        std::optional<std::uint32_t>* answer = nullptr;
        if (option == "--speech" || option == "--music") {
            (option == "--speech" ? answers.speech : answers.music) = rowOfKey(option, value);
            (option == "--speech" ? speech : music) = true;
            continue;
        } else if (option == "--digital-port") {
            answer = &answers.digitalPort;
        } else if (option == "--music-port") {
            answer = &answers.musicPort;
        } else if (option == "--irq") {
            answer = &answers.irq;
        } else if (option == "--dma") {
            answer = &answers.dma;
        } else if (option == "--volume") {
            answer = &answers.automaticVolume;
        } else {
            throw std::runtime_error("Unknown sound answer: " + option);
        }
        // Hexadecimal is accepted for each of these options, not just the ports: "--irq 0x7"
        // stores 7.
        const std::optional<std::uint32_t> number = vornParseSoundNumber(value);
        if (!number) {
            throw std::runtime_error("Invalid sound answer for " + option + ": " + value);
        }
        *answer = *number;
    }
    // Only the two device choices are compulsory; other answers not given stay empty in the
    // result.
    if (!speech || !music) {
        throw std::runtime_error("Both --speech and --music are required");
    }
    return answers;
}

}  // namespace

// One index moves over blanks, sign, prefix and digits in that order, so a blank after the number
// is refused. " +0x220" goes 2, 34, 544.
std::optional<std::uint32_t> vornParseSoundNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i])) {
        ++i;
    }
    if (i < text.size() && text[i] == '+') {
        ++i;
    }
    // Ports are listed as "0x" and hexadecimal digits; everything else is
    // decimal.
    std::uint32_t base = 10;
    // Asks for at least one character after the prefix. A bare "0x" stays decimal and is refused
    // at the "x".
    if (text.size() - i > 2 && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // Catches empty text, blanks alone and a lone "+", which would otherwise come out as 0.
    if (i == text.size()) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        // 16 is too large for either base, so a character that matches no range below is refused,
        // as are the letters in a decimal number.
        std::uint32_t digit = 16;
        if (c >= '0' && c <= '9') {
            digit = static_cast<std::uint32_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<std::uint32_t>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<std::uint32_t>(c - 'A' + 10);
        }
        if (digit >= base) {
            return std::nullopt;
        }
        value = value * base + digit;
        // Checked after each digit, so the value is at most 65535 before the next step and 65535 *
        // 16 + 15 cannot overflow 32 bits.
        if (value > 65535) {
            return std::nullopt;
        }
    }
    return value;
}

int vornSoundSetupCommand(const std::vector<std::string>& arguments) {
    if (arguments.size() < 3) {
        throw std::runtime_error(vornSoundSetupUsage());
    }
    const fs::path owned = vornPlayerDirectory() / "VORN.CFG";
    // Handled before the installation is looked for, so a reset works even when the game folder
    // holds no usable data.
    if (arguments.size() == 4 && arguments[3] == "--reset") {
        vornResetOwnedCfg(owned);
        std::cout << "cfg.source: installed\n" << std::flush;
        return 0;
    }

    // Serves twice: its path, or an empty one, goes to the detector, and whether it exists decides
    // if the listing says "owned" or "installed".
    const std::optional<fs::path> inForce = vornPlayerCfg(std::nullopt);
    const VornInstallationDetector detector{fs::path(), inForce.value_or(fs::path()), nullptr};
    const std::optional<GameInstallation> installation = detector.detect(fs::path(arguments[2]));
    if (!installation || !installation->vornCfg) {
        throw std::runtime_error("No usable World of Vorn data found");
    }
    const std::vector<std::uint8_t> bytes = readCfg(installation->vornCfg->path);
    const VornAudioConfig config = VornAudioConfig::parse(bytes);

    if (arguments.size() == 3) {
        list(inForce.has_value(), config);
        return 0;
    }

    const VornSoundAnswers answers = readAnswers(arguments);
    // The answers are read and applied in full before the write begins, so a refused answer leaves
    // the stored copy as it was. The line below is printed only once the write has returned.
    vornWriteOwnedCfg(owned, vornApplySoundSetup(bytes, answers));
    std::cout << "cfg.source: owned\n" << std::flush;
    return 0;
}

}  // namespace kestrin
