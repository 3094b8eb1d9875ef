// The mono FM variant of the music driver interpreter: one register bank, state
// kept in the driver image where the original driver kept it, opcodes looked
// up through the driver's own dispatch tables.
//
// Image layout (first layout "admus", kind 1 / second layout, kinds 2 and 6):
//   15           u16        channel-7 mode word
//   235 / 237    9 × u8     carrier KSL bytes of channels 0..8
//   244 / 246    9 × u8     attenuations
//   253 / 255    9 × u16    frequency words
//   284 / 286    16 × u16   music instrument offsets (into the song)
//   316 / 318    16 × u16   effect instrument offsets (into the driver)
//   350 / -      u16        slide counter (first layout only)
//   389          u8         initial fade accumulator
//   391          u8         volume byte
//   392          9 × u8     modulator operator offsets
//   401          9 × u8     carrier operator offsets
//   410          32 × u16   F-number table
//   458          16 × u16   music dispatch table (handler offsets)
//   490          16 × u16   effect dispatch table
//   2421 / 2383  181 × u16  effect table (offsets into the driver)
//   minimum size 2783 / 2745
#include <stdexcept>

#include "audio/verova_driver.h"

namespace kestrin {

// Turns song and effect bytecode into register writes for the nine channels of an FM chip. Each
// instruction goes from monoStep through the driver's dispatch table to a handler offset, which
// the target tables map to a MonoHandler case. Frequency words, attenuations, instrument offsets
// and the slide counter live in the writable image, so monoInit has to copy the driver there
// before anything reads them. monoPostprocess advances fades and slides on that same state.
// Stopping clears channels 0 to 6, while starting an effect clears channel 8 and, if the mode word
// is 0, channel 7.
struct VerovaDriver::MonoLayout {
    std::uint64_t ksl;
    std::uint64_t attenuations;
    std::uint64_t frequencies;
    std::uint64_t musicInstruments;
    std::uint64_t effectInstruments;
    std::uint64_t effectTable;
    // Equals the end of the effect table, so an index of 0 to 180 stays inside the image: 2421 +
    // 181 × 2 = 2783 in the first layout.
    std::uint64_t minimumSize;
    std::uint8_t musicLevelSelector;  // the `which` operand a music level acts on
    bool first;                       // the first layout ("admus")
};

namespace {

constexpr std::uint64_t kMonoChannel7Mode = 15;
constexpr std::uint64_t kSlideCounter = 350;
constexpr std::uint64_t kMonoFadeAccumulator = 389;
constexpr std::uint64_t kMonoVolume = 391;
constexpr std::uint64_t kMonoModulators = 392;
constexpr std::uint64_t kMonoCarriers = 401;
// Entries 24 to 31 share their bytes with the music dispatch table, since 410 + 2 × 24 = 458.
constexpr std::uint64_t kMonoFNumbers = 410;
constexpr std::uint64_t kMonoMusicDispatch = 458;
constexpr std::uint64_t kMonoEffectDispatch = 490;

// These values are labels for the switch in monoStep, not opcodes; an opcode reaches one only
// through a dispatch table and a handler offset.
enum MonoHandler : unsigned {
    kCall = 0,
    kDelay = 1,
    kDefine = 2,
    kEffectLevel = 3,
    kSkipTwo = 4,
    kPitch = 6,
    kKeyOff = 7,
    kNoteOffPitch = 8,
    kNoteOn = 9,
    kMusicLevel = 10,
    kSkipBlock = 11,
    kPatch = 12,
    kSlideOff = 13,
    kSlideOn = 14,
    kEnd = 15,
    kNoOp = 16,
};

// The handler offsets of the original program, per layout.
struct MonoTarget {
    std::uint16_t first;
    std::uint16_t second;
    MonoHandler handler;
};

// Music and effects need separate tables because the same operation can sit at different offsets:
// in the first layout a call is 0x789 for music but 0x7CF for effects, while slide-on is 0x6C5 in
// both.
constexpr MonoTarget kMonoMusicTargets[] = {
    {0x789, 0x77E, kCall},     {0x7F2, 0x7E7, kDelay},        {0x804, 0x7F9, kDefine},
    {0x56E, 0x56C, kNoOp},     {0x56C, 0x56A, kSkipTwo},      {0x56D, 0x56B, kPitch},
    {0x5D1, 0x5CF, kNoteOffPitch}, {0x613, 0x611, kNoteOn},   {0x67C, 0x67A, kMusicLevel},
    {0x562, 0x560, kSkipBlock}, {0x713, 0x70B, kPatch},       {0x705, 0x6FD, kSlideOff},
    {0x6C5, 0x6C3, kSlideOn},  {0x815, 0x80A, kEnd},
};

constexpr MonoTarget kMonoEffectTargets[] = {
    {0x7CF, 0x7C4, kCall},     {0x7AC, 0x7A1, kDelay},        {0x7BE, 0x7B3, kDefine},
    {0x69F, 0x69D, kEffectLevel}, {0x56E, 0x56C, kNoOp},      {0x58A, 0x588, kPitch},
    {0x5B1, 0x5AF, kKeyOff},   {0x5ED, 0x5EB, kNoteOffPitch}, {0x645, 0x643, kNoteOn},
    {0x734, 0x72C, kPatch},    {0x705, 0x6FD, kSlideOff},     {0x6C5, 0x6C3, kSlideOn},
    {0x83A, 0x82F, kEnd},
};

// Searches linearly and compares only the column of the active layout. An offset that is not
// listed throws, so an unknown handler is not silently skipped with its operands unread.
template <std::size_t N>
MonoHandler monoHandler(const MonoTarget (&targets)[N], std::uint16_t offset, bool first) {
    for (const MonoTarget& target : targets) {
        if ((first ? target.first : target.second) == offset) {
            return target.handler;
        }
    }
    throw std::runtime_error("Unsupported mono FM dispatch target");
}

}  // namespace

// Any kind other than 1 gets the second layout, so the kind has to be checked first, as monoInit
// does. The layouts are static, which keeps the returned reference valid.
const VerovaDriver::MonoLayout& VerovaDriver::mono() const {
    static constexpr MonoLayout first{235, 244, 253, 284, 316, 2421, 2783, 2, true};
    static constexpr MonoLayout second{237, 246, 255, 286, 318, 2383, 2745, 5, false};
    return kind_ == 1 ? first : second;
}

void VerovaDriver::monoInit() {
    // The order matters: the kind is checked before mono() picks a layout, and the pointer before
    // its size is read.
    if ((kind_ != 1 && kind_ != 2 && kind_ != 6) || !driver_ || driver_->size() < mono().minimumSize) {
        throw std::runtime_error("Invalid INTRO mono FM driver resource");
    }
    // Must come before the fade accumulator read and the two resets below, which take their data
    // from the image. It also discards all state an earlier run left there.
    image_.assign(driver_->begin(), driver_->end());
    clearStreams();
    slides_.fill(Slide{});
    fadeSpeed_ = 0;
    fadeCounter_ = 0;
    fadeAccumulator_ = imageByte(kMonoFadeAccumulator);
    // Bit 5 of register 0x01 enables waveform selection, without which an OPL2 ignores the 0xE0
    // values that monoPatch writes. Zero in 0xBD keeps rhythm mode off, leaving all nine channels
    // melodic.
    write(0x01, 0x20);
    write(0x08, 0x00);
    write(0xBD, 0x00);
    monoStop();
    monoResetEffects();
}

// Whether a channel handler acts on channel 7; the two layouts gate
// differently. Handlers 7, 10 and 13 are never gated.
bool VerovaDriver::monoGate(unsigned handler, unsigned channel) const {
    if (channel != 7) {
        return true;
    }
    const std::uint16_t mode = imageWord(kMonoChannel7Mode);
    if (mono().first) {
        return mode == 0;
    }
    // In the second layout mode 1 splits the handlers: note-on, effect level and slide-on still
    // act on channel 7, but pitch and note-off-pitch do not.
    switch (handler) {
        case kPitch:
        case kNoteOffPitch:
            return mode == 0;
        case kPatch:
            return true;
        default:
            return mode != 2;
    }
}

std::uint16_t VerovaDriver::monoFreq(unsigned channel) const { return imageWord(mono().frequencies + 2 * channel); }

// Updates only the stored word, not the chip, so callers pair it with a register write. The word
// holds F-number, block and the key-on bit 0x2000, which later key-offs and slides start from.
void VerovaDriver::monoCache(unsigned channel, std::uint16_t frequency) {
    rolWord(mono().frequencies + 2 * channel, frequency);
}

// The low five bits pick the F-number and the top three give the block, which 1024 moves to bit
// 10. For d = 0x45 that is table entry 5 plus 2 × 1024.
std::uint16_t VerovaDriver::monoNote(std::uint8_t d) const {
    return static_cast<std::uint16_t>(imageWord(kMonoFNumbers + 2 * (d & 31)) + (d >> 5) * 1024);
}

// The high byte carries the key-on bit, so it goes last, once the low pitch bits are in place. For
// 0x2A57 the writes are 0x57 and then 0x2A.
void VerovaDriver::monoTone(unsigned channel, std::uint16_t frequency) {
    write(0xA0 + channel, static_cast<std::uint8_t>(frequency));
    write(0xB0 + channel, static_cast<std::uint8_t>(frequency >> 8));
}

// Keeps the attenuation for later fade steps and combines it with the key scaling bits of the last
// patch, which share the register and would otherwise be lost.
void VerovaDriver::monoLevel(unsigned channel, std::uint8_t attenuation) {
    setImageByte(mono().attenuations + channel, attenuation);
    write((0x40 + imageByte(kMonoCarriers + channel)) & 0xFF,
          static_cast<std::uint8_t>(attenuation | (imageByte(mono().ksl + channel) & 0xC0)));
}

// Record, 11 bytes: modulator (5), carrier (5), feedback/connection. The
// carrier level is raised by the volume byte and held at 63 at most; while
// a fade runs it comes in at the fade counter.
void VerovaDriver::monoPatch(Stream& stream, unsigned channel, std::uint8_t instrument) {
    if (instrument > 15 || channel > 8) {
        throw std::runtime_error("Invalid mono FM instrument");
    }
    // The stream decides which instrument table applies, because music offsets point into the song
    // and effect offsets into the driver.
    const std::uint64_t table = &stream == &effects_ ? mono().effectInstruments : mono().musicInstruments;
    const std::uint64_t at = imageWord(table + 2 * instrument);
    // Subtracting after the first comparison avoids underflow, and checking all 11 bytes here
    // means a bad offset throws before any register is written.
    if (!stream.data || at > stream.data->size() || stream.data->size() - at < 11) {
        throw std::runtime_error("Truncated mono FM instrument");
    }
    const std::uint8_t* record = stream.data->data() + at;
    const std::uint8_t offsets[2] = {imageByte(kMonoModulators + channel), imageByte(kMonoCarriers + channel)};
    const std::uint32_t registers[5] = {0x20, 0x40, 0x60, 0x80, 0xE0};
    for (unsigned op = 0; op < 2; ++op) {
        for (unsigned k = 0; k < 5; ++k) {
            std::uint8_t value = record[5 * op + k];
            if (op == 1 && k == 1) {
                // Stores the byte before volume is applied, so monoLevel can still take its top
                // two bits from the original record.
                setImageByte(mono().ksl + channel, value);
                // With volume 100 the raise is 27 / 2 = 13, so a level of 20 becomes 33 and one of
                // 60 is held at 63. The sum wraps at 256 before the limit is applied.
                const unsigned raised = (value + static_cast<std::uint8_t>(127 - imageByte(kMonoVolume)) / 2) % 256;
                value = static_cast<std::uint8_t>(raised > 63 ? 63 : raised);
                if (fadeSpeed_ != 0) {
                    value = static_cast<std::uint8_t>(fadeCounter_);
                }
            }
            write((registers[k] + offsets[op]) & 0xFF, value);
        }
    }
    write(0xC0 + channel, record[10]);
}

// Zero frequency words also clear the key-on bit, which releases the notes. Channels 7 and 8 are
// left alone, so a running effect survives a music stop.
void VerovaDriver::monoStop() {
    music_.active = false;
    fadeSpeed_ = 0;
    for (int ch = 6; ch >= 0; --ch) {
        monoCache(ch, 0);
        monoTone(ch, 0);
    }
}

// Releases the effect channels and sets them to 63, the greatest attenuation. Channel 7 is touched
// only when the mode word is 0, in both layouts.
void VerovaDriver::monoResetEffects() {
    const bool channel7 = imageWord(kMonoChannel7Mode) == 0;
    for (unsigned ch : {7u, 8u}) {
        if (ch == 8 || channel7) {
            monoCache(ch, 0);
            monoTone(ch, 0);
            monoLevel(ch, 63);
        }
    }
}

bool VerovaDriver::monoExecute(Stream& stream, bool isEffect) {
    return run(stream, isEffect, &VerovaDriver::monoStep, "Mono FM bytecode does not yield");
}

// One instruction through the driver's dispatch table. Gated and out-of-range
// channels still read their operands.
VerovaDriver::Outcome VerovaDriver::monoStep(Stream& stream, bool isEffect) {
    const std::uint8_t opcode = byte(stream);
    const unsigned n = opcode & 0x0F;
    const std::uint16_t target = dispatch(isEffect ? kMonoEffectDispatch : kMonoMusicDispatch, opcode);
    const bool first = mono().first;
    const MonoHandler handler = isEffect ? monoHandler(kMonoEffectTargets, target, first) : monoHandler(kMonoMusicTargets, target, first);
    // Checking n first keeps channel numbers 9 to 15 from indexing past the nine-entry tables.
    // Music notes and patches use their own limit of 6 instead.
    const bool channel = n <= 8 && monoGate(handler, n);
    switch (handler) {
        case kNoOp:
            break;
        case kCall:
            call(stream);
            break;
        case kDelay:
            delay(stream, n);
            return Outcome::Yield;
        case kDefine:
            // The instrument record sits inline in the bytecode, so its position is saved for
            // monoPatch and the stream then jumps over it; otherwise the record would run as
            // instructions. Only the low 16 bits of the position are kept.
            rolWord((isEffect ? mono().effectInstruments : mono().musicInstruments) + 2 * n,
                    static_cast<std::uint16_t>(stream.position));
            stream.position += isEffect ? 11 : 26;
            break;
        case kEffectLevel:
            if (isEffect) {
                const std::uint8_t a = byte(stream);
                // A running fade owns the levels, so the operand is consumed but not applied; the
                // music level handler does the same.
                if (channel && fadeSpeed_ == 0) {
                    monoLevel(n, a);
                }
            }
            break;
        case kSkipTwo:
            if (!isEffect) {
                stream.position += 2;
            }
            break;
        case kPitch:
        case kNoteOffPitch: {
            if (!isEffect && handler == kPitch) {
                stream.position += 1;
                break;
            }
            const std::uint8_t d = byte(stream);
            if (isEffect) {
                if (channel) {
                    const std::uint16_t f = monoNote(d);
                    monoCache(n, f);
                    monoTone(n, f);
                }
            } else if (n <= 6) {
                // Music ignores the operand and resends the stored pitch without its key-on bit,
                // so the note is released at its own pitch. The stored word stays unchanged.
                monoTone(n, monoFreq(n) & 0x1FFF);
            }
            break;
        }
        case kKeyOff:
            if (isEffect && n <= 8) {
                // Clears the key-on bit in the stored word too, so a later slide does not start
                // from a keyed word. Only the high register needs writing, as the pitch is
                // unchanged.
                const std::uint16_t f = monoFreq(n) & ~0x2000;
                monoCache(n, f);
                write(0xB0 + n, static_cast<std::uint8_t>(f >> 8));
            }
            break;
        case kNoteOn: {
            const std::uint8_t d = byte(stream);
            if (!isEffect) {
                byte(stream);
            }
            if (isEffect ? channel : n <= 6) {
                const std::uint16_t f = monoNote(d);
                // The chip starts an envelope when key-on goes from 0 to 1, so the pitch is
                // written without the bit first. Without this, a note following a held one would
                // not be struck again.
                monoTone(n, f);
                monoCache(n, f | 0x2000);
                monoTone(n, f | 0x2000);
            }
            break;
        }
        case kMusicLevel:
            if (!isEffect) {
                const std::uint8_t which = byte(stream);
                const std::uint8_t a = byte(stream);
                if (n <= 8 && which == mono().musicLevelSelector && fadeSpeed_ == 0) {
                    monoLevel(n, a);
                }
            }
            break;
        case kSkipBlock:
            if (!isEffect) {
                skipThrough(stream, 0xF7);
            }
            break;
        case kPatch: {
            const std::uint8_t instrument = byte(stream);
            if (isEffect ? channel : n <= 6) {
                monoPatch(stream, n, instrument);
            }
            break;
        }
        case kSlideOff:
            if (n <= 8) {
                slides_[n].active = 0;
            }
            break;
        case kSlideOn: {
            if (first) {
                // The counter restarts even when the channel is gated or out of range.
                rolWord(kSlideCounter, 0);
            }
            const std::uint8_t step = byte(stream);
            const std::uint8_t high = byte(stream);
            const std::uint8_t low = byte(stream);
            if (channel) {
                // The delta is stored high byte first, so operands 0xFF and 0xF0 give -16.
                slides_[n] = Slide{1, step, 255, static_cast<std::int16_t>((high << 8) | low)};
            }
            break;
        }
        case kEnd:
            return endOrReturn(stream, n, false);
    }
    return Outcome::Next;
}

void VerovaDriver::monoPostprocess() {
    if (fadeStep()) {
        if (fadeCounter_ < 0) {
            monoStop();
        } else {
            for (int ch = 6; ch >= 0; --ch) {
                const std::uint8_t a = imageByte(mono().attenuations + ch);
                if (a <= 62) {
                    monoLevel(ch, a);
                    // Must follow monoLevel, which stores the unincremented value. An attenuation
                    // of 62 is written once more, stored as 63 and then left alone by later fade
                    // steps.
                    setImageByte(mono().attenuations + ch, static_cast<std::uint8_t>(a + 1));
                }
            }
        }
    }
    const std::uint16_t mode = imageWord(kMonoChannel7Mode);
    if (mono().first) {
        const auto counter = static_cast<std::uint16_t>(imageWord(kSlideCounter) + 1);
        rolWord(kSlideCounter, counter);
        // Counts 1 to 400 still process slides. From 401 on, every call takes the timeout path and
        // skips them until a slide-on restarts the counter or its 16 bits wrap.
        if (counter > 400) {
            monoSlideTimeout();
            return;
        }
    }
    const bool channel7 = mono().first ? mode == 0 : mode != 2;
    for (unsigned ch : {8u, 7u}) {
        // The channel test comes first so that a gated channel 7 does not advance its slide.
        // Slides stored for channels 0 to 6 are not processed here.
        if ((ch == 8 || channel7) && slideCarry(slides_[ch])) {
            const std::uint16_t f = slid(monoFreq(ch), slides_[ch].delta);
            monoCache(ch, f);
            monoTone(ch, f);
        }
    }
}

// Kept as the original driver behaves: 400 postprocesses after the last
// slide-on the first layout clears four image bytes 285..288, which are not
// slide state but overlap the music instrument offsets 0 to 2.
void VerovaDriver::monoSlideTimeout() {
    // This clears the high byte of offset 0, all of offset 1 and the low byte of offset 2, so an
    // offset 0 of 0x1234 becomes 0x0034.
    for (std::uint64_t offset = 285; offset <= 288; ++offset) {
        setImageByte(offset, 0);
    }
}

// A fade request is ignored unless music is active. A new volume byte is used by monoPatch, so it
// is heard with the next patch rather than at once. Numbers above 256 do nothing.
void VerovaDriver::monoCommand(std::uint32_t n, std::uint32_t value) {
    if (n == 0) {
        monoStop();
    } else if (n == 1) {
        startSong();
        for (int ch = 6; ch >= 0; --ch) {
            monoCache(ch, 0);
            monoTone(ch, 0);
        }
    } else if (n <= 255) {
        if (music_.active) {
            fadeSpeed_ = n;
            fadeCounter_ = 63;
        }
    } else if (n == 256) {
        setImageByte(kMonoVolume, static_cast<std::uint8_t>(value));
    }
}

// A refused effect leaves the current one untouched. An accepted one drops both slides and
// silences the effect channels, so nothing from the previous program keeps bending or sounding
// under the new one.
void VerovaDriver::monoEffect(std::uint32_t n) {
    if (!effectAccepted(n)) {
        return;
    }
    startEffect(imageWord(mono().effectTable + 2 * n));
    slides_[8].active = 0;
    slides_[7].active = 0;
    monoResetEffects();
}

}  // namespace kestrin
