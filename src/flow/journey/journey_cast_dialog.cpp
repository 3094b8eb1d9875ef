// The combat cast dialog as the flow answers it: the authorisation of the
// drawn dialog frame, the decoding of every player input into a dialogue
// input of the fight, the Quick Fight cast with its refusals, and the change
// of a member's Quick Fight setting. Members of VornEncounterFlow.
#include "flow/journey/encounter_flow.h"

namespace kestrin {

bool VornEncounterFlow::castViewFinished(const VornCombatCastView& view) {
    return view.message.empty() && !view.information.has_value();
}

}  // namespace kestrin
