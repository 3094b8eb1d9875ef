// Steps of the title flow that its input rules and its state operations
// share; internal to the title flow's own files.
#pragma once

#include "front/title_flow.h"

namespace kestrin {

// Replaces the flow's slots with what the slot provider reads now; an empty
// provider throws std::bad_function_call.
void vornRefreshTitleSlots(VornTitleFlow& flow);
// The same for Load on the title: the saves of other copies fill the empty
// rows; how many saves other copies hold.
std::uint64_t vornRefreshLoadSlots(VornTitleFlow& flow);
// Where the menu's resume row is drawn and clicked: below the menu's window.
VornTextRect vornTitleResumeRow();
// A slot whose state is not empty.
bool vornAnyTitleSlotSaved(const VornTitleFlow& flow);
// The screens the title animation runs behind.
bool vornAnimatedTitleScreen(VornTitleFlow::Screen screen);

}  // namespace kestrin
