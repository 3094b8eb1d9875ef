// The intros and endings the title loop plays itself: the start-up intro,
// the intros chosen on the title (after the title's own fade-out), the three
// endings, and the second side's intro with the hook that records it seen.
#include <stdexcept>

#include "app/title_loop.h"

namespace kestrin {

VornCutscene vornUmbraneIntro(VornTitleLoop&, VornCutscene::UmbranePath) {
    throw std::logic_error("vornUmbraneIntro is not built yet");
}

bool vornPlayStartupIntro(VornTitleLoop&) {
    throw std::logic_error("vornPlayStartupIntro is not built yet");
}

bool vornPlayTitleIntro(VornTitleLoop&, const VornSessionEntry&) {
    throw std::logic_error("vornPlayTitleIntro is not built yet");
}

bool vornPlayEnding(VornTitleLoop&, const VornSessionEntry&) {
    throw std::logic_error("vornPlayEnding is not built yet");
}

VornCutscene vornTitleExitCutscene() {
    throw std::logic_error("vornTitleExitCutscene is not built yet");
}

}  // namespace kestrin
