// The console reporters of event results that a gameplay session installs
// into its event flow: one prints the result of every manual interaction,
// the other turns a failed automatic event into an exception. Both describe
// an execution error with the one formatter below.
#pragma once

#include <iosfwd>
#include <string>

#include "events/event_execution.h"

namespace kestrin {

// One line without a line feed: the kind's name and the message, the logical
// location, then the discarded rewards, the source record and the target
// location when the error has them.
std::string formatEventError(const VornEventExecutionError& error);

// One line per result on `out` (the standard output in a session).
void printManualEventResult(const VornManualEventResult& result, std::ostream& out);

// Nothing for a completed, suspended or untriggered event; std::runtime_error
// "Automatic event: " + the formatted error for a failed one.
void requireAutomaticEventSuccess(const VornAutomaticEventResult& result);

}  // namespace kestrin
