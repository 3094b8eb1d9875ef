// The spell description resource writer.
#include "support/ui/spell_descriptions.h"

namespace kestrin::test {

// Numbers the default texts from 0 and flattens a list of texts into resource bytes.
SpellDescriptionFile::SpellDescriptionFile(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) texts.push_back("Spell " + std::to_string(i));
}

std::vector<std::uint8_t> zeroTerminatedTexts(const std::vector<std::string>& texts, bool finalZero) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        out.insert(out.end(), texts[i].begin(), texts[i].end());
        // Without finalZero, "a" and "b" give a, 0, b. An empty list gives no bytes, with or
        // without finalZero.
        if (finalZero || i + 1 < texts.size()) out.push_back(0);
    }
    return out;
}

std::vector<std::uint8_t> SpellDescriptionFile::bytes() const { return zeroTerminatedTexts(texts, finalZero); }

}  // namespace kestrin::test
