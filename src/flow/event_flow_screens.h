// The modal screens and works of the gameplay controller that later flows
// open: each flow that runs one fills in its record here. A session without
// a journey opens none of them, so the controller only owns and destroys
// them.
#pragma once

#include "flow/event_flow.h"

namespace kestrin {

struct VornEventFlow::TransitionCandidate {};  // a detached event or terrain transition
struct VornEventFlow::EntranceUi {};           // an entrance scene
struct VornEventFlow::InnUi {};                // the Inn or creation screen
struct VornEventFlow::SmithUi {};              // a town service screen
struct VornEventFlow::TrainingUi {};           // the Training screen
struct VornEventFlow::BarrierWork {};          // a bash or unlock
struct VornEventFlow::CastingUi {};            // a spell being cast
struct VornEventFlow::TravelUi {};             // the travel dialog

}  // namespace kestrin
