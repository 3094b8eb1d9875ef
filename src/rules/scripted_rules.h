// The fixed story rules of the first world half that follow game flags and
// monster deaths: what the death of a special monster changes in the flags,
// quest state and awards, the Ice Trolls' regeneration, the map-rule view the
// world stores to hide scripted objects and change surfaces, the table of
// objects that view hides, and whether the three lake dragons of a map have
// left it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "model/game_flags.h"
#include "model/party_state.h"
#include "model/quest_banks.h"
#include "model/world_identity.h"
#include "rules/regional_actor.h"

namespace kestrin {

// The flags, quest state and awards after one monster's death, prepared from
// the live party and published into the same party and flags later.
struct VornScriptedDeath {
    VornGameFlags gameFlags;
    VornQuestFlags questFlags;
    VornQuestItems questItems;
    // The award bytes of each active member in active order; rows past the
    // members stay 0.
    std::array<VornMutableArray<std::uint8_t, 128>, 6> awards{};

    // Stores the flags, quest state and the members' awards; nothing else.
    void publish(VornPartyState& party, VornGameFlags& flags) const;
};

// Works on a scratch copy of the party, the flags and the camera; on the
// first world half it applies the story rules of the dying actor.
// std::overflow_error "party owner identity exhausted" when the scratch copy
// can take no owner identity.
VornScriptedDeath vornPrepareScriptedDeath(const VornPartyState& party, const VornGameFlags& flags,
                                           const VornCamera& camera, const VornActor& actor);

// Restores the hit points of every Ice Troll in play on a first-half map.
void vornRegenerateIceTrolls(std::vector<VornActor>& actors, const VornMapIdentity& map);

namespace vorn_scripted_rules_detail {

// A first-half object hidden while its game flag is set.
struct ScriptedObject {
    std::uint32_t gameFlag = 0;
    std::uint32_t map = 0;
    std::uint32_t object = 0;  // index into the map's object list
};

// Row i answers to bit i of the map-rule view.
inline constexpr std::array<ScriptedObject, 9> objects{{
    {63, 7, 5},
    {39, 4, 6},
    {64, 12, 11},
    {65, 11, 10},
    {66, 15, 11},
    {67, 10, 9},
    {68, 16, 9},
    {69, 15, 14},
    {49, 19, 14},
}};

}  // namespace vorn_scripted_rules_detail

// The bits of the map-rule view.
// Game flag 43: object id 118 of first-half map 12 reads as id 85.
inline constexpr std::uint32_t kVornRuleSwapObject = 1u << 9;
// Game flag 25: first-half maps 42 to 44 read with surface 0.
inline constexpr std::uint32_t kVornRuleClearSurfaces = 1u << 10;
// The caller's bit: objects of id 85 on map 27 (either half) are gone.
inline constexpr std::uint32_t kVornRuleHideObject85 = 1u << 11;

// Bit i (0 to 8) for each set game flag of the objects table, bit 9 for game
// flag 43, bit 10 for game flag 25, bit 11 for `bit11`. First-half flags.
std::uint32_t vornMapRuleView(const VornGameFlags& flags, bool bit11);

// At least three actors, and each of the first three stands off the 32 by 32
// grid: the low byte of its x or of its y, unsigned, above 31 (a removed
// actor at -128 reads 128).
bool vornLakeDragonsGone(const std::vector<VornActor>& actors);

}  // namespace kestrin
