// The arena of the Duzevar (Hollin map 85): the pure rules of a bout (species
// table, species pool, monster generation, the typed numbers, the ordinal
// suffix, the win award and the win limit), the arena state that travels in
// the pending request between the phases, and the interpreter's arena steps:
// the start that a town-service event routes here, the presentation of a
// phase and the resumption with the player's answer. Every draw comes from a
// combat random source over the world's journey random state, so a bout
// replays from a saved game.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "events/event_step.h"
#include "events/presentation_request.h"
#include "rules/combat_random.h"
#include "rules/monster_catalog.h"
#include "rules/regional_actor.h"
#include "view/scene_presentation.h"

namespace kestrin {

class VornPartyState;

// The phases of an arena visit, each shown as one suspension.
enum class VornArenaPhase : std::uint32_t {
    Offer = 0,      // asks whether to fight
    Declined = 1,
    AskLevel = 2,
    AskCount = 3,
    Announced = 4,  // the species pool is drawn on its answer
    Appear = 5,     // the monsters are generated on its answer
    Running = 6,    // a bout still runs
    Won = 7,
    Maxed = 8,      // a member holds the most wins there are
};

inline constexpr VornMapIdentity kVornArenaMap{VornSide::Hollin, 85};

using VornArenaPool = std::array<std::uint32_t, 5>;
// Takes (low, high) and returns a value in [low, high].
using VornArenaDraw = std::function<std::uint32_t(std::uint32_t, std::uint32_t)>;

// What the arena remembers between its phases: it travels inside the pending
// request, the values as little-endian u32 in the request's arena bytes
// (level, count, wins, then the five species).
struct VornArenaState {
    VornArenaPhase phase = VornArenaPhase::Offer;
    std::uint32_t level = 0;  // 1..10 once chosen
    std::uint32_t count = 0;  // 1..20 once chosen
    std::uint32_t wins = 0;   // shown in the won phase
    VornArenaPool pool{};

    VornPresentationArena presentation() const;
    static VornArenaState from(const VornPresentationArena& arena);

    bool operator==(const VornArenaState&) const = default;
};

// One generated monster: its actor and the animation it starts with.
struct VornArenaMonster {
    VornActor actor;
    VornScenePresentation::Entry presentation;
};

// The monster record index for a level 1..10 and a roll 1..7; indices 28 and
// 59 are never produced. std::invalid_argument "Invalid Arena species roll".
std::uint32_t vornArenaSpecies(std::uint32_t level, std::uint32_t roll);
// Five rolls of draw(1, 7), one per slot, through vornArenaSpecies.
VornArenaPool vornArenaPool(std::uint32_t level, const VornArenaDraw& draw);
// `count` monsters on the battlefield, 4 draws each (5 when the species has a
// drawing effect). std::invalid_argument "Invalid Arena monster count",
// "Arena species resource is absent" (checked for all five entries before
// any draw).
std::vector<VornArenaMonster> vornArenaMonsters(const VornArenaPool& pool, std::uint32_t count,
                                                const std::vector<VornMonsterRecord>& records,
                                                const VornArenaDraw& draw);
// The index into the ordinal suffixes for n.
std::uint32_t vornArenaSuffix(std::uint32_t n);
// Whether an active member has 99 wins or more.
bool vornArenaMaxed(const VornPartyState& party);
// One win more for every active member (the byte wraps); returns the first
// member's new count. std::invalid_argument "Arena requires an active party".
std::uint32_t vornArenaAward(VornPartyState& party);
// The typed answer: at most two ASCII digits at most `maximum`; an empty
// answer is 0.
std::optional<std::uint32_t> vornArenaNumber(std::string_view text, std::uint32_t maximum);

// The draw callable over a random source; a rejected draw throws
// std::logic_error "Arena random conversion rejected".
VornArenaDraw vornArenaRandom(VornCombatRandom& random);

// The arena start of a town-service event on the Duzevar, building on the
// service's request (map and source already set): the offer, the running
// bout, the won bout with its award, or the win limit. Throws
// std::invalid_argument "Arena requires detached Event resources", "Arena
// Event text is absent".
VornEventExecutionResult vornEventArenaStart(VornEventStep& step, VornPresentationRequest request);
// The continuation of a pending request that carries an arena state.
VornEventStepOutcome vornEventArenaResume(VornEventStep& step, const VornPresentationResponse& answer);

}  // namespace kestrin
