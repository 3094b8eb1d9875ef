// The playable installation's title and control-panel texts. Every text is
// written in the original markup: positions in pixels from the text box's
// top-left corner, centred lines, colours, the narrow font size; the rest
// of a field is the markup's no-op control, which draws nothing where spaces
// could wrap into one more line. The buttons, the panel's window and the
// credits pages are placed to go with the texts:
//
//   title menu      window 72,25 to 248,175: the name and the keys on top,
//                   the four buttons (New Game, Load Game, Credits, Other)
//                   at x 110, y 53 + 25 i, how to quit below them;
//   other menu      the two intro buttons where the first two title buttons
//                   are, the endings won below them, the way back last;
//   slot chooser    box 35,14 to 187,134: heading and how to choose, then
//                   in the narrow size ten slot rows of 9 pixels from y 33
//                   (name, then difficulty and level at x 157), "Esc:
//                   back" and the chosen slot on the last row, around the
//                   chooser's two fixed marks at 39,26 and 132,123;
//   control panel   window 48,24 to 272,176: a heading, two columns of four
//                   buttons (switches left, saves and the rescue right) and
//                   Quit below them, each button labelled with its key, the
//                   game's name, the hidden clocks and the way back.
#include "support/playable/playable_texts.h"

#include <string>
#include <string_view>
#include <vector>

#include "support/ui/spell_descriptions.h"

namespace kestrin::test {

namespace {

constexpr std::string_view ttCentre = "\x03" "c";
constexpr std::string_view ttLeft = "\x03" "l";
constexpr std::string_view ttInk = "\x0C" "d";  // the default text colour
constexpr std::string_view ttNarrow = "\x02";
constexpr char ttNewLine = '\x0A';
constexpr char ttNothing = '\x05';
// Headings: a dark red that reads on the parchment.
constexpr int ttHeading = 9;

std::string ttDigits(int value, int width) {
    std::string digits = std::to_string(value);
    return std::string(std::size_t(width) - digits.size(), '0') + digits;
}
std::string ttColour(int colour) { return "\x0C" + ttDigits(colour, 2); }
std::string ttX(int x) { return "\x09" + ttDigits(x, 3); }
std::string ttY(int y) { return "\x0B" + ttDigits(y, 3); }
std::string ttAt(int x, int y) { return ttY(y) + ttX(x); }

// A field's text, the rest of the field filled with the no-op control.
void ttSet(fixtures::EnglishDosModuleWriter& module, std::string_view field, const std::string& text) {
    const auto [start, end] = module.extent(field);
    std::string padded = text;
    padded.resize(end - start - 1, ttNothing);
    module.setText(field, padded);
}

// ------------------------------------------------------------ title menu

// The title buttons: New, Load, Credits, Other, keyed by their labels'
// first letters, one under the other in the menu's window.
constexpr int ttTitleX = 110;
constexpr int ttTitleY = 53;
constexpr int ttTitleStep = 25;

void ttTitle(fixtures::EnglishDosModuleWriter& module) {
    std::vector<fixtures::DosButton>& title = module.code.buttons["TITLE"];
    const char keys[] = "NLCO";
    for (std::size_t i = 0; i < title.size(); ++i) {
        title[i] = {ttTitleX, std::uint8_t(ttTitleY + ttTitleStep * int(i)), 100, 18, std::uint8_t(keys[i]), 1};
    }
    // The other menu's intro buttons (Umbrane, Hollin) and its endings
    // (Umbrane, Hollin, World): letters apart from each other, so that an
    // ending won never takes an intro's key.
    module.code.otherKeys = {'U', 'H'};
    module.code.endingKeys = {'M', 'L', 'W'};

    // The menu's text box is 80,33 to 240,167; the buttons take 53 to 146.
    // The menu's title is the tail of its text, from the thirtieth byte.
    const std::string menu = std::string(ttCentre) + ttColour(ttHeading) + "World of Vorn" + ttNewLine +
                             std::string(ttInk) + "Keys: N, L, C and O" + ttAt(0, 117) + "Close the window to quit";
    ttSet(module, "WORLD_MENU", menu);
    const std::uint64_t tail = module.extent("WORLD_MENU_TITLE").first - module.extent("WORLD_MENU").first;
    ttSet(module, "WORLD_MENU_TITLE", menu.substr(tail));

    // The other menu: its label, then the way back at the y the menu gives
    // (below the endings won).
    ttSet(module, "WORLD_LABEL", "Other");
    ttSet(module, "OPTIONS_TEMPLATE", std::string(ttCentre) + ttColour(ttHeading) + "%s" + ttNewLine +
                                          std::string(ttInk) + "Replay intros and endings" + "\x0B" "%03d" + ttX(0) +
                                          "Escape: back to the menu");
}

constexpr int ttCreditsHeading = 22;
constexpr int ttCreditsText = 26;

// Four pages on the credits picture (a border 4 to 10 pixels in), each
// centred, with the key that turns it at the foot.
std::vector<std::string> ttCreditsPages() {
    // Light letters on the dark picture: a pale gold heading, cream rows.
    const auto page = [](const std::string& heading, const std::vector<std::string>& lines, const std::string& foot) {
        std::string text = std::string(ttCentre) + ttY(32) + ttColour(ttCreditsHeading) + heading + ttNewLine +
                           ttColour(ttCreditsText);
        for (const std::string& line : lines) text += ttNewLine + line;
        return text + ttAt(0, 172) + foot;
    };
    const std::string next = "A key or a click: the next page";
    return {
        page("Credits",
             {"This small world is Kestrin's own:", "its town, pictures and words were",
              "made for trying the program", "without a game of your own.", "", "Everything else Kestrin reads",
              "from the player's installed game."},
             next),
        page("The start town",
             {"The party starts in a town, facing", "a sign: Space reads it.", "",
              "Turn around: a treasure lies south,", "someone waits east with a question,",
              "and one step north an ambush waits."},
             next),
        page("Playing",
             {"Arrow keys walk and turn.", "F1 to F6 show the party.", "", "Tab opens the control panel:",
              "save, load, or quit (H, then Y).", "Closing the window quits too.", "",
              "A saved game shows A (easier) or", "W (harder) and the party's level."},
             next),
        page("Thank you",
             {"for trying this small world.", "", "With your own copy of the game,", "the whole of Vorn awaits."},
             "A key or a click: back to the menu"),
    };
}

// ---------------------------------------------------------- new game, load

void ttChooser(fixtures::EnglishDosModuleWriter& module) {
    // The box is 35,14 to 187,134. The heading stands at x 16 (about the
    // middle for all three labels); below it, in the narrow size (rows of 9
    // pixels), how to choose centred, clear of the mark at 39,26, then the ten
    // slots from y 33 to 122 and the last row from 123, left and right of
    // the mark at 132,123. A centred row is one run of letters: every
    // control in it would centre the letters after it again. The rows show
    // no letters (their buttons' keys, C to L, have no room in this field),
    // so the way to choose is told in what the rows show: a click.
    std::string chooser = ttX(16) + "%s game: pick a slot" + ttNewLine + std::string(ttNarrow) +
                          std::string(ttCentre) + "Click a slot, then Enter" + std::string(ttLeft) + ttNewLine;
    for (int slot = 0; slot < 10; ++slot) {
        // Colour (the chosen one's is 15), name, then the details at x 157:
        // a 20-letter name (at most 120 pixels) ends before them.
        chooser += "\x0C" "%2u" "%s" + ttX(122) + "%s" + ttNewLine;
    }
    chooser += std::string(ttInk) + "Esc: back" + ttX(105) + "%s";
    ttSet(module, "CHOOSER", chooser);
    ttSet(module, "START_LABEL", "New");
    ttSet(module, "LOAD_LABEL", "Load");
    ttSet(module, "SAVE_LABEL", "Save");
    ttSet(module, "EMPTY_SLOT", "Empty");
    // Difficulty letter (A or W) and the party's highest level.
    ttSet(module, "SLOT_DETAILS", "%c %u");
    ttSet(module, "DOS_FILE_PATTERN", "Slot %02d");

    // Buttons 0 and 1 carry the chooser's first two marks (no action), the
    // slots are their rows, 12 goes back (over "Esc: back"), 15 chooses
    // (over the chosen slot's name); 13 and 14 have no action and sit in
    // the window's corners.
    std::vector<fixtures::DosButton>& buttons = module.code.buttons["CHOOSER"];
    buttons[0] = {187, 26, 7, 7, 'A', 1};
    buttons[1] = {187, 111, 7, 7, 'B', 1};
    for (std::uint8_t slot = 0; slot < 10; ++slot) {
        buttons[2 + slot] = {35, std::uint8_t(33 + 9 * slot), 152, 9, std::uint8_t('C' + slot), 0};
    }
    buttons[12] = {35, 123, 56, 9, 'M', 0};
    buttons[13] = {27, 6, 4, 4, 'N', 0};
    buttons[14] = {203, 138, 4, 4, 'O', 0};
    buttons[15] = {140, 123, 47, 9, 'P', 0};

    // The questions stand above the yes and no buttons and name their keys.
    ttSet(module, "OVERWRITE_CONFIRM", std::string(ttCentre) + "Replace" + ttNewLine + "%s?" + ttNewLine + "(Y/N)");
    // The typed name follows on the second row, centred.
    ttSet(module, "NAME_PROMPT", std::string(ttCentre) + "Type a name and press Enter:" + ttNewLine);
    // One row above the two buttons (Adventurer, Warrior) in the box 60,157
    // to 260,190.
    ttSet(module, "DIFFICULTY_TEXT", std::string(ttCentre) + "Easier (A) or harder (W) game?");
    module.code.buttons["DIFFICULTY"] = {{66, 168, 90, 20, 'A', 1}, {164, 168, 90, 20, 'W', 1}};

    // Notices on the error scroll: two centred rows of 200 pixels.
    ttSet(module, "NO_SAVES", "There are no saved games yet.");
    ttSet(module, "NEW_SPACE",
          std::string("Disk full: the game was not saved.") + ttNewLine + "Any key: retry. Escape: give up.");
}

// ----------------------------------------------------------- control panel

// The panel's window and its buttons; every button is one picture
// (PANEL_SPRITES, 96 by 14), labelled by the panel's text.
constexpr fixtures::DosWindow ttPanelWindow{48, 24, 224, 152};
constexpr int ttPanelWidth = 96;
constexpr int ttPanelHeight = 14;
constexpr int ttPanelLeft = 60;
constexpr int ttPanelRight = 164;
constexpr int ttPanelMiddle = 112;
constexpr int ttPanelTop = 46;
constexpr int ttPanelStep = 18;
constexpr int ttPanelLabel = 22;

void ttPanel(fixtures::EnglishDosModuleWriter& module) {
    module.code.windows[23] = ttPanelWindow;
    // Button j does function j: 0 sound effects, 1 music, 2 load, 3 save,
    // 4 save as, 5 quit, 6 captions, 7 speech, 8 the rescue. The keys are
    // the module's own (A C D E F H I J K).
    const std::pair<int, int> places[] = {{ttPanelLeft, 0},  {ttPanelLeft, 1},  {ttPanelRight, 0},
                                          {ttPanelRight, 1}, {ttPanelRight, 2}, {ttPanelMiddle, 4},
                                          {ttPanelLeft, 2},  {ttPanelLeft, 3},  {ttPanelRight, 3}};
    std::vector<fixtures::DosButton>& buttons = module.code.buttons["PANEL"];
    for (std::size_t j = 0; j < buttons.size(); ++j) {
        const auto [x, row] = places[j];
        buttons[j].x = std::uint16_t(x);
        buttons[j].y = std::uint8_t(ttPanelTop + ttPanelStep * row);
        buttons[j].width = ttPanelWidth;
        buttons[j].height = ttPanelHeight;
        buttons[j].paint = 1;
    }

    // Labels are centred on their buttons: x is the button's middle, y its
    // top plus 3, both from the text box's corner (56, 32).
    const int boxLeft = ttPanelWindow.x + 8;
    const int boxTop = ttPanelWindow.y + 8;
    const auto label = [&](int x, int row, const std::string& words) {
        return ttAt(x + ttPanelWidth / 2 - boxLeft, ttPanelTop + ttPanelStep * row + 3 - boxTop) + words;
    };
    ttSet(module, "PANEL_ON", "on");
    ttSet(module, "PANEL_OFF", "off");
    // Pale gold letters on the wooden keys, as the title's buttons have.
    ttSet(module, "PANEL_BUTTON_TEXT", ttColour(ttPanelLabel) + label(ttPanelLeft, 0, "A: Sound %s") + label(ttPanelLeft, 1, "C: Music %s") +
                                           label(ttPanelLeft, 2, "I: Captions %s") +
                                           label(ttPanelLeft, 3, "J: Speech %s"));
    ttSet(module, "PANEL_TEXT",
          std::string(ttCentre) + ttColour(ttHeading) + "Control panel" + std::string(ttInk) + "%s" +
              label(ttPanelRight, 0, "D: Load") + label(ttPanelRight, 1, "E: Save") +
              label(ttPanelRight, 2, "F: Save as") + label(ttPanelRight, 3, "K: Rescue") +
              label(ttPanelMiddle, 4, "H: Quit") + std::string(ttInk) + ttAt(0, 104) + "Game: %s" + ttAt(0, 124) +
              "Escape: back to the game");
    // The hidden clocks (g, o, b, r) on the free row between the game's name
    // and the way back, over the whole screen.
    ttSet(module, "PANEL_CLOCKS", std::string(ttY(146)) + std::string(ttCentre) + "Clock %sm, played %s");
    ttSet(module, "CLOCK_AM", "a");
    ttSet(module, "CLOCK_PM", "p");

    ttSet(module, "CONFIRM_QUIT", std::string(ttCentre) + "Quit the game?" + ttNewLine + ttNewLine + "(Y/N)");
    ttSet(module, "MR_VAVURA", std::string(ttCentre) + "To town, for all" + ttNewLine + "your gems? (Y/N)");
    ttSet(module, "NO_LOADING_IN_COMBAT", "Finish the fight to load.");
    ttSet(module, "NO_SAVING_IN_COMBAT", "Finish the fight to save.");
    ttSet(module, "SAVE_RESTRICTED", "You cannot save the game here.");
    ttSet(module, "SAVE_AS_SPACE", "Disk full: the game was not saved.");
    ttSet(module, "SAVED_NOTICE", std::string(ttCentre) + ttY(15) + "The game is saved as" + ttNewLine + "%s");
}

}  // namespace

void addPlayableTitleTexts(SessionInstallation& session) {
    fixtures::EnglishDosModuleWriter& module = session.module;
    ttTitle(module);
    ttChooser(module);
    ttPanel(module);
    const CcMember credits{module.text("CREDITS_RESOURCE"), zeroTerminatedTexts(ttCreditsPages(), true)};
    addReplacingMembers(session.extraVorn, {credits});
    addReplacingMembers(session.extraUmbr, {credits});
}

}  // namespace kestrin::test
