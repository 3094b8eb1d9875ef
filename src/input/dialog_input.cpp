// Building dialog input descriptions and naming a context's key table.
#include "input/dialog_input.h"
#include "input/input_context.h"

namespace kestrin {

void button(DialogInput& input, int x1, int y1, int x2, int y2, unsigned key,
            const char* icon, unsigned frame) {
    DialogHit hit{x1, y1, x2, y2, key, std::nullopt};
    if (icon) hit.sprite = InputButton{icon, frame, x1, y1};
    input.hits.push_back(hit);
    // Duplicates are kept; accepts() stops at the first match, so a repeated key changes nothing
    // there.
    input.keys.push_back(key);
}

void partyButtons(DialogInput& input) {
    for (unsigned i = 0; i < 6; ++i) {
        const int x = kPartyPortraitX[i];
        // Member 0 covers x 10 to 41, since the right edge is exclusive. The keys equal
        // InputKey::F1 to F6, so those codes match these entries too.
        button(input, x, 150, x + 32, 182, kDialogMemberKey + i, nullptr, 0);
    }
}

const char* vornKeyTableName(const InputContext& context) noexcept {
    if (context.dialog) return context.dialog->name;
    switch (context.screen) {
    case MainScreen::Combat: return "COMBAT";
    case MainScreen::Exploration: return "MAIN";
    // MainScreen::None ends up here when no dialog is set.
    default: return "YESNO";
    }
}

}  // namespace kestrin
