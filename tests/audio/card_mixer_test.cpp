// The card mixer model: reset from the configuration, the port-write rule with
// matching and mismatched driver ports, and the gain curves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "audio/card_mixer.h"
#include "audio/verova_driver.h"
#include "support/audio/driver_images.h"

namespace kestrin {
namespace {

// Ceiling of gains 2 and 3, the voice pair: with the voice and master registers at full level,
// those two gains are one third and not 1.
constexpr float kThird = 1.0f / 3.0f;
// The order, as the register tests below show: 0 and 1 are FM left and right, 2 and 3 voice left
// and right, 4 and 5 CD left and right. The master level is already multiplied in, so it has no
// slot of its own.
const VornCardMixer::Gains kUnity = {1.0f, 1.0f, kThird, kThird, 1.0f, 1.0f};

// Sets just kind and port and leaves the registers at their defaults. The fresh-card test shows
// that these mean full volume, so a test changes a gain only through what it writes itself.
VornCardMixer card(std::uint32_t kind, std::uint16_t port = 0x220) {
    VornCardMixer mixer;
    mixer.kind = kind;
    mixer.port = port;
    return mixer;
}

// The tolerance is relative, two millionths of the expected gain. A fixed one would let a gain
// near 0.00007 pass with almost any small value.
void expectGains(const VornCardMixer::Gains& actual, const VornCardMixer::Gains& expected, const char* what) {
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_NEAR(actual[i], expected[i], std::abs(expected[i]) * 2e-6f) << what << " gain " << i;
    }
}

// Music device 3 wins over the digital device: digital 6 with music 1 gives kind 1 at the digital
// port 0x220, but digital 6 with music 3 gives kind 3 at the music port 0x330. The last three rows
// name devices that give no mixer, kind 0, and the port is still the digital one.
TEST(VornCardMixer, resetFollowsTheMusicOrDigitalDevice) {
    const struct {
        std::uint16_t digital;
        std::uint16_t music;
        std::uint32_t kind;
        std::uint16_t port;
    } cases[] = {
        {6, 3, 3, 0x330}, {0, 3, 3, 0x330},  // music device 3 has its own mixer at the music port
        {6, 1, 1, 0x220}, {7, 2, 2, 0x220}, {10, 4, 3, 0x220},
        {0, 1, 0, 0x220}, {5, 6, 0, 0x220}, {8, 0, 0, 0x220},
    };
    for (const auto& c : cases) {
        VornAudioConfig config;
        config.digital = c.digital;
        config.digitalPort = 0x220;
        config.music = c.music;
        config.musicPort = 0x330;
        VornCardMixer expected = card(c.kind, c.port);
        EXPECT_EQ(VornCardMixer::reset(config), expected) << c.digital << "/" << c.music;
    }
}

TEST(VornCardMixer, registerWritesReachTheRegistersAsTheCardTakesThem) {
    // The card at C = 0x220; the index last selected the master register.
    VornCardMixer start = card(3);
    // Leaves 0x22 selected and a master value that differs from the default, so that a stray data
    // byte in the cases below shows up in the master register.
    start.registerWrite(0x220, 0x22, 0xDD);
    ASSERT_EQ(start.master, 0xDD);
    ASSERT_EQ(start.index, 0x22);

    // registerWrite sends the register number to driver port + 4 and the value to driver port + 5,
    // while the card listens at 0x224 for the index and 0x225 for data. From 0x221 the number 0x26
    // goes to 0x225 and becomes master data. From 0x21F the value 0x55 goes to 0x224 and becomes
    // the index.
    const struct {
        const char* name;
        std::uint32_t driverPort;
        std::uint8_t index;
        std::uint8_t master;
        std::uint8_t fm;
    } cases[] = {
        {"matching port sets the register", 0x220, 0x26, 0xDD, 0x55},
        {"one above: the register byte lands in the selected register", 0x221, 0x22, 0x26, 0xFF},
        {"one below: the value selects the index", 0x21F, 0x55, 0xDD, 0xFF},
        {"elsewhere: nothing", 0x388, 0x22, 0xDD, 0xFF},
    };
    for (const auto& c : cases) {
        VornCardMixer mixer = start;
        mixer.registerWrite(c.driverPort, 0x26, 0x55);
        EXPECT_EQ(mixer.index, c.index) << c.name;
        EXPECT_EQ(mixer.master, c.master) << c.name;
        EXPECT_EQ(mixer.fm, c.fm) << c.name;
    }
}

TEST(VornCardMixer, indexSelectsOneOfSixRegisters) {
    // Five registers hold a volume; the sixth index, 0, is the reset and is tried separately
    // below.
    const struct {
        std::uint8_t index;
        std::uint8_t VornCardMixer::*reg;
    } registers[] = {
        {0x04, &VornCardMixer::voice}, {0x22, &VornCardMixer::master}, {0x26, &VornCardMixer::fm},
        {0x28, &VornCardMixer::cd},    {0x2E, &VornCardMixer::line},
    };
    for (const auto& r : registers) {
        VornCardMixer mixer = card(2);
        mixer.registerWrite(0x220, r.index, 0x31);
        EXPECT_EQ(mixer.*r.reg, 0x31) << int(r.index);
    }
    // Index 0 resets every volume; an unknown index makes data writes do nothing.
    VornCardMixer mixer = card(3);
    mixer.registerWrite(0x220, 0x04, 0x11);
    mixer.registerWrite(0x220, 0x2E, 0x22);
    VornCardMixer unknown = mixer;
    unknown.registerWrite(0x220, 0x30, 0x33);
    // A bare data write, with 0x30 still selected from the line before: neither the voice nor the
    // line volume may change.
    unknown.portWrite(0x225, 0x44);
    EXPECT_EQ(unknown.voice, 0x11);
    EXPECT_EQ(unknown.line, 0x22);
    EXPECT_EQ(unknown.index, 0x30);
    mixer.registerWrite(0x220, 0x00, 0x00);
    EXPECT_EQ(mixer, card(3));

    // Cards without a mixer take no writes at all.
    for (std::uint32_t kind : {0u, 1u}) {
        VornCardMixer none = card(kind);
        none.registerWrite(0x220, 0x04, 0x99);
        EXPECT_EQ(none, card(kind)) << kind;
    }
}

TEST(VornCardMixer, gainsWithoutAMixerOrWithAFreshOneAreUnity) {
    for (std::uint32_t kind : {0u, 1u}) {
        VornCardMixer mixer = card(kind);
        // With a mixer these zeros would mean near or full silence, so unity gains prove that
        // kinds 0 and 1 ignore their registers.
        mixer.voice = mixer.master = mixer.fm = mixer.cd = 0x00;
        expectGains(mixer.gains(), kUnity, "no mixer");
    }
    for (std::uint32_t kind : {2u, 3u, 4u}) {
        expectGains(card(kind).gains(), kUnity, "fresh");
    }
}

// The byte 0x99 holds level 9 for both sides. Kind 3 attenuates it by 60 - 4 * 9 = 24 dB, a factor
// of 0.063, and kind 2 by 11 dB, a factor of 0.28.
TEST(VornCardMixer, startProgramsVoiceWriteGivesTheCurvesLevelForNine) {
    VornCardMixer three = card(3);
    three.registerWrite(0x220, 0x04, 0x99);
    expectGains(three.gains(), {1.0f, 1.0f, 0.0630957f * kThird, 0.0630957f * kThird, 1.0f, 1.0f}, "kind 3");
    VornCardMixer two = card(2);
    two.registerWrite(0x220, 0x04, 0x99);
    expectGains(two.gains(), {1.0f, 1.0f, 0.281838f * kThird, 0.281838f * kThird, 1.0f, 1.0f}, "kind 2");
}

TEST(VornCardMixer, levelCurvesPerNibble) {
    // Attenuations in dB; kind 3: 60 - 4n, one less below 5; kind 2: eight
    // steps ignoring the nibble's lowest bit, silent at the bottom.
    const struct {
        unsigned n;
        float kind3;
        float kind2;
    } cases[] = {
        {15, 1.0f, 1.0f},             {14, 0.630957344f, 1.0f},       {13, 0.398107171f, 0.707945784f},
        {12, 0.251188643f, 0.707945784f}, {9, 0.0630957344f, 0.281838293f},  {8, 0.0398107171f, 0.281838293f},
        {5, 0.01f, 0.0891250938f},       {4, 0.00707945784f, 0.0891250938f},  {3, 0.00446683592f, 0.0446683592f},
        {2, 0.00281838293f, 0.0446683592f},  {1, 0.00177827941f, 0.0f},        {0, 0.00112201845f, 0.0f},
    };
    for (const auto& c : cases) {
        for (std::uint32_t kind : {2u, 3u}) {
            // The FM register's left nibble, the master's right nibble.
            VornCardMixer mixer = card(kind);
            // FM left and master right carry the level while their other nibbles stay at 15. So
            // gain 0 tests the FM curve, gain 1 the master curve, gain 3 the master's effect on
            // voice, and gain 2 must not move.
            mixer.fm = static_cast<std::uint8_t>((c.n << 4) | 0x0F);
            mixer.master = static_cast<std::uint8_t>(0xF0 | c.n);
            const float level = kind == 3 ? c.kind3 : c.kind2;
            const auto gains = mixer.gains();
            EXPECT_NEAR(gains[0], level, level * 1e-6f) << "kind " << kind << " n " << c.n;
            EXPECT_NEAR(gains[1], level, level * 1e-6f) << "kind " << kind << " n " << c.n;
            EXPECT_NEAR(gains[3], level * kThird, level * 1e-6f) << "kind " << kind << " n " << c.n;
            EXPECT_FLOAT_EQ(gains[2], kThird);
        }
    }
}

TEST(VornCardMixer, masterScalesEveryGroupAndLineScalesNone) {
    VornCardMixer mixer = card(3);
    mixer.master = 0xE9;  // left 4 dB, right 24 dB
    mixer.fm = 0x5F;      // left 40 dB
    mixer.voice = 0xFF;
    mixer.cd = 0xF0;      // right 59 dB
    mixer.line = 0x00;
    // Decibels add up where gains multiply: FM left is 40 + 4 = 44 dB down and CD right 59 + 24 =
    // 83 dB. The line register is at its lowest level and leaves no trace in the six gains.
    expectGains(mixer.gains(),
                {0.01f * 0.630957344f, 0.0630957344f, 0.630957344f * kThird, 0.0630957344f * kThird, 0.630957344f,
                 0.00112201845f * 0.0630957344f},
                "mixed");
}

TEST(VornCardMixer, theMusicDriversMixerByteSetsTheFmVolume) {
    // The stereo driver's mixer command; the facade writes its byte to the
    // FM register at the music port, which here is the card's.
    VerovaDriver driver(test::VerovaImage{}.shared(), {}, 3);
    const struct {
        std::uint32_t level;
        std::uint8_t byte;
        float gain;
    } cases[] = {{0xFF, 0x55, 0.01f}, {0x80, 0xEE, 0.630957344f}};
    // One driver serves both rows, so the second command has to replace the first byte. The higher
    // command level gives the quieter result here: 0xFF yields nibble 5, 40 dB down, and 0x80
    // yields nibble 14, 4 dB down.
    for (const auto& c : cases) {
        driver.command(256, c.level);
        EXPECT_EQ(driver.mixerByte(), c.byte);
        VornCardMixer mixer = card(3, 0x388);
        mixer.registerWrite(0x388, 0x26, driver.mixerByte());
        expectGains(mixer.gains(), {c.gain, c.gain, kThird, kThird, 1.0f, 1.0f}, "mixer command");
    }
}

}  // namespace
}  // namespace kestrin
