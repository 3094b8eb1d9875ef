// The private state of a fight (`VornCombat::Impl`) shared by the files that
// implement its steps: the borrowed owners, the preimage the exactness check
// compares, the per-combat copies, the turn, machine and guard state, the
// step in progress (`Consequences`) and the cast in progress (`Casting`).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "events/event_script.h"
#include "model/character.h"
#include "model/party_state.h"
#include "model/restore_guard.h"
#include "model/world.h"
#include "rules/combat.h"
#include "rules/condition_time.h"
#include "rules/enemy_attack.h"
#include "rules/fight_candidates.h"
#include "rules/journey_validation.h"
#include "rules/monster_drop.h"
#include "rules/physical_attack.h"
#include "rules/regional_opportunity.h"
#include "rules/scripted_rules.h"
#include "rules/spell_damage.h"

namespace kestrin {

struct VornCombat::Impl {
    static constexpr std::uint32_t kLanes = 6;
    static constexpr std::uint32_t kPositions = 9;
    static constexpr std::int32_t kFirstContact = 6;

    // Phases and pending codes.
    enum Phase : std::uint32_t {
        Built = 0,
        MemberTurn = 1,
        CastPhase = 2,
        Commanding = 3,
        MonsterTurn = 4,
        AutomaticStep = 5,
        Disengaging = 6,
        Disengaged = 7,
        EndDue = 8,
        Ended = 9,
        Defeated = 10,
        Stopped = 11,
        Failed = 12,
    };
    enum Pending : std::uint32_t {
        None = 0,
        Command = 1,
        Attack = 2,
        NextRound = 3,
        End = 4,
        Disengagement = 5,
        CastSettlement = 6,
        Movement = 7,
    };

    // The party as the combat last published it, with the world's staging.
    struct PartyPreimage : VornRestoreGuard::PartyPreimage {
        PartyPreimage(const VornPartyState& party, const VornTreasureStagingState& staging);
        bool matches(const VornPartyState& party, const VornTreasureStagingState& staging) const;

        VornTreasureStaging staging;
        std::uint64_t stagingRevision = 0;
    };

    // The step being drawn (round start, end, monster attack, a member's
    // Attack or Run, movement).
    struct Consequences {
        explicit Consequences(const VornCombatRandom& source) : random(source) {}
        Consequences(Consequences&&) = default;
        Consequences& operator=(Consequences&&) = default;

        VornCombatRandom random;
        std::optional<VornRunCandidate> run;
        std::optional<VornPhysicalPlayerCandidate> physical;
        std::optional<VornEnemyAttackCandidate> enemyAttack;
        std::optional<VornRegionalOpportunityCandidate> opportunity;
        std::optional<VornConditionTimeCandidate> conditionTime;
        std::optional<VornMonsterDropCandidate> drop;
        VornCombatResult pendingResult;
        bool mainDone = false;
        bool dropEffectEmitted = false;
        bool beatArmed = false;
        bool beatPresented = false;
        std::uint64_t beatHoldUntil = 0;
        std::optional<VornActor> attackedActor;
        std::optional<VornJourneyLethal> lethal;
    };

    // The cast in progress, as far as the combat's own steps read it; the
    // casting steps fill in the rest.
    struct Casting {
        static constexpr std::uint32_t kTargets = 12;  // also the index of "no target left"
        static constexpr std::uint32_t kNoWall = 4;

        // What the payment pinned; every cast step proves it unchanged.
        struct Reservation {
            std::uint32_t lane = 0;
            std::uint32_t roster = 0;
            std::uint32_t slot = 0;
            std::uint32_t spell = 0;
            std::int32_t spCost = 0;
            std::int32_t gemCost = 0;
            std::uint32_t gemsBefore = 0;  // u32: a party may hold more than 2^31 gems
            std::int32_t spBefore = 0;
            std::uint8_t participants = 0;
            std::array<bool, 15> turnMarks{};  // acted of the nine positions, then blocking of the six lanes
        };

        std::uint32_t stage = 0;
        bool paid = false;
        Ticket ticket;  // under which the cast was paid; kept current by adopt
        VornCombatResult result;
        std::uint64_t lease = 0;  // the generation held in boundary slot 5
        std::optional<VornActor> targetActor;  // the reservation's target
        std::unique_ptr<VornRestoreGuard> guard;

        std::optional<VornItem> item;  // a cast from an item's power
        Reservation reservation;
        VornCombatCastResult castResult;
        std::optional<std::uint32_t> settlementTarget;
        std::uint32_t returnPhase = Failed;
        std::uint32_t returnPending = None;
        std::int32_t returnParticipant = -1;

        // The damage spell's service: the shared roll and the targets, the
        // projectile's flight along the line of fire, the hit on the current
        // target and the pacing of the shown frames.
        std::optional<VornCombatRandom> random;
        std::optional<VornSpellDamagePreparation> preparation;
        bool prepared = false;
        std::array<std::optional<Contact>, kTargets> targets{};
        std::uint32_t targetIndex = 0;
        std::optional<VornMonsterIdentity> currentTarget;
        std::uint32_t projectile = 0;
        std::uint32_t stepCounter = 0;
        std::uint32_t flightStep = 0;
        std::uint32_t flightDistance = 0;
        std::uint32_t rayRows = 0;
        std::uint32_t wallRow = kNoWall;
        std::optional<VornSpellDamageCandidate> candidate;
        bool damageServiced = false;
        bool statusPublished = false;
        std::optional<VornMonsterDropCandidate> drop;
        bool dropSoundEmitted = false;
        std::optional<VornJourneyRandomState> continuation;
        VornPartyVolley volley;
        bool volleyHit = false;
        std::uint32_t landedDistance = 0;
        std::uint64_t cosmeticDeadline = 0;
        bool deadlineSet = false;
    };

    Impl(VornCombat& owner, VornWorld& world, VornPartyState& party, VornCamera& camera, VornCombatBoundary& boundary,
         VornGameFlags& flags, const VornEncounterState& approach, const std::vector<VornMonsterRecord>& records,
         const VornEventFile& events, const VornCombatRandom& random);

    // Results (combat_result.cpp).
    VornCombatResult observation(VornCombatStatus status) const;
    VornCombatResult adopt(VornCombatResult result, VornCombatStatus status);

    // State, tickets and publication (combat.cpp).
    bool resourcesPresent() const;
    bool firstResourceAbsent() const;
    bool exact() const;
    void capacity() const;
    void published();
    std::uint64_t revision() const;
    void publishStaging(const VornTreasureStaging& staging);
    std::vector<VornActor>& activeActors();
    bool indoor() const;
    VornActorView classify(const std::vector<VornActor>& actors, const VornCamera& at);
    const VornCharacter& character(std::size_t lane) const;
    VornPartyLanes<VornCharacter> characters() const;
    std::uint8_t laneMask() const;
    Ticket liveTicket() const;
    // The treasure staging the world publishes into.
    VornTreasureStagingState& staging() const { return *world->activeStaging; }

    // Turn order (combat_turns.cpp).
    void reconcile();
    void computeSpeeds();
    void refreshSpeeds() { computeSpeeds(); }
    void sortOrder();
    void selectNext();
    bool defeated() const;
    bool continuingParticipants() const;
    bool inFight(std::size_t lane) const;
    std::int32_t contactSpeed(std::size_t slot) const;

    // Guards (combat_guards.cpp).
    void resourcesFor(const Ticket& ticket);
    void clearResourceCheck();
    void probeFor(const Ticket& ticket);
    void checkCast(const Ticket& ticket);
    void checkCastReservation(const Ticket& ticket, const Casting::Reservation& reservation, bool paid);
    // A guard on the live owners holding the cast guard's resources: every
    // cast step prepares its stores in one.
    std::unique_ptr<VornRestoreGuard> prepareCastGuard() const;
    // A monster a spell may still strike: its record present, alive, on the
    // map and in a status the spell rules accept.
    static bool castTargetLive(const VornActor& actor);
    // The acted marks of the nine order positions, then the lanes' blocking.
    std::array<bool, 15> turnMarks() const;
    // The caster has acted: the turn order moves on and the cast keeps the
    // phase, pending code and participant to return to; the combat stays in
    // the cast phase with the caster as participant.
    void storeCastReturn();
    // A new guard on the live owners holding the combat guard's resources.
    std::unique_ptr<VornRestoreGuard> successorGuard() const;

    // Retirement and character publication (combat_retirement.cpp).
    void publishCharacters(const VornPartyLanes<VornCharacter>& updated);
    void prepareScriptedDeath(VornRestoreGuard& target, const VornScriptedDeath& death) const;
    void publishScriptedDeath(const VornScriptedDeath& death);

    // Movement and running (combat_movement.cpp).
    Consequences prepareMovement(const Ticket& ticket, const VornCamera& at, VornCombatOperation operation);
    // Throws when the combat's monsters no longer fit their map; run by every
    // resource admission.
    void terrainAdmission();
    // After a step settled: phase 6 (or 12) when the members left in the
    // fight can no longer fight while a monster is in contact.
    bool disengagementDue();
    std::uint32_t runThreshold(const VornMap& map) const;
    // A party state as the live one, with the combat's roster combat inputs,
    // under fresh owner identities: the trial that changes are validated on.
    VornPartyState trialParty() const;
    // Classifies `list` around `at` and sets the sighted flag of every actor
    // the classification sees.
    VornActorView classifySighted(std::vector<VornActor>& list, const VornCamera& at);

    // Round consequences (combat_rounds.cpp): the monsters out of contact as
    // a round step sees them from `at`, marked as running inside combat.
    VornRegionalOpportunityCandidate opportunityAt(const VornCamera& at);

    // Borrowed owners.
    VornCombat* owner;
    VornPartyLanes<std::uint8_t> lanes;
    VornWorld* world;
    VornPartyState* party;
    VornCamera* camera;
    VornCombatBoundary* boundary;
    VornGameFlags* flags;

    // The preimage.
    PartyPreimage preimage;
    VornCamera cameraCopy;
    std::array<bool, 512> flagsCopy{};
    std::optional<VornJourneyRandomState> randomCopy;
    std::uint32_t eventSeedCopy = 0;
    const VornEncounterFlow* owningFlowCopy = nullptr;
    std::uint64_t worldGenerationCopy = 0;
    std::set<VornMonsterIdentity> killedMonsters;
    std::set<VornObjectIdentity> disabledObjects;
    std::set<VornEventIdentity> disabledEvents;
    std::vector<VornActor> actors;  // the camera map's
    std::map<VornMapIdentity, std::vector<VornActor>> otherActors;

    // Per-combat copies.
    VornPartyLanes<VornCombatInputs> laneInputs;
    VornGameplayContext context;
    std::vector<VornMonsterRecord> records;
    VornEventFile events;
    VornEncounterState approach;
    VornCombatRandom random;

    // Turn state.
    std::array<std::optional<Contact>, 3> contacts{};
    std::optional<Contact> selectedTarget;
    std::array<std::int32_t, kLanes> speeds{};
    std::array<std::int32_t, kPositions> order{0, 1, 2, 3, 4, 5, 6, 7, 8};
    std::array<bool, kPositions> acted{};
    std::array<bool, kLanes> blocking{};
    std::int32_t participant = -1;
    std::uint8_t participants = 0;
    std::uint32_t exitCause = 0;
    std::uint32_t movementCountdown = 0;
    bool roundMovementOwed = false;
    bool roundMinuteOwed = false;
    bool stepped = false;

    // Machine state.
    std::uint32_t phase = Built;
    std::uint32_t pending = None;
    std::uint64_t combatRevision = 1;
    bool busy = false;

    // Round, movement and retirement marks.
    bool presentedAttacks = false;
    bool serviceArmed = false;
    bool endPublished = false;
    bool lethalPublished = false;
    bool relocationPublished = false;
    bool disengagementFinished = false;
    bool beatDrawn = false;
    std::uint64_t lastBeatTime = 0;
    VornActorView classification;

    // Guard state.
    std::unique_ptr<VornRestoreGuard> guard;
    std::unique_ptr<VornWorld::GameplayBorrow> borrow;

    // Callbacks.
    std::function<void()> probe;
    EffectCallback playEffect;
    SoundCallback weaponSound;
    EffectCallback selectWeaponSound;
    EffectCallback handEffect;
    SoundCallback missSound;
    QueryCallback weaponQuery;

    // Work in progress.
    std::optional<Consequences> consequences;
    std::unique_ptr<Casting> casting;

    VornCombatResult current;
};

// Holds `busy` for one step and clears it on every way out.
class CombatBusy {
public:
    explicit CombatBusy(VornCombat::Impl& s) : s_(s) { s_.busy = true; }
    ~CombatBusy() { s_.busy = false; }
    CombatBusy(const CombatBusy&) = delete;
    CombatBusy& operator=(const CombatBusy&) = delete;

private:
    VornCombat::Impl& s_;
};

// The kind a failed step records: 2 while the state is still exact, else 1.
inline VornCombatFailure combatFailureKind(const VornCombat::Impl& s) {
    return s.exact() ? VornCombatFailure::PreparationFailed : VornCombatFailure::StateChanged;
}

}  // namespace kestrin
