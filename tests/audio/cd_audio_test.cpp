// CD speech: the disc of a map, placing track files on their discs, mapping
// cues onto them, and decoding windows compared with what vorbisfile reads
// from the same Ogg Vorbis fixtures (Vorbis is lossy: no expected sample can
// be written out by hand).
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "audio/cd_audio.h"
#include "support/audio/driver_recorder.h"
#include "support/audio/ogg_vorbis.h"
#include "support/data/raw_image.h"
#include "support/host/scoped_env.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;
using test::OggVorbisStream;
using test::thrownAs;
using Pcm = std::vector<std::int16_t>;

}  // namespace

// Readable failures of request comparisons.
void PrintTo(const VornCdRequest& r, std::ostream* out) {
    *out << "{skip " << r.skip << ", duration " << r.duration << ", start ";
    // An unknown start prints as "none", because sector 0 is a valid start and must look different
    // in a failure message.
    if (r.start) {
        *out << *r.start;
    } else {
        *out << "none";
    }
    *out << ", windows [";
    for (const VornCdWindow& w : r.windows) {
        *out << " " << w.file << " " << w.start << "+" << w.frames;
    }
    *out << " ], failure \"" << r.failure << "\"}";
}

namespace {

// u8string() returns char8_t text, which std::string does not accept directly, so the bytes are
// copied over unchanged. The expected failure messages are built with this.
std::string utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// ---- discs -------------------------------------------------------------------

TEST(CdDisc, mapsEveryMapToTheDiscThatHoldsItsSpeech) {
    // For this side the disc does not depend on the map number; the lowest value, one in the
    // middle and the highest 16-bit value all give disc 1.
    EXPECT_EQ(vornCdDisc({VornSide::Hollin, 0}), 1);
    EXPECT_EQ(vornCdDisc({VornSide::Hollin, 128}), 1);
    EXPECT_EQ(vornCdDisc({VornSide::Hollin, 65535}), 1);
    // Pins both neighbours wherever the disc changes, for example 52 on disc 2 and 53 on disc 1.
    // Map 129 is a range of one, with disc 2 on either side. Any change to a range limit in
    // vornCdDisc fails on one of these pairs.
    const std::vector<std::pair<std::uint16_t, int>> umbrane = {
        {0, 2},   {52, 2},  {53, 1},  {56, 1},  {57, 2},  {72, 2},  {73, 1},  {77, 1},  {78, 2},   {82, 2},
        {83, 1},  {88, 1},  {89, 2},  {124, 2}, {125, 1}, {127, 1}, {128, 2}, {129, 1}, {130, 2}, {65535, 2},
    };
    for (const auto& [map, disc] : umbrane) {
        EXPECT_EQ(vornCdDisc({VornSide::Umbrane, map}), disc) << map;
    }
}

// ---- inspection --------------------------------------------------------------

struct Folder {
    test::TempFolder temp;

    // Without a second argument this overload writes the default stream; a plain number as second
    // argument selects the overload below, which sets the length in frames.
    fs::path audio(const std::string& name, OggVorbisStream stream = {}) const {
        return test::writeOggVorbis(temp.path() / name, stream);
    }
    fs::path audio(const std::string& name, std::uint64_t frames) const {
        OggVorbisStream stream;
        stream.frames = frames;
        return audio(name, stream);
    }
    // Writes the bytes exactly as given, which is how the tests make junk, empty, chained and
    // damaged files.
    fs::path raw(const std::string& name, const std::string& bytes) const {
        test::writeFileBytes(temp.path() / name, bytes);
        return temp.path() / name;
    }
    // Takes a count of sectors, not bytes: the payload is sized to fill that many sectors, and
    // rawMode1Track turns it into raw sectors of 2,352 bytes.
    fs::path data(const std::string& name, std::size_t sectors) const {
        return raw(name, test::rawMode1Track(std::string(sectors * test::kUserData, 'd')));
    }
};

// The index is the length of the pregap in sectors, and the problem text stands for a failure
// found before the file is looked at.
VornCdTrack track(std::uint32_t disc, std::uint32_t number, bool audio, fs::path file, std::uint64_t index = 0,
                  std::string problem = {}) {
    return VornCdTrack{disc, number, audio, std::move(file), index, std::move(problem)};
}

// The extent expected of a track that passed inspection: the track's own fields are carried over,
// the start is known and the failure is empty.
VornCdExtent placed(const VornCdTrack& t, std::uint64_t start, std::uint64_t sectors, std::uint64_t frames) {
    return VornCdExtent{t.disc, t.track, t.audio, t.file, t.start, t.problem, start, true, sectors, frames, {}};
}

// A track starts where the previous one on its disc ends, plus its own index. Track 2 of disc 1
// starts at 10 + 1 = 11 and takes 2 sectors, so track 3 starts at 13. One sector holds 588 frames,
// so 44,100 frames are exactly 75 sectors.
TEST(CdTracks, placeEachFileBehindItsPregapOnItsOwnDisc) {
    const Folder f;
    OggVorbisStream first;
    first.frames = 300;
    OggVorbisStream second;
    second.frames = 288;
    // Links of an Ogg chain need different serial numbers. The lengths 300 and 288 add up to one
    // sector of 588 frames, so a count of the first link alone would show in the frame total.
    second.serial = 2;
    const std::vector<VornCdTrack> tracks = {
        track(1, 1, false, f.data("d1t1.bin", 10)),
        track(1, 2, true, f.audio("d1t2.ogg", 1000), 1),
        track(1, 3, true, f.audio("d1t3.ogg", 44100)),
        track(2, 1, false, f.data("d2t1.bin", 4)),
        track(2, 2, true, f.raw("d2t2.ogg", test::oggVorbisChain({first, second})), 0),
    };
    // Checks the fixture itself, since the expected 10 sectors rest on the file being made of
    // whole raw sectors.
    ASSERT_EQ(fs::file_size(tracks[0].file), 10u * 2352);
    const std::vector<VornCdExtent> expected = {
        placed(tracks[0], 0, 10, 0),
        placed(tracks[1], 11, 2, 1000),  // 1,000 frames round up to 2 sectors
        placed(tracks[2], 13, 75, 44100),
        placed(tracks[3], 0, 4, 0),  // a new disc starts at sector 0
        placed(tracks[4], 4, 1, 588),  // both links of the chain count
    };
    EXPECT_EQ(inspectVornCdTracks(tracks), expected);
}

// One way for a track to fail. The expected text is a function of the path because the folder is
// not known before the case runs.
struct TrackFailure {
    const char* name;
    std::function<VornCdTrack(const Folder&)> make;
    std::function<std::string(const fs::path&)> failure;
};

std::string withPath(const std::string& prefix, const fs::path& file) { return prefix + utf8(file); }

// Each case puts one bad track between a good data track and a good audio track on disc 1, with
// another good track on disc 2. The damage has to stay on disc 1 and start at the bad track.
TEST(CdTracks, aFailedTrackKeepsItsReasonAndUnplacesTheRestOfItsDisc) {
    const auto fixed = [](const char* text) { return [text](const fs::path&) { return std::string(text); }; };
    const auto prefixed = [](const char* prefix) {
        return [prefix](const fs::path& file) { return withPath(prefix, file); };
    };
    const auto stream = [](int channels, long rate) {
        OggVorbisStream s;
        s.channels = channels;
        s.rate = rate;
        return s;
    };
    // The first case has a good file, so its text can come only from the track. The last two show
    // that the index must be below the sector count: index 2 fails for a file of 2 sectors, and
    // index 0 fails for an empty one.
    const TrackFailure cases[] = {
        {"trackText", [](const Folder& f) { return track(1, 2, true, f.audio("t.ogg"), 0, "Missing CD track"); },
         fixed("Missing CD track")},
        {"missingAudio", [](const Folder& f) { return track(1, 2, true, f.temp.path() / "absent.ogg"); },
         prefixed("Missing CD audio: ")},
        {"notVorbis", [](const Folder& f) { return track(1, 2, true, f.raw("t.ogg", std::string(5000, 'x'))); },
         prefixed("Undecodable CD audio: ")},
        {"emptyFile", [](const Folder& f) { return track(1, 2, true, f.raw("t.ogg", "")); },
         prefixed("Undecodable CD audio: ")},
        {"mono", [=](const Folder& f) { return track(1, 2, true, f.audio("t.ogg", stream(1, 44100))); },
         prefixed("CD audio must be stereo 44100 Hz: ")},
        {"48kHz", [=](const Folder& f) { return track(1, 2, true, f.audio("t.ogg", stream(2, 48000))); },
         prefixed("CD audio must be stereo 44100 Hz: ")},
        {"chainWithAMonoLink",
         [=](const Folder& f) {
             // The first link is a valid stereo stream, so a format check that stops there would
             // accept this file.
             OggVorbisStream mono = stream(1, 44100);
             mono.serial = 9;
             return track(1, 2, true, f.raw("t.ogg", test::oggVorbisChain({OggVorbisStream{}, mono})));
         },
         prefixed("CD audio must be stereo 44100 Hz: ")},
        {"noFrames", [](const Folder& f) { return track(1, 2, true, f.audio("t.ogg", 0)); },
         prefixed("Empty CD audio: ")},
        {"dataNotWholeSectors", [](const Folder& f) { return track(1, 2, false, f.raw("t.bin", std::string(2353, 0))); },
         fixed("Invalid CD data track extent")},
        {"missingData", [](const Folder& f) { return track(1, 2, false, f.temp.path() / "absent.bin"); },
         fixed("Invalid CD data track extent")},
        {"indexPastTheFile", [](const Folder& f) { return track(1, 2, true, f.audio("t.ogg", 1000), 2); },
         fixed("CD index outside file")},
        {"emptyDataTrack", [](const Folder& f) { return track(1, 2, false, f.raw("t.bin", "")); },
         fixed("CD index outside file")},
    };
    for (const TrackFailure& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, as the cases reuse the same file names.
        const Folder f;
        const VornCdTrack bad = c.make(f);
        const std::vector<VornCdExtent> extents = inspectVornCdTracks({
            track(1, 1, false, f.data("d1t1.bin", 10)),
            bad,
            track(1, 3, true, f.audio("d1t3.ogg", 588)),
            track(2, 1, true, f.audio("d2t1.ogg", 588)),
        });
        ASSERT_EQ(extents.size(), 4u);
        EXPECT_EQ(extents[1].failure, c.failure(bad.file));
        EXPECT_TRUE(extents[1].startKnown);
        EXPECT_EQ(extents[1].start, 10u);  // the pregap is not added
        // Track 3 is fine in itself but follows a track of unknown length, so it has no place on
        // the disc. Its own failure stays empty, which lets the mapping report the two situations
        // differently.
        EXPECT_FALSE(extents[2].startKnown);
        EXPECT_EQ(extents[2].failure, "");
        EXPECT_EQ(extents[2].sectors, 1u);  // inspected all the same
        // Disc 2 is placed from sector 0 as usual: a failure does not carry over to the next disc.
        EXPECT_EQ(extents[3], placed(track(2, 1, true, f.temp.path() / "d2t1.ogg"), 0, 1, 588));
    }
}

// ---- mapping -------------------------------------------------------------------

// Disc 1: a data track of 10 sectors; track 2 (200 sectors) after a pregap of
// 20, so at 30; track 3 (300 sectors) after a pregap of 10, at 240. Disc 2:
// data (5 sectors), then track 2 at 7.
std::vector<VornCdExtent> layout() {
    // Builds extents by hand with made-up file names; the mapping works on the extents alone, so
    // no such files have to exist. Audio tracks get 588 frames per sector and data tracks none.
    const auto e = [](std::uint32_t disc, std::uint32_t number, bool audio, const char* file, std::uint64_t index,
                      std::uint64_t start, std::uint64_t sectors) {
        return VornCdExtent{disc, number, audio, file, index, {}, start, true, sectors, audio ? sectors * 588 : 0, {}};
    };
    return {
        e(1, 1, false, "d1t1.bin", 0, 0, 10), e(1, 2, true, "d1t2.ogg", 20, 30, 200),
        e(1, 3, true, "d1t3.ogg", 10, 240, 300), e(2, 1, false, "d2t1.bin", 0, 0, 5),
        e(2, 2, true, "d2t2.ogg", 2, 7, 100),
    };
}

// A request that is not skipped. With the defaults it is a wait of the given nanoseconds, with no
// known start and nothing to decode.
VornCdRequest request(std::uint64_t duration, std::optional<std::uint64_t> start = {},
                      std::vector<VornCdWindow> windows = {}, std::string failure = {}) {
    return VornCdRequest{false, duration, start, std::move(windows), std::move(failure)};
}

// Silence; the absolute start stays when it was known.
VornCdRequest skipped(std::optional<std::uint64_t> start = {}) { return VornCdRequest{true, 0, start, {}, {}}; }

// The change edits a fresh copy of the layout before the mapping, so a case can break one track
// without touching the others.
struct CueCase {
    const char* name;
    unsigned disc;
    VornEventCdSpeech cue;
    VornCdRequest expected;
    std::function<void(std::vector<VornCdExtent>&)> change = {};
};

// Cue times are decimal digits, minutes, seconds and sectors in pairs: 265 is 2 * 75 + 65 = 215
// sectors and 10000 is one minute, 4,500 sectors. Playback starts 25 sectors before the cue's
// start, so the length is end - start + 25. For 10 to 50 that is 65 sectors, or 65/75 s, which
// rounds up to 866,666,667 ns.
TEST(CdCue, mapsCuesOntoTheDiscsFiles) {
    // Sets the text of the first extent. With it, a track 2 cue at 24 is one sector short of the
    // 25 sectors of lead and is skipped, while a cue at 25 just reaches zero and reports the
    // missing track.
    const auto noAudio = [](std::vector<VornCdExtent>& x) { x[0].text = "Missing CD cue sheet"; };
    // For cue {2, 265, 450}, the start is 30 + 215 - 25 = 220 and the length 350 - 215 + 25 = 160
    // sectors. Track 2 ends at 230, so 10 sectors come from its file and 150 are left over. If the
    // next file fails, the first window is kept next to the failure; if it is data or on another
    // disc, the cue just ends early and the duration stays the full 160 sectors.
    const CueCase cases[] = {
        {"noCue", 1, {0, 0, 0}, request(0)},
        // 10 to 50: 65 sectors from 25 before the start, 38,220 frames; the
        // first 15 sectors lie in the pregap.
        {"tenToFifty", 1, {2, 10, 50}, request(866666667, 15, {{"d1t2.ogg", 0, 38220 - 15 * 588}})},
        {"allInThePregap", 1, {2, 10, 0}, request(200000000, 15)},
        {"endsAtStartLess25", 1, {2, 100, 50}, request(0)},
        {"insideTheFile", 1, {2, 200, 240}, request(866666667, 155, {{"d1t2.ogg", 125 * 588, 38220}})},
        // 10 sectors of track 2 are left; 149 more sectors (1.99 s) are dropped...
        {"shortTailDropped", 1, {2, 265, 449}, request(2120000000, 220, {{"d1t2.ogg", 190 * 588, 5880}})},
        // ...150 (2 s) continue at the start of track 3's file, past its pregap.
        {"tailContinues", 1, {2, 265, 450},
         request(2133333334, 220, {{"d1t2.ogg", 190 * 588, 5880}, {"d1t3.ogg", 0, 88200}})},
        {"beforeTheDisc", 2, {2, 10, 50}, skipped()},
        {"inADataTrack", 2, {2, 20, 50}, skipped(2)},
        {"pastTheDisc", 2, {2, 20000, 20050}, skipped(8982)},
        {"noSuchTrack", 1, {7, 100, 150}, request(1000000000, {}, {}, "no installed audio track")},
        {"earlyTrack2WithoutAudio", 1, {2, 24, 50}, skipped(), noAudio},
        {"track2WithoutAudio", 1, {2, 25, 50}, request(666666667, {}, {}, "no installed audio track"), noAudio},
        {"emptyDisc", 3, {2, 0, 0}, skipped()},
        {"trackAfterAFailure", 1, {3, 100, 150},
         request(1000000000, {}, {}, "CD absolute address unavailable after missing track"),
         [](std::vector<VornCdExtent>& x) {
             // Reproduces what inspection leaves behind: the failed track has a reason, the one
             // after it merely an unknown start.
             x[1].failure = "Missing CD audio: d1t2.ogg";
             x[2].startKnown = false;
         }},
        {"failureOnTheWay", 1, {2, 10000, 10100}, request(1333333334, 4505, {}, "CD index outside file"),
         [](std::vector<VornCdExtent>& x) { x[2].failure = "CD index outside file"; }},
        {"unplacedOnTheWay", 1, {2, 10000, 10100}, request(1333333334, 4505, {}, "CD absolute extent unavailable"),
         [](std::vector<VornCdExtent>& x) { x[2].startKnown = false; }},
        {"failedNextFile", 1, {2, 265, 450},
         request(2133333334, 220, {{"d1t2.ogg", 190 * 588, 5880}}, "Undecodable CD audio: d1t3.ogg"),
         [](std::vector<VornCdExtent>& x) { x[2].failure = "Undecodable CD audio: d1t3.ogg"; }},
        {"emptyNextFile", 1, {2, 265, 450},
         request(2133333334, 220, {{"d1t2.ogg", 190 * 588, 5880}}, "CD request begins outside audio file"),
         [](std::vector<VornCdExtent>& x) { x[2].sectors = 0; }},
        {"nextFileIsData", 1, {2, 265, 450}, request(2133333334, 220, {{"d1t2.ogg", 190 * 588, 5880}}),
         [](std::vector<VornCdExtent>& x) { x[2].audio = false; }},
        {"nextFileOnTheOtherDisc", 1, {2, 265, 450}, request(2133333334, 220, {{"d1t2.ogg", 190 * 588, 5880}}),
         [](std::vector<VornCdExtent>& x) { x.erase(x.begin() + 2); }},
    };
    // Compares the whole request, so a case also fixes the parts it does not mention, such as an
    // empty failure.
    for (const CueCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<VornCdExtent> extents = layout();
        if (c.change) {
            c.change(extents);
        }
        EXPECT_EQ(mapVornCdCue(extents, c.disc, c.cue), c.expected);
    }
}

// The lead of 25 sectors is what allows an end slightly before the start: 100 to 50 gives 50 - 75
// + 25 = 0 and is accepted, 100 to 49 gives -1 and is refused. The track limit applies even when
// both times are 0.
TEST(CdCue, refusesTracksAbove99AndEndsBeforeTheirStart) {
    const auto refusal = [](VornEventCdSpeech cue) {
        return thrownAs<std::invalid_argument>([cue] { mapVornCdCue(layout(), 1, cue); });
    };
    EXPECT_EQ(refusal({100, 100, 150}), "Unsupported CD speech span");
    EXPECT_EQ(refusal({2, 100, 49}), "Unsupported CD speech span");  // 26 sectors before the start
    EXPECT_EQ(refusal({255, 0, 0}), "Unsupported CD speech span");
    EXPECT_NO_THROW(mapVornCdCue(layout(), 1, {99, 100, 50}));
    // Decimal parts are not range-checked: 99 seconds and 99 sectors count as such.
    EXPECT_EQ(mapVornCdCue(layout(), 1, {7, 0, 9999}).duration, ((99 * 75 + 99 + 25) * 1000000000ULL + 74) / 75);
}

// ---- decoding ----------------------------------------------------------------

std::string decodeFailure(const VornCdRequest& r) {
    return thrownAs<std::runtime_error>([&] { decodeVornCdCue(r); });
}

Pcm concat(Pcm a, const Pcm& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The request's duration is 0 and yet 1,710 frames come out: the decoder goes by the windows
// alone. The third window returns to the start of the first file, so windows need not run forward
// or use a file once.
TEST(CdDecode, decodesWindowsInOrderAsVorbisfileReadsThem) {
    const Folder f;
    const fs::path one = f.audio("one.ogg", 5000);
    OggVorbisStream first;
    first.frames = 3000;
    OggVorbisStream second;
    second.frames = 2000;
    second.serial = 7;
    second.pitch = 660;
    // The window from 2,500 for 1,000 frames crosses the link boundary at 3,000, and the second
    // link's own pitch makes a wrong link visible in the samples.
    const fs::path chain = f.raw("chain.ogg", test::oggVorbisChain({first, second}));
    const VornCdRequest r = request(0, {}, {{one, 300, 700}, {chain, 2500, 1000}, {one, 0, 10}});
    const Pcm decoded = decodeVornCdCue(r);
    const Pcm expected = concat(concat(test::vorbisFrames(one, 300, 700), test::vorbisFrames(chain, 2500, 1000)),
                                test::vorbisFrames(one, 0, 10));
    ASSERT_EQ(decoded.size(), 2u * 1710);
    EXPECT_EQ(decoded, expected);
    // Guards the comparison above, which would also hold if both sides were silent.
    EXPECT_NE(decoded[2 * 100], 0);
    EXPECT_TRUE(decodeVornCdCue(request(5)).empty());  // nothing to decode
}

// Track lengths are whole sectors, so a window may ask for frames the file does not have. From
// frame 900, 276 frames end at 1,176: 100 are decoded and 176 are zeros. A window ending at 1,177
// is refused.
TEST(CdDecode, framesUpToTheRoundedSectorAreSilentAndBeyondItRefused) {
    const Folder f;
    const fs::path file = f.audio("short.ogg", 1000);  // 2 sectors: 1,176 frames
    EXPECT_EQ(decodeVornCdCue(request(0, {}, {{file, 1000, 176}})), Pcm(2 * 176, 0));
    EXPECT_EQ(decodeVornCdCue(request(0, {}, {{file, 900, 276}})),
              concat(test::vorbisFrames(file, 900, 100), Pcm(2 * 176, 0)));
    EXPECT_EQ(decodeFailure(request(0, {}, {{file, 1000, 177}})), "CD cue window exceeds rounded EOF");
    // Even a window of no frames must start before the rounded end.
    EXPECT_EQ(decodeFailure(request(0, {}, {{file, 1176, 0}})), "CD cue window exceeds rounded EOF");
}

TEST(CdDecode, decodesUpTo420SecondsAndRefusesOneFrameMore) {
    const Folder f;
    OggVorbisStream tenSeconds;
    tenSeconds.frames = 441000;
    const fs::path file = f.audio("long.ogg", tenSeconds);
    // 42 windows of ten seconds make exactly 420 seconds, or 18,522,000 frames, while the file
    // itself stays small.
    std::vector<VornCdWindow> windows(42, VornCdWindow{file, 0, 441000});
    const Pcm decoded = decodeVornCdCue(request(0, {}, windows));
    ASSERT_EQ(decoded.size(), 2u * 18522000);
    const Pcm head = test::vorbisFrames(file, 0, 1000);
    // Looks at the start of the last window, which must again be the start of the file, and
    // compares 1,000 frames as a sample.
    EXPECT_TRUE(std::equal(head.begin(), head.end(), decoded.end() - 2 * 441000));
    windows.push_back(VornCdWindow{file, 0, 1});
    // The sum of both windows would wrap round to 1 in 64 bits and seem short. The first one also
    // runs far past the end of the file, so the expected message shows that the length limit is
    // checked before the file's end.
    EXPECT_EQ(decodeFailure(request(0, {}, windows)), "CD cue exceeds operand duration bound");
    EXPECT_EQ(decodeFailure(request(0, {}, {{file, 0, UINT64_MAX}, {file, 0, 2}})),
              "CD cue exceeds operand duration bound");
}

TEST(CdDecode, reportsTheRequestsFailureAndEveryDecoderFailure) {
    const Folder f;
    EXPECT_EQ(decodeFailure(request(0, {}, {}, "no installed audio track")), "no installed audio track");
    const fs::path absent = f.temp.path() / "absent.ogg";
    EXPECT_EQ(decodeFailure(request(0, {}, {{absent, 0, 1}})), withPath("Missing CD audio: ", absent));
    const fs::path junk = f.raw("junk.ogg", std::string(3000, 'j'));
    EXPECT_EQ(decodeFailure(request(0, {}, {{junk, 0, 1}})), withPath("Undecodable CD audio: ", junk));
    OggVorbisStream wide;
    wide.rate = 48000;
    const fs::path other = f.audio("48k.ogg", wide);
    EXPECT_EQ(decodeFailure(request(0, {}, {{other, 0, 1}})), withPath("CD audio must be stereo 44100 Hz: ", other));
    // Ten seconds whose middle pages are damaged: the reader meets a hole.
    OggVorbisStream tenSeconds;
    // The stream has to be long enough for the overwritten tenth in the middle to hit audio data
    // and not the headers at the front.
    tenSeconds.frames = 441000;
    std::string damaged = tenSeconds.bytes();
    std::fill(damaged.begin() + static_cast<std::ptrdiff_t>(damaged.size() * 45 / 100),
              damaged.begin() + static_cast<std::ptrdiff_t>(damaged.size() * 55 / 100), 'U');
    const fs::path holed = f.raw("holed.ogg", damaged);
    // The window of 400,000 out of 441,000 frames spans the damage. The gap must be an error,
    // unlike the silence allowed between the real and the rounded end of a file.
    EXPECT_EQ(decodeFailure(request(0, {}, {{holed, 0, 400000}})), withPath("Truncated or corrupt CD cue: ", holed));
}

// Joins the three steps with real files, so the extents come from inspection and not from a table
// written by hand.
TEST(CdDecode, aCueFromInspectionToSamplesRunsOnIntoTheNextTrack) {
    const Folder f;
    const std::vector<VornCdTrack> tracks = {
        track(1, 1, false, f.data("d1t1.bin", 2)),
        track(1, 2, true, f.audio("d1t2.ogg", 75 * 588), 10),  // at 12 for 75 sectors
        track(1, 3, true, f.audio("d1t3.ogg", 200 * 588), 5),  // at 92
    };
    // Track 2 starts at 2 + 10 = 12 and ends at 87; with its pregap of 5, track 3 starts at 92.
    const std::vector<VornCdExtent> extents = inspectVornCdTracks(tracks);
    // Starts 60 sectors into track 2 (85 in the cue's time), lasts 185 sectors.
    const VornCdRequest r = mapVornCdCue(extents, 1, {2, 110, 320});
    ASSERT_EQ(r.failure, "");
    // The cue starts at 85 - 25 = 60 sectors into track 2, so 15 of its 75 sectors remain. The
    // other 170 are more than the 150 needed to go on into track 3, where they start at frame 0 of
    // the file.
    const std::vector<VornCdWindow> windows = {{tracks[1].file, 60 * 588, 15 * 588}, {tracks[2].file, 0, 170 * 588}};
    EXPECT_EQ(r.windows, windows);
    EXPECT_EQ(r.start, 72u);
    EXPECT_EQ(decodeVornCdCue(r),
              concat(test::vorbisFrames(tracks[1].file, 60 * 588, 15 * 588), test::vorbisFrames(tracks[2].file, 0, 170 * 588)));
}

}  // namespace
}  // namespace kestrin
