// Restoring a saved journey into fresh owners, all or nothing: the entry
// checks, the journey values a restore relies on, the prepared party, camera,
// flags and world, the per-journey resources loaded under the two guards,
// and the publication. The saved map states and monster actors are
// world_restore.cpp's.
//
// Every allocation of the publication happens in its first two steps (the
// restoration record and the publication guard, with room for the ranges it
// watches); the stores that follow only swap, move and assign, so that no
// exception can leave the destination half written.
#include <algorithm>
#include <stdexcept>
#include <utility>

#include "flow/journey/journey_capture.h"
#include "model/journey_restoration.h"
#include "rules/gameplay_calendar.h"
#include "rules/journey_validation.h"
#include "rules/merchant_wares.h"
#include "rules/training.h"
#include "saves/journey_restore_run.h"
#include "saves/save_format.h"
#include "view/interface_layers.h"

namespace kestrin {

namespace {

// Rebuilds a saved journey in separate party, camera, flags and world objects and moves them into
// the destination at the very end. restoreBeforeGameplay refuses used owners and a differing
// edition signature, then restoreJourney runs one RestoreRun. Its run() checks snapshot and
// destination, fills the party, loads maps and resources, restores the actors and calls the
// presentation callback before publishing. destinationGuard covers the destination and
// preparedGuard the copy; renew() replaces the latter after deliberate changes to the copy.
constexpr std::uint32_t kRestoreJourneyMode = 3;
constexpr std::size_t kRestoreLanes = 6;
// Songs of the Umbrane table come in groups of seven, one group per music
// wall kind 0 to 5; an outdoor map plays group 0.
constexpr std::uint32_t kRestoreSongsPerGroup = 7;
// Indexed by the map's wall kind; kinds 2 and 4 share group 3. Song 23 gives 23 / 7 = 3 and fits
// either of them, while song 5 gives 0 and fits only outdoor maps.
constexpr std::array<std::uint8_t, 6> kRestoreMusicGroups{1, 2, 3, 4, 3, 5};
constexpr VornMapIdentity kRestoreDuzevar{VornSide::Hollin, 85};

// Throws when the condition holds, so code after a call may rely on the opposite, for example that
// an optional just tested has a value.
void restoreRefuse(bool refused, const char* message) {
    if (refused) {
        throw std::invalid_argument(message);
    }
}

bool restoreValidMap(VornMapIdentity map) {
    return map.number != 0 && static_cast<std::uint8_t>(map.side) <= 1;
}

// A missing borrow state counts as not lent.
bool restoreLent(const VornGameplayBorrowOwner& owner) {
    return owner.state != nullptr && owner.state->activeBorrows != 0;
}

// Either approach flag marks the world as used, and so does a map with actors; an actor table that
// exists but is empty does not.
bool restoreEncounterOwned(const VornWorld& world) {
    if (world.session.approachReady[0] || world.session.approachReady[1]) {
        return true;
    }
    return std::any_of(world.session.maps.begin(), world.session.maps.end(), [](const auto& entry) {
        return entry.second.actors.has_value() && !entry.second.actors->empty();
    });
}

bool restorePlaysSongTable(VornMapIdentity map) {
    return vornMapResources(map).randomArrivalMusic == 1;
}

}  // namespace

// The per-side provider takes precedence. If a Hollin-only provider is present too, both must
// return equal records for Hollin, or the call throws rather than pick one. With only the Hollin
// provider, Hollin works and Umbrane throws.
std::vector<VornMonsterRecord> VornSaveState::Resources::monsterStatistics(VornSide side) const {
    if (monstersBySideProvider) {
        std::vector<VornMonsterRecord> records = monstersBySideProvider(side);
        if (side == VornSide::Hollin && hollinMonstersProvider) {
            const std::vector<VornMonsterRecord> hollin = hollinMonstersProvider();
            restoreRefuse(hollin != records, "Conflicting Hollin monster-statistics providers");
        }
        return records;
    }
    if (side == VornSide::Hollin && hollinMonstersProvider) {
        return hollinMonstersProvider();
    }
    throw std::invalid_argument("Umbrane monster resources: not supported yet");
}

// Run by captureImpl on a checked journey capture and by RestoreRun::run() as its first step, so
// both directions hold a snapshot to the same journey rules.
void VornSaveState::validateJourneyValues(const VornSaveSnapshot& snapshot) {
    constexpr const char* kUnsupported = "Unsupported Journey durable state";
    restoreRefuse(!snapshot.journey.has_value(), kUnsupported);
    const VornSaveJourney& journey = *snapshot.journey;
    restoreRefuse(journey.schema != VornSaveJourney::kSchema || journey.content != VornSaveJourney::kContent,
                  kUnsupported);
    restoreRefuse(!journey.context.has_value() || !vornRegionalContext(*journey.context), kUnsupported);
    restoreRefuse(!journey.economy.has_value(), kUnsupported);
    vornValidateCurrentServiceEconomy(*journey.economy);
    restoreRefuse(!snapshot.signature.umbrPresent, kUnsupported);
    restoreRefuse(!restoreValidMap(snapshot.camera.map), "Map resources: not supported yet");
    // Head overrides need a saved monster table on the camera map, so with no map states at all
    // they must be absent.
    if (snapshot.mapStates.empty()) {
        restoreRefuse(snapshot.headOverrides.has_value(), kUnsupported);
        return;
    }
    for (const VornSaveMapState& state : snapshot.mapStates) {
        restoreRefuse(!restoreValidMap(state.map), "Map resources: not supported yet");
    }
    for (const VornSaveMapState& state : snapshot.mapStates) {
        restoreRefuse(state.map == kRestoreDuzevar, "Saved Duzevar state is not part of a save");
    }
    const auto cameraState = std::find_if(snapshot.mapStates.begin(), snapshot.mapStates.end(),
                                          [&](const VornSaveMapState& state) { return state.map == snapshot.camera.map; });
    if (cameraState != snapshot.mapStates.end()) {
        // The camera map may be missing from the saved maps, but once listed it must carry its
        // monster table. If it is missing, head overrides are refused.
        restoreRefuse(!cameraState->monsters.has_value(), kUnsupported);
    } else {
        restoreRefuse(snapshot.headOverrides.has_value(), kUnsupported);
    }
    for (const VornSaveMapState& state : snapshot.mapStates) {
        if (!state.monsters.has_value()) {
            continue;
        }
        const bool cameraMap = state.map == snapshot.camera.map;
        for (const VornSaveMonster& monster : state.monsters->entries) {
            restoreRefuse(monster.status, kUnsupported);
            // A live monster may not share the party's cell. Only the camera map is compared, as
            // equal coordinates on another map are a different place.
            restoreRefuse(cameraMap && monster.lifecycle == VornActor::kLive && monster.x == snapshot.camera.x &&
                              monster.y == snapshot.camera.y,
                          kUnsupported);
        }
    }
}

// A journey field already set in the destination counts as used. The format is validated before
// the signatures are compared, so a malformed snapshot is not reported as an edition mismatch.
void VornSaveState::restoreBeforeGameplay(const VornSaveSnapshot& snapshot, const Resources& resources,
                                          VornPartyState& party, VornCamera& camera, VornGameFlags& flags,
                                          VornWorld& world, const Callback& callback) {
    if (restoreEncounterOwned(world) || party.gameplayContext.has_value() || party.purse.has_value() ||
        party.serviceEconomy.has_value() || party.roster.combatMarked) {
        throw std::logic_error("Kestrin save: cannot restore into encounter owners");
    }
    VornSaveFormat::validate(snapshot);
    if (!(snapshot.signature == resources.editionSignature)) {
        throw std::runtime_error(
            "Kestrin save: archive/data-edition incompatibility (original archive contents differ)");
    }
    restoreJourney(snapshot, resources, party, camera, flags, world, callback);
}

void VornSaveState::restoreJourney(const VornSaveSnapshot& snapshot, const Resources& resources,
                                   VornPartyState& party, VornCamera& camera, VornGameFlags& flags, VornWorld& world,
                                   const Callback& callback) {
    save_restore::RestoreRun run(snapshot, resources, party, camera, flags, world, callback);
    run.run();
}

namespace save_restore {

RestoreRun::RestoreRun(const VornSaveSnapshot& saved, const VornSaveState::Resources& bundle,
                       VornPartyState& destination, VornCamera& destinationView, VornGameFlags& destinationGameFlags,
                       VornWorld& destinationState, const VornSaveState::Callback& presentation)
    : snapshot(saved),
      resources(bundle),
      destinationParty(destination),
      destinationCamera(destinationView),
      destinationFlags(destinationGameFlags),
      destinationWorld(destinationState),
      callback(presentation) {}

// Needs both guards, so it can be called only after the first renew().
void RestoreRun::checkBoth() const {
    destinationGuard->check();
    preparedGuard->check();
}

// Makes a new guard from the prepared objects as they now stand and hands it the resources held by
// the old one. The member is replaced last, so the old guard remains if building the new one
// throws.
void RestoreRun::renew() {
    auto next = std::make_unique<VornRestoreGuard>(*world, *party, camera, *flags, false);
    if (preparedGuard != nullptr) {
        next->retainResources(*preparedGuard);
    }
    preparedGuard = std::move(next);
}

VornEventFile RestoreRun::loadEvents(VornMapIdentity identity) {
    return guarded([&] { return resources.eventFileProvider(identity); });
}

const std::vector<VornMonsterRecord>& RestoreRun::sideRecords(VornSide side) {
    auto& cached = recordsBySide.at(static_cast<std::size_t>(side));
    if (!cached.has_value()) {
        cached = guarded([&] { return resources.monsterStatistics(side); });
    }
    return *cached;
}

// The order matters: these steps work on the prepared objects, and the destination gets its new
// state only in presentAndPublish(), so an earlier throw publishes nothing.
void RestoreRun::run() {
    VornSaveState::validateJourneyValues(snapshot);

    if (!resources.hollinMonstersProvider || !resources.eventFileProvider || !callback ||
        !destinationWorld.objectLoader) {
        throw std::invalid_argument("Journey restoration requires MON/MOB/EVT and presentation providers");
    }
    const VornSessionWorldState& session = destinationWorld.session;
    // The destination must have nothing lent, no flow or hooks attached, no earlier restoration or
    // live capture, and revision 0. enterJourneyMode() sets revision 1 and publication copies it,
    // so a world restored once fails this test.
    const bool fresh = !restoreLent(destinationWorld.borrowState) && !restoreLent(destinationParty.borrowOwner) &&
                       !restoreLent(destinationParty.roster.borrowOwner) &&
                       !restoreLent(destinationCamera.borrowState) && !restoreLent(destinationFlags.borrowOwner) &&
                       session.owningFlow.get() == nullptr && !destinationWorld.changeHook &&
                       !destinationWorld.ownerCheck && session.approachState.get() == nullptr &&
                       session.approachWork == 0 && destinationWorld.journeyRestoration == nullptr &&
                       destinationWorld.journeyCapture.expired() && session.approachRevision == 0;
    if (!fresh) {
        throw std::logic_error("Journey restoration requires fresh unborrowed destinations");
    }
    for (const auto& inputs : destinationParty.roster.combatInputs) {
        if (inputs.has_value()) {
            throw std::logic_error("Journey destination has detached supplements");
        }
    }

    // Taken before the first provider call, so that checks after provider and callback code can
    // notice changes to the destination.
    destinationGuard = std::make_unique<VornRestoreGuard>(destinationWorld, destinationParty, destinationCamera,
                                                          destinationFlags, true);
    party = std::make_unique<VornPartyState>();
    destinationGuard->check();

    camera = snapshot.camera;
    flags = std::make_unique<VornGameFlags>(snapshot.gameFlags);
    // The prepared world starts from the destination's base loaders, not its current ones;
    // bindLoaders() adds this run's own wrapping.
    world = std::make_unique<VornWorld>(destinationWorld.baseMapLoader, destinationWorld.baseObjectLoader);
    // captureImpl refuses a world whose pendingSide differs from the camera's side, so the two
    // start equal.
    world->pendingSide = camera.map.side;

    writeParty();
    vornValidateJourneyParty(*party);

    // The first guard must exist before a map is loaded, since the wrapped loaders admit what they
    // load to it.
    renew();
    bindLoaders();
    world->map(camera.map);
    restoreMapStates();
    checkUmbraneSong();
    loadJourneyResources();

    // Asks whether the world supports arriving at the saved camera. Only the status is used, and
    // the reason becomes the error text.
    const VornTransitionTarget arrival = guarded([&] { return world->prepareEventTransition(camera, false); });
    if (arrival.status != VornTransitionTarget::kSupported) {
        throw std::invalid_argument(arrival.reason);
    }
    const std::size_t members = party->party.members.size();
    // Six members at most. The check also bounds the shift below: four members give (1 << 4) - 1 =
    // 15, one set bit per member.
    restoreRefuse(members > kRestoreLanes, "Too many party lanes");
    HollinUiComposer::buildPortraitPlacements(*party, (std::uint64_t{1} << members) - 1);

    enterJourneyMode();
    restoreActors();
    presentAndPublish();
}

// run() must have made the prepared world before this call, because the journey seed is stored
// there at the end.
void RestoreRun::writeParty() {
    const VornSaveJourney& journey = *snapshot.journey;
    VornPartyState& prepared = *party;
    for (std::size_t slot = 0; slot < VornRoster::kSize; ++slot) {
        prepared.roster.at(slot) = snapshot.roster[slot];
    }
    prepared.party = VornParty::fromRosterIds(snapshot.party.members.plain());
    prepared.innSignedIn = snapshot.lodged;
    prepared.food = snapshot.food;
    prepared.soundOptions = snapshot.soundOptions;
    prepared.questItems.counts = snapshot.questItems;
    prepared.questFlags.flags = snapshot.questFlags;
    prepared.worldFlags = journey.worldFlags;
    const auto count = static_cast<std::uint8_t>(prepared.party.members.size());
    prepared.headerMemberCount = count;
    prepared.headerMemberCountMirror = count;
    prepared.gameplayContext = journey.context;
    prepared.purse = journey.purse;
    prepared.playTimeSeconds = static_cast<std::int32_t>(journey.playTime);
    prepared.hollinCompleted = static_cast<std::uint8_t>(journey.partySwitches[0]);
    prepared.umbraneCompleted = static_cast<std::uint8_t>(journey.partySwitches[1]);
    prepared.worldCompleted = static_cast<std::uint8_t>(journey.partySwitches[2]);
    prepared.serviceEconomy = journey.economy;
    prepared.roster.combatMarked = true;
    for (const VornSaveSupplement& supplement : journey.supplements) {
        // The owner in the record, not its position in the list, picks the roster slot; at()
        // throws for one out of range.
        prepared.roster.combatInputs.at(supplement.owner) = supplement.inputs;
    }
    world->session.journeySeed = journey.seed;
}

void RestoreRun::bindLoaders() {
    // The old loader is copied because a wrapper that read world->mapLoader would call itself.
    // preparedGuard is looked up at call time, so the wrappers use the latest guard after a
    // renew().
    const VornWorld::MapLoader maps = world->mapLoader;
    world->mapLoader = [this, maps](VornMapIdentity identity) {
        VornMap loaded = guarded([&] { return maps(identity); });
        preparedGuard->admitMap(identity, loaded);
        return loaded;
    };
    if (world->objectLoader) {
        const VornWorld::ObjectLoader objects = world->objectLoader;
        world->objectLoader = [this, objects](VornMapIdentity identity) {
            VornObjectFile loaded = guarded([&] { return objects(identity); });
            preparedGuard->admitObjects(identity, loaded);
            return loaded;
        };
    }
    eventLoader = [this](VornMapIdentity identity) { return loadEvents(identity); };
}

// On a map that plays from the song table, the saved song must fall in that map's group or in the
// group of a saved map with a monster table. A missing song therefore fails here; on other maps
// nothing is tested.
void RestoreRun::checkUmbraneSong() {
    if (!restorePlaysSongTable(camera.map)) {
        return;
    }
    const auto belongs = [this](VornMapIdentity map) {
        if (!snapshot.umbraneSong.has_value() || !restorePlaysSongTable(map)) {
            return false;
        }
        const VornMapGeometry& geometry = world->map(map).geometry;
        std::uint32_t group = 0;
        // Outdoor maps stay at group 0 and skip the wall kind, which is range-checked only where
        // it serves as an index.
        if (!geometry.outdoor()) {
            restoreRefuse(geometry.wallKind >= kRestoreMusicGroups.size(), "Invalid map music wall kind");
            group = kRestoreMusicGroups[geometry.wallKind];
        }
        return *snapshot.umbraneSong / kRestoreSongsPerGroup == group;
    };
    if (belongs(camera.map)) {
        return;
    }
    for (const VornSaveMapState& state : snapshot.mapStates) {
        if (state.monsters.has_value() && belongs(state.map)) {
            return;
        }
    }
    throw std::invalid_argument("Saved Umbrane song does not belong to camera map table or retained map table");
}

void RestoreRun::loadJourneyResources() {
    const VornSide filesSide = vornMapResources(camera.map).filesSide;
    cameraRecords = sideRecords(filesSide);
    // The other side is loaded only with a per-side provider; without one, asking for Umbrane
    // would throw and stop a restore that needs only Hollin.
    if (resources.monstersBySideProvider) {
        sideRecords(filesSide == VornSide::Hollin ? VornSide::Umbrane : VornSide::Hollin);
    }
    cameraEvents = loadEvents(camera.map);

    restoreRefuse(!resources.trainingSourceProvider, "Missing Training restoration resources");
    // The training source is validated here and not stored.
    const std::vector<std::uint8_t> training = guarded([&] { return resources.trainingSourceProvider(); });
    vornValidateTrainingSource(training);
    renew();

    restoreRefuse(!resources.eventTextProvider, "Missing regional text restoration provider");
    const VornEventTextFile text = guarded([&] { return resources.eventTextProvider(camera.map); });
    // Text and spell names admitted here outlast the renew() in enterJourneyMode(), because the
    // new guard takes over the old one's resources.
    preparedGuard->admitEventText(text);

    restoreRefuse(!resources.learnedSpellNamesProvider, "Missing learned spell names restoration provider");
    const VornLearnedSpellNames names = guarded([&] { return resources.learnedSpellNamesProvider(); });
    preparedGuard->admitLearnedSpellNames(names);
}

// Writes the session values of a running journey into the prepared world, then renews the guard
// because these writes are deliberate. Sides whose records were not loaded are left alone.
void RestoreRun::enterJourneyMode() {
    const VornSaveJourney& journey = *snapshot.journey;
    for (std::size_t side = 0; side < recordsBySide.size(); ++side) {
        if (recordsBySide[side].has_value()) {
            vornWatchedStore(world->monsterRecords[side], *recordsBySide[side]);
        }
    }
    VornSessionWorldState& session = world->session;
    session.journeyMode = kRestoreJourneyMode;
    session.approachReady = std::array<bool, 2>{true, true};
    session.approachRevision = 1;
    session.journeySeed = journey.seed;
    session.gameplayRandom = journey.random;
    session.mapMusic = snapshot.umbraneSong.has_value() ? VornMutableOptional<std::uint8_t>(*snapshot.umbraneSong)
                                                        : VornMutableOptional<std::uint8_t>();
    renew();
}

// Runs the presentation callback on the prepared journey and publishes only if it returns
// normally.
void RestoreRun::presentAndPublish() {
    {
        const VornRestoreGuard::LightingObservation destinationScope(*destinationGuard);
        const VornRestoreGuard::LightingObservation preparedScope(*preparedGuard);
        try {
            callback(*world, *party, camera, *flags);
        } catch (...) {
            // If either guard objects, its exception replaces the callback's; otherwise the
            // callback's own exception goes on.
            checkBoth();
            throw;
        }
        checkBoth();
    }
    checkBoth();

    // Publication, steps that may fail: the record and the guard.
    auto restoration = std::make_shared<VornJourneyRestoration>();
    restoration->capture = std::make_shared<VornJourneyCapture>();
    // The records can be moved out because enterJourneyMode() gave the world its own copy from
    // recordsBySide.
    restoration->monsterRecords = std::move(cameraRecords);
    restoration->eventFile = std::move(cameraEvents);
    restoration->eventFileProvider = resources.eventFileProvider;
    restoration->learnedSpellNameProvider = resources.learnedSpellNamesProvider;
    // Built for the destination while that still holds its old state; the renew() at the end takes
    // in the published one. This local pointer is needed for that call, as restoration has been
    // moved away by then.
    auto publication = std::make_shared<VornRestoreGuard>(destinationWorld, destinationParty, destinationCamera,
                                                          destinationFlags, false);
    restoration->guard = publication;
    publication->prepareJourneyPublication(*preparedGuard);
    // Last check before the first store: a throw here still leaves the destination unpublished.
    checkBoth();

    // From here on only swaps, moves and stores that cannot fail.
    destinationParty.publishCompleted(*party);
    destinationCamera = camera;
    for (std::size_t flag = 0; flag < destinationFlags.flags.size(); ++flag) {
        destinationFlags.flags[flag] = flags->flags[flag].get();
    }
    destinationWorld.swapPreparedState(*world);
    VornSessionWorldState& live = destinationWorld.session;
    VornSessionWorldState& prepared = world->session;
    // The write is announced to the mutation watch before the contents change hands, here and for
    // the monster records below.
    VornMutationWatch::write(&live.accountedMonsters);
    live.accountedMonsters.swap(prepared.accountedMonsters);
    for (std::size_t side = 0; side < destinationWorld.monsterRecords.size(); ++side) {
        VornMutationWatch::write(&destinationWorld.monsterRecords[side]);
        destinationWorld.monsterRecords[side].swap(world->monsterRecords[side]);
    }
    live.approachReady.swap(prepared.approachReady);
    live.journeyMode = prepared.journeyMode.get();
    live.approachRevision = prepared.approachRevision.get();
    live.journeySeed = prepared.journeySeed.get();
    live.gameplayRandom.swap(prepared.gameplayRandom);
    live.mapMusic.swap(prepared.mapMusic);
    // From here on a second restore into this world is refused, because the freshness test
    // requires this pointer to be null.
    destinationWorld.journeyRestoration = std::move(restoration);
    publication->renew();
}

}  // namespace save_restore

}  // namespace kestrin
