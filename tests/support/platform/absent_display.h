// An X display that no server holds, for runs that must find no display to
// open, as over a remote shell without forwarding or with a wrong DISPLAY.
#pragma once

#include <optional>
#include <string>

namespace kestrin::test {

// ":<n>" for a display number whose socket and lock file are both absent,
// counted down from 97 (xvfb-run hands out 99 and up); none when every
// number down to 20 is taken.
std::optional<std::string> absentXDisplay();

}  // namespace kestrin::test
