// VORN.CFG decoding, validation, installer menus and answer application.
#include "audio/sound_config.h"

#include <algorithm>
#include <stdexcept>

namespace kestrin {

namespace {

std::uint16_t readU16(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

void writeU16(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value) {
    bytes[offset] = static_cast<std::uint8_t>(value & 0xFF);
    bytes[offset + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

bool listed(const std::vector<std::uint32_t>& values, std::uint32_t value) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

// One installer question: asked when the row lists values.
void answer(std::vector<std::uint8_t>& image, std::size_t offset, const std::vector<std::uint32_t>& allowed,
            const std::optional<std::uint32_t>& given) {
    if (allowed.empty()) {
        if (given) throw std::runtime_error("No installer question for supplied sound answer");
        return;
    }
    if (!given || !listed(allowed, *given)) throw std::runtime_error("Missing or invalid installer sound answer");
    writeU16(image, offset, *given);
}

}  // namespace

VornAudioConfig VornAudioConfig::parse(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < 6) throw std::runtime_error("Truncated WORLD/VORN.CFG");
    VornAudioConfig config;
    config.digital = readU16(bytes, 0);
    config.digitalPort = readU16(bytes, 2);
    config.music = readU16(bytes, 4);
    if (bytes.size() >= 8) config.musicPort = readU16(bytes, 6);
    if (bytes.size() >= 10) config.irq = readU16(bytes, 8);
    if (bytes.size() >= 22) config.automaticVolume = readU16(bytes, 20);
    if (bytes.size() >= 26) config.dma = readU16(bytes, 24);
    return config;
}

void vornValidateSetupBase(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() != 29 && bytes.size() != 30) {
        throw std::runtime_error("Malformed VORN.CFG: expected 29 or 30 bytes");
    }
    if (readU16(bytes, 4) > 9 || readU16(bytes, 0) > 10) {
        throw std::runtime_error("Malformed VORN.CFG: unknown device id");
    }
}

const std::vector<VornSoundRow>& vornSpeechMenu() {
    static const std::vector<VornSoundRow> menu = [] {
        const std::vector<std::uint32_t> blaster = {0x210, 0x220, 0x230, 0x240, 0x250, 0x260};
        const std::vector<std::uint32_t> irqs = {2, 3, 5, 7, 10};
        const std::vector<std::uint32_t> dmas = {0, 1, 3};
        return std::vector<VornSoundRow>{
            {"None", 0, 0, {}, {}, {}, false},
            {"Adlib", 2, 0, {}, {}, {}, false},
            {"PC Speaker", 1, 0, {}, {}, {}, false},
            {"Sound Blaster", 6, 0, blaster, irqs, {}, true},
            {"Sound Blaster Pro", 7, 0, blaster, irqs, dmas, true},
            {"Pro-Audio Spectrum", 8, 0, {}, {}, {}, false},
            {"Disney Sound Source", 5, 0, {}, {}, {}, false},
            {"Covox Sound Master 2", 9, 0, {0x22F, 0x24F, 0x28F, 0x2CF}, irqs, {}, false},
            {"Sound Blaster 16", 10, 0, blaster, irqs, dmas, true},
            {"Pro-Audio Spectrum Alt", 6, 0, blaster, irqs, {}, true},
        };
    }();
    return menu;
}

const std::vector<VornSoundRow>& vornMusicMenu() {
    static const std::vector<VornSoundRow> menu = {
        {"None", 0, 0, {}, {}, {}, false},
        {"Adlib", 1, 0x388, {}, {}, {}, false},
        {"PC Speaker", 7, 0, {}, {}, {}, false},
        {"Sound Blaster", 2, 0x388, {}, {}, {}, false},
        {"Sound Blaster Pro", 3, 0x220, {}, {}, {}, false},
        {"Pro-Audio Spectrum", 6, 0x388, {}, {}, {}, false},
        {"Rorazi Canvas / GS", 5, 0x330, {}, {}, {}, false},
        {"Rorazi LAPC-1 / MT-32", 4, 0x330, {}, {}, {}, false},
        {"Wave Blaster", 8, 0x330, {}, {}, {}, false},
        {"Rorazi TAP-10", 9, 0, {0x220, 0x230, 0x240, 0x250, 0x320, 0x330, 0x340, 0x350}, {}, {}, false},
    };
    return menu;
}

std::vector<std::uint8_t> vornApplySoundSetup(const std::vector<std::uint8_t>& bytes,
                                              const VornSoundAnswers& answers) {
    vornValidateSetupBase(bytes);
    if (answers.speech > 9 || answers.music > 9) {
        throw std::runtime_error("Sound setup requires installer keys 1..9 or 0");
    }
    const VornSoundRow& speech = vornSpeechMenu()[answers.speech];
    const VornSoundRow& music = vornMusicMenu()[answers.music];
    std::vector<std::uint8_t> image = bytes;
    writeU16(image, 0, speech.id);
    writeU16(image, 4, music.id);
    answer(image, 2, speech.ports, answers.digitalPort);
    answer(image, 6, music.ports, answers.musicPort);
    if (music.port != 0) writeU16(image, 6, music.port);
    answer(image, 8, speech.irqs, answers.irq);
    answer(image, 24, speech.dmas, answers.dma);
    if (speech.asksVolume) {
        if (!answers.automaticVolume || *answers.automaticVolume > 1) {
            throw std::runtime_error("Missing or invalid installer sound answer");
        }
        image[20] = static_cast<std::uint8_t>(*answers.automaticVolume);
        image[21] = 0;
    } else if (answers.automaticVolume) {
        throw std::runtime_error("No installer question for supplied sound answer");
    }
    return image;
}

std::string vornSoundCaption(std::uint32_t id, bool music) {
    for (const VornSoundRow& row : music ? vornMusicMenu() : vornSpeechMenu()) {
        if (row.id == id) return row.name;
    }
    return "Unknown (" + std::to_string(id) + ")";
}

std::string vornSoundStatus(const VornAudioConfig& configuration, bool music) {
    if (music) {
        switch (configuration.music) {
            // 4, the MT-32: no synthesiser for it exists here, so it never sounds.
            case 0: case 4: case 5: case 7: case 8: case 9:
                return "silent";
            default:
                return "played";
        }
    }
    switch (configuration.digital) {
        case 0: case 1: case 2: case 5: case 8: case 9:
            return "silent";
        default:
            return "played";
    }
}

}  // namespace kestrin
