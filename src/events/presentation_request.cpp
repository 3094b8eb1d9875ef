// Which response answers which request, and how town services are shown.
#include "events/presentation_request.h"

namespace kestrin {

// Two stateless functions: one picks the kind and requirement for a town service, the other tests
// a response against a requirement. An entrance gets none, which the plain acknowledge signal
// matches; a service screen needs the separate acknowledged signal.
VornServicePresentation vornServicePresentation(std::uint32_t service, bool entranceSite) {
    if (entranceSite) {
        return {VornPresentationKind::entrance, VornPresentationResponseRequirement::none};
    }
    static constexpr std::array<std::uint32_t, 6> kKinds = {17, 13, 18, 16, 15, 14};
    // Service 2 gives 18; an index of 6 or more takes 13 instead of reading past the table.
    const std::uint32_t kind = service < kKinds.size() ? kKinds[service] : 13;
    return {static_cast<VornPresentationKind>(kind), VornPresentationResponseRequirement::acknowledge};
}

bool vornResponseMatches(VornPresentationResponseRequirement requirement, const VornPresentationResponse& response) {
    using Signal = VornPresentationResponse::Signal;
    // Null when the response holds another alternative, so the signal cases test the pointer
    // before reading it.
    const auto* signal = std::get_if<Signal>(&response.value);
    switch (requirement) {
    case VornPresentationResponseRequirement::none: return signal && *signal == Signal::acknowledge;
    case VornPresentationResponseRequirement::acknowledge: return signal && *signal == Signal::acknowledged;
    case VornPresentationResponseRequirement::yesNo:
        return signal && (*signal == Signal::yes || *signal == Signal::no);
    case VornPresentationResponseRequirement::member:
        // Cancelling also counts as an answer; the selected index is not checked against the
        // selection here.
        return std::holds_alternative<VornPresentationResponse::SelectedCharacter>(response.value) ||
               std::holds_alternative<VornPresentationResponse::CharacterSelectionCancelled>(response.value);
    case VornPresentationResponseRequirement::word: return std::holds_alternative<VornWordInput>(response.value);
    case VornPresentationResponseRequirement::numeric:
        return std::holds_alternative<VornNumericChoice>(response.value);
    default: return false;
    }
}

}  // namespace kestrin
