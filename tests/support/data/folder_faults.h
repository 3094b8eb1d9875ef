// The faults a game folder meets once a run has admitted it, made on a
// folder written by a fixture: moved away, its first archive made
// unreadable, cut short, rewritten (an offset of its index changed) or one
// member's bytes damaged (the archive's size and index whole). A test makes
// a fault, plays on, and puts the folder back as it was.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kestrin::test {

enum class FolderFault { Moved, Unreadable, Cut, Rewritten, MemberDamaged };

// The five, in that order, and their names.
std::vector<FolderFault> folderFaults();
const char* folderFaultName(FolderFault fault);

// Takes `file` away from the program as a changed permission does: for a
// user the system obeys; the superuser, whom no permission stops, finds a
// folder in the file's place instead.
void shutFromReading(const std::filesystem::path& file);

// `archive` (a CC archive's bytes) with `member`'s first two stored bytes
// decoded to zero: a sprite the decoder cannot take, a count of nothing.
// The archive's size and index stay whole. Throws std::invalid_argument for
// a member the archive does not hold.
std::string damagedMember(const std::string& archive, const std::string& member);

// The game folder `game` (with GAME/VORN.CC) and its faults. The archive's
// bytes as they stand when the fault is made are the ones `putBack` writes.
class BrokenGameFolder {
public:
    BrokenGameFolder(std::filesystem::path game, std::filesystem::path away);

    std::filesystem::path archive() const { return game_ / "GAME" / "VORN.CC"; }

    // Makes `fault`; the member damaged is `member` (the first member for
    // none). A folder moved or unreadable stays so until it is put back.
    void make(FolderFault fault, const std::string& member = {});
    // The folder back where it was, as it was; nothing when it is whole.
    void putBack();
    bool broken() const { return broken_; }

private:
    std::filesystem::path game_;
    std::filesystem::path away_;
    std::string original_;
    FolderFault fault_ = FolderFault::Moved;
    bool broken_ = false;
};

}  // namespace kestrin::test
