// The settlement of a paid cast is built with the spell choice and cost; until
// it lands here a cast that reaches it fails the fight instead of settling.
#include <stdexcept>

#include "rules/combat_impl.h"

namespace kestrin {

VornCombatResult VornCombat::settleCast(const Ticket&, std::optional<std::uint32_t>) {
    throw std::logic_error("settleCast is not built yet");
}

}  // namespace kestrin
