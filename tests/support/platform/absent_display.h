// No display to open, as over a remote shell without forwarding or with a
// wrong DISPLAY: an X display that no server holds, and an environment in
// which nothing else leads SDL to a display either, however the machine
// that runs the tests is set up.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "support/host/scoped_env.h"

namespace kestrin::test {

// Whether something holds TCP `port` at an address of this machine, IPv4 or
// IPv6, found by binding it at every address (and closing again at once): a
// server or ssh's X forwarding that listens at the loopback answers ":N"
// through the X library's TCP fallback, with no socket file and no lock file.
// Where the machine has no IPv6, nothing holds the port there.
bool tcpPortTaken(unsigned port);

// ":<n>" for a display number whose socket and lock file are both absent
// and whose TCP port (6000 + n) nothing holds (tcpPortTaken), counted down
// from 97 (xvfb-run hands out 99 and up); none when every number down to 20
// is taken.
std::optional<std::string> absentXDisplay();

// What this process (and every child it starts meanwhile) sees while it
// lives, restored at its end: DISPLAY names `display()`, no Wayland display
// or socket is named, XDG_RUNTIME_DIR is an empty private folder of its own
// (where SDL's Wayland driver would otherwise find a desktop's "wayland-0"
// without WAYLAND_DISPLAY), SDL_VIDEODRIVER is unset, so SDL looks for a
// display on its own, its kernel mode-setting driver takes no screen that a
// desktop already drives, the sound is SDL's dummy driver, and there is no
// session bus (kNoSessionBus).
class NoDisplay {
public:
    NoDisplay();
    NoDisplay(const NoDisplay&) = delete;
    NoDisplay& operator=(const NoDisplay&) = delete;

    // The absent X display DISPLAY names; none when every number is taken,
    // and then nothing was changed.
    const std::optional<std::string>& display() const { return display_; }
    // The temporary folder that holds the runtime folder, removed at the
    // end: a death test's child, which ends without destructors, removes its
    // own.
    const std::filesystem::path& folder() const { return temp_.path(); }

private:
    TempFolder temp_;
    ScopedEnv env_;
    std::optional<std::string> display_;
};

}  // namespace kestrin::test
