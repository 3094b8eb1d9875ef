// Map-name and tavern text writers.
#include "support/formats/text_resources.h"

#include <cstdio>

namespace kestrin::fixtures {

// Builds map-name resource names and the bytes of small text files; here side 0 with number 53
// gives "vorn0053.txt", and any side other than 1 also gets "vorn".
std::string mapNameResource(int side, unsigned number) {
    char name[24];
    std::snprintf(name, sizeof name, number >= 100 ? "%sx%03u.txt" : "%s%04u.txt", side == 1 ? "umbr" : "vorn",
                  number);
    return name;
}

Bytes MapNameText::bytes() const {
    Bytes out(name.begin(), name.end());
    // The NUL goes in before the padding, so the filler stands after the terminator.
    if (terminated) {
        out.push_back(0);
    }
    if (out.size() < padTo) {
        out.resize(padTo, 'z');
    }
    return out;
}

TavernFile::TavernFile() {
    for (int k = 0; k < 78; ++k) {
        strings.push_back("Tavern tip " + std::to_string(k));
    }
}

Bytes TavernFile::bytes() const {
    Bytes out;
    for (std::size_t k = 0; k < strings.size(); ++k) {
        out.insert(out.end(), strings[k].begin(), strings[k].end());
        // Only the last string can lose its NUL; the separators between strings stay.
        if (terminateLast || k + 1 < strings.size()) {
            out.push_back(0);
        }
    }
    return out;
}

}  // namespace kestrin::fixtures
