// How the first-person view looks in one frame, apart from the world it shows:
// the scene presentation state the world holds (mirror flags, animation
// frames of objects and monsters, portrait feedback, border counters) and the
// monster appearance the journey and combat flows hand to the frame
// composition. Nothing here decides the game; the one nondeterministic input,
// the seed of the cosmetic random generator, is chosen by whoever builds the
// presentation.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "input/input_action.h"
#include "model/spell_rules.h"
#include "model/watched_values.h"
#include "model/world_identity.h"
#include "model/world_state.h"
#include "rules/monster_catalog.h"
#include "rules/regional_actor.h"
#include "view/object_visual.h"

namespace kestrin {

// One flying projectile. The journey flow moves it every two timer ticks: an
// incoming one a row closer until row 0, an outgoing one a row away until
// `endRow`; then it vanishes (`visible` cleared).
struct VornProjectileAppearance {
    std::uint8_t alternate = 0;  // 1: flies towards the party; also picks the sprite's frame set
    std::uint32_t row = 0;       // distance row 0..3, 0 nearest
    std::uint32_t column = 0;    // place across the view 0..5
    std::int32_t endRow = 0;     // where an outgoing projectile ends
    std::optional<VornMonsterIdentity> shooter{};
    std::uint32_t resource = 0;  // the sprite "pow<resource>.icn", 0..15
    bool visible = false;        // in flight and drawn
    std::optional<VornMonsterIdentity> targetMonster{};  // carried; left empty by the flows

    bool operator==(const VornProjectileAppearance&) const = default;
};

// How the monsters and the projectiles in flight look in one frame.
struct VornMonsterAppearance {
    static constexpr std::uint32_t kNormal = 0;  // the walking sprite, frames 0 to 7
    static constexpr std::uint32_t kAttack = 1;  // the attack sprite, frames 0 to 3

    std::uint32_t kind = kNormal;
    std::uint8_t frame = 0;  // the sprite frame for that kind
    std::optional<VornMonsterIdentity> attacker{};
    std::optional<VornProjectileAppearance> projectile{};
    std::vector<VornProjectileAppearance> projectiles{};  // drawn before the single one
    std::optional<VornActor> actor{};  // the attacker as it was when the appearance was made
};

struct VornScenePresentation {
    // The animation state of one rendered monster.
    struct Entry {
        VornMonsterRecord record;          // as it was included
        std::uint32_t animation = 0;       // 0..7 walking, 8..11 attack frames 0..3
        std::uint32_t attackRepeats = 0;
        std::uint32_t effectState = 0;     // bit 7: the alternate half of the pulse
        std::uint32_t effectTint = 0;      // 0: no effect shown
        std::uint32_t effectPhase = 0;
        bool reverse = false;              // walking frames running backwards
        std::uint32_t status = 0;          // the actor's status at inclusion; non-zero freezes frames

        bool operator==(const Entry&) const = default;
    };

    // Sparkle, hit mark and pending sound over one roster character's portrait.
    struct CharacterFeedback {
        static constexpr std::uint32_t kNoSparkle = 4;

        std::uint32_t sparkleFrame = kNoSparkle;  // 0..3 shown, 4 or more nothing
        std::uint32_t hitMarkFrame = 0;
        std::uint32_t hitMarkFlag = 0;
        std::uint64_t hitMarkEnd = 0;  // ms; a bash's hits, 0 while no end is set
        std::uint64_t sparkleStamp = 0;
        std::uint32_t soundEffect = 0;
        bool soundPending = false;

        bool operator==(const CharacterFeedback&) const = default;
    };

    // The hit splats of one of the three monster places of the party's cell.
    struct HitSplatLane {
        std::uint32_t frame = 0;
        std::uint32_t framesLeft = 0;  // counted down after every drawn frame
        std::int32_t amount = 0;
        std::uint8_t side = 0;
        std::uint32_t secondFrame = 0;
        std::int32_t secondAmount = 0;

        bool operator==(const HitSplatLane&) const = default;
    };

    // Carried for the regional transition; nothing in the view reads it.
    struct RegionalMark {
        std::uint32_t value = 0;
        std::uint64_t stamp = 0;
        std::uint16_t word = 0;
        std::uint8_t byte = 0;

        bool operator==(const RegionalMark&) const = default;
    };

    static constexpr std::size_t kRosterSize = 30;
    // The flying bob: screen offsets of a flying monster by floatPhase 0..7.
    static constexpr std::array<std::int32_t, 8> floatX{-2, -1, 0, 1, 2, 1, 0, -1};
    static constexpr std::array<std::int32_t, 8> floatY{-2, 0, 2, 0, -1, 0, 2, 0};
    // The fall through the floor: the row of the stacked old-over-new view
    // shown at each of its 19 steps; the view overshoots to 132 at step 14
    // and bounces before it settles.
    static constexpr std::array<std::uint32_t, 19> fallOffsets{0,  3,  7,  12, 18,  25,  33,  42,  52, 63,
                                                               75, 88, 102, 117, 132, 127, 132, 129, 132};

    // Answers an object's sprite number and frame range, or nothing when the
    // object no longer has a drawable visual.
    using ObjectFrameLookup = std::function<std::optional<VornObjectFrameView>(VornObjectIdentity)>;

    // A fresh presentation whose generator starts from the given seed.
    VornScenePresentation() = default;
    explicit VornScenePresentation(std::uint32_t seed) : random(seed) {}

    // Gives every drawable actor (one with a record the view can draw) an
    // animation entry: a new entry starts at a random walking frame and, for
    // a record with a drawing effect, a random effect phase; an existing
    // entry only takes the actor's status. Actors without a record, or whose
    // record can't be drawn, are skipped.
    void include(const std::vector<VornActor>& actors);
    // Restarts a spawned monster's animation: includes it, draws a new
    // walking frame when its entry existed before, and ends any attack pose.
    // std::out_of_range (a map lookup's) when the actor can't be drawn.
    void spawn(const VornActor& actor);
    // Shows a spell's colour on the actor's entry until the effect phase next
    // wraps. std::invalid_argument "Unsupported spell impact presentation"
    // for a spell without a tint, "Invalid spell damage tint" for a damage
    // index above 6 where the tint follows the damage.
    void spellImpact(const VornActor& actor, VornLearnedSpell spell, std::uint32_t damageIndex);

    // Toggles the mirror flags for one movement of the party.
    void navigation(NavigationAction action, bool moved, bool suppressed);
    // std::invalid_argument "Invalid retained portrait sparkle" for a frame
    // above 4 or a roster index above 29.
    void spellFrame(std::uint32_t index, std::uint32_t frame);
    // After every drawn frame: the wall and float phases, the draw count,
    // the animation of the monsters of the drawn map, the hit splats.
    void advanceAfterDraw(VornMapIdentity map);
    // Once per animation step (only while `objectStepDue` is set and no
    // retained copy is shown): the object frame overrides of the map. An
    // empty lookup fails with std::bad_function_call when it is asked.
    void advanceObjectFrames(VornMapIdentity map, const ObjectFrameLookup& lookup);
    // Some portrait sparkle, hit mark, pending sound or hit splat still shows.
    bool feedbackActive() const;

    VornMutable<bool> refreshRequested;  // the journey flow recorded a step
    VornMutable<bool> refreshing;        // the journey flow is preparing a frame
    std::map<VornObjectIdentity, bool> objectMirrors;
    std::map<VornObjectIdentity, std::uint32_t> objectFrames;
    VornMutableOptional<VornObjectIdentity> animatedObject;
    bool objectStepDue = false;
    std::array<CharacterFeedback, kRosterSize> characterFeedback{};
    std::array<std::uint32_t, 4> blessCounters{};
    std::uint32_t faceCounter = 0;
    std::uint32_t thinWallCounter = 0;
    std::uint32_t dangerCounter = 0;
    bool combatSceneFlag = false;
    bool dangerSensed = false;
    bool thinWallInView = false;
    bool directionSenseHidden = false;
    std::array<HitSplatLane, 3> hitSplats{};
    bool groundFlip = false;
    bool indoorFlip = false;
    bool skyFlip = false;
    bool waterFlip = false;
    std::uint32_t wallPhase = 0;
    std::uint32_t floatPhase = 0;
    std::uint64_t drawCount = 0;
    std::shared_ptr<VornScenePresentation> retained;
    bool retainedActive = false;  // the builders read `retained` instead
    std::mt19937 random;          // cosmetic draws for new monster entries only
    std::uint32_t waterCounter = 0;
    std::uint64_t sceneGeneration = 0;
    std::optional<VornMapIdentity> sceneMap;
    std::map<VornMonsterIdentity, Entry> monsters;
    std::optional<RegionalMark> regionalMark;
};

}  // namespace kestrin
