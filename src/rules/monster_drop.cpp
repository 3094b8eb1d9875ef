// A killed monster's drop.
#include "rules/monster_drop.h"

namespace kestrin {

namespace {

// On the Hollin side this monster always leaves weapon 90 in the first
// weapon slot, whatever was staged there.
constexpr std::uint32_t kTrophyMonster = 89;
constexpr std::uint8_t kTrophyWeapon = 90;

}  // namespace

VornMonsterDropCandidate::VornMonsterDropCandidate(const VornTreasureStaging& staging_, const VornMonsterRecord& record,
                                                   VornMapIdentity map, std::uint64_t revision_,
                                                   std::uint32_t monsterKind)
    : staging(staging_), revision(revision_) {
    // Read first because it may throw: a bad drop level is reported even for the arena, and before
    // anything is added to the staging copy.
    const std::uint8_t dropLevel = record.dropLevel();
    if (map.number == kArenaMap) {
        // Leaving here keeps the default phase 3, so service reports completion at once without a
        // draw.
        return;
    }
    staging.gold = vornSaturatingAdd(staging.gold, record.gold());
    staging.gems = vornSaturatingAdd(staging.gems, record.bytes[44]);
    if (map.side == VornSide::Hollin && monsterKind == kTrophyMonster) {
        VornItem& slot = staging.weapons[0];
        slot.material = 0;
        slot.id = kTrophyWeapon;
        slot.state = 0;
        // The trophy does not depend on the item roll below, so it is left even when the drop
        // level is 0.
        staging.ready = true;
    }
    if (dropLevel == 0) {
        return;
    }
    level = dropLevel;
    generator = VornItemCandidate(level);
    phase = 0;
}

bool VornMonsterDropCandidate::service(VornConsequenceDraw& draw) {
    for (;;) {
        // Tested before the budget, so a finished drop returns true even when no budget is left.
        if (phase == 3) {
            return true;
        }
        if (draw.budget == 0) {
            return false;
        }
        if (phase == 0) {
            if (const auto roll = draw.draw(1, 100)) {
                // The roll must not exceed the chance: at level 2, with chance 20, a roll of 20
                // goes on to generate an item and 21 ends the drop.
                phase = kDropChance[level] >= *roll ? 1 : 3;
            }
        } else if (phase == 1) {
            // An unfinished generator leaves the phase at 1 and keeps its own progress, so a later
            // call with new budget resumes it.
            if (generator.service(draw)) {
                item = generator.item;
                category = static_cast<VornRewardCategory>(generator.category);
                phase = 2;
            }
        } else {
            const bool stored = staging.insert(category, item);
            phase = 3;
            outcome = stored ? 1 : 2;
        }
    }
}

}  // namespace kestrin
