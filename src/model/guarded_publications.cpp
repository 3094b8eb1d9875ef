// Guarded publications: the restore guard's preimage brought to the values a
// publication is about to store, so the guard that watches the owners
// afterwards describes the state after it.
#include <stdexcept>
#include <utility>

#include "model/event_party.h"
#include "model/restore_guard.h"
#include "model/state_comparison.h"
#include "model/world.h"

namespace kestrin {

namespace {

// Compares contents, so two separately held copies of the same text count as equal.
bool publicationSameText(const VornEventTextFile& a, const VornEventTextFile& b) {
    return a.identity == b.identity && a.resourceName == b.resourceName && a.present == b.present &&
           a.strings == b.strings && a.mirrors == b.mirrors;
}

bool publicationSameNames(const VornLearnedSpellNames& a, const VornLearnedSpellNames& b) {
    return a.rawBytes == b.rawBytes && a.names == b.names;
}

// Only the candidate holds one: take it; both: they must agree and the
// candidate's replaces ours.
template <typename T, typename Same>
void publicationTakeSlot(VornRestoreGuard& guard, std::optional<T>& mine, const std::optional<T>& theirs,
                         const Same& same, const char* message) {
    // A candidate without a value says nothing about the slot, so ours stays, whether filled or
    // empty.
    if (!theirs.has_value()) {
        return;
    }
    if (mine.has_value() && !same(*mine, *theirs)) {
        // Set before the throw so that the guard stays marked as failed even if a caller catches
        // the exception.
        guard.poisoned = true;
        throw std::logic_error(message);
    }
    mine = theirs;
}

// `mine` with every entry of `theirs` it lacks; an entry both hold must be
// equal (a shared copy is).
template <typename Resource>
VornSharedResources<Resource> publicationMerged(VornRestoreGuard& guard, const VornSharedResources<Resource>& mine,
                                                const VornSharedResources<Resource>& theirs, const char* message) {
    // Works on a copy, so `mine` is still intact if a conflict throws halfway; callers put the
    // result in place themselves.
    VornSharedResources<Resource> merged = mine;
    // Tables that already share their storage cannot differ, so the walk over the entries is
    // skipped.
    if (merged.shares(theirs)) {
        return merged;
    }
    for (const auto& [identity, copy] : theirs) {
        // The pointers are compared before the contents, so the full comparison runs only when the
        // two sides hold distinct copies under one identity.
        const auto found = merged.entry(identity);
        if (found == nullptr) {
            merged.insert(identity, copy);
        } else if (found != copy && !vorn_state::sameResource(*found, *copy)) {
            guard.poisoned = true;
            throw std::logic_error(message);
        }
    }
    return merged;
}

// Takes over the maps, monsters, seed and random state as well as the journey's coordination
// fields, whereas adoptJourneyCoordination takes only the latter.
void publicationCopySession(VornSessionWorldState& to, const VornSessionWorldState& from) {
    to.journeyPhase = from.journeyPhase;
    to.owningFlow = from.owningFlow;
    to.worldGeneration = from.worldGeneration;
    to.journeySeed = from.journeySeed;
    to.gameplayRandom = from.gameplayRandom;
    to.mapMusic = from.mapMusic;
    to.accountedMonsters = from.accountedMonsters;
    to.approachWork = from.approachWork;
    to.approachState = from.approachState;
    to.approachMark = from.approachMark;
    to.journeyMode = from.journeyMode;
    to.approachReady = from.approachReady;
    to.approachEngaged = from.approachEngaged;
    to.approachRevision = from.approachRevision;
    to.maps = from.maps;
    to.heads = from.heads;
}

// The party members an event does not own.
bool publicationSameUnowned(const VornRestoreGuard::PartyPreimage& a, const VornRestoreGuard::PartyPreimage& b) {
    // The last four fields are compared by presence alone, since an event may change their values
    // but not add or remove them. A purse of 100 against one of 250 passes; a purse against none
    // fails.
    return a.members == b.members && a.dismissed == b.dismissed && a.rosterMarked == b.rosterMarked &&
           a.completed == b.completed && a.soundOptions == b.soundOptions && a.innSignedIn == b.innSignedIn &&
           a.headerCounts == b.headerCounts && a.loadNotices == b.loadNotices &&
           a.worldFlags.has_value() == b.worldFlags.has_value() && a.context.has_value() == b.context.has_value() &&
           a.purse.has_value() == b.purse.has_value() && a.economy.has_value() == b.economy.has_value();
}

}  // namespace

// Records the live world's coordination fields as the new expected state. The seed, random state,
// music, journey mode, readiness, maps, heads and accounted monsters keep their recorded values,
// so this does not accept changes to those.
void VornRestoreGuard::adoptJourneyCoordination() noexcept {
    auto& preimage = session;
    const VornSessionWorldState& live = world->session;
    preimage.journeyPhase = live.journeyPhase;
    preimage.owningFlow = live.owningFlow;
    preimage.worldGeneration = live.worldGeneration;
    preimage.approachWork = live.approachWork;
    preimage.approachState = live.approachState;
    preimage.approachMark = live.approachMark;
    preimage.approachEngaged = live.approachEngaged;
    preimage.approachRevision = live.approachRevision;
    // Only whether a hook is installed is recorded, so exchanging one hook for another leaves
    // these two values the same.
    hasChangeHook = static_cast<bool>(world->changeHook);
    hasOwnerCheck = static_cast<bool>(world->ownerCheck);
    // Comes last, so that watching restarts only once the preimage describes the live state.
    renew();
}

// Moves the starting point for counting stores to now and leaves the recorded values alone. Bring
// the preimage up to date first, as adoptJourneyCoordination does; it is const, so it can also be
// called through a const guard.
void VornRestoreGuard::renew() const {
    watch.renew();
    // Stores into cached resources before now no longer count either.
    resourceStores_ = world->cacheStores();
    refreshMutationRanges();
}

// Replaces the preimage with the candidate's instead of merging the two, apart from the event
// texts and the three optional slots. It reports failure by throwing, and the result is true
// whenever it returns. A conflict in one of the slots is found after the session and party have
// been replaced, and nothing is rolled back; the guard is left poisoned.
bool VornRestoreGuard::prepareJourneyPublication(const VornRestoreGuard& candidate) {
    for (const auto& [identity, text] : candidate.eventTexts) {
        admitEventText(text);
    }
    publicationCopySession(session, candidate.session);
    partyPreimage = candidate.partyPreimage;
    cameraPreimage = candidate.cameraPreimage;
    flagsPreimage = candidate.flagsPreimage;
    admittedMaps = candidate.admittedMaps;
    admittedObjects = candidate.admittedObjects;
    mapRuleView = candidate.mapRuleView;
    pendingSide = candidate.pendingSide;
    monsterRecords = candidate.monsterRecords;
    publicationTakeSlot(*this, regionalText, candidate.regionalText, publicationSameText,
                        "Regional text changed at restore publication");
    publicationTakeSlot(*this, zizezurText, candidate.zizezurText, publicationSameText,
                        "Zizezur text changed at restore publication");
    publicationTakeSlot(*this, spellNames, candidate.spellNames, publicationSameNames,
                        "Learned spell names changed at restore publication");
    // Has to follow the assignment of the admitted maps and objects, so that the reservation is
    // made for the tables now held.
    reserveResourceRanges();
    ++stateRevision;
    ++partyCounters[2];
    ++partyCounters[3];
    return true;
}

// Refusals, all before this preimage changes: "preparation owner preimage
// changed" (either guard), "Event treasure snapshot changed", "Event
// candidate changed an unowned party or RNG field", "Event candidate changed
// character inputs without a capability", "Zizezur map preimage changed",
// "Zizezur object preimage changed".
void VornRestoreGuard::prepareZizezurPublication(const VornRestoreGuard& candidate) {
    check();
    candidate.check();
    const VornWorld& candidateWorld = *candidate.world;
    // The treasure check applies only to a detached candidate whose journey mode is 0; other
    // candidates skip it.
    const bool eventCandidate = candidateWorld.detached && candidateWorld.session.journeyMode == 0;
    // The baseline is the treasure staging the candidate started from. If the live staging no
    // longer equals it, publishing the candidate's version would overwrite a change made in the
    // meantime.
    if (eventCandidate && !(world->activeStaging->staging == candidateWorld.stagingBaseline)) {
        poisoned = true;
        throw std::logic_error("Event treasure snapshot changed");
    }
    if (!publicationSameUnowned(partyPreimage, candidate.partyPreimage) ||
        session.gameplayRandom.has_value() != candidate.session.gameplayRandom.has_value()) {
        poisoned = true;
        throw std::logic_error("Event candidate changed an unowned party or RNG field");
    }
    const PartyPreimage& theirs = candidate.partyPreimage;
    for (std::size_t slot = 0; slot < VornRoster::kSize; ++slot) {
        // Starts from the candidate's character and puts our event-owned fields back over it.
        // Whatever still differs from our preimage must lie outside the event's fields, so a
        // changed skill passes while a change to an unlisted field is refused.
        VornCharacter merged = theirs.characters[slot];
        vornEventCopyOwnedCharacter(merged, partyPreimage.characters[slot]);
        if (!vorn_state::sameCharacter(merged, partyPreimage.characters[slot]) ||
            theirs.inputs[slot].has_value() != partyPreimage.inputs[slot].has_value()) {
            poisoned = true;
            throw std::logic_error("Event candidate changed character inputs without a capability");
        }
    }
    // Both merges go into locals, so a conflict in either leaves the admitted tables as they were.
    auto maps = publicationMerged(*this, admittedMaps, candidate.admittedMaps, "Zizezur map preimage changed");
    auto objects =
        publicationMerged(*this, admittedObjects, candidate.admittedObjects, "Zizezur object preimage changed");
    // These copies are made early because copying can fail; later they only need to be swapped in.
    VornMapTable mapTable = candidate.session.maps;
    std::set<VornMonsterIdentity> accounted = candidate.session.accountedMonsters;
    auto records = candidate.monsterRecords;
    // The merged tables go in before the reservation and the repeated checks, which therefore run
    // against the final set of resources. The locals now hold the previous tables.
    std::swap(admittedMaps, maps);
    std::swap(admittedObjects, objects);
    try {
        reserveResourceRanges();
        check();
        candidate.check();
    } catch (...) {
        // Swapping again restores the previous tables from the locals, then the original exception
        // continues to the caller.
        std::swap(admittedMaps, maps);
        std::swap(admittedObjects, objects);
        throw;
    }

    // From here on the preimage is rewritten with no rollback, so a new step that can refuse
    // belongs above this line.
    session.maps.swap(mapTable);
    std::swap(session.accountedMonsters, accounted);
    session.heads = candidate.session.heads;
    session.mapMusic = candidate.session.mapMusic;
    for (std::size_t slot = 0; slot < VornRoster::kSize; ++slot) {
        vornEventCopyOwnedCharacter(partyPreimage.characters[slot], theirs.characters[slot]);
        // Presence was found equal in every slot above, so a filled slot here is filled in the
        // candidate too, and an empty one stays empty.
        if (partyPreimage.inputs[slot].has_value()) {
            partyPreimage.inputs[slot] = theirs.inputs[slot];
        }
    }
    partyPreimage.purse = theirs.purse;
    // Staging is taken over only if the candidate changed it. With a baseline revision of 4, a
    // candidate still at 4 leaves ours alone; one at 7 replaces it, and our own revision rises by
    // one, not by three.
    if (candidateWorld.detached && candidateWorld.activeStaging->revision != candidateWorld.stagingBaselineRevision) {
        staging = candidateWorld.activeStaging->staging;
        ++stagingRevision;
    }
    session.gameplayRandom = candidate.session.gameplayRandom;
    std::swap(monsterRecords, records);
    cameraPreimage = candidate.cameraPreimage;
    flagsPreimage = candidate.flagsPreimage;
    mapRuleView = candidate.mapRuleView;
    pendingSide = candidate.pendingSide;
    ++stateRevision;
    partyPreimage.context = theirs.context;
    partyPreimage.worldFlags = theirs.worldFlags;
    partyPreimage.playTimeSeconds = theirs.playTimeSeconds;
    partyPreimage.food = theirs.food;
    partyPreimage.economy = theirs.economy;
    partyPreimage.questItems = theirs.questItems;
    partyPreimage.questFlags = theirs.questFlags;
}

// Both merges finish before either table is swapped in, so an object conflict cannot leave the
// maps merged without their objects.
void VornRestoreGuard::mergeResources(const VornRestoreGuard& other, const char* mapMessage,
                                      const char* objectMessage) {
    auto maps = publicationMerged(*this, admittedMaps, other.admittedMaps, mapMessage);
    auto objects = publicationMerged(*this, admittedObjects, other.admittedObjects, objectMessage);
    std::swap(admittedMaps, maps);
    std::swap(admittedObjects, objects);
    reserveResourceRanges();
}

// Reads the candidate world directly instead of a guard over it. The party, camera, flag and text
// preimages are left alone, so a spell that alters those is not covered here.
void VornRestoreGuard::prepareSpellMapPublication(const VornWorld& candidate) {
    const VornWorld::CacheCopies& copies = candidate.cacheCopies();  // may fail: before any change
    if (candidate.detached && candidate.activeStaging->revision != candidate.stagingBaselineRevision) {
        staging = candidate.activeStaging->staging;
        ++stagingRevision;
    }
    session.accountedMonsters = candidate.session.accountedMonsters;
    session.maps = candidate.session.maps;
    session.heads = candidate.session.heads;
    session.gameplayRandom = candidate.session.gameplayRandom;
    session.mapMusic = candidate.session.mapMusic;
    monsterRecords = candidate.monsterRecords;
    mapRuleView = candidate.mapRuleView;
    pendingSide = candidate.pendingSide;
    // The candidate's cached copies replace the admitted tables outright, unlike the merge in
    // mergeResources, so entries that only this guard held are dropped.
    admittedMaps = copies.maps;
    admittedObjects = copies.objects;
    ++stateRevision;
    reserveResourceRanges();
}

void VornRestoreGuard::prepareFreshJourneyPublication(const VornPartyState& journeyParty,
                                                      const std::vector<VornActor>& actors,
                                                      const std::optional<VornJourneyRandomState>& random,
                                                      const VornMapTable& mapTable,
                                                      const std::vector<VornMonsterRecord>& records) {
    constexpr VornMapIdentity kRegionalMap{VornSide::Hollin, 23};
    check();
    partyPreimage = PartyPreimage(journeyParty);
    // A private copy is needed because the regional map may be filled in below and the actor lists
    // are later moved out, while the caller's table is const.
    VornMapTable copy = mapTable;
    const VornMapState* regional = copy.find(kRegionalMap);
    // `actors` is only a fallback for a table without a regional actor list. A list that is
    // present but empty counts as present and is kept.
    if (regional == nullptr || !regional->actors.has_value()) {
        VornMapState& state = copy.state(kRegionalMap);
        state.actors = actors;
        // The count is stored in 16 bits, so it matches the list only up to 65535 actors.
        state.mobMonsterCount = static_cast<std::uint16_t>(actors.size());
        state.outdoorMonsters = true;
    }
    for (auto& [identity, state] : copy) {
        VornMapState& target = session.maps.state(identity);
        // Maps without an actor list contribute nothing, so the monster fields already recorded
        // for them stay.
        if (state.actors.has_value()) {
            target.actors = std::move(state.actors);
            target.mobMonsterCount = state.mobMonsterCount;
            target.outdoorMonsters = state.outdoorMonsters;
            target.monstersRestored = state.monstersRestored;
        }
    }
    // These constants must match what the fresh journey stores; a start value changed there has to
    // be changed here as well.
    session.journeySeed = 0;
    session.approachReady = std::array<bool, 2>{true, true};
    session.journeyMode = 3;
    session.approachRevision = 1;
    // Without a random state the recorded one is cleared, so no earlier state lingers in the
    // preimage.
    session.gameplayRandom = random.has_value() ? VornMutableOptional<VornJourneyRandomState>(*random)
                                                : VornMutableOptional<VornJourneyRandomState>();
    // Only element 0 is replaced; records held under other indices stay as they were.
    monsterRecords[0] = records;
    reserveResourceRanges();
}

}  // namespace kestrin
