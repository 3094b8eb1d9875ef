// Songs and music requests: the request protocol (a command now, the load
// once the fade and CD speech are over), the title's hand-over, fades, the
// program restart, the card mixer operations, damaged songs, and the reader
// of loose program resources.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "audio/audio.h"
#include "support/audio/engine_data.h"
#include "support/audio/fm_songs.h"
#include "support/audio/test_output.h"
#include "support/host/scoped_env.h"
#include "support/host/thrown_message.h"

namespace kestrin {
namespace {

constexpr std::uint64_t kSongOrigin = 1'000'000;
constexpr std::uint64_t kSongSecond = 1'000'000'000;

struct SongEngine {
    explicit SongEngine(std::uint16_t music = 3) {
        builder.config.music = music;
        // Every name holds the same song, so the tests tell songs apart by the names loaded and
        // read, never by their notes. A name missing from this list has no file behind it.
        const std::vector<std::uint8_t> song = test::busyStereoSong().bytes();
        for (const std::string& name :
             {module.hollin(0), module.hollin(1), module.location(2), module.umbrane(7), std::string("inn.m"),
              std::string("newbrigh.m"), std::string("twnnitea.m"), std::string("sf09.m")}) {
            builder.resources.files[name] = song;
        }
        builder.ui = module.build();
        audio = builder.make();
    }
    // Advances in steps of 10 ms until no fade runs; returns the time reached.
    std::uint64_t untilFadeEnds(std::uint64_t t) {
        while (audio->songFading(t)) t += 10'000'000;
        return t;
    }
    // Lists the names in read order since the engine was built, without their archives; tests that
    // care about the archive look at the log itself.
    std::vector<std::string> readNames() const {
        std::vector<std::string> names;
        for (const auto& [name, archive] : *builder.resources.reads) names.push_back(name);
        return names;
    }

    test::TestAudioOutput output;
    test::AudioUiModule module;
    test::AudioEngineBuilder builder;
    // Declared last and so destroyed first, before the builder and the output. Some tests change
    // the builder's files and make a second engine in its place.
    std::unique_ptr<VornAudio> audio;
};

TEST(AudioSongs, aFadingRequestLoadsOnceTheFadeHasEnded) {
    SongEngine e;
    e.audio->requestSong("INN.M", VornSceneArchive::VornDirect, 207, kSongOrigin);
    // The current name is kept in lower case from the moment of the request, while the loaded name
    // and the read below keep the spelling of the caller.
    EXPECT_EQ(e.audio->currentName(), "inn.m");
    EXPECT_TRUE(e.audio->pending());
    EXPECT_TRUE(e.audio->songFading(kSongOrigin));
    ASSERT_TRUE(e.audio->deadline().has_value());
    EXPECT_GT(*e.audio->deadline(), kSongOrigin);
    // Asking songFading also moves the engine on, so the song is loaded when this loop ends and no
    // call to advance is needed.
    const std::uint64_t t = e.untilFadeEnds(kSongOrigin);
    EXPECT_GT(t, kSongOrigin);
    EXPECT_FALSE(e.audio->pending());
    EXPECT_EQ(e.audio->loadedName(), "INN.M");
    EXPECT_EQ(e.readNames(), std::vector<std::string>{"INN.M"});
    // With the fade over and nothing pending, there is no time left at which the engine has to be
    // woken.
    EXPECT_FALSE(e.audio->deadline().has_value());
}

TEST(AudioSongs, aRepeatedNameIsIgnoredUntilAStopFade) {
    SongEngine e;
    e.audio->requestSong("inn.m", VornSceneArchive::VornDirect, 5, kSongOrigin);
    std::uint64_t t = e.untilFadeEnds(kSongOrigin);
    // Names are compared without regard to case, so this counts as the song already current,
    // although its command differs from the first.
    e.audio->requestSong("Inn.M", VornSceneArchive::VornDirect, 207, t);
    EXPECT_FALSE(e.audio->pending());
    EXPECT_FALSE(e.audio->songFading(t));  // no second command went out
    // The stop fade clears the current name. Without that, the same request below would again be
    // taken for a repeat and dropped.
    e.audio->fadeSong(0, t);
    EXPECT_EQ(e.audio->currentName(), "");
    e.audio->requestSong("Inn.M", VornSceneArchive::VornDirect, 207, t);
    EXPECT_TRUE(e.audio->pending());
}

TEST(AudioSongs, aPendingSongWaitsForCdSpeechToEnd) {
    SongEngine e;
    e.audio->retainCdCue(VornEventCdSpeech{2, 0, 100});  // no extents: an opening cue of track 2 is quiet
    e.audio->requestSong("inn.m", VornSceneArchive::VornDirect, 0, kSongOrigin);
    // Without extents the cue is skipped and lasts nothing: served at once.
    e.audio->advance(kSongOrigin);
    EXPECT_FALSE(e.audio->pending());

    e.audio->cdTracks({test::audioCdExtent()});
    e.audio->retainCdCue(VornEventCdSpeech{2, 200, 300});
    e.audio->startCd(kSongOrigin);
    const std::optional<std::uint64_t> end = e.audio->cdDeadline(kSongOrigin);
    ASSERT_TRUE(end.has_value());
    // Command 0 starts no fade, so the speech alone holds this song back.
    e.audio->requestSong(e.module.hollin(0), VornSceneArchive::VornDirect, 0, kSongOrigin);
    e.audio->advance(*end - 1);
    EXPECT_TRUE(e.audio->pending());
    // A missing deadline counts as 0 and fails the check. A deadline before the end of the speech
    // would wake the engine with nothing to load.
    EXPECT_GE(e.audio->deadline().value_or(0), *end);
    // The end belongs to the silence: one nanosecond earlier the song still waits, and at the end
    // itself it loads.
    e.audio->advance(*end);
    EXPECT_FALSE(e.audio->pending());
    EXPECT_EQ(e.audio->loadedName(), e.module.hollin(0));
}

TEST(AudioSongs, theTitleHandOverDefersRequestsUntilItsSongIsLoaded) {
    SongEngine e;
    e.audio->enterTitle(kSongOrigin);
    // The title loads its song at once and leaves the current name empty, so a later request for
    // the same name is not mistaken for a repeat.
    EXPECT_EQ(e.audio->loadedName(), "newbrigh.m");
    EXPECT_EQ(e.audio->currentName(), "");
    e.audio->leaveTitle(kSongOrigin);
    EXPECT_TRUE(e.audio->songFading(kSongOrigin));
    e.audio->requestSong("inn.m", VornSceneArchive::VornDirect, 207, kSongOrigin);
    // Replaces the request above. Only the newest one is kept during the hand-over, though the
    // current name already follows it.
    e.audio->requestSong(e.module.hollin(1), VornSceneArchive::VornDirect, 207, kSongOrigin);
    EXPECT_EQ(e.audio->currentName(), e.module.hollin(1));
    std::uint64_t t = kSongOrigin;
    // Steps with advance and stops at the first step where the title's second song is loaded;
    // waiting for the fades to end would run past that state. The limit of ten simulated seconds
    // keeps a hand-over that never finishes from looping forever.
    while (e.audio->loadedName() != "twnnitea.m") {
        t += 10'000'000;
        e.audio->advance(t);
        ASSERT_LT(t, kSongOrigin + 10 * kSongSecond);
    }
    // The title's song loaded silently; the last request is now pending with its fade sent.
    EXPECT_EQ(e.audio->loadedName(), "twnnitea.m");
    EXPECT_TRUE(e.audio->pending());
    EXPECT_TRUE(e.audio->songFading(t));
    t = e.untilFadeEnds(t);
    EXPECT_EQ(e.audio->loadedName(), e.module.hollin(1));
    // inn.m is absent: the request that was replaced never reached the reader.
    EXPECT_EQ(e.readNames(), (std::vector<std::string>{"newbrigh.m", "twnnitea.m", e.module.hollin(1)}));
}

TEST(AudioSongs, requestWrappersChooseSongArchiveAndCommand) {
    SongEngine e;
    e.audio->requestInn(kSongOrigin, VornSide::Umbrane);
    // Each request is served before the next is made. A newer request would replace a waiting one,
    // and its read would never appear at the back of the log.
    std::uint64_t t = e.untilFadeEnds(kSongOrigin);
    EXPECT_EQ(e.builder.resources.reads->back(), std::make_pair(std::string("newbrigh.m"), VornSceneArchive::UmbrOnly));
    e.audio->requestLocation(1, t, VornSide::Umbrane);
    t = e.untilFadeEnds(t);
    EXPECT_EQ(e.builder.resources.reads->back(), std::make_pair(std::string("sf09.m"), VornSceneArchive::UmbrOnly));
    e.audio->requestLocation(2, t, VornSide::Hollin);
    t = e.untilFadeEnds(t);
    EXPECT_EQ(e.builder.resources.reads->back(), std::make_pair(e.module.location(2), VornSceneArchive::VornDirect));
    VornMapGeometry geometry;
    geometry.flags2 = 0x8000;
    // The Umbrane map names its song by index, and the Hollin map below passes none. The next test
    // has both pairings the other way round refused.
    e.audio->requestMap(VornMapIdentity{VornSide::Umbrane, 60}, geometry, 7, t, 0);
    t = e.untilFadeEnds(t);
    EXPECT_EQ(e.builder.resources.reads->back(), std::make_pair(e.module.umbrane(7), VornSceneArchive::UmbrOnly));
    e.audio->requestMap(VornMapIdentity{VornSide::Hollin, 3}, geometry, std::nullopt, t, 0);
    t = e.untilFadeEnds(t);
    EXPECT_EQ(e.audio->loadedName(), e.module.hollin(0));
}

TEST(AudioSongs, refusesBadArgumentsBeforeTheClockMoves) {
    SongEngine e;
    // Every refused call below is stamped 100 ns before this time. An argument message instead of
    // the clock message therefore proves that arguments are checked first.
    e.audio->advance(kSongOrigin + 100);
    const VornMapGeometry geometry;
    struct Case {
        const char* name;
        // The call is stored and run later inside thrownBy. It captures the engine and the
        // geometry by reference, so both must outlive the list.
        std::function<void()> call;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"fade 1", [&] { e.audio->fadeSong(1, kSongOrigin); }, "Invalid song fade command"},
        {"fade 256", [&] { e.audio->fadeSong(256, kSongOrigin); }, "Invalid song fade command"},
        {"mixer 256", [&] { e.audio->mixer(256, kSongOrigin); }, "Invalid EXE music mixer level"},
        {"second side without index",
         [&] { e.audio->requestMap(VornMapIdentity{VornSide::Umbrane, 60}, geometry, std::nullopt, kSongOrigin, 0); },
         "Map song selection disagrees with music class"},
        {"first side with index",
         [&] { e.audio->requestMap(VornMapIdentity{VornSide::Hollin, 3}, geometry, 1, kSongOrigin, 0); },
         "Map song selection disagrees with music class"},
    };
    for (const Case& c : cases) EXPECT_EQ(test::thrownBy(c.call), c.message) << c.name;
    // Valid fades at a past time fail on the clock instead.
    EXPECT_EQ(test::thrownBy([&] { e.audio->fadeSong(255, kSongOrigin); }), "Audio presentation clock moved backwards");
    // A time equal to the last one is accepted; the clock may stand still but not go back.
    e.audio->fadeSong(255, kSongOrigin + 100);
    e.audio->fadeSong(0, kSongOrigin + 100);
}

TEST(AudioSongs, aDamagedSongIsDroppedWithANoticeAndTheGameGoesOn) {
    SongEngine e;
    e.builder.resources.files["broken.m"] = {0x90};  // a note without its operands
    e.builder.resources.files["empty.m"] = {};
    // A second engine, made once the damaged files are in the builder.
    e.audio = e.builder.make();

    e.audio->requestSong("missing.m", VornSceneArchive::VornDirect, 0, kSongOrigin);
    testing::internal::CaptureStderr();
    e.audio->advance(kSongOrigin + 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Missing resource in selected archive: missing.m\n");
    EXPECT_FALSE(e.audio->pending());
    // Standard error gets the message with a line break and the notice holds it without one.
    // Taking the notice also clears it, as the empty one at the end of the test shows.
    EXPECT_EQ(e.audio->takeCdNotice(), "Missing resource in selected archive: missing.m");

    e.audio->requestSong("empty.m", VornSceneArchive::VornDirect, 0, kSongOrigin + 2);
    testing::internal::CaptureStderr();
    e.audio->advance(kSongOrigin + 3);
    // The text is dropped, but the call is needed: only one capture of standard error can be open
    // at a time.
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(e.audio->takeCdNotice(), "Missing or empty original song: empty.m");

    e.audio->requestSong("broken.m", VornSceneArchive::VornDirect, 0, kSongOrigin + 4);
    testing::internal::CaptureStderr();
    e.audio->advance(kSongOrigin + 5);
    // The file is not empty, so it loads; its damage shows only when the driver runs the bytes.
    EXPECT_EQ(e.audio->loadedName(), "broken.m");
    e.audio->advance(kSongOrigin + kSongSecond);  // the driver fails on its first tick
    // The capture covers this advance too, and a single line is expected, so a failed song is
    // reported once and not on each tick.
    e.audio->advance(kSongOrigin + 2 * kSongSecond);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Truncated verova bytecode\n");
    EXPECT_EQ(e.audio->takeCdNotice(), "Truncated verova bytecode");
    // Music carries on with the next request.
    e.audio->requestSong("inn.m", VornSceneArchive::VornDirect, 0, kSongOrigin + 2 * kSongSecond);
    e.audio->advance(kSongOrigin + 3 * kSongSecond);
    EXPECT_EQ(e.audio->loadedName(), "inn.m");
    EXPECT_EQ(e.audio->takeCdNotice(), "");
}

TEST(AudioSongs, theTitleSongPropagatesItsReadFailure) {
    SongEngine e;
    e.builder.resources.files.erase("newbrigh.m");
    e.audio = e.builder.make();
    // Leaves a request waiting, to show that entering the title drops it even when the title's own
    // song cannot be read.
    e.audio->requestSong("inn.m", VornSceneArchive::VornDirect, 207, kSongOrigin);
    // A requested song that is missing becomes a notice, but here the failure reaches the caller.
    EXPECT_EQ(test::thrownBy([&] { e.audio->enterTitle(kSongOrigin); }),
              "Missing resource in selected archive: newbrigh.m");
    EXPECT_FALSE(e.audio->pending());
}

TEST(AudioSongs, toggleMusicStopsAndReloadsTheLoadedSong) {
    SongEngine e;
    e.audio->requestSong("inn.m", VornSceneArchive::VornDirect, 0, kSongOrigin);
    e.audio->advance(kSongOrigin + 1);
    e.audio->toggleMusic(false, kSongOrigin + 2);
    EXPECT_EQ(e.audio->soundOptions().music, 0);
    e.audio->requestSong("tavern.m", VornSceneArchive::VornDirect, 207, kSongOrigin + 3);
    // With music off the request is kept but not served.
    EXPECT_TRUE(e.audio->pending());
    e.audio->toggleMusic(true, kSongOrigin + 4);
    EXPECT_FALSE(e.audio->pending());
    EXPECT_EQ(e.audio->loadedName(), "inn.m");
    // One read in all: switching music on starts inn.m again from the bytes already held and
    // discards the waiting request, so tavern.m is never read.
    EXPECT_EQ(e.readNames(), std::vector<std::string>{"inn.m"});
}

TEST(AudioSongs, startProgramRestartsDriversFromTheSecondCall) {
    for (const std::uint16_t music : {std::uint16_t{2}, std::uint16_t{3}}) {
        test::TestAudioOutput output;
        test::AudioEngineBuilder builder;
        builder.config.music = music;
        // Shared with the builder's callback. It is set back to zero after construction, so only
        // the writes made by startProgram are counted.
        auto writes = std::make_shared<unsigned>(0);
        builder.writes = [writes](const VerovaDriver::Write&) { ++*writes; };
        const auto audio = builder.make();
        *writes = 0;
        audio->startProgram(kSongOrigin);
        // The first call after construction writes nothing on either device; the second one
        // restarts the driver.
        EXPECT_EQ(*writes, 0u) << music;
        audio->startProgram(kSongOrigin);
        EXPECT_EQ(*writes > 0, music != 3) << music;  // the stereo driver is never restarted
        *writes = 0;
        audio->constructionStartedProgram();  // already clear: the next call restarts as well
        audio->startProgram(kSongOrigin);
        EXPECT_EQ(*writes > 0, music != 3) << music;
    }
}

TEST(AudioSongs, mixerCommandsReachTheCardOnTheStereoDevice) {
    SongEngine e;
    // The start program set the voice register to 0x99 (24 dB on this card).
    EXPECT_FLOAT_EQ(e.audio->mixerGains()[0], 1.0f);
    // 24 dB down is 10^(-24/20) = 0.0630957, and the digital gain of 1/3 applies on top, giving
    // about 0.021.
    EXPECT_NEAR(e.audio->mixerGains()[2], 0.0630957f / 3, 1e-6);
    e.audio->mixer(0xFF, kSongOrigin);
    const VornAudio::Gains gains = e.audio->mixerGains();
    // A higher level means a quieter card: 0xFF gives 0.01, which is 40 dB down, and 0x80 below
    // only 4 dB, about 0.63.
    EXPECT_FLOAT_EQ(gains[0], 0.01f);
    EXPECT_FLOAT_EQ(gains[1], 0.01f);
    e.audio->mixer(0x80, kSongOrigin);
    EXPECT_FLOAT_EQ(e.audio->mixerGains()[0], std::pow(10.0f, -4 * 0.05f));
    e.audio->processMixer(false);
    // Without the start program's writes the attenuation is gone and only the base gains remain,
    // including the 1/3 for digital samples.
    EXPECT_EQ(e.audio->mixerGains(), (VornAudio::Gains{1, 1, 1.0f / 3, 1.0f / 3, 1, 1}));

    // With the start program's writes the voice register holds 0x99.
    e.audio->processMixer(true);
    EXPECT_NEAR(e.audio->mixerGains()[2], 0.0630957f / 3, 1e-6);

    // Other devices: the mixer command reaches the drivers only.
    SongEngine mono(2);
    mono.audio->mixer(0xFF, kSongOrigin);
    const VornAudio::Gains monoGains = mono.audio->mixerGains();
    EXPECT_FLOAT_EQ(monoGains[0], 1.0f);
    // 0.281838 is 11 dB down, against 24 dB on the stereo device, and the mixer command has not
    // changed it.
    EXPECT_NEAR(monoGains[2], 0.281838f / 3, 1e-6);
}

// ---------------------------------------------------------------- loose resources

struct LooseFolder {
    test::TempFolder temp;
    void write(const std::string& name, std::size_t size) {
        // Opening the stream empties an existing file, so a second write replaces the first. The
        // temporary stream closes at the end of the statement, before any read.
        std::ofstream(temp.path() / name, std::ios::binary) << std::string(size, 'x');
    }
    std::vector<std::uint8_t> read(const std::string& name) {
        // The folder is admitted anew for each read, after whatever the test has written so far.
        return VornAudio::readProgramResource(*VornAdmittedFolder::admit(temp.path()), name, VornSceneArchive::Intro,
                                              [](const std::string& member, VornSceneArchive archive) {
                                                  // The fallback answers with the archive's number and
                                                  // the length of the name, so {4, 5} shows that both
                                                  // arguments reached it unchanged.
                                                  return std::vector<std::uint8_t>{
                                                      static_cast<std::uint8_t>(archive), static_cast<std::uint8_t>(member.size())};
                                              });
    }
};

TEST(AudioSongs, looseFilesReplaceArchiveMembersWhateverTheirCase) {
    LooseFolder folder;
    EXPECT_EQ(folder.read("inn.m"), (std::vector<std::uint8_t>{4, 5}));  // the fallback's bytes
    folder.write("INN.M", 3);
    // Three bytes can only come from the loose file, since the fallback returns two.
    EXPECT_EQ(folder.read("inn.m").size(), 3u);
    // Needs a file system that tells case apart; elsewhere this would overwrite INN.M and leave a
    // single match.
    folder.write("Inn.m", 3);
    EXPECT_EQ(test::thrownBy([&] { folder.read("inn.m"); }), "Ambiguous loose audio resource: inn.m");
}

TEST(AudioSongs, aFolderNamedLikeAResourceIsAmbiguous) {
    LooseFolder folder;
    std::filesystem::create_directory(folder.temp.path() / "VEROVA");
    // The folder matches the name in spite of its case, and the read is refused instead of falling
    // back to the archive.
    EXPECT_EQ(test::thrownBy([&] { folder.read("verova"); }), "Ambiguous loose audio resource: verova");
}

TEST(AudioSongs, looseFilesAreBoundedToOneMebibyte) {
    LooseFolder folder;
    folder.write("big.m", 1'048'576);
    EXPECT_EQ(folder.read("big.m").size(), 1'048'576u);
    // One byte over 1024 × 1024. It replaces the file above, so the name still has a single match
    // and only the size can be refused.
    folder.write("big.m", 1'048'577);
    EXPECT_EQ(test::thrownBy([&] { folder.read("big.m"); }), "Audio resource exceeds its bound");
}

}  // namespace
}  // namespace kestrin
