// The save-game layer between gameplay and the save files: the identity of
// the installed game data that saves belong to (its fingerprint and the data
// id text that names its managed save folder), the managed save folder and
// its ten slots, the resolution of save paths against every folder of the
// installation, reading and writing one save file with re-validation of the
// file being replaced, and the state of one slot for the slot panels. All
// members are static. One thing is kept between calls, for the process: what
// each slot file held when this copy last listed or wrote it, so that a slot
// another copy of the program saved into since is not overwritten without a
// word. The file services themselves are saveio's (save_io.h), the file
// contents VornSaveFormat's.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "data/game_installation.h"
#include "saves/save_error.h"
#include "saves/save_signature.h"
#include "saves/save_snapshot.h"

namespace kestrin {

// What a slot file held when it was read or written: nothing, or its size
// and CRC-32. Two stamps differ when another save was published there.
struct VornSlotStamp {
    bool present = false;
    std::uint64_t size = 0;
    std::uint32_t crc = 0;

    bool operator==(const VornSlotStamp&) const = default;

    static VornSlotStamp of(std::span<const std::uint8_t> bytes);
};

class VornSaveFile {
public:
    // The steps of the atomic writer at which a step hook is asked; a hook
    // answering true makes that step fail (saveio::write says how).
    // AwaitLock is asked at every poll of a writer lock another writer
    // holds: true stops the wait. Published is asked once the new file has
    // replaced the target, before the folder is flushed.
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
        AwaitLock = 9,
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
        VornSaveCause cause;                       // the failure's cause with Older and Failed
        // Set for a save that lies in the folder of another copy of the game
        // data (another data id): where it lies. Such a save is listed to be
        // tried, never written over.
        std::filesystem::path otherCopy;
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

    // The decoded save at `path` (not resolved here). The decoder's refusal
    // of the bytes is a VornSaveError DamagedSave with the decoder's text;
    // VornUnsupportedSave passes unchanged.
    static VornSaveSnapshot read(const std::filesystem::path& path);

    // Encodes and publishes the snapshot at `target` (already resolved). The
    // file it replaces must be of the same game data (and named, when
    // managed) or of an older format; anything else refuses the write.
    static void write(const std::filesystem::path& target, const VornSaveSnapshot& snapshot, const StepHook& hook,
                      bool managed);

    // Writes slot `slot` of the managed folder; `stateCheck` runs before and
    // after every step and may refuse by throwing. The slot folder must still
    // resolve to the same place just before the rename: "Managed save
    // directory identity changed". When this process listed (inspectSlot) or
    // wrote the slot before, the file must still be what it found or wrote
    // then, or be gone; else the write is refused with SlotChanged ("Save
    // slot changed since it was listed: <path>"), and what was found is kept
    // as seen, so that the next write, once the player has been told, goes
    // over it.
    static void writeSlot(const std::filesystem::path& directory, std::uint32_t slot,
                          const VornSaveSnapshot& snapshot, const GameInstallation& installation,
                          const std::filesystem::path& protectedFolder, const StepHook& hook,
                          const std::function<void()>& stateCheck);

    // The state of one slot file; never throws for a bad file. What it
    // finds is kept as this process's view of the slot (writeSlot).
    static Slot inspectSlot(const std::filesystem::path& slotPath, const VornSaveResourceSignature& signature);

    // The resume point: the game in play as a session last left it, kept
    // beside the ten slots in the managed folder and never one of them. Its
    // file is named after the slot its game belongs to,
    // "resume-<slot>.kvsave"; a slot above 9 throws std::out_of_range "Save
    // slot must be in 0..9".
    static std::filesystem::path resumePath(const std::filesystem::path& directory, std::uint32_t slot);
    // The slot a resume point's file name names; none for any other name.
    static std::optional<std::uint32_t> resumeSlot(const std::filesystem::path& file);
    // The newest resume point of `directory` (by the time it was written);
    // none when there is none or the folder cannot be read. Never throws.
    static std::optional<std::filesystem::path> findResume(const std::filesystem::path& directory);
    // Publishes `bytes` (an encoded save) as the resume point `target` (a
    // path from resolve) with the crash-safe writer, then deletes every other
    // resume point of its folder, so that one is left. The file it replaces
    // is not read: a resume point is the program's own, never the player's
    // save, and one that cannot be read is written over. Safe on any thread.
    static void writeResume(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                            const StepHook& hook);
    // Deletes every resume point of `directory`; a missing one is no fault.
    static void removeResume(const std::filesystem::path& directory);
    // The state of a resume point, as inspectSlot gives a slot's (this
    // process keeps no view of it). Never throws.
    static Slot inspectResume(const std::filesystem::path& file, const VornSaveResourceSignature& signature);
    // The state of a save that lies in another copy's folder: Ready when it
    // reads and has a name, whatever game data it belongs to, with
    // `otherCopy` set to the file; else as inspectSlot. Never throws.
    static Slot inspectOtherCopy(const std::filesystem::path& file);

    // The saves of other copies of the game: the slot files and resume points
    // in the folders beside this copy's managed folder `directory` (each
    // another data id's), at most 64 folders. Never throws; a folder that
    // cannot be read gives nothing.
    struct OtherCopySave {
        std::filesystem::path file;
        std::optional<std::uint32_t> slot;    // a slot file's number
        std::optional<std::uint32_t> resume;  // a resume point's slot
    };
    static std::vector<OtherCopySave> otherCopySaves(const std::filesystem::path& directory);
};

}  // namespace kestrin
