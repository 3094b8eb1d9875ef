// The playable installation's words: what its DOS UI module and its towns
// say, written as a small game says it, each text laid out for the window
// that shows it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "support/app/session_installation.h"

namespace kestrin::test {

// The module texts of the game view's screens and the start town's and the
// region's event texts (SessionInstallation::eventTexts): the character
// sheet and its popups, the quick reference, the game information, the
// items, journal, rest, casting, fight, town service, inn and creation
// screens, the sign, the question and the speech.
void addPlayableGameTexts(SessionInstallation& session);

// One module text the game texts write: the field, the string's index and
// the text as the module holds it, before the padding of its field.
struct PlayableGameText {
    std::string field;
    std::size_t index = 0;
    std::string text;
};
const std::vector<PlayableGameText>& playableGameTexts();

}  // namespace kestrin::test
