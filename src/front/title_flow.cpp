// The title flow's state operations: changing screens, re-opening the flow
// for the next showing, notices, the presentation hand-shake, the input
// context and the dialog of each screen.
#include "front/title_flow.h"

#include <stdexcept>
#include <utility>

#include "front/title_flow_steps.h"
#include "input/input_keys.h"
#include "ui/dialog_layouts.h"

namespace kestrin {

namespace {

using Screen = VornTitleFlow::Screen;
using Kind = VornSessionEntry::Kind;

// Moves the title state machine from screen to screen and describes the input that each screen
// takes. The screen-changing operations set their fields first and then call render, directly or
// through setScreen or notice, so the picture shows the finished state. A decision that handle
// cannot carry out waits in pendingEntry and blocks further input until one of the re-opening
// operations here resets it. A frame takes input only after presented has marked it as shown and
// completeInput has stored it as inputFrame. Both compare it with the canvas token first.
std::uint32_t titleLowered(std::uint32_t key) { return key >= 'A' && key <= 'Z' ? key + 32 : key; }

// Each button of a DOS table as a hit with its own (lowered) key; `frame`
// gives the sprite frame of the button at a table position, or nothing for a
// button drawn by no sprite.
template <typename FrameOf>
void titleButtons(DialogInput& input, const VornDosText& texts, std::string_view table, const char* sprite,
                  FrameOf frameOf) {
    const std::vector<VornDosText::Button>& buttons = texts.buttons(table);
    for (std::size_t position = 0; position < buttons.size(); ++position) {
        const VornDosText::Button& b = buttons[position];
        const std::optional<std::uint32_t> frame = frameOf(position, b);
        // The table holds position and size while the hit takes edges, so x 10 with width 50
        // covers 10 to 60. A button without a frame gets a null sprite, which keeps its fallback 0
        // from meaning sprite frame 0.
        button(input, int(b.x), int(b.y), int(b.x + b.width), int(b.y + b.height), titleLowered(b.key),
               frame ? sprite : nullptr, frame.value_or(0));
    }
}

// Nothing is copied: the pointer leads into the storage behind the scalar and is good only as long
// as that lives.
const char* titleSpriteName(const VornDosText& texts, std::string_view key) { return texts.scalar(key).data(); }

// Buttons use every second sprite frame, so table position 3 gives frame 6.
std::optional<std::uint32_t> titleEvenFrame(std::size_t position, const VornDosText::Button&) {
    return std::uint32_t(2 * position);
}

}  // namespace

// Replaces the whole array, so rows that vornRefreshLoadSlots took from other copies disappear
// again before a chooser that writes is shown.
void vornRefreshTitleSlots(VornTitleFlow& flow) { flow.slotStates = flow.services.slotProvider(); }

std::uint64_t vornRefreshLoadSlots(VornTitleFlow& flow) {
    vornRefreshTitleSlots(flow);
    if (!flow.services.otherCopies) return 0;
    VornOtherCopies copies = flow.services.otherCopies();
    for (std::size_t n = 0; n < flow.slotStates.size(); ++n) {
        // Listed where this copy's own slot is empty, never over one of its saves.
        if (flow.slotStates[n].status == VornSaveFile::Slot::Empty) flow.slotStates[n] = std::move(copies.newest[n]);
    }
    // The count is passed on as given, even when no empty row was left to list any of those saves.
    // The menu shows its notice about other copies whenever it is above 0.
    return copies.saves;
}

// Failed and older saves count too, so Load still opens its chooser for them and can tell the
// player why they do not load.
bool vornAnyTitleSlotSaved(const VornTitleFlow& flow) {
    for (const VornSaveFile::Slot& slot : flow.slotStates) {
        if (slot.status != VornSaveFile::Slot::Empty) return true;
    }
    return false;
}

bool vornAnimatedTitleScreen(Screen screen) {
    return screen == Screen::Menu || screen == Screen::Title || screen == Screen::Other || screen == Screen::Notice;
}

void VornTitleFlow::setScreen(Screen next) {
    // Needs the old value of screen, so it must run before the assignment below. Coming from a
    // still screen, the old deadline is dropped and the timer starts afresh; going from Menu to
    // Other leaves it running.
    if (vornAnimatedTitleScreen(next) && !vornAnimatedTitleScreen(screen)) {
        animationDeadline = 0;
        if (next == Screen::Menu && screen == Screen::Credits) {
            // The menu fades in again, at half speed.
            fadeLevel = 0;
            // Reaching level 128 takes 64 steps of 2 instead of 32 steps of 4. Input stays closed
            // until then.
            fadeStep = 2;
            framePresented = false;
            fadeDeadline = 0;
        }
    }
    if (next == Screen::NameEntry) nameInput.restart();
    screen = next;
    render(true);
}

void VornTitleFlow::offerResume() {
    // Cleared first, so panel mode or an absent provider leaves no offer, and with it no resume
    // row and no resume key.
    resume.reset();
    if (!services.panelMode && services.resumeOffer) resume = services.resumeOffer();
}

void VornTitleFlow::returnToTitle() {
    retired = false;
    pendingEntry.reset();
    // A session played since may have left another resume point.
    offerResume();
    resumeChosen = false;
    selectedSlot.reset();
    nameInput.text.clear();
    noticeText.clear();
    fadeLevel = 0;
    fadeStep = 4;
    screen = Screen::Title;
    const std::size_t frames = services.animationFrames.size();
    // Starts at frame 1, or at 0 when there is only one frame. The test for none avoids a division
    // by zero.
    frameIndex = frames == 0 ? 0 : std::uint32_t(1 % frames);
    awaitingFirstStep = true;
    framePresented = false;
    stepReady = false;
    fadeDeadline = 0;
    animationDeadline = 0;
    // Input given on a frame of the previous showing is refused until completeInput hands over a
    // new one.
    inputFrame.reset();
    render(true);
}

void VornTitleFlow::notice(std::string text, Screen back) {
    noticeText = std::move(text);
    noticeReturn = back;
    // Tests the screen being left, so it has to come before the assignment below.
    if (!vornAnimatedTitleScreen(screen)) animationDeadline = 0;
    screen = Screen::Notice;
    render(true);
}

void VornTitleFlow::publicationFailure(std::string text) {
    retired = false;
    pendingEntry.reset();
    noticeText = std::move(text);
    // noticeReturn is not set because this screen does not go back: handle answers Escape with a
    // give-up entry and other keys with a retry entry.
    screen = Screen::PublicationFailure;
    render(true);
}

void VornTitleFlow::loadFailure(std::string text) {
    pendingEntry.reset();
    notice(std::move(text), Screen::LoadSlots);
}

void VornTitleFlow::startupFailure(std::string text) {
    retired = false;
    pendingEntry.reset();
    resumeChosen = false;
    // The key that puts the refusal away shows the menu, whether a load, a
    // resume or a new game was refused.
    notice(std::move(text), Screen::Menu);
}

void VornTitleFlow::panelFailure(std::string text) {
    pendingEntry.reset();
    notice(std::move(text), Screen::Panel);
}

void VornTitleFlow::hollinIntroFailure(std::string text) {
    pendingEntry.reset();
    notice(std::move(text), Screen::Other);
}

void VornTitleFlow::umbraneIntroFailure(std::string text) {
    pendingEntry.reset();
    notice(std::move(text), Screen::Title);
}

void VornTitleFlow::panelResult(std::string text, bool success) {
    pendingEntry.reset();
    // After Save as the player returns to the slot chooser, which must list the save just written.
    if (panelSaveAs) vornRefreshTitleSlots(*this);
    noticeText = std::move(text);
    noticeReturn = panelSaveAs ? Screen::SaveSlots : Screen::Panel;
    setScreen(success ? Screen::PanelResult : Screen::Notice);
}

void VornTitleFlow::saveWaiting(std::string text, std::function<bool()> ready, std::uint64_t patienceNs,
                                VornSessionEntry retry) {
    retired = false;
    pendingEntry.reset();
    noticeText = std::move(text);
    waitReady = std::move(ready);
    waitRetry = std::move(retry);
    waitPatience = patienceNs;
    // Both times start at 0, meaning not set, because no clock reading is passed in here. The
    // retry entry is kept so that Escape in handle can leave it pending.
    waitPoll = 0;
    waitEnd = 0;
    waitEnded = false;
    if (!vornAnimatedTitleScreen(screen)) animationDeadline = 0;
    screen = Screen::SaveWaiting;
    render(true);
}

// Unlike newSlots, this keeps the selected slot and the typed name.
void VornTitleFlow::cancelPublication() {
    retired = false;
    pendingEntry.reset();
    vornRefreshTitleSlots(*this);
    screen = Screen::NewGameSlots;
    render(true);
}

void VornTitleFlow::newSlots() {
    retired = false;
    pendingEntry.reset();
    selectedSlot.reset();
    nameInput.text.clear();
    vornRefreshTitleSlots(*this);
    screen = Screen::NewGameSlots;
    render(true);
}

// Does not render. The panel's Save reads these values later to write to the running game's slot
// without opening the chooser.
void VornTitleFlow::panelCurrent(std::uint32_t slot, std::string name) {
    services.currentSlot = slot;
    services.currentName = std::move(name);
}

void VornTitleFlow::soundOptions(VornSoundOptions options) {
    services.soundOptions = options;
    render(true);
}

void VornTitleFlow::retire() noexcept {
    retired = true;
    // A half-typed clock sequence does not survive closing: g and o before it and b after it would
    // not count together.
    clockSequence = 0;
    clocksShown = false;
    inputFrame.reset();
}

void VornTitleFlow::presented(const FrameToken& frame) {
    // Tokens are compared by identity, not by picture, so an earlier token is refused even if its
    // pixels are the same.
    if (retired || !frame || frame != canvas.sealed) throw std::logic_error("Stale title presentation");
    framePresented = true;
    stepReady = true;
}

void VornTitleFlow::completeInput(FrameToken frame) {
    if (retired || !frame || frame != canvas.sealed) throw std::logic_error("Stale title input handoff");
    inputFrame = std::move(frame);
}

InputContext VornTitleFlow::inputContext(const FrameToken& frame) const {
    InputContext context;
    context.generation = generation;
    context.generationChecked = false;
    // States the same conditions as the gate at the top of handle; change the two together, or the
    // host would offer input that handle drops.
    context.acceptsInput = !retired && frame && frame == inputFrame && !pendingEntry && fadeLevel == 128 &&
                           framePresented && !awaitingFirstStep;
    context.dialog = std::make_shared<DialogInput>(dialog());
    context.hideCursor = false;
    return context;
}

std::vector<Kind> VornTitleFlow::endingRows() const {
    std::vector<Kind> rows;
    // Without that archive no ending is offered, whatever has been won. Otherwise the order is
    // fixed and dialog turns each position into a screen row.
    if (!services.hollinPresent) return rows;
    if (services.umbraneWon) rows.push_back(Kind::UmbraneEnding);
    if (services.hollinWon) rows.push_back(Kind::HollinEnding);
    if (services.worldWon) rows.push_back(Kind::WorldEnding);
    return rows;
}

std::optional<std::uint32_t> VornTitleFlow::buttonIndex(const VornDosText& texts, std::string_view table,
                                                        std::uint32_t key) {
    for (const VornDosText::Button& b : texts.buttons(table)) {
        // Only the table's key is lowered here, so the caller must pass a lowered one: 'q' finds a
        // button stored as 'Q', but 'Q' finds nothing.
        if (titleLowered(b.key) == key) return b.index;
    }
    return std::nullopt;
}

DialogInput VornTitleFlow::dialog() const {
    if (screen == Screen::Overwrite || screen == Screen::ConfirmQuit || screen == Screen::ConfirmVavura) {
        return vornConfirmInput(false);
    }
    DialogInput input;
    input.keys.push_back(InputKey::Escape);
    const VornDosText& texts = *services.texts;
    switch (screen) {
    case Screen::Menu:
        titleButtons(input, texts, "TITLE", titleSpriteName(texts, "TITLE_BUTTONS"), titleEvenFrame);
        if (resume) {
            const VornTextRect row = vornTitleResumeRow();
            button(input, row.left, row.top, row.right, row.bottom, kResumeKey, nullptr, 0);
        }
        break;
    case Screen::Other: {
        const char* sprite = titleSpriteName(texts, "OTHER_BUTTONS");
        titleButtons(input, texts, "OTHER", sprite, titleEvenFrame);
        const std::vector<VornDosText::Button>& endings = texts.buttons("OTHER_ENDING");
        const std::vector<Kind> rows = endingRows();
        for (std::size_t row = 0; row < rows.size(); ++row) {
            // Ending rows stack below the intro buttons in the order won.
            const bool world = rows[row] == Kind::WorldEnding;
            const bool hollin = rows[row] == Kind::HollinEnding;
            // Position, size and key come from the fixed table entry, but the height on screen
            // comes from the row. If only the world ending is won, it uses entry 2 and frame 8 in
            // the first row.
            const VornDosText::Button& b = endings.at(world ? 2 : hollin ? 1 : 0);
            const std::uint32_t frame = world ? 8 : hollin ? 6 : 4;
            // Rows lie 25 pixels apart, at 103, 128 and 153.
            const int y = int(103 + 25 * row);
            button(input, int(b.x), y, int(b.x + b.width), y + int(b.height), titleLowered(b.key), sprite, frame);
        }
        break;
    }
    case Screen::NewGameSlots:
    case Screen::LoadSlots:
    case Screen::SaveSlots:
        titleButtons(input, texts, "CHOOSER", titleSpriteName(texts, "CHOOSER_SPRITES"),
                     [](std::size_t position, const VornDosText::Button& b) -> std::optional<std::uint32_t> {
                         // An unpainted button can still be clicked and still counts as a
                         // position, so the frames of later buttons do not shift.
                         if (!b.paint) return std::nullopt;
                         return std::uint32_t(2 * position);
                     });
        // handle treats Enter like chooser button 15; both call choose.
        input.keys.push_back(InputKey::Enter);
        break;
    case Screen::NameEntry:
        input.acceptsText = true;
        input.extendedText = true;
        input.keys.push_back(InputKey::Backspace);
        input.keys.push_back(InputKey::Enter);
        break;
    case Screen::Difficulty:
        titleButtons(input, texts, "DIFFICULTY", titleSpriteName(texts, "DIFFICULTY_BUTTONS"), titleEvenFrame);
        break;
    case Screen::SaveWaiting:
        break;  // Escape alone: the wait goes on until the lock is free
    case Screen::Panel:
        // Keys without a button must arrive too: handle follows the clock sequence with them and
        // closes the panel on others.
        input.anyKey = true;
        input.rawKeys = true;
        input.outsideKey = 0;  // a click beside every button closes the panel
        input.name = "PANEL";
        titleButtons(input, texts, "PANEL", titleSpriteName(texts, "PANEL_SPRITES"),
                     [](std::size_t, const VornDosText::Button&) -> std::optional<std::uint32_t> { return 0u; });
        break;
    default:  // Title, Credits, Notice, PublicationFailure, PanelResult
        // No buttons are needed here, since any key or click moves on. Escape stays listed
        // separately because PublicationFailure gives it a different answer.
        input.contextFlag = true;
        input.anyKey = true;
        input.anyClick = true;
        break;
    }
    return input;
}

}  // namespace kestrin
