// What an item use keeps between its steps: the use's identity and work,
// the authorised prompt frame, the item's charges and the spell its power
// casts with the shot or the regional answer it leads to. The journey owner
// holds it in its `itemUse` slot while the use exists.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "flow/actions/shoot_candidate.h"
#include "flow/actions/spell_item_stage.h"
#include "flow/journey/encounter_flow.h"
#include "graphics/indexed_frame.h"
#include "model/spell_rules.h"
#include "model/world_identity.h"
#include "rules/regional_action.h"
#include "view/scene_presentation.h"

namespace kestrin {

struct VornEncounterFlow::ItemUseContinuation {
    std::uint64_t id = 0;
    std::uint64_t workGeneration = 0;  // the hold of work slot 4
    std::uint64_t key = 0;             // the selection's id + 1
    std::uint64_t frameGeneration = 0;
    std::optional<Ticket> ticket;  // under which the prompt frame was authorised
    std::shared_ptr<const IndexedFrame> frame;
    std::uint8_t member = 0;
    std::uint8_t charges = 0;
    std::uint64_t slot = 0;
    bool lastCharge = false;
    bool ready = false;
    bool settled = false;
    bool powerFailed = false;
    bool destinationObjective = false;
    bool cureSounded = false;
    bool travelHeld = false;
    bool cureTargetPending = false;
    std::optional<std::uint64_t> cureTarget;
    std::optional<VornLearnedSpell> spell;
    std::optional<VornCamera> destination;
    std::optional<VornSpellInformation> information;  // the screen of spells 15 and 34
    SpellItemStage spellItem;
    bool spellItemPending = false;
    std::unique_ptr<VornShootCandidate> shot;
    std::vector<VornProjectileAppearance> projectiles;
    std::unique_ptr<VornRegionalActionCandidate> regionalAction;
};

}  // namespace kestrin
