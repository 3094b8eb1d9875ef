// "kestrin --sound-setup", run as a child process: the listing of both
// installer menus with the configuration in force, reset, setting answers
// into the owned VORN.CFG copy, and every refusal; plus the number reader.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "app/sound_setup.h"
#include "audio/sound_config.h"
#include "kestrin_binary.h"
#include "support/app/game_folder.h"
#include "support/audio/vorn_cfg.h"
#include "support/host/scoped_env.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;
using test::GameFolder;
using test::kestrin;
using test::PlayerEnvironment;
using test::ProcessResult;

const char* const kSpeechMenu =
    "speech.1.caption: None; silent\nspeech.1.id: 0\n"
    "speech.2.caption: Adlib; silent\nspeech.2.id: 2\n"
    "speech.3.caption: PC Speaker; silent\nspeech.3.id: 1\n"
    "speech.4.caption: Sound Blaster; played\nspeech.4.id: 6\n"
    "speech.4.digital-port: 0x210,0x220,0x230,0x240,0x250,0x260\nspeech.4.irq: 2,3,5,7,10\nspeech.4.volume: 0,1\n"
    "speech.5.caption: Sound Blaster Pro; played\nspeech.5.id: 7\n"
    "speech.5.digital-port: 0x210,0x220,0x230,0x240,0x250,0x260\nspeech.5.irq: 2,3,5,7,10\nspeech.5.dma: 0,1,3\n"
    "speech.5.volume: 0,1\n"
    "speech.6.caption: Pro-Audio Spectrum; silent\nspeech.6.id: 8\n"
    "speech.7.caption: Disney Sound Source; silent\nspeech.7.id: 5\n"
    "speech.8.caption: Covox Sound Master 2; silent\nspeech.8.id: 9\n"
    "speech.8.digital-port: 0x22f,0x24f,0x28f,0x2cf\nspeech.8.irq: 2,3,5,7,10\n"
    "speech.9.caption: Sound Blaster 16; played\nspeech.9.id: 10\n"
    "speech.9.digital-port: 0x210,0x220,0x230,0x240,0x250,0x260\nspeech.9.irq: 2,3,5,7,10\nspeech.9.dma: 0,1,3\n"
    "speech.9.volume: 0,1\n"
    "speech.0.caption: Pro-Audio Spectrum Alt; played\nspeech.0.id: 6\n"
    "speech.0.digital-port: 0x210,0x220,0x230,0x240,0x250,0x260\nspeech.0.irq: 2,3,5,7,10\nspeech.0.volume: 0,1\n";

const char* const kMusicMenu =
    "music.1.caption: None; silent\nmusic.1.id: 0\n"
    "music.2.caption: Adlib; played\nmusic.2.id: 1\n"
    "music.3.caption: PC Speaker; silent\nmusic.3.id: 7\n"
    "music.4.caption: Sound Blaster; played\nmusic.4.id: 2\n"
    "music.5.caption: Sound Blaster Pro; played\nmusic.5.id: 3\n"
    "music.6.caption: Pro-Audio Spectrum; played\nmusic.6.id: 6\n"
    "music.7.caption: Rorazi Canvas / GS; silent\nmusic.7.id: 5\n"
    "music.8.caption: Rorazi LAPC-1 / MT-32; silent\nmusic.8.id: 4\n"
    "music.9.caption: Wave Blaster; silent\nmusic.9.id: 8\n"
    "music.0.caption: Rorazi TAP-10; silent\nmusic.0.id: 9\n"
    "music.0.music-port: 0x220,0x230,0x240,0x250,0x320,0x330,0x340,0x350\n";

const char* const kSoundUsage =
    "Kestrin failed: Usage: kestrin --sound-setup <game-dir> [--reset | --speech <key> --music <key> "
    "[--digital-port <n>] [--music-port <n>] [--irq <n>] [--dma <n>] [--volume 0|1]]\n";

std::vector<std::uint8_t> bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

struct SoundSetup : ::testing::Test {
    PlayerEnvironment env;
    fs::path game = env.root() / "game";
    fs::path owned = env.userFolder() / "VORN.CFG";

    void SetUp() override { GameFolder{}.write(game); }

    ProcessResult run(std::vector<std::string> answers) {
        answers.insert(answers.begin(), {"--sound-setup", game.string()});
        return kestrin(answers);
    }
};

TEST_F(SoundSetup, listsBothMenusAndTheInstalledConfiguration) {
    const ProcessResult listing = run({});
    EXPECT_EQ(listing.status, 0);
    EXPECT_EQ(listing.err, "");
    EXPECT_EQ(listing.out, std::string("cfg.source: installed\n") + kSpeechMenu + kMusicMenu +
                               "current.speech: 4\ncurrent.music: 2\ncurrent.digital-port: 0x220\n"
                               "current.music-port: 0x388\ncurrent.irq: 7\ncurrent.dma: 1\ncurrent.volume: 1\n");
}

TEST_F(SoundSetup, statusesFollowTheOtherDeviceAndUnknownIdsHaveNoCurrentKey) {
    test::VornCfgFixture cfg;
    cfg.digital = 4;  // in no speech row
    cfg.music = 4;
    cfg.automaticVolume = 0;
    const std::vector<std::uint8_t> bytes = cfg.bytes();
    test::writeFileBytes(owned, std::string(bytes.begin(), bytes.end()));
    const ProcessResult listing = run({});
    EXPECT_EQ(listing.status, 0) << listing.err;
    EXPECT_EQ(listing.out.rfind("cfg.source: owned\n", 0), 0u);
    EXPECT_NE(listing.out.find("\nmusic.0.music-port: 0x220,0x230,0x240,0x250,0x320,0x330,0x340,0x350\n"
                               "current.music: 8\ncurrent.digital-port: 0x220\n"),
              std::string::npos)
        << listing.out;
    EXPECT_EQ(listing.out.find("current.speech"), std::string::npos);
    EXPECT_NE(listing.out.find("\ncurrent.volume: 0\n"), std::string::npos);
}

TEST_F(SoundSetup, setStoresTheAnswersInTheOwnedCopyOnly) {
    const std::string installed = test::readFileBytes(game / "WORLD" / "VORN.CFG");
    const ProcessResult set = run({"--speech", "5", "--music", "8", "--digital-port", "544", "--irq", "+5", "--dma",
                                   "3", "--volume", "0"});
    EXPECT_EQ(set.status, 0) << set.err;
    EXPECT_EQ(set.out, "cfg.source: owned\n");
    EXPECT_EQ(test::readFileBytes(game / "WORLD" / "VORN.CFG"), installed);

    VornSoundAnswers answers;
    answers.speech = 4;
    answers.music = 7;
    answers.digitalPort = 0x220;
    answers.irq = 5;
    answers.dma = 3;
    answers.automaticVolume = 0;
    const std::vector<std::uint8_t> expected = vornApplySoundSetup(bytesOf(installed), answers);
    EXPECT_EQ(bytesOf(test::readFileBytes(owned)), expected);

    const ProcessResult listing = run({});
    EXPECT_EQ(listing.out.rfind("cfg.source: owned\n", 0), 0u);
    EXPECT_NE(listing.out.find("\ncurrent.speech: 5\ncurrent.music: 8\ncurrent.digital-port: 0x220\n"
                               "current.music-port: 0x330\ncurrent.irq: 5\ncurrent.dma: 3\ncurrent.volume: 0\n"),
              std::string::npos)
        << listing.out;

    // Key 0 is the tenth row of each menu; a later set starts from the owned
    // copy. Ports are taken as the listing writes them, or in decimal.
    const ProcessResult tenth =
        run({"--music", "0", "--speech", "0", "--digital-port", "0x210", "--music-port", "800"});
    EXPECT_EQ(tenth.err,
              "Kestrin failed: Missing or invalid installer sound answer: --irq is missing; Pro-Audio Spectrum Alt "
              "(--speech 0) asks --digital-port 0x210,0x220,0x230,0x240,0x250,0x260 --irq 2,3,5,7,10 "
              "--volume 0,1\n");
    const ProcessResult tenthOk =
        run({"--music", "0", "--speech", "0", "--digital-port", "0x210", "--irq", "10", "--volume", "1",
             "--music-port", "800"});
    EXPECT_EQ(tenthOk.status, 0) << tenthOk.err;
    const VornAudioConfig config = VornAudioConfig::parse(bytesOf(test::readFileBytes(owned)));
    EXPECT_EQ(config.digital, 6);
    EXPECT_EQ(config.music, 9);
    EXPECT_EQ(config.musicPort, 0x320);
    EXPECT_EQ(config.digitalPort, 0x210);
    EXPECT_EQ(config.dma, 3);  // not asked for this row: kept from the first set
}

TEST_F(SoundSetup, resetNeedsNoGameAndRemovesTheOwnedCopy) {
    const fs::path nowhere = env.root() / "nowhere";
    const ProcessResult nothing = kestrin({"--sound-setup", nowhere.string(), "--reset"});
    EXPECT_EQ(nothing.status, 0) << nothing.err;
    EXPECT_EQ(nothing.out, "cfg.source: installed\n");

    test::writeFileBytes(owned, "anything, even a damaged copy");
    const ProcessResult reset = kestrin({"--sound-setup", nowhere.string(), "--reset"});
    EXPECT_EQ(reset.status, 0);
    EXPECT_FALSE(fs::exists(owned));
}

TEST_F(SoundSetup, theGlobalOptionsDoNotChangeWhatIsListed) {
    const std::string plain = run({}).out;
    test::VornCfgFixture other;
    other.music = 3;
    const std::vector<std::uint8_t> bytes = other.bytes();
    const fs::path otherCfg = env.root() / "other.cfg";
    test::writeFileBytes(otherCfg, std::string(bytes.begin(), bytes.end()));
    const ProcessResult listing = kestrin({"--ui-data", (env.root() / "none" / "VORN.DAT").string(), "--sound-setup",
                                           game.string(), "--vorn-cfg", otherCfg.string()});
    EXPECT_EQ(listing.status, 0) << listing.err;
    EXPECT_EQ(listing.out, plain);
}

TEST_F(SoundSetup, theOwnedCopyStandsInForAMissingInstalledFile) {
    test::VornCfgFixture cfg;
    cfg.music = 4;
    const std::vector<std::uint8_t> bytes = cfg.bytes();
    test::writeFileBytes(owned, std::string(bytes.begin(), bytes.end()));
    fs::remove(game / "WORLD" / "VORN.CFG");
    const ProcessResult listing = run({});
    EXPECT_EQ(listing.status, 0) << listing.err;
    EXPECT_EQ(listing.out.rfind("cfg.source: owned\n", 0), 0u);
    EXPECT_NE(listing.out.find("\ncurrent.music: 8\n"), std::string::npos) << listing.out;

    // Without either file the detection refuses the folder.
    fs::remove(owned);
    const ProcessResult refused = run({});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err,
              "Kestrin failed: CD configuration missing: installed WORLD/VORN.CFG is required (never created by "
              "Kestrin)\n");
}

TEST_F(SoundSetup, anInstalledFileWithAnUnknownDeviceStopsListingAndSetting) {
    test::VornCfgFixture cfg;
    cfg.music = 10;
    const std::vector<std::uint8_t> bytes = cfg.bytes();
    test::writeFileBytes(game / "WORLD" / "VORN.CFG", std::string(bytes.begin(), bytes.end()));
    const std::string message =
        "Kestrin failed: " + (game / "WORLD" / "VORN.CFG").string() + ": Malformed VORN.CFG: unknown device id\n";
    for (const std::vector<std::string>& answers :
         {std::vector<std::string>{}, std::vector<std::string>{"--speech", "1", "--music", "1"}}) {
        const ProcessResult refused = run(answers);
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.out, "");
        EXPECT_EQ(refused.err, message);
    }
    EXPECT_FALSE(fs::exists(owned));
}

struct SoundRefusal {
    std::vector<std::string> answers;
    const char* message;
};

class SoundSetupRefusals : public SoundSetup, public ::testing::WithParamInterface<SoundRefusal> {};

TEST_P(SoundSetupRefusals, failWithoutOutputAndKeepTheOwnedCopyAbsent) {
    const ProcessResult refused = run(GetParam().answers);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, std::string("Kestrin failed: ") + GetParam().message + "\n");
    EXPECT_FALSE(fs::exists(owned));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SoundSetupRefusals,
    ::testing::Values(
        SoundRefusal{{"--reset", "--speech", "4"}, "Unknown sound answer: --reset"},
        SoundRefusal{{"--speech", "4"}, "Both --speech and --music are required"},
        SoundRefusal{{"--speech"}, "Missing or duplicate sound answer: --speech"},
        SoundRefusal{{"--speech", "4", "--music", "2", "--speech", "5"}, "Missing or duplicate sound answer: --speech"},
        SoundRefusal{{"--speech", "x", "--music", "2"}, "Invalid installer key for --speech: x"},
        SoundRefusal{{"--speech", "", "--music", "2"}, "Invalid installer key for --speech: "},
        SoundRefusal{{"--speech", "12", "--music", "2"}, "Invalid installer key for --speech: 12"},
        SoundRefusal{{"--speech", "4", "--music", "+2"}, "Invalid installer key for --music: +2"},
        SoundRefusal{{"--speech", "4", "--music", "2", "--irq", "70000"}, "Invalid sound answer for --irq: 70000"},
        SoundRefusal{{"--speech", "4", "--music", "2", "--irq", "5x"}, "Invalid sound answer for --irq: 5x"},
        SoundRefusal{{"--speech", "4", "--music", "2", "--dma", "-1"}, "Invalid sound answer for --dma: -1"},
        SoundRefusal{{"--speech", "4", "--music", "2", "--digital-port", "0x"},
                     "Invalid sound answer for --digital-port: 0x"},
        SoundRefusal{{"--speech", "4", "--music", "2", "--port", "x"}, "Unknown sound answer: --port"},
        // An answer the device refuses is named with everything it asks.
        SoundRefusal{{"--speech", "4", "--music", "2"},
                     "Missing or invalid installer sound answer: --digital-port is missing; Sound Blaster (--speech 4) "
                     "asks --digital-port 0x210,0x220,0x230,0x240,0x250,0x260 --irq 2,3,5,7,10 --volume 0,1"},
        SoundRefusal{{"--speech", "4", "--music", "2", "--digital-port", "544", "--irq", "4", "--volume", "1"},
                     "Missing or invalid installer sound answer: --irq 4 is not offered; Sound Blaster (--speech 4) "
                     "asks --digital-port 0x210,0x220,0x230,0x240,0x250,0x260 --irq 2,3,5,7,10 --volume 0,1"},
        SoundRefusal{{"--speech", "4", "--music", "2", "--digital-port", "544", "--irq", "5"},
                     "Missing or invalid installer sound answer: --volume is missing; Sound Blaster (--speech 4) "
                     "asks --digital-port 0x210,0x220,0x230,0x240,0x250,0x260 --irq 2,3,5,7,10 --volume 0,1"},
        SoundRefusal{{"--speech", "8", "--music", "2", "--digital-port", "0x230", "--irq", "5"},
                     "Missing or invalid installer sound answer: --digital-port 0x230 is not offered; Covox Sound "
                     "Master 2 (--speech 8) asks --digital-port 0x22f,0x24f,0x28f,0x2cf --irq 2,3,5,7,10"},
        SoundRefusal{{"--speech", "1", "--music", "2", "--irq", "5"},
                     "No installer question for supplied sound answer: --irq 5; None (--speech 1) asks nothing"},
        SoundRefusal{{"--speech", "4", "--music", "8", "--digital-port", "544", "--irq", "5", "--volume", "1",
                      "--music-port", "0x330"},
                     "No installer question for supplied sound answer: --music-port 0x330; Rorazi LAPC-1 / MT-32 "
                     "(--music 8) asks nothing"}),
    [](const ::testing::TestParamInfo<SoundRefusal>& info) { return "case" + std::to_string(info.index); });

TEST(SoundSetupCommand, usageAndMissingInstallation) {
    PlayerEnvironment env;
    const ProcessResult usage = kestrin({"--sound-setup"});
    EXPECT_EQ(usage.status, 1);
    EXPECT_EQ(usage.err, kSoundUsage);

    const ProcessResult absent = kestrin({"--sound-setup", (env.root() / "nowhere").string()});
    EXPECT_EQ(absent.status, 1);
    EXPECT_EQ(absent.out, "");
    EXPECT_EQ(absent.err, "Kestrin failed: No usable World of Vorn data found\n");

    // A damaged owned copy stops every mode but reset.
    test::writeFileBytes(env.userFolder() / "VORN.CFG", "damaged");
    const ProcessResult damaged = kestrin({"--sound-setup", (env.root() / "nowhere").string()});
    EXPECT_EQ(damaged.err, "Kestrin failed: " + (env.userFolder() / "VORN.CFG").string() +
                               ": Malformed VORN.CFG: expected 29 or 30 bytes\n");

    // Without a player directory there is no owned copy to name, not even for
    // a reset.
    env.env().set("KESTRIN_PLAYER_DIR", "relative/dir");
    const ProcessResult noPlayer = kestrin({"--sound-setup", (env.root() / "nowhere").string(), "--reset"});
    EXPECT_EQ(noPlayer.status, 1);
    EXPECT_EQ(noPlayer.out, "");
    EXPECT_EQ(noPlayer.err, "Kestrin failed: KESTRIN_PLAYER_DIR must be absolute\n");
}

TEST(SoundNumber, readsDecimalOrTheListingsHexadecimalWithin16Bits) {
    const struct {
        const char* text;
        std::optional<std::uint32_t> value;
    } cases[] = {
        {"7", 7u},          {" \t7", 7u},     {"+5", 5u},        {"0x220", 0x220u}, {"0X22a", 0x22Au},
        {"0xFFFF", 65535u}, {"65535", 65535u}, {"0010", 10u},     {"0", 0u},         {"", std::nullopt},
        {" ", std::nullopt}, {"x", std::nullopt}, {"+", std::nullopt}, {"-1", std::nullopt}, {"-0", std::nullopt},
        {"5x", std::nullopt}, {"0x", std::nullopt}, {"0x1g", std::nullopt}, {"220h", std::nullopt},
        {"65536", std::nullopt}, {"0x10000", std::nullopt}, {"4294967296", std::nullopt}, {"7 ", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(vornParseSoundNumber(c.text), c.value) << '"' << c.text << '"';
}

}  // namespace
}  // namespace kestrin
