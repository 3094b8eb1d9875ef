// The optional Russian translation: a folder holding the five files of one
// known Russian release, identified by exact size and CRC-32. Opening it
// copies out of its three archives the members that carry text, pictures and
// fonts, and keeps its UI module and executable whole; afterwards the checked CD archives ask `substitute` for each member
// they serve and get the CD member merged with its Russian counterpart. The
// opened translation never changes and is shared read-only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "data/game_installation.h"
#include "data/translation_layer.h"

namespace kestrin {

class VornTranslationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One row of a substitution table.
struct VornLayerEntry {
    std::uint16_t id = 0;
    VornLayerFormat format = VornLayerFormat::KeptCd;
    const char* name = "";  // for reference only; empty for rows known by id
};

// The substitution table of a role's archive: vorn.cc (105 rows), umbr.cc
// (379 rows), any other role intro.cc (7 rows). Built once, kept to exit.
const std::vector<VornLayerEntry>& vornRussianEntries(VornArchiveRole role);

// A file of the release as it is identified.
struct VornTranslationFile {
    const char* name;  // "vorn.cc", "umbr.cc", "intro.cc", "vorn.dat" or "vorn.exe"
    std::uint64_t size;
    std::uint32_t crc32;  // zlib's CRC-32 of the whole file
};

// The five files of the known release, in the order they are checked.
const std::vector<VornTranslationFile>& vornRussianKnownFiles();

class VornRussianTranslation {
public:
    // Opens and checks the folder against the known release; throws
    // VornTranslationError (or the failures of the CC index readers and of the
    // file system, unchanged).
    static std::shared_ptr<const VornRussianTranslation> open(const std::filesystem::path& folder);
    // The same against another table of files (names as above), so that
    // stand-ins of any size can be identified.
    static std::shared_ptr<const VornRussianTranslation> open(const std::filesystem::path& folder,
                                                              const std::vector<VornTranslationFile>& files);

    // The bytes to serve instead of the CD member, or nothing to serve it as
    // it is. Merge refusals pass through.
    std::optional<std::vector<std::uint8_t>> substitute(VornArchiveRole role, std::uint16_t id,
                                                        const std::vector<std::uint8_t>& cdBytes) const;

    // The stored, decoded Russian member; std::out_of_range when none.
    const std::vector<std::uint8_t>& translatedEntry(VornArchiveRole role, std::uint16_t id) const;

    const std::filesystem::path& folder() const { return folder_; }
    const std::filesystem::path& vornDatPath() const { return vornDat_; }
    const std::filesystem::path& vornExePath() const { return vornExe_; }
    // The whole Russian DOS UI module and executable as identified when the
    // translation was opened; no reader goes back to the folder for them.
    const std::vector<std::uint8_t>& vornDatBytes() const { return vornDatBytes_; }
    const std::vector<std::uint8_t>& vornExeBytes() const { return vornExeBytes_; }

    ~VornRussianTranslation();

private:
    VornRussianTranslation() = default;

    std::filesystem::path folder_;
    std::filesystem::path vornDat_;
    std::filesystem::path vornExe_;
    std::vector<std::uint8_t> vornDatBytes_;
    std::vector<std::uint8_t> vornExeBytes_;
    std::map<VornArchiveRole, std::map<std::uint16_t, std::vector<std::uint8_t>>> entries_;
};

}  // namespace kestrin
