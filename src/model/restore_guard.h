// The restore guard: the preimage of world, party state, camera and game
// flags that an operation prepared against, plus every map and object file
// admitted while it was in force. An operation prepares on copies, asks
// `current()` (or `check()`) before it publishes, and then replaces its guard
// with a fresh one; a guard that failed is poisoned and replaced, never
// repaired.
//
// Every live guard is listed in one registry behind one mutex, and the world
// admits each map or object file it loads into the guards that watch it.
// Admitted maps and object files are copies shared with the world and with
// other guards (VornSharedResources): a guard takes the world's copies of
// its caches when it is made and a successor takes its predecessor's, each
// without copying a resource.
// Lock order: the registry mutex first, then (inside it) the mutation-watch
// registry lock; never the other way round.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "events/event_texts.h"
#include "formats/map_loader.h"
#include "model/borrow_owner.h"
#include "model/character.h"
#include "model/mutation_watch.h"
#include "model/party_state.h"
#include "model/shared_resources.h"
#include "model/spell_rules.h"
#include "model/world_identity.h"
#include "model/world_state.h"
#include "model/journey_random_state.h"
#include "rules/monster_catalog.h"
#include "rules/regional_actor.h"
#include "rules/treasure_staging.h"

namespace kestrin {

class VornGameFlags;
class VornWorld;

class VornRestoreGuard {
public:
    // The five owners' token slots: world, party state, roster, camera, flags.
    static constexpr std::size_t kWorldToken = 0;
    static constexpr std::size_t kTokenCount = 5;
    // Watch ranges the owners need with every map state there can be (the
    // admitted resources are watched by their world).
    static constexpr std::uint64_t kFixedRanges = 3082;

    // While open, the guard also watches the scene presentation's two step
    // flags; outside, flows may set them without losing their guard.
    class LightingObservation {
    public:
        explicit LightingObservation(const VornRestoreGuard& guard);
        ~LightingObservation();
        LightingObservation(const LightingObservation&) = delete;
        LightingObservation& operator=(const LightingObservation&) = delete;

    private:
        const VornRestoreGuard& guard_;
    };

    // A guarded loading scope: while open, the world's two loaders check the
    // guard before and after each load and admit what they loaded. Opening
    // throws (poisoning) when the guard is not current, before the world's
    // loaders are touched. Scopes nest.
    class Providers {
    public:
        Providers(VornRestoreGuard& guard, VornWorld& world, std::function<void()> hook = {});
        ~Providers();
        Providers(const Providers&) = delete;
        Providers& operator=(const Providers&) = delete;

        // Runs the hook; std::logic_error "preparation owner preimage
        // changed" (poisoning) unless the guard is current.
        void check() const;

    private:
        template <typename Loaded, typename Load, typename Admit>
        Loaded guardedLoad(const Load& load, const Admit& admit) const;

        VornRestoreGuard& guard_;
        VornWorld& world_;
        std::function<VornMap(VornMapIdentity)> savedMapLoader_;
        std::function<VornObjectFile(VornMapIdentity)> savedObjectLoader_;
        std::function<void()> hook_;
        LightingObservation observation_;
    };

    // Event-time loading: each load runs under a fresh guard that inherits the
    // authority guard's resources (defined below).
    class EventProviders;

    // The preimage of the live owners; `strictCaches` only for the restore of
    // a saved journey. Creates a lend token for an owner that has none.
    VornRestoreGuard(const VornWorld& world, const VornPartyState& party, const VornCamera& camera,
                     const VornGameFlags& flags, bool strictCaches = false);
    ~VornRestoreGuard();
    VornRestoreGuard(const VornRestoreGuard&) = delete;
    VornRestoreGuard& operator=(const VornRestoreGuard&) = delete;

    // Every live guard, in construction order. Use under resourceMutex() only.
    static std::vector<VornRestoreGuard*>& resourceObservers();
    // Protects the registry and everything done to registered guards through
    // it. Locking failures raise std::system_error.
    static std::mutex& resourceMutex();
    // The versions of the world's two collections of cache copies.
    struct CacheVersions {
        std::uint64_t maps = 0;
        std::uint64_t objects = 0;

        bool operator==(const CacheVersions&) const = default;
    };
    // Told by the world right after it cached one loaded map or object file
    // (admitted into every guard that watches it) and raised its
    // cacheRevision by one; `before`: its copies' versions just before. Every
    // guard over that world that had seen every earlier insertion follows
    // the revision, and one whose admitted copies matched the copies before
    // still matches them.
    static void loadedResourceInserted(const VornWorld& world, CacheVersions before);

    // Whether the owners still equal the preimage and nothing watched was
    // stored into; rebuilds the watch ranges, changes nothing else.
    bool current() const noexcept;
    // std::logic_error "preparation owner preimage changed" (after poisoning)
    // unless current.
    void check() const;
    // Whether every cached map and object file of the world is one the guard
    // admitted, unchanged (in strict mode also the same count and revision).
    // The world keeps shared copies of its caches level with them
    // (VornWorld::cacheCopies) and counts the stores into cached resources
    // (its replacements, and any store announced into their memory, which
    // it watches itself): such a store since this guard was made or renewed
    // makes this false. Otherwise the world's copies are compared with the
    // admitted ones (a shared copy is equal to itself) only when either side
    // may have changed since they last matched: the world's copies changed
    // (a load, a discard, an exchange), or the admitted copies were
    // rewritten rather than added to. A load admitted into this guard keeps
    // the match. The caches are private to the world, so no change of them
    // goes unannounced.
    bool cachesCurrent() const;
    // Rebuilds the watch's ranges from the live owners, first growing the
    // watch to what they need (should that fail, the ranges that find no
    // room make the watch dirty). The cached resources are the world's to
    // watch (see cachesCurrent), so that a check costs the same however many
    // maps are cached.
    void refreshMutationRanges() const;

    // Admissions: the first admission of a resource keeps a copy, every later
    // one must equal it. Each requires the guard current first. Messages and
    // poisoning as documented at each definition.
    void admitMap(VornMapIdentity identity, const VornMap& map);
    void admitObjects(VornMapIdentity identity, const VornObjectFile& objects);
    void admitEventText(const VornEventTextFile& file);
    void admitRegionalText(const VornEventTextFile& file);
    void admitZizezurText(const VornEventTextFile& file);
    // Why the admissions above refuse the regional or Zizezur text `file`
    // ("Regional event text is missing or incomplete", "Zizezur event text
    // is missing or incomplete"); null when they take it, and for the texts
    // of any other map. A reader uses it to tell such a text as damaged data.
    static const char* namedTextRefusal(const VornEventTextFile& file);
    void admitLearnedSpellNames(const VornLearnedSpellNames& names);
    // Called on a fresh guard with the one it replaces: inherits and
    // re-admits the previous guard's resources.
    void retainResources(const VornRestoreGuard& previous);

    // Publications: bring the preimage to the values a publication is about
    // to store, then (after the stores) `renew()`.
    // Re-bases the coordination members after the flow changed them itself.
    void adoptJourneyCoordination() noexcept;
    // From the guard over a restored journey's candidate state. "Regional
    // text changed at restore publication", "Zizezur text changed at restore
    // publication", "Learned spell names changed at restore publication".
    bool prepareJourneyPublication(const VornRestoreGuard& candidate);
    // From the guard over the detached owners a Zizezur event ran on; every
    // refusal comes before any change of this preimage (see the definition).
    void prepareZizezurPublication(const VornRestoreGuard& candidate);
    // From the detached destination world of a travel spell; the caller sets
    // the camera and flags preimage itself.
    void prepareSpellMapPublication(const VornWorld& candidate);
    // Adds the maps and object files another guard admitted; one admitted by
    // both must be the same resource, else std::logic_error `mapMessage` or
    // `objectMessage` (poisoning this guard) before anything is added.
    void mergeResources(const VornRestoreGuard& other, const char* mapMessage, const char* objectMessage);
    // A new journey: its party, the regional actors for a map table that has
    // none, its random state and monster records.
    void prepareFreshJourneyPublication(const VornPartyState& journeyParty, const std::vector<VornActor>& actors,
                                        const std::optional<VornJourneyRandomState>& random,
                                        const VornMapTable& mapTable, const std::vector<VornMonsterRecord>& records);
    // After a publication's stores: a clean watch over the owners as they are.
    void renew() const;

    // Whether the guard watches this world as it is: the same object, the same
    // incarnation and a world token still alive.
    bool watches(const VornWorld& world) const;
    // Grows the watch's range storage to what rebuilding the ranges of the
    // owners needs with the map states of the preimage (at most
    // kFixedRanges), so that a guard that holds resources, or is prepared
    // for a publication, rebuilds its ranges without allocating.
    void reserveResourceRanges() const;

    // The party state's members that a guard copies and compares (every data
    // member but the lend tokens, identities and revisions).
    struct PartyPreimage {
        explicit PartyPreimage(const VornPartyState& party);
        bool matches(const VornPartyState& party) const;

        std::array<VornCharacter, VornRoster::kSize> characters;
        std::array<std::optional<VornCombatInputs>, VornRoster::kSize> inputs;
        bool rosterMarked = false;
        std::vector<std::uint8_t> members;
        std::vector<std::uint8_t> dismissed;
        std::optional<VornGameplayContext> context;
        std::optional<VornPurse> purse;
        std::int32_t playTimeSeconds = 0;
        std::array<std::uint8_t, 3> completed{};
        std::optional<VornServiceEconomy> economy;
        VornQuestItems questItems;
        VornQuestFlags questFlags;
        std::optional<VornWorldFlags> worldFlags;
        std::array<std::uint8_t, 2> headerCounts{};
        std::vector<std::string> loadNotices;
        bool innSignedIn = false;
        std::uint16_t food = 0;
        VornSoundOptions soundOptions;
    };

    const VornWorld* world = nullptr;
    const VornPartyState* party = nullptr;
    const VornCamera* camera = nullptr;
    const VornGameFlags* flags = nullptr;
    std::uint64_t incarnation = 0;
    std::uint64_t stateRevision = 0;
    std::optional<VornMapIdentity> setupMap;
    std::uint16_t mapRuleView = 0;
    VornSide pendingSide{};
    // Owner identities of party state and roster, then their revisions.
    std::array<std::uint64_t, 4> partyCounters{};
    VornSessionWorldState session;
    PartyPreimage partyPreimage;
    VornTreasureStaging staging;
    std::uint64_t stagingRevision = 0;
    const VornTreasureStagingState* stagingSource = nullptr;
    VornCamera cameraPreimage;
    std::array<bool, 512> flagsPreimage{};
    bool hasChangeHook = false;
    bool hasOwnerCheck = false;
    VornSharedResources<VornMap> admittedMaps;
    VornSharedResources<VornObjectFile> admittedObjects;
    std::array<std::vector<VornMonsterRecord>, 2> monsterRecords;
    std::optional<VornEventTextFile> regionalText;
    std::optional<VornEventTextFile> zizezurText;
    std::map<VornMapIdentity, VornEventTextFile> eventTexts;
    std::optional<VornLearnedSpellNames> spellNames;
    std::uint64_t cacheRevision = 0;
    bool strictCaches = false;
    std::array<VornGameplayBorrowOwner*, kTokenCount> tokenSlots{};
    std::array<std::shared_ptr<VornGameplayBorrowOwner::State>, kTokenCount> tokens{};
    std::array<std::uint64_t, kTokenCount> tokenCounters{};
    mutable bool poisoned = false;
    mutable VornMutationWatch watch;
    mutable std::uint32_t lightingObservers = 0;

private:
    // What the world's copies and the admitted ones were when they last
    // matched: the versions of the world's copies, its count of stores, and
    // the rewrite stamps of the admitted copies (additions cannot undo a
    // match: an identity admitted twice holds equal copies).
    struct CacheProof {
        CacheVersions world;
        std::uint64_t stores = 0;
        std::uint64_t mapRewrites = 0;
        std::uint64_t objectRewrites = 0;

        bool operator==(const CacheProof&) const = default;
    };
    // Levels the world's copies first.
    CacheProof cacheProof() const;
    // Whether the last match of the caches still stands (nothing since).
    bool cachesMatched() const;
    // After the world cached a resource it admitted into this guard.
    void followInsertion(CacheVersions before) const;
    // Ranges refreshMutationRanges adds for the owners with that many map
    // states, and for the owners as they are.
    static std::uint64_t ownerRanges(std::size_t mapStates);
    std::uint64_t rangesNeeded() const;
    // Visits those ranges (start, length) in the order the watch keeps them:
    // the lighting observation's step flags last.
    template <typename Visit>
    void listRanges(const Visit& visit) const;

    bool tokensAlive() const noexcept;
    bool ownersMatch() const;
    // Rebuilds the ranges when every owner is alive; otherwise watches nothing.
    void rewatch() const;
    // check() spelled for the admissions: the same poisoning and message.
    void requireCurrent() const { check(); }
    template <typename Resource>
    void admitResource(VornSharedResources<Resource>& admitted, VornMapIdentity identity, const Resource& resource,
                       const char* identityMessage, const char* changedMessage);
    void admitNamedText(std::optional<VornEventTextFile>& slot, const VornEventTextFile& file, bool valid,
                        const char* invalidMessage, const char* changedMessage);

    mutable std::optional<CacheProof> matchedCaches_;
    // The world's count of stores into cached resources when the guard was
    // made or last renewed.
    mutable std::uint64_t resourceStores_ = 0;
    // Scratch list of the ranges a rebuild hands to the watch.
    mutable std::vector<VornMutationWatch::Range> wantedRanges_;
};

// Event-time loading: each load runs under a fresh guard that inherits the
// authority guard's resources. `onRefusal` runs when a load is refused.
class VornRestoreGuard::EventProviders {
public:
    EventProviders(VornWorld& world, const VornPartyState& party, const VornCamera& camera,
                   const VornGameFlags& flags, const VornRestoreGuard& authority, std::function<void()> beforeLoad,
                   std::function<void()> onRefusal);
    ~EventProviders();
    EventProviders(const EventProviders&) = delete;
    EventProviders& operator=(const EventProviders&) = delete;

    // std::logic_error "preparation owner preimage changed" (poisoning the
    // guard and running onRefusal first) unless the guard is current.
    void checkCandidate(const VornRestoreGuard& guard) const;

private:
    template <typename Loaded, typename Load, typename Admit>
    Loaded eventLoad(const Load& load, const Admit& admit) const;

    VornWorld& world_;
    const VornPartyState& party_;
    const VornCamera& camera_;
    const VornGameFlags& flags_;
    std::function<VornMap(VornMapIdentity)> savedMapLoader_;
    std::function<VornObjectFile(VornMapIdentity)> savedObjectLoader_;
    std::function<void()> beforeLoad_;
    std::function<void()> onRefusal_;
    const VornRestoreGuard& authority_;
    VornRestoreGuard candidate_;
};

}  // namespace kestrin
