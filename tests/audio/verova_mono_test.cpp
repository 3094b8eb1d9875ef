// The mono FM variant of the music driver interpreter, on both driver layouts.
// Expected register writes are written out here from the driver's rules.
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
using test::MonoImage;
using test::MonoLayout;
using test::Register;
using test::SongAssembler;
using test::thrownAs;

// Ties the harness to a mono image and works out the values the tests expect: the frequency of a
// note byte, and where the running driver keeps its per-channel state. The second layout holds
// that state two bytes higher than the first.
struct Mono : test::DriverHarness<MonoImage> {
    // Kind 0 stands for "take the kind that belongs to the image". A test of kind 0 itself
    // therefore has to construct VerovaDriver directly.
    explicit Mono(MonoImage i = {}, std::uint32_t kind = 0) : DriverHarness(i, kind != 0 ? kind : i.kind()) {}
    std::vector<Register> tick() { return tickWrites(); }
    // The low five bits pick an F-number and the top three are the block, placed from bit 10 up.
    // Note 0x22 is entry 2 in block 1, so fNumbers[2] + 1024.
    std::uint16_t note(std::uint8_t d) const { return static_cast<std::uint16_t>(image.fNumbers[d & 31] + (d >> 5) * 1024); }
    // Nine channels give the spacing of the three tables: one byte each for KSL and attenuation
    // (235, 244, 253 in the first layout), then two bytes each for the frequencies.
    std::size_t ksl() const { return image.layout == MonoLayout::First ? 235 : 237; }
    std::size_t attenuations() const { return image.layout == MonoLayout::First ? 244 : 246; }
    std::size_t frequencies() const { return image.layout == MonoLayout::First ? 253 : 255; }
    // Reads the driver's own image, which changes as it plays, and not the image the test built.
    // The word is little-endian and includes the key-on bit 0x2000 while that is set.
    std::uint16_t frequency(unsigned ch) const {
        const auto& b = driver->image();
        return static_cast<std::uint16_t>(b[frequencies() + 2 * ch] | (b[frequencies() + 2 * ch + 1] << 8));
    }
};

MonoImage layout(MonoLayout l) {
    MonoImage image;
    image.layout = l;
    return image;
}

// A tone as the mono driver writes it: one bank, low byte then high byte.
void monoTone(std::vector<Register>& out, std::uint32_t channel, std::uint16_t frequency) {
    // The tests compare whole write sequences, so the order matters. A frequency with 0x2000 set
    // puts 0x20, the key-on bit, into the high register.
    out.insert(out.end(), {{0xA0 + channel, static_cast<std::uint8_t>(frequency)},
                           {0xB0 + channel, static_cast<std::uint8_t>(frequency >> 8)}});
}

// An instrument whose bank-0 carrier level leaves room for the volume.
Instrument quietInstrument() {
    Instrument inst;
    inst.carrier0[1] = 0x15;
    return inst;
}

// Layout and kind are separate because kinds 2 and 6 both run on the second layout, and every
// parameterised test must hold for both.
struct MonoVariant {
    MonoLayout layout;
    std::uint32_t kind;
};

class MonoVariants : public testing::TestWithParam<MonoVariant> {};

INSTANTIATE_TEST_SUITE_P(Layouts, MonoVariants,
                         testing::Values(MonoVariant{MonoLayout::First, 1}, MonoVariant{MonoLayout::Second, 2},
                                         MonoVariant{MonoLayout::Second, 6}));

TEST_P(MonoVariants, initialisationStopsTheMusicChannelsAndSilencesTheEffectChannels) {
    // Mode 0 lets the driver silence channel 7; mode 2 makes it leave the channel alone. The
    // non-zero fade accumulator and frequencies below show what initialisation keeps and that the
    // tones are written as 0 regardless.
    for (std::uint16_t mode : {0, 2}) {
        MonoImage image = layout(GetParam().layout);
        image.channel7Mode = mode;
        image.fadeAccumulator = 9;
        image.frequencies = {1, 2, 3, 4, 5, 6, 7, 8, 9};
        DriverRecorder rec;
        const auto driver = rec.make(image.shared(), GetParam().kind);
        std::vector<Register> expected = {{0x01, 0x20}, {0x08, 0x00}, {0xBD, 0x00}};
        // Counts 6 down to 0, as the driver goes through the music channels from the highest.
        for (std::uint32_t ch = 7; ch-- > 0;) {
            monoTone(expected, ch, 0);
        }
        // Channel 7 only when its mode word is 0; carriers 20 and 21, KSL 0x40.
        if (mode == 0) {
            expected.insert(expected.end(), {{0xA7, 0}, {0xB7, 0}, {0x54, 0x40 | 63}});
        }
        expected.insert(expected.end(), {{0xA8, 0}, {0xB8, 0}, {0x55, 0x40 | 63}});
        EXPECT_EQ(rec.registers(), expected) << mode;
        EXPECT_EQ(driver->fadeAccumulator(), 9u);
        for (const auto& w : rec.writes) {
            // Initialisation happens in the constructor, outside any tick, and the mono variant
            // never addresses the second register bank at 0x100.
            EXPECT_FALSE(w.inTick);
            EXPECT_LT(w.reg, 0x100u);
        }
        const std::size_t attenuations = GetParam().layout == MonoLayout::First ? 244 : 246;
        EXPECT_EQ(driver->image()[attenuations + 8], 63);
        // In mode 2 nothing was written for channel 7, so its attenuation byte stays at 17; in
        // mode 0 it becomes 63, the quietest level.
        EXPECT_EQ(driver->image()[attenuations + 7], mode == 0 ? 63 : 17);
        // Room for 16 nested calls is reserved up front, so that a call made during a tick does
        // not have to grow the stack.
        EXPECT_GE(driver->music().returns.capacity(), 16u);
        EXPECT_GE(driver->effects().returns.capacity(), 16u);
    }
}

TEST_P(MonoVariants, refusesShortImages) {
    MonoImage image = layout(GetParam().layout);
    // One byte short of the minimum is the tightest case; a null image is refused with the same
    // message instead of being read.
    image.size = image.minimumSize() - 1;
    EXPECT_EQ(thrownAs<std::runtime_error>([&] { VerovaDriver d(image.shared(), {}, GetParam().kind); }),
              "Invalid INTRO mono FM driver resource");
    EXPECT_EQ(thrownAs<std::runtime_error>([&] { VerovaDriver d(nullptr, {}, GetParam().kind); }),
              "Invalid INTRO mono FM driver resource");
}

TEST(VerovaMono, refusesKindsWithoutAMonoDriver) {
    // The image is a valid one, so the kind alone causes the refusal.
    for (std::uint32_t kind : {0u, 5u, 7u, 9u, 255u}) {
        EXPECT_EQ(thrownAs<std::runtime_error>([&] { VerovaDriver d(MonoImage{}.shared(), {}, kind); }),
                  "Invalid INTRO mono FM driver resource")
            << kind;
    }
}

TEST_P(MonoVariants, musicHandlers) {
    Mono m(layout(GetParam().layout), GetParam().kind);
    // The level opcode acts on one selector only, 2 in the first layout and 5 in the second. The
    // song sends both, and the other must be read and then ignored.
    const std::uint8_t selector = GetParam().layout == MonoLayout::First ? 2 : 5;
    const std::uint8_t other = GetParam().layout == MonoLayout::First ? 5 : 2;
    // Ignored opcodes still have to consume exactly their operands. Were one left over, it would
    // be taken for the next opcode and everything after it would shift.
    m.play(SongAssembler()
               .noteOn(1, 0x22, 0x99)
               .level(1, selector, 0x11)
               .level(1, other, 0x22)
               .op(0x40, {0x90, 0x91})  // skip two
               .pitch(1, 0x93)          // skip one in music
               .sysEx({0x94, 0x95})     // skip through 0xF7
               .noteOff(1, 0x96)
               .noteOn(7, 0x22, 0)  // music notes stop at channel 6
               .delay(1));
    const std::uint16_t f = m.note(0x22);
    std::vector<Register> expected;
    // A note on writes the tone twice, first without and then with key-on, so that a note already
    // sounding on the channel is struck again.
    monoTone(expected, 1, f);
    monoTone(expected, 1, f | 0x2000);
    expected.emplace_back(0x44, 0x40 | 0x11);  // carrier of channel 1 at offset 4
    monoTone(expected, 1, f);                      // note off: key-on clear on the chip only
    EXPECT_EQ(m.tick(), expected);
    // The music note off does not touch the stored frequency, which keeps its key-on bit although
    // the chip has been told to release the note.
    EXPECT_EQ(m.frequency(1), f | 0x2000);
    EXPECT_EQ(m.driver->image()[m.attenuations() + 1], 0x11);
}

TEST_P(MonoVariants, effectHandlers) {
    MonoImage image = layout(GetParam().layout);
    const Instrument inst = quietInstrument();
    image.effects[4] = SongAssembler()
                           .instrument(2, inst.monoPart())
                           .patch(8, 2)
                           .effectNoteOn(8, 0x41)
                           .expression(8, 0x2A)  // effect level: one operand
                           .pitch(6, 0x03)
                           .noteOff(5, 0x04)  // note off in effects is a pitch
                           .keyOff(8)
                           .delay(2)
                           .end()
                           .bytes();
    Mono m(image, GetParam().kind);
    m.driver->effect(4);
    // Drops the writes made by construction and by starting the effect, leaving those of the tick.
    m.rec.clear();
    // Channel 8: modulator offset 18, carrier 21; volume 127 adds nothing.
    std::vector<Register> expected = {
        {0x32, 0x21}, {0x52, 0x11}, {0x72, 0xF2}, {0x92, 0x54}, {0xF2, 0x01},
        {0x35, 0x31}, {0x55, 0x15}, {0x75, 0xE3}, {0x95, 0x65}, {0xF5, 0x02}, {0xC8, 0x0A},
    };
    const std::uint16_t f = m.note(0x41);
    monoTone(expected, 8, f);
    monoTone(expected, 8, f | 0x2000);
    expected.emplace_back(0x55, 0x2A);  // level with the KSL bits of the patch's byte (none)
    monoTone(expected, 6, m.note(0x03));
    monoTone(expected, 5, m.note(0x04));
    expected.emplace_back(0xB8, static_cast<std::uint8_t>(f >> 8));
    EXPECT_EQ(m.tick(), expected);
    // Unlike the music note off, the effect key off clears key-on in the stored frequency as well.
    EXPECT_EQ(m.frequency(8), f);
    EXPECT_EQ(m.frequency(6), m.note(0x03));
    const std::size_t effectInstruments = GetParam().layout == MonoLayout::First ? 316 : 318;
    const auto& b = m.driver->image();
    // An instrument is kept as a little-endian 16-bit offset into the image, not as a copy. Entry
    // 2 lies 4 bytes into the table and points just behind the opcode that defined it.
    EXPECT_EQ(b[effectInstruments + 4] | (b[effectInstruments + 5] << 8), static_cast<int>(m.image.minimumSize() + 1));
}

TEST_P(MonoVariants, volumeRaisesCarrierLevelsUpToSixtyThree) {
    const struct {
        std::uint8_t carrier;  // the record's carrier KSL/level byte
        std::uint32_t volume;
        std::uint8_t written;
    } cases[] = {
        {0x15, 127, 0x15},       // adds nothing
        {0x15, 101, 0x15 + 13},  // (127 - 101) / 2
        {0x15, 0, 63},           // adds 63: held at 63
        {0x15, 200, 63},         // (127 - 200) mod 256 = 183: 91 more
        {0x55, 127, 63},         // KSL bits count in the sum
        {0xC0, 0x1FF, 0},        // the low byte 0xFF adds 64: 256 wraps to 0
    };
    for (const auto& c : cases) {
        Instrument inst;
        inst.carrier0[1] = c.carrier;
        Mono m(layout(GetParam().layout), GetParam().kind);
        // The volume has to be set before the patch is played, as it is worked into the carrier
        // level when the patch is written.
        m.driver->command(256, c.volume);
        m.play(SongAssembler().instrument(0, inst).patch(2, 0).delay(1));
        const auto writes = m.tick();
        // A patch makes eleven writes: five for the modulator, five for the carrier and one for
        // the channel. Index 6 is therefore the carrier's second, its KSL/level byte.
        ASSERT_EQ(writes.size(), 11u);
        // Channel 2: carrier offset 5.
        EXPECT_EQ(writes[6], (Register{0x45, c.written})) << int(c.carrier) << " " << c.volume;
        // The driver stores the record's byte untouched, without the volume, so the adjustment
        // does not pile up.
        EXPECT_EQ(m.driver->image()[m.ksl() + 2], c.carrier);
    }
}

TEST(VerovaMono, oneInstrumentBlockServesStereoAndMono) {
    const Instrument inst = quietInstrument();
    const auto song = SongAssembler().instrument(0, inst).patch(2, 0).delay(1).shared();

    DriverRecorder stereoRec;
    auto stereo = stereoRec.make(test::VerovaImage{}.shared(), 3);
    stereo->load(song, true);
    // Loading is done before the clear, so only the writes of the first tick, the patch, are
    // compared.
    stereoRec.clear();
    stereo->tick();
    DriverRecorder monoRec;
    auto mono = monoRec.make(MonoImage{}.shared(), 2);
    mono->load(song, true);
    monoRec.clear();
    mono->tick();

    // Channel 2: modulator offset 2, carrier offset 5.
    const std::uint32_t operators[5] = {0x20, 0x40, 0x60, 0x80, 0xE0};
    const std::vector<std::uint8_t> block = inst.bytes();
    std::vector<Register> stereoExpected;
    for (std::uint32_t bank = 0; bank < 2; ++bank) {
        // Each bank takes 11 bytes of the block: modulator, carrier, then the channel byte. For
        // bank 1, carrier and k = 1, block[11 + 5 + 1] goes to register 0x100 + 0x40 + 5 = 0x145.
        for (std::uint32_t op = 0; op < 2; ++op) {
            for (std::uint32_t k = 0; k < 5; ++k) {
                stereoExpected.emplace_back(bank * 0x100 + operators[k] + (op == 0 ? 2 : 5), block[11 * bank + 5 * op + k]);
            }
        }
        // Each bank gets a different output bit, which sends the two halves of the instrument to
        // different sides.
        stereoExpected.emplace_back(bank * 0x100 + 0xC2, block[11 * bank + 10] | (bank == 0 ? 0x20 : 0x10));
    }
    EXPECT_EQ(stereoRec.registers(), stereoExpected);
    // The mono driver writes only the bank-0 half, the first eleven writes.
    std::vector<Register> monoExpected(stereoExpected.begin(), stereoExpected.begin() + 11);
    monoExpected[10].second = block[10];  // no output routing bits on the mono card
    EXPECT_EQ(monoRec.registers(), monoExpected);
}

TEST(VerovaMono, aSongPlaysIdenticallyOnBothDriversOfTheSecondLayout) {
    MonoImage image;
    image.effects[12] = SongAssembler().effectNoteOn(8, 50).slideOn(8, 99, -7).delay(7).keyOff(8).end().bytes();
    const auto song = SongAssembler()
                          .instrument(0, quietInstrument())
                          .instrument(1, Instrument{})
                          .patch(0, 0)
                          .patch(3, 1)
                          .noteOn(0, 30, 0)
                          .noteOn(3, 77, 0)
                          .delay(6)
                          .level(0, 5, 9)
                          .noteOff(0)
                          .ret()
                          .shared();
    std::vector<VerovaDriver::Write> writes[2];
    for (int i = 0; i < 2; ++i) {
        DriverRecorder rec;
        auto driver = rec.make(image.shared(), i == 0 ? 2 : 6);
        driver->load(song, true);
        for (int t = 0; t < 400; ++t) {
            // Starts the effect at ticks 3, 53, 103 and so on, so it meets the song at different
            // points. The command at tick 200 then adds a change of state midway through the run.
            if (t % 50 == 3) {
                driver->effect(12);
            }
            if (t == 200) {
                driver->command(40, 0);
            }
            driver->tick();
        }
        writes[i] = rec.writes;
    }
    // Two empty recordings would also be equal, so the amount written is checked first.
    EXPECT_GT(writes[0].size(), 100u);
    EXPECT_EQ(writes[0], writes[1]);
}

TEST_P(MonoVariants, fadesOnlyWhileMusicPlaysAndSkipsChannelsAboveSixtyTwo) {
    MonoImage image = layout(GetParam().layout);
    // A value above 62 marks a channel the fade must pass over; 70 has to be neither written nor
    // raised.
    image.attenuations[2] = 70;
    Mono idle(image, GetParam().kind);
    idle.driver->command(200, 0);
    EXPECT_EQ(idle.driver->fadeSpeed(), 0u);

    Mono m(image, GetParam().kind);
    m.play(SongAssembler().delay(100));
    m.driver->command(255, 0);
    EXPECT_EQ(m.driver->fadeCounter(), 63);
    // The fade takes no step on its first tick; the second tick makes the first one.
    EXPECT_TRUE(m.tick().empty());
    std::vector<Register> expected;
    for (std::uint32_t ch = 7; ch-- > 0;) {
        if (ch != 2) {
            expected.emplace_back(0x40 + test::kCarrierOffsets[ch], 0x40 | image.attenuations[ch]);
        }
    }
    EXPECT_EQ(m.tick(), expected);
    // The step writes the old attenuation and raises it afterwards, so the stored value is one
    // ahead of the chip.
    EXPECT_EQ(m.driver->image()[m.attenuations() + 0], image.attenuations[0] + 1);
    EXPECT_EQ(m.driver->image()[m.attenuations() + 2], 70);
    // The fade counter began at 63. Once it has run out, the driver stops the music and clears the
    // fade speed by itself.
    for (int i = 0; i < 63; ++i) {
        m.tick();
    }
    EXPECT_FALSE(m.driver->music().active);
    EXPECT_EQ(m.driver->fadeSpeed(), 0u);
}

TEST_P(MonoVariants, patchDuringAFadeComesInAtTheFadeCounter) {
    Mono m(layout(GetParam().layout), GetParam().kind);
    m.play(SongAssembler().delay(1).instrument(0, quietInstrument()).patch(1, 0).delay(9));
    // The fade begins while the song still waits out its delay; the second tick then reaches the
    // patch with the counter still at 63.
    m.driver->command(3, 0);
    m.tick();
    const auto writes = m.tick();
    ASSERT_EQ(writes.size(), 11u);
    // Without the fade the carrier would get the record's 0x15. Register 0x44 is 0x40 plus channel
    // 1's carrier offset, 4.
    EXPECT_EQ(writes[6], (Register{0x44, 63}));
}

TEST_P(MonoVariants, restartReleasesTheSongAndStartsTheProgramAgain) {
    Mono m(layout(GetParam().layout), GetParam().kind);
    const auto song = SongAssembler().noteOn(0, 1, 0).delay(1).ret().shared();
    // A weak pointer watches the song without owning it, so the count at the end shows whether the
    // driver still holds a reference.
    std::weak_ptr<const std::vector<std::uint8_t>> watch = song;
    m.driver->load(song, true);
    m.driver->command(256, 5);
    m.tick();
    m.tick();
    m.rec.clear();
    m.driver->restartProgram();
    // Three set-up writes, two for each of the seven music channels, and three for each of the
    // effect channels 7 and 8.
    EXPECT_EQ(m.rec.writes.size(), 3u + 14u + 6u);
    EXPECT_EQ(m.driver->image()[391], 127);  // the image is the driver's again
    EXPECT_EQ(m.driver->music().data, nullptr);
    EXPECT_FALSE(m.driver->music().active);
    // The tick count runs on through a restart.
    EXPECT_EQ(m.driver->ticks(), 2u);
    EXPECT_TRUE(m.tick().empty());
    // With the song released, this command has nothing to start.
    m.driver->command(1, 0);
    EXPECT_FALSE(m.driver->music().active);
    EXPECT_EQ(watch.use_count(), 1);  // only the test holds the song now
}

TEST(VerovaMono, firstLayoutStopsSlidesFourHundredTicksAfterTheLastSlideOn) {
    for (MonoLayout l : {MonoLayout::First, MonoLayout::Second}) {
        MonoImage image = layout(l);
        image.fNumbers[0] = 300;
        // Easily recognised values around the bytes that the first layout clears. The slide
        // counter starts far from 0 to show that slide on sets it afresh.
        image.musicInstruments = {0x1111, 0x2222, 0x3333};
        image.slideCounter = 0x7777;
        // Step 255 carries on every postprocess but the one where the
        // accumulator has run down to 0 (the 256th).
        image.effects[0] = SongAssembler().effectNoteOn(8, 0).slideOn(8, 255, 1).delay(255).delay(255).bytes();
        Mono m(image);
        m.driver->effect(0);
        for (int t = 1; t <= 400; ++t) {
            m.tick();
        }
        // 400 ticks with one left out give 399 steps of 1. The two delays of 255 keep the effect
        // waiting beyond the last tick tested.
        EXPECT_EQ(m.frequency(8), 0x2000 | (300 + 399));
        m.tick();
        m.tick();
        // In the first layout the instrument table starts at byte 284, so clearing 285 to 288
        // takes the high byte of entry 0, all of entry 1 and the low byte of entry 2. The second
        // layout's table starts at 286 and stays whole.
        const std::vector<std::uint8_t> bytes(m.driver->image().begin() + 284, m.driver->image().begin() + 292);
        if (l == MonoLayout::First) {
            // The 401st postprocess clears image bytes 285..288 and slides no more.
            EXPECT_EQ(m.frequency(8), 0x2000 | (300 + 399));
            EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0x11, 0, 0, 0, 0, 0x33, 0, 0}));
        } else {
            // The second layout has no such limit: 402 ticks less the one left out.
            EXPECT_EQ(m.frequency(8), 0x2000 | (300 + 401));
            EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0, 0, 0x11, 0x11, 0x22, 0x22, 0x33, 0x33}));
        }
    }
}

TEST_P(MonoVariants, channelSevenGates) {
    const bool first = GetParam().layout == MonoLayout::First;
    // Each row tells, for modes 0, 1 and 2, whether the operation on channel 7 writes any
    // register; the two layouts gate differently.
    const struct {
        const char* name;
        SongAssembler program;
        bool firstActs[3];   // modes 0, 1, 2
        bool secondActs[3];
    } cases[] = {
        {"level", SongAssembler().expression(7, 5), {true, false, false}, {true, true, false}},
        {"pitch", SongAssembler().pitch(7, 5), {true, false, false}, {true, false, false}},
        {"note off pitch", SongAssembler().noteOff(7, 5), {true, false, false}, {true, false, false}},
        {"note on", SongAssembler().effectNoteOn(7, 5), {true, false, false}, {true, true, false}},
        {"patch", SongAssembler().instrument(0, quietInstrument().monoPart()).patch(7, 0), {true, false, false}, {true, true, true}},
        {"key off", SongAssembler().keyOff(7), {true, true, true}, {true, true, true}},
    };
    for (const auto& c : cases) {
        for (std::uint16_t mode : {0, 1, 2}) {
            MonoImage image = layout(GetParam().layout);
            image.channel7Mode = mode;
            // Works on a copy, since appending the delay changes the assembler and the same
            // program is needed for all three modes.
            image.effects[0] = SongAssembler(c.program).delay(3).bytes();
            Mono m(image, GetParam().kind);
            m.driver->effect(0);
            m.rec.clear();
            const bool acts = !m.tick().empty();
            EXPECT_EQ(acts, first ? c.firstActs[mode] : c.secondActs[mode]) << c.name << " mode " << mode;
            EXPECT_EQ(m.driver->effects().wait, 3u) << c.name;  // operands were read
        }
    }
    // Slide on is judged by the driver's slide state instead of by register writes, so it stands
    // apart from the table.
    for (std::uint16_t mode : {0, 1, 2}) {
        MonoImage image = layout(GetParam().layout);
        image.channel7Mode = mode;
        image.effects[0] = SongAssembler().slideOn(7, 1, 1).delay(3).bytes();
        Mono m(image, GetParam().kind);
        m.driver->effect(0);
        m.tick();
        const bool acts = first ? mode == 0 : mode != 2;
        EXPECT_EQ(m.driver->slides()[7].active, acts ? 1 : 0) << mode;
    }
}

TEST_P(MonoVariants, opcodesGoThroughTheDriversDispatchTable) {
    MonoImage image = layout(GetParam().layout);
    // The high nibble of an opcode picks the table entry and the low nibble goes to the handler:
    // 0x35 now delays by 5, and 0x14 does nothing but take up its one byte.
    image.musicHandlers[3] = 1;  // nibble 3 delays
    image.musicHandlers[1] = test::kMonoNoOp;
    Mono m(image, GetParam().kind);
    m.play(SongAssembler().op(0x14).op(0x35).end());
    m.tick();
    EXPECT_EQ(m.driver->music().wait, 5u);
    EXPECT_EQ(m.driver->music().position, 2u);

    const MonoLayout otherLayout = GetParam().layout == MonoLayout::First ? MonoLayout::Second : MonoLayout::First;
    const struct {
        const char* name;
        std::uint16_t target;
        bool effect;
    } unsupported[] = {
        {"unknown", 0x1234, false},
        {"effect-only handler in music", MonoImage::target(GetParam().layout, true, 7), false},
        {"music-only handler in effects", MonoImage::target(GetParam().layout, false, 11), true},
        {"the other layout's delay", MonoImage::target(otherLayout, false, 1), false},
    };
    for (const auto& u : unsupported) {
        MonoImage bad = layout(GetParam().layout);
        (u.effect ? bad.effectDispatch : bad.musicDispatch)[6] = u.target;
        bad.effects[0] = SongAssembler().op(0x60, {0}).delay(1).bytes();
        Mono b(bad, GetParam().kind);
        b.play(SongAssembler().op(0x60, {0}).delay(1));
        if (u.effect) {
            b.driver->command(0, 0);
            b.driver->effect(0);
        }
        // The table is not checked at construction or on loading; the refusal comes when a tick
        // reaches the opcode with nibble 6.
        EXPECT_EQ(thrownAs<std::runtime_error>([&] { b.driver->tick(); }), "Unsupported mono FM dispatch target") << u.name;
    }
}

TEST_P(MonoVariants, badSongsEndInTheirMessages) {
    // The cases cover operands cut off by the end of the song, an instrument number out of range,
    // a record that runs past the end, and programs that never reach a delay and would otherwise
    // keep a tick running forever.
    const struct {
        SongAssembler song;
        std::string message;
    } cases[] = {
        {SongAssembler().op(0x90, {1}), "Truncated verova bytecode"},
        {SongAssembler().op(0x00, {1}), "Truncated verova resource or song"},
        {SongAssembler().patch(0, 16), "Invalid mono FM instrument"},
        {SongAssembler().patch(0, 0).delay(1), "Truncated mono FM instrument"},
        {SongAssembler().ret(), "Mono FM bytecode does not yield"},
        {SongAssembler().call(3).ret(), "Mono FM bytecode does not yield"},
    };
    for (const auto& c : cases) {
        Mono m(layout(GetParam().layout), GetParam().kind);
        // Loading accepts these songs; each is refused only when the first tick interprets it.
        m.play(c.song);
        EXPECT_EQ(thrownAs<std::runtime_error>([&] { m.driver->tick(); }), c.message);
    }
}

}  // namespace
}  // namespace kestrin
