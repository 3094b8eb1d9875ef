// One showing of the real title host in process, with keys given to the
// title flow as its frame loop would give them: on presented frames, after
// the fade-in, so a choice never races the loop's ageing of early input.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "flow/session_entry.h"

namespace kestrin {

class VornAssetSource;
class VornAudio;
class VornTitleFlow;

namespace test {

// Presents the flow's canvas as the frame loop does, then runs its timers on
// the presentation clock `now` (ns) until it takes input again.
void presentTitle(VornTitleFlow& flow, std::uint64_t& now);

// `keys` go to the flow, then the real host runs and returns what they
// chose; with no choice made a quit waits in the queue, so the host returns
// as when the player closes the window.
std::optional<VornSessionEntry> showTitleWithKeys(VornTitleFlow& flow, VornAssetSource& source, VornAudio& audio,
                                                  const std::vector<std::uint32_t>& keys);

}  // namespace test
}  // namespace kestrin
