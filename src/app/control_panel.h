// The in-game control panel of a running play session: a title-flow screen
// shown over the gameplay frame with the ten managed slots, loading,
// quitting, the Va Dovezi rescue and the sound switches. The frame handler
// owns the panel's cells and hands every callback to these functions while
// the panel is open. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "app/frame_handler.h"

namespace kestrin {

// Opens the panel over `shown` (the flow's current frame when null) on a
// ControlPanelAction; none when the panel may not open now. It opens on
// every screen of the game that takes input, except while the party's death
// or an ending plays: where the game may not save (a fight, a shop, a page,
// the sheet, a monster in sight) it opens all the same, and its Save says
// why (the cells' panel refusal).
std::optional<IndexedFrame> vornOpenControlPanel(VornGameplaySession& session,
                                                 const std::shared_ptr<const IndexedFrame>& shown);

// One action while the panel is open.
std::optional<IndexedFrame> vornControlPanelStep(VornGameplaySession& session, const InputAction& action,
                                                 const std::shared_ptr<const IndexedFrame>& shown);

// The panel boundary: std::logic_error "Stale control panel boundary" unless
// the session, the panel and the gameplay frame under it are all still the
// ones the panel opened with; "preparation owner preimage changed" when an
// owner changed under the panel's guard.
void vornCheckPanelBoundary(VornGameplaySession& session);

// The panel's timers at `milliseconds` on the presentation clock: the title
// screen's, and a save whose wait for the writer lock ended is tried again.
std::optional<IndexedFrame> vornControlPanelTimer(VornGameplaySession& session, std::uint64_t milliseconds);

// The panel's next deadline (ns) on the title screen's rule.
std::optional<std::uint64_t> vornControlPanelDeadline(VornGameplaySession& session);

}  // namespace kestrin
