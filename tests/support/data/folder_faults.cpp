// Faults of an admitted game folder, made on a fixture's folder.
#include "support/data/folder_faults.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <utility>

#include "data/cc_archive.h"
#include "data/cc_readers.h"
#include "support/host/scoped_env.h"

namespace kestrin::test {

namespace fs = std::filesystem;

// Faults are made with ordinary file operations on a real folder, so a reader meets them as it
// would on a player's disk. BrokenGameFolder goes from whole to broken in make, which first saves
// the archive's bytes, and back to whole in putBack. The cut, rewritten and damaged forms are all
// derived from that saved copy.
std::vector<FolderFault> folderFaults() {
    return {FolderFault::Moved, FolderFault::Unreadable, FolderFault::Cut, FolderFault::Rewritten,
            FolderFault::MemberDamaged};
}

const char* folderFaultName(FolderFault fault) {
    switch (fault) {
        case FolderFault::Moved: return "moved";
        case FolderFault::Unreadable: return "unreadable";
        case FolderFault::Cut: return "cut short";
        case FolderFault::Rewritten: return "rewritten";
        case FolderFault::MemberDamaged: return "a member damaged";
    }
    return "?";
}

void shutFromReading(const fs::path& file) {
    ::chmod(file.c_str(), 0);
    // Mode 0 does not stop the superuser, for whom access still succeeds; an empty folder then
    // takes the file's name.
    if (::access(file.c_str(), R_OK) != 0) return;
    fs::remove(file);
    fs::create_directory(file);
}

std::string damagedMember(const std::string& archive, const std::string& member) {
    std::string image = archive;
    const auto* data = reinterpret_cast<const std::uint8_t*>(image.data());
    const std::vector<CcEntry> index = ccIndex(data, image.size());
    // An empty name picks the first index entry; an archive without entries leaves null, which the
    // check below turns into the exception.
    const CcEntry* entry = index.empty() ? nullptr : &index.front();
    if (!member.empty()) {
        const std::uint16_t id =
            KV::Shared::Vorn::BaseCCArchive::convertNameToId(Common::Path(member.c_str(), '\0'));
        entry = findEntry(index, id);
    }
    if (entry == nullptr || entry->size < 2) throw std::invalid_argument("No member to damage: " + member);
    // Stored bytes are the payload under the archive's content key.
    image.at(entry->offset) = static_cast<char>(KV::Shared::Vorn::kCcContentKey);
    image.at(entry->offset + 1) = static_cast<char>(KV::Shared::Vorn::kCcContentKey);
    return image;
}

BrokenGameFolder::BrokenGameFolder(fs::path game, fs::path away) : game_(std::move(game)), away_(std::move(away)) {}

void BrokenGameFolder::make(FolderFault fault, const std::string& member) {
    // broken_ is tested first because fault_ starts as Moved on a fresh object. After either of
    // these faults archive() no longer names a readable file, so no further fault can be built on
    // it.
    if (broken_ && (fault_ == FolderFault::Moved || fault_ == FolderFault::Unreadable)) return;
    // Read only while the folder counts as whole: a rewrite after a cut starts from the full
    // bytes, not from the cut file.
    if (!broken_) original_ = readFileBytes(archive());
    fault_ = fault;
    broken_ = true;
    switch (fault) {
        case FolderFault::Moved: fs::rename(game_, away_); break;
        case FolderFault::Unreadable: shutFromReading(archive()); break;
        case FolderFault::Cut: fs::resize_file(archive(), original_.size() / 2); break;
        case FolderFault::Rewritten: {
            std::string image = original_;
            // Flipping one bit is sure to change the value and keeps the file's length.
            image.at(5) = static_cast<char>(image.at(5) ^ 0x01);  // an offset of the index
            writeFileBytes(archive(), image);
            break;
        }
        case FolderFault::MemberDamaged: writeFileBytes(archive(), damagedMember(original_, member)); break;
    }
}

void BrokenGameFolder::putBack() {
    if (!broken_) return;
    broken_ = false;
    if (fs::exists(away_)) {
        fs::rename(away_, game_);
        return;
    }
    // shutFromReading may have left a folder under the archive's name, and it must go before a
    // file can be written there.
    if (fs::is_directory(archive())) fs::remove(archive());
    writeFileBytes(archive(), original_);
    ::chmod(archive().c_str(), 0644);
}

}  // namespace kestrin::test
