// The fight between the active party and the monsters on its cell: a
// resumable state machine that the encounter flow drives one step at a time
// with tickets, and the boundary through which the flows and the combat tell
// each other which asynchronous work is in flight. Every step proves that the
// world, party, camera and flags still equal the combat's own copies, works on
// copies, and only then publishes; a failed step records a failure phase
// instead of leaving half-applied state. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "input/input_action.h"
#include "model/item.h"
#include "model/sound_options.h"
#include "model/spell_rules.h"
#include "model/world_identity.h"
#include "rules/actor_approach.h"
#include "rules/combat_cast.h"
#include "rules/combat_random.h"
#include "rules/combat_result.h"
#include "rules/monster_catalog.h"
#include "rules/regional_actor.h"

namespace kestrin {

class VornGameFlags;
class VornPartyState;
class VornRestoreGuard;
class VornWorld;
struct VornEventFile;

// Asynchronous work that the flows and the combat coordinate; one holder per
// slot at a time.
class VornCombatBoundary {
public:
    enum class Work : std::uint32_t {
        InventoryScreen = 0,
        InventorySelection = 1,
        JourneyEvent = 2,  // a journey event or a terrain transition
        TreasureDelivery = 3,
        ItemUse = 4,
        Casting = 5,
        Reserved = 6,  // never taken, never freed
        TownService = 7,
    };
    static constexpr std::size_t kSlots = 8;

    // Advances the generation, stores it in the slot (overwriting) and
    // returns it. std::invalid_argument "invalid boundary work";
    // std::overflow_error "combat generation exhausted".
    std::uint64_t hold(Work work);
    // Frees the slot when it holds exactly this nonzero generation, advancing
    // the generation; work 6 is never freed.
    void release(Work work, std::uint64_t generation);
    // The generation holds the slot and every other slot is free.
    bool only(Work work, std::uint64_t generation) const;
    bool quiet() const;
    // Slots 1 to 7 are free (the inventory screen may be open).
    bool preparationReady() const;

    VornWorld* world = nullptr;
    VornPartyState* party = nullptr;
    VornCamera* camera = nullptr;
    std::uint64_t generation = 0;
    std::array<std::uint64_t, kSlots> slots{};
};

// A party member's command.
enum class VornCombatCommand : std::uint32_t {
    Attack = 0,
    Block = 1,
    Run = 2,
    Pass = 3,  // the turn is used up by a cast that cannot be made
};

// The kind recorded in a failure result.
enum class VornCombatFailure : std::uint32_t {
    None = 0,
    StateChanged = 1,
    PreparationFailed = 2,
    TimeBoundary = 3,  // ends in phase 11
    Presentation = 4,
    NumericLimit = 5,
};

class VornCombat {
public:
    struct Impl;

    // Integrity failures of guarded work; carries only its message.
    class IntegrityError : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // The snapshot a flow keeps between steps; any published step, boundary
    // change or world revision makes it stale.
    struct Ticket {
        VornCombat* owner = nullptr;
        std::uint64_t worldIncarnation = 0;
        std::uint64_t combatRevision = 0;
        std::uint64_t worldRevision = 0;
        std::uint64_t boundaryGeneration = 0;
        std::uint32_t phase = 12;
        std::uint32_t pending = 0;

        bool operator==(const Ticket&) const = default;
    };

    // A contact slot: the monster's identity and its index in the camera
    // map's actor collection.
    struct Contact {
        VornMonsterIdentity identity;
        std::uint64_t index = 0;

        bool operator==(const Contact&) const = default;
    };

    struct PortraitSnapshot {
        std::uint8_t image = 0;
        std::uint8_t flag = 0;    // the shooter's damage type
        std::uint8_t member = 0;  // the struck member's roster identity
    };

    using EffectCallback = std::function<void(std::uint32_t)>;
    using SoundCallback = std::function<void()>;
    using QueryCallback = std::function<std::uint32_t()>;

    // Attaches a fight to the journey: the world's journey must be in phase 4
    // with monsters engaged by the approach. std::invalid_argument "Journey
    // attachment requires current coordination", "Journey attachment requires
    // genuine engagement", "Combat actors are absent", "Too many party lanes";
    // the melee validation's and the random source's errors pass through.
    VornCombat(VornWorld& world, VornPartyState& party, VornCamera& camera, VornCombatBoundary& boundary,
               VornGameFlags& flags, const VornEncounterState& approach, const std::vector<VornMonsterRecord>& records,
               const VornEventFile& events);
    // Closes the journey phase (12) when the world still names this combat.
    ~VornCombat();
    VornCombat(const VornCombat&) = delete;
    VornCombat& operator=(const VornCombat&) = delete;

    Ticket ticket() const;
    // Currency without the exactness check.
    bool ticketCurrent(const Ticket& ticket) const;
    // Currency and exactness; an inexact state under a current ticket fails
    // the combat with kind 1.
    bool current(const Ticket& ticket);
    VornCombatResult fail(const Ticket& ticket, VornCombatFailure kind);
    void invalidate();
    VornCombatResult result() const;
    bool boundTo(const VornWorld& world, const VornPartyState& party, const VornCamera& camera,
                 const VornCombatBoundary& boundary) const;
    const VornEncounterState& approachState() const;

    std::uint32_t phase() const;
    std::uint32_t pending() const;
    std::int32_t participant() const;
    std::uint8_t participants() const;
    std::uint32_t exitCause() const;
    std::uint32_t movementCountdown() const;
    bool stepped() const;
    std::uint32_t& countdownForScheduling();
    std::array<std::optional<Contact>, 3> contacts() const;
    std::optional<VornMonsterIdentity> selectedTarget() const;
    VornCombatRandom random() const;

    // Presentation snapshots; empty unless the step shows one.
    std::optional<PortraitSnapshot> rangedPortrait() const;
    std::optional<VornActor> attackImpactSnapshot() const;
    std::optional<VornActor> castImpactSnapshot() const;

    // std::invalid_argument "cannot replace an in-flight probe" while busy.
    void setProbe(std::function<void()> probe);
    // Play an effect, play the weapon sound, select the weapon sound, hand an
    // effect to the flow, play the miss sound, query the weapon sound.
    void fmEffects(EffectCallback play, SoundCallback weapon, EffectCallback selectWeapon, EffectCallback handOver,
                   SoundCallback miss, QueryCallback weaponQuery);
    void retainResources(VornRestoreGuard& guard) const;
    // Takes over a flow guard's resources before the fight begins.
    // std::invalid_argument "Stale combat resource handoff".
    void inheritResources(const Ticket& ticket, const VornRestoreGuard& guard);
    // Runs flow code against the combat's guarded resources.
    void guardCallback(const Ticket& ticket, const std::function<void()>& callback);
    void preparePresentation(const Ticket& ticket, const std::function<void()>& prepare);

    // Commands and the step driver.
    VornCombatResult beginCombat(const Ticket& ticket);
    VornCombatResult command(const Ticket& ticket, VornCombatCommand command);
    VornCombatResult rotate(const Ticket& ticket, NavigationAction action);
    bool changeInventory(const Ticket& ticket, const std::function<bool(VornPartyState&)>& change);
    VornCombatResult configureQuickFight(const Ticket& ticket, std::uint64_t lane);
    VornCombatResult configureSound(const Ticket& ticket, const VornSoundOptions& options);
    VornCombatResult toggleAutomap(const Ticket& ticket);
    VornCombatResult service(const Ticket& ticket);
    VornCombatResult servicePresented(const Ticket& ticket, std::uint64_t time);

    // Casting. A response is spent by the first call that accepts its ticket.
    struct CastResponse {
        Ticket ticket;
        bool consumed = false;
    };
    using SpellNames = std::function<VornLearnedSpellNames()>;

    // Opens the cast dialogue for the acting member (quick: a Quick Fight
    // cast, confirmed by the caller at once).
    VornCombatResult beginCast(CastResponse& response, const SpellNames& names, bool quick);
    VornCombatResult beginCast(CastResponse& response, const SpellNames& names);
    // A cast from the power of the item in the acting member's miscellaneous
    // pack at `slot`, confirmed at once; `travel`, `world`, `events` and
    // `flags` are what an item's Town Portal leads to.
    VornCombatResult beginItemCast(CastResponse& response, std::uint64_t slot, const VornItem& item,
                                   const VornSpellTravel& travel, std::unique_ptr<VornWorld> world,
                                   VornEventFile events, const VornGameFlags& flags);
    VornCombatResult respondCast(CastResponse& response, VornCombatCastInput input, std::uint32_t argument,
                                 const SpellNames& names);
    bool consumeCast(CastResponse& response);
    std::optional<VornCombatCastView> cast() const;
    // Gives a paid spell its effect; run by the dialogue and the cast service.
    VornCombatResult settleCast(const Ticket& ticket, std::optional<std::uint32_t> target);
    VornCombatResult finishCast(const Ticket& ticket);
    // One step of a damage spell's flight, run when the previous step's
    // frame was shown (`castPresented`) and two timer ticks have passed.
    VornCombatResult serviceCast(const Ticket& ticket, std::uint64_t now);
    // std::invalid_argument "Cast cosmetic clock exhausted".
    void castPresented(const Ticket& ticket, std::uint64_t time);
    // The emergency escape: every gem of the party for leaving the fight.
    VornCombatResult vaDovezi(const Ticket& ticket);

    // Round consequences, movement and retirement.
    bool prepareAttackDraw(const Ticket& ticket, std::uint64_t now);
    VornCombatResult selectTarget(const Ticket& ticket, std::uint32_t slot);
    void attackPresented(const Ticket& ticket, std::uint64_t now);
    void rangedPresented(const Ticket& ticket, bool shown);
    VornCombatResult drawBeat(const Ticket& ticket, std::uint64_t now);
    bool runAvailable();
    void retireJourney(const Ticket& ticket, VornEncounterState& state);
    void retireDisengagedJourney(const Ticket& ticket, VornEncounterState& state);

    // The round engine and the disengagement, run by `service`.
    VornCombatResult serviceConsequences(const Ticket& ticket);
    VornCombatResult finishDisengagement(const Ticket& ticket);

    Impl& impl() { return *impl_; }
    const Impl& impl() const { return *impl_; }

private:
    void acceptCastRow(const Ticket& ticket, std::uint64_t slot, const SpellNames& names);
    VornCombatResult payCast(const Ticket& ticket, const SpellNames& names);
    VornCombatResult respondItemChoice(const Ticket& ticket, VornCombatCastInput input, std::uint32_t argument);

    std::unique_ptr<Impl> impl_;
};

}  // namespace kestrin
