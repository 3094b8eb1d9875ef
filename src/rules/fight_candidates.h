// Three small candidates of a fight: whether the party's attempt to run
// succeeds, which party lanes a monster attacks, and Moon Ray's healing of
// every member. Each is serviced with a budgeted draw and keeps its place
// when the budget runs out.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "model/character.h"
#include "model/party_state.h"
#include "model/spell_effect.h"
#include "rules/consequence_draw.h"

namespace kestrin {

class VornRunCandidate {
public:
    // std::invalid_argument "Invalid unsigned Run threshold" above 255.
    explicit VornRunCandidate(std::uint32_t threshold);

    // True once decided: a roll of 1..100 below the threshold escapes (with
    // FM effect 51).
    bool service(VornConsequenceDraw& draw);

    bool operator==(const VornRunCandidate&) const = default;

    std::uint32_t roll = 0;  // 0 until decided
    bool escaped = false;
    std::uint32_t threshold = 0;
};

class VornMonsterTargetCandidate {
public:
    static constexpr std::uint32_t kNoLane = 6;
    // Preferences: 0 and 2..9 a class, 12 race 2, 15 every participant.
    static constexpr std::uint32_t kEveryone = 15;

    // std::invalid_argument "Invalid combat participation mask" for a mask
    // bit at or above the member count.
    VornMonsterTargetCandidate(const VornPartyLanes<VornCharacter>& members, std::uint32_t preference,
                               std::uint32_t mask);

    bool service(VornConsequenceDraw& draw);
    bool finished() const noexcept { return state == 3; }

    bool operator==(const VornMonsterTargetCandidate&) const = default;

    std::uint32_t chosen = 0;  // the lanes attacked, as a bit mask
    std::array<std::uint32_t, 6> selectable{};
    std::array<std::uint32_t, 6> able{};
    std::uint32_t selectableCount = 0;
    std::uint32_t ableCount = 0;
    std::uint32_t preferred = kNoLane;
    std::uint32_t state = 0;  // 0 first roll, 1 second roll, 2 able-lane roll, 3 finished

private:
    void take(std::uint32_t lane);
    void finish(std::uint32_t mask);
};

class VornMoonRayHealing {
public:
    // Heals the next active member by a roll of 1..30 (First Aid; the dead,
    // stone and eradicated are refused but still roll). True when every
    // member is done or this one was; false when the budget ran out.
    bool serviceMember(VornConsequenceDraw& draw, const VornPartyState& party, std::uint32_t year);
    // serviceMember while members remain and the budget lasts; true when
    // every active member has been healed.
    bool service(VornConsequenceDraw& draw, const VornPartyState& party, std::uint32_t year);

    bool operator==(const VornMoonRayHealing&) const = default;

    std::uint32_t memberIndex = 0;
    bool effectRequested = false;
    VornSpellPreparation prepared;         // the last member's outcome
    std::vector<VornSpellEffect> effects;  // every effect so far, in member order
};

}  // namespace kestrin
