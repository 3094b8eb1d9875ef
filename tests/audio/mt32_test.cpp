// MT-32 ROM identification and ROM sets over synthetic ROM files, the
// identification report, the behaviour of the output while no emulator can be
// opened, and opening, queueing and rendering through a test synthesiser.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "audio/mt32.h"
#include "support/audio/driver_recorder.h"
#include "support/audio/mt32_roms.h"
#include "support/audio/mt32_synth.h"
#include "support/host/scoped_env.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;
using test::thrownAs;
using test::Mt32Part;
using test::Mt32RomFixture;

// Reports and notices are compared as whole strings, so any change of wording in the code under
// test has to be repeated here.
const char* const kControlOk = "identified (MT-32 control 1.07)";
const char* const kPcmOk = "identified (MT-32 PCM)";
const char* const kWrong = "wrong or incomplete";
const char* const kMissing = "missing";
const char* const kNoEmulator = "No MT-32 emulator here: the music stays silent.";
// Expected when the synthesiser itself declines to open, which is distinct from the notices for an
// incomplete set and for an unsuitable queue.
const char* const kRomsRefused = "MT-32 ROMs refused: the music stays silent.";

// One folder's contents and what must come of them: the files are written in the listed order,
// control and pcm are the exact report texts, and usable says whether the set as a whole may be
// opened.
struct RomCase {
    const char* name;
    std::vector<Mt32Part> files;
    const char* control;
    const char* pcm;
    bool usable;
};

class Mt32RomSets : public ::testing::TestWithParam<RomCase> {};

// Each case is looked at three ways: the identification report of the folder, the output on this
// host, and the output behind a test synthesiser. The last two get the list of paths rather than
// the folder, so both routes to a ROM set are covered.
TEST_P(Mt32RomSets, identifiesAndBuildsTheSet) {
    const RomCase& c = GetParam();
    test::PlayerEnvironment env;
    const Mt32RomFixture roms;
    const fs::path folder = env.root() / "roms";
    // Needed by the case that writes no file: without it that case would run on an absent folder
    // instead of an empty one.
    fs::create_directories(folder);
    std::vector<fs::path> candidates;
    int n = 0;
    for (Mt32Part part : c.files) {
        // Names say nothing: identification goes by size and contents only.
        candidates.push_back(folder / ("rom" + std::to_string(n++) + ".bin"));
        roms.write(candidates.back(), part);
    }

    // The synthetic catalogue must be passed along, since the made-up ROM contents would match
    // nothing in the real one.
    const VornMt32::Identification report = VornMt32::identify(folder, roms.catalogue());
    EXPECT_EQ(report.folder, folder);
    EXPECT_EQ(report.control, c.control);
    EXPECT_EQ(report.pcm, c.pcm);

    // This host has no emulator: whatever the ROMs, the music is silent and
    // the notice names no ROM file and no folder.
    const VornMt32 output(candidates, roms.catalogue());
    // Expected even where c.usable is true, so usability has to be asked of the ROM set itself
    // further down.
    EXPECT_FALSE(output.available());
    EXPECT_EQ(output.notice(), kNoEmulator);
    EXPECT_EQ(vornMt32RomSet(candidates, roms.catalogue()).usable(), c.usable);

    // Behind an emulator that opens, an unusable set is refused first.
    test::Mt32Rig rig(env.root() / "rig");
    // Same candidates and catalogue with a synthesiser added, so here the ROM set alone decides
    // between an open output with an empty notice and a refusal.
    const VornMt32 emulated(candidates, roms.catalogue(), rig.synth());
    EXPECT_EQ(emulated.available(), c.usable);
    EXPECT_EQ(emulated.notice(), c.usable ? "" : "MT-32 ROMs incomplete: the music stays silent.");
}

// Halves count as a whole once both are there, in any order and with other files between them. A
// part that cannot be completed is "wrong or incomplete" as soon as the folder holds some ROM
// file, as with the control ROM in pcmOnly; "missing" is expected just for the empty folder. The
// case names become test names, which googletest wants unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, Mt32RomSets,
    ::testing::Values(
        RomCase{"wholes", {Mt32Part::Control, Mt32Part::Pcm}, kControlOk, kPcmOk, true},
        RomCase{"controlHalvesAndWholePcm", {Mt32Part::ControlOdd, Mt32Part::Pcm, Mt32Part::ControlEven}, kControlOk,
                kPcmOk, true},
        RomCase{"allHalves", {Mt32Part::PcmHigh, Mt32Part::ControlEven, Mt32Part::PcmLow, Mt32Part::ControlOdd},
                kControlOk, kPcmOk, true},
        RomCase{"oneControlHalf", {Mt32Part::ControlEven, Mt32Part::Pcm}, kWrong, kPcmOk, false},
        RomCase{"pcmOnly", {Mt32Part::PcmLow, Mt32Part::PcmHigh}, kWrong, kPcmOk, false},
        RomCase{"controlOnly", {Mt32Part::Control}, kControlOk, kWrong, false},
        RomCase{"nothing", {}, kMissing, kMissing, false}),
    [](const ::testing::TestParamInfo<RomCase>& info) { return std::string(info.param.name); });

TEST(Mt32Roms, unknownContentsAndOtherSizesAreNotRoms) {
    test::PlayerEnvironment env;
    const Mt32RomFixture roms;
    const fs::path folder = env.root() / "roms";
    // Right size, wrong bytes: a different control ROM version.
    std::vector<std::uint8_t> other = roms.bytes(Mt32Part::Control);
    // Flipping one bit keeps the size, so nothing but the check of the contents can turn this file
    // down.
    other[5] ^= 1;
    test::writeFileBytes(folder / "ctrl_1_04.rom", std::string(other.begin(), other.end()));
    roms.write(folder / "pcm.rom", Mt32Part::Pcm);
    // The control image with one byte more is never even read.
    std::vector<std::uint8_t> longer = roms.bytes(Mt32Part::Control);
    longer.push_back(0);
    test::writeFileBytes(folder / "ctrl_mt32_1_07.rom", std::string(longer.begin(), longer.end()));
    fs::create_directories(folder / "sub");
    roms.write(folder / "sub" / "ctrl.rom", Mt32Part::Control);  // not directly in the folder

    const VornMt32::Identification report = VornMt32::identify(folder, roms.catalogue());
    // Three files sit directly in the folder and none is a valid control ROM, hence "wrong" and
    // not "missing". The PCM result beside it shows that bad control files do not spoil the other
    // part.
    EXPECT_EQ(report.control, kWrong);
    EXPECT_EQ(report.pcm, kPcmOk);
}

// An absent folder is an ordinary state and gets a report, while a path that exists but is no
// folder raises an error the caller has to handle.
TEST(Mt32Roms, absentFolderIsMissingAndAFileInsteadOfAFolderThrows) {
    test::PlayerEnvironment env;
    const VornMt32::Identification absent = VornMt32::identify(env.root() / "nowhere", Mt32RomFixture{}.catalogue());
    EXPECT_EQ(absent.control, kMissing);
    EXPECT_EQ(absent.pcm, kMissing);

    test::writeFileBytes(env.root() / "file", "x");
    EXPECT_THROW(VornMt32::identify(env.root() / "file"), std::filesystem::filesystem_error);
}

TEST(Mt32Roms, emptyFolderMeansThePlayerRomFolder) {
    test::PlayerEnvironment env;
    const Mt32RomFixture roms;
    roms.write(env.data() / "Kestrin" / "roms" / "a", Mt32Part::Control);
    roms.write(env.data() / "Kestrin" / "roms" / "b", Mt32Part::Pcm);
    const VornMt32::Identification report = VornMt32::identify(fs::path(), roms.catalogue());
    // The report carries the folder that was really searched, not the empty path that was passed
    // in.
    EXPECT_EQ(report.folder, env.data() / "Kestrin" / "roms");
    EXPECT_EQ(report.control, kControlOk);
    EXPECT_EQ(report.pcm, kPcmOk);
}

TEST(Mt32Roms, theRealCatalogueRefusesLookalikes) {
    // Right sizes, made-up contents: nothing is identified.
    for (std::size_t size : {32768u, 65536u, 262144u, 524288u}) {
        // A null result means no catalogue entry matched. The zero-filled buffers have sizes the
        // catalogue knows, so the size check lets them through and the contents must settle it.
        EXPECT_EQ(vornIdentifyMt32Rom(std::vector<std::uint8_t>(size, 0), vornMt32Catalogue()), nullptr) << size;
    }
    // A set folds ROMs of equal size together, so this pins which sizes occur and not how many
    // entries there are. A new size in the catalogue fails here and belongs in the loop above too.
    std::set<std::uint64_t> sizes;
    for (const VornMt32Rom& rom : vornMt32Catalogue()) {
        sizes.insert(rom.size);
        // A SHA-1 is 160 bits, which makes 40 hexadecimal digits; a mistyped digest of another
        // length would match no ROM.
        EXPECT_EQ(rom.sha1.size(), 40u) << rom.shortName;
    }
    EXPECT_EQ(sizes, (std::set<std::uint64_t>{32768, 65536, 262144, 524288}));
}

TEST(Mt32Output, unavailableOutputIsSilentAndAlwaysHasRoom) {
    test::PlayerEnvironment env;
    VornMt32 output(env.root());
    EXPECT_FALSE(output.available());
    // Filled with 123 so that samples left untouched would show: render must write the silence
    // itself. 32 stereo frames are 64 samples.
    std::vector<std::int16_t> samples(64, 123);
    output.render(samples.data(), 32);
    EXPECT_EQ(samples, std::vector<std::int16_t>(64, 0));
    struct Message {
        std::uint64_t time;
        std::uint8_t bytes[4];
        std::uint64_t size;
    };
    // This message type has a fixed array where the one further down has a vector: send accepts
    // any type with suitable time, bytes and size members.
    output.send(Message{0, {0x90, 60, 100, 0}, 3});
    // Both amounts are beyond what an open output grants (4,095 messages and 32,768 SysEx bytes),
    // yet the answer is yes, so callers that wait for room do not wait on an output that plays
    // nothing.
    EXPECT_TRUE(output.hasHeadroom(5000, 100000));
}

TEST(Mt32Output, timestampsCountTheSynthesiserClock) {
    // Times come in nanoseconds and the clock runs at 32,000 a second, so one unit is 31,250 ns.
    // Fractions are dropped: 31,249 ns still gives 0, and 2.5 s gives 80,000.
    EXPECT_EQ(VornMt32::timestamp(1000000000ULL), 32000u);
    EXPECT_EQ(VornMt32::timestamp(31250), 1u);
    EXPECT_EQ(VornMt32::timestamp(31249), 0u);
    EXPECT_EQ(VornMt32::timestamp(2500000000ULL), 80000u);
}


// ---- through a test synthesiser ------------------------------------------------

struct Message {
    std::uint64_t time = 0;
    std::vector<std::uint8_t> bytes;
    // Kept apart from bytes.size() because send expects a size member; midi() below fills it in.
    std::uint64_t size = 0;
};

Message midi(std::uint64_t time, std::vector<std::uint8_t> bytes) {
    // Read before the vector is moved from: in the braced list the move comes ahead of the size,
    // which would then be taken from an emptied vector.
    const std::uint64_t size = bytes.size();
    return Message{time, std::move(bytes), size};
}

// Member order matters: the rig is built inside the environment's folder, and the output, declared
// last, is destroyed before the rig and the environment it was made from.
struct Opened {
    test::PlayerEnvironment env;
    test::Mt32Rig rig{env.root() / "roms"};
    std::unique_ptr<VornMt32> output;

    Opened() = default;
    // Separate from construction so that a test can first change rig.state, for instance the queue
    // size it grants, and then open.
    void open() { output = rig.make(rig.folder); }
    const test::TestMt32Synth::State& synth() const { return *rig.state; }
};

TEST(Mt32Output, opensAUsableSetWithTheSettingsAndAFullSizeQueue) {
    Opened o;
    o.open();
    EXPECT_TRUE(o.output->available());
    EXPECT_EQ(o.output->notice(), "");
    EXPECT_TRUE(o.synth().opened);
    // Must stop the test on failure, as the next line dereferences the optional.
    ASSERT_TRUE(o.synth().settings.has_value());
    const VornMt32Synth::Settings& settings = *o.synth().settings;
    // Twice the 32,768 bytes that hasHeadroom lets be queued in the tests below.
    EXPECT_EQ(settings.sysexStorage, 65536u);
    EXPECT_TRUE(settings.immediateMidiDelay && settings.niceDacInput && settings.niceAmpRamp && settings.nicePanning &&
                settings.nicePartialMixing && settings.signed16Renderer && settings.accurateAnalogOutput);
}

// Each of the three outputs has one thing changed before opening. A queue of the wrong size and a
// synthesiser that will not open give different notices, and all three end up unavailable.
TEST(Mt32Output, refusesAnyOtherQueueSizeBeforeOrAfterOpening) {
    const char* const incompatible = "MT-32 queue too small: the music stays silent.";
    Opened granted;
    // More than the 4,095 messages the headroom tests queue, and refused all the same: a larger
    // queue than expected is no better than a smaller one.
    granted.rig.state->grantedQueueSize = 8192;
    granted.open();
    EXPECT_FALSE(granted.output->available());
    EXPECT_EQ(granted.output->notice(), incompatible);
    EXPECT_FALSE(granted.synth().opened);  // closed before configuring

    Opened capacity;
    // The granted size is left as it was here; just the capacity of the synthesiser differs.
    capacity.rig.state->capacity = 2048;
    capacity.open();
    EXPECT_FALSE(capacity.output->available());
    EXPECT_EQ(capacity.output->notice(), incompatible);

    Opened refused;
    refused.rig.state->opens = false;
    refused.open();
    EXPECT_FALSE(refused.output->available());
    EXPECT_EQ(refused.output->notice(), kRomsRefused);
}

TEST(Mt32Output, sendsStampedMessagesAndCountsWhatTheQueueHolds) {
    Opened o;
    o.open();
    // Ten bytes from 0xF0 to 0xF7 at time 0. With the two messages after it, stamped 1 and 32,000,
    // the queue holds three entries that fall due at different moments.
    o.output->send(midi(0, {0xF0, 0x41, 0x10, 0x16, 0x12, 1, 2, 3, 0x7A, 0xF7}));
    o.output->send(midi(31250, {0xC1, 17}));
    o.output->send(midi(1000000000ULL, {0x91, 60, 100}));
    ASSERT_EQ(o.synth().receipts.size(), 3u);
    EXPECT_EQ(o.synth().receipts[0].size, 10u);
    EXPECT_EQ(o.synth().receipts[1].timestamp, 1u);
    EXPECT_EQ(o.synth().receipts[2].timestamp, 32000u);
    EXPECT_EQ(o.synth().receipts[2].status, 0x91);

    // Frames × 2/3 is the synthesiser's clock: 2 frames consume what is
    // stamped up to 1, the SysEx and the program change.
    std::vector<std::int16_t> out(2 * 48000);
    o.output->render(out.data(), 2);
    EXPECT_EQ(o.synth().queued, 1u);
    // 4,094 more fill the queue to 4,095: no room for one more message.
    for (int i = 0; i < 4094; ++i) {
        o.output->send(midi(2000000000ULL, {0x81, 60, 0}));
    }
    // Asks about one more message with no SysEx bytes, so the message count alone decides.
    EXPECT_FALSE(o.output->hasHeadroom(1, 0));
    // A full queue makes send throw instead of dropping the message, so callers have to ask
    // hasHeadroom first.
    EXPECT_EQ(thrownAs<std::logic_error>([&] { o.output->send(midi(0, {0x81, 61, 0})); }),
              "MT-32 MIDI queue headroom invariant failed");
    // 48,002 frames in all put the clock at 32,001, past the note on at 32,000 but short of the
    // 4,094 messages at 64,000. One place is free, so one message fits and two do not.
    o.output->render(out.data(), 48000);  // one second: the note on at 1 s goes
    EXPECT_TRUE(o.output->hasHeadroom(1, 0));
    EXPECT_FALSE(o.output->hasHeadroom(2, 0));
    // Now 96,002 frames give 64,001, which passes the last stamp and empties the queue.
    o.output->render(out.data(), 48000);
    EXPECT_TRUE(o.output->hasHeadroom(4095, 32768));
    EXPECT_FALSE(o.output->hasHeadroom(4096, 0));
    // The pattern shows the synthesiser rendered: messages received, queued.
    EXPECT_EQ(out[0], 4097);
    // The first sample counts 3 + 4,094 = 4,097 messages received, without the one that was
    // refused; the second is 0 because nothing is queued any more.
    EXPECT_EQ(out[1], 0);
}

TEST(Mt32Output, countsSysexBytesAgainstTheirStorage) {
    Opened o;
    o.open();
    std::vector<std::uint8_t> sysex(4096, 0x01);
    // Without the 0xF0 at the front these bytes would not be a SysEx message; the two framing
    // bytes are part of the 4,096 counted.
    sysex.front() = 0xF0;
    sysex.back() = 0xF7;
    for (int i = 0; i < 7; ++i) {
        o.output->send(midi(1000000000ULL, sysex));
    }
    // 28,672 queued: 4,096 more fit exactly, 4,097 do not.
    EXPECT_TRUE(o.output->hasHeadroom(1, 4096));
    // 32,768 - 28,672 leaves 4,096 bytes, so this is one too many, although a single message would
    // easily fit the queue.
    EXPECT_FALSE(o.output->hasHeadroom(1, 4097));
    o.output->send(midi(1000000000ULL, sysex));
    EXPECT_FALSE(o.output->hasHeadroom(0, 1));
    // send still takes these two bytes when the headroom is used up, bringing the total to 32,770.
    // The limit is kept by callers who ask first.
    o.output->send(midi(1000000000ULL, {0xF0, 0xF7}));
    EXPECT_FALSE(o.output->hasHeadroom(0, 0));  // past the storage: no room at all
    std::vector<std::int16_t> out(2 * 48000);
    // 48,000 frames reach exactly 32,000, the stamp of all nine messages. A message due at the
    // current clock counts as consumed, so the full room is back.
    o.output->render(out.data(), 48000);
    EXPECT_TRUE(o.output->hasHeadroom(4095, 32768));
}

TEST(Mt32Output, refusedMessagesAndAReadPositionThatRunsAheadBreakTheInvariants) {
    Opened refused;
    refused.open();
    // Set after opening, so the output is available and it is the synthesiser that turns the
    // message down. The error is the same as for a full queue.
    refused.rig.state->refuse = true;
    EXPECT_EQ(thrownAs<std::logic_error>([&] { refused.output->send(midi(0, {0x91, 60, 100})); }),
              "MT-32 MIDI queue headroom invariant failed");

    Opened cursor;
    cursor.open();
    cursor.output->send(midi(0, {0x91, 60, 100}));
    cursor.rig.state->extraConsumed = 1;  // claims two consumed of one queued
    std::vector<std::int16_t> out(2 * 16);
    EXPECT_EQ(thrownAs<std::logic_error>([&] { cursor.output->render(out.data(), 16); }),
              "MT-32 MIDI queue cursor invariant failed");
}

}  // namespace
}  // namespace kestrin
