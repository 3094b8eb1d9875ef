// The restore guard: preimage, currency test, watched ranges, its registry and
// its part in the world's cache admission.
#include "model/restore_guard.h"

#include <stdexcept>

#include "model/game_flags.h"
#include "model/state_comparison.h"
#include "model/world.h"

namespace kestrin {

namespace {

template <typename T>
std::optional<T> guardPlain(const VornMutableOptional<T>& value) {
    return value.has_value() ? std::optional<T>(*value) : std::nullopt;
}

template <typename T>
bool guardSameOptional(const std::optional<T>& copy, const VornMutableOptional<T>& live) {
    return copy.has_value() == live.has_value() && (!copy.has_value() || *copy == *live);
}

template <typename List>
void guardAddStorage(VornMutationWatch& watch, const List& list) {
    watch.add(list.data(), list.size() * sizeof(*list.data()));
}

bool guardSameSession(const VornSessionWorldState& copy, const VornSessionWorldState& live) {
    return copy.journeyPhase == live.journeyPhase && copy.owningFlow == live.owningFlow &&
           copy.worldGeneration == live.worldGeneration && copy.journeySeed == live.journeySeed &&
           copy.heads == live.heads && copy.gameplayRandom == live.gameplayRandom && copy.mapMusic == live.mapMusic &&
           copy.accountedMonsters == live.accountedMonsters && copy.approachWork == live.approachWork &&
           copy.approachState == live.approachState && copy.approachMark == live.approachMark &&
           copy.journeyMode == live.journeyMode && copy.approachReady == live.approachReady &&
           copy.approachEngaged == live.approachEngaged && copy.approachRevision == live.approachRevision &&
           vorn_state::sameMapStates(copy.maps, live.maps);
}

}  // namespace

VornRestoreGuard::PartyPreimage::PartyPreimage(const VornPartyState& state)
    : characters(state.roster.characters),
      rosterMarked(state.roster.combatMarked),
      members(state.party.members.plain()),
      dismissed(state.party.dismissedList.plain()),
      context(guardPlain(state.gameplayContext)),
      purse(guardPlain(state.purse)),
      playTimeSeconds(state.playTimeSeconds),
      completed{state.hollinCompleted, state.umbraneCompleted, state.worldCompleted},
      economy(guardPlain(state.serviceEconomy)),
      questItems(state.questItems),
      questFlags(state.questFlags),
      worldFlags(guardPlain(state.worldFlags)),
      headerCounts{state.headerMemberCount, state.headerMemberCountMirror},
      loadNotices(state.loadNotices.plain()),
      innSignedIn(state.innSignedIn),
      food(state.food),
      soundOptions(state.soundOptions) {
    for (std::size_t slot = 0; slot < VornRoster::kSize; ++slot) {
        inputs[slot] = guardPlain(state.roster.combatInputs[slot]);
    }
}

bool VornRestoreGuard::PartyPreimage::matches(const VornPartyState& state) const {
    if (rosterMarked != state.roster.combatMarked || !(state.party.members == members) ||
        !(state.party.dismissedList == dismissed) || playTimeSeconds != state.playTimeSeconds ||
        completed[0] != state.hollinCompleted || completed[1] != state.umbraneCompleted ||
        completed[2] != state.worldCompleted || headerCounts[0] != state.headerMemberCount ||
        headerCounts[1] != state.headerMemberCountMirror || innSignedIn != state.innSignedIn ||
        food != state.food || !(soundOptions == state.soundOptions.get()) || !(questItems == state.questItems) ||
        !(questFlags == state.questFlags) || !guardSameOptional(context, state.gameplayContext) ||
        !guardSameOptional(purse, state.purse) || !guardSameOptional(economy, state.serviceEconomy) ||
        !guardSameOptional(worldFlags, state.worldFlags) || !(state.loadNotices == loadNotices)) {
        return false;
    }
    for (std::size_t slot = 0; slot < VornRoster::kSize; ++slot) {
        const auto& live = state.roster.combatInputs[slot];
        if (!vorn_state::sameCharacter(characters[slot], state.roster.characters[slot]) ||
            inputs[slot].has_value() != live.has_value() ||
            (live.has_value() && !vorn_state::sameInputs(*inputs[slot], *live))) {
            return false;
        }
    }
    return true;
}

VornRestoreGuard::VornRestoreGuard(const VornWorld& owner, const VornPartyState& partyState,
                                   const VornCamera& cameraState, const VornGameFlags& gameFlags, bool strict)
    : world(&owner),
      party(&partyState),
      camera(&cameraState),
      flags(&gameFlags),
      incarnation(owner.incarnation),
      stateRevision(owner.stateRevision),
      setupMap(guardPlain(owner.setupMap)),
      mapRuleView(owner.mapRuleView),
      pendingSide(owner.pendingSide),
      partyCounters{partyState.ownerIdentity, partyState.roster.ownerIdentity, partyState.revision,
                    partyState.roster.revision},
      session(owner.session),
      partyPreimage(partyState),
      staging(owner.activeStaging->staging),
      stagingRevision(owner.activeStaging->revision),
      stagingSource(owner.activeStaging),
      cameraPreimage(cameraState),
      flagsPreimage(gameFlags.flags.plain()),
      hasChangeHook(static_cast<bool>(owner.changeHook)),
      hasOwnerCheck(static_cast<bool>(owner.ownerCheck)),
      admittedMaps(owner.maps),
      admittedObjects(owner.objectFiles),
      monsterRecords(owner.monsterRecords),
      cacheRevision(owner.cacheRevision),
      strictCaches(strict),
      tokenSlots{&owner.borrowState, &partyState.borrowOwner, &partyState.roster.borrowOwner,
                 &cameraState.borrowState, &gameFlags.borrowOwner} {
    for (std::size_t slot = 0; slot < kTokenCount; ++slot) {
        tokens[slot] = tokenSlots[slot]->token();
        tokenCounters[slot] = tokens[slot]->generation;
    }
    reserveResourceRanges();
    watch.renew();
    refreshMutationRanges();
    const std::lock_guard lock(resourceMutex());
    resourceObservers().push_back(this);
}

VornRestoreGuard::~VornRestoreGuard() {
    const std::lock_guard lock(resourceMutex());
    auto& observers = resourceObservers();
    std::erase(observers, this);
}

std::vector<VornRestoreGuard*>& VornRestoreGuard::resourceObservers() {
    static std::vector<VornRestoreGuard*> observers;
    return observers;
}

std::mutex& VornRestoreGuard::resourceMutex() {
    static std::mutex mutex;
    return mutex;
}

void VornRestoreGuard::loadedResourceInserted(const VornWorld& world) {
    const std::lock_guard lock(resourceMutex());
    for (VornRestoreGuard* guard : resourceObservers()) {
        if (guard->watches(world) && world.cacheRevision == guard->cacheRevision + 1) {
            guard->cacheRevision = world.cacheRevision;
        }
    }
}

bool VornRestoreGuard::watches(const VornWorld& owner) const {
    const auto& token = tokens[kWorldToken];
    return world == &owner && incarnation == owner.incarnation && token != nullptr && token->alive;
}

void VornRestoreGuard::reserveResourceRanges() const {
    std::uint64_t count = kFixedRanges + 4 * admittedObjects.size();
    for (const auto& [identity, map] : admittedMaps) {
        count += 5 + map.events.size();
    }
    watch.reserve(count);
}

bool VornRestoreGuard::tokensAlive() const noexcept {
    for (const auto& token : tokens) {
        if (token == nullptr || !token->alive) {
            return false;
        }
    }
    return true;
}

bool VornRestoreGuard::ownersMatch() const {
    for (std::size_t slot = 0; slot < kTokenCount; ++slot) {
        if (tokenSlots[slot]->reference != tokens[slot] || tokens[slot]->generation != tokenCounters[slot]) {
            return false;
        }
    }
    const VornWorld& w = *world;
    if (w.incarnation != incarnation || w.stateRevision != stateRevision || guardPlain(w.setupMap) != setupMap ||
        w.mapRuleView != mapRuleView || w.pendingSide != pendingSide) {
        return false;
    }
    const std::array<std::uint64_t, 4> liveCounters{party->ownerIdentity, party->roster.ownerIdentity,
                                                    party->revision, party->roster.revision};
    if (liveCounters != partyCounters) {
        return false;
    }
    if (w.activeStaging != stagingSource || stagingSource->revision != stagingRevision ||
        !(stagingSource->staging == staging)) {
        return false;
    }
    if (!(*camera == cameraPreimage) || !(flags->flags == flagsPreimage)) {
        return false;
    }
    if (static_cast<bool>(w.changeHook) != hasChangeHook || static_cast<bool>(w.ownerCheck) != hasOwnerCheck) {
        return false;
    }
    return w.monsterRecords == monsterRecords && guardSameSession(session, w.session) &&
           partyPreimage.matches(*party) && cachesCurrent();
}

bool VornRestoreGuard::current() const noexcept {
    if (poisoned || watch.isDirty() || !tokensAlive()) {
        return false;
    }
    try {
        if (!ownersMatch()) {
            return false;
        }
        refreshMutationRanges();
    } catch (...) {
        return false;
    }
    return !watch.isDirty();
}

void VornRestoreGuard::check() const {
    if (!current()) {
        poisoned = true;
        throw std::logic_error("preparation owner preimage changed");
    }
}

bool VornRestoreGuard::cachesCurrent() const {
    if (poisoned || tokens[kWorldToken] == nullptr || !tokens[kWorldToken]->alive) {
        return false;
    }
    if (strictCaches && (world->cacheRevision != cacheRevision || world->maps.size() != admittedMaps.size() ||
                         world->objectFiles.size() != admittedObjects.size())) {
        return false;
    }
    for (const auto& [identity, map] : world->maps) {
        const auto found = admittedMaps.find(identity);
        if (found == admittedMaps.end() || !vorn_state::sameMap(found->second, map)) {
            return false;
        }
    }
    for (const auto& [identity, objects] : world->objectFiles) {
        const auto found = admittedObjects.find(identity);
        if (found == admittedObjects.end() || !vorn_state::sameObjectFile(found->second, objects)) {
            return false;
        }
    }
    return true;
}

void VornRestoreGuard::refreshMutationRanges() const {
    watch.clearRanges();
    const auto* worldStart = reinterpret_cast<const std::uint8_t*>(world);
    const auto* stepFlags = reinterpret_cast<const std::uint8_t*>(&world->presentation);
    // The presentation starts with its two one-byte step flags.
    constexpr std::uint64_t kStepFlagBytes = 2;
    watch.add(worldStart, static_cast<std::uint64_t>(stepFlags - worldStart));
    watch.add(stepFlags + kStepFlagBytes,
              static_cast<std::uint64_t>(worldStart + sizeof(VornWorld) - stepFlags - kStepFlagBytes));
    if (lightingObservers != 0) {
        watch.add(stepFlags, kStepFlagBytes);
    }
    watch.add(party, sizeof(VornPartyState));
    watch.add(world->activeStaging, sizeof(VornTreasureStagingState));
    watch.add(camera, sizeof(VornCamera));
    watch.add(flags, sizeof(VornGameFlags));
    guardAddStorage(watch, party->party.dismissedList);
    guardAddStorage(watch, party->party.members);
    for (const auto& records : world->monsterRecords) {
        guardAddStorage(watch, records);
    }
    for (const auto& [identity, state] : world->session.maps) {
        watch.add(&state, sizeof state);
        if (state.actors.has_value()) {
            guardAddStorage(watch, *state.actors);
        }
        guardAddStorage(watch, state.objectOverrides);
        guardAddStorage(watch, state.wallItemOverrides);
        guardAddStorage(watch, state.eventOverrides);
        guardAddStorage(watch, state.barriers);
    }
    watchResourceMutations();
}

void VornRestoreGuard::watchResourceMutations() const {
    const auto addEntities = [this](const VornMapEntities& entities) {
        guardAddStorage(watch, entities.objects);
        guardAddStorage(watch, entities.monsters);
        guardAddStorage(watch, entities.wallItems);
    };
    for (const auto& [identity, map] : world->maps) {
        watch.add(&map, sizeof map);
        addEntities(map.entities);
        guardAddStorage(watch, map.events);
        for (const VornEventInstruction& record : map.events) {
            guardAddStorage(watch, record.parameters);
        }
    }
    for (const auto& [identity, objects] : world->objectFiles) {
        watch.add(&objects, sizeof objects);
        addEntities(objects.entities);
    }
}

void VornRestoreGuard::rewatch() const {
    if (tokensAlive()) {
        refreshMutationRanges();
    } else {
        watch.clearRanges();
    }
}

VornRestoreGuard::LightingObservation::LightingObservation(const VornRestoreGuard& guard) : guard_(guard) {
    ++guard_.lightingObservers;
    guard_.rewatch();
}

VornRestoreGuard::LightingObservation::~LightingObservation() {
    --guard_.lightingObservers;
    guard_.rewatch();
}

}  // namespace kestrin
