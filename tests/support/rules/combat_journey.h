// A journey that a fight can be attached to: the synthetic region's regional
// start with a fixed combat seed, a party of one to six members and one to
// three of the region's monsters standing on the party's cell, engaged by the
// approach. Only what the approach's contact and the encounter flow set is
// set by hand (the monsters' cell, the engagement, journey phase 4); the
// rest comes from the real start. The combat is then built and begun as the
// encounter flow does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "model/character.h"
#include "model/game_flags.h"
#include "rules/combat.h"
#include "support/rules/synthetic_region.h"

namespace kestrin::fixtures {

// The region with its first `members` heroes as the party, each with Speed
// (a member without it never gets a turn) and an age of 20.
// std::invalid_argument for a party outside 1..6.
SyntheticRegion combatJourneyRegion(std::size_t members = 1, SyntheticRegion files = SyntheticRegion{});

struct CombatJourney {
    static constexpr std::uint32_t kSeed = 0x2F6E;
    // The permanent Speed given to members whose record has none.
    static constexpr std::uint8_t kMemberSpeed = 12;
    // The monsters are the region's placements 0, 2 and 1 (walker, walker,
    // archer), moved onto the entry cell in that order.
    static constexpr std::array<std::size_t, 3> kContactActors{0, 2, 1};

    // std::invalid_argument for a party outside 1..6 or monsters outside 1..3.
    CombatJourney(std::size_t members = 1, std::size_t monsters = 1, std::uint32_t seed = kSeed,
                  SyntheticRegion files = SyntheticRegion{});

    // A member made a caster on the live party after the start (which fills
    // every member's spell points): class, level, Intellect and Personality
    // 20, a spell book holding `spells` (ids of the class's category) and
    // `spellPoints` current spell points.
    struct Caster {
        VornCharacterClass characterClass = VornCharacterClass::Cleric;
        std::int32_t level = 5;
        std::vector<std::uint8_t> spells;
        std::uint16_t spellPoints = 100;
    };
    // Each of these is called before `attach`. std::invalid_argument for a
    // spell its category does not hold.
    void makeCaster(std::size_t position, const Caster& caster);
    void setGems(std::uint32_t gems);
    // A miscellaneous item of `material` with a power (its id) and charges
    // in the member's pack slot; returns the item.
    VornItem giveSpellItem(std::size_t position, std::size_t slot, std::uint8_t power, std::uint8_t charges,
                           std::uint8_t material = 1);
    VornCharacter& member(std::size_t position);

    // The live actors of the region.
    std::vector<VornActor>& actors();
    // Builds the combat over the journey (once), as the encounter flow does.
    VornCombat& attach();
    // Attaches when needed and begins the fight with the current ticket.
    VornCombatResult begin();

    RegionJourney journey;
    VornGameFlags flags;
    VornCombatBoundary boundary;
    std::unique_ptr<VornCombat> combat;
};

// Makes the character the caster that `caster` describes, as makeCaster
// does for a member.
void makeCasterCharacter(VornCharacter& hero, const CombatJourney::Caster& caster);

// A begun fight whose first actor is lane 0, made a caster (Speed 30 against
// a walker of speed 1) with 50 gems; `prepare` runs on the journey before
// the fight is attached; `seed` starts the journey and so the fight's draws.
// The FM effects played and handed to the flow are recorded.
// std::runtime_error when lane 0 does not act first.
struct CasterFight : CombatJourney {
    CasterFight(const Caster& caster, std::size_t members = 2, const std::function<void(CasterFight&)>& prepare = {},
                SyntheticRegion files = slowWalkerRegion(), std::uint32_t seed = CombatJourney::kSeed);
    // The region with a walker of speed 1.
    static SyntheticRegion slowWalkerRegion();

    VornCombat::CastResponse response() const;
    VornCombatResult open(bool quick = false);
    VornCombatResult respond(VornCombatCastInput input, std::uint32_t argument = 0);
    // Remembers the spell as lane 0's quick spell; before the fight only.
    void remember(std::uint8_t spell);
    // The cast in progress; std::bad_optional_access without one.
    VornCombatCastView view() const;
    std::uint32_t gems() const;

    std::vector<std::uint32_t> effects;
    std::vector<std::uint32_t> cues;
};

}  // namespace kestrin::fixtures
