// Lines the process writes once however often their cause comes back: a text
// shown in part, a slot that cannot be read each time its list opens, a
// notice about an unsupported feature. They go to the error stream, and so
// to the player's log while it is open.
#pragma once

#include <cstddef>
#include <string>

namespace kestrin {

// How many distinct lines are remembered; past it the memory starts over, so
// a run that meets endless new lines keeps it bounded (and may write an old
// line once more).
inline constexpr std::size_t kVornLogOnceLimit = 256;

// Writes `line` and a line break to the error stream unless the process
// wrote the same line here before; true when it was written. Safe from any
// thread.
bool vornLogOnce(const std::string& line);

// The same memory, with `write` writing the line (without its line break)
// under the memory's lock in place of the error stream.
bool vornLogOnce(const std::string& line, void (*write)(const std::string& line));

}  // namespace kestrin
