// Where saves live and which saves belong to the installed game data: the
// managed save folder per data id, the resolution of save paths against every
// folder of the installation, reading and writing one save file with the
// re-validation of the file being replaced, the state of one slot, and
// what this process last saw in each slot.
#include <zlib.h>

#include <map>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "saves/save_file.h"
#include "saves/save_format.h"
#include "host/files.h"
#include "saves/save_io.h"

namespace kestrin {

namespace fs = std::filesystem;

namespace {

// What this process last found or wrote in each slot, by resolved path. A
// slot it never saw has no entry, and its first write goes on unchecked.
class SlotsSeen {
public:
    std::optional<VornSlotStamp> find(const fs::path& slot) {
        const std::lock_guard<std::mutex> hold(mutex_);
        const auto at = seen_.find(slot.string());
        if (at == seen_.end()) return std::nullopt;
        return at->second;
    }
    void keep(const fs::path& slot, const VornSlotStamp& stamp) {
        const std::lock_guard<std::mutex> hold(mutex_);
        seen_[slot.string()] = stamp;
    }
    void forget(const fs::path& slot) {
        const std::lock_guard<std::mutex> hold(mutex_);
        seen_.erase(slot.string());
    }

private:
    std::mutex mutex_;
    std::map<std::string, VornSlotStamp> seen_;
};

SlotsSeen& slotsSeen() {
    static SlotsSeen seen;
    return seen;
}

// The decoder's refusal of a file's bytes names a damaged save; another
// format version passes as it is.
VornSaveSnapshot decodeSave(const std::vector<std::uint8_t>& bytes) {
    try {
        return VornSaveFormat::decode(bytes);
    } catch (const VornUnsupportedSave&) {
        throw;
    } catch (const std::exception& failure) {
        throw VornSaveError(VornSaveFault::DamagedSave, failure.what());
    }
}

// The file's bytes of `snapshot`; a managed save must carry a name.
std::vector<std::uint8_t> encodeSave(const VornSaveSnapshot& snapshot, bool managed) {
    std::vector<std::uint8_t> bytes = VornSaveFormat::encode(snapshot);
    if (managed && !snapshot.name) {
        throw std::runtime_error("Managed save requires a name");
    }
    return bytes;
}

// Publishes `bytes`, the encoding of `snapshot`, at `target`. The file it
// replaces must be of the same game data (and named, when managed) or of an
// older format; with `expected`, it must also still be the file this process
// saw there.
void publishSave(const fs::path& target, const VornSaveSnapshot& snapshot, const std::vector<std::uint8_t>& bytes,
                 const VornSaveFile::StepHook& hook, bool managed, const std::optional<VornSlotStamp>& expected) {
    const auto changed = [&](const VornSlotStamp& found) {
        // Told once: the player's next save goes over what is there now.
        slotsSeen().keep(target, found);
        throw VornSaveError(VornSaveFault::SlotChanged, "Save slot changed since it was listed: " + target.string());
    };
    const auto revalidate = [&] {
        // A slot emptied since (its file deleted) holds no one's save to lose.
        if (!saveio::ordinary(target, true)) return;
        const std::vector<std::uint8_t> existingBytes = saveio::read(target);
        if (expected && !(VornSlotStamp::of(existingBytes) == *expected)) changed(VornSlotStamp::of(existingBytes));
        try {
            const VornSaveSnapshot existing = decodeSave(existingBytes);
            if (!(existing.signature == snapshot.signature)) {
                throw VornSaveError(VornSaveFault::ForeignSave, "Save target belongs to different game data");
            }
            if (managed && !existing.name) {
                throw VornSaveError(VornSaveFault::UnnamedSave, "Managed target has no validated name");
            }
        } catch (const VornUnsupportedSave& unsupported) {
            // An older save may be overwritten; a newer one may not.
            if (!unsupported.older) {
                throw;
            }
        }
    };
    saveio::write(target, bytes, revalidate, hook);
}

// Every folder the installation reads from, in the order they are checked:
// its own folder, its data folders, the folders of the plain archives, of the
// UI module and of the archive data files (a disc image's folder).
std::vector<fs::path> protectedFolders(const GameInstallation& installation) {
    std::vector<fs::path> folders{installation.root};
    folders.insert(folders.end(), installation.dataDirectories.begin(), installation.dataDirectories.end());
    for (const fs::path& plain : {installation.vornPath, installation.umbrPath}) {
        if (!plain.empty()) {
            folders.push_back(plain.parent_path());
        }
    }
    for (const auto* file : {&installation.uiModule, &installation.vorn, &installation.umbr, &installation.intro}) {
        if (*file) {
            folders.push_back((*file)->path.parent_path());
        }
    }
    return folders;
}

}  // namespace

fs::path VornSaveFile::resolve(const fs::path& target, const fs::path& protectedFolder) {
    return saveio::resolve(target, protectedFolder);
}

fs::path VornSaveFile::resolve(const fs::path& target, const GameInstallation& installation) {
    fs::path resolved = target;
    for (const fs::path& folder : protectedFolders(installation)) {
        resolved = saveio::resolve(resolved, folder);
    }
    return resolved;
}

namespace {

// The managed folder, each level resolved as a save path of the installation
// would be; `dataId` names its last level, asked only once the levels above
// it are in place.
fs::path managedSlotDirectory(const GameInstallation& installation, const fs::path& protectedFolder,
                              const std::function<std::string()>& dataId, const std::optional<fs::path>& root) {
    const auto resolveDirectory = [&](const fs::path& directory) {
        const fs::path probe = VornSaveFile::resolve(
            VornSaveFile::resolve(directory / "slot-directory-check.kvsave", installation), protectedFolder);
        return probe.parent_path();
    };
    return saveio::createSlotDirectory(resolveDirectory, dataId, root);
}

}  // namespace

fs::path VornSaveFile::createSlotDirectory(const GameInstallation& installation, const fs::path& protectedFolder,
                                           const std::optional<fs::path>& root) {
    return managedSlotDirectory(installation, protectedFolder, [&] { return dataId(fingerprint(installation)); }, root);
}

fs::path VornSaveFile::createSlotDirectory(const GameInstallation& installation,
                                           const VornSaveResourceSignature& signature, const fs::path& protectedFolder,
                                           const std::optional<fs::path>& root) {
    return managedSlotDirectory(installation, protectedFolder, [&] { return dataId(signature); }, root);
}

VornSlotStamp VornSlotStamp::of(std::span<const std::uint8_t> bytes) {
    uLong crc = crc32(0L, Z_NULL, 0);
    // zlib takes at most 4 GiB a call; a save is far smaller.
    crc = crc32(crc, bytes.data(), static_cast<uInt>(bytes.size()));
    return VornSlotStamp{true, bytes.size(), static_cast<std::uint32_t>(crc)};
}

VornSaveSnapshot VornSaveFile::read(const fs::path& path) { return decodeSave(saveio::read(path)); }

void VornSaveFile::write(const fs::path& target, const VornSaveSnapshot& snapshot,
                         const StepHook& hook, bool managed) {
    publishSave(target, snapshot, encodeSave(snapshot, managed), hook, managed, std::nullopt);
}

void VornSaveFile::writeSlot(const fs::path& directory, std::uint32_t slot, const VornSaveSnapshot& snapshot,
                             const GameInstallation& installation, const fs::path& protectedFolder,
                             const StepHook& hook, const std::function<void()>& stateCheck) {
    const auto check = [&] {
        if (stateCheck) {
            stateCheck();
        }
    };
    check();
    const fs::path target = resolve(resolve(slotPath(directory, slot), installation), protectedFolder);
    check();
    const std::vector<std::uint8_t> bytes = encodeSave(snapshot, true);
    const VornSlotStamp written = VornSlotStamp::of(bytes);
    const auto slotHook = [&](Operation step) {
        // The new file is in place from here (the rename is done), whatever
        // a later step says: a failing folder flush must not make this
        // copy's own save look like another copy's.
        if (step == Operation::Published) slotsSeen().keep(target, written);
        check();
        const bool answer = hook && hook(step);
        check();
        // The folder must still be the one resolved above: a folder swapped
        // for a link meanwhile would take the save elsewhere.
        if (step == Operation::Revalidate && resolve(resolve(target, installation), protectedFolder) != target) {
            throw VornSaveError(VornSaveFault::FolderDamaged, "Managed save directory identity changed");
        }
        return answer;
    };
    publishSave(target, snapshot, bytes, slotHook, true, slotsSeen().find(target));
    check();
}

namespace {

// The state of one save file. `seen`, when set, keeps what was found as this
// process's view of a slot; `signature`, when set, must be the save's.
VornSaveFile::Slot inspectFile(const fs::path& file, const VornSaveResourceSignature* signature, bool seen) {
    using Slot = VornSaveFile::Slot;
    Slot slot;
    // Until the file is read, nothing is known of what is there.
    if (seen) slotsSeen().forget(file);
    try {
        if (!saveio::ordinary(file, true)) {
            if (seen) slotsSeen().keep(file, VornSlotStamp{});
            return slot;
        }
        const std::vector<std::uint8_t> bytes = saveio::read(file);
        if (seen) slotsSeen().keep(file, VornSlotStamp::of(bytes));
        VornSaveSnapshot snapshot = decodeSave(bytes);
        if (signature != nullptr && !(snapshot.signature == *signature)) {
            throw VornSaveError(VornSaveFault::ForeignSave, "Save belongs to different game data");
        }
        if (!snapshot.name) {
            throw VornSaveError(VornSaveFault::UnnamedSave, "Managed save has no validated name");
        }
        slot.status = Slot::Ready;
        slot.snapshot = std::move(snapshot);
    } catch (const VornUnsupportedSave& unsupported) {
        slot.status = unsupported.older ? Slot::Older : Slot::Failed;
        slot.message = unsupported.what();
        slot.cause = vornSaveCause(unsupported);
    } catch (const std::exception& failure) {
        slot.status = Slot::Failed;
        slot.message = failure.what();
        slot.cause = vornSaveCause(failure);
    }
    return slot;
}

constexpr std::string_view kResumePrefix = "resume-";
constexpr std::string_view kSlotPrefix = "slot-";
constexpr std::string_view kSaveExtension = ".kvsave";
// How many folders of other copies are looked into, so that a saves folder
// filled with folders of its own cannot hold the title up.
constexpr std::size_t kOtherCopyFolders = 64;

// The digit of "<prefix><digit>.kvsave"; none for any other name.
std::optional<std::uint32_t> numberedSave(const fs::path& file, std::string_view prefix) {
    const std::string name = file.filename().string();
    if (name.size() != prefix.size() + 1 + kSaveExtension.size()) return std::nullopt;
    if (name.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    if (name.compare(prefix.size() + 1, kSaveExtension.size(), kSaveExtension) != 0) return std::nullopt;
    const char digit = name[prefix.size()];
    if (digit < '0' || digit > '9') return std::nullopt;
    return static_cast<std::uint32_t>(digit - '0');
}

}  // namespace

VornSaveFile::Slot VornSaveFile::inspectSlot(const fs::path& slotPath, const VornSaveResourceSignature& signature) {
    return inspectFile(slotPath, &signature, true);
}

VornSaveFile::Slot VornSaveFile::inspectResume(const fs::path& file, const VornSaveResourceSignature& signature) {
    return inspectFile(file, &signature, false);
}

VornSaveFile::Slot VornSaveFile::inspectOtherCopy(const fs::path& file) {
    Slot slot = inspectFile(file, nullptr, false);
    if (slot.status == Slot::Ready) slot.otherCopy = file;
    return slot;
}

fs::path VornSaveFile::resumePath(const fs::path& directory, std::uint32_t slot) {
    if (slot > 9) throw std::out_of_range("Save slot must be in 0..9");
    return directory / (std::string(kResumePrefix) + static_cast<char>('0' + slot) + std::string(kSaveExtension));
}

std::optional<std::uint32_t> VornSaveFile::resumeSlot(const fs::path& file) { return numberedSave(file, kResumePrefix); }

std::optional<fs::path> VornSaveFile::findResume(const fs::path& directory) {
    std::optional<fs::path> newest;
    if (directory.empty()) return newest;
    fs::file_time_type newestTime{};
    // Ten names at most: nothing else of the folder is listed or read.
    for (std::uint32_t slot = 0; slot < 10; ++slot) {
        const fs::path file = resumePath(directory, slot);
        std::error_code error;
        if (!fs::is_regular_file(fs::symlink_status(file, error))) continue;
        const fs::file_time_type written = fs::last_write_time(file, error);
        if (error) continue;
        if (!newest || written > newestTime) {
            newest = file;
            newestTime = written;
        }
    }
    return newest;
}

void VornSaveFile::writeResume(const fs::path& target, std::span<const std::uint8_t> bytes, const StepHook& hook) {
    // Only the kind of file is checked again: a link or folder put there
    // meanwhile is refused, whatever the file before held.
    const auto revalidate = [&target] { (void)saveio::ordinary(target, true); };
    saveio::write(target, bytes, revalidate, hook);
    const fs::path directory = target.parent_path();
    for (std::uint32_t slot = 0; slot < 10; ++slot) {
        const fs::path other = resumePath(directory, slot);
        // The one just written stays; an older one left by a game of another
        // slot goes, so that one resume point is offered.
        if (other.filename() != target.filename()) (void)removeFile(other);
    }
}

void VornSaveFile::removeResume(const fs::path& directory) {
    for (std::uint32_t slot = 0; slot < 10; ++slot) (void)removeFile(resumePath(directory, slot));
}

std::vector<VornSaveFile::OtherCopySave> VornSaveFile::otherCopySaves(const fs::path& directory) {
    std::vector<OtherCopySave> found;
    if (directory.empty() || !directory.has_parent_path()) return found;
    const fs::path root = directory.parent_path();
    const fs::path own = directory.filename();
    std::error_code error;
    fs::directory_iterator entries(root, error);
    std::size_t folders = 0;
    for (; !error && entries != fs::directory_iterator() && folders < kOtherCopyFolders; entries.increment(error)) {
        const fs::directory_entry& entry = *entries;
        std::error_code kind;
        // A link is never followed out of the saves folder.
        if (!entry.is_directory(kind) || entry.is_symlink(kind) || entry.path().filename() == own) continue;
        ++folders;
        for (std::uint32_t slot = 0; slot < 10; ++slot) {
            for (const bool resume : {false, true}) {
                const fs::path file = resume ? resumePath(entry.path(), slot) : slotPath(entry.path(), slot);
                std::error_code status;
                if (!fs::is_regular_file(fs::symlink_status(file, status))) continue;
                OtherCopySave save;
                save.file = file;
                (resume ? save.resume : save.slot) = slot;
                found.push_back(std::move(save));
            }
        }
    }
    return found;
}

}  // namespace kestrin
