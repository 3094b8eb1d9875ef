// Writers of the small text resources the asset source reads from the
// archives: a map display name ("vorn0005.txt", "umbrx120.txt", ...: the name
// and its NUL) and tavern.bin (78 NUL-terminated strings one after another).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kestrin::fixtures {

using Bytes = std::vector<std::uint8_t>;

// The resource name of a map's display name: "vorn" (side 0) or "umbr"
// (side 1), then the number in four digits below 100, "x" and three or more
// digits from 100 on, then ".txt".
std::string mapNameResource(int side, unsigned number);

struct MapNameText {
    std::string name = "Sandy Shore";
    bool terminated = true;  // a NUL after the name
    std::size_t padTo = 0;   // then bytes 'z' up to this size

    Bytes bytes() const;
};

struct TavernFile {
    // "Tavern tip 0" to "Tavern tip 77".
    TavernFile();
    std::vector<std::string> strings;
    bool terminateLast = true;  // false: the last string goes without its NUL

    Bytes bytes() const;
};

}  // namespace kestrin::fixtures
