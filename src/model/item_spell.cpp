// The item spells: enchant, recharge and item to gold, each a few steps over
// a consequence draw.
#include "model/item_spell.h"

#include <stdexcept>

namespace kestrin {

VornItemSpellPreparation::VornItemSpellPreparation(VornLearnedSpell castSpell, std::uint32_t casterLevel,
                                                   VornInventoryCategory pack, const VornItem& target)
    : item(target), spell(castSpell), level(casterLevel), category(pack) {}

bool VornItemSpellPreparation::service(VornConsequenceDraw&) {
    throw std::logic_error("VornItemSpellPreparation::service is not built yet");
}

}  // namespace kestrin
