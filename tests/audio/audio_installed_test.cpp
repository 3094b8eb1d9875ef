// Building the audio engine for an installation: a synthetic CD installation
// whose INTRO.CC holds the music drivers and whose audio tracks are Ogg
// Vorbis files; the refusals of a broken one; loose files beside VORN.DAT;
// and one engine on the real SDL output under the dummy audio driver.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <thread>

#include "audio/audio.h"
#include "data/game_installation.h"
#include "formats/asset_source.h"
#include "support/audio/engine_data.h"
#include "support/audio/fm_songs.h"
#include "support/audio/ogg_vorbis.h"
#include "support/audio/test_output.h"
#include "support/host/scoped_env.h"
#include "support/host/stream_capture.h"
#include "support/host/thrown_message.h"

namespace kestrin {
namespace {

// Origin handed to VornAudio::installed(). The times in these tests start here and only grow,
// since the engine refuses a clock that moves backwards.
constexpr std::uint64_t kInstalledOrigin = 5'000;

// A disc description that a test may edit, and the steps that turn it into an engine. Edits to
// disc count only if made before write(), which lays the files out under the temporary folder;
// build() then reads the installation it is given.
struct InstalledAudio {
    InstalledAudio() {
        // Two sample bytes, which the tests see as a duration of 2 × 68,000. The loose file in a
        // later test has five, so the duration tells which of the two was read.
        disc.vorn = {test::CcMember("inn.m", test::busyStereoSong().bytes()),
                     test::CcMember("miss.voc", test::vocFor(7, {0x90, 0x90}))};
        disc.umbr = {test::CcMember("newbrigh.m", test::busyStereoSong().bytes())};
        // Four seconds at the CD rate of 44,100 frames, or 300 sectors at 75 a second, which
        // leaves room for the cue of 100 sectors used below.
        disc.tracks = {test::OggVorbisStream{.frames = 44'100 * 4}};
    }
    GameInstallation write() const { return disc.write(temp.path() / "game"); }
    std::shared_ptr<VornAudio> build(const GameInstallation& installation, bool output = false) const {
        // The asset source ends with this call while the engine is used long afterwards, so the
        // engine must not keep a reference to it.
        VornAssetSource assets(installation, 320, 200);
        return VornAudio::installed(installation, assets, kInstalledOrigin, output, temp.path() / "roms");
    }

    test::TempFolder temp;
    test::AudioCdInstallation disc;
};

TEST(AudioInstalled, buildsTheEngineForACdInstallation) {
    test::TestAudioOutput output;
    InstalledAudio fixture;
    const GameInstallation installation = fixture.write();
    const auto audio = fixture.build(installation);
    EXPECT_EQ(audio->deviceId(), 3u);
    EXPECT_EQ(audio->digitalDeviceId(), 7u);
    // Asked for in capitals although the member is stored as miss.voc: the lookup ignores case.
    EXPECT_EQ(audio->digitalDuration("MISS.VOC", VornSceneArchive::VornDirect), 2u * 68'000u);
    audio->enterTitle(kInstalledOrigin);
    EXPECT_EQ(audio->loadedName(), "newbrigh.m");
    audio->requestInn(kInstalledOrigin, VornSide::Hollin);
    // The title song is loaded at once, but the inn song stays pending until the clock has moved
    // on. The loop steps by 10 ms and keeps t, because the later startCd() must not be stamped
    // with a time from before the change of song.
    std::uint64_t t = kInstalledOrigin;
    while (audio->pending()) audio->advance(t += 10'000'000);
    EXPECT_EQ(audio->loadedName(), "inn.m");
    // The tracks were placed: a cue of track 2 has a job for the worker.
    audio->retainCdCue(VornEventCdSpeech{2, 200, 300});
    EXPECT_TRUE(audio->startCd(t));
}

// Over an admitted installation a song comes from the admitted bytes: the
// game folder gone while the game runs (archives and the loose files beside
// VORN.DAT alike) takes nothing from the music, and nothing is told.
TEST(AudioInstalled, aSongIsPlayedFromTheAdmittedBytesWhenTheGameFolderIsGone) {
    InstalledAudio fixture;
    // The admission has to come before the folder is renamed, as this is where the bytes are taken
    // that the song is later read from.
    const GameInstallation installation = vornAdmitInstallation(fixture.write());
    const auto audio = fixture.build(installation);
    audio->enterTitle(kInstalledOrigin);
    std::filesystem::rename(fixture.temp.path() / "game", fixture.temp.path() / "moved");
    // Capturing starts after construction, so what is checked is the output of the song change
    // without its folder.
    test::StreamCapture err(std::cerr);
    audio->requestInn(kInstalledOrigin, VornSide::Hollin);
    std::uint64_t t = kInstalledOrigin;
    // Bounded to 10,000 steps, 100 s of presentation time, so that a song that never loads fails
    // the test with the captured text instead of hanging it.
    for (int i = 0; i < 10000 && audio->pending(); ++i) audio->advance(t += 10'000'000);
    EXPECT_EQ(audio->loadedName(), "inn.m") << err.text();
    EXPECT_EQ(audio->takeCdNotice(), "");
    EXPECT_EQ(err.text(), "");
}

// A case breaks the installation in one of two places: change edits the disc before it is written,
// cut removes a file from the finished description. An empty function means that the step is
// skipped.
TEST(AudioInstalled, refusesWhatItCannotBuildFrom) {
    test::TestAudioOutput output;
    struct Case {
        const char* name;
        std::function<void(test::AudioCdInstallation&)> change;
        std::function<void(GameInstallation&)> cut;
        std::string message;
    };
    // Makes a change that drops one driver from INTRO. The message then names the resource and
    // says that it is missing from the archive.
    const auto driverless = [](const char* driver) {
        return [driver](test::AudioCdInstallation& disc) {
            std::erase_if(disc.intro, [driver](const test::CcMember& m) { return m.name == driver; });
        };
    };
    const std::vector<Case> cases = {
        {"no VORN.CFG", {}, [](GameInstallation& i) { i.vornCfg.reset(); }, "Missing installed WORLD/VORN.CFG"},
        {"no VORN.DAT", {}, [](GameInstallation& i) { i.uiModule.reset(); }, "Missing installed WORLD/VORN.DAT"},
        {"short VORN.CFG", [](test::AudioCdInstallation& d) { d.cfg.resize(5); }, {}, "Truncated WORLD/VORN.CFG"},
        {"no music driver", driverless("verova"), {},
         "Original audio resource verova: Missing resource in selected archive: verova"},
        {"no digital driver", driverless("prosnd"), {},
         "Original audio resource prosnd: Missing resource in selected archive: prosnd"},
        {"specmus is not blastmus",
         [](test::AudioCdInstallation& d) {
             // The third value selects music device 6, the one for which specmus is compared with
             // blastmus. With another music device the altered member might go unnoticed.
             d.cfg = test::audioConfigBytes(VornAudioConfig{7, 0x220, 6, 0x220, 5, 1, 1});
             // The old member is removed first, so that the archive holds a single specmus, the
             // one with the wrong bytes.
             std::erase_if(d.intro, [](const test::CcMember& m) { return m.name == "specmus"; });
             d.intro.push_back(test::CcMember("specmus", std::string("not the mono driver")));
         },
         {}, "INTRO specmus is not the authenticated blastmus alias"},
    };
    for (const Case& c : cases) {
        InstalledAudio fixture;
        if (c.change) c.change(fixture.disc);
        GameInstallation installation = fixture.write();
        if (c.cut) c.cut(installation);
        EXPECT_EQ(test::thrownBy([&] {
                      // Written again for the asset source because installation may have been cut.
                      // The source thus gets a complete description, and a missing VORN.CFG or
                      // VORN.DAT is left for installed() to refuse.
                      VornAssetSource assets(fixture.write(), 320, 200);
                      VornAudio::installed(installation, assets, kInstalledOrigin, false, {});
                  }),
                  c.message)
            << c.name;
    }
}

TEST(AudioInstalled, driversFollowTheConfiguredIds) {
    test::TestAudioOutput output;
    // Six bytes name both devices; ids past the tables read the null drivers.
    InstalledAudio fixture;
    // Little-endian words: digital device 11, port 0x0220, music device 10. The file ends before
    // any DMA value, so the channel reads as 0. One byte less is refused as truncated in the test
    // above.
    fixture.disc.cfg = {11, 0, 0x20, 0x02, 10, 0};
    const auto audio = fixture.build(fixture.write());
    EXPECT_EQ(audio->deviceId(), 10u);
    EXPECT_EQ(audio->digitalDeviceId(), 11u);
    EXPECT_EQ(audio->digitalDma(), 0u);
    EXPECT_EQ(audio->ticks(), 0u);
}

TEST(AudioInstalled, aLooseFileBesideVornDatReplacesTheMember) {
    test::TestAudioOutput output;
    InstalledAudio fixture;
    // The name differs in case from both the member and the request. Its five samples give 340,000
    // where the archive's two would give 136,000, so the result shows that the loose file won.
    fixture.disc.loose = {{"Miss.Voc", test::vocFor(7, {1, 2, 3, 4, 5})}};
    const auto audio = fixture.build(fixture.write());
    EXPECT_EQ(audio->digitalDuration("miss.voc", VornSceneArchive::VornDirect), 5u * 68'000u);
}

TEST(AudioInstalled, playsThroughTheRealOutputDevice) {
    test::ScopedEnv env;
    // Must be set before the engine is built, since SDL reads the variable when its audio starts.
    // env is declared first and so destroyed last: the old value returns only after the engine is
    // gone.
    env.set("SDL_AUDIODRIVER", "dummy");
    InstalledAudio fixture;
    const GameInstallation installation = fixture.write();
    const auto audio = fixture.build(installation, true);
    EXPECT_TRUE(audio->outputActive());
    audio->enterTitle(kInstalledOrigin);
    audio->missEffect(kInstalledOrigin);
    audio->retainCdCue(VornEventCdSpeech{2, 200, 300});
    EXPECT_TRUE(audio->startCd(kInstalledOrigin));
    test::waitForCdDecode(*audio);
    EXPECT_FALSE(audio->cdDecodePending());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the device thread mixes meanwhile
    // The presentation clock follows the times passed in, not the sleep above. advance() also
    // collects device failures, so the empty notice after it shows that neither the output nor the
    // decode has failed.
    audio->advance(kInstalledOrigin + 60'000'000);
    EXPECT_EQ(audio->takeCdNotice(), "");
}

}  // namespace
}  // namespace kestrin
