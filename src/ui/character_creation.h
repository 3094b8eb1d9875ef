// The rules behind the creation screen at the Inn: rolling the seven
// attributes, the classes they allow, the class arrow and the roster-slot
// cursor, the free roster slots, the three bouncing dice, and the new
// character with its combat inputs once the player accepts. Free functions
// without state; the creation mode keeps the values between calls.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/character.h"
#include "model/party_state.h"
#include "model/world_identity.h"
#include "rules/combat_random.h"
#include "rules/gameplay_context.h"

namespace kestrin {

// One animated die: its picture frame (0 to 6), top-left corner and velocity
// per step, in frame pixels.
struct VornCreateDie {
    std::uint32_t frame = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t dx = 0;
    std::int32_t dy = 0;

    bool operator==(const VornCreateDie&) const = default;
};

// A starting skill: its SKILL_NAMES index (-1 none) and the part of the name
// the details text shows, from `start` for `length` bytes (cut at the name's
// end).
struct VornCreateSkill {
    int skill = -1;
    std::size_t start = 0;
    std::size_t length = 0;
};

inline constexpr std::size_t kVornCreateWholeName = static_cast<std::size_t>(-1);

// By class 0 to 9.
inline constexpr std::array<VornCreateSkill, 10> kVornCreateClassSkills{{
    {1, 0, 11},
    {5, 0, 8},
    {-1, 0, 0},
    {-1, 0, 0},
    {4, 0, 12},
    {0, 0, 8},
    {0, 0, 8},
    {-1, 0, 0},
    {6, 0, 9},
    {11, 0, 11},
}};

// By race 0 to 4.
inline constexpr std::array<VornCreateSkill, 5> kVornCreateRaceSkills{{
    {14, 0, kVornCreateWholeName},
    {-1, 0, 0},
    {17, 0, kVornCreateWholeName},
    {16, 5, kVornCreateWholeName},
    {-1, 0, 0},
}};

// Attributes in the order Might, Intellect, Personality, Endurance, Speed,
// Accuracy, Luck.
using VornCreateAttributes = std::array<int, 7>;
// One flag per class 0 to 9.
using VornCreateClassFlags = std::array<bool, 10>;

VornCreateClassFlags vornCreateClasses(const VornCreateAttributes& attributes);

// Three passes of range(10, 79) / 10 over the seven attributes (21 draws),
// rolled again from zero until some class is allowed.
VornCreateAttributes vornCreateRoll(VornCombatRandom& random);

// The first allowed class, or none.
std::optional<unsigned> vornCreateArrow(const VornCreateClassFlags& classes);

// The next allowed class in `direction` from `current`; `current` stays when
// none follows (or the first step leaves 0 to 9). Without a current class,
// the first allowed one.
std::optional<unsigned> vornMoveCreateArrow(const VornCreateClassFlags& classes, std::optional<unsigned> current,
                                            int direction);

// The roster slots 0 to 23 without a character (empty name), ascending.
std::vector<std::uint8_t> vornCreateSlots(const VornRoster& roster);

// The cursor moved by -1 or +1 within a list of `count` slots.
std::size_t vornMoveCreateSlot(std::size_t current, std::size_t count, int direction);

// One step of every die: move, next frame, bounce inside the dice box.
void vornAdvanceCreateDice(std::array<VornCreateDie, 3>& dice);

// The new character of roster slot `portrait` and its combat inputs, every
// store a watched one. std::invalid_argument "Invalid created character" for
// a portrait above 23, a class above 9, or a name that is empty, longer than
// 10 bytes or holds a zero byte.
std::pair<VornCharacter, VornCombatInputs> vornCreatedCharacter(std::uint8_t portrait, const std::string& name,
                                                                unsigned characterClass,
                                                                const VornCreateAttributes& attributes,
                                                                VornMapIdentity home,
                                                                const VornGameplayContext& context);

}  // namespace kestrin
