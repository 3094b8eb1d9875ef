// Which response answers which request.
#include "events/presentation_request.h"

namespace kestrin {

bool vornResponseMatches(VornPresentationResponseRequirement requirement, const VornPresentationResponse& response) {
    using Signal = VornPresentationResponse::Signal;
    const auto* signal = std::get_if<Signal>(&response.value);
    switch (requirement) {
    case VornPresentationResponseRequirement::none: return signal && *signal == Signal::acknowledge;
    case VornPresentationResponseRequirement::acknowledge: return signal && *signal == Signal::acknowledged;
    case VornPresentationResponseRequirement::yesNo:
        return signal && (*signal == Signal::yes || *signal == Signal::no);
    case VornPresentationResponseRequirement::member:
        return std::holds_alternative<VornPresentationResponse::SelectedCharacter>(response.value) ||
               std::holds_alternative<VornPresentationResponse::CharacterSelectionCancelled>(response.value);
    case VornPresentationResponseRequirement::word: return std::holds_alternative<VornWordInput>(response.value);
    case VornPresentationResponseRequirement::numeric:
        return std::holds_alternative<VornNumericChoice>(response.value);
    default: return false;
    }
}

}  // namespace kestrin
