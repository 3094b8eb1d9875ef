// Travel spells in the journey beside the map work: the default Beacon of a
// caster who has none, written when the Beacon dialog opens, and the
// read-only runner of the travel dialog and of a combat item.
#include <stdexcept>

#include "flow/journey/continuations.h"
#include "model/party_state.h"
#include "model/restore_guard.h"
#include "model/world.h"
#include "flow/flow_numbers.h"

namespace kestrin {

namespace {

using flow_numbers::kBeacon;


}  // namespace

bool VornEncounterFlow::initializeBeacon(std::uint8_t caster) {
    checkGuard();
    VornCharacter& member = party.roster.at(caster);
    const VornSpellTravel travel =
        VornLearnedSpellRules::travel(world, camera, kBeacon, 0, &member, party.hollinCompleted.get() != 0);
    checkGuard();
    if (travel.refused || travel.unsupported) {
        return false;
    }
    if (member.beaconMap.get() != 0 || !travel.beacon.has_value()) {
        return true;
    }
    const VornSpellTravel::Beacon beacon = *travel.beacon;
    auto next = std::make_shared<VornRestoreGuard>(world, party, camera, gameFlags);
    next->retainResources(*guard);
    writeBeacon(next->partyPreimage.characters.at(caster), beacon);
    checkGuard();
    writeBeacon(member, beacon);
    // No generation moves: the dialog that asked keeps its Ticket.
    guard = std::move(next);
    guard->renew();
    return true;
}

void VornEncounterFlow::writeBeacon(VornCharacter& character, const VornSpellTravel::Beacon& beacon) {
    character.beaconMap = beacon.map;
    character.beaconX = beacon.x;
    character.beaconY = beacon.y;
    character.beaconSide = beacon.side;
}

void VornEncounterFlow::itemTravelRead(const std::function<void()>& read) {
    if (combat != nullptr) {
        combat->guardCallback(*ticket().combatTicket, read);
        return;
    }
    {
        const VornRestoreGuard::Providers providers(*guard, world);
        read();
    }
    checkGuard();
}

}  // namespace kestrin
