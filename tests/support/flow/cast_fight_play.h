// A fight through the controller whose first member casts: the journey play
// session over a region whose first member is a caster of one spell (its
// class's book holding it, the spell selected, 50 gems) with Speed 30
// against a walker of speed 1, engaged and attached through the journey's
// own attachment and driven, as the idle loop does, to that member's turn.
// The first fight frame is shown, so the fight's cast screen answers on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "model/spell_rules.h"
#include "support/flow/journey_play.h"
#include "support/rules/synthetic_region.h"

namespace kestrin::test {

// A class whose spell category holds `spell`; std::invalid_argument when
// none does.
VornCharacterClass castFightClassFor(VornLearnedSpell spell);

struct CastFightPlay {
    // `region` gives the packs and the monsters; its first `members` heroes
    // become the party. std::runtime_error when the journey refuses the
    // fight or the caster never gets the turn.
    // `arrange` changes the live owners before the fight (the journey's
    // guard follows).
    CastFightPlay(VornLearnedSpell spell, fixtures::SyntheticRegion region, std::size_t members = 2,
                  const std::function<void(CastFightPlay&)>& arrange = {});

    VornEventFlow& flow() { return *play.flow; }
    VornEncounterFlow& journey() { return *play.flow->encounter; }
    VornCombat& combat() { return *play.flow->encounter->combat; }
    VornCharacter& member(std::size_t position);
    IndexedFrame press(const InputAction& action) { return play.press(action); }
    IndexedFrame key(std::uint32_t code) { return play.press(DialogKeyAction{code}); }
    // The fight's cast state; std::bad_optional_access without one.
    VornCombatCastView view() const;

    // The region made a fight: the slow walker, the caster's Speed.
    static fixtures::SyntheticRegion fightRegion(fixtures::SyntheticRegion region, std::size_t members);

    JourneyPlay play;
    std::vector<std::uint32_t> effects;  // the FM effects the journey played
};

}  // namespace kestrin::test
