// The detached event world and party.
#include "support/model/detached_event_party.h"

#include "rules/combat_random.h"
#include "support/model/characters.h"

namespace kestrin::fixtures {

// Builds a ready-to-play event world and party in the constructor, using a loaders object declared
// before the world so that it exists first and is destroyed last. Roster slots are filled by
// identity, while the member list keeps the order given, so the accessors turn a position into an
// identity and then into a roster slot.
DetachedEventParty::DetachedEventParty(const std::vector<std::uint8_t>& identities, std::uint32_t seed)
    : world(loaders.world(false)) {
    world->detached = true;
    world->session.gameplayRandom = VornCombatRandom(seed).continuation();
    for (const std::uint8_t identity : identities) {
        VornCharacter character = test::plainCharacter();
        character.identity = identity;
        character.currentHp = 20;
        party.roster.characters[identity] = character;
        party.roster.combatInputs[identity] = test::plainInputs();
    }
    party.party.members = identities;
    VornGameplayContext context;
    context.year = static_cast<std::uint16_t>(test::kSheetYear);
    context.day = 3;
    context.minutes = 600;
    party.gameplayContext = context;
    party.purse = VornPurse{};
}

VornCharacter& DetachedEventParty::member(std::size_t position) {
    return party.roster.characters[party.party.members[position]];
}

// With the default identities 2, 5 and 7, position 1 reads roster slot 5. The position must be
// below the number of members.
VornCombatInputs& DetachedEventParty::inputs(std::size_t position) {
    return *party.roster.combatInputs[party.party.members[position]];
}

// Starts from the state stored at the moment of the call.
VornCombatRandom DetachedEventParty::random() const { return VornCombatRandom(*world->session.gameplayRandom); }

}  // namespace kestrin::fixtures
