// Scene installation and New Game container writers.
#include "support/data/scene_installation.h"

#include <algorithm>

#include "support/data/installation_files.h"

namespace kestrin::test {

namespace fs = std::filesystem;

namespace {

// An archive needs at least one member; an empty list gets one of its own.
void writeArchive(const fs::path& file, const std::vector<CcMember>& members) {
    const Bytes image = ccArchive(members.empty() ? std::vector<CcMember>{CcMember("filler.bin", "-")} : members);
    writeBytes(file, textOf(image));
}

}  // namespace

fs::path SceneInstallation::archivePath(const fs::path& folder, const std::string& name) {
    return folder / "GAME" / name;
}

fs::path SceneInstallation::worldFolder(const fs::path& folder) {
    return folder / "WORLD";
}

// The record is filled in step with the disk: each data file entry is made after its file is
// written, and an archive or UI module that is switched off leaves its entry as GameInstallation's
// default.
GameInstallation SceneInstallation::write(const fs::path& folder) const {
    // A fresh installation each time: nothing of an earlier write survives.
    fs::remove_all(folder / "GAME");
    // Only GAME and WORLD are cleared, so other content of `folder` stays. Without this, an
    // UMBR.CC of an earlier write would remain beside a record written with writeUmbr false.
    fs::remove_all(worldFolder(folder));
    GameInstallation record;
    // The root is canonical, while the archive paths keep `folder` as the caller gave it, so the
    // two can differ in spelling.
    record.root = fs::weakly_canonical(folder);
    record.sourceKind = 2;
    const fs::path vornFile = archivePath(folder, "VORN.CC");
    writeArchive(vornFile, vorn);
    record.vorn = ReadOnlyDataFile::plain(vornFile);
    record.vornPath = vornFile;
    if (writeUmbr) {
        const fs::path umbrFile = archivePath(folder, "UMBR.CC");
        writeArchive(umbrFile, umbr);
        record.umbr = ReadOnlyDataFile::plain(umbrFile);
        record.umbrPath = umbrFile;
    }
    if (writeIntro) {
        const fs::path introFile = archivePath(folder, "INTRO.CC");
        writeArchive(introFile, intro);
        record.intro = ReadOnlyDataFile::plain(introFile);
    }
    const fs::path world = worldFolder(folder);
    // Needed even with writeUi false: the loose files go here and the record lists the folder.
    fs::create_directories(world);
    if (writeUi) {
        writeBytes(world / "VORN.DAT", ui.empty() ? "UI module bytes" : textOf(ui));
        record.uiModule = ReadOnlyDataFile::plain(world / "VORN.DAT");
    }
    for (const auto& [name, bytes] : loose) writeBytes(world / name, textOf(bytes));
    record.source = "plain GAME " + (record.root / "GAME").string();
    record.dataDirectories = {record.root / "GAME", world};
    return record;
}

const std::vector<std::string>& newGameMemberNames() {
    // The order is the cutting order of newGamePieces and is not sorted: "284c" comes fifth.
    static const std::vector<std::string> names = {"2a0c", "2a1c", "2a2c", "2a3c", "284c", "2a5c"};
    return names;
}

Bytes newGameImage(const std::vector<CcMember>& members) {
    return ccArchive(members, false);
}

std::vector<CcMember> newGamePieces(const Bytes& image, const std::set<std::string>& leftOut) {
    std::vector<std::string> present;
    for (const std::string& name : newGameMemberNames())
        if (leftOut.count(name) == 0) present.push_back(name);
    std::vector<CcMember> pieces;
    std::size_t at = 0;
    for (std::size_t k = 0; k < present.size(); ++k) {
        // Equal shares, the last piece taking the rest.
        const std::size_t left = present.size() - k;
        // The share is worked out anew from what is left. With 20 bytes and six names the pieces
        // get 3, 3, 3, 3, 4 and 4 bytes. With 4 bytes the first two get none and the other four
        // one each. When every name is left out, the loop does not run and the result is empty.
        const std::size_t share = k + 1 == present.size() ? image.size() - at : (image.size() - at) / left;
        const auto begin = image.begin() + static_cast<std::ptrdiff_t>(at);
        pieces.emplace_back(present[k], Bytes(begin, begin + static_cast<std::ptrdiff_t>(share)));
        at += share;
    }
    return pieces;
}

}  // namespace kestrin::test
