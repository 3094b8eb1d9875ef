// Writer of the journal's text resources: zero-terminated texts of our own,
// 184 quest and note texts ("Quest 0" to "Note 183") or 88 award texts
// ("Award 0" to "Award 87"; award 9 takes a count and award 17 a race name,
// as the journal fills them). A test changes texts or their number, drops the
// final zero or breaks a text's control bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kestrin::test {

struct JournalResourceFile {
    static constexpr std::size_t kQuestTexts = 184;
    static constexpr std::size_t kAwardTexts = 88;

    std::vector<std::string> texts;
    bool finalZero = true;  // false: the last text goes without its zero byte

    // The texts of the award resource, or of the quest resource.
    explicit JournalResourceFile(bool awards);
    // Puts a colour control with a missing digit at the end of text `index`.
    JournalResourceFile& breakControls(std::size_t index);
    std::vector<std::uint8_t> bytes() const;
};

}  // namespace kestrin::test
