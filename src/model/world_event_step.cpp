// An event's manual step that ran on a detached world hands its regional
// outcome back here: the actors it produced and the party lanes it changed.
#include <stdexcept>

#include "model/party_state.h"
#include "model/world.h"
#include "rules/regional_action.h"

namespace kestrin {

void VornWorld::retainEventStep(VornPartyState& party, const VornRegionalActionCandidate& candidate,
                                const std::vector<VornActor>& actors) {
    if (!detached || session.journeyMode != 0) {
        throw std::logic_error("Event step requires detached preparation");
    }
    std::vector<VornActor>& regional = session.mutableMonsters(candidate.camera.map);
    if (!session.gameplayRandom.has_value()) {
        throw std::logic_error("Event RNG requires retained detached Journey state");
    }
    // Every lane is checked before the first store, so a refused step leaves
    // the world and the party as they were.
    const std::size_t lanes = candidate.members.count;
    if (lanes > VornPartyLanes<std::uint8_t>::kLanes) {
        throw std::out_of_range("Inactive party lane");
    }
    for (std::size_t lane = 0; lane < lanes; ++lane) {
        (void)party.roster.at(candidate.members.lanes[lane]);
        (void)candidate.characters.at(lane);
        (void)candidate.inputs.at(lane);
    }
    const VornJourneyRandomState continuation = candidate.random.continuation();

    regional = actors;
    for (std::size_t lane = 0; lane < lanes; ++lane) {
        const std::uint8_t member = candidate.members.lanes[lane];
        party.roster.at(member) = candidate.characters.lanes[lane];
        party.roster.combatInputs[member] = candidate.inputs.lanes[lane];
    }
    party.gameplayContext = candidate.context;
    // The economy travels only with finished condition ticks.
    if (candidate.conditions.has_value() && candidate.conditionsDone != 0) {
        if (candidate.conditions->economy.has_value()) {
            party.serviceEconomy = *candidate.conditions->economy;
        } else {
            party.serviceEconomy = std::nullopt;
        }
    }
    retainEventRandom(continuation);
}

}  // namespace kestrin
