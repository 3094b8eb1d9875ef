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
