// Merging a translated archive member with its CD counterpart: one rule per
// kind of member keeps the shape the game relies on (string counts, frame
// counts, font banks, record tables) and refuses a translation that breaks
// it. Used by the Russian translation when it substitutes members.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace kestrin {

enum class VornLayerFormat : std::uint32_t {
    EventText = 0,
    MapName = 1,
    StringTable = 2,
    Picture = 3,
    RawPicture = 4,
    Font = 5,
    NewGameContainer = 6,
    MonsterTable = 7,
    MirrorList = 8,
    KeptCd = 9,
};

// "Event text", "map name", ... ; "unknown" for any other value.
const char* vornLayerFormatName(VornLayerFormat format);

// The bytes to serve for a member whose CD bytes are `cd` and whose translated
// bytes are `translated`. Throws std::runtime_error "Russian <name> entry does
// not keep the CD structure: <detail>" when the pair breaks the format's rule.
std::vector<std::uint8_t> vornLayerMerge(VornLayerFormat format, const std::vector<std::uint8_t>& cd,
                                         const std::vector<std::uint8_t>& translated);

}  // namespace kestrin
