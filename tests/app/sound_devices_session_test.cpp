// The playable installation played with every sound device the launcher
// offers, and with a sound device that fails during play. Each device is
// chosen as the launcher and `kestrin --sound-setup` choose it (the sound
// setup command run in process writes the player's own VORN.CFG), then a
// new game starts as the title starts it: its first save goes into its slot,
// it plays to its first frames, and the control panel's Save saves it again.
// Nothing may end the game: no device the launcher offers (the MT-32, which
// no emulator here plays, among them), and no failure of the device, which
// is told in a short notice while the log keeps its reason.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "app/owned_cfg.h"
#include "app/session_setup.h"
#include "app/sound_setup.h"
#include "flow/event_flow.h"
#include "platform/sdl_audio.h"
#include "saves/save_file.h"
#include "support/app/scripted_session.h"
#include "support/audio/test_output.h"
#include "support/host/scoped_env.h"
#include "support/host/stream_capture.h"
#include "support/platform/scripted_keys.h"
#include "support/playable/playable_installation.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kSdsSlot = 2;
constexpr std::int32_t kSdsSave = 'e';  // the panel's Save button

// The first frames of play, then the panel's Save, its notice closed and
// the panel closed.
std::vector<std::int32_t> sdsKeys() {
    return {test::kScriptedPause, test::kScriptedTab, kSdsSave, test::kScriptedEnter, test::kScriptedEscape};
}

// A player's folders, the dummy drivers and the playable installation, from
// which a new game starts as the title starts one in slot 2.
class SoundDevicesSession : public ::testing::Test {
protected:
    SoundDevicesSession() : installation_(data_.write(game())) {
        slots_ = VornSaveFile::createSlotDirectory(installation_, vornProtectedFolder(), std::nullopt);
        entry_.kind = VornSessionEntry::Kind::NewGame;
        entry_.slot = kSdsSlot;
        entry_.name = "Ab";
        entry_.savePath = VornSaveFile::slotPath(slots_, kSdsSlot);
    }

    fs::path game() const { return player_.root() / "game"; }

    // What `kestrin --sound-setup <game> [answers]` prints.
    std::string soundSetup(std::vector<std::string> answers) {
        answers.insert(answers.begin(), {"kestrin", "--sound-setup", game().string()});
        const test::StreamCapture out(std::cout);
        vornSoundSetupCommand(answers);
        return out.text();
    }

    // The new game's request, whose first save the real slot writer
    // publishes into slot 2.
    VornGameplayRequest request() {
        VornGameplayRequest r = test::newGameRequest(entry_.savePath);
        r.folder = game();
        r.sessionEntry = &entry_;
        r.slotWriter = [this](const VornSaveSnapshot& snapshot, const std::function<void()>& check) {
            VornSaveFile::writeSlot(slots_, kSdsSlot, snapshot, installation_, vornProtectedFolder(), {}, check);
            ++published_;
            firstSave_ = inode();
            return true;
        };
        return r;
    }

    // The slot as the chooser lists it.
    VornSaveFile::Slot slot() const {
        return VornSaveFile::inspectSlot(VornSaveFile::slotPath(slots_, kSdsSlot),
                                         VornSaveFile::fingerprint(installation_));
    }

    // The slot file's inode: every save replaces the file by a new one, and
    // on a fixed wall clock a second save may hold the same bytes.
    ino_t inode() const {
        struct stat st {};
        return ::stat(VornSaveFile::slotPath(slots_, kSdsSlot).c_str(), &st) == 0 ? st.st_ino : 0;
    }
    // Whether the slot holds another save than the new game's first.
    bool savedAgain() const { return firstSave_ != 0 && inode() != 0 && inode() != firstSave_; }

    test::PlayableInstallation data_;
    int published_ = 0;
    ino_t firstSave_ = 0;  // the slot file as the first save wrote it

private:
    test::PlayerEnvironment player_;
    test::DummyDrivers drivers_;
    GameInstallation installation_;
    fs::path slots_;
    VornSessionEntry entry_;
};

// The listing's ten keys of each kind, paired: key k chooses music device k
// and speech device k, so ten games play every device of both lists.
TEST_F(SoundDevicesSession, everyDeviceTheLauncherOffersPlaysANewGameAndSavesIt) {
    const std::string listing = soundSetup({});
    for (const char* key : {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"}) {
        const std::string music = "music." + std::string(key) + ".caption: ";
        const std::string speech = "speech." + std::string(key) + ".caption: ";
        ASSERT_NE(listing.find(music), std::string::npos) << key;
        ASSERT_NE(listing.find(speech), std::string::npos) << key;
        const std::string caption = listing.substr(listing.find(music) + music.size(),
                                                   listing.find('\n', listing.find(music)) - listing.find(music) -
                                                       music.size());
        SCOPED_TRACE("music " + caption);
        // The card settings the devices ask for, the first each allows, as
        // the launcher offers them.
        std::vector<std::string> answers = {"--speech", key, "--music", key};
        const auto first = [&listing](const std::string& fact) {
            const std::string line = fact + ": ";
            const std::size_t at = listing.find(line);
            if (at == std::string::npos) return std::string();
            const std::size_t from = at + line.size();
            return listing.substr(from, listing.find_first_of(",\n", from) - from);
        };
        for (const auto& [fact, option] : std::vector<std::pair<std::string, std::string>>{
                 {"speech." + std::string(key) + ".digital-port", "--digital-port"},
                 {"music." + std::string(key) + ".music-port", "--music-port"},
                 {"speech." + std::string(key) + ".irq", "--irq"},
                 {"speech." + std::string(key) + ".dma", "--dma"},
                 {"speech." + std::string(key) + ".volume", "--volume"}}) {
            const std::string value = first(fact);
            if (value.empty()) continue;
            answers.push_back(option);
            // Ports are listed in hexadecimal and answered in decimal.
            const bool port = option.ends_with("-port");
            answers.push_back(port ? std::to_string(std::stoul(value, nullptr, 16)) : value);
        }
        soundSetup(answers);
        const std::string chosen = soundSetup({});
        // Two speech rows share a device id; the listing names the first.
        const auto fact = [&chosen](const std::string& name) {
            const std::size_t at = chosen.find(name + ": ");
            return at == std::string::npos ? std::string()
                                           : chosen.substr(at + name.size() + 2,
                                                           chosen.find('\n', at) - at - name.size() - 2);
        };
        EXPECT_EQ(fact("current.music"), key);
        EXPECT_EQ(fact("speech." + fact("current.speech") + ".id"), fact("speech." + std::string(key) + ".id"));

        test::ScriptedProgram scripted;
        scripted.application.soundConfiguration = vornOwnedCfgPath();
        published_ = 0;
        firstSave_ = 0;
        const test::ScriptedSessionRun run = test::scriptedSession(scripted.application, request(), sdsKeys());
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err.find("overflow"), std::string::npos) << run.err;
        EXPECT_EQ(published_, 1);
        EXPECT_TRUE(savedAgain()) << run.err;
        const VornSaveFile::Slot saved = slot();
        EXPECT_EQ(saved.status, VornSaveFile::Slot::Ready) << saved.message;
        if (caption.find("MT-32") != std::string::npos) {
            EXPECT_NE(run.err.find("No MT-32 emulator here: the music stays silent.\n"), std::string::npos)
                << run.err;
        }
    }
}

// The device fails for good during play, or already before the first frame
// (as when it failed on the title), or there is no sound device at all (no
// card): the notice is short enough to be read whole, the log has the
// device's reason, and the game goes on to its save.
TEST_F(SoundDevicesSession, aDeviceThatFailsDuringPlayLeavesAShortNoticeAndTheGameGoesOn) {
    // The longest reason the device gives: a render message of 511 bytes.
    const std::string text =
        SdlAudioDevice::failureText("callback/conversion failure (" + std::string(511, 'm') + ")");
    // The first frames, the notice put away, then the panel's Save.
    std::vector<std::int32_t> keys = {test::kScriptedPause, test::kScriptedPause, test::kScriptedEnter};
    const std::vector<std::int32_t> save = sdsKeys();
    keys.insert(keys.end(), save.begin() + 1, save.end());
    for (const std::uint64_t failAt : {0u, 1u, 7u}) {  // 0: no device at all
        SCOPED_TRACE(failAt);
        const test::TestAudioOutput output(failAt == 0 ? 0 : 48000);
        test::ScriptedProgram scripted;
        firstSave_ = 0;
        test::SessionWatch watch;
        std::string notice;
        test::SessionOutput run;
        test::playScriptedSession(scripted.application, request(), keys, 50, watch,
                                  [&](std::uint64_t cycle) {
                                      if (cycle == failAt && output.device() != nullptr) {
                                          output.device()->checkTexts = {text};
                                      }
                                      if (watch.flow != nullptr && !watch.flow->arrivedNotice.empty()) {
                                          notice = watch.flow->arrivedNotice;
                                      }
                                  },
                                  run);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(notice, "Audio output unavailable. Continuing without sound.");
        const std::string logged =
            failAt == 0 ? SdlAudioDevice::failureText("no sound device could be opened") : text;
        EXPECT_NE(run.err.find(logged + "\n"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find(logged + "\n"), run.err.rfind(logged + "\n")) << run.err;
        EXPECT_EQ(slot().status, VornSaveFile::Slot::Ready);
        EXPECT_TRUE(savedAgain()) << run.err;
    }
}

}  // namespace
}  // namespace kestrin
