// The journal text resource writer.
#include "support/ui/journal_resources.h"

#include "support/ui/spell_descriptions.h"

namespace kestrin::test {

// Fills a list of numbered texts, either awards or quests and notes, which a test may damage
// before bytes() turns it into zero-terminated data.
JournalResourceFile::JournalResourceFile(bool awards) {
    if (awards) {
        for (std::size_t n = 0; n < kAwardTexts; ++n) texts.push_back("Award " + std::to_string(n));
        // Replaces entries the loop has already made, so these two awards take an argument.
        texts[9] = "Award 9 x%u";
        texts[17] = "Award 17 %s";
        return;
    }
    // Quests 0 to 55, then the auto notes 56 to 183.
    for (std::size_t n = 0; n < kQuestTexts; ++n) texts.push_back((n < 56 ? "Quest " : "Note ") + std::to_string(n));
}

JournalResourceFile& JournalResourceFile::breakControls(std::size_t index) {
    // at() throws for an index past the list.
    texts.at(index) += "\x0C" "4";
    return *this;
}

std::vector<std::uint8_t> JournalResourceFile::bytes() const { return zeroTerminatedTexts(texts, finalZero); }

}  // namespace kestrin::test
