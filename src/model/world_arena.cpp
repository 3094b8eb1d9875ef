// The arena's bout: its generated monsters go into the Duzevar of a detached
// world, with their animation and the random continuation of their draws.
#include <stdexcept>
#include <vector>

#include "events/event_arena.h"
#include "model/world.h"

namespace kestrin {

// Requires a detached world in journey mode 0 whose arena map has an actor list and no regional
// actors yet. The monsters are drawn from a random stream that starts at the session's
// gameplayRandom. Each one goes into the map's actors, the presentation table and spawnedMonsters
// under the same identity. The advanced stream is handed on at the end.
void VornWorld::generateArena(const std::array<std::uint32_t, 5>& pool, std::uint32_t count) {
    const VornMapState* arenaState = session.maps.find(kVornArenaMap);
    if (!(detached && session.journeyMode == 0u) || arenaState == nullptr || !arenaState->actors.has_value() ||
        !session.regionalActors(kVornArenaMap).empty()) {
        throw std::logic_error("Arena generation requires an empty detached Duzevar");
    }
    if (!session.gameplayRandom.has_value()) throw std::invalid_argument("Event draws require a detached Journey RNG");
    VornCombatRandom random(*session.gameplayRandom);
    const std::vector<VornArenaMonster> monsters =
        vornArenaMonsters(pool, count, monsterRecords[0], vornArenaRandom(random));

    std::vector<VornActor>& actors = session.mutableMonsters(kVornArenaMap);
    for (const VornArenaMonster& monster : monsters) {
        actors.push_back(monster.actor);
        const auto [entry, inserted] = presentation.monsters.try_emplace(monster.actor.identity, monster.presentation);
        // try_emplace leaves an existing entry as it is, so a presentation kept under the same
        // identity must be overwritten here.
        if (!inserted) entry->second = monster.presentation;
        spawnedMonsters.insert(monster.actor.identity);
    }
    session.maps.state(kVornArenaMap).mobMonsterCount = static_cast<std::uint16_t>(count);
    retainEventRandom(random.continuation());
}

}  // namespace kestrin
