#include "front/screen_hosts.h"

#include <stdexcept>

namespace kestrin {

std::optional<VornSessionEntry> showTitle(VornTitleFlow&, VornAssetSource&, VornAudio&) {
    throw std::logic_error("showTitle is not built yet");
}

bool showCutscene(VornCutsceneFlow&, VornAssetSource&, VornAudio&, bool) {
    throw std::logic_error("showCutscene is not built yet");
}

}  // namespace kestrin
