// Word checks, the mirror lookup and numeric answers of the input kinds.
#include "events/event_text_steps.h"

#include <algorithm>

namespace kestrin {

namespace {

char textStepsUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

bool vornWordInputValid(std::string_view word) {
    return word.size() <= kVornWordInputLength &&
           std::none_of(word.begin(), word.end(), [](char c) { return static_cast<unsigned char>(c) < 32; });
}

bool sameWord(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return textStepsUpper(x) == textStepsUpper(y); });
}

std::size_t vornMirrorMatch(std::span<const VornMirrorDestination> mirrors, VornMapIdentity map,
                            std::string_view word) {
    std::size_t first = 1;
    std::size_t last = 63;
    if (map.side == VornSide::Umbrane) {
        last = 37;
    } else if (map.number > 32) {
        first = 39;
    }
    last = std::min(last, mirrors.size());
    for (std::size_t m = first; m <= last; ++m) {
        if (sameWord(mirrors[m - 1].name, word)) {
            return m;
        }
    }
    return 0;
}

VornMirrorOutcome vornMirrorOutcome(VornSide side, std::size_t match) {
    using Action = VornMirrorOutcome::Action;
    if (side == VornSide::Umbrane) {
        switch (match) {
            case 33:
                return {Action::Complete, 4};
            case 34:
                return {Action::Complete, 5};
            case 35:
                return {Action::Complete, 3};
            case 36:
                return {Action::Complete, std::nullopt};
            default:
                return {};
        }
    }
    switch (match) {
        case 60:
            return {Action::Complete, 4};
        case 61:
            return {Action::Complete, 5};
        case 40:
            return {Action::Complete, 3};
        case 62:
            return {Action::Complete, std::nullopt};
        case 59:
            return {Action::StageStaff, std::nullopt};
        default:
            return {};
    }
}

VornDisplayPresentation vornDisplayPresentation(VornEventDisplayKind kind) {
    using K = VornPresentationKind;
    using R = VornPresentationResponseRequirement;
    switch (kind) {
        case VornEventDisplayKind::Display:
            return {K::text, R::none, 0, true, false, false, false};
        case VornEventDisplayKind::DoorTextSmall:
            return {K::viewText1, R::none, 0, true, true, false, true};
        case VornEventDisplayKind::DoorTextLarge:
            return {K::viewText2, R::none, 0, true, true, false, true};
        case VornEventDisplayKind::SignText:
            return {K::viewText3, R::none, 0, true, true, false, true};
        case VornEventDisplayKind::SeatTextSmall:
            return {K::viewText4, R::none, 0, true, true, false, true};
        case VornEventDisplayKind::DisplayBottom:
            return {K::bottomText5, R::none, 0, true, false, true, false};
        case VornEventDisplayKind::DisplayBottomTwoLines:
            // Its answer ends the event.
            return {K::bottomText6, R::acknowledge, 1, false, false, false, false};
        case VornEventDisplayKind::DisplayMain:
        case VornEventDisplayKind::DisplayLarge:
            return {K::large, R::none, 0, true, false, true, false};
    }
    return {};
}

std::vector<VornCharacterSelectionMember> vornSelectionMembers(const VornPartyState& party) {
    std::vector<VornCharacterSelectionMember> members;
    const auto& ids = party.party.members;
    for (std::size_t position = 0; position < ids.size(); ++position) {
        const std::uint8_t id = ids[position];
        const VornCharacter& character = party.roster.at(id);
        members.push_back({position, id, character.name.get(), character.canAct()});
    }
    return members;
}

bool vornSelectionMatchesParty(const std::vector<VornCharacterSelectionMember>& selection,
                               const VornPartyState& party) {
    const auto& ids = party.party.members;
    if (selection.size() != ids.size()) {
        return false;
    }
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (selection[i].position != i || selection[i].rosterId != static_cast<std::uint8_t>(ids[i])) {
            return false;
        }
    }
    return true;
}

VornWordAnswer vornWordAnswer(const VornEventConfirmWord& kind, std::string_view firstWord,
                              std::string_view secondWord, std::span<const VornMirrorDestination> mirrors,
                              VornMapIdentity cameraMap, std::string_view input) {
    using Action = VornWordAnswer::Action;
    const std::uint8_t successLine = kind.parameters[1];
    if (input.empty()) {
        return {};
    }
    if (kind.parameters[0] == 0) {
        const std::size_t match = vornMirrorMatch(mirrors, cameraMap, input);
        return match == 0 ? VornWordAnswer{} : VornWordAnswer{Action::Mirror, successLine, match};
    }
    if (sameWord(input, firstWord)) {
        return {Action::Jump, successLine, 0};
    }
    if (sameWord(input, secondWord)) {
        return {Action::Jump, kind.opcode == 0x37 ? kind.extra : successLine, 0};
    }
    return {};
}

std::optional<VornNumericAnswer> vornNumericAnswer(std::span<const std::int32_t> lines, std::int32_t answer) {
    const auto count = static_cast<std::int64_t>(lines.size());
    if (answer < 1 || answer > count + 1) {
        return std::nullopt;
    }
    if (answer == count + 1) {
        return VornNumericAnswer{true, 0};
    }
    return VornNumericAnswer{false, lines[static_cast<std::size_t>(answer - 1)]};
}

}  // namespace kestrin
