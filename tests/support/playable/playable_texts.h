// The words of the playable installation: short English in place of the
// module writer's placeholders (each a run of its field's name as long as
// the field) and of the towns' numbered event texts, laid out in the places
// and lengths the screens give them, so that the installation reads like a
// small game.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "support/app/session_installation.h"

namespace kestrin::test {

// The title front end and the control panel: the menu, the other-options
// menu, the credits pages, the slot chooser, the name prompt, the
// difficulty page, the questions and notices, the panel with its switches
// and clocks. Also places the buttons and the panel's window those texts
// stand beside, and gives the title's and the other menu's buttons keys
// that are the first letters of their labels.
void addPlayableTitleTexts(SessionInstallation& session);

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
