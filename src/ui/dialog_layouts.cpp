// The button layouts of the dialogs. Positions match the sprites the window
// drawers paint, so a drawn button and its region coincide.
#include "ui/dialog_layouts.h"

#include <algorithm>

#include "input/input_keys.h"

namespace kestrin {
namespace {

using namespace InputKey;

constexpr const char* kConfirmIcon = "confirm.icn";
constexpr const char* kEscIcon = "esc.icn";

// Layouts that skip this helper, such as vornExchangeInput, leave the name at its default.
DialogInput named(const char* name) {
    DialogInput input;
    input.name = name;
    return input;
}

// The yes and no buttons with their left edges.
void yesNo(DialogInput& input, int yesX, int noX, int y) {
    button(input, yesX, y, yesX + 24, y + 20, 'y', kConfirmIcon, 0);
    button(input, noX, y, noX + 24, y + 20, 'n', kConfirmIcon, 2);
}

// Accepts a key that has no region on the screen, so it can be pressed but not clicked.
void keyOnly(DialogInput& input, std::uint32_t key) { input.keys.push_back(key); }

// Party portrait regions for the first `members` members (at most six).
void memberButtons(DialogInput& input, std::size_t members) {
    // The cap of six keeps the index within the party's portrait positions, whatever count the
    // caller passes. Member 0 gets kDialogMemberKey itself, and the following members get the next
    // values in turn.
    for (std::size_t i = 0; i < std::min<std::size_t>(members, 6); ++i) {
        const int x = kPartyPortraitX[i];
        button(input, x, 150, x + 32, 182, kDialogMemberKey + static_cast<unsigned>(i), nullptr, 0);
    }
}

// The nine item rows of the items and shop lists, keys '1' to '9'.
void itemRows(DialogInput& input) {
    // Rows repeat every 9 pixels: the first runs from y 20 to 28 with key '1', the ninth from 92
    // to 100 with key '9'.
    for (int k = 0; k < 9; ++k) button(input, 8, 20 + 9 * k, 263, 28 + 9 * k, '1' + k, nullptr, 0);
}

// The which-item prompt over an item list: Esc and the nine rows.
DialogInput itemPrompt() {
    // The prompt keeps the name "ITEMS" and the same row regions as the lists it opens over, but
    // leaves out their toolbar and party regions.
    DialogInput input = named("ITEMS");
    button(input, 235, 111, 259, 131, Escape, kEscIcon, 0);
    itemRows(input);
    return input;
}

// A row of nine toolbar buttons at y 109, 34 pixels apart.
void toolbar(DialogInput& input, const char* icon, const unsigned (&keys)[9], const unsigned (&frames)[9]) {
    // Slot 8 starts at 12 + 34 * 8 = 284. vornItemSpellInput puts its Escape button at that same
    // place by hand, so a change of the pitch has to be made there too.
    for (int i = 0; i < 9; ++i) button(input, 12 + 34 * i, 109, 36 + 34 * i, 129, keys[i], icon, frames[i]);
}

// The four portrait-sized face regions of the Inn.
void innFaces(DialogInput& input, std::size_t faces) {
    static constexpr int kFaceCorner[4][2] = {{16, 16}, {117, 16}, {16, 59}, {117, 59}};
    // Only four corners exist, so further faces get no region. The keys '1' to '4' follow the
    // order of the corner table.
    for (std::size_t i = 0; i < std::min<std::size_t>(faces, 4); ++i) {
        const int x = kFaceCorner[i][0];
        const int y = kFaceCorner[i][1];
        button(input, x, y, x + 32, y + 32, '1' + static_cast<unsigned>(i), nullptr, 0);
    }
}

// Callers place these rows 10 pixels apart. With a height of 8 the regions of neighbouring rows do
// not touch.
void textRow(DialogInput& input, int y, unsigned key) { button(input, 234, y, 308, y + 8, key, nullptr, 0); }

// A click in the scene picture gives the same key as the space bar.
void sceneArea(DialogInput& input) { button(input, 8, 8, 224, 140, Space, nullptr, 0); }

DialogInput buyToolbar(unsigned buyFrame, unsigned fixFrame, std::optional<std::size_t> lit) {
    DialogInput input = named("ITEMS");
    const unsigned keys[9] = {'w', 'a', 'c', 'm', 'b', 's', 'i', 'f', Escape};
    unsigned frames[9];
    // Each slot owns two frames, the plain one at 2 * i and the lit one right after it. Slot 4
    // therefore has frames 8 and 9, and slot 7 has 14 and 15.
    for (unsigned i = 0; i < 9; ++i) frames[i] = 2 * i;
    frames[4] = buyFrame;
    frames[7] = fixFrame;
    // Set last, so it overrides the buy and fix frames when `lit` names one of their slots. The
    // value must be below 9, since it indexes the array unchecked.
    if (lit) frames[*lit] = 2 * static_cast<unsigned>(*lit) + 1;
    toolbar(input, "buy.icn", keys, frames);
    partyButtons(input);
    itemRows(input);
    return input;
}

}  // namespace

// The two positions are those at which drawVornConfirm paints the yes and no sprites for the same
// `lowered` value. Drawer and layout must be given the same flag, or the clicks miss the buttons.
DialogInput vornConfirmInput(bool lowered) {
    DialogInput input = named("YESNO");
    if (lowered) {
        yesNo(input, 120, 176, 133);
    } else {
        yesNo(input, 129, 185, 112);
    }
    // Escape has no button here; vornConfirmAnswer turns it into a no.
    keyOnly(input, Escape);
    return input;
}

// drawVornSpellConfirm paints no buttons for a bare message, so that case accepts any key or
// click. Otherwise its buttons are at the lowered position, which is why the lowered layout is
// reused.
DialogInput vornSpellConfirmInput(bool messageOnly) {
    if (!messageOnly) return vornConfirmInput(true);
    DialogInput input = named("YESNO");
    input.anyKey = true;
    input.anyClick = true;
    return input;
}

DialogInput vornFoodConfirmInput() {
    DialogInput input = named("YESNO");
    // These edges match the sprites in drawVornFoodOffer, which lie well above its text window.
    // The buttons are 24 wide and start 25 apart.
    yesNo(input, 235, 260, 75);
    keyOnly(input, Escape);
    return input;
}

DialogInput vornBankInput() {
    DialogInput input = named("BANK_AMOUNT");
    button(input, 234, 108, 259, 128, 'o', "bank2.icn", 0);
    button(input, 261, 108, 285, 128, 'e', "bank2.icn", 2);
    button(input, 288, 108, 312, 128, Escape, "bank2.icn", 4);
    return input;
}

DialogInput vornElementInput() {
    DialogInput input = named("ELEMENT");
    // The key order must agree with vornElementSelection, which maps the same letters to 0 to 3,
    // and with the frames drawVornElement paints from left to right.
    const unsigned keys[4] = {'f', 'e', 'c', 'a'};
    for (int i = 0; i < 4; ++i) {
        const int x = 60 + 30 * i;
        button(input, x, 92, x + 24, 112, keys[i], "element.icn", 2 * static_cast<unsigned>(i));
    }
    keyOnly(input, Escape);
    return input;
}

// Choosing a portrait names the partner. The Escape region covers the sprite drawVornExchange
// paints at 225, 120.
DialogInput vornExchangeInput() {
    DialogInput input;
    partyButtons(input);
    button(input, 225, 120, 249, 140, Escape, kEscIcon, 0);
    return input;
}

DialogInput vornSpellTargetInput() {
    DialogInput input;
    partyButtons(input);
    // drawVornSpellTarget paints no button, so leaving is possible by key alone.
    keyOnly(input, Escape);
    return input;
}

DialogInput vornQuickFightInput() {
    DialogInput input = named("QUICK_FIGHT");
    partyButtons(input);
    button(input, 242, 108, 266, 128, 'n', "train.icn", 0);
    button(input, 281, 108, 305, 128, Escape, "train.icn", 2);
    // Enter is accepted beside the two buttons and has no region of its own.
    keyOnly(input, Enter);
    return input;
}

DialogInput vornCastInput(bool withParty) {
    DialogInput input = named("CAST");
    if (withParty) partyButtons(input);
    button(input, 234, 108, 259, 128, 'c', "cast.icn", 0);
    button(input, 261, 108, 285, 128, 'n', "cast.icn", 2);
    button(input, 288, 108, 312, 128, Escape, "cast.icn", 4);
    return input;
}

DialogInput vornSpellListInput(bool selectable, bool withParty) {
    DialogInput input = named("CHOOSER");
    button(input, 187, 26, 198, 36, Up, "scroll.icn", 0);
    button(input, 187, 111, 198, 121, Down, "scroll.icn", 2);
    for (int k = 0; k < 10; ++k) {
        // The tenth row takes '0', as on the digit row of a keyboard: k = 0 gives '1', k = 8 gives
        // '9', k = 9 gives '0'.
        const unsigned key = k == 9 ? '0' : '1' + static_cast<unsigned>(k);
        button(input, 40, 28 + 9 * k, 187, 37 + 9 * k, key, nullptr, 0);
    }
    button(input, 174, 123, 198, 133, Escape, nullptr, 0);
    // The strip between the two scroll arrows is split in half: a click in the upper part pages
    // up, one in the lower part pages down.
    button(input, 187, 35, 198, 73, PageUp, nullptr, 0);
    button(input, 187, 74, 198, 112, PageDown, nullptr, 0);
    // A list that is only read offers neither the 's' region nor the Enter key added below, so
    // nothing in it can be confirmed.
    if (selectable) button(input, 132, 123, 168, 133, 's', nullptr, 0);
    if (withParty) partyButtons(input);
    if (selectable) keyOnly(input, Enter);
    return input;
}

DialogInput vornSheetInput() {
    DialogInput input = named("SHEET");
    static constexpr int kColumns[4] = {10, 61, 112, 177};
    static constexpr int kRows[5] = {24, 47, 70, 93, 116};
    // Keys count down each column before moving right, giving 1001 to 1020. The frame follows from
    // the key: the top button of the second column is the sixth, so it has key 1006 and frame 2 *
    // 5 = 10.
    unsigned key = 1001;
    for (int x : kColumns) {
        for (int y : kRows) {
            button(input, x, y, x + 24, y + 20, key, "view.icn", 2 * (key - 1001));
            ++key;
        }
    }
    // The right-hand column continues the frame count where the grid stops: the last grid button
    // uses frame 38, this one 40.
    button(input, 285, 11, 309, 31, 'i', "view.icn", 40);
    button(input, 285, 43, 309, 63, 'q', "view.icn", 42);
    button(input, 285, 75, 309, 95, 'e', "view.icn", 44);
    button(input, 285, 107, 309, 127, Escape, "view.icn", 46);
    for (std::uint32_t k : {Up, Down, Left, Right, Enter}) keyOnly(input, k);
    partyButtons(input);
    return input;
}

DialogInput vornItemsInput(bool useMode, bool promptOpen) {
    DialogInput input = named("ITEMS");
    // An open prompt replaces the whole layout, so `useMode` has no effect while it is shown.
    if (promptOpen) return itemPrompt();
    unsigned keys[9] = {'w', 'a', 'c', 'm', 'e', 'r', 'd', 'q', Escape};
    unsigned frames[9];
    for (unsigned i = 0; i < 9; ++i) frames[i] = 2 * i;
    // Use mode changes slot 4 alone, from 'e' to 'u'. Its frame 18 follows the nine ordinary ones,
    // which end at 16.
    if (useMode) {
        keys[4] = 'u';
        frames[4] = 18;
    }
    toolbar(input, "items.icn", keys, frames);
    partyButtons(input);
    itemRows(input);
    return input;
}

DialogInput vornBuyInput(bool fixMode) {
    // The mode's own button shows its lit frame.
    return fixMode ? buyToolbar(8, 15, std::nullopt) : buyToolbar(9, 14, std::nullopt);
}

DialogInput vornBuyInput(VornItemService service) {
    const auto value = static_cast<std::size_t>(service);
    // Services 0 to 3 light slots 4 to 7, and any larger value falls back to slot 7. Service 1
    // lights slot 5, the 's' button, with frame 11.
    const std::size_t lit = value <= 3 ? value + 4 : 7;
    return buyToolbar(8, 14, lit);
}

DialogInput vornItemSpellInput(unsigned kind, bool promptOpen) {
    DialogInput input = named("ITEMS");
    if (promptOpen) return itemPrompt();
    // The fifth button depends on the kind: 6 gives 'e', 4 gives 'r', and every other value gives
    // 'g'. Its picture, frame 8, is the same in all three cases.
    const unsigned action = kind == 6 ? 'e' : kind == 4 ? 'r' : 'g';
    const unsigned keys[5] = {'w', 'a', 'c', 'm', action};
    for (int i = 0; i < 5; ++i) {
        button(input, 12 + 34 * i, 109, 36 + 34 * i, 129, keys[i], "buy.icn", 2 * static_cast<unsigned>(i));
    }
    button(input, 284, 109, 308, 129, Escape, "buy.icn", 10);
    // Kind 11 shows the 'g' button but takes 'e' as well, by key only.
    if (kind == 11) keyOnly(input, 'e');
    itemRows(input);
    return input;
}

DialogInput vornInnInput(std::size_t faces, std::size_t members, bool promptOpen) {
    DialogInput input = named("INN");
    // While the prompt is open the faces and the toolbar are left out, so a click can only pick a
    // party member or cancel.
    if (promptOpen) {
        button(input, 225, 84, 249, 104, Escape, kEscIcon, 0);
        memberButtons(input, members);
        return input;
    }
    static constexpr int kX[6] = {16, 52, 87, 122, 157, 192};
    const unsigned keys[6] = {Up, Down, 'd', 'r', 'c', 'x'};
    for (int i = 0; i < 6; ++i) {
        button(input, kX[i], 100, kX[i] + 24, 120, keys[i], "inn.icn", 2 * static_cast<unsigned>(i));
    }
    // These keys work without a button; the six buttons above do not include a way to leave by
    // mouse.
    for (std::uint32_t k : {std::uint32_t{'e'}, Escape, Space}) keyOnly(input, k);
    innFaces(input, faces);
    memberButtons(input, members);
    return input;
}

// Only the faces and Escape react here. The party has no regions, unlike in vornInnInput.
DialogInput vornInnDeleteInput(std::size_t faces) {
    DialogInput input;
    button(input, 225, 120, 249, 140, Escape, kEscIcon, 0);
    innFaces(input, faces);
    return input;
}

DialogInput vornLocationInput(VornLocationDialog dialog) {
    DialogInput input;
    switch (dialog) {
    case VornLocationDialog::smith:
        input = named("SMITH");
        button(input, 261, 108, 285, 128, Escape, kEscIcon, 0);
        textRow(input, 64, 'b');
        // 'r' is taken from the keyboard alone; only 'b' has a clickable row.
        keyOnly(input, 'r');
        break;
    case VornLocationDialog::guild:
        input = named("GUILD");
        button(input, 261, 108, 285, 128, Escape, kEscIcon, 0);
        textRow(input, 64, 'b');
        textRow(input, 74, 's');
        break;
    case VornLocationDialog::training:
        input = named("TRAINING");
        button(input, 281, 108, 305, 128, Escape, "train.icn", 2);
        button(input, 242, 108, 266, 128, 't', "train.icn", 0);
        break;
    case VornLocationDialog::tavern:
        input = named("TAVERN");
        button(input, 281, 108, 305, 128, Escape, "tavern.icn", 0);
        button(input, 242, 108, 266, 128, 's', "tavern.icn", 2);
        textRow(input, 54, 'd');
        textRow(input, 64, 'f');
        textRow(input, 74, 't');
        textRow(input, 84, 'r');
        break;
    case VornLocationDialog::bank:
        // The bank has no party regions.
        input = named("BANK");
        button(input, 234, 108, 259, 128, 'd', "bank.icn", 0);
        button(input, 261, 108, 285, 128, 'w', "bank.icn", 2);
        button(input, 288, 108, 312, 128, Escape, "bank.icn", 4);
        sceneArea(input);
        // Returning here skips the shared ending, which would add the party regions.
        return input;
    case VornLocationDialog::temple:
    // Values outside the enum land on the temple layout, so each call yields a usable dialog.
    default:
        input = named("TEMPLE");
        button(input, 261, 108, 285, 128, Escape, kEscIcon, 0);
        textRow(input, 54, 'h');
        textRow(input, 64, 'd');
        textRow(input, 74, 'u');
        break;
    }
    // Shared ending of every location except the bank, which added its scene area itself.
    partyButtons(input);
    sceneArea(input);
    return input;
}

// No value means that the key does not answer the question, which callers must keep apart from an
// explicit no.
std::optional<bool> vornConfirmAnswer(unsigned key) {
    if (key == Escape || key == 'n') return false;
    if (key == 'y') return true;
    return std::nullopt;
}

std::optional<std::size_t> vornElementSelection(unsigned key) {
    switch (key) {
    case 'f': return 0;
    case 'e': return 1;
    case 'c': return 2;
    case 'a': return 3;
    default: return std::nullopt;
    }
}

}  // namespace kestrin
