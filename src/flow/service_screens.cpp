// What the town service screens share: the key code of an action, the
// Inn's 70 Hz frame boundary, the text of a failed forced save, and the
// Training screen's text and drawing.
#include <limits>
#include <stdexcept>
#include <variant>

#include "flow/event_flow.h"
#include "flow/event_flow_screens.h"
#include "host/system.h"
#include "input/presentation_clock.h"
#include "ui/location_ui.h"

namespace kestrin {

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

std::uint64_t vornNextRefreshBoundary(std::uint64_t ns) {
    constexpr std::uint64_t kSecond = 1'000'000'000;
    constexpr std::uint64_t kRate = 70;
    const std::uint64_t seconds = ns / kSecond;
    const std::uint64_t k = (ns % kSecond) * kRate / kSecond;
    const std::uint64_t within = ((k + 1) * kSecond + kRate - 1) / kRate;
    if (seconds > (std::numeric_limits<std::uint64_t>::max() - within) / kSecond) {
        throw std::overflow_error("Presentation clock exhausted");
    }
    return seconds * kSecond + within;
}

std::string VornEventFlow::forcedSaveError(const VornDosText& texts, const std::exception& error) {
    if (vornIsOutOfSpace(error)) return std::string(texts.scalar("SAVE_AS_SPACE"));
    return error.what();
}

namespace {

const VornEventFlow::TrainingUi& trainingScreen(const std::unique_ptr<VornEventFlow::TrainingUi>& ui) {
    if (!ui) throw std::logic_error("Training screen is not open");
    return *ui;
}

}  // namespace

std::string VornEventFlow::trainingText() const {
    const VornDosText& texts = dosText();
    const TrainingUi& ui = trainingScreen(trainingUi);
    if (!ui.status.empty()) return ui.status;
    return vornLocationText(texts, VornLocationDialog::training, party, ui.member, camera.map, false, {});
}

IndexedFrame VornEventFlow::drawTraining(const IndexedFrame& base) const {
    const VornDosText& texts = dosText();
    const TrainingUi& ui = trainingScreen(trainingUi);
    IndexedFrame out = drawVornLocation(texts, base, ui.artFrame, *font, VornLocationDialog::training, party,
                                        ui.member, camera.map, drawDialogSprite, false, {}, nullptr);
    if (!ui.status.empty()) out = drawVornErrorScroll(texts, out, *font, ui.status);
    return out;
}

}  // namespace kestrin
