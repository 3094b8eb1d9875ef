// The part of the play state that describes time and the party as a whole:
// the calendar, a step counter, the difficulty, nine party-effect bytes, six
// 16-bit light and resistance counters and two daily flags. A plain value
// copied freely; held inside the party state, where every store is watched
// (assignment stores field by field in declaration order, each announced).
// Its party-file form lives in the initial "maze.pty" of an installation.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "model/watched_values.h"

namespace kestrin {

enum class VornDifficulty : std::uint8_t {
    Adventurer = 0,
    Warrior = 1,
};

struct VornGameplayContext {
    VornMutable<std::uint32_t> seed;  // reserved, always 0 in a canonical context
    VornMutable<VornDifficulty> difficulty;
    VornMutable<std::uint16_t> ctr24;    // step counter, 0..23
    VornMutable<std::uint16_t> day;      // day of the year, 0..99
    VornMutable<std::uint16_t> year;
    VornMutable<std::uint16_t> minutes;  // minute of the day, 0..1439
    // 0 levitate, 1 automap, 2 wizard eye, 3 clairvoyance, 4 walk on water,
    // 5 bless (the party armor-class bonus), 6 power shield, 7 holy bonus,
    // 8 heroism.
    VornMutableArray<std::uint8_t, 9> effects;
    // 0 light, 1 carried unchanged, 2 fire, 3 electricity, 4 cold, 5 poison
    // resistance.
    VornMutableArray<std::uint16_t, 6> lightResistances;
    VornMutable<bool> rested;
    VornMutable<bool> newDay;  // the 05:00 turn of the day is still pending

    bool operator==(const VornGameplayContext&) const = default;
};

// The indexes of the nine party effects, in order.
inline constexpr std::array<std::uint8_t, 9> kVornPartyEffects{0, 1, 2, 3, 4, 5, 6, 7, 8};

// The context's bytes of a party file. The file holds other formats between
// and around them (food, purse, bank balances, flags); this form reads and
// writes only its own bytes.
class VornGameplayContextFormat {
public:
    static constexpr std::size_t kMinimumSize = 659;

    // Throws std::invalid_argument "truncated encounter PTY context",
    // "invalid PTY difficulty/rested" or "invalid PTY time context". The seed
    // reads as 0; newDay is set when the file's time is before 05:00.
    static VornGameplayContext parse(std::span<const std::uint8_t> bytes);
    // Overwrites the context's bytes of a party file in place. Throws
    // std::invalid_argument "Truncated DOS PTY context output" and changes
    // nothing when the buffer is shorter than a party file's context.
    static void writeDos(std::vector<std::uint8_t>& bytes, const VornGameplayContext& context);
};

}  // namespace kestrin
