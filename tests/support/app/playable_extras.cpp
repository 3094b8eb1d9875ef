// The playable installation's extras.
#include "support/app/playable_extras.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "formats/dos_text.h"
#include "support/ui/spell_descriptions.h"

namespace kestrin::test {

namespace {

constexpr char kExtrasNewLine = '\x0A';
constexpr char kExtrasNothing = '\x05';

// A module text as a reader sees it: the field's name in words ("Rest
// complete" for REST_COMPLETE), then its conversions, `perLine` to a line.
// The placeholders the module writer leaves fill their whole field, which
// the game's own texts never do: they are laid out to fit their windows.
std::string extrasCompactText(const fixtures::EnglishDosModuleWriter& module, std::string_view field,
                              std::size_t index, std::size_t perLine, bool withName) {
    const auto& layout = VornDosText::layout();
    const auto found = std::find_if(layout.begin(), layout.end(),
                                    [field](const VornDosText::Field& f) { return f.name == field; });
    if (found == layout.end()) throw std::invalid_argument("no module text " + std::string(field));
    std::string text;
    if (withName) {
        for (const char c : field) {
            text += c == '_' ? ' ' : static_cast<char>(text.empty() ? c : std::tolower(static_cast<unsigned char>(c)));
        }
    }
    std::size_t onLine = withName ? 1 : 0;
    std::string_view signature = found->signature;
    while (!signature.empty()) {
        const std::size_t comma = std::min(signature.find(','), signature.size());
        if (onLine == perLine) {
            text += kExtrasNewLine;
            onLine = 0;
        } else if (!text.empty() && text.back() != kExtrasNewLine) {
            text += ' ';
        }
        text += '%';
        text += signature.substr(0, comma);
        ++onLine;
        signature.remove_prefix(std::min(comma + 1, signature.size()));
    }
    // The rest of the field: the markup's no-op control, which the writer
    // draws as nothing, where spaces would wrap into further lines.
    const auto [start, end] = module.extent(field, index);
    text.resize(end - start - 1, kExtrasNothing);
    return text;
}

std::vector<std::string> extrasNumbered(const char* stem, std::size_t count) {
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < count; ++i) texts.push_back(stem + std::to_string(i));
    return texts;
}

void extrasReplace(std::vector<CcMember>& members, const std::vector<CcMember>& added) {
    for (const CcMember& member : added) {
        std::erase_if(members, [&member](const CcMember& m) { return m.name == member.name; });
        members.push_back(member);
    }
}

}  // namespace

void addPlayableExtras(SessionInstallation& session) {
    extrasReplace(session.extraUmbr,
                  {{"award.bin", zeroTerminatedTexts(extrasNumbered("Award ", kPlayableAwardTexts), true)},
                   {"qnotes.bin", zeroTerminatedTexts(extrasNumbered("Note ", kPlayableQuestTexts), true)}});

    fixtures::EnglishDosModuleWriter& module = session.module;
    // The character sheet: its details four to a line inside the template.
    module.setText("CHARACTER_DETAILS", extrasCompactText(module, "CHARACTER_DETAILS", 0, 4, false));
    module.setText("CHARACTER_TEMPLATE", extrasCompactText(module, "CHARACTER_TEMPLATE", 0, 4, false));
    // The casting dialog's caster, one detail a line in its narrow column.
    module.setText("CAST_SPELL_DETAILS", extrasCompactText(module, "CAST_SPELL_DETAILS", 0, 1, false));
    // The rest's warning and its end.
    for (const char* field : {"SOME_CHARS_MAY_DIE", "REST_COMPLETE", "HIT_SPELL_POINTS_RESTORED", "PARTY_IS_STARVING"}) {
        module.setText(field, extrasCompactText(module, field, 0, 2, true));
    }
}

}  // namespace kestrin::test
