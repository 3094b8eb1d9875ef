// The music driver interpreter: what every variant shares (clock, tick loop,
// streams, instruction budget, dispatch by kind) and the stereo FM variant.
//
// Stereo driver data ("verova"), at least 3142 bytes:
//   15    u16        channel-7 mode: 2 reserves channel 7
//   233   9 × u8     bank-0 patch level bytes of channels 0..8
//   242   9 × u8     bank-1 patch level bytes
//   251   9 × u8     bank-0 initial attenuations
//   260   9 × u8     bank-1 initial attenuations
//   269   9 × u16    initial frequency words (A0/B0 pair: F-number, block, key-on)
//   403   u8         initial fade accumulator
//   420   9 × u8     modulator operator offsets
//   429   9 × u8     carrier operator offsets
//   438   32 × u16   F-number table
//   2780  181 × u16  effect table: offsets of effect programs 0..180
#include "audio/verova_driver.h"

#include <algorithm>
#include <stdexcept>

namespace kestrin {

namespace {

constexpr std::uint64_t kTimerClock = 1193182;  // PC timer input, Hz
constexpr std::uint64_t kDivisor = 16390;
constexpr std::uint64_t kChipRate = 49716;
constexpr std::uint64_t kNanosecond = 1'000'000'000;
constexpr std::uint64_t kLastBoundedTick = 1125487740921876;  // largest t with t × 16390 in 64 bits
constexpr std::uint32_t kBudget = 65536;
constexpr std::uint32_t kEffects = 181;

constexpr std::uint64_t kStereoSize = 3142;
constexpr std::uint64_t kChannel7Mode = 15;
constexpr std::uint64_t kPatchLevels = 233;
constexpr std::uint64_t kAttenuations = 251;
constexpr std::uint64_t kFrequencies = 269;
constexpr std::uint64_t kFadeAccumulator = 403;
constexpr std::uint64_t kModulators = 420;
constexpr std::uint64_t kCarriers = 429;
constexpr std::uint64_t kFNumbers = 438;
constexpr std::uint64_t kEffectTable = 2780;

constexpr std::uint32_t kOperatorRegisters[5] = {0x20, 0x40, 0x60, 0x80, 0xE0};

// A register of one bank; the in-bank index is 8 bits wide, as the DOS
// driver's register byte was, so an operator offset from the data never
// reaches into the other bank.
std::uint32_t bankRegister(unsigned bank, std::uint32_t index) { return bank * 0x100 + (index & 0xFF); }

// Clears `inTick` when the tick ends, also by an exception.
class TickScope {
public:
    explicit TickScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~TickScope() { flag_ = false; }
    TickScope(const TickScope&) = delete;
    TickScope& operator=(const TickScope&) = delete;

private:
    bool& flag_;
};

}  // namespace

VerovaDriver::VerovaDriver(Bytes driver, WriteSink writeSink, std::uint32_t kind, MidiSink midiSink,
                           MpuNotifier mpuNotifier)
    : driver_(std::move(driver)),
      writeSink_(std::move(writeSink)),
      midiSink_(std::move(midiSink)),
      mpuNotifier_(std::move(mpuNotifier)),
      kind_(kind) {
    if (kind_ == 4) {
        rolInit();
    } else if (kind_ == 3) {
        stereoInit();
    } else {
        monoInit();
    }
}

// ---- clock ----------------------------------------------------------------

std::uint64_t VerovaDriver::sampleBoundary(std::uint64_t tick) { return rateBoundary(tick, kChipRate); }

std::uint64_t VerovaDriver::rateBoundary(std::uint64_t tick, std::uint64_t rate) {
    const std::uint64_t scaled = rate * kDivisor;  // samples per timer count, times the divisor
    const std::uint64_t q = tick / kTimerClock;
    const std::uint64_t r = tick % kTimerClock;
    const std::uint64_t part = (r * scaled + kTimerClock - 1) / kTimerClock;
    std::uint64_t whole = 0;
    std::uint64_t result = 0;
    if (__builtin_mul_overflow(q, scaled, &whole) || __builtin_add_overflow(whole, part, &result)) {
        throw std::overflow_error("Verova sample clock exhausted");
    }
    return result;
}

std::uint64_t VerovaDriver::clockTicks(std::uint64_t nanoseconds) {
    const std::uint64_t b = (nanoseconds / kNanosecond) * kTimerClock;
    return b / kDivisor +
           ((b % kDivisor) * kNanosecond + (nanoseconds % kNanosecond) * kTimerClock) / (kDivisor * kNanosecond);
}

std::uint64_t VerovaDriver::clockBoundary(std::uint64_t tick) {
    if (tick > kLastBoundedTick) {
        throw std::overflow_error("Verova clock exhausted");
    }
    const unsigned __int128 scaled = static_cast<unsigned __int128>(tick * kDivisor) * kNanosecond;
    const unsigned __int128 result = (scaled + kTimerClock - 1) / kTimerClock;
    if (result > UINT64_MAX) {
        throw std::overflow_error("Verova clock exhausted");
    }
    return static_cast<std::uint64_t>(result);
}

// ---- public operations, dispatched by kind ---------------------------------

void VerovaDriver::load(Bytes song, bool play) {
    music_.data = std::move(song);
    if (play) {
        command(1, 0);
    }
}

void VerovaDriver::command(std::uint32_t n, std::uint32_t value) {
    if (kind_ == 4) {
        rolCommand(n, value);
    } else if (kind_ == 3) {
        stereoCommand(n, value);
    } else {
        monoCommand(n, value);
    }
}

void VerovaDriver::effect(std::uint32_t n) {
    if (kind_ == 4) {
        rolEffect(n);
    } else if (kind_ == 3) {
        stereoEffect(n);
    } else {
        monoEffect(n);
    }
}

void VerovaDriver::restartProgram() {
    if (kind_ == 4) {
        rolStop();
        rolShort(0xB8, 123, 0, 3);  // the effect channel's notes too
        rolInit();
    } else if (kind_ != 3) {
        monoInit();
    }
}

// At most one stream runs bytecode per tick, music first: while music is due
// the effect stream's wait is not counted down.
void VerovaDriver::tick() {
    ++ticks_;
    TickScope scope(inTick_);
    if (kind_ == 4) {
        now_ = std::max(now_, clockBoundary(ticks_));
    }
    Stream* stream = due(music_) ? &music_ : due(effects_) ? &effects_ : nullptr;
    if (stream != nullptr) {
        const bool isEffect = stream == &effects_;
        if (kind_ == 4) {
            rolExecute(*stream, isEffect);
            return;  // a Rorazi tick that ran bytecode ends there
        }
        const bool yielded = kind_ == 3 ? execute(*stream, isEffect) : monoExecute(*stream, isEffect);
        if (!yielded) {
            return;  // a stream that ended skips the postprocess
        }
    }
    if (kind_ == 4) {
        rolPostprocess();
    } else if (kind_ == 3) {
        postprocess();
    } else {
        monoPostprocess();
    }
}

// ---- shared helpers ---------------------------------------------------------

std::uint16_t VerovaDriver::word(const std::vector<std::uint8_t>& bytes, std::uint64_t offset) {
    if (offset >= bytes.size() || bytes.size() - offset < 2) {
        throw std::runtime_error("Truncated verova resource or song");
    }
    return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

std::uint8_t VerovaDriver::byte(Stream& stream) {
    if (!stream.data || stream.position >= stream.data->size()) {
        throw std::runtime_error("Truncated verova bytecode");
    }
    return (*stream.data)[stream.position++];
}

bool VerovaDriver::due(Stream& stream) {
    if (!stream.active) {
        return false;
    }
    if (stream.wait > 0) {
        --stream.wait;
    }
    return stream.wait == 0;
}

void VerovaDriver::skipThrough(Stream& stream, std::uint8_t terminator) {
    while (byte(stream) != terminator) {
    }
}

// One slide step of a frequency word, in the driver's 16-bit arithmetic: the
// F-number moves by delta and carries into the block (which wraps within its
// three bits) when it leaves the octave; the key-on bit stays.
std::uint16_t VerovaDriver::slid(std::uint16_t v, std::int16_t delta) {
    const auto f = static_cast<std::int16_t>((v & 0x3FF) + delta);
    const std::uint16_t block = v & 0x1C00;
    const std::uint16_t key = v & 0x2000;
    if (delta >= 0 && f > 733) {
        auto h = static_cast<std::int16_t>(f >> 1);
        if ((h & 0x3FF) == 0) {
            h = static_cast<std::int16_t>(h + 1);
        }
        return static_cast<std::uint16_t>(((block + 0x400) & 0x1C00) | key | (h & 0x3FF));
    }
    if (delta < 0 && f <= 388) {
        auto h = static_cast<std::int16_t>(f * 2);
        if ((h & 0x3FF) == 0) {
            h = static_cast<std::int16_t>(h - 1);
        }
        return static_cast<std::uint16_t>(((block - 0x400) & 0x1C00) | key | (h & 0x3FF));
    }
    return static_cast<std::uint16_t>((v & 0x3C00) | (f & 0x3FF));
}

// Whether an active slide moves on this postprocess: its step added to the
// accumulator carries out of the byte.
bool VerovaDriver::slideCarry(Slide& slide) {
    if (!slide.active) {
        return false;
    }
    const unsigned sum = slide.accumulator + slide.step;
    slide.accumulator = static_cast<std::uint8_t>(sum);
    return sum > 255;
}

void VerovaDriver::returnFrom(Stream& stream) {
    if (stream.returns.empty()) {
        stream.position = stream.start;
    } else {
        stream.position = stream.returns.back();
        stream.returns.pop_back();
    }
}

// Opcode 0xFn: n = 15 returns from a call (with an empty stack, or always for
// a looping stream, back to the start); any other n ends the stream.
VerovaDriver::Outcome VerovaDriver::endOrReturn(Stream& stream, unsigned n, bool loop) {
    if (n != 15) {
        stream.active = false;
        return Outcome::End;
    }
    if (loop) {
        stream.position = stream.start;
    } else {
        returnFrom(stream);
    }
    return Outcome::Next;
}

// The handler offset an image-keeping driver has for an opcode's command nibble.
std::uint16_t VerovaDriver::dispatch(std::uint64_t table, std::uint8_t opcode) const {
    return imageWord(table + 2 * (opcode >> 4));
}

bool VerovaDriver::run(Stream& stream, bool isEffect, Step step, const char* noYield) {
    for (std::uint32_t count = 0;;) {
        const Outcome outcome = (this->*step)(stream, isEffect);
        if (outcome != Outcome::Next) {
            return outcome == Outcome::Yield;
        }
        if (++count == kBudget) {
            throw std::runtime_error(noYield);
        }
    }
}

// A full return stack ignores the call without reading its target.
void VerovaDriver::call(Stream& stream) {
    if (stream.returns.size() >= kReturnDepth) {
        return;
    }
    const std::uint16_t target = word(*stream.data, stream.position);
    stream.returns.push_back(stream.position + 2);
    stream.position = target;
}

void VerovaDriver::delay(Stream& stream, unsigned n) { stream.wait = n != 0 ? n : byte(stream); }

void VerovaDriver::startSong() {
    music_.wait = 0;
    music_.position = 0;
    music_.start = 0;
    music_.active = music_.data != nullptr;
    music_.returns.clear();
    fadeSpeed_ = 0;
}

// Effects beyond the table are ignored; 7 to 10 never interrupt a running one.
bool VerovaDriver::effectAccepted(std::uint32_t n) const {
    return n < kEffects && !(n >= 7 && n <= 10 && effects_.active);
}

void VerovaDriver::startEffect(std::uint64_t offset) {
    effects_.data = driver_;
    effects_.position = offset;
    effects_.start = offset;
    effects_.active = true;
    effects_.wait = 0;
}

// The fade accumulator: true when the speed carries out of the byte and the
// counter takes one step down.
bool VerovaDriver::fadeStep() {
    if (fadeSpeed_ == 0) {
        return false;
    }
    const std::uint32_t sum = fadeSpeed_ + fadeAccumulator_;
    fadeAccumulator_ = sum % 256;
    if (sum <= 255) {
        return false;
    }
    --fadeCounter_;
    return true;
}

void VerovaDriver::clearStreams() {
    for (Stream* stream : {&music_, &effects_}) {
        stream->data.reset();
        stream->position = 0;
        stream->start = 0;
        stream->active = false;
        stream->wait = 0;
        stream->instruments.fill(0);
        stream->returns.clear();
        stream->returns.reserve(kReturnDepth);
    }
}

void VerovaDriver::write(std::uint32_t reg, std::uint8_t value) {
    if (writeSink_) {
        writeSink_(Write{ticks_, reg, value, inTick_});
    }
}

std::uint8_t VerovaDriver::imageByte(std::uint64_t offset) const {
    if (offset >= image_.size()) {
        throw std::out_of_range("Driver image offset out of range");
    }
    return image_[offset];
}

void VerovaDriver::setImageByte(std::uint64_t offset, std::uint8_t value) {
    if (offset >= image_.size()) {
        throw std::out_of_range("Driver image offset out of range");
    }
    image_[offset] = value;
}

std::uint16_t VerovaDriver::imageWord(std::uint64_t offset) const {
    return static_cast<std::uint16_t>(imageByte(offset) | (imageByte(offset + 1) << 8));
}

void VerovaDriver::rolWord(std::uint64_t offset, std::uint16_t value) {
    setImageByte(offset + 1, static_cast<std::uint8_t>(value >> 8));
    setImageByte(offset, static_cast<std::uint8_t>(value));
}

// ---- stereo FM ---------------------------------------------------------------

void VerovaDriver::stereoInit() {
    if (!driver_ || driver_->size() < kStereoSize) {
        throw std::runtime_error("Invalid INTRO.CC verova resource");
    }
    music_.returns.reserve(kReturnDepth);
    const std::vector<std::uint8_t>& d = *driver_;
    for (unsigned ch = 0; ch < 9; ++ch) {
        frequencies_[ch] = word(d, kFrequencies + 2 * ch);
        for (unsigned bank = 0; bank < 2; ++bank) {
            patchLevels_[bank][ch] = d[kPatchLevels + 9 * bank + ch];
            attenuations_[bank][ch] = d[kAttenuations + 9 * bank + ch];
        }
    }
    fadeAccumulator_ = d[kFadeAccumulator];

    // OPL3 mode on, waveform select, no rhythm, no four-operator channels,
    // bank-0 channels to one output and bank-1 channels to the other.
    const std::uint32_t head[][2] = {{0x105, 0x00}, {0x01, 0x20},  {0x101, 0x20}, {0x08, 0x00},
                                     {0x108, 0x00}, {0xBD, 0x00},  {0x1BD, 0x00}, {0x105, 0x01}};
    for (const auto& w : head) {
        write(w[0], static_cast<std::uint8_t>(w[1]));
    }
    for (std::uint32_t ch = 0; ch < 9; ++ch) {
        write(0xC0 + ch, 0x20);
    }
    for (std::uint32_t ch = 0; ch < 9; ++ch) {
        write(0x1C0 + ch, 0x10);
    }
    write(0x104, 0x00);
}

bool VerovaDriver::enabled(unsigned channel) const {
    return channel <= 8 && !(channel == 7 && word(*driver_, kChannel7Mode) == 2);
}

std::uint16_t VerovaDriver::note(std::uint8_t d) const {
    return static_cast<std::uint16_t>(word(*driver_, kFNumbers + 2 * (d & 31)) + (d >> 5) * 1024);
}

// Every stereo channel sounds in both banks with the same frequency.
void VerovaDriver::tone(unsigned channel, std::uint16_t frequency) {
    const auto low = static_cast<std::uint8_t>(frequency);
    const auto high = static_cast<std::uint8_t>(frequency >> 8);
    write(0xA0 + channel, low);
    write(0xB0 + channel, high);
    write(0x1A0 + channel, low);
    write(0x1B0 + channel, high);
}

void VerovaDriver::level(unsigned bank, unsigned channel, std::uint8_t attenuation) {
    attenuations_[bank][channel] = attenuation;
    write(bankRegister(bank, 0x40 + (*driver_)[kCarriers + channel]),
          static_cast<std::uint8_t>(attenuation | (patchLevels_[bank][channel] & 0xC0)));
}

void VerovaDriver::levelOpcode(unsigned channel, std::uint8_t which, std::uint8_t attenuation) {
    if (enabled(channel) && fadeSpeed_ == 0 && (which == 3 || which == 4)) {
        level(which - 3u, channel, attenuation);
    }
}

void VerovaDriver::pitch(unsigned channel, std::uint8_t d) {
    if (enabled(channel)) {
        frequencies_[channel] = note(d);
        tone(channel, frequencies_[channel]);
    }
}

// The note first sounds with key-on clear, then keyed.
void VerovaDriver::noteOn(unsigned channel, std::uint8_t d) {
    const std::uint16_t f = note(d);
    tone(channel, f);
    frequencies_[channel] = f | 0x2000;
    tone(channel, frequencies_[channel]);
}

// Record, 22 bytes per bank pair: bank-0 modulator (5), carrier (5),
// feedback/connection; then the same for bank 1. The operator bytes go to the
// registers 0x20, 0x40, 0x60, 0x80 and 0xE0 in that order.
void VerovaDriver::patch(Stream& stream, unsigned channel, std::uint8_t instrument) {
    if (channel > 8 || instrument > 15) {
        throw std::runtime_error("Invalid verova instrument");
    }
    const std::uint64_t at = stream.instruments[instrument];
    if (!stream.data || at > stream.data->size() || stream.data->size() - at < 22) {
        throw std::runtime_error("Truncated verova instrument");
    }
    const std::uint8_t* record = stream.data->data() + at;
    const std::uint8_t offsets[2] = {(*driver_)[kModulators + channel], (*driver_)[kCarriers + channel]};
    for (unsigned bank = 0; bank < 2; ++bank) {
        const std::uint8_t* bytes = record + 11 * bank;
        for (unsigned op = 0; op < 2; ++op) {
            for (unsigned k = 0; k < 5; ++k) {
                std::uint8_t value = bytes[5 * op + k];
                if (op == 1 && k == 1) {
                    patchLevels_[bank][channel] = value;
                    // A fading channel's new patch comes in at the fade's level.
                    if (bank == 0 && fadeSpeed_ != 0) {
                        value = static_cast<std::uint8_t>((value & 0xC0) | fadeCounter_);
                    }
                }
                write(bankRegister(bank, kOperatorRegisters[k] + offsets[op]), value);
            }
        }
        write(bankRegister(bank, 0xC0 + channel), static_cast<std::uint8_t>(bytes[10] | (bank == 0 ? 0x20 : 0x10)));
    }
}

// The effect channels 7 and 8 keep sounding.
void VerovaDriver::stopMusic() {
    music_.active = false;
    fadeSpeed_ = 0;
    for (unsigned bank = 0; bank < 2; ++bank) {
        for (int ch = 6; ch >= 0; --ch) {
            frequencies_[ch] = 0;
            write(bankRegister(bank, 0xA0 + ch), 0);
            write(bankRegister(bank, 0xB0 + ch), 0);
        }
    }
}

void VerovaDriver::resetEffects() {
    for (unsigned bank = 0; bank < 2; ++bank) {
        for (unsigned ch : {8u, 7u}) {
            frequencies_[ch] = 0;
            write(bankRegister(bank, 0xA0 + ch), 0);
            write(bankRegister(bank, 0xB0 + ch), 0);
            level(bank, ch, 63);
        }
    }
}

bool VerovaDriver::execute(Stream& stream, bool isEffect) {
    return run(stream, isEffect, &VerovaDriver::stereoStep, "Verova bytecode does not yield");
}

// One instruction. Channel opcodes addressed to channels 9..14 read their
// operands and change nothing.
VerovaDriver::Outcome VerovaDriver::stereoStep(Stream& stream, bool isEffect) {
    const std::uint8_t opcode = byte(stream);
    const unsigned n = opcode & 0x0F;
    switch (opcode >> 4) {
        case 0x0:
            if (!isEffect) {
                call(stream);
            }
            break;
        case 0x1:
            delay(stream, n);
            return Outcome::Yield;
        case 0x2:
            stream.instruments[n] = stream.position;
            stream.position += isEffect ? 22 : 26;
            break;
        case 0x3:
        case 0xA:
            if (isEffect == ((opcode >> 4) == 0x3)) {
                const std::uint8_t which = byte(stream);
                const std::uint8_t attenuation = byte(stream);
                levelOpcode(n, which, attenuation);
            }
            break;
        case 0x4:
        case 0x5:
            if (!isEffect) {
                stream.position += 2;
            }
            break;
        case 0x6:
            if (isEffect) {
                pitch(n, byte(stream));
            } else {
                stream.position += 1;
            }
            break;
        case 0x7:
            if (isEffect && n <= 8) {
                frequencies_[n] &= ~0x2000;
                const auto high = static_cast<std::uint8_t>(frequencies_[n] >> 8);
                write(0xB0 + n, high);
                write(0x1B0 + n, high);
            }
            break;
        case 0x8: {
            const std::uint8_t d = byte(stream);
            if (isEffect) {
                pitch(n, d);
            } else if (n <= 6) {
                tone(n, frequencies_[n] & 0x1FFF);
            }
            break;
        }
        case 0x9: {
            const std::uint8_t d = byte(stream);
            if (!isEffect) {
                byte(stream);
            }
            if (isEffect ? enabled(n) : n <= 6) {
                noteOn(n, d);
            }
            break;
        }
        case 0xB:
            if (!isEffect) {
                skipThrough(stream, 0xF7);
            }
            break;
        case 0xC: {
            const std::uint8_t instrument = byte(stream);
            if (enabled(n) && (isEffect || n <= 6)) {
                patch(stream, n, instrument);
            }
            break;
        }
        case 0xD:
            if (n <= 8) {
                slides_[n].active = 0;
            }
            break;
        case 0xE: {
            const std::uint8_t step = byte(stream);
            const std::uint8_t high = byte(stream);
            const std::uint8_t low = byte(stream);
            if (enabled(n)) {
                slides_[n] = Slide{1, step, 255, static_cast<std::int16_t>((high << 8) | low)};
            }
            break;
        }
        default:
            return endOrReturn(stream, n, isEffect);
    }
    return Outcome::Next;
}

// A fade raises every music channel's attenuation by one per step, the chip
// seeing each value one step after it is stored; the 64th step stops the music.
void VerovaDriver::postprocess() {
    if (fadeStep()) {
        if (fadeCounter_ < 0) {
            stopMusic();
        } else {
            for (int ch = 6; ch >= 0; --ch) {
                for (unsigned bank = 0; bank < 2; ++bank) {
                    const std::uint8_t a = attenuations_[bank][ch];
                    if (a != 63) {
                        level(bank, ch, a);
                        attenuations_[bank][ch] = static_cast<std::uint8_t>(a + 1);
                    }
                }
            }
        }
    }
    const bool channel7 = word(*driver_, kChannel7Mode) != 2;
    for (unsigned ch : {8u, 7u}) {
        if ((ch == 8 || channel7) && slideCarry(slides_[ch])) {
            frequencies_[ch] = slid(frequencies_[ch], slides_[ch].delta);
            tone(ch, frequencies_[ch]);
        }
    }
}

void VerovaDriver::stereoCommand(std::uint32_t n, std::uint32_t value) {
    if (n == 0) {
        stopMusic();
    } else if (n == 1) {
        startSong();
    } else if (n <= 255) {
        fadeSpeed_ = n;
        fadeCounter_ = 63;
    } else if (n == 256) {
        // The byte the driver sends to the card's FM volume register.
        mixerByte_ = static_cast<std::uint8_t>((value & 0xF0) + (((value >> 4) + 6) & 0x0F) + 0x60);
    }
}

void VerovaDriver::stereoEffect(std::uint32_t n) {
    if (!effectAccepted(n)) {
        return;
    }
    startEffect(word(*driver_, kEffectTable + 2 * n));
    slides_[8].active = 0;
    slides_[7].active = 0;
    resetEffects();
}

}  // namespace kestrin
