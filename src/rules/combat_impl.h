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
#include <string>
#include <vector>

#include "events/event_script.h"
#include "model/character.h"
#include "model/item_spell.h"
#include "model/party_state.h"
#include "model/restore_guard.h"
#include "model/world.h"
#include "rules/combat.h"
#include "rules/combat_cast.h"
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

    // The cast in progress, from the dialogue's opening to its completion.
    struct Casting {
        // What the payment pinned; every later step proves it unchanged.
        struct Reservation {
            std::uint32_t lane = 0;
            std::uint32_t roster = 0;
            std::uint32_t slot = 0;
            std::uint32_t spell = 0;
            std::int32_t spCost = 0;
            std::int32_t gemCost = 0;
            // The party's gems are a u32: a signed copy would refuse every
            // cast of a party holding more than 2,147,483,647.
            std::uint32_t gemsBefore = 0;
            std::int32_t spBefore = 0;
            std::uint8_t participants = 0;
            // The acted marks of the nine order positions, then the blocked
            // marks of the six lanes.
            std::array<std::uint8_t, 15> turnMarks{};
            std::optional<VornActor> target;
        };

        // A cast from an item's power.
        std::optional<VornItem> item;
        std::uint64_t itemSlot = 0;
        std::optional<VornSpellTravel> travel;
        // The other side's world of an item's Town Portal, with its events
        // and game flags.
        std::unique_ptr<VornWorld> detached;
        VornEventFile itemEvents;
        std::array<bool, 512> itemFlags{};

        // The dialogue.
        bool refusedInCombat = false;  // paid, settles as "engaged"
        bool quick = false;            // a Quick Fight or item cast: confirmed at once
        std::uint32_t lane = 0;
        std::uint32_t roster = 0;
        std::uint32_t slot = VornLearnedSpellRules::kNoSlot;
        std::uint32_t step = 0;
        std::uint32_t projectile = 0;
        std::uint64_t firstRow = 0;
        std::optional<std::uint64_t> selectedRow;
        std::optional<VornMonsterIdentity> target;
        std::uint64_t returnPhase = Failed;
        std::uint64_t returnPending = None;
        std::int32_t returnParticipant = -1;
        std::string message;  // a refusal key, "engaged" or a recovery text
        VornCombatCastResult castResult;
        std::optional<VornSpellInformation> information;

        std::optional<std::uint32_t> itemSpellMember;
        std::optional<Reservation> reservation;
        std::optional<std::uint32_t> settlementTarget;

        // Drawn from by every step after the payment; published at each.
        std::optional<VornCombatRandom> random;
        // A damage spell's shared roll, its targets (nearest first) and the
        // candidate of the first one.
        std::optional<VornSpellDamagePreparation> preparation;
        std::array<std::optional<Contact>, 12> targets{};
        std::optional<VornSpellDamageCandidate> candidate;
        bool prepared = false;
        VornPartyVolley volley;
        std::uint32_t rayRows = 0;
        std::uint32_t wallRow = 4;  // 4: no wall on the line of fire
        std::uint32_t flightDistance = 0;

        // Item spells: the chosen pack slot, or none chosen.
        bool noItem = false;
        VornInventoryCategory itemPack = VornInventoryCategory::Weapons;
        std::uint64_t itemPackSlot = 0;
        std::optional<VornItem> chosenItem;
        std::optional<VornItemSpellPreparation> itemSpell;

        // Power Cure's announcement and Moon Ray's healing after its damage.
        bool powerCureAnnounced = false;
        VornMoonRayHealing moonRay;

        // A damage spell's flight: the current target (12: none left), the
        // cells flown, the hit on the current target with its drop, the
        // volley's landed throws and the pacing of the shown frames.
        std::uint32_t targetIndex = 0;
        std::uint32_t flightStep = 0;
        bool damageServiced = false;
        bool statusPublished = false;
        std::optional<VornMonsterDropCandidate> drop;
        bool dropSoundEmitted = false;
        std::optional<VornJourneyRandomState> continuation;  // after the target's damage draws
        bool volleyHit = false;
        std::uint32_t landedDistance = 0;
        std::uint64_t cosmeticDeadline = 0;
        bool deadlineSet = false;

        std::uint32_t stage = 0;
        bool paid = false;
        Ticket ticket;  // under which the cast was paid; kept current by adopt
        VornCombatResult result;
        std::uint64_t lease = 0;  // the generation held in boundary slot 5
        std::optional<VornActor> targetActor;
        std::unique_ptr<VornRestoreGuard> guard;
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
    // The lanes' Speed with the given roster characters.
    std::array<std::int32_t, kLanes> speedsFor(const std::array<VornCharacter, VornRoster::kSize>& roster) const;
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
    // A new guard on the live owners holding the cast guard's resources.
    std::unique_ptr<VornRestoreGuard> prepareCastGuard() const;
    VornCombatResult completeCast(const Ticket& ticket);
    // The cast's random source becomes the combat's and the world's.
    void publishCastRandom();
    // A monster a spell may still strike: its record present, alive, on the
    // map and in a status the spell rules accept.
    static bool castTargetLive(const VornActor& actor);
    // The caster has acted: the turn order moves on and the cast keeps the
    // phase, pending code and participant to return to, while the combat
    // stays in the cast phase with the caster as participant.
    void storeCastReturn();
    void publishCastWorld(VornRestoreGuard& next);
    // The damage candidate of a cast's target: Poison Volley's throw by the
    // shooter's lane, every other spell in the caster's name.
    VornSpellDamageCandidate castCandidate(const VornActor& actor, std::uint8_t spell,
                                           const VornSpellDamagePreparation& roll, std::size_t shooter) const;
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

    // Guard state. `probeGuard`: the guard of the last probe, kept for the
    // next while the owners stay as it saw them (combat_guards.cpp).
    std::unique_ptr<VornRestoreGuard> guard;
    std::unique_ptr<VornRestoreGuard> probeGuard;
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
