// The save-game layer between gameplay and the save files: the identity of
// the installed game data that saves belong to (its fingerprint and the data
// id text that names its managed save folder) and the paths of the ten save
// slots in such a folder. All members are static; nothing is kept between
// calls.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "data/game_installation.h"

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

class VornSaveFile {
public:
    // The steps of the atomic writer at which a step hook is asked; a hook
    // answering true makes that step fail (saveio::write says how).
    enum class Operation : std::uint32_t {
        OpenTemporary = 0,
        Write = 1,
        ShortWrite = 2,
        Flush = 3,
        Close = 4,
        Replace = 5,
        Revalidate = 6,
        CleanUpTemporary = 7,
        Published = 8,
    };

    // Reads VORN.CC and (when present) UMBR.CC completely; read failures
    // propagate unchanged.
    static VornSaveResourceSignature fingerprint(const GameInstallation& installation);

    // "<size:16 hex>-<crc:8 hex>" for VORN.CC, then "-" and the same for
    // UMBR.CC, or "-no-umbrane" without it. Lower-case, zero-padded.
    static std::string dataId(const VornSaveResourceSignature& signature);

    // directory / "slot-<slot>.kvsave"; a slot above 9 throws
    // std::out_of_range "Save slot must be in 0..9". The directory is not checked.
    static std::filesystem::path slotPath(const std::filesystem::path& directory, std::uint32_t slot);
};

}  // namespace kestrin
