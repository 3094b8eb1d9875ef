// The save-game layer between gameplay and the save files: the identity of
// the installed game data that saves belong to (its fingerprint and the data
// id text that names its managed save folder), the managed save folder and
// its ten slots, the resolution of save paths against every folder of the
// installation, reading and writing one save file with re-validation of the
// file being replaced, and the state of one slot for the slot panels. All
// members are static; nothing is kept between calls. The file services
// themselves are saveio's (save_io.h), the file contents VornSaveFormat's.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "data/game_installation.h"
#include "saves/save_signature.h"
#include "saves/save_snapshot.h"

namespace kestrin {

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

    // One slot as a slot panel shows it.
    struct Slot {
        static constexpr std::uint32_t Empty = 0;   // no slot file
        static constexpr std::uint32_t Ready = 1;   // a named save of this game data
        static constexpr std::uint32_t Older = 2;   // a save of an older format
        static constexpr std::uint32_t Failed = 3;  // any other failure

        std::uint32_t status = Empty;
        std::optional<VornSaveSnapshot> snapshot;  // only when Ready
        std::string message;                       // the failure's text with Older and Failed
    };

    using StepHook = std::function<bool(Operation)>;

    // Reads VORN.CC and (when present) UMBR.CC completely; read failures
    // propagate unchanged.
    static VornSaveResourceSignature fingerprint(const GameInstallation& installation);

    // "<size:16 hex>-<crc:8 hex>" for VORN.CC, then "-" and the same for
    // UMBR.CC, or "-no-umbrane" without it. Lower-case, zero-padded.
    static std::string dataId(const VornSaveResourceSignature& signature);

    // directory / "slot-<slot>.kvsave"; a slot above 9 throws
    // std::out_of_range "Save slot must be in 0..9". The directory is not checked.
    static std::filesystem::path slotPath(const std::filesystem::path& directory, std::uint32_t slot);

    // The managed save folder <root>/Kestrin/Saves/<data id> (root: the
    // per-user data folder unless given), created when missing; every level
    // must be a local folder outside the installation and `protectedFolder`.
    static std::filesystem::path createSlotDirectory(const GameInstallation& installation,
                                                     const std::filesystem::path& protectedFolder,
                                                     const std::optional<std::filesystem::path>& root);
    // The same for the data id of a fingerprint the caller took earlier, so
    // that nothing of the game folder is read now.
    static std::filesystem::path createSlotDirectory(const GameInstallation& installation,
                                                     const VornSaveResourceSignature& signature,
                                                     const std::filesystem::path& protectedFolder,
                                                     const std::optional<std::filesystem::path>& root);

    // saveio::resolve against one protected folder.
    static std::filesystem::path resolve(const std::filesystem::path& target,
                                         const std::filesystem::path& protectedFolder);
    // saveio::resolve against every folder of the installation in turn.
    static std::filesystem::path resolve(const std::filesystem::path& target, const GameInstallation& installation);

    // The decoded save at `path` (not resolved here).
    static VornSaveSnapshot read(const std::filesystem::path& path);

    // Encodes and publishes the snapshot at `target` (already resolved). The
    // file it replaces must be of the same game data (and named, when
    // managed) or of an older format; anything else refuses the write.
    static void write(const std::filesystem::path& target, const VornSaveSnapshot& snapshot, const StepHook& hook,
                      bool managed);

    // Writes slot `slot` of the managed folder; `stateCheck` runs before and
    // after every step and may refuse by throwing. The slot folder must still
    // resolve to the same place just before the rename: "Managed save
    // directory identity changed".
    static void writeSlot(const std::filesystem::path& directory, std::uint32_t slot,
                          const VornSaveSnapshot& snapshot, const GameInstallation& installation,
                          const std::filesystem::path& protectedFolder, const StepHook& hook,
                          const std::function<void()>& stateCheck);

    // The state of one slot file; never throws for a bad file.
    static Slot inspectSlot(const std::filesystem::path& slotPath, const VornSaveResourceSignature& signature);
};

}  // namespace kestrin
