// The music driver interpreter: its clock, the tick loop shared by every
// variant, and the stereo FM driver. Expected register writes are written out
// here from the driver's rules, never produced by driver code.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

#include "audio/verova_driver.h"
#include "support/audio/driver_images.h"
#include "support/audio/driver_recorder.h"
#include "support/audio/song_assembler.h"

namespace kestrin {
namespace {

using test::DriverRecorder;
using test::Instrument;
using test::Register;
using test::SongAssembler;
using test::thrownAs;
using test::VerovaImage;

// A tone as the stereo driver writes it: both banks, low byte then high byte.
void stereoTone(std::vector<Register>& out, std::uint32_t channel, std::uint16_t frequency) {
    // Bank 1 repeats bank 0 at addresses 0x100 higher. Word 0x29CA on channel 4 puts 0xCA in 0xA4
    // and 0x1A4, and 0x29 in 0xB4 and 0x1B4.
    const auto low = static_cast<std::uint8_t>(frequency);
    const auto high = static_cast<std::uint8_t>(frequency >> 8);
    out.insert(out.end(), {{0xA0 + channel, low}, {0xB0 + channel, high}, {0x1A0 + channel, low}, {0x1B0 + channel, high}});
}

// The low five bits of a note byte index the F-number table and the top three become the block,
// which starts at bit 10. Note 0x21 is entry 1 in block 1, so 1,024 is added. The key-on bit
// 0x2000 is left to the caller.
std::uint16_t noteWord(const VerovaImage& image, std::uint8_t d) {
    return static_cast<std::uint16_t>(image.fNumbers[d & 31] + (d >> 5) * 1024);
}

// Runs the shared harness with driver kind 3, whose output is register writes and not MIDI
// messages.
struct Stereo : test::DriverHarness<VerovaImage> {
    explicit Stereo(VerovaImage image = {}) : DriverHarness(std::move(image), 3) {}
    std::vector<Register> tick() { return tickWrites(); }
};

// ---- clock -------------------------------------------------------------------

TEST(VerovaClock, convertsTicksSamplesAndNanoseconds) {
    EXPECT_EQ(VerovaDriver::sampleBoundary(0), 0u);
    // The boundary is t × 814,845,240 / 1,193,182 rounded up: 682.92 gives 683 and 1,365.83 gives
    // 1,366. Working from the whole tick count keeps rounding errors from adding up.
    EXPECT_EQ(VerovaDriver::sampleBoundary(1), 683u);
    EXPECT_EQ(VerovaDriver::sampleBoundary(2), 1366u);
    // One whole timer second of ticks is exactly 814,845,240 samples.
    EXPECT_EQ(VerovaDriver::sampleBoundary(1193182), 814845240u);
    EXPECT_EQ(VerovaDriver::clockBoundary(0), 0u);
    // One tick is 16,390e9 / 1,193,182 = 13,736,378.86 ns, rounded up. At 13,736,378 ns the tick
    // has therefore not been reached yet, as the next line checks.
    EXPECT_EQ(VerovaDriver::clockBoundary(1), 13736379u);
    EXPECT_EQ(VerovaDriver::clockTicks(13736378), 0u);
    EXPECT_EQ(VerovaDriver::clockTicks(13736379), 1u);
    for (std::uint64_t t : {1ull, 2ull, 72ull, 73ull, 1193182ull, 987654321ull, 1342911713688ull}) {
        const std::uint64_t boundary = VerovaDriver::clockBoundary(t);
        // The two conversions must agree to the nanosecond: a boundary belongs to its own tick and
        // the nanosecond before it to the previous one. Were the boundary rounded down, the first
        // check would give t - 1.
        EXPECT_EQ(VerovaDriver::clockTicks(boundary), t) << t;
        EXPECT_EQ(VerovaDriver::clockTicks(boundary - 1), t - 1) << t;
    }
    // clockTicks never overflows: floor(max × 1193182 / 16390e9).
    EXPECT_EQ(VerovaDriver::clockTicks(std::numeric_limits<std::uint64_t>::max()), 1342911713688u);
}

TEST(VerovaClock, refusesResultsBeyondSixtyFourBits) {
    // This is the last tick whose sample fits. Only 552 values remain below the 64-bit limit, and
    // another tick needs about 683.
    EXPECT_EQ(VerovaDriver::sampleBoundary(27011660505443843ull), 18446744073709551063ull);
    // The limit for nanoseconds is the same tick count that clockTicks gives for the largest time,
    // so no time can lead to a tick without a boundary.
    EXPECT_EQ(VerovaDriver::clockBoundary(1342911713688ull), 18446744073700676008ull);
    const auto sample = [](std::uint64_t t) {
        return thrownAs<std::overflow_error>([t] { VerovaDriver::sampleBoundary(t); });
    };
    const auto clock = [](std::uint64_t t) {
        return thrownAs<std::overflow_error>([t] { VerovaDriver::clockBoundary(t); });
    };
    EXPECT_EQ(sample(27011660505443844ull), "Verova sample clock exhausted");
    EXPECT_EQ(sample(std::numeric_limits<std::uint64_t>::max()), "Verova sample clock exhausted");
    EXPECT_EQ(clock(1342911713689ull), "Verova clock exhausted");
    // The product t × 16,390 still fits 64 bits for this value and no longer does for the next.
    // Both must be refused alike, so that a wrapped product never passes for a small, valid time.
    EXPECT_EQ(clock(1125487740921876ull), "Verova clock exhausted");
    EXPECT_EQ(clock(1125487740921877ull), "Verova clock exhausted");
}

// ---- construction ----------------------------------------------------------------

TEST(VerovaStereo, constructionSetsUpBothBanks) {
    DriverRecorder rec;
    VerovaImage image;
    // These values are set to show that construction takes the state stored in the image and does
    // not zero it, although it resets the chip.
    image.frequencies = {0x1111, 0x2222, 0, 0, 0, 0, 0, 0, 0x0909};
    image.fadeAccumulator = 77;
    const auto driver = rec.make(image.shared(), 3);
    // Register 0x105 is cleared first and set to 1 only after both banks have been prepared. The
    // 0xC0 group follows: 0x20 in bank 0 and 0x10 in bank 1 send each bank to a different output
    // side.
    const std::vector<Register> expected = {
        {0x105, 0x00}, {0x01, 0x20},  {0x101, 0x20}, {0x08, 0x00},  {0x108, 0x00}, {0xBD, 0x00},  {0x1BD, 0x00},
        {0x105, 0x01}, {0xC0, 0x20},  {0xC1, 0x20},  {0xC2, 0x20},  {0xC3, 0x20},  {0xC4, 0x20},  {0xC5, 0x20},
        {0xC6, 0x20},  {0xC7, 0x20},  {0xC8, 0x20},  {0x1C0, 0x10}, {0x1C1, 0x10}, {0x1C2, 0x10}, {0x1C3, 0x10},
        {0x1C4, 0x10}, {0x1C5, 0x10}, {0x1C6, 0x10}, {0x1C7, 0x10}, {0x1C8, 0x10}, {0x104, 0x00},
    };
    EXPECT_EQ(rec.registers(), expected);
    for (const auto& w : rec.writes) {
        // Output from construction belongs to no tick, so it carries a clear flag and tick number
        // 0.
        EXPECT_FALSE(w.inTick);
        EXPECT_EQ(w.tick, 0u);
    }
    EXPECT_EQ(driver->frequencies()[0], 0x1111);
    EXPECT_EQ(driver->frequencies()[8], 0x0909);
    EXPECT_EQ(driver->attenuation(1, 3), 23);
    EXPECT_EQ(driver->patchLevel(0, 5), 0x40);
    EXPECT_EQ(driver->fadeAccumulator(), 77u);
    EXPECT_EQ(driver->mixerByte(), 255);
    EXPECT_FALSE(driver->music().active);
    // Calls nest 16 deep at most, so this capacity lets the return stack fill without allocating.
    EXPECT_GE(driver->music().returns.capacity(), 16u);
    // The stereo driver exposes no image bytes. Its state is read through the accessors above,
    // unlike the MIDI variant's.
    EXPECT_TRUE(driver->image().empty());
}

TEST(VerovaStereo, refusesMissingOrShortDriver) {
    const std::string message = "Invalid INTRO.CC verova resource";
    // Returns the text of the error raised by the constructor, or a fixed marker if there was
    // none, so that refusal and success are compared in the same way.
    const auto build = [](VerovaDriver::Bytes bytes) {
        return thrownAs<std::runtime_error>([&] { VerovaDriver driver(bytes, {}, 3); });
    };
    EXPECT_EQ(build(nullptr), message);
    EXPECT_EQ(build(std::make_shared<const std::vector<std::uint8_t>>()), message);
    VerovaImage shortImage;
    // 3,141 bytes is one short of the smallest driver accepted; 3,142 bytes must pass.
    shortImage.size = 3141;
    EXPECT_EQ(build(shortImage.shared()), message);
    shortImage.size = 3142;
    EXPECT_EQ(build(shortImage.shared()), "<no exception>");
}

// ---- song playback ----------------------------------------------------------------

TEST(VerovaStereo, patchNoteOnAndNoteOffWriteTheChannelsRegisters) {
    Stereo s;
    const Instrument inst;
    // The third note operand, 0x99, has to be read but appears in no register, because this driver
    // takes its levels from the patch.
    s.play(SongAssembler().instrument(3, inst).patch(4, 3).noteOn(4, 0x45, 0x99).delay(2).noteOff(4).end());

    // Channel 4: modulator offset 9, carrier offset 12. Bank 0 then bank 1;
    // the connection byte gets 0x20 in bank 0 and 0x10 in bank 1.
    std::vector<Register> expected = {
        {0x29, 0x21},  {0x49, 0x11},  {0x69, 0xF2},  {0x89, 0x54},  {0xE9, 0x01},
        {0x2C, 0x31},  {0x4C, 0x47},  {0x6C, 0xE3},  {0x8C, 0x65},  {0xEC, 0x02},  {0xC4, 0x2A},
        {0x129, 0x22}, {0x149, 0x12}, {0x169, 0xD4}, {0x189, 0x43}, {0x1E9, 0x00},
        {0x12C, 0x32}, {0x14C, 0x88}, {0x16C, 0xC5}, {0x18C, 0x76}, {0x1EC, 0x03}, {0x1C4, 0x16},
    };
    // Note 0x45: F-number 5 of the table (0x1CA), block 2: 0x9CA, then keyed.
    stereoTone(expected, 4, 0x09CA);
    // The tone is written twice, first without and then with key-on. The chip starts a note when
    // that bit rises, so a note on a channel that is already keyed would not start again without
    // the first write.
    stereoTone(expected, 4, 0x29CA);
    EXPECT_EQ(s.tick(), expected);
    // The whole level byte is kept, KSL bits included, because later level and fade writes have to
    // put those bits back.
    EXPECT_EQ(s.driver->patchLevel(0, 4), 0x47);
    EXPECT_EQ(s.driver->patchLevel(1, 4), 0x88);
    EXPECT_EQ(s.driver->frequencies()[4], 0x29CA);
    for (const auto& w : s.rec.writes) {
        EXPECT_TRUE(w.inTick);
        EXPECT_EQ(w.tick, 1u);
    }

    // The song ran on tick 1 and a delay of 2 makes it due again on tick 3, so exactly one tick
    // stays silent.
    EXPECT_TRUE(s.tick().empty());  // the delay of 2
    std::vector<Register> off;
    stereoTone(off, 4, 0x09CA);  // key-on cleared on the chip, the stored word keeps it
    EXPECT_EQ(s.tick(), off);
    EXPECT_EQ(s.driver->frequencies()[4], 0x29CA);
    EXPECT_FALSE(s.driver->music().active);
}

TEST(VerovaStereo, musicChannelOpcodesActOnChannelsZeroToSix) {
    Stereo s;
    // Channels 7 and 8 belong to effects: the music's note on, note off and
    // patch leave them alone but still read their operands.
    s.play(SongAssembler().instrument(0, Instrument{}).noteOn(7, 1, 0).noteOff(8, 0).patch(7, 0).noteOn(9, 1, 0).delay(1));
    EXPECT_TRUE(s.tick().empty());
    // A handler that returned early without its operands would have left the position out of step,
    // short of the end of the song.
    EXPECT_EQ(s.driver->music().position, s.driver->music().data->size());
}

TEST(VerovaStereo, levelOpcodeSetsTheCarrierWithThePatchKslBits) {
    const struct {
        std::uint8_t which;
        std::vector<Register> expected;
    } cases[] = {
        // Channel 2's carrier is at offset 5; KSL bits 0x40 (bank 0) and 0x80 (bank 1).
        {3, {{0x45, 0x40 | 0x21}}},
        {4, {{0x145, 0x80 | 0x21}}},
        {2, {}},
        {5, {}},
    };
    // Each case gets a new driver, since a level that was set stays in its state. Selector 3
    // reaches bank 0 and 4 reaches bank 1; the neighbours 2 and 5 must write nothing.
    for (const auto& c : cases) {
        Stereo s;
        s.play(SongAssembler().level(2, c.which, 0x21).delay(1));
        EXPECT_EQ(s.tick(), c.expected) << int(c.which);
    }
    // While a fade runs the level opcode is ignored.
    Stereo fading;
    fading.play(SongAssembler().level(2, 3, 0x21).delay(1));
    // The fade is requested after play, because starting music sets the fade speed back to 0.
    fading.driver->command(200, 0);
    const auto writes = fading.tick();
    EXPECT_EQ(fading.driver->attenuation(0, 2), 12);  // untouched by the opcode; the fade has not stepped
    EXPECT_TRUE(writes.empty());
}

TEST(VerovaStereo, delaysCallsAndReturns) {
    // 0: call 5 | 3: delay 2 | 4: return | 5: delay 0 | 7: return
    Stereo s;
    // The delay of 2 fits into its opcode and takes one byte, at 3. The delay of 0 needs an
    // operand, so it takes bytes 5 and 6 and puts the last return at 7.
    s.play(SongAssembler().call(5).delay(2).ret().op(0x10, {0x00}).ret());
    s.tick();
    EXPECT_EQ(s.driver->music().position, 7u);
    // The stack holds the offset behind the call's two operand bytes, so the return resumes at the
    // delay and not at the call.
    EXPECT_EQ(s.driver->music().returns, (std::vector<std::uint64_t>{3}));
    EXPECT_EQ(s.driver->music().wait, 0u);  // a delay of 0 runs again on the next tick
    s.tick();                               // return to 3, delay 2
    EXPECT_EQ(s.driver->music().position, 4u);
    EXPECT_TRUE(s.driver->music().returns.empty());
    s.tick();
    EXPECT_EQ(s.driver->music().position, 4u);
    s.tick();  // a return with an empty stack loops to the start: call again
    EXPECT_EQ(s.driver->music().position, 7u);
    EXPECT_EQ(s.driver->music().returns.size(), 1u);
}

TEST(VerovaStereo, seventeenthNestedCallIsIgnoredWithoutItsOperand) {
    SongAssembler song;
    // Calls are three bytes long and each one targets the next, so 16 of them fill the stack while
    // execution simply walks forward to offset 48.
    for (std::uint16_t i = 0; i < 16; ++i) {
        song.call(static_cast<std::uint16_t>(3 * (i + 1)));
    }
    song.op(0x00).delay(1).end();  // were the operand read, it would be 0xF011
    Stereo s;
    s.play(song);
    s.tick();
    EXPECT_EQ(s.driver->music().returns.size(), 16u);
    // The ignored call takes one byte, at 48, and the delay at 49 then runs, which leaves the
    // position at 50. Skipping operands as well would have passed over the delay.
    EXPECT_EQ(s.driver->music().position, 50u);
    EXPECT_TRUE(s.driver->music().active);
}

TEST(VerovaStereo, loadWithoutPlayKeepsTheOffsetInTheNewSong) {
    Stereo s;
    s.play(SongAssembler().delay(1).delay(1).delay(1));
    s.tick();
    s.tick();
    EXPECT_EQ(s.driver->music().position, 2u);
    // The new song's offset 2 is a note on of channel 1.
    s.driver->load(SongAssembler().delay(1).delay(1).noteOn(1, 0, 0).delay(1).shared(), false);
    // Without the play flag the song neither starts over nor stops; only the bytes under the
    // current position change.
    EXPECT_TRUE(s.driver->music().active);
    std::vector<Register> expected;
    stereoTone(expected, 1, noteWord(s.image, 0));
    stereoTone(expected, 1, noteWord(s.image, 0) | 0x2000);
    EXPECT_EQ(s.tick(), expected);
    // Loading nothing and starting plays nothing.
    s.driver->load(nullptr, true);
    EXPECT_FALSE(s.driver->music().active);
}

// ---- effects --------------------------------------------------------------------

TEST(VerovaStereo, effectStartResetsTheEffectChannels) {
    VerovaImage image;
    image.effects[5] = SongAssembler().delay(3).end().bytes();
    Stereo s(image);
    s.driver->effect(5);
    // Bank 0 then bank 1; channel 8 then 7; each silenced at attenuation 63
    // with its patch's KSL bits (carriers 21 and 20).
    const std::vector<Register> expected = {
        {0xA8, 0},  {0xB8, 0},  {0x55, 0x40 | 63},  {0xA7, 0},  {0xB7, 0},  {0x54, 0x40 | 63},
        {0x1A8, 0}, {0x1B8, 0}, {0x155, 0x80 | 63}, {0x1A7, 0}, {0x1B7, 0}, {0x154, 0x80 | 63},
    };
    // Carrier 21 has its level register at 0x40 + 21 = 0x55, and 63 is the greatest attenuation.
    // The frequency is zeroed before the level, channel by channel.
    EXPECT_EQ(s.rec.registers(), expected);
    EXPECT_TRUE(s.driver->effects().active);
    EXPECT_EQ(s.driver->effects().start, VerovaImage::kMinimumSize);
    // The silent level is also stored, so later level writes start from what the chip really
    // holds.
    EXPECT_EQ(s.driver->attenuation(1, 7), 63);
}

TEST(VerovaStereo, effectsSevenToTenNeverInterruptAndPastTheTableAreIgnored) {
    VerovaImage image;
    image.effects[2] = SongAssembler().delay(5).end().bytes();
    image.effects[8] = SongAssembler().delay(5).end().bytes();
    Stereo s(image);
    // An index past the table must not be used to look up an offset, so the call returns before it
    // touches the state or the chip.
    s.driver->effect(181);
    EXPECT_FALSE(s.driver->effects().active);
    EXPECT_TRUE(s.rec.writes.empty());

    s.driver->effect(2);
    const std::uint64_t start = s.driver->effects().start;
    s.rec.clear();
    // The same call works further down on an idle driver, so it is the running effect that blocks
    // it and not the number itself.
    s.driver->effect(8);  // dropped while an effect runs
    EXPECT_EQ(s.driver->effects().start, start);
    EXPECT_TRUE(s.rec.writes.empty());
    s.driver->effect(2);  // any other replaces it
    EXPECT_FALSE(s.rec.writes.empty());

    Stereo idle(image);
    idle.driver->effect(8);
    EXPECT_TRUE(idle.driver->effects().active);
    // Effect 2 takes two bytes, a delay and an end, so the next stored effect begins two bytes
    // after it.
    EXPECT_EQ(idle.driver->effects().start, start + 2);
}

TEST(VerovaStereo, musicDueOnATickRunsAloneAndTheEffectWaits) {
    VerovaImage image;
    image.effects[0] = SongAssembler().effectNoteOn(8, 0).delay(4).end().bytes();
    Stereo s(image);
    s.play(SongAssembler().noteOn(0, 0, 0).delay(3).end());
    s.driver->effect(0);
    s.rec.clear();

    std::vector<Register> music;
    stereoTone(music, 0, noteWord(s.image, 0));
    stereoTone(music, 0, noteWord(s.image, 0) | 0x2000);
    EXPECT_EQ(s.tick(), music);
    // The effect is postponed, not skipped: its position has not moved, and it begins in full on
    // the first tick the song leaves free.
    EXPECT_EQ(s.driver->effects().position, s.driver->effects().start);

    std::vector<Register> effect;
    stereoTone(effect, 8, noteWord(s.image, 0));
    stereoTone(effect, 8, noteWord(s.image, 0) | 0x2000);
    EXPECT_EQ(s.tick(), effect);

    // A song due on every tick starves the effect, whose wait stays as it is.
    Stereo starved(image);
    // The return at the end sends the song back to its delay of 1, so it is due on every tick and
    // leaves none for effects.
    starved.play(SongAssembler().delay(1).ret());
    starved.driver->effect(0);
    starved.tick();
    starved.tick();
    starved.tick();
    EXPECT_EQ(starved.driver->effects().position, starved.driver->effects().start);
    EXPECT_EQ(starved.driver->effects().wait, 0u);
}

TEST(VerovaStereo, effectStreamOpcodes) {
    VerovaImage image;
    // 00 is nothing in effects (no operand, no call); 10 w delays; FF loops.
    image.effects[0] = SongAssembler().op(0x00).delay(1).ret().bytes();
    // The three opcodes are chosen for their differences: a pitch writes the whole tone, a key off
    // only the high bytes, and the 8n opcode takes a note operand.
    image.effects[1] = SongAssembler().pitch(8, 0x21).keyOff(8).noteOff(7, 0x40).delay(1).bytes();
    Stereo s(image);
    s.driver->effect(0);
    s.tick();
    // The 00 and the delay take one byte each, so the position stands on the FF at offset 2. Had
    // 00 read a call target, it would have landed elsewhere.
    EXPECT_EQ(s.driver->effects().position, s.driver->effects().start + 2);
    s.tick();  // FF loops back to the start, 00, delay
    EXPECT_EQ(s.driver->effects().position, s.driver->effects().start + 2);
    EXPECT_TRUE(s.driver->effects().active);

    s.driver->effect(1);
    s.rec.clear();
    std::vector<Register> expected;
    const std::uint16_t f = noteWord(s.image, 0x21);
    stereoTone(expected, 8, f);  // pitch: no key-on
    // Key off rewrites only the high byte in each bank, since key-on lives there. The pitch never
    // set that bit, so the byte has the value already written.
    expected.insert(expected.end(), {{0xB8, static_cast<std::uint8_t>(f >> 8)}, {0x1B8, static_cast<std::uint8_t>(f >> 8)}});
    stereoTone(expected, 7, noteWord(s.image, 0x40));  // 8n in effects is a pitch too
    EXPECT_EQ(s.tick(), expected);
}

TEST(VerovaStereo, reservedChannelSevenIgnoresSoundOpcodesButNotKeyOffOrSlideOff) {
    const Instrument inst;
    const std::vector<std::uint8_t> instrument = inst.stereoPart();
    const struct {
        const char* name;
        SongAssembler program;
        bool actsWhenReserved;
    } cases[] = {
        {"note on", SongAssembler().effectNoteOn(7, 3), false},
        {"pitch 6n", SongAssembler().pitch(7, 3), false},
        {"pitch 8n", SongAssembler().noteOff(7, 3), false},
        {"level", SongAssembler().effectLevel(7, 3, 9), false},
        {"patch", SongAssembler().instrument(0, instrument).patch(7, 0), false},
        {"key off", SongAssembler().keyOff(7), true},
    };
    for (const auto& c : cases) {
        // Mode 0 leaves channel 7 free and mode 2 reserves it. Running both shows that an opcode
        // is silent because of the mode and not because it has no effect.
        for (std::uint16_t mode : {0, 2}) {
            VerovaImage image;
            image.channel7Mode = mode;
            image.effects[0] = SongAssembler(c.program).delay(1).bytes();
            Stereo s(image);
            s.driver->effect(0);
            s.rec.clear();
            const bool acts = !s.tick().empty();
            EXPECT_EQ(acts, mode == 0 || c.actsWhenReserved) << c.name << " mode " << mode;
            // A wait of 1 means that the delay behind the opcode was reached, so an ignored opcode
            // still steps over its operands.
            EXPECT_EQ(s.driver->effects().wait, 1u) << c.name;  // operands were read
        }
    }
    // Slides: on is ignored while reserved, off always acts.
    VerovaImage reserved;
    reserved.channel7Mode = 2;
    reserved.effects[0] = SongAssembler().slideOn(7, 1, 5).slideOn(8, 1, 5).delay(1).slideOff(8).delay(1).bytes();
    Stereo s(reserved);
    s.driver->effect(0);
    s.tick();
    // Channel 8 runs the same opcode in the same mode and does slide, so only channel 7 is
    // reserved.
    EXPECT_EQ(s.driver->slides()[7].active, 0);
    EXPECT_EQ(s.driver->slides()[8].active, 1);
    s.tick();
    EXPECT_EQ(s.driver->slides()[8].active, 0);
}

// ---- postprocess: fades and slides ----------------------------------------------

TEST(VerovaStereo, fadeStepRaisesEveryMusicChannelAfterWritingItsCurrentLevel) {
    Stereo s;
    s.driver->command(255, 0);
    EXPECT_EQ(s.driver->fadeCounter(), 63);
    EXPECT_TRUE(s.tick().empty());  // 255 + 0 does not carry
    EXPECT_EQ(s.driver->fadeAccumulator(), 255u);

    std::vector<Register> expected;
    for (int ch = 6; ch >= 0; --ch) {
        const std::uint32_t carrier = test::kCarrierOffsets[ch];
        // A step writes the stored attenuation first and raises it afterwards. The first step
        // therefore leaves the sound unchanged, and the increase is heard one step later.
        expected.emplace_back(0x40 + carrier, 0x40 | s.image.attenuations0[ch]);
        expected.emplace_back(0x140 + carrier, 0x80 | s.image.attenuations1[ch]);
    }
    EXPECT_EQ(s.tick(), expected);
    EXPECT_EQ(s.driver->fadeCounter(), 62);
    // The sum 255 + 255 = 510 keeps 254 after the carry. At this speed the accumulator loses one
    // with each step, so it goes on carrying on every tick.
    EXPECT_EQ(s.driver->fadeAccumulator(), 254u);
    EXPECT_EQ(s.driver->attenuation(0, 6), s.image.attenuations0[6] + 1);
    EXPECT_EQ(s.driver->attenuation(1, 0), s.image.attenuations1[0] + 1);
    EXPECT_EQ(s.driver->attenuation(0, 7), s.image.attenuations0[7]);  // effect channels are left alone
}

TEST(VerovaStereo, fadeSkipsChannelsAtSixtyThreeAndItsSixtyFourthStepStopsTheMusic) {
    VerovaImage image;
    // Starting above the limit shows that the test is for equality: 70 is never equal to 63, so
    // all 63 steps raise it, up to 133.
    image.attenuations0[2] = 70;  // only exactly 63 is left alone
    Stereo s(image);
    // The song only waits, so the writes and levels come from the fade. The tick that reads the
    // delay also feeds the accumulator, which is why the first step falls on tick 2.
    s.play(SongAssembler().delay(200).end());
    s.driver->command(255, 0);
    for (int i = 0; i < 64; ++i) {
        s.tick();
    }
    EXPECT_EQ(s.driver->fadeCounter(), 0);  // 63 steps, on ticks 2 to 64
    EXPECT_EQ(s.driver->attenuation(0, 0), 63);
    EXPECT_EQ(s.driver->attenuation(0, 2), 70 + 63);
    EXPECT_EQ(s.driver->fadeSpeed(), 255u);
    EXPECT_TRUE(s.driver->music().active);

    s.rec.clear();
    // The counter goes from 0 to -1 here, and that is what ends the music. At 0 the fade is still
    // running.
    s.tick();
    EXPECT_EQ(s.driver->fadeCounter(), -1);
    EXPECT_EQ(s.driver->fadeSpeed(), 0u);
    EXPECT_FALSE(s.driver->music().active);
    // The stop: bank 0 then bank 1, channels 6 down to 0, frequency zeroed.
    std::vector<Register> stop;
    // Seven music channels with two registers in two banks make 28 writes. Channels 7 and 8 are
    // left out, so an effect goes on sounding.
    for (std::uint32_t bank : {0u, 0x100u}) {
        for (std::uint32_t ch = 7; ch-- > 0;) {
            stop.emplace_back(bank + 0xA0 + ch, 0);
            stop.emplace_back(bank + 0xB0 + ch, 0);
        }
    }
    EXPECT_EQ(s.rec.registers(), stop);
}

TEST(VerovaStereo, patchDuringAFadeComesInAtTheFadeLevelInBankZero) {
    Stereo s;
    // The delay in front puts the patch on the second tick, when the fade is already running.
    s.play(SongAssembler().delay(1).instrument(0, Instrument{}).patch(0, 0).delay(9));
    // Two units a tick need 128 ticks to carry, so in these two ticks no fade write can mix with
    // the patch.
    s.driver->command(2, 0);  // slow: no step for a while
    s.tick();
    const auto writes = s.tick();
    ASSERT_EQ(writes.size(), 22u);
    // A patch is 11 writes per bank, and the carrier level is the seventh, at index 6 and again at
    // 11 + 6 = 17. Only bank 0 is lowered, to 0x40 | 63 = 0x7F, keeping its KSL bits.
    EXPECT_EQ(writes[6], (Register{0x43, (0x47 & 0xC0) | 63}));
    EXPECT_EQ(writes[17], (Register{0x143, 0x88}));
    // The stored level stays the patch's own 0x47, although the chip was given another.
    EXPECT_EQ(s.driver->patchLevel(0, 0), 0x47);
}

TEST(VerovaStereo, slidesMoveTheFrequencyAndCarryIntoTheBlock) {
    const struct {
        std::uint16_t fnumber;
        std::uint8_t block;
        std::int16_t delta;
        std::uint16_t expected;  // key-on set by the note on
    } cases[] = {
        {600, 3, 100, 0x2000 | (3 << 10) | 700},         // stays in the octave
        {633, 3, 100, 0x2000 | (3 << 10) | 733},         // 733 is the last F-number kept
        {634, 3, 100, 0x2000 | (4 << 10) | 367},         // 734: one octave up, halved
        {647, 3, 100, 0x2000 | (4 << 10) | (747 >> 1)},  // 747 > 733: one octave up
        {647, 7, 100, 0x2000 | (0 << 10) | (747 >> 1)},  // the block wraps within three bits
        {1023, 2, 1025, 0x2000 | (3 << 10) | 1},         // 2048 / 2 leaves no F-number: one more
        {500, 3, -100, 0x2000 | (3 << 10) | 400},        // stays
        {489, 3, -100, 0x2000 | (3 << 10) | 389},        // 389 is the lowest F-number kept
        {488, 3, -100, 0x2000 | (2 << 10) | 776},        // 388: one octave down, doubled
        {373, 4, -100, 0x2000 | (3 << 10) | 546},        // 273 ≤ 388: one octave down
        {373, 0, -100, 0x2000 | (7 << 10) | 546},        // wraps down
        {100, 5, -100, 0x2000 | (4 << 10) | 0x3FF},      // 0 doubled is 0: one less
    };
    for (const auto& c : cases) {
        VerovaImage image;
        image.fNumbers[0] = c.fnumber;
        // Note entry 0 supplies the F-number and the top three bits of the note byte supply the
        // block. Speed 255 makes the slide step on the very tick that starts the note.
        image.effects[0] = SongAssembler().effectNoteOn(8, static_cast<std::uint8_t>(c.block << 5)).slideOn(8, 255, c.delta).delay(9).bytes();
        Stereo s(image);
        s.driver->effect(0);
        s.rec.clear();
        const auto writes = s.tick();
        // The note on writes two tones of four registers, so the slide's tone is entries 8 to 11.
        ASSERT_EQ(writes.size(), 12u) << c.fnumber;
        std::vector<Register> slide;
        stereoTone(slide, 8, c.expected);
        EXPECT_EQ(std::vector<Register>(writes.begin() + 8, writes.end()), slide) << c.fnumber << " " << c.delta;
        // The stored word must follow the chip, since the next step adds its delta to it.
        EXPECT_EQ(s.driver->frequencies()[8], c.expected);
    }
}

TEST(VerovaStereo, slideStepsWhenItsAccumulatorCarries) {
    VerovaImage image;
    image.fNumbers[0] = 300;
    image.effects[0] = SongAssembler().effectNoteOn(8, 0).slideOn(8, 0x80, 1).delay(20).bytes();
    Stereo s(image);
    s.driver->effect(0);
    std::vector<std::uint16_t> seen;
    for (int i = 0; i < 4; ++i) {
        s.tick();
        // The mask leaves the ten F-number bits and drops block and key-on, so the list shows the
        // steps alone.
        seen.push_back(s.driver->frequencies()[8] & 0x3FF);
    }
    // 255 + 128 carries, 127 + 128 does not, 255 + 128 carries, ...
    EXPECT_EQ(seen, (std::vector<std::uint16_t>{301, 301, 302, 302}));
    // A new effect switches the slides of 8 and 7 off.
    s.driver->effect(0);
    EXPECT_EQ(s.driver->slides()[8].active, 0);
}

// ---- commands -----------------------------------------------------------------

TEST(VerovaStereo, commandsStopStartFadeAndMixer) {
    Stereo s;
    s.play(SongAssembler().delay(1).ret());
    EXPECT_TRUE(s.driver->music().active);
    s.driver->command(0, 0);
    EXPECT_FALSE(s.driver->music().active);
    // The 28 writes are the silencing of seven music channels, two registers each, in both banks.
    EXPECT_EQ(s.rec.writes.size(), 28u);
    s.driver->command(1, 0);
    EXPECT_TRUE(s.driver->music().active);
    s.driver->command(9, 0);
    EXPECT_EQ(s.driver->fadeSpeed(), 9u);
    s.driver->command(1, 0);  // a start ends the fade
    EXPECT_EQ(s.driver->fadeSpeed(), 0u);
    // The value after the level command must fall through without touching state, and not count as
    // a fade with a large speed.
    s.driver->command(257, 0);  // unknown: nothing
    const struct {
        std::uint32_t level;
        std::uint8_t mixer;
    } mixers[] = {{0xFF, 0x55}, {0x80, 0xEE}, {0x00, 0x66}, {0x10, 0x77}, {0x40, 0xAA}};
    // The pairs follow one rule: the level's high nibble plus 6, cut to four bits, fills both
    // halves of the mixer byte. 0x80 gives 8 + 6 = 0xE, so 0xEE; 0xFF gives 15 + 6 = 21, which
    // wraps to 5, so 0x55.
    for (const auto& m : mixers) {
        s.driver->command(256, m.level);
        EXPECT_EQ(s.driver->mixerByte(), m.mixer) << m.level;
    }
}

// ---- failures ----------------------------------------------------------------

TEST(VerovaStereo, badSongsEndInTheirMessages) {
    // The message depends on what ran out. A missing opcode or byte operand is truncated bytecode,
    // half of a call's two-byte target is a truncated resource or song. Instruments are numbered 0
    // to 15, so 16 is invalid. A patch fills 22 registers, so 21 bytes are one too few. A loop
    // with no delay must raise an error and not hang the tick.
    const struct {
        SongAssembler song;
        std::string message;
    } cases[] = {
        {SongAssembler(), "Truncated verova bytecode"},
        {SongAssembler().op(0x90, {0x45}), "Truncated verova bytecode"},
        {SongAssembler().op(0x10), "Truncated verova bytecode"},
        {SongAssembler().op(0xB0, {1, 2, 3}), "Truncated verova bytecode"},
        {SongAssembler().call(200), "Truncated verova bytecode"},
        {SongAssembler().op(0x00, {0x05}), "Truncated verova resource or song"},
        {SongAssembler().patch(0, 16), "Invalid verova instrument"},
        {SongAssembler().patch(0, 0).delay(1).end(), "Truncated verova instrument"},
        {SongAssembler().instrument(1, std::vector<std::uint8_t>(21, 0)), "Truncated verova bytecode"},
        {SongAssembler().ret(), "Verova bytecode does not yield"},
        {SongAssembler().op(0x50, {0, 0}).ret(), "Verova bytecode does not yield"},
    };
    for (const auto& c : cases) {
        // Every song gets a new driver, so state left by one failure cannot cause the next.
        Stereo s;
        s.play(c.song);
        EXPECT_EQ(thrownAs<std::runtime_error>([&] { s.driver->tick(); }), c.message);
    }
    // Instruments outlive a load: one defined late in a long song is truncated
    // in a shorter one.
    Stereo s;
    SongAssembler longSong;
    // The call to offset 4 defines the instrument and returns to the delay at 3, so the tick ends
    // normally with instrument 1 known.
    longSong.op(0x00, {0x04, 0x00}).op(0x11).instrument(1, Instrument{}).ret();
    s.play(longSong);
    s.tick();
    // Instrument 1 still refers to the place it had in the longer song, which lies past the end of
    // this one. The patch must notice that and not read beyond the data.
    s.driver->load(SongAssembler().patch(0, 1).delay(1).shared(), true);
    EXPECT_EQ(thrownAs<std::runtime_error>([&] { s.driver->tick(); }), "Truncated verova instrument");
}

TEST(VerovaStereo, failureLeavesTheTickFlagClearAndTheStateReached) {
    Stereo s;
    // The note on is complete before the cut-off opcode is reached, so the test can tell finished
    // work from failed work.
    s.play(SongAssembler().noteOn(2, 0, 0).op(0x90));
    EXPECT_EQ(thrownAs<std::runtime_error>([&] { s.driver->tick(); }), "Truncated verova bytecode");
    // The tick is counted even though it threw, and the key-on word shows that the note is not
    // rolled back.
    EXPECT_EQ(s.driver->ticks(), 1u);
    EXPECT_EQ(s.driver->frequencies()[2], noteWord(s.image, 0) | 0x2000);
    s.driver->command(0, 0);
    // Were the flag still set after the exception, this later write would be marked as part of a
    // tick.
    EXPECT_FALSE(s.rec.writes.back().inTick);
}

TEST(VerovaStereo, anEmptySinkChangesNothingButTheOutput) {
    VerovaImage image;
    // Note, slide, delays and key off keep channel 8 changing, so a difference between the two
    // drivers would have many places to show.
    image.effects[3] = SongAssembler().effectNoteOn(8, 9).slideOn(8, 200, -30).delay(3).keyOff(8).delay(2).end().bytes();
    const auto song = SongAssembler()
                          .instrument(0, Instrument{})
                          .patch(1, 0)
                          .noteOn(1, 40, 0)
                          .delay(5)
                          .level(1, 4, 20)
                          .noteOff(1)
                          .delay(3)
                          .ret()
                          .shared();
    DriverRecorder rec;
    auto heard = rec.make(image.shared(), 3);
    // The second driver gets an empty sink and otherwise the same image and kind, so the sink is
    // the only difference.
    VerovaDriver silent(image.shared(), {}, 3);
    for (VerovaDriver* d : {heard.get(), &silent}) {
        d->load(song, true);
        // At 150 units a tick the 64 fade steps are used up after about 110 ticks, so the 300
        // ticks cover playing, fading and the time after the music has stopped.
        d->command(150, 0);
    }
    for (int i = 0; i < 300; ++i) {
        for (VerovaDriver* d : {heard.get(), &silent}) {
            // Effects start on iterations 5, 45, 85 and so on, on both drivers just before the
            // same tick.
            if (i % 40 == 5) {
                d->effect(3);
            }
            d->tick();
        }
        // Comparing inside the loop stops at the first iteration that differs and prints it, where
        // a check at the end would only show that the drivers had parted.
        ASSERT_EQ(heard->music().position, silent.music().position) << i;
        ASSERT_EQ(heard->effects().position, silent.effects().position) << i;
        ASSERT_EQ(heard->frequencies(), silent.frequencies()) << i;
        ASSERT_EQ(heard->fadeCounter(), silent.fadeCounter()) << i;
        ASSERT_EQ(heard->fadeSpeed(), silent.fadeSpeed()) << i;
        ASSERT_EQ(heard->attenuation(0, 1), silent.attenuation(0, 1)) << i;
    }
    EXPECT_EQ(silent.ticks(), 300u);
    // Without any writes on the heard side, the comparison would say nothing about the sink.
    EXPECT_FALSE(rec.writes.empty());
}

}  // namespace
}  // namespace kestrin
