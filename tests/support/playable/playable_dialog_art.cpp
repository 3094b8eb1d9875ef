// The playable installation's dialog pictures: the buttons of the character
// sheet, the items and shop screens, the numbered choices, the element
// choice, the journal, the awards page, the training hall, the spell book
// and the Escape button, each labelled with the key that presses it; the
// sheet's field emblems and its selection frame. Frame 2 k is button k raised, 2 k + 1 pressed, as the screens ask.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "support/playable/playable_art.h"

namespace kestrin::test {
namespace {

int dialogShade(int ramp, int level) { return ArtRamp::shade(ramp, level); }

// A button with an arrow that points up (`up`) or down: raised, pressed.
std::pair<SpriteFrame, SpriteFrame> dialogArrowButton(bool up, int width, int height) {
    std::pair<SpriteFrame, SpriteFrame> frames;
    for (const bool pressed : {false, true}) {
        ArtCanvas c = artButton(width, height, pressed);
        const int shift = pressed ? 1 : 0;
        const int cx = width / 2 + shift;
        const int cy = height / 2 + shift;
        const int reach = std::min(width, height) / 2 - 2;
        const int ink = dialogShade(ArtRamp::kGold, 15);
        c.line(cx, cy - reach, cx, cy + reach, ink);
        for (int i = 0; i < reach; ++i) {
            const int y = cy + (up ? -1 : 1) * (reach - i);
            c.line(cx - i, y, cx + i, y, ink);
        }
        (pressed ? frames.second : frames.first) = artFrame(c);
    }
    return frames;
}

// Buttons by label, "^" and "v" drawn as arrows.
void dialogButtons(std::vector<SpriteFrame>& frames, const std::vector<std::string>& labels, int width = 24,
                   int height = 20) {
    for (const std::string& label : labels) {
        const auto [raised, pressed] = label == "^" || label == "v" ? dialogArrowButton(label == "^", width, height)
                                                                     : artLabelledButton(width, height, label);
        frames.push_back(raised);
        frames.push_back(pressed);
    }
}

Bytes dialogButtonFile(const std::vector<std::string>& labels) {
    std::vector<SpriteFrame> frames;
    dialogButtons(frames, labels);
    return artSprite(frames);
}

// "view.icn": the sheet's twenty field emblems (a medallion, coloured by
// the field's column and row), its buttons I (items), Q (quick reference),
// E (exchange) and Esc, and the frame around the chosen field.
Bytes dialogSheetIcons() {
    static constexpr int kColumnRamps[4] = {ArtRamp::kSteel, ArtRamp::kSky, ArtRamp::kFire, ArtRamp::kGold};
    std::vector<SpriteFrame> frames;
    for (int field = 0; field < 20; ++field) {
        const int ramp = kColumnRamps[field / 5];
        for (const bool pressed : {false, true}) {
            ArtCanvas c(24, 20);
            const int shift = pressed ? 1 : 0;
            c.ellipse(12 + shift, 10 + shift, 8, 8, dialogShade(ramp, 3));
            c.ellipse(12 + shift, 10 + shift, 6, 6, dialogShade(ramp, pressed ? 14 : 8 + field % 5));
            c.ellipse(10 + shift, 8 + shift, 2, 2, dialogShade(ramp, 15));
            frames.push_back(artFrame(c));
        }
    }
    dialogButtons(frames, {"I", "Q", "E", "Esc"});
    for (const bool pressed : {false, true}) {
        ArtCanvas chosen(26, 22);
        chosen.frame(0, 0, 26, 22, dialogShade(ArtRamp::kGold, 15));
        if (pressed) chosen.frame(1, 1, 24, 20, dialogShade(ArtRamp::kGold, 10));
        frames.push_back(artFrame(chosen));
    }
    return artSprite(frames);
}

// "scroll.icn": the spell list's small arrows (up, down), the pointer at
// its first row and, where costs are shown, a gem.
Bytes dialogScrollIcons() {
    std::vector<SpriteFrame> frames;
    dialogButtons(frames, {"^", "v"}, 11, 10);
    ArtCanvas pointer(8, 7);
    for (int y = 0; y < 7; ++y) pointer.line(0, y, 6 - 2 * std::abs(y - 3), y, dialogShade(ArtRamp::kFire, 12));
    frames.push_back(artFrame(pointer));
    ArtCanvas gem(8, 8);
    for (int y = 0; y < 8; ++y) {
        const int half = y < 4 ? y : 7 - y;
        gem.line(3 - half, y, 4 + half, y, dialogShade(ArtRamp::kViolet, 9 + half));
    }
    frames.push_back(artFrame(gem));
    return artSprite(frames);
}

}  // namespace

void addDialogArt(std::vector<CcMember>& members) {
    members.emplace_back("view.icn", dialogSheetIcons());
    // The items screen's toolbar, by key; the Use button (frames 18 and
    // 19) stands in the fifth place when an item is to be used.
    members.emplace_back("items.icn", dialogButtonFile({"W", "A", "C", "M", "E", "R", "D", "Q", "Esc", "U"}));
    // A shop's toolbar, by key.
    members.emplace_back("buy.icn", dialogButtonFile({"W", "A", "C", "M", "B", "S", "I", "F", "Esc"}));
    members.emplace_back("esc.icn", dialogButtonFile({"Esc"}));
    members.emplace_back("choose.icn", dialogButtonFile({"1", "2", "3", "4", "5", "6"}));
    // The element choice, by key.
    members.emplace_back("element.icn", dialogButtonFile({"F", "E", "C", "A"}));
    // The journal's buttons, by key, with its scroll arrows.
    members.emplace_back("quest.icn", dialogButtonFile({"I", "Q", "A", "^", "v", "Esc"}));
    // The spell book's buttons, by key.
    members.emplace_back("cast.icn", dialogButtonFile({"C", "N", "Esc"}));
    // The awards page's scroll arrows and Esc.
    members.emplace_back("award.icn", dialogButtonFile({"^", "v", "Esc"}));
    // The training hall's and the quick-fight options' buttons: the first
    // answers T in the hall and N in the options, so it says "OK".
    members.emplace_back("train.icn", dialogButtonFile({"OK", "Esc"}));
    members.emplace_back("scroll.icn", dialogScrollIcons());
}

}  // namespace kestrin::test
