// What a cast outside combat keeps between its steps: who casts what, the
// authorised answer frame, the costs and effect marks, the chosen target or
// destination and the passing of the casting time. The journey owner holds
// at most one in its `casting` slot.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "flow/actions/spell_item_stage.h"
#include "flow/journey/encounter_flow.h"
#include "graphics/indexed_frame.h"
#include "model/party_state.h"
#include "model/spell_rules.h"
#include "model/spell_travel.h"
#include "model/world_identity.h"
#include "rules/combat_random.h"
#include "rules/condition_time.h"
#include "rules/terrain_arrival.h"

namespace kestrin {

struct VornEncounterFlow::CastingContinuation {
    VornPartyLanes<std::uint8_t> lanes;  // roster ids in party order when the cast began
    std::uint64_t workId = 0;            // the hold of work slot 5
    std::uint64_t identity = 0;
    std::uint64_t frameGeneration = 0;  // 0: no frame may answer
    std::shared_ptr<const IndexedFrame> frame;
    std::uint8_t caster = 0;
    std::uint8_t slot = 0;
    VornLearnedSpell spell = 1;  // until a spell is confirmed
    std::uint16_t spBefore = 0;
    bool costsSpent = false;
    bool effectPublished = false;
    bool spellFailed = false;
    bool cureSounded = false;
    bool shelterRest = false;
    bool targetAnswered = false;
    std::optional<std::uint64_t> target;  // a member position, or an element for spell 55
    std::optional<VornCamera> destination;
    // The screen of spells 15 and 34; the cast waits while it is shown and
    // the casting screen drops it when the player acknowledges it.
    std::optional<VornSpellInformation> information;
    SpellItemStage spellItem;
    bool spellItemPending = false;
    VornCombatRandom random{1};
    std::optional<VornConditionTimeCandidate> conditionTime;
    std::optional<VornTerrainArrivalCandidate> arrivalCandidate;
};

}  // namespace kestrin
