// The words of the playable installation: short English in place of the
// module writer's placeholders (each a run of its field's name as long as
// the field), laid out in the places and lengths the screens give them, so
// that the installation reads like a small game.
#pragma once

#include "support/app/session_installation.h"

namespace kestrin::test {

// The title front end and the control panel: the menu, the other-options
// menu, the credits pages, the slot chooser, the name prompt, the
// difficulty page, the questions and notices, the panel with its switches
// and clocks. Also places the buttons and the panel's window those texts
// stand beside, and gives the title's and the other menu's buttons keys
// that are the first letters of their labels.
void addPlayableTitleTexts(SessionInstallation& session);

}  // namespace kestrin::test
