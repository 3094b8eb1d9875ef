// The records of a cast in a fight that the casting dialog shows and answers
// with: the dialogue inputs, the cast result with one record per member a
// spell changed, and the snapshot of the cast in progress.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "model/spell_travel.h"
#include "model/world_identity.h"
#include "rules/regional_actor.h"

namespace kestrin {

// What the dialogue hands to `VornCombat::respondCast`, with its argument.
enum class VornCombatCastInput : std::uint32_t {
    ScrollUp = 0,
    ScrollDown = 1,
    Cast = 2,          // confirm the chosen spell; also acknowledges the outcome
    Decline = 3,       // no target, decline, acknowledge (Esc)
    ChooseMember = 4,  // argument: party lane 0..5
    ChooseElement = 5, // argument: element 0..3
    NewSpell = 7,      // back from the chosen spell to the list
    SelectRow = 8,     // argument: row 0..9 of the visible page
    AcceptRow = 9,
    PageUp = 10,
    PageDown = 11,
    ChooseItem = 12,   // argument: pack × 9 + slot, 0..35
};

struct VornCombatCastResult {
    struct Effect {
        std::uint8_t roster = 0;
        std::int32_t hpBefore = 0;
        std::int32_t hpAfter = 0;
        std::array<std::uint8_t, 16> conditionsBefore{};
        std::array<std::uint8_t, 16> conditionsAfter{};
        bool sparkle = false;

        bool operator==(const Effect&) const = default;
    };

    std::uint32_t spell = 0;
    std::uint32_t effectCount = 0;  // 0..6
    std::int32_t spBefore = 0;
    std::int32_t spAfter = 0;
    bool refunded = false;
    bool failed = false;
    bool resisted = false;  // a target resisted a damage spell
    bool noEffect = true;   // cleared as soon as anything changed
    std::array<Effect, 6> effects{};

    bool operator==(const VornCombatCastResult&) const = default;
};

// The cast in progress as the dialogue sees it.
struct VornCombatCastView {
    bool quick = false;
    std::uint32_t stage = 0;
    std::uint32_t casterLane = 0;
    std::uint32_t roster = 0;
    std::uint32_t slot = 255;
    std::uint32_t step = 0;
    std::uint32_t projectile = 0;
    std::uint64_t firstRow = 0;
    std::uint64_t selectedRow = 0;
    bool rowSelected = false;
    std::optional<VornMonsterIdentity> target;
    // Poison Volley: bit n for each lane still to throw; 0 otherwise.
    std::uint32_t laneMask = 0;
    bool paid = false;
    std::uint64_t returnPhase = 12;
    std::uint64_t returnPending = 0;
    std::int32_t returnParticipant = -1;
    std::string message;
    VornCombatCastResult result;
    std::optional<VornSpellInformation> information;
    std::optional<std::uint32_t> itemSpellMember;
};

}  // namespace kestrin
