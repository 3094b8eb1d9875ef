// Scripted deaths, Ice Troll regeneration, the map-rule view and the lake
// dragon test.
#include "rules/scripted_rules.h"

#include "events/event_values.h"
#include "model/game_flags.h"

namespace kestrin {
namespace {

// The event value ids the story rules use.
constexpr std::uint32_t kAwardValue = 15;
constexpr std::uint32_t kGameFlagValue = 20;
constexpr std::uint32_t kQuestFlagValue = 104;
constexpr std::int32_t kStoryItemSpecies = 89;
constexpr std::size_t kStoryQuestItem = 8;
constexpr std::uint16_t kNoStoryItemMap = 85;
constexpr std::int32_t kIceTrollSpecies = 53;

// The story consequences of one death on the first half; the results of the
// value operations are not consulted.
void applyStoryRules(const VornEventValueOwners& owners, std::uint16_t map, const VornActor& actor) {
    // The map cases single out one monster by its index on that map, whatever its species; the
    // item rule at the end goes by species instead.
    const std::uint64_t index = actor.identity.index;
    if (map == 41) {
        if (index == 28) {
            vornEventGive(owners, kGameFlagValue, 11, 0);
        }
    } else if (map == 78) {
        if (index == 8) {
            vornEventGive(owners, kGameFlagValue, 60, 0);
            vornEventTake(owners, kQuestFlagValue, 23, 0);
            // The award goes to each active position, while the flag and quest changes above are
            // made once, through position 0.
            for (std::size_t member = 0; member < owners.party.party.members.size(); ++member) {
                vornEventGive(owners, kAwardValue, 42, member);
            }
        }
    } else if (map == 29) {
        if (index == 27) {
            vornEventGive(owners, kGameFlagValue, 104, 0);
        }
    }
    // This stands outside the map chain, so it can add to a case above: on map 41, an actor of
    // species 89 with index 28 sets the flag and also grants the item.
    if (map != kNoStoryItemMap && actor.monsterId == kStoryItemSpecies) {
        owners.party.questItems.eventGrant(kStoryQuestItem);
    }
}

}  // namespace

VornScriptedDeath vornPrepareScriptedDeath(const VornPartyState& party, const VornGameFlags& flags,
                                           const VornCamera& camera, const VornActor& actor) {
    // Starts from a default state and copies in just the parts named here. A new story rule that
    // reads other party data would see defaults until that data is copied too.
    VornPartyState scratch;
    scratch.party.members = party.party.members;
    scratch.questFlags = party.questFlags;
    scratch.questItems = party.questItems;
    for (std::size_t position = 0; position < party.party.members.size(); ++position) {
        // Members are roster indices, so each record goes into the same roster slot and lookups
        // through the copied member list still work.
        const std::uint8_t identity = party.party.members[position];
        scratch.roster.at(identity) = party.roster.at(identity);
    }
    VornGameFlags scratchFlags;
    scratchFlags.flags = flags.flags;
    VornCamera scratchCamera = camera;
    // On the other side no rule runs, and the result simply carries the current flags, quest state
    // and awards.
    if (camera.map.side == VornSide::Hollin) {
        std::uint8_t scriptByte = 0;
        const VornEventValueOwners owners{scratch, scratchFlags, scratchCamera, scriptByte};
        applyStoryRules(owners, camera.map.number, actor);
    }
    VornScriptedDeath death;
    death.gameFlags.flags = scratchFlags.flags;
    death.questFlags = scratch.questFlags;
    death.questItems = scratch.questItems;
    for (std::size_t position = 0; position < scratch.party.members.size() && position < death.awards.size();
         ++position) {
        death.awards[position] = scratch.roster.at(scratch.party.members[position]).awards;
    }
    return death;
}

// Whole values are written, not differences, so a change made to them after the preparation is
// overwritten. Awards are matched by position, so the active order must still be the one that was
// prepared.
void VornScriptedDeath::publish(VornPartyState& party, VornGameFlags& flags) const {
    flags.flags = gameFlags.flags;
    party.questFlags = questFlags;
    party.questItems = questItems;
    for (std::size_t position = 0; position < party.party.members.size() && position < awards.size(); ++position) {
        party.party.member(party.roster, position).awards = awards[position];
    }
}

void vornRegenerateIceTrolls(std::vector<VornActor>& actors, const VornMapIdentity& map) {
    if (map.side != VornSide::Hollin) {
        return;
    }
    for (VornActor& actor : actors) {
        // An actor without a record is skipped because its base hit points come from there.
        if (actor.life == VornActor::kLive && actor.monsterId == kIceTrollSpecies && actor.record.has_value()) {
            actor.hp = actor.record->baseHp();
        }
    }
}

std::uint32_t vornMapRuleView(const VornGameFlags& flags, bool bit11) {
    std::uint32_t view = bit11 ? kVornRuleHideObject85 : 0;
    // The nine rows fill bits 0 to 8, and a tenth would collide with the swap bit. For example,
    // flag 64 is in row 2 and sets bit 2, so with `bit11` the view is 0x804.
    for (std::uint32_t row = 0; row < vorn_scripted_rules_detail::objects.size(); ++row) {
        if (flags.isSet(static_cast<std::int32_t>(vorn_scripted_rules_detail::objects[row].gameFlag))) {
            view |= 1u << row;
        }
    }
    if (flags.isSet(43)) {
        view |= kVornRuleSwapObject;
    }
    if (flags.isSet(25)) {
        view |= kVornRuleClearSurfaces;
    }
    return view;
}

namespace {

bool scriptedOffGrid(std::int32_t coordinate) {
    // Only the low byte counts: -128 reads as 128 and is off the grid, while 256 reads as 0 and is
    // on it.
    return (static_cast<std::uint32_t>(coordinate) & 0xFF) > 31;
}

}  // namespace

bool vornLakeDragonsGone(const std::vector<VornActor>& actors) {
    if (actors.size() < 3) {
        return false;
    }
    for (std::size_t i = 0; i < 3; ++i) {
        // One coordinate off the grid is enough, so x = -128 with y = 5 counts as gone. Species
        // and life are not looked at; the actors' order in the list decides which ones are tested.
        if (!scriptedOffGrid(actors[i].x) && !scriptedOffGrid(actors[i].y)) {
            return false;
        }
    }
    return true;
}

}  // namespace kestrin
