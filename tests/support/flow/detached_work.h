// Journey event work by hand, for the tests of detached regional events: the
// journey held in its event phase, a publication over its guard and its
// regional events lent to the controller (bound to a pending suspension, as
// the journey's event work binds one), and the controller marked dispatching
// while the step runs.
#pragma once

#include <functional>

#include "flow/event_flow.h"
#include "support/flow/journey_play.h"

namespace kestrin::test {

// Runs `work` under the lent publication; the publication's probe fails with
// std::logic_error "Stale Journey event continuation" once the journey
// failed. The controller's preparation and dispatching are reset afterwards,
// also on failure.
void detachedEventWork(JourneyPlay& play, const std::function<void(VornEventFlow&)>& work);

}  // namespace kestrin::test
