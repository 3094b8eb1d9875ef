// What the town service screens share: the key code of an action, the
// Inn's 70 Hz frame boundary, the text of a failed forced save, and the
// Training screen's text and drawing.
#include <limits>
#include <stdexcept>
#include <variant>

#include "flow/event_flow.h"
#include "flow/event_flow_screens.h"
#include "input/presentation_clock.h"
#include "input/input_keys.h"
#include "saves/save_failure.h"
#include "ui/dialog_layouts.h"
#include "ui/location_ui.h"
#include "ui/shop_ui.h"
#include "ui/town_queries.h"

namespace kestrin {

// Turns an action into one key code, with 0 for an action that has none here. Members start at
// 256, above the single-byte characters, so member index 2 gives 258, while slot index 2 gives the
// character '3'.
std::uint32_t serviceKey(const InputAction& action) {
    if (std::holds_alternative<AcknowledgeAction>(action)) return 13;
    if (std::holds_alternative<YesAction>(action)) return 'y';
    if (std::holds_alternative<NoAction>(action)) return 'n';
    if (std::holds_alternative<CancelInteractionAction>(action)) return 27;
    if (const auto* member = std::get_if<SelectMemberAction>(&action)) {
        return static_cast<std::uint32_t>(256 + member->index);
    }
    if (const auto* slot = std::get_if<SelectInventorySlotAction>(&action)) {
        return static_cast<std::uint32_t>('1' + slot->index);
    }
    if (const auto* key = std::get_if<DialogKeyAction>(&action)) return key->key;
    return 0;
}

// Returns the first 70 Hz boundary strictly after `ns`. From 0 it is 14,285,715, and from there
// 28,571,429.
std::uint64_t vornNextRefreshBoundary(std::uint64_t ns) {
    constexpr std::uint64_t kSecond = 1'000'000'000;
    constexpr std::uint64_t kRate = 70;
    const std::uint64_t seconds = ns / kSecond;
    // Only the part below one second is multiplied, so the product stays under 70 billion whatever
    // the uptime.
    const std::uint64_t k = (ns % kSecond) * kRate / kSecond;
    // The division rounds up. Rounded down, the first boundary would be 14,285,714, for which `k`
    // is still 0, and the function would return its own argument instead of moving on.
    const std::uint64_t within = ((k + 1) * kSecond + kRate - 1) / kRate;
    // Tests the final sum before it is formed, so a clock near its limit throws rather than
    // wrapping to an early time.
    if (seconds > (std::numeric_limits<std::uint64_t>::max() - within) / kSecond) {
        throw std::overflow_error("Presentation clock exhausted");
    }
    return seconds * kSecond + within;
}

std::string VornEventFlow::forcedSaveError(const VornDosText& texts, const std::exception& error) {
    // The cause in the player's words, as every save path tells it; the
    // message, which may name folders, goes to the log.
    return vornSaveFailureNotice(error, texts.scalar("SAVE_AS_SPACE"));
}

std::string VornEventFlow::serviceNotEnoughGold() {
    const VornDosText& texts = dosText();
    if (encounter) encounter->fmEffect(21);
    return vornNotEnoughGold(texts);
}

namespace {

// Gives the const methods below a reference and turns a closed screen into a logic_error instead
// of a null dereference.
const VornEventFlow::TrainingUi& trainingScreen(const std::unique_ptr<VornEventFlow::TrainingUi>& ui) {
    if (!ui) throw std::logic_error("Training screen is not open");
    return *ui;
}

}  // namespace

std::string VornEventFlow::trainingText() const {
    const VornDosText& texts = dosText();
    const TrainingUi& ui = trainingScreen(trainingUi);
    // A status message replaces the location text completely, whereas drawTraining lays it as a
    // scroll over the finished screen.
    if (!ui.status.empty()) return ui.status;
    return vornLocationText(texts, VornLocationDialog::training, party, ui.member, camera.map, false, {});
}

IndexedFrame VornEventFlow::drawTraining(const IndexedFrame& base) const {
    const VornDosText& texts = dosText();
    const TrainingUi& ui = trainingScreen(trainingUi);
    IndexedFrame out = drawVornLocation(texts, base, ui.artFrame, *font, VornLocationDialog::training, party,
                                        ui.member, camera.map, drawDialogSprite, false, {}, nullptr);
    if (!ui.status.empty()) out = drawVornScrollCutToFit(texts, out, *font, ui.status);
    return out;
}

namespace {

DialogInput serviceAcknowledgeInput() {
    DialogInput input;
    input.anyKey = true;
    input.anyClick = true;
    return input;
}

DialogInput serviceKeysInput(std::initializer_list<std::uint32_t> keys) {
    DialogInput input;
    input.keys.assign(keys);
    return input;
}

// Screens other than 1, 6 and 7 fall to `fix`, so a new list screen needs its own case here.
VornItemService serviceListService(std::uint32_t screen) {
    switch (screen) {
    case 1: return VornItemService::buy;
    case 6: return VornItemService::sell;
    case 7: return VornItemService::identify;
    default: return VornItemService::fix;
    }
}

VornLocationDialog serviceLocationDialog(std::uint32_t screen) {
    // The number is cast only from 2 to 5; others, such as 1 or 6, give the Smith's dialog rather
    // than an unrelated enum value.
    return screen >= 2 && screen <= 5 ? static_cast<VornLocationDialog>(screen) : VornLocationDialog::smith;
}

}  // namespace

// Null means neither screen is open; an open screen that is busy returns a default DialogInput
// instead. The Training screen is tested first, and the order of the checks decides which input
// wins.
std::shared_ptr<const DialogInput> VornEventFlow::serviceDialogInput() const {
    const auto shared = [](DialogInput input) { return std::make_shared<const DialogInput>(std::move(input)); };
    if (trainingUi) {
        const TrainingUi& ui = *trainingUi;
        if (ui.stage == 0 || ui.stage == 2) return shared({});
        // Tested before stage 3, so a message must be acknowledged before that stage's Escape and
        // Enter apply.
        if (!ui.status.empty()) return shared(serviceAcknowledgeInput());
        if (ui.stage == 3) return shared(serviceKeysInput({InputKey::Escape, InputKey::Enter}));
        return shared(vornLocationInput(VornLocationDialog::training));
    }
    if (!smithUi) return nullptr;
    const SmithUi& ui = *smithUi;
    if (ui.mode == 0) return shared({});
    // While the farewell sample plays and the party has not departed, the default input is
    // returned ahead of messages and modes.
    if (ui.farewellPlayed && !serviceDeparted &&
        vornServiceSamplePlaying(program, party, ui.artState, presentationClock())) {
        return shared({});
    }
    // Mode 5 is exempt and keeps its Escape and Enter even with a status set. On screen 3 a popup
    // text needs acknowledgement just like a status.
    if (ui.mode != 5 && (!ui.status.empty() || (ui.screen == 3 && !ui.popupText.empty()))) {
        return shared(serviceAcknowledgeInput());
    }
    const bool guild = ui.screen == 5;
    switch (ui.mode) {
    case 1: return shared(vornLocationInput(serviceLocationDialog(ui.screen)));
    case 2: return shared(guild ? vornSpellListInput(false, true) : vornBuyInput(serviceListService(ui.screen)));
    case 3:
        if (guild) return shared(vornSpellConfirmInput(ui.spellInfoMode));
        if (ui.screen == 3) return shared(vornFoodConfirmInput());
        return shared(vornConfirmInput(false));
    case 4: return shared(serviceKeysInput({InputKey::Escape}));
    case 5: return shared(serviceKeysInput({InputKey::Escape, InputKey::Enter}));
    case 6: return shared(vornBankInput());
    case 7: {
        // The only mode here that takes typed text, hence Backspace beside the two closing keys.
        DialogInput input = serviceKeysInput({InputKey::Escape, InputKey::Enter, InputKey::Backspace});
        input.acceptsText = true;
        return shared(std::move(input));
    }
    case 8: return shared(serviceAcknowledgeInput());
    default: return shared({});
    }
}

std::shared_ptr<const DialogInput> VornEventFlow::innInput() const {
    if (!innUi) return nullptr;
    const InnUi& ui = *innUi;
    const auto shared = [](DialogInput input) { return std::make_shared<const DialogInput>(std::move(input)); };
    // Modes above 4 belong to createInput and must leave before the tests below, which would give
    // them the default input.
    if (ui.mode > 4) return createInput();
    if (ui.mode == 0 || ui.mode == 2) return shared(serviceAcknowledgeInput());
    if (ui.mode != 3) return shared({});
    // A message hides the delete and confirm prompts until it is acknowledged.
    if (!ui.message.empty()) return shared(serviceAcknowledgeInput());
    const std::size_t lodged = vornInnLodged(party, camera, ui).size();
    // `page` is an offset into the lodged list: 5 lodged at offset 3 leave 2 shown. An offset at
    // or past the end gives 0, where the bare subtraction could wrap to a huge count.
    const std::size_t shown = lodged > ui.page ? static_cast<std::size_t>(lodged - ui.page) : 0;
    if (ui.prompt == 1) return shared(vornInnDeleteInput(shown));
    if (ui.prompt == 2) return shared(vornConfirmInput(false));
    return shared(vornInnInput(shown, activeMembers(), ui.removeMode));
}

}  // namespace kestrin
