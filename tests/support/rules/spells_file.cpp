// The spells.vrn writer.
#include "support/rules/spells_file.h"

#include <cstdio>

namespace kestrin::test {

std::vector<std::string> placeholderSpellNames() {
    std::vector<std::string> names;
    for (int id = 0; id < 77; ++id) {
        char name[16];
        std::snprintf(name, sizeof name, "Spell %02d", id);
        names.emplace_back(name);
    }
    return names;
}

std::vector<std::uint8_t> writeSpellsFile(const SpellsFileOptions& options) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < options.names.size(); ++i) {
        bytes.insert(bytes.end(), options.names[i].begin(), options.names[i].end());
        // Comparing i + 1 with the size singles out the last name, the only one whose zero is
        // optional.
        if (i + 1 < options.names.size() || options.terminateLast) {
            bytes.push_back(0);
        }
    }
    // When the last name has no zero, these bytes follow it directly and a reader would take them
    // as part of the name.
    bytes.insert(bytes.end(), options.trailing.begin(), options.trailing.end());
    return bytes;
}

}  // namespace kestrin::test
