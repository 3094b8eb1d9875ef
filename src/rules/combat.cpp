// The combat's state, tickets and boundary: construction and destruction of a
// fight attached to the journey, ticket currency, the exactness check against
// the combat's own copies, publication, failure recording and the boundary of
// asynchronous work.
//
// The world's coordination members as the combat uses them: the world
// revision is `approachRevision`, the registered combat is `approachWork`
// (the combat's address, 0 when none), the combat-begun mark is
// `approachMark`, the two journey-open marks are `approachReady`, the engaged
// mark is `approachEngaged`, the event seed is `journeySeed`, the journey
// random state is `gameplayRandom`, and the owner's pre-admission check and
// boolean hook are `changeHook` and `ownerCheck`.
#include "rules/combat.h"

#include <limits>
#include <stdexcept>

#include "model/game_flags.h"
#include "model/mutation_watch.h"
#include "model/state_comparison.h"
#include "rules/combat_impl.h"
#include "view/indoor_scene.h"

namespace kestrin {

namespace {

// Ties a fight to a live world, party, camera and flags, and detects when any of them changes
// outside the fight. Construction checks the coordination, copies the state, takes a borrow and a
// guard, then registers the fight in the world. Later steps present a ticket: current() compares
// its numbers first and the live state with the copies second, and a mismatch goes to fail(),
// which closes the journey phase. The fight's own changes end in published(), which moves both
// revisions so that older tickets go stale. The boundary numbers outstanding work, and its
// generation is part of each live ticket.
constexpr std::uint64_t kLast = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint32_t kCombatJourneyMode = 3;
constexpr std::uint32_t kAttachPhase = 4;
constexpr std::uint32_t kCombatPhase = 5;
constexpr std::uint32_t kClosedPhase = 12;

// Rejects an enum value cast from outside the range, so the callers can index the slots without a
// check of their own.
std::size_t combatBoundarySlot(VornCombatBoundary::Work work) {
    const auto slot = static_cast<std::size_t>(work);
    if (slot >= VornCombatBoundary::kSlots) {
        throw std::invalid_argument("invalid boundary work");
    }
    return slot;
}

// The address serves as the fight's identity: the constructor stores it, and the destructor and
// ticketCurrent() compare it to learn whether this fight is still the registered one.
std::uint64_t combatAddress(const VornCombat* combat) {
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(combat));
}

std::array<bool, 512> combatFlagBytes(const VornGameFlags& flags) { return flags.flags.plain(); }

std::optional<VornJourneyRandomState> combatRandomCopy(const VornWorld& world) {
    if (!world.session.gameplayRandom.has_value()) {
        return std::nullopt;
    }
    return *world.session.gameplayRandom;
}

VornCombatRandom combatRandomFrom(const VornWorld& world) {
    // An absent continuation is refused like an invalid one.
    return VornCombatRandom(combatRandomCopy(world).value_or(VornJourneyRandomState{}));
}

}  // namespace

// ---- boundary ----

std::uint64_t VornCombatBoundary::hold(Work work) {
    const std::size_t slot = combatBoundarySlot(work);
    // Refused before anything is written. Wrapping would bring the generation back to 0, the value
    // that marks a free slot.
    if (generation == kLast) {
        throw std::overflow_error("combat generation exhausted");
    }
    ++generation;
    // A second hold of the same work replaces the first. If the generation is 6, two holds return
    // 7 and 8, and a later release with 7 is ignored because the slot now contains 8.
    slots[slot] = generation;
    return generation;
}

void VornCombatBoundary::release(Work work, std::uint64_t held) {
    const std::size_t slot = combatBoundarySlot(work);
    // A late or repeated release is ignored without an error, and the reserved slot cannot be
    // freed this way.
    if (work == Work::Reserved || held == 0 || slots[slot] != held) {
        return;
    }
    if (generation == kLast) {
        throw std::overflow_error("combat generation exhausted");
    }
    // Releasing moves the generation as well, so a ticket taken while the work was held no longer
    // equals the live one.
    ++generation;
    slots[slot] = 0;
}

bool VornCombatBoundary::only(Work work, std::uint64_t held) const {
    const std::size_t slot = combatBoundarySlot(work);
    // Zero is refused explicitly, since it would otherwise match a free slot.
    if (held == 0 || slots[slot] != held) {
        return false;
    }
    for (std::size_t other = 0; other < kSlots; ++other) {
        if (other != slot && slots[other] != 0) {
            return false;
        }
    }
    return true;
}

bool VornCombatBoundary::quiet() const {
    for (const std::uint64_t held : slots) {
        if (held != 0) {
            return false;
        }
    }
    return true;
}

bool VornCombatBoundary::preparationReady() const {
    // Starts at slot 1: work held in slot 0 does not block preparation, although quiet() counts
    // it.
    for (std::size_t slot = 1; slot < kSlots; ++slot) {
        if (slots[slot] != 0) {
            return false;
        }
    }
    return true;
}

// ---- construction ----

VornCombat::Impl::PartyPreimage::PartyPreimage(const VornPartyState& party, const VornTreasureStagingState& state)
    : VornRestoreGuard::PartyPreimage(party), staging(state.staging), stagingRevision(state.revision) {}

bool VornCombat::Impl::PartyPreimage::matches(const VornPartyState& party,
                                              const VornTreasureStagingState& state) const {
    // The staging must match in content and in revision, so a change that was later undone is
    // still noticed if it moved the revision.
    return staging == state.staging && stagingRevision == state.revision &&
           VornRestoreGuard::PartyPreimage::matches(party);
}

VornCombat::Impl::Impl(VornCombat& combat, VornWorld& w, VornPartyState& p, VornCamera& c, VornCombatBoundary& b,
                       VornGameFlags& f, const VornEncounterState&,
                       const std::vector<VornMonsterRecord>& monsterRecords, const VornEventFile& eventFile,
                       const VornCombatRandom& source)
    : owner(&combat),
      lanes(p.party.activeOrder()),
      world(&w),
      party(&p),
      camera(&c),
      boundary(&b),
      flags(&f),
      preimage(p, *w.activeStaging),
      cameraCopy(c),
      disabledObjects(w.session.disabledObjects()),
      disabledEvents(w.session.disabledEvents()),
      context(p.gameplayContext.value()),
      records(monsterRecords),
      events(eventFile),
      random(source) {
    // Every active lane takes part at the start. This relies on the lanes having been set in the
    // initializer list.
    participants = laneMask();
}

VornCombat::VornCombat(VornWorld& world, VornPartyState& party, VornCamera& camera, VornCombatBoundary& boundary,
                       VornGameFlags& flags, const VornEncounterState& approach,
                       const std::vector<VornMonsterRecord>& records, const VornEventFile& events) {
    // Read before the implementation is built, so an unusable random state is refused while the
    // world's registration is still untouched.
    const VornCombatRandom source = combatRandomFrom(world);
    if (!party.gameplayContext.has_value()) {
        throw std::bad_optional_access();
    }
    // Too many lanes is refused by the party's lane form.
    impl_ = std::make_unique<Impl>(*this, world, party, camera, boundary, flags, approach, records, events, source);
    Impl& s = *impl_;
    const auto& session = world.session;
    // The world must be waiting for an attachment with no fight registered or begun, and the
    // boundary must be idle and refer to these very objects, not to equal copies.
    if (session.journeyMode != kCombatJourneyMode || session.owningFlow.get() == nullptr ||
        session.journeyPhase != kAttachPhase || session.approachWork != 0 || session.approachMark != 0 ||
        !boundary.quiet() || boundary.world != &world || boundary.party != &party || boundary.camera != &camera) {
        throw std::invalid_argument("Journey attachment requires current coordination");
    }
    if (!VornActorApproach::authoritative(world, party, camera, approach) || approach.engagement != 1) {
        throw std::invalid_argument("Journey attachment requires genuine engagement");
    }
    vornValidateJourneyMelee(party);
    s.randomCopy = combatRandomCopy(world);
    s.flagsCopy = combatFlagBytes(flags);
    s.eventSeedCopy = session.journeySeed;
    s.owningFlowCopy = session.owningFlow;
    s.worldGenerationCopy = session.worldGeneration;
    if (!session.hasRegionalActors(camera.map)) {
        throw std::invalid_argument("Combat actors are absent");
    }
    // Actors on the other maps are copied too, so exact() can notice a change away from the fight.
    // The current map is left out because its actors have their own copy below.
    for (const auto& [identity, state] : session.maps) {
        if (identity != camera.map && state.actors.has_value()) {
            s.otherActors.emplace(identity, *state.actors);
        }
    }
    s.actors = session.regionalActors(camera.map);
    s.killedMonsters = session.accountedMonsters;
    s.approach = approach;
    s.laneInputs.setCount(s.lanes.count);
    // Each lane holds a roster slot number, which selects the inputs. A slot without combat inputs
    // throws here, before the borrow and the guard are taken.
    for (std::size_t lane = 0; lane < s.lanes.count; ++lane) {
        s.laneInputs.lanes[lane] = party.roster.combatInputs[s.lanes.lanes[lane]].value();
    }
    s.borrow = std::make_unique<VornWorld::GameplayBorrow>(world, party, camera, flags);
    s.guard = std::make_unique<VornRestoreGuard>(world, party, camera, flags);

    // Registration comes after the checks and copies. C++ does not run the destructor of an object
    // whose constructor threw, so a refusal above must leave nothing registered.
    world.session.journeyPhase = kCombatPhase;
    world.session.approachWork = combatAddress(this);
    // Points into this fight's own copy, not at the caller's argument. exact() compares this
    // address, and the destructor has to clear it before the copy goes away.
    world.session.approachState = &s.approach;
    // The guard already existed when the three fields above were written, so it adopts the
    // coordination only now that they have their combat values.
    s.guard->adoptJourneyCoordination();
    s.current = s.observation(VornCombatStatus::Observation);
}

VornCombat::~VornCombat() {
    if (!impl_) {
        return;
    }
    Impl& s = *impl_;
    // The world's token is checked first because the world may be gone before the fight, and its
    // pointer must not be followed then. The address check leaves another fight's registration
    // alone.
    if (!s.firstResourceAbsent() && s.world->session.approachWork == combatAddress(this)) {
        s.world->session.journeyPhase = kClosedPhase;
        s.world->changeHook = nullptr;
        s.world->ownerCheck = nullptr;
        s.world->session.approachWork = 0;
        s.world->session.approachState = nullptr;
    }
}

// ---- state queries ----

bool VornCombat::Impl::resourcesPresent() const {
    // The pointers to the world, party, camera and flags are plain ones, so this has to pass
    // before code that follows them. One missing or dead token is enough to fail.
    if (!guard) {
        return false;
    }
    for (const auto& token : guard->tokens) {
        if (token == nullptr || !token->alive) {
            return false;
        }
    }
    return true;
}

bool VornCombat::Impl::firstResourceAbsent() const {
    // A missing guard counts as absent, which also keeps the destructor away from the world if no
    // guard was ever made.
    const auto& token = guard ? guard->tokens[VornRestoreGuard::kWorldToken] : nullptr;
    return token == nullptr || !token->alive;
}

std::uint64_t VornCombat::Impl::revision() const {
    // With a guard whose world token is dead the answer is 0 and the world is not read. Without a
    // guard, as during construction, the world is read directly.
    return guard && firstResourceAbsent() ? 0 : world->session.approachRevision.get();
}

std::uint8_t VornCombat::Impl::laneMask() const {
    // Sets one low bit per lane: three lanes give (1 << 3) - 1 = 7, and eight give 255, the most
    // the return type can hold.
    return static_cast<std::uint8_t>((1u << lanes.count) - 1u);
}

// Gathers every number that makes a step outdated when it moves, including the phase and the
// pending work. Once a resource is gone the result is an empty ticket, which ticketCurrent()
// refuses because it checks the resources itself.
VornCombat::Ticket VornCombat::Impl::liveTicket() const {
    if (!resourcesPresent()) {
        return Ticket{};
    }
    return Ticket{owner, world->incarnation, combatRevision, revision(), boundary->generation, phase, pending};
}

// Liveness comes first because everything after it follows pointers. The rest compares live values
// with the copies and stops at the first difference. Apart from poisoning the guard it changes
// nothing; ending the fight is left to current().
bool VornCombat::Impl::exact() const {
    if (!resourcesPresent()) {
        return false;
    }
    {
        // The dirty mark is read under the registry lock; a dirty watch
        // poisons the guard for good.
        if (guard->watch.isDirty()) {
            guard->poisoned = true;
            return false;
        }
    }
    if (guard->poisoned || !guard->cachesCurrent()) {
        return false;
    }
    if (combatFlagBytes(*flags) != flagsCopy) {
        return false;
    }
    const auto& session = world->session;
    // The begun mark must agree with the phase: zero while the phase is Built and nonzero in all
    // others. The journey phase must still be 5, so this also fails once fail() has set it to 12.
    if (session.journeyMode != kCombatJourneyMode || session.journeySeed != eventSeedCopy ||
        combatRandomCopy(*world) != randomCopy || session.owningFlow.get() != owningFlowCopy ||
        session.worldGeneration != worldGenerationCopy || !session.approachReady[0] || !session.approachReady[1] ||
        session.approachEngaged == 0 || session.approachState.get() != &approach ||
        (session.approachMark != 0) != (phase != Built) || session.accountedMonsters != killedMonsters ||
        session.journeyPhase != kCombatPhase) {
        return false;
    }
    if (!vorn_state::sameCamera(*camera, cameraCopy)) {
        return false;
    }
    if (!party->roster.combatMarked || !preimage.matches(*party, staging()) ||
        !(party->gameplayContext.has_value() && *party->gameplayContext == context)) {
        return false;
    }
    if (session.disabledObjects() != disabledObjects || session.disabledEvents() != disabledEvents) {
        return false;
    }
    if (!session.hasRegionalActors(camera->map) || session.regionalActors(camera->map) != actors) {
        return false;
    }
    for (const auto& [identity, copy] : otherActors) {
        if (!session.hasRegionalActors(identity) || session.regionalActors(identity) != copy) {
            return false;
        }
    }
    return true;
}

void VornCombat::Impl::capacity() const {
    // Called before publishing, since published() adds without a check. The highest combat
    // revision accepted is three below the limit, which leaves room for the publication and for a
    // failure recorded after it.
    if (world->session.approachRevision == kLast || combatRevision >= kLast - 2) {
        throw std::invalid_argument("combat revision exhausted");
    }
}

void VornCombat::Impl::published() {
    world->session.approachRevision = world->session.approachRevision + 1;
    ++combatRevision;
    // Renewal follows the fight's own writes. A poisoned guard is left as it is, so publishing
    // cannot make exact() pass again after an outside change.
    if (!guard->poisoned) {
        guard->renew();
    }
}

void VornCombat::Impl::publishStaging(const VornTreasureStaging& next) {
    VornTreasureStagingState& live = staging();
    // The watch is told about the write before the staging is touched.
    VornMutationWatch::write(&live);
    live.staging = next;
    ++live.revision;
    // The copy receives the same content and revision as the live staging. Without this the next
    // exact() would take the fight's own change for an outside one.
    preimage.staging = next;
    preimage.stagingRevision = live.revision;
}

std::vector<VornActor>& VornCombat::Impl::activeActors() {
    return world->session.mutableMonsters(camera->map);
}

bool VornCombat::Impl::indoor() const {
    const VornMapState* state = world->session.maps.find(camera->map);
    // A map that is unknown or has no actors counts as not indoor, and so gets the outdoor
    // classification.
    return state != nullptr && state->actors.has_value() && !state->outdoorMonsters;
}

VornActorView VornCombat::Impl::classify(const std::vector<VornActor>& list, const VornCamera& at) {
    // The choice depends on the map of the fight's live camera, even when a different camera is
    // passed in.
    if (indoor()) {
        return VornIndoorScene{}.classifyActors(*world, at, list);
    }
    return VornActorApproach::classify(list, at);
}

VornActorView VornCombat::Impl::classifySighted(std::vector<VornActor>& list, const VornCamera& at) {
    VornActorView view = classify(list, at);
    for (std::size_t index = 0; index < list.size() && index < view.inView.size(); ++index) {
        // An alert is kept once raised: an actor that leaves the view stays alerted. The result is
        // stored as 0 or 1, so an earlier value of 2 becomes 1. Actors beyond the end of the view
        // are left unchanged.
        list[index].alerted = static_cast<std::uint8_t>(list[index].alerted || view.inView[index]);
    }
    return view;
}

// Builds a separate party on which a step can be tried without touching the live one. Characters
// come from the live roster, but combat inputs come from the copy taken at the start.
VornPartyState VornCombat::Impl::trialParty() const {
    VornPartyState trial;
    for (std::size_t slot = 0; slot < VornRoster::kSize; ++slot) {
        trial.roster.characters[slot] = party->roster.characters[slot];
        if (preimage.inputs[slot].has_value()) {
            trial.roster.combatInputs[slot] = *preimage.inputs[slot];
        } else {
            trial.roster.combatInputs[slot] = std::nullopt;
        }
    }
    // The live roster is the marked combat roster, which refuses to be
    // copied whole: the ordinary state is taken field by field.
    const VornPartyState& live = *party;
    // A field added to the party state has to be added to this list as well, or the trial keeps
    // its default value.
    trial.gameplayContext = live.gameplayContext;
    trial.purse = live.purse;
    trial.playTimeSeconds = live.playTimeSeconds;
    trial.hollinCompleted = live.hollinCompleted;
    trial.umbraneCompleted = live.umbraneCompleted;
    trial.worldCompleted = live.worldCompleted;
    trial.serviceEconomy = live.serviceEconomy;
    trial.party = live.party;
    trial.questItems = live.questItems;
    trial.questFlags = live.questFlags;
    trial.worldFlags = live.worldFlags;
    trial.headerMemberCount = live.headerMemberCount;
    trial.headerMemberCountMirror = live.headerMemberCountMirror;
    trial.loadNotices = live.loadNotices;
    trial.innSignedIn = live.innSignedIn;
    trial.food = live.food;
    trial.soundOptions = live.soundOptions;
    trial.rewardFlag = live.rewardFlag;
    return trial;
}

const VornCharacter& VornCombat::Impl::character(std::size_t lane) const {
    // A lane is a position in the active order, not a roster slot: if lane 0 holds slot 4, the
    // result is character 4. The check precedes the lookup because lanes past the count have no
    // valid slot.
    if (lane >= lanes.count) {
        party_detail::throwInactiveLane();
    }
    return party->roster.characters[lanes.lanes[lane]];
}

// Returns copies, so changes to the result do not reach the roster.
VornPartyLanes<VornCharacter> VornCombat::Impl::characters() const {
    VornPartyLanes<VornCharacter> result;
    result.setCount(lanes.count);
    for (std::size_t lane = 0; lane < lanes.count; ++lane) {
        result.lanes[lane] = character(lane);
    }
    return result;
}

// ---- tickets and failures ----

VornCombat::Ticket VornCombat::ticket() const { return impl_->liveTicket(); }

bool VornCombat::ticketCurrent(const Ticket& t) const {
    const Impl& s = *impl_;
    // The resources are tested first because the last comparison reads the world. Only the numbers
    // and the registration are compared here, which is cheaper than exact() but does not notice a
    // changed value that moved no number.
    return s.resourcesPresent() && t == s.liveTicket() && s.world->session.approachWork == combatAddress(this);
}

// An outdated ticket is turned away with no effect. A current ticket over changed state is
// recorded as a failure, so this query can itself end the fight.
bool VornCombat::current(const Ticket& t) {
    if (!ticketCurrent(t)) {
        return false;
    }
    if (!impl_->exact()) {
        fail(t, VornCombatFailure::StateChanged);
        return false;
    }
    return true;
}

VornCombatResult VornCombat::fail(const Ticket& t, VornCombatFailure kind) {
    Impl& s = *impl_;
    // A caller with an old ticket cannot fail the fight; it receives a stale observation and
    // nothing is changed.
    if (!ticketCurrent(t)) {
        return s.observation(VornCombatStatus::Stale);
    }
    // Poisoned before the phase is looked at, so the change is remembered even when the fight is
    // already over and the result stays as it was.
    if (kind == VornCombatFailure::StateChanged) {
        s.guard->poisoned = true;
    }
    // Decides whether a finished fight can still fail. Ended gives way only to a state change: a
    // time boundary there returns the existing result. Disengaged accepts any failure. The other
    // phases from Defeated upwards keep their result.
    if (s.phase == Impl::Ended || s.phase == Impl::Disengaged) {
        if (s.phase != Impl::Disengaged && kind != VornCombatFailure::StateChanged) {
            return s.current;
        }
    } else if (s.phase >= Impl::Defeated) {
        return s.current;
    }
    VornCombatResult failure = s.observation(VornCombatStatus::Failed);
    // Read before the counters move below, so it is the revision at which the failure happened.
    failure.revision = s.revision();
    failure.failure = static_cast<std::uint32_t>(kind);
    failure.operation = static_cast<std::uint32_t>(VornCombatOperation::Failure);
    // A time boundary is recorded as stopped instead of failed, in the phase here and in the
    // status at the end.
    const bool boundaryKind = kind == VornCombatFailure::TimeBoundary;
    s.phase = boundaryKind ? Impl::Stopped : Impl::Failed;
    s.pending = Impl::None;
    // Effects still waiting are dropped, so attackImpactSnapshot() has nothing to return from here
    // on.
    s.consequences.reset();
    s.endPublished = false;
    s.disengagementFinished = false;
    auto& session = s.world->session;
    session.journeyPhase = kClosedPhase;
    session.approachEngaged = 1;
    // Each counter stays at its limit instead of wrapping, which could make an old ticket match
    // again. The world's revision moves only when the second journey-open mark is set.
    if (session.approachReady[1] && session.approachRevision != kLast) {
        session.approachRevision = session.approachRevision + 1;
    }
    if (s.combatRevision != kLast) {
        ++s.combatRevision;
    }
    return s.adopt(failure, boundaryKind ? VornCombatStatus::Stopped : VornCombatStatus::Failed);
}

// Uses a ticket made on the spot, so it takes effect whenever the resources are alive and this
// fight is registered; otherwise fail() changes nothing.
void VornCombat::invalidate() { fail(ticket(), VornCombatFailure::StateChanged); }

VornCombatResult VornCombat::result() const { return impl_->current; }

bool VornCombat::boundTo(const VornWorld& world, const VornPartyState& party, const VornCamera& camera,
                         const VornCombatBoundary& boundary) const {
    const Impl& s = *impl_;
    // Compares addresses, so an equal copy of the world or party does not count as bound.
    return s.world == &world && s.party == &party && s.camera == &camera && s.boundary == &boundary;
}

const VornEncounterState& VornCombat::approachState() const { return impl_->approach; }
std::uint32_t VornCombat::phase() const { return impl_->phase; }
std::uint32_t VornCombat::pending() const { return impl_->pending; }
std::int32_t VornCombat::participant() const { return impl_->participant; }
std::uint8_t VornCombat::participants() const { return impl_->participants; }
std::uint32_t VornCombat::exitCause() const { return impl_->exitCause; }
std::uint32_t VornCombat::movementCountdown() const { return impl_->movementCountdown; }
bool VornCombat::stepped() const { return impl_->stepped; }
// Hands out the counter itself. A write through it moves no revision, so tickets stay current.
std::uint32_t& VornCombat::countdownForScheduling() { return impl_->movementCountdown; }
std::array<std::optional<VornCombat::Contact>, 3> VornCombat::contacts() const { return impl_->contacts; }

std::optional<VornMonsterIdentity> VornCombat::selectedTarget() const {
    if (!impl_->selectedTarget) {
        return std::nullopt;
    }
    return impl_->selectedTarget->identity;
}

VornCombatRandom VornCombat::random() const { return impl_->random; }

std::optional<VornActor> VornCombat::attackImpactSnapshot() const {
    const Impl& s = *impl_;
    // Available only at beat 4 of an attack with stored consequences. The actor is the one
    // recorded there, not a fresh reading from the map.
    if (!s.consequences || s.consequences->pendingResult.beat != 4) {
        return std::nullopt;
    }
    return s.consequences->attackedActor;
}

std::optional<VornActor> VornCombat::castImpactSnapshot() const {
    const Impl& s = *impl_;
    // The paid mark is required as well as the stage, so a cast that has not been paid for yields
    // no target.
    if (!s.casting || s.casting->stage != 7 || !s.casting->paid) {
        return std::nullopt;
    }
    return s.casting->targetActor;
}

void VornCombat::fmEffects(EffectCallback play, SoundCallback weapon, EffectCallback selectWeapon,
                           EffectCallback handOver, SoundCallback miss, QueryCallback weaponQuery) {
    // All six callbacks are replaced together, so a caller that wants to keep one has to pass it
    // again.
    Impl& s = *impl_;
    s.playEffect = std::move(play);
    s.weaponSound = std::move(weapon);
    s.selectWeaponSound = std::move(selectWeapon);
    s.handEffect = std::move(handOver);
    s.missSound = std::move(miss);
    s.weaponQuery = std::move(weaponQuery);
}

}  // namespace kestrin
