// Where saves live and which saves belong to the installed game data: the
// managed save folder per data id, the resolution of save paths against every
// folder of the installation, reading and writing one save file with the
// re-validation of the file being replaced, and the state of one slot.
#include <stdexcept>
#include <vector>

#include "saves/save_file.h"
#include "saves/save_format.h"
#include "saves/save_io.h"

namespace kestrin {

namespace fs = std::filesystem;

namespace {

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

fs::path VornSaveFile::createSlotDirectory(const GameInstallation& installation, const fs::path& protectedFolder,
                                           const std::optional<fs::path>& root) {
    const auto resolveDirectory = [&](const fs::path& directory) {
        const fs::path probe = resolve(resolve(directory / "slot-directory-check.kvsave", installation), protectedFolder);
        return probe.parent_path();
    };
    return saveio::createSlotDirectory(resolveDirectory, [&] { return dataId(fingerprint(installation)); }, root);
}

fs::path VornSaveFile::createSlotDirectory(const GameInstallation& installation,
                                           const VornSaveResourceSignature& signature, const fs::path& protectedFolder,
                                           const std::optional<fs::path>& root) {
    const auto resolveDirectory = [&](const fs::path& directory) {
        const fs::path probe = resolve(resolve(directory / "slot-directory-check.kvsave", installation), protectedFolder);
        return probe.parent_path();
    };
    return saveio::createSlotDirectory(resolveDirectory, [&] { return dataId(signature); }, root);
}

VornSaveSnapshot VornSaveFile::read(const fs::path& path) {
    return VornSaveFormat::decode(saveio::read(path));
}

void VornSaveFile::write(const fs::path& target, const VornSaveSnapshot& snapshot,
                         const StepHook& hook, bool managed) {
    const std::vector<std::uint8_t> bytes = VornSaveFormat::encode(snapshot);
    if (managed && !snapshot.name) {
        throw std::runtime_error("Managed save requires a name");
    }
    const auto revalidate = [&] {
        if (!saveio::ordinary(target, true)) {
            return;
        }
        try {
            const VornSaveSnapshot existing = read(target);
            if (!(existing.signature == snapshot.signature)) {
                throw std::runtime_error("Save target belongs to different game data");
            }
            if (managed && !existing.name) {
                throw std::runtime_error("Managed target has no validated name");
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
    const auto slotHook = [&](Operation step) {
        check();
        const bool answer = hook && hook(step);
        check();
        // The folder must still be the one resolved above: a folder swapped
        // for a link meanwhile would take the save elsewhere.
        if (step == Operation::Revalidate && resolve(resolve(target, installation), protectedFolder) != target) {
            throw std::runtime_error("Managed save directory identity changed");
        }
        return answer;
    };
    write(target, snapshot, slotHook, true);
    check();
}

VornSaveFile::Slot VornSaveFile::inspectSlot(const fs::path& slotPath, const VornSaveResourceSignature& signature) {
    Slot slot;
    try {
        if (!saveio::ordinary(slotPath, true)) {
            return slot;
        }
        VornSaveSnapshot snapshot = read(slotPath);
        if (!(snapshot.signature == signature)) {
            throw std::runtime_error("Save belongs to different game data");
        }
        if (!snapshot.name) {
            throw std::runtime_error("Managed save has no validated name");
        }
        slot.status = Slot::Ready;
        slot.snapshot = std::move(snapshot);
    } catch (const VornUnsupportedSave& unsupported) {
        slot.status = unsupported.older ? Slot::Older : Slot::Failed;
        slot.message = unsupported.what();
    } catch (const std::exception& failure) {
        slot.status = Slot::Failed;
        slot.message = failure.what();
    }
    return slot;
}

}  // namespace kestrin
