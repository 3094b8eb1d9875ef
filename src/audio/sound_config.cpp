// VORN.CFG decoding, validation, installer menus and answer application.
#include "audio/sound_config.h"

#include <algorithm>
#include <stdexcept>

namespace kestrin {

namespace {

// Does no bounds check: callers compare the image length with offset + 2 or more before reading.
// The low byte comes first, so the bytes 0x20 0x02 give 0x220.
std::uint16_t readU16(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

// Stores just the low 16 bits of value, low byte first. Offsets go up to 24 here, which the
// validated minimum of 29 bytes covers.
void writeU16(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value) {
    bytes[offset] = static_cast<std::uint8_t>(value & 0xFF);
    bytes[offset + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

bool listed(const std::vector<std::uint32_t>& values, std::uint32_t value) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

// One question of the installer, of the speech row or of the music row.
struct Question {
    const char* option;
    // A reference is enough because the rows live in the menus' static vectors, which outlast
    // every question.
    const VornSoundRow& row;
    std::uint32_t key;  // the row's position, 0..9
    bool music;
    bool port;  // shown in hexadecimal, as the listing writes ports
};

// The sentence of the installer, the answer, then the device and everything
// it asks, so that one refusal says what to give instead.
[[noreturn]] void refuse(VornSoundAnswerError::Fault fault, const Question& question,
                         const std::optional<std::uint32_t>& given) {
    using Fault = VornSoundAnswerError::Fault;
    std::string message = fault == Fault::notAsked ? "No installer question for supplied sound answer: "
                                                   : "Missing or invalid installer sound answer: ";
    message += question.option;
    // A missing answer has no value to print, so `given` is dereferenced only in the other branch;
    // the callers raise those two faults with a value present.
    if (fault == Fault::missing) {
        message += " is missing";
    } else {
        message += ' ' + (question.port ? vornSoundHex(*given) : std::to_string(*given));
        if (fault == Fault::notOffered) message += " is not offered";
    }
    message += "; " + question.row.name + " (" + (question.music ? "--music " : "--speech ") +
               vornSoundKey(question.key) + ") asks " +
               vornSoundQuestions(question.row, question.music);
    throw VornSoundAnswerError(fault, question.option, message);
}

// One installer question: asked when the row lists values.
void answer(std::vector<std::uint8_t>& image, std::size_t offset, const std::vector<std::uint32_t>& allowed,
            const std::optional<std::uint32_t>& given, const Question& question) {
    using Fault = VornSoundAnswerError::Fault;
    // An empty list means the device has no such setting. The image bytes then keep their old
    // value, and an answer given anyway is refused, not silently dropped.
    if (allowed.empty()) {
        if (given) refuse(Fault::notAsked, question, given);
        return;
    }
    // Must come before the list check, which dereferences the answer.
    if (!given) refuse(Fault::missing, question, given);
    if (!listed(allowed, *given)) refuse(Fault::notOffered, question, given);
    writeU16(image, offset, *given);
}

}  // namespace

// Each optional field is read only when both its bytes are present: offset 20 needs 22 bytes, so a
// 21-byte image leaves automaticVolume at 0.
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

// The length test has to come first, since it is what makes the two id reads below stay inside the
// image.
void vornValidateSetupBase(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() != 29 && bytes.size() != 30) {
        throw std::runtime_error("Malformed VORN.CFG: expected 29 or 30 bytes");
    }
    if (readU16(bytes, 4) > 9 || readU16(bytes, 0) > 10) {
        throw std::runtime_error("Malformed VORN.CFG: unknown device id");
    }
}

const std::vector<VornSoundRow>& vornSpeechMenu() {
    // Built once on first use, so references to rows stay valid. Row order is part of the
    // interface: answers index it directly, and the position is not the device id. PC Speaker, for
    // instance, is position 2 with id 1.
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
    // A row has either a fixed port, which is written without a question, or a list to choose
    // from, as the TAP-10 row does, but not both. None and PC Speaker have neither.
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
    // Answers are row positions, not key characters: 3 selects Sound Blaster, whose key is 4. The
    // check guards the unchecked indexing below.
    if (answers.speech > 9 || answers.music > 9) {
        throw std::runtime_error("Sound setup requires installer keys 1..9 or 0");
    }
    const VornSoundRow& speech = vornSpeechMenu()[answers.speech];
    const VornSoundRow& music = vornMusicMenu()[answers.music];
    const auto speechQuestion = [&](const char* option, bool port) {
        return Question{option, speech, answers.speech, false, port};
    };
    // Work happens on a copy, so a refusal thrown halfway leaves the caller's image untouched and
    // hands back no partly changed one.
    std::vector<std::uint8_t> image = bytes;
    writeU16(image, 0, speech.id);
    writeU16(image, 4, music.id);
    answer(image, 2, speech.ports, answers.digitalPort, speechQuestion("--digital-port", true));
    answer(image, 6, music.ports, answers.musicPort, Question{"--music-port", music, answers.music, true, true});
    // Runs after the question so that a supplied --music-port is refused first. With neither a
    // fixed port nor a list, the old port bytes remain.
    if (music.port != 0) writeU16(image, 6, music.port);
    answer(image, 8, speech.irqs, answers.irq, speechQuestion("--irq", false));
    answer(image, 24, speech.dmas, answers.dma, speechQuestion("--dma", false));
    const Question volume = speechQuestion("--volume", false);
    // The volume is a flag, not a list of values, so `answer` cannot handle it; the same three
    // refusals are made by hand, the missing case again before the dereference.
    if (speech.asksVolume) {
        if (!answers.automaticVolume) refuse(VornSoundAnswerError::Fault::missing, volume, answers.automaticVolume);
        if (*answers.automaticVolume > 1) {
            refuse(VornSoundAnswerError::Fault::notOffered, volume, answers.automaticVolume);
        }
        image[20] = static_cast<std::uint8_t>(*answers.automaticVolume);
        // The field is 16 bits wide, so a leftover high byte must be cleared for it to read back
        // as 0 or 1.
        image[21] = 0;
    } else if (answers.automaticVolume) {
        refuse(VornSoundAnswerError::Fault::notAsked, volume, answers.automaticVolume);
    }
    return image;
}

std::string vornSoundHex(std::uint32_t value) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    // Testing after the first pass gives zero its one digit. Digits come out lowest first and are
    // put in front: 544 yields 0, 2, 2 and becomes "0x220".
    do {
        text.insert(text.begin(), digits[value % 16]);
        value /= 16;
    } while (value != 0);
    return "0x" + text;
}

std::string vornSoundValues(const std::vector<std::uint32_t>& values, bool asHex) {
    std::string text;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i != 0) text += ',';
        text += asHex ? vornSoundHex(values[i]) : std::to_string(values[i]);
    }
    return text;
}

// Expects a row of 0..9; nothing here checks it.
char vornSoundKey(std::size_t row) { return row == 9 ? '0' : static_cast<char>('1' + row); }

std::string vornSoundQuestions(const VornSoundRow& row, bool music) {
    std::string text;
    const auto ask = [&](const char* option, const std::string& values) {
        if (!text.empty()) text += ' ';
        text += std::string(option) + ' ' + values;
    };
    // Only the port option differs between speech and music. A fixed music port is not a question,
    // so it is not listed.
    if (!row.ports.empty()) ask(music ? "--music-port" : "--digital-port", vornSoundValues(row.ports, true));
    if (!row.irqs.empty()) ask("--irq", vornSoundValues(row.irqs, false));
    if (!row.dmas.empty()) ask("--dma", vornSoundValues(row.dmas, false));
    // These choices are written out by hand and must agree with the range check in
    // vornApplySoundSetup.
    if (row.asksVolume) ask("--volume", "0,1");
    return text.empty() ? "nothing" : text;
}

std::string vornSoundCaption(std::uint32_t id, bool music) {
    // Two speech rows share id 6, so "Pro-Audio Spectrum Alt" is captioned "Sound Blaster". Speech
    // ids 3 and 4 pass validation but have no row, and come out as "Unknown (3)" and "Unknown
    // (4)".
    for (const VornSoundRow& row : music ? vornMusicMenu() : vornSpeechMenu()) {
        if (row.id == id) return row.name;
    }
    return "Unknown (" + std::to_string(id) + ")";
}

std::string vornSoundStatus(const VornAudioConfig& configuration, bool music) {
    if (music) {
        // The cases are device ids, not menu positions. Of the music menu's ids, 1, 2, 3 and 6
        // reach the default.
        switch (configuration.music) {
            // 4, the MT-32: no synthesiser for it exists here, so it never sounds.
            case 0: case 4: case 5: case 7: case 8: case 9:
                return "silent";
            default:
                return "played";
        }
    }
    // Of the speech menu's ids, 6, 7 and 10 reach the default; id 6 covers both rows that carry
    // it.
    switch (configuration.digital) {
        case 0: case 1: case 2: case 5: case 8: case 9:
            return "silent";
        default:
            return "played";
    }
}

}  // namespace kestrin
