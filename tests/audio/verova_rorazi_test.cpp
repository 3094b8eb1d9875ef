// The Rorazi MPU-401 variant of the music driver interpreter: MIDI messages,
// their MPU-401 timestamps and checksums, written out here from the driver's
// rules.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "audio/verova_driver.h"
#include "support/audio/driver_images.h"
#include "support/audio/driver_recorder.h"
#include "support/audio/song_assembler.h"

namespace kestrin {
namespace {

using test::DriverRecorder;
using test::Instrument;
using test::RolHandler;
using test::RolmusImage;
using test::SongAssembler;
using test::thrownAs;
using Bytes = std::vector<std::uint8_t>;

// MPU-401 costs: a status poll, a port write.
constexpr std::uint64_t kPoll = 975;
constexpr std::uint64_t kWrite = 725;
// An acknowledged command (poll, write, poll, read) and one data byte (poll, write).
constexpr std::uint64_t kCommand = kPoll + kWrite + kPoll + kPoll;
// A command costs 975 + 725 + 975 + 975 = 3,650 ns and a data byte 1,700 ns, so a three-byte
// message takes 3,650 + 3 × 1,700 = 8,750 ns.
constexpr std::uint64_t kData = kPoll + kWrite;

// Runs the shared harness with driver kind 4 and reads ticks back as MIDI messages. key() works
// from the harness's own image, so a test that changes keyTable still gets the matching
// prediction.
struct Rorazi : test::DriverHarness<RolmusImage> {
    explicit Rorazi(RolmusImage image = {}) : DriverHarness(std::move(image), 4) {}
    std::vector<Bytes> tick() { return tickMidi(); }
    // The low five bits of a note byte pick a table entry and the top three add octaves of 12.
    // Note 0x25 is entry 5 in octave 1: 29 + 12 = 41. The mask keeps the result a legal MIDI data
    // byte.
    std::uint8_t key(std::uint8_t d) const {
        return static_cast<std::uint8_t>((image.keyTable[d & 31] + 12 * (d >> 5)) & 0x7F);
    }
};

// Frames a body with five fixed bytes in front and a checksum and 0xF7 behind, seven bytes more
// than the body itself. The checksum leaves the header out.
Bytes sysEx(const Bytes& body) {
    Bytes out = {0xF0, 0x41, 0x10, 0x16, 0x12};
    unsigned sum = 0;
    for (std::uint8_t b : body) {
        out.push_back(b);
        sum += b;
    }
    // Body and checksum must add up to a multiple of 128: a body of 1, 2, 3 sums to 6 and gets
    // 0x80 - 6 = 0x7A. If the sum is already a multiple, the subtraction gives 0x80, which the
    // mask turns into 0 so that the top bit stays clear.
    out.push_back(static_cast<std::uint8_t>((0x80 - sum % 0x80) & 0x7F));
    out.push_back(0xF7);
    return out;
}

// Appends nine messages, from status first down to first - 8, so 0xB9 covers 0xB9 to 0xB1. The
// tests compare whole message lists, so the falling order is part of what they check.
void each(std::vector<Bytes>& out, std::uint8_t first, std::uint8_t data1, std::uint8_t data2) {
    for (int status = first; status >= first - 8; --status) {
        out.push_back({static_cast<std::uint8_t>(status), data1, data2});
    }
}

TEST(VerovaRorazi, initialisationResetsTheInterfaceSetsVolumesAndSendsTheSysExBlocks) {
    RolmusImage image;
    // The two volumes differ so that a rhythm channel given the music volume, or the reverse,
    // would show.
    image.volume = 101;
    image.rhythmVolume = 77;
    DriverRecorder rec;
    const auto driver = rec.make(image.shared(), 4);

    std::vector<Bytes> expected = {{0xB9, 7, 101}};
    // Status 0xB8 is left out of the run because it carries the rhythm volume and is sent last,
    // after 0xB1.
    for (std::uint8_t status = 0xB7; status >= 0xB1; --status) {
        expected.push_back({status, 7, 101});
    }
    expected.push_back({0xB8, 7, 77});
    for (const Bytes& body : image.sysEx) {
        expected.push_back(sysEx(body));
    }
    EXPECT_EQ(rec.midi(), expected);
    std::vector<unsigned> commands = {0xFF};
    // Nine 0xD0 commands carry the 1 + 7 + 1 volume messages and thirteen 0xDF commands the SysEx
    // blocks, all after the single 0xFF reset.
    commands.insert(commands.end(), 9, 0xD0);
    commands.insert(commands.end(), 13, 0xDF);
    EXPECT_EQ(rec.mpuCommands, commands);

    // The reset is issued at 1,700 ns (poll, write) and keeps the interface
    // busy for 14 ms; the first command's acknowledgement waits for that:
    // 5,350 + 14,356 polls reaches 14,002,450, the read makes 14,003,425,
    // and three data bytes follow.
    EXPECT_EQ(rec.messages[0].time, 14'008'525u);
    EXPECT_GE(rec.messages[0].time, 1'700u + 14'000'000u);
    // Message 0 is excluded because its time includes the wait for the reset. The other eight
    // volume messages follow at 8,750 ns intervals.
    for (std::size_t i = 1; i < 9; ++i) {
        EXPECT_EQ(rec.messages[i].time - rec.messages[i - 1].time, kCommand + 3 * kData) << i;
    }
    // These messages are 11 bytes long, seven of framing around a four-byte body, so they lie
    // 3,650 + 11 × 1,700 = 22,350 ns apart.
    for (std::size_t i = 9; i < rec.messages.size(); ++i) {
        EXPECT_EQ(rec.messages[i].time - rec.messages[i - 1].time, kCommand + 11 * kData) << i;  // unpaced
    }
    for (const auto& m : rec.messages) {
        EXPECT_FALSE(m.inTick);
    }
    // The reference ends at the time of the last message, which is the point later output
    // continues from.
    EXPECT_EQ(driver->reference(), rec.messages.back().time);
}

TEST(VerovaRorazi, songSysExGetsHeaderChecksumAndPacing) {
    Rorazi r;
    r.play(SongAssembler().sysEx({0x01, 0x02, 0x03}).pan(2, 9).delay(1));
    // The reference has to be read before the tick, because sending moves it on.
    const std::uint64_t before = r.driver->reference();
    const auto messages = r.tick();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], (Bytes{0xF0, 0x41, 0x10, 0x16, 0x12, 0x01, 0x02, 0x03, 0x7A, 0xF7}));
    EXPECT_EQ(messages[1], (Bytes{0xB3, 10, 9}));  // the stream goes on after the terminator
    // Paced: 171,600 ns before each byte from the sixth to the last but one.
    const std::uint64_t start = std::max(before, VerovaDriver::clockBoundary(1));
    // Four of the ten bytes are paced, the sixth to the ninth, so the message ends 3,650 + 17,000
    // + 686,400 = 707,050 ns after start. The reset alone outlasts the first clock boundary of
    // 13,736,379 ns, so start is here the end of the earlier output and not the tick time.
    EXPECT_EQ(r.rec.messages[0].time, start + kCommand + 10 * kData + 4 * 171'600);
    EXPECT_EQ(r.rec.messages[1].time, r.rec.messages[0].time + kCommand + 3 * kData);
    EXPECT_TRUE(r.rec.messages[0].inTick);
    EXPECT_EQ(r.rec.messages[0].tick, 1u);
}

TEST(VerovaRorazi, sysExBoundAndTruncation) {
    Rorazi fits;
    // A body of 4,089 bytes and seven bytes of framing make exactly 4,096, the longest message
    // accepted. One more body byte is refused.
    fits.play(SongAssembler().sysEx(Bytes(4089, 0x01)).delay(1));
    const auto messages = fits.tick();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].size(), 4096u);
    // The checksum is the last byte but one. The body sums to 4,089, which leaves 121 modulo 128,
    // so it must be 7.
    EXPECT_EQ(messages[0][4094], (0x80 - 4089 % 0x80) & 0x7F);

    Rorazi over;
    over.play(SongAssembler().sysEx(Bytes(4090, 0x01)).delay(1));
    EXPECT_EQ(thrownAs<std::runtime_error>([&] { over.driver->tick(); }), "Rolmus SysEx exceeds its bound");

    Rorazi truncated;
    // The opcode is written raw so that the song runs out before anything ends the body.
    truncated.play(SongAssembler().op(0xB0, {1, 2, 3}));
    EXPECT_EQ(thrownAs<std::runtime_error>([&] { truncated.driver->tick(); }), "Truncated rolmus SysEx");

    // An initialisation body that never ends.
    Bytes bytes = RolmusImage{}.bytes();
    // Filling from offset 4319 to the end leaves no terminator to find. The constructor sends
    // these blocks, so the error comes from construction and not from a tick.
    std::fill(bytes.begin() + 4319, bytes.end(), 0x01);
    EXPECT_EQ(thrownAs<std::runtime_error>(
                  [&] { VerovaDriver d(std::make_shared<const Bytes>(bytes), {}, 4); }),
              "Truncated rolmus SysEx");
}

TEST(VerovaRorazi, musicNotesReleaseTheChannelsPreviousKeyFirst) {
    Rorazi r;
    // Channel n is sent on status nibble n + 1, so channel 3 appears as 0x84 and 0x94. Its second
    // note must first release the key of its first.
    r.play(SongAssembler().noteOn(3, 0x25, 90).noteOn(3, 0x26, 91).noteOn(8, 0x25, 92).noteOff(3, 0x26).noteOff(8, 0x61).delay(1));
    const std::uint8_t k25 = r.key(0x25);
    const std::uint8_t k26 = r.key(0x26);
    EXPECT_EQ(k25, 24 + 5 + 12);
    EXPECT_EQ(r.tick(), (std::vector<Bytes>{
                            {0x84, 0x7F, 127},  // no key held yet: 255 & 0x7F
                            {0x94, k25, 90},
                            {0x84, k25, 127},
                            {0x94, k26, 91},
                            {0x99, 0x25, 92},  // the rhythm channel: raw keys, no release
                            {0x84, k26, 64},   // music note off: velocity 64
                            {0x89, 0x61, 64},
                        }));
    // The bytes from 252 record the key each channel holds, with 255 for none. A note off has to
    // restore 255, or the next note on would release a key that is already up.
    EXPECT_EQ(r.driver->image()[252 + 3], 255);

    // Starting a song clears the word that would suppress the release.
    RolmusImage noRelease;
    noRelease.noNoteOff = 1;
    Rorazi quiet(noRelease);
    // This reading is taken before play to show that the image's 1 really reached the driver;
    // otherwise the 0 found after play would prove nothing.
    EXPECT_EQ(quiet.driver->image()[357], 1);
    quiet.play(SongAssembler().noteOn(3, 0x25, 90).delay(1));
    EXPECT_EQ(quiet.driver->image()[357], 0);
    EXPECT_EQ(quiet.tick(), (std::vector<Bytes>{{0x84, 0x7F, 127}, {0x94, k25, 90}}));
}

TEST(VerovaRorazi, effectNotesReleaseWithVelocity127) {
    RolmusImage image;
    // Channel 5 holds key 0x33 while its note off names 0x22, which shows which of the two is
    // released.
    image.keys[5] = 0x33;
    // The Rorazi effect note on has a velocity operand, as the music's has.
    image.effects[3] = SongAssembler().noteOn(7, 0x21, 70).noteOff(7, 0x22).noteOff(5, 0x22).delay(1).bytes();
    Rorazi r(image);
    r.driver->effect(3);
    r.rec.clear();
    EXPECT_EQ(r.tick(), (std::vector<Bytes>{
                            {0x98, r.key(0x21), 70},
                            {0x88, r.key(0x22), 127},  // channel 7 releases the key it is given
                            {0x86, 0x33, 127},         // others the key they hold
                        }));
    EXPECT_EQ(r.driver->image()[252 + 5], 255);
}

TEST(VerovaRorazi, programsControllersAndPitch) {
    Instrument inst;
    inst.program = 45;
    RolmusImage image;
    image.effects[0] = SongAssembler().instrument(4, Bytes{66}).patch(1, 4).expression(1, 33).delay(1).bytes();
    Rorazi r(image);
    // Opcodes 0x50 and 0xE0 send nothing, but their two and three operands must still be skipped,
    // or the delay behind them would be misread.
    r.play(SongAssembler()
               .instrument(2, inst)
               .patch(0, 2)
               .pitchBend(1, 0x1234)
               .pan(15, 5)  // a channel nibble of 15 reaches the next message type's status
               .level(2, 0, 60)
               .level(2, 1, 61)  // only `which` 0 sets the expression
               .op(0x50, {1, 2})
               .op(0xE0, {1, 2, 3})
               .delay(1)
               .end());
    // The channel is added to 0xB1 without a mask: 0xB1 + 15 = 0xC0, so the pan of channel 15 goes
    // out as 0xC0, 10, 5.
    EXPECT_EQ(r.tick(), (std::vector<Bytes>{{0xC1, 45}, {0xE2, 0x12, 0x34}, {0xC0, 10, 5}, {0xB3, 11, 60}}));
    // The programs from 99 are indexed by instrument number, while the expressions from 333 are
    // indexed by channel. Both indexes happen to be 2 here.
    EXPECT_EQ(r.driver->image()[99 + 2], 45);
    EXPECT_EQ(r.driver->image()[333 + 2], 60);
    // The position rests on the closing end opcode, so the operands before it were consumed
    // exactly.
    EXPECT_EQ(r.driver->music().position, r.driver->music().data->size() - 1);

    r.driver->effect(0);
    r.rec.clear();
    r.tick();  // music is due and ends: the effect waits
    EXPECT_EQ(r.tick(), (std::vector<Bytes>{{0xC2, 66}, {0xB2, 11, 33}}));
    // Effect instruments are stored from 82, apart from the music's at 99.
    EXPECT_EQ(r.driver->image()[82 + 4], 66);
}

TEST(VerovaRorazi, commandsSendTheirControllerSweeps) {
    Rorazi r;
    // load is called directly, not through play, so that the messages sent at the start stay in
    // the record.
    r.driver->load(SongAssembler().delay(1).shared(), true);
    std::vector<Bytes> start;
    // Each sweep covers all nine channels before the next begins: pitch bend, pan, then all notes
    // off. The bend bytes 0 and 0x40 are the low and high seven bits of 0x40 × 128 = 8,192, the
    // centre.
    each(start, 0xE9, 0, 0x40);
    each(start, 0xB9, 10, 63);
    each(start, 0xB9, 123, 0);
    EXPECT_EQ(r.rec.midi(), start);
    EXPECT_TRUE(r.driver->music().active);

    r.rec.clear();
    r.driver->command(256, 88);
    std::vector<Bytes> volume = {{0xB9, 7, 88}};
    for (std::uint8_t status = 0xB7; status >= 0xB1; --status) {
        volume.push_back({status, 7, 88});
    }
    EXPECT_EQ(r.rec.midi(), volume);  // MIDI channel 8 keeps its own volume
    EXPECT_EQ(r.driver->image()[349], 88);

    r.rec.clear();
    r.driver->command(0, 0);
    std::vector<Bytes> stop;
    each(stop, 0xB9, 123, 0);
    EXPECT_EQ(r.rec.midi(), stop);
    EXPECT_FALSE(r.driver->music().active);

    r.driver->command(20, 0);  // a fade starts even without music
    EXPECT_EQ(r.driver->fadeSpeed(), 20u);
    EXPECT_EQ(r.driver->fadeCounter(), 127);
}

TEST(VerovaRorazi, effectStartQuietsTheEffectChannelAndCentresPitch) {
    RolmusImage image;
    // Sweep steps are 16-bit words at 268 + 2 × channel. Those of channels 7 and 8 must be cleared
    // by the effect start, while channel 6, at 280, must keep its 7.
    image.sweepSteps[7] = 5;
    image.sweepSteps[8] = 6;
    image.sweepSteps[6] = 7;
    image.effects[9] = SongAssembler().delay(1).bytes();
    Rorazi r(image);
    r.driver->effect(9);
    std::vector<Bytes> expected = {{0xB8, 123, 0}};
    each(expected, 0xE9, 0, 0x40);
    EXPECT_EQ(r.rec.midi(), expected);
    const auto& b = r.driver->image();
    EXPECT_EQ(b[268 + 14] | b[268 + 15], 0);
    EXPECT_EQ(b[268 + 16] | b[268 + 17], 0);
    EXPECT_EQ(b[268 + 12], 7);
    EXPECT_EQ(r.driver->effects().start, RolmusImage::kMinimumSize);
}

TEST(VerovaRorazi, fadeLowersMusicExpressionsAndStopsWhenNoneIsLeft) {
    RolmusImage image;
    // The values probe the limits of a fade step: 41 and 40 are lowered, 39 and 200 are passed
    // over, and the 100 at index 7 belongs to the effect channel.
    image.expressions = {41, 39, 200, 100, 100, 100, 100, 100, 40};
    Rorazi r(image);
    r.driver->command(255, 0);
    EXPECT_TRUE(r.tick().empty());
    // The accumulator goes from 0 to 255 without a carry, then 255 + 255 = 510 carries, so the
    // first step falls on the second tick.
    EXPECT_EQ(r.tick(), (std::vector<Bytes>{{0xB9, 11, 39},
                                            {0xB7, 11, 99},
                                            {0xB6, 11, 99},
                                            {0xB5, 11, 99},
                                            {0xB4, 11, 99},
                                            {0xB1, 11, 40}}));
    EXPECT_EQ(r.driver->image()[333 + 7], 100);  // the effect channel is never faded

    RolmusImage low;
    low.expressions = {40, 39, 200, 0, 0, 0, 0, 100, 39};
    Rorazi ending(low);
    ending.play(SongAssembler().delay(100));
    ending.driver->command(255, 0);
    ending.tick();                   // the song's delay: no postprocess
    EXPECT_TRUE(ending.tick().empty());  // 255 + 0 does not carry
    EXPECT_EQ(ending.tick(), (std::vector<Bytes>{{0xB1, 11, 39}}));
    std::vector<Bytes> stop;
    each(stop, 0xB9, 123, 0);
    // Channel 0 has dropped to 39, so no music channel can be lowered further and this step stops
    // the music. Neither the 200 of channel 2 nor the 100 of the effect channel keeps the fade
    // alive.
    EXPECT_EQ(ending.tick(), stop);
    EXPECT_FALSE(ending.driver->music().active);
    EXPECT_EQ(ending.driver->fadeSpeed(), 0u);
}

TEST(VerovaRorazi, expressionsAreIgnoredWhileAFadeRuns) {
    Rorazi r;
    r.play(SongAssembler().level(2, 0, 60).delay(1));
    r.driver->command(3, 0);
    EXPECT_TRUE(r.tick().empty());
    EXPECT_EQ(r.driver->image()[333 + 2], 100);
}

TEST(VerovaRorazi, ticksThatRunBytecodeSkipThePostprocess) {
    Rorazi r;
    r.play(SongAssembler().delay(1).ret());
    r.driver->command(255, 0);
    for (int i = 0; i < 10; ++i) {
        EXPECT_TRUE(r.tick().empty());
    }
    // The looping song is due on every tick, so even speed 255 is never added to the accumulator.
    EXPECT_EQ(r.driver->fadeAccumulator(), 0u);
    EXPECT_EQ(r.driver->fadeCounter(), 127);
}

TEST(VerovaRorazi, pitchSweepOfChannelSevenRunsFourHundredSteps) {
    RolmusImage image;
    // A leftover count of 900 is already past 400. The sweep gets its full run only if switching
    // it on resets the count.
    image.sweepCounter = 900;
    image.effects[0] = SongAssembler().sweepOn(7, 0x0102, 0x2000).delay(255).delay(255).end().bytes();
    Rorazi r(image);
    r.driver->effect(0);
    r.rec.clear();
    EXPECT_TRUE(r.tick().empty());  // the effect ran: no postprocess
    // The step is added before sending: 0x2000 + 0x0102 = 0x2102 goes out low byte first, and the
    // next tick sends 0x2204.
    EXPECT_EQ(r.tick(), (std::vector<Bytes>{{0xE8, 0x02, 0x21}}));
    EXPECT_EQ(r.tick(), (std::vector<Bytes>{{0xE8, 0x04, 0x22}}));
    for (int i = 0; i < 1000; ++i) {
        r.tick();
    }
    // The total includes the two bends checked above, so the loop adds 397.
    EXPECT_EQ(r.rec.messages.size(), 399u);  // counts 1..399 bend; reaching 400 stops
    const auto& b = r.driver->image();
    // Offset 282 is the step word of channel 7, 268 + 2 × 7. It must be zero for the bends to
    // cease.
    EXPECT_EQ(b[282] | b[283] | b[32] | b[33], 0);

    // Sweep off clears the step.
    image.effects[0] = SongAssembler().sweepOn(7, 1, 0).sweepOff(7).delay(3).bytes();
    Rorazi off(image);
    off.driver->effect(0);
    off.rec.clear();
    off.tick();
    EXPECT_TRUE(off.tick().empty());
}

TEST(VerovaRorazi, messagesAreStampedInOrderFromTheTickTime) {
    Rorazi r;
    r.play(SongAssembler().noteOn(0, 1, 1).noteOn(1, 2, 2).delay(3).noteOff(0, 1).ret());
    std::uint64_t previous = r.driver->reference();
    for (int t = 1; t <= 40; ++t) {
        const std::size_t from = r.rec.messages.size();
        r.driver->tick();
        EXPECT_GE(r.driver->now(), VerovaDriver::clockBoundary(t));
        for (std::size_t i = from; i < r.rec.messages.size(); ++i) {
            EXPECT_GT(r.rec.messages[i].time, previous);
            EXPECT_GT(r.rec.messages[i].time, VerovaDriver::clockBoundary(t));
            previous = r.rec.messages[i].time;
        }
    }
    // The owner's output time moves the timeline on.
    r.driver->setNow(5'000'000'000);
    r.driver->command(256, 3);
    // A volume command sends eight messages of 8,750 ns, so the last is stamped 70,000 ns after
    // the time that was set.
    EXPECT_EQ(r.rec.messages.back().time, 5'000'000'000 + 8 * (kCommand + 3 * kData));
}

TEST(VerovaRorazi, restartStopsEverythingAndStartsTheProgramAgain) {
    Rorazi r;
    r.driver->load(SongAssembler().delay(1).ret().shared(), true);
    // Volume 5 is set first so that the 100 seen after the restart shows that the image was taken
    // afresh.
    r.driver->command(256, 5);
    r.rec.clear();
    r.driver->restartProgram();
    std::vector<Bytes> expected;
    each(expected, 0xB9, 123, 0);
    expected.push_back({0xB8, 123, 0});
    expected.push_back({0xB9, 7, 100});  // the image is the driver's again
    const std::vector<Bytes> all = r.rec.midi();
    // Ten messages silence music and effects, then the nine volumes and thirteen SysEx blocks of a
    // normal start follow.
    EXPECT_EQ(all.size(), 10u + 9u + 13u);
    EXPECT_EQ(std::vector<Bytes>(all.begin(), all.begin() + 11), expected);
    // The ten silencing messages use commands 0 to 9, so the interface is reset only after the
    // notes are off.
    EXPECT_EQ(r.rec.mpuCommands[10], 0xFFu);
    EXPECT_EQ(r.driver->music().data, nullptr);
    EXPECT_FALSE(r.driver->music().active);
}

TEST(VerovaRorazi, badDriversAndSongsEndInTheirMessages) {
    const std::string invalid = "Invalid INTRO rolmus resource";
    RolmusImage shortImage;
    shortImage.size = 4692;
    EXPECT_EQ(thrownAs<std::runtime_error>([&] { VerovaDriver d(shortImage.shared(), {}, 4); }), invalid);
    EXPECT_EQ(thrownAs<std::runtime_error>([&] { VerovaDriver d(nullptr, {}, 4); }), invalid);

    const struct {
        SongAssembler song;
        std::string message;
    } cases[] = {
        {SongAssembler().ret(), "Rolmus bytecode does not yield"},
        {SongAssembler().op(0x90, {1}), "Truncated verova bytecode"},
        {SongAssembler().op(0x40, {1}), "Truncated verova resource or song"},
        {SongAssembler().op(0xD0), "Unsupported rolmus dispatch target"},
    };
    for (const auto& c : cases) {
        RolmusImage image;
        // Opcode 0xD0 is looked up in entry 13, and 0x0123 is the address of no handler. The other
        // cases run no 0xDn opcode and are not affected.
        image.musicDispatch[13] = 0x0123;
        Rorazi r(image);
        r.play(c.song);
        EXPECT_EQ(thrownAs<std::runtime_error>([&] { r.driver->tick(); }), c.message);
    }
    // A music-only handler in the effect table is not an effect handler.
    RolmusImage image;
    // Entry 1 serves the 0x1n delay, so the effect fails on its first opcode.
    image.effectDispatch[1] = RolmusImage::target(false, RolHandler::Call);
    image.effects[0] = SongAssembler().delay(1).bytes();
    Rorazi r(image);
    r.driver->effect(0);
    EXPECT_EQ(thrownAs<std::runtime_error>([&] { r.driver->tick(); }), "Unsupported rolmus dispatch target");
}

TEST(VerovaRorazi, opcodesGoThroughTheDriversDispatchTable) {
    RolmusImage image;
    image.musicHandlers[7] = RolHandler::Pan;
    image.musicHandlers[6] = RolHandler::NoOp;
    Rorazi r(image);
    // The high nibble selects the table entry and the low nibble the channel, so 0x72 now pans
    // channel 2. The 0x63 takes no operand, or it would swallow the delay.
    r.play(SongAssembler().op(0x72, {9}).op(0x63).delay(1));
    EXPECT_EQ(r.tick(), (std::vector<Bytes>{{0xB3, 10, 9}}));
}

TEST(VerovaRorazi, mpuInterfaceRefusesWhatTheDriverNeverSends) {
    Rorazi r;
    EXPECT_EQ(thrownAs<std::runtime_error>([&] { r.driver->rolMpuCommand(0x90); }), "Unexpected MPU command");
    EXPECT_EQ(thrownAs<std::runtime_error>([&] { r.driver->rolMpuCommand(0xD8); }), "Unexpected MPU command");
    EXPECT_EQ(thrownAs<std::runtime_error>([&] { r.driver->rolMpuPoll(0x80); }),
              "MPU reference polling counter exhausted");

    Rorazi stray;
    // The queued 0x12 is read where the next command expects its 0xFE acknowledgement.
    stray.driver->rolMpuReply(0x12);
    EXPECT_EQ(thrownAs<std::runtime_error>([&] { stray.driver->command(256, 1); }), "Unexpected MPU response");

    Rorazi full;
    // The queue holds 32 replies. The next one must raise an error and not displace an unread
    // reply.
    for (int i = 0; i < 32; ++i) {
        full.driver->rolMpuReply(0xFE);
    }
    EXPECT_EQ(thrownAs<std::runtime_error>([&] { full.driver->rolMpuReply(0xFE); }),
              "Unexpected MPU response queue overflow");

    // Every command byte the driver issues is announced, 0xD0..0xD7 included.
    Rorazi fine;
    fine.driver->rolMpuCommand(0xD7);
    EXPECT_EQ(fine.rec.mpuCommands, (std::vector<unsigned>{0xD7}));
}

}  // namespace
}  // namespace kestrin
