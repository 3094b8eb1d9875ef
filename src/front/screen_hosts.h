// The two screen hosts of the title front end: each runs one flow (the title
// menu or one cutscene) in the window's frame loop on the main thread, with
// the audio engine advanced to the present at every cycle and the loop woken
// at the earlier of the flow's and the engine's deadlines. The flow, the
// asset source and the engine outlive the call; the hosts keep nothing.
#pragma once

#include <cstdint>
#include <optional>

#include "flow/session_entry.h"
#include "platform/sdl_window.h"

namespace kestrin {

class VornAssetSource;
class VornAudio;
class VornCutsceneFlow;
class VornTitleFlow;

// Runs the title menu until it chooses. The chosen entry (and the title song
// is left), or nothing when the window was closed (the song plays on).
// std::runtime_error "Title presentation failed" when the loop failed; the
// flow is retired either way.
std::optional<VornSessionEntry> showTitle(VornTitleFlow& flow, VornAssetSource& source, VornAudio& audio);

// Plays one constructed cutscene. True when it reached its end, false when
// the loop ended first (the window closed, or Ctrl+Q with `quitKey`).
// std::runtime_error "Cutscene presentation failed" when the loop failed.
bool showCutscene(VornCutsceneFlow& flow, VornAssetSource& source, VornAudio& audio, bool quitKey);

// The frame-loop handlers the hosts run: closures over the flow, the asset
// source and the engine, which must outlive every use of the handler. The
// audio engine is advanced to the present at the start of every cycle; the
// loop's end (abandon, close) retires the flow.
SdlWindow::FrameUpdateHandler vornTitleHandler(VornTitleFlow& flow, VornAssetSource& source, VornAudio& audio);
SdlWindow::FrameUpdateHandler vornCutsceneHandler(VornCutsceneFlow& flow, VornAssetSource& source,
                                                  VornAudio& audio, bool quitKey);

// When a host wakes the loop: the earlier of the screen's and the audio
// engine's deadlines, the one that is set when only one is, else nothing.
std::optional<std::uint64_t> vornEarlierDeadline(std::optional<std::uint64_t> screen,
                                                 std::optional<std::uint64_t> audio);

}  // namespace kestrin
