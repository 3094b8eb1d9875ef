// The card mixer model: port writes and the gain curves of the two mixers.
#include "audio/card_mixer.h"

#include <cmath>

namespace kestrin {

namespace {

// Keeps a card's mixer as register bytes and turns them into six linear gains on request. reset()
// chooses the kind and port from the configuration, portWrite() changes the registers, and gains()
// recomputes from them each time, so no cached result can go stale. A register must be selected
// before its value is written.
constexpr float kThird = 1.0f / 3.0f;

float decibels(float attenuation) { return std::pow(10.0f, attenuation * -0.05f); }

// Kind 3: 4 dB per step from 0 dB at 15, one less below 5 (59 dB at 0).
float levelOfKind3(unsigned n) {
    // Step 5 gives 60 - 20 = 40 dB, and step 4 gives 60 - 16 - 1 = 43 dB.
    const int attenuation = 60 - 4 * static_cast<int>(n) - (n < 5 ? 1 : 0);
    return decibels(static_cast<float>(attenuation));
}

// Kind 2: eight steps, the nibble's lowest bit ignored; the lowest is silent.
float levelOfKind2(unsigned n) {
    static constexpr int kAttenuation[8] = {-1, 27, 21, 16, 11, 7, 3, 0};
    // Nibbles 14 and 15 share entry 7, 0 dB. Nibbles 0 and 1 reach the -1, which marks silence and
    // is not an attenuation.
    const int attenuation = kAttenuation[n >> 1];
    return attenuation < 0 ? 0.0f : decibels(static_cast<float>(attenuation));
}

}  // namespace

VornCardMixer VornCardMixer::reset(const VornAudioConfig& config) {
    VornCardMixer mixer;
    if (config.music == 3) {
        mixer.kind = 3;
        mixer.port = config.musicPort;
        return mixer;
    }
    switch (config.digital) {
        case 6:
            mixer.kind = 1;
            break;
        case 7:
            mixer.kind = 2;
            break;
        case 10:
            mixer.kind = 3;
            break;
        default:
            mixer.kind = 0;
            break;
    }
    mixer.port = config.digitalPort;
    return mixer;
}

void VornCardMixer::portWrite(std::uint32_t target, std::uint8_t value) {
    if (kind <= 1) {
        return;
    }
    // The sum is wider than 16 bits, so a base port near 0xFFFF does not wrap round to a low port.
    if (target == port + 4u) {
        index = value;
        return;
    }
    if (target != port + 5u) {
        return;
    }
    switch (index) {
        case 0x00:
            line = master = fm = voice = cd = 0xFF;
            break;
        case 0x04:
            voice = value;
            break;
        case 0x22:
            master = value;
            break;
        case 0x26:
            fm = value;
            break;
        case 0x28:
            cd = value;
            break;
        case 0x2E:
            line = value;
            break;
        default:
            break;
    }
}

void VornCardMixer::registerWrite(std::uint32_t driverPort, std::uint8_t reg, std::uint8_t value) {
    // With driverPort one above the card's port, the register byte lands on C + 5 and is stored as
    // a value in the register selected earlier, while the value goes to C + 6 and is ignored.
    portWrite(driverPort + 4, reg);
    portWrite(driverPort + 5, value);
}

VornCardMixer::Gains VornCardMixer::gains() const {
    if (kind <= 1) {
        return {1.0f, 1.0f, kThird, kThird, 1.0f, 1.0f};
    }
    const auto level = [this](std::uint8_t reg, bool left) {
        const unsigned n = left ? reg >> 4 : reg & 0x0F;
        return kind == 2 ? levelOfKind2(n) : levelOfKind3(n);
    };
    Gains result{};
    for (unsigned side = 0; side < 2; ++side) {
        const bool left = side == 0;
        const float g = level(master, left);
        result[side] = level(fm, left) * g;
        // Gains multiply, so attenuations add: on kind 3, nibble 13 in both master and voice gives
        // 8 + 8 = 16 dB. Digital sound also takes the fixed third used without a mixer.
        result[2 + side] = level(voice, left) * g * kThird;
        result[4 + side] = level(cd, left) * g;
    }
    return result;
}

}  // namespace kestrin
