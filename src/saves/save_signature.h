// The identity of the installed game data a save belongs to: the sizes and
// CRC-32s of the two world archives. Its own header, since the save snapshot
// holds one and the slot layer, which computes it, holds snapshots.
#pragma once

#include <cstdint>

namespace kestrin {

// Size and CRC-32 of VORN.CC and, when the installation has it, of UMBR.CC.
// INTRO.CC and every other installed file are not part of the identity.
struct VornSaveResourceSignature {
    std::uint64_t vornSize = 0;
    std::uint32_t vornCrc = 0;
    bool umbrPresent = false;
    std::uint64_t umbrSize = 0;  // meaningful only when umbrPresent
    std::uint32_t umbrCrc = 0;   // meaningful only when umbrPresent

    friend bool operator==(const VornSaveResourceSignature& a, const VornSaveResourceSignature& b);
};

}  // namespace kestrin
