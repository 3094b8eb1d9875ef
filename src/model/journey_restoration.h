// The record of a journey restored from a saved game. The world keeps a shared
// reference to it; through it the world reaches the restored journey's
// restore guard when it starts to use a borrowed pending treasure.
#pragma once

namespace kestrin {

class VornRestoreGuard;

struct VornJourneyRestoration {
    VornRestoreGuard* guard = nullptr;  // the restored journey's guard, or none
};

}  // namespace kestrin
