// Fixture writer for Russian translation folders: the three archives with a
// member for every row of the substitution tables, plus vorn.dat and
// vorn.exe. Every translated member has a CD counterpart (cdPayload) that the
// merge rules accept, so CD archives built from cdMembers serve merged
// members end to end. By default the files are small stand-ins identified by
// the table `write` returns; with `fullSize` they take the known release's
// sizes and CRC-32s (forced with four filler bytes at the end).
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "data/russian_translation.h"
#include "support/data/cc_archive_file.h"

namespace kestrin::test {

// The decoded Russian member of a table row, and its CD counterpart.
Bytes russianPayload(const VornLayerEntry& row);
Bytes cdPayload(const VornLayerEntry& row);

// One member per row of the role's table, named by the row (or by id).
std::vector<CcMember> russianMembers(VornArchiveRole role);
std::vector<CcMember> cdMembers(VornArchiveRole role);

// A sprite of `frames` frames: the frame count, then two cell offsets per
// frame all pointing at the last byte, then `dataBytes` more bytes of `fill`.
Bytes smallSprite(std::size_t frames, std::uint8_t fill, std::size_t dataBytes = 6);

struct RussianFolder {
    std::vector<CcMember> vorn = russianMembers(VornArchiveRole::Vorn);
    std::vector<CcMember> umbr = russianMembers(VornArchiveRole::Umbr);
    std::vector<CcMember> intro = russianMembers(VornArchiveRole::Intro);
    std::string vornDat = "Russian DOS UI data";
    std::string vornExe = "MZ Russian DOS executable";
    std::map<std::string, std::string> names;  // known name -> name on disk ("vorn.cc" -> "VORN.CC")
    std::set<std::string> omit;                // known names not written
    bool fullSize = false;

    // The bytes of one known file ("vorn.cc", ..., "vorn.exe") as written.
    Bytes fileBytes(const std::string& knownName) const;
    // Writes the files into `folder` (created when missing) and returns the
    // table that identifies them: stand-in sizes and CRCs, or the release's
    // own table with fullSize.
    std::vector<VornTranslationFile> write(const std::filesystem::path& folder) const;
};

}  // namespace kestrin::test
