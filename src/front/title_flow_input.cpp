// The title flow's input rules: the gate every action passes first, the
// transitions of each screen, the save-name entry and the control panel's
// keys with its hidden clock sequence.
#include <exception>
#include <iostream>
#include <variant>

#include "front/save_slot_listing.h"
#include "front/title_flow.h"
#include "front/title_flow_steps.h"
#include "input/input_keys.h"
#include "saves/save_failure.h"
#include "ui/dialog_layouts.h"

namespace kestrin {

namespace {

using Screen = VornTitleFlow::Screen;
using Kind = VornSessionEntry::Kind;

// The key an action stands for; `key` is false for every action that is not
// a dialog key (a cancel stands for Escape all the same).
struct TitleKey {
    std::uint32_t code = 0;
    bool key = false;
};

TitleKey titleKeyOf(const InputAction& action) {
    if (std::holds_alternative<CancelInteractionAction>(action)) return {InputKey::Escape, false};
    if (const auto* dialogKey = std::get_if<DialogKeyAction>(&action)) {
        const std::uint32_t k = dialogKey->key;
        return {k >= 'A' && k <= 'Z' ? k + 32 : k, true};
    }
    return {};
}

VornSessionEntry titleEntry(Kind kind) {
    VornSessionEntry entry;
    entry.kind = kind;
    return entry;
}

// Steps the cursor back and stops its timer, so the blink starts afresh.
void restartTitleCursor(VornTextInput& input) {
    input.phase = input.phase == 0 ? 5 : input.phase - 1;
    input.armed = false;
}

void toggleTitleOption(std::uint8_t& option) { option = option != 0 ? 0 : 1; }

// A slot that cannot be used, as its chooser tells it: a chooser that writes
// (a new game's, Save as) says why a save there would not be written, Load's
// why the save there cannot be read.
std::string titleSlotRefusal(const VornTitleFlow& flow, const VornSaveFile::Slot& slot) {
    if (flow.screen == Screen::LoadSlots) return slot.message;
    return vornSaveFailureSentence(slot.cause, flow.services.texts->scalar("SAVE_AS_SPACE"));
}

// A slot whose path check failed after its chooser was listed, told as its
// chooser tells a failed slot; the message goes to the log.
std::string titlePathRefusal(const VornTitleFlow& flow, const std::exception& failure) {
    std::cerr << "Save slot path check failed: " << failure.what() << '\n';
    VornSaveFile::Slot slot;
    slot.cause = vornSaveCause(failure);
    slot.message = vornSlotReadSentence(slot.cause);
    return titleSlotRefusal(flow, slot);
}

}  // namespace

std::optional<IndexedFrame> VornTitleFlow::handle(const InputAction& action, const FrameToken& frame) {
    if (retired || !frame || frame != inputFrame || pendingEntry || fadeLevel < 128 || !framePresented ||
        awaitingFirstStep) {
        return std::nullopt;
    }
    const auto answer = [this]() -> std::optional<IndexedFrame> { return canvas; };
    const auto rendered = [&] {
        render(true);
        return answer();
    };
    const auto moved = [&](Screen next) {
        setScreen(next);
        return answer();
    };
    const auto noticed = [&](std::string text, Screen back) {
        notice(std::move(text), back);
        return answer();
    };
    const auto leave = [&](VornSessionEntry entry) {
        pendingEntry = std::move(entry);
        return answer();
    };
    const VornDosText& texts = *services.texts;
    const auto uiText = [&](std::string_view key) { return std::string(texts.scalar(key)); };

    if (const auto* typed = std::get_if<TextInputAction>(&action)) {
        if (screen != Screen::NameEntry || typed->text.empty()) return std::nullopt;
        // Byte 127 passes the field's own rules with a font that draws it, but
        // no save can carry it in its name: refused like the control bytes.
        // Refused text changes nothing on screen but the refusal's sign,
        // drawn once, and so needs no picture after that: a burst of it is
        // taken at once.
        const bool changed = typed->text.find('\x7F') != std::string::npos
                                 ? nameInput.refuse()
                                 : nameInput.type(typed->text, *services.font, kMaxNameLength, false);
        if (!changed) return std::nullopt;
        restartTitleCursor(nameInput);
        return rendered();
    }

    const TitleKey key = titleKeyOf(action);
    const bool escape = key.code == InputKey::Escape;
    const Screen back = services.panelMode ? Screen::SaveSlots : Screen::NewGameSlots;
    switch (screen) {
    case Screen::Menu: {
        if (escape) return moved(Screen::Title);
        const std::optional<std::uint32_t> b = buttonIndex(texts, "TITLE", key.code);
        if (b == 0u) {
            newSlots();
            return answer();
        }
        if (b == 1u) {
            const std::uint64_t others = vornRefreshLoadSlots(*this);
            selectedSlot.reset();
            const bool listed = vornAnyTitleSlotSaved(*this);
            // Saves made with another copy are never said to be gone.
            if (others > 0) return noticed(vornOtherCopiesSentence(others), listed ? Screen::LoadSlots : Screen::Menu);
            if (listed) return moved(Screen::LoadSlots);
            return noticed(uiText("NO_SAVES"), Screen::Menu);
        }
        if (b == 2u) {
            creditsPage = 0;
            return moved(Screen::Credits);
        }
        if (b == 3u) return moved(Screen::Other);
        if (key.key && key.code == kResumeKey && resume) {
            const VornSaveFile::Slot& state = resume->state;
            // One that cannot be read is refused as a slot is, and nothing
            // is touched.
            if (state.status != VornSaveFile::Slot::Ready || !state.snapshot) {
                return noticed(state.message, Screen::Menu);
            }
            VornSessionEntry load = titleEntry(Kind::LoadSlot);
            load.slot = resume->slot;
            load.savePath = state.otherCopy.empty() ? resume->file : state.otherCopy;
            load.name = state.snapshot->name.value_or(std::string());
            load.snapshot = std::make_shared<VornSaveSnapshot>(*state.snapshot);
            resumeChosen = true;
            return leave(std::move(load));
        }
        return std::nullopt;
    }
    case Screen::Title:
        return moved(Screen::Menu);
    case Screen::Other: {
        if (escape) return moved(Screen::Menu);
        if (services.hollinPresent) {
            const std::optional<std::uint32_t> e = buttonIndex(texts, "OTHER_ENDING", key.code);
            VornSessionEntry ending;
            ending.endingScore = kTitleEndingScore;
            if (e == 0u && services.umbraneWon) ending.kind = Kind::UmbraneEnding;
            if (e == 1u && services.hollinWon) ending.kind = Kind::HollinEnding;
            if (e == 2u && services.worldWon) ending.kind = Kind::WorldEnding;
            if (ending.kind != Kind::Title) return leave(std::move(ending));
        }
        const std::optional<std::uint32_t> b = buttonIndex(texts, "OTHER", key.code);
        if (!b) return moved(Screen::Menu);
        const bool hollin = *b == 1;
        const std::function<std::string()>& check =
            hollin ? services.hollinIntroCheck : services.umbraneIntroCheck;
        if (*b >= 2 || !check || (hollin && !services.hollinPresent)) {
            return noticed("not supported yet", Screen::Other);
        }
        std::string refusal = check();
        if (!refusal.empty()) return noticed(std::move(refusal), Screen::Other);
        return leave(titleEntry(hollin ? Kind::HollinIntro : Kind::UmbraneIntro));
    }
    case Screen::Credits:
        if (creditsPage + 1 < services.creditsPages.size()) {
            ++creditsPage;
            return rendered();
        }
        return moved(Screen::Menu);
    case Screen::NewGameSlots:
    case Screen::LoadSlots:
    case Screen::SaveSlots: {
        const std::optional<std::uint32_t> b = buttonIndex(texts, "CHOOSER", key.code);
        if (escape || b == 12u) return moved(services.panelMode ? Screen::Panel : Screen::Menu);
        if (b && *b >= 2 && *b <= 11) {
            selectedSlot = *b - 2;
            const VornSaveFile::Slot& slot = slotStates[*selectedSlot];
            if (slot.status == VornSaveFile::Slot::Failed) return noticed(titleSlotRefusal(*this, slot), screen);
            return rendered();
        }
        if ((key.key && key.code == InputKey::Enter) || b == 15u) {
            choose();
            return answer();
        }
        return std::nullopt;
    }
    case Screen::Overwrite: {
        const std::optional<bool> yes = vornConfirmAnswer(key.code);
        if (!yes) return std::nullopt;
        return moved(*yes ? Screen::NameEntry : back);
    }
    case Screen::NameEntry: {
        if (escape) return moved(back);
        if (!key.key) return std::nullopt;
        std::string& name = nameInput.text;
        if (key.code == InputKey::Enter && !name.empty()) {
            if (!services.panelMode) return moved(Screen::Difficulty);
            VornSessionEntry save = titleEntry(Kind::PanelSave);
            save.slot = selectedSlot.value();
            save.name = name;
            return leave(std::move(save));
        }
        if (key.code == InputKey::Backspace) nameInput.erase();
        restartTitleCursor(nameInput);
        return rendered();
    }
    case Screen::Difficulty: {
        if (escape) return moved(Screen::NewGameSlots);
        const std::optional<std::uint32_t> b = buttonIndex(texts, "DIFFICULTY", key.code);
        if (!b) return std::nullopt;
        VornSessionEntry start = titleEntry(Kind::NewGame);
        start.slot = selectedSlot.value();
        try {
            start.savePath = services.slotPathProvider(start.slot);
        } catch (const std::exception& e) {
            // The slot's folder went bad since the chooser was listed: the
            // title says why and stays.
            return noticed(titlePathRefusal(*this, e), Screen::NewGameSlots);
        }
        start.name = nameInput.text;
        start.difficulty = *b != 0 ? 1 : 0;
        return leave(std::move(start));
    }
    case Screen::Notice:
    case Screen::PanelResult:
        return moved(noticeReturn);
    case Screen::PublicationFailure:
        return leave(titleEntry(escape ? Kind::GiveUpPublication : Kind::RetryPublication));
    case Screen::SaveWaiting:
        if (!escape || !waitRetry) return std::nullopt;
        waitEnded = true;
        return leave(*waitRetry);
    case Screen::Panel:
        break;
    case Screen::ConfirmQuit:
    case Screen::ConfirmVavura: {
        const std::optional<bool> yes = vornConfirmAnswer(key.code);
        if (!yes) return std::nullopt;
        if (!*yes) return moved(Screen::Panel);
        return leave(titleEntry(screen == Screen::ConfirmQuit ? Kind::Quit : Kind::VaDovezi));
    }
    }

    // The control panel.
    if (escape) {
        retire();
        return std::nullopt;
    }
    if (!key.key) return std::nullopt;
    const std::optional<std::uint32_t> b = buttonIndex(texts, "PANEL", key.code);
    // The hidden clock sequence g, o, b, r comes before the buttons; a key out
    // of order closes the panel.
    switch (key.code) {
    case 'g':
        clockSequence |= 1;
        break;
    case 'o':
        if ((clockSequence & 1) == 0) {
            retire();
            return std::nullopt;
        }
        clockSequence |= 2;
        break;
    case 'b':
        if ((clockSequence & 3) != 3) {
            retire();
            return std::nullopt;
        }
        clockSequence |= 4;
        break;
    case 'r':
        if (clockSequence == 7) {
            clocksShown = true;
            clocksDeadline = 0;
            return rendered();
        }
        break;
    default:
        if (!b) {
            retire();
            return std::nullopt;
        }
    }
    if (!b) return std::nullopt;

    VornSoundOptions& options = services.soundOptions;
    std::uint8_t* toggled = nullptr;
    if (*b == 0) toggled = &options.effects;
    if (*b == 1) toggled = &options.music;
    if (*b == 6) toggled = &options.captions;
    if (*b == 7) toggled = &options.speech;
    if (toggled) {
        toggleTitleOption(*toggled);
        if (options.speech == 0) options.captions = 1;  // never both off
        changedOption = *b;
        return rendered();
    }
    const bool saving = *b == 3 || *b == 4;
    if (*b == 2 || saving) {
        if (services.inCombat) return noticed(uiText(saving ? "NO_SAVING_IN_COMBAT" : "NO_LOADING_IN_COMBAT"), Screen::Panel);
        if (!services.savingAllowed) return noticed(services.unavailableReason, Screen::Panel);
        if (saving && services.saveRestricted) return noticed(uiText("SAVE_RESTRICTED"), Screen::Panel);
        if (*b == 3 && services.currentSlot) {
            panelSaveAs = false;
            VornSessionEntry save = titleEntry(Kind::PanelSave);
            save.slot = *services.currentSlot;
            save.name = services.currentName;
            return leave(std::move(save));
        }
        panelSaveAs = saving;
        vornRefreshTitleSlots(*this);
        selectedSlot.reset();
        nameInput.text.clear();
        if (saving) return moved(Screen::SaveSlots);
        if (vornAnyTitleSlotSaved(*this)) return moved(Screen::LoadSlots);
        return noticed(uiText("NO_SAVES"), Screen::Panel);
    }
    if (*b == 5) return moved(Screen::ConfirmQuit);
    if (*b == 8) return moved(Screen::ConfirmVavura);
    return std::nullopt;
}

void VornTitleFlow::choose() {
    if (!selectedSlot) return;
    const VornSaveFile::Slot& slot = slotStates.at(*selectedSlot);
    if (slot.status == VornSaveFile::Slot::Failed) {
        notice(titleSlotRefusal(*this, slot), screen);
        return;
    }
    if (screen == Screen::NewGameSlots || screen == Screen::SaveSlots) {
        nameInput.text.clear();
        setScreen(slot.status == VornSaveFile::Slot::Empty ? Screen::NameEntry : Screen::Overwrite);
        return;
    }
    if (screen != Screen::LoadSlots) return;
    if (slot.status == VornSaveFile::Slot::Ready && slot.snapshot) {
        VornSessionEntry load = titleEntry(Kind::LoadSlot);
        load.slot = *selectedSlot;
        try {
            // A save of another copy is tried where it lies.
            load.savePath = slot.otherCopy.empty() ? services.slotPathProvider(load.slot) : slot.otherCopy;
        } catch (const std::exception& e) {
            notice(titlePathRefusal(*this, e), Screen::LoadSlots);
            return;
        }
        load.name = slot.snapshot->name.value_or(std::string());
        load.snapshot = std::make_shared<VornSaveSnapshot>(*slot.snapshot);
        pendingEntry = std::move(load);
    } else if (slot.status == VornSaveFile::Slot::Older) {
        notice(slot.message, Screen::LoadSlots);
    }
}

}  // namespace kestrin
