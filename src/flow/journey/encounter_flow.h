// The journey owner of one play session: the live exploration between map
// events, the hand-over to and from combat, the party's multi-step actions
// and the town services. The exploration flow builds exactly one per session
// that plays a journey (fresh from a setup, or taken over from a restored
// save) and calls it for every input, idle pulse and shown frame.
//
// Every step it runs is a guarded publication: admitted under a current
// Ticket, prepared from copies with world reads under the restore guard,
// stored through the watched setter, and ended with raised generations, the
// journey phase set and the guard renewed. A step that fails after its
// admission closes the journey for good.
//
// The members are spread over one file per concern:
//   journey_state.cpp        Ticket, currency, closing, guarded callbacks,
//                            clocks and deadlines, readiness queries, sounds,
//                            publication helpers
//   journey_quiet.cpp        journeyQuiet (the one query that asks the capture)
//   journey_construction.cpp both constructors, guard renewal, destruction,
//                            recordJourneyStep (the constructors end with it)
//   journey_boundaries.cpp   modal work, frame holds, journey events, terrain
//                            transitions, arrivals, saves, presentation,
//                            guarded reads, adoptJourneyFlowBorrow
//   journey_capture.cpp      VornJourneyCapture::current
//   journey_stepping.cpp     journey steps and frame preparation
//   journey_inspection.cpp   the developer text
//   journey_combat.cpp       the combat hand-off: inputs, idle pulses, shown
//                            frames and adopted combat results
//   journey_presentation.cpp what the scene shows of the fight
//   journey_notices.cpp      the status texts: notice, playerNotice,
//                            combatNotice, consequenceNotice
//   journey_cast_dialog.cpp  the combat cast dialog and Quick Fight settings
//   journey_party.cpp        party and inventory edits
//   journey_settings.cpp     Va Dovezi, the automap and sound settings
//   ../actions/projectiles.cpp  projectiles and monster ranged attacks
//   ../actions/shoot.cpp     Shoot: the missile sweep and the turn's time
//   ../actions/monster_reward.cpp  the treasure of monsters killed outside combat
//   ../actions/barrier_publication.cpp  a barrier attempt's trap injury and
//                            its outcome
//   ../actions/rest.cpp         the Rest action
//   ../actions/casting.cpp      casting outside combat: opening, frames,
//                               confirmation, target answers, cast shots
//   ../actions/casting_effects.cpp  a cast's effect and its casting time
//   ../actions/spell_map.cpp    the map change of a travel spell
//   ../actions/spell_shot.cpp   Shoot's spell road: target layout, spell
//                               damage, Moon Ray and the hand-back
//   ../actions/item_use.cpp     item use
//   ../actions/spell_items.cpp  spell items and combat items
//   ../actions/travel_spells.cpp  the default Beacon and the travel dialog's reads
//
// Neither copied nor moved (the world and the capture point at it). Main
// thread only; `busy` is a re-entrance barrier, not a lock.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/scene_archive.h"
#include "events/event_script.h"
#include "flow/journey/journey_sound.h"
#include "flow/services/service_boundaries.h"
#include "graphics/indexed_frame.h"
#include "input/input_action.h"
#include "model/inventory.h"
#include "model/sound_options.h"
#include "model/spell_rules.h"
#include "model/treasure_delivery.h"
#include "model/world_identity.h"
#include "rules/actor_approach.h"
#include "rules/combat.h"
#include "rules/combat_result.h"
#include "rules/consequence_draw.h"
#include "rules/item_service.h"
#include "rules/consequence_draw.h"
#include "rules/monster_catalog.h"
#include "rules/spell_damage.h"
#include "rules/terrain_arrival.h"
#include "rules/typed_damage.h"
#include "view/scene_presentation.h"

namespace kestrin {

class VornBarrierCandidate;
class VornGameFlags;
class VornJourneyCapture;
class VornPartyState;
class VornRegionalActionCandidate;
class VornRegionalOpportunityCandidate;
class VornRestoreGuard;
class VornShootCandidate;
class VornWorld;
struct VornCharacter;
struct VornCombatInputs;
struct VornJourneyRandomState;
struct VornJourneySetup;
struct VornTempleSurcharges;
struct VornProgramState;
struct VornRegionalObservation;
struct VornSpellItemSelection;

// Selects the restoring constructor.
struct VornJourneyRestoreTag {};

// What the scene shows of the monsters while a fight or a shot is presented.
struct VornEncounterAppearance {
    bool attacking = false;  // the attack frames 8 to 10 and the hit sequence 11
    std::uint8_t frame = 0;  // the idle frame, or the attack frame less 8
    std::optional<VornMonsterIdentity> actor;  // the attacking monster, while attacking
    std::vector<VornProjectileAppearance> projectiles;
    std::optional<VornActor> impact;  // the struck actor of the last attack or cast
};

// A ranged strike on a party member as its portrait shows it: the member's
// presentation slot (its roster identity) and the portrait damage kind of
// the shooter.
struct VornRangedPortraitHit {
    std::uint8_t slot = 0;
    std::uint8_t damageKind = 0;

    bool operator==(const VornRangedPortraitHit&) const = default;
};

class VornEncounterFlow {
public:
    using Clock = std::function<std::uint64_t()>;
    using EventFileProvider = std::function<VornEventFile(VornMapIdentity)>;
    using LearnedSpellNameProvider = std::function<VornLearnedSpellNames()>;

    // What a caller saw when it showed a frame or asked the player; handed
    // back with the answer.
    struct Ticket {
        VornEncounterState approach;
        std::uint64_t flowGeneration = 0;
        std::optional<VornCombat::Ticket> combatTicket;  // only while a combat exists
        std::uint64_t boundaryGeneration = 0;

        bool operator==(const Ticket&) const = default;
    };

    // Journey phases, the world's u32 phase field.
    static constexpr std::uint32_t kIdlePhase = 1;         // the party may act
    static constexpr std::uint32_t kEventPhase = 2;        // an event, terrain transition or service visit holds it
    static constexpr std::uint32_t kStepPendingPhase = 3;  // the last step left automatic work
    static constexpr std::uint32_t kEngagedPhase = 4;      // monsters reached the party; combat is to attach
    static constexpr std::uint32_t kCombatPhase = 5;       // set by the combat itself
    static constexpr std::uint32_t kFrameHoldPhase = 6;    // a frame must be prepared and presented first
    static constexpr std::uint32_t kSavePhase = 7;         // the previous phase waits in keptPhase
    static constexpr std::uint32_t kShootPhase = 8;
    static constexpr std::uint32_t kRewardPhase = 9;
    static constexpr std::uint32_t kItemUsePhase = 10;
    static constexpr std::uint32_t kCastingPhase = 11;
    static constexpr std::uint32_t kClosedPhase = 12;   // no Ticket is current again
    static constexpr std::uint32_t kStoppedPhase = 13;  // a stop (engagement 2) was presented
    static constexpr std::uint32_t kServicePhase = 14;  // a town-service visit shows its screens

    // Headroom of the generations (flow and world) for the journey steps, and
    // of the flow generation for prepareTime.
    static constexpr std::uint64_t kJourneyHeadroom = std::numeric_limits<std::uint64_t>::max() - 3;
    static constexpr std::uint64_t kTimeHeadroom = std::numeric_limits<std::uint64_t>::max() - 8;
    // The presentation clock in milliseconds, at most; above it the fine time
    // (ns) no longer fits.
    static constexpr std::uint64_t kClockLimit = 18'446'744'073'709ULL;
    // The latest millisecond a step may still be prepared at.
    static constexpr std::uint64_t kLatestStepTime = 18'446'744'073'599ULL;

    // Continuations of multi-step actions and visits; each record is defined
    // beside the action that owns it (flow/journey/continuations.h includes
    // them all).
    struct RestContinuation;
    struct CastingContinuation;
    struct ItemUseContinuation;
    struct SpellItemStage;
    struct SmithContinuation;
    struct SmithDepartureBinding;
    struct TrainingContinuation;

    // The fresh constructor: prepares a brand-new journey from the setup on
    // fresh, uncoordinated owners and publishes it. `fineClock` may be null.
    VornEncounterFlow(VornProgramState& programState, VornWorld& world, VornPartyState& party, VornCamera& camera,
                      VornGameFlags& gameFlags, const Clock& clock, const VornJourneySetup& setup,
                      const Clock* fineClock);
    // The restoring constructor: takes the journey over from the world's
    // restoration binding.
    VornEncounterFlow(VornProgramState& programState, VornWorld& world, VornPartyState& party, VornCamera& camera,
                      VornGameFlags& gameFlags, const Clock& clock, VornJourneyRestoreTag, const Clock* fineClock);
    ~VornEncounterFlow();
    VornEncounterFlow(const VornEncounterFlow&) = delete;
    VornEncounterFlow& operator=(const VornEncounterFlow&) = delete;

    // Ticket, currency and closing (journey_state.cpp).
    Ticket ticket() const;
    // May close the journey (a dead guard resource, a guard that no longer
    // matches, a combat that lost its preimage).
    bool current(const Ticket& ticket) const;
    // Closes the journey under a current Ticket, keeping `stop` in
    // `stopReason` for diagnostics; false, changing nothing, otherwise.
    bool fail(const Ticket& ticket, VornEncounterStop stop);
    // Why the journey was failed; None while it was not. Nothing in the
    // rules reads it: the approach state is left as the failure found it.
    VornEncounterStop stopReason = VornEncounterStop::None;
    void closeJourney() const noexcept;
    bool journeyCapacity();
    // std::logic_error "Stale encounter callback preimage", "Encounter
    // callback changed owner preimage"; the callback's own exception while
    // the Ticket stays current.
    void guardCallback(const Ticket& ticket, const std::function<void()>& callback);
    bool prepareTime(const Ticket& ticket, std::uint64_t& milliseconds);
    // A deadline `ticks` PC timer ticks (18.2065 Hz) after the presentation
    // time, in whole milliseconds. std::overflow_error "Presentation clock
    // exhausted".
    std::uint64_t counterDeadline(std::uint64_t fineTime, std::uint64_t milliseconds, std::uint32_t ticks) const;

    // Readiness queries; a stale state answers false.
    bool journeyMutable() const;
    bool journeyNavigationReady() const;
    bool journeyQuiet() const;
    bool terminal() const;

    // The audio pass-through: every sound goes through `soundSink`; failures
    // never reach the caller.
    void fmEffect(std::uint32_t effect);
    void fmWeaponEffect();
    void digitalSample(const std::string& name, VornSceneArchive archive, std::optional<std::uint64_t> startTime);
    void mixer(std::uint32_t channel, std::uint64_t value);
    void digitalStop();
    void digitalMiss();
    void eventVoice(std::uint32_t voice);

    // Boundaries, attachment and presentation (journey_boundaries.cpp).
    std::uint64_t holdJourneyWork(VornCombatBoundary::Work work);
    void releaseJourneyWork(VornCombatBoundary::Work work, std::uint64_t generation);
    void holdJourneyFrame();
    void beginJourneyEvent(bool manual);
    // Whether the approach's pending steps let an automatic objective begin
    // now: none pending, or the party in contact, where no pulse runs them.
    bool objectiveStepsAllowStart() const;
    void endJourneyEvent();
    void beginTerrainTransition();
    void publishArrival(const VornActorView& views) noexcept;
    void settleManualStep(bool newDay);
    Ticket beginJourneySave(bool fromEvent);
    bool journeySaveCurrent(const Ticket& ticket) const;
    bool endJourneySave(const Ticket& ticket);
    bool presentJourney(const Ticket& ticket);
    void journeyRead(const std::function<void()>& read);
    void recordJourneyStep();
    void adoptJourneyFlowBorrow();

    // Guard renewal with which every publication ends (journey_construction.cpp).
    void retainJourney();
    // Points the save binding at this flow's owners; both constructors do it.
    void bindJourneyCapture();

    // Stepping and frame preparation (journey_stepping.cpp).
    VornEncounterResult journeyAction(const Ticket& ticket, VornEncounterAction action);
    VornEncounterResult journeyPulse(const Ticket& ticket);
    VornEncounterResult advanceJourney(const Ticket& ticket, std::optional<VornEncounterAction> action);
    bool prepareJourneyFrame(const Ticket& ticket, const std::function<void()>& compose, bool continuing,
                             bool explore);
    // The parts of a step and of a frame preparation.
    bool stepAdmitted(const Ticket& ticket, const std::optional<VornEncounterAction>& action);
    void settleRefusedStep(const VornEncounterResult& result);
    void publishStep(const VornEncounterResult& result, bool withAction);
    void updateExploration();
    void composeExplored(const std::function<void()>& compose);
    // The actors in view of the camera, classified under `under`'s providers.
    VornActorView classifyCameraActors(VornRestoreGuard& under);
    // The party's arrival as a service visit ends, classified as every
    // arrival is: outdoors on an outdoor map (a town event may open a visit
    // there too), indoors inside. Throws std::out_of_range "Regional actor
    // collection is absent" without the map's actors.
    VornActorView classifyVisitArrival();
    // The same classification with the world's own loaders (the camera's map
    // is loaded already); for the texts, which must not touch the guard.
    VornActorView cameraActorView() const;
    // The prepared regional action waits for a frame presentation (a door
    // pause, its shots in flight or a strike to be shown).
    bool regionalActionAwaitsPresentation() const;
    // A roster member's portrait shows feedback `kind` from now on.
    void markPortrait(std::uint32_t rosterId, std::uint32_t kind);

    // Projectiles and monster ranged attacks (actions/projectiles.cpp).
    bool animateProjectiles();
    void projectilesPresented();
    void observeRanged(std::shared_ptr<const VornRegionalObservation> observation, VornWorld* world = nullptr,
                       const VornCamera* camera = nullptr);

    // The developer text (journey_inspection.cpp).
    std::string journeyInspection() const;

    // The fight inside the journey: attachment (journey_boundaries.cpp),
    // retirement (journey_stepping.cpp), the hand-off of inputs, idle pulses
    // and shown frames (journey_combat.cpp) and what the scene shows of it
    // (journey_presentation.cpp).
    // std::runtime_error "Journey attachment scheduling failed".
    bool attachJourney(const Ticket& ticket, const std::function<void()>& prepare);
    bool retireJourney(const Ticket& ticket);
    bool handle(const InputAction& action, std::optional<std::uint64_t> frame,
                const std::optional<VornCombat::Ticket>& combatTicket);
    bool handleCombat(const InputAction& action, std::optional<std::uint64_t> frame);
    bool idle(std::optional<std::uint64_t> frame);
    bool idleCombat(std::optional<std::uint64_t> frame);
    // The parts of `handle` and `idleCombat`: what a handled journey action
    // leaves, a shown cast's next step, and the end of a finished cast view.
    void settleHandledStep(const VornEncounterResult& result);
    bool idleCast(const VornCombatCastView& view, std::uint64_t time);
    bool finishShownCast(std::uint64_t time);
    void schedule(std::uint64_t time);
    void scheduleCombat(std::uint64_t time);
    bool handoffCombat();
    // std::logic_error "Combat operation result was not adopted".
    bool acceptCombatResult(const VornCombatResult& result);
    bool adopt(const VornEncounterResult& result, std::uint64_t generation);
    // std::runtime_error "Combat frame scheduling failed".
    void presented(const Ticket& ticket);
    VornCombatResult combatResult() const;
    void castProjectilePresented() noexcept;
    // std::invalid_argument "Unsupported portrait damage type".
    bool observeCombat();
    void advanceAppearance();
    VornEncounterAppearance appearance() const;
    // The ranged hit on a portrait of the fight, or else of the journey's
    // own regional action. std::invalid_argument "Unsupported portrait
    // damage type".
    std::optional<VornRangedPortraitHit> rangedPortrait() const;
    // The hit a monsters' round holds between announcing a strike on a
    // member and going on; also read for a detached event's round.
    static std::optional<VornRangedPortraitHit> roundPortraitHit(const VornRegionalOpportunityCandidate& round);
    // A monster's damage type (0 to 6) as a portrait damage kind.
    // std::invalid_argument "Unsupported portrait damage type".
    static std::uint32_t portraitDamageKind(std::uint32_t damageType);

    // The status texts drawn over the game screen (journey_notices.cpp);
    // pure reads. `combatNotice` is empty without a combat;
    // `consequenceNotice` fails only for an actor index beyond its map's
    // actors or a roster id of 30 or more.
    std::string notice() const;
    std::string playerNotice() const;
    std::string combatNotice() const;
    std::string consequenceNotice() const;
    // The combat cast dialog (journey_cast_dialog.cpp). std::logic_error
    // "Combat cast frame unavailable" without a combat, a current Ticket, a
    // frame or a work identity.
    void authorizeCombatCastFrame(const Ticket& ticket, std::uint64_t work,
                                  std::shared_ptr<const IndexedFrame> frame);
    bool respondCombatCast(const InputAction& action, std::uint64_t work,
                           const std::shared_ptr<const IndexedFrame>& frame,
                           const LearnedSpellNameProvider& spellNames);
    bool configureQuickFight(const Ticket& ticket, std::uint64_t setting);
    // A cast view at its outcome with nothing left to read: no message and
    // no information screen; the flow may then finish the cast itself.
    static bool castViewFinished(const VornCombatCastView& view);
    // What a player input answers to a shown cast view (the party positions
    // come from the fight's participants mask); none when the dialog does
    // not take it.
    struct CastDialogInput {
        VornCombatCastInput input = VornCombatCastInput::ScrollUp;
        std::uint32_t index = 0;

        bool operator==(const CastDialogInput&) const = default;
    };
    static std::optional<CastDialogInput> castDialogInput(const InputAction& action, const VornCombatCastView& view,
                                                          std::uint8_t participants);

    // Party and inventory edits (journey_party.cpp). Positions index the
    // active members. Outside a fight each edit is a guarded publication that
    // makes every earlier Ticket stale; during one the item edits go to the
    // combat and dismissal and exchange are refused. A refusal by the flow is
    // false, an equipment status 5 or a transfer status 8 with every other
    // field zero.
    bool journeyDismiss(const Ticket& ticket, std::uint64_t position);
    // `inventoryWork`: the generation under which the calling screen holds
    // the inventory work slot.
    bool journeyExchange(const Ticket& ticket, std::uint64_t first, std::uint64_t second,
                         std::uint64_t inventoryWork);
    VornEquipmentReport journeyEquipment(const Ticket& ticket, std::uint64_t position,
                                         VornInventoryCategory category, std::uint64_t slot,
                                         VornEquipmentOperation operation);
    VornTransferResult journeyTransfer(const Ticket& ticket, std::uint64_t from, std::uint64_t to,
                                       VornInventoryCategory category, std::uint64_t slot);
    // `expected`: the item the screen showed in the slot.
    bool journeyDiscard(const Ticket& ticket, std::uint64_t position, VornInventoryCategory category,
                        std::uint64_t slot, const VornItem& expected);
    // The admission the item edits share outside a fight, and their ending.
    bool partyEditAdmitted(const Ticket& ticket);
    void publishPartyEdit();

    // Va Dovezi and the journey settings (journey_settings.cpp). Va Dovezi
    // carries the party to the start city's arrival place and takes its gems;
    // in a fight the fight takes them and ends, and vaDoveziAfterCombat then
    // carries the party away. Failures after admission close the journey.
    bool vaDovezi(const Ticket& ticket);
    // false asks the caller to give up ("Va Dovezi combat load failed").
    bool vaDoveziAfterCombat(const Ticket& ticket);
    bool combatVaDovezi(const Ticket& ticket);
    // The transaction both journey roads share; false for a refused
    // transition, which changes nothing.
    bool publishVaDovezi(bool chargeGems);
    bool toggleAutomap(const Ticket& ticket);
    bool configureSound(const Ticket& ticket, VornSoundOptions options);
    // Writes one setting into a new guard's preimage, then live, and installs
    // the guard.
    void publishSetting(const std::function<void(VornRestoreGuard&)>& preimage, const std::function<void()>& live);
    // Makes `events` the current map's (the identity a watched store); the
    // constructors and Va Dovezi use it (journey_construction.cpp).
    void adoptEventFile(VornEventFile events);

    // Town services (flow/services/): the visits of the Smith, Guild, Bank,
    // Tavern and Temple and their day (service_visits.cpp, and
    // service_map_reload.cpp for reloadServiceMap), Smith and Guild
    // (smith_guild.cpp), Temple, Bank and Tavern (temple_bank_tavern.cpp),
    // the Inn and creation's rolls (inn_signin.cpp), Training
    // (training_visit.cpp).

    // A visit's life: opened pending, admitted into phase 14 holding work
    // slot 7, frames authorised and consumed around every shown frame, the
    // reserved day published once on departure.
    bool beginSmith(const std::function<void()>& art, std::uint8_t kind);
    // Writes the newly published Temple price revision into `templeRevision`
    // for a Temple visit.
    bool serviceSmithPreparation(std::uint64_t& templeRevision);
    void checkSmithReservation();
    void checkSmithBoundary(VornSmithBoundary code);
    void authorizeSmithFrame(std::uint64_t generation, std::shared_ptr<const IndexedFrame> frame);
    bool consumeSmithFrame(std::uint64_t generation, const std::shared_ptr<const IndexedFrame>& frame);
    void advanceSmith() noexcept;
    // Flow and world generation can grow by `steps`, the boundary's by
    // `boundarySteps`.
    bool smithCapacity(std::uint32_t steps, std::uint32_t boundarySteps) const;
    // False while the deferred day service needs another call.
    bool departSmith();
    void publishServiceAnimationRandom(const VornJourneyRandomState& before, const VornJourneyRandomState& after);
    // The two ends of every service publication: the new guard on the live
    // owners, retaining the current guard's resources, for the values to
    // stage; then, after the stores, world generation and flowGeneration +1
    // and `next` adopting the journey coordination in place of the guard.
    std::shared_ptr<VornRestoreGuard> serviceGuard() const;
    void installServiceGuard(std::shared_ptr<VornRestoreGuard> next);

    // Smith and Guild: item services and equipment as quote and
    // confirmation, spells in one step.
    void quoteSmith(std::uint64_t position, std::uint64_t slot, VornInventoryCategory category,
                    VornItemService service);
    void confirmSmith();
    void quoteSmithBuy(std::uint64_t position, VornInventoryCategory category, std::uint64_t index);
    void confirmSmithBuy();
    bool buySpell(std::uint64_t position, std::uint64_t spellSlot);

    // Temple, Bank and Tavern.
    const VornTempleSurcharges* templePrices(const VornTempleSurcharges* surcharges = nullptr,
                                             std::uint64_t revision = 0) const;
    void quoteTempleHeal(std::uint64_t position);
    // True when the confirmation ended in refusal 4 or 5.
    bool confirmTempleHeal();
    void cancelTempleHeal();
    bool serviceTempleHeal();
    // Both answer their rule's outcome (0 published; a refusal changes
    // nothing), so that the caller sees why nothing happened.
    std::uint32_t transferBank(bool withdraw, bool gems, std::uint64_t amount);
    std::uint32_t buyFood();
    // `key`: 'd' drink, 't' tip, 'D' donate, 'u' uncurse.
    std::uint8_t simpleService(std::uint64_t position, char key);

    // The Inn: Sign In, the roster while at the Inn, leaving and returning;
    // the map reload of a departure on the second half.
    bool signIn();
    bool innMembership(const Ticket& ticket, const std::vector<std::uint8_t>& order);
    bool innRecord(const Ticket& ticket, const VornCharacter& character, const VornCombatInputs& inputs,
                   const std::vector<std::uint8_t>& order);
    // The seven attributes of a new character drawn from the journey's random
    // state, its continuation published as a guarded change; empty when the
    // roll is not admitted (not at the Inn, a stale Ticket, busy, a combat,
    // boundary work, no generation headroom, no random state).
    std::optional<std::array<int, 7>> innRoll(const Ticket& ticket);
    void innLeaving();
    void innReturn();
    void reloadServiceMap();
    // The map reload both share (service_map_reload.cpp; the record is in
    // flow/services/service_map_reload.h). Prepare: the candidate, the camera
    // on the candidate's half, the flags after the load, the events when
    // `askEvents` (std::logic_error `eventsMessage` unless they are the
    // destination's) and the arrival view; std::runtime_error with the
    // world's reason when the camera's cell is refused. Stage: the new guard
    // with the candidate's state, flags and camera, the pending treasure and
    // the current guard checked. Publish: flags, world, camera and events
    // (when asked) stored, flowGeneration +1, `next` renewed as the guard.
    struct ServiceMapReload;
    ServiceMapReload prepareServiceMapReload(bool askEvents, const char* eventsMessage);
    std::shared_ptr<VornRestoreGuard> stageServiceMapReload(const ServiceMapReload& reload) const;
    void publishServiceMapReload(ServiceMapReload& reload, std::shared_ptr<VornRestoreGuard> next);

    // Training.
    bool beginTraining(const std::function<void()>& art);
    bool serviceTrainingPreparation();
    void checkTrainingBoundary(VornTrainingBoundary code);
    TrainingContinuation& authorizeTrainingFrame(std::uint64_t generation, std::shared_ptr<const IndexedFrame> frame);
    bool consumeTrainingFrame(std::uint64_t generation, const std::shared_ptr<const IndexedFrame>& frame);
    void advanceTraining() noexcept;
    void quoteTraining(std::uint64_t lane);
    void confirmTraining();
    bool serviceTrainingLevel();
    bool departTraining();

    // Exploration actions: Shoot (actions/shoot.cpp).

    // Starts a Shoot from exploration: false when refused (nothing changed),
    // true when the input was consumed (the shot, an arrival, an approach
    // pulse, or a refusal told by a sound or `actionNotice`).
    bool beginShoot();
    // The next step of the installed missile shot; false when it cannot run.
    // Any failure closes the journey and propagates.
    bool serviceShoot();
    // Copies of the lanes' roster characters and combat inputs, in lane
    // order. std::invalid_argument "Too many party lanes"; std::out_of_range
    // "Inactive party lane" and the roster's own range error.
    static VornPartyLanes<VornCharacter> activeCharacters(const VornPartyState& party,
                                                          const VornPartyLanes<std::uint8_t>& lanes);
    static VornPartyLanes<VornCombatInputs> activeInputs(const VornPartyState& party,
                                                         const VornPartyLanes<std::uint8_t>& lanes);
    // The parts of a shot: the budgeted draw with the flow's callbacks, the
    // sweep, the turn's time, and the three counters every settled target
    // raises.
    VornConsequenceDraw shootDraw(VornCombatRandom& random);
    bool shootStep();
    bool finishShoot(VornConsequenceDraw& draw);
    void raiseShootRevisions();

    // The treasure of monsters killed outside combat
    // (actions/monster_reward.cpp). Begin: false when it cannot start now;
    // std::logic_error "Stale monster delivery". Advance: one delivery step;
    // std::logic_error "Stale monster treasure phase". Acknowledge: credits
    // the purse and empties the staging once the delivery is finished;
    // std::logic_error "Stale monster receipt". Any failure after admission
    // closes the journey.
    bool beginMonsterReward();
    void advanceMonsterReward();
    void acknowledgeMonsterReward();
    // The delivery's sound callback: the flow's FM effects.
    VornRewardCue rewardCue();

    // Publishes a barrier's trap injury while the barrier's journey event
    // runs (phase 2): the trap lanes' hit points, conditions and armour pack
    // and the random continuation. Leaves phase and generations alone.
    // std::logic_error "Barrier injury authority is absent or stale".
    void publishBarrierInjury(const Ticket& ticket, const VornTypedDamageCandidate& trap,
                              const VornJourneyRandomState& random);
    // Publishes a finished barrier attempt from the barrier work's detached
    // world and guard: the world changes, the members, the camera, the
    // context and economy, and for a bash the monsters' reaction as the
    // pending regional action. Leaves phase and generations alone; every
    // refusal (std::logic_error "Barrier publication authority is absent or
    // stale", "Barrier time/food capability mismatch", "Barrier changed
    // economy without restocking time", "Barrier restocking interest
    // mismatch", "Barrier candidate changed an unowned character field",
    // "Barrier actor collection changed", "Barrier changed an unowned actor
    // field", "Barrier map resource changed at publication", "Barrier object
    // resource changed at publication") comes before any live store.
    void publishBarrier(const Ticket& ticket, VornWorld& work, const VornRestoreGuard& workGuard,
                        const VornBarrierCandidate& candidate, const VornGameplayContext& context,
                        std::uint64_t time, bool dayReset);

    // Guarded-publication helpers shared by the steps (journey_state.cpp).

    // The terrain arrival that follows a timed step (Shoot's turn, a cast's
    // casting time), begun once in `slot` from the time's members and inputs;
    // a fall is kept as the journey's `terrainArrival`. Answers false while
    // its draws are pending. std::logic_error `admissionChanged` when the
    // party's cell no longer admits the arrival. Then `arrivalStopped` says
    // whether nobody is left who can act.
    // The world's callbacks for one regional step (the walk, a rest pulse,
    // an item use's turn): a change once the boundary has moved fails with
    // std::logic_error `stale`, and only this step owns the world. Cleared
    // when the scope ends: a leftover would refuse every later change.
    class StepCallbacks {
    public:
        StepCallbacks(VornEncounterFlow& flow, std::uint64_t stepBoundary, std::uint64_t stepGeneration,
                      const char* stale);
        ~StepCallbacks();
        StepCallbacks(const StepCallbacks&) = delete;
        StepCallbacks& operator=(const StepCallbacks&) = delete;

    private:
        VornWorld& world_;
    };
    bool serviceTimedArrival(std::optional<VornTerrainArrivalCandidate>& slot, const VornConditionTimeCandidate& time,
                             VornConsequenceDraw& draw, const char* admissionChanged);

    // Both generations at most `bound`; otherwise closes the journey.
    bool headroom(std::uint64_t bound);
    // World generation +1, the phase, flow generation +1, guard re-based.
    void publishPhase(std::uint32_t phase);
    // The guard's coordination preimage follows what the flow just stored.
    void rebaseGuard();
    // std::logic_error "preparation owner preimage changed" (marking the
    // guard broken) unless the guard is current.
    void checkGuard() const;
    // Every one of the guard's five resource slots is live.
    bool guardResourcesLive() const;
    // Some projectile appearance is still animating.
    bool projectileInFlight() const;
    // journeyMode, not busy, no combat, and the flow's own Ticket current.
    bool journeyAdmits() const;
    std::uint32_t journeyPhase() const;
    // The presentation clock now in nanoseconds: the fine clock when there
    // is one. std::overflow_error "Presentation clock exhausted" when the
    // millisecond clock no longer fits (journey_boundaries.cpp).
    std::uint64_t presentationFineTime() const;
    // Holds work slot 2 for a journey event or terrain transition and
    // publishes phase 2 (journey_boundaries.cpp).
    void holdJourneyEventWork();

    // Rest (actions/rest.cpp): begun by the Rest command or after a Super
    // Shelter, advanced by `idle` and answered by the player. The providers
    // give the dream picture and the two dream samples' lengths (ns).
    bool beginRest(const std::function<IndexedFrame()>& dreamImage,
                   const std::function<std::array<std::uint64_t, 2>()>& sampleDurations, bool shelter);
    bool serviceRest();
    bool respondRest(const InputAction& action);
    // World and flow generation +1, the frame and its presentation owed.
    void restPublication();
    // The parts of serviceRest: a sleeping pulse, the long sleep, one dream step (true when the
    // dream ended and waking follows), waking.
    VornConsequenceDraw restDraw();
    void serviceRestPulse(std::uint64_t now);
    void serviceRestSleep();
    bool serviceRestDream();
    void serviceRestWaking();

    // Casting (actions/casting.cpp: opening, frames, confirmation, target
    // answers, cancelling, cast shots; actions/casting_effects.cpp: the
    // effect and the casting time). Opened by the exploration input, answered
    // through frames the casting screen showed, ended by `idle` once the
    // effect is published. Any failure after admission closes the journey.
    bool beginCasting(const Ticket& ticket);
    // std::logic_error "Casting frame authority unavailable".
    void authorizeCastingFrame(const Ticket& ticket, std::uint64_t generation,
                               std::shared_ptr<const IndexedFrame> frame);
    bool castingFrameCurrent(std::uint64_t generation, const std::shared_ptr<const IndexedFrame>& frame) const;
    // `member` a position in the active order, `slot` 0..38, `choice` the
    // travel dialog's answer (0 when none): Beacon 1 set / 2 return, Town
    // Portal the town 1..5, the stepping spell its distance 1..9.
    bool confirmCasting(const Ticket& ticket, std::uint64_t member, std::uint64_t slot, std::uint64_t generation,
                        const std::shared_ptr<const IndexedFrame>& frame, std::uint32_t choice);
    // An empty target cancels the prompt and refunds the costs.
    bool respondCastingTarget(const Ticket& ticket, std::optional<std::uint64_t> target, std::uint64_t generation,
                              const std::shared_ptr<const IndexedFrame>& frame);
    bool cancelCasting(const Ticket& ticket, std::uint64_t generation, const std::shared_ptr<const IndexedFrame>& frame);
    // The spell the member at `lane` of the cast's lanes last chose (slot
    // 0..38, a spell it knows), kept before the costs are spent.
    bool rememberSpell(const Ticket& ticket, std::uint64_t lane, std::uint32_t slot);
    // A spell shot of `caster` (roster identity) over the current active
    // order; also used by the item use. std::invalid_argument "Too many party
    // lanes".
    std::unique_ptr<VornShootCandidate> prepareSpellProjectile(VornLearnedSpell spell, std::uint8_t caster,
                                                               std::uint32_t minutes);
    // The effect of a member, element or item spell (after the target
    // answer), of a spell without a target or a travel spell, and the
    // casting time that ends the cast (idle's step 5).
    bool publishCastingTarget();
    bool publishAwaken(const Ticket& ticket);
    bool serviceCasting();
    // A cast that idle's step 5 steps: costs spent, the effect published, the
    // target answered or the item answer given but not yet rolled out; no
    // rest, no information screen, not a shelter.
    bool castingReady() const;
    bool castingItemRolling() const;
    // The casting draw over the cast's random source (64 draws a call).
    VornConsequenceDraw castingDraw();
    // The casting time at the camera: 10 minutes outdoors, 1 indoors.
    std::uint32_t castingMinutes() const;
    // The end of every casting publication: world generation and
    // flowGeneration +1, then a guard over the stored state (a new one, or
    // `staged` when a travel's detached world was staged into it) installed.
    void installCastingGuard(std::shared_ptr<VornRestoreGuard> staged);
    // Every effect into its live character; a revived member up to roster
    // identity 29 has its portrait feedback cleared first.
    void applySpellEffects(const std::vector<VornSpellEffect>& effects);
    // The map change a travel result asks for: a detached world at the
    // destination, its events and the flags after the entry; empty when only
    // the camera moves (actions/spell_map.cpp). std::logic_error "Travel
    // Events identity changed", "Pending side requires a detached world",
    // "preparation owner preimage changed", "Stale combat map preparation".
    struct SpellMapWork;
    SpellMapWork prepareSpellMap(const VornSpellTravel& travel);
    // The spell road of Shoot (actions/spell_shot.cpp): a spell shot's
    // owner holds the boundary alone (the cast's work 5, or a settled item
    // use's work 4); the targets laid out by distance once the shared roll is
    // ready (a value: what the step answers; none: the sweep goes on); the
    // damage candidate on one target; and the end, where Moon Ray heals the
    // party member by member and the shot hands the journey back to the cast
    // (phase 11) or the item use (phase 10). std::out_of_range for a target
    // farther than three rows or a fourth in one row.
    bool spellShotOwnsBoundary() const;
    std::optional<bool> layoutSpellTargets(VornConsequenceDraw& draw, const std::vector<VornActor>& actors);
    VornSpellDamageCandidate spellShotCandidate(const VornActor& target, std::uint8_t shooter) const;
    bool finishSpellShot(VornConsequenceDraw& draw);

    // Item use, spell items and travel (actions/item_use.cpp,
    // actions/spell_items.cpp, actions/travel_spells.cpp; the records in
    // journey/item_use_continuation.h and actions/spell_item_stage.h).

    // The player's choice of an item to use, as the item options saw it.
    struct ItemUseSelection {
        std::uint64_t id = 0;  // the use's key is id + 1
        std::array<std::uint8_t, 6> order{};  // the active order's roster ids
        std::uint64_t orderCount = 0;
        std::uint64_t lane = 0;  // the user's position in `order`
        std::uint64_t slot = 0;  // in the user's miscellaneous pack
        std::uint8_t member = 0;  // the user's roster id
        std::uint8_t category = 3;
        VornItem item;

        bool operator==(const ItemUseSelection&) const = default;
    };

    // An item use: begun with one charge spent (phase 10, work slot 4 held),
    // answered with a target or element, settled, then the region answers the
    // spent turn in `serviceItemUse`. Refusals change nothing; a failure after
    // the first guard check closes the journey and propagates.
    std::optional<std::uint64_t> beginItemUse(const Ticket& ticket, const ItemUseSelection& selection,
                                              std::uint64_t inventoryWork, std::uint64_t selectionWork,
                                              std::uint32_t travelChoice);
    bool itemUseReady() const;
    bool itemUseNeedsTarget() const;
    bool itemUseNeedsElement() const;
    bool authorizeItemUseTarget(const Ticket& ticket, std::uint64_t identity, std::uint64_t key,
                                std::uint64_t frameGeneration, std::shared_ptr<const IndexedFrame> frame);
    bool finishItemUse(const Ticket& ticket, std::uint64_t identity, std::uint64_t key,
                       std::optional<std::uint64_t> target, std::uint64_t frameGeneration,
                       const std::shared_ptr<const IndexedFrame>& frame);
    bool abandonItemUse(const Ticket& ticket, std::uint64_t identity, std::uint64_t key);
    bool settleItemUse(const Ticket& ticket, std::uint64_t identity, std::uint64_t key,
                       std::optional<std::uint64_t> target);
    bool serviceItemUse();
    // The parts of the item use: the budgeted draw over the use's random
    // source, the regional candidate of the spent turn, the effect of a
    // spell and of an antidote.
    VornConsequenceDraw itemUseDraw(VornCombatRandom& random);
    void fillItemUseTurn(VornRegionalActionCandidate& turn, const VornCamera& at, VornWorld* detached);
    bool settleItemSpell(std::optional<std::uint64_t> target);
    void settleAntidote(std::optional<std::uint64_t> target);
    bool publishItemUseSettled();

    // The item step of the spells on a member's item (19, 39, 57), for a
    // cast and for an item use, and the items used in a fight.
    bool respondSpellItem(const Ticket& ticket, std::optional<VornSpellItemSelection> selection,
                          std::uint64_t frameGeneration, const std::shared_ptr<const IndexedFrame>& frame);
    bool serviceSpellItem();
    bool prepareCombatItem(const ItemUseSelection& selection, std::uint32_t choice);
    bool useCombatItem(const Ticket& ticket, const ItemUseSelection& selection, std::uint32_t choice);

    // Travel (actions/travel_spells.cpp). Gives a caster without a Beacon the default of the camera's side, under
    // a new guard and without moving a generation; false when the rule
    // refuses.
    bool initializeBeacon(std::uint8_t caster);
    static void writeBeacon(VornCharacter& character, const VornSpellTravel::Beacon& beacon);
    // Runs a read of the travel dialog or of a combat item under the
    // journey's (or the fight's) admission.
    void itemTravelRead(const std::function<void()>& read);

    // Borrowed owners (never owned or freed).
    VornProgramState& programState;
    VornWorld& world;
    VornPartyState& party;
    VornCamera& camera;
    VornGameFlags& gameFlags;
    const Clock& presentationClock;  // milliseconds
    const Clock* fineClock = nullptr;  // nanoseconds; used instead when present

    // Coordination.
    bool journeyMode = false;
    bool busy = false;
    mutable bool failed = false;  // only ever goes from clear to set
    std::uint64_t flowGeneration = 0;
    std::shared_ptr<VornRestoreGuard> guard;
    // From the journey's start (a new game's or a loaded save's) until the
    // session commits its initial play time, once.
    bool initialPublicationPending = false;
    std::shared_ptr<VornJourneyCapture> journeyCapture;
    VornCombatBoundary boundary;
    std::unique_ptr<VornCombat> combat;
    VornEncounterState encounterState;
    VornEncounterResult encounterResult;
    std::uint32_t keptPhase = kIdlePhase;
    std::uint64_t eventWorkGeneration = 0;

    // Time and scheduling (presentation times).
    std::uint64_t lastFineTime = 0;  // ns, never decreases; the time stamp of every sound
    std::uint64_t presentationTime = 0;
    std::uint64_t animationDeadline = 0;
    std::optional<std::uint64_t> approachDeadline;
    std::optional<std::uint64_t> lastPulseFrame;
    std::uint8_t animationCounter = 0;  // 0..7 idle, 8..10 attack frames, 11 hit sequence
    std::uint8_t animationStep = 0;

    // Journey bookkeeping.
    bool framePrepared = false;
    bool manualStepResult = false;  // a new day began without rest; saves wait for its notice
    bool manualStepSettled = false;
    // The approach steps an objective raised in contact set aside when it
    // began, and the cell it began on (the facing may change and does not
    // count); its end gives them back to the fight only if contact remains
    // there.
    std::uint32_t contactSteps = 0;
    std::optional<VornCamera> contactAddress;
    bool objectivePending = false;
    std::uint32_t objectiveCode = 0;
    VornMutableOptional<VornCamera> objectiveAddress;  // where the objective was raised (valid when set)
    bool transitionPending = false;
    bool transitionHeld = false;
    bool attachHeld = false;
    std::optional<VornTerrainArrival> terrainArrival;
    bool arrivalStopped = false;
    bool rewardActive = false;
    bool noticeHeld = false;
    std::string actionNotice;
    std::string combatMessage;
    bool settlementPending = false;
    bool settlementHold = false;
    std::optional<std::uint32_t> pendingFmEffect;

    // Continuations and candidates.
    std::unique_ptr<RestContinuation> rest;
    std::unique_ptr<SmithContinuation> smith;
    std::unique_ptr<SmithContinuation> pendingSmith;
    std::unique_ptr<TrainingContinuation> training;
    std::unique_ptr<TrainingContinuation> pendingTraining;
    std::unique_ptr<VornRegionalActionCandidate> regionalAction;
    // A Shoot waiting for the journey to settle; the exploration flow starts
    // it (`beginShoot`) once nothing holds the journey and drops it when a
    // fight ends in defeat or nobody is left who can act.
    bool shotQueued = false;
    std::unique_ptr<ItemUseContinuation> itemUse;
    std::unique_ptr<CastingContinuation> casting;
    std::unique_ptr<VornShootCandidate> shoot;
    std::vector<VornProjectileAppearance> projectiles;  // `visible` is the in-flight mark
    VornCombatResult presentedResult;
    VornCombatResult impactResult;
    VornCombatResult retiredResult;
    VornEventFile eventFile;                 // the current map's events
    VornEventFile* currentEvents = &eventFile;
    EventFileProvider eventFileProvider;     // per map
    LearnedSpellNameProvider learnedSpellNameProvider;
    std::vector<VornMonsterRecord> monsterRecords;
    std::function<void(VornSmithBoundary)> serviceBoundaryObserver;
    std::function<void(VornTrainingBoundary)> trainingBoundaryObserver;

    // Members of the further steps.
    bool frameRetryPending = false;
    // Why the last journey frame preparation was refused: the failure its
    // composition raised, or the state that kept it from starting; empty
    // after a prepared frame. The player only sees that the frame could not
    // be made; the cause is for the log.
    std::string frameFailure;
    // The failure itself when it was a fault of the game folder (its files
    // could not be read, or were no longer the admitted ones): the journey
    // then stays open and unchanged, so that the frame can be made again
    // once the files are back.
    std::exception_ptr frameFault;
    std::optional<std::uint64_t> regionalActionDeadline;  // ns, against lastFineTime
    bool frontActorEngaged = false;
    bool detachedEventMark = false;
    bool vaDoveziPending = false;
    std::optional<std::uint64_t> disengagedRevision;
    std::optional<VornCombat::Ticket> resumedCombatTicket;
    bool eventCellCombat = false;
    bool unheldArrival = false;
    std::uint64_t itemUseCounter = 0;
    std::optional<VornAntidoteUse> antidoteOutcome;
    std::uint64_t castingIdentity = 0;
    std::uint64_t projectileDeadline = 0;  // ms; 0 = not armed
    std::shared_ptr<const VornRegionalObservation> rangedObservation;
    VornTreasureDelivery delivery;
    std::uint64_t rewardRevision = 0;
    std::uint64_t rewardWork = 0;
    bool combatScheduled = false;
    bool combatStale = false;
    std::uint32_t attackTarget = 0;
    bool singleTarget = false;
    bool castProjectileDue = false;
    std::uint64_t castProjectileTime = 0;
    VornEncounterResult journeyEventResult;
    std::uint32_t stepsAtAction = 0;
    std::optional<std::uint64_t> lastAttackStep;
    std::optional<std::uint64_t> lastObservedStep;
    std::optional<VornProjectileAppearance> castProjectile;  // engaged while a cast's projectile shows
    std::optional<VornMonsterIdentity> appearanceActor;
    bool appearancePending = false;
    std::optional<Ticket> castTicket;
    std::shared_ptr<const IndexedFrame> castFrame;
    std::uint64_t castWork = 0;

    // Detached regional events (../detached_events.cpp): the event-move
    // and contact flags a detached event publishes, the exploration-event
    // kind (2 lets an automatic event run without its trigger bit), and the
    // arrival byte a detached wait publishes.
    std::uint8_t eventMoveFlag = 0;
    std::uint8_t contactFlag = 0;
    std::uint32_t explorationEventKind = 0;
    std::uint8_t arrivalByte = 0;

    // Where every sound goes: the program's audio engine unless a test
    // records them instead.
    VornJourneySoundSink soundSink;
};

}  // namespace kestrin
