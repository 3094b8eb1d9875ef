// The Rorazi variant of the music driver interpreter: MIDI messages for an
// MT-32 class module, each stamped with the time at which the original driver
// would have finished sending it through an MPU-401 in intelligent mode.
//
// Image layout ("rolmus", at least 4693 bytes):
//   32         u16        pitch-sweep counter
//   39         u8         initial fade accumulator
//   82 + i     u8         program number of effect instrument i
//   99 + i     u8         program number of music instrument i
//   252 + n    u8         key sounding on channel n (255 none)
//   268 + 2n   u16        pitch-sweep step of channel n (only channel 7's is swept)
//   300 + 2n   u16        pitch-sweep value of channel n
//   333 + n    u8         expression of channel n
//   349        u8         volume of every part but MIDI channel 8
//   350        u8         volume of MIDI channel 8
//   357        u16        1: a note-on is not preceded by a note-off
//   360        32 × u8    key table
//   384        16 × u16   music dispatch table (handler offsets)
//   416        16 × u16   effect dispatch table
//   4331       181 × u16  effect table (offsets into the driver)
//   2694, 2748, 4259, 3009, 4271, 3259, 4283, 3509, 4295, 3759, 4307, 4009,
//   4319: the initialisation SysEx bodies, in this order, each ending in 0xF7
// The driver's channel n is MIDI channel n + 1: every status byte is the
// message type's base + 1 + n.
#include <algorithm>
#include <stdexcept>

#include "audio/verova_driver.h"

namespace kestrin {

namespace {

constexpr std::uint64_t kRolmusSize = 4693;
constexpr std::uint64_t kSweepCounter = 32;
constexpr std::uint64_t kRoraziFadeAccumulator = 39;
constexpr std::uint64_t kEffectPrograms = 82;
constexpr std::uint64_t kMusicPrograms = 99;
constexpr std::uint64_t kKeys = 252;
constexpr std::uint64_t kSweepSteps = 268;
constexpr std::uint64_t kSweepValues = 300;
constexpr std::uint64_t kExpressions = 333;
constexpr std::uint64_t kRoraziVolume = 349;
constexpr std::uint64_t kRhythmVolume = 350;
constexpr std::uint64_t kNoNoteOff = 357;
constexpr std::uint64_t kKeyTable = 360;
constexpr std::uint64_t kRoraziMusicDispatch = 384;
constexpr std::uint64_t kRoraziEffectDispatch = 416;
constexpr std::uint64_t kRoraziEffectTable = 4331;
constexpr std::uint64_t kSysExBodies[] = {2694, 2748, 4259, 3009, 4271, 3259, 4283,
                                         3509, 4295, 3759, 4307, 4009, 4319};

// MPU-401 costs in nanoseconds.
constexpr std::uint64_t kPollCost = 975;
constexpr std::uint64_t kPortWriteCost = 725;
constexpr std::uint64_t kResetBusy = 14'000'000;
constexpr std::uint64_t kSysExPace = 171'600;
constexpr std::uint32_t kPollLimit = 65535;
constexpr std::uint8_t kAcknowledge = 0xFE;

constexpr std::uint8_t kNoteOff = 0x81;
constexpr std::uint8_t kNoteOnStatus = 0x91;
constexpr std::uint8_t kController = 0xB1;
constexpr std::uint8_t kProgram = 0xC1;
constexpr std::uint8_t kPitchBend = 0xE1;

enum RoraziHandler : unsigned {
    kRolNoOp,
    kRolCall,
    kRolDelay,
    kRolDefine,
    kRolExpression,
    kRolPitchBendHandler,
    kRolSweepOff,
    kRolSkipTwo,
    kRolSweepOn,
    kRolPan,
    kRolNoteOffHandler,
    kRolNoteOnHandler,
    kRolMusicExpression,
    kRolSysEx,
    kRolProgramHandler,
    kRolSkipThree,
    kRolEnd,
};

struct RoraziTarget {
    std::uint16_t offset;
    RoraziHandler handler;
};

constexpr RoraziTarget kRoraziMusicTargets[] = {
    {0x8D3, kRolCall},           {0x901, kRolDelay},         {0x913, kRolDefine},  {0x69A, kRolNoOp},
    {0x484, kRolPitchBendHandler}, {0x698, kRolSkipTwo},     {0x880, kRolPan},     {0x6B6, kRolNoteOffHandler},
    {0x701, kRolNoteOnHandler},  {0x788, kRolMusicExpression}, {0x7EE, kRolSysEx}, {0x8A0, kRolProgramHandler},
    {0x697, kRolSkipThree},      {0x927, kRolEnd},
};

constexpr RoraziTarget kRoraziEffectTargets[] = {
    {0x69A, kRolNoOp},    {0x950, kRolDelay},           {0x962, kRolDefine},         {0x7BF, kRolExpression},
    {0x870, kRolSweepOff}, {0x84E, kRolSweepOn},        {0x880, kRolPan},            {0x6F0, kRolNoteOffHandler},
    {0x74C, kRolNoteOnHandler}, {0x7EE, kRolSysEx},     {0x8A0, kRolProgramHandler}, {0x972, kRolEnd},
};

template <std::size_t N>
RoraziHandler rolHandler(const RoraziTarget (&targets)[N], std::uint16_t offset) {
    for (const RoraziTarget& target : targets) {
        if (target.offset == offset) {
            return target.handler;
        }
    }
    throw std::runtime_error("Unsupported rolmus dispatch target");
}

// A channel's status byte. A channel nibble of 15 gives the next message
// type's status byte, as the original driver's addition did; kept.
std::uint8_t status(std::uint8_t base, unsigned channel) { return static_cast<std::uint8_t>(base + channel); }

}  // namespace

// ---- the MPU-401 model --------------------------------------------------------

void VerovaDriver::rolMpuUpdate() {
    if (resetting_ && reference_ >= resetDeadline_) {
        resetting_ = false;
        if (pending_ >= 0) {
            pending_ = -1;
            rolMpuReply(kAcknowledge);
        }
    }
}

void VerovaDriver::rolMpuReply(std::uint8_t reply) {
    if (replyCount_ == replies_.size()) {
        throw std::runtime_error("Unexpected MPU response queue overflow");
    }
    replies_[(replyHead_ + replyCount_) % replies_.size()] = reply;
    ++replyCount_;
}

void VerovaDriver::rolMpuPoll(unsigned mask) {
    for (std::uint32_t i = 0; i < kPollLimit; ++i) {
        reference_ += kPollCost;
        rolMpuUpdate();
        if ((mask == 0x40 && pending_ < 0) || (mask == 0x80 && replyCount_ > 0)) {
            return;
        }
    }
    throw std::runtime_error("MPU reference polling counter exhausted");
}

void VerovaDriver::rolMpuData() {
    rolMpuPoll(0x40);
    reference_ += kPortWriteCost;
    rolMpuUpdate();
}

// A command is acknowledged at once, except while the interface resets: then
// its acknowledgement waits for the reset to end.
void VerovaDriver::rolMpuCommand(unsigned command) {
    if (!((command >= 0xD0 && command <= 0xD7) || command == 0xDF || command == 0xFF)) {
        throw std::runtime_error("Unexpected MPU command");
    }
    reference_ = std::max(reference_, now_);
    rolMpuUpdate();
    rolMpuPoll(0x40);
    reference_ += kPortWriteCost;
    rolMpuUpdate();
    if (mpuNotifier_) {
        mpuNotifier_(command);
    }
    if (command == 0xFF) {
        resetting_ = true;
        pending_ = -1;
        resetDeadline_ = reference_ + kResetBusy;
        replyHead_ = 0;
        replyCount_ = 1;
        replies_[0] = kAcknowledge;
    } else if (resetting_) {
        pending_ = static_cast<std::int32_t>(command);
    } else {
        rolMpuReply(kAcknowledge);
    }
    rolMpuPoll(0x80);
    reference_ += kPollCost;
    const std::uint8_t reply = replies_[replyHead_];
    replyHead_ = (replyHead_ + 1) % replies_.size();
    --replyCount_;
    if (reply != kAcknowledge) {
        throw std::runtime_error("Unexpected MPU response");
    }
}

// ---- messages ---------------------------------------------------------------

void VerovaDriver::rolEmit(MidiWrite& message) {
    if (midiSink_) {
        message.tick = ticks_;
        message.time = reference_;
        message.inTick = inTick_;
        midiSink_(message);
    }
}

void VerovaDriver::rolShort(std::uint8_t statusByte, std::uint8_t data1, std::uint8_t data2, unsigned count) {
    rolMpuCommand(0xD0);
    for (unsigned i = 0; i < count; ++i) {
        rolMpuData();
    }
    MidiWrite message;
    message.bytes[0] = statusByte;
    message.bytes[1] = data1;
    message.bytes[2] = data2;
    message.size = count;
    rolEmit(message);
}

// A data set message to the module: F0 41 10 16 12, the body up to its 0xF7
// terminator (consumed), the checksum, F7. A paced message waits before each
// byte from the sixth to the last but one, as the original driver did.
void VerovaDriver::rolSysEx(const std::vector<std::uint8_t>& bytes, std::uint64_t& position, bool paced) {
    MidiWrite message;
    const std::uint8_t header[] = {0xF0, 0x41, 0x10, 0x16, 0x12};
    for (std::uint8_t b : header) {
        message.bytes[message.size++] = b;
    }
    unsigned sum = 0;
    for (;;) {
        if (position >= bytes.size()) {
            throw std::runtime_error("Truncated rolmus SysEx");
        }
        const std::uint8_t b = bytes[position++];
        if (b == 0xF7) {
            break;
        }
        if (message.size > MidiWrite::kCapacity - 3) {
            throw std::runtime_error("Rolmus SysEx exceeds its bound");
        }
        message.bytes[message.size++] = b;
        sum += b;
    }
    message.bytes[message.size++] = static_cast<std::uint8_t>((0u - sum) & 0x7F);
    message.bytes[message.size++] = 0xF7;

    rolMpuCommand(0xDF);
    for (std::uint64_t i = 0; i < message.size; ++i) {
        if (paced && i > 4 && i + 1 != message.size) {
            reference_ += kSysExPace;
            rolMpuUpdate();
        }
        rolMpuData();
    }
    rolEmit(message);
}

// One controller (or pitch bend) message on every MIDI channel from 9 down to 1.
void VerovaDriver::rolEach(std::uint8_t base, std::uint8_t data1, std::uint8_t data2) {
    for (int ch = 8; ch >= 0; --ch) {
        rolShort(status(base, ch), data1, data2, 3);
    }
}

// Controller 7 on MIDI channel 9, then 7 down to 1: channel 8 keeps its own.
void VerovaDriver::rolVolumes(std::uint8_t volume) {
    rolShort(status(kController, 8), 7, volume, 3);
    for (int ch = 6; ch >= 0; --ch) {
        rolShort(status(kController, ch), 7, volume, 3);
    }
}

void VerovaDriver::rolExpression(unsigned channel, std::uint8_t value) {
    if (fadeSpeed_ == 0) {
        setImageByte(kExpressions + channel, value);
        rolShort(status(kController, channel), 11, value, 3);
    }
}

std::uint8_t VerovaDriver::rolNote(std::uint8_t d) const {
    return static_cast<std::uint8_t>((imageByte(kKeyTable + (d & 31)) + 12 * (d >> 5)) & 0x7F);
}

// The key released is the one stored for the channel, except on the effect
// channel 7, which releases the key it is given.
void VerovaDriver::rolNoteOff(unsigned channel, std::uint8_t key) {
    const std::uint8_t released = channel == 7 ? key : imageByte(kKeys + channel);
    setImageByte(kKeys + channel, 255);
    rolShort(status(kNoteOff, channel), released & 0x7F, 127, 3);
}

void VerovaDriver::rolStop() {
    music_.active = false;
    fadeSpeed_ = 0;
    rolEach(kController, 123, 0);
}

// ---- program ----------------------------------------------------------------

void VerovaDriver::rolInit() {
    if (!driver_ || driver_->size() < kRolmusSize) {
        throw std::runtime_error("Invalid INTRO rolmus resource");
    }
    image_.assign(driver_->begin(), driver_->end());
    clearStreams();
    fadeSpeed_ = 0;
    fadeCounter_ = 0;
    fadeAccumulator_ = imageByte(kRoraziFadeAccumulator);
    rolMpuCommand(0xFF);
    rolVolumes(imageByte(kRoraziVolume));
    rolShort(status(kController, 7), 7, imageByte(kRhythmVolume), 3);
    for (std::uint64_t offset : kSysExBodies) {
        rolSysEx(image_, offset, false);
    }
}

void VerovaDriver::rolCommand(std::uint32_t n, std::uint32_t value) {
    if (n == 0) {
        rolStop();
    } else if (n == 1) {
        startSong();
        rolWord(kNoNoteOff, 0);
        rolEach(kPitchBend, 0, 0x40);
        rolEach(kController, 10, 63);
        rolEach(kController, 123, 0);
    } else if (n <= 255) {
        fadeSpeed_ = n;
        fadeCounter_ = 127;
    } else if (n == 256) {
        setImageByte(kRoraziVolume, static_cast<std::uint8_t>(value));
        rolVolumes(static_cast<std::uint8_t>(value));
    }
}

void VerovaDriver::rolEffect(std::uint32_t n) {
    if (!effectAccepted(n)) {
        return;
    }
    rolWord(kSweepSteps + 2 * 7, 0);
    rolWord(kSweepSteps + 2 * 8, 0);
    rolShort(status(kController, 7), 123, 0, 3);
    rolEach(kPitchBend, 0, 0x40);
    startEffect(imageWord(kRoraziEffectTable + 2 * n));
}

bool VerovaDriver::rolExecute(Stream& stream, bool isEffect) {
    return run(stream, isEffect, &VerovaDriver::rolStep, "Rolmus bytecode does not yield");
}

VerovaDriver::Outcome VerovaDriver::rolStep(Stream& stream, bool isEffect) {
    const std::uint8_t opcode = byte(stream);
    const unsigned n = opcode & 0x0F;
    const std::uint16_t target = dispatch(isEffect ? kRoraziEffectDispatch : kRoraziMusicDispatch, opcode);
    switch (isEffect ? rolHandler(kRoraziEffectTargets, target) : rolHandler(kRoraziMusicTargets, target)) {
        case kRolNoOp:
            break;
        case kRolCall:
            call(stream);
            break;
        case kRolDelay:
            delay(stream, n);
            return Outcome::Yield;
        case kRolDefine:
            if (isEffect) {
                setImageByte(kEffectPrograms + n, byte(stream));
            } else {
                // The FM part of the record is skipped; byte 24 is the program.
                stream.position += 24;
                setImageByte(kMusicPrograms + n, byte(stream));
                stream.position += 1;
            }
            break;
        case kRolExpression:
            rolExpression(n, byte(stream));
            break;
        case kRolMusicExpression: {
            const std::uint8_t which = byte(stream);
            const std::uint8_t value = byte(stream);
            if (which == 0) {
                rolExpression(n, value);
            }
            break;
        }
        case kRolPitchBendHandler: {
            const std::uint16_t value = word(*stream.data, stream.position);
            stream.position += 2;
            rolShort(status(kPitchBend, n), static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value), 3);
            break;
        }
        case kRolSweepOff:
            rolWord(kSweepSteps + 2 * n, 0);
            break;
        case kRolSweepOn: {
            const std::uint16_t step = word(*stream.data, stream.position);
            const std::uint16_t value = word(*stream.data, stream.position + 2);
            stream.position += 4;
            rolWord(kSweepSteps + 2 * n, step);
            rolWord(kSweepValues + 2 * n, value);
            rolWord(kSweepCounter, 0);
            break;
        }
        case kRolSkipTwo:
            stream.position += 2;
            break;
        case kRolSkipThree:
            stream.position += 3;
            break;
        case kRolPan:
            rolShort(status(kController, n), 10, byte(stream), 3);
            break;
        case kRolNoteOffHandler: {
            const std::uint8_t d = byte(stream);
            if (isEffect) {
                rolNoteOff(n, rolNote(d));
            } else {
                const std::uint8_t key = n == 8 ? d : rolNote(d);
                setImageByte(kKeys + n, 255);
                rolShort(status(kNoteOff, n), key & 0x7F, 64, 3);
            }
            break;
        }
        case kRolNoteOnHandler: {
            const std::uint8_t d = byte(stream);
            const std::uint8_t velocity = byte(stream);
            const std::uint8_t key = n == 8 ? d : rolNote(d);
            if (!isEffect && n != 8 && imageWord(kNoNoteOff) != 1) {
                rolNoteOff(n, key);
            }
            setImageByte(kKeys + n, key & 0x7F);
            rolShort(status(kNoteOnStatus, n), key & 0x7F, velocity, 3);
            break;
        }
        case kRolSysEx:
            rolSysEx(*stream.data, stream.position, true);
            break;
        case kRolProgramHandler: {
            const std::uint8_t instrument = byte(stream);
            rolShort(status(kProgram, n), imageByte((isEffect ? kEffectPrograms : kMusicPrograms) + instrument), 0, 2);
            break;
        }
        case kRolEnd:
            return endOrReturn(stream, n, isEffect);
    }
    return Outcome::Next;
}

// A fade lowers the expressions of the music channels (8, then 6 down to 0,
// never the effect channel 7) by one per step while they lie in 40..127 and
// stops the music when none is left to lower.
void VerovaDriver::rolPostprocess() {
    if (fadeStep()) {
        bool lowered = false;
        if (fadeCounter_ >= 0) {
            for (int ch : {8, 6, 5, 4, 3, 2, 1, 0}) {
                const std::uint8_t expression = imageByte(kExpressions + ch);
                if (expression >= 40 && expression <= 127) {
                    setImageByte(kExpressions + ch, expression - 1);
                    rolShort(status(kController, ch), 11, expression - 1, 3);
                    lowered = true;
                }
            }
        }
        if (!lowered) {
            rolStop();
        }
    }
    const std::uint16_t step = imageWord(kSweepSteps + 2 * 7);
    if (step != 0) {
        const auto counter = static_cast<std::uint16_t>(imageWord(kSweepCounter) + 1);
        if (counter == 400) {
            rolWord(kSweepSteps + 2 * 7, 0);
            rolWord(kSweepCounter, 0);
            return;
        }
        rolWord(kSweepCounter, counter);
        const auto value = static_cast<std::uint16_t>(imageWord(kSweepValues + 2 * 7) + step);
        rolWord(kSweepValues + 2 * 7, value);
        rolShort(status(kPitchBend, 7), value & 0x7F, (value >> 8) & 0x7F, 3);
    }
}

}  // namespace kestrin
