// The answer to "may the party be put there?": a destination camera checked
// against the maps this program can enter. A refusal is a value with its
// reason, not an exception, because the events and flows that ask turn it
// into their own error or simply stay where they are.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "data/game_folder_fault.h"
#include "model/world_identity.h"

namespace kestrin {

struct VornTransitionTarget {
    static constexpr std::uint32_t kSupported = 0;
    static constexpr std::uint32_t kUnsupported = 1;

    std::uint32_t status = kSupported;
    // Filled in both cases, as far as it was replaced when a refusal happened;
    // its lend token stays empty.
    VornCamera destination;
    std::string reason;  // empty when supported
    // A refusal's cause when a read of the game folder is what failed.
    std::optional<VornGameFolderFault> folderFault;
};

}  // namespace kestrin
