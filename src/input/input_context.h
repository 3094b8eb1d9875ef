// What a screen accepts on the frame it shows: the input context handed to the
// frame loop for every frame, and the rule that names a context for the
// keyboard tables of the Russian layout.
#pragma once

#include <cstdint>
#include <memory>

#include "input/dialog_input.h"
#include "input/input_action.h"

namespace kestrin {

struct InputContext {
    std::uint64_t generation = 0;        // identity of the shown state
    bool generationChecked = false;      // the screen checks the generation of each action
    bool acceptsInput = false;           // input is taken on the current frame now
    MainScreen screen = MainScreen::None;
    std::shared_ptr<const DialogInput> dialog;  // the modal dialog owning input, or empty
    bool hideCursor = false;             // the game's cursor image is not drawn
    bool restWhileBusy = false;          // RestAction passes while input is not accepted
    bool navigateWhileBusy = false;      // NavigationAction passes while input is not accepted
    bool navigationHoldsIdle = false;    // held navigation suppresses the idle frame
    std::uint64_t keyFlushCounter = 0;   // a change drops pending key actions
    bool textKeys = false;               // text-dialog keys arrive as typed text
    std::int32_t memberCount = 6;        // selectable party members
    std::uint64_t mouseFlushCounter = 0; // a change drops pending clicks
    bool actionHoldsIdle = false;        // a pending non-navigation action suppresses the idle frame
    // Tab asks for the control panel even over a dialog that does not take
    // it (a game's screens; the panel says what it cannot do there).
    bool tabOpensPanel = false;
};

// Name of the keyboard remap table for a context: the dialog's name when a
// dialog is shown (null when it has none, meaning no lookup); otherwise
// "COMBAT", "MAIN" or "YESNO" by main screen.
const char* vornKeyTableName(const InputContext& context) noexcept;

}  // namespace kestrin
