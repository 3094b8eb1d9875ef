// The playable installation's extras.
#include "support/app/playable_extras.h"

#include <algorithm>
#include <string>
#include <vector>

#include "support/ui/spell_descriptions.h"
#include "support/view/frame_art.h"
#include "support/view/view_installation.h"

namespace kestrin::test {

namespace {

// Block sprites in the frame art's manner, with as many frames as the
// dialogs draw.
std::vector<CcMember> extrasSprites() {
    fixtures::ViewInstallation view;
    fixtures::FrameArt::installBlocks(view, {{"fecp.brd", 16, 6, 6}, {"border.icn", 53, 10, 10}});
    return view.vornMembers;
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
    extrasReplace(session.extraVorn, extrasSprites());
}

}  // namespace kestrin::test
