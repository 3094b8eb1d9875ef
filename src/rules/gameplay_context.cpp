// The gameplay context's form in the party file. Byte layout (little-endian):
//
//   offset  size    field
//   18      9 x u8  effects 0..8
//   27      u8      difficulty (0..1)
//   610     u16     ctr24 (0..23)
//   612     u16     day (0..99)
//   614     u16     year
//   616     u16     minutes (0..1439)
//   620     6 x u16 lightResistances 0..5
//   658     u8      rested (0..1)
//
// Bytes 618..619 and 632..657 belong to the food, purse and bank formats.
#include "rules/gameplay_context.h"

#include <stdexcept>

namespace kestrin {
namespace {

// Converts the gameplay context to and from its fixed places in a party file. Reading checks the
// length and then the limited fields before it fills anything, so bad input throws instead of
// yielding a partial context. Writing patches an existing buffer, leaving the bytes of other
// formats alone. Both directions share these offsets and the two word helpers, so a changed offset
// moves reading and writing together.
constexpr std::size_t kEffectsAt = 18;
constexpr std::size_t kDifficultyAt = 27;
constexpr std::size_t kCounterAt = 610;
constexpr std::size_t kDayAt = 612;
constexpr std::size_t kYearAt = 614;
constexpr std::size_t kMinutesAt = 616;
constexpr std::size_t kLightResistancesAt = 620;
// The last byte used, which is why kMinimumSize is 659; a field placed beyond it needs a larger
// minimum.
constexpr std::size_t kRestedAt = 658;

// The first minute of the day's 05:00 turn.
constexpr std::uint16_t kMorningMinute = 300;

// The low byte comes first: 0x2C, 0x01 reads as 300. There is no bounds check, so callers must
// test the size beforehand.
std::uint16_t contextWord(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

void putContextWord(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<std::uint8_t>(value & 0xFF);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace

VornGameplayContext VornGameplayContextFormat::parse(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kMinimumSize) {
        throw std::invalid_argument("truncated encounter PTY context");
    }
    if (bytes[kDifficultyAt] > 1 || bytes[kRestedAt] > 1) {
        throw std::invalid_argument("invalid PTY difficulty/rested");
    }
    const std::uint16_t counter = contextWord(bytes, kCounterAt);
    const std::uint16_t day = contextWord(bytes, kDayAt);
    const std::uint16_t minutes = contextWord(bytes, kMinutesAt);
    if (counter > 23 || day > 99 || minutes > 1439) {
        throw std::invalid_argument("invalid PTY time context");
    }
    VornGameplayContext context;
    context.difficulty = static_cast<VornDifficulty>(bytes[kDifficultyAt]);
    context.ctr24 = counter;
    context.day = day;
    // The year needs no range test because every 16-bit value is a valid year.
    context.year = contextWord(bytes, kYearAt);
    context.minutes = minutes;
    for (std::size_t i = 0; i < context.effects.size(); ++i) {
        context.effects[i] = bytes[kEffectsAt + i];
    }
    for (std::size_t i = 0; i < context.lightResistances.size(); ++i) {
        context.lightResistances[i] = contextWord(bytes, kLightResistancesAt + 2 * i);
    }
    context.rested = bytes[kRestedAt] != 0;
    // The file has no byte for this flag, so it is derived from the time: minute 299 sets it,
    // minute 300 does not.
    context.newDay = minutes < kMorningMinute;
    return context;
}

// Values are written without range checks, so the caller must supply ones that parse accepts. The
// seed and newDay have no place in the file and are not written.
void VornGameplayContextFormat::writeDos(std::vector<std::uint8_t>& bytes, const VornGameplayContext& context) {
    if (bytes.size() < kMinimumSize) {
        throw std::invalid_argument("Truncated DOS PTY context output");
    }
    for (std::size_t i = 0; i < context.effects.size(); ++i) {
        bytes[kEffectsAt + i] = context.effects[i];
    }
    bytes[kDifficultyAt] = static_cast<std::uint8_t>(context.difficulty.get());
    putContextWord(bytes, kCounterAt, context.ctr24);
    putContextWord(bytes, kDayAt, context.day);
    putContextWord(bytes, kYearAt, context.year);
    putContextWord(bytes, kMinutesAt, context.minutes);
    for (std::size_t i = 0; i < context.lightResistances.size(); ++i) {
        putContextWord(bytes, kLightResistancesAt + 2 * i, context.lightResistances[i]);
    }
    bytes[kRestedAt] = context.rested ? 1 : 0;
}

}  // namespace kestrin
