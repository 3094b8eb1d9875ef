// Archive lookup and admission of the installation record.
#include "data/game_installation.h"

#include <set>
#include <stdexcept>

namespace kestrin {

// Answers which archives an installation record has, and turns a record that merely describes its
// files into one that holds their bytes. Admission works on a copy: the archives are admitted one
// by one, then the UI module's folder as a snapshot, from which the UI module and VORN.CFG take
// their bytes where they can. vornAdmitted makes a repeated admission return the record as it is,
// and the byte count allows for the buffers shared with the snapshot.
bool hasArchive(const GameInstallation& installation, VornArchiveRole role) {
    switch (role) {
    case VornArchiveRole::Vorn:
        return installation.vorn.has_value() || !installation.vornPath.empty();
    case VornArchiveRole::Umbr:
        return installation.umbr.has_value() || !installation.umbrPath.empty();
    default:
        return installation.intro.has_value();
    }
}

ReadOnlyDataFile archiveDataFile(const GameInstallation& installation, VornArchiveRole role) {
    switch (role) {
    case VornArchiveRole::Vorn:
        // The engaged source goes before the path because for a disc the path names the whole
        // image, while the source describes the archive's extent within it.
        if (installation.vorn) {
            return *installation.vorn;
        }
        if (!installation.vornPath.empty()) {
            return ReadOnlyDataFile::plain(installation.vornPath);
        }
        break;
    case VornArchiveRole::Umbr:
        if (installation.umbr) {
            return *installation.umbr;
        }
        if (!installation.umbrPath.empty()) {
            return ReadOnlyDataFile::plain(installation.umbrPath);
        }
        break;
    default:
        // intro.cc has no plain path; any unknown role reads as intro.cc.
        if (installation.intro) {
            return *installation.intro;
        }
        break;
    }
    throw std::runtime_error("Requested archive role is absent");
}

namespace {

// A file the record doesn't have counts as admitted, so only files that are present can hold the
// record back.
bool installedFileAdmitted(const std::optional<ReadOnlyDataFile>& file) { return !file || file->admitted(); }

// The file with its bytes taken from the folder's snapshot when the snapshot
// read this very file as it is described; otherwise admitted on its own.
ReadOnlyDataFile admitBesideFolder(const ReadOnlyDataFile& file, const VornAdmittedFolder* folder) {
    if (folder != nullptr) {
        for (const VornAdmittedFolder::Entry& entry : folder->entries()) {
            if (entry.path == file.path && entry.file.admitted() && entry.file == file) {
                ReadOnlyDataFile shared = file;
                // Only the buffer is taken over; record and snapshot then share it, and
                // vornAdmittedBytes counts it once.
                shared.bytes = entry.file.bytes;
                return shared;
            }
        }
    }
    return file.admit();
}

}  // namespace

GameInstallation vornAdmitInstallation(const GameInstallation& installation) {
    if (vornAdmitted(installation)) return installation;
    // A throw from any step below drops this copy and leaves the caller's record as it was.
    GameInstallation admitted = installation;
    if (hasArchive(installation, VornArchiveRole::Vorn)) {
        // Engages the source even when the record had only a plain path; vornAdmitted refuses a
        // path without one.
        admitted.vorn = archiveDataFile(installation, VornArchiveRole::Vorn).admit();
    }
    if (hasArchive(installation, VornArchiveRole::Umbr)) {
        admitted.umbr = archiveDataFile(installation, VornArchiveRole::Umbr).admit();
    }
    if (installation.intro) admitted.intro = installation.intro->admit();
    if (installation.uiModule) {
        // Has to come before the UI module and VORN.CFG, which both look for their bytes in this
        // snapshot.
        admitted.programFiles = VornAdmittedFolder::admit(installation.uiModule->path.parent_path());
        admitted.uiModule = admitBesideFolder(*installation.uiModule, admitted.programFiles.get());
    }
    if (installation.vornCfg) admitted.vornCfg = admitBesideFolder(*installation.vornCfg, admitted.programFiles.get());
    return admitted;
}

bool vornAdmitted(const GameInstallation& installation) {
    // A plain path without its source is described, and so admitted, only
    // by admission.
    if ((!installation.vorn && !installation.vornPath.empty()) ||
        (!installation.umbr && !installation.umbrPath.empty())) {
        return false;
    }
    // With a UI module the folder snapshot is required too; without one its absence is no
    // obstacle.
    return installedFileAdmitted(installation.vorn) && installedFileAdmitted(installation.umbr) &&
           installedFileAdmitted(installation.intro) && installedFileAdmitted(installation.uiModule) &&
           installedFileAdmitted(installation.vornCfg) && (!installation.uiModule || installation.programFiles);
}

std::uint64_t vornAdmittedBytes(const GameInstallation& installation) {
    std::set<const std::vector<std::uint8_t>*> counted;
    std::uint64_t total = 0;
    const auto add = [&](const ReadOnlyDataFile& file) {
        // Buffers are told apart by address, not by path or content. A 200-byte VORN.CFG sharing
        // the snapshot's buffer is met twice, as the record's own file and as a folder entry, but
        // adds 200 once.
        if (file.bytes && counted.insert(file.bytes.get()).second) total += file.bytes->size();
    };
    for (const auto* file : {&installation.vorn, &installation.umbr, &installation.intro, &installation.uiModule,
                             &installation.vornCfg}) {
        if (*file) add(**file);
    }
    if (installation.programFiles) {
        for (const VornAdmittedFolder::Entry& entry : installation.programFiles->entries()) add(entry.file);
    }
    return total;
}

std::shared_ptr<const VornAdmittedFolder> vornProgramFiles(const GameInstallation& installation) {
    if (installation.programFiles) return installation.programFiles;
    if (!installation.uiModule) return nullptr;
    // The result isn't stored in the record, so each call on such a record admits the folder
    // again.
    return VornAdmittedFolder::admit(installation.uiModule->path.parent_path());
}

}  // namespace kestrin
