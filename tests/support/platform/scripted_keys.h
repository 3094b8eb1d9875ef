// Key presses pushed into a running frame loop: a frame handler wrapped so
// that, from its fifth cycle on, every fifth cycle presses and releases the
// next key (an SDL key code), and the cycle after the last key queues a quit.
// Keys pushed this way arrive after the loop's start-up flush of type-ahead.
// A key of `kScriptedKeysPause` presses nothing in its turn.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/sdl_window.h"

namespace kestrin::test {

inline constexpr std::int32_t kScriptedKeysPause = 0;

// `keys` must outlive the returned handler's use.
SdlWindow::FrameUpdateHandler scriptedKeys(const SdlWindow::FrameUpdateHandler& handler,
                                           const std::vector<std::int32_t>& keys);

}  // namespace kestrin::test
