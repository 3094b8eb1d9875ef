// The game flags: 256 yes/no marks per world half through which the map
// scripts and the world rules remember what has happened. An owner of its
// own, handed to every gameplay operation beside the world, the party state
// and the camera; its lend token is never copied with the flags.
#pragma once

#include <array>
#include <cstdint>

#include "model/borrow_owner.h"
#include "model/watched_values.h"

namespace kestrin {

class VornGameFlags {
public:
    VornGameFlags() = default;
    // Every flag copied in order, each a watched store.
    explicit VornGameFlags(const std::array<bool, 512>& values);

    // The index when 0 to 255 (compared unsigned, so negatives fail too);
    // otherwise std::out_of_range "Game flag index outside 0..255".
    static std::uint32_t checkedIndex(std::int32_t index);
    // side * 256 + index; a side above 1 fails first with std::out_of_range
    // "Invalid game-flag side", then the index as above.
    static std::uint32_t checkedIndex(std::uint32_t side, std::int32_t index);

    bool isSet(std::uint32_t side, std::int32_t index) const;
    void set(std::uint32_t side, std::int32_t index);
    void clear(std::uint32_t side, std::int32_t index);
    // The flat forms address the first world half (Hollin) only.
    bool isSet(std::int32_t index) const;
    void set(std::int32_t index);
    void clear(std::int32_t index);

    mutable VornGameplayBorrowOwner borrowOwner;
    // Element side * 256 + index.
    VornMutableArray<bool, 512> flags;

private:
    void store(std::uint32_t element, bool value);
};

}  // namespace kestrin
