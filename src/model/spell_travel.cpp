// The travel spells' destinations, the information spells' screens and the
// spell rows of the casting menus and guild shops.
#include <stdexcept>

#include "model/spell_rules.h"
#include "model/world.h"
#include "rules/regional_actor.h"

namespace kestrin {

VornSpellTravel VornLearnedSpellRules::travel(VornWorld&, const VornCamera&, VornLearnedSpell, std::uint32_t,
                                              const VornCharacter*, bool) {
    throw std::logic_error("travel is not built yet");
}

VornMapIdentity VornLearnedSpellRules::townPortalMap(VornSide, std::uint32_t) {
    throw std::logic_error("townPortalMap is not built yet");
}

std::optional<VornSpellInformation> VornLearnedSpellRules::information(
    VornLearnedSpell, const VornCamera&, const std::vector<VornActor>&,
    const std::array<std::optional<VornMonsterIdentity>, 3>&) {
    throw std::logic_error("information is not built yet");
}

std::vector<std::uint64_t> VornLearnedSpellRules::rows(const VornCharacter&, bool, bool, VornMapIdentity) {
    throw std::logic_error("rows is not built yet");
}

}  // namespace kestrin
