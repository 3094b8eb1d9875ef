// Drawing the title flow's screens: the base picture (background, animation
// frame or credits page), the screen's texts in the original font inside the
// original windows, its button sprites, the fade-in of the palette, and the
// sealed snapshot the frame loop presents.
#include <algorithm>
#include <stdexcept>
#include <utility>

#include "formats/dos_clock.h"
#include "front/title_flow.h"
#include "front/title_flow_steps.h"
#include "saves/save_snapshot.h"
#include "ui/dialog_format.h"
#include "ui/dialog_windows.h"
#include "ui/text_fit.h"

namespace kestrin {

namespace {

using Screen = VornTitleFlow::Screen;

// Takes four edges, not a width and a height, so a caller that holds a size adds it to the corner
// first, as the Panel screen does.
VornTextRect titleRect(int left, int top, int right, int bottom) {
    VornTextRect rect;
    rect.left = left;
    rect.top = top;
    rect.right = right;
    rect.bottom = bottom;
    return rect;
}

// The level shown beside a save: the highest of the active party, 0 for an
// empty party.
std::int32_t titleHighestLevel(const VornSaveSnapshot& snapshot) {
    std::int32_t highest = 0;
    for (const auto& id : snapshot.party.members) {
        highest = std::max(highest, snapshot.roster.at(id.get()).currentLevel());
    }
    return highest;
}

// A snapshot without a journey or without its context answers false and so gets the same letter as
// an Adventurer save. Every difficulty other than Adventurer answers true.
bool titleWarriorSave(const VornSaveSnapshot& snapshot) {
    return snapshot.journey && snapshot.journey->context &&
           snapshot.journey->context->difficulty.get() != VornDifficulty::Adventurer;
}

// What each slot's row of a chooser shows: its name (or state) and details.
struct TitleChooserRows {
    // The two lists run in step: entry s of each belongs to slotStates[s], and titleChooserText
    // reads both by that index.
    std::vector<std::string> names;
    std::vector<std::string> details;
};

TitleChooserRows titleChooserRows(const VornTitleFlow& flow) {
    const VornDosText& texts = *flow.services.texts;
    const std::string& letters = texts.characters("SLOT_DIFFICULTY");
    TitleChooserRows rows;
    for (const VornSaveFile::Slot& slot : flow.slotStates) {
        // The dereferences of snapshot and name below rely on this test. A Ready slot whose
        // snapshot holds no name counts as not named: it reads "Unavailable" and gets no details.
        const bool named = slot.status == VornSaveFile::Slot::Ready && slot.snapshot && slot.snapshot->name;
        if (slot.status == VornSaveFile::Slot::Empty) {
            rows.names.emplace_back(texts.scalar("EMPTY_SLOT"));
        } else if (named && !slot.otherCopy.empty()) {
            // The details' room holds four letters; the mark leads the name,
            // so that a long name cut to its row still shows it.
            rows.names.push_back("Other copy: " + vornLiteralText(*slot.snapshot->name));
        } else {
            rows.names.push_back(named ? vornLiteralText(*slot.snapshot->name) : "Unavailable");
        }
        if (named) {
            // Letter 0 stands for Adventurer and letter 1 for the rest. A SLOT_DIFFICULTY text too
            // short for the index throws std::out_of_range.
            const std::string letter(1, letters.at(titleWarriorSave(*slot.snapshot) ? 1 : 0));
            rows.details.push_back(vornDialogFormat(texts.scalar("SLOT_DETAILS"),
                                                    {letter, std::to_string(titleHighestLevel(*slot.snapshot))}));
        } else {
            // A slot without details still adds an empty entry, or the details of later slots
            // would move up a row.
            rows.details.emplace_back();
        }
    }
    return rows;
}

// Composes the whole chooser as one text. The arguments follow the template's order: the heading,
// three for each slot, then the file name, so two slots make 1 + 2 * 3 + 1 = 8.
std::string titleChooserText(const VornTitleFlow& flow, const TitleChooserRows& rows) {
    const VornDosText& texts = *flow.services.texts;
    const auto scalar = [&](std::string_view key) { return std::string(texts.scalar(key)); };
    std::vector<std::string> arguments;
    arguments.push_back(scalar(flow.screen == Screen::NewGameSlots ? "START_LABEL"
                               : flow.screen == Screen::LoadSlots  ? "LOAD_LABEL"
                                                                   : "SAVE_LABEL"));
    for (std::uint32_t s = 0; s < flow.slotStates.size(); ++s) {
        // selectedSlot is an optional, and an empty one equals no index, so without a selection
        // every row gets "0".
        arguments.push_back(flow.selectedSlot == s ? "15" : "0");
        arguments.push_back(rows.names.at(s));
        arguments.push_back(rows.details.at(s));
    }
    // Slots count from 0 and file numbers from 1, so slot 0 names file 1. Without a selection an
    // empty string is still passed, which keeps the argument count the same.
    arguments.push_back(flow.selectedSlot ? vornDialogFormat(scalar("DOS_FILE_PATTERN"),
                                                             {std::to_string(*flow.selectedSlot + 1)})
                                          : std::string());
    return vornDialogFormat(scalar("CHOOSER"), arguments);
}

// The menu's resume row: one line in a window of its own below the menu's,
// its text cut to the room it has.
IndexedFrame titleResumeRow(const IndexedFrame& picture, const VornFontFormat& font, const std::string& offer) {
    // From the window 40, 177, 280, 197 the box becomes 48, 183, 272, 193: 8 in from the sides, 6
    // from the top and 4 from the bottom.
    const VornTextRect window = vornTitleResumeRow();
    const VornTextRect box = titleRect(window.left + 8, window.top + 6, window.right - 8, window.bottom - 4);
    // These flags must match those given to text() below. Text measured under other options could
    // pass the fit test and then make text() throw for overflow.
    const VornTextRenderOptions options = VornTitleFlow::textOptions(window, box, true, true, true);
    const std::string shown =
        vornFitMessage(font, offer, [&](const std::string& part) { return vornFitsOnePage(font, part, options); });
    return VornTitleFlow::text(picture, font, shown, window, box, true, true, true);
}

}  // namespace

// The menu's window ends at 175, so this one starts 2 below it. Moving either means checking the
// other.
VornTextRect vornTitleResumeRow() { return titleRect(40, 177, 280, 197); }

// Builds the screen in a local picture and replaces canvas only at the end, so an exception, such
// as text() finding an overflow, leaves the previous canvas in place. The timed steps in animateAt
// pass false, which keeps the generation and the input frame through fades, animation, cursor
// blinks and clock updates.
void VornTitleFlow::render(bool newGeneration) {
    if (newGeneration) {
        ++generation;
        inputFrame.reset();  // input given on an older frame no longer counts
    }
    const VornDosText& texts = *services.texts;
    const VornFontFormat& font = *services.font;
    const bool panel = services.panelMode;
    const auto scalar = [&](std::string_view key) { return std::string(texts.scalar(key)); };

    IndexedFrame picture;
    // Panel mode is tested first because a panel bundle may come without animation frames or
    // credits pages; the constructor demands those only outside panel mode.
    if (panel) {
        picture = services.background;
    } else if (screen == Screen::Credits) {
        picture = services.creditsPages.at(creditsPage);
    } else if (!awaitingFirstStep && frameIndex != 0) {
        // Index 0 shows the plain background instead of animationFrames[0]. The constructor starts
        // frameIndex at 1 % count, but the background stays up until animateAt clears
        // awaitingFirstStep.
        picture = services.animationFrames.at(frameIndex);
    } else {
        picture = services.background;
    }
    // The copy may carry its source's seal, which would not fit the pixels about to change; seal()
    // at the end makes a new one.
    picture.sealed.reset();

    // Draws into picture by reference, so it must run after text() has assigned its result, or
    // that result would not include the sprites. Hits without a sprite are skipped.
    const auto drawButtons = [&] {
        for (const DialogHit& hit : dialog().hits) {
            if (hit.sprite) services.drawSprite(picture, hit.sprite->sprite, hit.sprite->frame, hit.sprite->x, hit.sprite->y);
        }
    };

    switch (screen) {
    case Screen::Title:
    case Screen::Credits:
        break;
    case Screen::Menu:
        picture = text(picture, font, scalar("WORLD_MENU"), titleRect(72, 25, 248, 175), titleRect(80, 33, 240, 167),
                       true, true, false);
        drawButtons();
        if (resume) picture = titleResumeRow(picture, font, resume->text);
        break;
    case Screen::Other: {
        // Window, box and template value each grow by 25 a row and must change together. With two
        // rows the window ends at 175, the box at 167, and the template gets 117.
        const int rows = int(endingRows().size());
        const std::string options =
            vornDialogFormat(scalar("OPTIONS_TEMPLATE"), {scalar("WORLD_LABEL"), std::to_string(67 + 25 * rows)});
        picture = text(picture, font, options, titleRect(72, 25, 248, 125 + 25 * rows),
                       titleRect(80, 33, 240, 117 + 25 * rows), true, true, false);
        drawButtons();
        break;
    }
    case Screen::NewGameSlots:
    case Screen::LoadSlots:
    case Screen::SaveSlots: {
        // A save's details (an edited save's level) and its name are cut to
        // the room their row has, the details first.
        const VornTextRect window = titleRect(27, 6, 207, 142);
        // The box stops 20 short of the window's right edge, not 8, because the sprites drawn at x
        // 187 begin where it ends.
        const VornTextRect box = titleRect(35, 14, 187, 134);
        const VornTextRenderOptions options = textOptions(window, box, true, !panel, true);
        TitleChooserRows rows = titleChooserRows(*this);
        rows.details = vornFitComposedRows(
            font, rows.details,
            [&](const std::vector<std::string>& details) { return titleChooserText(*this, {rows.names, details}); },
            options);
        // Each trial composes the complete chooser, so the names are measured beside the details
        // already cut above.
        rows.names = vornFitComposedRows(
            font, rows.names,
            [&](const std::vector<std::string>& names) { return titleChooserText(*this, {names, rows.details}); },
            options);
        picture = text(picture, font, titleChooserText(*this, rows), window, box, true, !panel, true);
        // Asks texts directly, since the local scalar() returns a temporary string whose pointer
        // would dangle after this statement.
        const char* sprite = texts.scalar("CHOOSER_SPRITES").data();
        services.drawSprite(picture, sprite, 4, 39, 26);
        services.drawSprite(picture, sprite, 0, 187, 26);
        services.drawSprite(picture, sprite, 2, 187, 111);
        services.drawSprite(picture, sprite, 5, 132, 123);
        break;
    }
    case Screen::Overwrite: {
        // Without a selection the index becomes the slot count, so at() throws instead of asking
        // about a slot nobody chose.
        const VornSaveFile::Slot& slot = slotStates.at(selectedSlot.value_or(slotStates.size()));
        const std::string name =
            slot.snapshot && slot.snapshot->name ? *slot.snapshot->name : std::string("older Kestrin save");
        const std::string question = vornDialogFormat(scalar("OVERWRITE_CONFIRM"), {vornLiteralText(name)});
        picture = drawVornConfirm(picture, font, question, false, services.drawSprite, !panel, true);
        break;
    }
    case Screen::NameEntry: {
        VornTextRenderOptions options = textOptions(titleRect(52, 149, 268, 198), titleRect(60, 157, 260, 190), true,
                                                    !panel, false);
        picture = nameInput.render(picture, font, scalar("NAME_PROMPT"), options);
        break;
    }
    case Screen::Difficulty:
        picture = text(picture, font, scalar("DIFFICULTY_TEXT"), titleRect(52, 149, 268, 198),
                       titleRect(60, 157, 260, 190), true, true, false);
        drawButtons();
        break;
    case Screen::Notice:
    case Screen::PublicationFailure:
    case Screen::SaveWaiting:
        // Notices carry failures' texts, which may name long paths.
        picture = drawVornScrollCutToFit(picture, font, noticeText, !panel);
        break;
    case Screen::PanelResult: {
        const VornTextRect window = titleRect(99, 59, 237, 141);
        const VornTextRect box = titleRect(107, 67, 229, 133);
        // The same window, box and flags serve the fit test and the drawing, so a message cut here
        // also passes text()'s one-page check.
        const VornTextRenderOptions options = textOptions(window, box, true, false, true);
        const std::string shown = vornFitMessage(
            font, noticeText, [&](const std::string& part) { return vornFitsOnePage(font, part, options); });
        picture = text(picture, font, shown, window, box, true, false, true);
        break;
    }
    case Screen::ConfirmQuit:
    case Screen::ConfirmVavura:
        picture = drawVornConfirm(picture, font, scalar(screen == Screen::ConfirmQuit ? "CONFIRM_QUIT" : "MR_VAVURA"),
                                  false, services.drawSprite, false, false);
        break;
    case Screen::Panel: {
        // This window comes as a corner and a size, so the far edges are sums. With x 50 and width
        // 100 the box runs from 58 to 142.
        const VornDosText::Window& w = texts.window(23);
        const int x = int(w.x);
        const int y = int(w.y);
        const VornTextRect window = titleRect(x, y, x + int(w.width), y + int(w.height));
        const VornTextRect box = titleRect(x + 8, y + 8, x + int(w.width) - 8, y + int(w.height) - 8);
        // A reference, not a copy: the correction on the next line changes the services' own
        // options, so drawing the panel can switch captions on.
        VornSoundOptions& options = services.soundOptions;
        if (options.speech == 0) options.captions = 1;  // the panel never shows both off
        std::vector<std::string> words;
        // The list's order is the order in which the words fill the template.
        for (std::uint8_t on : {options.effects, options.music, options.captions, options.speech}) {
            words.push_back(scalar(on != 0 ? "PANEL_ON" : "PANEL_OFF"));
        }
        const std::string_view descriptor = texts.arguments("PANEL_BUTTON_TEXT");
        // The descriptor holds one more argument than it has commas, and the word list is brought
        // to that length. Three commas keep all four words, more add empty strings, and fewer drop
        // words from the end.
        words.resize(1 + std::size_t(std::count(descriptor.begin(), descriptor.end(), ',')));
        const std::string switches = vornDialogFormat(scalar("PANEL_BUTTON_TEXT"), words);
        const std::string panelText =
            vornDialogFormat(scalar("PANEL_TEXT"), {switches, vornLiteralText(services.currentName)});
        picture = text(picture, font, panelText, window, box, true, false, true);
        drawButtons();
        // Again, so the text stands over the button sprites.
        picture = text(picture, font, panelText, window, box, false, false, true);
        if (clocksShown) {
            // The constructor does not require panelClocks, so its absence shows only once the
            // clocks are to be drawn.
            if (!services.panelClocks) throw std::runtime_error("Missing panel wall clock");
            // One call returns both times: the low 32 bits are the civil clock and the high 32 the
            // play clock. For example, 0x0000000500000007 gives civil 7 and play 5.
            const std::uint64_t clocks = services.panelClocks();
            const std::string civil =
                vornPanelCivilTime(std::uint32_t(clocks), scalar("CLOCK_AM"), scalar("CLOCK_PM"));
            const std::string play = vornPanelPlayTime(std::uint32_t(clocks >> 32));
            const VornTextRect whole = titleRect(0, 0, kWidth, kHeight);
            picture = text(picture, font, vornDialogFormat(scalar("PANEL_CLOCKS"), {civil, play}), whole, whole,
                           false, true, false);
        }
        break;
    }
    }

    // For 255 at level 64: 255 / 4 is 63, 63 * 64 / 128 is 31, and 31 * 4 is 124. At 128 the step
    // is skipped, so the palette keeps its exact values; the formula would turn 255 into 252.
    if (fadeLevel < 128) {
        // The 6-bit DAC value scaled, then widened again; level 0 is black.
        for (std::uint8_t& v : picture.palette) v = std::uint8_t(((v / 4) * fadeLevel / 128) * 4);
    }
    // Sealing comes after the last change to the pixels and the palette.
    picture.seal();
    canvas = std::move(picture);
}

// Composes the rows uncut, so a long name appears here in full even where render() shows it
// shortened.
std::string VornTitleFlow::chooserText() const { return titleChooserText(*this, titleChooserRows(*this)); }

}  // namespace kestrin
