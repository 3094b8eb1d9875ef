// The restore guard: preimage, currency test, watched ranges, its registry and
// its part in the world's cache admission.
#include "model/restore_guard.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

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

VornMapIdentity guardIdentity(const VornMap& map) {
    return {map.side, map.geometry.mapId};
}

VornMapIdentity guardIdentity(const VornObjectFile& objects) {
    return objects.identity;
}

// Whether every copy of the world's is admitted, equal (a shared copy without
// comparing).
template <typename Resource>
bool guardCovers(const VornSharedResources<Resource>& admitted, const VornSharedResources<Resource>& copies) {
    if (admitted.shares(copies)) {
        return true;
    }
    for (const auto& [identity, copy] : copies) {
        const auto found = admitted.entry(identity);
        if (found == nullptr || (found != copy && !vorn_state::sameResource(*found, *copy))) {
            return false;
        }
    }
    return true;
}

constexpr VornMapIdentity kRegionalTextMap{VornSide::Hollin, 23};
constexpr VornMapIdentity kZizezurTextMap{VornSide::Hollin, 28};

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
      admittedMaps(owner.cacheCopies().maps),
      admittedObjects(owner.cacheCopies().objects),
      monsterRecords(owner.monsterRecords),
      cacheRevision(owner.cacheRevision),
      strictCaches(strict),
      tokenSlots{&owner.borrowState, &partyState.borrowOwner, &partyState.roster.borrowOwner,
                 &cameraState.borrowState, &gameFlags.borrowOwner} {
    for (std::size_t slot = 0; slot < kTokenCount; ++slot) {
        tokens[slot] = tokenSlots[slot]->token();
        tokenCounters[slot] = tokens[slot]->generation;
    }
    // The rebuild below grows the watch to what the owners need: a guard
    // made for a short check (as around a combat step) does not pay for room
    // it never uses. Admissions reserve room for every map state there can
    // be (reserveResourceRanges).
    watch.renew();
    refreshMutationRanges();
    resourceStores_ = owner.cacheCopies().stores;
    matchedCaches_ = cacheProof();  // the admitted copies are the world's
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

void VornRestoreGuard::loadedResourceInserted(const VornWorld& world, CacheVersions before) {
    const std::lock_guard lock(resourceMutex());
    for (VornRestoreGuard* guard : resourceObservers()) {
        if (!guard->watches(world)) {
            continue;
        }
        if (world.cacheRevision == guard->cacheRevision + 1) {
            guard->cacheRevision = world.cacheRevision;
        }
        guard->followInsertion(before);
    }
}

void VornRestoreGuard::followInsertion(CacheVersions before) const {
    // Copies that matched the world's just before this load still match
    // them: the world admitted the loaded resource into this guard (an equal
    // copy kept, or the world's own copy added) before it cached it. The
    // admitted copies' rewrite stamps stay as they were in the proof, so a
    // rewrite since the match still counts.
    if (!matchedCaches_.has_value() || matchedCaches_->world != before) {
        return;
    }
    const VornWorld::CacheCopies& copies = world->cacheCopies();
    matchedCaches_->world = CacheVersions{copies.maps.version(), copies.objects.version()};
}

bool VornRestoreGuard::watches(const VornWorld& owner) const {
    const auto& token = tokens[kWorldToken];
    return world == &owner && incarnation == owner.incarnation && token != nullptr && token->alive;
}

void VornRestoreGuard::reserveResourceRanges() const {
    // The preimage's map states are the ones a guard prepared for a
    // publication watches after it. Rounded up to a whole block, so that
    // admitting one resource after another grows the watch now and then,
    // while a guard over few map states (as around every combat step) does
    // not take and give back room for hundreds of them.
    constexpr std::uint64_t kBlock = 512;
    const std::uint64_t count = std::min(kFixedRanges, ownerRanges(session.maps.size()));
    const std::uint64_t room = (count + kBlock - 1) / kBlock * kBlock;
    watch.reserve(room);
    wantedRanges_.reserve(room);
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
    if (strictCaches && (world->cacheRevision != cacheRevision || world->maps().size() != admittedMaps.size() ||
                         world->objectFiles().size() != admittedObjects.size())) {
        return false;
    }
    const CacheProof proof = cacheProof();
    if (proof.stores != resourceStores_) {
        return false;
    }
    if (matchedCaches_ == proof) {
        return true;
    }
    const VornWorld::CacheCopies& copies = world->cacheCopies();
    if (!guardCovers(admittedMaps, copies.maps) || !guardCovers(admittedObjects, copies.objects)) {
        return false;
    }
    matchedCaches_ = proof;
    return true;
}

bool VornRestoreGuard::cachesMatched() const {
    if (poisoned || tokens[kWorldToken] == nullptr || !tokens[kWorldToken]->alive) {
        return false;
    }
    const CacheProof proof = cacheProof();
    return proof.stores == resourceStores_ && matchedCaches_ == proof;
}

VornRestoreGuard::CacheProof VornRestoreGuard::cacheProof() const {
    const VornWorld::CacheCopies& copies = world->cacheCopies();
    CacheProof proof;
    proof.world = CacheVersions{copies.maps.version(), copies.objects.version()};
    proof.stores = copies.stores;
    proof.mapRewrites = admittedMaps.rewrites();
    proof.objectRewrites = admittedObjects.rewrites();
    return proof;
}

std::uint64_t VornRestoreGuard::ownerRanges(std::size_t mapStates) {
    // The world (two or three ranges), party state, staging, camera, flags,
    // the two roster-id lists and the two monster record lists.
    constexpr std::uint64_t kOwnerRanges = 11;
    constexpr std::uint64_t kPerMapState = 6;  // the state, actors and four lists
    return kOwnerRanges + kPerMapState * mapStates;
}

std::uint64_t VornRestoreGuard::rangesNeeded() const {
    return ownerRanges(world->session.maps.size());
}

void VornRestoreGuard::refreshMutationRanges() const {
    const std::uint64_t needed = rangesNeeded();
    try {
        watch.reserve(needed);
        wantedRanges_.reserve(needed);
    } catch (...) {
        // Without the room, ranges that do not fit make the watch dirty: a
        // reported change, never a missed one.
    }
    // Listed first and handed over at once: the watch keeps the ranges it
    // already holds in that order, so an unchanged rebuild costs a
    // comparison, and opening or closing a lighting observation one range
    // at the end.
    wantedRanges_.clear();
    bool listed = true;
    listRanges([this, &listed](const void* start, std::uint64_t length) {
        if (length == 0) {
            return;  // the watch would skip it
        }
        if (wantedRanges_.size() < wantedRanges_.capacity()) {
            wantedRanges_.push_back(VornMutationWatch::rangeOf(start, length));
        } else {
            listed = false;
        }
    });
    if (listed) {
        watch.assign(wantedRanges_);
        return;
    }
    watch.clearRanges();
    listRanges([this](const void* start, std::uint64_t length) { watch.add(start, length); });
}

template <typename Visit>
void VornRestoreGuard::listRanges(const Visit& visit) const {
    const auto storage = [&visit](const auto& list) { visit(list.data(), list.size() * sizeof(*list.data())); };
    const auto* worldStart = reinterpret_cast<const std::uint8_t*>(world);
    const auto* stepFlags = reinterpret_cast<const std::uint8_t*>(&world->presentation);
    // The presentation starts with its two one-byte step flags.
    constexpr std::uint64_t kStepFlagBytes = 2;
    visit(worldStart, static_cast<std::uint64_t>(stepFlags - worldStart));
    visit(stepFlags + kStepFlagBytes,
          static_cast<std::uint64_t>(worldStart + sizeof(VornWorld) - stepFlags - kStepFlagBytes));
    visit(party, sizeof(VornPartyState));
    visit(world->activeStaging, sizeof(VornTreasureStagingState));
    visit(camera, sizeof(VornCamera));
    visit(flags, sizeof(VornGameFlags));
    storage(party->party.dismissedList);
    storage(party->party.members);
    for (const auto& records : world->monsterRecords) {
        storage(records);
    }
    for (const auto& [identity, state] : world->session.maps) {
        visit(&state, sizeof state);
        if (state.actors.has_value()) {
            storage(*state.actors);
        }
        storage(state.objectOverrides);
        storage(state.wallItemOverrides);
        storage(state.eventOverrides);
        storage(state.barriers);
    }
    if (lightingObservers != 0) {
        visit(stepFlags, kStepFlagBytes);
    }
}

void VornRestoreGuard::rewatch() const {
    if (tokensAlive()) {
        refreshMutationRanges();
    } else {
        watch.clearRanges();
    }
}

template <typename Resource>
void VornRestoreGuard::admitResource(VornSharedResources<Resource>& admitted, VornMapIdentity identity,
                                     const Resource& resource, const char* identityMessage,
                                     const char* changedMessage) {
    requireCurrent();
    const auto found = admitted.entry(identity);
    if (guardIdentity(resource) != identity) {
        poisoned = poisoned || found != nullptr;
        throw std::invalid_argument(identityMessage);
    }
    if (found == nullptr) {
        admitted.emplace(identity, resource);
    } else if (!vorn_state::sameResource(*found, resource)) {
        poisoned = true;
        throw std::invalid_argument(changedMessage);
    }
    reserveResourceRanges();
}

// "preparation owner preimage changed" when not current; "prepared map
// identity mismatch", "prepared map resource changed during reconstruction".
void VornRestoreGuard::admitMap(VornMapIdentity identity, const VornMap& map) {
    admitResource(admittedMaps, identity, map, "prepared map identity mismatch",
                  "prepared map resource changed during reconstruction");
}

// "prepared object identity mismatch", "prepared object resource changed
// during reconstruction".
void VornRestoreGuard::admitObjects(VornMapIdentity identity, const VornObjectFile& objects) {
    admitResource(admittedObjects, identity, objects, "prepared object identity mismatch",
                  "prepared object resource changed during reconstruction");
}

// The regional (Hollin 23) and Zizezur (Hollin 28) texts go to their own
// rules. "Map text resource identity changed" for an invalid identity, a
// wrong resource name or texts without their presence flag; "Map text
// resource changed" for a text unlike the one admitted.
void VornRestoreGuard::admitEventText(const VornEventTextFile& file) {
    if (file.identity == kRegionalTextMap) {
        admitRegionalText(file);
        return;
    }
    if (file.identity == kZizezurTextMap) {
        admitZizezurText(file);
        return;
    }
    check();
    const auto found = eventTexts.find(file.identity);
    const bool validIdentity = file.identity.number != 0 && static_cast<std::uint8_t>(file.identity.side) <= 1;
    if (!validIdentity || file.resourceName != VornEventTextLoader::resourceNameForMap(file.identity) ||
        (!file.present && !file.strings.empty())) {
        poisoned = poisoned || found != eventTexts.end();
        throw std::invalid_argument("Map text resource identity changed");
    }
    if (found == eventTexts.end()) {
        eventTexts.emplace(file.identity, file);
        return;
    }
    const VornEventTextFile& kept = found->second;
    if (kept.resourceName != file.resourceName || kept.present != file.present || kept.strings != file.strings ||
        kept.mirrors != file.mirrors || kept.largePresent != file.largePresent ||
        kept.largeStrings != file.largeStrings) {
        poisoned = true;
        throw std::logic_error("Map text resource changed");
    }
}

void VornRestoreGuard::admitNamedText(std::optional<VornEventTextFile>& slot, const VornEventTextFile& file,
                                      bool valid, const char* invalidMessage, const char* changedMessage) {
    check();
    if (!valid) {
        poisoned = poisoned || slot.has_value();
        throw std::invalid_argument(invalidMessage);
    }
    if (!slot.has_value()) {
        slot = file;
        return;
    }
    if (slot->strings != file.strings || slot->mirrors != file.mirrors) {
        poisoned = true;
        throw std::logic_error(changedMessage);
    }
}

namespace {

constexpr const char* kRegionalTextRefusal = "Regional event text is missing or incomplete";
constexpr const char* kZizezurTextRefusal = "Zizezur event text is missing or incomplete";

// The regional text is "aaze0023.txt", present, with more than 32 texts.
bool regionalTextWhole(const VornEventTextFile& file) {
    constexpr std::size_t kFewestTexts = 33;
    return file.identity == kRegionalTextMap && file.resourceName == "aaze0023.txt" && file.present &&
           file.strings.size() >= kFewestTexts;
}

// The Zizezur text is "aaze0028.txt", present, with exactly 64 texts.
bool zizezurTextWhole(const VornEventTextFile& file) {
    constexpr std::size_t kTexts = 64;
    return file.identity == kZizezurTextMap && file.resourceName == "aaze0028.txt" && file.present &&
           file.strings.size() == kTexts;
}

}  // namespace

const char* VornRestoreGuard::namedTextRefusal(const VornEventTextFile& file) {
    if (file.identity == kRegionalTextMap && !regionalTextWhole(file)) return kRegionalTextRefusal;
    if (file.identity == kZizezurTextMap && !zizezurTextWhole(file)) return kZizezurTextRefusal;
    return nullptr;
}

// "Regional event text is missing or incomplete" unless the text is whole
// (regionalTextWhole); "Regional event text changed".
void VornRestoreGuard::admitRegionalText(const VornEventTextFile& file) {
    admitNamedText(regionalText, file, regionalTextWhole(file), kRegionalTextRefusal, "Regional event text changed");
}

// "Zizezur event text is missing or incomplete" unless the text is whole
// (zizezurTextWhole); "Zizezur event text changed".
void VornRestoreGuard::admitZizezurText(const VornEventTextFile& file) {
    admitNamedText(zizezurText, file, zizezurTextWhole(file), kZizezurTextRefusal, "Zizezur event text changed");
}

// "Learned spell names changed" for names unlike the admitted ones.
void VornRestoreGuard::admitLearnedSpellNames(const VornLearnedSpellNames& names) {
    check();
    if (!spellNames.has_value()) {
        spellNames = names;
    } else if (spellNames->rawBytes != names.rawBytes || spellNames->names != names.names) {
        poisoned = true;
        throw std::logic_error("Learned spell names changed");
    }
}

// "cannot renew invalid resource authority" (poisoning this guard) for a
// poisoned previous guard or one over another world; "map resource changed
// at guard renewal" and "object resource changed at guard renewal"
// (poisoning both).
void VornRestoreGuard::retainResources(const VornRestoreGuard& previous) {
    const auto& previousToken = previous.tokens[kWorldToken];
    if (previous.poisoned || previousToken == nullptr || !previousToken->alive || previous.world != world ||
        previous.incarnation != incarnation) {
        poisoned = true;
        throw std::logic_error("cannot renew invalid resource authority");
    }
    // When both guards' copies match the world's caches as they are now, a
    // resource both admitted that the world caches is equal in both by that
    // match; only the others are compared, and a shared copy never.
    // Inheriting adds copies only: the match holds afterwards too.
    const bool matched = cachesMatched() && previous.cachesMatched();
    const VornWorld::CacheCopies& copies = world->cacheCopies();
    if (matched && admittedMaps.shares(copies.maps) && admittedObjects.shares(copies.objects)) {
        // Holding just the world's copies, which the previous guard's equal:
        // its copies are already everything both hold.
        admittedMaps = previous.admittedMaps;
        admittedObjects = previous.admittedObjects;
        matchedCaches_ = cacheProof();
    } else {
        const auto inherit = [this, &previous, matched](auto& mine, const auto& theirs, const auto& cached,
                                                       const char* message) {
            if (mine.shares(theirs)) {
                return;
            }
            for (const auto& [identity, copy] : theirs) {
                const auto found = mine.entry(identity);
                if (found == nullptr) {
                    mine.insert(identity, copy);
                } else if (found != copy && !(matched && cached.contains(identity)) &&
                           !vorn_state::sameResource(*found, *copy)) {
                    poisoned = true;
                    previous.poisoned = true;
                    throw std::logic_error(message);
                }
            }
        };
        inherit(admittedMaps, previous.admittedMaps, copies.maps, "map resource changed at guard renewal");
        inherit(admittedObjects, previous.admittedObjects, copies.objects,
                "object resource changed at guard renewal");
    }
    if (previous.regionalText.has_value()) {
        admitRegionalText(*previous.regionalText);
    }
    if (previous.zizezurText.has_value()) {
        admitZizezurText(*previous.zizezurText);
    }
    for (const auto& [identity, text] : previous.eventTexts) {
        admitEventText(text);
    }
    if (previous.spellNames.has_value()) {
        admitLearnedSpellNames(*previous.spellNames);
    }
    reserveResourceRanges();
}

VornRestoreGuard::Providers::Providers(VornRestoreGuard& guard, VornWorld& world, std::function<void()> hook)
    : guard_(guard),
      world_(world),
      savedMapLoader_(world.mapLoader),
      savedObjectLoader_(world.objectLoader),
      hook_(std::move(hook)),
      observation_(guard) {
    check();
    world_.mapLoader = [this](VornMapIdentity identity) {
        return guardedLoad<VornMap>([&] { return savedMapLoader_(identity); },
                                    [&](const VornMap& map) { guard_.admitMap(identity, map); });
    };
    world_.objectLoader = [this](VornMapIdentity identity) {
        return guardedLoad<VornObjectFile>(
            [&] { return savedObjectLoader_(identity); },
            [&](const VornObjectFile& objects) { guard_.admitObjects(identity, objects); });
    };
}

VornRestoreGuard::Providers::~Providers() {
    const auto& token = guard_.tokens[kWorldToken];
    if (token != nullptr && token->alive) {
        world_.mapLoader = std::move(savedMapLoader_);
        world_.objectLoader = std::move(savedObjectLoader_);
    }
}

void VornRestoreGuard::Providers::check() const {
    if (hook_) {
        hook_();
    }
    guard_.check();
}

template <typename Loaded, typename Load, typename Admit>
Loaded VornRestoreGuard::Providers::guardedLoad(const Load& load, const Admit& admit) const {
    try {
        check();
        Loaded loaded = load();
        check();
        admit(loaded);
        return loaded;
    } catch (...) {
        check();
        throw;
    }
}

VornRestoreGuard::EventProviders::EventProviders(VornWorld& world, const VornPartyState& party,
                                                 const VornCamera& camera, const VornGameFlags& flags,
                                                 const VornRestoreGuard& authority, std::function<void()> beforeLoad,
                                                 std::function<void()> onRefusal)
    : world_(world),
      party_(party),
      camera_(camera),
      flags_(flags),
      savedMapLoader_(world.mapLoader),
      savedObjectLoader_(world.objectLoader),
      beforeLoad_(std::move(beforeLoad)),
      onRefusal_(std::move(onRefusal)),
      authority_(authority),
      candidate_(world, party, camera, flags) {
    world_.mapLoader = [this](VornMapIdentity identity) {
        return eventLoad<VornMap>(
            [&] { return savedMapLoader_(identity); },
            [&](VornRestoreGuard& local, const VornMap& map) { local.admitMap(identity, map); });
    };
    world_.objectLoader = [this](VornMapIdentity identity) {
        return eventLoad<VornObjectFile>(
            [&] { return savedObjectLoader_(identity); },
            [&](VornRestoreGuard& local, const VornObjectFile& objects) { local.admitObjects(identity, objects); });
    };
}

VornRestoreGuard::EventProviders::~EventProviders() {
    const auto& token = candidate_.tokens[kWorldToken];
    if (token != nullptr && token->alive) {
        world_.mapLoader = std::move(savedMapLoader_);
        world_.objectLoader = std::move(savedObjectLoader_);
    }
}

void VornRestoreGuard::EventProviders::checkCandidate(const VornRestoreGuard& guard) const {
    if (!guard.current()) {
        guard.poisoned = true;
        onRefusal_();
        throw std::logic_error("preparation owner preimage changed");
    }
}

template <typename Loaded, typename Load, typename Admit>
Loaded VornRestoreGuard::EventProviders::eventLoad(const Load& load, const Admit& admit) const {
    VornRestoreGuard local(world_, party_, camera_, flags_);
    local.retainResources(authority_);
    const auto runBeforeLoad = [this] {
        if (beforeLoad_) {
            beforeLoad_();
        }
    };
    try {
        const LightingObservation observation(local);
        runBeforeLoad();
        Loaded loaded = load();
        runBeforeLoad();
        local.check();
        admit(local, loaded);
        return loaded;
    } catch (const std::logic_error&) {
        onRefusal_();
        throw;
    } catch (...) {
        runBeforeLoad();
        checkCandidate(local);
        throw;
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
