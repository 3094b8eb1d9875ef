// The playable installation's extras.
#include "support/playable/playable_extras.h"

#include <algorithm>
#include <string>
#include <vector>

#include "support/ui/spell_descriptions.h"

namespace kestrin::test {

namespace {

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
}

}  // namespace kestrin::test
