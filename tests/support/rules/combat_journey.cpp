// The journey fixture of a fight.
#include "support/rules/combat_journey.h"

#include <stdexcept>

namespace kestrin::fixtures {

namespace {

SyntheticRegion combatJourneyFiles(SyntheticRegion files, std::size_t members) {
    if (members < 1 || members > 6) {
        throw std::invalid_argument("combat journey party of 1 to 6 members");
    }
    files.party.memberCount = static_cast<std::uint8_t>(members);
    files.party.memberCountMirror = static_cast<std::uint8_t>(members);
    for (std::size_t position = 0; position < files.party.members.size(); ++position) {
        files.party.members[position] = position < members ? static_cast<std::uint8_t>(position) : 0xFF;
    }
    // Members without Speed never get a turn, and the default heroes, born in
    // year 0, are too old to keep any: give them Speed and an age of 20.
    const std::uint16_t year = files.party.timeContext[2];
    for (std::size_t identity = 0; identity < members; ++identity) {
        ChrRecord& hero = files.roster.records[identity];
        if (hero.speedPermanent == 0) {
            hero.speedPermanent = CombatJourney::kMemberSpeed;
            hero.birthYear = static_cast<std::uint16_t>(year - 20);
        }
    }
    return files;
}

}  // namespace

CombatJourney::CombatJourney(std::size_t members, std::size_t monsters, std::uint32_t seed, SyntheticRegion files)
    : journey(combatJourneyFiles(std::move(files), members)) {
    if (monsters < 1 || monsters > kContactActors.size()) {
        throw std::invalid_argument("combat journey of 1 to 3 monsters");
    }
    const VornEncounterResult started = journey.start(seed);
    if (started.kind != VornEncounterResult::kStarted) {
        throw std::runtime_error("combat journey start was refused");
    }
    // What the approach's contact leaves: the monsters on the party's cell,
    // alerted, and the approach engaged.
    std::vector<VornActor>& live = actors();
    for (std::size_t i = 0; i < monsters; ++i) {
        VornActor& actor = live.at(kContactActors[i]);
        actor.x = journey.camera.x;
        actor.y = journey.camera.y;
        actor.alerted = 1;
    }
    journey.world->session.approachEngaged = 1;
    journey.state.engagement = 1;
    // What the encounter flow sets before it attaches a fight.
    journey.world->session.journeyPhase = 4;
    boundary.world = journey.world.get();
    boundary.party = &journey.party;
    boundary.camera = &journey.camera;
}

std::vector<VornActor>& CombatJourney::actors() {
    return journey.world->session.mutableMonsters(SyntheticRegion::kRegion);
}

VornCombat& CombatJourney::attach() {
    if (!combat) {
        combat = std::make_unique<VornCombat>(*journey.world, journey.party, journey.camera, boundary, flags,
                                              journey.state, journey.region.catalogue(), journey.events);
    }
    return *combat;
}

VornCombatResult CombatJourney::begin() {
    VornCombat& fight = attach();
    return fight.beginCombat(fight.ticket());
}

}  // namespace kestrin::fixtures
