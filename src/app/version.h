// The program's name and version as the console, the installation report and
// the launcher's title show them.
#pragma once

namespace kestrin {

inline constexpr const char* kKestrinVersion = "Kestrin 0.20.1";

}  // namespace kestrin
