// The steps of the event kinds that move the party or play something: the
// two teleports and the teleport step they share, the fall with its two
// presentations, the town services with their entrances and the pyramid,
// the world-half flip, the three audio cues and the three endings.
#pragma once

#include <cstdint>
#include <optional>

#include "events/event_kinds.h"
#include "events/event_step.h"

namespace kestrin {

// Puts the party on (map, x, y) of its side, or of the pending side on
// another map; map 0 is the destination the mirror chose. A continuing
// teleport selects the object on the new cell; the caller goes on from
// there (TeleportAndExit completes, TeleportAndContinue continues there).
std::optional<VornEventExecutionError> vornEventTeleport(VornEventStep& step, std::uint8_t map, std::int32_t x,
                                                         std::int32_t y, bool continuing);

VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventTeleportAndExit& kind);
VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventTeleportAndContinue& kind);
VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventFallToMap& kind);
VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventTownService& kind);
VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventFlipWorld& kind);
VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventVoiceCue& kind);
VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventSoundCue& kind);
VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventCdSpeech& kind);
VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventEndHollin& kind);
VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventEndUmbrane& kind);
VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventEndWorld& kind);

// The answer to a fall (pending step 10): the first moves the party to the
// landing place and shows it, the second deals the fall's damage and goes
// on at the landing cell.
VornEventStepOutcome vornEventResumeFall(VornEventStep& step);
// The answer to an entrance (a kind-25 town service): the party goes
// through, and the event completes.
VornEventStepOutcome vornEventResumeEntrance(VornEventStep& step);

}  // namespace kestrin
